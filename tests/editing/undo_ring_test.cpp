// The undo ring with its real writer threads under a QCoreApplication.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "editing/step_ring.h"
#include "io/editor/picture_loader.h"
#include "platform/messages.h"
#include "platform/streams.h"
#include "tests/editing/editing_fixture.h"

namespace fs = std::filesystem;
using zt_test::EditingTest;
using zt_test::MakeFilled;

namespace {

TEST(StepRing, NewStepsDropTheRedoRangeAndUndoStopsAtTheOldestHeld) {
    TStepRing ring(3);
    for (int i = 0; i < 4; ++i) ring.NewStep();
    EXPECT_EQ(ring.Index(), 1);  // the fourth step overwrote slot 1
    EXPECT_EQ(ring.Undo(), 1);
    EXPECT_EQ(ring.Undo(), 3);
    EXPECT_EQ(ring.Undo(), 2);
    EXPECT_EQ(ring.Undo(), 0);  // slot 1 no longer holds the first step
    EXPECT_FALSE(ring.CanUndo());
    // Undone to its oldest step, a full ring still holds every slot as a redo step, the
    // current one included: a swap finished now must not be forgotten.
    for (int n = 1; n <= 3; ++n) EXPECT_TRUE(ring.Holds(n)) << n;
    EXPECT_EQ(ring.Redo(), 2);
    EXPECT_EQ(ring.Redo(), 3);
    EXPECT_EQ(ring.Redo(), 1);
    EXPECT_EQ(ring.Redo(), 0);

    ring.Undo();
    ring.NewStep();  // a new edit after an Undo: nothing left to redo
    EXPECT_FALSE(ring.CanRedo());
    EXPECT_EQ(ring.Redo(), 0);
    EXPECT_TRUE(ring.Holds(ring.Index()));
}

TEST(StepRing, HoldsOnlyTheStepsUndoAndRedoReach) {
    TStepRing ring(10);
    for (int i = 0; i < 4; ++i) ring.NewStep();  // slots 1..4
    ring.Undo();
    ring.Undo();  // index 2; 3 and 4 are redo steps
    for (int n = 1; n <= 10; ++n) EXPECT_EQ(ring.Holds(n), n <= 4) << n;
    ring.NewStep();  // slot 3 again; 4 is gone
    for (int n = 1; n <= 10; ++n) EXPECT_EQ(ring.Holds(n), n <= 3) << n;
    ring.Resize(2);  // index 3 no longer fits: nothing is held
    EXPECT_FALSE(ring.CanUndo());
    EXPECT_EQ(ring.Index(), 0);
}

class UndoSteps : public EditingTest {
protected:
    void SetUp() override {
        EditingTest::SetUp();
        UndoHooks.SetUndoEnabled = [this](bool on) { undoEnabled = on; };
        UndoHooks.SetRedoEnabled = [this](bool on) { redoEnabled = on; };
        UndoHooks.RedrawCanvas = [this] { ++redraws; };
        UndoHooks.InitPictureGeometry = [this] { ++geometryInits; };
        UndoHooks.SetEditingEnabled = [this](bool on) { editingOffSeen |= !on; };
    }
    static uint8_t BackgroundValue() { return BackgroundBitmap.ScanLine(0)[0]; }
    // An edit of the background: the undo step first, then the new pixels.
    static void EditBackground(uint8_t value) {
        SaveUndoStep(0);
        MakeFilled(BackgroundBitmap, pf24bit, BackgroundBitmap.Width(), BackgroundBitmap.Height(), value);
    }
    bool undoEnabled = false, redoEnabled = false, editingOffSeen = false;
    int redraws = 0, geometryInits = 0;
};

TEST_F(UndoSteps, SizeThreeFourEditsUndoToTheOldestKeptStateThenStop) {
    SetUndoBufferSize(3);
    for (uint8_t v = 1; v <= 4; ++v) EditBackground(v);
    EXPECT_EQ(UndoRing.Index(), 1);
    EXPECT_FALSE(redoEnabled);
    for (uint8_t expected : {3, 2, 1}) {
        Undo2Click();
        EXPECT_EQ(BackgroundValue(), expected);
        EXPECT_TRUE(redoEnabled);
    }
    EXPECT_FALSE(undoEnabled);
    Undo2Click();  // the state before the first edit was overwritten: nothing happens
    EXPECT_EQ(BackgroundValue(), 1);
    for (uint8_t expected : {2, 3, 4}) {
        Redo2Click();
        EXPECT_EQ(BackgroundValue(), expected);
    }
    EXPECT_FALSE(redoEnabled);
    EXPECT_TRUE(undoEnabled);
    const std::pair<int32_t, int32_t> sizes[] = {{500, 120}, {120, 120}, {0, 1}, {-3, 1}};  // asked, kept
    for (const auto& [asked, kept] : sizes) {
        SetUndoBufferSize(asked);
        EXPECT_EQ(UndoRing.Size(), kept) << asked;
    }
}

// Position p of the history slider names slot p + 1: it follows the newest step, also once
// the ring has come round, and the maximum then reaches the last slot.
TEST_F(UndoSteps, TheHistorySliderPointsAtTheSlotOfTheNewestStep) {
    std::vector<std::pair<int32_t, int32_t>> shown;  // maximum, position
    UndoHooks.ShowHistorySlider = [&](int32_t max, int32_t position) { shown.emplace_back(max, position); };
    SetUndoBufferSize(3);
    for (uint8_t v = 1; v <= 5; ++v) {
        EditBackground(v);
        WaitForUndoSaves();
    }
    EXPECT_EQ(shown, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 1}, {2, 2}, {2, 0}, {2, 1}}));
    CurrentTool = 31;  // the history brush's own step leaves its slider where the user put it
    EditBackground(6);
    EXPECT_EQ(shown.size(), 5u);
}

