// The adjustment catalogue: the page table, the start values, each step's arguments against
// the engine or a python3 transcription, and the values stored across tone ranges and
// histogram channels.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "adjust_test_util.h"
#include "commands/adjustment_catalogue.h"
#include "commands/curves_model.h"
#include "effects/be_histogram.h"
#include "effects/be_mask.h"
#include "effects/bitmap_editor.h"
#include "effects/gradients.h"
#include "effects/mypix.h"

namespace {

// Smooth light, a darker corner and some grain, like a small photograph.
void MakePhoto(TBitmap& bitmap, int32_t w = 48, int32_t h = 32) {
    // Each byte depends only on x, y, c and the size, so separate runs start from identical
    // pictures and can be compared byte for byte. Grain lies in -4..4, and the last term takes 12
    // from blue and adds 12 to red. At x 0, y 0, blue is 30 - 4 - 12 = 14.
    FillBitmap(bitmap, pf24bit, w, h, [w, h](int32_t x, int32_t y, int32_t c) {
        const double base = 30 + 180.0 * x / w + 40.0 * std::sin(y * 0.3 + c) - 25.0 * (x < w / 4 && y > h / 2);
        const int32_t grain = ((x * 7 + y * 13 + c * 5) % 9) - 4;
        return std::clamp(static_cast<int32_t>(base) + grain + 12 * (c - 1), 0, 255);
    });
}

TRect Whole(const TBitmap& b) { return TRect{0, 0, b.Width(), b.Height()}; }
// Tbitmapeditor's rectangles include their last column and row, while Whole and RunAdjustmentStep
// use half-open ones: {0, 0, 48, 32} becomes {0, 0, 47, 31}.
TRect Engine(const TRect& r) { return TRect{r.Left, r.Top, r.Right - 1, r.Bottom - 1}; }

TAdjustmentValues StartValues(int32_t id) {
    const TAdjustmentPage& page = AdjustmentPage(id);
    TAdjustmentValues v;
    v.S1 = page.Sliders[0].Start;
    v.S2 = page.Sliders[1].Start;
    v.S3 = page.Sliders[2].Start;
    return v;
}

// One independent run. The tone analysis is made once, from the untouched photo, so a test that
// replaces the picture has to call AnalyzeToneBands again before a step that reads it.
struct TRun {
    TBitmap picture;
    TAdjustmentStore store;
    TbeHistogram tone;
    TRun() {
        MakePhoto(picture);
        AnalyzeToneBands(tone, &picture, Whole(picture), false);
    }
    // Changes picture in place and keeps store for the next step. The context holds just the tone
    // analysis; a test that needs curves, a fitted picture or the histogram callback calls
    // RunAdjustmentStep itself.
    void Step(int32_t id, const TAdjustmentValues& v, const TRect* rect = nullptr) {
        TAdjustmentContext context;
        context.ToneAnalysis = &tone;
        RunAdjustmentStep(id, picture, rect ? *rect : Whole(picture), v, store, context);
    }
};

// Runs over a's bytes, so b must have at least as many. The bytes widen to int before the
// subtraction: 3 - 5 gives -2 and counts as 2, with no wrap to 254.
int32_t LargestDifference(const TBitmap& a, const TBitmap& b) {
    const auto pa = PixelBytes(a), pb = PixelBytes(b);
    int32_t d = 0;
    for (size_t i = 0; i < pa.size(); ++i) d = std::max(d, std::abs(pa[i] - pb[i]));
    return d;
}

TEST(AdjustmentPages, TheTableOfEveryId) {
    struct TRow {
        int32_t id;
        const char* item;
        std::array<const char*, 3> captions;
        // Sliders that a row leaves out are zero-filled. The loop below skips the range of a
        // hidden slider, so those zeros count only if the page shows a slider the row omits.
        std::array<std::array<int32_t, 3>, 3> rangeAndStart;  // min, max, start
    };
    const TRow rows[] = {
        {0, "Decontrast (Negative Overlay)", {"- Amount +", "", ""}, {{{0, 255, 0}}}},
        {1, "Dynamic Range", {"- Dynamic Range Amount +", "- Exposure +", ""}, {{{0, 255, 0}, {-255, 255, 0}}}},
        {2, "Smart Flash/ Reduce Highlights", {"- Base Flash +", "- Extra Flash +", "- Reduce Highlights +"},
         {{{0, 255, 0}, {0, 255, 0}, {0, 255, 0}}}},
        {3, "Midtones Compression", {"- Midtones Compression", "", ""}, {{{0, 255, 0}}}},
        {4, "Fill Light/ Back Light /Contrast", {"- Fill Light +", "- Back Light +", "- Contrast +"},
         {{{0, 255, 0}, {0, 255, 0}, {-100, 100, 0}}}},
        {5, "Gamma & Levels ", {"- Gamma Correction +", "- Shadows Level +", "- Highlights Level +"},
         {{{-100, 100, 0}, {0, 255, 0}, {0, 255, 0}}}},
        {6, "Histogram Stretch ", {"- Min. value  +", "- Max. value +", ""}, {{{0, 255, 0}, {0, 255, 255}}}},
        {7, "Shadows - Midlights - Hilights ", {"- Shadows +", "- Midlights +", "- Highlights +"},
         {{{-100, 100, 0}, {-100, 100, 0}, {-100, 100, 0}}}},
        {8, "Exposure/ Contrast ", {"- Exposure +", "- Dynamic Contrast +", "- Levels Contrast +"},
         {{{-255, 255, 0}, {-255, 255, 0}, {-255, 255, 0}}}},
        {10, "Curves ", {"", "", ""}, {}},
        {11, "None", {"", "", ""}, {}},
        {12, "RGB Channels", {"- Red Channel +", "- Green Channel +", "- Blue Channel +"},
         {{{-128, 128, 0}, {-128, 128, 0}, {-128, 128, 0}}}},
        {13, "Color Balance - RGB ", {"- Red +", "- Green +", "- Blue +"}, {{{-128, 128, 0}, {-128, 128, 0}, {-128, 128, 0}}}},
        {14, "Color Balance - CMY ", {"- Cyan +", "- Magenta +", "- Yellow +"},
         {{{-128, 128, 0}, {-128, 128, 0}, {-128, 128, 0}}}},
        {15, "Saturation ", {"- Red saturation +", "- Green saturation +", "- Blue saturation +"},
         {{{-100, 255, 0}, {-100, 255, 0}, {-100, 255, 0}}}},
        {16, "Hue / Saturation ", {"-   Hue   +", "- Luminosity +", "- Saturation +"},
         {{{-180, 180, 0}, {-100, 100, 0}, {-100, 100, 0}}}},
        {17, "Color Temperature", {"Warmer    <- Color Temperature ->   Colder ", "", ""}, {{{-255, 255, 0}}}},
        {18, "Calibrate Colors", {"", "", ""}, {}},
        {19, "Color Replacement", {"- Tolerance +", "", ""}, {{{0, 100, 0}}}},
        {20, "Grayscale", {"- Red Weight +", "- Green Weight +", "- Blue Weight +"},
         {{{0, 100, 30}, {0, 100, 60}, {0, 100, 10}}}},
        {21, "Invert Colors", {"", "", ""}, {}},
    };
    for (const TRow& row : rows) {
        const TAdjustmentPage& page = AdjustmentPage(row.id);
        EXPECT_EQ(page.Id, row.id);
        EXPECT_EQ(page.ListItem, row.item);
        for (size_t s = 0; s < 3; ++s) {
            EXPECT_EQ(page.Sliders[s].Caption, row.captions[s]) << row.id << " slider " << s;
            if (!page.Sliders[s].Shown()) continue;
            EXPECT_EQ(page.Sliders[s].Min, row.rangeAndStart[s][0]) << row.id << " slider " << s;
            EXPECT_EQ(page.Sliders[s].Max, row.rangeAndStart[s][1]) << row.id << " slider " << s;
            EXPECT_EQ(page.Sliders[s].Start, row.rangeAndStart[s][2]) << row.id << " slider " << s;
        }
    }
    EXPECT_EQ(AdjustmentPage(22).Sliders[0].Min, 4);
    EXPECT_EQ(AdjustmentPage(22).Sliders[0].Max, 1000);
    for (int32_t id : {1, 2, 3, 4}) EXPECT_TRUE(AdjustmentPage(id).Has(aoZoneSize)) << id;
    for (int32_t id : {0, 5, 6, 7, 8, 10, 12, 22}) EXPECT_FALSE(AdjustmentPage(id).Has(aoZoneSize)) << id;
    EXPECT_EQ(AdjustmentTimerInterval(10), 150);
    EXPECT_EQ(AdjustmentTimerInterval(1), 450);
    EXPECT_EQ(AdjustmentTimerInterval(5), 200);
    EXPECT_FALSE(AdjustmentHasAutoStretch(6));
    EXPECT_TRUE(AdjustmentHasAutoStretch(10));
    EXPECT_EQ(AdjustmentPage(99).Id, 11);
}

// Each id gets a new photo. Id 16 runs twice, by HVS and by HLS, and may be off by 1 per byte; the
// others must return the photo exactly.
TEST(AdjustmentSteps, StartValuesLeaveAPhotoUnchanged) {
    for (int32_t id : {0, 2, 3, 4, 5, 7, 8, 12, 15, 16, 17}) {
        for (bool hls : {false, true}) {
            if (hls && id != 16) continue;
            TRun run;
            TBitmap before;
            before.Assign(run.picture);
            TAdjustmentValues v = StartValues(id);
            v.Hls = hls;
            run.Step(id, v);
            EXPECT_LE(LargestDifference(run.picture, before), id == 16 ? 1 : 0) << "id " << id << (hls ? " HLS" : "");
        }
    }
    TRun run;  // Grayscale at its start turns the picture grey
    run.Step(20, StartValues(20));
    for (const TBgr& p : PixelList(run.picture)) ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]);
}

