/*
 * Checks the small building blocks of the imaging code against fixed inputs and worked-out
 * results: a colour hash, a growing byte buffer, a counting stream, string records, folder
 * creation, bit and number helpers. The test cases are independent of each other. Those that read
 * or append to streams write into a memory stream, rewind it and read back, so the position
 * matters as much as the bytes. The folder tests share a fixture that starts and ends without its
 * root folder. Failing input is tested along with good input, mostly by checking that the caller's
 * variables or sizes are left as they were.
 */
#include "imaging/ie_utils.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <filesystem>
#include <unistd.h>

#include "imaging/color_hash.h"
#include "platform/exception.h"
#include "platform/sysinfo.h"
#include "tests/scoped_value.h"

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------
// THash1

TEST(ColorHash, ValuesSharingABucketAreKeptApart) {
    // The table has 2^13 = 8192 buckets, so 8193 = 8192 + 1 falls into bucket 1 together with 1.
    // Both must still be found as separate values, which turns the bucket into a chain.
    THash1 hash(13);
    EXPECT_TRUE(hash.AddValue(1));
    EXPECT_TRUE(hash.AddValue(8193));  // same bucket as 1
    EXPECT_FALSE(hash.AddValue(1));
    EXPECT_FALSE(hash.AddValue(8193));
    EXPECT_EQ(hash.Count(), 2);
    EXPECT_EQ(hash.BucketState(1), THash1::kChain);
}

TEST(ColorHash, InsertReportsBucketAndNewItemAndMovesTheExtraWordOntoTheChain) {
    THash1 hash(13);
    int32_t bucket = -1;
    // A non-null start value, so that the nullptr expected below can only come from Insert having
    // written it.
    THash1Item* item = reinterpret_cast<THash1Item*>(1);
    EXPECT_TRUE(hash.Insert(0x00FF0005, bucket, item));
    EXPECT_EQ(bucket, 5);
    EXPECT_EQ(item, nullptr);  // stored in the bucket itself
    // The extra word belongs to the single value held in the bucket. Once a second value arrives,
    // that first value moves to the head of the chain and has to take the 77 along.
    hash.SetBucketExtra(5, 77);

    EXPECT_TRUE(hash.Insert(0x00AA0005, bucket, item));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Value, 0x00AA0005u);
    THash1Item* first = hash.BucketChain(5);
    EXPECT_EQ(first->Value, 0x00FF0005u);
    EXPECT_EQ(first->Extra, 77u);
    EXPECT_EQ(first->Next, item);

    THash1Item* third = nullptr;
    EXPECT_TRUE(hash.Insert(0x00BB0005, bucket, third));
    EXPECT_EQ(item->Next, third);
    // A repeated value returns false and sets item to null, so item no longer points at the second
    // entry from here on. The check of item->Next has to come before this.
    EXPECT_FALSE(hash.Insert(0x00AA0005, bucket, item));
    EXPECT_EQ(item, nullptr);
    EXPECT_EQ(hash.Count(), 3);
}

TEST(ColorHash, CountsDistinctColoursOfARange) {
    THash1 hash(13);
    // The second round adds only duplicates and must not change the count. Multiplying by an odd
    // number is one-to-one modulo 2^32, so the products stay distinct: 0, 3, ... 49998 gives 49998
    // / 3 + 1 = 16667 values.
    for (int round = 0; round < 2; ++round)
        for (uint32_t v = 0; v < 50000; v += 3) hash.AddValue(v * 2654435761u);
    EXPECT_EQ(hash.Count(), 16667);
}

// ---------------------------------------------------------------------------------------
// TIEByteArray

TEST(IEByteArray, GrowsByOneBlockBeyondItsCapacity) {
    TIEByteArray a(10);
    EXPECT_EQ(a.Capacity(), 10);
    // The constructor argument is both the first capacity and the block size. The eleventh byte no
    // longer fits, and the new capacity is the needed size plus one block: 11 + 10 = 21.
    for (int i = 0; i < 11; ++i) a.AddByte(static_cast<uint8_t>(i));
    EXPECT_EQ(a.Size(), 11);
    EXPECT_EQ(a.Capacity(), 21);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(a.Data()[i], i);
}

