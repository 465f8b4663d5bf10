/*
 * Holds the helper functions for URLs, file names, strings, byte order, allocation and temporary
 * names to exact answers for literal inputs. The tests use no fixture and can run in whatever
 * order. Only the last one changes something outside itself, a folder on disk and the global
 * TempFolderOverride, and it puts both back before it ends.
 */
#include "io/io_utils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "imaging/file_buffer.h"
#include "platform/sysinfo.h"

namespace fs = std::filesystem;

TEST(IOUtils, UrlTypes) {
    struct Case {
        const char* text;
        int32_t type;
    };
    for (const Case& c : {Case{"http://x", 1}, Case{"HTTPS://EXAMPLE.COM/a.jpg", 2}, Case{"Ftp://host/f", 3},
                          Case{"file:///tmp/a.jpg", 0}, Case{"/home/http://", 0}, Case{"", 0}, Case{"https:/", 0}})
        EXPECT_EQ(GetURLType(c.text), c.type) << c.text;
}

TEST(IOUtils, FileExtensions) {
    EXPECT_EQ(GetFileExtension("/a/b/Photo.JPG", true), ".jpg");
    EXPECT_EQ(GetFileExtension("/a/b/Photo.JPG", false), "jpg");
    EXPECT_EQ(GetFileExtension("archive.tar.GZ", true), ".gz");
    EXPECT_EQ(GetFileExtension("/a.b/noext", true), "");
    EXPECT_EQ(GetFileExtension("noext", false), "");
    EXPECT_EQ(GetFileExtension("trailing.", true), ".");
}

TEST(IOUtils, StringRoutines) {
    EXPECT_EQ(IETrim(" \t ab c\r\n"), "ab c");
    EXPECT_EQ(IEUpperCase("aäz"), "AäZ");
    EXPECT_EQ(IELowerCase("AÄZ"), "aÄz");
    // Positions count from 1, so start 2 with length 3 covers b, c and d. A start of 0 acts like
    // 1, and a length past the end is cut to what remains.
    EXPECT_EQ(IECopy("abcdef", 2, 3), "bcd");
    EXPECT_EQ(IECopy("abcdef", 5, 100), "ef");
    EXPECT_EQ(IECopy("abcdef", 0, 2), "ab");
    EXPECT_EQ(IECopy("abcdef", 7, 1), "");
    EXPECT_EQ(IEPos("cd", "abcdef"), 3);
    EXPECT_EQ(IEPos("x", "abc"), 0);
    EXPECT_EQ(IEIntToHex(255, 4), "00FF");
    // The second argument is a minimum width: 255 is padded to four digits, while -1 keeps the
    // eight digits of its 32-bit pattern.
    EXPECT_EQ(IEIntToHex(-1, 2), "FFFFFFFF");
    EXPECT_EQ(IEIntToStr(-42), "-42");
    EXPECT_EQ(IEStrToIntDef("0x10", 0), 16);
    // Hexadecimal input may fill the whole 32 bits and wraps to -1, but decimal 2147483648, one
    // above INT32_MAX, falls back to the default.
    EXPECT_EQ(IEStrToIntDef("$FFFFFFFF", 0), -1);
    EXPECT_EQ(IEStrToIntDef("-2147483648", 0), INT32_MIN);
    EXPECT_EQ(IEStrToIntDef("2147483648", 7), 7);
    EXPECT_EQ(IEStrToIntDef("12 ", 7), 7);
    EXPECT_EQ(IEStrToIntDef("-", 7), 7);
    // The last two bytes are a UTF-8 letter. As signed chars they are negative, so a bare
    // comparison with 0x20 would strip them too.
    EXPECT_EQ(IEStripControlChars("a\x01\x1f\x7f b\xc3\xa4"), "a b\xc3\xa4");
}

TEST(IOUtils, ByteSwapsAndChoices) {
    EXPECT_EQ(SwapWordIf(0x1234, true), 0x3412);
    EXPECT_EQ(SwapWordIf(0x1234, false), 0x1234);
    EXPECT_EQ(SwapDWordIf(0x12345678u, true), 0x78563412u);
    EXPECT_EQ(SwapDWordIf(0x12345678u, false), 0x12345678u);
    EXPECT_EQ(IEIfThen(true, 1, 2), 1);
    EXPECT_EQ(IEIfThenFloat(false, 1.5, 2.5), 2.5);
    EXPECT_NE(TryGetMem(16), nullptr);
    EXPECT_EQ(TryGetMem(-1), nullptr);
#ifndef __SANITIZE_ADDRESS__  // the address sanitizer stops the program instead of failing the allocation
    EXPECT_EQ(TryGetMem(INT64_MAX / 2), nullptr);
#endif
}

TEST(IOUtils, TemporaryNamesLieInTheLibraryFolderAndDiffer) {
    const fs::path dir = fs::path(SystemTempFolder()) / ("zt-io-tmp-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string saved = TempFolderOverride;
    TempFolderOverride = dir.string() + "/";
    const std::string first = MakeIOTempFileName();
    EXPECT_EQ(fs::path(first).parent_path(), dir);
    EXPECT_EQ(fs::path(first).filename().string().rfind("ietemp-", 0), 0u);
    EXPECT_EQ(fs::path(first).extension(), ".tmp");
    std::ofstream(first).put('x');
    // The first name now exists as a file, and 50 further calls must avoid it. They are compared
    // with that name, not with one another.
    for (int i = 0; i < 50; ++i) EXPECT_NE(MakeIOTempFileName(), first);
    TempFolderOverride = saved;
    fs::remove_all(dir);
}
