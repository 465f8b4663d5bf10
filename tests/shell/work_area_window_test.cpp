// The canvas menu's work-area commands in the running editor: the queries they ask, the
// automatic crop area, framing the selection, and areas that would leave the picture empty.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <cstring>
#include <filesystem>

#include "editing/document.h"
#include "editing/image_layers.h"
#include "editing/layer_files.h"
#include "scripted_dialogs.h"
#include "shell/editor_state.h"
#include "shell/main_window.h"
#include "shell/canvas_view.h"
#include "shell/projects_area.h"
#include "shell/work_area_menus.h"
#include "shell/program_start.h"
#include "shell/services/app_paths.h"
#include "shell/single_instance.h"
#include "user_folders.h"
#include "started_window.h"
#include "window_snapshot.h"

namespace fs = std::filesystem;

namespace {

// Reads the editor's four work-area globals afresh on each call. Right and bottom are exclusive:
// an area over columns 10 to 49 has Right 50.
TRect Area() { return {WorkAreaLeft, WorkAreaTop, WorkAreaRight, WorkAreaBottom}; }

// Gives each test a started main window with scripted dialogs. The tests act through the menu's
// actions and then read the editor's globals, such as the work area, the selection and the layer
// positions, so each one opens its own picture before it checks anything.
class WorkAreaWindow : public ::testing::Test {
protected:
    void SetUp() override {
        window = StartTestWindow();
        window->resize(900, 700);
    }
    void TearDown() override {
        StopTestWindow(window);
    }
    // A picture of w x h: a uniform frame of border pixels around a pattern.
    void Open(int32_t w, int32_t h, int32_t border) {
        TBitmap picture;
        picture.SetPixelFormat(pf24bit);
        picture.SetSize(w, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                // With border 0 none of the four comparisons can hold, so the whole picture is
                // pattern.
                const bool frame = x < border || y < border || x >= w - border || y >= h - border;
                // The pattern is taken modulo 200 and so stays at 199 or below. It can't equal the
                // frame's 240, which keeps the content's edge exact even at tolerance 0.
                for (int32_t c = 0; c < 3; ++c)
                    picture.ScanLine(y)[3 * x + c] = frame ? 240 : static_cast<uint8_t>((x * 5 + y * 3 + c * 40) % 200);
            }
        window->ProjectsArea().NewProjectFromBitmap(picture);
    }
    // Finds a command by object name and triggers it as a menu choice would. findChild covers
    // actions owned by the popup or its descendants; the loop then looks through the submenus'
    // action lists, whose actions may belong to another owner.
    void Trigger(const char* name) {
        QAction* a = window->WorkAreaMenus().PopupMenu6->findChild<QAction*>(name);
        if (!a)
            for (QAction* m : window->WorkAreaMenus().PopupMenu6->actions())
                if (m->menu())
                    for (QAction* b : m->menu()->actions())
                        if (b->objectName() == name) a = b;
        ASSERT_NE(a, nullptr) << name;
        // Several tests expect a command to leave the area alone. Requiring an enabled action
        // means such a result comes from the command itself and not from a greyed item.
        ASSERT_TRUE(a->isEnabled()) << name;
        a->trigger();
    }