// The args are the values a step is expected to derive from its sliders, so a case fails for a
// wrong derivation as well as for a wrong formula.
TEST(AdjustmentSteps, ExactFormulasAgainstTheTranscription) {
    struct TCase {
        int32_t id, s1, s2, s3;
        const char* op;
        std::string args;
    };
    // Gamma factors stand in the order red, green, blue; for id 17 one below 1 brightens its
    // channel. At -255 red gets 1 - 255/1200 = 0.7875 and blue 1 + 255/350 = 1.728571, which is
    // warmer; at 255 only blue changes, to 0.575. The grey weights are divided by the slider sum
    // plus 1, as in 30/101, which keeps three zero sliders from dividing by zero.
    const TCase cases[] = {
        {17, -255, 0, 0, "gamma", "\"divisor\":1,\"factors\":[" + std::to_string(1 - 255 / 1200.0) + ",1," + std::to_string(1 + 255 / 350.0) + "]"},
        {17, 255, 0, 0, "gamma", "\"divisor\":1,\"factors\":[1,1," + std::to_string(1 - 255 / 600.0) + "]"},
        {17, -40, 0, 0, "gamma", "\"divisor\":1,\"factors\":[" + std::to_string(1 - 40 / 1200.0) + ",1," + std::to_string(1 + 40 / 350.0) + "]"},
        {5, -100, 0, 0, "gamma", "\"divisor\":0.05,\"factors\":[1.05,1.05,1.05]"},
        {5, 50, 0, 0, "gamma", "\"divisor\":2.05,\"factors\":[1.05,1.05,1.05]"},
        {20, 30, 60, 10, "grey", "\"rw\":" + std::to_string(30 / 101.0) + ",\"gw\":" + std::to_string(60 / 101.0)},
        {20, 0, 0, 0, "grey", "\"rw\":0,\"gw\":0"},
        {20, 100, 0, 100, "grey", "\"rw\":" + std::to_string(100 / 201.0) + ",\"gw\":0"},
    };
    for (const TCase& c : cases) {
        TRun run;
        TAdjustmentValues v;
        v.S1 = c.s1, v.S2 = c.s2, v.S3 = c.s3;
        // Has to be built before the step, which overwrites the pixels the transcription needs as
        // input.
        const std::string json = "{" + c.args + ",\"pixels\":" + PixelsJson(PixelList(run.picture)) + "}";
        run.Step(c.id, v);
        const std::vector<int32_t> oracle = RunAdjustOracle(c.op, json);
        const std::vector<TBgr> actual = PixelList(run.picture);
        ASSERT_EQ(oracle.size(), 3 * actual.size());
        for (size_t i = 0; i < actual.size(); ++i)
            for (size_t b = 0; b < 3; ++b)
                ASSERT_NEAR(actual[i][b], oracle[3 * i + b], 0) << "id " << c.id << " s1 " << c.s1 << " pixel " << i;
    }
}

