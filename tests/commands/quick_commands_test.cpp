// The one-click commands' engine without a window: the operation table, the rectangle a
// command works on, both selection merges (checked against python3's transcription), and
// the commands on the background and on a layer.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "commands/clarify.h"
#include "commands/quick_commands.h"
#include "effects/bitmap_editor.h"
#include "editing/document.h"
#include "editing/selection.h"
#include "effects/mypix.h"
#include "effects_test_util.h"
#include "imaging/imvora_proc.h"

namespace {

// Each value follows from its position alone, so a copied or processed picture can be compared
// pixel by pixel. The steps of 37, 91 and 53 make neighbouring columns, rows and channels differ:
// pixel (0, 0) holds 11, 64 and 117. An edit shifted by one column or put in the wrong channel
// therefore shows.
void Pattern(TBitmap& bitmap, int32_t w, int32_t h) {
    FillBitmap(bitmap, pf24bit, w, h, [](int32_t x, int32_t y, int32_t c) { return (x * 37 + y * 91 + c * 53 + 11) % 256; });
}

// One byte per pixel, filled row by row through ScanLine, so nothing is assumed about how far
// apart the rows lie. The merge tests use such a picture as the selection's weights: 0 keeps the
// command's result, 255 brings back the prior pixel.
void GreyPicture(TBitmap& bitmap, int32_t w, int32_t h, uint8_t value) {
    bitmap.SetPixelFormat(pf8bit);
    bitmap.SetSize(w, h);
    for (int32_t y = 0; y < h; ++y) std::fill_n(bitmap.ScanLine(y), w, value);
}

TEST(QuickOperationTable, HoldsTheEnginesThatExistWithTheirParameters) {
    const TQuickOperation* gamma = FindQuickOperation(7);
    ASSERT_NE(gamma, nullptr);
    EXPECT_EQ(gamma->Routine, TQuickRoutine::ChannelGamma);
    EXPECT_EQ(gamma->A, 2.2);
    EXPECT_EQ(gamma->B, 2.6);
    EXPECT_EQ(FindQuickOperation(15)->A, 0.3);
    EXPECT_EQ(FindQuickOperation(15)->B, 0.6);
    // The float suffix matters: the table holds the quarter turn in float precision, and the
    // nearest double to minus half pi would compare unequal.
    EXPECT_EQ(FindQuickOperation(17)->A, -1.5707964f);
    EXPECT_EQ(FindQuickOperation(11)->Routine, TQuickRoutine::PixelNoise);
    EXPECT_EQ(FindQuickOperation(11)->A, 3);
    EXPECT_EQ(FindQuickOperation(11)->B, 1);
    EXPECT_EQ(FindQuickOperation(22)->Routine, TQuickRoutine::LuminanceNoise);
    EXPECT_EQ(FindQuickOperation(46)->Routine, TQuickRoutine::ChromaNoise);
    EXPECT_EQ(FindQuickOperation(10)->Routine, TQuickRoutine::RemoveRgbNoise);
    EXPECT_EQ(FindQuickOperation(10)->A, 127);
    // The lookup answers null for an id that has no row, so a caller must test the pointer before
    // reading a routine or amount from it.
    for (const int32_t missing : {0, 3, 19, 99})
        EXPECT_EQ(FindQuickOperation(missing), nullptr) << missing;
    EXPECT_EQ(FindQuickOperation(33)->Routine, TQuickRoutine::Watermark);
    // The adjustment engine's corrections and their amounts.
    struct TRow { int32_t id; TQuickRoutine routine; double a; };
    // Several ids share a routine and differ in the amount, as 23, 24 and 25 do with 255, 150 and
    // 80. Amounts are compared exactly, so a changed strength in the table has to be changed here
    // too.
    for (const TRow& r : {TRow{5, TQuickRoutine::AutoSharpen, 0}, TRow{30, TQuickRoutine::QuickFix, 0},
                          TRow{34, TQuickRoutine::QuickFix, 0}, TRow{23, TQuickRoutine::SmartFlash, 255},
                          TRow{24, TQuickRoutine::SmartFlash, 150}, TRow{25, TQuickRoutine::SmartFlash, 80},
                          TRow{26, TQuickRoutine::ReduceHighlights, 255}, TRow{27, TQuickRoutine::ReduceHighlights, 150},
                          TRow{28, TQuickRoutine::ReduceHighlights, 80}, TRow{47, TQuickRoutine::AutoDynamicRange, 0},
                          TRow{49, TQuickRoutine::AutoDecontrast, 0}, TRow{35, TQuickRoutine::ToneInHueRange, 0},
                          TRow{36, TQuickRoutine::ToneInHueRange, 0}, TRow{38, TQuickRoutine::ToneInHueRange, 0},
                          TRow{29, TQuickRoutine::Clarify, 60}}) {
        // The assertion below ends the test at a missing row, before the null pointer could be
        // read.
        const TQuickOperation* op = FindQuickOperation(r.id);
        ASSERT_NE(op, nullptr) << r.id;
        EXPECT_EQ(op->Routine, r.routine) << r.id;
        EXPECT_EQ(op->A, r.a) << r.id;
    }
    // These ids go through ApplyGeometryCommandTo, because they may change the picture's size. 17
    // also has a row in the operation table, which holds its angle, so having a row does not make
    // a command a non-geometry one.
    for (const int32_t id : {16, 17, 18, 48}) EXPECT_TRUE(IsGeometryCommand(id));
    EXPECT_FALSE(IsGeometryCommand(14));
    EXPECT_EQ(FindQuickOperation(kRemoveRedEyeId)->Routine, TQuickRoutine::TintTowardColor);
}

TEST(QuickProcessingRect, WorkAreaOrSelectionBoxShiftedByTheLayerAndClipped) {
    // Right and bottom are exclusive. The area's 50 and 40 are cut to the 30 x 20 bitmap, while
    // its left and top stay.
    EXPECT_EQ(QuickProcessingRect({2, 3, 50, 40}, nullptr, 0, 0, 30, 20), (TRect{2, 3, 30, 20}));
    // The layer's position is subtracted before clipping: 2 - 10 = -8 becomes 0, 3 + 5 = 8 stays,
    // and 50 - 10 = 40 and 40 + 5 = 45 are cut to 30 and 20.
    EXPECT_EQ(QuickProcessingRect({2, 3, 50, 40}, nullptr, 10, -5, 30, 20), (TRect{0, 8, 30, 20}));
    TMaskArray mask(60, 50);
    mask.Fill(0);
    // The mask is indexed column first, then row, the reverse of ScanLine(y)[x]. These two pixels,
    // (5, 7) and (12, 9), span the box {5, 7, 13, 10}, whose right and bottom lie one past the
    // last selected pixel.
    mask[5][7] = mask[12][9] = 1;
    mask[55][45] = 1;  // outside the work area: not counted
    EXPECT_EQ(SelectionBoundsInArea(mask, {0, 0, 50, 40}), (TRect{5, 7, 13, 10}));
    // The selection's box replaces the work area and is then shifted by the layer's position: {5,
    // 7, 13, 10} less 4 on each side gives {1, 3, 9, 6}.
    EXPECT_EQ(QuickProcessingRect({0, 0, 50, 40}, &mask, 4, 4, 30, 20), (TRect{1, 3, 9, 6}));
    mask.Fill(0);
    // A mask with nothing selected yields an empty rectangle, not the whole work area. Only the
    // emptiness is checked, since the coordinates of an empty rectangle carry no meaning here.
    const TRect none = QuickProcessingRect({0, 0, 50, 40}, &mask, 0, 0, 30, 20);
    EXPECT_TRUE(none.Left >= none.Right || none.Top >= none.Bottom);
    // A work area beside the layer leaves nothing to work on.
    const TRect beside = QuickProcessingRect({0, 0, 10, 10}, nullptr, 20, 0, 30, 20);
    EXPECT_GE(beside.Left, beside.Right);
}

TEST(QuickSizeStep, GrowsWithThePictureBetweenOneAndSeven) {
    EXPECT_EQ(QuickSizeStep(100, 100), 1);
    EXPECT_EQ(QuickSizeStep(1000, 700), 2);
    // This case and the next bracket the change from 2 to 3. The next one also shows that a zero
    // height is accepted.
    EXPECT_EQ(QuickSizeStep(2548, 1), 2);
    EXPECT_EQ(QuickSizeStep(2550, 0), 3);
    EXPECT_EQ(QuickSizeStep(6000, 4000), 7);
}

// The width alone does not decide: 1199 x 400 gets a mask radius of 3, while the narrower but
// higher 1000 x 600 gets 4. The blur radius is fractional, hence the tolerance in one of its
// checks.
TEST(ClarifySizes, FollowThePictureSize) {
    EXPECT_EQ(ClarifyMaskRadius(1000, 600), 4);
    EXPECT_NEAR(ClarifyBlurRadius(1000, 600), 1.739, 0.001);
    EXPECT_EQ(ClarifyMaskRadius(4000, 3000), 6);
    EXPECT_EQ(ClarifyBlurRadius(4000, 3000), 2.0);
    EXPECT_EQ(ClarifyMaskRadius(500, 299), 2);
    EXPECT_EQ(ClarifyMaskRadius(1199, 400), 3);
}

// python3's values of both merges for each (m, result, prior): the background rounds (half
// to even, as Python's round) result·(1 − m/255) + prior·m/255, the layer truncates
// ((255 − m)·result + m·prior) div 255.
std::vector<std::pair<int32_t, int32_t>> PythonMerges(const std::string& triples) {
    // Fraction keeps the quotient exact, so the expected values carry no floating-point error. The
    // line break after the import is needed because a for statement cannot follow it on the same
    // line, and Python accepts the trailing comma that the caller leaves in the list.
    const std::string command = "python3 -c \"from fractions import Fraction as F\n"
                                "for m,r,p in [" + triples + "]: print(round(r*(1-F(m,255))+p*F(m,255)), ((255-m)*r+m*p)//255)\"";
    std::vector<std::pair<int32_t, int32_t>> out;
    FILE* pipe = popen(command.c_str(), "r");
    // A failed start gives an empty list, as does a python3 that prints nothing. The caller must
    // compare the number of pairs with its cases before indexing.
    if (!pipe) return out;
    int32_t a, b;
    while (std::fscanf(pipe, "%d %d", &a, &b) == 2) out.emplace_back(a, b);
    pclose(pipe);
    return out;
}

TEST(SelectionMerges, BackgroundRoundsAndLayerTruncatesAsPythonDoes) {
    struct TCase {
        int32_t m, result, prior;
        bool rulesPart;
    };
    // The flag marks cases where the two roundings disagree. For (100, 200, 0) the exact value is
    // 31000 / 255 = 121.57, so the background gets 122 and the layer 121. For (128, 255, 0) it is
    // exactly 127 and both agree.
    const TCase cases[] = {
        {0, 200, 10, false},   {255, 200, 10, false}, {128, 255, 0, false}, {100, 10, 0, false},
        {100, 200, 0, true},   {1, 0, 255, false},    {50, 77, 133, true},  {200, 31, 250, true},
        {128, 0, 255, false},  {254, 255, 0, false},
    };
    // BlendIntoSelection is handed no rectangle, so the shared work area is set to fit the 1 x 1
    // bitmaps. These globals keep their values after the test, which is why each test that blends
    // on the background sets them itself.
    WorkAreaLeft = WorkAreaTop = 0;
    WorkAreaRight = WorkAreaBottom = 1;
    std::string triples;
    for (const TCase& k : cases)
        triples += "(" + std::to_string(k.m) + "," + std::to_string(k.result) + "," + std::to_string(k.prior) + "),";
    const auto expected = PythonMerges(triples);
    // Guards the indexing below: with fewer pairs than cases the loop would compare nothing or
    // only some of them.
    ASSERT_EQ(expected.size(), std::size(cases));
    for (size_t i = 0; i < expected.size(); ++i) {
        const TCase& k = cases[i];
        const auto [background, layer] = expected[i];
        EXPECT_EQ(LayerMergeValue(k.m, k.result, k.prior), layer) << k.m << " " << k.result << " " << k.prior;
        // Checks the table itself, so that it keeps holding cases which can tell rounding from
        // truncation.
        EXPECT_EQ(background != layer, k.rulesPart) << k.m << " " << k.result << " " << k.prior;
        // The background merge through the editing model's selection blend.
        FillBitmap(BackgroundBitmap, pf24bit, 1, 1, [](int32_t, int32_t, int32_t) { return 0; });
        TBitmap result, prior, picture;
        FillBitmap(result, pf24bit, 1, 1, [&](int32_t, int32_t, int32_t) { return k.result; });
        FillBitmap(prior, pf24bit, 1, 1, [&](int32_t, int32_t, int32_t) { return k.prior; });
        GreyPicture(picture, 1, 1, static_cast<uint8_t>(k.m));
        // The blend overwrites its second argument, the result, and reads the prior pixels from
        // the first. Exchanging the two would still compile.
        ASSERT_TRUE(BlendIntoSelection(prior, result, picture));
        EXPECT_EQ(At(result, 0, 0, 1), background) << k.m << " " << k.result << " " << k.prior;
    }
}

TEST(SelectionMerges, BackgroundMergeEqualsTheRoundedFractionForEveryValue) {
    // Every (m, result, prior): result along x, prior along y, one m per pass.
    FillBitmap(BackgroundBitmap, pf24bit, 256, 256, [](int32_t, int32_t, int32_t) { return 0; });
    WorkAreaLeft = WorkAreaTop = 0;
    WorkAreaRight = WorkAreaBottom = 256;
    TBitmap prior, picture;
    FillBitmap(prior, pf24bit, 256, 256, [](int32_t, int32_t y, int32_t) { return y; });
    for (int32_t m = 0; m < 256; ++m) {
        // Built anew for every weight because the blend writes into it; prior is only read and can
        // serve all 256 passes.
        TBitmap result;
        FillBitmap(result, pf24bit, 256, 256, [](int32_t x, int32_t, int32_t) { return x; });
        GreyPicture(picture, 256, 256, static_cast<uint8_t>(m));
        ASSERT_TRUE(BlendIntoSelection(prior, result, picture));
        // The exact value is a whole number divided by 255. As 255 is odd it can never end in one
        // half, so the rule for halves does not matter here and the long double sum only has to
        // fall on the right side, at least 1/510 away.
        for (int32_t y = 0; y < 256; ++y)
            for (int32_t x = 0; x < 256; ++x)
                ASSERT_EQ(result.ScanLine(y)[3 * x + 1], Round(x * (1 - m / 255.0L) + y * m / 255.0L)) << m << " " << x << " " << y;
    }
}

// The mask decides first and the grey picture second. The picture holds 100 everywhere, even at
// the selected pixel, so the full 200 found there can come only from the mask.
TEST(SelectionMerges, LayerMergeKeepsTheResultInsideTheSelectionAndOutsideTheRectangle) {
    TBitmap result, prior, picture;
    FillBitmap(result, pf24bit, 4, 1, [](int32_t, int32_t, int32_t) { return 200; });
    FillBitmap(prior, pf24bit, 4, 1, [](int32_t, int32_t, int32_t) { return 0; });
    GreyPicture(picture, 6, 1, 100);
    TMaskArray mask(6, 1);
    mask.Fill(0);
    mask[3][0] = 1;  // picture column 3 = layer column 1 (offset 2)
    // The rectangle is in layer coordinates, while mask and picture are in picture coordinates and
    // are read at the layer position plus the offset. Layer column 3 would be picture column 5,
    // but the rectangle ends before it.
    MergeSelectionOnLayer(result, prior, picture, mask, {0, 0, 3, 1}, 2, 0);
    EXPECT_EQ(At(result, 0, 0, 0), 121);  // 155·200 div 255
    EXPECT_EQ(At(result, 1, 0, 0), 200);  // selected
    EXPECT_EQ(At(result, 2, 0, 0), 121);
    EXPECT_EQ(At(result, 3, 0, 0), 200);  // outside the rectangle
}

// Each test starts with a patterned 20 x 12 target, an untouched copy to compare with, and a
// context whose work area covers the whole picture. The context only points to pix, so pix has to
// live as long as the context is used.
class QuickCommands : public ::testing::Test {
protected:
    void SetUp() override {
        Pattern(target, 20, 12);
        original.Assign(target);
        context.WorkArea = {0, 0, 20, 12};
        context.PixEngine = &pix;
    }
    Tmypix pix;
    TBitmap target, original;
    TQuickContext context;
};

TEST_F(QuickCommands, NegativeMatchesImageMagickInsideTheWorkAreaOnly) {
    TTestFolder folder;
    WritePnmFile(PpmFromBitmap(target), folder / "in.ppm");
    // The slash binds tighter than the plus, so each file path is complete before the command's
    // text is joined to it. ImageMagick negates the whole picture; the loop below picks its pixels
    // only inside the work area.
    RunTool("convert", "imagemagick", "convert " + folder / "in.ppm" + " -negate " + folder / "neg.ppm");
    TBitmap negated;
    BitmapFromPnm(ReadPnmFile(folder / "neg.ppm"), negated);
    context.WorkArea = {5, 2, 15, 9};
    ApplyQuickCommandTo(target, false, 14, context);
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 20; ++x) {
            const bool inside = x >= 5 && x < 15 && y >= 2 && y < 9;
            ASSERT_EQ(At(target, x, y, 1), At(inside ? negated : original, x, y, 1)) << x << "," << y;
        }
}

