// The curves model: point editing rules, the lookup tables and their application against a
// python3 transcription (scipy's natural spline), the histogram, and the curve file.
#include <gtest/gtest.h>

#include <cmath>

#include "adjust_test_util.h"
#include "commands/curves_model.h"

// Points compare exactly in these tests.
static bool operator==(const TCurveDoublePoint& a, const TCurveDoublePoint& b) { return a.X == b.X && a.Y == b.Y; }

namespace {

// Bytes run blue, green, red. Row 0 gives all three the same value, from 0 to 240 in steps of 15.
// Elsewhere they differ, as at (1, 1) with 70, 103 and 136, so swapped channels or tables show up
// in a comparison.
void MakeColourPicture(TBitmap& bitmap, TPixelFormat format) {
    FillBitmap(bitmap, format, 17, 9, [](int32_t x, int32_t y, int32_t c) {
        if (c == 3) return (x * 13 + y * 7) % 256;  // the fourth byte, which must be kept
        if (y == 0) return x * 15;                    // a grey ramp
        return (x * (41 + 17 * c) + y * (29 + 5 * c) + 11 * c) % 256;
    });
}

// Seventeen significant digits bring a double back exactly, so the script computes from the same
// points as the model. Fewer digits could shift a level that lies close to a rounding limit.
std::string PointsJson(const TCurveDoublePointsarray& points) {
    std::ostringstream s;
    s.precision(17);
    s << "[";
    for (size_t i = 0; i < points.size(); ++i) s << (i ? "," : "") << "[" << points[i].X << "," << points[i].Y << "]";
    s << "]";
    return s.str();
}

// A straight line from (0, 0) to (255, 255) must return the same bytes, not merely close ones. The
// amounts 50 and 100 also send the colours through the luminosity step, where a rounding loss
// would show.
TEST(CurvesModel, AFreshModelIsTheIdentityAtEveryLuminosity) {
    for (TPixelFormat format : {pf24bit, pf32bit})
        for (int32_t amount : {0, 50, 100}) {
            TBitmap bitmap, before;
            MakeColourPicture(bitmap, format);
            before.Assign(bitmap);
            TCurvesModel model;
            model.SetLumAmount(amount);
            model.ApplyToBitmap(bitmap);
            EXPECT_EQ(PixelBytes(bitmap), PixelBytes(before)) << "amount " << amount;
        }
}

TEST(CurvesModel, EditingRefusalsAndOrder) {
    TCurvesModel model;
    EXPECT_FALSE(model.DeletePoint(0)) << "two points are the least";
    // A new point is refused when it is within 0.01 of an existing one. The next point, at x 0.02,
    // is far enough away and is accepted although its y equals that of (0, 0).
    EXPECT_FALSE(model.AddPoint(0.005, 0.009)) << "within 0.01 of (0, 0)";
    EXPECT_TRUE(model.AddPoint(0.02, 0));
    EXPECT_TRUE(model.AddPoint(128, 100));
    // A point left of the first one goes first, so x stays increasing.
    EXPECT_TRUE(model.AddPoint(-3, 10));
    ASSERT_EQ(model.Points().size(), 5u);
    EXPECT_EQ(model.Points()[0].X, -3);
    for (size_t i = 1; i < model.Points().size(); ++i) EXPECT_LT(model.Points()[i - 1].X, model.Points()[i].X);
    // Five points have indexes 0 to 4, so 5 is the first index past the end and -1 the first
    // before the start. Both are refused without a change.
    EXPECT_FALSE(model.MovePoint(5, 10, 10));
    EXPECT_FALSE(model.MovePoint(-1, 10, 10));
    // By now the x values are -3, 0, 0.02, 128 and 255. Index 2 is the point at 0.02, and the
    // target is 0.004 away from (128, 100) in x and in y, so the two points would coincide.
    EXPECT_FALSE(model.MovePoint(2, 128.004, 100.004)) << "onto an existing point";
    EXPECT_TRUE(model.MovePoint(2, 100, 50));
    EXPECT_EQ(model.StoredPoints(0), model.Points()) << "the stored list follows every change";
    // Three deletions take the list from five points to two, and the fourth is refused at that
    // lower limit.
    EXPECT_TRUE(model.DeletePoint(0));
    EXPECT_TRUE(model.DeletePoint(0));
    EXPECT_TRUE(model.DeletePoint(0));
    EXPECT_FALSE(model.DeletePoint(0));
    EXPECT_EQ(model.Points().size(), 2u);
}

// Points() shows the list of the selected channel, while StoredPoints(c) reads a list by number
// whichever channel is selected. An edit must reach its own list and leave the others alone.
TEST(CurvesModel, ChannelsKeepTheirOwnPoints) {
    TCurvesModel model;
    model.SetChannel(1);
    ASSERT_TRUE(model.AddPoint(100, 150));
    model.SetChannel(4);  // "all" edits the master list
    ASSERT_TRUE(model.AddPoint(50, 20));
    model.SetChannel(0);
    // The point added under channel 4 is seen here under channel 0, because both numbers edit the
    // same list.
    EXPECT_EQ(model.Points().size(), 3u);
    EXPECT_EQ(model.StoredPoints(1).size(), 3u);
    EXPECT_EQ(model.StoredPoints(2).size(), 2u);
    model.Reset();
    for (int32_t c = 0; c < 4; ++c) EXPECT_EQ(model.StoredPoints(c).size(), 2u);
    EXPECT_EQ(model.Channel(), 0);
}

// The order of the curves is also the order of the blocks in a curve file and of the four lookup
// tables, so the test can use one index for all of them.
struct TApplyCase {
    const char* name;
    std::array<TCurveDoublePointsarray, 4> curves;  // master, red, green, blue
};

// The cases include fractional coordinates, curves that start at x 10 or end at y 200, and a
// falling curve. In the last case the spline still drops by about 10.7 per level at (60, 5), so it
// is below zero at level 61, and the result must be limited before it fits a pixel byte.
const TApplyCase kApplyCases[] = {
    {"darker master", {{{{0, 0}, {128, 70}, {255, 255}}, {{0, 0}, {255, 255}}, {{0, 0}, {255, 255}}, {{0, 0}, {255, 255}}}}},
    {"brighter master", {{{{0, 0}, {90, 160.25}, {255, 255}}, {{0, 0}, {255, 255}}, {{0, 0}, {255, 255}}, {{0, 0}, {255, 255}}}}},
    {"every channel",
     {{{{0, 20}, {64, 50}, {190, 230}, {255, 240}},
       {{0, 0}, {100, 140}, {255, 255}},
       {{10, 0}, {128, 128.25}, {255, 200}},
       {{0, 40}, {255, 215}}}}},
    {"overshooting spline", {{{{0, 0}, {30, 250}, {60, 5}, {255, 255}}, {{0, 0}, {255, 255}}, {{0, 255}, {255, 0}}, {{0, 0}, {255, 255}}}}},
};

// The script returns one flat list: four tables of 256 levels, then three bytes for each pixel.
// Tables are compared before pixels, so a failure tells whether the spline or its application to
// the picture differs.
TEST(CurvesModel, TablesAndApplyMatchTheTranscription) {
    if (!ScipyAvailable()) GTEST_SKIP() << "python3-scipy is missing";
    for (const TApplyCase& c : kApplyCases)
        for (int32_t amount : {0, 50, 100})
            for (TPixelFormat format : {pf24bit, pf32bit}) {
                TCurvesModel model;
                std::vector<std::string> lines{kCurveFileHeader, kCurveFileVersion};
                for (const auto& curve : c.curves) {
                    // The loader accepts any text in the label line: a curve is identified by its
                    // position in the file, not by its label.
                    lines.push_back("label");
                    lines.push_back(std::to_string(curve.size()));
                    for (const TCurveDoublePoint& p : curve) {
                        lines.push_back(FormatCurveNumber(p.X));
                        lines.push_back(FormatCurveNumber(p.Y));
                    }
                }
                ASSERT_EQ(model.LoadCurvesFromList(lines), TCurveLoadResult::Loaded);
                model.SetLumAmount(amount);
                TBitmap bitmap, before;
                MakeColourPicture(bitmap, format);
                before.Assign(bitmap);
                // The pixels must be listed before ApplyToBitmap runs below. Taken later, they
                // would hand the script a picture that is already adjusted.
                std::string json = "{\"curves\":[" + PointsJson(c.curves[0]) + "," + PointsJson(c.curves[1]) + "," +
                                   PointsJson(c.curves[2]) + "," + PointsJson(c.curves[3]) + "],\"A\":" +
                                   std::to_string(amount) + ",\"pixels\":" + PixelsJson(PixelList(bitmap)) + "}";
                const std::vector<int32_t> oracle = RunAdjustOracle("curves", json);
                // The picture has 17 x 9 = 153 pixels, so 1024 + 459 = 1483 numbers are expected.
                // Checking the size first keeps the indexing below within the list.
                ASSERT_EQ(oracle.size(), 4 * 256 + 3 * PixelList(bitmap).size());
                TCurveTables tables;
                model.GetChannelLUTs(tables);
                for (size_t t = 0; t < 4; ++t)
                    for (size_t i = 0; i < 256; ++i)
                        ASSERT_EQ(tables[t][i], oracle[t * 256 + i]) << c.name << " table " << t << " level " << i;
                model.ApplyToBitmap(bitmap);
                // The pixel results start right behind the 1024 table entries. From here k moves
                // on by one for each colour byte, in the same row by row order as the list.
                size_t k = 4 * 256;
                for (int32_t y = 0; y < bitmap.Height(); ++y)
                    for (int32_t x = 0; x < bitmap.Width(); ++x) {
                        for (int32_t b = 0; b < 3; ++b)
                            ASSERT_EQ(At(bitmap, x, y, b), oracle[k++])
                                << c.name << " A " << amount << " pixel " << x << "," << y << " byte " << b;
                        if (format == pf32bit) ASSERT_EQ(At(bitmap, x, y, 3), At(before, x, y, 3));
                    }
            }
}

// At amount 100 the master curve must change brightness without tinting a grey or turning one hue
// into another. The test checks relations between bytes, not exact results, which the comparison
// with the script covers.
TEST(CurvesModel, LuminosityKeepsGreysGreyAndFollowsTheMaster) {
    TCurvesModel model;
    ASSERT_TRUE(model.AddPoint(128, 60));
    model.SetLumAmount(100);
    TBitmap bitmap;
    // Pixel 0 is grey 128. Pixel 1 has blue and green at 100 and red at 200, since byte 2 is red.
    FillBitmap(bitmap, pf24bit, 2, 1, [](int32_t x, int32_t, int32_t c) { return x == 0 ? 128 : (c == 2 ? 200 : 100); });
    model.ApplyToBitmap(bitmap);
    EXPECT_EQ(At(bitmap, 0, 0, 0), At(bitmap, 0, 0, 2));
    EXPECT_EQ(At(bitmap, 0, 0, 1), At(bitmap, 0, 0, 2));
    // The master maps 128 to 60, so the grey must come out darker.
    EXPECT_LT(At(bitmap, 0, 0, 0), 128);
    EXPECT_GT(At(bitmap, 1, 0, 2), At(bitmap, 1, 0, 1)) << "a red pixel stays red";
}

// Two equal pictures are adjusted, one in the rectangle and one as a whole. Inside the rectangle
// both must agree, and outside it the bytes must be those from before, including the fourth byte
// at 32 bits.
TEST(CurvesModel, AnAreaIsAdjustedAsTheWholePictureIsThereAndNothingElse) {
    struct TCase {
        TPixelFormat format;
        int32_t lum, left, top, right, bottom;
    };
    // Inside, at the corners, and reaching past the right and bottom edges (clipped there).
    for (const TCase& k : {TCase{pf24bit, 0, 3, 2, 11, 7}, TCase{pf24bit, 60, 0, 0, 5, 4}, TCase{pf32bit, 0, 12, 5, 40, 30},
                           TCase{pf32bit, 60, -4, -3, 2, 2}}) {
        TCurvesModel model;
        ASSERT_TRUE(model.AddPoint(100, 170));
        model.SetLumAmount(k.lum);
        TBitmap area, whole;
        MakeColourPicture(area, k.format);
        MakeColourPicture(whole, k.format);
        const auto before = PixelBytes(area);
        model.ApplyToArea(area, k.left, k.top, k.right, k.bottom);
        model.ApplyToBitmap(whole);
        const int32_t bpp = k.format == pf24bit ? 3 : 4;
        for (int32_t y = 0; y < area.Height(); ++y)
            for (int32_t x = 0; x < area.Width(); ++x) {
                // Right and bottom are exclusive: 3, 2, 11, 7 covers 8 x 5 pixels. After clipping
                // to 17 x 9, the rectangle 12, 5, 40, 30 leaves 5 x 4 pixels, and -4, -3, 2, 2
                // leaves the 2 x 2 in the top left corner.
                const bool inside = x >= k.left && x < k.right && y >= k.top && y < k.bottom;
                for (int32_t c = 0; c < bpp; ++c) {
                    // The saved bytes form one run without gaps between rows, so the offset is
                    // computed from width and bytes per pixel, not from a scan line.
                    const uint8_t want = inside ? At(whole, x, y, c) : before[static_cast<size_t>((y * area.Width() + x) * bpp + c)];
                    ASSERT_EQ(At(area, x, y, c), want) << "lum " << k.lum << " at " << x << "," << y << " byte " << c;
                }
            }
    }
}

// An 8-bit picture is skipped without an error by both calls. The master curve is bent first, so a
// picture that was processed after all would change.
TEST(CurvesModel, OtherFormatsAreLeftAlone) {
    TCurvesModel model;
    ASSERT_TRUE(model.AddPoint(128, 10));
    TBitmap bitmap;
    FillBitmap(bitmap, pf8bit, 4, 4, [](int32_t x, int32_t y, int32_t) { return 40 * x + y; });
    const auto before = PixelBytes(bitmap);
    model.ApplyToBitmap(bitmap);
    model.BuildHistogram(bitmap);
    EXPECT_EQ(PixelBytes(bitmap), before);
    EXPECT_FALSE(model.HistogramBuilt());
    // Without a histogram the maxima read 255 and the means 0, so callers should ask
    // HistogramBuilt() before taking them for real counts.
    EXPECT_EQ(model.HistogramMaxima(), (std::array<int32_t, 4>{255, 255, 255, 255}));
    EXPECT_EQ(model.HistogramMeans(), (std::array<int32_t, 4>{}));
}

TEST(CurvesModel, HistogramCountsMaximaAndMeans) {
    TBitmap bitmap;
    MakeColourPicture(bitmap, pf32bit);
    // With red weighted 0.3, 5 x 0.3 = 1.5 is counted at level 2. Cutting off the fraction would
    // put it at level 1 and fail the comparison.
    bitmap.ScanLine(1)[0] = 0;  // (R 5, G 0, B 0): luminance 1.5, a half that rounds to even
    bitmap.ScanLine(1)[1] = 0;
    bitmap.ScanLine(1)[2] = 5;
    TCurvesModel model;
    model.BuildHistogram(bitmap);
    ASSERT_TRUE(model.HistogramBuilt());
    const std::vector<int32_t> oracle = RunAdjustOracle("hist", "{\"pixels\":" + PixelsJson(PixelList(bitmap)) + "}");
    ASSERT_EQ(oracle.size(), 4u * 256);
    for (size_t c = 0; c < 4; ++c) {
        int32_t peak = 0, sum = 0;
        for (size_t i = 0; i < 256; ++i) {
            ASSERT_EQ(model.HistogramCounts()[c][i], oracle[c * 256 + i]) << "table " << c << " level " << i;
            peak = std::max(peak, oracle[c * 256 + i]);
            sum += oracle[c * 256 + i];
        }
        EXPECT_EQ(model.HistogramMaxima()[c], peak);
        // The mean is the average count per level, not an average brightness, and the integer
        // division drops the fraction: a table that counts each of the 153 pixels once gives 153 /
        // 256 = 0.
        EXPECT_EQ(model.HistogramMeans()[c], sum / 256);
    }
}

// A file holds the header, the version and four blocks. Each block is a label, a point count, and
// then x and y on lines of their own.
TEST(CurveFile, WritesTheLinesAndReadsThemBack) {
    TCurvesModel model;
    ASSERT_TRUE(model.AddPoint(64.25, 30.5));
    // Channel 2 is green, so this point must appear in the third block and raise that count to 3.
    model.SetChannel(2);
    ASSERT_TRUE(model.AddPoint(100, 0.1));
    const std::vector<std::string> lines = model.SaveCurvesToList();
    const std::vector<std::string> expected{"Zarvo Trelvane curves", "v.1.0", "RGB Points", "3", "0", "0", "64.25", "30.5",
                                            "255", "255", "RED Points", "2", "0", "0", "255", "255", "GREEN Points", "3",
                                            "0", "0", "100", "0.1", "255", "255", "BLUE Points", "2", "0", "0", "255", "255"};
    EXPECT_EQ(lines, expected);
    // The last line gets its line break too, so the text ends in one.
    EXPECT_EQ(TCurvesModel::JoinLines({"a", "b"}), "a\r\nb\r\n");

    TCurvesModel loaded;
    // Selecting another channel first shows that a successful load goes back to the master and
    // that Points() then gives the newly loaded list.
    loaded.SetChannel(3);
    ASSERT_EQ(loaded.LoadCurvesFromList(TCurvesModel::SplitLines(TCurvesModel::JoinLines(lines))), TCurveLoadResult::Loaded);
    EXPECT_EQ(loaded.Channel(), 0);
    for (int32_t c = 0; c < 4; ++c) EXPECT_EQ(loaded.StoredPoints(c), model.StoredPoints(c)) << c;
    EXPECT_EQ(loaded.Points(), model.StoredPoints(0));
}

TEST(CurveFile, NumbersUseADotAndReadACommaToo) {
    EXPECT_EQ(FormatCurveNumber(127.5), "127.5");
    // Numbers are written with fifteen significant digits and without trailing zeros, so 255 has
    // no decimal point. Two values that differ only beyond those digits become the same text.
    EXPECT_EQ(FormatCurveNumber(1.0 / 3), "0.333333333333333");
    EXPECT_EQ(FormatCurveNumber(255), "255");
    double v = 0;
    EXPECT_TRUE(ParseCurveNumber("12.75", v));
    EXPECT_EQ(v, 12.75);
    EXPECT_TRUE(ParseCurveNumber("12,75", v));
    EXPECT_EQ(v, 12.75);
    // The whole text must be one finite number with at most one separator. "12x" fails on what
    // follows the digits, and "nan" and "inf" are refused although common parsers accept them.
    for (const char* bad : {"", "abc", "1,2,3", "1.2,3", "nan", "inf", "12x"}) EXPECT_FALSE(ParseCurveNumber(bad, v)) << bad;
}

// A wrong or missing header or version means another kind of file, and a fault after those two
// lines means a damaged one. In both cases the model keeps its points and its selected channel.
TEST(CurveFile, ADamagedFileChangesNothing) {
    TCurvesModel base;
    ASSERT_TRUE(base.AddPoint(50, 200));
    // A fresh model saves 2 + 4 x 6 = 26 lines, with indexes 0 to 25. The line numbers in the
    // table below count on this: 3 is the master's point count, 19 the last y of green and 22 the
    // first x of blue.
    const std::vector<std::string> good = TCurvesModel().SaveCurvesToList();
    struct TDamage {
        const char* name;
        size_t line;
        const char* text;  // nullptr: the file ends before the line
        TCurveLoadResult result;
    };
    const TDamage damages[] = {
        {"header case", 0, "zarvo trelvane curves", TCurveLoadResult::NotCurves},
        {"version", 1, "v.1.1", TCurveLoadResult::NotCurves},
        {"zero count", 3, "0", TCurveLoadResult::Damaged},
        {"count over 1024", 3, "1025", TCurveLoadResult::Damaged},
        {"bad number", 19, "12a", TCurveLoadResult::Damaged},
        {"x not increasing", 24, "0", TCurveLoadResult::Damaged},  // the blue curve's second x
        // 255 - 1e-13 below 255 is saved as "255": a file saved from it would not read back.
        {"x increasing beyond 15 digits", 22, "254.9999999999999", TCurveLoadResult::Damaged},
        {"missing last line", 25, nullptr, TCurveLoadResult::Damaged},
        // Header and version alone: a curve file cut short, not another kind of file.
        {"only header and version", 2, nullptr, TCurveLoadResult::Damaged},
        {"only the header", 1, nullptr, TCurveLoadResult::NotCurves},
    };
    for (const TDamage& d : damages) {
        std::vector<std::string> lines = good;
        // A replaced line keeps the length of the file, while a null text cuts it: 25 drops just
        // the final y, and 2 leaves header and version.
        if (d.text)
            lines[d.line] = d.text;
        else
            lines.resize(d.line);
        TCurvesModel model;
        // The extra point gives the master three points where the file has two. Several faults lie
        // behind a complete master block, so a loader that stored curves while still reading would
        // be caught here.
        ASSERT_TRUE(model.AddPoint(50, 200));
        model.SetChannel(2);
        EXPECT_EQ(model.LoadCurvesFromList(lines), d.result) << d.name;
        EXPECT_EQ(model.Channel(), 2) << d.name;
        EXPECT_EQ(model.StoredPoints(0), base.StoredPoints(0)) << d.name;
        for (int32_t c = 1; c < 4; ++c) EXPECT_EQ(model.StoredPoints(c).size(), 2u) << d.name;
    }
    // 1024 points in one curve are accepted.
    std::vector<std::string> many{"Zarvo Trelvane curves", "v.1.0", "RGB Points", "1024"};
    // The x values rise by 0.25 up to 1023 x 0.25 = 255.75, so the loader must also accept an x
    // above 255. Equal y values are fine, as x alone has to increase.
    for (int32_t i = 0; i < 1024; ++i) {
        many.push_back(FormatCurveNumber(i * 0.25));
        many.push_back("7");
    }
    // The other three curves have a single point, (3, 4). A file may hold such a curve although
    // DeletePoint stops at two points, so code that reads the lists must not count on two.
    for (const char* label : {"RED Points", "GREEN Points", "BLUE Points"})
        for (const char* line : {label, "1", "3", "4"}) many.push_back(line);
    TCurvesModel model;
    EXPECT_EQ(model.LoadCurvesFromList(many), TCurveLoadResult::Loaded);
    EXPECT_EQ(model.StoredPoints(0).size(), 1024u);
    EXPECT_EQ(model.StoredPoints(3).size(), 1u);
}

}
