// The browser's file and date routines: EXIF dates read under day-first, month-first and
// year-first locales, year checks, file dates, the read-only flag, the trash (checked with
// `gio trash --list` in a private data folder) and the picture files of a folder.
#include "browser/browser_shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "browser/browser_utils.h"
#include "tests/test_tools.h"
#include "tests/scoped_value.h"

namespace fs = std::filesystem;

namespace {

// The process id in the name keeps test programs running side by side out of each other's folders.
// A folder of the same name left by a run that stopped early is removed first, because the tests
// below count and compare what they find there. The caller removes the folder at its end.
fs::path MakeTempDir(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("zt_browser_" + name + "_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Builds an expected value from plain numbers. An impossible date marks the test as failed but
// does not stop it, since EXPECT_TRUE is not fatal and the value is still returned.
TDateTime At(int y, int m, int d, int hh, int nn, int ss) {
    TDateTime value = 0;
    EXPECT_TRUE(TryEncodeDateTime(y, m, d, hh, nn, ss, value));
    return value;
}

// Takes the year-first format coming back for any locale but the Swedish one as the sign that the
// system lacks that locale, and throws, so that the run names the cause and not a puzzling date
// mismatch. Another locale that is really year-first would need its own exception here.
TDateLocale Locale(const char* name) {
    const TDateLocale locale = DateLocaleOf(name);
    if (locale.ShortDateFormat == "yyyy-mm-dd" && std::string(name) != "sv_SE.UTF-8")
        throw std::runtime_error(std::string("the locale ") + name + " is missing (scripts/install-deps makes it)");
    return locale;
}

// The captions' dates: the locale's short date, then " hh:mm".
TEST(BrowserShell, ThumbDatesInTheShortDateFormatWithHoursAndMinutes) {
    TDateTime morning = 0, evening = 0;
    // Day 4 and month 5 could each be the other, so a swapped order shows in the text: 04.05 in
    // German, 05/04 in American. The 59 seconds must be cut off and not rounded up to 07:04.
    ASSERT_TRUE(TryEncodeDateTime(2006, 5, 4, 7, 3, 59, morning));
    ASSERT_TRUE(TryEncodeDateTime(1999, 12, 31, 23, 59, 0, evening));
    struct TCase {
        const char* locale;
        TDateTime date;
        const char* text;
    };
    for (const TCase& c : {TCase{"de_DE.UTF-8", morning, "04.05.2006 07:03"}, TCase{"en_US.UTF-8", morning, "05/04/2006 07:03"},
                           TCase{"sv_SE.UTF-8", evening, "1999-12-31 23:59"}, TCase{"C", evening, "12/31/99 23:59"}}) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(ThumbDateText(c.date, std::string(c.locale) == "C" ? DateLocaleOf("C") : Locale(c.locale)), c.text);
    }
    // Single letters print day and month without a leading zero, while the hour keeps its two
    // digits: 4/5/06 07.03. The time separator comes from the locale record too.
    TDateLocale single;
    single.ShortDateFormat = "d/m/yy";
    single.DateSeparator = '/';
    single.TimeSeparator = '.';
    EXPECT_EQ(ThumbDateText(morning, single), "4/5/06 07.03");
}

TEST(BrowserShell, LocalesGiveTheirShortDateFormat) {
    EXPECT_EQ(Locale("de_DE.UTF-8").ShortDateFormat, "dd.mm.yyyy");
    EXPECT_EQ(Locale("en_US.UTF-8").ShortDateFormat, "mm/dd/yyyy");
    EXPECT_EQ(Locale("sv_SE.UTF-8").ShortDateFormat, "yyyy-mm-dd");
    EXPECT_EQ(Locale("de_DE.UTF-8").TimeSeparator, ':');
}

TEST(BrowserShell, ExifDatesReadTheSameUnderEveryDateOrder) {
    // The fourth entry is filled by hand: one-letter fields, a two-digit year and a point between
    // hours and minutes, none of which may disturb the reading of a text written with colons.
    const TDateLocale locales[] = {Locale("de_DE.UTF-8"), Locale("en_US.UTF-8"), Locale("sv_SE.UTF-8"),
                                   TDateLocale{"d/m/yy", '/', '.'}};
    struct Case {
        const char* text;
        TDateTime expected;
    } const cases[] = {
        {"2006:05:14 17:03:59", At(2006, 5, 14, 17, 3, 59)},
        {"2006-05-04 07:08:09", At(2006, 5, 4, 7, 8, 9)},
        {"0000:00:00 00:00:00", 0},  // a camera without a clock
        {"2006:05:14", 0},           // no time part
        {"2006:05", 0},              // too short
        {"", -1},
        {"2006:13:14 17:03:59", -1},  // no such month
        {"2006:05:14 25:03:59", -1},
        {"2006:05:14 ab:cd:ef", -1},
        {"2006:02:30 10:00:00", -1},
        {"2006:05:00 10:00:00", 0},
    };
    for (const TDateLocale& locale : locales)
        for (const Case& c : cases)
            EXPECT_DOUBLE_EQ(ExifDateToDateTime(c.text, locale), c.expected)
                << "\"" << c.text << "\" under " << locale.ShortDateFormat;
}

TEST(BrowserShell, AFormatOutsideTheTwelveReadsTheTextAsItStands) {
    // Year-first text under a day-first format the table does not know: read day-first, the
    // year 2006 is no day.
    EXPECT_DOUBLE_EQ(ExifDateToDateTime("2006:05:14 17:03:59", TDateLocale{"dd.mm.yyyy.", '.', ':'}), -1);
    // The closing point makes this format unknown as well, but its year-first order happens to
    // match the text, so the same reading succeeds.
    EXPECT_DOUBLE_EQ(ExifDateToDateTime("2006:05:14 17:03:59", TDateLocale{"yyyy.mm.dd.", '.', ':'}),
                     At(2006, 5, 14, 17, 3, 59));
}

// Day 0 of a TDateTime is 30 December 1899, so a zero date fails against 1970 and passes against
// 1899. The limit itself is tried from both sides: the first second of 1970 passes, the second
// before it does not.
TEST(BrowserShell, YearAtLeastRejectsNegativeAndEarlierDates) {
    EXPECT_FALSE(YearAtLeast(1970, 0));
    EXPECT_FALSE(YearAtLeast(1970, -1));
    EXPECT_TRUE(YearAtLeast(1970, At(1970, 1, 1, 0, 0, 0)));
    EXPECT_FALSE(YearAtLeast(1970, At(1969, 12, 31, 23, 59, 59)));
    EXPECT_TRUE(YearAtLeast(1899, 0));
}

TEST(BrowserShell, FileDatesAndTheReadOnlyFlag) {
    const fs::path dir = MakeTempDir("files");
    const std::string file = (dir / "a.jpg").string();
    // The unnamed stream closes at the end of this statement. Were it still open, its late write
    // would replace the time that touch sets next.
    std::ofstream(file) << "x";
    zt_test::RunRequired("touch -d '2006-05-14 17:03:59 UTC' '" + file + "'");
    EXPECT_EQ(DateTimeText(FileDateOf(file)), "2006-05-14 17:03:59");
    EXPECT_EQ(FileDateOf((dir / "missing.jpg").string()), 0);
    EXPECT_FALSE(ClearReadOnlyAttribute(file));  // writable already
    ::chmod(file.c_str(), 0444);
    // True means that the flag was really changed; a file already writable and a missing one both
    // give false.
    EXPECT_TRUE(ClearReadOnlyAttribute(file));
    struct stat info {};
    ::stat(file.c_str(), &info);
    // From 0444 only the owner's write bit is added, giving 0644: group and others stay read-only.
    // The mask drops the file type bits from the mode.
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    EXPECT_FALSE(ClearReadOnlyAttribute((dir / "missing.jpg").string()));
    fs::remove_all(dir);
}

TEST(BrowserShell, PictureFilesOfAFolderByTheExtensionTable) {
    EXPECT_EQ(PictureFileExts.size(), 55u);
    const fs::path dir = MakeTempDir("list");
    // Four of the six names count: the case of the extension is ignored, while c.txt and the bare
    // e are passed over.
    for (const char* name : {"a.JPG", "b.png", "c.txt", "d.Dng", "e", "f.gdt"}) std::ofstream(dir / name) << "x";
    std::vector<std::string> list;
    AddPictureFilesOfFolder(list, dir.string());
    // A folder is listed in no fixed order, so the names are sorted before the comparison.
    std::sort(list.begin(), list.end());
    const std::string prefix = dir.string() + "/";
    EXPECT_EQ(list, (std::vector<std::string>{prefix + "a.JPG", prefix + "b.png", prefix + "d.Dng", prefix + "f.gdt"}));
    // A missing folder adds nothing and raises nothing, and the four names already in the list
    // stay, as the routine appends.
    AddPictureFilesOfFolder(list, (dir / "none").string());
    EXPECT_EQ(list.size(), 4u);
    fs::remove_all(dir);
}

TEST(BrowserShell, RecycleBinMovesTheExistingFilesToTheDesktopTrash) {
    const fs::path dir = MakeTempDir("trash");
    const fs::path data = dir / "data";
    fs::create_directories(data);
    // Must stay alive until the trash has been used: it points the trash at the test's own folder
    // and so keeps these files out of the user's real one.
    const zt_test::TScopedEnv dataHome("XDG_DATA_HOME", data.string());
    // The trash of the home partition is used for files there; the work folder is on it.
    const fs::path files = dir / "pictures";
    fs::create_directories(files);
    std::ofstream(files / "one.jpg") << "1";
    std::ofstream(files / "two.jpg") << "2";
    const std::vector<std::string> notMoved =
        SendFilesToRecycleBin({(files / "one.jpg").string(), (files / "gone.jpg").string(), (files / "two.jpg").string()});
    // The result names the files left behind. The missing one stands in the middle on purpose:
    // two.jpg after it must still be moved.
    EXPECT_EQ(notMoved, std::vector<std::string>{(files / "gone.jpg").string()});
    EXPECT_FALSE(fs::exists(files / "one.jpg"));
    EXPECT_FALSE(fs::exists(files / "two.jpg"));
    // The freedesktop trash of the home partition: the file and its record of where it was.
    ASSERT_TRUE(fs::exists(data / "Trash" / "files" / "one.jpg"));
    std::ifstream info(data / "Trash" / "info" / "one.jpg.trashinfo");
    const std::string record((std::istreambuf_iterator<char>(info)), std::istreambuf_iterator<char>());
    // The record stores the path percent-encoded, so this plain search relies on a temporary
    // folder whose name needs no escapes.
    EXPECT_NE(record.find("Path=" + (files / "one.jpg").string()), std::string::npos) << record;
    if (zt_test::ToolPresent("gio")) {
        const std::string listed = (dir / "listed.txt").string();
        // The exit status is not looked at and error output is dropped; the text in the file alone
        // decides whether the listing is checked.
        std::system(("XDG_DATA_HOME='" + data.string() + "' gio trash --list > '" + listed + "' 2>/dev/null").c_str());
        std::ifstream in(listed);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // gio answers only where the desktop's file system service runs.
        if (!text.empty()) {
            EXPECT_NE(text.find("one.jpg"), std::string::npos) << text;
        }
    }
    fs::remove_all(dir);
}

}  // namespace