TEST_F(QuickCommands, RemoveRedEyeTintsTheWorkAreaTowardTheCurrentColour) {
    context.WorkArea = {3, 1, 17, 10};
    context.CurrentColor = 0x3050D0;
    ApplyQuickCommandTo(target, false, kRemoveRedEyeId, context);
    TBitmap expected;
    expected.Assign(original);
    // The colour and the work area are passed directly to the engine, which pins down that the
    // command adds no step of its own. The last check rules out that both sides simply did
    // nothing.
    pix.TintSoftLight(0x3050D0, expected, 3, 1, 17, 10);
    EXPECT_EQ(PixelBytes(target), PixelBytes(expected));
    EXPECT_NE(PixelBytes(target), PixelBytes(original));
}

TEST_F(QuickCommands, GammaStepsAndGrayscaleUseTheirTables) {
    ApplyQuickCommandTo(target, false, 6, context);  // factor 2.4 over 2.2 darkens
    TBitmap expected;
    expected.Assign(original);
    pix.ApplyChannelGamma(expected, 0, 0, 20, 12, 2.2, 2.4, 2.4, 2.4);
    EXPECT_EQ(PixelBytes(target), PixelBytes(expected));
    // Runs on the picture that the gamma step has already changed. That does no harm, as only the
    // equality of the three channels is checked, not their level.
    ApplyQuickCommandTo(target, false, 15, context);
    for (int32_t x = 0; x < 20; ++x) {
        EXPECT_EQ(At(target, x, 3, 0), At(target, x, 3, 2));
        EXPECT_EQ(At(target, x, 3, 1), At(target, x, 3, 2));
    }
}

