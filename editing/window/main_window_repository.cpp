// The Object menu's repository commands: showing the "Objects Repository", adding the current
// object to it, the imports of object files, pictures, cliparts, 32-bit pictures and the
// clipboard, saving the current object as a file, and opening the "Objects Factory" and
// "Redefine object" windows. Each import makes the first chosen file the current object and
// adds every chosen file to the repository.
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QListWidget>
#include <QMimeData>
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "editing/current_object.h"
#include "editing/editor_helpers.h"
#include "editing/image_layers.h"
#include "editing/objects_repository.h"
#include "editing/window/objects_factory_form.h"
#include "editing/window/objects_repository_form.h"
#include "editing/window/redefine_object_form.h"
#include "effects/pixel_access.h"
#include "io/editor/picture_loader.h"
#include "platform/ui.h"
#include "platform/vcl_bitmap.h"
#include "shell/dialog_factory.h"
#include "shell/hourglass.h"
#include "shell/window_hub.h"
#include "commands/window/commands_area.h"
#include "editing/window/layers_area.h"
#include "editing/window/objects_area.h"

const char kClipboard32BitQuestion[] =
    "Zarvo has detected that the clipboard content is a 32bit picture , do you want Zarvo try to read the mask "
    "information for this picture ?";

namespace {

// The object imports' open dialog: pictures, selections, object files and the two 32-bit kinds.
constexpr int32_t kObjectFilesFilter = 3, kPng32Filter = 4, kBmp32Filter = 5;

TFileDialog& ObjectImportDialog() {
    static TFileDialog dialog = [] {
        TFileDialog d;
        d.Filter =
            "Images/clipart|*.jpg;*.jpeg;*.png;*.bmp;*.tif;*.tiff;*.gif;*.pcx;*.tga|"
            "Selections|*.bmp;*.png;*.jpg;*.jpeg;*.tif;*.tiff|Zarvo Objects|*.obf|"
            "PNG 32 bit with Alpha Channel|*.png|BMP 32 bit with Alpha Channel|*.bmp";
        d.AllowMultiSelect = true;
        return d;
    }();
    return dialog;
}

TFileDialog& ObjectSaveDialog() {
    static TFileDialog dialog = [] {
        TFileDialog d;
        d.Filter = "Zarvo objects|*.obf|Selections|*.bmp";
        d.DefaultExt = ".obf";
        d.OverwritePrompt = true;
        return d;
    }();
    return dialog;
}

// The chosen files of an open dialog, or none after Cancel. The filter entry goes back to
// the first one whatever the answer.
std::vector<std::string> ChooseObjectFiles(int32_t filterIndex, const std::string& initialDir = {}) {
    TFileDialog& dialog = ObjectImportDialog();
    dialog.FilterIndex = filterIndex;
    if (!initialDir.empty()) dialog.InitialDir = initialDir;
    const bool chosen = UserInterface().OpenFileDialog(dialog);
    dialog.FilterIndex = 1;
    if (!chosen) return {};
    return dialog.Files.empty() ? std::vector<std::string>{dialog.FileName} : dialog.Files;
}

std::string UpperExtension(const std::string& file) {
    std::string extension = std::filesystem::path(file).extension().string();
    for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return extension;
}

void ReportError(const std::exception& error) { MessageDlg(error.what(), mtError, TMsgDlgButtons{mbOK}); }

// The clipboard's picture as an object: opaque, or with the picture's transparency as the mask
// when readMask is set.
void ObjectFromImage(const QImage& image, bool readMask, TBitmap& object) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const int32_t w = argb.width(), h = argb.height();
    object.SetPixelFormat(pf24bit);
    object.SetSize(2 * w, h);
    for (int32_t y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        uint8_t* colour = object.ScanLine(y);
        uint8_t* mask = colour + 3 * static_cast<size_t>(w);
        for (int32_t x = 0; x < w; ++x) {
            colour[3 * x] = static_cast<uint8_t>(qBlue(in[x]));
            colour[3 * x + 1] = static_cast<uint8_t>(qGreen(in[x]));
            colour[3 * x + 2] = static_cast<uint8_t>(qRed(in[x]));
            // The mask marks the object with 0: an opaque pixel belongs to it entirely.
            const uint8_t m = readMask ? static_cast<uint8_t>(255 - qAlpha(in[x])) : 0;
            std::fill_n(mask + 3 * x, 3, m);
        }
    }
}

}  // namespace

