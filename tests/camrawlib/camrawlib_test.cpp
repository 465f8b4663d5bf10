// The camera RAW plug-in library as the editor uses it: the start-up removes the built-in
// camera RAW format and loads the library by its bare name, so RAW files open through it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codecs/raw/camera_raw.h"
#include "codecs/register_codecs.h"
#include "imaging/ie_bitmap.h"
#include "io/codec_progress.h"
#include "io/format_registry.h"
#include "io/image_pack.h"
#include "io/imvora_io.h"
#include "io/io_plugins.h"
#include "tests/codecs/camera_raw_util.h"

namespace {

// Loads the camera RAW plug-in once before the tests, then checks that it answers for the RAW
// extensions, refuses foreign content and gives the same pixels as the built-in reader. The
// start-up leaves the plug-in's format id here; the tests pass it to LoadFromBuffer and compare it
// with FILETYPE. Reference pictures come from calling DecodeCameraRawStream directly, which needs
// no registry entry, and SameRows compares them with what TImvoraIO loaded. The input is either a
// synthetic sensor file or a CIFF file from which only the preview can be read.
int32_t gPluginId = 0;

// The editor's start-up, once for the program.
class EditorStartUp : public ::testing::Environment {
public:
    void SetUp() override {
        RegisterAllCodecs();
        StartUpImagePack();
        // Must follow RegisterAllCodecs, which would otherwise put the built-in format back. With
        // ioRAW gone, a RAW file that loads through TImvoraIO was read by the plug-in.
        UnregisterFileFormat(ioRAW);
        gPluginId = LoadIOPlugin(kCameraRawPluginName);
    }
    void TearDown() override { ShutDownImagePack(); }
};

// GoogleTest owns the environment and deletes it. Registering it from a static initialiser makes
// SetUp run before the first test; the pointer itself is not read again.
[[maybe_unused]] ::testing::Environment* const gStartUp = ::testing::AddGlobalTestEnvironment(new EditorStartUp);

TEST(CameraRawPlugin, TakesEveryRawExtensionInPlaceOfTheBuiltInFormat) {
    // The first plug-in loaded gets the id ioPlugins itself. The checks below look the format up
    // by this id, so a failed load ends the test here.
    ASSERT_EQ(gPluginId, ioPlugins);
    const TIEFileFormatInfo* info = FindFileFormatInfo(gPluginId);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->FullName, "Camera RAW");
    EXPECT_TRUE(info->ReadRoutine);
    EXPECT_FALSE(info->WriteRoutine);
    EXPECT_EQ(FindFileFormatInfo(ioRAW), nullptr);
    for (const char* ext : {"raw", "nef", "crw", "cr2", "pef", "raf", "x3f", "mrw", "srf", "dcr", "arw", "sr2", "orf",
                            "bay", "dng"})
        EXPECT_EQ(TImvoraIO::FormatIdOfExtension(ext), gPluginId) << ext;
    ASSERT_EQ(IOPluginList->size(), 1u);
    EXPECT_EQ(IOPluginList->front()->DLLName, kCameraRawPluginName);
}

TEST(CameraRawPlugin, ContentThatIsNoRawFileIsNotTakenForOne) {
    // The load names the plug-in's id, so this tests a read aimed at the plug-in and not the
    // choice of a format by content.
    const std::vector<uint8_t> text(4096, 'x');
    TImvoraIO io;
    io.LoadFromBuffer(text.data(), static_cast<int64_t>(text.size()), gPluginId);
    EXPECT_TRUE(io.Aborting());
}

// A Nucore sensor of 48 x 32 sites with detail everywhere.
std::vector<uint8_t> Sensor() {
    // Values stay within 200 to 1099 and differ between neighbours: row 1, column 2 gives 200 +
    // (37 + 106) % 900 = 343.
    return NucoreFile(48, 32, [](int32_t row, int32_t col) { return 200 + (row * 37 + col * 53) % 900; });
}

