// The main window's area of the filter plug-ins: its state and handlers. The window owns
// one; the other areas reach it through PluginsArea().
#pragma once

#include "shell/window_hub.h"

class TPluginsArea {
public:
    // ---- filter plug-ins (commands/window/plugin_commands.cpp) ----
    // Filters > "PHP Plugins" with "Locate Plugins Folder.." and the plug-ins by category;
    // "LastPlugin" (hidden until a first run) after it.
    void InitPluginCommands();
    // At start: the folder and the colours from Settings; the folder scanned.
    void LoadPluginSettings();
    void SavePluginSettings();
    // Rescans folder into a fresh list and rebuilds the category items.
    void LoadPlugins(const std::string& folder, bool recursive);
    void PluginsFolder1Click();
    void PluginMenuItemClick(int32_t index);
    void LastPlugin1Click();
    // Runs entry index of PluginList on the current layer or the background, inside the
    // selection; true when it was applied.
    bool ApplyPlugin(int32_t index, bool repeatLast);
    void PSFilterHost1Progress(int32_t done, int32_t total);
    void PSFilterHost1TestAbort(bool& abort);
    void PSFilterHost1ColorServices(FPColorServicesInfo& info);
    // Alpha weights of a layer whose fourth bytes were inverted: a (a >= 51), 50 (6..50), 0.
    static void BuildPluginMask(TByteMap& mask, const TBitmap& picture);
    static void InvertLayerAlpha(TBitmap& picture);
    // Whether Escape was pressed since the last question (keys are swallowed during a run).
    bool EscapeKeyPressed();
    void Shape_ColorPHP_ForeChange();
    void Shape_ColorPHP_BackChange();
    QMenu* Plugins1 = nullptr;
    QAction* PluginsFolder1 = nullptr;
    QAction* LastPlugin1 = nullptr;
    // The entry "LastPlugin" runs (its tag), and the file and name that find it again.
    int32_t LastPluginTag = -1;
    std::string LastPluginFile, LastPluginName;
    std::string PluginFolder;
    std::shared_ptr<TPSPluginList> PluginList;
    std::shared_ptr<TByteMap> PluginMask;
    std::shared_ptr<TPSFilterHost> PSFilterHost1;
    bool PluginRunning = false;
    bool PluginEscapePressed = false;
    QPointer<TFilterProgressForm> FilterProgressForm;
    // The colour the plug-ins' colour requests open on: the last one chosen.
    TColor PluginPickedColor = 0;
};

// The main window's object of this area.
TPluginsArea& PluginsArea();
template <>
inline TPluginsArea& AreaOf<TPluginsArea>() {
    return PluginsArea();
}
