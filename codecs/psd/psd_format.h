// What the Photoshop reader and writer share: the header's layout, the colour modes and how
// they map to the buffer's pixel formats, and the image resource ids.
#pragma once

#include <cstdint>

#include "imaging/ie_types.h"

inline constexpr int32_t kPsdHeaderSize = 26;
inline constexpr char kPsdSignature[4] = {'8', 'B', 'P', 'S'};
inline constexpr char kPsdResourceSignature[4] = {'8', 'B', 'I', 'M'};

enum TPsdColorMode : uint16_t {
    psdBitmap = 0,
    psdGrayscale = 1,
    psdIndexed = 2,
    psdRGB = 3,
    psdCMYK = 4,
    psdMultichannel = 7,
    psdDuotone = 8,
    psdLab = 9,
};

enum TPsdResourceId : uint16_t {
    psdResResolution = 1005,
    psdResIPTC = 1028,
    psdResThumbnail = 1036,
    psdResICCProfile = 1039,
    psdResTransparentIndex = 1047,
    psdResXMP = 1060,
};

inline constexpr int32_t kPsdThumbnailHeadSize = 28;
inline constexpr int32_t kPsdPaletteSize = 768;

// The buffer format a document of this mode and depth is read into; ieNoPixels for the
// combinations the reader does not decode (multichannel, 16-bit indexed, 1 bit other than
// bitmap mode, depths other than 1, 8 and 16).
TIEPixelKind PsdPixelKindOf(int32_t mode, int32_t depth);

// The mode, depth and channel count a picture of this format is written as; false for
// ieNoPixels and ie32f. ie32bgrx is written as 8-bit RGB of three channels: its fourth byte
// holds nothing.
bool PsdModeOfPixelKind(TIEPixelKind kind, int32_t& mode, int32_t& depth, int32_t& channels);

// The pixel format a layer of a document of this mode and depth is converted to.
TIEPixelKind PsdLayerPixelKind(int32_t mode, int32_t depth);

// Bytes of one plane row of width pixels at this depth.
inline int64_t PsdRowBytes(int64_t width, int32_t depth) { return (width * depth + 7) / 8; }
