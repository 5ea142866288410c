#pragma once
// Numeric field checks and a model of the validating dialog: controls bound to program
// variables, filled from them when the dialog opens, checked before it may close, and
// written back only when every check has passed. Messages go through showMessage().

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "program/range_spec.h"

namespace sonorell {

// Digits only (no sign, no blanks), then minimum ≤ number ≤ maximum. A number too large
// for 32 bits is out of range. On failure shows the entry or range message (field name
// "Data" when none is given) and leaves `result` unchanged.
bool checkLongEntry(std::optional<std::string_view> fieldName, std::string_view text,
                    int32_t minimum, int32_t maximum, int32_t& result);

// One decimal floating-point number using every character of the text (leading blanks
// and a sign allowed; "inf", "nan" and hexadecimal forms refused), then
// minimum ≤ number ≤ maximum.
bool checkRealEntry(std::optional<std::string_view> fieldName, std::string_view text,
                    double minimum, double maximum, double& result);

// The longest decimal number at the start of `text` (after blanks): optional sign, digits
// with an optional fraction, optional exponent, converted in the C locale. No hexadecimal,
// infinity or NaN forms. Returns the number of characters used (0 when there is no
// number) and then stores the value.
std::size_t parseDecimalPrefix(std::string_view text, double& value);

// printf-style formatting of one number in the C locale. A format that is not a single
// floating-point conversion is replaced by "%g".
std::string formatRealForDisplay(std::string_view format, double value);

// ---------------------------------------------------------------- bound controls
class BoundControl {
public:
    virtual ~BoundControl() = default;
    // Whether the dialog may close; numeric controls check their text here and keep the
    // validated value until writeBack().
    virtual bool canClose() { return true; }
    virtual void writeBack() = 0;
};

class BoundCheckBox final : public BoundControl {
public:
    BoundCheckBox(bool& variable, bool enabledFlag = true)
        : variable_(variable), checked(variable), enabled(enabledFlag) {}
    void writeBack() override { variable_ = checked; }

private:
    bool& variable_;

public:
    bool checked;
    bool enabled;
};

class BoundRadioButton final : public BoundControl {
public:
    BoundRadioButton(int16_t& variable, int16_t buttonValue, bool enabledFlag = true)
        : variable_(variable), value_(buttonValue), selected(variable == buttonValue), enabled(enabledFlag) {}
    void writeBack() override
    {
        if (selected) variable_ = value_;
    }
    int16_t value() const { return value_; }

private:
    int16_t& variable_;
    int16_t value_;

public:
    bool selected;
    bool enabled;
};

class BoundTextEdit final : public BoundControl {
public:
    // `limit` counts the terminator: at most limit − 1 characters are kept.
    BoundTextEdit(std::string& variable, std::size_t limit);
    void writeBack() override;
    std::size_t limit() const { return limit_; }
    // The user types a new text: the field holds at most limit − 1 characters.
    void type(std::string_view typed);

private:
    std::string& variable_;
    std::size_t limit_;

public:
    std::string text;
};

class BoundRealEdit final : public BoundControl {
public:
    BoundRealEdit(double& variable, std::string_view fieldName, std::string_view displayFormat,
                  double minimum, double maximum, std::size_t limit);
    bool canClose() override;
    void writeBack() override;
    void type(std::string_view typed);

private:
    double& variable_;
    std::string name_;
    std::string format_;
    double minimum_;
    double maximum_;
    std::size_t limit_;
    double validated_ = 0.0;

public:
    std::string text;
};

// A text field for a whole number in minimum .. maximum (checkLongEntry).
class BoundLongEdit final : public BoundControl {
public:
    BoundLongEdit(int32_t& variable, std::string_view fieldName, int32_t minimum, int32_t maximum, std::size_t limit);
    bool canClose() override;
    void writeBack() override { variable_ = validated_; }
    void type(std::string_view typed);
    std::size_t limit() const { return limit_; }

private:
    int32_t& variable_;
    std::string name_;
    int32_t minimum_;
    int32_t maximum_;
    std::size_t limit_;
    int32_t validated_ = 0;

public:
    std::string text;
};

// A combo box with an editable field: a list of suggestions, the selected entry (or −1)
// and the field's text.
class BoundLongCombo final : public BoundControl {
public:
    BoundLongCombo(int32_t& variable, std::string_view fieldName, IntRangeSpec spec, std::size_t limit);
    bool canClose() override;
    void writeBack() override;
    // Chooses a list entry, as a click would: the field shows its text.
    void select(int index);
    void type(std::string_view typed);

private:
    int32_t& variable_;
    std::string name_;
    IntRangeSpec spec_;
    std::size_t limit_;
    int32_t validated_ = 0;

public:
    std::vector<std::string> items;
    int selectedIndex = -1;
    std::string text;
};

class BoundRealCombo final : public BoundControl {
public:
    BoundRealCombo(double& variable, std::string_view fieldName, RealRangeSpec spec, std::size_t limit);
    bool canClose() override;
    void writeBack() override;
    void select(int index);
    void type(std::string_view typed);

private:
    double& variable_;
    std::string name_;
    RealRangeSpec spec_;
    std::size_t limit_;
    double validated_ = 0.0;

public:
    std::vector<std::string> items;
    int selectedIndex = -1;
    std::string text;
};

// A drop-down list of texts; the variable is the selected index.
class BoundChoiceCombo final : public BoundControl {
public:
    BoundChoiceCombo(int16_t& variable, std::vector<std::string> texts);
    void writeBack() override { variable_ = static_cast<int16_t>(selectedIndex); }

private:
    int16_t& variable_;

public:
    std::vector<std::string> items;
    int selectedIndex = 0;
};

enum class DialogResult { Open, Ok, Cancel };

class ValidatingDialog {
public:
    explicit ValidatingDialog(std::string caption = {}, int helpContext = 0)
        : caption_(std::move(caption)), helpContext_(helpContext) {}

    // Adds a control (in dialog order) and returns it for the caller to operate.
    template <class Control, class... Args>
    Control& add(Args&&... args)
    {
        auto control = std::make_unique<Control>(std::forward<Args>(args)...);
        Control& ref = *control;
        controls_.push_back(std::move(control));
        return ref;
    }

    // OK: asks every control in order; the first refusal keeps the dialog open and changes
    // nothing. Otherwise writes every control back and closes with Ok.
    DialogResult ok();
    // Cancel: closes, writes nothing.
    DialogResult cancel();

    DialogResult result() const { return result_; }
    const std::string& caption() const { return caption_; }
    int helpContext() const { return helpContext_; }
    std::size_t controlCount() const { return controls_.size(); }

private:
    std::string caption_;
    int helpContext_;
    std::vector<std::unique_ptr<BoundControl>> controls_;
    DialogResult result_ = DialogResult::Open;
};

}  // namespace sonorell