TEST_F(QuickCommands, RemoveRgbNoiseBlendsHalfOfTheFilteredWorkArea) {
    context.WorkArea = {4, 2, 16, 10};
    ApplyQuickCommandTo(target, false, 10, context);
    TBitmap filtered;
    filtered.Assign(original);
    // The filter runs on the full picture with the rectangle as an argument, not on a cropped
    // copy, so the expected pixels come from the same call conditions as the command's.
    Tbitmapeditor().EdgePreservingBlur(&filtered, TRect{4, 2, 16, 10}, 5.0f);
    int32_t changed = 0;
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 20; ++x)
            for (int32_t c = 0; c < 3; ++c) {
                const bool inside = x >= 4 && x < 16 && y >= 2 && y < 10;
                const int32_t a = At(original, x, y, c);
                // The table's amount of 127 is the filtered picture's weight out of 255, and the
                // division truncates. An original 100 and a filtered 60 give (12800 + 7620) / 255
                // = 80.
                const int32_t want = inside ? (a * 128 + 127 * At(filtered, x, y, c)) / 255 : a;
                ASSERT_EQ(At(target, x, y, c), want) << x << "," << y;
                changed += want != a;
            }
    // Without a changed pixel the comparison would also hold for a filter that does nothing.
    EXPECT_GT(changed, 0);
}

