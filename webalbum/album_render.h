// The album's pictures and thumbnails, rendered from their sources with rotation, the
// one-click correction, gradient frames and soft shadows, and the support images of the
// album's "other" folder.
#pragma once

#include <string>
#include <vector>

#include "webalbum/album_callbacks.h"
#include "webalbum/web_project.h"

class TBitmap;

// A 24-bit picture of the file; a white 300 by 300 picture when the file is missing or
// cannot be read.
void LoadSourcePicture(TBitmap& bitmap, const std::string& fileName);
void ApplyQuickFix(TBitmap& bitmap);
// 1 right by 90 degrees, 2 left by 90 degrees, 3 by 180 degrees; other values change nothing.
void RotatePicture(TBitmap& bitmap, uint8_t rotation);
void ApplyDropShadow(TBitmap& bitmap, TColor colour);

// Whether path names something inside folder (trailing '/'), by its text once "." and ".."
// are resolved, or by where its links lead.
bool WebPathLiesIn(const std::string& path, const std::string& folder);
// Copies a regular file into the album: a link is not followed (neither the source nor a link
// standing where the copy goes), and the copy replaces its target only once complete. Empty on
// success, else why nothing was copied.
std::string CopyPlainFile(const std::string& source, const std::string& target);
// Whether path is a regular file that is no link.
bool IsPlainFile(const std::string& path);

// Renders the pictures of one generation. Failures are collected, not thrown: a picture
// whose source is missing or whose file could not be saved keeps Published 0.
class TWebAlbumRenderer {
public:
    TWebAlbumRenderer(TWebProject& project, const TWebAlbumCallbacks& callbacks, std::string repositoryFolder)
        : fProject(project), fCallbacks(callbacks), fRepository(std::move(repositoryFolder)) {}

    // The two render loops; false when the abort request stopped them. Each item that was
    // written completely is added to Rendered.
    bool RenderPictures(TWebPicList& work);
    bool RenderThumbnails(TWebPicList& work);

    // list may be null (the presentation picture): no correction, rotation or original copy.
    void RenderPicture(TWebPicList* list, int32_t index, TBitmap& bitmap, int32_t& width, int32_t& height,
                       const std::string& sourcePath, int32_t maxWidth, int32_t maxHeight, uint8_t rotation,
                       bool framed, bool& ok);
    void RenderThumbnail(TWebPicList* list, int32_t index, TBitmap& bitmap, int32_t& width, int32_t& height,
                         const std::string& sourcePath, int32_t boxWidth, int32_t boxHeight, uint8_t rotation,
                         bool framed, bool& ok);
    void DrawPictureFrame(TBitmap& bitmap, int32_t a, int32_t b);
    void DrawThumbFrame(TBitmap& bitmap, int32_t a, int32_t b);
    // The support images; throws EInOutError when a navigation image is missing or an image
    // cannot be saved.
    void WriteOtherFolder();

    // The editor's work folder (trailing '/'): no picture or texture is read from it.
    std::string WorkFolder;
    // Items whose source was missing, and files that could not be saved (with the reason).
    std::vector<std::string> MissingSources;
    // Sources in the work folder, which were not read.
    std::vector<std::string> RefusedSources;
    std::vector<std::string> SaveErrors;
    // Per item: the picture, and the thumbnail, were written in this generation.
    std::vector<bool> PictureDone, ThumbDone;

private:
    // A source that exists and may be read; one in the work folder is noted as refused.
    bool Readable(const std::string& path);
    bool SaveItemPicture(TBitmap& bitmap, const std::string& fileName, int32_t quality, const TWebPicItem& item);
    TWebProject& fProject;
    const TWebAlbumCallbacks& fCallbacks;
    std::string fRepository;
};

// The original copy's name: the picture's name with "_or" before its extension.
std::string OriginalCopyName(const std::string& picturePath);