TEST(IEByteArray, ShrinksOnlyBelowOneBlockOfSlackAndKeepsTheFirstBytes) {
    TIEByteArray a(10);
    a.SetSize(50);  // capacity 60
    for (int i = 0; i < 50; ++i) a.Data()[i] = static_cast<uint8_t>(i + 1);
    a.SetSize(50);
    EXPECT_EQ(a.Capacity(), 60);
    a.SetSize(50);
    a.SetSize(55);  // within the block
    EXPECT_EQ(a.Capacity(), 60);
    a.SetSize(50);  // 50 >= 60 - 10: kept
    EXPECT_EQ(a.Capacity(), 60);
    a.SetSize(49);  // below: reallocated to 59
    EXPECT_EQ(a.Capacity(), 59);
    // 3 lies below 59 - 10 = 49, so the buffer is reallocated once more, to 3 + 10 = 13. The bytes
    // checked next have survived two shrinking reallocations.
    a.SetSize(3);
    EXPECT_EQ(a.Capacity(), 13);
    EXPECT_EQ(a.Data()[0], 1);
    EXPECT_EQ(a.Data()[2], 3);
}

TEST(IEByteArray, RefusesSizesItCannotHold) {
    TIEByteArray a(16);
    // Both calls throw before the size changes, so the array is still empty and usable afterwards.
    EXPECT_THROW(a.SetSize(-1), EOutOfMemory);
    EXPECT_THROW(a.SetSize(2147483647), EOutOfMemory);  // the block would pass 2 GiB
    EXPECT_EQ(a.Size(), 0);
}

TEST(IEByteArray, AppendFromStreamTakesWhatTheStreamHas) {
    TMemoryStream m;
    m.WriteBuffer("abcdefgh", 8);
    m.SetPosition(2);
    TIEByteArray a(4);
    a.AddByte('X');
    // Reading starts at the stream's current position 2, and the bytes go behind the 'X' already
    // there.
    EXPECT_EQ(a.AppendFromStream(m, 4), 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.Data()), static_cast<size_t>(a.Size())), "Xcdef");
    // A count far beyond the data (as a corrupt file gives) reads the rest and allocates
    // nothing near the asked size.
    EXPECT_EQ(a.AppendFromStream(m, 2000000000), 2);
    EXPECT_EQ(a.Size(), 7);
    EXPECT_LT(a.Capacity(), 100);
    EXPECT_EQ(a.AppendFromStream(m, 10), 0);
    // A negative count reads nothing and returns 0 instead of throwing, unlike SetSize with a
    // negative size.
    EXPECT_EQ(a.AppendFromStream(m, -5), 0);
    EXPECT_EQ(a.Size(), 7);
}

// ---------------------------------------------------------------------------------------
// TNulStream and stream helpers

TEST(NulStream, CountsBytesWithoutStoringThem) {
    TNulStream s;
    char buffer[10] = {};
    EXPECT_EQ(s.Write(buffer, 10), 10);
    // Size is the highest position reached, not the sum of the bytes written. Going back to 4 and
    // writing 2 bytes ends at 6 and leaves the size at 10.
    EXPECT_EQ(s.Seek(4, soBeginning), 4);
    EXPECT_EQ(s.Write(buffer, 2), 2);
    EXPECT_EQ(s.Position(), 6);
    EXPECT_EQ(s.Size(), 10);
    EXPECT_EQ(s.Read(buffer, 3), 3);
    EXPECT_EQ(s.Position(), 9);
    // Offsets from the end count like in every other stream.
    EXPECT_EQ(s.Seek(-4, soEnd), 6);
    EXPECT_EQ(s.Seek(0, soEnd), 10);
    // Seeking past the end raises the size.
    EXPECT_EQ(s.Seek(5, soCurrent), 15);
    EXPECT_EQ(s.Size(), 15);
    // A writer's WriteBuffer works on it, as it does on a file.
    s.WriteBuffer(buffer, 5);
    EXPECT_EQ(s.Size(), 20);
}

