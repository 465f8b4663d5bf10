/*
 * Shows the objects kept in the main window's ObjectStreams as numbered thumbnails and runs
 * commands on them: make current, turn into layers, resize, delete, import, load and save. The
 * window holds only pictures of the objects; row i stands for ObjectStreams[i], and the selection
 * is turned into such indices before it is used. Whenever objects are added or removed here, the
 * list is rebuilt or cleared as well, because a row is tied to its object by position alone.
 */
#include "editing/window/objects_repository_form.h"

#include <QGridLayout>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <exception>

#include "editing/current_object.h"
#include "editing/document.h"
#include "editing/editor_helpers.h"
#include "editing/objects_repository.h"
#include "editing/window/palette_window.h"
#include "effects/pixel_access.h"
#include "io/editor/picture_loader.h"
#include "platform/vcl_bitmap.h"
#include "shell/hourglass.h"
#include "shell/window_hub.h"
#include "editing/window/objects_area.h"
#include "shell/canvas_view.h"
#include "shell/screen_adjust_forms.h"
#include "shell/value_queries.h"

// A QPointer turns null by itself when its window is destroyed, which here happens on closing
// because of WA_DeleteOnClose.
QPointer<TObjectsform> Objectsform;

const char kDeleteSelectedObjectsText[] = "Are you sure you want to delete selected objects ?";
const char kDeleteAllObjectsText[] = "Are you sure you want to delete All objects ?";

namespace {

QPushButton* Button(QWidget* parent, const char* caption, const char* name) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    // Keeps Enter from clicking a button, which matters with delete commands among them.
    button->setAutoDefault(false);
    return button;
}

TFileDialog CollectionDialog() {
    TFileDialog dialog;
    dialog.DefaultExt = ".ocf";
    dialog.Filter = "Objects Collections Zarvo|*.ocf";
    return dialog;
}

// A failure of a file command is reported and the repository stays as it was.
void ReportError(const std::exception& error) { MessageDlg(error.what(), mtError, TMsgDlgButtons{mbOK}); }

}  // namespace

// A null owner is accepted only here and in FormCreate; showing the window already reads the
// owner's streams.
TObjectsform::TObjectsform(TMainWindowHub* owner) : QDialog(owner ? owner->Form() : nullptr), fOwner(owner) {
    setObjectName("Objectsform");
    setWindowTitle("Objects Repository");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::Window, true);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setModal(false);
    resize(528, 479);
    OpenDialog1 = CollectionDialog();
    SaveDialog1 = CollectionDialog();
    SaveDialog1.OverwritePrompt = true;

    ListView1 = new QListWidget(this);
    ListView1->setObjectName("ListView1");
    ListView1->setViewMode(QListView::IconMode);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setResizeMode(QListView::Adjust);
    ListView1->setMovement(QListView::Static);
    ListView1->setIconSize(QSize(kObjectThumbnailSize, kObjectThumbnailSize));
    // A grid cell is 12 pixels wider and 24 taller than the thumbnail, which leaves room for the
    // number below it.
    ListView1->setGridSize(QSize(kObjectThumbnailSize + 12, kObjectThumbnailSize + 24));
    ListView1->setUniformItemSizes(true);

    SpeedButton1 = Button(this, "Set as Current", "SpeedButton1");
    SpeedButton5 = Button(this, "Promote to Layer", "SpeedButton5");
    SpeedButton4 = Button(this, "Resize..", "SpeedButton4");
    SpeedButton3 = Button(this, "Delete object", "SpeedButton3");
    SpeedButton6 = Button(this, "Import Image(s)..", "SpeedButton6");
    SpeedButton7 = Button(this, "Import Clipart(s)..", "SpeedButton7");
    SpeedButton8 = Button(this, "Import 32bits", "SpeedButton8");
    BtnLoadCollection = Button(this, "Load Collection..", "BtnLoadCollection");
    BtnSaveCollection = Button(this, "Save Collection..", "BtnSaveCollection");
    Button3 = Button(this, "Export ..", "Button3");
    SpeedButton2 = Button(this, "Clear All", "SpeedButton2");

    auto* buttons = new QGridLayout;
    // Eleven buttons go into a grid of twelve cells; the null marks the free one and the loop
    // passes over it.
    QPushButton* grid[3][4] = {{SpeedButton1, SpeedButton5, SpeedButton4, SpeedButton3},
                               {SpeedButton6, SpeedButton7, SpeedButton8, SpeedButton2},
                               {BtnLoadCollection, BtnSaveCollection, Button3, nullptr}};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            if (grid[row][column]) buttons->addWidget(grid[row][column], row, column);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ListView1, 1);
    layout->addLayout(buttons);

    connect(ListView1, &QListWidget::itemSelectionChanged, this, &TObjectsform::UpdateObjectButtons);
    connect(SpeedButton1, &QPushButton::clicked, this, &TObjectsform::SpeedButton1Click);
    connect(SpeedButton5, &QPushButton::clicked, this, &TObjectsform::SpeedButton5Click);
    connect(SpeedButton4, &QPushButton::clicked, this, &TObjectsform::SpeedButton4Click);
    connect(SpeedButton3, &QPushButton::clicked, this, &TObjectsform::SpeedButton3Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &TObjectsform::SpeedButton2Click);
    connect(SpeedButton6, &QPushButton::clicked, this, &TObjectsform::SpeedButton6Click);
    connect(SpeedButton7, &QPushButton::clicked, this, &TObjectsform::SpeedButton7Click);
    connect(SpeedButton8, &QPushButton::clicked, this, &TObjectsform::SpeedButton8Click);
    connect(BtnLoadCollection, &QPushButton::clicked, this, &TObjectsform::BtnLoadCollectionClick);
    connect(BtnSaveCollection, &QPushButton::clicked, this, &TObjectsform::BtnSaveCollectionClick);
    connect(Button3, &QPushButton::clicked, this, &TObjectsform::Button3Click);
    FormCreate();
    // The list is still empty, so this disables the commands that need a selection.
    UpdateObjectButtons();
}

