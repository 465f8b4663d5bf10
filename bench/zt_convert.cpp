// "zt_convert in out": loads a picture and saves it by the output's extension through
// TImvoraIO, as one whole process, so that benchmarks can time it the same way as
// ImageMagick's "convert in out". Exit status 1 when the load or the save failed.
#include "codecs/register_codecs.h"
#include "io/image_pack.h"
#include "io/imvora_io.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    RegisterAllCodecs();
    StartUpImagePack();
    TImvoraIO io;
    io.LoadFromFile(argv[1]);
    if (io.Aborting()) return 1;
    io.SaveToFile(argv[2]);
    return io.Aborting() ? 1 : 0;
}
