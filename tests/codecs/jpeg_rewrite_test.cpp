// JPEG rewrites without recompression: the lossless turns, mirrors and crops compared with
// jpegtran's (both decoded by djpeg), the IPTC and EXIF segments put into existing files and
// read back by exiftool, the markers brought into line by the savers, and files that are
// replaced only when the rewrite succeeded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codec_test_util.h"
#include "imaging/ie_bitmap.h"
#include "io/codec_progress.h"
#include "io/format_registry.h"
#include "io/imvora_io.h"
#include "io/exif.h"
#include "io/io_params.h"
#include "io/jpeg_coefficients.h"
#include "io/jpeg_markers.h"
#include "io/jpeg_rewrite.h"
#include "platform/geometry.h"
#include "platform/streams.h"
#include "tests/test_tools.h"

namespace {

using TBytes = std::vector<uint8_t>;

// A cjpeg file of a picture with detail in every block, so that a misplaced block or a
// wrong sign shows in the pixels.
std::string MakeJpeg(const TTestFolder& folder, const std::string& name, const std::string& options, int w, int h) {
    const std::string ppm = folder.File(name + ".ppm");
    std::string text = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    TBytes bytes(text.begin(), text.end());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bytes.insert(bytes.end(), {uint8_t(x * 5 + y), uint8_t(y * 7 + (x & 3) * 40), uint8_t((x ^ y) * 3)});
    WriteFileBytes(ppm, bytes);
    const std::string file = folder.File(name);
    zt_test::RunRequired("cjpeg " + options + " -outfile " + Quoted(file) + " " + Quoted(ppm));
    // FileIsReplacedOnlyOnSuccess compares the full list of names in the folder, so the
    // intermediate PPM has to go.
    std::remove(ppm.c_str());
    return file;
}

// Returns bare tag values without the line end after the last one. Line ends between several
// values stay, so two tags read as "Pier\nDawn".
std::string Exiftool(const std::string& args, const std::string& file) {
    const TBytes out = CommandOutput("exiftool -s3 " + args + " " + Quoted(file));
    std::string text(out.begin(), out.end());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// The EXIF thumbnail of a file as exiftool extracts it, decoded by ImageMagick.
TRgbaPicture Thumbnail(const TTestFolder& folder, const std::string& file) {
    // ImageMagickDecode takes a file name, so the extracted bytes pass through a temporary file,
    // which is removed to keep the folder as the test left it.
    const std::string thumb = folder.File("extracted-thumbnail.jpg");
    WriteFileBytes(thumb, CommandOutput("exiftool -b -ThumbnailImage " + Quoted(file)));
    TRgbaPicture p = ImageMagickDecode(thumb);
    std::remove(thumb.c_str());
    return p;
}

// Copies the stream from its start to its end, whatever its current position is.
TBytes StreamBytes(TMemoryStream& stream) { return TBytes(stream.Memory(), stream.Memory() + stream.Size()); }

// Writing leaves the position at the end of the data, so the stream is rewound before it is handed
// out for reading.
TMemoryStream StreamOf(const TBytes& bytes) {
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    stream.SetPosition(0);
    return stream;
}

// The codes of the segments before the first SOS.
std::vector<int> SegmentCodes(const TBytes& jpeg) {
    std::vector<int> codes;
    // The walk starts behind the two bytes of SOI. It takes for granted that each marker carries a
    // length, which holds for the segments these tests build.
    size_t i = 2;
    while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF) {
        const int code = jpeg[i + 1];
        codes.push_back(code);
        // Entropy-coded data follows SOS, where the stepping by lengths no longer works. The code
        // itself has already been recorded.
        if (code == 0xDA) break;
        // The length field counts its own two bytes but not the marker. A JFIF segment with 14
        // data bytes has length 16, so the step is 18.
        i += 2 + ((jpeg[i + 2] << 8) | jpeg[i + 3]);
    }
    return codes;
}

// Puts the marker and a big-endian length before the data. The length includes its own two bytes:
// 14 data bytes give 00 10. The field has 16 bits, so the data may have at most 65533 bytes.
TBytes Segment(uint8_t code, const std::string& data) {
    TBytes s(data.size() + 4);
    s[0] = 0xFF;
    s[1] = code;
    s[2] = uint8_t((data.size() + 2) >> 8);
    s[3] = uint8_t((data.size() + 2) & 0xFF);
    std::copy(data.begin(), data.end(), s.begin() + 4);
    return s;
}

// SOI, the given segments, then the tables and scan of a cjpeg file (its JFIF APP0 left out).
TBytes JpegWithSegments(const TTestFolder& folder, const std::vector<TBytes>& segments) {
    // This leaves base.jpg in the folder, and the IPTC test reads it later as its reference.
    const TBytes base = ReadFileBytes(MakeJpeg(folder, "base.jpg", "", 24, 16));
    // cjpeg starts this file with SOI and a JFIF APP0, so bytes 4 and 5 are the length of that
    // segment. With the usual 16 the copy starts at 4 + 16 = 20.
    const size_t body = 4 + ((base[4] << 8) | base[5]);  // after SOI and APP0
    TBytes out = {0xFF, 0xD8};
    for (const TBytes& s : segments) out.insert(out.end(), s.begin(), s.end());
    out.insert(out.end(), base.begin() + static_cast<long>(body), base.end());
    return out;
}

// The data contains zero bytes, so its length of 14 has to be given: the name with its zero,
// version 1.1, no density unit, a 1:1 ratio and no thumbnail.
const std::string kJfif("JFIF\0\1\1\0\0\1\0\1\0\0", 14);

// ---- lossless transformation ----

// Transforms the whole data into output (positioned at its end); true on success.
bool Transform(TMemoryStream input, TMemoryStream& output, int32_t transform, bool forceGray = false,
               int32_t copyMarkers = 2, const TRect& crop = {}) {
    // The transformation reports failure through the abort flag, not through a result, so a fresh
    // flag is tied to each call and its inverse is returned.
    bool aborted = false;
    TCodecProgress progress;
    progress.AbortFlag = &aborted;
    // The input is a copy or a temporary with any position, so it is rewound here and callers such
    // as FileStream need not do it.
    input.SetPosition(0);
    TransformJpegStream(input, output, progress, transform, forceGray, copyMarkers, crop, false);
    return !aborted;
}

TMemoryStream FileStream(const std::string& file) {
    TMemoryStream stream;
    stream.LoadFromFile(file);
    return stream;
}

struct TTransformCase {
    int32_t Transform;
    const char* Jpegtran;
};
// Each code stands beside the jpegtran switch that does the same. Cropping is left out because it
// needs a rectangle and has its own test. With jxNone both sides only write the picture again.
constexpr TTransformCase kTransforms[] = {
    {jxNone, ""},
    {jxFlipH, "-flip horizontal"},
    {jxFlipV, "-flip vertical"},
    {jxTranspose, "-transpose"},
    {jxTransverse, "-transverse"},
    {jxRotate90, "-rotate 90"},
    {jxRotate180, "-rotate 180"},
    {jxRotate270, "-rotate 270"},
};
// cjpeg settings: subsampled in both, one or no direction, gray, progressive.
const char* const kSources[] = {"-sample 2x2", "-sample 2x1", "-sample 1x1", "-grayscale", "-progressive -sample 2x2"};

TEST(JpegLosslessTransform, PixelsEqualJpegtranForEveryTransformAndSampling) {
    TTestFolder folder;
    for (const char* options : kSources) {
        // Neither side a multiple of any MCU size, so that trimming shows.
        const std::string source = MakeJpeg(folder, "source.jpg", options, 75, 53);
        for (const TTransformCase& c : kTransforms) {
            SCOPED_TRACE(std::string(options) + " / transform " + std::to_string(c.Transform));
            const std::string reference = folder.File("reference.jpg");
            // With -trim jpegtran drops the partial MCUs at an edge that cannot be moved to the
            // opposite side. Without it they would stay untransformed in the reference. With 2x2
            // sampling the MCU is 16 x 16, so a horizontal flip reduces 75 columns to 64.
            ASSERT_TRUE(RunCommand("jpegtran -trim -copy all " + std::string(c.Jpegtran) + " -outfile " +
                                   Quoted(reference) + " " + Quoted(source)));
            TMemoryStream output;
            ASSERT_TRUE(Transform(FileStream(source), output, c.Transform));
            const std::string ours = folder.File("ours.jpg");
            output.SaveToFile(ours);
            // The pixels are compared and not the files, which may differ in markers or Huffman
            // tables. Both go through djpeg, so its rounding is the same on both sides.
            EXPECT_TRUE(SamePixels(Djpeg(ours), Djpeg(reference)));
        }
    }
}

// With 2x2 sampling the MCU is 16 x 16. The origin 20,5 moves back to 16,0, and the far corner
// 60,30 moves out to 64,32, which gives 48 x 32. In the last case the origin 100,90 becomes 96,80
// and the far side stops at the picture's edge: 150 - 96 = 54 and 120 - 80 = 40.
TEST(JpegLosslessTransform, CropStartsOnTheMcuAndRoundsUp) {
    TTestFolder folder;
    const std::string source = MakeJpeg(folder, "source.jpg", "-sample 2x2", 150, 120);
    struct TCropCase {
        TRect Rect;
        int32_t Width, Height, X, Y;
    };
    // The example rectangle; an origin inside an MCU and a rectangle past the picture's edge.
    const TCropCase cases[] = {{{16, 16, 111, 95}, 96, 80, 16, 16},
                               {{20, 5, 60, 30}, 48, 32, 16, 0},
                               {{100, 90, 400, 400}, 54, 40, 96, 80}};
    for (const TCropCase& c : cases) {
        TMemoryStream output;
        ASSERT_TRUE(Transform(FileStream(source), output, jxCrop, false, 0, c.Rect));
        const std::string ours = folder.File("ours.jpg");
        output.SaveToFile(ours);
        const std::string reference = folder.File("reference.jpg");
        // jpegtran gets the rectangle already aligned and clipped, so the reference does not
        // depend on how jpegtran itself would round it.
        ASSERT_TRUE(RunCommand("jpegtran -crop " + std::to_string(c.Width) + "x" + std::to_string(c.Height) + "+" +
                               std::to_string(c.X) + "+" + std::to_string(c.Y) + " -outfile " + Quoted(reference) +
                               " " + Quoted(source)));
        const TRgbaPicture picture = Djpeg(ours);
        EXPECT_EQ(picture.width, c.Width);
        EXPECT_EQ(picture.height, c.Height);
        EXPECT_TRUE(SamePixels(picture, Djpeg(reference)));
    }
}

TEST(JpegLosslessTransform, ForceGrayKeepsTheLuminanceOfYCbCrOnly) {
    TTestFolder folder;
    const std::string color = MakeJpeg(folder, "color.jpg", "-sample 2x2", 40, 24);
    const std::string reference = folder.File("reference.jpg");
    // The 24 lines fill whole 8-line blocks but not whole 16-line MCUs. The size of the result
    // therefore shows which unit the trimming goes by, and it has to agree with the reference.
    ASSERT_TRUE(RunCommand("jpegtran -grayscale -rotate 90 -trim -outfile " + Quoted(reference) + " " + Quoted(color)));
    TMemoryStream output;
    ASSERT_TRUE(Transform(FileStream(color), output, jxRotate90, true, 0));
    const std::string ours = folder.File("ours.jpg");
    output.SaveToFile(ours);
    // A file with three components and neutral chroma could decode to the same picture, so the
    // component count is checked separately.
    EXPECT_EQ(Exiftool("-ColorComponents", ours), "1");
    EXPECT_TRUE(SamePixels(Djpeg(ours), Djpeg(reference)));

    // An RGB-coded file has no luminance to keep.
    const std::string rgb = MakeJpeg(folder, "rgb.jpg", "-rgb", 16, 16);
    TMemoryStream rgbOutput;
    // The request has to fail as a whole; keeping one of the colour planes as gray would give
    // wrong tones.
    EXPECT_FALSE(Transform(FileStream(rgb), rgbOutput, jxNone, true, 0));
}

TEST(JpegLosslessTransform, BadRequestsAndDamagedFilesSetTheAbortFlag) {
    TTestFolder folder;
    const TBytes good = ReadFileBytes(MakeJpeg(folder, "good.jpg", "", 64, 48));
    TBytes cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    struct TBadCase {
        const char* Name;
        TBytes Data;
        int32_t Transform;
        TRect Crop;
    };
    // The picture is 64 x 48, so a crop starting at column 70 has nothing to keep. That differs
    // from the crop test above, where the origin is inside and only the far side is clipped.
    const TBadCase cases[] = {
        {"not a JPEG", TBytes(500, 0x41), jxRotate90, {}},
        {"cut in the scan", cut, jxRotate90, {}},
        {"unknown code", good, 9, {}},
        {"crop outside", good, jxCrop, {70, 0, 80, 10}},
        {"crop reversed", good, jxCrop, {20, 20, 10, 30}},
    };
    // Each case has its own output and, inside Transform, its own abort flag, so one failure
    // cannot make the next case pass.
    for (const TBadCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TMemoryStream output;
        EXPECT_FALSE(Transform(StreamOf(c.Data), output, c.Transform, false, 2, c.Crop));
    }
}

TEST(JpegLosslessTransform, RebuiltThumbnailShowsTheTurnedPictureWithOrientationOne) {
    TTestFolder folder;
    const std::string source = MakeJpeg(folder, "photo.jpg", "-sample 2x2", 1000, 750);
    ASSERT_TRUE(RunCommand("exiftool -q -overwrite_original -n -Orientation=6 -Make=Harbourcam " + Quoted(source)));
    const std::string reference = folder.File("reference.jpg");
    // The reference has to be made first, because the transformation below replaces the source
    // under the same name.
    ASSERT_TRUE(RunCommand("jpegtran -trim -rotate 90 -outfile " + Quoted(reference) + " " + Quoted(source)));
    ASSERT_TRUE(JpegLosslessTransformFile(source, jxRotate90, false, 2, TRect{}, true));

    // The bottom rows that do not fill an MCU are gone: 750 becomes 736 columns.
    const TRgbaPicture picture = Djpeg(source);
    // The stored height of 750 is 46 full MCUs of 16 lines and a rest. After the turn that rest
    // would lie at the left edge, where JPEG allows no partial MCU. The width of 1000 has a rest
    // as well, but it ends up at the bottom, where it may stay, so all 1000 lines survive.
    EXPECT_EQ(picture.width, 736);
    EXPECT_EQ(picture.height, 1000);
    EXPECT_TRUE(SamePixels(picture, Djpeg(reference)));
    // The pixels are turned now, so a viewer that still found orientation 6 would turn them a
    // second time.
    EXPECT_EQ(Exiftool("-n -Orientation", source), "1");
    EXPECT_EQ(Exiftool("-Make", source), "Harbourcam");

    // The source had no thumbnail, so this one was made from the turned picture. At 736 x 1000 a
    // width of 160 goes with a height of about 217.
    const TRgbaPicture small = Thumbnail(folder, source);
    EXPECT_EQ(small.width, 160);
    EXPECT_GT(small.height, small.width);  // upright like the turned picture
}

TEST(JpegLosslessTransform, FileIsReplacedOnlyOnSuccess) {
    TTestFolder folder;
    const std::string file = MakeJpeg(folder, "x.jpg", "", 64, 32);
    // A name the program might have used for a temporary copy stays alone.
    WriteFileBytes(folder.File("x.jpg0"), TBytes{1, 2, 3});
    const TBytes before = ReadFileBytes(file);
    EXPECT_FALSE(JpegLosslessTransformFile(file, jxCrop, false, 2, TRect{200, 200, 300, 300}, false));
    EXPECT_EQ(ReadFileBytes(file), before);

    const std::string damaged = folder.File("damaged.jpg");
    // Only the last 40 bytes are missing, so the headers still read well and the damage shows up
    // late, in the scan data. The file must not have been touched by then.
    const TBytes cut(before.begin(), before.begin() + static_cast<long>(before.size() - 40));
    WriteFileBytes(damaged, cut);
    EXPECT_FALSE(JpegLosslessTransformFile(damaged, jxRotate180, false, 2, TRect{}, false));
    EXPECT_EQ(ReadFileBytes(damaged), cut);
    // A missing file gives false here, whereas InjectJpegEXIF of the component throws for one.
    EXPECT_FALSE(JpegLosslessTransformFile(folder.File("missing.jpg"), jxRotate180, false, 2, TRect{}, false));

    ASSERT_TRUE(JpegLosslessTransformFile(file, jxRotate90, false, 2, TRect{}, false));
    EXPECT_EQ(Djpeg(file).width, 32);
    EXPECT_EQ(ReadFileBytes(folder.File("x.jpg0")), (TBytes{1, 2, 3}));
    // The names are sorted so that the order in which the folder lists them does not matter.
    // Exactly three names also shows that neither the failures nor the success left a temporary
    // file.
    std::vector<std::string> names = folder.Names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"damaged.jpg", "x.jpg", "x.jpg0"}));
}

