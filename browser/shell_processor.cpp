/*
 * Runs batch jobs on the pictures a browser shows: moving them to the Trash, applying the turns
 * marked on them, and converting them to another format. Each job has CollectFiles turn a scope
 * and a mode into a list of file names, works through that list and returns the names that failed.
 * Turning and converting split the work: worker threads decode and encode into memory, while the
 * calling thread alone touches the thumbs, picks names and writes files in list order. Both clear
 * fStopped on entry, check it before each file and set it again on leaving. A conversion also
 * merges SaveParams with each picture's own parameters before encoding.
 */
#include "browser/shell_processor.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <strings.h>
#include <fstream>
#include <future>
#include <memory>
#include <thread>
#include <unordered_map>

#include "browser/browser_shell.h"
#include "browser/browser_utils.h"
#include "browser/thumb_lists.h"
#include "imaging/ie_bitmap.h"
#include "imaging/imvora_proc.h"
#include "io/codec_progress.h"
#include "io/ie_streams.h"
#include "io/imvora_io.h"
#include "io/format_registry.h"
#include "io/io_params.h"
#include "io/jpeg_coefficients.h"
#include "io/jpeg_rewrite.h"
#include "platform/arith.h"
#include "platform/geometry.h"
#include "platform/replacing_file.h"
#include "platform/streams.h"
#include "shell/services/utility_routines.h"

namespace fs = std::filesystem;

// RotateByReload passes 27, the index of the last of these 28 entries, so adding or removing one
// means changing that number too. GIF is listed here, but a separate test there still keeps it
// from being written back.
const std::vector<std::string_view> RewritableFileExts = {
    ".bmp", ".dib", ".rle", ".jpg", ".jpeg", ".jpe", ".gif", ".tif", ".tiff", ".ico", ".pcx", ".png", ".tga", ".targa",
    ".vda", ".icb", ".vst", ".pix", ".pxm", ".pbm", ".pgm", ".ppm", ".jp2", ".j2k", ".jpc", ".ps", ".eps", ".pdf"};

// ---- save parameters ----

void TPVSaveParameters::ReadFrom(const TIOParamsVals& p) {
    // A parameter is carried by three lists that must stay in step: this one, ApplyTo and
    // MergeFrom. A field left out of MergeFrom would reach ApplyTo still holding its default and
    // overwrite what the picture had.
    BitsPerSample = p.BITSPERSAMPLE;
    Dpi = p.DPIX();
    DpiX = p.DPIX();
    DpiY = p.DPIY();
    SamplesPerPixel = p.SAMPLESPERPIXEL;
    BMP_COMPRESSION = p.BMP_COMPRESSION;
    BMP_VERSION = p.BMP_VERSION;
    GIF_BACKGROUND = p.GIF_BACKGROUND;
    GIF_TRANSPARENT = p.GIF_TRANSPARENT;
    GIF_INTERLACED = p.GIF_INTERLACED;
    GIF_RATIO = p.GIF_RATIO;
    GIF_TRANSPCOLOR = p.GIF_TRANSPCOLOR;
    GIF_VERSION = p.GIF_VERSION;
    JPEG_COLORSPACE = p.JPEG_COLORSPACE;
    JPEG_DCTMETHOD = p.JPEG_DCTMETHOD;
    JPEG_OPTIMALHUFFMAN = p.JPEG_OPTIMALHUFFMAN;
    JPEG_PROGRESSIVE = p.JPEG_PROGRESSIVE;
    JPEG_QUALITY = p.JPEG_QUALITY;
    JPEG_SCALE = p.JPEG_SCALE;
    JPEG_SMOOTH = p.JPEG_SMOOTH;
    J2000_COLORSPACE = p.J2000_COLORSPACE;
    J2000_RATE = p.J2000_RATE;
    J2000_SCALABLEBY = p.J2000_SCALABLEBY;
    PCX_COMPRESSION = p.PCX_COMPRESSION;
    TIFF_COMPRESSION = p.TIFF_COMPRESSION;
    TIFF_DOCUMENTNAME = p.TIFF_DOCUMENTNAME;
    TIFF_IMAGEDESCRIPTION = p.TIFF_IMAGEDESCRIPTION;
    TIFF_JPEGCOLORSPACE = p.TIFF_JPEGCOLORSPACE;
    TIFF_JPEGQUALITY = p.TIFF_JPEGQUALITY;
    CUR_BACKGROUND = p.CUR_BACKGROUND;
    ICO_BACKGROUND = p.ICO_BACKGROUND;
    PNG_BACKGROUND = p.PNG_BACKGROUND;
    PNG_COMPRESSION = p.PNG_COMPRESSION;
    PNG_FILTER = p.PNG_FILTER;
    PNG_INTERLACED = p.PNG_INTERLACED;
    TGA_ASPECTRATIO = p.TGA_ASPECTRATIO;
    TGA_AUTHOR = p.TGA_AUTHOR;
    TGA_BACKGROUND = p.TGA_BACKGROUND;
    TGA_COMPRESSED = p.TGA_COMPRESSED;
    TGA_DATE = p.TGA_DATE;
    TGA_DESCRIPTOR = p.TGA_DESCRIPTOR;
    TGA_GAMMA = p.TGA_GAMMA;
    // The flag is held as a number here; ApplyTo turns it back by testing for nonzero, so 1 and 5
    // both come out as true.
    TGA_GRAYLEVEL = p.TGA_GRAYLEVEL ? 1 : 0;
}

