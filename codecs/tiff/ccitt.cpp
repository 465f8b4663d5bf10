#include "codecs/tiff/ccitt.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "imaging/ie_utils.h"
#include "platform/streams.h"

namespace {

inline uint8_t Reversed(uint8_t b) {
    ReverseByteBits(b);
    return b;
}

// ---------------------------------------------------------------------------------------
// Code tables (ITU-T T.4), in the order of their entries: the terminating codes of runs 0 to
// 63, the make-up codes of 64 to 1728, then the extended make-up codes 1792 to 2560 that
// both colours share.

constexpr std::string_view kWhiteCodes[104] = {
    "00110101", "000111", "0111", "1000", "1011", "1100", "1110", "1111", "10011", "10100", "00111", "01000",
    "001000", "000011", "110100", "110101", "101010", "101011", "0100111", "0001100", "0001000", "0010111",
    "0000011", "0000100", "0101000", "0101011", "0010011", "0100100", "0011000", "00000010", "00000011",
    "00011010", "00011011", "00010010", "00010011", "00010100", "00010101", "00010110", "00010111", "00101000",
    "00101001", "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010", "00001011",
    "01010010", "01010011", "01010100", "01010101", "00100100", "00100101", "01011000", "01011001", "01011010",
    "01011011", "01001010", "01001011", "00110010", "00110011", "00110100",
    // make-up 64 to 1728
    "11011", "10010", "010111", "0110111", "00110110", "00110111", "01100100", "01100101", "01101000", "01100111",
    "011001100", "011001101", "011010010", "011010011", "011010100", "011010101", "011010110", "011010111",
    "011011000", "011011001", "011011010", "011011011", "010011000", "010011001", "010011010", "011000",
    "010011011",
    // extended make-up 1792 to 2560
    "00000001000", "00000001100", "00000001101", "000000010010", "000000010011", "000000010100", "000000010101",
    "000000010110", "000000010111", "000000011100", "000000011101", "000000011110", "000000011111",
};

constexpr std::string_view kBlackCodes[104] = {
    "0000110111", "010", "11", "10", "011", "0011", "0010", "00011", "000101", "000100", "0000100", "0000101",
    "0000111", "00000100", "00000111", "000011000", "0000010111", "0000011000", "0000001000", "00001100111",
    "00001101000", "00001101100", "00000110111", "00000101000", "00000010111", "00000011000", "000011001010",
    "000011001011", "000011001100", "000011001101", "000001101000", "000001101001", "000001101010",
    "000001101011", "000011010010", "000011010011", "000011010100", "000011010101", "000011010110",
    "000011010111", "000001101100", "000001101101", "000011011010", "000011011011", "000001010100",
    "000001010101", "000001010110", "000001010111", "000001100100", "000001100101", "000001010010",
    "000001010011", "000000100100", "000000110111", "000000111000", "000000100111", "000000101000",
    "000001011000", "000001011001", "000000101011", "000000101100", "000001011010", "000001100110",
    "000001100111",
    // make-up 64 to 1728
    "0000001111", "000011001000", "000011001001", "000001011011", "000000110011", "000000110100",
    "000000110101", "0000001101100", "0000001101101", "0000001001010", "0000001001011", "0000001001100",
    "0000001001101", "0000001110010", "0000001110011", "0000001110100", "0000001110101", "0000001110110",
    "0000001110111", "0000001010010", "0000001010011", "0000001010100", "0000001010101", "0000001011010",
    "0000001011011", "0000001100100", "0000001100101",
    // extended make-up 1792 to 2560
    "00000001000", "00000001100", "00000001101", "000000010010", "000000010011", "000000010100", "000000010101",
    "000000010110", "000000010111", "000000011100", "000000011101", "000000011110", "000000011111",
};

constexpr int32_t kEolEntry = 104;       // 000000000001
constexpr int32_t kFirstFillEol = 108;   // 1 in 13 bits; 109 to 127: in 14 to 32 bits
constexpr int32_t kDataEndEntry = 127;   // what a read at or beyond the data's end gives
constexpr int32_t kInvalidEntry = 128;
constexpr int32_t kRunEol = -3;
constexpr int32_t kRunIgnored = -1;

// The run length of a table entry.
constexpr int32_t EntryRun(int32_t entry) {
    if (entry < 64) return entry;
    if (entry < 91) return (entry - 63) * 64;
    if (entry < 104) return 1792 + (entry - 91) * 64;
    if (entry >= 105 && entry <= 107) return kRunIgnored;
    return kRunEol;
}

// Codes are looked up by their first 13 bits; only the ends of line with more fill bits are
// longer, and they begin with 13 zero bits.
constexpr int kLookupBits = 13;

struct TCodeLookup {
    uint8_t Entry = kInvalidEntry;
    uint8_t Length = 0;
};

struct TCodeTables {
    std::array<std::array<TCodeLookup, 1 << kLookupBits>, 2> Lookup{};  // [black]

