/*
 * Implements the Expression Evaluator dialog and its length-limited expression field. Keypad
 * buttons and typing feed the ExpressionEdit, which never holds more than its limit. Evaluate
 * stores the text in evaluatorExpression and hands it, with the typed n, t and f, to the
 * EvaluatorSession. The session calls back through onRunStart and onProgress, which lock the
 * dialog, filter close events on the sound windows and frame, and process pending events. The
 * windows_ array, indexed by slot, ties destination combo items to live windows until windowGone
 * clears them. The group and name combos mirror the ExpressionLibrary and are refilled after every
 * add or delete.
 */
#include "dialogs/evaluator_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

#include <optional>
#include <utility>

#include "commands/command_table.h"
#include "core/sound.h"
#include "dialogs/bound_dialog.h"
#include "dialogs/message_box.h"
#include "frame/main_frame.h"
#include "help/help_topics.h"
#include "help/help_window.h"
#include "program/services.h"
#include "soundwin/sound_window.h"
#include "view/enabling.h"

namespace sonorell::ui {

namespace {

// The explicit size lets a string_view that is not null-terminated convert correctly; u8 goes back
// to UTF-8 for the engine.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string u8(const QString& text) { return text.toStdString(); }

// The id also chooses how keyPressed inserts the caption: ids below evaluator_id::FirstOperatorKey
// (500) get "(" appended.
struct Key {
    int id;
    const char* caption;
};

// The keypad: digits, operators, variables and constants.
constexpr Key kOperatorKeys[] = {
    {501, "-"}, {502, "^"}, {503, "%"}, {504, "n"}, {505, "N"}, {506, "*"}, {507, "/"},
    {508, "pi"}, {509, "T"}, {510, "+"}, {511, "("}, {512, ")"}, {513, "f"}, {514, "t"},
};
// Listed row by row as on a keypad, so that buildWidgets can place index i at row i/3, column i%3;
// "0" (index 9) and "." (index 10) are placed on their own.
constexpr Key kDigitKeys[] = {
    {521, "7"}, {522, "8"}, {523, "9"}, {524, "4"}, {525, "5"}, {526, "6"},
    {527, "1"}, {528, "2"}, {529, "3"}, {530, "0"}, {531, "."},
};
// Its id, 540, is above 500, so "wave" goes in without a following "(".
constexpr Key kWaveKey{540, "wave"};
// The functions: each inserts its name and "(".
constexpr Key kFunctionKeys[] = {
    {301, "sqrt"}, {302, "abs"}, {303, "step"}, {304, "ln"},  {305, "exp"},  {306, "rand"},
    {307, "int"},  {308, "log"}, {321, "cos"},  {322, "sin"}, {323, "tan"},  {324, "acos"},
    {325, "asin"}, {326, "atan"}, {327, "cosh"}, {328, "sinh"}, {329, "tanh"},
};

// A combo box of the library: typed names, no completion, typed text never joins the list.
QComboBox* libraryCombo(QWidget* parent, int id)
{
    auto* combo = new QComboBox(parent);
    setControlId(combo, id);
    combo->setEditable(true);
    // NoInsert keeps typed text out of the list, so the items always come from the library.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setCompleter(nullptr);
    combo->setMaxVisibleItems(12);
    limitTyping(combo, kLibraryNameLimit);
    return combo;
}

// Keeps the order of `items`; an empty vector gives an empty list.
QStringList toList(const std::vector<std::string>& items)
{
    QStringList list;
    for (const std::string& item : items) list << qs(item);
    return list;
}

}  // namespace

// ---------------------------------------------------------------- the expression field

ExpressionEdit::ExpressionEdit(QWidget* parent, int maxChars) : QPlainTextEdit(parent), maxChars_(maxChars)
{
    // Tab moves focus instead of inserting a tab character into the expression.
    setTabChangesFocus(true);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Whatever way text came in, it never stays longer than the field holds.
    connect(document(), &QTextDocument::contentsChanged, this, [this] {
        // characterCount includes the final paragraph separator, hence the -1. The trim is queued
        // so the document is not edited inside its own change signal, and trimming_ keeps
        // trimExcess's own edits from queueing another call.
        if (!trimming_ && document()->characterCount() - 1 > maxChars_)
            QMetaObject::invokeMethod(this, &ExpressionEdit::trimExcess, Qt::QueuedConnection);
    });
}

int ExpressionEdit::room() const
{
    // One less than characterCount, for the final paragraph separator.
    const int length = document()->characterCount() - 1;
    // The selection is subtracted because an insertion replaces it. Example: maxChars_ 10, 8
    // characters with 3 selected gives 10 - (8 - 3) = 5. The result is negative while the text is
    // over the limit.
    return maxChars_ - (length - static_cast<int>(textCursor().selectedText().size()));
}

bool ExpressionEdit::insertAtCursor(const QString& text)
{
    if (text.size() > room()) return false;
    // textCursor returns a copy, so the edited cursor is set back to move the widget's caret past
    // the inserted text.
    QTextCursor cursor = textCursor();
    cursor.insertText(text);
    setTextCursor(cursor);
    return true;
}

void ExpressionEdit::placeCursor(int position)
{
    QTextCursor cursor(document());
    // The highest valid position, characterCount - 1, is after the last character: 50 on a
    // 20-character text becomes 20.
    cursor.setPosition(std::clamp(position, 0, document()->characterCount() - 1));
    setTextCursor(cursor);
    ensureCursorVisible();
}

// Removes what went in beyond the limit: the characters just before the cursor (what was
// typed or pasted last), then from the end.
void ExpressionEdit::trimExcess()
{
    // Example: maxChars_ 10, 13 characters, cursor at 5: excess 3, from 2, characters 2 to 4 go,
    // and nothing remains to cut from the end.
    int excess = document()->characterCount() - 1 - maxChars_;
    if (excess <= 0) return;
    trimming_ = true;
    QTextCursor cursor = textCursor();
    cursor.clearSelection();
    const int at = cursor.position();
    // With the cursor at 1 in that example, only one character goes here and the other 2 are cut
    // from the end.
    const int from = std::max(0, at - excess);
    cursor.setPosition(from);
    cursor.setPosition(at, QTextCursor::KeepAnchor);
    excess -= at - from;
    cursor.removeSelectedText();
    if (excess > 0) {
        QTextCursor end(document());
        end.movePosition(QTextCursor::End);
        end.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, excess);
        end.removeSelectedText();
    }
    // After the removal the cursor sits at `from`, where the removed text began.
    setTextCursor(cursor);
    trimming_ = false;
}

