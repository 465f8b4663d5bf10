// Drawing, stretching and moving the work area with the mouse: the point that stays fixed
// while a side or corner is dragged, and the work area a finished drag leaves. Rectangles as
// the work area holds them: left and top inclusive, right and bottom exclusive.
#pragma once

#include <cstdint>

#include "editing/work_area.h"  // TPictureSize
#include "platform/geometry.h"

// What the press grabbed, as the hover test sets WorkAreaDragMode: 0 a new rectangle, 1 to 4
// the top, bottom, left and right side, 9 to 12 the corners that keep the proportion, 13 the
// whole area (a move).
inline constexpr int32_t kWorkAreaNew = 0;
inline constexpr int32_t kWorkAreaMove = 13;

// The press point the drag is measured from: the side or corner opposite the grabbed one,
// or the press itself for a new rectangle and a move.
TPoint WorkAreaDragAnchor(int32_t mode, const TRect& area, TPoint press);

// The work area after a drag from anchor to drag (ratioCorner: where the proportional corner
// modes put the moving corner). Always inside the picture and never empty: a drag without
// a size gives the whole picture.
TRect CompleteWorkAreaDrag(int32_t mode, const TRect& area, TPoint anchor, TPoint drag, TPoint ratioCorner,
                           TPictureSize picture);
