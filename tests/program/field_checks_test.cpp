#include <gtest/gtest.h>

#include <string>

#include "program/field_checks.h"
#include "support/fakes.h"

namespace sonorell {
namespace {

using testing::RecordingMessages;

constexpr int32_t kRates[] = {11025, 22050, 44100};
constexpr double kVolumes[] = {100, 50};

class FieldChecks : public ::testing::Test {
protected:
    void SetUp() override { services().messages = &messages; }
    RecordingMessages messages;
    ServicesOverride override_;
};

struct LongCase {
    const char* text;
    std::optional<const char*> name;
    int32_t minimum, maximum;
    bool ok;
    const char* caption;  // of the message, when refused
    const char* message;
};

TEST_F(FieldChecks, LongEntries)
{
    const LongCase cases[] = {
        {"12", "Time", 1, 3600, true, nullptr, nullptr},
        {"0007", "Time", 1, 3600, true, nullptr, nullptr},
        {"-5", "Time", -10, 3600, false, "Data Error", "Time entry error.\nPlease enter numbers only."},
        {" 12", "Time", 1, 3600, false, "Data Error", "Time entry error.\nPlease enter numbers only."},
        {"12a", "Time", 1, 3600, false, "Data Error", "Time entry error.\nPlease enter numbers only."},
        {"", "Time", 1, 3600, false, "Data Error", "Time entry error.\nPlease enter numbers only."},
        {"x", std::nullopt, 1, 3600, false, "Data Error", "Data entry error.\nPlease enter numbers only."},
        {"4000", "Time", 1, 3600, false, "Range Error", "Time is out of range.\nValid range: 1 - 3600"},
        {"0", "Rate", 1000, 2147483647, false, "Range Error",
         "Rate is out of range.\nValid range: 1000 - 2147483647"},
        // Past 32 bits: out of range, never wrapped into range.
        {"4294967297", "Rate", 1, 2147483647, false, "Range Error",
         "Rate is out of range.\nValid range: 1 - 2147483647"},
        {"99999999999999999999999", "Rate", 1, 2147483647, false, "Range Error",
         "Rate is out of range.\nValid range: 1 - 2147483647"},
        {"2147483647", "Rate", 1, 2147483647, true, nullptr, nullptr},
    };
    for (const LongCase& c : cases) {
        SCOPED_TRACE(c.text);
        messages.messages.clear();
        int32_t result = -77;
        std::optional<std::string_view> name;
        if (c.name) name = *c.name;
        EXPECT_EQ(checkLongEntry(name, c.text, c.minimum, c.maximum, result), c.ok);
        if (c.ok) {
            EXPECT_TRUE(messages.messages.empty());
            EXPECT_EQ(result, std::stol(c.text));
        } else {
            EXPECT_EQ(result, -77);
            ASSERT_EQ(messages.messages.size(), 1u);
            EXPECT_EQ(messages.messages[0].caption, c.caption);
            EXPECT_EQ(messages.messages[0].text, c.message);
            EXPECT_EQ(messages.messages[0].buttons, MessageButtons::Ok);
            EXPECT_EQ(messages.messages[0].icon, MessageIcon::Exclamation);
        }
    }
}

struct RealCase {
    const char* text;
    double minimum, maximum;
    bool ok;
    double value;
    const char* message;
};

TEST_F(FieldChecks, RealEntries)
{
    const char* entry = "Zoom entry error.\nPlease enter a floating point number.";
    const RealCase cases[] = {
        {"2.5", 0.01, 100, true, 2.5, nullptr},
        {".5", 0.01, 100, true, 0.5, nullptr},
        {"5.", 0.01, 100, true, 5.0, nullptr},
        {"+1e1", 0.01, 100, true, 10.0, nullptr},
        {" 3", 0.01, 100, true, 3.0, nullptr},  // leading blanks are part of the number's form
        {"1e3", 0.01, 100, false, 0, "Zoom is out of range.\nValid range:  0.01 -   100"},
        {"-0.5", 0.01, 100, false, 0, "Zoom is out of range.\nValid range:  0.01 -   100"},
        {"1e999", 0.01, 100, false, 0, "Zoom is out of range.\nValid range:  0.01 -   100"},
        {"1.5 ", 0.01, 100, false, 0, entry},
        {"", 0.01, 100, false, 0, entry},
        {"inf", -1e308, 1e308, false, 0, entry},
        {"nan", -1e308, 1e308, false, 0, entry},
        {"0x10", 0.01, 100, false, 0, entry},
        {"1e", 0.01, 100, false, 0, entry},
        {"1,5", 0.01, 100, false, 0, entry},
        {".", 0.01, 100, false, 0, entry},
    };
    for (const RealCase& c : cases) {
        SCOPED_TRACE(c.text);
        messages.messages.clear();
        double result = -77.0;
        EXPECT_EQ(checkRealEntry("Zoom", c.text, c.minimum, c.maximum, result), c.ok);
        if (c.ok) {
            EXPECT_EQ(result, c.value);
            EXPECT_TRUE(messages.messages.empty());
        } else {
            EXPECT_EQ(result, -77.0);
            ASSERT_EQ(messages.messages.size(), 1u);
            EXPECT_EQ(messages.messages[0].text, c.message);
        }
    }
}

TEST(RealFormat, OnlyOneRealConversionIsUsed)
{
    EXPECT_EQ(formatRealForDisplay("%3.3lf", 5.0), "5.000");
    EXPECT_EQ(formatRealForDisplay("%5.3lg", 0.01), " 0.01");
    EXPECT_EQ(formatRealForDisplay("%3.2lf s", 1.5), "1.50 s");
    EXPECT_EQ(formatRealForDisplay("%s", 1.5), "1.5");     // not a real conversion: %g
    EXPECT_EQ(formatRealForDisplay("%f %f", 1.5), "1.5");  // two conversions: %g
}

// ---------------------------------------------------------------- the validating dialog

TEST_F(FieldChecks, OkStopsAtTheFirstRefusalAndChangesNothing)
{
    double delay = 0.5;
    int32_t rate = 22050;
    bool loop = false;
    std::string title = "old";
    ValidatingDialog dialog("Echo");
    auto& t = dialog.add<BoundTextEdit>(title, 8);
    auto& d = dialog.add<BoundRealEdit>(delay, "Delay", "%3.2lf", 0.01, 10.0, 6);
    auto& r = dialog.add<BoundLongCombo>(rate, "Rate", IntRangeSpec{1000, 48000, 1, kRates}, 33);
    auto& l = dialog.add<BoundCheckBox>(loop);
    EXPECT_EQ(d.text, "0.50");
    EXPECT_EQ(r.selectedIndex, 1);
    t.type("a long new title");
    EXPECT_EQ(t.text, "a long ");  // limit 8 keeps 7 characters
    d.type("abc");
    r.type("-1");
    l.checked = true;
    EXPECT_EQ(dialog.ok(), DialogResult::Open);
    ASSERT_EQ(messages.messages.size(), 1u);  // only the first wrong field speaks
    EXPECT_EQ(messages.messages[0].text, "Delay entry error.\nPlease enter a floating point number.");
    EXPECT_EQ(title, "old");
    EXPECT_EQ(delay, 0.5);
    EXPECT_EQ(rate, 22050);
    EXPECT_FALSE(loop);

    d.type("2");
    r.type("44100");
    EXPECT_EQ(dialog.ok(), DialogResult::Ok);
    EXPECT_EQ(title, "a long ");
    EXPECT_EQ(delay, 2.0);
    EXPECT_EQ(rate, 44100);
    EXPECT_TRUE(loop);
}

TEST_F(FieldChecks, CancelAfterBadTextSaysNothing)
{
    double delay = 0.5;
    ValidatingDialog dialog;
    dialog.add<BoundRealEdit>(delay, "Delay", "%3.2lf", 0.01, 10.0, 6).type("zz");
    EXPECT_EQ(dialog.cancel(), DialogResult::Cancel);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(delay, 0.5);
}

TEST_F(FieldChecks, CombosAndChoicesFillFromTheirVariables)
{
    static constexpr int32_t kSuggested[] = {8000, 11025, 22050};
    const IntRangeSpec spec{1000, 48000, 2, kSuggested};
    int32_t inside = 16000, matching = 11025, outside = 5;
    BoundLongCombo a(inside, "Rate", spec, 33), b(matching, "Rate", spec, 33), c(outside, "Rate", spec, 33);
    EXPECT_EQ(a.selectedIndex, -1);
    EXPECT_EQ(a.text, "16000");
    EXPECT_EQ(b.selectedIndex, 1);
    EXPECT_EQ(c.selectedIndex, 2);  // outside the range: the default entry
    EXPECT_EQ(c.text, "22050");
    EXPECT_EQ(a.items, (std::vector<std::string>{"8000", "11025", "22050"}));

    double volume = 1000.0;
    BoundRealCombo v(volume, "Volume", RealRangeSpec{0, 999, 0, "%3.0lf", kVolumes}, 8);
    EXPECT_EQ(v.selectedIndex, 0);
    EXPECT_EQ(v.text, "100");

    int16_t choice = -1, late = 9, good = 1;
    const std::vector<std::string> texts{"one", "two"};
    EXPECT_EQ(BoundChoiceCombo(choice, texts).selectedIndex, 0);
    EXPECT_EQ(BoundChoiceCombo(late, texts).selectedIndex, 0);
    EXPECT_EQ(BoundChoiceCombo(good, texts).selectedIndex, 1);

    int16_t region = 2;
    ValidatingDialog dialog;
    auto& all = dialog.add<BoundRadioButton>(region, int16_t{0});
    auto& selected = dialog.add<BoundRadioButton>(region, int16_t{2});
    EXPECT_FALSE(all.selected);
    EXPECT_TRUE(selected.selected);
    all.selected = true;
    selected.selected = false;
    EXPECT_EQ(dialog.ok(), DialogResult::Ok);
    EXPECT_EQ(region, 0);
}

}  // namespace
}  // namespace sonorell
