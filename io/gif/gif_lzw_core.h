// The parts of GIF LZW coding that every GIF coder of the program shares: the row order of
// interlaced images, the image data's sub-blocks, the code reader and writer with their
// width growth, the decoder's string table and the encoder's string hash table. The GIF
// codec's hook routines and the GIF image class's coders wrap them with their own limits
// (code sizes, sub-block lengths) and their own way of failing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class TStream;

// The n-th row of the four-pass interlace order of an image of height rows (0 <= n < height).
class TGifInterlaceRows {
public:
    TGifInterlaceRows(int32_t height, bool interlaced) : fHeight(height), fInterlaced(interlaced) {}
    // The current row, height once every row has been given.
    int32_t Row() const { return fRow; }
    void Next();

private:
    int32_t fHeight;
    bool fInterlaced;
    int32_t fRow = 0;
    int32_t fPass = 0;
};

// Puts decoded bytes at their place in a width x height index buffer (rows in interlace
// order when asked); bytes beyond the last row are dropped.
class TGifIndexWriter {
public:
    TGifIndexWriter(uint8_t* buffer, int32_t width, int32_t height, bool interlaced)
        : fBuffer(buffer), fWidth(width), fHeight(height), fRows(height, interlaced) {}
    void Put(const uint8_t* bytes, int32_t count);
    // Every pixel has its byte.
    bool Full() const { return fWidth <= 0 || fRows.Row() >= fHeight; }

private:
    uint8_t* fBuffer;
    int32_t fWidth, fHeight;
    int32_t fColumn = 0;
    TGifInterlaceRows fRows;
};

// The data sub-blocks behind the code size byte, concatenated, read up to the terminator.
struct TGifSubBlocks {
    std::vector<uint8_t> data;
    bool terminated = false;  // the zero-length block was read
    bool truncated = false;   // a block announced more bytes than the stream still had
};
TGifSubBlocks ReadGifSubBlocks(TStream& stream);

// Codes of the concatenated data, least significant bit first.
class TGifCodeReader {
public:
    explicit TGifCodeReader(const std::vector<uint8_t>& data) : fData(data) {}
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

// How a decode ended.
enum class TGifDecodeEnd {
    EndCode,          // the end code came
    DataEnded,        // the codes ran out first
    EndAfterClear,    // an end code right after a clear code with data left over
    CodeBeyondTable,  // a code above the next free one: the data is corrupt
};

// The LZW decoder of GIF image data: a table of 4096 strings, growing code widths up to 12
// bits, clear and end codes. minCodeSize must lie in 0..11; the caller decides what to do
// with larger ones. Every decoded byte goes to sink(bytes, count) in order.
class TGifLzwDecoder {
public:
    explicit TGifLzwDecoder(int32_t minCodeSize);
    // A first code after a clear that lies beyond the table counts as index 0 when
    // firstBeyondTableIsZero, else as a corrupt code.
    template <class Sink>
    TGifDecodeEnd Decode(TGifCodeReader& reader, Sink&& sink, bool firstBeyondTableIsZero);

private:
    void Clear();
    void Add(int32_t prefixCode, uint8_t byte);
    // The string of code into fOut in order; returns its length.
    int32_t Unwind(int32_t code);

