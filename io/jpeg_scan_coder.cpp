/*
 * Writes progressive JPEG scans with Huffman tables fitted to their content, and decodes, measures
 * and joins sequential scans. Encoding takes two passes: TScanCoder logs symbols and raw bits in a
 * TScanLog, then EncodeProgressiveScan builds tables from the log's counts and replays the entries
 * through a TBitWriter. On the sequential side, DecodeSequentialScan can record in a TJpegBandScan
 * where each component's first DC code lies. TJpegSequentialJoin::Append uses those positions to
 * recode these DC values and copies the other bits as they are. Bit positions count bits with the
 * stuffed bytes removed, and coefficient blocks are indexed in zigzag order.
 */
#include "io/jpeg_scan_coder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>


#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Entry k is the index, row times 8 plus column, of the k-th coefficient in zigzag order: entry 2
// is 8, which is row 1, column 0. The blocks handled below are already in zigzag order, so their
// loops do not go through this table.
const std::array<uint8_t, 64> kJpegNaturalOrder = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

namespace {

// Correction bits held back while an end-of-band run grows, as libjpeg bounds them.
constexpr int32_t kMaxCorrectionBits = 1000;
// A run of 32767 has 15 significant bits, so EmitEobRun writes it as symbol 0xE0 with 14 extra
// bits. One block more would need symbol 0xF0, which already stands for sixteen zeros.
constexpr int32_t kMaxEobRun = 0x7FFF;

// A Huffman table as it goes into a DHT marker, and its codes by symbol.
struct THuffmanTable {
    std::array<uint8_t, 17> Bits{};  // Bits[l]: codes of length l
    std::array<uint8_t, 256> Values{};
    int32_t Count = 0;
    // Code and Size are indexed by symbol, while Values is indexed by rank. A Size of 0 marks a
    // symbol that has no code.
    std::array<uint16_t, 256> Code{};
    std::array<uint8_t, 256> Size{};
};

using TFrequencies = std::array<int64_t, 257>;

// Zero is handled apart because __builtin_clz is undefined for it. 5 is 101 in binary and gives 3.
int32_t BitLength(uint32_t value) { return value == 0 ? 0 : 32 - __builtin_clz(value); }

// The canonical codes, in the order of the values.
void AssignCodes(THuffmanTable& table) {
    // Codes count up within a length, and a 0 bit is appended on going to the next length. With
    // one code of length 2 and two of length 3 this gives 00, then 010 and 011, so no code is the
    // start of a longer one.
    uint32_t code = 0;
    int32_t p = 0;
    for (int32_t l = 1; l <= 16; ++l) {
        for (int32_t n = 0; n < table.Bits[l]; ++n, ++p) {
            table.Code[table.Values[p]] = static_cast<uint16_t>(code++);
            table.Size[table.Values[p]] = static_cast<uint8_t>(l);
        }
        code <<= 1;
    }
}

// The optimal code lengths for the counted symbols, limited to 16 bits (the JPEG standard's
// procedure, with ties taken as libjpeg takes them so that the tables are its own).
THuffmanTable MakeOptimalTable(TFrequencies freq) {
    // One slot for each length up to 32, the longest accepted before the limiting step below
    // brings the lengths down to 16.
    std::array<uint8_t, 33> bits{};
    std::array<int32_t, 257> codeSize{};
    std::array<int32_t, 257> others;
    // others links the symbols of one subtree into a list that ends at -1, and codeSize holds each
    // symbol's depth in its subtree so far.
    others.fill(-1);
    freq[256] = 1;  // a code of all ones is never used
    for (;;) {
        int32_t c1 = -1, c2 = -1;
        int64_t v = 1000000000LL;
        for (int32_t i = 0; i <= 256; ++i) {
            // The comparison takes the higher index among equal counts. Symbol 256, with its count
            // of 1, is therefore the first one picked.
            if (freq[i] != 0 && freq[i] <= v) {
                v = freq[i];
                c1 = i;
            }
        }
        v = 1000000000LL;
        for (int32_t i = 0; i <= 256; ++i) {
            if (freq[i] != 0 && freq[i] <= v && i != c1) {
                v = freq[i];
                c2 = i;
            }
        }
        // With no second symbol left, everything has been merged into one tree.
        if (c2 < 0) break;
        freq[c1] += freq[c2];
        freq[c2] = 0;
        // Merging two subtrees puts each of their symbols one level deeper, so both lists are
        // walked to add 1 to every length. Between the two walks the second list is hooked onto
        // the end of the first, where c1 has stopped.
        ++codeSize[c1];
        while (others[c1] >= 0) {
            c1 = others[c1];
            ++codeSize[c1];
        }
        others[c1] = c2;
        ++codeSize[c2];
        while (others[c2] >= 0) {
            c2 = others[c2];
            ++codeSize[c2];
        }
    }
    for (int32_t i = 0; i <= 256; ++i) {
        if (codeSize[i] == 0) continue;
        if (codeSize[i] > 32) throw std::runtime_error("Huffman code length overflow");
        ++bits[codeSize[i]];
    }
    int32_t i = 32;
    for (; i > 16; --i) {
        while (bits[i] > 0) {
            int32_t j = i - 2;
            while (bits[j] == 0) --j;
            // Two codes of length i share a prefix of length i - 1. One of them takes over that
            // prefix, and the other pairs up with a code of length j, both getting length j + 1.
            // With two codes of length 17 and one of length 15 the result is three codes of length
            // 16: the number of symbols and the code space used stay the same.
            bits[i] -= 2;
            ++bits[i - 1];
            bits[j + 1] += 2;
            --bits[j];
        }
    }
    while (bits[i] == 0) --i;
    // i is now the greatest length in use. Taking one code away there drops the last canonical
    // code, the one of all ones.
    --bits[i];  // the pseudo-symbol 256

    THuffmanTable table;
    for (int32_t l = 1; l <= 16; ++l) table.Bits[l] = bits[l];
    // The symbols are ordered by their lengths before limiting, which is why this runs to 32. Bits
    // alone decides the final lengths, so the more frequent symbols still receive the shorter
    // codes.
    for (int32_t length = 1; length <= 32; ++length) {
        for (int32_t s = 0; s <= 255; ++s) {
            if (codeSize[s] == length) table.Values[table.Count++] = static_cast<uint8_t>(s);
        }
    }
    AssignCodes(table);
    return table;
}

THuffmanTable TableOf(const TJpegHuffmanCodes& codes) {
    THuffmanTable table;
    table.Bits = codes.Bits;
    table.Values = codes.Values;
    // The sum has to be checked before AssignCodes runs, since that uses it to index the 256
    // entries of Values.
    for (int32_t l = 1; l <= 16; ++l) table.Count += table.Bits[l];
    if (table.Count > 256) throw std::runtime_error("bad Huffman table");
    AssignCodes(table);
    return table;
}

// Bits packed high bit first, a 0 byte stuffed after every 0xFF, appended to a vector.
class TBitWriter {
public:
    // Writing continues behind what the vector already holds. From here on fPos, not the vector's
    // size, marks the end of the content, so nothing else may append to the vector while the
    // writer exists. The destructor cuts off the spare room.
    explicit TBitWriter(std::vector<uint8_t>& out) : fOut(out), fPos(out.size()) {}
    ~TBitWriter() { fOut.resize(fPos); }
    TBitWriter(const TBitWriter&) = delete;
    TBitWriter& operator=(const TBitWriter&) = delete;

