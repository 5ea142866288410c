/*
 * Builds and runs the Statistics and Normalize dialogs of the Effects menu. Both commands first
 * measure the sound under a wait cursor and a SampleReadGuard, and measured() turns a failed
 * measurement into a message; a dialog opens only after measuring succeeds. Statistics lays the
 * figures into two framed grids and adds a Copy button that puts the command-line text of the same
 * figures on the clipboard. Normalize asks through askNormalize, whose choices live in one
 * function-static NormalizeMemory for the program's run, plans the gain again from the same
 * statistics, and applies it under a SampleChangeGuard before refreshing the window and menus.
 */
#include "dialogs/analysis_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "analysis/normalize.h"
#include "analysis/statistics.h"
#include "core/sound.h"
#include "dialogs/bound_dialog.h"
#include "effects/effects.h"
#include "frame/main_frame.h"
#include "help/help_topics.h"
#include "program/field_checks.h"
#include "program/services.h"
#include "soundwin/sound_window.h"

namespace sonorell::ui {

using analysis::BlockStatistics;
using analysis::decibels;
using analysis::decibelText;

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Values are right-aligned and selectable by mouse, so a figure can be copied out of the dialog.
QLabel* valueLabel(QWidget* parent, const QString& text, Qt::Alignment align = Qt::AlignRight | Qt::AlignVCenter)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(align);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The linear amplitude goes through decibels() and then decibelText(), with the unit after a
// space; l.rms with "dBFS" gives the RMS figure with " dBFS" appended.
QString level(double linear, const char* unit) { return qs(decibelText(decibels(linear)) + " " + unit); }

// Measures under the meter while the device is held off the samples; says why it could
// not. False when there is nothing to show (failed or cancelled).
bool measured(analysis::Measurement m, const char* caption, BlockStatistics& out)
{
    // Only a Failed status gets a message; any other status for which ok() is false, such as a
    // cancelled measurement, returns false without one.
    if (m.status == analysis::MeasureStatus::Failed)
        showMessage(caption, analysis::kMeasureFailedText, MessageButtons::Ok, MessageIcon::Exclamation);
    if (!m.ok()) return false;
    out = m.stats;
    return true;
}

// What Normalize remembers between its dialogs, for the run.
struct NormalizeMemory {
    // The target values match the ones askNormalize gives its two radio buttons, which share this
    // variable as one group.
    int16_t target = 0;  // 0 loudness, 1 peak
    double loudness = -23.0;
    double peak = -1.0;
    bool useCeiling = true;
    double ceiling = -1.0;
};

NormalizeMemory& normalizeMemory()
{
    // A function-local static is built on the first call and lasts for the run, so each Normalize
    // dialog opens with the choices last confirmed with OK.
    static NormalizeMemory memory;
    return memory;
}

// The number a field holds now, when it holds one whole.
std::optional<double> fieldNumber(const QComboBox* combo)
{
    // Trimmed text counts as a number only when parseDecimalPrefix consumes all of it: "-23" gives
    // -23, while "-23x" stops after 3 of 4 characters and gives nullopt, as does an empty field.
    const std::string text = combo->currentText().trimmed().toStdString();
    double value = 0.0;
    if (text.empty() || parseDecimalPrefix(text, value) != text.size()) return std::nullopt;
    return value;
}

}  // namespace

// ---------------------------------------------------------------- Statistics

