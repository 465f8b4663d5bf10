#include "io/editor/picture_loader.h"
#include "io/editor/bitmap_stream_swap.h"
#include "io/picture_size.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/codecs/camera_raw_util.h"

#include "imaging/ie_bitmap.h"
#include "io/icc.h"
#include "io/imvora_io.h"
#include "io/io_params.h"
#include "platform/ini_file.h"
#include "platform/streams.h"
#include "shell/services/app_paths.h"
#include "tests/editor_io/editor_io_test_util.h"
#include "tests/test_tools.h"
#include "tests/upright_photos.h"

namespace {

// The program's ini file on a private file for one test, and no RAW form unless a test
// sets one.
class RawOptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fIni = std::make_unique<TIniFile>(fFolder.File("zv.ini"));
        IniFile = fIni.get();
    }
    void TearDown() override {
        IniFile = nullptr;
        SetRawImportFormHook({});
    }
    void Store(int32_t h, double red, double blue, int32_t denoising) {
        fIni->WriteInteger("RawImport_General", "HighLightsRecovery", h);
        fIni->WriteFloat("RawImport_General", "ChromaticAberration_Red", red);
        fIni->WriteFloat("RawImport_General", "ChromaticAberration_Blue", blue);
        fIni->WriteInteger("RawImport_General", "Denoising", denoising);
    }
    TTestFolder fFolder;
    std::unique_ptr<TIniFile> fIni;
};

struct OptionCase {
    int32_t h;
    double red, blue;
    int32_t denoising;
    const char* text;
};

TEST_F(RawOptionsTest, OptionTextCarriesBothScalesWithAFullStopInAnyLocale) {
    const OptionCase cases[] = {
        {2, 0.999, 1.001, 100, "-H 2 -C 0.9990 1.0010 -n 100"},
        {-1, -1.0, -1.0, -1, ""},
        {0, -1.0, -1.0, -1, "-H 0"},
        // One scale alone: the other goes as 1.0, never as blanks.
        {-1, -1.0, 1.001, -1, "-C 1.0000 1.0010"},
        {-1, 0.999, -1.0, 1000, "-C 0.9990 1.0000 -n 1000"},
    };
    const zt_test::TDecimalCommaLocale german;
    for (const OptionCase& c : cases) {
        Store(c.h, c.red, c.blue, c.denoising);
        std::string options = "stale";
        BuildRawImportOptionString(*fIni, options);
        EXPECT_EQ(options, c.text) << c.h << " " << c.red << " " << c.blue << " " << c.denoising;
    }
}

TEST_F(RawOptionsTest, OnlyRawFilesAskAndConfirmedOrKeptSettingsGiveTheText) {
    Store(2, -1.0, -1.0, -1);
    int shown = 0;
    bool answer = false;
    SetRawImportFormHook([&] { ++shown; return answer; });
    std::string options = "stale";

    // Any other file never touches the ini file.
    AskRawImportOptions("/pictures/photo.jpg", options);
    EXPECT_EQ(options, "");
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(fIni->ReadString("Current_File", "Name", "none"), "none");

    AskRawImportOptions("/pictures/shot.Nef", options);  // cancelled
    EXPECT_EQ(options, "");
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(fIni->ReadString("Current_File", "Name", ""), "/pictures/shot.Nef");

    answer = true;
    AskRawImportOptions("/pictures/shot.CR2", options);
    EXPECT_EQ(options, "-H 2");
    EXPECT_EQ(shown, 2);

    // Kept settings: no form, and the decoder still gets them.
    fIni->WriteBool("RawImport_General", "Keep_Settings", true);
    AskRawImportOptions("/pictures/shot.dng", options);
    EXPECT_EQ(options, "-H 2");
    EXPECT_EQ(shown, 2);
}

TEST(RawImportParams, SetTheDecoderSwitchesAndKeepOldExtraParamsForAnEmptyText) {
    TIOParamsVals params;
    params.RAW_EXTRAPARAMS = "-H 1";
    SetRawImportParams(params, "", true, true);
    EXPECT_EQ(params.RAW_EXTRAPARAMS, "-H 1");
    EXPECT_TRUE(params.RAW_QUICKINTERPOLATE);
    EXPECT_TRUE(params.RAW_HALFSIZE);
    EXPECT_TRUE(params.RAW_USECAMERAWB);
    EXPECT_FALSE(params.RAW_USEAUTOWB || params.RAW_FOURCOLORRGB || params.RAW_AUTOADJUSTCOLORS);
    SetRawImportParams(params, "-n 100", false, false);
    EXPECT_EQ(params.RAW_EXTRAPARAMS, "-n 100");
    EXPECT_FALSE(params.RAW_QUICKINTERPOLATE || params.RAW_HALFSIZE);
}

