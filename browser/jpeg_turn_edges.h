// What a quarter turn of a JPEG without loss would cut off its edge. Such a turn moves whole
// blocks of coefficients (8 pixels a side, 16 where the colour is subsampled), so the partial
// blocks of the edge that the turn brings to the top or the left are dropped.
#pragma once

#include <cstdint>
#include <string>

struct TJpegEdgeLoss {
    int32_t Columns = 0, Rows = 0;
    bool Any() const { return Columns > 0 || Rows > 0; }
};

// The block unit and size of a JPEG file's frame, read from its header; all 0 when the file
// is no JPEG or cannot be read.
struct TJpegFrame {
    int32_t Width = 0, Height = 0, UnitWidth = 0, UnitHeight = 0;
};
TJpegFrame ReadJpegFrame(const std::string& fileName);

// angle 90 turns clockwise, any other a quarter turn counter-clockwise (270 clockwise).
TJpegEdgeLoss JpegTurnEdgeLoss(const TJpegFrame& frame, int32_t angle);
