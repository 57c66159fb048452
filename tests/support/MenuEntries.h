#pragma once
// What a menu shows its user: each entry's name as it is read out (the text drawn, "&"
// marks resolved), and the entries that would give a keyboard shortcut.

#include <QAccessible>
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QStringList>

namespace MenuEntries {

// Empty when the menu has no accessible interface.
inline QStringList shownNames(QMenu *menu)
{
    QStringList names;
    QAccessibleInterface *items = QAccessible::queryAccessibleInterface(menu);
    for (int i = 0; items && i < items->childCount(); ++i)
        names.append(items->child(i)->text(QAccessible::Name));
    return names;
}

inline QStringList withShortcut(QMenu *menu)
{
    QStringList texts;
    for (QAction *entry : menu->actions())
        if (!QKeySequence::mnemonic(entry->text()).isEmpty())
            texts.append(entry->text());
    return texts;
}

} // namespace MenuEntries
