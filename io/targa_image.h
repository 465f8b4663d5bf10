// The editor's Targa graphic: a picture and its alpha mask as two 32-bit bitmaps (the mask
// holds each pixel's alpha in blue, green and red), read from any Targa file and written as
// an uncompressed or run-length coded true-colour file as SaveFormat and PixelMode say.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "io/tga_format.h"
#include "platform/graphic.h"

class TBitmap;
class TCanvas;
class TStream;

class TTarga : public TGraphic {
public:
    // The clipboard format of Targa data: a 4-byte little-endian length, then the file.
    static constexpr uint16_t kClipboardFormat = 20;

    TTarga();
    ~TTarga() override;

    // Both are kept 32-bit: a bitmap of another format assigned into them is converted.
    TBitmap& Bitmap() { return *fBitmap; }
    TBitmap& AlphaMask() { return *fAlphaMask; }
    // Unless mask is the alpha mask itself, the mask takes its picture (nullptr empties it).
    void SetAlphaMask(TBitmap* mask);

    // The header of the last file read.
    uint8_t IdLength = 0, ColorMapType = 0, ImageType = 0;
    uint16_t ColorMapFirst = 0, ColorMapLength = 0;
    uint8_t ColorMapEntrySize = 0;
    uint16_t XOrigin = 0, YOrigin = 0;
    uint16_t FileWidth = 0, FileHeight = 0;
    uint8_t PixelDepth = 0;
    uint8_t AlphaBits = 0;
    bool TopToBottom = false, RightToLeft = false;
    std::string ImageId;
    TTgaPalette ColorMap{};
    // 0 gray, 1 16-bit, 2 24-bit, 3 32-bit with alpha.
    uint8_t PixelMode = 0;
    bool HasAlpha = false;
    // 0 none, 1 colour-mapped, 2 true colour, 3 gray, 4 to 6 the same run-length coded;
    // 5 writes a run-length coded 24-bit file, anything else an uncompressed one.
    uint8_t SaveFormat = 0;

    void Assign(TObject* source);
    void Changed() override;
    bool Empty() const override;
    // The header's size, 0 until a file was read.
    int32_t Width() const override { return FileWidth; }
    int32_t Height() const override { return FileHeight; }
    void SetWidth(int32_t) override {}
    void SetHeight(int32_t) override {}
    bool Equals(const TGraphic* other) const override { return other == this; }
    // Stretches the picture into rect.
    void Draw(TCanvas& canvas, const TRect& rect) override;
    // A file that is no Targa picture or ends early throws EInvalidGraphic.
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    void LoadFromFile(const std::string& fileName);
    // A name ending in ".BMP" (any case) saves the picture as a BMP file; the file is
    // replaced only once the new one is complete.
    void SaveToFile(const std::string& fileName);
    // Graphic streaming: the class name with a length byte, then the picture as a 32-bit
    // Targa file (or, when reading, a BMP file where one follows).
    void WriteData(TStream& stream);
    void ReadData(TStream& stream);
    void SaveToClipboardFormat(uint16_t& format, std::vector<uint8_t>& data);
    // Only format 20 with data; anything else is left alone.
    void LoadFromClipboardFormat(uint16_t format, const std::vector<uint8_t>& data);

private:
    void KeepThirtyTwoBits(TBitmap& bitmap);

    std::unique_ptr<TBitmap> fBitmap;
    std::unique_ptr<TBitmap> fAlphaMask;
    bool fConverting = false;
};
