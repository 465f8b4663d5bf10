/*
 * Turns picture rows into filtered, deflated PNG image data, band by band. DeflatePngBands cuts
 * the rows into bands and has CodeBand code them, on several threads if the job allows. CodeBand
 * fetches raw rows through the job's FillRow, lets FilterPngRow choose a filter and write the
 * result, then deflates the band as raw data. The filters exist as plain and as SSE2 code, which
 * must agree in bytes and weights because the filter choice rests on them. Once the last band is
 * coded, the zlib header and the combined checksum are put around the bands, and writeChunk gets
 * them in order.
 */
#include "io/png_bands.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "io/png_filters.h"

#include "imaging/parallel_rows.h"

namespace {

// The weight libpng gives a filtered byte: its distance from zero read as a signed byte.
inline uint32_t Weight(uint8_t v) { return v < 128 ? v : 256u - v; }

// Picks the neighbour nearest to a + b - c. Ties go to a, then b, an order PNG fixes and decoders
// repeat. With a = 10, b = 20, c = 10 the estimate is 20, the distances are 10, 0 and 10, and b
// wins.
inline uint8_t Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
    return static_cast<uint8_t>(pb <= pc ? b : c);
}

// One filter for one byte: value with its left, upper and upper-left neighbours.
template <int Filter>
inline uint8_t Filtered(int value, int left, int up, int upLeft) {
    // The casts to a byte wrap modulo 256, which a decoder undoes by adding. A value of 3 with a
    // left neighbour of 5 is stored as 254, whose weight is 2.
    if constexpr (Filter == PNG_FILTER_VALUE_NONE) return static_cast<uint8_t>(value);
    else if constexpr (Filter == PNG_FILTER_VALUE_SUB) return static_cast<uint8_t>(value - left);
    else if constexpr (Filter == PNG_FILTER_VALUE_UP) return static_cast<uint8_t>(value - up);
    else if constexpr (Filter == PNG_FILTER_VALUE_AVG) return static_cast<uint8_t>(value - ((left + up) >> 1));
    else return static_cast<uint8_t>(value - Paeth(left, up, upLeft));
}

// One filter over the bytes [from, to) of a row (neighbours left of the start are zero),
// stored in out when Store; returns their weight.
template <int Filter, bool Store>
uint32_t PlainRange(const uint8_t* raw, const uint8_t* prev, size_t from, size_t to, size_t bpp, uint8_t* out) {
    uint32_t sum = 0;
    size_t i = from;
    // These first bpp bytes have no left neighbour in the row. A range that starts at bpp or later
    // skips this loop, so the vector code can use the function for its tail as well.
    for (const size_t head = std::min(bpp, to); i < head; ++i) {
        const uint8_t v = Filtered<Filter>(raw[i], 0, prev[i], 0);
        if constexpr (Store) out[i] = v;
        sum += Weight(v);
    }
    // Here i is at least bpp, so i - bpp stays inside the row.
    for (; i < to; ++i) {
        const uint8_t v = Filtered<Filter>(raw[i], raw[i - bpp], prev[i], prev[i - bpp]);
        if constexpr (Store) out[i] = v;
        sum += Weight(v);
    }
    return sum;
}

#if defined(__SSE2__)

// 16 bytes at a time. No filter of a coded row depends on another filtered byte, so the
// lanes are independent; the bytes before bpp and after the last whole vector are the
// plain code's.

inline __m128i Abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

// The weights of 16 bytes, summed into the two 64-bit halves.
inline __m128i WeightSums(__m128i v) {
    const __m128i zero = _mm_setzero_si128();
    // The unsigned minimum of v and -v is the plain code's weight: 254 gives min(254, 2) = 2, and
    // 128 stays 128. The sum of absolute differences against zero then adds the bytes eight by
    // eight without overflow.
    return _mm_sad_epu8(_mm_min_epu8(v, _mm_sub_epi8(zero, v)), zero);
}

