/*
 * Converts GUIDs to and from text, fits one rectangle into another, samples Bezier curves and
 * fills a cosine table. The functions are independent of each other except that TextToGUID reads
 * its digits through HexValue. BlendCosineTable is the one piece of shared state, and
 * InitCosineRampTable has to run before anything reads it.
 */
#include "io/io_helpers.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "platform/arith.h"
#include "platform/exception.h"

int32_t BlendCosineTable[256] = {};

bool SameGUID(const TGUID& a, const TGUID& b) {
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}

std::string GUIDToText(const TGUID& g) {
    // 38 characters and the terminating zero.
    char text[39];
    // Data4 is split: two bytes before the last dash, six after it.
    std::snprintf(text, sizeof text, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

// Returns -1 for anything but a digit, as 0 is a valid value.
static int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

TGUID TextToGUID(const std::string& text) {
    // Positions (from 0) of the braces and dashes; every other character is a digit.
    const auto bad = [&] { return EConvertError("'" + text + "' is not a valid GUID value"); };
    // The length is tested first, so the fixed positions read here and below lie within the text.
    if (text.size() != 38 || text[0] != '{' || text[37] != '}' || text[9] != '-' || text[14] != '-' ||
        text[19] != '-' || text[24] != '-')
        throw bad();
    const auto hex = [&](size_t from, size_t digits) {
        uint32_t v = 0;
        for (size_t i = from; i < from + digits; ++i) {
            const int d = HexValue(text[i]);
            if (d < 0) throw bad();
            // Each digit shifts the earlier ones up by four bits: "1a2B" gives 0x1A2B. Eight
            // digits just fill the 32 bits.
            v = (v << 4) | static_cast<uint32_t>(d);
        }
        return v;
    };
    TGUID g;
    g.Data1 = hex(1, 8);
    g.Data2 = static_cast<uint16_t>(hex(10, 4));
    g.Data3 = static_cast<uint16_t>(hex(15, 4));
    g.Data4[0] = static_cast<uint8_t>(hex(20, 2));
    g.Data4[1] = static_cast<uint8_t>(hex(22, 2));
    // The pairs start at 25, 27 and so on to 35, ending just before the brace at 37.
    for (int i = 0; i < 6; ++i) g.Data4[2 + i] = static_cast<uint8_t>(hex(25 + 2 * i, 2));
    return g;
}

void FitInsideBox(int32_t width, int32_t height, int32_t boxWidth, int32_t boxHeight, int32_t& newWidth,
                  int32_t& newHeight) {
    if (width == 0 || height == 0) return;
    // The smaller ratio wins so that both sides fit: 400 x 200 in 100 x 100 takes 0.25 and gives
    // 100 x 50.
    const double s = std::min(static_cast<double>(boxWidth) / width, static_cast<double>(boxHeight) / height);
    newWidth = Trunc(static_cast<double>(width) * s);
    newHeight = Trunc(static_cast<double>(height) * s);
    // A very thin picture can truncate to nothing: 1000 x 1 in 100 x 100 gives 100 x 0, made 100 x
    // 1.
    if (newWidth == 0) newWidth = 1;
    if (newHeight == 0) newHeight = 1;
}

void SampleCubicBezier(TPoint p0, TPoint p1, TPoint p2, TPoint p3, std::vector<TPoint>& points, int32_t n) {
    points.clear();
    if (n <= 0) return;
    points.reserve(static_cast<size_t>(n));
    const double step = 1.0 / n;
    double t = 0;
    for (int32_t i = 0; i < n; ++i) {
        // Stepping before sampling leaves out p0 and puts the last point at t = 1, up to
        // floating-point error.
        t += step;
        const double t2 = t * t, t3 = t2 * t;
        // These are the Bernstein weights, with t3 as the fourth; at t = 0.5 they are 0.125,
        // 0.375, 0.375 and 0.125.
        const double a = 1 - 3 * t + 3 * t2 - t3;
        const double b = 3 * t - 6 * t2 + 3 * t3;
        const double c = 3 * t2 - 3 * t3;
        points.push_back({Round(p0.X * a + p1.X * b + p2.X * c + p3.X * t3),
                          Round(p0.Y * a + p1.Y * b + p2.Y * c + p3.Y * t3)});
    }
}

void InitCosineRampTable() {
    // Dividing by 255 makes the last entry reach the full half turn; entries 127 and 128 both
    // round to 64.
    for (int i = 0; i < 256; ++i)
        BlendCosineTable[i] = Round(64.0 - 64.0 * std::cos(i * std::numbers::pi / 255.0));
}
