/*
 * Edits the active sound window's cue list in place through a modal dialog. The constructor lists
 * every cue as a CueLine, which the sorted list keeps in time order, and selects the earliest.
 * syncSelection does most of the work: it first stores the texts typed for the cue named by
 * selectedId_, then loads the cue of the now current line into the edits. It runs on the user's
 * change of line, on Add, on Delete, on OK and on the close button. Selection changes the program
 * makes itself happen under a QSignalBlocker, so the caller runs syncSelection when it needs it.
 * Cues are followed by id rather than by row, because the list reorders its lines.
 */
#include "dialogs/cue_point_dialog.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <optional>

#include "commands/command_table.h"
#include "core/sound.h"
#include "core/text_encoding.h"
#include "dialogs/bound_dialog.h"
#include "dialogs/message_box.h"
#include "help/help_topics.h"
#include "help/help_window.h"
#include "program/services.h"
#include "soundwin/sound_window.h"
#include "view/cue_lines.h"
#include "view/enabling.h"

namespace sonorell::ui {

namespace {

constexpr std::string_view kCaption = "Cue Points";

QString qs(const std::string& text) { return QString::fromStdString(text); }

// A line of the list, ordered by the time it shows and then by the cue's id.
class CueLine final : public QListWidgetItem {
public:
    // The sort key is computed once, from the cue and the sample rate, when the line is made, and
    // the text shows the same cue at that rate.
    CueLine(const CuePoint& cue, int32_t rate) : key_(view::cueLineKey(cue, rate)), id_(cue.id)
    {
        setText(qs(view::cueLineText(cue, rate)));
    }
    int32_t id() const { return id_; }
    bool operator<(const QListWidgetItem& other) const override
    {
        // Lines compare by key; against an item that is not a CueLine the comparison falls back to
        // Qt's text order.
        const auto* line = dynamic_cast<const CueLine*>(&other);
        return line != nullptr ? key_ < line->key_ : QListWidgetItem::operator<(other);
    }

private:
    view::CueLineKey key_;
    int32_t id_;
};

QGroupBox* framed(QWidget* parent, const QString& title, QLayout* inside)
{
    // The group box takes over the layout, and with it the widgets placed in it.
    auto* box = new QGroupBox(title, parent);
    box->setLayout(inside);
    return box;
}

}  // namespace

CuePointDialog::CuePointDialog(QWidget* parent, SoundWindow& window) : QDialog(parent), window_(window)
{
    setWindowTitle(QStringLiteral("Cue Point"));
    setModal(true);

    name_ = new QLineEdit(this);
    setControlId(name_, cue_id::Name);
    note_ = new QPlainTextEdit(this);
    setControlId(note_, cue_id::Note);
    note_->setTabChangesFocus(true);
    // Three text lines high plus 12 pixels.
    note_->setFixedHeight(note_->fontMetrics().lineSpacing() * 3 + 12);
    start_ = new QRadioButton(QStringLiteral("Start marker"), this);
    setControlId(start_, cue_id::StartMarker);
    finish_ = new QRadioButton(QStringLiteral("Finish marker"), this);
    setControlId(finish_, cue_id::FinishMarker);
    list_ = new QListWidget(this);
    setControlId(list_, cue_id::List);
    list_->setSortingEnabled(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    const QFontMetrics listMetrics(list_->font());
    // Wide enough for a sample time-and-id prefix in the fixed font, 20 wide characters of name,
    // and 24 pixels more.
    list_->setMinimumWidth(listMetrics.horizontalAdvance(QStringLiteral("000:00.000  0000000 - ")) +
                           listMetrics.horizontalAdvance(QLatin1Char('M')) * 20 + 24);
    list_->setMinimumHeight(listMetrics.lineSpacing() * 7);

    auto button = [this](int id, const QString& text) {
        auto* b = new QPushButton(text, this);
        setControlId(b, id);
        // Only OK becomes the default, so Enter in the edits presses OK rather than Add, Delete or
        // Set.
        b->setAutoDefault(false);
        return b;
    };
    QPushButton* add = button(cue_id::Add, QStringLiteral("&Add"));
    QPushButton* remove = button(cue_id::Delete, QStringLiteral("De&lete"));
    QPushButton* set = button(cue_id::Set, QStringLiteral("&Set"));
    QPushButton* ok = button(control_id::Ok, QStringLiteral("OK"));
    ok->setDefault(true);
    ok->setAutoDefault(true);
    QPushButton* help = button(control_id::Help, QStringLiteral("&Help"));
    add->setToolTip(QStringLiteral("A new cue point at the marker chosen under Position"));
    remove->setToolTip(QStringLiteral("Removes the selected cue point"));
    set->setToolTip(QStringLiteral("Moves the marker chosen under Position onto the selected cue point"));
    connect(add, &QPushButton::clicked, this, &CuePointDialog::addCue);
    connect(remove, &QPushButton::clicked, this, &CuePointDialog::deleteCue);
    connect(set, &QPushButton::clicked, this, &CuePointDialog::setMarker);
    // There is no Cancel button; Esc goes to QDialog::reject, which skips syncSelection and so
    // drops texts typed since the last store.
    connect(ok, &QPushButton::clicked, this, &CuePointDialog::accept);
    connect(help, &QPushButton::clicked, this, [] { showHelp(help::CuePoints); });
    // Only the user's changes of line arrive here, because the program's own are made with signals
    // blocked.
    connect(list_, &QListWidget::currentRowChanged, this, [this] { syncSelection(); });

    // ---- layout: name and position side by side, the description, the list; the
    // buttons in a column on the right.
    auto* nameBox = new QVBoxLayout;
    nameBox->addWidget(name_);
    nameBox->addStretch(1);
    auto* positionBox = new QVBoxLayout;
    positionBox->setSpacing(2);
    positionBox->addWidget(start_);
    positionBox->addWidget(finish_);
    auto* noteBox = new QVBoxLayout;
    noteBox->addWidget(note_);
    auto* listBox = new QVBoxLayout;
    listBox->addWidget(list_);
    QGroupBox* nameFrame = framed(this, QStringLiteral("&Name"), nameBox);
    QGroupBox* positionFrame = framed(this, QStringLiteral("&Position for Add/Set"), positionBox);

    auto* firstRow = new QHBoxLayout;
    firstRow->addWidget(nameFrame, 1);
    firstRow->addWidget(positionFrame);
    auto* left = new QVBoxLayout;
    left->addLayout(firstRow);
    left->addWidget(framed(this, QStringLiteral("&Description"), noteBox));
    left->addWidget(framed(this, QStringLiteral("&Cue list (position, id, and name)"), listBox), 1);

    auto* buttons = new QVBoxLayout;
    // Every button gets the width of the wider of Add and Delete, plus 8 pixels.
    const int width = std::max(add->sizeHint().width(), remove->sizeHint().width()) + 8;
    for (QPushButton* b : {add, remove, set, ok, help}) {
        b->setMinimumWidth(width);
        buttons->addWidget(b);
    }
    // Index 3 falls between Set and OK, which parts the editing buttons from OK and Help.
    buttons->insertSpacing(3, 12);
    buttons->addStretch(1);
    buttons->setContentsMargins(0, 8, 0, 0);

    auto* outer = new QHBoxLayout(this);
    outer->addLayout(left, 1);
    outer->addSpacing(4);
    outer->addLayout(buttons);

    setTabOrder(name_, start_);
    setTabOrder(start_, note_);
    setTabOrder(note_, list_);
    setTabOrder(list_, add);

    // ---- set-up: every cue, the earliest shown; Add and Set at the start marker.
    const CueList& cues = sound().cues;
    // The list sorts each line into place as it comes, so the cue list's own order does not matter
    // here.
    for (int i = 0; i < cues.count(); ++i) addLine(i, false);
    if (cues.count() > 0) {
        // selectRow sends no signal, so syncSelection is called directly; selectedId_ is still -1,
        // so its first step stores nothing and it only loads the earliest cue.
        selectRow(0);
        syncSelection();
    }
    start_->setChecked(true);
    name_->setFocus();
}

Sound& CuePointDialog::sound() { return window_.sound(); }

QListWidgetItem* CuePointDialog::addLine(int index, bool select)
{
    auto* line = new CueLine(sound().cues[index], sound().sampleRate);
    list_->addItem(line);  // placed by its order
    if (select) {
        // Setting the line quietly leaves selectedId_ and the edits on the former cue, so the
        // caller decides when syncSelection runs.
        const QSignalBlocker quiet(list_);
        list_->setCurrentItem(line);
    }
    return line;
}

QListWidgetItem* CuePointDialog::lineOf(int32_t id) const
{
    // A linear search by id; every item is a CueLine, as addLine makes them. The result is nullptr
    // when no line has the id.
    for (int row = 0; row < list_->count(); ++row)
        if (static_cast<CueLine*>(list_->item(row))->id() == id) return list_->item(row);
    return nullptr;
}

// Selects a line as the program does: that is no choice of the user's and stores nothing.
void CuePointDialog::selectRow(int row)
{
    const QSignalBlocker quiet(list_);
    list_->setCurrentRow(row);
}

CuePointDialog::Store CuePointDialog::storeText(int index, bool name)
{
    // Only text the user typed counts: QLineEdit::setText clears the name edit's flag, and
    // syncSelection clears the description's flag after loading it.
    const bool typed = name ? name_->isModified() : note_->document()->isModified();
    if (!typed) return Store::Unchanged;
    const std::string text = (name ? name_->text() : note_->toPlainText()).toStdString();
    // Untyped text gives Unchanged without touching the cue, and a failing setCueText is reported
    // as out of memory.
    return sound().cues.setCueText(index, name ? CueList::Field::Name : CueList::Field::Note, text)
               ? Store::Stored
               : Store::OutOfMemory;
}

void CuePointDialog::syncSelection()
{
    CueList& cues = sound().cues;
    // 1. The texts of the cue shown so far, when they were typed in.
    const bool typed = name_->isModified() || note_->document()->isModified();
    // With an undo history the texts are a level of their own (nothing is stored when the
    // level is refused).
    if (const int i = cues.indexOf(selectedId_); i >= 0 && (!typed || prepareValuesUndo("cue points", sound()))) {
        // This runs only while the cue shown so far still exists, and, when something was typed,
        // only after an undo level was granted; i is looked up by id because additions and
        // deletions shift indices.
        const Store name = storeText(i, true);
        // Once the name could not be stored the description is not tried, so one message covers
        // both.
        const Store note = name == Store::OutOfMemory ? Store::Unchanged : storeText(i, false);
        if (name == Store::OutOfMemory || note == Store::OutOfMemory)
            showMessage(kCaption, "Insufficient memory for full update.");
        if (name == Store::Stored || note == Store::Stored) {
            // Time and id lead the line and stay; only the name part changes, in place.
            if (auto* line = static_cast<CueLine*>(lineOf(selectedId_)))
                line->setText(qs(view::cueLineText(cues[i], sound().sampleRate)));
            sound().setModified(true);
        }
    }
    // 2. The cue now selected.
    selectedRow_ = list_->currentRow();
    // With no current line, nothing counts as shown.
    if (selectedRow_ < 0) {
        selectedId_ = -1;
        return;
    }
    selectedId_ = static_cast<CueLine*>(list_->item(selectedRow_))->id();
    const int j = cues.indexOf(selectedId_);
    // A line whose cue the list no longer has leaves nothing selected.
    if (j < 0) {
        selectedId_ = -1;
        return;
    }
    // The stored bytes are converted to UTF-8 for display, and selecting all lets typing replace
    // the whole text.
    name_->setText(QString::fromStdString(bytesToUtf8(cues[j].name)));
    name_->selectAll();
    note_->setPlainText(QString::fromStdString(bytesToUtf8(cues[j].note)));
    note_->selectAll();
    note_->document()->setModified(false);
}

void CuePointDialog::addCue()
{
    Sound& s = sound();
    const bool atStart = start_->isChecked();
    // The undo level is taken before the list changes; if it is refused, nothing is added.
    if (!prepareValuesUndo("cue points", s)) return;
    // The new cue is named New, with Start or Finish as its description, and is placed at the
    // marker chosen under Position.
    if (!s.cues.add("New", atStart ? "Start" : "Finish", atStart ? s.startMarker : s.finishMarker, -1)) {
        showMessage(kCaption, "Insufficient memory to add a cue point.");
        return;
    }
    // This runs while the former line is still current, so typed texts go to the former cue and
    // the edits reload it.
    syncSelection();  // stores what was typed for the cue shown so far
    // add appends, so the new cue is the last one.
    addLine(s.cues.count() - 1, true);
    // With no cue counted as shown, the next syncSelection stores nothing and loads the new line's
    // cue.
    selectedId_ = -1;
    syncSelection();  // shows the new cue
    s.setModified(true);
    name_->setFocus();
    name_->selectAll();
}

void CuePointDialog::deleteCue()
{
    CueList& cues = sound().cues;
    const int i = cues.indexOf(selectedId_);
    if (cues.count() <= 0 || i < 0) return;
    QListWidgetItem* line = lineOf(selectedId_);
    if (!prepareValuesUndo("cue points", sound())) return;
    cues.remove(i);
    sound().setModified(true);
    // The row is read before the line goes. Deleting row 3 then selects row 2, and deleting row 0
    // selects the new row 0.
    const int k = line != nullptr ? list_->row(line) : list_->currentRow();
    {
        // Removing the current item would move the current row; with signals blocked, the
        // reselection below is the only change that is handled.
        const QSignalBlocker quiet(list_);
        delete line;
    }
    if (list_->count() > 0) selectRow(k <= 0 ? 0 : k - 1);
    // The removed cue is no longer found, so texts typed for it are dropped. The newly selected
    // cue is loaded, or nothing when the list is empty.
    syncSelection();
}

void CuePointDialog::setMarker()
{
    Sound& s = sound();
    const int i = s.cues.indexOf(selectedId_);
    if (s.cues.count() <= 0 || i < 0) return;
    // placeMarker moves the start or the finish marker to the cue's position; any outcome other
    // than Moved is only reported.
    const view::MarkerPlacement placed = view::placeMarker(s, s.cues[i].position, start_->isChecked());
    if (placed != view::MarkerPlacement::Moved) {
        showMessage(kCaption, view::markerPlacementMessage(placed));
        return;
    }
    // The window follows the new block: its picture, the block's status fields and the
    // View commands that depend on the block; the player follows it too.
    window_.invalidateGraph();
    window_.publishState();
    emit window_.selectionChanged();
}

void CuePointDialog::accept()
{
    // Typed texts are stored before closing; the cue list itself is already current.
    syncSelection();
    QDialog::accept();
}

void CuePointDialog::closeEvent(QCloseEvent* event)
{
    syncSelection();
    QDialog::closeEvent(event);
}

void runCuePointDialog(QWidget* parent, SoundWindow* active)
{
    const CommandInfo* info = findCommand(cmd::CuePoints);
    // Nothing opens without an active window, or when the command is not available on it.
    if (active == nullptr || info == nullptr || !active->commandAvailable(*info)) return;
    std::optional<ScopedMessageSink> messages;
    // A ScopedMessageSink is held for the dialog's run only when the program has no message sink
    // already.
    if (services().messages == nullptr) messages.emplace();
    CuePointDialog dialog(parent, *active);
    dialog.exec();
}

}  // namespace sonorell::ui
