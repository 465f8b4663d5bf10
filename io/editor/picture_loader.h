// The editor's way into pictures: any readable file becomes a 24-bit VCL bitmap, camera-RAW
// files first get their import options, and a few small helpers load PNG and BMP files with
// alpha, keep bitmaps in BMP memory streams and copy a rectangle of the screen.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/exception.h"

class TBitmap;
class TMemoryStream;
class TIniFile;
class TIOParamsVals;

// A file that no reader could turn into a picture (unknown or broken format, or a camera-RAW
// file no plug-in claimed). The caller shows the message; the bitmap is left as it was.
class EPictureNotLoaded : public Exception {
public:
    using Exception::Exception;
};

// ---- camera-RAW options ----

// Shows the RAW import form modally and returns true on OK. Set at start-up by the editor
// (the form lives with the windows); tests script it. Not set: the form counts as cancelled.
using TRawImportFormHook = std::function<bool()>;
void SetRawImportFormHook(TRawImportFormHook hook);

// Options is empty unless FileName has a camera-RAW extension; then the file name goes to the
// ini file and, unless "Keep_Settings" is on, the form is asked. With "Keep_Settings" on, or
// after OK, the option text is built from the stored settings. Other files never touch the
// ini file.
void AskRawImportOptions(const std::string& fileName, std::string& options);
// The option text of the "RawImport_General" section: "-H 2 -C 0.9990 1.0010 -n 100", with
// a full stop as decimal separator in every locale.
void BuildRawImportOptionString(const TIniFile& ini, std::string& options);
void SetRawImportParams(TIOParamsVals& params, const std::string& extraParams, bool quickInterpolate,
                        bool halfSize);

// ---- loading ----
//
// Every load below gives the picture upright, as viewers show it: a file whose EXIF or TIFF
// orientation says it is stored turned or mirrored is turned by the reader on the way in.

// Page pageIndex of the file into bitmap as pf24bit; dpi receives the horizontal resolution.
// applyIcc says whether the file's colour profile is applied (the process-wide default when
// not given, so that threads loading at the same time need not share a switch). Throws
// EPictureNotLoaded when nothing could be read, and passes reader errors on; bitmap is
// unchanged then. Partly transparent pixels are put on white; transparent, when given, says
// whether there were any.
void OpenPictureFile(TBitmap& bitmap, int32_t pageIndex, const std::string& fileName, int32_t& dpi,
                     const std::string& rawOptions, int applyIcc = -1, bool* transparent = nullptr);
// A first look at a large JPEG while OpenPictureFile decodes it whole: the picture decoded at
// the strongest reduction (a half, a quarter or an eighth of each side) that still gives it
// at least the size it has when fitted into boxWidth x boxHeight, standing either way. It
// comes through the same steps as OpenPictureFile (colour profile, the picture turned
// upright as the open turns it), so it looks as the open's picture reduced. fullWidth,
// fullHeight and dpi receive what OpenPictureFile will give. False, with nothing changed,
// for other files, for pictures that need no reduction to fill the box, and for pictures
// too large for the memory; read errors are thrown as OpenPictureFile throws them.
bool OpenReducedJpeg(TBitmap& bitmap, const std::string& fileName, int32_t boxWidth, int32_t boxHeight,
                     int32_t& fullWidth, int32_t& fullHeight, int32_t& dpi, int applyIcc = -1);
// The first picture of the file as pf24bit, with transparent icon pixels white. Errors as
// OpenPictureFile.
void LoadPictureToBitmap(TBitmap& bitmap, const std::string& fileName, const std::string& rawOptions,
                         int applyIcc = -1);
// A PNG with an alpha channel (RGBA, grey with alpha, or a palette with tRNS) becomes pf32bit
// with 255 - alpha in each fourth byte; any other PNG leaves bitmap empty.
void LoadPngWithAlpha(TBitmap& bitmap, const std::string& fileName);
void LoadBitmapAs32Bit(TBitmap& bitmap, const std::string& fileName);

// The bitmap in BMP file form at the start of the stream, which ends with it.
void StoreBitmapInStream(const TBitmap& bitmap, TMemoryStream& stream);
// The same bytes as StoreBitmapInStream, written straight into fileName (replaced only once
// complete) without a copy of the picture in memory. Throws as TReplacingFileStream does.
void StoreBitmapInFile(const TBitmap& bitmap, const std::string& fileName);
void RestoreBitmapFromStream(TBitmap& bitmap, TMemoryStream& stream);

// Copies that rectangle of the screen into bitmap; nothing for a zero size, without a
// screen, or where the system refuses the grab.
void CaptureScreenArea(int32_t x, int32_t y, int32_t width, int32_t height, TBitmap& bitmap);
