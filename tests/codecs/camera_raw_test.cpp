// The camera-RAW reader entry on synthetic files: the full decode of a Nucore sensor made
// here (values worked out from the output curve), parameters-only and half-size reads, the
// embedded picture first, cameras the decoder cannot process, the file's resolution, the
// detector's stream position; the CIFF preview reader on heaps holding JPEGs made by cjpeg,
// read back by exiftool ("exiftool -b -ThumbnailImage", decoded by djpeg); and the
// component's camera-RAW loads.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "codecs/raw/camera_raw.h"
#include "imaging/white_balance.h"
#include "io/codec_progress.h"
#include "io/format_registry.h"
#include "io/imvora_io.h"
#include "io/io_params.h"
#include "io/io_startup.h"
#include "tests/codecs/camera_raw_util.h"

namespace {

struct TReadResult {
    bool aborted = false;
    std::unique_ptr<TIEBitmap> bitmap = std::make_unique<TIEBitmap>();
};

TReadResult Read(const std::vector<uint8_t>& file, TIOParamsVals& params, bool paramsOnly = false) {
    TReadResult r;
    TIEMemStream stream(file.data(), static_cast<int64_t>(file.size()));
    TCodecProgress progress;
    progress.AbortFlag = &r.aborted;
    DecodeCameraRawStream(stream, r.bitmap.get(), params, paramsOnly, progress);
    return r;
}

// The output of a constant picture: each sample is the pipeline's value times the output
// curve at its magnitude, the white point being the bin of that one magnitude.
int32_t ExpectedSample(double value, const double (&rgb)[3], double high) {
    const double magnitude = std::nearbyint(std::sqrt(rgb[0] * rgb[0] + rgb[1] * rgb[1] + rgb[2] * rgb[2]) / 2);
    const double max = std::floor(magnitude / 8) * 16;
    const double scale = std::pow(2 * magnitude / max, static_cast<double>(0.6f) - 1) * 442 / max * (high / 255);
    return static_cast<int32_t>(std::min(high, std::nearbyint(value * scale)));
}

constexpr int32_t kWidth = 16, kHeight = 12;

TEST(CameraRawReader, ConstantMosaicGivesAConstantPictureOfTheOutputCurve) {
    // Stored values 500, 1000, 250 are read as four times that.
    const std::vector<uint8_t> file = NucoreFile(kWidth, kHeight, ConstantSites(500, 1000, 250));
    const double rgb[3] = {2000, 4000, 1000};
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "48-bit" : "24-bit");
        TIOParamsVals params;
        params.ISNATIVEPIXELFORMAT = wide;
        TReadResult r = Read(file, params);
        ASSERT_FALSE(r.aborted);
        TIEBitmap& b = *r.bitmap;
        ASSERT_EQ(b.PixelFormat(), wide ? ieRGB48 : ie24RGB);
        ASSERT_EQ(b.Width(), kWidth - 2);
        ASSERT_EQ(b.Height(), kHeight - 2);
        EXPECT_EQ(params.BITSPERSAMPLE, wide ? 16 : 8);
        EXPECT_EQ(params.SAMPLESPERPIXEL, 3);
        const double high = wide ? 65535 : 255;
        const int32_t red = ExpectedSample(rgb[0], rgb, high), green = ExpectedSample(rgb[1], rgb, high),
                      blue = ExpectedSample(rgb[2], rgb, high);
        // The 16-bit samples are the curve's own values, not 8-bit ones widened.
        if (wide) {
            EXPECT_NE(red % 257, 0);
        }
        for (int32_t y = 0; y < b.Height(); ++y)
            for (int32_t x = 0; x < b.Width(); ++x) {
                int32_t got[3];
                if (wide) {
                    const uint16_t* p = reinterpret_cast<const uint16_t*>(b.GetScanline(y)) + 3 * x;
                    got[0] = p[0], got[1] = p[1], got[2] = p[2];
                } else {
                    const uint8_t* p = b.GetScanline(y) + 3 * x;
                    got[0] = p[2], got[1] = p[1], got[2] = p[0];
                }
                ASSERT_EQ(got[0], red) << x << "," << y;
                ASSERT_EQ(got[1], green) << x << "," << y;
                ASSERT_EQ(got[2], blue) << x << "," << y;
            }
    }
}

