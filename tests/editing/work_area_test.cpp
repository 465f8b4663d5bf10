// Where each work-area command puts the work area, as rectangles in a picture.
#include <gtest/gtest.h>

#include <functional>

#include "editing/work_area.h"

namespace {

// The command is held as a function and run in the loop, so that a failure is reported with the
// text of its own case.
struct TCase {
    const char* what;
    std::function<TRect()> make;
    TRect expected;
};

void PrintTo(const TRect& r, std::ostream* os) { *os << "(" << r.Left << "," << r.Top << "," << r.Right << "," << r.Bottom << ")"; }

TEST(WorkArea, CommandsPlaceAndSizeTheArea) {
    // An odd remainder is cut down: (200 - 101) div 2 = 49, and for the exact size 10 + (100 - 41)
    // div 2 = 39. Growing moves every side, so 10 adds 20 to the width, and it does not clip: the
    // left edge comes out at -10.
    const TPictureSize p200{200, 100}, p300{300, 300}, p1000{1000, 800};
    // A ratio follows the area's orientation, and a square area counts as portrait: 300 / 1.5 =
    // 200 wide, from 50 to 250. If the result would leave the picture, the side that hits the edge
    // leads instead. From (100, 700) a width of 400 needs 267 rows, but only 100 are left, so the
    // width becomes 150. For 16:9, 1000 / 1.7777778 is cut to 562 rows, which start at (800 - 562)
    // div 2 = 119.
    const TCase cases[] = {
        {"centre: (200 - 101) div 2", [&] { return CenterWorkArea({3, 10, 104, 30}, p200, true, true); },
         {49, 40, 150, 60}},
        {"centre horizontally", [&] { return CenterWorkArea({3, 10, 104, 30}, p200, true, false); }, {49, 10, 150, 30}},
        {"centre vertically", [&] { return CenterWorkArea({3, 10, 104, 30}, p200, false, true); }, {3, 40, 104, 60}},
        {"align left", [&] { return AlignWorkArea({50, 10, 80, 30}, p200, TWorkAreaSide::Left); }, {0, 10, 30, 30}},
        {"align right", [&] { return AlignWorkArea({50, 10, 80, 30}, p200, TWorkAreaSide::Right); }, {170, 10, 200, 30}},
        {"align top", [&] { return AlignWorkArea({50, 10, 80, 30}, p200, TWorkAreaSide::Top); }, {50, 0, 80, 20}},
        {"align bottom", [&] { return AlignWorkArea({50, 10, 80, 30}, p200, TWorkAreaSide::Bottom); }, {50, 80, 80, 100}},
        {"exact size around the centre", [] { return WorkAreaOfSize({10, 10, 110, 60}, 41, 20); }, {39, 25, 80, 45}},
        {"increase", [] { return GrowWorkArea({0, 30, 50, 60}, 10, 20); }, {-10, 10, 60, 80}},
        {"decrease", [] { return GrowWorkArea({0, 30, 50, 60}, -10, -5); }, {10, 35, 40, 55}},
        {"square keeps the corner", [&] { return SquareWorkArea({20, 10, 120, 50}, p200); }, {20, 10, 60, 50}},
        {"square of the whole width is centred", [&] { return SquareWorkArea({0, 10, 200, 50}, p200); }, {80, 30, 120, 70}},
        {"3:2 on a whole square picture is portrait and centred",
         [&] { return WorkAreaOfRatio({0, 0, 300, 300}, p300, 1.5f); }, {50, 0, 250, 300}},
        {"16:9 across the width is centred vertically",
         [&] { return WorkAreaOfRatio({0, 0, 1000, 500}, p1000, 1.7777778f); }, {0, 119, 1000, 681}},
        {"4:3 in a landscape area keeps the corner",
         [&] { return WorkAreaOfRatio({100, 100, 500, 200}, p1000, 1.3333334f); }, {100, 100, 500, 400}},
        {"a ratio below 1 counts as its inverse",
         [&] { return WorkAreaOfRatio({100, 100, 500, 200}, p1000, 0.75f); }, {100, 100, 500, 400}},
        {"landscape held by the picture's bottom",
         [&] { return WorkAreaOfRatio({100, 700, 500, 750}, p1000, 1.5f); }, {100, 700, 250, 800}},
        {"portrait held by the picture's right edge",
         [&] { return WorkAreaOfRatio({900, 100, 950, 700}, p1000, 1.5f); }, {900, 100, 1000, 250}},
        {"a wide proportion keeps the width", [] { return WorkAreaOfProportion({10, 20, 110, 220}, 2.0); },
         {10, 20, 110, 70}},
        {"a tall proportion keeps the height", [] { return WorkAreaOfProportion({10, 20, 110, 220}, 0.25); },
         {10, 20, 60, 220}},
    };
    for (const TCase& c : cases) EXPECT_EQ(c.make(), c.expected) << c.what;
}

TEST(WorkArea, ClippingKeepsToThePictureAndRefusesAnEmptyArea) {
    // Right and Bottom may equal the picture's size, being one past the last pixel, and a single
    // pixel is still an area. The refused ones have no width or height, are inverted, or lie
    // wholly to the right of the picture or above it.
    const TPictureSize picture{200, 100};
    EXPECT_EQ(ClipWorkArea({-10, 10, 60, 80}, picture), (TRect{0, 10, 60, 80}));
    EXPECT_EQ(ClipWorkArea({150, -5, 260, 130}, picture), (TRect{150, 0, 200, 100}));
    EXPECT_EQ(ClipWorkArea({5, 5, 6, 6}, picture), (TRect{5, 5, 6, 6}));
    for (const TRect& empty : {TRect{10, 10, 10, 50}, TRect{10, 50, 40, 40}, TRect{40, 10, 20, 50},
                               TRect{250, 10, 300, 50}, TRect{10, -40, 50, -1}})
        EXPECT_FALSE(ClipWorkArea(empty, picture).has_value());
}


TEST(LayerCrop, KeepsThePartOfTheLayerInsideTheWorkArea) {
    // The area is in picture pixels and the result in the layer's own: subtract the layer's
    // corner, then clip to its size. In the first row 50 - 100 = -50 becomes 0 and 150 - 100 = 50
    // stays. With the corner at (-10, -20), an area from (0, 0) starts at layer pixel (10, 20). An
    // area starting at 300 gives 200, the layer's width, which leaves nothing.
    const struct { TRect area; TPoint at; TPictureSize size; std::optional<TRect> kept; } cases[] = {
        // Before the layer's corner: its first 50 x 50 pixels, and it stays where it is.
        {{50, 50, 150, 150}, {100, 100}, {200, 200}, TRect{0, 0, 50, 50}},
        // Inside: from (20, 30) on, so the layer moves to the work area's corner.
        {{120, 130, 400, 400}, {100, 100}, {200, 200}, TRect{20, 30, 200, 200}},
        {{0, 0, 50, 50}, {100, 100}, {200, 200}, std::nullopt},       // wholly before the layer
        {{400, 400, 500, 500}, {100, 100}, {200, 200}, std::nullopt}, // wholly after it
        {{300, 0, 500, 500}, {100, 100}, {200, 200}, std::nullopt},   // touching its right edge
        {{0, 0, 1000, 1000}, {-10, -20}, {200, 200}, TRect{10, 20, 200, 200}},  // off the picture: cut away
        {{0, 0, 60, 70}, {-10, -20}, {200, 200}, TRect{10, 20, 70, 90}},
    };
    for (const auto& c : cases) {
        const std::optional<TRect> kept = LayerCropRectangle(c.area, c.at, c.size);
        EXPECT_EQ(kept.has_value(), c.kept.has_value()) << c.area.Left << ", " << c.area.Top;
        // Both must hold a value before they are read; a mismatch has already been reported by the
        // line before.
        if (kept && c.kept) EXPECT_EQ(*kept, *c.kept) << c.area.Left << ", " << c.area.Top;
    }
}

TEST(LayerCrop, TheWholePictureIsTheOnlyAreaTheBackgroundCannotBeCroppedTo) {
    EXPECT_TRUE(WorkAreaIsWholePicture({0, 0, 40, 30}, {40, 30}));
    // One pixel less on a single side is enough to make it a real crop.
    EXPECT_FALSE(WorkAreaIsWholePicture({1, 0, 40, 30}, {40, 30}));
    EXPECT_FALSE(WorkAreaIsWholePicture({0, 0, 40, 29}, {40, 30}));
}

}  // namespace
