/*
 * Exercises TIniFile on real files in a temporary folder, checking both what the object reads back
 * and the exact bytes it leaves on disk. Writes and deletions show in the file while the object is
 * still alive, with no separate save step. The tests cover lookup, number parsing, independence
 * from the locale, and replacement of the file as a whole.
 */
#include "platform/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <locale>

#include "platform/exception.h"
#include "tests/platform/platform_test_util.h"

namespace {
// Returns the raw bytes, so a comparison also catches changed line ends and blank lines.
std::string Text(const std::string& name) {
    const std::vector<uint8_t> b = ReadBytes(name);
    return std::string(b.begin(), b.end());
}
}  // namespace

TEST(IniFile, ReadsSectionsAndNamesWithoutRegardToCaseAndKeepsTheRestOfTheFile) {
    TTestFolder folder;
    const std::string name = folder / "zv.ini";
    WriteBytes(name, {});
    {
        // Mixes CRLF and LF line ends, spaces around the equals sign and a hexadecimal number, all
        // of which the reader must accept.
        const std::string text = "; comment\r\n[RawImport_General]\r\nKeep_Settings=1\r\nDenoising = 0x10 \r\n\r\n"
                                 "[Current_File]\nName=C:\\a b.nef\n";
        WriteBytes(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
    TIniFile ini(name);
    EXPECT_TRUE(ini.ReadBool("rawimport_general", "KEEP_SETTINGS", false));
    EXPECT_EQ(ini.ReadInteger("RawImport_General", "Denoising", 0), 16);
    EXPECT_EQ(ini.ReadString("Current_File", "Name", ""), "C:\\a b.nef");
    EXPECT_EQ(ini.ReadString("Current_File", "Missing", "def"), "def");
    EXPECT_EQ(ini.ReadString("Missing", "Name", "def"), "def");
    EXPECT_TRUE(ini.SectionExists("CURRENT_FILE"));
    EXPECT_FALSE(ini.SectionExists("Other"));
    EXPECT_TRUE(ini.ValueExists("RawImport_General", "denoising"));
    // Names come back in the file's own spelling and order, although lookups ignore case.
    EXPECT_EQ(ini.ReadSection("RawImport_General"), (std::vector<std::string>{"Keep_Settings", "Denoising"}));
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"RawImport_General", "Current_File"}));

    ini.WriteInteger("rawimport_general", "Denoising", 3);
    ini.WriteString("RawImport_General", "HighLightsRecovery", "2");
    ini.WriteBool("New", "Flag", true);
    // The write turned CRLF into LF. The existing key changed in place despite the different case
    // of its section name, the new key went before the section's closing blank line, and the new
    // section went to the end.
    EXPECT_EQ(Text(name), "; comment\n[RawImport_General]\nKeep_Settings=1\nDenoising=3\nHighLightsRecovery=2\n\n"
                          "[Current_File]\nName=C:\\a b.nef\n[New]\nFlag=1\n");
    ini.DeleteKey("RawImport_General", "keep_settings");
    ini.EraseSection("current_file");
    EXPECT_EQ(Text(name), "; comment\n[RawImport_General]\nDenoising=3\nHighLightsRecovery=2\n\n[New]\nFlag=1\n");
}

TEST(IniFile, NumbersThatAreNotNumbersGiveTheDefault) {
    TTestFolder folder;
    TIniFile ini(folder / "n.ini");
    struct Case {
        const char* text;
        int32_t integer;
        double real;
    };
    // -1 is the default passed to both reads, so it marks text that was refused. 2147483648 is one
    // past the 32-bit range and gives the default instead of wrapping, yet reads well as a float.
    // A comma also counts as a decimal point.
    for (const Case& k : {Case{"12", 12, 12.0}, Case{"-7", -7, -7.0}, Case{"$FF", 255, -1}, Case{"abc", -1, -1},
                          Case{"", -1, -1}, Case{"2147483648", -1, 2147483648.0}, Case{"-2147483648", INT32_MIN, -2147483648.0},
                          Case{"1.5", -1, 1.5}, Case{"2,25", -1, 2.25}, Case{"1e3", -1, 1000.0}}) {
        ini.WriteString("S", "V", k.text);
        EXPECT_EQ(ini.ReadInteger("S", "V", -1), k.integer) << k.text;
        EXPECT_EQ(ini.ReadFloat("S", "V", -1), k.real) << k.text;
    }
    // Each default is the opposite of the expected answer, so falling back to it would fail the
    // test.
    ini.WriteString("S", "V", "0");
    EXPECT_FALSE(ini.ReadBool("S", "V", true));
    ini.WriteString("S", "V", "2");
    EXPECT_TRUE(ini.ReadBool("S", "V", false));
}

TEST(IniFile, FloatsAreWrittenWithAPointAndReadBackExactlyUnderADecimalCommaLocale) {
    // Has to outlive the reads and writes below, which must ignore its decimal comma.
    const zt_test::TDecimalCommaLocale german;
    TTestFolder folder;
    TIniFile ini(folder / "f.ini");
    for (double v : {0.1, 1.0 / 3.0, -2.5e-300, 6.02214076e23, 4294967295.0}) {
        ini.WriteFloat("F", "V", v);
        EXPECT_EQ(ini.ReadString("F", "V", "").find(','), std::string::npos);
        // Compared exactly, not nearly: the text must carry enough digits to restore 1.0 / 3.0 to
        // the same double.
        EXPECT_EQ(ini.ReadFloat("F", "V", 0), v);
    }
    ini.WriteFloat("F", "V", 0.5);
    EXPECT_EQ(ini.ReadString("F", "V", ""), "0.5");
}

TEST(IniFile, WritesReplaceTheFileAndAFailedWriteLeavesItAsItWas) {
    TTestFolder folder;
    const std::string name = folder / "zv.ini";
    TIniFile ini(name);
    ini.WriteString("A", "B", "old");
    // A second name for the old file keeps the old bytes: the write made a new file and
    // renamed it over the old one instead of rewriting it in place.
    ASSERT_EQ(::link(name.c_str(), (folder / "old.ini").c_str()), 0);
    ini.WriteString("A", "B", "new");
    EXPECT_EQ(Text(folder / "old.ini"), "[A]\nB=old\n");
    EXPECT_EQ(Text(name), "[A]\nB=new\n");
    // A folder that cannot be written refuses the write with an error.
    if (::geteuid() != 0) {
        // Without write permission on the folder no new file can be created in it. Root is not
        // held to such permissions, hence the check around this block.
        ASSERT_EQ(::chmod(folder.Path().c_str(), 0555), 0);
        EXPECT_THROW(ini.WriteString("A", "B", "lost"), EInOutError);
        ::chmod(folder.Path().c_str(), 0755);
        EXPECT_EQ(Text(name), "[A]\nB=new\n");
    }
}
