#include "platform/streams.h"

#include <gtest/gtest.h>

#include <filesystem>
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
