/*
 * Text kept as raw bytes is turned into UTF-8 for display: a string that already validates as
 * UTF-8 is kept as it is, and any other string is re-read byte by byte as Windows-1252.
 * utf8SequenceAt is the one validator, and isValidUtf8 walks it sequence by sequence. utf8Length
 * and utf8Prefix only look at whether a byte is a continuation byte (10xxxxxx), so they expect
 * text that is already UTF-8.
 */
#include "core/text_encoding.h"

#include <algorithm>
#include <cstdint>

namespace sonorell {

namespace {

// Encodes at most three bytes, so only code points below U+10000 fit. Every value passed here is a
// byte or an entry of kCp1252High, so all are below U+10000.
void appendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Windows-1252 from 0x80 to 0x9F.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

}  // namespace

// The lead bytes C0, C1 and F5 to FF are refused outright, because they could only start overlong
// or out-of-range sequences.
std::size_t utf8SequenceAt(std::string_view s, std::size_t i)
{
    if (i >= s.size()) return 0;
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c < 0x80) return 1;
    std::size_t length;
    uint32_t value;
    if (c >= 0xC2 && c <= 0xDF) length = 2, value = c & 0x1Fu;
    else if (c >= 0xE0 && c <= 0xEF) length = 3, value = c & 0x0Fu;
    else if (c >= 0xF0 && c <= 0xF4) length = 4, value = c & 0x07u;
    else return 0;
    // A sequence cut off by the end of the text counts as invalid.
    if (i + length > s.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        value = (value << 6) | (b(i + k) & 0x3Fu);
    }
    // No overlong forms, no surrogates, nothing above U+10FFFF.
    if ((length == 3 && value < 0x800) || (length == 4 && (value < 0x10000 || value > 0x10FFFF)) ||
        (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    return length;
}

bool isValidUtf8(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = utf8SequenceAt(bytes, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string bytesToUtf8(std::string_view bytes)
{
    // The test is all or nothing: one bad sequence anywhere makes every byte from 0x80 up be read
    // as Windows-1252, even bytes that formed valid UTF-8.
    if (isValidUtf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) out += ch;
        else if (c < 0xA0) appendUtf8(out, kCp1252High[c - 0x80]);
        else appendUtf8(out, c);
    }
    return out;
}

std::size_t utf8Length(std::string_view text)
{
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string_view utf8Prefix(std::string_view text, std::size_t count)
{
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        // Returns at the lead byte of character number count+1, so a multi-byte character is never
        // split; a count of 0 gives an empty view.
        if (chars == count) return text.substr(0, i);
        ++chars;
    }
    return text;
}

}  // namespace sonorell
