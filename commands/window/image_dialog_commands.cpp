// The menu items that open the image dialogs: File > "New Picture.." first in File, and
// Edit > "Rescale Project.." and "Change Canvas Size..".
#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "commands/window/new_picture_form.h"
#include "commands/window/resize_form.h"
#include "shell/main_window.h"

void TFormMain_Zarvo::InitImageDialogCommands() {
    InstallNewPictureCreator();
    NewPicture1 = NewMenuAction("New Picture..", "NewPicture1", {});
    const QList<QAction*> items = File1->actions();
    File1->insertAction(items.isEmpty() ? nullptr : items.front(), NewPicture1);
    connect(NewPicture1, &QAction::triggered, this, &TFormMain_Zarvo::NewPicture1Click);

    // In Edit, right after "Resize to Work Area".
    InstallResizeCreator();
    Modifica1 = NewMenuAction("Rescale Project..", "Modifica1", {});
    ResizeCanvas1 = NewMenuAction("Change Canvas Size..", "ResizeCanvas1", {});
    QMenu* edit = nullptr;
    for (QAction* top : menuBar()->actions())
        if (top->menu() && top->menu()->actions().contains(ResizetoWorkArea1)) edit = top->menu();
    if (edit) {
        const QList<QAction*> items = edit->actions();
        const qsizetype at = items.indexOf(ResizetoWorkArea1);
        QAction* before = at >= 0 && at + 1 < items.size() ? items[at + 1] : nullptr;
        edit->insertAction(before, Modifica1);
        edit->insertAction(before, ResizeCanvas1);
    }
    connect(Modifica1, &QAction::triggered, this, &TFormMain_Zarvo::Modifica1Click);
    connect(ResizeCanvas1, &QAction::triggered, this, &TFormMain_Zarvo::ResizeCanvas1Click);
    // Both need a picture.
    const auto follow = [this] {
        for (QAction* a : {Modifica1, ResizeCanvas1}) a->setEnabled(SaveZarvoProject1->isEnabled());
    };
    follow();
    connect(SaveZarvoProject1, &QAction::changed, this, follow);
}
