// The adjustment engine on a 6000 x 4000 picture beside libvips with its default threads,
// whole processes that read and write the same PPM file (zt_be_driver for ours), paired and
// interleaved by RunPairedCommands:
// - ApplyChannelTables with three 256-entry tables against "vips maplut" with the same LUT;
// - Convolve5x5 with preset 3 (5×5) and preset 7 (3×3 sharpen) against
//   "vips conv --precision integer" with the same mask;
// - the histogram of ComputeBeHistogram against "vips hist_find";
// - UnsharpMask (radius 2, amount 1, threshold 3) against "vips sharpen --sigma 2", which
//   also sharpens the lightness only;
// - MixChannels (per-channel offsets, no keep-luminosity) against "vips linear" with the
//   same offsets (the operation adds offsets; it mixes no channels into others);
// - a brightness mask built and the inverted picture merged back through it at full
//   strength against "vips ifthenelse --blend" given the same mask ready-made.
// - QuickFix against ImageMagick's "convert in -auto-level -auto-gamma -modulate 100,105 out";
// - ExpandDynamicRange with its automatic radius (7 here) and SmartFlash Normal against
//   "vips hist_local" with a 112-pixel window.
// Target: ours at or below the peer.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "bench_support.h"
#include "effects/bitmap_editor.h"
#include "imaging/ie_bitmap.h"
#include "paired_bench.h"

namespace {
constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;

const std::string& InputPpm() {
    static const std::string path = [] {
        const std::string p = BenchFolder() + "/photo.ppm";
        std::unique_ptr<TIEBitmap> photo = MakePhotoLikePicture(kWidth, kHeight);
        return WritePpm(*photo, p) ? p : std::string();
    }();
    return path;
}

// Three different tables as a 256 × 1 PPM (red, green, blue rows of vips' LUT bands).
const std::string& LutPpm() {
    static const std::string path = [] {
        const std::string p = BenchFolder() + "/lut.ppm";
        std::ofstream out(p, std::ios::binary);
        out << "P6\n256 1\n255\n";
        TbeTable contrast, shadows, stretch;
        Tbitmapeditor::BuildContrastTable(contrast, 60);
        Tbitmapeditor::BuildShadowsTable(shadows, 120);
        Tbitmapeditor::BuildStretchTable(stretch, 12, 240);
        for (int i = 0; i < 256; ++i) out << static_cast<char>(contrast[i]) << static_cast<char>(shadows[i]) << static_cast<char>(stretch[i]);
        return out ? p : std::string();
    }();
    return path;
}

// A vips matrix file of the preset's weights, its divisor as the scale.
std::string MaskFile(int32_t preset) {
    TConvolutionMatrix kernel{};
    int32_t divisor = 1;
    Tbitmapeditor::LoadPresetKernel(divisor, kernel, preset);
    const std::string p = BenchFolder() + "/mask" + std::to_string(preset) + ".mat";
    std::ofstream out(p);
    out << "5 5 " << divisor << " 0\n";
    for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 5; ++c) out << kernel[static_cast<size_t>(r * 5 + c)] << (c < 4 ? " " : "\n");
    }
    return p;
}

void Paired(benchmark::State& state, const std::string& ours, const std::string& peer) {
    if (!HaveProgram("vips --version")) {
        state.SkipWithError("vips is not installed (Debian package libvips-tools)");
        return;
    }
    if (InputPpm().empty() || LutPpm().empty()) {
        state.SkipWithError("cannot write the input files");
        return;
    }
    RunPairedCommands(state, std::string(ZT_BE_DRIVER) + " " + ours, "vips " + peer, "vips");
    state.SetLabel("vips default threads");
}

