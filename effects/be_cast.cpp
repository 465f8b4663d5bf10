// The adjustment engine's colour-cast and saturation analyses; neither changes the picture.
#include <algorithm>
#include <cmath>
#include <vector>

#include "effects/bitmap_editor.h"
#include "effects/pixel_access.h"
#include "platform/arith.h"

namespace {
// Walks the clipped rectangle's pixels as 24-bit colours whatever the bitmap's format, so
// 8- and 16-bit pictures are measured on their real colours. False when there is nothing
// to analyse.
template <class F>
bool ForEachColour(const TBitmap* bitmap, const TRect& rect, int32_t& L, int32_t& T, int32_t& R, int32_t& B, F f) {
    uint8_t pixelClass;
    // Class 4 and empty bitmaps leave here with L, T, R and B still unset, so a caller must not
    // read them after false.
    ClassifyPixelFormat(pixelClass, bitmap);
    if (pixelClass == 4 || bitmap->Width() < 1 || bitmap->Height() < 1) return false;
    ClipRectToBitmap(L, T, R, B, rect, bitmap->Width(), bitmap->Height());
    // A rectangle without columns counts as measured but makes no call; going on could turn a
    // negative width into a huge vector size. One without rows merely skips the loop.
    if (L > R) return true;
    std::vector<TBgra> row(static_cast<size_t>(R - L + 1));
    for (int32_t y = T; y <= B; ++y) {
        ReadPixels(*bitmap, y, L, R - L + 1, row.data());
        for (const TBgra& p : row) f(p);
    }
    return true;
}

uint8_t RoundByte(double v) { return static_cast<uint8_t>(ClampedRound(v, 0, 255)); }
}  // namespace

// Takes the smallest of the three pairwise differences, so two equal bytes give 0 however far off
// the third is: 10, 40 and 100 give 30, but 0, 0 and 255 give 0. Positions above LastIndex reread
// byte 0, so a LastIndex below 2 gives 0 as well.
int32_t MinChannelDifference(uint32_t Pixel, int32_t LastIndex) {
    int32_t b[3];
    for (int32_t i = 0; i < 3; ++i) b[i] = static_cast<int32_t>((Pixel >> (8 * (i <= LastIndex ? i : 0))) & 0xFF);
    return std::min({std::abs(b[0] - b[1]), std::abs(b[2] - b[1]), std::abs(b[0] - b[2])});
}

// The fewer pixels formed the reference, the more of its own grey is mixed into it; from a tenth
// of the bitmap's pixels on it is returned unchanged. Red 200, green 100, blue 50 has the grey
// 125, and a share of 0.75 gives 144, 119, 106.
TColor PullReferenceToGray(TColor Ref, int32_t Count, const TBitmap& Bitmap) {
    const int32_t red = GetRValue(Ref), green = GetGValue(Ref), blue = GetBValue(Ref);
    const double grey = (30 * red + 60 * green + 10 * blue) / 100;
    const double n = static_cast<double>(Bitmap.Width()) * Bitmap.Height();
    double share;
    if (Count < 0.025 * n)
        share = 0.75;
    else if (Count < 0.05 * n)
        share = 0.7;
    else if (Count < 0.1 * n)
        share = 0.65;
    else
        return Ref;
    auto pull = [&](int32_t channel) { return RoundByte(share * grey + (1 - share) * channel); };
    return RGB(pull(red), pull(green), pull(blue));
}

