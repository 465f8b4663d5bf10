#include "browser/jpeg_turn_edges.h"

#include <algorithm>
#include <fstream>

#include "platform/streams.h"

TJpegFrame ReadJpegFrame(const std::string& fileName) {
    if (!IsRegularFileToRead(fileName)) return {};  // a FIFO would hold the browser for ever
    std::ifstream in(fileName, std::ios::binary);
    const auto byte = [&in]() -> int {
        const int c = in.get();
        return c == std::char_traits<char>::eof() ? -1 : c;
    };
    const auto word = [&byte]() -> int {
        const int hi = byte(), lo = byte();
        return hi < 0 || lo < 0 ? -1 : hi << 8 | lo;
    };
    if (byte() != 0xFF || byte() != 0xD8) return {};
    for (;;) {
        int marker = byte();
        if (marker != 0xFF) return {};
        while (marker == 0xFF) marker = byte();  // fill bytes
        if (marker < 0 || marker == 0xD9 || marker == 0xDA) return {};  // no frame before the scan
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        const int length = word();
        if (length < 2) return {};
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (!frame) {
            in.seekg(length - 2, std::ios::cur);
            if (!in) return {};
            continue;
        }
        byte();  // precision
        TJpegFrame f;
        f.Height = word();
        f.Width = word();
        const int components = byte();
        if (f.Width <= 0 || f.Height <= 0 || components <= 0) return {};
        int h = 1, v = 1;
        for (int i = 0; i < components; ++i) {
            byte();
            const int sampling = byte();
            byte();
            if (sampling < 0) return {};
            h = std::max(h, sampling >> 4);
            v = std::max(v, sampling & 15);
        }
        // A picture of one component is coded in single blocks.
        f.UnitWidth = components == 1 ? 8 : 8 * h;
        f.UnitHeight = components == 1 ? 8 : 8 * v;
        return f;
    }
}

TJpegEdgeLoss JpegTurnEdgeLoss(const TJpegFrame& frame, int32_t angle) {
    TJpegEdgeLoss loss;
    if (frame.UnitWidth <= 0 || frame.UnitHeight <= 0) return loss;
    // A turn clockwise brings the bottom rows to the left, a turn the other way the right
    // columns to the top; a picture smaller than one unit keeps its size.
    if (angle == 90) {
        if (frame.Height >= frame.UnitHeight) loss.Rows = frame.Height % frame.UnitHeight;
    } else if (frame.Width >= frame.UnitWidth) {
        loss.Columns = frame.Width % frame.UnitWidth;
    }
    return loss;
}
