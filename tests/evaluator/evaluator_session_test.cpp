// The Evaluator dialog's work without its widgets: the destination among the open sounds,
// the n, t and f fields (their texts, what they read back as), Evaluate's outcomes and
// status texts, field messages, stopping, playback and forgotten windows.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/sound.h"
#include "evaluator/evaluate.h"
#include "evaluator/evaluator_session.h"
#include "program/field_checks.h"
#include "program/services.h"
#include "support/fakes.h"

namespace sonorell {
namespace {

using testing::FakePlayer;
using testing::makeTestSound;
using testing::RecordingMessages;
using testing::samplesOf;
using Kind = EvaluatorSession::Outcome::Kind;

// Each value maps to exactly one text. The three groups cover texts that read back exactly, texts
// replaced by a shorter exact form, and values that no text of the allowed length holds exactly.
TEST(VariableField, ValuesShowInTheUsualFormWhenItReadsBack)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0"},           {0.5, "0.5"},        {500.0, "500"},          {1e-5, "0.0000100"},
        {-0.25, "-0.2500000"}, {1e20, "1e+20"},    {0.0001, "0.0001"},
        // The usual form is cut or reads back as another number: the shortest exact text.
        {-1e20, "-1e+20"},    {1e-9, "1e-09"},     {-1e-300, "-1e-300"},   {-44100.5, "-44100.5"},
        {2.5e-7, "2.5e-07"},
        // Neither fits exactly: the usual form when it fits, else as many digits as fit.
        {99999.99999999, "100000"}, {1.797693e308, "1.79769e308"}, {123456789012.0, "1.234567e11"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatVariableValue(c.value), c.text) << c.value;
}

TEST(VariableField, EveryTextFitsAndReadsBackClose)
{
    const double values[] = {0.27993197278911563, 1.0 / 3.0, -1e20, 1.797693e308, -1.797693e308, 123456789012.0,
                             -98765.4321, 2.5e-7, -2.5e-7, 99999.99999999, 1e100, -4.9e-324, -99999.999999};
    for (double v : values) {
        const std::string text = formatVariableValue(v);
        // Eleven characters is the most any text may take.
        EXPECT_LE(text.size(), 11u) << v << " -> " << text;
        double back = 0.0;
        // The whole text must parse, and the value must come back within a relative 1e-4 plus
        // 1e-7.
        ASSERT_EQ(parseDecimalPrefix(text, back), text.size()) << v << " -> " << text;
        EXPECT_NEAR(back, v, std::fabs(v) * 1e-4 + 1e-7) << v << " -> " << text;
    }
    // Where digits must go, they are cut: the largest values of f stay within its range.
    for (double v : {1.797693e308, -1.797693e308, 1.7976929e308}) {
        double back = 0.0;
        parseDecimalPrefix(formatVariableValue(v), back);
        EXPECT_LE(std::fabs(back), std::fabs(v)) << v;
    }
    // Where the usual form fits, it stays even when it reads back rounded.
    EXPECT_EQ(formatVariableValue(0.27993197278911563), "0.279932");
}

TEST(VariableField, ProgressAndSlotNames)
{
    // progressText gives the share as a percentage with one decimal, and a total of 0 gives 0.0%
    // rather than a division by zero.
    EXPECT_EQ(progressText(255, 1000), "25.5%");
    EXPECT_EQ(progressText(412, 1000), "41.2%");
    EXPECT_EQ(progressText(0, 0), "0.0%");
    // slotName takes a 0-based slot and names it from wave1. slotFromName reverses this and
    // refuses names outside wave1 .. wave5, other capitalisation, extra digits and the empty text.
    EXPECT_EQ(slotName(0), "wave1");
    EXPECT_EQ(slotName(4), "wave5");
    EXPECT_EQ(slotFromName("wave3").value_or(-1), 2);
    for (const char* wrong : {"wave", "wave0", "wave6", "Wave1", "wave12", ""}) EXPECT_FALSE(slotFromName(wrong)) << wrong;
}

class SessionTest : public ::testing::Test {
protected:
    SessionTest()
    {
        // Message boxes go to the recorder, which the tests read in place of any dialog.
        services_->messages = &messages;
        // Slots start empty, so the registrations in each test number from 0.
        services_->registry.clearRegistry();
        context.fixedSeed = true;
    }

