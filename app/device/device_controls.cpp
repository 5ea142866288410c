/*
 * Builds and runs the device controls window and its scope views, turning button clicks, bar
 * moves, timer ticks and queued device completions into calls on a DeviceEngine that holds the
 * transport state. The constructor wires the engine to the AudioDevice, reads the stored settings,
 * builds the controls and lays them out. Picking the devices waits until the frame's MDI viewport
 * first paints, unless ensureDevices is reached earlier through a button, a selection change or
 * the setup dialog. While the engine runs, a QTimer drives tick, which moves the sound's play
 * cursor and refills up to two ScopeView canvases. A completion that leaves the engine stopped
 * ends play through endOfPlay.
 */
#include "device/device_controls.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <utility>

#include "device/device_dialogs.h"
#include "device/device_setup.h"
#include "drawing/art.h"
#include "drawing/bitmap_button.h"
#include "drawing/draw_helpers.h"
#include "frame/main_frame.h"
#include "soundwin/sound_window.h"

namespace sonorell::ui {

using namespace device;

namespace {

// Fixed client height. relayout changes only the width, which it takes from deviceWindowLayout.
constexpr int kClientHeight = 154;
// Fixed size of each bar. valueRect rows sit 21 pixels apart, so a 17-pixel bar leaves a 4-pixel
// gap between rows.
constexpr int kBarWidth = 87;
constexpr int kBarHeight = 17;

// Unpacks a Colour with red in the low byte, green in the next byte and blue in the third. For
// example, 0x0000FF gives qRgb(255, 0, 0).
QRgb rgbOf(Colour c) { return qRgb(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF)); }

QString qstr(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// ---------------------------------------------------------------- ScopeView

ScopeView::ScopeView(QWidget* parent) : QWidget(parent)
{
    setObjectName("SRGraphWin");
    // Tells Qt not to erase the background before paintEvent, which draws the canvas image from
    // the top-left corner.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QImage ScopeView::image() const
{
    // Copies the canvas pixel by pixel into a 32-bit RGB image, converting each Colour with rgbOf.
    // The result has the canvas's own size.
    QImage image(canvas_.width(), canvas_.height(), QImage::Format_RGB32);
    for (int y = 0; y < canvas_.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < canvas_.width(); ++x) line[x] = rgbOf(canvas_.pixel(x, y));
    }
    return image;
}

void ScopeView::setReadout(const QString& text)
{
    // Equal text returns early, so repeating the same loudness readout schedules no repaint.
    if (text == readout_) return;
    readout_ = text;
    update();
}

void ScopeView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), image());
    // An empty readout means the picture only. Otherwise the text is drawn in the trace colour, so
    // it matches the trace.
    if (readout_.isEmpty()) return;
    LabelFontScope font(painter);
    drawColourText(painter, 4, 4, readout_, QColor::fromRgb(rgbOf(canvas_.trace)));
}

// ---------------------------------------------------------------- construction

