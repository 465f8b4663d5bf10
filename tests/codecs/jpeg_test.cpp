// The JPEG reader and writer against libjpeg-turbo's own tools and ImageMagick: files made by
// cjpeg and convert read with the same pixels as djpeg decodes them (same DCT method, same
// scale), files we write read by djpeg and identify, CMYK and YCCK with their Adobe markers,
// markers kept across a read and a write, ICC chunks, resolutions, and bad data that must
// end with the abort flag.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>
#include <tbb/global_control.h>

#include "codec_test_util.h"
#include "imaging/ie_bitmap.h"
#include "io/codec_progress.h"
#include "io/icc.h"
#include "io/io_params.h"
#include "io/jpeg_band.h"
#include "io/jpeg_codec.h"
#include "io/jpeg_scan_coder.h"
#include "io/mem_stream.h"
#include "platform/arith.h"
#include "platform/streams.h"
#include "tests/test_tools.h"

namespace {

using TBytes = std::vector<uint8_t>;

// A picture with detail in every channel, so that the coder has real work.
uint8_t Sample(int x, int y, int c) { return static_cast<uint8_t>((x * (7 + c) + y * (3 + 2 * c) + ((x ^ y) & 31) * c) & 255); }

// A binary PPM of w x h written by the test itself.
std::string MakePpm(const TTestFolder& folder, const std::string& name, int w, int h) {
    // The text header for the default size is "P6\n61 43\n255\n", 13 bytes, and 61 x 43 x 3 = 7869
    // sample bytes follow it without any padding between rows.
    std::string text = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    TBytes bytes(text.begin(), text.end());
    // Top row first and red, green, blue within a pixel, as binary PPM wants. FillSample builds
    // the same picture in a bitmap, so a change in the order here must be matched there, or the
    // comparisons of our writer with cjpeg fail.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) bytes.push_back(Sample(x, y, c));
    const std::string file = folder.File(name);
    WriteFileBytes(file, bytes);
    return file;
}

// A JPEG made by cjpeg with the options given.
std::string Cjpeg(const TTestFolder& folder, const std::string& name, const std::string& options, int w = 61,
                  int h = 43) {
    // The default size of 61 x 43 fills no whole block or MCU at the right or the bottom (61 = 3 x
    // 16 + 13, 43 = 2 x 16 + 11), so edge handling is always exercised. Many tests below repeat 61
    // and 43 as plain numbers, so the defaults cannot change alone.
    const std::string ppm = MakePpm(folder, name + ".ppm", w, h);
    const std::string file = folder.File(name);
    // The options go in as raw shell text, while both file names are quoted. The PPM stays in the
    // test's folder beside the JPEG under the name plus ".ppm".
    zt_test::RunRequired("cjpeg " + options + " -outfile " + Quoted(file) + " " + Quoted(ppm));
    return file;
}

// The output is returned as it comes, with no trimming, so the format strings passed to identify
// must not end with a newline if the result is compared with a plain text.
std::string CommandText(const std::string& command) {
    const TBytes out = CommandOutput(command);
    return std::string(out.begin(), out.end());
}

// The result of one read. The parameters go both ways: the setup function fills in the wishes
// before the read, and the reader leaves what it found in the same record. The flag is the one the
// reader's progress record points at, so this object has to live at least as long as the read.
struct TDecoded {
    TIEBitmap bitmap;
    TIOParamsVals params;
    bool aborted = false;
    int32_t rows = 0;
};

// Reads bytes with our reader; setup adjusts the parameters first.
template <class TSetup>
void Decode(const TBytes& bytes, TDecoded& d, TSetup setup, TJpegReadFlags flags = {}, int32_t maxLines = -1) {
    // The setup must run before the decoder is called, since settings such as JPEG_SCALE and
    // JPEG_DCTMETHOD steer the decoding itself.
    setup(d.params);
    TIEMemStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
    TCodecProgress progress;
    // The flag starts as false and is shared with the reader, so after the call it tells whether
    // the read failed or was stopped.
    progress.AbortFlag = &d.aborted;
    // The null argument is the place of a separate stream with the tables, which only the test for
    // abbreviated data fills. With maxLines at -1 all rows are read; the return value is the
    // number of rows decoded.
    d.rows = DecodeJpegStream(stream, nullptr, &d.bitmap, d.params, progress, flags, maxLines);
}
// The overload for reads without a setup. Given a TJpegReadFlags as third argument, both overloads
// fit equally well, and the plain function then wins over the template. A bare {} in that place
// also lands here, because the template cannot deduce TSetup from it.
void Decode(const TBytes& bytes, TDecoded& d, TJpegReadFlags flags = {}, int32_t maxLines = -1) {
    Decode(bytes, d, [](TIOParamsVals&) {}, flags, maxLines);
}

// Writes bitmap with our writer into a file.
template <class TSetup>
bool Encode(TIEBitmap& bitmap, const std::string& file, TSetup setup) {
    // Fresh parameters for each call, so no setting of one write carries over to the next;
    // whatever the setup leaves alone keeps the default.
    TIOParamsVals params;
    setup(params);
    TMemoryStream out;
    bool aborted = false;
    TCodecProgress progress;
    progress.AbortFlag = &aborted;
    EncodeJpegStream(out, &bitmap, params, progress);
    // The file is written even when the write was aborted; it then holds whatever reached the
    // memory stream. Callers therefore check the returned value before they use the file.
    WriteFileBytes(file, TBytes(out.Memory(), out.Memory() + out.Size()));
    return !aborted;
}

// Our picture of Sample.
void FillSample(TIEBitmap& bitmap, int w, int h) {
    // TBGRTriple takes blue first, so channel 2 of Sample comes first and channel 0 last. Pixel
    // (1, 0) has red 7, green 9 and blue 11, and MakePpm writes the same pixel as the bytes 7, 9,
    // 11.
    bitmap.Allocate(w, h, ie24RGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bitmap.SetPixel24(x, y, TBGRTriple{Sample(x, y, 2), Sample(x, y, 1), Sample(x, y, 0)});
}

// The segments before the scan data: (marker code, payload).
std::vector<std::pair<uint8_t, TBytes>> Segments(const TBytes& jpeg) {
    // Walks from segment to segment by their lengths. It starts at 2, behind the SOI marker, which
    // has no length field.
    std::vector<std::pair<uint8_t, TBytes>> result;
    size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const uint8_t code = jpeg[at + 1];
        // The big-endian length counts its own two bytes but not the marker's two. A JFIF header
        // with length 16 thus has a payload of 14 bytes, and the next segment starts 18 bytes
        // further on.
        const size_t length = static_cast<size_t>(jpeg[at + 2] << 8 | jpeg[at + 3]);
        // A length under 2 is impossible, and one past the end would read outside the vector. In
        // both cases the segments found so far are returned and no error is raised.
        if (length < 2 || at + 2 + length > jpeg.size()) break;
        result.emplace_back(code, TBytes(jpeg.begin() + static_cast<long>(at + 4), jpeg.begin() + static_cast<long>(at + 2 + length)));
        // The start-of-scan segment is still listed, but what follows it is entropy-coded data
        // without lengths, which this walk could not step through.
        if (code == 0xDA) break;
        at += 2 + length;
    }
    return result;
}

// The signature is compared as a prefix, so "JFIF" matches whatever follows it in the payload. The
// size is tested first, so that memcmp never reads past a short payload. It looks only at segments
// up to the first scan header.
bool HasSegment(const TBytes& jpeg, uint8_t code, const char* signature) {
    for (const auto& [c, payload] : Segments(jpeg))
        if (c == code && payload.size() >= std::strlen(signature) &&
            std::memcmp(payload.data(), signature, std::strlen(signature)) == 0)
            return true;
    return false;
}

// A segment (code, payload) put right after the SOI marker.
TBytes WithSegment(TBytes jpeg, uint8_t code, const TBytes& payload) {
    // The length field holds the payload plus 2: five bytes of "hello" give 00 07, and an ICC
    // chunk of 60014 bytes gives EA 70 (60016). A payload may hold at most 65533 bytes, since the
    // casts would cut a greater length without notice.
    TBytes segment = {0xFF, code, static_cast<uint8_t>((payload.size() + 2) >> 8), static_cast<uint8_t>(payload.size() + 2)};
    segment.insert(segment.end(), payload.begin(), payload.end());
    // The insertion is always directly behind SOI, so of several calls in a row the last one's
    // segment comes first in the file. The tests on marker order and on ICC chunks build on that.
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

// ---- cjpeg files read like djpeg reads them ----

struct TDjpegCase {
    // This also becomes the name of the generated test, so it must be unique in the table and made
    // of letters, digits and underscores.
    const char* name;
    const char* cjpegOptions;
    const char* djpegOptions;
    // In step with the -dct option of the same row: 0 goes with int, 1 with fast and 2 with float.
    // A mismatch would show up as small pixel differences.
    uint8_t dctMethod;
    uint8_t scale;  // JPEG_SCALE
    // The coding expected in the file, in the numbers the parameters use: 0 RGB, 1 gray and 2
    // YCbCr here, with 3 CMYK and 4 YCCK in the tests further down.
    int32_t jpegColorspace;
    bool progressive;
};

// Each row pairs the options that make a file with those that make djpeg decode it just as our
// reader is told to. JPEG_SCALE 1, 2, 3 and 4 stand for the full, half, quarter and eighth size,
// so a row with a scale needs the matching -scale option.
const TDjpegCase kDjpegCases[] = {
    {"baseline420", "-quality 85", "-dct int", 0, 1, 2, false},
    {"sampling444", "-quality 92 -sample 1x1", "-dct int", 0, 1, 2, false},
    {"sampling422", "-sample 2x1", "-dct int", 0, 1, 2, false},
    {"progressive", "-progressive", "-dct int", 0, 1, 2, true},
    {"restartEveryRow", "-restart 1", "-dct int", 0, 1, 2, false},
    {"restartEveryBlock", "-restart 1b -optimize", "-dct int", 0, 1, 2, false},
    {"rgbColorspace", "-rgb", "-dct int", 0, 1, 0, false},
    {"grayscale", "-grayscale", "-dct int", 0, 1, 1, false},
    {"fastDct", "-dct fast", "-dct fast", 1, 1, 2, false},
    {"floatDct", "-dct float", "-dct float", 2, 1, 2, false},
    {"half", "", "-dct int -scale 1/2", 0, 2, 2, false},
    {"quarterProgressive", "-progressive", "-dct int -scale 1/4", 0, 3, 2, true},
    {"eighthGray", "-grayscale", "-dct int -scale 1/8", 0, 4, 1, false},
};

class DjpegFiles : public ::testing::TestWithParam<TDjpegCase> {};

TEST_P(DjpegFiles, ReadWithDjpegsPixels) {
    const TDjpegCase& c = GetParam();
    TTestFolder folder;
    const std::string file = Cjpeg(folder, "in.jpg", c.cjpegOptions);
    TDecoded d;
    Decode(ReadFileBytes(file), d, [&](TIOParamsVals& p) {
        p.JPEG_DCTMETHOD = c.dctMethod;
        p.JPEG_SCALE = c.scale;
    });
    ASSERT_FALSE(d.aborted);
    // Gray files come out as 24-bit pixels too, as long as NativePixelFormat is not asked for.
    EXPECT_EQ(d.bitmap.PixelFormat(), ie24RGB);
    EXPECT_EQ(d.rows, d.bitmap.Height());
    // WIDTH follows the decoded picture and ORIGINALWIDTH the stored one. At half size the bitmap
    // is 31 x 22, because libjpeg rounds 30.5 and 21.5 up, while the two values for the stored
    // size stay at 61 and 43.
    EXPECT_EQ(d.params.WIDTH, d.bitmap.Width());
    EXPECT_EQ(d.params.ORIGINALWIDTH, 61);
    EXPECT_EQ(d.params.ORIGINALHEIGHT, 43);
    EXPECT_EQ(d.params.JPEG_COLORSPACE, c.jpegColorspace);
    // This counts the components in the file, not those in the bitmap: a gray file gives 1
    // although its pixels are handed out as 24-bit colour.
    EXPECT_EQ(d.params.SAMPLESPERPIXEL, c.jpegColorspace == 1 ? 1 : 3);
    EXPECT_EQ(d.params.JPEG_PROGRESSIVE, c.progressive);
    EXPECT_EQ(d.params.JPEG_WARNINGTOT, 0);
    // The comparison allows no tolerance. It can hold only because the DCT method and the scale
    // agree on both sides.
    EXPECT_TRUE(SamePixels(PictureOf(d.bitmap), Djpeg(file, c.djpegOptions)));
}

INSTANTIATE_TEST_SUITE_P(Cjpeg, DjpegFiles, ::testing::ValuesIn(kDjpegCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JpegReader, GrayKeptAsGrayWithNativePixelFormat) {
    TTestFolder folder;
    const std::string file = Cjpeg(folder, "gray.jpg", "-grayscale");
    TDecoded d;
    TJpegReadFlags flags;
    // With this switch the bitmap takes the format nearest to the file's own coding, so gray stays
    // at one byte a pixel. PictureOf brings it to RGBA for the comparison with djpeg.
    flags.NativePixelFormat = true;
    Decode(ReadFileBytes(file), d, flags);
    ASSERT_FALSE(d.aborted);
    EXPECT_EQ(d.bitmap.PixelFormat(), ie8g);
    EXPECT_TRUE(SamePixels(PictureOf(d.bitmap), Djpeg(file)));
}

TEST(JpegReader, RgbAndYCbCrCodedFilesOfOnePictureGiveTheSameBytesLosslessly) {
    // At quality 100 without subsampling both codings keep the picture nearly exactly; the
    // RGB-coded one must not come out with red and blue exchanged.
    TTestFolder folder;
    TDecoded rgb, ycc;
    Decode(ReadFileBytes(Cjpeg(folder, "rgb.jpg", "-rgb -quality 100")), rgb);
    Decode(ReadFileBytes(Cjpeg(folder, "ycc.jpg", "-quality 100 -sample 1x1")), ycc);
    // A grid of pixels is enough here, since exchanged channels would show almost everywhere: at
    // (5, 0) red is 35 and blue 55, far beyond a tolerance of 3.
    for (int y = 0; y < 43; y += 7)
        for (int x = 0; x < 61; x += 5) {
            const TBGRTriple a = rgb.bitmap.GetPixel24(x, y), b = ycc.bitmap.GetPixel24(x, y);
            EXPECT_NEAR(a.rgbtRed, Sample(x, y, 0), 3);
            EXPECT_NEAR(a.rgbtBlue, Sample(x, y, 2), 3);
            // Tighter than the checks above imply: two files each within 3 of the source could
            // still differ by 6 from one another.
            EXPECT_NEAR(a.rgbtRed, b.rgbtRed, 4);
            EXPECT_NEAR(a.rgbtBlue, b.rgbtBlue, 4);
        }
}

// ImageMagick writes CMYK JPEGs the Adobe way (inverted, with an APP14 marker).
TEST(JpegReader, AdobeCmykFromImageMagick) {
    TTestFolder folder;
    const std::string ppm = MakePpm(folder, "in.ppm", 29, 19);
    const std::string file = folder.File("cmyk.jpg");
    ASSERT_TRUE(RunCommand("convert " + Quoted(ppm) + " -colorspace CMYK -quality 95 " + Quoted(file)));
    const TBytes bytes = ReadFileBytes(file);
    ASSERT_TRUE(HasSegment(bytes, 0xEE, "Adobe"));
    // The Adobe marker's transform byte: 2 for YCCK, 0 for CMYK kept as it is.
    int transform = -1;
    // The payload is "Adobe" (5 bytes), a version and two flag fields (2 bytes each) and then the
    // transform, which is byte 11. Anything shorter than 12 bytes has none, and transform would
    // stay at -1.
    for (const auto& [code, payload] : Segments(bytes))
        if (code == 0xEE && payload.size() >= 12) transform = payload[11];
    // ImageMagick's ink values; ieCMYK keeps 255 minus the ink.
    const TBytes ink = CommandOutput("convert " + Quoted(file) + " -depth 8 CMYK:-");
    // One byte for each of the four inks of 29 x 19 pixels, 2204 in all. The loop below indexes
    // this buffer by row and column, so a different size has to end the test first.
    ASSERT_EQ(ink.size(), size_t{29 * 19 * 4});

    TDecoded native;
    TJpegReadFlags flags;
    flags.NativePixelFormat = true;
    Decode(bytes, native, flags);
    ASSERT_FALSE(native.aborted);
    // Which of the two codings ImageMagick chooses is its own affair, so the expected value is
    // taken from the file's marker and not fixed.
    EXPECT_EQ(native.params.JPEG_COLORSPACE, transform == 2 ? 4 : 3);
    EXPECT_EQ(native.params.SAMPLESPERPIXEL, 4);
    ASSERT_EQ(native.bitmap.PixelFormat(), ieCMYK);
    for (int y = 0; y < 19; ++y) {
        const uint8_t* row = native.bitmap.GetScanline(y);
        // Both sides hold C, M, Y, K in the same order without a gap within a row. An ink of 40 in
        // ImageMagick's output must be stored as 215 here.
        for (int i = 0; i < 29 * 4; ++i) ASSERT_EQ(255 - row[i], ink[static_cast<size_t>(y * 29 * 4 + i)]) << y << " " << i;
    }

    // Without NativePixelFormat: the arithmetic conversion of the stored bytes.
    TDecoded rgb;
    Decode(bytes, rgb);
    ASSERT_FALSE(rgb.aborted);
    ASSERT_EQ(rgb.bitmap.PixelFormat(), ie24RGB);
    for (int y = 0; y < 19; ++y)
        for (int x = 0; x < 29; ++x) {
            // The four stored bytes are packed with the first one lowest: 10, 20, 30, 40 become
            // 0x281E140A. The last is widened to 32 bits unsigned before its shift, because a
            // value from 128 up shifted by 24 does not fit in an int.
            const uint8_t* q = native.bitmap.GetScanline(y) + x * 4;
            TBGRTriple expected{};
            CMYKToRGB(static_cast<uint32_t>(q[0] | q[1] << 8 | q[2] << 16 | static_cast<uint32_t>(q[3]) << 24), expected);
            // An exact match: both reads start from the same decoded bytes, and the conversion is
            // plain arithmetic on them.
            ASSERT_EQ(rgb.bitmap.GetPixel24(x, y), expected) << x << "," << y;
        }
}

TEST(JpegReader, PlainCmykWithInvertCmykMatchesTheAdobeForm) {
    // The same inks written once plainly (as CMYK TIFF pages hold them) and once inverted:
    // the plain one read with InvertCMYK gives the same picture, every pixel included.
    TTestFolder folder;
    TIEBitmap picture;
    FillSample(picture, 23, 9);
    const std::string adobe = folder.File("adobe.jpg");
    // Colour space 3 makes our writer store CMYK. The quality of 100 keeps the loss small, since
    // this file is decoded and coded a second time by ImageMagick before the two are compared.
    ASSERT_TRUE(Encode(picture, adobe, [](TIOParamsVals& p) {
        p.JPEG_COLORSPACE = 3;
        p.JPEG_QUALITY = 100;
    }));
    const std::string plain = folder.File("plain.jpg");
    // Negating turns a stored ink v into 255 - v, which is just the difference InvertCMYK has to
    // undo on reading.
    ASSERT_TRUE(RunCommand("convert " + Quoted(adobe) + " -negate " + Quoted(folder.File("neg.cmyk.jpg"))));
    // The negated file holds the inks plainly; its own Adobe marker is left as it is, since
    // only the reader's switch says how the samples are meant.
    TDecoded a, b;
    TJpegReadFlags invert;
    invert.InvertCMYK = true;
    Decode(ReadFileBytes(adobe), a);
    Decode(ReadFileBytes(folder.File("neg.cmyk.jpg")), b, invert);
    ASSERT_FALSE(a.aborted);
    ASSERT_FALSE(b.aborted);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 23; ++x) {
            const TBGRTriple p = a.bitmap.GetPixel24(x, y), q = b.bitmap.GetPixel24(x, y);
            // Not an exact match, because the negated file went through one more lossy coding than
            // the other.
            ASSERT_NEAR(p.rgbtRed, q.rgbtRed, 3) << x << "," << y;
            ASSERT_NEAR(p.rgbtGreen, q.rgbtGreen, 3) << x << "," << y;
            ASSERT_NEAR(p.rgbtBlue, q.rgbtBlue, 3) << x << "," << y;
        }
    TDecoded nativePlain;
    // The same flags now also ask for the native format, so the inversion is checked on the stored
    // ink bytes and not only after the conversion to RGB. The tolerance there is 6 a byte.
    invert.NativePixelFormat = true;
    Decode(ReadFileBytes(folder.File("neg.cmyk.jpg")), nativePlain, invert);
    TDecoded nativeAdobe;
    TJpegReadFlags native;
    native.NativePixelFormat = true;
    Decode(ReadFileBytes(adobe), nativeAdobe, native);
    for (int y = 0; y < 9; ++y)
        for (int i = 0; i < 23 * 4; ++i)
            ASSERT_NEAR(nativePlain.bitmap.GetScanline(y)[i], nativeAdobe.bitmap.GetScanline(y)[i], 6) << y << " " << i;
}

TEST(JpegReader, ResolutionFromTheJfifHeader) {
    TTestFolder folder;
    const std::string ppm = MakePpm(folder, "in.ppm", 8, 8);
    struct TCase {
        const char* options;
        int32_t dpi;
    };
    // Dots per centimetre times 2.54, cut: 59 give 149.86, so 149.
    for (const TCase& c : {TCase{"-units PixelsPerCentimeter -density 100", 254},
                           TCase{"-units PixelsPerCentimeter -density 59", 149},
                           TCase{"-units PixelsPerInch -density 150x75", 150}}) {
        // All cases write to one file name, each over the one before. What is left after the loop
        // is the file of the last case, 150 x 75, and the check below depends on it.
        const std::string file = folder.File("dpi.jpg");
        ASSERT_TRUE(RunCommand("convert " + Quoted(ppm) + " " + c.options + " " + Quoted(file)));
        TDecoded d;
        Decode(ReadFileBytes(file), d, TJpegReadFlags{.ParamsOnly = true});
        EXPECT_EQ(d.params.DPIX(), c.dpi) << c.options;
    }
    TDecoded d;
    // Reads the last case's file again. Its two densities differ, so a reader that takes the
    // horizontal value for both directions would give 150 here and fail.
    Decode(ReadFileBytes(folder.File("dpi.jpg")), d, TJpegReadFlags{.ParamsOnly = true});
    EXPECT_EQ(d.params.DPIY(), 75);
}

TEST(JpegReader, ParamsOnlyReadsTheStoredSizeAndNoPixels) {
    TTestFolder folder;
    const std::string file = Cjpeg(folder, "in.jpg", "-progressive");
    TDecoded d;
    // The scale is asked for on purpose: in a parameter read the size reported stays the stored 61
    // x 43, and only JPEG_SCALE_USED shows the choice.
    Decode(ReadFileBytes(file), d, [](TIOParamsVals& p) { p.JPEG_SCALE = 4; }, TJpegReadFlags{.ParamsOnly = true});
    EXPECT_FALSE(d.aborted);
    EXPECT_EQ(d.rows, 0);
    EXPECT_TRUE(d.bitmap.IsEmpty());
    EXPECT_EQ(d.params.WIDTH, 61);
    EXPECT_EQ(d.params.HEIGHT, 43);
    // JPEG_SCALE is a selector and JPEG_SCALE_USED the denominator it leads to, so selector 4
    // gives 8.
    EXPECT_EQ(d.params.JPEG_SCALE_USED, 8);
    EXPECT_TRUE(d.params.JPEG_PROGRESSIVE);
}

TEST(JpegReader, AutomaticScaleTakesTheSmallestSizeAtLeastAsLargeAsAsked) {
    TTestFolder folder;
    struct TCase {
        int w, h, expectedW, expectedH, denominator;
    };
    // For 400 x 300 the picture of 3200 x 2400 fits exactly at an eighth. That of 3000 x 2400
    // would be 375 x 300 at an eighth, too narrow, so a quarter is taken: 750 x 600.
    for (const TCase& c : {TCase{3200, 2400, 400, 300, 8}, TCase{3000, 2400, 750, 600, 4}}) {
        const std::string file = folder.File("big.jpg");
        ASSERT_TRUE(RunCommand("convert -size " + std::to_string(c.w) + "x" + std::to_string(c.h) +
                               " gradient:red-blue " + Quoted(file)));
        TDecoded d;
        Decode(ReadFileBytes(file), d, [](TIOParamsVals& p) {
            // With selector 0 the reader chooses the scale itself, and WIDTH and HEIGHT are then
            // inputs: the size that the result must at least reach.
            p.JPEG_SCALE = 0;
            p.WIDTH = 400;
            p.HEIGHT = 300;
        });
        ASSERT_FALSE(d.aborted);
        EXPECT_EQ(d.bitmap.Width(), c.expectedW);
        EXPECT_EQ(d.bitmap.Height(), c.expectedH);
        EXPECT_EQ(d.params.JPEG_SCALE_USED, c.denominator);
        EXPECT_TRUE(SamePixels(PictureOf(d.bitmap), Djpeg(file, "-scale 1/" + std::to_string(c.denominator))));
    }
}

TEST(JpegReader, FoundWithin150BytesOfOtherData) {
    TTestFolder folder;
    const TBytes jpeg = ReadFileBytes(Cjpeg(folder, "in.jpg", ""));
    for (size_t junk : {size_t{1}, size_t{149}, size_t{150}}) {
        // Filled with spaces, so the bytes in front hold no 0xFF that could pass for the start of
        // a marker.
        TBytes bytes(junk, 0x20);
        bytes.insert(bytes.end(), jpeg.begin(), jpeg.end());
        TDecoded d;
        Decode(bytes, d);
        // The limit is on the offset of the start marker: behind 149 other bytes it is found,
        // behind 150 no longer, and then no row is read.
        EXPECT_EQ(d.aborted, junk >= 150) << junk;
        EXPECT_EQ(d.rows, junk >= 150 ? 0 : 43) << junk;
    }
}

TEST(JpegReader, MaxLinesStopsWithoutAbort) {
    TTestFolder folder;
    const std::string file = Cjpeg(folder, "in.jpg", "");
    TDecoded d;
    Decode(ReadFileBytes(file), d, {}, 10);
    EXPECT_FALSE(d.aborted);
    EXPECT_EQ(d.rows, 10);
    // Stopping early on request leaves scan data unread. That must not count as a premature end or
    // any other warning.
    EXPECT_EQ(d.params.JPEG_WARNINGTOT, 0);
    const TRgbaPicture full = Djpeg(file);
    const TRgbaPicture ours = PictureOf(d.bitmap);
    // Only the ten rows that were read are compared, 61 x 10 x 4 = 2440 bytes. Nothing is said
    // about the rest of the bitmap.
    EXPECT_TRUE(std::equal(ours.rgba.begin(), ours.rgba.begin() + 61 * 10 * 4, full.rgba.begin()));
}

TEST(JpegReader, BadDataEndsWithTheAbortFlag) {
    TTestFolder folder;
    // A baseline file, so that its frame header has the marker FF C0 that the search below looks
    // for; the progressive file has FF C2 instead.
    const TBytes good = ReadFileBytes(Cjpeg(folder, "in.jpg", "-restart 1"));
    const TBytes progressive = ReadFileBytes(Cjpeg(folder, "p.jpg", "-progressive"));
    struct TCase {
        const char* name;
        TBytes bytes;
    };
    TBytes forged = good;  // the frame header claims 60000 x 60000
    for (size_t i = 2; i + 9 < forged.size(); ++i)
        if (forged[i] == 0xFF && forged[i + 1] == 0xC0) {
            // After the marker come two bytes of length and one of precision, so the height stands
            // at i + 5 and i + 6 and the width at i + 7 and i + 8. Both become EA 60, which is
            // 60000: 3.6 thousand million pixels from a file of a few kilobytes.
            forged[i + 5] = forged[i + 7] = 0xEA;
            forged[i + 6] = forged[i + 8] = 0x60;
            break;
        }
    // The cuts fall in different phases of the read. In libjpeg's layout SOI, JFIF header, two
    // quantization tables and the frame header take 177 bytes, and the first Huffman table ends at
    // 210, so 200 bytes stop inside that table. The cuts at two thirds and at half are meant for
    // the coded data.
    const TCase cases[] = {
        {"empty", {}},
        {"startOnly", {0xFF, 0xD8, 0xFF}},
        {"headerOnly", TBytes(good.begin(), good.begin() + 200)},
        {"truncatedScan", TBytes(good.begin(), good.begin() + static_cast<long>(good.size() * 2 / 3))},
        {"truncatedProgressive", TBytes(progressive.begin(), progressive.begin() + static_cast<long>(progressive.size() / 2))},
        {"forgedSize", forged},
        {"notAJpegAfterTheStart", {0xFF, 0xD8, 0xFF, 0x01, 0x02, 0x03, 0x04, 0x05}},
    };
    for (const TCase& c : cases) {
        TDecoded d;
        // Each case must come back from the reader in the ordinary way with the flag set; an
        // exception leaving Decode would fail the test.
        Decode(c.bytes, d);
        EXPECT_TRUE(d.aborted) << c.name;
    }
}

// Arithmetic coding codes a flat picture in almost nothing ("cjpeg -arithmetic" makes 4500 x
// 4500 gray pixels from ImageMagick's "xc:gray50" in some 150 bytes): such a file is real
// and reads, though a Huffman-coded one of that size and length would be forged.
TEST(JpegReader, FlatArithmeticCodedPictureOfCommonSizeReads) {
    TTestFolder folder;
    const std::string ppm = folder.File("flat.ppm");
    const std::string file = folder.File("flat.jpg");
    ASSERT_TRUE(RunCommand("convert -size 4500x4500 xc:gray50 -depth 8 " + Quoted(ppm)));
    ASSERT_TRUE(RunCommand("cjpeg -arithmetic -outfile " + Quoted(file) + " " + Quoted(ppm)));
    const TBytes bytes = ReadFileBytes(file);
    // Makes sure that the file is still as tiny as the case needs: 20.25 million pixels in under
    // 4000 bytes, more than 5000 pixels a byte. Without that the read would prove nothing.
    ASSERT_LT(bytes.size(), 4000U);
    TDecoded d;
    Decode(bytes, d);
    EXPECT_FALSE(d.aborted);
    EXPECT_EQ(d.bitmap.Width(), 4500);
}

TEST(JpegReader, CorruptDataIsCountedAsWarnings) {
    TTestFolder folder;
    TBytes bytes = ReadFileBytes(Cjpeg(folder, "in.jpg", ""));
    // A stray marker in the middle of the scan data.
    const size_t at = bytes.size() * 2 / 3;
    // FF D5 is a restart marker, but the file was made without restart intervals, so the decoder
    // does not expect one. Both bytes are overwritten in place and the file keeps its length.
    bytes[at] = 0xFF;
    bytes[at + 1] = 0xD5;
    TDecoded d;
    Decode(bytes, d);
    // The abort flag is left unchecked here: the test is about the damage being counted and its
    // code kept, not about how far the read gets.
    EXPECT_GT(d.params.JPEG_WARNINGTOT, 0);
    EXPECT_NE(d.params.JPEG_WARNINGCODE, 0);
    // The code kept is one that JpegMessageText knows, so a caller can show it as it is.
    EXPECT_FALSE(JpegMessageText(d.params.JPEG_WARNINGCODE).empty());
}

TEST(JpegReader, AbbreviatedDataWithItsTablesInAnotherStream) {
    // The tables (DQT, DHT) of a complete file moved into a tables-only stream.
    TTestFolder folder;
    const std::string file = Cjpeg(folder, "in.jpg", "");
    const TBytes full = ReadFileBytes(file);
    // Both streams begin with their own SOI marker, since each has to be a JPEG data stream by
    // itself.
    TBytes tables = {0xFF, 0xD8}, image = {0xFF, 0xD8};
    size_t at = 2;
    while (at + 4 <= full.size()) {
        const uint8_t code = full[at + 1];
        const size_t length = static_cast<size_t>(full[at + 2] << 8 | full[at + 3]);
        // DQT (DB) and DHT (C4) go to the tables, everything else to the image. The reference is
        // bound anew for each segment.
        TBytes& to = code == 0xDB || code == 0xC4 ? tables : image;
        if (code == 0xDA) {
            // From the scan header on, all the rest is copied in one piece: the coded data has no
            // lengths to step by, and the file's end marker comes along with it.
            to.insert(to.end(), full.begin() + static_cast<long>(at), full.end());
            break;
        }
        to.insert(to.end(), full.begin() + static_cast<long>(at), full.begin() + static_cast<long>(at + 2 + length));
        at += 2 + length;
    }
    // The tables need an end marker of their own; the image has taken the only one of the file.
    tables.insert(tables.end(), {0xFF, 0xD9});
    TIEMemStream tablesStream(tables.data(), static_cast<int64_t>(tables.size()));
    TIEMemStream imageStream(image.data(), static_cast<int64_t>(image.size()));
    TDecoded d;
    TCodecProgress progress;
    progress.AbortFlag = &d.aborted;
    // The helper Decode always passes null for the tables, so this read calls the decoder
    // directly.
    DecodeJpegStream(imageStream, &tablesStream, &d.bitmap, d.params, progress, {});
    ASSERT_FALSE(d.aborted);
    EXPECT_TRUE(SamePixels(PictureOf(d.bitmap), Djpeg(file)));
    // Without the tables the data cannot be read.
    TDecoded alone;
    // The frame header in these bytes still refers to quantization tables, but no DQT segment
    // defines them, so the read has to fail.
    Decode(image, alone);
    EXPECT_TRUE(alone.aborted);
}

TEST(JpegReader, ProgressReportsWholePercentagesAndAStopEndsTheRead) {
    TTestFolder folder;
    // At 300 rows a percentage lasts about three rows, so a report after every row would repeat
    // numbers.
    const TBytes bytes = ReadFileBytes(Cjpeg(folder, "in.jpg", "", 40, 300));
    std::vector<int32_t> percents;
    TDecoded d;
    TIEMemStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
    TCodecProgress progress;
    progress.AbortFlag = &d.aborted;
    progress.OnProgress = [&](TObject*, int32_t per) {
        percents.push_back(per);
        // The listener sets the very flag the reader watches, which is how a user's stop reaches
        // the decoder. The comparison is with "at least 50", so a skipped percentage would still
        // stop the read.
        if (per >= 50) d.aborted = true;
    };
    d.rows = DecodeJpegStream(stream, nullptr, &d.bitmap, d.params, progress, {});
    EXPECT_TRUE(d.aborted);
    // The first row whose whole-number percentage (rows x 100 / 300) reaches 50.
    int32_t expected = 1;
    while (Trunc(static_cast<long double>(expected) * (100.0 / 300)) < 50) ++expected;
    // The expected row is computed and not written as 150, because 100.0 / 300 as a double lies
    // just under a third. Times 150 it is about 49.999999999999997, which cuts to 49 if the
    // product keeps that precision, and row 151 is then the first with 50.
    EXPECT_EQ(d.rows, expected);
    ASSERT_FALSE(percents.empty());
    // Strictly increasing means that each percentage is reported at most once.
    for (size_t i = 1; i < percents.size(); ++i) EXPECT_GT(percents[i], percents[i - 1]);
    // No report may follow the one that asked for the stop.
    EXPECT_EQ(percents.back(), 50);
}

// ---- markers and ICC chunks ----

TEST(JpegMarkers, CommentsAndApplicationMarkersSurviveAReadAndAWrite) {
    TTestFolder folder;
    TBytes bytes = ReadFileBytes(Cjpeg(folder, "in.jpg", ""));
    // Each call puts its segment in front of those before, so the file reads comment, Ducky, Adobe
    // and then cjpeg's JFIF header. The last byte of the Adobe payload is transform 1, YCbCr,
    // which agrees with how cjpeg coded the picture.
    bytes = WithSegment(bytes, 0xEE, {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 1});
    bytes = WithSegment(bytes, 0xEC, {'D', 'u', 'c', 'k', 'y', 1});
    bytes = WithSegment(bytes, 0xFE, {'h', 'e', 'l', 'l', 'o'});
    TDecoded d;
    Decode(bytes, d);
    ASSERT_FALSE(d.aborted);
    // cjpeg's JFIF header is the first APP0 and is left out.
    ASSERT_EQ(d.params.JPEG_MARKERS.GetCount(), 3);
    // The saved markers keep the order of the file, the reverse of the calls above.
    EXPECT_EQ(d.params.JPEG_MARKERS.GetMarkerType(0), 0xFE);
    EXPECT_EQ(d.params.JPEG_MARKERS.GetMarkerType(1), 0xEC);
    EXPECT_EQ(d.params.JPEG_MARKERS.GetMarkerType(2), 0xEE);

    TMemoryStream out;
    bool aborted = false;
    TCodecProgress progress;
    progress.AbortFlag = &aborted;
    // The parameters of the read are handed to the writer as they are; the markers travel from one
    // file to the other in them.
    EncodeJpegStream(out, &d.bitmap, d.params, progress);
    ASSERT_FALSE(aborted);
    const TBytes written(out.Memory(), out.Memory() + out.Size());
    EXPECT_TRUE(HasSegment(written, 0xFE, "hello"));
    EXPECT_TRUE(HasSegment(written, 0xEC, "Ducky"));
    EXPECT_TRUE(HasSegment(written, 0xE0, "JFIF"));
    // Our Adobe marker is not copied: a YCbCr file gets none from libjpeg either.
    EXPECT_FALSE(HasSegment(written, 0xEE, "Adobe"));
    const std::string file = folder.File("out.jpg");
    WriteFileBytes(file, written);
    EXPECT_EQ(CommandText("identify -format '%c' " + Quoted(file)), "hello");
}

TEST(JpegMarkers, IccProfileJoinedFromItsChunksInSequenceOrder) {
    TTestFolder folder;
    const TBytes jpeg = ReadFileBytes(Cjpeg(folder, "in.jpg", ""));
    // More than one segment can hold, so the profile has to be split. The term i >> 9 in the fill
    // keeps the pattern from repeating every 256 bytes; chunks joined in the wrong order then
    // cannot give equal bytes by chance.
    TBytes profile(70000);
    for (size_t i = 0; i < profile.size(); ++i) profile[i] = static_cast<uint8_t>(i * 13 + (i >> 9));
    auto chunk = [&](uint8_t sequence, size_t from, size_t to) {
        // A chunk's payload starts with 14 bytes: "ICC_PROFILE" with its zero, the chunk's number
        // counted from 1 and the number of chunks, 2 here. Only what follows them is part of the
        // profile.
        TBytes payload = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, sequence, 2};
        payload.insert(payload.end(), profile.begin() + static_cast<long>(from), profile.begin() + static_cast<long>(to));
        return payload;
    };
    // Second chunk first in the file.
    TBytes bytes = WithSegment(jpeg, 0xE2, chunk(1, 0, 60000));
    // Inserted last and therefore first in the file, so joining by position would give the wrong
    // profile.
    bytes = WithSegment(bytes, 0xE2, chunk(2, 60000, profile.size()));
    TIOParamsVals params;
    TIEMemStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
    ReadJpegICCProfile(stream, params);
    // Reading the profile must leave the stream where it was, so that the picture can be read from
    // it afterwards.
    EXPECT_EQ(stream.Position(), 0);
    ASSERT_NE(params.INPUTICCPROFILE(), nullptr);
    EXPECT_EQ(params.INPUTICCPROFILE()->Raw(), profile);

    // The loader's read keeps the chunks as markers while no profile was applied.
    TDecoded d;
    TJpegReadFlags flags;
    flags.ReadICC = true;
    flags.ApplyICC = true;
    Decode(bytes, d, flags);
    ASSERT_FALSE(d.aborted);
    EXPECT_EQ(d.params.INPUTICCPROFILE()->Raw(), profile);
    // The chunks are the first markers kept, because the JFIF header behind them is left out of
    // the list.
    EXPECT_EQ(d.params.JPEG_MARKERS.IndexOf(0xE2), 0);
}

TEST(JpegMarkers, AnAppliedProfileDropsItsMarkers) {
    TTestFolder folder;
    const std::string file = Cjpeg(folder, "in.jpg", "");
    TIEICC srgb;
    srgb.LoadSRGB();
    ASSERT_TRUE(srgb.IsValid());
    TBytes payload = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1};
    // A single chunk, number 1 of 1. This works for a profile of up to 65519 bytes, what is left
    // of a segment after the 14 bytes in front.
    payload.insert(payload.end(), srgb.Raw().begin(), srgb.Raw().end());
    const TBytes bytes = WithSegment(ReadFileBytes(file), 0xE2, payload);
    TJpegReadFlags flags;
    flags.ReadICC = true;
    flags.ApplyICC = true;
    for (bool apply : {false, true}) {
        // A global switch that works together with the flag ApplyICC: with the flag set in both
        // rounds, it alone decides whether the profile is applied.
        ApplyICCOnLoad = apply;
        TDecoded d;
        Decode(bytes, d, flags);
        // Put back straight after the read and before the first ASSERT. A failed ASSERT leaves the
        // test at once, and the switch would then stay on for the tests after it.
        ApplyICCOnLoad = false;
        ASSERT_FALSE(d.aborted);
        ASSERT_NE(d.params.INPUTICCPROFILE(), nullptr);
        // The markers go exactly when the profile was applied, since the pixels no longer match
        // it; otherwise they must stay for a later write.
        EXPECT_EQ(d.params.JPEG_MARKERS.IndexOf(0xE2) >= 0, !apply) << apply;
        EXPECT_EQ(d.params.INPUTICCPROFILE()->Applied(), apply);
        // sRGB to sRGB leaves the colours as they are, give or take the rounding.
        const TRgbaPicture ours = PictureOf(d.bitmap), theirs = Djpeg(file);
        ASSERT_EQ(ours.rgba.size(), theirs.rgba.size());
        // With no conversion the bytes must equal djpeg's exactly; only the applied profile is
        // given a tolerance of 2.
        for (size_t i = 0; i < ours.rgba.size(); ++i) ASSERT_NEAR(ours.rgba[i], theirs.rgba[i], apply ? 2 : 0) << i;
    }
}

