// Rescaling and canvas changes without the dialog: the suggested method, the printed size
// and the canvas at each anchor, compared with ImageMagick's extent.
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "commands/resize_project.h"
#include "imaging/ie_bitmap.h"
#include "imaging/imvora_proc.h"
#include "imaging/resample.h"
#include "platform/vcl_bitmap.h"
#include "tests/test_tools.h"

namespace fs = std::filesystem;

namespace {

// A ramp whose first byte grows by 10 per column and whose second grows by 20 per row, so a
// picture shifted by one pixel either way gives different bytes. The casts wrap at 256: column 26
// gives 260, stored as 4.
void Fill(TBitmap& b, int32_t w, int32_t h) {
    b.SetPixelFormat(pf24bit);
    b.SetSize(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = b.ScanLine(y) + 3 * x;
            p[0] = static_cast<uint8_t>(10 * x);
            p[1] = static_cast<uint8_t>(20 * y);
            p[2] = static_cast<uint8_t>(x * y);
        }
}

// The picture as a binary PPM.
void WritePpm(const TBitmap& b, const std::string& file) {
    std::ofstream out(file, std::ios::binary);
    // One line break must follow 255, since the samples start right after it. The files are
    // compared whole, so this header has to match ImageMagick's byte for byte.
    out << "P6\n" << b.Width() << " " << b.Height() << "\n255\n";
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x) {
            const uint8_t* p = b.ScanLine(y) + 3 * x;
            // The bitmap holds blue, green, red, while a PPM wants red first. Going pixel by pixel
            // also keeps anything beyond 3 * width bytes of a row out of the file.
            out.put(static_cast<char>(p[2])).put(static_cast<char>(p[1])).put(static_cast<char>(p[0]));
        }
}