void Tbitmapeditor::DetectColorCast(TColor& Cast, const TBitmap* Bitmap, const TRect& Rect) {
    // Neutral until measured: a caller that corrects by the cast then changes nothing.
    Cast = RGB(210, 210, 210);
    constexpr double kFactor[3] = {1.0, 0.95, 0.9};  // blue, green, red dominating
    double bright[3] = {210, 210, 210}, dark[3] = {25, 25, 25};  // blue, green, red
    int32_t brightCount = 0, darkCount = 0;
    double w = 0;
    int32_t L, T, R, B;
    const bool measured = ForEachColour(Bitmap, Rect, L, T, R, B, [&](const TBgra& p) {
        const int32_t c[3] = {p.b, p.g, p.r};
        const int32_t u = (c[0] + c[1] + c[2]) / 3;
        // Each entry is a channel's lead over the mean of the other two, cut to a whole number, so
        // a near-grey such as 101, 101, 100 also leads by 0 and is skipped below.
        const int32_t e[3] = {(2 * c[0] - c[1] - c[2]) / 2, (2 * c[1] - c[2] - c[0]) / 2, (2 * c[2] - c[1] - c[0]) / 2};
        const int32_t k = (e[0] >= e[1] && e[0] >= e[2]) ? 0 : (e[1] >= e[0] && e[1] >= e[2]) ? 1 : 2;
        const int32_t a = e[k];
        if (a <= 0) return;  // exact greys tell nothing
        if (u > 182)
            w = (u - 182) / double(255 - 182);
        else if (u < 70)
            w = (70 - u) / 70.0;
        // The lead allowed grows from just over 6 beside the mid-tones to 12 at the ends of the
        // range. Pixels with a stronger lead, and those with a mean of 70 to 182, do not count.
        const double limit = std::min((w + 1) * 6, 30.0);
        if (a >= limit || (u <= 182 && u >= 70)) return;
        double* ref = u > 182 ? bright : dark;
        ++(u > 182 ? brightCount : darkCount);
        // The reference moves towards the pixel by the fraction f, so the result depends on the
        // order of the pixels. Blue 244, green 240, red 236 leads by 6 under a limit of about
        // 10.8: f is 0.44, and a reference still at 210 becomes 225, 223, 222.
        const double f = (1 - a / limit) * kFactor[k];
        for (int32_t i = 0; i < 3; ++i) ref[i] = Round(ref[i] * (1 - f) + f * c[i]);
    });
    if (!measured) return;
    auto colour = [](const double* ref) { return RGB(RoundByte(ref[2]), RoundByte(ref[1]), RoundByte(ref[0])); };
    const TColor brightRef = PullReferenceToGray(colour(bright), brightCount, *Bitmap);
    const TColor darkRef = PullReferenceToGray(colour(dark), darkCount, *Bitmap);
    const int64_t total = static_cast<int64_t>(brightCount) + darkCount;
    // The area counts its last row and column: the rectangle is inclusive.
    const double area = L > R || T > B ? 0.0 : static_cast<double>(R - L + 1) * (B - T + 1);
    // The test for 0 also guards the divisions in mix; with no pixel counted, brightRef is still
    // the neutral 210.
    if (total < area * 0.0001 || total == 0) {
        Cast = brightRef;
        return;
    }
    // Weights by the counts: 25 from 100 dark pixels and 210 from 300 bright ones give 164.
    auto mix = [&](uint8_t d, uint8_t b) {
        return RoundByte(static_cast<double>(d) * darkCount / total + static_cast<double>(b) * brightCount / total);
    };
    Cast = RGB(mix(GetRValue(darkRef), GetRValue(brightRef)), mix(GetGValue(darkRef), GetGValue(brightRef)),
               mix(GetBValue(darkRef), GetBValue(brightRef)));
}

void Tbitmapeditor::DetectSaturationAmount(int32_t& Amount, int32_t& Level, const TBitmap* Bitmap, const TRect& Rect) {
    int64_t sum1 = 0, sum2 = 0, count1 = 0, count2 = 0;
    int32_t L, T, R, B;
    const bool measured = ForEachColour(Bitmap, Rect, L, T, R, B, [&](const TBgra& p) {
        const int32_t v = (p.b + p.g + p.r) / 3;
        const int32_t d = MinChannelDifference(static_cast<uint32_t>(p.b) | static_cast<uint32_t>(p.g) << 8 |
                                                   static_cast<uint32_t>(p.r) << 16,
                                               2);
        if ((v >= 31 && v <= 54) || (v >= 221 && v <= 244)) {
            sum1 += d;
            ++count1;
        } else if (v >= 111 && v <= 159) {
            sum2 += d;
            ++count2;
        }
    });
    if (!measured) return;
    // An empty band then gives 0 divided by 1 instead of a division by zero.
    count1 = std::max<int64_t>(count1, 1);
    count2 = std::max<int64_t>(count2, 1);
    Level = Round(static_cast<double>(sum1) / count1);
    // The mid-tone mean is used only when mid-tones outnumber the two outer bands together by more
    // than 1.5 to 1. Level 3 with a mid-tone mean of 10 gives c = 10, 1.6 * 3 rounds to 5, and
    // Amount becomes 1; Level 0 gives the highest Amount, 11.
    const int32_t b = count2 <= 1.5 * count1 ? 2 * Level : Round(static_cast<double>(sum2) / count2);
    const int32_t c = std::max(8, std::min(20, b));
    Amount = Round((5.5 - Round((2 - c / 25.0) * Level)) * 2);
}
