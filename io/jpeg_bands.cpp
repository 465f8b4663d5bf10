#include "io/jpeg_bands.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <thread>
#include <vector>

#include <emmintrin.h>

#include "imaging/parallel_rows.h"
#include "io/jpeg_samples.h"
#include "platform/row_kernel.h"
#include "platform/streams.h"

namespace {

// ---- the slow integer DCT: libjpeg's, scaled up by 8, the first pass keeping 2 more bits ----

constexpr int kConstBits = 13;
constexpr int kPass1Bits = 2;
constexpr int32_t kFix0298631336 = 2446, kFix0390180644 = 3196, kFix0541196100 = 4433, kFix0765366865 = 6270,
                  kFix0899976223 = 7373, kFix1175875602 = 9633, kFix1501321110 = 12299, kFix1847759065 = 15137,
                  kFix1961570560 = 16069, kFix2053119869 = 16819, kFix2562915447 = 20995, kFix3072711026 = 25172;

inline int32_t Descale(int32_t x, int n) { return (x + (int32_t{1} << (n - 1))) >> n; }

// One pass over 8 lines of 8 values, step apart within a line and lineStep between lines.
template <int kStep, int kLineStep, bool kFirst>
__attribute__((always_inline)) inline void DctPass(int32_t* data) {
    constexpr int kShiftEven = kFirst ? 0 : kPass1Bits;
    constexpr int kShiftOdd = kFirst ? kConstBits - kPass1Bits : kConstBits + kPass1Bits;
    for (int line = 0; line < 8; ++line) {
        int32_t* p = data + line * kLineStep;
        const int32_t tmp0 = p[0] + p[7 * kStep], tmp7 = p[0] - p[7 * kStep];
        const int32_t tmp1 = p[kStep] + p[6 * kStep], tmp6 = p[kStep] - p[6 * kStep];
        const int32_t tmp2 = p[2 * kStep] + p[5 * kStep], tmp5 = p[2 * kStep] - p[5 * kStep];
        const int32_t tmp3 = p[3 * kStep] + p[4 * kStep], tmp4 = p[3 * kStep] - p[4 * kStep];
        // Even part.
        const int32_t tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3;
        const int32_t tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
        if constexpr (kFirst) {
            p[0] = (tmp10 + tmp11) << kPass1Bits;
            p[4 * kStep] = (tmp10 - tmp11) << kPass1Bits;
        } else {
            p[0] = Descale(tmp10 + tmp11, kShiftEven);
            p[4 * kStep] = Descale(tmp10 - tmp11, kShiftEven);
        }
        int32_t z1 = (tmp12 + tmp13) * kFix0541196100;
        p[2 * kStep] = Descale(z1 + tmp13 * kFix0765366865, kShiftOdd);
        p[6 * kStep] = Descale(z1 - tmp12 * kFix1847759065, kShiftOdd);
        // Odd part.
        z1 = tmp4 + tmp7;
        int32_t z2 = tmp5 + tmp6, z3 = tmp4 + tmp6, z4 = tmp5 + tmp7;
        const int32_t z5 = (z3 + z4) * kFix1175875602;
        const int32_t t4 = tmp4 * kFix0298631336, t5 = tmp5 * kFix2053119869;
        const int32_t t6 = tmp6 * kFix3072711026, t7 = tmp7 * kFix1501321110;
        z1 *= -kFix0899976223;
        z2 *= -kFix2562915447;
        z3 = z3 * -kFix1961570560 + z5;
        z4 = z4 * -kFix0390180644 + z5;
        p[7 * kStep] = Descale(t4 + z1 + z3, kShiftOdd);
        p[5 * kStep] = Descale(t5 + z2 + z4, kShiftOdd);
        p[3 * kStep] = Descale(t6 + z2 + z3, kShiftOdd);
        p[kStep] = Descale(t7 + z1 + z4, kShiftOdd);
    }
}

// Quantisation as libjpeg's: the DCT's value over 8 x the table's step, rounded half away
// from zero; the division by a reciprocal that is exact for every value the DCT gives.
struct TQuantizer {
    std::array<uint32_t, 64> divisor{}, reciprocal{};
    explicit TQuantizer(const UINT16* steps) {
        for (int i = 0; i < 64; ++i) {
            divisor[i] = static_cast<uint32_t>(steps[i]) << 3;
            reciprocal[i] = static_cast<uint32_t>(((uint64_t{1} << 32) + divisor[i] - 1) / divisor[i]);
        }
    }
};

// The samples of one 8 x 8 block (rows stride apart) to quantised coefficients, natural
// order. Both passes work on eight lines side by side: the rows are first turned into
// columns, and turned back between the passes.
ZT_WIDE_ROW_KERNEL void CodeBlock(const uint8_t* samples, size_t stride, const TQuantizer& q, int16_t* out) {
    alignas(32) int32_t t[64];
    alignas(32) int32_t d[64];
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) t[x * 8 + y] = static_cast<int32_t>(samples[y * stride + x]) - 128;
    DctPass<8, 1, true>(t);
    for (int u = 0; u < 8; ++u)
        for (int y = 0; y < 8; ++y) d[y * 8 + u] = t[u * 8 + y];
    DctPass<8, 1, false>(d);
    for (int i = 0; i < 64; ++i) {
        const int32_t v = d[i];
        const uint32_t magnitude = static_cast<uint32_t>(v < 0 ? -v : v) + (q.divisor[i] >> 1);
        const int32_t quotient = static_cast<int32_t>((uint64_t{magnitude} * q.reciprocal[i]) >> 32);
        out[i] = static_cast<int16_t>(v < 0 ? -quotient : quotient);
    }
}

