// Layer files checked with outside tools: ImageMagick and netpbm read what we write.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include "editing/layer_cache_streams.h"
#include "editing/layer_files.h"
#include "effects/mypix.h"
#include "platform/messages.h"
#include "platform/streams.h"
#include "platform/unaligned.h"
#include "tests/editing/editing_fixture.h"
#include "tests/test_tools.h"
#include "tests/scoped_value.h"

namespace fs = std::filesystem;
using zt_test::EditingTest;
using zt_test::MakeFilled;

namespace {

using LayerFiles = EditingTest;

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A 150 x 7 32-bit layer whose every byte, the fourth of each pixel included, follows its
// place: byte i of row y is i * step + y.
void MakePatternedLayer(TBitmap& layer, int32_t step) {
    MakeFilled(layer, pf32bit, 150, 7, 0);
    for (int32_t y = 0; y < 7; ++y)
        for (int32_t i = 0; i < layer.RowLength(); ++i) layer.ScanLine(y)[i] = static_cast<uint8_t>(i * step + y);
}

int32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24);
}

TEST_F(LayerFiles, ASplitBitmapIsSavedAs32BitWithTheRightHalfAsTransparency) {
    // colours 3 x 2 left (a gradient), transparency right: 0 and 200 in a checker.
    const std::string split = WorkDir + "split.bmp";
    zt_test::RunRequired("convert -size 3x2 gradient:red-blue \\( -size 3x2 pattern:gray50 -fill \"gray(200)\" -opaque white \\) +append -type TrueColor BMP3:" + split);
    TBitmap bitmap;
    bitmap.LoadFromFile(split);
    ASSERT_EQ(bitmap.PixelFormat(), pf24bit);
    TBitmap before;
    before.Assign(bitmap);
    LayerCount = 1;
    SaveLayerBitmap(1, bitmap);
    EXPECT_EQ(bitmap.PixelFormat(), pf32bit);
    EXPECT_EQ(bitmap.Width(), 3);

    const std::vector<uint8_t> file = FileBytes(LayerFilePath(1));
    ASSERT_GE(file.size(), 54u + 3 * 2 * 4);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(Le32(file, 18), 3);
    EXPECT_EQ(Le32(file, 22), 2);  // positive: bottom-up
    EXPECT_EQ(file[28] | file[29] << 8, 32);
    EXPECT_EQ(Le32(file, 30), 0);  // no compression
    const int32_t offset = Le32(file, 10);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x) {
            const uint8_t* pixel = &file[offset + ((1 - y) * 3 + x) * 4];  // file rows bottom-up
            const uint8_t* colour = before.ScanLine(y) + 3 * x;
            const uint8_t grey = before.ScanLine(y)[3 * (3 + x)];
            EXPECT_EQ(pixel[0], colour[0]);
            EXPECT_EQ(pixel[2], colour[2]);
            EXPECT_EQ(pixel[3], grey) << x << "," << y;
        }
    // An outside reader sees the same colours (the fourth byte is no alpha to it).
    zt_test::RequireToolOf("bmptopnm");
    ASSERT_EQ(std::system(("bmptopnm " + LayerFilePath(1) + " > " + WorkDir + "layer.ppm 2>/dev/null").c_str()), 0);
    zt_test::RunRequired("convert " + split + " -crop 3x2+0+0 +repage " + WorkDir + "left.ppm");
    EXPECT_EQ(std::system(("compare -metric AE " + WorkDir + "layer.ppm " + WorkDir + "left.ppm null: 2>/dev/null").c_str()), 0);

    TBitmap again;
    LoadLayerBitmap(true, 1, again);  // back to the split form
    EXPECT_EQ(again.PixelFormat(), pf24bit);
    EXPECT_EQ(again.Width(), 6);
    EXPECT_EQ(again.ScanLine(1)[3 * 4], before.ScanLine(1)[3 * 4]);
}

