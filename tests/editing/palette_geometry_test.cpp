// The floating palettes' geometry: the wide-screen height, rolling and the drag step.
#include <gtest/gtest.h>

#include "editing/palette_geometry.h"

namespace {

TEST(PaletteGeometry, WideScreensTakeRoundedNinetySixAndAHalfPercent) {
    struct Case {
        int32_t height, screen, expected;
    };
    const Case cases[] = {
        {300, 910, 300},   // not wider than 910: as designed
        {300, 911, 290},   // 289.5 rounds to even
        {100, 1920, 96},   // 96.5 rounds to even
        {500, 1280, 482},  // 482.5 rounds to even
        {431, 1920, 416},  // 415.915
    };
    for (const Case& c : cases)
        EXPECT_EQ(PaletteFullClientHeight(c.height, c.screen), c.expected) << c.height << " on " << c.screen;
}

TEST(PaletteGeometry, RollingTogglesBetweenFullAndRolledHeights) {
    const int32_t full = 300, rolled = 20 + kRolledPaletteMargin;
    int32_t h = full;
    h = ToggledClientHeight(h, full, rolled, TRollTest::FromFullHeight);
    EXPECT_EQ(h, 24);
    h = ToggledClientHeight(h, full, rolled, TRollTest::FromFullHeight);
    EXPECT_EQ(h, full);
    // Any height but the full one counts as rolled up: the click restores the full height.
    EXPECT_EQ(ToggledClientHeight(250, full, rolled, TRollTest::FromFullHeight), full);
    // The Gradients window tests its rolled height instead: any other height rolls up.
    EXPECT_EQ(ToggledClientHeight(250, full, 22, TRollTest::FromRolledHeight), 22);
    EXPECT_EQ(ToggledClientHeight(22, full, 22, TRollTest::FromRolledHeight), full);
}

TEST(PaletteGeometry, DragMovesByTheMousesStepOnTheScreen) {
    EXPECT_EQ(CaptionDragTarget({100, 50}, {410, 305}, {400, 300}), (TPoint{110, 55}));
    EXPECT_EQ(CaptionDragTarget({100, 50}, {390, 290}, {400, 300}), (TPoint{90, 40}));
}

}  // namespace
