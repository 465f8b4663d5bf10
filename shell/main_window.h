// The editor's main window: the host that creates the shared engines at start-up, owns one
// object per area of the editor (each declared in its own header, in the folder of its area),
// shows the projects, hands files from later starts to the opening, and shuts everything down
// again. What the areas reach of it is declared in shell/window_hub.h.
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <memory>

#include "shell/window_hub.h"

class TFormMain_Zarvo : public QMainWindow, public TMainWindowHub {
    Q_OBJECT
public:
    explicit TFormMain_Zarvo(QWidget* parent = nullptr);
    ~TFormMain_Zarvo() override;

    // The area objects.
    TProjectsArea& ProjectsArea() const override;
    TCanvasView& CanvasView() const override;
    TRulersArea& RulersArea() const override;
    TEditingArea& EditingArea() const override;
    TLayersArea& LayersArea() const override;
    TSelectionArea& SelectionArea() const override;
    TObjectsArea& ObjectsArea() const override;
    TToolsArea& ToolsArea() const override;
    TColorsArea& ColorsArea() const override;
    TFloatingArea& FloatingArea() const override;
    TWorkAreaMenus& WorkAreaMenus() const override;
    TCommandsArea& CommandsArea() const override;
    TPluginsArea& PluginsArea() const override;
    TOutputArea& OutputArea() const override;
    TImportArea& ImportArea() const override;
    TBatchMenuArea& BatchMenuArea() const override;
    TOptionsArea& OptionsArea() const override;

    // What the areas reach of the window (see TMainWindowHub).
    QMainWindow* Form() override { return this; }
    QObject* Sender() const override { return sender(); }
    void InitMainWindow() override;
    void InitBlendTablesAndLayerSlots() override;
    void InitMainWindowLayout() override;
    void ShutDownEditor() override;
    void UpdateCaption() override;
    void ApplyToolbarVisibility() override;
    void FormShow() override;
    void OpenStartFiles() override;
    bool StartFilesWaiting() const override { return fStartFilesWaiting; }
    void FormActivate() override;
    bool FormCloseQuery() override;
    void FormClose() override;
    void FormDestroy() override {}
    void Exit1Click() override;
    void ShowToolbar_File1Click() override;
    void ShowToolbar_Corr1Click() override;
    void ShowToolbar_Batch1Click() override;
    void JointheNewsLetter1Click() override;
    void CollectCommandLineFiles() override;
    void WMCopyData(const std::string& text) override;
    void Timer_CheckParametersQueTimer() override;
    void OpenFileList(std::vector<std::string>& list) override;
    void LoadCursors() override;
    void SaveToolOptions(int32_t toolId) override;
    void LoadSettings() override;
    void SaveSettings() override;
    void ReloadTexturePreview() override;
    void FreeProjectBuffers() override;
    bool AnyProjectUnsaved() const override;
    bool WaitForUndoSaves() override;
    bool WaitForFileFree(const std::atomic<bool>& busy, const std::string& fileName) override;
    void ComposeLayers() override;
    QAction* NewMenuAction(const char* caption, const char* name, const QKeySequence& shortcut = {}) override;
    void ConnectItemTo(QAction* item, THandlerId id, std::function<void()> run, std::function<bool()> before,
                       bool finishLiveRedraw) override;
    TItemHandler ItemHandler(const QAction* item) const override;

private:
    // What ConnectItem connected each item to.
    std::map<const QAction*, THandlerId> fItemHandlers;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void FreeEngines();

    QTimer* fPlacementSettle = nullptr;
    QElapsedTimer fPlacementTime;
    bool fStartFilesWaiting = false;
    std::unique_ptr<Tmypix> fPixEngine;
    std::unique_ptr<TImvoraProc> fEditorProc;

    // One object per area, made with the window.
    std::unique_ptr<TProjectsArea> fProjectsArea;
    std::unique_ptr<TCanvasView> fCanvasView;
    std::unique_ptr<TRulersArea> fRulersArea;
    std::unique_ptr<TEditingArea> fEditingArea;
    std::unique_ptr<TLayersArea> fLayersArea;
    std::unique_ptr<TSelectionArea> fSelectionArea;
    std::unique_ptr<TObjectsArea> fObjectsArea;
    std::unique_ptr<TToolsArea> fToolsArea;
    std::unique_ptr<TColorsArea> fColorsArea;
    std::unique_ptr<TFloatingArea> fFloatingArea;
    std::unique_ptr<TWorkAreaMenus> fWorkAreaMenus;
    std::unique_ptr<TCommandsArea> fCommandsArea;
    std::unique_ptr<TPluginsArea> fPluginsArea;
    std::unique_ptr<TOutputArea> fOutputArea;
    std::unique_ptr<TImportArea> fImportArea;
    std::unique_ptr<TBatchMenuArea> fBatchMenuArea;
    std::unique_ptr<TOptionsArea> fOptionsArea;
};

// The one main window, nil before it exists and after it is gone.
extern TFormMain_Zarvo* FormMain_Zarvo;
template <>
TFormMain_Zarvo& AreaOf<TFormMain_Zarvo>();
