// The colour quantizer: exact colours, gray ramp, copied palettes, the two engines and the
// mapping of every colour to an index below the colour count.
//
// The NeuQuant and box-splitter results are checked against a Python model of both engines
// (quantizer_model.py, written from their description) on the same 60 x 50 picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <set>
#include <string>
#include <vector>

#include "imaging/histogram.h"
#include "imaging/ie_bitmap.h"
#include "imaging/quantizer.h"
#include "tests/test_tools.h"

namespace {

TBGRTriple Rgb(uint8_t r, uint8_t g, uint8_t b) { return TBGRTriple{b, g, r}; }

// Sets the process-wide engine choice for one test and restores it afterwards.
class QuantizerSettings {
public:
    QuantizerSettings(int32_t method, int32_t sampling) : fMethod(QuantizerMethod), fSampling(NeuQuantSampling) {
        QuantizerMethod = method;
        NeuQuantSampling = sampling;
    }
    ~QuantizerSettings() {
        QuantizerMethod = fMethod;
        NeuQuantSampling = fSampling;
    }

private:
    int32_t fMethod, fSampling;
};

// The 60 x 50 picture of the engine models (3000 pixels: NeuQuant samples every second): red (37x + 11y) mod 256, green (5x + 23y) mod
// 256, blue (x^2 + 3y) mod 256.
std::unique_ptr<TIEBitmap> ModelPicture() {
    auto b = std::make_unique<TIEBitmap>(60, 50, ie24RGB);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 60; ++x)
            b->SetPixel24(x, y, Rgb((x * 37 + y * 11) % 256, (x * 5 + y * 23) % 256, (x * x + y * 3) % 256));
    return b;
}

// A smooth picture with thousands of colours, like a photograph's gradients.
std::unique_ptr<TIEBitmap> GradientPicture(int32_t w, int32_t h) {
    auto b = std::make_unique<TIEBitmap>(w, h, ie24RGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b->SetPixel24(x, y, Rgb(x * 255 / (w - 1), y * 255 / (h - 1), (x + y) * 255 / (w + h - 2)));
    return b;
}

std::vector<int> DecodeIndices(const char* hex) {
    std::vector<int> out;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) out.push_back(std::stoi(std::string(hex + i, 2), nullptr, 16));
    return out;
}

const TBGRTriple kSentinel = Rgb(1, 2, 3);

// The model's palette (entries it leaves alone stay nullopt) and indices for one engine.
struct TModelResult {
    std::vector<std::optional<TBGRTriple>> palette;
    std::vector<int> indices;
};

TModelResult RunModel(const std::string& engine, int32_t n) {
    const std::string command = "python3 " + std::string(ZT_TEST_DATA_DIR) + "/../imaging/quantizer_model.py " +
                                engine + " " + std::to_string(n);
    zt_test::RequireToolOf(command);
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
    std::string out;
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
    if (pclose(pipe) != 0) throw std::runtime_error("the model failed: " + command);
    std::istringstream lines(out);
    std::string paletteLine, indexLine;
    std::getline(lines, paletteLine);
    std::getline(lines, indexLine);
    TModelResult result;
    std::istringstream entries(paletteLine);
    for (std::string e; entries >> e;) {
        if (e == "------") {
            result.palette.emplace_back();
            continue;
        }
        const auto channel = [&](int at) { return static_cast<uint8_t>(std::stoi(e.substr(at, 2), nullptr, 16)); };
        result.palette.emplace_back(Rgb(channel(0), channel(2), channel(4)));
    }
    result.indices = DecodeIndices(indexLine.c_str());
    return result;
}

}  // namespace

TEST(Quantizer, EnginesMatchTheirModel) {
    // The model (quantizer_model.py beside this file) is written from the engines'
    // description alone; the C++ engines must agree with it to the last index.
    struct {
        int32_t method, n;
        const char* engine;
    } cases[] = {{0, 64, "neuquant"}, {0, 256, "neuquant"}, {-1, 40, "box"}, {1, 16, "box"}};
    for (const auto& c : cases) {
        QuantizerSettings settings(c.method, -1);
        const TModelResult model = RunModel(c.engine, c.n);
        ASSERT_EQ(model.palette.size(), static_cast<size_t>(c.n));
        ASSERT_EQ(model.indices.size(), 3000u);
        auto picture = ModelPicture();
        std::vector<TBGRTriple> palette(c.n, kSentinel);
        TIEQuantizer q(picture.get(), palette, 255, c.n);
        ASSERT_TRUE(q.HasEngine());
        EXPECT_EQ(q.Engine(), c.method == 0 ? 0 : 1);
        for (int32_t i = 0; i < c.n; ++i)
            EXPECT_EQ(palette[i], model.palette[i].value_or(kSentinel)) << c.engine << " " << c.n << " entry " << i;
        int mismatches = 0;
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 60; ++x)
                mismatches += q.IndexOfColor(picture->GetPixel24(x, y)) != model.indices[y * 60 + x];
        EXPECT_EQ(mismatches, 0) << c.engine << " " << c.n;
    }
}

