/*
 * Runs whole acquisitions through TImvoraIO and checks the picture, the page count and the reason
 * for a failure. The first part scripts the device: a test fills a FakeScanner, the layer reads it
 * through FakeBackend, and the pages arrive in the component's bitmap or in one the test supplies.
 * The second part scans from SANE's test backend and compares the pixels with those scanimage gets
 * for the same settings. The layer is reached through SetAcquireSource, so each test sets it
 * before it acquires, and it is cleared again afterwards.
 */
#include "io/acquire/scan_acquire.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>

#include "imaging/ie_bitmap.h"
#include "io/acquire/sane_device.h"
#include "io/ie_wia.h"
#include "io/imvora_io.h"
#include "tests/acquire/fake_scanner.h"
#include "tests/acquire/sane_test_config.h"
#include "tests/test_tools.h"

namespace {

namespace fs = std::filesystem;

// Builds a well-formed frame that tests then spoil. Without bpl, rows are as short as the pixels
// allow, rounded up to whole bytes: 10 pixels of 1 bit give (10 + 7) / 8 = 2. The data is sized
// from lines, so a test that wants an unknown length passes the real count and sets Lines to -1
// afterwards.
FakeFrame Frame(int32_t format, int32_t depth, int32_t width, int32_t lines, int32_t bpl = 0) {
    FakeFrame f;
    const int32_t channels = format == TScanFrame::RGB ? 3 : 1;
    f.params.Format = format;
    f.params.Depth = depth;
    f.params.PixelsPerLine = width;
    f.params.Lines = lines;
    f.params.BytesPerLine = bpl != 0 ? bpl : (width * channels * depth + 7) / 8;
    // Byte i is i * 7 + 1 modulo 256, which repeats only after 256 bytes, so a picture shifted by
    // a few bytes or by a short row does not match.
    for (int32_t i = 0; i < f.params.BytesPerLine * std::max(lines, 1); ++i) f.data.push_back(static_cast<uint8_t>(i * 7 + 1));
    f.chunk = 5;  // rows arrive split across reads
    return f;
}

// A component whose target holds a 3x3 picture, acquiring from the scripted device.
struct Rig {
    // The order of the members matters: the backend refers to the scanner and the layer to the
    // backend, so each is built after the one it uses and destroyed before it.
    FakeScanner scanner;
    FakeBackend backend{scanner};
    TScannerAcquire layer{&backend};
    TImvoraIO io;
    int32_t pages = 0;
    Rig() {
        SetAcquireSource(&layer);
        // The scripted pages have other sizes than 3x3, so the size alone tells whether a scan
        // replaced this picture.
        io.IEBitmap()->Allocate(3, 3, ie24RGB);
        io.OnAcquireBitmap = [this](TObject*, TIEBitmap*, bool&) { ++pages; };
    }
    // The source is set outside the component and would otherwise still point to this rig's layer
    // after the test.
    ~Rig() { SetAcquireSource(nullptr); }
    bool KeptItsPicture() { return io.IEBitmap()->Width() == 3 && io.IEBitmap()->Height() == 3; }
};

}  // namespace

