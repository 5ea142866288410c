/*
 * Maps the engine's message kinds onto QMessageBox and shows them modally. showMessage converts
 * the UTF-8 caption and text and picks the icon and buttons. It parents the box on
 * activeParentWindow and makes the safe answer both the default and the escape button. The clicked
 * button is then turned back into an Answer. ScopedMessageSink installs its own sink in
 * services().messages for its lifetime and restores the previous pointer when destroyed, so
 * instances must be destroyed in reverse order of creation.
 */
#include "dialogs/message_box.h"

#include <QApplication>
#include <QMainWindow>
#include <QString>

namespace sonorell::ui {

namespace {

// Uses the explicit length because a string_view need not end in a null character.
QString fromView(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

QWidget* activeParentWindow()
{
    // An open modal dialog comes first, so the message stacks above it instead of behind it.
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    // Messages belong over the main window (and are centred on it), whichever of the
    // program's windows (Device Controls, the help) has the focus.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(top) != nullptr && top->isVisible()) return top;
    // Used only when no main window is visible; this can be nullptr.
    return QApplication::activeWindow();
}

QMessageBox::Icon messageBoxIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Question: return QMessageBox::Question;
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::Stop: return QMessageBox::Critical;
    // Exclamation, and any value not listed, falls through to the Warning icon.
    case MessageIcon::Exclamation: break;
    }
    return QMessageBox::Warning;
}

QMessageBox::StandardButtons messageBoxButtons(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case MessageButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MessageButtons::Ok: break;
    }
    return QMessageBox::Ok;
}

QMessageBox::StandardButton messageBoxDefault(MessageButtons buttons)
{
    // The default button is the button of safeAnswer for these buttons, so Enter always picks the
    // safe choice.
    switch (safeAnswer(buttons)) {
    case Answer::Cancel: return QMessageBox::Cancel;
    case Answer::No: return QMessageBox::No;
    case Answer::Yes: return QMessageBox::Yes;
    case Answer::Ok: break;
    }
    return QMessageBox::Ok;
}

Answer answerFor(QMessageBox::StandardButton button, MessageButtons buttons)
{
    switch (button) {
    case QMessageBox::Ok: return Answer::Ok;
    case QMessageBox::Cancel: return Answer::Cancel;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    // Any other code from exec maps to the safe answer instead of an unexpected one.
    default: return safeAnswer(buttons);
    }
}

Answer QtMessageSink::showMessage(std::string_view caption, std::string_view text, MessageButtons buttons,
                                  MessageIcon icon)
{
    QMessageBox box(messageBoxIcon(icon), fromView(caption), fromView(text), messageBoxButtons(buttons),
                    activeParentWindow());
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(messageBoxDefault(buttons));
    // Escape and closing the box click this button, giving the same answer as Enter.
    box.setEscapeButton(box.button(messageBoxDefault(buttons)));
    // For standard buttons, exec returns the clicked button's StandardButton value, which
    // answerFor maps back.
    const auto clicked = static_cast<QMessageBox::StandardButton>(box.exec());
    return answerFor(clicked, buttons);
}

// The current sink is saved before `sink_` is installed, so the destructor can restore it.
ScopedMessageSink::ScopedMessageSink() : previous_(services().messages) { services().messages = &sink_; }

ScopedMessageSink::~ScopedMessageSink() { services().messages = previous_; }

}  // namespace sonorell::ui