// Adds the two 64-bit halves. A byte weighs at most 128, so the 32-bit result is exact for rows
// shorter than 2^25 bytes.
inline uint32_t Total(__m128i sums) {
    alignas(16) uint64_t halves[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(halves), sums);
    return static_cast<uint32_t>(halves[0] + halves[1]);
}

// For 8 neighbours a, b, c widened to 16 bits: the lanes where Paeth does not pick a, and
// of those the ones where it picks c rather than b.
inline void PaethMasks(__m128i a, __m128i b, __m128i c, __m128i& notA, __m128i& useC) {
    // With p = a + b - c, the distances reduce to |b - c|, |a - c| and |(b - c) + (a - c)|. They
    // reach 510 at most, which is why bytes are widened to 16 bits first.
    const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
    const __m128i pa = Abs16(bc), pb = Abs16(ac), pc = Abs16(_mm_add_epi16(bc, ac));
    // The negation of the plain test pa <= pb && pa <= pc. Strict comparisons keep the ties with
    // a, and in the next line with b, as Paeth does.
    notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    useC = _mm_cmpgt_epi16(pb, pc);
}

// Takes ifSet where the mask bits are one and otherwise elsewhere; the masks must be all ones or
// all zeros in a byte.
inline __m128i Select(__m128i mask, __m128i ifSet, __m128i otherwise) {
    return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, otherwise));
}

inline __m128i PaethPredictor(__m128i a, __m128i b, __m128i c) {
    const __m128i zero = _mm_setzero_si128();
    __m128i notALo, useCLo, notAHi, useCHi;
    PaethMasks(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero), notALo, useCLo);
    PaethMasks(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero), notAHi, useCHi);
    // Signed saturation packs a 16-bit mask of -1 to the byte 0xFF and 0 to 0, so the masks stay
    // whole and the low and high halves return to their byte order.
    const __m128i notA = _mm_packs_epi16(notALo, notAHi), useC = _mm_packs_epi16(useCLo, useCHi);
    return Select(notA, Select(useC, c, b), a);
}

// The floor of (a + b) / 2; the vector average rounds up.
inline __m128i AverageDown(__m128i a, __m128i b) {
    // The vector average is (a + b + 1) >> 1, one too many when the sum is odd, which the lowest
    // bit of a ^ b shows. For 3 and 4 it gives 4, the bit is 1, and the result is 3.
    return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

// The vector twin of Filtered: byte subtraction wraps in the same way, so both give equal bytes.
template <int Filter>
inline __m128i FilteredVector(__m128i value, __m128i left, __m128i up, __m128i upLeft) {
    if constexpr (Filter == PNG_FILTER_VALUE_NONE) return value;
    else if constexpr (Filter == PNG_FILTER_VALUE_SUB) return _mm_sub_epi8(value, left);
    else if constexpr (Filter == PNG_FILTER_VALUE_UP) return _mm_sub_epi8(value, up);
    else if constexpr (Filter == PNG_FILTER_VALUE_AVG) return _mm_sub_epi8(value, AverageDown(left, up));
    else return _mm_sub_epi8(value, PaethPredictor(left, up, upLeft));
}

inline __m128i Load(const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

// Filters one row and returns its weight. out must not overlap raw, because later bytes still need
// their unfiltered left neighbours.
template <int Filter>
uint32_t ApplySse2(const uint8_t* raw, const uint8_t* prev, size_t n, size_t bpp, uint8_t* out) {
    // The vectors start at bpp, since a load at raw + i - bpp would otherwise begin before the
    // row. A row shorter than bpp is left wholly to the plain code.
    size_t i = std::min(bpp, n);
    uint32_t sum = PlainRange<Filter, true>(raw, prev, 0, i, bpp, out);
    __m128i sums = _mm_setzero_si128();
    // The bound keeps whole vectors inside the row. With n = 50 and bpp = 3 they cover bytes 3 to
    // 34 and the plain code takes 35 to 49.
    for (; i + 16 <= n; i += 16) {
        const __m128i v = FilteredVector<Filter>(Load(raw + i), Load(raw + i - bpp), Load(prev + i), Load(prev + i - bpp));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), v);
        sums = _mm_add_epi64(sums, WeightSums(v));
    }
    return sum + Total(sums) + PlainRange<Filter, true>(raw, prev, i, n, bpp, out);
}

