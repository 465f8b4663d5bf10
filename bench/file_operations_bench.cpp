// The browser's file operations over 100 photographs of 4000 x 3000, as whole processes,
// paired and interleaved with their peers at default threads:
// - "Rotate Marked Files" (every file marked clockwise) against a shell loop running
//   "jpegtran -copy all -rotate 90" once per file;
// - converting 100 PNGs to JPEG at quality 85 against a loop of "vips copy in.png out.jpg[Q=85]",
//   and (reported, no target) against "mogrify -format jpg -quality 85";
// - (reported, no peer) "Print Files.." drawing the contact sheets of the 100 JPEGs, 5 by 4 to
//   an A4 page at 200 dpi.
// The JPEGs are 4:2:2 (whole MCUs both ways up) with EXIF and an EXIF thumbnail, as from a
// camera. Before timing, one turned file is checked pixel for pixel against jpegtran's, and
// the sizes and PSNR of both sides' conversions are reported beside the times.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench_support.h"
#include "imaging/ie_bitmap.h"
#include "paired_bench.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 100;
constexpr int kQuality = 85;

std::string Q(const std::string& path) { return "'" + path + "'"; }

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

struct TInputs {
    std::string root, jpegs, pngs, peerJpegs, oursOut, peerOut;
    std::string error;
    bool rotatedEqual = false;
    double oursPsnr = 0, peerPsnr = 0, oursKb = 0, peerKb = 0;
};

void Recreate(const std::string& folder) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::create_directories(folder, ignored);
}

double Psnr(const std::string& picture, const std::string& reference) {
    // compare writes its measure to stderr.
    return std::atof(CommandOutput("compare -metric PSNR " + Q(picture) + " " + Q(reference) + " null: 2>&1").c_str());
}

const TInputs& Inputs() {
    static const TInputs inputs = [] {
        TInputs in;
        in.root = BenchFolder();
        const std::string ppm = in.root + "/photo.ppm", jpg = in.root + "/photo.jpg", png = in.root + "/photo.png";
        std::unique_ptr<TIEBitmap> photo = MakePhotoLikePicture(4000, 3000);
        if (!WritePpm(*photo, ppm) ||
            !Shell("cjpeg -quality 92 -sample 2x1 -outfile " + Q(jpg) + " " + Q(ppm) +
                   " && convert " + Q(jpg) + " -thumbnail 160x120 " + Q(in.root + "/thumb.jpg") +
                   " && exiftool -q -overwrite_original -Make=Zarvo -Artist=Bench '-ThumbnailImage<=" + in.root +
                   "/thumb.jpg' " + Q(jpg) + " && vips copy " + Q(ppm) + " " + Q(png))) {
            in.error = "cannot make the photographs (cjpeg, ImageMagick, exiftool, vips)";
            return in;
        }
        std::remove(ppm.c_str());
        in.jpegs = in.root + "/jpegs";
        in.pngs = in.root + "/pngs";
        in.peerJpegs = in.root + "/peer_jpegs";
        in.oursOut = in.root + "/ours_out";
        in.peerOut = in.root + "/peer_out";
        for (const std::string& folder : {in.jpegs, in.pngs, in.peerJpegs, in.oursOut, in.peerOut}) Recreate(folder);
        std::error_code error;
        for (int i = 0; i < kFiles; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "/p%03d", i);
            fs::copy_file(jpg, in.jpegs + name + ".jpg", error);
            // The PNGs are only read: one file under a hundred names.
            if (!error) fs::create_hard_link(png, in.pngs + name + ".png", error);
            if (error) {
                in.error = "cannot copy the photographs: " + error.message();
                return in;
            }
        }
        // Once: our turn against jpegtran's, and our conversion against vips' at one quality.
        const std::string check = in.root + "/check", checkOut = in.root + "/check_out";
        Recreate(check);
        Recreate(checkOut);
        fs::copy_file(jpg, check + "/a.jpg", error);
        fs::create_hard_link(png, check + "/a.png", error);
        in.rotatedEqual =
            Shell(std::string(ZT_FILE_OPERATIONS_DRIVER) + " rotate " + Q(check)) &&
            Shell("jpegtran -copy all -rotate 90 " + Q(jpg) + " > " + Q(checkOut + "/peer.jpg")) &&
            CommandOutput("djpeg -pnm " + Q(check + "/a.jpg") + " | md5sum") ==
                CommandOutput("djpeg -pnm " + Q(checkOut + "/peer.jpg") + " | md5sum");
        if (Shell(std::string(ZT_FILE_OPERATIONS_DRIVER) + " convert " + Q(check) + " " + Q(checkOut) + " " +
                  std::to_string(kQuality)) &&
            Shell("vips copy " + Q(png) + " " + Q(checkOut + "/vips.jpg[Q=" + std::to_string(kQuality) + "]"))) {
            in.oursKb = fs::file_size(checkOut + "/a.jpg", error) / 1024.0;
            in.peerKb = fs::file_size(checkOut + "/vips.jpg", error) / 1024.0;
            in.oursPsnr = Psnr(checkOut + "/a.jpg", png);
            in.peerPsnr = Psnr(checkOut + "/vips.jpg", png);
        }
        fs::remove_all(check, error);
        fs::remove_all(checkOut, error);
        return in;
    }();
    return inputs;
}

