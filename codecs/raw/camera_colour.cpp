/*
 * Turns the sensor samples in the decoder state into a finished bitmap. ScaleChannels removes the
 * black level and applies the white balance, InterpolateBilinear fills in the colours each site
 * lacks, and ConvertColours makes output colours; all three work in place on st.pixels.
 * ConvertColours also replaces the fourth channel by a magnitude and counts the magnitudes in a
 * histogram, and write_ppm and write_ppm16 need both for their curve, so they come after it.
 * UnrotateDiagonal works on the bitmap alone, for pictures stored at 45 degrees. ScaleChannels
 * changes st.white_level and therefore runs once for each picture.
 */
#include "codecs/raw/camera_colour.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "codecs/raw/camera_bits.h"
#include "imaging/ie_bitmap.h"

namespace {

// v clipped to [0, high] and rounded; NaN (from extreme options) gives 0.
inline int32_t ClipRound(double v, int32_t high) {
    if (!(v > 0)) return 0;
    // Large values are clipped before the rounding, so an infinite one never reaches the integer
    // conversion.
    if (v >= high) return high;
    return RoundSmall(v);
}

// The result indexes arrays of four channels, so it is kept within 1 to 4.
int32_t ColourCount(const TRawDecoderState& st) { return std::clamp(st.colour_count, 1, 4); }

// multipliers[c] = largest average / average[c]. A colour without samples (or whose samples
// all lie at the black level) has no average to divide by and keeps a multiplier of 1.
void SetBalance(TRawDecoderState& st, const double (&sum)[4], const int64_t (&count)[4], int32_t colours) {
    // Averages of 100, 200 and 50 give multipliers of 2, 1 and 4: the brightest colour keeps its
    // level and no other is reduced.
    double average[4] = {};
    double largest = 0;
    for (int32_t c = 0; c < colours; ++c) {
        if (count[c] > 0) average[c] = sum[c] / static_cast<double>(count[c]);
        largest = std::max(largest, average[c]);
    }
    for (int32_t c = 0; c < colours; ++c)
        st.multipliers[c] = average[c] > 0 ? static_cast<float>(largest / average[c]) : 1.0f;
}

void AutomaticBalance(TRawDecoderState& st, int32_t colours) {
    double sum[4] = {};
    int64_t count[4] = {};
    // white_level has already lost the black level in ScaleChannels, so the limit compares with v
    // - black. With a level of 4000 the samples more than 3900 above black are left out, as
    // clipped ones would falsify the average.
    const int32_t black = st.black_level, limit = st.white_level - 100;
    for (size_t i = 0; i < st.pixels.size(); ++i) {
        const TRawPixels::TPixel& p = st.pixels[i];
        for (int32_t c = 0; c < colours; ++c) {
            const int32_t v = p[static_cast<size_t>(c)];
            // A 0 is a channel this site did not sample, not a dark value; counting it would pull
            // the average down.
            if (v == 0 || v - black > limit) continue;
            sum[c] += std::max(v - black, 0);
            ++count[c];
        }
    }
    SetBalance(st, sum, count, colours);
}

// The white block of the camera, else its stored red and blue multipliers.
void CameraBalance(TRawDecoderState& st, int32_t colours) {
    double sum[4] = {};
    int64_t count[4] = {};
    for (int32_t row = 0; row < 8; ++row)
        for (int32_t col = 0; col < 8; ++col) {
            const int32_t c = FilterColour(st, row, col);
            // Colours beyond the count in use are skipped, so they influence neither the averages
            // nor the choice below.
            if (c >= colours) continue;
            const int32_t v = st.canon_white_block[row][col] - st.black_level;
            // A sample at or below black adds nothing but is still counted, so it lowers the
            // average of its colour.
            if (v > 0) sum[c] += v;
            ++count[c];
        }
    // -1 stands for no colour seen yet, since the averages themselves are never negative.
    double smallest = -1;
    for (int32_t c = 0; c < colours; ++c) {
        if (count[c] == 0) continue;
        const double average = sum[c] / static_cast<double>(count[c]);
        smallest = smallest < 0 ? average : std::min(smallest, average);
    }
    // The block is used only if every colour found in it averages above black; one dark colour
    // sends the choice to the stored pair. If either stored value is 0 too, the multipliers stay
    // as they were.
    if (smallest > 0) {
        SetBalance(st, sum, count, colours);
    } else if (st.stored_red != 0 && st.stored_blue != 0) {
        st.multipliers[0] = st.stored_red;
        st.multipliers[1] = 1;
        st.multipliers[2] = st.stored_blue;
        st.multipliers[3] = 1;
    }
}

}  // namespace

