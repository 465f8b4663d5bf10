/*
 * Holds bytes in a growable buffer, measures output without storing it, moves length-prefixed text
 * through streams, creates folders, and converts bits, powers and number text. The two classes
 * carry state; the free functions keep nothing between calls. Once a buffer is constructed, its
 * size changes pass through SetSize, which alone decides when Reallocate runs and leaves the size
 * no larger than the capacity. Failures surface in different ways: exceptions for memory and
 * string reads, a flag for SafeStreamWrite, silence for folder creation, and a caller's default
 * for unreadable numbers.
 */
#include "imaging/ie_utils.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <sys/stat.h>
#include <vector>

#include "imaging/ie_types.h"
#include "platform/arith.h"
#include "platform/exception.h"

// ---------------------------------------------------------------------------------------
// TIEByteArray

TIEByteArray::TIEByteArray(int32_t blockSize) : fBlockSize(blockSize < 0 ? 0 : blockSize) {
    Reallocate(fBlockSize);
}

// The new block is obtained before the old one is released, so a throw leaves contents and
// capacity as they were. fSize is not touched here; SetSize updates it afterwards. The 64-bit
// parameter lets size plus block size exceed 32 bits without wrapping before the check.
void TIEByteArray::Reallocate(int64_t capacity) {
    if (capacity > std::numeric_limits<int32_t>::max()) throw EOutOfMemory("Out of memory");
    std::unique_ptr<uint8_t[]> block;
    try {
        block.reset(new uint8_t[static_cast<size_t>(capacity)]);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory("Out of memory");
    }
    // When shrinking, fSize still holds the old, larger size, so the copy is cut to the new
    // capacity.
    const int64_t keep = fSize < capacity ? fSize : capacity;
    if (keep > 0) std::memcpy(block.get(), fData.get(), static_cast<size_t>(keep));
    fData = std::move(block);
    fCapacity = static_cast<int32_t>(capacity);
}

// With a block size of 100 and capacity 100, SetSize(101) reallocates to 201, and later sizes from
// 101 to 201 reuse that block. SetSize(100) then shrinks it to 200. Bytes gained by growing are
// uninitialised until the caller writes them.
void TIEByteArray::SetSize(int32_t n) {
    if (n < 0) throw EOutOfMemory("Out of memory");
    // Grow beyond the block, or shrink by more than one step: reallocate with one step of
    // room; otherwise only the size changes.
    if (n > fCapacity || n < static_cast<int64_t>(fCapacity) - fBlockSize)
        Reallocate(static_cast<int64_t>(n) + fBlockSize);
    fSize = n;
}

void TIEByteArray::AddByte(uint8_t b) {
    // Checked first because fSize + 1 would overflow a signed integer.
    if (fSize == std::numeric_limits<int32_t>::max()) throw EOutOfMemory("Out of memory");
    SetSize(fSize + 1);
    fData[static_cast<size_t>(fSize - 1)] = b;
}

int32_t TIEByteArray::AppendFromStream(TStream& stream, int32_t n) {
    if (n <= 0) return 0;
    const int64_t left = stream.Size() - stream.Position();
    if (left <= 0) return 0;
    const int64_t want = n < left ? n : left;
    const int64_t oldSize = fSize;
    if (oldSize + want > std::numeric_limits<int32_t>::max()) throw EOutOfMemory("Out of memory");
    // Growing may move the block, so the read address is taken from fData only after this call.
    SetSize(static_cast<int32_t>(oldSize + want));
    int64_t got = stream.Read(fData.get() + oldSize, want);
    if (got < 0) got = 0;
    // Drops the uninitialised tail left by a short or failed read.
    SetSize(static_cast<int32_t>(oldSize + got));
    return static_cast<int32_t>(got);
}

// ---------------------------------------------------------------------------------------
// TNulStream

int64_t TNulStream::Move(int64_t count) {
    if (count <= 0) return 0;
    fPosition += count;
    if (fPosition > fSize) fSize = fPosition;
    return count;
}

int64_t TNulStream::Read(void*, int64_t count) { return Move(count); }

int64_t TNulStream::Write(const void*, int64_t count) { return Move(count); }

int64_t TNulStream::Seek(int64_t offset, TSeekOrigin origin) {
    switch (origin) {
    case soBeginning: fPosition = offset; break;
    case soCurrent: fPosition += offset; break;
    case soEnd: fPosition = fSize + offset; break;
    }
    // With size 10, soEnd and -4 give position 6, while soEnd and 5 give 15 and raise the size to
    // 15. Positions before the start become 0.
    if (fPosition < 0) fPosition = 0;
    if (fPosition > fSize) fSize = fPosition;
    return fPosition;
}

void TNulStream::SetSize(int64_t newSize) {
    if (newSize < 0) throw EWriteError("Stream write error");
    fSize = newSize;
    if (fPosition > fSize) fPosition = fSize;
}

// ---------------------------------------------------------------------------------------
// Stream helpers

