/*
 * Carries the browser's work on single pictures: loading and saving them, keeping their EXIF
 * thumbnails in step, comparing names and extensions, and drawing or printing. Loads run through
 * LoadPictureForBrowser, which sets the decoding parameters on the caller's TImvoraIO first.
 * Thumbnail changes read a file's parameters, alter the thumbnail in them and inject the EXIF data
 * back; RotateExifThumbnail falls back on RebuildExifThumbnail when there is nothing to turn.
 * Printing shares the Printer globals: SetupPrinterPage fills them and CenteredPrintRect reads
 * them, so the setup has to run first.
 */
#include "browser/browser_utils.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <system_error>

#include "imaging/flip.h"
#include "imaging/ie_bitmap.h"
#include "imaging/ie_types.h"
#include "imaging/imvora_proc.h"
#include "imaging/rotate.h"
#include "io/icc.h"
#include "io/imvora_io.h"
#include "io/io_params.h"
#include "io/io_utils.h"
#include "platform/arith.h"
#include "platform/streams.h"
#include "platform/vcl_bitmap.h"
#include "platform/vcl_canvas.h"

#include <QImage>
#include <QPainter>

// The Is...FileExt tests below pass each table's last index as a number (2, 0, 1 and 14), so a
// longer table needs a larger number there.
const std::vector<std::string_view> JpegFileExts = {".JPG", ".JPEG", ".JPE"};
const std::vector<std::string_view> GifFileExts = {".GIF"};
const std::vector<std::string_view> TiffFileExts = {".TIF", ".TIFF"};
const std::vector<std::string_view> RawFileExts = {".RAW", ".NEF", ".CRW", ".CR2", ".PEF", ".RAF", ".X3F", ".MRW",
                                                   ".SRF", ".DCR", ".ARW", ".SR2", ".ORF", ".BAY", ".DNG"};

// Until SetupPrinterPage runs, these describe a page of 2000 by 2000 dots at 200 dpi, ten inches a
// side.
int32_t PrinterDpiX = 200, PrinterDpiY = 200, PrinterPhysWidth = 2000, PrinterPhysHeight = 2000,
        PrinterPageWidth = 2000, PrinterPageHeight = 2000;
double PrinterOffsetX = 0, PrinterOffsetY = 0, PrinterRestWidth = 0, PrinterRestHeight = 0;

namespace {

// Quarter turns are exact in the rotation engine; positive angles turn counter-clockwise.
void Turn(TIEBitmap& bitmap, double angle) { RotateIEBitmap(bitmap, false, nullptr, {}, TBGRTriple{}, angle); }

bool SameTextTrimmed(const std::string& a, std::string_view b) {
    return IEUpperCase(IETrim(a)) == IEUpperCase(IETrim(std::string(b)));
}

// The thumbnail pointer may be null, and a bitmap that exists may still hold no picture; both
// count as none.
bool HasUsableThumbnail(const TIOParamsVals& p) {
    return p.EXIF_THUMBNAIL && !p.EXIF_THUMBNAIL->IsEmpty();
}

}  // namespace

namespace pixovane {
// By the EXIF definition of the eight orientations: rows 6 and 8 are the quarter turns that
// put a camera held upright back on its feet.
void ApplyExifOrientation(TIEBitmap& bitmap, int32_t orientation) {
    // Orientation 1 and values outside 1 to 8 leave the bitmap alone.
    switch (orientation) {
    case 2: FlipIEBitmap(bitmap, fdHorizontal); break;
    // Two mirrorings, one along each axis, make a half turn and keep the width and height.
    case 3:
        FlipIEBitmap(bitmap, fdVertical);
        FlipIEBitmap(bitmap, fdHorizontal);
        break;
    case 4: FlipIEBitmap(bitmap, fdVertical); break;
    // The turn has to come before the flip: flipping first would give the result of case 7, and
    // the other way round there.
    case 5:
        Turn(bitmap, -90);
        FlipIEBitmap(bitmap, fdHorizontal);
        break;
    case 6: Turn(bitmap, -90); break;
    case 7:
        Turn(bitmap, 90);
        FlipIEBitmap(bitmap, fdHorizontal);
        break;
    case 8: Turn(bitmap, 90); break;
    default: break;
    }
}
}  // namespace pixovane

