// The curves control (events, mouse editing by QTest, rendering, curve files through the
// dialog seam), the Regulations command panel's pages and handlers, and the Histogram
// window reached through View > "Histogram" in the started editor; pictures for a person.
#include <gtest/gtest.h>

#include <QPointer>

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "commands/window/adjustment_panel.h"
#include "commands/window/histogram_form.h"
#include "commands/window/rgb_curves.h"
#include "editing/composition.h"
#include "editing/document.h"
#include "platform/vcl_bitmap.h"
#include "platform/widgets/dialog_controls.h"
#include "scripted_dialogs.h"
#include "shell/floating_windows.h"
#include "shell/main_window.h"
#include "shell/services/settings_store.h"
#include "started_window_test.h"
#include "user_folders.h"
#include "window_snapshot.h"
#include "editing/window/layers_area.h"
#include "shell/floating_area.h"

namespace {

namespace fs = std::filesystem;

// A 24-bit picture with a red ramp, a green wave and a blue block, like a small photo.
void MakePicture(TBitmap& bitmap, int32_t w, int32_t h) {
    // Each pixel is three bytes in the order blue, green, red, so p[2] is the red ramp. With w =
    // 120 red runs from 40 at x = 0 to 40 + 180 * 119 / 120 = 218 at the right edge. Green stays
    // within 90 to 169, and blue is 200 in the left third and 60 to 99 elsewhere, so no sum
    // overflows a byte.
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = bitmap.ScanLine(y) + 3 * x;
            p[2] = static_cast<uint8_t>(40 + 180 * x / w);
            p[1] = static_cast<uint8_t>(90 + (x * 7 + y * 3) % 80);
            p[0] = static_cast<uint8_t>(x < w / 3 ? 200 : 60 + y % 40);
        }
}

// Reads the three bytes back in reverse to build a colour value. The step of 3 fits 24-bit bitmaps
// only, and neither coordinate is checked against the size.
TColor PixelOf(const TBitmap& b, int32_t x, int32_t y) {
    const uint8_t* p = b.ScanLine(y) + 3 * x;
    return RGB(p[2], p[1], p[0]);
}

// The widget position of a curve point (x, y) of a control.
QPoint At(const TRGBCurves& c, double x, double y) {
    // Curve levels grow upwards and widget rows grow downwards, hence the subtraction from the
    // height. On the 300 x 300 control, with margins of 20 and a scale of 260 / 255, point (100,
    // 100) lands at (122, 178). Levels outside 0 to 255 are not clamped, and the drag test relies
    // on that to reach positions off the plot: (400, 300) becomes (428, -26).
    return QPoint(static_cast<int>(std::lround(c.LeftMargin() + x * c.HorizontalScale())),
                  static_cast<int>(std::lround(c.height() - c.TopMargin() - y * c.VerticalScale())));
}

