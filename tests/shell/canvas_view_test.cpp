// The canvas: the coordinate mapping, the layout arithmetic, the zoom's tables, and the
// view buffer at every kind of zoom checked pixel by pixel (at whole-number zooms against
// ImageMagick's -sample), driven through the picture bar's controls.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "../test_tools.h"
#include "editing/document.h"
#include "editing/layer_files.h"
#include "platform/vcl_canvas.h"
#include "scripted_dialogs.h"
#include "shell/canvas_image.h"
#include "shell/editor_state.h"
#include "shell/main_window.h"
#include "shell/canvas_view.h"
#include "shell/services/app_paths.h"
#include "shell/view_layout.h"
#include "shell/view_mapping.h"
#include "shell/zoom.h"
#include "user_folders.h"
#include "window_snapshot.h"

namespace {

constexpr TColor kCanvasGrey = RGB(162, 162, 162);

// One set of values serves both axes, so the X and Y functions can be checked against the same
// state.
struct TMappingState {
    double zoom;
    // With 0 the offset places the picture, with 1 the scroll position does. The mapping tests use
    // 7 as a mode that is neither.
    uint8_t mode;
    int32_t offset, scroll;
};

// The mapping functions take no state as arguments; they read these globals. A test has to call
// this before converting anything, or it works with what the previous test left behind.
void SetAxes(const TMappingState& s) {
    ZoomFactor = s.zoom;
    ViewModeX = ViewModeY = s.mode;
    PictureOffsetX = PictureOffsetY = s.offset;
    ScrollX = ScrollY = s.scroll;
}

TEST(ViewMapping, ConvertsBothWaysWithTheOffCentreHalfPixel) {
    // In mode 0 the offset is taken off, the rest is divided by the zoom, and 0.499 is subtracted:
    // (10 - 10) / 1 - 0.499 rounds to 0. With a full 0.5, screen pixel 11 would give 0.5, which
    // rounds to the even 0 instead of 1.
    SetAxes({1.0, 0, 10, 0});
    EXPECT_FLOAT_EQ(ScreenToImageX(10), -0.499f);
    EXPECT_EQ(ScreenToImageXRound(10), 0);
    EXPECT_FLOAT_EQ(ScreenToImageY(15), 4.501f);
    EXPECT_EQ(ScreenToImageYRound(15), 5);
    EXPECT_EQ(OffsetViewX(5), 15);
    // In mode 1 the scroll position is added instead of taking an offset off: 0 / 2 + 100 - 0.499
    // is 99.501. The way back adds the 0.499 before scaling, so column 100 lands at (100 - 100 +
    // 0.499) * 2 = 0.998.
    SetAxes({2.0, 1, 0, 100});
    EXPECT_FLOAT_EQ(ImageToScreenX(100), 0.998f);
    EXPECT_EQ(ImageToScreenXRound(100), 1);
    EXPECT_FLOAT_EQ(ScreenToImageX(0), 99.501f);
    EXPECT_EQ(ScreenToImageXRound(0), 100);
    // Layer coordinates are image coordinates less the layer's own position: 99.501 - 30 is 69.501
    // and rounds to 70. A layer starting at -30 gives 129.501, hence 130.
    EXPECT_EQ(ScreenToLayerXRound(30, 0), 70);
    EXPECT_FLOAT_EQ(ScreenToLayerY(30, 0), 69.501f);
    EXPECT_EQ(ScreenToLayerYRound(30, 0), 70);
    EXPECT_EQ(ScreenToLayerYRound(-30, 0), 130);
    EXPECT_FLOAT_EQ(HalfPixelOnScreen(), 0.998f);
    EXPECT_EQ(HalfPixelOnScreenRound(), 1);
    // The result is stored in single precision before it is rounded, halves to even:
    // 3.001f + 0.499 is 3.49999993 in extended precision but 3.5f stored, which gives 4;
    // 2.001f likewise gives 2.5f and 2.
    SetAxes({1.0, 0, 0, 0});
    EXPECT_EQ(ImageToScreenXRound(3.001f), 4);
    EXPECT_EQ(ImageToScreenXRound(2.001f), 2);
    // A mode that is neither 0 nor 1 gives a plain 0 in both directions, whatever the zoom, offset
    // and scroll hold.
    ViewModeX = 7;
    EXPECT_EQ(ScreenToImageX(50), 0.0f);
    EXPECT_EQ(ImageToScreenX(50), 0.0f);
}

TEST(ViewMapping, AngleRunsFromDownThroughRightUpAndLeft) {
    constexpr float kPi = std::numbers::pi_v<float>;
    // The angle is that of the first point as seen from the second, with y growing downwards: (5,
    // 10) lies straight below (5, 0) and gives 0, and a point to the right gives a quarter turn.
    EXPECT_EQ(AngleBetweenPoints(5, 10, 5, 0), 0.0f);
    EXPECT_FLOAT_EQ(AngleBetweenPoints(10, 5, 0, 5), kPi / 2);
    EXPECT_FLOAT_EQ(AngleBetweenPoints(5, 0, 5, 10), kPi);
    EXPECT_FLOAT_EQ(AngleBetweenPoints(0, 5, 10, 5), 3 * kPi / 2);
    EXPECT_NEAR(AngleBetweenPoints(10, 10, 0, 0), kPi / 4, 1e-6);
    EXPECT_NEAR(AngleBetweenPoints(0, 10, 10, 0), 7 * kPi / 4, 1e-6);
    // Two equal points have no direction; the result is defined as 0.
    EXPECT_EQ(AngleBetweenPoints(3, 3, 3, 3), 0.0f);
    // Each quadrant with a step of 2 across and 1 down, so that + a and - a differ.
    const double a = std::atan(0.5), half = std::numbers::pi / 2;
    EXPECT_NEAR(AngleBetweenPoints(2, 1, 0, 0), half - a, 1e-6);
    EXPECT_NEAR(AngleBetweenPoints(2, 0, 0, 1), half + a, 1e-6);
    EXPECT_NEAR(AngleBetweenPoints(0, 1, 2, 0), 3 * half + a, 1e-6);
    EXPECT_NEAR(AngleBetweenPoints(0, 0, 2, 1), 3 * half - a, 1e-6);
}

TEST(ViewMapping, ZoomedCopyTouchesOnlyViewPixelsOverThePicture) {
    TBitmap source, view;
    source.SetPixelFormat(pf24bit);
    source.SetSize(4, 3);
    // Each source pixel gets its own value, from 1 at the top left to 111 at the bottom right.
    // None is 0, so a 0 in the view means that the copy did not write there.
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x) std::fill_n(source.ScanLine(y) + 3 * x, 3, static_cast<uint8_t>(10 * (y * 4 + x) + 1));
    view.SetPixelFormat(pf24bit);
    view.Canvas().Brush.Color = RGB(0, 0, 0);
    view.SetSize(20, 12);
    // Zoom 2, scrolled so that picture column -2 sits at the view's left edge.
    SetAxes({2.0, 1, 0, -2});
    // The rectangle reaches past the view on all four sides, so the copy has to clip it to the
    // view as well as to the picture.
    CopyZoomedRect({-5, -5, 40, 40}, view, source);
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 20; ++x) {
            // At zoom 2 and scroll -2, view column 4 is the first to show picture column 0 (4 / 2
            // - 2) and column 11 the last to show column 3. The 4 x 3 picture therefore covers
            // columns 4 to 11 and rows 4 to 9 of the view, and the rest must stay 0.
            const int32_t sx = x / 2 - 2, sy = y / 2 - 2;
            const uint8_t expected = sx >= 0 && sx < 4 && sy >= 0 && sy < 3 ? 10 * (sy * 4 + sx) + 1 : 0;
            ASSERT_EQ(view.ScanLine(y)[3 * x], expected) << x << "," << y;
        }
}

