/*
 * The top-level window, which holds the editor state (settings, options, undo store), the client
 * area with its status and meter, the Device Controls, the clipboard and the list of sound windows
 * with the active one. Menu items and bar buttons reach runCommand by id; a bound handler in
 * handlers_ runs first, otherwise an engine command runs against the active window once its
 * parameters are asked for. The constructor points the global services at this frame's meter,
 * player and undo store, and the destructor clears each one that still points at them. Any step
 * that shows a dialog may let a window close meanwhile, so the window is looked up again in
 * windows_ before it is used afterwards.
 */
#include "frame/main_frame.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QScrollBar>
#include <QUrl>

#include "commands/command_table.h"
#include "commands/stoppable_run.h"
#include "core/encodings.h"
#include "core/sound.h"
#include "device/device_controls.h"
#include "device/device_dialogs.h"
#include "effects/effect_commands.h"
#include "effects/effects.h"
#include "formats/open_sound.h"
#include "dialogs/block_dialog.h"
#include "dialogs/analysis_dialogs.h"
#include "dialogs/cue_point_dialog.h"
#include "dialogs/dialog_values.h"
#include "dialogs/envelope_control.h"
#include "dialogs/evaluator_dialog.h"
#include "dialogs/file_dialogs.h"
#include "dialogs/option_dialogs.h"
#include "dialogs/prompt_dialogs.h"
#include "drawing/bitmap_button.h"
#include "edit/undo_store.h"
#include "program/recent_files.h"
#include "frame/command_actions.h"
#include "frame/file_choosers.h"
#include "help/help_topics.h"
#include "help/help_window.h"
#include "frame/frame_client.h"
#include "frame/system_clipboard.h"
#include "program/services.h"
#include "soundwin/sound_window.h"
#include "view/enabling.h"
#include "view/window_placement.h"
#include "view/time_format.h"
#include "alsa_mixer.h"
#include "sdl_audio_device.h"

namespace sonorell::ui {

namespace {

// What the title of a window whose file another window's save replaced ends with.
const QString kReplacedOnDisk = QStringLiteral(" (replaced on disk)");

MainFrame::AudioFactory& audioFactory()
{
    // A function-local static, so setAudioFactories can replace it before any frame is built.
    static MainFrame::AudioFactory factory = [] { return std::make_unique<audio::SdlAudioDevice>(); };
    return factory;
}

MainFrame::AuxFactory& auxFactory()
{
    static MainFrame::AuxFactory factory = [] { return std::make_unique<audio::AlsaMixer>(); };
    return factory;
}

}  // namespace

void MainFrame::setAudioFactories(AudioFactory audio, AuxFactory aux)
{
    // An empty function leaves the factory that is already set.
    if (audio) audioFactory() = std::move(audio);
    if (aux) auxFactory() = std::move(aux);
}

// ---------------------------------------------------------------- screens

QRect fitOnScreen(const QRect& rect)
{
    // QRect's right and bottom are its last pixels, so view::Rect gets inclusive edges and is
    // turned back through its two corner points.
    auto toRect = [](const QRect& r) { return view::Rect{r.left(), r.top(), r.right(), r.bottom()}; };
    std::vector<view::Rect> screens;
    for (QScreen* screen : QGuiApplication::screens()) screens.push_back(toRect(screen->availableGeometry()));
    QScreen* primary = QGuiApplication::primaryScreen();
    // Without any screen information the rectangle is returned as given.
    if (primary == nullptr || screens.empty()) return rect;
    const view::Rect area = view::screenShowing(toRect(rect), screens, toRect(primary->availableGeometry()));
    // The screen is chosen first (the primary one as a fallback), then the rectangle is moved or
    // shrunk to lie inside it.
    const view::Rect fitted = view::fitInside(toRect(rect), area);
    return QRect(QPoint(fitted.left, fitted.top), QPoint(fitted.right, fitted.bottom));
}

// ---------------------------------------------------------------- wait cursor

WaitCursor::WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
// Pairs with the constructor's setOverrideCursor, so every scope that makes a WaitCursor restores
// the cursor on any way out.
WaitCursor::~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }

// ---------------------------------------------------------------- construction

MainFrame::MainFrame(std::optional<std::filesystem::path> settingsPath, QWidget* parent)
    : QMainWindow(parent),
      state_(std::make_unique<EditorState>(EditorState{
          SettingsStore(settingsPath ? *settingsPath : defaultSettingsPath()), {}, {}, kDefaultUserZoom, {}, {}}))
{
    setWindowTitle(kFrameTitle);
    setObjectName("OWLMDIFrameSR");

    services().registry.clearRegistry();
    // Settings are read before any window or control is made, since the constructor's later steps
    // read the options.
    loadSettings(state_->settings, state_->placement, state_->options, state_->workingUserZoom,
                 state_->colours);
    state_->spectrogram = view::loadSpectrogramOptions(state_->settings);

    client_ = new FrameClient(this);
    client_->setStoppable(state_->options.cancelButton);
    setCentralWidget(client_);
    // Long operations report to this client's meter from now on.
    services().progress = client_;

    mdi_ = client_->mdiArea();
    connect(mdi_, &QMdiArea::subWindowActivated, this, &MainFrame::subWindowActivated);

    // The Device Controls window and the playback engine behind it, for the whole run;
    // its controls stay disabled until there is a sound.
    deviceControls_ = new DeviceControls(*this, audioFactory()());
    services().player = &deviceControls_->engineAsIs();

    // The undo store; without one, undo is off for the run.
    UndoStore::Options undoOptions;
    undoOptions.limits = undoLimitsOf(state_->options);
    // The store calls updateMenus whenever its contents change, so the Undo item keeps its text
    // current.
    state_->undo = UndoStore::create(state_->settings, [this] { updateMenus(); }, undoOptions);
    services().undo = state_->undo.get();
    applyUndoSetting(state_->options);
    applyTextSettings(state_->options);
    deviceControls_->engineAsIs().askBeforeRecording = state_->options.askBeforeRecording;

    clipboard_ = new SystemClipboard(this);
    connect(clipboard_, &SystemClipboard::changed, this, &MainFrame::updateMenus);

    // Menus come before the buttons, which attachButton ties to their commands, and handlers are
    // bound before anything can run; updateMenus comes last, once everything it greys exists.
    buildMenus();
    buildButtons();
    bindHandlers();
    setAcceptDrops(true);
    applyPlacement();
    updateMenus();
}

MainFrame::~MainFrame()
{
    // The device lets go of every sound before any sound goes.
    device::DeviceEngine& engine = deviceControls_->engineAsIs();
    // A playing or recording device is stopped before any sound window goes.
    if (engine.state() != device::TransportState::Stopped) engine.stopDevice(false);
    // Windows first (they forget their undo copies), then the store and the services.
    for (SoundWindow* window : std::vector<SoundWindow*>(windows_)) window->forceClose();
    engine.clearCurrentSound();
    // Each global is cleared only if it still points at this frame's object.
    if (services().player == &engine) services().player = nullptr;
    if (services().progress == client_) services().progress = nullptr;
    if (services().undo == state_->undo.get()) services().undo = nullptr;
    services().allowUndo = false;
    services().detailedMessages = false;
    services().correctedTexts = false;
}