void TPVSaveParameters::ApplyTo(TIOParamsVals& p) const {
    p.BITSPERSAMPLE = BitsPerSample;
    // The common resolution goes in before the two for each axis, so that DpiX and DpiY have the
    // last word when they differ from it.
    p.SetDpi(Dpi);
    p.SetDpiX(DpiX);
    p.SetDpiY(DpiY);
    p.SAMPLESPERPIXEL = SamplesPerPixel;
    p.BMP_COMPRESSION = BMP_COMPRESSION;
    p.BMP_VERSION = BMP_VERSION;
    p.GIF_BACKGROUND = GIF_BACKGROUND;
    p.GIF_TRANSPARENT = GIF_TRANSPARENT;
    p.GIF_INTERLACED = GIF_INTERLACED;
    p.GIF_RATIO = GIF_RATIO;
    p.GIF_TRANSPCOLOR = GIF_TRANSPCOLOR;
    p.GIF_VERSION = GIF_VERSION;
    p.JPEG_COLORSPACE = JPEG_COLORSPACE;
    p.JPEG_DCTMETHOD = JPEG_DCTMETHOD;
    p.JPEG_OPTIMALHUFFMAN = JPEG_OPTIMALHUFFMAN;
    p.JPEG_PROGRESSIVE = JPEG_PROGRESSIVE;
    p.JPEG_QUALITY = JPEG_QUALITY;
    // This field is wider here than in the target, as are J2000_COLORSPACE and TIFF_JPEGCOLORSPACE
    // below. Values must lie within 0 to 255: 256 would arrive as 0.
    p.JPEG_SCALE = static_cast<uint8_t>(JPEG_SCALE);
    p.JPEG_SMOOTH = JPEG_SMOOTH;
    p.J2000_COLORSPACE = static_cast<uint8_t>(J2000_COLORSPACE);
    p.J2000_RATE = J2000_RATE;
    p.J2000_SCALABLEBY = J2000_SCALABLEBY;
    p.PCX_COMPRESSION = PCX_COMPRESSION;
    p.TIFF_COMPRESSION = TIFF_COMPRESSION;
    p.TIFF_DOCUMENTNAME = TIFF_DOCUMENTNAME;
    p.TIFF_IMAGEDESCRIPTION = TIFF_IMAGEDESCRIPTION;
    p.TIFF_JPEGCOLORSPACE = static_cast<uint8_t>(TIFF_JPEGCOLORSPACE);
    p.TIFF_JPEGQUALITY = TIFF_JPEGQUALITY;
    p.CUR_BACKGROUND = CUR_BACKGROUND;
    p.ICO_BACKGROUND = ICO_BACKGROUND;
    p.PNG_BACKGROUND = PNG_BACKGROUND;
    p.PNG_COMPRESSION = PNG_COMPRESSION;
    p.PNG_FILTER = PNG_FILTER;
    p.PNG_INTERLACED = PNG_INTERLACED;
    p.TGA_ASPECTRATIO = TGA_ASPECTRATIO;
    p.TGA_AUTHOR = TGA_AUTHOR;
    p.TGA_BACKGROUND = TGA_BACKGROUND;
    p.TGA_COMPRESSED = TGA_COMPRESSED;
    p.TGA_DATE = TGA_DATE;
    p.TGA_DESCRIPTOR = TGA_DESCRIPTOR;
    p.TGA_GAMMA = TGA_GAMMA;
    p.TGA_GRAYLEVEL = TGA_GRAYLEVEL != 0;
}

namespace {

// A value equal to the default counts as not chosen. With a default quality of 80 and a picture
// stored at 95, a chosen 60 stays 60, but a chosen 80 becomes 95, since it cannot be told from an
// untouched field.
template <class T>
void TakeWhenDefault(T& field, const T& defaultValue, const T& picture) {
    if (field == defaultValue) field = picture;
}

}  // namespace