TEST(CameraRawReader, SizeIsTwoLessThanTheCameraPictureAlsoInHalfSize) {
    const std::vector<uint8_t> file = NucoreFile(kWidth, kHeight, ConstantSites(500, 1000, 250));
    for (bool half : {false, true})
        for (bool paramsOnly : {true, false}) {
            SCOPED_TRACE(std::string(half ? "half" : "full") + (paramsOnly ? " parameters only" : " decode"));
            TIOParamsVals params;
            params.RAW_HALFSIZE = half;
            params.COLORMAP.resize(4);
            params.SetDpi(1);
            TReadResult r = Read(file, params, paramsOnly);
            ASSERT_FALSE(r.aborted);
            EXPECT_EQ(params.WIDTH, kWidth - 2);
            EXPECT_EQ(params.HEIGHT, kHeight - 2);
            EXPECT_EQ(params.ORIGINALWIDTH, kWidth - 2);
            EXPECT_EQ(params.ORIGINALHEIGHT, kHeight - 2);
            EXPECT_EQ(params.RAW_CAMERA, "Nucore RAW ");
            EXPECT_EQ(params.COLORMAPCOUNT(), 0);
            EXPECT_EQ(params.DPIX(), DefaultDpiX);
            EXPECT_EQ(params.DPIY(), DefaultDpiY);
            if (paramsOnly) {
                EXPECT_TRUE(r.bitmap->IsEmpty());
            } else {
                // Half-size pixels hold every colour: nothing is interpolated, no border.
                EXPECT_EQ(r.bitmap->Width(), half ? kWidth / 2 : kWidth - 2);
                EXPECT_EQ(r.bitmap->Height(), half ? kHeight / 2 : kHeight - 2);
            }
        }
}

TEST(CameraRawReader, QuickInterpolationSwitchChangesNothing) {
    const std::vector<uint8_t> file = NucoreFile(kWidth, kHeight, [](int32_t row, int32_t col) { return 40 * row + 90 * col + 7; });
    TIOParamsVals quick, slow;
    quick.RAW_QUICKINTERPOLATE = true;
    slow.RAW_QUICKINTERPOLATE = false;
    TReadResult a = Read(file, quick), b = Read(file, slow);
    ASSERT_FALSE(a.aborted);
    EXPECT_TRUE(SamePixels(PictureOf(*a.bitmap), PictureOf(*b.bitmap)));
}

TEST(CameraRawReader, AutomaticWhiteBalanceMakesAConstantMosaicGrey) {
    TIOParamsVals params;
    params.RAW_USEAUTOWB = true;
    TReadResult r = Read(NucoreFile(kWidth, kHeight, ConstantSites(500, 1000, 250)), params);
    ASSERT_FALSE(r.aborted);
    const uint8_t* p = r.bitmap->GetScanline(3) + 3 * 4;
    EXPECT_GT(p[0], 0);
    EXPECT_EQ(p[0], p[1]);
    EXPECT_EQ(p[1], p[2]);
}

TEST(CameraRawReader, UnknownFileSetsTheAbortFlagAndLeavesThePicture) {
    TIOParamsVals params;
    TReadResult r;
    r.bitmap->Allocate(3, 2, ie8g);
    const std::vector<uint8_t> file = Bytes("no camera wrote this file");
    TIEMemStream stream(file.data(), static_cast<int64_t>(file.size()));
    TCodecProgress progress;
    progress.AbortFlag = &r.aborted;
    DecodeCameraRawStream(stream, r.bitmap.get(), params, false, progress);
    EXPECT_TRUE(r.aborted);
    EXPECT_EQ(r.bitmap->Width(), 3);
    EXPECT_EQ(r.bitmap->PixelFormat(), ie8g);
}

// Cameras the decoder knows but cannot process: the Foveon colour processing and the
// Canon compressed format need constants of their formats that it lacks.
TEST(CameraRawReader, CamerasItCannotProcessFailCleanly) {
    const TRawFixtures& fx = TRawFixtures::Get();
    for (const char* name : {"sigma.x3f", "canon.crw"}) {
        SCOPED_TRACE(name);
        TIOParamsVals params;
        TReadResult r = Read(fx.Bytes(name), params);
        EXPECT_TRUE(r.aborted);
        EXPECT_TRUE(r.bitmap->IsEmpty());
        EXPECT_FALSE(params.RAW_CAMERA.empty());
    }
}