// ---- metadata from the saved markers (exiftool writes it) ----

// A cjpeg file (JFIF with a 1:1 aspect ratio and no resolution) changed by exiftool.
std::string WithExif(const TTestFolder& folder, const std::string& name, const std::string& exiftoolArgs,
                     const std::string& cjpegOptions = "") {
    const std::string file = Cjpeg(folder, name, cjpegOptions);
    // The option -n makes exiftool take values as numbers, so that Orientation=6 means the stored
    // code 6. With -overwrite_original the file is changed under its own name and no backup stays
    // in the folder.
    zt_test::RunRequired("exiftool -q -overwrite_original -n " + exiftoolArgs + " " + Quoted(file));
    return file;
}

TEST(JpegMetadata, ExifResolutionHoldsWhereJfifGivesOnlyAnAspectRatio) {
    TTestFolder folder;
    struct TCase {
        const char* exif;
        int32_t dpi;
    };
    // The second case is in pixels per centimetre: 28.35 x 2.54 = 72.009, so 72. In the third both
    // headers give a resolution, and the JFIF header's 150 must win over the 96 of EXIF.
    for (const TCase& c : {TCase{"-EXIF:XResolution=72 -EXIF:YResolution=72 -EXIF:ResolutionUnit=2", 72},
                           TCase{"-EXIF:XResolution=28.35 -EXIF:YResolution=28.35 -EXIF:ResolutionUnit=3", 72},
                           TCase{"-EXIF:XResolution=96 -EXIF:YResolution=96 -EXIF:ResolutionUnit=2 "
                                 "-JFIF:ResolutionUnit=1 -JFIF:XResolution=150 -JFIF:YResolution=150",
                                 150}}) {
        TDecoded d;
        Decode(ReadFileBytes(WithExif(folder, "r.jpg", c.exif)), d, TJpegReadFlags{.ParamsOnly = true, .ReadMetadata = true});
        EXPECT_TRUE(d.params.EXIF_HASEXIF) << c.exif;
        EXPECT_EQ(d.params.DPIX(), c.dpi) << c.exif;
        EXPECT_EQ(d.params.DPIY(), c.dpi) << c.exif;
        // The EXIF value is expected to equal the resolution finally chosen, also in the third
        // case, where EXIF itself held 96.
        EXPECT_EQ(d.params.EXIF_XRESOLUTION(), c.dpi) << c.exif;
    }
}

