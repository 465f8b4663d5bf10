// File > "File Associations..": the editor becomes the current user's default program for
// the picture types, after the user agrees.
#include <QAction>
#include <QCoreApplication>
#include <QMenu>

#include "platform/ui.h"
#include "shell/main_window.h"
#include "shell/services/associations.h"

void TFormMain_Zarvo::InitAssociationControls() {
    FileAssociations1 = NewMenuAction("File Associations..", "FileAssociations1");
    File1->insertAction(Exit1, FileAssociations1);
    File1->insertSeparator(Exit1);
    connect(FileAssociations1, &QAction::triggered, this, &TFormMain_Zarvo::FileAssociations1Click);
}

void TFormMain_Zarvo::FileAssociations1Click() {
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
