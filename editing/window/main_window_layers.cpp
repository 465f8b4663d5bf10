// The main window's "Layer" menu: image layers, text layers and the group. The handlers
// gather what the window knows and call the layer operations of the editing engine. Items
// whose command needs a part of the editor that is not there yet (the Layers window, the
// current object, the layer painting, the 32-bit resampler) are shown disabled.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QSpinBox>
#include <filesystem>

#include "editing/current_object.h"
#include "editing/document.h"
#include "editing/editor_helpers.h"
#include "shell/services/app_paths.h"
#include "editing/image_layers.h"
#include "editing/layer_files.h"
#include "editing/layer_groups.h"
#include "editing/text_layer_undo.h"
#include "editing/text_layers.h"
#include "editing/undo_ring.h"
#include "editing/window/group_layers_dialog.h"
#include "editing/window/insert_text_form.h"
#include "editing/window/new_layer_form.h"
#include "effects/pixel_access.h"
#include "io/editor/picture_loader.h"
#include "platform/streams.h"
#include "platform/ui.h"
#include "shell/hourglass.h"
#include "shell/window_hub.h"
#include "commands/window/commands_area.h"
#include "editing/window/editing_area.h"
#include "editing/window/layers_area.h"
#include "shell/canvas_view.h"
#include "shell/floating_area.h"

namespace {

// The open dialog of the layer imports, kept between runs like its component.
TFileDialog& OpenDialog2() {
    // The lambda runs on the first call and later calls return the same object. What a caller
    // writes into InitialDir or FilterIndex therefore stays for the next run, and both import
    // commands share it.
    static TFileDialog dialog = [] {
        TFileDialog d;
        // Captions and patterns alternate, and FilterIndex counts the pairs from 1. The 32 bit PNG
        // pair is the fourth, which ImportPngLayers selects by number, so moving the pairs means
        // changing that number too.
        d.Filter =
            "All pictures|*.jpg;*.jpeg;*.png;*.bmp;*.tif;*.tiff;*.gif;*.pcx;*.tga|JPEG pictures|*.jpg;*.jpeg|"
            "Bitmaps|*.bmp|32 bit PNG with alpha channel|*.png|All files|*.*";
        d.AllowMultiSelect = true;
        return d;
    }();
    return dialog;
}

// A bare file name has no parent and gives an empty string; the import handlers then leave the
// dialog's InitialDir as it was.
std::string FolderOf(const std::string& file) { return std::filesystem::path(file).parent_path().string(); }
// Drops the folder and the last extension, so "pics/rose.v2.png" becomes the layer name "rose.v2".
std::string NameOf(const std::string& file) { return std::filesystem::path(file).stem().string(); }

// The items the layers' state enables, with their condition.
bool AnyLayer() { return LayerCount > 0 || TextLayerCount > 0; }
// Both parts must hold: a positive CurrentLayer without layers does not count, nor do layers with
// CurrentLayer at 0.
bool ImageLayerCurrent() { return LayerCount > 0 && CurrentLayer > 0; }

}  // namespace

