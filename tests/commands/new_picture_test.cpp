// New pictures without the dialog: sizes by unit and format, the unit conversions the
// dialog shows, and the white picture with its guide lines.
#include <gtest/gtest.h>

#include "commands/new_picture.h"
#include "io/picture_size.h"
#include "platform/vcl_bitmap.h"

namespace {

// Checks new pictures from request to pixels: a request, custom or predefined, is turned into a
// size by NewPictureSize, and MakeNewPicture paints a bitmap from the two. Sizes are compared in a
// table of named cases, while drawn lines are checked by counting pixels of the border or fold
// colour along a row or column. Dashed lines are held between a lower bound and the full length,
// so the tests do not depend on the exact dash pattern. The rest covers unit conversion, the
// visibility of the resolution box and the memory limit.
struct SizeCase {
    const char* what;
    TNewPictureRequest request;
    int32_t width, height, dpi;
};
// Printed by its text: the bytes of the record hold padding that nothing set.
void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.what; }

TNewPictureRequest Custom(double w, double h, int32_t unit, int32_t dpi) {
    TNewPictureRequest r;
    r.Width = w;
    r.Height = h;
    r.Unit = unit;
    r.DpiBox = dpi;
    return r;
}

// The index is taken unchecked, so a test can pass -1 for no format. Width, height and unit keep
// their defaults.
TNewPictureRequest Format(int32_t index, int32_t dpi) {
    TNewPictureRequest r;
    r.Predefined = true;
    r.Format = index;
    r.DpiBox = dpi;
    return r;
}

class NewPictureSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(NewPictureSizes, FollowUnitFormatAndResolution) {
    const SizeCase& c = GetParam();
    // 96 stands for the screen's resolution. Only the pixel formats in the table end up with it;
    // the other cases keep the resolution of the request.
    const TNewPictureSize size = NewPictureSize(c.request, 96);
    EXPECT_EQ(size.Width, c.width) << c.what;
    EXPECT_EQ(size.Height, c.height) << c.what;
    EXPECT_EQ(size.Dpi, c.dpi) << c.what;
}

// Centimetres become pixels by dpi / 2.54: 10 cm at 300 gives 1181.1, so 1181, and 15 cm gives
// 1771.7, so 1772. The A4 height of 1754 fits 29.7 cm (1753.9), not the rounded 30 cm of its
// caption. For the pixel formats the requested 300 is ignored.
INSTANTIATE_TEST_SUITE_P(
    Table, NewPictureSizes,
    ::testing::Values(SizeCase{"10 x 15 cm at 300", Custom(10, 15, 1, 300), 1181, 1772, 300},
                      SizeCase{"800 x 600 pixels", Custom(800, 600, 0, 150), 800, 600, 150},
                      SizeCase{"2 x 3 inch at 72", Custom(2, 3, 2, 72), 144, 216, 72},
                      SizeCase{"100 x 50 mm at 254", Custom(100, 50, 3, 254), 1000, 500, 254},
                      // 0.5 x 2 px rounds half to even: 0.5 -> 0 is refused later, 2.5 -> 2
                      SizeCase{"2.5 pixels", Custom(2.5, 3.5, 0, 150), 2, 4, 150},
                      SizeCase{"CD disk label at 150", Format(7, 150), 691, 691, 150},
                      SizeCase{"A4 at 150", Format(0, 150), 1240, 1754, 150},
                      SizeCase{"no format counts as A4", Format(-1, 150), 1240, 1754, 150},
                      SizeCase{"micro banner at the screen's", Format(16, 300), 88, 31, 96},
                      SizeCase{"32 x 32 icon", Format(21, 300), 32, 32, 96}));

TEST(NewPicture, UnitChangesKeepThePixelSizeAndRoundHalvesToEven) {
    // 800 pixels at 100 dpi are 8 inches, and back.
    EXPECT_EQ(ConvertNewPictureValue(800, 1, 100, 2), 8);
    // The value is multiplied by the old unit's pixels per unit and divided by the new one's: 8 ×
    // 100 / 1 = 800. The last argument is the new unit, which decides between whole pixels and two
    // decimals.
    EXPECT_EQ(ConvertNewPictureValue(8, 100, 1, 0), 800);
    // 800 pixels at 72 dpi are 28.22 cm.
    EXPECT_DOUBLE_EQ(ConvertNewPictureValue(800, 1, 72 / 2.54, 1), 28.22);
    // Two decimals, halves to even; whole pixels, halves to even.
    EXPECT_DOUBLE_EQ(ConvertNewPictureValue(0.125, 1, 1, 1), 0.12);
    // 0.125 and 0.375 are exact in binary and therefore true halves of a hundredth: 12.5 goes down
    // to 12, 37.5 up to 38.
    EXPECT_DOUBLE_EQ(ConvertNewPictureValue(0.375, 1, 1, 1), 0.38);
    EXPECT_EQ(ConvertNewPictureValue(2.5, 1, 1, 0), 2);
    EXPECT_EQ(ConvertNewPictureValue(3.5, 1, 1, 0), 4);
}

