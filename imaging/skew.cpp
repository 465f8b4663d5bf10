/*
 * Finds the tilt of a scanned page. TImvoraProc::DetectSkewAngle borrows a work copy and hands it
 * to DetectSkewOnBitmap, which chooses what is searched: the page itself, a reduced copy, or an
 * edge map drawn by ShenCastanEdges. HoughSkewAngle then lets the black pixels of that 1-bit
 * picture vote for lines and returns the angle with the fullest one. An angle of 0 also stands for
 * a refused or failed search, so callers cannot tell the two apart.
 */
#include "imaging/skew.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/color_ops.h"
#include "imaging/ie_bitmap.h"
#include "imaging/imvora_proc.h"
#include "imaging/reduce.h"
#include "imaging/resample.h"
#include "imaging/resample_fast.h"
#include "platform/arith.h"

namespace {

// The picture repeats around its edges by this many pixels, and the detector leaves out a
// margin of 25 of them on every side, where the smoothing has not settled.
constexpr int32_t kPad = 27;

// The infinite symmetric exponential filter along one line of n samples.
void SmoothLine(const float* in, float* out, int32_t n, float b, std::vector<float>& causal,
                std::vector<float>& anticausal) {
    // The weight of a sample k places away is c * b^k, and with this c the weights on both sides
    // add up to 1, so flat areas keep their level. With b = 0.9, c is 0.0526 and d 0.0474.
    const float c = (1 - b) / (1 + b), d = b * c;
    // Both passes start as if the samples beyond the line were 0, so values near the ends come out
    // too low. A flat line of 100 gives about 53 at its first sample, which is why the callers pad
    // the picture and skip a margin.
    causal[0] = c * in[0];
    for (int32_t k = 1; k < n; ++k) causal[k] = c * in[k] + b * causal[k - 1];
    anticausal[n - 1] = d * in[n - 1];
    for (int32_t k = n - 2; k >= 0; --k) anticausal[k] = d * in[k] + b * anticausal[k + 1];
    // The backward pass is read one sample ahead, since sample k is already in the forward pass
    // and would otherwise count twice.
    for (int32_t k = 0; k < n - 1; ++k) out[k] = causal[k] + anticausal[k + 1];
    out[n - 1] = causal[n - 1];
}

}  // namespace

