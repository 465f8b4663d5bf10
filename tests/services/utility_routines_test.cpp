// The shared utility routines: text and path helpers, file facts, the BMP header, listings,
// file operations, text files, the clipboard's file list and the length conversions.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/exception.h"
#include "shell/services/utility_routines.h"
#include "user_folders.h"

namespace fs = std::filesystem;

namespace {

// Checks the shared routines against fixed results. Routines that turn values into values are rows
// of a table: each row holds a lambda that gives its result as text, and the parameterised test
// compares that with the expected text under a name made from the row's description. Routines that
// touch files or the clipboard have tests of their own, each working in a fresh TTestUserFolders.
// Outputs often start with odd values such as "stale" or -7, so that a test can tell a replaced
// output from one left alone.
struct TextCase {
    const char* what;
    std::function<std::string()> actual;
    std::string expected;
};

// Puts each entry in angle brackets so that empty entries and borders show: {"a", ""} gives
// "<a><>", while an empty list gives an empty text.
std::string Joined(const std::vector<std::string>& list) {
    std::string out;
    for (const std::string& s : list) out += "<" + s + ">";
    return out;
}

std::string B(bool b) { return b ? "true" : "false"; }

// The list starts with an entry that must vanish. An empty text gives "<>", one empty entry, and
// not "<stale><>".
std::string SplitOf(const std::string& text, const std::string& delimiter) {
    std::vector<std::string> list{"stale"};
    SplitByDelimiter(text, delimiter, list);
    return Joined(list);
}

// Takes the list by value because SortStringList sorts in place.
std::string SortOf(std::vector<std::string> list) {
    SortStringList(list);
    return Joined(list);
}

// Some rows worked out: 0x000080FF holds red FF in its low byte, then green 80 and blue 00, hence
// "#FF8000". PixelsToCm(300, 0) is 300 / 1 * 2.54 = 762. CmToPixels(254, 1) is 254 / 2.54 = 100,
// the resolution coming first. InchesToPixels(5, 0.5) is 2.5 and goes to 2, but 7.5 goes to 8.
// Descriptions must stay different once their punctuation is dropped, since they become test
// names.
const TextCase kTextCases[] = {
    {"AddTrailingBackslash of empty", [] { return AddTrailingBackslash(""); }, ""},
    {"AddTrailingBackslash adds one", [] { return AddTrailingBackslash("/home/a"); }, "/home/a/"},
    {"AddTrailingBackslash keeps one", [] { return AddTrailingBackslash("/home/a/"); }, "/home/a/"},
    {"CompareFolders ignores case and separator", [] { return std::to_string(CompareFolders("/tmp/Temp", "/TMP/TEMP/")); }, "0"},
    {"CompareFolders of different folders", [] { return B(CompareFolders("/tmp/a", "/tmp/b") < 0); }, "true"},
    {"ColorToHexString is #RRGGBB", [] { return ColorToHexString(0x000080FF); }, "#FF8000"},
    {"ColorToHexString of black", [] { return ColorToHexString(0); }, "#000000"},
    {"IsJpegExt of .JPE", [] { return B(IsJpegExt(".JPE")); }, "true"},
    {"IsJpegExt without the dot", [] { return B(IsJpegExt("jpg")); }, "false"},
    {"IsRawExt of .DNG", [] { return B(IsRawExt(".DNG")); }, "true"},
    {"IsRawExt of .sr2", [] { return B(IsRawExt(".sr2")); }, "true"},
    {"IsTiffExt of .g3f", [] { return B(IsTiffExt(".G3F")); }, "true"},
    {"IsJ2cExt is not .j2k", [] { return B(IsJ2cExt(".j2k")); }, "false"},
    {"SplitByDelimiter of a][b", [] { return SplitOf("a][b", "]["); }, "<a><b>"},
    {"SplitByDelimiter of a;b;c", [] { return SplitOf("a;b;c", ";"); }, "<a><b><c>"},
    {"SplitByDelimiter of empty", [] { return SplitOf("", ";"); }, "<>"},
    {"SplitByDelimiter stops at a leading delimiter", [] { return SplitOf("a;;b", ";"); }, "<a><;b>"},
    {"SortStringList does not keep equal strings in order", [] { return SortOf({"b", "A", "a"}); }, "<a><A><b>"},
    {"SortStringList ascending up to case", [] { return SortOf({"pear", "Apple", "fig"}); }, "<Apple><fig><pear>"},
    {"LastChars", [] { return LastChars("picture.tga", 4); }, ".tga"},
    {"LastChars longer than the text", [] { return LastChars("ab", 5); }, "ab"},
    {"IsInStringArray trims and ignores case", [] { return B(IsInStringArray(" .BMP ", {".png", ".bmp"})); }, "true"},
    {"IsInStringArray of an empty array", [] { return B(IsInStringArray(".bmp", {})); }, "false"},
    {"SpacesToUnderscores", [] { return SpacesToUnderscores("my holiday pic"); }, "my_holiday_pic"},
    {"ReplaceInvalidFileChars", [] { return ReplaceInvalidFileChars("a\"*/:<>?\\|b"); }, "a_________b"},
    {"ParentFolder", [] { return ParentFolder("/usr/share/doc"); }, "/usr/share"},
    {"ParentFolder of a folder with separator", [] { return ParentFolder("/usr/share/"); }, "/usr"},
    {"ExtractFileExt", [] { return ExtractFileExt("/a.b/c"); }, ""},
    {"MmToPixels(300, 25.4)", [] { return std::to_string(MmToPixels(300, 25.4f)); }, "300"},
    {"PixelsToCm(300, 0) takes dpi as 1", [] { return std::to_string(PixelsToCm(300, 0)); }, "762.000000"},
    {"PixelsToMm", [] { return std::to_string(PixelsToMm(150, 300)); }, "12.700000"},
    {"PixelsToInches", [] { return std::to_string(PixelsToInches(450, 300)); }, "1.500000"},
    {"CmToPixels", [] { return std::to_string(CmToPixels(254, 1.0f)); }, "100"},
    {"InchesToPixels rounds halves to even", [] { return std::to_string(InchesToPixels(5, 0.5f)); }, "2"},
    {"InchesToPixels rounds 7.5 up to even", [] { return std::to_string(InchesToPixels(15, 0.5f)); }, "8"},
};

// GoogleTest finds this by argument-dependent lookup and prints the description of a row instead
// of its raw bytes.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.what; }

// "SplitByDelimiter of a][b" becomes "SplitByDelimiterOfAB".
std::string CaseName(const ::testing::TestParamInfo<TextCase>& info) {
    std::string name;
    bool upper = false;
    for (const char* p = info.param.what; *p; ++p) {
        // GoogleTest takes only letters, digits and underscores in these names, so anything but a
        // letter or digit is dropped and the next kept character becomes upper case. The cast
        // matters because isalnum is undefined for a negative char.
        if (!std::isalnum(static_cast<unsigned char>(*p))) {
            upper = true;
            continue;
        }
        name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p))) : *p;
        upper = false;
    }
    return name;
}

