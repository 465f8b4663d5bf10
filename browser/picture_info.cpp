/*
 * Turns one picture file into the display strings of an information window, and carries out the
 * checks and the write behind that window's edits. Reading first probes whether the file opens,
 * then lets the image library parse its parameters, and formats whatever was obtained, so failure
 * ends as text and not as an exception. Saving parses the same parameters again, compares the
 * editable texts in their shown form, and injects EXIF only when one differs. Renaming is only
 * worked out here: the caller receives a path or a reason, and the disk is not changed.
 */
#include "browser/picture_info.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/streams.h"
#include "browser/browser_shell.h"
#include "browser/browser_utils.h"
#include "io/imvora_io.h"
#include "io/io_params.h"
#include "platform/number_text.h"
#include "shell/services/utility_routines.h"

namespace fs = std::filesystem;

// Paired by position with the Values list in ReadPictureInfo, so both must be reordered together.
// The first four also fix the order of xpTexts in SaveExifFields.
const std::array<const char*, 16> kPictureInfoLabels = {
    "Author:  ", "Title:  ",  "Comment:  ", "Keywords:  ",     "Exif Date:  ",    "Producer:  ",
    "Model:  ",  "ISO:  ",    "Focal Length:  ", "FNumber:  ", "ExposureTime:  ", "Exposure Bias:",
    "Flash:  ",  "Metering:  ", "Light Source:  ", "Exp. Program:"};

