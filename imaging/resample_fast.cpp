/*
 * Scales pictures with nearest-pixel copying, a fast blend or average, black-or-white projection,
 * bit counting, and weighing by overlapping area with linear or cubic interpolation. The paths
 * follow one pattern: check sizes, let PrepareDest lay out dest, open access scopes on both
 * pictures, work out tables for columns and rows, then fill destination rows. In the threaded
 * paths the tables are finished before the rows are divided and are only read afterwards, while
 * rings, windows and sums belong to one band or worker. A band may therefore start at any
 * destination row, at the price of preparing some source rows that its neighbour prepares too.
 */
#include "imaging/resample_fast.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/ie_bitmap.h"
#include "imaging/parallel_rows.h"
#include "imaging/resample_rows.h"
#include "platform/arith.h"

using namespace resample_detail;
using namespace parallel_rows;

namespace {

// Bytes of one whole pixel for the byte-sized formats (ie1g is handled by bits).
int32_t PixelBytes(TIEPixelKind kind) { return BitsOfPixelKind(kind) / 8; }

// The pixel size is a template argument so that each memcpy has a fixed length. The column indices
// are not checked here; NearestTable has already limited them to the source.
template <int N>
void StretchRow(const uint8_t* src, uint8_t* dst, const int32_t* columns, int32_t count) {
    for (int32_t i = 0; i < count; ++i) std::memcpy(dst + static_cast<int64_t>(i) * N, src + static_cast<int64_t>(columns[i]) * N, N);
}

// Pixels of a 1-bit row do not start on byte borders, so they are moved one bit at a time.
void StretchRowBits(const uint8_t* src, uint8_t* dst, const int32_t* columns, int32_t count) {
    for (int32_t i = 0; i < count; ++i) PutBit(dst, i, BitAt(src, columns[i]));
}

// Source index Trunc(ratio * i) for i in 0 .. count - 1, limited to the source.
std::vector<int32_t> NearestTable(int32_t sourceLength, int32_t count) {
    std::vector<int32_t> table(count);
    const double ratio = static_cast<double>(sourceLength) / count;
    // Scaling 5 pixels to 3 has a ratio of 1.667 and gives the indices 0, 1 and 3. The limit keeps
    // a rounded-up product from pointing past the last pixel.
    for (int32_t i = 0; i < count; ++i) table[i] = ClampTo(Trunc(ratio * i), 0, sourceLength - 1);
    return table;
}

// With 17 bits the largest product in Blend, 255 * 131072 = 33423360, fits easily in 32 bits.
// Samples wider than a byte would not have that room.
constexpr int32_t kFractionBits = 17;
// Must stay 2 to the power of kFractionBits, since fractions are multiplied by this and shifted
// back by that.
constexpr double kFractionOne = 131072.0;

// a + floor((b - a) * f / 2^17): always between a and b.
inline int32_t Blend(int32_t a, int32_t b, int32_t f) { return a + Asr((b - a) * f, kFractionBits); }

// The column plan of the fast linear resampler: blend partner and fraction where enlarging,
// the inclusive range to average where reducing.
struct TLinearColumn {
    int32_t q;     // first source pixel
    int32_t r;     // last source pixel to average (reducing)
    int32_t next;  // blend partner min(q + 1, sw - 1) (enlarging)
    int32_t f;     // 17-bit fraction
};

// Fills in both uses of a column, whichever the caller needs. From 4 pixels to 8, column 3 lies at
// 1.5: q = 1, next = 2, f = 65536, an even blend. From 8 to 4, column 1 starts at 2 and has r = 4,
// so it averages pixels 2 to 4 and shares pixel 4 with column 2.
std::vector<TLinearColumn> LinearColumns(int32_t sw, int32_t dw, double xs) {
    std::vector<TLinearColumn> columns(dw);
    for (int32_t i = 0; i < dw; ++i) {
        const double c = i / xs;
        TLinearColumn& col = columns[i];
        col.q = ClampTo(Trunc(c), 0, sw - 1);
        col.f = Trunc((c - col.q) * kFractionOne);
        // At the right edge the partner is the last pixel itself, so the blend returns that pixel
        // unchanged.
        col.next = std::min(col.q + 1, sw - 1);
        // The tiny addition keeps a quotient that came out just below a whole number from losing a
        // pixel to truncation. The lower limit q makes the range hold at least one pixel.
        col.r = ClampTo(Trunc(std::min(i + 1, dw - 1) / xs + 1e-10), col.q, sw - 1);
    }
    return columns;
}

// Horizontal pass of the fast linear resampler for one row of C-byte pixels.
template <int C>
void LinearRow(const uint8_t* src, uint8_t* dst, const std::vector<TLinearColumn>& columns, bool enlarge) {
    const int32_t dw = static_cast<int32_t>(columns.size());
    if (enlarge) {
        for (int32_t i = 0; i < dw; ++i) {
            const TLinearColumn& col = columns[i];
            const uint8_t* a = src + static_cast<int64_t>(col.q) * C;
            const uint8_t* b = src + static_cast<int64_t>(col.next) * C;
            for (int c = 0; c < C; ++c) dst[i * C + c] = static_cast<uint8_t>(Blend(a[c], b[c], col.f));
        }
    } else {
        for (int32_t i = 0; i < dw; ++i) {
            const TLinearColumn& col = columns[i];
            uint64_t sum[C] = {};
            for (int32_t x = col.q; x <= col.r; ++x)
                for (int c = 0; c < C; ++c) sum[c] += src[static_cast<int64_t>(x) * C + c];
            // At least 1, because LinearColumns keeps r from falling below q, so the division
            // below cannot be by zero.
            const uint64_t count = static_cast<uint64_t>(col.r - col.q + 1);
            for (int c = 0; c < C; ++c) dst[static_cast<int64_t>(i) * C + c] = static_cast<uint8_t>(sum[c] / count);
        }
    }
}

// The work rows destination row j of the fast linear resampler reads: the two rows it
// blends when enlarging, the rows it averages otherwise.
struct TRowSpan {
    int32_t first, last;
    int32_t f;  // blend fraction (enlarging)
};

// The fast linear resampler on C-byte pixels (3 for ie24RGB, 1 for ie8g). The horizontal
// pass makes work rows on demand, in order, into a ring just large enough for the rows one
// destination row reads; results are those of a full work picture.
template <int C>
void FastLinear(TIEBitmap& source, TIEBitmap& dest, TIEPixelKind kind, TProgressReporter* progress) {
    const int32_t sw = source.Width(), sh = source.Height();
    // PrepareDest comes after the source checks, so an empty source leaves dest alone; dw and dh
    // are read once the layout has succeeded.
    if (sw <= 0 || sh <= 0 || !PrepareDest(dest, kind)) return;
    const int32_t dw = dest.Width(), dh = dest.Height();
    const double xs = static_cast<double>(dw) / sw;
    const double ys = static_cast<double>(dh) / sh;
    // At equal size each pixel maps to itself, so the picture is copied whole and no tables are
    // built.
    if (xs == 1.0 && ys == 1.0) {
        dest.Assign(&source);
        return;
    }
    TAccessScope sourceAccess(source, AccessRead);
    TAccessScope destAccess(dest, AccessWrite);

    const std::vector<TLinearColumn> columns = LinearColumns(sw, dw, xs);
    // The two axes choose separately between blending and averaging: a picture may be widened and
    // made lower in the same pass.
    const bool enlargeDown = ys > 1.0;
    std::vector<TRowSpan> spans(dh);
    // The ring must hold every row from the one a destination row starts with to the highest made
    // so far. Reducing 8 rows to 4 gives the spans 0..2, 2..4, 4..6 and 6..6, so 3 rows are
    // enough.
    int32_t ringRows = 1, highest = -1;
    for (int32_t j = 0; j < dh; ++j) {
        TRowSpan& span = spans[j];
        if (enlargeDown) {
            const double c = j / ys;
            span.first = ClampTo(Trunc(c), 0, sh - 1);
            // The last source row has no successor and is blended with itself.
            span.last = span.first + 1 < sh ? span.first + 1 : span.first;
            span.f = Trunc((c - span.first) * kFractionOne);
        } else {
            span.first = ClampTo(Trunc(j / ys), 0, sh - 1);
            span.last = ClampTo(Trunc(std::min(j + 1, dh - 1) / ys), span.first, sh - 1);
            span.f = 0;
        }
        highest = std::max(highest, span.last);
        ringRows = std::max(ringRows, highest - span.first + 1);
    }

    const int64_t workRowLength = static_cast<int64_t>(dw) * C;
    const double per = 100.0 / (sh + dh + 0.5);
    // Rows of both passes done, as the progress counts them (each reported before it is
    // counted). Bands of destination rows on other threads scale again the source rows
    // their neighbours scale too: the count may end a little above sh + dh.
    auto report = [&](int64_t steps) {
        if (progress) progress->Report(Trunc((steps - 1) * per));
    };
    const bool parallel = SharesRows(source) && SharesRows(dest);
    // Estimates the work for one destination row: its share of the source pixels plus its own. For
    // 4000 x 3000 to 1000 x 750 in 24 bits that is (16000 + 1000) * 3 = 51000 bytes.
    const int64_t bytesPerRow = (static_cast<int64_t>(sw) * sh / dh + dw) * C;
    RunBands(0, dh, bytesPerRow, parallel, report, [&](int64_t first, int64_t last, auto& steps) {
    std::vector<uint8_t> ring(static_cast<size_t>(workRowLength * ringRows));
    // Row y lives in slot y % ringRows. Making a row overwrites the one ringRows before it, which
    // the ring size guarantees is no longer needed.
    auto workRow = [&](int32_t y) { return ring.data() + workRowLength * (y % ringRows); };
    std::vector<uint32_t> sums;
    if (!enlargeDown) sums.resize(static_cast<size_t>(workRowLength));

    // A band starts with the lowest source row that any of its destination rows reads, not with
    // row 0, because its ring starts empty.
    int32_t computed = spans[first].first;
    for (int64_t j = first; j < last; ++j) computed = std::min(computed, spans[j].first);
    for (int64_t j = first; j < last; ++j) {
        const TRowSpan& span = spans[j];
        // The counter carries over from one destination row to the next, so within a band each
        // source row is scaled once, in rising order. Rows shared by two spans are found in the
        // ring.
        for (; computed <= span.last; ++computed) {
            steps.CheckCancelled();
            LinearRow<C>(source.GetScanline(computed), workRow(computed), columns, xs > 1.0);
            steps.Done();
        }
        uint8_t* out = dest.GetScanline(static_cast<int32_t>(j));
        if (enlargeDown) {
            const uint8_t* a = workRow(span.first);
            const uint8_t* b = workRow(span.last);
            const int32_t f = span.f;
            for (int64_t x = 0; x < workRowLength; ++x) out[x] = static_cast<uint8_t>(Blend(a[x], b[x], f));
        } else {
            const uint32_t count = static_cast<uint32_t>(span.last - span.first + 1);
            if (count == 1) {
                // An average of one row is that row, so it is copied without summing.
                std::memcpy(out, workRow(span.first), static_cast<size_t>(workRowLength));
            } else if (count <= 0xFFFFFFFFu / 255) {
                // In this branch 32-bit sums cannot overflow: up to 16843009 rows of 255 still
                // fit. The sums serve every row of the band and must be cleared each time.
                std::fill(sums.begin(), sums.end(), 0);
                for (int32_t y = span.first; y <= span.last; ++y) {
                    // Adds whole rows one after another instead of going down each column, so
                    // memory is read in sequence.
                    const uint8_t* row = workRow(y);
                    for (int64_t x = 0; x < workRowLength; ++x) sums[x] += row[x];
                }
                for (int64_t x = 0; x < workRowLength; ++x) out[x] = static_cast<uint8_t>(sums[x] / count);
            } else {
                // For spans too tall for 32-bit sums, each sample is summed down its column in 64
                // bits, which needs no second row of sums.
                for (int64_t x = 0; x < workRowLength; ++x) {
                    uint64_t sum = 0;
                    for (int32_t y = span.first; y <= span.last; ++y) sum += workRow(y)[x];
                    out[x] = static_cast<uint8_t>(sum / count);
                }
            }
        }
        steps.Done();
    }
    });
}

// The inclusive source range of projection cell k of count cells over length source
// pixels. Cell k runs from Trunc(ratio * k) to Trunc(ratio * (k + 1)), the last one to the
// last source pixel, so that every source pixel lies in some cell.
struct TCellRange {
    int32_t first, last;
};

// Neighbouring cells share their border pixel: 10 pixels in 4 cells have a ratio of 2.5 and give
// 0..2, 2..5, 5..7 and 7..9. A thin line on a shared pixel therefore marks both cells.
std::vector<TCellRange> ProjectionCells(int32_t length, int32_t count) {
    std::vector<TCellRange> cells(count);
    const double ratio = static_cast<double>(length) / count;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t first = ClampTo(Trunc(ratio * k), 0, length - 1);
        // Limiting from below by first keeps a cell from being empty when there are more cells
        // than source pixels; several cells then read the same pixel.
        const int32_t last = k + 1 < count ? ClampTo(Trunc(ratio * (k + 1)), first, length - 1) : length - 1;
        cells[k] = {first, last};
    }
    return cells;
}

