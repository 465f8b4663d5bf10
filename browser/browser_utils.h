// The thumbnail browser's helper routines: extension tables and filters, the cache key of a
// picture file, natural name order, EXIF orientation and EXIF thumbnails, the loader with
// the browser's reading options, and the printer page helpers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/colors.h"
#include "platform/geometry.h"

class QPainter;
class TBitmap;
class TIEBitmap;
class TImvoraIO;
class TMemoryStream;

namespace pixovane {
// Mirrors and turns the bitmap in place so that a picture stored with this EXIF orientation
// shows upright (2 mirror, 3 half turn, 4 flip, 5 transpose, 6 quarter turn clockwise,
// 7 transverse, 8 quarter turn counter-clockwise); other values change nothing.
void ApplyExifOrientation(TIEBitmap& bitmap, int32_t orientation);
}  // namespace pixovane

extern const std::vector<std::string_view> JpegFileExts;
extern const std::vector<std::string_view> GifFileExts;
extern const std::vector<std::string_view> TiffFileExts;
extern const std::vector<std::string_view> RawFileExts;

// Scales (width, height) to fit the box, aspect kept; the ratio is a single-precision value
// and results round half to even.
void FitSizeInto(int32_t& width, int32_t& height, int32_t maxWidth, int32_t maxHeight);
// Appends text unless an entry equals it ignoring case.
void AddUniqueText(const std::string& text, std::vector<std::string>& list);
// Loads fileName into bitmap with the browser's reading options.
void LoadPictureInto(TIEBitmap& bitmap, const std::string& fileName);
void LoadPictureForBrowser(TImvoraIO& io, const std::string& fileName);
// Saves io's picture by the extension, without colour profiles or copied JPEG markers.
void SavePictureFromIO(TImvoraIO& io, const std::string& fileName);
// 0 when last < first, 100 when first = last, else the share of position in the range in
// percent, rounded half to even.
int32_t PercentOfRange(int32_t position, int32_t first, int32_t last);

bool IsJpegFileExt(const std::string& ext);
bool IsGifFileExt(const std::string& ext);
bool IsTiffFileExt(const std::string& ext);
bool IsRawFileExt(const std::string& ext);
// ext is among entries 0..highIndex of table, both trimmed, ignoring case.
bool IsExtInTable(const std::string& ext, const std::vector<std::string_view>& table, int32_t highIndex);
bool FileMatchesFilter(const std::string& fileName, const std::string& filter);
// "*.*" takes every extension, "*" + ext takes ext (ignoring case), "[RAW FILES]" the camera
// RAW extensions. A filter names one extension only.
bool ExtMatchesFilter(const std::string& ext, const std::string& filter);

template <class List>
bool IsValidListIndex(const List* list, int32_t index) {
    return list && index >= 0 && static_cast<size_t>(index) < list->size();
}

// The cache key of a picture file: its full name, its last write time in UTC to the
// nanosecond ("yyyy-mm-dd hh:nn:ss.nnnnnnnnn", whatever the locale) and its size. Any
// rewrite changes it, and a change of the user's date format does not.
std::string MakeFileIDString(const std::string& fileName, int64_t size, std::filesystem::file_time_type time);
// The key of the file as it is on disk; "" when it cannot be read.
std::string FileIDStringOf(const std::string& fileName);

// left <= x <= right and top <= y <= bottom: the right and bottom edges are inside.
bool PointInRectInclusive(TPoint point, const TRect& rect);
TColor InvertColor(TColor color);
void CopyStringsInto(const std::vector<std::string>& source, std::vector<std::string>& target);
int32_t SignOf(int64_t value);

// Turns the EXIF thumbnail of a JPEG file by angle degrees (counter-clockwise) after a
// lossless turn of its picture; without one the thumbnail is made anew from the picture.
void RotateExifThumbnail(const std::string& fileName, double angle);
// The same for a JPEG held in memory, written to dest when turned. Without a thumbnail
// (etNone) the caller makes one anew once the file is written; when the EXIF block cannot
// be written back (etKept), source stays the result, as the file would.
enum TExifThumbnailTurn { etTurned, etNone, etKept };
TExifThumbnailTurn RotateExifThumbnailInStream(TMemoryStream& source, TMemoryStream& dest, double angle);
// Makes the EXIF thumbnail anew from the picture when forced, when there is none of a
// usable size, or when its aspect differs from the picture's by more than 0.3.
void RebuildExifThumbnail(const std::string& fileName, bool force);

// Names in natural order: runs of digits compare by their value, the rest ignoring case;
// with ignoreExtension the extensions are compared last and with case.
int32_t NaturalCompare(const std::string& a, const std::string& b, bool ignoreExtension);

// Frees every object the list owns, then empties it.
template <class T>
void FreeThumbList(std::vector<std::unique_ptr<T>>& list) {
    for (std::unique_ptr<T>& object : list) object.reset();
    list.clear();
}

// Draws the whole bitmap stretched into rect (Left..Right-1, Top..Bottom-1) on the canvas,
// pixels copied as they are, whatever its pixel format; an empty bitmap or rectangle draws
// nothing.
void StretchBitmapToCanvas(QPainter& canvas, const TRect& rect, TBitmap& bitmap);

// What the printer page helpers ask of the printer.
struct TPrinterMetrics {
    virtual ~TPrinterMetrics() = default;
    virtual void SetLandscape(bool landscape) = 0;
    virtual TPoint PhysicalPageSize() = 0;   // device pixels
    virtual TPoint PrintingOffset() = 0;     // device pixels
    virtual TPoint Resolution() = 0;         // pixels per inch, x and y
    virtual TPoint PageSize() = 0;           // printable device pixels
};

// The printer globals, with their values before the first SetupPrinterPage.
extern int32_t PrinterDpiX, PrinterDpiY, PrinterPhysWidth, PrinterPhysHeight, PrinterPageWidth, PrinterPageHeight;
extern double PrinterOffsetX, PrinterOffsetY, PrinterRestWidth, PrinterRestHeight;

// Reads the printer's page into the globals, landscape when the page is wider than high.
// A printer that fails leaves a physical page of 1000 by 1000.
void SetupPrinterPage(TPrinterMetrics& printer, double widthInches, double heightInches);
// A rectangle of the given inches centred on the printer's page.
void CenteredPrintRect(TRect& rect, double widthInches, double heightInches);
