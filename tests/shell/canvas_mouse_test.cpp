// The canvas mouse in the running editor: real mouse events on the canvas, a scripted pointer
// path through the pointer source and a stepped drag timer. What each tool group does at its
// press and release, the undo step written only at the release, the canvas menu, and an
// operation whose release never comes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>

#include <sys/inotify.h>
#include <unistd.h>

#include "editing/brush_masks.h"
#include "editing/composition.h"
#include "editing/document.h"
#include "editing/editor_helpers.h"
#include "editing/image_layers.h"
#include "editing/layer_files.h"
#include "editing/selection.h"
#include "editing/stamp_deformer.h"
#include "editing/texture_state.h"
#include "editing/tools_settings.h"
#include "editing/undo_ring.h"
#include "effects/mypix.h"
#include "effects/pixel_access.h"
#include "io/editor/picture_loader.h"
#include "editing/window/canvas_pointer.h"
#include "editing/window/canvas_tool_state.h"
#include "editing/window/clone_source_form.h"
#include "editing/window/tool_engines_clone.h"
#include "editing/window/insert_text_form.h"
#include "editing/window/layers_window.h"
#include "editing/window/tool_engines.h"
#include "editing/window/tools_window.h"
#include "platform/streams.h"
#include "scripted_dialogs.h"
#include "shell/canvas_image.h"
#include "shell/color_panel_widget.h"
#include "shell/editor_state.h"
#include "shell/main_window.h"
#include "editing/window/editing_area.h"
#include "editing/window/selection_area.h"
#include "editing/window/tools_area.h"
#include "shell/canvas_view.h"
#include "shell/colors_area.h"
#include "shell/floating_area.h"
#include "shell/projects_area.h"
#include "shell/work_area_menus.h"
#include "shell/services/app_paths.h"
#include "shell/view_mapping.h"
#include "started_window.h"
#include "test_bitmaps.h"
#include "user_folders.h"
#include "window_snapshot.h"
#include "tests/scoped_value.h"

namespace fs = std::filesystem;

namespace {

TRect Area() { return {WorkAreaLeft, WorkAreaTop, WorkAreaRight, WorkAreaBottom}; }

bool Called(const std::string& name) {
    return std::any_of(ToolEngineCalls.begin(), ToolEngineCalls.end(),
                       [&](const std::string& c) { return c.rfind(name, 0) == 0; });
}

// The undo slot files of the work folder with their sizes and times.
std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> UndoFiles() {
    std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> files;
    for (const auto& e : fs::directory_iterator(WorkDir)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("$undu", 0) == 0 && e.path().extension() == ".bmp" && name.find("mask") == std::string::npos)
            files[name] = {e.file_size(), e.last_write_time()};
    }
    return files;
}