// Fills the box along the side that is relatively larger and derives the other from the aspect
// ratio. 4000 x 3000 into 160 x 160 compares 25 with 18.75, so the width becomes 160 and the
// height 120. Small pictures are enlarged the same way; a size or box that is not positive changes
// nothing.
void FitSizeInto(int32_t& width, int32_t& height, int32_t maxWidth, int32_t maxHeight) {
    if (width <= 0 || height <= 0 || maxWidth <= 0 || maxHeight <= 0) return;
    const float ratio = static_cast<float>(width) / static_cast<float>(height);
    if (static_cast<double>(width) / maxWidth >= static_cast<double>(height) / maxHeight) {
        width = maxWidth;
        height = Round(static_cast<long double>(maxWidth) / ratio);
    } else {
        height = maxHeight;
        width = Round(static_cast<long double>(maxHeight) * ratio);
    }
}

// Compares without regard to case, and the spelling that came first stays in the list.
void AddUniqueText(const std::string& text, std::vector<std::string>& list) {
    const std::string upper = IEUpperCase(text);
    for (const std::string& entry : list)
        if (IEUpperCase(entry) == upper) return;
    list.push_back(text);
}

void LoadPictureInto(TIEBitmap& bitmap, const std::string& fileName) {
    TImvoraIO io;
    io.SetAttachedIEBitmap(&bitmap);
    LoadPictureForBrowser(io, fileName);
}

// The caller chooses the way through GETTHUMBNAIL before the call. With it set, the load ends
// early and no profile is applied; without it, the full picture is converted to sRGB. The raw
// settings hold for both and stay in the caller's parameters afterwards.
void LoadPictureForBrowser(TImvoraIO& io, const std::string& fileName) {
    TIOParamsVals& p = io.Params();
    p.ICO_BACKGROUND = ieWhiteTriple;
    p.RAW_GAMMA = 0.6;
    p.RAW_BRIGHT = 1.0;
    p.RAW_REDSCALE = 1.0;
    p.RAW_BLUESCALE = 1.0;
    p.RAW_QUICKINTERPOLATE = true;
    p.RAW_USEAUTOWB = true;
    p.RAW_USECAMERAWB = false;
    p.RAW_FOURCOLORRGB = false;
    p.RAW_AUTOADJUSTCOLORS = false;
    // Raw files have a switch of their own for the embedded thumbnail, so it has to follow the
    // general one in both directions.
    p.RAW_GETEXIFTHUMBNAIL = p.GETTHUMBNAIL;
    if (p.GETTHUMBNAIL) {
        io.LoadFromFile(fileName);
        return;
    }
    // The output profile is the target of the conversion, so it must be in place before the load.
    p.GetOutputICCProfile()->LoadSRGB();
    // This load alone applies the file's profile, through the record's own switch: the
    // process-wide one would reach the loads of other threads while it is set. Both are off
    // again on every way out.
    struct Restore {
        TIOParamsVals& params;
        int8_t before;
        ~Restore() {
            params.ApplyICC = before;
            ApplyICCOnLoad = false;
        }
    } restore{p, p.ApplyICC};
    // Set only after restore has kept the old value; set earlier, the destructor would put back 1.
    // The destructor also runs when the load throws.
    p.ApplyICC = 1;
    io.LoadFromFileByExtension(fileName);
}

