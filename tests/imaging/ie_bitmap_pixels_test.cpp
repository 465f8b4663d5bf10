/*
 * Tests what pictures hold at pixel level, format by format: alpha, fills, single pixels, palettes
 * and checks over the whole content. Much of it concerns the Full flag, a stored statement that
 * everything is at its highest value. Fill sets it from the value, some setters only clear it,
 * FillRect leaves it as it was, and SyncFullFlag works it out again from the pixels. Fills are
 * also repeated with the picture in a temporary file, where rows pass through buffers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imaging/color_ops.h"
#include "imaging/ie_bitmap.h"
#include "temp_folder.h"

TEST(BitmapAlpha, ChannelComesIntoBeingOpaqueOnFirstUse) {
    TIEBitmap b(6, 4, ie24RGB);
    // Asking whether a channel exists must not create one, so this check has to come before
    // GetAlphaChannel.
    EXPECT_FALSE(b.HasAlphaChannel());
    TIEBitmap* alpha = b.GetAlphaChannel();
    ASSERT_NE(alpha, nullptr);
    EXPECT_TRUE(b.HasAlphaChannel());
    EXPECT_TRUE(alpha->IsAlpha());
    EXPECT_EQ(alpha->PixelFormat(), ie8g);
    EXPECT_EQ(alpha->Width(), 6);
    EXPECT_EQ(alpha->Height(), 4);
    EXPECT_TRUE(alpha->Full());
    EXPECT_EQ(alpha->GetPixel8(5, 3), 255);
    EXPECT_EQ(alpha->GetAlphaChannel(), nullptr);  // an alpha channel has none of its own
}

TEST(BitmapAlpha, WritingBelowOpaqueClearsFullOnChannelAndPicture) {
    TIEBitmap b(2, 2, ie8g);
    b.Fill(255);
    b.GetAlphaChannel();
    b.SetAlphaPixel(0, 0, 255);
    EXPECT_TRUE(b.GetAlphaChannel()->Full());
    EXPECT_TRUE(b.Full());
    // The gray bytes are all still 255, so the picture's own flag falls because of its alpha
    // channel alone.
    b.SetAlphaPixel(0, 0, 128);
    EXPECT_FALSE(b.GetAlphaChannel()->Full());
    EXPECT_FALSE(b.Full());
    EXPECT_EQ(b.GetAlphaPixel(0, 0), 128);
    EXPECT_EQ(b.GetAlphaChannel()->GetAlphaPixel(0, 0), 128);  // an alpha channel reads itself
}

TEST(BitmapAlpha, ReplaceAndDetachHandOverTheChannel) {
    TIEBitmap b(3, 3, ie24RGB);
    auto alpha = std::make_unique<TIEBitmap>(3, 3, ie8g);
    alpha->Fill(9);
    TIEBitmap* raw = alpha.get();
    // Ownership passes to the picture, which also marks the plain gray bitmap as an alpha channel.
    // The raw pointer only observes: it shows that the same object, not a copy, is held and later
    // handed back.
    b.ReplaceAlphaChannel(std::move(alpha));
    EXPECT_EQ(b.GetAlphaChannel(), raw);
    EXPECT_TRUE(raw->IsAlpha());
    EXPECT_EQ(b.GetAlphaPixel(1, 1), 9);
    std::unique_ptr<TIEBitmap> back = b.DetachAlphaChannel();
    EXPECT_EQ(back.get(), raw);
    EXPECT_FALSE(b.HasAlphaChannel());
}

// Pixels are written blue first, while RGB() takes red first. That is why the background RGB(1, 2,
// 3) is expected as {3, 2, 1}.
struct MergeCase {
    TBGRTriple pixel;
    uint8_t alpha;
    TColor background;
    TBGRTriple expected;
};
class BitmapAlphaMerge : public ::testing::TestWithParam<MergeCase> {};

TEST_P(BitmapAlphaMerge, BlendsTowardTheBackgroundByAlpha) {
    const MergeCase& c = GetParam();
    TIEBitmap b(2, 1, ie24RGB);
    b.SetPixel24(0, 0, c.pixel);
    b.SetPixel24(1, 0, c.pixel);
    // This first alpha write creates the channel, opaque everywhere else, so pixel 1 has alpha 255
    // without being set.
    b.SetAlphaPixel(0, 0, c.alpha);
    b.RemoveAlphaChannel(true, c.background);
    EXPECT_FALSE(b.HasAlphaChannel());
    EXPECT_EQ(b.GetPixel24(0, 0), c.expected);
    EXPECT_EQ(b.GetPixel24(1, 0), c.pixel);  // alpha 255 keeps the pixel exactly
}

// Each byte becomes background + (pixel - background) * alpha / 255. For black on white at alpha
// 128 that is 255 + (0 - 255) * 128 / 255 = 127.
INSTANTIATE_TEST_SUITE_P(
    Pixels, BitmapAlphaMerge,
    ::testing::Values(MergeCase{{0, 0, 0}, 0, clWhite, {255, 255, 255}},
                      MergeCase{{0, 0, 0}, 255, clWhite, {0, 0, 0}},
                      MergeCase{{100, 150, 200}, 255, clBlack, {100, 150, 200}},
                      MergeCase{{200, 201, 255}, 255, clBlack, {200, 201, 255}},
                      MergeCase{{10, 20, 30}, 0, RGB(1, 2, 3), {3, 2, 1}},
                      // 255 * 128 / 255 = 128; 0 + (200 - 0) * 128 / 255 = 100.39 -> 100
                      MergeCase{{255, 200, 0}, 128, clBlack, {128, 100, 0}},
                      MergeCase{{0, 0, 0}, 128, clWhite, {127, 127, 127}},
                      // A system colour resolves to its RGB value (clBtnFace is red 212, green 208, blue 200).
                      MergeCase{{0, 0, 0}, 0, clBtnFace, {200, 208, 212}}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(BitmapAlpha, RemovingWithoutMergeLeavesThePixels) {
    TIEBitmap b(1, 1, ie24RGB);
    b.SetPixel24(0, 0, TBGRTriple{1, 2, 3});
    // Alpha 0 over white would turn the pixel white if it were merged, so unchanged bytes prove
    // that no blending took place.
    b.SetAlphaPixel(0, 0, 0);
    b.RemoveAlphaChannel(false, clWhite);
    EXPECT_FALSE(b.HasAlphaChannel());
    EXPECT_EQ(b.GetPixel24(0, 0), (TBGRTriple{1, 2, 3}));
}

// The value is a double because one parameter has to carry gray levels, real numbers for float
// pictures and colours given as numbers.
struct FillCase {
    TIEPixelKind kind;
    double value;
    std::vector<uint8_t> firstPixel;  // the bytes of pixel 0 after the fill
    bool full;
};
class BitmapFill : public ::testing::TestWithParam<FillCase> {};

TEST_P(BitmapFill, StoresTheValueInEveryRowAndSetsFull) {
    TPrivateTempFolder folder;
    const FillCase& c = GetParam();
    // A threshold of 2^40 bytes keeps the picture in memory; 0 sends it to a temporary file. The
    // scope has to exist before the picture, whose constructor already allocates.
    for (const int64_t threshold : {int64_t{1} << 40, int64_t{0}}) {
        TFileThresholdScope scope(threshold);
        TIEBitmap b(5, 3, c.kind);
        b.Fill(c.value);
        EXPECT_EQ(b.Full(), c.full);
        EXPECT_EQ(b.Access(), AccessReadWrite);
        for (int32_t y = 0; y < 3; ++y) {
            const uint8_t* row = b.GetScanline(y);
            const size_t n = c.firstPixel.size();
            EXPECT_EQ(std::vector<uint8_t>(row, row + n), c.firstPixel) << "row " << y;
            // One-bit pictures are left out because a byte holds eight pixels there, so pixel 4
            // has no byte offset of its own. Elsewhere n is the pixel size and pixel 4 starts at 4
            // * n.
            if (c.kind != ie1g) {
                const size_t last = 4 * n;  // pixel 4
                EXPECT_EQ(std::vector<uint8_t>(row + last, row + last + n), c.firstPixel) << "row " << y;
            }
        }
    }
}

namespace {
std::vector<uint8_t> FloatBytes(float f) {
    std::vector<uint8_t> v(4);
    std::memcpy(v.data(), &f, 4);
    return v;
}
}  // namespace

// Values are fitted to the format. 0x11234 keeps its low 16 bits, 0x1234, stored low byte first as
// 0x34, 0x12. In 48-bit colour a level fills both bytes, so 1 becomes 0x0101 and 255 becomes
// 65535. Full needs the top value: 254 in 8-bit gray does not count.
INSTANTIATE_TEST_SUITE_P(
    Formats, BitmapFill,
    ::testing::Values(FillCase{ie1g, 1, {255}, true}, FillCase{ie1g, 0, {0}, false},
                      FillCase{ie8g, 255, {255}, true}, FillCase{ie8g, 254, {254}, false},
                      FillCase{ie8p, 7, {7}, false}, FillCase{ie16gray, 65535, {255, 255}, true},
                      FillCase{ie16gray, 0x11234, {0x34, 0x12}, false},
                      FillCase{ie32f, 0.5, FloatBytes(0.5f), false}, FillCase{ie32f, 1.0, FloatBytes(1.0f), true},
                      FillCase{ie24RGB, static_cast<double>(RGB(1, 2, 3)), {3, 2, 1}, false},
                      FillCase{ie24RGB, static_cast<double>(clWhite), {255, 255, 255}, true},
                      // White as CMYK is no ink: 255 in every stored byte.
                      FillCase{ieCMYK, static_cast<double>(clWhite), {255, 255, 255, 255}, true},
                      FillCase{ieRGB48, static_cast<double>(RGB(1, 0, 255)), {1, 1, 0, 0, 255, 255}, false},
                      FillCase{ieCIELab, static_cast<double>(clBlack), {0, 0, 0}, false}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(BitmapFillBgrx, KeepsTheFourthByteInMemoryAndInTheFile) {
    TPrivateTempFolder folder;
    for (const int64_t threshold : {int64_t{1} << 40, int64_t{0}}) {
        TFileThresholdScope scope(threshold);
        TIEBitmap b(3, 2, ie32bgrx);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x) b.SetPixel32(x, y, 0xAB000000u);
        // Red 10, green 20 and blue 30 are 0x0A, 0x14 and 0x1E, placed below the kept 0xAB. For a
        // picture in a file the old row has to be read first, as a write-only mapping would not
        // contain that byte.
        b.Fill(RGB(10, 20, 30));
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(b.GetPixel32(x, y), 0xAB0A141Eu) << x << "," << y;
    }
}

TEST(BitmapFillColour, SystemColourGivenAsANumberResolves) {
    const TColor face = ColorToRGB(clBtnFace);
    const TBGRTriple expected{GetBValue(face), GetGValue(face), GetRValue(face)};
    TIEBitmap b(3, 2, ie24RGB);
    b.Fill(static_cast<double>(clBtnFace));
    EXPECT_EQ(b.GetPixel24(2, 1), expected);
    b.Fill(0);
    // Both corners belong to the rectangle, so four zeros mean the single pixel (0, 0).
    b.FillRect(0, 0, 0, 0, static_cast<double>(clBtnFace));
    EXPECT_EQ(b.GetPixel24(0, 0), expected);
}

TEST(BitmapFillRect, ClipsToThePicture) {
    TIEBitmap b(10, 10, ie8g);
    b.Fill(0);
    b.FillRect(-5, -5, 1000, 1000, 9);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x) ASSERT_EQ(b.GetPixel8(x, y), 9);
    // Corners given the wrong way round are not swapped; the area is empty, here with x from 5 to
    // 4.
    b.FillRect(5, 0, 4, 9, 1);  // inverted: nothing
    b.FillRect(0, 6, 9, 5, 1);
    EXPECT_FALSE(b.IsAllZero());
    EXPECT_EQ(b.GetPixel8(5, 0), 9);
}

TEST(BitmapFillRect, SetsOnlyTheBitsOfTheRectangle) {
    TIEBitmap b(20, 2, ie1g);
    b.Fill(0);
    // The leftmost pixel is the highest bit. Pixels 3 to 7 are the low five bits of byte 0, 0x1F,
    // and pixels 8 to 12 the high five bits of byte 1, 0xF8.
    b.FillRect(3, 1, 12, 1, 1);
    EXPECT_EQ(b.GetScanline(1)[0], 0x1F);
    EXPECT_EQ(b.GetScanline(1)[1], 0xF8);
    EXPECT_EQ(b.GetScanline(1)[2], 0x00);
    EXPECT_EQ(b.GetScanline(0)[0], 0x00);
    b.Fill(1);
    // Clearing one pixel in a byte of ones takes away only the top bit, leaving 0x7F.
    b.FillRect(0, 0, 0, 0, 0);
    EXPECT_EQ(b.GetScanline(0)[0], 0x7F);
}

TEST(BitmapFillRect, FloatPictureGetsTheRealValueAndFullStays) {
    TIEBitmap b(4, 4, ie32f);
    b.Fill(1.0);
    b.FillRect(1, 1, 2, 2, 0.5);
    EXPECT_FLOAT_EQ(b.GetPixel32f(1, 1), 0.5f);
    EXPECT_FLOAT_EQ(b.GetPixel32f(0, 0), 1.0f);
    EXPECT_TRUE(b.Full());  // FillRect leaves Full alone
}

TEST(BitmapFillRect, ColourFormatsLeaveTheRestAndTheFourthByte) {
    TIEBitmap b(4, 1, ie32bgrx);
    for (int32_t x = 0; x < 4; ++x) b.SetPixel32(x, 0, 0x7F000000u);
    b.FillRect(1, 0, 2, 0, RGB(1, 2, 3));
    EXPECT_EQ(b.GetPixel32(0, 0), 0x7F000000u);
    EXPECT_EQ(b.GetPixel32(1, 0), 0x7F010203u);
    EXPECT_EQ(b.GetPixel32(3, 0), 0x7F000000u);
}

TEST(BitmapPixels, SettersClearFullUnlessTheValueIsFull) {
    TIEBitmap g(2, 2, ie8g);
    g.Fill(255);
    g.SetPixel8(0, 0, 255);
    EXPECT_TRUE(g.Full());
    g.SetPixel8(0, 0, 3);
    EXPECT_FALSE(g.Full());
    EXPECT_EQ(g.GetPixel8(0, 0), 3);

    TIEBitmap w(2, 2, ie16gray);
    w.Fill(65535);
    w.SetPixel16(1, 1, 65535);
    EXPECT_TRUE(w.Full());
    w.SetPixel16(1, 1, 0x0102);
    EXPECT_FALSE(w.Full());
    EXPECT_EQ(w.GetPixel16(1, 1), 0x0102);

    TIEBitmap f(2, 2, ie32f);
    f.Fill(1.0);
    // For float pictures 1.0 is the full level, and a value above it counts as full too.
    f.SetPixel32f(0, 1, 2.0f);
    EXPECT_TRUE(f.Full());
    f.SetPixel32f(0, 1, 0.25f);
    EXPECT_FALSE(f.Full());

    TIEBitmap r(2, 2, ieRGB48);
    r.Fill(clWhite);
    r.SetPixel48(1, 0, TRGB48Triple{65535, 65535, 65535});
    EXPECT_TRUE(r.Full());
    // One channel below 65535 is enough to clear the flag.
    r.SetPixel48(1, 0, TRGB48Triple{65535, 1, 65535});
    EXPECT_FALSE(r.Full());
    EXPECT_EQ(r.GetPixel48(1, 0), (TRGB48Triple{65535, 1, 65535}));

    TIEBitmap c(2, 2, ie24RGB);
    c.Fill(clWhite);
    c.SetPixel24(0, 0, TBGRTriple{0, 0, 0});  // 24- and 32-bit setters never touch Full
    EXPECT_TRUE(c.Full());
    // Pixel 1 starts three bytes into its row.
    EXPECT_EQ(c.PixelAddress24(1, 1), reinterpret_cast<TBGRTriple*>(c.GetScanline(1) + 3));
}

struct AsRgbCase {
    TIEPixelKind kind;
    std::vector<uint8_t> pixel;
    TBGRTriple expected;
};
class BitmapPixelAsRGB : public ::testing::TestWithParam<AsRgbCase> {};

TEST_P(BitmapPixelAsRGB, ReadsAnyFormatAsBlueGreenRed) {
    const AsRgbCase& c = GetParam();
    TIEBitmap b(2, 1, c.kind);
    // The expected black for 0x7F depends on the top bit alone, since pixel 0 of a one-bit row is
    // its highest bit.
    b.Fill(0);
    std::memcpy(b.GetScanline(0), c.pixel.data(), c.pixel.size());
    if (c.kind == ie8p) b.SetPaletteColor(4, TBGRTriple{7, 8, 9});
    EXPECT_EQ(b.GetPixelAsRGB(0, 0), c.expected);
}

namespace {
std::vector<uint8_t> Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + n);
}
const float kQuarter = 0.25f;
// The 16-bit channels are in the order red, green, blue. Reading as 8-bit keeps each high byte and
// puts blue first: 0xFF, 0xAB, 0x12.
const TRGB48Triple kRgb48{0x1234, 0xABCD, 0xFF00};
}  // namespace

// Conversions cut off instead of rounding: 0.25 * 255 = 63.75 gives 63, and 16-bit gray 0x1234
// gives 0x12.
INSTANTIATE_TEST_SUITE_P(
    Formats, BitmapPixelAsRGB,
    ::testing::Values(AsRgbCase{ie1g, {0x80}, {255, 255, 255}}, AsRgbCase{ie1g, {0x7F}, {0, 0, 0}},
                      AsRgbCase{ie8p, {4}, {7, 8, 9}}, AsRgbCase{ie8g, {77}, {77, 77, 77}},
                      AsRgbCase{ie16gray, {0x34, 0x12}, {0x12, 0x12, 0x12}}, AsRgbCase{ie24RGB, {1, 2, 3}, {1, 2, 3}},
                      AsRgbCase{ie32f, Bytes(&kQuarter, 4), {63, 63, 63}},
                      // stored CMYK 255 - ink: c 255, m 0, y 255, k 255 is full magenta ink
                      AsRgbCase{ieCMYK, {255, 0, 255, 255}, {255, 0, 255}},
                      AsRgbCase{ieRGB48, Bytes(&kRgb48, 6), {0xFF, 0xAB, 0x12}},
                      AsRgbCase{ieCIELab, {255, 0, 0}, {255, 255, 255}}, AsRgbCase{ie32bgrx, {4, 5, 6, 7}, {4, 5, 6}}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(BitmapPalette, OutOfRangeEntriesAreIgnored) {
    TIEBitmap b(2, 2, ie8p);
    b.SetPaletteColor(255, TBGRTriple{1, 1, 1});
    b.SetPaletteColor(256, TBGRTriple{2, 2, 2});
    // Cut down to a byte, -1 would be 255 and would overwrite the entry just set. Reading entry
    // 255 afterwards shows that the index is refused, not wrapped.
    b.SetPaletteColor(-1, TBGRTriple{2, 2, 2});
    EXPECT_EQ(b.GetPaletteColor(255), (TBGRTriple{1, 1, 1}));
    EXPECT_EQ(b.GetPaletteColor(300), TBGRTriple{});
    EXPECT_EQ(b.GetPaletteColor(-3), TBGRTriple{});
}

TEST(BitmapTests, FullAndZeroLookOnlyAtPixelBytes) {
    TIEBitmap b(5, 2, ie8g);  // 3 padding bytes per row
    b.Fill(255);
    b.SetFull(false);
    // The flag is set wrong and the padding cleared on purpose: the recount has to find five bytes
    // of 255 per row and ignore the three zeros behind them.
    for (int32_t y = 0; y < 2; ++y) std::memset(b.GetScanline(y) + 5, 0, 3);
    b.SyncFullFlag();
    EXPECT_TRUE(b.Full());
    b.SetPixel8(4, 1, 254);
    // Now the flag is wrong the other way, so the recount must also be able to clear it.
    b.SetFull(true);
    b.SyncFullFlag();
    EXPECT_FALSE(b.Full());

    b.Fill(0);
    for (int32_t y = 0; y < 2; ++y) std::memset(b.GetScanline(y) + 5, 0xFF, 3);
    EXPECT_TRUE(b.IsAllZero());
    b.SetPixel8(2, 0, 1);
    EXPECT_FALSE(b.IsAllZero());
}

TEST(BitmapTests, GrayscaleByFormat) {
    TIEBitmap g(3, 3, ie16gray);
    g.Fill(0x1234);
    EXPECT_TRUE(g.IsGrayscale());  // gray formats are gray without looking

    TIEBitmap c(3, 3, ie24RGB);
    c.Fill(RGB(9, 9, 9));
    EXPECT_TRUE(c.IsGrayscale());
    c.SetPixel24(2, 2, TBGRTriple{9, 9, 10});
    EXPECT_FALSE(c.IsGrayscale());

    TIEBitmap x(3, 3, ie32bgrx);
    x.Fill(RGB(9, 9, 9));
    x.SetPixel32(0, 0, 0x00090909u);  // the fourth byte does not count
    EXPECT_TRUE(x.IsGrayscale());

    TIEBitmap w(3, 3, ieRGB48);
    w.Fill(clWhite);
    EXPECT_TRUE(w.IsGrayscale());
    // The values differ only in their low bytes. A comparison of the high bytes alone would take
    // this pixel for gray.
    w.SetPixel48(1, 1, TRGB48Triple{1, 1, 2});
    EXPECT_FALSE(w.IsGrayscale());

    TIEBitmap p(3, 3, ie8p);
    EXPECT_TRUE(p.IsGrayscale());
    // For an indexed picture the palette decides. One coloured entry is enough, although the test
    // gives no pixel the index 100.
    p.SetPaletteColor(100, TBGRTriple{1, 2, 1});
    EXPECT_FALSE(p.IsGrayscale());
}
