#include "io/editor/save_picture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "imaging/file_buffer.h"
#include "imaging/ie_bitmap.h"
#include "io/editor/picture_saver.h"
#include "io/imvora_io.h"
#include "io/jpeg_markers.h"
#include "platform/debug_log.h"
#include "platform/exception.h"
#include "platform/replacing_file.h"
#include "platform/streams.h"
#include "platform/vcl_bitmap.h"
#include "shell/services/utility_routines.h"

namespace fs = std::filesystem;

const std::vector<std::string> WritableFileExtensions = {
    ".bmp", ".dib", ".rle", ".jpg", ".jpeg", ".jpe", ".gif", ".tif", ".tiff", ".ico", ".pcx", ".png", ".tga", ".targa",
    ".vda", ".icb", ".vst", ".pix", ".pxm", ".pbm", ".pgm", ".ppm", ".jp2", ".j2k", ".jpc", ".ps", ".eps", ".pdf"};

const char kSavePictureFilter[] =
    "Windows Bitmap (BMP)|*.bmp|JPEG (JPG)|*.jpg|Gif (GIF)|*.gif|Portable Network Graphics (PNG)|*.png|"
    "TIFF Bitmap (TIF)|*.tif|PaintBrush (PCX)|*.pcx|Targa Bitmap (TGA)|*.tga|Portable PixMap (PXM)|*.pxm|"
    "Portable PixMap (PPM)|*.ppm|Portable GreyMap (PGM)|*.pgm|Portable Bitmap (PBM)|*.pbm|"
    "JPEG2000 (JP2)|*.jp2|JPEG2000 Code Stream (J2K)|*.j2k|Icon Files (ICO)|*.ico|OS/2 Bitmap (BMP)|*.bmp|"
    "Postscript (PS)|*.ps|Photoshop (PSD)|*.psd|Adobe PDF (PDF)|*.pdf";

const char kSavedPictureSoftware[] = "Zarvo Trelvane v. 6.0.11 ";

std::string ProposedSaveExtension(const std::string& currentFileName) {
    const std::string ext = ExtractFileExt(currentFileName);
    if (ext.empty() || !IsInStringArray(ext, WritableFileExtensions)) return ".bmp";
    return ext;
}

std::string ProposedSaveFileName(const std::string& currentFileName) {
    std::string name = fs::path(currentFileName).filename().string();
    const std::string ext = ExtractFileExt(name);
    name.resize(name.size() - ext.size());
    return name + ProposedSaveExtension(currentFileName);
}

int32_t SaveFilterIndexOfExtension(const std::string& ext) {
    struct Entry {
        bool (*Test)(const std::string&);
        int32_t Index;
    };
    static constexpr Entry kEntries[] = {{IsBmpExt, 1},  {IsJpegExt, 2}, {IsGifExt, 3}, {IsPngExt, 4},
                                         {IsTiffExt, 5}, {IsPcxExt, 6},  {IsTgaExt, 7}, {IsJ2cExt, 12},
                                         {IsJ2kExt, 13}, {IsIcoExt, 14}};
    for (const Entry& e : kEntries)
        if (e.Test(ext)) return e.Index;
    return 0;
}

int32_t ProposedJpegQuality(int32_t lastJpegQuality) { return std::max(90, lastJpegQuality); }

TIOIcoSize DefaultIconSize(int32_t width, int32_t height) {
    // In 64 bits: the sum of two large sides must not wrap.
    const int64_t m = (static_cast<int64_t>(width) + height) / 2;
    const int32_t side = m >= 64 ? 64 : m >= 32 ? 32 : 16;
    return {side, side};
}

TIOIcoSize WrittenIconSize(int32_t width, int32_t height) {
    const int32_t side = width >= 64 && height >= 64 ? 64 : width >= 32 && height >= 32 ? 32 : 16;
    return {side, side};
}

