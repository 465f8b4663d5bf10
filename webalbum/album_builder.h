// The generation of a whole album folder from a project: folder tree, derived names and
// sizes, rendering of what changed, pages, scripts, support images, descriptions, and the
// project saved into the album.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "webalbum/album_callbacks.h"
#include "webalbum/web_project.h"

// The messages of a generation.
inline constexpr const char* kWebAlbumRenameQuestion =
    "You modified the Title of your Album, do you just want to Change the folder name?";
// Asked, with the folder's name after it, before an album is written into a folder that
// exists and holds other things than this album.
inline constexpr const char* kWebAlbumForeignFolderQuestion =
    "This folder is not the folder of this Album: do you want to write the Web Album into it?";
inline constexpr const char* kWebAlbumUpdated = "The Web Album has been Updated!";
inline constexpr const char* kWebAlbumCreated =
    "The Web Album was Created successfully! The project of this album has been automatically saved in the album "
    "folder: you can reload it when you want to update changes to your Album";

// A file that a generation reads, copies into the album or removes, beyond the album's own.
enum class TWebFileUse { Read, Copy, Remove };
struct TWebFileAccess {
    TWebFileUse Use;
    std::string Path;
    bool operator==(const TWebFileAccess&) const = default;
};

class TWebAlbumGenerator {
public:
    TWebAlbumGenerator(TWebProject& project, TWebAlbumCallbacks callbacks);

    // Where the support images and the base slide-show script are, and where the wizard keeps
    // the descriptions it edits (both with a trailing '/').
    std::string RepositoryFolder;
    std::string TempFolder;
    // The names of the descriptions the wizard wrote into TempFolder (its WrittenDescriptions):
    // the only files taken from there, each removed (and its name dropped) once it is in the
    // album. Nothing else in TempFolder, the editor's work folder, is read or removed.
    std::set<std::string>* WizardDescriptions = nullptr;

    // The whole generation. An error of a step ends it after the wizard's state is restored
    // and is passed on; no picture that was not written ends up published.
    void BuildAlbum();

    void BuildWorkList(TWebPicList& list) const;
    void BuildAudioList(TWebAudioList& list) const;
    int32_t ThumbBoxHeight(size_t index, int32_t thumbSize) const;
    // What a generation of the project as it stands reads, copies or removes outside the files
    // it writes, by the rules the generation follows: picture sources, descriptions, music,
    // texture and presentation picture (never the program's own album images).
    std::vector<TWebFileAccess> FilesUsed() const;

    bool Building() const { return fBuilding; }
    // What the last generation did.
    bool Aborted = false;
    // The person answered No to writing into a folder that is not this album's: nothing was written.
    bool Declined = false;
    int32_t RenderedPictures = 0;
    std::vector<std::string> Problems;

private:
    void Generate();
    // Where item i's description comes from in step 9 (empty: none); fromWizard when it is the
    // wizard's file in TempFolder, which then goes.
    std::string DescriptionSource(size_t i, const TWebPicItem& work, bool& fromWizard) const;
    bool InWorkFolder(const std::string& path) const;
    // The wizard back in its normal state (once): Building false, the folder tree enabled.
    void EndBuilding();
    TWebProject& fProject;
    TWebAlbumCallbacks fCallbacks;
    bool fBuilding = false;
};

// Output extension, qualities and colour switches of a file format choice.
struct TWebOutputFormat {
    const char* Extension;
    int32_t PictureQuality;
    int32_t ThumbQuality;
    uint8_t TrueColor;
    uint8_t Dither;
};
TWebOutputFormat WebOutputFormat(uint8_t fileFormat, bool thumbFrame);
