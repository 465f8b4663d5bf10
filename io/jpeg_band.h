// A band of a picture's rows coded by libjpeg on its own, as the JPEG writer codes the bands
// of a picture on all cores before their scans are joined or coded again.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "io/jpeg_scan_coder.h"

class TIOParamsVals;
struct jpeg_compress_struct;

// The compression's Huffman tables as the scan coder takes them (tables libjpeg has not set
// are left as they are).
void HuffmanCodesOf(const jpeg_compress_struct& cinfo, std::array<TJpegHuffmanCodes, 4>& dc,
                    std::array<TJpegHuffmanCodes, 4>& ac);

// Codes rows of 3-byte pixels (red first or blue first, width * 3 bytes apart; whole MCU rows
// but for the picture's last) as a baseline JPEG with the standard tables and the settings of
// params, into buffer (kept to be written over by the next band). The band starts at MCU row
// mcuRow of frame. Its scan is read back into the frame's blocks when the frame has them,
// and what joining needs goes into scan. Without blocks, the band's end is told from its
// last two MCUs coded on their own, without reading the scan through; true when it was.
// Throws EIEJpegException when libjpeg fails or the scan does not read back.
bool CodeJpegBand(const uint8_t* pixels, int32_t width, int32_t rows, int32_t mcuRow, TIOParamsVals& params,
                  bool redFirst, TJpegFrameBlocks& frame, std::vector<uint8_t>& buffer, TJpegBandScan& scan);
