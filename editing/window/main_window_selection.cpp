// The main window's "Selection" menu: each handler asks what it needs, calls the selection
// commands of the editing engine and redraws. Items whose command needs a window that is not
// there yet stay disabled.
#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QToolButton>
#include <QMenu>
#include <QMenuBar>
#include <filesystem>

#include "editing/document.h"
#include "editing/picture_selections.h"
#include "editing/selection.h"
#include "editing/selection_commands.h"
#include "editing/window/transform_selection_form.h"
#include "platform/ui.h"
#include "platform/widgets/dialog_controls.h"
#include "shell/editor_state.h"
#include "shell/hourglass.h"
#include "editing/window/menu_items.h"
#include "shell/window_hub.h"
#include "commands/window/commands_area.h"
#include "editing/window/editing_area.h"
#include "editing/window/layers_area.h"
#include "editing/window/selection_area.h"
#include "shell/canvas_view.h"
#include "shell/colors_area.h"
#include "shell/import_area.h"
#include "shell/services/app_paths.h"
#include "shell/services/settings_store.h"
#include "shell/value_queries.h"

namespace {

TFileDialog& SelectionOpenDialog() {
    static TFileDialog dialog = [] {
        TFileDialog d;
        d.Filter = "Images/clipart|*.jpg;*.jpeg;*.png;*.bmp;*.tif;*.tiff;*.gif;*.pcx;*.tga|Selections|*.bmp";
        return d;
    }();
    return dialog;
}

TFileDialog& SelectionSaveDialog() {
    static TFileDialog dialog = [] {
        TFileDialog d;
        d.Filter = "Selections|*.bmp";
        d.DefaultExt = ".bmp";
        d.OverwritePrompt = true;
        return d;
    }();
    return dialog;
}

}  // namespace

