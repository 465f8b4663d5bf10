// One adjustment-engine operation as a whole process, for the paired comparisons with libvips:
//   zt_be_driver maplut lut.ppm in.ppm out.ppm   (ApplyChannelTables, the LUT's red, green
//                                                  and blue rows as the channel tables)
//   zt_be_driver conv <preset> in.ppm out.ppm    (Convolve5x5 with a preset kernel)
//   zt_be_driver hist in.ppm out.txt             (ComputeBeHistogram, the luminance counts)
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bitmap_ppm.h"
#include "effects/be_histogram.h"
#include "effects/bitmap_editor.h"

int main(int argc, char** argv) {
    const std::string op = argc > 1 ? argv[1] : "";
    if (!((op == "maplut" || op == "conv") && argc == 5) && !(op == "hist" && argc == 4)) {
        std::fprintf(stderr, "usage: zt_be_driver maplut lut.ppm | conv <preset> | hist  in.ppm out\n");
        return 2;
    }
    const std::string in = op == "hist" ? argv[2] : argv[3];
    TBitmap bitmap;
    if (!ReadPpm(in, bitmap)) {
        std::fprintf(stderr, "cannot read %s\n", in.c_str());
        return 1;
    }
    const TRect whole{0, 0, bitmap.Width(), bitmap.Height()};
    Tbitmapeditor editor;
    if (op == "hist") {
        TbeHistogram histogram;
        ComputeBeHistogram(histogram, &bitmap, whole);
        std::ofstream out(argv[3]);
        for (const auto& level : histogram.Counts) out << level[4] << "\n";
        return out ? 0 : 1;
    }
    if (op == "maplut") {
        TBitmap lut;
        if (!ReadPpm(argv[2], lut) || lut.Width() != 256 || lut.Height() != 1) {
            std::fprintf(stderr, "the LUT must be a 256 x 1 PPM\n");
            return 1;
        }
        TbeChannelTables tables;
        TbeTable master;
        Tbitmapeditor::BuildIdentityTable(master);
        Tbitmapeditor::BuildIdentityTable(tables[3]);
        for (int i = 0; i < 256; ++i)
            for (int k = 0; k < 3; ++k) tables[k][i] = lut.ScanLine(0)[3 * i + k];
        editor.ApplyChannelTables(tables, master, &bitmap, whole, TbeChannelTableMode::PerChannel);
    } else {
        editor.ApplyPresetConvolution(&bitmap, whole, std::atoi(argv[2]));
    }
    return WritePpm(bitmap, argv[4]) ? 0 : 1;
}
