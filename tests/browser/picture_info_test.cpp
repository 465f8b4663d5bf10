// The facts the picture information window shows of a file: its size, or why the picture
// cannot be read.
#include "browser/picture_info.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/services/user_folders.h"
#include "tests/test_tools.h"

namespace {

TEST(PictureInfo, SaysWhyAPictureCannotBeRead) {
    TTestUserFolders folders;
    const std::string dir = folders.Root();
    zt_test::RunRequired("convert -size 16x12 -density 72 -units PixelsPerInch xc:red '" + dir + "red.png'");
    std::ofstream(dir + "text.jpg") << "no picture here";
    std::ofstream(dir + "locked.png") << "whatever";
    ::chmod((dir + "locked.png").c_str(), 0);
    struct TCase {
        const char* name;
        std::string size;
    };
    const TCase cases[] = {
        {"red.png", "Size:  16 x 12 72 dpi"},
        {"text.jpg", "Cannot be read: not a picture this program knows, or a damaged one"},
        {"missing.png", "Cannot be read: No such file or directory"},
        // The superuser reads any file.
        {"locked.png", ::geteuid() == 0 ? "Cannot be read: not a picture this program knows, or a damaged one"
                                        : "Cannot be read: Permission denied"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TPictureInfo info = ReadPictureInfo(dir + c.name);
        EXPECT_EQ(info.Name, c.name);
        EXPECT_EQ(info.SizeText, c.size);
    }
}

// A photo stored sideways gives its size as its preview shows it: upright, the stored width
// becoming the height (orientations 5 to 8, written by exiftool).
TEST(PictureInfo, GivesTheSizeOfAPhotoStoredSidewaysUpright) {
    TTestUserFolders folders;
    const std::string dir = folders.Root();
    struct TCase {
        int orientation;
        const char* size;
    };
    const TCase cases[] = {{1, "Size:  40 x 30 72 dpi"}, {3, "Size:  40 x 30 72 dpi"}, {5, "Size:  30 x 40 72 dpi"},
                           {6, "Size:  30 x 40 72 dpi"}, {7, "Size:  30 x 40 72 dpi"}, {8, "Size:  30 x 40 72 dpi"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.orientation);
        const std::string file = dir + "photo" + std::to_string(c.orientation) + ".jpg";
        zt_test::RunRequired("convert -size 40x30 -density 72 -units PixelsPerInch xc:red '" + file + "'");
        zt_test::RunRequired("exiftool -q -overwrite_original -Orientation#=" + std::to_string(c.orientation) +
                             " -Make=Kestrel '" + file + "'");
        EXPECT_EQ(ReadPictureInfo(file).SizeText, c.size);
    }
}

}  // namespace