void ExpressionEdit::keyPressEvent(QKeyEvent* event)
{
    // Only the first character of the key's text is checked.
    const bool printable = !event->text().isEmpty() && event->text().at(0).isPrint();
    const bool newline = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Ctrl combinations pass so shortcuts such as undo and copy still work; a paste goes through
    // insertFromMimeData, which truncates on its own.
    if ((printable || newline) && room() <= 0 && !(event->modifiers() & Qt::ControlModifier)) {
        QApplication::beep();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
    // Catches input that still overflows, such as a key whose text is longer than the room left.
    trimExcess();
}

void ExpressionEdit::insertFromMimeData(const QMimeData* source)
{
    if (source == nullptr || !source->hasText()) return;
    QString text = source->text();
    const int space = room();
    // Pasted or dropped text is cut to the room left, and a beep tells that it was cut.
    if (text.size() > space) {
        int keep = std::max(0, space);
        // Avoids keeping half a surrogate pair. Example: room 5 with a high surrogate as the fifth
        // unit keeps 4.
        if (keep > 0 && text.at(keep - 1).isHighSurrogate()) --keep;
        text.truncate(keep);
        QApplication::beep();
    }
    // After truncation the text always fits, so insertAtCursor does not refuse it; empty text
    // inserts nothing.
    if (!text.isEmpty()) insertAtCursor(text);
}

void ExpressionEdit::inputMethodEvent(QInputMethodEvent* event)
{
    // Input-method commits do not pass through keyPressEvent, so they are trimmed here.
    QPlainTextEdit::inputMethodEvent(event);
    trimExcess();
}

// ---------------------------------------------------------------- the dialog

std::string& evaluatorExpression()
{
    // A function-local static: one string shared by every dialog for the whole run of the program,
    // created on first use.
    static std::string text;
    return text;
}

std::filesystem::path expressionLibraryPath(MainFrame& frame)
{
    const std::filesystem::path settings = frame.state().settings.path();
    // A settings path with no directory part gives the bare library name, relative to the working
    // directory.
    return settings.has_parent_path() ? settings.parent_path() / kLibraryFileName
                                      : std::filesystem::path(kLibraryFileName);
}

EvaluatorDialog::EvaluatorDialog(MainFrame& frame, const std::filesystem::path& libraryPath)
    : QDialog(&frame), frame_(frame), session_(std::make_unique<EvaluatorSession>(services().registry)),
      library_(libraryPath.empty() ? expressionLibraryPath(frame) : libraryPath)
{
    setWindowTitle(QStringLiteral("Expression Evaluator"));
    setModal(true);
    for (SoundWindow* window : frame.soundWindows()) {
        const int slot = window->slot();
        // windows_ holds five slots; a window whose slot is outside 0 to 4 gets neither a
        // destination entry nor a guard.
        if (slot < 0 || slot >= static_cast<int>(windows_.size())) continue;
        windows_[static_cast<std::size_t>(slot)] = window;
        // The slot is captured by value, so the callback still knows which entry to clear once the
        // window is destroyed.
        connect(window, &QObject::destroyed, this, [this, slot] { windowGone(slot); });
    }
    // Must come before the lines below, which use destination_, the combos and the expression
    // field.
    buildWidgets();
    // A window that has closed but is not destroyed yet still holds its slot: it is no
    // source and no destination.
    for (int slot : session_->occupiedSlots())
        if (windowInSlot(slot) == nullptr) session_->forgetSlot(slot);

    // The destinations: every open sound, the active window's chosen.
    int chosen = -1;
    for (int slot : session_->occupiedSlots()) {
        // Each item carries its slot as data, which windowGone finds with findData;
        // chooseDestination parses the slot from the item's text.
        destination_->addItem(qs(slotName(slot)), slot);
        if (windowInSlot(slot) != nullptr && windowInSlot(slot) == frame.activeSoundWindow())
            chosen = destination_->count() - 1;
    }
    // With no active window among them the first sound is chosen; with none at all the index stays
    // -1.
    if (chosen < 0 && destination_->count() > 0) chosen = 0;
    destination_->setCurrentIndex(chosen);
    // Called directly because the signal is connected only on the next line, which also keeps this
    // first choice from running twice.
    chooseDestination(chosen);
    connect(destination_, &QComboBox::currentIndexChanged, this, &EvaluatorDialog::chooseDestination);

    const ExpressionLibrary::ReadReport report = library_.load();
    // Kept until run() so the message appears over the visible dialog.
    damage_ = library_.damageMessage(report);
    // An empty text fills the group list with nothing chosen.
    fillGroups(QString());

    expression_->setPlainText(qs(evaluatorExpression()));
    expression_->moveCursor(QTextCursor::End);
    expression_->setFocus();

    // Installed last; the session calls them from inside evaluate().
    session_->onRunStart = [this] { setRunning(true); };
    session_->onProgress = [this](const std::string& status) { progressed(status); };
}

EvaluatorDialog::~EvaluatorDialog()
{
    // Removes any filters still installed; guardWindows does nothing when none are.
    guardWindows(false);
}

SoundWindow* EvaluatorDialog::windowInSlot(int slot) const
{
    if (slot < 0 || slot >= static_cast<int>(windows_.size())) return nullptr;
    // The QPointer reads null once its window has been destroyed.
    return windows_[static_cast<std::size_t>(slot)].data();
}

void EvaluatorDialog::buildWidgets()
{
    // ---- destination and expression
    destination_ = new QComboBox(this);
    setControlId(destination_, evaluator_id::Destination);
    destination_->setToolTip(QStringLiteral("The sound the result is written into"));
    expression_ = new ExpressionEdit(this);
    setControlId(expression_, evaluator_id::Expression);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    expression_->setFont(fixed);
    const QFontMetrics metrics(fixed);
    // Wide enough for 52 fixed-pitch characters and four lines high, plus 12 pixels of margin.
    expression_->setMinimumWidth(metrics.horizontalAdvance(QLatin1Char('x')) * 52);
    expression_->setFixedHeight(metrics.lineSpacing() * 4 + 12);
    auto* expressionLabel = new QLabel(QStringLiteral("=   &Expression"), this);
    expressionLabel->setBuddy(expression_);

    // ---- variables and status
    auto variableEdit = [this](int id) {
        auto* edit = new QLineEdit(this);
        setControlId(edit, id);
        limitTyping(edit, kVariableFieldLimit);
        // Sized to show a value like "-1.797693e30" plus 14 pixels of padding.
        edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("-1.797693e30")) + 14);
        return edit;
    };
    n_ = variableEdit(evaluator_id::N);
    t_ = variableEdit(evaluator_id::T);
    f_ = variableEdit(evaluator_id::F);
    auto variableLabel = [this](const QString& text, QWidget* buddy) {
        auto* label = new QLabel(text, this);
        label->setBuddy(buddy);
        return label;
    };
    status_ = new QLabel(this);
    setControlId(status_, evaluator_id::Status);
    status_->setFrameShape(QFrame::StyledPanel);
    status_->setFrameShadow(QFrame::Sunken);
    status_->setMinimumWidth(status_->fontMetrics().averageCharWidth() * 40);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // ---- buttons
    evaluate_ = new QPushButton(QStringLiteral("E&valuate"), this);
    setControlId(evaluate_, evaluator_id::Evaluate);
    // Evaluate is the default button; the others turn auto-default off so that taking focus does
    // not make them the default.
    evaluate_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    setControlId(cancel_, control_id::Cancel);
    auto* help = new QPushButton(QStringLiteral("&Help"), this);
    setControlId(help, control_id::Help);
    for (QPushButton* b : {cancel_, help}) b->setAutoDefault(false);
    connect(evaluate_, &QPushButton::clicked, this, &EvaluatorDialog::evaluate);
    connect(cancel_, &QPushButton::clicked, this, &EvaluatorDialog::reject);
    connect(help, &QPushButton::clicked, this, [] { showHelp(help::ExpressionEvaluator); });
    // All three command buttons take the width of the wider of Evaluate and Cancel, plus 8 pixels.
    const int buttonWidth = std::max(evaluate_->sizeHint().width(), cancel_->sizeHint().width()) + 8;
    for (QPushButton* b : {evaluate_, cancel_, help}) b->setMinimumWidth(buttonWidth);

    // ---- keypad and functions
    auto keyButton = [this](const Key& key, int width) {
        auto* button = new QPushButton(QString::fromLatin1(key.caption), this);
        setControlId(button, key.id);
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::NoFocus);  // the cursor stays in the expression
        button->setFixedSize(width, button->sizeHint().height());
        const int id = key.id;
        const QString caption = button->text();
        // id and caption are copied into the lambda, so it does not depend on the local `key`.
        connect(button, &QPushButton::clicked, this, [this, id, caption] { keyPressed(id, caption); });
        return button;
    };
    // Key and function widths come from their widest captions, "pi" and "acos", plus 22 pixels.
    const int keyWidth = fontMetrics().horizontalAdvance(QStringLiteral("pi")) + 22;
    const int functionWidth = fontMetrics().horizontalAdvance(QStringLiteral("acos")) + 22;

    auto* keypad = new QGroupBox(QStringLiteral("Keypad"), this);
    auto* keys = new QGridLayout(keypad);
    keys->setSpacing(3);
    for (int i = 0; i < 9; ++i) keys->addWidget(keyButton(kDigitKeys[i], keyWidth), i / 3, i % 3);
    // "0" spans two columns; doubling the width and adding the grid spacing of 3 lines it up with
    // the keys above it.
    keys->addWidget(keyButton(kDigitKeys[9], keyWidth * 2 + 3), 3, 0, 1, 2);  // "0"
    keys->addWidget(keyButton(kDigitKeys[10], keyWidth), 3, 2);               // "."
    // Empty column 3 is a 6-pixel gap between the digits and the operators; column 7 does the same
    // before the variables.
    keys->setColumnMinimumWidth(3, 6);
    // Operators in three columns beside the digits, the variables and constants after them.
    const int operatorPlace[14][2] = {{0, 4}, {0, 5}, {0, 6}, {0, 8}, {0, 9},  // - ^ % n N
                                      {1, 4}, {1, 5}, {1, 6}, {1, 8},          // * / pi T
                                      {2, 4}, {2, 5}, {2, 6}, {2, 8}, {2, 9}}; // + ( ) f t
    // operatorPlace[i] holds the row and column for kOperatorKeys[i], in the same order.
    for (int i = 0; i < 14; ++i)
        keys->addWidget(keyButton(kOperatorKeys[i], keyWidth), operatorPlace[i][0], operatorPlace[i][1]);
    keys->setColumnMinimumWidth(7, 6);
    // "wave" spans columns 8 and 9 on the row of "0".
    keys->addWidget(keyButton(kWaveKey, keyWidth * 2 + 3), 3, 8, 1, 2);

    auto* functions = new QGroupBox(QStringLiteral("Functions"), this);
    auto* fn = new QGridLayout(functions);
    fn->setSpacing(3);
    // Indices 8 to 16 (cos ... tanh) fill a 3 × 3 grid in columns 0 to 2.
    for (int i = 0; i < 9; ++i) fn->addWidget(keyButton(kFunctionKeys[8 + i], functionWidth), i / 3, i % 3);
    fn->setColumnMinimumWidth(3, 6);
    // The first eight (sqrt ... log) go two per row in columns 4 and 5, beyond the spacer column
    // 3.
    for (int i = 0; i < 8; ++i) fn->addWidget(keyButton(kFunctionKeys[i], functionWidth), i / 2, 4 + i % 2);

    // ---- library
    group_ = libraryCombo(this, evaluator_id::Group);
    name_ = libraryCombo(this, evaluator_id::Name);
    const int nameWidth = fontMetrics().averageCharWidth() * 24;
    group_->setMinimumWidth(nameWidth);
    name_->setMinimumWidth(nameWidth);
    auto framed = [this](const QString& title, QWidget* inside) {
        auto* box = new QGroupBox(title, this);
        auto* layout = new QVBoxLayout(box);
        layout->addWidget(inside);
        return box;
    };
    QGroupBox* groupFrame = framed(QStringLiteral("&Group name"), group_);
    QGroupBox* nameFrame = framed(QStringLiteral("E&xpression name"), name_);
    add_ = new QPushButton(QStringLiteral("&Add"), this);
    setControlId(add_, evaluator_id::Add);
    delete_ = new QPushButton(QStringLiteral("&Delete"), this);
    setControlId(delete_, evaluator_id::Delete);
    for (QPushButton* b : {add_, delete_}) {
        b->setAutoDefault(false);
        b->setMinimumWidth(buttonWidth);
    }
    connect(add_, &QPushButton::clicked, this, &EvaluatorDialog::addExpression);
    connect(delete_, &QPushButton::clicked, this, &EvaluatorDialog::deleteExpression);
    // Typing in the group field makes the name list stale, so groupLeft will reload it.
    connect(group_->lineEdit(), &QLineEdit::textEdited, this, [this] { namesLoaded_ = false; });
    connect(group_, &QComboBox::activated, this, [this] { loadNames(); });
    connect(name_, &QComboBox::activated, this, [this] { recall(); });
    // The filter catches focus leaving the group's text field; see eventFilter.
    group_->lineEdit()->installEventFilter(this);

    // ---- layout
    auto* top = new QHBoxLayout;
    top->addWidget(destination_);
    top->addSpacing(6);
    top->addWidget(expressionLabel);
    top->addStretch(1);

    auto* variables = new QHBoxLayout;
    variables->addWidget(variableLabel(QStringLiteral("&n="), n_));
    variables->addWidget(n_);
    variables->addSpacing(12);
    variables->addWidget(variableLabel(QStringLiteral("&t="), t_));
    variables->addWidget(t_);
    variables->addSpacing(12);
    variables->addWidget(variableLabel(QStringLiteral("&f="), f_));
    variables->addWidget(f_);
    variables->addStretch(1);

    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(new QLabel(QStringLiteral("Status:"), this));
    statusRow->addWidget(status_, 1);

    auto* left = new QVBoxLayout;
    left->addLayout(top);
    left->addWidget(expression_);
    left->addLayout(variables);
    left->addLayout(statusRow);

    auto* commands = new QVBoxLayout;
    commands->addWidget(evaluate_);
    commands->addWidget(cancel_);
    commands->addWidget(help);
    commands->addStretch(1);

    auto* upper = new QHBoxLayout;
    upper->addLayout(left, 1);
    upper->addSpacing(6);
    upper->addLayout(commands);

    auto* pads = new QHBoxLayout;
    pads->addWidget(keypad);
    pads->addWidget(functions);
    pads->addStretch(1);

    auto* libraryButtons = new QVBoxLayout;
    libraryButtons->addStretch(1);
    libraryButtons->addWidget(add_);
    libraryButtons->addWidget(delete_);
    auto* libraryRow = new QHBoxLayout;
    libraryRow->addWidget(groupFrame, 1);
    libraryRow->addWidget(nameFrame, 1);
    libraryRow->addSpacing(6);
    libraryRow->addLayout(libraryButtons);

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(upper);
    outer->addSpacing(4);
    outer->addLayout(pads);
    outer->addSpacing(4);
    outer->addLayout(libraryRow);
    // The dialog takes its layout's size hint and cannot be resized.
    outer->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(destination_, expression_);
    setTabOrder(expression_, n_);
    setTabOrder(n_, t_);
    setTabOrder(t_, f_);
    setTabOrder(f_, evaluate_);
    setTabOrder(evaluate_, cancel_);
    setTabOrder(cancel_, help);
    setTabOrder(help, group_);
    setTabOrder(group_, name_);
    setTabOrder(name_, add_);
    setTabOrder(add_, delete_);
}