// ---- IPTC and EXIF injection ----

void AddCaption(TIOParamsVals& params, const std::string& caption) {
    // Record 2, dataset 120 is the IPTC caption, which exiftool reads back as Caption-Abstract.
    params.IPTC_INFO.AddItem(2, 120, static_cast<int32_t>(caption.size()),
                             reinterpret_cast<const uint8_t*>(caption.data()));
}

TEST(JpegInjection, IptcGoesAfterTheLeadingApplicationSegmentsAndReplacesTheOld) {
    TTestFolder folder;
    // The old records are written by the library itself, so the injection meets a payload of the
    // form it has to recognise and replace.
    const TBytes oldIptc = [] {
        TIOParamsVals old;
        AddCaption(old, "old caption");
        TBytes payload;
        old.IPTC_INFO.SaveToBuffer(payload, true);
        return payload;
    }();
    // Only the marker and the length are put before the payload, with the length counting its own
    // two bytes as in Segment.
    const TBytes app13 = [&] {
        TBytes s = {0xFF, 0xED, uint8_t((oldIptc.size() + 2) >> 8), uint8_t((oldIptc.size() + 2) & 0xFF)};
        s.insert(s.end(), oldIptc.begin(), oldIptc.end());
        return s;
    }();
    struct TCase {
        const char* Name;
        std::vector<TBytes> Segments;
        std::vector<int> Expected;
    };
    // In the third case IPTC stands both before and after the comment. Both old segments have to
    // go, and the new one takes the front, since no other application segment leads the file.
    const TCase cases[] = {
        {"JFIF, EXIF, IPTC", {Segment(0xE0, kJfif), Segment(0xE1, std::string("Exif\0\0", 6)), app13}, {0xE0, 0xE1, 0xED}},
        {"JFIF, ICC, IPTC", {Segment(0xE0, kJfif), Segment(0xE2, "ICC_PROFILE"), app13}, {0xE0, 0xE2, 0xED}},
        {"IPTC, then a comment", {app13, Segment(0xFE, "note"), app13}, {0xED, 0xFE}},
    };
    TIOParamsVals params;
    AddCaption(params, "Harbour at dawn");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TMemoryStream input = StreamOf(JpegWithSegments(folder, c.Segments));
        TMemoryStream output;
        TCodecProgress progress;
        ASSERT_TRUE(InjectJpegIPTCStream(input, output, params.IPTC_INFO, progress));
        const TBytes result = StreamBytes(output);
        std::vector<int> codes = SegmentCodes(result);
        // Only the leading codes are compared, not the tables behind them. A list that came out
        // too short is filled with zeros and so fails the comparison.
        codes.resize(c.Expected.size());
        EXPECT_EQ(codes, c.Expected);
        const std::string file = folder.File("out.jpg");
        WriteFileBytes(file, result);
        EXPECT_EQ(Exiftool("-IPTC:Caption-Abstract", file), "Harbour at dawn");
        // Equal output sizes show that the rewritten file still decodes to the full picture: 24 x
        // 16 pixels of three bytes and the PPM header.
        EXPECT_EQ(CommandOutput("djpeg " + Quoted(file)).size(), CommandOutput("djpeg " + Quoted(folder.File("base.jpg"))).size());
    }

    // An emptied list removes every IPTC segment and still counts as done.
    TIOParamsVals empty;
    TMemoryStream input = StreamOf(JpegWithSegments(folder, {Segment(0xE0, kJfif), app13}));
    TMemoryStream output;
    TCodecProgress progress;
    EXPECT_TRUE(InjectJpegIPTCStream(input, output, empty.IPTC_INFO, progress));
    // Index 0 is the JFIF segment. DQT directly behind it means that APP13 is gone and no empty
    // one was written in its place.
    EXPECT_EQ(SegmentCodes(StreamBytes(output))[1], 0xDB);
}

