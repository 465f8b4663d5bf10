// File > "Save Picture to file..": the composed picture written to a picture file, through
// the save dialog of the user-interface seam (the default style) or the program's own
// "Save Picture to File" dialog.
#include <QAction>
#include <QDir>
#include <QMenu>
#include <QTabBar>
#include <QToolBar>
#include <filesystem>

#include "commands/window/save_picture_form.h"
#include "editing/composition.h"
#include "editing/document.h"
#include "editing/undo_ring.h"
#include "io/editor/save_picture.h"
#include "io/format_registry.h"
#include "io/imvora_io.h"
#include "platform/debug_log.h"
#include "platform/ui.h"
#include "platform/widgets/save_dialog_advanced.h"
#include "shell/dialog_factory.h"
#include "shell/editor_state.h"
#include "shell/window_hub.h"
#include "commands/window/commands_area.h"
#include "shell/output_area.h"
#include "shell/projects_area.h"
#include "shell/services/app_paths.h"
#include "shell/services/settings_store.h"
#include "shell/services/utility_routines.h"

namespace fs = std::filesystem;

namespace {

bool FolderExists(const std::string& folder) {
    std::error_code error;
    return !folder.empty() && fs::is_directory(folder, error);
}

std::string FolderOf(const std::string& fileName) { return fs::path(fileName).parent_path().string(); }

}  // namespace

void TOutputArea::InitSaveControls() {
    Salvasufile1 = Hub().NewMenuAction("Save Picture to file..", "Salvasufile1", QKeySequence(Qt::CTRL | Qt::Key_S));
    // Right after the project commands' first item, before "Save Zarvo Project..".
    Hub().File1->insertAction(ProjectsArea().SaveZarvoProject1, Salvasufile1);
    // The file bar's button is the item itself, so both are always enabled together.
    Hub().ToolBar_MenuFile->addAction(Salvasufile1);
    Hub().ConnectHandler(Salvasufile1, &TOutputArea::SaveFileBtnClick);
    // The picture can be saved exactly while a project is open, as its project can.
    Salvasufile1->setEnabled(ProjectsArea().SaveZarvoProject1->isEnabled());
    QObject::connect(ProjectsArea().SaveZarvoProject1, &QAction::changed, Hub().Form(),
                     [this] { Salvasufile1->setEnabled(ProjectsArea().SaveZarvoProject1->isEnabled()); });

    SaveImvoraDialog1.Title = "Save Picture to file";
    SaveImvoraDialog1.Filter = kSavePictureFilter;
    SaveImvoraDialog1.FilterIndex = 0;
    SaveImvoraDialog1.OverwritePrompt = true;
}

void TOutputArea::SaveFileBtnClick() { Salvasufile1Click(); }

void TOutputArea::Salvasufile1Click() {
    if (!PictureLoaded) return;
    if (SaveDialogStyle != 0) SavePictureOwnStyle();
    else SavePictureSystemStyle();
}

void TOutputArea::SavePictureSystemStyle() {
    if (UndoHooks.ApplyPendingLayerResize) UndoHooks.ApplyPendingLayerResize();

    const std::string ext = ProposedSaveExtension(CurrentFileName);
    TFileDialog& dialog = SaveImvoraDialog1;
    dialog.DefaultExt = ext;
    dialog.FileName = ProposedSaveFileName(CurrentFileName);
    dialog.FilterIndex = SaveFilterIndexOfExtension(ext);
    std::string folder = FolderOf(CurrentFileName);
    if (!FolderExists(folder)) {
        const std::string current = FolderExists(dialog.InitialDir) ? dialog.InitialDir : QDir::currentPath().toStdString();
        RegReadString("SaveDialog", "last_directory", current, folder);
        if (!FolderExists(folder)) folder = QDir::homePath().toStdString();
    }
    dialog.InitialDir = folder;

    const TSavePictureDefaults defaults{BackgroundBitmap.Width(), BackgroundBitmap.Height(), PictureDpiX,
                                        PictureDpiY, RegReadInteger("general_settings", "Last_JPEG_Qty", 92)};
    TPictureSave save(ComposedPicture(), SourceFileName, defaults);
    save.IO().PreviewsParams |= PreviewsParamBit(ioppDefaultLockPreview);
    save.IO().SetSimplifiedParamsDialogs(false);

    // "Advanced.." shows the options of the file type the dialog would save now, on the
    // engine that writes the file, so that what the person chooses there is what is written.
    const TSaveDialogAdvanced advanced([&save](const std::string& name) {
        const TIEFileFormatInfo* format = FindFileFormatByExtension(ExtractFileExt(name));
        if (format == nullptr || format->DialogPages == 0) {
            MessageDlg("\"" + ExtractFileExt(name) + "\" files have no options to choose.", mtInformation, {mbOK});
            return;
        }
        save.IO().DoPreviews(format->DialogPages);
    });
    if (!UserInterface().SaveFileDialog(dialog)) return;
    try {
        RegWriteInteger("general_settings", "Last_JPEG_Qty", save.JpegQuality());
    } catch (const std::exception& error) {
        WriteDebugLog(std::string("Last_JPEG_Qty not kept: ") + error.what());
    }

    // A failed write leaves the user's file, the project's names and its state as they were.
    const std::string fileName = dialog.FileName;
    try {
        save.Write(fileName);
    } catch (const std::exception& error) {
        MessageDlg(error.what(), mtError, {mbOK});
        return;
    }
    CurrentFileName = fileName;
    SourceFileName = SourceAfterSave(SourceFileName, CurrentFileName);
    ProjectSaved = true;
    PictureByteSize = GetFileSizeByName(CurrentFileName);
    Hub().UpdateCaption();
    if (ProjectsArea().ProjectTabs && CurrentProject >= 1 && CurrentProject <= ProjectsArea().ProjectTabs->count())
        ProjectsArea().ProjectTabs->setTabText(CurrentProject - 1,
                                               QString::fromStdString(fs::path(CurrentFileName).filename().string()));
    RegWriteString("SaveDialog", "last_directory", FolderOf(CurrentFileName));
}

void TOutputArea::SavePictureOwnStyle() {
    if (UndoHooks.ApplyPendingLayerResize) UndoHooks.ApplyPendingLayerResize();
    InstallSavePictureCreator();
    // The dialog takes the picture from this file and does its own writing.
    try {
        PictureForOutput().SaveToFile(WorkDir + "savebitmap.bmp");
    } catch (const std::exception& error) {
        MessageDlg(std::string("Cannot prepare the picture for saving.\n") + error.what(), mtError, {mbOK});
        return;
    }
    const bool open = Form5 != nullptr;
    Form5 = CommandsArea().GetDialogForm(Form5, "TForm5");
    // A dialog already open saves the picture as it is now, for the project current now.
    if (auto* form = qobject_cast<TForm5*>(Form5.data()); form && open) form->ReloadPicture();
    Form5->show();
    Form5->raise();
}