void SavePictureFromIO(TImvoraIO& io, const std::string& fileName) {
    // Profiles and JPEG markers left from loading would otherwise be there for the save. They are
    // gone from io's parameters afterwards too, so a caller that still needs them must copy them
    // first.
    io.Params().FreeICCProfiles();
    io.Params().JPEG_MARKERS.Clear();
    io.SaveToFile(fileName);
}

// Counts positions inclusively, so the first one is already above zero: in 1 to 10, position 5
// gives 5 / 10 = 50 and position 10 gives 100. The position is not clamped, so one outside the
// range gives a value outside 0 to 100.
int32_t PercentOfRange(int32_t position, int32_t first, int32_t last) {
    if (last < first) return 0;
    if (first == last) return 100;
    return Round((static_cast<long double>(position) - first + 1) / (static_cast<long double>(last) - first + 1) * 100);
}

bool IsExtInTable(const std::string& ext, const std::vector<std::string_view>& table, int32_t highIndex) {
    // highIndex is inclusive. The clamp keeps a number too large for the table from reading past
    // its end, and an empty table gives -1, so the loop does not run.
    const int32_t last = std::min<int32_t>(highIndex, static_cast<int32_t>(table.size()) - 1);
    for (int32_t i = 0; i <= last; ++i)
        if (SameTextTrimmed(ext, table[i])) return true;
    return false;
}

bool IsJpegFileExt(const std::string& ext) { return IsExtInTable(ext, JpegFileExts, 2); }
bool IsGifFileExt(const std::string& ext) { return IsExtInTable(ext, GifFileExts, 0); }
bool IsTiffFileExt(const std::string& ext) { return IsExtInTable(ext, TiffFileExts, 1); }
bool IsRawFileExt(const std::string& ext) { return IsExtInTable(ext, RawFileExts, 14); }

// ext carries its dot, so ".jpg" meets "*.JPG" in any case. "*.*" also accepts names without an
// extension, and "[RAW FILES]" must be spelled exactly so.
bool ExtMatchesFilter(const std::string& ext, const std::string& filter) {
    if (filter == "*.*") return true;
    if (IEUpperCase(filter) == IEUpperCase("*" + ext)) return true;
    return filter == "[RAW FILES]" && IsRawFileExt(ext);
}

bool FileMatchesFilter(const std::string& fileName, const std::string& filter) {
    // The folder is cut off first, so a dot in a folder's name is not taken for the start of an
    // extension.
    const std::string name = std::filesystem::path(fileName).filename().string();
    const size_t dot = name.rfind('.');
    return ExtMatchesFilter(dot == std::string::npos ? std::string() : name.substr(dot), filter);
}

// Joins name, time and size without separators, as in "a.jpg2024-05-17 10:20:30.0000000001234" for
// 1234 bytes. A change of time or size therefore gives another id, and a change to this format
// makes ids built earlier stop matching.
std::string MakeFileIDString(const std::string& fileName, int64_t size, std::filesystem::file_time_type time) {
    using namespace std::chrono;
    const auto system = file_clock::to_sys(time);
    const auto nanos = duration_cast<nanoseconds>(system.time_since_epoch()).count();
    int64_t seconds = nanos / 1000000000;
    int64_t fraction = nanos % 1000000000;
    // Division rounds toward zero, so times before 1970 leave a negative remainder. For -1 ns the
    // fraction becomes 999999999 and the second -1, which prints as 1969-12-31 23:59:59.999999999.
    if (fraction < 0) {
        fraction += 1000000000;
        --seconds;
    }
    // floor rather than a plain cast, so that a time before 1970 belongs to the day it falls in
    // and inDay stays between 0 and 86399.
    const sys_days day{floor<days>(sys_seconds{std::chrono::seconds{seconds}}).time_since_epoch()};
    const year_month_day date{day};
    const int64_t inDay = seconds - duration_cast<std::chrono::seconds>(day.time_since_epoch()).count();
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d.%09lld", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), static_cast<int>(inDay / 3600),
                  static_cast<int>(inDay / 60 % 60), static_cast<int>(inDay % 60), static_cast<long long>(fraction));
    return fileName + text + std::to_string(size);
}

