// The filter host running the test plug-in (built beside this program, told per test what to
// ask for): buffer layouts, reuse and clipping, write-back per plane and mask weighting,
// cancels and errors with the floating-point state restored, repeats with the last
// parameters, the memory suites and the callbacks. ImageMagick's -negate and python3 are the
// references for the pictures.
#include <dlfcn.h>
#include <fenv.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include "commands/filter_host.h"
#include "plugin_test_util.h"
#include "platform/sysinfo.h"
#include "test_filter_plugin.h"
#include "tests/test_tools.h"

namespace {

// Gives each test a plug-in whose behaviour is set through state->Config and whose observations
// are read back from the same state, plus a host and a small picture to filter.
class FilterHost : public ::testing::Test {
protected:
    void SetUp() override {
        // The fixture opens the library itself besides the host. The loader maps one library once
        // per process, so both see the same state, and this handle keeps it mapped after the host
        // unloads the plug-in.
        fModule = ::dlopen(ZT_TEST_FILTER_PLUGIN, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(fModule, nullptr) << ::dlerror();
        auto stateOf = reinterpret_cast<TestFilterState* (*)()>(::dlsym(fModule, "TestFilterStateOf"));
        ASSERT_NE(stateOf, nullptr);
        state = stateOf();
        list.LoadPluginFile(ZT_TEST_FILTER_PLUGIN);
        ASSERT_EQ(list.Count(), 6);
        // Comes last because it writes through the state pointer, which is valid once the checks
        // above have passed.
        Reset();
    }
    // A fresh plug-in state and picture, for each case of a table.
    void Reset() {
        *state = TestFilterState{};
        // Each pixel's bytes differ: blue, green, red, fourth.
        FillBitmap(picture, pf32bit, 5, 4, [](int32_t x, int32_t y, int32_t c) { return 40 * c + 7 * x + 3 * y + 1; });
    }
    void TearDown() override {
        // TearDown also runs when a fatal check stopped SetUp, so the handle may still be null.
        if (fModule) ::dlclose(fModule);
    }

    // Runs entry index (0 configured, 1 configured without auto mask) over the picture.
    bool Run(int32_t index = 0) {
        EXPECT_TRUE(host.LoadPlugin(list.GetInfo(index)));
        host.Bitmap = &picture;
        // The host keeps its own copy of the picture from before the run; tests read it afterwards
        // as the source values, since the run may change the picture.
        host.Unfiltered().Assign(picture);
        // The guard unloads the plug-in on every way out, including the exceptions that Execute
        // lets through. The host object itself stays, which is what lets a later Run repeat the
        // last filter.
        struct TUnload {
            TPSFilterHost& h;
            ~TUnload() { h.UnloadPlugin(); }
        } unload{host};
        return host.Execute();
    }

    // Points into the loaded library, so it is valid only while fModule is open.
    TestFilterState* state = nullptr;
    TPSPluginList list;
    TPSFilterHost host;
    TBitmap picture;

private:
    void* fModule = nullptr;
};

// The red, green and blue bytes of a 32-bit picture as a PPM.
TPnm RgbOf(const TBitmap& bitmap) {
    // The bitmap stores blue, green, red and a fourth byte, while a PPM wants red first, so the
    // channels are read from 2 down to 0 and the fourth is left out.
    TPnm pnm{bitmap.Width(), bitmap.Height(), 3, {}};
    for (int32_t y = 0; y < bitmap.Height(); ++y)
        for (int32_t x = 0; x < bitmap.Width(); ++x)
            for (int32_t c = 2; c >= 0; --c) pnm.samples.push_back(At(bitmap, x, y, c));
    return pnm;
}

// Runs the plug-in over all planes and over green alone, checks the buffer layout it was given,
// and compares the picture with what convert makes of the same input.
TEST_F(FilterHost, WholePictureRequestsMatchImageMagicksNegation) {
    struct TCase {
        int16_t lo, hi;
        const char* convert;
    };
    for (const TCase& c : {TCase{0, 2, "-negate"}, TCase{1, 1, "-channel G -negate"}}) {
        SCOPED_TRACE(c.convert);
        Reset();
        state->Config.LoPlane = c.lo;
        state->Config.HiPlane = c.hi;
        // Copied before the run, because the filter writes its result into picture itself.
        TBitmap before;
        before.Assign(picture);
        ASSERT_TRUE(Run());
        ASSERT_EQ(state->Seen.size(), 1u);
        const TestFilterSeen& seen = state->Seen[0];
        const int32_t planes = c.hi - c.lo + 1;
        // The buffer is packed without padding: five pixels of three planes make rows of 15 bytes,
        // one plane alone makes rows of 5.
        EXPECT_EQ(seen.InRowBytes, 5 * planes);
        EXPECT_EQ(seen.InColumnBytes, planes);
        EXPECT_EQ(seen.InPlaneBytes, 1);
        ASSERT_EQ(seen.InBytes.size(), size_t(5 * 4 * planes));
        // Red first (plane 0 is red), or green alone.
        EXPECT_EQ(seen.InBytes[0], At(before, 0, 0, 2 - c.lo));
        // The next pixel starts one element further on, so its first byte stands at index planes.
        EXPECT_EQ(seen.InBytes[planes], At(before, 1, 0, 2 - c.lo));

        TTestFolder folder;
        WritePnmFile(RgbOf(before), folder / "in.ppm");
        RunTool("convert", "imagemagick",
                "convert " + folder / "in.ppm" + " " + c.convert + " " + folder / "out.ppm");
        EXPECT_EQ(RgbOf(picture).samples, ReadPnmFile(folder / "out.ppm").samples);
        // The fourth byte is no plane of the filter and has to come through unchanged.
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(At(picture, x, y, 3), At(before, x, y, 3));
    }
}

TEST_F(FilterHost, RequestsInsideTheLastFillReuseItAndRequestsAreClipped) {
    // Rectangles are given as top, left, bottom, right, so {0, 0, 4, 5} is the whole picture of 5
    // by 4. The second lies inside it, the third reaches two rows below, the fourth lies wholly
    // outside.
    state->Config.Requests = {{{0, 0, 4, 5}}, {{1, 1, 3, 4}}, {{2, 0, 6, 5}}, {{10, 10, 12, 12}}};
    ASSERT_TRUE(Run());
    ASSERT_EQ(state->Seen.size(), 4u);
    const auto& s = state->Seen;
    // The inner request gets a pointer into the buffer already filled: row 1, column 1 is (1 * 5 +
    // 1) * 3 = 18 bytes in. Nothing is copied, so the row length stays that of the whole fill.
    EXPECT_EQ(s[1].InData, s[0].InData + (1 * 5 + 1) * 3);
    EXPECT_EQ(s[1].InRowBytes, 15);
    // Rows 2 and 3 only: the request reached past the picture.
    EXPECT_EQ(s[2].InRowBytes, 15);
    EXPECT_EQ(s[2].InBytes.size(), size_t(2 * 5 * 3));
    // A request with nothing left after clipping gives a null pointer, so a plug-in has to check
    // it before reading.
    EXPECT_EQ(s[3].InData, nullptr);
}

TEST_F(FilterHost, RatesAndDummyPlanesShapeTheInput) {
    // The rate is a 16.16 fixed-point number, so 0x20000 means every second pixel.
    state->Config.InputRate = 0x20000;
    state->Config.PreDummy = 1;
    state->Config.PostDummy = 2;
    state->Config.Requests = {{{0, 0, 9, 9}}};
    ASSERT_TRUE(Run());
    const TestFilterSeen& seen = state->Seen.at(0);
    // One dummy byte, three colours and two more dummy bytes make an element of six.
    EXPECT_EQ(seen.InColumnBytes, 6);
    EXPECT_EQ(seen.InRowBytes, 3 * 6);  // 5 wide at rate 2: 3 samples
    // The request for 9 by 9 is clipped to the picture, and rate 2 leaves columns 0, 2, 4 and rows
    // 0, 2: three samples by two.
    ASSERT_EQ(seen.InBytes.size(), size_t(3 * 2 * 6));
    // Sample (1, 1) is pixel (2, 2): red, green, blue after one dummy byte.
    const uint8_t* element = seen.InBytes.data() + (1 * 3 + 1) * 6;
    EXPECT_EQ(element[1], At(host.Unfiltered(), 2, 2, 2));
    EXPECT_EQ(element[2], At(host.Unfiltered(), 2, 2, 1));
    EXPECT_EQ(element[3], At(host.Unfiltered(), 2, 2, 0));
}

// A later request with another plane layout gets clean dummy bytes, not the samples of the
// request before it.
TEST_F(FilterHost, DummyPlanesOfALaterRequestAreZero) {
    state->Config.InputRate = 0x20000;
    state->Config.PreDummy = 1;
    state->Config.PostDummy = 2;
    // The first request fills the buffer with planes 0 to 2, six bytes an element; the second
    // wants green alone. The same area in another layout may not reuse the first fill.
    state->Config.Requests = {{{0, 0, 9, 9}, 0, 2}, {{0, 0, 9, 9}, 1, 1}};
    ASSERT_TRUE(Run());
    ASSERT_EQ(state->Seen.size(), 2u);
    const TestFilterSeen& seen = state->Seen[1];
    // One dummy byte before, one plane, two dummy bytes after.
    ASSERT_EQ(seen.InColumnBytes, 4);
    ASSERT_EQ(seen.InBytes.size(), size_t(3 * 2 * 4));
    // Byte 1 of each element is the green sample; the other three are dummies and must be zero.
    for (size_t i = 0; i < seen.InBytes.size(); i += 4) {
        EXPECT_EQ(seen.InBytes[i], 0);
        EXPECT_EQ(seen.InBytes[i + 2], 0);
        EXPECT_EQ(seen.InBytes[i + 3], 0);
    }
    // The dummies may not be cleared at the cost of the data: sample (1, 1) still holds the green
    // of pixel (2, 2), at byte (1 * 3 + 1) * 4 + 1 = 17.
    EXPECT_EQ(seen.InBytes[(1 * 3 + 1) * 4 + 1], At(host.Unfiltered(), 2, 2, 1));
}

// With auto mask each byte becomes the mean of the filtered and the unfiltered value weighted
// by the mask (python3 reference); a plug-in that writes outside selections gets no weighting.
TEST_F(FilterHost, TheMaskWeightsTheResultUnlessThePluginWritesOutsideSelections) {
    for (int32_t entry : {0, 1}) {
        SCOPED_TRACE(entry);
        Reset();
        TByteMap mask;
        mask.SetSize(5, 4);
        // Stepping by 53 spreads the weights over the range, so partly selected pixels are tested
        // as well as the two extremes set below.
        for (size_t i = 0; i < mask.Bits.size(); ++i) mask.Bits[i] = static_cast<uint8_t>((i * 53) % 256);
        mask.Bits[0] = 0;
        mask.Bits[1] = 255;
        // A row outside the selection and one wholly inside it.
        std::fill_n(mask.ScanLine(2), 5, 0);
        std::fill_n(mask.ScanLine(3), 5, 255);
        // The host is given the address of a local mask, so the pointer has to be cleared again
        // before the mask goes out of scope.
        host.Mask = &mask;
        state->Config.AskMask = true;
        TBitmap before;
        before.Assign(picture);
        ASSERT_TRUE(Run(entry));
        host.Mask = nullptr;
        EXPECT_EQ(state->Record.haveMask, 1);
        EXPECT_EQ(state->Record.autoMask, entry == 0 ? 1 : 0);
        // The plug-in is shown the mask in both cases; only who applies it differs.
        EXPECT_EQ(state->Seen.at(0).Mask, std::vector<uint8_t>(mask.Bits.begin(), mask.Bits.end()));

        TTestFolder folder;
        std::string script = "u = [" ;
        for (uint8_t b : PixelBytes(before)) script += std::to_string(b) + ",";
        script += "]\nm = [";
        for (uint8_t b : mask.Bits) script += std::to_string(b) + ",";
        // One mask byte serves four picture bytes, and the fourth of them is not filtered. Pixel 2
        // has blue 15 and weight 106: (240 * 106 + 15 * 149) / 255 = 108.5, which rounds to 109.
        script += "]\nfor i, v in enumerate(u):\n    f = v if i % 4 == 3 else 255 - v\n";
        script += entry == 0 ? "    w = m[i // 4]\n    print(int(round((f * w + v * (255 - w)) / 255)))\n"
                             : "    print(f)\n";
        // The temporary stream is closed at the end of this statement, so the whole script is on
        // disk before python3 starts.
        std::ofstream(folder / "weights.py") << script;
        RunTool("python3", "python3", Python3() + " " + folder / "weights.py > " + folder / "out.txt");
        std::ifstream in(folder / "out.txt");
        std::vector<uint8_t> expected;
        for (int v; in >> v;) expected.push_back(static_cast<uint8_t>(v));
        EXPECT_EQ(PixelBytes(picture), expected);
    }
}

// Stops the run at three different stages and expects the same outcome: Execute returns false, the
// picture holds its old bytes, and the plug-in still gets its finishing call.
TEST_F(FilterHost, CancelsFinishThePluginAndRestoreThePicture) {
    struct TCase {
        const char* what;
        std::function<void(TestFilterState&, TPSFilterHost&)> set;
    };
    const TCase cases[] = {
        {"cancel in the parameters dialog",
         [](TestFilterState& s, TPSFilterHost&) { s.Config.FailSelector = 1, s.Config.FailCode = -128; }},
        {"a positive result while filtering",
         [](TestFilterState& s, TPSFilterHost&) { s.Config.FailSelector = 4, s.Config.FailCode = 1; }},
        {"the user's cancel after the first band", [](TestFilterState& s, TPSFilterHost& h) {
             s.Config.BandRows = 1;
             // The second entry in Seen appears once the first band has been handled, so the
             // cancel comes when part of the picture may already be changed.
             h.OnTestAbort = [&s](bool& abort) { abort = s.Seen.size() >= 2; };
         }}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        // The host lives through all the cases, so a handler of an earlier case has to be removed.
        // Reset must run before c.set, as it wipes the configuration.
        host.OnTestAbort = nullptr;
        c.set(*state, host);
        const std::vector<uint8_t> before = PixelBytes(picture);
        EXPECT_FALSE(Run());
        EXPECT_EQ(PixelBytes(picture), before);
        // Finish has to be the last call even after a cancel, so that the plug-in can release what
        // it holds.
        EXPECT_EQ(state->Selectors.back(), fpSelectorFinish);
    }
}

TEST_F(FilterHost, ResultCodesRaiseTheirTexts) {
    // The codes -127 and -129 stand on either side of the silent -128 and, like -1 and -32768,
    // fall back to the general text.
    const std::pair<int16_t, const char*> texts[] = {
        {-30901, "A requested property could not be found."},
        {-30900, "The plug-in requires services not provided by this host."},
        {-30101, "The plug-in does not support the current color mode."},
        {-30100, "The plug-in received an erroneous parameter block."},
        {-111, "Attempted to operate on a free block; GetHandleSize failson baseText or substitutionText [WhichZone "
               "failed (applied to free block)]"},
        {-109, "GetHandleSize fails on baseText or substitutionText; NIL master pointer [handle was NIL in HandleZone "
               "or other]"},
        {-108, "Ran out of memory [not enough room in heap zone]"},
        {-50, "Error in user parameter list"},
        {-46, "Volume is locked through software"},
        {-45, "File is locked"},
        {-43, "File not found; Folder not found; Edition container not found; Target not found"},
        {-39, "End of file; no additional data in the format"},
        {-36, "I/O error"},
        {-34, "Disk full"},
        {-23, "Requested read/write permission doesn't match driver's open permission, or Attempt to open RAM serial "
              "Driver failed"},
        {-20, "Driver can't respond to Write call"},
        {-19, "Driver can't respond to Read call"},
        {-1, "Unknown plug-in error."},
        {-127, "Unknown plug-in error."},
        {-129, "Unknown plug-in error."},
        {-32768, "Unknown plug-in error."},
    };
    for (const auto& [code, text] : texts) {
        SCOPED_TRACE(code);
        try {
            CheckPluginResult(code);
            // Reached only when CheckPluginResult returned, which for these codes is an error in
            // itself.
            ADD_FAILURE() << "no error";
        } catch (const EPluginError& e) {
            EXPECT_EQ(e.Message(), text);
        }
    }
    // A cancel, -128 or any of the positive codes tried, raises the other exception type, so
    // callers can end quietly without a message.
    for (int16_t silent : {int16_t(-128), int16_t(1), int16_t(32767)}) EXPECT_THROW(CheckPluginResult(silent), EPluginAbort);
    EXPECT_NO_THROW(CheckPluginResult(0));
}

// An error while preparing raises its text; the caller's floating-point state comes back,
// after the plug-in ran with x87 word 0x133F and every SSE exception masked.
TEST_F(FilterHost, ErrorsRaiseAndTheFloatingPointStateIsRestored) {
    const int before = fegetround();
    // Rounding upward is not the default mode, so a host that merely reset the state instead of
    // restoring it would be noticed.
    fesetround(FE_UPWARD);
    state->Config.FailSelector = 3;
    state->Config.FailCode = -30101;
    // EXPECT_THROW checks just the type; the inner handler checks the text and throws the
    // exception on for it.
    EXPECT_THROW(
        try { Run(); } catch (const EPluginError& e) {
            EXPECT_EQ(e.Message(), "The plug-in does not support the current color mode.");
            throw;
        },
        EPluginError);
    EXPECT_EQ(fegetround(), FE_UPWARD);
    // No selector is numbered -1, so the plug-in no longer fails.
    state->Config.FailSelector = -1;
    ASSERT_TRUE(Run());  // the failure stays with that run
    EXPECT_EQ(fegetround(), FE_UPWARD);
    // The rounding mode belongs to the whole thread and would otherwise carry over into later
    // tests.
    fesetround(before);
#if defined(__x86_64__) || defined(__i386__)
    // The mask keeps the exception, precision, rounding and infinity bits and drops the reserved
    // ones. 0x133F masks all six exceptions and asks for 64-bit precision and rounding to nearest.
    EXPECT_EQ(state->ControlWord & 0x1F3F, 0x133F);
    // 0x1F80 is all six exceptions masked, rounding to nearest and no exception flag left
    // standing.
    EXPECT_EQ(state->Mxcsr & 0xFFFF, 0x1F80u);
#endif
}

TEST_F(FilterHost, PlanesAboveTheThirdFailTheRequest) {
    // Planes are counted from 0 and the record offers three, so 3 is the first number out of
    // range. It must end as an error, not as a read of the fourth byte.
    state->Config.HiPlane = 3;
    EXPECT_THROW(
        try { Run(); } catch (const EPluginError& e) {
            EXPECT_EQ(e.Message(), "The plug-in received an erroneous parameter block.");
            throw;
        },
        EPluginError);
}

TEST_F(FilterHost, ARepeatSkipsTheDialogAndHandsBackTheLastParameters) {
    // The count covers the whole process, so the checks compare with the number at the start
    // instead of with zero.
    const int32_t blocks = LivePluginMemoryBlocks();
    state->Config.KeepData = 1;  // a handle of the host's suite
    ASSERT_TRUE(Run());
    EXPECT_EQ(state->ParametersValue, 1);
    // The parameters and the plug-in's own data each occupy one block, and both outlive the run so
    // that a repeat can use them.
    EXPECT_EQ(LivePluginMemoryBlocks(), blocks + 2);
    // Emptied so that front() below is the first call of the repeat and not of the first run.
    state->Selectors.clear();
    host.ExecuteLastFilter = true;
    ASSERT_TRUE(Run());
    // The value goes on from the 1 of the first run, which shows that the same parameters came
    // back.
    EXPECT_EQ(state->ParametersValue, 2);
    EXPECT_EQ(state->Selectors.front(), fpSelectorPrepare);
    // A new run releases both handles before the dialog.
    host.ExecuteLastFilter = false;
    state->Config.KeepData = 2;  // a number of its own: reset, never freed
    ASSERT_TRUE(Run());
    // The old pair is gone and just the new parameters remain, as the plug-in's number never was a
    // block of the host.
    EXPECT_EQ(LivePluginMemoryBlocks(), blocks + 1);
    state->Config.KeepData = 0;
    ASSERT_TRUE(Run());
    // Still one: this run released the parameters of the run before and made its own, so repeated
    // runs do not pile up memory.
    EXPECT_EQ(LivePluginMemoryBlocks(), blocks + 1);
}

TEST_F(FilterHost, TheRecordCarriesTheHostsValues) {
    state->Config.AllocateAtPrepare = 0;
    host.ForeColor = 0x11223344;
    host.BackColor = 0xAABBCCDD;
    ASSERT_TRUE(Run());
    const FPFilterRecord& r = state->Record;
    // The record's field is a signed 32-bit number, so larger memories are reported as 0x7FFFFFFF
    // instead of wrapping to a negative size.
    const int32_t space = static_cast<int32_t>(std::min<uint64_t>(PhysicalMemory(false), 0x7FFFFFFF));
    EXPECT_EQ(r.maxSpace, space);
    EXPECT_EQ(state->Space, space);
    EXPECT_EQ(state->AllocateResult, -109);
    EXPECT_EQ(r.imageSize.v, 4);
    EXPECT_EQ(r.imageSize.h, 5);
    EXPECT_EQ(r.filterRect.bottom, 4);
    EXPECT_EQ(r.filterRect.right, 5);
    EXPECT_EQ(r.planes, 3);
    EXPECT_EQ(r.imageMode, 3);
    // Fixed-point 16.16 again: 0x0048 is 72 whole units. The gamma below, 0x0001CCCC, reads as 1.8
    // in the same way.
    EXPECT_EQ(r.imageHRes, 0x00480000);
    EXPECT_EQ(r.monitor.gamma, 0x0001CCCC);
    EXPECT_EQ(r.monitor.whiteY, 0x5439);
    EXPECT_EQ(r.filterCase, 2);
    EXPECT_EQ(r.dummyPlaneValue, -1);
    EXPECT_EQ(r.cannotUndo, 1);
    EXPECT_EQ(r.inNonLayerPlanes, 3);
    EXPECT_EQ(r.outTileHeight, 4);
    EXPECT_EQ(r.maskTileWidth, 5);
    EXPECT_EQ(r.depth, 8);
    EXPECT_EQ(r.haveMask, 0);
    EXPECT_NE(r.hostSig, 0);
    EXPECT_EQ(r.platformData->hwnd, 0);
    // The colour's lowest byte comes first in the record: 0x11223344 arrives as 44, 33, 22, 11.
    EXPECT_EQ((std::vector<uint8_t>(r.foreColor, r.foreColor + 4)), (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11}));
    EXPECT_EQ((std::vector<uint8_t>(r.backColor, r.backColor + 4)), (std::vector<uint8_t>{0xDD, 0xCC, 0xBB, 0xAA}));
}

TEST_F(FilterHost, ModulesThatCannotRunAreNotLoaded) {
    // A successful load comes first, so that the failing one after it shows the earlier module is
    // dropped and not left in use.
    ASSERT_TRUE(host.LoadPlugin(list.GetInfo(0)));
    EXPECT_FALSE(host.LoadPlugin(list.GetInfo(5)));  // its entry point is missing
    EXPECT_FALSE(host.Loaded());
    // With nothing loaded the call returns 0, the code for success, and does not reach a plug-in;
    // the empty selector list confirms it.
    EXPECT_EQ(host.CallPlugin(fpSelectorParameters), 0);
    EXPECT_TRUE(state->Selectors.empty());
    // The file is the same loadable one as before, so the refusal comes from the Windows mark
    // alone.
    TPSPluginInfo windows = list.GetInfo(0);
    windows.Windows = true;
    EXPECT_FALSE(host.LoadPlugin(windows));
    TPSPluginInfo missing = list.GetInfo(0);
    missing.FileName += ".gone";
    EXPECT_FALSE(host.LoadPlugin(missing));
}

TEST_F(FilterHost, ProgressColourServicesAndDisplayReachTheCaller) {
    std::vector<std::pair<int32_t, int32_t>> progress;
    // The handlers capture locals of this test by reference; the host must not run again after the
    // test body ends.
    host.OnProgress = [&](int32_t done, int32_t total) { progress.emplace_back(done, total); };
    host.OnColorServices = [](FPColorServicesInfo& info) {
        info.colorComponents[0] = 10, info.colorComponents[1] = 20, info.colorComponents[2] = 30;
    };
    std::vector<uint8_t> pixels(4 * 4 * 4, 0);
    // A target of 4 by 4 pixels with 16 bytes a row. It is smaller than the picture's width, so
    // drawing has to be clipped to it.
    FPDisplayTarget target{4, 4, 16, pixels.data()};
    state->Config.AskColor = true;
    state->Config.BandRows = 2;
    state->Config.Display = &target;
    ASSERT_TRUE(Run());
    // Four rows in bands of two give 1 of 2 and 2 of 2; the reports 0 of 1 and 1 of 1 stand around
    // them.
    EXPECT_EQ(progress, (std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {1, 2}, {2, 2}, {1, 1}}));
    EXPECT_EQ((std::vector<int16_t>(state->Color, state->Color + 3)), (std::vector<int16_t>{10, 20, 30}));
    EXPECT_EQ(state->ColorResult, 0);
    EXPECT_EQ(state->ColorInfoSize, int32_t(sizeof(FPColorServicesInfo)));
    // The first band's pixel (0, 0) drawn at (1, 1), blue first; (4, 1) lies outside.
    const uint8_t* drawn = pixels.data() + 1 * 16 + 1 * 4;
    EXPECT_EQ(drawn[0], At(host.Unfiltered(), 0, 0, 0));
    EXPECT_EQ(drawn[2], At(host.Unfiltered(), 0, 0, 2));
    // The target's fourth byte is set to opaque, not copied from the picture.
    EXPECT_EQ(drawn[3], 255);
    // The drawing starts at (1, 1), so the target's own first pixel has to stay as it was.
    EXPECT_EQ(pixels[0], 0);
}