// 48 is a geometry command, which only ApplyGeometryCommandTo carries out; on this path it must
// leave the picture alone. 0 and 3 have no row in the table.
TEST_F(QuickCommands, IdsWithoutAnEngineChangeNothing) {
    // 33 without the watermark options open has nothing to draw.
    for (const int32_t id : {0, 3, 33, 48, 1000}) ApplyQuickCommandTo(target, false, id, context);
    EXPECT_EQ(PixelBytes(target), PixelBytes(original));
}

TEST_F(QuickCommands, AddWatermarkDrawsThroughTheWindowWithItsLinesExpanded) {
    context.CurrentFileName = "/photos/Beach 01.JPG";
    TBitmap* drawnOn = nullptr;
    std::vector<std::string> lines = {"<<filename>>", "Holiday", "<<FileName>>"};
    // The drawing is left to a callback, which receives the target itself and a function that
    // expands one line. Comparing the address afterwards shows that no temporary copy was handed
    // over.
    context.DrawWatermark = [&](TBitmap& t, const std::function<std::string(const std::string&)>& expand) {
        drawnOn = &t;
        // Only the first two lines pass through expand: one is replaced by the file name without
        // its folder, the other has no placeholder and must come back unchanged. The third stays
        // as it was written.
        for (size_t i = 0; i < 2; ++i) lines[i] = expand(lines[i]);
    };
    ApplyQuickCommandTo(target, false, 33, context);
    EXPECT_EQ(drawnOn, &target);
    EXPECT_EQ(lines, (std::vector<std::string>{"Beach 01.JPG", "Holiday", "<<FileName>>"}));
}

