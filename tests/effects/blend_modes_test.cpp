// The blend modes: exact values of every mode, the tables against the formulas, the opacity
// mix, and netpbm, ImageMagick and python3 as independent oracles.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "effects/blend_modes.h"
#include "effects/mypix.h"
#include "effects_test_util.h"

namespace {
// The lambda runs on the first call only, so the tables are built once per test run and then
// shared. Callers get a const reference, which keeps one test from changing the tables another
// relies on.
const Tmypix& TablePix() {
    static Tmypix pix = [] {
        Tmypix p;
        p.BuildBlendTables();
        return p;
    }();
    return pix;
}

// The arrays hold red, green and blue, and the blend colour comes before the base, as in
// BlendPixel. The outputs start at -1, a value no byte can have, so a channel that BlendPixel left
// unwritten would show up in the comparison.
std::array<int32_t, 3> Blend(const Tmypix& pix, TBlendMode mode, int32_t t, std::array<int32_t, 3> blend,
                             std::array<int32_t, 3> base) {
    std::array<int32_t, 3> out{-1, -1, -1};
    pix.BlendPixel(mode, t, blend[0], blend[1], blend[2], base[0], base[1], base[2], out[0], out[1], out[2]);
    return out;
}

// Lets the tests go through the modes by number, and also pass a number that is no mode, such as
// 40.
TBlendMode M(int m) { return static_cast<TBlendMode>(m); }
}  // namespace

// Values worked out by hand from the mode formulas (blend l, base b), one column per pair:
// (200, 100), (60, 180), (255, 0), (0, 255), (128, 128), (2, 200). The last pair's products
// leave fractions above one half (2 x 200 / 255 = 1.57), where a rounding mode and a
// truncating one part.
TEST(BlendModes, ChannelModesGiveTheirFormulaValues) {
    // Column i of the expected values belongs to pairs[i], so the two lists must keep the same
    // order and length.
    struct Case {
        int mode;
        std::array<int32_t, 6> expected;
    };
    // Modes 5, 7, 8 and 22 to 25 are absent because they are checked on whole colours in the next
    // test. The last column tells rounding from truncation: Multiply (3) rounds 400 / 255 = 1.57
    // up to 2, while Screen (4) drops the fraction of its product, 255 - (253 × 55) div 255 = 255
    // - 54 = 201, where rounding would give 200 from 200.43.
    const Case cases[] = {
        {0, {200, 60, 255, 0, 128, 2}},   {1, {150, 120, 127, 127, 128, 101}}, {2, {100, 120, 255, 255, 0, 198}},
        {3, {78, 42, 0, 0, 64, 2}},       {4, {222, 198, 255, 255, 192, 201}}, {6, {134, 151, 0, 255, 128, 157}},
        {9, {190, 78, 255, 0, 128, 2}},   {10, {178, 222, 0, 255, 192, 202}},  {11, {255, 236, 255, 255, 255, 202}},
        {12, {57, 0, 0, 0, 1, 0}},        {13, {67, 123, 0, 255, 65, 146}},    {14, {181, 166, 255, 255, 129, 158}},
        {15, {255, 48, 255, 255, 129, 0}}, {16, {135, 162, 0, 0, 129, 0}},   {17, {225, 44, 0, 0, 129, 0}},
        {18, {244, 44, 254, 0, 128, 0}},  {19, {255, 240, 255, 255, 255, 202}}, {20, {100, 60, 0, 0, 128, 2}},
        {21, {200, 180, 255, 255, 128, 200}},
    };
    const std::array<std::pair<int32_t, int32_t>, 6> pairs = {
        {{200, 100}, {60, 180}, {255, 0}, {0, 255}, {128, 128}, {2, 200}}};
    // Nothing is built on this object, so BlendChannel is checked apart from the shared tables,
    // which the second expectation in the loop goes through.
    Tmypix pix;
    for (const Case& c : cases)
        for (size_t i = 0; i < pairs.size(); ++i) {
            const auto [l, b] = pairs[i];
            EXPECT_EQ(pix.BlendChannel(M(c.mode), 0, l, b), c.expected[i]) << "mode " << c.mode << " l " << l << " b " << b;
            // The same grey goes into all three channels and one result is compared, which is
            // enough here because these modes work on each channel by itself.
            EXPECT_EQ(Blend(TablePix(), M(c.mode), 0, {l, l, l}, {b, b, b})[0], c.expected[i]) << "table mode " << c.mode;
        }
}