// Pictures large enough for the fill and the write-back to share their rows over the cores
// come out as the one-row loop makes them: the plain layout, one plane, dummy planes.
TEST_F(FilterHost, LargePicturesComeOutAsSmallOnesDo) {
    struct TCase {
        int16_t lo, hi, pre, post;
    };
    for (const TCase& c : {TCase{0, 2, 0, 0}, TCase{1, 1, 0, 0}, TCase{0, 2, 1, 2}}) {
        SCOPED_TRACE(testing::Message() << c.lo << c.hi << c.pre << c.post);
        Reset();
        // Replaces the small picture that Reset made, so it has to come after Reset; the values
        // differ from pixel to pixel, so rows put in the wrong place show up.
        FillBitmap(picture, pf32bit, 640, 480, [](int32_t x, int32_t y, int32_t ch) { return (x * 7 + y * 13 + ch * 61) & 255; });
        state->Config.LoPlane = c.lo, state->Config.HiPlane = c.hi;
        state->Config.PreDummy = c.pre, state->Config.PostDummy = c.post;
        const std::vector<uint8_t> before = PixelBytes(picture);
        ASSERT_TRUE(Run());
        const std::vector<uint8_t> after = PixelBytes(picture);
        ASSERT_EQ(after.size(), before.size());
        // Mismatches are counted instead of checked one by one, since 640 * 480 * 4 is 1228800
        // bytes and a fault could print as many messages.
        size_t wrong = 0;
        for (size_t i = 0; i < before.size(); ++i) {
            const int plane = 2 - static_cast<int>(i % 4);  // byte 0 is blue, plane 2
            // The expected result is worked out per byte: the fourth one would give plane -1 and
            // is left out, the others are inverted when their plane lies between lo and hi.
            const bool inverted = i % 4 != 3 && plane >= c.lo && plane <= c.hi;
            wrong += after[i] != (inverted ? 255 - before[i] : before[i]);
        }
        EXPECT_EQ(wrong, 0u);
    }
}