// An empty string means that the size or the time could not be read; a real id has at least its
// time text.
std::string FileIDStringOf(const std::string& fileName) {
    std::error_code error;
    const auto size = std::filesystem::file_size(fileName, error);
    if (error) return {};
    const auto time = std::filesystem::last_write_time(fileName, error);
    if (error) return {};
    return MakeFileIDString(fileName, static_cast<int64_t>(size), time);
}

// Right and Bottom belong to the rectangle, so a rectangle from 0 to 10 takes in 11 positions.
bool PointInRectInclusive(TPoint point, const TRect& rect) {
    return rect.Left <= point.X && point.X <= rect.Right && rect.Top <= point.Y && point.Y <= rect.Bottom;
}

// Each channel is mirrored around the middle of its range, so a second call gives the colour back.
TColor InvertColor(TColor color) {
    return RGB(255 - GetRValue(color), 255 - GetGValue(color), 255 - GetBValue(color));
}

void CopyStringsInto(const std::vector<std::string>& source, std::vector<std::string>& target) {
    target = source;
}

int32_t SignOf(int64_t value) { return value > 0 ? 1 : value < 0 ? -1 : 0; }

namespace {
// False when there is no thumbnail to turn.
bool TurnExifThumbnail(TIOParamsVals& p, double angle) {
    if (!p.EXIF_HASEXIF || !HasUsableThumbnail(p)) return false;
    // The turn is made on a copy, and the thumbnail in the parameters is replaced only once it is
    // done.
    TIEBitmap thumb;
    thumb.Assign(p.EXIF_THUMBNAIL.get());
    TImvoraProc proc;
    proc.SetAttachedIEBitmap(&thumb);
    proc.Rotate(angle, false);
    p.EXIF_THUMBNAIL->Assign(&thumb);
    // The picture now stands as it is stored: orientation 1 (0 is no orientation at all).
    p.SetEXIF_Orientation(1);
    return true;
}
}  // namespace

void RotateExifThumbnail(const std::string& fileName, double angle) {
    TImvoraIO io;
    io.ReadParamsFromFile(fileName);
    if (TurnExifThumbnail(io.Params(), angle)) {
        io.InjectJpegEXIF(fileName);
        return;
    }
    // Reached without EXIF data or without a usable thumbnail. The angle plays no part here: the
    // new thumbnail is scaled from the picture as the file holds it, and force skips the
    // comparison of aspect ratios.
    RebuildExifThumbnail(fileName, true);
}

TExifThumbnailTurn RotateExifThumbnailInStream(TMemoryStream& source, TMemoryStream& dest, double angle) {
    TImvoraIO io;
    source.SetPosition(0);
    io.ReadParamsFromStream(source);
    // etNone leaves dest as it was, because dest is cleared only after this test.
    if (!TurnExifThumbnail(io.Params(), angle)) return etNone;
    // Reading the parameters has moved the source, and the injection needs the JPEG from its
    // start.
    source.SetPosition(0);
    dest.Clear();
    return io.InjectJpegEXIFIntoStream(source, dest) ? etTurned : etKept;
}