TEST(NewPicture, UnitsFormatsAndDpiVisibilityAreAsListed) {
    ASSERT_EQ(kNewPictureFormats.size(), 22u);
    EXPECT_STREQ(kNewPictureFormats[0].Caption, "A4 Document  (21 cm  X 30 cm )");
    EXPECT_STREQ(kNewPictureFormats[21].Caption, "Windows 32X32 Icon");
    EXPECT_DOUBLE_EQ(kNewPictureFormats[6].Height, 11.9);
    EXPECT_STREQ(NewPictureUnitInfo(1).Name, "cm");
    EXPECT_DOUBLE_EQ(NewPictureUnitInfo(2).Minimum, 0.01);
    EXPECT_DOUBLE_EQ(NewPictureUnitInfo(0).Maximum, 9000);
    EXPECT_DOUBLE_EQ(NewPictureUnitInfo(3).Maximum, 1000);
    // An unknown unit is treated as pixels, and so has one pixel per unit below.
    EXPECT_STREQ(NewPictureUnitInfo(-1).Name, "pixels");
    // 254 dpi / 25.4 mm = 10 pixels per millimetre.
    EXPECT_DOUBLE_EQ(NewPicturePixelsPerUnit(3, 254), 10);
    EXPECT_DOUBLE_EQ(NewPicturePixelsPerUnit(-1, 254), 1);

    // For a custom size the unit decides: pixels need no resolution. For a predefined one the
    // format decides, whatever the unit: 10 is the last paper format, 11 already a pixel format,
    // and -1 counts as paper.
    EXPECT_FALSE(NewPictureDpiVisible(false, 0, 0));
    for (int32_t unit : {1, 2, 3}) EXPECT_TRUE(NewPictureDpiVisible(false, unit, 15));
    EXPECT_TRUE(NewPictureDpiVisible(true, 0, -1));
    EXPECT_TRUE(NewPictureDpiVisible(true, 0, 10));
    EXPECT_FALSE(NewPictureDpiVisible(true, 2, 11));
}

// A row stores blue, green, red, while a TColor has red in its lowest byte, so the bytes are
// swapped round. This holds for 24-bit bitmaps only, and the position is not checked.
TColor At(TBitmap& b, int32_t x, int32_t y) {
    const uint8_t* p = b.ScanLine(y) + 3 * x;
    return static_cast<TColor>(p[2]) | (static_cast<TColor>(p[1]) << 8) | (static_cast<TColor>(p[0]) << 16);
}

int32_t CountOnRow(TBitmap& b, int32_t y, TColor c) {
    int32_t n = 0;
    for (int32_t x = 0; x < b.Width(); ++x) n += At(b, x, y) == c;
    return n;
}

int32_t CountOnColumn(TBitmap& b, int32_t x, TColor c) {
    int32_t n = 0;
    for (int32_t y = 0; y < b.Height(); ++y) n += At(b, x, y) == c;
    return n;
}

// Both greys have three equal channels, so they read the same in either byte order.
constexpr TColor kBorder = 0x00D2D2D2, kFold = 0x00E6E6E6;

TEST(NewPicture, CdDiskLabelHasADashDotBorderAndTwoCircles) {
    const TNewPictureRequest request = Format(7, 150);
    const TNewPictureSize size = NewPictureSize(request, 96);
    TBitmap b;
    MakeNewPicture(b, request, size);
    ASSERT_EQ(b.PixelFormat(), pf24bit);
    ASSERT_EQ(b.Width(), 691);
    // The border lies on the outermost rows and columns, dashed: some pixels, not all.
    for (int32_t y : {0, 690}) {
        const int32_t n = CountOnRow(b, y, kBorder);
        EXPECT_GT(n, 200) << y;
        EXPECT_LT(n, 691) << y;
    }
    EXPECT_GT(CountOnColumn(b, 0, kBorder), 200);
    EXPECT_GT(CountOnColumn(b, 690, kBorder), 200);
    // Circles of radii 118 and 345 around (345, 345): solid, crossing the middle row near
    // those distances and nowhere else.
    std::vector<int32_t> crossings;
    // The outermost columns are left out because the dashed border may colour them on this row
    // too.
    for (int32_t x = 1; x < 690; ++x)
        if (At(b, x, 345) == kBorder) crossings.push_back(x);
    ASSERT_FALSE(crossings.empty());
    for (int32_t x : crossings) {
        // The outer circle can show up only at the ends, for example at x = 1 with a distance of
        // 344, which the tolerance of one pixel admits.
        const int32_t d = std::abs(x - 345);
        EXPECT_TRUE(std::abs(d - 118) <= 1 || std::abs(d - 345) <= 1) << x;
    }
    // The inner circle must really cross on the left, at column 227 or 228; the loop alone would
    // pass without it.
    EXPECT_TRUE(At(b, 345 - 118, 345) == kBorder || At(b, 345 - 117, 345) == kBorder);
    EXPECT_EQ(At(b, 345, 345), clWhite);
}

