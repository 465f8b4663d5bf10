// One adjustment-engine operation as a whole process, for the paired comparisons with libvips:
//   zt_be_driver maplut lut.ppm in.ppm out.ppm   (ApplyChannelTables, the LUT's red, green
//                                                  and blue rows as the channel tables)
//   zt_be_driver conv <preset> in.ppm out.ppm    (Convolve5x5 with a preset kernel)
//   zt_be_driver hist in.ppm out.txt             (ComputeBeHistogram, the luminance counts)
//   zt_be_driver unsharp in.ppm out.ppm          (UnsharpMask radius 2, amount 1, threshold 3)
//   zt_be_driver mix in.ppm out.ppm              (MixChannels, offsets red +30, green -20, blue +10)
//   zt_be_driver maskmerge in.ppm processed.ppm out.ppm
//                                                (a brightness mask of in, processed merged
//                                                 back through it at full strength)
//   zt_be_driver writemask in.ppm mask.pgm       (the brightness mask as a PGM, for the peer)
//   zt_be_driver invert in.ppm out.ppm           (InvertColors: the merge's processed copy)
//   zt_be_driver quickfix in.ppm out.ppm         (QuickFix without the progress notice)
//   zt_be_driver dynrange in.ppm out.ppm         (ExpandDynamicRange as Auto Dynamic Range runs it)
//   zt_be_driver smartflash in.ppm out.ppm       (SmartFlash Normal as the one-click command runs it)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bitmap_ppm.h"
#include "effects/be_histogram.h"
#include "effects/be_mask.h"
#include "effects/bitmap_editor.h"

int main(int argc, char** argv) {
    const std::string op = argc > 1 ? argv[1] : "";
    if ((op == "quickfix" || op == "dynrange" || op == "smartflash") && argc == 4) {
        TBitmap bitmap;
        if (!ReadPpm(argv[2], bitmap)) return 1;
        const TRect all{0, 0, bitmap.Width() - 1, bitmap.Height() - 1};
        Tbitmapeditor editor;
        if (op == "quickfix")
            editor.QuickFix(&bitmap, all, false);
        else if (op == "dynrange")
            editor.ExpandDynamicRange(&bitmap, all, TbeDynamicRangeAmounts{}, TbeRangeStrength::Gentle,
                                      TbeStretchFirst::Yes, nullptr, -1);
        else
            editor.SmartFlash(&bitmap, all, 0, 150, std::min(7, std::max(1, (bitmap.Width() + bitmap.Height()) / 850)),
                              TbeChannelTableMode::PerChannel, 0, TBeMaskReduced::Yes);
        return WritePpm(bitmap, argv[3]) ? 0 : 1;
    }
    if ((op == "unsharp" || op == "mix" || op == "writemask" || op == "invert") && argc == 4) {
        TBitmap bitmap;
        if (!ReadPpm(argv[2], bitmap)) return 1;
        const TRect whole{0, 0, bitmap.Width(), bitmap.Height()};
        Tbitmapeditor editor;
        if (op == "writemask") {
            TBEMask mask;
            mask.BuildLuminanceMask(&bitmap, 0);
            std::ofstream out(argv[3], std::ios::binary);
            out << "P5\n" << mask.Width << " " << mask.Height << "\n255\n";
            for (const auto& row : mask.Mask) out.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
            return out ? 0 : 1;
        }
        if (op == "invert")
            editor.InvertColors(&bitmap, whole);
        else if (op == "unsharp")
            editor.UnsharpMask(&bitmap, whole, {.Radius = 2, .Amount = 1, .Threshold = 3});
        else
            editor.MixChannels(&bitmap, whole, {10, -20, 30, 0}, TbeKeepLuminosity::No);
        return WritePpm(bitmap, argv[3]) ? 0 : 1;
    }
    if (op == "maskmerge" && argc == 5) {
        TBitmap bitmap, processed;
        if (!ReadPpm(argv[2], bitmap) || !ReadPpm(argv[3], processed)) return 1;
        TBEMask mask;
        mask.BuildLuminanceMask(&bitmap, 0);
        mask.MergeThroughMask(&bitmap, &processed, TStrength255(255), TBeBlendMode::Replace, TBeMergeSource::SamePosition);
        return WritePpm(bitmap, argv[4]) ? 0 : 1;
    }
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
