/*
 * Builds the modal dialogs for the device window setup, for choosing the output or input device,
 * and for auxiliary volume. runDeviceSetupDialog binds its controls through BoundDialog, some to
 * SetupCopies fields that the caller applies after OK and some to DeviceEngine fields such as
 * loopPlay and positioning. It reports only whether the dialog was accepted. The output and input
 * dialogs share runDeviceDialog, which lists the devices and shows each device's twelve format
 * flags as display-only checkboxes. On OK it stores the chosen index in the engine and the device
 * name in the settings. The auxiliary volume dialog edits an AuxVolumeState and writes it to the
 * devices only when accepted.
 */
#include "device/device_dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "device/device_controls.h"
#include "dialogs/bound_dialog.h"
#include "help/help_topics.h"
#include "program/services.h"

namespace sonorell::ui {

using namespace device;

namespace {

QGroupBox* group(QWidget* parent, const QString& title, std::initializer_list<QWidget*> widgets)
{
    // Titles are trimmed, so the leading space in the callers' strings does not reach the box. The
    // trailing stretch keeps the widgets at the top.
    auto* box = new QGroupBox(title.trimmed(), parent);
    auto* layout = new QVBoxLayout(box);
    layout->setSpacing(2);
    for (QWidget* w : widgets) layout->addWidget(w);
    layout->addStretch(1);
    return box;
}

}  // namespace

// ---------------------------------------------------------------- Device Window Setup

bool runDeviceSetupDialog(QWidget* parent, DeviceEngine& engine, SetupCopies& copies)
{
    BoundDialog dialog(parent, QStringLiteral("Device Window Setup"), help::DeviceWindowSetup);
    // The last argument is the value written into copies.graphType when the button is chosen:
    // Amplitude 0, Spectral 1, None 2 and Loudness graph_type::Loudness.
    QRadioButton* amplitude = dialog.addRadioButton(setup_id::Amplitude, QStringLiteral("Amplitude"), copies.graphType, 0);
    QRadioButton* spectral = dialog.addRadioButton(setup_id::Spectral, QStringLiteral("Spectral"), copies.graphType, 1);
    QRadioButton* loudness =
        dialog.addRadioButton(setup_id::Loudness, QStringLiteral("Loudness"), copies.graphType, graph_type::Loudness);
    QRadioButton* none = dialog.addRadioButton(setup_id::NoGraph, QStringLiteral("None"), copies.graphType, 2);
    QLineEdit* fast = dialog.addRealEdit(setup_id::FastTime, copies.fastTime, "Fast time", kSeekTimeFormat,
                                         kMinSeekTime, kMaxSeekTime, 6);
    QLineEdit* rewind = dialog.addRealEdit(setup_id::RewindTime, copies.rewindTime, "Rewind time", kSeekTimeFormat,
                                           kMinSeekTime, kMaxSeekTime, 6);
    // copies.longGraph becomes 1 for Long and 0 for Short.
    QRadioButton* longGraph = dialog.addRadioButton(setup_id::Long, QStringLiteral("Long"), copies.longGraph, 1);
    QRadioButton* shortGraph = dialog.addRadioButton(setup_id::Short, QStringLiteral("Short"), copies.longGraph, 0);
    QCheckBox* loopPlay = dialog.addCheckBox(setup_id::LoopPlay, QStringLiteral("Loop &playback"), engine.loopPlay);
    QCheckBox* loopRecord = dialog.addCheckBox(setup_id::LoopRecord, QStringLiteral("Loop &record"), engine.loopRecord);
    // All three playback-region buttons write engine.playRegion directly rather than a copy.
    QRadioButton* all = dialog.addRadioButton(setup_id::All, QStringLiteral("All"), engine.playRegion, play_region::All);
    QRadioButton* window =
        dialog.addRadioButton(setup_id::Window, QStringLiteral("Window"), engine.playRegion, play_region::Window);
    QRadioButton* selected =
        dialog.addRadioButton(setup_id::Selected, QStringLiteral("Selected"), engine.playRegion, play_region::Selected);
    QCheckBox* windowed = dialog.addCheckBox(setup_id::Windowed, QStringLiteral("Spectral &windowed "), copies.windowedFft);
    QCheckBox* grid = dialog.addCheckBox(setup_id::Grid, QStringLiteral("Gri&d on graph"), copies.grid);
    QCheckBox* follow =
        dialog.addCheckBox(setup_id::FollowPlayback, QStringLiteral("F&ollow playback"), engine.followPlayback);
    QCheckBox* save = dialog.addCheckBox(setup_id::Save, QStringLiteral("&Save setup"), copies.save);
    QRadioButton* ms = dialog.addRadioButton(setup_id::Milliseconds, QStringLiteral("Milliseconds"), engine.positioning,
                                             positioning::Milliseconds);
    QRadioButton* samples =
        dialog.addRadioButton(setup_id::Samples, QStringLiteral("Samples"), engine.positioning, positioning::Samples);
    QRadioButton* bytes = dialog.addRadioButton(setup_id::Bytes, QStringLiteral("Bytes"), engine.positioning, positioning::Bytes);
    QRadioButton* estimate =
        dialog.addRadioButton(setup_id::Estimate, QStringLiteral("Estimate"), engine.positioning, positioning::Estimate);

    // Both time edits are sized to the text "00.000" plus 14 pixels.
    for (QLineEdit* e : {fast, rewind}) e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("00.000")) + 14);
    auto* fastLabel = new QLabel(QStringLiteral("&Fast fwrd time:"), &dialog);
    fastLabel->setBuddy(fast);
    auto* rewindLabel = new QLabel(QStringLiteral("R&ewind time:"), &dialog);
    rewindLabel->setBuddy(rewind);
    auto* controlsBox = new QGroupBox(QStringLiteral("Controls"), &dialog);
    auto* times = new QGridLayout(controlsBox);
    times->addWidget(fastLabel, 0, 0);
    times->addWidget(fast, 0, 1);
    times->addWidget(rewindLabel, 1, 0);
    times->addWidget(rewind, 1, 1);

    // Group boxes for the radio and check controls. Their titles carry the mnemonics.
    auto* graphType = group(&dialog, QStringLiteral(" &Graph type"), {amplitude, spectral, loudness, none});
    auto* length = group(&dialog, QStringLiteral(" Graph &length"), {longGraph, shortGraph});
    auto* looping = group(&dialog, QStringLiteral(" Looping"), {loopPlay, loopRecord});
    auto* playback = group(&dialog, QStringLiteral(" Play&back"), {all, window, selected});
    auto* other = group(&dialog, QStringLiteral(" Other"), {windowed, grid, follow, save});
    auto* positions = group(&dialog, QStringLiteral(" Posi&tioning"), {ms, samples, bytes, estimate});

    auto* columns = new QGridLayout;
    columns->addWidget(graphType, 0, 0);
    columns->addWidget(controlsBox, 0, 1);
    columns->addWidget(length, 1, 0);
    columns->addWidget(looping, 1, 1);
    columns->addWidget(playback, 2, 0);
    columns->addWidget(other, 2, 1);
    // Positioning spans all three rows in a third column, to the right of the two-column grid.
    columns->addWidget(positions, 0, 2, 3, 1);
    dialog.setContentLayout(columns);
    return dialog.exec() == QDialog::Accepted;
}

