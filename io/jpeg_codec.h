// The JPEG reader and writer over libjpeg (the release-62 interface of libjpeg-turbo).
//
// libjpeg does the entropy coding, the DCT, the colour conversion and the marker parsing;
// this unit gives it what it leaves to its host: an error manager that turns library
// errors into EIEJpegException and sets the caller's abort flag, a source and a destination
// manager over TStream, the row loop with progress and abort, the mapping between libjpeg's
// settings and the picture parameters, the ICC profile chunks and the metadata taken from
// the saved markers.
//
// Both codec routines follow the codec contract: a bad file sets the abort flag of the
// progress record and never raises, and a progress handler may set the flag to stop the
// reader or the writer after the current row.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/exception.h"

class TStream;
class TIEBitmap;
class TIOParamsVals;
struct TCodecProgress;
struct TRect;
struct jpeg_decompress_struct;
struct jpeg_error_mgr;

// A libjpeg error; the message is the library's text of the failing code (see
// JpegMessageText).
class EIEJpegException : public Exception {
public:
    using Exception::Exception;
};

// What a JPEG's samples hold when its container says so, whatever the markers and the
// component ids suggest: a TIFF page's photometric decides how its JPEG strips are read.
enum class TJpegStoredColors : uint8_t { AsMarked, Rgb, YCbCr, Cmyk };

struct TJpegReadFlags {
    bool ParamsOnly = false;         // the header and the metadata only, no pixels
    bool KeepYCbCr = false;          // YCbCr samples as they are, not converted to RGB
    bool ReadMetadata = false;       // IPTC, EXIF and XMP from the saved markers
    bool InvertCMYK = false;         // the data holds plain CMYK (ink), not the Adobe form
    bool ApplyICC = false;           // an embedded profile that was applied leaves the markers
    bool ReadICC = false;            // the embedded profile into INPUTICCPROFILE
    bool NativePixelFormat = false;  // gray as ie8g and CMYK as ieCMYK instead of ie24RGB
    TJpegStoredColors StoredColors = TJpegStoredColors::AsMarked;  // used when the component count fits
    bool MarkersDecide = false;  // a JFIF or Adobe marker in the data wins over StoredColors and InvertCMYK
};

// The switches the input/output component passes for a load; for a parameter read it sets
// ParamsOnly as well.
TJpegReadFlags LoaderJpegReadFlags(const TIOParamsVals& params);

// Reads the JPEG that starts within 150 bytes of the stream's position into bitmap (nil is
// allowed with ParamsOnly) and params. tablesStream, when given and not the same object as
// stream, holds abbreviated table data (quantization and Huffman tables) that is read
// before the picture. maxLines limits the rows decoded (-1: all). Returns the rows decoded
// (0 for ParamsOnly, for the EXIF thumbnail and for failures before the first row).
//
// A file that ends before its last row, whose size is absurd for its data, whose colour
// space cannot be shown, or that libjpeg refuses sets the abort flag; the rows decoded
// until then stay in bitmap. Warnings only reach JPEG_WARNINGTOT and JPEG_WARNINGCODE.
// With JPEG_ENABLEADJUSTORIENTATION the picture is turned upright by its EXIF orientation,
// which then reads 1 (the picture as held), so that a saved copy is not turned twice.
int32_t DecodeJpegStream(TStream& stream, TStream* tablesStream, TIEBitmap* bitmap, TIOParamsVals& params,
                         TCodecProgress& progress, TJpegReadFlags flags, int32_t maxLines = -1);

// Writes bitmap (any format; a picture other than ie24RGB is written from a converted
// copy) at the stream's position with the encoding options and the markers of params.
// A picture of width or height 0, a picture libjpeg cannot take or a short write sets
// the abort flag.
void EncodeJpegStream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress);