// ---- layout ----

TViewLayoutInput Area(int32_t w, int32_t h, int32_t pw, int32_t ph, double zoom, bool centered = true) {
    // Scroll positions and ruler visibility keep the defaults of TViewLayoutInput; a test that
    // needs others sets them on the returned value.
    TViewLayoutInput in;
    in.AreaWidth = w;
    in.AreaHeight = h;
    in.RulerHeight = in.RulerWidth = 24;
    in.HScrollBarHeight = in.VScrollBarWidth = 15;
    in.PictureWidth = pw;
    in.PictureHeight = ph;
    in.Zoom = zoom;
    in.Centered = centered;
    return in;
}

TEST(ViewLayout, SmallPictureIsCentredWithTheSpareSpaceDivTwo) {
    TViewLayout l = ComputeViewLayout(Area(801, 600, 400, 301, 1.0));
    EXPECT_EQ(l.ViewModeX, 0);
    EXPECT_EQ(l.ViewModeY, 0);
    // (801 - 400) / 2 is 200.5 and (600 - 301) / 2 is 149.5; integer division drops the half, so
    // the odd pixel goes to the right and bottom margins.
    EXPECT_EQ(l.PictureOffsetX, 200);
    EXPECT_EQ(l.PictureOffsetY, 149);
    // Right and Bottom are the last pixels inside: 200 + 400 - 1 = 599. Width sums over this
    // rectangle therefore need a + 1.
    EXPECT_EQ(l.VisibleRect, (TRect{200, 149, 599, 449}));
    EXPECT_EQ(l.VisibleRectWidth, 400);
    EXPECT_EQ(l.VisiblePictureWidth, 400);
    EXPECT_EQ(l.ViewWidth, 801);
    EXPECT_EQ(l.ViewHeight, 600);
    l = ComputeViewLayout(Area(801, 600, 400, 301, 1.0, false));
    EXPECT_EQ(l.PictureOffsetX, 0);
    EXPECT_EQ(l.VisibleRect, (TRect{0, 0, 399, 300}));
}

