// The browser's file operations on a chosen set of its pictures: sending them to the Trash,
// carrying out the turns marked on their thumbs (JPEG without loss, other files decoded,
// turned and written again) and converting them into another format with chosen save
// parameters. The set is picked by a scope (which thumbs) and a mode (which of those); the
// contact-sheet printer picks its pictures the same way. Main thread, no window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imaging/ie_types.h"
#include "platform/number_text.h"

class TIOParamsVals;
class TThumbEx;
class TThumbLists;

// What the processor needs of the browser that owns it.
class TShellProcessorBrowser {
public:
    virtual ~TShellProcessorBrowser() = default;
    virtual TThumbLists& ThumbLists() = 0;
    virtual void BeginUpdate() {}
    virtual void EndUpdate() {}
    // A new thumb for a file the processor wrote (a turned copy).
    virtual TThumbEx* AddThumb(const std::string& fileName) = 0;
};

// The output parameters of a picture's parameters that a conversion may set.
struct TPVSaveParameters {
    int32_t BitsPerSample = 0, Dpi = 0, DpiX = 0, DpiY = 0, SamplesPerPixel = 0;
    uint8_t BMP_COMPRESSION = 0, BMP_VERSION = 0;
    TBGRTriple GIF_BACKGROUND{};
    bool GIF_TRANSPARENT = false, GIF_INTERLACED = false;
    int32_t GIF_RATIO = 0;
    TBGRTriple GIF_TRANSPCOLOR{};
    std::string GIF_VERSION;
    uint8_t JPEG_COLORSPACE = 0, JPEG_DCTMETHOD = 0;
    bool JPEG_OPTIMALHUFFMAN = false, JPEG_PROGRESSIVE = false;
    int32_t JPEG_QUALITY = 0, JPEG_SCALE = 0, JPEG_SMOOTH = 0;
    int32_t J2000_COLORSPACE = 0;
    double J2000_RATE = 0;
    uint8_t J2000_SCALABLEBY = 0;
    uint8_t PCX_COMPRESSION = 0, TIFF_COMPRESSION = 0;
    std::string TIFF_DOCUMENTNAME, TIFF_IMAGEDESCRIPTION;
    int32_t TIFF_JPEGCOLORSPACE = 0, TIFF_JPEGQUALITY = 0;
    TBGRTriple CUR_BACKGROUND{}, ICO_BACKGROUND{}, PNG_BACKGROUND{};
    int32_t PNG_COMPRESSION = 0;
    uint8_t PNG_FILTER = 0;
    bool PNG_INTERLACED = false;
    double TGA_ASPECTRATIO = 0;
    std::string TGA_AUTHOR;
    TBGRTriple TGA_BACKGROUND{};
    bool TGA_COMPRESSED = false;
    TDateTime TGA_DATE = 0;
    std::string TGA_DESCRIPTOR;
    double TGA_GAMMA = 0;
    int32_t TGA_GRAYLEVEL = 0;

    void ReadFrom(const TIOParamsVals& params);
    void ApplyTo(TIOParamsVals& params) const;
    // Every field still equal to its default takes the picture's own value; Dpi the
    // picture's horizontal resolution.
    void MergeFrom(const TPVSaveParameters& defaults, const TIOParamsVals& picture);
};

// Which thumbs a scope looks at and which of them a mode takes.
enum TPVScope : int32_t {
    scVisible = 0, scSelected = 1, scChecked = 2, scMarked = 3,
    scFileYear = 4, scFileMonth = 5, scFileDay = 6, scFileYearMonth = 7, scFileDate = 8, scFileRange = 9,
    scFileExact = 10,
    scPictureYear = 11, scPictureMonth = 12, scPictureDay = 13, scPictureYearMonth = 14, scPictureDate = 15,
    scPictureRange = 16
};
enum TPVMode : int32_t { mdSelected = 0, mdChecked = 1, mdAll = 2 };

// How BuildTargetName makes a name: from the picture's date, the date with the prefix
// after it, a running number, or the source's own name.
enum TPVTargetKind : int32_t { tkDate = 0, tkDateThenPrefix = 1, tkNumber = 2, tkSameName = 3 };

// The outcome of RotateByReload.
enum TPVReloadResult : int32_t { rrRewritten = 0, rrFailed = 1, rrNewBmp = 2 };

class TPixovaneShellProcessor {
public:
    explicit TPixovaneShellProcessor(TShellProcessorBrowser* browser);

    TShellProcessorBrowser* Browser() const { return fBrowser; }
    bool Stopped() const { return fStopped; }
    TPVSaveParameters DefaultSaveParams;
    int32_t MinYear = 1970;
    TDateTime ReferenceDate, RangeFrom, RangeTo;
    std::function<void(int32_t percent)> OnProgress;
    TPVSaveParameters SaveParams;

    // The running operation stops before its next file.
    void Abort() { fStopped = true; }
    void CollectFiles(std::vector<std::string>& list, int32_t scope, int32_t mode) const;
    // Moves the files to the desktop's Trash (never deletes them for good); returns those
    // that could not be moved.
    std::vector<std::string> DeleteToRecycleBin(int32_t scope, int32_t mode);
    // Carries out the marked turns and clears the marks; returns the files that could not
    // be turned (their marks are cleared too) and those no longer shown.
    std::vector<std::string> RotateMarkedFiles(int32_t scope, int32_t mode);
    // Copies the files into newExtension's format, in destFolder when it exists, else
    // beside each source, each turned upright by its orientation as its thumb shows it;
    // returns the files that could not be converted.
    std::vector<std::string> ConvertFiles(const std::string& destFolder, const std::string& newExtension,
                                          int32_t scope, int32_t mode);
    std::string BuildTargetName(const std::string& source, const std::string& folder, bool unique,
                                TPVTargetKind kind, int32_t index, const std::string& prefix) const;
    static std::string MakeUniqueFileName(const std::string& name);

    // 0 on success, 1 on failure; angle 90 turns clockwise, any other a quarter the other way.
    int32_t RotateJpegLossless(const std::string& fileName, int32_t angle);
    // angle counter-clockwise (90 or 270).
    TPVReloadResult RotateByReload(const std::string& fileName, int32_t angle);

private:
    bool InScope(const TThumbEx& thumb, int32_t scope) const;
    TDateTime PictureDate(const TThumbEx& thumb) const;
    void Progress(size_t done, size_t count);

    TShellProcessorBrowser* fBrowser;
    bool fStopped = true;
};

// The extensions a turned picture may be written back to.
extern const std::vector<std::string_view> RewritableFileExts;