// Negative values raise red and lower blue; positive ones raise blue alone, so the two directions
// are not mirror images. The pixel at 20, 10 starts with blue 94 and red 75, far enough from 0 and
// 255 for a change either way to show.
TEST(AdjustmentSteps, ColorTemperatureDirections) {
    TRun warm, cold;
    TBitmap before;
    before.Assign(warm.picture);
    TAdjustmentValues v;
    v.S1 = -255;
    warm.Step(17, v);
    v.S1 = 255;
    cold.Step(17, v);
    EXPECT_GT(At(warm.picture, 20, 10, 2), At(before, 20, 10, 2));
    EXPECT_LT(At(warm.picture, 20, 10, 0), At(before, 20, 10, 0));
    EXPECT_GT(At(cold.picture, 20, 10, 0), At(before, 20, 10, 0));
    EXPECT_EQ(At(cold.picture, 20, 10, 2), At(before, 20, 10, 2));
    EXPECT_EQ(At(cold.picture, 20, 10, 1), At(before, 20, 10, 1));
}

TEST(AdjustmentSteps, InvertMatchesImageMagick) {
    TRun run;
    TTestFolder folder;
    WritePnmFile(PpmFromBitmap(run.picture), folder / "in.ppm");
    TAdjustmentValues v;
    run.Step(21, v);
    WritePnmFile(PpmFromBitmap(run.picture), folder / "ours.ppm");
    RunTool("convert", "imagemagick", "convert " + folder / "in.ppm" + " -negate " + folder / "theirs.ppm");
    // The AE metric counts the pixels that differ. compare prints it to the error stream, hence
    // the 2>, and null: drops the difference picture it would otherwise write.
    const std::string command = "compare -metric AE " + folder / "ours.ppm" + " " + folder / "theirs.ppm" +
                                " null: 2> " + folder / "ae.txt";
    RunTool("compare", "imagemagick", command);
    std::ifstream ae(folder / "ae.txt");
    // Read as text, so an empty file leaves an empty string and fails the check instead of passing
    // as zero.
    std::string count;
    ae >> count;
    EXPECT_EQ(count, "0");
}