// ---- Huffman codes ----

struct TCodeTable {
    std::array<uint32_t, 256> code{};
    std::array<uint8_t, 256> size{};
};

// The codes of a table given as code counts per length and symbols, as the JPEG standard
// assigns them.
TCodeTable CodesOf(const JHUFF_TBL& table) {
    TCodeTable codes;
    uint32_t code = 0;
    int p = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int i = 0; i < table.bits[length]; ++i, ++p) {
            codes.code[table.huffval[p]] = code++;
            codes.size[table.huffval[p]] = static_cast<uint8_t>(length);
        }
        code <<= 1;
    }
    return codes;
}

// Bits, most significant first, into bytes without stuffing.
class TBitSink {
public:
    explicit TBitSink(std::vector<uint8_t>& out) : fOut(out) {
        if (fOut.size() < kRoom) fOut.resize(kRoom);
    }
    // Room for the bits of one more block, whatever its coefficients.
    void MakeRoom() {
        if (fAt + kRoom > fOut.size()) fOut.resize(fOut.size() * 2 + kRoom);
    }
    // size at most 27.
    void Put(uint32_t value, int size) {
        fAcc = (fAcc << size) | (value & ((uint32_t{1} << size) - 1));
        fBits += size;
        if (fBits >= 32) {
            fBits -= 32;
            const uint32_t word = static_cast<uint32_t>(fAcc >> fBits);
            uint8_t* out = fOut.data() + fAt;
            out[0] = static_cast<uint8_t>(word >> 24);
            out[1] = static_cast<uint8_t>(word >> 16);
            out[2] = static_cast<uint8_t>(word >> 8);
            out[3] = static_cast<uint8_t>(word);
            fAt += 4;
        }
    }
    // The bits put, the last byte filled with zeros.
    uint64_t Finish() {
        const uint64_t total = static_cast<uint64_t>(fAt) * 8 + static_cast<uint64_t>(fBits);
        for (int left = fBits; left > 0; left -= 8) {
            const int shift = left - 8;
            fOut[fAt++] = static_cast<uint8_t>(shift >= 0 ? fAcc >> shift : fAcc << -shift);
        }
        return total;
    }

private:
    // A block codes to at most 16 + 11 bits of DC and 63 x 27 bits of AC: under 256 bytes.
    static constexpr size_t kRoom = 256;
    std::vector<uint8_t>& fOut;
    size_t fAt = 0;
    uint64_t fAcc = 0;
    int fBits = 0;
};