TEST_F(LayerFiles, ALayerFileThatIsNot32BitLoadsUnsplit) {
    LayerCount = 1;
    TBitmap bitmap;
    MakeFilled(bitmap, pf24bit, 5, 4, 7);
    bitmap.SaveToFile(LayerFilePath(1));
    TBitmap loaded;
    LoadLayerBitmap(true, 1, loaded);
    EXPECT_EQ(loaded.Width(), 5);
    EXPECT_EQ(loaded.PixelFormat(), pf24bit);
    LayerCount = 2;
    EXPECT_THROW(LoadLayerBitmap(false, 2, loaded), std::exception);  // no file
}

TEST_F(LayerFiles, CacheStateFollowsItsArguments) {
    LayerCount = 3;
    TBitmap bitmap;
    MakeFilled(bitmap, pf32bit, 2, 2, 1);
    struct Case {
        const char* name;
        bool valid;
        int32_t first, last;
        std::vector<int> stillFilled;  // entries that keep their streams
        uint8_t composed;
    } cases[] = {
        {"only the flags", false, -2, -2, {0, 1, 2, 3}, 0},
        {"below -2", false, -3, 5, {0, 1, 2, 3}, 0},
        {"above 60", false, 61, 61, {0, 1, 2, 3}, 0},
        {"one layer", false, 2, 2, {0, 1, 3}, 0},
        {"-1 means 0 and LayerCount", false, -1, -1, {}, 0},
        {"composition finished", true, -2, -2, {0, 1, 2, 3}, 1},
    };
    for (const Case& c : cases) {
        for (int i = 0; i <= 3; ++i) StoreLayerInCache(i, &bitmap, &bitmap);
        ProjectSaved = true;
        SetLayerCacheState(c.valid, c.first, c.last);
        EXPECT_EQ(ComposedValid, c.composed) << c.name;
        EXPECT_EQ(ProjectSaved, c.valid) << c.name;
        for (int i = 0; i <= 3; ++i) {
            const bool filled = std::find(c.stillFilled.begin(), c.stillFilled.end(), i) != c.stillFilled.end();
            EXPECT_EQ(LayerCacheHasBitmap(i), filled) << c.name << " entry " << i;
            EXPECT_EQ(LayerCache[i].Thumbnail != nullptr, filled) << c.name << " entry " << i;
        }
    }
}

TEST_F(LayerFiles, TheCacheIsReadBeforeTheFileUntilInvalidated) {
    LayerCount = 1;
    TBitmap onDisk, cached, loaded;
    MakeFilled(onDisk, pf32bit, 2, 2, 10);
    SaveLayerBitmap(1, onDisk);
    MakeFilled(cached, pf32bit, 2, 2, 20);
    StoreLayerInCache(1, &cached, &cached);
    LoadLayerBitmap(false, 1, loaded);
    EXPECT_EQ(loaded.ScanLine(0)[0], 20);
    SetLayerCacheState(false, 1, 1);
    LoadLayerBitmap(false, 1, loaded);
    EXPECT_EQ(loaded.ScanLine(0)[0], 10);
}

TEST_F(LayerFiles, WritingTheLayerFileDropsItsCacheAndNoOtherLayers) {
    // Whoever writes a layer's file, the next reader (a press's undo snapshot among them)
    // gets the file's picture, never the one cached before the write.
    LayerCount = 2;
    TBitmap first, second, loaded;
    MakeFilled(first, pf32bit, 2, 2, 10);
    MakeFilled(second, pf32bit, 2, 2, 30);
    SaveLayerBitmap(1, first);
    SaveLayerBitmap(2, second);
    StoreLayerInCache(1, &first, &first);
    StoreLayerInCache(2, &second, &second);
    ComposedValid = 1;
    MakeFilled(first, pf32bit, 2, 2, 40);
    SaveLayerBitmap(1, first);
    EXPECT_FALSE(LayerCacheHasBitmap(1));
    EXPECT_TRUE(LayerCacheHasBitmap(2));
    EXPECT_EQ(ComposedValid, 1) << "the caller says when the composition is stale";
    LoadLayerBitmap(false, 1, loaded);
    EXPECT_EQ(loaded.ScanLine(0)[0], 40);
}

