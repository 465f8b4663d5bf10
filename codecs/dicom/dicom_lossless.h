// The two decoders of compressed DICOM pixel data that no general library here covers:
// lossless JPEG (the Huffman-coded predictive process of ITU-T T.81 Annex H, transfer
// syntaxes 1.2.840.10008.1.2.4.57 and .70) over a whole JPEG stream in memory, and one
// segment of DICOM's byte-oriented run-length coding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The frame the caller expects, from Rows, Columns and Samples per Pixel. A JPEG frame
// header that declares another size is refused: the output buffers are sized from this.
struct TDicomFrameShape {
    int32_t Rows = 0;
    int32_t Columns = 0;
    int32_t Components = 1;
};

// Decodes the lossless JPEG stream in data. Exactly one of samples16 (precision above 8: one component) and
// samples8 (precision up to 8: one component, or three interleaved) is given; it holds
// Rows x Columns x Components values, filled in row order. False for a stream that is not
// lossless JPEG, whose frame differs from shape, whose tables are bad or whose coded data
// end before the picture does; the samples decoded up to then stay.
[[nodiscard]] bool DecodeDicomLosslessJpeg(std::span<const uint8_t> data, const TDicomFrameShape& shape,
                                           uint16_t* samples16, uint8_t* samples8);

// Decodes run-length data (a control byte n: 0..127 copies the next n + 1 bytes, -1..-127
// repeats the next byte 1 - n times, -128 does nothing) from segment into output until
// output is full or the segment ends. No write goes past output; a short segment leaves the
// rest of output as it was. Returns the bytes produced.
size_t DecodeDicomRleSegment(std::span<const uint8_t> segment, std::span<uint8_t> output);