// The step against the engine called directly with the arguments it should pass.
template <class F>
void ExpectSameAsEngine(int32_t id, const TAdjustmentValues& v, F engineCall, const char* what) {
    // The engine call gets the second run's picture and tone analysis, both equal to the first
    // run's. The third run guards against an empty pass: if step and engine call both did nothing,
    // the first check alone would still hold.
    TRun run, direct;
    run.Step(id, v);
    engineCall(direct.picture, direct.tone);
    EXPECT_EQ(PixelBytes(run.picture), PixelBytes(direct.picture)) << what;
    TRun untouched;
    EXPECT_NE(PixelBytes(run.picture), PixelBytes(untouched.picture)) << what << " changes the picture";
}

// Each case sets a step's sliders next to the engine call they should turn into. v is cleared
// before each new id, so a slider of the previous case cannot leak in.
TEST(AdjustmentSteps, DivisionsAndModesOfTheArguments) {
    TAdjustmentValues v;
    v.S1 = 128;
    ExpectSameAsEngine(3, v, [](TBitmap& b, TbeHistogram&) {
        Tbitmapeditor().CompressMidtones(&b, Engine(Whole(b)), 50, 5, TBeMaskReduced::Yes);
    }, "Midtones Compression passes round(128 / 2.55) = 50");
    v = {};
    // -100 / 3 is -33.33; integer division gives -33, where rounding down would give -34.
    v.S3 = -100;
    ExpectSameAsEngine(4, v, [](TBitmap& b, TbeHistogram&) {
        Tbitmapeditor().AdjustContrast(&b, Engine(Whole(b)), -33, TbeToneTarget::AllChannels);
    }, "Fill Light's contrast is s3 div 3, toward zero");
    v = {};
    v.S3 = -100;
    ExpectSameAsEngine(8, v, [](TBitmap& b, TbeHistogram&) {
        Tbitmapeditor().AdjustShadowsHighlights(&b, Engine(Whole(b)), -33, -33, TbeToneTarget::AllChannels);
    }, "Exposure's levels contrast is s3 div 3");
    v = {};
    // The sliders run red, green, blue, while TbeChannelAmounts starts with blue, so 20, -10, 5
    // arrives as {5, -10, 20, 0}.
    v.S1 = 20, v.S2 = -10, v.S3 = 5;
    ExpectSameAsEngine(12, v, [](TBitmap& b, TbeHistogram&) {
        Tbitmapeditor().MixChannels(&b, Engine(Whole(b)), TbeChannelAmounts{5, -10, 20, 0}, TbeKeepLuminosity::No);
    }, "RGB Channels' offsets by byte");
    v = {};
    // Slider 2 goes in ahead of slider 1: SmartFlash gets 30, then 60. ReduceHighlights works on
    // the flashed picture, so the order of the two calls is part of what is compared.
    v.S1 = 60, v.S2 = 30, v.S3 = 80, v.Zone = 3;
    ExpectSameAsEngine(2, v, [](TBitmap& b, TbeHistogram&) {
        Tbitmapeditor e;
        e.SmartFlash(&b, Engine(Whole(b)), 30, 60, 3, TbeChannelTableMode::PerChannel, 0, TBeMaskReduced::Yes);
        e.ReduceHighlights(&b, Engine(Whole(b)), 80, 3, TbeChannelTableMode::PerChannel, 0, TBeMaskReduced::Yes);
    }, "Smart Flash: extra flash is the fixed curve, base flash the lift");
    v = {};
    v.S1 = 120, v.S2 = -40, v.Zone = 4;
    ExpectSameAsEngine(1, v, [](TBitmap& b, TbeHistogram& tone) {
        Tbitmapeditor().ExpandDynamicRange(&b, Engine(Whole(b)), TbeDynamicRangeAmounts{120, 120, 120, -40},
                                           TbeRangeStrength::Strong, TbeStretchFirst::No, &tone, 4);
    }, "Dynamic Range, strong weights");
    v = {};
    // HVS takes fractions: slider 3 is divided by 100, so 50 gives 0.5, and slider 2 by 200, so
    // -40 gives -0.2. HLS, below, takes whole numbers from the same sliders: 50 unchanged and -40
    // halved to -20.
    v.S1 = 30, v.S2 = -40, v.S3 = 50;
    ExpectSameAsEngine(16, v, [](TBitmap& b, TbeHistogram&) {
        Tbitmapeditor().AdjustHueSaturationLightness(&b, Engine(Whole(b)), 30, 0.5, -0.2);
    }, "HVS");
    v.Hls = true;
    ExpectSameAsEngine(16, v, [](TBitmap& b, TbeHistogram&) {
        Tmypix().AdjustHueSaturation(b, 0, 0, b.Width(), b.Height(), 30, -20, 50, THueRange{});
    }, "HLS: lightness s2 div 2");
}