    std::unique_ptr<Sound> sound(SampleWidth width, int channels, int frames, int32_t rate = 8000)
    {
        std::vector<int32_t> v(static_cast<std::size_t>(frames * channels));
        // (i × 7919) mod 50000 − 25000 spreads the values over −25000 .. 24999 without runs of
        // equal samples.
        for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<int32_t>((i * 7919) % 50000) - 25000;
        return makeTestSound(width, channels, rate, v);
    }

    ServicesOverride services_;
    RecordingMessages messages;
    EvalContext context;
};

TEST_F(SessionTest, DestinationsAreTheOpenSoundsAndTheFieldsFollowTheChoice)
{
    // Registering a twice and then removing the middle registration leaves slots 0 and 2 occupied
    // and slot 1 empty.
    auto a = sound(SampleWidth::Bits16, 1, 1000, 8000);
    auto c = sound(SampleWidth::Bits8, 2, 44100, 44100);
    services().registry.registerWindow(a.get());
    const int middle = services().registry.registerWindow(a.get());
    services().registry.registerWindow(c.get());
    services().registry.unregisterWindow(middle);
    c->startMarker = 4410;
    c->finishMarker = 8819;
    EvaluatorSession session(services().registry, context);
    EXPECT_EQ(session.occupiedSlots(), (std::vector<int>{0, 2}));
    // Choosing an empty slot fails.
    EXPECT_FALSE(session.chooseDestination(1));
    ASSERT_TRUE(session.chooseDestination(2));
    EXPECT_EQ(session.destination(), c.get());
    EXPECT_EQ(context.waveSource, c.get());
    // N is the block length 8819 − 4410 + 1 = 4410 frames, and T is one frame at 44100 Hz. The t
    // field shows the start's time, 4410 / 44100 = 0.1.
    EXPECT_EQ(context.N, 4410.0);
    EXPECT_EQ(context.T, 1.0 / 44100);
    EXPECT_EQ(session.shownFields(), (EvaluatorSession::Fields{"0", "0.1", "500"}));
    ASSERT_TRUE(session.chooseDestination(0));
    EXPECT_EQ(session.shownFields().t, "0");
}

// The dialog's result and the command line's (evaluateExpression) are the same samples,
// also where the t field cannot show start × T exactly.
TEST_F(SessionTest, SameSamplesAsTheCommandLinePath)
{
    const char* expressions[] = {"sin(2*pi*f*t)*0.9", "wave(n)*0.5+t", "wave1(n+3)*-0.7+n/N", "(t-int(t*100)/100)*50"};
    for (SampleWidth width : {SampleWidth::Bits8, SampleWidth::Bits16}) {
        // Mode 0 is a mono sound; modes 1 and 2 are set on stereo sounds.
        for (int mode : {0, 1, 2}) {
            for (const char* text : expressions) {
                auto dialogSound = sound(width, mode == 0 ? 1 : 2, 3000, 11025);
                auto cliSound = sound(width, mode == 0 ? 1 : 2, 3000, 11025);
                for (Sound* s : {dialogSound.get(), cliSound.get()}) {
                    s->startMarker = 1234;
                    s->finishMarker = 2999;
                    if (mode != 0) s->setChannelMode(mode);
                }
                // Each path sees only its own sound, in slot 0, so wave1 names the sound being
                // written on both sides.
                services().registry.clearRegistry();
                services().registry.registerWindow(dialogSound.get());
                EvaluatorSession session(services().registry, context);
                ASSERT_TRUE(session.chooseDestination(0));
                EvaluatorSession::Fields fields = session.shownFields();
                // Both paths use f = 440; the dialog's other fields stay as shown.
                fields.f = "440";
                const auto outcome = session.evaluate(text, fields);
                ASSERT_EQ(outcome.kind, Kind::Finished) << text;
                EXPECT_EQ(outcome.status, "Finished");

                services().registry.clearRegistry();
                services().registry.registerWindow(cliSound.get());
                EvalVariables variables;
                variables.f = 440.0;
                ASSERT_TRUE(evaluateExpression(text, *cliSound, variables, {}, context).ok()) << text;
                EXPECT_EQ(samplesOf(*dialogSound), samplesOf(*cliSound)) << text << " mode " << mode;
            }
        }
    }
}

TEST_F(SessionTest, AValueThatTheOldFieldCutReadsBackTheSame)
{
    auto dest = sound(SampleWidth::Bits16, 1, 100);
    services().registry.registerWindow(dest.get());
    context.f = -1e20;
    EvaluatorSession session(services().registry, context);
    ASSERT_TRUE(session.chooseDestination(0));
    EXPECT_EQ(session.shownFields().f, "-1e+20");
    // The field as it is shown, and the same text typed, both give f = -1e20.
    ASSERT_EQ(session.evaluate("f/1e20", session.shownFields()).kind, Kind::Finished);
    // f/1e20 = −1, which is −32768 on every frame.
    EXPECT_EQ(samplesOf(*dest), std::vector<int32_t>(100, -32768));
    // The shown text reads back as −1e20 exactly, so context.f is unchanged.
    EXPECT_EQ(context.f, -1e20);
    EvaluatorSession::Fields typed = session.shownFields();
    typed.f = "-1e20";
    ASSERT_EQ(session.evaluate("f/-2e20", typed).kind, Kind::Finished);
    // −1e20 / −2e20 = 0.5, which is 16384 at 16 bits.
    EXPECT_EQ(samplesOf(*dest), std::vector<int32_t>(100, 16384));
}

TEST_F(SessionTest, ParseErrorsTellTheirTextAndWhere)
{
    auto dest = sound(SampleWidth::Bits16, 1, 10);
    services().registry.registerWindow(dest.get());
    const auto before = samplesOf(*dest);
    // Positions count characters from 0, newline included: in "1+\n2 3" the second number is at 5.
    // For texts that end too early, such as "(2" or the blanks, the position is the text's length.
    const struct {
        const char* text;
        EvalError code;
        const char* status;
        int position;
    } cases[] = {
        {"sin(t)+Sin(t)", EvalError::Syntax, "Syntax error", 7},
        {"2*/3", EvalError::MissingOperand, "Missing operand", 2},
        {"   ", EvalError::MissingOperand, "Missing operand", 3},
        {"2 3", EvalError::MissingOperator, "Missing operator", 2},
        {"(1+2))", EvalError::UnmatchedClose, "Unmatched ')'", 5},
        {"(2", EvalError::UnmatchedOpen, "Unmatched '('", 2},
        {"sin t", EvalError::FunctionNeedsParen, "Function needs '('", 4},
        {"1+\n2 3", EvalError::MissingOperator, "Missing operator", 5},
    };
    EvaluatorSession session(services().registry, context);
    ASSERT_TRUE(session.chooseDestination(0));
    for (const auto& c : cases) {
        const auto outcome = session.evaluate(c.text, session.shownFields());
        EXPECT_EQ(outcome.kind, Kind::ParseError) << c.text;
        EXPECT_EQ(outcome.code, c.code) << c.text;
        EXPECT_EQ(outcome.status, c.status) << c.text;
        EXPECT_EQ(outcome.errorPosition, c.position) << c.text;
    }
    // No parse error writes a sample or shows a message box; the status alone carries the error.
    EXPECT_EQ(samplesOf(*dest), before);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(SessionTest, RunErrorsTellTheirText)
{
    auto dest = sound(SampleWidth::Bits16, 1, 10);
    services().registry.registerWindow(dest.get());
    const struct {
        const char* text;
        const char* status;
    } cases[] = {
        {"1/0", "Eval: Divide by zero"},        {"sqrt(-1)", "Eval: General error"},
        {"2^-2", "Eval: Internal stack error!"}, {"exp(1000)", "Eval: Overflow error"},
        {"exp(-1000)", "Eval: Underflow error"}, {"wave3(n)", "'wave?' does not exist"},
    };
    EvaluatorSession session(services().registry, context);
    ASSERT_TRUE(session.chooseDestination(0));
    for (const auto& c : cases) {
        const auto outcome = session.evaluate(c.text, session.shownFields());
        EXPECT_EQ(outcome.kind, Kind::RunError) << c.text;
        EXPECT_EQ(outcome.status, c.status) << c.text;
    }
    // Markers past the end of the sound: the frames inside are written, then the error.
    dest->finishMarker = 14;
    const auto outcome = session.evaluate("0.5", session.shownFields());
    EXPECT_EQ(outcome.status, "Destination range error");
    EXPECT_EQ(samplesOf(*dest), std::vector<int32_t>(10, 16384));
    dest->finishMarker = 9;
    const std::size_t limit = services().allocationLimit;
    // A limit of one makes the run's allocation fail; the old limit is put back for the checks
    // that follow.
    services().allocationLimit = 1;
    EXPECT_EQ(session.evaluate("1", session.shownFields()).status, "Memory error");
    services().allocationLimit = limit;
}

TEST_F(SessionTest, WrongFieldsShowTheirMessageAndNothingRuns)
{
    auto dest = sound(SampleWidth::Bits16, 1, 100);
    services().registry.registerWindow(dest.get());
    const auto before = samplesOf(*dest);
    EvaluatorSession session(services().registry, context);
    ASSERT_TRUE(session.chooseDestination(0));
    // Each refusal shows exactly one message. For this 100-frame destination the range shown for n
    // is 0 − 99.
    const struct {
        EvaluatorSession::Fields fields;
        const char* caption;
        const char* text;
    } cases[] = {
        {{"-5", "0", "500"}, "Data Error", "Variable 'n' entry error.\nPlease enter numbers only."},
        {{"100", "0", "500"}, "Range Error", "Variable 'n' is out of range.\nValid range: 0 - 99"},
        {{"0", "abc", "500"}, "Data Error", "Variable 't' entry error.\nPlease enter a floating point number."},
        {{"0", "200000", "500"}, "Range Error", "Variable 't' is out of range.\nValid range: -1e+05 - 1e+05"},
        {{"0", "0", "1e999"}, "Range Error", "Variable 'f' is out of range.\nValid range: -1.8e+308 - 1.8e+308"},
        {{"0", "0", ""}, "Data Error", "Variable 'f' entry error.\nPlease enter a floating point number."},
    };
    for (const auto& c : cases) {
        messages.messages.clear();
        EXPECT_EQ(session.evaluate("1", c.fields).kind, Kind::FieldRefused) << c.text;
        ASSERT_EQ(messages.messages.size(), 1u) << c.text;
        EXPECT_EQ(messages.messages[0].caption, c.caption);
        EXPECT_EQ(messages.messages[0].text, c.text);
    }
    // A refused field ends Evaluate before any frame is written.
    EXPECT_EQ(samplesOf(*dest), before);
    // n and t as typed: the frame counter and the time start there.
    ASSERT_EQ(session.evaluate("n/32768+t", {"7", "0.5", "500"}).kind, Kind::Finished);
    // n = 7 gives 7 steps and t = 0.5 gives 0.5 × 32768 = 16384. The next frame has n = 8 and t =
    // 0.5 + 1/8000, whose extra 32768 / 8000 = 4.096 truncates to 4.
    EXPECT_EQ(samplesOf(*dest)[0], 7 + 16384);
    EXPECT_EQ(samplesOf(*dest)[1], 8 + 16384 + 4);  // t grew by 1/8000
}

TEST_F(SessionTest, StopEndsTheRunAndKeepsWhatWasWritten)
{
    auto dest = makeTestSound(SampleWidth::Bits16, 1, 8000, std::vector<int32_t>(5000, 0));
    services().registry.registerWindow(dest.get());
    EvaluatorSession session(services().registry, context);
    ASSERT_TRUE(session.chooseDestination(0));
    std::vector<std::string> shown;
    bool started = false;
    // The third progress report calls stop from inside the run. While the run goes on, evaluate
    // answers Ignored and the destination cannot change.
    session.onRunStart = [&] { started = true; };
    session.onProgress = [&](const std::string& status) {
        EXPECT_TRUE(session.running());
        shown.push_back(status);
        // A second Evaluate and a change of destination are ignored meanwhile.
        EXPECT_EQ(session.evaluate("0", session.shownFields()).kind, Kind::Ignored);
        EXPECT_FALSE(session.chooseDestination(0));
        if (shown.size() == 3) session.stop();
    };
    const auto outcome = session.evaluate("0.5", session.shownFields());
    EXPECT_TRUE(started);
    EXPECT_EQ(outcome.kind, Kind::RunError);
    EXPECT_EQ(outcome.status, "Stopped by user");
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], "5.1%");  // 255 of 5000 frames
    const auto s = samplesOf(*dest);
    // The frames up to the stop are written; the run ends after the current frame.
    EXPECT_EQ(s[766], 16384);
    EXPECT_EQ(s[767], 0);
    EXPECT_EQ(s[4999], 0);
}

