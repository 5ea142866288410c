// Long operations in the editor: the meter with its percentage and Cancel button, Esc or
// the button stopping an effect with the sound put back exactly (through the command's
// undo level, or a copy when undo is off), a stopped save leaving the file alone, and the
// first behaviour (no stop) with the option off.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QPushButton>

#include "commands/command_table.h"
#include "frame/frame_client.h"
#include "support/format_fixtures.h"
#include "ui/frame_fixture.h"

namespace sonorell::testing {
namespace {

struct Snapshot {
    std::vector<int32_t> samples;
    int32_t frames, start, finish, viewStart, viewEnd, rate;
    bool modified;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshotOf(Sound& s)
{
    return {samplesOf(s), s.frameCount, s.startMarker, s.finishMarker, s.viewStart, s.viewEnd, s.sampleRate, s.modified};
}

// How the user asks the work to stop.
enum class Stop { Esc, CancelButton };

class LongOperationTest : public FrameTest {
protected:
    void useSettings(const std::string& settings)
    {
        writeText(settingsPath(), "[Window]\nMainRect=0,0,1200,900\n" + settings);
    }
    // A stereo sound long enough for many moves of the meter, opened at 16 bits.
    ui::SoundWindow* openLong()
    {
        frame().state().options.decodeTo8Bits = false;
        std::vector<int32_t> values;
        constexpr int kFrames = 600000;
        values.reserve(2 * kFrames);
        for (int64_t i = 0; i < 2 * kFrames; ++i) values.push_back(static_cast<int32_t>(i * 7919 % 30000 - 15000));
        return openWave("long.wav", 16, 2, 44100, values);
    }
    void setUndo(bool on)
    {
        frame().state().options.allowUndo = on;
        applyUndoSetting(frame().state().options);
        frame().updateMenus();
    }
    // Queues the stop so that it arrives once the work lets events through.
    void queueStop(Stop how)
    {
        if (how == Stop::Esc) {
            QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &frame();
            QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier));
            return;
        }
        QPushButton* cancel = frame().client().cancelButton();
        const QPointF at(cancel->width() / 2.0, cancel->height() / 2.0);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(cancel, new QMouseEvent(type, at, cancel->mapToGlobal(at), Qt::LeftButton,
                                                                type == QEvent::MouseButtonPress ? Qt::LeftButton
                                                                                                 : Qt::NoButton,
                                                                Qt::NoModifier));
    }
};

TEST_F(LongOperationTest, CancelDuringAnEffectPutsTheSoundBackExactly)
{
    useSettings("[Settings]\nCancel Button=1\n");
    ui::SoundWindow* window = openLong();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(frame().client().stoppable());
    setBlock(window, 1000, window->sound().frameCount - 5000);
    const Snapshot before = snapshotOf(window->sound());
    ASSERT_FALSE(before.modified);

    struct Case {
        int command;
        bool undo;
        Stop how;
    };
    for (const Case& c : {Case{cmd::Maximize, true, Stop::Esc}, Case{cmd::Maximize, false, Stop::CancelButton},
                          Case{cmd::Lowpass50, true, Stop::CancelButton}, Case{cmd::Lowpass50, false, Stop::Esc},
                          Case{cmd::Highpass10, true, Stop::Esc}, Case{cmd::Interpolate, false, Stop::Esc}}) {
        SCOPED_TRACE(std::to_string(c.command) + (c.undo ? " undo on" : " undo off") +
                     (c.how == Stop::Esc ? " Esc" : " Cancel"));
        setUndo(c.undo);
        queueStop(c.how);
        trigger(c.command);
        EXPECT_EQ(snapshotOf(window->sound()), before);
        EXPECT_FALSE(frame().client().progressActive());
        EXPECT_FALSE(frame().client().cancelButton()->isVisible());
        // Nothing to undo, and the window's title shows no change.
        EXPECT_FALSE(enabled(cmd::Undo));
        EXPECT_FALSE(window->sound().modified);
    }
    EXPECT_TRUE(messages.messages.empty());

    // Not stopped, the same effect does its work, and Undo takes it back.
    setUndo(true);
    trigger(cmd::Lowpass50);
    EXPECT_NE(samplesOf(window->sound()), before.samples);
    EXPECT_TRUE(enabled(cmd::Undo));
    trigger(cmd::Undo);
    EXPECT_EQ(snapshotOf(window->sound()), before);
}

// With the option off (a settings file older than it) the meter looks as it always did
// and Esc does not stop anything.
TEST_F(LongOperationTest, WithoutTheOptionNothingStops)
{
    ui::SoundWindow* window = openLong();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(frame().client().stoppable());
    setUndo(true);
    const std::vector<int32_t> before = samplesOf(window->sound());
    queueStop(Stop::Esc);
    trigger(cmd::Lowpass50);
    EXPECT_NE(samplesOf(window->sound()), before);
    EXPECT_TRUE(window->sound().modified);
}

// A new settings file turns the stoppable meter on.
TEST_F(LongOperationTest, ANewSettingsFileHasTheCancelButton)
{
    std::filesystem::remove(settingsPath());
    EXPECT_TRUE(frame().client().stoppable());
}

// The meter: painted at most 30 times a second however often the work moves it; the
// Cancel button shows only while it runs. A stop asked while the work may not be stopped
// yet waits until it may.
TEST_F(LongOperationTest, TheMeterIsPaintedAtMostThirtyTimesASecond)
{
    useSettings("[Settings]\nCancel Button=1\n");
    ui::FrameClient& client = frame().client();
    EXPECT_FALSE(client.cancelButton()->isVisible());
    QElapsedTimer clock;
    int moves = 0;
    {
        StoppableWork work(false);
        ui::FrameClient::LongOperation operation(client);
        clock.start();
        beginProgress("Working", 100000);
        EXPECT_TRUE(client.cancelButton()->isVisible());
        for (int32_t p = 0; p < 100000; p += 5) {
            EXPECT_TRUE(updateProgress(p));
            ++moves;
        }
        const qint64 elapsed = clock.elapsed();
        EXPECT_LE(client.meterPaints(), 1 + elapsed / 33 + 1) << moves << " moves in " << elapsed << " ms";
        // The picture follows the position.
        const QImage shown = client.renderClient();
        client.progressMoved(100000, 100000);
        EXPECT_NE(client.renderClient(), shown);
        // Cancel while the work may not stop: nothing yet; once it may, it stops.
        QTest::mouseClick(client.cancelButton(), Qt::LeftButton);
        EXPECT_FALSE(client.cancelButton()->isEnabled());
        EXPECT_TRUE(updateProgress(100));
        work.allow(true);
        EXPECT_FALSE(updateProgress(200));
        EXPECT_TRUE(work.stopped());
        endProgress();
    }
    EXPECT_FALSE(client.cancelButton()->isVisible());
    EXPECT_FALSE(client.progressActive());
}

// A stopped save: no message, the file as it was, the window still changed.
TEST_F(LongOperationTest, AStoppedSaveLeavesTheFileAsItWas)
{
    useSettings("[Settings]\nCancel Button=1\n");
    ui::SoundWindow* window = openLong();
    ASSERT_NE(window, nullptr);
    trigger(cmd::Invert);
    ASSERT_TRUE(window->sound().modified);
    const std::filesystem::path path = dir / "long.wav";
    const std::vector<uint8_t> old = readFile(path);
    // A µLaw file is converted as it is written, under the meter.
    window->sound().format = SoundFormat::MuLaw;
    queueStop(Stop::Esc);
    trigger(cmd::Save);
    EXPECT_EQ(readFile(path), old);
    EXPECT_TRUE(window->sound().modified);
    EXPECT_TRUE(messages.messages.empty());
}

}  // namespace
}  // namespace sonorell::testing
