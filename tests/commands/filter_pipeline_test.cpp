// The Filters/Effects dialog without a window: its tree and pages as data, the processing
// rectangle of each view, the filters it runs, and the post-processing every filter shares.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

#include "commands/dialog_dispatch.h"
#include "commands/filter_catalogue.h"
#include "commands/filter_pipeline.h"
#include "editing/document.h"
#include "effects/bitmap_editor.h"
#include "effects/mypix.h"
#include "effects_test_util.h"
#include "filter_test_util.h"
#include "platform/random.h"

namespace {

// Flattens the tree into one string, a new line for each level 0 row and a space before each other
// row, so a moved, renamed or renumbered entry fails the single comparison below. Group rows carry
// index -1, which no leaf uses.
TEST(FilterCatalogue, TreeHoldsTheGroupsAndLeavesInOrderWithTheirIds) {
    std::string text;
    for (const TFilterTreeNode& n : FilterTree())
        text += (n.Level == 0 ? std::string("\n") : std::string(" ")) + n.Text + ":" + std::to_string(n.Index);
    EXPECT_EQ(text,
              "\nArtistic:-1 Add Noise:8 Colored Print:26 Glass:13 Oil Paint 1:40 Oil Paint 2:41 Negative Variations:63 "
              "Mosaic:12 Pixel Shift:32 Plasma:34 Ripple:19 SplitLight:20 Spray:7 Trace:35"
              "\nChannels:-1 Invert R:48 Invert G:49 Invert B:50 Invert R&G:51 Invert R&B:52 Invert G&B:53"
              "\nColor:-1 Boost Colors:42 Color Filter:4 Colorize:37 Color Twisting:36 Dissolvence:10 Filter SIM:45 "
              "Sepia Classic:54 Sepia Studio:47"
              "\nColor Gradient:-1 Apply:5 Colorize:43"
              "\nEmbossing:-1 Bumping:33 Convolution:6 Emboss Gray:11 Erosion:2"
              "\nImage Enhancement:-1 Enhance Light:55 Enhance Contrast 1:56 Enhance Contrast 2:57 Enhance Colors:59"
              "\nLayout:-1 Buttonize:18 Frame:9 Frame 3D:44 Mirror:21 Tiles:14"
              "\nMorphological:-1 Despeckle:27 Erode:28 Dilate:29 Close:30 Open:31"
              "\nSharpen - Blur:-1 Sharpen:0 Unsharp Mask:61 Soft:3 Gaussian Blur:22"
              "\nTexture:-1 Apply:24 Paper Canvas:25"
              "\nThreshold:-1 Threshold Red:15 Threshold Green:16 Threshold Blue:17");
    // Every filter the menus open has a leaf with a page of its own.
    std::vector<int32_t> indexes;
    for (const TFilterTreeNode& n : FilterTree()) indexes.push_back(n.Index);
    // Walks from the menus to the tree, so a menu entry for a filter that has no leaf is caught
    // here; entries that open another kind of dialog are skipped.
    for (const TDialogMenuItem& item : DialogMenuItems()) {
        if (item.Kind != TDispatchDialog::Filter) continue;
        const int32_t node = FindTreeNode(indexes, item.Id);
        // Must stop the test rather than just record a failure: a negative position cast to size_t
        // on the next line would index far outside the tree.
        ASSERT_GE(node, 0) << item.Caption;
        EXPECT_EQ(FilterTree()[static_cast<size_t>(node)].Level, 1) << item.Caption;
        EXPECT_STRNE(FilterPage(item.Id).Name, "") << item.Caption;
    }
    // Id 0 is a real filter, so a lookup must not treat 0 as "nothing found"; only a negative
    // position means that.
    EXPECT_STREQ(FilterTree()[static_cast<size_t>(FindTreeNode(indexes, 0))].Text, "Sharpen");
}

// Checks the static page data (name, captions, visible rows) and the slider ranges, which are
// computed separately because some of them depend on the picture's size.
TEST(FilterCatalogue, PagesCarryTheirNamesCaptionsAndRanges) {
    // One expected page; the three arrays run in parallel, one entry per slider row.
    struct TCase {
        int32_t id;
        const char* name;
        std::array<const char*, 3> captions;
        std::array<bool, 3> visible;
        std::array<TSliderRange, 3> ranges;
    };
    // Rows that are hidden still get a range, and the table expects 0 to 100 for them, so a
    // comparison of all three ranges works for every case.
    const TSliderRange pct{0, 100}, shift{-10, 10};
    // The size-dependent maxima belong to the 3000 × 4000 picture used below. Frame's 1500 and
    // 2000 are half of each side; Mosaic's 417 is 5000 / 12 = 416.7 rounded, and Buttonize's 833
    // is 5000 / 6 = 833.3 rounded.
    const TCase cases[] = {
        {0, "Sharpen", {"- Base Intensity +", "- Contours Intensity +", ""}, {true, true, false}, {pct, pct, pct}},
        {6, "Convolution", {"- Divisor +", "", ""}, {true, false, false}, {TSliderRange{1, 8}, pct, pct}},
        {9, "Frame", {"- Texture amount +", "- Horiz. borders +", "- Vert. borders +"}, {true, true, true},
         {pct, TSliderRange{0, 1500}, TSliderRange{0, 2000}}},
        {12, "Mosaic", {"- Intensity +", "", ""}, {true, false, false}, {TSliderRange{0, 417}, pct, pct}},
        {15, "Red Filter", {"- Min +", "- Max +", ""}, {true, true, false}, {TSliderRange{0, 255}, TSliderRange{0, 255}, pct}},
        {18, "Buttonize", {"- Intensity +", "", ""}, {true, false, false}, {TSliderRange{0, 833}, pct, pct}},
        {21, "Mirror", {"Type: ", "", ""}, {true, false, false}, {TSliderRange{0, 3}, pct, pct}},
        {22, "Gaussian Blur", {"- Intensity +", "", ""}, {true, false, false}, {pct, pct, pct}},
        {25, "Texture - Paper Canvas", {"- Intensity +", "- X shift +", "- Y shift +"}, {true, true, true}, {pct, shift, shift}},
        {34, "Plasma", {"- Turbulance +", "- Scale +", "- Smooth Scale +"}, {true, true, true},
         {TSliderRange{1, 100}, TSliderRange{1, 20}, TSliderRange{1, 30}}},
        {35, "Trace", {"- Threshold +", "- Intensity +", "- Clean Factor +"}, {true, true, true},
         {TSliderRange{0, 10}, pct, TSliderRange{0, 10}}},
        {42, "Boost Colors", {"- Intensity +", "<<<  RGB     CMY  >>>", ""}, {true, true, false}, {pct, pct, pct}},
        {59, "Enhance Colors Strong", {"- Intensity +", "", ""}, {true, false, false}, {pct, pct, pct}},
        {61, "Unsharp Mask", {"- Radius +", "- Amount +", "- Treshold +"}, {true, true, true}, {pct, pct, TSliderRange{0, 30}}},
    };
    for (const TCase& k : cases) {
        const TFilterPage& page = FilterPage(k.id);
        EXPECT_STREQ(page.Name, k.name) << k.id;
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_STREQ(page.Captions[i], k.captions[i]) << k.id << " row " << i;
            EXPECT_EQ(page.Visible[i], k.visible[i]) << k.id << " row " << i;
        }
        std::array<TSliderRange, 3> ranges;
        // A 3000 x 4000 picture: its diagonal is 5000.
        ASSERT_TRUE(FilterSliderRanges(k.id, 3000, 4000, ranges)) << k.id;
        EXPECT_EQ(ranges, k.ranges) << k.id;
    }
    // The pages without sliders keep the ranges they had.
    std::array<TSliderRange, 3> untouched{TSliderRange{7, 9}, TSliderRange{7, 9}, TSliderRange{7, 9}};
    // The return value tells whether the ranges were written. The 7 to 9 marker matches no range
    // in the table above, so an unwanted write to the first row would show.
    for (int32_t id : {5, 36, 37, 48, 53, 54}) EXPECT_FALSE(FilterSliderRanges(id, 10, 10, untouched)) << id;
    EXPECT_EQ(untouched[0], (TSliderRange{7, 9}));
    // A tiny picture still offers a block and a bevel of one pixel.
    std::array<TSliderRange, 3> tiny;
    // The diagonal of a 2 × 2 picture is about 2.8, and a twelfth of it rounds to 0. The maximum
    // is held at 1 so the slider does not collapse to a single position.
    FilterSliderRanges(12, 2, 2, tiny);
    EXPECT_EQ(tiny[0], (TSliderRange{0, 1}));
}