// Weighs the five filters in one pass over the row, so that the neighbours are loaded once for all
// of them. Nothing is stored; the winner is applied later by a second pass.
void WeightsSse2(const uint8_t* raw, const uint8_t* prev, size_t n, size_t bpp, uint32_t weights[5]) {
    size_t i = std::min(bpp, n);
    __m128i none = _mm_setzero_si128(), sub = none, up = none, avg = none, paeth = none;
    for (; i + 16 <= n; i += 16) {
        const __m128i x = Load(raw + i), a = Load(raw + i - bpp), b = Load(prev + i), c = Load(prev + i - bpp);
        none = _mm_add_epi64(none, WeightSums(x));
        sub = _mm_add_epi64(sub, WeightSums(FilteredVector<PNG_FILTER_VALUE_SUB>(x, a, b, c)));
        up = _mm_add_epi64(up, WeightSums(FilteredVector<PNG_FILTER_VALUE_UP>(x, a, b, c)));
        avg = _mm_add_epi64(avg, WeightSums(FilteredVector<PNG_FILTER_VALUE_AVG>(x, a, b, c)));
        paeth = _mm_add_epi64(paeth, WeightSums(FilteredVector<PNG_FILTER_VALUE_PAETH>(x, a, b, c)));
    }
    const size_t head = std::min(bpp, n);
    // Adds the plain code's share at both ends of the row to a filter's vector sums. It reads i
    // after the loop has ended, where the tail begins. The filter is a template argument that no
    // parameter can supply, hence the explicit operator() calls.
    auto ends = [&]<int Filter>(__m128i sums) {
        return Total(sums) + PlainRange<Filter, false>(raw, prev, 0, head, bpp, nullptr) +
               PlainRange<Filter, false>(raw, prev, i, n, bpp, nullptr);
    };
    weights[PNG_FILTER_VALUE_NONE] = ends.operator()<PNG_FILTER_VALUE_NONE>(none);
    weights[PNG_FILTER_VALUE_SUB] = ends.operator()<PNG_FILTER_VALUE_SUB>(sub);
    weights[PNG_FILTER_VALUE_UP] = ends.operator()<PNG_FILTER_VALUE_UP>(up);
    weights[PNG_FILTER_VALUE_AVG] = ends.operator()<PNG_FILTER_VALUE_AVG>(avg);
    weights[PNG_FILTER_VALUE_PAETH] = ends.operator()<PNG_FILTER_VALUE_PAETH>(paeth);
}

#endif

// Chooses the code path at run time. In a build without SSE2 the plain path serves whichever code
// is asked for.
template <int Filter>
uint32_t Apply(TPngFilterCode code, const uint8_t* raw, const uint8_t* prev, size_t n, size_t bpp, uint8_t* out) {
#if defined(__SSE2__)
    if (code == TPngFilterCode::Sse2) return ApplySse2<Filter>(raw, prev, n, bpp, out);
#endif
    (void)code;
    return PlainRange<Filter, true>(raw, prev, 0, n, bpp, out);
}

}  // namespace

// The choice is made when the program is built, by whether the compiler targets SSE2; the
// processor is not asked at run time.
TPngFilterCode BestPngFilterCode() {
#if defined(__SSE2__)
    return TPngFilterCode::Sse2;
#else
    return TPngFilterCode::Plain;
#endif
}

// Turns the run-time filter number into a template argument, so the inner loops hold no branch on
// it. It writes n bytes to out without the filter byte, which FilterPngRow adds.
uint32_t ApplyPngFilter(TPngFilterCode code, int filter, const uint8_t* raw, const uint8_t* prev, size_t n,
                        size_t bpp, uint8_t* out) {
    switch (filter) {
    case PNG_FILTER_VALUE_NONE: return Apply<PNG_FILTER_VALUE_NONE>(code, raw, prev, n, bpp, out);
    case PNG_FILTER_VALUE_SUB: return Apply<PNG_FILTER_VALUE_SUB>(code, raw, prev, n, bpp, out);
    case PNG_FILTER_VALUE_UP: return Apply<PNG_FILTER_VALUE_UP>(code, raw, prev, n, bpp, out);
    case PNG_FILTER_VALUE_AVG: return Apply<PNG_FILTER_VALUE_AVG>(code, raw, prev, n, bpp, out);
    // Paeth also takes any number outside the five filter values, so callers must pass a valid
    // one.
    default: return Apply<PNG_FILTER_VALUE_PAETH>(code, raw, prev, n, bpp, out);
    }
}

