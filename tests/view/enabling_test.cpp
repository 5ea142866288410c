/*
 * Checks which menu commands and the channel button are enabled for a window's state, and how the
 * channel button steps through editing modes. Each test builds a Sound with soundOf, places its
 * view and markers with setView, and passes an EnableState holding the sound, a 400-pixel width, a
 * user zoom of 5.0 and two flags. The third argument true makes Paste available and the fourth
 * true makes Undo available. The zoom cases read the view's ratio as (viewEnd − viewStart) ÷
 * width, so a view of 0 … 2000 in 400 pixels is 5.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "commands/command_table.h"
#include "core/sound.h"
#include "core/sound_types.h"
#include "view/enabling.h"

using namespace sonorell;
using namespace sonorell::view;

namespace {

// Entries shaped like the table's, one per kind of rule.
CommandInfo entry(int id, Enable enable, double ratio = 0)
{
    CommandInfo c;
    c.id = id;
    c.enable = enable;
    c.zoomRatio = ratio;
    return c;
}

// The zoom entries below carry frames per pixel: 0.05 over 400 pixels shows 20 frames (20:1), 100
// shows 40,000 (1:100).
const CommandInfo kOpen = entry(cmd::Open, Enable::Always);
const CommandInfo kInsertSpace = entry(cmd::InsertSpace, Enable::Window);
const CommandInfo kCut = entry(cmd::Cut, Enable::Samples);
const CommandInfo kPan = entry(cmd::Pan, Enable::Stereo);
const CommandInfo kPaste = entry(cmd::Paste, Enable::Clipboard);
const CommandInfo kUndo = entry(cmd::Undo, Enable::Undo);
const CommandInfo kTrim = entry(cmd::Trim, Enable::Trim);
const CommandInfo kZoomBlock = entry(cmd::ZoomBlock, Enable::ZoomBlock);
// Select View shares the Zoom Block rule, so the two are enabled and disabled together.
const CommandInfo kSelectView = entry(cmd::SelectView, Enable::ZoomBlock);
const CommandInfo kUnzoom = entry(cmd::Unzoom, Enable::Unzoom);
const CommandInfo kZoomUser = entry(cmd::ZoomUser, Enable::ZoomUser);
const CommandInfo kZoom20To1 = entry(cmd::Zoom20To1, Enable::ZoomRatio, 0.05);
const CommandInfo kZoom5To1 = entry(cmd::Zoom5To1, Enable::ZoomRatio, 0.2);
const CommandInfo kZoom1To1 = entry(cmd::Zoom1To1, Enable::ZoomRatio, 1);
const CommandInfo kZoom1To10 = entry(cmd::Zoom1To10, Enable::ZoomRatio, 10);
const CommandInfo kZoom1To100 = entry(cmd::Zoom1To100, Enable::ZoomRatio, 100);

// The finish marker and the view end go to the last frame, so a fresh sound shows and selects all
// of it; an empty sound gets 0 for both rather than −1.
std::unique_ptr<Sound> soundOf(int channels, int32_t frames)
{
    auto s = makeSound(SampleWidth::Bits16);
    s->channels = static_cast<uint16_t>(channels);
    s->sampleRate = 8000;
    s->frameCount = frames;
    s->finishMarker = frames > 0 ? frames - 1 : 0;
    s->viewEnd = s->finishMarker;
    return s;
}

void setView(Sound& s, int32_t viewStart, int32_t viewEnd, int32_t start, int32_t finish)
{
    s.viewStart = viewStart;
    s.viewEnd = viewEnd;
    s.startMarker = start;
    s.finishMarker = finish;
}

}  // namespace

TEST(Enabling, HundredFramesInFourHundredPixels)
{
    auto s = soundOf(1, 100);
    // Four hundred pixels, a user zoom of 5, and both flags false: nothing to paste and nothing to
    // undo.
    const EnableState st{s.get(), 400, 5.0, false, false};
    EXPECT_FALSE(commandEnabled(kZoom1To1, st));    // F ≤ w
    EXPECT_FALSE(commandEnabled(kZoom1To10, st));
    EXPECT_FALSE(commandEnabled(kZoom1To100, st));
    EXPECT_FALSE(commandEnabled(kZoomUser, st));    // 5 × 400 ≥ 100
    EXPECT_TRUE(commandEnabled(kZoom5To1, st));     // 400 ÷ 5 = 80 < 100
    EXPECT_TRUE(commandEnabled(kZoom20To1, st));    // 20 < 100
    EXPECT_FALSE(commandEnabled(kUnzoom, st));      // the whole sound is shown
    EXPECT_FALSE(commandEnabled(kZoomBlock, st));   // the block is the view
    EXPECT_FALSE(commandEnabled(kTrim, st));        // the block is the whole sound

    // After Zoom 5:1 the view is at 0.2 from the start marker: greyed until it moves.
    setView(*s, 0, 80, 0, 99);
    EXPECT_FALSE(commandEnabled(kZoom5To1, st));
    EXPECT_TRUE(commandEnabled(kUnzoom, st));
    EXPECT_TRUE(commandEnabled(kZoomBlock, st));
    EXPECT_TRUE(commandEnabled(kSelectView, st));
    // Moving only the start marker, with the same view, is enough to make Zoom 5:1 a real change
    // again.
    setView(*s, 0, 80, 5, 99);
    EXPECT_TRUE(commandEnabled(kZoom5To1, st));
}

TEST(Enabling, RatioTestsOnALongSound)
{
    auto s = soundOf(2, 100000);
    // Not const, because the end of this test swaps the sound and changes the user zoom.
    EnableState st{s.get(), 400, 5.0, false, false};
    struct Case {
        int32_t viewStart, viewEnd, start;
        const CommandInfo* command;
        bool enabled;
    } cases[] = {
        {0, 99999, 0, &kZoom1To1, true},
        {1000, 1400, 1000, &kZoom1To1, false},  // r = 1 at the start marker
        {1001, 1401, 1000, &kZoom1To1, true},   // r = 1 elsewhere
        {1000, 1400, 1000, &kZoom1To10, true},
        {1000, 5000, 1000, &kZoom1To10, false},
        {0, 99999, 0, &kZoom1To100, true},      // 40,000 < 100,000
        {0, 2000, 0, &kZoomUser, false},         // r = 5
        {7, 2007, 0, &kZoomUser, false},         // r = 5 anywhere: the user zoom ignores the start
        {7, 2008, 0, &kZoomUser, true},          // r = 5.0025
        {0, 80, 0, &kZoom5To1, false},
        {0, 20, 0, &kZoom20To1, false},
        {0, 21, 0, &kZoom20To1, true},
    };
    // The finish marker stays on the last frame in every case; only the view and the start marker
    // vary.
    for (const auto& c : cases) {
        setView(*s, c.viewStart, c.viewEnd, c.start, 99999);
        EXPECT_EQ(commandEnabled(*c.command, st), c.enabled)
            << c.command->id << " view " << c.viewStart << ".." << c.viewEnd << " start " << c.start;
    }

    // The sound must be longer than ratio × width.
    auto exact = soundOf(1, 40000);
    // Reusing the state with a mono sound of exactly 100 × 400 frames tests the strict "longer
    // than" bound.
    st.sound = exact.get();
    EXPECT_FALSE(commandEnabled(kZoom1To100, st));  // 40,000 < 40,000 fails
    auto one = soundOf(1, 40001);
    st.sound = one.get();
    EXPECT_FALSE(commandEnabled(kZoom1To100, st));  // its whole view is 40,000 ÷ 400 = 1 : 100 already
    // A view of 4000 frames is r = 10, so zooming to 1:100 would change the view and the command
    // comes back.
    setView(*one, 0, 4000, 0, 40000);
    EXPECT_TRUE(commandEnabled(kZoom1To100, st));
    // A different user zoom.
    st.userZoom = 0.1;
    // Forty frames in 400 pixels is r = 0.1, the new user zoom, so the command is off although the
    // view doesn't start at the start marker.
    setView(*one, 0, 40, 9, 40000);  // r = 0.1, not at the start marker
    EXPECT_FALSE(commandEnabled(kZoomUser, st));
}

TEST(Enabling, NoWindowDeadWindowAndEmptySound)
{
    // Value-initialised: no sound and both flags false; only rules that need no window stay
    // enabled.
    EnableState none{};
    EXPECT_TRUE(commandEnabled(kOpen, none));
    // Both flags set make no difference: without a sound these commands stay off.
    for (const CommandInfo* c : {&kInsertSpace, &kCut, &kPaste, &kUndo, &kUnzoom, &kZoom5To1})
        EXPECT_FALSE(commandEnabled(*c, {nullptr, 400, 5.0, true, true})) << c->id;
    EXPECT_FALSE(channelButtonEnabled(none));

    // With zero frames, commands that add to the sound stay on, while those that need samples are
    // off, and so is Pan although the sound has two channels.
    auto empty = soundOf(2, 0);
    const EnableState st{empty.get(), 400, 5.0, true, true};
    EXPECT_TRUE(commandEnabled(kInsertSpace, st));
    EXPECT_TRUE(commandEnabled(kPaste, st));
    EXPECT_TRUE(commandEnabled(kUndo, st));
    for (const CommandInfo* c : {&kCut, &kPan, &kTrim, &kZoomBlock, &kUnzoom, &kZoom20To1, &kZoom5To1, &kZoomUser})
        EXPECT_FALSE(commandEnabled(*c, st)) << c->id;
    EXPECT_FALSE(channelButtonEnabled(st));

    auto dead = soundOf(2, 1000);
    // A load error makes the window dead: of the rules tried here, only Open's still holds.
    dead->error = LoadError::Corrupt;
    const EnableState deadState{dead.get(), 400, 5.0, true, true};
    EXPECT_TRUE(commandEnabled(kOpen, deadState));
    for (const CommandInfo* c : {&kInsertSpace, &kCut, &kPaste, &kUndo})
        EXPECT_FALSE(commandEnabled(*c, deadState)) << c->id;
    EXPECT_FALSE(channelButtonEnabled(deadState));
}

TEST(Enabling, ClipboardUndoChannelsAndTrim)
{
    auto mono = soundOf(1, 1000);
    auto stereo = soundOf(2, 1000);
    EXPECT_FALSE(commandEnabled(kPaste, {mono.get(), 400, 5.0, false, false}));
    EXPECT_TRUE(commandEnabled(kPaste, {mono.get(), 400, 5.0, true, false}));
    EXPECT_FALSE(commandEnabled(kUndo, {mono.get(), 400, 5.0, true, false}));
    EXPECT_TRUE(commandEnabled(kUndo, {mono.get(), 400, 5.0, false, true}));

    EXPECT_FALSE(commandEnabled(kPan, {mono.get(), 400, 5.0, false, false}));
    EXPECT_TRUE(commandEnabled(kPan, {stereo.get(), 400, 5.0, false, false}));
    EXPECT_FALSE(channelButtonEnabled({mono.get(), 400, 5.0, false, false}));
    EXPECT_TRUE(channelButtonEnabled({stereo.get(), 400, 5.0, false, false}));

    // Trim is on when the block differs from the whole sound at either end: here the finish is one
    // frame short, next the start is one frame in.
    setView(*mono, 0, 999, 0, 998);
    EXPECT_TRUE(commandEnabled(kTrim, {mono.get(), 400, 5.0, false, false}));
    setView(*mono, 0, 999, 1, 999);
    EXPECT_TRUE(commandEnabled(kTrim, {mono.get(), 400, 5.0, false, false}));
}

TEST(Enabling, ChannelButtonCyclesTheEditingMode)
{
    // On a stereo sound the mode cycles both, left, right and back to both; on a mono sound it
    // stays on both.
    EXPECT_EQ(nextChannelMode(kBothChannels, 2), kLeftChannel);
    EXPECT_EQ(nextChannelMode(kLeftChannel, 2), kRightChannel);
    EXPECT_EQ(nextChannelMode(kRightChannel, 2), kBothChannels);
    EXPECT_EQ(nextChannelMode(kBothChannels, 1), kBothChannels);
}