// Each expected value starts from a default TFilterControls and switches on just what the page
// shows. The structs are compared as a whole, so a group shown by mistake fails just like a
// missing one.
TEST(FilterCatalogue, PagesShowTheirOptionGroups) {
    using enum TExtraOptions;
    struct TCase {
        int32_t id;
        TFilterControls expected;
    };
    TFilterControls colorFilter;
    colorFilter.ColorGroup = colorFilter.ColorOptionsRow = colorFilter.PreserveLum = colorFilter.ColorBlendMode = true;
    TFilterControls frame3d;
    frame3d.ColorGroup = frame3d.ColorOptionsRow = frame3d.ColorBlendMode = true;
    frame3d.Extra = FrameLight;
    TFilterControls tiles;
    tiles.CommonOptions = tiles.PopArtFx = true;
    TFilterControls colorize;
    colorize.CommonOptions = colorize.Colorize = colorize.ColorGroup = true;
    TFilterControls sim;
    sim.CommonOptions = sim.FilterSim = sim.ColorGroup = true;
    TFilterControls buttonize;
    buttonize.ColorGroup = true;
    buttonize.Extra = Buttonize;
    TFilterControls unsharp;
    unsharp.SpinEdits = true;
    TFilterControls twisting;
    twisting.Extra = Twisting;
    TFilterControls convolution;
    convolution.Extra = Convolution;
    TFilterControls boost;
    boost.CommonOptions = boost.FilterBlendMode = true;
    // The last case, id 22, expects the untouched default: a page with sliders but none of the
    // option groups.
    const TCase cases[] = {{4, colorFilter}, {44, frame3d}, {14, tiles},         {37, colorize},
                           {45, sim},        {18, buttonize}, {61, unsharp},     {36, twisting},
                           {6, convolution}, {42, boost},    {22, TFilterControls{}}};
    for (const TCase& k : cases) EXPECT_EQ(FilterControls(k.id), k.expected) << k.id;
}