TEST(JpegInjection, ExifFollowsTheFirstApp0AndIsStableWhenRepeated) {
    TTestFolder folder;
    TIOParamsVals params;
    params.EXIF_HASEXIF = true;
    params.EXIF_MAKE = "Harbourcam";
    // The old EXIF segment has only its signature and three bytes that are no valid TIFF data. The
    // injection has to replace it without needing to read it.
    TMemoryStream input = StreamOf(JpegWithSegments(
        folder, {Segment(0xE0, kJfif), Segment(0xE1, std::string("Exif\0\0old", 9)), Segment(0xFE, "note")}));
    TMemoryStream once;
    TCodecProgress progress;
    std::vector<int32_t> percents;
    progress.OnProgress = [&](TObject*, int32_t per) { percents.push_back(per); };
    ASSERT_TRUE(InjectJpegEXIFStream(input, once, params, progress));
    const TBytes first = StreamBytes(once);
    std::vector<int> codes = SegmentCodes(first);
    codes.resize(4);
    // A single 0xE1 between APP0 and the comment shows that the new block took the place of the
    // old one and was not added to it.
    EXPECT_EQ(codes, (std::vector<int>{0xE0, 0xE1, 0xFE, 0xDB}));
    ASSERT_FALSE(percents.empty());
    EXPECT_LE(percents.back(), 100);
    const std::string file = folder.File("out.jpg");
    WriteFileBytes(file, first);
    EXPECT_EQ(Exiftool("-Make", file), "Harbourcam");

    // The first injection left the position at the end of its output, so the stream is rewound
    // before it serves as input.
    once.SetPosition(0);
    TMemoryStream twice;
    TCodecProgress quiet;
    ASSERT_TRUE(InjectJpegEXIFStream(once, twice, params, quiet));
    // Byte equality means that the second run replaced its own block with the same one: nothing
    // piles up and nothing in the block varies between runs.
    EXPECT_EQ(StreamBytes(twice), first);
}