class CanvasMouse : public ::testing::Test {
protected:
    // The tests' own settings: windows left open by another run must not reopen here.
    TTestUserFolders folders;
    void SetUp() override {
        window = StartTestWindow();
        window->resize(900, 700);
        window->show();
        QApplication::processEvents();
        window->ToolsArea().Timer1->SetStepped(true);
        ResetCanvasToolState();
        ToolEngineCalls.clear();
        RetouchThread = false;
        SelectionActive = false;
        SnapToGrid = false;
        TextLayersPageShown = false;
        SetPointerSource([this] { return fPointer; });
    }
    void TearDown() override {
        SetPointerSource({});
        ClipCursor(std::nullopt);
        WaitForUndoSaves();
        StopTestWindow(window);
        CurrentTool = 1;
    }
    void Open(int32_t w, int32_t h) {
        TBitmap picture;
        picture.SetPixelFormat(pf24bit);
        picture.SetSize(w, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                for (int32_t c = 0; c < 3; ++c)
                    picture.ScanLine(y)[3 * x + c] = static_cast<uint8_t>((x * 3 + y * 2 + c * 50) % 200);
        window->ProjectsArea().NewProjectFromBitmap(picture);
        QApplication::processEvents();
        ASSERT_TRUE(PictureLoaded);
    }
    // An opaque layer of one colour at (x, y).
    void AddLayer(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t b, uint8_t g, uint8_t r) {
        TBitmap layer;
        layer.SetPixelFormat(pf32bit);
        layer.SetSize(w, h);
        for (int32_t j = 0; j < h; ++j)
            for (int32_t i = 0; i < w; ++i) {
                uint8_t* p = layer.ScanLine(j) + 4 * i;
                p[0] = b, p[1] = g, p[2] = r, p[3] = 0;
            }
        ASSERT_TRUE(AddImageLayer(layer, -1, "layer"));
        LayerX[LayerCount] = x;
        LayerY[LayerCount] = y;
        window->EditingArea().SelectImageLayer(LayerCount);
        window->CanvasView().RedrawCanvas(false, false);
    }
    // The view point of a picture point.
    QPoint View(TPoint p) {
        return {ImageToScreenXRound(static_cast<float>(p.X)), ImageToScreenYRound(static_cast<float>(p.Y))};
    }
    void PointTo(TPoint picture) {
        const QPoint g = window->CanvasView().Image1->mapToGlobal(View(picture));
        fPointer = {g.x(), g.y()};
    }
    // Press at from, one timer tick at each point of path, release at to.
    void Drag(TPoint from, std::initializer_list<TPoint> path, TPoint to, Qt::KeyboardModifiers keys = {}) {
        PointTo(from);
        QTest::mousePress(window->CanvasView().Image1, Qt::LeftButton, keys, View(from));
        for (const TPoint p : path) {
            PointTo(p);
            window->ToolsArea().Timer1->Step();
        }
        PointTo(to);
        QTest::mouseRelease(window->CanvasView().Image1, Qt::LeftButton, keys, View(to));
    }
    // A red text-tool click at p, then "DejaVu Sans" of that height typed into "Insert text"
    // and its preview timer run once.
    void TypeWithTheTextTool(TPoint p, int32_t height, const char* text) {
        window->ColorsArea().CurrentColor = 0x0000FF;
        CurrentTool = 19;
        PointTo(p);
        QTest::mouseClick(window->CanvasView().Image1, Qt::LeftButton, {}, View(p));
        QApplication::processEvents();
        if (!Form17) return;
        Form17->sFontComboBox1->setCurrentIndex(Form17->sFontComboBox1->findText("DejaVu Sans"));
        Form17->SpinEdit_height->setValue(height);
        Form17->SpinEdit_width->setValue(0);
        QTest::keyClicks(Form17->Edit_Text, text);
        Form17->Timer_WritingTimer();
    }
    void Snapshot(const char* name) {
        QApplication::processEvents();
        SaveWindowPng(*window, std::string(ZT_REVIEW_DIR) + "/" + name + ".png");
    }

    // Waits (the event loop running) for the next step of the marching ants.
    bool WaitForAntsStep() {
        const int32_t phase = AntsPhase;
        return QTest::qWaitFor([phase] { return AntsPhase != phase; }, 5000);
    }
    // Whether the outline runs through the picture pixel p and the view shows the ants'
    // white and black there at their current phase.
    bool AntsOnView(TPoint p) {
        bool found = false;
        for (const TOutlinePoint& o : SelectionOutline) {
            if (ScreenToImageXRound(static_cast<float>(o.X)) != p.X ||
                ScreenToImageYRound(static_cast<float>(o.Y)) != p.Y)
                continue;
            const uint8_t* px = ViewBuffer.ScanLine(o.Y) + 3 * o.X;
            const uint8_t grey = AntsGrey(o.X, o.Y, AntsPhase);
            if (px[0] != grey || px[1] != grey || px[2] != grey) return false;
            found = true;
        }
        return found;
    }

    std::unique_ptr<TFormMain_Zarvo> window;
    TPoint fPointer;
};

TEST_F(CanvasMouse, TheWorkAreaToolDrawsANewAreaThatTheLabelsFollow) {
    Open(200, 150);
    CurrentTool = 1;
    Drag({20, 30}, {{50, 50}, {100, 90}}, {100, 90});
    EXPECT_EQ(Area(), (TRect{20, 30, 101, 91}));
    EXPECT_EQ(window->CanvasView().Label2Text, "Work Area = 81 x 61");
    EXPECT_EQ(window->CanvasView().Label_RightText, "R: 100");
    EXPECT_FALSE(window->ToolsArea().Timer1->Enabled());
    EXPECT_FALSE(CanvasMouseDown);
    Snapshot("canvas_mouse_work_area");

    // With Shift the new area keeps the proportion of the last one (81 : 61).
    Drag({10, 10}, {{70, 20}}, {70, 20}, Qt::ShiftModifier);
    EXPECT_EQ(Area(), (TRect{10, 10, 71, 56}));  // 60 x round(60 * 61 / 81) = 45, then + 1
    // A press and release at one point makes the whole picture the work area.
    Drag({40, 40}, {{40, 40}}, {40, 40});
    EXPECT_EQ(Area(), (TRect{0, 0, 200, 150}));
}

TEST_F(CanvasMouse, TheWorkAreaIsMovedAndStretchedByTheSideTheHoverTestFound) {
    Open(100, 80);
    CurrentTool = 1;
    struct Case {
        int32_t Mode;
        TPoint From, To;
        TRect Expected;
    };
    const Case cases[] = {
        {13, {30, 30}, {200, 35}, {60, 25, 100, 55}},  // moved past the right edge: stops there
        {4, {59, 30}, {70, 40}, {20, 20, 71, 50}},     // right edge: left stays
        {2, {30, 49}, {30, 10}, {20, 10, 60, 21}},     // bottom edge dragged above the top
    };
    for (const Case& c : cases) {
        window->WorkAreaMenus().SetWorkArea({20, 20, 60, 50});
        WorkAreaDragMode = c.Mode;
        Drag(c.From, {c.To}, c.To);
        EXPECT_EQ(Area(), c.Expected) << "mode " << c.Mode;
    }
    WorkAreaDragMode = 0;
}

TEST_F(CanvasMouse, TheMoveLayerToolMovesTheCurrentLayerByTheDrag) {
    Open(200, 150);
    AddLayer(10, 10, 40, 30, 0, 0, 255);
    CurrentTool = 2;
    Drag({20, 20}, {{30, 25}, {45, 35}}, {45, 35});
    EXPECT_EQ(LayerX[1], 35);
    EXPECT_EQ(LayerY[1], 25);
    Snapshot("canvas_mouse_move_layer");
    // The background does not move, and no ghost shows.
    window->EditingArea().SelectImageLayer(0);
    TBitmap view;
    view.Assign(ViewBuffer);
    Drag({100, 100}, {{120, 120}}, {120, 120});
    EXPECT_EQ(LayerX[1], 35);
    for (int32_t y = 0; y < view.Height(); ++y)
        ASSERT_TRUE(std::equal(view.ScanLine(y), view.ScanLine(y) + 3 * view.Width(), ViewBuffer.ScanLine(y))) << y;
}

TEST_F(CanvasMouse, TheHoverStateChangesOnlyWhileNoOperationRuns) {
    Open(200, 150);
    AddLayer(10, 10, 40, 30, 0, 0, 255);
    CurrentTool = 2;
    const QPoint inside = View({30, 20}), corner = View({10, 10});
    window->ToolsArea().Image1MouseMove(0, inside.x(), inside.y());
    EXPECT_EQ(LayerHandleHit, 0);
    window->ToolsArea().Image1MouseDown(TMouseButton::mbLeft, ssLeft, inside.x(), inside.y());
    window->ToolsArea().Image1MouseMove(ssLeft, corner.x(), corner.y());
    EXPECT_EQ(LayerHandleHit, 0);  // the drag keeps what its press found
    window->ToolsArea().Image1MouseUp(TMouseButton::mbLeft, 0, inside.x(), inside.y());
    window->ToolsArea().Image1MouseMove(0, corner.x(), corner.y());
    EXPECT_NE(LayerHandleHit, 0);
}

TEST_F(CanvasMouse, ARightClickOpensTheCanvasMenuAndStartsNothing) {
    Open(200, 150);
    CurrentTool = 24;
    const int32_t steps = UndoRing.UndoSteps();
    QTest::mousePress(window->CanvasView().Image1, Qt::RightButton, {}, View({50, 50}));
    EXPECT_TRUE(window->WorkAreaMenus().PopupMenu6->isVisible());
    EXPECT_FALSE(window->ToolsArea().Timer1->Enabled());
    Snapshot("canvas_mouse_right_click");
    window->WorkAreaMenus().PopupMenu6->hide();
    QTest::mouseRelease(window->CanvasView().Image1, Qt::RightButton, {}, View({50, 50}));
    EXPECT_EQ(UndoRing.UndoSteps(), steps);
    EXPECT_TRUE(ToolEngineCalls.empty());
}

// The canvas menu's colour commands take the colour under the pointer where the menu opened.
TEST_F(CanvasMouse, SetAsWhitePointAndMakeSelectionByColorUseTheColourUnderThePointer) {
    Open(200, 150);
    const auto pixel = [](int32_t x, int32_t y) {
        const uint8_t* p = BackgroundBitmap.ScanLine(y) + 3 * x;
        return RGB(p[2], p[1], p[0]);
    };
    const TColor under = pixel(50, 50);
    const auto openMenuAt = [this](TPoint p) {
        window->ToolsArea().Image1MouseMove(0, View(p).x(), View(p).y());
        QTest::mousePress(window->CanvasView().Image1, Qt::RightButton, {}, View(p));
        EXPECT_TRUE(window->WorkAreaMenus().PopupMenu6->isVisible());
        window->WorkAreaMenus().PopupMenu6->hide();
        QTest::mouseRelease(window->CanvasView().Image1, Qt::RightButton, {}, View(p));
    };
    const auto item = [this](const char* name) {
        for (QAction* a : window->WorkAreaMenus().PopupMenu6->actions())
            if (a->objectName() == name) return a;
        ADD_FAILURE() << name << " is not in the canvas menu";
        return static_cast<QAction*>(nullptr);
    };

    const TColor before = 0x00123456;
    window->ColorsArea().SetCurrentColor(before);
    openMenuAt({50, 50});
    QAction* byColor = item("MakeSelectionbyColor1");
    ASSERT_TRUE(byColor);
    EXPECT_EQ(byColor->text().toStdString(), "Make Selection by Color");
    byColor->trigger();
    EXPECT_EQ(window->ColorsArea().CurrentColor, under);
    EXPECT_EQ(window->ColorsArea().ColorPanel->PaletteGrid2->Colors[0], before)
        << "the previous colour goes to the recent ones";
    EXPECT_TRUE(SelectionActive);
    EXPECT_EQ(SelectionMask[50][50], 1);

    window->SelectionArea().Disattiva1Click();  // the white point works on the whole picture
    ASSERT_FALSE(SelectionActive);
    const int32_t steps = UndoRing.UndoSteps();
    openMenuAt({120, 90});
    QAction* white = item("SetasWhitePoint1");
    ASSERT_TRUE(white);
    EXPECT_EQ(white->text().toStdString(), "Set as White Point");
    const TColor target = pixel(120, 90);
    white->trigger();
    WaitForUndoSaves();
    EXPECT_EQ(window->ColorsArea().CurrentColor, target);
    EXPECT_EQ(UndoRing.UndoSteps(), steps + 1);
    // The colour taken as white comes out neutral.
    ASSERT_NE(GetRValue(target), GetGValue(target));
    const TColor now = pixel(120, 90);
    EXPECT_EQ(GetRValue(now), GetGValue(now));
    EXPECT_EQ(GetGValue(now), GetBValue(now));
}

TEST_F(CanvasMouse, APaintBrushStrokeOnALayerWritesOneUndoStepAtItsRelease) {
    Open(120, 90);
    AddLayer(20, 10, 30, 20, 40, 80, 120);
    WaitForUndoSaves();
    TBitmap background;
    CopyBitmapInto(BackgroundBitmap, background);
    CurrentTool = 30;
    CurrentPaintMode = 0;
    const auto before = UndoFiles();
    const int32_t steps = UndoRing.UndoSteps();

    PointTo({25, 15});
    QTest::mousePress(window->CanvasView().Image1, Qt::LeftButton, {}, View({25, 15}));
    EXPECT_TRUE(RetouchThread);
    EXPECT_FALSE(window->ToolsArea().Timer1->Enabled());  // the brush thread follows the pointer itself
    EXPECT_FALSE(BrushMask.empty());
    // While the stroke runs the working picture shows the layer over the background.
    const uint8_t* seen = BackgroundBitmap.ScanLine(15) + 3 * 25;
    EXPECT_EQ((std::array<uint8_t, 3>{seen[0], seen[1], seen[2]}), (std::array<uint8_t, 3>{40, 80, 120}));
    WaitForUndoSaves();
    EXPECT_EQ(UndoFiles(), before);

    QTest::mouseRelease(window->CanvasView().Image1, Qt::LeftButton, {}, View({30, 18}));
    WaitForUndoSaves();
    EXPECT_EQ(UndoRing.UndoSteps(), steps + 1);
    auto after = UndoFiles();
    int changed = 0;
    for (const auto& [name, file] : after)
        if (!before.count(name) || before.at(name) != file) ++changed;
    EXPECT_EQ(changed, 1);
    // The thread was stopped first; the background is the one from before the stroke.
    ASSERT_FALSE(ToolEngineCalls.empty());
    EXPECT_EQ(ToolEngineCalls.back(), "StopRetouchThread");
    EXPECT_FALSE(RetouchThread);
    for (int32_t y = 0; y < background.Height(); ++y)
        ASSERT_TRUE(std::equal(background.ScanLine(y), background.ScanLine(y) + 3 * background.Width(),
                               BackgroundBitmap.ScanLine(y)))
            << "row " << y;
    EXPECT_TRUE(BrushSourceBitmap.Empty());
    EXPECT_TRUE(BrushMask.empty());
    Snapshot("canvas_mouse_paint_brush");
}

std::vector<uint8_t> FileBytes(const std::string& path) {
    TMemoryStream bytes;
    bytes.LoadFromFile(path);
    return {bytes.Memory(), bytes.Memory() + bytes.Size()};
}

// Strokes on a large layer and then on a smaller one: each press shows the layer over the
// composed picture, each release writes the stroke into the layer, and undo and redo give
// back the layer file's exact bytes, step after step.
TEST_F(CanvasMouse, StrokesOnLayersUndoAndRedoToTheirExactBytes) {
    Open(120, 90);
    AddLayer(20, 10, 70, 50, 40, 80, 120);
    AddLayer(-5, 30, 30, 20, 200, 10, 90);
    {
        // Every third column of the large layer lets the picture through.
        TBitmap layer;
        LoadLayerBitmap(false, 1, layer);
        for (int32_t y = 0; y < layer.Height(); ++y)
            for (int32_t x = 0; x < layer.Width(); x += 3) layer.ScanLine(y)[4 * x + 3] = 255;
        SetLayerCacheState(false, 1, 1);
        SaveLayerBitmap(1, layer);
    }
    CurrentTool = 30;
    CurrentPaintMode = 0;
    window->ColorsArea().SetCurrentColor(RGB(255, 0, 0));
    ToolSettings.BrushSize = 4;
    const TPoint strokes[] = {{1, 20}, {1, 40}, {2, 35}};  // the layer and the row of each stroke
    std::vector<std::vector<uint8_t>> before, after;
    for (const TPoint stroke : strokes) {
        const int32_t layer = stroke.X, y = stroke.Y;
        window->EditingArea().SelectImageLayer(layer);
        window->CanvasView().RedrawCanvas(false, false);
        QApplication::processEvents();
        WaitForUndoSaves();
        TBitmap shown;
        CopyBitmapInto(ComposedBitmap, shown);
        TBitmap current;
        LoadLayerBitmap(false, layer, current);
        PixelLibrary().CompositeLayer32(shown, current, 0, LayerX[layer], LayerY[layer], 0, TBlendMode::Normal, false);
        before.push_back(FileBytes(LayerFilePath(layer)));
        const auto undoFiles = UndoFiles();

        // The redraw's composition filled the cache, which the press takes the layer from;
        // after the press the layer is read from its file again.
        EXPECT_TRUE(LayerCacheHasBitmap(layer));
        const TPoint from{std::max(LayerX[layer], 0) + 3, y}, to{from.X + 12, y};
        PointTo(from);
        QTest::mousePress(window->CanvasView().Image1, Qt::LeftButton, {}, View(from));
        ASSERT_TRUE(RetouchThread);
        EXPECT_FALSE(LayerCacheHasBitmap(layer));
        for (int32_t row = 0; row < shown.Height(); ++row)
            ASSERT_TRUE(std::equal(shown.ScanLine(row), shown.ScanLine(row) + shown.RowLength(),
                                   BackgroundBitmap.ScanLine(row)))
                << "layer " << layer << " row " << row;
        QTest::qWait(60);
        PointTo(to);
        QTest::qWait(60);
        EXPECT_EQ(UndoFiles(), undoFiles);
        QTest::mouseRelease(window->CanvasView().Image1, Qt::LeftButton, {}, View(to));
        WaitForUndoSaves();
        after.push_back(FileBytes(LayerFilePath(layer)));
        ASSERT_NE(after.back(), before.back()) << "the stroke reached layer " << layer;
    }
    for (int32_t i = 2; i >= 0; --i) {
        window->EditingArea().Undo2Click();
        WaitForUndoSaves();
        EXPECT_EQ(FileBytes(LayerFilePath(strokes[i].X)), before[static_cast<size_t>(i)]) << "undo of stroke " << i;
    }
    for (int32_t i = 0; i < 3; ++i) {
        window->EditingArea().Redo2Click();
        WaitForUndoSaves();
        EXPECT_EQ(FileBytes(LayerFilePath(strokes[i].X)), after[static_cast<size_t>(i)]) << "redo of stroke " << i;
    }
}

// Closing the editor right after a stroke on a large layer, while the layer file is still
// being written behind the release: the close waits for that write, so the file ends up
// complete, with the bytes of a plain write of the painted layer, and no half-written file
// is left anywhere. The layer's file is a link to a file outside the work folder (which the
// close removes): the write goes through the link, so what it leaves is there to be read.
TEST_F(CanvasMouse, ClosingRightAfterAStrokeLeavesTheLayerFileCompleteAndNothingHalfWritten) {
    Open(800, 600);
    AddLayer(0, 0, 3000, 2000, 40, 80, 120);
    WaitForLayerFiles();
    const fs::path kept = fs::path(folders.Root()) / "kept";
    fs::create_directory(kept);
    const std::string file = LayerFilePath(1);
    const fs::path target = kept / fs::path(file).filename();
    fs::rename(file, target);
    fs::create_symlink(target, file);
    CurrentTool = 30;
    CurrentPaintMode = 0;
    window->ColorsArea().SetCurrentColor(RGB(255, 0, 0));
    ToolSettings.BrushSize = 40;
    window->EditingArea().SelectImageLayer(1);
    window->CanvasView().RedrawCanvas(false, false);
    QApplication::processEvents();
    WaitForUndoSaves();
    const std::vector<uint8_t> before = FileBytes(target.string());

    PointTo({50, 50});
    QTest::mousePress(window->CanvasView().Image1, Qt::LeftButton, {}, View({50, 50}));
    ASSERT_TRUE(RetouchThread);
    QTest::qWait(60);
    PointTo({700, 500});
    QTest::qWait(60);
    QTest::mouseRelease(window->CanvasView().Image1, Qt::LeftButton, {}, View({700, 500}));

    TScriptedDialogs dialogs;
    dialogs->Answer(mrYes);  // leave the unsaved picture
    // The order of what happens to the files during the close.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    const int keptWatch = inotify_add_watch(watch, kept.c_str(), IN_MOVED_TO);
    ASSERT_GE(inotify_add_watch(watch, WorkDir.c_str(), IN_DELETE), 0);
    window->close();
    // No work file went before the layer file was complete (when it was still being written
    // as the close began).
    std::vector<std::string> events;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
        for (char* p = buffer; p < buffer + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            events.push_back((e->wd == keptWatch ? "written " : "removed ") + std::string(e->len ? e->name : ""));
            p += sizeof(inotify_event) + e->len;
        }
    ::close(watch);
    const auto written = std::find(events.begin(), events.end(), "written " + target.filename().string());
    if (written != events.end())
        EXPECT_TRUE(std::none_of(events.begin(), written, [](const std::string& e) { return e.starts_with("removed"); }))
            << ::testing::PrintToString(events);
    // Right as the close returns: only the complete file, no new one still being written.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(kept)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{target.filename().string()});
    const std::vector<uint8_t> bytes = FileBytes(target.string());
    EXPECT_NE(bytes, before) << "the stroke reached the layer file";
    // The painted layer as the release left it in the cache, written plainly.
    ASSERT_TRUE(LayerCacheHasBitmap(1));
    TBitmap layer;
    LoadLayerFromCache(1, layer);
    const std::string plain = folders.Root() + "plain.bmp";
    layer.SaveToFile(plain);
    EXPECT_EQ(bytes, FileBytes(plain));
    EXPECT_FALSE(fs::exists(WorkDir));
}

// A pixel of a 24-bit or 32-bit picture as blue, green, red.
std::array<uint8_t, 3> Bgr(const TBitmap& b, int32_t x, int32_t y) {
    const int32_t bpp = b.PixelFormat() == pf32bit ? 4 : 3;
    const uint8_t* p = b.ScanLine(y) + bpp * x;
    return {p[0], p[1], p[2]};
}

// Whether the pixel at (x, y) has colour c (the first dab's centre lies on the press point).
bool FullyPaintedNear(const TBitmap& b, int32_t x, int32_t y, std::array<uint8_t, 3> c) { return Bgr(b, x, y) == c; }

// The brushes paint live while the button is held: the brush thread reads the scripted
// pointer itself, so the test moves it and lets the thread sample.
TEST_F(CanvasMouse, APaintBrushStrokePaintsAlongThePointerPathAndShowsItInTheView) {
    Open(120, 90);
    WaitForUndoSaves();
    TBitmap before;
    CopyBitmapInto(BackgroundBitmap, before);
    CurrentTool = 30;
    CurrentPaintMode = 0;
    window->ColorsArea().SetCurrentColor(RGB(255, 0, 0));
    ToolSettings.BrushSize = 4;
    const int32_t steps = UndoRing.UndoSteps();

    PointTo({20, 40});
    const auto shownBefore = Bgr(ViewBuffer, View({20, 40}).x(), View({20, 40}).y());
    QTest::mousePress(window->CanvasView().Image1, Qt::LeftButton, {}, View({20, 40}));
    ASSERT_TRUE(RetouchThread);
    // The thread's first sample is the press point only while the pointer stays there: on a
    // loaded machine it comes late, so the pointer moves on once the view shows the dab.
    QTest::qWaitFor([&] { return Bgr(ViewBuffer, View({20, 40}).x(), View({20, 40}).y()) != shownBefore; }, 5000);
    for (int32_t x = 30; x <= 80; x += 10) {
        PointTo({x, 40});
        QTest::qWait(60);
    }
    // The stroke shows before the release.
    const std::array<uint8_t, 3> red{0, 0, 255};
    QTest::qWaitFor([&] { return Bgr(ViewBuffer, View({50, 40}).x(), View({50, 40}).y()) == red; }, 5000);
    EXPECT_EQ(Bgr(ViewBuffer, View({50, 40}).x(), View({50, 40}).y()), red);
    QTest::mouseRelease(window->CanvasView().Image1, Qt::LeftButton, {}, View({80, 40}));
    WaitForUndoSaves();
    EXPECT_FALSE(RetouchThread);
    EXPECT_EQ(UndoRing.UndoSteps(), steps + 1);
    // The press point gets a dab's centre, full red; the sampled points lie under the stroke,
    // whose soft edge moves them toward red.
    EXPECT_TRUE(FullyPaintedNear(BackgroundBitmap, MouseDownX, MouseDownY, {0, 0, 255}));
    for (int32_t x = 30; x <= 70; x += 10) {
        const auto was = Bgr(before, x, 40), now = Bgr(BackgroundBitmap, x, 40);
        const auto off = [](std::array<uint8_t, 3> p) { return p[0] + p[1] + (255 - p[2]); };
        EXPECT_LT(off(now), off(was)) << x;
    }
    // Away from the path nothing changed.
    for (const TPoint p : {TPoint{10, 40}, TPoint{50, 50}, TPoint{90, 40}, TPoint{50, 30}})
        EXPECT_EQ(Bgr(BackgroundBitmap, p.X, p.Y), Bgr(before, p.X, p.Y)) << p.X << "," << p.Y;
    Snapshot("brush_paint_background");
}

TEST_F(CanvasMouse, TheEraseBrushMakesTheLayerTransparentUnderTheStrokeOnly) {
    Open(120, 90);
    AddLayer(20, 10, 60, 50, 200, 100, 50);
    WaitForUndoSaves();
    CurrentTool = 3;
    ToolSettings.BrushSize = 4;
    ToolSettings.EraseIntensity = 100;
    ToolSettings.EraseRestoreIndex = 0;
    const int32_t steps = UndoRing.UndoSteps();
    PointTo({30, 30});
    const auto shownBefore = Bgr(ViewBuffer, View({30, 30}).x(), View({30, 30}).y());
    QTest::mousePress(window->CanvasView().Image1, Qt::LeftButton, {}, View({30, 30}));
    // The brush thread's first sample is the press point only while the pointer stays there:
    // on a loaded machine it comes late, so the pointer moves on once the view shows the dab.
    QTest::qWaitFor([&] { return Bgr(ViewBuffer, View({30, 30}).x(), View({30, 30}).y()) != shownBefore; }, 5000);
    QTest::qWait(60);
    for (int32_t x = 40; x <= 60; x += 10) {
        PointTo({x, 30});
        QTest::qWait(60);
    }
    QTest::mouseRelease(window->CanvasView().Image1, Qt::LeftButton, {}, View({60, 30}));
    WaitForUndoSaves();
    EXPECT_EQ(UndoRing.UndoSteps(), steps + 1);
    TBitmap layer;
    LoadLayerBitmap(false, CurrentLayer, layer);
    ASSERT_EQ(layer.PixelFormat(), pf32bit);
    const auto alpha = [&](int32_t x, int32_t y) { return layer.ScanLine(y - 10)[4 * (x - 20) + 3]; };
    EXPECT_EQ(alpha(MouseDownX, MouseDownY), 255);  // the press point: a dab's centre erases fully
    for (int32_t x = 40; x <= 50; x += 10) EXPECT_GT(alpha(x, 30), 0) << x;
    EXPECT_EQ(alpha(45, 50), 0);  // below the stroke: opaque still
    EXPECT_EQ(alpha(25, 15), 0);
    Snapshot("brush_erase_layer");
}

TEST_F(CanvasMouse, TheCloneBrushCopiesFromThePickedSourceAtTheAnchor) {
    Open(120, 90);
    WaitForUndoSaves();
    CloneSourceStream.Clear();
    TBitmap before;
    CopyBitmapInto(BackgroundBitmap, before);
    CurrentTool = 32;
    ToolSettings.BrushSize = 3;
    // Shift-click picks the source point; the release with Shift makes the next press the anchor.
    PointTo({10, 12});
    QTest::mousePress(window->CanvasView().Image1, Qt::LeftButton, Qt::ShiftModifier, View({10, 12}));
    QTest::mouseRelease(window->CanvasView().Image1, Qt::LeftButton, Qt::ShiftModifier, View({10, 12}));
    EXPECT_EQ((TPoint{CloneSourceX, CloneSourceY}), (TPoint{10, 12}));
    ASSERT_TRUE(CloneAnchorPending);
    const int32_t steps = UndoRing.UndoSteps();
    PointTo({60, 50});
    QTest::mousePress(window->CanvasView().Image1, Qt::LeftButton, {}, View({60, 50}));
    QTest::qWait(60);
    PointTo({70, 50});
    QTest::qWait(60);
    QTest::mouseRelease(window->CanvasView().Image1, Qt::LeftButton, {}, View({70, 50}));
    WaitForUndoSaves();
    EXPECT_EQ(UndoRing.UndoSteps(), steps + 1);
    EXPECT_EQ((TPoint{CloneAnchorX, CloneAnchorY}), (TPoint{60, 50}));
    EXPECT_EQ(Bgr(BackgroundBitmap, 60, 50), Bgr(before, 10, 12));  // the first dab's centre copies
    // Under the stroke the picture moves toward the source picked at the same offset.
    for (const int32_t dx : {3, 6}) {
        const auto src = Bgr(before, 10 + dx, 12), was = Bgr(before, 60 + dx, 50), now = Bgr(BackgroundBitmap, 60 + dx, 50);
        for (int c = 0; c < 3; ++c) EXPECT_LT(std::abs(now[c] - src[c]), std::abs(was[c] - src[c])) << dx << " " << c;
    }
    EXPECT_EQ(Bgr(BackgroundBitmap, 60, 40), Bgr(before, 60, 40));
    Snapshot("brush_clone");
}

TEST_F(CanvasMouse, TheCloneBrushPaintsFromAFileChosenAndAPointPickedInTheCloneSourceWindow) {
    Open(120, 90);
    WaitForUndoSaves();
    CloneSourceStream.Clear();
    const fs::path folder = fs::temp_directory_path() / ("zt_clone_stroke_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string file = (folder / "src.png").string();
    // ImageMagick makes the source: convert -size 64x48 -seed 5 plasma:fractal src.png
    ASSERT_EQ(std::system(("convert -size 64x48 -seed 5 plasma:fractal '" + file + "'").c_str()), 0);
    TBitmap source;
    LoadPictureToBitmap(source, file, "");
    ConvertPixelFormat(source, pf24bit);
    TBitmap before;
    CopyBitmapInto(BackgroundBitmap, before);

    CurrentTool = 32;
    ShowCloneSourceWindow();  // as the clone item does
    ASSERT_NE(Form8, nullptr);
    EXPECT_TRUE(Form8->isVisible());
    ToolsSettings.BrushSize.Position = ToolSettings.BrushSize = 3;
    TScriptedDialogs dialogs;
    dialogs->ChooseFiles(TDialogKind::OpenFile, {file});
    Form8->SpeedButton1Click();
    Form8->button_pickerClick();
    Form8->Image1MouseUp(12, 7);
    ASSERT_TRUE(CloneAnchorPending);
    // The user goes back to the canvas: the main window is the active one again (the
    // offscreen platform activates every window it shows).
    QApplication::processEvents();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    PointTo({60, 50});
    QTest::mousePress(window->CanvasView().Image1, Qt::LeftButton, {}, View({60, 50}));
    QTest::qWait(60);
    PointTo({70, 50});
    QTest::qWait(60);
    QTest::mouseRelease(window->CanvasView().Image1, Qt::LeftButton, {}, View({70, 50}));
    WaitForUndoSaves();
    EXPECT_FALSE(CloneAnchorPending);  // later strokes keep the offset
    EXPECT_EQ(Form8->Label7->text().toStdString(), "Source (12,7)  Target (60,50)");
    // The press point takes the picked source pixel; the stroke moves toward the file's
    // pixels at the same offset; outside the stroke nothing changed.
    EXPECT_EQ(Bgr(BackgroundBitmap, 60, 50), Bgr(source, 12, 7));
    for (const int32_t dx : {4, 8}) {
        const auto src = Bgr(source, 12 + dx, 7), was = Bgr(before, 60 + dx, 50), now = Bgr(BackgroundBitmap, 60 + dx, 50);
        int closer = 0;
        for (int c = 0; c < 3; ++c) closer += std::abs(now[c] - src[c]) < std::abs(was[c] - src[c]) || now[c] == src[c];
        EXPECT_EQ(closer, 3) << dx;
    }
    for (const TPoint p : {TPoint{60, 40}, TPoint{50, 50}, TPoint{80, 50}})
        EXPECT_EQ(Bgr(BackgroundBitmap, p.X, p.Y), Bgr(before, p.X, p.Y)) << p.X << "," << p.Y;
    Snapshot("brush_clone_from_file");
    fs::remove_all(folder);
}

// A picture of one colour with a block of another at (20, 15)..(49, 34).
void OpenBlockPicture(TFormMain_Zarvo& window) {
    TBitmap picture;
    picture.SetPixelFormat(pf24bit);
    picture.SetSize(80, 60);
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 80; ++x) {
            const bool block = x >= 20 && x < 50 && y >= 15 && y < 35;
            uint8_t* p = picture.ScanLine(y) + 3 * x;
            p[0] = block ? 200 : 30, p[1] = block ? 60 : 90, p[2] = block ? 10 : 150;
        }
    window.ProjectsArea().NewProjectFromBitmap(picture);
    QApplication::processEvents();
}

TEST_F(CanvasMouse, APaintBucketClickFillsTheRegionUnderThePressInOneUndoStep) {
    OpenBlockPicture(*window);
    ASSERT_TRUE(PictureLoaded);
    WaitForUndoSaves();
    CurrentTool = 28;
    CurrentPaintMode = 0;
    window->ColorsArea().SetCurrentColor(RGB(255, 0, 0));
    ToolsSettings.FillTolerance.Position = 0;
    const int32_t steps = UndoRing.UndoSteps();
    PointTo({30, 20});
    QTest::mouseClick(window->CanvasView().Image1, Qt::LeftButton, {}, View({30, 20}));
    WaitForUndoSaves();
    EXPECT_EQ(UndoRing.UndoSteps(), steps + 1);
    for (const TPoint p : {TPoint{20, 15}, TPoint{49, 34}, TPoint{30, 20}})
        EXPECT_EQ(Bgr(BackgroundBitmap, p.X, p.Y), (std::array<uint8_t, 3>{0, 0, 255})) << p.X << "," << p.Y;
    for (const TPoint p : {TPoint{19, 15}, TPoint{50, 34}, TPoint{30, 35}, TPoint{0, 0}})
        EXPECT_EQ(Bgr(BackgroundBitmap, p.X, p.Y), (std::array<uint8_t, 3>{30, 90, 150})) << p.X << "," << p.Y;
    Snapshot("paint_bucket");
    ToolsSettings = {};
}

TEST_F(CanvasMouse, TheWandAndSelectByColourSelectFromThePressAndMoveSelectionMovesIt) {
    OpenBlockPicture(*window);
    ASSERT_TRUE(PictureLoaded);
    const auto selected = [] {
        int32_t n = 0;
        for (int32_t y = 0; y < 60; ++y)
            for (int32_t x = 0; x < 80; ++x) n += SelectionMask[x][y] != 0;
        return n;
    };
    ToolsSettings.WandTolerance.Position = 10;
    window->EditingArea().SelectionModeIndex = 0;
    CurrentTool = 6;
    PointTo({25, 20});
    QTest::mouseClick(window->CanvasView().Image1, Qt::LeftButton, {}, View({25, 20}));
    EXPECT_EQ(selected(), 30 * 20);
    EXPECT_NE(SelectionMask[20][15], 0);
    EXPECT_EQ(SelectionMask[19][15], 0);
    // The click starts the ants: their first step draws the outline on the view.
    EXPECT_TRUE(SelectionActive);
    EXPECT_TRUE(WaitForAntsStep());
    EXPECT_TRUE(AntsOnView({20, 15}) && AntsOnView({49, 34}) && !AntsOnView({30, 25}));
    Snapshot("selection_wand_ants");
    // Select by colour takes the outside (all but the block) in mode "=": the block goes.
    CurrentTool = 5;
    PointTo({5, 5});
    QTest::mouseClick(window->CanvasView().Image1, Qt::LeftButton, {}, View({5, 5}));
    EXPECT_EQ(selected(), 80 * 60 - 30 * 20);
    EXPECT_EQ(SelectionMask[25][20], 0);
    EXPECT_TRUE(WaitForAntsStep());
    EXPECT_TRUE(AntsOnView({19, 15}) && AntsOnView({0, 0}));
    Snapshot("selection_by_colour_ants");
    // The wand again, then the selection is dragged by (10, 5).
    CurrentTool = 6;
    PointTo({25, 20});
    QTest::mouseClick(window->CanvasView().Image1, Qt::LeftButton, {}, View({25, 20}));
    SelectionActive = true;
    CurrentTool = 4;
    Drag({30, 20}, {{35, 22}, {40, 25}}, {40, 25});
    EXPECT_EQ(selected(), 30 * 20);
    EXPECT_NE(SelectionMask[30][20], 0);
    EXPECT_EQ(SelectionMask[29][20], 0);
    EXPECT_NE(SelectionMask[59][39], 0);
    EXPECT_TRUE(WaitForAntsStep());
    EXPECT_TRUE(AntsOnView({30, 20}) && AntsOnView({59, 39}) && !AntsOnView({20, 15}));
    Snapshot("selection_wand_moved");
    ToolsSettings = {};
}

TEST_F(CanvasMouse, ARectangleDragPaintsAFilledRectangleAndASelectionRectangleSelects) {
    OpenBlockPicture(*window);
    ASSERT_TRUE(PictureLoaded);
    WaitForUndoSaves();
    CurrentPaintMode = 0;
    window->ColorsArea().SetCurrentColor(RGB(255, 0, 0));
    ToolsSettings.Filled = true;
    ToolsSettings.UseBrush = false;
    CurrentTool = 24;
    const int32_t steps = UndoRing.UndoSteps();
    Drag({10, 10}, {{25, 20}, {40, 30}}, {40, 30});
    WaitForUndoSaves();
    EXPECT_EQ(UndoRing.UndoSteps(), steps + 1);
    for (const TPoint p : {TPoint{25, 20}, TPoint{12, 12}, TPoint{38, 28}})
        EXPECT_EQ(Bgr(BackgroundBitmap, p.X, p.Y), (std::array<uint8_t, 3>{0, 0, 255})) << p.X << "," << p.Y;
    for (const TPoint p : {TPoint{5, 5}, TPoint{45, 20}, TPoint{25, 35}})
        EXPECT_NE(Bgr(BackgroundBitmap, p.X, p.Y), (std::array<uint8_t, 3>{0, 0, 255})) << p.X << "," << p.Y;
    Snapshot("shape_rectangle");

    // The rectangular selection: the same drag selects instead of painting.
    TBitmap before;
    CopyBitmapInto(BackgroundBitmap, before);
    window->EditingArea().SelectionModeIndex = 0;
    CurrentTool = 14;
    Drag({50, 35}, {{60, 40}, {70, 50}}, {70, 50});
    EXPECT_NE(SelectionMask[60][45], 0);
    EXPECT_EQ(SelectionMask[45][45], 0);
    EXPECT_EQ(SelectionMask[60][30], 0);
    EXPECT_EQ(Bgr(BackgroundBitmap, 60, 45), Bgr(before, 60, 45));
    Snapshot("shape_selection_rectangle");
    ToolsSettings = {};
}

TEST_F(CanvasMouse, ATextToolClickOpensInsertTextAtThePressPoint) {
    Open(120, 90);
    WaitForUndoSaves();
    CurrentTool = 19;
    const int32_t steps = UndoRing.UndoSteps();
    PointTo({30, 20});
    QTest::mouseClick(window->CanvasView().Image1, Qt::LeftButton, {}, View({30, 20}));
    QApplication::processEvents();
    ASSERT_NE(Form17, nullptr);
    EXPECT_TRUE(Form17->isVisible());
    EXPECT_EQ(Form17->SpinEdit_X->value(), 30);
    EXPECT_EQ(Form17->SpinEdit_Y->value(), 20);
    WaitForUndoSaves();
    EXPECT_EQ(UndoRing.UndoSteps(), steps + 1);
    Snapshot("insert_text_at_click");
    Form17->grab().save(QString(ZT_REVIEW_DIR) + "/insert_text_form_at_click.png", "PNG");
    Form17->BitBtn1->click();  // "Cancel"
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Form17 == nullptr || !Form17->isVisible());
}

