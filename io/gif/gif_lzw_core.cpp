/*
 * Holds the building blocks for reading and writing LZW-coded pixel data in length-prefixed
 * sub-blocks. For reading, sub-blocks are joined into one buffer, the decoder keeps the code table
 * and turns a code into its bytes, and the index writer lays bytes out in stream row order. For
 * writing, the hash table finds codes by key and the code writer packs them into bits and
 * sub-blocks. The caller drives both sides, and has to keep code widths in step through Add and
 * GrowAfter.
 */
#include "io/gif/gif_lzw_core.h"

#include <algorithm>
#include <cstring>

#include "platform/streams.h"

namespace {
constexpr int32_t kPassStart[4] = {0, 4, 2, 1};
constexpr int32_t kPassStep[4] = {8, 8, 4, 2};
constexpr int32_t kMaxWidth = 12;
}  // namespace

void TGifInterlaceRows::Next() {
    if (fRow >= fHeight) return;
    if (!fInterlaced) {
        ++fRow;
        return;
    }
    fRow += kPassStep[fPass];
    // A loop, because low images have passes without rows: height 3 visits 0, 2, 1, skipping the
    // pass that starts at 4. Ending at fHeight marks the end.
    while (fRow >= fHeight) {
        if (++fPass == 4) {
            fRow = fHeight;
            return;
        }
        fRow = kPassStart[fPass];
    }
}

