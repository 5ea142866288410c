#pragma once
// The Expression Evaluator (command 490): the expression with its keypad, the destination
// among the open sound windows (wave1 ... wave5), the starting values of n, t and f,
// Evaluate and Cancel (which stops a running evaluation), and the expression library.
// The work is done by the engine's EvaluatorSession and ExpressionLibrary; the dialog shows
// what they say.
//
// While an evaluation runs the dialog processes the program's events every 256 frames, so
// that windows repaint and Cancel (shown as "Stop") works. Meanwhile the dialog does not
// close, and the sound windows and the frame refuse to close: the sounds being read and
// written stay where they are until the run has ended.

#include <QDialog>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPointer>

#include <array>
#include <filesystem>
#include <memory>
#include <string>

#include "evaluator/evaluator_session.h"
#include "evaluator/expression_library.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace sonorell::ui {

class MainFrame;
class SoundWindow;

namespace evaluator_id {
inline constexpr int Destination = 101, Expression = 102, Status = 103, N = 104, T = 105, F = 106, Group = 107,
                     Name = 108, Evaluate = 111, Add = 198, Delete = 199;
// Keypad 501-514 ("-" ... "t"), digits 521-531 ("7" ... "0", "."), "wave" 540; the
// functions 301-308 ("sqrt" ... "log") and 321-329 ("cos" ... "tanh") insert "name(".
inline constexpr int FirstKey = 300, LastKey = 599, FirstOperatorKey = 500;
}  // namespace evaluator_id

// The expression field: plain text of at most `maxChars` characters, whatever way it comes
// in (typing, pasting, dropping); Tab moves on to the next field.
class ExpressionEdit final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ExpressionEdit(QWidget* parent, int maxChars = static_cast<int>(kExpressionMaxChars));
    int maxChars() const { return maxChars_; }
    // Characters that can still go in when the selection is replaced.
    int room() const;
    // Inserts at the cursor, replacing the selection; false (nothing changes) when the
    // text does not fit as a whole.
    bool insertAtCursor(const QString& text);
    // Puts the cursor at a position of the text, nothing selected.
    void placeCursor(int position);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    void trimExcess();
    int maxChars_;
    bool trimming_ = false;
};

class EvaluatorDialog final : public QDialog {
    Q_OBJECT
public:
    // On the frame's sound windows; the active one is the first destination. The library
    // is `libraryPath` (express.eqx beside the frame's settings file by default).
    explicit EvaluatorDialog(MainFrame& frame, const std::filesystem::path& libraryPath = {});
    ~EvaluatorDialog() override;

    EvaluatorSession& session() { return *session_; }
    ExpressionLibrary& library() { return library_; }
    bool evaluating() const { return session_->running(); }
    QString statusText() const;
    // Shows the dialog, tells what was wrong with the library, and runs it modally.
    int run();

public slots:
    // Evaluate (111): ignored while a run is going on.
    void evaluate();
    // Cancel (2) and Esc: stops a run; otherwise closes.
    void reject() override;
    void done(int result) override;

signals:
    // A run's progress, before the dialog processes the waiting events.
    void progressShown(const QString& status);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWidgets();
    void chooseDestination(int index);
    void showVariables();
    void setStatus(const QString& text);
    void keyPressed(int id, const QString& caption);
    void setRunning(bool running);
    void guardWindows(bool on);
    void windowGone(int slot);
    SoundWindow* windowInSlot(int slot) const;
    void progressed(const std::string& status);

    void fillGroups(const QString& text);
    void groupLeft();
    void loadNames();
    void recall();
    void addExpression();
    void deleteExpression();

    MainFrame& frame_;
    std::unique_ptr<EvaluatorSession> session_;
    ExpressionLibrary library_;
    std::string damage_;
    std::array<QPointer<SoundWindow>, 5> windows_{};
    bool guarded_ = false;
    bool namesLoaded_ = false;
    QElapsedTimer sinceRepaint_;

    QComboBox* destination_ = nullptr;
    ExpressionEdit* expression_ = nullptr;
    QLineEdit* n_ = nullptr;
    QLineEdit* t_ = nullptr;
    QLineEdit* f_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* evaluate_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QComboBox* group_ = nullptr;
    QComboBox* name_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* delete_ = nullptr;
};

// The expression shown when the dialog opens; it keeps the last one for the whole run.
std::string& evaluatorExpression();
// express.eqx beside the settings file the frame reads.
std::filesystem::path expressionLibraryPath(MainFrame& frame);
// Command 490: the dialog, modal, when the frame has an active sound window.
void runEvaluatorDialog(MainFrame& frame);

}  // namespace sonorell::ui