namespace {
// A stream that takes only limit bytes, as a full disk does.
class TShortStream : public TMemoryStream {
public:
    explicit TShortStream(int64_t limit) : fLimit(limit) {}
    // Passes on only as many bytes as still fit and returns the shorter count without throwing,
    // which is what SafeStreamWrite has to notice. Room below zero is treated as zero, so the base
    // class gets no negative count from a full stream.
    int64_t Write(const void* buffer, int64_t count) override {
        const int64_t room = fLimit - Size();
        return TMemoryStream::Write(buffer, count < room ? count : (room > 0 ? room : 0));
    }

private:
    int64_t fLimit;
};
}  // namespace

TEST(SafeStreamWrite, ShortWriteSetsAbortAndNothingResetsIt) {
    TShortStream s(6);
    bool abort = false;
    SafeStreamWrite(s, abort, "abcd", 4);
    EXPECT_FALSE(abort);
    // Only 2 of the 4 bytes fit below the limit of 6, so the write comes up short.
    SafeStreamWrite(s, abort, "efgh", 4);
    EXPECT_TRUE(abort);
    // An empty write succeeds completely, yet abort stays set. A caller can therefore do many
    // writes and look at the flag once at the end.
    SafeStreamWrite(s, abort, "", 0);
    EXPECT_TRUE(abort);
}

TEST(LengthPrefixedString, RoundTripsTextsWithAnyBytes) {
    TMemoryStream m;
    // The explicit length 4 keeps the zero byte inside the third text. The 70000 characters need
    // more than two bytes of the length prefix.
    const std::string texts[] = {"", "Zarvo", std::string("a\0b\xff", 4), std::string(70000, 'q')};
    for (const auto& t : texts) WriteLengthPrefixedString(m, t);
    EXPECT_EQ(m.Memory()[4], 5);  // little-endian length of "Zarvo" after the empty text
    m.SetPosition(0);
    for (const auto& t : texts) {
        // Starting from "junk" proves that reading the empty text clears the string.
        std::string got = "junk";
        ReadLengthPrefixedString(m, got);
        EXPECT_EQ(got, t);
    }
    EXPECT_EQ(m.Position(), m.Size());
}

TEST(LengthPrefixedString, CorruptLengthsAreRefusedBeforeAllocating) {
    struct Case {
        uint32_t length;
        int payload;
    };
    const Case cases[] = {
        {0xFFFFFFFFu, 10},                 // negative
        {0x80000000u, 10},                 // most negative
        {0x7FFFFFFFu, 10},                 // 2 GiB
        {11, 10},                          // one byte more than there is
        {kMaxLengthPrefixedString + 1u, 0},  // above the cap
    };
    for (const auto& c : cases) {
        TMemoryStream m;
        // The prefix is built byte by byte, low byte first, so the test does not depend on the
        // byte order of the machine.
        const uint8_t prefix[4] = {static_cast<uint8_t>(c.length), static_cast<uint8_t>(c.length >> 8),
                                   static_cast<uint8_t>(c.length >> 16), static_cast<uint8_t>(c.length >> 24)};
        m.WriteBuffer(prefix, 4);
        for (int i = 0; i < c.payload; ++i) m.WriteBuffer("x", 1);
        m.SetPosition(0);
        // The target must keep its old text when the length is refused.
        std::string s = "kept";
        EXPECT_THROW(ReadLengthPrefixedString(m, s), EReadError) << c.length;
        EXPECT_EQ(s, "kept");
    }
    // Two bytes cannot hold the four-byte prefix, so reading fails before there is any length to
    // judge.
    TMemoryStream truncatedPrefix;
    truncatedPrefix.WriteBuffer("\x01\x00", 2);
    truncatedPrefix.SetPosition(0);
    std::string s;
    EXPECT_THROW(ReadLengthPrefixedString(truncatedPrefix, s), EReadError);
}

// ---------------------------------------------------------------------------------------
// Folders

class DirectoryTree : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test runs at the same time apart. Removing the folder first clears
        // what an interrupted run left, so each test starts without a root.
        root = SystemTempFolder() + "zt-dirtree-" + std::to_string(getpid());
        fs::remove_all(root);
    }
    void TearDown() override { fs::remove_all(root); }
    std::string root;
};