// Fills weights by PNG_FILTER_VALUE index, for the five filters whether allowed or not;
// FilterPngRow looks only at the allowed ones.
void PngFilterWeights(TPngFilterCode code, const uint8_t* raw, const uint8_t* prev, size_t n, size_t bpp,
                      uint32_t weights[5]) {
#if defined(__SSE2__)
    if (code == TPngFilterCode::Sse2) return WeightsSse2(raw, prev, n, bpp, weights);
#endif
    weights[PNG_FILTER_VALUE_NONE] = PlainRange<PNG_FILTER_VALUE_NONE, false>(raw, prev, 0, n, bpp, nullptr);
    weights[PNG_FILTER_VALUE_SUB] = PlainRange<PNG_FILTER_VALUE_SUB, false>(raw, prev, 0, n, bpp, nullptr);
    weights[PNG_FILTER_VALUE_UP] = PlainRange<PNG_FILTER_VALUE_UP, false>(raw, prev, 0, n, bpp, nullptr);
    weights[PNG_FILTER_VALUE_AVG] = PlainRange<PNG_FILTER_VALUE_AVG, false>(raw, prev, 0, n, bpp, nullptr);
    weights[PNG_FILTER_VALUE_PAETH] = PlainRange<PNG_FILTER_VALUE_PAETH, false>(raw, prev, 0, n, bpp, nullptr);
}

// Writes n + 1 bytes to out, the filter byte and the filtered row, and returns the filter used.
// prev must be the unfiltered row above, or zeros for the first row of the picture.
int FilterPngRow(TPngFilterCode code, const uint8_t* raw, const uint8_t* prev, size_t n, size_t bpp,
                 uint8_t filters, uint8_t* out) {
    // The flag of filter value v is PNG_FILTER_NONE << v.
    int allowed = 0, chosen = PNG_FILTER_VALUE_NONE;
    // Counting down leaves chosen at the lowest allowed filter. With no flag set it stays at no
    // filter, and the row is stored as it is.
    for (int v = PNG_FILTER_VALUE_PAETH; v >= PNG_FILTER_VALUE_NONE; --v)
        if ((filters & (PNG_FILTER_NONE << v)) != 0) {
            ++allowed;
            chosen = v;
        }
    // A single candidate needs no weighing, which saves a pass over the row.
    if (allowed > 1) {
        uint32_t weights[5];
        PngFilterWeights(code, raw, prev, n, bpp, weights);
        // Only a strictly smaller weight replaces the choice, so ties go to the lower filter
        // number. If Up and Paeth are allowed and both weigh 50, Up stays.
        for (int v = chosen + 1; v <= PNG_FILTER_VALUE_PAETH; ++v)
            if ((filters & (PNG_FILTER_NONE << v)) != 0 && weights[v] < weights[chosen]) chosen = v;
    }
    out[0] = static_cast<uint8_t>(chosen);
    ApplyPngFilter(code, chosen, raw, prev, n, bpp, out + 1);
    return chosen;
}