class UtilityText : public ::testing::TestWithParam<TextCase> {};

void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    // The stream is a temporary, closed at the end of the statement, so the file is complete when
    // a caller reads it back.
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A BMP file header and info header start: 40-byte info header, the given size and bits.
std::vector<uint8_t> BmpHeader(int32_t width, int32_t height, uint16_t bits) {
    // 54 bytes are the 14 of the file header and the 40 of the info header. Fields not set below
    // stay 0.
    std::vector<uint8_t> b(54, 0);
    b[0] = 'B';
    b[1] = 'M';
    auto put32 = [&](int at, uint32_t v) {
        // BMP numbers are stored low byte first: 70000 is 0x00011170 and becomes 70 11 01 00.
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    // The plane count at 26 and the bits per pixel at 28 are 16-bit fields, so the bit count is
    // written as two bytes.
    b[26] = 1;
    b[28] = static_cast<uint8_t>(bits);
    b[29] = static_cast<uint8_t>(bits >> 8);
    return b;
}

}  // namespace

TEST_P(UtilityText, GivesTheExpectedResult) { EXPECT_EQ(GetParam().actual(), GetParam().expected) << GetParam().what; }

INSTANTIATE_TEST_SUITE_P(EdgeCases, UtilityText, ::testing::ValuesIn(kTextCases), CaseName);

