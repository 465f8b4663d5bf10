// The figures of the vector drawing benchmarks, the same for our driver and for the MVG
// script that ImageMagick draws: lines and ellipses spread over a 6000 x 4000 mask by a
// fixed linear congruential sequence.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kVectorWidth = 6000;
constexpr int32_t kVectorHeight = 4000;
constexpr int32_t kVectorLineCount = 1000;
constexpr int32_t kVectorLinePen = 2;
constexpr int32_t kVectorEllipseCount = 100;
constexpr int32_t kVectorEllipsePen = 3;

// Four numbers per figure: x0, y0, x1, y1 (lines) or the ellipse's box.
inline std::vector<std::array<int32_t, 4>> VectorFigures(int32_t count, int32_t maxSize) {
    uint32_t seed = 12345;
    const auto next = [&](int32_t range) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(range));
    };
    std::vector<std::array<int32_t, 4>> figures;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t x = next(kVectorWidth - maxSize), y = next(kVectorHeight - maxSize);
        figures.push_back({x, y, x + 10 + next(maxSize - 10), y + 10 + next(maxSize - 10)});
    }
    return figures;
}

inline std::vector<std::array<int32_t, 4>> VectorLines() { return VectorFigures(kVectorLineCount, 1500); }
inline std::vector<std::array<int32_t, 4>> VectorEllipses() { return VectorFigures(kVectorEllipseCount, 800); }