// Changes this object in place, so afterwards it belongs to one picture and must not be merged
// with a second: fields filled from the first no longer equal the default and would stick.
// PrepareConversion therefore merges into a fresh copy for each file.
void TPVSaveParameters::MergeFrom(const TPVSaveParameters& d, const TIOParamsVals& p) {
    TPVSaveParameters own;
    own.ReadFrom(p);
#define ZT_MERGE(field) TakeWhenDefault(field, d.field, own.field)
    ZT_MERGE(BitsPerSample);
    ZT_MERGE(DpiX);
    ZT_MERGE(DpiY);
    ZT_MERGE(SamplesPerPixel);
    ZT_MERGE(BMP_COMPRESSION);
    ZT_MERGE(BMP_VERSION);
    ZT_MERGE(GIF_BACKGROUND);
    ZT_MERGE(GIF_TRANSPARENT);
    ZT_MERGE(GIF_INTERLACED);
    ZT_MERGE(GIF_RATIO);
    ZT_MERGE(GIF_TRANSPCOLOR);
    ZT_MERGE(GIF_VERSION);
    ZT_MERGE(JPEG_COLORSPACE);
    ZT_MERGE(JPEG_DCTMETHOD);
    ZT_MERGE(JPEG_OPTIMALHUFFMAN);
    ZT_MERGE(JPEG_PROGRESSIVE);
    ZT_MERGE(JPEG_QUALITY);
    ZT_MERGE(JPEG_SCALE);
    ZT_MERGE(JPEG_SMOOTH);
    ZT_MERGE(J2000_COLORSPACE);
    ZT_MERGE(J2000_RATE);
    ZT_MERGE(J2000_SCALABLEBY);
    ZT_MERGE(PCX_COMPRESSION);
    ZT_MERGE(TIFF_COMPRESSION);
    ZT_MERGE(TIFF_DOCUMENTNAME);
    ZT_MERGE(TIFF_IMAGEDESCRIPTION);
    ZT_MERGE(TIFF_JPEGCOLORSPACE);
    ZT_MERGE(TIFF_JPEGQUALITY);
    ZT_MERGE(CUR_BACKGROUND);
    ZT_MERGE(ICO_BACKGROUND);
    ZT_MERGE(PNG_BACKGROUND);
    ZT_MERGE(PNG_COMPRESSION);
    ZT_MERGE(PNG_FILTER);
    ZT_MERGE(PNG_INTERLACED);
    ZT_MERGE(TGA_ASPECTRATIO);
    ZT_MERGE(TGA_AUTHOR);
    ZT_MERGE(TGA_BACKGROUND);
    ZT_MERGE(TGA_COMPRESSED);
    ZT_MERGE(TGA_DATE);
    ZT_MERGE(TGA_DESCRIPTOR);
    ZT_MERGE(TGA_GAMMA);
    ZT_MERGE(TGA_GRAYLEVEL);
#undef ZT_MERGE
    // Dpi is taken from the picture even when it was set by hand; a chosen resolution survives
    // through DpiX and DpiY, which are merged above and applied after it.
    Dpi = own.DpiX;
}

// ---- the processor ----

namespace {

TDateTime NowDateTime() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return UnixTimeToDateTime(std::chrono::duration<double>(since).count());
}

// Year, month and day each within those of from and to.
bool InDateRange(const TDateTimeParts& d, const TDateTimeParts& from, const TDateTimeParts& to) {
    return d.year >= from.year && d.year <= to.year && d.month >= from.month && d.month <= to.month &&
           d.day >= from.day && d.day <= to.day;
}

// The date of a day's start: the calendar parts of the time of day do not spill into the day.
TDateTimeParts DayOf(TDateTime value) {
    // A TDateTime counts days, the fraction being the time of day, so the floor gives midnight of
    // the same day.
    return DecodeDateTime(std::floor(value));
}

std::string ChangeExt(const std::string& fileName, const std::string& ext) {
    // Only the last extension is replaced: "a.tar.gz" with ".bmp" becomes "a.tar.bmp".
    fs::path path(fileName);
    path.replace_extension(ext);
    return path.string();
}

std::string FolderOf(const std::string& fileName) {
    return AddTrailingBackslash(fs::path(fileName).parent_path().string());
}

std::string NameOf(const std::string& fileName) {
    return fs::path(fileName).filename().string();
}

bool FileExists(const std::string& name) {
    // Looks at the link itself and not at its target, so a symbolic link that points nowhere still
    // counts as a taken name. The error overload keeps a failed query from throwing; such a name
    // then counts as absent.
    std::error_code error;
    return fs::exists(fs::symlink_status(name, error));
}

// The pictures in an icon or a multi-page PCX file; 1 when it cannot be told.
int32_t ContainerImageCount(const std::string& fileName, const std::string& ext) {
    if (!IsRegularFileToRead(fileName)) return 1;  // a FIFO would hold the browser for ever
    std::ifstream in(fileName, std::ios::binary);
    static const std::vector<std::string_view> icons = {".ico", ".cur"}, pages = {".dcx"};
    // The last argument is the index of the table's last entry: 1 for these two, 0 for the single
    // page extension below.
    if (IsExtInTable(ext, icons, 1)) {
        uint8_t header[6] = {};
        if (!in.read(reinterpret_cast<char*>(header), 6)) return 1;
        // The count sits in bytes 4 and 5, low byte first: 3 and 0 give 3, while 0 and 1 give 256.
        return header[4] | (header[5] << 8);
    }
    if (IsExtInTable(ext, pages, 0)) {
        uint8_t word[4] = {};
        // The first four bytes are read merely to step over the signature; their value is not
        // checked.
        if (!in.read(reinterpret_cast<char*>(word), 4)) return 1;
        int32_t count = 0;
        // After the signature, up to 1023 page offsets end with a zero one.
        while (count < 1023 && in.read(reinterpret_cast<char*>(word), 4)) {
            if ((word[0] | word[1] | word[2] | word[3]) == 0) break;
            ++count;
        }
        // Ends at the zero offset, at the end of the file or at 1023, whichever comes first. A
        // file with no offsets gives 0, which RotateByReload treats like several pages because it
        // tests for a count other than 1.
        return count;
    }
    return 1;
}

}  // namespace

TPixovaneShellProcessor::TPixovaneShellProcessor(TShellProcessorBrowser* browser) : fBrowser(browser) {
    // A freshly made TImvoraIO supplies the library's own defaults. SaveParams starts out equal to
    // them, so until a caller changes a field a conversion keeps each picture's own values.
    TImvoraIO io;
    DefaultSaveParams.ReadFrom(io.Params());
    ReferenceDate = RangeFrom = RangeTo = NowDateTime();
    SaveParams = DefaultSaveParams;
}