TEST_F(UndoSteps, ANewEditAfterUndoLeavesRedoDisabledAndTheDroppedSlotUnreadable) {
    EditBackground(1);
    EditBackground(2);
    Undo2Click();
    EXPECT_EQ(BackgroundValue(), 1);
    EXPECT_TRUE(redoEnabled);
    EditBackground(7);
    EXPECT_FALSE(redoEnabled);
    Redo2Click();
    EXPECT_EQ(BackgroundValue(), 7);
    Undo2Click();
    EXPECT_EQ(BackgroundValue(), 1);
}

// Undo and Redo take a step from the writer's memory while the slot file is the one it
// wrote: the pictures and the slot files come out byte for byte as through the files, and a
// slot file replaced behind the ring's back is read anew instead of the memory.
TEST_F(UndoSteps, StepsComeBackByteForByteAndAReplacedSlotFileIsReadAnew) {
    const auto bmpForm = [](const TBitmap& bitmap) {
        TMemoryStream stream;
        StoreBitmapInStream(bitmap, stream);
        return std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.Size());
    };
    const auto fileBytes = [](const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    };
    MakeFilled(BackgroundBitmap, pf24bit, 7, 5, 0);  // 21 bytes a row, padded to 24
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 21; ++x) BackgroundBitmap.ScanLine(y)[x] = static_cast<uint8_t>(x * 11 + y * 37);
    const std::vector<uint8_t> original = bmpForm(BackgroundBitmap);
    EditBackground(200);
    const std::vector<uint8_t> edited = bmpForm(BackgroundBitmap);
    ASSERT_TRUE(WaitForUndoSaves());
    EXPECT_EQ(fileBytes(UndoFileName(1)), original);

    for (int round = 0; round < 2; ++round) {
        Undo2Click();
        EXPECT_EQ(bmpForm(BackgroundBitmap), original) << round;
        ASSERT_TRUE(WaitForUndoSaves());
        EXPECT_EQ(fileBytes(UndoFileName(1)), edited) << round;
        Redo2Click();
        EXPECT_EQ(bmpForm(BackgroundBitmap), edited) << round;
        ASSERT_TRUE(WaitForUndoSaves());
        EXPECT_EQ(fileBytes(UndoFileName(1)), original) << round;
    }

    TBitmap other;
    MakeFilled(other, pf24bit, 7, 5, 33);
    other.SaveToFile(UndoFileName(1));
    Undo2Click();
    EXPECT_EQ(bmpForm(BackgroundBitmap), bmpForm(other));
}

