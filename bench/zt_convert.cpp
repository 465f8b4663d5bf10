// "zt_convert in out [OPERATION ARG...] [KEY=VALUE ...]": loads a picture, applies at most
// one operation of the processing component and saves it by the output's extension through
// TImvoraIO, as one whole process, so that benchmarks can time it the same way as a peer
// tool. The operations:
//   resample <width> <height> <filter>   filter: none, triangle, hermite, bell, bspline,
//                                        lanczos3, mitchell, nearest, linear, fastlinear,
//                                        bilinear, bicubic
//   rotate <degrees> bilinear|bicubic    anti-aliased, the picture grows to hold it all
//   blur <radius>
//   colors <count>                       ie8p with at most count colours (the quantizer)
// The KEY=VALUE pairs set saving parameters by their names (PS_COMPRESSION=3, ...) between
// the load and the save. Exit status 1 when the load, the operation or the save failed, 2 for
// a bad command line.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "codecs/register_codecs.h"
#include "imaging/ie_bitmap.h"
#include "imaging/imvora_proc.h"
#include "imaging/resample.h"
#include "io/image_pack.h"
#include "io/imvora_io.h"

namespace {

constexpr const char* kFilterNames[] = {"none",   "triangle", "hermite", "bell",       "bspline",  "lanczos3",
                                        "mitchell", "nearest", "linear", "fastlinear", "bilinear", "bicubic"};

bool ParseFilter(const std::string& name, TResampleFilter& filter) {
    for (size_t i = 0; i < std::size(kFilterNames); ++i) {
        if (name == kFilterNames[i]) {
            filter = static_cast<TResampleFilter>(i);
            return true;
        }
    }
    return false;
}

// Applies the operation args[0] with its arguments; false for an unknown one or bad
// arguments.
bool Apply(TIEBitmap& picture, const std::vector<std::string>& args) {
    TImvoraProc proc;
    proc.SetAttachedIEBitmap(&picture);
    const std::string& op = args[0];
    if (op == "resample" && args.size() == 4) {
        TResampleFilter filter;
        if (!ParseFilter(args[3], filter)) return false;
        proc.Resample(std::atoi(args[1].c_str()), std::atoi(args[2].c_str()), filter);
        return true;
    }
    if (op == "rotate" && args.size() == 3 && (args[2] == "bilinear" || args[2] == "bicubic")) {
        proc.Rotate(std::atof(args[1].c_str()), true, args[2] == "bilinear" ? 1 : 2);
        return true;
    }
    if (op == "blur" && args.size() == 2) {
        proc.Blur(std::atof(args[1].c_str()));
        return true;
    }
    if (op == "colors" && args.size() == 2) {
        TIEBitmap reduced(picture.Width(), picture.Height(), ie8p);
        reduced.SetQuantizeColors(std::atoi(args[1].c_str()));
        reduced.CopyConvertFrom(&picture);
        picture.Assign(&reduced);
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    std::vector<std::string> operation, settings;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        (arg.find('=') == std::string::npos && settings.empty() ? operation : settings).push_back(arg);
    }
    RegisterAllCodecs();
    StartUpImagePack();
    TImvoraIO io;
    io.LoadFromFile(argv[1]);
    if (io.Aborting()) return 1;
    if (!operation.empty() && !Apply(*io.IEBitmap(), operation)) {
        std::fprintf(stderr, "zt_convert: unknown operation or bad arguments\n");
        return 2;
    }
    for (const std::string& setting : settings) {
        const size_t eq = setting.find('=');
        if (eq == std::string::npos) return 2;
        io.Params().SetPropertyByName(setting.substr(0, eq), setting.substr(eq + 1));
    }
    io.SaveToFile(argv[2]);
    return io.Aborting() ? 1 : 0;
}
