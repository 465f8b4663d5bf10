// The colour mixers of texture painting and the retouch kinds: each slot's integers, the
// ties that round to even, and which paint mode paints through which slot.
#include <gtest/gtest.h>

#include <vector>

#include "editing/retouch_mixers.h"

namespace {

struct TMixCase {
    const char* what;
    int32_t slot;
    int32_t pixel[3];
    int32_t operand[3];
    double amount;
    int32_t expected[3];
};

std::vector<int32_t> Mix(int32_t slot, const int32_t (&pixel)[3], const int32_t (&operand)[3], double amount) {
    int32_t r = pixel[0], g = pixel[1], b = pixel[2];
    const double saturation = 1.0, hue = 0.0, lightness = 0.5;
    Ops_BlendModes[static_cast<size_t>(slot)](r, g, b, operand[0], operand[1], operand[2], amount, saturation, hue,
                                              lightness);
    return {r, g, b};
}

class RetouchMixers : public ::testing::Test {
protected:
    void SetUp() override {
        TextureBlendMode = TBlendMode::Normal;
        GradientBlendMode = TBlendMode::Normal;
        GradientRamp.fill(0);
    }
};

// Values worked by hand from each slot's formula.
TEST_F(RetouchMixers, EverySlotComputesItsIntegers) {
    const TMixCase cases[] = {
        {"texture: the operand at amount 100", 0, {200, 100, 0}, {0, 100, 201}, 100, {0, 100, 201}},
        {"texture: half kept, 100.5 to even", 0, {200, 100, 0}, {0, 100, 201}, 50, {100, 100, 100}},
        {"brightness 0 keeps", 1, {128, 64, 7}, {0, 0, 0}, 0, {128, 64, 7}},
        {"brightness +50 lifts mid-tones", 1, {128, 64, 0}, {0, 0, 0}, 50, {152, 82, 0}},
        {"brightness -50 lowers, 255 stays", 1, {128, 255, 0}, {0, 0, 0}, -50, {103, 255, 0}},
        {"saturation away from the mean, 76.5 to even", 2, {101, 150, 200}, {0, 0, 0}, 50, {76, 150, 225}},
        {"contrast 0 keeps", 3, {0, 127, 200}, {0, 0, 0}, 0, {0, 127, 200}},
        {"contrast +50: 127 stays, 236.5 to even", 3, {0, 127, 200}, {0, 0, 0}, 50, {0, 127, 236}},
        {"contrast -100 flattens to 127", 3, {0, 127, 255}, {0, 0, 0}, -100, {127, 127, 127}},
        {"red: 10.5 to even", 4, {10, 11, 12}, {0, 0, 0}, 0.5, {10, 11, 12}},
        {"green: 11.5 to even", 5, {10, 11, 12}, {0, 0, 0}, 0.5, {10, 12, 12}},
        {"blue clamps", 6, {10, 11, 250}, {0, 0, 0}, 20, {10, 11, 255}},
        {"yellow on white", 7, {255, 255, 255}, {0, 0, 0}, 50, {255, 255, 205}},
        {"yellow on black stays black", 7, {0, 0, 0}, {0, 0, 0}, -80, {0, 0, 0}},
        {"yellow less, black taken out", 7, {200, 100, 50}, {0, 0, 0}, -30, {200, 100, 80}},
        {"magenta on white", 8, {255, 255, 255}, {0, 0, 0}, 50, {255, 205, 255}},
        {"cyan on white", 9, {255, 255, 255}, {0, 0, 0}, 50, {205, 255, 255}},
        {"cyan clamps the ink", 9, {10, 255, 255}, {0, 0, 0}, 100, {0, 255, 255}},
        {"colorize at 0 keeps the operand", 11, {1, 2, 3}, {128, 128, 128}, 0, {128, 128, 128}},
        {"colorize at 100 takes the paint hue", 11, {1, 2, 3}, {128, 128, 128}, 100, {255, 1, 1}},
        {"hue turn at 0 keeps", 12, {1, 2, 3}, {255, 0, 0}, 0, {255, 0, 0}},
        {"hue turn at 100 is 180 degrees", 12, {1, 2, 3}, {255, 0, 0}, 100, {0, 255, 255}},
        {"xor average", 13, {0, 255, 100}, {0, 255, 50}, 0, {127, 128, 52}},
        {"grey of the operand", 14, {1, 2, 3}, {100, 200, 40}, 100, {152, 152, 152}},
        {"grey at 0 keeps the operand", 14, {1, 2, 3}, {100, 200, 40}, 0, {100, 200, 40}},
        {"darken: 172.5 to even, 0 clamps", 15, {200, 0, 255}, {0, 0, 0}, 50, {172, 0, 255}},
        {"scale: 1.5 and 4.5 to even, clamps", 16, {1, 3, 200}, {0, 0, 0}, 50, {2, 4, 255}},
    };
    for (const TMixCase& c : cases)
        EXPECT_EQ(Mix(c.slot, c.pixel, c.operand, c.amount), (std::vector<int32_t>(c.expected, c.expected + 3)))
            << c.what;
}

TEST_F(RetouchMixers, TextureUsesTheTextureBlendMode) {
    TextureBlendMode = TBlendMode::Difference;
    EXPECT_EQ(Mix(0, {200, 100, 0}, {50, 100, 255}, 100), (std::vector<int32_t>{150, 0, 255}));
}

TEST_F(RetouchMixers, GradientTakesTheRampEntryOfTheOperandsGrey) {
    GradientRamp[3 * 77] = 10;  // blue
    GradientRamp[3 * 77 + 1] = 20;
    GradientRamp[3 * 77 + 2] = 30;  // red
    EXPECT_EQ(Mix(10, {1, 2, 3}, {77, 77, 77}, 100), (std::vector<int32_t>{30, 20, 10}));
    // Half of the operand kept: 53.5, 48.5 and 43.5 go to the even neighbour.
    EXPECT_EQ(Mix(10, {1, 2, 3}, {77, 77, 77}, 50), (std::vector<int32_t>{54, 48, 44}));
    // (76 + 77 + 79) div 3 = 77 as well.
    EXPECT_EQ(Mix(10, {1, 2, 3}, {76, 77, 79}, 100), (std::vector<int32_t>{30, 20, 10}));
}

TEST_F(RetouchMixers, XorAverageStaysInsideTheByteRange) {
    for (int32_t a = 0; a < 256; ++a) {
        for (int32_t b = 0; b < 256; ++b) {
            int32_t r = a, g = a, bl = a;
            const int32_t o = b;
            Ops_BlendModes[13](r, g, bl, o, o, o, 0.0, 0.0, 0.0, 0.0);
            ASSERT_TRUE(r >= 0 && r <= 255) << a << "," << b;
        }
    }
}

TEST(RetouchMixerSlots, PaintModesMapToTheirSlots) {
    const std::pair<int32_t, int32_t> cases[] = {{0, -1}, {1, 0},  {2, -1},  {3, 1},   {4, 2},   {5, 3},  {6, 4},
                                                 {7, 5},  {8, 6},  {9, 7},   {10, 8},  {11, 9},  {12, 10}, {13, 10},
                                                 {14, 10}, {15, -1}, {20, -1}, {21, -1}, {-1, -1}};
    for (const auto& [mode, slot] : cases) EXPECT_EQ(MixerSlotForPaintMode(mode), slot) << mode;
}

TEST(RetouchMixerSlots, TextureAmountFoldsInTheMaskLevel) {
    EXPECT_EQ(TextureMixerAmount(0, 100), 100.0);
    EXPECT_EQ(TextureMixerAmount(255, 100), 0.0);
    EXPECT_EQ(TextureMixerAmount(127, 50), 25.0);  // 128 / 2.55 × 0.5 = 25.1
    EXPECT_EQ(TextureMixerAmount(0, 37), 37.0);
}

}  // namespace