TEST_F(UndoSteps, TheSourceIsCopiedBeforeTheStartReturns) {
    TBitmap source;
    MakeFilled(source, pf24bit, 4, 4, 10);
    ASSERT_TRUE(StartUndoSaveThread(UndoFileName(5), 5, source));
    EXPECT_TRUE(UndoSlots[5].SaveBusy);  // set before the thread runs, cleared by its completion call
    MakeFilled(source, pf24bit, 4, 4, 99);
    ASSERT_TRUE(WaitForUndoSaves());
    EXPECT_FALSE(UndoSlots[5].SaveBusy);
    TBitmap written;
    written.LoadFromFile(UndoFileName(5));
    EXPECT_EQ(written.ScanLine(0)[0], 10);
}

TEST_F(UndoSteps, AFailedWriteClearsTheBusyFlagButLeavesTheSlotInvalid) {
    EditBackground(1);
    ASSERT_TRUE(WaitForUndoSaves());
    EXPECT_TRUE(UndoSlots[1].Valid);
    // The next slot's file cannot be made: its folder is a file.
    std::string folder = WorkDir;
    WorkDir = WorkDir + "blocked/";
    std::ofstream(folder + "blocked") << "x";
    EditBackground(2);
    ASSERT_TRUE(WaitForUndoSaves());
    EXPECT_FALSE(UndoSlots[2].SaveBusy);
    EXPECT_FALSE(UndoSlots[2].Valid);
    WorkDir = folder;
    Undo2Click();  // slot 2 holds nothing readable: the picture stays
    EXPECT_EQ(BackgroundValue(), 2);
    Undo2Click();
    EXPECT_EQ(BackgroundValue(), 1 - 1);  // slot 1 still restores the state before edit 1
}

TEST_F(UndoSteps, ALayerStepRestoresPixelsAndPositionAndRedoMovesItBack) {
    LayerCount = 1;
    CurrentLayer = 1;
    LayerNames[1] = "Layer 1";
    TBitmap layer;
    MakeFilled(layer, pf32bit, 3, 2, 50);
    SaveLayerBitmap(1, layer);
    LayerX[1] = 4;
    LayerY[1] = 5;
    SaveUndoStep(1);
    MakeFilled(layer, pf32bit, 3, 2, 80);
    SaveLayerBitmap(1, layer);
    LayerX[1] = -7;
    LayerY[1] = 9;
    int selected = 0;
    UndoHooks.SelectImageLayer = [&](int32_t l) { selected = l; };

    Undo2Click();
    TBitmap back;
    LoadLayerBitmap(false, 1, back);
    EXPECT_EQ(back.ScanLine(0)[0], 50);
    EXPECT_EQ(LayerX[1], 4);
    EXPECT_EQ(LayerY[1], 5);
    EXPECT_EQ(selected, 1);
    Redo2Click();
    LoadLayerBitmap(false, 1, back);
    EXPECT_EQ(back.ScanLine(0)[0], 80);
    EXPECT_EQ(LayerX[1], -7);
    EXPECT_EQ(LayerY[1], 9);
}

