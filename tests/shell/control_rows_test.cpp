// The painting controls moved as a person moves them, one row a control: the side panel's
// intensity sliders with the shapes, the fills and the brush, the stamp's effects list with its
// order and graduality, the pattern button with its browser, and the brush circle that follows
// the size and radius sliders. Each row finds the real widget of the started window by its
// name, moves it, works the tool through the canvas's own mouse handlers and checks the
// picture (or the circle on the screen) against what the control is meant to do.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

#include "editing/document.h"
#include "editing/layer_files.h"
#include "editing/editor_helpers.h"
#include "editing/tools.h"
#include "editing/tools_settings.h"
#include "editing/undo_ring.h"
#include "editing/window/canvas_pointer.h"
#include "editing/window/canvas_tool_state.h"
#include "editing/window/picture_files_popup.h"
#include "editing/window/tool_engines.h"
#include "editing/window/tools_area.h"
#include "editing/window/tools_window.h"
#include "platform/arith.h"
#include "platform/widgets/dialog_controls.h"
#include "scripted_dialogs.h"
#include "shell/canvas_image.h"
#include "shell/canvas_view.h"
#include "shell/colors_area.h"
#include "shell/editor_state.h"
#include "shell/floating_area.h"
#include "shell/main_window.h"
#include "shell/projects_area.h"
#include "shell/rulers_area.h"
#include "shell/services/app_paths.h"
#include "shell/view_mapping.h"
#include "started_window.h"
#include "user_folders.h"
#include "window_snapshot.h"

namespace fs = std::filesystem;

namespace {

using TBgr = std::array<uint8_t, 3>;

TBgr Bgr(const TBitmap& b, int32_t x, int32_t y) {
    const uint8_t* p = b.ScanLine(y) + 3 * x;
    return {p[0], p[1], p[2]};
}

// Normal blending at a transparency in percent: the blend colour, with that much of the base
// showing through.
TBgr NormalBlend(TBgr colour, TBgr base, int32_t transparency) {
    TBgr out{};
    for (size_t c = 0; c < 3; ++c)
        out[c] = static_cast<uint8_t>(Round(colour[c] + (base[c] - colour[c]) * transparency / 100.0));
    return out;
}

// A picture of one grey, and one whose pixels all differ (blue 40, green 60 + x, red 200 - 2y).
void Picture(TBitmap& b, int32_t w, int32_t h, bool flat) {
    b.SetPixelFormat(pf24bit);
    b.SetSize(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = b.ScanLine(y) + 3 * x;
            if (flat)
                p[0] = p[1] = p[2] = 100;
            else
                p[0] = 40, p[1] = static_cast<uint8_t>(60 + x), p[2] = static_cast<uint8_t>(200 - 2 * y);
        }
}

class ControlRows;

struct TControlRow {
    const char* Control;  // the widget's object name, and the case when it has several
    std::function<void(ControlRows&)> Run;
};

class ControlRows : public ::testing::TestWithParam<TControlRow> {
public:
    void SetUp() override {
        ToolsSettings = {};
        ResetCanvasToolState();
        window = StartTestWindow();
        window->resize(900, 700);
        window->show();
        QApplication::processEvents();
        window->ToolsArea().Timer1->SetStepped(true);
        RetouchThread = false;
        SelectionActive = false;
        SnapToGrid = false;
        SetPointerSource([this] { return fPointer; });
    }
    void TearDown() override {
        delete PictureFilesPrevform.data();
        SetPointerSource({});
        ClipCursor(std::nullopt);
        WaitForUndoSaves();
        StopTestWindow(window);
        fs::remove(ActualTextureFile);
        ToolsSettings = {};
        ResetCanvasToolState();
        CurrentTool = 1;
        CurrentPaintMode = 0;
        PreciseCursor = true;
        if (!fProgramDir.empty()) SetProgramFolders(fProgramDir);
    }