void RebuildExifThumbnail(const std::string& fileName, bool force) {
    TImvoraIO io;
    io.ReadParamsFromFile(fileName);
    TIOParamsVals& p = io.Params();
    // An empty thumbnail passes, since it can be filled below; a null one stops here. The size
    // test also protects the division by HEIGHT.
    if (!p.EXIF_HASEXIF || !p.EXIF_THUMBNAIL || p.WIDTH == 0 || p.HEIGHT == 0) return;
    const int32_t tw = p.EXIF_THUMBNAIL->Width(), th = p.EXIF_THUMBNAIL->Height();
    // -1 marks a thumbnail without a size, which the test below always rebuilds.
    const double thumbAspect = tw != 0 && th != 0 ? static_cast<double>(tw) / th : -1;
    // The new thumbnail keeps the longer side of the old one, or gets 150 when there was none.
    int32_t side = std::max(tw, th);
    if (side == 0) side = 150;
    const double pictureAspect = static_cast<double>(p.WIDTH) / p.HEIGHT;
    // A gap of exactly 0.3 keeps the thumbnail; the margin absorbs the binary rounding of the
    // two ratios (2.0 - 1.7 is 0.30000000000000004).
    if (!force && thumbAspect >= 0 && std::abs(pictureAspect - thumbAspect) <= 0.3 + 1e-9) return;
    // A second TImvoraIO loads the pixels, so io still holds the EXIF parameters that the
    // injection at the end writes.
    TIEBitmap picture;
    TImvoraIO loader;
    loader.SetAttachedIEBitmap(&picture);
    loader.LoadFromFile(fileName);
    TImvoraProc proc;
    proc.SetAttachedIEBitmap(&picture);
    // The longer side gets the full length: with side 160, 4000 x 3000 gives 160 x 120 and 3000 x
    // 4000 gives 120 x 160. The minimum of 1 matters for very long pictures, where 10000 x 20 at
    // 150 would round to a height of 0.
    if (pictureAspect > 1)
        proc.Resample(side, std::max(1, Round(side / pictureAspect)), rfLanczos3);
    else
        proc.Resample(std::max(1, Round(pictureAspect * side)), side, rfLanczos3);
    p.EXIF_THUMBNAIL->Assign(&picture);
    p.SetEXIF_Orientation(1);
    io.InjectJpegEXIF(fileName);
}

