// The loaders that carry a coder of their own: Kodak's curve, 8-bit, DC120, compressed and
// YUV loaders, and the Foveon loader.
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "codecs/raw/camera_bits.h"
#include "codecs/raw/camera_loaders.h"
#include "io/jpeg_codec.h"

// Builds the table that the Kodak loaders and the lossless JPEG loader send each value through. It
// starts as the identity, and another make returns at once with the stream unmoved. For Kodak, a
// table in the file replaces the identity and also sets white_level, and the stream ends at
// raw_data_position, so a loader can read on directly.
void ReadKodakCurve(TRawDecoderState& st, uint16_t (&curve)[4096]) {
    for (int32_t i = 0; i < 4096; ++i) curve[i] = static_cast<uint16_t>(i);
    if (!TextEqualsNoCase(st.make, "KODAK")) return;
    if (st.curve_position != 0) {
        // A non-zero curve_position only switches the directory scan on. If an entry with tag 2317
        // turns up, its value and count replace the position and count; otherwise the earlier ones
        // are used.
        st.input.Seek(12);
        int32_t entries = read_u16(st);
        while (entries-- > 0 && !st.input.AtEnd()) {
            const uint16_t tag = read_u16(st);
            read_u16(st);
            const uint32_t count = read_u32(st);
            const uint32_t value = read_u32(st);
            if (tag == 2317) {
                st.curve_position = value;
                // Clamped before the cast, because a count such as 0xFFFFFFFF would become -1 and
                // look like an empty table.
                st.curve_count = static_cast<int32_t>(std::min<uint32_t>(count, 0x7FFFFFFF));
            }
        }
    }
    // A curve of no entries has no last value to repeat: the identity stays.
    if (st.curve_position != 0 && st.curve_count > 0) {
        st.input.Seek(st.curve_position);
        const int32_t n = std::min(st.curve_count, 4096);
        for (int32_t i = 0; i < n; ++i) curve[i] = read_u16(st);
        // A short table is extended with its last value: with n = 1024, entries 1024 to 4095 all
        // repeat curve[1023].
        for (int32_t i = n; i < 4096; ++i) curve[i] = curve[n - 1];
        // The loaders store curve values shifted left by 2, so the white level needs the same
        // scale: a last entry of 4095 gives 16380.
        st.white_level = curve[4095] << 2;
    }
    st.input.Seek(st.raw_data_position);
}