// A Nikon file whose sensor rows claim four million columns for twelve rows of data: the
// loader would walk 50 million sites of nothing and report a picture.
TEST(CameraRawReader, StoredAreaTheDataCannotHoldIsRefused) {
    std::vector<uint8_t> file = TRawFixtures::Get().Bytes("nikon.nef");
    // The sensor page's ImageWidth entry: tag 256, LONG, one value, 20 columns.
    const std::vector<uint8_t> entry = {0x00, 0x01, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 20, 0, 0, 0};
    auto at = std::search(file.begin(), file.end(), entry.begin(), entry.end());
    ASSERT_NE(at, file.end());
    const uint32_t columns = 1u << 22;
    std::memcpy(&*(at + 8), &columns, 4);
    TIOParamsVals params;
    // Like a picture too large for memory: the decoder's own "Out of memory" failure, which
    // the reader reports as a bad file.
    TReadResult r;
    EXPECT_NO_THROW(r = Read(file, params));
    EXPECT_TRUE(r.aborted);
    EXPECT_TRUE(r.bitmap->IsEmpty());
}

// ---------------------------------------------------------------------------------------
// Files with embedded JPEGs

// A JPEG of a gradient, made by ImageMagick and cjpeg.
std::vector<uint8_t> MakeJpeg(const TTestFolder& folder, const std::string& name, int32_t width, int32_t height,
                              const std::string& gradient = "red-blue") {
    const std::string ppm = folder.File(name + ".ppm"), jpg = folder.File(name + ".jpg");
    zt_test::RunRequired("convert -size " + std::to_string(width) + "x" + std::to_string(height) + " gradient:" +
                         gradient + " " + Quoted(ppm));
    zt_test::RunRequired("cjpeg -quality 90 -outfile " + Quoted(jpg) + " " + Quoted(ppm));
    return ReadFileBytes(jpg);
}

std::vector<uint8_t> CameraRecords() {
    return CiffHeap({{0x080A, Bytes(std::string("Canon\0Canon PowerShot G2\0", 25))}});
}

TEST(CameraRawReader, EmbeddedPictureFirstOnlyWhenThereIsOne) {
    TTestFolder folder;
    const std::vector<uint8_t> jpeg = MakeJpeg(folder, "preview", 16, 12);
    // The Canon fixture's heap with a JPEG added: the camera is known, its data cannot be
    // decoded, so only the embedded picture can come back.
    const std::vector<uint8_t> root =
        CiffHeap({{0x2008, jpeg}, {0x300A, CiffHeap({{0x2807, CameraRecords()}, {0x1031, [] {
                                                           std::vector<uint8_t> v;
                                                           for (uint32_t x : {14u, 2376u, 1728u, 0u}) Put16(v, x);
                                                           return v;
                                                       }()}})}});
    const std::vector<uint8_t> crw = CiffFile(root);
    {
        TIOParamsVals params;
        params.RAW_GETEXIFTHUMBNAIL = true;
        TReadResult r = Read(crw, params);
        EXPECT_FALSE(r.aborted);
        EXPECT_TRUE(params.RAW_GETEXIFTHUMBNAIL);
        ASSERT_EQ(r.bitmap->Width(), 16);
        EXPECT_TRUE(SamePixels(PictureOf(*r.bitmap), PictureOf(*params.EXIF_THUMBNAIL)));
    }
    {
        TIOParamsVals params;
        TReadResult r = Read(crw, params);
        EXPECT_TRUE(r.aborted);  // no embedded picture asked for: the decoder has to run
    }
    {
        // A camera the decoder does not know: its preview still comes back, as a success.
        TIOParamsVals params;
        params.RAW_GETEXIFTHUMBNAIL = true;
        TReadResult r = Read(CiffFile(CiffHeap({{0x2008, jpeg}, {0x080A, Bytes(std::string("Nobody\0X\0", 9))}})), params);
        EXPECT_FALSE(r.aborted);
        EXPECT_EQ(r.bitmap->Width(), 16);
    }
    {
        // No embedded picture: the sensor is decoded.
        TIOParamsVals params;
        params.RAW_GETEXIFTHUMBNAIL = true;
        TReadResult r = Read(NucoreFile(kWidth, kHeight, ConstantSites(500, 1000, 250)), params);
        EXPECT_FALSE(r.aborted);
        EXPECT_EQ(r.bitmap->Width(), kWidth - 2);
        EXPECT_TRUE(params.RAW_GETEXIFTHUMBNAIL);
    }
}