TEST(JpegInjection, RefusesDataWithoutPlaceOrWithStrayMarkers) {
    TTestFolder folder;
    TIOParamsVals params;
    AddCaption(params, "x");
    params.EXIF_HASEXIF = true;
    TCodecProgress progress;
    {
        // The first segment after SOI is DQT: no place for EXIF.
        TMemoryStream input = StreamOf(JpegWithSegments(folder, {}));
        TMemoryStream output;
        EXPECT_FALSE(InjectJpegEXIFStream(input, output, params, progress));
    }
    {
        // The two stray bytes go in directly behind SOI, where a segment must begin. FF 05 starts
        // no segment with a length, so the walk has no way to go on and both injections must
        // refuse.
        TBytes bytes = JpegWithSegments(folder, {Segment(0xE0, kJfif)});
        const TBytes stray = {0xFF, 0x05};
        bytes.insert(bytes.begin() + 2, stray.begin(), stray.end());
        TMemoryStream input = StreamOf(bytes);
        TMemoryStream output;
        EXPECT_FALSE(InjectJpegIPTCStream(input, output, params.IPTC_INFO, progress));
        // The refused call may have read part of the input, so it is rewound for the second one.
        input.SetPosition(0);
        TMemoryStream output2;
        EXPECT_FALSE(InjectJpegEXIFStream(input, output2, params, progress));
    }
}

