// The plug-in list: property lists read field by field, ELF modules (the test plug-in built
// beside this program, checked against readelf and objdump), Windows modules written by a
// python3 script (checked once with pefile), the folder scan and its order, and damaged
// modules refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "commands/plugin_list.h"
#include "plugin_test_util.h"

namespace {

namespace fs = std::filesystem;

// One property list with the check for what it should yield. The check is a function because each
// case looks at different fields.
struct TListCase {
    const char* what;
    TPropertyList list;
    std::function<void(const TPSPluginInfo&)> expect;
};

// The bytes are given in the order they are stored. Codes lie low byte first, so 'M', 'F', 'B',
// '8' is the code 8BFM.
std::vector<uint8_t> Four(uint8_t a, uint8_t b, uint8_t c, uint8_t d) { return {a, b, c, d}; }

// Properties has a bit for each known property found: bit 0 for the kind, bit 1 for the name, bit
// 3 for wx86, bit 7 for enbl and bit 9 for pnme. The bit matters because Kind is 0 both for a
// filter and for a list without a kind.
TEST(PluginList, PropertyListsFillTheirFields) {
    const TListCase cases[] = {
        {"filter kind", TPropertyList().Add("kind", Four('M', 'F', 'B', '8')),
         [](const TPSPluginInfo& i) { EXPECT_EQ(i.Kind, 0); EXPECT_EQ(i.Properties, 1); }},
        {"colour picker kind", TPropertyList().Add("kind", Four('M', 'C', 'B', '8')),
         [](const TPSPluginInfo& i) { EXPECT_EQ(i.Kind, 5); }},
        {"unknown kind", TPropertyList().Add("kind", Four('X', 'X', 'X', 'X')),
         [](const TPSPluginInfo& i) { EXPECT_EQ(i.Kind, 255); EXPECT_EQ(i.Properties, 1); }},
        {"no kind", TPropertyList().Pascal("name", "A"),
         [](const TPSPluginInfo& i) { EXPECT_EQ(i.Kind, 0); EXPECT_EQ(i.Properties, 2); }},
        {"leading blanks dropped", TPropertyList().Pascal("name", "  Sharpen").Pascal("catg", " Blur"),
         [](const TPSPluginInfo& i) { EXPECT_EQ(i.Name, "Sharpen"); EXPECT_EQ(i.Category, "Blur"); }},
        {"length-prefixed text takes exactly its characters",
         TPropertyList().Add("name", {3, 'A', 'b', 'c', 'd', 'e'}),
         [](const TPSPluginInfo& i) { EXPECT_EQ(i.Name, "Abc"); }},
        {"a count beyond the data ends at the data", TPropertyList().Add("pnme", {200, 'P', 'k'}),
         [](const TPSPluginInfo& i) { EXPECT_EQ(i.PickerID, "Pk"); EXPECT_EQ(i.Properties, 1 << 9); }},
        {"NUL-terminated texts", TPropertyList().Zero("wx86", "Main").Zero("enbl", "in (PSHOP_ImageMode, RGBMode)"),
         [](const TPSPluginInfo& i) {
             EXPECT_EQ(i.EntryPoint, "Main"); EXPECT_EQ(i.EnableInfo, "in (PSHOP_ImageMode, RGBMode)");
             // Bits 3 and 7 make 8 + 128 = 136; any other bit would mean that a property was
             // counted which the list does not hold.
             EXPECT_EQ(i.Properties, (1 << 3) | (1 << 7));
         }},
        {"a text without its NUL ends at the data", TPropertyList().Add("wx86", {'E', 'n', 't', 'r', 'y'}),
         [](const TPSPluginInfo& i) { EXPECT_EQ(i.EntryPoint, "Entry"); }},
        {"version reversed, modes as stored", TPropertyList().Add("vers", Four(1, 2, 3, 4)).Add("mode", Four(1, 2, 3, 4)),
         [](const TPSPluginInfo& i) { EXPECT_EQ(i.Version, 0x01020304u); EXPECT_EQ(i.SupportedModes, 0x04030201u); }},
        {"filter cases: 28 bytes kept of a longer property",
         TPropertyList().Add("fici", std::vector<uint8_t>(32, 7)).Zero("wx86", "After"),
         [](const TPSPluginInfo& i) {
             // Only 28 of the 32 bytes are kept, but the reader must still move on by the full 32.
             // Otherwise it would take the last four 7s for the start of the next property and
             // miss "After".
             EXPECT_EQ(i.FilterCaseInfo, (std::array<uint8_t, 28>{7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
                                                                  7, 7, 7, 7, 7, 7, 7, 7, 7}));
             EXPECT_EQ(i.EntryPoint, "After");
         }},
        {"a later duplicate stands", TPropertyList().Pascal("name", "First").Pascal("name", "Second"),
         [](const TPSPluginInfo& i) { EXPECT_EQ(i.Name, "Second"); }},
        {"prty and unknown keys set no bit", TPropertyList().Add("prty", Four(1, 0, 0, 0)).Add("zzzz", Four(1, 2, 3, 4)),
         [](const TPSPluginInfo& i) { EXPECT_EQ(i.Properties, 0); }},
        {"a count of 0 reads nothing", TPropertyList(0).Pascal("name", "Hidden"),
         [](const TPSPluginInfo& i) { EXPECT_EQ(i.Name, ""); EXPECT_EQ(i.Properties, 0); }},
        {"a negative count reads nothing", TPropertyList(-5).Pascal("name", "Hidden"),
         [](const TPSPluginInfo& i) { EXPECT_EQ(i.Name, ""); }},
    };
    for (const TListCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = c.list.Bytes();
        // A new record for each case, since fields and bits set by one list would otherwise still
        // stand when the next is checked.
        TPSPluginInfo info;
        ReadPiPL(bytes.data(), bytes.size(), info);
        c.expect(info);
    }
}

// The key "kind" lies in the list as the bytes 64 6E 69 6B.
TEST(PluginList, KeysAreFourCharacterCodesStoredLittleEndian) {
    // The header takes 10 bytes: a word, a version of 4 bytes and the count at offset 6. Each
    // property then has 16 bytes, namely vendor, key, id and length, followed by its data. The key
    // is therefore at 14, the length at 22 and the data at 26, 30 bytes in all. The vendor is 0
    // here and the property is read all the same.
    const std::vector<uint8_t> bytes{0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0x64, 0x6E, 0x69, 0x6B,
                                     0, 0, 0, 0, 4, 0, 0, 0, 'M', 'F', 'B', '8'};
    TPSPluginInfo info;
    // The return value is the number of bytes the list took up, here all 30.
    EXPECT_EQ(ReadPiPL(bytes.data(), bytes.size(), info), bytes.size());
    EXPECT_EQ(info.Properties, 1);
}

TEST(PluginList, ListsReachingPastTheirBytesAreRefused) {
    // Announces two properties but holds one, so the reader runs out of bytes where the second
    // should begin.
    std::vector<uint8_t> longCount = TPropertyList(2).Pascal("name", "A").Bytes();
    // States a length of 9 for two bytes of data.
    std::vector<uint8_t> longData = TPropertyList().Add("name", {1, 'A'}, 9).Bytes();
    std::vector<uint8_t> hugeData = TPropertyList().Add("name", {1, 'A'}, -1).Bytes();
    // Bytes 22 to 25 are the length of the first property, set here to FFFFFFFF. Added to an
    // offset in 32 bits it would wrap to a small number, so the check has to compare it with the
    // bytes that remain.
    hugeData[10 + 12] = hugeData[10 + 13] = hugeData[10 + 14] = hugeData[10 + 15] = 0xFF;
    // Seven bytes end inside the count, which spans bytes 6 to 9.
    const std::vector<uint8_t> noCount{0, 0, 0, 0, 0, 0, 1};
    for (const std::vector<uint8_t>* bytes : std::vector<const std::vector<uint8_t>*>{&longCount, &longData, &hugeData, &noCount}) {
        TPSPluginInfo info;
        EXPECT_THROW(ReadPiPL(bytes->data(), bytes->size(), info), EBadPluginModule);
    }
}

TEST(PluginList, TheTestPluginsSectionListsItsFilters) {
    TPSPluginList list;
    list.LoadPluginFile(ZT_TEST_FILTER_PLUGIN);
    // Stops the test on a wrong count, as the lines below ask for entries by index. Valid indices
    // are 0 to 5, and 6 must throw.
    ASSERT_EQ(list.Count(), 6);
    const TPSPluginInfo& first = list.GetInfo(0);
    EXPECT_EQ(first.FileName, ZT_TEST_FILTER_PLUGIN);
    EXPECT_EQ(first.Category, "Test");
    EXPECT_EQ(first.Name, "Configured");
    EXPECT_EQ(first.EntryPoint, "TestFilterMain");
    // The five lowest bits, one for each of the five properties that the objdump check below finds
    // in the first list's count.
    EXPECT_EQ(first.Properties, 0x1F);
    EXPECT_FALSE(first.Windows);
    EXPECT_EQ(list.GetInfo(1).FlatWithSelectionFlags(), 0x08);
    EXPECT_EQ(list.GetInfo(4).Name, "Slow Invert");
    EXPECT_THROW(list.GetInfo(6), Exception);

    // readelf names the section; objdump's dump of it starts with the first list's header
    // (word 1, version 0, count 5) and the vendor code "8BIM" of its first property.
    TTestFolder folder;
    RunTool("readelf", "binutils", "readelf -S -W " ZT_TEST_FILTER_PLUGIN " > " + folder / "sections.txt");
    const std::vector<uint8_t> sections = ReadFileBytes(folder / "sections.txt");
    // The blanks on both sides make this the whole section name and not part of a longer one.
    EXPECT_NE(std::string(sections.begin(), sections.end()).find(" PIPL "), std::string::npos);
    // In objdump's output only the lines with data start with a blank and a hex digit, so grep
    // takes the first 16 bytes of the section and skips the headings.
    RunTool("objdump", "binutils",
            "objdump -s -j PIPL " ZT_TEST_FILTER_PLUGIN " | grep -m1 '^ [0-9a-f]' > " + folder / "dump.txt");
    const std::vector<uint8_t> dump = ReadFileBytes(folder / "dump.txt");
    // objdump groups the bytes by four, across the fields: 0100 is the word, 00000000 the version,
    // 05000000 the count and 4d494238 the vendor code as stored, "MIB8".
    EXPECT_NE(std::string(dump.begin(), dump.end()).find("01000000 00000500 00004d49 4238"), std::string::npos)
        << std::string(dump.begin(), dump.end());
}

TEST(PluginList, WindowsModulesAreReadFromTheirResources) {
    TTestFolder folder;
    const std::string two = folder / "two.8bf";
    WriteWindowsFilters(two, {{"Blur", "Soft"}, {"Blur", "Hard"}});
    // pefile reads the fixture as the two resources it should hold.
    if (std::system("/usr/bin/python3 -c 'import pefile' 2>/dev/null") == 0) {
        RunTool("python3", "python3-pefile",
                "/usr/bin/python3 " ZT_COMMANDS_SCRIPTS_DIR "/make_windows_module.py --check " + two + " > " +
                    folder / "check.txt");
        const std::vector<uint8_t> seen = ReadFileBytes(folder / "check.txt");
        EXPECT_EQ(std::string(seen.begin(), seen.end()), "PIPL 1 82\nPIPL 2 82\n");
    }
    TPSPluginList list;
    list.LoadPluginFile(two);
    ASSERT_EQ(list.Count(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(list.GetInfo(i).FileName, two);
        EXPECT_TRUE(list.GetInfo(i).Windows);
        EXPECT_EQ(list.GetInfo(i).EntryPoint, "Main");
    }
    // LoadPluginFile keeps the order of the module: "Soft" comes before "Hard" as written. Sorting
    // belongs to ScanFolder.
    EXPECT_EQ(list.GetInfo(0).Name, "Soft");

    // The older pair: entries while both "PIMI" n and "_8BFM" n exist.
    const std::string pair = folder / "pair.8bf";
    // PIMI n carries the category and _8BFM n the name, with leading blanks dropped as in a
    // property list. Number 3 has no _8BFM partner, so the count stays at 2.
    WriteWindowsModule(pair, {"PIMI:1:" + HexOf("Blur"), "_8BFM:1:" + HexOf("  Gauss"), "PIMI:2:" + HexOf("Noise"),
                              "_8BFM:2:" + HexOf("Add"), "PIMI:3:" + HexOf("Orphan")});
    // Empties the list so that the count and indices below refer to this module alone.
    list.Clear();
    list.LoadPluginFile(pair);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetInfo(0).Name, "Gauss");
    EXPECT_EQ(list.GetInfo(0).Category, "Blur");
    // These older resources name no entry point, so the name is formed from the number n:
    // ENTRYPOINT1, then ENTRYPOINT2.
    EXPECT_EQ(list.GetInfo(0).EntryPoint, "ENTRYPOINT1");
    EXPECT_EQ(list.GetInfo(1).EntryPoint, "ENTRYPOINT2");
    EXPECT_EQ(list.GetInfo(1).Kind, 0);
}

// Damaged modules: each is skipped whole, and its reader throws rather than reads past it.
TEST(PluginList, DamagedModulesAreSkipped) {
    TTestFolder folder;
    const std::string good = folder / "good.8bf";
    WriteWindowsFilters(good, {{"Blur", "Soft"}});
    // Both modules are intact here and serve as the base of the cases, each of which spoils one
    // thing, so a refusal can be traced to that one change.
    const std::vector<uint8_t> pe = ReadFileBytes(good);
    const std::vector<uint8_t> elf = ReadFileBytes(ZT_TEST_FILTER_PLUGIN);
    // Takes its bytes by value, so the intact module stays as it is for the next case. The patch
    // overwrites and does not grow the vector, so it has to fit between the offset and the end.
    auto patched = [](std::vector<uint8_t> bytes, size_t at, std::vector<uint8_t> with) {
        std::copy(with.begin(), with.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        return bytes;
    };
    struct TBad {
        const char* what;
        std::vector<uint8_t> bytes;
        bool elf;
    };
    // The patched fields are offsets and counts that a reader follows: 3C in a PE file points to
    // its header and 28 in a 64-bit ELF file to the section table. The PIPL case sets the count at
    // offset 6 of the list to 64, far more than the resource holds.
    const TBad cases[] = {
        {"PE header beyond the file", patched(pe, 0x3C, {0xF0, 0xFF, 0, 0}), false},
        {"PE cut inside its resources", std::vector<uint8_t>(pe.begin(), pe.begin() + 0x210), false},
        {"PIPL count beyond the resource", patched(pe, 0x200 + 0x64 + 6, {0x40, 0, 0, 0}), false},
        {"ELF section table beyond the file", patched(elf, 0x28, {0xFF, 0xFF, 0xFF, 0x7F}), true},
        {"ELF cut before its section table", std::vector<uint8_t>(elf.begin(), elf.begin() + 4096), true},
    };
    for (const TBad& c : cases) {
        SCOPED_TRACE(c.what);
        // Called directly, the reader throws. Loaded through the list below, the same bytes give
        // no entries and no exception, so one damaged module does not end a scan.
        EXPECT_THROW(c.elf ? ReadElfPlugins(c.bytes.data(), c.bytes.size())
                           : ReadWindowsPlugins(c.bytes.data(), c.bytes.size()),
                     EBadPluginModule);
        const std::string path = folder / "bad.8bf";
        // The stream is a temporary and closes at the end of the statement, so the whole file is
        // on disk before it is loaded.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()),
                                                    static_cast<std::streamsize>(c.bytes.size()));
        TPSPluginList list;
        list.LoadPluginFile(path);
        EXPECT_EQ(list.Count(), 0);
    }
}

// A module padded (sparsely) beyond any filter's size is skipped unread; one below the bound
// is listed from its headers and property lists alone.
TEST(PluginList, ModulesBeyondTheSizeBoundAreSkipped) {
    TTestFolder folder;
    const std::vector<uint8_t> elf = ReadFileBytes(ZT_TEST_FILTER_PLUGIN);
    // The bound itself is still accepted; one byte more is not.
    for (const uint64_t size : {kLargestPluginModule, kLargestPluginModule + 1}) {
        SCOPED_TRACE(size);
        const std::string path = folder / "padded.8bf";
        // Truncating matters in the second round, when the padded file of the first is still
        // there.
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(elf.data()), static_cast<std::streamsize>(elf.size()));
        // Sets the exact size by adding zeros at the end. The offsets in an ELF file count from
        // its start, so the module stays readable.
        std::filesystem::resize_file(path, size);
        TPSPluginList list;
        list.LoadPluginFile(path);
        EXPECT_EQ(list.Count() > 0, size == kLargestPluginModule);
    }
}

