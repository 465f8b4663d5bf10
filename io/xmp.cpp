/*
 * Recognises, unpacks and builds XMP marker data, with reading and writing sharing one signature
 * constant.
 */
#include "io/xmp.h"

#include <cstring>

#include "io/io_params.h"

namespace {
constexpr char kSignature[] = "http://ns.adobe.com/xap/1.0/";  // 28 characters and the zero
constexpr int64_t kSignatureSize = sizeof kSignature;           // 29
}  // namespace

const uint8_t* IsXMPBlock(const uint8_t* data, int64_t length) {
    // The minimum of 30 leaves at least one packet byte after the 29 that are skipped.
    if (data == nullptr || length < 30 || std::memcmp(data, kSignature, 24) != 0) return nullptr;
    return data + kSignatureSize;
}

bool ReadXMPFromMarker(const uint8_t* data, int64_t length, TIOParamsVals& params) {
    const uint8_t* packet = IsXMPBlock(data, length);
    if (packet == nullptr) return false;
    // The text is all that follows the signature: a 100-byte block gives 71 bytes.
    params.XMP_INFO.assign(reinterpret_cast<const char*>(packet), static_cast<size_t>(data + length - packet));
    return true;
}

std::vector<uint8_t> BuildXMPMarker(const TIOParamsVals& params) {
    std::vector<uint8_t> buffer(static_cast<size_t>(kSignatureSize) + params.XMP_INFO.size());
    std::memcpy(buffer.data(), kSignature, kSignatureSize);
    // With no text the result is the bare 29 bytes, which IsXMPBlock rejects as too short.
    if (!params.XMP_INFO.empty())
        std::memcpy(buffer.data() + kSignatureSize, params.XMP_INFO.data(), params.XMP_INFO.size());
    return buffer;
}