TEST_F(SessionTest, PlaybackOfTheDestinationStopsBeforeAnythingIsWritten)
{
    FakePlayer player;  // outlives the sounds, which ask it whether it plays them
    services().player = &player;
    auto dest = sound(SampleWidth::Bits16, 1, 600);
    auto other = sound(SampleWidth::Bits16, 1, 600);
    services().registry.registerWindow(dest.get());
    services().registry.registerWindow(other.get());
    EvaluatorSession session(services().registry, context);
    ASSERT_TRUE(session.chooseDestination(0));
    // Playing another sound goes on; playing the destination stops first.
    player.current = other.get();
    player.playing = true;
    ASSERT_EQ(session.evaluate("wave2(n)", session.shownFields()).kind, Kind::Finished);
    EXPECT_EQ(player.stops, 0);
    EXPECT_EQ(samplesOf(*dest), samplesOf(*other));
    player.current = dest.get();
    player.playing = true;
    ASSERT_EQ(session.evaluate("0", session.shownFields()).kind, Kind::Finished);
    // Only playback of the destination itself is stopped, and only once.
    EXPECT_EQ(player.stops, 1);
}

TEST_F(SessionTest, AForgottenWindowIsNoSourceAndNoDestination)
{
    auto a = sound(SampleWidth::Bits16, 1, 100);
    auto b = sound(SampleWidth::Bits16, 1, 100);
    services().registry.registerWindow(a.get());
    services().registry.registerWindow(b.get());
    {
        EvaluatorSession session(services().registry, context);
        ASSERT_TRUE(session.chooseDestination(0));
        // Another program made meanwhile clears the context's sources; the session's stay.
        { ExpressionProgram other(context); }
        EXPECT_EQ(session.evaluate("wave2(n)", session.shownFields()).kind, Kind::Finished);
        // Forgetting slot 1 removes wave2 as a source. Forgetting slot 0 clears the destination,
        // after which Evaluate is ignored.
        session.forgetSlot(1);
        EXPECT_EQ(session.evaluate("wave2(n)", session.shownFields()).status, "'wave?' does not exist");
        session.forgetSlot(0);
        EXPECT_EQ(session.destination(), nullptr);
        EXPECT_EQ(session.evaluate("1", session.shownFields()).kind, Kind::Ignored);
    }
    // The context keeps none of the session's sounds.
    for (Sound* s : context.waveSources) EXPECT_EQ(s, nullptr);
}

}  // namespace
}  // namespace sonorell