void TObjectsArea::InitRepositoryCommands() {
    auto bind = [this](const char* name, auto handler) {
        if (auto* action = Hub().Form()->findChild<QAction*>(name)) {
            Hub().ConnectHandler(action, handler);
            action->setEnabled(true);
        }
    };
    bind("ShowObjectsRepository1", &TObjectsArea::ShowObjectsRepository1Click);
    bind("AddCurrentObjecttoObjectsRepository1", &TObjectsArea::AddCurrentObjecttoObjectsRepository1Click);
    bind("importaoggetto3", &TObjectsArea::importaoggetto3Click);
    bind("importaimmagine1", &TObjectsArea::importaimmagine1Click);
    bind("importaclipart2", &TObjectsArea::importaclipart2Click);
    bind("N32bitPNGwithAlphaChannel1", &TObjectsArea::N32bitPNGwithAlphaChannel1Click);
    bind("N32bitBMPfileswithAlphaChannel", &TObjectsArea::N32bitBMPfileswithAlphaChannelClick);
    bind("Importimagefromclipboardasobject1", &TObjectsArea::Importimagefromclipboardasobject1Click);
    bind("Salvaoggetto2", &TObjectsArea::Salvaoggetto2Click);
    bind("Ridefiniscioggetto1", &TObjectsArea::Ridefiniscioggetto1Click);
    bind("Creaoggettocalendario2", &TObjectsArea::Creaoggettocalendario2Click);
    InstallObjectsFactoryCreator();
}

void TObjectsArea::UpdateRepositoryItems(bool objectExists) {
    AddCurrentObjecttoObjectsRepository1->setEnabled(objectExists);
    if (auto* action = Hub().Form()->findChild<QAction*>("Ridefiniscioggetto1")) action->setEnabled(objectExists);
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    if (auto* action = Hub().Form()->findChild<QAction*>("Importimagefromclipboardasobject1"))
        action->setEnabled(data != nullptr && data->hasImage());
}

void TObjectsArea::ShowObjectsRepository(bool rebuildWhenVisible) {
    if (!Objectsform) Objectsform = new TObjectsform(&Hub());
    if (rebuildWhenVisible && Objectsform->isVisible()) {
        Objectsform->RefreshObjectList();
        Objectsform->ListView1->viewport()->update();
        return;
    }
    Objectsform->show();
    Objectsform->raise();
}

void TObjectsArea::ShowObjectsRepository1Click() { ShowObjectsRepository(false); }

void TObjectsArea::ImportObjectFiles(const std::vector<std::string>& files, int32_t kind) {
    TObjectImportResult result;
    try {
        THourglass hourglass;
        result = ImportFilesIntoRepository(ObjectStreams, files, false, kind);
    } catch (const std::exception& e) {
        // The objects added before the unreadable file stay.
        ReportError(e);
    }
    for (size_t i = 0; i < result.Not32Bit.size(); ++i) MessageDlg(kNot32BitMessage, mtInformation, TMsgDlgButtons{mbOK});
    if (result.Skipped) MessageDlg(kRepositoryFullMessage, mtInformation, TMsgDlgButtons{mbOK});
}

void TObjectsArea::AddCurrentObjecttoObjectsRepository1Click() {
    ImportObjectFiles({ObjectBitmapFileName()}, oikObjectFile);
    ShowObjectsRepository(true);
}

