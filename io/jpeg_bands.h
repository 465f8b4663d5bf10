// A baseline YCbCr JPEG coded in bands of rows on all cores: the colour conversion, the
// slow integer DCT, the quantisation and the Huffman codes of libjpeg's own coder, for the
// settings it was given, band by band, the bands' bits then joined in order. The file is
// byte for byte the one libjpeg writes alone on one thread; libjpeg still writes everything
// before the coded data (the markers, the tables, the frame and scan headers).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>

class TStream;
struct TJpegSampleLayout;

// Whether the settings of cinfo (made, jpeg_start_compress not yet called) are ones the
// band coder makes exactly: a three-component YCbCr picture sampled 1x1, 2x1 or 2x2, one
// sequential scan with the tables as set (no optimised tables, no arithmetic coding), the
// slow integer DCT, no smoothing and no restart markers.
bool JpegBandsHandle(const jpeg_compress_struct& cinfo);

// Writes header (libjpeg's bytes up to the end of the scan header), the coded data of the
// picture, the padding of its last byte and the end marker to stream. row(y) gives the
// source rows in order, each valid until the next call, nullptr when it cannot be had;
// advance(rows) reports rows done and returns false to stop. Returns false when it stopped
// (a row not had, a stop, a short write), true when the whole file was written.
bool WriteJpegBands(TStream& stream, const std::vector<uint8_t>& header, const jpeg_compress_struct& cinfo,
                    const TJpegSampleLayout& layout, const std::function<const uint8_t*(int32_t y)>& row,
                    const std::function<bool(int32_t rows)>& advance);
