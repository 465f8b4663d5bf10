/*
 * Feeds a camera-RAW decoder from a buffered stream and builds the binary trees through which its
 * codes are decoded. Bytes pass from the stream through a sliding buffer to the byte-order readers
 * here and to the bit reader. The trees share one node pool in the decoder state and are laid down
 * one after another, so the pool is cleared before the first, and BuildFastTree runs once a tree
 * is complete. A child index of 0 marks a leaf, which works because a child is taken after its
 * parent and so is never node 0. The pixel store and the byte and text helpers stand apart from
 * that path.
 */
#include "codecs/raw/camera_bits.h"

#include <algorithm>
#include <sys/mman.h>

#include <cctype>
#include <cstdint>
#include <cstring>

#include "platform/streams.h"

// ---------------------------------------------------------------------------------------
// Input

void TRawInput::Attach(TStream* stream) {
    fStream = stream;
    fSize = stream != nullptr ? std::max<int64_t>(stream->Size(), 0) : 0;
    fBufferStart = 0;
    fFilled = 0;
    fIndex = 0;
}

void TRawInput::Seek(int64_t position) {
    if (position < 0) position = 0;
    // The position just past the buffered bytes counts as inside: fIndex then equals fFilled and
    // the next read refills from there. With 100 bytes buffered from 1000, seeking to 1100 keeps
    // the buffer and 1101 drops it.
    if (position >= fBufferStart && position <= fBufferStart + fFilled) {
        fIndex = static_cast<int32_t>(position - fBufferStart);
        return;
    }
    // Nothing is read yet. A position past the end is accepted and shows up as -1 from the next
    // Refill.
    fBufferStart = position;
    fFilled = 0;
    fIndex = 0;
}

// Expects the buffer to be used up, since it moves the window past all the bytes held. The byte it
// returns is already consumed. At the end of the input fFilled stays 0, so repeated calls keep the
// position and return -1 again.
int TRawInput::Refill() {
    fBufferStart += fFilled;
    fFilled = 0;
    fIndex = 0;
    if (fStream == nullptr || fBufferStart >= fSize) return -1;
    fStream->SetPosition(fBufferStart);
    const int64_t want = std::min<int64_t>(kBufferSize, fSize - fBufferStart);
    // A short read is fine: the next Refill advances by the bytes received, not by those asked
    // for.
    const int64_t got = fStream->Read(fBuffer.data(), want);
    if (got <= 0) return -1;
    fFilled = static_cast<int32_t>(got);
    return fBuffer[fIndex++];
}

int64_t TRawInput::Read(void* dest, int64_t count) {
    auto* out = static_cast<uint8_t*>(dest);
    int64_t done = 0;
    while (done < count) {
        if (fIndex >= fFilled) {
            // Refill has consumed the byte it returns, so that byte is stored here and the rest of
            // the buffer is copied on the next turn.
            const int c = Refill();
            if (c < 0) break;
            out[done++] = static_cast<uint8_t>(c);
            continue;
        }
        const int64_t n = std::min<int64_t>(count - done, fFilled - fIndex);
        std::memcpy(out + done, fBuffer.data() + fIndex, static_cast<size_t>(n));
        fIndex += static_cast<int32_t>(n);
        done += n;
    }
    return done;
}

// Sensor pictures run to hundreds of megabytes; in large pages the first touch of each page
// costs far less.
bool TRawPixels::Assign(size_t count) {
    // The old mapping goes first, so both never take memory together and a failure below leaves
    // the store empty.
    Clear();
    if (count == 0) return true;
    if (count > SIZE_MAX / sizeof(TPixel)) return false;
    const size_t bytes = count * sizeof(TPixel);
    // Anonymous memory starts as zeros, and the colour steps take a 0 as a channel without a
    // sample.
    void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) return false;
    // Only a hint: if it is refused, ordinary pages serve as well, so the result is not checked.
    madvise(data, bytes, MADV_HUGEPAGE);
    fData = static_cast<TPixel*>(data);
    fCount = count;
    return true;
}

void TRawPixels::Clear() {
    // munmap needs the length that was mapped, so fCount must not change while fData is set.
    if (fData != nullptr) munmap(fData, fCount * sizeof(TPixel));
    fData = nullptr;
    fCount = 0;
}

// ---------------------------------------------------------------------------------------
// Values

