// The program's own save dialog without its window: the formats it offers, the name rules,
// the per-format options turned into the writer's parameters, the trial save that tells
// the file's size, and the save itself with the source's EXIF.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/vcl_bitmap.h"

class TIOParamsVals;

// The format box: BMP, JPG, GIF, PNG, TIF, PCX, ICO.
inline constexpr int32_t kSaveFormatCount = 7;
extern const std::array<const char*, kSaveFormatCount> kSaveFormatCaptions;
enum TSaveFormatIndex : int32_t { sfBmp, sfJpg, sfGif, sfPng, sfTif, sfPcx, sfIco };
// The BMP depths in the order of their buttons.
enum TBmpDepth : int32_t { bd32, bd24, bd16, bd8 };

// ".bmp" for index 0 and any index out of the list, ".jpg", ".gif", ".png", ".tif", ".pcx",
// ".ico".
std::string ChosenExtension(int32_t formatIndex);
// The format of a file name's extension (".BMP" ... ".ICO", any case); -1 for any other.
int32_t SaveFormatOfFile(const std::string& fileName);
// True for an extension (with its dot, any case) of a picture format the program reads or
// writes.
bool IsKnownPictureExtension(const std::string& ext);
// The typed name as the name box shows it with the chosen extension: a known picture
// extension other than the chosen one is replaced; any other ending (a date, a version) is
// part of the name and stays.
std::string NameForExtension(const std::string& typed, const std::string& ext);
// The typed name without its picture extension.
std::string NameWithoutPictureExtension(const std::string& typed);
// The file a save writes: the typed name in folder (which ends in "/") with the chosen
// extension; a typed absolute path names its own folder.
std::string SaveTargetPath(const std::string& folder, const std::string& typed, const std::string& ext);

struct TSaveOptions {
    int32_t Format = sfBmp;
    int32_t BmpDepth = bd24;
    int32_t JpegQuality = 100;
    int32_t GifBits = 8;
    bool GifDither = false;
    bool GifTransparent = false;
    bool Png256 = false;
    bool Ico256 = false;
    int32_t IcoSizeIndex = 1;  // 16, 32, 48 or 64 pixels
    int32_t DpiX = 0, DpiY = 0;
};

// " Kbytes: " and the size in kilobytes, halves to even.
std::string TrialSizeLabel(int64_t bytes);
// "Compression:  " and width x height x 3 / (size + 1), halves to even, then ":1".
std::string CompressionLabel(int32_t width, int32_t height, int64_t bytes);

// The BMP depth: 32, 24 or 16 bits, or 8 bits with a 256-colour palette computed for the
// picture. Other formats leave the picture alone.
void ApplyBmpDepth(TBitmap& bitmap, const TSaveOptions& options);
// The writer's parameters for the options and the picture's pixel format.
void SetOutputParams(TIOParamsVals& params, const TSaveOptions& options, TPixelFormat format);

// Writes picture (a copy is changed by the BMP depth) to fileName with the options. The
// target is replaced only by a complete file; a failure leaves it as it was and throws with
// the reason. gifLzw: the GIF library codes with LZW.
void WritePictureWithOptions(const TBitmap& picture, const std::string& fileName, const TSaveOptions& options,
                             bool gifLzw);

struct TTrialResult {
    bool Done = false;      // false when cancelled or failed
    std::string Error;      // why it failed
    int64_t Size = 0;
    std::string SizeLabel;
    std::string CompressionText;  // JPG only
    std::unique_ptr<TBitmap> Preview;  // when asked for
};

// Writes the picture to the work folder as "%temp" + the extension, measures it, reads it
// back for the preview when asked, and removes it. cancel, when set during the run, ends it
// early with Done false.
TTrialResult TrialSave(const TBitmap& picture, const TSaveOptions& options, const std::string& workDir,
                       bool wantPreview, bool gifLzw, const std::atomic<bool>* cancel = nullptr);

// The final save: written as WritePictureWithOptions does; when sourceFileName names a JPEG
// with EXIF and the target is a JPEG, the source's EXIF goes into it with the program's
// software text.
void SavePictureAs(const TBitmap& picture, const std::string& fileName, const TSaveOptions& options,
                   const std::string& sourceFileName, bool gifLzw);