// The object names given here are the link to the rest of the code. ImageLayer1Click finds the
// items by them to switch their state, and InitPalettes finds "ShowLayerWindow1" and "Rename1" to
// give them their command. It has to run after this method, or it finds neither and both stay
// disabled.
void TLayersArea::InitLayerMenu() {
    ImageLayer1 = Hub().Form()->menuBar()->addMenu("Layer");
    ImageLayer1->setObjectName("ImageLayer1");
    // Adds an item; a null handler leaves it disabled for good.
    auto item = [this](QMenu* menu, const char* caption, const char* name, auto handler) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(name);
        // This is an ordinary if inside a generic lambda, so the ConnectHandler call must also
        // compile when the handler is nullptr, though it is not run then.
        if (handler)
            Hub().ConnectHandler(action, handler);
        else
            action->setEnabled(false);
        // Records whether the item has a command. ImageLayer1Click enables an item by name only
        // when this is true, so code that binds a command later must set it as well.
        action->setProperty("ztConnected", handler != nullptr);
        return action;
    };
    // The names matter for "Position1" and "GroupedPosition1", which ImageLayer1Click looks up as
    // menus.
    auto submenu = [](QMenu* parent, const char* caption, const char* name) {
        QMenu* menu = parent->addMenu(caption);
        menu->setObjectName(name);
        return menu;
    };
    // Starts disabled; InitPalettes connects and enables it. No rule in ImageLayer1Click touches
    // it, so it then stays enabled even without a picture.
    item(ImageLayer1, "Show Layers Window", "ShowLayerWindow1", nullptr);
    QMenu* image = submenu(ImageLayer1, "Image Layer", "ImageLayer2");
    QMenu* create = submenu(image, "Create New", "CreateNew1");
    item(create, "Blank Layer..", "BlankLayer1", &TLayersArea::BlankLayer1Click);
    item(create, "From Current Object", "FromCurrentObject1", nullptr);
    item(create, "From Background", "FromBackground1", &TLayersArea::FromBackground1Click);
    item(create, "From Current Text Layer", "FromCurrentTextLayer1", nullptr);
    item(create, "From any File..", "FromFile1", &TLayersArea::FromFile1Click);
    item(create, "From Picture Frame PNG..", "FromZarvoFramefile1", nullptr);
    item(create, "From 32 bit PNG with alpha channel..", "From32bitPNGwithalphachannel1",
         &TLayersArea::From32bitPNGwithalphachannel1Click);
    item(create, "Paste from Clipboard as new Layer", "PastefromClipboard1", &TLayersArea::PastefromClipboard1Click);
    item(image, "Rename..", "Rename1", nullptr);
    item(image, "Duplicate", "Duplicate1", &TLayersArea::Duplicate1Click);
    QMenu* position = submenu(image, "Position", "Position1");
    item(position, "Center", "AlignCenter1", &TLayersArea::AlignCenter1Click);
    item(position, "Center Horizontally", "CenterHorizontally1", &TLayersArea::CenterHorizontally1Click);
    item(position, "Center Vertically", "CenterVertically1", &TLayersArea::CenterVertically1Click);
    item(position, "Align to Left", "AligntoLeft1", &TLayersArea::AlignLeft1Click);
    item(position, "Align to Right", "AligntoRight1", &TLayersArea::AlignRight1Click);
    item(position, "Align to Top", "AligntoTop1", &TLayersArea::AlignTop1Click);
    item(position, "Align to Bottom", "AligntoBottom1", &TLayersArea::AlignBottom1Click);
    item(image, "Bring to Front", "BringtoFront1", &TLayersArea::BringtoFront1Click);
    item(image, "Send to Back", "SendtoBack1", &TLayersArea::SendtoBack1Click);
    item(image, "Merge with Background", "MergewithBackground1", &TLayersArea::MergewithBackground1Click);
    item(image, "Copy to Object", "CopytoObject1", nullptr);
    item(image, "Alpha Channel Editor..", "OpenEditor1", &TCommandsArea::OpenEditor1Click);
    item(image, "Select Current Layer's Alpha channel", "SelectCurrentLayerMask1", nullptr);
    image->addSeparator();
    item(image, "Delete", "Delete1", &TLayersArea::Delete1Click);

    QMenu* text = submenu(ImageLayer1, "Text Layer", "TextLayer1");
    item(text, "Insert Text..", "InsertText1", &TLayersArea::InsertText1Click);
    item(text, "Convert to Image Layer", "ConverttoImageLayer1", nullptr);
    item(text, "Merge with Current Image Layer", "MergewithcurrentImageLayer1", nullptr);
    // The names of the text entries end in 2 where the image entries end in 1. The lookup goes
    // through the whole menu bar and takes the first match, so two items must not share a name.
    item(text, "Duplicate", "Duplicate2", &TLayersArea::Duplicate2Click);
    item(text, "Bring to Front", "BringtoFront2", &TLayersArea::BringtoFront2Click);
    item(text, "Send to Back", "SendtoBack2", &TLayersArea::SendtoBack2Click);
    text->addSeparator();
    item(text, "Delete", "Delete2", &TLayersArea::Delete2Click);

    QMenu* groups = submenu(ImageLayer1, "Groups", "Groups1");
    item(groups, "Define a Group..", "grouplayers1", &TLayersArea::grouplayers1Click);
    QMenu* grouped = submenu(groups, "Grouped Position", "GroupedPosition1");
    // One handler serves these entries and tells them apart by the Tag, which counts from 0 while
    // the object name counts from 1. The first entry is "GroupArrange1" with Tag 0, and
    // ArrangeGroupFromMenu turns that into arrangement 1.
    for (int32_t k = 0; k < static_cast<int32_t>(std::size(kGroupArrangements)); ++k) {
        QAction* action = grouped->addAction(kGroupArrangements[k].Caption);
        action->setObjectName(QString("GroupArrange%1").arg(k + 1));
        action->setProperty("Tag", k);
        Hub().ConnectItem(action, &TLayersArea::Group_AligntotheLeft1Click);
    }
    // Made without the item helper, like the arrangements above, so it has no "ztConnected"
    // property. ImageLayer1Click has to switch it directly, because its set helper would skip it.
    QAction* flatten = groups->addAction("Flatten Group");
    flatten->setObjectName("FlattenGroup1");
    Hub().ConnectItem(flatten, &TLayersArea::FlattenGroup1Click);

    ImageLayer1->addSeparator();
    item(ImageLayer1, "Hide All", "HideAll1", &TLayersArea::HideAll1Click);
    item(ImageLayer1, "Show All", "ShowAll1", &TLayersArea::ShowAll1Click);
    item(ImageLayer1, "Merge All with Background", "MergeAllwithBackground1",
         &TLayersArea::MergeAllwithBackground1Click);
    item(ImageLayer1, "Delete All !", "DeleteAll1", &TLayersArea::DeleteAll1Click);

    // Each submenu brings its items in line with the layers when it opens.
    for (QMenu* menu : {ImageLayer1, image, create, position, text, groups})
        QObject::connect(menu, &QMenu::aboutToShow, Hub().Form(),
                         std::bind_front(&TLayersArea::ImageLayer1Click, &LayersArea()));
}

