// The objects repository without its window: imports within the budget, removal of
// selections, thumbnails, resizing and collections.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "editing/multi_pics_format.h"
#include "editing/objects_repository.h"
#include "io/editor/picture_loader.h"
#include "platform/exception.h"
#include "platform/vcl_bitmap.h"

namespace {

namespace fs = std::filesystem;

// A 24-bit picture whose pixel (x, y) is blue x, green y, red value.
void MakePicture(TBitmap& bitmap, int32_t width, int32_t height, uint8_t value, TPixelFormat format = pf24bit) {
    bitmap.SetPixelFormat(format);
    bitmap.SetSize(width, height);
    const int32_t step = format == pf32bit ? 4 : 3;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = bitmap.ScanLine(y) + step * x;
            // The coordinates wrap at 256, so x = 300 gives blue 44; tests that tell pixels apart
            // by position need small pictures.
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = value;
            if (step == 4) p[3] = static_cast<uint8_t>(10 * x);
        }
}

// The width is that of the whole stored bitmap, the colour half on the left and the mask half on
// the right, so an object of width 4 shows a picture 2 wide. The mask half here is just more of
// the same pattern.
std::unique_ptr<TMemoryStream> ObjectStream(int32_t width, int32_t height, uint8_t value) {
    TBitmap bitmap;
    MakePicture(bitmap, width, height, value);
    auto stream = std::make_unique<TMemoryStream>();
    StoreBitmapInStream(bitmap, *stream);
    return stream;
}

void Restore(TMemoryStream& stream, TBitmap& bitmap) {
    // Restoring reads from the current position, which may be the end after the stream was
    // written, so rewind first.
    stream.SetPosition(0);
    RestoreBitmapFromStream(bitmap, stream);
}

class ObjectsRepository : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        fFolder = fs::temp_directory_path() / ("zt_objects_" + std::to_string(::getpid()) + "_" + info->name());
        fs::remove_all(fFolder);
        fs::create_directories(fFolder);
    }
    void TearDown() override { fs::remove_all(fFolder); }
    std::string Path(const std::string& name) const { return (fFolder / name).string(); }
    std::string SavePicture(const std::string& name, int32_t width, int32_t height, uint8_t value,
                            TPixelFormat format = pf24bit) {
        TBitmap bitmap;
        MakePicture(bitmap, width, height, value, format);
        bitmap.SaveToFile(Path(name));
        return Path(name);
    }
    fs::path fFolder;
};

TEST_F(ObjectsRepository, ImportStopsAtTheBudgetCountingFractionsOfMegabytes) {
    struct Case {
        int64_t existing;
        int32_t side;  // square object files of side x side pixels
        int32_t added;
        bool skipped;
    };
    // The budget is 30 million bytes, tested before each file: the file that crosses it is still
    // added and the rest are skipped. From 29,990,000 one object gives 30,002,342 and stops the
    // import; from 29,900,000 three give 29,937,026 and all fit. Counting each object in whole
    // megabytes would take 12,342 bytes as 0 and never stop.
    const Case cases[] = {
        {29'500'000, 600, 1, true},  // 1,080,054-byte objects: the first takes the sum past 30
        {29'990'000, 64, 1, true},   // 12,342-byte objects: the first reaches 30.002
        {29'900'000, 64, 3, false},  // three of them stay below 30
        {30'000'000, 64, 0, true},
    };
    for (const Case& c : cases) {
        TObjectStreams streams;
        streams.push_back(std::make_unique<TMemoryStream>());
        // Only the size of what is already there counts towards the budget, so this stream need
        // not hold a real object.
        streams.back()->SetSize(c.existing);
        const std::string name = SavePicture("object.bmp", c.side, c.side, 7);
        const TObjectImportResult result = ImportFilesIntoRepository(streams, {name, name, name}, false, oikObjectFile);
        EXPECT_EQ(result.Added, c.added) << c.existing;
        EXPECT_EQ(result.Skipped, c.skipped) << c.existing;
        EXPECT_EQ(static_cast<int32_t>(streams.size()), 1 + c.added) << c.existing;
        // The flag has to be dropped after an early stop as well as after a full import.
        EXPECT_FALSE(ImportInProgress);
    }
}

