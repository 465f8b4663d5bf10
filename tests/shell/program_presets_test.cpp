// The presets the build installs beside the program, read by the started editor from the
// program's own folder: every folder it reads is filled, each file is one its reader takes,
// and the brush tools, the Task wizard, the Alpha Channel Editor's "Shape from File", the
// Gradients window and the palette loader find them there.
#include "editor_wizards_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>

#include "commands/palette_grid_layout.h"
#include "commands/window/alpha_editor_form.h"
#include "commands/window/task_wizard.h"
#include "editing/brush_masks.h"
#include "editing/current_gradient.h"
#include "editing/window/gradient_form.h"
#include "io/editor/picture_loader.h"
#include "shell/floating_windows.h"
#include "editing/window/layers_area.h"
#include "editing/window/tools_area.h"
#include "shell/floating_area.h"

namespace fs = std::filesystem;

namespace {

// The folder of the built program, where its presets are installed.
std::string InstalledProgramFolder() { return fs::path(ZT_ZARVO_BINARY).parent_path().string() + "/"; }

std::vector<std::string> FilesOf(const std::string& folder, const std::string& extension) {
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.is_regular_file() && entry.path().extension() == extension) files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// Darkest and lightest grey (the red byte) of a 24-bit picture.
std::pair<int, int> RedRange(const TBitmap& b) {
    int low = 255, high = 0;
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x) {
            const int red = b.ScanLine(y)[3 * x + 2];
            low = std::min(low, red);
            high = std::max(high, red);
        }
    return {low, high};
}

class ProgramPresets : public EditorWizards {
protected:
    void SetUp() override {
        EditorWizards::SetUp();
        SetProgramFolders(InstalledProgramFolder());
    }
    void TearDown() override {
        EditorWizards::TearDown();
        LoadBrushFileList("");
    }
};

TEST_F(ProgramPresets, EveryFolderTheEditorReadsFromItsOwnFolderIsFilled) {
    struct Folder {
        std::string path, extension;
        size_t least;
    };
    const Folder folders[] = {
        {BrushesDir, ".bmp", 6},          {GradientPresetsDir, ".gdt", 6}, {PalettesDir + "/", ".zvl", 4},
        {WizardsDir, ".jpg", 5},          {PictureFramesDir, ".png", 3},   {SelectionFramesDir, ".bmp", 3},
        {ObjectsDir, ".png", 3},          {PatternsDir, ".bmp", 1},        {ProgramDir + "Web_Repository/other/", ".gif", 1},
    };
    for (const Folder& f : folders) EXPECT_GE(FilesOf(f.path, f.extension).size(), f.least) << f.path;
    EXPECT_FALSE(FirstPatternFile.empty());
    EXPECT_TRUE(fs::is_regular_file(ProgramDir + "help/index.htm"));
    for (int32_t task = 0; task < 5; ++task) EXPECT_TRUE(fs::is_regular_file(TaskWizardIllustration(task))) << task;
}

TEST_F(ProgramPresets, EachFileIsOneItsReaderTakes) {
    // Brushes and selection shapes: pictures with paint (dark) and no paint (white) in them.
    for (const std::string& folder : {BrushesDir, SelectionFramesDir})
        for (const std::string& file : FilesOf(folder, ".bmp")) {
            TBitmap picture;
            ASSERT_NO_THROW(LoadPictureToBitmap(picture, file, "")) << file;
            const auto [low, high] = RedRange(picture);
            EXPECT_LT(low, 40) << file;
            EXPECT_EQ(high, 255) << file;
        }
    // Gradients: at least two stops whose bands fill the ramp, amounts within 0..100.
    for (const std::string& file : FilesOf(GradientPresetsDir, ".gdt")) {
        ASSERT_NO_THROW(LoadGradientFile(file)) << file;
        ASSERT_GE(GradientStopCount, 2) << file;
        EXPECT_EQ(std::accumulate(CurrentGradient.Widths.begin(), CurrentGradient.Widths.end(), 0), 100) << file;
        for (int32_t amount : CurrentGradient.Amounts) EXPECT_TRUE(amount >= 0 && amount <= 100) << file;
    }
    // Palettes: within the grid's 16 to 256 entries.
    for (const std::string& file : FilesOf(PalettesDir + "/", ".zvl")) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::vector<TColor> entries;
        ASSERT_NO_THROW(entries = ParsePaletteGridFile(text.str())) << file;
        EXPECT_TRUE(entries.size() >= 16 && entries.size() <= 256) << file << ": " << entries.size();
    }
    // Frames and objects: 32-bit PNGs, which the PNG-layer import takes, with see-through and
    // solid parts.
    for (const std::string& folder : {PictureFramesDir, ObjectsDir})
        for (const std::string& file : FilesOf(folder, ".png")) {
            TBitmap picture;
            LoadPngWithAlpha(picture, file);
            ASSERT_GE(picture.Width(), 1) << file;
            int clear = 0, solid = 0;
            for (int32_t y = 0; y < picture.Height(); ++y)
                for (int32_t x = 0; x < picture.Width(); ++x) {
                    const uint8_t transparency = picture.ScanLine(y)[4 * x + 3];
                    clear += transparency == 255;
                    solid += transparency == 0;
                }
            EXPECT_GT(clear, 0) << file;
            EXPECT_GT(solid, 0) << file;
        }
}