TEST(JpegMetadata, OrientationTurnsThePictureUprightWhenAsked) {
    TTestFolder folder;
    const TBytes bytes = ReadFileBytes(WithExif(folder, "o.jpg", "-Orientation=6"));
    TJpegReadFlags flags;
    flags.ReadMetadata = true;
    TDecoded plain, upright;
    // Without the switch the picture stays as stored, and only the orientation is reported. This
    // read serves as the source for the comparison below.
    Decode(bytes, plain, flags);
    Decode(bytes, upright, [](TIOParamsVals& p) { p.JPEG_ENABLEADJUSTORIENTATION = true; }, flags);
    ASSERT_FALSE(upright.aborted);
    EXPECT_EQ(plain.params.EXIF_ORIENTATION(), 6);
    ASSERT_EQ(upright.bitmap.Width(), 43);
    ASSERT_EQ(upright.bitmap.Height(), 61);
    // The sizes in the parameters follow the turned picture. With 43 stored rows, pixel (x, y) of
    // the upright one comes from (y, 42 - x) of the stored one: the top left corner (0, 0) ends up
    // at (42, 0), the top right.
    EXPECT_EQ(upright.params.WIDTH, 43);
    // A quarter turn clockwise: the left column becomes the top row.
    for (int y = 0; y < 61; y += 5)
        for (int x = 0; x < 43; x += 3) ASSERT_EQ(upright.bitmap.GetPixel24(x, y), plain.bitmap.GetPixel24(y, 42 - x));
}