// ---------------------------------------------------------------- output and input devices

namespace {

// Holds what differs between the output and the input dialog: the direction, the caption, the
// message when no device exists, the help topic and the settings key under "Device" where the
// chosen name is stored.
struct DeviceKind {
    bool output;
    const char* caption;
    const char* missing;
    int help;
    const char* key;
};

void runDeviceDialog(QWidget* parent, DeviceControls& controls, SettingsStore& settings, const DeviceKind& kind)
{
    // Both accessors pick the devices first if that has not happened, so the counts and caps below
    // come from picked devices.
    AudioDevice& audio = controls.audio();
    DeviceEngine& engine = controls.engine();
    const int count = kind.output ? audio.outputCount() : audio.inputCount();
    // With no device of this kind, only a message is shown.
    if (count <= 0) {
        showMessage("Missing Device", kind.missing, MessageButtons::Ok, MessageIcon::Exclamation);
        return;
    }
    auto capsOf = [&](int i) { return kind.output ? audio.outputCaps(i) : audio.inputCaps(i); };
    // The engine's current device index preselects a row.
    const int16_t current = kind.output ? engine.outputDevice : engine.inputDevice;

    BoundDialog dialog(parent, QString::fromLatin1(kind.caption), kind.help);
    auto* list = new QListWidget(&dialog);
    setControlId(list, device_dialog_id::List);
    for (int i = 0; i < count; ++i) {
        const auto caps = capsOf(i);
        // A device whose caps cannot be read still gets a row with empty text, so each row number
        // equals its device index.
        list->addItem(caps ? QString::fromStdString(caps->name) : QString());
    }
    // The width is clamped to 260..520. A text hint of 300 gives 324, and any hint under 236 gives
    // 260.
    list->setMinimumWidth(std::clamp(list->sizeHintForColumn(0) + 24, 260, 520));
    // The list is tall enough for count + 1 rows, at most eight. Three devices give four rows.
    list->setMinimumHeight(list->sizeHintForRow(0) * std::min(count + 1, 8) + 6);
    auto* label = new QLabel(QStringLiteral("&Devices"), &dialog);
    label->setBuddy(list);

    // The twelve standard formats, rates across and sizes and channels down.
    auto* formats = new QGroupBox(QStringLiteral("Formats"), &dialog);
    auto* grid = new QGridLayout(formats);
    const char* rates[] = {"11 kHz", "22 kHz", "44 kHz"};
    const char* kinds[] = {"8-bit mono", "8-bit stereo", "16-bit mono", "16-bit stereo"};
    for (int r = 0; r < 3; ++r) grid->addWidget(new QLabel(QString::fromLatin1(rates[r]), formats), 0, r + 1, Qt::AlignHCenter);
    QCheckBox* boxes[12];
    for (int k = 0; k < 4; ++k) {
        grid->addWidget(new QLabel(QString::fromLatin1(kinds[k]), formats), k + 1, 0);
        for (int r = 0; r < 3; ++r) {
            auto* box = new QCheckBox(formats);
            // Bit r * 4 + k: 11 kHz uses bits 0 to 3, 22 kHz bits 4 to 7 and 44 kHz bits 8 to 11.
            // For example, 16-bit stereo at 22 kHz is bit 7.
            const int bit = r * 4 + k;
            setControlId(box, device_dialog_id::FirstFormat + bit);
            // Mouse events and focus are turned off, so the boxes only display the flags.
            box->setAttribute(Qt::WA_TransparentForMouseEvents);
            box->setFocusPolicy(Qt::NoFocus);
            boxes[bit] = box;
            grid->addWidget(box, k + 1, r + 1, Qt::AlignHCenter);
        }
    }
    auto showFormats = [&](int row) {
        // Row -1, meaning no selection, clears every box.
        const auto caps = row >= 0 ? capsOf(row) : std::nullopt;
        const uint16_t bits = caps ? caps->formats : 0;
        for (int bit = 0; bit < 12; ++bit) boxes[bit]->setChecked((bits >> bit) & 1);
    };
    QObject::connect(list, &QListWidget::currentRowChanged, &dialog, showFormats);
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, [&dialog] { dialog.accept(); });
    // An out-of-range stored index falls back to the first row. showFormats is then called
    // directly, so the boxes match the row even if no change signal fired.
    list->setCurrentRow(current >= 0 && current < count ? current : 0);
    showFormats(list->currentRow());

