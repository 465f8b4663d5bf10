// Adding a command to one of the main window's menus: its caption, object name, short cut
// and handler; an item without a handler stays disabled until its command exists.
#pragma once

#include <QAction>
#include <QKeySequence>
#include <QMenu>

#include "shell/main_window.h"

inline QAction* AddMenuCommand(TFormMain_Zarvo* window, QMenu* menu, const char* caption, const char* name,
                               void (TFormMain_Zarvo::*handler)(), const QKeySequence& shortcut = {}) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    if (!shortcut.isEmpty()) action->setShortcut(shortcut);
    if (handler)
        QObject::connect(action, &QAction::triggered, window, handler);
    else
        action->setEnabled(false);
    return action;
}