void SafeStreamWrite(TStream& stream, bool& abort, const void* buffer, int64_t count) {
    // The flag is only ever raised, so a caller can issue several writes and test it once at the
    // end.
    if (stream.Write(buffer, count) < count) abort = true;
}

void WriteLengthPrefixedString(TStream& stream, const std::string& s) {
    if (s.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) throw EWriteError("Stream write error");
    const auto len = static_cast<uint32_t>(s.size());
    // Shifts fix the byte order whatever the host's: length 258 is written as 2, 1, 0, 0.
    const uint8_t prefix[4] = {static_cast<uint8_t>(len), static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(len >> 16),
                               static_cast<uint8_t>(len >> 24)};
    stream.WriteBuffer(prefix, 4);
    stream.WriteBuffer(s.data(), static_cast<int64_t>(s.size()));
}

void ReadLengthPrefixedString(TStream& stream, std::string& s) {
    uint8_t prefix[4];
    stream.ReadBuffer(prefix, 4);
    // The bytes are widened to unsigned before shifting, as a top byte of 128 or more would
    // overflow a signed int. Such a length turns negative here and is refused below.
    const auto len = static_cast<int32_t>(static_cast<uint32_t>(prefix[0]) | static_cast<uint32_t>(prefix[1]) << 8 |
                                          static_cast<uint32_t>(prefix[2]) << 16 | static_cast<uint32_t>(prefix[3]) << 24);
    // The length comes from the file: refuse it before allocating anything for it.
    if (len < 0 || len > kMaxLengthPrefixedString) throw EReadError("Stream read error");
    if (len > stream.Size() - stream.Position()) throw EReadError("Stream read error");
    std::string text(static_cast<size_t>(len), '\0');
    stream.ReadBuffer(text.data(), len);
    // Assigned last, so a throw during the reads leaves the caller's string intact.
    s = std::move(text);
}

// ---------------------------------------------------------------------------------------
// Folders

bool IsExistingDirectory(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// For "/a/b/c" where only "/a" exists, the walk collects "/a/b/c" and "/a/b", then creates them in
// reverse. A relative path gets through if the walk meets an existing folder before running out of
// parents. The exception can only come from the walk, before anything is created.
void CreateDirectoryTree(const std::string& path) {
    // Walk up to the first folder that exists, then create the missing ones top-down.
    // Iterative, so that a path of many levels cannot exhaust the stack.
    std::vector<std::string> missing;
    std::string p = path;
    for (;;) {
        if (p.empty()) throw Exception("Cannot Create Directory");
        if (p.back() == '/') p.pop_back();
        if (p.empty() || IsExistingDirectory(p)) break;  // the root, or a folder that is there
        missing.push_back(p);
        const size_t slash = p.rfind('/');
        if (slash == std::string::npos)
            p.clear();  // a relative name: its parent is the empty path, which is refused
        else
            p = slash == 0 ? std::string("/") : p.substr(0, slash);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) ::mkdir(it->c_str(), 0777);  // failures are ignored
}

// ---------------------------------------------------------------------------------------
// Bits and bytes

int32_t CountMaskBits(uint32_t mask) {
    if (mask == 0) return 0;
    // The loop tests bits 0 to 30, so a nonzero mask that matches none of them must have bit 31.
    int32_t low = 31;
    for (int32_t i = 0; i < 31; ++i) {
        if (mask & (1u << i)) {
            low = i;
            break;
        }
    }
    int32_t count = 0;
    // Only the lowest run counts: 0x7E0 gives 6, but 0x505 gives 1. The bound on i prevents a
    // shift by 32.
    for (int32_t i = low; i < 32 && (mask & (1u << i)); ++i) ++count;
    return count;
}

int32_t CeilLog2(uint32_t n) {
    // Without a set bit, the search below would run past bit 0.
    if (n == 0) return -1;
    int32_t high = 31;
    while (!(n & (1u << high))) --high;
    // Bits below the highest one mean rounding up: 5 gives 3, while 8 gives exactly 3. Values
    // above 2^31 give 32.
    return (n & ((1u << high) - 1)) ? high + 1 : high;
}

namespace {
// Mirrors each byte value, so bit 0 trades places with bit 7: 0x06 becomes 0x60. Evaluated at
// compile time.
constexpr std::array<uint8_t, 256> MakeBitReversalTable() {
    std::array<uint8_t, 256> table{};
    for (int v = 0; v < 256; ++v) {
        uint8_t r = 0;
        for (int bit = 0; bit < 8; ++bit)
            if (v & (1 << bit)) r |= static_cast<uint8_t>(0x80 >> bit);
        table[static_cast<size_t>(v)] = r;
    }
    return table;
}
constexpr std::array<uint8_t, 256> kBitReversal = MakeBitReversalTable();
}  // namespace

void ReverseByteBits(uint8_t& b) { b = kBitReversal[b]; }

// Mirroring each byte and also reversing the byte order mirrors the whole value: 0x00000001
// becomes 0x80000000.
void ReverseDWordBits(uint32_t& d) {
    d = static_cast<uint32_t>(kBitReversal[d & 0xFF]) << 24 | static_cast<uint32_t>(kBitReversal[(d >> 8) & 0xFF]) << 16 |
        static_cast<uint32_t>(kBitReversal[(d >> 16) & 0xFF]) << 8 | kBitReversal[d >> 24];
}

// The shift works on a promoted int, so the cast must drop the bits above 16: 0x1234 passes
// through 0x123412 to 0x3412.
uint16_t SwapWordBytes(uint16_t w) { return static_cast<uint16_t>((w >> 8) | (w << 8)); }

uint32_t SwapDWordBytes(uint32_t d) {
    return (d >> 24) | ((d >> 8) & 0x0000FF00u) | ((d << 8) & 0x00FF0000u) | (d << 24);
}

int32_t PixelFormatBits(TPixelFormat format) {
    switch (format) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit: return 15;
    case pf16bit: return 16;
    case pf24bit: return 24;
    case pf32bit: return 32;
    default: return 0;
    }
}

