#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "imaging/color_ops.h"
#include "imaging/ie_bitmap.h"
#include "imaging/ie_mask.h"
#include "imaging/imvora_proc.h"
#include "ops_test_util.h"
#include "temp_folder.h"

namespace {

// A component whose processing area is limited by a mask, as an image view's selection
// limits it.
class TMaskedProc : public TImvoraProc {
public:
    explicit TMaskedProc(TIEMask* mask) : fMask(mask) {}
    bool GetSelectionArea(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, TIEMask*& mask,
                          const TPoint*& polyPoints, int32_t& polyCount) override {
        TImvoraProc::GetSelectionArea(x1, y1, x2, y2, mask, polyPoints, polyCount);
        mask = fMask;
        x1 = fMask->X1();
        y1 = fMask->Y1();
        x2 = fMask->X2() + 1;
        y2 = fMask->Y2() + 1;
        return true;
    }

private:
    TIEMask* fMask;
};

TBGRTriple Grey(uint8_t v) { return TBGRTriple{v, v, v}; }

}  // namespace

TEST(SmallColourRoutines, RoundAndOrderAsTheirCallersExpect) {
    EXPECT_EQ(CeilToInt(1.2), 2);
    EXPECT_EQ(CeilToInt(-1.2), -1);
    EXPECT_EQ(CeilToInt(3.0), 3);
    EXPECT_EQ(FloorToInt(-1.2), -2);
    EXPECT_EQ(FloorToInt(1.8), 1);
    int32_t x1 = 5, y1 = 1, x2 = 2, y2 = 4;
    OrderCorners(x1, y1, x2, y2);
    EXPECT_EQ((std::vector<int32_t>{x1, y1, x2, y2}), (std::vector<int32_t>{2, 1, 5, 4}));
    int32_t mx, mn;
    MaxMinOf3(4, -2, 9, mx, mn);
    EXPECT_EQ(mx, 9);
    EXPECT_EQ(mn, -2);
    uint8_t row[6] = {1, 2, 3, 4, 5, 6}, copy[6];
    CopySwapRB(copy, row, 2);
    EXPECT_EQ(std::vector<uint8_t>(copy, copy + 6), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));
    SwapRBInRow(row, 2);
    EXPECT_EQ(std::vector<uint8_t>(row, row + 6), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));
    uint8_t wide[6] = {1, 2, 3, 4, 5, 6};
    SwapRB48(wide, 1);
    EXPECT_EQ(std::vector<uint8_t>(wide, wide + 6), (std::vector<uint8_t>{5, 6, 3, 4, 1, 2}));
    TBGRTriple palette[1] = {{1, 2, 3}};
    SwapPaletteRB(palette, 0, 1);
    EXPECT_EQ(palette[0], (TBGRTriple{3, 2, 1}));
}

// Rows go several pixels a step, then pixel by pixel: every width up to a few steps, copied
// and in place, swaps every pixel and writes nothing beyond the row.
TEST(SmallColourRoutines, CopySwapRBSwapsEveryPixelOfAnyWidth) {
    for (int32_t n = 0; n <= 23; ++n) {
        std::vector<uint8_t> row(3 * static_cast<size_t>(n)), expected(row.size());
        for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(7 * i + 1);
        for (size_t i = 0; i < row.size(); i += 3) {
            expected[i] = row[i + 2];
            expected[i + 1] = row[i + 1];
            expected[i + 2] = row[i];
        }
        std::vector<uint8_t> copy(row.size() + 4, 0xEE);
        CopySwapRB(copy.data(), row.data(), n);
        EXPECT_EQ(std::vector<uint8_t>(copy.begin(), copy.begin() + static_cast<ptrdiff_t>(row.size())), expected) << n;
        EXPECT_EQ(std::vector<uint8_t>(copy.end() - 4, copy.end()), std::vector<uint8_t>(4, 0xEE)) << n;
        CopySwapRB(row.data(), row.data(), n);
        EXPECT_EQ(row, expected) << n;
    }
}

