#include "codecs/tiff/lzw.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/ie_utils.h"
#include "platform/streams.h"

namespace {

inline uint8_t Reversed(uint8_t b) {
    ReverseByteBits(b);
    return b;
}

constexpr int32_t kClearCode = 256;
constexpr int32_t kEndCode = 257;
constexpr int32_t kFirstFree = 258;
constexpr int32_t kMaxEntries = 4096;
// The longest string the table can hold: one byte per entry added after a Clear, plus one.
constexpr int32_t kLongestString = kMaxEntries - kFirstFree + 1;



}  // namespace

// A string of the table is its prefix entry plus one last byte; single bytes are the entries
// 0 to 255. Walking the prefixes back gives the string from its end, so no string is stored
// twice and no entry needs a block of its own.
struct TTiffLzwDecoderState {
    const uint8_t* Data = nullptr;
    int64_t DataLength = 0;
    int64_t BytePos = 0;
    uint64_t Bits = 0;  // not yet used bits, the oldest highest
    int32_t BitCount = 0;
    bool FillOrder2 = false;

    int32_t RowLength = 0;
    int32_t Width = 9;
    int32_t InUse = kFirstFree;
    int32_t Previous = -1;
    bool Ended = false;
    bool Error = false;

    // Entries at and above InUse are written before they are read, so the tables start
    // uninitialised: a strip is often a single row, and clearing them would cost more than
    // decoding it.
    std::array<uint16_t, kMaxEntries> Prefix;
    std::array<uint8_t, kMaxEntries> Last;
    std::array<uint8_t, kMaxEntries> First;
    std::array<uint16_t, kMaxEntries> Length;

    std::unique_ptr<uint8_t[]> Output;  // one row plus one longest string
    int32_t Count = 0;            // bytes in Output
    int32_t Returned = 0;         // bytes of Output handed out with the last row

    TTiffLzwDecoderState(const uint8_t* data, int64_t length, int32_t rowLength, int32_t fillOrder)
        : Data(data), DataLength(length), FillOrder2(fillOrder == 2), RowLength(rowLength),
          Output(new uint8_t[static_cast<size_t>(rowLength) + kLongestString]) {
        for (int32_t i = 0; i < 256; ++i) {
            Last[static_cast<size_t>(i)] = First[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
            Length[static_cast<size_t>(i)] = 1;
        }
    }

    // The next code, or -1 when the strip holds no more whole code.
    int32_t ReadCode() {
        if (BitCount <= 56 && !FillOrder2 && BytePos + 8 <= DataLength) {
            // As many whole bytes as the bit buffer takes, from one big-endian load.
            uint64_t word;
            std::memcpy(&word, Data + BytePos, 8);
            if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
            const int32_t n = (64 - BitCount) / 8;
            Bits = n == 8 ? word : (Bits << (8 * n)) | (word >> (64 - 8 * n));
            BytePos += n;
            BitCount += 8 * n;
        }
        while (BitCount <= 56 && BytePos < DataLength) {
            const uint8_t b = Data[BytePos++];
            Bits = (Bits << 8) | (FillOrder2 ? Reversed(b) : b);
            BitCount += 8;
        }
        if (BitCount < Width) return -1;
        BitCount -= Width;
        return static_cast<int32_t>((Bits >> BitCount) & ((1u << Width) - 1));
    }

    void Put(int32_t code) {
        const int32_t n = Length[static_cast<size_t>(code)];
        uint8_t* p = Output.get() + Count + n;
        int32_t c = code;
        while (c >= 256) {
            *--p = Last[static_cast<size_t>(c)];
            c = Prefix[static_cast<size_t>(c)];
        }
        *--p = static_cast<uint8_t>(c);
        Count += n;
    }

    // Adds the string of the previous code followed by byte; false when the table is full.
    bool Add(uint8_t byte) {
        if (InUse >= kMaxEntries) return false;
        const size_t e = static_cast<size_t>(InUse);
        const size_t p = static_cast<size_t>(Previous);
        Prefix[e] = static_cast<uint16_t>(Previous);
        Last[e] = byte;
        First[e] = First[p];
        Length[e] = static_cast<uint16_t>(Length[p] + 1);
        ++InUse;
        if (InUse == 511) Width = 10;
        else if (InUse == 1023) Width = 11;
        else if (InUse == 2047) Width = 12;
        return true;
    }

    // Decodes codes until the buffer holds a row; false on a bad code.
    bool FillRow() {
        while (Count < RowLength && !Ended) {
            int32_t code = ReadCode();
            if (code < 0 || code == kEndCode) {
                Ended = true;
                break;
            }
            if (code == kClearCode) {
                InUse = kFirstFree;
                Width = 9;
                code = ReadCode();
                if (code < 0 || code == kEndCode) {
                    Ended = true;
                    break;
                }
                if (code >= 256) return false;
                Put(code);
                Previous = code;
                continue;
            }
            if (Previous < 0) {
                // A strip without its leading Clear code: the first code adds nothing.
                if (code >= InUse) return false;
                Put(code);
                Previous = code;
                continue;
            }
            if (Previous >= InUse) return false;
            if (code < InUse) {
                Put(code);
                if (!Add(First[static_cast<size_t>(code)])) return false;
            } else if (code == InUse) {
                if (!Add(First[static_cast<size_t>(Previous)])) return false;
                Put(code);
            } else {
                return false;
            }
            Previous = code;
        }
        return true;
    }
};

uint8_t* TiffLzwDecompress(const uint8_t* data, int64_t dataLength, int32_t rowLength, TTiffLzwDecoderState*& state,
                           int32_t fillOrder) {
    if (data == nullptr) {
        delete state;
        state = nullptr;
        return nullptr;
    }
    if (state == nullptr) {
        if (rowLength <= 0 || dataLength < 0) return nullptr;
        state = new TTiffLzwDecoderState(data, dataLength, rowLength, fillOrder);
    } else {
        // The bytes beyond the row handed out last time start the next one.
        const int32_t left = state->Count - state->Returned;
        if (left > 0) std::memmove(state->Output.get(), state->Output.get() + state->Returned, static_cast<size_t>(left));
        state->Count = std::max(left, 0);
        state->Returned = 0;
    }
    TTiffLzwDecoderState& s = *state;
    if (s.Error || rowLength != s.RowLength) return nullptr;
    if (!s.FillRow()) {
        s.Error = true;
        return nullptr;
    }
    if (s.Count < s.RowLength) {
        std::memset(s.Output.get() + s.Count, 0, static_cast<size_t>(s.RowLength - s.Count));
        s.Count = s.RowLength;
    }
    s.Returned = s.RowLength;
    return s.Output.get();
}

// ---------------------------------------------------------------------------------------
// Encoder

namespace {

constexpr int32_t kHashSize = 5003;
constexpr int32_t kHashShift = 4;
// A Clear code follows once the next free code passes this.
constexpr int32_t kLastCodeBeforeClear = 4093;
constexpr size_t kPacketSize = 16384;

}  // namespace

struct TTiffLzwEncoderState {
    TStream* Stream = nullptr;
    int32_t Prefix = -1;  // -1 before the first byte
    int32_t Width = 9;
    int32_t MaxCode = 511;
    int32_t NextFree = kFirstFree;
    bool Cleared = false;
    std::array<int32_t, kHashSize> Keys{};
    std::array<uint16_t, kHashSize> Codes;  // read only where Keys holds a key
    uint32_t Bits = 0;
    int32_t BitCount = 0;
    std::vector<uint8_t> Packet;

