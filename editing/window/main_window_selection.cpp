// The main window's "Selection" menu: each handler asks what it needs, calls the selection
// commands of the editing engine and redraws. Items whose command needs a window that is not
// there yet stay disabled.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <filesystem>

#include "editing/document.h"
#include "editing/picture_selections.h"
#include "editing/selection.h"
#include "editing/selection_commands.h"
#include "editing/window/transform_selection_form.h"
#include "platform/ui.h"
#include "shell/editor_state.h"
#include "shell/hourglass.h"
#include "shell/main_window.h"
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

void TFormMain_Zarvo::InitSelectionMenu() {
    Maschera1 = menuBar()->addMenu("Selection");
    Maschera1->setObjectName("Maschera1");
    auto item = [this](QMenu* menu, const char* caption, const char* name, void (TFormMain_Zarvo::*handler)(),
                       const QKeySequence& shortcut = {}) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(name);
        if (!shortcut.isEmpty()) action->setShortcut(shortcut);
        if (handler)
            connect(action, &QAction::triggered, this, handler);
        else
            action->setEnabled(false);
        return action;
    };
    UndoSelection = item(Maschera1, "Undo Selection", "UndoSelection", &TFormMain_Zarvo::SpeedButton_UndoSelectionClick,
                         QKeySequence(Qt::ALT | Qt::Key_U));
    RedoSelection = item(Maschera1, "Redo Selection", "RedoSelection", &TFormMain_Zarvo::SpeedButton_RedoSelectionClick,
                         QKeySequence(Qt::ALT | Qt::Key_R));
    Maschera1->addSeparator();
    SelectAll1 = item(Maschera1, "Select All (within Work Area)", "SelectAll1", &TFormMain_Zarvo::SelectAll1Click,
                      QKeySequence(Qt::ALT | Qt::Key_A));
    Disattiva1 = item(Maschera1, "Disable Selection", "Disattiva1", &TFormMain_Zarvo::Disattiva1Click,
                      QKeySequence(Qt::ALT | Qt::Key_D));
    Inverti1 = item(Maschera1, "Invert Selection", "Inverti1", &TFormMain_Zarvo::SpeedButton_InvertSelectionClick,
                    QKeySequence(Qt::ALT | Qt::Key_I));
    Ridefinisci1 = item(Maschera1, "Transform..", "Ridefinisci1", &TFormMain_Zarvo::Ridefinisci1Click,
                        QKeySequence(Qt::ALT | Qt::Key_T));
    Applicasfumatura1 = item(Maschera1, "Apply Feather ..", "Applicasfumatura1",
                             &TFormMain_Zarvo::Applicasfumatura1Click, QKeySequence(Qt::ALT | Qt::Key_F));
    FillHoles1 = item(Maschera1, "Fill Holes", "FillHoles1", &TFormMain_Zarvo::FillHoles1Click);
    FittoWorkArea1 = item(Maschera1, "Fit to Work Area", "FittoWorkArea1", &TFormMain_Zarvo::FittoWorkArea1Click);
    item(Maschera1, "Select Current Layer's Alpha channel", "SelectCurrentLayerMask1", nullptr,
         QKeySequence(Qt::ALT | Qt::Key_L));
    Maschera1->addSeparator();
    // The selections made from the picture's content, each a call with its kind.
    auto content = [this](QMenu* menu, const char* caption, const char* name, int32_t kind) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, [this, kind] { SelectPictureAreaFromMenu(kind); });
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
    item(import, "As Black&&White Selection", "AsBlackWhiteSelection1", &TFormMain_Zarvo::AsBlackWhiteSelection1Click);
    item(import, "As GrayScale Selection", "AsGrayScaleSelection1", &TFormMain_Zarvo::AsGrayScaleSelection1Click);
    Salva1 = item(Maschera1, "Save to file..", "Salva1", &TFormMain_Zarvo::Salva1Click);
    QMenu* to = Maschera1->addMenu("Selection to");
    to->setObjectName("Selectionto1");
    EditSelectioninaNewProject1 = item(to, "New Project", "EditSelectioninaNewProject1",
                                       &TFormMain_Zarvo::EditSelectioninaNewProject1Click);
    SavetoMemory1 = item(Maschera1, "Save Selection to Memory", "SavetoMemory1", &TFormMain_Zarvo::SavetoMemory1Click);
    ReadfromMemory1 =
        item(Maschera1, "Load Selection from Memory", "ReadfromMemory1", &TFormMain_Zarvo::ReadfromMemory1Click);
    // Readable only after a save since the program started.
    ReadfromMemory1->setEnabled(false);
    connect(Maschera1, &QMenu::aboutToShow, this, [this] { ApplyPendingLayerResize(); });
    ShowSelectionMenuState(SelectionActive);
}

void TFormMain_Zarvo::ShowSelectionMenuState(bool active) {
    if (!Maschera1) return;
    for (QAction* a : {Disattiva1, Ridefinisci1, Salva1, Inverti1, Applicasfumatura1, SavetoMemory1, EditSelectioninaNewProject1,
                       FittoWorkArea1, FillHoles1})
        a->setEnabled(active);
    UndoSelection->setEnabled(UndoSelectionEnabled);
    RedoSelection->setEnabled(RedoSelectionEnabled);
}

