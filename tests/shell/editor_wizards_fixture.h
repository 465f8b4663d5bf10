// The running editor for the tests of the work-area fills, the Quick Fix panel, the Task
// wizard and the Alpha Channel Editor: a started window, scripted dialogs and small pictures.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <cstring>
#include <memory>
#include <vector>

#include "editing/document.h"
#include "editing/image_layers.h"
#include "editing/layer_files.h"
#include "editing/undo_ring.h"
#include "scripted_dialogs.h"
#include "shell/main_window.h"
#include "shell/canvas_view.h"
#include "shell/projects_area.h"
#include "shell/services/app_paths.h"
#include "started_window.h"
#include "user_folders.h"
#include "editing/selection.h"
#include "window_snapshot.h"

// The tests share one started editor per case and reach the project through global state such as
// CurrentLayer, LayerCount and SelectionActive, which the helpers set directly.
class EditorWizards : public ::testing::Test {
protected:
    void SetUp() override {
        window = StartTestWindow();
        window->resize(1000, 700);
    }
    void TearDown() override {
        // Undo saves still running are waited for before the window is stopped. The selection flag
        // is global and would otherwise carry over into the next test.
        window->WaitForUndoSaves();
        SelectionActive = false;
        StopTestWindow(window);
    }
    static std::unique_ptr<TBitmap> Pattern(int32_t w, int32_t h) {
        auto made = std::make_unique<TBitmap>();
        TBitmap& b = *made;
        b.SetPixelFormat(pf24bit);
        b.SetSize(w, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                for (int32_t c = 0; c < 3; ++c)
                    b.ScanLine(y)[3 * x + c] = static_cast<uint8_t>(40 + (x * 3 + y * 5 + c * 50) % 150);
        return made;
    }
    void Open(const TBitmap& picture) {
        window->ProjectsArea().NewProjectFromBitmap(picture);
        window->CanvasView().RedrawCanvas(false, false);
    }
    // A 32-bit layer of w x h at (x, y), made current; transparency(x, y) as its fourth byte.
    void AddLayer(int32_t w, int32_t h, int32_t x, int32_t y, uint8_t transparency) {
        TBitmap layer;
        layer.SetPixelFormat(pf32bit);
        layer.SetSize(w, h);
        for (int32_t r = 0; r < h; ++r)
            for (int32_t c = 0; c < w; ++c) {
                uint8_t* p = layer.ScanLine(r) + 4 * c;
                // The casts wrap round: column 37 gives 259, stored as 3.
                p[0] = static_cast<uint8_t>(c * 7), p[1] = static_cast<uint8_t>(r * 5), p[2] = 90;
                p[3] = transparency;
            }
        ASSERT_TRUE(AddImageLayer(layer, -1, "layer"));
        // The new layer is the last one, so the count is also its index, and the position arrays
        // are filled at that index.
        CurrentLayer = LayerCount;
        LayerX[CurrentLayer] = x;
        LayerY[CurrentLayer] = y;
    }
    // The selection picture (0 selected, 255 not) and mask of the rectangle.
    void Select(const TRect& r) {
        // Writes the same selection twice with opposite meanings: 0 in the bitmap and 1 in the
        // mask are both "selected". Its size comes from the background, so a project must be open
        // first.
        TBitmap selection;
        selection.SetPixelFormat(pf8bit);
        PixelLibrary().SetGrayPalette(selection);
        selection.SetSize(BackgroundBitmap.Width(), BackgroundBitmap.Height());
        for (int32_t y = 0; y < selection.Height(); ++y)
            for (int32_t x = 0; x < selection.Width(); ++x) {
                // Right and bottom are exclusive: Left 2 and Right 5 select columns 2, 3 and 4.
                const bool inside = x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
                selection.ScanLine(y)[x] = inside ? 0 : 255;
                SelectionMask[x][y] = inside ? 1 : 0;
            }
        selection.SaveToFile(WorkDir + "maskobj.bmp");
        SelectionActive = true;
    }
    static std::vector<uint8_t> Bytes(const TBitmap& b) {
        std::vector<uint8_t> bytes;
        // Copies only the pixel bytes of each row, so padding never enters a comparison. Fits
        // 24-bit and 32-bit bitmaps.
        const size_t row = static_cast<size_t>(b.Width()) * (b.PixelFormat() == pf32bit ? 4 : 3);
        for (int32_t y = 0; y < b.Height(); ++y) bytes.insert(bytes.end(), b.ScanLine(y), b.ScanLine(y) + row);
        return bytes;
    }
    QAction* Item(const char* name) {
        QAction* a = window->findChild<QAction*>(name);
        // A fatal check cannot be used in a function that returns a value, so callers must test
        // for null.
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    void Trigger(const char* name) {
        QAction* a = Item(name);
        ASSERT_NE(a, nullptr);
        // trigger() reports nothing back, so a disabled item is caught here by name.
        ASSERT_TRUE(a->isEnabled()) << name;
        a->trigger();
    }

    TTestUserFolders folders;
    TScriptedDialogs dialogs;
    std::unique_ptr<TFormMain_Zarvo> window;
};