    // size at most 32, code holding no bits above them.
    void Put(uint32_t code, int32_t size) {
        // The bits not yet written are the low fCount bits of fBuffer; anything above them is left
        // over from earlier words and is cut off by the cast below. fewer than 32 are held between
        // calls, so 32 more still fit into 64.
        fBuffer = (fBuffer << size) | code;
        fCount += size;
        if (fCount < 32) return;
        fCount -= 32;
        const auto word = static_cast<uint32_t>(fBuffer >> fCount);
        // Four bytes can become eight when each of them is 0xFF and gets a stuffed 0.
        Room(8);
        // No byte of the word is 0xFF: no stuffing.
        if (((~word - 0x01010101u) & word & 0x80808080u) == 0) {
            // The swap puts the word's high byte first in memory on a little-endian machine, the
            // same order the bytewise loop below produces.
            const uint32_t bigEndian = __builtin_bswap32(word);
            std::memcpy(fOut.data() + fPos, &bigEndian, 4);
            fPos += 4;
            return;
        }
        for (int32_t shift = 24; shift >= 0; shift -= 8) Byte(static_cast<uint8_t>(word >> shift));
    }
    // The whole bytes written since the last call; the next Put writes over them.
    std::span<const uint8_t> Take() {
        // The first call also returns whatever the vector held when the writer was made, such as
        // the marker segments in front of the scan. Up to 31 bits stay in fBuffer and come out
        // with later bytes.
        const std::span<const uint8_t> bytes(fOut.data(), fPos);
        fPos = 0;
        return bytes;
    }
    // Pads the last byte with one bits and writes what is held.
    void Flush() {
        // With 13 bits held, 3 one bits are added and two bytes go out. On a byte boundary the
        // padding is 0 bits and nothing is added. fCount ends at 0 because it is a multiple of 8
        // by then.
        const int32_t pad = (8 - fCount % 8) % 8;
        fBuffer = (fBuffer << pad) | ((1u << pad) - 1);
        fCount += pad;
        Room(8);
        while (fCount >= 8) {
            fCount -= 8;
            Byte(static_cast<uint8_t>(fBuffer >> fCount));
        }
        fBuffer = 0;
    }

private:
    void Room(size_t bytes) {
        // Doubling keeps the number of reallocations low. A resize can move the storage, so a span
        // from Take must be used up before the next Put.
        if (fPos + bytes > fOut.size()) fOut.resize(std::max(fOut.size() * 2, fPos + bytes + 4096));
    }
    void Byte(uint8_t c) {
        // Room must have been called before, with the stuffed byte counted in, as there is no
        // bounds check here.
        fOut[fPos++] = c;
        if (c == 0xFF) fOut[fPos++] = 0;
    }

    std::vector<uint8_t>& fOut;
    size_t fPos;
    uint64_t fBuffer = 0;
    int32_t fCount = 0;
};

}  // namespace

// The joiner's writer, out of the header.
struct TJpegSequentialJoin::TBitWriterHandle {
    explicit TBitWriterHandle(std::vector<uint8_t>& out) : Writer(out) {}
    TBitWriter Writer;
};

namespace {

// What a scan writes, in order, before its Huffman tables are known: entries of a symbol
// (its table and value) followed by up to 16 bits, or of up to 16 bits alone. The symbols
// are counted as they come, for the tables.
class TScanLog {
public:
    static constexpr uint32_t kSymbol = 0x80000000u;

    void Symbol(int32_t table, int32_t symbol, uint32_t bits, int32_t size) {
        ++Counts[table][symbol];
        // Layout from the top: 1 flag bit, 2 bits of table, 8 of symbol, 5 of size and 16 of extra
        // bits. The extra bits are masked here, so callers may pass a negative difference or a
        // complemented magnitude with ones above its size.
        Entries.push_back(kSymbol | (static_cast<uint32_t>(table) << 29) | (static_cast<uint32_t>(symbol) << 21) |
                          (static_cast<uint32_t>(size) << 16) | (bits & ((1u << size) - 1)));
    }
    void Bits(uint32_t bits, int32_t size) {
        // Adjoining raw bits are merged while they fit the 16-bit field, which keeps the log
        // short: 10 held bits and 6 new ones share an entry, while 10 and 7 take two. Unlike
        // Symbol, this does not mask, so bits must hold nothing above size.
        if (!Entries.empty() && (Entries.back() & kSymbol) == 0) {
            const uint32_t last = Entries.back();
            const int32_t held = static_cast<int32_t>((last >> 16) & 31);
            if (held + size <= 16) {
                Entries.back() = (static_cast<uint32_t>(held + size) << 16) | ((last & 0xFFFF) << size) | bits;
                return;
            }
        }
        Entries.push_back((static_cast<uint32_t>(size) << 16) | bits);
    }