    TCodeTables() {
        for (int colour = 0; colour < 2; ++colour) {
            const auto add = [&](int32_t entry, uint32_t code, int length) {
                const int spare = kLookupBits - length;
                for (uint32_t tail = 0; tail < (1u << spare); ++tail)
                    Lookup[static_cast<size_t>(colour)][(code << spare) | tail] = {static_cast<uint8_t>(entry),
                                                                                   static_cast<uint8_t>(length)};
            };
            const std::string_view* codes = colour == 0 ? kWhiteCodes : kBlackCodes;
            for (int32_t e = 0; e < 104; ++e) {
                uint32_t code = 0;
                for (char c : codes[e]) code = (code << 1) | (c == '1');
                add(e, code, static_cast<int>(codes[e].size()));
            }
            add(kEolEntry, 1, 12);
            add(105, 1, 9);
            add(106, 1, 10);
            add(107, 1, 11);
            add(kFirstFillEol, 1, 13);
        }
    }
};

const TCodeTables& Tables() {
    static const TCodeTables tables;
    return tables;
}



// ---------------------------------------------------------------------------------------
// Reading

class TBitReader {
public:
    TBitReader(const uint8_t* data, int64_t length, int32_t fillOrder, int64_t position)
        : fData(data), fLength(std::max<int64_t>(length, 0)), fReversed(fillOrder == 2), fPos(position) {}

    int64_t Position() const { return fPos; }
    void SetPosition(int64_t p) { fPos = std::clamp<int64_t>(p, 0, fLength * 8); }
    bool AtEnd() const { return fPos / 8 >= fLength; }
    void Skip(int64_t bits) { SetPosition(fPos + bits); }

    // The 32 bits from the position on, zeros beyond the data.
    uint32_t Peek32() const {
        const int64_t byte = fPos / 8;
        uint64_t v = 0;
        for (int64_t i = 0; i < 5; ++i) {
            const int64_t at = byte + i;
            const uint8_t b = at < fLength ? fData[at] : 0;
            v = (v << 8) | (fReversed ? Reversed(b) : b);
        }
        return static_cast<uint32_t>(v >> (8 - fPos % 8));
    }
    int Bit() {
        if (AtEnd()) return 0;
        const int b = static_cast<int>(Peek32() >> 31);
        ++fPos;
        return b;
    }