TEST(JpegInjection, FileRewritesKeepTheFileOnFailure) {
    TTestFolder folder;
    const std::string file = MakeJpeg(folder, "photo.jpg", "", 48, 32);
    // The injections rewrite the file in place, so its pixels are decoded beforehand for the
    // comparison.
    const TRgbaPicture pixels = Djpeg(file);
    TImvoraIO io;
    int32_t finished = 0;
    io.OnFinishWork = [&](TObject*) { ++finished; };
    io.Params().EXIF_HASEXIF = true;
    io.Params().EXIF_MAKE = "Harbourcam";
    io.Params().IPTC_INFO.AddItem(2, 5, 4, reinterpret_cast<const uint8_t*>("Pier"));
    ASSERT_TRUE(io.InjectJpegEXIF(file));
    ASSERT_TRUE(io.InjectJpegIPTC(file));
    // Each injection is a complete operation with its own finish event.
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(Exiftool("-Make", file), "Harbourcam");
    EXPECT_EQ(Exiftool("-IPTC:ObjectName", file), "Pier");
    EXPECT_TRUE(SamePixels(Djpeg(file), pixels));  // not recompressed

    // Without any application segment the file begins with DQT, which leaves no place for EXIF, so
    // this injection fails and the file has to stay byte for byte.
    const std::string bare = folder.File("bare.jpg");
    const TBytes bareBytes = JpegWithSegments(folder, {});
    WriteFileBytes(bare, bareBytes);
    EXPECT_FALSE(io.InjectJpegEXIF(bare));
    EXPECT_EQ(ReadFileBytes(bare), bareBytes);
    EXPECT_THROW(io.InjectJpegEXIF(folder.File("missing.jpg")), std::exception);
}

