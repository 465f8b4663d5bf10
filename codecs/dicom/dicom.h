// DICOM files (PS3.10 file format, PS3.5 data encoding): the detector, the reader of one
// frame (native samples, baseline JPEG, lossless JPEG or RLE pixel data, in any of the three
// uncompressed transfer syntaxes) that keeps every data element in the parameters' DICOM tag
// list, and the frame counter. They follow the codec routine contract: they start at the
// stream's position, and a bad file sets the progress record's abort flag, never raises.
#pragma once

#include <cstdint>
#include <string>

class TStream;
class TIEBitmap;
class TIOParamsVals;
struct TCodecProgress;

// True when the 4 bytes after the 128-byte preamble are "DICM". The position is restored.
bool IsDicomStream(TStream& stream);

// Reads the file at the stream's position (with or without preamble) into bitmap: ie8g or
// ie16gray for grey, ie24RGB for colour; a bitmap kept in a VCL bitmap receives ie24RGB. The
// encapsulated frame IMAGEINDEX is read (IMAGEINDEX is clamped to the frames there are);
// native data always give the first frame. Grey samples pass the rescale, the file's window
// and a stretch to the full range (native 8-bit samples only the shift to 8 bits), then
// MONOCHROME1 is inverted. countOnly, or a nil bitmap, stops at the pixel data after
// filling the parameters and leaves the bitmap as it was. Every element read goes to
// params.DICOM_TAGS.
void DecodeDicomStream(TStream& stream, TIOParamsVals& params, TIEBitmap* bitmap, bool countOnly,
                       TCodecProgress& progress);

// Number of Frames of the file at the stream's position (1 when it has none), or 0 when the
// file is bad. The position is restored.
int32_t GetDicomImageCount(TStream& stream);
int32_t GetDicomImageCountFromFile(const std::string& fileName);

void RegisterDicomCodec();