// The built-in reader's picture of the file, with the options set by prepare.
std::unique_ptr<TIEBitmap> BuiltIn(const std::vector<uint8_t>& file, void (*prepare)(TIOParamsVals&)) {
    TIOParamsVals params;
    prepare(params);
    auto bitmap = std::make_unique<TIEBitmap>();
    TIEMemStream stream(file.data(), static_cast<int64_t>(file.size()));
    bool aborted = false;
    TCodecProgress progress;
    progress.AbortFlag = &aborted;
    // Bypasses the registry, where the built-in format no longer exists. The decoder reports
    // failure through the flag that progress points to, so aborted has to outlive this call.
    DecodeCameraRawStream(stream, bitmap.get(), params, false, progress);
    EXPECT_FALSE(aborted);
    return bitmap;
}

::testing::AssertionResult SameRows(TIEBitmap& a, TIEBitmap& b) {
    // Size and pixel kind must agree first, because the row length below is computed from a alone
    // and then used to read both bitmaps.
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat())
        return ::testing::AssertionFailure() << a.Width() << "x" << a.Height() << " kind " << int(a.PixelFormat())
                                             << " against " << b.Width() << "x" << b.Height() << " kind "
                                             << int(b.PixelFormat());
    // Only pixel bytes count, so padding at the end of a row may differ. A row of 48 pixels at 24
    // bits is 48 * 24 / 8 = 144 bytes.
    const int64_t rowBytes = int64_t{a.Width()} * IEBitsPerPixel[a.PixelFormat()] / 8;
    for (int32_t y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.GetScanline(y), b.GetScanline(y), static_cast<size_t>(rowBytes)) != 0)
            return ::testing::AssertionFailure() << "row " << y << " differs";
    return ::testing::AssertionSuccess();
}

// Prepare is a plain function pointer, so the lambdas in the table cannot capture anything. The
// same function sets up both readers, which keeps their options equal.
struct OptionCase {
    const char* Name;
    void (*Prepare)(TIOParamsVals&);
};

TEST(CameraRawPlugin, DecodesAsTheBuiltInReaderWithTheOptionsOfTheParameters) {
    const OptionCase cases[] = {
        {"defaults", [](TIOParamsVals&) {}},
        {"48 bits", [](TIOParamsVals& p) { p.ISNATIVEPIXELFORMAT = true; }},
        {"half size", [](TIOParamsVals& p) { p.RAW_HALFSIZE = true; }},
        {"gamma, brightness, scales",
         [](TIOParamsVals& p) {
             p.RAW_GAMMA = 0.45;
             p.RAW_BRIGHT = 1.5;
             p.RAW_REDSCALE = 1.25;
             p.RAW_BLUESCALE = 0.75;
         }},
        {"automatic white balance", [](TIOParamsVals& p) { p.RAW_USEAUTOWB = true; }},
        // The editor's highlight, aberration and denoising options are taken and ignored.
        {"editor options", [](TIOParamsVals& p) { p.RAW_EXTRAPARAMS = "-H 3 -C 1.0010 0.9990 -n 100"; }},
    };
    const std::vector<uint8_t> file = Sensor();
    for (const OptionCase& c : cases) {
        std::unique_ptr<TIEBitmap> reference = BuiltIn(file, c.Prepare);
        // A new object for each case keeps the options of one case from reaching the next.
        TImvoraIO io;
        c.Prepare(io.Params());
        io.LoadFromBuffer(file.data(), static_cast<int64_t>(file.size()), gPluginId);
        ASSERT_FALSE(io.Aborting()) << c.Name;
        EXPECT_TRUE(SameRows(*io.IEBitmap(), *reference)) << c.Name;
        EXPECT_EQ(io.Params().FILETYPE, gPluginId) << c.Name;
    }
}