namespace {

// zlib's strategy for libpng's rows: filtered data deflates better with Z_FILTERED.
int StrategyFor(uint8_t filters) { return filters == PNG_FILTER_NONE ? Z_DEFAULT_STRATEGY : Z_FILTERED; }

// An allocator whose resize leaves the new bytes as they come: for buffers that are written
// in full before they are read, which would only waste time on clearing them first.
template <class T>
struct TUnclearedAllocator : std::allocator<T> {
    // A container that rebinds the allocator must get this type back, or its resize would clear
    // the bytes after all.
    template <class U>
    struct rebind {
        using other = TUnclearedAllocator<U>;
    };
    TUnclearedAllocator() = default;
    template <class U>
    TUnclearedAllocator(const TUnclearedAllocator<U>&) noexcept {}
    // The form without arguments, which resize uses for new elements. Without parentheses after U
    // a byte is default-initialised, so its content is indeterminate until written.
    template <class U>
    void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(at)) U;
    }
    // Elements that are given a value, as by insert, are constructed from it as usual.
    template <class U, class... TArgs>
    void construct(U* at, TArgs&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<TArgs>(args)...);
    }
};

using TByteBuffer = std::vector<uint8_t, TUnclearedAllocator<uint8_t>>;

// The result of one band. Adler covers the filtered bytes, not the coded ones, and Length is their
// count, which joining two checksums needs.
struct TCodedBand {
    TByteBuffer Coded;  // only the bytes deflate wrote are kept
    uLong Adler = 0;
    int64_t Length = 0;  // filtered bytes
};

// Codes rows first to last - 1 into band; final marks the band that ends the stream. Returns false
// when zlib refuses. It writes nothing outside band, so several calls may run at once if FillRow
// allows it.
bool CodeBand(const TPngBandJob& job, int32_t first, int32_t last, bool final, TCodedBand& band) {
    const size_t n = job.RowBytes, bpp = static_cast<size_t>(job.BytesPerPixel);
    const TPngFilterCode code = BestPngFilterCode();
    std::vector<uint8_t> prev(n, 0), raw(n);
    // The filters look at the row above even across a cut, since a decoder has that row by then.
    // It is fetched again here, so a band does not wait for the one before; the first band uses
    // zeros.
    if (first > 0) job.FillRow(first - 1, prev.data());
    // Every row writes its filter byte and all its bytes.
    TByteBuffer filtered(static_cast<size_t>(last - first) * (n + 1));
    for (int32_t y = first; y < last; ++y) {
        job.FillRow(y, raw.data());
        FilterPngRow(code, raw.data(), prev.data(), n, bpp, job.Filters,
                     filtered.data() + static_cast<size_t>(y - first) * (n + 1));
        // The row just coded becomes the row above. The old one is reused as raw and overwritten
        // in full by the next FillRow.
        std::swap(raw, prev);
    }
    band.Length = static_cast<int64_t>(filtered.size());
    // The inner call gives the checksum's start value, so each band's sum stands alone until the
    // sums are combined.
    band.Adler = adler32(adler32(0, nullptr, 0), filtered.data(), static_cast<uInt>(filtered.size()));

    z_stream z{};
    // Negative window bits ask for raw deflate without header or checksum, since the joined stream
    // may hold them only once.
    if (deflateInit2(&z, job.Level, Z_DEFLATED, -MAX_WBITS, 8, StrategyFor(job.Filters)) != Z_OK) return false;
    // The bound is meant for a single finishing call and a flush can add bytes, so some room is
    // added. The loop below still grows the buffer if that is not enough.
    band.Coded.resize(deflateBound(&z, static_cast<uLong>(filtered.size())) + 64);
    z.next_in = filtered.data();
    z.avail_in = static_cast<uInt>(filtered.size());
    size_t used = 0;
    bool ok = true;
    for (;;) {
        // Set anew on every turn, because the resize at the end of the loop may move the buffer.
        z.next_out = band.Coded.data() + used;
        z.avail_out = static_cast<uInt>(band.Coded.size() - used);
        // A full flush ends on a byte boundary without closing the stream, so the next band's
        // bytes can follow directly. That band began with an empty window, so none of its matches
        // reach back across the cut.
        const int result = deflate(&z, final ? Z_FINISH : Z_FULL_FLUSH);
        used = band.Coded.size() - z.avail_out;
        // Other results, such as a lack of output room, are no failure; they lead to a larger
        // buffer and another turn.
        if (result == Z_STREAM_ERROR) {
            ok = false;
            break;
        }
        // The last band is complete when zlib reports the stream's end. For the others, consumed
        // input is not enough: a full output buffer may mean that part of the flush is still
        // pending, so room must be left too.
        if (final ? result == Z_STREAM_END : z.avail_in == 0 && z.avail_out != 0) break;
        band.Coded.resize(band.Coded.size() * 2);
    }
    deflateEnd(&z);
    band.Coded.resize(used);
    return ok;
}