    // The entry of the colour's code at the position (not consumed) and its length.
    int32_t Code(bool black, int& length) const {
        if (AtEnd()) {
            length = 32;
            return kDataEndEntry;
        }
        const uint32_t bits = Peek32();
        const TCodeLookup& l = Tables().Lookup[black][bits >> (32 - kLookupBits)];
        if (l.Entry != kInvalidEntry || (bits >> (32 - kLookupBits)) != 0) {
            length = l.Length;
            return l.Entry;
        }
        // Thirteen zeros or more: an end of line after fill bits, up to 32 bits in all.
        if (bits == 0) {
            length = 0;
            return kInvalidEntry;
        }
        length = __builtin_clz(bits) + 1;
        return kFirstFillEol + (length - kLookupBits);
    }

private:
    const uint8_t* fData;
    int64_t fLength;
    bool fReversed;
    int64_t fPos;
};

// ---------------------------------------------------------------------------------------
// Rows of bits

// The first position from pos on whose bit is value, or width.
int32_t NextBit(const uint8_t* line, int32_t width, int32_t pos, int value) {
    if (pos < 0) pos = 0;
    if (pos >= width) return width;
    const uint8_t skip = value ? 0x00 : 0xFF;  // bytes without the bit we look for
    int32_t byte = pos >> 3;
    uint8_t b = static_cast<uint8_t>((line[byte] ^ skip) & (0xFF >> (pos & 7)));
    const int32_t lastByte = (width - 1) >> 3;
    while (b == 0) {
        if (++byte > lastByte) return width;
        b = static_cast<uint8_t>(line[byte] ^ skip);
    }
    const int32_t found = byte * 8 + (__builtin_clz(b) - 24);
    return std::min(found, width);
}

// Clears the bits [from, to), clipped to [0, width): black in a decoded row.
void PaintBlack(uint8_t* row, int32_t width, int64_t from64, int64_t to64) {
    const int32_t from = static_cast<int32_t>(std::clamp<int64_t>(from64, 0, width));
    const int32_t to = static_cast<int32_t>(std::clamp<int64_t>(to64, 0, width));
    if (from >= to) return;
    const int32_t first = from >> 3, last = (to - 1) >> 3;
    const uint8_t headMask = static_cast<uint8_t>(0xFF >> (from & 7));
    const uint8_t tailMask = static_cast<uint8_t>(0xFF << (7 - ((to - 1) & 7)));
    if (first == last) {
        row[first] &= static_cast<uint8_t>(~(headMask & tailMask));
        return;
    }
    row[first] &= static_cast<uint8_t>(~headMask);
    if (last > first + 1) std::memset(row + first + 1, 0, static_cast<size_t>(last - first - 1));
    row[last] &= static_cast<uint8_t>(~tailMask);
}

// b1 and b2 of the reference line for a0 and the colour of a0, given as the bit value it has
// in that line: b1 is the first change to the other colour right of a0, b2 the next change
// back. An a0 of -1 stands before the line, on an imaginary pixel of the colour.
void FindB1B2(const uint8_t* reference, int32_t width, int64_t a0, int colourBit, int32_t& b1, int32_t& b2) {
    int32_t start = 0;
    if (a0 >= 0) start = NextBit(reference, width, static_cast<int32_t>(std::min<int64_t>(a0, width)), colourBit);
    b1 = NextBit(reference, width, start, colourBit ^ 1);
    b2 = NextBit(reference, width, b1, colourBit);
}

int32_t RowBytes(int32_t width) { return (width + 7) / 8; }

// Reads one run of a colour with its make-up codes: -1 when a code that is no run comes
// first (an end of line is left unread).
int64_t ReadRun(TBitReader& in, bool black) {
    int64_t total = 0;
    while (true) {
        int length = 0;
        const int32_t entry = in.Code(black, length);
        if (entry == kInvalidEntry) {
            in.Skip(1);
            return -1;
        }
        const int32_t run = EntryRun(entry);
        if (run < 0) {
            if (run == kRunIgnored) in.Skip(length);
            return -1;
        }
        in.Skip(length);
        total += run;
        if (entry < 64) return total;
    }
}

}  // namespace

void InitCcittCodeTrees() { Tables(); }

void FreeCcittCodeTrees() {}

