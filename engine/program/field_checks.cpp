/*
 * Checks typed numbers and models a dialog whose bound controls copy program variables into
 * editable text, check that text when OK is pressed and copy it back. Parsing and formatting use
 * the C locale, so the decimal point is '.' whatever the user's locale. Each numeric control's
 * canClose() runs checkLongEntry or checkRealEntry, which show a message on failure and otherwise
 * store the number in the control's validated_ field. Its writeBack() then copies validated_ into
 * the variable, so it must follow a successful canClose(), and ValidatingDialog::ok() keeps that
 * order.
 */
#include "program/field_checks.h"

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>

#include <locale.h>

#include "program/services.h"

namespace sonorell {

namespace {

locale_t cLocale()
{
    // Created on first use and shared by parsing and formatting; a function-local static is
    // initialised only once, even with several threads.
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

bool isBlank(char c)
{
    // These are the six characters isspace() treats as blanks in the C locale.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view nameOr(std::optional<std::string_view> fieldName)
{
    return fieldName ? *fieldName : std::string_view("Data");
}

void showFieldError(std::string_view caption, const std::string& text)
{
    showMessage(caption, text, MessageButtons::Ok, MessageIcon::Exclamation);
}

// Accepts text with exactly one floating-point conversion (flags, width, precision, an
// optional 'l') and any literal text, "%%" included.
bool isSingleRealFormat(std::string_view f)
{
    int conversions = 0;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%') continue;
        ++i;
        if (i < f.size() && f[i] == '%') continue;
        while (i < f.size() && (f[i] == '-' || f[i] == '+' || f[i] == ' ' || f[i] == '#' || f[i] == '0')) ++i;
        while (i < f.size() && isDigit(f[i])) ++i;
        if (i < f.size() && f[i] == '.') {
            ++i;
            while (i < f.size() && isDigit(f[i])) ++i;
        }
        if (i < f.size() && f[i] == 'l') ++i;
        // A '%' whose conversion runs off the end of the text, as in "%5.", refuses the format.
        if (i >= f.size()) return false;
        const char c = f[i];
        if (c != 'e' && c != 'E' && c != 'f' && c != 'F' && c != 'g' && c != 'G') return false;
        ++conversions;
    }
    // "%5.3lg" counts one conversion and passes; "Hz %%" counts none and "%g %g" counts two, so
    // both fail.
    return conversions == 1;
}

std::string cut(std::string_view text, std::size_t limit)
{
    // A limit of 4 turns "12345" into "123"; a limit of 0 keeps the text whole.
    if (limit == 0) return std::string(text);
    return std::string(text.substr(0, limit - 1));
}

}  // namespace

std::size_t parseDecimalPrefix(std::string_view text, double& value)
{
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    // Leading blanks are not handed to strtod_l but are counted in the returned length.
    const std::size_t numberStart = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) ++i, ++digits;
    }
    // A sign or point with no digit, as in "-." or "+", is no number.
    if (digits == 0) return 0;
    // The exponent is taken only when a digit follows 'e' and its sign: "1e+" ends after "1" and
    // returns 1.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < text.size() && isDigit(text[j])) {
            while (j < text.size() && isDigit(text[j])) ++j;
            i = j;
        }
    }
    try {
        // For "  -12.5e3x", two blanks are skipped, "-12.5e3" is converted, the value becomes
        // −12500 and 9 is returned; the 'x' is left for the caller.
        const std::string number(text.substr(numberStart, i - numberStart));
        // strtod_l sees only the scanned characters, so the hexadecimal, "inf" and "nan" forms
        // refused by the scan never reach it.
        value = strtod_l(number.c_str(), nullptr, cLocale());
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return i;
}

