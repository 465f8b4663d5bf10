// File associations and macro parts: the 17 extensions in their order with their type
// names, the quoted program path of the desktop entry, the files written into a private
// data folder (checked with desktop-file-validate and "xdg-mime query default"), and the
// splitting of macro lines.
#include <gtest/gtest.h>

#include <QProcess>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/services/associations.h"
#include "user_folders.h"

namespace fs = std::filesystem;

namespace {

TEST(FileAssociations, SeventeenExtensionsInOrderWithTheirTypeNames) {
    const std::vector<std::string> order = {".bmp", ".jpg", ".jpeg", ".jpe", ".gif", ".jif", ".tif", ".tiff", ".pcx",
                                            ".tga", ".dib", ".rle", ".cur", ".ico", ".wmf", ".emf", ".png"};
    ASSERT_EQ(kFileAssociations.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(kFileAssociations[i].Extension, order[i]);
        // "Zarvo jpg file" for the three JPEG names, the extension's own name for the others.
        const std::string name = i >= 1 && i <= 3 ? "jpg" : order[i].substr(1);
        EXPECT_EQ(kFileAssociations[i].FileType, "Zarvo " + name + " file");
    }
    EXPECT_STREQ(kFileAssociationsQuestion,
                 "Do you want to associate the following file formats to Zarvo ? : "
                 "BMP,JPG,PNG,GIF,TIFF,TIF,PCX,TGA,DIB,RLE,ICO,CUR,WMF,EMF ?");
}

TEST(FileAssociations, TheProgramPathIsQuotedInTheExecKeyWhenItHoldsAReservedCharacter) {
    const struct { const char* path; const char* exec; } cases[] = {
        {"/usr/bin/zarvo", "/usr/bin/zarvo"},
        {"/opt/my apps/zarvo", R"("/opt/my apps/zarvo")"},
        {R"(/a"b/zarvo)", R"("/a\\"b/zarvo")"},
        {R"(/a\b/zarvo)", R"("/a\\\\b/zarvo")"},
        {"/a$b`c/zarvo", R"("/a\\$b\\`c/zarvo")"},
        {"/100%/zarvo", "/100%%/zarvo"},
        {"/a b/100%/zarvo", R"("/a b/100%%/zarvo")"},
    };
    for (const auto& c : cases) EXPECT_EQ(DesktopExecArgument(c.path), c.exec) << c.path;
    const std::string entry = DesktopEntryText("/opt/my apps/zarvo");
    EXPECT_NE(entry.find("\nExec=\"/opt/my apps/zarvo\" %F\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nMimeType=image/bmp;image/jpeg;image/gif;image/tiff;"), std::string::npos) << entry;
}

std::string RunTool(const QString& program, const QStringList& arguments, int* exitCode = nullptr) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    p.waitForFinished(30000);
    if (exitCode) *exitCode = p.exitCode();
    return p.readAll().trimmed().toStdString();
}

TEST(FileAssociations, WrittenForTheUserAndMadeTheDefaultOfEveryType) {
    TTestUserFolders folders;  // a private XDG_DATA_HOME and XDG_CONFIG_HOME
    const std::string data = UserDataHome();
    ASSERT_EQ(data, folders.Root() + "data");
    // xdg-mime accepts a default only when the entry's program exists.
    const std::string program = folders.Root() + "zarvo";
    fs::copy_file("/bin/true", program);
    WriteFileAssociations(program, data);
    const std::string entry = data + "/applications/" + kDesktopEntryName;
    ASSERT_TRUE(fs::exists(entry));
    EXPECT_NE(TTestUserFolders::ReadAll(entry).find("\nExec=" + program + " %F\n"), std::string::npos);
    for (const char* type : {"image/jpeg", "image/png", "image/bmp", "image/tiff", "image/vnd.microsoft.icon"})
        EXPECT_EQ(RunTool("xdg-mime", {"query", "default", type}), kDesktopEntryName) << type;
    // The package gives the extensions the system may not know their types.
    const std::string package = TTestUserFolders::ReadAll(data + "/mime/packages/zarvo-trelvane.xml");
    EXPECT_NE(package.find("<!-- Zarvo jif file -->\n    <glob pattern=\"*.jif\"/>"), std::string::npos) << package;
    EXPECT_TRUE(fs::exists(folders.Root() + "config/mimeapps.list"));

    // A path with a blank is quoted, and the entry stays valid.
    WriteFileAssociations(folders.Root() + "my apps/zarvo", data);
    int code = -1;
    const std::string report = RunTool("desktop-file-validate", {QString::fromStdString(entry)}, &code);
    EXPECT_EQ(code, 0) << report;
    EXPECT_EQ(report, "");
    EXPECT_NE(TTestUserFolders::ReadAll(entry).find("\nExec=\"" + folders.Root() + "my apps/zarvo\" %F\n"),
              std::string::npos);
}

TEST(MacroParts, LinesAreCutAfterEveryClosingBracketPair) {
    const struct { std::string line; std::vector<std::string> parts; } cases[] = {
        {"[A][B]", {"[A]", "[B]"}},
        {" [A] ][B][C]  ", {"[A] ]", "[B]", "[C]  "}},
        {"  no pairs here ", {"  no pairs here "}},
        {"", {""}},
        {"][", {"]", "["}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitMacroLine(c.line), c.parts) << c.line;
}

TEST(MacroParts, PartsGoToTheListenerAndAreNotKeptWithoutOne) {
    TMacroReceiver receiver;
    receiver.ExecuteMacro({"[A][B]"});  // nobody listens: nothing piles up
    std::vector<std::vector<std::string>> calls;
    receiver.OnMacro = [&](const std::vector<std::string>& parts) { calls.push_back(parts); };
    receiver.ExecuteMacro({"[C][D]", "[E]"});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::vector<std::string>{"[C]", "[D]", "[E]"}));
}

}  // namespace
