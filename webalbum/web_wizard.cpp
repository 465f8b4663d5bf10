/*
 * Edits the album project behind the builder window and decides after each change which pictures
 * must be rendered again. Pictures enter through ImportFiles or LoadProject; later setters change
 * the shared Project and clear Published, for one picture or through UnpublishAll. Descriptions
 * run beside this: the project stores a path for each, the text is written into TempFolder, and
 * fWrittenMemos records which names there belong to this object. Reading, renaming and loading all
 * consult that record, because the folder also holds files of others. Setters that test
 * LoadingControls do nothing while the controls are being filled.
 */
#include "webalbum/web_wizard.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "platform/exception.h"
#include "platform/replacing_file.h"
#include "shell/services/app_paths.h"
#include "shell/services/utility_routines.h"
#include "webalbum/album_render.h"

namespace fs = std::filesystem;

namespace {

// The slash stays with the folder, so FolderOf + NameOf gives the path back: "/a/b.jpg" splits
// into "/a/" and "b.jpg". A path without a slash has an empty folder.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Only the last extension goes, so "a.tar.gz" becomes "a.tar". A leading dot starts no extension:
// ".hidden" stays whole.
std::string WithoutExtension(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// The error_code overload makes a path that cannot be examined count as no file instead of
// throwing.
bool IsFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

// Modes 2 and 3 appear in both tests because such frames depend on both colours; mode 0 depends on
// the back colour alone and mode 1 on the font colour alone.
bool FrameUsesBackColor(bool frame, uint8_t mode) { return frame && (mode == 0 || mode == 2 || mode == 3); }
bool FrameUsesFontColor(bool frame, uint8_t mode) { return frame && (mode == 1 || mode == 2 || mode == 3); }

}  // namespace

TWebWizard::TWebWizard() : TempFolder(AddTrailingBackslash(WorkDir)), AlbumsFolder(WebAlbumsFolder()) {}

// symlink_status looks at the entry itself, so even a link whose target is gone counts as
// occupying the name.
bool TWebWizard::IsForeignWorkFile(const std::string& name) const {
    std::error_code ec;
    return fWrittenMemos.count(name) == 0 && fs::exists(fs::symlink_status(TempFolder + name, ec));
}

std::vector<bool> TWebWizard::ChecksAfterListing(const std::vector<std::string>& listed) const {
    std::vector<bool> checks(listed.size(), true);
    if (Project.Pictures.empty()) return checks;
    for (size_t i = 0; i < listed.size(); ++i)
        checks[i] = Project.FindPicture(listed[i]).Status != TWebPictureStatus::Unchanged;
    return checks;
}

// A multiset, because a loaded project may give two pictures the same name: when one of them is
// renamed, the other must still hold it.
std::multiset<std::string> TWebWizard::MemoNames() const {
    std::multiset<std::string> names;
    for (const TWebPicItem& p : Project.Pictures) names.insert(NameOf(p.MemoPath));
    return names;
}

// With "cat.txt" taken, "cat.jpg" gets "cat_2.txt", then "cat_3.txt", until a name is free both in
// the list and in the work folder.
std::string TWebWizard::UniqueMemoPath(const std::string& sourceName, std::multiset<std::string>& taken) const {
    // Two pictures of the same name from different folders each keep their own description.
    const std::string stem = SpacesToUnderscores(WithoutExtension(sourceName));
    std::string name = stem + ".txt";
    // The work folder holds the editor's files too: a name one of them has is not taken.
    for (int n = 2; taken.count(name) || IsForeignWorkFile(name); ++n) name = stem + "_" + std::to_string(n) + ".txt";
    // Recorded at once, so the next picture of the same batch cannot be given this name too.
    taken.insert(name);
    // The stored folder may be spelled differently from TempFolder, so code that opens the file
    // joins TempFolder with NameOf(MemoPath) and does not open this path.
    return SpacesToUnderscores(TempFolder) + name;
}

void TWebWizard::RenameMemo(TWebPicItem& p, std::multiset<std::string>& taken) const {
    // Erases through the iterator, which removes one entry; erasing by value would also drop the
    // names of other pictures that share it.
    if (const auto old = taken.find(NameOf(p.MemoPath)); old != taken.end()) taken.erase(old);
    p.MemoPath.clear();
    p.MemoPath = UniqueMemoPath(p.SourceName, taken);
}

// Each path is looked up in the list as it grows, so files appended earlier in the same call are
// taken into account.
std::vector<size_t> TWebWizard::ImportFiles(const std::vector<std::string>& files) {
    std::vector<size_t> added;
    std::multiset<std::string> taken = MemoNames();
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string& path = files[i];
        const TWebFindResult found = Project.FindPicture(path);
        if (found.Status == TWebPictureStatus::Unchanged) continue;
        // Both Changed and SameSize end here. Only Published is cleared, so the title, rotation
        // and description the picture already has survive a second import.
        if (found.Status != TWebPictureStatus::NotInList) {
            Project.Pictures[found.Index].Published = 0;
            continue;
        }
        TWebPicItem item;
        item.SourceName = NameOf(path);
        item.SourcePath = path;
        item.FileSize = GetFileSizeByName(path);
        item.FileDate = GetFileDateTime(path);
        item.Published = 0;
        item.SourceFolder = FolderOf(path);
        item.ThumbSourceName = item.SourceName;
        item.ThumbSourcePath = item.SourcePath;
        item.MemoPath = UniqueMemoPath(item.SourceName, taken);
        item.Title = WithoutExtension(item.SourceName);
        Project.Pictures.push_back(std::move(item));
        // This is the position in files, not in Project.Pictures: of three files whose first is
        // unchanged and whose others are new, the result is {1, 2}.
        added.push_back(i);
    }
    return added;
}