// Pixels of exactly that colour.
int32_t CountColour(const TBitmap& b, std::array<uint8_t, 3> c) {
    int32_t n = 0;
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x) n += Bgr(b, x, y) == c;
    return n;
}

constexpr std::array<uint8_t, 3> kRed{0, 0, 255};

// The text tool's click opens "Insert text" at the press point; typing previews the text
// on the picture, and "New Layer" keeps it as a text layer that the composition draws.
TEST_F(CanvasMouse, TypedTextBecomesATextLayerOfTheComposedPicture) {
    Open(220, 110);
    WaitForUndoSaves();
    TypeWithTheTextTool({12, 14}, 48, "Zarvo");
    ASSERT_NE(Form17, nullptr);
    EXPECT_GT(CountColour(BackgroundBitmap, kRed), 50);  // the preview
    Snapshot("text_tool_typing_preview");
    Form17->BitBtn4->click();  // "New Layer"
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(TextLayerCount, 1);
    EXPECT_EQ(TextLayerText[1], "Zarvo");
    EXPECT_EQ(TextLayerX[1], 12);
    EXPECT_EQ(TextLayerY[1], 14);
    EXPECT_EQ(CountColour(BackgroundBitmap, kRed), 0);  // the background took nothing
    window->CanvasView().RedrawCanvas(false, false);
    EXPECT_GT(CountColour(ComposedBitmap, kRed), 50);
    Snapshot("text_tool_new_layer");
    WaitForUndoSaves();
}