TEST(PluginList, ScanningWalksSubFoldersButNotDotFoldersOrLinksAndSorts) {
    TTestFolder folder;
    const std::string root = folder / "plugins";
    fs::create_directories(root + "/sub/deeper");
    fs::create_directories(root + "/.hidden");
    fs::create_directories(folder / "elsewhere");
    // Leads to a folder with a valid module, so following the link would add "Linked/Away" to the
    // result.
    fs::create_symlink(folder / "elsewhere", root + "/linked");
    // The extension in capitals must be recognised too. The categories "Blur" and "blur" are there
    // for the sorting check.
    WriteWindowsFilters(root + "/a.8BF", {{"Blur", "Soft"}, {"blur", "lower"}});
    WriteWindowsFilters(root + "/sub/deeper/b.8bf", {{"Artistic", "Paint"}});
    WriteWindowsFilters(root + "/.hidden/c.8bf", {{"Hidden", "Dot"}});
    WriteWindowsFilters(folder / "elsewhere/d.8bf", {{"Linked", "Away"}});
    // A valid module under another extension: the name decides whether a file is looked at. The
    // folder made below has the right extension but is no file.
    WriteWindowsFilters(root + "/not-a-plugin.dll", {{"Dll", "Other"}});
    fs::create_directories(root + "/folder.8bf");

    TPSPluginList list;
    list.ScanFolder(root, true);  // without its trailing '/'
    std::vector<std::string> seen;
    for (int32_t i = 0; i < list.Count(); ++i) seen.push_back(list.GetInfo(i).Category + "/" + list.GetInfo(i).Name);
    // The order distinguishes case, with capitals before small letters, so "Blur" precedes "blur".
    // Nothing from the dot folder, the link or the .dll appears.
    EXPECT_EQ(seen, (std::vector<std::string>{"Artistic/Paint", "Blur/Soft", "blur/lower"}));
    // The path has a single '/' after the root although the root was given without one; the scan
    // below passes it with one.
    EXPECT_EQ(list.GetInfo(0).FileName, root + "/sub/deeper/b.8bf");

    // Not recursive: the folder alone. A second scan appends and sorts everything.
    TPSPluginList top;
    top.ScanFolder(root + "/", false);
    // Only the two filters of a.8BF; b.8bf lies in a sub-folder.
    EXPECT_EQ(top.Count(), 2);
    top.ScanFolder(ZT_TEST_FILTER_DIR, false);
    // The two entries already there and the six of the test plug-in. The new "Adjust" entry comes
    // first, which shows that the whole list was sorted again and not just extended.
    EXPECT_EQ(top.Count(), 8);
    EXPECT_EQ(top.GetInfo(0).Category, "Adjust");
    EXPECT_EQ(top.GetInfo(top.Count() - 1).Category, "blur");
}

}  // namespace
