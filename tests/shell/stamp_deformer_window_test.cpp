// The object stamp and the deformer on the running editor's canvas: a scripted pointer path
// through the pointer source and a stepped drag timer, then the working picture compared
// with the engines run on the picture as it was at the press.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <cstring>
#include <string>

#include "editing/brush_masks.h"
#include "editing/document.h"
#include "editing/editor_helpers.h"
#include "editing/layer_files.h"
#include "editing/stamp_deformer.h"
#include "editing/tools_settings.h"
#include "editing/undo_ring.h"
#include "editing/window/canvas_pointer.h"
#include "editing/window/canvas_tool_state.h"
#include "shell/canvas_image.h"
#include "shell/editor_state.h"
#include "shell/main_window.h"
#include "shell/view_mapping.h"
#include "started_window.h"
#include "window_snapshot.h"

namespace {

uint8_t Blue(const TBitmap& b, int32_t x, int32_t y) { return b.ScanLine(y)[3 * x]; }
uint8_t Red(const TBitmap& b, int32_t x, int32_t y) { return b.ScanLine(y)[3 * x + 2]; }

bool SamePixels(const TBitmap& a, const TBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int32_t y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.ScanLine(y), b.ScanLine(y), 3 * static_cast<size_t>(a.Width())) != 0) return false;
    return true;
}

class StampDeformerCanvas : public ::testing::Test {
protected:
    void SetUp() override {
        window = StartTestWindow();
        window->resize(900, 700);
        window->show();
        QApplication::processEvents();
        window->Timer1->SetStepped(true);
        ResetCanvasToolState();
        SelectionActive = false;
        SnapToGrid = false;
        SetPointerSource([this] { return fPointer; });
    }
    void TearDown() override {
        SetPointerSource({});
        ClipCursor(std::nullopt);
        WaitForUndoSaves();
        StopTestWindow(window);
        ToolsSettings = TToolsSettings{};
        CurrentTool = 1;
    }
    // A picture whose blue channel tells the column and green the row.
    void Open(int32_t w, int32_t h) {
        TBitmap picture;
        picture.SetPixelFormat(pf24bit);
        picture.SetSize(w, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                uint8_t* p = picture.ScanLine(y) + 3 * x;
                p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y), p[2] = 40;
            }
        window->NewProjectFromBitmap(picture);
        QApplication::processEvents();
        ASSERT_TRUE(PictureLoaded);
        CopyBitmapInto(BackgroundBitmap, fOriginal);
    }
    QPoint View(TPoint p) {
        return {ImageToScreenXRound(static_cast<float>(p.X)), ImageToScreenYRound(static_cast<float>(p.Y))};
    }
    void PointTo(TPoint picture) {
        const QPoint g = window->Image1->mapToGlobal(View(picture));
        fPointer = {g.x(), g.y()};
    }
    void Press(TPoint at) {
        PointTo(at);
        QTest::mousePress(window->Image1, Qt::LeftButton, {}, View(at));
    }
    void Tick(TPoint at) {
        PointTo(at);
        window->Timer1->Step();
    }
    void Release(TPoint at) {
        PointTo(at);
        QTest::mouseRelease(window->Image1, Qt::LeftButton, {}, View(at));
        WaitForUndoSaves();
    }
    void Snapshot(const char* name) {
        QApplication::processEvents();
        SaveWindowPng(*window, std::string(ZT_REVIEW_DIR) + "/" + name + ".png");
    }

    std::unique_ptr<TFormMain_Zarvo> window;
    TPoint fPointer;
    TBitmap fOriginal;
};

TEST_F(StampDeformerCanvas, TheDeformerPinchesFromThePressPictureWithAnAmountThatGrowsEveryTick) {
    Open(160, 120);
    window->SetWorkArea({0, 0, 70, 120});  // the deformer does not keep to the work area
    CurrentTool = 34;
    ToolSettings.DeformIntensity = 7;
    ToolSettings.DeformType = 0;
    ToolsSettings.DeformRadius.Position = 50;
    Press({80, 60});
    EXPECT_DOUBLE_EQ(BrushIntensity, 7);
    // Each tick at one place reads the picture of the press, so they do not compound: after
    // the second the picture is one pinch of round(7 + 50 / 30) = 9.
    Tick({80, 60});
    TBitmap expected;
    CopyBitmapInto(fOriginal, expected);
    DeformAt(7, 50, 0, TDeformKind::Pinch, {fOriginal, expected, 80, 60});
    EXPECT_TRUE(SamePixels(BackgroundBitmap, expected)) << "first tick, amount 7";
    // The centre takes its colour from 3.5 pixels out along its ray.
    EXPECT_NE(Blue(BackgroundBitmap, 80, 60), 80);
    Tick({80, 60});
    EXPECT_NEAR(BrushIntensity, 7 + 2 * 50 / 30.0, 1e-9);
    CopyBitmapInto(fOriginal, expected);
    DeformAt(9, 50, 0, TDeformKind::Pinch, {fOriginal, expected, 80, 60});
    EXPECT_TRUE(SamePixels(BackgroundBitmap, expected)) << "second tick, amount 9";
    // The radius is read at every tick.
    ToolsSettings.DeformRadius.Position = 20;
    Tick({40, 60});
    DeformAt(10, 20, 0, TDeformKind::Pinch, {fOriginal, expected, 40, 60});
    EXPECT_TRUE(SamePixels(BackgroundBitmap, expected)) << "third tick, radius 20";
    Release({40, 60});
    EXPECT_TRUE(SamePixels(BackgroundBitmap, expected)) << "the release keeps the deformation";
    EXPECT_EQ(Blue(BackgroundBitmap, 80, 10), 80) << "50 away nothing moves";
    Snapshot("canvas_deformer");
    window->Undo2Click();
    EXPECT_TRUE(SamePixels(BackgroundBitmap, fOriginal));
}