// Blend (200, 40, 90) over base (30, 150, 220): base luminance 118.
TEST(BlendModes, PixelModesGiveTheirFormulaValues) {
    struct Case {
        int mode;
        std::array<int32_t, 3> expected;
    };
    // These results depend on the whole base colour and not on one channel alone. Mode 24 is the
    // easiest to follow: its values equal the blend times 118 / 255, so 200 gives 92.5 and becomes
    // 93, 40 gives 18.5 and becomes 19, and 90 gives 41.6 and becomes 42.
    const Case cases[] = {{5, {108, 89, 149}}, {7, {220, 30, 89}},  {8, {208, 42, 94}},  {22, {154, 74, 99}},
                          {23, {113, 23, 51}}, {24, {93, 19, 42}}, {25, {221, 72, 119}}};
    for (const Case& c : cases) {
        // A fresh Tmypix has no tables, so this line checks the formulas and the next one the path
        // through the tables. Both must give the same numbers.
        EXPECT_EQ(Blend(Tmypix(), M(c.mode), 0, {200, 40, 90}, {30, 150, 220}), c.expected) << "mode " << c.mode;
        EXPECT_EQ(Blend(TablePix(), M(c.mode), 0, {200, 40, 90}, {30, 150, 220}), c.expected) << "mode " << c.mode;
    }
}

// The blend (200, 40, 90) of the previous test adds up to 330, whose third is exactly 110, so it
// can't show how the mean is divided. This colour adds up to 125, which leaves a remainder.
TEST(BlendModes, Colorize2TakesTheBlendsMeanInWholeNumbers) {
    // (0 + 35 + 90) div 3 = 41; a mean of 41.67 would give 18 for green, a division by 2 or
    // 4 other values again.
    EXPECT_EQ(Blend(Tmypix(), M(23), 0, {0, 35, 90}, {30, 150, 220}), (std::array<int32_t, 3>{0, 17, 45}));
    EXPECT_EQ(Blend(TablePix(), M(23), 0, {0, 35, 90}, {30, 150, 220}), (std::array<int32_t, 3>{0, 17, 45}));
}

TEST(BlendModes, EdgeValuesOfTheModes) {
    struct Case {
        const char* what;
        int mode, transparency;
        int32_t blend, base, expected;
    };
    // Dodge with blend 255, Burn and Heat with blend 0, Freeze over base 0 and Glow over base 255
    // are the points where the usual formulas would divide by zero, so the result there is a fixed
    // end value. The Stamp rows fit base + 2 × blend - 256 limited to a byte: 0 + 510 - 256 = 254,
    // 1 + 510 - 256 = 255, and 200 + 0 - 256 falls below zero and gives 0.
    const Case cases[] = {
        {"Normal at 50 rounds 0.5 to 0", 0, 50, 1, 0, 0},
        {"Normal at 50 rounds 1.5 to 2", 0, 50, 3, 0, 2},
        {"Dodge with blend 255", 11, 0, 255, 0, 255},
        {"Burn with blend 0", 12, 0, 0, 255, 0},
        {"Heat with blend 0", 16, 0, 0, 255, 0},
        {"Freeze over base 0", 17, 0, 200, 0, 0},
        {"Glow over base 255", 15, 0, 3, 255, 255},
        {"Screen 128 over 128", 4, 0, 128, 128, 192},
        {"Average of 255 and 254", 1, 0, 255, 254, 254},
        {"Stamp with blend 0", 18, 0, 0, 200, 0},
        {"Stamp with blend 255 over 0", 18, 0, 255, 0, 254},
        {"Stamp with blend 255 over 1", 18, 0, 255, 1, 255},
    };
    for (const Case& c : cases) {
        // Blend and base are greys, so all three channels must come out alike.
        const std::array<int32_t, 3> expected{c.expected, c.expected, c.expected};
        EXPECT_EQ(Blend(Tmypix(), M(c.mode), c.transparency, {c.blend, c.blend, c.blend}, {c.base, c.base, c.base}), expected)
            << c.what;
        EXPECT_EQ(Blend(TablePix(), M(c.mode), c.transparency, {c.blend, c.blend, c.blend}, {c.base, c.base, c.base}),
                  expected)
            << c.what << " (tables)";
    }
    // Over a grey base "Hue" keeps the base whatever the blend.
    for (int32_t g : {0, 77, 128, 255})
        EXPECT_EQ(Blend(Tmypix(), TBlendMode::Hue, 0, {250, 10, 90}, {g, g, g}), (std::array<int32_t, 3>{g, g, g}));
}