// Counts the events posted to it, paint requests apart.
class TQueueWatcher : public QObject {
public:
    // Updates counts paint requests and Others everything else, so a test can tell which kind the
    // host dispatched.
    int Updates = 0, Others = 0;
    bool event(QEvent* e) override {
        ++(e->type() == QEvent::UpdateRequest ? Updates : Others);
        // Returning true marks the event as handled, so nothing is passed on to QObject.
        return true;
    }
};

// Shown while it works: each band is announced once written, with the picture already
// holding it and the later bands still untouched, and the paint requests queued so far are
// dispatched; other queued events wait for their own loop. Without it nothing is announced.
TEST_F(FilterHost, DisplayOutputShowsEachBandOnceWritten) {
    std::unique_ptr<QCoreApplication> app;
    int argc = 1;
    char name[] = "zt_commands_tests";
    char* argv[] = {name, nullptr};
    // A process can have one application object, so an existing one is used and a new one made
    // only when there is none.
    if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);
    for (bool display : {true, false}) {
        SCOPED_TRACE(display);
        Reset();
        state->Config.BandRows = 2;
        host.DisplayOutput = display;
        const std::vector<uint8_t> before = PixelBytes(picture);
        // Made anew for each pass, so the counts start at zero and no event of the pass before is
        // waiting.
        TQueueWatcher watcher;
        std::vector<TRect> areas;
        std::vector<std::vector<uint8_t>> shown;
        std::vector<int> updatesSeen;
        int changes = 0;
        picture.OnChange = [&](TObject*) { ++changes; };
        // Records the area, the picture as it stands and the paint requests delivered so far, then
        // queues another request. That one may be dispatched only after this handler returns.
        host.OnOutput = [&](const TRect& r) {
            areas.push_back(r);
            shown.push_back(PixelBytes(picture));
            updatesSeen.push_back(watcher.Updates);
            QCoreApplication::postEvent(&watcher, new QEvent(QEvent::UpdateRequest));
        };
        // One paint request and one ordinary event wait before the run starts; the first may be
        // delivered during it, the second may not.
        QCoreApplication::postEvent(&watcher, new QEvent(QEvent::UpdateRequest));
        QCoreApplication::postEvent(&watcher, new QEvent(QEvent::User));
        ASSERT_TRUE(Run());
        // Both handlers refer to locals of this pass and are removed before those go out of scope.
        picture.OnChange = nullptr;
        host.OnOutput = nullptr;
        host.DisplayOutput = false;
        if (!display) {
            EXPECT_TRUE(areas.empty());
            EXPECT_EQ(changes, 0);
            EXPECT_EQ(watcher.Updates, 0);
        } else {
            // These rectangles read left, top, right, bottom, unlike the plug-in's requests: rows
            // 0 to 2, then 2 to 4, each over the full width of 5.
            EXPECT_EQ(areas, (std::vector<TRect>{{0, 0, 5, 2}, {0, 2, 5, 4}}));
            EXPECT_EQ(changes, 2);
            // The request queued before the run is dispatched after the first band, not before.
            EXPECT_EQ(updatesSeen, (std::vector<int>{0, 2}));
            // One request queued before the run and one by each of the two announcements.
            EXPECT_EQ(watcher.Updates, 3);
            ASSERT_EQ(shown.size(), 2u);
            for (size_t i = 0; i < before.size(); ++i) {
                // Two rows of five pixels at four bytes make the first 40 bytes. In the first
                // snapshot these are inverted, apart from each fourth byte, and everything after
                // them is still the original.
                const bool firstBand = i < 2 * 5 * 4, colour = i % 4 != 3;
                EXPECT_EQ(shown[0][i], firstBand && colour ? 255 - before[i] : before[i]) << i;
            }
        }
        EXPECT_EQ(watcher.Others, 0);
        // Delivering the queue by hand shows that the ordinary event was held back and not lost.
        QCoreApplication::sendPostedEvents(&watcher);
        EXPECT_EQ(watcher.Others, 1);
    }
}