TEST_F(UndoSteps, ABackgroundOfAnotherSizeComesBackAndTheWorkAreaIsClamped) {
    EditBackground(1);  // 8 x 6 recorded
    MakeFilled(BackgroundBitmap, pf24bit, 4, 3, 2);  // a crop
    WorkAreaRight = 4;
    WorkAreaBottom = 3;
    EditBackground(3);
    SaveUndoStep(0);  // slot 3 holds the 4 x 3 picture of value 3
    MakeFilled(BackgroundBitmap, pf24bit, 8, 6, 5);
    WorkAreaRight = 8;
    WorkAreaBottom = 6;
    Undo2Click();
    EXPECT_EQ(BackgroundBitmap.Width(), 4);
    EXPECT_EQ(BackgroundBitmap.Height(), 3);
    EXPECT_EQ(WorkAreaRight, 4);
    EXPECT_EQ(WorkAreaBottom, 3);
    EXPECT_EQ(geometryInits, 1);
}

TEST_F(UndoSteps, LayerFiftyNineIsRestoredAndASlotNamingSixtyIsNot) {
    LayerCount = kMaxImageLayers;
    CurrentLayer = kMaxImageLayers;
    TBitmap layer, back;
    MakeFilled(layer, pf32bit, 3, 2, 50);
    SaveLayerBitmap(59, layer);
    SaveUndoStep(59);
    MakeFilled(layer, pf32bit, 3, 2, 80);
    SaveLayerBitmap(59, layer);
    Undo2Click();
    LoadLayerBitmap(false, 59, back);
    EXPECT_EQ(back.ScanLine(0)[0], 50);
    Redo2Click();
    ASSERT_TRUE(WaitForUndoSaves());

    // The same step said to be of layer 60, whose file exists: nothing is restored.
    SaveUndoStep(59);
    ASSERT_TRUE(WaitForUndoSaves());
    MakeFilled(layer, pf32bit, 3, 2, 90);
    SaveLayerBitmap(60, layer);
    UndoSlots[UndoRing.Index()].Layer = kLayerSlots;
    Undo2Click();
    LoadLayerBitmap(false, 60, back);
    EXPECT_EQ(back.ScanLine(0)[0], 90);
    LoadLayerBitmap(false, 59, back);
    EXPECT_EQ(back.ScanLine(0)[0], 80);
}

TEST_F(UndoSteps, ASlotOfADeletedLayerIsSkippedWhileTheIndexMoves) {
    EditBackground(1);
    EditBackground(2);
    ASSERT_TRUE(WaitForUndoSaves());
    UndoSlots[2].Layer = kDeletedLayer;
    Undo2Click();
    EXPECT_EQ(BackgroundValue(), 2);
    EXPECT_EQ(UndoRing.Index(), 1);
    Undo2Click();
    EXPECT_EQ(BackgroundValue(), 0);
}

TEST_F(UndoSteps, ABrushDragOnALayerWritesNoSlotUntilMouseUp) {
    LayerCount = 1;
    CurrentLayer = 1;
    TBitmap layer;
    MakeFilled(layer, pf32bit, 3, 2, 40);
    SaveLayerBitmap(1, layer);
    CanvasMouseDown = true;
    CurrentTool = 30;  // paint brush
    SaveUndoStep(1);
    ASSERT_TRUE(WaitForUndoSaves());
    EXPECT_FALSE(fs::exists(UndoFileName(1)));
    EXPECT_TRUE(UndoDeferred);
    EXPECT_TRUE(UndoBackgroundTaken);  // the live preview's snapshot
    MakeFilled(layer, pf32bit, 3, 2, 41);
    SaveLayerBitmap(1, layer);
    CanvasMouseDown = false;
    FlushDeferredUndo(1);
    ASSERT_TRUE(WaitForUndoSaves());
    TBitmap slot;
    slot.LoadFromFile(UndoFileName(1));
    EXPECT_EQ(slot.PixelFormat(), pf32bit);
    EXPECT_EQ(slot.ScanLine(0)[0], 40);
    EXPECT_EQ(UndoLayerStream->Size(), 0);
}

std::vector<uint8_t> FileBytes(const std::string& path) {
    TMemoryStream bytes;
    bytes.LoadFromFile(path);
    return {bytes.Memory(), bytes.Memory() + bytes.Size()};
}