TEST(JpegMetadata, ExifThumbnailInsteadOfThePictureWhenThereIsOne) {
    TTestFolder folder;
    const std::string thumb = Cjpeg(folder, "thumb.jpg", "", 16, 12);
    // In exiftool's syntax <= takes the value from a file. The double quotes keep the shell from
    // reading < as a redirection. The Make tag gives both files an EXIF block, so they differ only
    // in the thumbnail.
    const std::string with = WithExif(folder, "with.jpg", "-Make=Test \"-ThumbnailImage<=" + thumb + "\"");
    const std::string without = WithExif(folder, "without.jpg", "-Make=Test");
    auto ask = [](TIOParamsVals& p) { p.SetJPEG_GetExifThumbnail(true); };
    TDecoded t;
    Decode(ReadFileBytes(with), t, ask, TJpegReadFlags{.ReadMetadata = true});
    EXPECT_FALSE(t.aborted);
    // The count is of rows of the main picture, and none of them were read, although the bitmap is
    // filled.
    EXPECT_EQ(t.rows, 0);
    EXPECT_EQ(t.bitmap.Width(), 16);
    EXPECT_EQ(t.bitmap.Height(), 12);
    EXPECT_TRUE(t.params.JPEG_GETEXIFTHUMBNAIL);
    EXPECT_TRUE(SamePixels(PictureOf(t.bitmap), Djpeg(thumb)));

    // A parameter read brings the thumbnail into the parameters only.
    TDecoded header;
    Decode(ReadFileBytes(with), header, ask, TJpegReadFlags{.ParamsOnly = true, .ReadMetadata = true});
    EXPECT_TRUE(header.bitmap.IsEmpty());
    // The bitmap stays empty, and WIDTH still tells the size of the main picture, not that of the
    // thumbnail.
    ASSERT_TRUE(header.params.EXIF_THUMBNAIL);
    EXPECT_EQ(header.params.EXIF_THUMBNAIL->Width(), 16);
    EXPECT_EQ(header.params.WIDTH, 61);

    TDecoded full;
    // The same wish on a file without a thumbnail falls back to the full picture instead of
    // failing.
    Decode(ReadFileBytes(without), full, ask, TJpegReadFlags{.ReadMetadata = true});
    EXPECT_FALSE(full.aborted);
    EXPECT_EQ(full.rows, 43);
    EXPECT_EQ(full.bitmap.Width(), 61);
}

