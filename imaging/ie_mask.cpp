/*
 * Stores a selection as a bottom-up raster of 1 or 8 bits per pixel, draws pixels, spans and
 * polygons into it, shifts it, and copies picture pixels and alpha through it. Beside the bits,
 * the mask keeps a bounding box and a full flag, and the drawing, moving and copying code relies
 * on both. The box is an outer bound: writing zeros does not shrink it, and SetSpan and Fill do
 * not touch it, so SyncBoundingBox is the way to an exact one. Polygon filling turns edges into
 * spans for SetSpan, and the copy functions walk only the part of the box that fits the mask and
 * both pictures.
 */
#include "imaging/ie_mask.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/ie_bitmap.h"
#include "imaging/packed_dib.h"
#include "imaging/rotate.h"
#include "platform/arith.h"
#include "platform/exception.h"

namespace {
// The bits of a byte from pixel `from` (0..7, most significant first) to the end.
constexpr uint8_t BitsFrom(int from) { return static_cast<uint8_t>(0xFF >> from); }
// The bits of a byte up to and including pixel `to`.
constexpr uint8_t BitsUpTo(int to) { return static_cast<uint8_t>(0xFF << (7 - to)); }
}  // namespace

// ---------------------------------------------------------------------------------------
// Storage

TIEMask::TBlock TIEMask::AllocateBlock(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t& rowLen) {
    // rowLen is zeroed first so that the null result for an empty size comes with a matching row
    // length. Callers must treat null as "no pixels", not as a failure; failures throw.
    rowLen = 0;
    if (width <= 0 || height <= 0) return nullptr;
    // Rows are padded to a multiple of 4 bytes: 33 pixels at 1 bit give (33 + 31) / 32 * 4 = 8
    // bytes, and 5 pixels at 8 bits also give 8. The 64-bit product keeps a large width from
    // overflowing before the range check.
    const int64_t row = (static_cast<int64_t>(width) * bitsPerPixel + 31) / 32 * 4;
    if (row > std::numeric_limits<int32_t>::max()) throw EOutOfMemory("Out of memory");
    const int64_t size = row * height;  // below 2^62
    if (static_cast<uint64_t>(size) > std::numeric_limits<size_t>::max()) throw EOutOfMemory("Out of memory");
    // The zeroed memory is what makes a new mask start with nothing selected; Resize also relies
    // on it for the rows and columns it adds.
    TBlock block(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(size), 1)));
    if (!block) throw EOutOfMemory("Out of memory");
    rowLen = static_cast<int32_t>(row);
    return block;
}

void TIEMask::AllocateBits(int32_t width, int32_t height, int32_t bitsPerPixel) {
    if (bitsPerPixel != 1 && bitsPerPixel != 8) throw Exception("A mask has 1 or 8 bits per pixel");
    // The old bits go before the new ones are requested, so both blocks are not held at once. If
    // the allocation throws, the mask is left without bits and with depth 0.
    FreeBits();
    int32_t rowLen = 0;
    TBlock block = AllocateBlock(width, height, bitsPerPixel, rowLen);
    if (block) {
        fBits = std::move(block);
        fWidth = width;
        fHeight = height;
        fRowLen = rowLen;
    }
    // The depth is recorded even when the size was empty and no block exists, so a later Resize
    // knows which depth to allocate.
    fBitsPerPixel = bitsPerPixel;
    EmptyBox();
    fFull = false;
}

void TIEMask::FreeBits() {
    fBits.reset();
    fWidth = 0;
    fHeight = 0;
    fBitsPerPixel = 0;
    fRowLen = 0;
}