TEST(OpenPictureFile, GivesA24BitBitmapAndTheResolution) {
    TTestFolder folder;
    const std::string file = folder.File("p.png");
    zt_test::RunRequired("convert -size 7x5 xc:'rgb(10,20,30)' -units PixelsPerInch -density 150 " + Quoted(file));
    TBitmap bitmap;
    int32_t dpi = 0;
    OpenPictureFile(bitmap, 0, file, dpi, "");
    EXPECT_EQ(bitmap.PixelFormat(), pf24bit);
    EXPECT_EQ(bitmap.Width(), 7);
    EXPECT_EQ(bitmap.Height(), 5);
    EXPECT_EQ(dpi, 150);
    const uint8_t* p = PixelOf(bitmap, 6, 4);
    EXPECT_EQ(p[0], 30);
    EXPECT_EQ(p[1], 20);
    EXPECT_EQ(p[2], 10);

    TBitmap viaLoader;
    LoadPictureToBitmap(viaLoader, file, "");
    EXPECT_EQ(viaLoader.PixelFormat(), pf24bit);
    EXPECT_EQ(viaLoader.Width(), 7);
}

// JPEGs are decoded straight into the bitmap: every kind gives the bytes and resolution of
// the decode into a picture of the library's own and its copy (ImageMagick makes the files).
TEST(OpenPictureFile, AJpegGivesTheBytesOfTheDecodeIntoTheLibrarysPicture) {
    TTestFolder folder;
    const std::vector<std::pair<std::string, std::string>> kinds = {
        {"colour.jpg", "-size 61x37 plasma:fractal -quality 90 -units PixelsPerInch -density 200"},
        {"grey.jpg", "-size 33x20 gradient:black-white -colorspace Gray -quality 85"},
        {"cmyk.jpg", "-size 17x9 plasma:fractal -colorspace CMYK -quality 90"},
        {"progressive.jpg", "-size 40x41 plasma:fractal -interlace JPEG -sampling-factor 1x1 -quality 75"},
        {"named.png", "-size 12x7 plasma:fractal -quality 90 jpg:"},  // a JPEG under another name
    };
    for (const auto& [name, how] : kinds) {
        const std::string file = folder.File(name);
        const std::string target = how.ends_with("jpg:") ? "" : " ";
        zt_test::RunRequired("convert " + how + target + Quoted(file));
        TBitmap direct;
        int32_t dpi = 0;
        bool transparent = true;
        OpenPictureFile(direct, 0, file, dpi, "", -1, &transparent);

        TBitmap copied;
        int32_t copiedDpi = 0;
        {
            TIEBitmap picture;
            TImvoraIO io;
            io.SetAttachedIEBitmap(&picture);
            io.Params().GetOutputICCProfile()->LoadSRGB();
            io.Params().ApplyICC = ApplyICCOnLoad ? 1 : 0;
            io.LoadFromFile(file);
            ASSERT_FALSE(io.Aborting()) << name;
            picture.SetPixelFormat(ie24RGB);
            copiedDpi = io.Params().DPIX();
            picture.CopyToTBitmap(&copied);
        }
        ASSERT_EQ(direct.PixelFormat(), pf24bit) << name;
        ASSERT_EQ(direct.Width(), copied.Width()) << name;
        ASSERT_EQ(direct.Height(), copied.Height()) << name;
        EXPECT_EQ(dpi, copiedDpi) << name;
        EXPECT_FALSE(transparent) << name;
        for (int32_t y = 0; y < direct.Height(); ++y)
            ASSERT_TRUE(std::equal(direct.ScanLine(y), direct.ScanLine(y) + 3 * direct.Width(), copied.ScanLine(y)))
                << name << " row " << y;
    }
}

// A camera photo stored turned is loaded upright, as a viewer that honours its orientation
// shows it (ImageMagick's -auto-orient): a JPEG by its EXIF orientation (decoded straight into
// the bitmap, or through the library's picture by LoadPictureToBitmap), a TIFF by its own tag.
TEST(OpenPictureFile, EveryLoadGivesACameraPhotoUprightByItsOrientation) {
    using namespace zt_test;
    TTestFolder folder;
    const auto asShown = [](const TBitmap& b) {
        TShownPicture p;
        p.Width = b.Width();
        p.Height = b.Height();
        for (int32_t y = 0; y < b.Height(); ++y)
            for (int32_t x = 0; x < b.Width(); ++x) {
                const uint8_t* bgr = PixelOf(b, x, y);
                p.Rgb.insert(p.Rgb.end(), {bgr[2], bgr[1], bgr[0]});
            }
        return p;
    };
    for (const int orientation : kCameraOrientations)
        for (const char* ext : {".jpg", ".tif"}) {
            const std::string file = folder.File("photo" + std::to_string(orientation) + ext);
            MakeCameraPhoto(file, orientation);
            SCOPED_TRACE(file);
            const TShownPicture seen = ShownByViewer(file);
            ASSERT_EQ(seen.Width, 48);
            TBitmap opened, loaded;
            int32_t dpi = 0;
            OpenPictureFile(opened, 0, file, dpi, "");
            LoadPictureToBitmap(loaded, file, "");
            EXPECT_EQ(dpi, 300);
            for (const TBitmap* b : {&opened, &loaded}) {
                ASSERT_EQ(b->Width(), 48);
                ASSERT_EQ(b->Height(), 64);
                EXPECT_LT(MeanDifference(asShown(*b), seen), 2.0);
            }
        }
}