namespace {

// The changes of a row being decoded, kept in order within [0, width].
class TChangeList {
public:
    TChangeList(std::vector<int32_t>* changes, int32_t width) : fChanges(changes), fWidth(width) {
        if (fChanges != nullptr) fChanges->clear();
    }
    void Add(int64_t position) {
        if (fChanges == nullptr) return;
        const int32_t low = fChanges->empty() ? 0 : fChanges->back();
        fChanges->push_back(static_cast<int32_t>(std::clamp<int64_t>(position, low, fWidth)));
    }

private:
    std::vector<int32_t>* fChanges;
    int32_t fWidth;
};

// A one-dimensional row; its changes go to changes when given.
int64_t DecodeRow1D(uint8_t* row, const uint8_t* data, int64_t dataLength, int32_t fillOrder, int64_t bitPosition,
                    int32_t width, std::vector<int32_t>* changes) {
    TChangeList list(changes, width);
    if (width <= 0) return bitPosition;
    std::memset(row, 0xFF, static_cast<size_t>(RowBytes(width)));
    TBitReader in(data, dataLength, fillOrder, bitPosition);
    bool black = false;
    bool anyRun = false;
    bool makeUpWaits = false;
    int64_t a = 0;
    while (a < width || makeUpWaits) {
        int length = 0;
        const int32_t entry = in.Code(black, length);
        if (entry == kInvalidEntry) {
            in.Skip(1);
            continue;
        }
        const int32_t run = EntryRun(entry);
        if (run == kRunEol) {
            const bool atEnd = in.AtEnd();
            in.Skip(length);
            if (!anyRun && !atEnd) continue;  // the end of line that precedes the row
            if (black) PaintBlack(row, width, a, width);
            break;
        }
        in.Skip(length);
        if (run == kRunIgnored) continue;
        anyRun = true;
        if (black) PaintBlack(row, width, a, a + run);
        a = std::min<int64_t>(a + run, int64_t{width} + 4 * 2560);
        makeUpWaits = entry > 63;
        if (!makeUpWaits) {
            black = !black;
            list.Add(a);
        }
    }
    return in.Position();
}

}  // namespace

int64_t CcittDecodeG3Row1D(uint8_t* row, const uint8_t* data, int64_t dataLength, int32_t fillOrder,
                           int64_t bitPosition, int32_t width) {
    return DecodeRow1D(row, data, dataLength, fillOrder, bitPosition, width, nullptr);
}

int64_t CcittDecodeMHRow(uint8_t* row, const uint8_t* data, int64_t dataLength, int32_t fillOrder, int32_t width) {
    const int64_t bits = CcittDecodeG3Row1D(row, data, dataLength, fillOrder, 0, width);
    return std::min<int64_t>((bits + 7) / 8, std::max<int64_t>(dataLength, 0));
}

namespace {

enum class TMode { Pass, Horizontal, Vertical, Uncompressed, Extension2D, Eol, TwelveZeros, None };

// The two-dimensional mode code at the reader's position, with its length and, for the
// vertical modes, the offset of a1 from b1.
TMode ReadMode(const TBitReader& in, int& length, int32_t& offset) {
    const uint32_t p = in.Peek32() >> 20;  // 12 bits
    offset = 0;
    if (p & 0x800) { length = 1; return TMode::Vertical; }
    switch (p >> 9) {
    case 3: length = 3; offset = 1; return TMode::Vertical;
    case 2: length = 3; offset = -1; return TMode::Vertical;
    case 1: length = 3; return TMode::Horizontal;
    default: break;
    }
    if ((p >> 8) == 1) { length = 4; return TMode::Pass; }
    if ((p >> 6) == 3) { length = 6; offset = 2; return TMode::Vertical; }
    if ((p >> 6) == 2) { length = 6; offset = -2; return TMode::Vertical; }
    if ((p >> 5) == 3) { length = 7; offset = 3; return TMode::Vertical; }
    if ((p >> 5) == 2) { length = 7; offset = -3; return TMode::Vertical; }
    if ((p >> 2) == 0xF) { length = 10; return TMode::Uncompressed; }
    if (p == 0xF) { length = 12; return TMode::Extension2D; }
    if (p == 1) { length = 12; return TMode::Eol; }
    if (p == 0) { length = 12; return TMode::TwelveZeros; }
    length = 1;
    return TMode::None;
}

}  // namespace

