// The main window's area of the Options menu and the file associations: its state and handlers. The window owns
// one; the other areas reach it through OptionsArea().
#pragma once

#include "shell/window_hub.h"

class TOptionsArea {
public:
    // ---- file associations (shell/main_window_associations.cpp) ----
    void InitAssociationControls();
    void FileAssociations1Click();
    QAction* FileAssociations1 = nullptr;

    // ---- the Options menu (shell/main_window_options.cpp) ----
    void InitOptionsMenu();
    // The menu opens: "RAW - Keep Last Settings" shows the stored value.
    void Options1Click();
    void ShowOptionChecks();
    void menu_RAWKeepLastSettings1Click();
    // Bound to "Windows Style" and "Zarvo Style".
    void WindowsStyle1Click();
    void Bright1Click();
    void MediumBright1Click();
    void Dark1Click();
    void SetCanvasShade(int32_t mode);
    QAction* WindowsStyle1 = nullptr;
    QAction* ZarvoStyle1 = nullptr;
    QAction* Bright1 = nullptr;
    QAction* MediumBright1 = nullptr;
    QAction* Dark1 = nullptr;
    QAction* menu_RAWKeepLastSettings1 = nullptr;
};

// The main window's object of this area.
TOptionsArea& OptionsArea();
template <>
inline TOptionsArea& AreaOf<TOptionsArea>() {
    return OptionsArea();
}