TEST(OpenPictureFile, HonoursThePageIndex) {
    TTestFolder folder;
    const std::string file = folder.File("pages.gif");
    zt_test::RunRequired("convert -size 4x4 xc:red xc:lime xc:blue " + Quoted(file));
    TBitmap bitmap;
    int32_t dpi = 0;
    OpenPictureFile(bitmap, 2, file, dpi, "");
    const uint8_t* p = PixelOf(bitmap, 1, 1);
    EXPECT_EQ(p[0], 255);  // blue
    EXPECT_EQ(p[2], 0);
}

TEST(OpenPictureFile, AnUnreadableFileIsReportedAndTheBitmapKept) {
    TTestFolder folder;
    WriteFileBytes(folder.File("noise.xyz"), {1, 2, 3, 4, 5, 6, 7, 8});
    WriteFileBytes(folder.File("cut.png"), {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0});
    for (const std::string name : {"noise.xyz", "cut.png", "missing.jpg", "unclaimed.nef"}) {
        TBitmap bitmap;
    SolidBitmap(bitmap, 3, 2, 1, 2, 3);
        int32_t dpi = 0;
        EXPECT_ANY_THROW(OpenPictureFile(bitmap, 0, folder.File(name), dpi, "")) << name;
        EXPECT_ANY_THROW(LoadPictureToBitmap(bitmap, folder.File(name), "")) << name;
        EXPECT_EQ(bitmap.Width(), 3) << name;
        EXPECT_EQ(PixelOf(bitmap, 0, 0)[2], 3) << name;
    }
    TBitmap bitmap;
    int32_t dpi = 0;
    EXPECT_THROW(OpenPictureFile(bitmap, 0, folder.File("noise.xyz"), dpi, ""), EPictureNotLoaded);
}

// Cameras the RAW reader recognises but whose format constants the program lacks (the
// Foveon colour curves, the Canon compressed tables, the Rollei extraction, the Kodak DC40
// code lists): the user is told the camera is not supported, also where the file's extension
// (".rdc", ".kdc") is none of the RAW extensions. A RAW file that is cut short, one of a camera
// the reader decodes but whose data is missing, and a JPEG with a camera's EXIF header are
// still damaged.
TEST(OpenPictureFile, ACameraItCannotDecodeIsRefusedAsUnsupportedNotAsDamaged) {
    const TRawFixtures& fx = TRawFixtures::Get();
    const auto Refusal = [](const std::string& file) {
        TBitmap bitmap;
        int32_t dpi = 0;
        try {
            OpenPictureFile(bitmap, 0, file, dpi, "");
        } catch (const EPictureNotLoaded& e) {
            return e.Message();
        }
        return std::string("opened");
    };
    struct Case {
        const char* file;
        const char* camera;
    };
    for (const Case c : {Case{"sigma.x3f", "SIGMA SD10"}, Case{"canon.crw", "Canon PowerShot G2"},
                         Case{"rollei.rdc", "Rollei d530flex"}, Case{"kodak_dc50.kdc", "Kodak KODAK DC50 ZOOM DIGITAL CAMERA"}})
        EXPECT_EQ(Refusal(fx.File(c.file)), "Cannot open the picture \"" + fx.File(c.file) + "\": its camera, " +
                                                 c.camera +
                                                 ", is not supported: its RAW format cannot be decoded by this program.");
    TTestFolder folder;
    std::vector<uint8_t> cut = fx.Bytes("nikon.nef");
    cut.resize(cut.size() / 3);
    WriteFileBytes(folder.File("cut.nef"), cut);
    for (const std::string& damaged : {folder.File("cut.nef"), fx.File("kodak_dc120.kdc"), fx.File("plain_exif.jpg")})
        EXPECT_EQ(Refusal(damaged), "Cannot read the picture \"" + damaged + "\": its format is unknown or it is damaged.");
}

// A RAW file the reader decodes opens by its content, whatever its extension: a Kodak DC120
// frame (an EXIF header like a JPEG's, then the sensor rows) as ".kdc", its own extension,
// which is none of the RAW ones, and renamed ".dcr", which is; both give the same picture.
TEST(OpenPictureFile, ARawFileOpensByItsContentWhateverItsExtension) {
    const TRawFixtures& fx = TRawFixtures::Get();
    TTestFolder folder;
    const std::vector<uint8_t> frame = fx.Bytes("kodak_dc120_frame.kdc");
    std::vector<TBitmap> opened(2);
    const char* names[] = {"dc120.kdc", "dc120.dcr"};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(names[i]);
        WriteFileBytes(folder.File(names[i]), frame);
        int32_t dpi = 0;
        ASSERT_NO_THROW(OpenPictureFile(opened[i], 0, folder.File(names[i]), dpi, ""));
        EXPECT_GT(opened[i].Width(), 800);
        EXPECT_GT(opened[i].Height(), 900);
    }
    ASSERT_EQ(opened[0].Width(), opened[1].Width());
    ASSERT_EQ(opened[0].Height(), opened[1].Height());
    for (int32_t y = 0; y < opened[0].Height(); y += 97)
        EXPECT_EQ(0, std::memcmp(opened[0].ScanLine(y), opened[1].ScanLine(y), size_t{3} * opened[0].Width())) << y;
}