// Shared projection: hit(row, x) tells whether source pixel x of a row decides its cell
// (dark for black wins, bright for white wins).
template <class Hit>
TIEBitmap& Project(TIEBitmap& source, TIEBitmap& dest, bool whiteWins, Hit hit, TProgressReporter* progress) {
    const int32_t sw = source.Width(), sh = source.Height();
    if (sw <= 0 || sh <= 0 || !PrepareDest(dest, ie1g)) return dest;
    const int32_t dw = dest.Width(), dh = dest.Height();
    TAccessScope sourceAccess(source, AccessRead);
    TAccessScope destAccess(dest, AccessWrite);

    const std::vector<TCellRange> columns = ProjectionCells(sw, dw);
    const std::vector<TCellRange> rows = ProjectionCells(sh, dh);
    const int32_t rowLength = dest.RowLength();
    const double per = 100.0 / (dh + 0.5);
    auto report = [&](int64_t rowsDone) {
        if (progress) progress->Report(Trunc((rowsDone - 1) * per));
    };
    const bool parallel = SharesRows(source) && SharesRows(dest);
    const int64_t bytesPerRow = static_cast<int64_t>(source.RowLength()) * sh / dh + rowLength;
    // Each worker gets its own pair of buffers and keeps it from row to row. hitsBefore starts
    // zeroed and its element 0 is not written again, which the running sums depend on.
    ForEachUnitWithState(0, dh, bytesPerRow, parallel, report,
        [&] { return std::pair(std::vector<uint8_t>(sw), std::vector<int32_t>(static_cast<size_t>(sw) + 1)); },
        [&](auto& buffers, int64_t jj) {
        auto& [columnHit, hitsBefore] = buffers;
        const int32_t j = static_cast<int32_t>(jj);
        // The buffer still holds the hits of the worker's previous row; without clearing they
        // would mark this one too.
        std::fill(columnHit.begin(), columnHit.end(), 0);
        for (int32_t y = rows[j].first; y <= rows[j].last; ++y) {
            const uint8_t* row = source.GetScanline(y);
            // Hits are or-ed over the rows of the cell, so one deciding pixel in any of them is
            // enough.
            for (int32_t x = 0; x < sw; ++x) columnHit[x] |= hit(row, x) ? 1 : 0;
        }
        // Running totals let a cell be tested with one comparison, however wide it is. Hits 0, 1,
        // 0, 0 give the totals 0, 0, 1, 1, 1: columns 0..1 differ (0 and 1) and are hit, columns
        // 2..3 do not (1 and 1).
        for (int32_t x = 0; x < sw; ++x) hitsBefore[x + 1] = hitsBefore[x] + columnHit[x];
        uint8_t* out = dest.GetScanline(j);
        // The row starts in the losing colour, and only cells with a hit are then set to the
        // winning one.
        std::memset(out, whiteWins ? 0 : 255, static_cast<size_t>(rowLength));
        for (int32_t k = 0; k < dw; ++k) {
            if (hitsBefore[columns[k].last + 1] != hitsBefore[columns[k].first]) PutBit(out, k, whiteWins);
        }
    });
    return dest;
}