    std::vector<uint32_t> Entries;
    // One count per table number is enough, because a scan logs either DC symbols or AC symbols,
    // not both.
    std::array<TFrequencies, 4> Counts{};
};

// Logs the symbols and bits of one scan as libjpeg's progressive coder writes them.
class TScanCoder {
public:
    TScanCoder(const TJpegFrameBlocks& frame, const TJpegScanPlan& scan, TScanLog& log)
        : fFrame(frame), fScan(scan), fLog(log) {}

    void Run() {
        // A scan starting at coefficient 0 codes just block[0] here. Its first pass codes
        // differences, and a refinement adds the single bit at position Al of each value, without
        // any symbol.
        if (fScan.Ss == 0) {
            ForEachMcu([this](const int16_t* block, int32_t member) {
                if (fScan.Ah == 0) DcFirst(block, member);
                else fLog.Bits(static_cast<uint32_t>(block[0] >> fScan.Al) & 1u, 1);
            });
        } else {
            const TJpegComponentBlocks& c = fFrame.Components[fScan.Index[0]];
            fAcTable = c.AcTable;
            for (int32_t row = 0; row < c.HeightInBlocks; ++row) {
                for (int32_t column = 0; column < c.WidthInBlocks; ++column) {
                    if (fScan.Ah == 0) AcFirst(c.Block(row, column));
                    else AcRefine(c.Block(row, column));
                }
            }
        }
        // Blocks at the end of an AC scan may still be waiting in a run. In a DC scan the run is 0
        // and this does nothing.
        EmitEobRun();
    }

private:
    // The blocks of the scan in order: MCU by MCU for several components, the component's
    // own blocks row by row for one.
    template <class Visit>
    void ForEachMcu(Visit visit) {
        if (fScan.Count == 1) {
            const TJpegComponentBlocks& c = fFrame.Components[fScan.Index[0]];
            for (int32_t row = 0; row < c.HeightInBlocks; ++row)
                for (int32_t column = 0; column < c.WidthInBlocks; ++column) visit(c.Block(row, column), 0);
            return;
        }
        // Block coordinates are derived from the MCU here, so they can pass WidthInBlocks and
        // HeightInBlocks where the image does not fill its last MCUs. The single-component loop
        // above stays within those two sizes.
        for (int32_t my = 0; my < fFrame.McusDown; ++my) {
            for (int32_t mx = 0; mx < fFrame.McusAcross; ++mx) {
                for (int32_t member = 0; member < fScan.Count; ++member) {
                    const TJpegComponentBlocks& c = fFrame.Components[fScan.Index[member]];
                    for (int32_t v = 0; v < c.V; ++v)
                        for (int32_t h = 0; h < c.H; ++h) visit(c.Block(my * c.V + v, mx * c.H + h), member);
                }
            }
        }
    }

    void EmitCorrectionBits(const uint8_t* bits, int32_t count) {
        // A log entry holds at most 16 raw bits, so 40 correction bits are handed over as 16, 16
        // and 8.
        for (int32_t i = 0; i < count; i += 16) {
            const int32_t n = std::min<int32_t>(16, count - i);
            uint32_t word = 0;
            for (int32_t j = 0; j < n; ++j) word = (word << 1) | bits[i + j];
            fLog.Bits(word, n);
        }
    }
    void EmitEobRun() {
        if (fEobRun == 0) return;
        // The symbol gives the position of the run's top bit, and the bits below it follow. A run
        // of 5, binary 101, gives nbits 2, symbol 0x20 and the extra bits 01; Symbol masks off the
        // leading one.
        const int32_t nbits = BitLength(static_cast<uint32_t>(fEobRun)) - 1;
        fLog.Symbol(fAcTable, nbits << 4, static_cast<uint32_t>(fEobRun), nbits);
        fEobRun = 0;
        // The decoder needs the correction bits of the blocks in the run right after the run
        // itself. They are held only while fEobRun is above 0, so returning early for an empty run
        // leaves none behind.
        EmitCorrectionBits(fCorrection.data(), fCorrectionCount);
        fCorrectionCount = 0;
    }

    void DcFirst(const int16_t* block, int32_t member) {
        // The arithmetic shift rounds downwards, so -5 shifted by 1 is -3. Prepare, in contrast,
        // shifts the magnitude of AC coefficients and rounds towards zero. A DC refinement sends
        // the next lower bit of the same two's complement value, which fits this rounding.
        const int32_t value = block[0] >> fScan.Al;
        const int32_t diff = value - fLastDc[member];
        fLastDc[member] = value;
        const int32_t nbits = BitLength(static_cast<uint32_t>(diff < 0 ? -diff : diff));
        if (nbits > 12) throw std::runtime_error("DC coefficient out of range");
        // A negative difference is sent as its value minus 1, cut to nbits: -3 becomes -4, whose
        // low 2 bits are 00. Extend reverses this.
        fLog.Symbol(fFrame.Components[fScan.Index[member]].DcTable, nbits,
                    static_cast<uint32_t>(diff < 0 ? diff - 1 : diff), nbits);
    }