// An Olympus E-10 file (big-endian TIFF, 16-bit unpacked sensor data) with the resolution
// given, or not, by XResolution, YResolution and ResolutionUnit.
std::vector<uint8_t> OlympusFile(uint32_t resolution, uint32_t denominator, uint16_t unit) {
    constexpr int32_t w = 8, h = 6;
    const std::string make("OLYMPUS OPTICAL CO.,LTD\0", 24), model("E-10\0", 5);
    struct TEntry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    std::vector<TEntry> entries = {{256, 4, 1, w}, {257, 4, 1, h}, {258, 3, 1, 16}, {259, 3, 1, 1}, {262, 3, 1, 1},
                                   {271, 2, 24, 0}, {272, 2, 5, 0}, {273, 4, 1, 0}, {277, 3, 1, 1},
                                   {278, 4, 1, h}, {279, 4, 1, w * h * 2}};
    if (resolution != 0) {
        entries.push_back({282, 5, 1, 0});
        entries.push_back({283, 5, 1, 0});
        entries.push_back({296, 3, 1, unit});
    }
    const uint32_t dataAt = 8 + 2 + 12 * static_cast<uint32_t>(entries.size()) + 4;
    std::vector<uint8_t> data;
    auto place = [&](const std::vector<uint8_t>& bytes) {
        const uint32_t at = dataAt + static_cast<uint32_t>(data.size());
        data.insert(data.end(), bytes.begin(), bytes.end());
        return at;
    };
    std::vector<uint8_t> rational;
    Put32(rational, resolution, true);
    Put32(rational, denominator, true);
    for (TEntry& e : entries) {
        if (e.tag == 271) e.value = place(Bytes(make));
        if (e.tag == 272) e.value = place(Bytes(model));
        if (e.tag == 282 || e.tag == 283) e.value = place(rational);
    }
    std::vector<uint8_t> sensor;
    for (int32_t i = 0; i < w * h; ++i) Put16(sensor, 400 + 16 * i, true);
    for (TEntry& e : entries)
        if (e.tag == 273) e.value = place(sensor);
    std::vector<uint8_t> file = Bytes("MM");
    Put16(file, 42, true);
    Put32(file, 8, true);
    Put16(file, static_cast<uint32_t>(entries.size()), true);
    for (const TEntry& e : entries) {
        Put16(file, e.tag, true);
        Put16(file, e.type, true);
        Put32(file, e.count, true);
        if (e.type == 3) {
            Put16(file, e.value, true);
            Put16(file, 0, true);
        } else {
            Put32(file, e.value, true);
        }
    }
    Put32(file, 0, true);
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

TEST(CameraRawReader, ResolutionOfTheFileIsKept) {
    struct TCase {
        uint32_t resolution, denominator;
        uint16_t unit;
        int32_t dpi;
    };
    // 39.6 per centimetre is 100.584 per inch: rounded, not cut.
    const TCase cases[] = {{72, 1, 2, 72}, {2835, 100, 3, 72}, {3960, 100, 3, 101}, {0, 0, 0, DefaultDpiX}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.resolution);
        TIOParamsVals params;
        TReadResult r = Read(OlympusFile(c.resolution, c.denominator, c.unit), params);
        ASSERT_FALSE(r.aborted);
        EXPECT_EQ(params.RAW_CAMERA, "OLYMPUS E-10 ");
        EXPECT_EQ(params.DPIX(), c.dpi);
        EXPECT_EQ(params.DPIY(), c.dpi);
        EXPECT_FALSE(r.bitmap->IsEmpty());
    }
}