TEST_F(ObjectsRepository, PicturesAndClipartGetTheirMasks) {
    // The top-left pixel is (0, 0, 9); in a 3 x 2 picture only it has that colour.
    const std::string name = SavePicture("picture.bmp", 3, 2, 9);
    for (const int32_t kind : {oikPicture, oikClipart}) {
        TObjectStreams streams;
        streams.push_back(ObjectStream(2, 2, 1));
        const TObjectImportResult result = ImportFilesIntoRepository(streams, {name}, true, kind);
        ASSERT_EQ(result.Added, 1);
        ASSERT_EQ(streams.size(), 1u) << "clear first";
        TBitmap object;
        Restore(*streams[0], object);
        ASSERT_EQ(object.Width(), 6);
        ASSERT_EQ(object.Height(), 2);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x) {
                const uint8_t mask = object.ScanLine(y)[3 * (3 + x)];
                // The mask starts at column 3, after the colour half. Clipart gets 255 wherever
                // the colour equals that of the top-left pixel, a plain picture gets 0 throughout.
                // The other five pixels differ from the corner in blue or green, so one mask pixel
                // is set.
                EXPECT_EQ(mask, kind == oikClipart && x == 0 && y == 0 ? 255 : 0) << kind << " " << x << "," << y;
            }
    }
}

TEST_F(ObjectsRepository, ThirtyTwoBitBmpsKeepTheirFourthByteAsTheMask) {
    const std::string name = SavePicture("alpha.bmp", 4, 2, 5, pf32bit);
    TObjectStreams streams;
    ASSERT_EQ(ImportFilesIntoRepository(streams, {name}, false, oikBmp32).Added, 1);
    TBitmap object;
    Restore(*streams[0], object);
    ASSERT_EQ(object.Width(), 8);
    for (int32_t x = 0; x < 4; ++x) {
        EXPECT_EQ(object.ScanLine(1)[3 * x + 2], 5);
        // MakePicture put 10 * x into the fourth byte, so the mask half must read 0, 10, 20, 30.
        EXPECT_EQ(object.ScanLine(1)[3 * (4 + x)], 10 * x);
    }
    // A PNG without alpha has no 32-bit picture and adds nothing (made by ImageMagick:
    // convert -size 2x2 xc:red PNG24:plain.png).
    const std::string plain = Path("plain.png");
    // Runs through the shell, so the test needs ImageMagick's convert command on the machine.
    ASSERT_EQ(std::system(("convert -size 2x2 xc:red PNG24:" + plain).c_str()), 0);
    const TObjectImportResult result = ImportFilesIntoRepository(streams, {plain}, false, oikPng32);
    EXPECT_EQ(result.Added, 0);
    EXPECT_EQ(result.Not32Bit, std::vector<std::string>{plain});
    EXPECT_EQ(streams.size(), 1u);
}

TEST_F(ObjectsRepository, RemovingSelectedObjectsClosesUpTheList) {
    TObjectStreams streams;
    for (uint8_t i = 1; i <= 5; ++i) streams.push_back(ObjectStream(2, 1, i));
    // The indices are zero-based places in the list before any removal. Erasing 1 and then 3 in
    // turn without allowing for the shift would leave 1, 3, 4, because the value 5 has moved to
    // index 3 by then; the right result is 1, 3, 5.
    RemoveObjects(streams, {1, 3});
    ASSERT_EQ(streams.size(), 3u);
    for (const auto& [index, value] : {std::pair{0, 1}, {1, 3}, {2, 5}}) {
        TBitmap object;
        Restore(*streams[static_cast<size_t>(index)], object);
        EXPECT_EQ(object.ScanLine(0)[2], value);
    }
}

TEST_F(ObjectsRepository, ThumbnailsScaleTheLongerSideTo80OnABlankSquare) {
    // Each case gives the stored size and the expected scaled size. The whole bitmap is scaled,
    // mask half included, and small objects are enlarged: 2 x 3 becomes 80 high and 2 * 80 / 3 =
    // 53.3, so 53, wide.
    for (const auto& [w, h, scaledW, scaledH] : {std::tuple{400, 100, 80, 20}, {50, 200, 20, 80}, {2, 3, 53, 80}}) {
        const auto stream = ObjectStream(w, h, 200);
        TBitmap thumbnail;
        MakeObjectThumbnail(*stream, thumbnail);
        ASSERT_EQ(thumbnail.Width(), 80);
        ASSERT_EQ(thumbnail.Height(), 80);
        // The last scaled pixel still has the object's red 200, not the 255 of the blank area,
        // which shows that the picture sits in the top-left corner and fills its full scaled size.
        EXPECT_EQ(thumbnail.ScanLine(scaledH - 1)[3 * (scaledW - 1) + 2], 200) << w << "x" << h;
        // The added area is blank white.
        if (scaledH < 80) EXPECT_EQ(thumbnail.ScanLine(scaledH)[0], 255) << w << "x" << h;
        if (scaledW < 80) EXPECT_EQ(thumbnail.ScanLine(0)[3 * scaledW], 255) << w << "x" << h;
    }
}

