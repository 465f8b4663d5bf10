// The input/output unit's start-up and shut-down, the component's text export, the view
// formats it cannot read, and its acquisition and parameter-dialog entry points.
#include <gtest/gtest.h>

#include "imaging/ie_bitmap.h"
#include "io/acquire_source.h"
#include "io/codec_progress.h"
#include "io/image_pack.h"
#include "io/imvora_io.h"
#include "io/imvora_io_dialogs.h"
#include "io/io_plugins.h"
#include "io/io_startup.h"
#include "tests/codecs/codec_test_util.h"
#include "tests/scoped_value.h"

namespace {

TEST(IOUnit, StartUpSetsTheGlobalsAgainAfterAShutDown) {
    // These values differ from what start-up sets, so the checks below cannot pass by chance: 5
    // has to turn into 8000 and true into false.
    MaxMetafileSide = 5;
    ScannerLogFileName = "scan.log";
    AviFileInitialised = true;
    ShutDownImagePack();
    EXPECT_EQ(IOPluginList, nullptr);
    EXPECT_TRUE(ScannerLogFileName.empty());
    StartUpImagePack();
    EXPECT_EQ(MaxMetafileSide, 8000);
    EXPECT_FALSE(AviFileInitialised);
    EXPECT_TRUE(ScannerLogFileName.empty());
    ASSERT_NE(IOPluginList, nullptr);
    EXPECT_TRUE(IOPluginList->empty());
}

std::string ReadText(const std::string& file) {
    const std::vector<uint8_t> bytes = ReadFileBytes(file);
    return std::string(bytes.begin(), bytes.end());
}

// The bytes as hexadecimal items, perLine of them on a line.
std::string ByteLines(const std::vector<uint8_t>& bytes, const std::string& prefix, const std::string& indent,
                      size_t perLine, const std::string& last) {
    std::string text;
    char hex[3];
    // The last item takes the closing text in place of a comma, and a line ends after perLine
    // items or after the last one. 78 bytes at 18 a line give four full lines and one of 6; when
    // the count divides evenly, both conditions meet on one item and still add a single line
    // break.
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i % perLine == 0) text += indent;
        std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
        text += prefix + hex + (i + 1 < bytes.size() ? "," : last);
        if (i % perLine == perLine - 1 || i + 1 == bytes.size()) text += "\n";
    }
    return text;
}

TEST(SourceText, ByteListsAndBase64HoldTheEncodedPicture) {
    TTestFolder folder;
    TIEBitmap picture(3, 2, ie24RGB);
    for (int32_t x = 0; x < 3; ++x) picture.SetPixel24(x, 1, TBGRTriple{uint8_t(x), 0x80, 0xFF});
    TImvoraIO io;
    io.SetAttachedIEBitmap(&picture);
    io.SaveBmpToFile(folder.File("p.bmp"));
    const std::vector<uint8_t> bmp = ReadFileBytes(folder.File("p.bmp"));
    // 54 bytes of headers and two rows of 12: three pixels take 9 bytes, padded to a multiple of
    // four.
    ASSERT_EQ(bmp.size(), 78u);

    // "$XX," is four characters: a line goes out after 18 of them (72 > 70).
    io.SaveToSourceText(folder.File("pic.data.pas"), 5, 0);
    EXPECT_EQ(ReadText(folder.File("pic.data.pas")),
              "const\n  pic_data.pas_Size = 78;\n  pic_data.pas : array [0..pic_data.pas_Size-1] of byte = (\n" +
                  ByteLines(bmp, "$", "    ", 18, ");"));
    EXPECT_EQ(io.Params().FILENAME, folder.File("pic.data.pas"));
    // "0xXX," is five: 15 of them (75 > 70).
    io.SaveToSourceText(folder.File("pic.h"), 5, 1);
    EXPECT_EQ(ReadText(folder.File("pic.h")), "\\\\ Size=78\n" + ByteLines(bmp, "0x", "", 15, ""));
    io.SaveToSourceText(folder.File("pic.b64"), 5, 2);
    // The 78 bytes become 104 characters, so the tool breaks them into lines of 76 and 28, and the
    // component's text must break at the same place.
    const std::vector<uint8_t> base64 = CommandOutput("base64 -w 76 " + Quoted(folder.File("p.bmp")));
    EXPECT_EQ(ReadText(folder.File("pic.b64")), std::string(base64.begin(), base64.end()));
}