// Without TargetRange the expected mode is Offset. With it the source grey decides, and the cases
// sit on both sides of the boundary: 170 still gives MidtoneLift, 171 gives Gain.
TEST(AdjustmentSteps, CalibrateChoosesItsModeByTheSourceGrey) {
    struct TCase {
        bool target;
        TColor source, dest;
        TbeToneShiftMode mode;
    };
    const TCase cases[] = {
        {false, RGB(100, 100, 100), RGB(120, 90, 100), TbeToneShiftMode::Offset},
        {true, RGB(170, 170, 170), RGB(190, 150, 170), TbeToneShiftMode::MidtoneLift},
        {true, RGB(171, 171, 171), RGB(191, 151, 171), TbeToneShiftMode::Gain},
    };
    for (const TCase& c : cases) {
        TAdjustmentValues v;
        v.TargetRange = c.target;
        v.SourceColor = c.source;
        v.DestColor = c.dest;
        ExpectSameAsEngine(18, v, [&](TBitmap& b, TbeHistogram&) {
            // Destination minus source, blue first. In the first case 120, 90, 100 against 100
            // gives blue 0, green -10 and red 20.
            const TbeChannelAmounts amounts{GetBValue(c.dest) - GetBValue(c.source), GetGValue(c.dest) - GetGValue(c.source),
                                            GetRValue(c.dest) - GetRValue(c.source), 0};
            Tbitmapeditor().ApplyChannelToneShift(&b, Engine(Whole(b)), amounts, c.mode);
        }, "calibrate");
    }
    for (int32_t id : {18, 19}) {  // equal colours: nothing
        TRun run, untouched;
        TAdjustmentValues v;
        v.S1 = 50;
        run.Step(id, v);
        EXPECT_EQ(PixelBytes(run.picture), PixelBytes(untouched.picture)) << id;
    }
}