namespace {

// Reads one byte per site and sends it through the curve. Columns outside the picture's window are
// not stored but summed, and their mean becomes the black level.
void kodak_easy_load_raw(TRawDecoderState& st) {
    uint16_t curve[4096];
    ReadKodakCurve(st, curve);
    if (st.stored_width <= 0 || st.stored_width > std::max<int64_t>(st.input.Size(), 16))
        RaiseRawOutOfMemory("kodak_easy_load_raw");
    std::vector<uint8_t> data(static_cast<size_t>(st.stored_width));
    int64_t black = 0;
    TRawRowProgress progress(st, st.height);
    for (int32_t row = 0; row < st.height; ++row) {
        progress.Row(row);
        // A short row ends the loop, and the remaining rows keep what the pixel array held before.
        if (st.input.Read(data.data(), st.stored_width) != st.stored_width) break;
        for (int32_t col = 0; col < st.stored_width; ++col) {
            const int32_t icol = col - st.first_column;
            const int32_t v = curve[data[static_cast<size_t>(col)]];
            if (icol >= 0 && icol < st.width)
                StoreSite(st, row, icol, v << 2);
            else
                black += v;
        }
    }
    // The factor 4 matches the shift by 2 of the stored values: 10 masked columns over 100 rows
    // with a sum of 16000 give 16000 * 4 / 1000 = 64. The level is cleared first because
    // SetBlackFromMasked leaves it alone when there are no rows.
    if (st.width < st.stored_width) {
        st.black_level = 0;
        SetBlackFromMasked(st, black, 4, static_cast<int64_t>(st.stored_width) - st.width, st.height);
    }
    // Must stay after the masked mean, which it overrides for these models.
    if (TextStartsWith(st.model, "DC2")) st.black_level = 0;
}

// Each 848-byte row is stored rotated, by an amount that depends on the row number and its
// remainder modulo 4. Row 1 starts at (192 + 636) % 848 = 828, so column 0 takes byte 828 and
// column 20 wraps round to byte 0.
void kodak_dc120_load_raw(TRawDecoderState& st) {
    static constexpr int32_t kMultiplier[4] = {162, 192, 187, 92};
    static constexpr int32_t kAddend[4] = {0, 636, 424, 212};
    uint8_t data[848];
    TRawRowProgress progress(st, st.height);
    for (int32_t row = 0; row < st.height; ++row) {
        progress.Row(row);
        // A frame whose rows run out is a damaged file, not a picture black from there on.
        if (st.input.Read(data, 848) != 848) throw ERawDecoderError(": the sensor data ends early");
        for (int32_t col = 0; col < std::min(st.width, 848); ++col)
            StoreSite(st, row, col, data[(row * kMultiplier[row & 3] + kAddend[row & 3] + col) % 848] << 6);
    }
}

// The DC120 stores its JPEG data with the two bytes of every 16-bit unit exchanged.
struct TSwappedSource {
    // Must stay the first member: libjpeg holds only a pointer to pub, and SwappedFill casts that
    // pointer back to the whole structure.
    jpeg_source_mgr pub{};
    TRawDecoderState* state = nullptr;
    JOCTET buffer[4096] = {};
};

// Nothing to prepare: pub is zero-initialised, so the buffer counts as empty and the decoder's
// first read calls SwappedFill.
void SwappedInit(j_decompress_ptr) {}
void SwappedTerm(j_decompress_ptr) {}

// Refills the buffer from the state's stream and restores the byte order of each pair. It always
// returns TRUE, so libjpeg never suspends and the calls around it need no retry.
boolean SwappedFill(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<TSwappedSource*>(cinfo->src);
    int64_t n = src->state->input.Read(src->buffer, 4096);
    if (n <= 0) {
        // At the end of the file an end-of-image marker is supplied, so a truncated stream
        // finishes instead of asking for data for ever. It is written in its final order and must
        // not be swapped.
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        n = 2;
    } else {
        // The request of 4096 bytes is even, so a full read never splits a pair between two
        // refills.
        swap_byte_pairs(src->buffer, src->buffer, static_cast<size_t>(n));
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = static_cast<size_t>(n);
    return TRUE;
}

// A skip may run past the buffered bytes, so it refills as it goes: skipping 5000 with 4096 left
// takes 4096, refills, then takes 904. Past the end of the file each refill still gives 2 bytes,
// so the loop ends.
void SwappedSkip(j_decompress_ptr cinfo, long count) {
    auto* src = cinfo->src;
    while (count > 0) {
        if (src->bytes_in_buffer == 0) SwappedFill(cinfo);
        const long n = std::min<long>(count, static_cast<long>(src->bytes_in_buffer));
        src->next_input_byte += n;
        src->bytes_in_buffer -= static_cast<size_t>(n);
        count -= n;
    }
}

void kodak_dc120_jpeg_load_raw(TRawDecoderState& st) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr* err = RawJpegCreateErrorMgr(&cinfo);
    // Declared before destroy, so it is released after it: the error manager is still there while
    // the decompressor is torn down.
    std::unique_ptr<jpeg_error_mgr, void (*)(jpeg_error_mgr*)> errOwner(err, RawJpegFreeErrorMgr);
    RawJpegCreateDecompress(&cinfo);
    // A destructor does the clean-up, so it also runs when a dimension mismatch or a decoding
    // error throws.
    struct Destroy {
        jpeg_decompress_struct* c;
        ~Destroy() { RawJpegDestroyDecompress(c); }
    } destroy{&cinfo};
    TSwappedSource source;
    source.state = &st;
    source.pub.init_source = SwappedInit;
    source.pub.fill_input_buffer = SwappedFill;
    source.pub.skip_input_data = SwappedSkip;
    source.pub.resync_to_restart = jpeg_resync_to_restart;
    source.pub.term_source = SwappedTerm;
    cinfo.src = &source.pub;
    RawJpegReadHeader(&cinfo, true);
    RawJpegStartDecompress(&cinfo);
    // The JPEG picture has half the sensor's rows, since each of its lines is spread over two rows
    // below.
    if (static_cast<int64_t>(cinfo.output_width) != st.width || static_cast<int64_t>(cinfo.output_height) != st.height / 2 ||
        cinfo.output_components != 3) {
        jpeg_abort_decompress(&cinfo);
        throw ERawDecoderError(": incorrect JPEG dimensions");
    }
    std::vector<JSAMPLE> line(static_cast<size_t>(st.width) * 3);
    JSAMPROW rows[1] = {line.data()};
    TRawRowProgress progress(st, cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        const int32_t r = static_cast<int32_t>(cinfo.output_scanline);
        progress.Row(r);
        if (RawJpegReadScanlines(&cinfo, rows, 1) != 1) break;
        for (int32_t c = 0; c + 1 < st.width; c += 2) {
            const JSAMPLE* p = &line[static_cast<size_t>(c) * 3];
            // Two neighbouring JPEG pixels fill one 2 x 2 cell. The middle components go to one
            // diagonal, shifted by 6; the first and third are summed over both pixels and shifted
            // by 5, which is their mean on the same scale: 100 and 100 give 200 << 5 = 6400 = 100
            // << 6.
            StoreSite(st, 2 * r, c, p[1] << 6);
            StoreSite(st, 2 * r + 1, c + 1, p[4] << 6);
            StoreSite(st, 2 * r, c + 1, (p[0] + p[3]) << 5);
            StoreSite(st, 2 * r + 1, c, (p[2] + p[5]) << 5);
        }
    }
    // Abort works at any point, whereas jpeg_finish_decompress raises an error when lines are
    // still unread, as after the break above.
    jpeg_abort_decompress(&cinfo);
}

// The bit buffer of the Kodak coders: 64 bits, filled 32 at a time in the order of bytes
// 1, 0, 3, 2 of the file's four.
struct TKodakBits {
    uint64_t buffer = 0;
    int32_t count = 0;