    explicit TTiffLzwEncoderState(TStream& stream) : Stream(&stream) {
        Packet.reserve(kPacketSize);
        Keys.fill(-1);
        WriteCode(kClearCode);
    }

    void Flush() {
        if (!Packet.empty()) Stream->WriteBuffer(Packet.data(), static_cast<int64_t>(Packet.size()));
        Packet.clear();
    }

    void WriteCode(int32_t code) {
        Bits = (Bits << Width) | static_cast<uint32_t>(code);
        BitCount += Width;
        while (BitCount >= 8) {
            BitCount -= 8;
            Packet.push_back(static_cast<uint8_t>(Bits >> BitCount));
        }
        if (Packet.size() >= kPacketSize) Flush();
        if (Cleared) {
            Width = 9;
            MaxCode = 511;
            Cleared = false;
        } else if (NextFree >= MaxCode && Width < 12) {
            ++Width;
            MaxCode = Width == 12 ? 4095 : (1 << Width) - 1;
        }
        if (code == kEndCode) {
            if (BitCount > 0) Packet.push_back(static_cast<uint8_t>(Bits << (8 - BitCount)));
            BitCount = 0;
            Flush();
        }
    }

    void Encode(const uint8_t* data, int32_t length) {
        int32_t i = 0;
        if (Prefix < 0 && length > 0) Prefix = data[i++];
        for (; i < length; ++i) {
            const int32_t c = data[i];
            const int32_t key = (c << 12) + Prefix;
            int32_t slot = (c << kHashShift) ^ Prefix;
            if (Keys[static_cast<size_t>(slot)] == key) {
                Prefix = Codes[static_cast<size_t>(slot)];
                continue;
            }
            if (Keys[static_cast<size_t>(slot)] >= 0) {
                const int32_t step = slot == 0 ? 1 : kHashSize - slot;
                bool found = false;
                do {
                    slot -= step;
                    if (slot < 0) slot += kHashSize;
                    if (Keys[static_cast<size_t>(slot)] == key) {
                        found = true;
                        break;
                    }
                } while (Keys[static_cast<size_t>(slot)] >= 0);
                if (found) {
                    Prefix = Codes[static_cast<size_t>(slot)];
                    continue;
                }
            }
            WriteCode(Prefix);
            Prefix = c;
            if (NextFree > kLastCodeBeforeClear) {
                Keys.fill(-1);
                NextFree = kFirstFree;
                Cleared = true;
                WriteCode(kClearCode);
            } else {
                Keys[static_cast<size_t>(slot)] = key;
                Codes[static_cast<size_t>(slot)] = static_cast<uint16_t>(NextFree++);
            }
        }
    }

    void Close() {
        if (Prefix >= 0) WriteCode(Prefix);
        WriteCode(kEndCode);
    }
};

void TiffLzwCompress(const uint8_t* data, int32_t dataLength, TStream& stream, TTiffLzwEncoderState*& state) {
    if (data == nullptr) {
        if (state == nullptr) return;
        std::unique_ptr<TTiffLzwEncoderState> closing(state);
        state = nullptr;
        closing->Close();
        return;
    }
    if (state == nullptr) state = new TTiffLzwEncoderState(stream);
    state->Encode(data, std::max(dataLength, 0));
}