TEST(ViewLayout, WideLowPictureScrollsOnlyHorizontallyAndStaysCentredVertically) {
    TViewLayoutInput in = Area(800, 600, 1000, 300, 1.0);
    in.ScrollX = 99999;
    const TViewLayout l = ComputeViewLayout(in);
    EXPECT_EQ(l.ViewModeX, 1);
    EXPECT_EQ(l.ViewModeY, 0);
    EXPECT_EQ(l.Panel6Height, 15);
    EXPECT_EQ(l.ViewHeight, 585);
    // Centring uses the height left after the horizontal bar has taken its 15 pixels: 600 - 15 =
    // 585, which puts the picture at 142 and not at 150.
    EXPECT_EQ(l.PictureOffsetY, (585 - 300) / 2);
    EXPECT_EQ(l.PictureOffsetX, 0);
    EXPECT_EQ(l.VisibleRect, (TRect{0, 142, 799, 441}));
    EXPECT_EQ(l.VisiblePictureWidth, 800);
    // The range runs from half a picture before the left edge to half a picture past the right
    // one, so for 1000 columns from -500 to 1500. The steps are a fiftieth and a twentieth of the
    // width, 20 and 50.
    EXPECT_EQ(l.HScroll.Min, -500);
    EXPECT_EQ(l.HScroll.Max, 1500);
    EXPECT_EQ(l.HScroll.Page, 800);
    EXPECT_EQ(l.HScroll.SmallChange, 20);
    EXPECT_EQ(l.HScroll.LargeChange, 50);
    EXPECT_EQ(l.ScrollX, 1500);  // clamped into the range
    // An axis on which the picture fits has nothing to scroll, so its position is 0.
    EXPECT_EQ(l.ScrollY, 0);
}

// One row of the table: picture size, zoom and rulers go in; the mode of each axis and the size
// left for the view come out.
struct TBarCase {
    int32_t pw, ph;
    double zoom;
    bool rulers;
    uint8_t modeX, modeY;
    int32_t viewW, viewH;
};

class ViewLayoutBars : public ::testing::TestWithParam<TBarCase> {};

// One bar can bring the other: the loop settles on both when either takes space the
// picture needs.
TEST_P(ViewLayoutBars, SettleWhereThePictureNeedsThem) {
    const TBarCase c = GetParam();
    TViewLayoutInput in = Area(800, 600, c.pw, c.ph, c.zoom);
    in.RulersVisible = c.rulers;
    const TViewLayout l = ComputeViewLayout(in);
    EXPECT_EQ(l.ViewModeX, c.modeX);
    EXPECT_EQ(l.ViewModeY, c.modeY);
    EXPECT_EQ(l.ViewWidth, c.viewW);
    EXPECT_EQ(l.ViewHeight, c.viewH);
}

// In the second row 801 columns exceed 800, so a horizontal bar appears and leaves 585 rows; the
// 590 rows no longer fit, and the vertical bar then leaves 785 columns. The third row runs the
// same chain from the other axis. With rulers the area starts at 776 x 576, so 780 x 590 needs
// both bars although it fits without rulers.
INSTANTIATE_TEST_SUITE_P(Table, ViewLayoutBars,
                         ::testing::Values(TBarCase{800, 600, 1.0, false, 0, 0, 800, 600},
                                           TBarCase{801, 590, 1.0, false, 1, 1, 785, 585},
                                           TBarCase{790, 601, 1.0, false, 1, 1, 785, 585},
                                           TBarCase{780, 590, 1.0, false, 0, 0, 800, 600},
                                           TBarCase{400, 300, 2.0, false, 0, 0, 800, 600},
                                           TBarCase{400, 300, 2.01, false, 1, 1, 785, 585},
                                           TBarCase{780, 590, 1.0, true, 1, 1, 761, 561},
                                           TBarCase{760, 570, 1.0, true, 0, 0, 776, 576}));

TEST(ViewLayout, QtScrollBarReachesWhereTheFarEdgeOfThePageMeetsTheMaximum) {
    const TQtScrollRange r = QtScrollRange({-500, 1500, 800, 20, 50});
    EXPECT_EQ(r.Minimum, -500);
    // Qt's maximum is the largest value of the near edge, so the page is taken off: 1500 - 800 + 1
    // = 701. At 701 an 800 pixel page ends at 701 + 800 - 1 = 1500.
    EXPECT_EQ(r.Maximum, 701);
    EXPECT_EQ(r.PageStep, 800);
    EXPECT_EQ(r.SingleStep, 20);
    // A page larger than the range leaves the bar one position.
    EXPECT_EQ(QtScrollRange({-5, 15, 20, 1, 1}).Maximum, -4);
}

// ---- zoom tables ----

TEST(ZoomTables, SliderScaleIsLinearToOneHundredThenTenPercentSteps) {
    struct Pair {
        float zoom;
        int32_t position;
    };
    // Up to 100 % the position is the percentage itself; above it, one position is worth 10 %:
    // zoom 12 gives 100 + (12 - 1) * 10 = 210. The pairs are checked in both directions, so the
    // two functions must stay each other's inverse at these points.
    for (const Pair p : {Pair{0.05f, 5}, Pair{0.5f, 50}, Pair{1.0f, 100}, Pair{2.0f, 110}, Pair{12.0f, 210},
                         Pair{27.0f, 360}, Pair{40.0f, 490}}) {
        EXPECT_EQ(ZoomToSlider(p.zoom), p.position) << p.zoom;
        EXPECT_FLOAT_EQ(SliderToZoom(p.position), p.zoom) << p.position;
    }
    EXPECT_EQ(ZoomToSlider(0.125f), 12);  // 12.5 to the even neighbour
    EXPECT_FLOAT_EQ(SliderToZoom(101), 1.1f);
}

