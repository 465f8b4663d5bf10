// The low-level readers of the camera-RAW decoder: the bit reader with JPEG byte-stuffing
// removal, Huffman trees in the state's fixed node pool (from JPEG-style tables or from code
// lists), the Canon and Nikon tables, and the small byte and text helpers of the
// identification.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <span>

#include "codecs/raw/camera_state.h"

// The next byte of the input; 0 past the end, counted as missing.
inline uint8_t RawNextByte(TRawDecoderState& st) {
    const int c = st.input.GetByte();
    if (c < 0) {
        ++st.missing_bytes;
        return 0;
    }
    return static_cast<uint8_t>(c);
}

// Keeps at least 25 bits in the bit reader; with drop_stuffed_zero the byte after each 0xFF
// is dropped.
inline void RefillBits(TRawDecoderState& st) {
    while (st.bit_count < 25) {
        const uint8_t c = RawNextByte(st);
        st.bit_buffer = (st.bit_buffer << 8) | c;
        st.bit_count += 8;
        if (c == 0xFF && st.drop_stuffed_zero) RawNextByte(st);
    }
}

// n = -1 resets the reader and refills it; n = 0 returns 0 and reads nothing; 1 <= n <= 25
// returns the next n bits, most significant first. Other n return 0.
inline uint32_t read_bits(TRawDecoderState& st, int32_t n) {
    if (n == 0 || n < -1 || n > 25) return 0;
    uint32_t result = 0;
    if (n == -1) {
        st.bit_buffer = 0;
        st.bit_count = 0;
    } else {
        result = (st.bit_buffer << (32 - st.bit_count)) >> (32 - n);
        st.bit_count -= n;
    }
    RefillBits(st);
    return result;
}

// Builds a tree from a JPEG-style table (16 code counts, then the values) at the next free
// node of the pool; returns the offset in source just after the values used. Values past
// the end of source read as 0. Raises ": decoder table overflow" when the pool runs out.
size_t build_table_tree(TRawDecoderState& st, std::span<const uint8_t> source, int32_t level);

// Clears the pool and builds the trees of the first table of the set Index (above 2 counts
// as 2) from node 0; second_tree is where the second tree starts. The second tables are not
// known to this decoder: false when they are needed (always, for now).
bool load_canon_tables(TRawDecoderState& st, int32_t index);
// The first Canon table of a set, 16 counts and 13 values.
std::span<const uint8_t> CanonFirstTable(int32_t index);
// The table of the compressed Nikon loader.
std::span<const uint8_t> NikonTable();

// Empties the node pool.
void ClearNodePool(TRawDecoderState& st);
// A node taken from the pool; ": decoder table overflow" when none is left.
int32_t TakeNode(TRawDecoderState& st);

// The leaf value reached from root by single bits.
inline int32_t DecodeWithTree(TRawDecoderState& st, int32_t root) {
    int32_t n = root;
    while (st.node_pool[static_cast<size_t>(n)].branch[0] != 0)
        n = st.node_pool[static_cast<size_t>(n)].branch[read_bits(st, 1)];
    return st.node_pool[static_cast<size_t>(n)].leaf;
}

// A lookup of the first bits of a tree's codes, so that a short code costs one step
// instead of a step a bit. It gives the same leaves as the walk, which takes over for codes
// longer than kBits.
struct TRawFastTree {
    static constexpr int32_t kBits = 10;
    int32_t root = 0;
    std::array<uint32_t, 1u << kBits> entries{};  // leaf << 8 | code length; 0: walk the tree
};
void BuildFastTree(const TRawDecoderState& st, int32_t root, TRawFastTree& fast);

// After read_bits(-1), as DecodeWithTree.
inline int32_t DecodeFast(TRawDecoderState& st, const TRawFastTree& fast) {
    const uint32_t peek = (st.bit_buffer << (32 - st.bit_count)) >> (32 - TRawFastTree::kBits);
    const uint32_t e = fast.entries[peek];
    if (e == 0) return DecodeWithTree(st, fast.root);
    st.bit_count -= static_cast<int32_t>(e & 0xFF);
    RefillBits(st);
    return static_cast<int32_t>(e >> 8);
}

// The sign rule of a difference of len bits: when its top bit is 0 it is negative
// (d - 2^len + 1).
inline int32_t DifferenceOfBits(uint32_t d, int32_t len) {
    if (len <= 0) return 0;
    if ((d & (1u << (len - 1))) == 0) return static_cast<int32_t>(d) - ((1 << len) - 1);
    return static_cast<int32_t>(d);
}
// A difference read from the bit reader. Lengths above 16, which no JPEG table can mean,
// count as 16.
inline int32_t ReadDifference(TRawDecoderState& st, int32_t len) {
    len = len > 16 ? 16 : len;
    if (len <= 0) return 0;
    return DifferenceOfBits(read_bits(st, len), len);
}

// Builds the code-list tree of the Foveon loader from node 0 of a cleared pool: a node
// whose code word equals entry i of codes is a leaf of value i.
void build_code_list_tree(TRawDecoderState& st, std::span<const uint32_t> codes, uint32_t code);

// The first position of pattern inside data, or -1.
int64_t find_bytes(std::span<const uint8_t> data, std::span<const uint8_t> pattern);
// 0 when the first length bytes of a and b are equal (length 0 is always equal).
int32_t compare_bytes(const void* a, const void* b, size_t length);
// Text comparisons on zero-terminated fields.
bool TextEquals(const char* a, const char* b);
bool TextEqualsNoCase(const char* a, const char* b);
bool TextStartsWith(const char* text, const char* prefix);
bool TextStartsWithNoCase(const char* text, const char* prefix);
// Copies at most size - 1 characters and always terminates.
void CopyText(char* dest, size_t size, const char* source);
// Exchanges the two bytes of each 16-bit unit; source and target may be the same.
void swap_byte_pairs(const uint8_t* source, uint8_t* target, size_t length);

// Directories of a TIFF or CIFF structure nest a few levels in real files; deeper nesting
// and revisited directories only come from damaged or forged files.
inline constexpr int32_t kMaxDirectoryDepth = 8;
inline constexpr int32_t kMaxDirectories = 512;

// The offsets already walked, so that a chain or tree of directories that points back
// into itself ends.
struct TWalkGuard {
    std::set<int64_t> visited;
    int64_t entriesLeft = 1 << 16;  // over all directories: real files hold a few hundred
    bool Enter(int64_t position) {
        if (static_cast<int32_t>(visited.size()) >= kMaxDirectories) return false;
        return visited.insert(position).second;
    }
    bool NextEntry() { return entriesLeft-- > 0; }
};