TEST_F(ProgramPresets, TheBrushToolsPaintWithTheInstalledShapes) {
    window->FloatingArea().ShowFloatingWindow(TFloatingWindowKind::Tools, TShowWindow::Show, TRestorePosition::Restore);
    ASSERT_GE(BrushList.size(), 6u);
    // The first brush, the soft round one, is current: paints fully at its centre, not at all
    // in its corners, and softly between.
    EXPECT_EQ(fs::path(BrushList.front()).filename(), "brush1.bmp");
    EXPECT_EQ(CurrentBrushIndex, 0);
    TBrushMaskOptions options;
    options.BrushFile = BrushList[0];
    TBrushShapeArray mask = BuildBrushMask(20, options);
    EXPECT_LT(mask[20][20], 64);
    EXPECT_EQ(mask[0][0], 255);
    EXPECT_GT(mask[20][32], mask[20][24]);
    // Another shape gives another mask than the round brush.
    options.BrushFile = BrushList[3];
    const TBrushShapeArray star = BuildBrushMask(20, options);
    options.BrushFile.clear();
    EXPECT_NE(star, BuildBrushMask(20, options));
}

TEST_F(ProgramPresets, TheTaskWizardShowsAPictureForEveryTask) {
    for (int32_t task = 0; task < 5; ++task) {
        TTaskWizardForm form(window.get());
        form.Task = static_cast<uint8_t>(task);
        form.show();
        QApplication::processEvents();
        EXPECT_FALSE(form.ImvoraView1->pixmap().isNull()) << task;
        if (task == 0) SaveWindowPng(form, std::string(ZT_REVIEW_DIR) + "/task_wizard_installed.png");
        form.close();
    }
    EXPECT_TRUE(dialogs->Shown().empty());
}

TEST_F(ProgramPresets, ShapeFromFileWithNoFileChosenUsesTheFirstBrushWithoutAWord) {
    Open(*Pattern(120, 90));
    AddLayer(80, 60, 10, 10, 0);
    window->WaitForUndoSaves();
    AlphaShapeDialog().FileName.clear();
    window->LayersArea().ImageLayer1Click();
    Trigger("OpenEditor1");
    ASSERT_TRUE(Form31);
    TForm31& editor = *Form31;
    editor.ComboBox1->setCurrentIndex(1);
    const std::vector<uint8_t> before = Bytes(editor.PreviewPicture());
    editor.ComboBox1->setCurrentIndex(2);
    editor.Slider1->setValue(10);
    EXPECT_TRUE(dialogs->Shown().empty());
    EXPECT_NE(Bytes(editor.PreviewPicture()), before);
    editor.BitBtn2->click();
    delete Form31.data();
}

TEST_F(ProgramPresets, TheGradientAndPaletteLoadersStartAmongThePresets) {
    Open(*Pattern(40, 30));
    const std::string sunset = GradientPresetsDir + "Sunset.gdt";
    dialogs->ChooseFiles(TDialogKind::OpenFile, {sunset});
    window->ToolsArea().ShowGradientsWindow();
    auto* gradients =
        qobject_cast<Tgradientform*>(window->FloatingArea().FloatingWindow(TFloatingWindowKind::Gradients).data());
    ASSERT_NE(gradients, nullptr);
    gradients->button_LoadGradient->click();
    ASSERT_EQ(dialogs->Shown().size(), 1u);
    EXPECT_EQ(dialogs->Shown()[0].File.InitialDir, GradientPresetsDir);
    EXPECT_EQ(GradientStopCount, 5);

    dialogs->CancelFileDialog(TDialogKind::OpenFile);
    Trigger("LoadPalette1");
    ASSERT_EQ(dialogs->Shown().size(), 2u);
    EXPECT_EQ(dialogs->Shown()[1].File.InitialDir, PalettesDir);
}

}  // namespace
