// File associations for the desktop: the picture types the editor offers to open, written
// for the current user as a desktop entry, a MIME package for the extensions the system
// may not know, and the default application of each type (xdg-mime). Also the splitting of
// macro text into its bracketed parts, which is all that is left of the macro conversation.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

struct TFileAssociation {
    const char* Extension;
    const char* FileType;  // the type's name
    const char* MimeType;
};

// Associated in this order.
inline constexpr std::array<TFileAssociation, 17> kFileAssociations = {{
    {".bmp", "Zarvo bmp file", "image/bmp"},
    {".jpg", "Zarvo jpg file", "image/jpeg"},
    {".jpeg", "Zarvo jpg file", "image/jpeg"},
    {".jpe", "Zarvo jpg file", "image/jpeg"},
    {".gif", "Zarvo gif file", "image/gif"},
    {".jif", "Zarvo jif file", "image/jpeg"},
    {".tif", "Zarvo tif file", "image/tiff"},
    {".tiff", "Zarvo tiff file", "image/tiff"},
    {".pcx", "Zarvo pcx file", "image/vnd.zbrush.pcx"},
    {".tga", "Zarvo tga file", "image/x-tga"},
    {".dib", "Zarvo dib file", "image/bmp"},
    {".rle", "Zarvo rle file", "image/bmp"},
    {".cur", "Zarvo cur file", "image/x-win-bitmap"},
    {".ico", "Zarvo ico file", "image/vnd.microsoft.icon"},
    {".wmf", "Zarvo wmf file", "image/wmf"},
    {".emf", "Zarvo emf file", "image/emf"},
    {".png", "Zarvo png file", "image/png"},
}};

// The question asked before anything is written.
inline constexpr char kFileAssociationsQuestion[] =
    "Do you want to associate the following file formats to Zarvo ? : "
    "BMP,JPG,PNG,GIF,TIFF,TIF,PCX,TGA,DIB,RLE,ICO,CUR,WMF,EMF ?";

// The name of the editor's desktop entry.
inline constexpr char kDesktopEntryName[] = "zarvo-trelvane.desktop";

// The MIME types of the table, each once, in the table's order.
std::vector<std::string> AssociatedMimeTypes();

// The program's path as one argument of a desktop entry's Exec key: quoted when it holds a
// reserved character (a blank, a quote, ...), with the characters that quoting and the
// key's string escapes reserve escaped.
std::string DesktopExecArgument(const std::string& programPath);

// The desktop entry that opens the chosen files in the program.
std::string DesktopEntryText(const std::string& programPath);

// The MIME package that gives every extension of the table its type.
std::string MimePackageText();

// Writes the entry into <dataHome>/applications and the package into <dataHome>/mime, brings
// the user's MIME database up to date, and makes the program the default for every type
// (runs "xdg-mime default"). Throws Exception with the reason when a file cannot be written
// or xdg-mime is missing or fails; what was written before stays.
void WriteFileAssociations(const std::string& programPath, const std::string& dataHome);

// The user's data folder: $XDG_DATA_HOME, else ~/.local/share.
std::string UserDataHome();

// One line of macro text cut after every "][": the parts up to and including the closing
// bracket are trimmed, the rest is kept as it is. "[A][B]" gives "[A]" and "[B]".
std::vector<std::string> SplitMacroLine(const std::string& line);

// Receives macro text and hands its parts to the listener; with nobody listening nothing
// is kept.
class TMacroReceiver {
public:
    std::function<void(const std::vector<std::string>& parts)> OnMacro;
    void ExecuteMacro(const std::vector<std::string>& lines);
};