    // The coefficients Ss..Se of a block (in zigzag order) shifted down by Al: their
    // magnitudes, the bits written for them in a first scan (the magnitude, or its
    // complement for a negative one), and masks by position of those not 0, of those
    // that are 1 and of the negative ones.
    struct TPrepared {
        // The alignment is required by the aligned SSE2 stores in Prepare.
        alignas(16) std::array<uint16_t, 64> Magnitude;
        alignas(16) std::array<uint16_t, 64> Bits;
        uint64_t NonZero = 0, One = 0, Negative = 0;
    };
    void Prepare(const int16_t* block, TPrepared& p) const {
        // Both branches below give the same results; the SSE2 one handles 16 coefficients per
        // round.
        const int32_t al = fScan.Al;
#if defined(__SSE2__)
        const __m128i shift = _mm_cvtsi32_si128(al);
        const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1);
        for (int32_t k = 0; k < 64; k += 16) {
            __m128i mask[3][2];
            for (int32_t half = 0; half < 2; ++half) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + k + 8 * half));
                const __m128i sign = _mm_srai_epi16(v, 15);
                // Xor with the sign and subtracting it gives the absolute value. The shift is a
                // logical one so that 32768, the magnitude of -32768, is treated as unsigned, as
                // in the scalar branch.
                const __m128i a = _mm_srl_epi16(_mm_sub_epi16(_mm_xor_si128(v, sign), sign), shift);
                _mm_store_si128(reinterpret_cast<__m128i*>(p.Magnitude.data() + k + 8 * half), a);
                _mm_store_si128(reinterpret_cast<__m128i*>(p.Bits.data() + k + 8 * half), _mm_xor_si128(a, sign));
                mask[0][half] = _mm_cmpeq_epi16(a, zero);
                mask[1][half] = _mm_cmpeq_epi16(a, one);
                mask[2][half] = sign;
            }
            // Packing turns the 16 word masks into byte masks, and movemask makes one bit of each,
            // so bit k of the result belongs to coefficient k.
            const auto bits = [&](int32_t m) {
                return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(mask[m][0], mask[m][1]))))
                       << k;
            };
            // The complement also sets the bits outside this group of 16, so they have to be
            // masked away.
            p.NonZero |= ~bits(0) & (uint64_t{0xFFFF} << k);
            p.One |= bits(1);
            p.Negative |= bits(2);
        }
#else
        for (int32_t k = 0; k < 64; ++k) {
            const int32_t v = block[k];
            const int32_t a = (v < 0 ? -v : v) >> al;
            p.Magnitude[k] = static_cast<uint16_t>(a);
            p.Bits[k] = static_cast<uint16_t>(v < 0 ? ~a : a);
            p.NonZero |= static_cast<uint64_t>(a != 0) << k;
            p.One |= static_cast<uint64_t>(a == 1) << k;
            p.Negative |= static_cast<uint64_t>(v < 0) << k;
        }
#endif
        // Only the scan's band counts.
        const uint64_t band = (fScan.Se == 63 ? ~uint64_t{0} : (uint64_t{1} << (fScan.Se + 1)) - 1) &
                              ~((uint64_t{1} << fScan.Ss) - 1);
        // Se of 63 is a case of its own above because shifting a 64-bit value by 64 is undefined.
        // Negative can stay unmasked: AcRefine looks at it just for positions taken from NonZero.
        p.NonZero &= band;
        p.One &= band;
    }

    void AcFirst(const int16_t* block) {
        TPrepared p;
        Prepare(block, p);
        uint64_t nonzero = p.NonZero;
        int32_t previous = fScan.Ss - 1;
        while (nonzero != 0) {
            const int32_t k = __builtin_ctzll(nonzero);
            // Clears the lowest set bit, so the loop visits the nonzero coefficients in rising
            // order and skips the zeros.
            nonzero &= nonzero - 1;
            int32_t run = k - previous - 1;
            previous = k;
            // The waiting run covers earlier blocks and must be written before this block's first
            // symbol.
            if (fEobRun > 0) EmitEobRun();
            // The run has 4 bits in the symbol, so longer ones are split. After position 3, a
            // coefficient at position 22 has 18 zeros before it: one 0xF0 goes out for sixteen,
            // and a run of 2 remains.
            for (; run > 15; run -= 16) fLog.Symbol(fAcTable, 0xF0, 0, 0);
            const int32_t nbits = BitLength(p.Magnitude[k]);
            if (nbits > 10) throw std::runtime_error("AC coefficient out of range");
            fLog.Symbol(fAcTable, (run << 4) + nbits, p.Bits[k], nbits);
        }
        // Zeros at the end of the band, or a band with nothing else, just lengthen the run. A
        // block whose coefficient Se is nonzero needs no end-of-block.
        if (previous < fScan.Se) {
            ++fEobRun;
            if (fEobRun == kMaxEobRun) EmitEobRun();
        }
    }

    void AcRefine(const int16_t* block) {
        TPrepared p;
        Prepare(block, p);
        // Every nonzero coefficient is visited, but run counts just those that are still zero.
        // Coefficients above 1 were already nonzero before this scan and send a correction bit,
        // while those equal to 1 are new and get a symbol.
        uint64_t nonzero = p.NonZero;
        // The last coefficient that becomes 1 in this scan.
        const int32_t eob = p.One == 0 ? 0 : 63 - __builtin_clzll(p.One);
        int32_t run = 0;
        int32_t pending = 0;                      // correction bits of this block not yet written
        int32_t pendingStart = fCorrectionCount;  // where they start in fCorrection
        int32_t previous = fScan.Ss - 1;
        while (nonzero != 0) {
            const int32_t k = __builtin_ctzll(nonzero);
            nonzero &= nonzero - 1;
            run += k - previous - 1;
            previous = k;
            // Sixteen zeros are written out only if a new coefficient still follows in the block;
            // otherwise the end-of-band run covers them. If the last 1 is at position 30 and a 3
            // follows at 50, the 19 zeros between them produce no 0xF0.
            while (run > 15 && k <= eob) {
                EmitEobRun();
                fLog.Symbol(fAcTable, 0xF0, 0, 0);
                run -= 16;
                // EmitEobRun has reset fCorrectionCount but left the array as it was, so this
                // block's bits can still be read at pendingStart. From here on the block may start
                // again at 0, as no earlier block has bits waiting.
                EmitCorrectionBits(fCorrection.data() + pendingStart, pending);
                pendingStart = 0;
                pending = 0;
            }
            const int32_t temp = p.Magnitude[k];
            if (temp > 1) {
                // The lowest bit after the shift is the one this scan adds to a coefficient that
                // is already known.
                fCorrection[pendingStart + pending++] = static_cast<uint8_t>(temp & 1);
                continue;
            }
            EmitEobRun();
            // The size part of the symbol is 1, and the single extra bit is the sign: 1 for
            // positive, 0 for negative. The pending correction bits come after it, because the
            // decoder reads them while it passes over the run.
            fLog.Symbol(fAcTable, (run << 4) + 1, (p.Negative >> k) & 1 ? 0u : 1u, 1);
            EmitCorrectionBits(fCorrection.data() + pendingStart, pending);
            pendingStart = 0;
            pending = 0;
            run = 0;
        }
        run += fScan.Se - previous;
        if (run > 0 || pending > 0) {
            // The block joins the run, and its correction bits stay behind those of the earlier
            // blocks in it.
            ++fEobRun;
            fCorrectionCount = pendingStart + pending;
            // A block can add up to 63 correction bits. Letting at most 937 wait leaves exactly
            // enough room in the 1000 entries for another block.
            if (fEobRun == kMaxEobRun || fCorrectionCount > kMaxCorrectionBits - 64 + 1) EmitEobRun();
        }
    }

    const TJpegFrameBlocks& fFrame;
    const TJpegScanPlan& fScan;
    TScanLog& fLog;
    std::array<int32_t, 4> fLastDc{};
    int32_t fAcTable = 0;
    int32_t fEobRun = 0;
    std::array<uint8_t, kMaxCorrectionBits> fCorrection{};
    int32_t fCorrectionCount = 0;
};