void MainFrame::applyPlacement()
{
    const FramePlacement& p = state_->placement;
    // A placement the settings hold is used; otherwise the frame takes up to 1000 by 700 pixels of
    // the primary screen.
    if (!p.systemPlaced()) {
        // Kept inside the screen that shows it (a screen may have become smaller, or gone).
        const QRect rect = fitOnScreen(QRect(p.rect.left, p.rect.top, p.rect.right - p.rect.left, p.rect.bottom - p.rect.top));
        setGeometry(rect);
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        resize(std::min(1000, area.width()), std::min(700, area.height()));
    }
    setMinimumHeight(120);
    // Maximized after the geometry is set, so the stored rectangle is the size the frame returns
    // to.
    if (p.maximized) setWindowState(windowState() | Qt::WindowMaximized);
}

// ---------------------------------------------------------------- menus and buttons

void MainFrame::buildMenus()
{
    // Every menu item and shortcut ends up in runCommand with its id.
    commands_ = new CommandActions(*this, [this](int id) { runCommand(id); });
    commands_->setStandardKeys(state_->options.standardKeys);
    windowMenu_ = commands_->menu(Menu::Window);
    // The list of sound windows is built each time the Window menu opens.
    if (windowMenu_ != nullptr) connect(windowMenu_, &QMenu::aboutToShow, this, &MainFrame::fillWindowMenu);
    // File > Recent files, after Open, when the settings keep a list.
    QMenu* file = commands_->menu(Menu::File);
    if (state_->options.recentFiles > 0 && file != nullptr) {
        recentMenu_ = new QMenu(tr("&Recent files"), file);
        recentMenu_->setObjectName("RecentFiles");
        // The Recent files submenu goes just before the Close item.
        file->insertMenu(action(cmd::Close), recentMenu_);
        connect(recentMenu_, &QMenu::aboutToShow, this, &MainFrame::fillRecentMenu);
    }
    // Greyed New and Open say why in their tooltips.
    if (state_->options.modernFileDialogs && file != nullptr) file->setToolTipsVisible(true);
}

void MainFrame::buildButtons()
{
    // Buttons 1 to 15, each kept by the client and by the frame and tied to its command through
    // attachButton.
    for (int number = 1; number <= 15; ++number) {
        BitmapButton* b = client_->addButton(number);
        buttons_[static_cast<std::size_t>(number)] = b;
        commands_->attachButton(number, b);
        const CommandInfo* info = commandOnButton(number);
        // A button with a command takes that command's tooltip; button 15, with none, gets its own
        // text.
        if (info != nullptr && !info->menuText.empty()) b->setToolTip(commands_->toolTip(info->id));
        else if (number == 15) b->setToolTip(tr("Channel editing mode: both, left, right"));
    }
}

QAction* MainFrame::action(int id) const { return commands_ != nullptr ? commands_->action(id) : nullptr; }

BitmapButton* MainFrame::button(int number) const
{
    // Numbers outside 1 .. 15 give null.
    if (number < 1 || number > 15) return nullptr;
    return buttons_[static_cast<std::size_t>(number)];
}

bool MainFrame::isCommandEnabled(int id) const
{
    QAction* a = action(id);
    return a != nullptr && a->isEnabled();
}

bool MainFrame::isButtonEnabled(int number) const
{
    BitmapButton* b = button(number);
    return b != nullptr && b->isEnabled();
}

void MainFrame::setStatusText(int field, const QString& text) { client_->setStatusText(field, text); }
QString MainFrame::statusText(int field) const { return client_->statusText(field); }

void MainFrame::clearStatus()
{
    for (int field = 0; field < kStatusFields; ++field) client_->setStatusText(field, {});
}

void MainFrame::updateMenus()
{
    if (commands_ == nullptr) return;
    SoundWindow* window = active_;
    const bool room = openSoundWindowCount() < kMaxSoundWindows;
    commands_->update(
        [&](const CommandInfo& info) {
            // New and Open depend only on whether another window may open, so they stay enabled
            // with no sound window.
            if (info.id == cmd::New || info.id == cmd::Open) return room;
            if (info.enable == Enable::Always) return true;
            // Every other command needs an active window that reports it available.
            return window != nullptr && window->commandAvailable(info);
        },
        [&](const CommandInfo& info) {
            const auto it = checks_.find(info.id);
            // An id without a check function is shown unchecked.
            return it != checks_.end() && it->second();
        });
    // Dropping files and the Recent files menu follow the same limit as New and Open.
    setAcceptDrops(room);
    if (recentMenu_ != nullptr) recentMenu_->setEnabled(room);
    if (state_->options.modernFileDialogs) {
        const QString why = room ? QString() : tr("Cannot open more than %1 sound windows.").arg(kMaxSoundWindows);
        // With the newer dialogs, greyed New and Open say why in their tooltips and the tooltips
        // empty again once there is room.
        for (int id : {cmd::New, cmd::Open}) action(id)->setToolTip(why);
        if (BitmapButton* open = button(1)) open->setToolTip(room ? commands_->toolTip(cmd::Open) : why);
    }
    refreshUndoItem();
}

void MainFrame::updateStatusFields()
{
    // With no active window the fields keep what they show; soundWindowClosed clears them when the
    // last window goes.
    if (active_ == nullptr) return;
    const std::array<QString, 9> texts = active_->statusTexts();
    for (int i = 0; i < kStatusFields; ++i) client_->setStatusText(i, texts[static_cast<std::size_t>(i)]);
}

void MainFrame::refreshUndoItem()
{
    QAction* undo = action(cmd::Undo);
    QAction* redo = action(cmd::Redo);
    if (undo == nullptr) return;
    const UndoStore* store = state_->undo.get();
    // A store that keeps a history per window shows Redo and names both items from the active
    // sound; otherwise Redo is hidden and Undo names the store's one snapshot.
    const bool history = store != nullptr && store->keepsHistories();
    if (redo != nullptr) redo->setVisible(history);
    if (history) {
        // What the active window's own history gives back: "Undo Volume", "Redo Cut".
        const Sound* sound = active_ != nullptr ? &active_->sound() : nullptr;
        auto itemText = [](int id, const std::string& label) {
            const QString text = CommandActions::menuText(*findCommand(id));
            // An empty label leaves the plain menu text; "Volume" gives the item text followed by
            // a space and "Volume".
            return label.empty() ? text : text + QLatin1Char(' ') + QString::fromStdString(label);
        };
        commands_->setText(cmd::Undo, itemText(cmd::Undo, sound != nullptr ? undoText(*sound) : std::string()));
        if (redo != nullptr) commands_->setText(cmd::Redo, itemText(cmd::Redo, sound != nullptr ? redoText(*sound) : std::string()));
        return;
    }
    const bool available = store != nullptr && store->hasSnapshot();
    const std::string_view name = available ? store->name() : std::string_view{};
    // With no snapshot the item reads just "&Undo".
    commands_->setText(cmd::Undo, available ? QStringLiteral("&Undo %1").arg(QString::fromUtf8(
                                                  name.data(), static_cast<qsizetype>(name.size())))
                                            : QStringLiteral("&Undo"));
}