// The segments of one axis of the cell-overlap resampler: walking from 0 to the source
// length, each segment ends at the next source border (1, 2, 3 ...) or destination border
// (ratio, 2 ratio, ...), whichever comes first; a source border less than 0.0001 before a
// destination border yields to it and leaves a zero-length segment behind.
struct TSegment {
    double length;
    double fraction;  // where the segment ends within its source pixel
    int32_t source;   // source pixel of the segment
    int32_t dest;     // destination pixel it adds to
    bool endsAtDest;
};

// For 3 source and 2 destination pixels the ratio is 1.5 and the lengths are 1, 0.5, 0.5, 1 and 0.
// The first two add to destination 0 and the next two to destination 1; the last only steps over
// the final source border.
std::vector<TSegment> OverlapSegments(int32_t sourceLength, int32_t destLength, double ratio) {
    std::vector<TSegment> segments;
    // Exactly the final count: each pass of the loop uses up one source border or one destination
    // border.
    segments.reserve(static_cast<size_t>(sourceLength) + destLength);
    double pos = 0;
    int32_t s = 0, d = 1;
    while (s < sourceLength || d <= destLength) {
        const double border = d * ratio;
        // On a tie the destination border goes first, so a finished pixel is closed before the
        // source moves on. The tolerance does the same when rounding has put the two borders
        // slightly apart.
        const bool takeDest = d <= destLength && (s >= sourceLength || s + 1 + 0.0001 >= border);
        TSegment seg;
        // Once one axis has run out, the remaining segments stay on its last pixel, so the indices
        // remain valid for the caller.
        seg.source = std::min(s, sourceLength - 1);
        seg.dest = std::min(d - 1, destLength - 1);
        seg.endsAtDest = takeDest;
        if (takeDest) {
            seg.length = std::max(0.0, border - pos);
            seg.fraction = border - seg.source;
            pos = std::max(pos, border);
            ++d;
        } else {
            // If a destination border up to 0.0001 past this source border was taken first, the
            // difference is slightly negative. It becomes 0, and pos below does not move
            // backwards.
            seg.length = std::max(0.0, s + 1 - pos);
            seg.fraction = 1.0;
            pos = std::max(pos, static_cast<double>(s + 1));
            ++s;
        }
        segments.push_back(seg);
    }
    return segments;
}

