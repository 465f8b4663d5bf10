// The shape commit and the paint bucket in the running editor lay the current texture and
// the current gradient: the texture as the Texture window prepares it (inverted, coloured),
// the gradient's ramp for gradient replace and its stops for the local gradient; texture mode
// without a texture tells the user and changes nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSlider>
#include <array>
#include <filesystem>

#include "editing/brush_masks.h"
#include "editing/current_gradient.h"
#include "editing/document.h"
#include "editing/retouch_mixers.h"
#include "editing/texture_state.h"
#include "editing/tools.h"
#include "editing/tools_settings.h"
#include "editing/window/canvas_tool_state.h"
#include "editing/window/tool_engines.h"
#include "editing/window/tools_area.h"
#include "effects/mypix.h"
#include "io/editor/picture_loader.h"
#include "platform/streams.h"
#include "scripted_dialogs.h"
#include "shell/editor_state.h"
#include "shell/main_window.h"
#include "shell/projects_area.h"
#include "shell/services/app_paths.h"
#include "started_window.h"

namespace fs = std::filesystem;

namespace {

// Commits rectangles and a bucket fill in a started editor and compares single pixels of
// BackgroundBitmap with colours worked out in the test. SetUp opens a 60 x 40 picture whose pixels
// follow a formula and puts the drawing settings into a known state; a test then sets
// CurrentPaintMode with its texture or gradient and calls CommitRectangle or FillOrReplaceColor.
// Those settings are globals, so TearDown resets many of them for the next test. Bgr reads a pixel
// as three bytes in the order blue, green, red, and so needs a 24-bit bitmap.
std::array<uint8_t, 3> Bgr(const TBitmap& b, int32_t x, int32_t y) {
    const uint8_t* p = b.ScanLine(y) + 3 * x;
    return {p[0], p[1], p[2]};
}

class ShapePaint : public ::testing::Test {
protected:
    void SetUp() override {
        window = StartTestWindow();
        ResetCanvasToolState();
        SelectionActive = false;
        TBitmap picture;
        picture.SetPixelFormat(pf24bit);
        picture.SetSize(60, 40);
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 60; ++x) {
                uint8_t* p = picture.ScanLine(y) + 3 * x;
                // Green tells the column and red the row without leaving the byte range: green
                // runs from 60 to 119 and red from 200 down to 122.
                p[0] = 40, p[1] = static_cast<uint8_t>(60 + x), p[2] = static_cast<uint8_t>(200 - 2 * y);
            }
        window->ProjectsArea().NewProjectFromBitmap(picture);
        QApplication::processEvents();
        ASSERT_TRUE(PictureLoaded);
        ToolsSettings.Filled = true;
        ToolsSettings.UseBrush = false;
        ToolsSettings.Antialias = false;
        FillMode = 0;
        PenSize = 1;
        TextureScale = 100;
    }
    void TearDown() override {
        fs::remove(ActualTextureFile);
        TextureInverted = TextureColored = false;
        TextureScale = 100;
        CurrentGradient = DefaultGradient();
        // Follows the assignment, so that what is derived from the gradient, such as the ramp,
        // goes back to the default too.
        GradientChanged(nullptr);
        CurrentPaintMode = 0;
        ToolsSettings = {};
        StopTestWindow(window);
        CurrentTool = 1;
    }
    // A 5 x 3 texture of distinct colours as the current texture.
    static void WriteTexture() {
        TBitmap texture;
        texture.SetPixelFormat(pf24bit);
        texture.SetSize(5, 3);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 5; ++x) {
                uint8_t* p = texture.ScanLine(y) + 3 * x;
                p[0] = static_cast<uint8_t>(20 * x), p[1] = static_cast<uint8_t>(90 + 50 * y),
                p[2] = static_cast<uint8_t>(250 - 30 * x - 10 * y);
            }
        texture.SaveToFile(ActualTextureFile);
    }
    // Repeats WriteTexture's formula with the coordinates wrapped at 5 and 3, counted from the
    // picture's origin and not from the shape's corner: (17, 13) falls on texture pixel (2, 1),
    // which is 40, 140, 180.
    static std::array<uint8_t, 3> TexturePixel(int32_t x, int32_t y) {
        return {static_cast<uint8_t>(20 * (x % 5)), static_cast<uint8_t>(90 + 50 * (y % 3)),
                static_cast<uint8_t>(250 - 30 * (x % 5) - 10 * (y % 3))};
    }
    // The release of a rectangle dragged from d to g, as the mouse handling leaves it.
    static void CommitRectangle(TPoint d, TPoint g) {
        CurrentTool = 24;
        MouseDownX = d.X, MouseDownY = d.Y;
        DragX = g.X, DragY = g.Y;
        // Emptied first, so the stream holds one copy of the picture as it is just before this
        // commit, with any earlier rectangle of the test in it.
        UndoBackgroundStream->Clear();
        StoreBitmapInStream(BackgroundBitmap, *UndoBackgroundStream);
        CommitShape();
    }
    // Two stops, red to blue.
    static void RedToBlue() {
        // The stops' bytes are in the order blue, green, red, so {0, 0, 255} is the red one.
        CurrentGradient.Colors = {{0, 0, 255}, {255, 0, 0}};
        CurrentGradient.Widths = {50, 50};
        CurrentGradient.Amounts = {100, 100};
        GradientChanged(nullptr);
    }

    std::unique_ptr<TFormMain_Zarvo> window;
};