std::vector<char> ReadAll(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

TEST(ResizeProject, SuggestedMethods) {
    // A 1000 x 500 picture.
    EXPECT_EQ(SuggestMethod(1000, 500, 2000, 1000, rmBilinear), rmQualityEnlargement);
    EXPECT_EQ(SuggestMethod(1000, 500, 1500, 750, rmBilinear), rmLanczos);
    EXPECT_EQ(SuggestMethod(1000, 500, 1600, 800, rmBilinear), rmLanczos);  // exactly 1.6 is not beyond
    // 1601 / 1000 is just past the limit of 1.6 that the case above only reaches.
    EXPECT_EQ(SuggestMethod(1000, 500, 1601, 801, rmBilinear), rmQualityEnlargement);
    // Reductions have two answers as well: Bicubic at 0.6 of the size, Lanczos at 0.3.
    EXPECT_EQ(SuggestMethod(1000, 500, 600, 300, rmBilinear), rmBicubic);
    EXPECT_EQ(SuggestMethod(1000, 500, 300, 150, rmBilinear), rmLanczos);
    EXPECT_EQ(SuggestMethod(1000, 500, 1000, 600, rmMitchell), rmLanczos);  // taller: enlarging
    // Width kept and height reduced: the method passed last comes back, where the enlargement
    // above replaced it.
    EXPECT_EQ(SuggestMethod(1000, 500, 1000, 400, rmMitchell), rmMitchell);  // one side kept
    EXPECT_STREQ(kResizeMethodCaptions[rmQualityEnlargement], "ZV Quality Enlargement");
}

TEST(ResizeProject, PrintedSizeInEachUnit) {
    // 1181 / 300 * 2.54 = 9.999, shown as 10.00; 1772 gives 15.003, shown as 15.00.
    EXPECT_EQ(PrintedSizeText(1181, 1772, 300, 300, puCm), "10.00 x 15.00 cm");
    EXPECT_EQ(PrintedSizeText(1000, 500, 100, 100, puMm), "254.0 x 127.0 mm");
    // Each side is divided by its own resolution: 600 / 200 gives 3.00, where 300 per inch would
    // give 2.00.
    EXPECT_EQ(PrintedSizeText(300, 600, 300, 200, puInches), "1.00 x 3.00 \"");
    // No resolution (a screenshot): 300 per inch.
    EXPECT_EQ(PrintedSizeText(300, 300, 0, 0, puInches), "1.00 x 1.00 \"");
    EXPECT_EQ(EffectiveDpi(0), 300);
    // A resolution of 1 is used as it is; it must not be taken for a missing one.
    EXPECT_EQ(EffectiveDpi(1), 1);
    // The way back rounds to whole pixels: 10 / 2.54 * 300 = 1181.1.
    EXPECT_EQ(UnitToPixels(10, 300, puCm), 1181);
}

TEST(ResizeProject, CanvasAtEveryAnchorIsImageMagicksExtent) {
    // The process number keeps test programs running at the same time out of each other's files.
    const fs::path folder = fs::temp_directory_path() / ("zt-canvas-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string source = (folder / "source.ppm").string();
    TBitmap picture;
    // Against the sizes below, 13 x 9 differs by 7, -5 and 11 across and by 7, -4 and -3 down, so
    // centring must round the halves as ImageMagick does, for added and for cropped pixels.
    Fill(picture, 13, 9);
    WritePpm(picture, source);
    const struct {
        TResizeAnchor anchor;
        const char* gravity;
    } anchors[] = {{TResizeAnchor::TopLeft, "NorthWest"}, {TResizeAnchor::TopRight, "NorthEast"},
                   {TResizeAnchor::Centre, "Center"},      {TResizeAnchor::BottomLeft, "SouthWest"},
                   {TResizeAnchor::BottomRight, "SouthEast"}, {TResizeAnchor::Top, "North"},
                   {TResizeAnchor::Bottom, "South"},      {TResizeAnchor::Right, "East"},
                   {TResizeAnchor::Left, "West"}};
    // Larger both ways, smaller both ways (cropping), and mixed; odd differences test the halves.
    const struct { int32_t w, h; } sizes[] = {{20, 16}, {8, 5}, {24, 6}};
    for (const auto& a : anchors)
        for (const auto& s : sizes) {
            TBitmap b;
            // ResizeCanvas changes the bitmap it is given, so each case starts from a fresh copy.
            b.Assign(picture);
            ResizeCanvas(b, s.w, s.h, a.anchor);
            ASSERT_EQ(b.Width(), s.w);
            const std::string ours = (folder / "ours.ppm").string(), theirs = (folder / "theirs.ppm").string();
            WritePpm(b, ours);
            zt_test::RunRequired("convert " + source + " -background white -gravity " + a.gravity + " -extent " +
                                 std::to_string(s.w) + "x" + std::to_string(s.h) + " +repage -depth 8 ppm:" + theirs);
            EXPECT_EQ(ReadAll(ours), ReadAll(theirs)) << a.gravity << " " << s.w << "x" << s.h;
        }
    // A picture large enough to be shared over the cores: the same bytes as ImageMagick's,
    // and on one thread as on all.
    TBitmap large;
    Fill(large, 701, 433);
    // From here on the source file holds the large picture; the convert command below reads it
    // again.
    WritePpm(large, source);
    TBitmap all, one;
    all.Assign(large);
    // 59 columns wider and 32 rows lower than the source: with the picture held at the bottom
    // right, white is added on the left while rows are cut off the top.
    ResizeCanvas(all, 760, 401, TResizeAnchor::BottomRight);
    {
        // The limit holds only while this object lives, so the resize has to stay inside the
        // braces.
        const tbb::global_control single(tbb::global_control::max_allowed_parallelism, 1);
        one.Assign(large);
        ResizeCanvas(one, 760, 401, TResizeAnchor::BottomRight);
    }
    const std::string ours = (folder / "ours.ppm").string(), theirs = (folder / "theirs.ppm").string();
    WritePpm(all, ours);
    zt_test::RunRequired("convert " + source + " -background white -gravity SouthEast -extent 760x401 +repage -depth 8 ppm:" +
                         theirs);
    EXPECT_EQ(ReadAll(ours), ReadAll(theirs));
    // The single-thread result replaces ImageMagick's file, which has been compared by now;
    // ours.ppm still holds the result made without the limit.
    WritePpm(one, theirs);
    EXPECT_EQ(ReadAll(ours), ReadAll(theirs));
    fs::remove_all(folder);
}

TEST(ResizeProject, RescaleMakesTheSizeWithEveryMethod) {
    for (int32_t m = 0; m < kResizeMethodCount; ++m) {
        TBitmap b;
        Fill(b, 40, 30);
        // The quality enlargement is tried by doubling 40 x 30, the other methods by halving it.
        RescalePicture(b, m == rmQualityEnlargement ? 80 : 20, m == rmQualityEnlargement ? 60 : 15, m);
        EXPECT_EQ(b.Width(), m == rmQualityEnlargement ? 80 : 20) << m;
        EXPECT_EQ(b.Height(), m == rmQualityEnlargement ? 60 : 15) << m;
        EXPECT_EQ(b.PixelFormat(), pf24bit) << m;
    }
    // Nearest neighbour to half keeps exact source pixels.
    TBitmap b;
    Fill(b, 40, 30);
    TBitmap half;
    half.Assign(b);
    RescalePicture(half, 20, 15, rmNone);
    const uint8_t* p = half.ScanLine(0);
    // Either neighbour may be the nearest one, so the first byte can be 0 (column 0) or 10 (column
    // 1). A method that averages the two would give 5 and fail.
    EXPECT_TRUE(p[0] == b.ScanLine(0)[0] || p[0] == b.ScanLine(0)[3] || p[0] == b.ScanLine(1)[0]);
}

// The kernel methods resample the bitmap straight into a new one: the bytes are the image
// library's resampler's on an ie24RGB copy of the picture, whatever the number of threads,
// for reductions and enlargements shared out in bands and for one- and two-pixel sources.
TEST(ResizeProject, KernelMethodsGiveTheImageLibrarysBytesOnAnyNumberOfThreads) {
    struct Case {
        int32_t w0, h0, w, h, method;
        TResampleFilter filter;
    };
    // Each method is paired with the filter it must equal. Two cases are mixed: 300 x 200 to 301 x
    // 100 grows across and shrinks down, 200 x 300 to 150 x 450 does the reverse.
    for (const Case& c : {Case{403, 301, 201, 150, rmLanczos, rfLanczos3}, Case{151, 97, 463, 290, rmLanczos, rfLanczos3},
                          Case{403, 301, 97, 77, rmMitchell, rfMitchell}, Case{300, 200, 301, 100, rmBell, rfBell},
                          Case{200, 300, 150, 450, rmBSpline, rfBSpline}, Case{1, 1, 5, 3, rmLanczos, rfLanczos3},
                          Case{2, 1, 7, 2, rmMitchell, rfMitchell}}) {
        TBitmap source;
        Fill(source, c.w0, c.h0);
        for (int32_t y = 0; y < c.h0; ++y)  // noise, so that every tap weighs
            for (int32_t x = 0; x < 3 * c.w0; ++x) source.ScanLine(y)[x] ^= static_cast<uint8_t>((x * 7919 + y * 104729) >> 3);
        TIEBitmap picture;
        picture.CopyFromTBitmap(&source);
        TImvoraProc proc;
        // The resampler works on the attached picture itself, so the result is read back from
        // picture afterwards.
        proc.SetAttachedIEBitmap(&picture);
        proc.Resample(c.w, c.h, c.filter);
        TBitmap expected;
        picture.CopyToTBitmap(&expected);
        for (const int threads : {1, 8}) {
            // Made anew in each turn and gone at its end, so the limits of 1 and 8 do not overlap.
            // It is an upper bound on the threads, not a promise of that many.
            tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
            TBitmap b;
            b.Assign(source);
            RescalePicture(b, c.w, c.h, c.method);
            ASSERT_EQ(b.Width(), c.w);
            ASSERT_EQ(b.Height(), c.h);
            ASSERT_EQ(b.PixelFormat(), pf24bit);
            // Rows are compared one at a time over 3 * width bytes, 603 for a width of 201, so
            // padding after a row does not count.
            for (int32_t y = 0; y < c.h; ++y)
                ASSERT_EQ(0, std::memcmp(b.ScanLine(y), expected.ScanLine(y), static_cast<size_t>(c.w) * 3))
                    << c.w0 << "x" << c.h0 << " to " << c.w << "x" << c.h << " row " << y << ", " << threads << " threads";
        }
    }
}
