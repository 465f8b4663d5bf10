#include "platform/streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>
#include <unistd.h>

#include "platform/exception.h"
#include "platform/sysinfo.h"

namespace fs = std::filesystem;

TEST(Streams, MemoryStreamReadsBackWhatWasWritten) {
    TMemoryStream m;
    const char text[] = "abcdef";
    m.WriteBuffer(text, 6);
    EXPECT_EQ(m.Size(), 6);
    m.SetPosition(2);
    char got[4] = {};
    EXPECT_EQ(m.Read(got, 10), 4);
    EXPECT_EQ(std::string(got, 4), "cdef");
    EXPECT_THROW(m.ReadBuffer(got, 1), EReadError);
}

// Memory is reused without being cleared: whatever a stream once held must never show
// through a later size change, a write past the end or room made for a caller to fill.
TEST(Streams, MemoryStreamGrowsWithZerosOrTheCallersBytesNeverOldOnes) {
    TMemoryStream m;
    std::vector<uint8_t> old(5000, 0xAB);
    m.WriteBuffer(old.data(), static_cast<int64_t>(old.size()));
    m.SetSize(10);
    m.SetSize(4000);  // taken again: zeros, not the 0xAB still in the memory
    EXPECT_EQ(std::count(m.Memory() + 10, m.Memory() + 4000, 0), 3990);
    m.SetSize(10);
    m.SetPosition(20);
    const uint8_t one = 7;
    m.WriteBuffer(&one, 1);  // a gap from the end to the write
    ASSERT_EQ(m.Size(), 21);
    EXPECT_EQ(std::count(m.Memory() + 10, m.Memory() + 20, 0), 10);
    EXPECT_EQ(m.Memory()[20], 7);

    m.SetPosition(30);  // room past the end: the gap is zeroed, the room is the caller's
    uint8_t* room = m.WriteSpace(3000);
    EXPECT_EQ(room, m.Memory() + 30);
    EXPECT_EQ(m.Size(), 3030);
    EXPECT_EQ(m.Position(), 3030);
    EXPECT_EQ(std::count(m.Memory() + 21, m.Memory() + 30, 0), 9);
    EXPECT_THROW(m.WriteSpace(-1), EWriteError);

    // Grown in many small writes, the bytes stay in order across every move of the memory.
    TMemoryStream pieces;
    for (int i = 0; i < 100000; ++i) {
        const auto b = static_cast<uint8_t>(i * 31);
        pieces.WriteBuffer(&b, 1);
    }
    bool inOrder = true;
    for (int i = 0; i < 100000; ++i) inOrder &= pieces.Memory()[i] == static_cast<uint8_t>(i * 31);
    EXPECT_TRUE(inOrder);

    // A read that falls short leaves nothing behind, not a tail of stale bytes.
    TMemoryStream reused;
    reused.WriteBuffer(old.data(), static_cast<int64_t>(old.size()));
    struct TShortStream : TStream {  // claims 100 bytes, gives 40
        int64_t fAt = 0;
        int64_t Read(void* buffer, int64_t count) override {
            const int64_t n = std::clamp<int64_t>(40 - fAt, 0, count);
            std::memset(buffer, 1, static_cast<size_t>(n));
            fAt += n;
            return n;
        }
        int64_t Write(const void*, int64_t) override { return 0; }
        int64_t Seek(int64_t offset, TSeekOrigin origin) override {
            if (origin == soBeginning) fAt = offset;
            return origin == soEnd ? 100 : fAt;
        }
        int64_t Size() override { return 100; }
    } shortSource;
    EXPECT_THROW(reused.LoadFromStream(shortSource), EReadError);
    EXPECT_EQ(reused.Size(), 0);
}

TEST(Streams, FileStreamReportsMissingFilesWithTheirName) {
    try {
        TFileStream f("/nonexistent-folder/x.bin", fmOpenRead);
        FAIL();
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message(), "Cannot open file \"/nonexistent-folder/x.bin\"");
    }
}

TEST(Streams, DeleteOnCloseFileIsExclusiveAndGoneAfterClose) {
    const std::string name = SystemTempFolder() + "zt-doc-" + std::to_string(getpid()) + ".tmp";
    {
        TDeleteOnCloseFileStream f(name);
        EXPECT_TRUE(fs::exists(name));
        EXPECT_THROW(TDeleteOnCloseFileStream again(name), EInOutError);
        f.SetSize(3LL << 30);  // offsets beyond 2 GiB work; the file is sparse
        f.Seek((3LL << 30) - 1, soBeginning);
        const uint8_t b = 7;
        f.WriteBuffer(&b, 1);
        EXPECT_EQ(f.Size(), 3LL << 30);
    }
    EXPECT_FALSE(fs::exists(name));
}
