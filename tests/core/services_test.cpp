/*
 * Checks the free functions that reach the services() hooks. With no progress, message, player or
 * undo service installed they fall back to fixed answers. Further tests cover the meter's ordering
 * rules, the five-slot SoundRegistry and how prepareUndo uses allowUndo and the undo service's
 * answer.
 */
#include <gtest/gtest.h>

#include "program/services.h"
#include "support/fakes.h"

using namespace sonorell;
using namespace sonorell::testing;

TEST(Services, EmptyReferencesAreHarmless)
{
    ServicesOverride scope;
    services().progress = nullptr;
    services().messages = nullptr;
    services().player = nullptr;
    services().undo = nullptr;
    beginProgress("x", 10);
    updateProgress(5);
    endProgress();
    // With no message service, a plain message answers Ok and a yes/no question answers No.
    EXPECT_EQ(showMessage("Echo", "Insufficient memory for echo."), Answer::Ok);
    EXPECT_EQ(showMessage("Undo Error", "Continue?", MessageButtons::YesNo), Answer::No);
    auto s = makeTestSound(SampleWidth::Bits16, 1, 8000, {0});
    EXPECT_FALSE(isPlayingSound(*s));
    // With no undo service installed, preparing undo counts as success.
    EXPECT_TRUE(prepareUndo("volume", *s, UndoKind::InPlace, 0, 1));
}

TEST(Services, ProgressMeterRules)
{
    ServicesOverride scope;
    RecordingProgress progress;
    services().progress = &progress;
    updateProgress(3);  // ignored: no meter
    endProgress();      // ignored
    beginProgress("Echo", 100);
    beginProgress("Other", 5);  // ignored while shown
    updateProgress(25);
    // A negative value counts back from the total: 100 - 10 gives 90.
    updateProgress(-10);  // counts back from the total
    endProgress();
    // Only begin, 25, 90 and end are recorded. The updates before begin, the second begin and the
    // stray end leave no event.
    ASSERT_EQ(progress.events.size(), 4u);
    EXPECT_EQ(progress.events[0].caption, "Echo");
    EXPECT_EQ(progress.events[0].value, 100);
    EXPECT_EQ(progress.events[1].value, 25);
    EXPECT_EQ(progress.events[2].value, 90);
    EXPECT_EQ(progress.events[3].kind, 'e');
}

TEST(Services, RegistryTakesTheLowestFreeSlot)
{
    SoundRegistry r;
    Sound* fake[6];
    // Each pointer is set to its own array slot's address; the test only compares these pointers.
    for (auto*& p : fake) p = reinterpret_cast<Sound*>(&p);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(r.registerWindow(fake[i]), i);
    EXPECT_EQ(r.registerWindow(fake[5]), -1);  // a sixth never fits
    r.unregisterWindow(0);
    r.unregisterWindow(1);
    // Slots 0 and 1 are both free, so the lowest, 0, is reused and slot 1 stays empty.
    EXPECT_EQ(r.registerWindow(fake[5]), 0);
    EXPECT_FALSE(r.isSlotUsed(1));
    EXPECT_EQ(r.windowInSlot(0), fake[5]);
    EXPECT_EQ(r.windowInSlot(-1), nullptr);
    EXPECT_EQ(r.windowInSlot(5), nullptr);
    r.unregisterWindow(7);  // ignored
    r.clearRegistry();
    EXPECT_FALSE(r.isSlotUsed(0));
}

TEST(Services, UndoOffDropsThisSoundsSnapshot)
{
    struct FakeUndo : UndoService {
        int saves = 0, discards = 0;
        bool answer = true;
        bool save(std::string_view, Sound&, UndoKind, int32_t, int32_t) override { ++saves; return answer; }
        void restore(Sound&) override {}
        void discard(Sound&) override { ++discards; }
        bool ownsSnapshot(const Sound&) const override { return false; }
    } undo;
    ServicesOverride scope;
    services().undo = &undo;
    auto s = makeTestSound(SampleWidth::Bits16, 1, 8000, {0});
    services().allowUndo = false;
    // With undo off, prepareUndo succeeds without saving, and it discards this sound's snapshot
    // once.
    EXPECT_TRUE(prepareUndo("volume", *s, UndoKind::InPlace, 0, 1));
    EXPECT_EQ(undo.saves, 0);
    EXPECT_EQ(undo.discards, 1);
    services().allowUndo = true;
    undo.answer = false;
    // With undo on, a save that returns false makes prepareUndo fail.
    EXPECT_FALSE(prepareUndo("volume", *s, UndoKind::InPlace, 0, 1));
    EXPECT_EQ(undo.saves, 1);
}