TEST(HsvAndHsl, GiveTheDocumentedValues) {
    TBGRTriple c;
    HSVToRGB(c, 0, 99, 99);
    EXPECT_EQ(c, CreateRGB(255, 0, 0));
    int32_t H, S, V;
    RGBToHSV(H, S, V, CreateRGB(255, 0, 0));
    EXPECT_EQ((std::vector<int32_t>{H, S, V}), (std::vector<int32_t>{0, 99, 99}));
    RGBToHSV(H, S, V, CreateRGB(0, 0, 255));
    EXPECT_EQ(H, 240);
    RGBToHSV(H, S, V, CreateRGB(0, 255, 0));
    EXPECT_EQ(H, 120);
    // Worked by hand: channels 78, 39, 19 on the 0..99 scale (rounded), S = 59 x 99 div 78,
    // H = 20 x 60 div 59.
    RGBToHSV(H, S, V, CreateRGB(200, 100, 50));
    EXPECT_EQ((std::vector<int32_t>{H, S, V}), (std::vector<int32_t>{20, 74, 78}));
    // Sector 0 with f 30: p = 80 - 4000 div 99 = 40, t = 80 - 120000 div 5940 = 60; then
    // v / 99 x 255 rounded.
    HSVToRGB(c, 30, 50, 80);
    EXPECT_EQ(c, CreateRGB(206, 155, 103));
    // Sector 1 with f 59: q = 51 - 2 x 51 x 59 div 5940 = 50 (dividing by 99 first would give 51).
    HSVToRGB(c, 119, 2, 51);
    EXPECT_EQ(c, CreateRGB(129, 131, 129));

    double h, s, l;
    RGBToHSL(Grey(102), h, s, l);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(s, 0);
    EXPECT_DOUBLE_EQ(l, 102 / 255.0);
    RGBToHSL(CreateRGB(255, 0, 0), h, s, l);
    EXPECT_DOUBLE_EQ(h, 0);
    EXPECT_DOUBLE_EQ(s, 1);
    EXPECT_DOUBLE_EQ(l, 0.5);
    // HSL is exact enough to bring every colour of a coarse grid back.
    for (int r = 0; r < 256; r += 51)
        for (int g = 0; g < 256; g += 17)
            for (int b = 0; b < 256; b += 85) {
                const TBGRTriple original = CreateRGB(uint8_t(r), uint8_t(g), uint8_t(b));
                RGBToHSL(original, h, s, l);
                TBGRTriple back;
                HSLToRGB(back, h, s, l);
                ASSERT_EQ(back, original);
            }
    // Hues out of range wrap once; the limits of saturation and value hold.
    HSVToRGB(c, 360 + 120, 200, 99);
    EXPECT_EQ(c, CreateRGB(0, 255, 0));
}

TEST(ConvertToGray, GivesEveryPixelItsGrayLevelAndLeavesOtherFormats) {
    TImvoraProc proc;
    TIEBitmap& image = *proc.IEBitmap();
    image.Allocate(2, 1, ie24RGB);
    image.SetPixel24(0, 0, CreateRGB(100, 0, 0));
    image.SetPixel24(1, 0, CreateRGB(0, 100, 50));
    proc.ConvertToGray();
    EXPECT_EQ(image.GetPixel24(0, 0), Grey(21));
    EXPECT_EQ(image.GetPixel24(1, 0), Grey(75));  // (7100 + 400) div 100

    auto cmyk = RandomPicture(4, 3, ieCMYK);
    auto before = CopyOf(*cmyk);
    proc.UseIEBitmap(cmyk.get());
    proc.ConvertToGray();
    EXPECT_TRUE(SamePixels(*cmyk, *before));
}

TEST(Threshold, TestsTheLowLimitFirstAndTheHighOneOnTheResult) {
    TImvoraProc proc;
    TIEBitmap& image = *proc.IEBitmap();
    image.Allocate(1, 1, ie24RGB);
    image.SetPixel24(0, 0, CreateRGB(50, 150, 250));
    proc.Threshold(Grey(100), Grey(200), Grey(0), Grey(255));
    EXPECT_EQ(image.GetPixel24(0, 0), CreateRGB(0, 150, 255));
    // A low value that lands above the high limit is replaced again.
    image.SetPixel24(0, 0, CreateRGB(10, 10, 10));
    proc.Threshold(Grey(20), Grey(200), Grey(220), Grey(7));
    EXPECT_EQ(image.GetPixel24(0, 0), Grey(7));
    TProgressLog log;
    proc.OnProgress = log.Event();
    proc.Threshold(Grey(0), Grey(255), Grey(9), Grey(9));
    EXPECT_EQ(image.GetPixel24(0, 0), Grey(7));
    EXPECT_EQ(log.values, std::vector<int32_t>{100});
}