TEST_F(DirectoryTree, CreatesEveryMissingLevel) {
    const std::string deep = root + "/a/b/c/";
    CreateDirectoryTree(deep);
    EXPECT_TRUE(IsExistingDirectory(root + "/a/b/c"));
    CreateDirectoryTree(deep);  // existing: nothing happens
    EXPECT_TRUE(IsExistingDirectory(root + "/a/b/c"));
}

TEST_F(DirectoryTree, IgnoresFailuresToCreate) {
    fs::create_directories(root);
    const std::string file = root + "/file";
    { TFileStream f(file, fmCreate); }
    // The parent is a regular file, so the system cannot create a folder below it. The failure is
    // swallowed, and callers have to ask IsExistingDirectory for the outcome.
    EXPECT_NO_THROW(CreateDirectoryTree(file + "/below"));
    EXPECT_FALSE(IsExistingDirectory(file));
    EXPECT_FALSE(IsExistingDirectory(file + "/below"));
}

TEST_F(DirectoryTree, RefusesEmptyAndRelativePathsAndLeavesTheRootAlone) {
    try {
        CreateDirectoryTree("");
        // Reached only if nothing was thrown; FAIL ends the test here.
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Cannot Create Directory");
    }
    EXPECT_THROW(CreateDirectoryTree("zt-relative-name-that-does-not-exist"), Exception);
    EXPECT_THROW(CreateDirectoryTree("zt-relative/below"), Exception);
    EXPECT_NO_THROW(CreateDirectoryTree("/"));
    EXPECT_NO_THROW(CreateDirectoryTree("//"));
    EXPECT_TRUE(IsExistingDirectory("/"));
    EXPECT_FALSE(IsExistingDirectory(""));
    EXPECT_FALSE(IsExistingDirectory(root + "/nothing"));
}

// ---------------------------------------------------------------------------------------
// Bits, bytes, powers, numbers

TEST(UtilBits, CountMaskBitsMeasuresTheLowestRun) {
    // 0x00FF00FF has 16 bits set, but only the lowest unbroken run of 8 counts.
    const std::pair<uint32_t, int32_t> cases[] = {
        {0x07E0, 6}, {0xF800, 5}, {0x001F, 5}, {0xFFFFFFFF, 32}, {0x80000000, 1}, {0, 0}, {0x00FF00FF, 8}, {0xC0000000, 2},
    };
    for (auto [mask, bits] : cases) EXPECT_EQ(CountMaskBits(mask), bits) << std::hex << mask;
}

TEST(UtilBits, CeilLog2IsTheSmallestPowerAtLeastN) {
    // 257 needs 9 because 2^8 = 256 is too small. Zero has no such power and gives -1, while
    // values above 2^31 give 32, which is too large as a shift count for 32 bits.
    const std::pair<uint32_t, int32_t> cases[] = {
        {0, -1}, {1, 0}, {2, 1}, {3, 2}, {4, 2}, {256, 8}, {257, 9}, {0x80000000u, 31}, {0x80000001u, 32}, {0xFFFFFFFFu, 32},
    };
    for (auto [n, k] : cases) EXPECT_EQ(CeilLog2(n), k) << n;
}

TEST(UtilBits, ReversalsAndSwaps) {
    uint8_t b = 0x01;
    ReverseByteBits(b);
    EXPECT_EQ(b, 0x80);
    b = 0x0F;
    ReverseByteBits(b);
    EXPECT_EQ(b, 0xF0);
    // 0xA3 is 10100011; read backwards it is 11000101, or 0xC5.
    b = 0xA3;
    ReverseByteBits(b);
    EXPECT_EQ(b, 0xC5);
    uint32_t d = 0x00000001;
    ReverseDWordBits(d);
    EXPECT_EQ(d, 0x80000000u);
    d = 0x12345678;
    ReverseDWordBits(d);
    EXPECT_EQ(d, 0x1E6A2C48u);
    EXPECT_EQ(SwapWordBytes(0x1234), 0x3412);
    EXPECT_EQ(SwapDWordBytes(0x12345678), 0x78563412u);
}

