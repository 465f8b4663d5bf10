// What the main window's start-up and shut-down ask of the parts of the editor that keep
// projects, settings and tools. Each does the least that keeps the window's life cycle
// whole until that part exists.
#include "platform/debug_log.h"
#include "shell/editor_state.h"
#include "shell/window_hub.h"
#include "shell/canvas_view.h"
#include "shell/services/settings_store.h"

#include <QWidget>

void TCanvasView::ActivateMainWindow() { Hub().Form()->activateWindow(); }
