/*
 * Builds the album folder of a web project: makes the sub-folders, renders pictures and
 * thumbnails, writes pages and scripts, copies music and descriptions, and saves the project into
 * the album. BuildAlbum resets the results and runs Generate under a guard that calls EndBuilding
 * however it ends. Generate works on lists from BuildWorkList and BuildAudioList; the picture list
 * shares its index with fProject.Pictures, and its names, paths and sizes go back to the project
 * only after rendering has finished. FilesUsed makes the same lists without writing, to tell which
 * sources a generation would touch. Copies that are refused or fail are gathered in Problems while
 * the run goes on.
 */
#include "webalbum/album_builder.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "platform/arith.h"
#include "platform/exception.h"
#include "platform/replacing_file.h"
#include "shell/services/app_paths.h"
#include "shell/services/utility_routines.h"
#include "webalbum/album_folder.h"
#include "webalbum/album_pages.h"
#include "webalbum/album_render.h"
#include "webalbum/album_text.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kWorkFolderRefusal = "it lies in the editor's work folder and is not read";

std::string WithoutSlash(const std::string& folder) {
    // With the slash, fs::path("/a/b/") has an empty filename and the parent "/a/b"; without it
    // they are "b" and "/a", which the callers rely on when they compare and name folders.
    return !folder.empty() && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
}

// The first count Unicode characters of text.
std::string FirstCharacters(const std::string& text, size_t count) {
    // Steps over whole UTF-8 sequences, a first byte and then its continuation bytes (10xxxxxx),
    // so that the cut never splits a character. For "äbc" and a count of 2, i goes to 2 and then
    // to 3, which gives "äb". A shorter text comes back whole.
    size_t i = 0, n = 0;
    while (i < text.size() && n < count) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
        ++n;
    }
    return text.substr(0, i);
}

size_t CharacterCount(const std::string& text) {
    size_t n = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// name, or name with "_1", "_2" ... before its extension when an earlier picture has it.
std::string UniqueName(const std::string& name, std::set<std::string>& taken) {
    std::string candidate = name;
    // The number is put on the original name each time, so a third "a.jpg" becomes "a_2.jpg" and
    // not "a_1_2.jpg". The set keeps what earlier calls gave out, so the order of the pictures
    // decides who keeps the plain name.
    for (int k = 1; taken.count(candidate) != 0; ++k)
        candidate = WithoutExtension(name) + "_" + std::to_string(k) + ExtractFileExt(name);
    taken.insert(candidate);
    return candidate;
}

// The name a picture gets in the album: one file name, whatever the project brought.
std::string AlbumNameOf(const std::string& sourceName, const char* extension) {
    // The source's folder and extension fall away, so "x/a.png" and "y/a.bmp" can end up with the
    // same name; the caller passes the result through UniqueName for that reason.
    return WebSafeFileName(WithoutExtension(FileNameOf(sourceName))) + extension;
}

bool IsFolder(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(WithoutSlash(path), ec);
}

// An album's folder holds the project of its title, named as the folder is.
bool IsAlbumFolder(const std::string& folder) {
    std::error_code ec;
    // The slash has to go before is_symlink: with it the path is resolved through the link and the
    // link itself is not seen. A linked folder is thus no album folder and is not renamed.
    return IsFolder(folder) && !fs::is_symlink(WithoutSlash(folder), ec) &&
           IsPlainFile(folder + fs::path(WithoutSlash(folder)).filename().string() + ".wpf");
}

bool HoldsAnything(const std::string& folder) {
    std::error_code ec;
    // is_empty gives false on an error, so a folder that cannot be read counts as holding
    // something, and the person is asked before it is written into.
    return IsFolder(folder) && !fs::is_empty(WithoutSlash(folder), ec);
}

}  // namespace

TWebOutputFormat WebOutputFormat(uint8_t fileFormat, bool thumbFrame) {
    // A thumbnail frame matters for formats 0 and 1 only, where it raises a 90 to 96. A number
    // outside 0 to 6 falls back to ".jpg" and ignores the frame.
    switch (fileFormat) {
    case 0: return {".jpg", 86, thumbFrame ? 96 : 90, 1, 1};
    case 1: return {".jpg", 90, thumbFrame ? 96 : 90, 1, 1};
    case 2: return {".gif", 90, 90, 1, 1};
    case 3: return {".gif", 90, 90, 1, 0};  // not dithered, as its name says
    case 4: return {".png", 90, 90, 1, 1};
    case 5: return {".png", 90, 90, 0, 1};
    case 6: return {".bmp", 90, 90, 1, 1};
    default: return {".jpg", 90, 90, 1, 1};
    }
}