DeviceControls::DeviceControls(MainFrame& frame, std::unique_ptr<AudioDevice> audio)
    : QWidget(&frame, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint),
      frame_(frame),
      audio_(std::move(audio))
{
    setObjectName("SRDeviceWin");
    setWindowTitle(kDeviceControlsCaption);
    setWindowIcon(programIcon());
    setAutoFillBackground(true);
    QPalette grey = palette();
    grey.setColor(QPalette::Window, kLightGrey);
    setPalette(grey);

    // The engine takes the AudioDevice by reference. engine_ is declared after audio_, so it is
    // destroyed first.
    engine_ = std::make_unique<DeviceEngine>(*audio_);
    // Completions come from the audio thread; they are handled here, on the GUI thread.
    audio_->setCompletion([this](Direction d) {
        // The queued invokeMethod posts deviceDone to this object's event loop, so engine state is
        // only changed on the GUI thread. The destructor clears this callback.
        QMetaObject::invokeMethod(this, [this, d] { deviceDone(d); }, Qt::QueuedConnection);
    });
    // Holds the stored settings until ensureDevices consumes them. While it is set, the viewport
    // filter stays armed.
    devicesToPick_ = loadDeviceSettings(frame_.state().settings);
    // Runs before buildControls, which sets up the bars from the engine's volume, balance and
    // speed.
    engine_->applySetup(*devicesToPick_);
    // The devices are picked once the frame has been painted for the first time.
    frame_.mdiArea().viewport()->installEventFilter(this);
    // When the engine drops its current sound, every mask-controlled control is disabled. The
    // setup button still follows setupAllowed.
    engine_->currentSoundCleared = [this] { enableControls(0); };

    // The stored "ScopePos" is the right edge and the top; without one the window starts
    // in the screen's bottom right corner.
    setFixedSize(kPanelWidth, kClientHeight);
    // With no stored place and no primary screen, topRight stays (0, 0) and fitOnScreen decides
    // the place.
    QPoint topRight;
    if (const auto stored = readScopePosition(frame_.state().settings)) {
        topRight = QPoint(stored->x, stored->y);
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // For an available area from (0, 0) to (1919, 1079), topRight is (1920, 1080 - 154 - 30 =
        // 896). The window's left edge then lands at 1920 - kPanelWidth.
        topRight = QPoint(area.right() + 1, area.bottom() + 1 - kClientHeight - 30);
    }
    // A stored place is kept on the screen that shows it.
    move(fitOnScreen(QRect(QPoint(topRight.x() - kPanelWidth, topRight.y()), QSize(kPanelWidth, kClientHeight))).topLeft());

    // The order matters. buildControls needs the engine's values, and relayout moves the widgets
    // it created and sizes the scopes. setCurrentSound(nullptr) then clears the current sound, and
    // it disables the controls when the engine accepts that.
    buildControls();
    connect(&timer_, &QTimer::timeout, this, &DeviceControls::tick);
    timer_.setInterval(kTimerMs);
    relayout();
    setCurrentSound(nullptr);
}

DeviceControls::~DeviceControls()
{
    // The timer stops first so no tick runs against a stopping engine. Clearing the completion
    // afterwards stops the audio thread from posting to a destroyed object.
    timer_.stop();
    if (engine_->state() != TransportState::Stopped) engine_->stopDevice(false);
    audio_->setCompletion({});
}

void DeviceControls::buildControls()
{
    // At least seven art paths are needed: six for the transport buttons in order from Rewind, and
    // the seventh for Setup.
    const QStringList art = deviceButtonArtPaths();
    for (int i = 0; i < 6; ++i) {
        // Transport ids are treated as consecutive from Rewind, so buttons_[i] holds Rewind + i.
        // button() and the bit order in enableControls both depend on this mapping.
        const int id = device_id::Rewind + i;
        BitmapButton::Options options;
        options.focusFlag = true;
        options.defaultButton = id == device_id::Play;
        auto* b = new BitmapButton(this, id, glyphFaces(art[i]), QPoint(0, 0), options);
        b->setObjectName(QStringLiteral("id%1").arg(id));
        connect(b, &QAbstractButton::clicked, this, [this, id] { pressButton(id); });
        buttons_[static_cast<std::size_t>(i)] = b;
    }
    // Tooltips are indexed like buttons_: Rewind, Pause, FastForward, Play, Stop, Record.
    static const char* const tips[] = {"Rewind (F5)", "Pause (F6)", "Fast forward (F7)", "Play (Space)", "Stop (Esc)",
                                       "Record (Ctrl+R)"};
    for (int i = 0; i < 6; ++i) buttons_[static_cast<std::size_t>(i)]->setToolTip(QString::fromLatin1(tips[i]));
    BitmapButton::Options setupOptions;
    setupOptions.focusFlag = true;
    setupButton_ = new BitmapButton(this, device_id::Setup, glyphFaces(art[6]), QPoint(0, 0), setupOptions);
    setupButton_->setObjectName(QStringLiteral("id%1").arg(device_id::Setup));
    setupButton_->setToolTip(tr("Device window setup"));
    connect(setupButton_, &QAbstractButton::clicked, this, [this] { pressButton(device_id::Setup); });

    // setValue runs before connect, so the initial value does not call barMoved. Later changes
    // reach barMoved with the bar's id.
    auto makeBar = [this](int id, int low, int high, int value) {
        auto* bar = new QScrollBar(Qt::Horizontal, this);
        bar->setObjectName(QStringLiteral("id%1").arg(id));
        bar->setRange(low, high);
        bar->setValue(value);
        bar->setFixedSize(kBarWidth, kBarHeight);
        connect(bar, &QAbstractSlider::valueChanged, this, [this, id](int v) { barMoved(id, v); });
        return bar;
    };
    volumeBar_ = makeBar(device_id::VolumeBar, 0, 100, engine_->volume);
    balanceBar_ = makeBar(device_id::BalanceBar, -100, 100, engine_->balance);
    // The bar shows the speed divided by 4096 with integer division. For example, a speed of 16384
    // puts the thumb at 4, within the 1..64 range.
    speedBar_ = makeBar(device_id::SpeedBar, 1, 64, engine_->speed / 4096);
    volumeBar_->setPageStep(10);
    balanceBar_->setPageStep(10);
    speedBar_->setPageStep(8);
    speedBar_->setTracking(false);  // the speed changes when the thumb is released

    // Both scope views always exist. relayout hides them when the layout has no scope width.
    for (int i = 0; i < 2; ++i) {
        auto* scope = new ScopeView(this);
        scopes_[static_cast<std::size_t>(i)] = scope;
    }
    // Dialog-style keyboard navigation: the buttons in rows, then the bars.
    setTabOrder(button(device_id::Play), button(device_id::Stop));
    setTabOrder(button(device_id::Stop), button(device_id::Record));
    setTabOrder(button(device_id::Record), button(device_id::Rewind));
    setTabOrder(button(device_id::Rewind), button(device_id::Pause));
    setTabOrder(button(device_id::Pause), button(device_id::FastForward));
    setTabOrder(button(device_id::FastForward), volumeBar_);
    setTabOrder(volumeBar_, balanceBar_);
    setTabOrder(balanceBar_, speedBar_);
    setTabOrder(speedBar_, setupButton_);
}

