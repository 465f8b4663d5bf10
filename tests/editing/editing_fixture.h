// A fresh document in a work folder of its own for each test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "editing/document.h"
#include "editing/layer_files.h"
#include "editing/undo_ring.h"
#include "shell/services/app_paths.h"
#include "tests/scoped_value.h"

namespace zt_test {

// A picture of one format filled with one byte value.
inline void MakeFilled(TBitmap& bitmap, TPixelFormat format, int32_t width, int32_t height, uint8_t value) {
    bitmap.SetPixelFormat(format);
    bitmap.SetSize(width, height);
    const int32_t bytes = width * TBitmap::BitsOf(format) / 8;
    for (int32_t y = 0; y < height; ++y) std::fill_n(bitmap.ScanLine(y), bytes, value);
}

class EditingTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        fFolder = std::filesystem::temp_directory_path() /
                  ("zt_editing_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
        std::filesystem::remove_all(fFolder);
        std::filesystem::create_directories(fFolder);
        WorkDir = fFolder.string() + "/";
        ClearLayerTables();
        SetLayerCacheState(false, 0, kLayerSlots);
        LayerCount = TextLayerCount = CurrentLayer = CurrentTextLayer = 0;
        CanvasMouseDown = false;
        CurrentTool = 1;
        LayerResizePending = 0;
        TextLayersPageShown = false;
        for (TUndoSlot& slot : UndoSlots) slot.Layer = slot.Left = slot.Top = 0;
        UndoHooks = {};
        ResetUndoRing();
        MakeFilled(BackgroundBitmap, pf24bit, 8, 6, 0);
        PictureWidth = 8;
        PictureHeight = 6;
        WorkAreaLeft = WorkAreaTop = 0;
        WorkAreaRight = 8;
        WorkAreaBottom = 6;
        PictureLoaded = true;
    }
    void TearDown() override {
        WaitForLayerFiles();
        WaitForUndoSaves();
        std::error_code ec;
        std::filesystem::remove_all(fFolder, ec);
    }
    std::filesystem::path fFolder;
    // The hooks a test installs hold its own objects: they go with the test.
    TScopedValue<TUndoHooks> fUndoHooks{UndoHooks};
};

}  // namespace zt_test
