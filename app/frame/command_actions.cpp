/*
 * Builds one QAction for each numbered entry of the command table, puts it in the menu bar (making
 * submenus and radio groups the first time an entry names them), and sends every trigger, and
 * every attached button's click, to the runner given at construction. Actions are kept twice: by
 * id in actions_ for lookup, and in table order in entries_ for update, which sets enabling and
 * ticks from the caller's predicates. A command's keys are the user's list when one is set,
 * otherwise the table's. applyKeys installs them as shortcuts only for frame-scoped commands,
 * while soundWindowCommandFor matches sound-window keys when a key event arrives.
 */
#include "frame/command_actions.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <string>

namespace sonorell::ui {

namespace {

QString translated(const char* context, std::string_view text)
{
    if (text.empty()) return {};
    // translate takes a NUL-terminated string, and a string_view need not end in one, so the text
    // is copied first.
    const std::string source(text);
    return QCoreApplication::translate(context, source.c_str());
}

QList<QKeySequence> tableKeys(const CommandInfo& info)
{
    QList<QKeySequence> keys;
    // At most three keys, in this order: the table's two, then the added one. Empty ones are
    // skipped, so the list may be empty.
    for (std::string_view key : {info.keys[0], info.keys[1], info.addedKey})
        if (!key.empty()) keys << QKeySequence(QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size())));
    return keys;
}

}  // namespace

CommandActions::CommandActions(QMainWindow& window, Runner run) : QObject(&window), run_(std::move(run))
{
    for (const MenuTitle& title : menuBar())
        menus_[title.menu] = window.menuBar()->addMenu(translated("Menu", title.text));
    // Keyed by (menu, submenu name), so every item naming the same pair shares one submenu or
    // group. Top-level items have an empty submenu name, so each menu's top-level radio items
    // share one group too.
    std::map<std::pair<Menu, std::string_view>, QMenu*> submenus;
    std::map<std::pair<Menu, std::string_view>, QActionGroup*> radioGroups;

    for (const CommandInfo& info : commandTable()) {
        if (info.id == cmd::None) continue;
        QAction* action = nullptr;
        if (info.menu == Menu::None) {
            // Not in a menu (button 15, the transport): an action all the same, so that its
            // enabling and its keys live where every other command's do.
            action = new QAction(menuText(info), this);
            action->setEnabled(info.enable == Enable::Always);
        } else {
            QMenu* menu = menus_[info.menu];
            if (!info.submenu.empty()) {
                QMenu*& sub = submenus[{info.menu, info.submenu}];
                if (sub == nullptr) {
                    // Only the entry that creates the submenu can put a separator before it. Later
                    // entries of the same submenu ignore separatorBefore.
                    if (info.separatorBefore) menu->addSeparator();
                    sub = menu->addMenu(translated("Menu", info.submenu));
                }
                menu = sub;
            } else if (info.separatorBefore) {
                menu->addSeparator();
            }
            action = menu->addAction(menuText(info));
            action->setEnabled(!info.startsGrey);
        }
        action->setData(info.id);
        if (info.check != Check::None) action->setCheckable(true);
        if (info.check == Check::Radio) {
            QActionGroup*& group = radioGroups[{info.menu, info.submenu}];
            // Actions in one group are exclusive: checking one unchecks the others.
            if (group == nullptr) group = new QActionGroup(this);
            group->addAction(action);
        }
        const int id = info.id;
        connect(action, &QAction::triggered, this, [this, id] { run_(id); });
        actions_[id] = action;
        entries_.emplace_back(&info, action);
        // applyKeys looks the action up in actions_, so this call must come after the action is
        // stored.
        applyKeys(id);
    }
}