QDialog* makeStatisticsDialog(QWidget* parent, const BlockStatistics& s)
{
    auto* dialog = new BoundDialog(parent, QStringLiteral("Statistics"), help::Statistics);
    // A zero rate gives 0 s rather than a division by zero; 48000 frames at 48000 Hz give 1.000 s.
    const double seconds = s.rate > 0 ? static_cast<double>(s.frames()) / s.rate : 0.0;
    static const char* const kChannels[] = {"both channels", "the left channel", "the right channel"};
    // A mono sound says "mono"; otherwise channelMode is clamped to 0..2 before it indexes the
    // table, so a mode outside that range cannot read past its three entries.
    const QString which = s.soundChannels == 1 ? QStringLiteral("mono") : QString::fromLatin1(kChannels[std::clamp(s.channelMode, 0, 2)]);
    auto* block = new QLabel(QStringLiteral("Frames %1 to %2 (%3 s), %4")
                                 .arg(s.start)
                                 .arg(s.finish)
                                 .arg(qs(formatRealForDisplay("%.3f", seconds)))
                                 .arg(which),
                             dialog);
    setControlId(block, statistics_id::Block);

    // Levels: a row per figure, a column per measured channel.
    auto* levels = new QFrame(dialog);
    setControlId(levels, statistics_id::Table);
    levels->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(levels);
    grid->setHorizontalSpacing(16);
    // Row 0 holds the headings and column 0 the row names, so channel c goes into column c + 1.
    const int channels = s.measuredChannels();
    const bool named = s.soundChannels == 2;
    for (int c = 0; c < channels; ++c) {
        // With two measured columns the second is Right; with one column of a stereo sound,
        // channelMode 2 marks it as the right channel and any other mode as Left.
        const bool right = channels == 2 ? c == 1 : s.channelMode == 2;
        const QString name = !named ? QStringLiteral("Mono") : right ? QStringLiteral("Right") : QStringLiteral("Left");
        auto* head = new QLabel(name, levels);
        head->setAlignment(Qt::AlignRight);
        QFont bold = head->font();
        bold.setBold(true);
        head->setFont(bold);
        grid->addWidget(head, 0, c + 1);
    }
    const QString rows[] = {QStringLiteral("Sample peak"), QStringLiteral("True peak"), QStringLiteral("RMS"),
                            QStringLiteral("DC offset")};
    for (int r = 0; r < 4; ++r) {
        grid->addWidget(new QLabel(rows[r], levels), r + 1, 0);
        for (int c = 0; c < channels; ++c) {
            const analysis::ChannelLevels& l = s.levels[static_cast<std::size_t>(c)];
            QString text;
            switch (r) {
            case 0: text = level(l.samplePeak, "dBFS"); break;
            case 1: text = level(l.truePeak, "dBTP"); break;
            case 2: text = level(l.rms, "dBFS"); break;
            // Offsets below 5e-7 in magnitude round to zero at six decimals, so they are shown as
            // exactly 0.0; -3e-7, for instance, prints as a plain zero.
            default: text = qs(formatRealForDisplay("%.6f", std::abs(l.dcOffset) < 5e-7 ? 0.0 : l.dcOffset)); break;
            }
            grid->addWidget(valueLabel(levels, text), r + 1, c + 1);
        }
    }

    auto* loudness = new QFrame(dialog);
    setControlId(loudness, statistics_id::Loudness);
    loudness->setFrameShape(QFrame::StyledPanel);
    auto* lgrid = new QGridLayout(loudness);
    lgrid->setHorizontalSpacing(16);
    // These figures are already in LUFS or LU, so they go straight to decibelText without
    // decibels().
    const std::pair<QString, QString> figures[] = {
        {QStringLiteral("Integrated loudness"), qs(decibelText(s.integrated) + " LUFS")},
        {QStringLiteral("Loudness range"), qs(decibelText(s.loudnessRange) + " LU")},
        {QStringLiteral("Momentary max"), qs(decibelText(s.maxMomentary) + " LUFS")},
        {QStringLiteral("Short-term max"), qs(decibelText(s.maxShortTerm) + " LUFS")},
    };
    for (int r = 0; r < 4; ++r) {
        lgrid->addWidget(new QLabel(figures[r].first, loudness), r, 0);
        lgrid->addWidget(valueLabel(loudness, figures[r].second), r, 1);
    }

    // The figures as the command line prints them, onto the clipboard.
    QString lines;
    for (const analysis::StatisticsLine& line : analysis::statisticsLines(s))
        lines += qs(line.key + ": " + line.value + "\n");
    QPushButton* copy = dialog->buttonBox()->addButton(QStringLiteral("&Copy"), QDialogButtonBox::ActionRole);
    setControlId(copy, statistics_id::Copy);
    // The lambda copies lines, so the clipboard always gets the text built when the dialog was
    // made.
    QObject::connect(copy, &QPushButton::clicked, dialog, [lines] { QGuiApplication::clipboard()->setText(lines); });
    // Nothing in this dialog is edited, so Cancel is hidden and OK closes it.
    if (QPushButton* cancel = dialog->buttonBox()->button(QDialogButtonBox::Cancel)) cancel->hide();

    auto* layout = new QVBoxLayout;
    layout->addWidget(block);
    layout->addWidget(levels);
    layout->addWidget(loudness);
    // setContentLayout puts the dialog's button box, with Copy added, below these three parts.
    dialog->setContentLayout(layout);
    return dialog;
}