// A file the camera is known from but that holds no picture is refused through the abort
// flag, never as a black picture or an exception: one that ends where its sensor data should
// begin, and one whose declared size its data cannot hold (the decoder's "Out of memory").
TEST(CameraRawReader, FilesWithoutThePictureTheyDeclareAreRefused) {
    std::vector<uint8_t> noSensor = OlympusFile(72, 1, 2);
    noSensor.resize(noSensor.size() - 8 * 6 * 2);
    std::vector<uint8_t> tooLarge = OlympusFile(72, 1, 2);
    // The width and height entries (the first two) say 60000 x 60000.
    for (size_t entry : {size_t{0}, size_t{1}}) {
        const size_t value = 8 + 2 + 12 * entry + 8;
        tooLarge[value] = 0, tooLarge[value + 1] = 0, tooLarge[value + 2] = 0xEA, tooLarge[value + 3] = 0x60;
    }
    for (const std::vector<uint8_t>* file : {&noSensor, &tooLarge}) {
        SCOPED_TRACE(file == &noSensor ? "no sensor data" : "too large");
        TIOParamsVals params;
        TReadResult r;
        EXPECT_NO_THROW(r = Read(*file, params));
        EXPECT_TRUE(r.aborted);
        EXPECT_TRUE(r.bitmap->IsEmpty());
        TIEBitmap target(2, 2, ie24RGB);
        TImvoraIO io;
        io.SetAttachedIEBitmap(&target);
        EXPECT_NO_THROW(io.LoadFromBuffer(file->data(), static_cast<int64_t>(file->size()), ioRAW));
        EXPECT_TRUE(io.Aborting());
        EXPECT_EQ(target.Width(), 2);
    }
}

TEST(CameraRawReader, AutoAdjustFollowsTheEmbeddedPictureAtHalfBrightness) {
    // The E-10 file's TIFF page is its EXIF thumbnail: the picture is decoded at half
    // brightness, then each channel follows that page's histogram.
    const std::vector<uint8_t> file = OlympusFile(72, 1, 2);
    TIOParamsVals adjusted;
    adjusted.RAW_AUTOADJUSTCOLORS = true;
    TReadResult a = Read(file, adjusted);
    ASSERT_FALSE(a.aborted);
    ASSERT_TRUE(adjusted.EXIF_THUMBNAIL && !adjusted.EXIF_THUMBNAIL->IsEmpty());
    TIOParamsVals half;
    half.RAW_BRIGHT = 0.5;
    TReadResult b = Read(file, half);
    ASSERT_FALSE(b.aborted);
    const TRgbaPicture unmatched = PictureOf(*b.bitmap);
    MatchHistogram(*half.EXIF_THUMBNAIL, *b.bitmap);
    EXPECT_TRUE(SamePixels(PictureOf(*a.bitmap), PictureOf(*b.bitmap)));
    EXPECT_FALSE(SamePixels(PictureOf(*a.bitmap), unmatched));

    // Without an embedded picture the option changes nothing.
    const std::vector<uint8_t> nucore = NucoreFile(kWidth, kHeight, [](int32_t row, int32_t col) { return 40 * row + 90 * col + 7; });
    TIOParamsVals plain, option;
    option.RAW_AUTOADJUSTCOLORS = true;
    TReadResult p = Read(nucore, plain), o = Read(nucore, option);
    ASSERT_FALSE(o.aborted);
    EXPECT_TRUE(SamePixels(PictureOf(*p.bitmap), PictureOf(*o.bitmap)));
}

TEST(CameraRawDetector, LeavesTheStreamWhereItWas) {
    const TRawFixtures& fx = TRawFixtures::Get();
    struct TCase {
        std::vector<uint8_t> file;
        bool camera;
    };
    const TCase cases[] = {{fx.Bytes("canon.crw"), true},
                           {NucoreFile(kWidth, kHeight, ConstantSites(1, 2, 3)), true},
                           {fx.Bytes("plain_exif.jpg"), false},
                           {Bytes("II*\0 too short"), false}};
    for (const TCase& c : cases)
        for (int64_t at : {int64_t{0}, int64_t{5}}) {
            TIEMemStream stream(c.file.data(), static_cast<int64_t>(c.file.size()));
            stream.SetPosition(at);
            EXPECT_EQ(IsCameraRawStream(stream), c.camera);
            EXPECT_EQ(stream.Position(), at);
        }
}

// ---------------------------------------------------------------------------------------
// The preview reader

struct TPreviewRead {
    TIOParamsVals params;
    bool loaded = false;
};