namespace {

// b1 and b2 on the reference line's changes for a0 and its colour: b1 is the first change
// right of a0 to the other colour, b2 the change after it; the line's end where there is
// none. An a0 of -1 stands before the line.
void FindB1B2(const std::vector<int32_t>& changes, int32_t width, int64_t a0, bool black, int32_t& b1, int32_t& b2) {
    const auto first = std::upper_bound(changes.begin(), changes.end(), a0);
    auto k = static_cast<size_t>(first - changes.begin());
    // Even changes turn to black, odd ones back to white.
    if ((k % 2 == 1) != black) ++k;
    b1 = k < changes.size() ? changes[k] : width;
    b2 = k + 1 < changes.size() ? changes[k + 1] : width;
}

}  // namespace

int64_t CcittDecode2DRow(uint8_t* row, const uint8_t* data, int64_t dataLength, bool eolAware, int32_t fillOrder,
                         int64_t bitPosition, TCcittReferenceLine& referenceLine, int32_t width) {
    if (width <= 0) return bitPosition;
    const int32_t bytes = RowBytes(width);
    std::memset(row, 0xFF, static_cast<size_t>(bytes));
    const std::vector<int32_t>& reference = referenceLine.Changes;
    TChangeList changes(&referenceLine.Decoding, width);
    TBitReader in(data, dataLength, fillOrder, bitPosition);
    int64_t a0 = -1;
    bool black = false;
    bool started = false;  // a mode other than an end of line was met
    const auto finish = [&](int64_t position) {
        std::swap(referenceLine.Changes, referenceLine.Decoding);
        return position;
    };
    while (a0 < width && !in.AtEnd()) {
        int length = 0;
        int32_t offset = 0;
        const int64_t codeStart = in.Position();
        TMode mode = ReadMode(in, length, offset);
        if (mode == TMode::TwelveZeros && eolAware) {
            // Fill bits: zeros up to the next 1 make one end of line.
            while (!in.AtEnd() && in.Bit() == 0) {
            }
            if (in.AtEnd() && in.Position() == codeStart) break;
            mode = TMode::Eol;
            length = 0;
        }
        in.Skip(length);
        switch (mode) {
        case TMode::Pass: {
            started = true;
            int32_t b1, b2;
            FindB1B2(reference, width, a0, black, b1, b2);
            if (black) PaintBlack(row, width, std::max<int64_t>(a0, 0), b2);
            a0 = b2;
            break;
        }
        case TMode::Horizontal: {
            started = true;
            const int64_t first = ReadRun(in, black);
            if (first < 0) break;
            const int64_t second = ReadRun(in, !black);
            if (second < 0) break;
            const int64_t start = std::max<int64_t>(a0, 0);
            const int64_t middle = std::min<int64_t>(start + first, width);
            const int64_t end = std::min<int64_t>(middle + second, width);
            if (black)
                PaintBlack(row, width, start, middle);
            else
                PaintBlack(row, width, middle, end);
            // Both runs change the colour, even one of length 0.
            changes.Add(middle);
            changes.Add(end);
            a0 = std::min<int64_t>(start + first + second, width);
            break;
        }
        case TMode::Vertical: {
            started = true;
            int32_t b1, b2;
            FindB1B2(reference, width, a0, black, b1, b2);
            const int64_t a1 = std::clamp<int64_t>(int64_t{b1} + offset, 0, width);
            if (black) PaintBlack(row, width, std::max<int64_t>(a0, 0), a1);
            changes.Add(a1);
            a0 = a1;
            black = !black;
            break;
        }
        case TMode::Uncompressed: {
            started = true;
            int64_t x = std::max<int64_t>(a0, 0);
            bool colour = black;  // of the changes made so far
            const auto pixels = [&](int64_t count, bool ofBlack) {
                if (count <= 0) return;
                if (ofBlack != colour) {
                    changes.Add(x);
                    colour = ofBlack;
                }
                if (ofBlack) PaintBlack(row, width, x, x + count);
                x += count;
            };
            while (x < width && !in.AtEnd()) {
                int zeros = 0;
                while (zeros <= 10 && !in.AtEnd() && in.Bit() == 0) ++zeros;
                if (zeros <= 4) {
                    pixels(zeros, false);
                    pixels(1, true);
                } else if (zeros == 5) {
                    pixels(5, false);
                } else {
                    if (zeros <= 10) pixels(zeros - 6, false);
                    black = in.Bit() == 1;
                    break;
                }
            }
            a0 = std::min<int64_t>(x, width);
            if (colour != black) changes.Add(a0);
            break;
        }
        case TMode::Eol:
            if (!started) {
                // A tag bit follows: 1 means the rest of the row is coded one-dimensionally.
                if (in.Bit() == 1)
                    return finish(
                        DecodeRow1D(row, data, dataLength, fillOrder, in.Position(), width, &referenceLine.Decoding));
                break;
            }
            if (black) PaintBlack(row, width, std::max<int64_t>(a0, 0), width);
            in.SetPosition(codeStart);  // left for the next row
            a0 = width;
            break;
        case TMode::Extension2D:
        case TMode::TwelveZeros:
        case TMode::None: break;
        }
    }
    return finish(in.Position());
}

