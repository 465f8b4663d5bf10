// The separable kernel resampler with integer weights, on rows of byte channels.
//
// Each destination column (and row) gets a tap list: candidate source indices around its
// position, weights Round(kernel * 256) (scaled down when reducing), zero weights dropped,
// indices mirrored at the edges. A destination value is the weighted sum of its taps
// divided by their weight sum, truncated toward zero and limited to 0 .. 255.
//
// Because that arithmetic is exact integer arithmetic, taps that land on the same source
// index can be merged by adding their weights, which turns every tap list into weights for
// one contiguous run of source pixels; the runs then feed vector code without changing a
// single result. The horizontal pass produces rows of destination width that the vertical
// pass consumes through a ring of just as many rows as one destination row needs.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace resample_detail {

struct TTapRun {
    int32_t start = 0;      // first source index of the run
    int32_t count = 0;      // source pixels in the run (weights, zeros included)
    int32_t weightSum = 0;  // sum of all weights
    int32_t offset = 0;     // index of the run's first weight
    bool fast = false;      // fits the 16-bit vector path (see BuildTaps)
};

struct TTapTable {
    std::vector<TTapRun> runs;      // one per destination index
    std::vector<int32_t> weights;   // each run's weights, padded to an even count with 0
    std::vector<int16_t> weights16; // the same weights for the vector path
    std::vector<int16_t> weights16x4; // each run's 16-bit weights padded to a multiple of 4 with 0
    std::vector<int32_t> offsets4;  // index of each run's first weight in weights16x4
    int32_t maxCount = 0;
};

// The tap lists of one axis, sourceLength pixels onto destLength.
TTapTable BuildTaps(int32_t sourceLength, int32_t destLength, double (*kernel)(double), double support);

// The value of one destination sample: sum div weightSum limited to 0 .. 255; with a
// weight sum of 0 the sum over 256, negative sums giving 0.
inline uint8_t DivideAndClamp(int64_t sum, int32_t weightSum) {
    const int64_t v = weightSum != 0 ? sum / weightSum : (sum >> 8);
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// One horizontal pass row: src holds the source row with at least 16 readable bytes past
// its end; dst receives destination width pixels of channels bytes (and may be written up
// to 4 bytes past its end).
void HorizontalRow(const TTapTable& taps, const uint8_t* src, uint8_t* dst, int32_t channels);

// One vertical pass row: rows[t] is the work row of source index run.start + t (padded
// with one more valid row when the run's count is odd); bytes values go to dst.
void VerticalRow(const TTapTable& taps, const TTapRun& run, const uint8_t* const* rows, uint8_t* dst, int64_t bytes);

class TKernelPlan {
public:
    TKernelPlan(int32_t sw, int32_t sh, int32_t dw, int32_t dh, int32_t channels, double (*kernel)(double),
                double support)
        : fSw(sw), fSh(sh), fDw(dw), fDh(dh), fChannels(channels),
          fColumns(BuildTaps(sw, dw, kernel, support)), fRows(BuildTaps(sh, dh, kernel, support)) {}

    // load(y, buffer) copies source row y as channel bytes into buffer; horizontalDone(y)
    // follows each horizontal row; begin(j) gives the address destination row j is written
    // to, end(j) follows it. Run makes the destination rows first .. last - 1 alone (the
    // source rows they need are filtered again by every band that needs them), so bands
    // of rows can be made on several threads at once: load, begin and end must then allow
    // calls from several threads.
    template <class Load, class HorizontalDone, class Begin, class End>
    void Run(Load load, HorizontalDone horizontalDone, Begin begin, End end, int32_t first, int32_t last);

    // The bytes one destination row costs to make, roughly: its share of the source and
    // its own row.
    int64_t BytesPerRow() const {
        return (static_cast<int64_t>(fSw) * fSh / fDh + fDw) * fChannels;
    }

    // Destination rows of one band when threads share the work: each band filters again
    // the source rows its first rows share with the band before it, so a band is long
    // enough to keep that repeated work small, and short enough that every thread gets
    // several bands.
    int32_t BandRows(int32_t threads) const;

private:
    int32_t RingRows() const;

    int32_t fSw, fSh, fDw, fDh, fChannels;
    TTapTable fColumns, fRows;
};

template <class Load, class HorizontalDone, class Begin, class End>
void TKernelPlan::Run(Load load, HorizontalDone horizontalDone, Begin begin, End end, int32_t first, int32_t last) {
    if (first >= last) return;
    const int64_t rowBytes = static_cast<int64_t>(fDw) * fChannels;
    const int64_t stride = (rowBytes + 64 + 63) / 64 * 64;
    const int32_t ringRows = RingRows();
    std::vector<uint8_t> sourceRow(static_cast<size_t>(fSw) * fChannels + 64);
    std::vector<uint8_t> ring(static_cast<size_t>(stride * ringRows));
    std::vector<const uint8_t*> rows(static_cast<size_t>(fRows.maxCount) + 2);

    int32_t computed = fRows.runs[first].start;  // work rows from the band's first one .. computed - 1 are made
    for (int32_t j = first; j < last; ++j) computed = std::min(computed, fRows.runs[j].start);
    for (int32_t j = first; j < last; ++j) {
        const TTapRun& run = fRows.runs[j];
        const int32_t lastRow = run.start + run.count - 1;
        while (computed <= lastRow) {
            load(computed, sourceRow.data());
            HorizontalRow(fColumns, sourceRow.data(), ring.data() + stride * (computed % ringRows), fChannels);
            horizontalDone(computed);
            ++computed;
        }
        for (int32_t t = 0; t < run.count; ++t) rows[t] = ring.data() + stride * ((run.start + t) % ringRows);
        rows[run.count] = rows[0];  // partner of the padding weight of an odd run
        VerticalRow(fRows, run, rows.data(), begin(j), rowBytes);
        end(j);
    }
}

}  // namespace resample_detail
