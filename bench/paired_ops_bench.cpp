// The heavy picture operations and codecs as whole processes (start, load, operation, save,
// exit), each paired with its peer program on the same files in the same run: zt_convert
// for ours against libvips' "vips" and OpenJPEG's opj_decompress / opj_compress, and
// zt_jpeg_codec against libjpeg's cjpeg and djpeg. Every benchmark runs both sides
// interleaved, the order alternating per round, and reports the median and fastest run of
// each side, the median of the per-pair ratios ours / peer's (below 1 is faster) and, in
// its label, the machine's load when the pair ended. Peers run twice: with one thread
// (VIPS_CONCURRENCY=1, -threads 1) and with their default threads (vips) or as many threads
// as cores (OpenJPEG); the label says which. One pair alone, e.g. the bicubic rotation
// against vips with its default threads:
//   zt_paired_ops_bench --benchmark_filter='Rotate/Bicubic_10/0'
//
// The picture is the photo-like 6000 x 4000 one; pictures are read from and written to
// binary PPM unless the format is what is measured, so that both sides pay the same for the
// files around the operation.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "bench_support.h"
#include "imaging/ie_bitmap.h"
#include "io/image_pack.h"
#include "io/imvora_io.h"
#include "paired_bench.h"

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;
constexpr int kRounds = 5;

std::string Q(const std::string& s) { return "'" + s + "'"; }

// The input files, made on first use: the picture as PPM, and as JPEG and JP2 written by
// the component with its default options (quality 86 4:2:0; lossless).
struct TInputs {
    std::string ppm, jpg, jp2;
    bool ok = false;
    TInputs() {
        StartUpImagePack();
        std::unique_ptr<TIEBitmap> photo = MakePhotoLikePicture(kWidth, kHeight);
        ppm = BenchFolder() + "/photo.ppm";
        jpg = BenchFolder() + "/photo.jpg";
        jp2 = BenchFolder() + "/photo.jp2";
        if (!WritePpm(*photo, ppm)) return;
        TImvoraIO io;
        io.IEBitmap()->Assign(photo.get());
        io.SaveToFile(jpg);
        if (io.Aborting()) return;
        io.SaveToFile(jp2);
        ok = !io.Aborting();
    }
};

const TInputs& Inputs() {
    static const TInputs inputs;
    return inputs;
}

std::string Ours(const std::string& in, const std::string& outName, const std::string& operation) {
    return Q(ZT_CONVERT) + " " + Q(in) + " " + Q(BenchFolder() + "/" + outName) + (operation.empty() ? "" : " ") +
           operation;
}

std::string Cores() { return std::to_string(std::max(1u, std::thread::hardware_concurrency())); }

// The machine's load over the last one and five minutes, as whole-process timings follow it.
std::string Load() {
    std::ifstream load("/proc/loadavg");
    std::string one, five;
    load >> one >> five;
    return "load " + one + " " + five;
}

// Runs the pair when the peer program is there; the label names the threads of both sides.
void Paired(benchmark::State& state, const std::string& peerProgram, const std::string& ours, const std::string& peer,
            const std::string& peerName, const std::string& label) {
    if (!HaveProgram(peerProgram)) {
        state.SkipWithError(("the peer is not installed: " + peerProgram).c_str());
        return;
    }
    if (!Inputs().ok) {
        state.SkipWithError("cannot write the input files");
        return;
    }
    RunPairedCommands(state, ours + " >/dev/null", peer + " >/dev/null 2>&1", peerName);
    state.SetLabel(label + ", machine of " + Cores() + " cores, " + Load());
}

// ---- against vips: range(0) 1 runs vips with one thread, 0 with its default ----

std::string Vips(const benchmark::State& state) { return state.range(0) == 1 ? "VIPS_CONCURRENCY=1 vips " : "vips "; }
std::string VipsLabel(const benchmark::State& state) {
    return state.range(0) == 1 ? "vips 1 thread" : "vips default threads";
}

void PairedVips(benchmark::State& state, const std::string& ours, const std::string& vipsArgs) {
    Paired(state, "vips --version", ours, Vips(state) + vipsArgs, "vips", VipsLabel(state));
}