namespace {

void SetFirstIcon(TIOParamsVals& params, TIOIcoSize size) {
    params.ICO_BITCOUNT[0] = 24;
    params.ICO_SIZES[0] = size;
}

// No colour management on the way out: the profiles go, and so do the profile chunks a
// JPEG source left among the markers the writer copies.
void DropColorProfiles(TIOParamsVals& params) {
    params.FreeICCProfiles();
    TIEMarkerList& markers = params.JPEG_MARKERS;
    for (int32_t i = markers.GetCount() - 1; i >= 0; --i) {
        const int32_t length = markers.GetMarkerLength(i);
        if (markers.GetMarkerType(i) == 0xE2 && length >= 12 &&
            std::memcmp(markers.GetMarkerData(i), "ICC_PROFILE", 12) == 0)
            markers.DeleteMarker(i);
    }
}

// A new, empty file with the target's extension (the writer picks the format by it), made
// exclusively in the image library's temporary folder: the editor's work folder, which goes
// with a killed editor at its next start. Nothing is made beside the person's picture but the
// replacing stream's own file, which leaves no name behind when the save is killed.
std::string CreateSaveTempFile(const std::string& target) {
    const std::string folder = IETempFolder();
    const std::string ext = ExtractFileExt(fs::path(target).filename().string());
    for (int32_t n = 0; n < 10000; ++n) {
        const std::string name = folder + "saving" + std::to_string(::getpid()) + "-" + std::to_string(n) + ext;
        const int fd = ::open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        if (errno != EEXIST)
            throw EInOutError("Cannot create file \"" + name + "\". " + std::string(std::strerror(errno)));
    }
    throw EInOutError("Cannot create file \"" + target + "\". No free temporary name");
}

// Removes the temporary file however the save ends.
class TTempFileGuard {
public:
    explicit TTempFileGuard(std::string name) : fName(std::move(name)) {}
    ~TTempFileGuard() {
        std::error_code ignored;
        fs::remove(fName, ignored);
    }
    TTempFileGuard(const TTempFileGuard&) = delete;
    TTempFileGuard& operator=(const TTempFileGuard&) = delete;

private:
    std::string fName;
};

}  // namespace