TEST_F(ShapePaint, ARectangleInTextureModeLaysTheCurrentTextureAsTheTextureWindowPreparesIt) {
    WriteTexture();
    CurrentPaintMode = 1;
    // Full intensity with the normal blend replaces the pixels, so the texture's bytes can be
    // expected unmixed.
    window->ToolsArea().Slider_TextureIntensity->setValue(100);
    TextureBlendMode = TBlendMode::Normal;
    CommitRectangle({10, 8}, {30, 20});
    for (const TPoint p : {TPoint{10, 8}, TPoint{17, 13}, TPoint{29, 19}, TPoint{23, 9}})
        EXPECT_EQ(Bgr(BackgroundBitmap, p.X, p.Y), TexturePixel(p.X, p.Y)) << p.X << "," << p.Y;
    // Just past the rectangle's right side, where SetUp's colour remains: green 60 + 31 = 91, red
    // 200 - 2 * 13 = 174.
    EXPECT_EQ(Bgr(BackgroundBitmap, 31, 13), (std::array<uint8_t, 3>{40, 91, 174}));

    // Inverted and coloured as the Texture window says.
    TextureInverted = true;
    CommitRectangle({40, 8}, {50, 20});
    for (const TPoint p : {TPoint{40, 8}, TPoint{44, 13}, TPoint{49, 19}}) {
        const std::array<uint8_t, 3> t = TexturePixel(p.X, p.Y);
        // For (44, 13) the texture pixel is (4, 1), that is 80, 140, 120, which inverts to 175,
        // 115, 135.
        EXPECT_EQ(Bgr(BackgroundBitmap, p.X, p.Y),
                  (std::array<uint8_t, 3>{uint8_t(255 - t[0]), uint8_t(255 - t[1]), uint8_t(255 - t[2])}));
    }
    TextureInverted = false;
    TextureColored = true;
    TextureColor = 0x2080F0;
    TBitmap coloured;
    PrepareTextureBitmap(coloured, ActualTextureFile, false, true);
    CommitRectangle({10, 25}, {30, 35});
    // Makes sure that the colouring changes the texture at all; otherwise the comparison below
    // would also accept the plain one.
    EXPECT_NE(Bgr(coloured, 2, 1), TexturePixel(2, 1));
    for (const TPoint p : {TPoint{10, 25}, TPoint{22, 31}})
        EXPECT_EQ(Bgr(BackgroundBitmap, p.X, p.Y), Bgr(coloured, p.X % 5, p.Y % 3)) << p.X << "," << p.Y;
}