// A new text layer and its move are steps of their own: Undo takes the move back, then the
// layer; Redo brings both again; the background is never touched.
TEST_F(CanvasMouse, UndoTakesBackMovingAndCreatingATextLayerAndRedoBringsThemAgain) {
    Open(220, 110);
    WaitForUndoSaves();
    TBitmap background;
    CopyBitmapInto(BackgroundBitmap, background);
    const int32_t steps = UndoRing.UndoSteps();
    TypeWithTheTextTool({12, 14}, 48, "Zarvo");
    ASSERT_NE(Form17, nullptr);
    Form17->BitBtn4->click();  // "New Layer"
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(TextLayerCount, 1);
    EXPECT_EQ(UndoRing.UndoSteps(), steps + 1);  // the window's step is the layer's
    window->CanvasView().RedrawCanvas(false, false);
    CurrentTool = 2;
    ASSERT_TRUE(TextLayersPageShown);
    Drag({20, 20}, {{30, 25}}, {50, 40});
    EXPECT_EQ(TextLayerX[1], 42);
    EXPECT_EQ(TextLayerY[1], 34);
    EXPECT_EQ(UndoRing.UndoSteps(), steps + 2);
    Drag({60, 60}, {}, {60, 60});  // a click moves nothing and takes no step
    EXPECT_EQ(UndoRing.UndoSteps(), steps + 2);

    const auto sameBackground = [&] {
        for (int32_t y = 0; y < background.Height(); ++y)
            if (!std::equal(background.ScanLine(y), background.ScanLine(y) + 3 * background.Width(),
                            BackgroundBitmap.ScanLine(y)))
                return false;
        return true;
    };
    window->EditingArea().Undo2Click();
    WaitForUndoSaves();
    ASSERT_EQ(TextLayerCount, 1);
    EXPECT_EQ(TextLayerX[1], 12);
    EXPECT_EQ(TextLayerY[1], 14);
    window->EditingArea().Undo2Click();
    WaitForUndoSaves();
    EXPECT_EQ(TextLayerCount, 0);
    EXPECT_EQ(CurrentTextLayer, 0);
    EXPECT_TRUE(sameBackground());
    EXPECT_EQ(CountColour(ComposedPicture(), kRed), 0);
    window->EditingArea().Redo2Click();
    WaitForUndoSaves();
    ASSERT_EQ(TextLayerCount, 1);
    EXPECT_EQ(TextLayerText[1], "Zarvo");
    EXPECT_EQ(TextLayerX[1], 12);
    window->EditingArea().Redo2Click();
    WaitForUndoSaves();
    EXPECT_EQ(TextLayerX[1], 42);
    EXPECT_EQ(TextLayerY[1], 34);
    EXPECT_EQ(CurrentTextLayer, 1);
    EXPECT_TRUE(sameBackground());
    EXPECT_GT(CountColour(ComposedBitmap, kRed), 50);
    EXPECT_FALSE(UndoRing.CanRedo());
}

// With an image layer current, "Apply" writes the text into that layer: the layer keeps its
// own pixels elsewhere, the background takes nothing, and Undo takes the layer back.
TEST_F(CanvasMouse, AppliedTextGoesIntoTheCurrentImageLayer) {
    Open(220, 110);
    AddLayer(20, 10, 160, 80, 200, 200, 200);
    ASSERT_EQ(CurrentLayer, 1);
    WaitForUndoSaves();
    TBitmap background;
    CopyBitmapInto(BackgroundBitmap, background);
    TypeWithTheTextTool({30, 20}, 40, "Zt");
    ASSERT_NE(Form17, nullptr);
    // The preview shows the layer under the text.
    EXPECT_EQ(Bgr(BackgroundBitmap, 170, 80), (std::array<uint8_t, 3>{200, 200, 200}));
    ASSERT_TRUE(Form17->BitBtn2->isEnabled());
    Form17->BitBtn2->click();  // "Apply"
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    WaitForUndoSaves();
    EXPECT_EQ(TextLayerCount, 0);
    EXPECT_EQ(CountColour(BackgroundBitmap, kRed), 0);
    for (int32_t y = 0; y < background.Height(); y += 7)
        for (int32_t x = 0; x < background.Width(); x += 7)
            ASSERT_EQ(Bgr(BackgroundBitmap, x, y), Bgr(background, x, y)) << x << "," << y;
    TBitmap layer;
    LoadLayerBitmap(false, 1, layer);
    EXPECT_GT(CountColour(layer, kRed), 50);
    EXPECT_EQ(Bgr(layer, 150, 70), (std::array<uint8_t, 3>{200, 200, 200}));
    EXPECT_EQ(layer.ScanLine(70)[4 * 150 + 3], 0);
    window->EditingArea().Undo2Click();
    WaitForUndoSaves();
    LoadLayerBitmap(false, 1, layer);
    EXPECT_EQ(CountColour(layer, kRed), 0);
}

TEST_F(CanvasMouse, HoveringTheWorkAreaChoosesTheSideOrCornerThatTheNextDragMoves) {
    Open(100, 80);
    CurrentTool = 1;
    window->WorkAreaMenus().SetWorkArea({20, 20, 60, 50});
    const auto hover = [&](TPoint p, TShiftState shift = 0) {
        const QPoint v = View(p);
        window->ToolsArea().Image1MouseMove(shift, v.x(), v.y());
        return WorkAreaDragMode;
    };
    EXPECT_EQ(hover({40, 35}, ssShift), 13);  // inside with Shift: move
    EXPECT_EQ(hover({40, 35}, ssShift | ssCtrl), 0);
    EXPECT_EQ(window->ToolsArea().CanvasCursor, CursorSlot("MYCROP"));
    EXPECT_EQ(hover({59, 35}), 4);   // the right edge
    EXPECT_EQ(hover({90, 75}), 0);   // away: a new area
    // The drag then stretches by the side the hover found.
    hover({59, 35});
    Drag({59, 35}, {{70, 40}}, {70, 40});
    EXPECT_EQ(Area(), (TRect{20, 20, 71, 50}));
}