void TWebWizard::SyncTitles(const std::vector<std::string>& titles) {
    for (size_t i = 0; i < Project.Pictures.size() && i < titles.size(); ++i) {
        TWebPicItem& p = Project.Pictures[i];
        // The sizes are made signed before subtracting, since an unsigned difference would wrap
        // when the title gets shorter. They count bytes: from 5 to 105 is still within the limit,
        // 106 is not.
        const int64_t change = static_cast<int64_t>(titles[i].size()) - static_cast<int64_t>(p.Title.size());
        if (change > 100 || change < -100) p.Published = 0;
        p.Title = titles[i];
    }
}

// Each pass brings the smallest remaining title to position i by swapping. Equal titles may change
// places: B1, B2, A, where both B titles are equal, ends as A, B2, B1. The order follows the
// process's current collation locale.
void TWebWizard::SortPictures() {
    TWebPicList& list = Project.Pictures;
    // Written as i + 1 < size so that an empty list ends the loop before size() - 1 could wrap.
    for (size_t i = 0; i + 1 < list.size(); ++i)
        for (size_t j = list.size() - 1; j > i; --j)
            if (std::strcoll(list[i].Title.c_str(), list[j].Title.c_str()) > 0) std::swap(list[i], list[j]);
}

void TWebWizard::SwapPictures(size_t a, size_t b) {
    if (a < Project.Pictures.size() && b < Project.Pictures.size()) std::swap(Project.Pictures[a], Project.Pictures[b]);
}

void TWebWizard::DeletePicture(size_t index) {
    if (index < Project.Pictures.size()) Project.Pictures.erase(Project.Pictures.begin() + index);
}

void TWebWizard::SetRotation(size_t index, uint8_t rotation) {
    if (index >= Project.Pictures.size()) return;
    TWebPicItem& p = Project.Pictures[index];
    if (p.Rotation != rotation) p.Published = 0;
    p.Rotation = rotation;
}

// Unlike SetRotation, this marks the picture unpublished even when the value stays the same.
void TWebWizard::SetQuickFix(size_t index, bool quickFix) {
    if (index >= Project.Pictures.size()) return;
    Project.Pictures[index].QuickFix = quickFix ? 1 : 0;
    Project.Pictures[index].Published = 0;
}

void TWebWizard::SetRotationForAll(uint8_t rotation) {
    for (TWebPicItem& p : Project.Pictures) p.Rotation = rotation;
    Project.UnpublishAll();
}

void TWebWizard::SetQuickFixForAll(bool quickFix) {
    for (TWebPicItem& p : Project.Pictures) p.QuickFix = quickFix ? 1 : 0;
    Project.UnpublishAll();
}

// An index out of range throws std::out_of_range here, as in ReadMemo and WriteMemo, whereas the
// setters ignore it.
std::string TWebWizard::MemoFileOf(size_t index) const {
    return TempFolder + NameOf(Project.Pictures.at(index).MemoPath);
}

