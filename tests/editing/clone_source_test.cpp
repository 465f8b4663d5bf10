// The clone brush's source: the luminosity method by blend mode, the stream the brush reads,
// scales that multiply, the points text and the picks.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "editing/clone_source.h"
#include "editing/document.h"
#include "effects/mypix.h"
#include "io/editor/picture_loader.h"
#include "tests/effects/effects_test_util.h"

namespace {

void MakeGradient(TBitmap& bitmap, int32_t w, int32_t h) {
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < 3 * w; ++x) bitmap.ScanLine(y)[x] = static_cast<uint8_t>(x * 5 + y * 3);
}

std::vector<uint8_t> Bytes(const TBitmap& b) {
    std::vector<uint8_t> all;
    for (int32_t y = 0; y < b.Height(); ++y) all.insert(all.end(), b.ScanLine(y), b.ScanLine(y) + 3 * b.Width());
    return all;
}

// The bitmap the clone brush loads at a stroke.
void LoadStream(TBitmap& bitmap) { RestoreBitmapFromStream(bitmap, CloneSourceStream); }

class CloneSource : public ::testing::Test {
protected:
    void SetUp() override {
        CloneSourceStream.Clear();
        CloneSourceX = CloneSourceY = CloneAnchorX = CloneAnchorY = 0;
        CloneAnchorPending = CloneSourceInPicture = PickingSourcePoint = false;
        MakeGradient(fPicture, 20, 10);
    }
    TBitmap fPicture;
};

TEST(CloneSourceMethod, LuminosityMethodByBlendMode) {
    for (int32_t mode = 0; mode <= 24; ++mode) {
        const bool squared = mode == 3 || (mode >= 5 && mode <= 8) || mode == 10 || mode == 12 || mode == 13;
        const int32_t expected = squared ? 4 : (mode >= 22 ? 1 : 2);
        EXPECT_EQ(CloneLuminosityMethod(mode), expected) << mode;
    }
}

TEST_F(CloneSource, StreamHoldsThePictureOrItsTint) {
    TCloneSourceEngine engine;
    engine.PrepareSource(false, true, fPicture);  // no source yet: the current picture
    TBitmap loaded;
    LoadStream(loaded);
    EXPECT_EQ(Bytes(loaded), Bytes(fPicture));
    EXPECT_EQ(Bytes(engine.ViewPicture()), Bytes(fPicture));

    // Multiply with "Preserve Luminosity" keeps the brightness by the squared-luminance mix
    engine.ColorMode = 3;
    engine.Color = RGB(200, 40, 90);
    engine.PreserveLuminosity = true;
    engine.PrepareSource(false, true, fPicture);
    LoadStream(loaded);
    TBitmap expected, otherMethod;
    for (auto [bitmap, method] : {std::pair{&expected, 4}, std::pair{&otherMethod, 2}}) {
        bitmap->Assign(fPicture);
        PixelLibrary().ApplyColorFilter(*bitmap, 0, 0, 20, 10, engine.Color, 100, 3, true, method);
    }
    ASSERT_NE(Bytes(expected), Bytes(otherMethod));
    EXPECT_EQ(Bytes(loaded), Bytes(expected));
    EXPECT_EQ(Bytes(engine.CloneSourcePicture()), Bytes(fPicture));  // the source itself stays untinted

    // without store the stream keeps what it had
    engine.ColorMode = 0;
    engine.PrepareSource(false, false, fPicture);
    LoadStream(loaded);
    EXPECT_EQ(Bytes(loaded), Bytes(expected));
}

TEST_F(CloneSource, ScalesAppliedOneAfterTheOtherMultiply) {
    // ImageMagick made the file source: convert -size 64x48 plasma:fractal src.png
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zt_clone_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "src.png").string();
    RunTool("convert", "imagemagick", "convert -size 64x48 -seed 5 plasma:fractal '" + file + "'");
    TBitmap picture;
    LoadPictureToBitmap(picture, file, "");
    std::filesystem::remove_all(folder);
    ASSERT_EQ(picture.Width(), 64);

    TCloneSourceEngine engine;
    engine.PrepareSource(false, true, fPicture);  // as the window does when it opens
    CloneSourceX = 7;
    CloneAnchorPending = true;
    engine.TakeFilePicture(picture, fPicture);
    EXPECT_EQ(CloneSourceX, 0);
    EXPECT_FALSE(CloneAnchorPending);
    EXPECT_EQ(engine.CloneSourcePicture().Width(), 64);

    engine.ScalePosition = 50;
    engine.ScaleSource(false);  // the preview: the stream is still the unscaled source
    EXPECT_EQ(engine.ViewPicture().Width(), 32);
    TBitmap loaded;
    LoadStream(loaded);
    EXPECT_EQ(loaded.Width(), 64);

    engine.ApplyScale(fPicture);
    EXPECT_EQ(engine.ScalePosition, 100);
    engine.ScalePosition = 50;
    engine.ApplyScale(fPicture);
    LoadStream(loaded);
    EXPECT_EQ(loaded.Width(), 16);  // a quarter of the size
    EXPECT_EQ(loaded.Height(), 12);
    EXPECT_EQ(engine.CloneSourcePicture().Width(), 16);
}

TEST_F(CloneSource, PointsTextAndPicks) {
    TCloneSourceEngine engine;
    CloneSourceX = 12;
    CloneSourceY = 3;
    CloneAnchorX = 140;
    CloneAnchorY = 9;
    EXPECT_EQ(TCloneSourceEngine::ShowPoints(), "Source (12,3)  Target (140,9)");

    engine.PickSourcePoint(5, 6);  // the picker is not armed: a plain click
    EXPECT_EQ(CloneSourceX, 12);
    PickingSourcePoint = true;
    CloneSourceInPicture = true;
    engine.PickSourcePoint(5, 6);
    EXPECT_EQ((std::vector<int32_t>{CloneSourceX, CloneSourceY}), (std::vector<int32_t>{5, 6}));
    EXPECT_TRUE(CloneAnchorPending);
    EXPECT_FALSE(CloneSourceInPicture);
    EXPECT_FALSE(PickingSourcePoint);

    engine.TakeCurrentPicture(fPicture);
    EXPECT_EQ(TCloneSourceEngine::ShowPoints(), "Source (0,0)  Target (0,0)");
    EXPECT_FALSE(CloneAnchorPending);
}

}  // namespace