// The same writer over rows handed to it one at a time, top first, each as width 24-bit
// pixels in the order given (blue first as in a bitmap, or red first as in a PPM file):
// row(y) gives row y, valid until the next call, or nullptr when it cannot be had (the abort
// flag is set and the write stops). A picture converted or read row by row is thus encoded
// as it comes, without being held whole, and rows read red first need no swap on the way.
using TJpegRowSource = std::function<const uint8_t*(int32_t y)>;
enum class TJpegRowOrder { BlueFirst, RedFirst };
void EncodeJpegRows(TStream& stream, int32_t width, int32_t height, const TJpegRowSource& row,
                    TIOParamsVals& params, TCodecProgress& progress,
                    TJpegRowOrder order = TJpegRowOrder::BlueFirst);

// Copies the JPEG that starts within 150 bytes of the source's position to dest, turned,
// mirrored or cropped on its coefficients without recompression (codes and trimming in
// jpeg_coefficients.h). copyMarkers: 0 none, 1 the comments, 2 the comments and the APPn
// markers; forceGray keeps only the luminance of a YCbCr picture. Every failure (libjpeg's
// errors, a picture cut short, a refused request) sets the abort flag; the bytes written
// to dest until then are to be discarded.
void TransformJpegData(TStream& source, TStream& dest, TCodecProgress& progress, int32_t transform, bool forceGray,
                       int32_t copyMarkers, const TRect& cropRect);

// The bytes of the JPEG data that starts at the stream's position, up to and including its
// end-of-image marker (or up to the end of the stream). The position is restored.
int32_t GetJpegStreamLength(TStream& stream);

// Loads the profile of the APP2 "ICC_PROFILE" chunks of the JPEG at the stream's position
// into INPUTICCPROFILE; nothing changes when there is none. The position is restored.
void ReadJpegICCProfile(TStream& stream, TIOParamsVals& params);

// The text of a message code of the classic libjpeg 6b table (codes 0 to 123): each printf
// placeholder shows as "?". Code 0 reads "Bogus message code ?", the two informational
// codes 73 and 74 are empty, codes outside the table read "Corrupted".
std::string JpegMessageText(int32_t code);
// The classic code of a message code of the linked library; codes the classic table lacks
// give 124 (shown as "Corrupted").
int32_t ClassicJpegMessageCode(int32_t libraryCode);

// Step-by-step decompression for callers that drive libjpeg over their own data. Errors
// raise EIEJpegException from the libjpeg calls.
using TJpegFillInputBuffer = int (*)(jpeg_decompress_struct* cinfo);
jpeg_decompress_struct* RawJpegAllocDecompress();
void RawJpegFreeDecompress(jpeg_decompress_struct* cinfo);
// An error manager without abort flag, installed in the record.
jpeg_error_mgr* RawJpegCreateErrorMgr(jpeg_decompress_struct* cinfo);
void RawJpegFreeErrorMgr(jpeg_error_mgr* manager);
void RawJpegCreateDecompress(jpeg_decompress_struct* cinfo);
void RawJpegDestroyDecompress(jpeg_decompress_struct* cinfo);
// A source over the stream, without abort flag; it lives as long as the record.
void RawJpegSetStreamSource(jpeg_decompress_struct* cinfo, TStream& stream);
void RawJpegSetFillInputBuffer(jpeg_decompress_struct* cinfo, TJpegFillInputBuffer fill);
// Points the source at a memory block (from a replaced fill handler).
void RawJpegSetInput(jpeg_decompress_struct* cinfo, const uint8_t* data, int64_t size);
int RawJpegReadHeader(jpeg_decompress_struct* cinfo, bool requireImage);
bool RawJpegStartDecompress(jpeg_decompress_struct* cinfo);
uint32_t RawJpegGetOutputWidth(jpeg_decompress_struct* cinfo);
uint32_t RawJpegGetOutputHeight(jpeg_decompress_struct* cinfo);
int RawJpegGetOutputComponents(jpeg_decompress_struct* cinfo);
uint32_t RawJpegGetOutputScanline(jpeg_decompress_struct* cinfo);
uint8_t** RawJpegAllocSampleArray(jpeg_decompress_struct* cinfo, int poolId, uint32_t samplesPerRow, uint32_t rows);
uint32_t RawJpegReadScanlines(jpeg_decompress_struct* cinfo, uint8_t** rows, uint32_t maxLines);
bool RawJpegFinishDecompress(jpeg_decompress_struct* cinfo);