// Both values are passed by reference and corrected in place. When the first exceeds the second,
// the second is lifted to meet it and the first stays: 100 and 50 become 100 and 100. Pairs
// already in order, equal ones included, are left alone.
TEST(FilterCatalogue, ThresholdOrderRaisesTheMaximumFirst) {
    struct TCase {
        int32_t s1, s2, e1, e2;
    };
    for (const TCase& k : {TCase{100, 50, 100, 100}, TCase{10, 50, 10, 50}, TCase{0, 0, 0, 0}, TCase{255, 254, 255, 255}}) {
        int32_t s1 = k.s1, s2 = k.s2;
        EnforceSliderOrder(s1, s2);
        EXPECT_EQ(s1, k.e1);
        EXPECT_EQ(s2, k.e2);
    }
}

TEST(FilterCatalogue, ConvolutionPresetsAsTheListGivesThem) {
    // Caption, divisor, and the 5 × 5 weights row by row.
    const struct {
        const char* caption;
        // For the sharpening and blur presets the divisor equals the sum of the weights, so flat
        // areas keep their brightness: "Sharpen (3x3)" has 12 - 8 = 4 and divisor 4, "Blur (3x3)"
        // has 8 and divisor 8.
        int32_t divisor;
        const char* weights;
    } table[] = {
        {"Sharpen more (3x3)", 4, "0 0 0 0 0 / 0 -1 -2 -1 0 / 0 -2 16 -2 0 / 0 -1 -2 -1 0 / 0 0 0 0 0"},
        {"Sharpen less (3x3)", 8, "0 0 0 0 0 / 0 -1 -1 -1 0 / 0 -1 16 -1 0 / 0 -1 -1 -1 0 / 0 0 0 0 0"},
        {"Sharpen (3x3)", 4, "0 0 0 0 0 / 0 -1 -1 -1 0 / 0 -1 12 -1 0 / 0 -1 -1 -1 0 / 0 0 0 0 0"},
        {"Blur (3x3)", 8, "0 0 0 0 0 / 0 1 1 1 0 / 0 1 0 1 0 / 0 1 1 1 0 / 0 0 0 0 0"},
        {"Emboss up (3x3)", 1, "0 0 0 0 0 / 0 -1 -1 -1 0 / 0 0 1 0 0 / 0 1 1 1 0 / 0 0 0 0 0"},
        {"Emboss down (3x3)", 1, "0 0 0 0 0 / 0 1 1 1 0 / 0 0 1 0 0 / 0 -1 -1 -1 0 / 0 0 0 0 0"},
        {"Emboss left (3x3)", 1, "0 0 0 0 0 / 0 -1 0 1 0 / 0 -1 1 1 0 / 0 -1 0 1 0 / 0 0 0 0 0"},
        {"Emboss Right (3x3)", 1, "0 0 0 0 0 / 0 1 0 -1 0 / 0 1 1 -1 0 / 0 1 0 -1 0 / 0 0 0 0 0"},
        {"Emboss dark (3x3)", 1, "0 0 0 0 0 / 0 -1 -2 -1 0 / 0 0 0 0 0 / 0 1 2 1 0 / 0 0 0 0 0"},
        {"Edge1", 1, "0 0 0 0 0 / 0 1 1 1 0 / 0 1 -2 1 0 / 0 -1 -1 -1 0 / 0 0 0 0 0"},
        {"Edge2", 1, "0 0 0 0 0 / 0 -6 -2 -6 0 / 0 -1 32 -1 0 / 0 -6 -2 -6 0 / 0 0 0 0 0"},
        {"All Edges (3x3)", 1, "0 0 0 0 0 / 0 1 3 1 0 / 0 3 -16 3 0 / 0 1 3 1 0 / 0 0 0 0 0"},
        {"All Edges (5x5)", 1, "1 1 1 1 1 / 1 -1 0 -1 1 / 1 0 -12 0 1 / 1 -1 0 -1 1 / 1 1 1 1 1"},
        {"Psychidelic distilation (5x5)", 1, "0 -1 -2 -3 -4 / 0 -1 3 2 1 / -1 10 2 1 0 / 0 -1 3 2 1 / 0 -1 -2 -3 -4"},
    };
    const auto presets = ConvolutionPresets();
    // The sizes must agree before the loop, which indexes the table by preset position; the order
    // of the list is therefore checked too.
    ASSERT_EQ(presets.size(), std::size(table));
    for (size_t i = 0; i < presets.size(); ++i) {
        std::vector<int32_t> expected;
        std::istringstream in(table[i].weights);
        // Splits on blanks, so the row separators arrive as words of their own and have to be
        // skipped: std::stoi would throw on them.
        for (std::string word; in >> word;)
            if (word != "/") expected.push_back(std::stoi(word));
        EXPECT_STREQ(presets[i].Caption, table[i].caption) << i;
        EXPECT_EQ(presets[i].Divisor, table[i].divisor) << i;
        // Comparing whole vectors also compares their lengths, so a table row with a number too
        // few or too many fails instead of shifting the rest unnoticed.
        EXPECT_EQ(std::vector<int32_t>(presets[i].Weights.begin(), presets[i].Weights.end()), expected) << i;
    }
    const auto reset = ConvolutionResetGrid();
    EXPECT_EQ(std::count(reset.begin(), reset.end(), 0), 24);
    // Index 12 is row 2, column 2 of the 5 × 5 grid (2 × 5 + 2), the centre. With the other 24
    // weights at zero the reset grid takes just the pixel itself.
    EXPECT_EQ(reset[12], 1);
}