template <class T>
const T* RowAs(const uint8_t* row) {
    return reinterpret_cast<const T*>(row);
}

// The overlap resampler on C channels of T samples (uint8_t or uint16_t).
template <class T, int C>
void ResampleInterp(TIEBitmap& source, TIEBitmap& dest, bool bicubic, TIEPixelKind kind, TProgressReporter& progress) {
    const int32_t sw = source.Width(), sh = source.Height();
    if (sw <= 0 || sh <= 0 || !PrepareDest(dest, kind)) return;
    const int32_t dw = dest.Width(), dh = dest.Height();
    TAccessScope sourceAccess(source, AccessRead);
    TAccessScope destAccess(dest, AccessWrite);

    // Source pixels per destination pixel: below 1 the axis is enlarged, at 1 or above it is
    // treated as reduced.
    const double g = static_cast<double>(sw) / dw;
    const double h = static_cast<double>(sh) / dh;
    // 0 interpolates along both axes, 1 only across, 2 only down and 3 along neither. In mode 3
    // the cubic variant also takes plain source samples, weighed by area.
    const int mode = g < 1 ? (h < 1 ? 0 : 1) : (h < 1 ? 2 : 3);
    const double maxValue = sizeof(T) == 1 ? 255.0 : 65535.0;
    const std::vector<TSegment> across = OverlapSegments(sw, dw, g);
    const std::vector<TSegment> down = OverlapSegments(sh, dh, h);

    // Where each destination row's segments begin, and the current source row there.
    std::vector<size_t> firstSegment(static_cast<size_t>(dh), down.size());
    // Lets a band begin in the middle of the picture without walking the segments before it. With
    // 3 rows reduced to 2, destination row 1 begins at segment 2 with source row 1 current, a row
    // that destination row 0 has partly used as well.
    std::vector<int32_t> currentAt(static_cast<size_t>(dh), 0);
    {
        int32_t row = 0, current = 0;
        firstSegment[0] = 0;
        for (size_t k = 0; k < down.size(); ++k) {
            if (!down[k].endsAtDest) {
                ++current;
            } else if (row < dh && ++row < dh) {
                firstSegment[static_cast<size_t>(row)] = k + 1;
                currentAt[static_cast<size_t>(row)] = current;
            }
        }
    }
    const size_t samples = static_cast<size_t>(sw) * C;
    // The areas added to one destination pixel make up g * h, so this turns the sum into an
    // average. Samples 10, 20, 30 across to 2 pixels at equal height give (10 + 20 * 0.5) / 1.5 =
    // 13.3 and (20 * 0.5 + 30) / 1.5 = 26.7, stored as 13 and 27.
    const double scale = 1.0 / (g * h);
    const bool parallel = SharesRows(source) && SharesRows(dest);
    const int64_t bytesPerRow = (static_cast<int64_t>(sw) * sh / dh + dw) * C * static_cast<int64_t>(sizeof(T)) * 4;
    auto report = [&](int64_t rowsDone) { progress.Report(Trunc((static_cast<double>(rowsDone) / dh) * 100)); };
    RunBands(0, dh, bytesPerRow, parallel, report, [&](int64_t firstRow, int64_t lastRow, auto& rowsDone) {
    // The four-row window: previous, current, next and the one after (edge rows repeat).
    std::vector<T> window[4];
    // Limiting y here is what repeats the edge rows: at the top, row -1 loads row 0, and past the
    // bottom the last row is loaded again.
    auto load = [&](std::vector<T>& into, int32_t y) {
        into.resize(samples);
        std::memcpy(into.data(), source.GetScanline(ClampTo(y, 0, sh - 1)), samples * sizeof(T));
    };
    int32_t current = currentAt[static_cast<size_t>(firstRow)];
    for (int k = 0; k < 4; ++k) load(window[k], current - 1 + k);

    // Collects one destination row over several vertical segments, and is emptied each time that
    // row is written.
    std::vector<double> acc(static_cast<size_t>(dw) * C, 0.0);
    int32_t destRow = static_cast<int32_t>(firstRow);

    auto cubicAlong = [&](const T* row, int32_t x, int c, double q) {
        // Neighbours past either side repeat the edge pixel, so the cubic has its four samples at
        // any x.
        const int32_t xp = std::max(x - 1, 0), xn = std::min(x + 1, sw - 1), xnn = std::min(x + 2, sw - 1);
        return CubicInterpolate(row[xp * C + c], row[x * C + c], row[xn * C + c], q, row[xnn * C + c], 0, maxValue);
    };

    for (size_t k = firstSegment[static_cast<size_t>(firstRow)]; k < down.size() && destRow < lastRow; ++k) {
        const TSegment& vseg = down[k];
        // A segment without length adds nothing, but its border still counts: the code after this
        // block must run to finish a row or move the window.
        if (vseg.length > 0) {
            const T* prev = window[0].data();
            const T* cur = window[1].data();
            const T* next = window[2].data();
            const T* nextNext = window[3].data();
            // Interpolation uses the position where the segment ends, not its middle, both here
            // and for q across.
            const double p = vseg.fraction;
            if (!bicubic && mode == 3) {
                // A reduction both ways, as the fitted previews of a photo are: every source
                // pixel weighed by its overlap, with the choice of formula out of the loop.
                for (const TSegment& hseg : across) {
                    if (hseg.length <= 0) continue;
                    const T* from = cur + static_cast<size_t>(hseg.source) * C;
                    const double area = hseg.length * vseg.length;
                    double* out = &acc[static_cast<size_t>(hseg.dest) * C];
                    for (int c = 0; c < C; ++c) out[c] += static_cast<double>(from[c]) * area;
                }
            } else {
                for (const TSegment& hseg : across) {
                    if (hseg.length <= 0) continue;
                    const int32_t x = hseg.source;
                    const int32_t x1 = std::min(x + 1, sw - 1);
                    const double q = hseg.fraction;
                    // The weight of this piece: how much of the source pixel, across and down,
                    // lies in the destination pixel.
                    const double area = hseg.length * vseg.length;
                    double* out = &acc[static_cast<size_t>(hseg.dest) * C];
                    for (int c = 0; c < C; ++c) {
                        const double sx = cur[x * C + c];
                        double value;
                        if (!bicubic) {
                            switch (mode) {
                                case 0:
                                    value = (1 - p) * ((1 - q) * sx + q * cur[x1 * C + c]) +
                                            p * ((1 - q) * next[x * C + c] + q * next[x1 * C + c]);
                                    break;
                                case 1: value = (1 - q) * sx + q * cur[x1 * C + c]; break;
                                case 2: value = (1 - p) * sx + p * next[x * C + c]; break;
                                default: value = sx; break;
                            }
                        } else {
                            switch (mode) {
                                case 0:
                                    // First across in each of the four rows, rounded to whole
                                    // sample values, then down through the four results. Leaving
                                    // out the rounding would change the output slightly.
                                    value = CubicInterpolate(Round(cubicAlong(prev, x, c, q)), Round(cubicAlong(cur, x, c, q)),
                                                             Round(cubicAlong(next, x, c, q)), p,
                                                             Round(cubicAlong(nextNext, x, c, q)), 0, maxValue);
                                    break;
                                case 1: value = cubicAlong(cur, x, c, q); break;
                                case 2:
                                    value = CubicInterpolate(prev[x * C + c], sx, next[x * C + c], p, nextNext[x * C + c], 0,
                                                             maxValue);
                                    break;
                                default: value = sx; break;
                            }
                        }
                        out[c] += value * area;
                    }
                }
            }
        }
        if (vseg.endsAtDest) {
            T* row = reinterpret_cast<T*>(dest.GetScanline(destRow));
            for (size_t i = 0; i < acc.size(); ++i) {
                // Rounds to the nearest level and limits it to the sample type's range before the
                // narrowing cast, which would otherwise wrap a value just outside.
                row[i] = static_cast<T>(ClampTo<int64_t>(Round64(acc[i] * scale), 0, static_cast<int64_t>(maxValue)));
                acc[i] = 0;
            }
            ++destRow;
            rowsDone.Done();
        } else {
            rowsDone.CheckCancelled();
            ++current;
            // The three swaps pass the buffers along without copying samples. The old previous row
            // ends up in window[3], where load overwrites it; current must already be raised by
            // then, so that current + 2 is the new farthest row.
            std::swap(window[0], window[1]);  // previous <- current
            std::swap(window[1], window[2]);  // current <- next
            std::swap(window[2], window[3]);  // next <- the one after
            load(window[3], current + 2);
        }
    }
    });
}

}  // namespace