std::unique_ptr<TPreviewRead> ReadPreview(const std::vector<uint8_t>& file) {
    auto r = std::make_unique<TPreviewRead>();
    // A thumbnail from before must not survive the read.
    r->params.EXIF_THUMBNAIL = std::make_unique<TIEBitmap>(5, 5, ie24RGB);
    TIEMemStream stream(file.data(), static_cast<int64_t>(file.size()));
    r->loaded = ReadRawEmbeddedPreview(stream, r->params);
    return r;
}

std::vector<uint8_t> MakerNoteBytes(TIOParamsVals& params) {
    TMemoryStream& s = params.EXIF_MAKERNOTE.Stream();
    return std::vector<uint8_t>(s.Memory(), s.Memory() + s.Size());
}

TEST(CameraRawPreview, SmallestJpegTextsAndMakerRecordsAgreeWithExiftool) {
    TTestFolder folder;
    const std::vector<uint8_t> big = MakeJpeg(folder, "big", 32, 24), small = MakeJpeg(folder, "small", 16, 12);
    std::vector<uint8_t> sizes;
    Put32(sizes, 2376);
    Put32(sizes, 1728);
    std::vector<uint8_t> shot, settings;
    for (uint32_t v : {1u, 0x0203u, 0xFFFFu, 7u}) Put16(shot, v);
    for (uint32_t v : {9u, 8u, 0x1234u}) Put16(settings, v);
    const std::vector<uint8_t> props = CiffHeap({{0x2807, CiffHeap({{0x080A, Bytes(std::string("Canon\0Canon PowerShot G2\0", 25))},
                                                                    {0x0805, Bytes(std::string("A description\0", 14))}})},
                                                 {0x080B, Bytes(std::string("Firmware 1.0\0", 13))},
                                                 {0x1810, sizes},
                                                 {0x102D, settings}});
    const std::vector<uint8_t> crw = CiffFile(CiffHeap({{0x2007, big}, {0x102A, shot}, {0x2008, small}, {0x300A, props}}));
    const std::string path = folder.File("t.crw");
    WriteFileBytes(path, crw);

    std::unique_ptr<TPreviewRead> r = ReadPreview(crw);
    ASSERT_TRUE(r->loaded);
    TIOParamsVals& p = r->params;
    ASSERT_EQ(p.EXIF_THUMBNAIL->Width(), 16);
    // exiftool's thumbnail of the file is the small JPEG; djpeg decodes it as we do.
    WriteFileBytes(folder.File("thumb.jpg"), CommandOutput("exiftool -b -ThumbnailImage " + Quoted(path)));
    EXPECT_EQ(ReadFileBytes(folder.File("thumb.jpg")), small);
    EXPECT_TRUE(SamePixels(PictureOf(*p.EXIF_THUMBNAIL), Djpeg(folder.File("thumb.jpg"))));
    EXPECT_EQ(CommandOutput("exiftool -b -JpgFromRaw " + Quoted(path)), big);

    const std::vector<uint8_t> text =
        CommandOutput("exiftool -s -s -s -Make -Model -UserComment -CanonFirmwareVersion " + Quoted(path));
    EXPECT_EQ(std::string(text.begin(), text.end()), p.EXIF_MAKE + "\n" + p.EXIF_MODEL + "\n" + p.EXIF_IMAGEDESCRIPTION +
                                                         "\n" + p.EXIF_SOFTWARE + "\n");
    EXPECT_EQ(p.EXIF_MAKE, "Canon");
    EXPECT_EQ(p.EXIF_MODEL, "Canon PowerShot G2");
    EXPECT_EQ(p.EXIF_EXIFIMAGEWIDTH, 2376);
    EXPECT_EQ(p.EXIF_EXIFIMAGEHEIGHT, 1728);

    // Count, then per record tag, type 3, count, offset; the values after the entries, in
    // the order the records were found.
    std::vector<uint8_t> expected;
    Put16(expected, 2);
    for (uint32_t v : {4u, 3u}) Put16(expected, v);
    Put32(expected, 4);
    Put32(expected, 2 + 24);
    for (uint32_t v : {1u, 3u}) Put16(expected, v);
    Put32(expected, 3);
    Put32(expected, 2 + 24 + 8);
    expected.insert(expected.end(), shot.begin(), shot.end());
    expected.insert(expected.end(), settings.begin(), settings.end());
    EXPECT_EQ(MakerNoteBytes(p), expected);
    EXPECT_EQ(p.EXIF_MAKERNOTE.TagCount(), 2);
}

