/*
 * Runs the Settings, Editing Options and About dialogs. Settings and Editing Options build their
 * controls on BoundDialog from local copies: an edited AppOptions, the channel mode, the block
 * flag and the spectrogram index and scale. They write results back only after OK, through
 * acceptSettingsDialog, acceptUndoOptions and direct assignments. About shows the program's art,
 * or a drawn picture of its name when aboutPicture returns a null pixmap, with the free memory at
 * opening.
 */
#include "dialogs/option_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFont>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>

#include "core/sound.h"
#include "dialogs/bound_dialog.h"
#include "dialogs/dialog_values.h"
#include "drawing/art.h"
#include "help/help_topics.h"

namespace sonorell::ui {

bool runSettingsDialog(QWidget* parent, SettingsStore& store, AppOptions& options, double& workingUserZoom,
                       bool undoAvailable, bool& averagingChanged)
{
    // Cleared first, so a cancelled dialog always reports no averaging change.
    averagingChanged = false;
    AppOptions edited = options;
    BoundDialog dialog(parent, QStringLiteral("Settings"), help::Settings);
    // Both bindings write into the same `edited` copy. `options` is touched only by
    // acceptSettingsDialog after OK.
    const SettingsDialogControls controls = bindSettingsDialog(dialog.model(), edited, undoAvailable);
    const NewerSettingsControls newer = bindNewerSettings(dialog.model(), edited);

    auto* soundPath = new QLineEdit(&dialog);
    setControlId(soundPath, settings_id::SoundPath);
    dialog.attach(soundPath, controls.soundPath);
    soundPath->setMinimumWidth(soundPath->fontMetrics().averageCharWidth() * 40);
    // Creates a check box, tags it with its id and attaches it to its bound control.
    auto box = [&](int id, const char* text, BoundCheckBox& control) {
        auto* b = new QCheckBox(QString::fromUtf8(text), &dialog);
        setControlId(b, id);
        dialog.attach(b, control);
        return b;
    };
    QCheckBox* windows = box(settings_id::SaveWindowPositions, "Save &window positions", controls.saveWindowPositions);
    QCheckBox* decode = box(settings_id::DecodeTo8Bits, "Decode files to &8-bits", controls.decodeTo8Bits);
    QCheckBox* quick = box(settings_id::QuickSelect, "&Quick selecting", controls.quickSelect);
    QCheckBox* averaging = box(settings_id::GraphAveraging, "Graph &averaging", controls.graphAveraging);
    QCheckBox* undo = box(settings_id::AllowUndo, "Allow &undo", controls.allowUndo);
    QCheckBox* peaks = box(settings_id::GraphPeaks, "Graph p&eaks",
                           newer.graphPeaks);
    QCheckBox* dragBlock = box(settings_id::DragMarksBlock, "&Drag marks a block", newer.dragMarksBlock);
    QCheckBox* markerKeys = box(settings_id::MarkerKeys, "Shift+arrow keys move the &markers", newer.markerKeys);
    // Peaks draw every column the same way: averaging has nothing to choose then.
    averaging->setEnabled(!peaks->isChecked());
    QObject::connect(peaks, &QCheckBox::toggled, averaging, [averaging](bool on) { averaging->setEnabled(!on); });
    auto* zoom = new QLineEdit(&dialog);
    setControlId(zoom, settings_id::UserZoom);
    dialog.attach(zoom, controls.userZoom, 5);
    // Wide enough for "0000.000" plus 16 pixels of padding.
    zoom->setFixedWidth(zoom->fontMetrics().horizontalAdvance(QStringLiteral("0000.000")) + 16);

    auto* pathLabel = new QLabel(QStringLiteral("Sound &Path:"), &dialog);
    pathLabel->setBuddy(soundPath);
    auto* zoomLabel = new QLabel(QStringLiteral("User &zoom:"), &dialog);
    zoomLabel->setBuddy(zoom);
    auto* form = new QFormLayout;
    form->addRow(pathLabel, soundPath);
    auto* boxes = new QVBoxLayout;
    // Shown in this order, which differs from the order they were created in.
    for (QCheckBox* b : {windows, decode, quick, dragBlock, markerKeys, averaging, peaks, undo}) boxes->addWidget(b);
    // An empty label puts the boxes in the field column, aligned with the path and zoom edits.
    form->addRow(QString(), boxes);
    form->addRow(zoomLabel, zoom);
    dialog.setContentLayout(form);
    soundPath->setFocus();

    if (dialog.exec() != QDialog::Accepted) return false;
    // Reports whether acceptSettingsDialog found the averaging setting changed. `workingUserZoom`
    // is passed in as well.
    averagingChanged = acceptSettingsDialog(store, options, edited, workingUserZoom);
    return true;
}

namespace {

// The spectrogram's group of the Editing Options dialog, bound to `points` (an index into
// kSpectrogramPointChoices) and `scale` (0 linear, 1 logarithmic).
QGroupBox* spectrogramGroup(BoundDialog& dialog, int16_t& points, int16_t& scale)
{
    std::vector<std::string> sizes;
    for (const int n : view::kSpectrogramPointChoices) sizes.push_back(std::to_string(n));
    QComboBox* size = dialog.addChoiceCombo(editing_id::SpectrogramPoints, points, sizes);
    QRadioButton* linear = dialog.addRadioButton(editing_id::LinearFrequency, QStringLiteral("Li&near"), scale, 0);
    QRadioButton* log = dialog.addRadioButton(editing_id::LogFrequency, QStringLiteral("Lo&garithmic"), scale, 1);
    auto* box = new QGroupBox(QStringLiteral("Spectrogram"), &dialog);
    auto* form = new QFormLayout(box);
    auto* sizeLabel = new QLabel(QStringLiteral("&Window (points):"), box);
    sizeLabel->setBuddy(size);
    form->addRow(sizeLabel, size);
    auto* scales = new QHBoxLayout;
    scales->addWidget(linear);
    scales->addWidget(log);
    scales->addStretch(1);
    form->addRow(new QLabel(QStringLiteral("Frequency scale:"), box), scales);
    return box;
}

}  // namespace

bool runEditingDialog(QWidget* parent, Sound& sound, UndoOptionsEdit* undo, view::SpectrogramOptions* spectrogram)
{
    // The three channel radio buttons get `stereo` as their last argument. On a mono sound the
    // channel mode is never applied (see the end).
    const bool stereo = sound.channels >= 2;
    int16_t mode = static_cast<int16_t>(sound.channelMode);
    bool modifyOutside = sound.modifyOutsideBlock;
    BoundDialog dialog(parent, QStringLiteral("Editing Options"), help::EditingOptions);
    // Mode values: 1 left, 2 right, 0 both; `mode` starts from the sound's current channel mode.
    QRadioButton* left = dialog.addRadioButton(editing_id::Left, QStringLiteral("Left channel (green)"), mode, 1, stereo);
    QRadioButton* right = dialog.addRadioButton(editing_id::Right, QStringLiteral("Right channel (red)"), mode, 2, stereo);
    QRadioButton* both = dialog.addRadioButton(editing_id::Both, QStringLiteral("Both channels"), mode, 0, stereo);
    QCheckBox* outside =
        dialog.addCheckBox(editing_id::ModifyOutsideBlock, QStringLiteral("Modify outside block"), modifyOutside);

    auto* channels = new QGroupBox(QStringLiteral("Channels to edit"), &dialog);
    auto* channelLayout = new QVBoxLayout(channels);
    for (QRadioButton* r : {left, right, both}) channelLayout->addWidget(r);
    auto* layout = new QVBoxLayout;
    layout->addWidget(channels);
    layout->addWidget(outside);

    // Without an undo record `edited` is a default AppOptions that no control is bound to.
    AppOptions edited = undo != nullptr ? undo->options : AppOptions{};
    if (undo != nullptr) {
        const UndoOptionsControls controls = bindUndoOptions(dialog.model(), edited);
        auto* group = new QGroupBox(QStringLiteral("Undo"), &dialog);
        auto* form = new QFormLayout(group);
        auto field = [&](int id, BoundLongEdit& control, const QString& label, const QString& unit) {
            auto* edit = new QLineEdit(group);
            setControlId(edit, id);
            dialog.attach(edit, control);
            // Wide enough for eight digits plus 16 pixels of padding.
            edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("00000000")) + 16);
            auto* row = new QHBoxLayout;
            row->addWidget(edit);
            row->addWidget(new QLabel(unit, group));
            row->addStretch();
            auto* name = new QLabel(label, group);
            name->setBuddy(edit);
            form->addRow(name, row);
        };
        field(editing_id::UndoLevels, controls.levels, QStringLiteral("Undo &levels:"), QStringLiteral("(1 to 100)"));
        field(editing_id::UndoBudget, controls.budget, QStringLiteral("Disk &budget:"), QStringLiteral("MiB"));
        auto* ask = new QCheckBox(QStringLiteral("&Ask before recording over a block"), group);
        setControlId(ask, editing_id::AskBeforeRecording);
        dialog.attach(ask, controls.askBeforeRecording);
        form->addRow(ask);
        layout->addWidget(group);
    }
    const auto* choices = std::begin(view::kSpectrogramPointChoices);
    int16_t points = 0;
    int16_t scale = 0;
    if (spectrogram != nullptr) {
        // The index of the current point count among the choices. A count not in the list gives
        // the list's size, which falls back to index 3.
        points = static_cast<int16_t>(
            std::find(choices, std::end(view::kSpectrogramPointChoices), spectrogram->points) - choices);
        if (points >= static_cast<int16_t>(std::size(view::kSpectrogramPointChoices))) points = 3;  // 2048
        scale = spectrogram->logFrequency ? 1 : 0;
        layout->addWidget(spectrogramGroup(dialog, points, scale));
    }
    dialog.setContentLayout(layout);
    dialog.setMinimumWidth(240);

    if (dialog.exec() != QDialog::Accepted) return false;
    // The block flag, undo options and spectrogram are applied on every OK, before the channel
    // mode is compared.
    sound.modifyOutsideBlock = modifyOutside;
    if (undo != nullptr) undo->changed = acceptUndoOptions(undo->store, undo->options, edited);
    if (spectrogram != nullptr) {
        // The index is clamped into the choice list before it is used.
        spectrogram->points = choices[std::clamp<int16_t>(points, 0, std::size(view::kSpectrogramPointChoices) - 1)];
        spectrogram->logFrequency = scale == 1;
    }
    // The result reports whether the channel mode was set, not whether OK was pressed. Mono sounds
    // and an unchanged mode return false even though the other options above were applied.
    if (!stereo || mode == static_cast<int16_t>(sound.channelMode)) return false;
    return sound.setChannelMode(mode);
}