// The step weighs in a share of dark pixels from the tone analysis. When that share is 0 it has to
// come down to the plain exposure curve, with slider 1 passed on unscaled.
TEST(AdjustmentSteps, ExposureWithoutDarkPixelsUsesNoDarkShare) {
    TbeHistogram empty;
    EXPECT_EQ(ExposureDarkShare(empty), 0.0);
    TRun run;
    // The darkest byte is 120, at the origin, and the brightest is 120 + 60 + 15 + 2 = 197.
    FillBitmap(run.picture, pf24bit, 16, 16, [](int32_t x, int32_t y, int32_t c) { return 120 + x * 4 + y + c; });
    // TRun analysed the photo, not this picture; without a new analysis the step would use the
    // photo's dark share.
    AnalyzeToneBands(run.tone, &run.picture, Whole(run.picture), false);
    EXPECT_EQ(ExposureDarkShare(run.tone), 0.0);
    TBitmap direct;
    direct.Assign(run.picture);
    TAdjustmentValues v;
    v.S1 = 90;
    run.Step(8, v);
    Tbitmapeditor().ApplyExposureCurve(&direct, Engine(Whole(direct)), 90);
    EXPECT_EQ(PixelBytes(run.picture), PixelBytes(direct));
}

// The store keeps one pair of levels per channel, and a step stretches by the stored pairs too,
// not just by the channel chosen.
TEST(AdjustmentSteps, HistogramStretchKeepsEachChannelsLevels) {
    TRun untouched;
    TRun run;
    TAdjustmentValues v;
    v.S1 = 0, v.S2 = 255;
    int32_t shown = 0;
    TAdjustmentContext context;
    // Has to run once per step, before the pixels change. v is captured by reference, so the
    // callback sees the channel of the current round. As (0, 255) changes nothing, each round
    // still starts from the untouched photo.
    context.ShowHistogramBefore = [&](const TBitmap& before, int32_t channel) {
        ++shown;
        EXPECT_EQ(PixelBytes(before), PixelBytes(untouched.picture));
        EXPECT_EQ(channel, v.HistogramChannel);
    };
    for (int32_t channel = 0; channel < 4; ++channel) {
        v.HistogramChannel = channel;
        RunAdjustmentStep(6, run.picture, Whole(run.picture), v, run.store, context);
    }
    EXPECT_EQ(shown, 4);
    EXPECT_EQ(PixelBytes(run.picture), PixelBytes(untouched.picture)) << "no stretch while every pair is (0, 255)";

    // Red at (20, 200), then green chosen at (0, 255): the red stretch keeps acting.
    TRun red;
    v.HistogramChannel = 1, v.S1 = 20, v.S2 = 200;
    red.Step(6, v);
    TRun both;
    // Copying just the store onto a fresh photo proves the point: a red stretch in both.picture
    // can come only from the stored pair, as green's (0, 255) does nothing.
    both.store = red.store;
    v.HistogramChannel = 2, v.S1 = 0, v.S2 = 255;
    both.Step(6, v);
    EXPECT_EQ(both.store.Levels[1], (TAdjustmentLevel{20, 200}));
    TBitmap direct;
    direct.Assign(untouched.picture);
    // The first packed value holds the lower levels and the second the upper ones, so red runs
    // from 20 to 200 while blue and green stay at 0 to 255.
    Tbitmapeditor().StretchLevelsPerChannel(&direct, Engine(Whole(direct)), PackBlueGreenRed(0, 0, 20),
                                            PackBlueGreenRed(255, 255, 200));
    EXPECT_EQ(PixelBytes(both.picture), PixelBytes(direct));
    EXPECT_EQ(PackBlueGreenRed(1, 2, 3), 0x030201u);

    // A label's place is value * width / 255, rounded to the nearest whole number, so the value
    // 255 lands on the full width, as the last check shows.
    EXPECT_EQ(StretchLabelPlaces(20, 200, 200).MinLeft, 16);   // 15.69
    EXPECT_EQ(StretchLabelPlaces(20, 200, 200).MaxRight, 157);  // 156.86
    EXPECT_EQ(StretchLabelPlaces(0, 255, 173).MaxRight, 173);
}

