// The component's second scanner entry: the device list with its kinds, the connected
// device's item tree, property writes over the device's options and the raw dump, on a
// scripted device and on SANE's test device (scanimage as the oracle).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>

#include "imaging/ie_bitmap.h"
#include "io/acquire/sane_device.h"
#include "io/acquire/scan_acquire.h"
#include "io/ie_wia.h"
#include "io/imvora_io.h"
#include "tests/acquire/fake_scanner.h"
#include "tests/acquire/sane_test_config.h"
#include "tests/test_tools.h"

namespace {

namespace fs = std::filesystem;

// The layer installed for one test and taken away at its end, also when it fails.
struct Installed {
    explicit Installed(TIEAcquireSource& layer) { SetAcquireSource(&layer); }
    ~Installed() { SetAcquireSource(nullptr); }
};

FakeFrame GrayFrame(int32_t width, int32_t lines, uint8_t first) {
    FakeFrame f;
    f.params.Format = TScanFrame::Gray;
    f.params.Depth = 8;
    f.params.PixelsPerLine = width;
    f.params.Lines = lines;
    f.params.BytesPerLine = width;
    for (int32_t i = 0; i < width * lines; ++i) f.data.push_back(static_cast<uint8_t>(first + i));
    f.chunk = 3;
    return f;
}

std::vector<uint8_t> FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// Each WIA flag bit 0..17 moves one place up, the removed flag lands on bit 19, and bit 20
// marks any flag at all; bits 18 to 30 are nobody's.
TEST(WiaItems, MapWiaItemTypeMovesEachFlagToItsKind) {
    struct Case {
        uint32_t flags;
        TIEWiaItemKinds kinds;
    };
    const TIEWiaItemKinds any = WiaKindBit(iewiAnyType);
    const Case cases[] = {
        {WiaItemTypeFree, 0},
        {WiaItemTypeImage, WiaKindBit(iewiImage) | any},
        {WiaItemTypeFolder, WiaKindBit(iewiFolder) | any},
        {WiaItemTypeFolder | WiaItemTypeRoot | WiaItemTypeDevice,
         WiaKindBit(iewiFolder) | WiaKindBit(iewiRoot) | WiaKindBit(iewiDevice) | any},
        {0x00010000, WiaKindBit(iewiVideo) | any},
        {0x00020000, WiaKindBit(iewiTwainCompatibility) | any},  // bit 17, the last that maps
        {0x00040000, 0},                                         // bit 18
        {0x40000000, 0},
        {WiaItemTypeRemoved, WiaKindBit(iewiRemoved) | any},
        {0xFFFFFFFF, 0x001FFFFE},
    };
    for (const Case& c : cases) EXPECT_EQ(MapWiaItemType(c.flags), c.kinds) << std::hex << c.flags;
}

// The first and last image of a tree, depth first through folders only.
TEST(WiaItems, FirstAndLastImageItemsWalkFoldersOnly) {
    auto item = [](const char* name, uint32_t flags) { return std::make_unique<TIEWiaItem>(name, flags); };
    TIEWiaItem root("root", WiaItemTypeFolder | WiaItemTypeRoot);
    auto file = item("file", WiaItemTypeFile);
    file->Children.push_back(item("hidden", WiaItemTypeImage));  // below no folder
    root.Children.push_back(std::move(file));
    auto folder = item("folder", WiaItemTypeFolder);
    folder->Children.push_back(item("a", WiaItemTypeImage | WiaItemTypeFile));
    folder->Children.push_back(item("b", WiaItemTypeImage));
    root.Children.push_back(std::move(folder));
    root.Children.push_back(item("c", WiaItemTypeImage));
    root.Children.push_back(item("empty", WiaItemTypeFolder));
    ASSERT_NE(FirstWiaImageItem(&root), nullptr);
    EXPECT_EQ(FirstWiaImageItem(&root)->Name, "a");
    ASSERT_NE(LastWiaImageItem(&root), nullptr);
    EXPECT_EQ(LastWiaImageItem(&root)->Name, "c");
    EXPECT_EQ(FirstWiaImageItem(root.Children[0].get()), nullptr);
    EXPECT_EQ(FirstWiaImageItem(nullptr), nullptr);
    TIEWiaItem image("picture", WiaItemTypeImage | WiaItemTypeFolder);
    image.Children.push_back(item("inner", WiaItemTypeImage));
    EXPECT_EQ(FirstWiaImageItem(&image), &image);
    EXPECT_EQ(LastWiaImageItem(&image), &image);
    // The last image at every level: a folder of two images as the last child, and one more
    // level down with an empty folder after it.
    TIEWiaItem camera("camera", WiaItemTypeFolder | WiaItemTypeRoot);
    camera.Children.push_back(item("first", WiaItemTypeImage));
    auto roll = item("roll", WiaItemTypeFolder);
    roll->Children.push_back(item("d", WiaItemTypeImage));
    roll->Children.push_back(item("e", WiaItemTypeImage));
    camera.Children.push_back(std::move(roll));
    ASSERT_NE(LastWiaImageItem(&camera), nullptr);
    EXPECT_EQ(LastWiaImageItem(&camera)->Name, "e");
    auto card = item("card", WiaItemTypeFolder);
    auto day = item("day", WiaItemTypeFolder);
    day->Children.push_back(item("f", WiaItemTypeImage));
    day->Children.push_back(item("g", WiaItemTypeImage));
    card->Children.push_back(std::move(day));
    card->Children.push_back(item("none yet", WiaItemTypeFolder));
    camera.Children.push_back(std::move(card));
    ASSERT_NE(LastWiaImageItem(&camera), nullptr);
    EXPECT_EQ(LastWiaImageItem(&camera)->Name, "g");
    EXPECT_EQ(FirstWiaImageItem(&camera)->Name, "first");
}

// What the library says of each device: its kind from its type, its name from vendor and
// model, where it is reached.
TEST(WiaDevices, TheListGivesEachDevicesKindNameAndPlace) {
    FakeScanner scanner;
    FakeBackend backend(scanner);
    backend.devices = {
        {"epson2:libusb:001:004", "Epson", "GT-X820", "flatbed scanner", "1.2.1"},
        {"gphoto2:canon", "Canon", "PowerShot", "still camera", ""},
        {"v4l:/dev/video0", "Noname", "USB Camera", "video camera", ""},
        {"v4l:/dev/video1", "", "Grabber", "frame grabber", ""},
        {"net:scanhost:test:0", "Noname", "", "virtual device", ""},
        {"net:[::1]:hp:usb", "HP", "ScanJet", "Webcam", ""},
        {"bare", "", "", "", ""},
    };
    TScannerAcquire layer(&backend);
    Installed installed(layer);
    TImvoraIO io;
    TIEWia& wia = io.WiaParams();
    // Filled on first look.
    const TIEWiaDeviceInfo* first = wia.GetDeviceInfo(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(wia.DeviceCount(), 7);
    EXPECT_EQ(wia.GetDeviceInfo(7), nullptr);
    EXPECT_EQ(wia.GetDeviceInfo(-1), nullptr);
    struct Want {
        const char* id;
        const char* name;
        uint8_t kind;
        const char* port;
        const char* server;
    };
    const Want wants[] = {
        {"epson2:libusb:001:004", "Epson GT-X820", 0, "libusb:001:004", "local"},
        {"gphoto2:canon", "Canon PowerShot", 1, "canon", "local"},
        {"v4l:/dev/video0", "Noname USB Camera", 2, "/dev/video0", "local"},
        {"v4l:/dev/video1", "Grabber", 2, "/dev/video1", "local"},
        {"net:scanhost:test:0", "Noname", 0, "0", "scanhost"},
        {"net:[::1]:hp:usb", "HP ScanJet", 2, "usb", "[::1]"},
        {"bare", "", 0, "bare", "local"},
    };
    for (int32_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(wants[i].id);
        const TIEWiaDeviceInfo& d = *wia.GetDeviceInfo(i);
        EXPECT_EQ(d.DeviceId, wants[i].id);
        EXPECT_EQ(d.DeviceName, wants[i].name);
        EXPECT_EQ(d.DeviceKind, wants[i].kind);
        EXPECT_EQ(d.PortName, wants[i].port);
        EXPECT_EQ(d.ServerName, wants[i].server);
    }
    EXPECT_EQ(wia.GetDeviceInfo(0)->DriverVersion, "1.2.1");
    EXPECT_EQ(wia.GetDeviceInfo(0)->VendDesc, "Epson");
    // Read again: the list is replaced, not added to.
    backend.devices.resize(2);
    backend.names = {"epson2:libusb:001:004", "gphoto2:canon"};
    wia.FillDeviceList();
    EXPECT_EQ(wia.DeviceCount(), 2);
}

// Connecting builds the tree of the device's places; a device beyond the list or one that
// cannot be opened leaves none; a transfer with nothing connected connects the first device.
TEST(WiaDevices, ConnectingBuildsTheTreeOfTheDevicesPlaces) {
    FakeScanner scanner;
    FakeBackend backend(scanner, {"fake:0", "fake:1"});
    TScannerAcquire layer(&backend);
    Installed installed(layer);
    scanner.options["source"].info.IsString = true;
    scanner.options["source"].info.Strings = {"Flatbed", "ADF", "ADF Duplex"};
    scanner.options["source"].text = "Flatbed";
    TImvoraIO io;
    TIEWia& wia = io.WiaParams();
    ASSERT_TRUE(wia.ConnectDevice(1));
    EXPECT_EQ(layer.TWainParams.SourceIndex, 1);
    EXPECT_EQ(wia.CurrentIndex(), 1);
    TIEWiaItem* root = wia.Root();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Name, "fake:1");
    EXPECT_EQ(root->Kind, MapWiaItemType(WiaItemTypeFolder | WiaItemTypeRoot | WiaItemTypeDevice));
    ASSERT_EQ(root->Children.size(), 3u);
    EXPECT_EQ(root->Children[2]->Name, "ADF Duplex");
    EXPECT_EQ(root->Children[0]->Kind, MapWiaItemType(WiaItemTypeImage | WiaItemTypeFile));
    EXPECT_EQ(FirstWiaImageItem(root)->Name, "Flatbed");
    EXPECT_EQ(LastWiaImageItem(root)->Name, "ADF Duplex");

    // A device without a choice of places has one image item.
    scanner.options.erase("source");
    wia.RefreshItemTree();
    ASSERT_EQ(root->Children.size(), 1u);
    EXPECT_EQ(root->Children[0]->Name, "");

    EXPECT_FALSE(wia.ConnectDevice(2));
    EXPECT_EQ(wia.Root(), nullptr);
    backend.refuseOpen = true;
    layer.TWainParams.CloseDevice();
    EXPECT_FALSE(wia.ConnectDevice(0));
    EXPECT_EQ(wia.Root(), nullptr);
    EXPECT_FALSE(wia.SetItemPropertyInt(WIA_IPS_XRES, 100));

    backend.refuseOpen = false;
    scanner.pages = {{GrayFrame(4, 2, 1)}};
    TIEBitmap received;
    wia.ReceivingBitmap = &received;
    ASSERT_TRUE(wia.Transfer());
    EXPECT_EQ(wia.CurrentIndex(), 0);
    EXPECT_EQ(layer.TWainParams.SourceIndex, 0);
    EXPECT_EQ(received.Width(), 4);

    // Choosing a device connects it.
    layer.ChooseSource = [](const std::vector<std::string>&) { return std::string("fake:1"); };
    ASSERT_TRUE(io.SelectAcquireSource(1));
    EXPECT_EQ(wia.CurrentIndex(), 1);
    ASSERT_NE(wia.Root(), nullptr);
    layer.ChooseSource = [](const std::vector<std::string>&) { return std::string(); };
    EXPECT_FALSE(io.SelectAcquireSource(1));
    EXPECT_EQ(wia.Root(), nullptr);
}

// A transfer from an item scans from its place; every page a feeder holds with multiPage.
// Each page's data goes to the dump as the device sent it, the last one remaining.
TEST(WiaDevices, AnItemsTransferScansFromItsPlaceAndDumpsItsData) {
    FakeScanner scanner;
    FakeBackend backend(scanner);
    TScannerAcquire layer(&backend);
    Installed installed(layer);
    layer.TWainParams.ShowSourceUI = false;
    scanner.options["source"].info.IsString = true;
    scanner.options["source"].info.Strings = {"Flatbed", "Transparency Adapter", "Automatic Document Feeder"};
    scanner.options["source"].text = "Flatbed";
    scanner.pages = {{GrayFrame(4, 3, 10)}, {GrayFrame(5, 2, 100)}};
    TImvoraIO io;
    TIEWia& wia = io.WiaParams();
    TIEBitmap received;
    wia.ReceivingBitmap = &received;
    const fs::path dump = fs::temp_directory_path() / ("zt_wia_dump_" + std::to_string(::getpid()));
    wia.RawDumpFileName = dump.string();
    wia.EnsureConnected();
    ASSERT_NE(wia.Root(), nullptr);
    TIEWiaItem* feeder = LastWiaImageItem(wia.Root());
    ASSERT_TRUE(wia.Transfer(feeder, true));
    EXPECT_EQ(scanner.options["source"].text, "Automatic Document Feeder");
    EXPECT_EQ(received.Width(), 5);
    EXPECT_EQ(FileBytes(dump), scanner.pages[1][0].data);
    // The dump is the second entry's: the first one's scans write none.
    EXPECT_EQ(layer.RawDumpFileName, "");
    EXPECT_TRUE(layer.SinglePage == false);
    fs::remove(dump);
    scanner.page = 0;
    ASSERT_TRUE(io.Acquire(0));
    EXPECT_FALSE(fs::exists(dump));

    // A place that is no feeder but not the first of them either stays chosen; one page,
    // whatever multiPage says.
    scanner.page = 0;
    ASSERT_TRUE(wia.Transfer(wia.Root()->Children[1].get(), true));
    EXPECT_EQ(scanner.options["source"].text, "Transparency Adapter");
    EXPECT_EQ(received.Width(), 4);
    scanner.page = 0;
    ASSERT_TRUE(wia.Transfer(FirstWiaImageItem(wia.Root()), true));
    EXPECT_EQ(scanner.options["source"].text, "Flatbed");

    // An item of a place the device does not offer (a tree read before its places changed)
    // scans nothing and takes no setting; the device keeps its place.
    TIEWiaItem gone("Slide Feeder", WiaItemTypeImage | WiaItemTypeFile);
    scanner.page = 0;
    EXPECT_FALSE(wia.Transfer(&gone));
    EXPECT_FALSE(wia.SetItemPropertyInt(WIA_IPS_XRES, 100, &gone));
    EXPECT_EQ(scanner.options["source"].text, "Flatbed");
    EXPECT_EQ(scanner.page, 0u);
    fs::remove(dump);
}

// ---- SANE's test device ----

namespace {

class WiaOnSane : public ::testing::Test {
protected:
    void SetUp() override {
        dir = SaneTestConfigDir();
        UseSaneTestBackendOnly(dir, "test-picture \"Color pattern\"\n");
        SetAcquireSource(&layer);
        layer.TWainParams.ShowSourceUI = false;
    }
    void TearDown() override {
        layer.TWainParams.FreeResources();
        SetAcquireSource(nullptr);
        ForgetSaneTestConfig(dir);
    }