void ScaleChannels(TRawDecoderState& st) {
    // From here on white_level is the range above black, the scale on which all later steps clip.
    // black_level itself keeps its value, since the balance and the loop below still subtract it.
    st.white_level -= st.black_level;
    const int32_t colours = ColourCount(st);
    // A stored_red of -1 turns a request for the camera balance into an automatic one. When both
    // balances are requested and stored_red is set, both run in this order, so the automatic
    // result remains if the camera gives nothing usable. With neither, the multipliers already in
    // the state apply.
    if (st.auto_balance || (st.camera_balance && st.stored_red == -1)) AutomaticBalance(st, colours);
    if (st.camera_balance && st.stored_red != -1) CameraBalance(st, colours);
    if (!st.matrix_in_use) {
        st.multipliers[0] *= st.red_factor;
        st.multipliers[2] *= st.blue_factor;
    }
    const int32_t black = st.black_level, white = std::max(st.white_level, 0);
    double mul[4];
    for (int32_t c = 0; c < 4; ++c) mul[c] = st.multipliers[c];
    for (size_t i = 0; i < st.pixels.size(); ++i) {
        TRawPixels::TPixel& p = st.pixels[i];
        for (int32_t c = 0; c < colours; ++c) {
            const int32_t v = p[static_cast<size_t>(c)];
            // Zeros stay zero, as they mark channels without a sample. With black 128 and a
            // multiplier of 2, a sample of 1128 becomes 2000; one below black becomes 0.
            if (v != 0) p[static_cast<size_t>(c)] = static_cast<uint16_t>(ClipRound((v - black) * mul[c], white));
        }
    }
}

// Fills each missing colour with a weighted mean of the eight neighbours, where those beside,
// above and below count double. The neighbour list is worked out once for each pattern position,
// so the pixel loop needs no FilterColour calls.
void InterpolateBilinear(TRawDecoderState& st) {
    const int32_t width = st.width, height = st.height;
    // Smaller pictures have no pixel with all eight neighbours. In larger ones the outermost rows
    // and columns are left as they are for the same reason.
    if (width < 3 || height < 3) return;
    struct TNeighbour {
        int64_t offset;
        int32_t colour, shift;
    };
    struct TSiteCode {
        TNeighbour neighbour[8];
        int32_t missing = 0;
        int32_t colour[4] = {}, weight[4] = {};
    };
    // One code for each position in the pattern (row mod 8, column mod 2).
    TSiteCode codes[8][2];
    const int32_t colours = ColourCount(st);
    for (int32_t row = 0; row < 8; ++row)
        for (int32_t col = 0; col < 2; ++col) {
            TSiteCode& code = codes[row][col];
            int32_t sum[4] = {};
            int32_t k = 0;
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    if (dy == 0 && dx == 0) continue;
                    // +8 and +2 keep the pattern position of the row and column above and
                    // left of position 0 without negative numbers.
                    const int32_t colour = FilterColour(st, row + dy + 8, col + dx + 2);
                    const int32_t shift = dy == 0 || dx == 0 ? 1 : 0;
                    // The offset is in pixels and includes the row width, so the codes fit only
                    // this picture.
                    code.neighbour[k++] = {static_cast<int64_t>(dy) * width + dx, colour, shift};
                    sum[colour] += 1 << shift;
                }
            const int32_t own = FilterColour(st, row, col);
            // The pixel's own colour is measured and stays. A colour that no neighbour has is left
            // out as well, which also prevents a division by 0. If the four side neighbours are
            // green and the four diagonal ones blue, the weights are 8 and 4.
            for (int32_t c = 0; c < colours; ++c)
                if (c != own && sum[c] > 0) {
                    code.colour[code.missing] = c;
                    code.weight[code.missing++] = sum[c];
                }
        }
    // A pixel's own colour is never written here, and only that entry of the neighbours is
    // read, so the pixels can be filled in place.
    for (int32_t row = 1; row < height - 1; ++row) {
        const TSiteCode* rowCodes = codes[row & 7];
        size_t i = static_cast<size_t>(static_cast<int64_t>(row) * width + 1);
        for (int32_t col = 1; col < width - 1; ++col, ++i) {
            const TSiteCode& code = rowCodes[col & 1];
            int32_t sum[4] = {};
            // Greens of 100, 102, 104 and 106 at the sides sum to 824 after doubling, and 824 / 8
            // gives 103. The division drops any fraction.
            for (const TNeighbour& n : code.neighbour)
                sum[n.colour] += st.pixels[static_cast<size_t>(static_cast<int64_t>(i) + n.offset)][static_cast<size_t>(n.colour)]
                                 << n.shift;
            TRawPixels::TPixel& p = st.pixels[i];
            for (int32_t m = 0; m < code.missing; ++m)
                p[static_cast<size_t>(code.colour[m])] = static_cast<uint16_t>(sum[code.colour[m]] / code.weight[m]);
        }
    }
}

