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
    const std::string source(text);
    return QCoreApplication::translate(context, source.c_str());
}

QKeySequence keyOf(std::string_view key)
{
    return QKeySequence(QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size())));
}

QList<QKeySequence> tableKeys(const CommandInfo& info, bool standard)
{
    QList<QKeySequence> keys;
    for (std::string_view key : {info.keys[0], info.keys[1], info.addedKey})
        if (!key.empty()) keys << keyOf(key);
    if (standard && !info.standardKey.empty()) keys << keyOf(info.standardKey);
    return keys;
}

QString keysText(const QList<QKeySequence>& keys)
{
    QStringList texts;
    for (const QKeySequence& key : keys) texts << key.toString(QKeySequence::NativeText);
    return texts.join(QStringLiteral(", "));
}

}  // namespace

CommandActions::CommandActions(QMainWindow& window, Runner run) : QObject(&window), run_(std::move(run))
{
    for (const MenuTitle& title : menuBar())
        menus_[title.menu] = window.menuBar()->addMenu(translated("Menu", title.text));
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
            // A frame key without a menu item (Ctrl+0) needs the action in the window for
            // its shortcut to work.
            if (info.keyScope == KeyScope::Frame && !info.keys[0].empty()) window.addAction(action);
        } else {
            QMenu* menu = menus_[info.menu];
            if (!info.submenu.empty()) {
                QMenu*& sub = submenus[{info.menu, info.submenu}];
                if (sub == nullptr) {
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
        if (info.withStandardKeys) action->setVisible(false);
        if (info.check != Check::None) action->setCheckable(true);
        if (info.check == Check::Radio) {
            QActionGroup*& group = radioGroups[{info.menu, info.submenu}];
            if (group == nullptr) group = new QActionGroup(this);
            group->addAction(action);
        }
        const int id = info.id;
        connect(action, &QAction::triggered, this, [this, id] { run_(id); });
        actions_[id] = action;
        texts_[id] = action->text();
        entries_.emplace_back(&info, action);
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
    text.remove('&');
    text.replace(QChar(1), QChar('&'));
    if (text.endsWith(QStringLiteral("..."))) text.chop(3);
    return text;
}

QString CommandActions::toolTip(int id) const
{
    const CommandInfo* info = findCommand(id);
    if (info == nullptr) return {};
    const QList<QKeySequence> shown = keys(id);
    if (!standardKeys_ || shown.isEmpty()) return plainText(*info);
    return QStringLiteral("%1 (%2)").arg(plainText(*info), keysText(shown));
}

// ---------------------------------------------------------------- keys

void CommandActions::setStandardKeys(bool on)
{
    standardKeys_ = on;
    for (const auto& [info, a] : entries_) {
        if (info->withStandardKeys) a->setVisible(on);
        applyKeys(info->id);
    }
}

QList<QKeySequence> CommandActions::defaultKeys(int id) const
{
    const CommandInfo* info = findCommand(id);
    return info != nullptr ? tableKeys(*info, standardKeys_) : QList<QKeySequence>{};
}

void CommandActions::setUserKeys(int id, const QList<QKeySequence>& keys)
{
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
    applyText(id);
}

void CommandActions::applyText(int id)
{
    QAction* a = action(id);
    const CommandInfo* info = findCommand(id);
    if (a == nullptr || info == nullptr) return;
    QString shown = texts_[id];
    // A tab in the text makes the menu show what follows it instead of the first key: an
    // item with a standard key shows all its keys ("Ctrl+N" beside a classic one).
    if (standardKeys_ && !info->standardKey.empty() && info->menu != Menu::None && info->keyScope == KeyScope::Frame &&
        !keys(id).isEmpty())
        shown += QChar('\t') + keysText(keys(id));
    a->setText(shown);
}

int CommandActions::soundWindowCommandFor(const QKeyEvent& event) const
{
    const Qt::KeyboardModifiers mods =
        event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const QKeySequence pressed(QKeyCombination(mods, static_cast<Qt::Key>(event.key())));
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
    if (a == nullptr || button == nullptr) return;
    const int id = info->id;
    button->setEnabled(a->isEnabled());
    connect(a, &QAction::changed, button, [a, button] { button->setEnabled(a->isEnabled()); });
    connect(button, &QAbstractButton::clicked, this, [this, id] { run_(id); });
}

// ---------------------------------------------------------------- state

void CommandActions::update(const std::function<bool(const CommandInfo&)>& available,
                            const std::function<bool(const CommandInfo&)>& checked)
{
    for (const auto& [info, a] : entries_) {
        a->setEnabled(available(*info));
        if (checked && info->check != Check::None) a->setChecked(checked(*info));
    }
}

void CommandActions::setText(int id, const QString& text)
{
    if (action(id) == nullptr) return;
    texts_[id] = text;
    applyText(id);
}

QString CommandActions::text(int id) const
{
    const auto it = texts_.find(id);
    return it == texts_.end() ? QString() : it->second;
}

}  // namespace sonorell::ui
