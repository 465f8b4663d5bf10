/*
 * Gives passes over a picture row addresses that stay usable together, puts a result picture in
 * the original's place, and turns a colour into pixel bytes. A row table changes the picture's
 * access mode for its lifetime and pins the rows if they live in a temporary file. Release must
 * come before destruction if a failed write back is to reach the caller, since the destructor
 * swallows it.
 */
#include "imaging/work_rows.h"

#include <cstring>

#include "imaging/color_ops.h"
#include "imaging/ie_bitmap.h"
#include "imaging/quantizer.h"
#include "platform/exception.h"

namespace {
// Gives back the rows an unfinished pass pinned. The pass is failing already and its
// exception is on its way to the caller; a second failure while the rows are written back
// must not replace it (or end the program from a destructor).
void DropPinnedRows(TIEBitmap& bitmap) noexcept {
    try {
        bitmap.UnmapAllRows();
    } catch (const Exception&) {
    }
}
}  // namespace

TIERowTable::TIERowTable(TIEBitmap& bitmap, TIEDataAccess access)
    : fBitmap(bitmap), fSavedAccess(bitmap.Access()), fRows(static_cast<size_t>(bitmap.Height()), nullptr) {
    bitmap.SetAccess(access);
    fPinned = bitmap.Location() == ieInTempFile;
    try {
        for (int32_t y = 0; y < bitmap.Height(); ++y) {
            fRows[static_cast<size_t>(y)] = fPinned ? bitmap.PinScanline(y) : bitmap.GetScanline(y);
            if (!fRows[static_cast<size_t>(y)]) throw EReadError("Stream read error");
        }
    } catch (...) {
        // A constructor that throws gets no destructor call, so the pins and the access mode are
        // undone here.
        DropPinnedRows(bitmap);
        bitmap.SetAccess(fSavedAccess);
        throw;
    }
}

TIERowTable::~TIERowTable() {
    // Rows are still pinned only when an exception left the work unfinished.
    if (fPinned && !fRows.empty()) DropPinnedRows(fBitmap);
    fBitmap.SetAccess(fSavedAccess);
}

void TIERowTable::Release() {
    if (fPinned) fBitmap.UnmapAllRows();
    // Reached only once the write back has succeeded. After a throw the table stays filled, which
    // tells the destructor to drop the pins.
    fRows.clear();
}

void InstallPicture(TIEBitmap& picture, TIEBitmap& result) {
    // An empty result leaves picture as it was.
    if (&picture == &result || result.IsEmpty()) return;
    const bool handOver = !picture.HasAlphaChannel() && !result.HasAlphaChannel() && picture.Location() != ieTBitmap &&
                          !picture.WrapsMemory() && picture.Location() == result.Location() &&
                          picture.RowAlignment() == result.RowAlignment();
    if (!handOver) {
        picture.AssignImage(&result);
        return;
    }
    // Read before the move and set again after it, so picture keeps its own values whatever comes
    // with the storage.
    const uint8_t ditherMode = picture.DitherMode();
    const int64_t threshold = picture.FileThreshold();
    result.MoveStorageTo(picture);
    picture.SetDitherMode(ditherMode);
    picture.SetFileThreshold(threshold);
    picture.SetFull(false);
}

// One zero channel is enough for black: pure red (255, 0, 0) gives false, while the almost black
// (1, 1, 1) gives true.
bool ColorToWhiteBit(TColor colour) {
    const TBGRTriple c = ColorToTRGB(colour);
    return c.rgbtRed != 0 && c.rgbtGreen != 0 && c.rgbtBlue != 0;
}

int32_t ColorToPixelBytes(TIEPixelKind kind, TColor colour, const TBGRTriple* palette, int32_t paletteLength,
                          uint8_t out[8]) {
    const TBGRTriple c = ColorToTRGB(colour);
    const int32_t level = RGBToGrayLevel(c);
    switch (kind) {
    case ie8g: out[0] = ClampToByte(level); return 1;
    case ie8p:
        out[0] = static_cast<uint8_t>(
            palette && paletteLength > 0
                ? FindNearestPaletteColor(std::span<const TBGRTriple>(palette, static_cast<size_t>(paletteLength)), 0,
                                          paletteLength, c)
                : 0);
        return 1;
    case ie16gray: {
        // 257 spreads 0..255 over the full 16 bits: 255 becomes 65535 and 128 becomes 32896
        // (0x8080). The copy by memcpy spares out any alignment demand.
        const uint16_t w = static_cast<uint16_t>(ClampToByte(level) * 257);
        std::memcpy(out, &w, 2);
        return 2;
    }
    case ie32f: {
        const float f = static_cast<float>(ClampToByte(level) / 255.0);
        std::memcpy(out, &f, 4);
        return 4;
    }
    case ie24RGB:
        out[0] = c.rgbtBlue;
        out[1] = c.rgbtGreen;
        out[2] = c.rgbtRed;
        return 3;
    case ie32bgrx:
        out[0] = c.rgbtBlue;
        out[1] = c.rgbtGreen;
        out[2] = c.rgbtRed;
        out[3] = 0;
        return 4;
    case ieCMYK: {
        const TCMYKQuad q = RGBToCMYK(c);
        std::memcpy(out, &q, 4);
        return 4;
    }
    case ieRGB48: {
        const TRGB48Triple w{static_cast<uint16_t>(c.rgbtRed * 257), static_cast<uint16_t>(c.rgbtGreen * 257),
                             static_cast<uint16_t>(c.rgbtBlue * 257)};
        std::memcpy(out, &w, 6);
        return 6;
    }
    case ieCIELab: {
        const TCIELabTriple l = RGBToCIELab(c);
        std::memcpy(out, &l, 3);
        return 3;
    }
    // Nothing is written to out here, so a caller must check for 0 before using the bytes.
    default: return 0;
    }
}

bool RowsRunUpward(TIEBitmap& bitmap) {
    // Tested first, so that no row of a file-backed picture is fetched just to compare addresses;
    // a single row has no direction.
    if (bitmap.Location() == ieInTempFile || bitmap.Height() < 2) return false;
    return bitmap.GetScanline(bitmap.Height() - 1) < bitmap.GetScanline(0);
}