TEST_F(QuickCommands, OnALayerTheWorkAreaIsShiftedByTheLayerPosition) {
    context.WorkArea = {10, 0, 40, 40};
    // Columns 10 to 40 of the picture become 5 to 35 of the layer, cut at its width of 20. Column
    // 4 is thus the last one left alone and column 5 the first one negated.
    context.OffsetX = 5;  // layer columns 5.. lie in the work area
    ApplyQuickCommandTo(target, true, 14, context);
    EXPECT_EQ(At(target, 4, 0, 0), At(original, 4, 0, 0));
    EXPECT_EQ(At(target, 5, 0, 0), 255 - At(original, 5, 0, 0));
}

TEST_F(QuickCommands, WithASelectionTheBackgroundKeepsThePixelsOutsideIt) {
    // The background merge works with the shared bitmap and work area, so both must match the
    // target's 20 x 12 before the command runs.
    BackgroundBitmap.Assign(target);
    WorkAreaLeft = WorkAreaTop = 0;
    WorkAreaRight = 20;
    WorkAreaBottom = 12;
    TMaskArray mask(20, 12);
    mask.Fill(0);
    TBitmap picture;
    GreyPicture(picture, 20, 12, 255);  // 255: not selected
    for (int32_t x = 3; x < 8; ++x)
        for (int32_t y = 2; y < 6; ++y) {
            // The mask and the grey picture describe the same selection in opposite senses: 1 in
            // the mask goes with 0 in the picture. They must be set together.
            mask[x][y] = 1;
            picture.ScanLine(y)[x] = 0;
        }
    context.SelectionMask = &mask;
    context.SelectionPicture = &picture;
    ApplyQuickCommandTo(target, false, 14, context);
    EXPECT_EQ(At(target, 3, 2, 0), 255 - At(original, 3, 2, 0));
    EXPECT_EQ(At(target, 8, 2, 0), At(original, 8, 2, 0));
    EXPECT_EQ(At(target, 0, 0, 0), At(original, 0, 0, 0));
}