// The zig-zag order of the coefficients (the natural index of each code position).
constexpr std::array<uint8_t, 64> ZigZag() {
    std::array<uint8_t, 64> order{};
    int x = 0, y = 0;
    for (int i = 0; i < 64; ++i) {
        order[i] = static_cast<uint8_t>(y * 8 + x);
        if ((x + y) % 2 == 0) {  // going up and right
            if (x == 7) ++y;
            else if (y == 0) ++x;
            else { ++x; --y; }
        } else {  // going down and left
            if (y == 7) ++x;
            else if (x == 0) ++y;
            else { --x; ++y; }
        }
    }
    return order;
}
constexpr std::array<uint8_t, 64> kZigZag = ZigZag();

inline int BitCount(uint32_t magnitude) { return magnitude == 0 ? 0 : 32 - __builtin_clz(magnitude); }

// The codes of one block as libjpeg's Huffman coder gives them: the DC as its difference
// from the last DC, then each AC that is not zero, in zig-zag order, with the run of zeros
// before it (16 at a time as ZRL), and an end of block when zeros end the block.
void CodeHuffman(const int16_t* block, int32_t& lastDc, const TCodeTable& dc, const TCodeTable& ac, TBitSink& sink) {
    sink.MakeRoom();
    int32_t diff = block[0] - lastDc;
    lastDc = block[0];
    int32_t bits = diff;
    if (diff < 0) {
        diff = -diff;
        --bits;
    }
    int n = BitCount(static_cast<uint32_t>(diff));
    sink.Put((dc.code[n] << n) | (static_cast<uint32_t>(bits) & ((1u << n) - 1)), dc.size[n] + n);
    alignas(16) int16_t zigzag[64];
    for (int k = 0; k < 64; ++k) zigzag[k] = block[kZigZag[k]];
    // A bit for each AC that is not zero.
    uint64_t nonzero = 0;
    const __m128i zero = _mm_setzero_si128();
    for (int k = 0; k < 64; k += 16) {
        const __m128i a = _mm_cmpeq_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(zigzag + k)), zero);
        const __m128i b = _mm_cmpeq_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(zigzag + k + 8)), zero);
        nonzero |= static_cast<uint64_t>(static_cast<uint16_t>(~_mm_movemask_epi8(_mm_packs_epi16(a, b)))) << k;
    }
    nonzero &= ~uint64_t{1};
    int last = 0;
    while (nonzero != 0) {
        const int k = __builtin_ctzll(nonzero);
        nonzero &= nonzero - 1;
        int run = k - last - 1;
        last = k;
        while (run > 15) {
            sink.Put(ac.code[0xF0], ac.size[0xF0]);
            run -= 16;
        }
        int32_t value = zigzag[k];
        bits = value;
        if (value < 0) {
            value = -value;
            --bits;
        }
        n = BitCount(static_cast<uint32_t>(value));
        const int symbol = (run << 4) + n;
        sink.Put((ac.code[symbol] << n) | (static_cast<uint32_t>(bits) & ((1u << n) - 1)), ac.size[symbol] + n);
    }
    if (last != 63) sink.Put(ac.code[0], ac.size[0]);
}