TEST(CameraRawPreview, BigEndianHeapKeepsTheValuesOfItsRecords) {
    std::vector<uint8_t> settings;
    for (uint32_t v : {0x0102u, 0xA0B0u}) Put16(settings, v, true);
    std::unique_ptr<TPreviewRead> r = ReadPreview(CiffFile(CiffHeap({{0x102D, settings}}, true), true));
    std::vector<uint8_t> expected;
    Put16(expected, 1);
    Put16(expected, 1);
    Put16(expected, 3);
    Put32(expected, 2);
    Put32(expected, 14);
    Put16(expected, 0x0102);
    Put16(expected, 0xA0B0);
    EXPECT_EQ(MakerNoteBytes(r->params), expected);
}

TEST(CameraRawPreview, AJpegNotSmallerInBothDirectionsKeepsTheFirst) {
    TTestFolder folder;
    const std::vector<uint8_t> wide = MakeJpeg(folder, "wide", 32, 24), tall = MakeJpeg(folder, "tall", 16, 40);
    std::unique_ptr<TPreviewRead> r = ReadPreview(CiffFile(CiffHeap({{0x2007, wide}, {0x2008, tall}})));
    ASSERT_TRUE(r->loaded);
    EXPECT_EQ(r->params.EXIF_THUMBNAIL->Width(), 32);
    // One of the same size is not smaller either: the first stays.
    const std::vector<uint8_t> same = MakeJpeg(folder, "same", 32, 24, "green-white");
    r = ReadPreview(CiffFile(CiffHeap({{0x2007, wide}, {0x2008, same}})));
    ASSERT_TRUE(r->loaded);
    EXPECT_TRUE(SamePixels(PictureOf(*r->params.EXIF_THUMBNAIL), Djpeg(folder.File("wide.jpg"))));
}

TEST(CameraRawPreview, ADirectoryGivesItsFirst256EntriesAndTextsTheirLength) {
    // 255 records of no interest, the software as the 256th, the description as the 257th.
    std::vector<TCiffRecord> records(255, TCiffRecord{0x0001, {}});
    records.push_back({0x080B, Bytes(std::string("sw\0", 3))});
    records.push_back({0x0805, Bytes(std::string("late\0", 5))});
    std::unique_ptr<TPreviewRead> r = ReadPreview(CiffFile(CiffHeap(records)));
    EXPECT_EQ(r->params.EXIF_SOFTWARE, "sw");
    EXPECT_EQ(r->params.EXIF_IMAGEDESCRIPTION, "");
    // A text without its zero ends at the record's length, before the next record's bytes.
    r = ReadPreview(CiffFile(CiffHeap({{0x0805, Bytes("abcd")}, {0x080B, Bytes(std::string("wxyz\0", 5))}})));
    EXPECT_EQ(r->params.EXIF_IMAGEDESCRIPTION, "abcd");
    EXPECT_EQ(r->params.EXIF_SOFTWARE, "wxyz");
}

TEST(CameraRawPreview, NoHeapOrNoJpegLeavesAnEmptyThumbnailAndNoRecords) {
    const std::vector<uint8_t> noHeap = Bytes("II\x08\0\0\0 not a heap at all, just text");
    // A JPEG record whose bytes are no JPEG is no preview either.
    const std::vector<uint8_t> noJpeg = CiffFile(CiffHeap({{0x2008, Bytes("not a JPEG")}}));
    for (const std::vector<uint8_t>* file : {&noHeap, &noJpeg}) {
        std::unique_ptr<TPreviewRead> r = ReadPreview(*file);
        EXPECT_FALSE(r->loaded);
        ASSERT_TRUE(r->params.EXIF_THUMBNAIL);
        EXPECT_TRUE(r->params.EXIF_THUMBNAIL->IsEmpty());
        EXPECT_EQ(MakerNoteBytes(r->params), (std::vector<uint8_t>{0, 0}));
    }
    // Neither "II", "MM" nor the signature: nothing is touched.
    std::unique_ptr<TPreviewRead> r = ReadPreview(Bytes("XX\x08\0\0\0 something else entirely"));
    EXPECT_FALSE(r->params.EXIF_THUMBNAIL->IsEmpty());
}

