// Small stream helpers of the GIF image library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TStream;
class TGIFImage;

// Exactly count bytes or GIFException "Premature end of data".
void ReadExact(TStream& stream, void* buffer, int64_t count);
void WriteByte(TStream& stream, uint8_t b);
// False at the end of the stream.
bool ReadByte(TStream& stream, uint8_t& b);
// Text as data sub-blocks of at most 255 bytes, then a zero byte; each sub-block read is a line.
void WriteSubBlockLines(TStream& stream, const std::vector<std::string>& lines);
void ReadSubBlockLines(TStream& stream, std::vector<std::string>& lines);
void WriteGIFTrailer(TStream& stream);
void ReadGIFTrailer(TStream& stream, TGIFImage& image);
