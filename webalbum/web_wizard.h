// The web album builder's work on its project that needs no window: which listed files are
// ticked, importing files as pictures, titles, order, rotation and correction, descriptions,
// and what each change of an album setting does to the pictures already rendered (a change
// that alters the rendered pictures marks them unpublished, so the next generation renders
// them again). The builder window calls one of these per control change.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "webalbum/web_project.h"

class TWebWizard {
public:
    TWebWizard();

    TWebProject Project;
    // Where descriptions are kept until a generation moves them into the album (trailing '/'):
    // the editor's work folder, which holds the editor's own files too.
    std::string TempFolder;
    // Where albums go when a loaded project's folder is no folder here (trailing '/').
    std::string AlbumsFolder;
    // Set while the settings are copied into the controls: the changes that would mark
    // pictures unpublished then do nothing.
    bool LoadingControls = false;

    // ---- the picture step
    // The ticks of a folder's files after it was listed: files already in the album and
    // unchanged on disk are left unticked; an empty album ticks them all.
    std::vector<bool> ChecksAfterListing(const std::vector<std::string>& listed) const;
    // Imports files (full paths): a file already in the album and unchanged is left alone, one
    // in the album but changed is marked unpublished, any other is appended with its title
    // taken from its name. Returns the indexes (into files) of the appended ones.
    std::vector<size_t> ImportFiles(const std::vector<std::string>& files);
    // Takes the titles of the grid (one per picture); a title whose length changed by more
    // than 100 characters marks its picture unpublished.
    void SyncTitles(const std::vector<std::string>& titles);
    // Sorts the pictures by title, locale-aware and case-sensitive.
    void SortPictures();
    void SwapPictures(size_t a, size_t b);
    void DeletePicture(size_t index);
    // Rotation 0 none, 1 right 90, 2 left 90, 3 180 degrees.
    void SetRotation(size_t index, uint8_t rotation);
    void SetQuickFix(size_t index, bool quickFix);
    void SetRotationForAll(uint8_t rotation);
    void SetQuickFixForAll(bool quickFix);
    // The file the description editor reads and writes for a picture.
    std::string MemoFileOf(size_t index) const;
    // The description's text: what this builder wrote for the picture, else the album's
    // description (a file of its "memos" folder); empty when there is neither. No other file
    // is read, whatever a loaded project names.
    std::string ReadMemo(size_t index) const;
    // Writes the description into the work folder under a name of the builder's own: a file
    // of that name that this builder did not write (one of the editor's) gives the picture
    // another name. Throws EInOutError when the file cannot be written.
    void WriteMemo(size_t index, const std::string& text);
    // The names of the descriptions this builder wrote into the work folder and that no
    // generation took yet: the only files a generation takes from there (and removes).
    std::set<std::string>& WrittenDescriptions() { return fWrittenMemos; }

    // ---- the settings steps
    // The album folder as typed: an empty text changes nothing; otherwise the text is given a
    // trailing '/', and the pictures are marked unpublished when the folder changed. Returns
    // the text the edit should show.
    std::string SetOutputFolder(const std::string& text);
    void SetAlbumTitle(const std::string& title) { Project.Settings.AlbumTitle = title; }
    void SetLayout(uint8_t screenSize, uint8_t fileFormat);
    void SetThumbLayout(uint8_t orientation, int32_t thumbSize);
    void SetFitToScreen(bool fit);
    void SetLinkOriginals(bool link);
    // The frames and shadows of pictures and thumbnails.
    struct TFrames {
        bool PictureFrame;
        uint8_t PictureFrameMode;
        bool PictureShadow;
        bool ThumbFrame;
        uint8_t ThumbFrameMode;
        bool ThumbShadow;
    };
    void SetFrames(const TFrames& frames);
    // Ticking the EXIF box ticks the memo box too; returns the memo box's state.
    bool SetMemo(bool useMemo, bool showExif);
    void SetBackColor(TColor color);
    void SetFontColor(TColor color);
    // The music: one entry when the file exists, none otherwise.
    void SetMusic(const std::string& fileName);

    // Loads a project file (TWebProject::LoadProject, which throws as it says) and makes it
    // the builder's: an output folder that is no folder here becomes the albums folder; a
    // description named anywhere but in the album (or among this builder's own) is left out,
    // as is any music but the first; notes gets a line for each of these, and for music, a
    // texture or a presentation picture that the album would copy from outside the project
    // file's folder, by where the file really is (through any links, named then too). False for
    // a file that is not a project.
    bool LoadProject(const std::string& fileName, std::vector<std::string>& notes);
    // After a project was loaded: pictures whose files changed are refreshed and marked
    // unpublished, missing ones marked unpublished.
    void CheckPicturesAfterLoad();

private:
    // The description names of the pictures, each as often as pictures have it.
    std::multiset<std::string> MemoNames() const;
    // A description path in the work folder whose name is not among taken (nor a file there the
    // builder did not write); the name is added to taken.
    std::string UniqueMemoPath(const std::string& sourceName, std::multiset<std::string>& taken) const;
    // Gives p a description name of its own, its old name leaving taken.
    void RenameMemo(TWebPicItem& p, std::multiset<std::string>& taken) const;
    // A description name in the work folder that is a file this builder did not write.
    bool IsForeignWorkFile(const std::string& name) const;
    std::set<std::string> fWrittenMemos;
};

// The messages of the builder.
inline constexpr const char* kWebImportAtLeastOne = "You have to Import at Least one file!";
inline constexpr const char* kWebClearListQuestion = "Do you want to Clear the List?";
inline constexpr const char* kWebMissingSource = "Cannot found Source Picture";
