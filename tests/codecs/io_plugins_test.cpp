// The plug-in host against the fake plug-in library of fake_io_plugin.cpp: registration,
// capabilities, reading and writing the row layouts, encoded results, the host's metadata
// pass, the thumbnail path, the per-format lock, and what the host refuses of a library.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <thread>
#include <utility>

#include "codec_test_util.h"
#include "imaging/ie_bitmap.h"
#include "io/codec_progress.h"
#include "io/format_registry.h"
#include "io/imvora_io.h"
#include "io/io_plugins.h"
#include "io/jpeg_markers.h"
#include "io/mem_stream.h"
#include "platform/sysinfo.h"
#include "platform/streams.h"
#include "tests/codecs/fake_io_plugin.h"

namespace {

// The macro must expand to a string literal naming a folder without a trailing slash, since the
// names below add their own. These constants depend on each other, and initialisation within one
// source file follows the order of definition, so the folder must stay first.
const std::string kPluginDir = ZT_FAKE_PLUGIN_DIR;
const std::string kFakePlugin = kPluginDir + "/fake_io_plugin.so";
const std::string kCdeclPlugin = kPluginDir + "/fake_cdecl_plugin.so";
const std::string kIncompletePlugin = kPluginDir + "/fake_incomplete_plugin.so";

// Every test starts and ends with no plug-in loaded.
class IOPlugins : public ::testing::Test {
protected:
    // The host lets go of its plug-ins before the fixture closes its own handles. The handles keep
    // the libraries mapped until then, so fState stays readable after a FreeIOPlugins in the
    // middle of a test. GoogleTest runs this after a failed ASSERT too.
    void TearDown() override {
        FreeIOPlugins();
        for (void* handle : fHandles) ::dlclose(handle);
    }
    // Opens the library here too (so that its state lives as long as the test) and sets it to
    // the configuration.
    void Attach(const std::string& path, const FakePluginConfig& config = {}) {
        // Opening the same file twice gives the same mapping with a higher reference count, so the
        // state changed here is the state the host's copy works with. It has to be configured
        // before LoadIOPlugin, because the format count and capabilities are taken up during
        // registration.
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        // ASSERT macros need a function returning void, which is why the checks sit in Attach
        // while Load returns the id.
        ASSERT_NE(handle, nullptr) << ::dlerror();
        fHandles.push_back(handle);
        auto stateOf = reinterpret_cast<FakePluginState* (*)()>(::dlsym(handle, "FakePluginStateOf"));
        fState = stateOf();
        fState->Config = config;
        // Earlier handles stay open, so a library loaded a second time in one test still holds its
        // old records. Clearing them lets the counts in a later part of the test start from zero.
        // OpenContexts and the Written and Seen fields are not reset here.
        fState->InitializedFormats.clear();
        fState->ParameterValues.clear();
        fState->MostOpenContexts = 0;
        fState->Reads = fState->ParamsOnlyReads = fState->Tries = 0;
    }
    // Gives back what the host answers: the id of the last format registered, or 0 when the
    // library was refused or is already loaded.
    int32_t Load(const std::string& path, const FakePluginConfig& config = {}) {
        Attach(path, config);
        return LoadIOPlugin(path);
    }
    FakePluginState& State() { return *fState; }