void MainFrame::applyUndoOptions()
{
    // New limits reach the store before menus are refreshed, so the Undo item reflects them.
    if (state_->undo != nullptr) state_->undo->setLimits(undoLimitsOf(state_->options));
    deviceControls_->engineAsIs().askBeforeRecording = state_->options.askBeforeRecording;
    updateMenus();
}

// ---------------------------------------------------------------- windows

void MainFrame::subWindowActivated(QMdiSubWindow* sub)
{
    // While a dialog or another program has the focus the area reports no active window;
    // the frame's active sound window stays the current one.
    if (sub == nullptr) sub = mdi_->currentSubWindow();
    // A sub-window that holds no sound window counts as no active window.
    SoundWindow* window = sub != nullptr ? qobject_cast<SoundWindow*>(sub->widget()) : nullptr;
    setActiveSoundWindow(window);
}

void MainFrame::setActiveSoundWindow(SoundWindow* window)
{
    // Activating the window that is already active does nothing, so repeated signals cost nothing.
    if (window == active_) return;
    SoundWindow* old = active_;
    active_ = window;
    // The old window is told it lost the activation before the Device Controls switch sound, and
    // the new one is told after.
    if (old != nullptr) old->activationChanged(false);
    deviceControls_->setCurrentSound(window);
    if (window != nullptr) window->activationChanged(true);
    // A window that is not laid out yet cannot say what its view allows: it publishes
    // its state once it is.
    if (window == nullptr || window->readyToPublish()) {
        updateMenus();
        updateStatusFields();
    }
}

void MainFrame::watchWindow(SoundWindow* window)
{
    // Changes from a window that is not active are ignored; its state is published when it becomes
    // active.
    connect(window, &SoundWindow::stateChanged, this, [this, window] {
        if (window != active_) return;
        updateMenus();
        updateStatusFields();
    });
    connect(window, &SoundWindow::statusChanged, this, [this, window] {
        if (window == active_) updateStatusFields();
    });
}

void MainFrame::showWindow(std::unique_ptr<Sound> sound, const QString& title)
{
    // Added to windows_ and watched before it is attached, so its first signals are already
    // routed.
    auto* window = new SoundWindow(*this, std::move(sound), title);
    windows_.push_back(window);
    watchWindow(window);
    updateMenus();
    QMdiSubWindow* sub = window->attach(*mdi_);
    sub->show();
    // setActiveSubWindow may already have made it active through subWindowActivated; the next call
    // then returns at once.
    mdi_->setActiveSubWindow(sub);
    setActiveSoundWindow(window);
}

void MainFrame::soundWindowClosed(SoundWindow* window)
{
    std::erase(windows_, window);
    if (active_ == window) {
        // Cleared first so the setActiveSoundWindow below does not treat the closing window as the
        // old one.
        active_ = nullptr;  // the closing window is not told that it lost the activation
        QMdiSubWindow* next = nullptr;
        // Activation history order puts the most recent last, so the loop keeps the most recently
        // active other window.
        for (QMdiSubWindow* sub : mdi_->subWindowList(QMdiArea::ActivationHistoryOrder))
            if (sub->widget() != window) next = sub;
        if (next != nullptr) setActiveSoundWindow(qobject_cast<SoundWindow*>(next->widget()));
    }
    updateMenus();
    // No sound window remains: every sound command greyed, the status cleared.
    if (windows_.empty()) clearStatus();
}

void MainFrame::fillWindowMenu()
{
    // Entries added the last time are marked by a property, removed, and deleted once control is
    // back in the event loop.
    for (QAction* a : windowMenu_->actions())
        if (a->property("soundWindowEntry").toBool()) {
            windowMenu_->removeAction(a);
            a->deleteLater();
        }
    for (QActionGroup* old : windowMenu_->findChildren<QActionGroup*>("soundWindowGroup")) {
        // Renamed so findChildren does not find the group again before it is deleted.
        old->setObjectName(QString());
        old->deleteLater();
    }
    if (windows_.empty()) return;
    QAction* separator = windowMenu_->addSeparator();
    separator->setProperty("soundWindowEntry", true);
    // One of them is the active sound: a radio mark says so (a check box would say that
    // each could be ticked on its own).
    QActionGroup* group = nullptr;
    // With Corrected Texts the entries form one exclusive group; otherwise each is a check box of
    // its own.
    if (services().correctedTexts) {
        group = new QActionGroup(windowMenu_);
        group->setObjectName("soundWindowGroup");
        group->setExclusive(true);
    }
    for (QMdiSubWindow* sub : mdi_->subWindowList(QMdiArea::CreationOrder)) {
        auto* window = qobject_cast<SoundWindow*>(sub->widget());
        if (window == nullptr) continue;
        QAction* a = windowMenu_->addAction(sub->windowTitle());
        a->setProperty("soundWindowEntry", true);
        a->setCheckable(true);
        if (group != nullptr) group->addAction(a);
        a->setChecked(window == active_);
        // The entry captures the sub-window, not the sound window, and activates it through the
        // area.
        connect(a, &QAction::triggered, this, [this, sub] { mdi_->setActiveSubWindow(sub); });
    }
}

void MainFrame::tileOneAboveTheOther()
{
    // Minimized windows are left as they are and take no share of the area.
    QList<QMdiSubWindow*> subs;
    for (QMdiSubWindow* sub : mdi_->subWindowList(QMdiArea::CreationOrder))
        if (!sub->isMinimized()) subs << sub;
    if (subs.isEmpty()) return;
    // The whole area: scroll bars shown now for windows that stick out go away once the
    // windows fit.
    QRect area = mdi_->viewport()->rect();
    // The visible scroll bars' sizes are added back, so the tiling uses the whole area.
    if (mdi_->verticalScrollBar()->isVisible()) area.setWidth(area.width() + mdi_->verticalScrollBar()->width());
    if (mdi_->horizontalScrollBar()->isVisible())
        area.setHeight(area.height() + mdi_->horizontalScrollBar()->height());
    // Integer division: 601 pixels for 4 windows gives each 150 at y 0, 150, 300 and 450, and the
    // last pixel stays unused.
    const int height = area.height() / static_cast<int>(subs.size());
    int y = 0;
    for (QMdiSubWindow* sub : subs) {
        sub->showNormal();
        sub->setGeometry(0, y, area.width(), height);
        y += height;
    }
}

// ---------------------------------------------------------------- command routing