TWebAlbumGenerator::TWebAlbumGenerator(TWebProject& project, TWebAlbumCallbacks callbacks)
    : RepositoryFolder(AddTrailingBackslash(ProgramDir) + "Web_Repository/"),
      TempFolder(AddTrailingBackslash(WorkDir)),
      fProject(project),
      fCallbacks(std::move(callbacks)) {}

int32_t TWebAlbumGenerator::ThumbBoxHeight(size_t index, int32_t thumbSize) const {
    // The limit counts characters, not bytes. A thumbSize of 200 gives 190 for a title of up to
    // 100 characters and 185 for a longer one; an index past the list counts as a short title.
    const bool shortTitle = index >= fProject.Pictures.size() || CharacterCount(fProject.Pictures[index].Title) <= 100;
    return shortTitle ? Round(thumbSize * 0.95L) : Round(thumbSize * 0.925L);
}

void TWebAlbumGenerator::BuildWorkList(TWebPicList& list) const {
    const TWebAlbumSettings& s = fProject.Settings;
    list = fProject.Pictures;
    const TWebOutputFormat format = WebOutputFormat(s.FileFormat, s.ThumbFrame != 0);
    int32_t maxW, maxH;
    GetMaxPictureSize(s, maxW, maxH);
    const int32_t memoWidth = MemoPanelWidth(s);
    // Pictures and thumbnails lie in different folders, so each kind has a set of its own and a
    // picture may share its name with a thumbnail.
    std::set<std::string> pictureNames, thumbNames;
    for (size_t i = 0; i < list.size(); ++i) {
        TWebPicItem& p = list[i];
        p.MaxWidth = maxW;
        p.MaxHeight = maxH;
        p.ThumbBoxWidth = s.ThumbSize;
        p.ThumbBoxHeight = ThumbBoxHeight(i, s.ThumbSize);
        p.PictureName = UniqueName(AlbumNameOf(p.SourceName, format.Extension), pictureNames);
        p.ThumbName = UniqueName(AlbumNameOf(p.ThumbSourceName, format.Extension), thumbNames);
        p.PicturePath = s.AlbumFolder + kWebPathTree.Pictures + p.PictureName;
        p.ThumbPath = s.AlbumFolder + kWebPathTree.Thumbnails + p.ThumbName;
        // All picture names carry the same extension, so names that differ still differ when
        // ".txt" or ".htm" takes its place.
        p.MemoPath = s.AlbumFolder + kWebPathTree.Memos + WithExtension(p.PictureName, ".txt");
        p.PictureQuality = format.PictureQuality;
        p.ThumbQuality = format.ThumbQuality;
        p.TrueColor = format.TrueColor;
        p.Dither = format.Dither;
        std::string t = fProject.Pictures[i].Title;
        if (s.Orientation == 1) t = FirstCharacters(t, 16);
        p.ShortTitle = WrapHtml(t, 16);
        // A panel 200 wide with a font size of 10 wraps at 20 characters. The max keeps a font
        // size of zero from dividing by zero, and a panel of 4 or less leaves MemoTitle as the
        // project had it.
        if (memoWidth > 4) p.MemoTitle = WrapHtml(t, memoWidth / std::max(1, s.FontSize));
    }
}

bool TWebAlbumGenerator::InWorkFolder(const std::string& path) const {
    // An empty TempFolder matches no path; without this test WebPathLiesIn would be asked about an
    // empty folder.
    return !TempFolder.empty() && WebPathLiesIn(path, TempFolder);
}

std::string TWebAlbumGenerator::DescriptionSource(size_t i, const TWebPicItem& work, bool& fromWizard) const {
    fromWizard = false;
    const std::string name = FileNameOf(fProject.Pictures[i].MemoPath);
    const std::string temp = TempFolder + name;
    // Only the file name of the project's MemoPath counts, looked up in TempFolder, and it must be
    // listed in WizardDescriptions. The comparison with work.MemoPath matters because Generate
    // copies a wizard's file and then removes it: were both the same file, the description would
    // be lost.
    if (WizardDescriptions != nullptr && !name.empty() && WizardDescriptions->count(name) != 0 &&
        temp != work.MemoPath && IsPlainFile(temp)) {
        fromWizard = true;
        return temp;
    }
    // The album's own description, from an earlier generation.
    return IsPlainFile(work.MemoPath) ? work.MemoPath : std::string();
}