TEST(Quantizer, BoxSplitterRoundsMeansHalfToEven) {
    // Black and (8, 0, 0) share a box whose red mean is bin 0.5: Round gives 0, not 1.
    QuantizerSettings settings(-1, -1);
    TIEBitmap picture(3, 1, ie24RGB);
    picture.SetPixel24(0, 0, Rgb(0, 0, 0));
    picture.SetPixel24(1, 0, Rgb(8, 0, 0));
    picture.SetPixel24(2, 0, Rgb(255, 255, 255));
    std::vector<TBGRTriple> palette(2, kSentinel);
    TIEQuantizer q(&picture, palette, 255, 2);
    ASSERT_EQ(q.Engine(), 1);
    EXPECT_EQ(palette[0], Rgb(0, 0, 0));
    EXPECT_EQ(palette[1], Rgb(248, 248, 248));
    EXPECT_EQ(q.IndexOfColor(Rgb(0, 0, 0)), 0);
    EXPECT_EQ(q.IndexOfColor(Rgb(8, 0, 0)), 0);
    EXPECT_EQ(q.IndexOfColor(Rgb(255, 255, 255)), 1);
}

TEST(Quantizer, AutomaticChoiceUsesTheBoxSplitterBelow128Colours) {
    QuantizerSettings settings(-1, -1);
    auto picture = ModelPicture();
    for (int32_t n : {16, 127, 128, 256}) {
        std::vector<TBGRTriple> palette(n);
        TIEQuantizer q(picture.get(), palette, 255, n);
        EXPECT_EQ(q.Engine(), n < 128 ? 1 : 0) << n;
    }
}

TEST(Quantizer, ExactColoursInOrderOfFirstAppearance) {
    const TBGRTriple colours[5] = {Rgb(9, 8, 7), Rgb(200, 0, 0), Rgb(0, 0, 250), Rgb(1, 2, 4), Rgb(90, 90, 91)};
    TIEBitmap picture(4, 3, ie24RGB);
    const int order[12] = {0, 0, 1, 0, 2, 1, 3, 3, 4, 0, 2, 1};
    for (int i = 0; i < 12; ++i) picture.SetPixel24(i % 4, i / 4, colours[order[i]]);
    std::vector<TBGRTriple> palette(16, kSentinel);
    TIEQuantizer q(&picture, palette, 255, 16);
    ASSERT_NE(q.ExactColors(), nullptr);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(palette[i], colours[i]);
        EXPECT_EQ(q.IndexOfColor(colours[i]), i);
    }
    for (int i = 5; i < 16; ++i) EXPECT_EQ(palette[i], kSentinel) << "entry " << i << " must stay as it was";
    EXPECT_EQ(q.IndexOfColor(Rgb(1, 1, 1)), -1);

    // One colour more than asked for: the exact table is given up.
    std::vector<TBGRTriple> four(4);
    TIEQuantizer fewer(&picture, four, 255, 4);
    EXPECT_EQ(fewer.ExactColors(), nullptr);
    EXPECT_FALSE(FindExactColors(&picture, 4, four, 255).has_value());
}

TEST(Quantizer, GrayPictureGetsTheRamp) {
    TIEBitmap picture(2, 1, ie24RGB);
    picture.SetPixel24(0, 0, Rgb(200, 200, 200));
    picture.SetPixel24(1, 0, Rgb(10, 10, 10));
    std::vector<TBGRTriple> palette(4, kSentinel);
    TIEQuantizer q(&picture, palette, 255, 4);
    EXPECT_TRUE(q.IsGray());
    EXPECT_EQ(palette, (std::vector<TBGRTriple>{Rgb(0, 0, 0), Rgb(64, 64, 64), Rgb(128, 128, 128), Rgb(192, 192, 192)}));
    EXPECT_EQ(q.IndexOfColor(Rgb(200, 200, 200)), 3);
    EXPECT_EQ(q.IndexOfColor(Rgb(10, 10, 10)), 0);

    TIEBitmap gray(1, 1, ie8g);
    std::vector<TBGRTriple> three(3);
    TIEQuantizer q8(&gray, three, 255, 3);
    EXPECT_EQ(three[1], Rgb(85, 85, 85));
    EXPECT_EQ(three[2], Rgb(170, 170, 170));
}