    // Holds one entry per Attach, even for a library opened before, because each dlopen needs its
    // own dlclose.
    std::vector<void*> fHandles;
    // Points into the library attached last, and stays null until a test calls Attach or Load.
    // After two libraries are loaded, State() speaks for the second.
    FakePluginState* fState = nullptr;
};

// Four bytes of magic and four of filler. The picture is not in here: the fake makes its rows from
// FakePixelByte and the configuration, so these eight bytes serve for every kind and size.
std::vector<uint8_t> FakeFile() { return {'F', 'A', 'K', 'E', 0, 0, 0, 0}; }

// The picture's rows as the interface lays them out: what the fake answers for a kind.
std::vector<uint8_t> InterfaceRows(int32_t width, int32_t height, int32_t bits) {
    // Rows are rounded up to whole bytes and not padded further: 13 pixels take (13 + 7) / 8 = 2
    // bytes at 1 bit and 39 bytes at 24 bits. Widening before the multiplication keeps the product
    // out of 32-bit range limits.
    const int64_t rowLen = (int64_t{width} * bits + 7) / 8;
    std::vector<uint8_t> rows;
    for (int32_t y = 0; y < height; ++y)
        for (int64_t i = 0; i < rowLen; ++i) rows.push_back(FakePixelByte(y, i));
    return rows;
}

TEST_F(IOPlugins, RegistersEachFormatUnderConsecutiveIds) {
    FakePluginConfig config;
    config.FormatCount = 3;
    const int32_t last = Load(kFakePlugin, config);
    // Three formats take ioPlugins, ioPlugins + 1 and ioPlugins + 2, and the load returns the last
    // of them, not the first or the count.
    EXPECT_EQ(last, ioPlugins + 2);
    ASSERT_EQ(IOPluginList->size(), 3u);
    for (int32_t i = 0; i < 3; ++i) {
        const TIEIOPlugin& plugin = *(*IOPluginList)[i];
        EXPECT_EQ(plugin.FileType, ioPlugins + i);
        EXPECT_EQ(plugin.FormatIndex, i);
        EXPECT_EQ(plugin.DLLName, kFakePlugin);
        const TIEFileFormatInfo* info = FindFileFormatInfo(ioPlugins + i);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->FullName, "Fake format " + std::to_string(i));
        EXPECT_EQ(info->Extensions, "FAK;FK2");
        EXPECT_FALSE(info->Internal);
    }
    // Each format index is initialised once and in order, and registration leaves no context open
    // behind it.
    EXPECT_EQ(State().InitializedFormats, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(State().OpenContexts, 0);
    // Compares addresses, so the lookup must return the list's own entry and not a copy.
    EXPECT_EQ(FindIOPluginByFileType(ioPlugins + 1), (*IOPluginList)[1].get());

    FreeIOPlugins();
    EXPECT_TRUE(IOPluginList->empty());
    EXPECT_EQ(FindFileFormatInfo(ioPlugins), nullptr);
}

TEST_F(IOPlugins, ALibraryOfTheSameFileNameLoadsOnce) {
    ASSERT_EQ(Load(kFakePlugin), ioPlugins);
    // A repeated load answers 0, the same value as a refusal, and leaves the registered format in
    // place.
    EXPECT_EQ(LoadIOPlugin(kFakePlugin), 0);
    // The same file name in another folder counts as the same library.
    TTestFolder folder;
    std::filesystem::copy_file(kFakePlugin, folder.File("fake_io_plugin.so"));
    EXPECT_TRUE(IsIOPluginLoaded(folder.File("fake_io_plugin.so")));
    // The comparison ignores the folder but not the case of the letters.
    EXPECT_FALSE(IsIOPluginLoaded("FAKE_IO_PLUGIN.so"));
    EXPECT_EQ(LoadIOPlugin(folder.File("fake_io_plugin.so")), 0);
    EXPECT_EQ(IOPluginList->size(), 1u);
}

TEST_F(IOPlugins, ALibraryReportingNoFormatCountRegistersItsFirstOnly) {
    for (int32_t count : {0, -5}) {
        FakePluginConfig config;
        config.FormatCount = count;
        EXPECT_EQ(Load(kFakePlugin, config), ioPlugins) << count;
        EXPECT_EQ(IOPluginList->size(), 1u) << count;
        // Without this the second round would meet a library of the same name already loaded and
        // get 0 instead of ioPlugins.
        FreeIOPlugins();
    }
}

// Covers a library that lacks a required entry point, a full path that does not exist and a bare
// name found nowhere. Each answers 0 and leaves no entry in the list.
TEST_F(IOPlugins, LibrariesThatCannotServeAreRefused) {
    EXPECT_EQ(LoadIOPlugin(kIncompletePlugin), 0);  // IEX_SetInfo missing
    EXPECT_EQ(LoadIOPlugin(kPluginDir + "/no_such_plugin.so"), 0);
    EXPECT_EQ(LoadIOPlugin("no_such_plugin.so"), 0);
    EXPECT_TRUE(IOPluginList->empty());
}

TEST_F(IOPlugins, UseCDECLIsRecorded) {
    ASSERT_EQ(Load(kCdeclPlugin), ioPlugins);
    // Ids run on across libraries, so the second one starts where the first ended.
    ASSERT_EQ(Load(kFakePlugin), ioPlugins + 1);
    EXPECT_TRUE((*IOPluginList)[0]->UseCDECL);
    EXPECT_FALSE((*IOPluginList)[1]->UseCDECL);
}

// Loads through the host directly, without Attach, so fState is null here and State() must not be
// used.
TEST_F(IOPlugins, ABareNameIsLookedForInTheProgramsOwnFolderFirst) {
    // The build puts a fake named like the camera RAW library beside the test program.
    EXPECT_EQ(LoadIOPlugin(kCameraRawPluginName), ioPlugins);
    ASSERT_EQ(IOPluginList->size(), 1u);
    // The entry keeps the name as it was given, not the path at which the library was found.
    EXPECT_EQ((*IOPluginList)[0]->DLLName, kCameraRawPluginName);
    EXPECT_EQ(FindFileFormatInfo(ioPlugins)->FullName, "Fake format 0");
}

// One combination of capability bits and what the host should make of it: which routines are set
// in the format's entry and whether the plug-in gets a lock.
struct CapabilityCase {
    int32_t Capabilities;
    bool Read, Write, Lock;
};

TEST_F(IOPlugins, CapabilitiesGiveTheRoutinesAndTheLock) {
    // Bit 1 brings the read and try routines together, bit 16 the write routine, and bit 256 takes
    // the lock away. The last row, 1 + 256 = 257, is therefore readable and unlocked.
    const CapabilityCase cases[] = {
        {1, true, false, true},
        {16, false, true, true},
        {1 | 16, true, true, true},
        {1 | 256, true, false, false},
    };
    for (const CapabilityCase& c : cases) {
        FakePluginConfig config;
        config.Capabilities = c.Capabilities;
        // Expecting ioPlugins in each round also shows that FreeIOPlugins gives the ids back for
        // reuse.
        ASSERT_EQ(Load(kFakePlugin, config), ioPlugins);
        const TIEFileFormatInfo* info = FindFileFormatInfo(ioPlugins);
        EXPECT_EQ(bool(info->ReadRoutine), c.Read) << c.Capabilities;
        EXPECT_EQ(bool(info->TryRoutine), c.Read) << c.Capabilities;
        EXPECT_EQ(bool(info->WriteRoutine), c.Write) << c.Capabilities;
        EXPECT_EQ(bool((*IOPluginList)[0]->Lock), c.Lock) << c.Capabilities;
        FreeIOPlugins();
    }
}

TEST_F(IOPlugins, ContentDetectionAsksTheLibraryWithoutParameters) {
    TTestFolder folder;
    WriteFileBytes(folder.File("picture.bin"), FakeFile());
    ASSERT_EQ(Load(kFakePlugin), ioPlugins);
    TImvoraIO io;
    // No format is named, and the extension .bin is not among the fake's FAK and FK2, so the
    // content has to decide.
    io.LoadFromFile(folder.File("picture.bin"));
    EXPECT_FALSE(io.Aborting());
    EXPECT_EQ(io.Params().FILETYPE, ioPlugins);
    // A lower bound, because how often the host asks while detecting is not part of what is
    // tested.
    EXPECT_GE(State().Tries, 1);

    // A write-only format is never found by content.
    FreeIOPlugins();
    FakePluginConfig writeOnly;
    writeOnly.Capabilities = 16;
    ASSERT_EQ(Load(kFakePlugin, writeOnly), ioPlugins);
    TImvoraIO other;
    other.LoadFromFile(folder.File("picture.bin"));
    EXPECT_TRUE(other.Aborting());
    // Attach set the counter back to zero, so this covers the second load alone: a format without
    // a try routine is not even asked.
    EXPECT_EQ(State().Tries, 0);
}

// One layout the library may answer with and what should come of it. Kind is the interface's
// number for the layout and Native is handed to SetNativePixelFormat. The last two fields describe
// the source samples, not the bitmap, so they stay 16 and 3 when 48-bit colour is converted to
// ie24RGB.
struct KindCase {
    const char* Name;
    int32_t Kind;
    bool Native;
    TIEPixelKind Expected;
    int32_t BitsPerSample, SamplesPerPixel;
};

class IOPluginKinds : public IOPlugins, public ::testing::WithParamInterface<KindCase> {};

// The rows the bitmap should hold for the fake's picture, in the bitmap's own layout.
std::vector<uint8_t> ExpectedBitmapRow(const KindCase& c, int32_t width, int32_t y) {
    // Builds the rows up to and including y and keeps the last one. For 13 pixels of kind 5 and y
    // = 2 that is 117 bytes, of which bytes 78 to 116 remain.
    const std::vector<uint8_t> row = InterfaceRows(width, y + 1, IEBitsPerPixel[c.Kind]);
    const int64_t rowLen = (int64_t{width} * IEBitsPerPixel[c.Kind] + 7) / 8;
    std::vector<uint8_t> in(row.end() - rowLen, row.end());
    std::vector<uint8_t> out;
    for (int32_t x = 0; x < width; ++x) {
        switch (c.Expected) {
        case ie24RGB:
            if (c.Kind == 5) {
                // The interface and the bitmap order the three samples in opposite ways: pixel 1
                // takes bytes 5, 4 and 3 of the row.
                out.insert(out.end(), {in[3 * x + 2], in[3 * x + 1], in[3 * x]});
            } else if (c.Kind == 8) {
                // 16-bit samples, high byte first; 8 bits of each after conversion.
                out.insert(out.end(), {in[6 * x + 4], in[6 * x + 2], in[6 * x]});
            } else if (c.Kind == 3) {
                // Gray becomes colour by repeating the sample in all three channels.
                out.insert(out.end(), {in[x], in[x], in[x]});
            } else if (c.Kind == 4) {
                // 16-bit gray in the bitmap's own order (low byte first).
                out.insert(out.end(), {in[2 * x + 1], in[2 * x + 1], in[2 * x + 1]});
            }
            break;
        case ieRGB48:
            // The three samples keep their order and the two bytes of each change places: the
            // first pixel's bytes 0 to 5 come out as 1, 0, 3, 2, 5, 4.
            for (int s = 0; s < 3; ++s) out.insert(out.end(), {in[6 * x + 2 * s + 1], in[6 * x + 2 * s]});
            break;
        default: break;
        }
    }
    // The switch adds nothing for bilevel and native 8-bit gray, whose bytes are the same in both
    // layouts, so the row is taken over unchanged. Kinds 5 and 8 are kept out because the cases
    // above have already reordered their bytes.
    if (c.Expected == ie1g || (c.Expected == c.Kind && c.Kind != 8 && c.Kind != 5)) out = in;
    return out;
}

TEST_P(IOPluginKinds, RowsReachTheBitmapInItsOwnLayout) {
    const KindCase& c = GetParam();
    FakePluginConfig config;
    config.Kind = c.Kind;
    config.Width = 13;  // odd, so that 1-bit rows end inside a byte
    config.Height = 4;
    ASSERT_EQ(Load(kFakePlugin, config), ioPlugins);
    TImvoraIO io;
    // Has to come before the load, since it decides whether the rows keep their own format or are
    // converted to ie24RGB on the way in.
    io.SetNativePixelFormat(c.Native);
    const std::vector<uint8_t> file = FakeFile();
    io.LoadFromBuffer(file.data(), static_cast<int64_t>(file.size()), ioPlugins);
    ASSERT_FALSE(io.Aborting());
    TIEBitmap& bitmap = *io.IEBitmap();
    ASSERT_EQ(bitmap.PixelFormat(), c.Expected);
    ASSERT_EQ(bitmap.Width(), 13);
    ASSERT_EQ(bitmap.Height(), 4);
    EXPECT_EQ(io.Params().BITSPERSAMPLE, c.BitsPerSample);
    EXPECT_EQ(io.Params().SAMPLESPERPIXEL, c.SamplesPerPixel);
    // This library gives no original size of its own, so the host reports the size of the picture
    // it received.
    EXPECT_EQ(io.Params().ORIGINALWIDTH, 13);
    for (int32_t y = 0; y < 4; ++y) {
        const std::vector<uint8_t> expected = ExpectedBitmapRow(c, 13, y);
        // Takes as many bytes as expected and so leaves out any padding at the end of the
        // scanline. In the bilevel case that is 2 bytes for 13 pixels, so the 3 spare bits are
        // compared as well.
        const std::vector<uint8_t> row(bitmap.GetScanline(y), bitmap.GetScanline(y) + expected.size());
        EXPECT_EQ(row, expected) << "row " << y;
    }
}

// The lambda turns Name into the end of the test's name, so names must be unique and made of
// letters, digits or underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Kinds, IOPluginKinds,
                         ::testing::Values(KindCase{"rgb24", 5, false, ie24RGB, 8, 3},
                                           KindCase{"rgb48native", 8, true, ieRGB48, 16, 3},
                                           KindCase{"rgb48converted", 8, false, ie24RGB, 16, 3},
                                           KindCase{"bilevel", 1, false, ie1g, 1, 1},
                                           KindCase{"gray8native", 3, true, ie8g, 8, 1},
                                           KindCase{"gray8converted", 3, false, ie24RGB, 8, 1},
                                           KindCase{"gray16converted", 4, false, ie24RGB, 16, 1}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(IOPlugins, OriginalSizeComesFromTheLibraryWhenItAnswers) {
    FakePluginConfig config;
    config.AnswerOriginalSize = true;
    ASSERT_EQ(Load(kFakePlugin, config), ioPlugins);
    TImvoraIO io;
    const std::vector<uint8_t> file = FakeFile();
    io.LoadFromBuffer(file.data(), static_cast<int64_t>(file.size()), ioPlugins);
    // The fake answers 10 x 6 for a picture of 5 x 3, so these values cannot have been taken from
    // the decoded rows.
    EXPECT_EQ(io.Params().ORIGINALWIDTH, 10);
    EXPECT_EQ(io.Params().ORIGINALHEIGHT, 6);
}

// What a library answers is checked before any row is copied: the target keeps its picture.
struct BadAnswer {
    const char* Name;
    // A plain function pointer, so the lambdas in the table can capture nothing and each one
    // changes just the configuration it is given.
    void (*Set)(FakePluginConfig&);
};

TEST_F(IOPlugins, AnswersThatCannotBeAPictureFailTheLoad) {
    const BadAnswer answers[] = {
        {"nil data", [](FakePluginConfig& c) { c.NilData = true; }},
        {"block a byte short", [](FakePluginConfig& c) { c.SizeDelta = -1; }},
        {"unknown kind", [](FakePluginConfig& c) { c.Kind = 11; }},
        {"negative kind", [](FakePluginConfig& c) { c.Kind = -3; }},
        {"negative width", [](FakePluginConfig& c) { c.AnswerWidth = -4; }},
        {"no height", [](FakePluginConfig& c) { c.AnswerHeight = -1; }},
        {"claims more rows than it made", [](FakePluginConfig& c) { c.AnswerHeight = 4; }},
        {"claims a picture beyond memory",
         [](FakePluginConfig& c) {
             // 2^20 by 2^20 is 2^40 pixels, and 2^45 extra bytes would cover 32 bytes for each of
             // them. The claimed block is thus large enough for the claimed picture, and a
             // comparison of those two sizes alone would let it pass.
             c.AnswerWidth = c.AnswerHeight = 1 << 20;
             c.SizeDelta = int64_t{1} << 45;
         }},
        {"empty encoded file", [](FakePluginConfig& c) { c.Kind = 0; }},
        {"encoded garbage", [](FakePluginConfig& c) { c.Kind = 0; c.Encoded = {1, 2, 3, 4, 5}; }},
    };
    for (const BadAnswer& answer : answers) {
        FakePluginConfig config;
        answer.Set(config);
        ASSERT_EQ(Load(kFakePlugin, config), ioPlugins) << answer.Name;
        TImvoraIO io;
        // The small gray picture is the witness: if its format is still ie8g after the failed
        // load, the target was not reallocated.
        io.IEBitmap()->Allocate(2, 2, ie8g);
        const std::vector<uint8_t> file = FakeFile();
        io.LoadFromBuffer(file.data(), static_cast<int64_t>(file.size()), ioPlugins);
        EXPECT_TRUE(io.Aborting()) << answer.Name;
        EXPECT_EQ(io.IEBitmap()->PixelFormat(), ie8g) << answer.Name;
        // A context opened for the read must be closed on the failing paths too.
        EXPECT_EQ(State().OpenContexts, 0) << answer.Name;
        FreeIOPlugins();
    }
}

TEST_F(IOPlugins, AParametersOnlyReadFillsTheParametersAndKeepsThePicture) {
    ASSERT_EQ(Load(kFakePlugin), ioPlugins);
    TImvoraIO io;
    io.IEBitmap()->Allocate(2, 2, ie8g);
    const std::vector<uint8_t> file = FakeFile();
    TIEMemStream stream(file.data(), static_cast<int64_t>(file.size()));
    io.ReadParamsFromStreamFormat(stream, ioPlugins);
    EXPECT_FALSE(io.Aborting());
    EXPECT_EQ(io.Params().WIDTH, 5);
    EXPECT_EQ(io.Params().HEIGHT, 3);
    // The size came from one call that asked the library for parameters alone, which is why the 2
    // x 2 picture below is still there.
    EXPECT_EQ(State().ParamsOnlyReads, 1);
    EXPECT_EQ(io.IEBitmap()->PixelFormat(), ie8g);
}

TEST_F(IOPlugins, AnEncodedResultIsReadByItsContent) {
    TBmpSpec bmp;
    bmp.width = 3;
    bmp.height = 2;
    bmp.ppmX = bmp.ppmY = 3937;  // 100 dpi
    // Two stored rows of 3 pixels at 3 bytes, each filled up from 9 to 12 bytes because BMP rows
    // end on a multiple of four.
    bmp.pixels = {10, 20, 30, 40, 50, 60, 70, 80, 90, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0};
    FakePluginConfig config;
    // Kind 0 means that the answer is a complete encoded file rather than rows, which the host
    // then reads as it would any file of that type.
    config.Kind = 0;
    config.Encoded = MakeBmp(bmp);
    ASSERT_EQ(Load(kFakePlugin, config), ioPlugins);
    TImvoraIO io;
    const std::vector<uint8_t> file = FakeFile();
    io.LoadFromBuffer(file.data(), static_cast<int64_t>(file.size()), ioPlugins);
    ASSERT_FALSE(io.Aborting());
    ASSERT_EQ(io.IEBitmap()->Width(), 3);
    ASSERT_EQ(io.IEBitmap()->PixelFormat(), ie24RGB);
    // The BMP's bottom row comes first in the file.
    EXPECT_EQ(io.IEBitmap()->GetScanline(1)[0], 10);
    EXPECT_EQ(io.IEBitmap()->GetScanline(0)[8], 9);
    // 3937 per metre times 0.0254 is 99.9998 per inch, so plain truncation would give 99 here.
    EXPECT_EQ(io.Params().DPIX(), 100);
}

TEST_F(IOPlugins, ParametersPassByNameBoundedByTheDocumentedCapacity) {
    FakePluginConfig config;
    // The opposite direction to RAW_EXTRAPARAMS: here the library names a parameter and its value,
    // and the host stores it.
    config.SetParameterName = "EXIF_MAKE";
    config.SetParameterValue = "Fakemaker";
    ASSERT_EQ(Load(kFakePlugin, config), ioPlugins);
    const std::string tooLong(5000, 'a');
    // 4094 single bytes, then a two-byte character that would end past the capacity.
    const std::string cutInside = std::string(IEX_PARAMETER_CAPACITY - 2, 'b') + "\xC3\xA9";
    // A new component in each round keeps EXIF_MAKE from an earlier round from satisfying the
    // check.
    for (const std::string& value : {std::string("-w -q 3"), tooLong, cutInside}) {
        TImvoraIO io;
        io.Params().RAW_EXTRAPARAMS = value;
        const std::vector<uint8_t> file = FakeFile();
        io.LoadFromBuffer(file.data(), static_cast<int64_t>(file.size()), ioPlugins);
        EXPECT_EQ(io.Params().EXIF_MAKE, "Fakemaker");
    }
    ASSERT_EQ(State().ParameterValues.size(), 3u);
    EXPECT_EQ(State().ParameterValues[0], "-w -q 3");
    // The capacity counts the terminating null, so one character less than that gets through.
    EXPECT_EQ(State().ParameterValues[1], std::string(IEX_PARAMETER_CAPACITY - 1, 'a'));
    // The two-byte character would need the capacity's last place, which belongs to the null.
    // Cutting after its first byte would leave broken UTF-8, so the whole character is dropped and
    // the text ends one byte earlier than the plain cut above.
    EXPECT_EQ(State().ParameterValues[2], std::string(IEX_PARAMETER_CAPACITY - 2, 'b'));
}

TEST_F(IOPlugins, WritingHandsPackedRowsInTheInterfaceOrder) {
    ASSERT_EQ(Load(kFakePlugin), ioPlugins);
    TTestFolder folder;
    TImvoraIO io;
    TIEBitmap& bitmap = *io.IEBitmap();
    ASSERT_TRUE(bitmap.Allocate(5, 2, ie24RGB));
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t i = 0; i < 15; ++i) bitmap.GetScanline(y)[i] = uint8_t(y * 100 + i);
    // The plug-in is found through the extension, which matches the registered FAK regardless of
    // case.
    io.SaveToFile(folder.File("out.fak"));
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(State().WrittenWidth, 5);
    EXPECT_EQ(State().WrittenHeight, 2);
    EXPECT_EQ(State().WrittenKind, 5);
    EXPECT_EQ(State().WrittenSize, 30);  // no row padding
    // The same rows with the samples of each pixel reversed: for y = 1 and x = 2 the bytes are
    // 108, 107, 106.
    std::vector<uint8_t> expected;
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 5; ++x)
            for (int c : {2, 1, 0}) expected.push_back(uint8_t(y * 100 + 3 * x + c));
    EXPECT_EQ(State().WrittenRows, expected);
    std::vector<uint8_t> file = {'F', 'A', 'K', 'E'};
    file.insert(file.end(), expected.begin(), expected.end());
    EXPECT_EQ(ReadFileBytes(folder.File("out.fak")), file);
    EXPECT_EQ(io.Params().FILETYPE, ioPlugins);