    void Open(int32_t w, int32_t h, bool flat) {
        TBitmap picture;
        Picture(picture, w, h, flat);
        window->ProjectsArea().NewProjectFromBitmap(picture);
        QApplication::processEvents();
        ASSERT_TRUE(PictureLoaded);
        WaitForUndoSaves();
        CopyBitmapInto(BackgroundBitmap, before);
    }
    TRollUp& Tools() {
        auto* tools = dynamic_cast<TRollUp*>(window->FloatingArea().FloatingWindow(TFloatingWindowKind::Tools).data());
        EXPECT_NE(tools, nullptr) << "choosing a tool shows the Tools window";
        return *tools;
    }
    // The named widget of the main window or, failing that, of the Tools window.
    template <class T>
    T* Find(const char* name) {
        if (T* w = window->findChild<T*>(name)) return w;
        T* w = Tools().findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // The tool's button on the main window's tool bar, clicked.
    void ChooseTool(int32_t id) {
        auto* button = window->ToolsArea().toolbar1->findChild<QToolButton*>(ToolInfo(id)->Item);
        ASSERT_NE(button, nullptr) << id;
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, 6));
        QApplication::processEvents();
    }
    // The side panel's page tab: 0 Color, 1 Texture, 2 Retouch.
    void ClickPage(int32_t page) {
        QTabBar* tabs = Find<QTabWidget>("PageControl_EditMode")->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(page).center());
    }
    // The item chosen from the combo box's open list.
    void Choose(QComboBox* box, int32_t index) {
        box->showPopup();
        QApplication::processEvents();
        QAbstractItemView* list = box->view();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(index, 0)).center());
        QApplication::processEvents();
        EXPECT_EQ(box->currentIndex(), index);
    }
    // The items clicked in the open list of a checked drop-down list.
    void Check(const char* name, std::initializer_list<int32_t> items) {
        auto* box = Find<TCheckedComboBox>(name);
        box->showPopup();
        QApplication::processEvents();
        QAbstractItemView* list = box->view();
        for (const int32_t i : items)
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(i, 0)).center());
        box->hidePopup();
        QApplication::processEvents();
    }

    QPoint View(TPoint p) const {
        return {ImageToScreenXRound(static_cast<float>(p.X)), ImageToScreenYRound(static_cast<float>(p.Y))};
    }
    void PointTo(TPoint picture) {
        const QPoint g = window->CanvasView().Image1->mapToGlobal(View(picture));
        fPointer = {g.x(), g.y()};
    }
    void Press(TPoint p) {
        PointTo(p);
        QTest::mousePress(window->CanvasView().Image1, Qt::LeftButton, {}, View(p));
    }
    void Release(TPoint p) {
        PointTo(p);
        QTest::mouseRelease(window->CanvasView().Image1, Qt::LeftButton, {}, View(p));
        WaitForUndoSaves();
    }
    void Drag(TPoint from, TPoint to) {
        Press(from);
        PointTo(to);
        window->ToolsArea().Timer1->Step();
        Release(to);
    }
    // One dab of the brush at p: pressed, held until the view shows it, released.
    void Dab(TPoint p) {
        const QPoint v = View(p);
        const TBgr shown = Bgr(ViewBuffer, v.x(), v.y());
        Press(p);
        ASSERT_TRUE(RetouchThread);
        QTest::qWaitFor([&] { return Bgr(ViewBuffer, v.x(), v.y()) != shown; }, 5000);
        Release(p);
    }
    // The lowest and highest red byte within r of p.
    std::pair<int32_t, int32_t> RedRangeNear(TPoint p, int32_t r) const {
        int32_t low = 255, high = 0;
        for (int32_t y = p.Y - r; y <= p.Y + r; ++y)
            for (int32_t x = p.X - r; x <= p.X + r; ++x) {
                const int32_t red = Bgr(BackgroundBitmap, x, y)[2];
                low = std::min(low, red), high = std::max(high, red);
            }
        return {low, high};
    }
    // The current object: w x h of one colour beside its all-opaque mask.
    static void SaveOneColourObject(int32_t w, int32_t h, TBgr colour) {
        TBitmap object;
        object.SetPixelFormat(pf24bit);
        object.SetSize(2 * w, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < 2 * w; ++x) {
                uint8_t* p = object.ScanLine(y) + 3 * x;
                if (x < w) std::copy(colour.begin(), colour.end(), p);
                else p[0] = p[1] = p[2] = 0;
            }
        SaveObjectBitmap(object);
    }
    // The stamp chosen with its own object, at full opacity, every tick printing.
    void ChooseStamp(TBgr colour) {
        SaveOneColourObject(20, 20, colour);
        ChooseTool(33);
        QTest::mouseClick(Find<QCheckBox>("sCheckBox5"), Qt::LeftButton);  // "Use Repository" off
        Find<QSlider>("rxSlider21")->setValue(0);                           // "- Distance +"
    }
    // One print at p; its columns (left, right) found on row p.Y.
    std::pair<int32_t, int32_t> PrintColumns(TPoint p, TBgr colour) {
        Press(p);
        PointTo(p);
        window->ToolsArea().Timer1->Step();
        Release(p);
        int32_t left = p.X, right = p.X;
        while (left > 0 && Bgr(BackgroundBitmap, left - 1, p.Y) == colour) --left;
        while (right + 1 < BackgroundBitmap.Width() && Bgr(BackgroundBitmap, right + 1, p.Y) == colour) ++right;
        return {left, right};
    }
    // The brush circle drawn by a pointer move over the canvas to p: its radius, and whether
    // the screen shows it inverted r to the left of p.
    int32_t CircleAt(TPoint p) {
        const QPoint v = View(p);
        window->ToolsArea().Image1MouseMove(0, v.x(), v.y());
        const int32_t r = window->RulersArea().BrushOutlineRadius;
        const uint8_t* screen = window->CanvasView().Image1->Picture.ScanLine(v.y()) + 3 * (v.x() - r);
        const uint8_t* view = ViewBuffer.ScanLine(v.y()) + 3 * (v.x() - r);
        EXPECT_EQ(screen[0], static_cast<uint8_t>(~view[0])) << "the circle inverts what it crosses at its radius";
        return r;
    }
    // A program folder with two patterns: "a_dots.bmp", the first, all white except one
    // pixel, and "b_columns.bmp", two black columns then two white ones.
    void ProgramFolderWithPatterns() {
        fProgramDir = ProgramDir;
        const std::string program = folders.Root() + "program/";
        fs::create_directories(program + "textures/patterns");
        TBitmap dots, columns;
        for (TBitmap* b : {&dots, &columns}) {
            b->SetPixelFormat(pf24bit);
            b->SetSize(4, 4);
        }
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x) {
                std::fill_n(dots.ScanLine(y) + 3 * x, 3, x == 0 && y == 0 ? 0 : 255);
                std::fill_n(columns.ScanLine(y) + 3 * x, 3, x < 2 ? 0 : 255);
            }
        dots.SaveToFile(program + "textures/patterns/a_dots.bmp");
        columns.SaveToFile(program + "textures/patterns/b_columns.bmp");
        SetProgramFolders(program);
    }
    void Snapshot(const std::string& name) {
        QApplication::processEvents();
        SaveWindowPng(*window, std::string(ZT_REVIEW_DIR) + "/control_rows_" + name + ".png");
    }

    TTestUserFolders folders;
    TScriptedDialogs dialogs;
    std::unique_ptr<TFormMain_Zarvo> window;
    TBitmap before;
    TPoint fPointer;
    std::string fProgramDir;
};

