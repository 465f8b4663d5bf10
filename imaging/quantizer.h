// TIEQuantizer: chooses a palette of at most N colours for a picture and then gives the
// palette index of each of its colours. Every palette writer uses it in two steps (create it
// on the picture, which fills the palette; then ask IndexOfColor for every pixel), and so
// does the conversion to ie8p.
//
// Depending on the picture it copies the picture's own palette, builds a gray ramp, keeps
// the exact colours of a picture that has few, or runs one of two engines: NeuQuant (a
// self-organising network with one neuron per wanted colour) or a variance-driven box
// splitter over a 32 x 32 x 32 colour histogram.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "imaging/ie_types.h"
#include "platform/object.h"

class TIEBitmap;

// Process-wide choices read by every new quantizer; the image library's start-up sets both
// to -1. QuantizerMethod: -1 automatic (box splitter below 128 colours, NeuQuant from 128),
// 0 NeuQuant, 1 box splitter, anything else NeuQuant. NeuQuantSampling: -1 takes the
// sampling factor from the picture size, 0..100 is a quality (0 samples every 30th pixel,
// 100 every pixel).
extern int32_t QuantizerMethod;
extern int32_t NeuQuantSampling;

// ---- NeuQuant ----

// One neuron: blue, green, red in units of 1/16 while learning (plain bytes afterwards) and
// the neuron's palette index.
struct TNeuQuantNeuron {
    int32_t b = 0;
    int32_t g = 0;
    int32_t r = 0;
    int32_t index = 0;
};

struct NeuQuantState {
    int32_t netSize = 0;      // n, the wanted colour count
    int32_t maxNetPos = 0;    // n - 1
    int32_t initRad = 0;      // n div 8
    int32_t initRadius = 0;   // (n div 8) * 64
    int32_t alphaDec = 0;
    TIEBitmap* source = nullptr;
    int64_t lengthCount = 0;  // width * height * 3
    int32_t sampleFac = 1;
    std::vector<TNeuQuantNeuron> network;
    std::array<int32_t, 256> netIndex{};  // first neuron to look at for a green value
    std::vector<int32_t> bias;
    std::vector<int32_t> freq;
    std::vector<int32_t> radPower;
    int32_t width = 0;
    int32_t height = 0;
    // Colours already searched: a picture repeats its colours, and a hit saves the search.
    // The search result depends on the colour alone, so a cache cannot change an index.
    // Small pictures keep a small direct-mapped cache; large ones (with up to 256 neurons)
    // an index for each of the 16.7 million colours, filled as colours are met.
    std::vector<uint32_t> cacheKey;
    std::vector<int32_t> cacheIndex;
    std::vector<uint8_t> colourIndex;
    std::vector<uint64_t> colourKnown;
};

// The sampling factor NeuQuant picks for a picture of pixels pixels: 1 below 2000, else
// Round(13 * (pixels - 2000) / 148000 + 2) limited to 1..30.
int32_t NeuQuantSamplingFor(int64_t pixels);
// Learns a palette of n colours from an ie24RGB source and writes it into palette entries
// 0..n-1 (as far as palette reaches). quality as NeuQuantSampling. nullptr for a source that
// is not ie24RGB or is empty.
std::unique_ptr<NeuQuantState> NeuQuantBuild(TIEBitmap* source, std::span<TBGRTriple> palette, int32_t reserved,
                                             int32_t quality, int32_t n);
// The palette index of the neuron closest to colour.
int32_t NeuQuantIndex(NeuQuantState& state, const TBGRTriple& colour);

// ---- box splitter ----

struct TBoxQuantBox {
    double variance = 0;
    double mean[3] = {0, 0, 0};  // red, green, blue, in histogram bins 0..31
    int64_t count = 0;
    int64_t hist[3][32] = {};    // marginal histograms: red, green, blue
    int32_t low[3] = {0, 0, 0};  // bounds per axis in bins, high exclusive
    int32_t high[3] = {32, 32, 32};
};

