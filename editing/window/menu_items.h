// Adding a command to one of the main window's menus: its caption, object name, short cut
// and handler; an item without a handler stays disabled until its command exists.
#pragma once

#include <QAction>
#include <QKeySequence>
#include <QMenu>

#include "shell/window_hub.h"

template <class THandler>
QAction* AddMenuCommand(QMenu* menu, const char* caption, const char* name, THandler handler,
                        const QKeySequence& shortcut = {}) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    if (!shortcut.isEmpty()) action->setShortcut(shortcut);
    if constexpr (std::is_same_v<THandler, std::nullptr_t>)
        action->setEnabled(false);
    else if (handler)
        Hub().ConnectHandler(action, handler);
    else
        action->setEnabled(false);
    return action;
}