void TSelectionArea::InitSelectionMenu() {
    Maschera1 = Hub().Form()->menuBar()->addMenu("Selection");
    Maschera1->setObjectName("Maschera1");
    auto item = [this](QMenu* menu, const char* caption, const char* name, auto handler,
                       const QKeySequence& shortcut = {}) {
        return AddMenuCommand(menu, caption, name, handler, shortcut);
    };
    UndoSelection = item(Maschera1, "Undo Selection", "UndoSelection", &TSelectionArea::SpeedButton_UndoSelectionClick,
                         QKeySequence(Qt::ALT | Qt::Key_U));
    RedoSelection = item(Maschera1, "Redo Selection", "RedoSelection", &TSelectionArea::SpeedButton_RedoSelectionClick,
                         QKeySequence(Qt::ALT | Qt::Key_R));
    Maschera1->addSeparator();
    SelectAll1 = item(Maschera1, "Select All (within Work Area)", "SelectAll1", &TSelectionArea::SelectAll1Click,
                      QKeySequence(Qt::ALT | Qt::Key_A));
    Disattiva1 = item(Maschera1, "Disable Selection", "Disattiva1", &TSelectionArea::Disattiva1Click,
                      QKeySequence(Qt::ALT | Qt::Key_D));
    Inverti1 = item(Maschera1, "Invert Selection", "Inverti1", &TSelectionArea::SpeedButton_InvertSelectionClick,
                    QKeySequence(Qt::ALT | Qt::Key_I));
    Ridefinisci1 = item(Maschera1, "Transform..", "Ridefinisci1", &TSelectionArea::Ridefinisci1Click,
                        QKeySequence(Qt::ALT | Qt::Key_T));
    Applicasfumatura1 = item(Maschera1, "Apply Feather ..", "Applicasfumatura1",
                             &TSelectionArea::Applicasfumatura1Click, QKeySequence(Qt::ALT | Qt::Key_F));
    FillHoles1 = item(Maschera1, "Fill Holes", "FillHoles1", &TSelectionArea::FillHoles1Click);
    FittoWorkArea1 = item(Maschera1, "Fit to Work Area", "FittoWorkArea1", &TSelectionArea::FittoWorkArea1Click);
    // The Layer menu's twin runs the same command.
    SelectCurrentLayerMask2 = item(Maschera1, "Select Current Layer's Alpha channel", "SelectCurrentLayerMask1",
                                   &TLayersArea::SelectCurrentLayerMask1Click, QKeySequence(Qt::ALT | Qt::Key_L));
    Maschera1->addSeparator();
    // The selections made from the picture's content, each a call with its kind.
    auto content = [this](QMenu* menu, const char* caption, const char* name, int32_t kind) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(name);
        action->setProperty("Tag", kind);
        Hub().ConnectItem(action, &TSelectionArea::SelectPictureArea1Click);
    };
    content(Maschera1, "Select Channel Threshold..", "SelectChannelThreshold1", kSelectChannelThreshold);
    content(Maschera1, "Select Picture Contours", "SelectPictureContours1", kSelectContours);
    content(Maschera1, "Select Picture Flat Areas", "SelectPictureFlatAreas1", kSelectFlatAreas);
    content(Maschera1, "Select Range..", "SelectRange1", kSelectRange);
    content(Maschera1, "Select Picture Shadows", "SelectPictureShadows1", kSelectShadows);
    content(Maschera1, "Select Picture Midtones", "SelectPictureMidtones1", kSelectMidtones);
    content(Maschera1, "Select Picture Hilights", "SelectPictureHilights1", kSelectHilights);
    content(Maschera1, "Select Picture Saturation", "SelectPictureSaturation1", kSelectSaturation);
    content(Maschera1, "Select Picture Shades of Gray", "SelectPictureShadesofGray1", kSelectShadesOfGray);
    QMenu* byColor = Maschera1->addMenu("Select by Color");
    byColor->setObjectName("SelectbyColor1");
    content(byColor, "Red", "Red1", kSelectRed);
    content(byColor, "Green", "Green1", kSelectGreen);
    content(byColor, "Blue", "Blue1", kSelectBlue);
    content(byColor, "Cyan", "Cyan1", kSelectCyan);
    content(byColor, "Magenta", "Magenta1", kSelectMagenta);
    content(byColor, "Yellow", "Yellow1", kSelectYellow);
    content(byColor, "Current Color", "CurrentColor1", kSelectCurrentColor);
    Maschera1->addSeparator();
    QMenu* import = Maschera1->addMenu("Import from file..");
    import->setObjectName("Importfromfile1");
    item(import, "As Black&&White Selection", "AsBlackWhiteSelection1", &TSelectionArea::AsBlackWhiteSelection1Click);
    item(import, "As GrayScale Selection", "AsGrayScaleSelection1", &TSelectionArea::AsGrayScaleSelection1Click);
    Salva1 = item(Maschera1, "Save to file..", "Salva1", &TSelectionArea::Salva1Click);
    QMenu* to = Maschera1->addMenu("Selection to");
    to->setObjectName("Selectionto1");
    EditSelectioninaNewProject1 =
        item(to, "New Project", "EditSelectioninaNewProject1", &TSelectionArea::EditSelectioninaNewProject1Click);
    SavetoMemory1 = item(Maschera1, "Save Selection to Memory", "SavetoMemory1", &TSelectionArea::SavetoMemory1Click);
    ReadfromMemory1 =
        item(Maschera1, "Load Selection from Memory", "ReadfromMemory1", &TSelectionArea::ReadfromMemory1Click);
    // Readable only after a save since the program started.
    ReadfromMemory1->setEnabled(false);
    QObject::connect(Maschera1, &QMenu::aboutToShow, Hub().Form(), [this] {
        EditingArea().ApplyPendingLayerResize();
        SelectCurrentLayerMask2->setEnabled(LayerCount > 0 && CurrentLayer > 0);
    });
    ShowSelectionMenuState(SelectionActive);
}