    auto* layout = new QVBoxLayout;
    layout->addWidget(label);
    layout->addWidget(list, 1);
    layout->addWidget(formats);
    dialog.setContentLayout(layout);
    list->setFocus();
    if (dialog.exec() != QDialog::Accepted) return;

    const int chosen = list->currentRow();
    const auto caps = capsOf(chosen);
    // The caps are read again after OK, so a device that vanished while the dialog was open
    // changes nothing.
    if (chosen < 0 || !caps) return;  // gone meanwhile: the old choice stays
    if (kind.output) engine.outputDevice = static_cast<int16_t>(chosen);
    else engine.inputDevice = static_cast<int16_t>(chosen);
    // The name is stored rather than the index, so the device can be found by name when devices
    // are next picked.
    settings.writeProfileString("Device", kind.key, caps->name);
    // Re-enables the controls against the engine's allowed set now that a device has been chosen.
    controls.enableControls(control::All);
}

}  // namespace

void runOutputDeviceDialog(QWidget* parent, DeviceControls& controls, SettingsStore& settings)
{
    runDeviceDialog(parent, controls, settings,
                    {true, "Output Device", "This system does not support sound wave output.", help::OutputDevice,
                     "Out Device"});
}

void runInputDeviceDialog(QWidget* parent, DeviceControls& controls, SettingsStore& settings)
{
    runDeviceDialog(parent, controls, settings,
                    {false, "Input Device", "This system does not support sound wave input.", help::InputDevice,
                     "In Device"});
}