// Bits joined into the file's bytes: a 0 stuffed after every 0xFF.
class TStuffer {
public:
    std::vector<uint8_t> out;
    void Append(const uint8_t* data, uint64_t bitCount) {
        const uint64_t whole = bitCount / 8;
        const int rest = static_cast<int>(bitCount % 8);
        if (fBits == 0) {
            for (uint64_t i = 0; i < whole; ++i) PutByte(data[i]);
        } else {
            const uint32_t keep = (uint32_t{1} << fBits) - 1;
            for (uint64_t i = 0; i < whole; ++i) {
                fAcc = (fAcc << 8) | data[i];
                PutByte(static_cast<uint8_t>(fAcc >> fBits));
                fAcc &= keep;
            }
        }
        if (rest != 0) {
            fAcc = (fAcc << rest) | (static_cast<uint32_t>(data[whole]) >> (8 - rest));
            fBits += rest;
            if (fBits >= 8) {
                fBits -= 8;
                PutByte(static_cast<uint8_t>(fAcc >> fBits));
                fAcc &= (uint32_t{1} << fBits) - 1;
            }
        }
    }
    // The last byte filled with ones, as libjpeg pads it.
    void Finish() {
        if (fBits == 0) return;
        PutByte(static_cast<uint8_t>((fAcc << (8 - fBits)) | ((1u << (8 - fBits)) - 1)));
        fBits = 0;
        fAcc = 0;
    }

private:
    void PutByte(uint8_t b) {
        out.push_back(b);
        if (b == 0xFF) out.push_back(0);
    }
    uint32_t fAcc = 0;
    int fBits = 0;
};

// What a group of rows gives: its coefficients (blocks in the order of the scan), the DC
// of its last block of each component, and its coded bits.
struct TGroupCode {
    std::vector<int16_t> blocks;
    std::array<int32_t, 3> lastDc{};
    std::vector<uint8_t> bits;
    uint64_t bitCount = 0;
};

// The groups coded at a time: their source rows, then their codes.
struct TBatch {
    int32_t firstGroup = 0, groupCount = 0, rows = 0;
    std::vector<uint8_t> source;
    std::vector<TGroupCode> codes;
};

constexpr size_t kBatchBytes = size_t{4} << 20;

// The tables of the scan and the coding of a batch.
class TBandCoder {
public:
    TBandCoder(const jpeg_compress_struct& cinfo, const TJpegSampleLayout& layout) : l(layout) {
        for (int c = 0; c < 3; ++c) {
            const jpeg_component_info& comp = cinfo.comp_info[c];
            fQuantizers.emplace_back(cinfo.quant_tbl_ptrs[comp.quant_tbl_no]->quantval);
            fDc[c] = CodesOf(*cinfo.dc_huff_tbl_ptrs[comp.dc_tbl_no]);
            fAc[c] = CodesOf(*cinfo.ac_huff_tbl_ptrs[comp.ac_tbl_no]);
        }
    }

