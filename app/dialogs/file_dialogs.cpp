/*
 * Builds the dialogs of the File commands: New, Raw File Format and Export. New and Raw File
 * Format build their BoundDialog controls from a copy of the caller's values. They copy that copy
 * back only when the dialog is accepted, so Cancel leaves the caller's values unchanged. Export
 * keeps two list widgets in step: selecting a format refills the attribute list from
 * exportAttributes, and after OK the selected rows are mapped back through the same table into an
 * ExportChoice. Small helpers put radio buttons into titled boxes and pair labels with the
 * controls their mnemonics focus.
 */
#include "dialogs/file_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "core/sound.h"
#include "dialogs/bound_dialog.h"
#include "effects/effect_commands.h"
#include "formats/open_sound.h"
#include "help/help_topics.h"

namespace sonorell::ui {

namespace {

// The rate list of the New and raw dialogs: 4000 to 48000 Hz, 22050 by default, 5 digits.
constexpr std::size_t kRateLimit = 6;
// The New dialog's time list: 1 to 3600 s, 10 by default, 4 digits.
constexpr int32_t kTimePresets[] = {1, 5, 10, 30, 60, 90, 120};
constexpr IntRangeSpec kTimeRange{1, 3600, 2, kTimePresets};
constexpr std::size_t kTimeLimit = 5;

// Minimum width of the rate and time combos, so that both dialogs line them up at the same size.
constexpr int kComboWidth = 110;

// Stacks the given widgets vertically in a titled group box. The trailing stretch keeps them at
// the top when the box is made taller than its contents, for example beside a taller group.
QGroupBox* radioGroup(QWidget* parent, const QString& title, const std::vector<QWidget*>& buttons)
{
    auto* box = new QGroupBox(title, parent);
    auto* layout = new QVBoxLayout(box);
    for (QWidget* b : buttons) layout->addWidget(b);
    layout->addStretch(1);
    return box;
}

// The label's & mnemonic moves focus to `buddy`, so Alt plus that letter reaches the control the
// label names.
QLabel* buddyLabel(QWidget* parent, const QString& text, QWidget* buddy)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

// Converts engine text, treated as UTF-8 by fromStdString, for the list widgets.
QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// Returns true only on OK. Controls are built from `edited`, and `values` is overwritten from it
// only after acceptance.
bool runNewDialog(QWidget* parent, NewSoundValues& values, bool widerSizes)
{
    NewSoundValues edited = values;
    // Without the wider sizes only the 8 and 16 bit buttons exist, so a stored 24 or 32 is lowered
    // to 16 to give one of them something to match.
    if (!widerSizes && edited.bits > 16) edited.bits = 16;
    BoundDialog dialog(parent, QStringLiteral("New Wave"), help::NewSound);
    QRadioButton* bits8 = dialog.addRadioButton(new_id::Bits8, QStringLiteral("8 bit"), edited.bits, 8);
    QRadioButton* bits16 = dialog.addRadioButton(new_id::Bits16, QStringLiteral("16 bit"), edited.bits, 16);
    std::vector<QWidget*> sizes{bits8, bits16};
    // The two extra sizes join the same group after the 8 and 16 bit buttons, so the box lists
    // them from smallest to largest.
    if (widerSizes) {
        sizes.push_back(dialog.addRadioButton(new_id::Bits24, QStringLiteral("24 bit"), edited.bits, 24));
        sizes.push_back(dialog.addRadioButton(new_id::Float32, QStringLiteral("32 bit float"), edited.bits, 32));
    }
    QRadioButton* mono = dialog.addRadioButton(new_id::Mono, QStringLiteral("Mono"), edited.channels, 1);
    QRadioButton* stereo = dialog.addRadioButton(new_id::Stereo, QStringLiteral("Stereo"), edited.channels, 2);
    QComboBox* rate = dialog.addLongCombo(new_id::Rate, edited.rate, "Rate", rateRange, kRateLimit);
    QComboBox* time = dialog.addLongCombo(new_id::Time, edited.seconds, "Time", kTimeRange, kTimeLimit);
    rate->setMinimumWidth(kComboWidth);
    time->setMinimumWidth(kComboWidth);

    auto* groups = new QHBoxLayout;
    groups->addWidget(radioGroup(&dialog, QStringLiteral("Sample size"), sizes));
    groups->addWidget(radioGroup(&dialog, QStringLiteral("Channels"), {mono, stereo}));
    auto* form = new QFormLayout;
    form->addRow(buddyLabel(&dialog, QStringLiteral("Sampling &rate (Hz):"), rate), rate);
    form->addRow(buddyLabel(&dialog, QStringLiteral("&Time (seconds):"), time), time);
    auto* layout = new QVBoxLayout;
    layout->addLayout(groups);
    layout->addLayout(form);
    dialog.setContentLayout(layout);
    // Focus starts on the rate combo rather than on the first radio button.
    rate->setFocus();
    if (dialog.exec() != QDialog::Accepted) return false;
    values = edited;
    return true;
}

bool runRawDialog(QWidget* parent, const QString& fileTitle, RawDialogValues& values)
{
    RawDialogValues edited = values;
    // The starting kind, read before any button can change it. It sets the boxes' first state;
    // after that the click handlers below take over.
    const int16_t kind = edited.kind;
    BoundDialog dialog(parent, QStringLiteral("Raw File Format"), help::RawFileFormat);
    QRadioButton* bits8 = dialog.addRadioButton(raw_id::Bits8, QStringLiteral("8 bit"), edited.kind, raw_kind::Bits8);
    QRadioButton* bits12 =
        dialog.addRadioButton(raw_id::Bits12, QStringLiteral("12 bit"), edited.kind, raw_kind::Bits12);
    QRadioButton* bits16 =
        dialog.addRadioButton(raw_id::Bits16, QStringLiteral("16 bit"), edited.kind, raw_kind::Bits16);
    QRadioButton* muLaw = dialog.addRadioButton(raw_id::MuLaw, QStringLiteral("µLaw"), edited.kind, raw_kind::MuLaw);
    QRadioButton* mono = dialog.addRadioButton(raw_id::Mono, QStringLiteral("Mono"), edited.channels, 1);
    QRadioButton* stereo = dialog.addRadioButton(raw_id::Stereo, QStringLiteral("Stereo"), edited.channels, 2);
    // The last argument applies the same rule as the click handlers below to the starting kind:
    // true for anything but µLaw here, and true only for 12 and 16 bit on the byte swap box.
    QCheckBox* isSigned = dialog.addCheckBox(raw_id::Signed, QStringLiteral("Si&gned"), edited.isSigned,
                                             kind != raw_kind::MuLaw);
    QCheckBox* byteSwap = dialog.addCheckBox(raw_id::ByteSwap, QStringLiteral("Byte s&wap"), edited.byteSwap,
                                             kind == raw_kind::Bits12 || kind == raw_kind::Bits16);
    QComboBox* rate = dialog.addLongCombo(raw_id::Rate, edited.rate, "Rate", rateRange, kRateLimit);
    rate->setMinimumWidth(kComboWidth);

    // What each kind allows: µLaw takes neither box, 8 bit may be signed, 12 and 16 bit
    // are usually signed and may be byte swapped.
    QObject::connect(muLaw, &QRadioButton::clicked, &dialog, [=] {
        isSigned->setEnabled(false);
        byteSwap->setEnabled(false);
    });
    // Choosing 8 bit clears Signed each time, and the two wider sizes set it again. A user's own
    // Signed choice therefore lasts only until the next size click.
    QObject::connect(bits8, &QRadioButton::clicked, &dialog, [=] {
        isSigned->setEnabled(true);
        isSigned->setChecked(false);
        byteSwap->setEnabled(false);
    });
    for (QRadioButton* wide : {bits12, bits16}) {
        QObject::connect(wide, &QRadioButton::clicked, &dialog, [=] {
            isSigned->setEnabled(true);
            byteSwap->setEnabled(true);
            isSigned->setChecked(true);
        });
    }

    auto* title = new QLabel(fileTitle, &dialog);
    setControlId(title, raw_id::FileTitle);
    // Plain text, so a file name containing markup-like characters is shown exactly as written.
    title->setTextFormat(Qt::PlainText);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    // A long name is shortened in the middle rather than widening the dialog.
    const QFontMetrics metrics(bold);
    // Names wider than 320 pixels in the bold font lose their middle to an ellipsis. The tooltip
    // below keeps the full name reachable.
    title->setText(metrics.elidedText(fileTitle, Qt::ElideMiddle, 320));
    title->setToolTip(fileTitle);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("File:"), &dialog));
    top->addWidget(title, 1);
    auto* groups = new QHBoxLayout;
    groups->addWidget(radioGroup(&dialog, QStringLiteral("Sample format"), {bits8, bits12, bits16, muLaw}));
    auto* right = new QVBoxLayout;
    right->addWidget(radioGroup(&dialog, QStringLiteral("Channels"), {mono, stereo}));
    right->addWidget(radioGroup(&dialog, QStringLiteral("Options"), {isSigned, byteSwap}));
    groups->addLayout(right);
    auto* form = new QFormLayout;
    form->addRow(buddyLabel(&dialog, QStringLiteral("Sampling &rate (Hz):"), rate), rate);
    auto* layout = new QVBoxLayout;
    layout->addLayout(top);
    layout->addLayout(groups);
    layout->addLayout(form);
    dialog.setContentLayout(layout);
    rate->setFocus();
    if (dialog.exec() != QDialog::Accepted) return false;
    values = edited;
    return true;
}

