// The main window's area of the object commands, the objects repository and the edit-mode panel's Object page: its
// state and handlers. The window owns one; the other areas reach it through ObjectsArea().
#pragma once

#include "shell/window_hub.h"

class TObjectsArea {
public:
    // ---- the object commands of the Edit and Object menus (editing/window/main_window_objects.cpp) ----
    void InitObjectMenus();
    void Oggetto1Click();
    // A new current object was stored: pasting it becomes possible.
    void ObjectArrived(TBitmap& object);
    void Copia1Click();
    void Taglia1Click();
    void Pasteasnewlayer1Click();
    void ExportObject(int32_t filterIndex);
    void N32BitPNGfile1Click();
    void N32BitBMPfileClick();
    QMenu *Oggetto1 = nullptr, *ExportObjectsto1 = nullptr;
    QAction *Copia1 = nullptr, *Taglia1 = nullptr, *Pasteasnewlayer1 = nullptr, *Creanuovolivello1 = nullptr,
            *AddCurrentObjecttoObjectsRepository1 = nullptr;

    // ---- the Object menu's repository commands (editing/window/main_window_repository.cpp) ----
    void InitRepositoryCommands();
    void UpdateRepositoryItems(bool objectExists);
    // Makes the repository window when needed; shows it, or only rebuilds its list when it is
    // already shown and rebuildWhenVisible is set.
    void ShowObjectsRepository(bool rebuildWhenVisible);
    void ShowObjectsRepository1Click();
    void AddCurrentObjecttoObjectsRepository1Click();
    // Adds the files to the repository and reports the files left out.
    void ImportObjectFiles(const std::vector<std::string>& files, int32_t kind);
    void importaoggetto3Click();
    void ImportPicturesAsObjects(bool clipart);
    void importaimmagine1Click();
    void importaclipart2Click();
    void Import32BitObjects(bool png);
    void N32bitPNGwithAlphaChannel1Click();
    void N32bitBMPfileswithAlphaChannelClick();
    void Importimagefromclipboardasobject1Click();
    void Salvaoggetto2Click();
    void Creaoggettocalendario2Click();
    void Ridefiniscioggetto1Click();
    std::vector<std::unique_ptr<TMemoryStream>> ObjectStreams;
    // The edit-mode panel's Object page (editing/window/main_window_object_page.cpp): the
    // current object over its mask.
    void InitObjectPage(QWidget* page);
    void ShowCurrentObject(TBitmap& object);
    QWidget* TabSheet_Object = nullptr;
    QFrame* Bevel5 = nullptr;
    QLabel* Image2 = nullptr;
    QLabel* Label3 = nullptr;
    QToolButton* SpeedButton31 = nullptr;
};

// The main window's object of this area.
TObjectsArea& ObjectsArea();
template <>
inline TObjectsArea& AreaOf<TObjectsArea>() {
    return ObjectsArea();
}