constexpr TBgr kGreen{0, 255, 0};
constexpr TBgr kRed{0, 0, 255};
constexpr int32_t kBrightness = 1;  // the retouch list's "+/- Brightness"

// The retouch page's "+/- Brightness" at a position of its slider.
void Brightness(ControlRows& t, int32_t position) {
    t.ClickPage(2);
    t.Choose(t.Find<QComboBox>("ComboBox_Retouch"), kBrightness);
    auto* slider = t.Find<QSlider>("Slider_RetouchIntensity");
    EXPECT_EQ(slider->minimum(), -50);
    slider->setValue(position);
}

// A rectangle dragged from (10, 10) to (40, 30) on the picture, which covers up to (39, 29):
// the pixels inside it as the paint mode makes each from the picture before, and the pixels
// outside it unchanged.
void ExpectRectangle(ControlRows& t, const std::function<TBgr(TBgr old, int32_t x, int32_t y)>& inside) {
    for (const TPoint p : {TPoint{10, 10}, TPoint{25, 20}, TPoint{39, 29}, TPoint{33, 12}})
        EXPECT_EQ(Bgr(BackgroundBitmap, p.X, p.Y), inside(Bgr(t.before, p.X, p.Y), p.X, p.Y)) << p.X << "," << p.Y;
    for (const TPoint p : {TPoint{9, 20}, TPoint{40, 20}, TPoint{25, 30}})
        EXPECT_EQ(Bgr(BackgroundBitmap, p.X, p.Y), Bgr(t.before, p.X, p.Y)) << p.X << "," << p.Y;
}