TEST(ReadBmpHeader, ReadsSignedFieldsAndTheAbsoluteHeight) {
    TTestUserFolders folders;
    const std::string name = folders.Root() + "p.bmp";
    std::string signature;
    int32_t width = -7, height = -7;
    uint16_t bits = 7;

    WriteBytes(name, BmpHeader(70000, -300, 24));  // beyond 16 bits, rows stored top-down
    ASSERT_TRUE(ReadBmpHeader(name, signature, width, height, bits));
    EXPECT_EQ(signature, "BM");
    EXPECT_EQ(width, 70000);
    EXPECT_EQ(height, 300);
    EXPECT_EQ(bits, 24);

    // GetBmpSize reads the same file and must agree with ReadBmpHeader, including the height
    // without its sign.
    int32_t w = 1, h = 2;
    GetBmpSize(name, w, h);
    EXPECT_EQ(w, 70000);
    EXPECT_EQ(h, 300);
}

TEST(ReadBmpHeader, OtherOrShortFilesLeaveTheOutputsAlone) {
    TTestUserFolders folders;
    const std::string png = folders.Root() + "p.png", shortBmp = folders.Root() + "short.bmp";
    // The start of a real PNG of 1 x 1 pixels. It is 33 bytes long, enough to hold all the BMP
    // fields that are read, so it has to be refused by its signature and not by its length.
    WriteBytes(png, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 1, 0, 0, 0,
                     1, 8, 2, 0, 0, 0, 0x90, 0x77, 0x53, 0xDE});
    std::vector<uint8_t> truncated = BmpHeader(10, 10, 8);
    // The bit count takes bytes 28 and 29, so 29 bytes cut it in half. Signature, width and height
    // are all present, yet neither size may be handed out.
    truncated.resize(29);
    WriteBytes(shortBmp, truncated);
    for (const std::string& name : {png, shortBmp}) {
        std::string signature;
        int32_t width = -7, height = -7;
        uint16_t bits = 7;
        EXPECT_FALSE(ReadBmpHeader(name, signature, width, height, bits)) << name;
        // Only the three numbers must stay as they were; what happens to the signature is not
        // checked.
        EXPECT_EQ(width, -7);
        EXPECT_EQ(height, -7);
        EXPECT_EQ(bits, 7);
    }
    std::string signature;
    int32_t w, h;
    uint16_t bits;
    // A missing file raises, while a file of another kind or a short one gives false, so a caller
    // has to handle both.
    EXPECT_THROW(ReadBmpHeader(folders.Root() + "missing.bmp", signature, w, h, bits), EInOutError);
}

TEST(FileFacts, SizesBeyond4GiBAndMissingFiles) {
    TTestUserFolders folders;
    const std::string name = folders.Root() + "sparse.bin";
    const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // The 64-bit constant keeps 5 << 30 from overflowing an int. The size is 5368709123, and a
    // result cut to 32 bits would show up as 1073741827.
    ASSERT_EQ(::ftruncate(fd, (int64_t{5} << 30) + 3), 0);  // sparse: no disk space used
    ::close(fd);
    EXPECT_EQ(GetFileSizeByName(name), (int64_t{5} << 30) + 3);
    // A missing file counts as size 0, so the size alone cannot tell it from an empty file.
    EXPECT_EQ(GetFileSizeByName(folders.Root() + "missing"), 0);

    // A missing file gets the present time. Taking the clock first gives the lower bound; the
    // upper one is 1/24 of a day, an hour.
    const TDateTime before = Now();
    const TDateTime missing = GetFileDateTime(folders.Root() + "missing");
    EXPECT_GE(missing, before);
    EXPECT_LT(missing - before, 1.0 / 24);
    // A file of a known time: 1 January 2000, noon, local time, is day 36526.5.
    std::tm noon{};
    // tm_year counts from 1900, and the month stays 0 for January. With tm_isdst at -1, mktime
    // works out itself whether summer time applies.
    noon.tm_year = 100;
    noon.tm_mday = 1;
    noon.tm_hour = 12;
    noon.tm_isdst = -1;
    const std::time_t t = std::mktime(&noon);
    fs::last_write_time(name, fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(t)));
    EXPECT_DOUBLE_EQ(GetFileDateTime(name), 36526.5);
}