void runStatisticsDialog(MainFrame& frame, SoundWindow& window)
{
    BlockStatistics stats;
    {
        WaitCursor wait;
        SampleReadGuard hold(window.sound());
        if (!measured(analysis::measureStatistics(window.sound()), "Statistics", stats)) return;
    }
    // makeStatisticsDialog leaves ownership with the caller; unique_ptr deletes the dialog on
    // return even though the frame is its parent.
    std::unique_ptr<QDialog> dialog(makeStatisticsDialog(&frame, stats));
    dialog->exec();
}

// ---------------------------------------------------------------- Normalize

namespace {

// The dialog over a measured block; true with the request on OK.
bool askNormalize(QWidget* parent, const BlockStatistics& m, bool clipping, analysis::NormalizeRequest& request)
{
    NormalizeMemory& memory = normalizeMemory();
    // The controls bind to a copy, so Cancel leaves the remembered choices untouched; memory is
    // overwritten only after OK.
    NormalizeMemory edited = memory;
    BoundDialog dialog(parent, QStringLiteral("Normalize"), help::Normalize);
    QRadioButton* byLoudness =
        dialog.addRadioButton(normalize_id::Loudness, QStringLiteral("&Loudness (LUFS):"), edited.target, 0);
    QComboBox* loudness = dialog.addRealCombo(normalize_id::LoudnessTarget, edited.loudness, "Loudness",
                                              analysis::kLoudnessTargetRange, 8);
    QRadioButton* byPeak =
        dialog.addRadioButton(normalize_id::Peak, QStringLiteral("&Peak (dBFS):"), edited.target, 1);
    QComboBox* peak =
        dialog.addRealCombo(normalize_id::PeakTarget, edited.peak, "Peak", analysis::kPeakTargetRange, 8);
    QCheckBox* useCeiling =
        dialog.addCheckBox(normalize_id::UseCeiling, QStringLiteral("&True peak ceiling (dBTP):"), edited.useCeiling);
    QComboBox* ceiling =
        dialog.addRealCombo(normalize_id::Ceiling, edited.ceiling, "Ceiling", analysis::kCeilingRange, 8);

    // The current integrated loudness and both peaks stay fixed while the fields change, because
    // they come from the one measurement passed in.
    auto* measuredText = new QLabel(QStringLiteral("Now: %1 LUFS, true peak %2 dBTP, sample peak %3 dBFS")
                                        .arg(qs(decibelText(m.integrated)))
                                        .arg(qs(decibelText(decibels(m.truePeak()))))
                                        .arg(qs(decibelText(decibels(m.samplePeak())))),
                                    &dialog);
    setControlId(measuredText, normalize_id::Measured);
    auto* gain = new QLabel(&dialog);
    setControlId(gain, normalize_id::Gain);
    QFont bold = gain->font();
    bold.setBold(true);
    gain->setFont(bold);
    auto* note = new QLabel(&dialog);
    setControlId(note, normalize_id::Note);
    note->setWordWrap(true);
    note->setMinimumWidth(340);

    auto* grid = new QGridLayout;
    grid->addWidget(byLoudness, 0, 0);
    grid->addWidget(loudness, 0, 1);
    grid->addWidget(byPeak, 1, 0);
    grid->addWidget(peak, 1, 1);
    grid->addWidget(useCeiling, 2, 0);
    grid->addWidget(ceiling, 2, 1);
    grid->setColumnStretch(2, 1);
    auto* layout = new QVBoxLayout;
    layout->addLayout(grid);
    layout->addSpacing(6);
    layout->addWidget(measuredText);
    layout->addWidget(gain);
    layout->addWidget(note);
    dialog.setContentLayout(layout);

    // The gain follows every change of the fields; OK applies the gain shown.
    auto update = [&] {
        const bool loudnessTarget = byLoudness->isChecked();
        loudness->setEnabled(loudnessTarget);
        peak->setEnabled(!loudnessTarget);
        // The ceiling belongs only to a loudness target: choosing Peak disables both the ceiling
        // checkbox and its field.
        useCeiling->setEnabled(loudnessTarget);
        ceiling->setEnabled(loudnessTarget && useCeiling->isChecked());
        analysis::NormalizeRequest r;
        r.target = loudnessTarget ? analysis::NormalizeTarget::Loudness : analysis::NormalizeTarget::Peak;
        const std::optional<double> target = fieldNumber(loudnessTarget ? loudness : peak);
        const std::optional<double> limit = fieldNumber(ceiling);
        // A field that is not wholly a number, or a ceiling that is required but not a number,
        // shows "Gain: -" with no note and skips planning.
        if (!target || (loudnessTarget && useCeiling->isChecked() && !limit)) {
            gain->setText(QStringLiteral("Gain: -"));
            note->clear();
            return;
        }
        r.level = *target;
        if (loudnessTarget && useCeiling->isChecked()) r.ceiling = limit;
        const analysis::NormalizePlan plan = analysis::planNormalize(m, r, clipping);
        gain->setText(qs(analysis::gainText(plan)));
        note->setText(qs(analysis::planNote(plan, r)));
        // OK is enabled only when the plan for the values shown is possible.
        if (QPushButton* ok = dialog.okButton()) ok->setEnabled(plan.possible);
    };
    // The signals are connected after every field is filled, and update() then runs once by hand,
    // so the first preview is shown without waiting for a change.
    for (QComboBox* combo : {loudness, peak, ceiling}) QObject::connect(combo, &QComboBox::currentTextChanged, &dialog, update);
    QObject::connect(byLoudness, &QRadioButton::toggled, &dialog, update);
    QObject::connect(useCeiling, &QCheckBox::toggled, &dialog, update);
    update();
    (edited.target == 0 ? loudness : peak)->setFocus();

    // After accept, edited holds the values the dialog's checks passed, and the request is built
    // from those, not from the live preview.
    if (dialog.exec() != QDialog::Accepted) return false;
    memory = edited;
    request.target = edited.target == 0 ? analysis::NormalizeTarget::Loudness : analysis::NormalizeTarget::Peak;
    request.level = edited.target == 0 ? edited.loudness : edited.peak;
    // The ceiling is reset first, so a ceiling left in the caller's request cannot outlive a Peak
    // target or an unchecked ceiling box.
    request.ceiling.reset();
    if (edited.target == 0 && edited.useCeiling) request.ceiling = edited.ceiling;
    return true;
}

}  // namespace

void runNormalizeDialog(MainFrame& frame, SoundWindow& window)
{
    Sound& sound = window.sound();
    // A block that effectBlockIsValid rejects ends the command silently.
    if (!effectBlockIsValid(sound)) return;
    BlockStatistics stats;
    {
        WaitCursor wait;
        SampleReadGuard hold(sound);
        if (!measured(analysis::measureBlock(sound), "Normalize", stats)) return;
    }
    // The same clipping flag goes to both the preview in the dialog and the final plan, so the two
    // plans agree.
    const bool clipping = analysis::clipsAtFullScale(sound);
    analysis::NormalizeRequest request;
    if (!askNormalize(&frame, stats, clipping, request)) return;
    // Planning again from the same statistics, request and clipping flag yields the gain the
    // dialog showed; when it is not possible, the sound is left unchanged.
    const analysis::NormalizePlan plan = analysis::planNormalize(stats, request, clipping);
    if (!plan.possible) return;
    {
        WaitCursor wait;
        // The samples are written only under a SampleChangeGuard; the window and menus are
        // refreshed after the guard has been released.
        SampleChangeGuard hold(sound);
        analysis::applyGain(sound, plan.gain);
    }
    window.refresh();
    frame.updateMenus();
}

}  // namespace sonorell::ui
