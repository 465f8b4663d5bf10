// PackBits run-length coding of one row (the coding of Photoshop's compression 1 and of
// TIFF's compression 32773): a header byte n from 0 to 127 is followed by n + 1 literal
// bytes, n from -127 to -1 by one byte repeated 1 - n times, and -128 is skipped.
#pragma once

#include <cstddef>
#include <cstdint>

// Expands in[0..inLength) into out[0..outLength). Nothing is written past outLength: a run
// or literal that would reach further is cut at the row's end and the rest of the input is
// dropped. Returns the bytes written.
size_t PackBitsDecodeRow(const uint8_t* in, size_t inLength, uint8_t* out, size_t outLength);

// The largest coded size of a row of n bytes (a header byte for every 128 literals).
constexpr size_t PackBitsWorstCase(size_t n) { return n + (n + 127) / 128; }

// Codes n bytes into out, which holds at least PackBitsWorstCase(n) bytes, and returns the
// coded length. Runs of four or more equal bytes (at most 128 each) become run packets;
// shorter runs stay inside literal packets of at most 128 bytes.
size_t PackBitsEncodeRow(const uint8_t* in, size_t n, uint8_t* out);