TEST(Quantizer, IndexedPictureKeepsItsOwnPalette) {
    TIEBitmap picture(3, 1, ie8p);
    for (int i = 0; i < 256; ++i) picture.SetPaletteColor(i, Rgb(i, 255 - i, 7));
    picture.SetPaletteColor(5, Rgb(1, 254, 7));  // equal to entry 1
    std::vector<TBGRTriple> palette(256);
    TIEQuantizer q(&picture, palette, 255, 256);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(palette[i], picture.GetPaletteColor(i));
    EXPECT_EQ(q.IndexOfColor(Rgb(1, 254, 7)), 1);
    EXPECT_EQ(q.IndexOfColor(Rgb(77, 178, 7)), 77);
}

TEST(Quantizer, IndexedPictureWithGrayPaletteMapsThroughThatPalette) {
    // A gray palette that is not the ramp: entry i holds level 255 - i. A writer asking for
    // the index of each pixel's colour must store the colour the pixel has.
    TIEBitmap picture(16, 16, ie8p);
    for (int i = 0; i < 256; ++i) picture.SetPaletteColor(i, Rgb(255 - i, 255 - i, 255 - i));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) picture.SetPixel8(x, y, static_cast<uint8_t>(y * 16 + x));
    for (int32_t n : {256, 16}) {
        std::vector<TBGRTriple> palette(n);
        TIEQuantizer q(&picture, palette, 255, n);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const TBGRTriple c = picture.GetPixelAsRGB(x, y);
                const int32_t index = q.IndexOfColor(c);
                ASSERT_GE(index, 0);
                ASSERT_LT(index, n);
                if (n == 256) {
                    EXPECT_EQ(palette[index], c);
                }
            }
    }
}

TEST(Quantizer, EveryColourMapsBelowTheColourCount) {
    auto picture = GradientPicture(64, 48);
    for (int32_t method : {0, 1})
        for (int32_t n : {1, 2, 16, 64, 127, 128, 256}) {
            QuantizerSettings settings(method, -1);
            std::vector<TBGRTriple> palette(n);
            TIEQuantizer q(picture.get(), palette, 255, n);
            int64_t error = 0;
            std::set<int32_t> used;
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 64; ++x) {
                    const TBGRTriple c = picture->GetPixel24(x, y);
                    const int32_t index = q.IndexOfColor(c);
                    ASSERT_GE(index, 0);
                    ASSERT_LT(index, n) << "method " << method;
                    used.insert(index);
                    const TBGRTriple p = palette[index];
                    error += std::abs(p.rgbtRed - c.rgbtRed) + std::abs(p.rgbtGreen - c.rgbtGreen) +
                             std::abs(p.rgbtBlue - c.rgbtBlue);
                }
            // The palette must describe the picture: the mean error per channel shrinks as
            // colours are added (a broken engine maps everything to a few far colours).
            const double mean = static_cast<double>(error) / (64 * 48 * 3);
            if (n >= 64) {
                EXPECT_LT(mean, 12.0) << "method " << method << " n " << n;
            }
            if (n >= 16) {
                EXPECT_GT(used.size(), static_cast<size_t>(n / 4)) << "method " << method << " n " << n;
            }
        }
}

TEST(Quantizer, ColourCountsOutsideTheUsualRangeAreSafe) {
    auto picture = GradientPicture(32, 32);
    {
        // The box splitter has room for 256 boxes: more are never made, and the caller's
        // entries beyond are left alone.
        QuantizerSettings settings(1, -1);
        std::vector<TBGRTriple> palette(300, kSentinel);
        TIEQuantizer q(picture.get(), palette, 255, 300);
        for (int i = 256; i < 300; ++i) EXPECT_EQ(palette[i], kSentinel);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) EXPECT_LT(q.IndexOfColor(picture->GetPixel24(x, y)), 256);
    }
    {
        // NeuQuant takes any count; a palette shorter than the count is never overrun.
        QuantizerSettings settings(0, -1);
        std::vector<TBGRTriple> palette(10, kSentinel);
        TIEQuantizer q(picture.get(), palette, 255, 1024);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) EXPECT_LT(q.IndexOfColor(picture->GetPixel24(x, y)), 1024);
    }
    for (int32_t n : {0, -5}) {
        // No colours asked for: taken as one, whichever path the picture takes.
        std::vector<TBGRTriple> palette(1, kSentinel);
        TIEQuantizer colour(picture.get(), palette, 255, n);
        EXPECT_EQ(colour.IndexOfColor(picture->GetPixel24(3, 3)), 0);
        TIEBitmap gray(2, 2, ie8g);
        TIEQuantizer ramp(&gray, palette, 255, n);
        EXPECT_EQ(ramp.IndexOfColor(Rgb(255, 255, 255)), 0);
        EXPECT_EQ(palette[0], Rgb(0, 0, 0));
    }
}

