#include "io/png_bands.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "imaging/parallel_rows.h"

namespace {

// The weight libpng gives a filtered byte: its distance from zero read as a signed byte.
inline uint32_t Weight(uint8_t v) { return v < 128 ? v : 256u - v; }

inline uint8_t Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
    return static_cast<uint8_t>(pb <= pc ? b : c);
}

// One filter applied to a whole row: out[i] for raw[i] with its left, upper and upper-left
// neighbours (zero outside the picture); returns the row's weight.
template <int Filter>
inline uint8_t Filtered(int value, int left, int up, int upLeft) {
    if constexpr (Filter == PNG_FILTER_VALUE_NONE) return static_cast<uint8_t>(value);
    else if constexpr (Filter == PNG_FILTER_VALUE_SUB) return static_cast<uint8_t>(value - left);
    else if constexpr (Filter == PNG_FILTER_VALUE_UP) return static_cast<uint8_t>(value - up);
    else if constexpr (Filter == PNG_FILTER_VALUE_AVG) return static_cast<uint8_t>(value - ((left + up) >> 1));
    else return static_cast<uint8_t>(value - Paeth(left, up, upLeft));
}

// One filter applied to a whole row: out[i] for raw[i] with its left, upper and upper-left
// neighbours (zero outside the picture); returns the row's weight.
template <int Filter>
uint32_t ApplyFilter(const uint8_t* raw, const uint8_t* prev, size_t n, size_t bpp, uint8_t* out) {
    uint32_t sum = 0;
    const size_t head = std::min(bpp, n);
    for (size_t i = 0; i < head; ++i) {
        out[i] = Filtered<Filter>(raw[i], 0, prev[i], 0);
        sum += Weight(out[i]);
    }
    for (size_t i = head; i < n; ++i) {
        out[i] = Filtered<Filter>(raw[i], raw[i - bpp], prev[i], prev[i - bpp]);
        sum += Weight(out[i]);
    }
    return sum;
}

using TFilterRoutine = uint32_t (*)(const uint8_t*, const uint8_t*, size_t, size_t, uint8_t*);

struct TFilterKind {
    uint8_t Flag;   // PNG_FILTER_NONE ...
    uint8_t Value;  // the filter byte of the row
    TFilterRoutine Apply;
};

constexpr TFilterKind kFilterKinds[] = {
    {PNG_FILTER_NONE, PNG_FILTER_VALUE_NONE, ApplyFilter<PNG_FILTER_VALUE_NONE>},
    {PNG_FILTER_SUB, PNG_FILTER_VALUE_SUB, ApplyFilter<PNG_FILTER_VALUE_SUB>},
    {PNG_FILTER_UP, PNG_FILTER_VALUE_UP, ApplyFilter<PNG_FILTER_VALUE_UP>},
    {PNG_FILTER_AVG, PNG_FILTER_VALUE_AVG, ApplyFilter<PNG_FILTER_VALUE_AVG>},
    {PNG_FILTER_PAETH, PNG_FILTER_VALUE_PAETH, ApplyFilter<PNG_FILTER_VALUE_PAETH>},
};

// Filters one row into out (filter byte, then the bytes): the only filter allowed, or of
// several the one of least weight, the earlier one on a tie.
void FilterRow(const uint8_t* raw, const uint8_t* prev, size_t n, size_t bpp, uint8_t filters, uint8_t* out,
               std::vector<uint8_t>& trial) {
    int allowed = 0;
    for (const TFilterKind& kind : kFilterKinds)
        if ((filters & kind.Flag) != 0) ++allowed;
    if (allowed <= 1) {
        for (const TFilterKind& kind : kFilterKinds) {
            if ((filters & kind.Flag) == 0 && allowed == 1) continue;
            out[0] = kind.Value;
            kind.Apply(raw, prev, n, bpp, out + 1);
            return;
        }
    }
    uint32_t best = UINT32_MAX;
    for (const TFilterKind& kind : kFilterKinds) {
        if ((filters & kind.Flag) == 0) continue;
        const uint32_t weight = kind.Apply(raw, prev, n, bpp, trial.data());
        if (weight < best) {
            best = weight;
            out[0] = kind.Value;
            std::copy(trial.begin(), trial.begin() + static_cast<std::ptrdiff_t>(n), out + 1);
        }
    }
}

// zlib's strategy for libpng's rows: filtered data deflates better with Z_FILTERED.
int StrategyFor(uint8_t filters) { return filters == PNG_FILTER_NONE ? Z_DEFAULT_STRATEGY : Z_FILTERED; }

struct TCodedBand {
    std::vector<uint8_t> Coded;
    uLong Adler = 0;
    int64_t Length = 0;  // filtered bytes
};