TEST_F(StampDeformerCanvas, TheStampPrintsTheCurrentObjectAlongTheDragInsideTheWorkArea) {
    Open(160, 120);
    // A 10 x 6 red object whose mask leaves its top row out.
    TBitmap object;
    object.SetPixelFormat(pf24bit);
    object.SetSize(20, 6);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 20; ++x) {
            uint8_t* p = object.ScanLine(y) + 3 * x;
            const uint8_t m = y == 0 ? 255 : 0;
            if (x < 10) p[0] = 0, p[1] = 0, p[2] = 255;
            else p[0] = p[1] = p[2] = m;
        }
    SaveObjectBitmap(object);
    window->SetWorkArea({0, 0, 100, 120});
    CurrentTool = 33;
    ToolSettings.StampOpacity = 100;
    ToolSettings.StampDistance = 0;
    Press({30, 40});
    // Prints at (30, 40) cover columns 25..34 and rows 37..42 (top row masked out).
    Tick({30, 40});
    EXPECT_EQ(Red(BackgroundBitmap, 25, 38), 255);
    EXPECT_EQ(Red(BackgroundBitmap, 34, 42), 255);
    EXPECT_EQ(Red(BackgroundBitmap, 30, 37), 40) << "masked out";
    EXPECT_EQ(Red(BackgroundBitmap, 24, 40), 40);
    EXPECT_EQ(Red(BackgroundBitmap, 35, 40), 40);
    // A print reaching past the work area's right edge (100) stops there.
    Tick({98, 80});
    EXPECT_EQ(Red(BackgroundBitmap, 99, 80), 255);
    EXPECT_EQ(Red(BackgroundBitmap, 100, 80), 40);
    EXPECT_EQ(Red(BackgroundBitmap, 102, 80), 40);
    Release({98, 80});
    EXPECT_EQ(Red(BackgroundBitmap, 30, 40), 255) << "the release keeps the prints";
    Snapshot("canvas_object_stamp");
    window->Undo2Click();
    EXPECT_TRUE(SamePixels(BackgroundBitmap, fOriginal));
}

TEST_F(StampDeformerCanvas, DecreasingPrintsShrinkFromPrintToPrint) {
    Open(160, 120);
    TBitmap object;
    object.SetPixelFormat(pf24bit);
    object.SetSize(40, 20);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            uint8_t* p = object.ScanLine(y) + 3 * x;
            if (x < 20) p[0] = 255, p[1] = 0, p[2] = 0;
            else p[0] = p[1] = p[2] = 0;
        }
    SaveObjectBitmap(object);
    CurrentTool = 33;
    ToolSettings.StampOpacity = 100;
    ToolSettings.StampDistance = 0;
    ToolSettings.StampVarySize = true;
    ToolSettings.StampFxOrder = 1;
    ToolSettings.StampGraduality = 50;  // S falls by round(50 / 5) = 10 at every print
    Press({40, 40});
    EXPECT_EQ(StampSizePercent, 100);
    Tick({40, 40});
    EXPECT_EQ(StampSizePercent, 90);
    // 90 %: 18 x 18 centred at (40, 40): columns 31..48.
    EXPECT_EQ(Red(BackgroundBitmap, 31, 40), 0);
    EXPECT_EQ(Red(BackgroundBitmap, 48, 40), 0);
    EXPECT_EQ(Red(BackgroundBitmap, 30, 40), 40);
    EXPECT_EQ(Red(BackgroundBitmap, 49, 40), 40);
    for (int i = 0; i < 9; ++i) Tick({100, 40});
    EXPECT_EQ(StampSizePercent, 0);
    Tick({100, 80});
    // Held at 10 %: 2 x 2 at (100, 80), columns 99..100.
    EXPECT_EQ(Red(BackgroundBitmap, 99, 79), 0);
    EXPECT_EQ(Red(BackgroundBitmap, 100, 80), 0);
    EXPECT_EQ(Red(BackgroundBitmap, 98, 80), 40);
    EXPECT_EQ(Red(BackgroundBitmap, 101, 80), 40);
    Release({100, 80});
}

}  // namespace
