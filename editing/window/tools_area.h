// The main window's area of the tools: the tool bar, choosing a tool, the canvas mouse, the edit-mode panel and the
// canvas menu: its state and handlers. The window owns one; the other areas reach it through ToolsArea().
#pragma once

#include "shell/window_hub.h"

class TToolsArea {
public:
    // ---- the canvas mouse: press, drag timer, move and release of the tools
    // (editing/window/canvas_mouse_*.cpp) ----
    // X, Y in view pixels; shift holds the buttons and keys (TShiftFlag).
    void Image1MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y);
    void Image1MouseMove(TShiftState shift, int32_t x, int32_t y);
    void Image1MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y);
    void Timer1Timer();
    // The release of a running operation will not come (the pointer left the canvas with no
    // button held, or the window lost the focus): the operation ends as a release at the
    // pointer would. A leave reported while the pointer is still over the canvas is ignored.
    void CanvasMouseLost(bool pointerLeft = false);
    // The drag timer (10 ms).
    std::unique_ptr<TDragTimer> Timer1;
    // Confines the pointer to the canvas panel until the shape is committed.
    void ClipCursorToCanvas();

    // ---- tools: the tool bar, choosing a tool, cursors and the edit-mode panel
    // (editing/window/main_window_tools.cpp) ----
    void InitToolBar();
    void InitEditModePanel();
    // The one way the user changes the tool; ActivateTool shows what the tool needs.
    void SelectTool(int32_t id);
    void ActivateTool(int32_t id);
    // Puts the tool's button down and runs its click, as when a project brings its tool back.
    void PressToolButton(int32_t id);
    void ToolButtonClick(int32_t id);
    void SpeedButton_GeomSelectionsClick();
    void Rectangular1Click(QAction* item);
    void LoadToolOptions(int32_t toolId);
    void UpdateToolCursor();
    void UpdatePaintBrushCursor();
    void SetPaintMode(int32_t mode);
    void TakePaintModeFromPage();
    // The position of the current paint mode's intensity slider: colour, texture, or retouch
    // for every other mode.
    int32_t PaintModeSliderPosition() const;
    void ComboBox_RetouchClick();
    void ShowRetouchKind(int32_t k);
    void PaletteGrid_eyecolorMouseUp();
    // The eye colour's box shows EyeColor.
    void ShowEyeColor();
    void UpdateEraseLayerTool();
    void ShowGradientsWindow();
    // What choosing a tool asks of this window and the tool windows.
    TToolHooks ToolHooks();
    // A cursor slot (5..59) or one of the system's cursors.
    QCursor CursorOf(TCursorId id) const;
    // The cursor last set on the canvas image.
    TCursorId CanvasCursor = crArrow;
    std::array<std::optional<QCursor>, kLastCursorSlot + 1> Cursors;
    QToolBar* toolbar1 = nullptr;
    QButtonGroup* ToolButtonGroup = nullptr;
    // The button of each tool id; the geometric selections share one.
    std::array<QToolButton*, kToolCount> ToolButtons{};
    QMenu* PopupMenu7 = nullptr;
    // The Tools-window page of the current tool.
    TToolPage ShownToolPage = TToolPage::Info;
    // Set by the Tools window while it exists: its drawing controls and its page.
    std::function<std::optional<TDrawingOptions>()> ToolsDrawingOptions;
    std::function<void(const TDrawingOptions&)> ShowToolsDrawingOptions;
    std::function<void(TEditorTool)> ShowToolsPage;
    // Shows the work-area texts (Label25Text and the others) in the Tools window.
    std::function<void()> ShowToolsWorkAreaTexts;
    // Closes the Clone Source window when it is open; set by that window.
    std::function<void()> CloseCloneSourceWindow;
    QTabWidget* PageControl_EditMode = nullptr;
    QComboBox* ComboBox_Retouch = nullptr;
    QLabel* label_Retouchintensity = nullptr;
    QSlider* Slider_RetouchIntensity = nullptr;
    QSlider* Slider_ColorIntensity = nullptr;
    QSlider* Slider_TextureIntensity = nullptr;
    // The current texture on the texture page; a click picks another from its category.
    QLabel* Image_Texture = nullptr;
    void Image_TextureClick();
    QGroupBox* GroupBox_EyeColor = nullptr;
    TPaletteGrid* PaletteGrid_eyecolor = nullptr;
    QFrame* Shape_EyeColor = nullptr;

    // ---- the canvas menu, view switches and the tool surface
    // (editing/window/main_window_view_commands.cpp) ----
    void InitCanvasMenuCommands(QMenu* view);
    void PickColor1Click();
    void ZoomIn1Click();
    void ZoomOut1Click();
    void MoveTo1Click();
    void ShowGrid1Click();
    void ShowGuides1Click();
    void SnaptoGrid1Click();
    void ToolButton_ShowGridClick();
    void ToolButton_ShowGuidesClick();
    void ToolButton_SnapClick();
    void CenterPicture1Click();
    void UpdateGridButtons();
    void DisableMainMenu();
    void EnableMainMenu();
    void UpdateUndoBufferCaption();
    // Lifts the pointer's confinement to the canvas (ClipCursorToCanvas sets it).
    void ReleaseCursorClip();
    // The desktop colour pick: the main window goes, the desktop is captured and a click
    // on it picks the colour.
    void SpeedButton_PickColorFromDesktopClick();
    // Why the desktop cannot be captured here; empty when it can.
    std::string DesktopPickUnavailableReason() const;
    int32_t DesktopPickDelayMs = 500;
    QAction* PickColor1 = nullptr;
    QAction* ZoomIn1 = nullptr;
    QAction* ZoomOut1 = nullptr;
    QAction* MoveTo1 = nullptr;
    QAction* ShowGrid1 = nullptr;
    QAction* ShowGuides1 = nullptr;
    QAction* SnaptoGrid1 = nullptr;
    QAction* CenterPicture1 = nullptr;
    QAction* ToolButton_ShowGrid = nullptr;
    QAction* ToolButton_ShowGuides = nullptr;
    QAction* ToolButton_Snap = nullptr;
    QToolButton* SpeedButton_PickColorFromDesktop = nullptr;

    // Steps of the canvas mouse handlers.
    void InitCanvasMouse();
    bool EndLostBrushStroke();
    bool PickCloneSource(TShiftState shift);
    bool PickLayerToMove(TShiftState shift, int32_t x, int32_t y);
    void BeginToolOperation();
    void TakePressUndoSteps();
    void BuildWorkingPicture();
    void CopyTimerToolSettings();
    void CopyBrushSettings();
    void AnchorWorkAreaDrag();
    void RecordClickPoint();
    void PrepareBrushTool();
    void BeginLayerMove();
    void BeginLayerResize();
    void PickPressColor();
    void ForceAddSelectionMode();
    void StartToolEngine();
    void SampleDragPoint(int32_t& cx, int32_t& cy);
    void AutoScrollAtEdge(int32_t cx, int32_t cy);
    bool ReleaseEndsHere(TMouseButton button, TShiftState shift);
    void CompleteMoveLayer();
    void MoveResultIntoLayer();
    void ConfineStrokeToSelection();
    void CompleteWorkArea();
    void RestoreWorkingBackground();
    void RedrawAfterRelease();
    void FreeOperationScratch();
    int32_t fCanvasHandlerDepth = 0;
    bool fCanvasReleasePending = false;
    TMouseButton fPendingButton = TMouseButton::mbLeft;
    TShiftState fPendingShift = 0;
    TPoint fPendingPoint;
    TPoint fLastCanvasPoint;
    int32_t fSelectionModeKept = 0;
};

// The main window's object of this area.
TToolsArea& ToolsArea();
template <>
inline TToolsArea& AreaOf<TToolsArea>() {
    return ToolsArea();
}
