// What the picture information window shows of a file and what its Save does, without a
// window: the caption, the file facts, the sixteen EXIF rows, writing the four XP texts into
// a JPEG and renaming the file under its own extension.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// The labels of the EXIF rows; rows 0 to 3 are the XP texts a user may edit.
extern const std::array<const char*, 16> kPictureInfoLabels;
constexpr int32_t kEditableInfoRows = 4;

struct TPictureInfo {
    std::string Name, Folder;  // the folder with its trailing "/"
    std::string SizeText;      // "Size:  w x h dpi dpi", or why the picture cannot be read
    std::string DateText;      // "Date:  " and the file date
    bool HasExif = false;
    bool IsJpeg = false;       // only a JPEG takes edited XP texts
    std::array<std::string, 16> Values;
};

// "Info Picture", with ": n° " and index + 1 for a picture of a list.
std::string PictureInfoCaption(int32_t index);
// Reads the file's parameters without decoding its pixels; a file that cannot be opened or
// that no reader knows gives its name, folder and date, and says why in place of the size.
TPictureInfo ReadPictureInfo(const std::string& fileName);
// Writes the XP texts (author, title, comment, keywords) into the EXIF block of a JPEG file
// that has one; false when it is no JPEG, has no EXIF block or could not be written. Texts
// equal to those the file holds leave it untouched (true).
bool SaveExifFields(const std::string& fileName, const std::array<std::string, 4>& xpTexts);
// The file's new name for the name typed: the typed base name (its extension dropped) with
// the file's own extension, in the file's folder. Empty, with the reason in error, when the
// typed name is empty, names a folder ("/", ".", ".."), or another file has that name.
std::string RenameTarget(const std::string& fileName, const std::string& typed, std::string& error);
