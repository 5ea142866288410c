/*
 * Builds the parameter prompts on BoundDialog. Each prompt creates controls bound to a variable,
 * lays them out with labels that act as the controls' buddies, focuses the first field and runs
 * the dialog modally. promptInteger and promptReal share runOneNumberPrompt and pass it a lambda
 * that adds the typed combo, so the layout and focus handling are written once. Resample and
 * Transpose edit local copies and write them back only after OK. Echo binds the remembered echo
 * values themselves.
 */
#include "dialogs/prompt_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <functional>
#include <string>
#include <vector>

#include "dialogs/bound_dialog.h"
#include "effects/effect_commands.h"
#include "help/help_topics.h"

namespace sonorell::ui {

namespace {

// Converts with QString::fromStdString, which reads the bytes as UTF-8.
QString qs(const std::string& text) { return QString::fromStdString(text); }

// Wide enough for any preset and for a caption in the title bar.
constexpr int kComboWidth = 110;
constexpr int kPromptWidth = 220;

// The label is owned by the dialog and tagged with the control id. Making `buddy` its buddy means
// an ampersand mnemonic in `text` moves the focus to that control.
QLabel* labelFor(BoundDialog& dialog, int id, const QString& text, QWidget* buddy)
{
    auto* label = new QLabel(text, &dialog);
    setControlId(label, id);
    label->setBuddy(buddy);
    return label;
}

// The one-number prompt: the label above the editable list.
bool runOneNumberPrompt(QWidget* parent, const QString& caption, const std::string& labelText,
                        const std::function<QComboBox*(BoundDialog&)>& addField)
{
    BoundDialog dialog(parent, caption);
    // addField decides the combo's type and what it is bound to. The combo it returns also becomes
    // the label's buddy and gets the first focus.
    QComboBox* combo = addField(dialog);
    combo->setMinimumWidth(kComboWidth);
    QLabel* label = labelFor(dialog, prompt_id::Label, qs(labelText), combo);
    label->setMinimumWidth(kPromptWidth);  // room for the caption in the title bar
    auto* layout = new QVBoxLayout;
    layout->addWidget(label);
    layout->addWidget(combo);
    dialog.setContentLayout(layout);
    combo->setFocus();
    // Selecting the whole starting text lets a typed number replace it rather than append to it.
    combo->lineEdit()->selectAll();
    // Only OK counts as success; Cancel, Escape or closing the window give false.
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace

bool promptInteger(QWidget* parent, const QString& caption, std::string_view fieldName, std::string_view unit,
                   const IntRangeSpec& spec, int32_t& value)
{
    // The lambda captures `value` by reference, so the combo is bound to the caller's own
    // variable.
    return runOneNumberPrompt(parent, caption, integerPromptLabel(fieldName, unit, spec), [&](BoundDialog& d) {
        return d.addLongCombo(prompt_id::Value, value, fieldName, spec, kPromptTextLimit);
    });
}

bool promptReal(QWidget* parent, const QString& caption, std::string_view fieldName, std::string_view unit,
                const RealRangeSpec& spec, double& value)
{
    return runOneNumberPrompt(parent, caption, realPromptLabel(fieldName, unit, spec), [&](BoundDialog& d) {
        return d.addRealCombo(prompt_id::Value, value, fieldName, spec, kPromptTextLimit);
    });
}

bool runEchoDialog(QWidget* parent)
{
    // The echo controls are bound straight to these process-wide remembered values, not to copies.
    RememberedValues& remembered = rememberedValues();
    BoundDialog dialog(parent, QStringLiteral("Echo"), help::Echo);
    QComboBox* delay = dialog.addRealCombo(prompt_id::EchoDelay, remembered.echoDelay, "Delay", echoDelayRange,
                                           kPromptTextLimit);
    QComboBox* volume = dialog.addLongCombo(prompt_id::EchoVolume, remembered.echoVolume, "Volume",
                                            percentVolumeRange, kPromptTextLimit);
    QCheckBox* reverb = dialog.addCheckBox(prompt_id::EchoReverb, QStringLiteral("Reverb"), remembered.echoReverb);
    delay->setMinimumWidth(kComboWidth);
    volume->setMinimumWidth(kComboWidth);

    auto* grid = new QGridLayout;
    grid->addWidget(labelFor(dialog, prompt_id::EchoDelayLabel, qs(realPromptLabel("Delay", "s", echoDelayRange)),
                             delay), 0, 0);
    grid->addWidget(delay, 0, 1);
    grid->addWidget(labelFor(dialog, prompt_id::EchoVolumeLabel,
                             qs(integerPromptLabel("Volume", "%", percentVolumeRange)), volume), 1, 0);
    grid->addWidget(volume, 1, 1);
    // Row 2 spans both columns, so the checkbox sits under the label and the combo.
    grid->addWidget(reverb, 2, 0, 1, 2);
    dialog.setContentLayout(grid);
    delay->setFocus();
    return dialog.exec() == QDialog::Accepted;
}

bool runResampleDialog(QWidget* parent, int32_t& rate, bool& interpolate)
{
    // The dialog works on copies, so `rate` and `interpolate` change only when the dialog is
    // accepted.
    int32_t newRate = rate;
    bool withInterpolation = true;  // ticked at every opening
    BoundDialog dialog(parent, QStringLiteral("Resample"));
    // This combo takes 6 where the other prompts pass kPromptTextLimit.
    QComboBox* combo = dialog.addLongCombo(prompt_id::ResampleRate, newRate, "Rate", rateRange, 6);
    QCheckBox* box = dialog.addCheckBox(prompt_id::ResampleInterpolate, QStringLiteral("&Interpolate"),
                                        withInterpolation);
    combo->setMinimumWidth(kComboWidth);

    // Unlike the labels made by labelFor, this one gets no control id.
    auto* label = new QLabel(QStringLiteral("New sampling &rate:"), &dialog);
    label->setBuddy(combo);
    auto* form = new QFormLayout;
    form->addRow(label, combo);
    form->addRow(box);
    dialog.setContentLayout(form);
    combo->setFocus();
    if (dialog.exec() != QDialog::Accepted) return false;
    rate = newRate;
    interpolate = withInterpolation;
    return true;
}

bool runTransposeDialog(QWidget* parent)
{
    RememberedValues& remembered = rememberedValues();
    // Any remembered index outside 0 … 12 starts at 0, so the choice combo never opens out of
    // range. For example, 15 and -1 both become 0.
    auto noteIndex = [](int32_t index) { return static_cast<int16_t>(index >= 0 && index <= 12 ? index : 0); };
    int16_t original = noteIndex(remembered.transposeOriginal);
    int16_t wanted = noteIndex(remembered.transposeNew);
    // The entries follow kNoteNames order, so a stored index selects the name with the same index.
    const std::vector<std::string> notes(kNoteNames.begin(), kNoteNames.end());

    BoundDialog dialog(parent, QStringLiteral("Transpose"), help::Transpose);
    QComboBox* from = dialog.addChoiceCombo(prompt_id::OriginalPitch, original, notes);
    QComboBox* to = dialog.addChoiceCombo(prompt_id::NewPitch, wanted, notes);
    auto* form = new QFormLayout;
    auto* fromLabel = new QLabel(QStringLiteral("&Original pitch:"), &dialog);
    auto* toLabel = new QLabel(QStringLiteral("&New pitch:"), &dialog);
    fromLabel->setBuddy(from);
    toLabel->setBuddy(to);
    form->addRow(fromLabel, from);
    form->addRow(toLabel, to);
    dialog.setContentLayout(form);
    from->setFocus();
    if (dialog.exec() != QDialog::Accepted) return false;
    // Only after OK do the edited indices replace the remembered ones; Cancel leaves them as they
    // were.
    remembered.transposeOriginal = original;
    remembered.transposeNew = wanted;
    return true;
}

}  // namespace sonorell::ui