void PutMarker(std::vector<uint8_t>& out, uint8_t code, int32_t length) {
    // The length is written high byte first. It counts its own two bytes but not the two marker
    // bytes, so callers have to include the 2.
    out.push_back(0xFF);
    out.push_back(code);
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.push_back(static_cast<uint8_t>(length & 0xFF));
}

void PutTable(std::vector<uint8_t>& out, const THuffmanTable& table, int32_t index) {
    // The length covers itself, the index byte, 16 counts and the values: a table of 12 symbols
    // gives 31. Callers add 0x10 to the index for AC tables.
    PutMarker(out, 0xC4, 2 + 1 + 16 + table.Count);
    out.push_back(static_cast<uint8_t>(index));
    out.insert(out.end(), table.Bits.begin() + 1, table.Bits.end());
    out.insert(out.end(), table.Values.begin(), table.Values.begin() + table.Count);
}

}  // namespace

TJpegScanPlan ScanPlanOf(const jpeg_scan_info& info) {
    TJpegScanPlan scan;
    scan.Count = info.comps_in_scan;
    for (int k = 0; k < info.comps_in_scan; ++k) scan.Index[k] = info.component_index[k];
    scan.Ss = info.Ss;
    scan.Se = info.Se;
    scan.Ah = info.Ah;
    scan.Al = info.Al;
    return scan;
}

std::vector<uint8_t> EncodeProgressiveScan(const TJpegFrameBlocks& frame, const TJpegScanPlan& scan) {
    const bool dc = scan.Ss == 0;
    TScanLog log;
    TScanCoder(frame, scan, log).Run();

    std::array<THuffmanTable, 4> tables;
    std::vector<uint8_t> out;
    // A DC refinement codes no symbols and needs no table.
    if (!(dc && scan.Ah != 0)) {
        std::array<bool, 4> made{};
        for (int32_t i = 0; i < scan.Count; ++i) {
            const TJpegComponentBlocks& c = frame.Components[scan.Index[i]];
            const int32_t table = dc ? c.DcTable : c.AcTable;
            // Components sharing a table were counted together in the log, so one table made from
            // those counts serves them both and is written once.
            if (made[table]) continue;
            made[table] = true;
            tables[table] = MakeOptimalTable(log.Counts[table]);
            PutTable(out, tables[table], dc ? table : table + 0x10);
        }
    }
    PutMarker(out, 0xDA, 2 * scan.Count + 6);
    out.push_back(static_cast<uint8_t>(scan.Count));
    for (int32_t i = 0; i < scan.Count; ++i) {
        const TJpegComponentBlocks& c = frame.Components[scan.Index[i]];
        out.push_back(static_cast<uint8_t>(c.Id));
        // Only the table the scan uses is named; the other field is 0.
        out.push_back(static_cast<uint8_t>(dc ? (scan.Ah == 0 ? c.DcTable << 4 : 0) : c.AcTable));
    }
    out.push_back(static_cast<uint8_t>(scan.Ss));
    out.push_back(static_cast<uint8_t>(scan.Se));
    out.push_back(static_cast<uint8_t>((scan.Ah << 4) + scan.Al));

    // Just an estimate to save reallocations; the writer grows the vector if it is exceeded.
    out.reserve(out.size() + log.Entries.size() * 2 + 16);
    {
        // The inner block ends the writer before the return, as its destructor trims the vector to
        // the bytes written.
        TBitWriter bits(out);
        for (const uint32_t entry : log.Entries) {
            const int32_t size = static_cast<int32_t>((entry >> 16) & 31);
            const uint32_t extra = entry & 0xFFFF;
            if ((entry & TScanLog::kSymbol) == 0) {
                bits.Put(extra, size);
                continue;
            }
            const THuffmanTable& t = tables[(entry >> 29) & 3];
            const uint32_t symbol = (entry >> 21) & 0xFF;
            // A code of up to 16 bits and up to 16 extra bits go out in one call, which is the 32
            // bits Put allows.
            bits.Put((static_cast<uint32_t>(t.Code[symbol]) << size) | extra, t.Size[symbol] + size);
        }
        bits.Flush();
    }
    return out;
}

namespace {

int32_t Extend(uint32_t bits, int32_t size) {
    // A leading 0 bit marks a negative value. With size 3, 101 is 5, while 010 is 2 - 8 + 1 = -5.
    return size == 0 ? 0 : (bits < (1u << (size - 1)) ? static_cast<int32_t>(bits) - (1 << size) + 1
                                                       : static_cast<int32_t>(bits));
}

// Reads the entropy-coded bits of a scan, dropping the 0 stuffed after each 0xFF; past the
// data (a marker or the end) it reads 0 bits.
class TBitReader {
public:
    TBitReader(const uint8_t* data, size_t size) : fData(data), fEnd(data + size) {}