// The rectangle of each view, against a python3 transcription of the fit-view formula.
TEST(FilterPipeline, ProcessingRectanglePerView) {
    const TRect work{10, 20, 310, 220};
    // Apply: full size, less the layer offset, limited to the picture; scale 1.
    TFilterArea a = FilterArea(TFilterView::Apply, 400, 300, 0.25, work, 30, -5, 0, 0, 0, 0);
    // 10 - 30 = -20 is cut to 0, 20 + 5 = 25, 310 - 30 = 280 and 220 + 5 = 225. A negative layer
    // offset moves the rectangle down instead of up.
    EXPECT_EQ(a.Rect, (TRect{0, 25, 280, 225}));
    // The 0.25 passed in is the preview's scale; this view must not let it through, or radii would
    // shrink in the final result.
    EXPECT_EQ(a.Scale, 1);
    // 100 % view: only the visible part of the box at the scroll offsets.
    a = FilterArea(TFilterView::Actual, 400, 300, 0.25, work, 0, 0, 100, 50, 150, 120);
    // The visible part runs from 100 to 100 + 150 = 250 across and from 50 to 50 + 120 = 170 down,
    // and lies entirely inside the work area, so it comes back whole.
    EXPECT_EQ(a.Rect, (TRect{100, 50, 250, 170}));
    EXPECT_EQ(a.Scale, 1);
    // A work area wholly outside the visible part leaves an empty rectangle.
    a = FilterArea(TFilterView::Actual, 400, 300, 1, TRect{0, 0, 50, 40}, 0, 0, 100, 50, 150, 120);
    // Emptiness shows as crossed edges, not as a zero rectangle: the visible part starts at x =
    // 100 while the work area ends at 50. Code using the rectangle has to cope with Left > Right
    // or Top > Bottom.
    EXPECT_TRUE(a.Rect.Left > a.Rect.Right || a.Rect.Top > a.Rect.Bottom);

    std::ostringstream script;
    // The rounding rule matters in the third case: the top edge is (3 - 2) × 0.5 = 0.5, which goes
    // to 0 with halves to even, while rounding halves up would give 1. The tuples must stay in the
    // same order as the TFit list below, since the answers are matched by position.
    script << "import sys\n"
              "def rnd(v):\n  return round(v)\n"  // python rounds halves to even, as the program does
              "for (W,H,s,l,t,r,b,lx,ly) in [(400,300,0.4,10,20,310,220,0,0),(123,77,0.3075,7,9,333,250,5,3),"
              "(200,150,0.5,1,3,401,303,-7,2),(50,40,0.125,-9,-9,10,10,0,0)]:\n"
              "  print(max(0,rnd((l-lx)*s)),max(0,rnd((t-ly)*s)),min(W,rnd((r-lx)*s)),min(H,rnd((b-ly)*s)))\n";
    TTestFolder folder;
    // The stream is a temporary, so it is closed and flushed at the end of this statement, before
    // python opens the script.
    std::ofstream(folder / "fit.py") << script.str();
    // The / operator binds tighter than +, so each path is built first and then joined into the
    // command line.
    RunTool("python3", "python3", "python3 " + folder / "fit.py" + " > " + folder / "fit.txt");
    std::ifstream expected(folder / "fit.txt");
    struct TFit {
        int32_t W, H;
        double s;
        TRect work;
        int32_t lx, ly;
    };
    for (const TFit& k : {TFit{400, 300, 0.4, {10, 20, 310, 220}, 0, 0}, TFit{123, 77, 0.3075, {7, 9, 333, 250}, 5, 3},
                          TFit{200, 150, 0.5, {1, 3, 401, 303}, -7, 2}, TFit{50, 40, 0.125, {-9, -9, 10, 10}, 0, 0}}) {
        TRect e;
        expected >> e.Left >> e.Top >> e.Right >> e.Bottom;
        // The trailing 99, 99, 1, 1 are scroll offsets and a box size that would clearly distort
        // the result if the fit view used them.
        const TFilterArea fit = FilterArea(TFilterView::Fit, k.W, k.H, k.s, k.work, k.lx, k.ly, 99, 99, 1, 1);
        EXPECT_EQ(fit.Rect, e) << k.W << "x" << k.H;
        EXPECT_EQ(fit.Scale, k.s);
    }
}