// Each paper format from 1 ("Small Card") to 10 has the dash-dot border along its four edges:
// some pixels of each, not all.
TEST(NewPicture, EveryPaperFormatFromTheSmallCardOnHasADashDotBorder) {
    for (int32_t format = 1; format <= kLastPaperFormat; ++format) {
        SCOPED_TRACE(kNewPictureFormats[static_cast<size_t>(format)].Caption);
        // 30 dpi keeps the bitmaps small, as the loop paints every format and scans all four
        // edges.
        const TNewPictureRequest request = Format(format, 30);
        const TNewPictureSize size = NewPictureSize(request, 96);
        TBitmap b;
        MakeNewPicture(b, request, size);
        const int32_t w = b.Width(), h = b.Height();
        // With a tiny side the bounds of a third and of the full length would say little about
        // dashes, so such a size ends the test.
        ASSERT_GT(w, 20);
        ASSERT_GT(h, 20);
        for (int32_t y : {0, h - 1}) {
            EXPECT_GT(CountOnRow(b, y, kBorder), w / 3) << y;
            EXPECT_LT(CountOnRow(b, y, kBorder), w) << y;
        }
        for (int32_t x : {0, w - 1}) {
            EXPECT_GT(CountOnColumn(b, x, kBorder), h / 3) << x;
            EXPECT_LT(CountOnColumn(b, x, kBorder), h) << x;
        }
    }
}

TEST(NewPicture, CoverFoldsA4AndPixelFormats) {
    {  // Cassette cover at 254 dpi: 100 pixels per cm, folds at 150 and 280.
        // The folds lie at 1.5 cm and 2.8 cm from the left.
        const TNewPictureRequest request = Format(4, 254);
        const TNewPictureSize size = NewPictureSize(request, 96);
        TBitmap b;
        MakeNewPicture(b, request, size);
        EXPECT_EQ(b.Width(), 940);
        EXPECT_EQ(b.Height(), 1010);
        for (int32_t x : {150, 280}) {
            EXPECT_GT(CountOnColumn(b, x, kFold), 300) << x;
            EXPECT_LT(CountOnColumn(b, x, kFold), 1010) << x;
        }
        // No fold colour on the neighbours of the first fold means that the line is one pixel wide
        // and not blurred.
        EXPECT_EQ(CountOnColumn(b, 149, kFold) + CountOnColumn(b, 151, kFold), 0);
    }
    {  // CD back cover: folds 70 pixels from either side.
        const TNewPictureRequest request = Format(6, 254);
        const TNewPictureSize size = NewPictureSize(request, 96);
        TBitmap b;
        MakeNewPicture(b, request, size);
        EXPECT_EQ(b.Width(), 1520);
        EXPECT_GT(CountOnColumn(b, 70, kFold), 300);
        // The right fold is at the width less 70, column 1450. Mirroring the column index instead
        // would give 1449.
        EXPECT_GT(CountOnColumn(b, 1520 - 70, kFold), 300);
    }
    // A4, the pixel formats and custom sizes are plain white.
    for (const TNewPictureRequest& request : {Format(0, 30), Format(12, 30), Custom(40, 30, 0, 30)}) {
        const TNewPictureSize size = NewPictureSize(request, 96);
        TBitmap b;
        MakeNewPicture(b, request, size);
        for (int32_t y = 0; y < b.Height(); ++y)
            EXPECT_EQ(CountOnRow(b, y, clWhite), b.Width()) << y;
    }
}

TEST(NewPicture, SizesBeyondMemoryAreRefusedBeforeAnythingIsMade) {
    // At three bytes a pixel, 30000 × 30000 needs 2.7 billion bytes, above the limit of 2^30
    // (about 1.07 billion), while 9000 × 9000 needs 243 million and fits. Only numbers are passed,
    // so no bitmap is allocated.
    TNewPictureSize size{30000, 30000, 600, 1};
    IESetPictureMemoryLimit(int64_t{1} << 30);
    EXPECT_FALSE(NewPictureSizeAcceptable(size));
    EXPECT_TRUE(NewPictureSizeAcceptable({9000, 9000, 96, 1}));
    // The limit is set through a global call and not through the size, so it is changed back for
    // the tests that follow. A width of 0 is refused although it needs no memory.
    IESetPictureMemoryLimit(0);
    EXPECT_FALSE(NewPictureSizeAcceptable({0, 10, 96, 1}));
}

}  // namespace