// The history brush paints back an earlier state: the step the "History Undo:" slider names
// (it follows each new step), or the picture as opened at its lowest position.
TEST_F(CanvasMouse, TheHistoryBrushPaintsBackTheStepTheSliderNames) {
    OpenBlockPicture(*window);
    ASSERT_TRUE(PictureLoaded);
    WaitForUndoSaves();
    TBitmap opened;
    CopyBitmapInto(BackgroundBitmap, opened);
    const auto fill = [&](TColor colour) {
        CurrentTool = 28;
        CurrentPaintMode = 0;
        window->ColorsArea().SetCurrentColor(colour);
        ToolsSettings.FillTolerance.Position = 0;
        PointTo({5, 5});
        QTest::mouseClick(window->CanvasView().Image1, Qt::LeftButton, {}, View({5, 5}));
        WaitForUndoSaves();
    };
    fill(RGB(255, 0, 0));
    fill(RGB(0, 0, 255));
    ASSERT_EQ(Bgr(BackgroundBitmap, 70, 50), (std::array<uint8_t, 3>{255, 0, 0}));
    EXPECT_EQ(ToolsSettings.HistoryUndo.Position, 1);  // slot 2: before the blue fill
    const auto stroke = [&](int32_t y) {
        CurrentTool = 31;
        ToolsSettings.BrushSize.Position = ToolSettings.BrushSize = 3;
        PointTo({20, y});
        const QPoint press = View({20, y});
        const auto shownBefore = Bgr(ViewBuffer, press.x(), press.y());
        QTest::mousePress(window->CanvasView().Image1, Qt::LeftButton, {}, press);
        // The thread's first sample is the press point only while the pointer stays there: on
        // a loaded machine it comes late, so the pointer moves on once the view shows the dab.
        QTest::qWaitFor([&] { return Bgr(ViewBuffer, press.x(), press.y()) != shownBefore; }, 5000);
        // The release comes once the view shows the stroke on its way: a thread that samples
        // late on a loaded machine still gets the pointer's second point.
        const QPoint middle = View({35, y});
        const auto middleBefore = Bgr(ViewBuffer, middle.x(), middle.y());
        PointTo({50, y});
        QTest::qWaitFor([&] { return Bgr(ViewBuffer, middle.x(), middle.y()) != middleBefore; }, 5000);
        QTest::mouseRelease(window->CanvasView().Image1, Qt::LeftButton, {}, View({50, y}));
        WaitForUndoSaves();
    };
    stroke(45);
    EXPECT_EQ(Bgr(BackgroundBitmap, 20, 45), (std::array<uint8_t, 3>{0, 0, 255}));  // red again
    EXPECT_GT(Bgr(BackgroundBitmap, 35, 45)[2], 0);
    EXPECT_EQ(Bgr(BackgroundBitmap, 35, 55), (std::array<uint8_t, 3>{255, 0, 0}));  // below: blue
    EXPECT_EQ(ToolsSettings.HistoryUndo.Position, 1);  // its own step leaves the slider

    ToolsSettings.HistoryUndo.SetPosition(-1);
    stroke(6);
    EXPECT_EQ(Bgr(BackgroundBitmap, 20, 6), Bgr(opened, 20, 6));
    EXPECT_NE(Bgr(opened, 20, 6), (std::array<uint8_t, 3>{0, 0, 255}));
    EXPECT_EQ(Bgr(BackgroundBitmap, 35, 12), (std::array<uint8_t, 3>{255, 0, 0}));
    EXPECT_EQ(Bgr(BackgroundBitmap, 20, 45), (std::array<uint8_t, 3>{0, 0, 255}));  // the first stroke stays
    Snapshot("brush_history");
}

struct ToolCase {
    int32_t Tool;
    bool Timer, Thread;
    int32_t UndoSteps;  // slots the operation adds
    const char* PressCall;
    const char* ReleaseCall;
};

const ToolCase kToolCases[] = {
    {1, true, false, 0, nullptr, nullptr},
    {3, false, true, 1, "StartRetouchThread", "StopRetouchThread"},
    {7, true, false, 0, "PrepareToolPen", "CommitShape"},
    {14, true, false, 0, nullptr, "CommitShape"},
    {18, false, false, 0, nullptr, nullptr},
    {19, false, false, 1, nullptr, nullptr},
    {20, true, false, 1, "PrepareToolPen", "CommitShape"},
    {24, true, false, 1, "PrepareToolPen", "CommitShape"},
    {28, false, false, 1, nullptr, nullptr},
    {30, false, true, 1, "StartRetouchThread", "StopRetouchThread"},
    {31, false, true, 1, "StartRetouchThread", "StopRetouchThread"},
    {33, true, false, 1, nullptr, nullptr},
    {34, true, false, 1, nullptr, nullptr},
};

TEST_F(CanvasMouse, EachToolGroupStartsItsEngineAtThePressAndCompletesAtTheRelease) {
    Open(80, 60);
    for (const ToolCase& c : kToolCases) {
        SCOPED_TRACE("tool " + std::to_string(c.Tool));
        CurrentTool = static_cast<uint8_t>(c.Tool);
        ToolEngineCalls.clear();
        WaitForUndoSaves();
        const int32_t steps = UndoRing.UndoSteps();
        const QPoint p = View({10, 12});
        window->ToolsArea().Image1MouseDown(TMouseButton::mbLeft, ssLeft, p.x(), p.y());
        EXPECT_TRUE(CanvasMouseDown);
        EXPECT_EQ(window->ToolsArea().Timer1->Enabled(), c.Timer);
        EXPECT_EQ(RetouchThread, c.Thread);
        if (c.PressCall) EXPECT_TRUE(Called(c.PressCall)) << c.PressCall;
        const size_t pressCalls = ToolEngineCalls.size();
        window->ToolsArea().Image1MouseUp(TMouseButton::mbLeft, 0, p.x(), p.y());
        EXPECT_FALSE(CanvasMouseDown);
        EXPECT_FALSE(window->ToolsArea().Timer1->Enabled());
        EXPECT_FALSE(RetouchThread);
        if (c.ReleaseCall)
            EXPECT_TRUE(std::any_of(ToolEngineCalls.begin() + static_cast<std::ptrdiff_t>(pressCalls),
                                    ToolEngineCalls.end(),
                                    [&](const std::string& call) { return call.rfind(c.ReleaseCall, 0) == 0; }))
                << c.ReleaseCall;
        WaitForUndoSaves();
        EXPECT_EQ(UndoRing.UndoSteps(), steps + c.UndoSteps);
        EXPECT_FALSE(UndoDeferred);
        EXPECT_TRUE(BrushSourceBitmap.Empty());
        EXPECT_TRUE(StampObjectBitmap.Empty());
    }
}

// The erase brush erases by its own amount and intensity alone: after every tool group of
// the table above (the deformer leaves its intensity, the brushes their amount), a click of
// the erase brush takes out the same dab as the one before them.
TEST_F(CanvasMouse, TheEraseBrushErasesTheSameDabWhateverToolsWereUsedBeforeIt) {
    Open(120, 90);
    AddLayer(20, 10, 90, 70, 200, 100, 50);
    WaitForUndoSaves();
    // One click of the erase brush at p (one dab: the pointer does not move); the layer's
    // transparency around the dab's centre.
    const auto eraseDab = [&](TPoint p) {
        CurrentTool = 3;
        ToolSettings.BrushSize = 4;
        ToolSettings.Amount = 100;
        ToolSettings.EraseIntensity = 100;
        ToolSettings.EraseRestoreIndex = 0;
        PointTo(p);
        QTest::mousePress(window->CanvasView().Image1, Qt::LeftButton, {}, View(p));
        QTest::mouseRelease(window->CanvasView().Image1, Qt::LeftButton, {}, View(p));
        WaitForUndoSaves();
        TBitmap layer;
        LoadLayerBitmap(false, CurrentLayer, layer);
        std::vector<int32_t> alpha;
        for (int32_t y = MouseDownY - 5; y <= MouseDownY + 5; ++y)
            for (int32_t x = MouseDownX - 5; x <= MouseDownX + 5; ++x)
                alpha.push_back(layer.ScanLine(y - 10)[4 * (x - 20) + 3]);
        return alpha;
    };
    const std::vector<int32_t> alone = eraseDab({40, 30});
    ASSERT_EQ(alone[alone.size() / 2], 255);  // the centre erased fully
    for (const ToolCase& c : kToolCases) {
        // The work area and a selection, which the work-area and selection tools leave, rightly
        // bound the erase brush: those tools are left out.
        if (c.Tool == 1 || c.Tool == 7 || c.Tool == 14) continue;
        SCOPED_TRACE("tool " + std::to_string(c.Tool));
        CurrentTool = static_cast<uint8_t>(c.Tool);
        ToolSettings.Amount = 40;
        const QPoint p = View({70, 60});
        window->ToolsArea().Image1MouseDown(TMouseButton::mbLeft, ssLeft, p.x(), p.y());
        window->ToolsArea().Image1MouseUp(TMouseButton::mbLeft, 0, p.x(), p.y());
        WaitForUndoSaves();
    }
    EXPECT_EQ(eraseDab({80, 30}), alone);
}

TEST_F(CanvasMouse, TexturePaintingPreparesTheCurrentTextureForTheStrokeOnly) {
    Open(80, 60);
    TBitmap texture;
    texture.SetPixelFormat(pf24bit);
    texture.SetSize(12, 8);
    for (int32_t y = 0; y < 8; ++y) std::fill_n(texture.ScanLine(y), 3 * 12, uint8_t{100});
    texture.SaveToFile(ActualTextureFile);
    // The Texture window's Inverted and Has Color options apply: grey 100 inverted is 155,
    // then tinted green.
    const uint32_t color = TextureColor;
    TextureInverted = TextureColored = true;
    TextureColor = 0x0000FF00;
    CurrentTool = 30;
    CurrentPaintMode = 1;
    const QPoint p = View({10, 10});
    window->ToolsArea().Image1MouseDown(TMouseButton::mbLeft, ssLeft, p.x(), p.y());
    ASSERT_FALSE(BrushAuxBitmap.Empty());
    EXPECT_GT(TextureWidth, 0);
    const uint8_t* texel = BrushAuxBitmap.ScanLine(0);
    EXPECT_EQ((std::vector<int32_t>{texel[2], texel[1], texel[0]}), (std::vector<int32_t>{94, 215, 94}));
    window->ToolsArea().Image1MouseUp(TMouseButton::mbLeft, 0, p.x(), p.y());
    EXPECT_EQ(BrushAuxBitmap.Width() * BrushAuxBitmap.Height(), 0);
    CurrentPaintMode = 0;
    TextureInverted = TextureColored = false;
    TextureColor = color;
    fs::remove(ActualTextureFile);
}

TEST_F(CanvasMouse, ABezierCurveTakesItsUndoStepAndPenAtTheFirstOfItsFourClicks) {
    Open(80, 60);
    CurrentTool = 27;
    const int32_t steps = UndoRing.UndoSteps();
    const TPoint points[] = {{10, 10}, {30, 5}, {50, 40}, {70, 20}};
    for (int32_t i = 0; i < 4; ++i) {
        ToolEngineCalls.clear();
        const QPoint p = View(points[i]);
        window->ToolsArea().Image1MouseDown(TMouseButton::mbLeft, ssLeft, p.x(), p.y());
        EXPECT_EQ(Called("PrepareToolPen"), i == 0) << "click " << i + 1;
        EXPECT_TRUE(CursorClipRect().has_value() || i == 3);
        window->ToolsArea().Image1MouseUp(TMouseButton::mbLeft, 0, p.x(), p.y());
        EXPECT_EQ(Called("CommitShape"), i == 3) << "click " << i + 1;
        EXPECT_EQ(ClickPointCount, i == 3 ? 0 : i + 1);
    }
    EXPECT_EQ(BezierPoints[2], points[1]);
    EXPECT_EQ(BezierPoints[4], points[3]);
    EXPECT_FALSE(CursorClipRect().has_value());  // the committed shape frees the pointer
    WaitForUndoSaves();
    EXPECT_EQ(UndoRing.UndoSteps(), steps + 1);
}

TEST_F(CanvasMouse, CtrlAddsToTheSelectionForOneGestureOnly) {
    Open(80, 60);
    CurrentTool = 7;
    window->EditingArea().SelectionModeIndex = 2;
    const QPoint p = View({10, 10});
    window->ToolsArea().Image1MouseDown(TMouseButton::mbLeft, ssLeft | ssCtrl, p.x(), p.y());
    EXPECT_EQ(window->EditingArea().SelectionModeIndex, 1);
    EXPECT_EQ(PenSize, 0);  // the lasso draws without a pen
    window->ToolsArea().Image1MouseUp(TMouseButton::mbLeft, ssCtrl, p.x(), p.y());
    EXPECT_EQ(window->EditingArea().SelectionModeIndex, 2);
}

TEST_F(CanvasMouse, ATextLayerMovedFarStopsAtTheLimitOfItsPosition) {
    Open(80, 60);
    TextLayerCount = 1;
    CurrentTextLayer = 1;
    TextLayerX[1] = 9000;
    TextLayerY[1] = -9990;
    TextLayersPageShown = true;
    CurrentTool = 2;
    window->ToolsArea().Image1MouseDown(TMouseButton::mbLeft, ssLeft, 0, 20);
    const int32_t dx = 20000, dy = -30;
    window->ToolsArea().Image1MouseUp(TMouseButton::mbLeft, 0, ImageToScreenXRound(static_cast<float>(MouseDownX + dx)),
                                      ImageToScreenYRound(static_cast<float>(MouseDownY + dy)));
    EXPECT_EQ(TextLayerX[1], 10000);
    EXPECT_EQ(TextLayerY[1], -10000);
    TextLayersPageShown = false;
    TextLayerCount = CurrentTextLayer = 0;
}

TEST_F(CanvasMouse, APressWhileAStrokeLostItsReleaseOnlyEndsThatStroke) {
    Open(80, 60);
    CurrentTool = 30;
    const QPoint p = View({10, 10});
    window->ToolsArea().Image1MouseDown(TMouseButton::mbLeft, ssLeft, p.x(), p.y());
    ASSERT_TRUE(RetouchThread);
    CanvasMouseDown = false;  // the release went elsewhere
    const int32_t steps = UndoRing.UndoSteps();
    window->ToolsArea().Image1MouseDown(TMouseButton::mbLeft, ssLeft, p.x(), p.y());
    EXPECT_FALSE(RetouchThread);
    EXPECT_FALSE(CanvasMouseDown);
    EXPECT_EQ(UndoRing.UndoSteps(), steps);
}