TEST(ZoomTables, MaxZoomFollowsTheSumOfTheSides) {
    struct Case {
        int32_t w, h;
        float max;
    };
    // The cases sit on both sides of each limit: a sum of 1000 still allows 40, 1001 to 2999 allow
    // 27, and 3000 or more allow 12.
    for (const Case c : {Case{400, 300, 40}, Case{500, 500, 40}, Case{501, 500, 27}, Case{1500, 1499, 27},
                         Case{1500, 1500, 12}, Case{3000, 2000, 12}, Case{1, 1, 40}})
        EXPECT_EQ(ComputeMaxZoom(c.w, c.h), c.max) << c.w << "x" << c.h;
}

TEST(ZoomTables, FitLeavesSmallPicturesAloneUnlessForced) {
    EXPECT_FALSE(FitZoomValue(400, 300, 1000, 600, false));
    // Exactly as large as the canvas still fits; one pixel more either way is fitted.
    EXPECT_FALSE(FitZoomValue(1000, 600, 1000, 600, false));
    // The smaller of the two side ratios wins, less 0.005, which keeps the fitted picture just
    // inside the canvas. An empty result means that the zoom is to be left as it is, so the value
    // may be read only when there is one.
    EXPECT_DOUBLE_EQ(*FitZoomValue(1001, 600, 1000, 600, false), 1000.0 / 1001 - 0.005);
    EXPECT_DOUBLE_EQ(*FitZoomValue(1000, 601, 1000, 600, false), 600.0 / 601 - 0.005);
    // Forced, the small picture is enlarged: the ratios are 2.5 and 2, so the result is 1.995.
    EXPECT_DOUBLE_EQ(*FitZoomValue(400, 300, 1000, 600, true), 600.0 / 300 - 0.005);
    EXPECT_DOUBLE_EQ(*FitZoomValue(40000, 100, 1000, 600, false), 0.02);
    EXPECT_DOUBLE_EQ(*FitZoomValue(2000, 3000, 1000, 600, false), 600.0 / 3000 - 0.005);
    // 1000 / 400000 - 0.005 would be negative, so the result is held at 0.01.
    EXPECT_DOUBLE_EQ(*FitZoomValue(400000, 100, 1000, 600, false), 0.01);
    // A canvas side of 0 counts as 1, which keeps the zoom above zero.
    EXPECT_DOUBLE_EQ(*FitZoomValue(10, 10, 0, 0, false), 1.0 / 10 - 0.005);
    // Item 0 stands for the current zoom and hands back the second argument; the items after it
    // are fixed zooms, such as 400 % at 7 and 4000 % at 12.
    EXPECT_DOUBLE_EQ(ComboZoomItem(7, 1.5), 4.0);
    EXPECT_DOUBLE_EQ(ComboZoomItem(0, 1.5), 1.5);
    EXPECT_DOUBLE_EQ(ComboZoomItem(12, 1.5), 40.0);
}

// ---- the window ----

class Canvas : public ::testing::Test {
protected:
    void SetUp() override {
        // The fixture's members are constructed before SetUp runs, so the test's user folders are
        // already in place when the paths are set up.
        InitAppPaths();
        window = std::make_unique<TFormMain_Zarvo>();
        window->resize(1000, 760);
        window->show();
        // The resize and show events have to be handled first, because the tests read the canvas's
        // size straight afterwards.
        QApplication::processEvents();
    }
    void TearDown() override {
        // The document and the view live in globals that outlast the fixture, so whatever a test
        // changed here would reach the next one. The window goes last, when no picture is marked
        // as loaded any more.
        PictureLoaded = false;
        ProjectCount = CurrentProject = 0;
        BackgroundBitmap.SetSize(0, 0);
        ComposedBitmap.SetSize(0, 0);
        ViewBuffer.SetSize(0, 0);
        ComposedValid = 0;
        ZoomFactor = 1.0;
        ScrollX = ScrollY = 0;
        MaxZoom = 20.0f;
        SmoothZoom = true;
        window.reset();
    }
    // A picture as a new project puts it: the background, the whole picture as the work
    // area, zoom 1 and fitted only when it is larger than the canvas; then a full redraw.
    void Open(int32_t w, int32_t h, uint8_t tool = 3) {
        BackgroundBitmap.SetPixelFormat(pf24bit);
        BackgroundBitmap.SetSize(w, h);
        for (int32_t y = 0; y < h; ++y) {
            uint8_t* p = BackgroundBitmap.ScanLine(y);
            for (int32_t x = 0; x < w; ++x) {
                // No pixel has the canvas's grey: red is never 162.
                p[3 * x] = static_cast<uint8_t>((x * 7 + y * 3) % 256);
                p[3 * x + 1] = static_cast<uint8_t>((x * 3 + y * 11) % 256);
                // Red flips between 255 and 0 from each pixel to its horizontal and vertical
                // neighbours, so a mapping that is off by one column or row shows up as a wrong
                // colour.
                p[3 * x + 2] = static_cast<uint8_t>(((x + y) % 2) ? 255 : 0);
            }
        }
        // PicturePixel reads the background alone, so comparing it with the view makes sense only
        // while there are no layers and no selection.
        LayerCount = TextLayerCount = CurrentLayer = 0;
        SelectionActive = false;
        PictureWidth = w;
        PictureHeight = h;
        WorkAreaLeft = WorkAreaTop = 0;
        WorkAreaRight = w;
        WorkAreaBottom = h;
        CurrentTool = tool;
        PictureLoaded = true;
        ProjectCount = CurrentProject = 1;
        ComposedValid = 0;
        ScrollX = ScrollY = 0;
        // The order matters: FitZoom(false) leaves the zoom untouched for a picture that fits, so
        // the 1.0 has to be set before it, or the zoom of the previous picture would remain.
        window->CanvasView().SetZoom(1.0);
        window->CanvasView().UpdateZoomLimits();
        window->CanvasView().FitZoom(false);
        window->CanvasView().RedrawCanvas(false, false);
    }
    // The rows hold blue, green, red, while RGB takes red first. The coordinates are not checked,
    // so the caller must stay inside the buffer.
    static TColor ViewPixel(int32_t x, int32_t y) {
        const uint8_t* p = ViewBuffer.ScanLine(y) + 3 * x;
        return RGB(p[2], p[1], p[0]);
    }
    static TColor PicturePixel(int32_t x, int32_t y) {
        const uint8_t* p = BackgroundBitmap.ScanLine(y) + 3 * x;
        return RGB(p[2], p[1], p[0]);
    }
    // Every view pixel shows the picture pixel it maps to, or the canvas colour off the
    // picture.
    static void ExpectViewFollowsMapping(int32_t step) {
        // The mapping is read from the current globals, so this holds only right after a redraw
        // with the same zoom and scroll. A failed ASSERT leaves just this helper; the calling test
        // goes on.
        for (int32_t y = 0; y < ViewBuffer.Height(); y += step)
            for (int32_t x = 0; x < ViewBuffer.Width(); x += step) {
                const int32_t px = ScreenToImageXRound(static_cast<float>(x));
                const int32_t py = ScreenToImageYRound(static_cast<float>(y));
                // VisibleRect alone is not enough: on a scrolled axis it can cover places beyond
                // the picture. At zoom 4 and ScrollX -150, view column 0 maps to picture column
                // -150.
                const bool inside = x >= VisibleRect.Left && x <= VisibleRect.Right && y >= VisibleRect.Top &&
                                    y <= VisibleRect.Bottom && px >= 0 && px < PictureWidth && py >= 0 &&
                                    py < PictureHeight;
                ASSERT_EQ(ViewPixel(x, y), inside ? PicturePixel(px, py) : kCanvasGrey) << x << "," << y;
            }
    }

