/*
 * Expands and codes single PackBits rows between caller-supplied buffers, keeping no state between
 * calls. The decoder clamps each packet to what both buffers still hold. The encoder leaves bytes
 * pending from literal onward until a run, a full packet or the row's end flushes them.
 */
#include "codecs/packbits.h"

#include <algorithm>
#include <cstring>

size_t PackBitsDecodeRow(const uint8_t* in, size_t inLength, uint8_t* out, size_t outLength) {
    size_t at = 0, written = 0;
    while (at < inLength && written < outLength) {
        // The header is signed: 0xFE reads as -2 and repeats the next byte 1 + 2 = 3 times.
        const int32_t n = static_cast<int8_t>(in[at++]);
        if (n >= 0) {
            const size_t count = std::min({static_cast<size_t>(n) + 1, inLength - at, outLength - written});
            std::memcpy(out + written, in + at, count);
            at += static_cast<size_t>(n) + 1;
            written += count;
        } else if (n != -128) {
            if (at >= inLength) break;
            const size_t count = std::min(static_cast<size_t>(1 - n), outLength - written);
            std::memset(out + written, in[at++], count);
            written += count;
        }
    }
    return written;
}

namespace {

size_t FlushLiteral(const uint8_t* in, size_t start, size_t end, uint8_t* out, size_t written) {
    // An empty literal must write nothing, since its length byte would wrap to 255, a run header.
    if (end == start) return written;
    out[written++] = static_cast<uint8_t>(end - start - 1);
    std::memcpy(out + written, in + start, end - start);
    return written + (end - start);
}

}  // namespace

size_t PackBitsEncodeRow(const uint8_t* in, size_t n, uint8_t* out) {
    size_t at = 0, literal = 0, written = 0;
    while (at < n) {
        // Capping runs at 128 keeps the header at -127 or above, clear of the skipped -128.
        const size_t limit = std::min(n, at + 128);
        size_t run = at + 1;
        while (run < limit && in[run] == in[at]) ++run;
        const size_t count = run - at;
        if (count >= 4) {
            written = FlushLiteral(in, literal, at, out, written);
            out[written++] = static_cast<uint8_t>(1 - static_cast<int32_t>(count));
            out[written++] = in[at];
            at += count;
            literal = at;
        } else if (at - literal == 128) {
            // The current byte is not consumed here; the next pass scans it again with nothing
            // pending.
            written = FlushLiteral(in, literal, at, out, written);
            literal = at;
        } else {
            ++at;
        }
    }
    return FlushLiteral(in, literal, at, out, written);
}
