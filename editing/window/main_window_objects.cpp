// The main window's object commands: Copy, Cut and "Paste Object as new layer" of the Edit
// menu, and the Object menu's exports and "Promote to Layer". The handlers call the current
// object's engine and show its messages. The repository's items are bound by their own file.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <cstring>

#include "editing/current_object.h"
#include "editing/document.h"
#include "editing/editor_helpers.h"
#include "platform/ui.h"
#include "shell/hourglass.h"
#include "editing/window/menu_items.h"
#include "shell/window_hub.h"
#include "editing/window/editing_area.h"
#include "editing/window/objects_area.h"
#include "editing/window/selection_area.h"
#include "shell/canvas_view.h"

namespace {

TFileDialog& ObjectExportDialog() {
    static TFileDialog dialog = [] {
        TFileDialog d;
        // The order of the pairs is tied to the two export handlers: ExportObject(1) preselects
        // PNG and ExportObject(2) preselects BMP.
        d.Filter = "32bitPNG-Objects|*.png|32bitBMP-Objects|*.bmp";
        d.DefaultExt = ".png";
        d.OverwritePrompt = true;
        return d;
    }();
    return dialog;
}

// The colour picture as the clipboard's image.
void PutOnClipboard(const TBitmap& colour) {
    // Without a GUI application there is no clipboard to use, so the cast gives null and the
    // function returns. Other pixel formats are refused because the loop reads exactly three bytes
    // per pixel.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || colour.PixelFormat() != pf24bit) return;
    QImage image(colour.Width(), colour.Height(), QImage::Format_RGB888);
    for (int32_t y = 0; y < colour.Height(); ++y) {
        // Rows are fetched one by one because QImage pads them to a multiple of four bytes: five
        // pixels take 15 bytes in a line of 16.
        const uint8_t* in = colour.ScanLine(y);
        uint8_t* out = image.scanLine(y);
        for (int32_t x = 0; x < colour.Width(); ++x) {
            // Swaps the outer bytes, from the bitmap's blue, green, red to the image's red, green,
            // blue.
            out[3 * x] = in[3 * x + 2];
            out[3 * x + 1] = in[3 * x + 1];
            out[3 * x + 2] = in[3 * x];
        }
    }
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setImage(image);
}

// Finds out by loading the object into an empty bitmap, which keeps a width of 0 when nothing was
// loaded. The cost is a full load at each opening of the Object menu.
bool ObjectFileExists() {
    TBitmap probe;
    LoadObjectBitmap(&probe);
    return probe.Width() > 0;
}

}  // namespace

// Expects the tool bar to exist and the "File" menu to be in place, since "Edit" is put in
// relative to it. Items made with a null handler get no command here.
void TObjectsArea::InitObjectMenus() {
    auto item = [this](QMenu* menu, const char* caption, const char* name, auto handler,
                       const QKeySequence& shortcut = {}) {
        return AddMenuCommand(menu, caption, name, handler, shortcut);
    };
    // "Edit" follows "File"; the work-area commands add their items to it later.
    QMenu* edit = new QMenu("&Edit", Hub().Form());
    edit->setObjectName("Edit1");
    const QList<QAction*> top = Hub().Form()->menuBar()->actions();
    // Inserts before the second menu, so "File, Layer" becomes "File, Edit, Layer". With fewer
    // than two menus the null pointer makes Qt append it.
    Hub().Form()->menuBar()->insertMenu(top.size() > 1 ? top[1] : nullptr, edit);
    Copia1 = item(edit, "Copy", "Copia1", &TObjectsArea::Copia1Click, QKeySequence(Qt::CTRL | Qt::Key_C));
    Copia1->setToolTip("Copy to Object and to Clipboard");
    Taglia1 = item(edit, "Cut", "Taglia1", &TObjectsArea::Taglia1Click, QKeySequence(Qt::CTRL | Qt::Key_X));
    Taglia1->setToolTip("Cut and copy to Object and to Clipboard");
    Pasteasnewlayer1 =
        item(edit, "Paste Object as new layer", "Pasteasnewlayer1", &TObjectsArea::Pasteasnewlayer1Click);
    // The tool button is the same command; both wait for the first object of the run.
    Pasteasnewlayer1->setEnabled(false);
    // Menu and tool bar hold the same QAction, so the one setEnabled call in ObjectArrived
    // switches both.
    Hub().ToolBar_MenuFile->addAction(Pasteasnewlayer1);
    // The button exists only once the action is in the tool bar, so this has to follow addAction.
    if (QWidget* button = Hub().ToolBar_MenuFile->widgetForAction(Pasteasnewlayer1))
        button->setObjectName("toolbutton_paste");

    // insertMenu returns the menu's action, hence the final menu() call to get the menu back. If
    // Maschera1 is null, "Object" goes to the end of the bar.
    Oggetto1 = Hub()
                   .Form()
                   ->menuBar()
                   ->insertMenu(SelectionArea().Maschera1 ? SelectionArea().Maschera1->menuAction() : nullptr,
                                new QMenu("Object", Hub().Form()))
                   ->menu();
    Oggetto1->setObjectName("Oggetto1");
    item(Oggetto1, "Show Objects Repository", "ShowObjectsRepository1", nullptr);
    AddCurrentObjecttoObjectsRepository1 =
        item(Oggetto1, "Add Object to Repository", "AddCurrentObjecttoObjectsRepository1", nullptr);
    QMenu* import = Oggetto1->addMenu("Import Object(s) from");
    import->setObjectName("ImportObjectsfrom1");
    for (const auto& [caption, name] :
         {std::pair{"Zarvo object file(s)", "importaoggetto3"}, std::pair{"Any Image file(s)", "importaimmagine1"},
          std::pair{"Transparent Clipart-file(s)", "importaclipart2"},
          std::pair{"32 bit PNG file(s) with Alpha Channel", "N32bitPNGwithAlphaChannel1"},
          std::pair{"32 bit BMP file(s) with Alpha Channel", "N32bitBMPfileswithAlphaChannel"},
          std::pair{"Clipboard", "Importimagefromclipboardasobject1"}})
        item(import, caption, name, nullptr);
    ExportObjectsto1 = Oggetto1->addMenu("Export Object to");
    ExportObjectsto1->setObjectName("ExportObjectsto1");
    item(ExportObjectsto1, "Zarvo object file", "Salvaoggetto2", nullptr);
    item(ExportObjectsto1, "32 Bit PNG file", "N32BitPNGfile1", &TObjectsArea::N32BitPNGfile1Click);
    item(ExportObjectsto1, "32 Bit BMP file", "N32BitBMPfile", &TObjectsArea::N32BitBMPfileClick);
    item(Oggetto1, "Redefine Object..", "Ridefiniscioggetto1", nullptr);
    // Runs the same handler as "Paste Object as new layer" but is enabled differently:
    // Oggetto1Click looks for a stored object, while the paste item waits for ObjectArrived.
    Creanuovolivello1 = item(Oggetto1, "Promote to Layer", "Creanuovolivello1", &TObjectsArea::Pasteasnewlayer1Click);
    item(Oggetto1, "Objects Factory...", "Creaoggettocalendario2", nullptr);
    QObject::connect(Oggetto1, &QMenu::aboutToShow, Hub().Form(),
                     std::bind_front(&TObjectsArea::Oggetto1Click, &ObjectsArea()));
    InitRepositoryCommands();
    // Sets the first state without waiting for the menu to open. It comes after
    // InitRepositoryCommands because it also updates the repository items.
    Oggetto1Click();
}