void MainFrame::bindHandlers()
{
    handlers_[cmd::New] = [this] { newSound(); };
    handlers_[cmd::Open] = [this] { openFromDialog(); };
    handlers_[cmd::Save] = [this] { if (active_) saveWindow(*active_, false); };
    handlers_[cmd::SaveAs] = [this] { if (active_) saveWindowAs(*active_, false); };
    handlers_[cmd::Export] = [this] { exportSound(); };
    handlers_[cmd::Exit] = [this] { close(); };
    handlers_[cmd::Close] = [this] {
        if (active_ != nullptr && active_->subWindow() != nullptr) active_->subWindow()->close();
    };
    handlers_[cmd::SelectView] = [this] { if (active_) active_->selectView(); };
    handlers_[cmd::ZoomBlock] = [this] { if (active_) active_->zoomBlock(); };
    handlers_[cmd::Unzoom] = [this] { if (active_) active_->unzoom(); };
    handlers_[cmd::Zoom1To1] = [this] { if (active_) active_->zoomOneToOne(); };
    handlers_[cmd::ZoomUser] = [this] { if (active_) active_->zoomRatio(state_->workingUserZoom); };
    for (int id : {cmd::Zoom20To1, cmd::Zoom5To1, cmd::Zoom1To10, cmd::Zoom1To100}) {
        // The ratio is read from the command table once, when the handler is bound.
        const double ratio = findCommand(id)->zoomRatio;
        handlers_[id] = [this, ratio] { if (active_) active_->zoomRatio(ratio); };
    }
    handlers_[cmd::ZoomAny] = [this] { zoomAny(); };
    handlers_[cmd::Redo] = [this] { redo(); };
    handlers_[cmd::CycleChannels] = [this] { if (active_) active_->cycleChannelMode(); };
    handlers_[cmd::CuePoints] = [this] { runCuePointDialog(this, active_); };
    handlers_[cmd::Evaluator] = [this] { runEvaluatorDialog(*this); };
    handlers_[cmd::Settings] = [this] { settingsDialog(); };
    handlers_[cmd::Editing] = [this] { editingOptions(); };
    handlers_[cmd::Spectrogram] = [this] {
        if (active_ == nullptr) return;
        active_->showSpectrogram(!active_->showsSpectrogram());
        updateMenus();
    };
    checks_[cmd::Spectrogram] = [this] { return active_ != nullptr && active_->showsSpectrogram(); };
    handlers_[cmd::Statistics] = [this] { if (active_) runStatisticsDialog(*this, *active_); };
    handlers_[cmd::Normalize] = [this] { if (active_) runNormalizeDialog(*this, *active_); };
    handlers_[cmd::Tile] = [this] { tileOneAboveTheOther(); };
    handlers_[cmd::Cascade] = [this] { mdi_->cascadeSubWindows(); };
    handlers_[cmd::ArrangeIcons] = [this] { arrangeIcons(*mdi_); };
    handlers_[cmd::HelpContents] = [] { showHelp(help::Contents); };
    handlers_[cmd::About] = [this] { runAboutDialog(this); };
    handlers_[cmd::OutputDevice] = [this] { runOutputDeviceDialog(this, *deviceControls_, state_->settings); };
    handlers_[cmd::InputDevice] = [this] { runInputDeviceDialog(this, *deviceControls_, state_->settings); };
    // The transport: what the Device Controls' buttons do, for the active window's sound.
    for (int id : {cmd::Play, cmd::Stop, cmd::Record, cmd::Rewind, cmd::Pause, cmd::FastForward})
        handlers_[id] = [this, id] {
            // A transport command does what the matching Device Controls button does, only when
            // the active window allows it.
            if (active_ != nullptr && active_->commandAvailable(*findCommand(id))) deviceControls_->pressButton(id);
        };
    handlers_[cmd::AuxVolume] = [this] {
        // The auxiliary devices are made for this dialog alone and released when it closes.
        const std::unique_ptr<device::AuxiliaryDevices> devices = auxFactory()();
        runAuxVolumeDialog(this, *devices);
    };
    bindViewHandlers();
}

void MainFrame::bindViewHandlers()
{
    handlers_[cmd::SelectAll] = [this] { if (active_) active_->selectAll(); };
    handlers_[cmd::Block] = [this] { blockDialog(); };
    handlers_[cmd::ZoomIn] = [this] { if (active_) active_->zoomBy(1); };
    handlers_[cmd::ZoomOut] = [this] { if (active_) active_->zoomBy(-1); };
    handlers_[cmd::UnzoomKey] = [this] { if (active_) active_->unzoom(); };
    handlers_[cmd::NextCue] = [this] { if (active_) active_->jumpToCue(true); };
    handlers_[cmd::PreviousCue] = [this] { if (active_) active_->jumpToCue(false); };
    const std::pair<int, int> amplitudes[] = {{cmd::Amplitude1, 1}, {cmd::Amplitude2, 2}, {cmd::Amplitude4, 4},
                                              {cmd::Amplitude8, 8}, {cmd::Amplitude16, 16}};
    for (const auto& [id, zoom] : amplitudes) {
        handlers_[id] = [this, zoom] {
            if (active_ == nullptr) return;
            active_->setAmplitudeZoom(zoom);
            updateMenus();
        };
        // Checked for the active window's amplitude zoom, so the mark follows the window that is
        // active.
        checks_[id] = [this, zoom] { return active_ != nullptr && active_->amplitudeZoom() == zoom; };
    }
    const std::pair<int, view::TimeFormat> formats[] = {{cmd::TimeSeconds, view::TimeFormat::Seconds},
                                                        {cmd::TimeClock, view::TimeFormat::Clock},
                                                        {cmd::TimeFrames, view::TimeFormat::Frames}};
    for (const auto& [id, format] : formats) {
        // The format is stored and compared as its integer value, the form the options and
        // settings keep.
        const int32_t value = static_cast<int32_t>(format);
        handlers_[id] = [this, value] { setTimeFormat(value); };
        checks_[id] = [this, value] { return state_->options.timeFormat == value; };
    }
}

void MainFrame::setTimeFormat(int32_t value)
{
    // Choosing the current format writes nothing; updateMenus still runs so the check mark
    // matches.
    if (state_->options.timeFormat != value) {
        state_->options.timeFormat = value;
        state_->settings.writeProfileInt(view::kTimeFormatSection, view::kTimeFormatKey, value);
        for (SoundWindow* window : windows_) window->timeFormatChanged();
    }
    updateMenus();
}

void MainFrame::blockDialog()
{
    SoundWindow* window = active_;
    // Checked again here because a shortcut may call it while the item is greyed.
    if (window == nullptr || !window->commandAvailable(*findCommand(cmd::Block))) return;
    int32_t start = 0;
    int32_t finish = 0;
    if (!runBlockDialog(this, window->sound(), view::timeFormatOf(state_->options.timeFormat), start, finish)) return;
    // The window may have closed while the dialog was open.
    if (windowStillOpen(window)) window->setBlock(start, finish);
}