    // The argument is the number of bit lengths, packed two to a byte. A remainder of 4 means the
    // lengths ended 2 bytes past a multiple of four, so 16 bits are taken first and later refills
    // start on a four-byte step.
    void Start(TRawDecoderState& st, int64_t codeBytes) {
        buffer = 0;
        count = 0;
        if (codeBytes % 8 == 4) {
            buffer = static_cast<uint64_t>(RawNextByte(st)) << 8;
            buffer += RawNextByte(st);
            count = 16;
        }
    }
    // Takes len bits from the low end of the buffer, with len from 0 to 15. A refill happens only
    // when fewer than len bits remain, so at most 14 + 32 bits are held. A length of 0 gives a
    // mask of 0 and consumes nothing.
    int32_t Difference(TRawDecoderState& st, int32_t len) {
        if (count < len) {
            for (int32_t i = 0; i < 32; i += 8) buffer += static_cast<uint64_t>(RawNextByte(st)) << (count + (i ^ 8));
            count += 32;
        }
        const uint32_t d = static_cast<uint32_t>(buffer & (0xFFFFu >> (16 - len)));
        buffer >>= len;
        count -= len;
        return DifferenceOfBits(d, len);
    }
};

void kodak_compressed_load_raw(TRawDecoderState& st) {
    uint16_t curve[4096];
    ReadKodakCurve(st, curve);
    uint8_t blen[256] = {};
    uint16_t raw[6] = {};
    bool israw = false;
    int32_t pred[2] = {0, 0};
    TKodakBits bits;
    TRawRowProgress progress(st, st.height);
    for (int32_t row = 0; row < st.height && !RawDataExhausted(st); ++row) {
        progress.Row(row);
        for (int32_t col = 0; col < st.width; ++col) {
            // The row is coded in independent blocks of up to 256 columns. Each opens with one
            // 4-bit length per column, the low half of a byte belonging to the even column.
            if ((col & 255) == 0) {
                const int32_t len = std::min(st.width - col, 256);
                const int64_t save = st.input.Tell();
                israw = false;
                for (int32_t i = 0; i < len; i += 2) {
                    const uint8_t c = RawNextByte(st);
                    blen[i] = c & 15;
                    if (i + 1 < 256) blen[i + 1] = c >> 4;
                    // A length above 12 marks a block without a length table: the bytes just read
                    // are then packed 12-bit values.
                    if ((c & 15) > 12 || (c >> 4) > 12) israw = true;
                }
                bits.Start(st, len);
                pred[0] = pred[1] = 0;
                // Goes back over the supposed lengths, and over any bytes bits.Start took, to read
                // the same bytes as pixels.
                if (israw) st.input.Seek(save);
            }
            int32_t value;
            if (israw) {
                switch (col & 7) {
                case 0:
                    // Six words carry eight values. Columns 2 to 7 are the low 12 bits of each
                    // word, while the spare top nibbles of words 0, 2, 4 form column 0 and those
                    // of words 1, 3, 5 form column 1: nibbles A, B, C give 0xABC.
                    for (uint16_t& w : raw) w = static_cast<uint16_t>(RawNextByte(st) << 8 | RawNextByte(st));
                    value = (raw[0] >> 12) << 8 | (raw[2] >> 12) << 4 | raw[4] >> 12;
                    break;
                case 1: value = (raw[1] >> 12) << 8 | (raw[3] >> 12) << 4 | raw[5] >> 12; break;
                default: value = raw[(col & 7) - 2] & 0xFFF; break;
                }
            } else {
                // Even and odd columns keep separate predictors, because neighbours in a row lie
                // under different filter colours.
                pred[col & 1] = AddWrap(pred[col & 1], bits.Difference(st, blen[col & 255]));
                value = pred[col & 1];
            }
            StoreSite(st, row, col, curve[ClampTo(value, 0, 4095)] << 2);
        }
    }
}

// Writes the entries of a no-pattern pixel directly.
void StoreEntry(TRawDecoderState& st, int32_t row, int32_t col, int32_t entry, int32_t value) {
    if (row < 0 || col < 0 || row >= st.height || col >= st.width) return;
    // half_size shifts both coordinates, so at 1 the four pixels of a 2 x 2 cell share one element
    // and the last write stays.
    const int64_t r = row >> st.half_size, c = col >> st.half_size;
    if (r >= st.work_height || c >= st.work_width) return;
    st.pixels[static_cast<size_t>(r * st.work_width + c)][entry] = static_cast<uint16_t>(ClampTo(value, 0, 65535));
}

void kodak_yuv_load_raw(TRawDecoderState& st) {
    uint16_t curve[4096];
    ReadKodakCurve(st, curve);
    uint8_t blen[384] = {};
    int32_t li = 0, y[4] = {0, 0, 0, 0}, cb = 0, cr = 0;
    TKodakBits bits;
    TRawRowProgress progress(st, st.height);
    for (int32_t row = 0; row < st.height && !RawDataExhausted(st); row += 2) {
        progress.Row(row);
        for (int32_t col = 0; col < st.width; col += 2) {
            if ((col & 127) == 0) {
                // Every two columns need six lengths, rounded to a multiple of 4: a full block
                // gives (129 * 3) & ~3 = 384, and 10 remaining columns give 32 for the 30 needed.
                const int32_t len = std::min(((st.width - col + 1) * 3) & ~3, 384);
                for (int32_t i = 0; i < len; i += 2) {
                    const uint8_t c = RawNextByte(st);
                    blen[i] = c & 15;
                    blen[i + 1] = c >> 4;
                }
                li = 0;
                y[1] = y[3] = cb = cr = 0;
                bits.Start(st, len);
            }
            int32_t six[6];
            for (int32_t& d : six) d = bits.Difference(st, li < 384 ? blen[li++] : 0);
            // The four luma values are the top pair, then the bottom pair, each chained left to
            // right. With y[1] = 100, differences 5 and -2 give y[0] = 105 and y[1] = 103, which
            // the next pair of columns starts from.
            y[0] = six[0] + y[1];
            y[1] = six[1] + y[0];
            y[2] = six[2] + y[3];
            y[3] = six[3] + y[2];
            cb += six[4];
            cr += six[5];
            for (int32_t i = 0; i < 4; ++i) {
                // All four pixels share one cb and cr. The luma itself serves as the middle entry,
                // and the other two add their difference to it.
                const int32_t rgb[3] = {y[i] + cr, y[i], y[i] + cb};
                for (int32_t c = 0; c < 3; ++c)
                    if (rgb[c] > 0) StoreEntry(st, row + (i >> 1), col + (i & 1), c, curve[std::min(rgb[c], 4095)] << 2);
            }
        }
    }
}

}  // namespace

