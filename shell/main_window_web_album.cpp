// "Create Web Album..": the web album builder window, obtained through the dialog factory and
// shown beside the editor without blocking it.
#include <QAction>
#include <QMenu>

#include "shell/dialog_factory.h"
#include "shell/main_window.h"

void TFormMain_Zarvo::InitWebAlbumCommand() {
    CreateWebAlbum1 = new QAction("Create Web Album..", this);
    CreateWebAlbum1->setObjectName("CreateWebAlbum1");
    File1->insertAction(Exit1, CreateWebAlbum1);
    connect(CreateWebAlbum1, &QAction::triggered, this, &TFormMain_Zarvo::CreateWebAlbum1Click);
    // Until the builder window is installed the factory could only give an empty window.
    CreateWebAlbum1->setEnabled(HasDialogCreator("TWebGalleryForm"));
}

void TFormMain_Zarvo::CreateWebAlbum1Click() {
    WebGalleryForm = GetDialogForm(WebGalleryForm, "TWebGalleryForm");
    WebGalleryForm->setWindowModality(Qt::NonModal);
    WebGalleryForm->show();
    WebGalleryForm->raise();
}