// A press on a layer takes the layer from the cache when the cache holds it, else from its
// file; either way the step written at the release holds the layer file's bytes from before
// the drag, and the cache no longer serves the layer once the press is over. Each case runs
// twice in a row, the second time with a smaller layer.
TEST_F(UndoSteps, ABrushDragOnALayerKeepsTheLayerFileBytesWhetherCachedOrNot) {
    LayerCount = 1;
    CurrentLayer = 1;
    CurrentTool = 30;  // paint brush
    for (const bool cached : {true, false}) {
        for (const int32_t size : {9, 4}) {
            TBitmap layer;
            MakeFilled(layer, pf32bit, size, size - 1, static_cast<uint8_t>(size));
            layer.ScanLine(0)[3] = 255;
            SaveLayerBitmap(1, layer);
            if (cached) StoreLayerInCache(1, &layer, &layer);
            const std::vector<uint8_t> before = FileBytes(LayerFilePath(1));
            CanvasMouseDown = true;
            SaveUndoStep(1);
            EXPECT_TRUE(UndoLayerStreamHolds(1));
            EXPECT_FALSE(UndoLayerStreamHolds(2));
            EXPECT_FALSE(LayerCache[1].Valid) << "later readers see the file";
            EXPECT_EQ(LayerCache[1].Bitmap, nullptr);
            EXPECT_EQ(LayerCache[1].Thumbnail, nullptr);
            ASSERT_EQ(UndoLayerStream->Size(), static_cast<int64_t>(before.size()));
            EXPECT_TRUE(std::equal(before.begin(), before.end(), UndoLayerStream->Memory()));
            MakeFilled(layer, pf32bit, size, size - 1, 99);  // the stroke goes into the layer
            SaveLayerBitmap(1, layer);
            CanvasMouseDown = false;
            FlushDeferredUndo(1);
            EXPECT_FALSE(UndoLayerStreamHolds(1));
            ASSERT_TRUE(WaitForUndoSaves());
            EXPECT_EQ(FileBytes(UndoFileName(UndoRing.Index())), before) << "cached " << cached << " size " << size;
        }
    }
}

// Moving a layer keeps its cache: the step is copied from there and the cache still serves.
TEST_F(UndoSteps, AMoveLayerDragCopiesTheCachedLayerAndKeepsTheCache) {
    LayerCount = 1;
    CurrentLayer = 1;
    TBitmap layer;
    MakeFilled(layer, pf32bit, 5, 3, 60);
    SaveLayerBitmap(1, layer);
    StoreLayerInCache(1, &layer, &layer);
    const std::vector<uint8_t> before = FileBytes(LayerFilePath(1));
    CanvasMouseDown = true;
    CurrentTool = 2;
    SaveUndoStep(1);
    EXPECT_TRUE(LayerCacheHasBitmap(1));
    ASSERT_EQ(UndoLayerStream->Size(), static_cast<int64_t>(before.size()));
    EXPECT_TRUE(std::equal(before.begin(), before.end(), UndoLayerStream->Memory()));
    ASSERT_EQ(LayerCache[1].Bitmap->Size(), static_cast<int64_t>(before.size()));
    EXPECT_TRUE(std::equal(before.begin(), before.end(), LayerCache[1].Bitmap->Memory()));
    CanvasMouseDown = false;
}

TEST_F(UndoSteps, ADragWithASelectionToolRecordsNoStep) {
    CanvasMouseDown = true;
    for (uint8_t tool : {0, 1, 7, 18}) {
        CurrentTool = tool;
        SaveUndoStep(0);
    }
    EXPECT_EQ(UndoRing.Index(), 0);
    EXPECT_FALSE(undoEnabled);
}