// ---- markers brought into line by the savers ----

TBytes ResolutionResource(uint16_t dpi) {
    // Builds the data of an APP13 segment: the signature with its zero, then one 8BIM resource,
    // 0x03ED, with an empty name and 16 bytes of data. Each resolution is a big-endian 16.16
    // number followed by two unit fields, so 72 dpi is stored as 00 48 00 00.
    TBytes r = {'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ', '3', '.', '0', 0,
                '8', 'B', 'I', 'M', 0x03, 0xED, 0, 0, 0, 0, 0, 16};
    const TBytes data = {uint8_t(dpi >> 8), uint8_t(dpi), 0, 0, 0, 1, 0, 1, uint8_t(dpi >> 8), uint8_t(dpi), 0, 0, 0, 1, 0, 1};
    r.insert(r.end(), data.begin(), data.end());
    return r;
}

// The caller owns the bitmap, and the component only gets a pointer to it. The tests declare it
// before the component, so it is destroyed after it. The pixels are not set because these tests
// look at markers.
std::unique_ptr<TIEBitmap> SmallPicture() {
    auto bitmap = std::make_unique<TIEBitmap>();
    bitmap->Allocate(24, 16, ie24RGB);
    return bitmap;
}

TEST(JpegSavePreparation, ResolutionResourceTakesTheCurrentResolution) {
    TTestFolder folder;
    std::unique_ptr<TIEBitmap> bitmap = SmallPicture();
    TImvoraIO io;
    io.SetAttachedIEBitmap(bitmap.get());
    const TBytes resource = ResolutionResource(72);
    io.Params().JPEG_MARKERS.AddMarker(0xED, resource.data(), static_cast<uint16_t>(resource.size()));
    // The two values differ from each other and from the stored 72, so swapped axes show as well
    // as a resource left unchanged.
    io.Params().SetDpiX(150);
    io.Params().SetDpiY(200);
    const std::string file = folder.File("out.jpg");
    io.SaveToFile(file);
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(Exiftool("-Photoshop:XResolution -Photoshop:YResolution", file), "150\n200");
}

