// The main window's area of the Batch menu and the batch tool bar: its state and handlers. The window owns
// one; the other areas reach it through BatchMenuArea().
#pragma once

#include "shell/window_hub.h"

class TBatchMenuArea {
public:
    // ---- the Batch menu and the batch tool bar (shell/main_window_batch.cpp) ----
    // The batch run comes with the batch processor, above the editor: the program's start-up
    // hands over its commands and its list, which enables the items.
    struct TBatchCommands {
        std::function<void()> Start, StartFromTo, Stop, LoadScript, SaveScript, ClearScript;
    };
    void InitBatchMenu();
    void SetBatchCommands(TBatchCommands commands, QWidget* list);
    void Start1Click();
    void BtnBatchProcessClick();
    void Startfromto1Click();
    void Stop1Click();
    void btnStopBatchClick();
    void LoadScriptfromFile1Click();
    void SaveScripttoFile1Click();
    void ClearScript1Click();
    // Start, Start [from..to] and Stop follow the projects; the script items the commands.
    void UpdateBatchItems();
    // While a run holds the window: the tabs, closing and starting are off; Stop stays on.
    void SetBatchRunning(bool running);
    bool BatchRunning() const { return fBatchRunning; }
    TBatchCommands BatchCommands;
    QMenu* Batch1 = nullptr;
    QAction* Start1 = nullptr;
    QAction* Startfromto1 = nullptr;
    QAction* Stop1 = nullptr;
    QAction* LoadScriptfromFile1 = nullptr;
    QAction* SaveScripttoFile1 = nullptr;
    QAction* ClearScript1 = nullptr;
    QAction* BtnBatchProcess = nullptr;
    QAction* BtnBatchFromTo = nullptr;
    QAction* btnStopBatch = nullptr;
    QWidget* BatchScriptCombo = nullptr;
    bool fBatchRunning = false;
};

// The main window's object of this area.
TBatchMenuArea& BatchMenuArea();
template <>
inline TBatchMenuArea& AreaOf<TBatchMenuArea>() {
    return BatchMenuArea();
}