    static constexpr int32_t kMaxCodes = 4096;
    int32_t fMinCodeSize;
    int32_t fClear;
    int32_t fEnd;
    int32_t fCodeWidth = 0;
    int32_t fNext = 0;
    std::array<uint16_t, kMaxCodes> fPrefix{};
    std::array<uint8_t, kMaxCodes> fSuffix{};
    std::array<uint8_t, kMaxCodes> fFirst{};
    std::array<uint16_t, kMaxCodes> fLength{};
    std::array<uint8_t, kMaxCodes> fOut{};
};

template <class Sink>
TGifDecodeEnd TGifLzwDecoder::Decode(TGifCodeReader& reader, Sink&& sink, bool firstBeyondTableIsZero) {
    Clear();
    int32_t previous = -1;
    bool afterClear = true;
    const auto emit = [&](int32_t n) { sink(fOut.data(), n); };
    int32_t code = 0;
    while (reader.Read(fCodeWidth, code)) {
        if (code == fClear) {
            Clear();
            previous = -1;
            afterClear = true;
            continue;
        }
        if (code == fEnd) return afterClear && reader.BytesLeft() ? TGifDecodeEnd::EndAfterClear : TGifDecodeEnd::EndCode;
        afterClear = false;
        if (previous < 0) {
            if (code >= fNext) {
                if (!firstBeyondTableIsZero) return TGifDecodeEnd::CodeBeyondTable;
                code = 0;
            }
            emit(Unwind(code));
            previous = code;
            continue;
        }
        if (code < fNext) {
            const int32_t n = Unwind(code);
            Add(previous, fFirst[static_cast<size_t>(code)]);
            emit(n);
        } else if (code == fNext && fNext < kMaxCodes) {
            Add(previous, fFirst[static_cast<size_t>(previous)]);
            emit(Unwind(code));
        } else {
            return TGifDecodeEnd::CodeBeyondTable;
        }
        previous = code;
    }
    return TGifDecodeEnd::DataEnded;
}

// Packs codes least significant bit first into data sub-blocks of at most blockSize bytes
// (1..255), and keeps the code width an LZW encoder writes at.
class TGifCodeWriter {
public:
    TGifCodeWriter(TStream& stream, int32_t initialWidth, int32_t blockSize);
    int32_t Width() const { return fWidth; }
    void SetWidth(int32_t width) { fWidth = width; }
    int32_t InitialWidth() const { return fInitialWidth; }
    // Appends code at the current width.
    void Put(int32_t code);
    // The width rule of an LZW encoder after a code: back to the initial width after a clear
    // code, one bit wider once the next free code no longer fits (up to 12 bits).
    void GrowAfter(int32_t nextFree, bool cleared);
    // The last bits as a final byte and the last partial sub-block; no terminator.
    void Flush();
    // A block went out short (a full medium); the caller decides whether that is an error.
    bool ShortWrite() const { return fShortWrite; }

private:
    void Byte(uint8_t b);
    void FlushBlock();

    TStream& fStream;
    int32_t fInitialWidth;
    int32_t fWidth;
    int32_t fMaxCode;
    int32_t fBlockSize;
    uint64_t fAcc = 0;
    int32_t fBits = 0;
    std::array<uint8_t, 256> fBlock{};
    int32_t fCount = 0;
    bool fShortWrite = false;
};

// The string table of the LZW encoder: keys (prefix code x 256 + next pixel) to codes in an
// open-addressed table of 8009 entries. The double-and-fold probe sequence visits only about
// half the entries before repeating, so once it has gone round the probes continue entry by
// entry: an insertion into a table of at most 4096 codes always finds a free entry.
class TGifHashTable {
public:
    static constexpr int32_t kSize = 8009;
    TGifHashTable() { Clear(); }
    void Clear() { fEntries.fill(0xFFFFFFFFu); }
    void InsertKey(int32_t key, int32_t code);
    // The code stored for key, or -1.
    int32_t FindKey(int32_t key) const;

private:
    static int32_t HashOf(int32_t key) { return ((key >> 4) ^ key) % kSize; }
    static int32_t NextProbe(int32_t h, int32_t step);
    std::array<uint32_t, kSize> fEntries;
};

// LZW compression of width x height pixels (display order, coded in interlace order when
// asked) with bits per pixel of at least 2. pixel(byte) gives the index to code for a byte of
// the buffer (it may refuse one by throwing). A clear code goes out when the next free code
// reaches clearAt (at most 4096). The end code is written; the caller flushes the writer.
template <class PixelOf>
void GifLzwCompress(TGifCodeWriter& writer, int32_t bits, int32_t width, int32_t height, bool interlaced,
                    const uint8_t* pixels, int32_t clearAt, PixelOf&& pixel) {
    const int32_t clear = 1 << bits;
    const int32_t end = clear + 1;
    int32_t next = clear + 2;
    TGifHashTable table;
    writer.Put(clear);
    writer.GrowAfter(next, true);
    int32_t current = -1;
    TGifInterlaceRows rows(height, interlaced);
    for (; width > 0 && rows.Row() < height; rows.Next()) {
        const uint8_t* row = pixels + static_cast<int64_t>(rows.Row()) * width;
        int32_t x = 0;
        if (current < 0) current = pixel(row[x++]);
        for (; x < width; ++x) {
            const int32_t p = pixel(row[x]);
            const int32_t key = current * 256 + p;
            const int32_t found = table.FindKey(key);
            if (found >= 0) {
                current = found;
                continue;
            }
            writer.Put(current);
            writer.GrowAfter(next, false);
            if (next < clearAt) {
                table.InsertKey(key, next++);
            } else {
                table.Clear();
                next = clear + 2;
                writer.Put(clear);
                writer.GrowAfter(next, true);
            }
            current = p;
        }
    }
    if (current >= 0) {
        writer.Put(current);
        writer.GrowAfter(next, false);
    }
    writer.Put(end);
}