// An uncompressed 64 x 48 RGB TIFF whose directory comes before its one strip, as scanners and
// cameras write them (a cut file then keeps its directory and loses rows).
std::vector<uint8_t> TiffWithDirectoryFirst() {
    std::vector<uint8_t> t = {'I', 'I', 42, 0, 8, 0, 0, 0};
    const auto put16 = [&](uint32_t v) { t.insert(t.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    const auto put32 = [&](uint32_t v) { t.insert(t.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); };
    constexpr uint32_t kEntries = 9, kBits = 8 + 2 + kEntries * 12 + 4, kData = kBits + 6, kSize = 64 * 48 * 3;
    put16(kEntries);
    const uint32_t entries[kEntries][4] = {{256, 4, 1, 64},    {257, 4, 1, 48}, {258, 3, 3, kBits},
                                           {259, 3, 1, 1},     {262, 3, 1, 2},  {273, 4, 1, kData},
                                           {277, 3, 1, 3},     {278, 4, 1, 48}, {279, 4, 1, kSize}};
    for (const auto& e : entries) {
        put16(e[0]);
        put16(e[1]);
        put32(e[2]);
        if (e[1] == 3 && e[2] == 1) {
            put16(e[3]);
            put16(0);
        } else {
            put32(e[3]);
        }
    }
    put32(0);
    for (int i = 0; i < 3; ++i) put16(8);
    for (uint32_t i = 0; i < kSize; ++i) t.push_back(static_cast<uint8_t>(i * 7));
    return t;
}

// A picture file cut short, as a broken download or copy leaves it, is refused as damaged, an
// uncompressed TIFF as the other formats: no picture with black rows opens without a word.
// The BMP, PNG and JPEG come from ImageMagick: convert -size 64x48 gradient:red-blue <file>.
TEST(OpenPictureFile, ACutPictureIsRefusedAsDamagedInEveryFormat) {
    TTestFolder folder;
    {
        const std::string whole = folder.File("whole.tif");
        WriteFileBytes(whole, TiffWithDirectoryFirst());
        TBitmap bitmap;
        int32_t dpi = 0;
        OpenPictureFile(bitmap, 0, whole, dpi, "");
        EXPECT_EQ(bitmap.Width(), 64);
        EXPECT_EQ(bitmap.Height(), 48);
        EXPECT_EQ(PixelOf(bitmap, 63, 47)[2], static_cast<uint8_t>((64 * 48 - 1) * 3 * 7));
    }
    for (const char* name : {"cut.tif", "cut.bmp", "cut.png", "cut.jpg"}) {
        SCOPED_TRACE(name);
        const std::string file = folder.File(name);
        if (std::string(name) == "cut.tif")
            WriteFileBytes(file, TiffWithDirectoryFirst());
        else
            zt_test::RunRequired("convert -size 64x48 gradient:red-blue " + Quoted(file));
        std::vector<uint8_t> bytes = ReadFileBytes(file);
        bytes.resize(bytes.size() * 2 / 3);
        WriteFileBytes(file, bytes);
        TBitmap bitmap;
        int32_t dpi = 0;
        try {
            OpenPictureFile(bitmap, 0, file, dpi, "");
            ADD_FAILURE() << "opened";
        } catch (const EPictureNotLoaded& e) {
            EXPECT_EQ(e.Message(), "Cannot read the picture \"" + file + "\": its format is unknown or it is damaged.");
        }
    }
}

TEST(OpenPictureFile, APictureLargerThanTheMemoryIsRefusedAsTooLargeNotAsDamaged) {
    TTestFolder folder;
    const std::string file = folder.File("wide.png");
    zt_test::RunRequired("convert -size 600x500 xc:red PNG24:" + Quoted(file));
    struct Limit {
        int64_t bytes;
        bool refused;
    };
    // 600 x 500 at 3 bytes a pixel, held twice, needs 1800000 bytes: one byte less refuses it.
    for (const Limit limit : {Limit{1799999, true}, Limit{1800000, false}}) {
        IESetPictureMemoryLimit(limit.bytes);
        TBitmap bitmap;
        int32_t dpi = 0;
        std::string message;
        try {
            OpenPictureFile(bitmap, 0, file, dpi, "");
        } catch (const EPictureNotLoaded& e) {
            message = e.Message();
        }
        IESetPictureMemoryLimit(0);
        if (limit.refused)
            EXPECT_EQ(message, "Cannot open the picture \"" + file +
                                   "\": at 600 x 500 pixels it is too large for the memory of this computer.");
        else
            EXPECT_EQ(bitmap.Width(), 600) << message;
    }
}

// A small 1-bit fax file may claim a picture the editor cannot hold: its reader's 1-bit
// buffer fits, and so does one 24-bit copy, but the editor holds the picture as 24-bit rows
// twice over while it takes it. Such a file is refused as too large by the reader's own
// check, before the reader allocates anything; one byte more of memory opens it. Made with
// ImageMagick: a 2000 x 2000 bilevel picture with a diagonal line, Group 4 TIFF and 1-bit PNG.
TEST(OpenPictureFile, AOneBitPictureIsCheckedAsTheEditorHoldsItBeforeAnythingIsAllocated) {
    TTestFolder folder;
    const std::string tif = folder.File("fax.tif"), png = folder.File("fax.png");
    const std::string picture = "-size 2000x2000 xc:white -fill black -draw 'line 0,0 1999,1999' -monochrome ";
    zt_test::RunRequired("convert " + picture + "-compress Group4 " + Quoted(tif));
    zt_test::RunRequired("convert " + picture + "-define png:bit-depth=1 -define png:color-type=0 " + Quoted(png));
    struct TLimitBack {
        ~TLimitBack() { IESetPictureMemoryLimit(0); }
    } back;
    constexpr int64_t kHeld = int64_t{2000} * 2000 * 3 * 2;  // 24-bit rows, twice
    for (const std::string& file : {tif, png}) {
        SCOPED_TRACE(file);
        // The reader alone, as the editor has it read: the bitmap is never allocated.
        IESetPictureMemoryLimit(kHeld - 1);
        {
            TIEBitmap bitmap;
            TImvoraIO io;
            io.SetAttachedIEBitmap(&bitmap);
            const TPictureHoldScope held(24, 2);
            io.LoadFromFile(file);
            EXPECT_TRUE(io.Aborting());
            EXPECT_EQ(bitmap.Width(), 0);
            EXPECT_EQ(io.Params().WIDTH, 2000);
        }
        TBitmap bitmap;
        int32_t dpi = 0;
        std::string message;
        try {
            OpenPictureFile(bitmap, 0, file, dpi, "");
        } catch (const EPictureNotLoaded& e) {
            message = e.Message();
        }
        EXPECT_EQ(message, "Cannot open the picture \"" + file +
                               "\": at 2000 x 2000 pixels it is too large for the memory of this computer.");
        EXPECT_TRUE(bitmap.Empty());
        IESetPictureMemoryLimit(kHeld);
        OpenPictureFile(bitmap, 0, file, dpi, "");
        ASSERT_EQ(bitmap.Width(), 2000);
        EXPECT_EQ(bitmap.ScanLine(1000)[3 * 1000], 0);     // on the line
        EXPECT_EQ(bitmap.ScanLine(1000)[3 * 10], 255);     // beside it
    }
}

// The bytes this process has read so far, by the system's count.
int64_t BytesReadSoFar() {
    const std::string io = CommandText("grep rchar /proc/" + std::to_string(::getpid()) + "/io");
    return std::stoll(io.substr(io.find(' ') + 1));
}

// A huge file that is no picture is refused without being read to its end, whatever its
// name claims: a 20 GB sparse file of zeros (it takes no room on the disk) is given up
// after a few MB at most.
TEST(OpenPictureFile, AHugeFileThatIsNoPictureIsRefusedWithoutBeingReadWhole) {
    TTestFolder folder;
    for (const std::string ext : {".jpg", ".pgm"}) {
        SCOPED_TRACE(ext);
        const std::string file = folder.File("huge" + ext);
        std::ofstream(file).close();
        std::filesystem::resize_file(file, int64_t{20} << 30);
        const int64_t before = BytesReadSoFar();
        TBitmap bitmap;
        int32_t dpi = 0;
        EXPECT_THROW(OpenPictureFile(bitmap, 0, file, dpi, ""), EPictureNotLoaded);
        EXPECT_LT(BytesReadSoFar() - before, int64_t{64} << 20);
        std::filesystem::remove(file);
    }
}

// The first look at a large JPEG: the strongest reduction that still fills the box (the
// picture standing either way) gives exactly djpeg's scaled decode, with the size and
// resolution the whole open gives; one pixel more of box takes the next weaker reduction.
TEST(OpenReducedJpeg, GivesLibjpegsScaledDecodeJustLargeEnoughForTheBox) {
    TTestFolder folder;
    const std::string photo = folder.File("photo.jpg"), odd = folder.File("odd.jpg"), grey = folder.File("grey.jpg");
    zt_test::RunRequired("convert -size 800x600 plasma:fractal -quality 90 -units PixelsPerInch -density 240 " +
                         Quoted(photo));
    zt_test::RunRequired("convert -size 1001x667 plasma:fractal -quality 85 " + Quoted(odd));
    zt_test::RunRequired("convert -size 640x480 gradient:black-white -colorspace Gray -quality 90 " + Quoted(grey));
    struct Case {
        const std::string* file;
        int32_t boxWidth, boxHeight;
        int32_t divisor;  // 1: no first look
    };
    const Case cases[] = {
        {&photo, 200, 150, 4},  // fitted exactly a quarter of each side
        {&photo, 201, 150, 4},  // the other side still limits
        {&photo, 201, 151, 2},  // one pixel more each way: a quarter would be stretched
        {&photo, 100, 75, 8},
        {&photo, 101, 76, 4},
        {&photo, 400, 300, 2},
        {&photo, 401, 301, 1},
        {&photo, 150, 200, 4},  // upright it may stand 600 x 800: 150 / 600 is a quarter too
        {&photo, 151, 201, 2},
        {&odd, 250, 166, 4},  // 251 x 167: libjpeg rounds each side up
        {&grey, 160, 120, 4},
        {&photo, 0, 150, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.file + " in " + std::to_string(c.boxWidth) + " x " + std::to_string(c.boxHeight));
        TBitmap reduced;
        SolidBitmap(reduced, 2, 2, 1, 2, 3);
        int32_t width = -1, height = -1, dpi = -1;
        const bool shown = OpenReducedJpeg(reduced, *c.file, c.boxWidth, c.boxHeight, width, height, dpi);
        TBitmap whole;
        int32_t wholeDpi = 0;
        OpenPictureFile(whole, 0, *c.file, wholeDpi, "");
        if (c.divisor == 1) {
            EXPECT_FALSE(shown);
            EXPECT_EQ(reduced.Width(), 2);
            EXPECT_EQ(width, -1);
            continue;
        }
        ASSERT_TRUE(shown);
        EXPECT_EQ(width, whole.Width());
        EXPECT_EQ(height, whole.Height());
        EXPECT_EQ(dpi, wholeDpi);
        EXPECT_EQ(reduced.PixelFormat(), pf24bit);
        // djpeg of the same libjpeg: "djpeg -scale 1/N -pnm".
        const TRgbaPicture expected = Djpeg(*c.file, "-scale 1/" + std::to_string(c.divisor));
        TRgbaPicture got;
        got.width = reduced.Width();
        got.height = reduced.Height();
        for (int32_t y = 0; y < got.height; ++y)
            for (int32_t x = 0; x < got.width; ++x) {
                const uint8_t* p = PixelOf(reduced, x, y);
                got.rgba.insert(got.rgba.end(), {p[2], p[1], p[0], 255});
            }
        EXPECT_TRUE(SamePixels(got, expected));
        if (c.file == &photo) {
            EXPECT_EQ(dpi, 240);
        }
    }
}

// A camera photo stored sideways: the first look stands as the open's picture stands, with
// its size, and shows the same picture reduced (each 4 x 4 block of the whole averaged).
TEST(OpenReducedJpeg, StandsAsTheOpenedPictureStands) {
    TTestFolder folder;
    const std::string photo = folder.File("sideways.jpg");
    zt_test::RunRequired("convert -size 900x600 plasma:fractal -quality 95 " + Quoted(photo));
    zt_test::RunRequired("exiftool -q -overwrite_original -n -Orientation=6 " + Quoted(photo));
    TBitmap whole;
    int32_t wholeDpi = 0;
    OpenPictureFile(whole, 0, photo, wholeDpi, "");
    TBitmap reduced;
    int32_t width = 0, height = 0, dpi = 0;
    ASSERT_TRUE(OpenReducedJpeg(reduced, photo, 225, 225, width, height, dpi));
    EXPECT_EQ(width, whole.Width());
    EXPECT_EQ(height, whole.Height());
    ASSERT_EQ(reduced.Width(), (whole.Width() + 3) / 4);
    ASSERT_EQ(reduced.Height(), (whole.Height() + 3) / 4);
    double difference = 0;
    for (int32_t y = 0; y < reduced.Height(); ++y)
        for (int32_t x = 0; x < reduced.Width(); ++x)
            for (int32_t c = 0; c < 3; ++c) {
                int32_t sum = 0;
                for (int32_t v = 0; v < 4; ++v)
                    for (int32_t u = 0; u < 4; ++u) sum += PixelOf(whole, 4 * x + u, 4 * y + v)[c];
                difference += std::abs(sum / 16.0 - PixelOf(reduced, x, y)[c]);
            }
    EXPECT_LE(difference / (3.0 * reduced.Width() * reduced.Height()), 4.0);
}

// Only JPEGs that the open can read get a first look: other formats and missing files give
// none, a picture the memory cannot hold gives none (its open says why), and data cut short
// is refused as the open refuses it.
TEST(OpenReducedJpeg, OtherFilesGetNoneAndDamageIsRefusedAsTheOpenRefusesIt) {
    TTestFolder folder;
    const std::string png = folder.File("p.png"), jpeg = folder.File("p.jpg"), cut = folder.File("cut.jpg");
    zt_test::RunRequired("convert -size 800x600 plasma:fractal " + Quoted(png));
    zt_test::RunRequired("convert -size 800x600 plasma:fractal -quality 90 " + Quoted(jpeg));
    std::vector<uint8_t> bytes = ReadFileBytes(jpeg);
    bytes.resize(bytes.size() / 2);
    WriteFileBytes(cut, bytes);
    TBitmap reduced;
    int32_t width = 0, height = 0, dpi = 0;
    EXPECT_FALSE(OpenReducedJpeg(reduced, png, 100, 75, width, height, dpi));
    EXPECT_FALSE(OpenReducedJpeg(reduced, folder.File("missing.jpg"), 100, 75, width, height, dpi));
    EXPECT_TRUE(reduced.Empty());
    {
        // 800 x 600 at 3 bytes a pixel, held twice, needs 2880000 bytes: one byte less refuses
        // the first look.
        struct TLimitBack {
            ~TLimitBack() { IESetPictureMemoryLimit(0); }
        } back;
        IESetPictureMemoryLimit(2879999);
        EXPECT_FALSE(OpenReducedJpeg(reduced, jpeg, 100, 75, width, height, dpi));
        IESetPictureMemoryLimit(2880000);
        EXPECT_TRUE(OpenReducedJpeg(reduced, jpeg, 100, 75, width, height, dpi));
    }
    TBitmap whole;
    std::string openSays, firstLookSays;
    try {
        OpenPictureFile(whole, 0, cut, dpi, "");
    } catch (const EPictureNotLoaded& e) {
        openSays = e.Message();
    }
    try {
        OpenReducedJpeg(reduced, cut, 100, 75, width, height, dpi);
    } catch (const EPictureNotLoaded& e) {
        firstLookSays = e.Message();
    }
    EXPECT_FALSE(openSays.empty());
    EXPECT_EQ(firstLookSays, openSays);
}

TEST(PngWithAlpha, AlphaBecomesTheTransparencyByteAndOtherPngsGiveNothing) {
    TTestFolder folder;
    struct Case {
        const char* name;
        const char* make;  // convert arguments before the file
        bool alpha;
    };
    const Case cases[] = {
        {"rgba.png", "-size 3x2 xc:'rgba(200,100,50,0.2)' PNG32:", true},
        {"rgba16.png", "-size 3x2 xc:'rgba(200,100,50,0.2)' -depth 16 PNG64:", true},
        {"palette.png", "-size 3x2 xc:'rgb(200,100,50)' -alpha set -fill none -draw 'color 0,0 point' PNG8:", true},
        {"rgb.png", "-size 3x2 xc:'rgb(200,100,50)' PNG24:", false},
    };
    for (const Case& c : cases) {
        const std::string file = folder.File(c.name);
        zt_test::RunRequired(std::string("convert ") + c.make + Quoted(file));
        TBitmap bitmap;
    SolidBitmap(bitmap, 1, 1, 0, 0, 0);
        LoadPngWithAlpha(bitmap, file);
        if (!c.alpha) {
            EXPECT_TRUE(bitmap.Empty()) << c.name;
            continue;
        }
        ASSERT_EQ(bitmap.PixelFormat(), pf32bit) << c.name;
        ASSERT_EQ(bitmap.Width(), 3) << c.name;
        const uint8_t* p = PixelOf(bitmap, 2, 1);
        EXPECT_EQ(p[0], 50) << c.name;
        EXPECT_EQ(p[1], 100) << c.name;
        EXPECT_EQ(p[2], 200) << c.name;
        if (std::string(c.name) == "palette.png") {
            EXPECT_EQ(p[3], 0) << c.name;                     // opaque
            EXPECT_EQ(PixelOf(bitmap, 0, 0)[3], 255) << c.name;  // the tRNS entry
        } else {
            EXPECT_EQ(p[3], 255 - 51) << c.name;  // alpha 0.2 is 51
        }
    }
}

TEST(BitmapStream, StoringLeavesOnlyTheNewPictureAndRestoresIt) {
    TMemoryStream stream;
    TBitmap big;
    SolidBitmap(big, 40, 30, 9, 9, 9);
    StoreBitmapInStream(big, stream);
    const int64_t bigSize = stream.Size();
    TBitmap small;
    SolidBitmap(small, 3, 2, 1, 2, 3);
    StoreBitmapInStream(small, stream);
    TMemoryStream alone;
    small.SaveToStream(alone);
    EXPECT_LT(stream.Size(), bigSize);
    EXPECT_EQ(stream.Size(), alone.Size());
    TBitmap back;
    RestoreBitmapFromStream(back, stream);
    EXPECT_EQ(back.Width(), 3);
    EXPECT_EQ(back.Height(), 2);
    EXPECT_EQ(PixelOf(back, 2, 1)[2], 3);
}

// The stream is sized once and its rows copied by bands: the bytes must still be exactly
// the BMP file form, for every format (colour tables, bit fields, padded rows), into a
// stream that held a larger picture before and into one that held a smaller one.
TEST(BitmapStream, HoldsExactlyTheFileFormOfEveryFormat) {
    TMemoryStream kept;
    for (const TPixelFormat format : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfDevice}) {
        for (const int32_t height : {2, 301}) {
            TBitmap bitmap;
            bitmap.SetPixelFormat(format);
            bitmap.SetSize(203, height);
            for (int32_t y = 0; y < height; ++y)
                for (int32_t i = 0; i < bitmap.RowLength(); ++i) bitmap.ScanLine(y)[i] = static_cast<uint8_t>(7 * y + i);
            const TPaletteEntry entry{1, 2, 3, 0};
            if (bitmap.PaletteLength() > 0) bitmap.SetPaletteEntries(1, 1, &entry);
            TMemoryStream file;
            bitmap.SaveToStream(file);
            StoreBitmapInStream(bitmap, kept);
            ASSERT_EQ(kept.Size(), file.Size()) << format << " height " << height;
            EXPECT_EQ(kept.Position(), kept.Size());
            EXPECT_TRUE(std::equal(file.Memory(), file.Memory() + file.Size(), kept.Memory()))
                << format << " height " << height;
            // Rows are padded with zeros to their 4-byte end, whatever the picture's memory holds.
            const int64_t rowLength = bitmap.RowLength(), rowsAt = kept.Size() - rowLength * height;
            const int64_t used = (203 * int64_t{TBitmap::BitsOf(format)} + 7) / 8;
            ASSERT_LE(used, rowLength) << format;
            for (int64_t r = 0; r < height; ++r)
                for (int64_t i = used; i < rowLength; ++i)
                    ASSERT_EQ(kept.Memory()[rowsAt + r * rowLength + i], 0) << format << " row " << r << " byte " << i;
        }
    }
}

// A swap gives each side exactly what a store and a restore would: the stream the BMP file
// form of the bitmap's picture, the bitmap the stream's picture with its padding bytes. A
// stream of another size, format or length is refused and neither side changes.
TEST(BitmapStream, SwapTradesPicturesExactlyAndRefusesAnotherForm) {
    const auto patterned = [](TBitmap& bitmap, TPixelFormat format, int32_t width, int32_t height, int seed) {
        bitmap.SetPixelFormat(format);
        bitmap.SetSize(width, height);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t i = 0; i < bitmap.RowLength(); ++i)
                bitmap.ScanLine(y)[i] = static_cast<uint8_t>(seed + 13 * y + i);
    };
    const auto bytes = [](TMemoryStream& stream) {
        return std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.Size());
    };
    for (const TPixelFormat format : {pf24bit, pf32bit}) {
        for (const int32_t height : {3, 301}) {  // one thread, and bands over the cores
            TBitmap a, b;
            patterned(a, format, 203, height, 1);
            patterned(b, format, 203, height, 90);
            TMemoryStream aForm, bForm, stream;
            StoreBitmapInStream(a, aForm);
            StoreBitmapInStream(b, bForm);
            StoreBitmapInStream(b, stream);
            ASSERT_TRUE(SwapBitmapWithStream(a, stream)) << format << " " << height;
            EXPECT_EQ(bytes(stream), bytes(aForm)) << format << " " << height;
            TMemoryStream now;
            StoreBitmapInStream(a, now);
            EXPECT_EQ(bytes(now), bytes(bForm)) << format << " " << height;
        }
    }
    struct Refused {
        const char* name;
        TPixelFormat format;
        int32_t width, height;
        int64_t cut;  // bytes taken off the stream's end
    };
    for (const Refused& c : {Refused{"narrower", pf24bit, 202, 5, 0}, Refused{"shorter", pf24bit, 203, 4, 0},
                             Refused{"32 bits", pf32bit, 203, 5, 0}, Refused{"cut short", pf24bit, 203, 5, 1},
                             Refused{"8 bits", pf8bit, 203, 5, 0}}) {
        TBitmap mine, other;
        patterned(mine, c.format == pf8bit ? pf8bit : pf24bit, 203, 5, 1);
        patterned(other, c.format, c.width, c.height, 90);
        TMemoryStream mineForm, stream;
        StoreBitmapInStream(mine, mineForm);
        StoreBitmapInStream(c.format == pf8bit ? mine : other, stream);
        stream.SetSize(stream.Size() - c.cut);
        const std::vector<uint8_t> before = bytes(stream);
        EXPECT_FALSE(SwapBitmapWithStream(mine, stream)) << c.name;
        EXPECT_EQ(bytes(stream), before) << c.name;
        TMemoryStream now;
        StoreBitmapInStream(mine, now);
        EXPECT_EQ(bytes(now), bytes(mineForm)) << c.name;
    }
}

