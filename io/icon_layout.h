// The bytes an icon file is made of, shared by the icon codec's writer and the editor's
// one-image icon writer: the 6-byte file header, the 16-byte directory entries and the
// 40-byte bitmap information header of each image (whose height counts the colour rows and
// the transparency rows together).
#pragma once

#include <cstdint>
#include <vector>

inline constexpr int32_t kIconHeaderSize = 6;
inline constexpr int32_t kIconDirEntrySize = 16;
inline constexpr int32_t kDibInfoHeaderSize = 40;
inline constexpr uint16_t kIconTypeIcon = 1;
inline constexpr uint16_t kIconTypeCursor = 2;

struct TIconDirEntry {
    uint8_t Width = 0;       // 0 stands for 256
    uint8_t Height = 0;
    uint8_t ColorCount = 0;
    uint8_t Reserved = 0;
    uint16_t Planes = 0;     // the hot spot's x in a cursor
    uint16_t BitCount = 0;   // the hot spot's y in a cursor
    uint32_t BytesInRes = 0;
    uint32_t ImageOffset = 0;
};

struct TDibInfoHeader {
    int32_t Width = 0;
    int32_t Height = 0;      // twice the picture's height in an icon
    uint16_t BitCount = 0;
    uint32_t SizeImage = 0;
    uint32_t XPelsPerMeter = 0;
    uint32_t YPelsPerMeter = 0;
};

void AppendIconHeader(std::vector<uint8_t>& out, uint16_t type, uint16_t count);
void AppendIconDirEntry(std::vector<uint8_t>& out, const TIconDirEntry& entry);
// Size 40, one plane, no compression, no colour counts.
void AppendDibInfoHeader(std::vector<uint8_t>& out, const TDibInfoHeader& header);
// A colour table entry: blue, green, red, 0.
void AppendDibColor(std::vector<uint8_t>& out, uint8_t red, uint8_t green, uint8_t blue);
