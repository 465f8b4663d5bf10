/*
 * Builds a one-image icon in memory from an 8-bit colour bitmap and a 1-bit mask, then hands it to
 * the stream in a single write. The checks come first, so a refused icon throws before the stream
 * gets a byte. Sizes are worked out before anything is appended, because the directory entry
 * precedes the image it measures. Saving to a file uses the same routine and commits only once it
 * has returned.
 */
#include "io/icon_writer.h"

#include <cstdint>
#include <vector>

#include "io/icon_layout.h"
#include "platform/exception.h"
#include "platform/replacing_file.h"
#include "platform/streams.h"

namespace {

constexpr int32_t kMaxIconSide = 256;
constexpr int32_t kColorTableEntries = 256;
constexpr int32_t kIconImageOffset = kIconHeaderSize + kIconDirEntrySize;

// The rows of a bitmap, bottom row first, as they lie in a device-independent bitmap.
void AppendRowsBottomUp(std::vector<uint8_t>& out, const TBitmap& bitmap) {
    for (int32_t y = bitmap.Height() - 1; y >= 0; --y) {
        const uint8_t* row = bitmap.ScanLine(y);
        // The sizes put in the headers use this same RowLength times the height, so they match
        // what is appended here.
        out.insert(out.end(), row, row + bitmap.RowLength());
    }
}

}  // namespace

void WriteIconStream(TjvIcon& /*writer*/, TStream& stream, const TIcon& icon, bool withSize) {
    const TBitmap& color = icon.Color;
    const TBitmap& mask = icon.Mask;
    // A directory byte cannot hold a side above 256.
    if (color.PixelFormat() != pf8bit || mask.PixelFormat() != pf1bit || color.Empty() ||
        mask.Width() != color.Width() || mask.Height() != color.Height() || color.Width() > kMaxIconSide ||
        color.Height() > kMaxIconSide)
        throw EInvalidGraphic("Bitmap image is not valid");

    const int32_t width = color.Width(), height = color.Height();
    const uint32_t colorHeaderSize = kDibInfoHeaderSize + 4 * kColorTableEntries;
    const uint32_t colorBytes = static_cast<uint32_t>(color.RowLength()) * static_cast<uint32_t>(height);
    const uint32_t maskBytes = static_cast<uint32_t>(mask.RowLength()) * static_cast<uint32_t>(height);
    // A 32 x 32 icon with rows of 32 and 4 bytes gives 1064 + 1024 + 128 = 2216.
    const uint32_t imageSize = colorHeaderSize + colorBytes + maskBytes;

    std::vector<uint8_t> out;
    if (withSize) {
        // The prefix leaves out its own four bytes: an image of 2216 gives 2216 + 22 = 2238.
        const uint32_t total = imageSize + kIconImageOffset;
        out.insert(out.end(), {uint8_t(total), uint8_t(total >> 8), uint8_t(total >> 16), uint8_t(total >> 24)});
    }
    AppendIconHeader(out, kIconTypeIcon, 1);
    TIconDirEntry entry;
    // 256 wraps to 0 here, while 255 stays 255.
    entry.Width = static_cast<uint8_t>(width & 0xFF);
    entry.Height = static_cast<uint8_t>(height & 0xFF);
    // The colour count field holds planes times bits of the colour image; planes and bits stay 0.
    entry.ColorCount = 8;
    entry.BytesInRes = imageSize;
    entry.ImageOffset = kIconImageOffset;
    AppendIconDirEntry(out, entry);

    TDibInfoHeader info;
    info.Width = width;
    info.Height = 2 * height;
    info.BitCount = 8;
    // Colour rows only, whereas BytesInRes also takes in the header, colour table and mask.
    info.SizeImage = colorBytes;
    AppendDibInfoHeader(out, info);
    for (int32_t i = 0; i < kColorTableEntries; ++i) {
        const TPaletteEntry c = color.PaletteEntry(i);
        AppendDibColor(out, c.peRed, c.peGreen, c.peBlue);
    }
    AppendRowsBottomUp(out, color);
    AppendRowsBottomUp(out, mask);
    stream.WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
}

void SaveIconToFile(TjvIcon& writer, const TIcon& icon, const std::string& fileName) {
    TReplacingFileStream file(fileName);
    WriteIconStream(writer, file, icon, false);
    file.Commit();
}
