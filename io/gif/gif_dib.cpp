/*
 * Converts bitmaps to a chosen pixel depth and hands out their rows. The reader converts the
 * caller's bitmap itself in its constructor. The writer leaves it alone until the first GetRow,
 * which makes BuildDIB take a converted copy of rows and colours; callers edit that copy, and the
 * destructor puts it back through WriteBackDIB. A writer whose rows were never asked for changes
 * nothing.
 */
#include "io/gif/gif_dib.h"

#include <cstring>

#include "io/gif/gif_image.h"
#include "io/gif/gif_reduce.h"

namespace {

int32_t BitsOfFormat(TPixelFormat format) {
    switch (format) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf24bit: return 24;
    default: throw GIFException(gif_text::kUnsupportedPixelFormat);
    }
}

}  // namespace

void FillBitmapInfoHeader(const TBitmap& bitmap, TBitmapInfoHeader& header, TPixelFormat format) {
    // A bitmap without picture has no description to copy: no width and height to use.
    if (bitmap.Empty()) throw GIFException(gif_text::kBitmapNotValid);
    header = TBitmapInfoHeader{};
    header.biWidth = bitmap.Width();
    header.biHeight = bitmap.Height();
    header.biBitCount = static_cast<uint16_t>(BitsOfFormat(format));
    // A row is padded to 32 bits: 5 pixels at 24 bits are 120 bits, so they take 16 bytes.
    header.biSizeImage = static_cast<uint32_t>(AlignedRowBytes(header.biWidth, header.biBitCount, 32)) *
                         static_cast<uint32_t>(std::abs(header.biHeight));
}

TDIBReader::TDIBReader(TBitmap& bitmap, TPixelFormat format) : TDIB(bitmap, format) {
    if (format == pf24bit)
        ConvertTo24Bit(bitmap);
    else
        bitmap.SetPixelFormat(format);
}

TDIBWriter::~TDIBWriter() {
    if (!fBuilt) return;
    // An exception must not leave a destructor, so a failed write-back is dropped here.
    try {
        WriteBackDIB();
    } catch (const Exception&) {
        // The bitmap keeps its old picture.
    }
}

void TDIBWriter::BuildDIB() {
    FillBitmapInfoHeader(fBitmap, fHeader, fPixelFormat);
    TBitmap copy;
    copy.Assign(fBitmap);
    if (fPixelFormat == pf24bit)
        ConvertTo24Bit(copy);
    else if (copy.PixelFormat() != fPixelFormat)
        copy.SetPixelFormat(fPixelFormat);
    const int32_t stride = AlignedRowBytes(fHeader.biWidth, fHeader.biBitCount, 32);
    fBits.assign(fHeader.biSizeImage, 0);
    // Rows are stored bottom-up: with height 3, the top row 0 lands at offset 2 * stride.
    for (int32_t y = 0; y < fHeader.biHeight; ++y)
        std::memcpy(fBits.data() + static_cast<size_t>(fHeader.biHeight - 1 - y) * stride, copy.ScanLine(y),
                    static_cast<size_t>(std::min(stride, copy.RowLength())));
    fColors.clear();
    for (int32_t i = 0; i < copy.PaletteLength(); ++i) fColors.push_back(copy.PaletteEntry(i));
    // Set last, so that a failure above leaves the writer unbuilt and the destructor writes
    // nothing back.
    fBuilt = true;
}

uint8_t* TDIBWriter::GetRow(int32_t row) {
    if (!fBuilt) BuildDIB();
    if (fBits.empty()) throw GIFException("Image has no DIB");
    if (row < 0 || row >= fHeader.biHeight) throw EInvalidGraphicOperation("Scan line index out of range");
    const int32_t stride = AlignedRowBytes(fHeader.biWidth, fHeader.biBitCount, 32);
    return fBits.data() + static_cast<size_t>(fHeader.biHeight - 1 - row) * stride;
}

void TDIBWriter::WriteBackDIB() {
    // The copy's rows (bottom-up) and colour table become the bitmap's picture.
    TBitmap result;
    result.SetPixelFormat(fPixelFormat);
    result.SetSize(fHeader.biWidth, fHeader.biHeight);
    if (!fColors.empty()) result.SetPaletteEntries(0, static_cast<int32_t>(fColors.size()), fColors.data());
    const int32_t stride = AlignedRowBytes(fHeader.biWidth, fHeader.biBitCount, 32);
    for (int32_t y = 0; y < fHeader.biHeight; ++y)
        std::memcpy(result.ScanLine(y), fBits.data() + static_cast<size_t>(fHeader.biHeight - 1 - y) * stride,
                    static_cast<size_t>(std::min(stride, result.RowLength())));
    // Assigned only once complete, so a failure above cannot leave a half-written picture.
    fBitmap.Assign(result);
}
