/*
 * Supports widget tests of the main window. Free helpers pump the Qt event queue, read WAVE
 * samples through the engine, build a test signal, run the command-line tool and answer modal
 * dialogs from a timer. FrameTest::SetUp points TMPDIR into the test's directory, records
 * messages, clears the clipboard and remembered dialog values, and writes a settings file. frame()
 * then builds the main window from that file on its first call. The helpers that act on the frame
 * end with settle(), so queued layout, activation and deletions have run before a test checks
 * anything.
 */
#include "ui/frame_fixture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "dialogs/dialog_values.h"
#include "drawing/bitmap_button.h"
#include "effects/effect_commands.h"
#include "formats/open_sound.h"
#include "support/format_fixtures.h"

namespace sonorell::testing {

// Several rounds are run because handling one event can post others, such as a resize posting a
// relayout or a close posting a deletion.
void settle(int rounds)
{
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // Windows closed with WA_DeleteOnClose go as a running event loop lets them go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

std::vector<int32_t> waveFileSamples(const std::filesystem::path& path)
{
    // Reading at 16-bit width makes 8-bit files come back scaled. A missing sound or a nonzero
    // error fails the running test, but an empty vector is still returned so the caller carries
    // on.
    OpenResult result = openSoundFile(path.string(), SampleWidth::Bits16);
    if (!result.sound || result.sound->error != 0) {
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    return samplesOf(*result.sound);
}

std::vector<int32_t> rampedSine(int frames, int channels, int32_t scale)
{
    std::vector<int32_t> v;
    v.reserve(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels));
    // Channel c of frame i is sin(0.013·i·(c+1) + c) times an envelope rising from 0.2 to nearly
    // 1. With 100 frames, frame 50 has envelope 0.6, and channel 1 starts one radian ahead and
    // turns twice as fast. std::max keeps the divisor at least 1.
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            v.push_back(static_cast<int32_t>(std::lround(scale * std::sin(0.013 * i * (c + 1) + c) *
                                                         (0.2 + 0.8 * i / std::max(frames, 1)))));
    return v;
}

int runCli(const std::vector<std::string>& arguments)
{
    // The tool's path and each argument are wrapped in single quotes so spaces survive the shell.
    // Output is discarded, so only the exit status reaches the caller.
    std::string command = "'" SONORELL_CLI "' --quiet";
    for (const std::string& a : arguments) command += " '" + a + "'";
    return runCommand(command + " >/dev/null 2>&1");
}

void whenModal(const char* typeName, std::function<bool(QWidget*)> matches, std::function<void(QWidget*)> act,
               QWidget* notThis)
{
    // The timer has no parent and is polled from whatever event loop runs, including a dialog's
    // own exec loop, so it fires while the code that opened the dialog is blocked. The try count
    // lives in a shared_ptr so the copied lambda can change it: 250 tries at 20 ms gives about
    // five seconds. On both outcomes the timer stops before anything else, so act, which may run a
    // loop of its own, cannot fire it again.
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [=] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal != notThis && modal->isVisible() && matches(modal)) {
            timer->stop();
            timer->deleteLater();
            act(modal);
            return;
        }
        if (++*tries > 250) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no " << typeName << " came up";
        }
    });
    timer->start();
}

void FrameTest::SetUp()
{
    // The old TMPDIR is kept so TearDown can restore it, or unset it if there was none.
    if (const char* old = std::getenv("TMPDIR")) oldTmpDir_ = old;
    std::filesystem::create_directories(dir / "tmp");
    setenv("TMPDIR", (dir / "tmp").c_str(), 1);
    services_->messages = &messages;
    QGuiApplication::clipboard()->clear();
    // The remembered dialog values are reset so one test's entries do not show up in the next
    // test's dialogs.
    rememberedValues() = RememberedValues{};
    ui::newDialogMemory() = ui::NewSoundValues{};
    ui::rawDialogMemory() = ui::RawDialogValues{};
    // A known place and size for the frame; the tests size their windows themselves.
    writeText(settingsPath(), "[Window]\nMainRect=0,0,1200,900\n");
}

void FrameTest::TearDown()
{
    // The frame is destroyed and its deferred deletions are run while TMPDIR still points into the
    // test's directory.
    frame_.reset();
    settle();
    QGuiApplication::clipboard()->clear();
    if (oldTmpDir_) setenv("TMPDIR", oldTmpDir_->c_str(), 1);
    else unsetenv("TMPDIR");
}