TEST(CameraRawPlugin, LoadRAWFromFileReadsThroughThePlugin) {
    TTestFolder folder;
    const std::string path = folder.File("sensor.nef");
    WriteFileBytes(path, Sensor());
    TImvoraIO io;
    io.LoadRAWFromFile(path);
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(io.Params().FILETYPE, gPluginId);
    EXPECT_EQ(io.Params().FILENAME, path);
    EXPECT_EQ(io.Params().DPIX(), 300);
    // The temporary bitmap returned by BuiltIn lives until the end of the full expression, long
    // enough for SameRows to read it.
    EXPECT_TRUE(SameRows(*io.IEBitmap(), *BuiltIn(Sensor(), [](TIOParamsVals&) {})));
    // Detection by content finds the plug-in too.
    TImvoraIO detected;
    detected.LoadFromFile(path);
    EXPECT_EQ(detected.Params().FILETYPE, gPluginId);
}

// A CIFF file of a known camera whose sensor data cannot be decoded, holding a 16 x 12 JPEG
// made by ImageMagick.
std::vector<uint8_t> CiffWithPreview(const TTestFolder& folder) {
    zt_test::RunRequired("convert -size 16x12 gradient:red-blue -quality 90 " + Quoted("JPEG:" + folder.File("p.jpg")));
    std::vector<uint8_t> sizes;
    for (uint32_t x : {14u, 2376u, 1728u, 0u}) Put16(sizes, x);
    // The length is explicit because the text contains NULs, and a string built without it would
    // end after the first word: 5 + 1 + 18 + 1 = 25 bytes.
    const std::vector<uint8_t> camera = CiffHeap({{0x080A, Bytes(std::string("Canon\0Canon PowerShot G2\0", 25))}});
    // Heaps nest: the camera record sits in its own heap, inside the 0x300A heap that also holds
    // the sizes, while the JPEG is a record of the outermost heap.
    return CiffFile(CiffHeap(
        {{0x2008, ReadFileBytes(folder.File("p.jpg"))}, {0x300A, CiffHeap({{0x2807, camera}, {0x1031, sizes}})}}));
}

TEST(CameraRawPlugin, EmbeddedPreviewByOptionAndForThumbnails) {
    TTestFolder folder;
    const std::vector<uint8_t> crw = CiffWithPreview(folder);
    TIOParamsVals reference;
    reference.RAW_GETEXIFTHUMBNAIL = true;
    std::unique_ptr<TIEBitmap> preview = BuiltIn(crw, [](TIOParamsVals& p) { p.RAW_GETEXIFTHUMBNAIL = true; });
    // A width of 16 proves that the reference is the embedded JPEG, so the comparisons below
    // really test for the preview.
    ASSERT_EQ(preview->Width(), 16);

    // "-e" among other options asks the library for the embedded picture.
    TImvoraIO io;
    io.Params().RAW_EXTRAPARAMS = "-H 2 -e";
    io.LoadFromBuffer(crw.data(), static_cast<int64_t>(crw.size()), gPluginId);
    ASSERT_FALSE(io.Aborting());
    EXPECT_TRUE(SameRows(*io.IEBitmap(), *preview));
    // Without it the sensor data is wanted, which this camera's cannot give.
    TImvoraIO full;
    full.LoadFromBuffer(crw.data(), static_cast<int64_t>(crw.size()), gPluginId);
    EXPECT_TRUE(full.Aborting());

    // A thumbnail comes from the file's preview; the caller's options stay.
    TImvoraIO thumb;
    // These options hold no "-e", so the preview can only come from the thumbnail request on the
    // next line.
    thumb.Params().RAW_EXTRAPARAMS = "-n 50";
    thumb.Params().SetGetThumbnail(true);
    thumb.LoadFromBuffer(crw.data(), static_cast<int64_t>(crw.size()), gPluginId);
    ASSERT_FALSE(thumb.Aborting());
    EXPECT_TRUE(SameRows(*thumb.IEBitmap(), *preview));
    // Whatever the load does to ask for the preview, the caller's option string must read back
    // unchanged afterwards.
    EXPECT_EQ(thumb.Params().RAW_EXTRAPARAMS, "-n 50");
    EXPECT_EQ(thumb.Params().EXIF_MODEL, "Canon PowerShot G2");
}

}  // namespace
