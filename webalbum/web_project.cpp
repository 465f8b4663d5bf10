/*
 * Keeps a web album project as a text file with one value per line and tells whether a picture has
 * changed since it was recorded. The layout is positional: SaveProject and LoadProject must name
 * the same values in the same order, and the headings between the groups are stepped over
 * unchecked. Loading fills a copy, has CheckProjectValues judge it, settles the folders and then
 * replaces the object, so a file that is refused leaves the object as it was. The album's folder
 * and its project file both take their names from the title.
 */
#include "webalbum/web_project.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <initializer_list>
#include <cmath>
#include <filesystem>

#include "io/io_utils.h"
#include "platform/exception.h"
#include "platform/replacing_file.h"
#include "shell/services/app_paths.h"
#include "shell/services/safe_file_name.h"
#include "shell/services/utility_routines.h"
#include "webalbum/album_text.h"

namespace {

constexpr const char* kFormatLine = "Web Project Format";
// LoadProject picks the layout by the two number lines that SaveProject writes after this one, "1"
// and "5"; this text decides whether the Published marks are kept. A change of format has to
// change all of them.
constexpr const char* kVersionLine = "v. 1.5";

// The lines of a project file being read, with the reader's position.
class TProjectLines {
public:
    explicit TProjectLines(std::vector<std::string> lines) : fLines(std::move(lines)) {}
    size_t Position() const { return fPos; }
    size_t Left() const { return fPos < fLines.size() ? fLines.size() - fPos : 0; }
    // After a read fPos is also the one-based number of the line just read, which the messages
    // below rely on. The reference stays valid, as fLines is not changed after construction.
    const std::string& Text() {
        if (fPos >= fLines.size())
            throw EConvertError("The web project file ends at line " + std::to_string(fPos + 1) +
                                " before all its values were read");
        return fLines[fPos++];
    }
    void Skip() { (void)Text(); }
    // The whole line must be the number: from_chars takes a leading minus but neither spaces nor a
    // plus sign in front, and ptr != end refuses anything left over, as in "12 px".
    int64_t Integer(int64_t low, int64_t high) {
        const std::string& s = Text();
        int64_t value = 0;
        const char* end = s.data() + s.size();
        auto [ptr, ec] = std::from_chars(s.data(), end, value);
        if (ec != std::errc() || ptr != end || s.empty() || value < low || value > high)
            throw EConvertError("Line " + std::to_string(fPos) + " of the web project file is not a valid number: '" +
                                s + "'");
        return value;
    }
    int32_t Int32() { return static_cast<int32_t>(Integer(INT32_MIN, INT32_MAX)); }
    // Byte values are stored as a combo box index or a flag: -1 (nothing chosen) is 255.
    uint8_t Byte() { return static_cast<uint8_t>(Integer(-128, 255)); }
    TColor Color() { return static_cast<TColor>(Integer(INT32_MIN, UINT32_MAX)); }
    // Dates were written with the locale's separator by older versions: either is read.
    double Date() {
        std::string s = Text();
        for (char& c : s)
            if (c == ',') c = '.';
        double value = 0;
        const char* end = s.data() + s.size();
        auto [ptr, ec] = std::from_chars(s.data(), end, value);
        if (ec != std::errc() || ptr != end || s.empty() || !std::isfinite(value))
            throw EConvertError("Line " + std::to_string(fPos) + " of the web project file is not a valid date: '" +
                                s + "'");
        return value;
    }
    // A count of blocks of blockLines lines each, which must fit into what is left.
    size_t Count(size_t blockLines) {
        // Testing the count before the caller makes room keeps a damaged number from allocating a
        // huge list: 3 entries of 26 lines need 78 lines still unread. The product is 64 bits wide
        // and cannot overflow for the block sizes used here.
        const int64_t n = Integer(0, INT32_MAX);
        if (static_cast<uint64_t>(n) * blockLines > Left())
            throw EConvertError("The web project file promises " + std::to_string(n) +
                                " entries at line " + std::to_string(fPos) + " but ends before them");
        return static_cast<size_t>(n);
    }

private:
    std::vector<std::string> fLines;
    size_t fPos = 0;
};

std::string B(uint8_t v) { return std::to_string(v); }

// A file name of its own: no folder, not "." or "..".
bool IsSingleName(const std::string& name) {
    // System calls end a name at a zero byte, so one inside it would make the file used differ
    // from the name checked.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string LowerExtension(const std::string& name) {
    const size_t dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    // tolower is undefined for most negative values, hence the unsigned cast. "Photo.JPG" gives
    // ".jpg"; a name without a dot gives empty text, which is in none of the lists.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

bool HasExtension(const std::string& name, std::initializer_list<const char*> extensions) {
    const std::string ext = LowerExtension(name);
    return std::any_of(extensions.begin(), extensions.end(), [&](const char* e) { return ext == e; });
}

// A combo box index as stored: an item or 255 (nothing chosen).
bool IsIndex(uint8_t value, uint8_t items) { return value < items || value == 255; }

// The values a project brings must be ones the wizard can make: names of files that stay
// names, music and picture files of the kinds it offers, sizes and indexes in their ranges.
// The folders an album is written to are derived from them, so a project that does not fit
// is refused as damaged rather than followed outside its album.
void CheckProjectValues(const TWebProject& p, const std::string& fileName) {
    auto refuse = [&fileName](const std::string& what) {
        throw EConvertError("The web project file \"" + fileName + "\" is damaged: " + what);
    };
    auto optionalName = [](const std::string& name) { return name.empty() || IsSingleName(name); };
    for (const TWebPicItem& item : p.Pictures) {
        if (!IsSingleName(item.SourceName) || !IsSingleName(item.ThumbSourceName) || !optionalName(item.PictureName) ||
            !optionalName(item.ThumbName))
            refuse("the picture name \"" + item.SourceName + "\" is not a file name.");
        // Just the last part of the path is tested: "/a/b.txt" passes by "b.txt", while a path
        // ending in "/" leaves an empty name and is refused.
        const size_t slash = item.MemoPath.rfind('/');
        if (!item.MemoPath.empty() && !IsSingleName(slash == std::string::npos ? item.MemoPath
                                                                               : item.MemoPath.substr(slash + 1)))
            refuse("the description \"" + item.MemoPath + "\" is not a file.");
    }
    // The source path has to end with the file name. The length test comes first, or the
    // subtraction would wrap for a path shorter than the name.
    for (const TWebAudioItem& a : p.Audio)
        if (!IsSingleName(a.FileName) || !optionalName(a.AlbumName) || !HasExtension(a.FileName, {".wav", ".mp3", ".mid"}) ||
            a.SourcePath.size() < a.FileName.size() ||
            a.SourcePath.compare(a.SourcePath.size() - a.FileName.size(), a.FileName.size(), a.FileName) != 0)
            refuse("the music \"" + a.FileName + "\" is not a music file.");
    const TWebAlbumSettings& s = p.Settings;
    if (!s.TextureFile.empty() && !HasExtension(s.TextureFile, {".bmp", ".png", ".tif", ".tiff", ".gif", ".jpg", ".jpeg"}))
        refuse("the texture \"" + s.TextureFile + "\" is not a picture.");
    if (!IsIndex(s.ScreenSize, 6) || !IsIndex(s.FileFormat, 7) || !IsIndex(s.Orientation, 2) ||
        !IsIndex(s.TextureMode, 6) || !IsIndex(s.ThumbFrameMode, 4) || !IsIndex(s.PictureFrameMode, 4))
        refuse("a setting holds no item of its list.");
    if (s.ThumbSize < 1 || s.ThumbSize > 1000 || s.FontSize < 1 || s.FontSize > 1000)
        refuse("the thumbnail or font size is out of range.");
}

// Whether a project's output folder can take albums here: an absolute name of a folder that
// exists. Projects written on another system name drive letters or folders this one lacks.
bool IsOutputFolderHere(const std::string& folder) {
    if (folder.empty() || folder[0] != '/' || folder.find('\0') != std::string::npos) return false;
    // With an error code is_directory answers false instead of throwing when the folder cannot be
    // examined.
    std::error_code ec;
    return std::filesystem::is_directory(folder, ec);
}

}  // namespace

// Gives the place of version relative to reference, not the reverse: (1.1, 1.5) gives 1. The
// tolerance absorbs the binary rounding of tenths, and LoadProject asks for >= 0 to mean this
// version or a newer one.
int32_t CompareVersion(double reference, double version) {
    if (std::fabs(version - reference) < 0.001) return 0;
    return version > reference ? 1 : -1;
}

// The project file and both change checks use this one form, so a stored date and one from the
// disk are compared as they would be written.
std::string WebFileDateText(double date) { return IEFloatToStrDot(date); }

std::string WebSafeFileName(const std::string& text) { return SafeFileName(SpacesToUnderscores(text)); }

std::string WebAlbumsFolder() { return AddTrailingBackslash(DocumentsDir) + "ZV_albums/"; }

// The result ends in "/", which ProjectFileInAlbum depends on when it appends the file name.
std::string WebAlbumFolderOf(const std::string& outputFolder, const std::string& title) {
    return AddTrailingBackslash(outputFolder) + WebSafeFileName(title) + "/";
}

// Replaces the settings alone; pictures and music stay. The album folder is derived, so it is set
// after the output folder and the title.
void TWebProject::SetDefaults() {
    TWebAlbumSettings s;
    s.OutputFolder = AddTrailingBackslash(DocumentsDir);
    s.AlbumTitle = "My Album";
    s.AlbumFolder = WebAlbumFolderOf(s.OutputFolder, s.AlbumTitle);
    s.FontName = "Arial";
    Settings = s;
}

std::string TWebProject::ProjectFileInAlbum() const {
    return Settings.AlbumFolder + WebSafeFileName(Settings.AlbumTitle) + ".wpf";
}

void TWebProject::SaveProjectInAlbum() const { SaveProject(ProjectFileInAlbum()); }

// An empty value still takes its line, since LoadProject goes by position. For the same reason no
// value may contain a line break, which would shift all that follow.
void TWebProject::SaveProject(const std::string& fileName) const {
    std::vector<std::string> l = {kFormatLine, kVersionLine, "1", "5", "Published Pictures",
                                  std::to_string(Pictures.size())};
    for (const TWebPicItem& p : Pictures) {
        // 26 lines for each picture, the block size LoadProject passes to Count. Rotation and
        // QuickFix stand last, so the shorter blocks of 24 lines are the same up to there.
        l.insert(l.end(), {B(p.Published), WebFileDateText(p.FileDate), std::to_string(p.FileSize), p.SourceName,
                           p.SourcePath, p.SourceFolder, p.ThumbSourceName, p.ThumbSourcePath, p.PictureName,
                           p.PicturePath, p.ThumbName, p.ThumbPath, p.MemoPath, p.Title,
                           std::to_string(p.PictureQuality), std::to_string(p.ThumbQuality),
                           std::to_string(p.MaxWidth), std::to_string(p.MaxHeight), std::to_string(p.ThumbBoxWidth),
                           std::to_string(p.ThumbBoxHeight), B(p.TrueColor), B(p.Dither),
                           std::to_string(p.PictureWidth), std::to_string(p.PictureHeight), B(p.Rotation),
                           B(p.QuickFix)});
    }
    const TWebAlbumSettings& s = Settings;
    l.insert(l.end(), {"Album Settings", s.OutputFolder, s.AlbumTitle, s.AlbumFolder, s.Copyright,
                       "Picture Settings", B(s.ScreenSize), B(s.FileFormat), "Thumbnail Settings", B(s.Orientation),
                       std::to_string(s.ThumbSize), "Audio Settings", std::to_string(Audio.size())});
    for (const TWebAudioItem& a : Audio) l.insert(l.end(), {a.FileName, a.SourcePath, a.AlbumName, a.AlbumPath});
    // From ShowExif on, the values follow the order of the versions that added them, so an older
    // file simply ends sooner. A new value belongs at the end, behind a version test in
    // LoadProject.
    l.insert(l.end(),
             {"Appearence Settings", "Page settings", s.FontName, std::to_string(s.FontSize),
              std::to_string(s.FontColor), std::to_string(s.BackColor), s.TextureFile, s.PresentationPicture,
              s.PresentationText1, s.PresentationText2, B(s.TextureMode), B(s.UseMemo), B(s.FitToScreen),
              B(s.TextureColored), B(s.ThumbTitles), B(s.ShowExif), B(s.ThumbBorders), B(s.ThumbFrame),
              B(s.ThumbFrameMode), B(s.PictureFrame), B(s.PictureFrameMode), B(s.LinkOriginals),
              B(s.CleanUnusedFiles), B(s.SlideShow), B(s.ThumbShadow), B(s.PictureShadow)});
    std::string text;
    for (const std::string& line : l) {
        text += line;
        text += "\r\n";
    }
    WriteFileReplacing(fileName, text.data(), static_cast<int64_t>(text.size()));
}

// Returns false just when the first line is not that of a project; a damaged file or one that
// cannot be read throws. notes may be null.
bool TWebProject::LoadProject(const std::string& fileName, const std::string& albumsFolder, TWebLoadNotes* notes) {
    std::vector<std::string> all = ReadTextFileLines(fileName, kLargestWebProjectFile, "a web project file");
    if (all.empty() || all[0] != kFormatLine) return false;
    // Six lines reach up to the picture count: format, version text, two version numbers, a
    // heading and the count.
    if (all.size() < 6)
        throw EConvertError("The web project file ends at line " + std::to_string(all.size() + 1) +
                            " before all its values were read");
    // Taken before the lines are moved into the reader, as all no longer holds them afterwards.
    const bool current = all[1] == kVersionLine;
    TProjectLines r(std::move(all));
    r.Skip();
    r.Skip();
    // Empty version lines are those of the first format.
    auto versionPart = [&r](int32_t ifEmpty) {
        const size_t at = r.Position();
        const std::string& s = r.Text();
        if (s.empty()) return ifEmpty;
        int32_t v = 0;
        auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        if (ec != std::errc() || ptr != s.data() + s.size() || v < 0)
            throw EConvertError("Line " + std::to_string(at + 1) + " of the web project file is not a valid number: '" +
                                s + "'");
        return v;
    };
    const int32_t major = versionPart(1);
    const int32_t minor = versionPart(0);
    const double version = major + minor / 10.0;
    const bool fullBlocks = major >= 1 && minor >= 2;

    // Starting from the current object means that settings an older file lacks keep their present
    // values. All reading goes to next until everything has been accepted.
    TWebProject next = *this;
    r.Skip();
    const size_t n = r.Count(fullBlocks ? 26 : 24);
    next.Pictures.resize(n);
    for (TWebPicItem& p : next.Pictures) {
        p.Published = r.Byte();
        p.FileDate = r.Date();
        p.FileSize = r.Integer(INT64_MIN, INT64_MAX);
        p.SourceName = r.Text();
        p.SourcePath = r.Text();
        p.SourceFolder = r.Text();
        p.ThumbSourceName = r.Text();
        p.ThumbSourcePath = r.Text();
        p.PictureName = r.Text();
        p.PicturePath = r.Text();
        p.ThumbName = r.Text();
        p.ThumbPath = r.Text();
        p.MemoPath = r.Text();
        p.Title = r.Text();
        p.PictureQuality = r.Int32();
        p.ThumbQuality = r.Int32();
        p.MaxWidth = r.Int32();
        p.MaxHeight = r.Int32();
        p.ThumbBoxWidth = r.Int32();
        p.ThumbBoxHeight = r.Int32();
        p.TrueColor = r.Byte();
        p.Dither = r.Byte();
        p.PictureWidth = r.Int32();
        p.PictureHeight = r.Int32();
        if (fullBlocks) {
            p.Rotation = r.Byte();
            p.QuickFix = r.Byte();
        }
    }
    TWebAlbumSettings& s = next.Settings;
    r.Skip();  // "Album Settings"
    s.OutputFolder = r.Text();
    s.AlbumTitle = r.Text();
    s.AlbumFolder = r.Text();
    s.Copyright = r.Text();
    r.Skip();
    s.ScreenSize = r.Byte();
    s.FileFormat = r.Byte();
    r.Skip();
    s.Orientation = r.Byte();
    s.ThumbSize = r.Int32();
    r.Skip();
    const size_t m = r.Count(4);
    next.Audio.assign(m, TWebAudioItem{});
    for (TWebAudioItem& a : next.Audio) {
        a.FileName = r.Text();
        a.SourcePath = r.Text();
        a.AlbumName = r.Text();
        a.AlbumPath = r.Text();
    }
    r.Skip();
    r.Skip();
    s.FontName = r.Text();
    s.FontSize = r.Int32();
    s.FontColor = r.Color();
    s.BackColor = r.Color();
    s.TextureFile = r.Text();
    s.PresentationPicture = r.Text();
    s.PresentationText1 = r.Text();
    s.PresentationText2 = r.Text();
    s.TextureMode = r.Byte();
    s.UseMemo = r.Byte();
    s.FitToScreen = r.Byte();
    s.TextureColored = r.Byte();
    s.ThumbTitles = r.Byte();
    // Each group is read from the version that introduced it: a 1.2 file has this group and none
    // of the three below.
    if (CompareVersion(1.1, version) >= 0) {
        s.ShowExif = r.Byte();
        s.ThumbBorders = r.Byte();
        s.ThumbFrame = r.Byte();
        s.ThumbFrameMode = r.Byte();
        s.PictureFrame = r.Byte();
        s.PictureFrameMode = r.Byte();
        s.LinkOriginals = r.Byte();
    }
    if (CompareVersion(1.3, version) >= 0) s.CleanUnusedFiles = r.Byte();
    if (CompareVersion(1.4, version) >= 0) s.SlideShow = r.Byte();
    if (CompareVersion(1.5, version) >= 0) {
        s.ThumbShadow = r.Byte();
        s.PictureShadow = r.Byte();
    }
    CheckProjectValues(next, fileName);
    // The albums folder itself is made with the first album written there.
    if (!IsOutputFolderHere(s.OutputFolder) && s.OutputFolder != AddTrailingBackslash(albumsFolder)) {
        // The folder named in the file is noted here, before it is overwritten below.
        if (notes) {
            notes->OutputFolderReplaced = true;
            notes->FileOutputFolder = s.OutputFolder;
        }
        s.OutputFolder = AddTrailingBackslash(albumsFolder);
    }
    // The album folder is always the title's folder in the output folder, whatever the file
    // says: a folder is renamed only when the person changes the title after loading.
    s.AlbumFolder = WebAlbumFolderOf(s.OutputFolder, s.AlbumTitle);
    // A project of another version is rendered again completely.
    if (!current) next.UnpublishAll();
    *this = std::move(next);
    return true;
}

// Clears the mark alone; names, paths and sizes of the items stay.
void TWebProject::UnpublishAll() {
    for (TWebPicItem& p : Pictures) p.Published = 0;
}

// Compares paths as exact text and stops at the first match, so a second entry with the same path
// is not considered. Without a match the result is returned as TWebFindResult starts out.
TWebFindResult TWebProject::FindPicture(const std::string& path) const {
    TWebFindResult result;
    for (size_t i = 0; i < Pictures.size(); ++i) {
        const TWebPicItem& p = Pictures[i];
        if (p.SourcePath != path) continue;
        result.Status = TWebPictureStatus::Changed;
        result.Index = static_cast<int32_t>(i);
        // The date is tested last and overrules the size: an equal date gives Unchanged even when
        // the size differs, and an equal size with another date gives SameSize.
        if (GetFileSizeByName(path) == p.FileSize) result.Status = TWebPictureStatus::SameSize;
        if (WebFileDateText(GetFileDateTime(path)) == WebFileDateText(p.FileDate))
            result.Status = TWebPictureStatus::Unchanged;
        break;
    }
    return result;
}

// Goes by path and date; the size plays no part, in line with FindPicture, where an equal date
// alone decides.
bool TWebProject::IsPictureUnchanged(const TWebPicItem& item, const std::string& path) const {
    return path == item.SourcePath && WebFileDateText(GetFileDateTime(path)) == WebFileDateText(item.FileDate);
}
