#include "codecs/gif_lzw.h"

#include <array>
#include <cstring>
#include <vector>

#include "platform/streams.h"

namespace {

constexpr int32_t kMaxCodes = 4096;
constexpr int32_t kMaxWidth = 12;
constexpr int32_t kPassStart[4] = {0, 4, 2, 1};
constexpr int32_t kPassStep[4] = {8, 8, 4, 2};

// Puts decoded bytes at their place in the index buffer; bytes beyond the last row are dropped.
class TIndexWriter {
public:
    TIndexWriter(uint8_t* buffer, int32_t width, int32_t height, bool interlaced)
        : fBuffer(buffer), fWidth(width), fHeight(height), fRows(height, interlaced) {}
    void Put(const uint8_t* bytes, int32_t count) {
        while (count > 0 && fRows.Row() < fHeight && fWidth > 0) {
            const int32_t n = std::min(count, fWidth - fColumn);
            std::memcpy(fBuffer + static_cast<int64_t>(fRows.Row()) * fWidth + fColumn, bytes, static_cast<size_t>(n));
            bytes += n;
            count -= n;
            fColumn += n;
            if (fColumn == fWidth) {
                fColumn = 0;
                fRows.Next();
            }
        }
    }

private:
    uint8_t* fBuffer;
    int32_t fWidth, fHeight;
    int32_t fColumn = 0;
    TGifInterlaceRows fRows;
};

// Codes of the concatenated data, least significant bit first.
class TCodeReader {
public:
    explicit TCodeReader(const std::vector<uint8_t>& data) : fData(data) {}
    // False when fewer than width bits are left.
    bool Read(int32_t width, int32_t& code) {
        while (fBits < width) {
            if (fPos >= fData.size()) return false;
            fAcc |= static_cast<uint32_t>(fData[fPos++]) << fBits;
            fBits += 8;
        }
        code = static_cast<int32_t>(fAcc & ((1u << width) - 1));
        fAcc >>= width;
        fBits -= width;
        return true;
    }
    // Whole bytes not yet touched.
    bool BytesLeft() const { return fPos < fData.size(); }

private:
    const std::vector<uint8_t>& fData;
    size_t fPos = 0;
    uint32_t fAcc = 0;
    int32_t fBits = 0;
};

}  // namespace

void TGifInterlaceRows::Next() {
    if (fRow >= fHeight) return;
    if (!fInterlaced) {
        ++fRow;
        return;
    }
    fRow += kPassStep[fPass];
    while (fRow >= fHeight) {
        if (++fPass == 4) {
            fRow = fHeight;
            return;
        }
        fRow = kPassStart[fPass];
    }
}

void GifLzwDecode(TStream& stream, int32_t height, int32_t width, bool interlaced, uint8_t* indexBuffer) {
    const int64_t start = stream.Position();
    const auto fail = [&] { stream.SetPosition(start); };
    uint8_t codeSize = 0;
    if (stream.Read(&codeSize, 1) != 1 || codeSize < 2 || codeSize > 9) {
        fail();
        return;
    }
    // All sub-blocks, up to the terminator or the end of the stream.
    std::vector<uint8_t> data;
    for (;;) {
        uint8_t length = 0;
        if (stream.Read(&length, 1) != 1 || length == 0) break;
        const size_t at = data.size();
        data.resize(at + length);
        const int64_t got = stream.Read(data.data() + at, length);
        if (got < length) {
            data.resize(at + static_cast<size_t>(got));
            break;
        }
    }
    if (data.empty()) return;

    const int32_t clear = 1 << codeSize;
    const int32_t end = clear + 1;
    std::array<uint16_t, kMaxCodes> prefix{};
    std::array<uint8_t, kMaxCodes> suffix{};
    std::array<uint8_t, kMaxCodes> first{};
    std::array<uint8_t, kMaxCodes> stack{};
    for (int32_t i = 0; i < clear; ++i) suffix[static_cast<size_t>(i)] = first[static_cast<size_t>(i)] = static_cast<uint8_t>(i);

    int32_t codeWidth = codeSize + 1;
    int32_t next = end + 1;
    int32_t previous = -1;
    bool afterClear = true;
    TIndexWriter out(indexBuffer, width, height, interlaced);
    TCodeReader reader(data);

    // The string of a code, last byte first on the stack; returns its length.
    const auto unwind = [&](int32_t code) {
        int32_t n = 0;
        while (code >= clear) {  // the chain falls strictly, so it ends within the table
            stack[static_cast<size_t>(n++)] = suffix[static_cast<size_t>(code)];
            code = prefix[static_cast<size_t>(code)];
        }
        stack[static_cast<size_t>(n++)] = static_cast<uint8_t>(code);
        return n;
    };
    const auto emit = [&](int32_t n) {
        uint8_t bytes[kMaxCodes];
        for (int32_t i = 0; i < n; ++i) bytes[i] = stack[static_cast<size_t>(n - 1 - i)];
        out.Put(bytes, n);
    };
    const auto add = [&](int32_t prefixCode, uint8_t byte) {
        // A full table takes no more entries until the next clear code (a "deferred clear").
        if (next >= kMaxCodes) return;
        prefix[static_cast<size_t>(next)] = static_cast<uint16_t>(prefixCode);
        suffix[static_cast<size_t>(next)] = byte;
        first[static_cast<size_t>(next)] = first[static_cast<size_t>(prefixCode)];
        ++next;
        if (next >= (1 << codeWidth) && codeWidth < kMaxWidth) ++codeWidth;
    };

    int32_t code = 0;
    while (reader.Read(codeWidth, code)) {
        if (code == clear) {
            codeWidth = codeSize + 1;
            next = end + 1;
            previous = -1;
            afterClear = true;
            continue;
        }
        if (code == end) {
            if (afterClear && reader.BytesLeft()) fail();
            return;
        }
        afterClear = false;
        if (previous < 0) {
            if (code >= next) code = 0;
            emit(unwind(code));
            previous = code;
            continue;
        }
        if (code < next) {
            const int32_t n = unwind(code);
            add(previous, first[static_cast<size_t>(code)]);
            emit(n);
        } else if (code == next && next < kMaxCodes) {
            add(previous, first[static_cast<size_t>(previous)]);
            emit(unwind(code));
        } else {
            fail();
            return;
        }
        previous = code;
    }
    // The data ran out before the end code: what was decoded stays.
}

