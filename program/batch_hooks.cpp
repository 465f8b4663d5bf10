#include "batch/window/batch_run_window.h"
#include "batch/window/watermark_dialog.h"
#include "program/program_start.h"
#include "shell/window_hub.h"

// The batch processor's hooks into the editor: Process > "Add Watermark" opens the watermark
// options, whose Ok runs the editor's command 33; the Batch menu and tool bar run batches.
void InstallBatchHooks() {
    if (!MainWindowHub()) return;
    InstallWatermarkOptions(*MainWindowHub());
    InstallBatchRun(*MainWindowHub());
}