    // What scanimage prints; the command must succeed.
    std::string Output(const std::string& arguments) {
        const std::string command = "SANE_CONFIG_DIR=" + dir.string() + " scanimage " + arguments;
        zt_test::RequireToolOf(command);
        std::string out;
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
        char buffer[512];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        if (pclose(pipe) != 0) throw std::runtime_error("fixture command failed: " + command);
        return out;
    }
    // scanimage's scan of test:0 with options: width, height and the bytes after the header.
    struct Pnm {
        int32_t width = 0, height = 0;
        std::vector<uint8_t> data;
    };
    Pnm Scan(const std::string& options) {
        const fs::path out = dir / "oracle.pnm";
        zt_test::RunRequired("SANE_CONFIG_DIR=" + dir.string() + " scanimage -d test:0 " + options +
                             " --format=pnm -o " + out.string());
        const std::vector<uint8_t> all = FileBytes(out);
        // "P6", width, height and maxval, with comments between, then one white space.
        size_t at = 0;
        auto token = [&] {
            for (;;) {
                while (at < all.size() && std::isspace(all[at])) ++at;
                if (at >= all.size() || all[at] != '#') break;
                while (at < all.size() && all[at] != '\n') ++at;
            }
            std::string t;
            while (at < all.size() && !std::isspace(all[at])) t += static_cast<char>(all[at++]);
            return t;
        };
        Pnm p;
        token();
        p.width = std::stoi(token());
        p.height = std::stoi(token());
        token();
        p.data.assign(all.begin() + static_cast<ptrdiff_t>(at + 1), all.end());
        return p;
    }

