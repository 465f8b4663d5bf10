// Distortions, gradients and tone operations of the pixel library on a 6000 x 4000
// photo-like picture, each beside its peer as whole processes that read and write the same
// PPM file (zt_effects_driver for ours), paired and interleaved by RunPairedCommands; the
// peers run with their default threads. Targets: at or below the peer.
// - Rotate (nearest) and RotateInterpolated 10° with Enlarge against "vips rotate 350" (−10°) with
//   the nearest and bilinear interpolators; Skew 20° against "vips affine" of the shear.
// - Whirlpool 90° against "convert -swirl 90", WaveDistort against "convert -wave 10x100",
//   Spray 3 against "convert -spread 3".
// - FillMultiGradient of four stops, linear and circular, against convert compositing a
//   same-size "gradient:" or "radial-gradient:" over the picture.
// - AutoLevelsPerChannel against "convert -channel RGB -contrast-stretch 0.22%x0.05%",
//   AdjustHueSaturation against "convert -modulate 110,120,105".
// - ApplyPhotoFilter (#85) against convert multiply-compositing a solid of its colour;
//   SepiaClassic against "convert -sepia-tone 80%"; ApplyGradientMap against "-clut".
// - Buttonize 40 against "convert -raise 40"; FlipHorizontal against "vips flip";
//   Tiles with four a side against "vips resize" then "vips replicate"; AddBorders against
//   "vips embed --extend white"; FisheyeDistort against "convert -distort Barrel".
// - RankFilter3x3 median, minimum and maximum against "vips rank 3 3" at 4, 0 and 8; Soften
//   100 against "vips conv" with the 3 x 3 mean; SharpenAdaptive against "vips sharpen";
//   GlassDisplace against "composite -displace 10x10"; the bevel's two steps against
//   "convert -shade 120x45"; RenderText (150 px, turned 30°, oversampled) against
//   "convert -annotate 30x30+500+500". RemoveNoise and RemoveJpegArtifacts are reported
//   beside "convert -despeckle", with no target.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "driver_pairs.h"