std::vector<TWebFileAccess> TWebAlbumGenerator::FilesUsed() const {
    std::vector<TWebFileAccess> used;
    const auto read = [&](TWebFileUse use, const std::string& path) {
        // Paths in the work folder are left out because Generate refuses music from there and
        // hands the renderer the same folder to check against.
        if (!path.empty() && !InWorkFolder(path)) used.push_back({use, path});
    };
    TWebPicList work;
    TWebAudioList audio;
    BuildWorkList(work);
    BuildAudioList(audio);
    for (size_t i = 0; i < work.size(); ++i) {
        read(TWebFileUse::Read, work[i].SourcePath);
        read(TWebFileUse::Read, work[i].ThumbSourcePath);
        bool fromWizard = false;
        const std::string source = DescriptionSource(i, work[i], fromWizard);
        if (source.empty()) continue;
        // Added without the read helper, which would drop a wizard's description since it lies in
        // the work folder. Such a file is listed twice, as Generate first copies and then removes
        // it.
        used.push_back({fromWizard ? TWebFileUse::Copy : TWebFileUse::Read, source});
        if (fromWizard) used.push_back({TWebFileUse::Remove, source});
    }
    for (const TWebAudioItem& a : audio) read(TWebFileUse::Copy, a.SourcePath);
    const TWebAlbumSettings& s = fProject.Settings;
    read(TWebFileUse::Copy, s.TextureFile);
    read(TWebFileUse::Read, s.PresentationPicture);
    return used;
}

void TWebAlbumGenerator::BuildAudioList(TWebAudioList& list) const {
    list.clear();
    for (const TWebAudioItem& a : fProject.Audio) {
        TWebAudioItem w;
        w.FileName = a.FileName;
        w.SourcePath = a.SourcePath;
        w.AlbumName = WebSafeFileName(FileNameOf(a.FileName));
        w.AlbumPath = fProject.Settings.AlbumFolder + kWebPathTree.Audio + w.AlbumName;
        list.push_back(w);
    }
}

void TWebAlbumGenerator::BuildAlbum() {
    fBuilding = true;
    Aborted = false;
    Declined = false;
    RenderedPictures = 0;
    Problems.clear();
    // A request to abort left from an earlier run would otherwise stop this one.
    if (fCallbacks.ClearAbort) fCallbacks.ClearAbort();
    if (fCallbacks.SetBuilding) fCallbacks.SetBuilding(true);
    // The wizard comes back to its normal state however the generation ends.
    struct TRestore {
        TWebAlbumGenerator& g;
        ~TRestore() { g.EndBuilding(); }
    } restore{*this};
    Generate();
}

void TWebAlbumGenerator::EndBuilding() {
    // Generate calls this before it reports, and the guard in BuildAlbum calls it again; fBuilding
    // turns the second call into nothing, so the callbacks hear of the end once.
    if (!fBuilding) return;
    fBuilding = false;
    if (fCallbacks.SetBuilding) fCallbacks.SetBuilding(false);
    if (fCallbacks.SetFolderTreeEnabled) fCallbacks.SetFolderTreeEnabled(true);
}