TEST(JpegMetadata, XmpPacketAndIptcRecords) {
    TTestFolder folder;
    const std::string file = WithExif(folder, "x.jpg", "-XMP-dc:Title=Harbour -IPTC:ObjectName=Boats");
    TDecoded d;
    Decode(ReadFileBytes(file), d, TJpegReadFlags{.ParamsOnly = true, .ReadMetadata = true});
    EXPECT_NE(d.params.XMP_INFO.find("Harbour"), std::string::npos);
    // Record 2, dataset 5 is where IPTC keeps the object name. The item is compared over its
    // stated length, as its bytes need not end with a zero.
    bool found = false;
    for (int32_t i = 0; i < d.params.IPTC_INFO.GetCount(); ++i)
        if (d.params.IPTC_INFO.GetRecordNumber(i) == 2 && d.params.IPTC_INFO.GetDatasetNumber(i) == 5)
            found = std::string(reinterpret_cast<const char*>(d.params.IPTC_INFO.GetItemData(i)),
                                static_cast<size_t>(d.params.IPTC_INFO.GetItemLength(i))) == "Boats";
    EXPECT_TRUE(found);
}

TEST(JpegStreamLength, EndsAfterTheEndOfImageMarker) {
    TTestFolder folder;
    const TBytes jpeg = ReadFileBytes(Cjpeg(folder, "in.jpg", "-progressive"));
    // Two bytes in front and a start position of 2 show that the length is counted from the
    // current position and not from the start of the stream.
    TBytes bytes = {'x', 'y'};
    bytes.insert(bytes.end(), jpeg.begin(), jpeg.end());
    // Fill bytes in front of the end marker, then trailing data.
    bytes.insert(bytes.end() - 2, 0xFF);
    // The trailing bytes hold a second FF D9, so a search for the last end marker would give too
    // great a length. The right one is the JPEG's size plus the single fill byte, which belongs to
    // it.
    bytes.insert(bytes.end(), {1, 2, 3, 0xFF, 0xD9});
    TIEMemStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
    stream.SetPosition(2);
    EXPECT_EQ(GetJpegStreamLength(stream), static_cast<int32_t>(jpeg.size() + 1));
    // Measuring must not move the stream, since the caller goes on to read the picture from the
    // same place.
    EXPECT_EQ(stream.Position(), 2);
    // Without its end marker the data runs to the end of the stream.
    const TBytes cut(jpeg.begin(), jpeg.end() - 2);
    TIEMemStream cutStream(cut.data(), static_cast<int64_t>(cut.size()));
    EXPECT_EQ(GetJpegStreamLength(cutStream), static_cast<int32_t>(cut.size()));
}

// ---- writing ----

