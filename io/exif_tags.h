// The EXIF and GPS tags of an EXIF block and the parameter fields they fill: one table
// that the TIFF reader reads them by and the EXIF block writer writes them by.
#pragma once

#include <cstdint>
#include <string>

#include "io/io_params.h"

namespace exif_tags {

using TTextField = std::string TIOParamsExifFields::*;
using TIntField = int32_t TIOParamsExifFields::*;
using TRealField = double TIOParamsExifFields::*;

// Field is a pointer to member, not a pointer to data: it names a field of TIOParamsExifFields
// without tying the row to one record, so the same constant table serves reading and writing
// through record.*Field.
struct TTextTag {
    uint16_t Tag;
    TTextField Field;
};
// The flag matters where 0 is a real value, so that absence needs a mark of its own; rows with
// false are not subject to the -1 test.
struct TIntTag {
    uint16_t Tag;
    TIntField Field;
    bool OnlyWhenSet;  // written only when not -1
};
// SRATIONAL holds two signed 32-bit integers where RATIONAL holds unsigned ones, so a value such
// as an exposure bias of -0.5 can only be stored as -1/2 with Signed set.
struct TRealTag {
    uint16_t Tag;
    TRealField Field;
    bool Signed;       // an SRATIONAL tag
    bool OnlyWhenSet;  // written only when not -1.0
};
// Laid out like TTextTag but kept a separate type, because these Windows tags carry UTF-16 text in
// byte entries rather than ASCII and need their own conversion.
struct TXPTag {
    uint16_t Tag;
    TTextField Field;
};

using F = TIOParamsExifFields;

// Tag 270 is left out on purpose of any loop over this table: it has its own enumerator below, and
// CopyEXIFFields takes that text from TIFF_IMAGEDESCRIPTION.
inline constexpr TTextTag kIfd0Texts[] = {
    {271, &F::EXIF_MAKE},     {272, &F::EXIF_MODEL},  {305, &F::EXIF_SOFTWARE},
    {306, &F::EXIF_DATETIME}, {315, &F::EXIF_ARTIST}, {33432, &F::EXIF_COPYRIGHT},
};

inline constexpr TXPTag kXPTexts[] = {
    {40091, &F::EXIF_XPTITLE},    {40092, &F::EXIF_XPCOMMENT}, {40093, &F::EXIF_XPAUTHOR},
    {40094, &F::EXIF_XPKEYWORDS}, {40095, &F::EXIF_XPSUBJECT},
};

// A row has no place for the TIFF type. That matters for 40960, which the EXIF standard defines as
// four characters of type UNDEFINED with no terminating zero, unlike the ASCII dates around it.
inline constexpr TTextTag kExifTexts[] = {
    {36867, &F::EXIF_DATETIMEORIGINAL},   {36868, &F::EXIF_DATETIMEDIGITIZED}, {37520, &F::EXIF_SUBSECTIME},
    {37521, &F::EXIF_SUBSECTIMEORIGINAL}, {37522, &F::EXIF_SUBSECTIMEDIGITIZED}, {40960, &F::EXIF_FLASHPIXVERSION},
    {40964, &F::EXIF_RELATEDSOUNDFILE},   {42016, &F::EXIF_IMAGEUNIQUEID},
};

// Rows from 41986 on are optional and skipped at -1; there 0 is a valid setting, such as automatic
// exposure for 41986. Tags 40961 to 40963, 41728 and 41729 also have enumerators below, so a
// changed number must be changed in both places.
inline constexpr TIntTag kExifIntegers[] = {
    {34850, &F::EXIF_EXPOSUREPROGRAM, false},
    {37383, &F::EXIF_METERINGMODE, false},
    {37384, &F::EXIF_LIGHTSOURCE, false},
    {37385, &F::EXIF_FLASH, false},
    {40961, &F::EXIF_COLORSPACE, false},
    {40962, &F::EXIF_EXIFIMAGEWIDTH, false},
    {40963, &F::EXIF_EXIFIMAGEHEIGHT, false},
    {41488, &F::EXIF_FOCALPLANERESOLUTIONUNIT, false},
    {41495, &F::EXIF_SENSINGMETHOD, false},
    {41728, &F::EXIF_FILESOURCE, false},
    {41729, &F::EXIF_SCENETYPE, false},
    {41986, &F::EXIF_EXPOSUREMODE, true},
    {41987, &F::EXIF_WHITEBALANCE, true},
    {41989, &F::EXIF_FOCALLENGTHIN35MMFILM, true},
    {41990, &F::EXIF_SCENECAPTURETYPE, true},
    {41991, &F::EXIF_GAINCONTROL, true},
    {41992, &F::EXIF_CONTRAST, true},
    {41993, &F::EXIF_SATURATION, true},
    {41994, &F::EXIF_SHARPNESS, true},
    {41996, &F::EXIF_SUBJECTDISTANCERANGE, true},
};

// Rows ascend by tag, yet they interleave with the other tables: 37377 here falls between 34850
// and 37383 of kExifIntegers. TIFF wants a directory's entries in ascending order, so output made
// table by table needs sorting.
inline constexpr TRealTag kExifReals[] = {
    {33434, &F::EXIF_EXPOSURETIME, false, false},
    {33437, &F::EXIF_FNUMBER, false, false},
    {37122, &F::EXIF_COMPRESSEDBITSPERPIXEL, false, false},
    {37377, &F::EXIF_SHUTTERSPEEDVALUE, true, false},
    {37378, &F::EXIF_APERTUREVALUE, false, false},
    {37379, &F::EXIF_BRIGHTNESSVALUE, true, false},
    {37380, &F::EXIF_EXPOSUREBIASVALUE, true, false},
    {37381, &F::EXIF_MAXAPERTUREVALUE, false, false},
    {37382, &F::EXIF_SUBJECTDISTANCE, false, false},
    {37386, &F::EXIF_FOCALLENGTH, false, false},
    {41486, &F::EXIF_FOCALPLANEXRESOLUTION, false, false},
    {41487, &F::EXIF_FOCALPLANEYRESOLUTION, false, false},
    {41493, &F::EXIF_EXPOSUREINDEX, false, false},
    {41988, &F::EXIF_DIGITALZOOMRATIO, false, true},
};

// GPS texts (stored in the entry when up to 4 characters).
inline constexpr TTextTag kGpsTexts[] = {
    {1, &F::EXIF_GPSLATITUDEREF},      {3, &F::EXIF_GPSLONGITUDEREF},      {8, &F::EXIF_GPSSATELLITES},
    {9, &F::EXIF_GPSSTATUS},           {10, &F::EXIF_GPSMEASUREMODE},      {12, &F::EXIF_GPSSPEEDREF},
    {14, &F::EXIF_GPSTRACKREF},        {16, &F::EXIF_GPSIMGDIRECTIONREF},  {18, &F::EXIF_GPSMAPDATUM},
    {19, &F::EXIF_GPSDESTLATITUDEREF}, {21, &F::EXIF_GPSDESTLONGITUDEREF}, {23, &F::EXIF_GPSDESTBEARINGREF},
    {25, &F::EXIF_GPSDESTDISTANCEREF}, {29, &F::EXIF_GPSDATESTAMP},
};

// Count says how many leading Fields are in use. The rest are null member pointers, as Fields[1]
// and Fields[2] are for tag 6, and must not be applied to a record.
struct TGpsReals {
    uint16_t Tag;
    TRealField Fields[3];
    int Count;
};
// The order within a row is the order of the rationals in the file: 45.5 degrees is 45, 30, 0.
// Values carry no sign; the hemisphere comes from the reference texts in kGpsTexts, and that of
// the altitude from tag 5.
inline constexpr TGpsReals kGpsReals[] = {
    {2, {&F::EXIF_GPSLATITUDEDEGREES, &F::EXIF_GPSLATITUDEMINUTES, &F::EXIF_GPSLATITUDESECONDS}, 3},
    {4, {&F::EXIF_GPSLONGITUDEDEGREES, &F::EXIF_GPSLONGITUDEMINUTES, &F::EXIF_GPSLONGITUDESECONDS}, 3},
    {6, {&F::EXIF_GPSALTITUDE}, 1},
    {7, {&F::EXIF_GPSTIMESTAMPHOUR, &F::EXIF_GPSTIMESTAMPMINUTE, &F::EXIF_GPSTIMESTAMPSECOND}, 3},
    {11, {&F::EXIF_GPSDOP}, 1},
    {13, {&F::EXIF_GPSSPEED}, 1},
    {15, {&F::EXIF_GPSTRACK}, 1},
    {17, {&F::EXIF_GPSIMGDIRECTION}, 1},
    {20, {&F::EXIF_GPSDESTLATITUDEDEGREES, &F::EXIF_GPSDESTLATITUDEMINUTES, &F::EXIF_GPSDESTLATITUDESECONDS}, 3},
    {22, {&F::EXIF_GPSDESTLONGITUDEDEGREES, &F::EXIF_GPSDESTLONGITUDEMINUTES, &F::EXIF_GPSDESTLONGITUDESECONDS}, 3},
    {24, {&F::EXIF_GPSDESTBEARING}, 1},
    {26, {&F::EXIF_GPSDESTDISTANCE}, 1},
};

// Tags that need handling of their own instead of a table row alone. A number is unique only
// within its directory: 0 and 5 mean what is named here only inside the GPS directory.
enum : uint16_t {
    tagImageDescription = 270,
    tagOrientation = 274,
    tagXResolution = 282,
    tagYResolution = 283,
    tagResolutionUnit = 296,
    tagWhitePoint = 318,
    tagPrimaryChromaticities = 319,
    tagYCbCrCoefficients = 529,
    tagYCbCrPositioning = 531,
    tagReferenceBlackWhite = 532,
    tagRating = 18246,
    // The value of this entry and of the GPS one below is the offset of another directory, counted
    // from the TIFF header, not camera data.
    tagExifIfd = 34665,
    tagGpsIfd = 34853,
    tagISOSpeedRatings = 34855,
    tagExifVersion = 36864,
    tagMakerNote = 37500,
    tagUserComment = 37510,
    tagComponentsConfiguration = 37121,
    tagColorSpace = 40961,
    tagPixelXDimension = 40962,
    tagPixelYDimension = 40963,
    tagFileSource = 41728,
    tagSceneType = 41729,
    tagGpsVersionID = 0,
    tagGpsAltitudeRef = 5,
    // This pair locates the JPEG thumbnail in the block's second directory; the offset counts from
    // the TIFF header, not from the "Exif" signature before it.
    tagJpegOffset = 513,
    tagJpegLength = 514,
};


}  // namespace exif_tags