std::string formatRealForDisplay(std::string_view format, double value)
{
    try {
        const std::string f = isSingleRealFormat(format) ? std::string(format) : std::string("%g");
        // Only this thread's locale is switched, so the output uses '.'; the old locale is put
        // back before returning.
        const locale_t old = uselocale(cLocale());
        char small[64];
        const int n = std::snprintf(small, sizeof small, f.c_str(), value);
        std::string out;
        // Most results fit the 64-byte buffer. A longer one, such as "%f" of 1e300, is formatted
        // again into a string sized from the first count plus the terminator, which is then
        // dropped. A negative count gives an empty string.
        if (n >= 0 && static_cast<std::size_t>(n) < sizeof small) {
            out.assign(small, static_cast<std::size_t>(n));
        } else if (n > 0) {
            out.resize(static_cast<std::size_t>(n) + 1);
            std::snprintf(out.data(), out.size(), f.c_str(), value);
            out.resize(static_cast<std::size_t>(n));
        }
        uselocale(old);
        return out;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

bool checkLongEntry(std::optional<std::string_view> fieldName, std::string_view text,
                    int32_t minimum, int32_t maximum, int32_t& result)
{
    const std::string_view name = nameOr(fieldName);
    // Empty text counts as not digits, so an empty field gets the entry message rather than the
    // range one.
    bool digitsOnly = !text.empty();
    for (char c : text) digitsOnly = digitsOnly && isDigit(c);
    if (!digitsOnly) {
        showFieldError("Data Error", std::string(name) + " entry error.\nPlease enter numbers only.");
        return false;
    }
    // Any value past 32 bits is simply out of range; stop counting once there.
    int64_t number = 0;
    bool tooLarge = false;
    for (char c : text) {
        number = number * 10 + (c - '0');
        // "2147483648" trips on its last digit; a long run of digits stops here instead of
        // overflowing the 64-bit accumulator.
        if (number > std::numeric_limits<int32_t>::max()) {
            tooLarge = true;
            break;
        }
    }
    if (tooLarge || number < minimum || number > maximum) {
        showFieldError("Range Error", std::string(name) + " is out of range.\nValid range: " +
                                          std::to_string(minimum) + " - " + std::to_string(maximum));
        return false;
    }
    // Reached only with the number inside two int32_t bounds, so the cast keeps its value.
    result = static_cast<int32_t>(number);
    return true;
}

bool checkRealEntry(std::optional<std::string_view> fieldName, std::string_view text,
                    double minimum, double maximum, double& result)
{
    const std::string_view name = nameOr(fieldName);
    double number = 0.0;
    // The parse must use the whole text: "1.5" passes, but "1.5 " or "1,5" leave characters over
    // and get the entry message.
    const std::size_t used = text.empty() ? 0 : parseDecimalPrefix(text, number);
    if (used == 0 || used != text.size()) {
        showFieldError("Data Error", std::string(name) + " entry error.\nPlease enter a floating point number.");
        return false;
    }
    if (!(minimum <= number && number <= maximum)) {
        // Bounds are shown with "%5.3lg", so 1000 appears as "1e+03" and 0.0001 as "0.0001".
        showFieldError("Range Error", std::string(name) + " is out of range.\nValid range: " +
                                          formatRealForDisplay("%5.3lg", minimum) + " - " +
                                          formatRealForDisplay("%5.3lg", maximum));
        return false;
    }
    result = number;
    return true;
}

// ---------------------------------------------------------------- bound controls

BoundTextEdit::BoundTextEdit(std::string& variable, std::size_t limit)
    : variable_(variable), limit_(limit), text(cut(variable, limit))
{
}

void BoundTextEdit::type(std::string_view typed) { text = cut(typed, limit_); }

void BoundTextEdit::writeBack() { variable_ = cut(text, limit_); }

BoundRealEdit::BoundRealEdit(double& variable, std::string_view fieldName, std::string_view displayFormat,
                             double minimum, double maximum, std::size_t limit)
    : variable_(variable), name_(fieldName), format_(displayFormat), minimum_(minimum),
      maximum_(maximum), limit_(limit), text(formatRealForDisplay(displayFormat, variable))
{
}

void BoundRealEdit::type(std::string_view typed) { text = cut(typed, limit_); }

bool BoundRealEdit::canClose()
{
    // Only the first 39 characters of the field are checked; the value lands in validated_ for
    // writeBack().
    return checkRealEntry(std::string_view(name_), std::string_view(text).substr(0, 39), minimum_,
                          maximum_, validated_);
}

// Copies what the last successful canClose() stored; validated_ is 0.0 until then.
void BoundRealEdit::writeBack() { variable_ = validated_; }

BoundLongEdit::BoundLongEdit(int32_t& variable, std::string_view fieldName, int32_t minimum, int32_t maximum,
                             std::size_t limit)
    : variable_(variable), name_(fieldName), minimum_(minimum), maximum_(maximum), limit_(limit),
      text(std::to_string(variable))
{
}

void BoundLongEdit::type(std::string_view typed) { text = cut(typed, limit_); }

bool BoundLongEdit::canClose()
{
    return checkLongEntry(std::string_view(name_), std::string_view(text).substr(0, 32), minimum_, maximum_,
                          validated_);
}

BoundLongCombo::BoundLongCombo(int32_t& variable, std::string_view fieldName, IntRangeSpec spec,
                               std::size_t limit)
    : variable_(variable), name_(fieldName), spec_(std::move(spec)), limit_(limit)
{
    for (int32_t v : spec_.values) items.push_back(std::to_string(v));
    // An in-range value is shown as it is, and selectedIndex becomes the last entry with equal
    // text. A value 7 with items "4" and "8" shows "7" with no selection.
    if (variable >= spec_.minimum && variable <= spec_.maximum) {
        text = std::to_string(variable);
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i] == text) selectedIndex = static_cast<int>(i);
        }
    } else {
        // An invalid defaultIndex makes select() do nothing, leaving the field empty, so
        // canClose() then refuses it.
        select(spec_.defaultIndex);
    }
}

