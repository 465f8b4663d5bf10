// ITU-T T.4 and T.6 fax coding of bilevel rows: modified Huffman (TIFF compression 2),
// Group 3 one- and two-dimensional (compression 3) and Group 4 (compression 4), decoded and
// encoded one row at a time for the TIFF codec and the PostScript and PDF writers.
//
// Rows hold one bit per pixel, most significant bit first, (width + 7) div 8 bytes. The
// decoders write 1 for white and 0 for black; the encoders read 0 as white and 1 as black.
// Coded data is read and written most significant bit first with fill order 1 and least
// significant bit first with fill order 2. Decoders never read past dataLength (bits beyond
// it read as an end of line) and never paint outside [0, width).
//
// The code tables are constant once built (InitCcittCodeTrees, or the first decode), so
// several decoders may run at once; each encoder call uses only the caller's variables.
#pragma once

#include <cstdint>
#include <vector>

class TStream;

// Builds the code tables; safe to call more than once and from several threads.
void InitCcittCodeTrees();
// The tables are constant data that live as long as the program: nothing to free.
void FreeCcittCodeTrees();

// One modified Huffman row from a bit position (compression 3 without two-dimensional
// coding). An end of line before the row's first run is skipped; one met later ends the row
// (the rest black when the current colour is black) and is consumed. Returns the new bit
// position.
int64_t CcittDecodeG3Row1D(uint8_t* row, const uint8_t* data, int64_t dataLength, int32_t fillOrder,
                           int64_t bitPosition, int32_t width);

// One row from bit 0 of data, the row ending on a byte boundary (compression 2). Returns the
// bytes consumed.
int64_t CcittDecodeMHRow(uint8_t* row, const uint8_t* data, int64_t dataLength, int32_t fillOrder, int32_t width);

// The reference line of two-dimensional decoding: the changing elements of the previous row
// as its codes made them, not as its pixels show them. A run of length 0 that an encoder
// wrote makes two changes at one position, which the next row's codes count on; the row's
// pixels would lose them. A new (empty) line is all white, as before a page's first row.
struct TCcittReferenceLine {
    // Positions where the colour changes, in order: to black at even indexes, to white at odd.
    std::vector<int32_t> Changes;
    std::vector<int32_t> Decoding;  // the row being decoded, swapped in when it is done
};

// One two-dimensionally coded row (T.4 two-dimensional, T.6) against referenceLine, which
// then holds the decoded row's changes. With eolAware, a run of zero bits ending in a 1 is an
// end of line with fill bits. An end of line at the row's start is followed by a tag bit (1:
// the row is coded one-dimensionally); one met later ends the row and is left for the next.
// Returns the new bit position.
int64_t CcittDecode2DRow(uint8_t* row, const uint8_t* data, int64_t dataLength, bool eolAware, int32_t fillOrder,
                         int64_t bitPosition, TCcittReferenceLine& referenceLine, int32_t width);

// Encoders. Whole bytes go to the stream (a short write sets abortFlag); the last partial
// byte stays in pendingByte with its bit count in pendingBits (0 to 7), both kept by the
// caller between rows and starting at 0. A row of width 0 writes nothing.

// One row padded with zero bits to a byte boundary (compression 2).
void CcittEncodeMHRow(const uint8_t* row, int32_t width, TStream& stream, int32_t fillOrder, bool& abortFlag);

// An end of line, then the run codes of one row, continuing the bit stream of the previous
// row (compression 3 one-dimensional). A nil row writes the pending byte padded with zero bits.
void CcittEncodeG3Row1D(const uint8_t* row, int32_t width, TStream& stream, int32_t fillOrder, bool& abortFlag,
                        int32_t& pendingBits, uint8_t& pendingByte);

// Compression 3 two-dimensional: with an empty referenceLine (the first row) an end of line,
// a 1 bit and the row coded one-dimensionally; otherwise an end of line, a 0 bit and the row
// coded against the reference line. The row becomes the reference line. A nil row writes an
// end of line (after at least one row), empties the reference line and writes the pending bits.
void CcittEncodeG3Row2D(const uint8_t* row, int32_t width, TStream& stream, int32_t fillOrder, bool& abortFlag,
                        std::vector<uint8_t>& referenceLine, int32_t& pendingBits, uint8_t& pendingByte);

// Group 4: each row coded against the previous one (all white before the first) and kept as
// the reference line. A nil row writes the end-of-facsimile block (two ends of line), pads to
// a byte boundary, empties the reference line and writes the last bytes.
void CcittEncodeG4Row(const uint8_t* row, int32_t width, TStream& stream, int32_t fillOrder, bool& abortFlag,
                      std::vector<uint8_t>& referenceLine, int32_t& pendingBits, uint8_t& pendingByte);
