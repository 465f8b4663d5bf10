/*
 * Decodes the sensor data of an identified camera into the state's pixel array. RunRawLoader is
 * the way in: it turns away layouts that cannot be decoded, provides the pixels, puts the stream
 * at the sensor data and passes control to the lossless JPEG, Foveon, Kodak or maker loaders. They
 * communicate only through the shared state: values go out through StoreSite, and masked columns
 * become the black level through SetBlackFromMasked. Loaders that read single bits must set
 * drop_stuffed_zero and call read_bits with -1 before their first value. Most stop quietly when
 * the data run out.
 */
#include "codecs/raw/camera_loaders.h"

#include <algorithm>
#include <vector>

#include "codecs/raw/camera_bits.h"
#include "codecs/raw/camera_identify.h"

namespace {

// A row buffer of bytes the file can supply: a row longer than the whole file comes only
// from forged sizes.
std::vector<uint8_t> RowBuffer(TRawDecoderState& st, int64_t bytes, const char* routine) {
    // Checked before allocating, so a huge declared width costs no memory. The floor of 16 still
    // allows a small buffer when the file is tiny.
    if (bytes < 0 || bytes > std::max<int64_t>(st.input.Size(), 16)) RaiseRawOutOfMemory(routine);
    try {
        return std::vector<uint8_t>(static_cast<size_t>(bytes));
    } catch (const std::bad_alloc&) {
        RaiseRawOutOfMemory(routine);
    }
}

// Reads a whole row; false when the file ends first (the row is then not stored).
bool ReadRow(TRawDecoderState& st, std::vector<uint8_t>& row) {
    return st.input.Read(row.data(), static_cast<int64_t>(row.size())) == static_cast<int64_t>(row.size());
}

uint16_t Big16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint16_t Little16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// "PowerShot 600": rows of 1,120 bytes, 8 values of 10 bits in every 10 bytes, even rows
// first.
void canon_600_load_raw(TRawDecoderState& st) {
    std::vector<uint8_t> data(1120);
    int32_t pixel[896];
    int64_t black = 0;
    TRawRowProgress progress(st, st.height);
    for (int32_t irow = 0, row = 0; irow < st.height; ++irow) {
        progress.Row(irow);
        if (!ReadRow(st, data)) break;
        for (int32_t i = 0, j = 0; i < 1120; i += 10, j += 8) {
            const uint8_t* b = &data[static_cast<size_t>(i)];
            // Bytes 1 and 9 carry the low two bits of four values each, byte 1 from the top down
            // and byte 9 from the bottom up. With b[0] = 0x80 and b[1] = 0xC0 the first value is
            // 512 + 3 = 515.
            pixel[j + 0] = b[0] << 2 | (b[1] >> 6 & 3);
            pixel[j + 1] = b[2] << 2 | (b[1] >> 4 & 3);
            pixel[j + 2] = b[3] << 2 | (b[1] >> 2 & 3);
            pixel[j + 3] = b[4] << 2 | (b[1] & 3);
            pixel[j + 4] = b[5] << 2 | (b[9] & 3);
            pixel[j + 5] = b[6] << 2 | (b[9] >> 2 & 3);
            pixel[j + 6] = b[7] << 2 | (b[9] >> 4 & 3);
            pixel[j + 7] = b[8] << 2 | (b[9] >> 6 & 3);
        }
        for (int32_t col = 0; col < std::min(st.width, 896); ++col) StoreSite(st, row, col, pixel[col] << 4);
        // Columns from the picture's width up to 896 are masked and count only towards the black
        // level.
        for (int32_t col = std::max(st.width, 0); col < 896; ++col) black += pixel[col];
        // The even rows come first, then the odd ones: a height of 5 gives 0, 2, 4, 1, 3.
        if ((row += 2) >= st.height) row = 1;
    }
    // The scale of 16 matches the shift by 4 used when storing.
    SetBlackFromMasked(st, black, 16, 896 - st.width, st.height);
}

// The A-series: 8 values of 10 bits in every 10 bytes, in the cameras' own byte mix.
void canon_a5_load_raw(TRawDecoderState& st) {
    // Rounded up, so unpacking whole groups stays inside the buffers even when the row ends within
    // a group: a stored width of 1044 gives 131 groups and a 1310-byte buffer, though only 1305
    // bytes are read.
    const int64_t groups = (static_cast<int64_t>(st.stored_width) + 7) / 8;
    std::vector<uint8_t> data = RowBuffer(st, groups * 10, "canon_a5_load_raw");
    std::vector<int32_t> pixel(static_cast<size_t>(groups * 8));
    const int64_t rowBytes = static_cast<int64_t>(st.stored_width) * 10 / 8;
    int64_t black = 0;
    TRawRowProgress progress(st, st.height);
    for (int32_t row = 0; row < st.height; ++row) {
        progress.Row(row);
        if (st.input.Read(data.data(), rowBytes) != rowBytes) break;
        for (int64_t g = 0; g < groups; ++g) {
            const uint8_t* b = &data[static_cast<size_t>(g * 10)];
            int32_t* p = &pixel[static_cast<size_t>(g * 8)];
            // The bits run from the highest down through bytes taken in the order 1, 0, 3, 2, 5, 4
            // and so on; the masks remove bits that belong to the previous value. With b[1] = 0xFF
            // and b[0] = 0x40 the first value is 1020 + 1 = 1021.
            p[0] = (b[1] << 2 | b[0] >> 6) & 0x3FF;
            p[1] = (b[0] << 4 | b[3] >> 4) & 0x3FF;
            p[2] = (b[3] << 6 | b[2] >> 2) & 0x3FF;
            p[3] = (b[2] << 8 | b[5]) & 0x3FF;
            p[4] = (b[4] << 2 | b[7] >> 6) & 0x3FF;
            p[5] = (b[7] << 4 | b[6] >> 4) & 0x3FF;
            p[6] = (b[6] << 6 | b[9] >> 2) & 0x3FF;
            p[7] = (b[9] << 8 | b[8]) & 0x3FF;
        }
        for (int32_t col = 0; col < st.stored_width; ++col) {
            if (col < st.width)
                StoreSite(st, row, col, pixel[static_cast<size_t>(col)] << 4);
            else
                black += pixel[static_cast<size_t>(col)];
        }
    }
    SetBlackFromMasked(st, black, 16, static_cast<int64_t>(st.stored_width) - st.width, st.height);
}

// Decodes differences with a code tree and turns the sums into pixel values through a curve stored
// in the file. At curve_position lie four starting predictors, the curve's length and its entries,
// so they are read before going back to the sensor data.
void nikon_compressed_load_raw(TRawDecoderState& st) {
    // The pool is emptied first so that the tree's root lands on node 0, where DecodeWithTree
    // starts.
    ClearNodePool(st);
    build_table_tree(st, NikonTable(), 0);
    st.input.Seek(st.curve_position);
    int32_t vpred[4];
    for (int32_t& v : vpred) v = static_cast<int16_t>(read_u16(st));
    const int32_t csize = read_u16(st);
    // At least one entry is kept, so an empty curve still gives a valid last index of 0 for the
    // clamp below.
    std::vector<int32_t> curve(static_cast<size_t>(std::max(csize, 1)), 0);
    for (int32_t i = 0; i < csize; ++i) curve[static_cast<size_t>(i)] = read_u16(st);
    st.input.Seek(st.raw_data_position);
    st.drop_stuffed_zero = false;
    // Must follow the seek, so that the bit reader starts with the bytes found there.
    read_bits(st, -1);
    TRawRowProgress progress(st, st.height);
    int32_t hpred[2] = {0, 0};
    const int32_t last = static_cast<int32_t>(curve.size()) - 1;
    for (int32_t row = 0; row < st.height && !RawDataExhausted(st); ++row) {
        progress.Row(row);
        for (int32_t col = 0; col < st.stored_width; ++col) {
            // The tree yields a bit length, and ReadDifference then reads the difference of that
            // length.
            const int32_t diff = ReadDifference(st, DecodeWithTree(st, 0));
            // The first two columns continue from the same column two rows up, kept in vpred by
            // row and column parity. Later columns continue from the value two to the left, which
            // has the same filter colour.
            if (col < 2) {
                const int32_t i = 2 * (row & 1) + (col & 1);
                vpred[i] = AddWrap(vpred[i], diff);
                hpred[col] = vpred[i];
            } else {
                hpred[col & 1] = AddWrap(hpred[col & 1], diff);
            }
            const int32_t c = col - st.first_column;
            // The skip comes only after decoding, because values left of the window still feed the
            // predictors and use up bits.
            if (c < 0 || c >= st.width) continue;
            StoreSite(st, row, c, curve[static_cast<size_t>(ClampTo(hpred[col & 1], 0, last))] << 2);
        }
    }
}

// Reads the decimal digits at the start of the text, giving 0 when there are none: "4500" gives
// 4500. The bound stops the loop at 999999999 at most, which still fits 32 bits.
int32_t LeadingModelNumber(const char* text) {
    int32_t v = 0;
    while (*text >= '0' && *text <= '9' && v < 100000000) v = v * 10 + (*text++ - '0');
    return v;
}

void nikon_load_raw(TRawDecoderState& st) {
    st.drop_stuffed_zero = false;
    read_bits(st, -1);
    // At least 1, since it is a divisor below.
    const int32_t half = std::max(st.height / 2, 1);
    TRawRowProgress progress(st, st.height);
    for (int32_t irow = 0; irow < st.height && !RawDataExhausted(st); ++irow) {
        progress.Row(irow);
        int32_t row = irow;
        if (st.model[0] == 'E') {
            // Models starting with E store the even rows first. With a height of 6 the rows come
            // as 0, 2, 4, 1, 3, 5: irow / half adds the 1 that starts the odd half.
            row = static_cast<int32_t>(static_cast<int64_t>(irow) * 2 % st.height + irow / half);
            // Row 1 opens the second field. For model numbers below 5000 it begins at the middle
            // of the file, so the bit reader must be restarted after the seek.
            if (row == 1 && LeadingModelNumber(st.model + 1) < 5000) {
                st.input.Seek(st.input.Size() / 2);
                read_bits(st, -1);
            }
        }
        for (int32_t col = 0; col < st.stored_width; ++col) {
            const int32_t v = static_cast<int32_t>(read_bits(st, 12));
            const int32_t c = col - st.first_column;
            if (c >= 0 && c < st.width) StoreSite(st, row, c, v << 2);
            // With this compression tag a filler byte follows every ten values: 120 bits are 15
            // bytes, and the filler makes 16. It is read for columns outside the window too, to
            // keep step with the data.
            if (st.compression_tag == 34713 && col % 10 == 9) read_bits(st, 8);
        }
    }
}

void nikon_e2100_load_raw(TRawDecoderState& st) {
    const int64_t groups = (static_cast<int64_t>(st.width) + 7) / 8;
    std::vector<uint8_t> data = RowBuffer(st, groups * 12, "nikon_e2100_load_raw");
    std::vector<int32_t> pixel(static_cast<size_t>(groups * 8));
    const int64_t rowBytes = static_cast<int64_t>(st.width) * 3 / 2;
    TRawRowProgress progress(st, st.height);
    for (int32_t irow = 0, row = 0; irow < st.height; ++irow) {
        progress.Row(irow);
        // After the last even row the odd rows begin, beyond a gap whose length depends on the
        // width. The skip is relative, so it relies on the even rows having been read in full.
        if (row >= st.height) {
            row = 1;
            st.input.Skip(st.width == 1616 ? 8792 : 424);
        }
        // Cleared on every row, so a last group that is only partly read does not pick up the
        // previous row's bytes.
        std::fill(data.begin(), data.end(), 0);
        if (st.input.Read(data.data(), rowBytes) != rowBytes) break;
        for (int64_t g = 0; g < groups; ++g) {
            const uint8_t* b = &data[static_cast<size_t>(g * 12)];
            int32_t* p = &pixel[static_cast<size_t>(g * 8)];
            // Each group of four bytes is stored in reverse, so the 12-bit values run through
            // bytes 3, 2, 1, 0, then 7, 6, 5, 4, then 11, 10, 9, 8.
            p[0] = (b[3] << 4 | b[2] >> 4) & 0xFFF;
            p[1] = ((b[2] & 15) << 8 | b[1]) & 0xFFF;
            p[2] = (b[0] << 4 | b[7] >> 4) & 0xFFF;
            p[3] = ((b[7] & 15) << 8 | b[6]) & 0xFFF;
            p[4] = (b[5] << 4 | b[4] >> 4) & 0xFFF;
            p[5] = ((b[4] & 15) << 8 | b[11]) & 0xFFF;
            p[6] = (b[10] << 4 | b[9] >> 4) & 0xFFF;
            p[7] = ((b[9] & 15) << 8 | b[8]) & 0xFFF;
        }
        for (int32_t col = 0; col < st.width; ++col) StoreSite(st, row, col, pixel[static_cast<size_t>(col)] << 2);
        row += 2;
    }
}

void nikon_e950_load_raw(TRawDecoderState& st) {
    st.drop_stuffed_zero = false;
    read_bits(st, -1);
    TRawRowProgress progress(st, st.height);
    for (int32_t irow = 0; irow < st.height && !RawDataExhausted(st); ++irow) {
        progress.Row(irow);
        // Visits every row once only when the height is odd: 5 gives 0, 2, 4, 1, 3.
        const int32_t row = static_cast<int32_t>(static_cast<int64_t>(irow) * 2 % st.height);
        for (int32_t col = 0; col < st.width; ++col) StoreSite(st, row, col, static_cast<int32_t>(read_bits(st, 10)) << 4);
        // The 28 bytes after each row are passed over through the bit reader, as the row's values
        // were, so the next row starts in the right place.
        for (int32_t i = 0; i < 28; ++i) read_bits(st, 8);
    }
}

void fuji_s2_load_raw(TRawDecoderState& st) {
    // The skip counts from raw_data_position, where RunRawLoader left the stream.
    st.input.Skip(141376);
    std::vector<uint8_t> data(2944 * 2);
    st.diagonal_layout = true;
    TRawRowProgress progress(st, 2144);
    for (int32_t r = 0; r < 2144; ++r) {
        progress.Row(r);
        if (!ReadRow(st, data)) break;
        // A file row runs as a staircase down and to the right across the diagonal picture: for r
        // = 0, j = 0, 1, 2 land on (0, 2143), (1, 2143), (1, 2144). Only the first 2880 of the
        // 2944 values are used.
        for (int32_t j = 0; j < 2880; ++j)
            StoreSite(st, (j + 1) / 2 + r, j / 2 - r + 2143, Big16(&data[static_cast<size_t>(2 * j)]) << 2);
    }
}

void fuji_diagonal_load_raw(TRawDecoderState& st) {
    // columns is the last index used, not a count, hence the bound of values - 1 and the <= in the
    // loop below.
    const int32_t values = st.fuji_row_values, columns = std::min(st.fuji_columns, values - 1);
    std::vector<uint8_t> data = RowBuffer(st, 2 * static_cast<int64_t>(std::max(values, 0)), "fuji_load_raw");
    st.diagonal_layout = true;
    TRawRowProgress progress(st, st.fuji_rows);
    for (int32_t r = 0; r < st.fuji_rows; ++r) {
        progress.Row(r);
        if (!ReadRow(st, data)) break;
        // Moving along a file row goes up and to the right, while successive file rows step right
        // and down in turn. The first values of rows 0, 1 and 2 land at (fuji_columns, 0),
        // (fuji_columns, 1) and (fuji_columns + 1, 1).
        for (int32_t c = 0; c <= columns; ++c)
            StoreSite(st, st.fuji_columns + r / 2 - c, c + (r + 1) / 2, Little16(&data[static_cast<size_t>(2 * c)]) << 2);
    }
}

void fuji_f700_load_raw(TRawDecoderState& st) {
    std::vector<uint8_t> data(2944 * 2);
    st.diagonal_layout = true;
    TRawRowProgress progress(st, 2168);
    for (int32_t r = 0; r < 2168; ++r) {
        progress.Row(r);
        if (!ReadRow(st, data)) break;
        // Takes the first 1440 of each row's 2944 values and stores them without a shift. The walk
        // is the diagonal one above with a fixed origin: r = 3, c = 0 lands on (1440, 2).
        for (int32_t c = 0; c < 1440; ++c)
            StoreSite(st, r / 2 - c + 1439, c + (r + 1) / 2, Little16(&data[static_cast<size_t>(2 * c)]));
    }
}

// Handles 16-bit values of either byte order. The table's shift moves right when positive and left
// when negative, so -2 multiplies by 4.
void unpacked_load_raw(TRawDecoderState& st) {
    std::vector<uint8_t> data = RowBuffer(st, 2 * static_cast<int64_t>(st.stored_width), "unpacked_load_raw");
    const int32_t shift = st.unpacked_shift;
    TRawRowProgress progress(st, st.height);
    for (int32_t row = 0; row < st.height; ++row) {
        progress.Row(row);
        if (!ReadRow(st, data)) break;
        for (int32_t col = 0; col < std::min(st.width, st.stored_width); ++col) {
            const uint8_t* p = &data[static_cast<size_t>(2 * col)];
            const int32_t v = st.unpacked_little_endian ? Little16(p) : Big16(p);
            StoreSite(st, row, col, shift >= 0 ? v >> shift : v << -shift);
        }
    }
}

void packed_12_load_raw(TRawDecoderState& st) {
    st.drop_stuffed_zero = false;
    read_bits(st, -1);
    // stored_width is used as the row's length in bytes here: a width of 2000 takes 3000 bytes, so
    // a stored width of 3008 leaves 8 to pass over. A negative result skips nothing.
    const int64_t skip = static_cast<int64_t>(st.stored_width) - static_cast<int64_t>(st.width) * 3 / 2;
    TRawRowProgress progress(st, st.height);
    for (int32_t row = 0; row < st.height && !RawDataExhausted(st); ++row) {
        progress.Row(row);
        for (int32_t col = 0; col < st.width; ++col) StoreSite(st, row, col, static_cast<int32_t>(read_bits(st, 12)) << 2);
        for (int64_t i = 0; i < skip && !RawDataExhausted(st); ++i) read_bits(st, 8);
    }
}

void olympus_cseries_load_raw(TRawDecoderState& st) {
    const int32_t half = std::max(st.height / 2, 1);
    // Bytes of one field: half the rows at 1.5 bytes per value, rounded up to a multiple of 2048.
    // For 1600 x 1200 that is 1440000, rounded to 1441792.
    const int64_t field = (static_cast<int64_t>(st.width) * st.height * 3 / 4 + 2047) / 2048 * 2048;
    st.drop_stuffed_zero = false;
    TRawRowProgress progress(st, st.height);
    for (int32_t irow = 0; irow < st.height; ++irow) {
        progress.Row(irow);
        const int32_t row = static_cast<int32_t>(static_cast<int64_t>(irow) * 2 % st.height + irow / half);
        // Rows 0 and 1 each open a field with its own absolute position. missing_bytes is cleared
        // there, so a shortage in the first field does not count against the second.
        if (row < 2) {
            st.input.Seek(st.raw_data_position + row * field);
            st.missing_bytes = 0;
            read_bits(st, -1);
        }
        // Continues rather than breaks, because the second field may still be readable when the
        // first has run out.
        if (RawDataExhausted(st)) continue;
        for (int32_t col = 0; col < st.width; ++col) StoreSite(st, row, col, static_cast<int32_t>(read_bits(st, 12)) << 2);
    }
}

void eight_bit_load_raw(TRawDecoderState& st) {
    std::vector<uint8_t> data = RowBuffer(st, st.stored_width, "eight_bit_load_raw");
    TRawRowProgress progress(st, st.height);
    for (int32_t row = 0; row < st.height; ++row) {
        progress.Row(row);
        if (!ReadRow(st, data)) break;
        for (int32_t col = 0; col < std::min(st.width, st.stored_width); ++col)
            StoreSite(st, row, col, data[static_cast<size_t>(col)] << 6);
    }
}

void casio_qv5700_load_raw(TRawDecoderState& st) {
    std::vector<uint8_t> data(3232);
    TRawRowProgress progress(st, st.height);
    for (int32_t row = 0; row < st.height; ++row) {
        progress.Row(row);
        if (!ReadRow(st, data)) break;
        // Only whole groups of four columns are stored, each taken from five bytes.
        for (int32_t col = 0, i = 0; col + 3 < std::min(st.width, 2584) && i + 4 < 3232; col += 4, i += 5) {
            const uint8_t* b = &data[static_cast<size_t>(i)];
            // Four 10-bit values follow one another from the highest bit down: b[0] = 0xFF and
            // b[1] = 0x40 give 1021 for the first.
            const int32_t v[4] = {(b[0] << 2 | b[1] >> 6) & 0x3FF, (b[1] << 4 | b[2] >> 4) & 0x3FF,
                                  (b[2] << 6 | b[3] >> 2) & 0x3FF, (b[3] << 8 | b[4]) & 0x3FF};
            for (int32_t k = 0; k < 4; ++k) StoreSite(st, row, col + k, v[k] << 4);
        }
    }
}

void nucore_load_raw(TRawDecoderState& st) {
    std::vector<uint8_t> data = RowBuffer(st, 2 * static_cast<int64_t>(st.width), "nucore_load_raw");
    const bool interlaced = st.model[0] == 'B' && st.width == 2598;
    TRawRowProgress progress(st, st.height);
    for (int32_t irow = 0; irow < st.height; ++irow) {
        progress.Row(irow);
        if (!ReadRow(st, data)) break;
        // Interlaced files are stored from the bottom up, alternating between the lower and the
        // upper half. With a height of 6 the rows come as 5, 2, 4, 1, 3, 0.
        const int32_t row = interlaced ? st.height - 1 - irow / 2 - ((irow & 1) != 0 ? st.height / 2 : 0) : irow;
        for (int32_t col = 0; col < st.width; ++col) StoreSite(st, row, col, Little16(&data[static_cast<size_t>(2 * col)]) << 2);
    }
}

void phase_one_load_raw(TRawDecoderState& st) {
    // The 32-bit value found here leads to the two 16-bit masks, which lie 296 bytes plus that
    // value past its end. They must be read before the seek back to the pixels.
    st.input.Seek(st.raw_data_position + 8);
    const int64_t v = read_u32(st);
    st.input.Skip(v + 296);
    const uint16_t akey = read_u16(st), bkey = read_u16(st);
    // Leaves out the rows above the window, each stored_width values of two bytes.
    st.input.Seek(st.raw_data_position + static_cast<int64_t>(st.first_row) * st.stored_width * 2 + 12);
    std::vector<uint8_t> data = RowBuffer(st, 2 * static_cast<int64_t>(st.stored_width), "phase_one_load_raw");
    std::vector<int32_t> pixel(static_cast<size_t>(st.stored_width) + 1);
    TRawRowProgress progress(st, st.height);
    for (int32_t row = 0; row < st.height; ++row) {
        progress.Row(row);
        if (!ReadRow(st, data)) break;
        for (int32_t col = 0; col + 1 < st.stored_width; col += 2) {
            // Two neighbouring values have their bits interwoven. After the XOR, the first takes
            // its odd-numbered bits from b and the rest from a, and the second the reverse: a =
            // 0xFFFF with b = 0 gives 0x5555 and 0xAAAA.
            const uint16_t a = Big16(&data[static_cast<size_t>(2 * col)]) ^ akey;
            const uint16_t b = Big16(&data[static_cast<size_t>(2 * col + 2)]) ^ bkey;
            pixel[static_cast<size_t>(col)] = (b & 0xAAAA) | (a & 0x5555);
            pixel[static_cast<size_t>(col + 1)] = (a & 0xAAAA) | (b & 0x5555);
        }
        // Unweaving works on pairs counted from the stored row's start, so the window's left edge
        // is applied only now.
        for (int32_t col = 0; col < st.width; ++col) {
            const int64_t from = static_cast<int64_t>(col) + st.first_column;
            if (from >= 0 && from < st.stored_width) StoreSite(st, row, col, pixel[static_cast<size_t>(from)]);
        }
    }
}

void ixpress_load_raw(TRawDecoderState& st) {
    st.input.Seek(49384);
    std::vector<uint8_t> data(4090 * 2);
    TRawRowProgress progress(st, st.height);
    // Rows are stored from the bottom up and, below, each row from right to left, so the picture
    // is turned by 180 degrees: at a width of 4090, column 0 takes value 4089.
    for (int32_t i = 0, row = st.height - 1; row >= 0; --row, ++i) {
        progress.Row(i);
        if (!ReadRow(st, data)) break;
        for (int32_t col = 0; col < std::min(st.width, 4090); ++col)
            StoreSite(st, row, col, Little16(&data[static_cast<size_t>(2 * (std::min(st.width, 4090) - 1 - col))]));
    }
}

}  // namespace