struct TWriteCase {
    const char* name;
    uint8_t colorspace;
    // The numbers mean 0 for 2x1, 1 for 2x2 and 2 for 1x1. They take effect for YCbCr and YCCK;
    // the rows for RGB, gray and CMYK ask for 1 and still expect 1x1 throughout.
    uint8_t subsampling;
    bool progressive;
    bool optimal;
    const char* identifyColorspace;
    const char* samplingFactor;
    // Files without a JFIF header (RGB and YCCK: libjpeg writes only the Adobe marker) carry
    // no resolution; identify then says 72.
    const char* resolution;
    // Chooses the check on the pixels: only files without subsampling are compared channel by
    // channel.
    bool subsampled;
};

const TWriteCase kWriteCases[] = {
    {"ycbcr420", 2, 1, false, false, "sRGB", "2x2,1x1,1x1", "150 120", true},
    {"ycbcr422", 2, 0, false, false, "sRGB", "2x1,1x1,1x1", "150 120", true},
    {"ycbcr444Progressive", 2, 2, true, true, "sRGB", "1x1,1x1,1x1", "150 120", false},
    {"rgb", 0, 1, false, false, "sRGB", "1x1,1x1,1x1", "72 72", false},
    {"gray", 1, 1, false, true, "Gray", "1x1", "150 120", false},
    {"cmyk", 3, 1, false, false, "CMYK", "1x1,1x1,1x1,1x1", "150 120", false},
    {"ycck", 4, 1, true, false, "CMYK", "2x2,1x1,1x1,2x2", "72 72", true},
};

class WrittenFiles : public ::testing::TestWithParam<TWriteCase> {};

TEST_P(WrittenFiles, ReadByDjpegAndImageMagick) {
    const TWriteCase& c = GetParam();
    TTestFolder folder;
    TIEBitmap picture;
    // At 45 x 33 neither side fills a whole block, so the writer has to extend the edges in every
    // mode.
    FillSample(picture, 45, 33);
    const std::string file = folder.File("out.jpg");
    ASSERT_TRUE(Encode(picture, file, [&](TIOParamsVals& p) {
        p.JPEG_COLORSPACE = c.colorspace;
        p.JPEG_CROMASUBSAMPLING = c.subsampling;
        p.JPEG_PROGRESSIVE = c.progressive;
        p.JPEG_OPTIMALHUFFMAN = c.optimal;
        p.JPEG_QUALITY = 97;
        // The two resolutions differ, so an exchange of X and Y would show in identify's answer.
        p.SetDpiX(150);
        p.SetDpiY(120);
    }));
    const TBytes bytes = ReadFileBytes(file);
    // For the first case the whole answer reads "45 33 sRGB 2x2,1x1,1x1 150 120". It is compared
    // as one text, so the order of the fields in the format and in the expected text must stay the
    // same.
    EXPECT_EQ(CommandText("identify -format '%w %h %[colorspace] %[jpeg:sampling-factor] %x %y' " + Quoted(file)),
              std::string("45 33 ") + c.identifyColorspace + " " + c.samplingFactor + " " + c.resolution);
    // CMYK files carry both headers, gray and YCbCr files only JFIF, RGB and YCCK files only
    // Adobe.
    EXPECT_EQ(HasSegment(bytes, 0xE0, "JFIF"), c.colorspace != 4 && c.colorspace != 0);
    EXPECT_EQ(HasSegment(bytes, 0xEE, "Adobe"), c.colorspace == 3 || c.colorspace == 4 || c.colorspace == 0);

    TDecoded d;
    Decode(bytes, d);
    ASSERT_FALSE(d.aborted);
    EXPECT_EQ(d.params.JPEG_COLORSPACE, c.colorspace);
    EXPECT_EQ(d.params.JPEG_PROGRESSIVE, c.progressive);
    if (c.colorspace != 3 && c.colorspace != 4) {
        EXPECT_TRUE(SamePixels(PictureOf(d.bitmap), Djpeg(file)));
    }
    // Close to what was written: every channel where nothing was subsampled, else the
    // luminance on average (colour errors of subsampling reach it where channels clip).
    auto luma = [](const TBGRTriple& p) { return (p.rgbtRed * 299 + p.rgbtGreen * 587 + p.rgbtBlue * 114 + 500) / 1000; };
    // The weights of the luminance add up to 1000 and the 500 rounds, so white stays 255 and pure
    // red gives 76. The sum of the errors runs over all pixels, also over those that skip the
    // checks by channel.
    int64_t lumaError = 0;
    for (int y = 0; y < 33; ++y)
        for (int x = 0; x < 45; ++x) {
            const TBGRTriple in = picture.GetPixel24(x, y), out = d.bitmap.GetPixel24(x, y);
            lumaError += std::abs(luma(out) - luma(in));
            if (c.subsampled) continue;
            if (c.colorspace == 1) {
                // A gray file decodes to equal channels, so one of them is enough, held against
                // the luminance of the source.
                ASSERT_NEAR(out.rgbtGreen, luma(in), 6) << x << "," << y;
                continue;
            }
            ASSERT_NEAR(out.rgbtRed, in.rgbtRed, 12) << x << "," << y;
            ASSERT_NEAR(out.rgbtGreen, in.rgbtGreen, 12) << x << "," << y;
            ASSERT_NEAR(out.rgbtBlue, in.rgbtBlue, 12) << x << "," << y;
        }
    // An average error below 3 a pixel, 4455 in all. The average lets single pixels at sharp edges
    // be further off.
    EXPECT_LT(lumaError, 45 * 33 * 3);
}

INSTANTIATE_TEST_SUITE_P(Ours, WrittenFiles, ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JpegWriter, OtherPixelFormatsAreWrittenFromAConvertedCopy) {
    TTestFolder folder;
    TIEBitmap gray(9, 5, ie8g);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 9; ++x) gray.GetScanline(y)[x] = static_cast<uint8_t>(x * 28);
    const std::string file = folder.File("gray.jpg");
    ASSERT_TRUE(Encode(gray, file, [](TIOParamsVals& p) { p.JPEG_QUALITY = 100; }));
    // The conversion works on a copy, so the caller's bitmap keeps its format.
    EXPECT_EQ(gray.PixelFormat(), ie8g);
    // Parameters without a resolution write the default 300 dots per inch.
    EXPECT_EQ(CommandText("identify -format '%x %y %U' " + Quoted(file)), "300 300 PixelsPerInch");
    const TRgbaPicture back = Djpeg(file);
    ASSERT_EQ(back.width, 9);
    for (int x = 0; x < 9; ++x) EXPECT_NEAR(back.rgba[static_cast<size_t>(x) * 4], x * 28, 3);
}

// The writer gives the bytes cjpeg writes for the same pixels and settings (baseline, slow
// integer DCT, standard Huffman tables, no smoothing): only the JFIF header differs, where
// ours gives the resolution in dots per inch (300 when the parameters have none) and cjpeg
// an aspect ratio of 1:1. Any slower or different setting changes the bytes after it.
TEST(JpegWriter, WritesCjpegsBytesButForTheResolution) {
    struct TCase {
        int quality;
        uint8_t subsampling;
        const char* cjpegOptions;
    };
    const TCase cases[] = {{90, 1, "-quality 90"}, {86, 1, "-quality 86 -sample 2x2"},
                           {90, 0, "-quality 90 -sample 2x1"}, {75, 2, "-quality 75 -sample 1x1"}};
    TTestFolder folder;
    const int w = 301, h = 157;  // no whole block at the right or the bottom
    const std::string ppm = MakePpm(folder, "in.ppm", w, h);
    TIEBitmap picture;
    FillSample(picture, w, h);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.cjpegOptions);
        const std::string theirs = folder.File("cjpeg.jpg"), ours = folder.File("ours.jpg");
        zt_test::RunRequired("cjpeg " + std::string(c.cjpegOptions) + " -outfile " + Quoted(theirs) + " " + Quoted(ppm));
        ASSERT_TRUE(Encode(picture, ours, [&](TIOParamsVals& p) {
            p.JPEG_QUALITY = c.quality;
            p.JPEG_CROMASUBSAMPLING = c.subsampling;
        }));
        TBytes a = ReadFileBytes(ours), b = ReadFileBytes(theirs);
        // The JFIF header ends at byte 20, so the ranges of bytes 13 to 17 below are sure to lie
        // within the vectors.
        ASSERT_GT(a.size(), 20u);
        ASSERT_EQ(a.size(), b.size());
        // FF D8, FF E0, length 16, "JFIF" 0, version 1.01, then unit, X and Y density.
        EXPECT_EQ(TBytes(a.begin() + 13, a.begin() + 18), (TBytes{1, 0x01, 0x2C, 0x01, 0x2C}));
        EXPECT_EQ(TBytes(b.begin() + 13, b.begin() + 18), (TBytes{0, 0, 1, 0, 1}));
        // Takes over cjpeg's five bytes, so that the whole files can be compared and any other
        // difference still fails.
        std::copy(b.begin() + 13, b.begin() + 18, a.begin() + 13);
        EXPECT_TRUE(a == b);
    }
}

