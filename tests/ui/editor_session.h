#pragma once
// A whole editor for a widget test: the main window on its own settings file in a
// temporary folder, shown, with the program's messages recorded instead of shown, and
// sound files opened into it as the File menu opens them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiSubWindow>
#include <QTest>

#include <memory>
#include <string>

#include "frame/main_frame.h"
#include "soundwin/sound_window.h"
#include "support/fakes.h"

namespace sonorell::testing {

class EditorSession {
public:
    // Classic: the settings file exists (empty), so the classic behaviour of every option
    // holds. Modern: there is none, so the newer options take their modern defaults.
    enum class Settings { Classic, Modern };
    explicit EditorSession(Settings settings = Settings::Classic)
        : frame_((settings == Settings::Classic ? writeText(dir_ / "sonorell.ini", "") : void(),
                  std::make_unique<ui::MainFrame>(dir_ / "sonorell.ini")))
    {
        services().messages = &messages;
        frame_->resize(1000, 700);
        frame_->show();
        QApplication::processEvents();
    }
    ~EditorSession()
    {
        frame_.reset();
        QApplication::processEvents();
    }
    EditorSession(const EditorSession&) = delete;
    EditorSession& operator=(const EditorSession&) = delete;

    ui::MainFrame& frame() { return *frame_; }
    const TempDir& dir() const { return dir_; }

    // Opens the file at the working width asked for; the window's client area is then
    // about width × height. nullptr (and a test failure) when it did not open.
    ui::SoundWindow* open(const std::filesystem::path& path, int bits = 16, int width = 700, int height = 330)
    {
        frame_->state().options.decodeTo8Bits = bits == 8;
        if (!frame_->openSoundFile(QString::fromStdString(path.string()))) {
            ADD_FAILURE() << "did not open " << path;
            return nullptr;
        }
        ui::SoundWindow* window = frame_->activeSoundWindow();
        window->subWindow()->showNormal();
        window->subWindow()->resize(width + 16, height + 40);
        QApplication::processEvents();
        window->graphView()->setFocus();
        QApplication::processEvents();
        return window;
    }

    // Closes every sound window without a question.
    void closeAll()
    {
        for (ui::SoundWindow* w : std::vector<ui::SoundWindow*>(frame_->soundWindows())) w->forceClose();
        QApplication::processEvents();
    }

    RecordingMessages messages;

private:
    ServicesOverride services_;
    TempDir dir_;
    std::unique_ptr<ui::MainFrame> frame_;
};

}  // namespace sonorell::testing