    // Members are built in this order and destroyed in reverse, so the folders and scripted
    // dialogs exist before SetUp starts the window and outlast it.
    TTestUserFolders folders;
    TScriptedDialogs dialogs;
    std::unique_ptr<TFormMain_Zarvo> window;
};

TEST_F(WorkAreaWindow, AutomaticCropAreaRemovesAUniformBorderAtToleranceZero) {
    Open(60, 40, 10);
    EXPECT_EQ(window->Settings.AutoCropTolerance, 0);
    Trigger("AutomaticCropArea1");
    // The 60 x 40 picture has 10 frame pixels on each side, so the content runs from 10 to 60 - 10
    // = 50 across and from 10 to 40 - 10 = 30 down.
    EXPECT_EQ(Area(), (TRect{10, 10, 50, 30}));
    // Only inside the work area: a smaller area finds its own part of the content.
    window->WorkAreaMenus().SetWorkArea({0, 0, 30, 20});
    Trigger("AutomaticCropArea1");
    EXPECT_EQ(Area(), (TRect{10, 10, 30, 20}));
}

TEST_F(WorkAreaWindow, QueriesAskWithTheirTextsAndEmptyAreasChangeNothing) {
    Open(200, 100, 0);
    window->WorkAreaMenus().SetWorkArea({3, 10, 104, 30});
    Trigger("WorkArea_Center1");
    // The area keeps its 101 x 20 size. The left edge is (200 - 101) / 2 = 49.5, cut to 49, and
    // the top is (100 - 20) / 2 = 40.
    EXPECT_EQ(Area(), (TRect{49, 40, 150, 60}));

    // The answers are scripted before the trigger because the query is shown and answered while
    // the command runs.
    dialogs->AnswerValues({41, 10});
    Trigger("SetSize1");
    const TShownDialog& size = dialogs->Shown().back();
    EXPECT_EQ(size.Query.Caption, "Set Work Area Size");
    ASSERT_EQ(size.Query.Values.size(), 2u);
    EXPECT_EQ(size.Query.Values[0].Prompt, "Width: (pixels)");
    EXPECT_EQ(size.Query.Values[1].Prompt, "Height: (pixels)");
    // The query starts from the present width, 104 - 3 = 101, and its limits are the picture's own
    // 200 and 100.
    EXPECT_EQ(size.Query.Values[0].Value, 101);
    EXPECT_EQ(size.Query.Values[0].MaxValue, 200);
    EXPECT_EQ(size.Query.Values[1].MaxValue, 100);
    // The new size keeps the old centre: 60 columns fewer move the left edge by 30 to 79, and 10
    // rows fewer move the top by 5 to 45.
    EXPECT_EQ(Area(), (TRect{79, 45, 120, 55}));

    // Increase against the picture's edge: clipped there, the other side moves out.
    window->WorkAreaMenus().SetWorkArea({0, 40, 50, 60});
    dialogs->AnswerValues({10, 20});
    Trigger("Increaseby1");
    EXPECT_EQ(dialogs->Shown().back().Query.Caption, "Increase Work Area");
    EXPECT_EQ(dialogs->Shown().back().Query.Values[0].Prompt, "Width by: (pixels)");
    EXPECT_EQ(dialogs->Shown().back().Query.Values[0].MaxValue, 1000);
    // The amount applies in full to each side: 50 + 10 = 60 on the right, 40 - 20 = 20 and 60 + 20
    // = 80 vertically. The left would be -10 and is held at 0.
    EXPECT_EQ(Area(), (TRect{0, 20, 60, 80}));

    // Decreasing by more than half, or a size of 0, would leave nothing: the area stays.
    dialogs->AnswerValues({40, 5});
    Trigger("Decreaseby1");
    EXPECT_EQ(dialogs->Shown().back().Query.Caption, "Decrease Work Area");
    // Taking 40 from both sides of a width of 60 leaves nothing. The height alone would have
    // survived, but one empty direction refuses the whole change.
    EXPECT_EQ(Area(), (TRect{0, 20, 60, 80}));
    dialogs->AnswerValues({0, 30});
    Trigger("SetSize1");
    EXPECT_EQ(Area(), (TRect{0, 20, 60, 80}));
    dialogs->CancelQuery();
    Trigger("Increaseby1");
    EXPECT_EQ(Area(), (TRect{0, 20, 60, 80}));
}

TEST_F(WorkAreaWindow, FrameAroundTheSelectionNeedsASelectedPixel) {
    Open(50, 40, 0);
    SelectionActive = true;
    SelectionMask.Fill(0);
    Trigger("FrameAroundCurrentSelection1");
    // An active selection whose mask is all zero has no bounding box, so the area remains the
    // whole picture.
    EXPECT_EQ(Area(), (TRect{0, 0, 50, 40}));
    SelectionMask[12][7] = 1;
    SelectionMask[30][20] = 1;
    Trigger("FrameAroundCurrentSelection1");
    // The mask is indexed [x][y]. The box spans both pixels, and its right and bottom lie one past
    // the last one: 30 + 1 = 31 and 20 + 1 = 21.
    EXPECT_EQ(Area(), (TRect{12, 7, 31, 21}));
    // Without an active selection nothing happens.
    SelectionActive = false;
    // Brings the area back to the whole picture, so the next check would notice a frame being
    // applied.
    Trigger("AdapttoCurrentLayer1");
    EXPECT_EQ(Area(), (TRect{0, 0, 50, 40}));
    // If the mask were used in spite of the inactive selection, this pixel would stretch the frame
    // to {12, 7, 41, 31}.
    SelectionMask[40][30] = 1;
    Trigger("FrameAroundCurrentSelection1");
    EXPECT_EQ(Area(), (TRect{0, 0, 50, 40}));
}

TEST_F(WorkAreaWindow, ToleranceQueryAndTheMenusState) {
    Open(60, 40, 0);
    QAction* tolerance = nullptr;
    for (QAction* m : window->WorkAreaMenus().PopupMenu6->actions())
        if (m->menu())
            for (QAction* b : m->menu()->actions())
                if (b->objectName() == "Menu_AutoCropTolerance") tolerance = b;
    ASSERT_NE(tolerance, nullptr);
    EXPECT_EQ(tolerance->text().toStdString(), "Auto Crop Tolerance (0)..");
    // A fractional answer shows that the setting is stored as a whole number, which the menu text
    // then repeats.
    dialogs->AnswerValues({17.4});
    tolerance->trigger();
    EXPECT_EQ(dialogs->Shown().back().Query.Caption, "Auto Crop Tolerance");
    EXPECT_EQ(dialogs->Shown().back().Query.Values[0].MaxValue, 255);
    EXPECT_EQ(window->Settings.AutoCropTolerance, 17);
    EXPECT_EQ(tolerance->text().toStdString(), "Auto Crop Tolerance (17)..");

    CanvasMouseDown = true;
    window->WorkAreaMenus().PopupMenu6Popup();
    EXPECT_FALSE(CanvasMouseDown);
    EXPECT_FALSE(window->WorkAreaMenus().CroptoWorkArea1->isEnabled());

    // A ratio applied, for a person to look at: the frame shows the 16:9 area.
    window->WorkAreaMenus().SetWorkArea({0, 0, 60, 20});
    Trigger("N169AspectRatiopanoramafmt1");
    // A width of 60 gives 60 * 9 / 16 = 33.75, rounded to 34 rows. They sit with 3 rows free above
    // and below in the 40-row picture.
    EXPECT_EQ(Area(), (TRect{0, 3, 60, 37}));
    window->show();
    QApplication::processEvents();
    CurrentFileName = "ratio.bmp";
    Open(600, 400, 0);
    window->CanvasView().FitAndCentre(true);
    window->WorkAreaMenus().SetWorkArea({100, 50, 400, 350});
    Trigger("N169AspectRatiopanoramafmt1");
    // The square 300 x 300 area is treated as portrait: 300 * 9 / 16 = 168.75, rounded to 169, so
    // the right edge is 100 + 169.
    EXPECT_EQ(Area(), (TRect{100, 50, 269, 350}));  // portrait: 9:16 at the same corner
    QApplication::processEvents();
    EXPECT_FALSE(SaveWindowPng(*window, std::string(ZT_REVIEW_DIR) + "/work_area_ratio.png").isNull());
}

TEST_F(WorkAreaWindow, CropToWorkAreaCutsTheBackgroundAndKeepsTheLayersInPlace) {
    Open(60, 40, 0);
    TBitmap before;
    // Keeps the uncropped pixels for the row comparison after the crop.
    before.Assign(BackgroundBitmap);
    // The crop item's enabled state is brought up to date when the menu is about to show, so the
    // test emits that signal instead of opening the menu.
    emit window->WorkAreaMenus().PopupMenu6->aboutToShow();
    EXPECT_FALSE(window->WorkAreaMenus().CroptoWorkArea1->isEnabled());  // the whole picture: nothing to cut
    // Refused for the whole picture, with the message.
    dialogs->Answer(mrOk);
    window->WorkAreaMenus().CropBackground1->trigger();
    ASSERT_EQ(dialogs->MessageTexts(),
              std::vector<std::string>{"Cannot crop the whole background : select a smaller area using the Work Area tool"});
    EXPECT_EQ(BackgroundBitmap.Width(), 60);

    TBitmap layer;
    layer.SetPixelFormat(pf32bit);
    layer.SetSize(20, 10);
    ASSERT_TRUE(AddImageLayer(layer, -1, "a"));
    LayerX[1] = 30;
    LayerY[1] = 25;
    // Layer 0 is the background, so the crop cuts the picture itself and not the added layer.
    CurrentLayer = 0;
    ASSERT_TRUE(window->WorkAreaMenus().SetWorkArea({10, 20, 50, 40}));
    emit window->WorkAreaMenus().PopupMenu6->aboutToShow();
    ASSERT_TRUE(window->WorkAreaMenus().CroptoWorkArea1->isEnabled());
    window->WorkAreaMenus().CroptoWorkArea1->trigger();
    ASSERT_EQ(BackgroundBitmap.Width(), 40);
    ASSERT_EQ(BackgroundBitmap.Height(), 20);
    // Row y of the result must be old row y + 20, starting 10 pixels in. At 3 bytes a pixel that
    // is an offset of 30 and a length of 120 bytes.
    for (int32_t y = 0; y < 20; ++y)
        ASSERT_EQ(0, std::memcmp(BackgroundBitmap.ScanLine(y), before.ScanLine(y + 20) + 3 * 10, 3 * 40)) << y;
    // The layer shifts by the crop's origin, 30 - 10 = 20 and 25 - 20 = 5, and so stays over the
    // same background pixels.
    EXPECT_EQ(LayerX[1], 20);
    EXPECT_EQ(LayerY[1], 5);
    EXPECT_EQ(Area(), (TRect{0, 0, 40, 20}));
    window->WaitForUndoSaves();
}

TEST_F(WorkAreaWindow, CropToWorkAreaOnALayerKeepsItsPixelsWhereTheyWere) {
    Open(300, 300, 0);
    TBitmap layer;
    layer.SetPixelFormat(pf32bit);
    layer.SetSize(200, 200);
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 200; ++x) {
            uint8_t* p = layer.ScanLine(y) + 4 * x;
            // Each pixel carries its own coordinates, so a cropped pixel tells where it came from.
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = 7;
            p[3] = static_cast<uint8_t>(x + y);
        }
    ASSERT_TRUE(AddImageLayer(layer, -1, "a"));
    CurrentLayer = 1;
    LayerX[1] = LayerY[1] = 100;
    ASSERT_TRUE(window->WorkAreaMenus().SetWorkArea({120, 130, 300, 300}));
    // The same command that was refused for the whole background cuts only the layer when a layer
    // is current.
    window->WorkAreaMenus().CropBackground1->trigger();
    EXPECT_EQ(LayerX[1], 120);
    EXPECT_EQ(LayerY[1], 130);
    TBitmap cropped;
    LoadLayerBitmap(false, 1, cropped);
    ASSERT_EQ(cropped.Width(), 180);
    ASSERT_EQ(cropped.Height(), 170);
    const uint8_t* p = cropped.ScanLine(0);
    // The area starts 120 - 100 = 20 columns and 130 - 100 = 30 rows into the layer, so its first
    // pixel is the old (20, 30), with alpha 20 + 30 = 50.
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{20, 30, 7, 50}));
    EXPECT_EQ(Area(), (TRect{0, 0, 300, 300}));
    EXPECT_EQ(BackgroundBitmap.Width(), 300);  // the background stays
    window->WaitForUndoSaves();
}