// Works out the state afresh from the layer tables at each opening, so layer operations need not
// tell the menu about changes. "Grouped Position" has no hook of its own and is settled when
// "Groups" or a menu above it opens.
void TLayersArea::ImageLayer1Click() {
    EditingArea().ApplyPendingLayerResize();
    // Only items that have a command follow the state; the others stay disabled.
    // Searched in the menu bar only: the Layers window's pop-up has items of the same names.
    QMenuBar* menus = Hub().Form()->menuBar();
    // A name that is not found is passed over silently, so a misspelt one leaves its item as it
    // was. The loaded picture is part of the test here, so callers give just the extra condition.
    auto set = [menus](const char* name, bool on) {
        if (auto* action = menus->findChild<QAction*>(name); action && action->property("ztConnected").toBool())
            action->setEnabled(PictureLoaded && on);
    };
    // Arranging and flattening need members in the group, while defining one needs just an image
    // layer.
    const bool group = !GroupMembers().empty();
    if (auto* grouped = menus->findChild<QMenu*>("GroupedPosition1")) grouped->setEnabled(PictureLoaded && group);
    if (auto* flatten = menus->findChild<QAction*>("FlattenGroup1")) flatten->setEnabled(PictureLoaded && group);
    set("grouplayers1", LayerCount > 0);
    // Text layers count here too: with no image layer and two text layers these four are enabled,
    // while "Duplicate1" and the others below stay off.
    for (const char* name : {"HideAll1", "ShowAll1", "MergeAllwithBackground1", "DeleteAll1"}) set(name, AnyLayer());
    for (const char* name :
         {"Duplicate1", "MergewithBackground1", "Delete1", "BringtoFront1", "SendtoBack1", "Rename1", "OpenEditor1"})
        set(name, ImageLayerCurrent());
    // These make something new and need no layer, so the loaded picture alone decides.
    for (const char* name : {"BlankLayer1", "FromBackground1", "FromFile1", "From32bitPNGwithalphachannel1",
                             "PastefromClipboard1", "InsertText1"})
        set(name, true);
    // Goes over the submenu's actions instead of their names and does not look at "ztConnected".
    // An entry added to "Position" without a handler would be enabled here as well.
    if (auto* position = menus->findChild<QMenu*>("Position1"))
        for (QAction* action : position->actions()) action->setEnabled(PictureLoaded && ImageLayerCurrent());
    for (const char* name : {"Duplicate2", "Delete2", "BringtoFront2", "SendtoBack2"}) set(name, TextLayerCount > 0);
    set("FromCurrentObject1", std::filesystem::exists(WorkDir + "oggetto.bmp"));
    set("FromCurrentTextLayer1", TextLayerCount >= 1 && CurrentTextLayer >= 1);
    set("FromZarvoFramefile1", true);
    // InitLayerMenu gives these no command, so the set helper leaves them disabled whatever the
    // layers are. The conditions take effect once an item is marked as connected.
    for (const char* name : {"CopytoObject1", "SelectCurrentLayerMask1"}) set(name, ImageLayerCurrent());
    for (const char* name : {"ConverttoImageLayer1", "MergewithcurrentImageLayer1"}) set(name, TextLayerCount > 0);
}