TEST(FileFacts, LongPathsExistOrRaise) {
    TTestUserFolders folders;
    fs::create_directories(folders.Root() + "A/b");
    // The "." and ".." parts are resolved: A/./b/../b becomes A/b.
    EXPECT_EQ(GetLongPath(folders.Root() + "A/./b/../b"), folders.Root() + "A/b");
    try {
        GetLongPath(folders.Root() + "A/none/x.jpg");
        FAIL();
    } catch (const EInOutError& e) {
        // The message names the whole path asked for, although folder A exists and the path breaks
        // off only at "none".
        EXPECT_EQ(std::string(e.what()), "Path " + folders.Root() + "A/none/x.jpg does not exist!");
    }
}

TEST(FolderListing, FindsPictureFilesSortedAndLeavesMissingFoldersAlone) {
    TTestUserFolders folders;
    const std::string dir = folders.Root() + "tex/";
    // A folder with a picture's extension: it must not turn up among the files found below.
    fs::create_directories(dir + "sub.png");
    for (const char* n : {"b.PNG", "a.jpg", "notes.txt", "C.bmp", "noext"}) std::ofstream(dir + n) << "x";
    const std::vector<std::string> pictures = {".bmp", ".jpg", ".png"};
    // C.bmp comes first here, while the sorted list below begins with a.jpg, so the two routines
    // do not share an order. Both byte order and the order of the extensions would put C.bmp
    // first, and this check does not tell which applies.
    EXPECT_EQ(FindFirstFileWithExt(dir, "*.*", pictures), dir + "C.bmp");
    EXPECT_EQ(FindFirstFileWithExt(dir, "*.jpg", pictures), dir + "a.jpg");
    EXPECT_EQ(FindFirstFileWithExt(folders.Root() + "none/", "*.*", pictures), "");

    // A missing folder leaves the caller's entries in place; a folder that exists replaces them,
    // so "kept" is gone from the last result.
    std::vector<std::string> list{"kept"};
    ListFilesByExtension(list, folders.Root() + "none/", "*.*", pictures);
    EXPECT_EQ(list, std::vector<std::string>{"kept"});
    ListFilesByExtension(list, dir, "*.*", pictures);
    EXPECT_EQ(list, (std::vector<std::string>{dir + "a.jpg", dir + "b.PNG", dir + "C.bmp"}));
}

TEST(FileOperations, ShellListsMovesCopiesAndDeletes) {
    TTestUserFolders folders;
    const std::string a = folders.Root() + "a.jpg", b = folders.Root() + "b.jpg", dest = folders.Root() + "dest/";
    std::ofstream(a) << "A";
    std::ofstream(b) << "B";
    fs::create_directory(dest);
    const std::string list = MakeShellFileList({a, folders.Root() + "missing.jpg", b});
    // The missing file is left out and the others come in reverse order. Each name ends in a zero
    // byte and one more closes the list, so an empty list is a single zero byte.
    EXPECT_EQ(list, b + '\0' + a + '\0' + '\0');
    EXPECT_EQ(MakeShellFileList({}), std::string(1, '\0'));

    // 0 means success, and the sources stay where they are after a copy.
    EXPECT_EQ(CopyFilesWithShell(list, dest), 0);
    EXPECT_TRUE(fs::exists(a));
    EXPECT_EQ(TTestUserFolders::ReadAll(dest + "b.jpg"), "B");
    // Names already taken in the destination are not overwritten.
    std::ofstream(a) << "A2";
    // The source now holds "A2" and the copy in the destination "A", so the contents show whether
    // the refused move overwrote anything.
    EXPECT_NE(MoveFilesWithShell(MakeShellFileList({a}), dest), 0);
    EXPECT_EQ(TTestUserFolders::ReadAll(dest + "a.jpg"), "A");
    EXPECT_TRUE(fs::exists(a));
    // With the name free again the same move succeeds, which shows that the taken name was what
    // stopped it.
    fs::remove(dest + "a.jpg");
    EXPECT_EQ(MoveFilesWithShell(MakeShellFileList({a}), dest), 0);
    EXPECT_FALSE(fs::exists(a));
    EXPECT_EQ(TTestUserFolders::ReadAll(dest + "a.jpg"), "A2");

    fs::create_directories(dest + "deep/er");
    DeleteFolderTree(dest);
    EXPECT_FALSE(fs::exists(dest));
    // An empty name must not be taken for the current folder or the root.
    DeleteFolderTree("");  // nothing to do, nothing removed
    EXPECT_TRUE(fs::exists(b));
}