void TSelectionArea::InitSelectionBar() {
    auto* bar = static_cast<QHBoxLayout*>(CanvasView().Panel_PictureBar->layout());
    // The group may be cut short in a narrow window rather than widen it.
    auto* panel = new QWidget(CanvasView().Panel_PictureBar);
    panel->setObjectName("Panel_SelectionCommands");
    panel->setMinimumWidth(1);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    const auto button = [panel](const char* name, const char* text, const char* hint) {
        auto* b = new QToolButton(panel);
        b->setObjectName(name);
        b->setText(text);
        b->setToolTip(hint);
        b->setAutoRaise(true);
        return b;
    };
    ComboBox_SelMode = new TDropDownComboBox(panel);
    ComboBox_SelMode->setObjectName("ComboBox_SelMode");
    ComboBox_SelMode->addItems({"=", "+", "-"});
    ComboBox_SelMode->setToolTip("Selection Mode");
    GuardListChoice(ComboBox_SelMode);
    SpeedButton_HideSelection = button("SpeedButton_HideSelection", "Off", "Disable/Enable Selection");
    SpeedButton_HideSelection->setCheckable(true);
    SpeedButton_UndoSelection = button("SpeedButton_UndoSelection", "Undo", "Undo Selection");
    SpeedButton_RedoSelection = button("SpeedButton_RedoSelection", "Redo", "Redo Selection");
    SpeedButton_InvertSelection = button("SpeedButton_InvertSelection", "Invert", "Invert Selection");
    SpeedButton_ApplyFeather = button("SpeedButton_ApplyFeather", "Feather", "Apply Feather to Selection");
    for (QWidget* w : std::initializer_list<QWidget*>{ComboBox_SelMode, SpeedButton_HideSelection, SpeedButton_UndoSelection,
                                                      SpeedButton_RedoSelection, SpeedButton_InvertSelection,
                                                      SpeedButton_ApplyFeather})
        row->addWidget(w);
    // After the zoom's controls, before the current layer's name.
    bar->insertWidget(bar->indexOf(CanvasView().SpeedButton36) + 1, panel);
    // Activated: by the user, from the list or (set back) by the wheel or a key.
    QObject::connect(ComboBox_SelMode, &QComboBox::activated, Hub().Form(),
                     [this] { ComboBox_SelModeChange(ComboBox_SelMode); });
    QObject::connect(SpeedButton_HideSelection, &QToolButton::clicked, Hub().Form(),
                     [this] { SpeedButton_HideSelectionClick(); });
    QObject::connect(SpeedButton_UndoSelection, &QToolButton::clicked, Hub().Form(),
                     [this] { SpeedButton_UndoSelectionClick(); });
    QObject::connect(SpeedButton_RedoSelection, &QToolButton::clicked, Hub().Form(),
                     [this] { SpeedButton_RedoSelectionClick(); });
    QObject::connect(SpeedButton_InvertSelection, &QToolButton::clicked, Hub().Form(),
                     [this] { SpeedButton_InvertSelectionClick(); });
    QObject::connect(SpeedButton_ApplyFeather, &QToolButton::clicked, Hub().Form(),
                     [this] { Applicasfumatura1Click(); });
    ShowSelectionMenuState(SelectionActive);
}

void TSelectionArea::GuardListChoice(TDropDownComboBox* box) {
    box->OnDropDown = [this, box] { ComboBox_SelModeDropDown(box); };
    box->OnCloseUp = [this, box] { ComboBox_SelModeCloseUp(box); };
}

void TSelectionArea::ComboBox_SelModeDropDown(QComboBox* box) { box->setProperty("tag", -1); }

void TSelectionArea::ComboBox_SelModeCloseUp(QComboBox* box) {
    if (box->property("tag").toInt() == -1) box->setProperty("tag", box->currentIndex());
}

void TSelectionArea::ComboBox_SelModeChange(QComboBox* box) {
    const bool selectionMode = box == ComboBox_SelMode;
    if (box->property("tag").toInt() == -1) {
        box->setProperty("tag", box->currentIndex());
        if (selectionMode && box->currentIndex() >= 0 && box->currentIndex() <= 2)
            EditingArea().SelectionModeIndex = box->currentIndex();
        return;
    }
    // The choice that counts is the program's own: a mode set by an undo step or a task
    // since the last choice included.
    const QSignalBlocker quiet(box);
    box->setCurrentIndex(selectionMode ? EditingArea().SelectionModeIndex : ColorsArea().ColorBlendMode);
}

