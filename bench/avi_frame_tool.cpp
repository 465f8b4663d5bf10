// The decode the AVI benchmark times as a whole process: frame INDEX of an AVI file, its
// rows (24-bit, top row first) written to standard output.
//   zt_avi_frame FILE INDEX
#include <cstdio>
#include <cstdlib>

#include "imaging/ie_bitmap.h"
#include "io/imvora_io.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    TImvoraIO io;
    if (io.OpenAVIFile(argv[1]) == 0) return 1;
    io.LoadFrameFromAVI(std::atoi(argv[2]));
    if (io.Aborting()) return 1;
    TIEBitmap& frame = *io.IEBitmap();
    for (int32_t y = 0; y < frame.Height(); ++y)
        std::fwrite(frame.GetScanline(y), 3, static_cast<size_t>(frame.Width()), stdout);
    return 0;
}