TEST(AdjustmentSteps, ColorBalanceStoresEachToneRangeAndHalvesAll) {
    TRun run;
    TAdjustmentValues v;
    v.ToneRange = TToneRange::Shadows;
    v.S1 = 10, v.S2 = 0, v.S3 = -6;
    run.Step(13, v);
    TRun all;
    all.store = run.store;
    v.ToneRange = TToneRange::All;
    v.S1 = 7, v.S2 = -7, v.S3 = 3;
    // The negation covers the stored shadows too, although the RGB page set them: red 10 and blue
    // -6 act as -10 and 6. The All values are negated and halved toward zero, so 7, -7, 3 turn
    // into red -3, green 3, blue -1. The store itself keeps the slider values unnegated.
    all.Step(14, v);  // CMY: every value negated
    EXPECT_EQ(all.store.Balance[0], (TAdjustmentTriple{10, 0, -6}));
    EXPECT_EQ(all.store.Balance[3], (TAdjustmentTriple{7, -7, 3}));
    TRun direct;
    TbeColorBalance balance;
    balance.Shadows = TbeChannelAmounts{6, 0, -10, 0};
    balance.All = TbeChannelAmounts{-1, 3, -3, 0};
    Tbitmapeditor().ApplyColorBalance(&direct.picture, Engine(Whole(direct.picture)), balance);
    EXPECT_EQ(PixelBytes(all.picture), PixelBytes(direct.picture));
}

// Slider 1 is the number of colours. The step ignores its rectangle, and the result stays a 24-bit
// picture that merely uses few colours.
TEST(AdjustmentSteps, OptimizedPaletteReducesTheWholePicture) {
    TRun run;
    TAdjustmentValues v;
    v.S1 = 4;
    const TRect corner{0, 0, 5, 5};
    TBitmap before;
    before.Assign(run.picture);
    run.Step(22, v, &corner);
    ASSERT_EQ(run.picture.PixelFormat(), pf24bit);
    std::set<uint32_t> colours;
    for (const TBgr& p : PixelList(run.picture)) colours.insert(p[0] | p[1] << 8 | p[2] << 16);
    EXPECT_LE(colours.size(), 4u);
    EXPECT_NE(At(run.picture, 40, 30, 0) | At(run.picture, 40, 30, 1) << 8, At(before, 40, 30, 0) | At(before, 40, 30, 1) << 8)
        << "outside the rectangle too";
    TTestFolder folder;
    WritePnmFile(PpmFromBitmap(run.picture), folder / "out.ppm");
    // %k prints the number of unique colours, a second count independent of the set above. The
    // lower limit of 2 rules out a picture flattened to one colour.
    RunTool("identify", "imagemagick", "identify -format %k " + folder / "out.ppm" + " > " + folder / "k.txt");
    int32_t k = 0;
    std::ifstream(folder / "k.txt") >> k;
    EXPECT_GE(k, 2);
    EXPECT_LE(k, 4);
}