// A layer written with the cache kept: the file has the very bytes of a plain write, the
// cache the same bytes and a thumbnail fitted to the box, and the layer loads from it; a
// write that fails is reported, and the cache keeps the layer the file could not take.
TEST_F(LayerFiles, AWriteKeepingTheCacheGivesThePlainWritesBytesAndReportsAFailedWrite) {
    LayerCount = 1;
    TBitmap layer;
    MakePatternedLayer(layer, 3);
    SaveLayerBitmap(1, layer);
    const std::vector<uint8_t> plain = FileBytes(LayerFilePath(1));
    std::filesystem::remove(LayerFilePath(1));
    SaveLayerBitmapCached(1, layer);
    EXPECT_EQ(FileBytes(LayerFilePath(1)), plain);
    ASSERT_TRUE(LayerCacheHasBitmap(1));
    TMemoryStream& cached = *LayerCache[1].Bitmap;
    EXPECT_EQ(std::vector<uint8_t>(cached.Memory(), cached.Memory() + cached.Size()), plain);
    TBitmap thumbnail;
    LoadLayerThumbnail(false, 1, thumbnail, kThumbnailBoxHeight, kThumbnailBoxWidth);
    EXPECT_EQ(thumbnail.Width(), 100);
    EXPECT_EQ(thumbnail.Height(), 5);

    std::filesystem::remove(LayerFilePath(1));
    std::filesystem::create_directory(LayerFilePath(1));  // the file cannot replace a folder
    std::vector<std::string> errors;
    {
        SetPostedCallErrorHandler([&errors](const std::exception& e) { errors.push_back(e.what()); });
        const zt_test::TOnExit noHandler([] { SetPostedCallErrorHandler({}); });
        layer.ScanLine(0)[0] = 7;
        EXPECT_NO_THROW(SaveLayerBitmapCached(1, layer));
        LayerFilePath(1);  // waits for the write
        ProcessPendingCalls();
    }
    EXPECT_EQ(errors.size(), 1u);
    ASSERT_TRUE(LayerCacheHasBitmap(1));
    TBitmap kept;
    LoadLayerBitmap(false, 1, kept);
    EXPECT_EQ(kept.ScanLine(0)[0], 7);
}

// A layer file written behind the release of a stroke: whoever reads it right away, its
// bytes or its header, gets the complete new file and not the one it replaces. A random
// picture tall enough to be copied in bands, beside a plain write of it.
TEST_F(LayerFiles, AFileWrittenBehindIsReadOnlyOnceComplete) {
    LayerCount = 2;
    TBitmap layer;
    MakeFilled(layer, pf32bit, 9, 4, 1);
    SaveLayerBitmap(1, layer);  // the file being replaced: another size, other bytes
    MakeFilled(layer, pf32bit, 1500, 3000, 0);
    uint32_t state = 12345;
    for (int32_t y = 0; y < layer.Height(); ++y)
        for (int32_t i = 0; i < layer.RowLength(); ++i) {
            state = state * 1664525u + 1013904223u;
            layer.ScanLine(y)[i] = static_cast<uint8_t>(state >> 24);
        }
    TBitmap copy;
    copy.Assign(layer);
    SaveLayerBitmap(2, copy);
    const std::vector<uint8_t> plain = FileBytes(LayerFilePath(2));

    SaveLayerBitmapCached(1, layer);
    int32_t width = 0, height = 0;
    GetLayerBitmapSize(1, width, height);
    EXPECT_EQ(width, 1500);
    EXPECT_EQ(height, 3000);
    EXPECT_TRUE(FileBytes(LayerFilePath(1)) == plain);

    // Written twice in a row: the second write waits for the first, and the file ends as the
    // second.
    layer.ScanLine(5)[5] ^= 0xff;
    SaveLayerBitmapCached(1, layer);
    layer.ScanLine(5)[5] ^= 0xff;
    SaveLayerBitmapCached(1, layer);
    SetLayerCacheState(false, 1, 1);
    TBitmap loaded;
    LoadLayerBitmap(false, 1, loaded);
    ASSERT_EQ(loaded.Height(), 3000);
    EXPECT_EQ(loaded.ScanLine(5)[5], layer.ScanLine(5)[5]);
    EXPECT_TRUE(FileBytes(LayerFilePath(1)) == plain);
}