    // n from 1 to 32.
    uint32_t Peek(int32_t n) {
        Fill();
        // The next unread bit is the top bit of fBuffer. n must not be 0, as shifting by 64 is
        // undefined, which is why Read returns early for it.
        return static_cast<uint32_t>(fBuffer >> (64 - n));
    }
    void Skip(int32_t n) {
        // The bits must already be in the buffer, so a Peek or Fill has to come first. fPosition
        // advances by bits actually consumed, not by those fetched ahead.
        fBuffer <<= n;
        fCount -= n;
        fPosition += n;
    }
    // n up to 56.
    void Discard(int32_t n) {
        Fill();
        Skip(n);
    }
    uint32_t Read(int32_t n) {
        if (n == 0) return 0;
        const uint32_t v = Peek(n);
        Skip(n);
        return v;
    }
    // The bits read so far.
    int64_t Position() const { return fPosition; }
    // True when more was read than the data holds.
    bool Overran() const { return fOverrun > 8; }

private:
    void Fill() {
        // Four bytes at once where none is 0xFF.
        if (fCount <= 32 && !fMarker && fEnd - fData >= 4) {
            uint32_t word;
            std::memcpy(&word, fData, 4);
            word = __builtin_bswap32(word);
            if (((~word - 0x01010101u) & word & 0x80808080u) == 0) {
                fBuffer |= static_cast<uint64_t>(word) << (32 - fCount);
                fCount += 32;
                fData += 4;
            }
        }
        // Leaves at least 57 bits in the buffer, enough for the largest Peek and for Discard's 56.
        while (fCount <= 56) {
            uint32_t byte = 0;
            if (fData < fEnd && !fMarker) {
                byte = *fData++;
                if (byte == 0xFF) {
                    if (fData < fEnd && *fData == 0) {
                        ++fData;
                    } else {
                        // An 0xFF at the very end of the data counts as a marker too. The flag
                        // stays set, so from here on the reader supplies zeros even if more bytes
                        // follow.
                        fMarker = true;
                        byte = 0;
                        ++fOverrun;
                    }
                }
            } else {
                ++fOverrun;
            }
            fBuffer |= static_cast<uint64_t>(byte) << (56 - fCount);
            fCount += 8;
        }
    }

    const uint8_t* fData;
    const uint8_t* fEnd;
    uint64_t fBuffer = 0;
    int32_t fCount = 0;
    int32_t fOverrun = 0;
    int64_t fPosition = 0;
    bool fMarker = false;
};

// A Huffman table for decoding: codes of up to kLookBits bits by table, longer ones by the
// largest code of each length.
class THuffmanDecoder {
public:
    static constexpr int32_t kLookBits = 9;

    explicit THuffmanDecoder(const THuffmanTable& table) {
        fLook.fill(0);
        int32_t p = 0;
        int32_t code = 0;
        for (int32_t l = 1; l <= 16; ++l) {
            // Codes of one length are consecutive, so code plus this offset is the index of the
            // symbol in Values.
            fOffset[l] = p - code;
            for (int32_t n = 0; n < table.Bits[l]; ++n, ++p, ++code) {
                if (l <= kLookBits) {
                    // A short code fills every entry that begins with it: the code 01 of length 2
                    // takes entries 128 to 255. The length in the high byte is at least 1, so 0 is
                    // free to mean that no short code matches.
                    const int32_t first = code << (kLookBits - l);
                    for (int32_t i = 0; i < (1 << (kLookBits - l)); ++i)
                        fLook[first + i] = static_cast<uint16_t>((l << 8) | table.Values[p]);
                }
            }
            // -1 is below any code, so a length without codes can't match in Decode.
            fMaxCode[l] = table.Bits[l] != 0 ? code - 1 : -1;
            code <<= 1;
        }
        fValues = table.Values;
        // An AC symbol and its value bits within kLookBits, taken in one step: the value
        // (times 256), the run (times 16) and the bits used.
        fFastAc.fill(0);
        for (int32_t i = 0; i < (1 << kLookBits); ++i) {
            if (fLook[i] == 0) continue;
            const int32_t length = fLook[i] >> 8, rs = fLook[i] & 0xFF;
            const int32_t run = rs >> 4, size = rs & 15;
            // Symbols without value bits, such as end of block and 0xF0, are left to Decode, as
            // are values that reach beyond the lookup bits.
            if (size == 0 || length + size > kLookBits) continue;
            const auto bits = static_cast<uint32_t>((i >> (kLookBits - length - size)) & ((1 << size) - 1));
            fFastAc[i] = static_cast<int16_t>(Extend(bits, size) * 256 + run * 16 + length + size);
        }
    }

    // An AC symbol with its value in one step when both lie within the next kLookBits bits:
    // value * 256 + run * 16 + the bits they take; 0 otherwise.
    int32_t FastAc(TBitReader& bits) const { return fFastAc[bits.Peek(kLookBits)]; }

    // The next symbol, or -1 for bits that are no code.
    int32_t Decode(TBitReader& bits) const {
        const uint16_t look = fLook[bits.Peek(kLookBits)];
        if (look != 0) {
            bits.Skip(look >> 8);
            return look & 0xFF;
        }
        // Lengths up to 9 were settled by the lookup. In a canonical table the start of a longer
        // code is greater than the last code of that shorter length, so the first length whose
        // largest code is not exceeded is the right one.
        const uint32_t sixteen = bits.Peek(16);
        for (int32_t l = kLookBits + 1; l <= 16; ++l) {
            const auto code = static_cast<int32_t>(sixteen >> (16 - l));
            if (code <= fMaxCode[l]) {
                bits.Skip(l);
                return fValues[static_cast<size_t>(code + fOffset[l])];
            }
        }
        return -1;
    }

private:
    std::array<uint16_t, 1 << kLookBits> fLook{};
    std::array<int32_t, 17> fMaxCode{};
    std::array<int32_t, 17> fOffset{};
    std::array<uint8_t, 256> fValues{};
    std::array<int16_t, 1 << kLookBits> fFastAc{};
};

}  // namespace

