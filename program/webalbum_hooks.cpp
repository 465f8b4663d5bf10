#include <QAction>

#include "program/program_start.h"
#include "shell/dialog_factory.h"
#include "shell/window_hub.h"
#include "shell/output_area.h"
#include "webalbum/window/web_gallery_form.h"

// The web album builder's hooks into the editor: File > "Create Web Album.." opens it.
void InstallWebAlbumHooks() {
    InstallWebGalleryForm();
    if (MainWindowHub() && MainWindowHub()->OutputArea().CreateWebAlbum1)
        MainWindowHub()->OutputArea().CreateWebAlbum1->setEnabled(HasDialogCreator("TWebGalleryForm"));
}
