// The batch run in the editor: Batch > "Start", "Start [from..to]", "Stop", the script files
// and "Clear Script". Each open project of the range becomes current in turn under a progress
// notice, its picture goes to the batch thread through its exchange file and comes back as
// the project's new background, with an undo step.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "batch/batch_run.h"
#include "platform/ui.h"
#include "shell/window_hub.h"

class TBatchScriptCombo;

class TBatchRunner : public QObject, public TBatchThreadControl {
    Q_OBJECT
public:
    TBatchRunner(TMainWindowHub& window, TBatchScriptCombo* combo);
    ~TBatchRunner() override;

    // What the window's shut-down asks of the run.
    bool Running() const override;
    void Terminate() override;
    bool WaitFor(int32_t timeoutMs) override;

    void StartBatchRun(int32_t First, int32_t Last);
    void Start1Click();
    void Startfromto1Click();
    void Stop1Click();
    void LoadScriptfromFile1Click();
    void SaveScripttoFile1Click();
    void ClearScript1Click();
    bool IsBatchCommandTicked(const std::string& Name) const;

    void OnBatchFileStart(TbatchProcessor* Sender);
    void OnBatchFileDone(TbatchProcessor* Sender);
    void OnBatchDone(TbatchProcessor* Sender);

    std::unique_ptr<TbatchProcessor> BatchThread;
    int32_t BatchStartProject = 0;
    int32_t BatchEndProject = 0;
    TFileDialog OpenDialog1;
    TFileDialog SaveDialog1;
    // What went wrong in the run, per project, shown after the completion message.
    std::vector<std::string> Failures;
    // Shows the output folder after a run that saved files (the desktop's file manager).
    std::function<void(const std::string&)> ExploreFolder;

private:
    void EndRun();
    TMainWindowHub& fWindow;
    TBatchScriptCombo* fCombo;
    bool fCrop = false, fWatermark = false, fResize = false, fPlugin = false, fShadow = false, fSave = false;
    std::string fLine1, fLine2;
    // The project a file started on, and its picture's size and file.
    int32_t fProject = 0;
    int32_t fProjectCount = 0;
    std::string fFileName;
    int32_t fWidth = 0, fHeight = 0;
    bool fStarted = false;
    // Set while one of the thread's steps runs here: the thread waits for it to return.
    int32_t fInStep = 0;
};

// Hands the batch run, its list and its option dialogs to the editor (program start-up).
TBatchRunner* InstallBatchRun(TMainWindowHub& window);
