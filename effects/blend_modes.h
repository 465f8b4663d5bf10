// The blend-mode numbers every blend-mode list of the program shows in this order, so a
// list's item index is the mode number, and the 256 × 256 tables of the modes that combine
// each channel on its own.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

enum class TBlendMode : uint8_t {
    Normal = 0,
    Average = 1,
    Difference = 2,
    Multiply = 3,
    Screen = 4,
    Overlay = 5,
    COverlay = 6,
    Hue = 7,
    HueSat = 8,
    HardLight = 9,
    SoftLight = 10,
    Dodge = 11,
    Burn = 12,
    Boost = 13,
    Reflect = 14,
    Glow = 15,
    Heat = 16,
    Freeze = 17,
    Stamp = 18,
    Additive = 19,
    Darker = 20,
    Lighter = 21,
    Colorize1 = 22,
    Colorize2 = 23,
    Colorize3 = 24,
    // Only the library's own colourings choose it: the base's luma with the colour
    // differences of a brightness-scaled blend.
    LumaColorize = 25,
};

// How many modes the lists show (0..24).
inline constexpr int32_t kBlendModeCount = 25;
// The texts of the lists, in mode order.
extern const std::array<const char*, kBlendModeCount> kBlendModeNames;

// Modes that combine each channel alone (and so have a table): 0-4, 6 and 9-21.
constexpr bool IsChannelMode(TBlendMode mode) {
    const int m = static_cast<int>(mode);
    return (m >= 0 && m <= 4) || m == 6 || (m >= 9 && m <= 21);
}

// Entry [base × 256 + blend] is one channel of a channel mode at transparency 0.
using tblendarray = std::vector<uint8_t>;

// The tables of modes 0..21 (5, 7 and 8 stay empty), filled once by
// Tmypix::BuildBlendTables and only read afterwards, from any thread.
extern std::array<tblendarray, 22> BlendTables;