    // 48-bit rows go in the bitmap's own order, low byte first.
    TIEBitmap deep;
    ASSERT_TRUE(deep.Allocate(3, 1, ieRGB48));
    for (int32_t i = 0; i < 18; ++i) deep.GetScanline(0)[i] = uint8_t(i + 1);
    TMemoryStream out;
    TIOParamsVals params;
    // There is no component to choose the format in this direct call, so FILETYPE has to tell the
    // host which plug-in to use.
    params.FILETYPE = ioPlugins;
    bool abort = false;
    TCodecProgress progress;
    // Failure is reported through this flag, which must outlive the call.
    progress.AbortFlag = &abort;
    WriteIOPluginStream(out, deep, params, progress);
    EXPECT_FALSE(abort);
    EXPECT_EQ(State().WrittenKind, 8);
    // Three pixels of six bytes make 18, and they arrive exactly as they lie in the scanline,
    // unlike the 24-bit samples above.
    EXPECT_EQ(State().WrittenRows, std::vector<uint8_t>(deep.GetScanline(0), deep.GetScanline(0) + 18));
}

TEST_F(IOPlugins, AFailedWriteKeepsTheOldFile) {
    TTestFolder folder;
    const std::string target = folder.File("keep.fak");
    WriteFileBytes(target, {'o', 'l', 'd'});
    FakePluginConfig config;
    config.WriteResult = 0;  // the library says it failed
    ASSERT_EQ(Load(kFakePlugin, config), ioPlugins);
    TImvoraIO io;
    ASSERT_TRUE(io.IEBitmap()->Allocate(5, 2, ie24RGB));
    io.SaveToFile(target);
    EXPECT_TRUE(io.Aborting());
    EXPECT_EQ(ReadFileBytes(target), (std::vector<uint8_t>{'o', 'l', 'd'}));
    // The folder holds nothing but the old file, so no temporary file is left over from the failed
    // save.
    EXPECT_EQ(folder.Names().size(), 1u);

    // A medium that takes fewer bytes than handed over fails the write, though the library
    // reports success.
    State().Config.WriteResult = 1;
    // Takes at most 4 bytes per call and returns that smaller count, so the shortfall shows in the
    // return value alone, with no exception.
    struct TShortStream : TMemoryStream {
        int64_t Write(const void* buffer, int64_t count) override {
            return TMemoryStream::Write(buffer, std::min<int64_t>(count, 4));
        }
    } full;
    io.SaveToStreamFormat(full, ioPlugins);
    EXPECT_TRUE(io.Aborting());
    TMemoryStream roomy;
    io.SaveToStreamFormat(roomy, ioPlugins);
    // The same component saves successfully straight after a failure, so the abort state does not
    // stick.
    EXPECT_FALSE(io.Aborting());
}