// The exact bytes the writer gives for a few settings on noisy pictures: a wide one and a
// narrow tall one cut into many bands of rows, sizes that fill no whole block at the right
// or the bottom. The writer must give the same bytes however it shares out the work, with
// one thread or many, and whether it is handed the picture or its rows one at a time, blue
// first or red first.
TEST(JpegWriter, BytesArePinnedForEachSettingWithOneThreadOrManyAndForRowsInEitherOrder) {
    struct TCase {
        const char* name;
        int w, h;
        uint8_t colorspace, subsampling, dct;
        bool progressive, optimal;
        int quality;
        // Taken over every byte of the file, so a change to the picture below, to the default
        // parameters or to the marker bytes alters it as much as a change in the coder does.
        uint64_t hash;  // FNV-1a of the file
        bool markers = false;  // a comment and an EXIF marker
    };
    const TCase cases[] = {
        {"ycbcr420", 301, 157, 2, 1, 0, false, false, 86, 0xe86792a7bb86388eull},
        {"ycbcr420Tall", 77, 1030, 2, 1, 0, false, false, 86, 0xefa22de5ca7951f2ull},
        {"ycbcr422Fast", 301, 157, 2, 0, 1, false, false, 97, 0x3229bb94339ffd61ull},
        {"ycbcr444Float", 77, 1030, 2, 2, 2, false, false, 50, 0xac4ac37123474423ull},
        {"rgb", 301, 157, 0, 1, 0, false, false, 90, 0xc1e7b3fb3e607738ull},
        {"gray", 77, 1030, 1, 1, 0, false, false, 75, 0xe9f3ac386fb367a9ull},
        {"optimal420", 301, 157, 2, 1, 0, false, true, 86, 0x22f33c65ffdf5137ull},
        {"progressive420", 301, 157, 2, 1, 0, true, false, 86, 0xd9bbb3fd72738ac3ull},
        {"progressive422Fast", 77, 1030, 2, 0, 1, true, false, 97, 0xcfa36de262686c80ull, true},
        {"progressiveRgb", 301, 157, 0, 1, 0, true, false, 90, 0x2ba1e6a54b110481ull},
        {"progressiveGray", 77, 1030, 1, 1, 0, true, false, 75, 0xebdefbb9cd535859ull},
        {"progressiveLowQuality", 301, 157, 2, 1, 0, true, false, 5, 0xbf6b1ed86a4cc3c1ull},
        {"lowQuality", 301, 157, 2, 1, 0, false, false, 5, 0xcde110ffe127f4b2ull, true},
        {"cmyk", 77, 1030, 3, 1, 0, false, false, 86, 0x681de81b7dfb5b9full},
    };
    // Each byte is first combined by exclusive or and then multiplied, which is what makes it the
    // 1a form. The product is meant to wrap at 64 bits.
    auto fnv = [](const TBytes& bytes) {
        uint64_t h = 14695981039346656037ull;
        for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
        return h;
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TIEBitmap picture(c.w, c.h, ie24RGB);
        // The seed starts again for every case, so a picture depends only on its size, and cases
        // can be added or moved without changing the hashes of the others.
        uint32_t seed = 2024;
        for (int y = 0; y < c.h; ++y) {
            uint8_t* row = picture.GetScanline(y);
            for (int x = 0; x < 3 * c.w; ++x) {
                // The noise is taken from bit 16 up, because the low bits of such a generator
                // repeat after a few steps. The gradient uses x / 3, the pixel's column, so the
                // three channels share it and differ only in the noise.
                seed = seed * 1103515245u + 12345u;
                // Smooth gradients with noise, as in a photo, so that all codes are used.
                row[x] = static_cast<uint8_t>((x / 3 + y) / 4 + ((seed >> 16) & 63));
            }
        }
        // The same picture with blue and red exchanged, all rows made beforehand, so that the row
        // source can hand out a pointer that stays valid for any row at any time.
        std::vector<TBytes> redFirstRows(static_cast<size_t>(c.h));
        for (int y = 0; y < c.h; ++y) {
            const uint8_t* row = picture.GetScanline(y);
            for (int x = 0; x < c.w; ++x) redFirstRows[y].insert(redFirstRows[y].end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
        }
        // The argument picks the way in: 0 hands over the whole bitmap, 1 its rows blue first, 2
        // the rows made above, red first. All else is equal.
        auto encode = [&](int how) {
            TIOParamsVals params;
            params.JPEG_COLORSPACE = c.colorspace;
            params.JPEG_CROMASUBSAMPLING = c.subsampling;
            params.JPEG_DCTMETHOD = c.dct;
            params.JPEG_PROGRESSIVE = c.progressive;
            params.JPEG_OPTIMALHUFFMAN = c.optimal;
            params.JPEG_QUALITY = c.quality;
            // The markers go between the JFIF header and the tables.
            const uint8_t comment[] = {'z', 't', 0xFF, 0};
            const uint8_t app1[] = {'E', 'x', 'i', 'f', 0, 0, 1, 2, 3};
            if (c.markers) {
                params.JPEG_MARKERS.AddMarker(JPEG_COM, comment, sizeof comment);
                params.JPEG_MARKERS.AddMarker(JPEG_APP0 + 1, app1, sizeof app1);
            }
            TMemoryStream out;
            bool aborted = false;
            TCodecProgress progress;
            progress.AbortFlag = &aborted;
            if (how == 0) {
                EncodeJpegStream(out, &picture, params, progress);
            } else {
                const bool redFirst = how == 2;
                EncodeJpegRows(
                    out, c.w, c.h,
                    [&](int32_t y) -> const uint8_t* {
                        return redFirst ? redFirstRows[static_cast<size_t>(y)].data() : picture.GetScanline(y);
                    },
                    params, progress, redFirst ? TJpegRowOrder::RedFirst : TJpegRowOrder::BlueFirst);
            }
            // An EXPECT and not an ASSERT, because the lambda returns a value and ASSERT can only
            // leave functions that return nothing.
            EXPECT_FALSE(aborted);
            return TBytes(out.Memory(), out.Memory() + out.Size());
        };
        const TBytes many = encode(0);
        TBytes one;
        {
            // The limit lasts as long as this object, so the inner block confines it to this one
            // call.
            tbb::global_control single(tbb::global_control::max_allowed_parallelism, 1);
            one = encode(0);
        }
        // Only the first result is held against the pinned hash. The others are compared with it
        // byte by byte, which separates a change of the format from a dependence on threads or row
        // order.
        EXPECT_EQ(fnv(many), c.hash);
        EXPECT_TRUE(many == one);
        EXPECT_TRUE(encode(1) == many) << "rows blue first";
        EXPECT_TRUE(encode(2) == many) << "rows red first";
    }
}

// Every edge of the picture (part of a block or of an MCU at the right or the bottom, one
// pixel across or down) and a picture of two megapixels give cjpeg's bytes in each sampling,
// sequential and progressive; the noise makes coded bytes of 0xFF, which must be stuffed.
TEST(JpegWriter, EveryEdgeAndSamplingGivesCjpegsBytes) {
    struct TSize {
        int w, h;
    };
    const TSize sizes[] = {{1, 1}, {2, 3}, {8, 8}, {9, 17}, {16, 16}, {17, 9}, {31, 33}, {40, 1}, {1, 40}, {1500, 1300}};
    struct TSampling {
        uint8_t subsampling;
        const char* cjpeg;
    };
    const TSampling samplings[] = {{1, "2x2"}, {0, "2x1"}, {2, "1x1"}};
    TTestFolder folder;
    for (const TSize& size : sizes) {
        TIEBitmap picture(size.w, size.h, ie24RGB);
        std::string text = "P6\n" + std::to_string(size.w) + " " + std::to_string(size.h) + "\n255\n";
        TBytes ppm(text.begin(), text.end());
        // The PPM and the bitmap are filled in the same loop from the same three values, red first
        // in the one and blue first in the other, so both coders see the same pixels.
        uint32_t seed = 99;
        for (int y = 0; y < size.h; ++y)
            for (int x = 0; x < size.w; ++x) {
                uint8_t rgb[3];
                for (uint8_t& c : rgb) {
                    seed = seed * 1103515245u + 12345u;
                    c = static_cast<uint8_t>((x + 2 * y) / 3 + ((seed >> 16) & 127));
                }
                ppm.insert(ppm.end(), rgb, rgb + 3);
                picture.SetPixel24(x, y, TBGRTriple{rgb[2], rgb[1], rgb[0]});
            }
        const std::string ppmFile = folder.File("noise.ppm");
        // One PPM for each size serves six runs of cjpeg: three samplings, each sequential and
        // progressive.
        WriteFileBytes(ppmFile, ppm);
        for (const TSampling& sampling : samplings) {
            SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h) + " " + sampling.cjpeg);
            const std::string theirs = folder.File("cjpeg.jpg"), ours = folder.File("ours.jpg");
            for (const bool progressive : {false, true}) {
                SCOPED_TRACE(progressive ? "progressive" : "sequential");
                zt_test::RunRequired("cjpeg -quality 95 " + std::string(progressive ? "-progressive " : "") +
                                     "-sample " + sampling.cjpeg + " -outfile " + Quoted(theirs) + " " +
                                     Quoted(ppmFile));
                ASSERT_TRUE(Encode(picture, ours, [&](TIOParamsVals& p) {
                    p.JPEG_QUALITY = 95;
                    p.JPEG_CROMASUBSAMPLING = sampling.subsampling;
                    p.JPEG_PROGRESSIVE = progressive;
                }));
                TBytes a = ReadFileBytes(ours), b = ReadFileBytes(theirs);
                // The sizes must agree before whole files are compared; the resolution fields have
                // the same length on both sides and cannot cause a difference here.
                ASSERT_EQ(a.size(), b.size());
                std::copy(b.begin() + 13, b.begin() + 18, a.begin() + 13);  // the JFIF resolution
                EXPECT_TRUE(a == b);
            }
        }
    }
}