TEST(BlendModes, NoSuchModeOnlyMixesTheCallersOutputs) {
    Tmypix pix;
    // The three variables are input as well as output. With no mode to write them they keep these
    // values, and the opacity mix then takes them as the blend result.
    int32_t r = 100, g = 50, b = 0;
    // At transparency 50 each output moves halfway to the base: 100 towards 200 gives 150, 50
    // towards 150 gives 100, and 0 towards 100 gives 50. The blend colour (1, 2, 3) leaves no
    // trace in the result.
    pix.BlendPixelCompute(M(40), 50, 1, 2, 3, 200, 150, 100, r, g, b);
    EXPECT_EQ(r, 150);
    EXPECT_EQ(g, 100);
    EXPECT_EQ(b, 50);
}

// Every mode 0-25 on all 65,536 grey pairs: the tables give what the formulas give, and a
// transparency of 100 gives the base.
TEST(BlendModes, TablesEqualTheFormulasForEveryModeAndGreyPair) {
    Tmypix plain;
    const Tmypix& tabled = TablePix();
    // Both conditions must hold before the loops start. If both objects had tables, or neither
    // had, the test would compare one path with itself and pass without proving anything.
    ASSERT_TRUE(tabled.TablesBuilt());
    ASSERT_FALSE(plain.TablesBuilt());
    // 26 modes, 5 transparencies and 65,536 pairs make about 8.5 million comparisons, each with
    // two blends.
    for (int mode = 0; mode <= 25; ++mode)
        for (int32_t t : {0, 1, 50, 99, 100})
            for (int32_t base = 0; base < 256; ++base)
                for (int32_t blend = 0; blend < 256; ++blend) {
                    const auto expected = Blend(plain, M(mode), t, {blend, blend, blend}, {base, base, base});
                    const auto got = Blend(tabled, M(mode), t, {blend, blend, blend}, {base, base, base});
                    // ASSERT ends the test at the first difference. With EXPECT, one wrong table
                    // could print a message for many thousands of pairs.
                    ASSERT_EQ(got, expected) << "mode " << mode << " t " << t << " blend " << blend << " base " << base;
                    if (t == 100) {
                        ASSERT_EQ(got, (std::array<int32_t, 3>{base, base, base})) << "mode " << mode;
                    }
                }
}

TEST(BlendModes, TableOfAModeHoldsItsChannelValues) {
    Tmypix pix;
    tblendarray table;
    pix.BuildBlendTable(TBlendMode::Screen, table);
    // Has to come before the lookups below, which would read past the end of a shorter table.
    ASSERT_EQ(table.size(), 65536u);
    EXPECT_EQ(table[128 * 256 + 128], 192);
    // The row is the base and the column the blend: index 10 × 256 + 200 is blend 200 over base
    // 10. The entry 128, 128 above would not notice if the two were swapped.
    EXPECT_EQ(table[10 * 256 + 200], pix.BlendChannel(TBlendMode::Screen, 0, 200, 10));
    EXPECT_EQ(std::string(kBlendModeNames[0]), "Normal");
    EXPECT_EQ(std::string(kBlendModeNames[8]), "Hue&Sat.");
    EXPECT_EQ(std::string(kBlendModeNames[24]), "Colorize3");
}

