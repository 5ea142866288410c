/*
 * Runs the Block dialog in a loop. Each pass builds a new dialog bound to the start and finish
 * texts, which are kept outside the loop, and on OK hands them to view::typedBlock. A valid entry
 * sets start and finish and returns true. Any other entry shows its message and loops, so the
 * dialog comes back with what was typed; Cancel returns false.
 */
#include "dialogs/block_dialog.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

#include <string>

#include "core/sound.h"
#include "dialogs/bound_dialog.h"
#include "program/services.h"
#include "view/marker_edit.h"

namespace sonorell::ui {

bool runBlockDialog(QWidget* parent, const Sound& sound, view::TimeFormat format, int32_t& start, int32_t& finish)
{
    // The Classic format is shown and parsed as seconds here; every other format is used as given.
    const view::TimeFormat shown = format == view::TimeFormat::Classic ? view::TimeFormat::Seconds : format;
    // The view state is taken once, so every pass parses against the markers as they were when the
    // dialog opened.
    const view::ViewState state = view::viewStateOf(sound);
    std::string startText = view::formatTime(state.startMarker, sound.sampleRate, shown);
    std::string finishText = view::formatTime(state.finishMarker, sound.sampleRate, shown);
    const QString unit = QString::fromUtf8(view::timeFormatName(shown).data(),
                                           static_cast<qsizetype>(view::timeFormatName(shown).size()));
    for (;;) {
        BoundDialog dialog(parent, QStringLiteral("Block"));
        QLineEdit* startEdit = dialog.addTextEdit(block_id::Start, startText, 32);
        QLineEdit* finishEdit = dialog.addTextEdit(block_id::Finish, finishText, 32);
        for (QLineEdit* e : {startEdit, finishEdit})
            e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00.000000")) + 12);
        auto* startLabel = new QLabel(QStringLiteral("&Start (%1):").arg(unit), &dialog);
        startLabel->setBuddy(startEdit);
        auto* finishLabel = new QLabel(QStringLiteral("&Finish (%1):").arg(unit), &dialog);
        finishLabel->setBuddy(finishEdit);
        auto* form = new QFormLayout;
        form->addRow(startLabel, startEdit);
        form->addRow(finishLabel, finishEdit);
        dialog.setContentLayout(form);
        startEdit->setFocus();
        startEdit->selectAll();
        if (dialog.exec() != QDialog::Accepted) return false;
        // Parsing happens only after OK, from the texts the dialog wrote back.
        const view::TypedBlock typed = view::typedBlock(state, sound.sampleRate, shown, startText, finishText);
        if (typed.entry == view::BlockEntry::Ok) {
            start = typed.start;
            finish = typed.finish;
            return true;
        }
        showMessage(view::kBlockCaption, view::blockEntryMessage(typed.entry, shown, state, sound.sampleRate),
                    MessageButtons::Ok, MessageIcon::Exclamation);
    }
}

}  // namespace sonorell::ui