TEST(UtilBits, VclFormatBitsAndRowLengths) {
    // Rows are padded to whole 32-bit words. 33 pixels of 24 bits take 99 bytes and become 100; 33
    // pixels of 1 bit need two words, 8 bytes. Formats without a fixed depth give 0 for both.
    const struct {
        TPixelFormat format;
        int32_t bits;
        int32_t rowOf33;
    } cases[] = {
        {pf1bit, 1, 8}, {pf4bit, 4, 20}, {pf8bit, 8, 36}, {pf15bit, 15, 64},
        {pf16bit, 16, 68}, {pf24bit, 24, 100}, {pf32bit, 32, 132}, {pfDevice, 0, 0}, {pfCustom, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PixelFormatBits(c.format), c.bits);
        EXPECT_EQ(VclRowLength(33, c.format), c.rowOf33);
    }
}

TEST(UtilPowers, RealAndIntegerExponents) {
    EXPECT_DOUBLE_EQ(PowerReal(4, 0.5), 2.0);
    EXPECT_EQ(PowerReal(0, 3), 0.0);
    EXPECT_EQ(PowerReal(0, 0), 1.0);
    EXPECT_EQ(PowerReal(-2, 3), -8.0);  // integral exponents allow negative bases
    EXPECT_DOUBLE_EQ(PowerReal(2, -2), 0.25);
    EXPECT_NEAR(PowerReal(10, 2.5), 316.22776601683796, 1e-9);
    EXPECT_EQ(IntPowerReal(3, 0), 1.0);
    EXPECT_EQ(IntPowerReal(3, 5), 243.0);
    EXPECT_DOUBLE_EQ(IntPowerReal(2, -3), 0.125);
    // The most negative 32-bit exponent has no positive counterpart in 32 bits, so simply negating
    // it would overflow.
    EXPECT_EQ(IntPowerReal(1, -2147483647 - 1), 1.0);
    EXPECT_EQ(IntPowerReal(2, -2147483647 - 1), 0.0);
}

TEST(UtilPowers, PowerOfTwoPowerWrapsIn32Bits) {
    // The first argument is the exponent of the base: (2^3)^2 = 64. That exponent is taken modulo
    // 32, but the power is not, which is why 16 and 2 give 0 and not 1.
    EXPECT_EQ(PowerOfTwoPower(3, 2), 64);
    EXPECT_EQ(PowerOfTwoPower(5, 0), 1);
    EXPECT_EQ(PowerOfTwoPower(35, 1), 8);     // 35 mod 32
    EXPECT_EQ(PowerOfTwoPower(16, 2), 0);     // 2^32 wraps to 0
    EXPECT_EQ(PowerOfTwoPower(31, 1), -2147483647 - 1);
    EXPECT_EQ(PowerOfTwoPower(0, 2000000000), 1);
    EXPECT_EQ(PowerOfTwoPower(1, 2000000000), 0);
}

TEST(UtilNumbers, StrToFloatTolerantAcceptsEitherSeparatorInAnyLocale) {
    // The result must not depend on the locale the program runs in.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Set up before the locale changes, so it is put back even when an ASSERT below leaves early.
    // The name is saved as a copy because a later setlocale call may overwrite the returned
    // string.
    const zt_test::TOnExit back([saved = std::string(old ? old : "C")] { std::setlocale(LC_NUMERIC, saved.c_str()); });
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr) << "no de_DE.UTF-8 locale (scripts/install-deps makes it)";
    ASSERT_EQ(std::localeconv()->decimal_point[0], ',');
    // The fallback 7 marks refused texts. "1,000.5" is among them: there are no thousands
    // separators, so it would have two decimal points.
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"1.5", 1.5}, {"1,5", 1.5}, {"abc", 7}, {"", 7}, {" -2.25 ", -2.25}, {"+3", 3}, {"1e3", 1000},
        {"2,5e-1", 0.25}, {"1,000.5", 7}, {"inf", 7}, {"nan", 7}, {"0x10", 7}, {"--1", 7}, {"1.5x", 7},
        {"1e999", 7}, {".5", 0.5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StrToFloatTolerant(c.text, 7), c.expected) << c.text;
        EXPECT_EQ(WideStrToFloatTolerant(c.text, 7), c.expected) << c.text;
    }
}

// The tests use unistd.h and so run on a POSIX system, where the answer is 0.
TEST(UtilNumbers, NoWindowsVersionHere) { EXPECT_EQ(DetectWindowsVersion(), 0); }
