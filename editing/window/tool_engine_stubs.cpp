/*
 * Takes the calls meant for the canvas tools' engines and logs them in ToolEngineCalls instead of
 * doing the work. Each call passes through Record, with its numbers put into text by Args and its
 * flags written as 1 or 0. The retouch pair also keeps RetouchThread in step, so callers can ask
 * whether a stroke is on.
 */
#include "editing/window/tool_engine_stubs.h"

std::vector<std::string> ToolEngineCalls;
bool RetouchThread = false;

namespace {

// The hover test is reported on every mouse move: only the latest calls are kept.
constexpr size_t kKeptCalls = 1000;

void Record(std::string call) {
    // At 1000 entries the oldest 500 go before the new one is added, leaving 501. Positions in the
    // log therefore do not stay valid.
    if (ToolEngineCalls.size() >= kKeptCalls)
        ToolEngineCalls.erase(ToolEngineCalls.begin(), ToolEngineCalls.begin() + kKeptCalls / 2);
    ToolEngineCalls.push_back(std::move(call));
}

std::string Args(std::initializer_list<int32_t> values) {
    std::string text = "(";
    // The text starts as "(", so a size above 1 means a value is already there: {3, -4} gives
    // "(3,-4)".
    for (const int32_t v : values) text += (text.size() > 1 ? "," : "") + std::to_string(v);
    return text + ")";
}

}  // namespace

void StartRetouchThread(int32_t x, int32_t y, int32_t radius, bool onLayerWorkBitmap) {
    RetouchThread = true;
    Record("StartRetouchThread" + Args({x, y, radius, onLayerWorkBitmap ? 1 : 0}));
}

void StopRetouchThread() {
    // A stop without a running stroke leaves no entry.
    if (!RetouchThread) return;
    RetouchThread = false;
    Record("StopRetouchThread");
}

void RenderDrag() { Record("RenderDrag"); }
void WorkAreaHoverTest(uint8_t shift, int32_t x, int32_t y) { Record("WorkAreaHoverTest" + Args({shift, x, y})); }
void CommitShape() { Record("CommitShape"); }
void FillOrReplaceColor() { Record("FillOrReplaceColor"); }
void MoveSelection(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY) {
    Record("MoveSelection" + Args({fromX, fromY, toX, toY}));
}
void SelectByColor() { Record("SelectByColor"); }
void MagicWandSelect() { Record("MagicWandSelect"); }
void PrepareToolPen() { Record("PrepareToolPen"); }
void ClearSelectionMask() { Record("ClearSelectionMask"); }
void PrepareSource(bool takeCurrentPicture, bool store) {
    Record("PrepareSource" + Args({takeCurrentPicture ? 1 : 0, store ? 1 : 0}));
}
void ShowClonePoints() { Record("ShowClonePoints"); }
void PrepareHistorySource() { Record("PrepareHistorySource"); }
void ShowInsertTextAt(int32_t x, int32_t y) { Record("ShowInsertTextAt" + Args({x, y})); }