void BoundLongCombo::select(int index)
{
    // Out-of-range indexes leave both selection and text as they were.
    if (index < 0 || static_cast<std::size_t>(index) >= items.size()) return;
    selectedIndex = index;
    text = items[static_cast<std::size_t>(index)];
}

void BoundLongCombo::type(std::string_view typed)
{
    // Typed text may match no entry, so the selection is dropped.
    selectedIndex = -1;
    text = cut(typed, limit_);
}

bool BoundLongCombo::canClose()
{
    return checkLongEntry(std::string_view(name_), std::string_view(text).substr(0, 32), spec_.minimum,
                          spec_.maximum, validated_);
}

void BoundLongCombo::writeBack() { variable_ = validated_; }

BoundRealCombo::BoundRealCombo(double& variable, std::string_view fieldName, RealRangeSpec spec,
                               std::size_t limit)
    : variable_(variable), name_(fieldName), spec_(std::move(spec)), limit_(limit)
{
    // Items and the initial text share spec_.format, so an in-range value equal to a list value
    // formats to the same text and selects that entry.
    for (double v : spec_.values) items.push_back(formatRealForDisplay(spec_.format, v));
    if (variable >= spec_.minimum && variable <= spec_.maximum) {
        text = formatRealForDisplay(spec_.format, variable);
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i] == text) selectedIndex = static_cast<int>(i);
        }
    } else {
        select(spec_.defaultIndex);
    }
}

void BoundRealCombo::select(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= items.size()) return;
    selectedIndex = index;
    text = items[static_cast<std::size_t>(index)];
}

void BoundRealCombo::type(std::string_view typed)
{
    selectedIndex = -1;
    text = cut(typed, limit_);
}

bool BoundRealCombo::canClose()
{
    return checkRealEntry(std::string_view(name_), std::string_view(text).substr(0, 39), spec_.minimum,
                          spec_.maximum, validated_);
}

void BoundRealCombo::writeBack() { variable_ = validated_; }

BoundChoiceCombo::BoundChoiceCombo(int16_t& variable, std::vector<std::string> texts)
    : variable_(variable), items(std::move(texts))
{
    // A stored index outside the list falls back to the first entry.
    selectedIndex = (variable >= 0 && static_cast<std::size_t>(variable) < items.size()) ? variable : 0;
}

// ---------------------------------------------------------------- the dialog

DialogResult ValidatingDialog::ok()
{
    // Every control is checked before any is written back, so a refusal by a later control leaves
    // all variables unchanged.
    for (auto& control : controls_) {
        if (!control->canClose()) return result_ = DialogResult::Open;
    }
    for (auto& control : controls_) control->writeBack();
    return result_ = DialogResult::Ok;
}

DialogResult ValidatingDialog::cancel() { return result_ = DialogResult::Cancel; }

}  // namespace sonorell
