// The colour panel's rules: recent colours, the eye colour, blend modes, palette files and
// palettes turned into gradients.
#include "shell/color_panel.h"

#include <gtest/gtest.h>

#include <numeric>

#include "platform/exception.h"

namespace {

TEST(RecentColors, AColourMovesToTheFrontOrTheOldestDropsOut) {
    std::vector<TColor> recent{1, 2, 3, 4};
    AddRecentColor(recent, 2);  // already second: swaps with the first, nothing else moves
    EXPECT_EQ(recent, (std::vector<TColor>{2, 1, 3, 4}));
    AddRecentColor(recent, 2);
    EXPECT_EQ(recent, (std::vector<TColor>{2, 1, 3, 4}));
    AddRecentColor(recent, 4);
    EXPECT_EQ(recent, (std::vector<TColor>{4, 2, 1, 3}));
    AddRecentColor(recent, 9);  // new on a full list: the last drops out
    EXPECT_EQ(recent, (std::vector<TColor>{9, 4, 2, 1}));
    std::vector<TColor> none;
    AddRecentColor(none, 5);
    EXPECT_TRUE(none.empty());
}

TEST(EyeColor, DarkColoursAreLightenedToSixTenths) {
    // python3: colorsys.hls_to_rgb(*(lambda h,l,s:(h,max(l,.6),s))(*colorsys.rgb_to_hls(r/255,g/255,b/255)))
    struct Case {
        TColor in, out;
    };
    const Case cases[] = {{RGB(0, 0, 0), RGB(153, 153, 153)},
                          {RGB(128, 0, 0), RGB(255, 51, 51)},
                          {RGB(200, 220, 240), RGB(200, 220, 240)},
                          {RGB(20, 60, 90), RGB(88, 162, 218)}, {RGB(10, 40, 10), RGB(92, 214, 92)}};
    for (const Case& c : cases) EXPECT_EQ(LightenForEyeColor(c.in), c.out) << std::hex << c.in;
}

TEST(ColorBlendModes, ModesStayInTheTablesRange) {
    EXPECT_EQ(ClampColorBlendMode(-3), 0);
    EXPECT_EQ(ClampColorBlendMode(21), 21);
    EXPECT_EQ(ClampColorBlendMode(40), 21);
    for (int32_t m : {5, 7, 8, 22, -1}) EXPECT_FALSE(BlendModeHasTable(m)) << m;
    for (int32_t m : {0, 4, 6, 9, 21}) EXPECT_TRUE(BlendModeHasTable(m)) << m;
}

TEST(PaletteFiles, OneDecimalColourPerLineBroughtTo16To256Entries) {
    const std::vector<TColor> read = ParsePaletteFile("255\r\n65280\n 16711680 \n\n\n");
    ASSERT_EQ(read.size(), 16u);
    EXPECT_EQ(read[0], RGB(255, 0, 0));  // red in the low byte
    EXPECT_EQ(read[1], RGB(0, 255, 0));
    EXPECT_EQ(read[2], RGB(0, 0, 255));
    EXPECT_EQ(read[3], kPaletteBlankColor);
    EXPECT_EQ(ParsePaletteFile("").size(), 16u);  // an empty file is a blank palette, not a division by zero
    std::string many;
    for (int i = 0; i < 300; ++i) many += std::to_string(i) + "\n";
    EXPECT_EQ(ParsePaletteFile(many).size(), 256u);
    EXPECT_THROW(ParsePaletteFile("255\nred\n"), EConvertError);
    EXPECT_THROW(ParsePaletteFile("12abc\n"), EConvertError);
    EXPECT_THROW(ParsePaletteFile("-5\n"), EConvertError);
    std::vector<TColor> palette(20);
    std::iota(palette.begin(), palette.end(), 100);
    EXPECT_EQ(ParsePaletteFile(FormatPaletteFile(palette)), palette);
}

// Widths of the stops, from the last stop back, as (count, width) runs.
std::vector<int32_t> Widths(size_t n) {
    std::vector<TColor> palette(n);
    std::iota(palette.begin(), palette.end(), 1);
    const std::vector<TPaletteGradientStop> stops = PaletteToGradient(palette);
    std::vector<int32_t> widths;
    for (size_t i = 0; i < stops.size(); ++i) {
        EXPECT_EQ(stops[i].Color, palette[i]);
        EXPECT_EQ(stops[i].Second, 100);
        widths.push_back(stops[i].Width);
    }
    if (!widths.empty()) EXPECT_EQ(std::accumulate(widths.begin(), widths.end(), 0), 100) << n;
    return widths;
}

TEST(PaletteGradient, WidthsAddUpToAHundredForEveryPaletteSize) {
    std::vector<int32_t> w32 = Widths(32);
    EXPECT_EQ(std::count(w32.begin(), w32.end() - 1, 3), 31);
    EXPECT_EQ(w32.back(), 7);
    std::vector<int32_t> w16 = Widths(16);
    EXPECT_EQ(std::vector<int32_t>(w16.begin(), w16.begin() + 5), std::vector<int32_t>(5, 6));
    EXPECT_EQ(std::vector<int32_t>(w16.begin() + 5, w16.end() - 1), std::vector<int32_t>(10, 7));
    EXPECT_EQ(w16.back(), 0);
    // Fewer than eleven entries: every stop before the last gets the ten-stop share.
    EXPECT_EQ(Widths(3), (std::vector<int32_t>{36, 36, 28}));
    EXPECT_EQ(Widths(2), (std::vector<int32_t>{55, 45}));
    for (size_t n = 2; n <= 256; ++n) {
        const std::vector<int32_t> w = Widths(n);
        EXPECT_TRUE(std::all_of(w.begin(), w.end(), [](int32_t v) { return v >= 0; })) << n;
    }
    EXPECT_TRUE(PaletteToGradient({}).empty());
    EXPECT_TRUE(PaletteToGradient({5}).empty());
}

}  // namespace