// A text written by this builder is preferred to the album's, so an edit is seen before the next
// generation. For the album's file the whole path must match, not just the name.
std::string TWebWizard::ReadMemo(size_t index) const {
    const TWebPicItem& p = Project.Pictures.at(index);
    const std::string name = NameOf(p.MemoPath);
    if (name.empty()) return "";
    std::string file;
    if (fWrittenMemos.count(name) != 0)
        file = TempFolder + name;
    else if (p.MemoPath == Project.Settings.AlbumFolder + kWebPathTree.Memos + name)
        file = p.MemoPath;
    if (!IsPlainFile(file)) return "";
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void TWebWizard::WriteMemo(size_t index, const std::string& text) {
    TWebPicItem& p = Project.Pictures.at(index);
    // Checked before writing, so that another's file is not overwritten. After the first write the
    // name is in fWrittenMemos, and later writes replace the same file without renaming.
    if (NameOf(p.MemoPath).empty() || IsForeignWorkFile(NameOf(p.MemoPath))) {
        std::multiset<std::string> taken = MemoNames();
        RenameMemo(p, taken);
    }
    const std::string name = NameOf(p.MemoPath);
    WriteFileReplacing(TempFolder + name, text.data(), static_cast<int64_t>(text.size()));
    // Recorded only after the write succeeded; if it throws, the name is not claimed.
    fWrittenMemos.insert(name);
}

std::string TWebWizard::SetOutputFolder(const std::string& text) {
    if (text.empty()) return text;
    TWebAlbumSettings& s = Project.Settings;
    const std::string folder = AddTrailingBackslash(text);
    const bool changed = folder != s.OutputFolder;
    s.OutputFolder = folder;
    // Rebuilt even when the folder is the same, because SetAlbumTitle stores only the title and
    // the album folder depends on both.
    s.AlbumFolder = WebAlbumFolderOf(folder, s.AlbumTitle);
    if (changed) Project.UnpublishAll();
    return folder;
}

void TWebWizard::SetLayout(uint8_t screenSize, uint8_t fileFormat) {
    if (LoadingControls) return;
    TWebAlbumSettings& s = Project.Settings;
    if (s.ScreenSize == screenSize && s.FileFormat == fileFormat) return;
    s.ScreenSize = screenSize;
    s.FileFormat = fileFormat;
    Project.UnpublishAll();
}

void TWebWizard::SetThumbLayout(uint8_t orientation, int32_t thumbSize) {
    if (LoadingControls) return;
    TWebAlbumSettings& s = Project.Settings;
    if (s.Orientation == orientation && s.ThumbSize == thumbSize) return;
    s.Orientation = orientation;
    s.ThumbSize = thumbSize;
    Project.UnpublishAll();
}

// Setting the value already held changes nothing, so this needs no LoadingControls test to keep
// pictures published.
void TWebWizard::SetFitToScreen(bool fit) {
    TWebAlbumSettings& s = Project.Settings;
    if ((s.FitToScreen != 0) == fit) return;
    s.FitToScreen = fit ? 1 : 0;
    Project.UnpublishAll();
}

void TWebWizard::SetLinkOriginals(bool link) {
    if (LoadingControls) return;
    Project.Settings.LinkOriginals = link ? 1 : 0;
    // Only switching the links on marks the pictures unpublished; switching them off leaves their
    // state alone.
    if (link) Project.UnpublishAll();
}

// Nothing is compared with the old values, so each call outside loading unpublishes all pictures.
void TWebWizard::SetFrames(const TFrames& f) {
    if (LoadingControls) return;
    TWebAlbumSettings& s = Project.Settings;
    s.PictureFrame = f.PictureFrame ? 1 : 0;
    s.PictureFrameMode = f.PictureFrameMode;
    s.PictureShadow = f.PictureShadow ? 1 : 0;
    s.ThumbFrame = f.ThumbFrame ? 1 : 0;
    s.ThumbFrameMode = f.ThumbFrameMode;
    s.ThumbShadow = f.ThumbShadow ? 1 : 0;
    Project.UnpublishAll();
}

bool TWebWizard::SetMemo(bool useMemo, bool showExif) {
    TWebAlbumSettings& s = Project.Settings;
    if (showExif) useMemo = true;
    // Compared after showExif has forced the memo on: with memo off, (false, true) unpublishes and
    // returns true. Switching EXIF while the memo stays on unpublishes nothing.
    if ((s.UseMemo != 0) != useMemo) Project.UnpublishAll();
    s.UseMemo = useMemo ? 1 : 0;
    s.ShowExif = showExif ? 1 : 0;
    return useMemo;
}

void TWebWizard::SetBackColor(TColor color) {
    TWebAlbumSettings& s = Project.Settings;
    if (color == s.BackColor) return;
    s.BackColor = color;
    // A colour matters to rendered pictures only through a frame that is switched on. With only a
    // picture frame in mode 1, a new back colour leaves them published, while a new font colour
    // does not.
    if (FrameUsesBackColor(s.ThumbFrame, s.ThumbFrameMode) || FrameUsesBackColor(s.PictureFrame, s.PictureFrameMode))
        Project.UnpublishAll();
}

void TWebWizard::SetFontColor(TColor color) {
    TWebAlbumSettings& s = Project.Settings;
    if (color == s.FontColor) return;
    s.FontColor = color;
    if (FrameUsesFontColor(s.ThumbFrame, s.ThumbFrameMode) || FrameUsesFontColor(s.PictureFrame, s.PictureFrameMode))
        Project.UnpublishAll();
}

void TWebWizard::SetMusic(const std::string& name) {
    const std::string fileName = name;  // name may be an entry of the list cleared here
    Project.Audio.clear();
    // The list is already cleared, so a name that is no file, the empty one included, means no
    // music.
    if (!IsFile(fileName)) return;
    TWebAudioItem item;
    item.SourcePath = fileName;
    item.FileName = NameOf(fileName);
    Project.Audio.push_back(std::move(item));
}

bool TWebWizard::LoadProject(const std::string& fileName, std::vector<std::string>& notes) {
    notes.clear();
    TWebLoadNotes loaded;
    if (!Project.LoadProject(fileName, AlbumsFolder, &loaded)) return false;
    if (loaded.OutputFolderReplaced)
        notes.push_back("The folder of this album, \"" + loaded.FileOutputFolder +
                        "\", is no folder here: the album goes into \"" + Project.Settings.OutputFolder + "\".");
    // Descriptions are read from the album, or from the work folder under the names this
    // builder wrote there; whatever else the file names is left out.
    const std::string albumMemos = Project.Settings.AlbumFolder + kWebPathTree.Memos;
    // The names taken are gathered once: a project of many pictures loads in a time that grows
    // with their number, not with its square.
    std::multiset<std::string> taken = MemoNames();
    for (TWebPicItem& p : Project.Pictures) {
        const std::string name = NameOf(p.MemoPath), folder = FolderOf(p.MemoPath);
        // Both spellings of the folder are accepted because UniqueMemoPath stores it after
        // SpacesToUnderscores.
        const bool ours = fWrittenMemos.count(name) != 0 && (folder == TempFolder || folder == SpacesToUnderscores(TempFolder));
        // The whole path is compared, so "memos/sub/x.txt" in the album folder fails: its name
        // "x.txt" joined to the memos folder gives another path.
        if (!name.empty() && (p.MemoPath == albumMemos + name || ours)) continue;
        std::error_code ec;
        // A note is added only when something exists at the path; a missing or unnamed description
        // gets its new name silently.
        if (!p.MemoPath.empty() && fs::exists(fs::symlink_status(p.MemoPath, ec)))
            notes.push_back("The description \"" + p.MemoPath + "\" of \"" + p.Title +
                            "\" is not in the album: it is left out.");
        RenameMemo(p, taken);
    }
    // The builder keeps one music file, the one its step shows.
    if (!Project.Audio.empty()) SetMusic(Project.Audio.front().SourcePath);
    // Where a file really is counts, not the path to it: a folder of the project's that is a
    // link to ~/Pictures brings the person's photos into the album as much as their own path.
    std::error_code ec;
    const fs::path projectFolder = fs::weakly_canonical(fs::absolute(fileName).parent_path(), ec);
    const auto fromOutside = [&](const std::string& file, const char* what) {
        if (!IsFile(file)) return;
        std::error_code error;
        const fs::path real = fs::weakly_canonical(file, error);
        // A path that could not be resolved, the project's folder included, counts as outside and
        // is reported. The note only informs: the file stays in the project.
        if (!error && !ec && WebPathLiesIn(real.string(), projectFolder.string() + "/")) return;
        const std::string through =
            !error && real != fs::path(file).lexically_normal() ? ", which is \"" + real.string() + "\"," : "";
        notes.push_back(std::string("The album copies the ") + what + " \"" + file + "\"" + through +
                        " from outside the project's folder.");
    };
    if (!Project.Audio.empty()) fromOutside(Project.Audio.front().SourcePath, "music");
    fromOutside(Project.Settings.TextureFile, "texture");
    fromOutside(Project.Settings.PresentationPicture, "presentation picture");
    return true;
}

// A missing file keeps its recorded date and size, as there is nothing to read them from; a
// changed one takes the present values, so that the project describes the file as it now is.
void TWebWizard::CheckPicturesAfterLoad() {
    for (TWebPicItem& p : Project.Pictures) {
        if (!IsFile(p.SourcePath)) {
            p.Published = 0;
        } else if (!Project.IsPictureUnchanged(p, p.SourcePath)) {
            p.FileDate = GetFileDateTime(p.SourcePath);
            p.FileSize = GetFileSizeByName(p.SourcePath);
            p.Published = 0;
        }
    }
}