TEST_F(CanvasMouse, AnOperationWhoseReleaseNeverComesEndsWhenThePointerLeavesWithNoButtonHeld) {
    Open(80, 60);
    AddLayer(5, 5, 30, 20, 10, 20, 30);
    WaitForUndoSaves();
    CurrentTool = 30;
    const int32_t steps = UndoRing.UndoSteps();
    PointTo({10, 10});
    const QPoint p = View({10, 10});
    window->ToolsArea().Image1MouseDown(TMouseButton::mbLeft, ssLeft, p.x(), p.y());
    ASSERT_TRUE(CanvasMouseDown);
    // A leave while the pointer is still over the canvas ends nothing.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(window->CanvasView().Image1, &leave);
    ASSERT_TRUE(CanvasMouseDown);
    const QPoint outside = window->CanvasView().Image1->mapToGlobal(QPoint(-20, -20));
    fPointer = {outside.x(), outside.y()};
    QApplication::sendEvent(window->CanvasView().Image1, &leave);
    EXPECT_FALSE(CanvasMouseDown);
    EXPECT_FALSE(RetouchThread);
    EXPECT_TRUE(BrushSourceBitmap.Empty());
    EXPECT_TRUE(LayerWorkBitmap.Empty());
    EXPECT_TRUE(BrushMask.empty());
    WaitForUndoSaves();
    EXPECT_EQ(UndoRing.UndoSteps(), steps + 1);  // the deferred step was still written
}

TEST_F(CanvasMouse, TheDragTickConstrainsWithShiftAndSkipsStampsThatDoNotMoveFarEnough) {
    Open(80, 60);
    // A rectangle drawn with Shift from (10, 10) to (30, 15) is a square.
    CurrentTool = 24;
    PointTo({10, 10});
    QPoint p = View({10, 10});
    window->ToolsArea().Image1MouseDown(TMouseButton::mbLeft, ssLeft | ssShift, p.x(), p.y());
    PointTo({30, 15});
    window->ToolsArea().Timer1->Step();
    EXPECT_EQ((TPoint{DragX, DragY}), (TPoint{30, 30}));
    // Shift let go during the drag: the next tick takes the pointer as it is.
    window->ToolsArea().Image1MouseMove(ssLeft, p.x(), p.y());
    window->ToolsArea().Timer1->Step();
    EXPECT_EQ((TPoint{DragX, DragY}), (TPoint{30, 15}));
    window->ToolsArea().Image1MouseUp(TMouseButton::mbLeft, 0, p.x(), p.y());

    // The object stamp prints only once the pointer is more than the distance away; a tick
    // that prints makes its point the last drag point.
    CurrentTool = 33;
    ToolSettings.StampDistance = 5;
    PointTo({40, 40});
    p = View({40, 40});
    window->ToolsArea().Image1MouseDown(TMouseButton::mbLeft, ssLeft, p.x(), p.y());
    const std::pair<TPoint, bool> ticks[] = {{{44, 45}, false}, {{46, 40}, true}, {{50, 44}, false}, {{40, 40}, true}};
    for (const auto& [at, prints] : ticks) {
        PointTo(at);
        window->ToolsArea().Timer1->Step();
        EXPECT_EQ((TPoint{LastDragX, LastDragY}) == at, prints) << at.X << "," << at.Y;
    }
    window->ToolsArea().Image1MouseUp(TMouseButton::mbLeft, 0, p.x(), p.y());
}

// ---- the object stamp and the deformer: each tick against the engines run on the picture
// of the press ----

// The current object: a w x h colour half of one colour (B, G, R) and its mask, whose top
// row is left out when maskTopRow.
void SaveOneColourObject(int32_t w, int32_t h, std::array<uint8_t, 3> bgr, bool maskTopRow) {
    TBitmap object;
    object.SetPixelFormat(pf24bit);
    object.SetSize(2 * w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < 2 * w; ++x) {
            uint8_t* p = object.ScanLine(y) + 3 * x;
            if (x < w) std::copy(bgr.begin(), bgr.end(), p);
            else p[0] = p[1] = p[2] = maskTopRow && y == 0 ? 255 : 0;
        }
    SaveObjectBitmap(object);
}

uint8_t RedAt(const TBitmap& b, int32_t x, int32_t y) { return b.ScanLine(y)[3 * x + 2]; }

TEST_F(CanvasMouse, TheDeformerPinchesFromThePressPictureWithAnAmountThatGrowsEveryTick) {
    Open(160, 120);
    TBitmap original, expected;
    CopyBitmapInto(BackgroundBitmap, original);
    window->WorkAreaMenus().SetWorkArea({0, 0, 70, 120});  // the deformer does not keep to the work area
    CurrentTool = 34;
    ToolSettings.DeformIntensity = 7;
    ToolSettings.DeformType = 0;
    ToolsSettings.DeformRadius.Position = 50;
    const auto tick = [&](TPoint at) {
        PointTo(at);
        window->ToolsArea().Timer1->Step();
    };
    PointTo({80, 60});
    QTest::mousePress(window->CanvasView().Image1, Qt::LeftButton, {}, View({80, 60}));
    EXPECT_DOUBLE_EQ(BrushIntensity, 7);
    // Each tick at one place reads the picture of the press, so they do not compound: after
    // the second the picture is one pinch of round(7 + 50 / 30) = 9.
    tick({80, 60});
    CopyBitmapInto(original, expected);
    DeformAt(7, 50, 0, TDeformKind::Pinch, {original, expected, 80, 60});
    EXPECT_TRUE(Bytes(BackgroundBitmap) == Bytes(expected)) << "first tick, amount 7";
    EXPECT_NE(RedAt(BackgroundBitmap, 80, 60), RedAt(original, 80, 60)) << "the centre comes from farther out";
    tick({80, 60});
    EXPECT_NEAR(BrushIntensity, 7 + 2 * 50 / 30.0, 1e-9);
    CopyBitmapInto(original, expected);
    DeformAt(9, 50, 0, TDeformKind::Pinch, {original, expected, 80, 60});
    EXPECT_TRUE(Bytes(BackgroundBitmap) == Bytes(expected)) << "second tick, amount 9";
    // The radius is read at every tick.
    ToolsSettings.DeformRadius.Position = 20;
    tick({40, 60});
    DeformAt(10, 20, 0, TDeformKind::Pinch, {original, expected, 40, 60});
    EXPECT_TRUE(Bytes(BackgroundBitmap) == Bytes(expected)) << "third tick, radius 20";
    PointTo({40, 60});
    QTest::mouseRelease(window->CanvasView().Image1, Qt::LeftButton, {}, View({40, 60}));
    WaitForUndoSaves();
    EXPECT_TRUE(Bytes(BackgroundBitmap) == Bytes(expected)) << "the release keeps the deformation";
    EXPECT_EQ(RedAt(BackgroundBitmap, 80, 10), RedAt(original, 80, 10)) << "50 away nothing moves";
    Snapshot("canvas_deformer");
    window->EditingArea().Undo2Click();
    EXPECT_TRUE(Bytes(BackgroundBitmap) == Bytes(original));
    ToolsSettings = {};
}

TEST_F(CanvasMouse, TheStampPrintsTheCurrentObjectAlongTheDragInsideTheWorkArea) {
    Open(160, 120);
    TBitmap original;
    CopyBitmapInto(BackgroundBitmap, original);
    SaveOneColourObject(10, 6, {0, 0, 255}, true);
    window->WorkAreaMenus().SetWorkArea({0, 0, 100, 120});
    CurrentTool = 33;
    ToolSettings.StampOpacity = 100;
    ToolSettings.StampDistance = 0;
    PointTo({30, 40});
    QTest::mousePress(window->CanvasView().Image1, Qt::LeftButton, {}, View({30, 40}));
    // A print at (30, 40) covers columns 25..34 and rows 37..42, its top row masked out.
    PointTo({30, 40});
    window->ToolsArea().Timer1->Step();
    EXPECT_EQ(RedAt(BackgroundBitmap, 25, 38), 255);
    EXPECT_EQ(RedAt(BackgroundBitmap, 34, 42), 255);
    EXPECT_EQ(RedAt(BackgroundBitmap, 30, 37), RedAt(original, 30, 37)) << "masked out";
    EXPECT_EQ(RedAt(BackgroundBitmap, 24, 40), RedAt(original, 24, 40));
    EXPECT_EQ(RedAt(BackgroundBitmap, 35, 40), RedAt(original, 35, 40));
    // A print reaching past the work area's right edge (100) stops there.
    PointTo({98, 80});
    window->ToolsArea().Timer1->Step();
    EXPECT_EQ(RedAt(BackgroundBitmap, 99, 80), 255);
    EXPECT_EQ(RedAt(BackgroundBitmap, 100, 80), RedAt(original, 100, 80));
    EXPECT_EQ(RedAt(BackgroundBitmap, 102, 80), RedAt(original, 102, 80));
    QTest::mouseRelease(window->CanvasView().Image1, Qt::LeftButton, {}, View({98, 80}));
    WaitForUndoSaves();
    EXPECT_EQ(RedAt(BackgroundBitmap, 30, 40), 255) << "the release keeps the prints";
    Snapshot("canvas_object_stamp");
    window->EditingArea().Undo2Click();
    EXPECT_TRUE(Bytes(BackgroundBitmap) == Bytes(original));
}

TEST_F(CanvasMouse, DecreasingStampPrintsShrinkFromPrintToPrint) {
    Open(160, 120);
    TBitmap original;
    CopyBitmapInto(BackgroundBitmap, original);
    SaveOneColourObject(20, 20, {255, 0, 0}, false);
    CurrentTool = 33;
    ToolSettings.StampOpacity = 100;
    ToolSettings.StampDistance = 0;
    ToolSettings.StampVarySize = true;
    ToolSettings.StampFxOrder = 1;
    ToolSettings.StampGraduality = 50;  // S falls by round(50 / 5) = 10 at every print
    PointTo({40, 40});
    QTest::mousePress(window->CanvasView().Image1, Qt::LeftButton, {}, View({40, 40}));
    EXPECT_EQ(StampSizePercent, 100);
    window->ToolsArea().Timer1->Step();
    EXPECT_EQ(StampSizePercent, 90);
    // 90 %: 18 x 18 centred at (40, 40), columns 31..48.
    EXPECT_EQ(RedAt(BackgroundBitmap, 31, 40), 0);
    EXPECT_EQ(RedAt(BackgroundBitmap, 48, 40), 0);
    EXPECT_EQ(RedAt(BackgroundBitmap, 30, 40), RedAt(original, 30, 40));
    EXPECT_EQ(RedAt(BackgroundBitmap, 49, 40), RedAt(original, 49, 40));
    PointTo({100, 40});
    for (int i = 0; i < 9; ++i) window->ToolsArea().Timer1->Step();
    EXPECT_EQ(StampSizePercent, 0);
    PointTo({100, 80});
    window->ToolsArea().Timer1->Step();
    // Held at 10 %: 2 x 2 at (100, 80), columns 99..100.
    EXPECT_EQ(RedAt(BackgroundBitmap, 99, 79), 0);
    EXPECT_EQ(RedAt(BackgroundBitmap, 100, 80), 0);
    EXPECT_EQ(RedAt(BackgroundBitmap, 98, 80), RedAt(original, 98, 80));
    EXPECT_EQ(RedAt(BackgroundBitmap, 101, 80), RedAt(original, 101, 80));
    QTest::mouseRelease(window->CanvasView().Image1, Qt::LeftButton, {}, View({100, 80}));
}

TEST_F(CanvasMouse, GridSnapLeavesTheColourAndFillToolsOnThePixelUnderThePointer) {
    Open(80, 60);
    SnapToGrid = true;
    GridStepX = GridStepY = 10;
    for (const auto& [tool, expected] : {std::pair<int32_t, TPoint>{24, {10, 20}}, {6, {13, 17}}, {28, {13, 17}}}) {
        CurrentTool = static_cast<uint8_t>(tool);
        const QPoint p = View({13, 17});
        window->ToolsArea().Image1MouseDown(TMouseButton::mbLeft, ssLeft, p.x(), p.y());
        EXPECT_EQ((TPoint{MouseDownX, MouseDownY}), expected) << "tool " << tool;
        window->ToolsArea().Image1MouseUp(TMouseButton::mbLeft, 0, p.x(), p.y());
        EXPECT_EQ((TPoint{MouseUpX, MouseUpY}), expected) << "tool " << tool;
    }
    SnapToGrid = false;
}

TEST_F(CanvasMouse, AtFourHundredPercentTheViewScrollsWhenThePointerIsWithinEightPixelsOfItsEdge) {
    Open(600, 500);
    window->CanvasView().ZoomCenteredOn(300, 250, 4.0, 0);
    window->CanvasView().RedrawCanvas(false, true);
    ASSERT_TRUE(window->CanvasView().ScrollBar1->isVisible());
    CurrentTool = 24;
    const QPoint p = View({300, 250});
    PointTo({300, 250});
    window->ToolsArea().Image1MouseDown(TMouseButton::mbLeft, ssLeft, p.x(), p.y());
    const int32_t scrollX = ScrollX, scrollY = ScrollY;
    const auto pointAtView = [&](int32_t cx, int32_t cy) {
        const QPoint g = window->CanvasView().Image1->mapToGlobal(QPoint(cx, cy));
        fPointer = {g.x(), g.y()};
    };
    pointAtView(ViewBuffer.Width() - 8, 200);  // on the margin: no scroll
    window->ToolsArea().Timer1->Step();
    EXPECT_EQ(ScrollX, scrollX);
    pointAtView(ViewBuffer.Width() - 7, 200);
    window->ToolsArea().Timer1->Step();
    EXPECT_EQ(ScrollX, scrollX + 8);
    EXPECT_EQ(ScrollY, scrollY);
    pointAtView(200, 3);
    window->ToolsArea().Timer1->Step();
    EXPECT_EQ(ScrollY, scrollY - 8);
    window->ToolsArea().Image1MouseUp(TMouseButton::mbLeft, 0, p.x(), p.y());
}

