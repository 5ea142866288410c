#pragma once
// The in-app help: one non-modal window with a QTextBrowser that shows the help pages
// (:/help/*.html). F1 and every dialog's Help button open it at a context's topic; when a
// modal dialog is up, the window belongs to that dialog for as long as it is shown, so
// that it can be read and scrolled while the dialog waits.

#include <QPointer>
#include <QWidget>

class QTextBrowser;
class QToolButton;

namespace sonorell::ui {

class HelpWindow final : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);

    // Shows the topic of the context (the contents for an unknown number).
    void showContext(int context);
    // The context whose page is shown now (0 when the page is not a topic's own).
    int currentContext() const;
    QTextBrowser* browser() const { return browser_; }

private:
    void pageChanged();
    QTextBrowser* browser_;
    QToolButton* back_;
    QToolButton* forward_;
};

// Opens the help window (or raises it) at the context's topic.
void showHelp(int context);
// Closes and deletes the help window, when there is one (at shutdown).
void closeHelp();
// Whether help was opened in this run.
bool helpWasUsed();
// The help window, or nullptr while there is none.
HelpWindow* helpWindow();

// The resource address of a help page, "qrc:/help/<page>".
QUrl helpPageUrl(int context);

}  // namespace sonorell::ui
