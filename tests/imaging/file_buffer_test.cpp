/*
 * Tests a buffer kept in a temporary file. Allocating creates the file, mapping hands out a memory
 * copy of a byte range, and unmapping writes that copy back when its access allows writing.
 * Freeing the file or destroying the buffer removes it from disk. Except where an unusable folder
 * is wanted, each buffer test sets up a private folder first, so a file count there can show a
 * leaked file.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <regex>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "imaging/file_buffer.h"
#include "platform/exception.h"
#include "platform/sysinfo.h"
#include "tests/file_size_limit.h"
#include "temp_folder.h"

TEST(TempFileName, HasPrefixEightHexDigitsAndTmp) {
    const std::string name = MakeTempFileName("IMG", "/some/folder/");
    EXPECT_TRUE(std::regex_match(name, std::regex("/some/folder/IMG-[0-9A-F]{8}\\.tmp"))) << name;
}

TEST(TempFileBuffer, FileLivesInTheOverrideFolderUntilFreed) {
    TPrivateTempFolder folder;
    TIEFileBuffer buffer;
    EXPECT_FALSE(buffer.IsAllocated());
    EXPECT_EQ(buffer.Map(AccessReadWrite, 0, 16), nullptr);  // no file, no rows

    ASSERT_TRUE(buffer.AllocateFile("IMG", 4096));
    EXPECT_TRUE(buffer.IsAllocated());
    // A search limited to position 0 can match only at the start, so it gives 0 exactly when the
    // name begins with the folder and "IMG-".
    EXPECT_EQ(buffer.FileName().rfind(folder.Path() + "IMG-", 0), 0u) << buffer.FileName();
    EXPECT_EQ(folder.FileCount(), 1);

    buffer.FreeFile();
    EXPECT_FALSE(buffer.IsAllocated());
    EXPECT_EQ(folder.FileCount(), 0);
    EXPECT_EQ(buffer.Map(AccessReadWrite, 0, 16), nullptr);
}

TEST(TempFileBuffer, DestructionRemovesTheFileAndDropsMappedRows) {
    TPrivateTempFolder folder;
    {
        TIEFileBuffer buffer;
        ASSERT_TRUE(buffer.AllocateFile("IMG", 1000));
        buffer.Map(AccessReadWrite, 0, 100);
        // Both ranges are still mapped when the scope ends, so the destructor has to release them
        // as well as delete the file.
        buffer.Map(AccessWrite, 100, 100);
        EXPECT_EQ(folder.FileCount(), 1);
    }
    EXPECT_EQ(folder.FileCount(), 0);
}

TEST(TempFileBuffer, WriteOnlyRowReachesTheFileOnUnmapAndReadOnlyRowDoesNot) {
    TPrivateTempFolder folder;
    TIEFileBuffer buffer;
    ASSERT_TRUE(buffer.AllocateFile("IMG", 300));

    uint8_t* row = buffer.Map(AccessWrite, 100, 100);
    std::memset(row, 0x5A, 100);
    EXPECT_EQ(buffer.MappedCount(), 1);
    // The result is an index among the mapped ranges; an address that is not the start of one
    // gives -1.
    EXPECT_EQ(buffer.FindMapped(row), 0);
    buffer.Unmap(row);
    EXPECT_EQ(buffer.MappedCount(), 0);

    uint8_t* readOnly = buffer.Map(AccessRead, 100, 100);
    EXPECT_EQ(readOnly[0], 0x5A);
    EXPECT_EQ(readOnly[99], 0x5A);
    std::memset(readOnly, 0x11, 100);
    buffer.Unmap(readOnly);

    uint8_t* again = buffer.Map(AccessRead, 100, 100);
    EXPECT_EQ(again[50], 0x5A);  // the read-only change was not written back
    EXPECT_EQ(buffer.FindMapped(again + 1), -1);
    buffer.UnmapAll();
    EXPECT_EQ(buffer.MappedCount(), 0);
}

TEST(TempFileBuffer, RefusesSizesThatWouldEatTheReservedFreeSpaceOfTheTempFolder) {
    TPrivateTempFolder folder;
    const int64_t freeSpace = FreeDiskSpace(folder.Path());
    ASSERT_GT(freeSpace, 0);
    // It keeps both requests clear of the limit: 64 MiB above has to fail, 64 MiB below has to
    // succeed.
    constexpr int64_t margin = 64 << 20;  // other processes change the free space a little
    TIEFileBuffer buffer;
    EXPECT_FALSE(buffer.AllocateFile("IMG", freeSpace - TIEFileBuffer::ReservedFreeSpace + margin));
    EXPECT_FALSE(buffer.IsAllocated());
    EXPECT_EQ(folder.FileCount(), 0);
    if (freeSpace - TIEFileBuffer::ReservedFreeSpace - margin > 0) {
        // The file is sparse: asking for nearly all the free space costs nothing.
        EXPECT_TRUE(buffer.AllocateFile("IMG", freeSpace - TIEFileBuffer::ReservedFreeSpace - margin));
    }
}

TEST(TempFileBuffer, UnusableFolderFailsWithoutThrowing) {
    const std::string saved = TempFolderOverride;
    TempFolderOverride = "/nonexistent-folder-of-zt-tests/";
    TIEFileBuffer buffer;
    EXPECT_FALSE(buffer.AllocateFile("IMG", 100));
    EXPECT_FALSE(buffer.IsAllocated());
    // The override is a global, so later tests need the old value back. EXPECT does not leave the
    // test on failure as ASSERT would, so this line is still reached.
    TempFolderOverride = saved;
}

TEST(TempFileBuffer, FileThatCannotBeSizedIsNotKept) {
    TPrivateTempFolder folder;
    TIEFileBuffer buffer;
    {
        TFileSizeLimit limit(1 << 20);
        EXPECT_FALSE(buffer.AllocateFile("IMG", 8 << 20));
    }
    EXPECT_FALSE(buffer.IsAllocated());
    EXPECT_EQ(buffer.Map(AccessReadWrite, 0, 10), nullptr);
    EXPECT_EQ(folder.FileCount(), 0);
}

TEST(TempFileBuffer, ShortReadThrowsAndLeaksNoMapping) {
    TPrivateTempFolder folder;
    TIEFileBuffer buffer;
    ASSERT_TRUE(buffer.AllocateFile("IMG", 1000));
    ASSERT_EQ(::truncate(buffer.FileName().c_str(), 500), 0);  // the file lost its tail
    EXPECT_NO_THROW(buffer.Unmap(buffer.Map(AccessRead, 0, 500)));
    // Bytes 400 to 599 cross the new end at 500, so only 100 of the 200 can be read.
    EXPECT_THROW(buffer.Map(AccessRead, 400, 200), EReadError);
    EXPECT_EQ(buffer.MappedCount(), 0);
    // Write-only rows are not read, so they still map.
    uint8_t* row = buffer.Map(AccessWrite, 900, 100);
    ASSERT_NE(row, nullptr);
    buffer.Unmap(row);
}

TEST(TempFileBuffer, ShortWriteThrowsOnUnmapAndStillReleasesTheRow) {
    TPrivateTempFolder folder;
    TIEFileBuffer buffer;
    ASSERT_TRUE(buffer.AllocateFile("IMG", 4 << 20));
    uint8_t* low = buffer.Map(AccessWrite, 0, 1000);
    uint8_t* high = buffer.Map(AccessWrite, 3 << 20, 1000);
    std::memset(low, 1, 1000);
    std::memset(high, 2, 1000);
    // The limit has to come after allocating, since a 4 MiB file could not be sized under it. The
    // low range ends at byte 1000 and can still be written; the high one starts at 3 MiB, past the
    // limit.
    TFileSizeLimit limit(1 << 20);
    EXPECT_NO_THROW(buffer.Unmap(low));
    EXPECT_THROW(buffer.Unmap(high), EWriteError);
    EXPECT_EQ(buffer.MappedCount(), 0);
}

TEST(TempFileBuffer, CopyToMovesTheBytesFileToFile) {
    TPrivateTempFolder folder;
    TIEFileBuffer source, dest;
    constexpr int64_t size = 3 * 1048576 + 123;  // more than one chunk, not a whole number of them
    ASSERT_TRUE(source.AllocateFile("IMG", size));
    ASSERT_TRUE(dest.AllocateFile("IMG", size));
    uint8_t* all = source.Map(AccessWrite, 0, size);
    // i * 7 alone repeats every 256 bytes. Adding i >> 12 shifts the values by one per 4096 bytes,
    // so the pattern repeats only after 1,048,576 bytes.
    for (int64_t i = 0; i < size; ++i) all[i] = static_cast<uint8_t>(i * 7 + (i >> 12));
    // Mapped rows are written back before copying.
    source.CopyTo(dest, 0, 0);
    // Even a copy of size 0 releases the rows, so the pointer in all is dead from here on.
    EXPECT_EQ(source.MappedCount(), 0);
    uint8_t* unchanged = dest.Map(AccessRead, 0, 16);
    EXPECT_EQ(unchanged[5], 0);  // size 0 copies nothing
    dest.Unmap(unchanged);

    source.CopyTo(dest, 0, size);
    const uint8_t* copy = dest.Map(AccessRead, 0, size);
    bool same = true;
    // Stopping at the first difference gives one failure instead of up to three million.
    for (int64_t i = 0; i < size && same; ++i) same = copy[i] == static_cast<uint8_t>(i * 7 + (i >> 12));
    EXPECT_TRUE(same);
}
