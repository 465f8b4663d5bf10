// Fitting forms to the screen and the interface colour: the factor and font table by screen
// size, pixels per inch and kind of form, the positions, and the colour's lightening and shades.
#include "shell/services/screen_adjust.h"

#include <gtest/gtest.h>

#include "shell/services/settings_store.h"
#include "user_folders.h"

namespace {

// The tables feed screen sizes and colours to the fitting and colour functions and compare the
// results with worked values. A form's scale is the screen size over its design size, here 800 by
// 600, times a reduction factor that depends on the screen and the kind of form. The colour test
// goes further than pure calculation: setting the interface colour updates the canvas shades and
// writes to the settings store.
struct ScaleCase {
    int32_t w, h, ppi;
    TFormKind kind;
    double e;
    int32_t font;
};

TEST(FormScale, FactorAndFontFollowTheScreenAndTheKindOfForm) {
    const ScaleCase cases[] = {
        {800, 600, 96, TFormKind::Other, 1, 8},        {900, 650, 96, TFormKind::Other, 1, 8},
        {1024, 768, 96, TFormKind::MainWindow, 0.84, 8}, {1024, 768, 96, TFormKind::Other, 0.8, 8},
        {1024, 768, 96, TFormKind::ToolWindow, 0.8, 8}, {1280, 1024, 96, TFormKind::ToolWindow, 0.72, 10},
        {1280, 1024, 96, TFormKind::MainWindow, 0.76, 10}, {1280, 1024, 96, TFormKind::Other, 0.76, 10},
        {2048, 1536, 96, TFormKind::Other, 0.76, 11},  {1920, 1200, 96, TFormKind::Other, 0.76, 10},
        {2048, 1536, 150, TFormKind::Other, 0.76, 9},  {1280, 1024, 200, TFormKind::Other, 0.76, 8},
        {880, 660, 96, TFormKind::Other, 1, 8},
    };
    for (const ScaleCase& c : cases) {
        const TFormScale s = ComputeFormScale(c.w, c.h, 800, 600, false, true, c.kind, c.ppi);
        EXPECT_DOUBLE_EQ(s.E, c.e) << c.w << "x" << c.h;
        EXPECT_EQ(s.FontSize, c.font) << c.w << "x" << c.h << " at " << c.ppi;
        // For the main window at 1024 by 768 this is 1.28 x 0.84 = 1.0752, the scale used again in
        // the position test below.
        EXPECT_DOUBLE_EQ(s.Sx, c.w / 800.0 * c.e);
        EXPECT_DOUBLE_EQ(s.Sy, c.h / 600.0 * c.e);
    }
    // Without reduce the factor stays 1; keepSize keeps the font at 8.
    EXPECT_DOUBLE_EQ(ComputeFormScale(1280, 1024, 800, 600, false, false, TFormKind::Other, 96).E, 1);
    EXPECT_EQ(ComputeFormScale(2048, 1536, 800, 600, true, true, TFormKind::Other, 96).FontSize, 8);
}

// The gain stays below a half so that whole positions do not move at scale 1: with a full half, 17
// would become 17.5 and round to the even 18. Extents get no such gain.
TEST(FormScale, PositionsGainAlmostHalfAPixelBeforeRounding) {
    EXPECT_EQ(ScaledPosition(1.0, 17), 17);      // 17.49 stays 17
    EXPECT_EQ(ScaledPosition(1.024, 100), 103);  // 102.90
    EXPECT_EQ(ScaledPosition(1.0752, 10), 11);   // 11.28
    EXPECT_EQ(ScaledExtent(1.0752, 75), 81);     // 80.64
    EXPECT_EQ(ScaledExtent(0.5, 5), 2);          // 2.5 to even
}

TEST(InterfaceColour, DarkColoursAreLightenedAndTheCanvasShadesFollow) {
    // The private folders must be in place before the first SetInterfaceColor, which saves the
    // colour.
    TTestUserFolders folders;
    struct Case {
        TColor in, out;
    };
    // Light grey and white stay as they are, black rises to 180 in each channel, and channels that
    // would pass 255 stop there.
    const Case cases[] = {{RGB(192, 192, 192), RGB(192, 192, 192)}, {RGB(0, 0, 0), RGB(180, 180, 180)},
                          {RGB(0, 0, 255), RGB(180, 180, 255)},     {RGB(100, 150, 200), RGB(226, 250, 255)},
                          {RGB(255, 255, 255), RGB(255, 255, 255)}};
    for (const Case& c : cases) EXPECT_EQ(LightenedInterfaceColor(c.in), c.out) << std::hex << c.in;
    // The system's button face becomes its RGB value first.
    SetInterfaceColor(clBtnFace);
    // The mask drops the top byte. The comparison holds only while the system's button face is
    // light enough to be left unchanged.
    EXPECT_EQ(InterfaceColor, ColorToRGB(clBtnFace) & 0x00FFFFFF);
    SetInterfaceColor(RGB(200, 100, 50));  // luma 130: lightened to (272.8 -> 255, 226.4, 203.6)
    EXPECT_EQ(InterfaceColor, RGB(255, 226, 204));
    EXPECT_EQ(RegReadInteger("Interface", "skin_color", 0), static_cast<int32_t>(RGB(255, 226, 204)));
    EXPECT_EQ(CanvasColorBright, InterfaceColor);
    // The shades come from the lightened colour, not from the one passed in: red is 0.6 x 255 =
    // 153, not 0.6 x 200 = 120.
    EXPECT_EQ(CanvasColorMedium, RGB(153, 136, 122));  // 0.6 x: 153, 135.6, 122.4
    EXPECT_EQ(CanvasColorDark, RGB(76, 68, 61));       // 0.3 x: 76.5 to even, 67.8, 61.2
    EXPECT_EQ(CanvasColorOfMode(1), CanvasColorMedium);
    EXPECT_EQ(CanvasColorOfMode(2), CanvasColorDark);
    // A mode outside the known ones, such as 7, falls back to the bright shade.
    EXPECT_EQ(CanvasColorOfMode(7), CanvasColorBright);
    SkinColorMode = 2;
    SaveSkinColorMode();
    // Clearing the mode between saving and loading proves that the 2 comes from the store.
    SkinColorMode = 0;
    LoadSkinColorMode();
    EXPECT_EQ(SkinColorMode, 2);
    // The mode is a global, so it is put back for the tests that follow.
    SkinColorMode = 0;
}

}  // namespace