// Every field of the record where a 32-bit plug-in reads it: clang lays the header out for a
// 32-bit Windows target (the plug-ins' own build) and its layout dump must show the published
// 452-byte record, field by field.
TEST(FilterRecordLayout, EveryFieldSitsAtItsPublishedOffsetIn32Bits) {
    if (!zt_test::ToolPresent("clang")) GTEST_SKIP() << "clang is missing: install the Debian package clang";
    TTestFolder folder;
    // The size of the record is used in a definition, which makes clang lay it out and so print it
    // in the dump.
    std::ofstream(folder / "record.c") << "#include \"commands/filter_plugin_abi.h\"\nint size = sizeof(FPFilterRecord);\n";
    // Checking the syntax is enough for the dump, so no Windows libraries or linker are needed.
    // Error output is joined to the pipe, so the failure message below can show it.
    const std::string command = "clang -target i686-pc-windows-msvc -ffreestanding -fsyntax-only -I" ZT_COMMANDS_SCRIPTS_DIR
                                "/../../.. -Xclang -fdump-record-layouts " + folder / "record.c" + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string dump;
    for (char chunk[4096]; size_t n = std::fread(chunk, 1, sizeof chunk, pipe);) dump.append(chunk, n);
    // pclose waits for clang and returns its exit status, so a header that does not compile ends
    // the test here and is not parsed as a layout.
    ASSERT_EQ(::pclose(pipe), 0) << dump;

    // The top-level fields of the record: "  offset |   type name", nested ones indented further.
    std::vector<std::pair<std::string, int>> fields;
    std::string size;
    // Starts at the record's own heading, because the dump also lists the structures nested in it.
    // Without that heading substr throws and the test fails.
    std::istringstream lines(dump.substr(dump.find("| struct FPFilterRecord\n")));
    // Takes the heading line off the stream; the text is overwritten once the closing size line is
    // found.
    std::getline(lines, size);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("[sizeof=") != std::string::npos) {
            size = line.substr(line.find("[sizeof="));
            break;
        }
        const size_t bar = line.find(" |   ");
        // The pattern is five characters long. A blank right after it means deeper indentation, so
        // the line belongs to a nested structure and is skipped.
        if (bar == std::string::npos || line[bar + 5] == ' ') continue;
        // The name is the last word of the line and the offset the number before the bar; stoi
        // skips the blanks in front of it.
        fields.emplace_back(line.substr(line.rfind(' ') + 1), std::stoi(line.substr(0, bar)));
    }
    EXPECT_EQ(size, "[sizeof=452, align=4]");
    // The gaps are alignment: autoMask at 94 takes one byte, and maskRect follows at 96. Offsets
    // are compared in order, so an inserted, missing or resized field shows up at the first line
    // it moves.
    const std::vector<std::pair<std::string, int>> published = {
        {"serialNumber", 0}, {"abortProc", 4}, {"progressProc", 8}, {"parameters", 12}, {"imageSize", 16},
        {"planes", 20}, {"filterRect", 22}, {"background", 30}, {"foreground", 36}, {"maxSpace", 44},
        {"bufferSpace", 48}, {"inRect", 52}, {"inLoPlane", 60}, {"inHiPlane", 62}, {"outRect", 64},
        {"outLoPlane", 72}, {"outHiPlane", 74}, {"inData", 76}, {"inRowBytes", 80}, {"outData", 84},
        {"outRowBytes", 88}, {"isFloating", 92}, {"haveMask", 93}, {"autoMask", 94}, {"maskRect", 96},
        {"maskData", 104}, {"maskRowBytes", 108}, {"backColor", 112}, {"foreColor", 116}, {"hostSig", 120},
        {"hostProc", 124}, {"imageMode", 128}, {"imageHRes", 132}, {"imageVRes", 136}, {"floatCoord", 140},
        {"wholeSize", 144}, {"monitor", 148}, {"platformData", 188}, {"bufferProcs", 192}, {"resourceProcs", 196},
        {"processEvent", 200}, {"displayPixels", 204}, {"handleProcs", 208}, {"supportsDummyChannels", 212},
        {"supportsAlternateLayouts", 213}, {"wantLayout", 214}, {"filterCase", 216}, {"dummyPlaneValue", 218},
        {"premiereHook", 220}, {"advanceState", 224}, {"supportsAbsolute", 228}, {"wantsAbsolute", 229},
        {"getPropertyObsolete", 232}, {"cannotUndo", 236}, {"supportsPadding", 237}, {"inputPadding", 238},
        {"outputPadding", 240}, {"maskPadding", 242}, {"samplingSupport", 244}, {"reservedByte", 245},
        {"inputRate", 248}, {"maskRate", 252}, {"colorServices", 256}, {"inLayerPlanes", 260},
        {"inTransparencyMask", 262}, {"inLayerMasks", 264}, {"inInvertedLayerMasks", 266}, {"inNonLayerPlanes", 268},
        {"outLayerPlanes", 270}, {"outTransparencyMask", 272}, {"outLayerMasks", 274}, {"outInvertedLayerMasks", 276},
        {"outNonLayerPlanes", 278}, {"absLayerPlanes", 280}, {"absTransparencyMask", 282}, {"absLayerMasks", 284},
        {"absInvertedLayerMasks", 286}, {"absNonLayerPlanes", 288}, {"inPreDummyPlanes", 290},
        {"inPostDummyPlanes", 292}, {"outPreDummyPlanes", 294}, {"outPostDummyPlanes", 296}, {"inColumnBytes", 300},
        {"inPlaneBytes", 304}, {"outColumnBytes", 308}, {"outPlaneBytes", 312}, {"imageServicesProcs", 316},
        {"propertyProcs", 320}, {"inTileHeight", 324}, {"inTileWidth", 326}, {"inTileOrigin", 328},
        {"absTileHeight", 332}, {"absTileWidth", 334}, {"absTileOrigin", 336}, {"outTileHeight", 340},
        {"outTileWidth", 342}, {"outTileOrigin", 344}, {"maskTileHeight", 348}, {"maskTileWidth", 350},
        {"maskTileOrigin", 352}, {"descriptorParameters", 356}, {"errorString", 360}, {"channelPortProcs", 364},
        {"documentInfo", 368}, {"sSPBasic", 372}, {"plugInRef", 376}, {"depth", 380}, {"reserved", 384}};
    EXPECT_EQ(fields, published);
}

}  // namespace

