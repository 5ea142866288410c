/*
 * Turns the tool's argument tokens into strings and numbers. take hands out the next token or ends
 * the run with a usage status. takeInt and takeReal parse that token and end the run the same way
 * when the text is not exactly one number.
 */
#include "cli/session.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace sonorell::cli {

std::optional<int64_t> parseInteger(const std::string& text)
{
    int64_t value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    // std::from_chars takes no leading plus sign, so one is skipped here; "+" alone leaves nothing
    // to parse and is refused below.
    if (first != last && *first == '+') ++first;
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last || first == last) return std::nullopt;
    return value;
}

std::optional<double> parseReal(const std::string& text)
{
    double value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+') ++first;
    const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
    // from_chars accepts "inf" and "nan", which the finiteness test turns away.
    if (ec != std::errc() || end != last || first == last || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::string Session::take(const char* what)
{
    if (atEnd()) usage(std::string("missing ") + what);
    return tokens_[next_++];
}

std::optional<std::string> Session::takeIf(bool (*accept)(const std::string&))
{
    if (atEnd() || !accept(peek())) return std::nullopt;
    return tokens_[next_++];
}

int32_t Session::takeInt(const char* what)
{
    const std::string text = take(what);
    const auto v = parseInteger(text);
    // The 64-bit value is range-checked before narrowing, so "3000000000" is a usage error rather
    // than a wrapped number.
    if (!v || *v < std::numeric_limits<int32_t>::min() || *v > std::numeric_limits<int32_t>::max())
        usage(std::string(what) + " must be a whole number: " + text);
    return static_cast<int32_t>(*v);
}

double Session::takeReal(const char* what)
{
    const std::string text = take(what);
    const auto v = parseReal(text);
    if (!v) usage(std::string(what) + " must be a number: " + text);
    return *v;
}

}  // namespace sonorell::cli
