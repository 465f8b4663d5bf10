// The settings store: typed values that survive the trip through the file exactly, defaults
// for what is missing or of another type, sections created by reads but never by the
// existence test, and a file that is always replaced whole.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "shell/services/settings_store.h"
#include "tests/test_tools.h"
#include "user_folders.h"

namespace {

// Typed values are written and read by section and name, and the tests look at the settings file
// itself wherever its text or its presence matters. The fixture gives each test a private
// configuration folder, so every test starts without a settings file. Reads take a default, which
// comes back when the value is missing, damaged or of another type; the last two cases also leave
// a line in the error log. The tests pass defaults that differ from the stored values wherever a
// silent fallback could hide a loss.
class SettingsStore : public ::testing::Test {
protected:
    TTestUserFolders folders;
};

// Comparing bit patterns is stricter than ==, which treats -0.0 and 0.0 as equal and would miss a
// lost sign.
uint64_t Bits(double d) {
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

}  // namespace

TEST_F(SettingsStore, LivesInTheXdgConfigFolder) {
    RegWriteInteger("Options_Layout", "MainForm_w", 1024);
    EXPECT_EQ(SettingsFileName(), folders.Config() + "settings.conf");
    EXPECT_TRUE(std::filesystem::is_regular_file(folders.Config() + "settings.conf"));
}

TEST_F(SettingsStore, DoublesReadBackBitForBitInAnyLocale) {
    // A decimal-comma locale must not leak into the file.
    const zt_test::TDecimalCommaLocale german;
    // The list covers whole numbers beyond the signed 32-bit range, fractions with no exact
    // decimal form, negative zero, the smallest and largest doubles, and infinity.
    const double values[] = {4278190080.0,
                             4294967295.0,
                             0.1,
                             -1.0 / 3.0,
                             -0.0,
                             std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::infinity()};
    for (size_t i = 0; i < std::size(values); ++i) RegWriteFloat("Floats", "v" + std::to_string(i), values[i]);
    // Reading starts only after all values are written, so each one must also survive the later
    // writes. The default 7.0 is not in the list, so a lost value fails.
    for (size_t i = 0; i < std::size(values); ++i)
        EXPECT_EQ(Bits(RegReadFloat("Floats", "v" + std::to_string(i), 7.0)), Bits(values[i])) << i;
}

TEST_F(SettingsStore, StringsAndNamesOfAnyTextRoundTrip) {
    // Several texts hold characters that have a meaning in the file, such as the equals sign,
    // brackets, backslash and line break; unescaped, they would split or change the entry.
    const std::string texts[] = {"",
                                 "/home/user/Pictures/holiday 2026/",
                                 "a=b[c]d",
                                 "#not a comment",
                                 "back\\slash\\x41",
                                 "two\nlines\r\tand tab",
                                 "  leading and trailing  ",
                                 "F\xC3\xBC\x6E\x66 \xE2\x82\xAC"};
    // Each text also serves as part of the value's name. The added index keeps the names distinct
    // and gives the empty text a name, "#0".
    for (size_t i = 0; i < std::size(texts); ++i) RegWriteString("Strings", texts[i] + "#" + std::to_string(i), texts[i]);
    for (size_t i = 0; i < std::size(texts); ++i) {
        std::string result = "old";
        RegReadString("Strings", texts[i] + "#" + std::to_string(i), "default", result);
        EXPECT_EQ(result, texts[i]) << i;
    }
    // A section name may itself hold the closing bracket that ends a section line.
    RegWriteInteger("odd [section] = #1", "x", 5);
    EXPECT_EQ(RegReadInteger("odd [section] = #1", "x", 0), 5);
}

// A boolean is stored as an integer: true reads back as 1, and any of the nonzero values tried
// here, even -1, reads as true.
TEST_F(SettingsStore, BooleanAndIntegerShareOneType) {
    RegWriteInteger("Types", "seven", 7);
    RegWriteInteger("Types", "minus", -1);
    RegWriteInteger("Types", "zero", 0);
    RegWriteBool("Types", "yes", true);
    EXPECT_TRUE(RegReadBool("Types", "seven", false));
    EXPECT_TRUE(RegReadBool("Types", "minus", false));
    EXPECT_FALSE(RegReadBool("Types", "zero", true));
    EXPECT_EQ(RegReadInteger("Types", "yes", 5), 1);
    RegWriteInteger("Types", "big", std::numeric_limits<int32_t>::min());
    EXPECT_EQ(RegReadInteger("Types", "big", 0), std::numeric_limits<int32_t>::min());
}

TEST_F(SettingsStore, MissingValuesGiveTheDefault) {
    std::string s = "old";
    RegReadString("Fresh", "name", "dflt", s);
    EXPECT_EQ(s, "dflt");
    EXPECT_TRUE(RegReadBool("Fresh", "b", true));
    EXPECT_EQ(RegReadInteger("Fresh", "i", -3), -3);
    EXPECT_EQ(RegReadFloat("Fresh", "f", 2.5), 2.5);
    // A missing value is normal on a first start and leaves no log entry, unlike a value of the
    // wrong type.
    EXPECT_EQ(folders.ErrorLog(), "");
}

TEST_F(SettingsStore, ReadsCreateSectionsButTheExistenceTestNever) {
    // This must come before any read or write, because the next check relies on the file not
    // existing yet.
    EXPECT_FALSE(RegSectionExists("Never"));
    EXPECT_FALSE(std::filesystem::exists(SettingsFileName()));
    RegReadInteger("Read", "x", 1);
    EXPECT_TRUE(RegSectionExists("Read"));
    // The text is taken after the read has created its section, so the comparison below shows
    // whether the existence test alone changes the file.
    const std::string before = TTestUserFolders::ReadAll(SettingsFileName());
    EXPECT_FALSE(RegSectionExists("Never"));
    EXPECT_EQ(TTestUserFolders::ReadAll(SettingsFileName()), before);
}

TEST_F(SettingsStore, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
    // The second write differs only in case, so it must replace the 12 and not add a second entry.
    // The file then holds 13 under the first spelling, written in decimal.
    RegWriteInteger("Options_Layout", "ToolBar_MenuFile.top", 12);
    RegWriteInteger("OPTIONS_LAYOUT", "toolbar_menufile.TOP", 13);
    EXPECT_EQ(RegReadInteger("options_layout", "ToolBar_MenuFile.Top", 0), 13);
    const std::string text = TTestUserFolders::ReadAll(SettingsFileName());
    EXPECT_NE(text.find("[Options_Layout]\nToolBar_MenuFile.top=dword:13\n"), std::string::npos) << text;
}

TEST_F(SettingsStore, AValueOfAnotherTypeReadsAsTheDefaultAndIsLogged) {
    RegWriteString("Options_Layout", "MainForm_w", "wide");
    RegWriteFloat("Options_Layout", "MainForm_h", 600.0);
    RegWriteInteger("Options_Layout", "Name", 3);
    EXPECT_EQ(RegReadInteger("Options_Layout", "MainForm_w", 800), 800);
    EXPECT_TRUE(RegReadBool("Options_Layout", "MainForm_h", true));
    std::string s;
    RegReadString("Options_Layout", "Name", "none", s);
    EXPECT_EQ(s, "none");
    // Numbers are not converted between types either: the stored integer 3 gives the default 1.5,
    // not 3.0.
    EXPECT_EQ(RegReadFloat("Options_Layout", "Name", 1.5), 1.5);
    const std::string log = folders.ErrorLog();
    EXPECT_NE(log.find("\"Options_Layout\" / \"MainForm_w\" holds a string where a dword is read"), std::string::npos)
        << log;
    EXPECT_NE(log.find("\"Options_Layout\" / \"Name\" holds a dword where a double is read"), std::string::npos);
    // A write changes the type, as it always could.
    RegWriteInteger("Options_Layout", "MainForm_w", 1000);
    EXPECT_EQ(RegReadInteger("Options_Layout", "MainForm_w", 800), 1000);
}

TEST_F(SettingsStore, DamagedLinesAreSkippedAndLogged) {
    // The folder has to be made by hand, since an output stream does not create missing folders.
    std::filesystem::create_directories(folders.Config());
    std::ofstream(folders.Config() + "settings.conf") << "orphan=dword:1\n[S]\na=dword:12x\nb=dword:4\nc=weird:1\n"
                                                          "d=string:bad\\q\ne=double:2.5\n";
    // A number with trailing characters is rejected as a whole; 12x does not read as 12. The
    // intact entries around the damaged ones still load.
    EXPECT_EQ(RegReadInteger("S", "a", -1), -1);
    EXPECT_EQ(RegReadInteger("S", "b", -1), 4);
    EXPECT_EQ(RegReadFloat("S", "e", 0), 2.5);
    EXPECT_NE(folders.ErrorLog().find("line 3 of"), std::string::npos);
}

TEST_F(SettingsStore, WritesReplaceTheFileWholeAndAFailedWriteIsLogged) {
    RegWriteInteger("A", "x", 1);
    RegWriteInteger("A", "y", 2);
    int entries = 0;
    // Counting the folder's entries after two writes shows that only the settings file remains.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folders.Config())) ++entries;
    EXPECT_EQ(entries, 1);  // no half-written file left beside it

    // A file where the settings folder should be: the value is lost, but not silently.
    std::filesystem::remove_all(folders.Root() + "config");
    // With a plain file under this name, the settings folder cannot be created, so the next write
    // has to fail.
    std::ofstream(folders.Root() + "config") << "in the way";
    RegWriteInteger("A", "z", 3);
    // After the failed write the value is not served from memory either; the read gives its
    // default.
    EXPECT_EQ(RegReadInteger("A", "z", -1), -1);
    EXPECT_NE(folders.ErrorLog().find("Settings: the settings could not be saved"), std::string::npos);
}

TEST_F(SettingsStore, RootStringsReachOnlyTheProgramKey) {
    RegWriteString("Ini_File", "Location", "/data/ini/");
    std::string result = "old";
    // The key path below the current user's root is reduced to its last part, so it finds the
    // section written above under the short name.
    RegReadRootString(TRegRoot::HKEY_CURRENT_USER, "\\Software\\Kestrova\\Zarvo_6_0\\Ini_File", "Location", result);
    EXPECT_EQ(result, "/data/ini/");
    // The result still holds the path from the previous read, so the empty string proves that a
    // key outside the program's own clears it.
    RegReadRootString(TRegRoot::HKEY_CLASSES_ROOT, "Photoshop.AdobePlugin\\shell\\open\\command", "", result);
    EXPECT_EQ(result, "");
}