// An 8 x 6 TIFF made by ImageMagick with the given resolution per centimetre.
std::vector<uint8_t> TiffPerCentimetre(const TTestFolder& folder, const std::string& density) {
    // The file stays in the folder under a name made from the density, and the caller later picks
    // up inner100.tif by that name.
    const std::string path = folder.File("inner" + density + ".tif");
    zt_test::RunRequired("convert -size 8x6 gradient:red-blue -density " + density +
                         " -units PixelsPerCentimeter -compress none " + Quoted("TIFF:" + path));
    return ReadFileBytes(path);
}

TEST_F(IOPlugins, TheHostReadsTheResolutionAndPreviewOfAnEmbeddedTiff) {
    TTestFolder folder;
    FakePluginConfig config;
    config.HostMetadata = 1;
    ASSERT_EQ(Load(kFakePlugin, config), ioPlugins);
    // 100 per centimetre is 254 per inch; 39.6 (stored as 39.59999847) is 100.58, cut to 100.
    std::vector<uint8_t> file;
    // The order matters: after the loop, file holds the variant for density 100, which the
    // thumbnail request below reads again.
    for (const auto& [density, dpi] : {std::pair<std::string, int32_t>{"39.6", 100}, {"100", 254}}) {
        file = FakeFile();
        const std::vector<uint8_t> tiff = TiffPerCentimetre(folder, density);
        // The TIFF begins at byte 8, behind the fake's header. Its internal offsets count from its
        // own start, so the host has to locate that start before it can follow them.
        file.insert(file.end(), tiff.begin(), tiff.end());
        TImvoraIO io;
        io.LoadFromBuffer(file.data(), static_cast<int64_t>(file.size()), ioPlugins);
        ASSERT_FALSE(io.Aborting());
        EXPECT_EQ(io.Params().DPIX(), dpi) << density;
        EXPECT_EQ(io.Params().DPIY(), dpi) << density;
        ASSERT_NE(io.Params().EXIF_THUMBNAIL, nullptr);
        EXPECT_EQ(io.Params().EXIF_THUMBNAIL->Width(), 8);
        EXPECT_EQ(io.IEBitmap()->Width(), 5);  // the library's picture, not the preview
    }

    // A thumbnail request takes that preview and decodes no pixels.
    const int32_t readsBefore = State().Reads;
    TImvoraIO thumb;
    thumb.Params().SetGetThumbnail(true);
    thumb.LoadFromBuffer(file.data(), static_cast<int64_t>(file.size()), ioPlugins);
    ASSERT_FALSE(thumb.Aborting());
    EXPECT_EQ(thumb.IEBitmap()->Width(), 8);
    EXPECT_EQ(thumb.IEBitmap()->Height(), 6);
    // Both counters together tell the story: one read took place, and it was the one for
    // parameters alone, so the library was not asked for pixels.
    EXPECT_EQ(State().Reads - readsBefore, 1);
    EXPECT_EQ(State().ParamsOnlyReads, 1);

    // A TIFF file's IPTC records (written by exiftool) come with its parameters.
    const std::string tagged = folder.File("inner100.tif");
    zt_test::RunRequired("exiftool -q -overwrite_original -IPTC:Keywords=plugin " + Quoted(tagged));
    const std::vector<uint8_t> tiff = ReadFileBytes(tagged);
    // This time the TIFF stands alone without the fake's header, and the format id passed below
    // sends it to the plug-in all the same.
    TIEMemStream stream(tiff.data(), static_cast<int64_t>(tiff.size()));
    TImvoraIO iptc;
    iptc.ReadParamsFromStreamFormat(stream, ioPlugins);
    const TIEIPTCInfoList& list = iptc.Params().IPTC_INFO;
    std::string keywords;
    // IPTC record 2, dataset 25 is Keywords. The item is copied by its stated length and needs no
    // terminating null.
    for (int32_t i = 0; i < list.GetCount(); ++i)
        if (list.GetRecordNumber(i) == 2 && list.GetDatasetNumber(i) == 25)
            keywords.assign(reinterpret_cast<const char*>(list.GetItemData(i)), static_cast<size_t>(list.GetItemLength(i)));
    EXPECT_EQ(keywords, "plugin");
}