TEST(JpegSavePreparation, IptcRecordsAreAddedReplacedAndRemoved) {
    TTestFolder folder;
    std::unique_ptr<TIEBitmap> bitmap = SmallPicture();
    TImvoraIO io;
    io.SetAttachedIEBitmap(bitmap.get());
    const std::string file = folder.File("out.jpg");
    // Records and no markers at all: exactly one APP13.
    io.Params().IPTC_INFO.AddItem(2, 5, 4, reinterpret_cast<const uint8_t*>("Pier"));
    io.SaveToFile(file);
    ASSERT_FALSE(io.Aborting());
    const std::vector<int> codes = SegmentCodes(ReadFileBytes(file));
    // Counting the segments catches a second APP13, which a look at the tag values alone could
    // miss.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 0xED), 1);
    EXPECT_EQ(Exiftool("-IPTC:ObjectName", file), "Pier");

    // A list loaded with the file is written back as the file had it; an edit replaces it.
    io.LoadFromFile(file);
    EXPECT_FALSE(io.Params().IPTC_INFO.UserChanged());
    // The new caption joins the object name loaded from the file, so the rewritten marker has to
    // carry both records.
    io.Params().IPTC_INFO.AddItem(2, 120, 4, reinterpret_cast<const uint8_t*>("Dawn"));
    io.SaveToFile(file);
    EXPECT_EQ(Exiftool("-IPTC:ObjectName -IPTC:Caption-Abstract", file), "Pier\nDawn");

    // Clearing every record deletes the marker.
    io.LoadFromFile(file);
    io.Params().IPTC_INFO.Clear();
    io.SaveToFile(file);
    const std::vector<int> after = SegmentCodes(ReadFileBytes(file));
    EXPECT_EQ(std::count(after.begin(), after.end(), 0xED), 0);
}