TEST(SourceText, CharactersFollowTheGrayLevel) {
    TTestFolder folder;
    // Gray levels and the ramp position trunc(g / 255 x 9) each lands on.
    const uint8_t levels[2][4] = {{0, 28, 29, 128}, {171, 200, 254, 255}};
    TIEBitmap picture(4, 2, ie24RGB);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 4; ++x) picture.SetPixel24(x, y, TBGRTriple{levels[y][x], levels[y][x], levels[y][x]});
    TImvoraIO io;
    io.SetAttachedIEBitmap(&picture);
    io.SaveToSourceText(folder.File("art.txt"), 0, 3);
    ASSERT_FALSE(io.Aborting());
    // 28 x 9 / 255 = 0.99 gives 0 and 29 gives 1.02, so the second pixel is still W and the third
    // is @. 128 lands on 4 (+), 171 on 6, 200 on 7, 254 on 8 (8.96 cut off) and white on 9, a
    // space.
    EXPECT_EQ(ReadText(folder.File("art.txt")), "WW@+\n.,' \n");

    // The character output takes the 24-bit picture but refuses this 8-bit gray one and leaves no
    // file behind.
    picture.ConvertToPixelFormat(ie8g);
    io.SaveToSourceText(folder.File("gray.txt"), 0, 3);
    EXPECT_TRUE(io.Aborting());
    EXPECT_FALSE(std::filesystem::exists(folder.File("gray.txt")));
}

TEST(ViewFormats, AreRefusedWithoutFinishing) {
    TTestFolder folder;
    WriteFileBytes(folder.File("a.lyr"), {1, 2, 3});
    TImvoraIO io;
    int finished = 0;
    io.OnFinishWork = [&](TObject*) { ++finished; };
    for (int32_t type : {25, 26, 27}) {
        // A refusal leaves the flag set, so it is cleared before both calls; otherwise the second
        // check would pass on the first call's result.
        io.SetAborting(false);
        io.LoadViewFileFormat(folder.File("a.lyr"), type);
        EXPECT_TRUE(io.Aborting());
        EXPECT_EQ(io.Params().FILETYPE, type);
        TMemoryStream stream;
        io.SetAborting(false);
        io.LoadViewStreamFormat(stream, type);
        EXPECT_TRUE(io.Aborting());
    }
    EXPECT_EQ(finished, 0);
}

// The scanner layer stand-in: one page of the given size.
class TFakeSource : public TIEAcquireSource {
public:
    bool SelectSource(uint8_t api) override {
        Selected = api;
        return true;
    }
    // One device, which the second entry connects when it is chosen.
    std::vector<TIEAcquireDevice> Devices() override { return {{"fake:0", "", "", "", ""}}; }
    std::string SelectedDeviceName() override { return "fake:0"; }
    bool ConnectDevice(const std::string& name) override { return name == "fake:0"; }
    bool Acquire(uint8_t api, TImvoraIO& io, TCodecProgress&) override {
        Api = api;
        TIEBitmap page(9, 7, ie24RGB);
        // Passed by reference: it comes back pointing at the component's own parameters, which the
        // first Acquisition test compares by address.
        TIOParamsVals* params = nullptr;
        io.HandleAcquiredBitmap(&page, params);
        Params = params;
        return true;
    }
    // -1 means that the source was not asked; the tests use it to tell a refusal by the component
    // from one by the source.
    int Api = -1, Selected = -1;
    TIOParamsVals* Params = nullptr;
};