    // Members are destroyed in reverse order, so the folders and dialogs outlive the window that
    // uses them.
    TTestUserFolders folders;
    TScriptedDialogs dialogs;
    std::unique_ptr<TFormMain_Zarvo> window;
};

TEST_F(Canvas, EnlargementEqualsImageMagickSampleOnTheViewBuffer) {
    Open(37, 23);
    window->CanvasView().SetZoom(3.0);
    window->CanvasView().RedrawCanvas(false, true);
    ASSERT_EQ(ViewModeX, 0);
    // 37 * 3 = 111 and 23 * 3 = 69, the size ImageMagick gives the reference; the comparison needs
    // both pictures equally large.
    ASSERT_EQ(VisibleRectWidth, 111);
    ASSERT_EQ(VisibleRectHeight, 69);
    const std::string dir = ::testing::TempDir();
    const std::string in = dir + "/zt_canvas_in.png", ref = dir + "/zt_canvas_ref.png", view = dir + "/zt_canvas_view.png";
    QImage picture(37, 23, QImage::Format_RGB888), shown(111, 69, QImage::Format_RGB888);
    for (int32_t y = 0; y < 23; ++y)
        for (int32_t x = 0; x < 37; ++x) {
            const TColor c = PicturePixel(x, y);
            // A TColor carries red in its low byte and blue in the third, the reverse of the
            // bitmap's rows.
            picture.setPixelColor(x, y, QColor(c & 0xFF, (c >> 8) & 0xFF, c >> 16));
        }
    for (int32_t y = 0; y < 69; ++y)
        for (int32_t x = 0; x < 111; ++x) {
            const TColor c = ViewPixel(VisibleRect.Left + x, VisibleRect.Top + y);
            shown.setPixelColor(x, y, QColor(c & 0xFF, (c >> 8) & 0xFF, c >> 16));
        }
    ASSERT_TRUE(picture.save(QString::fromStdString(in)));
    ASSERT_TRUE(shown.save(QString::fromStdString(view)));
    zt_test::RunRequired("convert " + in + " -sample 300% " + ref);
    zt_test::RequireToolOf("compare -version");
    // compare writes its count of differing pixels to the error stream, so that is redirected into
    // the pipe; "null:" drops the difference picture it would otherwise save.
    FILE* pipe = popen(("compare -metric AE " + view + " " + ref + " null: 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char text[64] = {};
    // One byte less than the buffer is read, so the zero-filled array still ends the text when it
    // is streamed below.
    const size_t n = fread(text, 1, sizeof(text) - 1, pipe);
    pclose(pipe);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(std::stod(std::string(text, n)), 0.0) << text;
    // The margins keep the canvas colour.
    EXPECT_EQ(ViewPixel(VisibleRect.Left - 1, VisibleRect.Top), kCanvasGrey);
    EXPECT_EQ(ViewPixel(VisibleRect.Right + 1, VisibleRect.Bottom), kCanvasGrey);
}

TEST_F(Canvas, ScrolledEnlargementShowsTheCanvasBeyondThePicturesEdge) {
    Open(300, 200);
    window->CanvasView().SetZoom(4.0);
    ScrollX = -150;  // half the picture before its left edge
    ScrollY = 20;
    window->CanvasView().RedrawCanvas(false, true);
    ASSERT_EQ(ViewModeX, 1);
    ASSERT_EQ(ViewModeY, 1);
    // -150 is the lowest position allowed for 300 columns, so the redraw must not have clamped it.
    ASSERT_EQ(ScrollX, -150);
    // Picture column 0 starts at view column (0 + 150) * 4 = 600, so 599 is the last grey one. Row
    // 10 shows picture row 22: 10 / 4 + 20 - 0.499 = 22.001.
    EXPECT_EQ(ViewPixel(599, 10), kCanvasGrey);
    EXPECT_EQ(ViewPixel(600, 10), PicturePixel(0, 22));
    ExpectViewFollowsMapping(7);
}

TEST_F(Canvas, ActualSizeCopiesTheBlockAndReductionClipsToThePicture) {
    Open(300, 200);
    EXPECT_DOUBLE_EQ(ZoomFactor, 1.0);  // a small picture opens at 100 %
    EXPECT_EQ(PictureOffsetX, (window->CanvasView().CanvasWidth() - 300) / 2);
    ExpectViewFollowsMapping(1);

    // A reduction of a view scrolled half a picture before the left edge: only the
    // picture's part is reduced, the rest keeps the canvas colour.
    Open(4000, 200);
    window->CanvasView().SetZoom(0.5);
    ScrollX = -1000;
    window->CanvasView().RedrawCanvas(false, true);
    ASSERT_EQ(ViewModeX, 1);
    ASSERT_EQ(ViewModeY, 0);
    ASSERT_EQ(ScrollX, -1000);
    // The left edge lies 1000 picture columns into the view, which at zoom 0.5 is 500 view
    // columns.
    for (int32_t x = 0; x < 500; ++x) ASSERT_EQ(ViewPixel(x, VisibleRect.Top + 5), kCanvasGrey) << x;
    // In a reduction the colour is only told apart from the grey, not compared with a single
    // picture pixel.
    EXPECT_NE(ViewPixel(501, VisibleRect.Top + 5), kCanvasGrey);
    EXPECT_EQ(ViewPixel(501, VisibleRect.Top - 1), kCanvasGrey);
    EXPECT_EQ(ViewPixel(501, VisibleRect.Bottom + 1), kCanvasGrey);
}

TEST_F(Canvas, SliderComboFitAndActualSizeZoomAndRedraw) {
    Open(2400, 1600);
    // Opened at 100 %, the picture is fitted into the canvas as it then stood (with its
    // scroll bars), so it ends up just inside.
    EXPECT_LT(ZoomFactor, 0.5);
    EXPECT_EQ(ViewModeX, 0);
    EXPECT_EQ(ViewModeY, 0);
    EXPECT_EQ(MaxZoom, 12.0f);
    // 2400 + 1600 allows a zoom of 12, and the slider ends at its position: 100 + 11 * 10 = 210.
    EXPECT_EQ(window->CanvasView().Slider_zoom->maximum(), 210);

    window->CanvasView().ComboBox_Zoom->setCurrentIndex(7);  // "400%"
    // Qt sends activated only when a user picks an item, not on setCurrentIndex, so the test has
    // to emit it.
    emit window->CanvasView().ComboBox_Zoom->activated(7);
    EXPECT_DOUBLE_EQ(ZoomFactor, 4.0);
    // After a choice the box returns to item 0, whose text then shows the zoom in force.
    EXPECT_EQ(window->CanvasView().ComboBox_Zoom->currentIndex(), 0);
    EXPECT_EQ(window->CanvasView().ComboBox_Zoom->itemText(0).toStdString(), "400%");
    EXPECT_EQ(window->CanvasView().Slider_zoom->value(), 130);
    EXPECT_TRUE(window->CanvasView().ScrollBar1->isVisible());
    ExpectViewFollowsMapping(5);

    // Qt keeps a button that an earlier test pressed down for the rest of the process, and
    // while it is down the slider zooms only on release: let it go first.
    if ((QGuiApplication::mouseButtons() & Qt::LeftButton) && window->windowHandle())
        QTest::mouseRelease(window->windowHandle(), Qt::LeftButton);
    ASSERT_FALSE(QGuiApplication::mouseButtons() & Qt::LeftButton);
    window->CanvasView().Slider_zoom->setValue(110);
    EXPECT_DOUBLE_EQ(ZoomFactor, 2.0);
    EXPECT_EQ(window->CanvasView().ComboBox_Zoom->itemText(0).toStdString(), "200%");
    ExpectViewFollowsMapping(5);

    window->CanvasView().SpeedButton34->click();
    EXPECT_DOUBLE_EQ(ZoomFactor, 1.0);
    ExpectViewFollowsMapping(3);

    // The value has to be computed before the click: fitting hides the scroll bars, and the canvas
    // size read afterwards would no longer be the one the fit was made for.
    const double fit =
        *FitZoomValue(2400, 1600, window->CanvasView().CanvasWidth(), window->CanvasView().CanvasViewHeight(), true);
    window->CanvasView().SpeedButton36->click();
    EXPECT_DOUBLE_EQ(ZoomFactor, fit);
    EXPECT_EQ(ScrollX, 0);
    EXPECT_FALSE(window->CanvasView().ScrollBar1->isVisible());
    EXPECT_EQ(ViewPixel(VisibleRect.Left - 1, VisibleRect.Top + 1), kCanvasGrey);
    EXPECT_NE(ViewPixel(VisibleRect.Left, VisibleRect.Top + 1), kCanvasGrey);

    // Beyond the picture's limit the combo box's zoom is capped.
    window->CanvasView().ComboBox_Zoom->setCurrentIndex(12);  // "4000%"
    emit window->CanvasView().ComboBox_Zoom->activated(12);
    EXPECT_DOUBLE_EQ(ZoomFactor, 12.0);
}

TEST_F(Canvas, ZoomingKeepsThePictureCentreAndSetControlsDoNotReport) {
    Open(2400, 1600);
    int reports = 0;
    QObject::connect(window->CanvasView().Slider_zoom, &QSlider::valueChanged, [&] { ++reports; });
    QObject::connect(window->CanvasView().ComboBox_Zoom, &QComboBox::currentTextChanged, [&] { ++reports; });
    window->CanvasView().ZoomCenteredOn(600, 400, 3.0, 0);
    // Both controls were moved to the new zoom without sending their signals; otherwise setting
    // the slider would itself trigger another zoom.
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(window->CanvasView().Slider_zoom->value(), 120);
    // The asked point is at the canvas centre.
    EXPECT_NEAR(ScreenToImageXRound(static_cast<float>(window->CanvasView().CanvasWidth() / 2)), 600, 1);
    EXPECT_NEAR(ScreenToImageYRound(static_cast<float>(window->CanvasView().CanvasViewHeight() / 2)), 400, 1);
    window->CanvasView().ZoomKeepingCentre(6.0);
    EXPECT_NEAR(ScreenToImageXRound(static_cast<float>(window->CanvasView().CanvasWidth() / 2)), 600, 1);
    EXPECT_EQ(window->CanvasView().ScrollBar1->value(), ScrollX);
    EXPECT_EQ(window->CanvasView().ScrollBar2->value(), ScrollY);

    // A picture that fits on both axes is simply centred.
    window->CanvasView().ZoomCenteredOn(10, 10, 0.2, 0);
    // 2400 x 1600 at 0.2 is 480 x 320, which needs no scrolling, so the asked point (10, 10) has
    // no effect.
    EXPECT_EQ(ScrollX, 0);
    EXPECT_EQ(ScrollY, 0);
}

TEST_F(Canvas, ScrollBarStepsMoveTheViewByTheSmallChange) {
    Open(3000, 2000);
    // Open has fitted the picture; going back to 100 % brings the scroll bars.
    window->CanvasView().SpeedButton34->click();
    ASSERT_TRUE(window->CanvasView().ScrollBar1->isVisible());
    EXPECT_EQ(window->CanvasView().ScrollBar1->minimum(), -1500);
    EXPECT_EQ(window->CanvasView().ScrollBar1->pageStep(), window->CanvasView().CanvasWidth());
    // The layout's range ends at 3000 + 1500 = 4500, and Qt's maximum is that less the page plus
    // 1.
    EXPECT_EQ(window->CanvasView().ScrollBar1->maximum(), 4500 - window->CanvasView().CanvasWidth() + 1);
    EXPECT_EQ(window->CanvasView().ScrollBar1->singleStep(), 60);
    const int32_t before = ScrollX;
    // This takes the same path as a click on the bar's arrow, unlike setting ScrollX directly.
    window->CanvasView().ScrollBar1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(ScrollX, before + 60);
    EXPECT_EQ(window->CanvasView().ScrollBar1->value(), ScrollX);
    ExpectViewFollowsMapping(9);
    window->CanvasView().ScrollViewTo(-1500, 100);
    EXPECT_EQ(ScrollX, -1500);
    EXPECT_EQ(ScrollY, 100);
    ExpectViewFollowsMapping(9);
}

TEST_F(Canvas, VeryWidePictureFitsBelowTheSlidersRange) {
    Open(40000, 100);
    const double fit =
        *FitZoomValue(40000, 100, window->CanvasView().CanvasWidth(), window->CanvasView().CanvasViewHeight(), false);
    // A canvas 1000 pixels wide would give 1000 / 40000 - 0.005 = 0.02. The fit may go below
    // MinZoom: the zoom and the box's text keep the true value, while the slider stops at its
    // lowest position, 5.
    EXPECT_LT(fit, MinZoom);
    EXPECT_DOUBLE_EQ(ZoomFactor, fit);
    EXPECT_EQ(window->CanvasView().ComboBox_Zoom->itemText(0).toStdString(), std::to_string(Round(fit * 100)) + "%");
    EXPECT_EQ(window->CanvasView().Slider_zoom->value(), 5);
}

TEST_F(Canvas, WorkAreaTextsAndFrameFollowTheWorkArea) {
    Open(300, 200, 1);
    EXPECT_EQ(window->CanvasView().Label2Text, "Work Area = 300 x 200");
    EXPECT_TRUE(OverlayActive);
    // The frame's corner is drawn over the picture's top-left pixel.
    EXPECT_NE(ViewPixel(VisibleRect.Left, VisibleRect.Top), PicturePixel(0, 0));
    CurrentTool = 3;
    WorkAreaLeft = 10;
    WorkAreaBottom = 150;
    window->CanvasView().RedrawCanvas(false, true);
    // Each margin is the distance from the work area to the picture's edge, so the bottom one is
    // 200 - 150 = 50.
    EXPECT_EQ(window->CanvasView().Label25Text, " Margins: L=10 R=0 T=0 B=50");
    // WorkAreaRight is 300, one past the last column inside; the label shows that last column,
    // 299.
    EXPECT_EQ(window->CanvasView().Label_RightText, "R: 299");
}

// The main window as a reviewer sees it, with a photo-like picture fitted and at 400 %.
// The canvas shows its picture's bytes unchanged, the whole of it and any part repainted
// alone at its place.
TEST_F(Canvas, PaintsThePicturesPixelsWhereverItIsAskedTo) {
    Open(700, 500);
    QApplication::processEvents();
    TCanvasImage& canvas = *window->CanvasView().Image1;
    TBitmap& picture = canvas.Picture;
    ASSERT_EQ(canvas.width(), picture.Width());
    // Widget and picture coordinates are the same here, so one pair indexes both. QRect's right
    // and bottom are inclusive, hence the <= in the loops.
    const auto expectShown = [&](const QImage& shown, const QRect& part) {
        for (int32_t y = part.top(); y <= part.bottom(); ++y)
            for (int32_t x = part.left(); x <= part.right(); ++x) {
                const uint8_t* p = picture.ScanLine(y) + 3 * x;
                ASSERT_EQ(shown.pixel(x, y) | 0xFF000000u, qRgb(p[2], p[1], p[0])) << x << "," << y;
            }
    };
    expectShown(canvas.grab().toImage().convertToFormat(QImage::Format_RGB32), canvas.rect());
    // A part painted after the picture changed: every pixel from its own place.
    for (int32_t y = 0; y < picture.Height(); ++y)
        for (int32_t x = 0; x < 3 * picture.Width(); ++x) picture.ScanLine(y)[x] = static_cast<uint8_t>(x * 5 + y * 3);
    const QRect part(37, 21, 301, 157);
    // A new QImage is not initialised, so only the rendered part may be compared.
    QImage shown(canvas.size(), QImage::Format_RGB32);
    canvas.render(&shown, part.topLeft(), QRegion(part), QWidget::DrawChildren);  // the part lands at its place
    expectShown(shown, part);
}

TEST_F(Canvas, ScreenshotsAtFitAndFourHundredPercent) {
    QImage photo(2400, 1600, QImage::Format_RGB888);
    {
        // The block ends the painter before the photo's rows are read.
        QPainter p(&photo);
        QLinearGradient sky(0, 0, 0, 1600);
        sky.setColorAt(0, QColor(40, 90, 200));
        sky.setColorAt(1, QColor(250, 200, 120));
        p.fillRect(photo.rect(), sky);
        p.setBrush(QColor(30, 120, 40));
        p.drawEllipse(QPoint(700, 1500), 1200, 500);
        p.setBrush(QColor(255, 240, 150));
        p.drawEllipse(QPoint(1800, 400), 160, 160);
        p.setPen(QPen(Qt::white, 9));
        for (int i = 0; i < 12; ++i) p.drawLine(100 + i * 180, 200, 160 + i * 180, 1100);
    }
    // The tiny picture sets up the remaining state, with tool 1. The photo then replaces it, so
    // the sizes and the work area have to follow by hand, and Open's closing steps are repeated in
    // the same order.
    Open(1, 1, 1);
    BackgroundBitmap.SetSize(2400, 1600);
    for (int32_t y = 0; y < 1600; ++y) {
        const uchar* in = photo.constScanLine(y);
        uint8_t* out = BackgroundBitmap.ScanLine(y);
        for (int32_t x = 0; x < 2400; ++x) {
            // Format_RGB888 stores red first and the bitmap blue first, so the outer bytes change
            // places.
            out[3 * x] = in[3 * x + 2];
            out[3 * x + 1] = in[3 * x + 1];
            out[3 * x + 2] = in[3 * x];
        }
    }
    PictureWidth = WorkAreaRight = 2400;
    PictureHeight = WorkAreaBottom = 1600;
    ComposedValid = 0;
    window->CanvasView().UpdateZoomLimits();
    window->CanvasView().FitZoom(false);
    window->CanvasView().RedrawCanvas(false, false);
    QApplication::processEvents();
    // Only the existence of the image is checked; how it looks is not compared with anything.
    const QImage fit = SaveWindowPng(*window, std::string(ZT_REVIEW_DIR) + "/canvas_fit.png");
    EXPECT_FALSE(fit.isNull());
    window->CanvasView().ZoomKeepingCentre(4.0);
    QApplication::processEvents();
    const QImage zoomed = SaveWindowPng(*window, std::string(ZT_REVIEW_DIR) + "/canvas_400.png");
    EXPECT_FALSE(zoomed.isNull());
    EXPECT_EQ(window->CanvasView().ComboBox_Zoom->itemText(0).toStdString(), "400%");
}

}  // namespace