// Sends noise through both conversions and checks the middle form as well as the end, so two
// errors that cancel out are still caught.
TEST(PluginBitmaps, ThePictureGoesOverOpaqueAndComesBackByteForByte) {
    // Tall and odd-sized enough to be split into bands over the cores.
    TBitmap picture;
    picture.SetPixelFormat(pf24bit);
    // 37 pixels of three bytes make 111, no multiple of four, so a conversion that confuses the
    // row length with the pixel bytes goes wrong.
    picture.SetSize(37, 611);
    uint32_t seed = 7;
    for (int32_t y = 0; y < picture.Height(); ++y)
        for (int32_t x = 0; x < 3 * picture.Width(); ++x) {
            seed = seed * 1103515245u + 12345u;
            picture.ScanLine(y)[x] = static_cast<uint8_t>(seed >> 16);
        }
    TBitmap plugin, back;
    PictureToPluginBitmap(picture, plugin);
    ASSERT_EQ(plugin.PixelFormat(), pf32bit);
    ASSERT_EQ(plugin.Width(), 37);
    ASSERT_EQ(plugin.Height(), 611);
    for (int32_t y = 0; y < picture.Height(); ++y)
        for (int32_t x = 0; x < picture.Width(); ++x) {
            // Blue, green and red keep their order; just the step from pixel to pixel grows from
            // three bytes to four.
            for (int32_t c = 0; c < 3; ++c)
                ASSERT_EQ(plugin.ScanLine(y)[4 * x + c], picture.ScanLine(y)[3 * x + c]) << x << "," << y;
            ASSERT_EQ(plugin.ScanLine(y)[4 * x + 3], 255) << x << "," << y;
        }
    PluginBitmapToPicture(plugin, back);
    // Fatal, since the comparison below reads three bytes a pixel and would be meaningless in
    // another format.
    ASSERT_EQ(back.PixelFormat(), pf24bit);
    // Rows are compared one at a time over their 111 pixel bytes, which leaves any padding at
    // their ends out of the result.
    for (int32_t y = 0; y < picture.Height(); ++y)
        ASSERT_EQ(0, std::memcmp(back.ScanLine(y), picture.ScanLine(y), 3 * 37)) << y;
}