int64_t VclRowLength(int32_t width, TPixelFormat format) { return CalcRowLength(width, PixelFormatBits(format), 32); }

// ---------------------------------------------------------------------------------------
// Powers

double IntPowerReal(double base, int32_t exponent) {
    if (exponent == 0) return 1.0;
    // The magnitude as unsigned, so that -2147483648 has one too.
    uint32_t e = exponent < 0 ? 0u - static_cast<uint32_t>(exponent) : static_cast<uint32_t>(exponent);
    long double result = 1.0L;
    long double square = base;
    while (e) {
        if (e & 1u) result *= square;
        square *= square;
        e >>= 1;
    }
    return static_cast<double>(exponent < 0 ? 1.0L / result : result);
}

double PowerReal(double base, double exponent) {
    if (exponent == 0.0) return 1.0;
    if (base == 0.0 && exponent > 0.0) return 0.0;
    // Whole exponents avoid the logarithm, so negative bases work: -2 to the 3rd is -8. A negative
    // base with a fractional exponent yields NaN. The range test keeps the cast to int32_t valid.
    if (std::trunc(exponent) == exponent && std::fabs(exponent) <= 2147483647.0)
        return IntPowerReal(base, static_cast<int32_t>(exponent));
    return static_cast<double>(std::exp2(static_cast<long double>(exponent) * std::log2(static_cast<long double>(base))));
}

int32_t PowerOfTwoPower(int32_t exponent, int32_t count) {
    // 2^(exponent mod 32) with the shift count taken as the processor does (low five bits).
    const int32_t factor = Shl(1, static_cast<unsigned>(exponent % 32));
    int32_t result = 1;
    // A factor other than 1 is even, so the product reaches 0 within 32 rounds and a huge count
    // ends early. Exponent 3 with count 4 gives 4096; exponent 8 with count 4 wraps to 0.
    for (int32_t i = 0; i < count && result != 0; ++i) {
        result = MulWrap(result, factor);
        if (factor == 1) break;
    }
    return result;
}

uint8_t DetectWindowsVersion() { return 0; }

// ---------------------------------------------------------------------------------------
// Numbers

namespace {
// A whole text as a real with "." as decimal separator: optional blanks, an optional sign,
// digits with an optional fraction and exponent. No "inf", "nan" or hexadecimal forms.
bool ParseReal(const std::string& s, double& value) {
    size_t begin = 0;
    size_t end = s.size();
    while (begin < end && static_cast<unsigned char>(s[begin]) <= ' ') ++begin;
    while (end > begin && static_cast<unsigned char>(s[end - 1]) <= ' ') --end;
    bool negative = false;
    // The sign is taken by hand because from_chars rejects a leading "+".
    if (begin < end && (s[begin] == '+' || s[begin] == '-')) {
        negative = s[begin] == '-';
        ++begin;
    }
    // Also refuses a second sign, as in "+-5", which from_chars would otherwise accept.
    if (begin >= end || !(std::isdigit(static_cast<unsigned char>(s[begin])) || s[begin] == '.')) return false;
    double v = 0;
    const char* first = s.data() + begin;
    const char* last = s.data() + end;
    const auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::general);
    // The whole text must be consumed, so "12abc" fails, and so does an out-of-range "1e999".
    // value is written only on success.
    if (ec != std::errc() || ptr != last) return false;
    value = negative ? -v : v;
    return true;
}
}  // namespace

double StrToFloatTolerant(const std::string& s, double def) {
    double v = 0;
    if (ParseReal(s, v)) return v;
    // The other decimal separator: a comma becomes the point this parser reads. (Replacing
    // a point by a comma, the other half of the rule, cannot succeed with a parser that
    // reads only points.)
    const size_t comma = s.find(',');
    // Only the first comma is replaced: "1,5" gives 1.5 and "1,234" gives 1.234, while "1,234.5"
    // becomes "1.234.5" and falls back to def.
    if (comma != std::string::npos) {
        std::string t = s;
        t[comma] = '.';
        if (ParseReal(t, v)) return v;
    }
    return def;
}

double WideStrToFloatTolerant(const std::string& s, double def) { return StrToFloatTolerant(s, def); }