uint16_t read_u16(TRawDecoderState& st) {
    const uint8_t a = RawNextByte(st), b = RawNextByte(st);
    // 0x4949 means low byte first, any other value high byte first: the bytes 34 12 (hex) give
    // 0x1234 here and 0x3412 below.
    if (st.byte_order == 0x4949) return static_cast<uint16_t>(a | (b << 8));
    return static_cast<uint16_t>((a << 8) | b);
}

uint32_t read_u32(TRawDecoderState& st) {
    const uint32_t a = RawNextByte(st), b = RawNextByte(st), c = RawNextByte(st), d = RawNextByte(st);
    if (st.byte_order == 0x4949) return a | (b << 8) | (c << 16) | (d << 24);
    return (a << 24) | (b << 16) | (c << 8) | d;
}

void ReportRawProgress(TRawDecoderState& st, double percent) {
    if (st.progress.OnProgress) st.progress.OnProgress(st.progress.Sender, Round(percent));
}

void RaiseRawOutOfMemory(const char* routine) {
    throw ERawDecoderError(std::string(": Out of memory in ") + routine + "()");
}

// ---------------------------------------------------------------------------------------
// Bit reader

// ---------------------------------------------------------------------------------------
// Trees

void ClearNodePool(TRawDecoderState& st) {
    st.node_pool.fill(TRawHuffNode{});
    st.next_free_node = 0;
    st.second_tree = 0;
    st.leaf_counter = 0;
}

int32_t TakeNode(TRawDecoderState& st) {
    if (st.next_free_node >= kRawNodePoolSize) throw ERawDecoderError(": decoder table overflow");
    return st.next_free_node++;
}

namespace {

uint8_t TableByte(std::span<const uint8_t> source, size_t at) { return at < source.size() ? source[at] : 0; }

}  // namespace

// Recursive: each call takes one node, and leaves are numbered in ascending code order because
// branch 0 is finished before branch 1 starts. With counts 0, 1, 5 the first value gets code 00,
// and the next two get 010 and 011.
size_t build_table_tree(TRawDecoderState& st, std::span<const uint8_t> source, int32_t level) {
    if (level == 0) st.leaf_counter = 0;
    const int32_t node = TakeNode(st);
    int32_t sum = 0, next = 0;
    // Finds the length of the next code to place: the first length at which the running count
    // exceeds the leaves already made. With counts 0, 1, 5 and one leaf made, the sums 0, 1, 6
    // stop at length 3.
    while (next < 16) {
        sum += TableByte(source, static_cast<size_t>(next++));
        if (sum > st.leaf_counter) break;
    }
    if (sum > st.leaf_counter) {
        if (level < next) {
            // The call below takes exactly this index, so nothing may take a node between the two
            // lines.
            const int32_t zero = st.next_free_node;
            st.node_pool[static_cast<size_t>(node)].branch[0] = zero;
            build_table_tree(st, source, level + 1);
            const int32_t one = st.next_free_node;
            st.node_pool[static_cast<size_t>(node)].branch[1] = one;
            build_table_tree(st, source, level + 1);
        } else {
            st.node_pool[static_cast<size_t>(node)].leaf = TableByte(source, static_cast<size_t>(16 + st.leaf_counter++));
        }
    }
    return static_cast<size_t>(16 + st.leaf_counter);
}

namespace {

constexpr uint8_t kCanonFirstTables[3][29] = {
    {0, 1, 4, 2, 3, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 3, 5, 6, 2, 7, 1, 8, 9, 0, 10, 11, 255},
    {0, 2, 2, 3, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0, 3, 2, 4, 1, 5, 0, 6, 7, 9, 8, 10, 11, 255},
    {0, 0, 6, 3, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 5, 7, 4, 8, 3, 9, 2, 0, 10, 1, 11, 255},
};

constexpr uint8_t kNikonTable[29] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0,
                                     5, 4, 3, 6, 2, 7, 1, 0, 8, 9, 11, 10, 12};

}  // namespace

// An index out of range moves to the nearest set: -1 reads set 0, 7 reads set 2.
std::span<const uint8_t> CanonFirstTable(int32_t index) {
    return kCanonFirstTables[std::clamp(index, 0, 2)];
}

std::span<const uint8_t> NikonTable() { return kNikonTable; }

bool load_canon_tables(TRawDecoderState& st, int32_t index) {
    ClearNodePool(st);
    build_table_tree(st, CanonFirstTable(std::min(index, 2)), 0);
    st.second_tree = st.next_free_node;
    // The 162-value second tables belong to the cameras' format and are not known here.
    return false;
}