void BM_PairedApplyChannelTables(benchmark::State& state) {
    const std::string in = InputPpm(), dir = BenchFolder();
    Paired(state, "maplut '" + LutPpm() + "' '" + in + "' '" + dir + "/ours.ppm'",
           "maplut '" + in + "' '" + dir + "/peer.ppm' '" + LutPpm() + "'");
}
BENCHMARK(BM_PairedApplyChannelTables)->Iterations(7)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_PairedConvolve5x5(benchmark::State& state) {
    const int32_t preset = static_cast<int32_t>(state.range(0));
    const std::string in = InputPpm(), dir = BenchFolder();
    Paired(state, "conv " + std::to_string(preset) + " '" + in + "' '" + dir + "/ours.ppm'",
           "conv '" + in + "' '" + dir + "/peer.ppm' '" + MaskFile(preset) + "' --precision integer");
}
BENCHMARK(BM_PairedConvolve5x5)->Arg(3)->Arg(7)->Iterations(7)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_PairedHistogram(benchmark::State& state) {
    const std::string in = InputPpm(), dir = BenchFolder();
    Paired(state, "hist '" + in + "' '" + dir + "/ours.txt'", "hist_find '" + in + "' '" + dir + "/peer.v'");
}
BENCHMARK(BM_PairedHistogram)->Iterations(7)->Unit(benchmark::kMillisecond)->UseManualTime();
}  // namespace

namespace {
void BM_PairedUnsharpMask(benchmark::State& state) {
    const std::string in = InputPpm(), dir = BenchFolder();
    Paired(state, "unsharp '" + in + "' '" + dir + "/ours.ppm'", "sharpen '" + in + "' '" + dir + "/peer.ppm' --sigma 2");
}
BENCHMARK(BM_PairedUnsharpMask)->Iterations(7)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_PairedMixChannels(benchmark::State& state) {
    const std::string in = InputPpm(), dir = BenchFolder();
    Paired(state, "mix '" + in + "' '" + dir + "/ours.ppm'",
           "linear '" + in + "' '" + dir + "/peer.ppm' '1 1 1' '30 -20 10' --uchar");
}
BENCHMARK(BM_PairedMixChannels)->Iterations(7)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_PairedMaskMerge(benchmark::State& state) {
    const std::string in = InputPpm(), dir = BenchFolder();
    if (!HaveProgram("vips --version")) {
        state.SkipWithError("vips is not installed (Debian package libvips-tools)");
        return;
    }
    const std::string processed = dir + "/inverted.ppm", mask = dir + "/mask.pgm";
    if (std::system((std::string(ZT_BE_DRIVER) + " invert '" + in + "' '" + processed + "'").c_str()) != 0 ||
        std::system((std::string(ZT_BE_DRIVER) + " writemask '" + in + "' '" + mask + "'").c_str()) != 0) {
        state.SkipWithError("cannot write the mask and the processed picture");
        return;
    }
    Paired(state, "maskmerge '" + in + "' '" + processed + "' '" + dir + "/ours.ppm'",
           "ifthenelse '" + mask + "' '" + processed + "' '" + in + "' '" + dir + "/peer.ppm' --blend");
}
BENCHMARK(BM_PairedMaskMerge)->Iterations(7)->Unit(benchmark::kMillisecond)->UseManualTime();
}  // namespace

namespace {
void BM_PairedQuickFix(benchmark::State& state) {
    if (!HaveProgram("convert -version")) {
        state.SkipWithError("ImageMagick is not installed (Debian package imagemagick)");
        return;
    }
    const std::string in = InputPpm(), dir = BenchFolder();
    if (in.empty()) {
        state.SkipWithError("cannot write the input file");
        return;
    }
    RunPairedCommands(state, std::string(ZT_BE_DRIVER) + " quickfix '" + in + "' '" + dir + "/ours.ppm'",
                      "convert '" + in + "' -auto-level -auto-gamma -modulate 100,105 '" + dir + "/peer.ppm'",
                      "convert");
    state.SetLabel("ImageMagick default threads");
}
BENCHMARK(BM_PairedQuickFix)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

// The peer is a local tone operation of a similar kind: a local histogram equalisation
// with a 112-pixel window.
void BM_PairedExpandDynamicRange(benchmark::State& state) {
    const std::string in = InputPpm(), dir = BenchFolder();
    Paired(state, "dynrange '" + in + "' '" + dir + "/ours.ppm'",
           "hist_local '" + in + "' '" + dir + "/peer.ppm' 112 112");
}
BENCHMARK(BM_PairedExpandDynamicRange)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_PairedSmartFlash(benchmark::State& state) {
    const std::string in = InputPpm(), dir = BenchFolder();
    Paired(state, "smartflash '" + in + "' '" + dir + "/ours.ppm'",
           "hist_local '" + in + "' '" + dir + "/peer.ppm' 112 112");
}
BENCHMARK(BM_PairedSmartFlash)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();
}  // namespace
