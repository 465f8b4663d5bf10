// Every control a person moves on the side panel and in the painting windows, moved as a
// person moves it on the window the program started; then the tool runs through the canvas's
// own mouse handlers and the row checks the picture, or the state the control is meant to
// set. One row a control: a new control joins by a row.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QPushButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMenu>
#include <QRadioButton>
#include <QSlider>
#include <QStatusBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <array>
#include <atomic>
#include <functional>

#include "editing/brush_masks.h"
#include "editing/clone_source.h"
#include "editing/document.h"
#include "editing/image_layers.h"
#include "editing/layer_files.h"
#include "editing/selection.h"
#include "editing/texture_state.h"
#include "editing/tools.h"
#include "editing/window/clone_source_form.h"
#include "editing/window/selection_area.h"
#include "editing/window/texture_window.h"
#include "editing/window/transform_selection_form.h"
#include "editing/tools_settings.h"
#include "editing/undo_ring.h"
#include "editing/window/canvas_pointer.h"
#include "editing/window/canvas_tool_state.h"
#include "editing/window/editing_area.h"
#include "editing/window/layers_window.h"
#include "editing/window/tool_engines.h"
#include "editing/window/tools_area.h"
#include "editing/window/tools_window.h"
#include "platform/colors.h"
#include "platform/vcl_bitmap.h"
#include "scripted_dialogs.h"
#include "shell/canvas_image.h"
#include "shell/canvas_view.h"
#include "shell/color_panel_widget.h"
#include "shell/colors_area.h"
#include "shell/editor_state.h"
#include "shell/floating_area.h"
#include "shell/main_window.h"
#include "shell/projects_area.h"
#include "shell/view_mapping.h"
#include "started_window.h"
#include "user_folders.h"

namespace {

using TBgr = std::array<uint8_t, 3>;  // blue, green, red as the picture holds them

struct TSweepRow;

class ControlSweep : public ::testing::TestWithParam<TSweepRow> {
public:
    TTestUserFolders folders;
    TScriptedDialogs dialogs;
    std::unique_ptr<TFormMain_Zarvo> window;
    TPoint pointer{0, 0};

    void SetUp() override {
        window = StartTestWindow();
        window->resize(900, 700);
        window->show();
        QApplication::processEvents();
        window->ToolsArea().Timer1->SetStepped(true);
        // No mouse button is held from an earlier test's press: the Shift-click of the clone
        // brush must carry the left button alone.
        for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
            QTest::mouseRelease(window->statusBar(), b);
        ResetCanvasToolState();
        RetouchThread = false;
        CanvasMouseDown = false;
        SelectionActive = false;
        SnapToGrid = false;
        CloneSourceStream.Clear();
        CloneSourceX = CloneSourceY = CloneAnchorX = CloneAnchorY = 0;
        CloneAnchorPending = CloneSourceInPicture = PickingSourcePoint = false;
        SetPointerSource([this] { return pointer; });
    }
    void TearDown() override {
        OnRetouchDab = nullptr;
        OnRetouchSegmentShown = nullptr;
        SetPointerSource({});
        ClipCursor(std::nullopt);
        WaitForUndoSaves();
        delete Form8;  // the clone brush's window goes with its tool
        StopTestWindow(window);
        ToolsSettings = {};
        LargeSteps = false;
        PaintOnlyWhenMoving = true;
        CurrentTool = 1;
        CurrentPaintMode = 0;
    }