// ---------------------------------------------------------------------------------------
// Encoders

namespace {

// Bits into bytes, most significant first, then turned round for fill order 2. The pending
// byte is kept as it would be written.
class TBitWriter {
public:
    TBitWriter(int32_t fillOrder, int32_t pendingBits, uint8_t pendingByte) : fReversed(fillOrder == 2) {
        fCount = std::clamp(pendingBits, 0, 7);
        fAcc = fCount > 0 ? static_cast<uint32_t>(fReversed ? Reversed(pendingByte) : pendingByte) >> (8 - fCount) : 0;
    }
    void Put(uint32_t code, int length) {
        fAcc = (fAcc << length) | (code & ((length < 32 ? (1u << length) : 0u) - 1));
        fCount += length;
        while (fCount >= 8) {
            fCount -= 8;
            const uint8_t b = static_cast<uint8_t>(fAcc >> fCount);
            fBytes.push_back(fReversed ? Reversed(b) : b);
        }
    }
    void PutCode(std::string_view bits) {
        uint32_t code = 0;
        for (char c : bits) code = (code << 1) | (c == '1');
        Put(code, static_cast<int>(bits.size()));
    }
    void PadToByte() {
        if (fCount > 0) Put(0, 8 - fCount);
    }
    // Writes the whole bytes and gives back the partial one.
    void Finish(TStream& stream, bool& abortFlag, int32_t& pendingBits, uint8_t& pendingByte) {
        if (!fBytes.empty()) SafeStreamWrite(stream, abortFlag, fBytes.data(), static_cast<int64_t>(fBytes.size()));
        fBytes.clear();
        pendingBits = fCount;
        const uint8_t b = fCount > 0 ? static_cast<uint8_t>(fAcc << (8 - fCount)) : 0;
        pendingByte = fReversed ? Reversed(b) : b;
    }

private:
    bool fReversed;
    uint32_t fAcc = 0;
    int fCount = 0;
    std::vector<uint8_t> fBytes;
};

constexpr uint32_t kEolCode = 1;
constexpr int kEolLength = 12;

void PutRun(TBitWriter& out, int32_t run, bool black) {
    const std::string_view* codes = black ? kBlackCodes : kWhiteCodes;
    while (run >= 64) {
        const int32_t makeUp = run > 2560 ? 2560 : run / 64 * 64;
        out.PutCode(codes[makeUp <= 1728 ? 63 + makeUp / 64 : 91 + (makeUp - 1792) / 64]);
        run -= makeUp;
    }
    out.PutCode(codes[run]);
}

// The runs of a row whose set bits are black, starting with white.
void PutRuns(TBitWriter& out, const uint8_t* row, int32_t width) {
    int32_t x = 0;
    int bit = 0;
    while (x < width) {
        const int32_t next = NextBit(row, width, x, bit ^ 1);
        PutRun(out, next - x, bit == 1);
        x = next;
        bit ^= 1;
    }
}

// The row coded against the reference line (both with set bits black).
void Put2D(TBitWriter& out, const uint8_t* row, const uint8_t* reference, int32_t width) {
    int64_t a0 = -1;
    int colour = 0;
    while (a0 < width) {
        const int32_t a1 = NextBit(row, width, static_cast<int32_t>(a0 + 1), colour ^ 1);
        int32_t b1, b2;
        FindB1B2(reference, width, a0, colour, b1, b2);
        if (b2 < a1) {
            out.PutCode("0001");
            a0 = b2;
        } else if (a1 - b1 >= -3 && a1 - b1 <= 3) {
            static constexpr std::string_view kVertical[7] = {"0000010", "000010", "010", "1", "011", "000011", "0000011"};
            out.PutCode(kVertical[a1 - b1 + 3]);
            a0 = a1;
            colour ^= 1;
        } else {
            const int32_t a2 = NextBit(row, width, a1, colour);
            out.PutCode("001");
            PutRun(out, a1 - static_cast<int32_t>(std::max<int64_t>(a0, 0)), colour == 1);
            PutRun(out, a2 - a1, colour == 0);
            a0 = a2;
        }
    }
}

void CopyReference(std::vector<uint8_t>& reference, const uint8_t* row, int32_t width) {
    reference.assign(static_cast<size_t>((width + 31) / 32 * 4 + 4), 0);
    std::memcpy(reference.data(), row, static_cast<size_t>(RowBytes(width)));
}

}  // namespace