// A run may span several rows, so it is split at each row end; bytes beyond the last row are
// dropped.
void TGifIndexWriter::Put(const uint8_t* bytes, int32_t count) {
    while (count > 0 && !Full()) {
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

TGifSubBlocks ReadGifSubBlocks(TStream& stream) {
    TGifSubBlocks blocks;
    for (;;) {
        uint8_t length = 0;
        if (stream.Read(&length, 1) != 1) break;
        if (length == 0) {
            blocks.terminated = true;
            break;
        }
        const size_t at = blocks.data.size();
        blocks.data.resize(at + length);
        const int64_t got = stream.Read(blocks.data.data() + at, length);
        if (got < length) {
            // Keeps the bytes that did arrive, so that a cut-off stream still yields its leading
            // pixels.
            blocks.data.resize(at + static_cast<size_t>(got));
            blocks.truncated = true;
            break;
        }
    }
    return blocks;
}

TGifLzwDecoder::TGifLzwDecoder(int32_t minCodeSize)
    : fMinCodeSize(minCodeSize), fClear(1 << minCodeSize), fEnd(fClear + 1) {
    for (int32_t i = 0; i < kMaxCodes; ++i) fLength[static_cast<size_t>(i)] = 1;
    for (int32_t i = 0; i < fClear && i < kMaxCodes; ++i)
        fSuffix[static_cast<size_t>(i)] = fFirst[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
}

// Old entries stay in place and are overwritten as fNext climbs again; the single-byte codes lie
// below fClear and are never touched.
void TGifLzwDecoder::Clear() {
    fCodeWidth = fMinCodeSize + 1;
    fNext = fEnd + 1;
}

void TGifLzwDecoder::Add(int32_t prefixCode, uint8_t byte) {
    // A full table takes no more entries until the next clear code (a "deferred clear").
    if (fNext >= kMaxCodes) return;
    fPrefix[static_cast<size_t>(fNext)] = static_cast<uint16_t>(prefixCode);
    fSuffix[static_cast<size_t>(fNext)] = byte;
    fFirst[static_cast<size_t>(fNext)] = fFirst[static_cast<size_t>(prefixCode)];
    // A code's string is its prefix's and one byte; strings longer than the table (which
    // a sound stream never makes) cannot arise, as every prefix is an older code.
    fLength[static_cast<size_t>(fNext)] = static_cast<uint16_t>(
        prefixCode >= fClear ? std::min<int32_t>(fLength[static_cast<size_t>(prefixCode)] + 1, kMaxCodes) : 2);
    ++fNext;
    // Widens as soon as the next free code needs another bit: with fMinCodeSize 2, adding code 7
    // makes fNext 8 and the width goes from 3 to 4. It stays at 12 once there.
    if (fNext >= (1 << fCodeWidth) && fCodeWidth < kMaxWidth) ++fCodeWidth;
}

int32_t TGifLzwDecoder::Unwind(int32_t code) {
    // Every entry's prefix is an older code, so the chain falls strictly and ends in the
    // table; the bytes are put from the string's end backwards.
    const int32_t n = code >= fClear ? fLength[static_cast<size_t>(code)] : 1;
    int32_t at = n;
    while (code >= fClear && at > 1) {
        fOut[static_cast<size_t>(--at)] = fSuffix[static_cast<size_t>(code)];
        code = fPrefix[static_cast<size_t>(code)];
    }
    fOut[0] = static_cast<uint8_t>(code);
    return n;
}

TGifCodeWriter::TGifCodeWriter(TStream& stream, int32_t initialWidth, int32_t blockSize)
    : fStream(stream), fInitialWidth(initialWidth), fWidth(initialWidth), fMaxCode((1 << initialWidth) - 1),
      fBlockSize(blockSize) {}

void TGifCodeWriter::Put(int32_t code) {
    // Codes are packed low bits first: 4, 1 and 6 at width 3 give 396 in 9 bits, so byte 140 goes
    // out and one bit waits.
    fAcc |= static_cast<uint64_t>(code) << fBits;
    fBits += fWidth;
    while (fBits >= 8) {
        Byte(static_cast<uint8_t>(fAcc));
        fAcc >>= 8;
        fBits -= 8;
    }
}

void TGifCodeWriter::GrowAfter(int32_t nextFree, bool cleared) {
    if (cleared) {
        fWidth = fInitialWidth;
        fMaxCode = (1 << fWidth) - 1;
    } else if (nextFree > fMaxCode) {
        ++fWidth;
        // At width 12 the limit is 4096 rather than 4095, so a nextFree of 4096 does not widen the
        // codes to 13 bits.
        fMaxCode = fWidth == kMaxWidth ? 4096 : (1 << fWidth) - 1;
    }
}

void TGifCodeWriter::Flush() {
    while (fBits > 0) {
        Byte(static_cast<uint8_t>(fAcc));
        fAcc >>= 8;
        fBits -= 8;
    }
    fAcc = 0;
    // The last partial byte leaves fBits negative, hence the reset.
    fBits = 0;
    FlushBlock();
}

void TGifCodeWriter::Byte(uint8_t b) {
    // Slot 0 is kept for the length byte, so fBlockSize must not exceed 255.
    fBlock[static_cast<size_t>(1 + fCount++)] = b;
    if (fCount == fBlockSize) FlushBlock();
}

void TGifCodeWriter::FlushBlock() {
    // A zero length would be read as the end of the sub-blocks.
    if (fCount == 0) return;
    fBlock[0] = static_cast<uint8_t>(fCount);
    if (fStream.Write(fBlock.data(), fCount + 1) != fCount + 1) fShortWrite = true;
    fCount = 0;
}

// Doubles the slot modulo kSize (10 goes to 20), which can cycle; after kSize / 2 steps it walks
// slot by slot and so reaches every one.
int32_t TGifHashTable::NextProbe(int32_t h, int32_t step) {
    if (step >= kSize / 2) return h + 1 == kSize ? 0 : h + 1;
    if (h == 0) return kSize - 1;
    const int32_t n = h - (kSize - h);
    return n < 0 ? n + kSize : n;
}

void TGifHashTable::InsertKey(int32_t key, int32_t code) {
    int32_t h = HashOf(key);
    // A key part of 0xFFFFF marks a free slot, so no real key may have that value. At least one
    // slot must stay free, or this search and FindKey's would not end.
    for (int32_t step = 0; (fEntries[static_cast<size_t>(h)] >> 12) != 0xFFFFFu; ++step) h = NextProbe(h, step);
    fEntries[static_cast<size_t>(h)] = (static_cast<uint32_t>(key) << 12) + (static_cast<uint32_t>(code) & 0xFFFu);
}

int32_t TGifHashTable::FindKey(int32_t key) const {
    int32_t h = HashOf(key);
    for (int32_t step = 0;; ++step) {
        const uint32_t entry = fEntries[static_cast<size_t>(h)];
        // Insertion follows the same probe order, so the first free slot proves the key absent.
        if ((entry >> 12) == 0xFFFFFu) return -1;
        if ((entry >> 12) == static_cast<uint32_t>(key)) return static_cast<int32_t>(entry & 0xFFFu);
        h = NextProbe(h, step);
    }
}