// Each pixel inside the border is converted once: afterwards channel 3 holds the magnitude, so a
// second run would read it as a colour.
void ConvertColours(TRawDecoderState& st) {
    st.magnitude_histogram.fill(0);
    const int32_t colours = ColourCount(st), border = std::max(st.border, 0);
    const int32_t white = std::max(st.white_level, 0);
    double matrix[3][4];
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 4; ++j) matrix[i][j] = st.colour_matrix[i][j];
    for (int32_t row = border; row < st.height - border; ++row) {
        size_t i = static_cast<size_t>(static_cast<int64_t>(row) * st.width + border);
        for (int32_t col = border; col < st.width - border; ++col, ++i) {
            TRawPixels::TPixel& p = st.pixels[i];
            // Without a matrix, channels 1 and 3 are averaged into one, which has to happen before
            // the magnitude overwrites channel 3.
            if (colours == 4 && !st.matrix_in_use) p[1] = static_cast<uint16_t>((p[1] + p[3]) / 2);
            double out[3];
            bool convert = true;
            // Results go to out first, because each of the three needs the unchanged inputs of the
            // others.
            if (colours == 1) {
                out[0] = out[1] = out[2] = p[0];
            } else if (st.matrix_in_use) {
                for (int32_t k = 0; k < 3; ++k) {
                    double v = 0;
                    for (int32_t j = 0; j < colours; ++j) v += matrix[k][j] * p[static_cast<size_t>(j)];
                    out[k] = v;
                }
            } else if (st.cmy_sensor) {
                // Channels of 100, 80 and 60 become 120, 40 and 80; negative results are clipped
                // to 0 below.
                out[0] = static_cast<double>(p[0]) + p[1] - p[2];
                out[1] = static_cast<double>(p[1]) + p[2] - p[0];
                out[2] = static_cast<double>(p[2]) + p[0] - p[1];
            } else {
                convert = false;
            }
            if (convert)
                for (size_t k = 0; k < 3; ++k) p[k] = static_cast<uint16_t>(ClipRound(out[k], white));
            const double e0 = p[0], e1 = p[1], e2 = p[2];
            // Half the length of the colour vector: 3000, 4000, 0 has length 5000 and magnitude
            // 2500. The halving keeps the largest possible length, about 113500, within 16 bits.
            const int32_t magnitude = ClipRound(std::min(65535.0, std::sqrt(e0 * e0 + e1 * e1 + e2 * e2) / 2), 65535);
            p[3] = static_cast<uint16_t>(magnitude);
            // Eight magnitudes share a bin, so 2500 counts in bin 312 and 65535 would fall into
            // the last, 8191.
            ++st.magnitude_histogram[static_cast<size_t>(magnitude >> 3)];
        }
    }
}