// Thrown by the report callback to leave RunBands when Progress returns false, and caught in
// DeflatePngBands.
struct TStopped {};

}  // namespace

// The added byte is the filter byte. Rows of 3000 bytes give 1048576 / 3001 = 349 rows, and a row
// larger than a band still gets a band of its own.
int32_t PngBandRows(size_t rowBytes) {
    return static_cast<int32_t>(std::max<int64_t>(1, kPngBandBytes / static_cast<int64_t>(rowBytes + 1)));
}

TPngBandsResult DeflatePngBands(const TPngBandJob& job,
                                const std::function<void(const uint8_t* data, size_t length)>& writeChunk) {
    const int32_t bandRows = PngBandRows(job.RowBytes);
    // Rounds up. A height of 1000 with 349 rows a band gives 3 bands of 349, 349 and 302 rows.
    const int32_t bands = std::max(1, (job.Height + bandRows - 1) / bandRows);
    // Sized before the work starts, so that threads can fill their own slots without a lock.
    std::vector<TCodedBand> coded(static_cast<size_t>(bands));
    std::atomic<bool> failed{false};
    auto report = [&](int64_t rows) {
        if (job.Progress && !job.Progress(rows)) throw TStopped();
    };
    try {
        parallel_rows::RunBands(0, bands, kPngBandBytes, job.Parallel, report,
                                [&](int64_t firstBand, int64_t lastBand, auto& progress) {
                                    for (int64_t b = firstBand; b < lastBand; ++b) {
                                        // Cancelling is looked at between bands; a band once begun
                                        // is coded to its end.
                                        progress.CheckCancelled();
                                        const auto first = static_cast<int32_t>(b * bandRows);
                                        const int32_t last = std::min(job.Height, first + bandRows);
                                        if (!CodeBand(job, first, last, b + 1 == bands, coded[static_cast<size_t>(b)]))
                                            failed = true;
                                        progress.Done(last - first);
                                    }
                                });
    } catch (const TStopped&) {
        // Nothing has reached writeChunk yet, here or on failure, because writing begins after the
        // last band is coded.
        return TPngBandsResult::Stopped;
    }
    if (failed) return TPngBandsResult::Failed;

    // The zlib header of a 32 KiB window with the level's hint, as deflateInit2 writes it.
    const uint8_t cmf = 0x78;
    const int level = job.Level;
    auto flg = static_cast<uint8_t>((level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3) << 6);
    // The check bits make cmf * 256 + flg a multiple of 31. At level 6 flg is 0x80, 0x7880 leaves
    // 3, and 128 + 31 - 3 gives 0x9C. At most 31 is added, so the level bits above stay as they
    // are.
    flg = static_cast<uint8_t>(flg + 31 - (cmf * 256 + flg) % 31);
    TByteBuffer& head = coded.front().Coded;
    head.insert(head.begin(), {cmf, flg});
    uLong sum = coded.front().Adler;
    // The order matters: each step appends a band's sum to that of the bands before it, using the
    // length of the appended part.
    for (size_t i = 1; i < coded.size(); ++i)
        sum = adler32_combine(sum, coded[i].Adler, static_cast<z_off_t>(coded[i].Length));
    TByteBuffer& tail = coded.back().Coded;
    // The checksum goes last, high byte first, as zlib streams store it. With a single band head
    // and tail are the same buffer, which then holds header, data and checksum.
    tail.insert(tail.end(), {static_cast<uint8_t>(sum >> 24), static_cast<uint8_t>(sum >> 16),
                             static_cast<uint8_t>(sum >> 8), static_cast<uint8_t>(sum)});
    for (const TCodedBand& band : coded) writeChunk(band.Coded.data(), band.Coded.size());
    return TPngBandsResult::Done;
}
