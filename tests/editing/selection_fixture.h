// Selections for tests: a stored selection picture made from a function of (x, y), and the
// mask drawn as text.
#pragma once

#include <string>

#include "editing/document.h"
#include "editing/selection.h"

namespace zt_test {

// Stores a selection picture of the background's size whose value at (x, y) value gives,
// reloads SelectionMask from it at 252 and makes the selection active.
template <typename F>
void StoreSelectionPicture(F value) {
    TBitmap picture;
    NewSelectionPicture(picture);
    for (int32_t y = 0; y < picture.Height(); ++y)
        for (int32_t x = 0; x < picture.Width(); ++x) picture.ScanLine(y)[x] = value(x, y);
    picture.SaveToFile(SelectionPictureFile());
    LoadSelectionMask(picture, kSelectionThreshold);
    SelectionActive = true;
}

// SelectionMask as rows of '#' (selected) and '.', each ended by a line break.
inline std::string SelectionMaskText() {
    std::string text;
    for (int32_t y = 0; y < SelectionMask.Height(); ++y) {
        for (int32_t x = 0; x < SelectionMask.Width(); ++x) text += SelectionMask[x][y] ? '#' : '.';
        text += '\n';
    }
    return text;
}

}  // namespace zt_test