TEST(FileOperations, RenamesNeverReplaceAnExistingTarget) {
    TTestUserFolders folders;
    const std::string a = folders.Root() + "a", b = folders.Root() + "b", dir = folders.Root() + "d";
    std::ofstream(a) << "A";
    std::ofstream(b) << "stale";
    fs::create_directory(dir);
    // Three refusals: a file onto a file, a folder onto a file, and a source that does not exist.
    // Both files must keep their contents.
    EXPECT_FALSE(RenameNoReplace(a, b));
    EXPECT_FALSE(RenameNoReplace(dir, a));
    EXPECT_FALSE(RenameNoReplace(folders.Root() + "missing", folders.Root() + "c"));
    EXPECT_EQ(TTestUserFolders::ReadAll(a), "A");
    EXPECT_EQ(TTestUserFolders::ReadAll(b), "stale");
    fs::remove(b);
    EXPECT_TRUE(RenameNoReplace(a, b));
    EXPECT_EQ(TTestUserFolders::ReadAll(b), "A");
    // Folders can be renamed too, provided the new name is free.
    EXPECT_TRUE(RenameNoReplace(dir, folders.Root() + "e"));
    EXPECT_TRUE(fs::is_directory(folders.Root() + "e"));
}

TEST(TextFiles, RewriteAppendAndReadCreatingMissingFiles) {
    TTestUserFolders folders;
    const std::string name = folders.Root() + "t.txt";
    TextFile f;
    OpenTextFileForRead(f, name);  // created empty
    std::string line;
    // A file just created has no lines, so the first read already reports the end.
    EXPECT_FALSE(f.ReadLn(line));
    CloseTextFile(f);
    RewriteTextFile(f, name);
    f.WriteLn("one");
    CloseTextFile(f);
    AppendTextFile(f, name);
    f.WriteLn("two");
    CloseTextFile(f);
    EXPECT_EQ(TTestUserFolders::ReadAll(name), "one\ntwo\n");
    OpenTextFileForRead(f, name);
    ASSERT_TRUE(f.ReadLn(line));
    EXPECT_EQ(line, "one");
    // A missing file is created, but the folders above it are not, so this raises.
    EXPECT_THROW(RewriteTextFile(f, folders.Root() + "no/such/folder.txt"), EInOutError);
}

TEST(Clipboard, FileListsTravelAsUriLists) {
    TTestUserFolders folders;
    // Qt keeps references to argc and argv, so they must outlive the application object and are
    // declared before it. The clipboard cannot be used without that object.
    int argc = 1;
    char name[] = "zt_services_tests";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    EXPECT_FALSE(SetClipboardFiles({}));
    // A space and a letter outside ASCII, written as UTF-8 bytes. They are percent-encoded on the
    // clipboard, the space as %20, and must come back as plain paths.
    const std::vector<std::string> files = {folders.Root() + "a b.jpg", folders.Root() + "F\xC3\xBC.png"};
    ASSERT_TRUE(SetClipboardFiles(files));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->hasFormat("text/uri-list"));
    EXPECT_NE(data->data("text/uri-list").indexOf("a%20b.jpg"), -1);
    // The old entry must be replaced, not added to.
    std::vector<std::string> back{"stale"};
    GetClipboardFiles(&back);
    EXPECT_EQ(back, files);
    // A null list is accepted; the check is that the call returns.
    GetClipboardFiles(nullptr);
}