TEST(ScanAcquire, EveryFrameKindBecomesItsPicture) {
    {
        Rig r;
        r.io.SetNativePixelFormat(true);
        r.scanner.pages = {{Frame(TScanFrame::Gray, 8, 5, 4, 8)}};  // rows padded to 8 bytes
        ASSERT_TRUE(r.io.Acquire(0));
        TIEBitmap& b = *r.io.IEBitmap();
        ASSERT_EQ(b.PixelFormat(), ie8g);
        EXPECT_EQ(b.Width(), 5);
        // Row 1 starts at byte 8 of the data and not at 5, so this fails if the padding is taken
        // for pixels. The value is 10 * 7 + 1 = 71.
        EXPECT_EQ(b.GetScanline(1)[2], r.scanner.pages[0][0].data[8 + 2]);
    }
    {
        Rig r;
        r.scanner.pages = {{Frame(TScanFrame::Gray, 8, 5, 4)}};
        ASSERT_TRUE(r.io.Acquire(0));
        TIEBitmap& b = *r.io.IEBitmap();
        ASSERT_EQ(b.PixelFormat(), ie24RGB);
        // Without the native format gray is spread to three channels: pixel 4 of row 3 is byte 19
        // of the data, and its middle channel must hold the same value.
        EXPECT_EQ(b.GetScanline(3)[3 * 4 + 1], r.scanner.pages[0][0].data[3 * 5 + 4]);
    }
    {
        Rig r;
        r.scanner.pages = {{Frame(TScanFrame::Gray, 1, 10, 2)}};
        // Two rows of 10 pixels in two bytes each. In the second byte of a row only the top two
        // bits are pixels.
        r.scanner.pages[0][0].data = {0x0F, 0xFF, 0x80, 0x00};
        ASSERT_TRUE(r.io.Acquire(0));
        TIEBitmap& b = *r.io.IEBitmap();
        ASSERT_EQ(b.PixelFormat(), ie1g);
        // The device's black 1 is the picture's black 0; bits past the width stay 0.
        EXPECT_EQ(b.GetScanline(0)[0], 0xF0);
        EXPECT_EQ(b.GetScanline(0)[1], 0x00);
        EXPECT_EQ(b.GetScanline(1)[0], 0x7F);
        // The device's 0x00 inverts to 0xFF, of which only pixels 8 and 9 remain: 0xC0.
        EXPECT_EQ(b.GetScanline(1)[1], 0xC0);
        EXPECT_EQ(r.io.Params().BITSPERSAMPLE, 1);
    }
    {
        Rig r;
        r.scanner.pages = {{Frame(TScanFrame::RGB, 8, 2, 2)}};
        r.scanner.pages[0][0].data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        ASSERT_TRUE(r.io.Acquire(0));
        // The device sends red, green, blue and the bitmap stores blue, green, red, so 7, 8, 9
        // becomes 9, 8, 7.
        EXPECT_EQ(std::vector<uint8_t>(r.io.IEBitmap()->GetScanline(1), r.io.IEBitmap()->GetScanline(1) + 6),
                  (std::vector<uint8_t>{9, 8, 7, 12, 11, 10}));
    }
    // Neither width is a multiple of five, so each row leaves pixels over for the second path.
    for (const int32_t width : {6, 17}) {  // wide rows go five pixels a step, then pixel by pixel
        Rig r;
        r.scanner.pages = {{Frame(TScanFrame::RGB, 8, width, 3)}};
        ASSERT_TRUE(r.io.Acquire(0));
        const std::vector<uint8_t>& data = r.scanner.pages[0][0].data;
        // i / 3 * 3 is the first byte of the pixel and 2 - i % 3 mirrors the channel within it:
        // byte 3 of a row comes from data byte 5, byte 4 from 4 and byte 5 from 3.
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t i = 0; i < 3 * width; ++i)
                ASSERT_EQ(r.io.IEBitmap()->GetScanline(y)[i], data[static_cast<size_t>(y * 3 * width + i / 3 * 3 + 2 - i % 3)])
                    << "width " << width << ", row " << y << ", byte " << i;
    }
    {
        Rig r;
        r.io.SetNativePixelFormat(true);
        r.scanner.pages = {{Frame(TScanFrame::Gray, 16, 1, 1)}};
        const uint16_t v = 0x1234;
        // The sample is put in the machine's own byte order; the two checks below expect the low
        // byte first, both in the device's data and in the picture.
        std::memcpy(r.scanner.pages[0][0].data.data(), &v, 2);
        ASSERT_TRUE(r.io.Acquire(0));
        ASSERT_EQ(r.io.IEBitmap()->PixelFormat(), ie16gray);
        EXPECT_EQ(r.io.IEBitmap()->GetScanline(0)[0], 0x34);
        EXPECT_EQ(r.io.IEBitmap()->GetScanline(0)[1], 0x12);
    }
    {
        Rig r;  // three passes: red, green, blue frames make one picture
        FakeFrame red = Frame(TScanFrame::Red, 8, 1, 1), green = Frame(TScanFrame::Green, 8, 1, 1),
                  blue = Frame(TScanFrame::Blue, 8, 1, 1);
        // A page goes on while LastFrame is false; the blue frame keeps the field's default and
        // closes the page.
        red.params.LastFrame = green.params.LastFrame = false;
        red.data = {10}, green.data = {20}, blue.data = {30};
        r.scanner.pages = {{red, green, blue}};
        ASSERT_TRUE(r.io.Acquire(0));
        const uint8_t* px = r.io.IEBitmap()->GetScanline(0);
        EXPECT_EQ(px[0], 30);
        EXPECT_EQ(px[1], 20);
        EXPECT_EQ(px[2], 10);
    }
}

TEST(ScanAcquire, FrameOfUnknownLengthGrowsToItsData) {
    Rig r;
    r.io.SetNativePixelFormat(true);
    // Made with 3000 lines to get 9000 bytes of data, then announced with -1, so the height can
    // come only from the bytes that arrive.
    FakeFrame f = Frame(TScanFrame::Gray, 8, 3, 3000);
    f.params.Lines = -1;
    r.scanner.pages = {{f}};
    ASSERT_TRUE(r.io.Acquire(0));
    EXPECT_EQ(r.io.IEBitmap()->Height(), 3000);
    // The last byte of the data, 2999 * 3 + 2 = 8999, shows that nothing was lost while the
    // picture grew.
    EXPECT_EQ(r.io.IEBitmap()->GetScanline(2999)[2], f.data[2999 * 3 + 2]);
}

// The second entry (the one that names WIA) chooses among the same devices and scans one
// page into the target; its transfer also fills another bitmap, page after page.
TEST(ScanAcquire, TheSecondEntryScansThroughTheSameDevices) {
    Rig r;
    r.backend.names = {"fake:0", "fake:1"};
    std::vector<std::string> offered;
    // Picks the second name, so SourceIndex has to become 1; a layer that ignored the answer and
    // kept the first would fail.
    r.layer.ChooseSource = [&](const std::vector<std::string>& names) {
        offered = names;
        return std::string("fake:1");
    };
    r.scanner.options["source"].info.IsString = true;
    r.scanner.options["source"].info.Strings = {"Flatbed", "ADF"};
    r.scanner.options["source"].text = "ADF";
    r.scanner.options["resolution"].number = 150;
    r.scanner.pages = {{Frame(TScanFrame::Gray, 8, 4, 4)}, {Frame(TScanFrame::Gray, 8, 6, 2)}};
    ASSERT_TRUE(r.io.SelectAcquireSource(1));
    EXPECT_EQ(offered, r.backend.names);
    EXPECT_EQ(r.layer.TWainParams.SourceIndex, 1);
    // Both accessors must give the same object, or settings made through one would be missed by
    // the other.
    EXPECT_EQ(&r.io.WiaParams(), &r.io.GetWIAParams());
    // Acquire takes one page even from the feeder.
    ASSERT_TRUE(r.io.Acquire(1));
    // The script still holds the 6x2 page, so a count of 1 and a width of 4 show that the second
    // page was not fetched.
    EXPECT_EQ(r.pages, 1);
    EXPECT_EQ(r.io.IEBitmap()->Width(), 4);
    EXPECT_EQ(r.io.WiaParams().ReceivingBitmap, r.io.IEBitmap());
    EXPECT_EQ(r.io.WiaParams().XResolution(), 150);

    // A transfer of every page into a bitmap of the caller's: the last page remains there,
    // the component's target keeps its picture.
    r.scanner.page = 0;
    r.io.IEBitmap()->Allocate(3, 3, ie24RGB);
    TIEBitmap received(1, 1, ie24RGB);
    TIEWia& wia = r.io.WiaParams();
    wia.ReceivingBitmap = &received;
    ASSERT_TRUE(wia.Transfer(nullptr, true));
    // The page handler counts here too: one page from before and two from this transfer.
    EXPECT_EQ(r.pages, 3);
    EXPECT_EQ(received.Width(), 6);
    EXPECT_EQ(received.Height(), 2);
    EXPECT_TRUE(r.KeptItsPicture());
    // The component's own page handler is back as it was.
    r.io.IEBitmap()->Allocate(3, 3, ie24RGB);
    r.scanner.page = 0;
    ASSERT_TRUE(r.io.Acquire(0));
    // Entry 0 empties the feeder, which adds two pages to the three. The count also shows that the
    // transfer did not leave its own handler in place of the component's.
    EXPECT_EQ(r.pages, 5);
    EXPECT_EQ(r.io.IEBitmap()->Width(), 6);
}