void MainFrame::runCommand(int id)
{
    // A bound handler takes precedence; an id with neither a handler nor a run function does
    // nothing.
    if (auto it = handlers_.find(id); it != handlers_.end()) {
        it->second();
        return;
    }
    const CommandInfo* info = findCommand(id);
    if (info != nullptr && info->run != nullptr) runEngineCommand(*info);
}

void MainFrame::runEngineCommand(const CommandInfo& info)
{
    SoundWindow* window = active_;
    if (window == nullptr || !window->commandAvailable(info)) return;
    std::vector<ParamValue> values;
    if (!askParameters(info, *window, values)) return;
    // Asking for parameters may let the window close.
    if (!windowStillOpen(window)) return;
    {
        WaitCursor wait;
        // The device may be reading this sound: it waits while the samples change (or
        // is stopped first by the operations that move them).
        SampleChangeGuard hold(window->sound());
        // Names the undo step after the command while it runs.
        const UndoLabel command({}, info.id);
        CommandContext context{window->sound(), values, clipboard_};
        // With the meter's Cancel, a stopped command leaves the sound as it was.
        FrameClient::LongOperation operation(*client_);
        // With the meter's Cancel option on, the command runs through runStoppable; otherwise it
        // runs straight through.
        if (state_->options.cancelButton) runStoppable(info, context);
        else info.run(context);
    }
    if (!windowStillOpen(window)) return;
    window->refresh();
    refreshUndoItem();
}

bool MainFrame::runStoppableWork(const std::function<void()>& work)
{
    // True when the work was stopped from the meter; callers then return without any error
    // message.
    StoppableWork scope(state_->options.cancelButton);
    FrameClient::LongOperation operation(*client_);
    work();
    return scope.stopped();
}

void MainFrame::redo()
{
    SoundWindow* window = active_;
    const CommandInfo* info = findCommand(cmd::Redo);
    if (window == nullptr || info == nullptr || !window->commandAvailable(*info)) return;
    {
        WaitCursor wait;
        redoCommand(&window->sound());
    }
    if (!windowStillOpen(window)) return;
    window->refresh();
    refreshUndoItem();
}

bool MainFrame::windowStillOpen(const SoundWindow* window) const
{
    // Compares pointers only, so a window already destroyed is never dereferenced.
    return std::find(windows_.begin(), windows_.end(), window) != windows_.end();
}

bool MainFrame::askParameters(const CommandInfo& info, SoundWindow& window, std::vector<ParamValue>& values)
{
    // Values remembered from earlier runs give the dialogs their starting values.
    RememberedValues& remembered = rememberedValues();
    Sound& sound = window.sound();
    const QString caption = QString::fromUtf8(info.caption.data(), info.caption.size());
    switch (info.dialog) {
    case Dialog::None:
        // Parameters only the command line gives (Paste's WAVE file) stay unset.
        values.assign(info.params.size(), std::monostate{});
        return true;
    case Dialog::Number: {
        const ParamSpec& p = info.params.front();
        if (p.kind == ParamKind::Integer) {
            // The starting value is the sound's rate, the remembered value, or 0; only an
            // Initial::Remembered parameter writes its answer back, so a rate a user types is not
            // kept for the next time.
            int32_t value = p.initial == Initial::SoundRate ? sound.sampleRate
                            : p.rememberedInt != nullptr   ? remembered.*p.rememberedInt
                                                           : 0;
            if (!promptInteger(this, caption, p.field, p.unit, *p.intRange, value)) return false;
            if (p.initial == Initial::Remembered && p.rememberedInt != nullptr) remembered.*p.rememberedInt = value;
            values.emplace_back(value);
        } else {
            // A measured offset starts from the sound itself; otherwise the remembered value or
            // 0.0.
            double value = p.initial == Initial::MeasuredOffset ? measureOffset(sound)
                           : p.rememberedReal != nullptr        ? remembered.*p.rememberedReal
                                                                : 0.0;
            if (!promptReal(this, caption, p.field, p.unit, *p.realRange, value)) return false;
            if (p.initial == Initial::Remembered && p.rememberedReal != nullptr) remembered.*p.rememberedReal = value;
            values.emplace_back(value);
        }
        // Further parameters of the command line (a WAVE file for Mix) stay unset.
        while (values.size() < info.params.size()) values.emplace_back(std::monostate{});
        return true;
    }
    case Dialog::Echo:
        // The dialog stores its answers in the remembered values, which then become the
        // parameters.
        if (!runEchoDialog(this)) return false;
        values = {remembered.echoDelay, remembered.echoVolume, remembered.echoReverb};
        return true;
    case Dialog::Resample: {
        // Starts at the sound's rate with interpolation on, and the dialog changes both.
        int32_t rate = sound.sampleRate;
        bool interpolate = true;
        if (!runResampleDialog(this, rate, interpolate)) return false;
        values = {rate, interpolate};
        return true;
    }
    case Dialog::Transpose:
        if (!runTransposeDialog(this)) return false;
        values = {remembered.transposeOriginal, remembered.transposeNew};
        return true;
    case Dialog::Envelope: {
        Envelope envelope;
        // Only Pan takes the pan envelope; every other envelope command takes the volume one.
        const auto variant = info.id == cmd::Pan ? view::EnvelopeVariant::Pan : view::EnvelopeVariant::Volume;
        if (!runEnvelopeDialog(this, variant, caption, info.helpContext, envelope)) return false;
        // Points that could not be kept leave an envelope that does nothing.
        if (!envelopeIsValid(envelope)) return false;
        values.emplace_back(std::move(envelope));
        return true;
    }
    case Dialog::FrontEnd:
        // A front-end dialog runs no command from here.
        return false;
    }
    return false;
}

// ---------------------------------------------------------------- view and options commands

void MainFrame::zoomAny()
{
    if (active_ == nullptr) return;
    const CommandInfo* info = findCommand(cmd::ZoomAny);
    double value = rememberedValues().zoomAny;
    if (!promptReal(this, QString::fromUtf8(info->caption.data(), info->caption.size()), "Zoom", "", zoomRange, value))
        return;
    rememberedValues().zoomAny = value;
    // Checked again because the window may have closed while the prompt was open.
    if (active_ != nullptr) active_->zoomRatio(value);
}

void MainFrame::editingOptions()
{
    if (active_ == nullptr) return;
    SoundWindow* window = active_;
    // A copy to compare with afterwards, so the settings are written only when the spectrogram
    // options changed.
    const view::SpectrogramOptions before = state_->spectrogram;
    UndoOptionsEdit undo{state_->settings, state_->options};
    const bool modeChanged = runEditingDialog(this, window->sound(), &undo, &state_->spectrogram);
    // Applied whether or not the dialog was accepted, since it may have changed the undo options.
    applyUndoOptions();
    if (state_->spectrogram != before) {
        view::saveSpectrogramOptions(state_->settings, state_->spectrogram);
        for (SoundWindow* w : windows_)
            if (w->showsSpectrogram()) w->invalidateGraph();
    }
    if (!windowStillOpen(window)) return;
    // Only a changed mode refreshes the window.
    if (modeChanged) window->refresh();
}