void TObjectsform::FormCreate() {
    // This has to follow AdjustFormToScreen, which may change the size used here. With the main
    // window centred at (500, 400) and a size of 528 x 479, the top left corner goes to (236,
    // 161).
    AdjustFormToScreen(this, 800, 600, false, true, false);
    // Centred on the main window.
    if (fOwner) move(fOwner->Form()->geometry().center() - QPoint(width() / 2, height() / 2));
}

void TObjectsform::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show, such as restoring a minimised window, does not rebuild the list, so the
    // user's selection survives it.
    if (!event->spontaneous()) FormShow();
}

void TObjectsform::FormShow() {
    RefreshObjectList();
    ListView1->viewport()->update();
}

// Rebuilds rows and thumbnails from the streams, which also drops the selection. The try block
// covers a single object, so a damaged one cannot stop the loop, and each row keeps the index of
// its stream. Labels count from 1: the object at index 0 is shown as "1".
void TObjectsform::RefreshObjectList() {
    ListView1->clear();
    ImageList1.clear();
    TObjectStreams& streams = fOwner->ObjectsArea().ObjectStreams;
    for (size_t i = 0; i < streams.size(); ++i) {
        TBitmap thumbnail;
        try {
            MakeObjectThumbnail(*streams[i], thumbnail);
        } catch (const std::exception&) {
            // A damaged object still gets its item, with a blank thumbnail.
            thumbnail.SetPixelFormat(pf24bit);
            thumbnail.SetSize(kObjectThumbnailSize, kObjectThumbnailSize);
        }
        ImageList1.push_back(PaletteImage(thumbnail));
        auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(ImageList1.back())), QString::number(i + 1));
        ListView1->addItem(item);
    }
    UpdateObjectButtons();
}

void TObjectsform::UpdateObjectButtons() {
    const bool selected = ListView1->count() > 0 && !ListView1->selectedItems().isEmpty();
    for (QPushButton* button : {SpeedButton1, SpeedButton4, SpeedButton5, SpeedButton3, Button3})
        button->setEnabled(selected);
}

// Walking the rows gives ascending, zero-based indices whatever order the user clicked in. With
// the items labelled 5 and 2 selected, the result is {1, 4}.
std::vector<int32_t> TObjectsform::SelectedObjects() const {
    std::vector<int32_t> indices;
    for (int i = 0; i < ListView1->count(); ++i)
        if (ListView1->item(i)->isSelected()) indices.push_back(i);
    return indices;
}

// Restores the object from its stream as a 24-bit bitmap and stores it as the current object. An
// index out of range or an empty picture returns false and leaves the current object alone;
// exceptions while restoring go to the caller, so the callers wrap this in a try block.
bool TObjectsform::MakeCurrent(int32_t index) {
    TObjectStreams& streams = fOwner->ObjectsArea().ObjectStreams;
    if (index < 0 || index >= static_cast<int32_t>(streams.size())) return false;
    TBitmap object;
    RestoreBitmapFromStream(object, *streams[static_cast<size_t>(index)]);
    ConvertPixelFormat(object, pf24bit);
    if (object.Empty()) return false;
    SaveObjectBitmap(object);
    return true;
}

void TObjectsform::SpeedButton1Click() {
    const std::vector<int32_t> selected = SelectedObjects();
    if (selected.empty()) return;
    try {
        // Only one object can be current, so of several selected ones the first in the list is
        // taken.
        MakeCurrent(selected.front());
    } catch (const std::exception& e) {
        ReportError(e);
    }
}

