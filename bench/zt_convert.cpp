// "zt_convert in out [KEY=VALUE ...]": loads a picture and saves it by the output's
// extension through TImvoraIO, as one whole process, so that benchmarks can time it the
// same way as a peer tool. The KEY=VALUE pairs set saving parameters by their names
// (PS_COMPRESSION=3, ...) between the load and the save. Exit status 1 when the load or
// the save failed, 2 for a bad command line.
#include <string>

#include "codecs/register_codecs.h"
#include "io/image_pack.h"
#include "io/imvora_io.h"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    RegisterAllCodecs();
    StartUpImagePack();
    TImvoraIO io;
    io.LoadFromFile(argv[1]);
    if (io.Aborting()) return 1;
    for (int i = 3; i < argc; ++i) {
        const std::string setting = argv[i];
        const size_t eq = setting.find('=');
        if (eq == std::string::npos) return 2;
        io.Params().SetPropertyByName(setting.substr(0, eq), setting.substr(eq + 1));
    }
    io.SaveToFile(argv[2]);
    return io.Aborting() ? 1 : 0;
}