bool DecodeSequentialScan(const uint8_t* data, size_t size, const std::array<TJpegHuffmanCodes, 4>& dcTables,
                          const std::array<TJpegHuffmanCodes, 4>& acTables, TJpegFrameBlocks& frame, int32_t firstRow,
                          int32_t rows, TJpegBandScan* band, int64_t mcus) {
    std::vector<THuffmanDecoder> dc, ac;
    // A table with no codes is accepted here; decoding with it fails when a component actually
    // uses it.
    for (int32_t t = 0; t < 4; ++t) {
        dc.emplace_back(TableOf(dcTables[t]));
        ac.emplace_back(TableOf(acTables[t]));
    }
    TBitReader bits(data, size);
    std::array<int32_t, 4> lastDc{};
    std::array<bool, 4> first{};
    first.fill(true);
    const auto block = [&](int16_t* out, int32_t member, const TJpegComponentBlocks& c) {
        // out is null when the component has no coefficient storage. The bits are still decoded,
        // so positions and DC values can be gathered without keeping the coefficients.
        if (out != nullptr) std::memset(out, 0, 64 * sizeof(int16_t));
        const int64_t dcStart = bits.Position();
        const int32_t s = dc[c.DcTable].Decode(bits);
        if (s < 0 || s > 11) return false;
        lastDc[member] += Extend(bits.Read(s), s);
        if (out != nullptr) out[0] = static_cast<int16_t>(lastDc[member]);
        // Prediction starts at 0 for the data given, so the first DC value of each component is
        // the one that changes when other data is put in front. Append needs its value and its
        // place in bits.
        if (band != nullptr && first[member]) {
            first[member] = false;
            band->DcStart[member] = dcStart;
            band->DcEnd[member] = bits.Position();
            band->FirstDc[member] = lastDc[member];
        }
        const THuffmanDecoder& table = ac[c.AcTable];
        for (int32_t k = 1; k < 64;) {
            if (const int32_t fast = table.FastAc(bits); fast != 0) {
                // The low byte holds run and bit count, and the shift by 8 recovers the signed
                // value. A run of 1, value -2 and 5 bits are stored as -512 + 16 + 5 = -491, which
                // unpacks to the same three numbers.
                bits.Skip(fast & 15);
                k += (fast >> 4) & 15;
                if (k > 63) return false;
                if (out != nullptr) out[k] = static_cast<int16_t>(fast >> 8);
                ++k;
                continue;
            }
            const int32_t rs = table.Decode(bits);
            if (rs < 0) return false;
            const int32_t r = rs >> 4, n = rs & 15;
            if (n == 0) {
                // In a sequential scan any run other than 15 with size 0 ends the block. The rest
                // stays 0 from the memset.
                if (r != 15) break;
                k += 16;
                continue;
            }
            k += r;
            if (k > 63) return false;
            const int32_t value = Extend(bits.Read(n), n);
            if (out != nullptr) out[k] = static_cast<int16_t>(value);
            ++k;
        }
        return true;
    };
    const auto at = [](TJpegComponentBlocks& c, int32_t row, int32_t column) {
        return c.Coefficients ? c.Block(row, column) : nullptr;
    };
    bool decoded = true;
    // A negative count means no limit. The limit is a total over all rows, not one per row.
    if (mcus < 0) mcus = std::numeric_limits<int64_t>::max();
    // With a single component, firstRow and rows count rows of blocks; with several they count
    // rows of MCUs.
    if (frame.Components.size() == 1) {
        TJpegComponentBlocks& c = frame.Components[0];
        for (int32_t row = firstRow; row < firstRow + rows && decoded; ++row)
            for (int32_t column = 0; column < c.WidthInBlocks && decoded && mcus-- > 0; ++column)
                decoded = block(at(c, row, column), 0, c);
    } else {
        for (int32_t my = firstRow; my < firstRow + rows && decoded; ++my) {
            for (int32_t mx = 0; mx < frame.McusAcross && decoded && mcus-- > 0; ++mx) {
                for (size_t i = 0; i < frame.Components.size(); ++i) {
                    TJpegComponentBlocks& c = frame.Components[i];
                    for (int32_t v = 0; v < c.V && decoded; ++v)
                        for (int32_t h = 0; h < c.H && decoded; ++h)
                            decoded = block(at(c, my * c.V + v, mx * c.H + h), static_cast<int32_t>(i), c);
                }
            }
        }
    }
    if (band != nullptr) {
        band->Bits = bits.Position();
        band->LastDc = lastDc;
    }
    return decoded && !bits.Overran();
}

int64_t SequentialScanBits(const uint8_t* data, size_t size, const uint8_t* last, size_t lastSize, int64_t from,
                           int64_t to) {
    const int64_t length = to - from;
    // Beyond an empty or reversed range, this bounds the buffers below, which take a byte for each
    // bit.
    if (length <= 0 || length > (int64_t{1} << 20)) return -1;
    // The code of the last MCU, a bit to a byte.
    std::vector<uint8_t> code(static_cast<size_t>(length));
    TBitReader reader(last, lastSize);
    // Brings the reader to bit from in steps of at most 32 bits.
    for (int64_t n = from; n > 0; n -= 32) reader.Discard(static_cast<int32_t>(std::min<int64_t>(n, 32)));
    for (uint8_t& bit : code) bit = static_cast<uint8_t>(reader.Read(1));
    if (reader.Overran()) return -1;
    // The data's last bytes, unstuffed from the end: a 0 after 0xFF is always stuffed.
    const int64_t whole = static_cast<int64_t>(size) - std::count(data, data + size, uint8_t{0xFF});
    // Room for the code and up to 7 padding bits at any alignment: a code of 20 bits takes 3 + 2 =
    // 5 bytes.
    const int64_t tailBytes = std::min<int64_t>(whole, (length + 7) / 8 + 2);
    std::vector<uint8_t> tail(static_cast<size_t>(tailBytes));
    size_t at = size;
    for (int64_t i = tailBytes - 1; i >= 0; --i) {
        if (at >= 2 && data[at - 1] == 0 && data[at - 2] == 0xFF) {
            tail[static_cast<size_t>(i)] = 0xFF;
            at -= 2;
        } else {
            tail[static_cast<size_t>(i)] = data[--at];
        }
    }
    const int64_t tailStart = (whole - tailBytes) * 8;
    const auto bit = [&](int64_t n) {
        // n counts from the start of the unstuffed data and must not lie before tailStart.
        const int64_t k = n - tailStart;
        return (tail[static_cast<size_t>(k / 8)] >> (7 - k % 8)) & 1;
    };
    int64_t found = -1;
    // Tries each possible padding. The bits behind the assumed end must be ones, and the bits
    // before it must equal the code.
    for (int32_t pad = 0; pad < 8; ++pad) {
        const int64_t end = whole * 8 - pad;
        if (end - length < tailStart) continue;
        bool fits = true;
        for (int64_t n = end; n < whole * 8 && fits; ++n) fits = bit(n) == 1;
        for (int64_t n = 0; n < length && fits; ++n) fits = bit(end - length + n) == code[static_cast<size_t>(n)];
        if (!fits) continue;
        // A second match leaves the end undecided. If the code is 11 and the data ends in 0111,
        // padding of 0 and of 1 bit both fit, so the answer is -1.
        if (found >= 0) return -1;
        found = end;
    }
    return found;
}

