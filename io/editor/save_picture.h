// The "Save Picture to file.." command without its window: the name, extension and filter
// entry the save dialog proposes, the parameters a save starts from (the editor's defaults,
// then the source file's), and the write itself, which goes to a new file in the target's
// folder, gets the source's EXIF there and only then replaces the target.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "io/io_param_types.h"

class TBitmap;
class TIEBitmap;
class TImvoraIO;
class TStream;

// The extensions a picture can be saved with; any other proposes ".bmp".
extern const std::vector<std::string> WritableFileExtensions;
// The save dialog's 16 filter entries ("description|mask|...").
extern const char kSavePictureFilter[];
// The software text put into the EXIF block of a saved JPEG.
extern const char kSavedPictureSoftware[];

// The extension (with its dot) a save proposes for the current file: its own when
// writable, else ".bmp" (also for an empty one).
std::string ProposedSaveExtension(const std::string& currentFileName);
// The name part of the current file with the proposed extension.
std::string ProposedSaveFileName(const std::string& currentFileName);
// The filter entry (from 1) of an extension; 0 when no entry stands for it.
int32_t SaveFilterIndexOfExtension(const std::string& ext);

// The proposed JPEG quality: the remembered one, never below 90.
int32_t ProposedJpegQuality(int32_t lastJpegQuality);
// The first icon image's size from the average of width and height (64, 32 or 16).
TIOIcoSize DefaultIconSize(int32_t width, int32_t height);
// The first icon image's size when writing: 64 or 32 only when the picture is at least that
// large both ways, else 16.
TIOIcoSize WrittenIconSize(int32_t width, int32_t height);

// What a save starts from: the picture's size and resolution and the remembered quality.
struct TSavePictureDefaults {
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t DpiX = 0;
    int32_t DpiY = 0;
    int32_t LastJpegQuality = 92;
};

// The editor's defaults; nothing happens when io is nil. Each axis keeps its own resolution.
void SetDefaultSaveParams(TImvoraIO* io, const TSavePictureDefaults& defaults);
// The source file's parameters in place of io's (resolution, quality, EXIF, IPTC, profiles),
// with orientation 1: the editor loaded the picture upright. Nothing happens when io is nil
// or sourceFileName names no file, and the defaults hold when the file cannot be read.
void ReadSourceFileParams(TImvoraIO* io, const std::string& sourceFileName, const TSavePictureDefaults& defaults);

// The file the next save of the picture takes its parameters and EXIF from, once it was
// written to writtenFile: that file, unless it carries no EXIF block while source does (a
// PNG or BMP copy of a camera photo); then source stays, so that a later JPEG or TIFF save
// keeps the camera's EXIF.
std::string SourceAfterSave(const std::string& source, const std::string& writtenFile);

// Why fileName cannot be saved, in the user's words ("the folder is read-only", ...); empty
// when nothing stands in the way that can be seen before writing.
std::string SaveRefusal(const std::string& fileName);
// "Cannot save "<fileName>": <reason>": every failed save names the file the user chose and
// why, never a temporary file of the program's.
std::string CannotSaveMessage(const std::string& fileName, const std::string& reason);

// One save of the composed picture: the engine the dialog works on, with the defaults and
// then the source's parameters, and the write.
class TPictureSave {
public:
    TPictureSave(const TBitmap& composed, const std::string& sourceFileName, const TSavePictureDefaults& defaults);
    ~TPictureSave();
    TPictureSave(const TPictureSave&) = delete;
    TPictureSave& operator=(const TPictureSave&) = delete;

    TImvoraIO& IO() { return *fIO; }
    int32_t JpegQuality() const;
    // Writes the picture to fileName by its extension, without colour profile and with the
    // icon size the picture allows; a JPEG gets the source's EXIF with the program's software
    // text. The target is replaced only by a complete file; on failure it stays as it was,
    // no temporary file is left, and EInOutError tells why in a CannotSaveMessage.
    void Write(const std::string& fileName);

private:
    void WriteChecked(const std::string& fileName);
    // The picture encoded into a file of the work folder, which encoded reads (its name is
    // gone already); false when that could not be done (the work folder may be full).
    bool EncodeInWorkFolder(const std::string& fileName, std::unique_ptr<TStream>& encoded);

    const TBitmap& fComposed;
    std::string fSourceFileName;
    std::unique_ptr<TIEBitmap> fBitmap;
    std::unique_ptr<TImvoraIO> fIO;
};