TEST(HistAutoEqualize, SpreadsOneLevelToTheMiddle) {
    TImvoraProc proc;
    TIEBitmap& image = *proc.IEBitmap();
    image.Allocate(7, 5, ie24RGB);
    image.Fill(RGB(90, 90, 90));
    proc.HistAutoEqualize();
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 7; ++x) ASSERT_EQ(image.GetPixel24(x, y), Grey(127));
}

TEST(HistAutoEqualize, BreaksTiesByTheNeighbourhood) {
    // 32 pixels at level 10 and 32 at 200: level 10 spreads over the outputs 0..127 and
    // level 200 over 127..255. A pixel takes the middle of its range unless its 3 x 3
    // neighbourhood lies beyond the range, which pulls it to that end.
    TImvoraProc proc;
    TIEBitmap& image = *proc.IEBitmap();
    image.Allocate(8, 8, ie24RGB);
    image.Fill(RGB(10, 10, 10));
    image.FillRect(4, 0, 7, 7, RGB(200, 200, 200));
    image.SetPixel24(1, 1, Grey(200));  // a bright pixel among dark ones
    image.SetPixel24(6, 6, Grey(10));   // and a dark one among bright ones
    proc.HistAutoEqualize();
    EXPECT_EQ(image.GetPixel24(0, 3), Grey(63));   // dark among dark: (0 + 127) div 2
    EXPECT_EQ(image.GetPixel24(7, 0), Grey(191));  // bright among bright: (127 + 255) div 2
    EXPECT_EQ(image.GetPixel24(1, 1), Grey(127));  // neighbourhood below its range: Left
    EXPECT_EQ(image.GetPixel24(6, 6), Grey(127));  // neighbourhood above its range: Right
    // The corner's neighbourhood repeats the edge: eight dark values and the bright (1, 1).
    EXPECT_EQ(image.GetPixel24(0, 0), Grey(63));

    // A neighbourhood at exactly the lower end of the range is no reason to take that end:
    // black spreads over 0..127, level 191 over 127..255; column 4 sees three black and six
    // 191 values, mean 1146 div 9 = 127.
    image.Fill(RGB(191, 191, 191));
    image.FillRect(0, 0, 3, 7, RGB(0, 0, 0));
    proc.HistAutoEqualize();
    EXPECT_EQ(image.GetPixel24(4, 3), Grey(191));  // (127 + 255) div 2, not 127
    EXPECT_EQ(image.GetPixel24(3, 3), Grey(63));   // mean 63 inside 0..127: (0 + 127) div 2
}

TEST(HistAutoEqualize, ChangesOnlyTheSelectedPixels) {
    TIEMask mask;
    mask.AllocateBits(10, 10, 1);
    mask.SetPixel(2, 3, 1);
    mask.SetPixel(4, 3, 1);
    TMaskedProc proc(&mask);
    TIEBitmap& image = *proc.IEBitmap();
    image.Allocate(10, 10, ie24RGB);
    image.Fill(RGB(90, 90, 90));
    proc.HistAutoEqualize();
    // The work copy is the mask's box: one level there too, so the selected pixels take 127.
    EXPECT_EQ(image.GetPixel24(2, 3), Grey(127));
    EXPECT_EQ(image.GetPixel24(4, 3), Grey(127));
    EXPECT_EQ(image.GetPixel24(3, 3), Grey(90));
    EXPECT_EQ(image.GetPixel24(0, 0), Grey(90));
}