TEST_F(CanvasMouse, ThePolygonLassoStaysOpenOnALeftReleaseAndClosesOnARightOne) {
    Open(80, 60);
    CurrentTool = 8;
    const TPoint corners[] = {{10, 10}, {50, 12}, {40, 40}};
    for (const TPoint c : corners) {
        const QPoint p = View(c);
        window->ToolsArea().Image1MouseDown(TMouseButton::mbLeft, ssLeft, p.x(), p.y());
        window->ToolsArea().Image1MouseUp(TMouseButton::mbLeft, 0, p.x(), p.y());
        EXPECT_TRUE(window->ToolsArea().Timer1->Enabled());  // the rubber band keeps following
    }
    EXPECT_EQ(ClickPointCount, 3);
    EXPECT_FALSE(Called("CommitShape"));
    // The right button adds a fourth corner and closes the polygon.
    const QPoint p = View({12, 35});
    window->ToolsArea().Image1MouseDown(TMouseButton::mbRight, ssRight, p.x(), p.y());
    EXPECT_FALSE(window->WorkAreaMenus().PopupMenu6->isVisible());
    window->ToolsArea().Image1MouseUp(TMouseButton::mbRight, 0, p.x(), p.y());
    // The four corners went to the selection, and the commit used up the path.
    EXPECT_NE(SelectionMask[30][25], 0);
    EXPECT_EQ(SelectionMask[5][50], 0);
    EXPECT_TRUE(PathPoints.empty());
    EXPECT_EQ(ClickPointCount, 0);
    EXPECT_TRUE(Called("CommitShape"));
    EXPECT_FALSE(window->ToolsArea().Timer1->Enabled());
}

TEST_F(CanvasMouse, AReleaseThatFailsStillFreesTheStrokesPictures) {
    Open(80, 60);
    AddLayer(5, 5, 30, 20, 10, 20, 30);
    WaitForUndoSaves();
    CurrentTool = 3;
    const QPoint p = View({10, 10});
    window->ToolsArea().Image1MouseDown(TMouseButton::mbLeft, ssLeft, p.x(), p.y());
    ASSERT_FALSE(LayerWorkBitmap.Empty());
    // The layer's file cannot be written (a folder stands in its place): carrying the stroke
    // into it fails. The layer is hidden, so the file is written at once, not behind.
    CurrentTool = 30;
    LayerVisible[1] = false;
    SetLayerCacheState(false, 1, 1);
    fs::remove(LayerFilePath(1));
    fs::create_directory(LayerFilePath(1));
    EXPECT_ANY_THROW(window->ToolsArea().Image1MouseUp(TMouseButton::mbLeft, 0, p.x(), p.y()));
    EXPECT_FALSE(CanvasMouseDown);
    EXPECT_FALSE(RetouchThread);
    EXPECT_TRUE(BrushMask.empty());
    EXPECT_TRUE(BrushSourceBitmap.Empty());
    EXPECT_FALSE(UndoDeferred);
}

TEST_F(CanvasMouse, EventsThatArriveWhileAnUndoWaitPumpsDoNotReenterThePipeline) {
    Open(80, 60);
    CurrentTool = 24;
    const QPoint p = View({10, 10});
    window->ToolsArea().Image1MouseDown(TMouseButton::mbLeft, ssLeft, p.x(), p.y());
    ASSERT_TRUE(CanvasMouseDown);
    ToolEngineCalls.clear();
    const zt_test::TOnExit saved([] { UndoSlots[7].SaveBusy = false; });
    UndoSlots[7].SaveBusy = true;
    bool releaseSeenInWait = false;
    QTimer::singleShot(0, window.get(), [&] {
        window->ToolsArea().Image1MouseUp(TMouseButton::mbLeft, 0, p.x(), p.y());
        window->ToolsArea().Image1MouseDown(TMouseButton::mbLeft, ssLeft, p.x(), p.y());
        releaseSeenInWait = !Called("CommitShape") && CanvasMouseDown;
        UndoSlots[7].SaveBusy = false;
    });
    EXPECT_TRUE(WaitForUndoSlot(7, 5000));
    EXPECT_TRUE(releaseSeenInWait);
    // The release runs once the wait is over; the press that came meanwhile was dropped.
    for (int i = 0; i < 50 && CanvasMouseDown; ++i) QTest::qWait(5);
    EXPECT_FALSE(CanvasMouseDown);
    EXPECT_EQ(std::count(ToolEngineCalls.begin(), ToolEngineCalls.end(), std::string("CommitShape")), 1);
    EXPECT_FALSE(Called("PrepareToolPen"));
}


// ---- what a drag shows while the button is held ----

std::array<uint8_t, 3> Inverse(std::array<uint8_t, 3> p) {
    return {static_cast<uint8_t>(255 - p[0]), static_cast<uint8_t>(255 - p[1]), static_cast<uint8_t>(255 - p[2])};
}

TEST_F(CanvasMouse, ARubberBandDraggedBackAndForthShowsOnlyTheCurrentBandAndLeavesNoTrace) {
    struct Case {
        int32_t Tool;
        bool Filled;
        int32_t Pen;
        const char* Png;
    };
    const Case cases[] = {
        {24, false, 1, "drag_band_rectangle"}, {23, true, 1, "drag_band_ellipse"},
        {14, false, 1, nullptr},               {13, true, 1, nullptr},
        {21, false, 3, "drag_band_line"},      {26, false, 1, "drag_band_polygon"},
    };
    // Without the grid and guides, every view pixel over the picture shows its picture pixel.
    ShowGrid = ShowGuides = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Tool);
        Open(120, 90);
        WaitForUndoSaves();
        TBitmap before;
        CopyBitmapInto(BackgroundBitmap, before);
        window->ColorsArea().SetCurrentColor(RGB(255, 0, 0));
        window->EditingArea().SelectionModeIndex = 0;
        ToolsSettings.Filled = c.Filled;
        ToolsSettings.UseBrush = false;
        ToolsSettings.Antialias = false;
        ToolSettings.PenSizeText = std::to_string(c.Pen);
        ToolSettings.PenSizePosition = c.Pen;
        CurrentTool = c.Tool;
        const TPoint d{20, 20}, wide{100, 80}, small{50, 45};
        PointTo(d);
        QTest::mousePress(window->CanvasView().Image1, Qt::LeftButton, {}, View(d));
        for (const TPoint p : {wide, small, wide, small}) {
            PointTo(p);
            window->ToolsArea().Timer1->Step();
        }
        // Where the band to small may lie: its box grown by the pen; the polygon's corners
        // lie on a circle about the press point.
        const int32_t r = c.Tool == 26 ? static_cast<int32_t>(std::lround(std::hypot(small.X - d.X, small.Y - d.Y))) : 0;
        const TRect box = c.Tool == 26 ? TRect{d.X - r - c.Pen, d.Y - r - c.Pen, d.X + r + c.Pen, d.Y + r + c.Pen}
                                       : TRect{d.X - c.Pen, d.Y - c.Pen, small.X + c.Pen, small.Y + c.Pen};
        int32_t changed = 0, outside = 0, notInverted = 0, unseen = 0;
        for (int32_t y = 0; y < before.Height(); ++y)
            for (int32_t x = 0; x < before.Width(); ++x) {
                if (Bgr(BackgroundBitmap, x, y) == Bgr(before, x, y)) continue;
                ++changed;
                if (x < box.Left || x > box.Right || y < box.Top || y > box.Bottom) ++outside;
                if (Bgr(BackgroundBitmap, x, y) != Inverse(Bgr(before, x, y))) ++notInverted;
                const QPoint v = View({x, y});
                if (Bgr(ViewBuffer, v.x(), v.y()) != Bgr(BackgroundBitmap, x, y)) ++unseen;
            }
        EXPECT_GT(changed, 10);
        EXPECT_EQ(outside, 0);      // nothing is left of the bands to the far point
        EXPECT_EQ(notInverted, 0);  // the band inverts what it covers
        EXPECT_EQ(unseen, 0);       // and the view shows it at once
        if (c.Png) Snapshot(c.Png);
        PointTo(small);
        QTest::mouseRelease(window->CanvasView().Image1, Qt::LeftButton, {}, View(small));
        WaitForUndoSaves();
        // The release puts the picture back before committing: a selection shape leaves it
        // as it was, a drawn shape changes it only where the shape lies.
        for (int32_t y = 0; y < before.Height(); ++y)
            for (int32_t x = 0; x < before.Width(); ++x) {
                const bool inBox = x >= box.Left && x <= box.Right && y >= box.Top && y <= box.Bottom;
                if (c.Tool < 20 || !inBox) {
                    ASSERT_EQ(Bgr(BackgroundBitmap, x, y), Bgr(before, x, y)) << x << "," << y;
                }
            }
        const QPoint far = View({wide.X - 1, wide.Y - 1});
        EXPECT_EQ(Bgr(ViewBuffer, far.x(), far.y()), Bgr(before, wide.X - 1, wide.Y - 1));
    }
    ToolsSettings = {};
    ToolSettings = {};
}

// The drawing tools in colour mode, dragged (or clicked, for the curve) on the background and
// on an image layer: the shape lands in the target only, and a bucket click follows.
TEST_F(CanvasMouse, ShapesDrawnOnTheBackgroundAndOnALayerLandInTheirTarget) {
    const std::array<uint8_t, 3> red{0, 0, 255};
    const struct {
        int32_t Tool;
        const char* Name;
    } tools[] = {{24, "rectangle"}, {23, "ellipse"}, {20, "pencil"}, {27, "bezier"}};
    for (const bool onLayer : {false, true})
        for (const auto& t : tools) {
            SCOPED_TRACE(std::string(t.Name) + (onLayer ? " on a layer" : " on the background"));
            Open(120, 90);
            if (onLayer) AddLayer(10, 10, 100, 70, 200, 200, 200);
            WaitForUndoSaves();
            TBitmap background;
            CopyBitmapInto(BackgroundBitmap, background);
            CurrentPaintMode = 0;
            window->ColorsArea().SetCurrentColor(RGB(255, 0, 0));
            ToolsSettings.Filled = false;
            ToolsSettings.UseBrush = false;
            ToolsSettings.Antialias = false;
            CurrentTool = t.Tool;
            const int32_t steps = UndoRing.UndoSteps();
            if (t.Tool == 27) {
                for (const TPoint p : {TPoint{20, 60}, TPoint{40, 15}, TPoint{70, 75}, TPoint{95, 25}}) {
                    PointTo(p);
                    window->ToolsArea().Image1MouseDown(TMouseButton::mbLeft, ssLeft, View(p).x(), View(p).y());
                    window->ToolsArea().Image1MouseUp(TMouseButton::mbLeft, 0, View(p).x(), View(p).y());
                }
            } else {
                Drag({20, 20}, {{40, 30}, {70, 40}, {90, 60}}, {90, 60});
            }
            WaitForUndoSaves();
            EXPECT_EQ(UndoRing.UndoSteps(), steps + 1);
            window->CanvasView().RedrawCanvas(false, false);
            if (onLayer) {
                EXPECT_EQ(CountColour(BackgroundBitmap, red), 0);  // the background took nothing
                EXPECT_GT(CountColour(ComposedBitmap, red), 40);
            } else {
                EXPECT_GT(CountColour(BackgroundBitmap, red), 40);
            }
            Snapshot((std::string("shape_") + t.Name + (onLayer ? "_layer" : "_background")).c_str());
        }
    // The bucket fills the layer's grey around the last curve.
    CurrentTool = 28;
    ToolsSettings.FillTolerance.Position = 0;
    const int32_t before = CountColour(ComposedBitmap, {0, 0, 255});
    PointTo({12, 12});
    QTest::mouseClick(window->CanvasView().Image1, Qt::LeftButton, {}, View({12, 12}));
    WaitForUndoSaves();
    window->CanvasView().RedrawCanvas(false, false);
    EXPECT_GT(CountColour(ComposedBitmap, {0, 0, 255}), before + 1000);
    Snapshot("shape_bucket_after_curve");
    ToolsSettings = {};
}

