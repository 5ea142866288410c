#pragma once
// The Cue Points dialog (command 211): the cue points of the active window's sound in time
// order, a cue's name and description, Add at the start or the finish marker, Delete, and
// Set, which moves the chosen marker onto the selected cue. It works on the sound's cue list
// itself: every change counts at once and closing keeps it (Esc drops only the texts typed
// since the last change of selection). With an undo history of more than one level each
// change (an addition, a deletion, the texts of a cue) is a level of its own; the one-level
// snapshot takes nothing of it.
//
// The edits show the cue of the selected line; its texts are stored when another line is
// chosen, on Add and on OK or the window's close button, and only when they were typed in.

#include <QDialog>

#include <cstdint>

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QRadioButton;

namespace sonorell {
class Sound;
}

namespace sonorell::ui {

class SoundWindow;

namespace cue_id {
inline constexpr int Name = 101, StartMarker = 102, FinishMarker = 103, Note = 104, List = 105, Add = 198,
                     Delete = 199, Set = 997;
}  // namespace cue_id

class CuePointDialog final : public QDialog {
    Q_OBJECT
public:
    CuePointDialog(QWidget* parent, SoundWindow& window);

    // The cue whose texts the edits show (-1: none) and its line.
    int32_t selectedId() const { return selectedId_; }
    int selectedRow() const { return selectedRow_; }
    QListWidget* list() const { return list_; }

public slots:
    void addCue();
    void deleteCue();
    void setMarker();
    // OK: stores what was typed, then closes.
    void accept() override;

protected:
    // The window's close button stores what was typed, as OK does; Esc does not.
    void closeEvent(QCloseEvent* event) override;

private:
    enum class Store { Unchanged, Stored, OutOfMemory };
    Store storeText(int index, bool name);
    void syncSelection();
    QListWidgetItem* addLine(int index, bool select);
    QListWidgetItem* lineOf(int32_t id) const;
    void selectRow(int row);
    Sound& sound();

    SoundWindow& window_;
    int32_t selectedId_ = -1;
    int selectedRow_ = -1;
    QListWidget* list_ = nullptr;
    QLineEdit* name_ = nullptr;
    QPlainTextEdit* note_ = nullptr;
    QRadioButton* start_ = nullptr;
    QRadioButton* finish_ = nullptr;
};

// Command 211: the dialog on the active window, when it has samples.
void runCuePointDialog(QWidget* parent, SoundWindow* active);

}  // namespace sonorell::ui