TEST(Negative, TwiceRestoresEveryExactFormat) {
    for (TIEPixelKind kind : {ie1g, ie8p, ie8g, ie16gray, ie24RGB, ieRGB48, ie32bgrx}) {
        SCOPED_TRACE(int(kind));
        TImvoraProc proc;
        auto picture = RandomPicture(13, 4, kind, 21);
        auto original = CopyOf(*picture);
        proc.UseIEBitmap(picture.get());
        proc.Negative();
        EXPECT_FALSE(SamePixels(*picture, *original) &&
                     picture->GetPaletteColor(3) == original->GetPaletteColor(3));
        proc.Negative();
        EXPECT_TRUE(SamePixels(*picture, *original));
        if (kind == ie8p) {
            EXPECT_EQ(picture->GetPaletteColor(200), original->GetPaletteColor(200));
        }
    }
}

TEST(Negative, InvertsThePaletteNotTheIndexesAndKeepsTheFourthByte) {
    TImvoraProc proc;
    TIEBitmap& image = *proc.IEBitmap();
    image.Allocate(2, 1, ie8p);
    image.SetPaletteColor(1, CreateRGB(10, 20, 30));
    image.SetPixel8(0, 0, 1);
    proc.Negative();
    EXPECT_EQ(image.GetPixel8(0, 0), 1);
    EXPECT_EQ(image.GetPaletteColor(1), CreateRGB(245, 235, 225));

    TIEBitmap wide(1, 1, ie32bgrx);
    wide.SetPixel32(0, 0, 0x11223344);
    proc.UseIEBitmap(&wide);
    proc.Negative();
    EXPECT_EQ(wide.GetPixel32(0, 0), 0x11DDCCBBu);

    TIEBitmap f(1, 1, ie32f);
    f.SetPixel32f(0, 0, 0.25f);
    proc.UseIEBitmap(&f);
    proc.Negative();
    EXPECT_FLOAT_EQ(f.GetPixel32f(0, 0), 0.75f);

    // Through RGB and back: close to the exact negative.
    TIEBitmap lab(1, 1, ieCIELab);
    const TCIELabTriple grey = RGBToCIELab(Grey(40));
    std::memcpy(lab.GetScanline(0), &grey, 3);
    proc.UseIEBitmap(&lab);
    proc.Negative();
    TCIELabTriple back;
    std::memcpy(&back, lab.GetScanline(0), 3);
    EXPECT_NEAR(CIELabToRGB(back).rgbtGreen, 215, 2);
}

TEST(Negative, InvertsOnlyTheBitsOfTheArea) {
    TIEMask mask;
    mask.AllocateBits(20, 1, 1);
    for (int32_t x = 3; x < 14; ++x) mask.SetPixel(x, 0, 1);
    TMaskedProc proc(&mask);
    TIEBitmap& image = *proc.IEBitmap();
    image.Allocate(20, 1, ie1g);
    image.Fill(0);
    proc.Negative();
    for (int32_t x = 0; x < 20; ++x) EXPECT_EQ(GetBitAt(image.GetScanline(0), x), x >= 3 && x < 14) << x;
}

TEST(ToneOperations, ReportRowsByTheCommonFormula) {
    TImvoraProc proc;
    proc.IEBitmap()->Allocate(3, 10, ie24RGB);
    TProgressLog log;
    proc.OnProgress = log.Event();
    proc.Negative();
    // Trunc(k * (100 / 9.5)) for k = 1..10, held below 100, then the finish.
    EXPECT_EQ(log.values, (std::vector<int32_t>{10, 21, 31, 42, 52, 63, 73, 84, 94, 99, 100}));
}