namespace {

// Works on a grid 27 pixels larger than the picture on every side: picture pixel (x, y) sits at (x
// + 27, y + 27), and the shift is undone when the edge map is written. The two thresholds it finds
// are stored back in params.
void RunShenCastan(TIEBitmap& source, TIEBitmap& dest, TShenCastanParams& params) {
    const int32_t W = params.Width, H = params.Height;
    const int64_t nr = static_cast<int64_t>(H) + 2 * kPad, nc = static_cast<int64_t>(W) + 2 * kPad;
    const int32_t windowSize = params.WindowSize, thinFactor = params.ThinFactor;
    const uint8_t hysteresis = params.Hysteresis;
    const double smoothing = params.Smoothing, ratio = params.Ratio;
    auto report = [&](int k) {
        if (params.OnProgress) params.OnProgress(params.Sender, WorkProgress(Trunc(k * params.ProgressStep)));
    };
    auto at = [nc](int64_t y, int64_t x) { return y * nc + x; };

    // The gray picture, repeated around its edges, as floats.
    std::vector<uint8_t> gray(static_cast<size_t>(W) * H);
    {
        TIEAccessScope access(source, AccessRead);
        for (int32_t y = 0; y < H; ++y) {
            const auto* row = reinterpret_cast<const TBGRTriple*>(source.GetScanline(y));
            for (int32_t x = 0; x < W; ++x) gray[static_cast<size_t>(y) * W + x] = static_cast<uint8_t>(RGBToGrayLevel(row[x]));
        }
    }
    std::vector<float> image(static_cast<size_t>(nr * nc));
    for (int64_t y = 0; y < nr; ++y) {
        // The remainder of a negative number is negative in C++, hence the added H and second
        // remainder. With H = 100, grid row 0 gives -27, then 73; with H = 10 it gives -7, then 3,
        // so pictures smaller than the padding work too.
        const int64_t sy = ((y - kPad) % H + H) % H;
        for (int64_t x = 0; x < nc; ++x) image[at(y, x)] = gray[sy * W + ((x - kPad) % W + W) % W];
    }
    report(1);

    // Smoothing: the columns, then the rows of that result.
    std::vector<float> smoothed(image.size());
    {
        // One set of line buffers serves columns and rows, so it takes the longer of the two
        // lengths.
        const int64_t longest = std::max(nr, nc);
        std::vector<float> line(static_cast<size_t>(longest)), result(static_cast<size_t>(longest));
        std::vector<float> causal(static_cast<size_t>(longest)), anticausal(static_cast<size_t>(longest));
        const float b = static_cast<float>(smoothing);
        for (int64_t x = 0; x < nc; ++x) {
            for (int64_t y = 0; y < nr; ++y) line[y] = image[at(y, x)];
            SmoothLine(line.data(), result.data(), static_cast<int32_t>(nr), b, causal, anticausal);
            for (int64_t y = 0; y < nr; ++y) smoothed[at(y, x)] = result[y];
        }
        for (int64_t y = 0; y < nr; ++y) {
            SmoothLine(&smoothed[at(y, 0)], result.data(), static_cast<int32_t>(nc), b, causal, anticausal);
            std::memcpy(&smoothed[at(y, 0)], result.data(), static_cast<size_t>(nc) * sizeof(float));
        }
    }
    report(2);

    // Band-limited Laplacian: where the smoothed picture lies above the picture.
    std::vector<uint8_t> laplacian(image.size(), 0);
    // The range reaches two pixels beyond the picture on each side. A 1 marks the dark side of an
    // edge, where smoothing has raised the pixel; the margin stays 0.
    for (int64_t y = 25; y < nr - 25; ++y)
        for (int64_t x = 25; x < nc - 25; ++x) laplacian[at(y, x)] = smoothed[at(y, x)] > image[at(y, x)] ? 1 : 0;
    report(3);

    // Adaptive gradient at the zero crossings (it takes the place of the float copy).
    const int32_t half = windowSize / 2;
    // gradient is the same memory as image, so the gray floats are gone from here on. The fill
    // with 0 matters, because the edge walk below reads 0 as no edge.
    std::vector<float>& gradient = image;
    std::fill(gradient.begin(), gradient.end(), 0.0f);
    for (int64_t y = 25; y <= nr - 26; ++y)
        for (int64_t x = 25; x <= nc - 26; ++x) {
            if (laplacian[at(y, x)] != 1) continue;
            const float dy = smoothed[at(y + 1, x)] - smoothed[at(y - 1, x)];
            const float dx = smoothed[at(y, x + 1)] - smoothed[at(y, x - 1)];
            // A dark-side pixel counts when one of its four neighbours is on the bright side and
            // the smoothed picture rises towards it, for example when the pixel below holds 0 and
            // dy is positive.
            const bool candidate = (laplacian[at(y + 1, x)] == 0 && dy > 0) || (laplacian[at(y, x + 1)] == 0 && dx > 0) ||
                                   (laplacian[at(y - 1, x)] == 0 && dy < 0) || (laplacian[at(y, x - 1)] == 0 && dx < 0);
            if (!candidate) continue;
            double sum0 = 0, sum1 = 0;
            int32_t n0 = 0, n1 = 0;
            // The strength is the mean of the bright side minus the mean of the dark side within
            // the window: means of 150 and 90 give 60. Size 7 reaches 3 pixels each way, and so
            // does size 6, as half is cut to an integer.
            for (int64_t j = y - half; j <= y + half; ++j)
                for (int64_t i = x - half; i <= x + half; ++i) {
                    if (j < 0 || j >= nr || i < 0 || i >= nc) continue;
                    if (laplacian[at(j, i)] == 0)
                        sum0 += smoothed[at(j, i)], ++n0;
                    else
                        sum1 += smoothed[at(j, i)], ++n1;
                }
            gradient[at(y, x)] = static_cast<float>((n0 ? sum0 / n0 : 0.0) - (n1 ? sum1 / n1 : 0.0));
        }
    report(4);

    // Thresholds from the gradient histogram over the interior.
    float low = 0, high = 0;
    {
        // Position (20, 20) lies outside the interior, so its gradient is still 0 and the range
        // from mn to mx contains 0.
        float mn = std::abs(gradient[at(std::min<int64_t>(20, nr - 1), std::min<int64_t>(20, nc - 1))]), mx = mn;
        for (int64_t y = 25; y < nr - 25; ++y)
            for (int64_t x = 25; x < nc - 25; ++x) mn = std::min(mn, gradient[at(y, x)]), mx = std::max(mx, gradient[at(y, x)]);
        // The added 1 avoids a division by zero on a flat picture and keeps the largest value
        // below 256: a span of 63 gives scale 4, and 63 falls in bin 252.
        const double scale = 256.0 / (static_cast<double>(mx) - mn + 1);
        int64_t hist[256] = {};
        for (int64_t y = 25; y < nr - 25; ++y)
            for (int64_t x = 25; x < nc - 25; ++x) ++hist[ClampTo(Trunc(scale * (gradient[at(y, x)] - mn)), 0, 255)];
        const int64_t count = Trunc64(static_cast<long double>(nr) * ratio * nc);
        int32_t bin = 255;
        int64_t total = hist[255];
        while (total < count && bin > 0) total += hist[--bin];
        // Turns the bin back into a gradient value, its lower edge: bin 100 at scale 4 with mn = 0
        // gives 25, and low is then 12.5 with hysteresis on.
        high = static_cast<float>(bin / scale + mn);
        low = hysteresis ? high / 2 : high;
        params.HighThreshold = high;
        params.LowThreshold = low;
    }
    report(5);

    // Hysteresis. From every strong pixel an edge chain is followed: each pixel is marked (1
    // above the low threshold, 255 otherwise) and the walk goes on to its first unmarked
    // neighbour with a gradient, in a fixed order. The walk is a loop, so that a long chain
    // cannot exhaust the stack.
    std::vector<uint8_t> edge(image.size(), 0);
    constexpr int32_t dY[8] = {0, 0, 1, 1, 1, -1, -1, -1};
    constexpr int32_t dX[8] = {1, -1, 1, 0, -1, -1, 0, 1};
    // A pixel with any mark, 1 or 255, is refused. That keeps a walk from entering a pixel twice
    // and so guarantees that it ends.
    auto markable = [&](int64_t y, int64_t x) {
        return y >= 0 && y < nr && x >= 0 && x < nc && edge[at(y, x)] == 0 && gradient[at(y, x)] != 0;
    };
    for (int64_t y0 = 25; y0 < nr - 25; ++y0)
        for (int64_t x0 = 25; x0 < nc - 25; ++x0) {
            // A walk follows a single path and never returns to a fork; a side branch is drawn
            // only if it holds a strong pixel of its own to start from.
            if (!(gradient[at(y0, x0)] > high) || !markable(y0, x0)) continue;
            int64_t y = y0, x = x0;
            for (int64_t level = 0;; ++level) {
                // A pixel not above low gets 255, which means visited but not an edge, and the
                // walk still continues through it.
                edge[at(y, x)] = gradient[at(y, x)] > low ? 1 : 255;
                int next = 0;
                while (next < 8 && !markable(y + dY[next], x + dX[next])) ++next;
                if (next == 8) break;
                // With thinFactor 3 the levels 0, 3, 6 keep their mark and 1, 2, 4, 5 lose it. The
                // last pixel of a chain leaves the loop before this line and keeps its mark.
                if (level > 0 && thinFactor > 0 && level % thinFactor != 0) edge[at(y, x)] = 255;
                y += dY[next], x += dX[next];
            }
        }

    // The edge map: marks of 1 black, everything else white.
    if (!dest.Allocate(W, H, ie1g)) return;
    TIEAccessScope access(dest, AccessWrite);
    const int32_t rowLength = dest.RowLength();
    for (int32_t y = 0; y < H; ++y) {
        uint8_t* row = dest.GetScanline(y);
        // The unused bits behind the last pixel become white as well, so HoughSkewAngle can skip a
        // white last byte whole.
        std::memset(row, 0xFF, static_cast<size_t>(rowLength));
        if (y == H - 1) continue;
        for (int32_t x = 1; x < W; ++x)
            if (edge[at(y + kPad, x + kPad)] == 1) row[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
    }
    report(6);
}

}  // namespace

void ShenCastanEdges(TIEBitmap& source, TIEBitmap& dest, int32_t windowSize, TObject* sender,
                     const TIEProgressEvent& onProgress, uint8_t hysteresis, int32_t thinFactor, double smoothing,
                     double ratio) {
    // A refused source leaves dest untouched and reports nothing. dest must be another bitmap
    // because it is allocated anew as 1-bit.
    if (source.PixelFormat() != ie24RGB || source.IsEmpty() || &source == &dest) return;
    TShenCastanParams params;
    params.Width = source.Width();
    params.Height = source.Height();
    params.Smoothing = smoothing;
    params.Ratio = ratio;
    params.WindowSize = windowSize;
    params.Hysteresis = hysteresis;
    params.ThinFactor = thinFactor;
    params.Sender = sender;
    params.OnProgress = onProgress;
    RunShenCastan(source, dest, params);
}

double HoughSkewAngle(TIEBitmap& bitmap, TObject* sender, const TIEProgressEvent& onProgress, int32_t angleRange,
                      double precision) {
    // Cuts the precision to tenths: 0.25 becomes 0.2, while 0.05 becomes 0 and is refused.
    const double p = Trunc(precision * 10) / 10.0;
    if (bitmap.PixelFormat() != ie1g || bitmap.IsEmpty() || !(p >= 0.1 && p <= 1) || angleRange < 0 ||
        angleRange > 180)
        return 0;
    const int32_t W = bitmap.Width(), H = bitmap.Height();
    // Half the diagonal is the farthest a line through the picture can lie from its centre. A page
    // of 800 x 600 gives r = 500 and 1001 distance columns, with the centre at column 500.
    const int64_t r = Trunc64(std::sqrt(static_cast<long double>(W) * W + static_cast<long double>(H) * H) / 2);
    // The real step is 1 / k degrees, which can differ from the precision asked for: 0.3 gives k =
    // 3 and steps of a third of a degree.
    const int32_t k = Round(1 / p);
    const int32_t m = 90 * k, n = angleRange * k / 2;
    if (n == 0) return 0;  // no angle to search

    // Sine and cosine of the searched angles, scaled by 131072.
    const double step = (3.1415926535 / 180) / k;
    // Row l stands for lines whose normal points at l / k degrees, so m = 90 * k is the
    // horizontal. With precision 0.1 and range 30, k is 10, m 900 and n 150, and votes go to rows
    // 750 to 1048, or -15 to 14.8 degrees.
    const int32_t first = m - n, lastVoted = m + n - 2, lastSearched = m + n - 1;
    const int32_t rows = lastSearched - first + 1;
    std::vector<int64_t> sines(static_cast<size_t>(rows)), cosines(static_cast<size_t>(rows));
    for (int32_t l = first; l <= lastSearched; ++l) {
        sines[l - first] = Trunc(std::sin(l * step) * 131072);
        cosines[l - first] = Trunc(std::cos(l * step) * 131072);
    }
    const int64_t columns = 2 * r + 1;
    std::vector<int32_t> votes(static_cast<size_t>(rows * columns), 0);
    // v / 131072 to the nearest integer, halves away from zero.
    auto scaled = [](int64_t v) { return v >= 0 ? (v + 65536) / 131072 : -((-v + 65536) / 131072); };

    TIEAccessScope access(bitmap, AccessRead);
    bool anyVote = false;
    for (int32_t y = 0; y < H; ++y) {
        const uint8_t* row = bitmap.GetScanline(y);
        const int64_t Y = y - H / 2;
        for (int32_t x = 0; x < W; ++x) {
            if (row[x >> 3] == 0xFF) {
                // Jumps to the last pixel of the byte, and the loop's own step moves on to the
                // next: x = 8 becomes 15, then 16.
                x |= 7;  // a white byte
                continue;
            }
            if (row[x >> 3] & (0x80 >> (x & 7))) continue;
            const int64_t X = x - W / 2;
            for (int32_t l = first; l <= lastVoted; ++l) {
                // The distance of the line from the centre, shifted by r to be a column. At row 90
                // * k the cosine term vanishes, so with r = 500 every pixel 50 rows below the
                // centre votes for column 550, whatever its X.
                const int64_t rho = scaled(cosines[l - first] * X) + scaled(sines[l - first] * Y) + r;
                // r is cut to an integer and both products are rounded separately, so a corner
                // pixel can land just outside the table.
                if (rho < 0 || rho >= columns) continue;
                ++votes[static_cast<size_t>((l - first) * columns + rho)];
                anyVote = true;
            }
        }
        if (onProgress) onProgress(sender, WorkProgress(Trunc(y * 100.0 / H)));
    }
    // A page without a single black pixel has no tilt to report.
    if (!anyVote) return 0;

    int32_t best = 0, bestRow = first;
    for (int32_t l = first; l <= lastSearched; ++l)
        for (int64_t rho = 0; rho < columns; ++rho) {
            const int32_t v = votes[static_cast<size_t>((l - first) * columns + rho)];
            // The strict comparison keeps the first of equal counts, which is the smallest angle.
            if (v > best) best = v, bestRow = l;
        }
    // With k = 10, row 923 gives 2.3 degrees.
    return static_cast<double>(bestRow) / k - 90;
}

double DetectSkewOnBitmap(TIEBitmap& bitmap, int32_t resampleWidth, int32_t angleRange, TObject* sender,
                          const TIEProgressEvent& onProgress, bool edgeDetect, double precision) {
    const TIEPixelKind kind = bitmap.PixelFormat();
    if ((kind != ie1g && kind != ie24RGB) || bitmap.IsEmpty()) return 0;
    const int32_t w = bitmap.Width(), h = bitmap.Height();
    TIEBitmap* searched = &bitmap;
    TIEBitmap reduced, edges;
    auto detectEdges = [&](TIEBitmap& colour) {
        // The same settings as the defaults of TShenCastanParams. searched then points at edges,
        // which lives until the vote is over.
        ShenCastanEdges(colour, edges, 7, sender, onProgress, 1, 0, 0.9, 0.99);
        searched = &edges;
    };
    if (resampleWidth < 1 || resampleWidth == w) {
        if (kind == ie24RGB) {
            detectEdges(bitmap);
        } else if (edgeDetect) {
            TProgressRec none;
            Expand1BitTo24(bitmap, reduced, none);
            detectEdges(reduced);
        }
    } else {
        // Keeps the proportions: 2480 x 3508 reduced to a width of 620 gives a height of 877. The
        // product is taken in 64 bits, and a very flat page still gets one row.
        const int32_t rh = std::max<int32_t>(static_cast<int32_t>(static_cast<int64_t>(resampleWidth) * h / w), 1);
        if (kind == ie24RGB) {
            if (!reduced.Allocate(resampleWidth, rh, ie24RGB)) return 0;
            _ResampleEx(bitmap, reduced, rfFastLinear, nullptr, nullptr);
        } else if (edgeDetect) {
            if (!reduced.Allocate(resampleWidth, rh, ie24RGB)) return 0;
            _Resample1BitEx(bitmap, reduced, rfFastLinear);
        } else {
            if (!reduced.Allocate(resampleWidth, rh, ie1g)) return 0;
            _IEBmpStretchEx(bitmap, reduced, nullptr, nullptr);
        }
        // HoughSkewAngle reads ie1g only, so a reduced picture in another format has to pass
        // through the detector first.
        if (reduced.PixelFormat() != ie1g || edgeDetect) {
            if (reduced.PixelFormat() != ie24RGB) reduced.ConvertToPixelFormat(ie24RGB);
            detectEdges(reduced);
        } else {
            searched = &reduced;
        }
    }
    if (searched->IsEmpty()) return 0;
    return HoughSkewAngle(*searched, sender, onProgress, angleRange, precision);
}

double TImvoraProc::DetectSkewAngle(int32_t resampleWidth, int32_t angleRange, bool edgeDetect, double precision) {
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    TIEBitmap* work = nullptr;
    TIEMask* mask = nullptr;
    // When the processing cannot begin, 0 is returned without the closing calls, as there is no
    // work to close.
    if (!BeginProcessingNoUndo({ie1g, ie24RGB}, x1, y1, x2, y2, work, mask)) return 0;
    double angle = 0;
    try {
        angle = DetectSkewOnBitmap(*work, resampleWidth, angleRange, this, OnProgress, edgeDetect, precision);
    } catch (...) {
        // The work copy is given back on both paths, but DoFinishWork is called only after a
        // search that ran to its end.
        DiscardWorkCopy(work);
        throw;
    }
    DiscardWorkCopy(work);
    DoFinishWork();
    return angle;
}