// A preview works on a reduced picture, so the slider's radius has to shrink with it or the
// preview would look blurrier than the applied result. Here slider 10 at scale 0.5 must equal a
// direct library blur of radius 5.
TEST(FilterPipeline, GaussianBlurRadiusScalesWithThePreview) {
    TBitmap full, half;
    Busy(full, 64, 48);
    Busy(half, 32, 24);
    TFilterJob job = Job(22, half);
    job.Settings.S1 = 10;
    job.Area.Scale = 0.5;
    TBitmap expected;
    expected.Assign(half);
    PixelLibrary().GaussianBlurRect(expected, 5, 0, 0, 32, 24);
    EXPECT_EQ(PixelBytes(Filtered(half, job)), PixelBytes(expected));
    // Apply works at full size with the slider's own radius.
    job = Job(22, full);
    job.Settings.S1 = 10;
    expected.Assign(full);
    PixelLibrary().GaussianBlurRect(expected, 10, 0, 0, 64, 48);
    EXPECT_EQ(PixelBytes(Filtered(full, job)), PixelBytes(expected));
}

TEST(FilterPipeline, ChannelInversionsMatchImageMagick) {
    TBitmap picture;
    Busy(picture, 23, 17);
    const std::pair<int32_t, const char*> cases[] = {{48, "R"}, {49, "G"}, {50, "B"},
                                                      {51, "RG"}, {52, "RB"}, {53, "GB"}};
    for (const auto& [id, channels] : cases) {
        // -channel limits -negate to the named channels and +channel lifts that limit again, so
        // the untouched channels are part of the comparison as well.
        const TPicture expected = Convert(picture, std::string("-channel ") + channels + " -negate +channel");
        EXPECT_EQ(PixelBytes(Filtered(picture, Job(id, picture))), PixelBytes(expected)) << id;
    }
}

TEST(FilterPipeline, ColorTwistingMatchesImageMagicksColorMatrix) {
    TBitmap picture;
    Busy(picture, 19, 13);
    // Each row of three gives one output channel as weights of red, green and blue, where 255
    // stands for a weight of one. The first matrix is the identity; the third only moves channels
    // around: red takes blue, green takes red and blue takes green.
    const std::array<int32_t, 9> matrices[] = {
        {255, 0, 0, 0, 255, 0, 0, 0, 255},
        {255, 255, 0, 0, 255, 0, 0, 0, 255},  // red := min(255, R + G)
        {0, 0, 255, 255, 0, 0, 0, 255, 0},
        {0, 255, 255, 255, 0, 255, 255, 255, 0},
    };
    for (const auto& m : matrices) {
        std::string im = "-color-matrix '";
        // Turns 255 into 1 and keeps 0, which is exact only for these two values. A matrix with a
        // partial weight would need a real division by 255 here.
        for (int32_t v : m) im += (v ? "1 " : "0 ");
        TFilterJob job = Job(36, picture);
        job.Settings.Matrix = m;
        const TPicture expected = Convert(picture, im + "'");
        EXPECT_EQ(PixelBytes(Filtered(picture, job)), PixelBytes(expected)) << im;
    }
}

// ImageMagick's Correlate is the weighted sum of the neighbourhood as the grid reads, with
// the edges repeated; the integer presets (divisor 1) are compared on the interior.
TEST(FilterPipeline, ConvolutionPresetsMatchImageMagickInside) {
    TBitmap picture;
    Busy(picture, 21, 18);
    // These all have divisor 1, so no rounding of a quotient can differ between the two programs.
    for (const char* name : {"Emboss up (3x3)", "Edge2", "All Edges (5x5)", "Psychidelic distilation (5x5)"}) {
        // Kept in a local because begin, end and the iterator found between them must refer to the
        // same list for the rest of the loop body.
        const auto presets = ConvolutionPresets();
        // The caption is wrapped in std::string so that the text is compared; two plain char
        // pointers would compare addresses.
        const auto preset = std::find_if(presets.begin(), presets.end(),
                                         [&](const TConvolutionPreset& p) { return std::string(p.Caption) == name; });
        ASSERT_NE(preset, presets.end());
        std::string kernel = "'5x5:";
        for (size_t i = 0; i < 25; ++i) kernel += (i ? "," : "") + std::to_string(preset->Weights[i]);
        const TPicture expected = Convert(picture, "-virtual-pixel edge -morphology Correlate " + kernel + "'");
        TFilterJob job = Job(6, picture);
        job.Settings.Grid = preset->Weights;
        job.Settings.S1 = preset->Divisor;
        const TPicture got = Filtered(picture, job);
        // A 5 × 5 grid reaches two pixels each way, so two are left out on every side of the 21 ×
        // 18 picture: rows 2 to 15 and columns 2 to 18 remain.
        for (int32_t y = 2; y < 16; ++y)
            for (int32_t x = 2; x < 19; ++x)
                for (int32_t c = 0; c < 3; ++c)
                    ASSERT_EQ(At(got, x, y, c), At(expected, x, y, c)) << name << " (" << x << "," << y << ")";
    }
}