TDateTime TPixovaneShellProcessor::PictureDate(const TThumbEx& thumb) const {
    // The EXIF date counts only from MinYear on; an absent or implausibly early one gives way to
    // the file's date. Both the picture scopes and the dated names of BuildTargetName rest on this
    // choice.
    return YearAtLeast(MinYear, thumb.ExifDate) ? thumb.ExifDate : thumb.FileDate;
}

bool TPixovaneShellProcessor::InScope(const TThumbEx& thumb, int32_t scope) const {
    // Scopes up to scMarked are settled by the list CollectFiles reads from, so no thumb is turned
    // away here.
    if (scope <= scMarked) return true;
    const TDateTime date = scope <= scFileExact ? thumb.FileDate : PictureDate(thumb);
    // Dates are fractions of a day, so 1e-10 is roughly 9 microseconds: enough to absorb rounding
    // of the double, yet far below a second.
    if (scope == scFileExact) return std::fabs(date - ReferenceDate) < 1e-10;
    const TDateTimeParts d = DayOf(date), r = DayOf(ReferenceDate);
    // The picture scopes repeat the file scopes in the same order, 11 - 4 = 7 places later, so one
    // switch serves both: scPictureYearMonth, 14, becomes 7, scFileYearMonth. New scopes must keep
    // the two runs parallel. The date to compare was already picked above.
    switch (scope <= scFileExact ? scope : scope - (scPictureYear - scFileYear)) {
    case scFileYear: return d.year == r.year;
    // Compares the month alone, whatever the year; the day scope likewise matches that day of any
    // month. The combined scopes below tie the parts together.
    case scFileMonth: return d.month == r.month;
    case scFileDay: return d.day == r.day;
    case scFileYearMonth: return d.year == r.year && d.month == r.month;
    case scFileDate: return d.year == r.year && d.month == r.month && d.day == r.day;
    case scFileRange: return InDateRange(d, DayOf(RangeFrom), DayOf(RangeTo));
    default: return false;
    }
}

void TPixovaneShellProcessor::CollectFiles(std::vector<std::string>& list, int32_t scope, int32_t mode) const {
    // Cleared before the checks, so a missing browser or a scope out of range leaves an empty list
    // and not the caller's old entries.
    list.clear();
    if (!fBrowser || scope < scVisible || scope > scPictureRange) return;
    TThumbLists& lists = fBrowser->ThumbLists();
    // The date scopes have no list of their own: they filter the visible thumbs, so pictures
    // hidden from view are not taken.
    const std::vector<TThumbEx*>& source = scope == scSelected  ? lists.SelectedThumbs
                                           : scope == scChecked ? lists.CheckedThumbs
                                           : scope == scMarked  ? lists.MarkedThumbs
                                                                : lists.VisibleThumbs;
    for (const TThumbEx* thumb : source) {
        if (!InScope(*thumb, scope)) continue;
        // A mode outside the three known ones takes nothing.
        const bool taken = mode == mdSelected ? thumb->Selected : mode == mdChecked ? thumb->Checked : mode == mdAll;
        // Names are copied and thumbs are not held, because the browser may drop or replace thumbs
        // while an operation runs; the operations look each thumb up again by name.
        if (taken) list.push_back(thumb->FileName);
    }
}

void TPixovaneShellProcessor::Progress(size_t done, size_t count) {
    // Count must not be zero, which holds because the callers are inside a loop over the files.
    // The division is done in long double, so 1 of 3 gives 33 and not an integer 0.
    if (OnProgress) OnProgress(Round(static_cast<long double>(done) / count * 100));
}

// Hands the whole list over in a single call, so Abort and OnProgress play no part here, unlike in
// turning and converting.
std::vector<std::string> TPixovaneShellProcessor::DeleteToRecycleBin(int32_t scope, int32_t mode) {
    std::vector<std::string> files;
    if (fBrowser) fBrowser->BeginUpdate();
    CollectFiles(files, scope, mode);
    if (fBrowser) fBrowser->EndUpdate();
    // Files that vanished meanwhile are no failure.
    std::vector<std::string> existing;
    for (const std::string& file : files)
        if (FileExists(file)) existing.push_back(file);
    if (existing.empty()) return {};
    return SendFilesToRecycleBin(existing);
}


// ---- work made ready off the main thread ----
//
// A run decodes and encodes the files ahead of it on the other cores while the main thread
// writes each result in list order, at the file's turn: the progress, the marks and the
// names taken are those of a run of one file after another, and a stop leaves every later
// file as it was, since nothing is written before its turn comes.