TEST(CameraRawPreview, LoopingNestedAndOversizedHeapsEnd) {
    // A heap whose only record is a sub-heap spanning the heap itself.
    std::vector<uint8_t> loop;
    Put16(loop, 2);
    Put16(loop, 0x300A);
    Put32(loop, 26);
    Put32(loop, 0);
    // A maker record that claims 4 GB.
    Put16(loop, 0x102A);
    Put32(loop, 0xFFFFFFF0u);
    Put32(loop, 0);
    Put32(loop, 0);
    ASSERT_EQ(loop.size(), 26u);
    std::unique_ptr<TPreviewRead> r = ReadPreview(CiffFile(loop));
    ASSERT_EQ(r->params.EXIF_MAKERNOTE.TagCount(), 1);
    // Its values are those the file holds from the record on, not 2 billion.
    const std::vector<uint8_t> note = MakerNoteBytes(r->params);
    EXPECT_EQ(note[6] | note[7] << 8, 26 / 2);

    // Records nested deeper than directories go in real files are not reached.
    std::vector<uint8_t> deep = CiffHeap({{0x102D, {1, 0}}});
    for (int32_t level = 0; level < 20; ++level) deep = CiffHeap({{0x300A, deep}});
    EXPECT_EQ(ReadPreview(CiffFile(deep))->params.EXIF_MAKERNOTE.TagCount(), 0);
    std::vector<uint8_t> shallow = CiffHeap({{0x102D, {1, 0}}});
    for (int32_t level = 0; level < 3; ++level) shallow = CiffHeap({{0x300A, shallow}});
    EXPECT_EQ(ReadPreview(CiffFile(shallow))->params.EXIF_MAKERNOTE.TagCount(), 1);
}

// ---------------------------------------------------------------------------------------
// The component's camera-RAW loads

class CameraRawLoad : public ::testing::Test {
protected:
    void TearDown() override { BuildFileFormatRegistry(); }
};

TEST_F(CameraRawLoad, WithTheBuiltInFormatTheReaderRuns) {
    TTestFolder folder;
    const std::string path = folder.File("sensor.raw");
    WriteFileBytes(path, NucoreFile(kWidth, kHeight, ConstantSites(500, 1000, 250)));
    TImvoraIO io;
    io.LoadRAWFromFile(path);
    EXPECT_FALSE(io.Aborting());
    EXPECT_EQ(io.Params().FILETYPE, ioRAW);
    EXPECT_EQ(io.Params().FILENAME, path);
    EXPECT_EQ(io.IEBitmap()->Width(), kWidth - 2);
    EXPECT_EQ(io.Params().DPIX(), 300);

    // Content detection finds the camera and loads it the same way.
    TImvoraIO detected;
    detected.LoadFromFile(path);
    EXPECT_EQ(detected.Params().FILETYPE, ioRAW);
    EXPECT_TRUE(SamePixels(PictureOf(*io.IEBitmap()), PictureOf(*detected.IEBitmap())));

    WriteFileBytes(path, Bytes("nothing a camera wrote"));
    io.LoadRAWFromFile(path);
    EXPECT_TRUE(io.Aborting());
}

TEST_F(CameraRawLoad, WithTheFormatHandedToAPlugInTheLoadGoesThroughIt) {
    UnregisterFileFormat(ioRAW);
    auto plugin = std::make_unique<TIEFileFormatInfo>();
    plugin->FileType = 4100;
    plugin->FullName = "Camera RAW (plug-in)";
    plugin->Extensions = "RAW;NEF";
    plugin->ReadRoutine = [](TStream&, TIEBitmap& bitmap, TIOParamsVals&, TCodecProgress&, bool) {
        bitmap.Allocate(7, 5, ie24RGB);
    };
    RegisterFileFormat(std::move(plugin));
    TTestFolder folder;
    const std::string path = folder.File("sensor.raw");
    WriteFileBytes(path, NucoreFile(kWidth, kHeight, ConstantSites(500, 1000, 250)));
    TImvoraIO io;
    io.LoadRAWFromFile(path);
    EXPECT_EQ(io.Params().FILETYPE, 4100);
    EXPECT_EQ(io.Params().FILENAME, path);
    EXPECT_EQ(io.IEBitmap()->Width(), 7);
}

}  // namespace
