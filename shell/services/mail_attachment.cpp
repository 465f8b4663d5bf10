/*
 * Picks the file name and colour depth for mailing a picture. The depth depends on the extension
 * of the chosen name, so the name is settled first.
 */
#include "shell/services/mail_attachment.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "shell/services/utility_routines.h"

const std::array<const char*, 8> MailFileExtensions = {".bmp", ".jpg", ".jpeg", ".gif",
                                                       ".png", ".pcx", ".tif", ".tiff"};

namespace {

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The picture writer has no PCX encoder: such pictures go out as bitmaps rather than as a
// file that was never written.
bool Writable(const std::string& upperExt) { return upperExt != ".PCX"; }

}  // namespace

std::string MailAttachmentName(const std::string& currentFileName) {
    const std::string name = std::filesystem::path(currentFileName).filename().string();
    const std::string ext = ExtractFileExt(name);
    std::string base = name.substr(0, name.size() - ext.size());
    // A name can be empty here because there was no file name or because the whole name counted as
    // extension.
    if (base.empty()) base = "newimage";
    const std::string upper = Upper(ext);
    // The comparison ignores case but the result keeps the original spelling: "a.TIF" stays
    // "a.TIF", while "a.pcx" and "a.webp" become "a.bmp".
    const bool kept = std::any_of(MailFileExtensions.begin(), MailFileExtensions.end(),
                                  [&](const char* e) { return Upper(e) == upper; });
    return base + (kept && Writable(upper) ? ext : std::string(".bmp"));
}

int MailBitDepth(const std::string& attachmentName) { return Upper(ExtractFileExt(attachmentName)) == ".PNG" ? 24 : 8; }