TIEBitmap& _IEBmpStretchEx(TIEBitmap& source, TIEBitmap& dest, TObject* sender, const TIEProgressEvent& onProgress) {
    const TIEPixelKind kind = source.PixelFormat();
    const int32_t sw = source.Width(), sh = source.Height();
    // A picture without pixels, or a dest that cannot be laid out in the source's format, is
    // handed back without stretching.
    if (kind == ieNoPixels || sw <= 0 || sh <= 0 || !PrepareDest(dest, kind)) return dest;
    const int32_t dw = dest.Width(), dh = dest.Height();
    TAccessScope sourceAccess(source, AccessRead);
    TAccessScope destAccess(dest, AccessWrite);
    // For ie8p the stretch copies indices, not colours, so dest needs the same palette to look the
    // same.
    if (kind == ie8p) source.CopyPaletteTo(&dest);

    const std::vector<int32_t> columns = NearestTable(sw, dw);
    const std::vector<int32_t> rows = NearestTable(sh, dh);
    TProgressReporter progress(sender, onProgress, true);
    const double per = 100.0 / (dh + 0.5);
    auto report = [&](int64_t rowsDone) { progress.Report(Trunc((rowsDone - 1) * per)); };
    const bool parallel = SharesRows(source) && SharesRows(dest);
    ForEachUnit(0, dh, 2 * static_cast<int64_t>(dest.RowLength()), parallel, report, [&](int64_t jj) {
        const int32_t j = static_cast<int32_t>(jj);
        const uint8_t* src = source.GetScanline(rows[j]);
        uint8_t* dst = dest.GetScanline(j);
        // The format is settled once per row, so the pixel loops themselves are free of branches
        // on it. 1-bit rows go to case 0.
        switch (kind == ie1g ? 0 : PixelBytes(kind)) {
            case 0: StretchRowBits(src, dst, columns.data(), dw); break;
            case 1: StretchRow<1>(src, dst, columns.data(), dw); break;
            case 2: StretchRow<2>(src, dst, columns.data(), dw); break;
            case 3: StretchRow<3>(src, dst, columns.data(), dw); break;
            case 4: StretchRow<4>(src, dst, columns.data(), dw); break;
            case 6: StretchRow<6>(src, dst, columns.data(), dw); break;
            default: break;
        }
    });
    return dest;
}

