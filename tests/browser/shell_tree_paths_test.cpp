// The folder tree's path normalisation and file masks.
#include "browser/shell_tree_paths.h"
#include "tests/scoped_value.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(ShellTreePaths, APathIsBroughtToTheNearestExistingFolder) {
    // The process id in the name keeps two runs at the same time from sharing a folder.
    const fs::path base = fs::temp_directory_path() / ("zt_tree_" + std::to_string(::getpid()));
    fs::create_directories(base / "a/b");
    const std::string root = base.string();
    EXPECT_EQ(NormalizeFolderPath(root + "/a/b"), root + "/a/b");
    // A folder that exists comes back as written, with or without its slash, while a shortened
    // path ends in one: "/a/b/missing/deeper" becomes "/a/b/".
    EXPECT_EQ(NormalizeFolderPath(root + "/a/b/"), root + "/a/b/");
    EXPECT_EQ(NormalizeFolderPath(root + "/a/b/missing/deeper"), root + "/a/b/");
    EXPECT_EQ(NormalizeFolderPath(root + "/a/gone"), root + "/a/");
    EXPECT_EQ(NormalizeFolderPath("/"), "/");
    EXPECT_EQ(NormalizeFolderPath(""), "");
    // a file is no folder: its folder is taken
    std::ofstream(base / "a/file.txt") << "x";
    EXPECT_EQ(NormalizeFolderPath(root + "/a/file.txt"), root + "/a/");
    // relative paths start in the current folder
    {
        // The current folder belongs to the whole process, so it is put back as this block ends,
        // before the folder itself is removed.
        const zt_test::TOnExit back([saved = fs::current_path()] { fs::current_path(saved); });
        fs::current_path(base);
        EXPECT_EQ(NormalizeFolderPath("a/nothing"), root + "/a/");
    }
    fs::remove_all(base);
}

TEST(ShellTreePaths, FileMaskTextsSplitIntoTrimmedMasks) {
    // The text between and after the last semicolons is empty and gives no mask, but a text with
    // no mask at all gives "*.*".
    EXPECT_EQ(SplitFileMask(" *.jpg ; *.png;;"), (std::vector<std::string>{"*.jpg", "*.png"}));
    EXPECT_EQ(SplitFileMask("   "), std::vector<std::string>{"*.*"});
    EXPECT_EQ(JoinFileMask({"*.jpg", "*.png"}), "*.jpg;*.png");
}

TEST(ShellTreePaths, MasksMatchNamesWithWildcards) {
    // "*.*" needs a real dot, so "noext" fails it. In "a.jpg.jpg" the star must run past the first
    // ".jpg" to match the end, and "?" takes the whole "é", not one of its bytes.
    const struct {
        const char* Name;
        const char* Mask;
        bool Matches;
    } cases[] = {
        {"anything", "*", true},       {"a.b", "*.*", true},          {"noext", "*.*", false},
        {"Photo.JPG", "*.jpg", true},  {"a.jpg.jpg", "*.jpg", true},  {"a.jpg.png", "*.jpg", false},
        {"img1.png", "img?.png", true}, {"img.png", "img?.png", false}, {"img12.png", "img?.png", false},
        {"file", "fil?", true},        {"fil", "fil?", false},        {"exact.txt", "EXACT.TXT", true},
        {"exact.txt", "exact.tx", false}, {"pre_mid_post", "*mid*", true}, {"abcabd", "*abd", true},
        {"été.jpg", "?té.jpg", true},  {"name", "", false},           {"x.tar.gz", "*.t*.gz", true},
    };
    for (const auto& c : cases) EXPECT_EQ(MatchesFileMask(c.Name, c.Mask), c.Matches) << c.Name << " " << c.Mask;
}
