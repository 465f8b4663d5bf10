// The EXIF block of a picture.
#pragma once

#include <cstdint>

// True when the data starts with the zero-terminated text "Exif", the signature of an EXIF
// block in a JPEG APP1 marker. Only the size bytes given are looked at.
bool IsEXIFBlock(const uint8_t* data, int64_t size);
