// XMP packets in JPEG APP1 markers: the 29-byte namespace signature (28 characters and a
// zero byte), then the packet text.
#pragma once

#include <cstdint>
#include <vector>

class TIOParamsVals;

// The packet after the signature when the data is at least 30 bytes long and begins with
// the signature's first 24 characters; nil otherwise.
const uint8_t* IsXMPBlock(const uint8_t* data, int64_t length);
// XMP_INFO becomes the packet text; true when the data holds a packet.
bool ReadXMPFromMarker(const uint8_t* data, int64_t length, TIOParamsVals& params);
// The signature with its zero byte, then XMP_INFO.
std::vector<uint8_t> BuildXMPMarker(const TIOParamsVals& params);