// ---------------------------------------------------------------- auxiliary volume

void runAuxVolumeDialog(QWidget* parent, AuxiliaryDevices& devices)
{
    // No dialog opens when there are no auxiliary devices.
    if (devices.count() <= 0) {
        showMessage("Missing Device", "This system has no auxiliary devices.", MessageButtons::Ok,
                    MessageIcon::Exclamation);
        return;
    }
    AuxVolumeState state;
    state.load(devices);

    BoundDialog dialog(parent, QStringLiteral("Auxiliary Volume"), help::AuxiliaryVolume);
    auto* list = new QListWidget(&dialog);
    setControlId(list, device_dialog_id::List);
    for (const std::string& name : state.names) list->addItem(QString::fromStdString(name));
    list->setMinimumWidth(220);
    // Like the device list, the height covers state.counted + 1 rows, at most eight.
    list->setMinimumHeight(list->sizeHintForRow(0) * std::min(state.counted + 1, 8) + 6);
    auto makeBar = [&](int id) {
        auto* bar = new QScrollBar(Qt::Horizontal, &dialog);
        setControlId(bar, id);
        bar->setRange(0, 100);
        bar->setSingleStep(1);
        bar->setPageStep(10);
        bar->setMinimumWidth(160);
        return bar;
    };
    QScrollBar* left = makeBar(device_dialog_id::LeftBar);
    QScrollBar* right = makeBar(device_dialog_id::RightBar);
    auto* leftValue = new QLabel(&dialog);
    auto* rightValue = new QLabel(&dialog);
    setControlId(leftValue, device_dialog_id::LeftValue);
    setControlId(rightValue, device_dialog_id::RightValue);
    for (QLabel* l : {leftValue, rightValue}) l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("000")) + 4);

    // While show() sets the bars, showing makes the valueChanged handlers return, so the displayed
    // values are not written back into state.
    bool showing = false;
    auto show = [&] {
        showing = true;
        left->setEnabled(state.leftEnabled());
        right->setEnabled(state.rightEnabled());
        left->setValue(state.leftPercent());
        right->setValue(state.rightPercent());
        leftValue->setText(QString::number(state.leftPercent()));
        rightValue->setText(QString::number(state.rightPercent()));
        showing = false;
    };
    // Selecting a row shows that device's levels. Row -1 is ignored.
    QObject::connect(list, &QListWidget::currentRowChanged, &dialog, [&](int row) {
        if (row < 0) return;
        state.shown = row;
        show();
    });
    QObject::connect(left, &QScrollBar::valueChanged, &dialog, [&](int v) {
        if (showing) return;
        // The value is passed through state, and the label shows what state holds, which may
        // differ from the thumb.
        state.setLeftPercent(v);
        leftValue->setText(QString::number(state.leftPercent()));
    });
    QObject::connect(right, &QScrollBar::valueChanged, &dialog, [&](int v) {
        if (showing) return;
        state.setRightPercent(v);
        rightValue->setText(QString::number(state.rightPercent()));
    });
    // show() also runs after setCurrentRow(0), so the bars and labels are set even if the row
    // signal did not fire.
    list->setCurrentRow(0);
    show();

    auto* bars = new QGridLayout;
    bars->addWidget(new QLabel(QStringLiteral("Left Volume:"), &dialog), 0, 0);
    bars->addWidget(left, 0, 1);
    bars->addWidget(leftValue, 0, 2);
    bars->addWidget(new QLabel(QStringLiteral("Right Volume:"), &dialog), 1, 0);
    bars->addWidget(right, 1, 1);
    bars->addWidget(rightValue, 1, 2);
    auto* layout = new QVBoxLayout;
    auto* devicesLabel = new QLabel(QStringLiteral("&Devices"), &dialog);
    devicesLabel->setBuddy(list);
    layout->addWidget(devicesLabel);
    layout->addWidget(list, 1);
    layout->addLayout(bars);
    dialog.setContentLayout(layout);
    // Nothing is written on cancel.
    if (dialog.exec() != QDialog::Accepted) return;
    // apply fails when the device configuration changed while the dialog was open, and then a
    // message says the volumes stay as they were.
    if (!state.apply(devices))
        showMessage("Auxiliary Volume", "Configuration changed before setting volumes!  Volumes will not be updated.",
                    MessageButtons::Ok, MessageIcon::Exclamation);
}

}  // namespace sonorell::ui