void TIEMask::Resize(int32_t newWidth, int32_t newHeight) {
    if (fBitsPerPixel == 0) return;  // never allocated: no depth to keep
    newWidth = std::max(newWidth, 0);
    newHeight = std::max(newHeight, 0);
    int32_t newRowLen = 0;
    // Allocated before any field changes, so an exception here leaves the mask as it was.
    TBlock block = AllocateBlock(newWidth, newHeight, fBitsPerPixel, newRowLen);
    // Only the pixels both sizes share move over, so that new columns start unselected even
    // where the old rows' padding held set bits (Fill writes the padding too).
    const int32_t rows = std::min(fHeight, newHeight);
    const int32_t columns = std::min(fWidth, newWidth);
    for (int32_t y = 0; y < rows && columns > 0; ++y) {
        const uint8_t* from = GetScanline(y);
        // Rows are stored bottom-up: y = 0 is the last row of the block. The address uses the new
        // height and row length because the fields still describe the old block, which GetScanline
        // reads.
        uint8_t* to = block.get() + static_cast<int64_t>(newRowLen) * (newHeight - y - 1);
        if (fBitsPerPixel == 8) {
            std::memcpy(to, from, static_cast<size_t>(columns));
        } else {
            std::memcpy(to, from, static_cast<size_t>(columns / 8));
            // The last partial byte is cut to the shared pixels. With 13 columns, one whole byte
            // is copied and 13 % 8 = 5 bits remain, so the mask is BitsUpTo(4) = 0xF8.
            if (columns % 8) to[columns / 8] = from[columns / 8] & BitsUpTo(columns % 8 - 1);
        }
    }
    // Must be worked out before fWidth and fHeight take the new values. A mask that only shrinks
    // keeps its full flag, since every pixel left was already there.
    const bool grew = newWidth > fWidth || newHeight > fHeight;
    fBits = std::move(block);
    fWidth = newWidth;
    fHeight = newHeight;
    fRowLen = newRowLen;
    if (!fBits) {
        fWidth = 0;
        fHeight = 0;
    }
    if (grew) fFull = false;  // the new pixels are not selected
    if (!IsEmpty()) {
        if (fWidth == 0 || fHeight == 0) {
            EmptyBox();
        } else {
            // The box is clamped, not recomputed from the pixels: columns 10..60 in a mask cut to
            // width 40 become 10..39.
            fX1 = std::min(fX1, fWidth - 1);
            fX2 = std::min(fX2, fWidth - 1);
            fY1 = std::min(fY1, fHeight - 1);
            fY2 = std::min(fY2, fHeight - 1);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Pixels and spans

void TIEMask::SetPixel(int32_t x, int32_t y, int32_t value) {
    // Points outside the mask are ignored, so neither the box nor the bits can be reached with a
    // bad coordinate.
    if (x < 0 || y < 0 || x >= fWidth || y >= fHeight) return;
    // Clamping comes before the test for zero, so that a negative value, stored as 0, does not
    // grow the box.
    if (fBitsPerPixel == 8) value = ClampTo(value, 0, 255);
    if (value != 0) {
        if (IsEmpty()) {
            fX1 = fX2 = x;
            fY1 = fY2 = y;
        } else {
            // The box only grows here. Writing 0 on its border leaves it as it is, because finding
            // the new border would need a scan.
            fX1 = std::min(fX1, x);
            fX2 = std::max(fX2, x);
            fY1 = std::min(fY1, y);
            fY2 = std::max(fY2, y);
        }
    }
    uint8_t* row = GetScanline(y);
    if (fBitsPerPixel == 1) {
        NoteWrite(value != 0);
        SetBitAt(row, x, value != 0);
    } else {
        NoteWrite(value == 255);
        row[x] = static_cast<uint8_t>(value);
    }
}

int32_t TIEMask::GetPixel(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= fWidth || y >= fHeight) return 0;
    const uint8_t* row = GetScanline(y);
    // At 1 bit the result is the bit in its place within the byte, not 1: a set pixel at x = 3
    // returns 16. Compare it with 0 only.
    if (fBitsPerPixel == 1) return row[x >> 3] & (0x80 >> (x & 7));
    return row[x];
}

// Writes the inclusive run x1..x2 of row y and returns how many pixels it covered after clipping,
// which FillPolygon uses to tell whether it drew anything. The bounding box is left to the caller.
int32_t TIEMask::SetSpan(int32_t value, int32_t x1, int32_t y, int32_t x2) {
    // A row outside the mask is not clamped onto the edge row: that would write pixels
    // nobody asked for.
    if (y < 0 || y >= fHeight) return 0;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, fWidth - 1);
    if (x1 > x2) return 0;
    uint8_t* row = GetScanline(y);
    const int32_t count = x2 - x1 + 1;
    if (fBitsPerPixel == 1) {
        // Only the value 1 sets bits; any other value, 255 included, clears them. SetPixel
        // differs, as it takes any non-zero value as set.
        const bool set = value == 1;
        NoteWrite(set);
        const int32_t firstByte = x1 >> 3;
        const int32_t lastByte = x2 >> 3;
        uint8_t head = BitsFrom(x1 & 7);
        const uint8_t tail = BitsUpTo(x2 & 7);
        // A run inside one byte needs both limits at once: x 2..5 gives head 0x3F and tail 0xFC,
        // together 0x3C. A run of 3..17 instead writes head 0x1F in byte 0, all of byte 1, and
        // tail 0xC0 in byte 2.
        if (firstByte == lastByte) head &= tail;
        auto apply = [set](uint8_t& b, uint8_t bits) { b = set ? static_cast<uint8_t>(b | bits) : static_cast<uint8_t>(b & ~bits); };
        apply(row[firstByte], head);
        if (lastByte > firstByte) {
            if (lastByte - firstByte > 1) std::memset(row + firstByte + 1, set ? 0xFF : 0, static_cast<size_t>(lastByte - firstByte - 1));
            apply(row[lastByte], tail);
        }
    } else {
        const auto v = static_cast<uint8_t>(ClampTo(value, 0, 255));
        NoteWrite(v == 255);
        std::memset(row + x1, v, static_cast<size_t>(count));
    }
    return count;
}

// The value goes into every byte, padding included, so at 1 bit per pixel it is a pattern of eight
// pixels, not a single pixel value. The box does not change; Clear empties it separately.
void TIEMask::Fill(uint8_t value) {
    if (fBits) std::memset(fBits.get(), value, static_cast<size_t>(static_cast<int64_t>(fRowLen) * fHeight));
    fFull = value == 255;
}

void TIEMask::Clear() {
    Fill(0);
    EmptyBox();
}

// Rebuilds the exact box by scanning the rows for their first and last non-zero pixel. Any
// non-zero value counts at 8 bits, and a mask without selected pixels ends with the empty box set
// at the start.
void TIEMask::SyncBoundingBox() {
    EmptyBox();
    if (!fBits) return;
    int32_t x1 = MaxInt, x2 = -1, y1 = MaxInt, y2 = -1;
    for (int32_t y = 0; y < fHeight; ++y) {
        const uint8_t* row = GetScanline(y);
        int32_t first = -1, last = -1;
        if (fBitsPerPixel == 8) {
            for (int32_t x = 0; x < fWidth; ++x)
                if (row[x]) {
                    first = x;
                    break;
                }
            // Searching back only as far as first is enough: that pixel is non-zero, so last is
            // certain to be found.
            if (first >= 0)
                for (int32_t x = fWidth - 1; x >= first; --x)
                    if (row[x]) {
                        last = x;
                        break;
                    }
        } else {
            // Whole zero bytes are skipped; padding bits after the last pixel do not count.
            const int32_t bytes = (fWidth + 7) / 8;
            // For width 13 there are 2 bytes, and the second is masked with 0xF8, so the three
            // padding bits that Fill may have set cannot widen the box.
            auto byteAt = [&](int32_t i) -> uint8_t {
                return i == bytes - 1 && (fWidth & 7) ? static_cast<uint8_t>(row[i] & BitsUpTo((fWidth & 7) - 1)) : row[i];
            };
            for (int32_t i = 0; i < bytes && first < 0; ++i)
                if (const uint8_t b = byteAt(i))
                    for (int bit = 0; bit < 8; ++bit)
                        if (b & (0x80 >> bit)) {
                            first = i * 8 + bit;
                            break;
                        }
            for (int32_t i = bytes - 1; i >= 0 && first >= 0 && last < 0; --i)
                if (const uint8_t b = byteAt(i))
                    for (int bit = 7; bit >= 0; --bit)
                        if (b & (0x80 >> bit)) {
                            last = i * 8 + bit;
                            break;
                        }
        }
        if (first < 0) continue;
        x1 = std::min(x1, first);
        x2 = std::max(x2, last);
        // MaxInt still in y1 means that no earlier row had a selected pixel, so this row is the
        // top. y2 simply follows the latest such row.
        if (y1 == MaxInt) y1 = y;
        y2 = y;
    }
    if (y2 < 0) return;
    fX1 = x1;
    fY1 = y1;
    fX2 = x2;
    fY2 = y2;
}

// Sets the flag only if every pixel is 0xFF at 8 bits, or set at 1 bit, and stops at the first
// that is not. Padding is ignored. A mask with no depth or no rows counts as full.
void TIEMask::SyncFullFlag() {
    if (fBitsPerPixel != 1 && fBitsPerPixel != 8) {
        fFull = true;
        return;
    }
    for (int32_t y = 0; y < fHeight; ++y) {
        const uint8_t* row = GetScanline(y);
        const int32_t whole = fBitsPerPixel == 8 ? fWidth : fWidth / 8;
        for (int32_t i = 0; i < whole; ++i)
            if (row[i] != 0xFF) {
                fFull = false;
                return;
            }
        if (fBitsPerPixel == 1 && (fWidth & 7)) {
            const uint8_t wanted = BitsUpTo((fWidth & 7) - 1);
            if ((row[whole] & wanted) != wanted) {
                fFull = false;
                return;
            }
        }
    }
    fFull = true;
}

// ---------------------------------------------------------------------------------------
// Polygons

namespace {
// One non-horizontal edge, upper end first. Its x on scanline y is
// xTop + (y - yTop) * dx / dy rounded to the nearest integer, exact halves toward xTop,
// kept as the floor quotient q and remainder r (0 <= r < dy) of (y - yTop) * dx by dy so
// that stepping one scanline costs two additions. Everything is 64-bit: coordinates may
// span the whole 32-bit range.
struct TPolyEdge {
    int64_t yTop = 0, yBottom = 0, xTop = 0, dx = 0, dy = 0;
    int64_t stepQ = 0, stepR = 0;  // floor(dx / dy) and its remainder
    int64_t q = 0, r = 0;
    int64_t x = 0;

    // C++ division truncates toward zero, so a negative remainder is corrected to get the floor:
    // -5 by 3 gives -1 and -2, then -2 and 1. den must be positive, which holds because edges have
    // dy > 0. The numerator is 128-bit because a product of two 32-bit differences can exceed 64
    // bits.
    static void FloorDivide(__int128 num, int64_t den, int64_t& q, int64_t& r) {
        __int128 qq = num / den;
        __int128 rr = num - qq * den;
        if (rr < 0) {
            qq -= 1;
            rr += den;
        }
        q = static_cast<int64_t>(qq);
        r = static_cast<int64_t>(rr);
    }
    // Computes the position directly, so an edge that begins far above the mask enters at the
    // first visited row without stepping through the rows between.
    void StartAt(int64_t y) {
        FloorDivide(static_cast<__int128>(y - yTop) * dx, dy, q, r);
        UpdateX();
    }
    // Both remainders are below dy, so their sum is below 2 * dy and one correction is enough. For
    // dx = -5, dy = 3 the step is -2 with remainder 1, and x runs through xTop, xTop - 2 and xTop
    // - 3.
    void Step() {
        q += stepQ;
        r += stepR;
        if (r >= dy) {
            r -= dy;
            ++q;
        }
        UpdateX();
    }
    // Example of the tie rule: with dy = 2, one row down, dx = 1 gives q = 0, r = 1 and stays at
    // xTop; dx = -1 gives q = -1, r = 1 and is rounded up, back to xTop.
    void UpdateX() {
        // A remainder of exactly half rounds toward xTop: down for dx >= 0, up for dx < 0.
        const bool up = dx >= 0 ? 2 * r > dy : 2 * r >= dy;
        x = xTop + q + (up ? 1 : 0);
    }
};
}  // namespace

// Fills one closed outline by the even-odd rule in four steps: grow the box, build the edges,
// sweep the scanlines, and restore the box if no span was written. A value of 0 erases and leaves
// the box alone.
void TIEMask::FillPolygon(int32_t value, const TPoint* points, int32_t count) {
    if (!points || count <= 0) return;
    const int32_t savedBox[4] = {fX1, fY1, fX2, fY2};

    // The box grows by the vertices (the right and bottom edges are exclusive).
    if (value != 0) {
        // Vertices are taken as 64-bit so that x - 1 and y - 1 cannot overflow. A square with
        // corners at 2 and 6 covers pixels 2..5, hence the subtraction on the right and bottom
        // only.
        int64_t x1 = fX1, y1 = fY1, x2 = fX2, y2 = fY2;
        for (int32_t i = 0; i < count; ++i) {
            const int64_t x = points[i].X, y = points[i].Y;
            if (x < x1) x1 = x;
            if (x > x2) x2 = x - 1;
            if (y < y1) y1 = y;
            if (y > y2) y2 = y - 1;
        }
        x1 = std::max<int64_t>(x1, 0);
        y1 = std::max<int64_t>(y1, 0);
        x2 = std::min<int64_t>(x2, fWidth - 1);
        y2 = std::min<int64_t>(y2, fHeight - 1);
        fX1 = static_cast<int32_t>(std::min<int64_t>(x1, MaxInt));
        fY1 = static_cast<int32_t>(std::min<int64_t>(y1, MaxInt));
        fX2 = static_cast<int32_t>(std::max<int64_t>(x2, std::numeric_limits<int32_t>::min()));
        fY2 = static_cast<int32_t>(std::max<int64_t>(y2, std::numeric_limits<int32_t>::min()));
    }

    std::vector<TPolyEdge> edges;
    edges.reserve(static_cast<size_t>(count));
    int64_t yMin = std::numeric_limits<int64_t>::max(), yMax = std::numeric_limits<int64_t>::min();
    for (int32_t i = 0; i < count; ++i) {
        const TPoint& a = points[i];
        // The modulo joins the last point to the first, so callers need not repeat the starting
        // point. A single point yields only a horizontal edge and therefore draws nothing.
        const TPoint& b = points[(i + 1) % count];
        yMin = std::min<int64_t>(yMin, a.Y);
        yMax = std::max<int64_t>(yMax, a.Y);
        if (a.Y == b.Y) continue;  // horizontal edges do not cross scanlines
        const TPoint& top = a.Y < b.Y ? a : b;
        const TPoint& bottom = a.Y < b.Y ? b : a;
        TPolyEdge e;
        e.yTop = top.Y;
        e.yBottom = bottom.Y;
        e.xTop = top.X;
        e.dx = static_cast<int64_t>(bottom.X) - top.X;
        e.dy = e.yBottom - e.yTop;
        TPolyEdge::FloorDivide(e.dx, e.dy, e.stepQ, e.stepR);
        edges.push_back(e);
    }
    // Ordering by upper end lets the sweep take edges with one index that moves forward only.
    std::sort(edges.begin(), edges.end(), [](const TPolyEdge& a, const TPolyEdge& b) { return a.yTop < b.yTop; });

    // An edge is active on the scanlines yTop <= y < yBottom; only the scanlines inside the
    // mask are visited, so far-away coordinates cost nothing.
    const int32_t spanValue = fBitsPerPixel == 1 ? (value != 0 ? 1 : 0) : value;
    int64_t written = 0;
    const int64_t firstRow = std::max<int64_t>(yMin, 0);
    const int64_t lastRow = std::min<int64_t>(yMax - 1, static_cast<int64_t>(fHeight) - 1);
    std::vector<TPolyEdge> active;
    std::vector<int64_t> xs;
    size_t next = 0;
    for (int64_t y = firstRow; y <= lastRow; ++y) {
        // The order matters: finished edges leave, the remaining ones step to this row, and only
        // then do new edges enter. An edge added before the stepping would be moved one row too
        // far.
        std::erase_if(active, [y](const TPolyEdge& e) { return e.yBottom <= y; });
        for (auto& e : active) e.Step();
        for (; next < edges.size() && edges[next].yTop <= y; ++next) {
            if (edges[next].yBottom <= y) continue;  // ends above the first visited row
            active.push_back(edges[next]);
            active.back().StartAt(y);
        }
        // Sorted afresh on every scanline, so that edges that cross (self-intersecting
        // outlines) still pair up by the even-odd rule.
        xs.clear();
        for (const auto& e : active) xs.push_back(e.x);
        std::sort(xs.begin(), xs.end());
        // Crossings pair up as inside runs, the right one exclusive: crossings at 2 and 6 fill
        // 2..5. Polygons that share an edge therefore do not overlap there, and two equal
        // crossings give an empty run.
        for (size_t k = 0; k + 1 < xs.size(); k += 2) {
            const int64_t left = std::max<int64_t>(xs[k], 0);
            const int64_t right = std::min<int64_t>(xs[k + 1] - 1, static_cast<int64_t>(fWidth) - 1);
            if (right < left) continue;
            written += SetSpan(spanValue, static_cast<int32_t>(left), static_cast<int32_t>(y), static_cast<int32_t>(right));
        }
    }
    // Nothing written: the box the vertices suggested holds no pixel of this polygon, and
    // whatever the mask held before keeps its box.
    if (written == 0) {
        fX1 = savedBox[0];
        fY1 = savedBox[1];
        fX2 = savedBox[2];
        fY2 = savedBox[3];
    }
}

// Fills a list of outlines divided by points whose X is kPolygonSeparator; the Y of such a point
// is ignored. Each outline is filled on its own, so where two overlap the pixels stay filled
// instead of cancelling out.
void TIEMask::FillPolygons(int32_t value, const TPoint* points, int32_t count) {
    int32_t start = 0;
    for (int32_t i = 0; i <= count && points; ++i) {
        // The extra pass at i == count closes the last outline, which has no separator after it.
        // Separators in a row give i == start and are skipped.
        if (i == count || points[i].X == kPolygonSeparator) {
            if (i > start) FillPolygon(value, points + start, i - start);
            start = i + 1;
        }
    }
    // Several spans can together select the last missing pixels, which only a look at the whole
    // mask can show.
    SyncFullFlag();
}

// ---------------------------------------------------------------------------------------
// Offset

void TIEMask::Offset(int32_t& dx, int32_t& dy, bool clipContent) {
    // An empty box may just be out of date, for instance after SetSpan or Fill, so the pixels are
    // scanned before deciding that there is nothing to move.
    if (IsEmpty()) SyncBoundingBox();
    if (IsEmpty() || !fBits) return;
    int64_t x1 = fX1, y1 = fY1, x2 = fX2, y2 = fY2;
    int64_t DX = dx, DY = dy;
    if (clipContent) {
        // With clipping, the box is cut to the pixels that will still land inside. For columns
        // 2..9 in a mask of width 10 and DX = 5, x2 becomes 10 - 5 - 1 = 4, so columns 2..4 move
        // to 7..9.
        x1 = std::max(x1, -DX);
        y1 = std::max(y1, -DY);
        x2 = std::min(x2, fWidth - DX - 1);
        y2 = std::min(y2, fHeight - DY - 1);
    } else {
        // Without clipping, the shift is shortened so that the whole box stays inside, and the
        // caller gets the shift really used through dx and dy. Columns 2..6 in width 10 with a
        // shift of 8 move by 10 - 6 - 1 = 3.
        DX = std::min(std::max(DX, -x1), fWidth - x2 - 1);
        DY = std::min(std::max(DY, -y1), fHeight - y2 - 1);
        dx = static_cast<int32_t>(DX);
        dy = static_cast<int32_t>(DY);
    }
    if (DX == 0 && DY == 0) return;
    if (x2 < x1 || y2 < y1) {
        // Everything moved out of the mask.
        Clear();
        return;
    }
    const int32_t boxW = static_cast<int32_t>(x2 - x1 + 1);
    const int32_t boxH = static_cast<int32_t>(y2 - y1 + 1);
    const int64_t pieceRow = fBitsPerPixel == 1 ? (boxW + 7) / 8 : boxW;
    // The old and new places can overlap, so the box is first copied out, the mask zeroed, and the
    // copy written back. The piece is stored top-down and without the 4-byte row padding.
    std::vector<uint8_t> piece(static_cast<size_t>(pieceRow * boxH));
    for (int32_t r = 0; r < boxH; ++r) {
        const uint8_t* from = GetScanline(static_cast<int32_t>(y1) + r);
        uint8_t* to = piece.data() + pieceRow * r;
        if (fBitsPerPixel == 1)
            CopyBitRun(to, from, 0, static_cast<int32_t>(x1), boxW, fRowLen);
        else
            std::memcpy(to, from + x1, static_cast<size_t>(boxW));
    }
    std::memset(fBits.get(), 0, static_cast<size_t>(static_cast<int64_t>(fRowLen) * fHeight));
    for (int32_t r = 0; r < boxH; ++r) {
        const int64_t y = y1 + r + DY;
        if (y < 0 || y >= fHeight) continue;
        uint8_t* to = GetScanline(static_cast<int32_t>(y));
        const uint8_t* from = piece.data() + pieceRow * r;
        if (fBitsPerPixel == 1) {
            CopyBitRun(to, from, static_cast<int32_t>(x1 + DX), 0, boxW, static_cast<int32_t>(pieceRow));
        } else {
            for (int32_t i = 0; i < boxW; ++i) {
                const int64_t x = x1 + DX + i;
                if (x >= 0 && x < fWidth) to[x] = from[i];
            }
        }
    }
    fFull = false;  // pixels moved out and zeros came in
    fX1 = static_cast<int32_t>(ClampTo<int64_t>(x1 + DX, 0, fWidth - 1));
    fX2 = static_cast<int32_t>(ClampTo<int64_t>(x2 + DX, 0, fWidth - 1));
    fY1 = static_cast<int32_t>(ClampTo<int64_t>(y1 + DY, 0, fHeight - 1));
    fY2 = static_cast<int32_t>(ClampTo<int64_t>(y2 + DY, 0, fHeight - 1));
}

// ---------------------------------------------------------------------------------------
// Copies through the mask

namespace {
// The part of the mask's box that lies inside the mask and, as addressed, inside both
// pictures; false when nothing is left.
struct TMaskArea {
    int32_t left = 0, top = 0, right = -1, bottom = -1;
    int32_t sourceX0 = 0, sourceY0 = 0, destX0 = 0, destY0 = 0;  // picture origin in mask coordinates
};

// Finds the range to walk, in mask coordinates. A box copy is a picture holding only the box area,
// so its pixel (0, 0) lies at (X1, Y1) of the mask: with X1 = 10, mask column 12 is its column 2.
bool GetMaskArea(TIEMask& mask, TIEBitmap& dest, TIEBitmap& source, bool sourceIsBoxCopy, bool destIsBoxCopy, TMaskArea& a) {
    if (mask.IsEmpty() || !mask.Bits()) return false;
    a.sourceX0 = sourceIsBoxCopy ? mask.X1() : 0;
    a.sourceY0 = sourceIsBoxCopy ? mask.Y1() : 0;
    a.destX0 = destIsBoxCopy ? mask.X1() : 0;
    a.destY0 = destIsBoxCopy ? mask.Y1() : 0;
    // The limits are 64-bit so that adding an origin to a picture's size cannot overflow. A box of
    // 10..19 with a box copy 5 pixels wide is cut at 10 + 5 - 1 = 14.
    int64_t left = std::max({int64_t{mask.X1()}, int64_t{0}, int64_t{a.sourceX0}, int64_t{a.destX0}});
    int64_t top = std::max({int64_t{mask.Y1()}, int64_t{0}, int64_t{a.sourceY0}, int64_t{a.destY0}});
    int64_t right = std::min({int64_t{mask.X2()}, int64_t{mask.Width()} - 1, int64_t{a.sourceX0} + source.Width() - 1,
                              int64_t{a.destX0} + dest.Width() - 1});
    int64_t bottom = std::min({int64_t{mask.Y2()}, int64_t{mask.Height()} - 1, int64_t{a.sourceY0} + source.Height() - 1,
                               int64_t{a.destY0} + dest.Height() - 1});
    if (right < left || bottom < top) return false;
    a.left = static_cast<int32_t>(left);
    a.top = static_cast<int32_t>(top);
    a.right = static_cast<int32_t>(right);
    a.bottom = static_cast<int32_t>(bottom);
    return true;
}

// Rows of two pictures used at once. When both are one picture the source row is pinned,
// so that the destination row of a file-backed picture does not replace it; otherwise the
// source is read-only for the time of the copy, so file-backed rows are not written back.
class TRowPair {
public:
    TRowPair(TIEBitmap& dest, TIEBitmap& source) : fDest(dest), fSource(source), fSame(&dest == &source) {
        fSavedAccess = source.Access();
        if (!fSame) source.SetAccess(AccessRead);
    }
    // The pin is released before the access mode goes back, and both happen however the scope is
    // left. The two pictures must outlive this object.
    ~TRowPair() {
        ReleaseSource();
        if (!fSame) fSource.SetAccess(fSavedAccess);
    }
    TRowPair(const TRowPair&) = delete;
    TRowPair& operator=(const TRowPair&) = delete;

    // At most one row is pinned at a time: asking for the next row gives up the previous one, so a
    // returned pointer must not be used after another call.
    const uint8_t* SourceRow(int32_t y) {
        ReleaseSource();
        if (!fSame) return fSource.GetScanline(y);
        fPinned = y;
        return fSource.PinScanline(y);
    }
    uint8_t* DestRow(int32_t y) { return fDest.GetScanline(y); }

private:
    void ReleaseSource() {
        if (fPinned >= 0) fSource.UnpinScanline(fPinned);
        fPinned = -1;
    }
    TIEBitmap& fDest;
    TIEBitmap& fSource;
    bool fSame;
    TIEDataAccess fSavedAccess;
    int32_t fPinned = -1;
};

// d + floor((s - d) * m / 256)
inline uint8_t Blend(uint8_t d, uint8_t s, uint8_t m) {
    // The shift rounds down for negative differences too, and the result stays between d and s, so
    // the cast cannot wrap. With m = 128, moving from 100 to 200 or from 200 to 100 gives 150 both
    // ways.
    return static_cast<uint8_t>(d + Asr((static_cast<int32_t>(s) - d) * m, 8));
}
}  // namespace

// Copies the pixels that the mask selects, then the alpha if asked. An early return, such as for
// differing pixel layouts, skips the alpha as well.
void CopyThroughMask(TIEMask& mask, TIEBitmap& dest, TIEBitmap& source, bool copyAlpha, bool sourceIsBoxCopy,
                     bool destIsBoxCopy) {
    if (&dest == &source && sourceIsBoxCopy == destIsBoxCopy) return;  // every pixel onto itself
    TMaskArea a;
    if (!GetMaskArea(mask, dest, source, sourceIsBoxCopy, destIsBoxCopy, a)) return;

    const TIEPixelKind sf = source.PixelFormat();
    const TIEPixelKind df = dest.PixelFormat();
    // Two 8-bit pictures may differ in format; their bytes are then copied as they are, without
    // converting gray levels or palette indexes.
    const bool bothEightBit = source.BitCount() == 8 && dest.BitCount() == 8;
    if (sf != df && !bothEightBit) return;  // nothing to copy between different layouts
    if (sf == ieNoPixels) return;
    const bool eightBitMask = mask.BitsPerPixel() == 8;
    const int32_t pixelBytes = bothEightBit ? 1 : dest.BitCount() / 8;
    // Blending mixes values; palette indexes (and the other formats) are copied where the
    // mask is not 0 instead.
    const bool blend = eightBitMask && (bothEightBit ? (sf == ie8g && df == ie8g) : df == ie24RGB);

    dest.SetFull(false);
    {
        // The inner scope ends the row pair, and with it restores the source's access mode, before
        // the alpha copy starts.
        TRowPair rows(dest, source);
        for (int32_t y = a.top; y <= a.bottom; ++y) {
            const uint8_t* m = mask.GetScanline(y);
            const uint8_t* s = rows.SourceRow(y - a.sourceY0);
            uint8_t* d = rows.DestRow(y - a.destY0);
            for (int32_t x = a.left; x <= a.right; ++x) {
                // A 1-bit mask is widened to 0 or 255, so one test for 0 serves both depths.
                const uint8_t weight = eightBitMask ? m[x] : (GetBitAt(m, x) ? 255 : 0);
                if (weight == 0) continue;
                const int32_t sx = x - a.sourceX0;
                const int32_t dx = x - a.destX0;
                // Single-bit pixels have no byte address of their own and cannot be blended, so
                // any non-zero weight copies the whole bit.
                if (df == ie1g) {
                    SetBitAt(d, dx, GetBitAt(s, sx));
                } else if (blend) {
                    const uint8_t* sp = s + static_cast<int64_t>(sx) * pixelBytes;
                    uint8_t* dp = d + static_cast<int64_t>(dx) * pixelBytes;
                    for (int32_t c = 0; c < pixelBytes; ++c) dp[c] = Blend(dp[c], sp[c], weight);
                } else {
                    std::memcpy(d + static_cast<int64_t>(dx) * pixelBytes, s + static_cast<int64_t>(sx) * pixelBytes,
                                static_cast<size_t>(pixelBytes));
                }
            }
        }
    }
    if (copyAlpha) CopyAlphaThroughMask(mask, dest, source, sourceIsBoxCopy, destIsBoxCopy);
}

// Writes the smaller of source alpha and mask value to every pixel of the area. Unlike the pixel
// copy it does not skip mask value 0: such pixels inside the box get alpha 0. The alpha channels
// are addressed by the limits of their pictures, so they must be at least as large.
void CopyAlphaThroughMask(TIEMask& mask, TIEBitmap& dest, TIEBitmap& source, bool sourceIsBoxCopy, bool destIsBoxCopy) {
    TMaskArea a;
    if (!GetMaskArea(mask, dest, source, sourceIsBoxCopy, destIsBoxCopy, a)) return;
    TIEBitmap* destAlpha = dest.GetAlphaChannel();
    if (!destAlpha) return;  // dest is itself an alpha channel
    TIEBitmap* sourceAlpha = source.HasAlphaChannel() ? source.GetAlphaChannel() : nullptr;
    const bool eightBitMask = mask.BitsPerPixel() == 8;
    destAlpha->SetFull(false);
    std::unique_ptr<TRowPair> rows;
    // The row pair is needed only when there are two alpha pictures to read and write together;
    // without source alpha the destination rows are fetched directly.
    if (sourceAlpha) rows = std::make_unique<TRowPair>(*destAlpha, *sourceAlpha);
    for (int32_t y = a.top; y <= a.bottom; ++y) {
        const uint8_t* m = mask.GetScanline(y);
        const uint8_t* s = rows ? rows->SourceRow(y - a.sourceY0) : nullptr;
        uint8_t* d = rows ? rows->DestRow(y - a.destY0) : destAlpha->GetScanline(y - a.destY0);
        for (int32_t x = a.left; x <= a.right; ++x) {
            const uint8_t limit = eightBitMask ? m[x] : (GetBitAt(m, x) ? 255 : 0);
            // A source without alpha counts as opaque, so the mask value itself becomes the alpha.
            // With source alpha 200 and mask 128, the result is 128.
            const uint8_t alpha = s ? s[x - a.sourceX0] : 255;
            d[x - a.destX0] = std::min(alpha, limit);
        }
    }
}