QAction* CommandActions::action(int id) const
{
    const auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

QMenu* CommandActions::menu(Menu menu) const
{
    const auto it = menus_.find(menu);
    return it == menus_.end() ? nullptr : it->second;
}

QString CommandActions::menuText(const CommandInfo& info) { return translated("Command", info.menuText); }

QString CommandActions::plainText(const CommandInfo& info)
{
    QString text = menuText(info);
    // "&&" stands for an ampersand that is not a mnemonic.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    // Example: "Save && Quit..." becomes "Save \x01 Quit...", keeps that form once the single
    // ampersands are removed, then gets its ampersand back and loses the dots: "Save & Quit".
    // "Cu&t" becomes "Cut".
    text.remove('&');
    text.replace(QChar(1), QChar('&'));
    if (text.endsWith(QStringLiteral("..."))) text.chop(3);
    return text;
}

QString CommandActions::toolTip(int id) const
{
    const CommandInfo* info = findCommand(id);
    return info != nullptr ? plainText(*info) : QString();
}

// ---------------------------------------------------------------- keys

QList<QKeySequence> CommandActions::defaultKeys(int id) const
{
    const CommandInfo* info = findCommand(id);
    return info != nullptr ? tableKeys(*info) : QList<QKeySequence>{};
}

void CommandActions::setUserKeys(int id, const QList<QKeySequence>& keys)
{
    // Erasing the entry, rather than storing an empty list, makes keys() fall back to the table's
    // keys.
    if (keys.isEmpty()) userKeys_.erase(id);
    else userKeys_[id] = keys;
    applyKeys(id);
}

QList<QKeySequence> CommandActions::keys(int id) const
{
    const auto it = userKeys_.find(id);
    return it != userKeys_.end() ? it->second : defaultKeys(id);
}

void CommandActions::applyKeys(int id)
{
    QAction* a = action(id);
    const CommandInfo* info = findCommand(id);
    if (a == nullptr || info == nullptr) return;
    // The sound window's keys are looked up by the window itself (soundWindowCommandFor).
    if (info->keyScope == KeyScope::Frame) a->setShortcuts(keys(id));
}

int CommandActions::soundWindowCommandFor(const QKeyEvent& event) const
{
    // Only these four modifiers are kept, so a flag such as Qt::KeypadModifier cannot stop a match
    // with a key from the table.
    const Qt::KeyboardModifiers mods =
        event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const QKeySequence pressed(QKeyCombination(mods, static_cast<Qt::Key>(event.key())));
    // The table is searched in order, so a key given to two sound-window commands runs the earlier
    // one.
    for (const CommandInfo& info : commandTable()) {
        if (info.keyScope != KeyScope::SoundWindow || info.id == cmd::None) continue;
        for (const QKeySequence& key : keys(info.id))
            if (key == pressed) return info.id;
    }
    return cmd::None;
}

// ---------------------------------------------------------------- buttons

void CommandActions::attachButton(int number, QAbstractButton* button)
{
    const CommandInfo* info = commandOnButton(number);
    QAction* a = info != nullptr ? action(info->id) : nullptr;
    // Nothing is attached when the number has no command, the command has no action, or the button
    // is null.
    if (a == nullptr || button == nullptr) return;
    const int id = info->id;
    button->setEnabled(a->isEnabled());
    // QAction::changed fires when the action's enabling changes, so later update() calls reach the
    // button. The button is the context object, so the connection ends with it.
    connect(a, &QAction::changed, button, [a, button] { button->setEnabled(a->isEnabled()); });
    // A click runs the command directly, without triggering the action.
    connect(button, &QAbstractButton::clicked, this, [this, id] { run_(id); });
}

// ---------------------------------------------------------------- state

void CommandActions::update(const std::function<bool(const CommandInfo&)>& available,
                            const std::function<bool(const CommandInfo&)>& checked)
{
    for (const auto& [info, a] : entries_) {
        a->setEnabled(available(*info));
        // checked is only asked about checkable commands, and only when one is given.
        if (checked && info->check != Check::None) a->setChecked(checked(*info));
    }
}

void CommandActions::setText(int id, const QString& text)
{
    // An unknown id is ignored.
    if (QAction* a = action(id)) a->setText(text);
}

}  // namespace sonorell::ui