// Walks the tree once for each 10-bit prefix, so a short code fills every entry that begins with
// it. Value 4 with code 010 fills entries 256 to 383 with 4 << 8 | 3 = 1027. Entries are copies,
// so a changed tree needs a new table.
void BuildFastTree(const TRawDecoderState& st, int32_t root, TRawFastTree& fast) {
    fast.root = root;
    for (uint32_t prefix = 0; prefix < fast.entries.size(); ++prefix) {
        int32_t n = root, used = 0;
        while (st.node_pool[static_cast<size_t>(n)].branch[0] != 0 && used < TRawFastTree::kBits)
            n = st.node_pool[static_cast<size_t>(n)].branch[prefix >> (TRawFastTree::kBits - 1 - used++) & 1];
        const bool leaf = st.node_pool[static_cast<size_t>(n)].branch[0] == 0;
        // A code longer than kBits ends on an inner node and gets 0. So does a root that is itself
        // a leaf, as its length of 0 would consume no bits.
        fast.entries[prefix] = leaf && used > 0 ? static_cast<uint32_t>(st.node_pool[static_cast<size_t>(n)].leaf) << 8 | used : 0;
    }
}

// A code word holds its length in the top 5 bits and its bits in the low 27, so 01 is 2 << 27 | 1.
// Each call looks its own word up in the list and, if absent, splits into the words one bit
// longer. Of duplicate entries the first wins.
void build_code_list_tree(TRawDecoderState& st, std::span<const uint32_t> codes, uint32_t code) {
    const int32_t node = TakeNode(st);
    // The root has the word 0, which is not looked up, so zero entries in the list never turn it
    // into a leaf.
    if (code != 0) {
        for (size_t i = 0; i < codes.size(); ++i)
            if (codes[i] == code) {
                st.node_pool[static_cast<size_t>(node)].leaf = static_cast<int32_t>(i);
                return;
            }
    }
    const uint32_t len = code >> 27;
    // Words end at 27 bits; a prefix that no listed code begins with splits down to there, or
    // until TakeNode raises.
    if (len > 26) return;
    const uint32_t bits = code & 0x7FFFFFF;
    const uint32_t child = ((len + 1) << 27);
    st.node_pool[static_cast<size_t>(node)].branch[0] = st.next_free_node;
    build_code_list_tree(st, codes, child | ((bits << 1) & 0x7FFFFFF));
    st.node_pool[static_cast<size_t>(node)].branch[1] = st.next_free_node;
    build_code_list_tree(st, codes, child | (((bits << 1) | 1) & 0x7FFFFFF));
}

// ---------------------------------------------------------------------------------------
// Helpers

int64_t find_bytes(std::span<const uint8_t> data, std::span<const uint8_t> pattern) {
    if (pattern.size() > data.size()) return -1;
    // An empty pattern is found at position 0.
    for (size_t i = 0; i + pattern.size() <= data.size(); ++i)
        if (std::memcmp(data.data() + i, pattern.data(), pattern.size()) == 0) return static_cast<int64_t>(i);
    return -1;
}

int32_t compare_bytes(const void* a, const void* b, size_t length) {
    return length == 0 ? 0 : std::memcmp(a, b, length);
}

bool TextEquals(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

bool TextEqualsNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        // tolower is undefined for negative values, which a plain char above 127 may have, hence
        // the casts.
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
        if (*a == 0) return true;
    }
}

bool TextStartsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool TextStartsWithNoCase(const char* text, const char* prefix) {
    // A text shorter than the prefix fails at its own terminator, so nothing is read beyond it.
    for (; *prefix != 0; ++text, ++prefix)
        if (std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*prefix)))
            return false;
    return true;
}

void CopyText(char* dest, size_t size, const char* source) {
    if (size == 0) return;
    size_t i = 0;
    for (; i + 1 < size && source[i] != 0; ++i) dest[i] = source[i];
    // The whole rest of the field is cleared, not just one terminator, so no old characters stay
    // behind.
    std::memset(dest + i, 0, size - i);
}

void swap_byte_pairs(const uint8_t* source, uint8_t* target, size_t length) {
    // Both bytes are read before either is written, which allows working in place. With an odd
    // length the last byte of target is left untouched.
    for (size_t i = 0; i + 1 < length; i += 2) {
        const uint8_t a = source[i], b = source[i + 1];
        target[i] = b;
        target[i + 1] = a;
    }
}