BitmapButton* DeviceControls::button(int id) const
{
    // Returns Setup, one of the six transport buttons, or nullptr for any other id, including the
    // bar ids.
    if (id == device_id::Setup) return setupButton_;
    if (id < device_id::Rewind || id > device_id::Record) return nullptr;
    return buttons_[static_cast<std::size_t>(id - device_id::Rewind)];
}

QScrollBar* DeviceControls::bar(int id) const
{
    switch (id) {
    case device_id::VolumeBar: return volumeBar_;
    case device_id::BalanceBar: return balanceBar_;
    case device_id::SpeedBar: return speedBar_;
    default: return nullptr;
    }
}

// ---------------------------------------------------------------- layout and scopes

void DeviceControls::rebuildSpectrum()
{
    // The spectrum state is dropped for every non-spectral graph type, so spectrum_ is non-null
    // only in spectral mode. Long graphs pass 9 instead of 8.
    spectrum_.reset();
    if (engine_->graphType != graph_type::Spectral) return;
    WaitCursor wait;
    spectrum_ = std::make_unique<SpectrumState>(engine_->longGraph ? 9 : 8, engine_->windowedFft);
}

void DeviceControls::relayout()
{
    const DeviceWindowLayout l = deviceWindowLayout(engine_->graphType, engine_->longGraph);
    // The right edge stays where it was.
    const QRect old = geometry();
    setFixedSize(l.width, kClientHeight);
    if (old.width() != l.width) move(pos().x() + old.width() - l.width, pos().y());
    // paintEvent and valueRect measure from layoutWidth_, so it must hold the new width before the
    // next paint.
    layoutWidth_ = l.width;
    // The spectrum and the scope colours and baseline are updated for the current graph type
    // before the canvases are resized and drawn.
    rebuildSpectrum();
    resetScopes();
    for (int i = 0; i < 2; ++i) {
        ScopeView* scope = scopes_[static_cast<std::size_t>(i)];
        // Scopes stack 76 pixels apart starting at (8, 8). The width is kept at least 1 even when
        // scopeWidth is 0 and the scope is hidden.
        scope->setGeometry(8, 8 + 76 * i, std::max(1, l.scopeWidth), kScopeHeight);
        scope->canvas().setWidth(l.scopeWidth);
        scope->canvas().resetBoth();
        scope->canvas().draw();
        scope->setVisible(l.scopeWidth > 0);
    }
    // A loudness layout starts out showing empty readings.
    if (engine_->graphType == graph_type::Loudness) showLoudness({});
    // Controls are placed at fixed offsets from l.panelLeft, so they keep their places in the
    // panel whatever the scope width.
    const int x0 = l.panelLeft;
    auto place = [](QWidget* w, int x, int y) { w->move(x, y); };
    place(button(device_id::Play), x0 + 21, 4);
    place(button(device_id::Stop), x0 + 57, 4);
    place(button(device_id::Record), x0 + 93, 4);
    place(button(device_id::Rewind), x0 + 21, 27);
    place(button(device_id::Pause), x0 + 57, 27);
    place(button(device_id::FastForward), x0 + 93, 27);
    place(setupButton_, x0 + 42, 125);
    place(volumeBar_, x0 + 31, 58);
    place(balanceBar_, x0 + 31, 79);
    place(speedBar_, x0 + 31, 100);
    update();
}

