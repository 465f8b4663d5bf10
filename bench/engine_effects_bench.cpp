// The 32-bit resampler, the nearest-neighbour resize, the noise removal and the lights on a
// 6000 x 4000 photo-like picture, each beside its peer as whole processes that read and write
// the same PPM file (zt_engine_effects_driver for ours), paired and interleaved by
// RunPairedCommands; the peers run with their default threads. Targets: at or below the peer.
// - ResampleBitmap32 with Lanczos3 to a quarter and to twice the size against "vips resize
//   --kernel lanczos3", Mitchell against "--kernel mitchell"; ResizeNearest against
//   "--kernel nearest".
// - RemoveRgbNoise against "convert -selective-blur 0x2+10%"; the elliptic light against
//   convert screen-compositing a same-size "radial-gradient:".
// Reported without a target, beside "convert -negate" as a yardstick: ColorGlowEffect,
// NegativeVariation and three watermark lines.
#include <benchmark/benchmark.h>

#include <string>

#include "driver_pairs.h"

namespace {

void Vips(benchmark::State& state, const std::string& ours, const std::string& peer) {
    PairedDriverVips(state, ZT_ENGINE_EFFECTS_DRIVER, ours, peer);
}

void Convert(benchmark::State& state, const std::string& ours, const std::string& peer) {
    PairedDriverConvert(state, ZT_ENGINE_EFFECTS_DRIVER, ours, peer);
}

void BM_PairedLanczos3Quarter(benchmark::State& s) { Vips(s, "lanczos3 0.25", "resize {in} {out} 0.25 --kernel lanczos3"); }
void BM_PairedLanczos3Double(benchmark::State& s) { Vips(s, "lanczos3 2", "resize {in} {out} 2 --kernel lanczos3"); }
void BM_PairedMitchellQuarter(benchmark::State& s) { Vips(s, "mitchell 0.25", "resize {in} {out} 0.25 --kernel mitchell"); }
void BM_PairedMitchellDouble(benchmark::State& s) { Vips(s, "mitchell 2", "resize {in} {out} 2 --kernel mitchell"); }
void BM_PairedNearestQuarter(benchmark::State& s) { Vips(s, "nearest 0.25", "resize {in} {out} 0.25 --kernel nearest"); }
void BM_PairedNearestDouble(benchmark::State& s) { Vips(s, "nearest 2", "resize {in} {out} 2 --kernel nearest"); }
void BM_PairedRemoveRgbNoise(benchmark::State& s) { Convert(s, "rgbnoise 127", "-selective-blur 0x2+10%"); }
void BM_PairedEllipticLight(benchmark::State& s) {
    Convert(s, "light 2000", "\\( -size 6000x4000 radial-gradient:white-black \\) -compose screen -composite");
}
void BM_ColorGlowBesideNegate(benchmark::State& s) { Convert(s, "glow 0", "-negate"); }
void BM_NegativeVariationBesideNegate(benchmark::State& s) { Convert(s, "negative 0", "-negate"); }
void BM_WatermarkBesideNegate(benchmark::State& s) { Convert(s, "watermark 3", "-negate"); }

#define ZT_PAIRED(name) BENCHMARK(name)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime()
ZT_PAIRED(BM_PairedLanczos3Quarter);
ZT_PAIRED(BM_PairedLanczos3Double);
ZT_PAIRED(BM_PairedMitchellQuarter);
ZT_PAIRED(BM_PairedMitchellDouble);
ZT_PAIRED(BM_PairedNearestQuarter);
ZT_PAIRED(BM_PairedNearestDouble);
ZT_PAIRED(BM_PairedRemoveRgbNoise);
ZT_PAIRED(BM_PairedEllipticLight);
ZT_PAIRED(BM_ColorGlowBesideNegate);
ZT_PAIRED(BM_NegativeVariationBesideNegate);
ZT_PAIRED(BM_WatermarkBesideNegate);

}  // namespace