namespace {

void SplitExtension(std::string& name, std::string& ext) {
    const size_t dot = name.rfind('.');
    const size_t slash = name.find_last_of("/\\");
    // A dot before the last slash belongs to a folder, so "dir.x/name" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        ext.clear();
        return;
    }
    ext = name.substr(dot);
    name.resize(dot);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Orders names as people count, so "img9" comes before "img10". Only the sign of the result has a
// meaning, because a differing character returns the byte difference. Without ignoreExtension,
// names that differ only in case compare as equal.
int32_t NaturalCompare(const std::string& a, const std::string& b, bool ignoreExtension) {
    std::string s1 = a, s2 = b, ext1, ext2;
    if (ignoreExtension) {
        SplitExtension(s1, ext1);
        SplitExtension(s2, ext2);
    }
    s1 = IELowerCase(s1);
    s2 = IELowerCase(s2);
    const size_t len1 = s1.size(), len2 = s2.size();
    int32_t result = 0;
    if (s1 != s2 && len1 > 0 && len2 > 0) {
        size_t i = 0, j = 0;
        while (result == 0 && i < len1 && j < len2) {
            if (IsDigit(s1[i]) && IsDigit(s2[j])) {
                size_t e1 = i, e2 = j;
                while (e1 < len1 && IsDigit(s1[e1])) ++e1;
                while (e2 < len2 && IsDigit(s2[e2])) ++e2;
                const size_t n1 = e1 - i, n2 = e2 - j;
                // Runs of equal length compare as text, which for digits is the order of their
                // values, and no number can overflow. Otherwise the longer run is the greater,
                // leading zeros included: "007" comes after "10".
                if (n1 == n2) {
                    const int c = s1.compare(i, n1, s2, j, n2);
                    result = SignOf(c);
                } else {
                    result = n1 < n2 ? -1 : 1;
                }
                i = e1;
                j = e2;
            } else {
                // The casts make bytes above 127, as in UTF-8 letters, sort after ASCII even where
                // char is signed.
                result = static_cast<uint8_t>(s1[i]) - static_cast<uint8_t>(s2[j]);
                ++i;
                ++j;
            }
        }
    }
    // Reached when one name is the start of the other or is empty: the shorter one comes first.
    if (result == 0) result = SignOf(static_cast<int64_t>(len1) - static_cast<int64_t>(len2));
    // The extensions break a tie in their original case, so "a.JPG" comes before "a.jpg".
    if (result == 0 && ignoreExtension) result = SignOf(ext1.compare(ext2));
    return result;
}

void StretchBitmapToCanvas(QPainter& canvas, const TRect& rect, TBitmap& bitmap) {
    if (bitmap.Empty() || rect.Right <= rect.Left || rect.Bottom <= rect.Top) return;
    const int32_t w = bitmap.Width(), h = bitmap.Height();
    // The painter reads 15-, 16-, 24- and 32-bit rows where they are; indexed pictures go
    // through a 24-bit copy, which the bitmap's own canvas maps through its colour table.
    TBitmap copy;
    TBitmap* source = &bitmap;
    QImage::Format format = QImage::Format_BGR888;
    switch (bitmap.PixelFormat()) {
    case pf15bit: format = QImage::Format_RGB555; break;
    case pf16bit: format = QImage::Format_RGB16; break;
    case pf32bit: format = QImage::Format_RGB32; break;
    case pf1bit:
    case pf4bit:
    case pf8bit:
        copy.SetPixelFormat(pf24bit);
        copy.SetSize(w, h);
        copy.Canvas().CopyRect({0, 0, w, h}, bitmap.Canvas(), {0, 0, w, h});
        source = &copy;
        break;
    default: break;
    }
    // The image only wraps the rows, RowLength bytes apart, and does not copy them. That is why
    // copy is declared outside the switch: it has to live until the drawing is done.
    const QImage image(source->ScanLine(0), w, h, source->RowLength(), format);
    // The save and restore keep the render hint from changing the caller's later drawing. Without
    // smoothing the pixels stay hard-edged when enlarged.
    canvas.save();
    canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
    canvas.drawImage(QRect(rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top), image);
    canvas.restore();
}

void SetupPrinterPage(TPrinterMetrics& printer, double widthInches, double heightInches) {
    try {
        const TPoint physical = printer.PhysicalPageSize();
        const TPoint offset = printer.PrintingOffset();
        PrinterOffsetX = offset.X;
        PrinterOffsetY = offset.Y;
        PrinterRestWidth = physical.X - offset.X;
        PrinterRestHeight = physical.Y - offset.Y;
        // Set before the resolution and the page sizes are read, because turning the paper swaps
        // its sides. Equal sides count as upright.
        printer.SetLandscape(widthInches > heightInches);
        const TPoint dpi = printer.Resolution();
        PrinterDpiX = dpi.X;
        PrinterDpiY = dpi.Y;
        const TPoint physicalNow = printer.PhysicalPageSize();
        PrinterPhysWidth = physicalNow.X;
        PrinterPhysHeight = physicalNow.Y;
        const TPoint page = printer.PageSize();
        PrinterPageWidth = page.X;
        PrinterPageHeight = page.Y;
    } catch (const std::exception&) {
        // A printer that cannot answer still leaves a page to lay out on.
        PrinterPhysWidth = 1000;
        PrinterPhysHeight = 1000;
    }
}

// Converts inches to dots and shares the rest of the page evenly. On a page of 2000 by 2000 dots
// at 200 dpi, 6 x 4 inches become 1200 x 800, and the rectangle runs from 400, 600 to 1600, 1400.
// A picture larger than the page gets a negative left or top and sticks out on both sides.
void CenteredPrintRect(TRect& rect, double widthInches, double heightInches) {
    const int32_t w = Round(static_cast<long double>(PrinterDpiX) * widthInches);
    const int32_t h = Round(static_cast<long double>(PrinterDpiY) * heightInches);
    const int32_t left = (PrinterPageWidth - w) / 2;
    const int32_t top = (PrinterPageHeight - h) / 2;
    rect = {left, top, left + w, top + h};
}