TEST_F(UndoSteps, APressSnapshotsTheBackgroundForToolsFromFourOnExceptThePicker) {
    // Tools 0..3 and 18 (pick colour) leave the background's snapshot alone; 4, 17 and 19
    // on take it.
    for (const auto& [tool, taken] : {std::pair{0, false}, {3, false}, {4, true}, {17, true}, {18, false}, {19, true},
                                      {30, true}}) {
        UndoBackgroundTaken = 0;
        UndoBackgroundStream.reset();
        CanvasMouseDown = true;
        CurrentTool = tool;
        SaveUndoStep(0);
        ASSERT_TRUE(WaitForUndoSaves());
        CanvasMouseDown = false;
        EXPECT_EQ(UndoBackgroundTaken != 0, taken) << "tool " << tool;
        UndoBackgroundTaken = 0;
    }
}

TEST_F(UndoSteps, WaitsRunQueuedCallsTurnEditingOffAndGiveUpAfterTheirTimeout) {
    UndoSlots[9].SaveBusy = true;
    EXPECT_FALSE(WaitForUndoSlot(9, 30));
    EXPECT_TRUE(editingOffSeen);
    PostCall(ApplicationHandle, [] { WMUndoSlotSaved(9, true); });
    EXPECT_TRUE(WaitForUndoSlot(9, 5000));
    // A wait never nests: one asked for inside another returns at once.
    UndoSlots[9].SaveBusy = true;
    bool inner = true;
    PostCall(ApplicationHandle, [&] {
        inner = WaitForUndoSlot(9, 5000);
        WMUndoSlotSaved(9, true);
    });
    EXPECT_TRUE(WaitForUndoSlot(9, 5000));
    EXPECT_FALSE(inner);
}

TEST_F(UndoSteps, ThePictureAsLoadedWriterClearsItsFlagWhenDone) {
    StartOriginalSaveThread(OriginalSaveBusy, WorkDir + "$initial.bmp", BackgroundBitmap, 1);
    EXPECT_TRUE(OriginalSaveBusy);
    ASSERT_TRUE(WaitForFileFree(OriginalSaveBusy, WorkDir + "$initial.bmp", 10000));
    EXPECT_TRUE(fs::exists(WorkDir + "$initial.bmp"));
}

// The copy as loaded may be written on the writer thread straight from the picture while it
// is being drawn: the file holds the same bytes as the copy taken on the main thread, for a
// padded picture, for one tall enough to be copied in bands and for one written in several
// pieces (the last one short), and a change made once the wait has returned does not reach it.
TEST_F(UndoSteps, ThePictureAsLoadedWrittenOnTheWriterHasTheBytesOfTheMainThreadsCopy) {
    const auto bytesOf = [](const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    };
    std::mt19937 random(78);
    for (const auto& [w, h] : {std::pair{5, 3}, std::pair{101, 700}, std::pair{1001, 1500}}) {
        MakeFilled(BackgroundBitmap, pf24bit, w, h, 0);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < 3 * w; ++x) BackgroundBitmap.ScanLine(y)[x] = static_cast<uint8_t>(random());
        StartOriginalSaveThread(OriginalSaveBusy, WorkDir + "main-thread.bmp", BackgroundBitmap, 1);
        ASSERT_TRUE(WaitForFileFree(OriginalSaveBusy, WorkDir + "main-thread.bmp", 10000));
        {
            TPictureCopyWait copied = StartOriginalSaveBehind(OriginalSaveBusy, WorkDir + "$initial.bmp", BackgroundBitmap);
            EXPECT_TRUE(OriginalSaveBusy);
            copied.Wait();
            MakeFilled(BackgroundBitmap, pf24bit, w, h, 255);
        }
        ASSERT_TRUE(WaitForFileFree(OriginalSaveBusy, WorkDir + "$initial.bmp", 10000));
        const std::vector<uint8_t> written = bytesOf(WorkDir + "$initial.bmp");
        EXPECT_EQ(written.size(), 54u + static_cast<size_t>((3 * w + 3) / 4 * 4) * h) << w << " x " << h;
        EXPECT_EQ(written, bytesOf(WorkDir + "main-thread.bmp")) << w << " x " << h;
    }
}

}  // namespace