void ResampleFastLinear24(TIEBitmap& source, TIEBitmap& dest, TObject* sender, const TIEProgressEvent& onProgress) {
    TProgressReporter progress(sender, onProgress, false);
    FastLinear<3>(source, dest, ie24RGB, &progress);
}

// Passes no reporter; FastLinear tests for that before each report.
void ResampleFastLinearGray(TIEBitmap& source, TIEBitmap& dest) { FastLinear<1>(source, dest, ie8g, nullptr); }

TIEBitmap& Project24To1Bit(TIEBitmap& source, TIEBitmap& dest, bool whiteWins, TObject* sender,
                           const TIEProgressEvent& onProgress) {
    TProgressReporter progress(sender, onProgress, false);
    if (whiteWins)
        return Project(
            source, dest, true,
            [](const uint8_t* row, int32_t x) {
                // White wins only through pixels with every channel above 128, so a strong pure
                // colour such as 255, 0, 0 does not count as white.
                const uint8_t* p = row + static_cast<int64_t>(x) * 3;
                return p[0] > 128 && p[1] > 128 && p[2] > 128;
            },
            &progress);
    return Project(
        source, dest, false,
        [](const uint8_t* row, int32_t x) {
            // Black needs every channel below 128. A gray of exactly 128 decides neither
            // projection and leaves the background as it is.
            const uint8_t* p = row + static_cast<int64_t>(x) * 3;
            return p[0] < 128 && p[1] < 128 && p[2] < 128;
        },
        &progress);
}