std::optional<ExportChoice> runExportDialog(QWidget* parent, const Sound* sound, ExportList list, int quality)
{
    BoundDialog dialog(parent, QStringLiteral("Export"), help::Export);
    auto* formats = new QListWidget(&dialog);
    auto* attributes = new QListWidget(&dialog);
    setControlId(formats, export_id::Formats);
    setControlId(attributes, export_id::Attributes);
    // The lossy codecs' quality: "Default" (the encoder's own) or 0 .. 10.
    auto* qualityBox = new QSpinBox(&dialog);
    setControlId(qualityBox, export_id::Quality);
    // −1 is the minimum, so the special value text shows "Default" there instead of a number. Any
    // `quality` outside −1..10 is clamped, for example 15 becomes 10 and −5 becomes −1.
    qualityBox->setRange(-1, 10);
    qualityBox->setSpecialValueText(QStringLiteral("Default"));
    qualityBox->setValue(std::clamp(quality, -1, 10));

    const auto codes = exportFormats(list);
    auto isLossy = [](int code) {
        return code == SoundFileType::Ogg || code == SoundFileType::Opus || code == SoundFileType::Mp3;
    };
    for (int code : codes) formats->addItem(qs(exportFormatText(code)));
    // Refills the attribute list for a format row. A row outside the codes (−1 when nothing is
    // current) leaves the list empty. The quality box is enabled only for the lossy codes.
    auto fillAttributes = [=](int row) {
        attributes->clear();
        if (row < 0 || row >= static_cast<int>(codes.size())) return;
        const int code = codes[static_cast<std::size_t>(row)];
        for (const ExportAttribute& a : exportAttributes(code, list)) attributes->addItem(qs(exportAttributeText(a)));
        // The row that matches the sound, or the first.
        attributes->setCurrentRow(sound != nullptr ? static_cast<int>(exportAttributeFor(*sound, code, list)) : 0);
        qualityBox->setEnabled(isLossy(code));
    };
    // Connected before the first row is set below, so that selecting it fills the attribute list.
    QObject::connect(formats, &QListWidget::currentRowChanged, &dialog, fillAttributes);
    // Clearing the attributes makes their current row −1, which turns OK off. Setting a row again
    // turns it back on, so OK is enabled exactly when an attribute is selected.
    QObject::connect(attributes, &QListWidget::currentRowChanged, &dialog,
                     [&dialog](int row) { dialog.okButton()->setEnabled(row >= 0); });
    // The sound's own format when the list has it, else the first (WAVE).
    int firstRow = 0;
    // A sound whose file type is not among the listed codes keeps row 0.
    if (sound != nullptr) {
        const auto own = std::find(codes.begin(), codes.end(), int{sound->fileType});
        if (own != codes.end()) firstRow = static_cast<int>(own - codes.begin());
    }
    formats->setCurrentRow(firstRow);
    // With an empty format list no row can become current, so OK is disabled from the start.
    if (codes.empty()) dialog.okButton()->setEnabled(false);

    // Wide enough for the longest entry of each list, tall enough for about ten lines.
    const QFontMetrics metrics(formats->font());
    // Width is the widest text, plus both frame edges, the scroll bar's width and a 12 pixel
    // margin, so no entry is clipped even when the scroll bar shows.
    auto widest = [&metrics](QListWidget* box, const QStringList& extra) {
        int w = 0;
        for (int i = 0; i < box->count(); ++i) w = std::max(w, metrics.horizontalAdvance(box->item(i)->text()));
        for (const QString& text : extra) w = std::max(w, metrics.horizontalAdvance(text));
        return w + 2 * box->frameWidth() + box->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 12;
    };
    // The attribute list is sized for the attributes of every format, not just the first.
    // Switching formats then never needs a wider fixed list.
    QStringList allAttributes;
    for (int code : codes) {
        for (const ExportAttribute& a : exportAttributes(code, list)) allAttributes << qs(exportAttributeText(a));
    }
    // Whole lines only, so that no entry shows cut in half.
    const int rows = std::max(formats->sizeHintForRow(0), metrics.height()) * 10 + 2 * formats->frameWidth();
    formats->setFixedSize(widest(formats, {}), rows);
    attributes->setFixedSize(widest(attributes, allAttributes), rows);

    auto* grid = new QGridLayout;
    grid->addWidget(buddyLabel(&dialog, QStringLiteral("  &File format"), formats), 0, 0);
    grid->addWidget(buddyLabel(&dialog, QStringLiteral("  &Attributes"), attributes), 0, 1);
    grid->addWidget(formats, 1, 0);
    grid->addWidget(attributes, 1, 1);
    auto* qualityRow = new QHBoxLayout;
    qualityRow->addWidget(buddyLabel(&dialog, QStringLiteral("  &Quality (Ogg, Opus, MP3; 0 - 10):"), qualityBox));
    qualityRow->addWidget(qualityBox);
    qualityRow->addStretch(1);
    grid->addLayout(qualityRow, 2, 0, 1, 2);
    dialog.setContentLayout(grid);
    formats->setFocus();
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;

    // After OK the selected rows are read back from the widgets. The attribute table is rebuilt
    // for the chosen format to turn the row into an entry.
    const int formatRow = formats->currentRow();
    const int attributeRow = attributes->currentRow();
    if (formatRow < 0 || attributeRow < 0) return std::nullopt;
    const int code = codes[static_cast<std::size_t>(formatRow)];
    const auto choices = exportAttributes(code, list);
    if (static_cast<std::size_t>(attributeRow) >= choices.size()) return std::nullopt;
    const ExportAttribute& chosen = choices[static_cast<std::size_t>(attributeRow)];
    // Formats other than Ogg, Opus and MP3 always get −1 for quality, whatever the disabled box
    // still shows.
    return ExportChoice{code, chosen.encoding, chosen.channels, isLossy(code) ? qualityBox->value() : -1};
}

}  // namespace sonorell::ui
