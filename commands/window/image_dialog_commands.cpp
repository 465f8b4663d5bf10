// The menu items that open the image dialogs: File > "New Picture.." first in File, and
// Edit > "Rescale Project.." and "Change Canvas Size..".
#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "commands/window/new_picture_form.h"
#include "commands/window/resize_form.h"
#include "shell/window_hub.h"
#include "commands/window/commands_area.h"
#include "shell/projects_area.h"
#include "shell/work_area_menus.h"

void TCommandsArea::InitImageDialogCommands() {
    InstallNewPictureCreator();
    NewPicture1 = Hub().NewMenuAction("New Picture..", "NewPicture1", {});
    const QList<QAction*> items = Hub().File1->actions();
    // With a null position insertAction appends, so an empty File menu works too.
    Hub().File1->insertAction(items.isEmpty() ? nullptr : items.front(), NewPicture1);
    Hub().ConnectHandler(NewPicture1, &TCommandsArea::NewPicture1Click);

    // In Edit, right after "Resize to Work Area".
    InstallResizeCreator();
    Modifica1 = Hub().NewMenuAction("Rescale Project..", "Modifica1", {});
    ResizeCanvas1 = Hub().NewMenuAction("Change Canvas Size..", "ResizeCanvas1", {});
    QMenu* edit = nullptr;
    // Edit is found by the item it contains, not by its title, so "Resize to Work Area" must
    // already be in its menu when this runs.
    for (QAction* top : Hub().Form()->menuBar()->actions())
        if (top->menu() && top->menu()->actions().contains(WorkAreaMenus().ResizetoWorkArea1)) edit = top->menu();
    if (edit) {
        const QList<QAction*> items = edit->actions();
        const qsizetype at = items.indexOf(WorkAreaMenus().ResizetoWorkArea1);
        // A null position appends: with the item at index 3 of 4, there is no index 4 and both new
        // items go to the end. Both are inserted before the same action, so the one added first
        // stays above the other.
        QAction* before = at >= 0 && at + 1 < items.size() ? items[at + 1] : nullptr;
        edit->insertAction(before, Modifica1);
        edit->insertAction(before, ResizeCanvas1);
    }
    Hub().ConnectHandler(Modifica1, &TCommandsArea::Modifica1Click);
    Hub().ConnectHandler(ResizeCanvas1, &TCommandsArea::ResizeCanvas1Click);
    // Both need a picture.
    const auto follow = [this] {
        // The save item's enabled state stands for "a picture is open" and is copied to both
        // items.
        for (QAction* a : {Modifica1, ResizeCanvas1}) a->setEnabled(ProjectsArea().SaveZarvoProject1->isEnabled());
    };
    // The signal reports later changes only, so the present state is taken over once by hand.
    follow();
    QObject::connect(ProjectsArea().SaveZarvoProject1, &QAction::changed, Hub().Form(), follow);
}