TIEBitmap& Project1Bit(TIEBitmap& source, TIEBitmap& dest, bool whiteWins) {
    // A set bit stands for white: it is the hit when white wins, and a clear bit is the hit when
    // black wins.
    if (whiteWins) return Project(source, dest, true, [](const uint8_t* row, int32_t x) { return BitAt(row, x); }, nullptr);
    return Project(source, dest, false, [](const uint8_t* row, int32_t x) { return !BitAt(row, x); }, nullptr);
}

void Resample1BitLinear(TIEBitmap& source, TIEBitmap& dest) {
    const int32_t sw = source.Width(), sh = source.Height();
    const int32_t dw = dest.Width(), dh = dest.Height();
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    const double xs = static_cast<double>(dw) / sw;
    const double ys = static_cast<double>(dh) / sh;
    if (xs == 1.0 && ys == 1.0) {
        dest.Assign(&source);
        return;
    }
    // When both axes shrink, blending two neighbours would skip the pixels between them, so each
    // cell's set bits are counted instead.
    if (xs < 1.0 && ys < 1.0) {
        Subsample1BitToGray(source, 0, 0, sw - 1, sh - 1, dest);
        return;
    }
    if (!PrepareDest(dest, ie24RGB)) return;
    TAccessScope sourceAccess(source, AccessRead);
    TAccessScope destAccess(dest, AccessWrite);

    // Horizontally always a blend of two neighbours, whatever the scale.
    const std::vector<TLinearColumn> columns = LinearColumns(sw, dw, xs);
    // Holds the picture scaled across but not yet down, dw bytes for each source row. The product
    // is formed in 64 bits because dw * sh can exceed 32.
    std::unique_ptr<uint8_t[]> work(new uint8_t[static_cast<size_t>(static_cast<int64_t>(dw) * sh)]);
    for (int32_t y = 0; y < sh; ++y) {
        const uint8_t* src = source.GetScanline(y);
        uint8_t* out = work.get() + static_cast<int64_t>(dw) * y;
        for (int32_t i = 0; i < dw; ++i) {
            const int32_t a = BitAt(src, columns[i].q) ? 255 : 0;
            const int32_t b = BitAt(src, columns[i].next) ? 255 : 0;
            // Halfway between a clear and a set bit, f = 65536 gives 127 in either order: 0 + 127,
            // or 255 - 128, since the shift rounds down.
            out[i] = static_cast<uint8_t>(Blend(a, b, columns[i].f));
        }
    }
    for (int32_t j = 0; j < dh; ++j) {
        const double c = j / ys;
        const int32_t q = ClampTo(Trunc(c), 0, sh - 1);
        // As in FastLinear, the last row has no successor and is blended with itself.
        const int32_t q1 = q + 1 < sh ? q + 1 : q;
        const int32_t f = Trunc((c - q) * kFractionOne);
        const uint8_t* a = work.get() + static_cast<int64_t>(dw) * q;
        const uint8_t* b = work.get() + static_cast<int64_t>(dw) * q1;
        uint8_t* out = dest.GetScanline(j);
        for (int32_t x = 0; x < dw; ++x) {
            const uint8_t v = static_cast<uint8_t>(Blend(a[x], b[x], f));
            out[x * 3] = out[x * 3 + 1] = out[x * 3 + 2] = v;
        }
    }
}