// Sets black_level to the mean of the masked sites, multiplied by the scale of the stored values
// and capped to 32 bits. A sum of 32000 over 10 columns and 100 rows with scale 4 gives 128.
// Without masked sites the earlier level stays.
void SetBlackFromMasked(TRawDecoderState& st, int64_t sum, int64_t scale, int64_t maskedColumns, int64_t rows) {
    if (maskedColumns <= 0 || rows <= 0) return;
    st.black_level = static_cast<int32_t>(std::min<int64_t>(sum * scale / (maskedColumns * rows), 0x7FFFFFFF));
}

// Expects the stream and the pixels as RunRawLoader prepares them. Values without a case here
// leave the picture untouched.
void LoadMakerRaw(TRawDecoderState& st) {
    switch (st.loader) {
    case TRawLoader::Canon600: canon_600_load_raw(st); break;
    case TRawLoader::CanonASeries: canon_a5_load_raw(st); break;
    case TRawLoader::NikonCompressed: nikon_compressed_load_raw(st); break;
    case TRawLoader::NikonUncompressed: nikon_load_raw(st); break;
    case TRawLoader::NikonE2100: nikon_e2100_load_raw(st); break;
    case TRawLoader::NikonE950: nikon_e950_load_raw(st); break;
    case TRawLoader::FujiS2Pro: fuji_s2_load_raw(st); break;
    case TRawLoader::FujiDiagonal: fuji_diagonal_load_raw(st); break;
    case TRawLoader::FujiF700: fuji_f700_load_raw(st); break;
    case TRawLoader::Unpacked: unpacked_load_raw(st); break;
    case TRawLoader::Packed12: packed_12_load_raw(st); break;
    case TRawLoader::OlympusInterlaced: olympus_cseries_load_raw(st); break;
    case TRawLoader::EightBit: eight_bit_load_raw(st); break;
    case TRawLoader::Casio10: casio_qv5700_load_raw(st); break;
    case TRawLoader::Nucore: nucore_load_raw(st); break;
    case TRawLoader::PhaseOne: phase_one_load_raw(st); break;
    case TRawLoader::Ixpress: ixpress_load_raw(st); break;
    default: break;
    }
}