QString EvaluatorDialog::statusText() const { return status_->text(); }

void EvaluatorDialog::setStatus(const QString& text)
{
    // Text that has not changed is not set again.
    if (status_->text() != text) status_->setText(text);
}

// ---------------------------------------------------------------- destination and variables

void EvaluatorDialog::chooseDestination(int index)
{
    // -1 (an empty list) and any change during a run are ignored.
    if (index < 0 || session_->running()) return;
    const std::optional<int> slot = slotFromName(u8(destination_->itemText(index)));
    // If the session refuses the slot, the variable fields keep what they showed.
    if (slot && session_->chooseDestination(*slot)) showVariables();
}

void EvaluatorDialog::showVariables()
{
    const EvaluatorSession::Fields& shown = session_->shownFields();
    n_->setText(qs(shown.n));
    t_->setText(qs(shown.t));
    f_->setText(qs(shown.f));
}

void EvaluatorDialog::windowGone(int slot)
{
    windows_[static_cast<std::size_t>(slot)] = nullptr;
    session_->forgetSlot(slot);
    const int index = destination_->findData(slot);
    if (index < 0) return;
    // Blocked so removeItem does not call chooseDestination with a shifted index.
    const QSignalBlocker quiet(destination_);
    const bool wasChosen = destination_->currentIndex() == index;
    destination_->removeItem(index);
    if (wasChosen) {
        // When the chosen sound went, the first remaining one is chosen, or none (-1, which
        // chooseDestination ignores).
        destination_->setCurrentIndex(destination_->count() > 0 ? 0 : -1);
        chooseDestination(destination_->currentIndex());
    }
    // Evaluate stays enabled only while some destination remains and no run is going on.
    evaluate_->setEnabled(destination_->count() > 0 && !session_->running());
}

