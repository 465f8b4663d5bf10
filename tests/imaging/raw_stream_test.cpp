/*
 * Pins the raw picture record byte by byte and proves that SaveToStream and LoadFromStream agree
 * on it. Small pictures are filled with a pattern that depends on position, saved to a byte
 * vector, and either read at fixed offsets or loaded into a second picture whose rows are
 * compared. Damaged and truncated records must be refused without touching the receiver. The same
 * records are also loaded into a picture kept in a temporary file and into one wrapped around a
 * VCL bitmap.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imaging/ie_bitmap.h"
#include "platform/streams.h"
#include "platform/vcl_bitmap.h"
#include "temp_folder.h"

namespace {

// Copies the bytes out before the local stream, which owns that memory, is destroyed.
std::vector<uint8_t> Save(TIEBitmap& b) {
    TMemoryStream s;
    b.SaveToStream(s);
    return std::vector<uint8_t>(s.Memory(), s.Memory() + s.Size());
}

// Goes through memcpy because fields of the record lie at unaligned offsets such as 30 and 71.
// There is no bounds check: the caller must leave four bytes at the offset.
int32_t I32At(const std::vector<uint8_t>& v, size_t at) {
    int32_t x;
    std::memcpy(&x, v.data() + at, 4);
    return x;
}

// Fills the whole stored row, so any padding gets values too. Byte 2 of row 1 becomes 31 + 14 + 1
// = 46; larger sums wrap modulo 256.
void FillPattern(TIEBitmap& b) {
    for (int32_t y = 0; y < b.Height(); ++y) {
        uint8_t* row = b.GetScanline(y);
        for (int32_t i = 0; i < b.RowLength(); ++i) row[i] = static_cast<uint8_t>(y * 31 + i * 7 + 1);
    }
}

// Takes the byte count at 8-bit alignment, so padding is ignored and pictures with different row
// alignments can still match: 7 pixels of 24 bits compare 21 bytes.
bool SameRows(TIEBitmap& a, TIEBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat()) return false;
    const int64_t bytes = CalcRowLength(a.Width(), a.BitCount(), 8);
    for (int32_t y = 0; y < a.Height(); ++y) {
        // Copying the row of the first picture means its pointer need not stay valid while the
        // second one fetches its own.
        std::vector<uint8_t> ra(a.GetScanline(y), a.GetScanline(y) + bytes);
        if (std::memcmp(ra.data(), b.GetScanline(y), static_cast<size_t>(bytes)) != 0) return false;
    }
    return true;
}

}  // namespace

TEST(RawStream, TwentyFourBitRecordLayout) {
    // Three 24-bit pixels take 9 bytes, which the 32-bit alignment pads to 12, so the row
    // comparisons below cover padding as well.
    TIEBitmap b(3, 2, ie24RGB);
    FillPattern(b);
    const std::vector<uint8_t> rec = Save(b);
    ASSERT_EQ(rec.size(), 100u);  // 75 + 2 rows of 12 + the alpha flag
    EXPECT_EQ(b.RawStreamSize(), 100);
    EXPECT_EQ(std::string(rec.begin(), rec.begin() + 12), "TIEBITMAPRAW");
    EXPECT_EQ(I32At(rec, 12), 0);   // version
    EXPECT_EQ(I32At(rec, 16), 0);   // palette length
    EXPECT_EQ(I32At(rec, 20), 3);   // width
    EXPECT_EQ(I32At(rec, 24), 2);   // height
    EXPECT_EQ(rec[28], ie24RGB);
    EXPECT_EQ(I32At(rec, 30), 256);  // QuantizeColors
    EXPECT_EQ(I32At(rec, 71), 32);   // row alignment
    EXPECT_EQ(std::memcmp(rec.data() + 75, b.GetScanline(0), 12), 0);  // row 0 first, padding included
    EXPECT_EQ(std::memcmp(rec.data() + 87, b.GetScanline(1), 12), 0);
    EXPECT_EQ(rec[99], 0);  // no alpha

    // The buffer form writes the same bytes.
    std::vector<uint8_t> buffer(static_cast<size_t>(b.RawStreamSize()));
    EXPECT_EQ(b.SaveToStream(buffer.data()), 100);
    EXPECT_EQ(buffer, rec);

    TIEBitmap back;
    ASSERT_TRUE(back.LoadFromStream(rec));
    EXPECT_TRUE(SameRows(b, back));
    EXPECT_FALSE(back.HasAlphaChannel());
}

TEST(RawStream, PaletteSettingsAndAlphaSurviveARoundTrip) {
    TIEBitmap b(5, 3, ie8p);
    FillPattern(b);
    // The three channels of an entry mostly differ, so a swapped order shows up: entry 7 is blue
    // 7, green 248, red 7 / 2 = 3.
    for (int i = 0; i < 256; ++i) b.SetPaletteColor(i, TBGRTriple{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)});
    b.SetAlphaPixel(1, 2, 99);  // clears Full, so Full is set after it
    b.SetFull(true);
    b.SetQuantizeColors(17);
    b.SetDisplayBlack(12.5);
    b.SetDisplayWhite(200.25);
    // Gives -3, 2, 7 and 12, so the sign and the order of the four offsets are both tested.
    for (int i = 0; i < 4; ++i) b.SetChannelOffset(i, -3 + i * 5);
    b.SetUseChannelOffsets(1);
    b.SetDisplayContrast(-40);

    TMemoryStream s;
    const int64_t written = b.SaveToStream(s);
    EXPECT_EQ(written, s.Size());
    EXPECT_EQ(I32At(std::vector<uint8_t>(s.Memory(), s.Memory() + 20), 16), 256);
    // 75 + 768 palette bytes + 3 rows of 8 + flag + 3 alpha rows of 8 + alpha Full.
    EXPECT_EQ(s.Size(), 75 + 768 + 24 + 1 + 24 + 1);
    // Each field at its place after the palette, as layer files of other versions expect it.
    const std::vector<uint8_t> bytes(s.Memory(), s.Memory() + s.Size());
    // The palette sits between its length field and the width, so 256 entries of 3 bytes push
    // every later field back by 768.
    const size_t p = 768;
    EXPECT_EQ(bytes[20 + 3 * 7], 7);          // palette entry 7: blue, green, red
    EXPECT_EQ(bytes[20 + 3 * 7 + 1], 248);
    EXPECT_EQ(bytes[20 + 3 * 7 + 2], 3);
    EXPECT_EQ(I32At(bytes, p + 20), 5);
    EXPECT_EQ(I32At(bytes, p + 24), 3);
    EXPECT_EQ(bytes[p + 28], ie8p);
    EXPECT_EQ(bytes[p + 29], 1);              // Full
    EXPECT_EQ(I32At(bytes, p + 30), 17);      // QuantizeColors
    double black = 0, white = 0;
    std::memcpy(&black, bytes.data() + p + 34, 8);
    std::memcpy(&white, bytes.data() + p + 42, 8);
    EXPECT_EQ(black, 12.5);
    EXPECT_EQ(white, 200.25);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(I32At(bytes, p + 50 + 4 * i), -3 + i * 5) << i;
    EXPECT_EQ(bytes[p + 66], 1);              // UseChannelOffsets
    EXPECT_EQ(I32At(bytes, p + 67), -40);     // DisplayContrast
    EXPECT_EQ(I32At(bytes, p + 71), 32);      // RowAlignment
    EXPECT_EQ(bytes[p + 75 + 24], 1);         // alpha flag after the rows
    EXPECT_EQ(bytes[p + 75 + 24 + 1 + 8 * 2 + 1], 99);  // alpha row 2, column 1
    EXPECT_EQ(bytes.back(), 0);               // the alpha channel's Full

    s.SetPosition(0);
    TIEBitmap back;
    ASSERT_TRUE(back.LoadFromStream(s));
    // The load must consume exactly one record, neither stopping early nor reading past its end.
    EXPECT_EQ(s.Position(), s.Size());
    EXPECT_TRUE(SameRows(b, back));
    for (int i = 0; i < 256; i += 51) EXPECT_EQ(back.GetPaletteColor(i), b.GetPaletteColor(i)) << i;
    EXPECT_TRUE(back.Full());
    EXPECT_EQ(back.QuantizeColors(), 17);
    EXPECT_EQ(back.DisplayBlack(), 12.5);
    EXPECT_EQ(back.DisplayWhite(), 200.25);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(back.ChannelOffset(i), -3 + i * 5);
    EXPECT_EQ(back.UseChannelOffsets(), 1);
    EXPECT_EQ(back.DisplayContrast(), -40);
    ASSERT_TRUE(back.HasAlphaChannel());
    EXPECT_EQ(back.GetAlphaPixel(1, 2), 99);
    // Setting one alpha pixel created the channel; the pixels nobody set must read as opaque.
    EXPECT_EQ(back.GetAlphaPixel(0, 0), 255);
    EXPECT_FALSE(back.GetAlphaChannel()->Full());

    // A record without alpha leaves the receiver without one.
    TIEBitmap plain(5, 3, ie8g);
    // The receiver still holds the alpha channel of the previous load, so this load has to remove
    // it.
    std::vector<uint8_t> rec = Save(plain);
    ASSERT_TRUE(back.LoadFromStream(rec));
    EXPECT_FALSE(back.HasAlphaChannel());
    EXPECT_EQ(back.PixelFormat(), ie8g);
}

TEST(RawStream, RefusedRecordsLeaveThePictureUnchanged) {
    TIEBitmap source(4, 3, ie24RGB);
    FillPattern(source);
    // Adds the alpha section to the record; without it there would be no alpha rows and no alpha
    // Full byte to corrupt.
    source.SetAlphaPixel(0, 0, 10);
    const std::vector<uint8_t> good = Save(source);
    // Offsets in this record: palette length 16, width 20, height 24, kind 28, Full 29,
    // alignment 71, rows 75 .. 110, alpha flag 111, alpha rows 112 .. 123, alpha Full 124.
    ASSERT_EQ(good.size(), 125u);

    // The bytes overwrite the record in place, lowest byte first: 0x2C, 0x01 is 44 + 256 = 300.
    // The length never changes, so a refusal comes from the field and not from a short record.
    struct Corruption { const char* name; size_t at; std::vector<uint8_t> bytes; };
    const std::vector<Corruption> corruptions = {
        {"tag", 0, {'X'}},
        {"version 1", 12, {1, 0, 0, 0}},
        {"negative version", 12, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"negative palette", 16, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"palette of 300", 16, {0x2C, 0x01, 0, 0}},
        {"negative width", 20, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"huge height", 24, {0xFF, 0xFF, 0xFF, 0x7F}},
        {"huge width", 20, {0xFF, 0xFF, 0xFF, 0x7F}},
        {"pixel kind 11", 28, {11}},
        {"no pixel kind", 28, {0}},
        {"Full of 2", 29, {2}},
        {"alignment 0", 71, {0, 0, 0, 0}},
        {"alignment 12", 71, {12, 0, 0, 0}},
        {"alignment 2^30", 71, {0, 0, 0, 0x40}},
        {"alpha flag 2", 111, {2}},
        {"alpha Full of 7", 124, {7}},
    };
    // The target differs from the source in size, format and alpha, so a partly applied load would
    // show. Both overloads run on the same target before its state is checked, which means neither
    // may alter it.
    auto check = [](const std::vector<uint8_t>& rec, const std::string& name) {
        TIEBitmap target(3, 3, ie8g);
        target.Fill(77);
        TMemoryStream s;
        s.WriteBuffer(rec.data(), static_cast<int64_t>(rec.size()));
        s.SetPosition(0);
        EXPECT_FALSE(target.LoadFromStream(s)) << name;
        EXPECT_FALSE(target.LoadFromStream(std::span<const uint8_t>(rec))) << name;
        EXPECT_EQ(target.Width(), 3) << name;
        EXPECT_EQ(target.PixelFormat(), ie8g) << name;
        EXPECT_EQ(target.GetPixel8(2, 2), 77) << name;
        EXPECT_FALSE(target.HasAlphaChannel()) << name;
    };
    for (const Corruption& c : corruptions) {
        // Starts from the good record each time, so one corruption never hides another.
        std::vector<uint8_t> rec = good;
        std::copy(c.bytes.begin(), c.bytes.end(), rec.begin() + static_cast<std::ptrdiff_t>(c.at));
        check(rec, c.name);
    }
    // Cut short anywhere, the record is refused.
    for (size_t len = 0; len < good.size(); ++len)
        check(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(len)),
              "cut at " + std::to_string(len));
}

TEST(RawStream, FileBackedPicturesAndOtherAlignmentsLoadTheirRows) {
    // Declared first and therefore destroyed last, after the file-backed picture is gone.
    TPrivateTempFolder folder;
    TIEBitmap source(7, 4, ie24RGB);
    // 7 * 24 bits make 21 bytes with no padding, where an alignment of 32 would store 24. The
    // loader has to honour the alignment in the record.
    source.SetBitAlignment(8);  // rows of 21 bytes in the record
    FillPattern(source);
    const std::vector<uint8_t> rec = Save(source);
    EXPECT_EQ(I32At(rec, 71), 8);
    EXPECT_EQ(rec.size(), 75u + 4 * 21 + 1);

    TIEBitmap onDisk;
    // Must come before the load: the threshold decides where the pixels go when the picture is
    // allocated.
    onDisk.SetFileThreshold(0);
    ASSERT_TRUE(onDisk.LoadFromStream(rec));
    EXPECT_EQ(onDisk.Location(), ieInTempFile);
    EXPECT_TRUE(SameRows(source, onDisk));

    // And back out of the file: the same pixels.
    const std::vector<uint8_t> again = Save(onDisk);
    TIEBitmap inMemory;
    ASSERT_TRUE(inMemory.LoadFromStream(again));
    EXPECT_TRUE(SameRows(source, inMemory));
}

TEST(RawStream, LoadingIntoAWrappedVclBitmapFillsTheCallersBitmap) {
    TIEBitmap source(4, 2, ie24RGB);
    FillPattern(source);
    const std::vector<uint8_t> rec = Save(source);

    // The wrapper only receives a pointer, so the bitmap is declared before it and outlives it.
    TBitmap vcl;
    vcl.SetPixelFormat(pf24bit);
    // Starts at another size, so the 4 x 2 checked below can only come from the load.
    vcl.SetSize(1, 1);
    TIEBitmap wrapper;
    wrapper.EncapsulateTBitmap(&vcl, true);
    ASSERT_TRUE(wrapper.LoadFromStream(rec));
    EXPECT_EQ(vcl.Width(), 4);
    EXPECT_EQ(vcl.Height(), 2);
    // Reads through the caller's bitmap and not the wrapper, which shows that the pixels arrived
    // there. Four pixels of 3 bytes fill the 12 bytes exactly.
    EXPECT_EQ(std::memcmp(vcl.ScanLine(1), source.GetScanline(1), 12), 0);

    // A format the VCL bitmap cannot hold is refused.
    TIEBitmap floats(2, 2, ie32f);
    EXPECT_FALSE(wrapper.LoadFromStream(Save(floats)));
    EXPECT_EQ(vcl.Width(), 4);
}