// ---------------------------------------------------------------------------------------
// The lossless JPEG loader (Canon TIFF files and Kodak compression 7)

namespace {

// Runs on every way out once decoding has begun. Masked columns give a mean first; for Kodak the
// smallest stored value then overrides it, unless 0x7FFFFFFF shows that nothing was stored.
void FinishLosslessBlack(TRawDecoderState& st, int64_t black, int32_t smallest, int64_t rawWidth) {
    if (st.width < rawWidth) SetBlackFromMasked(st, black, 4, rawWidth - st.width, st.height);
    if (TextEqualsNoCase(st.make, "KODAK") && smallest != 0x7FFFFFFF) st.black_level = smallest << 2;
}

}  // namespace

// Reads the JPEG headers, builds the code trees, then decodes line by line, predicting each value
// from its neighbours of the same component. A JPEG line need not be as long as a sensor row, so
// each value's place comes from its running position. A bad header returns with no pixels stored.
void lossless_jpeg_load_raw(TRawDecoderState& st) {
    uint16_t curve[4096];
    ReadKodakCurve(st, curve);
    // JPEG markers are big-endian whatever the file around them uses. This must come after
    // ReadKodakCurve, which reads in the file's own order.
    st.byte_order = 0x4D4D;
    if (read_u16(st) != 0xFFD8) return;
    int64_t lines = 0, columns = 0;
    // Canon writes two interleaved components of one table each and the first predictor;
    // the frame and scan headers say so, and other lossless streams decode by the same
    // headers (any component count up to 4, the seven predictors).
    int32_t components = 2, precision = 12, predictor = 1, pointTransform = 0;
    int32_t roots[2] = {0, 0};
    int32_t tableOf[4] = {0, 1, 0, 1};
    ClearNodePool(st);
    for (;;) {
        const uint32_t marker = read_u16(st);
        const uint32_t length = read_u16(st);
        // The length includes its own two bytes, so the limit of 257 leaves at most 255 for the
        // 256-byte buffer.
        if (marker < 0xFF01 || length > 257 || length < 2 || st.input.AtEnd()) return;
        uint8_t data[256] = {};
        const int64_t size = length - 2;
        st.input.Read(data, size);
        if (marker == 0xFFC3) {
            precision = std::clamp<int32_t>(data[0], 2, 16);
            lines = data[1] << 8 | data[2];
            components = std::clamp<int32_t>(data[5], 1, 4);
            // Counts values, not pixels: 1000 samples per line with 2 components give 2000.
            columns = static_cast<int64_t>(data[3] << 8 | data[4]) * components;
        }
        if (marker == 0xFFC4) {
            ClearNodePool(st);
            size_t at = 0;
            while (at < static_cast<size_t>(size) && data[at] < 2) {
                const int32_t table = data[at++];
                // Noted before building, because the new tree's root takes the next free node.
                // Both trees share one pool.
                roots[table] = st.next_free_node;
                at += build_table_tree(st, std::span<const uint8_t>(data + at, static_cast<size_t>(size) - at), 0);
            }
        }
        if (marker == 0xFFDA) {
            const int32_t count = std::min<int32_t>(data[0], 4);
            // The scan header lists two bytes per component, with the table number in the second
            // one's high half. The predictor follows the list, so with 2 components it is data[5],
            // and the point transform is in data[7].
            for (int32_t k = 0; k < count; ++k) tableOf[k] = (data[2 + 2 * k] >> 4) & 1;
            predictor = data[1 + 2 * count];
            pointTransform = data[3 + 2 * count] & 15;
            break;
        }
    }
    // JPEG puts a zero byte after each 0xFF in coded data, and this makes the bit reader leave it
    // out. It is set only now because the headers are not stuffed.
    st.drop_stuffed_zero = true;
    read_bits(st, -1);
    const int64_t rawWidth = st.stored_width;
    if (rawWidth <= 0 || lines <= 0 || columns <= 0) return;
    // A coded value takes at least one bit, so a line cannot hold more values than the file has
    // bits.
    if (columns > std::max<int64_t>(st.input.Size(), 16) * 8) RaiseRawOutOfMemory("lossless_jpeg_load_raw");
    const int32_t n = components;
    // Half of the value range: precision 12 without a point transform gives 2048.
    const int32_t first = 1 << std::max(precision - pointTransform - 1, 0);
    std::vector<int32_t> previous(static_cast<size_t>(columns), first), current(static_cast<size_t>(columns));
    int64_t black = 0;
    int32_t smallest = 0x7FFFFFFF;
    // A row of 5108 values is stored as three vertical slices of 1680, 1680 and 1748 columns, one
    // after another.
    const bool slices = rawWidth == 5108;
    TRawFastTree fast[2];
    BuildFastTree(st, roots[0], fast[0]);
    BuildFastTree(st, roots[1], fast[1]);
    const TRawFastTree* treeOf[4] = {&fast[tableOf[0]], &fast[tableOf[1]], &fast[tableOf[2]], &fast[tableOf[3]]};
    for (int64_t line = 0; line < lines && !RawDataExhausted(st); ++line) {
        ReportRawProgress(st, static_cast<double>(line) * 100 / static_cast<double>(lines) / 2);
        // Where the line's first value goes in the plain layout; later values step along.
        int64_t plainRow = line * columns / rawWidth, plainCol = line * columns % rawWidth;
        for (int64_t c = 0, k = 0; c < columns; ++c, k = k + 1 == n ? 0 : k + 1) {
            const int32_t diff = ReadDifference(st, DecodeFast(st, *treeOf[k]));
            int32_t guess;
            if (c < n) {
                guess = previous[static_cast<size_t>(c)];  // the first line starts from 2^(P-1)
            } else {
                // Left, above and above-left of the same component, hence the distance of n. On
                // the first line only the left one means anything, so the file's predictor is
                // ignored there.
                const int32_t ra = current[static_cast<size_t>(c - n)];
                const int32_t rb = previous[static_cast<size_t>(c)], rc = previous[static_cast<size_t>(c - n)];
                switch (line == 0 ? 1 : predictor) {
                case 2: guess = rb; break;
                case 3: guess = rc; break;
                case 4: guess = ra + rb - rc; break;
                case 5: guess = ra + Asr(rb - rc, 1); break;
                case 6: guess = rb + Asr(ra - rc, 1); break;
                case 7: guess = (ra + rb) / 2; break;
                default: guess = ra; break;
                }
            }
            // The unclamped sum is kept for prediction; clamping is left to the curve lookup,
            // since a clamped predictor would shift every later value.
            const int32_t value = current[static_cast<size_t>(c)] = AddWrap(guess, diff);
            int64_t row, col;
            if (!slices) {
                row = plainRow;
                col = plainCol;
                if (++plainCol == rawWidth) plainCol = 0, ++plainRow;
                // Values past the picture's last row are not kept: stop there.
                if (row >= static_cast<int64_t>(st.first_row) + st.height)
                    return FinishLosslessBlack(st, black, smallest, rawWidth);
            } else {
                const int64_t index = line * columns + c;
                if (index >= lines * 5108) return FinishLosslessBlack(st, black, smallest, rawWidth);
                // With 100 lines a narrow slice holds 168000 values. Index 170000 is in slice 1 at
                // column 170000 % 1680 + 1680 = 2000 and row 101 % 100 = 1.
                const int64_t slice = index / (lines * 1680);
                if (slice < 2) {
                    col = index % 1680 + slice * 1680;
                    row = (index / 1680) % lines;
                } else {
                    // The last slice starts after lines * 3360 values and is wider, so it has its
                    // own divisor: with 100 lines, index 337748 is 1748 values in, at column 3360,
                    // row 1.
                    col = (index - lines * 3360) % 1748 + 3360;
                    row = (index - lines * 3360) / 1748;
                }
            }
            row -= st.first_row;
            // Rows outside the window are dropped before the black sum, which must cover only the
            // rows it is divided by.
            if (row < 0 || row >= st.height) continue;
            col -= st.first_column;
            const int32_t v = curve[std::min(std::max(value, 0), 4095)];
            if (col >= 0 && col < st.width) {
                StoreSite(st, static_cast<int32_t>(row), static_cast<int32_t>(col), v << 2);
                smallest = std::min(smallest, v);
            } else {
                black += v;
            }
        }
        // The line just decoded becomes the one above. The other buffer is overwritten from its
        // start before any of it is read.
        previous.swap(current);
    }
    FinishLosslessBlack(st, black, smallest, rawWidth);
}