// ---------------------------------------------------------------- keypad

void EvaluatorDialog::keyPressed(int id, const QString& caption)
{
    // Captions are cut to 10 characters; function ids (301-329) are below 500 and get "(", so
    // "sin" inserts "sin(".
    QString text = caption.left(10);
    if (id < evaluator_id::FirstOperatorKey) text += QLatin1Char('(');
    // A key that does not fit inserts nothing and beeps.
    if (!expression_->insertAtCursor(text)) QApplication::beep();
    expression_->setFocus();
}

// ---------------------------------------------------------------- Evaluate and Cancel

void EvaluatorDialog::evaluate()
{
    if (session_->running() || session_->destination() == nullptr) return;
    // The stored expression is capped at kExpressionMaxChars, like the field.
    const QString text = expression_->toPlainText().left(static_cast<qsizetype>(kExpressionMaxChars));
    evaluatorExpression() = u8(text);
    expression_->setFocus();
    const EvaluatorSession::Fields typed{u8(n_->text()), u8(t_->text()), u8(f_->text())};
    // Taken before the run; a QPointer reads null if the window is destroyed meanwhile.
    const QPointer<SoundWindow> destination = windowInSlot(session_->destinationSlot());

    // Blocks until the run ends; onRunStart and onProgress are called from inside.
    const EvaluatorSession::Outcome outcome = session_->evaluate(evaluatorExpression(), typed);
    // Restores the controls and removes the close guards, whatever the outcome.
    setRunning(false);
    using Kind = EvaluatorSession::Outcome::Kind;
    switch (outcome.kind) {
    case Kind::ParseError: {
        setStatus(qs(outcome.status));
        // The position counts bytes of the UTF-8 text; the field counts characters.
        const std::string& sent = evaluatorExpression();
        // Example: "é+x" with an error at byte 3: the first 3 bytes decode to "é+", 2 characters,
        // so the cursor goes to 2. A negative position counts as 0, and one past the text stops at
        // its end.
        const auto bytes = static_cast<std::size_t>(std::max(0, outcome.errorPosition));
        expression_->placeCursor(static_cast<int>(
            QString::fromUtf8(sent.data(), static_cast<qsizetype>(std::min(bytes, sent.size()))).size()));
        break;
    }
    case Kind::Finished:
    case Kind::RunError:
        setStatus(qs(outcome.status));
        if (destination != nullptr) {
            // The active window redraws now; any other only marks its graph invalid.
            if (destination == frame_.activeSoundWindow()) destination->refresh();
            else destination->invalidateGraph();
        }
        break;
    // These outcomes leave the status as it was.
    case Kind::Ignored:
    case Kind::FieldRefused:
    case Kind::UndoDeclined:
        break;
    }
}

