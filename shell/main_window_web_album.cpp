// "Create Web Album..": the web album builder window, obtained through the dialog factory and
// shown beside the editor without blocking it.
#include <QAction>
#include <QMenu>

#include "shell/dialog_factory.h"
#include "shell/window_hub.h"
#include "commands/window/commands_area.h"
#include "shell/output_area.h"

void TOutputArea::InitWebAlbumCommand() {
    CreateWebAlbum1 = new QAction("Create Web Album..", Hub().Form());
    CreateWebAlbum1->setObjectName("CreateWebAlbum1");
    Hub().File1->insertAction(Hub().Exit1, CreateWebAlbum1);
    Hub().ConnectHandler(CreateWebAlbum1, &TOutputArea::CreateWebAlbum1Click);
    // Until the builder window is installed the factory could only give an empty window.
    CreateWebAlbum1->setEnabled(HasDialogCreator("TWebGalleryForm"));
}

void TOutputArea::CreateWebAlbum1Click() {
    WebGalleryForm = CommandsArea().GetDialogForm(WebGalleryForm, "TWebGalleryForm");
    WebGalleryForm->setWindowModality(Qt::NonModal);
    WebGalleryForm->show();
    WebGalleryForm->raise();
}