TEST_F(IOPlugins, AThumbnailWithoutPreviewAsksTheCameraRawLibraryForItsOwn) {
    // The fake named like the camera RAW library, beside the test program: its picture
    // comes only in the preview mode ("-e").
    FakePluginConfig config;
    config.PreviewOnlyWithE = true;
    // This path must lead to the same file that the bare name below resolves to, or the
    // configuration would go to a different copy. The folder is joined without a slash, so
    // ExecutableFolder has to end in one.
    Attach(ExecutableFolder() + kCameraRawPluginName, config);
    ASSERT_EQ(LoadIOPlugin(kCameraRawPluginName), ioPlugins);
    TImvoraIO io;
    io.Params().RAW_EXTRAPARAMS = "-w";
    io.Params().SetGetThumbnail(true);
    const std::vector<uint8_t> file = FakeFile();
    io.LoadFromBuffer(file.data(), static_cast<int64_t>(file.size()), ioPlugins);
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(io.IEBitmap()->Width(), 5);
    // The switch to "-e" is temporary: the caller's parameters and the thumbnail request are as
    // before once the load returns.
    EXPECT_EQ(io.Params().RAW_EXTRAPARAMS, "-w");
    EXPECT_TRUE(io.Params().GETTHUMBNAIL);
    // The first read, with the caller's "-w", brings no preview, and the second replaces the
    // parameter with "-e" rather than adding to it.
    EXPECT_EQ(State().ParameterValues, (std::vector<std::string>{"-w", "-e"}));

    // Any other library goes on with an ordinary read.
    FreeIOPlugins();
    config.PreviewOnlyWithE = false;
    ASSERT_EQ(Load(kFakePlugin, config), ioPlugins);
    TImvoraIO other;
    other.Params().RAW_EXTRAPARAMS = "-w";
    other.Params().SetGetThumbnail(true);
    other.LoadFromBuffer(file.data(), static_cast<int64_t>(file.size()), ioPlugins);
    ASSERT_FALSE(other.Aborting());
    // Two reads again, but the second repeats the caller's own parameter, because the preview mode
    // belongs to the camera RAW library.
    EXPECT_EQ(State().ParameterValues, (std::vector<std::string>{"-w", "-w"}));
}