TEST(JpegSavePreparation, ExifAndXmpAreRebuiltFromTheParameters) {
    TTestFolder folder;
    std::unique_ptr<TIEBitmap> bitmap = SmallPicture();
    TImvoraIO io;
    io.SetAttachedIEBitmap(bitmap.get());
    TIOParamsVals& params = io.Params();
    // Two old EXIF blocks: the first is replaced, the second stays; the old XMP packet goes.
    for (const char* make : {"Oldcam", "Secondcam"}) {
        TIOParamsVals old;
        old.EXIF_MAKE = make;
        TBytes block;
        // SaveEXIFToBuffer fills the block directly from a separate set of parameters, so the old
        // makes never touch the ones being saved.
        SaveEXIFToBuffer(old, block);
        params.JPEG_MARKERS.AddMarker(0xE1, block.data(), static_cast<uint16_t>(block.size()));
    }
    // The length of 29 takes in the zero byte that ends the XMP signature; without it the packet
    // would not be recognised as XMP.
    const std::string oldXmp = std::string("http://ns.adobe.com/xap/1.0/", 29) + "<x:xmpmeta>stale</x:xmpmeta>";
    params.JPEG_MARKERS.AddMarker(0xE1, reinterpret_cast<const uint8_t*>(oldXmp.data()),
                                  static_cast<uint16_t>(oldXmp.size()));
    params.EXIF_HASEXIF = true;
    params.EXIF_MAKE = "Newcam";
    params.XMP_INFO = "<x:xmpmeta>fresh</x:xmpmeta>";
    const std::string file = folder.File("out.jpg");
    io.SaveToFile(file);
    ASSERT_FALSE(io.Aborting());
    // The raw bytes are searched because a tag reader need not show a second EXIF block, while the
    // text of each make and packet can be found directly.
    const TBytes bytes = ReadFileBytes(file);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.find("Oldcam"), std::string::npos);
    EXPECT_NE(text.find("Secondcam"), std::string::npos);
    EXPECT_NE(text.find("Newcam"), std::string::npos);
    EXPECT_EQ(text.find("stale"), std::string::npos);
    EXPECT_NE(text.find("fresh"), std::string::npos);
    EXPECT_EQ(Exiftool("-Make", file), "Newcam");
}

TEST(JpegSavePreparation, PictureTurnedUprightOnLoadIsSavedWithOrientationOne) {
    TTestFolder folder;
    const std::string source = MakeJpeg(folder, "photo.jpg", "", 64, 40);
    ASSERT_TRUE(RunCommand("exiftool -q -overwrite_original -n -Orientation=6 -Make=Harbourcam " + Quoted(source)));
    // A thumbnail as wide as the stored picture, made by ImageMagick.
    const std::string thumb = folder.File("thumb.jpg");
    ASSERT_TRUE(RunCommand("convert " + Quoted(source) + " -resize 32x20 " + Quoted(thumb)));
    ASSERT_TRUE(RunCommand("exiftool -q -overwrite_original '-ThumbnailImage<=" + thumb + "' " + Quoted(source)));
    TImvoraIO io;
    // The switch acts during the load, so it has to be set before it.
    io.Params().JPEG_ENABLEADJUSTORIENTATION = true;
    io.LoadFromFile(source);
    ASSERT_FALSE(io.Aborting());
    // Orientation 6 swaps the sides, so 64 x 40 becomes 40 x 64. The decoded pixels are turned
    // here and not the MCUs, so the 40 lines are kept whole, although they are no multiple of 16.
    EXPECT_EQ(io.IEBitmap()->Width(), 40);
    EXPECT_EQ(io.Params().EXIF_ORIENTATION(), 1);
    ASSERT_TRUE(io.Params().EXIF_THUMBNAIL);
    // The thumbnail is turned with the picture: 32 x 20 becomes 20 wide. Left as it was, it would
    // lie on its side under orientation 1.
    EXPECT_EQ(io.Params().EXIF_THUMBNAIL->Width(), 20);
    const std::string saved = folder.File("saved.jpg");
    io.SaveToFile(saved);
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(Exiftool("-n -Orientation -Make", saved), "1\nHarbourcam");
    EXPECT_EQ(Exiftool("-ImageWidth", saved), "40");

    // Without the switch the picture stays as stored and keeps its orientation.
    TImvoraIO plain;
    plain.LoadFromFile(source);
    EXPECT_EQ(plain.IEBitmap()->Width(), 64);
    EXPECT_EQ(plain.Params().EXIF_ORIENTATION(), 6);
    // This replaces the file saved above, so the checks that follow see only the result of the
    // plain component.
    plain.SaveToFile(saved);
    EXPECT_EQ(Exiftool("-n -Orientation", saved), "6");
    // The thumbnail, held upright, is stored again as the orientation says.
    EXPECT_EQ(Thumbnail(folder, saved).width, 32);
}

}  // namespace