    // A picture of two halves: the left one grey 100, the right one grey 200.
    void OpenTwoHalves(int32_t w = 100, int32_t h = 20) {
        TBitmap picture;
        picture.SetPixelFormat(pf24bit);
        picture.SetSize(w, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                for (int32_t c = 0; c < 3; ++c) picture.ScanLine(y)[3 * x + c] = x < w / 2 ? 100 : 200;
        Open(picture);
    }
    // A picture of one grey.
    void OpenGrey(int32_t w, int32_t h, uint8_t grey) {
        TBitmap picture;
        picture.SetPixelFormat(pf24bit);
        picture.SetSize(w, h);
        for (int32_t y = 0; y < h; ++y) std::fill_n(picture.ScanLine(y), 3 * w, grey);
        Open(picture);
    }
    // A picture whose every pixel differs from its neighbours.
    void OpenPattern(int32_t w, int32_t h) {
        TBitmap picture;
        picture.SetPixelFormat(pf24bit);
        picture.SetSize(w, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                for (int32_t c = 0; c < 3; ++c)
                    picture.ScanLine(y)[3 * x + c] = static_cast<uint8_t>((x * 7 + y * 13 + c * 50) % 256);
        Open(picture);
    }
    void Open(const TBitmap& picture) {
        window->ProjectsArea().NewProjectFromBitmap(picture);
        QApplication::processEvents();
        ASSERT_TRUE(PictureLoaded);
        WaitForUndoSaves();
    }

    // The Tools window as "Tools Options" of the View menu shows it.
    TRollUp* Tools() {
        auto* tools = dynamic_cast<TRollUp*>(window->FloatingArea().FloatingWindow(TFloatingWindowKind::Tools).data());
        if (!tools || !tools->isVisible()) {
            window->FloatingArea().ToolsWindow1->trigger();
            QApplication::processEvents();
            tools = dynamic_cast<TRollUp*>(window->FloatingArea().FloatingWindow(TFloatingWindowKind::Tools).data());
        }
        EXPECT_NE(tools, nullptr);
        return tools;
    }
    template <class T>
    T* Control(QWidget* root, const char* name) {
        T* control = root ? root->findChild<T*>(name) : nullptr;
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    template <class T>
    T* ToolsControl(const char* name) {
        return Control<T>(Tools(), name);
    }
    template <class T>
    T* MainControl(const char* name) {
        return Control<T>(window.get(), name);
    }
    // The built-in round brush, reached with the brush panel's left arrow.
    void RoundBrush() {
        auto* previous = ToolsControl<QToolButton>("UpDown1Previous");
        ASSERT_NE(previous, nullptr);
        for (int32_t i = 0; i < 2000 && CurrentBrushIndex != -1; ++i) previous->click();
        ASSERT_EQ(CurrentBrushIndex, -1);
    }
    // A click on the tool's button of the main window's tool bar.
    void ChooseTool(const char* button) {
        auto* b = MainControl<QToolButton>(button);
        ASSERT_NE(b, nullptr);
        b->click();
        QApplication::processEvents();
    }

    QPoint View(TPoint p) {
        return {ImageToScreenXRound(static_cast<float>(p.X)), ImageToScreenYRound(static_cast<float>(p.Y))};
    }
    void PointTo(TPoint p) {
        const QPoint g = window->CanvasView().Image1->mapToGlobal(View(p));
        pointer = {g.x(), g.y()};
    }
    void Press(TPoint p, Qt::KeyboardModifiers keys = {}) {
        PointTo(p);
        QTest::mousePress(window->CanvasView().Image1, Qt::LeftButton, keys, View(p));
    }
    void Release(TPoint p, Qt::KeyboardModifiers keys = {}) {
        PointTo(p);
        QTest::mouseRelease(window->CanvasView().Image1, Qt::LeftButton, keys, View(p));
        WaitForUndoSaves();
    }
    void Click(TPoint p, Qt::KeyboardModifiers keys = {}) {
        Press(p, keys);
        Release(p, keys);
    }
    // Press at from, a timer tick at each point of the way, release at to.
    void Drag(TPoint from, std::initializer_list<TPoint> way, TPoint to) {
        Press(from);
        for (const TPoint p : way) {
            PointTo(p);
            window->ToolsArea().Timer1->Step();
        }
        PointTo(to);
        window->ToolsArea().Timer1->Step();
        Release(to);
    }
    // A brush press held until the brush thread has laid `dabs` dabs and shown them (and at
    // least holdMs), then the release; the dabs laid.
    int32_t Dab(TPoint p, int32_t dabs = 1, int32_t holdMs = 0) {
        auto laid = std::make_shared<std::atomic<int32_t>>(0);
        auto shown = std::make_shared<int32_t>(0);
        OnRetouchDab = [laid] { ++*laid; };
        OnRetouchSegmentShown = [shown, laid](const TSegmentShown&) { *shown = *laid; };
        Press(p);
        QElapsedTimer clock;
        clock.start();
        while ((*shown < dabs || clock.elapsed() < holdMs) && clock.elapsed() < 5000) {
            QApplication::processEvents();
            QThread::msleep(2);
        }
        Release(p);
        OnRetouchDab = nullptr;
        OnRetouchSegmentShown = nullptr;
        return *laid;
    }
    static TBgr At(int32_t x, int32_t y) {
        const uint8_t* p = BackgroundBitmap.ScanLine(y) + 3 * x;
        return {p[0], p[1], p[2]};
    }
    static bool Selected(int32_t x, int32_t y) { return SelectionMask[x][y] != 0; }
    void SetColor(TColor c) { window->ColorsArea().SetCurrentColor(c); }
    // An opaque layer of one colour at (x, y), current in the Layers window.
    void AddLayer(int32_t x, int32_t y, int32_t w, int32_t h, TBgr colour) {
        TBitmap layer;
        layer.SetPixelFormat(pf32bit);
        layer.SetSize(w, h);
        for (int32_t j = 0; j < h; ++j)
            for (int32_t i = 0; i < w; ++i) {
                uint8_t* p = layer.ScanLine(j) + 4 * i;
                p[0] = colour[0], p[1] = colour[1], p[2] = colour[2], p[3] = 0;
            }
        ASSERT_TRUE(AddImageLayer(layer, -1, "layer"));
        LayerX[LayerCount] = x;
        LayerY[LayerCount] = y;
        window->EditingArea().SelectImageLayer(LayerCount);
        window->CanvasView().RedrawCanvas(true, false);
        WaitForUndoSaves();
    }
    // The transparency byte of a layer's pixel (0 opaque, 255 transparent) as stored.
    static int32_t LayerTransparency(int32_t layer, int32_t x, int32_t y) {
        TBitmap b;
        LoadLayerBitmap(false, layer, b);
        if (b.PixelFormat() != pf32bit || x >= b.Width() || y >= b.Height()) return -1;
        return b.ScanLine(y)[4 * x + 3];
    }
    // The picture as seen, layers composed over the background.
    TBgr Seen(int32_t x, int32_t y) {
        window->CanvasView().RedrawCanvas(true, false);
        const TBitmap& b = ComposedBitmap.Empty() ? BackgroundBitmap : ComposedBitmap;
        const uint8_t* p = b.ScanLine(y) + 3 * x;
        return {p[0], p[1], p[2]};
    }
    template <class T>
    T* Palette(QAction* item, TFloatingWindowKind kind) {
        auto* w = dynamic_cast<T*>(window->FloatingArea().FloatingWindow(kind).data());
        if (!w || !w->isVisible()) {
            item->trigger();
            QApplication::processEvents();
            w = dynamic_cast<T*>(window->FloatingArea().FloatingWindow(kind).data());
        }
        EXPECT_NE(w, nullptr);
        return w;
    }
    TFormTexture* Texture() { return Palette<TFormTexture>(window->FloatingArea().Textures1, TFloatingWindowKind::Texture); }
    TForm22* Layers() { return Palette<TForm22>(window->FloatingArea().LayersWindow1, TFloatingWindowKind::Layers); }
    // A 5 x 3 texture of distinct colours as the current texture, and the bucket in texture mode.
    void TextureFill(const std::function<void()>& move) {
        OpenGrey(40, 20, 100);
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
        ChooseTool("speedbutton_Fill");
        MainControl<QTabWidget>("PageControl_EditMode")->setCurrentIndex(1);
        ASSERT_NE(Texture(), nullptr);
        move();
        Click({7, 4});
    }
    static TBgr TexturePixel(int32_t x, int32_t y) {
        return {static_cast<uint8_t>(20 * (x % 5)), static_cast<uint8_t>(90 + 50 * (y % 3)),
                static_cast<uint8_t>(250 - 30 * (x % 5) - 10 * (y % 3))};
    }
    // A Shift-click picks the clone source, a dab clones it 40 pixels to the right.
    void CloneDab(const std::function<void()>& move) {
        OpenPattern(80, 60);
        ChooseTool("speedbutton_Clone");
        ASSERT_NE(Form8, nullptr);
        RoundBrush();
        move();
        Click({10, 20}, Qt::ShiftModifier);
        ASSERT_TRUE(CloneAnchorPending) << "the Shift-click picked the source";
        Dab({50, 20});
    }
    // A selection of the rectangle (10, 10) - (29, 29) and the Transform Selection window.
    TForm9* TransformSelection() {
        OpenGrey(80, 60, 100);
        // "Rectangular" from the geometric selection button's menu.
        auto* shapes = window->findChild<QMenu*>("PopupMenu7");
        EXPECT_NE(shapes, nullptr);
        if (shapes) shapes->actions()[4]->trigger();
        EXPECT_EQ(CurrentTool, 14);
        Drag({10, 10}, {{20, 20}}, {30, 30});
        EXPECT_TRUE(SelectionActive);
        window->SelectionArea().Ridefinisci1->trigger();
        QApplication::processEvents();
        EXPECT_FALSE(Form9.isNull());
        return Form9.data();
    }
    // An item chosen from the box's open list, as a person picks it.
    static void Choose(QComboBox* box, int index) {
        ASSERT_NE(box, nullptr);
        box->showPopup();
        QApplication::processEvents();
        ASSERT_TRUE(box->view()->isVisible());
        box->view()->setCurrentIndex(box->model()->index(index, 0));
        QTest::keyClick(box->view(), Qt::Key_Return);
        QApplication::processEvents();
        ASSERT_EQ(box->currentIndex(), index);
    }
    // A click on the swatch of the given index.
    static void ClickSwatch(TPaletteGrid* grid, int32_t index) {
        ASSERT_NE(grid, nullptr);
        for (int32_t y = 0; y < grid->height(); ++y)
            for (int32_t x = 0; x < grid->width(); ++x)
                if (grid->IndexAt(x, y) == index) {
                    QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint(x + 2, y + 2));
                    ASSERT_EQ(grid->SelectedIndex, index);
                    return;
                }
        FAIL() << "no swatch " << index;
    }
};

// The Anti Red-Eye recolouring: the eye colour laid over the pixel's luminance.
TBgr Colorized(TColor tint, TBgr pixel) {
    const int32_t L = (16 * pixel[2] + 66 * pixel[1] + 18 * pixel[0]) / 100;
    const auto c = [L](int32_t t) {
        return static_cast<uint8_t>(std::clamp(((t + L - (t * L) / 255) * L + (255 - L) * ((t * L) / 255)) / 255, 0, 255));
    };
    return {c(GetBValue(tint)), c(GetGValue(tint)), c(GetRValue(tint))};
}

struct TSweepRow {
    const char* Control;  // the window and the control's object name
    std::function<void(ControlSweep&)> Body;
};

void PrintTo(const TSweepRow& row, std::ostream* out) { *out << row.Control; }

constexpr TBgr kRed{0, 0, 255};
constexpr TBgr kGrey100{100, 100, 100};
constexpr TBgr kGrey200{200, 200, 200};

const TSweepRow kRows[] = {
    // ---- the Tools window: magic wand page ----
    {"Tools.rxSlider3",
     [](ControlSweep& t) {
         // t = position / 100; a pixel is taken when each channel differs by at most 150 t.
         t.OpenTwoHalves();
         t.ChooseTool("speedbutton_SelectbyMagicWand");
         t.ToolsControl<QSlider>("rxSlider3")->setValue(66);  // 99 < 100: the right half stays out
         t.Click({2, 10});
         EXPECT_TRUE(t.Selected(40, 10));
         EXPECT_FALSE(t.Selected(75, 10));
         t.ToolsControl<QSlider>("rxSlider3")->setValue(67);  // 100.5: the right half comes in
         t.Click({2, 10});
         EXPECT_TRUE(t.Selected(75, 10));
     }},
    {"Tools.CheckBox_TabMagicWand",
     [](ControlSweep& t) {
         // "Limit Locally": J = (1 - distance / 100) t; at 50 pixels a step of 100 is out.
         t.OpenTwoHalves();
         t.ChooseTool("speedbutton_SelectbyMagicWand");
         t.ToolsControl<QSlider>("rxSlider3")->setValue(100);
         t.ToolsControl<QCheckBox>("CheckBox_TabMagicWand")->click();
         t.Click({2, 10});
         EXPECT_TRUE(t.Selected(49, 10));
         EXPECT_FALSE(t.Selected(50, 10));
     }},
    // ---- fill and replace page ----
    {"Tools.rxSlider6",
     [](ControlSweep& t) {
         t.OpenTwoHalves();
         t.SetColor(clRed);
         t.ChooseTool("speedbutton_Fill");
         t.ToolsControl<QSlider>("rxSlider6")->setValue(67);
         t.Click({2, 10});
         EXPECT_EQ(t.At(75, 10), kRed);
         EXPECT_EQ(t.At(2, 10), kRed);
     }},
    {"Tools.sCheckBox1",
     [](ControlSweep& t) {
         // "Limit": J = tol (1 - distance / 100).
         t.OpenTwoHalves();
         t.SetColor(clRed);
         t.ChooseTool("speedbutton_Fill");
         t.ToolsControl<QSlider>("rxSlider6")->setValue(100);
         t.ToolsControl<QCheckBox>("sCheckBox1")->click();
         t.Click({2, 10});
         EXPECT_EQ(t.At(49, 10), kRed);
         EXPECT_EQ(t.At(50, 10), kGrey200);
     }},
    {"Tools.sCheckBox4",
     [](ControlSweep& t) {
         // "Antialias" smooths the region's edge: the first pixel beyond it is no longer grey.
         t.OpenTwoHalves();
         t.SetColor(clRed);
         t.ChooseTool("speedbutton_Fill");
         // The region's own edge pixels take the mean of their four neighbours.
         t.ToolsControl<QCheckBox>("sCheckBox4")->click();
         t.Click({2, 10});
         EXPECT_EQ(t.At(48, 10), kRed);
         EXPECT_NE(t.At(49, 10), kRed);
         EXPECT_EQ(t.At(50, 10), kGrey200);
     }},
    // ---- geometric drawing page ----
    {"Tools.CheckBox_TabDrawing_Filled",
     [](ControlSweep& t) {
         t.OpenGrey(60, 40, 100);
         t.SetColor(clRed);
         t.ChooseTool("speedbutton_Rect");
         t.ToolsControl<QCheckBox>("CheckBox_TabDrawing_Filled")->click();
         t.Drag({10, 10}, {{20, 20}}, {40, 30});
         EXPECT_EQ(t.At(10, 20), kRed);
         EXPECT_EQ(t.At(25, 20), kGrey100) << "an outline only";
     }},
    {"Tools.Edit_Pensize",
     [](ControlSweep& t) {
         t.OpenGrey(60, 40, 100);
         t.SetColor(clRed);
         t.ChooseTool("speedbutton_Rect");
         t.ToolsControl<QCheckBox>("CheckBox_TabDrawing_Filled")->click();
         auto* size = t.ToolsControl<QSpinBox>("Edit_Pensize");
         size->setFocus();
         size->selectAll();
         QTest::keyClicks(size, "7");
         t.Drag({10, 10}, {{20, 20}}, {40, 30});
         EXPECT_EQ(t.At(12, 20), kRed) << "a pen 7 wide covers the edge's neighbours";
         EXPECT_EQ(t.At(25, 20), kGrey100);
     }},
    {"Tools.Edit_Sides",
     [](ControlSweep& t) {
         // More sides in the same circle cover more of it.
         const auto covered = [&t](int32_t sides) {
             t.OpenGrey(80, 80, 100);
             t.SetColor(clRed);
             t.ChooseTool("speedbutton_RegularPolygon");
             t.ToolsControl<QSpinBox>("Edit_Sides")->setValue(sides);
             t.Drag({40, 40}, {{50, 50}}, {70, 40});
             int32_t n = 0;
             for (int32_t y = 0; y < 80; ++y)
                 for (int32_t x = 0; x < 80; ++x) n += t.At(x, y) == kRed;
             return n;
         };
         const int32_t triangle = covered(3);
         const int32_t twelve = covered(12);
         EXPECT_GT(triangle, 0);
         EXPECT_GT(twelve, triangle + triangle / 2);
     }},
    {"Tools.CheckBox_TabDrawing_AAlias",
     [](ControlSweep& t) {
         // Without antialiasing every pixel is either the colour or the picture's.
         t.OpenGrey(60, 40, 100);
         t.SetColor(clRed);
         t.ChooseTool("speedbutton_Ellipse");
         auto* aalias = t.ToolsControl<QCheckBox>("CheckBox_TabDrawing_AAlias");
         ASSERT_TRUE(aalias->isChecked());
         aalias->click();
         t.Drag({5, 5}, {{30, 20}}, {55, 35});
         int32_t mixed = 0;
         for (int32_t y = 0; y < 40; ++y)
             for (int32_t x = 0; x < 60; ++x) mixed += t.At(x, y) != kRed && t.At(x, y) != kGrey100;
         EXPECT_EQ(mixed, 0);
         aalias->click();
         t.Drag({5, 5}, {{30, 20}}, {55, 35});
         for (int32_t y = 0; y < 40; ++y)
             for (int32_t x = 0; x < 60; ++x) mixed += t.At(x, y) != kRed && t.At(x, y) != kGrey100;
         EXPECT_GT(mixed, 0) << "the antialiased edge mixes";
     }},
    {"Tools.CheckBox_TabDrawing_UseBrush",
     [](ControlSweep& t) {
         // With the brush the outline is as wide as the brush, not the pen.
         t.OpenGrey(80, 60, 100);
         t.SetColor(clRed);
         t.ChooseTool("speedbutton_Rect");
         t.ToolsControl<QCheckBox>("CheckBox_TabDrawing_Filled")->click();
         t.ToolsControl<QCheckBox>("CheckBox_TabDrawing_UseBrush")->click();
         EXPECT_TRUE(t.ToolsControl<QSlider>("Slider_BrushSize")->isVisible());
         t.ToolsControl<QSlider>("Slider_BrushSize")->setValue(10);
         t.Drag({15, 15}, {{40, 30}}, {65, 45});
         EXPECT_NE(t.At(18, 30), kGrey100) << "three pixels inside the edge";
         EXPECT_EQ(t.At(40, 30), kGrey100);
     }},
    // ---- the brush panel and the painting options ----
    {"Tools.Slider_BrushSize",
     [](ControlSweep& t) {
         t.OpenGrey(80, 60, 100);
         t.SetColor(clRed);
         t.ChooseTool("speedbutton_Paint");
         t.ToolsControl<QSlider>("Slider_BrushSize")->setValue(5);
         t.Dab({40, 30});
         EXPECT_NE(t.At(40, 30), kGrey100);
         EXPECT_EQ(t.At(48, 30), kGrey100) << "outside a brush of 5";
         t.ToolsControl<QSlider>("Slider_BrushSize")->setValue(40);
         t.Dab({40, 30});
         EXPECT_NE(t.At(48, 30), kGrey100) << "inside a brush of 40";
     }},
    {"Tools.Slider_BrushAmount",
     [](ControlSweep& t) {
         // The amount's complement is the brush's transparency: none at all paints nothing.
         t.OpenGrey(80, 60, 100);
         t.SetColor(clRed);
         t.ChooseTool("speedbutton_Paint");
         t.ToolsControl<QSlider>("Slider_BrushAmount")->setValue(0);
         t.Dab({40, 30});
         EXPECT_EQ(t.At(40, 30), kGrey100);
     }},
    {"Tools.Slider_BrushDensity",
     [](ControlSweep& t) {
         const auto painted = [&t](int32_t density) {
             t.OpenGrey(80, 60, 100);
             t.SetColor(clRed);
             t.ChooseTool("speedbutton_Paint");
             t.ToolsControl<QSlider>("Slider_BrushSize")->setValue(30);
             t.ToolsControl<QSlider>("Slider_BrushDensity")->setValue(density);
             t.Dab({40, 30});
             int32_t n = 0;
             for (int32_t y = 0; y < 60; ++y)
                 for (int32_t x = 0; x < 80; ++x) n += t.At(x, y) != kGrey100;
             return n;
         };
         const int32_t full = painted(100);
         EXPECT_GT(full, 0);
         EXPECT_LT(painted(20), full) << "a thinned dab";
     }},
    {"Tools.Slider_BrushStep",
     [](ControlSweep& t) {
         // BrushStep = round(size x step / maximum) + 1.
         t.OpenGrey(80, 60, 100);
         t.ChooseTool("speedbutton_Paint");
         t.ToolsControl<QSlider>("Slider_BrushSize")->setValue(40);
         t.ToolsControl<QSlider>("Slider_BrushStep")->setValue(50);
         t.Dab({40, 30});
         EXPECT_EQ(BrushStep, 21);
     }},
    {"Tools.PopupMenu1.LargeSteps1",
     [](ControlSweep& t) {
         // With large steps a size of 40 and a step of 25 give round(11 ^ 1.6) = 46.
         t.OpenGrey(80, 60, 100);
         t.ChooseTool("speedbutton_Paint");
         t.ToolsControl<QSlider>("Slider_BrushSize")->setValue(40);
         t.ToolsControl<QSlider>("Slider_BrushStep")->setValue(25);
         t.Tools()->findChild<QAction*>("LargeSteps1")->trigger();
         t.Dab({40, 30});
         EXPECT_EQ(BrushStep, 46);
     }},
    {"Tools.PopupMenu1.ContinuePainting1",
     [](ControlSweep& t) {
         // Keep painting with no movement: a held brush goes on laying dabs.
         t.OpenGrey(80, 60, 100);
         t.ChooseTool("speedbutton_Paint");
         auto* item = t.Tools()->findChild<QAction*>("ContinuePainting1");
         ASSERT_FALSE(item->isChecked());
         EXPECT_EQ(t.Dab({40, 30}, 1, 300), 1) << "a still brush paints once";
         item->trigger();
         EXPECT_GT(t.Dab({40, 30}, 3, 300), 2);
     }},
    // ---- deformer, erase layer, clone ----
    {"Tools.Slider_TabDeform_Intensity",
     [](ControlSweep& t) {
         const auto changed = [&t](int32_t intensity) {
             t.OpenPattern(80, 60);
             TBitmap before;
             CopyBitmapInto(BackgroundBitmap, before);
             t.ChooseTool("speedbutton_Deform");
             t.ToolsControl<QSlider>("Slider_TabDeform_Radius")->setValue(20);
             t.ToolsControl<QSlider>("Slider_TabDeform_Intensity")->setValue(intensity);
             t.Drag({40, 30}, {{40, 30}, {40, 30}}, {40, 30});
             int32_t n = 0;
             for (int32_t y = 0; y < 60; ++y)
                 for (int32_t x = 0; x < 80; ++x)
                     n += !std::equal(before.ScanLine(y) + 3 * x, before.ScanLine(y) + 3 * x + 3,
                                      BackgroundBitmap.ScanLine(y) + 3 * x);
             return n;
         };
         EXPECT_GT(changed(20), changed(1));
     }},
    {"Tools.ComboBox3",
     [](ControlSweep& t) {
         const auto result = [&t](int32_t type) {
             t.OpenPattern(80, 60);
             t.ChooseTool("speedbutton_Deform");
             t.ToolsControl<QSlider>("Slider_TabDeform_Radius")->setValue(20);
             t.Choose(t.ToolsControl<QComboBox>("ComboBox3"), type);
             t.Drag({40, 30}, {{40, 30}, {40, 30}}, {40, 30});
             std::vector<uint8_t> after;
             for (int32_t y = 0; y < 60; ++y) after.insert(after.end(), BackgroundBitmap.ScanLine(y), BackgroundBitmap.ScanLine(y) + 240);
             return after;
         };
         const std::vector<uint8_t> pinch = result(0);
         const std::vector<uint8_t> bulge = result(1);
         EXPECT_NE(pinch, bulge) << "a bulge is not a pinch";
     }},
    // ---- the side panel ----
    {"SidePanel.ComboBox_ColorBlendMode",
     [](ControlSweep& t) {
         // "Multiply": red over grey 100 gives (100, 0, 0).
         t.OpenGrey(40, 20, 100);
         t.SetColor(clRed);
         t.ChooseTool("speedbutton_Fill");
         t.Choose(t.MainControl<QComboBox>("ComboBox_ColorBlendMode"), 3);
         t.Click({5, 5});
         EXPECT_EQ(t.At(5, 5), (TBgr{0, 0, 100}));
     }},
    {"SidePanel.ComboBox_Retouch",
     [](ControlSweep& t) {
         // "Anti Red-Eye" colours the picture's luminance with the eye colour (grey at start).
         t.OpenGrey(40, 20, 200);
         t.ChooseTool("speedbutton_Fill");
         t.MainControl<QTabWidget>("PageControl_EditMode")->setCurrentIndex(2);
         t.Choose(t.MainControl<QComboBox>("ComboBox_Retouch"), 3);
         t.Choose(t.MainControl<QComboBox>("ComboBox_Retouch"), 0);
         EXPECT_EQ(CurrentPaintMode, 2);
         t.Click({5, 5});
         EXPECT_EQ(t.At(5, 5), Colorized(RGB(128, 128, 128), kGrey200));
     }},
    {"SidePanel.PaletteGrid_eyecolor",
     [](ControlSweep& t) {
         t.OpenGrey(40, 20, 200);
         t.ChooseTool("speedbutton_Fill");
         t.MainControl<QTabWidget>("PageControl_EditMode")->setCurrentIndex(2);
         t.Choose(t.MainControl<QComboBox>("ComboBox_Retouch"), 0);
         t.ClickSwatch(t.MainControl<TPaletteGrid>("PaletteGrid_eyecolor"), 3);
         t.Click({5, 5});
         EXPECT_EQ(t.At(5, 5), Colorized(RGB(0, 150, 150), kGrey200));
     }},
    {"SidePanel.PageControl_EditMode",
     [](ControlSweep& t) {
         t.OpenGrey(40, 20, 100);
         t.ChooseTool("speedbutton_Fill");
         t.MainControl<QTabWidget>("PageControl_EditMode")->setCurrentIndex(2);
         EXPECT_GE(CurrentPaintMode, 2) << "the retouch page paints in its kind's mode";
         t.MainControl<QTabWidget>("PageControl_EditMode")->setCurrentIndex(0);
         EXPECT_EQ(CurrentPaintMode, 0);
     }},
    // ---- erase layer and clone pages ----
    {"Tools.rxSlider15",
     [](ControlSweep& t) {
         // The erase mask: h = A + (1 - I)(1 - A), v = h + d (1 - h), entry round(255 v); at
         // the dab's centre d = 0, amount 100 gives A = 0, so b = round(255 (1 - I)) and the
         // opaque layer's transparency becomes 255 - b. Each press takes the slider as it is.
         const auto erased = [&t](int32_t intensity) {
             t.OpenGrey(80, 60, 100);
             t.AddLayer(10, 10, 60, 40, kRed);
             t.ChooseTool("speedbutton_EraseLayer");
         t.RoundBrush();
             t.RoundBrush();
             if (intensity >= 0) t.ToolsControl<QSlider>("rxSlider15")->setValue(intensity);
             t.Dab({40, 30});
             return t.LayerTransparency(1, 30, 20);
         };
         EXPECT_EQ(erased(-1), 255 - 128) << "the start's 50";
         EXPECT_EQ(erased(10), 255 - 230);
         EXPECT_EQ(erased(100), 255);
         EXPECT_EQ(erased(50), 255 - 128);
     }},
    {"Tools.Slider_BrushAmount.EraseLayer",
     [](ControlSweep& t) {
         // A = (100 - amount) / 100 is the erase mask's floor: amount 40 and intensity 100
         // give b = round(255 x 0.6) = 153 at the centre.
         t.OpenGrey(80, 60, 100);
         t.AddLayer(10, 10, 60, 40, kRed);
         t.ChooseTool("speedbutton_EraseLayer");
         t.RoundBrush();
         t.ToolsControl<QSlider>("rxSlider15")->setValue(100);
         t.ToolsControl<QSlider>("Slider_BrushAmount")->setValue(40);
         t.Dab({40, 30});
         EXPECT_EQ(t.LayerTransparency(1, 30, 20), 255 - 153);
     }},
    {"Tools.RadioGroup3.Restore",
     [](ControlSweep& t) {
         t.OpenGrey(80, 60, 100);
         t.AddLayer(10, 10, 60, 40, kRed);
         t.ChooseTool("speedbutton_EraseLayer");
         t.RoundBrush();
         t.ToolsControl<QSlider>("rxSlider15")->setValue(100);
         t.Dab({40, 30});
         ASSERT_EQ(t.LayerTransparency(1, 30, 20), 255);
         QRadioButton* restore = nullptr;
         for (QRadioButton* b : t.Tools()->findChildren<QRadioButton*>())
             if (b->text() == "Restore") restore = b;
         ASSERT_NE(restore, nullptr);
         restore->click();
         t.Dab({40, 30});
         EXPECT_EQ(t.LayerTransparency(1, 30, 20), 0) << "restored to opaque";
     }},
    {"Tools.LSlider1",
     [](ControlSweep& t) {
         // BrushIntensity = (position / 100)^2: at 0 the clone lays nothing.
         t.CloneDab([] {});
         const TBgr source = t.At(10, 20);
         EXPECT_EQ(t.At(50, 20), source) << "at full intensity the source is copied";
         t.CloneDab([&t] { t.ToolsControl<QSlider>("LSlider1")->setValue(0); });
         EXPECT_NE(t.At(50, 20), source);
         EXPECT_EQ(t.At(50, 20), (TBgr{static_cast<uint8_t>((50 * 7 + 20 * 13) % 256),
                                       static_cast<uint8_t>((50 * 7 + 20 * 13 + 50) % 256),
                                       static_cast<uint8_t>((50 * 7 + 20 * 13 + 100) % 256)}));
     }},
    // ---- the Clone Source window ----
    {"CloneSource.ComboBox1",
     [](ControlSweep& t) {
         // The "Blend" box: "Multiply" lays source x target / 255.
         const TBgr target{static_cast<uint8_t>((50 * 7 + 20 * 13) % 256), static_cast<uint8_t>((50 * 7 + 20 * 13 + 50) % 256),
                           static_cast<uint8_t>((50 * 7 + 20 * 13 + 100) % 256)};
         t.CloneDab([&t] { t.Choose(Form8->ComboBox1, 3); });
         const TBgr source = t.At(10, 20);
         for (int c = 0; c < 3; ++c) EXPECT_NEAR(t.At(50, 20)[c], source[c] * target[c] / 255, 1) << c;
     }},
    // ---- the Texture window ----
    {"Texture.CheckBox_TextureInverted",
     [](ControlSweep& t) {
         t.TextureFill([&t] { t.Texture()->CheckBox_TextureInverted->click(); });
         const TBgr p = t.TexturePixel(7, 4);
         EXPECT_EQ(t.At(7, 4), (TBgr{static_cast<uint8_t>(255 - p[0]), static_cast<uint8_t>(255 - p[1]),
                                     static_cast<uint8_t>(255 - p[2])}));
     }},
    {"Texture.ComboBox_BlendMode",
     [](ControlSweep& t) {
         // "Multiply" over grey 100.
         t.TextureFill([&t] { t.Choose(t.Texture()->ComboBox_BlendMode, 3); });
         const TBgr p = t.TexturePixel(7, 4);
         for (int c = 0; c < 3; ++c) EXPECT_NEAR(t.At(7, 4)[c], p[c] * 100 / 255, 1) << c;
     }},
    {"Texture.UpDown1",
     [](ControlSweep& t) {
         // At 500 % the texture's first pixel covers the click's neighbourhood.
         t.TextureFill([&t] { t.Texture()->UpDown1->setValue(500); });
         EXPECT_EQ(TextureScale, 500);
         EXPECT_NE(t.At(7, 4), t.TexturePixel(7, 4));
     }},
    {"Texture.CheckBox_TextureColored",
     [](ControlSweep& t) {
         t.dialogs->ChooseColor(0x2080F0);
         t.TextureFill([&t] {
             t.Texture()->CheckBox_TextureColored->click();
             t.Texture()->Shape_TextureColor->click();
         });
         TBitmap coloured;
         PrepareTextureBitmap(coloured, ActualTextureFile, false, true);
         const uint8_t* p = coloured.ScanLine(4 % 3) + 3 * (7 % 5);
         EXPECT_EQ(t.At(7, 4), (TBgr{p[0], p[1], p[2]}));
         EXPECT_NE(t.At(7, 4), t.TexturePixel(7, 4));
     }},
    // ---- the Layers window ----
    {"Layers.Slider_LayerAmount",
     [](ControlSweep& t) {
         t.OpenGrey(60, 40, 100);
         t.AddLayer(10, 10, 30, 20, kRed);
         auto* amount = t.Control<QSlider>(t.Layers(), "Slider_LayerAmount");
         amount->setValue(amount->minimum() + (amount->maximum() - amount->minimum()) / 2);
         const TBgr seen = t.Seen(20, 20);
         EXPECT_GT(seen[2], 100);
         EXPECT_LT(seen[2], 255);
         EXPECT_GT(seen[0], 0);
         EXPECT_LT(seen[0], 100);
     }},
    {"Layers.ComboBox2",
     [](ControlSweep& t) {
         // "Multiply": red over grey 100 shows (100, 0, 0).
         t.OpenGrey(60, 40, 100);
         t.AddLayer(10, 10, 30, 20, kRed);
         t.Choose(t.Control<QComboBox>(t.Layers(), "ComboBox2"), 3);
         const TBgr seen = t.Seen(20, 20);
         EXPECT_NEAR(seen[2], 100, 1);
         EXPECT_EQ(seen[1], 0);
         EXPECT_EQ(seen[0], 0);
     }},
    // ---- the Transform Selection window ----
    {"TransformSelection.LSlider1",
     [](ControlSweep& t) {
         // 50 % of the width: the selection shrinks toward the picture's left edge.
         TForm9* form = t.TransformSelection();
         ASSERT_NE(form, nullptr);
         form->LSlider1->setValue(50);
         form->BitBtn1->click();
         EXPECT_TRUE(t.Selected(7, 15));
         EXPECT_FALSE(t.Selected(20, 15));
         EXPECT_FALSE(t.Selected(3, 15));
     }},
    {"TransformSelection.LSlider2",
     [](ControlSweep& t) {
         TForm9* form = t.TransformSelection();
         ASSERT_NE(form, nullptr);
         form->LSlider2->setValue(50);
         form->BitBtn1->click();
         EXPECT_TRUE(t.Selected(15, 7));
         EXPECT_FALSE(t.Selected(15, 20));
     }},
    {"TransformSelection.LSlider3",
     [](ControlSweep& t) {
         // 180 degrees turns the selection about the picture's centre (40, 30).
         TForm9* form = t.TransformSelection();
         ASSERT_NE(form, nullptr);
         form->LSlider3->setValue(180);
         form->BitBtn1->click();
         EXPECT_FALSE(t.Selected(15, 15));
         EXPECT_TRUE(t.Selected(60, 40));
     }},
};

TEST_P(ControlSweep, MovingTheControlChangesWhatItIsFor) { GetParam().Body(*this); }

INSTANTIATE_TEST_SUITE_P(Controls, ControlSweep, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<TSweepRow>& info) {
                             std::string name = info.param.Control;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