// Streams made ahead for a larger picture hold zeros past what a layer needs: the cache and
// the file written behind take exactly the layer's bytes from them, no tail.
TEST_F(LayerFiles, StreamsMadeAheadForALargerPictureLeaveNoTail) {
    LayerCount = 1;
    TBitmap layer;
    MakePatternedLayer(layer, 5);
    SaveLayerBitmap(1, layer);
    const std::vector<uint8_t> plain = FileBytes(LayerFilePath(1));
    const int64_t ahead = 1 << 20;
    // Spares an earlier test left go first: the one taken below is one made ahead.
    while (TakeSpareUndoStream()) {
    }
    WarmSpareStreams(ahead);
    // One for the cache, as a release takes it; the file written behind takes the other.
    LayerCache[1].Bitmap = TakeSpareUndoStream();
    ASSERT_TRUE(LayerCache[1].Bitmap) << "the streams made ahead join the spares";
    EXPECT_GE(LayerCache[1].Bitmap->Size(), ahead);
    SaveLayerBitmapCached(1, layer);
    EXPECT_TRUE(FileBytes(LayerFilePath(1)) == plain);
    ASSERT_TRUE(LayerCacheHasBitmap(1));
    TMemoryStream& cached = *LayerCache[1].Bitmap;
    EXPECT_TRUE(std::vector<uint8_t>(cached.Memory(), cached.Memory() + cached.Size()) == plain);
}

// The rows of a layer kept in a stream are read in place only from the exact form the cache
// writes; anything else is left to the full reader.
TEST(LayerStreamRows, FindTheRowsOfA32BitPictureOnlyInTheCachesOwnForm) {
    TBitmap layer;
    layer.SetPixelFormat(pf32bit);
    layer.SetSize(3, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t i = 0; i < 12; ++i) layer.ScanLine(y)[i] = static_cast<uint8_t>(16 * y + i);
    TMemoryStream kept;
    layer.SaveToStream(kept);
    TPixelRows rows;
    ASSERT_TRUE(LayerStreamRows(kept, rows));
    EXPECT_EQ(rows.Width, 3);
    EXPECT_EQ(rows.Height, 4);
    for (int32_t y = 0; y < 4; ++y) EXPECT_TRUE(std::equal(layer.ScanLine(y), layer.ScanLine(y) + 12, rows.Row(y))) << y;

    struct Case {
        const char* name;
        size_t at;  // the byte changed, or the size cut to with cut
        uint8_t value;
        bool cut;
    };
    const Case cases[] = {
        {"not BM", 0, 'X', false},        {"rows elsewhere", 10, 58, false}, {"another header", 14, 108, false},
        {"24-bit", 28, 24, false},        {"bit fields", 30, 3, false},     {"top-down", 25, 0xFF, false},
        {"no width", 18, 0, false},       {"a row short", 54 + 44, 0, true}, {"header only", 40, 0, true},
    };
    for (const Case& c : cases) {
        TMemoryStream changed;
        changed.LoadFromStream(kept);
        if (c.cut)
            changed.SetSize(static_cast<int64_t>(c.at));
        else
            changed.Memory()[c.at] = c.value;
        EXPECT_FALSE(LayerStreamRows(changed, rows)) << c.name;
    }
}

TEST(Thumbnails, FitTheBoxWithoutGrowing) {
    struct Case {
        int32_t w, h, outW, outH;
    } cases[] = {
        {100, 80, 100, 80},   // exactly the box: kept
        {101, 80, 100, 79},   // one wider: scaled by 100/101
        {200, 100, 100, 50},  // wide
        {100, 400, 20, 80},   // tall: fits the box's height, does not grow
        {50, 30, 50, 30},     // small: kept
        {1000, 1, 100, 1},    // never below one pixel
    };
    for (const Case& c : cases) {
        int32_t w = 0, h = 0;
        ThumbnailSize(c.w, c.h, kThumbnailBoxWidth, kThumbnailBoxHeight, w, h);
        EXPECT_EQ(w, c.outW) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.outH) << c.w << "x" << c.h;
    }
}

