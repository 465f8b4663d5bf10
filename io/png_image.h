// The editor's own PNG picture: the rows of a PNG file with its header values, palette,
// texts and time, read and written through libpng, and exchanged with VCL bitmaps. In the
// program's 32-bit bitmaps the fourth byte of a pixel is its transparency (0 opaque, 255
// fully transparent); in a PNG it is alpha, 255 minus that byte. TPngGraphic wraps the
// picture as a graphic class; several graphics share one picture.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/colors.h"
#include "platform/graphic.h"
#include "platform/object.h"

class TBitmap;
class TCanvas;
class TStream;

struct TPngRGB {
    uint8_t Red = 0, Green = 0, Blue = 0;
};

class TPngImage : public TObject {
public:
    TPngImage() = default;

    int32_t BitDepth = 0;   // of the rows held: loading makes 16-bit samples 8-bit
    int32_t Channels = 0;
    int32_t ColorType = 2;  // of the rows held: 0 gray, 2 RGB, 3 palette, 4 gray and alpha, 6 RGBA
    int32_t Height = 0;
    int32_t Width = 0;
    int32_t InterlaceType = 0;
    int32_t CompressionType = 0;
    int32_t FilterType = 0;
    int32_t Filters = 56;  // none, sub and up
    TColor BackgroundColor = 0;
    bool Transparent = false;
    int32_t RowBytes = 0;
    double FileGamma = 0.0;
    double ScreenGamma = 2.2;
    int32_t Passes = 0;
    int32_t CompressionLevel = 3;
    std::vector<uint8_t> Pixels;  // RowBytes x Height, top row first
    std::vector<uint8_t*> Rows;
    std::string Author, Description, Software, Title;
    std::vector<std::string> TextList;  // "keyword=text" of every text chunk read
    double Time = 0;                    // days since 30 December 1899
    TProgressEvent OnProgress;
    bool ExpandToRGB = true;
    std::array<TPngRGB, 256> Palette{};
    int32_t PaletteCount = 0;

    // Throws EInvalidGraphic("Is not a valid PNG !") for another signature and for a file
    // libpng cannot read, whose picture it leaves as it was.
    void LoadFromStream(TStream& stream);
    void LoadFromFile(const std::string& fileName);
    // Throws EInvalidGraphic for an image that holds no rows (never loaded nor assigned).
    void SaveToStream(TStream& stream);
    // The file is replaced only once the new one is complete.
    void SaveToFile(const std::string& fileName);
    // Puts the rows into bitmap at (x, y), enlarging it as needed; its pixel format follows
    // Channels (1: pf8bit, 2: pf16bit, 3: pf24bit, 4: pf32bit with the transparency byte).
    void CopyToBitmap(TBitmap& bitmap, int32_t x, int32_t y);
    // Takes size and pixels from a pf8bit (gray, or palette unless it is the gray ramp),
    // pf24bit or pf32bit bitmap; EInvalidGraphicOperation("Unsupported bitmap format") else.
    void AssignBitmap(TBitmap& bitmap);
    // The picture at (0, 0) of canvas.
    void Draw(TCanvas& canvas);

    // The number of graphics sharing the picture.
    int32_t RefCount() const { return fRefCount; }
    void AddRef() { ++fRefCount; }
    // The references left.
    int32_t Release() { return --fRefCount; }

private:
    void AllocateRows();
    void ReportRow(uint32_t row, int32_t height);

    int32_t fRefCount = 1;
    // Loaded rows hold the transparency byte; assigned rows hold alpha.
    bool fAlphaInverted = false;
    uint64_t fLastReport = 0;
    int32_t fProgressHeight = 0;  // rows of the picture being read
};

class TPngGraphic : public TGraphic {
public:
    TPngGraphic();
    ~TPngGraphic() override;

    TPngImage* Image() const { return fImage.get(); }
    // Shares source's picture; a graphic of another class is refused.
    void Assign(TObject* source);
    bool Empty() const override { return !fImage; }
    int32_t Width() const override { return fImage ? fImage->Width : 0; }
    int32_t Height() const override { return fImage ? fImage->Height : 0; }
    // Throw EInvalidGraphicOperation("Cannot set width on a TPngGraphic") and
    // ("Cannot set height on a TPngGraphic").
    void SetWidth(int32_t value) override;
    void SetHeight(int32_t value) override;
    bool Equals(const TGraphic* other) const override;
    // Draws at the canvas's (0, 0); the rectangle is not used.
    void Draw(TCanvas& canvas, const TRect& rect) override;
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName);
    // Throw EInvalidGraphicOperation("Cannot load a TPngGraphic from the Clipboard") and
    // ("Cannot save a TPngGraphic to the Clipboard").
    void LoadFromClipboardFormat(uint16_t format, const std::vector<uint8_t>& data);
    void SaveToClipboardFormat(uint16_t& format, std::vector<uint8_t>& data);

private:
    void ReleaseImage();
    std::shared_ptr<TPngImage> fImage;
};