TEST_F(QuickCommands, CopyProcessDrawCommandsWorkOnTheProcessingRectangle) {
    // The layer lies at (6, 0): the work area (6..20) is the layer's columns 0..14.
    context.WorkArea = {6, 0, 20, 12};
    context.OffsetX = 6;
    TBitmap dark;
    FillBitmap(dark, pf24bit, 20, 12, [](int32_t x, int32_t, int32_t) { return 40 + x; });
    // Replaces the fixture's copy, so that the comparisons below refer to the dark picture and not
    // to the pattern.
    original.Assign(dark);
    ApplyQuickCommandTo(dark, true, 31, context);
    // Equalize sees only those columns, as a picture of their own, and its result goes back there.
    TBitmap part;
    part.Assign(original);
    // Equalizing a crop of 14 x 12 keeps columns 14 to 19 out of the histogram. Equalizing the
    // whole picture and copying a part of it back would give other values.
    pix.CropToRect(part, 0, 0, 14, 12);
    TImvoraProc proc;
    proc.SetAttachedBitmap(&part);
    proc.HistAutoEqualize();
    // The processor works in place on the attached bitmap, so part now holds the expected pixels;
    // it is detached before they are read.
    proc.SetAttachedBitmap(nullptr);
    bool changed = false;
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 20; ++x)
            for (int32_t c = 0; c < 3; ++c) {
                ASSERT_EQ(At(dark, x, y, c), At(x < 14 ? part : original, x, y, c)) << x << "," << y;
                changed |= At(dark, x, y, c) != At(original, x, y, c);
            }
    EXPECT_TRUE(changed);
}