TJpegSequentialJoin::TJpegSequentialJoin(const TJpegFrameBlocks& frame,
                                         const std::array<TJpegHuffmanCodes, 4>& dcTables,
                                         const std::array<TJpegHuffmanCodes, 4>& acTables)
    : fFrame(frame) {
    std::array<bool, 4> sentDc{}, sentAc{};
    for (const TJpegComponentBlocks& c : frame.Components) {
        const THuffmanTable dc = TableOf(dcTables[c.DcTable]);
        // Kept so that Append can code new DC differences. A size of 0 records that the table has
        // no code for that category.
        for (int32_t size = 0; size <= 11; ++size) {
            fDcCode[c.DcTable][size] = dc.Code[size];
            fDcSize[c.DcTable][size] = dc.Size[size];
        }
        // A table shared by several components goes out once.
        if (!sentDc[c.DcTable]) PutTable(fOut, dc, c.DcTable);
        if (!sentAc[c.AcTable]) PutTable(fOut, TableOf(acTables[c.AcTable]), c.AcTable + 0x10);
        sentDc[c.DcTable] = sentAc[c.AcTable] = true;
    }
    const auto count = static_cast<int32_t>(frame.Components.size());
    PutMarker(fOut, 0xDA, 2 * count + 6);
    fOut.push_back(static_cast<uint8_t>(count));
    for (const TJpegComponentBlocks& c : frame.Components) {
        fOut.push_back(static_cast<uint8_t>(c.Id));
        fOut.push_back(static_cast<uint8_t>((c.DcTable << 4) + c.AcTable));
    }
    const uint8_t spectrum[] = {0, 63, 0};
    fOut.insert(fOut.end(), spectrum, spectrum + 3);
    // The writer must be made after the headers, since it takes the vector's current size as its
    // starting point.
    fWriter = std::make_unique<TBitWriterHandle>(fOut);
}

// Defined here, where TBitWriterHandle is a complete type, as destroying the pointer to it
// requires.
TJpegSequentialJoin::~TJpegSequentialJoin() = default;

// Bands must be appended in image order, each decoded with its DC prediction starting at 0. The
// first is copied unchanged, because its prediction is already right.
void TJpegSequentialJoin::Append(const TJpegBandScan& band) {
    TBitWriter& writer = fWriter->Writer;
    TBitReader bits(band.Data, band.Size);
    const auto copy = [&](int64_t to) {
        // The reader removes stuffed bytes and the writer puts in new ones, since the bits may
        // land at a different offset within a byte.
        for (int64_t n = to - bits.Position(); n > 0; n = to - bits.Position()) {
            const auto step = static_cast<int32_t>(std::min<int64_t>(n, 32));
            writer.Put(bits.Read(step), step);
        }
    };
    // A band's first block of each component takes its DC from the band before's last.
    for (size_t i = 0; i < fFrame.Components.size() && fBands > 0; ++i) {
        copy(band.DcStart[i]);
        // Steps over the old DC code with its value bits, at most 16 + 11 = 27. If the previous
        // band ended at 40 and this one starts with 52, the old code stood for 52 and the new one
        // stands for 12.
        bits.Discard(static_cast<int32_t>(band.DcEnd[i] - band.DcStart[i]));
        const int32_t diff = band.FirstDc[i] - fLastDc[i];
        const int32_t size = BitLength(static_cast<uint32_t>(diff < 0 ? -diff : diff));
        const int32_t table = fFrame.Components[i].DcTable;
        // The new difference may fall into a category that the band itself did not use and that
        // the table has no code for.
        if (size > 11 || fDcSize[table][size] == 0) throw std::runtime_error("DC difference out of the table");
        writer.Put(fDcCode[table][size], fDcSize[table][size]);
        // Put does not mask its input, so the ones above size in a negative difference are removed
        // here.
        if (size > 0) writer.Put(static_cast<uint32_t>(diff < 0 ? diff - 1 : diff) & ((1u << size) - 1), size);
    }
    // Stopping at band.Bits leaves out the band's own padding, so the next band continues at the
    // very next bit.
    copy(band.Bits);
    fLastDc = band.LastDc;
    ++fBands;
}

// Lets the caller pass on finished bytes while joining, so the buffer is reused. The span has to
// be used before the next Append or Finish.
std::span<const uint8_t> TJpegSequentialJoin::TakeBytes() { return fWriter->Writer.Take(); }

std::span<const uint8_t> TJpegSequentialJoin::Finish() {
    // Pads the last byte and returns what was written since the last TakeBytes. No end-of-image
    // marker is added.
    fWriter->Writer.Flush();
    return fWriter->Writer.Take();
}