// Resample with our filter and vips' kernel of the same shape to scale x the picture.
void BM_Paired_Resample(benchmark::State& state, double scale, const char* filter, const char* kernel) {
    const int32_t w = static_cast<int32_t>(std::lround(kWidth * scale)), h = static_cast<int32_t>(std::lround(kHeight * scale));
    char scaleText[32];
    std::snprintf(scaleText, sizeof scaleText, "%g", scale);
    PairedVips(state,
               Ours(Inputs().ppm, "ours.ppm",
                    "resample " + std::to_string(w) + " " + std::to_string(h) + " " + filter),
               "resize " + Q(Inputs().ppm) + " " + Q(BenchFolder() + "/peer.ppm") + " " + scaleText + " --kernel " +
                   kernel);
}

void BM_Paired_Rotate(benchmark::State& state, const char* interpolation) {
    PairedVips(state, Ours(Inputs().ppm, "ours.ppm", std::string("rotate 10 ") + interpolation),
               "rotate " + Q(Inputs().ppm) + " " + Q(BenchFolder() + "/peer.ppm") + " 10 --interpolate " + interpolation);
}

// Our Blur's kernel is exp(-x² / 2r²): vips' Gaussian of sigma r.
void BM_Paired_Blur(benchmark::State& state, int32_t radius) {
    PairedVips(state, Ours(Inputs().ppm, "ours.ppm", "blur " + std::to_string(radius)),
               "gaussblur " + Q(Inputs().ppm) + " " + Q(BenchFolder() + "/peer.ppm") + " " + std::to_string(radius));
}

// The JPEG decoded and written as PPM.
void BM_Paired_JpegLoad(benchmark::State& state) {
    PairedVips(state, Ours(Inputs().jpg, "ours.ppm", ""),
               "jpegload " + Q(Inputs().jpg) + " " + Q(BenchFolder() + "/peer.ppm"));
}

// The PPM encoded as PNG at zlib level 6 with one row filter (our PNG_FILTER 0, 1, 2) or
// libpng's adaptive choice among all five (3).
void BM_Paired_PngSave(benchmark::State& state, int32_t filter) {
    static const char* const kVipsFilters[] = {"none", "sub", "paeth", "all"};
    PairedVips(state,
               Ours(Inputs().ppm, "ours.png", "PNG_COMPRESSION=6 PNG_FILTER=" + std::to_string(filter)),
               "pngsave " + Q(Inputs().ppm) + " " + Q(BenchFolder() + "/peer.png") + " --compression 6 --filter " +
                   kVipsFilters[filter]);
}

// ---- the JPEG codec against libjpeg's own programs with the same settings ----

// Our side is zt_jpeg_codec: the same reader and writer routines as zt_convert's load and
// save, in a program that, like cjpeg and djpeg, loads nothing but what the codec needs.
// Before timing, its output must equal zt_convert's byte for byte, so that the lean program
// measures exactly the component's work.
std::string Codec(const std::string& in, const std::string& outName) {
    return Q(ZT_JPEG_CODEC) + " " + Q(in) + " " + Q(BenchFolder() + "/" + outName);
}

bool SameAsComponent(benchmark::State& state, const std::string& in, const std::string& ext) {
    const std::string lean = BenchFolder() + "/lean." + ext, full = BenchFolder() + "/full." + ext;
    if (std::system((Codec(in, "lean." + ext) + " && " + Ours(in, "full." + ext, "") + " && cmp -s " + Q(lean) +
                     " " + Q(full))
                        .c_str()) == 0) {
        std::remove(lean.c_str());
        std::remove(full.c_str());
        return true;
    }
    state.SkipWithError("zt_jpeg_codec does not write what zt_convert writes");
    return false;
}

// The JPEG decoded and written as PPM, against djpeg.
void BM_Paired_JpegDecodeVsDjpeg(benchmark::State& state) {
    if (Inputs().ok && !SameAsComponent(state, Inputs().jpg, "ppm")) return;
    Paired(state, "djpeg -version", Codec(Inputs().jpg, "ours.ppm"),
           "djpeg -outfile " + Q(BenchFolder() + "/peer.ppm") + " " + Q(Inputs().jpg), "djpeg", "djpeg");
}

