// File > "File Associations..": the editor becomes the current user's default program for
// the picture types, after the user agrees.
#include <QAction>
#include <QCoreApplication>
#include <QMenu>

#include "platform/ui.h"
#include "shell/options_area.h"
#include "shell/services/associations.h"

void TOptionsArea::InitAssociationControls() {
    FileAssociations1 = Hub().NewMenuAction("File Associations..", "FileAssociations1");
    Hub().File1->insertAction(Hub().Exit1, FileAssociations1);
    Hub().File1->insertSeparator(Hub().Exit1);
    Hub().ConnectHandler(FileAssociations1, &TOptionsArea::FileAssociations1Click);
}

void TOptionsArea::FileAssociations1Click() {
    if (MessageDlg(kFileAssociationsQuestion, mtConfirmation, {mbYes, mbNo}) != mrYes) return;
    // Written for this user only, so no administrator's rights are needed.
    try {
        WriteFileAssociations(QCoreApplication::applicationFilePath().toStdString(), UserDataHome());
        MessageDlg("Zarvo now opens these picture files for you; your file manager may need a new start to show it.",
                   mtInformation, {mbOK});
    } catch (const std::exception& error) {
        MessageDlg(std::string("The file associations could not be made: ") + error.what(), mtError, {mbOK});
    }
}
