/*
 * Checks the buffered read and write streams and the wide-name file stream against in-memory
 * streams and a temporary folder. A source holds bytes computed from their index, so a test can
 * tell from one value which offset was really read. The write tests look at what has reached the
 * target before and after a flush, which shows when buffered bytes are handed on. The buffered
 * streams work on the source or target they are given, so that object is declared first and
 * outlives them.
 */
#include "io/ie_streams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <numeric>
#include <unistd.h>

#include "platform/exception.h"
#include "platform/sysinfo.h"

namespace fs = std::filesystem;

namespace {

// Byte i is (i * 7 + 3) mod 256, a pattern that repeats only every 256 bytes, so smaller offset
// errors show. The position goes back to 0 because writing leaves it at the end.
TMemoryStream MakeSource(int64_t size) {
    TMemoryStream m;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    m.WriteBuffer(bytes.data(), size);
    m.SetPosition(0);
    return m;
}

// Must stay the same formula as in MakeSource; for example ByteAt(97) is 682 mod 256 = 170.
uint8_t ByteAt(int64_t i) { return static_cast<uint8_t>(i * 7 + 3); }

// A stream that counts the writes it receives.
class TCountingStream : public TMemoryStream {
public:
    int64_t Write(const void* buffer, int64_t count) override {
        ++Writes;
        return TMemoryStream::Write(buffer, count);
    }
    int Writes = 0;
};

// A stream that takes at most Limit bytes in all.
class TFullStream : public TMemoryStream {
public:
    explicit TFullStream(int64_t limit) : Limit(limit) {}
    int64_t Write(const void* buffer, int64_t count) override {
        // The room left is measured from Size(), so a request can be taken in part: with Limit
        // 1000 and 900 bytes stored, a write of 200 stores 100 and returns 100, and the next
        // returns 0.
        const int64_t n = std::min(count, Limit - Size());
        return n > 0 ? TMemoryStream::Write(buffer, n) : 0;
    }
    int64_t Limit;
};

}  // namespace

TEST(BufferedReadStream, ReadNearTheEndReturnsOnlyWhatIsLeft) {
    TMemoryStream source = MakeSource(100);
    source.SetPosition(97);
    TIEBufferedReadStream s(source, false, 16);
    uint8_t got[10] = {};
    EXPECT_EQ(s.Read(got, 10), 3);
    EXPECT_EQ(got[0], ByteAt(97));
    EXPECT_EQ(got[2], ByteAt(99));
    EXPECT_EQ(s.Read(got, 10), 0);
}

TEST(BufferedReadStream, RelativeStreamCountsFromWhereTheSourceStood) {
    TMemoryStream source = MakeSource(300);
    source.SetPosition(100);
    TIEBufferedReadStream s(source, true, 32);
    uint8_t b = 0;
    s.ReadBuffer(&b, 1);
    s.ReadBuffer(&b, 1);
    EXPECT_EQ(s.Seek(0, soBeginning), 0);
    s.ReadBuffer(&b, 1);
    EXPECT_EQ(b, ByteAt(100));
    // Position 100 of the source is 0 here, so 300 bytes leave a size of 200, and 190 below is
    // byte 290 of the source.
    EXPECT_EQ(s.Size(), 200);
    EXPECT_EQ(s.Seek(0, soEnd), 200);
    EXPECT_EQ(s.Seek(-10, soCurrent), 190);
    s.ReadBuffer(&b, 1);
    EXPECT_EQ(b, ByteAt(290));
}

TEST(BufferedReadStream, GivesTheSourceBytesWhateverTheRequestSizes) {
    // Requests of 1 byte, odd sizes, exactly the buffer and several buffers, mixed with
    // seeks inside and outside the buffered window.
    TMemoryStream source = MakeSource(10000);
    TIEBufferedReadStream s(source, false, 256);
    std::vector<uint8_t> got(10000);
    int64_t pos = 0;
    for (int64_t size : {1, 3, 255, 256, 1, 700, 2048, 1, 17}) {
        ASSERT_EQ(s.Read(got.data() + pos, size), size);
        pos += size;
    }
    for (int64_t i = 0; i < pos; ++i) ASSERT_EQ(got[i], ByteAt(i)) << i;
    // The first loop ends at 3282. These seeks go back, ahead and back by a little (from 4300 to
    // 4001), and each read of 300 is longer than the 256 byte buffer.
    for (int64_t at : {int64_t{5}, pos - 3, int64_t{9000}, int64_t{4000}, int64_t{4001}}) {
        s.SetPosition(at);
        uint8_t b[300];
        ASSERT_EQ(s.Read(b, 300), 300);
        for (int i = 0; i < 300; ++i) ASSERT_EQ(b[i], ByteAt(at + i)) << at;
    }
}