// Radius and amount come from their own settings, not from the first two sliders, and only the
// threshold is read from S3. The scale touches the radius alone: 4 × 0.5 = 2, while amount 2.5 and
// threshold 3 pass unchanged.
TEST(FilterPipeline, UnsharpMaskRunsWithTheSpinEditsAndTheScaledRadius) {
    TBitmap picture;
    Busy(picture, 40, 30);
    TFilterJob job = Job(61, picture);
    job.Settings.Radius = 4;
    job.Settings.Amount = 2.5;
    job.Settings.S3 = 3;
    job.Area.Scale = 0.5;
    TBitmap expected;
    expected.Assign(picture);
    Tbitmapeditor editor;
    editor.UnsharpMask(&expected, {0, 0, 40, 30}, TbeUnsharpParams{2, 2.5f, 3});
    EXPECT_EQ(PixelBytes(Filtered(picture, job)), PixelBytes(expected));
}

TEST(FilterPipeline, IdsWithoutAFilterAndTheBeforeAfterIdLeaveThePicture) {
    TBitmap picture;
    Busy(picture, 12, 9);
    // 1, 23 and 62 are gaps in the tree's ids, -1 is the index of its group rows, and 64 is one
    // past its highest leaf. All must fall through without changing a pixel.
    for (int32_t id : {1, 23, 62, kNoFilter, -1, 64}) EXPECT_EQ(PixelBytes(Filtered(picture, Job(id, picture))), PixelBytes(picture)) << id;
    // The post-processing still runs: channel "G" of the negative of nothing is nothing.
    TFilterJob job = Job(kNoFilter, picture);
    // Averaging the source with an unchanged copy of itself gives the source again, whatever the
    // percentage.
    job.Settings.ApplyingMethod = 1;
    EXPECT_EQ(PixelBytes(Filtered(picture, job)), PixelBytes(picture));
}

// A source handed over is filtered in place only where nothing after the filter reads it;
// either way the result is the copying run's, byte for byte, also from a 32-bit source.
TEST(FilterPipeline, AGivenUpSourceGivesTheCopyingRunsResult) {
    TBitmap picture;
    Busy(picture, 23, 17);
    for (TPixelFormat format : {pf24bit, pf32bit})
        for (int32_t id : {11, 48, 20})
            for (int32_t post = 0; post < 3; ++post) {
                // Built anew for each run because RunFilter may take over its pixels.
                TBitmap source;
                source.Assign(picture);
                source.SetPixelFormat(format);
                TFilterJob job = Job(id, source);
                // Smaller than the 23 × 17 picture, so the pixels outside the rectangle are
                // checked to survive the in-place route too.
                job.Area.Rect = {3, 2, 19, 15};
                // Run 0 has no later step, run 1 blends with the source and run 2 takes channels
                // back from it. The last two still need the unfiltered pixels after the filter, so
                // filtering in place would spoil them.
                if (post == 1) job.Settings.ApplyingMethod = 1;
                if (post == 2) job.Settings.Channels = 2;
                // The reference has to be computed before the move below; afterwards the source's
                // contents cannot be relied on.
                const TPicture expected = Filtered(source, job);
                TBitmap result;
                RunFilter(std::move(source), job, result);
                // The result is 24-bit for the 32-bit source as well, so code after the filter can
                // count on three bytes per pixel.
                EXPECT_EQ(result.PixelFormat(), pf24bit);
                EXPECT_EQ(PixelBytes(result), PixelBytes(expected)) << "id " << id << ", post " << post;
            }
}

TEST(FilterPipeline, OnlyTheRectangleIsFiltered) {
    TBitmap picture;
    Busy(picture, 20, 10);
    TFilterJob job = Job(48, picture);
    job.Area.Rect = {5, 2, 9, 7};
    const TPicture got = Filtered(picture, job);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 20; ++x) {
            // Right and bottom are exclusive: {5, 2, 9, 7} covers columns 5 to 8 and rows 2 to 6.
            const bool inside = x >= 5 && x < 9 && y >= 2 && y < 7;
            ASSERT_EQ(At(got, x, y, 2), inside ? 255 - At(picture, x, y, 2) : At(picture, x, y, 2)) << x << "," << y;
        }
}

TEST(FilterPipeline, AverageBlendsHalfWayAndDissolveDrawsOneNumberPerPixel) {
    TBitmap picture;
    Busy(picture, 16, 12);
    TFilterJob job = Job(53, picture);  // green and blue inverted, red untouched
    job.Settings.ApplyingMethod = 1;
    job.Settings.Percent = 50;
    const TPicture average = Filtered(picture, job);
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            ASSERT_EQ(At(average, x, y, 2), At(picture, x, y, 2));
            // Half-way between v and 255 - v: 127 or 128.
            ASSERT_LE(std::abs(At(average, x, y, 0) * 2 - 255), 1) << x << "," << y;
        }
    // Dissolve: every pixel is either the source or the result, one Random(100) each.
    job.Settings.ApplyingMethod = 2;
    job.Settings.Percent = 30;
    // The generator is global state, so the seed is fixed to make both the dissolve and the replay
    // below repeatable.
    SetRandSeed(1234);
    const TPicture dissolved = Filtered(picture, job);
    const uint32_t afterRun = RandSeed();
    SetRandSeed(1234);
    // Replays one draw per pixel, 192 in all, from the same seed. Ending on the same seed shows
    // that the filter run consumed the same sequence; an extra or skipped draw would change the
    // random results of whatever runs next.
    for (int32_t i = 0; i < 16 * 12; ++i) Random(100);
    EXPECT_EQ(afterRun, RandSeed());
    int32_t kept = 0;
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            // v and 255 - v can never be equal because 255 is odd, so each pixel clearly belongs
            // to one side or the other.
            const bool source = At(dissolved, x, y, 0) == At(picture, x, y, 0);
            ASSERT_TRUE(source || At(dissolved, x, y, 0) == 255 - At(picture, x, y, 0));
            // Counts the pixels that took the filtered value, not those that kept the source.
            kept += !source;
        }
    // 30 percent of 192 is about 58. The bounds, 19 and 96, leave room for chance but exclude the
    // 134 or so that swapped shares would give.
    EXPECT_GT(kept, 16 * 12 / 10);
    EXPECT_LT(kept, 16 * 12 / 2);
}

