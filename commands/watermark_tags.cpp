/*
 * Replaces a watermark line that consists of a single tag with text taken from the picture's file.
 * The comparison uses an upper-case copy, and a line that matches no tag is returned unchanged.
 */
#include "commands/watermark_tags.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "io/imvora_io.h"
#include "platform/arith.h"

namespace {

// Changes ASCII letters only, so the result does not depend on the locale and bytes of other
// characters survive.
std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Gives the shortest text that reads back as the same value, such as "2.8". to_chars writes no
// ending NUL, so the length comes from result.ptr.
std::string ShortestDecimal(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// EXIF texts end at their first NUL; what the block holds after it is not text.
std::string ExifText(const std::string& text) { return text.substr(0, text.find('\0')); }

// The extension is checked before the file is opened. Empty fields still leave their separating
// spaces.
std::string ExifSummary(const std::string& fileName) {
    if (!IsJpegExt(std::filesystem::path(fileName).extension().string())) return {};
    TImvoraIO io;
    try {
        io.ReadParamsFromFile(fileName);
    } catch (const std::exception&) {
        return {};  // a file that cannot be read has no summary
    }
    const TIOParamsVals& p = io.Params();
    if (!p.EXIF_HASEXIF) return {};
    return ExifText(p.EXIF_DATETIME) + " " + ExifText(p.EXIF_COPYRIGHT) + " " + ExifText(p.EXIF_IMAGEDESCRIPTION) +
           " " + ExifText(p.EXIF_MAKE) + " " + ExifText(p.EXIF_MODEL) + " FNumber: " + ShortestDecimal(p.EXIF_FNUMBER) + " " + FormatDecimal4(p.EXIF_EXPOSURETIME);
}

}  // namespace

std::string ExpandWatermarkTag(const std::string& line, const std::string& currentFileName) {
    const std::string tag = Upper(line);
    if (tag == "<<FILENAME>>") return std::filesystem::path(currentFileName).filename().string();
    if (tag == "<<FILEDATE>>") return DateTimeText(GetFileDateTime(currentFileName));
    if (tag == "<<EXIFSUMMARY>>") return ExifSummary(currentFileName);
    return line;
}
