// What the canvas's press, drag and release call to reach a tool's engine: the brush thread,
// the drag renderer, the shape commit, the fills, the selection tools, the clone and history
// sources, the work-area hover and the "Insert text" window, fed with the program's state.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The latest engine calls the canvas tests follow (up to a thousand), oldest first, as
// "Name" or "Name(arguments)": the brush thread's start and stop, the shape commit and the
// tool pen.
extern std::vector<std::string> ToolEngineCalls;
void RecordToolEngineCall(std::string call);

struct TSegmentShown;

// The brush thread of the erase/restore layer, paint, history and clone brushes. The stroke
// paints into LayerWorkBitmap (onLayerWorkBitmap) or the working picture BackgroundBitmap,
// from the press point (x, y) with the brush mask prepared at the press; the pointer is read
// on the main thread through the canvas pointer source and each painted segment is shown in
// the view at once.
extern bool RetouchThread;  // a thread exists (set up and resumed)
void StartRetouchThread(int32_t x, int32_t y, int32_t radius, bool onLayerWorkBitmap);
// Terminates, waits for and frees the thread; every point sampled before is painted first.
// Nothing when none runs.
void StopRetouchThread();
// What follows a stroke from its dabs to the screen (the benchmarks time a segment's way from
// its last dab to the view): OnRetouchDab runs on the brush thread just before each dab,
// OnRetouchSegmentShown on the main thread once a segment's picture rectangle is in the view
// (the brush thread waits meanwhile). Both are taken when a stroke starts; unset, nothing runs.
extern std::function<void()> OnRetouchDab;
extern std::function<void(const TSegmentShown& shown)> OnRetouchSegmentShown;

// One tick of the drag renderer for the timer tools: the tool's band, path or ghost at the
// current drag point, and the refresh of the view.
void RenderDrag();
// The move-layer tool's press: the layer's ghost (or text box) and the resize frame drawn at
// their start, so that the first drag tick takes them away again.
void ShowMovedLayerAtPress();
void ShowResizeFrameAtPress();
// The move-layer tool's release: the Layers window shows the layer's new place; a resize by
// a handle opens the window and starts the layer's pending resize to the frame's size.
void ShowMoveLayerResult();
// The work-area hover test: sets WorkAreaDragMode and the canvas cursor for the pointer at
// picture point (x, y).
void WorkAreaHoverTest(uint8_t shift, int32_t x, int32_t y);
// Commits the shape of a shape or selection-shape tool at mouse-up from the gesture's points
// and the Tools window's drawing options (recorded as well).
void CommitShape();
// Paint bucket (28) and replace colour (29) at mouse-up: the working picture is filled from
// the press point with the Tools window's tolerance and the current paint mode.
void FillOrReplaceColor();
// The selection tools' mouse-up work at the press point, with the Tools window's tolerance
// and the gesture's selection mode.
void SelectByColorAtPress();
void MagicWandSelectAtPress();
// The pen and brush of the shape and selection-shape tools on the working picture's canvas,
// set at the press: the current colour, the pen size, the fill of "Filled".
void PrepareToolPen();
// The Clone Source window (made when there is none): prepares the clone source, from the
// current picture when asked, and shows the source and target points.
void PrepareSource(bool takeCurrentPicture, bool store);
void ShowClonePoints();
// The history brush's source picture (BrushSourceBitmap): the undo step the "History Undo:"
// slider names, or the picture as opened.
void PrepareHistorySource();
// The "Insert text" window with its text at the picture point (x, y), or the open one raised.
void ShowInsertTextAt(int32_t x, int32_t y);
