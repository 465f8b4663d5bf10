/*
 * Reduces a picture to a limited palette and then answers which palette entry a colour belongs to.
 * The TIEQuantizer constructor picks one route: a copy of an ie8p palette, an exact colour list,
 * an even gray ramp, the learning network or the box splitter. It writes the palette, and
 * IndexOfColor later follows the same route from the tables kept in the object. Both engines read
 * ie24RGB rows in blue, green, red order, build their state once, and then serve lookups from that
 * state. Palette writes go through PutEntry, so a short or empty span just receives fewer entries.
 */
#include "imaging/quantizer.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "imaging/ie_bitmap.h"
#include "platform/arith.h"

// Read by the TIEQuantizer constructor when the exact colours do not fit: -1 chooses by colour
// count (128 or more takes the network), 1 forces the box splitter, and other values take the
// network.
int32_t QuantizerMethod = -1;
// Handed to NeuQuantBuild as its quality argument, not as a step: -1 derives the sampling from the
// picture size, 100 samples as many times as there are pixels, and 0 a thirtieth of that.
int32_t NeuQuantSampling = -1;

namespace {

constexpr uint32_t ColourKey(const TBGRTriple& c) {
    // The top bit marks a used slot so that black is a key like any other.
    return 0x01000000u | (static_cast<uint32_t>(c.rgbtRed) << 16) | (static_cast<uint32_t>(c.rgbtGreen) << 8) |
           c.rgbtBlue;
}

// The product wraps modulo 2^32 and the shift drops its low 8 bits, leaving 24 bits for callers to
// mask. Building and probing a table must both use this function, or stored keys are not found.
constexpr uint32_t HashKey(uint32_t key) { return (key * 2654435761u) >> 8; }

// Writes entry i of the caller's palette when the palette reaches that far.
inline void PutEntry(std::span<TBGRTriple> palette, int64_t i, const TBGRTriple& c) {
    // The sign is tested before the cast, since a negative index would turn into a huge size_t.
    if (i >= 0 && static_cast<size_t>(i) < palette.size()) palette[static_cast<size_t>(i)] = c;
}

// A set of colours that remembers the order in which they were added.
class TColourIndex {
public:
    // The table size is a power of two, at least 64 and at least twice the expected count plus 2,
    // so masking replaces a modulo and empty slots remain. For 257 expected colours, 516 slots are
    // needed and the size becomes 1024.
    explicit TColourIndex(int64_t expected) {
        size_t size = 64;
        while (static_cast<int64_t>(size) < expected * 2 + 2) size <<= 1;
        fKeys.assign(size, 0);
        fSlots.assign(size, -1);
        fMask = size - 1;
    }
    // Position of the colour, -1 when absent.
    int32_t Find(uint32_t key) const {
        // Linear probing that ends at the key or at an empty slot. It finishes only because the
        // table is never full, so callers must not add more colours than they announced.
        for (size_t i = HashKey(key) & fMask;; i = (i + 1) & fMask) {
            if (fKeys[i] == key) return fSlots[i];
            if (fKeys[i] == 0) return -1;
        }
    }
    // A key already present keeps its slot and gets the new position. The table does not grow.
    void Add(uint32_t key, int32_t position) {
        size_t i = HashKey(key) & fMask;
        while (fKeys[i] != 0 && fKeys[i] != key) i = (i + 1) & fMask;
        fKeys[i] = key;
        fSlots[i] = position;
    }
    // Moves the array out, so the set must not be searched or extended afterwards. The taker
    // continues with the same hash and size - 1 as the mask.
    std::vector<uint32_t> TakeKeys() { return std::move(fKeys); }
    std::vector<int32_t> TakeSlots() { return std::move(fSlots); }

private:
    std::vector<uint32_t> fKeys;
    std::vector<int32_t> fSlots;
    size_t fMask = 0;
};

// ---------------------------------------------------------------------------------------
// NeuQuant

constexpr int32_t kNetBiasShift = 4;      // colours are learnt in units of 1/16
constexpr int32_t kNCycles = 100;         // learning cycles over the samples
constexpr int32_t kIntBiasShift = 16;     // bias in units of 1/65536
constexpr int32_t kGammaShift = 10;
constexpr int32_t kBetaShift = 10;
constexpr int32_t kBeta = (1 << kIntBiasShift) >> kBetaShift;                       // 64
constexpr int32_t kBetaGamma = (1 << kIntBiasShift) << (kGammaShift - kBetaShift);  // 65536
constexpr int32_t kRadiusBiasShift = 6;
constexpr int32_t kRadiusBias = 1 << kRadiusBiasShift;  // 64
constexpr int32_t kRadiusDec = 30;
constexpr int32_t kAlphaBiasShift = 10;
constexpr int32_t kInitAlpha = 1 << kAlphaBiasShift;  // 1024
constexpr int32_t kRadBias = 1 << 8;                  // 256
// Equals kInitAlpha * kRadBias, the full scale of a radPower entry, so an entry divided by it is
// the fraction by which a neighbour moves.
constexpr int64_t kAlphaRadBias = 1 << 18;            // 262144
constexpr int32_t kPrimes[4] = {499, 491, 487, 503};
constexpr size_t kNeuQuantCacheSize = 1 << 16;
constexpr int64_t kFullColourIndexFrom = 1 << 20;  // pixels; 18 MB of index pay off from here

// Fills the pull on neighbours at distance i, falling with the square of the distance: alpha *
// ((rad² - i²) * 256 / rad²). With alpha 1024 and rad 32, distance 1 gives 1024 * 255 = 261120. A
// rad of 0 skips the loop and with it the division by zero.
void ComputeRadPower(NeuQuantState& s, int32_t alpha, int32_t rad) {
    const int64_t rad2 = static_cast<int64_t>(rad) * rad;
    for (int32_t i = 0; i < rad && i < static_cast<int32_t>(s.radPower.size()); ++i)
        s.radPower[static_cast<size_t>(i)] =
            static_cast<int32_t>(alpha * (((rad2 - static_cast<int64_t>(i) * i) * kRadBias) / rad2));
}

// The network while it learns, one array per component so that the contest over all
// neurons runs as plain vector loops.
struct TLearningNet {
    std::vector<int32_t> b, g, r;
    std::vector<int32_t> dist, biasDist;
};

// The first pass finds only the smallest value and the second its first position, which keeps the
// first loop free of index tracking and settles ties towards the lower index.
int32_t FirstIndexOfMin(const std::vector<int32_t>& v, int32_t n) {
    int32_t least = INT32_MAX;
    for (int32_t i = 0; i < n; ++i) least = std::min(least, v[static_cast<size_t>(i)]);
    for (int32_t i = 0; i < n; ++i)
        if (v[static_cast<size_t>(i)] == least) return i;
    return 0;
}

// Finds the closest neuron and the one closest after the bias of frequent winners; moves
// every neuron's frequency and bias, then rewards the closest one. Returns the biased winner
// (the first one on ties, as is the closest).
int32_t Contest(NeuQuantState& s, TLearningNet& net, int32_t b, int32_t g, int32_t r) {
    const int32_t n = s.netSize;
    const int32_t* nb = net.b.data();
    const int32_t* ng = net.g.data();
    const int32_t* nr = net.r.data();
    int32_t* dist = net.dist.data();
    int32_t* biasDist = net.biasDist.data();
    int32_t* bias = s.bias.data();
    int32_t* freq = s.freq.data();
    for (int32_t i = 0; i < n; ++i) {
        // Distance is the sum of the three channel differences, in the same 1/16 units as the
        // samples.
        const int32_t d = std::abs(nb[i] - b) + std::abs(ng[i] - g) + std::abs(nr[i] - r);
        dist[i] = d;
        // The bias as it was before this sample's update, shifted with its sign kept.
        biasDist[i] = static_cast<int32_t>(static_cast<uint32_t>(d) - static_cast<uint32_t>(bias[i] >> (kIntBiasShift - kNetBiasShift)));
        // Each neuron loses 1/1024 of its frequency per sample, and its bias rises by that loss
        // times 1024. Neurons that seldom win thus gain bias and look closer in later contests.
        const int32_t betafreq = freq[i] >> kBetaShift;
        freq[i] -= betafreq;
        bias[i] = static_cast<int32_t>(static_cast<uint32_t>(bias[i]) + (static_cast<uint32_t>(betafreq) << kGammaShift));
    }
    // The two winners may differ: the truly closest neuron pays for its win, while the biased
    // winner is the one that Learn moves.
    const int32_t bestpos = FirstIndexOfMin(net.dist, n);
    const int32_t bestbiaspos = FirstIndexOfMin(net.biasDist, n);
    freq[bestpos] = AddWrap(freq[bestpos], kBeta);
    // A win costs 65536 of bias. Shifted right by 12 that is 16, so the neuron then seems one full
    // 8-bit level farther away.
    bias[bestpos] = SubWrap(bias[bestpos], kBetaGamma);
    return bestbiaspos;
}

// Moves neuron k towards the sample by amount / scale of the difference. With alpha at its initial
// 1024 over a scale of 1024 the neuron lands exactly on the sample. The 64-bit amount widens the
// product, and the division truncates towards zero, so tiny differences may not move it.
inline void Alter(TLearningNet& net, size_t k, int64_t amount, int64_t scale, int32_t b, int32_t g, int32_t r) {
    net.b[k] -= static_cast<int32_t>((net.b[k] - b) * amount / scale);
    net.g[k] -= static_cast<int32_t>((net.g[k] - g) * amount / scale);
    net.r[k] -= static_cast<int32_t>((net.r[k] - r) * amount / scale);
}

// Walks outwards from neuron i on both sides at once, so j and k are at the same distance m and
// share one radPower entry. Both limits are exclusive: with rad 32 the farthest neighbour moved is
// 31 away, which stays inside radPower.
void AlterNeighbours(NeuQuantState& s, TLearningNet& net, int32_t rad, int32_t i, int32_t b, int32_t g, int32_t r) {
    int32_t lo = i - rad;
    if (lo < -1) lo = -1;
    int32_t hi = i + rad;
    if (hi > s.netSize) hi = s.netSize;
    int32_t j = i + 1, k = i - 1, m = 1;
    while (j < hi || k > lo) {
        const int32_t a = s.radPower[static_cast<size_t>(m++)];
        if (j < hi) Alter(net, static_cast<size_t>(j++), a, kAlphaRadBias, b, g, r);
        if (k > lo) Alter(net, static_cast<size_t>(k--), a, kAlphaRadBias, b, g, r);
    }
}

// Trains the network on a scattered sample of the pixels while the learning rate and radius
// shrink. It works on per-channel copies of the neurons and writes them back at the end, leaving
// the values in 1/16 units for Unbias.
void Learn(NeuQuantState& s) {
    const int64_t pixels = static_cast<int64_t>(s.width) * s.height;
    // A picture with fewer pixels than the sampling factor gives 0 samples, and the network then
    // keeps its initial gray ramp.
    const int64_t samples = s.lengthCount / (3 * static_cast<int64_t>(s.sampleFac));
    int64_t delta = samples / kNCycles;
    // Below 100 samples the rate would otherwise be lowered every 0 samples, and i % delta would
    // divide by zero.
    if (delta < 1) delta = 1;
    int32_t alpha = kInitAlpha;
    int32_t radius = s.initRadius;
    int32_t rad = radius >> kRadiusBiasShift;
    // A radius of 1 reaches no neighbour because the limits are exclusive, so it is treated as 0
    // and the neighbour pass is skipped.
    if (rad <= 1) rad = 0;
    ComputeRadPower(s, alpha, rad);

    // A prime step that does not divide the pixel count visits every pixel before repeating one,
    // and spreads the samples over the rows. The last prime is taken when the first three all
    // divide the length.
    int64_t step = kPrimes[3];
    for (int p = 0; p < 3; ++p)
        if (s.lengthCount % kPrimes[p] != 0) {
            step = kPrimes[p];
            break;
        }
    // Steps beyond the pixel count (tiny pictures) wrap like any other.
    step %= pixels;

    TLearningNet net;
    const size_t n = static_cast<size_t>(s.netSize);
    net.b.resize(n), net.g.resize(n), net.r.resize(n), net.dist.resize(n), net.biasDist.resize(n);
    for (size_t i = 0; i < n; ++i) {
        net.b[i] = s.network[i].b;
        net.g[i] = s.network[i].g;
        net.r[i] = s.network[i].r;
    }

    int64_t pos = 0;
    int32_t cachedRow = -1;
    const uint8_t* row = nullptr;
    for (int64_t i = 0; i < samples;) {
        const int32_t y = static_cast<int32_t>(pos / s.width);
        const int32_t x = static_cast<int32_t>(pos % s.width);
        // Fetches a scanline only when the sample falls in another row than the one before.
        if (y != cachedRow) {
            row = s.source->GetScanline(y);
            cachedRow = y;
        }
        const uint8_t* p = row + static_cast<int64_t>(x) * 3;
        const int32_t b = p[0] << kNetBiasShift;
        const int32_t g = p[1] << kNetBiasShift;
        const int32_t r = p[2] << kNetBiasShift;

        const int32_t j = Contest(s, net, b, g, r);
        Alter(net, static_cast<size_t>(j), alpha, kInitAlpha, b, g, r);
        if (rad) AlterNeighbours(s, net, rad, j, b, g, r);

        pos += step;
        if (pos >= pixels) pos -= pixels;
        ++i;
        // After each delta samples the rate loses 1/alphaDec and the radius 1/30 of its value. For
        // 256 neurons the radius starts at 2048 (32 neurons), then drops by 68 to 1980, which is
        // 30 neurons. The pull table depends on both and must be rebuilt here.
        if (i % delta == 0) {
            alpha -= alpha / s.alphaDec;
            radius -= radius / kRadiusDec;
            rad = radius >> kRadiusBiasShift;
            if (rad <= 1) rad = 0;
            ComputeRadPower(s, alpha, rad);
        }
    }
    for (size_t i = 0; i < n; ++i) {
        s.network[i].b = net.b[i];
        s.network[i].g = net.g[i];
        s.network[i].r = net.r[i];
    }
}

// Turns the learnt 1/16 units into 8-bit levels, adding a half before the shift so that they round
// to nearest. 4095 would give 256, hence the clamp.
void Unbias(NeuQuantState& s) {
    for (int32_t i = 0; i < s.netSize; ++i) {
        TNeuQuantNeuron& n = s.network[static_cast<size_t>(i)];
        n.b = ClampTo(Asr(n.b + (1 << (kNetBiasShift - 1)), kNetBiasShift), 0, 255);
        n.g = ClampTo(Asr(n.g + (1 << (kNetBiasShift - 1)), kNetBiasShift), 0, 255);
        n.r = ClampTo(Asr(n.r + (1 << (kNetBiasShift - 1)), kNetBiasShift), 0, 255);
        // Remembers the palette position, because BuildIndex reorders the neurons and Search must
        // still return the original number.
        n.index = i;
    }
}

// Sorts the neurons by green (selection sort, the first of equal ones first) and records
// for each green value where a search should start.
void BuildIndex(NeuQuantState& s) {
    const int32_t n = s.netSize;
    int32_t previous = 0, start = 0;
    for (int32_t i = 0; i < n; ++i) {
        int32_t smallpos = i;
        int32_t smallval = s.network[static_cast<size_t>(i)].g;
        for (int32_t j = i + 1; j < n; ++j)
            if (s.network[static_cast<size_t>(j)].g < smallval) {
                smallpos = j;
                smallval = s.network[static_cast<size_t>(j)].g;
            }
        if (smallpos != i) std::swap(s.network[static_cast<size_t>(i)], s.network[static_cast<size_t>(smallpos)]);
        // On reaching a new green value, the previous value's entry is set to the middle of its
        // run and the unused values between point at i. Greens 10, 10, 40 give netIndex[10] = (0 +
        // 2) >> 1 = 1, and 2 for 11 to 39.
        if (smallval != previous) {
            s.netIndex[static_cast<size_t>(previous)] = (start + i) >> 1;
            for (int32_t j = previous + 1; j < smallval; ++j) s.netIndex[static_cast<size_t>(j)] = i;
            previous = smallval;
            start = i;
        }
    }
    // Closes the last run; greens above it start at the last neuron.
    s.netIndex[static_cast<size_t>(previous)] = (start + n - 1) >> 1;
    for (int32_t j = previous + 1; j < 256; ++j) s.netIndex[static_cast<size_t>(j)] = n - 1;
}

// Finds the neuron with the least sum of channel differences. It goes up and down from the
// starting place in green order, and a side ends once its green difference alone reaches the best
// distance. This relies on BuildIndex having sorted the neurons.
int32_t Search(const NeuQuantState& s, int32_t b, int32_t g, int32_t r) {
    // Larger than the greatest possible distance, 3 * 255 = 765, so the first neuron examined is
    // accepted.
    int32_t bestd = 1000, best = -1;
    const int32_t n = s.netSize;
    int32_t i = s.netIndex[static_cast<size_t>(g)];
    int32_t j = i - 1;
    const TNeuQuantNeuron* net = s.network.data();
    while (i < n || j >= 0) {
        if (i < n) {
            const TNeuQuantNeuron& p = net[i];
            int32_t dist = p.g - g;
            if (dist >= bestd)
                i = n;
            else {
                ++i;
                // The starting neuron can have less green than the colour, as when the colour is
                // greener than the whole network, so the difference may be negative here.
                if (dist < 0) dist = -dist;
                dist += std::abs(p.b - b);
                if (dist < bestd) {
                    dist += std::abs(p.r - r);
                    if (dist < bestd) {
                        bestd = dist;
                        best = p.index;
                    }
                }
            }
        }
        if (j >= 0) {
            const TNeuQuantNeuron& p = net[j];
            int32_t dist = g - p.g;
            if (dist >= bestd)
                j = -1;
            else {
                --j;
                if (dist < 0) dist = -dist;
                dist += std::abs(p.b - b);
                if (dist < bestd) {
                    dist += std::abs(p.r - r);
                    if (dist < bestd) {
                        bestd = dist;
                        best = p.index;
                    }
                }
            }
        }
    }
    return best;
}

// ---------------------------------------------------------------------------------------
// Box splitter

constexpr double kNoSplit = 17523.6;

// Index into the 32768-cell histogram and index map, 5 bits per channel with red on top. Red 200,
// green 100, blue 50 are bins 25, 12, 6 and give 25 * 1024 + 12 * 32 + 6 = 25990.
int32_t Cell(int32_t r, int32_t g, int32_t b) { return r * 1024 + g * 32 + b; }

// Sets the channel means and the summed squared deviation divided by the pixels of the whole
// picture, not of the box, so crowded boxes weigh more. Ten pixels split evenly between bins 4 and
// 6 of one channel deviate by 10 in total; in a picture of 100 pixels the variance is 0.1.
void ComputeStatistics(TBoxQuantBox& box, int64_t totalPixels) {
    if (box.count == 0) {
        box.variance = 0;
        return;
    }
    double total = 0;
    for (int a = 0; a < 3; ++a) {
        double sum = 0, sum2 = 0;
        for (int32_t j = box.low[a]; j < box.high[a]; ++j) {
            sum += static_cast<double>(j) * box.hist[a][j];
            sum2 += static_cast<double>(j) * j * box.hist[a][j];
        }
        box.mean[a] = sum / box.count;
        total += sum2 - box.mean[a] * box.mean[a] * box.count;
    }
    box.variance = totalPixels > 0 ? total / totalPixels : 0;
}

// Trims empty bins from both ends of the half-open range [low, high) on each axis. An axis without
// pixels ends with low equal to high.
void ShrinkBounds(TBoxQuantBox& box) {
    for (int a = 0; a < 3; ++a) {
        while (box.low[a] < box.high[a] && box.hist[a][box.low[a]] == 0) ++box.low[a];
        while (box.high[a] > box.low[a] && box.hist[a][box.high[a] - 1] == 0) --box.high[a];
    }
}

// The lower box of a cut of parent on axis after bin cut, with its marginals summed from
// the 3-D histogram, and the upper box as the parent minus the lower one.
void CutBox(const BoxQuantizerState& s, const TBoxQuantBox& parent, int axis, int32_t cut, TBoxQuantBox& lower,
            TBoxQuantBox& upper) {
    lower = TBoxQuantBox{};
    for (int a = 0; a < 3; ++a) {
        lower.low[a] = parent.low[a];
        lower.high[a] = parent.high[a];
    }
    // The cut bin itself belongs to the lower box, and the upper one starts just after it.
    lower.high[axis] = cut + 1;
    for (int32_t r = lower.low[0]; r < lower.high[0]; ++r)
        for (int32_t g = lower.low[1]; g < lower.high[1]; ++g)
            for (int32_t b = lower.low[2]; b < lower.high[2]; ++b) {
                const uint32_t n = s.histogram[static_cast<size_t>(Cell(r, g, b))];
                if (n == 0) continue;
                lower.hist[0][r] += n;
                lower.hist[1][g] += n;
                lower.hist[2][b] += n;
                lower.count += n;
            }
    upper = TBoxQuantBox{};
    for (int a = 0; a < 3; ++a) {
        upper.low[a] = parent.low[a];
        upper.high[a] = parent.high[a];
        // Subtraction saves a second walk through the cells. It holds only while the parent's
        // marginals match the histogram within its bounds.
        for (int j = 0; j < 32; ++j) upper.hist[a][j] = parent.hist[a][j] - lower.hist[a][j];
    }
    upper.low[axis] = cut + 1;
    upper.count = parent.count - lower.count;
    ShrinkBounds(lower);
    ShrinkBounds(upper);
    ComputeStatistics(lower, s.totalPixels);
    ComputeStatistics(upper, s.totalPixels);
}

// The bin after which a box is cut on axis, -1 when the axis cannot be cut.
int32_t FindCut(const TBoxQuantBox& box, int axis) {
    const int32_t low = box.low[axis], high = box.high[axis];
    if (high - low <= 1) return -1;
    const double mean = box.mean[axis];
    const int64_t* h = box.hist[axis];
    // Candidate cuts lie between the midpoint of low and mean and the midpoint of mean and high.
    // For low 0, mean 10 and high 20 these are bins 5 to 15.
    const int32_t c0 = Round((low + mean) * 0.5);
    const int32_t cEnd = Round((mean + high) * 0.5);
    int64_t running = 0;
    for (int32_t j = low; j < c0 && j < 32; ++j) running += h[j];
    double t = 0, best = -1;
    int32_t cut = -1;
    // A box's last bin always completes the count, so the walk never leaves the box; the
    // bounds check keeps the unshrunk root box from reading past its 32 bins.
    for (int32_t e = std::max(c0, 0); e <= cEnd && e < high && e < 32; ++e) {
        running += h[e];
        // Once all pixels are counted the upper box would be empty, and the score below would
        // divide by zero.
        if (running == box.count) break;
        t += static_cast<double>(h[e]) * e / box.count;
        const double diff = mean - t;
        const double score = static_cast<double>(running) / static_cast<double>(box.count - running) * diff * diff;
        if (score > best) {
            best = score;
            cut = e;
        }
    }
    return cut;
}

// Tries a cut on each axis and keeps the pair with the smallest summed variance, the earlier axis
// on ties. The outputs are written only when a cut is found.
bool SplitBox(const BoxQuantizerState& s, const TBoxQuantBox& box, TBoxQuantBox& lowerOut, TBoxQuantBox& upperOut) {
    // Bins run from 0 to 31, so three channels can reach a variance of at most 3 * 15.5² = 720.75,
    // and the first usable cut falls below this limit.
    double bestSum = kNoSplit;
    bool found = false;
    for (int axis = 0; axis < 3; ++axis) {
        const int32_t cut = FindCut(box, axis);
        if (cut < 0) continue;
        TBoxQuantBox lower, upper;
        CutBox(s, box, axis, cut, lower, upper);
        if (lower.count == 0 || upper.count == 0) continue;
        const double sum = lower.variance + upper.variance;
        if (sum < bestSum) {
            bestSum = sum;
            lowerOut = lower;
            upperOut = upper;
            found = true;
        }
    }
    return found;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// NeuQuant entry points

int32_t NeuQuantSamplingFor(int64_t pixels) {
    // From 2000 pixels on the factor grows linearly from 2: 150000 pixels give 13 + 2 = 15. It is
    // capped at 30.
    if (pixels < 2000) return 1;
    return ClampTo(Round(13.0L * (pixels - 2000) / 148000 + 2), 1, 30);
}

// Trains a network of n neurons on an ie24RGB picture and writes one palette entry per neuron. Any
// other format, a null or an empty picture gives nullptr and leaves the palette untouched.
std::unique_ptr<NeuQuantState> NeuQuantBuild(TIEBitmap* source, std::span<TBGRTriple> palette, int32_t /*reserved*/,
                                             int32_t quality, int32_t n) {
    if (!source || source->PixelFormat() != ie24RGB || source->IsEmpty()) return nullptr;
    n = std::max(n, 1);
    auto s = std::make_unique<NeuQuantState>();
    s->source = source;
    s->width = source->Width();
    s->height = source->Height();
    s->netSize = n;
    s->maxNetPos = n - 1;
    // The initial radius is an eighth of the network, 32 for 256 neurons. Networks of fewer than 8
    // have radius 0 and learn without moving neighbours.
    s->initRad = n >> 3;
    s->initRadius = s->initRad * kRadiusBias;
    s->lengthCount = static_cast<int64_t>(s->width) * s->height * 3;
    if (quality == -1)
        s->sampleFac = NeuQuantSamplingFor(static_cast<int64_t>(s->width) * s->height);
    else
        s->sampleFac = ClampTo(Trunc((100.0L - quality) / 100 * 29) + 1, 1, 30);
    s->alphaDec = 30 + (s->sampleFac - 1) / 3;
    s->network.resize(static_cast<size_t>(n));
    s->bias.assign(static_cast<size_t>(n), 0);
    s->freq.assign(static_cast<size_t>(n), 65536 / n);
    s->radPower.assign(static_cast<size_t>(s->initRad), 0);
    for (int32_t i = 0; i < n; ++i) {
        // Starts the neurons on an even gray ramp in 1/16 units: with 256 neurons, neuron i begins
        // at level i. The 64-bit shift keeps large counts from overflowing.
        const int32_t v = static_cast<int32_t>((static_cast<int64_t>(i) << (kNetBiasShift + 8)) / n);
        s->network[static_cast<size_t>(i)] = {v, v, v, 0};
    }

    {
        TIEAccessScope readOnly(*source, AccessRead);
        Learn(*s);
    }
    // The order matters: Unbias produces the levels and numbers the neurons, the palette is
    // written while they stand in that order, and only then does BuildIndex sort them.
    Unbias(*s);
    for (int32_t i = 0; i < n; ++i) {
        const TNeuQuantNeuron& p = s->network[static_cast<size_t>(i)];
        PutEntry(palette, i,
                 TBGRTriple{static_cast<uint8_t>(p.b), static_cast<uint8_t>(p.g), static_cast<uint8_t>(p.r)});
    }
    BuildIndex(*s);
    // The full map stores an index in one byte, hence the limit of 256 neurons. It takes 2^24
    // bytes plus one known bit per colour, 2 MB more; other cases use the small hashed cache.
    if (n <= 256 && static_cast<int64_t>(s->width) * s->height >= kFullColourIndexFrom) {
        s->colourIndex.assign(size_t{1} << 24, 0);
        s->colourKnown.assign((size_t{1} << 24) / 64, 0);
    } else {
        s->cacheKey.assign(kNeuQuantCacheSize, 0);
        s->cacheIndex.assign(kNeuQuantCacheSize, 0);
    }
    return s;
}

// Looks up a colour and stores the answer in the state, so the state changes even though the
// result for a colour does not.
int32_t NeuQuantIndex(NeuQuantState& state, const TBGRTriple& colour) {
    if (!state.colourIndex.empty()) {
        const uint32_t c = (static_cast<uint32_t>(colour.rgbtRed) << 16) |
                           (static_cast<uint32_t>(colour.rgbtGreen) << 8) | colour.rgbtBlue;
        uint64_t& known = state.colourKnown[c >> 6];
        const uint64_t bit = uint64_t{1} << (c & 63);
        // A separate bit tells whether the entry was computed, since 0 is also a valid index.
        if (!(known & bit)) {
            state.colourIndex[c] =
                static_cast<uint8_t>(Search(state, colour.rgbtBlue, colour.rgbtGreen, colour.rgbtRed));
            known |= bit;
        }
        return state.colourIndex[c];
    }
    const uint32_t key = ColourKey(colour);
    const size_t slot = HashKey(key) & (kNeuQuantCacheSize - 1);
    // A zero key means an empty slot, which ColourKey cannot produce. Colours sharing a slot
    // replace each other, costing only another search.
    if (state.cacheKey[slot] == key) return state.cacheIndex[slot];
    const int32_t index = Search(state, colour.rgbtBlue, colour.rgbtGreen, colour.rgbtRed);
    state.cacheKey[slot] = key;
    state.cacheIndex[slot] = index;
    return index;
}

// ---------------------------------------------------------------------------------------
// Box splitter entry points

std::unique_ptr<BoxQuantizerState> BoxQuantizerBuild(TIEBitmap* source, std::span<TBGRTriple> palette,
                                                     int32_t /*reserved*/, int32_t n) {
    // Refusal returns nullptr before the palette is touched.
    if (!source || source->PixelFormat() != ie24RGB || source->IsEmpty()) return nullptr;
    auto s = std::make_unique<BoxQuantizerState>();
    s->source = source;
    s->width = source->Width();
    s->height = source->Height();
    // The index map holds bytes: more than 256 boxes could not be told apart.
    s->wantedColors = ClampTo(n, 1, BoxQuantizerState::MaxBoxes);
    s->histogram.assign(32768, 0);
    s->indexMap.assign(32768, 0);
    s->totalPixels = static_cast<int64_t>(s->width) * s->height;

    TBoxQuantBox root;
    {
        TIEAccessScope readOnly(*source, AccessRead);
        uint32_t* hist = s->histogram.data();
        for (int32_t y = 0; y < s->height; ++y) {
            const uint8_t* p = source->GetScanline(y);
            // The shifts build the same index as Cell: red in the top 5 bits, then green, then
            // blue.
            for (int32_t x = 0; x < s->width; ++x, p += 3) ++hist[((p[2] >> 3) << 10) | ((p[1] >> 3) << 5) | (p[0] >> 3)];
        }
    }
    // The root's marginals come from the cells, so this takes 32768 steps whatever the picture
    // size.
    for (int32_t cell = 0; cell < 32768; ++cell) {
        const uint32_t c = s->histogram[static_cast<size_t>(cell)];
        if (c == 0) continue;
        root.hist[0][cell >> 10] += c;
        root.hist[1][(cell >> 5) & 31] += c;
        root.hist[2][cell & 31] += c;
    }
    root.count = s->totalPixels;
    ComputeStatistics(root, s->totalPixels);
    s->boxes.reserve(static_cast<size_t>(s->wantedColors));
    s->boxes.push_back(root);

    // Splits the box with the largest variance until enough boxes exist or none has any variance
    // left. The palette can therefore end with fewer entries than wanted.
    while (static_cast<int32_t>(s->boxes.size()) < s->wantedColors) {
        int32_t pick = -1;
        double largest = 0;
        for (size_t i = 0; i < s->boxes.size(); ++i)
            if (s->boxes[i].variance > largest) {
                largest = s->boxes[i].variance;
                pick = static_cast<int32_t>(i);
            }
        if (pick < 0) break;
        TBoxQuantBox lower, upper;
        if (SplitBox(*s, s->boxes[static_cast<size_t>(pick)], lower, upper)) {
            // The lower half takes the old place and the upper is appended. A box's position is
            // its palette index.
            s->boxes[static_cast<size_t>(pick)] = lower;
            s->boxes.push_back(upper);
        } else {
            // A box that cannot be split is marked so that it is not picked again; otherwise the
            // loop would not end.
            s->boxes[static_cast<size_t>(pick)].variance = 0;
        }
    }
    s->boxCount = static_cast<int32_t>(s->boxes.size());

    for (int32_t i = 0; i < s->boxCount; ++i) {
        const TBoxQuantBox& box = s->boxes[static_cast<size_t>(i)];
        // The mean bin is rounded and scaled back by 8, so bin 25 becomes level 200.
        PutEntry(palette, i,
                 TBGRTriple{static_cast<uint8_t>(ClampTo(Round(box.mean[2]), 0, 31) * 8),
                            static_cast<uint8_t>(ClampTo(Round(box.mean[1]), 0, 31) * 8),
                            static_cast<uint8_t>(ClampTo(Round(box.mean[0]), 0, 31) * 8)});
        // Boxes do not overlap, so each cell gets one index. Cells trimmed off by ShrinkBounds
        // hold no pixels and keep index 0.
        for (int32_t r = box.low[0]; r < box.high[0]; ++r)
            for (int32_t g = box.low[1]; g < box.high[1]; ++g)
                for (int32_t b = box.low[2]; b < box.high[2]; ++b)
                    s->indexMap[static_cast<size_t>(Cell(r, g, b))] = static_cast<uint8_t>(i);
    }
    return s;
}

int32_t BoxQuantizerIndex(const BoxQuantizerState& state, const TBGRTriple& colour) {
    return state.indexMap[static_cast<size_t>(Cell(colour.rgbtRed >> 3, colour.rgbtGreen >> 3, colour.rgbtBlue >> 3))];
}

// ---------------------------------------------------------------------------------------
// Helpers

int32_t FindColorInTable(std::span<const TBGRTriple> table, int32_t count, const TBGRTriple& colour) {
    // The count is limited to the table's real length; a negative count finds nothing.
    const int64_t n = std::min<int64_t>(count, static_cast<int64_t>(table.size()));
    for (int64_t i = 0; i < n; ++i)
        if (table[static_cast<size_t>(i)] == colour) return static_cast<int32_t>(i);
    return -1;
}

// Collects the distinct colours in scan order, and gives nullopt as soon as one more than n turns
// up. The palette is written only on success, so a failed attempt leaves it for the engine that
// follows.
std::optional<std::vector<TBGRTriple>> FindExactColors(TIEBitmap* source, int32_t n, std::span<TBGRTriple> palette,
                                                       int32_t /*reserved*/) {
    if (!source || source->PixelFormat() != ie24RGB) return std::nullopt;
    const int32_t width = source->Width(), height = source->Height();
    std::vector<TBGRTriple> table;
    // The set never holds more than n + 1 colours, nor more than the picture has pixels.
    TColourIndex seen(std::min<int64_t>(std::max(n, 0), static_cast<int64_t>(width) * height) + 1);
    {
        TIEAccessScope readOnly(*source, AccessRead);
        uint32_t last = 0;
        for (int32_t y = 0; y < height; ++y) {
            const TBGRTriple* p = reinterpret_cast<const TBGRTriple*>(source->GetScanline(y));
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t key = ColourKey(p[x]);
                // Runs of one colour skip the set. The initial 0 matches no key, because keys
                // carry the top bit.
                if (key == last) continue;
                last = key;
                if (seen.Find(key) >= 0) continue;
                if (static_cast<int64_t>(table.size()) >= n) return std::nullopt;
                seen.Add(key, static_cast<int32_t>(table.size()));
                table.push_back(p[x]);
            }
        }
    }
    for (size_t i = 0; i < table.size(); ++i) PutEntry(palette, static_cast<int64_t>(i), table[i]);
    return table;
}

// The temporary quantizer does all its work in the constructor; only the palette outlives it.
void ComputeOptimalPalette(TIEBitmap* source, std::span<TBGRTriple> palette, int32_t reserved, int32_t n) {
    if (!source || source->PixelFormat() != ie24RGB) return;
    TIEQuantizer quantizer(source, palette, reserved, n);
}

int32_t FindNearestPaletteColor(std::span<const TBGRTriple> palette, int32_t /*ignored*/, int32_t count,
                                const TBGRTriple& colour) {
    const int64_t n = std::min<int64_t>(count, static_cast<int64_t>(palette.size()));
    // The start distance exceeds the maximum of 765, so a non-empty palette always yields a real
    // match, the first on ties. An empty one gives 0.
    int32_t best = 0, bestd = 1000;
    for (int64_t i = 0; i < n; ++i) {
        const TBGRTriple& p = palette[static_cast<size_t>(i)];
        const int32_t d = std::abs(p.rgbtRed - colour.rgbtRed) + std::abs(p.rgbtGreen - colour.rgbtGreen) +
                          std::abs(p.rgbtBlue - colour.rgbtBlue);
        if (d < bestd) {
            bestd = d;
            best = static_cast<int32_t>(i);
        }
    }
    return best;
}

// ---------------------------------------------------------------------------------------
// TIEQuantizer

TIEQuantizer::TIEQuantizer(TIEBitmap* source, std::span<TBGRTriple> palette, int32_t reserved, int32_t n) {
    fSource = source;
    fColorCount = std::max(n, 1);
    if (!source) return;
    // From here on picture is either the source or the 24-bit copy. The engines store this
    // pointer, and the copy stays in a member for as long as they do.
    TIEBitmap* picture = source;
    const TIEPixelKind kind = source->PixelFormat();
    if (kind == ieCMYK || kind == ieCIELab || kind == ieRGB48 || kind == ie32bgrx) {
        // These colour formats are read through a 24-bit copy: CMYK and CIELab would
        // otherwise pass for gray, and the others would get no palette at all.
        fWork = std::make_unique<TIEBitmap>();
        fWork->Assign(source);
        fWork->ConvertToPixelFormat(ie24RGB);
        picture = fWork.get();
    }
    fIsGray = picture->IsGrayscale();
    const TIEPixelKind format = picture->PixelFormat();
    if (format == ie8p) {
        // An ie8p picture keeps its own palette even when that palette is gray: its
        // indices, not its levels, say which entry a pixel uses.
        const int32_t count = std::min(fColorCount, picture->PaletteLength());
        fSourcePalette.assign(picture->Palette(), picture->Palette() + count);
        for (int32_t i = 0; i < count; ++i) PutEntry(palette, i, fSourcePalette[static_cast<size_t>(i)]);
    } else if (!fIsGray && format == ie24RGB) {
        fExactColors = FindExactColors(picture, fColorCount, palette, reserved);
        if (fExactColors) {
            // Positions in this table equal the palette entries that FindExactColors wrote, so a
            // lookup needs one probe sequence instead of a scan.
            TColourIndex index(static_cast<int64_t>(fExactColors->size()));
            for (size_t i = 0; i < fExactColors->size(); ++i)
                index.Add(ColourKey((*fExactColors)[i]), static_cast<int32_t>(i));
            fExactKeys = index.TakeKeys();
            fExactSlots = index.TakeSlots();
        } else {
            if (QuantizerMethod == -1)
                fEngine = fColorCount >= 128 ? 0 : 1;
            else if (QuantizerMethod == 1)
                fEngine = 1;
            else
                fEngine = 0;
            if (fEngine == 0)
                fNeuQuant = NeuQuantBuild(picture, palette, reserved, NeuQuantSampling, fColorCount);
            else
                fBoxQuantizer = BoxQuantizerBuild(picture, palette, reserved, fColorCount);
        }
    } else if (fIsGray) {
        for (int32_t i = 0; i < fColorCount; ++i) {
            // Spaces the levels evenly from black: 4 colours give 0, 64, 128, 192. The top level
            // stays below 255 because each entry is the lower end of its range.
            const uint8_t level = static_cast<uint8_t>(ClampTo(Trunc(256.0L / fColorCount * i), 0, 255));
            PutEntry(palette, i, TBGRTriple{level, level, level});
        }
    }
}

TIEQuantizer::~TIEQuantizer() = default;

// Tests the routes in an order that matches what the constructor filled in. In exact mode a colour
// the picture does not contain gives -1, so callers passing other colours must expect that.
int32_t TIEQuantizer::IndexOfColor(const TBGRTriple& colour) {
    if (fExactColors) {
        const uint32_t key = ColourKey(colour);
        const size_t mask = fExactKeys.size() - 1;
        // Repeats the probing of TColourIndex on the arrays taken from it. Its empty slots
        // guarantee an end for absent colours.
        for (size_t i = HashKey(key) & mask;; i = (i + 1) & mask) {
            if (fExactKeys[i] == key) return fExactSlots[i];
            if (fExactKeys[i] == 0) return -1;
        }
    }
    if (!fSourcePalette.empty()) {
        // The first entry of the picture's palette equal to the colour; a colour the copied
        // entries do not hold gets the nearest of them, never an index past the palette.
        const int32_t count = static_cast<int32_t>(fSourcePalette.size());
        const int32_t at = FindColorInTable(fSourcePalette, count, colour);
        return at >= 0 ? at : FindNearestPaletteColor(fSourcePalette, 0, count, colour);
    }
    // The inverse of the gray ramp: with 4 colours, red 130 gives 520 / 256 = 2, the entry with
    // level 128. Red alone is enough because gray has equal channels.
    if (fIsGray) return static_cast<int32_t>((static_cast<int64_t>(colour.rgbtRed) * fColorCount) / 256);
    if (fNeuQuant) return NeuQuantIndex(*fNeuQuant, colour);
    if (fBoxQuantizer) return BoxQuantizerIndex(*fBoxQuantizer, colour);
    return 0;
}