void TSelectionArea::SpeedButton_HideSelectionClick() {
    if (SpeedButton_HideSelection->isChecked())
        DisableSelection();
    else if (SelectionPictureExists())
        EnableSelection();
    else
        ShowSelectionMenuState(SelectionActive);  // nothing to enable: the button comes back up
    CanvasView().RedrawCanvas(false, true);
}

void TSelectionArea::ShowSelectionMenuState(bool active) {
    if (!Maschera1) return;
    for (QAction* a : {Ridefinisci1, Salva1, Inverti1, Applicasfumatura1, SavetoMemory1, EditSelectioninaNewProject1,
                       FittoWorkArea1, FillHoles1})
        a->setEnabled(active);
    // A disabled selection can be enabled again while its picture is there.
    const bool canToggle = PictureLoaded && (active || SelectionPictureExists());
    Disattiva1->setEnabled(canToggle);
    UndoSelection->setEnabled(EditingArea().UndoSelectionEnabled);
    RedoSelection->setEnabled(EditingArea().RedoSelectionEnabled);
    if (!ComboBox_SelMode) return;
    // Subtracting needs a selection: without one the box goes back to "=".
    if (ComboBox_SelMode->currentIndex() != EditingArea().SelectionModeIndex) {
        const QSignalBlocker quiet(ComboBox_SelMode);
        ComboBox_SelMode->setCurrentIndex(EditingArea().SelectionModeIndex);
    }
    SpeedButton_HideSelection->setChecked(!active);
    SpeedButton_HideSelection->setEnabled(canToggle);
    SpeedButton_InvertSelection->setEnabled(active);
    SpeedButton_ApplyFeather->setEnabled(active);
    SpeedButton_UndoSelection->setEnabled(EditingArea().UndoSelectionEnabled);
    SpeedButton_RedoSelection->setEnabled(EditingArea().RedoSelectionEnabled);
}

void TSelectionArea::SelectPictureAreaFromMenu(int32_t kind) {
    if (!PictureLoaded) return;
    const auto ask = [](TPictureSelectionQuery& q) {
        return InputSlidersQuery(q.Options1, q.Options2, q.Options3, q.Selection, q.Choices.empty() ? nullptr : &q.Choices);
    };
    {
        THourglass hourglass;
        ::SelectPictureArea(kind, ColorsArea().CurrentColor, ask);
    }
    CanvasView().RedrawCanvas(false, true);
}

void TSelectionArea::SelectPictureArea1Click() {
    if (const QObject* item = Hub().Sender()) SelectPictureAreaFromMenu(item->property("Tag").toInt());
}

void TSelectionArea::SpeedButton_UndoSelectionClick() {
    if (UndoSelectionStep()) CanvasView().RedrawCanvas(false, true);
}

void TSelectionArea::SpeedButton_RedoSelectionClick() {
    if (RedoSelectionStep()) CanvasView().RedrawCanvas(false, true);
}

void TSelectionArea::SelectAll1Click() {
    if (!PictureLoaded) return;
    SelectAllWithinWorkArea(EditingArea().SelectionModeIndex);
    CanvasView().RedrawCanvas(false, true);
}

void TSelectionArea::Disattiva1Click() {
    if (SelectionActive)
        DisableSelection();
    else if (SelectionPictureExists())
        EnableSelection();
    CanvasView().RedrawCanvas(false, true);
}

void TSelectionArea::SpeedButton_InvertSelectionClick() {
    THourglass hourglass;
    if (InvertSelectionCommand()) CanvasView().RedrawCanvas(false, true);
}

