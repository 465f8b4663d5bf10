// The main window's area of the floating windows and the palettes' message hooks: its state and handlers. The window
// owns one; the other areas reach it through FloatingArea().
#pragma once

#include "shell/window_hub.h"

class TFloatingArea {
public:
    // ---- the floating palettes and the window's message hooks
    // (editing/window/main_window_palettes.cpp) ----
    // Installs the palettes' creators, the Layers window's part of the layer hooks, the
    // shortcut filter and the activation handler; once, from the start-up.
    void InitPalettes();
    // Layer > "Show Layers Window" (on its image page), and "Rename.." through it.
    void ShowLayerWindow1Click();
    void Rename1Click();
    // The window moved: with a picture open, the palettes are pulled back into the strip.
    void WMMove();
    // True when a key must not run a menu shortcut: a text-layer cell is being typed into.
    bool AppMessageHook(QEvent* event);
    // The program became active again: the stay-on-top palettes come back in front.
    void AppActivate();

    // ---- floating windows (shell/floating_windows.cpp) ----
    void InitFloatingWindowControls();
    void ShowFloatingWindow(TFloatingWindowKind kind, TShowWindow show, TRestorePosition restore);
    // The windows whose visible flags are set, at their saved places.
    void ShowStartupFloatingWindows();
    void HideFloatingWindows();
    void ArrangeFloatingWindows();
    void ClampFloatingWindow(QWidget* form, int32_t& left, int32_t& top);
    void RestoreWindowPosition(QWidget* form, bool showFirst);
    void SaveWindowPosition(QWidget* form);
    void SaveFloatingWindowPositions();
    void FloatingWindowClosed(QWidget* form, const std::string& section);
    void FloatingWindowShown(QWidget* form);
    // The window's View menu check mark (only windows that have an item).
    void SetFloatingWindowMenuCheck(QWidget* form, bool checked);
    // View > "Histogram" (F5): toggles its check and shows or releases the Histogram window.
    QAction* Histogram1 = nullptr;
    void Histogram1Click();
    // The Histogram window, when it exists, shows the histogram of the composed picture.
    void RefreshHistogramWindow();
    // View's window items: each toggles its check and shows or hides its window;
    // "Objects Repository" clicks the Object menu's item; "Skin Enabled" is read at start.
    QAction* ToolsWindow1 = nullptr;
    QAction* LayersWindow1 = nullptr;
    QAction* Textures1 = nullptr;
    QAction* MenuGradienti1 = nullptr;
    QAction* ObjectsWindow1 = nullptr;
    QAction* SkinEnabled1 = nullptr;
    void ToolsWindow1Click();
    void LayersWindow1Click();
    void Textures1Click();
    void MenuGradienti1Click();
    void ObjectsWindow1Click();
    void SkinEnabled1Click();
    void ApplyFloatingWindowsAnchor();
    void Menu_AnchorFloatingWindows1Click();
    QPointer<TFloatingWindow>& FloatingWindow(TFloatingWindowKind kind);
    bool& FloatingWindowVisible(TFloatingWindowKind kind);
    // The anchor strip at the right of the canvas area, in screen coordinates.
    TRect AnchorStripRect() const;
    std::array<QPointer<TFloatingWindow>, 5> FloatingWindows;
    QAction* Menu_AnchorFloatingWindows1 = nullptr;
};

// The main window's object of this area.
TFloatingArea& FloatingArea();
template <>
inline TFloatingArea& AreaOf<TFloatingArea>() {
    return FloatingArea();
}
