// Small TIFF files of one page for the TIFF coder benchmarks: read through the program's
// directory layer and written in strips with the program's LZW and CCITT coders. The TIFF
// codec itself comes later; this is only what the conversion tool needs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One page: size, samples, bits, compression (1 none, 4 Group 4, 5 LZW), photometric, and
// the rows of pixels uncompressed ((width x samples x bits + 7) / 8 bytes each).
struct TStripPage {
    int32_t Width = 0, Height = 0, Samples = 1, Bits = 8, Photometric = 2;
    std::vector<uint8_t> Pixels;
    int32_t RowBytes() const { return (Width * Samples * Bits + 7) / 8; }
};

// Reads and decodes the first page; false for a file it cannot read.
bool ReadStripPage(const std::string& path, TStripPage& page);
// Writes the page coded with compression (1, 4 or 5) in strips of about 8 KiB of pixels.
bool WriteStripPage(const std::string& path, const TStripPage& page, int32_t compression);