bool CodeBand(const TPngBandJob& job, int32_t first, int32_t last, bool final, TCodedBand& band) {
    const size_t n = job.RowBytes, bpp = static_cast<size_t>(job.BytesPerPixel);
    std::vector<uint8_t> prev(n, 0), raw(n), trial(n);
    if (first > 0) job.FillRow(first - 1, prev.data());
    std::vector<uint8_t> filtered(static_cast<size_t>(last - first) * (n + 1));
    for (int32_t y = first; y < last; ++y) {
        job.FillRow(y, raw.data());
        FilterRow(raw.data(), prev.data(), n, bpp, job.Filters, filtered.data() + static_cast<size_t>(y - first) * (n + 1),
                  trial);
        std::swap(raw, prev);
    }
    band.Length = static_cast<int64_t>(filtered.size());
    band.Adler = adler32(adler32(0, nullptr, 0), filtered.data(), static_cast<uInt>(filtered.size()));

    z_stream z{};
    if (deflateInit2(&z, job.Level, Z_DEFLATED, -MAX_WBITS, 8, StrategyFor(job.Filters)) != Z_OK) return false;
    band.Coded.resize(deflateBound(&z, static_cast<uLong>(filtered.size())) + 64);
    z.next_in = filtered.data();
    z.avail_in = static_cast<uInt>(filtered.size());
    size_t used = 0;
    bool ok = true;
    for (;;) {
        z.next_out = band.Coded.data() + used;
        z.avail_out = static_cast<uInt>(band.Coded.size() - used);
        const int result = deflate(&z, final ? Z_FINISH : Z_FULL_FLUSH);
        used = band.Coded.size() - z.avail_out;
        if (result == Z_STREAM_ERROR) {
            ok = false;
            break;
        }
        if (final ? result == Z_STREAM_END : z.avail_in == 0 && z.avail_out != 0) break;
        band.Coded.resize(band.Coded.size() * 2);
    }
    deflateEnd(&z);
    band.Coded.resize(used);
    return ok;
}

struct TStopped {};

}  // namespace

int32_t PngBandRows(size_t rowBytes) {
    return static_cast<int32_t>(std::max<int64_t>(1, kPngBandBytes / static_cast<int64_t>(rowBytes + 1)));
}

TPngBandsResult DeflatePngBands(const TPngBandJob& job,
                                const std::function<void(const uint8_t* data, size_t length)>& writeChunk) {
    const int32_t bandRows = PngBandRows(job.RowBytes);
    const int32_t bands = std::max(1, (job.Height + bandRows - 1) / bandRows);
    std::vector<TCodedBand> coded(static_cast<size_t>(bands));
    std::atomic<bool> failed{false};
    auto report = [&](int64_t rows) {
        if (job.Progress && !job.Progress(rows)) throw TStopped();
    };
    try {
        parallel_rows::RunBands(0, bands, kPngBandBytes, job.Parallel, report,
                                [&](int64_t firstBand, int64_t lastBand, auto& progress) {
                                    for (int64_t b = firstBand; b < lastBand; ++b) {
                                        progress.CheckCancelled();
                                        const auto first = static_cast<int32_t>(b * bandRows);
                                        const int32_t last = std::min(job.Height, first + bandRows);
                                        if (!CodeBand(job, first, last, b + 1 == bands, coded[static_cast<size_t>(b)]))
                                            failed = true;
                                        progress.Done(last - first);
                                    }
                                });
    } catch (const TStopped&) {
        return TPngBandsResult::Stopped;
    }
    if (failed) return TPngBandsResult::Failed;

    // The zlib header of a 32 KiB window with the level's hint, as deflateInit2 writes it.
    const uint8_t cmf = 0x78;
    const int level = job.Level;
    auto flg = static_cast<uint8_t>((level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3) << 6);
    flg = static_cast<uint8_t>(flg + 31 - (cmf * 256 + flg) % 31);
    std::vector<uint8_t>& head = coded.front().Coded;
    head.insert(head.begin(), {cmf, flg});
    uLong sum = coded.front().Adler;
    for (size_t i = 1; i < coded.size(); ++i)
        sum = adler32_combine(sum, coded[i].Adler, static_cast<z_off_t>(coded[i].Length));
    std::vector<uint8_t>& tail = coded.back().Coded;
    tail.insert(tail.end(), {static_cast<uint8_t>(sum >> 24), static_cast<uint8_t>(sum >> 16),
                             static_cast<uint8_t>(sum >> 8), static_cast<uint8_t>(sum)});
    for (const TCodedBand& band : coded) writeChunk(band.Coded.data(), band.Coded.size());
    return TPngBandsResult::Done;
}