TEST_F(QuickCommands, AutomaticLevelsMeasureTheWholePictureAndColorsMixInTheGreyWorldBalance) {
    // A dull picture whose left part differs from the rest: the bounds come from all of it.
    // Large enough for the clip counts of the luminance bounds to reach a pixel.
    FillBitmap(target, pf24bit, 64, 48, [](int32_t x, int32_t y, int32_t c) { return 50 + x + 2 * y + 9 * c; });
    original.Assign(target);
    context.WorkArea = {10, 8, 50, 40};
    // Id 1 is compared with the levels taken from luminance, id 20 with those taken for each
    // channel separately.
    for (const auto& [id, luminance] : {std::pair{1, true}, std::pair{20, false}}) {
        TBitmap expected, result;
        expected.Assign(original);
        result.Assign(original);
        if (luminance)
            pix.AutoLevelsLuminance(expected, 10, 8, 50, 40, 100, false, nullptr);
        else
            pix.AutoLevelsPerChannel(expected, 10, 8, 50, 40, 100, false, nullptr);
        ApplyQuickCommandTo(result, false, id, context);
        EXPECT_EQ(PixelBytes(result), PixelBytes(expected)) << id;
        EXPECT_NE(PixelBytes(result), PixelBytes(original)) << id;
    }
    // Auto Colors: the levelled picture counts for 45 %, its grey-world balance for 55 %.
    TBitmap levelled, balanced;
    levelled.Assign(original);
    pix.AutoLevelsPerChannel(levelled, 10, 8, 50, 40, 100, false, nullptr);
    balanced.Assign(levelled);
    // Cropped after levelling and before balancing: the levels are measured on the whole picture,
    // but the grey-world averages come from the work area alone. Another order would change the
    // expected values.
    pix.CropToRect(balanced, 10, 8, 50, 40);
    TImvoraProc proc;
    proc.SetAttachedBitmap(&balanced);
    proc.WhiteBalance_GrayWorld();
    proc.SetAttachedBitmap(nullptr);
    ApplyQuickCommandTo(target, false, 2, context);
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x)
            for (int32_t c = 0; c < 3; ++c) {
                const bool inside = x >= 10 && x < 50 && y >= 8 && y < 40;
                // The balanced picture is only 40 x 32, so it is read with the work area's corner
                // subtracted, and only for pixels inside.
                const int32_t b = inside ? At(balanced, x - 10, y - 8, c) : 0;
                // Equals 0.45 times the levelled value plus 0.55 times the balanced one: 200 and
                // 100 give 0.45 x 100 + 100 = 145.
                const int32_t expected =
                    inside ? RoundSmall(0.45 * (At(levelled, x, y, c) - b) + b) : At(original, x, y, c);
                ASSERT_EQ(At(target, x, y, c), expected) << x << "," << y << " " << c;
            }
}

TEST(RotateWithAlpha, QuarterTurnsSwapTheSizeAndTurnTheTransparencyAlong) {
    Tmypix pix;
    TBitmap colour, alpha;
    Pattern(colour, 9, 4);
    alpha.SetPixelFormat(pf8bit);
    pix.SetGrayPalette(alpha);
    alpha.SetSize(9, 4);
    // Every pixel gets its own value, as the rows add less than 20, and the largest, 163, fits a
    // byte. A corner's value therefore tells where it came from.
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 9; ++x) alpha.ScanLine(y)[x] = static_cast<uint8_t>(x * 20 + y);
    TQuickContext context;
    context.PixEngine = &pix;
    ApplyGeometryCommandTo(colour, &alpha, 16, true, context);  // 90° left
    ASSERT_EQ(colour.Width(), 4);
    ASSERT_EQ(colour.Height(), 9);
    ASSERT_EQ(alpha.PixelFormat(), pf8bit);
    ASSERT_EQ(alpha.Width(), 4);
    ASSERT_EQ(alpha.Height(), 9);
    // Turned left, the top-right corner (8, 0) comes to the top-left.
    EXPECT_EQ(alpha.ScanLine(0)[0], 8 * 20 + 0);
    // The bottom-left corner (0, 3) comes to the bottom-right. Together with the check above, this
    // tells a left turn from a right turn and from a mirrored one.
    EXPECT_EQ(alpha.ScanLine(8)[3], 0 * 20 + 3);
}