// The PPM encoded with the component's defaults (quality 86, 4:2:0, integer DCT, standard
// Huffman tables), against cjpeg told the same.
void BM_Paired_JpegEncodeVsCjpeg(benchmark::State& state) {
    if (Inputs().ok && !SameAsComponent(state, Inputs().ppm, "jpg")) return;
    Paired(state, "cjpeg -version", Codec(Inputs().ppm, "ours.jpg"),
           "cjpeg -quality 86 -sample 2x2 -dct int -outfile " + Q(BenchFolder() + "/peer.jpg") + " " +
               Q(Inputs().ppm),
           "cjpeg", "cjpeg");
}

// The PPM encoded at quality 90 with the component's other defaults (4:2:0, slow integer
// DCT, standard Huffman tables), against cjpeg with its own defaults, which are the same.
void BM_Paired_JpegEncodeQuality90VsCjpeg(benchmark::State& state) {
    if (Inputs().ok && !SameAsComponent(state, Inputs().ppm, "jpg")) return;
    Paired(state, "cjpeg -version", Codec(Inputs().ppm, "ours.jpg") + " JPEG_QUALITY=90",
           "cjpeg -quality 90 -outfile " + Q(BenchFolder() + "/peer.jpg") + " " + Q(Inputs().ppm), "cjpeg",
           "cjpeg");
    state.SetLabel("cjpeg -quality 90, " + Load());
}

// Both peer settings, the rounds, our time as the iteration's.
void PairedRuns(benchmark::internal::Benchmark* b) {
    b->Arg(1)->Arg(0)->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);
}
#define ZT_VIPS_PAIR(...) BENCHMARK_CAPTURE(__VA_ARGS__)->Apply(PairedRuns)

ZT_VIPS_PAIR(BM_Paired_Resample, Lanczos3_Quarter, 0.25, "lanczos3", "lanczos3");
ZT_VIPS_PAIR(BM_Paired_Resample, Lanczos3_Double, 2.0, "lanczos3", "lanczos3");
ZT_VIPS_PAIR(BM_Paired_Resample, Triangle_Quarter, 0.25, "triangle", "linear");
ZT_VIPS_PAIR(BM_Paired_Resample, Triangle_Double, 2.0, "triangle", "linear");
ZT_VIPS_PAIR(BM_Paired_Rotate, Bilinear_10, "bilinear");
ZT_VIPS_PAIR(BM_Paired_Rotate, Bicubic_10, "bicubic");
ZT_VIPS_PAIR(BM_Paired_Blur, Radius_5, 5);
ZT_VIPS_PAIR(BM_Paired_Blur, Radius_20, 20);
BENCHMARK(BM_Paired_JpegLoad)->Apply(PairedRuns);
BENCHMARK(BM_Paired_JpegDecodeVsDjpeg)->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Paired_JpegEncodeVsCjpeg)->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Paired_JpegEncodeQuality90VsCjpeg)->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);
ZT_VIPS_PAIR(BM_Paired_PngSave, Level6_None, 0);
ZT_VIPS_PAIR(BM_Paired_PngSave, Level6_Sub, 1);
ZT_VIPS_PAIR(BM_Paired_PngSave, Level6_Paeth, 2);
ZT_VIPS_PAIR(BM_Paired_PngSave, Level6_All, 3);

// ---- against OpenJPEG's programs: range(0) 1 gives them -threads 1, 0 the core count ----

std::string OpjThreads(const benchmark::State& state) { return state.range(0) == 1 ? "1" : Cores(); }

void BM_Paired_Jp2Load(benchmark::State& state) {
    Paired(state, "command -v opj_decompress", Ours(Inputs().jp2, "ours.ppm", ""),
           "opj_decompress -i " + Q(Inputs().jp2) + " -o " + Q(BenchFolder() + "/peer.ppm") + " -threads " +
               OpjThreads(state),
           "opj", "opj -threads " + OpjThreads(state));
}

void BM_Paired_Jp2Save(benchmark::State& state) {
    Paired(state, "command -v opj_compress", Ours(Inputs().ppm, "ours.jp2", ""),
           "opj_compress -i " + Q(Inputs().ppm) + " -o " + Q(BenchFolder() + "/peer.jp2") + " -threads " +
               OpjThreads(state),
           "opj", "opj -threads " + OpjThreads(state));
}

BENCHMARK(BM_Paired_Jp2Load)->Apply(PairedRuns);
BENCHMARK(BM_Paired_Jp2Save)->Apply(PairedRuns);

}  // namespace