void EvaluatorDialog::progressed(const std::string& status)
{
    const QString text = qs(status);
    setStatus(text);
    emit progressShown(text);
    // Now and then the destination shows what has been written so far.
    if (!sinceRepaint_.isValid() || sinceRepaint_.elapsed() > 250) {
        if (SoundWindow* w = windowInSlot(session_->destinationSlot())) w->invalidateGraph();
        sinceRepaint_.restart();
    }
    // Lets Stop reach reject() and lets windows repaint; closing is held off meanwhile by done,
    // closeEvent and the event filters.
    QApplication::processEvents(QEventLoop::AllEvents);
}

void EvaluatorDialog::setRunning(bool running)
{
    evaluate_->setEnabled(!running && destination_->count() > 0);
    destination_->setEnabled(!running);
    add_->setEnabled(!running);
    delete_->setEnabled(!running);
    // Cancel reads "Stop" during a run, since reject() then stops instead of closing.
    cancel_->setText(running ? QStringLiteral("Stop") : QStringLiteral("Cancel"));
    guardWindows(running);
    if (running) sinceRepaint_.invalidate();
}

// While a run reads and writes the sounds, their windows and the frame do not close.
void EvaluatorDialog::guardWindows(bool on)
{
    // Makes repeated calls with the same value harmless, as the destructor relies on.
    if (on == guarded_) return;
    guarded_ = on;
    for (const QPointer<SoundWindow>& window : windows_) {
        if (window == nullptr) continue;
        // The filter goes on the window's subwindow when there is one, otherwise on the window
        // itself.
        QObject* target = window->subWindow() != nullptr ? static_cast<QObject*>(window->subWindow()) : window.data();
        if (on) target->installEventFilter(this);
        else target->removeEventFilter(this);
    }
    if (on) frame_.installEventFilter(this);
    else frame_.removeEventFilter(this);
}