// A white picture with a patterned block: columns 7..18 and rows 4..13.
void FramedBlock(TBitmap& bitmap) {
    // The remainder by 200 keeps the block below 255, so no pixel of it can pass for the white
    // border and the trimmed box is exactly 12 x 10 at (7, 4).
    FillBitmap(bitmap, pf24bit, 30, 20, [](int32_t x, int32_t y, int32_t c) {
        const bool block = x >= 7 && x <= 18 && y >= 4 && y <= 13;
        return block ? (x * 37 + y * 91 + c * 53 + 11) % 200 : 255;
    });
}

TEST(AutoCrop, CutsAUniformBorderAsImageMagickTrimsIt) {
    Tmypix pix;
    TBitmap picture, original;
    FramedBlock(picture);
    original.Assign(picture);
    TTestFolder folder;
    WritePnmFile(PpmFromBitmap(picture), folder / "in.ppm");
    // The format prints the box that trimming would keep, as width x height + left + top, so the
    // expected crop is confirmed by a separate tool before the command is tried.
    RunTool("convert", "imagemagick", "convert " + folder / "in.ppm" + " -format '%@' info: > " + folder / "trim.txt");
    std::ifstream in(folder / "trim.txt");
    std::string trim;
    std::getline(in, trim);
    ASSERT_EQ(trim, "12x10+7+4");

    TQuickContext context;
    context.PixEngine = &pix;
    context.WorkArea = {0, 0, 30, 20};
    // The returned point is how far a layer has to move so that its content stays in place. The
    // background reports no movement although 7 columns and 4 rows were cut off.
    EXPECT_EQ(ApplyGeometryCommandTo(picture, nullptr, 48, false, context), (TPoint{0, 0}));  // the background stays put
    ASSERT_EQ(picture.Width(), 12);
    ASSERT_EQ(picture.Height(), 10);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 12; ++x) ASSERT_EQ(At(picture, x, y, 1), At(original, x + 7, y + 4, 1));

    // Content that reaches every edge, and an empty search rectangle, change nothing.
    const std::vector<uint8_t> cropped = PixelBytes(picture);
    EXPECT_EQ(AutoCropTo(picture, nullptr, {0, 0, 12, 10}, 0, pix), (TPoint{0, 0}));
    // Left equals right here, so there is no column to search; the picture is kept, not cut to
    // nothing.
    EXPECT_EQ(AutoCropTo(picture, nullptr, {5, 5, 5, 9}, 0, pix), (TPoint{0, 0}));
    EXPECT_EQ(PixelBytes(picture), cropped);
}

TEST(AutoCrop, OnALayerTheTransparencyIsCutAlongAndTheLayerMovesByTheContentCorner) {
    Tmypix pix;
    TBitmap colour, alpha;
    FramedBlock(colour);
    alpha.SetPixelFormat(pf8bit);
    pix.SetGrayPalette(alpha);
    alpha.SetSize(30, 20);
    // The remainder by 8 keeps the values within a byte: the largest is 29 + 30 x 7 = 239. The
    // content's corner (7, 4) holds 7 + 120 = 127, which must become the first pixel of the cut
    // transparency.
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 30; ++x) alpha.ScanLine(y)[x] = static_cast<uint8_t>(x + 30 * (y % 8));
    TQuickContext context;
    context.PixEngine = &pix;
    // The layer lies at (100, 50) on the picture; the work area covers all of it.
    context.OffsetX = 100;
    context.OffsetY = 50;
    context.WorkArea = {90, 40, 200, 200};
    EXPECT_EQ(ApplyGeometryCommandTo(colour, &alpha, 48, true, context), (TPoint{7, 4}));
    ASSERT_EQ(colour.Width(), 12);
    ASSERT_EQ(alpha.Width(), 12);
    ASSERT_EQ(alpha.Height(), 10);
    EXPECT_EQ(alpha.ScanLine(0)[0], 7 + 30 * 4);
    // A work area that leaves out the layer's left part searches only what it covers.
    FramedBlock(colour);
    context.WorkArea = {110, 40, 200, 200};  // layer columns 10..
    // The search starts at column 10, inside the block, so 10 to 18 remain: 9 columns, and the
    // layer moves by 10. No transparency is passed, as alpha is already cut to 12 x 10 and no
    // longer matches the redrawn colour picture.
    EXPECT_EQ(ApplyGeometryCommandTo(colour, nullptr, 48, true, context), (TPoint{10, 4}));
    EXPECT_EQ(colour.Width(), 9);
}

}  // namespace