void MainFrame::settingsDialog()
{
    bool averagingChanged = false;
    if (!runSettingsDialog(this, state_->settings, state_->options, state_->workingUserZoom,
                           state_->undo != nullptr, averagingChanged))
        return;
    // Every window's graph is drawn again, since the averaging changes how each one looks.
    if (averagingChanged)
        for (SoundWindow* window : windows_) window->invalidateGraph();
    updateMenus();
}

// ---------------------------------------------------------------- files

QString MainFrame::nextDialogDirectory()
{
    // The first file dialog of the run starts in the sound path from the options; later ones start
    // where the last chose a file.
    if (!fileDialogUsed_) {
        fileDialogUsed_ = true;
        return QString::fromStdString(state_->options.soundPath);
    }
    return lastDirectory_;
}

void MainFrame::rememberDialogDirectory(const QString& file)
{
    lastDirectory_ = QFileInfo(file).absolutePath();
}

bool MainFrame::openSoundFile(const QString& path, const QString& givenTitle)
{
    if (openSoundWindowCount() >= kMaxSoundWindows) return false;
    const QString title = givenTitle.isEmpty() ? QFileInfo(path).fileName() : givenTitle;
    // The options choose 8 or 16 bit samples and whether to read at full precision.
    const SampleWidth preferred = state_->options.decodeTo8Bits ? SampleWidth::Bits8 : SampleWidth::Bits16;
    const ReadWidth reading = state_->options.fullPrecision ? ReadWidth::Exact : ReadWidth::Preferred;
    OpenResult result;
    {
        WaitCursor wait;
        // A stopped open returns false without a message.
        if (runStoppableWork([&] { result = sonorell::openSoundFile(path.toStdString(), preferred, reading); })) return false;
    }
    std::unique_ptr<Sound> sound = std::move(result.sound);
    // With Detailed Messages, a file that cannot hold raw data says why instead of offering the
    // raw dialog.
    if (result.needsRawParameters && services().detailedMessages) {
        // An empty file, or one too short for the header it starts with, holds nothing
        // the raw parameters could read.
        if (const auto cause = unreadableFileCause(path.toStdString())) {
            showMessage("File Error", openErrorText(path.toStdString(), *cause), MessageButtons::Ok,
                        MessageIcon::Exclamation);
            return false;
        }
    }
    if (result.needsRawParameters) {
        // The raw dialog decides the format; cancelling it gives null.
        sound = openRaw(path, title);
        // A raw result that is damaged too asks once more.
        if (sound != nullptr && (sound->error == LoadError::Corrupt || sound->error == LoadError::Unsupported))
            sound = openRaw(path, title);
        if (sound == nullptr) return false;
    }
    if (sound == nullptr) return false;  // not even an object: nothing to say
    if (sound->error == LoadError::Cancelled) return false;  // the user stopped it
    if (sound->error != LoadError::Success) {
        showMessage("File Error", fileErrorMessage(*sound), MessageButtons::Ok, MessageIcon::Exclamation);
        return false;
    }
    // A truncated file is still opened after the warning.
    if (sound->truncatedFile)
        showMessage(kTruncatedFileCaption, truncatedFileText(*sound), MessageButtons::Ok, MessageIcon::Exclamation);
    showWindow(std::move(sound), title);
    // Only a file that opened joins the recent list.
    rememberRecent(path);
    return true;
}

std::unique_ptr<Sound> MainFrame::openRaw(const QString& path, const QString& title)
{
    // The raw dialog starts with the values last used.
    RawDialogValues& values = rawDialogMemory();
    if (!runRawDialog(this, title, values)) return nullptr;
    const SampleWidth preferred = state_->options.decodeTo8Bits ? SampleWidth::Bits8 : SampleWidth::Bits16;
    WaitCursor wait;
    return openRawSound(path.toStdString(), values.rate, values.channels, rawEncoding(values), preferred);
}

void MainFrame::openFiles(const QStringList& paths)
{
    // As many files as there is room for when they arrive, the first ones; a file that
    // then fails to open takes its place all the same.
    int room = kMaxSoundWindows - openSoundWindowCount();
    QStringList unopened;
    for (const QString& path : paths) {
        // Paths that are not regular files are skipped and do not use up room.
        if (!QFileInfo(path).isFile()) continue;
        if (room <= 0) {
            unopened << path;
            continue;
        }
        --room;
        openSoundFile(QFileInfo(path).absoluteFilePath());
    }
    // The list of unopened files is shown only with the newer dialogs.
    if (state_->options.modernFileDialogs) reportUnopened(unopened);
}

void MainFrame::reportUnopened(const QStringList& paths)
{
    if (paths.isEmpty()) return;
    constexpr int kNamed = 10;
    QStringList names;
    for (const QString& path : paths.mid(0, kNamed)) names << QFileInfo(path).fileName();
    // At most 10 names are listed: 13 files give 10 names and "and 3 more".
    if (paths.size() > kNamed) names << tr("and %n more", nullptr, static_cast<int>(paths.size() - kNamed));
    const QString text = tr("Cannot open more than %1 sound windows. These files were not opened:\n%2")
                             .arg(kMaxSoundWindows)
                             .arg(names.join(QChar('\n')));
    showMessage("Open Limit", text.toStdString(), MessageButtons::Ok, MessageIcon::Exclamation);
}

void MainFrame::openFromDialog()
{
    if (openSoundWindowCount() >= kMaxSoundWindows) {
        showMessage("Open Limit", "Cannot open more than 5 sound windows.", MessageButtons::Ok,
                    MessageIcon::Exclamation);
        return;
    }
    if (state_->options.modernFileDialogs) {
        // Several files: in the dialog's order, as long as there is room.
        const QStringList paths = runOpenFilesDialog(*this);
        if (paths.isEmpty()) return;
        rememberDialogDirectory(paths.front());
        QStringList unopened;
        for (const QString& path : paths) {
            // The count is read for each file, so a file that fails to open leaves its room to the
            // next.
            if (openSoundWindowCount() >= kMaxSoundWindows) unopened << path;
            else openSoundFile(path, QFileInfo(path).fileName());
        }
        reportUnopened(unopened);
        return;
    }
    const QString path = runOpenFileDialog(*this);
    if (path.isEmpty()) return;
    rememberDialogDirectory(path);
    openSoundFile(path, QFileInfo(path).fileName());
}

// ---------------------------------------------------------------- recent files

void MainFrame::rememberRecent(const QString& path)
{
    if (state_->options.recentFiles <= 0) return;
    // Stored as an absolute path, so the same file reached by another relative spelling is not
    // listed twice.
    rememberRecentFile(state_->settings, QFileInfo(path).absoluteFilePath().toStdString(), state_->options.recentFiles);
}

