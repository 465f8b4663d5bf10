// The texture state: categories from the textures folder, the current file kept as
// "actualtexture.bmp", moving the root to a file chosen elsewhere, the settings that last
// across runs and the order of the notifications.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "editing/brush_masks.h"
#include "editing/retouch_mixers.h"
#include "editing/texture_state.h"
#include "shell/services/app_paths.h"
#include "shell/services/settings_store.h"
#include "tests/services/user_folders.h"

namespace fs = std::filesystem;

namespace {

// Runs the command through the shell and returns its standard output without trailing line ends.
// The exit status is not looked at: a command that fails to print gives an empty string, which
// fails a comparison and makes std::stod throw.
std::string Output(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
        ::pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// The texture state lives in globals, so SetUp points them at a fresh folder tree and TearDown
// drops the hooks. The tests judge the kept texture with ImageMagick's tools, not with the
// program's own reader.
class TextureState : public ::testing::Test {
protected:
    // The tree covers the kinds of folder a scan meets: misc has two pictures and a text file,
    // bark and Stone are empty, and stone.old has a picture but may not count as a category.
    void SetUp() override {
        root = folders.Root() + "textures/";
        fs::create_directories(root + "misc");
        fs::create_directories(root + "Stone");
        fs::create_directories(root + "stone.old");  // a name with an extension: no category
        fs::create_directories(root + "bark");
        // ImageMagick makes the pictures: convert -size WxH plasma:fractal <file>
        Make(root + "misc/b.png", 32, 24);
        // The two pictures differ in size, so the size of the kept texture tells which of them was
        // taken.
        Make(root + "misc/a.jpg", 64, 64);
        Make(root + "stone.old/c.png", 8, 8);
        std::ofstream(root + "misc/notes.txt") << "not a picture";
        work = folders.Root() + "work/";
        fs::create_directories(work);
        TexturesDir = root;
        // The kept texture lies outside the textures root, so a scan of the root does not come
        // across it.
        ActualTextureFile = work + "actualtexture.bmp";
        // An index of -1 means nothing is chosen. The reset matters because the previous test's
        // choice would otherwise carry over.
        TextureCategoryIndex = TextureFileIndex = -1;
    }
    // The hooks may hold lambdas that refer to a test's local variables, so they must not outlive
    // that test.
    void TearDown() override { TextureWindowHook = TextureChangedHook = TextureDialogHook = nullptr; }
    // The quotes around the file name let the shell accept a path with spaces. As in any helper,
    // the assertion ends only Make, not the test.
    static void Make(const std::string& file, int w, int h) {
        ASSERT_EQ(std::system(("convert -size " + std::to_string(w) + "x" + std::to_string(h) +
                               " plasma:fractal '" + file + "'")
                                  .c_str()),
                  0);
    }

    TTestUserFolders folders;
    // Both paths end with a slash, since file names are appended to them directly.
    std::string root, work;
};

TEST_F(TextureState, CategoriesAreTheFoldersWithoutExtensionAndTheFirstFileBecomesCurrent) {
    RescanTextures();
    // The order ignores case: sorting by byte value would put "Stone" ahead of "bark".
    EXPECT_EQ(TextureCategories, (std::vector<std::string>{"bark", "misc", "Stone"}));
    EXPECT_EQ(TextureCategoryIndex, 0);
    SelectTextureCategory("misc");
    EXPECT_EQ(TextureFiles, (std::vector<std::string>{root + "misc/a.jpg", root + "misc/b.png"}));
    EXPECT_EQ(GetTextureFile(), root + "misc/a.jpg");
    // identify reads the kept texture: a 24-bit BMP of the first file's size.
    EXPECT_EQ(Output("identify -format '%z %w %h' '" + ActualTextureFile + "'"), "8 64 64");
    EXPECT_EQ(Output("identify -format '%m' '" + ActualTextureFile + "'"), "BMP3");

    // A folder without pictures keeps no current file, and the kept texture stays.
    SelectTextureCategory("bark");
    EXPECT_EQ(TextureFileIndex, -1);
    EXPECT_EQ(GetTextureFile(), "");
    // The width is still that of a.jpg, chosen before the empty folder.
    EXPECT_EQ(Output("identify -format '%w' '" + ActualTextureFile + "'"), "64");
}

TEST_F(TextureState, TheProgramsOwnTexturesFillEveryCategoryWithSeamlessPictures) {
    const std::string own = folders.Root() + "own/";
    // The macro names the program that writes the textures, and the folder is passed as its
    // argument.
    ASSERT_EQ(std::system((std::string(ZT_MAKE_TEXTURES) + " '" + own + "'").c_str()), 0);
    TexturesDir = own;
    RescanTextures();
    ASSERT_EQ(TextureCategories, (std::vector<std::string>{"Canvas", "Paper", "patterns", "Stone", "Wood"}));
    for (const std::string& category : TextureCategories) {
        SelectTextureCategory(category);
        // Without this an empty category would pass, as the loop below would have nothing to
        // check.
        ASSERT_FALSE(TextureFiles.empty()) << category;
        for (const std::string& file : TextureFiles) {
            SCOPED_TRACE(file);
            // ImageMagick reads each: a 128 x 128 24-bit BMP with some contrast in it.
            EXPECT_EQ(Output("identify -format '%m %z %w %h' '" + file + "'"), "BMP3 8 128 128");
            const double deviation = std::stod(Output("convert '" + file + "' -colorspace Gray -format '%[fx:standard_deviation]' info:"));
            // The deviation is on a scale from 0 to 1, so 0.02 is about 5 of 255 grey levels. A
            // plain single-coloured picture would give 0.
            EXPECT_GT(deviation, 0.02);
            // Seamless: the step from the last column to the first is no larger than the
            // picture's steps between neighbouring columns at their largest.
            const double wrap = std::stod(Output("convert '" + file + "' -colorspace Gray \\( +clone -roll +1+0 \\) "
                                                 "-compose difference -composite -crop 1x128+0+0 -format '%[fx:maxima]' info:"));
            // Rolling by one column puts the last column at 0, so column 0 of the difference holds
            // the wrap step and columns 1 to 127 hold the steps between neighbours. The crop here
            // leaves column 0 out.
            const double inside = std::stod(Output("convert '" + file + "' -colorspace Gray \\( +clone -roll +1+0 \\) "
                                                   "-compose difference -composite -crop 127x128+1+0 -format '%[fx:maxima]' info:"));
            EXPECT_LE(wrap, inside + 1e-9);
        }
        // Choosing a category also keeps its first file as the current texture.
        EXPECT_EQ(Output("identify -format '%w' '" + ActualTextureFile + "'"), "128") << category;
    }
}

TEST_F(TextureState, NoSubFoldersGiveNoCategoryAndNoFolder) {
    TexturesDir = folders.Root() + "empty/";
    fs::create_directories(TexturesDir);
    RescanTextures();
    EXPECT_TRUE(TextureCategories.empty());
    EXPECT_EQ(TextureCategoryIndex, -1);
    EXPECT_EQ(GetTextureFolder(), "");
}

TEST_F(TextureState, AFileElsewhereMovesTheRootAndANewFileIsFoundByOneRescan) {
    RescanTextures();
    SelectTextureCategory("misc");
    const std::string other = folders.Root() + "P/wood/";
    fs::create_directories(other);
    Make(other + "oak.jpg", 16, 12);
    // The file's own folder becomes the category and the folder above it becomes the root, so
    // P/wood/oak.jpg gives the root P/ and the category "wood".
    SelectTextureFile(other + "oak.jpg");
    EXPECT_EQ(TexturesDir, folders.Root() + "P/");
    EXPECT_EQ(TextureCategories, (std::vector<std::string>{"wood"}));
    EXPECT_EQ(GetTextureFile(), other + "oak.jpg");
    EXPECT_EQ(Output("identify -format '%w %h' '" + ActualTextureFile + "'"), "16 12");

    Make(other + "pine.png", 10, 10);  // added after the scan
    // The list from the last scan holds only oak.jpg, so the file can be found only by reading the
    // folder again. The size of 2 below shows that oak.jpg is not listed twice.
    SelectTextureFile(other + "pine.png");
    EXPECT_EQ(GetTextureFile(), other + "pine.png");
    EXPECT_EQ(TextureFiles.size(), 2u);
}

TEST_F(TextureState, SettingsNotifyAloneAndLastAcrossRunsWithoutTheCategory) {
    std::vector<std::string> heard;
    // The four flags are written as digits. Changing a setting raises only the last one, hence
    // "window 0001".
    TextureWindowHook = [&](bool c, bool f, bool t, bool s) {
        heard.push_back("window " + std::to_string(c) + std::to_string(f) + std::to_string(t) + std::to_string(s));
    };
    TextureChangedHook = [&](bool, bool, bool, bool) { heard.push_back("main"); };
    TextureDialogHook = [&](bool, bool, bool, bool) { heard.push_back("dialog"); };
    SetTextureScale(250);
    // The order is part of the rule: the window hears first, then the main hook, then the dialog.
    EXPECT_EQ(heard, (std::vector<std::string>{"window 0001", "main", "dialog"}));
    SetTextureScale(9999);  // typed beyond the up-down's range
    EXPECT_EQ(TextureScale, kMaxTextureScale);
    // Back to a value inside the range, so that the one saved and read below is not simply the
    // limit.
    SetTextureScale(250);
    SetTextureBlendMode(3);
    SetTextureInverted(true);
    SetTextureColor(0x123456);
    RescanTextures();
    // A category other than the first is chosen before saving, so that the last check can tell a
    // restored category from the default one.
    SelectTextureCategory("Stone");
    FinalizeTextureState();
    EXPECT_EQ(Output("crudini --get '" + SettingsFileName() + "' Textures Scale"), "dword:250");  // the settings file types its values

    TexturesDir = root;
    InitTextureState();
    EXPECT_EQ(TextureScale, 250);
    // The number 3 set above is the value of TBlendMode::Multiply, so reordering that enumeration
    // would break this check and change what saved settings mean.
    EXPECT_EQ(TextureBlendMode, TBlendMode::Multiply);
    EXPECT_TRUE(TextureInverted);
    // Setting a colour stores it without switching colouring on.
    EXPECT_FALSE(TextureColored);
    EXPECT_EQ(TextureColor, 0x123456u);
    EXPECT_EQ(TextureCategories[static_cast<size_t>(TextureCategoryIndex)], "bark");  // the category is not kept
}

}  // namespace
