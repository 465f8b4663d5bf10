// The generation of a whole album folder from a project: folder tree, derived names and
// sizes, rendering of what changed, pages, scripts, support images, descriptions, and the
// project saved into the album.
#pragma once

#include <string>
#include <vector>

#include "webalbum/album_callbacks.h"
#include "webalbum/web_project.h"

// The messages of a generation.
inline constexpr const char* kWebAlbumRenameQuestion =
    "You modified the Title of your Album, do you just want to Change the folder name?";
inline constexpr const char* kWebAlbumUpdated = "The Web Album has been Updated!";
inline constexpr const char* kWebAlbumCreated =
    "The Web Album was Created successfully! The project of this album has been automatically saved in the album "
    "folder: you can reload it when you want to update changes to your Album";

class TWebAlbumGenerator {
public:
    TWebAlbumGenerator(TWebProject& project, TWebAlbumCallbacks callbacks);

    // Where the support images and the base slide-show script are, and where the wizard keeps
    // the descriptions it edits (both with a trailing '/').
    std::string RepositoryFolder;
    std::string TempFolder;

    // The whole generation. An error of a step ends it after the wizard's state is restored
    // and is passed on; no picture that was not written ends up published.
    void BuildAlbum();

    void BuildWorkList(TWebPicList& list) const;
    void BuildAudioList(TWebAudioList& list) const;
    int32_t ThumbBoxHeight(size_t index, int32_t thumbSize) const;

    bool Building() const { return fBuilding; }
    // What the last generation did.
    bool Aborted = false;
    int32_t RenderedPictures = 0;
    std::vector<std::string> Problems;

private:
    void Generate();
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