TEST_F(LayerFiles, ATallLayersThumbnailIsScaledIntoTheBox) {
    LayerCount = 1;
    TBitmap layer, thumbnail;
    MakeFilled(layer, pf32bit, 50, 200, 9);
    SaveLayerBitmap(1, layer);
    LoadLayerThumbnail(false, 1, thumbnail, kThumbnailBoxHeight, kThumbnailBoxWidth);
    EXPECT_EQ(thumbnail.Width(), 20);
    EXPECT_EQ(thumbnail.Height(), 80);
}

TEST_F(LayerFiles, TheSizeComesFromTheHeaderAlsoForATopDownFile) {
    LayerCount = 1;
    zt_test::RunRequired("convert -size 300x7 xc:red -define bmp:format=bmp3 BMP3:" + WorkDir + "up.bmp");
    std::vector<uint8_t> bytes = FileBytes(WorkDir + "up.bmp");
    // Height -7 in signed 32 bits: a top-down picture, 300 is beyond one byte.
    bytes[22] = 0xF9;
    bytes[23] = bytes[24] = bytes[25] = 0xFF;
    std::ofstream(LayerFilePath(1), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    int32_t w = -1, h = -1;
    GetLayerBitmapSize(1, w, h);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 7);
    LayerCount = 2;
    w = h = -1;
    GetLayerBitmapSize(2, w, h);  // no file: unchanged
    EXPECT_EQ(w, -1);
}

TEST_F(LayerFiles, LayerFilesNeverShareANameWithEachOtherOrTheWorkFiles) {
    LayerCount = 3;
    LayerNames[1] = "Sky";
    LayerNames[2] = "sky";
    LayerNames[3] = "maskobj";
    std::set<std::string> paths;
    for (int i = 1; i <= 3; ++i) {
        const std::string base = fs::path(LayerFilePath(i)).stem().string();
        std::string lower = base;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        paths.insert(lower);
        for (const char* work : {"maskobj", "maskobj_mem", "$initial", "layertemp", "oggetto", "savebitmap", "actualtexture"})
            EXPECT_NE(lower, work);
        EXPECT_NE(lower.rfind("$undu", 0), 0u);
    }
    EXPECT_EQ(paths.size(), 3u);
}

TEST_F(LayerFiles, DeletingTheWorkFilesClearsTheControlsFirstAndWaitsForThePictureAsLoaded) {
    LayerCount = 2;
    TBitmap layer;
    MakeFilled(layer, pf32bit, 2, 2, 1);
    SaveLayerBitmap(1, layer);
    SaveLayerBitmap(2, layer);
    const std::vector<std::string> work = {"$undu0.bmp", "$undu120.bmp", "$undumask10.bmp", "$initial.bmp",
                                           "layertemp.bmp", "maskobj.bmp"};
    for (const std::string& name : work) std::ofstream(WorkDir + name) << "x";
    std::ofstream(WorkDir + "keep.txt") << "x";
    std::vector<std::string> order;
    TLayerWindowHooks hooks;
    hooks.ClearLayerControls = [&] { order.push_back(fs::exists(WorkDir + "$undu0.bmp") ? "controls" : "late"); };
    hooks.WaitForOriginalSave = [&] {
        order.push_back(fs::exists(LayerFilePath(1)) || fs::exists(WorkDir + "$undu120.bmp") ? "early" : "wait");
        return true;
    };
    DeleteProjectWorkFiles(hooks);
    EXPECT_EQ(order, (std::vector<std::string>{"controls", "wait"}));
    for (const std::string& name : work) EXPECT_FALSE(fs::exists(WorkDir + name)) << name;
    EXPECT_FALSE(fs::exists(LayerFilePath(2)));
    EXPECT_TRUE(fs::exists(WorkDir + "keep.txt"));
}

}  // namespace