void TLayersArea::BlankLayer1Click() {
    if (!PictureLoaded) return;
    // An open form is brought to the front instead of making a second one.
    if (newlayerform) {
        newlayerform->raise();
        return;
    }
    auto* form = new Tnewlayerform(Hub().Form());
    // The fields start with the size of the background, so a layer taken over unchanged has the
    // picture's dimensions.
    form->SpinEdit1->setValue(BackgroundBitmap.Width());
    form->SpinEdit2->setValue(BackgroundBitmap.Height());
    form->show();
}

void TLayersArea::grouplayers1Click() {
    if (!PictureLoaded) return;
    EditingArea().ApplyPendingLayerResize();
    if (GroupLayersDlg) {
        GroupLayersDlg->raise();
        return;
    }
    (new TGroupLayersDlg(Hub().Form()))->show();
}

void TLayersArea::FromBackground1Click() {
    if (!PictureLoaded) return;
    EditingArea().ApplyPendingLayerResize();
    TBitmap copy;
    // Works on a copy, because the conversion and the alpha change below must not touch the
    // background itself.
    copy.Assign(BackgroundBitmap);
    ConvertPixelFormat(copy, pf32bit);
    // Must follow the conversion: the alpha channel exists only in the 32-bit form. Setting it
    // over the full rectangle makes the layer opaque whatever the conversion left there.
    PixelLibrary().MakeRectOpaque(copy, 0, 0, copy.Width(), copy.Height());
    // Commands that make a layer from outside the layer list pass -1 here; Duplicate1Click passes
    // the number of the layer it copies.
    if (AddImageLayer(copy, -1, "Background_Copy")) CanvasView().RedrawCanvas(false, false);
}