void TObjectsform::SpeedButton5Click() {
    const std::vector<int32_t> selected = SelectedObjects();
    if (selected.empty() || !PictureLoaded) return;
    try {
        // The hourglass lives inside the try block, so it is destroyed before ReportError opens
        // its message.
        THourglass hourglass;
        // NewLayerFromObject works from the current object, so each object is made current first
        // and the last one handled stays current. An object that cannot be made current is
        // skipped, while a layer that cannot be made ends the loop.
        for (const int32_t index : selected)
            if (MakeCurrent(index) && !NewLayerFromObject(TObjectLayerSource::Menu, "")) break;
    } catch (const std::exception& e) {
        ReportError(e);
    }
    // Stands after the try block so that layers made before a failure are shown too.
    fOwner->CanvasView().RedrawCanvas(true, false);
}

void TObjectsform::SpeedButton4Click() {
    const std::vector<int32_t> selected = SelectedObjects();
    if (selected.empty()) return;
    TInputQueryOptions options;
    options.Caption = "Resize :";
    options.Prompt = " %";
    options.MinValue = kMinObjectResizePercent;
    options.MaxValue = kMaxObjectResizePercent;
    options.Increment = 1;
    options.Value = 100;
    // Cancelling leaves the objects as they are. Otherwise options.Value holds the answer, and the
    // one percentage applies to all the selected objects.
    if (!InputValueQuery(options)) return;
    try {
        THourglass hourglass;
        ResizeObjects(fOwner->ObjectsArea().ObjectStreams, selected, static_cast<int32_t>(options.Value));
    } catch (const std::exception& e) {
        ReportError(e);
    }
}

void TObjectsform::SpeedButton3Click() {
    if (MessageDlg(kDeleteSelectedObjectsText, mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) != mrYes) return;
    RemoveObjects(fOwner->ObjectsArea().ObjectStreams, SelectedObjects());
    // The selection was given as positions, and these no longer fit once objects are gone, so the
    // rows and their numbers are made anew.
    RefreshObjectList();
    ListView1->viewport()->update();
}

// Streams, images and rows are emptied together, which leaves the window as RefreshObjectList
// would for an empty repository.
void TObjectsform::SpeedButton2Click() {
    if (MessageDlg(kDeleteAllObjectsText, mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) != mrYes) return;
    fOwner->ObjectsArea().ObjectStreams.clear();
    ImageList1.clear();
    ListView1->clear();
    UpdateObjectButtons();
}

// The main window's own import command does the work on the shared streams. The list is rebuilt
// afterwards even if nothing was imported, as no result comes back.
void TObjectsform::SpeedButton6Click() {
    fOwner->ObjectsArea().importaimmagine1Click();
    RefreshObjectList();
}

void TObjectsform::SpeedButton7Click() {
    fOwner->ObjectsArea().importaclipart2Click();
    RefreshObjectList();
}

void TObjectsform::SpeedButton8Click() {
    fOwner->ObjectsArea().N32bitPNGwithAlphaChannel1Click();
    RefreshObjectList();
}

void TObjectsform::BtnLoadCollectionClick() {
    if (UserInterface().OpenFileDialog(OpenDialog1)) {
        try {
            THourglass hourglass;
            std::string error;
            // Loading can fail in two ways: a false result with its text in error, or an
            // exception. Both end in a message.
            if (!LoadObjectCollection(fOwner->ObjectsArea().ObjectStreams, OpenDialog1.FileName, error))
                MessageDlg(error, mtError, TMsgDlgButtons{mbOK});
        } catch (const std::exception& e) {
            ReportError(e);
        }
    }
    // Runs on every path, also after a cancel or a failure, so the rows match whatever the streams
    // now hold.
    RefreshObjectList();
}

// Writes the whole repository whatever is selected; Button3Click uses the overload that takes
// indices and writes only the selected objects. Both share SaveDialog1.
void TObjectsform::BtnSaveCollectionClick() {
    if (!UserInterface().SaveFileDialog(SaveDialog1)) return;
    try {
        THourglass hourglass;
        SaveObjectCollection(fOwner->ObjectsArea().ObjectStreams, SaveDialog1.FileName);
    } catch (const std::exception& e) {
        ReportError(e);
    }
}

void TObjectsform::Button3Click() {
    const std::vector<int32_t> selected = SelectedObjects();
    // The selection is tested first, so no file dialog opens when there is nothing to export.
    if (selected.empty() || !UserInterface().SaveFileDialog(SaveDialog1)) return;
    try {
        THourglass hourglass;
        SaveObjectCollection(fOwner->ObjectsArea().ObjectStreams, selected, SaveDialog1.FileName);
    } catch (const std::exception& e) {
        ReportError(e);
    }
}