void DeviceControls::resetScopes()
{
    // Colours are read from the frame's display colours on every reset, so a change there shows
    // after the next reset. loudness_ is reset as well.
    const DisplayColours& colours = frame_.state().colours;
    for (ScopeView* scope : scopes_) {
        ScopeCanvas& c = scope->canvas();
        c.background = colours.scopeBackground;
        c.gridColour = colours.scopeGrid;
        c.showGrid = engine_->grid;
        c.trace = engine_->graphType == graph_type::Spectral ? colours.spectralScope : colours.amplitudeScope;
        c.baseline = engine_->graphType == graph_type::Spectral ? kSpectralBaseline : kAmplitudeBaseline;
        c.resetBoth();
        scope->setReadout({});
    }
    loudness_.reset();
}

void DeviceControls::drawScopes()
{
    // In loudness mode the scopes show bars, so drawing means showing an empty reading.
    if (engine_->graphType == graph_type::Loudness) {
        showLoudness({});
        return;
    }
    for (ScopeView* scope : scopes_) {
        scope->canvas().draw();
        scope->update();
    }
}

void DeviceControls::showLoudness(const LoudnessReading& reading)
{
    // Scope 0 gets the momentary value labelled 'M' and scope 1 the short-term value labelled 'S'.
    // Each bar length is computed against its own canvas's width.
    const double values[2] = {reading.momentary, reading.shortTerm};
    const char names[2] = {'M', 'S'};
    for (int i = 0; i < 2; ++i) {
        ScopeView* scope = scopes_[static_cast<std::size_t>(i)];
        ScopeCanvas& canvas = scope->canvas();
        canvas.drawBar(loudnessBarLength(values[i], canvas.width()));
        scope->setReadout(qstr(loudnessReadout(names[i], values[i])));
        scope->update();
    }
}

// ---------------------------------------------------------------- the current sound

SoundWindow* DeviceControls::currentWindow() const
{
    // Matches the frame's sound windows to the engine's current sound by address. Returns nullptr
    // when there is no current sound or no window holds it.
    const Sound* current = engine_->currentSound();
    if (current == nullptr) return nullptr;
    for (SoundWindow* w : frame_.soundWindows())
        if (&w->sound() == current) return w;
    return nullptr;
}

void DeviceControls::setCurrentSound(SoundWindow* window)
{
    // The engine decides whether the change is accepted. When it refuses, the controls are left as
    // they are.
    if (!engine_->setCurrentSound(window != nullptr ? &window->sound() : nullptr)) return;
    enableControls(window != nullptr ? control::All : 0);
}

bool DeviceControls::eventFilter(QObject* watched, QEvent* event)
{
    // This fires only while devices are still to be picked. The filter removes itself, and a
    // zero-delay single shot runs ensureDevices from the event loop, after this paint has gone
    // through.
    if (event->type() == QEvent::Paint && devicesToPick_) {
        watched->removeEventFilter(this);
        QTimer::singleShot(0, this, [this] { ensureDevices(); });
    }
    return QWidget::eventFilter(watched, event);
}

