#pragma once
// Every action of the editor, built once from the command table: the menus and their
// items, the keys, the bar's buttons, and the transport keys of the sound windows. The
// main window pulls the state of the active sound window into them (updateMenus); the
// windows never set an item themselves.
//
// Texts go through Qt's translation once, here: the table's menu texts in the context
// "Command", the menu titles in "Menu". Each action has the table's keys as its default
// keys and may carry keys of the user's own instead (as an editor's key settings would
// set them); the first key of the list is the one the menu shows.

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "commands/command_table.h"

class QAbstractButton;
class QAction;
class QKeyEvent;
class QMainWindow;
class QMenu;

namespace sonorell::ui {

class CommandActions final : public QObject {
    Q_OBJECT
public:
    using Runner = std::function<void(int id)>;
    // Builds the menu bar of `window` and an action for every entry with a number (the
    // entries outside the menus too, such as button 15 and the transport); triggering an
    // action runs its command through `run`.
    CommandActions(QMainWindow& window, Runner run);

    QAction* action(int id) const;
    QMenu* menu(Menu menu) const;

    // The table's text as the user reads it, translated ("Cu&t").
    static QString menuText(const CommandInfo& info);
    // The same without the mnemonic and the trailing dots ("Cut"), for tooltips and names.
    static QString plainText(const CommandInfo& info);
    // A button's tooltip: its plain text and, when it has one, its first key ("Cut (Shift+Del)").
    QString toolTip(int id) const;

    // ------------------------------------------------------------ keys
    QList<QKeySequence> defaultKeys(int id) const;
    // The user's keys for a command; an empty list puts the default keys back.
    void setUserKeys(int id, const QList<QKeySequence>& keys);
    QList<QKeySequence> keys(int id) const;
    // The command whose sound-window key (KeyScope::SoundWindow) this is, or cmd::None.
    int soundWindowCommandFor(const QKeyEvent& event) const;

    // ------------------------------------------------------------ buttons
    // The button follows its command's action: enabled with it, pressed to run it.
    void attachButton(int number, QAbstractButton* button);

    // ------------------------------------------------------------ state
    // Enables every action by `available`, and ticks the checkable ones by `checked`
    // (nullptr: leave the ticks as they are).
    void update(const std::function<bool(const CommandInfo&)>& available,
                const std::function<bool(const CommandInfo&)>& checked = nullptr);
    void setText(int id, const QString& text);

private:
    void applyKeys(int id);

    Runner run_;
    std::vector<std::pair<const CommandInfo*, QAction*>> entries_;  // in the table's order
    std::map<int, QAction*> actions_;
    std::map<Menu, QMenu*> menus_;
    std::map<int, QList<QKeySequence>> userKeys_;
};

}  // namespace sonorell::ui