namespace {

void Paired(benchmark::State& state, const std::string& ours, const std::string& peer, const std::string& peerName,
            const std::string& peerCheck) {
    PairedDriver(state, ZT_EFFECTS_DRIVER, ours, peer, peerName, peerCheck);
}

void Vips(benchmark::State& state, const std::string& ours, const std::string& peer) {
    PairedDriverVips(state, ZT_EFFECTS_DRIVER, ours, peer);
}

void Convert(benchmark::State& state, const std::string& ours, const std::string& peer) {
    PairedDriverConvert(state, ZT_EFFECTS_DRIVER, ours, peer);
}

void BM_PairedRotate(benchmark::State& s) { Vips(s, "rotate 10", "rotate {in} {out} 350 --interpolate nearest"); }
void BM_PairedRotateInterpolated(benchmark::State& s) {
    Vips(s, "rotinterp 10", "rotate {in} {out} 350 --interpolate bilinear");
}
// tan 20° = 0.36397.
void BM_PairedSkew(benchmark::State& s) { Vips(s, "skew 20", "affine {in} {out} '1 0.36397 0 1' --interpolate bilinear"); }
void BM_PairedWhirlpool(benchmark::State& s) { Convert(s, "whirl 90", "-swirl 90"); }
void BM_PairedWave(benchmark::State& s) { Convert(s, "wave 10", "-wave 10x100"); }
void BM_PairedSpray(benchmark::State& s) { Convert(s, "spray 3", "-spread 3"); }
void BM_PairedLinearGradient(benchmark::State& s) {
    Convert(s, "gradient 0", "\\( -size 6000x4000 gradient:orange-navy \\) -composite");
}
void BM_PairedCircularGradient(benchmark::State& s) {
    Convert(s, "gradient 1", "\\( -size 6000x4000 radial-gradient:orange-navy \\) -composite");
}
void BM_PairedAutoLevels(benchmark::State& s) {
    Convert(s, "autolevels 100", "-channel RGB -contrast-stretch 0.22%x0.05%");
}
void BM_PairedHueSaturation(benchmark::State& s) { Convert(s, "huesat 0", "-modulate 110,120,105"); }
void BM_PairedPhotoFilter(benchmark::State& s) {
    Convert(s, "photofilter 27", "\\( -size 6000x4000 'xc:rgb(255,195,161)' \\) -compose multiply -composite");
}
void BM_PairedSepia(benchmark::State& s) { Convert(s, "sepia 0", "-sepia-tone 80%"); }
void BM_PairedGradientMap(benchmark::State& s) {
    Convert(s, "gradmap 0", "\\( -size 1x256 gradient:navy-orange \\) -clut");
}
void BM_PairedButtonize(benchmark::State& s) { Convert(s, "buttonize 40", "-raise 40"); }
void BM_PairedFlipHorizontal(benchmark::State& s) { Vips(s, "flip 0", "flip {in} {out} horizontal"); }
void BM_PairedTiles(benchmark::State& s) {
    const std::string small = "'" + BenchFolder() + "/effects_tile.v'";
    Vips(s, "tiles 4", "resize {in} " + small + " 0.25 && vips replicate " + small + " {out} 4 4");
}
void BM_PairedAddBorders(benchmark::State& s) {
    Vips(s, "borders 100", "embed {in} {out} 100 100 6200 4200 --extend white");
}
void BM_PairedFisheye(benchmark::State& s) { Convert(s, "fisheye 0.3", "-distort Barrel '0.0 0.0 0.2'"); }

void BM_PairedRankMedian(benchmark::State& s) { Vips(s, "rank 0", "rank {in} {out} 3 3 4"); }
void BM_PairedRankMinimum(benchmark::State& s) { Vips(s, "rank 1", "rank {in} {out} 3 3 0"); }
void BM_PairedRankMaximum(benchmark::State& s) { Vips(s, "rank 2", "rank {in} {out} 3 3 8"); }
void BM_PairedSoften(benchmark::State& s) {
    const std::string mask = BenchFolder() + "/mean3x3.mat";
    if (FILE* f = std::fopen(mask.c_str(), "w")) {
        std::fputs("3 3 9 0\n1 1 1\n1 1 1\n1 1 1\n", f);
        std::fclose(f);
    }
    Vips(s, "soften 100", "conv {in} {out} '" + mask + "' --precision integer");
}
void BM_PairedSharpenAdaptive(benchmark::State& s) { Vips(s, "sharpen 50", "sharpen {in} {out}"); }
void BM_PairedGlass(benchmark::State& s) {
    Paired(s, "glass 10", "composite -displace 10x10 {in} {in} {out}", "composite", "convert -version");
}
void BM_PairedBevel(benchmark::State& s) { Convert(s, "bevel 5", "-shade 120x45"); }
void BM_PairedText(benchmark::State& s) {
    Convert(s, "text 150", "-fill yellow -font DejaVu-Sans -pointsize 150 -annotate 30x30+500+500 'Zarvo Trelvane'");
}
void BM_PairedRemoveNoise(benchmark::State& s) { Convert(s, "removenoise 0", "-despeckle"); }
void BM_PairedJpegArtifacts(benchmark::State& s) { Convert(s, "jpegartifacts 0", "-despeckle"); }

#define ZT_PAIRED(name) BENCHMARK(name)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime()
ZT_PAIRED(BM_PairedRotate);
ZT_PAIRED(BM_PairedRotateInterpolated);
ZT_PAIRED(BM_PairedSkew);
ZT_PAIRED(BM_PairedWhirlpool);
ZT_PAIRED(BM_PairedWave);
ZT_PAIRED(BM_PairedSpray);
ZT_PAIRED(BM_PairedLinearGradient);
ZT_PAIRED(BM_PairedCircularGradient);
ZT_PAIRED(BM_PairedAutoLevels);
ZT_PAIRED(BM_PairedHueSaturation);
ZT_PAIRED(BM_PairedPhotoFilter);
ZT_PAIRED(BM_PairedSepia);
ZT_PAIRED(BM_PairedGradientMap);
ZT_PAIRED(BM_PairedButtonize);
ZT_PAIRED(BM_PairedFlipHorizontal);
ZT_PAIRED(BM_PairedTiles);
ZT_PAIRED(BM_PairedAddBorders);
ZT_PAIRED(BM_PairedFisheye);
ZT_PAIRED(BM_PairedRankMedian);
ZT_PAIRED(BM_PairedRankMinimum);
ZT_PAIRED(BM_PairedRankMaximum);
ZT_PAIRED(BM_PairedSoften);
ZT_PAIRED(BM_PairedSharpenAdaptive);
ZT_PAIRED(BM_PairedGlass);
ZT_PAIRED(BM_PairedBevel);
ZT_PAIRED(BM_PairedText);
ZT_PAIRED(BM_PairedRemoveNoise);
ZT_PAIRED(BM_PairedJpegArtifacts);

}  // namespace