namespace {

// A real number as the program writes one: up to 15 significant digits, no trailing zeros.
// EXIF texts end with a zero byte, which is no part of what is shown.
std::string Shown(std::string text) {
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

// Fifteen digits hide binary rounding: 2.8 gives "2.8", where seventeen would give
// 2.7999999999999998. The longest result, with sign, point and exponent, fits well within 40
// characters.
std::string RealText(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

// Why the file cannot be opened for reading ("Permission denied", ...); empty when it can.
std::string WhyUnopened(const std::string& fileName) {
    const int fd = OpenRegularFileForReading(fileName);
    // errno is read at once, before another call can overwrite it.
    if (fd < 0) return OpenErrorText(errno);
    ::close(fd);
    return {};
}

}  // namespace

// A negative index means the picture belongs to no list. Widening before adding 1 keeps the
// largest int32_t from overflowing; index 0 shows as number 1.
std::string PictureInfoCaption(int32_t index) {
    std::string caption = "Info Picture";
    if (index >= 0) caption += ": n\u00b0 " + std::to_string(static_cast<int64_t>(index) + 1);
    return caption;
}

TPictureInfo ReadPictureInfo(const std::string& fileName) {
    TPictureInfo info;
    const fs::path path(fileName);
    info.Name = path.filename().string();
    info.Folder = AddTrailingBackslash(path.parent_path().string());
    info.IsJpeg = IsJpegFileExt(ExtractFileExt(fileName));
    TImvoraIO io;
    // Probed separately because the reader's exception is swallowed below; this way a file that
    // won't open reports the system's reason instead of being called damaged.
    const std::string unopened = WhyUnopened(fileName);
    if (unopened.empty()) {
        try {
            io.ReadParamsFromFile(fileName);
        } catch (const std::exception&) {
            // Facts of the file alone.
        }
    }
    const TIOParamsVals& p = io.Params();
    if (!unopened.empty())
        info.SizeText = "Cannot be read: " + unopened;
    else if (p.WIDTH <= 0 || p.HEIGHT <= 0)
        info.SizeText = "Cannot be read: not a picture this program knows, or a damaged one";
    else {
        // The size of the picture as its preview shows it: a photo stored sideways is upright.
        const int32_t orientation = p.EXIF_HASEXIF ? p.EXIF_ORIENTATION() : 1;
        // Orientations 5 to 8 exchange the axes, so a photo stored as 4000 x 3000 with orientation
        // 6 is listed as 3000 x 4000. Without EXIF, 1 is assumed and nothing is swapped.
        const bool sideways = orientation >= 5 && orientation <= 8;
        info.SizeText = "Size:  " + std::to_string(sideways ? p.HEIGHT : p.WIDTH) + " x " +
                        std::to_string(sideways ? p.WIDTH : p.HEIGHT) + " " + std::to_string(p.DPIX()) + " dpi";
    }
    info.DateText = "Date:  " + DateTimeText(FileDateOf(fileName));
    info.HasExif = p.EXIF_HASEXIF;
    if (info.HasExif) {
        // Same order as kPictureInfoLabels. Without EXIF this is skipped and all sixteen strings
        // stay empty.
        info.Values = {Shown(p.EXIF_XPAUTHOR),
                       Shown(p.EXIF_XPTITLE),
                       Shown(p.EXIF_XPCOMMENT),
                       Shown(p.EXIF_XPKEYWORDS),
                       Shown(p.EXIF_DATETIMEORIGINAL),
                       Shown(p.EXIF_MAKE),
                       Shown(p.EXIF_MODEL),
                       std::to_string(p.GetEXIF_ISOSpeedRatings(0)),
                       RealText(p.EXIF_FOCALLENGTH) + " mm",
                       RealText(p.EXIF_FNUMBER),
                       FormatGeneral5(p.EXIF_EXPOSURETIME) + " sec.",
                       FormatGeneral5(p.EXIF_EXPOSUREBIASVALUE),
                       std::to_string(p.EXIF_FLASH),
                       std::to_string(p.EXIF_METERINGMODE),
                       std::to_string(p.EXIF_LIGHTSOURCE),
                       std::to_string(p.EXIF_EXPOSUREPROGRAM)};
    }
    return info;
}

// The file's parameters are read first because the four texts are replaced within that set before
// it is injected. An existing EXIF block is required; none is created here.
bool SaveExifFields(const std::string& fileName, const std::array<std::string, 4>& xpTexts) {
    if (!IsJpegFileExt(ExtractFileExt(fileName))) return false;
    try {
        TImvoraIO io;
        io.ReadParamsFromFile(fileName);
        TIOParamsVals& p = io.Params();
        if (io.Aborting() || !p.EXIF_HASEXIF) return false;
        // Texts as the window showed them: a file whose texts stay the same is not touched,
        // so that a rename alone keeps the file's bytes and date.
        if (Shown(p.EXIF_XPAUTHOR) == xpTexts[0] && Shown(p.EXIF_XPTITLE) == xpTexts[1] &&
            Shown(p.EXIF_XPCOMMENT) == xpTexts[2] && Shown(p.EXIF_XPKEYWORDS) == xpTexts[3])
            return true;
        p.EXIF_XPAUTHOR = xpTexts[0];
        p.EXIF_XPTITLE = xpTexts[1];
        p.EXIF_XPCOMMENT = xpTexts[2];
        p.EXIF_XPKEYWORDS = xpTexts[3];
        return io.InjectJpegEXIF(fileName);
    } catch (const std::exception&) {
        return false;
    }
}

std::string RenameTarget(const std::string& fileName, const std::string& typed, std::string& error) {
    error.clear();
    const fs::path source(fileName);
    std::string base = typed;
    // Only the last extension goes: "trip.new.png" typed for old.jpg becomes trip.new.jpg. A dot
    // in first place is kept, so ".notes" does not turn into an empty name.
    if (const size_t dot = base.rfind('.'); dot != std::string::npos && dot > 0) base.erase(dot);
    // ".." has already been cut to "." above and is refused here. A slash would move the file to
    // another folder, and a zero byte would end the path early in system calls.
    if (base.empty() || base == "." || base == ".." || base.find('/') != std::string::npos ||
        base.find('\0') != std::string::npos) {
        error = "This name cannot be used: " + typed;
        return {};
    }
    const std::string target = (source.parent_path() / (base + source.extension().string())).string();
    // An unchanged name returns before the existence test, which would otherwise find the file
    // itself and report a clash.
    if (target == fileName) return target;
    std::error_code ec;
    // symlink_status does not follow links, so a link whose destination is gone still counts as a
    // taken name.
    if (fs::exists(fs::symlink_status(target, ec))) {
        error = "A file of this name already exists: " + target;
        return {};
    }
    return target;
}