TEST_F(CanvasMouse, FreehandToolsDrawAndSelectAlongThePointerPath) {
    Open(120, 90);
    WaitForUndoSaves();
    TBitmap before;
    CopyBitmapInto(BackgroundBitmap, before);
    window->ColorsArea().SetCurrentColor(RGB(255, 0, 0));
    ToolsSettings.UseBrush = false;
    ToolsSettings.Antialias = false;
    const std::array<uint8_t, 3> red{0, 0, 255};
    // The pencil along two sides of a square: the path shows while dragging, and the commit
    // follows the corner rather than the straight line from start to end.
    CurrentTool = 20;
    PointTo({10, 10});
    QTest::mousePress(window->CanvasView().Image1, Qt::LeftButton, {}, View({10, 10}));
    for (const TPoint p : {TPoint{25, 10}, TPoint{40, 10}, TPoint{40, 25}, TPoint{40, 40}}) {
        PointTo(p);
        window->ToolsArea().Timer1->Step();
    }
    EXPECT_EQ(PathPointCount, 4);
    const QPoint corner = View({40, 25});
    EXPECT_EQ(Bgr(ViewBuffer, corner.x(), corner.y()), red);
    Snapshot("drag_freehand_pencil");
    PointTo({40, 40});
    QTest::mouseRelease(window->CanvasView().Image1, Qt::LeftButton, {}, View({40, 40}));
    WaitForUndoSaves();
    for (const TPoint p : {TPoint{10, 10}, TPoint{25, 10}, TPoint{40, 10}, TPoint{40, 25}, TPoint{40, 40}})
        EXPECT_EQ(Bgr(BackgroundBitmap, p.X, p.Y), red) << p.X << "," << p.Y;
    for (const TPoint p : {TPoint{25, 25}, TPoint{10, 40}, TPoint{30, 20}})
        EXPECT_EQ(Bgr(BackgroundBitmap, p.X, p.Y), Bgr(before, p.X, p.Y)) << p.X << "," << p.Y;

    // The free-hand selection selects along the path, the lasso the figure the path encloses;
    // the lasso's points stay inside the work area when the pointer leaves it.
    struct Case {
        int32_t Tool;
        TRect WorkArea;
        std::vector<TPoint> Path;
        std::vector<TPoint> In, Out;
    };
    const Case cases[] = {
        {10, {0, 0, 120, 90}, {{60, 10}, {60, 60}}, {{35, 10}, {60, 35}}, {{50, 20}, {35, 35}}},
        {7, {5, 5, 70, 70}, {{100, 10}, {100, 60}}, {{65, 20}, {67, 50}}, {{75, 20}, {30, 50}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Tool);
        CopyBitmapInto(BackgroundBitmap, before);
        window->WorkAreaMenus().SetWorkArea(c.WorkArea);
        window->EditingArea().SelectionModeIndex = 0;
        CurrentTool = c.Tool;
        PointTo({10, 10});
        QTest::mousePress(window->CanvasView().Image1, Qt::LeftButton, {}, View({10, 10}));
        for (const TPoint p : c.Path) {
            PointTo(p);
            window->ToolsArea().Timer1->Step();
        }
        EXPECT_LT(DragX, c.WorkArea.Right);
        PointTo(c.Path.back());
        QTest::mouseRelease(window->CanvasView().Image1, Qt::LeftButton, {}, View(c.Path.back()));
        for (const TPoint p : c.In) EXPECT_NE(SelectionMask[p.X][p.Y], 0) << p.X << "," << p.Y;
        for (const TPoint p : c.Out) EXPECT_EQ(SelectionMask[p.X][p.Y], 0) << p.X << "," << p.Y;
        EXPECT_EQ(Bgr(BackgroundBitmap, 50, 10), Bgr(before, 50, 10));  // the inverted path is gone
    }
    ToolsSettings = {};
}

TEST_F(CanvasMouse, AMovedLayerShowsItsOutlineAndGhostWhileTheLayersWindowFollows) {
    Open(200, 150);
    // A layer whose left half is transparent: the ghost shows that half inverted.
    TBitmap layer;
    layer.SetPixelFormat(pf32bit);
    layer.SetSize(40, 30);
    for (int32_t j = 0; j < 30; ++j)
        for (int32_t i = 0; i < 40; ++i) {
            uint8_t* p = layer.ScanLine(j) + 4 * i;
            p[0] = 0, p[1] = 0, p[2] = 255, p[3] = i < 20 ? 255 : 0;
        }
    ASSERT_TRUE(AddImageLayer(layer, -1, "layer"));
    LayerX[1] = 10;
    LayerY[1] = 10;
    window->EditingArea().SelectImageLayer(1);
    window->CanvasView().RedrawCanvas(false, false);
    window->findChild<QAction*>("ShowLayerWindow1")->trigger();
    QApplication::processEvents();
    ASSERT_TRUE(Form22);
    TBitmap view;
    view.Assign(ViewBuffer);
    const int32_t h = HalfPixelOnScreenRound();
    const auto seen = [&](const TBitmap& b, TPoint picture) {
        const QPoint v = View(picture);
        return Bgr(b, v.x() - h, v.y() - h);
    };
    const auto ghostPixel = [&](TPoint picture) {  // inside a pixel, clear of the outline
        const QPoint v = View(picture);
        return std::pair{Bgr(ViewBuffer, v.x() + 1, v.y() + 1), Bgr(view, v.x() + 1, v.y() + 1)};
    };

    CurrentTool = 2;
    LayerHandleHit = 0;
    PointTo({20, 20});
    QTest::mousePress(window->CanvasView().Image1, Qt::LeftButton, {}, View({20, 20}));
    PointTo({45, 35});
    window->ToolsArea().Timer1->Step();
    // Moved by (25, 15): the outline at (35, 25) (over the opaque half, where the ghost
    // changes nothing), the old place clean again.
    EXPECT_EQ(seen(ViewBuffer, {65, 25}), Inverse(seen(view, {65, 25})));
    EXPECT_EQ(seen(ViewBuffer, {30, 10}), seen(view, {30, 10}));
    const auto [transparent, transparentBefore] = ghostPixel({40, 40});
    EXPECT_EQ(transparent, Inverse(transparentBefore));
    const auto [opaque, opaqueBefore] = ghostPixel({65, 40});
    EXPECT_EQ(opaque, opaqueBefore);
    EXPECT_EQ(Form22->UpDown1->value(), 35);
    EXPECT_EQ(Form22->UpDown2->value(), 25);
    EXPECT_EQ(LayerX[1], 10);  // nothing is stored before the release
    Snapshot("drag_move_layer_ghost");
    PointTo({45, 35});
    QTest::mouseRelease(window->CanvasView().Image1, Qt::LeftButton, {}, View({45, 35}));
    EXPECT_EQ(LayerX[1], 35);
    EXPECT_EQ(LayerY[1], 25);
    EXPECT_EQ(Form22->UpDown1->value(), 35);

    // The bottom-right handle: the frame follows, the up-downs show its size, and the release
    // starts the layer's resize to it.
    view.Assign(ViewBuffer);
    LayerHandleHit = 8;
    PointTo({74, 54});
    QTest::mousePress(window->CanvasView().Image1, Qt::LeftButton, {}, View({74, 54}));
    PointTo({94, 64});
    window->ToolsArea().Timer1->Step();
    EXPECT_EQ(Form22->UpDown_Layerwidth->value(), 60);
    EXPECT_EQ(Form22->UpDown_LayerHeight->value(), 40);
    EXPECT_EQ(seen(ViewBuffer, {60, 25}), Inverse(seen(view, {60, 25})));  // the frame's top edge
    Snapshot("drag_resize_layer_frame");
    QTest::mouseRelease(window->CanvasView().Image1, Qt::LeftButton, {}, View({94, 64}));
    EXPECT_EQ(LayerX[1], 35);
    EXPECT_EQ(LayerWidth[1], 60);
    EXPECT_EQ(LayerHeight[1], 40);
    EXPECT_NE(LayerResizePending, 0);
    window->EditingArea().ApplyPendingLayerResize();
    LayerHandleHit = 0;
}

TEST_F(CanvasMouse, TheWorkAreaBandAndItsTextsFollowTheDrag) {
    Open(400, 300);
    CurrentTool = 1;
    WorkAreaDragMode = 0;
    window->FloatingArea().ShowFloatingWindow(TFloatingWindowKind::Tools, TShowWindow::Show, TRestorePosition::Restore);
    auto* tools = dynamic_cast<TRollUp*>(window->FloatingArea().FloatingWindow(TFloatingWindowKind::Tools).data());
    ASSERT_NE(tools, nullptr);
    tools->ShowToolPage();
    PointTo({10, 20});
    QTest::mousePress(window->CanvasView().Image1, Qt::LeftButton, {}, View({10, 20}));
    PointTo({109, 69});
    window->ToolsArea().Timer1->Step();
    EXPECT_EQ(window->CanvasView().Label2Text, "Work Area = 100 x 50");
    // The Tools window's page shows the texts mid-drag, not only after the release.
    EXPECT_EQ(tools->Label2->text().toStdString(), "Work Area = 100 x 50");
    EXPECT_EQ(window->CanvasView().Label25Text, " Margins: L=10 R=290 T=20 B=230");
    EXPECT_EQ(window->CanvasView().Label_RightText, "R: 109");
    // The band is on the screen's copy of the view only.
    const QPoint edge = View({60, 69});
    const auto shown = [&](const TBitmap& b) { return Bgr(b, edge.x(), edge.y()); };
    EXPECT_EQ(shown(window->CanvasView().Image1->Picture), Inverse(shown(ViewBuffer)));
    Snapshot("drag_work_area_band");
    tools->grab().save(QString(ZT_REVIEW_DIR) + "/drag_work_area_texts.png", "PNG");
    QTest::mouseRelease(window->CanvasView().Image1, Qt::LeftButton, {}, View({109, 69}));
    EXPECT_EQ(Area(), (TRect{10, 20, 110, 70}));

    // A corner keeps the proportion: 200 x 100 from its top-left corner 30 to the left.
    window->WorkAreaMenus().SetWorkArea({100, 100, 300, 200});
    WorkAreaDragMode = 9;
    PointTo({100, 100});
    QTest::mousePress(window->CanvasView().Image1, Qt::LeftButton, {}, View({100, 100}));
    PointTo({70, 110});
    window->ToolsArea().Timer1->Step();
    EXPECT_EQ(WorkAreaRatioCorner, (TPoint{70, 85}));
    QTest::mouseRelease(window->CanvasView().Image1, Qt::LeftButton, {}, View({70, 110}));
    EXPECT_EQ(Area(), (TRect{70, 85, 300, 200}));
    WorkAreaDragMode = 0;
}

TEST_F(CanvasMouse, SelectByPaintingAndAMovedSelectionShowWhileDragging) {
    OpenBlockPicture(*window);
    ASSERT_TRUE(PictureLoaded);
    WaitForUndoSaves();
    TBitmap before;
    CopyBitmapInto(BackgroundBitmap, before);
    window->EditingArea().SelectionModeIndex = 0;
    ToolSettings.BrushSize = 5;
    ToolSettings.PaintOnlyWhenMoving = false;
    // Painted at (30, 10), then at (10, 10), then over (30, 10) again: each pixel is shown
    // inverted once however often it is painted.
    CurrentTool = 9;
    PointTo({10, 10});
    QTest::mousePress(window->CanvasView().Image1, Qt::LeftButton, {}, View({10, 10}));
    for (const TPoint p : {TPoint{30, 10}, TPoint{10, 10}, TPoint{30, 10}}) {
        PointTo(p);
        window->ToolsArea().Timer1->Step();
    }
    for (const TPoint p : {TPoint{30, 10}, TPoint{10, 10}}) {
        EXPECT_NE(SelectionMask[p.X][p.Y], 0) << p.X;
        EXPECT_EQ(Bgr(BackgroundBitmap, p.X, p.Y), Inverse(Bgr(before, p.X, p.Y))) << p.X;
    }
    const QPoint painted = View({30, 10});
    EXPECT_EQ(Bgr(ViewBuffer, painted.x(), painted.y()), Inverse(Bgr(before, 30, 10)));
    EXPECT_EQ(SelectionMask[20][30], 0);
    Snapshot("drag_select_by_painting");
    QTest::mouseRelease(window->CanvasView().Image1, Qt::LeftButton, {}, View({30, 10}));
    EXPECT_EQ(Bgr(BackgroundBitmap, 30, 10), Bgr(before, 30, 10));
    EXPECT_NE(SelectionMask[30][10], 0);

    // Dragged by (10, 5), the selection shows inverted at its new place; the picture and the
    // selection stay as they were until the release.
    SelectionActive = true;
    CurrentTool = 4;
    PointTo({10, 10});
    QTest::mousePress(window->CanvasView().Image1, Qt::LeftButton, {}, View({10, 10}));
    PointTo({20, 15});
    window->ToolsArea().Timer1->Step();
    const QPoint moved = View({40, 15}), left = View({30, 10});
    EXPECT_EQ(Bgr(ViewBuffer, moved.x(), moved.y()), Inverse(Bgr(before, 40, 15)));
    EXPECT_EQ(Bgr(ViewBuffer, left.x(), left.y()), Bgr(before, 30, 10));
    EXPECT_EQ(Bgr(BackgroundBitmap, 40, 15), Bgr(before, 40, 15));
    EXPECT_NE(SelectionMask[30][10], 0);
    Snapshot("drag_moved_selection");
    QTest::mouseRelease(window->CanvasView().Image1, Qt::LeftButton, {}, View({20, 15}));
    EXPECT_NE(SelectionMask[40][15], 0);
    ToolSettings = {};
}

}  // namespace