TEST(HistAutoEqualize, MatchesTheStraightforwardRuleOnEveryPixelOfAnArea) {
    // The rule spelled out pixel by pixel on a new picture, against the row-wise in-place
    // work, over an area that touches the right and bottom edges but not the left and top.
    auto picture = RandomPicture(23, 17, ie24RGB, 77);
    auto original = CopyOf(*picture);
    const int32_t W = 23, H = 17, x1 = 3, y1 = 2, x2 = 23, y2 = 17;
    const auto gray = [](const TBGRTriple& c) { return (c.rgbtRed * 21 + c.rgbtGreen * 71 + c.rgbtBlue * 8) / 100; };
    std::vector<uint32_t> hist(256, 0);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) ++hist[static_cast<size_t>(gray(original->GetPixel24(x, y)))];
    const double avg = W * H / 256.0;
    int32_t left[256], right[256], R = 0;
    double A = 0;
    for (int z = 0; z < 256; ++z) {
        left[z] = std::min(R, 255);
        A += hist[static_cast<size_t>(z)];
        while (A > avg) A -= avg, ++R;
        right[z] = std::min(R, 255);
    }
    HistAutoEqualizeArea(*picture, x1, y1, x2, y2, nullptr);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            const TBGRTriple c = original->GetPixel24(x, y);
            TBGRTriple expected = c;
            if (x >= x1 && x < x2 && y >= y1 && y < y2) {
                int32_t sum[3] = {0, 0, 0};
                for (int32_t dy = -1; dy <= 1; ++dy)
                    for (int32_t dx = -1; dx <= 1; ++dx) {
                        const TBGRTriple n = original->GetPixel24(std::clamp(x + dx, 0, W - 1), std::clamp(y + dy, 0, H - 1));
                        sum[0] += n.rgbtBlue, sum[1] += n.rgbtGreen, sum[2] += n.rgbtRed;
                    }
                const int32_t m = gray(TBGRTriple{uint8_t(sum[0] / 9), uint8_t(sum[1] / 9), uint8_t(sum[2] / 9)});
                const int32_t z = gray(c);
                const auto pick = [&](uint8_t v) {
                    if (left[z] == right[z]) return left[v];
                    if (m > right[z]) return right[v];
                    if (m < left[z]) return left[v];
                    return (left[v] + right[v]) / 2;
                };
                expected = TBGRTriple{uint8_t(pick(c.rgbtBlue)), uint8_t(pick(c.rgbtGreen)), uint8_t(pick(c.rgbtRed))};
            }
            ASSERT_EQ(picture->GetPixel24(x, y), expected) << x << "," << y;
        }
}

TEST(ConvertToGray, FollowsGrayWeightsOutsideTheUsualRange) {
    const int32_t saved[3] = {GrayWeightRed, GrayWeightGreen, GrayWeightBlue};
    GrayWeightRed = 60, GrayWeightGreen = 60, GrayWeightBlue = 60;  // sums beyond a byte are limited
    TIEBitmap picture(2, 1, ie24RGB);
    picture.SetPixel24(0, 0, CreateRGB(100, 100, 100));
    picture.SetPixel24(1, 0, CreateRGB(50, 0, 10));
    ConvertToGrayArea(picture, 0, 0, 2, 1, nullptr);
    GrayWeightRed = saved[0], GrayWeightGreen = saved[1], GrayWeightBlue = saved[2];
    EXPECT_EQ(picture.GetPixel24(0, 0), Grey(180));
    EXPECT_EQ(picture.GetPixel24(1, 0), Grey(36));
}

TEST(ToneOperations, WorkOnPicturesInTemporaryFiles) {
    TPrivateTempFolder folder;
    auto memory = RandomPicture(17, 9, ie24RGB, 5);
    ASSERT_NE(memory->Location(), ieInTempFile);
    std::unique_ptr<TIEBitmap> file;
    {
        TFileThresholdScope inFiles(0);
        file = std::make_unique<TIEBitmap>();
        file->Assign(memory.get());
    }
    TIEBitmap& filed = *file;
    ASSERT_EQ(filed.Location(), ieInTempFile);
    ConvertToGrayArea(*memory, 0, 0, 17, 9, nullptr);
    ConvertToGrayArea(filed, 0, 0, 17, 9, nullptr);
    EXPECT_TRUE(SamePixels(*memory, filed));
    HistAutoEqualizeArea(*memory, 1, 1, 16, 8, nullptr);
    HistAutoEqualizeArea(filed, 1, 1, 16, 8, nullptr);
    EXPECT_TRUE(SamePixels(*memory, filed));
    NegativeArea(*memory, 0, 0, 17, 9, nullptr);
    NegativeArea(filed, 0, 0, 17, 9, nullptr);
    EXPECT_TRUE(SamePixels(*memory, filed));
}
