// The text and byte encodings that the PostScript and PDF writers and the picture-as-source
// export use: ASCII85, run-length (PostScript RunLengthDecode), Base64, and line writers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/streams.h"

// Appends the ASCII85 form of length bytes at src to dst, advancing src past them: groups of
// four bytes ("z" for four zero bytes, k + 1 characters for a last group of k bytes), a line
// break (CR LF) whenever a line reaches 75 characters, then "~>" and CR LF. count grows by
// the encoded characters only; the result is every byte appended, line breaks and the
// closing four included. Empty input gives just the closing "~>" CR LF.
int64_t EncodeASCII85(const uint8_t*& src, int64_t length, std::vector<uint8_t>& dst, int64_t& count);

// Appends the run-length form of length bytes at src to dst: runs of 2 to 128 equal bytes as
// (257 - run, byte), other bytes as literals of up to 128 (length - 1, bytes), and the end
// byte 128. Returns the bytes appended, the end byte included.
int64_t EncodeRunLength(const uint8_t* src, int64_t length, std::vector<uint8_t>& dst);

// The four Base64 characters of the first count (1 to 3) of the three bytes; missing bytes
// count as 0 and their characters become "=".
void EncodeBase64Triple(const uint8_t bytes[3], char out[4], int32_t count);

// Encodes source from its position to its end as Base64 into textFile, a line break ("\n")
// after every lineLength / 4 groups and after the last group.
void WriteBase64Lines(TStream& source, TStream& textFile, int32_t lineLength);

// text followed by CR LF.
void WritePSLine(TStream& stream, const std::string& text);
// text followed by LF.
void WritePDFLine(TStream& stream, const std::string& text);
// text alone.
void WritePDFText(TStream& stream, const std::string& text);

// text with ch added in front until it is at least width characters long.
std::string PadLeftWithChar(const std::string& text, int32_t width, char ch);