void TWebAlbumGenerator::Generate() {
    TWebAlbumSettings& s = fProject.Settings;
    const std::string newFolder = WebAlbumFolderOf(s.OutputFolder, s.AlbumTitle);
    bool renamed = false;
    if (newFolder != s.AlbumFolder) {
        // Only the album's own folder, beside the new one, is ever renamed.
        const bool sibling = fs::path(WithoutSlash(s.AlbumFolder)).parent_path() ==
                             fs::path(WithoutSlash(newFolder)).parent_path();
        // A folder that holds no project of the old title is no album of this one: it stays
        // where it is whatever the title says.
        if (sibling && IsAlbumFolder(s.AlbumFolder)) {
            if (fCallbacks.Ask(std::string(kWebAlbumRenameQuestion) + "\n\n\"" + WithoutSlash(s.AlbumFolder) +
                               "\"\n-> \"" + WithoutSlash(newFolder) + "\"")) {
                // A successful rename takes the finished files along, so the Published marks stay
                // valid; on the other ways into a new folder they are cleared.
                renamed = RenameNoReplace(WithoutSlash(s.AlbumFolder), WithoutSlash(newFolder));
                if (!renamed) {
                    // Nothing of the old folder is in the new one: everything is written afresh.
                    fProject.UnpublishAll();
                    if (fCallbacks.ShowError)
                        fCallbacks.ShowError("The album folder \"" + WithoutSlash(s.AlbumFolder) +
                                             "\" could not be renamed to \"" + WithoutSlash(newFolder) +
                                             "\": the album is written into the new folder.");
                }
            } else {
                fProject.UnpublishAll();
            }
        } else {
            fProject.UnpublishAll();
        }
        s.AlbumFolder = newFolder;
    }
    // The person's own folder (one that holds anything but this album) is written into only
    // when they say so.
    if (!renamed && HoldsAnything(s.AlbumFolder) && !IsPlainFile(fProject.ProjectFileInAlbum()) &&
        !fCallbacks.Ask(std::string(kWebAlbumForeignFolderQuestion) + "\n\n\"" + WithoutSlash(s.AlbumFolder) + "\"")) {
        // Nothing has been written into the folder yet. Declined lets the caller tell this end
        // from an abort.
        Declined = true;
        return;
    }
    if (fCallbacks.SetFolderTreeEnabled) fCallbacks.SetFolderTreeEnabled(false);
    bool linkReplaced = false;
    // The empty name comes first, so that the album folder itself is there before its sub-folders
    // are made.
    for (const char* sub : {"", kWebPathTree.Pictures, kWebPathTree.Thumbnails, kWebPathTree.Script,
                            kWebPathTree.Audio, kWebPathTree.Other, kWebPathTree.Memos}) {
        // A link standing for a sub-folder is replaced by a folder of the album's own.
        if (MakeAlbumFolder(s.AlbumFolder + sub, s.AlbumFolder)) linkReplaced = true;
        // What renders of a generation that was killed left half written goes now.
        RemoveAbandonedNewFiles(s.AlbumFolder + sub);
    }
    // What the album showed through such a link is not in it: every picture is made again.
    if (linkReplaced) fProject.UnpublishAll();
    // The lists are built only now: they take AlbumFolder into every target path and copy the
    // Published marks, and both may have changed above.
    TWebPicList work;
    TWebAudioList workAudio;
    BuildWorkList(work);
    BuildAudioList(workAudio);

    // All targets are checked before the renderer writes its first picture, not one by one as they
    // are used.
    for (const TWebPicItem& p : work)
        for (const std::string* path : {&p.PicturePath, &p.ThumbPath, &p.MemoPath}) RequireInAlbum(*path, s.AlbumFolder);
    for (const TWebAudioItem& a : workAudio) RequireInAlbum(a.AlbumPath, s.AlbumFolder);

    TWebAlbumRenderer renderer(fProject, fCallbacks, RepositoryFolder);
    renderer.WorkFolder = TempFolder;
    bool finished = renderer.RenderPictures(work);
    if (finished) finished = renderer.RenderThumbnails(work);
    // An aborted run skips the pages, the copies and the save, and the project's pictures keep
    // their earlier names, paths and Published marks.
    if (!finished) {
        Aborted = true;
        if (fCallbacks.ClearAbort) fCallbacks.ClearAbort();
        return;
    }
    for (size_t i = 0; i < work.size(); ++i)
        if (renderer.PictureDone[i]) ++RenderedPictures;

    TWebAlbumPages pages{fProject, work, workAudio, RepositoryFolder};
    pages.WriteIndexPage();
    pages.WriteMenuPage();
    pages.WritePresentationPage();
    pages.WritePicDataScript();
    pages.WriteAudioScript();
    pages.WriteVideoScript();
    renderer.WriteOtherFolder();
    pages.WriteStyleSheet();
    for (const TWebAudioItem& a : workAudio) {
        if (InWorkFolder(a.SourcePath)) {
            Problems.push_back(a.SourcePath + ": " + kWorkFolderRefusal);
            continue;
        }
        ClaimAlbumFile(a.AlbumPath, s.AlbumFolder);
        if (const std::string error = CopyPlainFile(a.SourcePath, a.AlbumPath); !error.empty()) {
            Problems.push_back(a.FileName + ": " + error);
        }
    }
    for (size_t i = 0; i < work.size(); ++i) {
        const TWebPicItem& p = work[i];
        // With LinkOriginals the page of "sea.jpg" shows "sea_or.jpg", otherwise "sea.jpg". Name
        // and extension are encoded apart so that "_or" can go between them.
        const std::string source =
            s.LinkOriginals ? EncodeHtmlChars(UrlPart(WithoutExtension(p.PictureName))) + "_or" +
                                  EncodeHtmlChars(UrlPart(ExtractFileExt(p.PictureName)))
                            : EncodeHtmlChars(UrlPart(p.PictureName));
        pages.WriteOriginalPage(WithExtension(p.PicturePath, ".htm"), source, i);
    }
    for (size_t i = 0; i < fProject.Pictures.size() && i < work.size(); ++i) {
        TWebPicItem& item = fProject.Pictures[i];
        bool fromWizard = false;
        // Has to come before the next line: DescriptionSource takes the wizard's file name from
        // the project's MemoPath, which is then overwritten with the album's path.
        const std::string source = DescriptionSource(i, work[i], fromWizard);
        item.MemoPath = work[i].MemoPath;
        const std::string page = WithExtension(item.MemoPath, ".htm");
        try {
            if (fromWizard) {
                ClaimAlbumFile(item.MemoPath, s.AlbumFolder);
                // CopyPlainFile returns an error text, empty on success. The throw passes over the
                // removal below, so the wizard's file and its entry remain after a failed copy.
                if (const std::string error = CopyPlainFile(source, item.MemoPath); !error.empty())
                    throw EInOutError("Cannot copy \"" + source + "\". " + error);
                std::error_code ec;
                fs::remove(source, ec);
                // From here on the album's copy is the only one, and the next generation finds it
                // through work.MemoPath.
                WizardDescriptions->erase(FileNameOf(source));
                pages.WriteMemoPage(item.MemoPath, page, i);
            } else if (!source.empty()) {
                pages.WriteMemoPage(source, page, i);
            } else {
                pages.WriteEmptyMemoPage(page, i);
            }
        } catch (const Exception& e) {
            // A description that fails is noted and the loop goes on with the next picture.
            Problems.push_back(FileNameOf(page) + ": " + e.Message());
        }
    }
    pages.WriteMemoFrame(s.AlbumFolder + "memoframe.htm");

    for (const std::string& missing : renderer.MissingSources) Problems.push_back(missing + ": the file is missing");
    for (const std::string& refused : renderer.RefusedSources) Problems.push_back(refused + ": " + kWorkFolderRefusal);
    for (const std::string& error : renderer.SaveErrors) Problems.push_back(error);

    // Asked before the project is saved, since afterwards the file would be there in either case;
    // it chooses between the "updated" and "created" messages.
    const bool existed = fs::exists(fProject.ProjectFileInAlbum());
    // Only what was written counts as published; the rest is rendered at the next update.
    for (size_t i = 0; i < fProject.Pictures.size() && i < work.size(); ++i) {
        TWebPicItem& item = fProject.Pictures[i];
        const TWebPicItem& w = work[i];
        // A mark already set is kept. A new one needs both files: a picture that was written
        // without its thumbnail stays at 0.
        if (!item.Published) item.Published = renderer.PictureDone[i] && renderer.ThumbDone[i] ? 1 : 0;
        item.PictureName = w.PictureName;
        item.PicturePath = w.PicturePath;
        item.ThumbName = w.ThumbName;
        item.ThumbPath = w.ThumbPath;
        item.PictureQuality = w.PictureQuality;
        item.ThumbQuality = w.ThumbQuality;
        item.MaxWidth = w.MaxWidth;
        item.MaxHeight = w.MaxHeight;
        item.ThumbBoxWidth = w.ThumbBoxWidth;
        item.ThumbBoxHeight = w.ThumbBoxHeight;
        item.TrueColor = w.TrueColor;
        item.Dither = w.Dither;
    }
    ClaimAlbumFile(fProject.ProjectFileInAlbum(), s.AlbumFolder);
    // Saved after the loop above, so that the project in the album holds the new names, paths and
    // Published marks.
    fProject.SaveProjectInAlbum();
    // The album is written: the wizard reads as usual again before it says so.
    EndBuilding();
    if (Problems.empty()) {
        if (fCallbacks.Inform) fCallbacks.Inform(existed ? kWebAlbumUpdated : kWebAlbumCreated);
    } else if (fCallbacks.ShowError) {
        std::string text = "The Web Album was written, but not all of it:";
        for (const std::string& p : Problems) text += "\n" + p;
        // Only a picture left unwritten is made at the next update; music, a texture or a
        // description that was refused is refused again.
        bool picturesLeft = false;
        for (size_t i = 0; i < work.size(); ++i)
            if (!renderer.PictureDone[i] || !renderer.ThumbDone[i]) picturesLeft = true;
        if (picturesLeft) text += "\nThe pictures concerned are rendered again at the next update.";
        fCallbacks.ShowError(text);
    }
    // Reached with or without Problems; only a declined or aborted run, or an exception, ends
    // before the start page is opened.
    if (fCallbacks.OpenStartPage) fCallbacks.OpenStartPage(s.AlbumFolder + "index.htm");
}
