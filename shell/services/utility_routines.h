// Plain routines the whole program shares: strings and paths, file facts, the BMP header,
// folder listings, shell-style file operations, text files, the clipboard's file list,
// extension tests and conversions between pixels and lengths. They keep no state.
//
// Paths are UTF-8 with '/' between folders; where the routines speak of a trailing
// separator it is '/'.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/colors.h"

// A point in time as days since 30 December 1899, local time (fraction = time of day).
using TDateTime = double;
TDateTime Now();

// Compares up to ASCII case: 0 when equal, else negative or positive as the texts sort.
int32_t CompareText(const std::string& a, const std::string& b);

// Extension tests: ext with its leading dot, case ignored; no dot never matches.
bool IsJpegExt(const std::string& ext);
bool IsGifExt(const std::string& ext);
bool IsBmpExt(const std::string& ext);
bool IsPngExt(const std::string& ext);
bool IsPcxExt(const std::string& ext);
bool IsTiffExt(const std::string& ext);
bool IsTgaExt(const std::string& ext);
bool IsJ2cExt(const std::string& ext);
bool IsJ2kExt(const std::string& ext);
bool IsIcoExt(const std::string& ext);
// The fifteen camera-RAW extensions.
bool IsRawExt(const std::string& ext);

// The extension of a file name with its dot ("" when there is none).
std::string ExtractFileExt(const std::string& fileName);

// The last count characters of s (all of s when it is shorter).
std::string LastChars(const std::string& s, uint16_t count);
// path + '/' unless path is empty or already ends with one.
std::string AddTrailingBackslash(const std::string& path);
// 0 when the two name the same folder up to ASCII case and a final separator; otherwise
// negative or positive as the texts sort.
int32_t CompareFolders(const std::string& a, const std::string& b);
// The absolute folder above path.
std::string ParentFolder(const std::string& path);
// True when s, trimmed, equals a trimmed entry up to ASCII case.
bool IsInStringArray(const std::string& s, const std::vector<std::string>& entries);
// "#RRGGBB" in upper-case hexadecimal.
std::string ColorToHexString(TColor colour);
// Splits text at delimiter into list (cleared first). A delimiter at the very start of the
// rest ends the splitting: "a;;b" gives "a" and ";b"; "" gives one empty entry.
void SplitByDelimiter(const std::string& text, const std::string& delimiter, std::vector<std::string>& list);
std::string SpacesToUnderscores(const std::string& s);
// Each of  " * / : < > ? \ |  becomes '_'.
std::string ReplaceInvalidFileChars(const std::string& s);
void SwapInt(int32_t& a, int32_t& b);

// The special folders the program asks for.
enum TSpecialFolder : int32_t { CSIDL_PERSONAL = 5 };
// The folder (without trailing separator); empty when the desktop has none.
std::string GetSpecialFolderPath(int32_t csidl);
// path made absolute, each component as it is named on disk. Throws
// EInOutError("Path <path> does not exist!") for a component that does not exist.
std::string GetLongPath(const std::string& path);
void ExpandLongPath(const std::string& path, std::string& result);
// The file's modification time; the current time when it does not exist.
TDateTime GetFileDateTime(const std::string& fileName);
// The size in bytes; 0 when the file does not exist.
int64_t GetFileSizeByName(const std::string& fileName);
// Reads the first two bytes into signature; for "BM" with at least 30 bytes the width
// (signed 32-bit at 18), the absolute height (signed 32-bit at 22) and the bit count (16-bit
// at 28), and true. Otherwise false with the three outputs untouched. Throws EInOutError
// when the file cannot be opened.
bool ReadBmpHeader(const std::string& fileName, std::string& signature, int32_t& width, int32_t& height,
                   uint16_t& bitCount);
// Width and height of a BMP file; both unchanged for another file.
void GetBmpSize(const std::string& fileName, int32_t& width, int32_t& height);
// The first file (by name) of folder matching mask whose extension is in extensions, as
// folder + name; empty when none or when the folder does not exist. folder ends with '/'.
std::string FindFirstFileWithExt(const std::string& folder, const std::string& mask,
                                 const std::vector<std::string>& extensions);
// When folder exists: list becomes folder + name of every matching file, sorted by
// SortStringList. Otherwise list is left as it was.
void ListFilesByExtension(std::vector<std::string>& list, const std::string& folder, const std::string& mask,
                          const std::vector<std::string>& extensions);
// Ascending up to ASCII case, by the exchange sort the lists have always been sorted with
// (strings that compare equal need not keep their order).
void SortStringList(std::vector<std::string>& list);
// Renames a file or folder, never over an existing target: false (and nothing moved) when
// the target exists or the rename fails.
bool RenameNoReplace(const std::string& from, const std::string& to);
// Deletes the folder and everything in it, without asking; nothing for an empty path.
void DeleteFolderTree(const std::string& path);
// The names of list that are existing files, last first, each followed by a NUL, and one
// more NUL at the end.
std::string MakeShellFileList(const std::vector<std::string>& list);
// Move or copy the files of a MakeShellFileList text into the destination folder. A file
// whose name is already taken there is left where it was. 0 when every file arrived.
int32_t MoveFilesWithShell(const std::string& source, const std::string& destination);
int32_t CopyFilesWithShell(const std::string& source, const std::string& destination);

// A text file opened by the routines below; closed when it goes out of scope.
class TextFile {
public:
    TextFile() = default;
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    std::FILE* Handle() const { return fHandle; }
    const std::string& FileName() const { return fFileName; }
    // One line with its line end; throws EInOutError.
    void WriteLn(const std::string& line);
    // The next line without its line end; false at the end of the file.
    bool ReadLn(std::string& line);

private:
    friend void OpenTextFile(TextFile&, const std::string&, const char*);
    friend void CloseTextFile(TextFile&);
    std::FILE* fHandle = nullptr;
    std::string fFileName;
};
// Creates (or empties) the file for writing. Throws EInOutError.
void RewriteTextFile(TextFile& f, const std::string& fileName);
// Creates the file empty when it is missing, then opens it for reading. Throws EInOutError.
void OpenTextFileForRead(TextFile& f, const std::string& fileName);
// Opens the file for appending, creating it when it is missing. Throws EInOutError.
void AppendTextFile(TextFile& f, const std::string& fileName);
// Throws EInOutError when the last writes cannot be completed.
void CloseTextFile(TextFile& f);

// The clipboard's list of files (text/uri-list). GetClipboardFiles clears list and adds
// the local files; nothing for a nil list. SetClipboardFiles is false for an empty list.
void GetClipboardFiles(std::vector<std::string>* list);
bool SetClipboardFiles(const std::vector<std::string>& list);

// Pixels and lengths; dpi below 1 counts as 1.
float PixelsToMm(int32_t pixels, int32_t dpi);
float PixelsToCm(int32_t pixels, int32_t dpi);
float PixelsToInches(int32_t pixels, int32_t dpi);
int64_t MmToPixels(int32_t dpi, float mm);
int64_t CmToPixels(int32_t dpi, float cm);
int64_t InchesToPixels(int32_t dpi, float inches);

// The display is never switched here; false, so a small screen gets its message.
bool SwitchDisplayTo800x600();
