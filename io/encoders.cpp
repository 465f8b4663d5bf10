/*
 * Encodes bytes as ASCII85, run-length data and Base64, and writes text to streams. The two
 * encoders that fill a vector append to it and return how much they added, so their output can
 * follow bytes already there. WriteBase64Lines works block by block and leaves each group of three
 * bytes to EncodeBase64Triple, while both line writers pass through WritePDFText. Nothing is
 * remembered between calls.
 */
#include "io/encoders.h"

#include <algorithm>

// Each call writes its own end mark and starts a new line count, so one call must get all the data
// of a block.
int64_t EncodeASCII85(const uint8_t*& src, int64_t length, std::vector<uint8_t>& dst, int64_t& count) {
    static constexpr uint32_t kDivisors[5] = {52200625u, 614125u, 7225u, 85u, 1u};
    const size_t start = dst.size();
    int64_t lineLength = 0;
    int64_t remaining = std::max<int64_t>(length, 0);
    // Room for the longest result (five characters a group, a line break after every 75
    // characters, the end mark), written through a pointer and cut to size afterwards.
    const size_t most = static_cast<size_t>((remaining + 3) / 4) * 5;
    dst.resize(start + most + (most / 75 + 1) * 2 + 4);
    // Taken after the resize, which may move the buffer.
    uint8_t* out = dst.data() + start;
    // An empty input has no group at all: a lone "!" before the end mark is not valid
    // ASCII85, so only the end mark is written.
    while (remaining > 0) {
        const int64_t k = std::min<int64_t>(4, remaining);
        uint32_t v = 0;
        for (int64_t i = 0; i < 4; ++i) v = (v << 8) | (i < k ? src[i] : 0u);
        src += k;
        remaining -= k;
        int64_t written;
        // "z" stands for four bytes, so a short last group of zeros is spelled out: two zero bytes
        // give "!!!".
        if (k == 4 && v == 0) {
            *out++ = 'z';
            written = 1;
        } else {
            uint8_t digits[5];
            for (int i = 0; i < 5; ++i) {
                // Base 85 digits, highest first, moved into "!" to "u". A lone byte 0x41 makes v
                // 0x41000000, whose first digits 20 and 75 become "5l"; the other three are
                // dropped.
                digits[i] = static_cast<uint8_t>(v / kDivisors[i] + 33);
                v %= kDivisors[i];
            }
            for (int64_t i = 0; i <= k; ++i) *out++ = digits[i];
            written = k + 1;
        }
        count += written;
        lineLength += written;
        // Groups are not split, so after "z" groups a line can pass 75: 74 characters plus 5 make
        // 79.
        if (lineLength >= 75) {
            *out++ = '\r';
            *out++ = '\n';
            lineLength = 0;
        }
    }
    static constexpr uint8_t kEnd[4] = {'~', '>', '\r', '\n'};
    for (const uint8_t c : kEnd) *out++ = c;
    dst.resize(static_cast<size_t>(out - dst.data()));
    return static_cast<int64_t>(dst.size() - start);
}

int64_t EncodeRunLength(const uint8_t* src, int64_t length, std::vector<uint8_t>& dst) {
    const size_t start = dst.size();
    int64_t j = 0;
    while (j < length) {
        int64_t run = 1;
        while (j + run < length && run < 128 && src[j + run] == src[j]) ++run;
        if (run >= 2) {
            // Runs of 2 to 128 give 255 down to 129, clear of the end byte 128 and of the literal
            // lengths 0 to 127.
            dst.push_back(static_cast<uint8_t>(257 - run));
            dst.push_back(src[j]);
            j += run;
            continue;
        }
        // A literal stops once a byte equals the one before it, which has already been taken. So 1
        // 2 2 2 becomes the literal (1, 1 2), the run (255, 2) and the end byte 128.
        int64_t literal = 1;
        while (j + literal < length && literal < 128 && src[j + literal] != src[j + literal - 1]) ++literal;
        dst.push_back(static_cast<uint8_t>(literal - 1));
        dst.insert(dst.end(), src + j, src + j + literal);
        j += literal;
    }
    dst.push_back(128);
    return static_cast<int64_t>(dst.size() - start);
}

void EncodeBase64Triple(const uint8_t bytes[3], char out[4], int32_t count) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const uint8_t b0 = bytes[0];
    // Bytes past count are not read, as the caller's buffer may still hold an earlier block there.
    // The single byte 77 gives "TQ==".
    const uint8_t b1 = count > 1 ? bytes[1] : 0;
    const uint8_t b2 = count > 2 ? bytes[2] : 0;
    out[0] = kAlphabet[b0 >> 2];
    out[1] = kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
    out[2] = count > 1 ? kAlphabet[((b1 & 15) << 2) | (b2 >> 6)] : '=';
    out[3] = count > 2 ? kAlphabet[b2 & 63] : '=';
}

void WriteBase64Lines(TStream& source, TStream& textFile, int32_t lineLength) {
    // A lineLength of 76 gives 19 groups; anything below 4 still gives one, or the count would
    // never match.
    const int64_t groupsPerLine = std::max<int32_t>(lineLength / 4, 1);
    constexpr int64_t kChunk = 3 * 16384;  // whole groups, so only the last read is short
    std::vector<uint8_t> in(kChunk);
    std::string out;
    int64_t groupsOnLine = 0;
    for (;;) {
        const int64_t n = source.Read(in.data(), kChunk);
        if (n <= 0) break;
        out.clear();
        for (int64_t i = 0; i < n; i += 3) {
            char quad[4];
            EncodeBase64Triple(in.data() + i, quad, static_cast<int32_t>(std::min<int64_t>(3, n - i)));
            out.append(quad, 4);
            if (++groupsOnLine == groupsPerLine) {
                out.push_back('\n');
                groupsOnLine = 0;
            }
        }
        textFile.WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
        // A short read counts as the end, so source has to fill each request while it has data
        // left.
        if (n < kChunk) break;
    }
    // Closes only a line still open, so a full last line gets no second break and an empty source
    // writes nothing.
    if (groupsOnLine > 0) textFile.WriteBuffer("\n", 1);
}

void WritePSLine(TStream& stream, const std::string& text) {
    WritePDFText(stream, text + "\r\n");
}

void WritePDFLine(TStream& stream, const std::string& text) {
    WritePDFText(stream, text + "\n");
}

void WritePDFText(TStream& stream, const std::string& text) {
    stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

std::string PadLeftWithChar(const std::string& text, int32_t width, char ch) {
    // Compared as signed 64-bit numbers, so a negative width returns text unchanged and the
    // subtraction below cannot wrap.
    if (static_cast<int64_t>(text.size()) >= width) return text;
    return std::string(static_cast<size_t>(width) - text.size(), ch) + text;
}
