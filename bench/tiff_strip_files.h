// One-page TIFF files for the TIFF coder benchmarks, read through the program's directory
// layer and written in strips with the program's LZW and CCITT coders. The TIFF codec itself
// comes later; this is only what the conversion tool and the benchmark's inputs need.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A page: size, samples, bits and photometric, rows of (width x samples x bits + 7) / 8 bytes.
struct TStripPage {
    int32_t Width = 0, Height = 0, Samples = 1, Bits = 8, Photometric = 2;
    std::vector<uint8_t> Pixels;
    int32_t RowBytes() const { return (Width * Samples * Bits + 7) / 8; }
};

// Writes the page coded with compression (1 none, 4 Group 4, 5 LZW) in strips of about
// 8 KiB of pixels.
bool WriteStripPage(const std::string& path, const TStripPage& page, int32_t compression);

// Decodes the first page of input strip by strip and writes it to output with compression,
// as tiffcp does, without holding the whole picture; false for a file it cannot read.
bool ConvertStripPage(const std::string& input, const std::string& output, int32_t compression);
