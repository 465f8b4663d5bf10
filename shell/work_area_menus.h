// The main window's area of the work area's commands, cropping and resizing to it, and the fills: its state and
// handlers. The window owns one; the other areas reach it through WorkAreaMenus().
#pragma once

#include "shell/window_hub.h"

class TWorkAreaMenus {
public:
    // ---- the work area's commands (shell/main_window_work_area.cpp) ----
    void InitWorkAreaMenu();
    // Stores the rectangle clipped to the picture and redraws; a rectangle with nothing of
    // the picture in it leaves the work area as it was (false).
    bool SetWorkArea(const TRect& rect);
    void SetWorkAreaRatio(float ratio);
    void Center1Click();
    void CenterHorizontally2Click();
    void CenterVertically2Click();
    void AligntoLeft1Click();
    void AligntoRight1Click();
    void AligntoTop1Click();
    void AligntoBottom1Click();
    void SetSize1Click();
    void Increaseby1Click();
    void Decreaseby1Click();
    void SquareRatio1Click();
    void N32aspectratiophotofmt1Click();
    void N43AspectRatiophotofmt1Click();
    void N169AspectRatiopanoramafmt1Click();
    void ProjectRatio1Click();
    void AdapttoCurrentLayer1Click();
    void FrameAroundCurrentSelection1Click();
    void AutomaticCropArea1Click();
    void Menu_AutoCropToleranceClick();
    void UpdateAutoCropToleranceCaption();
    // The canvas menu opens: no drag is left running, "Crop to Work Area" follows the area.
    void PopupMenu6Popup();
    QMenu* PopupMenu6 = nullptr;
    QAction* CroptoWorkArea1 = nullptr;
    QAction* ResizetoWorkArea2 = nullptr;
    QAction* Menu_AutoCropTolerance = nullptr;

    // ---- cropping and resizing to the work area (commands/window/work_area_commands.cpp) ----
    void InitWorkAreaCommands();
    void InitHistogramWindow();
    // The current image layer, or the background, cut down to the work area.
    void CropBackground1Click();
    // The current image layer, or the background, scaled to the work area's size.
    void ResizetoWorkArea1Click();
    QAction* CropBackground1 = nullptr;
    QAction* ResizetoWorkArea1 = nullptr;
    // Process > "Fill with Color", "Fill with Gradient" and "Fill with Texture", and the
    // Gradients and Texture windows' apply buttons: the sender picks the fill.
    void FillClick(QObject* sender);
    // A fill item's click: the item is the sender.
    void FillClick() { FillClick(Hub().Sender()); }
    QAction* FillwithColor1 = nullptr;
    QAction* FillwithGradient1 = nullptr;
    QAction* FillwithTexture1 = nullptr;
};

// The main window's object of this area.
TWorkAreaMenus& WorkAreaMenus();
template <>
inline TWorkAreaMenus& AreaOf<TWorkAreaMenus>() {
    return WorkAreaMenus();
}