TEST_F(ShapePaint, TextureModeWithoutATextureTellsTheUserAndLeavesThePicture) {
    TScriptedDialogs dialogs;
    // The answer is queued before the commit, whose message box would otherwise count as an
    // unexpected dialog.
    dialogs->Answer(mrOk);
    fs::remove(ActualTextureFile);
    CurrentPaintMode = 1;
    TBitmap before;
    before.Assign(BackgroundBitmap);
    CommitRectangle({10, 8}, {30, 20});
    EXPECT_EQ(dialogs->MessageTexts(), (std::vector<std::string>{"Select a texture first from textures dialog"}));
    for (const TPoint p : {TPoint{10, 8}, TPoint{20, 14}})
        EXPECT_EQ(Bgr(BackgroundBitmap, p.X, p.Y), Bgr(before, p.X, p.Y));
}

TEST_F(ShapePaint, GradientModesLayTheCurrentGradient) {
    RedToBlue();
    // Gradient replace at full strength: each pixel becomes the ramp's entry of its mean.
    CurrentPaintMode = 12;
    window->ToolsArea().Slider_RetouchIntensity->setValue(100);
    GradientBlendMode = TBlendMode::Normal;
    TBitmap before;
    before.Assign(BackgroundBitmap);
    CommitRectangle({10, 8}, {30, 20});
    for (const TPoint p : {TPoint{10, 8}, TPoint{25, 17}}) {
        const std::array<uint8_t, 3> o = Bgr(before, p.X, p.Y);
        // The whole-number mean picks the ramp entry: (10, 8) is 40, 70, 184, the sum 294 gives
        // 98, and entry 98 starts at byte 294.
        const size_t a = (o[0] + o[1] + o[2]) / 3;
        EXPECT_EQ(Bgr(BackgroundBitmap, p.X, p.Y),
                  (std::array<uint8_t, 3>{GradientRamp[3 * a], GradientRamp[3 * a + 1], GradientRamp[3 * a + 2]}));
    }
    EXPECT_GT(GradientRamp[3 * 100 + 2], 0);  // red to blue, not the empty ramp

    // The local gradient is laid over the shape's grown box: red at its left edge, blue at its right.
    CurrentPaintMode = 13;
    CommitRectangle({10, 25}, {50, 35});
    // The corner box grown by twice the pen plus 2 (right and bottom exclusive here).
    const TRect box{10 - 4, 25 - 4, 50 + 4 + 1, 35 + 4 + 1};
    TBitmap expected;
    // Starts from the picture before the first rectangle. That one was dragged down to row 20 and
    // the box, with pen size 1, starts at row 21, so the pixels compared below are not affected by
    // it.
    expected.Assign(before);
    PixelLibrary().FillMultiGradient(expected, box, box, CurrentGradient, GradientCenter, GradientAngle,
                                     TBlendMode::Normal, TGradientInterpolation::Straight, GradientType);
    for (const TPoint p : {TPoint{10, 25}, TPoint{30, 30}, TPoint{49, 34}})
        EXPECT_EQ(Bgr(BackgroundBitmap, p.X, p.Y), Bgr(expected, p.X, p.Y)) << p.X << "," << p.Y;
    EXPECT_GT(Bgr(BackgroundBitmap, 10, 30)[2], 200);
    EXPECT_GT(Bgr(BackgroundBitmap, 49, 30)[0], 200);
}

TEST_F(ShapePaint, ThePaintBucketLaysTheCurrentTexture) {
    WriteTexture();
    TBitmap flat;
    flat.SetPixelFormat(pf24bit);
    flat.SetSize(30, 20);
    for (int32_t y = 0; y < 20; ++y) std::fill_n(flat.ScanLine(y), flat.RowLength(), uint8_t{77});
    window->ProjectsArea().NewProjectFromBitmap(flat);
    QApplication::processEvents();
    CurrentTool = 28;
    CurrentPaintMode = 1;
    // Zero tolerance is enough, since every pixel is 77, 77, 77: the fill from (4, 4) reaches both
    // far corners, and (29, 19) takes texture pixel (4, 1).
    ToolsSettings.FillTolerance.Position = 0;
    MouseDownX = 4, MouseDownY = 4;
    FillOrReplaceColor();
    for (const TPoint p : {TPoint{0, 0}, TPoint{13, 7}, TPoint{29, 19}})
        EXPECT_EQ(Bgr(BackgroundBitmap, p.X, p.Y), TexturePixel(p.X, p.Y)) << p.X << "," << p.Y;
}

}  // namespace