void TObjectsArea::Oggetto1Click() {
    EditingArea().ApplyPendingLayerResize();
    // One probe serves the exports, "Promote to Layer" and the repository items, so the object is
    // loaded once per opening.
    const bool object = ObjectFileExists();
    ExportObjectsto1->menuAction()->setEnabled(object);
    Creanuovolivello1->setEnabled(object);
    UpdateRepositoryItems(object);
}

void TObjectsArea::ObjectArrived(TBitmap& object) {
    // Enables the paste item and its tool button; further objects find it already enabled.
    Pasteasnewlayer1->setEnabled(true);
    ShowCurrentObject(object);
}

void TObjectsArea::Copia1Click() {
    if (!PictureLoaded) return;
    TBitmap colour;
    bool copied = false;
    {
        // The inner block ends the hourglass before a message can appear.
        THourglass hourglass;
        copied = CopySelectionToObject(colour);
    }
    if (!copied) {
        MessageDlg(kZeroDimensionText, mtInformation, TMsgDlgButtons{mbOK});
        return;
    }
    // Reached only after a successful copy, so a failed one leaves the clipboard's content alone.
    PutOnClipboard(colour);
}

void TObjectsArea::Taglia1Click() {
    if (!PictureLoaded) return;
    TBitmap colour;
    bool copied = false;
    {
        THourglass hourglass;
        copied = CopySelectionToObject(colour);
        // Cuts only when the copy worked. Otherwise the selected pixels would be gone from the
        // picture without being kept in the object.
        if (copied) CutSelection();
    }
    if (!copied) {
        MessageDlg(kZeroDimensionText, mtInformation, TMsgDlgButtons{mbOK});
        return;
    }
    PutOnClipboard(colour);
    CanvasView().RedrawCanvas(true, false);
}

void TObjectsArea::Pasteasnewlayer1Click() {
    if (!PictureLoaded) return;
    // No layer means there was no object to make it from, which is what the message tells the
    // user.
    if (!NewLayerFromObject(TObjectLayerSource::Menu, "")) MessageDlg(kNoObjectText, mtInformation, TMsgDlgButtons{mbOK});
    CanvasView().RedrawCanvas(true, false);
}

void TObjectsArea::ExportObject(int32_t filterIndex) {
    TFileDialog& dialog = ObjectExportDialog();
    // Set on each call because the dialog is kept between runs and would otherwise still show the
    // filter of the last export.
    dialog.FilterIndex = filterIndex;
    if (!UserInterface().SaveFileDialog(dialog)) return;
    try {
        // Gets just the file name, not the filter index. A failure arrives as an exception and is
        // shown as a message, so it does not leave the menu handler.
        ExportObjectAs32Bit(dialog.FileName);
    } catch (const std::exception& e) {
        MessageDlg(e.what(), mtError, TMsgDlgButtons{mbOK});
    }
}

void TObjectsArea::N32BitPNGfile1Click() { ExportObject(1); }
void TObjectsArea::N32BitBMPfileClick() { ExportObject(2); }
