/*
 * Maps between Photoshop colour modes with depths and the buffer's pixel formats, in both
 * directions. The mappings are no exact inverses: duotone is read as gray, which is written back
 * as grayscale.
 */
#include "codecs/psd/psd_format.h"

TIEPixelKind PsdPixelKindOf(int32_t mode, int32_t depth) {
    if (depth == 1) return mode == psdBitmap ? ie1g : ieNoPixels;
    if (depth != 8 && depth != 16) return ieNoPixels;
    const bool deep = depth == 16;
    switch (mode) {
    case psdGrayscale:
    case psdDuotone: return deep ? ie16gray : ie8g;
    case psdIndexed: return deep ? ieNoPixels : ie8p;
    case psdRGB: return deep ? ieRGB48 : ie24RGB;
    // One format serves both depths for CMYK and Lab; the reader keeps the high byte of each
    // 16-bit sample.
    case psdCMYK: return ieCMYK;
    case psdLab: return ieCIELab;
    default: return ieNoPixels;
    }
}

bool PsdModeOfPixelKind(TIEPixelKind kind, int32_t& mode, int32_t& depth, int32_t& channels) {
    struct TEntry {
        TIEPixelKind kind;
        int32_t mode, depth, channels;
    };
    static constexpr TEntry kModes[] = {
        {ie1g, psdBitmap, 1, 1},     {ie8p, psdIndexed, 8, 1}, {ie8g, psdGrayscale, 8, 1},
        {ie16gray, psdGrayscale, 16, 1}, {ie24RGB, psdRGB, 8, 3}, {ieCMYK, psdCMYK, 8, 4},
        {ieRGB48, psdRGB, 16, 3},    {ieCIELab, psdLab, 8, 3}, {ie32bgrx, psdRGB, 8, 3},
    };
    // Without a match the output arguments keep the values they came with.
    for (const TEntry& e : kModes)
        if (e.kind == kind) {
            mode = e.mode;
            depth = e.depth;
            channels = e.channels;
            return true;
        }
    return false;
}

// Unlike PsdPixelKindOf, refuses no depth: anything but 16 counts as 8-bit, and duotone yields
// ieNoPixels.
TIEPixelKind PsdLayerPixelKind(int32_t mode, int32_t depth) {
    switch (mode) {
    case psdBitmap: return ie1g;
    case psdGrayscale: return depth == 16 ? ie16gray : ie8g;
    case psdIndexed: return ie8p;
    case psdRGB: return depth == 16 ? ieRGB48 : ie24RGB;
    case psdCMYK: return ieCMYK;
    case psdLab: return ieCIELab;
    default: return ieNoPixels;
    }
}