// The fade across the selection's box and across the work area, both from the pixel
// library's own fade on the same boxes.
TEST(FilterPipeline, FadesRunAcrossTheSelectionBoxElseTheWorkArea) {
    TBitmap picture;
    Busy(picture, 30, 20);
    TFilterJob job = Job(48, picture);
    job.Settings.ApplyingMethod = 3;  // "Top --> Bottom"
    job.Settings.Percent = 20;
    job.WorkArea = {2, 3, 28, 19};
    job.Area.Rect = {2, 3, 28, 19};
    TBitmap inverted;
    inverted.Assign(picture);
    // Channel choice 1 of the library call is the red inversion that id 48 runs.
    PixelLibrary().InvertChannels(1, inverted, 2, 3, 28, 19);
    TBitmap expected;
    // The fade call reads the source from its first picture and blends it into the second in
    // place, so that one must start as the fully filtered picture. Percent 20 reaches the library
    // as 1 - 20 / 100 = 0.8.
    expected.Assign(inverted);
    PixelLibrary().ApplyWithGradientFade(TBlendMode::Normal, picture, expected, 0.8, job.Area.Rect, 2, 3, 28, 19, 0);
    EXPECT_EQ(PixelBytes(Filtered(picture, job)), PixelBytes(expected));
    // So does a selection whose mask has no columns: it has no box.
    TMaskArray noCells;
    TBitmap noPicture;
    // The selection holds pointers to the mask and the picture, and the job holds a pointer to the
    // selection, so all three must stay alive while the job runs.
    TFilterSelection empty{&noCells, &noPicture};
    job.Selection = &empty;
    EXPECT_EQ(PixelBytes(Filtered(picture, job)), PixelBytes(expected));

    // With a selection the box is the selection's, whatever the work area; on a layer at
    // (4, 2) in the fit view at half size it moves and scales with the working picture.
    TMaskArray mask(60, 40);
    mask.Fill(0);
    // Selects columns 10 to 29 and rows 6 to 25, so the box is {10, 6, 30, 26} with exclusive
    // right and bottom edges. The mask is indexed column first.
    for (int32_t x = 10; x < 30; ++x)
        for (int32_t y = 6; y < 26; ++y) mask[x][y] = 1;
    TBitmap selectionPicture;
    // The picture's grey is the share of the source that returns: 0 inside the selection keeps the
    // filtered pixel in full, 255 outside restores the source.
    FillBitmap(selectionPicture, pf8bit, 60, 40, [&](int32_t x, int32_t y, int32_t) { return mask[x][y] ? 0 : 255; });
    TFilterSelection selection{&mask, &selectionPicture};
    job.Selection = &selection;
    job.LayerX = 4;
    job.LayerY = 2;
    job.Area = {{0, 0, 30, 20}, 0.5};
    inverted.Assign(picture);
    PixelLibrary().InvertChannels(1, inverted, 0, 0, 30, 20);
    expected.Assign(inverted);
    // (10 - 4) × 0.5 = 3, (6 - 2) × 0.5 = 2, (30 - 4) × 0.5 = 13, (26 - 2) × 0.5 = 12.
    PixelLibrary().ApplyWithGradientFade(TBlendMode::Normal, picture, expected, 0.8, {0, 0, 30, 20}, 3, 2, 13, 12, 0);
    // The selection merge then puts the source back outside the selection.
    const TPicture got = Filtered(picture, job);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 30; ++x) {
            // Maps a working pixel back to the selection: x = 3 gives 3 / 0.5 + 4 = 10, the first
            // selected column. Columns 28 and 29 and row 19 land at 60, 62 and 40, just past the
            // 60 × 40 selection, so the bounds test must come before the mask is indexed.
            const int32_t px = static_cast<int32_t>(std::nearbyint(x / 0.5 + 4)), py = static_cast<int32_t>(std::nearbyint(y / 0.5 + 2));
            // Beyond the selection picture the result stays.
            const bool keep = px >= 60 || py >= 40 || mask[px][py];
            const TBitmap& want = keep ? expected : picture;
            for (int32_t c = 0; c < 3; ++c) ASSERT_EQ(At(got, x, y, c), At(want, x, y, c)) << x << "," << y;
        }
}

