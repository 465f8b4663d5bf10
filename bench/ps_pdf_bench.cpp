// A 6000 x 4000 photo-like 24-bit picture saved through TImvoraIO as PostScript (run-length
// and DCT) and as PDF (raw and DCT), each as a whole process (zt_convert beside this
// program, loading a binary PPM and saving) against peers that write the same document
// from the same picture:
// - PostScript against netpbm's "pnmtops -level 2 -rle" (from the PPM) and against
//   Ghostscript's ps2write (from a PDF of the picture made once by tiff2pdf);
// - PDF against libtiff's tiff2pdf (from an uncompressed TIFF made once by ImageMagick),
//   uncompressed and with "-j".
// Ours and the peer's run in pairs whose order alternates; each benchmark reports the
// median of the per-pair time ratios (ours / peer's) with both medians in milliseconds.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include "codecs/register_codecs.h"
#include "imaging/ie_bitmap.h"
#include "io/image_pack.h"
#include "io/imvora_io.h"
#include "paired_bench.h"

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;

std::string Q(const std::string& s) { return "'" + s + "'"; }

// in.ppm, in.tif and in.pdf of one picture, made on first use.
struct TInputs {
    std::string ppm, tif, pdf;
    bool ok = false;
};

const TInputs& Inputs() {
    static TInputs inputs;
    static std::once_flag made;
    std::call_once(made, [] {
        inputs.ppm = BenchFolder() + "/in.ppm";
        inputs.tif = BenchFolder() + "/in.tif";
        inputs.pdf = BenchFolder() + "/in.pdf";
        RegisterAllCodecs();
        StartUpImagePack();
        TImvoraIO io;
        io.IEBitmap()->Assign(MakePhotoLikePicture(kWidth, kHeight).get());
        io.SaveToFile(inputs.ppm);
        inputs.ok = !io.Aborting() &&
                    std::system(("convert " + Q(inputs.ppm) + " -compress none " + Q(inputs.tif)).c_str()) == 0 &&
                    std::system(("tiff2pdf -o " + Q(inputs.pdf) + " " + Q(inputs.tif)).c_str()) == 0;
    });
    return inputs;
}

std::string Ours(const std::string& out, const std::string& settings) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    return Q(self + "/zt_convert") + " " + Q(Inputs().ppm) + " " + Q(BenchFolder() + "/" + out) + " " + settings;
}

std::string PnmToPs() { return "pnmtops -level 2 -rle " + Q(Inputs().ppm) + " > " + Q(BenchFolder() + "/peer.ps"); }
std::string GsPs2Write() {
    return "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ps2write -sOutputFile=" + Q(BenchFolder() + "/peer-gs.ps") + " " +
           Q(Inputs().pdf);
}
std::string Tiff2Pdf(const std::string& options) {
    return "tiff2pdf " + options + " -o " + Q(BenchFolder() + "/peer.pdf") + " " + Q(Inputs().tif);
}

void Register(const char* name, const std::string& out, const std::string& settings,
              std::string (*peer)(), const char* peerName) {
    benchmark::RegisterBenchmark(name, [=](benchmark::State& state) {
        if (!Inputs().ok) {
            state.SkipWithError("the input files could not be made (convert, tiff2pdf)");
            return;
        }
        RunPairedCommands(state, Ours(out, settings), peer(), peerName);
    })->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
}

[[maybe_unused]] const bool gRegistered = [] {
    Register("BM_PairedPsRunLength_vs_pnmtops", "ours.ps", "PS_COMPRESSION=0", PnmToPs, "pnmtops");
    Register("BM_PairedPsRunLength_vs_gs", "ours.ps", "PS_COMPRESSION=0", GsPs2Write, "gs");
    Register("BM_PairedPsDct_vs_pnmtops", "ours.ps", "PS_COMPRESSION=3", PnmToPs, "pnmtops");
    Register("BM_PairedPsDct_vs_gs", "ours.ps", "PS_COMPRESSION=3", GsPs2Write, "gs");
    Register("BM_PairedPdfRaw_vs_tiff2pdf", "ours.pdf", "PDF_COMPRESSION=0", [] { return Tiff2Pdf(""); }, "tiff2pdf");
    Register("BM_PairedPdfDct_vs_tiff2pdf", "ours.pdf", "PDF_COMPRESSION=4", [] { return Tiff2Pdf("-j"); },
             "tiff2pdf");
    return true;
}();

}  // namespace