TEST(Quantizer, ColourFormatsAreQuantizedFromTheirColours) {
    // A CMYK picture is not gray although its format has no red, green and blue.
    TIEBitmap picture(2, 1, ieCMYK);
    picture.SetPixel32(0, 0, 0xFF0000FFu);  // stored c 255, m 0, y 0, k 255: red
    picture.SetPixel32(1, 0, 0xFFFFFFFFu);  // no ink: white
    std::vector<TBGRTriple> palette(4, kSentinel);
    TIEQuantizer q(&picture, palette, 255, 4);
    EXPECT_FALSE(q.IsGray());
    const TBGRTriple first = picture.GetPixelAsRGB(0, 0), second = picture.GetPixelAsRGB(1, 0);
    EXPECT_EQ(palette[q.IndexOfColor(first)], first);
    EXPECT_EQ(palette[q.IndexOfColor(second)], second);
}

TEST(Quantizer, FewColoursGoToIe8pAndBackWithoutLoss) {
    struct {
        const char* name;
        int colours;
        bool gray;
    } cases[] = {{"256 colours", 256, false}, {"200 colours", 200, false}, {"256 grays", 256, true}, {"3 grays", 3, true}};
    for (const auto& c : cases) {
        TIEBitmap picture(32, 16, ie24RGB);
        for (int i = 0; i < 32 * 16; ++i) {
            const int k = (i * 7) % c.colours;
            picture.SetPixel24(i % 32, i / 32,
                               c.gray ? Rgb(k * 255 / std::max(c.colours - 1, 1), k * 255 / std::max(c.colours - 1, 1),
                                            k * 255 / std::max(c.colours - 1, 1))
                                      : Rgb(k, 255 - k, (k * 37) % 256));
        }
        TIEBitmap original;
        original.Assign(&picture);
        picture.ConvertToPixelFormat(ie8p);
        picture.ConvertToPixelFormat(ie24RGB);
        EXPECT_TRUE(IsSameImage(picture, original)) << c.name;
    }
}

TEST(Quantizer, SamplingFactorFollowsThePictureSize) {
    EXPECT_EQ(NeuQuantSamplingFor(1999), 1);
    EXPECT_EQ(NeuQuantSamplingFor(2000), 2);
    EXPECT_EQ(NeuQuantSamplingFor(1024 * 768), 30);
    EXPECT_EQ(NeuQuantSamplingFor(int64_t{6000} * 4000 * 100), 30);  // no 32-bit overflow
}

TEST(Quantizer, NearestPaletteColourTakesTheFirstOfEqualEntries) {
    const std::vector<TBGRTriple> palette = {Rgb(0, 0, 0), Rgb(100, 100, 100), Rgb(100, 100, 100), Rgb(255, 0, 0)};
    EXPECT_EQ(FindNearestPaletteColor(palette, 0, 4, Rgb(101, 99, 100)), 1);
    EXPECT_EQ(FindNearestPaletteColor(palette, 0, 4, Rgb(250, 10, 0)), 3);
    EXPECT_EQ(FindNearestPaletteColor(palette, 0, 0, Rgb(250, 10, 0)), 0);
    EXPECT_EQ(FindNearestPaletteColor(palette, 0, 100, Rgb(255, 0, 0)), 3);  // the count is bounded by the palette
    EXPECT_EQ(FindColorInTable(palette, 4, Rgb(100, 100, 100)), 1);
    EXPECT_EQ(FindColorInTable(palette, 1, Rgb(100, 100, 100)), -1);
}

TEST(Quantizer, ComputeOptimalPaletteLeavesThePictureAlone) {
    auto picture = GradientPicture(20, 20);
    TIEBitmap copy;
    copy.Assign(picture.get());
    std::vector<TBGRTriple> palette(16, kSentinel);
    ComputeOptimalPalette(picture.get(), palette, 255, 16);
    EXPECT_TRUE(IsSameImage(*picture, copy));
    EXPECT_NE(palette[15], kSentinel);
    TIEBitmap gray(2, 2, ie8g);
    std::vector<TBGRTriple> untouched(4, kSentinel);
    ComputeOptimalPalette(&gray, untouched, 255, 4);
    EXPECT_EQ(untouched[1], kSentinel);
}
