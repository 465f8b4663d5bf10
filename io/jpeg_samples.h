// The luminance and chrominance samples of a YCbCr JPEG made from 8-bit RGB rows, exactly
// as libjpeg's own colour conversion and downsampling make them, so that a file coded from
// them keeps libjpeg's bytes: the same fixed-point colour conversion, the 1-2 (4:2:0) or 0-1
// (4:2:2) alternating bias of its averages, the last column repeated to fill whole MCUs
// before the averaging, and below the picture the last row of each plane repeated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Where the samples of a group of rows (one row of MCUs) lie.
struct TJpegSampleLayout {
    // hFactor x vFactor is the luminance sampling: 1x1, 2x1 or 2x2 (chrominance 1x1).
    TJpegSampleLayout(int32_t width, int32_t height, int hFactor, int vFactor, bool redFirst);
    static bool Handles(int hFactor, int vFactor);

    int32_t width, height;
    int h, v;
    bool redFirst;
    size_t rowBytes;
    int32_t groupRows;    // source and luminance rows of a group (8 x v); chrominance: 8
    int32_t groups;       // groups of the picture
    int32_t mcus;         // MCUs across
    int32_t lumaWidth;    // samples of a plane row: whole MCUs
    int32_t chromaWidth;
    size_t LumaBytes() const { return static_cast<size_t>(groupRows) * static_cast<size_t>(lumaWidth); }
    size_t ChromaBytes() const { return 8 * static_cast<size_t>(chromaWidth); }
};

// The samples of one group from its source rows: src holds realRows rows of rowBytes (the
// rows of the group below the picture repeat its last row). luma gets groupRows rows of
// lumaWidth, cb and cr 8 rows of chromaWidth; sums is work space.
void MakeJpegSamples(const TJpegSampleLayout& layout, const uint8_t* src, int32_t realRows, uint8_t* luma,
                     uint8_t* cb, uint8_t* cr, std::vector<int16_t>& sums);