// A progress handler that says stop ends the transfer without a picture.
TEST(ScanAcquire, TheSecondEntrysProgressHandlerCanStopTheTransfer) {
    Rig r;
    // 64 * 3 * 512 = 98304 bytes in pieces of 5 take thousands of reads, so the scan is far from
    // its end when progress is first reported.
    r.scanner.pages = {{Frame(TScanFrame::RGB, 8, 64, 512)}};
    TIEBitmap received(1, 1, ie24RGB);
    TIEWia& wia = r.io.WiaParams();
    wia.ReceivingBitmap = &received;
    int32_t calls = 0;
    wia.OnProgress = [&](int32_t) {
        ++calls;
        return false;
    };
    EXPECT_FALSE(wia.Transfer());
    EXPECT_GE(calls, 1);
    // The caller's bitmap must still be 1 pixel wide: a partly read page is not handed over.
    EXPECT_EQ(received.Width(), 1);
    // The handler's false shows up as the component's own abort flag.
    EXPECT_TRUE(r.io.Aborting());
}

TEST(ScanAcquire, FeederScansUntilItHasNoMoreDocuments) {
    Rig r;
    r.scanner.options["source"].info.IsString = true;
    r.scanner.options["source"].info.Strings = {"Flatbed", "ADF"};
    r.scanner.options["source"].text = "ADF";
    r.scanner.pages = {{Frame(TScanFrame::Gray, 8, 4, 4)}, {Frame(TScanFrame::Gray, 8, 6, 2)}};
    // The third Start answers NoDocs. After at least one page that is the normal end and the
    // result is true; with no page at all it is an error, as AFailedScanSaysWhy checks.
    ASSERT_TRUE(r.io.Acquire(0));
    EXPECT_EQ(r.pages, 2);
    EXPECT_EQ(r.io.IEBitmap()->Width(), 6);
}

// The editor's five calls share one session with the device: opening one can take longer
// than a small scan. A change of source, and letting go of the library, end the session.
TEST(ScanAcquire, TheEditorsSequenceOpensTheDeviceOnce) {
    Rig r;
    r.backend.names = {"fake:0", "fake:1"};
    r.layer.ChooseSource = [](const std::vector<std::string>&) { return std::string("fake:0"); };
    r.scanner.options["resolution"].info.Numbers = {75, 150, 300};
    r.scanner.pages = {{Frame(TScanFrame::Gray, 8, 4, 4)}};
    TIETWainParams& p = r.layer.TWainParams;
    // The backend counts every Open, so the check after FreeResources covers choosing, setting,
    // updating and scanning together.
    ASSERT_TRUE(r.io.SelectAcquireSource(0));
    p.GetXResolution().SetCurrentValue(150);
    p.GetYResolution().SetCurrentValue(150);
    ASSERT_TRUE(p.UpdateCapabilities());
    ASSERT_TRUE(r.io.Acquire(0));
    p.FreeResources();
    EXPECT_EQ(r.backend.opens, 1);
    EXPECT_EQ(r.scanner.options["resolution"].number, 150);

    r.scanner.page = 0;
    ASSERT_TRUE(r.io.Acquire(0));  // after FreeResources: a new session
    EXPECT_EQ(r.backend.opens, 2);
    // Selecting another source opens it straight away, without a scan. The fake ignores the name
    // it is asked to open, so only the count shows the change.
    ASSERT_TRUE(p.SelectSourceByName("fake:1"));
    EXPECT_EQ(r.backend.opens, 3);
}

// The device's own settings dialog comes before the scan while ShowSourceUI holds; its
// Cancel ends the acquisition with false and nothing read.
TEST(ScanAcquire, SourceDialogComesFirstAndItsCancelScansNothing) {
    Rig r;
    r.scanner.pages = {{Frame(TScanFrame::Gray, 8, 4, 4)}};
    std::vector<std::string> shown;
    // Captured by reference: the same dialog refuses the first acquisition and accepts the second.
    bool answer = false;
    r.layer.SourceDialog = [&](TScanDevice& device, const std::string& name) {
        shown.push_back(name);
        // Finishing a frame raises one of the two indices or moves on to a new page, so a sum of 0
        // means that no frame has been read to its end.
        EXPECT_EQ(r.scanner.frame + r.scanner.page, 0u);  // before any data
        device.SetNumber("brightness", 20);
        return answer;
    };
    r.scanner.options["brightness"].info.HasRange = true;
    EXPECT_FALSE(r.io.Acquire(0));
    EXPECT_TRUE(r.KeptItsPicture());
    EXPECT_EQ(r.scanner.page, 0u);
    answer = true;
    EXPECT_TRUE(r.io.Acquire(0));
    EXPECT_EQ(r.io.IEBitmap()->Width(), 4);
    // With the dialog switched off the third scan must not add a name, so the list below still has
    // two entries.
    r.layer.TWainParams.ShowSourceUI = false;
    r.scanner.page = 0;
    EXPECT_TRUE(r.io.Acquire(0));
    EXPECT_EQ(shown, (std::vector<std::string>{"fake:0", "fake:0"}));
}