bool Ready(benchmark::State& state, const char* peer, const char* versionQuery) {
    if (!HaveProgram(versionQuery) || !HaveProgram("cjpeg -version") || !HaveProgram("djpeg -version") ||
        !HaveProgram("exiftool -ver") || !HaveProgram("convert --version") || !HaveProgram("vips --version")) {
        state.SkipWithError((std::string(peer) + ", cjpeg, djpeg, exiftool, ImageMagick or vips is not installed").c_str());
        return false;
    }
    if (!Inputs().error.empty()) {
        state.SkipWithError(Inputs().error.c_str());
        return false;
    }
    return true;
}

// A shell loop over the files of a folder.
std::string Bash(const std::string& script) { return "bash -c " + Q(script); }

void BM_RotateMarkedFilesVsJpegtran(benchmark::State& state) {
    if (!Ready(state, "jpegtran", "jpegtran -version")) return;
    const TInputs& in = Inputs();
    if (!in.rotatedEqual) {
        state.SkipWithError("our turn differs from jpegtran's");
        return;
    }
    const std::string ours = std::string(ZT_FILE_OPERATIONS_DRIVER) + " rotate " + Q(in.jpegs);
    const std::string peer = Bash("for f in \"" + in.jpegs + "\"/*.jpg; do jpegtran -copy all -rotate 90 \"$f\" > \"" +
                                  in.peerJpegs + "/${f##*/}\" || exit 1; done");
    RunPairedCommands(state, ours, peer, "jpegtran");
}
BENCHMARK(BM_RotateMarkedFilesVsJpegtran)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

void PairedConvert(benchmark::State& state, const char* peerName, const std::string& peer) {
    const TInputs& in = Inputs();
    const std::string ours = std::string(ZT_FILE_OPERATIONS_DRIVER) + " convert " + Q(in.pngs) + " " +
                             Q(in.oursOut) + " " + std::to_string(kQuality);
    // Each run starts from empty destinations, so that no name is taken.
    RunPaired(
        state,
        [&] {
            Recreate(in.oursOut);
            return RunSeconds(ours);
        },
        [&] {
            Recreate(in.peerOut);
            return RunSeconds(peer);
        },
        peerName);
    state.counters["ours_kb"] = in.oursKb;
    state.counters["vips_kb"] = in.peerKb;
    state.counters["ours_psnr"] = in.oursPsnr;
    state.counters["vips_psnr"] = in.peerPsnr;
}

void BM_ConvertFilesVsVips(benchmark::State& state) {
    if (!Ready(state, "vips", "vips --version")) return;
    const TInputs& in = Inputs();
    PairedConvert(state, "vips",
                  Bash("for f in \"" + in.pngs + "\"/*.png; do b=${f##*/}; vips copy \"$f\" \"" + in.peerOut +
                       "/${b%.png}.jpg[Q=" + std::to_string(kQuality) + "]\" || exit 1; done"));
}
BENCHMARK(BM_ConvertFilesVsVips)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_ConvertFilesVsMogrify(benchmark::State& state) {
    if (!Ready(state, "mogrify", "mogrify --version")) return;
    const TInputs& in = Inputs();
    PairedConvert(state, "mogrify",
                  "mogrify -path " + Q(in.peerOut) + " -format jpg -quality " + std::to_string(kQuality) + " " +
                      Q(in.pngs) + "/*.png");
}
BENCHMARK(BM_ConvertFilesVsMogrify)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_ContactSheets100(benchmark::State& state) {
    if (!Ready(state, "cjpeg", "cjpeg -version")) return;
    const std::string ours = std::string(ZT_FILE_OPERATIONS_DRIVER) + " sheet " + Q(Inputs().jpegs) + " 5 4";
    for (auto _ : state) {
        const double s = RunSeconds(ours);
        if (s < 0) {
            state.SkipWithError("the driver failed");
            return;
        }
        state.SetIterationTime(s);
    }
}
BENCHMARK(BM_ContactSheets100)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