// Retouch brightness on a grey of c = 100: a shape and a fill make each channel
// round((1 + p / 100) x c). The brush's mixer makes m = (2 (255 - c) p c div 255 + 255 c) div 255,
// laid through the brush level b as ((c - m) b + 255 m) div 255; the round brush's centre is
// jittered in the retouch modes, up to a level of 23, so the dab's strongest pixel lies in
// the range of b = 0..23.
std::pair<int32_t, int32_t> BrushBrightnessRange(int32_t p, int32_t c) {
    const int32_t m = (2 * (255 - c) * p * c / 255 + 255 * c) / 255;
    const int32_t a = m, b = ((c - m) * 23 + 255 * m) / 255;
    return {std::min(a, b), std::max(a, b)};
}

const TControlRow kRows[] = {
    {"Slider_ColorIntensity_Rectangle",
     [](ControlRows& t) {
         t.Open(60, 40, false);
         t.window->ColorsArea().SetCurrentColor(RGB(0, 255, 0));
         t.ChooseTool(24);
         t.ClickPage(0);
         t.Find<QSlider>("Slider_ColorIntensity")->setValue(40);
         t.Drag({10, 10}, {40, 30});
         // 40 % of the colour over the picture: the picture shows through at 60 %.
         ExpectRectangle(t, [](TBgr old, int32_t, int32_t) { return NormalBlend(kGreen, old, 60); });
         t.Snapshot("color_rectangle");
     }},
    {"Slider_ColorIntensity_Brush",
     [](ControlRows& t) {
         t.Open(80, 60, true);
         t.window->ColorsArea().SetCurrentColor(RGB(0, 255, 0));
         t.ChooseTool(30);
         t.ClickPage(0);
         t.Find<QSlider>("Slider_ColorIntensity")->setValue(40);
         t.Dab({40, 30});
         // The dab's centre paints fully, at the slider's strength: 60 % of the grey shows.
         EXPECT_EQ(Bgr(BackgroundBitmap, 40, 30), NormalBlend(kGreen, {100, 100, 100}, 60));
     }},
    {"Slider_TextureIntensity_Rectangle",
     [](ControlRows& t) {
         t.Open(60, 40, false);
         TBitmap texture;
         Picture(texture, 7, 5, false);
         texture.SaveToFile(ActualTextureFile);
         t.ChooseTool(24);
         t.ClickPage(1);
         t.Find<QSlider>("Slider_TextureIntensity")->setValue(40);
         t.Drag({10, 10}, {40, 30});
         ExpectRectangle(t, [&](TBgr old, int32_t x, int32_t y) {
             return NormalBlend(Bgr(texture, x % 7, y % 5), old, 60);
         });
     }},
    {"Slider_RetouchIntensity_Rectangle",
     [](ControlRows& t) {
         t.Open(60, 40, true);
         t.ChooseTool(24);
         // The example of the shapes: at -50 the channels are halved; at +50 raised by half.
         Brightness(t, -50);
         t.Drag({10, 10}, {40, 30});
         ExpectRectangle(t, [](TBgr, int32_t, int32_t) { return TBgr{50, 50, 50}; });
         t.Snapshot("brightness_rectangle");
         CopyBitmapInto(BackgroundBitmap, t.before);
         t.Find<QSlider>("Slider_RetouchIntensity")->setValue(50);
         t.Drag({10, 10}, {40, 30});
         ExpectRectangle(t, [](TBgr old, int32_t, int32_t) {
             return TBgr{uint8_t(Round(1.5 * old[0])), uint8_t(Round(1.5 * old[1])), uint8_t(Round(1.5 * old[2]))};
         });
         EXPECT_EQ(Bgr(BackgroundBitmap, 25, 20), (TBgr{75, 75, 75}));
     }},
    {"Slider_RetouchIntensity_PaintBucket",
     [](ControlRows& t) {
         t.Open(60, 40, true);
         t.ChooseTool(28);
         Brightness(t, -50);
         t.Drag({20, 20}, {20, 20});
         for (const TPoint p : {TPoint{0, 0}, TPoint{20, 20}, TPoint{59, 39}})
             EXPECT_EQ(Bgr(BackgroundBitmap, p.X, p.Y), (TBgr{50, 50, 50})) << p.X << "," << p.Y;
     }},
    {"Slider_RetouchIntensity_Brush",
     [](ControlRows& t) {
         t.Open(120, 60, true);
         t.ChooseTool(30);
         QAction* precise = t.Tools().PreciseCursor1;
         precise->trigger();  // "Precise Cursor" off: the cursor tells the sign
         ASSERT_FALSE(precise->isChecked());
         Brightness(t, -50);
         EXPECT_EQ(t.window->ToolsArea().CanvasCursor, CursorSlot("MYLUCEMENO"));
         t.Dab({30, 30});
         // The darkest pixel is the dab's centre: the brush darkens as its cursor says.
         const auto [darkest, untouched] = t.RedRangeNear({30, 30}, 20);
         const auto darker = BrushBrightnessRange(-50, 100);  // 76..78
         EXPECT_GE(darkest, darker.first);
         EXPECT_LE(darkest, darker.second);
         EXPECT_EQ(untouched, 100);
         t.Find<QSlider>("Slider_RetouchIntensity")->setValue(50);
         EXPECT_EQ(t.window->ToolsArea().CanvasCursor, CursorSlot("MYLUCEPIU"));
         t.Dab({90, 30});
         const auto [untouched2, lightest] = t.RedRangeNear({90, 30}, 20);
         const auto lighter = BrushBrightnessRange(50, 100);  // 121..123
         EXPECT_GE(lightest, lighter.first);
         EXPECT_LE(lightest, lighter.second);
         EXPECT_EQ(untouched2, 100);
     }},
    {"CheckedCombo_ObjectsFX",
     [](ControlRows& t) {
         t.Open(120, 60, true);
         t.ChooseStamp(kRed);
         auto* fx = t.Find<TCheckedComboBox>("CheckedCombo_ObjectsFX");
         // The release of the click that opens the list falls on its first item: it checks nothing.
         fx->showPopup();
         QAbstractItemView* list = fx->view();
         QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
         EXPECT_FALSE(fx->Checked(0));
         fx->hidePopup();
         // "Hue" checked: with no order picked the hue turns by the fixed 2 x 100, held at
         // 180 degrees, so the red print comes out cyan.
         t.Check("CheckedCombo_ObjectsFX", {0});
         EXPECT_TRUE(fx->Checked(0));
         EXPECT_FALSE(fx->Checked(1));
         const TBgr cyan{255, 255, 0};
         const auto [left, right] = t.PrintColumns({30, 30}, cyan);
         EXPECT_EQ(right - left + 1, 20) << "no size change without \"Size\"";
         // Unchecked again: the print keeps its colour.
         t.Check("CheckedCombo_ObjectsFX", {0});
         EXPECT_FALSE(fx->Checked(0));
         t.PrintColumns({90, 30}, kRed);
         EXPECT_EQ(Bgr(BackgroundBitmap, 90, 30), kRed);
         t.Snapshot("stamp_hue");
     }},
    {"ComboBox4",
     [](ControlRows& t) {
         t.Open(120, 60, true);
         t.ChooseStamp(kRed);
         t.Check("CheckedCombo_ObjectsFX", {2});  // "Size"
         // No order picked: the size stays 100 %.
         auto [left, right] = t.PrintColumns({30, 30}, kRed);
         EXPECT_EQ(right - left + 1, 20);
         // "Decreasing": the first print is already lowered by the graduality (start 20),
         // S = 100 - round(80 / 5) = 84, so 20 becomes round(20 x 0.84) = 17 pixels wide.
         t.Choose(t.Find<QComboBox>("ComboBox4"), 1);
         std::tie(left, right) = t.PrintColumns({90, 30}, kRed);
         EXPECT_EQ(right - left + 1, 17);
         EXPECT_EQ(left, 90 - Round(34 / 4.0));
     }},
    {"rxSlider14",
     [](ControlRows& t) {
         t.Open(120, 60, true);
         t.ChooseStamp(kRed);
         t.Check("CheckedCombo_ObjectsFX", {2});
         t.Choose(t.Find<QComboBox>("ComboBox4"), 1);
         // "- Effect Graduality +" at 50: S falls by round(50 / 5) = 10, an 18-pixel print.
         t.Find<QSlider>("rxSlider14")->setValue(50);
         const auto [left, right] = t.PrintColumns({60, 30}, kRed);
         EXPECT_EQ(right - left + 1, 18);
     }},
    {"SpeedButton_pattern",
     [](ControlRows& t) {
         t.ProgramFolderWithPatterns();
         t.Open(80, 60, true);
         t.window->ColorsArea().SetCurrentColor(RGB(0, 255, 0));
         t.ChooseTool(30);
         t.ClickPage(0);
         // The right button opens the pattern browser on the patterns folder, the current
         // pattern (the folder's first) selected; a click on the other one chooses it.
         QToolButton* button = t.Find<QToolButton>("SpeedButton_pattern");
         QTest::mousePress(button, Qt::RightButton);
         QTest::mouseRelease(button, Qt::RightButton);
         EXPECT_FALSE(button->isChecked()) << "the right button does not toggle";
         ASSERT_TRUE(PictureFilesPrevform);
         EXPECT_EQ(fs::path(PictureFilesPrevform->CurrentFile()).filename(), "a_dots.bmp");
         auto* list = PictureFilesPrevform->findChild<QListWidget*>();
         ASSERT_NE(list, nullptr);
         ASSERT_EQ(list->count(), 2);
         QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
         QApplication::processEvents();
         EXPECT_FALSE(PictureFilesPrevform) << "a choice closes the browser";
         // The left button puts it down: the brush paints through the pattern's black
         // columns only, the dab's centre (column 40) fully.
         QTest::mouseClick(button, Qt::LeftButton);
         ASSERT_TRUE(button->isChecked());
         t.Dab({40, 30});
         EXPECT_EQ(Bgr(BackgroundBitmap, 40, 30), kGreen);
         const TBgr grey{100, 100, 100};
         for (int32_t x = 36; x <= 44; ++x)
             if (x % 4 < 2)
                 EXPECT_NE(Bgr(BackgroundBitmap, x, 30), grey) << x;
             else
                 EXPECT_EQ(Bgr(BackgroundBitmap, x, 30), grey) << x;
         t.Snapshot("pattern_brush");
     }},
    {"Slider_TabDeform_Radius",
     [](ControlRows& t) {
         t.Open(200, 150, true);
         t.ChooseTool(34);
         auto* radius = t.Find<QSlider>("Slider_TabDeform_Radius");
         radius->setValue(30);
         EXPECT_EQ(t.CircleAt({100, 75}), Round(ZoomFactor * 30));
         radius->setValue(12);
         EXPECT_EQ(t.CircleAt({100, 75}), Round(ZoomFactor * 12));
     }},
    {"Slider_BrushSize",
     [](ControlRows& t) {
         t.Open(200, 150, true);
         t.ChooseTool(30);
         auto* size = t.Find<QSlider>("Slider_BrushSize");
         size->setValue(30);
         EXPECT_EQ(t.CircleAt({100, 75}), Round(ZoomFactor * 30));
         // A new size shows at the next move, before any press.
         size->setValue(12);
         EXPECT_EQ(t.CircleAt({100, 75}), Round(ZoomFactor * 12));
     }},
};

TEST_P(ControlRows, MovingTheControlChangesWhatTheToolDoes) { GetParam().Run(*this); }

INSTANTIATE_TEST_SUITE_P(Painting, ControlRows, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<TControlRow>& row) { return std::string(row.param.Control); });

}  // namespace