// The rectangle x1..x2, y1..y2 includes both ends, hence the + 1 in the scales. Gray is the share
// of set bits in the cell around each destination pixel.
void Subsample1BitToGray(TIEBitmap& source, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TIEBitmap& dest) {
    const int32_t sw = source.Width(), sh = source.Height();
    if (sw <= 0 || sh <= 0 || dest.Width() <= 0 || dest.Height() <= 0) return;
    if (!PrepareDest(dest, ie24RGB)) return;
    const int32_t dw = dest.Width(), dh = dest.Height();
    TAccessScope sourceAccess(source, AccessRead);
    TAccessScope destAccess(dest, AccessWrite);

    const double fx = static_cast<double>(x2 - x1 + 1) / dw;
    const double fy = static_cast<double>(y2 - y1 + 1) / dh;
    std::vector<TCellRange> columns(dw);
    for (int32_t j = 0; j < dw; ++j) {
        // Cells are centred on j * fx and reach half a cell to each side, so they can overlap. For
        // 8 columns reduced to 2, fx = 4 and the cells are 0..2, its left half cut off at the
        // edge, and 2..6.
        const int32_t first = ClampTo(x1 + Trunc(j * fx - fx / 2), 0, sw - 1);
        const int32_t last = ClampTo(x1 + Trunc(fx / 2 + j * fx), 0, sw - 1);
        // Keeps at least one column in the cell, so the pixel count used as divisor below is not
        // 0.
        columns[j] = {first, std::max(first, last)};
    }
    // Set bits per source column over the rows of one destination row, then prefix sums
    // so that each cell is counted in constant time.
    std::vector<int32_t> columnSets(sw);
    std::vector<int64_t> setsBefore(static_cast<size_t>(sw) + 1);
    for (int32_t i = 0; i < dh; ++i) {
        int32_t first = ClampTo(Trunc(i * fy - fy / 2), 0, sh - 1);
        int32_t last = ClampTo(Trunc(Trunc(fy) / 2.0 + i * fy), 0, sh - 1);
        // The rectangle's offset must not carry the rows past the picture.
        first = ClampTo(first + y1, 0, sh - 1);
        // The same guard for rows: at least one is read, even where limiting has pushed both ends
        // together.
        last = std::max(first, ClampTo(last + y1, 0, sh - 1));
        std::fill(columnSets.begin(), columnSets.end(), 0);
        for (int32_t y = first; y <= last; ++y) {
            const uint8_t* row = source.GetScanline(y);
            for (int32_t x = 0; x < sw; ++x) columnSets[x] += BitAt(row, x) ? 1 : 0;
        }
        // Each entry holds the set bits to the left of column x + 1, so a cell's count is one
        // subtraction whatever its width.
        for (int32_t x = 0; x < sw; ++x) setsBefore[x + 1] = setsBefore[x] + columnSets[x];
        const int64_t rowsInCell = last - first + 1;
        uint8_t* out = dest.GetScanline(i);
        for (int32_t j = 0; j < dw; ++j) {
            const int64_t sets = setsBefore[columns[j].last + 1] - setsBefore[columns[j].first];
            const int64_t count = rowsInCell * (columns[j].last - columns[j].first + 1);
            // With 4 of 9 bits set this gives 255 * 4 / 9 = 113, rounded down. An empty cell gives
            // 0 and a full one 255.
            const uint8_t v = static_cast<uint8_t>(255 * sets / count);
            out[j * 3] = out[j * 3 + 1] = out[j * 3 + 2] = v;
        }
    }
}

void ResampleInterp8(TIEBitmap& source, TIEBitmap& dest, bool bicubic, TObject* sender,
                     const TIEProgressEvent& onProgress) {
    TProgressReporter progress(sender, onProgress, false);
    const TIEPixelKind kind = source.PixelFormat();
    // Only the channel count differs between the two cases; for any other format nothing is done
    // and dest stays as it was.
    if (kind == ie24RGB)
        ResampleInterp<uint8_t, 3>(source, dest, bicubic, kind, progress);
    else if (kind == ie8g)
        ResampleInterp<uint8_t, 1>(source, dest, bicubic, kind, progress);
}

void ResampleInterp16(TIEBitmap& source, TIEBitmap& dest, bool bicubic, TObject* sender,
                      const TIEProgressEvent& onProgress) {
    TProgressReporter progress(sender, onProgress, false);
    const TIEPixelKind kind = source.PixelFormat();
    // The 16-bit sample type also raises the upper limit to 65535 inside ResampleInterp.
    if (kind == ieRGB48)
        ResampleInterp<uint16_t, 3>(source, dest, bicubic, kind, progress);
    else if (kind == ie16gray)
        ResampleInterp<uint16_t, 1>(source, dest, bicubic, kind, progress);
}

double CubicInterpolate(double prev, double cur, double next, double frac, double nextNext, double min, double max) {
    const double t = frac;
    // Weight of a sample at distance 0 to 1: it is 1 at 0 and 0 at 1.
    auto k0 = [](double d) { return d * d * d - 2 * d * d + 1; };
    // Weight at distance 1 to 2, 0 at both ends and negative between. At t = 0 this leaves cur
    // alone, so the curve passes through the samples.
    auto k1 = [](double d) { return 4 - 8 * d + 5 * d * d - d * d * d; };
    // At t = 0.5 the weights are -0.125, 0.625, 0.625 and -0.125, which add up to 1.
    const double v = prev * k1(1 + t) + cur * k0(t) + next * k0(1 - t) + nextNext * k1(2 - t);
    // Negative weights can overshoot: the samples 0, 255, 255, 0 give 318.75 halfway, which is cut
    // to max.
    return v < min ? min : (v > max ? max : v);
}
