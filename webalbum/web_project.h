// A web album project: the ordered pictures, the music and the album settings, kept on disk
// as a ".wpf" text file, one value per line. The wizard owns one project; the generator
// works on copies of its lists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/colors.h"

struct TWebPicItem {
    uint8_t Published = 0;
    double FileDate = 0;
    int64_t FileSize = 0;
    std::string SourceName;
    std::string SourcePath;
    std::string SourceFolder;
    std::string ThumbSourceName;
    std::string ThumbSourcePath;
    std::string PictureName;
    std::string PicturePath;
    std::string ThumbName;
    std::string ThumbPath;
    std::string MemoPath;
    std::string Title;
    std::string MemoTitle;   // filled by the generator, never stored
    std::string ShortTitle;  // filled by the generator, never stored
    int32_t PictureQuality = 0;
    int32_t ThumbQuality = 0;
    int32_t MaxWidth = 0;
    int32_t MaxHeight = 0;
    int32_t ThumbBoxWidth = 0;
    int32_t ThumbBoxHeight = 0;
    uint8_t TrueColor = 0;
    uint8_t Dither = 0;
    int32_t PictureWidth = 0;
    int32_t PictureHeight = 0;
    uint8_t Rotation = 0;
    uint8_t QuickFix = 0;

    bool operator==(const TWebPicItem&) const = default;
};
using TWebPicList = std::vector<TWebPicItem>;

struct TWebAudioItem {
    std::string FileName;
    std::string SourcePath;
    std::string AlbumName;
    std::string AlbumPath;
    bool operator==(const TWebAudioItem&) const = default;
};
using TWebAudioList = std::vector<TWebAudioItem>;

// The album's sub-folder names, for relative URLs and for file paths (the same here, as
// both use '/'). The first entry builds no path.
struct TWebTree {
    const char* Album;
    const char* Pictures;
    const char* Thumbnails;
    const char* Script;
    const char* Audio;
    const char* Other;
    const char* Memos;
};
inline constexpr TWebTree kWebUrlTree{"web-album/", "pictures/", "thumbnails/", "script/", "audio/", "other/", "memos/"};
inline constexpr TWebTree kWebPathTree = kWebUrlTree;

struct TWebAlbumSettings {
    std::string OutputFolder;  // trailing '/'
    std::string AlbumTitle;
    std::string AlbumFolder;  // trailing '/'
    std::string Copyright;
    uint8_t ScreenSize = 2;
    uint8_t FileFormat = 0;
    uint8_t Orientation = 0;  // 0 vertical, 1 horizontal
    int32_t ThumbSize = 150;
    std::string FontName;
    int32_t FontSize = 9;
    TColor FontColor = 0;
    TColor BackColor = 0xFFFFFF;
    std::string TextureFile;
    std::string PresentationPicture;
    std::string PresentationText1;
    std::string PresentationText2;
    uint8_t TextureMode = 4;
    uint8_t UseMemo = 0;
    uint8_t FitToScreen = 0;
    uint8_t TextureColored = 1;
    uint8_t ThumbTitles = 1;
    uint8_t ShowExif = 0;
    uint8_t ThumbShadow = 0;
    uint8_t ThumbBorders = 0;
    uint8_t ThumbFrame = 0;
    uint8_t ThumbFrameMode = 0;
    uint8_t PictureShadow = 0;
    uint8_t PictureFrame = 0;
    uint8_t PictureFrameMode = 0;
    uint8_t LinkOriginals = 0;
    uint8_t CleanUnusedFiles = 1;
    uint8_t SlideShow = 1;

    bool operator==(const TWebAlbumSettings&) const = default;
};

// FindPicture's answers.
enum class TWebPictureStatus : int32_t { Changed = 0, SameSize = 1, Unchanged = 2, NotInList = 3 };
struct TWebFindResult {
    TWebPictureStatus Status = TWebPictureStatus::NotInList;
    int32_t Index = -1;
};

// Where albums go unless the person chooses another folder: "ZV_albums/" in the documents folder.
std::string WebAlbumsFolder();

// What a load put in place of what the file said, for the person to be told.
struct TWebLoadNotes {
    // The file's output folder was empty, relative or no folder here, and the albums folder
    // took its place; FileOutputFolder is what the file said.
    bool OutputFolderReplaced = false;
    std::string FileOutputFolder;
};

class TWebProject {
public:
    TWebProject() { SetDefaults(); }

    TWebPicList Pictures;
    TWebAudioList Audio;
    TWebAlbumSettings Settings;

    // Settings as a new album has them; the output folder is the user's documents folder.
    void SetDefaults();
    // Writes the version 1.5 layout; an existing file is replaced only once the new one is
    // complete. Throws EInOutError.
    void SaveProject(const std::string& fileName) const;
    // Reads a project file of any version. A file that is not a project file leaves the project
    // unchanged and gives false. A file that breaks off or holds a bad number throws
    // EConvertError naming the line, and the project is left as it was: the file is read into
    // a new project that replaces this one only when all of it was read. Throws EInOutError
    // when the file cannot be read, is no regular file (opened without waiting, so a FIFO does
    // not hold the window) or is larger than kLargestWebProjectFile. A project made elsewhere (its output folder empty, not
    // absolute or no folder here, such as a drive-letter path) gets albumsFolder as its output
    // folder, and notes say so.
    bool LoadProject(const std::string& fileName, const std::string& albumsFolder, TWebLoadNotes* notes = nullptr);
    bool LoadProject(const std::string& fileName) { return LoadProject(fileName, WebAlbumsFolder()); }
    // SaveProject into the album folder, named after the album title.
    void SaveProjectInAlbum() const;
    std::string ProjectFileInAlbum() const;

    void UnpublishAll();
    TWebFindResult FindPicture(const std::string& path) const;
    bool IsPictureUnchanged(const TWebPicItem& item, const std::string& path) const;
};

// A picture takes about a kilobyte of a project file, so that 20,000 pictures with long paths
// and titles stay far below this: a larger file is no project (a link to a device, a disk image
// renamed) and is refused before it is read.
inline constexpr uint64_t kLargestWebProjectFile = uint64_t{64} << 20;

// 0 when the two differ by less than 0.001, 1 when version is greater, -1 when smaller.
int32_t CompareVersion(double reference, double version);
// The date as the project file writes it: up to 15 significant digits, "." separator.
std::string WebFileDateText(double date);

// A title or name as one file name of the album: spaces become "_", and whatever cannot stand
// in a file name is replaced (SafeFileName).
std::string WebSafeFileName(const std::string& text);
// The album folder of a title: the output folder (trailing '/') + the title's safe name + "/".
std::string WebAlbumFolderOf(const std::string& outputFolder, const std::string& title);
