// Stand-ins for the engines a canvas tool reaches that are not part of the editor yet: the
// drag renderer, the brush thread, the shape commit, the fills, the selection tools, the
// stamp and deformer and the Clone Source window. Each one records that it was called, with
// the values it was given, and changes no picture; the real engines replace them here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The latest calls (up to a thousand), oldest first, as "Name" or "Name(arguments)".
extern std::vector<std::string> ToolEngineCalls;

// The brush thread of the erase/restore layer, paint, history and clone brushes.
extern bool RetouchThread;  // a thread exists (set up and resumed)
void StartRetouchThread(int32_t x, int32_t y, int32_t radius, bool onLayerWorkBitmap);
// Terminates, waits for and frees the thread; nothing when none runs.
void StopRetouchThread();

// One tick of the drag renderer for the timer tools.
void RenderDrag();
// The work-area hover test: sets WorkAreaDragMode for the pointer at picture point (x, y).
void WorkAreaHoverTest(uint8_t shift, int32_t x, int32_t y);
// Commits the shape of a shape or selection-shape tool at mouse-up.
void CommitShape();
// Paint bucket (28) and replace colour (29) at mouse-up.
void FillOrReplaceColor();
// The selection tools' mouse-up work.
void MoveSelection(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY);
void SelectByColor();
void MagicWandSelect();
// The pen of the shape tools and the selection mask's reset.
void PrepareToolPen();
void ClearSelectionMask();
// The Clone Source window: takes the current picture as the clone source and shows the points.
void PrepareSource(bool takeCurrentPicture, bool store);
void ShowClonePoints();
// The history brush's source picture.
void PrepareHistorySource();
// The Insert Text window at the press point.
void ShowInsertTextAt(int32_t x, int32_t y);