void TObjectsArea::importaoggetto3Click() {
    const std::vector<std::string> files = ChooseObjectFiles(kObjectFilesFilter);
    if (files.empty()) return;
    try {
        THourglass hourglass;
        TBitmap object;
        object.LoadFromFile(files.front());
        ConvertPixelFormat(object, pf24bit);
        SaveObjectBitmap(object);
    } catch (const std::exception& e) {
        ReportError(e);
        return;
    }
    ImportObjectFiles(files, oikObjectFile);
    ShowObjectsRepository(false);
}

void TObjectsArea::ImportPicturesAsObjects(bool clipart) {
    ImportInProgress = false;
    const std::vector<std::string> files = ChooseObjectFiles(1, LayersArea().LastObjectsFolder);
    if (!files.empty()) {
        LayersArea().LastObjectsFolder = std::filesystem::path(files.front()).parent_path().string();
        bool loaded = false;
        try {
            THourglass hourglass;
            TBitmap object;
            LoadPictureToBitmap(object, files.front(), {});
            ConvertPixelFormat(object, pf24bit);
            if (!object.Empty()) {
                const uint8_t* corner = object.ScanLine(0);  // blue, green, red
                AppendColorKeyMask(object, clipart, corner[2] | (corner[1] << 8) | (corner[0] << 16));
                SaveObjectBitmap(object);
                loaded = true;
            }
        } catch (const std::exception& e) {
            ReportError(e);
        }
        if (loaded) ImportObjectFiles(files, clipart ? oikClipart : oikPicture);
    }
    ShowObjectsRepository(false);
}

void TObjectsArea::importaimmagine1Click() { ImportPicturesAsObjects(false); }
void TObjectsArea::importaclipart2Click() { ImportPicturesAsObjects(true); }

void TObjectsArea::Import32BitObjects(bool png) {
    const std::vector<std::string> files = ChooseObjectFiles(png ? kPng32Filter : kBmp32Filter);
    if (files.empty()) return;
    if (UpperExtension(files.front()) != (png ? ".PNG" : ".BMP")) return;
    bool made = false;
    try {
        THourglass hourglass;
        made = ImportObjectFrom32Bit(files.front(), png);
    } catch (const std::exception& e) {
        ReportError(e);
        return;
    }
    if (!made) MessageDlg(kNot32BitMessage, mtInformation, TMsgDlgButtons{mbOK});
    ImportObjectFiles(files, png ? oikPng32 : oikBmp32);
    ShowObjectsRepository(false);
}

void TObjectsArea::N32bitPNGwithAlphaChannel1Click() { Import32BitObjects(true); }
void TObjectsArea::N32bitBMPfileswithAlphaChannelClick() { Import32BitObjects(false); }

void TObjectsArea::Importimagefromclipboardasobject1Click() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QImage image = clipboard ? clipboard->image() : QImage();
    if (image.isNull() || image.width() < 1 || image.height() < 1) {
        MessageDlg(kNoObjectText, mtInformation, TMsgDlgButtons{mbOK});
        return;
    }
    bool readMask = false;
    if (image.hasAlphaChannel())
        readMask = MessageDlg(kClipboard32BitQuestion, mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) == mrYes;
    TBitmap object;
    ObjectFromImage(image, readMask, object);
    SaveObjectBitmap(object);
}

void TObjectsArea::Salvaoggetto2Click() {
    TFileDialog& dialog = ObjectSaveDialog();
    if (!UserInterface().SaveFileDialog(dialog)) return;
    try {
        TBitmap object;
        LoadObjectBitmap(&object);
        if (object.Empty()) {
            MessageDlg(kNoObjectText, mtInformation, TMsgDlgButtons{mbOK});
            return;
        }
        object.SaveToFile(dialog.FileName);
    } catch (const std::exception& e) {
        ReportError(e);
    }
}

void TObjectsArea::Creaoggettocalendario2Click() {
    Calendarform = CommandsArea().GetDialogForm(Calendarform, "TCalendarform");
    Calendarform->show();
    Calendarform->raise();
}

void TObjectsArea::Ridefiniscioggetto1Click() {
    // A new window each time, shown without blocking the editor.
    auto* form = new TForm4(Hub().Form());
    form->setWindowFlag(Qt::Window, true);
    form->show();
}