// A band coded to be joined: where its scan ends, its first DC codes and its last DC values
// are told from its last two MCUs coded on their own, and are what reading the scan through
// gives, at every edge and sampling.
TEST(JpegWriter, BandEndIsToldFromItsLastMcus) {
    struct TCase {
        int w, h;
        int colorSpace;  // 2 YCbCr, 1 grey
        uint8_t subsampling;
        bool flat;
    };
    const TCase cases[] = {
        {1009, 40, 2, 1, false},  // a dummy luminance column; the last MCU row cut short
        {1000, 48, 2, 0, false}, {999, 24, 2, 2, false}, {9, 64, 2, 1, false},  // one MCU across: two MCU rows
        {16, 16, 2, 1, false},                                                   // one MCU
        {200, 30, 1, 2, false}, {8, 40, 1, 2, false}, {300, 32, 2, 1, true},
    };
    // This record is never used to code anything. It only provides libjpeg's standard Huffman
    // tables, which jpeg_set_defaults puts in place; the colour space must be set before that
    // call, since the defaults depend on it.
    jpeg_compress_struct standard{};
    jpeg_error_mgr error{};
    standard.err = jpeg_std_error(&error);
    jpeg_create_compress(&standard);
    standard.in_color_space = JCS_RGB;
    jpeg_set_defaults(&standard);
    std::array<TJpegHuffmanCodes, 4> dc{}, ac{};
    // The codes are copied into dc and ac, which are still needed for every case after the record
    // is destroyed.
    HuffmanCodesOf(standard, dc, ac);
    jpeg_destroy_compress(&standard);
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " sampling " + std::to_string(c.subsampling) +
                     (c.colorSpace == 1 ? " grey" : "") + (c.flat ? " flat" : ""));
        std::vector<uint8_t> pixels(static_cast<size_t>(c.w) * c.h * 3);
        uint32_t seed = 7;
        for (size_t i = 0; i < pixels.size(); ++i) {
            seed = seed * 1103515245u + 12345u;
            // Here i / 3 is the number of the pixel, its remainder by the width the column and its
            // quotient the row. The flat picture gives the shortest codes, with DC differences of
            // zero after the first MCU.
            pixels[i] = c.flat ? 90 : static_cast<uint8_t>((i / 3 % c.w + i / 3 / c.w) / 4 + ((seed >> 16) & 63));
        }
        TIOParamsVals params;
        params.JPEG_QUALITY = 90;
        params.JPEG_COLORSPACE = c.colorSpace;
        params.JPEG_CROMASUBSAMPLING = c.subsampling;
        // The luminance factors: 2 x 2 for subsampling 1, 2 x 1 for 0, and 1 x 1 for 2 and for
        // grey.
        const int h = c.colorSpace == 1 || c.subsampling == 2 ? 1 : 2, v = c.colorSpace == 1 || c.subsampling != 1 ? 1 : 2;
        TJpegFrameBlocks frame;
        // Rounded up to whole MCUs. For 1009 x 40 with 2 x 2 sampling an MCU covers 16 pixels each
        // way, so there are (1009 + 15) / 16 = 64 across and (40 + 15) / 16 = 3 down.
        frame.McusAcross = (c.w + 8 * h - 1) / (8 * h);
        frame.McusDown = (c.h + 8 * v - 1) / (8 * v);
        for (int i = 0; i < (c.colorSpace == 1 ? 1 : 3); ++i) {
            TJpegComponentBlocks blocks;
            blocks.H = i == 0 ? h : 1;
            blocks.V = i == 0 ? v : 1;
            blocks.DcTable = blocks.AcTable = i == 0 ? 0 : 1;
            blocks.Id = i + 1;
            // The blocks that hold picture, against the stride and rows that include padding. For
            // 1009 x 40 the luminance has (2018 + 15) / 16 = 127 blocks across in a stride of 128,
            // and (80 + 15) / 16 = 5 down in 6 rows: one padding column and one padding row.
            blocks.WidthInBlocks = (c.w * blocks.H + 8 * h - 1) / (8 * h);
            blocks.HeightInBlocks = (c.h * blocks.V + 8 * v - 1) / (8 * v);
            blocks.Stride = frame.McusAcross * blocks.H;
            blocks.Rows = frame.McusDown * blocks.V;
            frame.Components.push_back(std::move(blocks));
        }
        std::vector<uint8_t> buffer;
        TJpegBandScan told, read;
        EXPECT_TRUE(CodeJpegBand(pixels.data(), c.w, c.h, 0, params, true, frame, buffer, told));
        // Decoding the whole scan gives the values to compare with. It has to succeed first, or
        // the comparisons below would say nothing.
        ASSERT_TRUE(DecodeSequentialScan(told.Data, told.Size, dc, ac, frame, 0, frame.McusDown, &read));
        EXPECT_EQ(told.Bits, read.Bits);
        EXPECT_EQ(told.LastDc, read.LastDc);
        EXPECT_EQ(told.FirstDc, read.FirstDc);
        EXPECT_EQ(told.DcStart, read.DcStart);
        EXPECT_EQ(told.DcEnd, read.DcEnd);
    }
}

// A row that cannot be had, a stop asked for by a progress listener and a row source that
// fails each end the write where they happen, with the abort flag set or the failure thrown.
TEST(JpegWriter, ARowNotHadAStopOrAFailureEndsTheWrite) {
    const int w = 640, h = 480;
    TIEBitmap picture;
    FillSample(picture, w, h);
    // The source has rows 0 to rowsHad - 1. The row after them comes back as null, or throws when
    // fail is set, so h with neither switch is the undisturbed write.
    auto encode = [&](int rowsHad, bool stopAtFirstReport, bool fail) {
        TIOParamsVals params;
        TMemoryStream out;
        bool aborted = false;
        TCodecProgress progress;
        progress.AbortFlag = &aborted;
        int reports = 0;
        if (stopAtFirstReport)
            progress.OnProgress = [&](TObject*, int32_t) {
                ++reports;
                aborted = true;
            };
        EncodeJpegRows(
            out, w, h,
            [&](int32_t y) -> const uint8_t* {
                if (fail && y == rowsHad) throw std::runtime_error("row");
                return y < rowsHad ? picture.GetScanline(y) : nullptr;
            },
            params, progress);
        // The listener asks for a stop at its first report, so a second one would mean that the
        // writer went on. Without a listener the count stays 0.
        EXPECT_LE(reports, 1);
        return aborted;
    };
    EXPECT_FALSE(encode(h, false, false));
    EXPECT_TRUE(encode(300, false, false));
    EXPECT_TRUE(encode(0, false, false));
    EXPECT_TRUE(encode(h, true, false));
    // The exception must reach the caller with its own type, not turned into the abort flag or
    // into another error.
    EXPECT_THROW(encode(300, false, true), std::runtime_error);
}

TEST(JpegWriter, NothingToWriteOrAShortWriteSetsTheAbortFlag) {
    TIEBitmap empty;
    TIOParamsVals params;
    TMemoryStream out;
    bool aborted = false;
    TCodecProgress progress;
    progress.AbortFlag = &aborted;
    EncodeJpegStream(out, &empty, params, progress);
    EXPECT_TRUE(aborted);
    // Not even a header may be written for an empty bitmap.
    EXPECT_EQ(out.Size(), 0);

    // A block of memory that takes no bytes.
    TIEBitmap picture;
    FillSample(picture, 300, 300);
    uint8_t block[16];
    TIEMemStream full(block, sizeof block);
    // The flag is still set from the first half, and the same progress record is used again;
    // without the reset the check below would pass whatever the writer did.
    aborted = false;
    EncodeJpegStream(full, &picture, params, progress);
    EXPECT_TRUE(aborted);
}

TEST(JpegMessages, ClassicTexts) {
    // The question marks are part of the texts and stand where the library would put in its
    // values.
    EXPECT_EQ(JpegMessageText(0), "Bogus message code ?");
    EXPECT_EQ(JpegMessageText(12), "Wrong JPEG library version: library is ?, caller expects ?");
    EXPECT_EQ(JpegMessageText(21), "JPEG parameter struct mismatch: library thinks size is ?, caller expects ?");
    EXPECT_EQ(JpegMessageText(42), "Empty input file");
    EXPECT_EQ(JpegMessageText(53), "Not a JPEG file: starts with 0x? 0x?");
    EXPECT_EQ(JpegMessageText(54), "Insufficient memory (case ?)");
    EXPECT_EQ(JpegMessageText(67), "Application transferred too few scanlines");
    // A code may have an empty text, so a caller cannot take an empty string as proof that there
    // was no message.
    EXPECT_EQ(JpegMessageText(73), "");
    EXPECT_EQ(JpegMessageText(120), "Premature end of JPEG file");
    EXPECT_EQ(JpegMessageText(123), "Application transferred too many scanlines");
    EXPECT_EQ(JpegMessageText(124), "Corrupted");
    // The library's own numbers are mapped to the classic ones that JpegMessageText takes. The
    // last of these three shows an error that ends up at 124, the code with the general text.
    EXPECT_EQ(ClassicJpegMessageCode(JERR_NO_SOI), 53);
    EXPECT_EQ(ClassicJpegMessageCode(JWRN_JPEG_EOF), 120);
    EXPECT_EQ(ClassicJpegMessageCode(JERR_NO_ARITH_TABLE), 124);
}

TEST(JpegRawDecompress, StepByStepOverAStreamWithErrorsAsExceptions) {
    TTestFolder folder;
    const std::string file = Cjpeg(folder, "in.jpg", "-progressive");
    const TBytes bytes = ReadFileBytes(file);
    TIEMemStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
    jpeg_decompress_struct* cinfo = RawJpegAllocDecompress();
    // The error manager has to be attached before the record is created, because libjpeg's create
    // call already reports its errors through it.
    jpeg_error_mgr* err = RawJpegCreateErrorMgr(cinfo);
    RawJpegCreateDecompress(cinfo);
    RawJpegSetStreamSource(cinfo, stream);
    EXPECT_EQ(RawJpegReadHeader(cinfo, true), JPEG_HEADER_OK);
    // To be set between reading the header, which fills in a default, and the start, which fixes
    // the output format.
    cinfo->out_color_space = JCS_RGB;
    EXPECT_TRUE(RawJpegStartDecompress(cinfo));
    // The width and the number of components of the output are final only after the start, so they
    // are checked behind it.
    ASSERT_EQ(RawJpegGetOutputWidth(cinfo), 61u);
    ASSERT_EQ(RawJpegGetOutputComponents(cinfo), 3);
    // A buffer of one row from the image pool; libjpeg releases it with the image, so the test
    // does not free it.
    uint8_t** rows = RawJpegAllocSampleArray(cinfo, JPOOL_IMAGE, 61 * 3, 1);
    TRgbaPicture ours{61, static_cast<int32_t>(RawJpegGetOutputHeight(cinfo)), {}};
    while (RawJpegGetOutputScanline(cinfo) < RawJpegGetOutputHeight(cinfo)) {
        // An ASSERT, since a call that gives no row would not advance the scanline either, and the
        // loop would never end.
        ASSERT_EQ(RawJpegReadScanlines(cinfo, rows, 1), 1u);
        for (int x = 0; x < 61; ++x) ours.rgba.insert(ours.rgba.end(), {rows[0][x * 3], rows[0][x * 3 + 1], rows[0][x * 3 + 2], 255});
    }
    // Finishing also takes the record back to its idle state, and that is what allows a new source
    // to be set on it further down.
    EXPECT_TRUE(RawJpegFinishDecompress(cinfo));
    EXPECT_TRUE(SamePixels(ours, Djpeg(file)));

    // The same record again over data that is no JPEG: the library's error arrives as an
    // exception with the classic text.
    const TBytes gif = {'G', 'I', 'F', '8', '9', 'a', 0, 0};
    TIEMemStream other(gif.data(), static_cast<int64_t>(gif.size()));
    RawJpegSetStreamSource(cinfo, other);
    try {
        RawJpegReadHeader(cinfo, true);
        // Reached only when the header read returns, which would mean that the library's error was
        // lost.
        ADD_FAILURE() << "no exception";
    } catch (const EIEJpegException& e) {
        EXPECT_STREQ(e.what(), "Not a JPEG file: starts with 0x? 0x?");
    }
    // Taken down from the inside out: the decompressor's contents go first, while its memory and
    // its error manager still exist, and the record itself last.
    RawJpegDestroyDecompress(cinfo);
    RawJpegFreeErrorMgr(err);
    RawJpegFreeDecompress(cinfo);
}

}  // namespace