// A file of 5 GiB that holds nothing but the fake's magic at its start and "ZZ" at its end.
class THugeFile : public TStream {
public:
    // 5368709120 bytes, more than 32 bits can count. The content is computed while reading, so the
    // test needs neither the disk space nor the memory.
    static constexpr int64_t kSize = int64_t{5} << 30;
    int64_t Read(void* buffer, int64_t count) override {
        // Cuts the request to what is left: 10 bytes asked for at two before the end give 2, and a
        // position past the end gives 0.
        const int64_t n = std::clamp<int64_t>(kSize - fPosition, 0, count);
        auto* out = static_cast<uint8_t*>(buffer);
        for (int64_t i = 0; i < n; ++i, ++fPosition)
            out[i] = fPosition < 4 ? static_cast<uint8_t>(kFakeMagic[fPosition]) : fPosition >= kSize - 2 ? 'Z' : 0;
        return n;
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        // An origin that is neither the beginning nor the current position counts from the end, so
        // an offset of -2 lands on the first Z.
        fPosition = (origin == soBeginning ? 0 : origin == soCurrent ? fPosition : kSize) + offset;
        return fPosition;
    }
    int64_t Size() override { return kSize; }

private:
    int64_t fPosition = 0;
};

TEST_F(IOPlugins, PositionsAndSizesBeyond4GiBReachTheLibraryWhole) {
    ASSERT_EQ(Load(kFakePlugin), ioPlugins);
    THugeFile file;
    TIEBitmap bitmap;
    TIOParamsVals params;
    params.FILETYPE = ioPlugins;
    bool abort = false;
    TCodecProgress progress;
    progress.AbortFlag = &abort;
    ReadIOPluginStream(file, bitmap, params, progress, false);
    EXPECT_FALSE(abort);
    EXPECT_EQ(State().SeenSize, THugeFile::kSize);
    // Cut to 32 bits this position would be 1073741822, where the file holds zeros, so the two Zs
    // below also prove that the seek went to the right place.
    EXPECT_EQ(State().SeenPosition, THugeFile::kSize - 2);
    EXPECT_EQ(State().SeenTail, "ZZ");
}

