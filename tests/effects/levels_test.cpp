// Histogram statistics and automatic levels: the statistics against the python3
// transcription and netpbm, the clip counts and the walks that stop at the mean, what the
// automatic levels measure, the stretch tables per channel and the mean luminance.
#include <sstream>

#include "effects/mypix.h"
#include "effects_oracle.h"

namespace {

std::vector<int32_t> AsList(const TLevelStats& s) {
    return {s.LumLo, s.LumHi, s.RedLo, s.RedHi, s.GreenLo, s.GreenHi, s.BlueLo, s.BlueHi,
            s.MeanLum, s.MeanRed, s.MeanGreen, s.MeanBlue};
}

std::vector<int32_t> Numbers(const std::string& text) {
    std::istringstream in(text);
    std::vector<int32_t> out;
    for (int32_t v; in >> v;) out.push_back(v);
    return out;
}

void Plasma(TBitmap& bitmap, int32_t w, int32_t h) {
    TTestFolder folder;
    RunTool("convert", "imagemagick",
            "convert -seed 7 -size " + std::to_string(w) + "x" + std::to_string(h) + " plasma: -depth 8 ppm:" + folder / "p.ppm");
    BitmapFromPnm(ReadPnmFile(folder / "p.ppm"), bitmap);
}

TEST(Levels, StatisticsMatchTheTranscription) {
    TBitmap picture;
    Plasma(picture, 90, 70);
    for (const TRect r : {TRect{0, 0, 90, 70}, TRect{10, 5, 61, 44}}) {
        const std::string args = std::to_string(r.Left) + " " + std::to_string(r.Top) + " " + std::to_string(r.Right) +
                                 " " + std::to_string(r.Bottom);
        EXPECT_EQ(AsList(Tmypix().ComputeHistogramStats(picture, r.Left, r.Top, r.Right, r.Bottom)),
                  Numbers(RunEffectsOracle("stats", picture, args)));
    }
}

TEST(Levels, MeansAgreeWithNetpbm) {
    // Two flat bands made by netpbm; pamsumm's mean of all samples is the mean of the three
    // channel means here (equal pixel counts per channel).
    TTestFolder folder;
    RunTool("ppmmake", "netpbm",
            "ppmmake rgb:0a/14/1e 40 30 > " + folder / "a.ppm" + " && ppmmake rgb:c8/64/32 40 10 > " + folder / "b.ppm" +
                " && pnmcat -tb " + folder / "a.ppm" + " " + folder / "b.ppm" + " > " + folder / "ab.ppm" +
                " && pamsumm -mean -brief " + folder / "ab.ppm" + " > " + folder / "mean.txt");
    TBitmap picture;
    BitmapFromPnm(ReadPnmFile(folder / "ab.ppm"), picture);
    const TLevelStats s = Tmypix().ComputeHistogramStats(picture, 0, 0, 40, 40);
    EXPECT_EQ(s.MeanRed, Round((30 * 10 + 10 * 200) / 40.0));
    EXPECT_EQ(s.MeanGreen, Round((30 * 20 + 10 * 100) / 40.0));
    EXPECT_EQ(s.MeanBlue, Round((30 * 30 + 10 * 50) / 40.0));
    double all = 0;
    std::ifstream(folder / "mean.txt") >> all;
    EXPECT_NEAR((s.MeanRed + s.MeanGreen + s.MeanBlue) / 3.0, all, 0.5);
    // Each band holds more pixels than any clip count: the bounds stop just past the two
    // levels.
    EXPECT_EQ(s.RedLo, 11);
    EXPECT_EQ(s.RedHi, 199);
    EXPECT_EQ(s.BlueLo, 31);
    EXPECT_EQ(s.BlueHi, 49);
}

TEST(Levels, ClipCountsAndWalksThatStopAtTheMean) {
    // 100 × 100 grey: 14 pixels at 10, one at 20, the rest 128. The luminance low clip count
    // is Round(100 × (100 × 0.0015)) = 15: the walk passes 10 (14 pixels) and stops after 20.
    TBitmap picture;
    FillBitmap(picture, pf24bit, 100, 100, [](int32_t x, int32_t y, int32_t) {
        return y == 0 && x < 14 ? 10 : y == 0 && x == 14 ? 20 : 128;
    });
    TLevelStats s = Tmypix().ComputeHistogramStats(picture, 0, 0, 100, 100);
    EXPECT_EQ(s.LumLo, 21);
    // The colour low clip count is 22: the walk reaches the mean (128) first and stops there.
    EXPECT_EQ(s.MeanRed, 128);
    EXPECT_EQ(s.RedLo, 128);
    EXPECT_EQ(s.RedHi, 128);
    // Five bright pixels reach the colour high clip count Round(100 × 0.05) = 5.
    FillBitmap(picture, pf24bit, 100, 100, [](int32_t x, int32_t y, int32_t) { return y == 0 && x < 5 ? 250 : 100; });
    s = Tmypix().ComputeHistogramStats(picture, 0, 0, 100, 100);
    EXPECT_EQ(s.GreenHi, 249);
    FillBitmap(picture, pf24bit, 100, 100, [](int32_t x, int32_t y, int32_t) { return y == 0 && x < 4 ? 250 : 100; });
    s = Tmypix().ComputeHistogramStats(picture, 0, 0, 100, 100);
    EXPECT_EQ(s.GreenHi, 100);  // four never reach the count: the walk ends at the mean
    // 190 columns × 100 rows: 100 × (190 × 0.0015) is 28.500000000000004 and rounds to 29,
    // (100 × 190) × 0.0015 would round to 28.
    FillBitmap(picture, pf24bit, 190, 100, [](int32_t x, int32_t y, int32_t) {
        return y == 0 && x < 28 ? 10 : y == 0 && x == 28 ? 20 : 128;
    });
    s = Tmypix().ComputeHistogramStats(picture, 0, 0, 190, 100);
    EXPECT_EQ(s.LumLo, 21);
}

TEST(Levels, EmptyAreaGivesFullBoundsAndZeroMeans) {
    TBitmap picture;
    MakeBusyPicture(picture, 5, 5);
    const TLevelStats s = Tmypix().ComputeHistogramStats(picture, 3, 3, 3, 9);
    EXPECT_EQ(AsList(s), (std::vector<int32_t>{0, 255, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0}));
    EXPECT_EQ(Tmypix().MeanLuminance(picture, 4, 4, 2, 2), 0);
}

TEST(Levels, SoftenedBoundsRoundHalvesToEven) {
    struct Case { int32_t lo, hi, percent, lo2, hi2; };
    for (const Case c : {Case{10, 200, 80, 8, 211}, Case{5, 200, 50, 2, 228}, Case{7, 201, 100, 7, 201},
                         Case{7, 201, 150, 7, 201}, Case{40, 90, 0, 0, 255},
                         // p is held in single precision: 0.01f × 150 is just below 1.5.
                         Case{150, 5, 1, 1, 253}}) {
        int32_t lo = c.lo, hi = c.hi;
        Tmypix().SoftenLevelBounds(lo, hi, c.percent);
        EXPECT_EQ(lo, c.lo2) << c.percent;
        EXPECT_EQ(hi, c.hi2) << c.percent;
    }
}

TEST(Levels, FlatPictureKeepsItsColourUnderAutomaticLevels) {
    TBitmap picture, before;
    FillBitmap(picture, pf24bit, 100, 100, [](int32_t, int32_t, int32_t c) { return 90 + 20 * c; });
    FillBitmap(before, pf24bit, 100, 100, [](int32_t, int32_t, int32_t c) { return 90 + 20 * c; });
    Tmypix().AutoLevelsLuminance(picture, 0, 0, 100, 100, 100, false, nullptr);
    EXPECT_TRUE(SamePicture(picture, before));
    Tmypix().AutoLevelsPerChannel(picture, 0, 0, 100, 100, 100, false, nullptr);
    EXPECT_TRUE(SamePicture(picture, before));
    // Explicit equal bounds keep the table's rule: the value itself maps to 0.
    Tmypix().StretchChannels(picture, 0, 0, 100, 100, 130, 130, 110, 110, 90, 90);
    EXPECT_EQ(At(picture, 3, 3, 0), 0);
    EXPECT_EQ(At(picture, 3, 3, 2), 0);
}

TEST(Levels, AutomaticLevelsMeasureTheWholePictureOrTheSample) {
    // Left half dark (40..80), right half bright (150..230): measured over the whole picture
    // the bounds span both halves; only the rectangle changes.
    auto make = [](TBitmap& b) {
        FillBitmap(b, pf24bit, 40, 20, [](int32_t x, int32_t y, int32_t c) { return x < 20 ? 40 + 2 * x + c : 150 + 4 * (x - 20) - c + y % 2; });
    };
    TBitmap picture, reference, before;
    make(picture);
    make(reference);
    make(before);
    const Tmypix pix;
    const TLevelStats whole = pix.ComputeHistogramStats(before, 0, 0, 40, 20);
    pix.AutoLevelsPerChannel(picture, 0, 0, 20, 20, 100, false, nullptr);
    pix.StretchChannels(reference, 0, 0, 20, 20, whole.RedLo, whole.RedHi, whole.GreenLo, whole.GreenHi, whole.BlueLo,
                        whole.BlueHi);
    EXPECT_TRUE(SamePicture(picture, reference));
    EXPECT_EQ(At(picture, 30, 5, 1), At(before, 30, 5, 1));
    // UseSample without a sample measures the picture.
    make(picture);
    pix.AutoLevelsPerChannel(picture, 0, 0, 20, 20, 100, true, nullptr);
    EXPECT_TRUE(SamePicture(picture, reference));
    // With a sample, its bounds hold.
    TBitmap sample;
    FillBitmap(sample, pf24bit, 10, 10, [](int32_t x, int32_t, int32_t) { return 20 + 10 * x; });
    const TLevelStats fromSample = pix.ComputeHistogramStats(sample, 0, 0, 10, 10);
    make(picture);
    make(reference);
    pix.AutoLevelsLuminance(picture, 0, 0, 40, 20, 80, true, &sample);
    int32_t lo = fromSample.LumLo, hi = fromSample.LumHi;
    pix.SoftenLevelBounds(lo, hi, 80);
    pix.StretchChannelTable(reference, 0, 0, 40, 20, lo, hi, 0, 0);
    EXPECT_TRUE(SamePicture(picture, reference));
}

TEST(Levels, StretchTableChoosesItsChannels) {
    // lo 50, hi 200: t(v) = Round((v − 50) × 255 / 150), clamped.
    struct Case { int32_t channel; uint8_t r, g, b, r2, g2, b2; };
    const Case cases[] = {
        {0, 100, 150, 60, 85, 170, 17},   {-3, 100, 150, 60, 85, 170, 17}, {1, 100, 150, 60, 85, 150, 60},
        {2, 100, 150, 60, 100, 170, 60},  {3, 100, 150, 60, 100, 150, 17},
        // CMYK split of (100, 60, 150): C 50, M 90, Y 0, K 105.
        {4, 100, 60, 150, 150, 60, 150},  {5, 100, 150, 60, 100, 150, 82}, {6, 100, 60, 150, 100, 82, 150},
        {7, 100, 60, 150, 100, 60, 150},
    };
    for (const Case& c : cases) {
        TBitmap b;
        FillBitmap(b, pf24bit, 1, 1, [&](int32_t, int32_t, int32_t ch) { return ch == 0 ? c.b : ch == 1 ? c.g : c.r; });
        Tmypix().StretchChannelTable(b, 0, 0, 1, 1, 50, 200, c.channel, 0);
        EXPECT_EQ(At(b, 0, 0, 2), c.r2) << c.channel;
        EXPECT_EQ(At(b, 0, 0, 1), c.g2) << c.channel;
        EXPECT_EQ(At(b, 0, 0, 0), c.b2) << c.channel;
    }
}

TEST(Levels, MeanLuminanceHasItsOwnWeights) {
    struct Case { int32_t r, g, b, mean; };
    for (const Case c : {Case{255, 0, 0, 82}, Case{0, 255, 0, 102}, Case{0, 0, 255, 71}, Case{100, 100, 100, 100}}) {
        TBitmap b;
        FillBitmap(b, pf24bit, 3, 2, [&](int32_t, int32_t, int32_t ch) { return ch == 0 ? c.b : ch == 1 ? c.g : c.r; });
        EXPECT_EQ(Tmypix().MeanLuminance(b, 0, 0, 3, 2), c.mean);
    }
}

}  // namespace