TEST(AdjustmentSteps, CurvesAdjustTheRectangleAndShowTheAdjustedFittedHistogram) {
    TRun run, untouched;
    TCurvesModel curves;
    ASSERT_TRUE(curves.AddPoint(128, 40));
    TBitmap fitted;
    // Gives the grey values 0, 128, 60 and 188, so exactly one pixel holds 128.
    FillBitmap(fitted, pf24bit, 4, 1, [](int32_t x, int32_t, int32_t) { return 128 * (x % 2) + 60 * (x / 2); });
    TAdjustmentContext context;
    context.Curves = &curves;
    context.Fitted = &fitted;
    TAdjustmentValues v;
    v.LumAmount = 0;
    const TRect rect{10, 5, 30, 20};
    RunAdjustmentStep(10, run.picture, rect, v, run.store, context);
    EXPECT_EQ(curves.LumAmount(), 0);
    TCurveTables tables;
    curves.GetChannelLUTs(tables);
    // The single count sits in the bin the curve maps 128 to, and the bin of 128 itself is empty,
    // so the histogram was taken after the curve.
    EXPECT_EQ(curves.HistogramCounts()[0][tables[0][128]], 1) << "the fitted pixel 128 after the curve";
    EXPECT_EQ(curves.HistogramCounts()[0][128], 0);
    for (int32_t y = 0; y < run.picture.Height(); ++y)
        for (int32_t x = 0; x < run.picture.Width(); ++x) {
            const bool inside = x >= rect.Left && x < rect.Right && y >= rect.Top && y < rect.Bottom;
            for (int32_t c = 0; c < 3; ++c) {
                const uint8_t was = At(untouched.picture, x, y, c);
                ASSERT_EQ(At(run.picture, x, y, c), inside ? tables[0][was] : was) << x << "," << y;
            }
        }
    EXPECT_EQ(At(fitted, 1, 0, 0), 128) << "the fitted picture itself is not changed";
}

}

namespace {

// Runs ids 0 to 21 with each rectangle on a fresh photo. Id 22 is left out because it reduces the
// whole picture whatever its rectangle.
TEST(AdjustmentSteps, AnEmptyRectangleChangesNothing) {
    // Zero wide, zero high, and clipped to nothing at the picture's right and bottom edges.
    const TRect rects[] = {{10, 5, 10, 20}, {10, 5, 30, 5}, {48, 0, 60, 32}, {0, 32, 48, 40}};
    for (int32_t id = 0; id < 22; ++id)
        for (const TRect& rect : rects) {
            TRun run;
            TBitmap before;
            before.Assign(run.picture);
            TCurvesModel curves;
            ASSERT_TRUE(curves.AddPoint(128, 40));
            TBitmap fitted;
            MakePhoto(fitted, 4, 4);
            bool shown = false;
            // Filled with the analysis, the curves, the fitted picture and the callback, so that a
            // step cannot pass merely because one of them is absent.
            TAdjustmentContext context;
            context.ToneAnalysis = &run.tone;
            context.Curves = &curves;
            context.Fitted = &fitted;
            context.ShowHistogramBefore = [&shown](const TBitmap&, int32_t) { shown = true; };
            TAdjustmentValues v;
            v.S1 = 40, v.S2 = -30, v.S3 = 20;
            RunAdjustmentStep(id, run.picture, rect, v, run.store, context);
            const std::string where = "id " + std::to_string(id) + " rect " + std::to_string(rect.Left) + "," +
                                      std::to_string(rect.Top) + "," + std::to_string(rect.Right) + "," +
                                      std::to_string(rect.Bottom);
            EXPECT_EQ(LargestDifference(run.picture, before), 0) << where;
            // The step has to stop before it saves its sliders; otherwise a later step would act
            // on values that never touched the picture.
            EXPECT_TRUE(run.store.Levels == TAdjustmentStore{}.Levels && run.store.Balance == TAdjustmentStore{}.Balance)
                << where << ": nothing is stored for an empty rectangle";
            EXPECT_FALSE(shown) << where;
        }
}

// The rectangle is half-open, so column 30 and row 20 already count as outside. Pixels inside are
// passed over, so a step that changes nothing satisfies this test too. Id 22 is left out, as it
// works on the whole picture.
TEST(AdjustmentSteps, AStepLeavesThePixelsOutsideItsRectangle) {
    const TRect rect{10, 5, 30, 20};
    for (int32_t id = 0; id < 22; ++id) {
        if (id == 10) continue;  // Curves, with its model, above
        TRun run, untouched;
        TAdjustmentValues v;
        v.S1 = 40, v.S2 = -30, v.S3 = 20;
        v.SourceColor = clBlack;
        run.Step(id, v, &rect);
        for (int32_t y = 0; y < run.picture.Height(); ++y)
            for (int32_t x = 0; x < run.picture.Width(); ++x)
                if (x < rect.Left || x >= rect.Right || y < rect.Top || y >= rect.Bottom)
                    for (int32_t c = 0; c < 3; ++c)
                        ASSERT_EQ(At(run.picture, x, y, c), At(untouched.picture, x, y, c))
                            << "id " << id << " at " << x << "," << y;
    }
}

}  // namespace