// Two threads read the same format at once, each through its own component.
int32_t MostOpenContextsUnderTwoThreads(FakePluginState& state) {
    const std::vector<uint8_t> file = FakeFile();
    // Each pass uses its own component, so the threads share the registered plug-in and the
    // read-only file bytes but no bitmap or parameters.
    auto reader = [&] {
        for (int i = 0; i < 3; ++i) {
            TImvoraIO io;
            io.LoadFromBuffer(file.data(), static_cast<int64_t>(file.size()), ioPlugins);
        }
    };
    std::thread a(reader), b(reader);
    a.join();
    b.join();
    // Read after both joins, when no thread can still change it. It is a high-water mark that
    // Attach sets back to zero.
    return state.MostOpenContexts;
}

TEST_F(IOPlugins, OneContextAtATimePerFormatUnlessTheLibraryCopes) {
    FakePluginConfig config;
    // A tenth of a second for a context to wait for another one, so that the two threads overlap
    // if the host lets them.
    config.WaitForPeerMicroseconds = 100000;
    ASSERT_EQ(Load(kFakePlugin, config), ioPlugins);
    EXPECT_EQ(MostOpenContextsUnderTwoThreads(State()), 1);
    FreeIOPlugins();
    // With bit 256 the plug-in has no lock, so both threads can be inside the library together and
    // the mark reaches 2.
    config.Capabilities = 1 | 256;
    ASSERT_EQ(Load(kFakePlugin, config), ioPlugins);
    EXPECT_EQ(MostOpenContextsUnderTwoThreads(State()), 2);
}

}  // namespace