void TLayersArea::FromFile1Click() {
    if (!PictureLoaded) return;
    EditingArea().ApplyPendingLayerResize();
    TFileDialog& dialog = OpenDialog2();
    if (!LastObjectsFolder.empty()) dialog.InitialDir = LastObjectsFolder;
    if (!UserInterface().OpenFileDialog(dialog)) return;
    // A dialog that fills only FileName is treated as a selection of one file, so the loop below
    // handles both cases.
    std::vector<std::string> files = dialog.Files.empty() ? std::vector<std::string>{dialog.FileName} : dialog.Files;
    if (!files.empty()) LastObjectsFolder = FolderOf(files.front());
    THourglass hourglass;
    for (const std::string& file : files) {
        TBitmap picture;
        try {
            LoadPictureToBitmap(picture, file, {});
        } catch (const std::exception& e) {
            // A file that cannot be read costs just itself. If the second of three fails, its
            // message is shown and the first and third still become layers.
            MessageDlg(e.what(), mtError, TMsgDlgButtons{mbOK});
            continue;
        }
        // The picture passes through the current object, as every imported layer does.
        AppendColorKeyMask(picture, false, 0);
        // NewLayerFromObject gets no bitmap and works from the stored object, so the save has to
        // come first in each round. After the loop the current object is the last picture saved.
        SaveObjectBitmap(picture);
        // Unlike an unreadable file, a layer that cannot be made ends the whole import. Layers
        // added before it stay, and the redraw below shows them.
        if (!NewLayerFromObject(TObjectLayerSource::FromFile, NameOf(file))) break;
    }
    CanvasView().RedrawCanvas(false, false);
}

void TLayersArea::From32bitPNGwithalphachannel1Click() { ImportPngLayers(false); }

// Shared import of 32-bit PNG files. With frame set it remembers a different folder and resizes
// each picture to the background before adding it.
void TLayersArea::ImportPngLayers(bool frame) {
    if (!PictureLoaded) return;
    EditingArea().ApplyPendingLayerResize();
    TFileDialog& dialog = OpenDialog2();
    dialog.FilterIndex = 4;
    // A reference, so the assignment after the dialog updates whichever of the two settings was
    // chosen here.
    std::string& folder = frame ? Hub().Settings.LastFramesFolder : LastPNGLayersFolder;
    if (!folder.empty()) dialog.InitialDir = folder;
    const bool chosen = UserInterface().OpenFileDialog(dialog);
    // The dialog is shared with FromFile1Click, so the filter goes back to the first pair at once.
    // This stands before the test for a cancelled dialog, so cancelling resets it too.
    dialog.FilterIndex = 1;
    if (!chosen) return;
    std::vector<std::string> files = dialog.Files.empty() ? std::vector<std::string>{dialog.FileName} : dialog.Files;
    if (files.empty()) return;
    folder = FolderOf(files.front());
    // Only the first file's extension is compared, in capitals, so "rose.png" and "ROSE.PNG" both
    // pass. Another extension ends the command without a message; the files after the first are
    // judged when they are loaded.
    std::string extension = std::filesystem::path(files.front()).extension().string();
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char may hold for non-ASCII letters.
    for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (extension != ".PNG") return;
    bool added = false;
    {
        // The inner block ends the hourglass before the Layers window is shown.
        THourglass hourglass;
        for (const std::string& file : files) {
            TBitmap picture;
            try {
                LoadPngWithAlpha(picture, file);
            } catch (const std::exception&) {
                picture.SetSize(0, 0);  // reported below like any file that gives no picture
            }
            // One test covers both a loader that threw, whose picture was emptied above, and one
            // that returned without a picture. The loop then goes on with the next file.
            if (picture.Width() < 1) {
                MessageDlg("This file is not a 32 bit pixel format PNG : Object could not be imported ",
                           mtInformation, TMsgDlgButtons{mbOK});
                continue;
            }
            // A frame covers the whole picture.
            if (frame) ResizeLayerPicture(picture, BackgroundBitmap.Width(), BackgroundBitmap.Height(), true);
            if (!AddImageLayer(picture, -1, NameOf(file))) break;
            added = true;
        }
    }
    // The Layers window comes up only when at least one file became a layer.
    if (added) FloatingArea().ShowLayerWindow1Click();
    CanvasView().RedrawCanvas(false, false);
}