// Holds one control of a fixed size, since the rendering test reads exact pixels, and counts its
// two callbacks separately. The callbacks are installed after the first Render, so both counters
// start at 0 in each test whatever that call does.
class CurvesControl : public ::testing::Test {
protected:
    void SetUp() override {
        curves.resize(300, 300);
        curves.Render(false);
        curves.OnChangeCurve = [this] { ++curveEvents; };
        curves.OnChangeRGBMode = [this] { ++modeEvents; };
    }
    // Sends a move with no button held straight to the control. sendEvent returns after the event
    // is handled, so the cursor shape can be checked on the next line without running an event
    // loop.
    void Hover(QPoint p) {
        QMouseEvent move(QEvent::MouseMove, QPointF(p), curves.mapToGlobal(QPointF(p)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&curves, &move);
    }
    TRGBCurves curves;
    int32_t curveEvents = 0, modeEvents = 0;
};

// The counters are cumulative, so each expected number depends on the calls before it. Mode events
// go 1 (SetChannel), 2 (Reset), 3 (SetChannel again) and 4 (the load); curve events come from
// Reset and the load alone.
TEST_F(CurvesControl, EventsFollowTheirRules) {
    curves.SetChannel(2);
    EXPECT_EQ(curveEvents, 0);
    EXPECT_EQ(modeEvents, 1);
    TBitmap picture;
    MakePicture(picture, 20, 10);
    curves.BuildHistogram(picture);
    curves.SetBorderFixed(30);
    curves.SetPointSize(6);
    curves.SetShowMedianLine(false);
    curves.SetHistogramRGBMode(TCurveHistogramRGBMode::HmRed);
    EXPECT_EQ(curveEvents, 0) << "setters and the histogram re-render without the event";
    curves.Reset();
    EXPECT_EQ(curveEvents, 1);
    EXPECT_EQ(modeEvents, 2);
    EXPECT_EQ(curves.Model().Channel(), 0);
    // A separate model serves as the source of the list. Its added point sits between the two end
    // points, which gives the 3 points expected after the load.
    TCurvesModel other;
    ASSERT_TRUE(other.AddPoint(70, 20));
    // Leaves the master channel first, so that the later check for channel 0 shows that loading
    // switches back to it.
    curves.SetChannel(3);
    ASSERT_EQ(curves.LoadCurvesFromList(other.SaveCurvesToList()), TCurveLoadResult::Loaded);
    EXPECT_EQ(curveEvents, 2);
    EXPECT_EQ(modeEvents, 4);
    EXPECT_EQ(curves.Model().Channel(), 0);
    EXPECT_EQ(curves.Model().Points().size(), 3u);
    // A size of 0 is raised to 1, the smallest value the setter keeps here.
    curves.SetPointSize(0);
    EXPECT_EQ(curves.PointSize(), 1);
}

// One sequence in which each step starts from the points left by the one before, so inserting or
// reordering clicks changes the later counts and indices.
TEST_F(CurvesControl, MouseAddsGrabsDeletesAndDragsWithinTheNeighbours) {
    QTest::mouseClick(&curves, Qt::LeftButton, {}, At(curves, 100, 100));
    ASSERT_EQ(curves.Model().Points().size(), 3u);
    EXPECT_EQ(curves.Model().Points()[1].X, 100);
    EXPECT_EQ(curveEvents, 1) << "the mouse-up re-renders with the event";
    // Within 5 levels: grabbed, not added.
    QTest::mouseClick(&curves, Qt::LeftButton, {}, At(curves, 105, 60));
    // The click was at level 105 and height 60, while the point is at (100, 100). Only the
    // horizontal distance of 5 decides about grabbing; the 40 levels of height play no part.
    EXPECT_EQ(curves.Model().Points().size(), 3u);
    // 6 levels away: a new point.
    QTest::mouseClick(&curves, Qt::LeftButton, {}, At(curves, 160, 170));
    EXPECT_EQ(curves.Model().Points().size(), 4u);
    // The hand within 7 levels of a point, the cross further off.
    Hover(At(curves, 166.5, 40));
    // Level 166.5 is 6.5 from the point at 160, and 168 is 8 from it, so the two hovers straddle
    // the limit of 7 even after rounding to whole pixels. The height of 40 is far from the point
    // on purpose, as it must not matter.
    EXPECT_EQ(curves.cursor().shape(), Qt::PointingHandCursor);
    Hover(At(curves, 168, 40));
    EXPECT_EQ(curves.cursor().shape(), Qt::CrossCursor);
    // Another button on a point deletes it.
    QTest::mouseClick(&curves, Qt::RightButton, {}, At(curves, 157, 10));
    // The click at level 157 was 3 from the point at 160, near enough to hit it in spite of the
    // different height. The points left are the two ends and the one first added.
    EXPECT_EQ(curves.Model().Points().size(), 3u);

    // Dragging the middle point far right and above the plot: x stops 1 before the next
    // point, y at 255.
    QTest::mousePress(&curves, Qt::LeftButton, {}, At(curves, 100, 100));
    // Taken after the press, so an event fired by the press itself cannot satisfy the check on the
    // drag step.
    const int32_t before = curveEvents;
    QTest::mouseMove(&curves, At(curves, 400, 300));
    // This event carries the left button in its held-buttons state, so the drag step does not
    // depend on which buttons QTest::mouseMove reports.
    QMouseEvent move(QEvent::MouseMove, QPointF(At(curves, 400, 300)), curves.mapToGlobal(QPointF(At(curves, 400, 300))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&curves, &move);
    EXPECT_GT(curveEvents, before) << "every drag step re-renders with the event";
    QTest::mouseRelease(&curves, Qt::LeftButton, {}, At(curves, 400, 300));
    // The next point stands at 255, so the limit is 255 - 1 = 254. Keeping the points strictly
    // ordered in x means that index 1 still names the dragged point.
    EXPECT_EQ(curves.Model().Points()[1].X, 254);
    EXPECT_EQ(curves.Model().Points()[1].Y, 255);
    // And far left below the plot: 1 after the first point, y 0.
    QTest::mousePress(&curves, Qt::LeftButton, {}, At(curves, 254, 255));
    // Level (-50, -40) maps to widget position (-31, 321), left of the control and below its 300
    // rows. The move must still arrive, which is why it is sent directly.
    QMouseEvent back(QEvent::MouseMove, QPointF(At(curves, -50, -40)), curves.mapToGlobal(QPointF(At(curves, -50, -40))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&curves, &back);
    QTest::mouseRelease(&curves, Qt::LeftButton, {}, At(curves, -50, -40));
    EXPECT_EQ(curves.Model().Points()[1].X, 1);
    EXPECT_EQ(curves.Model().Points()[1].Y, 0);
    // Two points left: a right click deletes nothing.
    QTest::mouseClick(&curves, Qt::RightButton, {}, At(curves, 1, 0));
    // The right click at level 1 brought the count from three to two. The next one hits the end
    // point at 255 and must be refused, because a curve keeps at least two points.
    ASSERT_EQ(curves.Model().Points().size(), 2u);
    QTest::mouseClick(&curves, Qt::RightButton, {}, At(curves, 255, 255));
    EXPECT_EQ(curves.Model().Points().size(), 2u);
}

TEST_F(CurvesControl, RendersGeometryFlipAndHistogramTint) {
    EXPECT_EQ(curves.LeftMargin(), 20);
    EXPECT_EQ(curves.TopMargin(), 20);
    // Two margins of 20 leave 260 of the 300 pixels for the plot, spread over the 255 steps
    // between level 0 and level 255.
    EXPECT_FLOAT_EQ(curves.HorizontalScale(), 260.0f / 255);
    const TBitmap& r = curves.Rendering();
    ASSERT_EQ(r.Width(), 300);
    EXPECT_EQ(PixelOf(r, 0, 0), clBlack) << "the frame";
    EXPECT_EQ(PixelOf(r, 5, 5), clWhite);
    // The identity curve rises to the right: level 30 is near the bottom after the flip.
    const auto curvePixel = [&](int32_t level) {
        // Uses the same scaled offset for both axes because the identity curve has x equal to y.
        // Level 30 gives an offset of 31, so the pixel is (51, 248); level 200 gives 204 and the
        // pixel (224, 75). The base is 299, the last row of the bitmap.
        return PixelOf(r, 20 + static_cast<int32_t>(std::lround(level * 260.0 / 255)),
                       299 - (20 + static_cast<int32_t>(std::lround(level * 260.0 / 255))));
    };
    EXPECT_EQ(curvePixel(30), clBlack);
    EXPECT_EQ(curvePixel(200), clBlack);

    // A picture of one colour: its red spike tints the white plot to (255, 190, 190).
    TBitmap solid;
    solid.SetPixelFormat(pf24bit);
    solid.SetSize(8, 8);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            uint8_t* p = solid.ScanLine(y) + 3 * x;
            // Blue 50, green 100 and red 200 put each channel's whole count into a single level,
            // well apart from the others, so a spike can be tied to its channel.
            p[0] = 50, p[1] = 100, p[2] = 200;
        }
    curves.ShowHistogram = true;
    curves.SetHistogramscalemode(TCurveHistogramScaleMode::HSmLinear);
    curves.SetHistogramRGBMode(TCurveHistogramRGBMode::HmRed);
    curves.BuildHistogram(solid);
    // Red level 200 is column 224, and height 100 is row 177. The identity curve crosses that
    // column at row 75, so the sampled pixel shows the histogram tint and not the black curve
    // line.
    const int32_t x = 20 + static_cast<int32_t>(std::lround(200 * 260.0 / 255));
    const int32_t y = 299 - (20 + static_cast<int32_t>(std::lround(100 * 260.0 / 255)));
    EXPECT_EQ(PixelOf(curves.Rendering(), x, y), RGB(255, 190, 190));
    // Twelve pixels to the right is about level 212, where the one-colour picture has no pixels.
    EXPECT_EQ(PixelOf(curves.Rendering(), x + 12, y), clWhite) << "only the spike";
    curves.SetHistogramRGBMode(TCurveHistogramRGBMode::HmBlue);
    // The picture is not counted again: changing the mode is enough to draw the control afresh.
    // Blue's own spike is at level 50, far from this column.
    EXPECT_EQ(PixelOf(curves.Rendering(), x, y), clWhite) << "blue selected: no red spike";

    // For a person: editing over a histogram, and display mode.
    TBitmap photo;
    MakePicture(photo, 160, 120);
    curves.SetHistogramRGBMode(TCurveHistogramRGBMode::HmAll);
    curves.SetHistogramscalemode(TCurveHistogramScaleMode::HSmLog);
    curves.BuildHistogram(photo);
    ASSERT_TRUE(curves.AddPoint(90, 60));
    curves.Render(false);
    SaveWindowPng(curves, std::string(ZT_REVIEW_DIR) + "/curves_editing.png");
    curves.SetPointEditing(false);
    // Turning point editing off has to replace the cursor at once, without waiting for a mouse
    // move.
    EXPECT_EQ(curves.cursor().shape(), Qt::ArrowCursor);
    SaveWindowPng(curves, std::string(ZT_REVIEW_DIR) + "/curves_display.png");
}

TEST_F(CurvesControl, CurveFilesThroughTheDialogs) {
    TTestUserFolders folders;
    TScriptedDialogs dialogs;
    const std::string file = folders.Root() + "mine.zvc";
    {
        // Gives the save something to replace. The temporary stream closes at the end of the
        // statement, so the file is complete before the control writes to the same path.
        std::ofstream(file) << "an older file";
    }
    // The half level checks that fractions survive the trip through the file; the load at the end
    // expects exactly 64.5.
    ASSERT_TRUE(curves.AddPoint(64.5, 30));
    // Answers are queued before the call that opens the dialog, because that call returns only
    // after the dialog has been answered.
    dialogs->ChooseFiles(TDialogKind::SaveFile, {file});
    curves.SaveCurvesDialog();
    ASSERT_EQ(dialogs->Shown().size(), 1u);
    EXPECT_TRUE(dialogs->Shown()[0].File.OverwritePrompt);
    EXPECT_EQ(dialogs->Shown()[0].File.Filter, "Curve files (*.zvc)|*.zvc");
    EXPECT_EQ(dialogs->Shown()[0].File.DefaultExt, ".zvc");
    // Binary mode keeps the carriage returns, which are part of what is compared.
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // The three header lines take 23, 7 and 12 bytes with their line ends, 42 together, and byte
    // 43 is the point count: two ends and the added point.
    EXPECT_EQ(bytes.str().substr(0, 43), "Zarvo Trelvane curves\r\nv.1.0\r\nRGB Points\r\n3");
    // An independent look at the bytes, made only where the od tool is installed; without it this
    // part is passed over and the test does not fail.
    if (std::system("command -v od >/dev/null 2>&1") == 0) {
        const std::string dump = folders.Root() + "od.txt";
        ASSERT_EQ(std::system(("od -c " + file + " > " + dump).c_str()), 0);
        std::ifstream od(dump);
        std::stringstream text;
        text << od.rdbuf();
        // od prints 16 bytes a row. The sought text covers bytes 20 to 29, which lie within the
        // second row (16 to 31), so no row break splits it.
        EXPECT_NE(text.str().find("s  \\r  \\n   v   .   1   .   0  \\r  \\n"), std::string::npos) << text.str();
    }

    // A damaged file: told, nothing changed.
    const std::string damaged = folders.Root() + "damaged.zvc";
    {
        // The header is sound, but the count promises 2 points and only one pair of numbers
        // follows. Binary mode writes the line ends as given.
        std::ofstream(damaged, std::ios::binary) << "Zarvo Trelvane curves\r\nv.1.0\r\nRGB Points\r\n2\r\n0\r\n0\r\n";
    }
    TRGBCurves loaded;
    loaded.resize(200, 200);
    // Gives the control a curve of its own, so that a failed load that cleared or half replaced it
    // would change the count of 3.
    ASSERT_TRUE(loaded.AddPoint(10, 90));
    int32_t events = 0;
    // Both callbacks feed one counter. It must stay at 0 for the damaged file and reach 2 for the
    // good one.
    loaded.OnChangeCurve = [&] { ++events; };
    loaded.OnChangeRGBMode = [&] { ++events; };
    dialogs->ChooseFiles(TDialogKind::OpenFile, {damaged});
    dialogs->Answer(mrOk);
    // True although nothing was loaded: the result says that a file was chosen, not that it could
    // be read. Only the cancelled dialog at the end returns false.
    EXPECT_TRUE(loaded.LoadCurvesDialog());
    ASSERT_EQ(dialogs->MessageTexts().size(), 1u);
    EXPECT_NE(dialogs->MessageTexts()[0].find("damaged"), std::string::npos);
    EXPECT_EQ(loaded.Model().Points().size(), 3u);
    EXPECT_EQ(events, 0);
    // The good one: every curve replaced, master current, both events.
    loaded.SetChannel(1);
    // SetChannel fires the mode event itself, so the counter is cleared again before the load.
    events = 0;
    dialogs->ChooseFiles(TDialogKind::OpenFile, {file});
    EXPECT_TRUE(loaded.LoadCurvesDialog());
    EXPECT_EQ(events, 2);
    EXPECT_EQ(loaded.Model().Channel(), 0);
    EXPECT_EQ(loaded.Model().Points().size(), 3u);
    EXPECT_EQ(loaded.Model().Points()[1].X, 64.5);
    // Channel 1 was saved with its two end points alone, and it is read without making it current.
    EXPECT_EQ(loaded.Model().StoredPoints(1).size(), 2u);
    dialogs->CancelFileDialog(TDialogKind::OpenFile);
    EXPECT_FALSE(loaded.LoadCurvesDialog());
}

// The panel is never shown as a window of its own tests' flow; refreshes counts how often it asks
// its owner to redraw.
class AdjustmentPanelPages : public ::testing::Test {
protected:
    void SetUp() override {
        panel.resize(296, 700);
        panel.OnRefresh = [this] { ++refreshes; };
    }
    TAdjustmentPanel panel;
    int32_t refreshes = 0;
};

TEST_F(AdjustmentPanelPages, SetupShowsEachPagesControls) {
    // The title is the text before the bar with the trailing space cut off, so "Curves |5" shows
    // as "Curves".
    panel.SetupAdjustmentPage(10, "Curves |5");
    EXPECT_EQ(panel.Panel1->text(), "Curves");
    // isHidden is asked and not isVisible, because the panel has not been shown: isVisible would
    // be false for all of its children, while isHidden still tells which ones the page has hidden.
    EXPECT_FALSE(panel.RGBcurvesBox->isHidden());
    EXPECT_FALSE(panel.Panel_SlidersOptions_Lum->isHidden());
    EXPECT_TRUE(panel.Panel_Slider1->isHidden());
    EXPECT_TRUE(panel.Panel_SliderButtons->isHidden());
    EXPECT_FALSE(panel.GroupBox_Sliders->isHidden()) << "the luminosity slider keeps the group";
    EXPECT_EQ(panel.TimerInterval(), 150);

    panel.SetupAdjustmentPage(6, "Histogram Stretch |8");
    EXPECT_EQ(panel.Panel1->text(), "Histogram Stretch");
    EXPECT_FALSE(panel.GroupBox_Histogram->isHidden());
    EXPECT_TRUE(panel.GroupBox_AutoStretch->isHidden());
    EXPECT_TRUE(panel.Panel_Slider3->isHidden());
    EXPECT_EQ(panel.Slider2->Position(), 255);
    EXPECT_EQ(panel.Label17->text(), "255");
    EXPECT_EQ(panel.Label2->text(), "- Max. value +");

    panel.SetupAdjustmentPage(0, "Decontrast (Negative Overlay)|2");
    // One check box serves several pages under different captions, so each setup has to write the
    // text again; page 12 below needs another one.
    EXPECT_EQ(panel.CheckBox_PreserveLum->text(), "Only Midtones");
    EXPECT_FALSE(panel.CheckBox_PreserveLum->isHidden());
    EXPECT_TRUE(panel.Panel_Slider2->isHidden());
    panel.SetupAdjustmentPage(12, "RGB Channels|13");
    EXPECT_EQ(panel.CheckBox_PreserveLum->text(), "Preserve Luminance");
    panel.SetupAdjustmentPage(1, "Dynamic Range|3");
    EXPECT_FALSE(panel.Panel_Slider4->isHidden());
    EXPECT_EQ(panel.TimerInterval(), 450);
    // Slider ranges belong to the page as well: the Slider2 that stood at 255 on page 6 reaches
    // down to -255 here.
    EXPECT_EQ(panel.Slider2->Min(), -255);
    panel.SetupAdjustmentPage(11, "None|24");
    EXPECT_TRUE(panel.GroupBox_Sliders->isHidden());
    EXPECT_TRUE(panel.Panel_MultipleOptions->isHidden());
    panel.SetupAdjustmentPage(15, "Saturation |12");
    EXPECT_FALSE(panel.CheckBox1->isHidden());
    panel.SetupAdjustmentPage(16, "Hue / Saturation |11");
    EXPECT_FALSE(panel.RadioGroup4->isHidden());
    EXPECT_FALSE(panel.Panel_MultipleOptions->isHidden());

    // Grayscale starts at 30/60/10; Optimized Palette keeps that 30, and after a page that
    // left 0 it starts at 4.
    panel.SetupAdjustmentPage(20, "Grayscale|21");
    EXPECT_EQ(panel.Slider1->Position(), 30);
    EXPECT_EQ(panel.Slider3->Position(), 10);
    panel.SetupAdjustmentPage(22, "Optimized Palette|23");
    EXPECT_EQ(panel.Slider1->Position(), 30);
    panel.BitBtn6->click();
    EXPECT_EQ(panel.Slider1->Position(), 30) << "\"Reset\" leaves it too";
    panel.SetupAdjustmentPage(5, "Gamma & Levels |7");
    panel.SetupAdjustmentPage(22, "Optimized Palette|23");
    // The Gamma page left Slider1 at 0, and the palette page replaces that with 4, whereas the 30
    // from Grayscale was kept. The order of the setup calls therefore decides the result.
    EXPECT_EQ(panel.Slider1->Position(), 4);
    EXPECT_EQ(refreshes, 1) << "only the Reset button asked for a refresh";
}

// Values are kept per tone range and per channel. In each case the sliders are set, a step is run,
// and only then is another range or channel chosen; keep that order when adding cases.
TEST_F(AdjustmentPanelPages, ToneRangesAndChannelsBringBackTheirValues) {
    TBitmap picture;
    MakePicture(picture, 30, 20);
    panel.SetupAdjustmentPage(13, "Color Balance - RGB |14");
    panel.RadioGroup1->ClickItem(0);  // Shadows
    panel.Slider1->SetPosition(10);
    panel.Slider3->SetPosition(-6);
    panel.RunStep(picture, TRect{0, 0, 30, 20}, 1, nullptr, nullptr);
    panel.RadioGroup1->ClickItem(3);  // All
    EXPECT_EQ(panel.Slider1->Position(), 0);
    EXPECT_EQ(panel.Label16->text(), "0");
    panel.Slider2->SetPosition(8);
    panel.RunStep(picture, TRect{0, 0, 30, 20}, 1, nullptr, nullptr);
    panel.RadioGroup1->ClickItem(0);
    EXPECT_EQ(panel.Slider1->Position(), 10);
    EXPECT_EQ(panel.Slider3->Position(), -6);
    panel.RadioGroup1->ClickItem(3);
    EXPECT_EQ(panel.Slider2->Position(), 8);
    panel.BitBtn6->click();
    EXPECT_EQ(panel.Slider2->Position(), 0);
    // The index is the radio item and the triple holds the three sliders, so item 3 with Slider2
    // at 8 reads {0, 8, 0}. The sliders themselves are back at 0 by now.
    EXPECT_EQ(panel.Store.Balance[3], (TAdjustmentTriple{0, 8, 0})) << "\"Reset\" keeps the stored triples";
    EXPECT_EQ(panel.SourceColor(), clWhite);
    // Four clicks on the tone range and one on "Reset" make 5. Moving the sliders from code and
    // running steps add nothing.
    EXPECT_EQ(refreshes, 5);
    SaveWindowPng(panel, std::string(ZT_REVIEW_DIR) + "/adjustment_color_balance.png");

    panel.SetupAdjustmentPage(6, "Histogram Stretch |8");
    // The index is set from code and the change handler is then called by the test, which makes
    // the switch explicit at each step.
    panel.ComboBox5->SetItemIndex(1);
    panel.ComboBox5Change();
    panel.Slider1->SetPosition(20);
    panel.Slider2->SetPosition(200);
    panel.RunStep(picture, TRect{0, 0, 30, 20}, 1, nullptr, nullptr);
    EXPECT_EQ(panel.HistogramBox1->Channel(), 1);
    // The label follows the slider in proportion to the box: a box 255 pixels wide would put it at
    // x = 20.
    EXPECT_EQ(panel.Label_Min->x(), static_cast<int>(std::lround(20 / 255.0 * panel.HistogramBox1->width())));
    panel.ComboBox5->SetItemIndex(2);
    panel.ComboBox5Change();
    // Channel 2 has not been touched, so it shows the full range from 0 to 255 and not the 20 and
    // 200 of channel 1.
    EXPECT_EQ(panel.Slider1->Position(), 0);
    EXPECT_EQ(panel.Slider2->Position(), 255);
    panel.ComboBox5->SetItemIndex(1);
    panel.ComboBox5Change();
    EXPECT_EQ(panel.Slider1->Position(), 20);
    EXPECT_EQ(panel.Slider2->Position(), 200);
    SaveWindowPng(panel, std::string(ZT_REVIEW_DIR) + "/adjustment_histogram_stretch.png");

    panel.SetupAdjustmentPage(10, "Curves |5");
    panel.RGBCurves1->AddPoint(100, 160);
    TBitmap fitted;
    MakePicture(fitted, 60, 40);
    // Unlike the earlier steps, this one passes a bitmap as its last argument, and the curve
    // control must have a histogram afterwards.
    panel.RunStep(picture, TRect{0, 0, 30, 20}, 1, nullptr, &fitted);
    EXPECT_TRUE(panel.RGBCurves1->Model().HistogramBuilt());
    panel.ComboBox3->SetItemIndex(1);
    panel.ComboBox3Click();
    EXPECT_EQ(panel.RGBCurves1->HistogramRGBMode(), TCurveHistogramRGBMode::HmRed);
    panel.BitBtn9Click();
    EXPECT_EQ(panel.ComboBox3->ItemIndex(), 0);
    EXPECT_EQ(panel.RGBCurves1->HistogramRGBMode(), TCurveHistogramRGBMode::HmAll);
    // The point is added once more so that the saved picture shows a bent curve whatever the
    // button handler left of the first one.
    panel.RGBCurves1->AddPoint(100, 160);
    panel.RGBCurves1->Render(false);
    SaveWindowPng(panel, std::string(ZT_REVIEW_DIR) + "/adjustment_curves.png");
}

class HistogramWindow : public TStartedWindowTest {
protected:
    // Goes through a real file, so the project is made by the same call as for a list of opened
    // files. A failed ASSERT here leaves only this helper; the calling test goes on.
    void OpenPicture() {
        TBitmap picture;
        MakePicture(picture, 120, 80);
        picture.SaveToFile(pictures + "photo.bmp");
        std::vector<std::string> list{pictures + "photo.bmp"};
        window->OpenFileList(list);
        ASSERT_EQ(ProjectCount, 1);
    }
    // Looks the window up afresh on each call. qobject_cast gives null both for an empty pointer
    // and for another class, so null can be tested as "no window".
    THistogram_Form* Form() {
        return qobject_cast<THistogram_Form*>(
            window->FloatingArea().FloatingWindow(TFloatingWindowKind::Histogram).data());
    }
};

TEST_F(HistogramWindow, F5ShowsReleasesAndRecreatesItAtItsPlace) {
    OpenPicture();
    // The anchor switch and the stored place are set before the first trigger, because the window
    // takes its position when it is made.
    window->Settings.FloatingWindowsAnchor = false;
    RegWriteInteger("THistogram_Form", "xpos", 90);
    RegWriteInteger("THistogram_Form", "ypos", 70);
    QAction* item = Item("Histogram1");
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isCheckable());
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::Key_F5));
    item->trigger();
    QApplication::processEvents();
    THistogram_Form* form = Form();
    ASSERT_TRUE(form);
    // The window itself is watched: a new one may well be made at the freed one's address.
    const QPointer<THistogram_Form> first = form;
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(item->isChecked());
    EXPECT_EQ(form->pos(), QPoint(90, 70));
    EXPECT_TRUE(form->RGBCurves1->Model().HistogramBuilt());
    int64_t total = 0;
    for (int32_t v : form->RGBCurves1->Model().HistogramCounts()[0]) total += v;
    // Each pixel adds one to a single level of list 0, so the sum over the levels is the pixel
    // count, 120 * 80 = 9600.
    EXPECT_EQ(total, 120 * 80) << "the composed picture's pixels";
    SaveWindowPng(*form, std::string(ZT_REVIEW_DIR) + "/histogram_window.png");

    // Display mode: a drag on the histogram moves no point.
    TRGBCurves* c = form->RGBCurves1;
    // Kept to compare with after the drag, since the number of points is not what this test is
    // about.
    const auto points = c->Model().Points().size();
    QTest::mousePress(c, Qt::LeftButton, {}, QPoint(20, 100));
    QTest::mouseMove(c, QPoint(80, 30));
    QTest::mouseRelease(c, Qt::LeftButton, {}, QPoint(80, 30));
    EXPECT_EQ(c->Model().Points().size(), points);
    EXPECT_EQ(c->Model().Points()[0].X, 0);

    // Moves the window before hiding it, so that the stored place can only match if hiding writes
    // the current position over the earlier 90 and 70.
    form->move(130, 110);
    item->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(item->isChecked());
    EXPECT_EQ(Form(), nullptr) << "released on hide";
    EXPECT_TRUE(first.isNull()) << "released on hide";
    EXPECT_EQ(RegReadInteger("THistogram_Form", "xpos", 0), 130);
    item->trigger();
    QApplication::processEvents();
    ASSERT_TRUE(Form());
    EXPECT_EQ(Form()->pos(), QPoint(130, 110));

    // A new composition redraws the histogram.
    TBitmap& picture = ComposedPicture();
    // Offset 3 * x + 2 is the red byte. With each red byte set to 7, the whole pixel count must
    // land in level 7 of list 0. The bytes are changed in place, and the thumbnail refresh below
    // is what makes the open window count again.
    for (int32_t y = 0; y < picture.Height(); ++y)
        for (int32_t x = 0; x < picture.Width(); ++x) picture.ScanLine(y)[3 * x + 2] = 7;
    window->LayersArea().RefreshProjectThumbnail(picture);
    EXPECT_EQ(Form()->RGBCurves1->Model().HistogramCounts()[0][7], picture.Width() * picture.Height());

    // Its close button unchecks the item and releases the window.
    Form()->SpeedButton_Close->click();
    QApplication::processEvents();
    EXPECT_FALSE(item->isChecked());
    EXPECT_EQ(Form(), nullptr);
    // Opening once more shows that the close button leaves the item in a state from which a single
    // trigger brings up a new window.
    item->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(Form());
    EXPECT_TRUE(item->isChecked());
}

}
