// The numbers of the TIFF tags the reader and the writer of TIFF pages use (the EXIF and
// GPS tags are in io/exif_tags.h, with the parameter fields they fill).
#pragma once

#include <cstdint>

#include "io/exif_tags.h"

namespace tiff_tags {

enum : uint16_t {
    tagNewSubfileType = 254,
    tagImageWidth = 256,
    tagImageLength = 257,
    tagBitsPerSample = 258,
    tagCompression = 259,
    tagPhotometric = 262,
    tagFillOrder = 266,
    tagDocumentName = 269,
    tagStripOffsets = 273,
    tagSamplesPerPixel = 277,
    tagRowsPerStrip = 278,
    tagStripByteCounts = 279,
    tagPlanarConfig = 284,
    tagPageName = 285,
    tagXPosition = 286,
    tagYPosition = 287,
    tagT4Options = 292,
    tagT6Options = 293,
    tagPageNumber = 297,
    tagSoftware = 305,
    tagArtist = 315,
    tagPredictor = 317,
    tagColorMap = 320,
    tagTileWidth = 322,
    tagTileLength = 323,
    tagTileOffsets = 324,
    tagTileByteCounts = 325,
    tagCleanFaxData = 327,
    tagSubIfds = 330,
    tagInkSet = 332,
    tagNumberOfInks = 334,
    tagDotRange = 336,
    tagExtraSamples = 338,
    tagJpegTables = 347,
    tagJpegProc = 512,
    tagJpegInterchangeFormat = 513,
    tagJpegInterchangeFormatLength = 514,
    tagJpegRestartInterval = 515,
    tagYCbCrSubsampling = 530,
    tagXmp = 700,
    tagAnnotations = 32932,
    tagIptc = 33723,
    tagIccProfile = 34675,
    tagTiffEpStandardId = 37398,
    tagFlashPixVersion = 40960,
    tagDngVersion = 50706,
};

// The tags both tables name are the EXIF table's.
using exif_tags::tagImageDescription;
using exif_tags::tagOrientation;
using exif_tags::tagXResolution;
using exif_tags::tagYResolution;
using exif_tags::tagResolutionUnit;
using exif_tags::tagExifIfd;
using exif_tags::tagGpsIfd;

}  // namespace tiff_tags
