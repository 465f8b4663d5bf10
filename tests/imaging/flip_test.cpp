/*
 * Tests operations that change a picture in place: mirroring, reordering the colour bytes and 3x3
 * filtering of gray pictures. Mirroring is checked twice, by coordinates and against the Netpbm
 * tool pamflip. The filters come from a global preset list that exists only between the start-up
 * and shut-down calls, so a test that indexes it calls start-up first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/color_ops.h"
#include "imaging/filter_presets.h"
#include "imaging/flip.h"
#include "imaging/ie_bitmap.h"
#include "ops_test_util.h"
#include "pnm_test_util.h"
#include "temp_folder.h"

TEST(FlipIEBitmap, MirrorsEveryKindPixelByPixel) {
    for (TIEPixelKind kind : {ie1g, ie8p, ie8g, ie16gray, ie24RGB, ie32f, ieCMYK, ieRGB48, ieCIELab, ie32bgrx})
        for (TIEFlipDirection direction : {fdHorizontal, fdVertical}) {
            SCOPED_TRACE(testing::Message() << int(kind) << " " << int(direction));
            // At one bit per pixel, a row of ten ends inside its second byte, so mirroring cannot
            // simply reverse whole bytes.
            auto source = RandomPicture(10, 5, kind, 13);
            auto flipped = CopyOf(*source);
            // A new alpha channel is opaque, so the single 9 can be followed: it moves to (9, 0)
            // or (0, 4) with its pixel.
            flipped->GetAlphaChannel()->SetPixel8(0, 0, 9);
            FlipIEBitmap(*flipped, direction);
            for (int32_t y = 0; y < 5; ++y)
                for (int32_t x = 0; x < 10; ++x) {
                    const int32_t sx = direction == fdHorizontal ? 9 - x : x, sy = direction == fdVertical ? 4 - y : y;
                    ASSERT_EQ(PixelBytes(*flipped, x, y), PixelBytes(*source, sx, sy)) << x << "," << y;
                }
            EXPECT_EQ(flipped->GetAlphaPixel(direction == fdHorizontal ? 9 : 0, direction == fdVertical ? 4 : 0), 9);
            if (kind == ie8p) {
                EXPECT_EQ(flipped->GetPaletteColor(77), source->GetPaletteColor(77));
            }
        }
}

TEST(FlipIEBitmap, AgreesWithPamflip) {
    TPrivateTempFolder folder;
    for (const auto& [kind, ext] : {std::pair{ie1g, "pbm"}, std::pair{ie8g, "pgm"}, std::pair{ie24RGB, "ppm"}})
        for (const auto& [direction, option] : {std::pair{fdHorizontal, "-lr"}, std::pair{fdVertical, "-tb"}}) {
            SCOPED_TRACE(testing::Message() << ext << " " << option);
            auto source = RandomPicture(13, 7, kind, 17);
            const std::string in = folder.Path() + "in." + ext, out = folder.Path() + "out." + ext;
            ASSERT_TRUE(WritePnm(*source, in));
            ASSERT_TRUE(RunNetpbm("pamflip", option, in, out));
            auto expected = ReadPnm(out);
            ASSERT_TRUE(expected);
            // The flip overwrites source, so the input file for pamflip has to be written before
            // this.
            FlipIEBitmap(*source, direction);
            EXPECT_TRUE(SamePixels(*source, *expected));
        }
}

TEST(ReorderRGBChannels, TakesEachByteFromTheNamedOne) {
    TIEBitmap picture(2, 2, ie24RGB);
    picture.Fill(RGB(1, 2, 3));  // bytes 3, 2, 1
    TProgressLog log;
    // Letters name the source of each stored byte and may be lower case. The first byte takes red,
    // 1, then green, 2, then blue, 3. With two rows, progress is reported as 0 and 50.
    ReorderRGBChannels(picture, "rgb", nullptr, log.Event());
    EXPECT_EQ(picture.GetPixel24(1, 1), (TBGRTriple{1, 2, 3}));
    EXPECT_EQ(log.values, (std::vector<int32_t>{0, 50}));
    ReorderRGBChannels(picture, "BGR", nullptr, nullptr);
    EXPECT_EQ(picture.GetPixel24(1, 1), (TBGRTriple{1, 2, 3}));
    // A channel may be named twice. From the bytes 1, 2, 3 the order takes green, green, blue,
    // which is 2, 2, 1.
    ReorderRGBChannels(picture, "GGB", nullptr, nullptr);
    EXPECT_EQ(picture.GetPixel24(0, 0), (TBGRTriple{2, 2, 1}));
    ReorderRGBChannels(picture, "XY", nullptr, nullptr);  // not an order: unchanged
    EXPECT_EQ(picture.GetPixel24(0, 0), (TBGRTriple{2, 2, 1}));
}

TEST(FilterPresets, AreFilledAtStartUpInTheirOrder) {
    StartUpImvoraProc();
    EXPECT_EQ(FilterPresetNames, (std::vector<std::string>{"None", "Blur", "Edges", "Emboss", "High Pass 1",
                                                           "High Pass 2", "High Pass 3", "Low Pass 1", "Low Pass 2"}));
    ASSERT_EQ(FilterPresets.size(), 9u);
    EXPECT_EQ(FilterPresets[8].Divisor, 16);
    EXPECT_EQ(FilterPresets[3].Weights[3], -1);
    EXPECT_NE(RawClipboardFormat, 0u);
    const uint32_t format = RawClipboardFormat;
    StartUpImvoraProc();
    EXPECT_EQ(RawClipboardFormat, format);
    EXPECT_EQ(FilterPresets.size(), 9u);
    ShutDownImvoraProc();
    EXPECT_TRUE(FilterPresets.empty());
    // The list is global and was just emptied, so it is filled again for whatever runs next.
    StartUpImvoraProc();
}

TEST(Convolve3x3Gray, UsesTheOriginalNeighbourhoodWithEdgesRepeated) {
    StartUpImvoraProc();
    TIEBitmap gray(4, 3, ie8g);
    gray.Fill(0);
    gray.SetPixel8(1, 1, 90);
    // The filter has to read unchanged pixels: (1, 1) is rewritten before (2, 2) is reached, and
    // by then would no longer supply its 90.
    Convolve3x3Gray(gray, FilterPresets[1], 0, 0, 4, 3);  // "Blur"
    // Every pixel whose neighbourhood holds (1, 1) gets 90 div 9; (0, 0) sees it once too.
    EXPECT_EQ(gray.GetPixel8(0, 0), 10);
    EXPECT_EQ(gray.GetPixel8(2, 2), 10);
    EXPECT_EQ(gray.GetPixel8(3, 0), 0);
    // Edges: the absolute value of the weighted sum.
    TIEBitmap step(3, 1, ie8g);
    step.Fill(100);
    step.SetPixel8(2, 0, 0);
    Convolve3x3Gray(step, FilterPresets[2], 0, 0, 3, 1);
    EXPECT_EQ(step.GetPixel8(0, 0), 0);     // a flat neighbourhood
    EXPECT_EQ(step.GetPixel8(1, 0), 255);   // |3 * 100 + 3 * 0 ... - 8 * 100| = 300, limited
    // The last column is repeated to the right, so only the left one counts: |3 * 100 - 8 * 0| =
    // 300, limited to 255.
    EXPECT_EQ(step.GetPixel8(2, 0), 255);
    // Only the area changes.
    TIEBitmap part(4, 1, ie8g);
    part.Fill(50);
    part.SetPixel8(0, 0, 0);
    TFilterKernel zero;
    zero.Divisor = 0;  // counts as 1
    // The last two arguments are exclusive end coordinates, not a size: x runs from 1 up to but
    // not including 2, so pixel 2 keeps its 50.
    Convolve3x3Gray(part, zero, 1, 0, 2, 1);
    EXPECT_EQ(part.GetPixel8(1, 0), 0);
    EXPECT_EQ(part.GetPixel8(2, 0), 50);
}