TEST_F(ObjectsRepository, ResizeScalesBothHalvesAndRefusesZeroPercent) {
    TObjectStreams streams;
    streams.push_back(ObjectStream(400, 100, 1));
    streams.push_back(ObjectStream(10, 10, 2));
    ResizeObjects(streams, {0}, 50);
    TBitmap object;
    Restore(*streams[0], object);
    EXPECT_EQ(object.Width(), 200);
    EXPECT_EQ(object.Height(), 50);
    Restore(*streams[1], object);
    EXPECT_EQ(object.Width(), 10) << "not selected";
    EXPECT_THROW(ResizeObjects(streams, {0}, 0), EConvertError);
    // Starting from 200 x 50, the smallest percentage leaves 2 x 1: one column each for colour and
    // mask, and a height that does not fall to 0.
    ResizeObjects(streams, {0}, kMinObjectResizePercent);
    Restore(*streams[0], object);
    EXPECT_EQ(object.Width(), 2);
    EXPECT_EQ(object.Height(), 1);
}

TEST_F(ObjectsRepository, CollectionsAppendTheSameObjectsAndExportTheSelectedOnes) {
    TObjectStreams streams;
    for (uint8_t i = 1; i <= 3; ++i) streams.push_back(ObjectStream(4, 2, i));
    SaveObjectCollection(streams, Path("all.ocf"));
    // The selection is saved in the order given, not in list order, so the objects loaded at 3 and
    // 4 are the sources 2 and 0.
    SaveObjectCollection(streams, {2, 0}, Path("selected.ocf"));

    TObjectStreams loaded;
    std::string error;
    ASSERT_TRUE(LoadObjectCollection(loaded, Path("all.ocf"), error)) << error;
    ASSERT_TRUE(LoadObjectCollection(loaded, Path("selected.ocf"), error)) << error;
    ASSERT_EQ(loaded.size(), 5u);
    for (const auto& [index, source] : {std::pair{0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 0}}) {
        TMemoryStream& a = *loaded[static_cast<size_t>(index)];
        TMemoryStream& b = *streams[static_cast<size_t>(source)];
        // Fatal, because the comparison below reads as many bytes from b as a holds.
        ASSERT_EQ(a.Size(), b.Size());
        EXPECT_TRUE(std::equal(a.Memory(), a.Memory() + a.Size(), b.Memory())) << index;
    }
}

TEST_F(ObjectsRepository, CollectionsOfNonObjectsAddNothing) {
    const auto cut = ObjectStream(4, 2, 1);
    cut->SetSize(cut->Size() - 1);  // a BMP whose rows need one byte more
    const auto odd = ObjectStream(3, 1, 1);  // no colour and mask halves of one width
    for (TMemoryStream* second : {cut.get(), odd.get()}) {
        // The handler stores blocks of any content, so the collection itself is well formed and
        // the refusal has to come from the check of each object.
        TMultiPicsFormatHandler handler(TMultiPicsFormatHandler::kRepositoryDescription, 1, 0);
        TPicBlock block;
        block.Data.CopyFrom(*ObjectStream(4, 2, 1), 0);
        handler.AddBlock(block);
        // The block is reused, so the first object's bytes have to go before the second is copied
        // in.
        block.Data.Clear();
        block.Data.CopyFrom(*second, 0);
        handler.AddBlock(block);
        handler.SaveToFile(Path("bad.ocf"));

        TObjectStreams streams;
        streams.push_back(ObjectStream(2, 1, 9));
        std::string error;
        // Object 1 is good, yet it is not added either: a collection is taken whole or not at all,
        // and the object already in the list stays. The message counts objects from 1.
        EXPECT_FALSE(LoadObjectCollection(streams, Path("bad.ocf"), error));
        EXPECT_NE(error.find("Object 2"), std::string::npos) << error;
        EXPECT_EQ(streams.size(), 1u);
    }
}

}  // namespace