    // The coefficients of each group of the batch, then their codes, each group starting from
    // the DCs of the one before (the first from dc).
    void Code(TBatch& batch, const std::array<int32_t, 3>& dc) const {
        const int64_t groupBytes = static_cast<int64_t>(l.groupRows * l.rowBytes);
        parallel_rows::ForEachBand(0, batch.groupCount, groupBytes, true, [&](int64_t first, int64_t last) {
            std::vector<uint8_t> luma(l.LumaBytes()), cb(l.ChromaBytes()), cr(l.ChromaBytes());
            std::vector<int16_t> sums;
            for (int64_t g = first; g < last; ++g)
                Transform(batch, static_cast<int32_t>(g), luma.data(), cb.data(), cr.data(), sums);
        });
        parallel_rows::ForEachBand(0, batch.groupCount, groupBytes, true, [&](int64_t first, int64_t last) {
            for (int64_t g = first; g < last; ++g) {
                TGroupCode& code = batch.codes[static_cast<size_t>(g)];
                Huffman(code, g == 0 ? dc : batch.codes[static_cast<size_t>(g - 1)].lastDc);
            }
        });
    }

private:
    void Transform(TBatch& batch, int32_t g, uint8_t* luma, uint8_t* cb, uint8_t* cr, std::vector<int16_t>& sums) const {
        // Blocks of the luminance plane that hold the picture; the others of an MCU are
        // libjpeg's dummy blocks.
        const int32_t lumaBlocksAcross = (l.width + 7) / 8, lumaBlocksDown = (l.height + 7) / 8;
        const int32_t blocksPerMcu = l.h * l.v + 2;
        const int32_t at = g * l.groupRows;
        MakeJpegSamples(l, batch.source.data() + static_cast<size_t>(at) * l.rowBytes,
                        std::min(l.groupRows, batch.rows - at), luma, cb, cr, sums);
        TGroupCode& code = batch.codes[static_cast<size_t>(g)];
        code.blocks.resize(static_cast<size_t>(l.mcus) * blocksPerMcu * 64);
        int16_t* block = code.blocks.data();
        const int32_t blockRow = (batch.firstGroup + g) * l.v;
        for (int32_t mcu = 0; mcu < l.mcus; ++mcu) {
            for (int yy = 0; yy < l.v; ++yy) {
                for (int xx = 0; xx < l.h; ++xx, block += 64) {
                    const int32_t bx = mcu * l.h + xx;
                    if (blockRow + yy >= lumaBlocksDown || bx >= lumaBlocksAcross) {
                        // A dummy block: no AC and the DC of the block before it in the MCU
                        // (below the picture, the last of the row above, which the blocks
                        // after it in the row repeat).
                        std::fill(block, block + 64, int16_t{0});
                        block[0] = block[-64];
                        continue;
                    }
                    CodeBlock(luma + static_cast<size_t>(yy) * 8 * l.lumaWidth + static_cast<size_t>(bx) * 8,
                              static_cast<size_t>(l.lumaWidth), fQuantizers[0], block);
                }
            }
            CodeBlock(cb + static_cast<size_t>(mcu) * 8, static_cast<size_t>(l.chromaWidth), fQuantizers[1], block);
            block += 64;
            CodeBlock(cr + static_cast<size_t>(mcu) * 8, static_cast<size_t>(l.chromaWidth), fQuantizers[2], block);
            block += 64;
        }
        const int16_t* lastMcu = block - static_cast<size_t>(blocksPerMcu) * 64;
        code.lastDc = {lastMcu[(l.h * l.v - 1) * 64], lastMcu[l.h * l.v * 64], lastMcu[(l.h * l.v + 1) * 64]};
    }

    void Huffman(TGroupCode& code, std::array<int32_t, 3> dc) const {
        TBitSink sink(code.bits);
        const int16_t* block = code.blocks.data();
        for (int32_t mcu = 0; mcu < l.mcus; ++mcu) {
            for (int i = 0; i < l.h * l.v; ++i, block += 64) CodeHuffman(block, dc[0], fDc[0], fAc[0], sink);
            CodeHuffman(block, dc[1], fDc[1], fAc[1], sink);
            block += 64;
            CodeHuffman(block, dc[2], fDc[2], fAc[2], sink);
            block += 64;
        }
        code.bitCount = sink.Finish();
    }

    const TJpegSampleLayout& l;
    std::vector<TQuantizer> fQuantizers;
    std::array<TCodeTable, 3> fDc, fAc;
};

}  // namespace

bool JpegBandsHandle(const jpeg_compress_struct& cinfo) {
    if (cinfo.num_components != 3 || cinfo.jpeg_color_space != JCS_YCbCr || cinfo.data_precision != 8) return false;
    if (cinfo.scan_info != nullptr || cinfo.optimize_coding || cinfo.arith_code || cinfo.dct_method != JDCT_ISLOW ||
        cinfo.smoothing_factor != 0 || cinfo.restart_interval != 0 || cinfo.restart_in_rows != 0 ||
        cinfo.CCIR601_sampling)
        return false;
    if (!TJpegSampleLayout::Handles(cinfo.comp_info[0].h_samp_factor, cinfo.comp_info[0].v_samp_factor)) return false;
    for (int c = 0; c < 3; ++c) {
        const jpeg_component_info& comp = cinfo.comp_info[c];
        if (c > 0 && (comp.h_samp_factor != 1 || comp.v_samp_factor != 1)) return false;
        if (comp.quant_tbl_no < 0 || comp.quant_tbl_no >= NUM_QUANT_TBLS || cinfo.quant_tbl_ptrs[comp.quant_tbl_no] == nullptr)
            return false;
        if (comp.dc_tbl_no < 0 || comp.dc_tbl_no >= NUM_HUFF_TBLS || cinfo.dc_huff_tbl_ptrs[comp.dc_tbl_no] == nullptr)
            return false;
        if (comp.ac_tbl_no < 0 || comp.ac_tbl_no >= NUM_HUFF_TBLS || cinfo.ac_huff_tbl_ptrs[comp.ac_tbl_no] == nullptr)
            return false;
    }
    return true;
}