// Expects the stream at raw_data_position and the pixels allocated, as RunRawLoader arranges. A
// loader that is not listed does nothing.
void LoadKodakRaw(TRawDecoderState& st) {
    switch (st.loader) {
    case TRawLoader::KodakEasy: kodak_easy_load_raw(st); break;
    case TRawLoader::KodakDc120: kodak_dc120_load_raw(st); break;
    case TRawLoader::KodakDc120Jpeg: kodak_dc120_jpeg_load_raw(st); break;
    case TRawLoader::KodakCompressed: kodak_compressed_load_raw(st); break;
    case TRawLoader::KodakYuv: kodak_yuv_load_raw(st); break;
    default: break;
    }
}

// ---------------------------------------------------------------------------------------
// Foveon

void foveon_load_raw(TRawDecoderState& st) {
    st.byte_order = 0x4949;
    // This position is absolute and replaces the one RunRawLoader set. The 1024 differences come
    // first, then the 1024 codes, and the pixel bits follow directly.
    st.input.Seek(260);
    int16_t diff[1024];
    uint32_t codes[1024];
    for (int16_t& d : diff) d = static_cast<int16_t>(read_u16(st));
    for (uint32_t& c : codes) c = read_u32(st);
    ClearNodePool(st);
    build_code_list_tree(st, codes, 0);
    uint32_t word = 0;
    int32_t bit = -1;  // the bit of word taken last; -1 before the first word
    TRawRowProgress progress(st, st.stored_height);
    for (int32_t row = 0; row < st.stored_height && !RawDataExhausted(st); ++row) {
        progress.Row(row);
        int32_t pred[3] = {0, 0, 0};
        // Every row starts on a fresh word. If the previous row used its word to the last bit, one
        // more word is passed over. Setting bit to 0 then makes the first step wrap to 31, which
        // loads the next word.
        if (bit == 0) read_u32(st);
        bit = 0;
        for (int32_t col = 0; col < st.stored_width; ++col) {
            for (int32_t c = 0; c < 3; ++c) {
                int32_t n = 0;
                // Node 0 is the root and can be nobody's child, so a zero branch marks a leaf.
                while (st.node_pool[static_cast<size_t>(n)].branch[0] != 0) {
                    bit = (bit - 1) & 31;
                    if (bit == 31) {
                        word = 0;
                        for (int32_t i = 0; i < 4; ++i) word = word << 8 | RawNextByte(st);
                    }
                    n = st.node_pool[static_cast<size_t>(n)].branch[word >> bit & 1];
                }
                // The mask keeps the index inside the 1024 differences whatever the leaf holds.
                // Each of the three entries has its own running sum, restarted on every row.
                pred[c] = AddWrap(pred[c], diff[st.node_pool[static_cast<size_t>(n)].leaf & 1023]);
            }
            const int32_t r = row - st.first_row, k = col - st.first_column;
            for (int32_t c = 0; c < 3; ++c)
                if (pred[c] > 0) StoreEntry(st, r, k, c, pred[c]);
        }
    }
}