struct TAcquireFixture : ::testing::Test {
    TFakeSource source;
    TIEBitmap target{2, 2, ie24RGB};
    TImvoraIO io;
    int finished = 0;
    void SetUp() override {
        SetAcquireSource(&source);
        io.SetAttachedIEBitmap(&target);
        io.OnFinishWork = [&](TObject*) { ++finished; };
    }
    // The installed source is global but belongs to the fixture, so it has to be taken out before
    // the fixture is destroyed.
    void TearDown() override { SetAcquireSource(nullptr); }
};

using Acquisition = TAcquireFixture;

TEST_F(Acquisition, PagesReachTheTargetThroughTheScannerLayer) {
    EXPECT_TRUE(io.SelectAcquireSource(1));
    EXPECT_EQ(source.Selected, 1);
    EXPECT_TRUE(io.Acquire(0));
    EXPECT_EQ(source.Api, 0);
    EXPECT_EQ(source.Params, &io.Params());
    EXPECT_EQ(target.Width(), 9);
    EXPECT_EQ(finished, 1);
}

TEST_F(Acquisition, OtherInterfacesAcquireNothingButFinish) {
    EXPECT_FALSE(io.SelectAcquireSource(2));
    // Interface 2 is turned away before the source is asked, yet the finish handler still runs
    // once.
    EXPECT_FALSE(io.Acquire(2));
    EXPECT_EQ(source.Api, -1);
    EXPECT_EQ(target.Width(), 2);
    EXPECT_EQ(finished, 1);
}

TEST_F(Acquisition, AHandledPageStaysOutOfTheTarget) {
    // The handler takes the page over: Acquire still answers true, but the target keeps its width
    // of 2 instead of the page's 9.
    io.OnAcquireBitmap = [](TObject*, TIEBitmap*, bool& handled) { handled = true; };
    EXPECT_TRUE(io.Acquire(0));
    EXPECT_EQ(target.Width(), 2);
}

TEST_F(Acquisition, DoneAcquisitionAnswersAtOnce) {
    // With AcquireDone set, Acquire answers true without asking the source or running the finish
    // handler.
    io.AcquireDone = 1;
    EXPECT_TRUE(io.Acquire(0));
    EXPECT_EQ(source.Api, -1);
    EXPECT_EQ(finished, 0);
    io.ClearAcquireState();
    EXPECT_EQ(io.AcquireDone, 0);
}

TEST(Previews, AHandlerCanAnswerWithoutDialogOrConversion) {
    TIEBitmap target(2, 2, ie8g);
    TImvoraIO io;
    io.SetAttachedIEBitmap(&target);
    bool asked = false;
    SetPreviewsDialog([&](TImvoraIO&, uint16_t) {
        asked = true;
        return true;
    });
    // The hook is global and captures asked by reference. This guard is destroyed before asked, so
    // the hook is gone while its captured variable still exists.
    const zt_test::TOnExit noDialog([] { SetPreviewsDialog(nullptr); });
    io.OnDoPreviews = [](TObject*, bool& handled) { handled = true; };
    EXPECT_TRUE(io.DoPreviews(0xFFFF));
    EXPECT_FALSE(asked);
    // A handled request must leave the 8-bit format alone; the conversion to 24 bits belongs to
    // the way through the dialog, checked below.
    EXPECT_EQ(target.PixelFormat(), ie8g);

    io.OnDoPreviews = nullptr;
    EXPECT_TRUE(io.DoPreviews(0xFFFF));
    EXPECT_TRUE(asked);
    EXPECT_EQ(target.PixelFormat(), ie24RGB);
    // Without a dialog there is nobody to say OK.
    SetPreviewsDialog(nullptr);
    EXPECT_FALSE(io.DoPreviews(0xFFFF));
}

}  // namespace