// ---------------------------------------------------------------------------------------

std::string RawLoaderUnsupported(const TRawDecoderState& st) {
    // An empty result means the loader can run. A reason already recorded in the state comes
    // before the loader's own.
    if (!st.unsupported.empty()) return st.unsupported;
    switch (st.loader) {
    case TRawLoader::CanonCompressed: return "the Canon compressed second Huffman tables";
    case TRawLoader::KodakDc40: return "the Kodak DC40/DC50 code lists";
    case TRawLoader::Sony: return "the Sony key stream";
    case TRawLoader::Rollei: return "the Rollei three-value extraction";
    default: return {};
    }
}

// Returns false, with nothing read or allocated, when no loader is set or the layout is
// unsupported. True means a loader ran, not that the picture is complete, since many loaders stop
// early without an error.
bool RunRawLoader(TRawDecoderState& st) {
    if (st.loader == TRawLoader::None || !RawLoaderUnsupported(st).empty()) return false;
    // An array that already has the right number of elements is kept with its contents; otherwise
    // a new zero-filled one is made.
    if (st.pixels.empty() || static_cast<int64_t>(st.pixels.size()) != static_cast<int64_t>(st.work_height) * st.work_width)
        AllocateRawPixels(st, "load_raw");
    // Cleared before every run, so bytes found missing by earlier reads do not count against this
    // loader.
    st.missing_bytes = 0;
    st.input.Seek(st.raw_data_position);
    switch (st.loader) {
    case TRawLoader::LosslessJpeg: lossless_jpeg_load_raw(st); break;
    case TRawLoader::Foveon: foveon_load_raw(st); break;
    case TRawLoader::KodakEasy:
    case TRawLoader::KodakDc120Jpeg:
    case TRawLoader::KodakDc120:
    case TRawLoader::KodakCompressed:
    case TRawLoader::KodakYuv: LoadKodakRaw(st); break;
    default: LoadMakerRaw(st); break;
    }
    return true;
}