bool WriteJpegBands(TStream& stream, const std::vector<uint8_t>& header, const jpeg_compress_struct& cinfo,
                    const TJpegSampleLayout& l, const std::function<const uint8_t*(int32_t y)>& row,
                    const std::function<bool(int32_t rows)>& advance) {
    auto write = [&stream](const uint8_t* data, size_t size) {
        return stream.Write(data, static_cast<int64_t>(size)) == static_cast<int64_t>(size);
    };
    if (!write(header.data(), header.size())) return false;
    const TBandCoder coder(cinfo, l);
    const size_t groupSource = static_cast<size_t>(l.groupRows) * l.rowBytes;
    const int32_t batchGroups = static_cast<int32_t>(std::clamp<size_t>(
        std::max<size_t>(kBatchBytes / groupSource, 2 * static_cast<size_t>(parallel_rows::ThreadCount())), 1,
        static_cast<size_t>(l.groups)));
    std::array<TBatch, 2> batches;
    for (TBatch& batch : batches) {
        batch.source.resize(static_cast<size_t>(batchGroups) * groupSource);
        batch.codes.resize(static_cast<size_t>(batchGroups));
    }
    // The source rows of the batch from firstGroup on, copied (a row's pointer holds only
    // until the next is asked for); false when a row could not be had.
    auto gather = [&](TBatch& batch, int32_t firstGroup) {
        batch.firstGroup = firstGroup;
        batch.groupCount = std::min(batchGroups, l.groups - firstGroup);
        const int32_t firstRow = firstGroup * l.groupRows;
        batch.rows = std::min(batch.groupCount * l.groupRows, l.height - firstRow);
        for (int32_t i = 0; i < batch.rows; ++i) {
            const uint8_t* src = row(firstRow + i);
            if (src == nullptr) return false;
            std::memcpy(batch.source.data() + static_cast<size_t>(i) * l.rowBytes, src, l.rowBytes);
        }
        return true;
    };
    // The codes of a batch joined onto those before and written.
    TStuffer stuffer;
    auto emit = [&](const TBatch& batch) {
        stuffer.out.clear();
        for (int32_t g = 0; g < batch.groupCount; ++g) {
            const TGroupCode& code = batch.codes[static_cast<size_t>(g)];
            stuffer.Append(code.bits.data(), code.bitCount);
        }
        if (batch.firstGroup + batch.groupCount == l.groups) stuffer.Finish();
        return write(stuffer.out.data(), stuffer.out.size()) && advance(batch.rows);
    };

    if (!gather(batches[0], 0)) return false;
    std::array<int32_t, 3> dc{};
    for (size_t k = 0;; ++k) {
        TBatch& current = batches[k % 2];
        TBatch& other = batches[(k + 1) % 2];
        const int32_t next = current.firstGroup + current.groupCount;
        // The batch is coded over the cores while this thread writes the one before and
        // gathers the one after.
        std::exception_ptr failure;
        std::thread coding([&] {
            try {
                coder.Code(current, dc);
            } catch (...) {
                failure = std::current_exception();  // thrown on below
            }
        });
        bool going = true;
        try {
            if (k > 0) going = emit(other);
            if (going && next < l.groups) going = gather(other, next);
        } catch (...) {
            coding.join();
            throw;
        }
        coding.join();
        if (failure) std::rethrow_exception(failure);
        if (!going) return false;
        dc = current.codes[static_cast<size_t>(current.groupCount - 1)].lastDc;
        if (next >= l.groups) {
            if (!emit(current)) return false;
            break;
        }
    }
    const uint8_t end[2] = {0xFF, 0xD9};
    return write(end, 2);
}
