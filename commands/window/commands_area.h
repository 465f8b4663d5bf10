// The main window's area of the one-click commands, the image dialogs, Quick Fix, the Tasks menu and the dialog
// factory: its state and handlers. The window owns one; the other areas reach it through CommandsArea().
#pragma once

#include "shell/window_hub.h"

class TCommandsArea {
public:
    // ---- one-click commands and gamma conversions (commands/window/) ----
    // The Auto, Process, Exposure > Quick Adjustments, Color > Improve Tones,
    // Noise/Sharpness and Transform menus with their items.
    void InitQuickCommandMenus();
    // One undo step, the command on the background or the current layer, then a redraw.
    void RunQuickCommand(int32_t id);
    // The layer index is passed for the callers' sake and not read.
    void ApplyQuickCommand(TBitmap& target, bool onLayer, int32_t layer, int32_t id);
    TPoint ApplyGeometryCommand(TBitmap& target, TBitmap* alpha, int32_t id, bool onLayer);
    void AutoRotateScannedDocument1Click();
    // Process > "Add Watermark": opens the watermark options, whose OK runs command 33.
    void AddWatermark1Click();
    // The watermark options come with the batch processor, above the editor: the program's
    // start-up hands over how to open them and how to draw their mark, which enables the item.
    using TDrawWatermark =
        std::function<void(TBitmap& target, const std::function<std::string(const std::string&)>& expandLine)>;
    void SetWatermarkOptions(std::function<void()> show, TDrawWatermark draw);
    void Print1Click();
    void MacintoshScreen1Click();
    void ConverttoPCScreen1Click();
    // The preview streams of a dialog whose preview area is w × h; false, after the message,
    // when the current layer cannot be read (the dialog then does not open).
    bool PrepareDialogStreams(int32_t w, int32_t h, int32_t& fullWidth, int32_t& fullHeight, int32_t& previewWidth,
                              int32_t& previewHeight, TMemoryStream* fullStream, TMemoryStream* previewStream,
                              TMemoryStream* fullAlphaStream, TMemoryStream* previewAlphaStream);
    void ResampleToFit(TBitmap& bitmap, int32_t boxWidth, int32_t boxHeight);
    // Opens "Filters/Effects" (made on first use) on the filter id, with the current colour.
    void OpenFilterDialog(int32_t id);
    // Opens "Regulations" (made on first use) on the adjustment id.
    void OpenAdjustmentDialog(int32_t id);
    // The canvas menu's colour commands: Regulations on "Calibrate Colors" or "Color
    // Replacement" with the colour under the mouse and the current colour in its boxes.
    void RemoveColorCast1Click();
    void CalibrateColor1Click();
    void ReplaceColor1Click();
    // Opens "Transformations" (made on first use) on the transformation id.
    void OpenTransformDialog(int32_t id);
    // Opens the "Light studio" (made on first use) on "Double Ray" in the current colour.
    void MenuStudioLuci1Click();
    // ---- the dialog factory (shell/dialog_factory.cpp) ----
    // form itself when not nil; else a new dialog of formClass, wired to the two callbacks
    // below when the class is one of the image dialogs. The caller keeps the reference.
    QWidget* GetDialogForm(QWidget* form, const std::string& formClass);
    void DialogClosed(QWidget* form);
    void DialogShown(QWidget* form);
    // Listeners a dialog installs while it embeds the Texture or Gradients window; cleared
    // whenever a dialog closes.
    struct TDialogHooks {
        std::function<void()> TextureChanged;
        std::function<void()> GradientChanged1, GradientChanged2, GradientChanged3;
    } DialogHooks;

    // ---- the Quick Fix panel (commands/window/quick_fix_window.cpp) ----
    void InitQuickFixCommands();
    void QuickFixWizard1Click();
    void LoadQuickFixPreview();
    void QuickFixLivePreview();
    void QuickFixSuggest();
    void QuickFixApply();
    void QuickFixClosed();
    QAction* QuickFixWizard1 = nullptr;
    QAction* ToolButton_QuickFixWizard = nullptr;
    // Made on first use, kept for the rest of the run.
    TQuickFix_Frame* QuickFix_Frame = nullptr;
    bool QuickFixPanelVisible() const;

    // ---- the Tasks menu (commands/window/task_wizard.cpp) ----
    void InitTaskMenu();
    void RunTaskWizard(int32_t task);
    void Recolorapicture1Click();
    void RemoveRedEye2Click();
    void Clone1Click();
    void QuickFixaPhoto1Click();
    void ImproveFocussharpness1Click();
    QMenu* Tasks1 = nullptr;

    // ---- the Alpha Channel Editor's items (commands/window/alpha_editor_form.cpp) ----
    void InitAlphaEditorCommands();
    void OpenEditor1Click();

    // ---- the image dialogs: New Picture, Save Picture, Resize (commands/window/) ----
    void InitImageDialogCommands();
    // File > "New Picture..": the "New Picture" dialog, non-modal.
    void NewPicture1Click();
    QAction* NewPicture1 = nullptr;
    // Edit > "Rescale Project.." and "Change Canvas Size..": the "Resize.." dialog on its
    // first or second page.
    void Modifica1Click();
    void ResizeCanvas1Click();
    QAction* Modifica1 = nullptr;
    QAction* ResizeCanvas1 = nullptr;

    // ---- items that run commands of other menus (editing/window/main_window_command_items.cpp) ----
    void InitCommandItems();
    void SetasWhitePoint1Click();
    void MakeSelectionbyColor1Click();
    void Makeaselectionfromcurrentproject1Click();
    void GotoZarvoTrelvaneHomePage1Click();
    // The object preview's pop-up: the Object menu's items, opened only with an object.
    void Image2Click();
    void PopupMenu_ObjectPopup();
    QMenu* PopupMenu_Object = nullptr;
    // The project tabs' pop-up with "Show Previews".
    void ShowPreviews1Click();
    QMenu* PopupMenu1 = nullptr;
    QAction* ShowPreviews1 = nullptr;
    // Set through SetWatermarkOptions.
    std::function<void()> ShowWatermarkOptions;
    TDrawWatermark DrawWatermarkOptions;
};

// The main window's object of this area.
TCommandsArea& CommandsArea();
template <>
inline TCommandsArea& AreaOf<TCommandsArea>() {
    return CommandsArea();
}