void DeviceControls::ensureDevices()
{
    if (!devicesToPick_) return;
    // std::exchange clears devicesToPick_ before picking, so a nested call returns at the check
    // above.
    const DeviceSettings settings = *std::exchange(devicesToPick_, std::nullopt);
    engine_->pickDevices(settings);
    // The output device's volume, read as it was picked.
    if (volumeBar_ != nullptr) {
        // The blockers keep these setValue calls from reaching barMoved, which would store the
        // values in the engine and apply them again.
        const QSignalBlocker quietVolume(volumeBar_);
        const QSignalBlocker quietBalance(balanceBar_);
        volumeBar_->setValue(engine_->volume);
        balanceBar_->setValue(engine_->balance);
        update();
        enableControls(engine_->currentSound() != nullptr ? control::All : 0);
    }
}

void DeviceControls::enableControls(uint16_t mask)
{
    // A control is enabled only when its bit is set both in the engine's allowed set and in mask.
    // Buttons use bits 0 to 5 in buttons_ order, so on = 0b1001 enables only Rewind and Play. The
    // setup button ignores mask.
    const uint16_t on = engine_->allowedControls() & mask;
    for (int i = 0; i < 6; ++i) buttons_[static_cast<std::size_t>(i)]->setEnabled((on >> i) & 1);
    volumeBar_->setEnabled(on & control::VolumeBar);
    balanceBar_->setEnabled(on & control::BalanceBar);
    speedBar_->setEnabled(on & control::SpeedBar);
    setupButton_->setEnabled(engine_->setupAllowed());
}

void DeviceControls::selectionChanged(Sound& sound)
{
    // Devices are picked first so the engine has them before it acts on the new selection. A
    // nonzero code is shown as a message.
    ensureDevices();
    const uint16_t error = engine_->selectionChanged(sound);
    if (error != play_error::None) showPlayError(error);
}

// ---------------------------------------------------------------- buttons

void DeviceControls::showPlayError(uint16_t code)
{
    const std::string_view text = engine_->errorText(code);
    showMessage(kDeviceControlsCaption, text, MessageButtons::Ok, MessageIcon::Exclamation);
}

void DeviceControls::focusControl(int id)
{
    // Goes through button(), so a bar id does nothing.
    QWidget* w = button(id);
    if (w == nullptr) return;
    // Also the control that has the focus when the window is next activated.
    w->setFocus(Qt::OtherFocusReason);
}

void DeviceControls::pressButton(int id)
{
    // Every press picks the devices first if that has not happened yet.
    ensureDevices();
    switch (id) {
    case device_id::Play: {
        SoundWindow* active = frame_.activeSoundWindow();
        // Play acts on the active window's sound. When the engine does nothing, the controls are
        // refreshed from whether a current sound exists.
        const DeviceEngine::Outcome out = engine_->pressPlay(active != nullptr ? &active->sound() : nullptr);
        if (!out.acted) {
            enableControls(engine_->currentSound() != nullptr ? control::All : 0);
            return;
        }
        // Even on an error, all controls are refreshed before the message appears.
        if (out.error != play_error::None) {
            enableControls(control::All);
            showPlayError(out.error);
            return;
        }
        // On success the timer runs, the controls follow the new state and the focus moves to
        // Stop.
        startTimer();
        enableControls(control::All);
        focusControl(device_id::Stop);
        return;
    }
    case device_id::Stop:
        // Stop moves the focus back to Play only when the engine acted.
        if (!engine_->pressStop().acted) return;
        enableControls(control::All);
        focusControl(device_id::Play);
        return;
    case device_id::Pause:
        if (engine_->pressPause().acted) enableControls(control::All);
        return;
    case device_id::FastForward:
    case device_id::Rewind: {
        // Both seek buttons share one path and differ only in the engine call.
        const auto out = id == device_id::Rewind ? engine_->pressRewind() : engine_->pressFastForward();
        if (!out.acted) return;
        startTimer();
        enableControls(control::All);
        return;
    }
    case device_id::Record: {
        const DeviceEngine::Outcome out = engine_->pressRecord();
        if (!out.acted) return;
        // Unlike Play, a Record error shows the message without refreshing the controls.
        if (out.error != play_error::None) {
            showPlayError(out.error);
            return;
        }
        startTimer();
        enableControls(control::All);
        focusControl(device_id::Stop);
        return;
    }
    case device_id::Setup:
        // The setup button also checks setupAllowed, in case the press came by id rather than from
        // an enabled button.
        if (engine_->setupAllowed()) runSetup();
        return;
    default: return;
    }
}

