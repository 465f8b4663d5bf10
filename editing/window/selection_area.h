// The main window's area of the "Selection" menu and the selection bar: its state and handlers. The window owns
// one; the other areas reach it through SelectionArea().
#pragma once

#include "shell/window_hub.h"

class TDropDownComboBox;

class TSelectionArea {
public:
    std::unique_ptr<TMemoryStream> SelectionUndoStream;
    // ---- the "Selection" menu (editing/window/main_window_selection.cpp) ----
    void InitSelectionMenu();
    // The items that need an active selection follow it, the undo items their steps.
    void ShowSelectionMenuState(bool active);
    void SpeedButton_UndoSelectionClick();
    void SpeedButton_RedoSelectionClick();
    void SelectAll1Click();
    void Disattiva1Click();
    void SpeedButton_InvertSelectionClick();
    void Applicasfumatura1Click();
    void FillHoles1Click();
    void FittoWorkArea1Click();
    void ImportSelectionPicture(bool blackAndWhite);
    void AsBlackWhiteSelection1Click();
    void AsGrayScaleSelection1Click();
    void Salva1Click();
    void SavetoMemory1Click();
    void ReadfromMemory1Click();
    void EditSelectioninaNewProject1Click();
    // The content selections of the menu, by their kind (0..16).
    void SelectPictureAreaFromMenu(int32_t kind);
    // A content selection item's click: the item (the sender) carries its kind as "Tag".
    void SelectPictureArea1Click();
    // "Transform..", and after an import with the imported frame's size.
    void Ridefinisci1Click();
    void ShowTransformSelection(int32_t frameWidth, int32_t frameHeight);
    QMenu* Maschera1 = nullptr;
    // The selection bar of the picture bar: the mode box ("=", "+", "-") and the buttons
    // that run the Selection menu's commands.
    void InitSelectionBar();
    void SpeedButton_HideSelectionClick();
    // The guard of the selection mode's box, shared by the colour blend mode's box: a choice
    // counts only when made from the open list (the list's opening marks the box with the
    // tag -1, its closing without a choice takes the mark away); a turn of the wheel or a key
    // while the box is closed is set back to the choice that counts.
    void GuardListChoice(TDropDownComboBox* box);
    void ComboBox_SelModeDropDown(QComboBox* box);
    void ComboBox_SelModeCloseUp(QComboBox* box);
    void ComboBox_SelModeChange(QComboBox* box);
    TDropDownComboBox* ComboBox_SelMode = nullptr;
    QToolButton *SpeedButton_HideSelection = nullptr, *SpeedButton_UndoSelection = nullptr,
                *SpeedButton_RedoSelection = nullptr, *SpeedButton_InvertSelection = nullptr,
                *SpeedButton_ApplyFeather = nullptr;
    QAction* SelectCurrentLayerMask2 = nullptr;
    QAction *UndoSelection = nullptr, *RedoSelection = nullptr, *SelectAll1 = nullptr, *Disattiva1 = nullptr,
            *Inverti1 = nullptr, *Ridefinisci1 = nullptr, *Applicasfumatura1 = nullptr, *FillHoles1 = nullptr,
            *FittoWorkArea1 = nullptr, *Salva1 = nullptr, *EditSelectioninaNewProject1 = nullptr,
            *SavetoMemory1 = nullptr, *ReadfromMemory1 = nullptr;
};

// The main window's object of this area.
TSelectionArea& SelectionArea();
template <>
inline TSelectionArea& AreaOf<TSelectionArea>() {
    return SelectionArea();
}