    fs::path dir;
    TSaneBackend sane;
    TScannerAcquire layer{&sane};
};

}  // namespace

// The list as scanimage lists the test device: names, vendor and model, a virtual device
// (a scanner to the list), and the library's version.
TEST_F(WiaOnSane, TheDeviceListIsScanimages) {
    const std::string listed = Output("-f \"%d|%v|%m|%t%n\"");
    const std::string version = Output("-V");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(version, m, std::regex("backend version ([0-9.]+)"))) << version;
    TImvoraIO io;
    TIEWia& wia = io.WiaParams();
    wia.FillDeviceList();
    std::string ours;
    for (int32_t i = 0; i < wia.DeviceCount(); ++i) {
        const TIEWiaDeviceInfo& d = *wia.GetDeviceInfo(i);
        ours += d.DeviceId + "|" + d.VendDesc + "|" + d.DeviceName.substr(d.VendDesc.size() + 1) + "|virtual device\n";
        EXPECT_EQ(d.DeviceKind, 0);
        EXPECT_EQ(d.DriverVersion, m[1].str());
        EXPECT_EQ(d.ServerName, "local");
    }
    EXPECT_EQ(ours, listed);
    EXPECT_EQ(wia.DeviceCount(), 2);
}

// The test device's places are scanimage's "--source" choices; its feeder holds ten sheets.
TEST_F(WiaOnSane, TheFeedersItemScansEverySheet) {
    const std::string help = Output("-d test:0 --help");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(help, m, std::regex("--source ([^\\[]+) \\[")));
    TImvoraIO io;
    TIEWia& wia = io.WiaParams();
    ASSERT_TRUE(wia.ConnectDevice(0));
    std::string places;
    for (const auto& item : wia.Root()->Children) places += (places.empty() ? "" : "|") + item->Name;
    EXPECT_EQ(places, m[1].str());
    ASSERT_TRUE(wia.SetItemPropertyInt(WIA_IPS_XRES, 10));
    int32_t pages = 0;
    io.OnAcquireBitmap = [&](TObject*, TIEBitmap*, bool&) { ++pages; };
    TIEBitmap received;
    wia.ReceivingBitmap = &received;
    ASSERT_TRUE(wia.Transfer(LastWiaImageItem(wia.Root()), true));
    EXPECT_EQ(pages, 10);
    EXPECT_GT(received.Width(), 0);
}

