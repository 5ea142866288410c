#pragma once
// The program's message boxes: the engine's messages and questions (showMessage) shown as
// QMessageBox with their caption, text, icon and buttons.

#include <QMessageBox>

#include "program/services.h"

class QWidget;

namespace sonorell::ui {

// Shows each message as a modal QMessageBox over the active window. The default button
// (Enter) and the escape button are the safe answer: OK for a plain message, Cancel or No
// for a question.
class QtMessageSink final : public MessageSink {
public:
    Answer showMessage(std::string_view caption, std::string_view text, MessageButtons buttons,
                       MessageIcon icon) override;
};

// Installs a QtMessageSink as the program's message sink while it lives, then puts back
// whatever was there before.
class ScopedMessageSink {
public:
    ScopedMessageSink();
    ~ScopedMessageSink();
    ScopedMessageSink(const ScopedMessageSink&) = delete;
    ScopedMessageSink& operator=(const ScopedMessageSink&) = delete;

private:
    QtMessageSink sink_;
    MessageSink* previous_;
};

// The window a message or dialog belongs over: the active modal dialog, else the main
// window when it is shown, else the active window (nullptr when the program has none).
QWidget* activeParentWindow();

// The QMessageBox icon and buttons of a message, and the answer a clicked button means.
QMessageBox::Icon messageBoxIcon(MessageIcon icon);
QMessageBox::StandardButtons messageBoxButtons(MessageButtons buttons);
QMessageBox::StandardButton messageBoxDefault(MessageButtons buttons);
Answer answerFor(QMessageBox::StandardButton button, MessageButtons buttons);

}  // namespace sonorell::ui