void CcittEncodeMHRow(const uint8_t* row, int32_t width, TStream& stream, int32_t fillOrder, bool& abortFlag) {
    if (width <= 0) return;
    TBitWriter out(fillOrder, 0, 0);
    PutRuns(out, row, width);
    out.PadToByte();
    int32_t bits = 0;
    uint8_t byte = 0;
    out.Finish(stream, abortFlag, bits, byte);
}

void CcittEncodeG3Row1D(const uint8_t* row, int32_t width, TStream& stream, int32_t fillOrder, bool& abortFlag,
                        int32_t& pendingBits, uint8_t& pendingByte) {
    TBitWriter out(fillOrder, pendingBits, pendingByte);
    if (row == nullptr) {
        out.PadToByte();
    } else if (width > 0) {
        // Readers find each row by the end of line before it.
        out.Put(kEolCode, kEolLength);
        PutRuns(out, row, width);
    }
    out.Finish(stream, abortFlag, pendingBits, pendingByte);
}

void CcittEncodeG3Row2D(const uint8_t* row, int32_t width, TStream& stream, int32_t fillOrder, bool& abortFlag,
                        std::vector<uint8_t>& referenceLine, int32_t& pendingBits, uint8_t& pendingByte) {
    TBitWriter out(fillOrder, pendingBits, pendingByte);
    if (row == nullptr) {
        if (!referenceLine.empty()) out.Put(kEolCode, kEolLength);
        referenceLine.clear();
        out.PadToByte();
    } else if (width > 0) {
        out.Put(kEolCode, kEolLength);
        if (referenceLine.empty()) {
            out.Put(1, 1);
            PutRuns(out, row, width);
        } else {
            out.Put(0, 1);
            Put2D(out, row, referenceLine.data(), width);
        }
        CopyReference(referenceLine, row, width);
    }
    out.Finish(stream, abortFlag, pendingBits, pendingByte);
}

void CcittEncodeG4Row(const uint8_t* row, int32_t width, TStream& stream, int32_t fillOrder, bool& abortFlag,
                      std::vector<uint8_t>& referenceLine, int32_t& pendingBits, uint8_t& pendingByte) {
    TBitWriter out(fillOrder, pendingBits, pendingByte);
    if (row == nullptr) {
        out.Put(kEolCode, kEolLength);
        out.Put(kEolCode, kEolLength);
        out.PadToByte();
        referenceLine.clear();
    } else if (width > 0) {
        if (referenceLine.empty()) referenceLine.assign(static_cast<size_t>((width + 31) / 32 * 4 + 4), 0);
        Put2D(out, row, referenceLine.data(), width);
        CopyReference(referenceLine, row, width);
    }
    out.Finish(stream, abortFlag, pendingBits, pendingByte);
}