std::string SaveRefusal(const std::string& fileName) {
    const fs::path path(fileName);
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::error_code error;
    if (!fs::is_directory(folder, error)) return "the folder \"" + folder.string() + "\" does not exist";
    struct stat st {};
    if (::stat(fileName.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return "it is a folder";
        if (!UserMayWrite(fileName)) return "the file is read-only";
    }
    if (!UserMayWrite(folder.string())) return "the folder \"" + folder.string() + "\" is read-only";
    return {};
}

std::string CannotSaveMessage(const std::string& fileName, const std::string& reason) {
    return "Cannot save \"" + fileName + "\": " + reason;
}

void SetDefaultSaveParams(TImvoraIO* io, const TSavePictureDefaults& defaults) {
    if (io == nullptr) return;
    TIOParamsVals& params = io->Params();
    params.SetDpiX(defaults.DpiX);
    params.SetDpiY(defaults.DpiY);
    params.JPEG_QUALITY = ProposedJpegQuality(defaults.LastJpegQuality);
    SetFirstIcon(params, DefaultIconSize(defaults.Width, defaults.Height));
}

void ReadSourceFileParams(TImvoraIO* io, const std::string& sourceFileName, const TSavePictureDefaults& defaults) {
    if (io == nullptr || sourceFileName.empty()) return;
    std::error_code error;
    if (!fs::is_regular_file(sourceFileName, error)) return;
    TImvoraIO source;
    try {
        source.ReadParamsFromFile(sourceFileName);
    } catch (const std::exception&) {
        SetDefaultSaveParams(io, defaults);
        return;
    }
    // A file the engine cannot make out says nothing about the picture: its reset
    // parameters would lose the resolution.
    if (source.Aborting() || source.Params().FILETYPE == 0) {
        SetDefaultSaveParams(io, defaults);
        return;
    }
    io->AssignParams(&source);
    // The editor turned the picture upright when it loaded it: the saved file says so, or
    // viewers would turn it once more by the source's orientation.
    io->Params().SetTIFF_Orientation(1);
    // A file without a resolution (a JPEG with no JFIF header or only an aspect ratio in it)
    // reads as 1 dpi; the editor opened it at its default resolution and showed that, and the
    // saved file keeps what the editor showed rather than 1 dpi.
    TIOParamsVals& params = io->Params();
    if (params.DPIX() < 2) params.SetDpiX(defaults.DpiX);
    if (params.DPIY() < 2) params.SetDpiY(defaults.DpiY);
}

namespace {

bool CarriesExif(const std::string& fileName) {
    std::error_code error;
    if (fileName.empty() || !fs::is_regular_file(fileName, error)) return false;
    try {
        TImvoraIO io;
        io.ReadParamsFromFile(fileName);
        return !io.Aborting() && io.Params().EXIF_HASEXIF;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

std::string SourceAfterSave(const std::string& source, const std::string& writtenFile) {
    if (source == writtenFile || CarriesExif(writtenFile) || !CarriesExif(source)) return writtenFile;
    return source;
}

TPictureSave::TPictureSave(const TBitmap& composed, const std::string& sourceFileName,
                           const TSavePictureDefaults& defaults)
    : fComposed(composed), fSourceFileName(sourceFileName), fBitmap(std::make_unique<TIEBitmap>()),
      fIO(std::make_unique<TImvoraIO>()) {
    fBitmap->CopyFromTBitmap(const_cast<TBitmap*>(&composed));
    fIO->SetAttachedIEBitmap(fBitmap.get());
    SetDefaultSaveParams(fIO.get(), defaults);
    ReadSourceFileParams(fIO.get(), sourceFileName, defaults);
    // The EXIF block describes the picture saved, whatever size the source had.
    TIOParamsVals& params = fIO->Params();
    if (params.EXIF_HASEXIF) {
        params.EXIF_EXIFIMAGEWIDTH = composed.Width();
        params.EXIF_EXIFIMAGEHEIGHT = composed.Height();
    }
}

TPictureSave::~TPictureSave() = default;

int32_t TPictureSave::JpegQuality() const { return fIO->Params().JPEG_QUALITY; }

void TPictureSave::Write(const std::string& fileName) {
    TIOParamsVals& params = fIO->Params();
    DropColorProfiles(params);
    SetFirstIcon(params, WrittenIconSize(fComposed.Width(), fComposed.Height()));
    if (const std::string refusal = SaveRefusal(fileName); !refusal.empty())
        throw EInOutError(CannotSaveMessage(fileName, refusal));
    try {
        WriteChecked(fileName);
    } catch (const std::exception& e) {
        throw EInOutError(CannotSaveMessage(fileName, e.what()));
    }
}

bool TPictureSave::EncodeInWorkFolder(const std::string& fileName, std::unique_ptr<TStream>& encoded) {
    std::string temp;
    try {
        temp = CreateSaveTempFile(fileName);
        TTempFileGuard removeTemp(temp);
        fIO->SaveToFile(temp);
        if (fIO->Aborting()) return false;
        // Read through the open handle: the name goes with the guard.
        encoded = std::make_unique<TFileStream>(temp, fmOpenRead);
        return true;
    } catch (const EInOutError& error) {
        WriteDebugLog("The picture was not encoded in the work folder: " + std::string(error.what()));
        return false;
    }
}

void TPictureSave::WriteChecked(const std::string& fileName) {
    TIOParamsVals& params = fIO->Params();
    std::error_code error;
    const bool sourceThere = !fSourceFileName.empty() && fs::is_regular_file(fSourceFileName, error);
    const bool withExif = sourceThere && params.EXIF_HASEXIF && IsJpegExt(ExtractFileExt(fileName));
    std::unique_ptr<TStream> encoded;
    if (!EncodeInWorkFolder(fileName, encoded)) {
        // The work folder may be full, though the target's folder has room: the picture is
        // encoded beside the target, into the new file that replaces it (which has no name
        // until then, so a killed save leaves nothing there either).
        auto beside = std::make_unique<TReplacingFileStream>(fileName);
        fIO->SetAborting(false);
        fIO->SaveToStreamByExtension(*beside, fileName);
        if (fIO->Aborting())
            throw EInOutError(IsNoRoomError(beside->WriteError()) ? NoRoomText(FolderOfFile(beside->FileName()))
                                                                   : "the picture could not be written in this format");
        if (!withExif) {
            beside->Commit();
            return;
        }
        encoded = std::move(beside);
    }
    encoded->SetPosition(0);
    // The complete file takes the target's place; the target's own checks (a folder, a file
    // the user may not write) refuse it before anything changes.
    TReplacingFileStream target(fileName);
    if (withExif) {
        // The EXIF goes in on the way to the target, in memory.
        if (!CopyExifIntoJpegStream(*encoded, target, *fIO, fComposed, kSavedPictureSoftware))
            throw EInOutError(IsNoRoomError(target.WriteError()) ? NoRoomText(FolderOfFile(target.FileName()))
                                                                  : "Cannot write the EXIF block into \"" + fileName + "\"");
    } else {
        target.CopyFrom(*encoded, 0);
    }
    target.Commit();
}