void DeviceControls::startTimer()
{
    // Starting only when inactive keeps a running timer's phase. QTimer::start on an active timer
    // would restart it.
    if (!timer_.isActive()) timer_.start();
}

void DeviceControls::barMoved(int id, int value)
{
    // Volume and balance are stored on the engine and applied together. Speed goes through
    // speedChanged, which can return an error. Unknown ids return before any repaint.
    switch (id) {
    case device_id::VolumeBar:
        engine_->volume = static_cast<int16_t>(value);
        engine_->applyVolume();
        break;
    case device_id::BalanceBar:
        engine_->balance = static_cast<int16_t>(value);
        engine_->applyVolume();
        break;
    case device_id::SpeedBar:
        if (const uint16_t error = engine_->speedChanged(value); error != play_error::None) showPlayError(error);
        break;
    default: return;
    }
    // Repaints only the moved bar's value text. VolumeBar, BalanceBar and SpeedBar are
    // consecutive, so id - VolumeBar gives rows 0, 1 and 2.
    update(valueRect(id - device_id::VolumeBar));
}

// ---------------------------------------------------------------- the timer and the device

void DeviceControls::tick()
{
    Sound* sound = engine_->currentSound();
    if (sound == nullptr) return;
    // The engine returns the new play position, or nothing when there is nothing to show. The
    // cursor moves even when no graph is shown.
    const std::optional<int32_t> p = engine_->tick();
    if (!p) return;
    sound->setPlayCursor(*p);
    if (engine_->graphType == graph_type::None) return;
    // While recording, the samples read here are being written by the device.
    std::optional<SampleChangeGuard> hold;
    // The guard lives until the end of the tick, so it covers every sample read below.
    if (engine_->state() == TransportState::Recording) hold.emplace(*sound);
    if (engine_->graphType == graph_type::Loudness) {
        showLoudness(loudness_.update(*sound, *p));
        return;
    }
    // Sounds with more than two channels still feed only two scopes. A mono sound leaves the
    // second scope untouched.
    const int channels = sound->channels >= 2 ? 2 : 1;
    for (int i = 0; i < channels; ++i) {
        ScopeView* scope = scopes_[static_cast<std::size_t>(i)];
        ScopePoints& points = scope->canvas().toFill();
        // Amplitude scopes pass 256 for long graphs and 128 for short ones. A spectral scope is
        // only filled when spectrum_ exists, but its canvas is redrawn either way.
        if (engine_->graphType == graph_type::Amplitude)
            fillAmplitudeScope(*sound, points, *p, engine_->longGraph ? 256 : 128, 2, i + 1);
        else if (spectrum_ != nullptr)
            fillSpectrumScope(*sound, points, *p, *spectrum_, 2, i + 1);
        scope->canvas().draw();
        scope->update();
    }
}

void DeviceControls::deviceDone(Direction direction)
{
    if (direction == Direction::Input) {
        // Otherwise recording has finished, and the window showing the sound has its graph
        // invalidated.
        if (engine_->inputDone()) return;  // loop recording started again
        if (SoundWindow* w = currentWindow()) w->invalidateGraph();
    }
    // Both directions then go through outputDone, and only a stopped engine ends play.
    engine_->outputDone();
    if (engine_->state() == TransportState::Stopped) endOfPlay();
}

void DeviceControls::endOfPlay()
{
    // The play cursor is removed only if the timer was running.
    if (timer_.isActive()) {
        timer_.stop();
        engine_->removePlayCursor();  // nothing when the sound has gone meanwhile
    }
    resetScopes();
    drawScopes();
    SoundWindow* active = frame_.activeSoundWindow();
    // The active window becomes the current sound again, and the controls and focus follow only
    // when the engine accepts it.
    if (!engine_->setCurrentSound(active != nullptr ? &active->sound() : nullptr)) return;
    enableControls(active != nullptr ? control::All : 0);
    focusControl(device_id::Play);
}