// What the device announces or delivers that must not be trusted: each ends the scan with
// false, cancels the device and leaves the target's picture alone.
TEST(ScanAcquire, BadParametersAndReadsFailCleanly) {
    // Each case changes an otherwise good page through spoil, which gets the whole list of frames
    // so that it can also append one.
    struct Case {
        const char* what;
        std::function<void(std::vector<FakeFrame>&)> spoil;
    };
    // The good page is one RGB frame of 4x4 pixels: 12 bytes a row, 48 in all. So 11 bytes a row
    // is one too few, cutting 13 bytes leaves 35, less than three rows, and 12 more bytes are
    // exactly one row too many. Of the negative line counts only -1 has a meaning, hence the case
    // with -2.
    const Case cases[] = {
        {"unknown format", [](auto& p) { p[0].params.Format = 9; }},
        {"depth 3", [](auto& p) { p[0].params.Depth = 3; }},
        {"1-bit colour", [](auto& p) { p[0].params.Format = TScanFrame::RGB, p[0].params.Depth = 1; }},
        {"rows shorter than the pixels", [](auto& p) { p[0].params.BytesPerLine = 11; }},
        {"rows absurdly long", [](auto& p) { p[0].params.BytesPerLine = 1 << 30; }},
        {"no pixels", [](auto& p) { p[0].params.PixelsPerLine = 0; }},
        {"negative width", [](auto& p) { p[0].params.PixelsPerLine = -4; }},
        {"no lines", [](auto& p) { p[0].params.Lines = 0; }},
        {"lines -2", [](auto& p) { p[0].params.Lines = -2; }},
        {"too many lines", [](auto& p) { p[0].params.Lines = 1 << 30; }},
        {"too many pixels", [](auto& p) { p[0].params.PixelsPerLine = 1 << 20, p[0].params.BytesPerLine = 3 << 20; }},
        {"short read", [](auto& p) { p[0].data.resize(p[0].data.size() - 13); }},
        {"nothing at all", [](auto& p) { p[0].data.clear(); }},
        {"more data than announced", [](auto& p) { p[0].data.resize(p[0].data.size() + 12, 0); }},
        {"claims more bytes than asked for", [](auto& p) { p[0].overReport = true; }},
        {"device error", [](auto& p) { p[0].endStatus = TScanStatus::Failed; }},
        {"unknown status", [](auto& p) { p[0].endStatus = TScanStatus::Unknown; }},
        {"endless empty reads", [](auto& p) { p[0].chunk = 0; }},
        {"three-pass frame of another size", [](auto& p) {
             p[0].params.Format = TScanFrame::Red, p[0].params.LastFrame = false;
             // Five pixels wide, where the red frame before it has four.
             p.push_back(Frame(TScanFrame::Green, 8, 5, 4));
         }},
        {"three-pass frame repeats RGB", [](auto& p) {
             p[0].params.Format = TScanFrame::Red, p[0].params.LastFrame = false;
             // The copy is made after the changes, so it too announces that more frames follow;
             // only its format is then put back to RGB.
             p.push_back(p[0]);
             p[1].params.Format = TScanFrame::RGB;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new rig for each case, so cancels and pages count this case alone.
        Rig r;
        std::vector<FakeFrame> page = {Frame(TScanFrame::RGB, 8, 4, 4)};
        c.spoil(page);
        r.scanner.pages = {page};
        EXPECT_FALSE(r.io.Acquire(0));
        EXPECT_TRUE(r.KeptItsPicture());
        // The device has to be told to stop even when it was the one that failed.
        EXPECT_GT(r.scanner.cancels, 0);
        EXPECT_EQ(r.pages, 0);
    }
}

TEST(ScanAcquire, AbortCancelsTheDeviceAndKeepsThePicture) {
    Rig r;
    FakeFrame f = Frame(TScanFrame::Gray, 8, 4, 4);
    // One byte a read makes 16 reads of this page, so a single read after the abort cannot
    // complete it.
    f.chunk = 1;
    r.scanner.pages = {{f}};
    // The device stalls until the component aborts, which its progress handler does.
    r.io.OnProgress = [&](TObject*, int32_t) { r.io.SetAborting(true); };
    FakeScanner& s = r.scanner;
    // Plays the same script as the rig's backend, but its device holds back every Read until the
    // abort flag is set.
    struct StallingBackend : FakeBackend {
        TImvoraIO& io;
        StallingBackend(FakeScanner& f, TImvoraIO& i) : FakeBackend(f), io(i) {}
        std::unique_ptr<TScanDevice> Open(const std::string&) override {
            struct D : FakeDevice {
                TImvoraIO& io;
                D(FakeScanner& f, TImvoraIO& i) : FakeDevice(f), io(i) {}
                // Only the progress handler sets the flag, so progress has to be reported while a
                // read is still blocked; if it came only between reads, this test would hang. Once
                // released, the read still delivers data, and the scan must fail all the same.
                TScanStatus Read(uint8_t* b, int32_t m, int32_t& l) override {
                    while (!io.Aborting()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    return FakeDevice::Read(b, m, l);
                }
            };
            return std::make_unique<D>(f, io);
        }
    } stalling(s, r.io);
    TScannerAcquire layer(&stalling);
    // Replaces the rig's layer as the source; the rig's destructor clears it at the end.
    SetAcquireSource(&layer);
    EXPECT_FALSE(r.io.Acquire(0));
    EXPECT_TRUE(r.KeptItsPicture());
    EXPECT_GT(s.cancels, 0);
}

// A page handed to the component leaves the target as a copy of it would, whether the page's
// storage is taken over or copied.
TEST(ScanAcquire, APageLeavesTheTargetAsACopyWould) {
    // Makes the same page at every call, so one can be copied and another handed over. A row has 7
    // * 3 = 21 bytes of pixels, and the alpha channel is marked with 9 on its diagonal.
    auto makePage = [](bool alpha) {
        auto page = std::make_unique<TIEBitmap>(7, 5, ie24RGB);
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t i = 0; i < 21; ++i) page->GetScanline(y)[i] = static_cast<uint8_t>(y * 31 + i * 3);
        if (alpha)
            for (int32_t y = 0; y < 5; ++y) page->AlphaChannel()->GetScanline(y)[y] = 9;
        return page;
    };
    // prepare runs only when attach is set; otherwise the component fills the bitmap it owns.
    struct Case {
        const char* name;
        bool attach, alpha;
        std::function<void(TIEBitmap&)> prepare;
    };
    const Case cases[] = {
        {"the component's own picture", false, false, [](TIEBitmap&) {}},
        {"an attached picture in memory", true, false, [](TIEBitmap&) {}},
        {"an attached picture kept in a file", true, false, [](TIEBitmap& b) { b.SetFileThreshold(1); }},
        {"a page with an alpha channel", true, true, [](TIEBitmap&) {}},
        {"a target of another allocator", true, false, [](TIEBitmap& b) { b.SetAllocator(0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first component gets the page by Assign and serves as the model, the second gets it
        // through HandleAcquiredBitmap; everything compared below must agree between them.
        TImvoraIO copied, handed;
        TIEBitmap attachedCopy(2, 2, ie24RGB), attachedHanded(2, 2, ie24RGB);
        if (c.attach) {
            // Both targets are prepared alike and before they are attached, so any difference
            // comes from the way the page was delivered.
            c.prepare(attachedCopy);
            c.prepare(attachedHanded);
            copied.SetAttachedIEBitmap(&attachedCopy);
            handed.SetAttachedIEBitmap(&attachedHanded);
        }
        copied.IEBitmap()->Assign(makePage(c.alpha).get());
        TIOParamsVals* params = nullptr;
        // The page is a temporary that is destroyed at the end of this statement, so the checks
        // below also show that the target does not depend on it any more.
        handed.HandleAcquiredBitmap(makePage(c.alpha).get(), params);
        // The handler gets a null pointer and has to set it to the component's own parameters.
        EXPECT_EQ(params, &handed.Params());
        TIEBitmap& want = *copied.IEBitmap();
        TIEBitmap& got = *handed.IEBitmap();
        ASSERT_EQ(got.Width(), 7);
        EXPECT_EQ(got.Height(), want.Height());
        EXPECT_EQ(got.PixelFormat(), want.PixelFormat());
        // Taking over the page's storage must not bring along where or by which allocator the page
        // was kept; the target's own settings have to hold as they do after a copy.
        EXPECT_EQ(got.Location(), want.Location());
        EXPECT_EQ(got.Allocator(), want.Allocator());
        ASSERT_EQ(got.RowLength(), want.RowLength());
        ASSERT_EQ(got.HasAlphaChannel(), want.HasAlphaChannel());
        // The pixels of each row; the bytes that pad a row to its length belong to no pixel
        // and are whatever each page's memory held.
        for (int32_t y = 0; y < 5; ++y) {
            EXPECT_EQ(0, std::memcmp(got.GetScanline(y), want.GetScanline(y), size_t{7} * 3));
            if (want.HasAlphaChannel()) {
                EXPECT_EQ(got.AlphaChannel()->GetScanline(y)[y], 9);
            }
        }
    }
}

// Why a scan brought no page, as the device said or as what it sent showed, with the
// message the editor shows under "Scanning Aborted".
TEST(ScanAcquire, AFailedScanSaysWhy) {
    struct Case {
        const char* what;
        std::function<void(Rig&)> spoil;
        TIEAcquireError error;
        const char* text;
    };
    // Two makers of spoilers: ends lets the frame deliver its data and then report s, starts makes
    // the device refuse before any data. The status is captured by value because the returned
    // function outlives the call.
    auto ends = [](TScanStatus s) { return [s](Rig& r) { r.scanner.pages[0][0].endStatus = s; }; };
    auto starts = [](TScanStatus s) { return [s](Rig& r) { r.scanner.startStatus = s; }; };
    const Case cases[] = {
        {"jammed", ends(TScanStatus::Jammed), ieaeJammed, "The document feeder of the scanner \"fake:0\" is jammed."},
        {"cover open", starts(TScanStatus::CoverOpen), ieaeCoverOpen, "The cover of the scanner \"fake:0\" is open."},
        {"busy", starts(TScanStatus::DeviceBusy), ieaeDeviceBusy, "The scanner \"fake:0\" is busy."},
        {"connection", ends(TScanStatus::IoError), ieaeIoError,
         "The scanner \"fake:0\" could not be reached: its connection failed."},
        {"its memory", ends(TScanStatus::NoMemory), ieaeDeviceOutOfMemory, "The scanner \"fake:0\" ran out of memory."},
        {"access", starts(TScanStatus::AccessDenied), ieaeAccessDenied, "Access to the scanner \"fake:0\" was denied."},
        {"unsupported", starts(TScanStatus::Unsupported), ieaeUnsupported,
         "The scanner \"fake:0\" does not support this kind of scan."},
        {"settings refused", starts(TScanStatus::Invalid), ieaeInvalid, "The scanner \"fake:0\" refused the settings."},
        {"any other failure", ends(TScanStatus::Failed), ieaeDeviceError, "The scanner \"fake:0\" reported an error."},
        {"feeder empty", [](Rig& r) { r.scanner.pages.clear(); }, ieaeNoDocuments,
         "There is no document in the feeder of the scanner \"fake:0\"."},
        {"no picture", [](Rig& r) { r.scanner.pages[0][0].params.Depth = 3; }, ieaeBadData,
         "The scanner \"fake:0\" sent a picture this program cannot read."},
        {"a frame cut short", [](Rig& r) { r.scanner.pages[0][0].data.resize(5); }, ieaeBadData,
         "The scanner \"fake:0\" sent a picture this program cannot read."},
        {"a frame of unknown length longer than the row cap",
         [](Rig& r) {
             // Rows of one byte keep the data small while the frame still has one row more than
             // the cap. With Lines at -1 the excess cannot be seen in advance, only while reading.
             FakeFrame f = Frame(TScanFrame::Gray, 8, 1, kMaxScanLines + 1);
             f.params.Lines = -1;
             r.scanner.pages = {{f}};
         },
         ieaeBadData, "The scanner \"fake:0\" sent a picture this program cannot read."},
        {"cannot be opened", [](Rig& r) { r.backend.refuseOpen = true; }, ieaeOpenFailed,
         "The scanner \"fake:0\" could not be opened."},
        {"no scanner", [](Rig& r) { r.backend.names.clear(); }, ieaeNoDevice, "No scanner was found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        r.scanner.pages = {{Frame(TScanFrame::Gray, 8, 4, 4)}};
        // The spoiler gets the whole rig, so it can change the backend as well as the script, for
        // example refuse the opening or remove the device.
        c.spoil(r);
        EXPECT_FALSE(r.io.Acquire(0));
        EXPECT_EQ(r.layer.TWainParams.LastError, c.error);
        EXPECT_EQ(r.layer.TWainParams.LastErrorText, c.text);
        EXPECT_TRUE(r.KeptItsPicture());
    }
}

// Every acquisition starts without a reason; a cancel, from the settings dialog or through
// the abort flag, leaves none, and a feeder that jams after a page gives the page and the
// reason it stopped.
TEST(ScanAcquire, EachScanStartsWithoutAReasonAndACancelGivesNone) {
    Rig r;
    TIETWainParams& p = r.layer.TWainParams;
    // Plants an old error and rewinds the script, so a reason that an acquisition fails to clear
    // shows up in the check after it.
    auto spoiled = [&] {
        p.LastError = ieaeJammed;
        p.LastErrorText = "left over";
        r.scanner.page = 0;
    };
    r.scanner.pages = {{Frame(TScanFrame::Gray, 8, 4, 4)}};
    spoiled();
    ASSERT_TRUE(r.io.Acquire(0));
    EXPECT_EQ(p.LastError, 0);  // callers test the number
    EXPECT_EQ(p.LastErrorText, "");

    spoiled();
    // The dialog refuses, which makes Acquire false with no error: callers tell a cancel from a
    // failure by LastError.
    r.layer.SourceDialog = [](TScanDevice&, const std::string&) { return false; };
    EXPECT_FALSE(r.io.Acquire(0));
    EXPECT_EQ(p.LastError, ieaeNone);
    EXPECT_EQ(p.LastErrorText, "");
    r.layer.SourceDialog = nullptr;

    spoiled();
    // The second way to cancel, from the progress handler in the middle of a scan, must look the
    // same to the caller.
    r.io.OnProgress = [&](TObject*, int32_t) { r.io.SetAborting(true); };
    EXPECT_FALSE(r.io.Acquire(0));
    EXPECT_EQ(p.LastError, ieaeNone);
    r.io.OnProgress = nullptr;

    spoiled();
    r.scanner.options["source"].info.IsString = true;
    r.scanner.options["source"].info.Strings = {"Flatbed", "ADF"};
    r.scanner.options["source"].text = "ADF";
    // The source option was added after this layer had already scanned, so the capabilities it
    // holds are marked as no longer valid.
    p.CapsValid = false;
    r.scanner.pages.push_back({Frame(TScanFrame::Gray, 8, 6, 2)});
    // The jam is reported after the second page's data, and that page is still dropped: the
    // picture stays 4 wide, from the first page, and the result is true because one page did
    // arrive.
    r.scanner.pages[1][0].endStatus = TScanStatus::Jammed;
    EXPECT_TRUE(r.io.Acquire(0));
    EXPECT_EQ(r.io.IEBitmap()->Width(), 4);
    EXPECT_EQ(p.LastError, ieaeJammed);
}

// ---- the SANE test backend, with scanimage as the oracle ----

namespace {

// A picture in scanimage's output format. maxval stays 1 for P4, whose header has no such field.
struct Pnm {
    std::string magic;
    int32_t width = 0, height = 0, maxval = 1;
    std::vector<uint8_t> data;
};

// Reads a binary PNM: the header word by word, then the rest of the file as pixels. A missing or
// empty file gives empty words, and std::stoi then throws, which fails the test.
Pnm ReadPnm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Pnm p;
    size_t at = 0;
    // Skips white space and comment lines, returns the next word and leaves the position on the
    // white space after it.
    auto token = [&] {
        for (;;) {
            while (at < all.size() && std::isspace(static_cast<unsigned char>(all[at]))) ++at;
            if (at < all.size() && all[at] == '#') {
                while (at < all.size() && all[at] != '\n') ++at;
                continue;
            }
            break;
        }
        const size_t start = at;
        while (at < all.size() && !std::isspace(static_cast<unsigned char>(all[at]))) ++at;
        return all.substr(start, at - start);
    };
    p.magic = token();
    p.width = std::stoi(token());
    p.height = std::stoi(token());
    if (p.magic != "P4") p.maxval = std::stoi(token());
    // Exactly one byte of white space ends the header. Skipping more would eat pixels whose value
    // happens to be that of a space or a line break.
    ++at;
    p.data.assign(all.begin() + static_cast<ptrdiff_t>(at), all.end());
    // The bits past the width of a 1-bit row are whatever the device left there.
    const int32_t rowBytes = (p.width + 7) / 8;
    // Clears the unused low bits in the last byte of each row, so both pictures can be compared
    // byte by byte. For a width of 10, 0xFF00 >> 2 is 0x3FC0, whose low byte 0xC0 keeps two
    // pixels; the loop starts at byte 1 and goes on by 2.
    if (p.magic == "P4" && p.width % 8 != 0)
        for (size_t i = static_cast<size_t>(rowBytes) - 1; i < p.data.size(); i += static_cast<size_t>(rowBytes))
            p.data[i] &= static_cast<uint8_t>(0xFF00 >> (p.width % 8));
    return p;
}

// What a command writes to its standard output.
std::string CommandOutput(const std::string& command) {
    zt_test::RequireToolOf(command);
    std::string out;
    // The pipe carries standard output only, so a caller that wants error messages adds 2>&1 to
    // the command. If the pipe cannot be opened the result is empty.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// Gives each test a configuration with a fixed test picture, the scan by scanimage and the scan by
// this program, both from device test:0 and the same folder.
class SaneTestBackend : public ::testing::Test {
protected:
    void SetUp() override {
        dir = SaneTestConfigDir();
        UseSaneTestBackendOnly(dir, "test-picture \"Color pattern\"\n");
    }
    void TearDown() override { ForgetSaneTestConfig(dir); }
    // Appends to the file that SetUp writes, so it has to come after SetUp and before the scan
    // that needs the setting.
    void AddConf(const std::string& line) { std::ofstream(dir / "test.conf", std::ios::app) << line << "\n"; }

    // scanimage's picture of the same scan.
    Pnm Scanimage(const std::string& options) {
        const std::string out = (dir / "oracle.pnm").string();
        // scanimage runs as a process of its own and gets the folder on its command line, so it
        // reads the same test.conf as the scan in this process.
        zt_test::RunRequired("SANE_CONFIG_DIR=" + dir.string() + " scanimage -d test:0 " + options +
                             " --format=pnm -o " + out);
        return ReadPnm(out);
    }

    // Ours, through the five calls the editor's scanner command makes.
    bool Acquire(TImvoraIO& io, int32_t pixelType, int32_t depth, double dpi, uint8_t api = 0) {
        TSaneBackend sane;
        TScannerAcquire layer(&sane);
        layer.ChooseSource = [](const std::vector<std::string>& names) {
            return std::find(names.begin(), names.end(), "test:0") != names.end() ? "test:0" : "";
        };
        SetAcquireSource(&layer);
        // EXPECT and not ASSERT: a failure skips the later steps through ok, but still reaches the
        // clean-up at the end.
        bool ok = io.SelectAcquireSource(api);
        EXPECT_TRUE(ok);
        layer.TWainParams.GetPixelType().SetCurrentValue(pixelType);
        layer.TWainParams.GetBitDepth().SetCurrentValue(depth);
        layer.TWainParams.GetXResolution().SetCurrentValue(dpi);
        layer.TWainParams.GetYResolution().SetCurrentValue(dpi);
        // The four values above are only requests until this call applies them, so it stands
        // between them and the scan.
        ok = ok && layer.TWainParams.UpdateCapabilities();
        ok = ok && io.Acquire(api);
        // Copied out because the layer, which holds the reason, ends with this function.
        lastError = layer.TWainParams.LastError;
        lastErrorText = layer.TWainParams.LastErrorText;
        layer.TWainParams.FreeResources();
        // The layer is a local variable, so the source must be cleared before it goes.
        SetAcquireSource(nullptr);
        return ok;
    }

    fs::path dir;
    TIEAcquireError lastError = ieaeNone;
    std::string lastErrorText;
};

// The picture's pixels in the PNM's layout.
std::vector<uint8_t> AsPnmData(TIEBitmap& b, const std::string& magic) {
    // Each loop below has the magic in its condition, so one of the three layouts runs. A P5
    // picture that is neither ie8g nor ie16gray gives no bytes and so fails the comparison.
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < b.Height(); ++y) {
        const uint8_t* row = b.GetScanline(y);
        for (int32_t x = 0; magic == "P4" && x < (b.Width() + 7) / 8; ++x) {
            // Undoes the inversion made while scanning: in P4 a 1 is black, in the bitmap a 0 is,
            // so 0x7F goes back to 0x80.
            uint8_t v = static_cast<uint8_t>(~row[x]);
            // The same mask as in ReadPnm, since the inversion turns the cleared bits past the
            // width into ones.
            if (x == (b.Width() + 7) / 8 - 1 && b.Width() % 8 != 0) v &= static_cast<uint8_t>(0xFF00 >> (b.Width() % 8));
            out.push_back(v);
        }
        for (int32_t x = 0; magic == "P5" && b.PixelFormat() == ie8g && x < b.Width(); ++x) out.push_back(row[x]);
        // PNM stores 16-bit samples with the high byte first, the bitmap with the low byte first,
        // so 0x34 0x12 is written as 0x12 0x34.
        for (int32_t x = 0; magic == "P5" && b.PixelFormat() == ie16gray && x < b.Width(); ++x)
            out.push_back(row[2 * x + 1]), out.push_back(row[2 * x]);
        // The bitmap's blue, green, red goes back to the file's red, green, blue.
        for (int32_t x = 0; magic == "P6" && x < b.Width(); ++x)
            out.push_back(row[3 * x + 2]), out.push_back(row[3 * x + 1]), out.push_back(row[3 * x]);
    }
    return out;
}

}  // namespace

TEST_F(SaneTestBackend, EveryModeGivesScanimagesPixels) {
    // options drives scanimage while pixelType and depth drive this program, so the two have to
    // describe the same scan. The resolution must stand last in options, because the test takes it
    // from there.
    struct Case {
        const char* options;
        int32_t pixelType, depth;
        const char* magic;
        const char* conf;
    };
    const Case cases[] = {
        {"--mode Color --depth 8 --resolution 40", 2, 8, "P6", ""},
        {"--mode Gray --depth 8 --resolution 50", 1, 8, "P5", ""},
        {"--mode Gray --depth 16 --resolution 30", 1, 16, "P5", ""},
        {"--mode Gray --depth 1 --resolution 45", 1, 1, "P4", ""},
        {"--mode Color --depth 8 --resolution 35", 2, 8, "P6", "three-pass true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        // Writes the configuration afresh for each case, so a line added for one case does not
        // stay for the next.
        SetUp();
        if (*c.conf != '\0') AddConf(c.conf);
        const Pnm oracle = Scanimage(c.options);
        TImvoraIO io;
        io.SetNativePixelFormat(true);
        // The text after the last space is the resolution: "--mode Color --depth 8 --resolution
        // 40" gives 40, used for both directions.
        ASSERT_TRUE(Acquire(io, c.pixelType, c.depth, std::stod(std::string(c.options).substr(std::string(c.options).rfind(' ')))));
        TIEBitmap& b = *io.IEBitmap();
        EXPECT_EQ(oracle.magic, c.magic);
        EXPECT_EQ(b.Width(), oracle.width);
        EXPECT_EQ(b.Height(), oracle.height);
        // Compared inside EXPECT_TRUE, so a mismatch reports one line and not two whole pictures.
        EXPECT_TRUE(AsPnmData(b, oracle.magic) == oracle.data);
        EXPECT_GT(io.Params().DPIX(), 0);
    }
}

TEST_F(SaneTestBackend, WithoutNativeFormatGrayBecomesRGB) {
    const Pnm oracle = Scanimage("--mode Gray --depth 8 --resolution 25");
    TImvoraIO io;
    ASSERT_TRUE(Acquire(io, 1, 8, 25));
    TIEBitmap& b = *io.IEBitmap();
    ASSERT_EQ(b.PixelFormat(), ie24RGB);
    ASSERT_EQ(b.Width(), oracle.width);
    // Checks a grid of samples: every seventh row, every fifth pixel. The picture has three bytes
    // a pixel and the oracle one, hence 3 * x against y * width + x.
    for (int32_t y = 0; y < b.Height(); y += 7)
        for (int32_t x = 0; x < b.Width(); x += 5) ASSERT_EQ(b.GetScanline(y)[3 * x], oracle.data[static_cast<size_t>(y * b.Width() + x)]);
    EXPECT_EQ(io.Params().DPIX(), 25);
    EXPECT_EQ(io.Params().DPIY(), 25);
}

TEST_F(SaneTestBackend, TheSecondEntryGivesTheSamePicture) {
    const Pnm oracle = Scanimage("--mode Color --depth 8 --resolution 40");
    TImvoraIO io;
    io.SetNativePixelFormat(true);
    // The last argument selects the second entry for both choosing the source and scanning; the
    // expected pixels are the same as for the first.
    ASSERT_TRUE(Acquire(io, 2, 8, 40, 1));
    TIEBitmap& b = *io.IEBitmap();
    EXPECT_EQ(b.Width(), oracle.width);
    EXPECT_EQ(b.Height(), oracle.height);
    EXPECT_TRUE(AsPnmData(b, oracle.magic) == oracle.data);
    EXPECT_EQ(io.WiaParams().XResolution(), 40);
}

// The test device made to answer its reads as a jammed feeder does: scanimage stops with
// SANE's words for it, and the scan here with ours.
// Off in the test runs: SANE's test backend ends its reader thread with an asynchronous
// cancel, which can leave the reader holding the allocator's lock, and the process then hangs
// in sane_cancel (seen about once in six runs of the whole suite under load). The reasons are
// checked with the scripted device in ScanAcquire.AFailedScanSaysWhy; run this one alone with
// --gtest_also_run_disabled_tests.
TEST_F(SaneTestBackend, DISABLED_AJammedFeederIsTheReasonGiven) {
    // SetUp has written the default for this setting; the later line in the same file replaces it.
    AddConf("read-status-code \"SANE_STATUS_JAMMED\"");
    // scanimage writes its complaint to standard error, so that is joined to the output that is
    // read.
    const std::string said = CommandOutput("SANE_CONFIG_DIR=" + dir.string() +
                                                " scanimage -d test:0 --format=pnm -o " + (dir / "x.pnm").string() + " 2>&1");
    EXPECT_NE(said.find("Document feeder jammed"), std::string::npos) << said;
    TImvoraIO io;
    // A known size to find again after the failed scan.
    io.IEBitmap()->Allocate(3, 3, ie24RGB);
    EXPECT_FALSE(Acquire(io, 2, 8, 40));
    EXPECT_EQ(lastError, ieaeJammed);
    EXPECT_EQ(lastErrorText, "The document feeder of the scanner \"test:0\" is jammed.");
    EXPECT_EQ(io.IEBitmap()->Width(), 3);
}