namespace {

// The output curve's scale for each magnitude: the white point from the histogram, then
// (2 i / max)^(gamma - 1) x brightness x 442 / max, times 65535 / 255 for 16-bit samples.
std::vector<double> OutputScale(const TRawDecoderState& st, bool wide, const char* routine) {
    const double share = TextEquals(st.make, "FUJIFILM") ? 0.005 : 0.01;
    // The number of brightest pixels allowed above the white point, taken from the whole picture
    // including the border: 4000 x 3000 at 0.01 gives 120000.
    const int64_t percentile = Round64(static_cast<double>(st.width) * st.height * share);
    int32_t bin = 8191;
    int64_t total = 0;
    // Counts from the bright end down to the bin where the total passes that number. Bin 0 is
    // never counted; reaching it means too few bright pixels, and max becomes 1.
    for (; bin > 0; --bin)
        if ((total += st.magnitude_histogram[static_cast<size_t>(bin)]) > percentile) break;
    // A bin spans 8 magnitudes and a magnitude is half a length, so bin x 16 is the vector length
    // at the white point.
    const double max = bin == 0 ? 1 : bin * 16.0;
    std::vector<double> scale;
    try {
        // One entry for each 16-bit value, so any magnitude in p[3] can index the table unchecked.
        scale.resize(65536);
    } catch (const std::bad_alloc&) {
        RaiseRawOutOfMemory(routine);
    }
    const double exponent = static_cast<double>(st.gamma) - 1;
    // At the white point the power is 1. A grey pixel of length max has channels of max / 1.732,
    // which come out near 442 / 1.732, about 255, times the brightness.
    const double factor = static_cast<double>(st.brightness) * 442 / max * (wide ? 65535.0 / 255 : 1.0);
    // Set apart because the power of 0 is infinite when gamma is below 1.
    scale[0] = 0;
    for (size_t i = 1; i < scale.size(); ++i) scale[i] = std::pow(2.0 * static_cast<double>(i) / max, exponent) * factor;
    return scale;
}

template <class T>
void WriteOutput(TRawDecoderState& st, TIEBitmap& bitmap, TIEPixelKind kind, const char* routine) {
    constexpr bool wide = sizeof(T) == 2;
    constexpr int32_t high = wide ? 65535 : 255;
    // All three channels of a pixel are multiplied by the same scale, so the curve keeps their
    // ratios until one is clipped.
    const std::vector<double> scale = OutputScale(st, wide, routine);
    const int32_t border = std::max(st.border, 0);
    const int32_t repeatX = std::max(st.repeat_x, 1), repeatY = std::max(st.repeat_y, 1);
    // Sizes are computed in 64 bits, so the check below sees the true values before they are
    // narrowed.
    const int64_t columns = static_cast<int64_t>(st.width) - 2 * border, rows = static_cast<int64_t>(st.height) - 2 * border;
    const int64_t outWidth = columns * repeatX, outHeight = rows * repeatY;
    if (columns <= 0 || rows <= 0 || outWidth > INT32_MAX || outHeight > INT32_MAX ||
        !bitmap.Allocate(static_cast<int32_t>(outWidth), static_cast<int32_t>(outHeight), kind) || bitmap.IsEmpty())
        RaiseRawOutOfMemory(routine);
    std::vector<T> line;
    try {
        line.resize(static_cast<size_t>(outWidth) * 3);
    } catch (const std::bad_alloc&) {
        RaiseRawOutOfMemory(routine);
    }
    // 24-bit pictures hold blue first, 48-bit ones red first.
    constexpr size_t kRed = wide ? 0 : 2, kBlue = wide ? 2 : 0;
    for (int64_t r = 0; r < rows; ++r) {
        size_t i = static_cast<size_t>((r + border) * st.width + border);
        T* out = line.data();
        for (int64_t c = 0; c < columns; ++c, ++i) {
            const TRawPixels::TPixel& p = st.pixels[i];
            const double s = scale[p[3]];
            const T red = static_cast<T>(ClipRound(p[0] * s, high));
            const T green = static_cast<T>(ClipRound(p[1] * s, high));
            const T blue = static_cast<T>(ClipRound(p[2] * s, high));
            for (int32_t k = 0; k < repeatX; ++k, out += 3) {
                out[kRed] = red;
                out[1] = green;
                out[kBlue] = blue;
            }
        }
        // One finished line serves all its vertical repeats, so a repeat costs just a copy.
        for (int32_t k = 0; k < repeatY; ++k)
            std::memcpy(bitmap.GetScanline(static_cast<int32_t>(r * repeatY + k)), line.data(), line.size() * sizeof(T));
    }
}

using TSamples8 = std::array<uint8_t, 3>;
using TSamples16 = std::array<uint16_t, 3>;

template <class TPixel>
void Unrotate(TIEBitmap& bitmap) {
    const int64_t width = bitmap.Width(), height = bitmap.Height();
    if (width <= 0 || height <= 0) return;
    auto pixelsOf = [&](int32_t row) { return reinterpret_cast<TPixel*>(bitmap.GetScanline(row)); };
    const TPixel black{};
    // The first and last pixels of the top row that are not black locate the upper corner, and the
    // size and position of the upright picture follow from them.
    int64_t first = -1, last = -1;
    {
        const TPixel* row0 = pixelsOf(0);
        for (int64_t x = 0; x < width; ++x)
            if (row0[x] != black) {
                if (first < 0) first = x;
                last = x;
            }
    }
    // Without a lit pixel in the first row there is no corner to turn about.
    if (first < 0) return;
    const int64_t n = last;
    const int64_t rows = 2 * width - 2 * first - 4;
    // Sizes that cannot give a picture leave the bitmap unchanged.
    if (n < 1 || rows < 2 || 2 * n > INT32_MAX || rows > INT32_MAX) return;
    std::vector<TPixel> block;
    try {
        block.assign(static_cast<size_t>(rows * n), black);
    } catch (const std::bad_alloc&) {
        RaiseRawOutOfMemory("fuji_rotate");
    }
    for (int64_t y = 0; y < height; ++y) {
        const TPixel* source = pixelsOf(static_cast<int32_t>(y));
        for (int64_t x = 0; x < width; ++x) {
            // One step right in the source goes one row down and half a column right; one step
            // down goes one row down and half a column left. With last = 10, the pixel x = 10, y =
            // 0 lands in row 5, column 9.
            const int64_t r = x + y - (last + 1) + 6;
            const int64_t c = (x + n - y - 1) / 2;  // toward zero, as the layout was built
            if (r >= 0 && r < rows && c >= 0 && c < n) block[static_cast<size_t>(r * n + c)] = source[x];
        }
    }
    auto at = [&](int64_t r, int64_t c) -> const TPixel& {
        return r >= 0 && r < rows && c >= 0 && c < n ? block[static_cast<size_t>(r * n + c)] : black;
    };
    TIEBitmap upright;
    if (!upright.Allocate(static_cast<int32_t>(2 * n), static_cast<int32_t>(rows), bitmap.PixelFormat()) || upright.IsEmpty())
        RaiseRawOutOfMemory("fuji_rotate");
    // Column 0, the last row and open cells at the edges are never written below, so they must
    // start black.
    for (int32_t y = 0; y < upright.Height(); ++y)
        std::memset(upright.GetScanline(y), 0, static_cast<size_t>(2 * n) * sizeof(TPixel));
    const int64_t lastMixedRow = 2 * width - 2 * first - 6;
    // Output row k - 1 shows block row k, so block row 0 is seen only as a neighbour.
    for (int64_t k = 1; k < rows; ++k) {
        TPixel* out = reinterpret_cast<TPixel*>(upright.GetScanline(static_cast<int32_t>(k - 1)));
        for (int64_t m = 1; m < 2 * n; ++m) {
            const TPixel& q = at(k, m / 2);
            // Column c of an even row sits at 2c and of an odd row at 2c + 1, so an even sum marks
            // a real sample.
            if ((k + m) % 2 == 0) {
                out[m] = q;
            } else if (k - 1 < lastMixedRow && m - 1 < 2 * n - 2) {
                const TPixel& above = at(k - 1, m / 2);
                const TPixel& below = at(k + 1, m / 2);
                // In an open cell, q is the left neighbour on even rows and the right one on odd
                // rows. For k = 3, m = 4 it is column 2, and the left one is column 1.
                const TPixel& left = k % 2 == 0 ? q : at(k, m / 2 - 1);
                const TPixel& right = k % 2 == 0 ? at(k, m / 2 + 1) : q;
                for (size_t ch = 0; ch < 3; ++ch)
                    out[m][ch] = static_cast<typename TPixel::value_type>(
                        (static_cast<int32_t>(above[ch]) + below[ch] + left[ch] + right[ch]) >> 2);
            }
        }
    }
    // The given bitmap is replaced only here, so an error raised earlier leaves its picture
    // intact.
    upright.MoveStorageTo(bitmap);
}

}  // namespace

void write_ppm(TRawDecoderState& st, TIEBitmap& bitmap) { WriteOutput<uint8_t>(st, bitmap, ie24RGB, "write_ppm"); }

void write_ppm16(TRawDecoderState& st, TIEBitmap& bitmap) { WriteOutput<uint16_t>(st, bitmap, ieRGB48, "write_ppm16"); }

void UnrotateDiagonal(TIEBitmap& bitmap) {
    // The sample type must match the pixel layout, since scanlines are read as arrays of three
    // samples. Other formats pass through unchanged.
    switch (bitmap.PixelFormat()) {
    case ie24RGB: Unrotate<TSamples8>(bitmap); break;
    case ieRGB48: Unrotate<TSamples16>(bitmap); break;
    default: break;
    }
}