void TFormMain_Zarvo::SelectPictureAreaFromMenu(int32_t kind) {
    if (!PictureLoaded) return;
    const auto ask = [](TPictureSelectionQuery& q) {
        return InputSlidersQuery(q.Options1, q.Options2, q.Options3, q.Selection, q.Choices.empty() ? nullptr : &q.Choices);
    };
    {
        THourglass hourglass;
        ::SelectPictureArea(kind, CurrentColor, ask);
    }
    RedrawCanvas(false, true);
}

void TFormMain_Zarvo::SpeedButton_UndoSelectionClick() {
    if (UndoSelectionStep()) RedrawCanvas(false, true);
}

void TFormMain_Zarvo::SpeedButton_RedoSelectionClick() {
    if (RedoSelectionStep()) RedrawCanvas(false, true);
}

void TFormMain_Zarvo::SelectAll1Click() {
    if (!PictureLoaded) return;
    SelectAllWithinWorkArea(SelectionModeIndex);
    RedrawCanvas(false, true);
}

void TFormMain_Zarvo::Disattiva1Click() {
    if (SelectionActive)
        DisableSelection();
    else if (SelectionPictureExists())
        EnableSelection();
    RedrawCanvas(false, true);
}

void TFormMain_Zarvo::SpeedButton_InvertSelectionClick() {
    THourglass hourglass;
    if (InvertSelectionCommand()) RedrawCanvas(false, true);
}

void TFormMain_Zarvo::Applicasfumatura1Click() {
    if (!SelectionActive || !SelectionPictureExists()) return;
    TInputQueryOptions options;
    options.Caption = "Apply Feather";
    options.MinValue = kFeatherMin;
    options.MaxValue = kFeatherMax;
    options.Increment = kFeatherStep;
    options.Value = RegReadFloat(kFeatherSection, kFeatherValue, kFeatherDefault);
    if (!InputValueQuery(options)) return;
    THourglass hourglass;
    if (ApplySelectionFeather(options.Value)) RedrawCanvas(false, true);
}

void TFormMain_Zarvo::FillHoles1Click() {
    THourglass hourglass;
    if (FillSelectionHoles()) RedrawCanvas(false, true);
}

void TFormMain_Zarvo::FittoWorkArea1Click() {
    THourglass hourglass;
    if (FitSelectionToWorkArea()) RedrawCanvas(false, true);
}

void TFormMain_Zarvo::ImportSelectionPicture(bool blackAndWhite) {
    if (!PictureLoaded) return;
    TFileDialog& dialog = SelectionOpenDialog();
    dialog.FilterIndex = 2;
    dialog.InitialDir = Settings.LastSelectionsFolder.empty() ? SelectionFramesDir : Settings.LastSelectionsFolder;
    const bool chosen = UserInterface().OpenFileDialog(dialog);
    dialog.FilterIndex = 1;
    if (!chosen) return;
    Settings.LastSelectionsFolder = std::filesystem::path(dialog.FileName).parent_path().string();
    SaveSelectionUndoStep();
    TSelectionFrame frame;
    try {
        THourglass hourglass;
        frame = LoadPictureAsSelection(dialog.FileName, blackAndWhite);
    } catch (const std::exception& e) {
        MessageDlg(e.what(), mtError, TMsgDlgButtons{mbOK});
        RedrawCanvas(false, true);
        return;
    }
    RedrawCanvas(false, true);
    // The imported frame can be fitted to the picture at once.
    ShowTransformSelection(frame.Width, frame.Height);
}

void TFormMain_Zarvo::Ridefinisci1Click() {
    if (SelectionActive && SelectionPictureExists()) ShowTransformSelection(0, 0);
}

void TFormMain_Zarvo::ShowTransformSelection(int32_t frameWidth, int32_t frameHeight) {
    InstallTransformSelectionCreator();
    if (!Form9) Form9 = qobject_cast<TForm9*>(GetDialogForm(nullptr, "TForm9"));
    if (!Form9) return;
    Form9->FrameWidth = frameWidth;
    Form9->FrameHeight = frameHeight;
    Form9->show();
    Form9->raise();
}

void TFormMain_Zarvo::AsBlackWhiteSelection1Click() { ImportSelectionPicture(true); }
void TFormMain_Zarvo::AsGrayScaleSelection1Click() { ImportSelectionPicture(false); }

void TFormMain_Zarvo::Salva1Click() {
    if (!SelectionPictureExists()) return;
    TFileDialog& dialog = SelectionSaveDialog();
    if (!UserInterface().SaveFileDialog(dialog)) return;
    try {
        SaveSelectionToFile(dialog.FileName);
    } catch (const std::exception& e) {
        MessageDlg(e.what(), mtError, TMsgDlgButtons{mbOK});
    }
}

void TFormMain_Zarvo::SavetoMemory1Click() {
    if (SaveSelectionToMemory()) ReadfromMemory1->setEnabled(true);
}

void TFormMain_Zarvo::ReadfromMemory1Click() {
    try {
        if (LoadSelectionFromMemory()) RedrawCanvas(false, true);
    } catch (const std::exception& e) {
        MessageDlg(e.what(), mtError, TMsgDlgButtons{mbOK});
    }
}

void TFormMain_Zarvo::EditSelectioninaNewProject1Click() {
    TBitmap picture;
    if (!SelectionAsPicture(picture)) return;
    // The new project keeps the left one's horizontal resolution on both axes.
    ImportPicture(picture, "New Selection", PictureDpiX);
}