struct BoxQuantizerState {
    static constexpr int32_t MaxBoxes = 256;
    std::vector<uint32_t> histogram;  // 32768 cells: (r div 8) * 1024 + (g div 8) * 32 + (b div 8)
    std::vector<TBoxQuantBox> boxes;
    std::vector<uint8_t> indexMap;    // 32768 cells, numbered like the histogram
    int64_t totalPixels = 0;
    int32_t wantedColors = 0;
    int32_t boxCount = 0;
    TIEBitmap* source = nullptr;
    int32_t width = 0;
    int32_t height = 0;
};

// Builds up to n boxes (at most 256, the size of its index map entries) over an ie24RGB
// source and writes their colours into palette entries 0..boxes-1; the other entries are
// left as they were. nullptr for a source that is not ie24RGB or is empty.
std::unique_ptr<BoxQuantizerState> BoxQuantizerBuild(TIEBitmap* source, std::span<TBGRTriple> palette,
                                                     int32_t reserved, int32_t n);
int32_t BoxQuantizerIndex(const BoxQuantizerState& state, const TBGRTriple& colour);

// ---- helpers ----

// Index of the first of the first count table entries equal to colour, -1 when none.
int32_t FindColorInTable(std::span<const TBGRTriple> table, int32_t count, const TBGRTriple& colour);
// The distinct colours of an ie24RGB picture in the order they first occur (rows top to
// bottom, pixels left to right), also copied into palette entries 0..k-1. nullopt when the
// picture has more than n colours or is not ie24RGB.
std::optional<std::vector<TBGRTriple>> FindExactColors(TIEBitmap* source, int32_t n, std::span<TBGRTriple> palette,
                                                       int32_t reserved);
// Fills palette with n representative colours of an ie24RGB picture; the picture is not
// changed and other formats leave the palette alone.
void ComputeOptimalPalette(TIEBitmap* source, std::span<TBGRTriple> palette, int32_t reserved, int32_t n);
// Index of the entry among the first count with the smallest sum of absolute channel
// differences; the first of equal entries wins and 0 is returned when count is 0.
int32_t FindNearestPaletteColor(std::span<const TBGRTriple> palette, int32_t ignored, int32_t count,
                                const TBGRTriple& colour);

class TIEQuantizer : public TObject {
public:
    // Fills palette for source and prepares IndexOfColor. n is the wanted colour count; a
    // count below 1 is taken as 1, and no entry beyond the end of palette is ever written.
    // reserved is accepted for the callers' sake and not read.
    TIEQuantizer(TIEBitmap* source, std::span<TBGRTriple> palette, int32_t reserved, int32_t n);
    ~TIEQuantizer() override;
    TIEQuantizer(const TIEQuantizer&) = delete;
    TIEQuantizer& operator=(const TIEQuantizer&) = delete;

    // The palette index for a colour of the source picture, always below the colour count
    // except for a colour that an exact-colour picture does not hold, which gives -1.
    int32_t IndexOfColor(const TBGRTriple& colour);

    // The source is a gray picture (palette writers then store gray levels).
    bool IsGray() const { return fIsGray; }
    // 0 NeuQuant, 1 box splitter; meaningful only while HasEngine.
    int32_t Engine() const { return fEngine; }
    bool HasEngine() const { return fNeuQuant || fBoxQuantizer; }
    // The picture's own colours when it has at most n of them, else nullptr.
    const std::vector<TBGRTriple>* ExactColors() const { return fExactColors ? &*fExactColors : nullptr; }
    int32_t ColorCount() const { return fColorCount; }

private:
    int32_t fEngine = 0;
    std::unique_ptr<NeuQuantState> fNeuQuant;
    std::unique_ptr<BoxQuantizerState> fBoxQuantizer;
    bool fIsGray = false;
    std::optional<std::vector<TBGRTriple>> fExactColors;
    // Open-addressed colour -> table position for the exact colours.
    std::vector<uint32_t> fExactKeys;
    std::vector<int32_t> fExactSlots;
    int32_t fColorCount = 0;
    TIEBitmap* fSource = nullptr;
    // A 24-bit copy of a colour source in a format the quantizer does not read directly
    // (CMYK, CIELab, 48-bit, 32-bit): the palette and indices are computed on it.
    std::unique_ptr<TIEBitmap> fWork;
    // The palette an ie8p source contributed (its first entries), searched by IndexOfColor.
    std::vector<TBGRTriple> fSourcePalette;
};