// netpbm's pamarith on the two ramps "pgmramp -tb 256 256" (base, value = row) and
// "pgmramp -lr 256 256" (blend, value = column): all 65,536 pairs at transparency 0.
TEST(BlendModes, ModesAgreeWithNetpbmArithmetic) {
    TTestFolder dir;
    // The / operator binds tighter than +, so the folder path is joined first and the quotes are
    // then put around the whole path.
    RunTool("pgmramp", "netpbm", "pgmramp -tb 256 256 > '" + dir / "base.pgm" + "'");
    RunTool("pgmramp", "netpbm", "pgmramp -lr 256 256 > '" + dir / "blend.pgm" + "'");
    const TPnm base = ReadPnmFile(dir / "base.pgm"), blend = ReadPnmFile(dir / "blend.pgm");
    ASSERT_EQ(base.width, 256);
    ASSERT_EQ(blend.width, 256);
    // Each mode number stands beside the pamarith option for the same operation. All five
    // operations are symmetric, so the order in which the two pictures are passed doesn't affect
    // the result.
    const std::pair<int, const char*> modes[] = {
        {3, "-multiply"}, {19, "-add"}, {2, "-difference"}, {20, "-minimum"}, {21, "-maximum"}};
    for (const auto& [mode, op] : modes) {
        const std::string out = dir / (std::string("out") + op + ".pgm");
        RunTool("pamarith", "netpbm",
                std::string("pamarith ") + op + " '" + dir / "base.pgm" + "' '" + dir / "blend.pgm" + "' > '" + out + "'");
        const TPnm expected = ReadPnmFile(out);
        ASSERT_EQ(expected.width, 256) << op;
        for (int32_t y = 0; y < 256; ++y)
            for (int32_t x = 0; x < 256; ++x) {
                // Blend and base are read back from the ramps instead of being taken from x and y,
                // so the comparison holds whichever way the ramps run.
                const int32_t b = base.Sample(x, y), l = blend.Sample(x, y);
                ASSERT_EQ(Blend(TablePix(), M(mode), 0, {l, l, l}, {b, b, b})[0], expected.Sample(x, y))
                    << op << " blend " << l << " base " << b;
            }
    }
}

// ImageMagick: "convert base.pgm blend.pgm -compose Screen -composite" agrees within 1.
TEST(BlendModes, ScreenAgreesWithImageMagick) {
    TTestFolder dir;
    RunTool("pgmramp", "netpbm", "pgmramp -tb 256 256 > '" + dir / "base.pgm" + "'");
    RunTool("pgmramp", "netpbm", "pgmramp -lr 256 256 > '" + dir / "blend.pgm" + "'");
    // A tolerance of 1 is needed because Screen here truncates its product. For blend 2 over base
    // 200 the exact value is 200.43, which rounds to 200, while our result is 201.
    RunTool("convert", "imagemagick",
            "convert '" + dir / "base.pgm" + "' '" + dir / "blend.pgm" + "' -compose Screen -composite '" +
                dir / "screen.pgm" + "'");
    const TPnm expected = ReadPnmFile(dir / "screen.pgm");
    ASSERT_EQ(expected.width, 256);
    // The blend is the column and the base the row of the result, following the two ramps, hence
    // Sample(l, b).
    for (int32_t b = 0; b < 256; ++b)
        for (int32_t l = 0; l < 256; ++l)
            ASSERT_NEAR(Blend(TablePix(), TBlendMode::Screen, 0, {l, l, l}, {b, b, b})[0], expected.Sample(l, b), 1)
                << "blend " << l << " base " << b;
}

// python3 mixes in doubles and rounds halves to even, as the opacity mix must:
// round(t × (base − blend) + blend) with t = q / 100, for every q, base and blend.
TEST(BlendModes, OpacityMixAgreesWithPython) {
    TTestFolder dir;
    const std::string out = dir / "mix.bin";
    // Python writes one byte per combination, with l changing fastest, then b, then q. The loops
    // below must nest in the same order, since i simply counts along the file.
    RunTool("python3", "python3",
            "python3 -c \"import sys; sys.stdout.buffer.write(bytes(round(q / 100 * (b - l) + l) for q in range(101) "
            "for b in range(256) for l in range(256)))\" > '" +
                out + "'");
    std::ifstream in(out, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 101 × 65,536 = 6,619,136 bytes. If python3 failed or wrote too little, the test stops here
    // and doesn't index past the end.
    ASSERT_EQ(expected.size(), 101u * 65536u);
    // The null pointer stands for the object without tables, so the same loops check both paths.
    // The cast gives both list elements the one type that the braced list needs.
    for (const Tmypix* pix : {&TablePix(), static_cast<const Tmypix*>(nullptr)}) {
        Tmypix plain;
        const Tmypix& p = pix ? *pix : plain;
        size_t i = 0;
        for (int32_t q = 0; q <= 100; ++q)
            for (int32_t b = 0; b < 256; ++b)
                for (int32_t l = 0; l < 256; ++l, ++i)
                    ASSERT_EQ(Blend(p, TBlendMode::Normal, q, {l, l, l}, {b, b, b})[0], expected[i])
                        << "q " << q << " blend " << l << " base " << b;
    }
}
