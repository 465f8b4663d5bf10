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

// The string table is an open-addressed hash of (last byte, prefix code) keys. Each slot packs
// the 20-bit key above the 12-bit code, so one load answers a probe; 0 marks a free slot (no
// code below 258 is ever stored). With at most 3836 strings in 16384 slots the table stays
// under a quarter full and small enough for the cache.
constexpr int32_t kTableBits = 14;
constexpr uint32_t kTableMask = (1u << kTableBits) - 1;
// A Clear code follows once the next free code passes this.
constexpr int32_t kLastCodeBeforeClear = 4093;
constexpr size_t kPacketSize = 16384;

inline uint32_t SlotOf(uint32_t key) { return (key * 0x9E3779B1u) >> (32 - kTableBits); }

}  // namespace

struct TTiffLzwEncoderState {
    TStream* Stream = nullptr;
    int32_t Prefix = -1;  // -1 before the first byte
    int32_t Width = 9;
    int32_t MaxCode = 511;
    int32_t NextFree = kFirstFree;
    bool Cleared = false;
    uint64_t Bits = 0;
    int32_t BitCount = 0;
    size_t Used = 0;  // bytes waiting in Packet
    std::array<uint32_t, size_t{1} << kTableBits> Table;
    std::array<uint8_t, kPacketSize + 8> Packet;

    explicit TTiffLzwEncoderState(TStream& stream) : Stream(&stream) {
        Table.fill(0);
        WriteCode(kClearCode);
    }

    void Flush() {
        if (Used > 0) Stream->WriteBuffer(Packet.data(), static_cast<int64_t>(Used));
        Used = 0;
    }

    void WriteCode(int32_t code) {
        Bits = (Bits << Width) | static_cast<uint32_t>(code);
        BitCount += Width;
        while (BitCount >= 8) {
            BitCount -= 8;
            Packet[Used++] = static_cast<uint8_t>(Bits >> BitCount);
        }
        if (Used >= kPacketSize) Flush();
        if (Cleared) {
            Width = 9;
            MaxCode = 511;
            Cleared = false;
        } else if (NextFree >= MaxCode && Width < 12) {
            ++Width;
            MaxCode = Width == 12 ? 4095 : (1 << Width) - 1;
        }
        if (code == kEndCode) {
            if (BitCount > 0) Packet[Used++] = static_cast<uint8_t>(Bits << (8 - BitCount));
            BitCount = 0;
            Flush();
        }
    }

    void Encode(const uint8_t* data, int32_t length) {
        int32_t i = 0;
        if (Prefix < 0 && length > 0) Prefix = data[i++];
        uint32_t prefix = static_cast<uint32_t>(Prefix);
        for (; i < length; ++i) {
            const uint32_t c = data[i];
            const uint32_t key = (c << 12) | prefix;
            uint32_t slot = SlotOf(key);
            uint32_t entry;
            while ((entry = Table[slot]) != 0) {
                if ((entry >> 12) == key) break;
                slot = (slot + 1) & kTableMask;
            }
            if (entry != 0) {
                prefix = entry & 0xFFF;
                continue;
            }
            WriteCode(static_cast<int32_t>(prefix));
            prefix = c;
            if (NextFree > kLastCodeBeforeClear) {
                Table.fill(0);
                NextFree = kFirstFree;
                Cleared = true;
                WriteCode(kClearCode);
            } else {
                Table[slot] = (key << 12) | static_cast<uint32_t>(NextFree++);
            }
        }
        Prefix = static_cast<int32_t>(prefix);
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