void DeviceControls::runSetup()
{
    ensureDevices();
    // The dialog edits the copies and some engine fields. Only after OK does acceptSetup apply the
    // copies and report which steps are needed, given whether a spectrum exists now.
    SetupCopies copies = setupCopiesOf(*engine_);
    if (!runDeviceSetupDialog(this, *engine_, copies)) return;
    const SetupEffects fx = acceptSetup(*engine_, copies, spectrum_ != nullptr);
    if (fx.relayout) relayout();
    if (fx.createSpectrum) {
        // repaint draws the window at once, before rebuildSpectrum, which shows a wait cursor
        // while it works.
        repaint();
        rebuildSpectrum();
    }
    if (fx.resetScopes) {
        resetScopes();
        drawScopes();
    }
    // The windowed flag goes to an existing spectrum. A newly built one already read it from the
    // engine.
    if (fx.setWindowed && spectrum_ != nullptr) spectrum_->setWindowed(engine_->windowedFft);
    // Stores the setup only when the dialog's save box asked for it.
    if (fx.save) saveDeviceSetup(frame_.state().settings, engine_->setupSettings());
}

// ---------------------------------------------------------------- painting and events

QRect DeviceControls::valueRect(int row) const
{
    const int w = layoutWidth_;
    // Value texts sit at the window's right edge, one per bar row, 21 pixels apart from y 58. The
    // balance row starts two pixels further left. With w = 150, row 1 gives pixelRect(121, 79,
    // 149, 96).
    const int left = row == 1 ? w - 29 : w - 27;
    const int top = 58 + 21 * row;
    return pixelRect(left, top, w - 1, top + 17);
}

void DeviceControls::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int w = layoutWidth_;
    const int h = height();
    p.fillRect(rect(), kLightGrey);
    // Recomputes the layout from the current graph settings, which matches relayout as long as
    // those settings have not changed since.
    const DeviceWindowLayout l = deviceWindowLayout(engine_->graphType, engine_->longGraph);
    if (l.scopeWidth > 0) {
        for (int i = 0; i < 2; ++i) {
            const QRect scope(8, 8 + 76 * i, l.scopeWidth, kScopeHeight);
            // Around each scope: a sunken bevel, then a frame that is green for the first scope
            // and red for the second.
            drawBevel(p, scope.adjusted(-2, -2, 1, 1), 2, false, false);
            fillOrFrame(p, scope.adjusted(-4, -4, 3, 3), 2, i == 0 ? QColor(0, 128, 0) : QColor(128, 0, 0));
        }
        // A white and grey line pair separates the scopes from the 150-pixel control panel at the
        // right.
        drawVLine(p, 0, h - 1, w - 151, kWhite);
        drawVLine(p, 0, h - 1, w - 150, kGrey);
    }
    // Etched separators below the buttons and above the setup button.
    for (int y : {52, 120}) {
        drawHLine(p, w - 150, w - 1, y, kWhite);
        drawHLine(p, w - 150, w - 1, y + 1, kGrey);
    }
    LabelFontScope font(p);
    drawShadowText(p, w - 146, 58, QStringLiteral("Vol"), 0);
    drawShadowText(p, w - 146, 79, QStringLiteral("Bal"), 0);
    drawShadowText(p, w - 146, 100, QStringLiteral("Spd"), 0);
    // The speed text comes from the bar's value, not from engine_->speed.
    const QString values[3] = {qstr(volumeText(engine_->volume)), qstr(balanceText(engine_->balance)),
                               qstr(speedText(speedBar_->value()))};
    for (int row = 0; row < 3; ++row) {
        const QRect r = valueRect(row);
        fillOrFrame(p, r, 0, kLightGrey);
        drawShadowText(p, r.left(), r.top(), values[row], 0);
    }
}

void DeviceControls::closeEvent(QCloseEvent* event)
{
    // The window closes only together with the program.
    if (!engine_->closing) event->ignore();
    else QWidget::closeEvent(event);
}

// Keys typed here do nothing (Tab and the arrows still move between the controls).
void DeviceControls::keyPressEvent(QKeyEvent* event) { event->accept(); }
void DeviceControls::keyReleaseEvent(QKeyEvent* event) { event->accept(); }

}  // namespace sonorell::ui