QStringList MainFrame::recentFiles() const
{
    QStringList paths;
    for (const std::string& path : readRecentFiles(state_->settings, state_->options.recentFiles))
        paths << QString::fromStdString(path);
    return paths;
}

void MainFrame::fillRecentMenu()
{
    recentMenu_->clear();
    const QStringList paths = recentFiles();
    if (paths.isEmpty()) {
        recentMenu_->addAction(tr("(none)"))->setEnabled(false);
        return;
    }
    int number = 0;
    for (const QString& path : paths) {
        ++number;
        // "&1 /home/me/song.wav", a long path cut in its middle; an ampersand is no mnemonic.
        QString shown = path;
        // Paths longer than 70 characters keep their first 30 and last 37 around "...", giving 70
        // again.
        if (shown.size() > 70) shown = shown.left(30) + QStringLiteral("...") + shown.right(37);
        shown.replace(QChar('&'), QStringLiteral("&&"));
        QAction* a = recentMenu_->addAction(QStringLiteral("&%1 %2").arg(number).arg(shown));
        // The tooltip shows the full path the item opens.
        a->setToolTip(path);
        connect(a, &QAction::triggered, this, [this, path] { openRecentFile(path); });
    }
}

void MainFrame::openRecentFile(const QString& path)
{
    if (openSoundWindowCount() >= kMaxSoundWindows) return;
    // A recent file that is no longer there is taken off the list instead of being opened.
    if (!QFileInfo(path).isFile()) {
        forgetRecentFile(state_->settings, path.toStdString(), state_->options.recentFiles);
        showMessage("Recent Files",
                    tr("%1 is no longer there; it has been taken off the list.").arg(path).toStdString(),
                    MessageButtons::Ok, MessageIcon::Exclamation);
        return;
    }
    openSoundFile(path, QFileInfo(path).fileName());
}

void MainFrame::newSound()
{
    if (openSoundWindowCount() >= kMaxSoundWindows) return;
    NewSoundValues& values = newDialogMemory();
    // The dialog starts with the values last used.
    if (!runNewDialog(this, values, state_->options.fullPrecision)) return;
    std::unique_ptr<Sound> sound;
    {
        WaitCursor wait;
        sound = sonorell::newSound(values.rate, values.seconds, values.bits, values.channels == 2, values.bits == 32);
    }
    if (sound == nullptr) return;
    if (sound->error != LoadError::Success) {
        showMessage("File Error", fileErrorText(sound->error), MessageButtons::Ok, MessageIcon::Exclamation);
        return;
    }
    showWindow(std::move(sound), "Untitled");
}

bool MainFrame::cueCheck(SoundWindow& window, bool fromClose)
{
    const Sound& sound = window.sound();
    // Nothing to warn about without cue points, or when the sound's type and format keep them.
    if (sound.cues.empty() || keepsCuePoints(sound.fileType, sound.format)) return true;
    // From a menu command the warning is only shown and the save goes on; from a close the user
    // may cancel it.
    if (!fromClose) {
        showMessage("Cue Points Warning",
                    "Cue points are saved only in Wave files.  If you wish to preserve the cue points, use "
                    "the Export command to save this file as a Wave.",
                    MessageButtons::Ok, MessageIcon::Exclamation);
        return true;
    }
    return showMessage("Cue Points Warning",
                       "Cue points will be lost if this file has not been exported as a Wave file.",
                       MessageButtons::OkCancel, MessageIcon::Exclamation) == Answer::Ok;
}

std::vector<SoundWindow*> MainFrame::windowsWithFile(const std::string& path, const SoundWindow* except) const
{
    std::vector<SoundWindow*> found;
    for (SoundWindow* w : windows_)
        if (w != except && w->sound().fileName && namesSameFile(*w->sound().fileName, path)) found.push_back(w);
    return found;
}

bool MainFrame::confirmReplacing(const std::vector<SoundWindow*>& others, std::string_view caption)
{
    for (SoundWindow* other : others) {
        const std::string text = "'" + QFileInfo(QString::fromStdString(*other->sound().fileName)).fileName().toStdString() +
                                 "' is open in window " + std::to_string(other->slot() + 1) + ". Replace it anyway?";
        // One question per window holding the file; the first No stops the whole save.
        if (showMessage(caption, text, MessageButtons::YesNo, MessageIcon::Question) != Answer::Yes) return false;
    }
    return true;
}

void MainFrame::markReplacedOnDisk(const std::vector<SoundWindow*>& others)
{
    for (SoundWindow* other : others) {
        // A window that closed during the save is skipped.
        if (!windowStillOpen(other)) continue;
        // What the window holds is now the only copy of what the file held.
        other->sound().fileStamp.reset();
        other->sound().setModified(true);
        // The suffix is added only once, however many saves replace the file.
        if (!other->title().endsWith(kReplacedOnDisk)) other->setTitle(other->title() + kReplacedOnDisk);
        other->refresh();
    }
}

bool MainFrame::saveWindow(SoundWindow& window, bool fromClose)
{
    Sound& sound = window.sound();
    // A sound with no file name goes through Save As.
    if (!sound.fileName) return saveWindowAs(window, fromClose);
    if (!cueCheck(window, fromClose)) return false;
    if (!readyToSave(sound)) return false;
    const std::vector<SoundWindow*> others = windowsWithFile(*sound.fileName, &window);
    if (!confirmReplacing(others, "Save")) return false;
    SaveOutcome outcome;
    bool stopped = false;
    {
        WaitCursor wait;
        // The samples are held for reading while the save runs.
        SampleReadGuard hold(sound);
        stopped = runStoppableWork([&] { outcome = saveSoundReporting(sound); });
    }
    // A stopped save says nothing; a failed one shows the text saveSoundReporting gave.
    if (!outcome.ok && !stopped) showMessage("Save Error", outcome.message, MessageButtons::Ok, MessageIcon::Exclamation);
    if (outcome.ok) rememberRecent(QString::fromStdString(*sound.fileName));
    // A save that wrote nothing leaves the other windows as they were.
    if (outcome.ok && !outcome.unchanged) {
        markReplacedOnDisk(others);
        // The window's own file is whole again, so its replaced suffix goes.
        if (window.title().endsWith(kReplacedOnDisk)) window.setTitle(window.title().chopped(kReplacedOnDisk.size()));
    }
    window.refresh();
    return outcome.ok;
}