namespace {

constexpr int32_t kHashSize = 5003;
constexpr int32_t kPacketSize = 254;

class TCodeWriter {
public:
    TCodeWriter(TStream& stream, int32_t initialWidth) : fStream(stream), fInitialWidth(initialWidth) {
        fWidth = initialWidth;
        fMaxCode = (1 << fWidth) - 1;
    }
    // Appends code; afterwards widens the codes as the coder's next free code demands.
    void Put(int32_t code, int32_t nextFree, bool clearing) {
        fAcc |= static_cast<uint64_t>(code) << fBits;
        fBits += fWidth;
        while (fBits >= 8) {
            Byte(static_cast<uint8_t>(fAcc));
            fAcc >>= 8;
            fBits -= 8;
        }
        if (nextFree > fMaxCode || clearing) {
            if (clearing) {
                fWidth = fInitialWidth;
                fMaxCode = (1 << fWidth) - 1;
            } else {
                ++fWidth;
                fMaxCode = fWidth == kMaxWidth ? kMaxCodes : (1 << fWidth) - 1;
            }
        }
    }
    void Finish() {
        if (fBits > 0) Byte(static_cast<uint8_t>(fAcc));
        fAcc = 0;
        fBits = 0;
        Flush();
        const uint8_t terminator = 0;
        fStream.Write(&terminator, 1);
    }

private:
    void Byte(uint8_t b) {
        fPacket[static_cast<size_t>(1 + fCount++)] = b;
        if (fCount == kPacketSize) Flush();
    }
    void Flush() {
        if (fCount == 0) return;
        fPacket[0] = static_cast<uint8_t>(fCount);
        fStream.Write(fPacket.data(), fCount + 1);
        fCount = 0;
    }
    TStream& fStream;
    int32_t fInitialWidth;
    int32_t fWidth;
    int32_t fMaxCode;
    uint64_t fAcc = 0;
    int32_t fBits = 0;
    std::array<uint8_t, kPacketSize + 1> fPacket{};
    int32_t fCount = 0;
};

}  // namespace

void GifLzwEncode(TStream& stream, int32_t height, int32_t width, int32_t bitsPerPixel, const uint8_t* indexBuffer,
                  bool interlaced) {
    const int32_t codeSize = std::max(2, std::min(8, bitsPerPixel));
    const uint8_t sizeByte = static_cast<uint8_t>(codeSize);
    stream.Write(&sizeByte, 1);
    const int32_t clear = 1 << codeSize;
    const int32_t end = clear + 1;
    const int32_t pixelMask = (1 << codeSize) - 1;
    int32_t next = clear + 2;
    std::vector<int32_t> keys(kHashSize, -1);
    std::vector<uint16_t> codes(kHashSize, 0);
    TCodeWriter writer(stream, codeSize + 1);
    writer.Put(clear, next, true);

    int32_t current = -1;
    TGifInterlaceRows rows(height, interlaced);
    for (; width > 0 && rows.Row() < height; rows.Next()) {
        const uint8_t* row = indexBuffer + static_cast<int64_t>(rows.Row()) * width;
        int32_t x = 0;
        if (current < 0) current = row[x++] & pixelMask;
        for (; x < width; ++x) {
            const int32_t p = row[x] & pixelMask;
            const int32_t key = (p << 12) + current;
            int32_t slot = (p << 4) ^ current;
            const int32_t displacement = slot == 0 ? 1 : kHashSize - slot;
            bool found = false;
            while (keys[static_cast<size_t>(slot)] >= 0) {
                if (keys[static_cast<size_t>(slot)] == key) {
                    found = true;
                    break;
                }
                slot -= displacement;
                if (slot < 0) slot += kHashSize;
            }
            if (found) {
                current = codes[static_cast<size_t>(slot)];
                continue;
            }
            writer.Put(current, next, false);
            if (next < kMaxCodes) {
                codes[static_cast<size_t>(slot)] = static_cast<uint16_t>(next++);
                keys[static_cast<size_t>(slot)] = key;
            } else {
                std::fill(keys.begin(), keys.end(), -1);
                next = clear + 2;
                writer.Put(clear, next, true);
            }
            current = p;
        }
    }
    if (current >= 0) writer.Put(current, next, false);
    writer.Put(end, next, false);
    writer.Finish();
}