void TLayersArea::PastefromClipboard1Click() {
    if (!PictureLoaded) return;
    EditingArea().ApplyPendingLayerResize();
    // Three bytes per pixel without alpha is what the copy loop reads. An empty clipboard gives a
    // null image, which stays null through the conversion and is caught below.
    const QImage image = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB888);
    if (image.isNull() || image.width() < 1 || image.height() < 1) {
        MessageDlg("No Object is available in the clipboard", mtInformation, TMsgDlgButtons{mbOK});
        return;
    }
    // The split form: colours left, black (opaque) right.
    TBitmap split;
    split.SetPixelFormat(pf24bit);
    // Twice the width holds colours and mask side by side: an image of 100 by 50 gives a bitmap of
    // 200 by 50.
    split.SetSize(2 * image.width(), image.height());
    for (int32_t y = 0; y < image.height(); ++y) {
        const uchar* in = image.constScanLine(y);
        uint8_t* out = split.ScanLine(y);
        for (int32_t x = 0; x < image.width(); ++x) {
            // The image stores red, green, blue and the bitmap blue, green, red, so the outer
            // bytes change places.
            out[3 * x] = in[3 * x + 2];
            out[3 * x + 1] = in[3 * x + 1];
            out[3 * x + 2] = in[3 * x];
        }
        // Blackens the right half of the row. At a width of 100 the colours take bytes 0 to 299
        // and this clears bytes 300 to 599.
        std::fill_n(out + 3 * static_cast<size_t>(image.width()), 3 * static_cast<size_t>(image.width()), 0);
    }
    SaveObjectBitmap(split);
    if (NewLayerFromObject(TObjectLayerSource::Menu, "")) CanvasView().RedrawCanvas(false, false);
}

void TLayersArea::Duplicate1Click() {
    // Tests the current layer again, since the menu's state is only as fresh as its last opening
    // and the number is used as an index below.
    if (!PictureLoaded || !ImageLayerCurrent()) return;
    EditingArea().ApplyPendingLayerResize();
    const int32_t source = CurrentLayer;
    TBitmap picture;
    // Loaded after the pending resize is applied, so the duplicate starts from the layer's final
    // size.
    LoadLayerBitmap(false, source, picture);
    if (AddImageLayer(picture, source, LayerNames[source])) CanvasView().RedrawCanvas(false, false);
}

void TLayersArea::BringtoFront1Click() {
    if (!PictureLoaded) return;
    EditingArea().ApplyPendingLayerResize();
    BringImageLayerToFront();
}

void TLayersArea::SendtoBack1Click() {
    if (!PictureLoaded) return;
    EditingArea().ApplyPendingLayerResize();
    SendImageLayerToBack();
}

void TLayersArea::MergewithBackground1Click() {
    if (!PictureLoaded) return;
    // Applied first so that the layer goes into the background at the size the user gave it.
    EditingArea().ApplyPendingLayerResize();
    MergeCurrentLayerWithBackground();
}

void TLayersArea::Delete1Click() {
    if (!PictureLoaded) return;
    DeleteCurrentImageLayer();
}

void TLayersArea::HideAll1Click() {
    if (PictureLoaded) SetAllLayersVisible(false);
}

void TLayersArea::ShowAll1Click() {
    if (PictureLoaded) SetAllLayersVisible(true);
}

void TLayersArea::MergeAllwithBackground1Click() {
    if (!PictureLoaded) return;
    EditingArea().ApplyPendingLayerResize();
    MergeAllLayersWithBackground();
    // The merge is already done when the question appears: "No" merely keeps the layers, it does
    // not take the merge back. The redraw follows either answer.
    if (MessageDlg("Do you want also to delete the Layers ?", mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) == mrYes)
        DeleteAll1Click();
    CanvasView().RedrawCanvas(false, false);
}

void TLayersArea::DeleteAll1Click() {
    if (PictureLoaded) DeleteAllLayers();
}

void TLayersArea::Duplicate2Click() {
    if (!PictureLoaded) return;
    // The text layer commands share one order: take the state, change the layers, then hand the
    // old state to SaveTextLayersStep. Taken after the change, the state would already contain it
    // and there would be nothing to go back to.
    const TTextLayersState before = TakeTextLayersState();
    DuplicateTextLayer(CurrentTextLayer);
    SaveTextLayersStep(before);
}