void TSelectionArea::Applicasfumatura1Click() {
    if (!SelectionActive || !SelectionPictureExists()) return;
    TInputQueryOptions options;
    options.Caption = "Apply Feather";
    options.MinValue = kFeatherMin;
    options.MaxValue = kFeatherMax;
    options.Increment = kFeatherStep;
    options.Value = RegReadFloat(kFeatherSection, kFeatherValue, kFeatherDefault);
    if (!InputValueQuery(options)) return;
    THourglass hourglass;
    if (ApplySelectionFeather(options.Value)) CanvasView().RedrawCanvas(false, true);
}

void TSelectionArea::FillHoles1Click() {
    THourglass hourglass;
    if (FillSelectionHoles()) CanvasView().RedrawCanvas(false, true);
}

void TSelectionArea::FittoWorkArea1Click() {
    THourglass hourglass;
    if (FitSelectionToWorkArea()) CanvasView().RedrawCanvas(false, true);
}

void TSelectionArea::ImportSelectionPicture(bool blackAndWhite) {
    if (!PictureLoaded) return;
    TFileDialog& dialog = SelectionOpenDialog();
    dialog.FilterIndex = 2;
    dialog.InitialDir =
        Hub().Settings.LastSelectionsFolder.empty() ? SelectionFramesDir : Hub().Settings.LastSelectionsFolder;
    const bool chosen = UserInterface().OpenFileDialog(dialog);
    dialog.FilterIndex = 1;
    if (!chosen) return;
    Hub().Settings.LastSelectionsFolder = std::filesystem::path(dialog.FileName).parent_path().string();
    SaveSelectionUndoStep();
    TSelectionFrame frame;
    try {
        THourglass hourglass;
        frame = LoadPictureAsSelection(dialog.FileName, blackAndWhite);
    } catch (const std::exception& e) {
        MessageDlg(e.what(), mtError, TMsgDlgButtons{mbOK});
        CanvasView().RedrawCanvas(false, true);
        return;
    }
    CanvasView().RedrawCanvas(false, true);
    // The imported frame can be fitted to the picture at once.
    ShowTransformSelection(frame.Width, frame.Height);
}

void TSelectionArea::Ridefinisci1Click() {
    if (SelectionActive && SelectionPictureExists()) ShowTransformSelection(0, 0);
}

void TSelectionArea::ShowTransformSelection(int32_t frameWidth, int32_t frameHeight) {
    InstallTransformSelectionCreator();
    if (!Form9) Form9 = qobject_cast<TForm9*>(CommandsArea().GetDialogForm(nullptr, "TForm9"));
    if (!Form9) return;
    Form9->FrameWidth = frameWidth;
    Form9->FrameHeight = frameHeight;
    Form9->show();
    Form9->raise();
}

void TSelectionArea::AsBlackWhiteSelection1Click() { ImportSelectionPicture(true); }
void TSelectionArea::AsGrayScaleSelection1Click() { ImportSelectionPicture(false); }

void TSelectionArea::Salva1Click() {
    if (!SelectionPictureExists()) return;
    TFileDialog& dialog = SelectionSaveDialog();
    if (!UserInterface().SaveFileDialog(dialog)) return;
    try {
        SaveSelectionToFile(dialog.FileName);
    } catch (const std::exception& e) {
        MessageDlg(e.what(), mtError, TMsgDlgButtons{mbOK});
    }
}

void TSelectionArea::SavetoMemory1Click() {
    if (SaveSelectionToMemory()) ReadfromMemory1->setEnabled(true);
}

void TSelectionArea::ReadfromMemory1Click() {
    try {
        if (LoadSelectionFromMemory()) CanvasView().RedrawCanvas(false, true);
    } catch (const std::exception& e) {
        MessageDlg(e.what(), mtError, TMsgDlgButtons{mbOK});
    }
}

void TSelectionArea::EditSelectioninaNewProject1Click() {
    TBitmap picture;
    if (!SelectionAsPicture(picture)) return;
    // The new project keeps the left one's horizontal resolution on both axes.
    ImportArea().ImportPicture(picture, "New Selection", PictureDpiX);
}