TEST_F(WorkAreaWindow, ResizeToWorkAreaScalesTheLayerOntoTheWorkArea) {
    Open(400, 300, 0);
    TBitmap layer;
    layer.SetPixelFormat(pf32bit);
    layer.SetSize(50, 40);
    // Opaque white colour beside a transparent seam: scaling the halves apart keeps the
    // colour's right edge free of the transparency.
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 50; ++x) {
            uint8_t* px = layer.ScanLine(y) + 4 * x;
            // Every pixel is white with alpha 0, so the colour can be checked apart from the
            // transparency.
            px[0] = px[1] = px[2] = 255;
            px[3] = 0;
        }
    ASSERT_TRUE(AddImageLayer(layer, -1, "a"));
    CurrentLayer = 1;
    ASSERT_TRUE(window->WorkAreaMenus().SetWorkArea({30, 40, 330, 240}));
    window->WorkAreaMenus().ResizetoWorkArea2->trigger();
    EXPECT_EQ(LayerX[1], 30);
    EXPECT_EQ(LayerY[1], 40);
    // Width and height scale independently, 50 to 300 and 40 to 200, so the layer's proportions
    // are not kept.
    EXPECT_EQ(LayerWidth[1], 300);
    EXPECT_EQ(LayerHeight[1], 200);
    TBitmap scaled;
    LoadLayerBitmap(false, 1, scaled);
    ASSERT_EQ(scaled.Width(), 300);
    ASSERT_EQ(scaled.Height(), 200);
    // The last column is where a scaler could mix in something from outside the layer. Colour
    // weighted by the zero alpha would also show here, as black instead of 255.
    const uint8_t* edge = scaled.ScanLine(100) + 4 * 299;
    EXPECT_EQ((std::vector<int>{edge[0], edge[1], edge[2], edge[3]}), (std::vector<int>{255, 255, 255, 0}));
    EXPECT_EQ(Area(), (TRect{0, 0, 400, 300}));
    // The background alone.
    CurrentLayer = 0;
    ASSERT_TRUE(window->WorkAreaMenus().SetWorkArea({0, 0, 100, 75}));
    window->WorkAreaMenus().ResizetoWorkArea1->trigger();
    EXPECT_EQ(BackgroundBitmap.Width(), 100);
    EXPECT_EQ(BackgroundBitmap.Height(), 75);
    // The background now is the 100 x 75 picture, and the work area covers all of it.
    EXPECT_EQ(Area(), (TRect{0, 0, 100, 75}));
    window->show();
    SaveWindowPng(*window, std::string(ZT_REVIEW_DIR) + "/resize_to_work_area.png");
    window->WaitForUndoSaves();
}

}  // namespace