namespace {

// How many files are made ready ahead of the one whose turn it is.
size_t FilesAhead() { return std::max(1u, std::thread::hardware_concurrency()); }

// The files that appear once in the list: only those may be made ready ahead, a file listed
// twice is read again after its first turn.
std::vector<bool> ListedOnce(const std::vector<std::string>& files) {
    std::unordered_map<std::string, int32_t> count;
    for (const std::string& file : files) ++count[file];
    std::vector<bool> once(files.size());
    // For a, b, a the result is false, true, false. Preparing the second a early would start from
    // the bytes as they were before its first turn and lose that turn when written.
    for (size_t i = 0; i < files.size(); ++i) once[i] = count[files[i]] == 1;
    return once;
}

// A JPEG turned without loss, its EXIF thumbnail turned with it, held in memory.
struct TJpegTurn {
    bool Ok = false;
    TMemoryStream Bytes;
    bool RebuildThumbnail = false;  // no thumbnail to turn: one is made once the file is written
};

// A turned JPEG stands as it is stored: its EXIF orientation becomes 1, so that viewers that
// honour the tag do not turn it again.
void MarkUpright(TMemoryStream& jpeg) {
    TImvoraIO io;
    // The stream is rewound before each of the two passes, since reading the parameters moves its
    // position.
    jpeg.SetPosition(0);
    io.ReadParamsFromStream(jpeg);
    if (io.Aborting() || !io.Params().EXIF_HASEXIF || io.Params().EXIF_ORIENTATION() == 1) return;
    io.Params().SetEXIF_Orientation(1);
    TMemoryStream upright;
    jpeg.SetPosition(0);
    // When the EXIF block cannot be put back, the turned bytes stay as they were with their old
    // tag.
    if (io.InjectJpegEXIFIntoStream(jpeg, upright)) jpeg = std::move(upright);
}

// The file's date, put back after its picture was turned: a turn changes how the picture
// is stored, not what it shows.
class TKeptFileDate {
public:
    // Must be made before the file is written, as it remembers the date found at this moment. If
    // that cannot be read, Restore does nothing.
    explicit TKeptFileDate(const std::string& fileName) : fFileName(fileName) {
        std::error_code error;
        fTime = std::filesystem::last_write_time(fileName, error);
        fKnown = !error;
    }
    void Restore() const {
        std::error_code error;
        if (fKnown) std::filesystem::last_write_time(fFileName, fTime, error);
    }

private:
    std::string fFileName;
    std::filesystem::file_time_type fTime;
    bool fKnown = false;
};

// Runs on a worker thread as well as on the main one, so it works from its arguments alone and
// touches neither the thumbs nor the processor. Nothing is written to disk: the result waits in
// memory for WriteJpegTurn. Ok starts as false and is set only after the last step, so every early
// return reports a failure.
std::unique_ptr<TJpegTurn> PrepareJpegTurn(const std::string& fileName, int32_t angle) {
    // Never null, so callers may dereference the result even after a failure.
    auto turn = std::make_unique<TJpegTurn>();
    try {
        TImvoraIO io;
        io.ReadParamsFromFile(fileName);
        if (io.Aborting()) return turn;
        TMemoryStream transformed;
        {
            TIEWideFileStream file(fileName, fmOpenRead);
            TIEBufferedReadStream input(file, true, 65536);
            bool aborted = false;
            TCodecProgress progress;
            progress.AbortFlag = &aborted;
            // The EXIF thumbnail is turned below, not made anew from the picture.
            TransformJpegStream(input, transformed, progress, angle == 90 ? jxRotate90 : jxRotate270, false, 2,
                                TRect{}, false);
            if (aborted) return turn;
        }
        // The thumbnail gets the complement of the main angle: 270 when the picture is turned by
        // 90, otherwise 90. When it is turned, turn->Bytes has been filled by the call; in the
        // other two cases the transformed picture is moved there, which MarkUpright below relies
        // on.
        switch (RotateExifThumbnailInStream(transformed, turn->Bytes, angle == 90 ? 270 : 90)) {
        case etTurned: break;
        case etNone: turn->RebuildThumbnail = true; [[fallthrough]];
        case etKept: turn->Bytes = std::move(transformed); break;
        }
        MarkUpright(turn->Bytes);
        turn->Ok = true;
    } catch (const std::exception&) {
        turn->Ok = false;
    }
    return turn;
}

bool WriteJpegTurn(const std::string& fileName, TJpegTurn& turn) {
    if (!turn.Ok) return false;
    try {
        // Has to come before the thumbnail is rebuilt, because that step works on the file by name
        // and needs the turned picture in place.
        WriteFileReplacing(fileName, turn.Bytes.Memory(), turn.Bytes.Size());
        if (turn.RebuildThumbnail) RebuildExifThumbnail(fileName, true);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// A picture loaded for a conversion with its parameters set; for JPEG and PNG targets it is
// encoded too, the rest are written by extension at their turn.
struct TConversion {
    // When Ok is true, exactly one of the two pointers below is set: Bytes for an encoded target,
    // IO for one still to be saved.
    bool Ok = false;
    std::unique_ptr<TImvoraIO> IO;
    std::unique_ptr<TMemoryStream> Bytes;
};

// The extension includes its dot, and ".PNG" counts as ".png". ioUnknown tells PrepareConversion
// to keep the decoded picture instead of encoding it.
int32_t EncodedAheadFileType(const std::string& extension) {
    if (IsJpegFileExt(extension)) return ioJPEG;
    if (strcasecmp(extension.c_str(), ".png") == 0) return ioPNG;
    return ioUnknown;
}

// Runs on worker threads, several at once, sharing saveParams and defaults, which are therefore
// only read. Both must outlive the call because they are passed by reference.
std::unique_ptr<TConversion> PrepareConversion(const std::string& source, const TPVSaveParameters& saveParams,
                                               const TPVSaveParameters& defaults, int32_t fileType) {
    auto conversion = std::make_unique<TConversion>();
    try {
        auto io = std::make_unique<TImvoraIO>();
        // The copy shows what the browser showed: a photo stored turned is turned upright by
        // its EXIF or TIFF orientation, and the copy says orientation 1.
        io->Params().SetEnableAdjustOrientation(true);
        LoadPictureForBrowser(*io, source);
        if (io->Aborting() || io->IEBitmap()->IsEmpty()) return conversion;
        // Each picture merges into its own copy: defaults stay defaults for the next one.
        TPVSaveParameters params = saveParams;
        // Can come only after loading, since the merge reads the parameters found in this picture.
        // ApplyTo then puts the outcome where the encoder looks for it.
        params.MergeFrom(defaults, io->Params());
        params.ApplyTo(io->Params());
        if (fileType != ioUnknown) {
            // What SavePictureFromIO drops before writing.
            io->Params().FreeICCProfiles();
            io->Params().JPEG_MARKERS.Clear();
            auto bytes = std::make_unique<TMemoryStream>();
            io->SaveToStreamFormat(*bytes, fileType);
            if (io->Aborting()) return conversion;
            // Only the encoded bytes are kept; the decoded picture is released with io at the end
            // of the block, so files waiting for their turn take less memory.
            conversion->Bytes = std::move(bytes);
        } else {
            conversion->IO = std::move(io);
        }
        conversion->Ok = true;
    } catch (const std::exception&) {
        conversion->Ok = false;
    }
    return conversion;
}

bool WriteConversion(TConversion& conversion, const std::string& target) {
    if (!conversion.Ok) return false;
    try {
        if (conversion.Bytes) {
            WriteFileReplacing(target, conversion.Bytes->Memory(), conversion.Bytes->Size());
            return true;
        }
        // Reached only without Bytes, where PrepareConversion has left IO set, so the pointer can
        // be followed.
        SavePictureFromIO(*conversion.IO, target);
        return !conversion.IO->Aborting();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// Turns files in list order. Those not reached because of a stop keep their marks and are not
// reported as failed; a thumb whose mark is already 1 has nothing to do and merely counts towards
// the progress.
std::vector<std::string> TPixovaneShellProcessor::RotateMarkedFiles(int32_t scope, int32_t mode) {
    std::vector<std::string> failed, files;
    fStopped = false;
    // Sets the flag on every way out, exceptions included, so that Stopped() is true whenever no
    // run is going on. As ahead is declared later it is destroyed earlier: the futures wait for
    // their workers before the flag is set.
    struct StopAtEnd {
        bool& stopped;
        ~StopAtEnd() { stopped = true; }
    } stopAtEnd{fStopped};
    if (fBrowser) fBrowser->BeginUpdate();
    CollectFiles(files, scope, mode);
    if (fBrowser) fBrowser->EndUpdate();
    // JPEG turns made ready ahead, with the name and angle they were made for; a thumb that
    // changed meanwhile has its file turned again at its turn. Waited for on every way out.
    struct TAhead {
        std::string FileName;
        int32_t Angle = 0;
        std::future<std::unique_ptr<TJpegTurn>> Turn;
    };
    std::vector<TAhead> ahead(files.size());
    const std::vector<bool> once = ListedOnce(files);
    const size_t window = FilesAhead();
    size_t next = 0;
    // Gives the clockwise angle for a JPEG: mark 2 is a quarter turn to the left, hence 270, and
    // other marks give 90. Mark 1 means no turn and is filtered out before this is used.
    auto angleOf = [](const TThumbEx& thumb) { return thumb.RotationMark == 2 ? 270 : 90; };
    for (size_t i = 0; i < files.size(); ++i) {
        // Keeps up to window files in work, the current one included. With a window of 4 the first
        // pass starts files 0 to 3, and each later pass adds one. next never goes back, so no file
        // is started twice; skipped entries keep an empty future and are dealt with at their turn.
        for (; next < files.size() && next < i + window; ++next) {
            const TThumbEx* thumb = fBrowser && once[next] ? fBrowser->ThumbLists().FindThumb(files[next]) : nullptr;
            if (!thumb || thumb->RotationMark == 1 || !IsJpegFileExt(ExtractFileExt(thumb->FileName))) continue;
            TAhead& a = ahead[next];
            a.FileName = thumb->FileName;
            a.Angle = angleOf(*thumb);
            // std::async copies the name and the angle into the task, so the worker does not
            // depend on the thumb or on this entry.
            a.Turn = std::async(std::launch::async, PrepareJpegTurn, a.FileName, a.Angle);
        }
        // The flag is a plain bool, so Abort has to be called on this thread, for instance from
        // OnProgress. The file in hand is always finished; the stop takes effect here, before the
        // next one.
        if (fStopped) {
            if (OnProgress) OnProgress(100);
            break;
        }
        TThumbEx* thumb = fBrowser ? fBrowser->ThumbLists().FindThumb(files[i]) : nullptr;
        if (!thumb) {
            // Filtered out of view since it was marked: it is left as it is.
            failed.push_back(files[i]);
        } else if (thumb->RotationMark != 1) {
            const std::string fileName = thumb->FileName;
            const bool jpeg = IsJpegFileExt(ExtractFileExt(fileName));
            const bool left = thumb->RotationMark == 2;
            ClearReadOnlyAttribute(fileName);
            const TKeptFileDate date(fileName);
            bool ok;
            if (jpeg) {
                TAhead& a = ahead[i];
                // Waits here if the worker has not finished. A turn that was prepared but failed
                // is not tried again: its Ok is false, so WriteJpegTurn reports the failure.
                std::unique_ptr<TJpegTurn> turn = a.Turn.valid() ? a.Turn.get() : nullptr;
                if (!turn || a.FileName != fileName || a.Angle != angleOf(*thumb))
                    turn = PrepareJpegTurn(fileName, angleOf(*thumb));
                ok = WriteJpegTurn(fileName, *turn);
                if (ok) date.Restore();
            } else {
                // RotateByReload counts counter-clockwise while angleOf counts clockwise, which is
                // why a left turn is 90 here and 270 there.
                const TPVReloadResult result = RotateByReload(fileName, left ? 90 : 270);
                ok = result != rrFailed;
                // With rrNewBmp the original has not been touched, so there is no date to put
                // back; it still counts as a success.
                if (result == rrRewritten) date.Restore();
            }
            if (!ok) failed.push_back(fileName);
            // The thumb may have gone with a new one added for a BMP copy: look it up again.
            if (TThumbEx* still = fBrowser->ThumbLists().FindThumb(fileName)) still->SetRotationMark(1);
        }
        Progress(i + 1, files.size());
    }
    return failed;
}

// The same two steps as in a marked run, done at once on the calling thread. The file's date is
// not put back and no thumb mark is changed.
int32_t TPixovaneShellProcessor::RotateJpegLossless(const std::string& fileName, int32_t angle) {
    std::unique_ptr<TJpegTurn> turn = PrepareJpegTurn(fileName, angle);
    return WriteJpegTurn(fileName, *turn) ? 0 : 1;
}

// Decodes the picture, turns the pixels and saves them, either over the file or as a new BMP
// beside it when writing back could lose something. The result tells the caller which of the two
// happened.
TPVReloadResult TPixovaneShellProcessor::RotateByReload(const std::string& fileName, int32_t angle) {
    try {
        TImvoraIO io;
        TIEBitmap bitmap;
        io.SetAttachedIEBitmap(&bitmap);
        TIOParamsVals& p = io.Params();
        p.RAW_GAMMA = 0.6;
        p.RAW_BRIGHT = 1.0;
        p.RAW_REDSCALE = 1.0;
        p.RAW_BLUESCALE = 1.0;
        p.RAW_QUICKINTERPOLATE = true;
        p.RAW_USEAUTOWB = true;
        p.RAW_USECAMERAWB = false;
        p.RAW_FOURCOLORRGB = false;
        p.RAW_AUTOADJUSTCOLORS = false;
        // A failure here is swallowed on purpose, as a second attempt by extension follows.
        // Whether a picture arrived is judged by its size, not by the exception; if the second
        // load throws, the outer handler returns rrFailed.
        try {
            io.LoadFromFile(fileName);
        } catch (const std::exception&) {
        }
        if (bitmap.Width() == 0 || bitmap.Height() == 0) io.LoadFromFileByExtension(fileName);
        if (bitmap.Width() == 0 || bitmap.Height() == 0 || io.Aborting()) return rrFailed;

        const std::string ext = ExtractFileExt(fileName);
        bool rewrite = false;
        const TIEPixelKind kind = bitmap.PixelFormat();
        // Only pictures decoded as ie24RGB or ie1g may go back into their file. Others are
        // converted to 24 bits for the turn, so their original is left alone and the result goes
        // to a BMP.
        if (kind == ie24RGB || kind == ie1g) {
            // Only one picture is turned and saved here, so writing back a file that holds several
            // would lose the rest. An icon with 3 images gives a count of 3 and therefore ends up
            // as a BMP.
            const bool multiImage =
                ((IsGifFileExt(ext) || IsTiffFileExt(ext)) && p.IMAGECOUNT != 1) ||
                ContainerImageCount(fileName, ext) != 1;
            rewrite = IsExtInTable(ext, RewritableFileExts, 27) && !IsGifFileExt(ext) && !multiImage;
        } else {
            bitmap.ConvertToPixelFormat(ie24RGB);
        }
        TImvoraProc proc;
        proc.UseIEBitmap(&bitmap);
        proc.Rotate(angle, false, 0, static_cast<TColor>(-1));
        if (rewrite) {
            // An icon is written at the sizes it was read with: a quarter turn turns them too,
            // or the turned picture would be squeezed back into the old shape.
            if (angle % 180 != 0)
                for (TIOIcoSize& size : p.ICO_SIZES) std::swap(size.Width, size.Height);
            // The save writes beside the file and replaces it only when complete.
            io.SaveToFile(fileName);
            return io.Aborting() ? rrFailed : rrRewritten;
        }
        // The empty folder means beside the source: "photo.gif" gives "photo.bmp", or
        // "photo_1.bmp" if that name is taken. With tkSameName the index and the prefix are not
        // used.
        const std::string target = BuildTargetName(ChangeExt(fileName, ".bmp"), "", true, tkSameName, 0, "");
        p.BMP_COMPRESSION = 0;
        io.SaveToFile(target);
        if (io.Aborting()) return rrFailed;
        if (fBrowser) fBrowser->AddThumb(target);
        return rrNewBmp;
    } catch (const std::exception&) {
        return rrFailed;
    }
}

std::vector<std::string> TPixovaneShellProcessor::ConvertFiles(const std::string& destFolder,
                                                               const std::string& newExtension, int32_t scope,
                                                               int32_t mode) {
    std::vector<std::string> failed, files;
    fStopped = false;
    struct StopAtEnd {
        bool& stopped;
        ~StopAtEnd() { stopped = true; }
    } stopAtEnd{fStopped};
    CollectFiles(files, scope, mode);
    std::error_code error;
    // An empty or missing folder is not an error: each copy then goes beside its own source.
    const bool toFolder = !destFolder.empty() && fs::is_directory(destFolder, error);
    // The parameters of the run, for the pictures loaded ahead and the rest alike.
    const TPVSaveParameters saveParams = SaveParams, defaults = DefaultSaveParams;
    const int32_t fileType = EncodedAheadFileType(newExtension);
    struct TAhead {
        std::string Source;
        std::future<std::unique_ptr<TConversion>> Conversion;
    };
    // Must stay declared after saveParams and defaults. The workers hold references to both, and
    // destroying these futures waits for the workers, so on every way out the parameters outlive
    // their last use.
    std::vector<TAhead> ahead(files.size());
    const std::vector<bool> once = ListedOnce(files);
    const size_t window = FilesAhead();
    size_t next = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        for (; next < files.size() && next < i + window; ++next) {
            const TThumbEx* thumb = fBrowser && once[next] ? fBrowser->ThumbLists().FindThumb(files[next]) : nullptr;
            if (!thumb) continue;
            TAhead& a = ahead[next];
            a.Source = thumb->FileName;
            a.Conversion = std::async(std::launch::async, PrepareConversion, a.Source, std::cref(saveParams),
                                      std::cref(defaults), fileType);
        }
        if (fStopped) {
            if (OnProgress) OnProgress(100);
            break;
        }
        const TThumbEx* thumb = fBrowser ? fBrowser->ThumbLists().FindThumb(files[i]) : nullptr;
        if (!thumb) {
            failed.push_back(files[i]);
            Progress(i + 1, files.size());
            continue;
        }
        const std::string source = thumb->FileName;
        const std::string folder = toFolder ? AddTrailingBackslash(destFolder) : FolderOf(source);
        const std::string base = fs::path(source).stem().string();
        std::string target = folder + base + newExtension;
        // The name is chosen at the file's turn, when earlier copies already exist: two sources
        // named img.jpg from different folders become img.png and img1.png. A source that already
        // has the new extension is not overwritten either, since its own name is taken.
        for (int32_t n = 1; FileExists(target); ++n) target = folder + base + std::to_string(n) + newExtension;
        TAhead& a = ahead[i];
        std::unique_ptr<TConversion> conversion = a.Conversion.valid() ? a.Conversion.get() : nullptr;
        // Prepares afresh when nothing was made ahead, as for a file listed twice, or when the
        // thumb has come to stand for another file name since.
        if (!conversion || a.Source != source) conversion = PrepareConversion(source, saveParams, defaults, fileType);
        if (!WriteConversion(*conversion, target)) failed.push_back(source);
        Progress(i + 1, files.size());
    }
    return failed;
}

std::string TPixovaneShellProcessor::BuildTargetName(const std::string& source, const std::string& folder,
                                                     bool unique, TPVTargetKind kind, int32_t index,
                                                     const std::string& prefix) const {
    const std::string dir = folder.empty() ? FolderOf(source) : AddTrailingBackslash(folder);
    std::string name;
    if (kind == tkSameName) {
        name = dir + NameOf(source);
    } else {
        std::string part;
        if (kind == tkNumber) {
            // Numbers start at 1 for index 0. The sum is done in 64 bits, so the largest int32_t
            // index does not overflow.
            part = std::to_string(static_cast<int64_t>(index) + 1);
        } else {
            // The file's own date serves for a source without a thumb; one that is shown gets the
            // same date the picture scopes use.
            TDateTime date = FileDateOf(source);
            if (fBrowser)
                if (const TThumbEx* thumb = fBrowser->ThumbLists().FindThumb(source)) date = PictureDate(*thumb);
            const TDateTimeParts d = DayOf(date);
            // Rounding could carry the last half millisecond of a day to 86400000, which would
            // print as hour 24; the cap holds it at 23-59-59-999. For 14:07:09.250 the value is
            // 50829250, printed as 14-07-09-250.
            const int64_t ms = std::min<int64_t>(std::llround((date - std::floor(date)) * 86400000.0L), 86399999);
            char text[40];
            std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d-%02d-%02d-%03d", d.year, d.month, d.day,
                          static_cast<int>(ms / 3600000), static_cast<int>(ms / 60000 % 60),
                          static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000));
            part = text;
        }
        // With the prefix trip and index 4, tkNumber gives "trip_5"; tkDateThenPrefix puts the
        // date in front and the prefix last. An empty prefix adds no underscore.
        if (!prefix.empty()) part = kind == tkDateThenPrefix ? part + "_" + prefix : prefix + "_" + part;
        name = dir + part + ExtractFileExt(source);
    }
    return unique ? MakeUniqueFileName(name) : name;
}

// Tries "photo.jpg", then "photo_1.jpg", "photo_2.jpg" and so on. The name is not reserved: a
// caller has to create the file before asking again, or it gets the same answer twice.
std::string TPixovaneShellProcessor::MakeUniqueFileName(const std::string& name) {
    if (!FileExists(name)) return name;
    const fs::path path(name);
    const std::string stem = (path.parent_path() / path.stem()).string();
    const std::string ext = path.extension().string();
    for (int64_t n = 1;; ++n) {
        const std::string candidate = stem + "_" + std::to_string(n) + ext;
        if (!FileExists(candidate)) return candidate;
    }
}