namespace {

// The program's name drawn in place of the About picture, should its art be missing.
QPixmap namePicture(qreal scale)
{
    // The size is logical; the pixmap gets scale-times the pixels and a matching device pixel
    // ratio, so the text stays sharp on high-density screens.
    const QSize size(240, 96);
    QPixmap picture(size * scale);
    picture.setDevicePixelRatio(scale);
    picture.fill(QColor(192, 192, 192));
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(40);
    font.setBold(true);
    painter.setFont(font);
    const QRect area(QPoint(0, 0), size);
    painter.setPen(Qt::white);
    // Three passes: white shifted up and left, grey shifted down and right, then dark blue in
    // place, which gives the name a raised edge.
    painter.drawText(area.translated(-1, -1), Qt::AlignCenter, QStringLiteral("Sonorell"));
    painter.setPen(QColor(128, 128, 128));
    painter.drawText(area.translated(1, 1), Qt::AlignCenter, QStringLiteral("Sonorell"));
    painter.setPen(QColor(0, 0, 128));
    painter.drawText(area, Qt::AlignCenter, QStringLiteral("Sonorell"));
    return picture;
}

}  // namespace

void runAboutDialog(QWidget* parent)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("About Sonorell"));
    dialog.setModal(true);

    auto* picture = new QLabel(&dialog);
    setControlId(picture, about_id::Picture);
    // The art is asked for at the dialog's device pixel ratio; a null result switches to
    // namePicture at the same ratio.
    QPixmap art = aboutPicture(dialog.devicePixelRatioF());
    picture->setPixmap(art.isNull() ? namePicture(dialog.devicePixelRatioF()) : art);
    picture->setAlignment(Qt::AlignCenter);
    picture->setFrameShape(QFrame::Panel);
    picture->setFrameShadow(QFrame::Sunken);
    auto* version = new QLabel(QStringLiteral("Version 2.10"), &dialog);
    setControlId(version, about_id::Version);
    version->setAlignment(Qt::AlignCenter);
    auto* memory = new QLabel(QString::fromStdString(freeMemoryText(availableMemoryBytes())), &dialog);
    setControlId(memory, about_id::FreeMemory);
    memory->setAlignment(Qt::AlignCenter);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
    ok->setText(QStringLiteral("OK"));
    ok->setDefault(true);
    setControlId(ok, control_id::Ok);
    buttons->setCenterButtons(true);
    // Only the Ok button is connected. Escape still rejects through QDialog, and either way exec
    // returns and the result is not used.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);

    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(picture, 0, Qt::AlignHCenter);
    layout->addSpacing(4);
    layout->addWidget(version);
    layout->addWidget(memory);
    layout->addSpacing(6);
    layout->addWidget(buttons);
    // The dialog takes its contents' size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    ok->setFocus();
    dialog.exec();
}

}  // namespace sonorell::ui