TEST(BufferedReadStream, SourceShorterThanItSaidEndsTheReadInsteadOfLooping) {
    TMemoryStream source = MakeSource(1000);
    TIEBufferedReadStream s(source, false, 64);
    // Shrinks after the reader was built but before its first read, so the source runs dry at 500
    // while 1000 were asked for.
    source.SetSize(500);  // the file shrank under the reader
    std::vector<uint8_t> got(1000);
    EXPECT_EQ(s.Read(got.data(), 1000), 500);
}

TEST(BufferedReadStream, RefusesToWrite) {
    TMemoryStream source = MakeSource(10);
    TIEBufferedReadStream s(source, false, 8);
    try {
        s.Write("x", 1);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "TIEBufferedReadStream cannot write!");
    }
}

TEST(BufferedWriteStream, HandsWholeBuffersOnAndTheRestWhenFlushed) {
    TCountingStream target;
    std::vector<uint8_t> data(20000);
    std::iota(data.begin(), data.end(), 0);
    {
        TIEBufferedWriteStream s(target, 8192);
        EXPECT_EQ(s.Write(data.data(), 20000), 20000);
        // 20000 is 2 * 8192 + 3616: two full buffers have gone on and 3616 bytes wait, yet
        // Position counts them. The end of the scope destroys the stream, which flushes the rest.
        EXPECT_EQ(target.Size(), 16384);
        EXPECT_EQ(s.Position(), 20000);
    }
    EXPECT_EQ(target.Size(), 20000);
    EXPECT_EQ(std::memcmp(target.Memory(), data.data(), 20000), 0);
}

TEST(BufferedWriteStream, SmallWritesAreJoinedAndSeekFlushesFirst) {
    TCountingStream target;
    TIEBufferedWriteStream s(target, 100);
    for (int i = 0; i < 250; ++i) {
        const uint8_t b = static_cast<uint8_t>(i);
        s.WriteBuffer(&b, 1);
    }
    // Writes happen at 100 and 200 bytes; the last 50 are still buffered. Seek must write them at
    // offset 200 before it moves, or they would land at offset 10.
    EXPECT_EQ(target.Writes, 2);
    EXPECT_EQ(s.Seek(10, soBeginning), 10);
    EXPECT_EQ(target.Size(), 250);
    const uint8_t x = 0xEE;
    s.WriteBuffer(&x, 1);
    s.Flush();
    EXPECT_EQ(target.Memory()[10], 0xEE);
    EXPECT_EQ(target.Memory()[249], 249);
}

TEST(BufferedWriteStream, TargetThatRefusesBytesIsAnErrorNotSilence) {
    TFullStream target(1000);
    TIEBufferedWriteStream s(target, 256);
    std::vector<uint8_t> data(900, 1);
    s.WriteBuffer(data.data(), 900);
    // The first 900 bytes fit under the limit of 1000, but 1800 do not, so the short count from
    // the target has to surface as an exception.
    EXPECT_THROW(s.WriteBuffer(data.data(), 900), EWriteError);
}

TEST(BufferedWriteStream, RefusesToRead) {
    TMemoryStream target;
    TIEBufferedWriteStream s(target, 8);
    char c;
    try {
        s.Read(&c, 1);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "TIEBufferedWriteStream cannot read!");
    }
}

TEST(WideFileStream, CreatesOpensAndReportsFailuresWithTheFullName) {
    const fs::path dir = fs::path(SystemTempFolder()) / ("zt-io-wide-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string name = (dir / "Bild äöü.bin").string();
    {
        TIEWideFileStream f(name, ieFileCreateMode);
        f.WriteBuffer("abc", 3);
    }
    {
        TIEWideFileStream f(name, 0 /* read, compatibility sharing */);
        char got[3];
        f.ReadBuffer(got, 3);
        EXPECT_EQ(std::string(got, 3), "abc");
        EXPECT_THROW(f.WriteBuffer("x", 1), EWriteError);
    }
    const std::string missing = (dir / "missing.bin").string();
    try {
        TIEWideFileStream f(missing, 0);
        FAIL();
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message(), "Cannot open file \"" + missing + "\". No such file or directory");
    }
    try {
        TIEWideFileStream f((dir / "no" / "such" / "x.bin").string(), ieFileCreateMode);
        FAIL();
    } catch (const EInOutError& e) {
        // rfind from position 0 matches only at the start, so the system's reason after the name
        // is left open.
        EXPECT_EQ(e.Message().rfind("Cannot create file \"" + (dir / "no/such/x.bin").string() + "\". ", 0), 0u);
    }
    EXPECT_EQ(IEFileOpenWide(name, 3), -1);         // access above 2
    EXPECT_EQ(IEFileOpenWide(name, 5 << 4), -1);    // sharing above 4
    // Access sits in the low four bits and sharing in the next four, giving 66 here. The call
    // returns a bare handle, which the test closes itself.
    const int h = IEFileOpenWide(name, 2 | (4 << 4));  // read-write, deny none
    EXPECT_GE(h, 0);
    ::close(h);
    fs::remove_all(dir);
}
