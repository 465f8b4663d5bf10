// The five PNG row filters used when coding a row (None, Sub, Up, Average, Paeth) and the
// adaptive choice among them, as libpng makes it: the candidate whose bytes, read as signed,
// sum to the least in magnitude, the earlier one on a tie.
//
// A filter reads the row's own bytes and the row above (zeros above the first row); a byte
// left of the row's start counts as zero. Rows are worked with the processor's vector units
// where it has them, the plain code taking the bytes a vector does not cover; both give the
// same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

// How the filters are computed: plain code, or 16 bytes at a time with SSE2.
enum class TPngFilterCode { Plain, Sse2 };

// The fastest code this build and processor run.
TPngFilterCode BestPngFilterCode();

// The row of n bytes raw, with prev the row above and bpp (1..8) bytes to the left
// neighbour, filtered with filter (PNG_FILTER_VALUE_NONE .. PNG_FILTER_VALUE_PAETH) into
// out (n bytes); returns the weight of out, the sum of |byte as signed| modulo 2^32.
uint32_t ApplyPngFilter(TPngFilterCode code, int filter, const uint8_t* raw, const uint8_t* prev, size_t n,
                        size_t bpp, uint8_t* out);

// The weights ApplyPngFilter returns for the five filters, by filter value, in one pass.
void PngFilterWeights(TPngFilterCode code, const uint8_t* raw, const uint8_t* prev, size_t n, size_t bpp,
                      uint32_t weights[5]);

// Filters one row into out (the filter byte, then n bytes): the only filter allowed by
// filters (PNG_FILTER_NONE .. PNG_ALL_FILTERS flags; None when none is), or of several the
// one of least weight, the earlier one on a tie. Returns the filter value chosen.
int FilterPngRow(TPngFilterCode code, const uint8_t* raw, const uint8_t* prev, size_t n, size_t bpp,
                 uint8_t filters, uint8_t* out);