void FrameTest::makeFrame()
{
    frame_.reset();  // one main window at a time, as in the program
    settle();
    // The frame is built only after settle(), so the old window's deferred deletion is done first.
    // Shortcuts and the active sub-window depend on the frame being exposed and active.
    frame_ = std::make_unique<ui::MainFrame>(settingsPath());
    frame_->show();
    frame_->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(frame_.get()));
    EXPECT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
    settle();
}

ui::MainFrame& FrameTest::frame()
{
    if (!frame_) makeFrame();
    return *frame_;
}

std::filesystem::path FrameTest::writeWave(const std::string& name, int bits, int channels, int32_t rate,
                                           const std::vector<int32_t>& values)
{
    Bytes data;
    // Values are interleaved by channel, as rampedSine makes them. At 8 bits the offset byte maps
    // −32768 to 0, 0 to 128 and 32767 to 255. At 16 bits a value is truncated to int16 and written
    // little-endian.
    for (int32_t v : values) {
        if (bits == 8) data.u8(static_cast<uint8_t>((v >> 8) + 128));
        else data.le16(static_cast<uint16_t>(static_cast<int16_t>(v)));
    }
    const std::filesystem::path path = dir / name;
    writeFile(path, pcmWave(static_cast<uint16_t>(channels), static_cast<uint32_t>(rate),
                            static_cast<uint16_t>(bits), data.data));
    return path;
}

ui::SoundWindow* FrameTest::open(const std::filesystem::path& path)
{
    // Success needs exactly one new window. That window is taken as the last one in
    // soundWindows(), and a failed open gives nullptr.
    const int before = frame().openSoundWindowCount();
    const bool ok = frame().openSoundFile(QString::fromStdString(path.string()));
    settle();
    if (!ok || frame().openSoundWindowCount() != before + 1) return nullptr;
    return frame().soundWindows().back();
}

ui::SoundWindow* FrameTest::openWave(const std::string& name, int bits, int channels, int32_t rate,
                                     const std::vector<int32_t>& values)
{
    return open(writeWave(name, bits, channels, rate, values));
}

void FrameTest::setGraphSize(ui::SoundWindow* window, int w, int h)
{
    // The graph is (15, 5) .. (width − 16, height − 41) of the client: width w + 31, height h + 46.
    QMdiSubWindow* sub = window->subWindow();
    // The sub-window is resized by the gap between the graph view and the wanted client size. For
    // w = 400 and h = 200 the wanted size is 431 × 246, so a 500 × 300 client shrinks the
    // sub-window by 69 × 54. Up to four rounds are tried in case the layout does not settle at
    // once.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const QSize client = window->graphView()->size();
        const QSize want(w + 31, h + 46);
        if (client == want) break;
        sub->resize(sub->size() + (want - client));
        settle();
    }
    ASSERT_EQ(window->layout().graph.width(), w);
    ASSERT_EQ(window->layout().graph.height(), h);
}

void FrameTest::setBlock(ui::SoundWindow* window, int32_t s, int32_t e)
{
    // The markers are set directly rather than through a command. The window is then told to
    // publish its state and redraw its graph.
    window->sound().startMarker = s;
    window->sound().finishMarker = e;
    window->publishState();
    window->invalidateGraph();
    settle();
}

void FrameTest::activate(ui::SoundWindow* window)
{
    frame().mdiArea().setActiveSubWindow(window->subWindow());
    settle();
    // An ASSERT inside a helper returns only from the helper, so the calling test goes on after a
    // failure.
    ASSERT_EQ(frame().activeSoundWindow(), window);
}

void FrameTest::trigger(int id)
{
    QAction* action = frame().action(id);
    ASSERT_NE(action, nullptr) << "no menu item " << id;
    action->trigger();
    settle();
}

void FrameTest::clickButton(int number)
{
    BitmapButton* b = frame().button(number);
    ASSERT_NE(b, nullptr);
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
    settle();
}

void FrameTest::key(Qt::Key k, Qt::KeyboardModifiers modifiers)
{
    // Shortcuts reach the menu items only while the main window is the active one (a
    // dialog that has just closed may not have given the activation back yet).
    frame().activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&frame()));
    QWidget* target = QApplication::focusWidget();
    // When nothing has focus, the key goes to the frame itself.
    if (target == nullptr) target = &frame();
    QTest::keyClick(target, k, modifiers);
    settle();
}

std::vector<std::string> FrameTest::captions() const
{
    std::vector<std::string> out;
    if (!frame_) return out;
    // Creation order lists titles in the order the windows were opened, whichever window is
    // active. No frame is built here, so the list is empty when none exists yet.
    for (QMdiSubWindow* sub : frame_->mdiArea().subWindowList(QMdiArea::CreationOrder))
        out.push_back(sub->windowTitle().toStdString());
    return out;
}

}  // namespace sonorell::testing
