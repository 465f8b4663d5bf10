#include "io/image_pack.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "io/codec_routines.h"
#include "imaging/file_buffer.h"
#include "imaging/ie_mask.h"
#include "imaging/ie_types.h"
#include "imaging/quantizer.h"
#include "io/format_registry.h"
#include "io/io_helpers.h"
#include "io/io_params.h"
#include "io/io_startup.h"

namespace {

// What the fake code-tree routines saw when the image library called them.
struct Observed {
    int inits = 0, frees = 0;
    bool registryAtInit = false, registryAtFree = false;
} gSeen;

void FakeInit() {
    ++gSeen.inits;
    gSeen.registryAtInit = FindFileFormatInfo(3) != nullptr;
}
void FakeFree() {
    ++gSeen.frees;
    gSeen.registryAtFree = FindFileFormatInfo(3) != nullptr;
}
void FakeGifDecode(TStream&, int32_t, int32_t, bool, uint8_t*) {}

// The process-wide start-up is checked in a child process, so that the image library of
// the other tests is left as it is.
void RunStartUpAndShutDown() {
    while (ImagePackStarted()) ShutDownImagePack();
    TCodecRoutines& codecs = CodecRoutines();
    codecs.InitCcittCodeTrees = FakeInit;
    codecs.FreeCcittCodeTrees = FakeFree;
    codecs.GifLzwDecompress = FakeGifDecode;
    TempFolderOverride = "/somewhere/else/";
    DefaultDpiX = 0;
    GrayWeightRed = 0;
    BlendCosineTable[255] = 0;
    QuantizerMethod = 1;
    NeuQuantSampling = 10;

    StartUpImagePack();
    StartUpImagePack();  // only counts
    bool ok = gSeen.inits == 1 && gSeen.registryAtInit && ImagePackStarted();
    ok = ok && TempFolderOverride.empty() && DefaultDpiX == 300 && DefaultDpiY == 300;
    ok = ok && GrayWeightRed == 21 && BlendCosineTable[255] == 128;
    ok = ok && QuantizerMethod == -1 && NeuQuantSampling == -1;
    ok = ok && GifLzwDecompressHook == FakeGifDecode && FileFormatRegistry.size() == 25;

    ShutDownImagePack();
    ok = ok && gSeen.frees == 0 && ImagePackStarted();
    ShutDownImagePack();
    // The code trees go before the registry, in the reverse of the start-up order.
    ok = ok && gSeen.frees == 1 && gSeen.registryAtFree && !ImagePackStarted() && FileFormatRegistry.empty();
    ShutDownImagePack();  // one too many changes nothing
    ok = ok && gSeen.frees == 1;
    std::exit(ok ? 0 : 1);
}

}  // namespace

TEST(ImagePackDeathTest, StartsOnceInOrderAndShutsDownInReverse) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunStartUpAndShutDown(), ::testing::ExitedWithCode(0), "");
}

TEST(ImagePack, RunsForTheTests) {
    EXPECT_TRUE(ImagePackStarted());
    EXPECT_EQ(DefaultDpiX, 300);
    EXPECT_NE(FindFileFormatInfo(1), nullptr);
}

TEST(CodecRoutines, NotAvailableUntilRegistered) {
    // A fresh table, as the program has it before the codecs register.
    TCodecRoutines fresh;
    bool aborting = false;
    TCodecProgress progress;
    progress.AbortFlag = &aborting;
    TMemoryStream stream;
    TIOParamsVals params;
    std::unique_ptr<TIEMask> mask;
    int32_t pages = 5;
    fresh.DecodeTiffStream(nullptr, stream, pages, {.ParamsOnly = true}, mask, progress, nullptr);
    EXPECT_TRUE(aborting);
    EXPECT_EQ(pages, 0);
    aborting = false;
    fresh.EncodeBmpStream(stream, nullptr, params, progress, false);
    EXPECT_TRUE(aborting);
    EXPECT_FALSE(fresh.IsTiffStream(stream));
    EXPECT_FALSE(fresh.IsCameraRawStream(stream));
    EXPECT_EQ(fresh.GetDcxPageCount(stream), 0);
    EXPECT_EQ(fresh.DeleteGifFrame("x.gif", -1, false), 0);
    EXPECT_EQ(fresh.GifLzwDecompress, nullptr);
    EXPECT_EQ(fresh.TiffLzwCompress, nullptr);
    fresh.InitCcittCodeTrees();
    // A reader without an abort flag to set does not crash either.
    TCodecProgress silent;
    fresh.DecodeWbmpStream(stream, nullptr, params, silent, false);
}