void TLayersArea::Delete2Click() {
    if (!PictureLoaded) return;
    const TTextLayersState before = TakeTextLayersState();
    // The Layers window's text grid row follows the current text layer.
    DeleteTextLayerRow(CurrentTextLayer - 1);
    SaveTextLayersStep(before);
}

void TLayersArea::BringtoFront2Click() {
    if (!PictureLoaded) return;
    const TTextLayersState before = TakeTextLayersState();
    BringTextLayerToFront();
    SaveTextLayersStep(before);
}

void TLayersArea::SendtoBack2Click() {
    if (!PictureLoaded) return;
    const TTextLayersState before = TakeTextLayersState();
    SendTextLayerToBack();
    SaveTextLayersStep(before);
}

void TLayersArea::ArrangeGroupFromMenu(int32_t index) {
    if (!PictureLoaded) return;
    EditingArea().ApplyPendingLayerResize();
    // The menu's index starts at 0, but ArrangeGroup uses 0 for flattening, so the arrangements
    // begin at 1: index 2 becomes arrangement 3.
    ArrangeGroup(index + 1);
    CanvasView().RedrawCanvas(false, false);
}

void TLayersArea::Group_AligntotheLeft1Click() {
    // Without a sender there is no Tag to read, and nothing is arranged.
    if (const QObject* item = Hub().Sender()) ArrangeGroupFromMenu(item->property("Tag").toInt());
}

void TLayersArea::FlattenGroup1Click() {
    if (!PictureLoaded) return;
    EditingArea().ApplyPendingLayerResize();
    ArrangeGroup(0);
    CanvasView().RedrawCanvas(false, false);
}

namespace {

// The common body of the seven position commands below, which differ just in the value they pass.
// It is a free function, so it gets the hub as an argument to reach the editing area.
void PositionLayerFromMenu(TMainWindowHub& window, TLayerPosition where) {
    if (!PictureLoaded) return;
    window.EditingArea().ApplyPendingLayerResize();
    PositionCurrentLayer(where);
}

}  // namespace

void TLayersArea::AlignCenter1Click() { PositionLayerFromMenu(Hub(), TLayerPosition::Center); }
void TLayersArea::CenterHorizontally1Click() { PositionLayerFromMenu(Hub(), TLayerPosition::CenterHorizontally); }
void TLayersArea::CenterVertically1Click() { PositionLayerFromMenu(Hub(), TLayerPosition::CenterVertically); }
void TLayersArea::AlignLeft1Click() { PositionLayerFromMenu(Hub(), TLayerPosition::AlignLeft); }
void TLayersArea::AlignRight1Click() { PositionLayerFromMenu(Hub(), TLayerPosition::AlignRight); }
void TLayersArea::AlignTop1Click() { PositionLayerFromMenu(Hub(), TLayerPosition::AlignTop); }
void TLayersArea::AlignBottom1Click() { PositionLayerFromMenu(Hub(), TLayerPosition::AlignBottom); }

void TLayersArea::InsertText1Click() {
    if (!PictureLoaded) return;
    // Returns before the undo step is saved, so choosing the command again while the form is open
    // adds no second step.
    if (Form17) {
        Form17->raise();
        return;
    }
    EditingArea().ApplyPendingLayerResize();
    // Holds the background as it is now. The form takes over ownership below, so this pointer must
    // not be used after the move.
    auto preview = std::make_unique<TMemoryStream>();
    StoreBitmapInStream(BackgroundBitmap, *preview);
    // "Cancel" takes this step back, as it does the text tool's click.
    SaveUndoStep(LayerCount > 0 && CurrentLayer > 0 ? CurrentLayer : 0);
    auto* form = new TForm17(Hub(), std::move(preview), 50, 50);
    form->open();
}