bool MainFrame::saveWindowAs(SoundWindow& window, bool fromClose)
{
    if (!cueCheck(window, fromClose)) return false;
    Sound& sound = window.sound();
    const QString path = runSaveFileDialog(*this, "Save Sound File", sound.fileType,
                                           sound.fileName ? QString::fromStdString(*sound.fileName) : QString());
    if (path.isEmpty()) return false;
    rememberDialogDirectory(path);
    const std::optional<std::string> oldName = sound.fileName;
    const uint16_t oldType = sound.fileType;
    const uint16_t oldFormat = sound.format;
    // The new name is set first, so the checks below judge the file about to be written.
    if (!sound.setFileName(path.toStdString())) return false;
    // A name of another format's extension ("x.flac" for a WAVE sound) saves in that format.
    const SaveAsFormat target = saveAsFormat(sound, path.toStdString());
    sound.fileType = static_cast<uint16_t>(target.fileType);
    sound.format = static_cast<uint16_t>(target.encoding);
    // Asked about the new file: a declined save keeps the old name and format.
    if (!readyToSave(sound)) {
        if (oldName) sound.setFileName(*oldName);
        else sound.setFileName(std::nullopt);
        sound.fileType = oldType;
        sound.format = oldFormat;
        return false;
    }
    // Another window holding this file would keep the only copy of what it held.
    const std::vector<SoundWindow*> others = windowsWithFile(path.toStdString(), &window);
    if (!confirmReplacing(others, "Save")) {
        if (oldName) sound.setFileName(*oldName);
        else sound.setFileName(std::nullopt);
        return false;
    }
    window.setTitle(QFileInfo(path).fileName());
    SaveOutcome outcome;
    bool stopped = false;
    {
        WaitCursor wait;
        SampleReadGuard hold(sound);
        // The same steps as saveWindow, for the new name.
        stopped = runStoppableWork([&] { outcome = saveSoundReporting(sound); });
    }
    if (!outcome.ok && !stopped) showMessage("Save Error", outcome.message, MessageButtons::Ok, MessageIcon::Exclamation);
    if (outcome.ok) rememberRecent(path);
    if (outcome.ok && !outcome.unchanged) markReplacedOnDisk(others);
    window.refresh();
    return outcome.ok;
}

void MainFrame::exportSound()
{
    SoundWindow* window = active_;
    if (window == nullptr) return;
    AppOptions& options = state_->options;
    const std::optional<ExportChoice> choice =
        runExportDialog(this, &window->sound(), options.fullPrecision ? ExportList::Full : ExportList::Classic,
                        options.exportQuality);
    if (!choice) return;
    // The quality of a lossy export is remembered for the next.
    if (choice->quality != options.exportQuality &&
        (choice->fileType == SoundFileType::Ogg || choice->fileType == SoundFileType::Opus ||
         choice->fileType == SoundFileType::Mp3)) {
        options.exportQuality = choice->quality;
        state_->settings.writeProfileInt("Settings", "Export Quality", choice->quality);
    }
    // With the newer file dialogs the name starts as the sound's, with the format's extension.
    QString suggested;
    if (state_->options.modernFileDialogs) {
        const Sound& sound = window->sound();
        const QString own = sound.fileName ? QString::fromStdString(*sound.fileName) : QString();
        // Starts in the folder of the sound's file, or for an untitled sound in the next dialog
        // directory.
        const QString folder = own.isEmpty() ? nextDialogDirectory() : QFileInfo(own).absolutePath();
        // An untitled sound is named after its window title, a saved one after its file name
        // without the extension.
        const QString base = own.isEmpty() ? window->title() : QFileInfo(own).completeBaseName();
        const std::string_view extension = formatExtension(choice->fileType);
        suggested = QDir(folder.isEmpty() ? QDir::currentPath() : folder)
                        .filePath(base + QChar('.') + QString::fromLatin1(extension.data(), static_cast<qsizetype>(extension.size())));
    }
    const QString path = runSaveFileDialog(*this, "Export Sound File", choice->fileType, suggested);
    // The window may have closed while the dialogs were open.
    if (path.isEmpty() || !windowStillOpen(window)) return;
    rememberDialogDirectory(path);
    Sound& sound = window->sound();
    // A choice of 3 becomes 2 for a sound of more than one channel and 1 otherwise; other choices
    // are used as given.
    const int channels = choice->channels == 3 ? (sound.channels > 1 ? 2 : 1) : choice->channels;
    if (!readyToExport(sound, choice->fileType, choice->encoding)) return;
    // No window is left out: exporting over the active window's own file replaces it too.
    const std::vector<SoundWindow*> others = windowsWithFile(path.toStdString(), nullptr);
    if (!confirmReplacing(others, "Export")) return;
    SaveOutcome outcome;
    bool stopped = false;
    {
        WaitCursor wait;
        SampleReadGuard hold(sound);
        stopped = runStoppableWork([&] {
            outcome = exportSoundReporting(sound, choice->fileType, choice->encoding, channels, path.toStdString(),
                                           choice->quality);
        });
    }
    if (!outcome.ok && !stopped) showMessage("Export Error", outcome.message, MessageButtons::Ok, MessageIcon::Exclamation);
    // Every export that succeeds marks the windows holding the file.
    if (outcome.ok) markReplacedOnDisk(others);
}

// ---------------------------------------------------------------- drops

void MainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    // A drag is accepted only when another window may open and it carries at least one local file.
    if (openSoundWindowCount() < kMaxSoundWindows && event->mimeData()->hasUrls()) {
        for (const QUrl& url : event->mimeData()->urls())
            if (url.isLocalFile()) {
                event->acceptProposedAction();
                return;
            }
    }
    event->ignore();
}

void MainFrame::dropEvent(QDropEvent* event)
{
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    event->acceptProposedAction();
    // Opened after the drop has finished, so that a dialog (raw data) does not run
    // inside the drag and drop machinery.
    QMetaObject::invokeMethod(this, [this, paths] { openFiles(paths); }, Qt::QueuedConnection);
}

// ---------------------------------------------------------------- shutdown

void MainFrame::closeEvent(QCloseEvent* event)
{
    // Every window is asked before any closes; one refusal keeps them all.
    for (SoundWindow* window : std::vector<SoundWindow*>(windows_)) {
        // A window that closed while an earlier one was asked is skipped.
        if (!windowStillOpen(window)) continue;
        if (!window->mayClose()) {
            event->ignore();
            return;
        }
    }
    // Set before the Device Controls close, so showEvent does not show them again.
    closing_ = true;
    FrameState now;
    now.maximized = isMaximized();
    now.minimized = isMinimized();
    const QRect outer = frameGeometry();
    // Right and bottom are stored one past the last pixel, which applyPlacement expects.
    now.rect = {outer.left(), outer.top(), outer.right() + 1, outer.bottom() + 1};
    now.scopeMinimized = deviceControls_->isMinimized();
    const QRect scope = deviceControls_->frameGeometry();
    now.scopeRect = {scope.left(), scope.top(), scope.right() + 1, scope.bottom() + 1};
    saveWindowPlacement(state_->settings, state_->options, state_->placement, now);
    // All windows agreed above, so none asks again while it closes.
    for (SoundWindow* window : std::vector<SoundWindow*>(windows_)) window->forceClose();
    // The Device Controls are told the frame is closing before they close.
    deviceControls_->setClosing(true);
    deviceControls_->close();
    closeHelp();
    event->accept();
}

void MainFrame::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The Device Controls appear with the frame, unless the frame is closing.
    if (!deviceControls_->isVisible() && !closing_) deviceControls_->show();
}

}  // namespace sonorell::ui
