#include <QAction>

#include "program/program_start.h"
#include "shell/dialog_factory.h"
#include "shell/main_window.h"
#include "webalbum/window/web_gallery_form.h"

// The web album builder's hooks into the editor: File > "Create Web Album.." opens it.
void InstallWebAlbumHooks() {
    InstallWebGalleryForm();
    if (FormMain_Zarvo && FormMain_Zarvo->CreateWebAlbum1)
        FormMain_Zarvo->CreateWebAlbum1->setEnabled(HasDialogCreator("TWebGalleryForm"));
}