// Property writes land on the device's options: the scan that follows is scanimage's with
// the same settings, byte for byte, and so is the dump of its data.
TEST_F(WiaOnSane, PropertyWritesSetTheScanAndTheDumpHoldsItsData) {
    const Pnm oracle = Scan("--mode Color --resolution 40 -l 10 -t 5 -x 30.48 -y 50.8");
    TImvoraIO io;
    io.SetNativePixelFormat(true);
    TIEWia& wia = io.WiaParams();
    const fs::path dump = dir / "dump.raw";
    wia.RawDumpFileName = dump.string();
    EXPECT_TRUE(wia.SetItemPropertyInt(WIA_IPA_DATATYPE, 3));
    EXPECT_TRUE(wia.SetItemPropertyInt(WIA_IPS_XRES, 40));
    EXPECT_TRUE(wia.SetItemPropertyInt(WIA_IPS_YRES, 40));
    EXPECT_TRUE(wia.SetItemProperty(WIA_IPS_XPOS, 15.748));  // 10 mm
    EXPECT_TRUE(wia.SetItemProperty(WIA_IPS_YPOS, 7.874));   // 5 mm
    EXPECT_TRUE(wia.SetItemPropertyInt(WIA_IPS_XEXTENT, 48));  // 30.48 mm
    EXPECT_TRUE(wia.SetItemPropertyInt(WIA_IPS_YEXTENT, 80));  // 50.8 mm
    EXPECT_TRUE(wia.SetItemPropertyInt(WIA_IPA_DEPTH, 24));
    // What the device does not have or refuses.
    EXPECT_FALSE(wia.SetItemPropertyInt(WIA_IPA_DATATYPE, 0));  // no line art
    EXPECT_FALSE(wia.SetItemPropertyInt(WIA_IPA_DEPTH, 25));
    EXPECT_FALSE(wia.SetItemPropertyInt(WIA_IPS_BRIGHTNESS, 10));
    EXPECT_FALSE(wia.SetItemPropertyInt(4242, 1));
    EXPECT_FALSE(wia.SetItemProperty(WIA_IPS_XRES, std::string("40")));
    TIEBitmap received;
    wia.ReceivingBitmap = &received;
    ASSERT_TRUE(wia.Transfer());
    EXPECT_EQ(received.Width(), oracle.width);
    EXPECT_EQ(received.Height(), oracle.height);
    const std::vector<uint8_t> dumped = FileBytes(dump);
    ASSERT_EQ(dumped.size(), oracle.data.size());
    size_t firstDiff = 0;
    while (firstDiff < dumped.size() && dumped[firstDiff] == oracle.data[firstDiff]) ++firstDiff;
    EXPECT_EQ(firstDiff, dumped.size());
    EXPECT_EQ(wia.XResolution(), 40);

    // The feeder chosen by the document-handling property, and back to the glass.
    ASSERT_TRUE(wia.SetItemPropertyInt(WIA_DPS_DOCUMENT_HANDLING_SELECT, FEEDER, wia.Root()));
    EXPECT_TRUE(layer.TWainParams.Caps.FeederEnabled);
    EXPECT_FALSE(wia.SetItemPropertyInt(WIA_DPS_DOCUMENT_HANDLING_SELECT, FEEDER | DUPLEX, wia.Root()));
    EXPECT_FALSE(wia.SetItemPropertyInt(WIA_DPS_DOCUMENT_HANDLING_SELECT, FEEDER | FLATBED, wia.Root()));
    ASSERT_TRUE(wia.SetItemPropertyInt(WIA_DPS_DOCUMENT_HANDLING_SELECT, FLATBED, wia.Root()));
    EXPECT_FALSE(layer.TWainParams.Caps.FeederEnabled);
}