TEST(FilterPipeline, AChannelChoiceLeavesTheOtherChannelsExactlyAsTheSource) {
    TBitmap picture;
    Busy(picture, 25, 15);
    // Which channels each choice keeps from the filter, as byte indexes (blue 0, green 1, red 2).
    const std::vector<int32_t> kept[] = {{2}, {1}, {0}, {2, 1}, {2, 0}, {1, 0}};
    for (int32_t choice = 1; choice <= 6; ++choice) {
        TFilterJob job = Job(22, picture);  // the blur changes every channel
        job.Settings.S1 = 3;
        job.Settings.Channels = choice;
        // Copied after the blur is set up, so the two jobs differ in the channel choice alone.
        TFilterJob full = job;
        full.Settings.Channels = -1;  // nothing chosen yet acts as "R,G,B"
        const TPicture got = Filtered(picture, job), blurred = Filtered(picture, full);
        // Choices count from 1 and the table from 0.
        const auto& k = kept[choice - 1];
        for (int32_t y = 0; y < 15; ++y)
            for (int32_t x = 0; x < 25; ++x)
                for (int32_t c = 0; c < 3; ++c) {
                    const bool filtered = std::find(k.begin(), k.end(), c) != k.end();
                    ASSERT_EQ(At(got, x, y, c), At(filtered ? *blurred : picture, x, y, c))
                        << ChannelItems()[static_cast<size_t>(choice)] << " (" << x << "," << y << ") " << c;
                }
    }
}

// round(result + (source − result) × m / 255), the source where the mask is 0, against a
// python3 transcription.
TEST(FilterPipeline, SelectionMergeFollowsTheSelectionPictureGrey) {
    TBitmap picture;
    Busy(picture, 12, 10);
    TMaskArray mask(12, 10);
    TBitmap grey;
    // Spreads the grey over many different weights instead of only 0 and 255. With s = 200 the
    // negative is 55, and a grey of 51 gives 55 + 145 × 51 / 255 = 84.
    FillBitmap(grey, pf8bit, 12, 10, [](int32_t x, int32_t y, int32_t) { return (x * 23 + y * 41) % 256; });
    // The mask is set independently of the grey, so some pixels have mask 0 with a grey below 255.
    // They must still return the exact source, which shows that the mask overrides the weight.
    for (int32_t x = 0; x < 12; ++x)
        for (int32_t y = 0; y < 10; ++y) mask[x][y] = (x + y) % 5 != 0;
    TFilterSelection selection{&mask, &grey};
    TFilterJob job = Job(48, picture);
    job.Selection = &selection;
    const TPicture got = Filtered(picture, job);

    TTestFolder folder;
    {
        // The inner scope closes this stream, so the data is on disk before the script reads it.
        std::ofstream data(folder / "data.txt");
        // Written row by row; the loop that reads the results back must run in the same order.
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 12; ++x)
                data << int{At(picture, x, y, 2)} << " " << int{grey.ScanLine(y)[x]} << " " << int{mask[x][y]} << "\n";
    }
    std::ofstream(folder / "merge.py") << "for line in open('" << folder / "data.txt" << "'):\n"
                                          "  s, m, inside = map(int, line.split())\n"
                                          "  r = 255 - s\n"
                                          "  print(s if inside == 0 else round(r + (s - r) * m / 255))\n";
    RunTool("python3", "python3", "python3 " + folder / "merge.py" + " > " + folder / "out.txt");
    std::ifstream expected(folder / "out.txt");
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 12; ++x) {
            // If the script printed too few lines, the value stays at -1, which no channel byte
            // can match, so the test fails instead of passing on stale data.
            int32_t e = -1;
            expected >> e;
            ASSERT_EQ(At(got, x, y, 2), e) << x << "," << y;
            // Id 48 changes red only, so blending blue with itself must leave it exact at every
            // weight.
            ASSERT_EQ(At(got, x, y, 0), At(picture, x, y, 0));
        }
}

TEST(FilterPipeline, SelectionPositionsOutsideTheSelectionPictureKeepTheResult) {
    TBitmap picture;
    Busy(picture, 10, 8);
    TMaskArray mask(4, 4);
    // Nothing is selected, so within these 4 × 4 cells the source has to return; the rest of the
    // 10 × 8 picture has no cell at all.
    mask.Fill(0);
    TBitmap grey;
    FillBitmap(grey, pf8bit, 4, 4, [](int32_t, int32_t, int32_t) { return 255; });
    TFilterSelection selection{&mask, &grey};
    TFilterJob job = Job(48, picture);
    job.Selection = &selection;
    const TPicture got = Filtered(picture, job);
    EXPECT_EQ(At(got, 2, 2, 2), At(picture, 2, 2, 2)) << "not selected: the source";
    EXPECT_EQ(At(got, 6, 6, 2), 255 - At(picture, 6, 6, 2)) << "beyond the selection picture: the result";
    // A layer reaching above the selection picture's top keeps the result there too.
    job.LayerY = -5;
    const TPicture raised = Filtered(picture, job);
    EXPECT_EQ(At(raised, 2, 2, 2), 255 - At(picture, 2, 2, 2)) << "above the selection picture: the result";
    EXPECT_EQ(At(raised, 2, 6, 2), At(picture, 2, 6, 2)) << "not selected: the source";
}

}  // namespace