void EvaluatorDialog::reject()
{
    // During a run Cancel and Esc only stop it; the dialog stays open until the next Cancel.
    if (session_->running()) {
        session_->stop();
        return;
    }
    QDialog::reject();
}

void EvaluatorDialog::done(int result)
{
    // Any attempt to end the dialog during a run is dropped.
    if (session_->running()) return;
    QDialog::done(result);
}

void EvaluatorDialog::closeEvent(QCloseEvent* event)
{
    if (session_->running()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

bool EvaluatorDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Close events on the guarded windows and the frame are refused and consumed; the dialog's own
    // close is left to closeEvent.
    if (event->type() == QEvent::Close && guarded_ && watched != this) {
        event->ignore();
        return true;
    }
    if (watched == group_->lineEdit() && event->type() == QEvent::FocusOut) {
        const auto* focus = static_cast<QFocusEvent*>(event);
        // A focus move into the combo's own popup list is not leaving the field.
        if (focus->reason() != Qt::PopupFocusReason) groupLeft();
    }
    return QDialog::eventFilter(watched, event);
}

int EvaluatorDialog::run()
{
    show();
    // A damaged library is told once the dialog is up, so that the message stands over it.
    if (!damage_.empty()) showMessage("Evaluator", std::exchange(damage_, std::string()));
    return exec();
}

// ---------------------------------------------------------------- library

void EvaluatorDialog::fillGroups(const QString& text)
{
    // Signals are blocked so clearing and refilling does not fire activated.
    const QSignalBlocker quiet(group_);
    group_->clear();
    group_->addItems(toList(library_.groupNames()));
    group_->setCurrentIndex(-1);
    const std::optional<std::string> found = library_.findGroup(u8(text));
    if (found) group_->setCurrentIndex(group_->findText(qs(*found), Qt::MatchExactly));
    // A group the library finds replaces the typed text with its stored spelling; otherwise the
    // typed text stays.
    group_->setEditText(found ? qs(*found) : text);
}

void EvaluatorDialog::groupLeft()
{
    const std::optional<std::string> found = library_.findGroup(u8(group_->currentText()));
    // An unknown group leaves no names, and the list must be loaded again later.
    if (!found) {
        name_->clear();
        name_->setEditText(QString());
        namesLoaded_ = false;
        return;
    }
    {
        // Chooses the matching item without firing activated, which would load the names a second
        // time.
        const QSignalBlocker quiet(group_);
        group_->setCurrentIndex(group_->findText(qs(*found), Qt::MatchExactly));
    }
    if (!namesLoaded_) loadNames();
}

void EvaluatorDialog::loadNames()
{
    name_->clear();
    name_->setEditText(QString());
    // Names come only from a group the library finds; otherwise the list stays empty.
    if (const std::optional<std::string> group = library_.findGroup(u8(group_->currentText())))
        name_->addItems(toList(library_.expressionNames(*group)));
    name_->setCurrentIndex(-1);
    name_->setEditText(QString());
    // Ends with no name chosen and an empty name field.
    namesLoaded_ = true;
}

void EvaluatorDialog::recall()
{
    const std::optional<std::string> group = library_.findGroup(u8(group_->currentText()));
    // Nothing changes unless both the group and the name resolve.
    if (!group) return;
    const std::optional<std::string> formula = library_.expression(*group, u8(name_->currentText()));
    if (!formula) return;
    // Also stored, so the recalled expression is the one shown when the dialog next opens.
    evaluatorExpression() = *formula;
    expression_->setPlainText(qs(*formula));
    expression_->moveCursor(QTextCursor::End);
}

void EvaluatorDialog::addExpression()
{
    const LibraryEdit edit =
        addToLibrary(library_, u8(group_->currentText()), u8(name_->currentText()), u8(expression_->toPlainText()));
    // When addToLibrary reports nothing done, the lists stay as they were.
    if (!edit.done) return;
    evaluatorExpression() = u8(expression_->toPlainText().left(static_cast<qsizetype>(kExpressionMaxChars)));
    // Refilled with the group as stored, then its names, choosing the one just added.
    fillGroups(qs(edit.group));
    loadNames();
    name_->setCurrentIndex(name_->findText(qs(edit.name), Qt::MatchExactly));
    name_->setEditText(qs(edit.name));
}

void EvaluatorDialog::deleteExpression()
{
    const LibraryEdit edit = deleteFromLibrary(library_, u8(group_->currentText()), u8(name_->currentText()));
    if (!edit.done) return;
    // When the group went with its last expression, the group list is rebuilt and the names
    // emptied.
    if (edit.groupRemoved) {
        fillGroups(group_->currentText());
        name_->clear();
    } else {
        name_->removeItem(name_->findText(qs(edit.name), Qt::MatchExactly));
    }
    name_->setCurrentIndex(-1);
    name_->setEditText(QString());
}

// ---------------------------------------------------------------- command 490

void runEvaluatorDialog(MainFrame& frame)
{
    SoundWindow* active = frame.activeSoundWindow();
    const CommandInfo* info = findCommand(cmd::Evaluator);
    // Nothing opens without an active sound window for which the command is available.
    if (active == nullptr || info == nullptr || !active->commandAvailable(*info)) return;
    std::optional<ScopedMessageSink> messages;
    // A message sink is created only when none exists, and lives as long as the dialog.
    if (services().messages == nullptr) messages.emplace();
    EvaluatorDialog dialog(frame);
    dialog.run();
}

}  // namespace sonorell::ui
