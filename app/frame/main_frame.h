#pragma once
// The main window: the menu bar and the button bar (their actions live in CommandActions,
// built from the command table), the area in which the sound windows live, the two-row
// status area with its progress meter, and the routing of every command, key and button
// to what carries it out. The active sound window publishes its state (stateChanged); the
// frame then pulls the status fields and the enabling of every command from it
// (updateMenus). It also opens files (menus, dropped files, the command line), owns the
// settings and the undo store for the run, and shuts down in order.

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "commands/command_table.h"
#include "frame/editor_state.h"

class QAction;
class QMdiArea;
class QMdiSubWindow;
class QMenu;

namespace sonorell {
class BitmapButton;
namespace device {
class AudioDevice;
class AuxiliaryDevices;
}
}

namespace sonorell::ui {

class CommandActions;
class DeviceControls;
class FrameClient;
class SoundWindow;
class SystemClipboard;

inline constexpr int kMaxSoundWindows = 5;
inline constexpr const char* kFrameTitle = "Sonorell v2.10";

class MainFrame final : public QMainWindow {
    Q_OBJECT
public:
    // Reads the settings (from `settingsPath` when given, else the user's sonorell.ini)
    // and creates the undo store.
    explicit MainFrame(std::optional<std::filesystem::path> settingsPath = std::nullopt,
                       QWidget* parent = nullptr);
    ~MainFrame() override;

    // ------------------------------------------------------------ for the sound windows
    // The nine status fields; an empty text clears a field.
    void setStatusText(int field, const QString& text);
    void clearStatus();
    QString statusText(int field) const;
    // Reads from the active sound window (none: only the commands that need no sound)
    // which commands are available now, and the texts of the Undo and Redo items.
    void updateMenus();
    bool isCommandEnabled(int id) const;
    bool isButtonEnabled(int button) const;

    SoundWindow* activeSoundWindow() const { return active_; }
    int openSoundWindowCount() const { return static_cast<int>(windows_.size()); }
    const std::vector<SoundWindow*>& soundWindows() const { return windows_; }
    EditorState& state() { return *state_; }
    SystemClipboard& clipboard() { return *clipboard_; }
    FrameClient& client() { return *client_; }
    QMdiArea& mdiArea() { return *mdi_; }
    QAction* action(int id) const;
    CommandActions& commands() { return *commands_; }
    BitmapButton* button(int number) const;
    DeviceControls* deviceControls() const { return deviceControls_; }

    // Where the wave devices and the auxiliary volumes come from: SDL and the ALSA mixer
    // unless replaced (tests put fakes here before they make a frame).
    using AudioFactory = std::function<std::unique_ptr<device::AudioDevice>()>;
    using AuxFactory = std::function<std::unique_ptr<device::AuxiliaryDevices>()>;
    static void setAudioFactories(AudioFactory audio, AuxFactory aux);

    // A sound window asks to leave (it has agreed to close).
    void soundWindowClosed(SoundWindow* window);

    // ------------------------------------------------------------ commands
    // Runs a command exactly as its menu item, key or button does.
    void runCommand(int id);

    // ------------------------------------------------------------ files
    // Detects the format and opens the file in a new sound window; reports why not. The
    // title is the file's name when none is given. False when nothing opened.
    bool openSoundFile(const QString& path, const QString& title = {});
    // Opens files named from outside (dropped, or on the command line): the first ones,
    // as many as the open limit allows when they arrive (one that fails to open still
    // counts), in order; names that are not existing files are skipped silently.
    void openFiles(const QStringList& paths);
    // Saves a window's sound to its file (Save as when it has none). `fromClose`: asked
    // by a window that is closing (the cue point question may then cancel). True when
    // the sound was saved.
    bool saveWindow(SoundWindow& window, bool fromClose);
    bool saveWindowAs(SoundWindow& window, bool fromClose);

    // The directory the next file dialog opens in.
    QString nextDialogDirectory();
    void rememberDialogDirectory(const QString& file);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildMenus();
    void buildButtons();
    void bindHandlers();
    void applyPlacement();
    void subWindowActivated(QMdiSubWindow* sub);
    void setActiveSoundWindow(SoundWindow* window);
    // The active window's status fields, when it can be read.
    void updateStatusFields();
    void watchWindow(SoundWindow* window);
    void refreshUndoItem();
    // Hands the undo options of the settings to the undo store and the device engine.
    void applyUndoOptions();
    void fillWindowMenu();
    void tileOneAboveTheOther();

    void runEngineCommand(const CommandInfo& info);
    // Redo on the active window, when its history has what an undo took.
    void redo();
    // Asks for a command's parameters as its dialog does; false when cancelled.
    bool askParameters(const CommandInfo& info, SoundWindow& window, std::vector<ParamValue>& values);
    void showWindow(std::unique_ptr<Sound> sound, const QString& title);
    std::unique_ptr<Sound> openRaw(const QString& path, const QString& title);
    bool cueCheck(SoundWindow& window, bool fromClose);
    bool windowStillOpen(const SoundWindow* window) const;
    // The other sound windows whose sound came from, or was last saved to, the file at
    // `path` (the same file by any name).
    std::vector<SoundWindow*> windowsWithFile(const std::string& path, const SoundWindow* except) const;
    // Before a save replaces a file that other windows have open: "'<name>' is open in
    // window N. Replace it anyway?" for each; false at the first No.
    bool confirmReplacing(const std::vector<SoundWindow*>& others, std::string_view caption);
    // After it did: each of them is marked Changed and its title says "(replaced on
    // disk)", so that closing it asks to save.
    void markReplacedOnDisk(const std::vector<SoundWindow*>& others);

    void newSound();
    void openFromDialog();
    void exportSound();
    void zoomAny();
    void editingOptions();
    void settingsDialog();

    std::unique_ptr<EditorState> state_;
    DeviceControls* deviceControls_ = nullptr;
    FrameClient* client_ = nullptr;
    QMdiArea* mdi_ = nullptr;
    SystemClipboard* clipboard_ = nullptr;
    CommandActions* commands_ = nullptr;
    std::array<BitmapButton*, 16> buttons_{};
    std::map<int, std::function<void()>> handlers_;
    // Whether a checkable command (Check::Toggle or Check::Radio) is ticked now.
    std::map<int, std::function<bool()>> checks_;
    QMenu* windowMenu_ = nullptr;
    std::vector<SoundWindow*> windows_;
    SoundWindow* active_ = nullptr;
    bool fileDialogUsed_ = false;
    QString lastDirectory_;
    bool closing_ = false;
};

// The hourglass while it lives.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace sonorell::ui
