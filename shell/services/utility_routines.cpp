/*
 * General helpers for text comparison, file names, folder listings, file transfer, line-based text
 * files, the clipboard and length units. CompareText decides equality for the extension tests,
 * folder comparison and list sorting, so these agree on ASCII case. Moves and copies take a
 * NUL-separated list of the form MakeShellFileList builds, which TransferFiles works through name
 * by name. A TextFile is opened by one of the open routines, used line by line, and closed with
 * CloseTextFile, which reports write errors the destructor drops. Text files and path expansion
 * fail with EInOutError, whereas listings and folder deletion pass over system errors silently.
 */
#include "shell/services/utility_routines.h"

#include <sys/stat.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStandardPaths>
#include <QUrl>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fcntl.h>
#include <fnmatch.h>
#include <cstdio>
#include <fstream>

#include "platform/arith.h"
#include "platform/exception.h"
#include "platform/streams.h"

namespace fs = std::filesystem;

namespace {

// The extension is compared with its dot, as ExtractFileExt returns it: ".JPG" matches ".jpg",
// "jpg" does not.
bool ExtIn(const std::string& ext, std::initializer_list<const char*> entries) {
    for (const char* e : entries)
        if (CompareText(ext, e) == 0) return true;
    return false;
}

// Cuts spaces and control characters at both ends. The casts keep UTF-8 bytes from counting as
// negative and being cut; a blank string ends with first equal to last and gives "".
std::string Trim(const std::string& s) {
    size_t first = 0, last = s.size();
    while (first < last && static_cast<unsigned char>(s[first]) <= ' ') ++first;
    while (last > first && static_cast<unsigned char>(s[last - 1]) <= ' ') --last;
    return s.substr(first, last - first);
}

TDateTime ToDateTime(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    // Days from 30 December 1899 to the local calendar day, plus the time of day.
    std::tm epoch{};
    // tm_year counts from 1900 and tm_mon from 0, so this is December 1899.
    epoch.tm_year = -1;
    epoch.tm_mon = 11;
    epoch.tm_mday = 30;
    epoch.tm_hour = 12;  // noon keeps a daylight-saving hour from moving the day
    std::tm day = local;
    day.tm_hour = 12;
    day.tm_min = day.tm_sec = 0;
    // -1 lets mktime work out for each date whether daylight saving applies.
    day.tm_isdst = epoch.tm_isdst = -1;
    // The rounding absorbs an offset of an hour or so between the two noons. 1 January 1900 at
    // 06:00 gives 2 days plus 21600 / 86400, that is 2.25.
    const double days = std::round(std::difftime(std::mktime(&day), std::mktime(&epoch)) / 86400.0);
    return days + (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) / 86400.0;
}

// A Windows-style mask: "*.*" stands for every name, as it always did.
bool MatchesMask(const std::string& name, const std::string& mask) {
    // As a plain glob "*.*" would demand a dot and miss a name such as README.
    if (mask == "*.*" || mask == "*") return true;
    return fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

// The regular files of folder that match mask and an extension, by name.
std::vector<std::string> MatchingNames(const std::string& folder, const std::string& mask,
                                       const std::vector<std::string>& extensions) {
    // A folder that cannot be opened gives an empty list; an error on the way ends the loop with
    // the names found so far.
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // Kept apart from ec, so that an entry whose type cannot be read is skipped without ending
        // the loop.
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        const std::string name = it->path().filename().string();
        if (MatchesMask(name, mask) && IsInStringArray(ExtractFileExt(name), extensions)) names.push_back(name);
    }
    // A directory yields its entries in no fixed order. Sorting by bytes makes the first name,
    // which FindFirstFileWithExt returns, repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> ParseShellFileList(const std::string& source) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start < source.size()) {
        const size_t end = source.find('\0', start);
        // An empty name ends the list, and a name without its closing NUL is not taken: "a\0b\0\0"
        // gives a and b.
        if (end == start || end == std::string::npos) break;
        names.push_back(source.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// Handles each name on its own: a failure is counted and the rest still run. The result is 0 when
// all succeeded, else 1.
int32_t TransferFiles(const std::string& source, const std::string& destination, bool move) {
    int32_t failures = 0;
    for (const std::string& name : ParseShellFileList(source)) {
        const fs::path target = fs::path(destination) / fs::path(name).filename();
        std::error_code ec;
        // symlink_status looks at the link itself, so even a dangling link in the target's place
        // counts as taken.
        if (fs::exists(fs::symlink_status(target, ec))) {
            ++failures;
            continue;
        }
        if (move) {
            // rename replaces an existing file without asking, so the check above has to come
            // first.
            fs::rename(name, target, ec);
            // A rename cannot cross file systems, so the file is copied instead. The source is
            // removed only after a successful copy; if that removal fails, ec counts it as a
            // failure and both files remain.
            if (ec == std::errc::cross_device_link) {
                ec.clear();
                if (fs::copy_file(name, target, ec)) fs::remove(name, ec);
            }
        } else {
            fs::copy_file(name, target, ec);
        }
        if (ec) ++failures;
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace

// Negative, zero or positive like strcmp. Only A to Z are folded, other bytes compare by value,
// and with a common beginning the shorter text comes first: "ab" against "ABC" gives -1.
int32_t CompareText(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        const int d = lower(a[i]) - lower(b[i]);
        if (d != 0) return d;
    }
    return static_cast<int32_t>(a.size()) - static_cast<int32_t>(b.size());
}

TDateTime Now() { return ToDateTime(std::time(nullptr)); }

bool IsJpegExt(const std::string& ext) { return ExtIn(ext, {".jpg", ".jpeg", ".jpe"}); }
bool IsGifExt(const std::string& ext) { return ExtIn(ext, {".gif"}); }
bool IsBmpExt(const std::string& ext) { return ExtIn(ext, {".bmp", ".dib", ".rle"}); }
bool IsPngExt(const std::string& ext) { return ExtIn(ext, {".png"}); }
bool IsPcxExt(const std::string& ext) { return ExtIn(ext, {".pcx"}); }
bool IsTiffExt(const std::string& ext) { return ExtIn(ext, {".tif", ".tiff", ".fax", ".g3n", ".g3f"}); }
bool IsTgaExt(const std::string& ext) { return ExtIn(ext, {".tga", ".targa"}); }
bool IsJ2cExt(const std::string& ext) { return ExtIn(ext, {".j2c", ".jpc"}); }
bool IsJ2kExt(const std::string& ext) { return ExtIn(ext, {".j2k"}); }
bool IsIcoExt(const std::string& ext) { return ExtIn(ext, {".ico"}); }
bool IsRawExt(const std::string& ext) {
    return ExtIn(ext, {".raw", ".nef", ".crw", ".cr2", ".pef", ".raf", ".x3f", ".mrw", ".srf", ".dcr", ".arw", ".sr2",
                       ".orf", ".bay", ".dng"});
}

std::string ExtractFileExt(const std::string& fileName) {
    // Searching for the slash too keeps a dot in a folder name from counting: "/a.b/c" has no
    // extension, "x.tar.gz" has ".gz", and for ".profile" it is the whole name.
    const size_t dot = fileName.find_last_of("./");
    if (dot == std::string::npos || fileName[dot] != '.') return "";
    return fileName.substr(dot);
}

std::string LastChars(const std::string& s, uint16_t count) {
    // Tested first because the sizes are unsigned: a count above the length would wrap the
    // subtraction below.
    if (count >= s.size()) return s;
    return s.substr(s.size() - count);
}

std::string AddTrailingBackslash(const std::string& path) {
    // An empty path stays empty; with a slash added it would mean the root.
    if (path.empty() || path.back() == '/') return path;
    return path + '/';
}

int32_t CompareFolders(const std::string& a, const std::string& b) {
    // The added slash makes "/a" and "/a/" equal. This compares text only; links and ".." are not
    // resolved.
    return CompareText(AddTrailingBackslash(a), AddTrailingBackslash(b));
}

std::string ParentFolder(const std::string& path) {
    std::error_code ec;
    // Works on the text, without following links: "/a/b" becomes "/a/b/..", then "/a/", and loses
    // its slash below. The root is its own parent.
    fs::path full = fs::absolute(fs::path(path) / "..", ec).lexically_normal();
    std::string s = full.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

bool IsInStringArray(const std::string& s, const std::vector<std::string>& entries) {
    // Both sides are trimmed, so entries may carry blanks around them.
    const std::string key = Trim(s);
    for (const std::string& e : entries)
        if (CompareText(key, Trim(e)) == 0) return true;
    return false;
}

// 0x00E4D4C8 gives "#C8D4E4": the lowest byte, red, comes first. Bits above the lower 24 are
// dropped.
std::string ColorToHexString(TColor colour) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "#";
    for (int shift : {0, 8, 16}) {  // red, green, blue of 0x00BBGGRR
        const unsigned byte = (colour >> shift) & 0xFF;
        out += hex[byte >> 4];
        out += hex[byte & 15];
    }
    return out;
}

// The list gets at least one entry, "" for an empty text. text must not be an element of list,
// which is cleared before text is copied.
void SplitByDelimiter(const std::string& text, const std::string& delimiter, std::vector<std::string>& list) {
    list.clear();
    std::string rest = text;
    while (!delimiter.empty()) {
        const size_t p = rest.find(delimiter);
        // A delimiter at the very start of the rest ends the splitting, and the rest is stored
        // with it: "a;b;;c" split at ";" gives "a", "b" and ";c".
        if (p == std::string::npos || p == 0) break;
        list.push_back(rest.substr(0, p));
        rest.erase(0, p + delimiter.size());
    }
    list.push_back(rest);
}

std::string SpacesToUnderscores(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (c == ' ') c = '_';
    return out;
}

// The slash is replaced too, so this is for a bare file name, not a path. strchr also finds the
// terminating NUL, hence the extra test that leaves NUL characters alone.
std::string ReplaceInvalidFileChars(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (std::strchr("\"*/:<>?\\|", c) && c != '\0') c = '_';
    return out;
}

void SwapInt(int32_t& a, int32_t& b) { std::swap(a, b); }

std::string GetSpecialFolderPath(int32_t csidl) {
    if (csidl != CSIDL_PERSONAL) return "";
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
}

// Rebuilds the path from the root down by recursion, checking that each level exists. It needs an
// absolute path without a trailing slash, as GetLongPath prepares it.
void ExpandLongPath(const std::string& path, std::string& result) {
    const fs::path p(path);
    if (p.parent_path() == p) {  // the root
        // The root yields "" so that the levels above it join with a single slash: "/a/b" grows
        // from "" to "/a" to "/a/b".
        result.clear();
        return;
    }
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(p, ec))) throw EInOutError("Path " + path + " does not exist!");
    std::string parent;
    ExpandLongPath(p.parent_path().string(), parent);
    result = parent + "/" + p.filename().string();
}

std::string GetLongPath(const std::string& path) {
    std::error_code ec;
    std::string full = fs::absolute(path, ec).lexically_normal().string();
    while (full.size() > 1 && full.back() == '/') full.pop_back();
    std::string result;
    ExpandLongPath(full, result);
    // ExpandLongPath returns "" for the root alone, which is turned back into "/" here.
    return result.empty() ? "/" : result;
}

TDateTime GetFileDateTime(const std::string& fileName) {
    struct stat st {};
    // When stat fails, as for a missing file, the present time stands in for the file's date.
    if (::stat(fileName.c_str(), &st) != 0) return Now();
    return ToDateTime(st.st_mtime);
}

int64_t GetFileSizeByName(const std::string& fileName) {
    struct stat st {};
    // Folders, devices and missing files also give 0, so 0 does not have to mean an empty file.
    if (::stat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return static_cast<int64_t>(st.st_size);
}

bool ReadBmpHeader(const std::string& fileName, std::string& signature, int32_t& width, int32_t& height,
                   uint16_t& bitCount) {
    std::ifstream file(fileName, std::ios::binary);
    if (!file) throw EInOutError("Cannot open file \"" + fileName + "\"");
    // Thirty bytes reach just past the last field used, the two-byte bit count at offset 28.
    uint8_t header[30];
    file.read(reinterpret_cast<char*>(header), sizeof header);
    const std::streamsize got = file.gcount();
    // Set even when the function then returns false; width, height and bitCount are written only
    // on success.
    signature.assign(reinterpret_cast<const char*>(header), static_cast<size_t>(std::min<std::streamsize>(got, 2)));
    if (got < static_cast<std::streamsize>(sizeof header) || signature != "BM") return false;
    // Puts four little-endian bytes together whatever the host's byte order: 20 03 00 00 (hex) is
    // 0x320, or 800. The unsigned casts keep the shift by 24 from overflowing an int.
    auto le32 = [&](int at) {
        return static_cast<int32_t>(static_cast<uint32_t>(header[at]) | static_cast<uint32_t>(header[at + 1]) << 8 |
                                    static_cast<uint32_t>(header[at + 2]) << 16 |
                                    static_cast<uint32_t>(header[at + 3]) << 24);
    };
    const int32_t h = le32(22);
    if (h == INT32_MIN) return false;  // no absolute value
    width = le32(18);
    height = h < 0 ? -h : h;  // a negative height marks rows stored top-down
    bitCount = static_cast<uint16_t>(header[28] | header[29] << 8);
    return true;
}

// For a file that is not a bitmap width and height keep their values, so callers should set them
// first. A file that cannot be opened still throws.
void GetBmpSize(const std::string& fileName, int32_t& width, int32_t& height) {
    std::string signature;
    uint16_t bitCount = 0;
    int32_t w = 0, h = 0;
    if (ReadBmpHeader(fileName, signature, w, h, bitCount)) {
        width = w;
        height = h;
    }
}

std::string FindFirstFileWithExt(const std::string& folder, const std::string& mask,
                                 const std::vector<std::string>& extensions) {
    const std::vector<std::string> names = MatchingNames(folder, mask, extensions);
    // The name is appended directly, so folder must end with '/'.
    return names.empty() ? "" : folder + names.front();
}

void ListFilesByExtension(std::vector<std::string>& list, const std::string& folder, const std::string& mask,
                          const std::vector<std::string>& extensions) {
    std::error_code ec;
    // An unusable folder leaves the list as it was; it is cleared only after this test.
    if (folder.empty() || !fs::is_directory(folder, ec)) return;
    list.clear();
    for (const std::string& name : MatchingNames(folder, mask, extensions)) list.push_back(folder + name);
    // MatchingNames sorts by bytes, which puts "B.jpg" before "a.jpg"; this reorders the list
    // without regard to case.
    SortStringList(list);
}

// After each pass of i, position i holds the smallest of the remaining names. The time grows with
// the square of the length, and names equal but for case may end in either order.
void SortStringList(std::vector<std::string>& list) {
    for (size_t i = 0; i < list.size(); ++i)
        for (size_t j = list.size() - 1; j > i; --j)
            if (CompareText(list[j], list[i]) < 0) std::swap(list[i], list[j]);
}

void DeleteFolderTree(const std::string& path) {
    if (path.empty()) return;
    std::error_code ec;
    // Errors are dropped, so part of the tree may remain. Links are removed themselves, not what
    // they point to.
    fs::remove_all(path, ec);
}

// Writes the names in reverse, leaving out what is not a regular file: a and b give "b\0a\0\0".
// The last NUL is the empty name at which ParseShellFileList stops.
std::string MakeShellFileList(const std::vector<std::string>& list) {
    std::string out;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        std::error_code ec;
        if (!fs::is_regular_file(*it, ec)) continue;
        out += *it;
        out += '\0';
    }
    out += '\0';
    return out;
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
    // The flag makes the test for an existing target and the rename one step in the kernel.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // Other errors, such as an existing target, are final, and errno still holds the reason for
    // the caller.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: the check and the rename are then two steps.
    std::error_code ec;
    if (fs::exists(fs::symlink_status(to, ec))) {
        // Gives callers the same reason as the kernel's own refusal.
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

int32_t MoveFilesWithShell(const std::string& source, const std::string& destination) {
    return TransferFiles(source, destination, true);
}

int32_t CopyFilesWithShell(const std::string& source, const std::string& destination) {
    return TransferFiles(source, destination, false);
}

void OpenTextFile(TextFile& f, const std::string& fileName, const char* mode) {
    // Closes whatever f still holds first, which may itself throw if its last writes fail.
    CloseTextFile(f);
    // Read from a regular file only: a FIFO would hold the program for ever.
    if (mode[0] == 'r') RequireRegularFile(fileName);
    f.fHandle = std::fopen(fileName.c_str(), mode);
    if (!f.fHandle) throw EInOutError("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
    f.fFileName = fileName;
}

TextFile::~TextFile() {
    // A destructor must not throw, so the result is ignored. Writers should call CloseTextFile, as
    // buffered data may fail only at this point.
    if (fHandle) std::fclose(fHandle);
}

void TextFile::WriteLn(const std::string& line) {
    if (!fHandle || std::fputs(line.c_str(), fHandle) < 0 || std::fputc('\n', fHandle) == EOF)
        throw EInOutError("Cannot write to file \"" + fFileName + "\"");
}

// The result tells an empty line from the end of the file: a blank line gives true with "", the
// end gives false. A last line without a newline is still returned.
bool TextFile::ReadLn(std::string& line) {
    line.clear();
    if (!fHandle) return false;
    // An int, because EOF lies outside the byte range; a char could not tell it from the byte
    // 0xFF.
    int c;
    bool any = false;
    while ((c = std::fgetc(fHandle)) != EOF) {
        any = true;
        if (c == '\n') break;
        line += static_cast<char>(c);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

// "w" empties an existing file; the "e" makes glibc open it close-on-exec, so programs started
// later do not inherit it.
void RewriteTextFile(TextFile& f, const std::string& fileName) { OpenTextFile(f, fileName, "we"); }

void OpenTextFileForRead(TextFile& f, const std::string& fileName) {
    std::error_code ec;
    if (!fs::exists(fileName, ec)) {
        // A missing file is created empty, so the open below succeeds and the first ReadLn reports
        // the end.
        RewriteTextFile(f, fileName);
        CloseTextFile(f);
    }
    OpenTextFile(f, fileName, "re");
}

void AppendTextFile(TextFile& f, const std::string& fileName) { OpenTextFile(f, fileName, "ae"); }

void CloseTextFile(TextFile& f) {
    if (!f.fHandle) return;
    const int result = std::fclose(f.fHandle);
    // Cleared before the throw: fclose releases the stream even when it fails, and the destructor
    // must not close it again.
    f.fHandle = nullptr;
    if (result != 0) throw EInOutError("Cannot write to file \"" + f.fFileName + "\"");
}

void GetClipboardFiles(std::vector<std::string>* list) {
    if (!list) return;
    list->clear();
    // The clipboard needs a running GUI application; without one the list stays empty.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasUrls()) return;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) list->push_back(url.toLocalFile().toStdString());
}

bool SetClipboardFiles(const std::vector<std::string>& list) {
    // On false the clipboard keeps its content.
    if (list.empty() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    QList<QUrl> urls;
    for (const std::string& name : list) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(name)));
    auto* data = new QMimeData;  // the clipboard takes it over
    data->setUrls(urls);
    QGuiApplication::clipboard()->setMimeData(data);
    return true;
}

// A dpi below 1 counts as 1, which avoids a division by zero. 300 pixels at 300 dpi are 25.4 mm.
float PixelsToMm(int32_t pixels, int32_t dpi) {
    return static_cast<float>(static_cast<long double>(pixels) / std::max(1, dpi) * 25.4L);
}
float PixelsToCm(int32_t pixels, int32_t dpi) {
    return static_cast<float>(static_cast<long double>(pixels) / std::max(1, dpi) * 2.54L);
}
float PixelsToInches(int32_t pixels, int32_t dpi) {
    return static_cast<float>(static_cast<long double>(pixels) / std::max(1, dpi));
}
// The way back: 25.4 mm at 300 dpi are 300 pixels, the rounding absorbing the inexact float. A dpi
// of 0 gives 0.
int64_t MmToPixels(int32_t dpi, float mm) { return Round64(static_cast<long double>(mm) / 25.4L * dpi); }
int64_t CmToPixels(int32_t dpi, float cm) { return Round64(static_cast<long double>(cm) / 2.54L * dpi); }
int64_t InchesToPixels(int32_t dpi, float inches) { return Round64(static_cast<long double>(dpi) * inches); }

bool SwitchDisplayTo800x600() { return false; }
