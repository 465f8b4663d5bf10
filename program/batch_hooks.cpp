#include "batch/window/watermark_dialog.h"
#include "program/program_start.h"
#include "shell/main_window.h"

// The batch processor's hooks into the editor: Process > "Add Watermark" opens the watermark
// options, whose Ok runs the editor's command 33.
void InstallBatchHooks() {
    if (FormMain_Zarvo) InstallWatermarkOptions(*FormMain_Zarvo);
}
