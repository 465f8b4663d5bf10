// Bringing the JPEG markers of a picture's parameters into line before a save, and changing
// JPEG data without decoding the picture: the IPTC and EXIF segments put in place of the
// old ones, and the lossless turns, mirrors and crops.
#pragma once

#include <cstdint>
#include <string>

class TStream;
class TIOParamsVals;
class TIEIPTCInfoList;
struct TCodecProgress;
struct TRect;

// Writes DPIX and DPIY into the Photoshop resolution resource of the first APP13 marker,
// when it has one whose data lies within the marker.
void UpdateJpegResolutionInfo(TIOParamsVals& params);

// Run by the JPEG savers before writing: the resolution resource; the APP13 rebuilt from
// the IPTC records when the user changed them (or records exist and no marker at all); the
// EXIF APP1 rebuilt when EXIF_HASEXIF; the XMP APP1 rebuilt when XMP_INFO is set. A block
// too large for one segment is left out.
void PrepareJpegMarkers(TIOParamsVals& params);

// Copy the JPEG data from the source's position to dest segment by segment. The IPTC
// records go into one APP13 right after the leading run of APP0 to APP12 segments (or where
// the first old APP13 stood), every old APP13 is dropped; an empty list just drops them.
// True when that place was reached and the data held no stray marker code; what was
// written on failure is to be discarded.
bool InjectJpegIPTCStream(TStream& source, TStream& dest, const TIEIPTCInfoList& iptc, TCodecProgress& progress);
// The same for the EXIF block of params, written after the first APP0 or APP1 segment;
// every old EXIF APP1 is dropped. Data with neither APP0 nor APP1 gets none: false.
bool InjectJpegEXIFStream(TStream& source, TStream& dest, const TIOParamsVals& params, TCodecProgress& progress);

// The lossless transformation of TransformJpegData (transform codes in jpeg_coefficients.h);
// with rebuildThumbnail the result is read back at one eighth, given orientation 1 and a new
// 160-pixel EXIF thumbnail of the transformed picture. Failure sets the abort flag.
void TransformJpegStream(TStream& source, TStream& dest, TCodecProgress& progress, int32_t transform, bool forceGray,
                         int32_t copyMarkers, const TRect& cropRect, bool rebuildThumbnail);

// Transforms a JPEG file in place. The result is written to a new file beside it, which
// replaces the file only when complete: on any failure the file stays as it was. True on
// success; a file that cannot be opened gives false.
bool JpegLosslessTransformFile(const std::string& fileName, int32_t transform, bool forceGray, int32_t copyMarkers,
                               const TRect& cropRect, bool rebuildThumbnail);