TEST(BitmapFiles, ABmpLoadsAs32Bit) {
    TTestFolder folder;
    const std::string file = folder.File("p.bmp");
    zt_test::RunRequired("convert -size 4x3 xc:'rgb(1,2,3)' BMP3:" + Quoted(file));
    TBitmap bitmap;
    LoadBitmapAs32Bit(bitmap, file);
    EXPECT_EQ(bitmap.PixelFormat(), pf32bit);
    EXPECT_EQ(bitmap.Width(), 4);
    EXPECT_EQ(PixelOf(bitmap, 3, 2)[2], 1);
}

TEST(ScreenCapture, NothingHappensWithoutAScreenOrASize) {
    TBitmap bitmap;
    SolidBitmap(bitmap, 2, 2, 5, 5, 5);
    CaptureScreenArea(0, 0, 0, 10, bitmap);
    CaptureScreenArea(0, 0, 10, 10, bitmap);  // no application, so no screen to grab
    EXPECT_EQ(bitmap.Width(), 2);
    EXPECT_EQ(PixelOf(bitmap, 1, 1)[0], 5);
}

TEST(IccSwitch, EachLoadMayDecideForItself) {
    TIOParamsVals params;
    const bool previous = ApplyICCOnLoad;
    ApplyICCOnLoad = true;
    EXPECT_TRUE(ApplyICCFor(&params));
    params.ApplyICC = 0;
    EXPECT_FALSE(ApplyICCFor(&params));
    params.SetDefaultParams();
    EXPECT_FALSE(ApplyICCFor(&params));  // a reset before the load keeps the choice
    ApplyICCOnLoad = false;
    params.ApplyICC = 1;
    EXPECT_TRUE(ApplyICCFor(&params));
    EXPECT_FALSE(ApplyICCFor(nullptr));
    ApplyICCOnLoad = previous;
}

}  // namespace
