// "Zarvo Style" saving in the started editor: Ctrl+S opens "Save Picture to File", which
// proposes the name and format, shows the trial size, saves variants, asks before
// replacing, keeps the user's file when a write fails and refuses a project that changed.
#include <gtest/gtest.h>

#include <QSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <filesystem>
#include <fstream>

#include "commands/window/dialog_target.h"
#include "commands/window/filter_dialog.h"
#include "commands/window/save_picture_form.h"
#include "editing/document.h"
#include "shell/editor_state.h"
#include "shell/services/app_paths.h"
#include "shell/services/settings_store.h"
#include "started_window_test.h"
#include "window_snapshot.h"
#include "shell/options_area.h"
#include "shell/output_area.h"
#include "shell/projects_area.h"

namespace fs = std::filesystem;

namespace {

class SavePictureWindow : public TStartedWindowTest {
protected:
    void SetUp() override {
        TStartedWindowTest::SetUp();
        TBitmap picture;
        picture.SetPixelFormat(pf24bit);
        picture.SetSize(80, 60);
        for (int32_t y = 0; y < 60; ++y)
            for (int32_t x = 0; x < 80; ++x) {
                uint8_t* p = picture.ScanLine(y) + 3 * x;
                p[0] = static_cast<uint8_t>(3 * x);
                p[1] = static_cast<uint8_t>(4 * y);
                p[2] = 128;
            }
        window->ProjectsArea().NewProjectFromBitmap(picture);
        PictureLoaded = true;
        CurrentFileName = pictures + "cat.jpeg";
        SourceFileName = CurrentFileName;
        window->OptionsArea().ZarvoStyle1->trigger();
    }
    TForm5& Open() {
        window->OutputArea().Salvasufile1->trigger();
        QApplication::processEvents();
        auto* form = qobject_cast<TForm5*>(Form5.data());
        EXPECT_NE(form, nullptr);
        form->WaitForTrial();
        return *form;
    }
    static void Choose(TForm5& form, int32_t format) {
        form.ComboBox_FileExtensions->setCurrentIndex(format);
        form.ComboBox_FileExtensionsClick();
        form.WaitForTrial();
    }
};

TEST_F(SavePictureWindow, CtrlSOpensTheDialogWithTheProposal) {
    ASSERT_EQ(window->OutputArea().SaveDialogStyle, 1);
    EXPECT_EQ(window->OutputArea().Salvasufile1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    TForm5& form = Open();
    EXPECT_EQ(form.windowTitle(), "Save Picture to File");
    EXPECT_FALSE(form.isModal());
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    // ".jpeg" is not in the format list: the box keeps BMP; the name loses its extension.
    EXPECT_EQ(form.ComboBox_FileExtensions->currentIndex(), 0);
    EXPECT_EQ(form.Edit1->text(), "cat");
    EXPECT_EQ(form.Folder(), pictures);
    EXPECT_EQ(form.DirLabel->text(), "[pictures]");
    EXPECT_EQ(form.CompleteLabel->toolTip().toStdString(), pictures + "cat.bmp");
    EXPECT_EQ(form.PredefinedFolderCaptions.front(), "DOCUMENTS");
    EXPECT_EQ(form.PredefinedFolderCaptions.at(1), "DESKTOP");
    EXPECT_EQ(form.PredefinedFolderCaptions.at(2), "..pictures");
    EXPECT_EQ(form.PredefinedFolderCaptions.back(), "-");
    // The trial size of a 24-bit BMP of 80 x 60: 54 + 60 rows of 240 bytes = 14454 bytes.
    EXPECT_EQ(form.lab_filesize->text(), " Kbytes: 14");
    EXPECT_TRUE(form.RadioGroup_BMP->isVisibleTo(&form));
    EXPECT_FALSE(form.GroupBox_JPG->isVisibleTo(&form));
    SaveWindowPng(form, std::string(ZT_REVIEW_DIR) + "/save_picture_bmp.png");
    Choose(form, sfIco);
    EXPECT_TRUE(form.RadioGroup_ICO->isVisibleTo(&form));
    EXPECT_TRUE(form.GroupBox_ICO->isVisibleTo(&form));
    Choose(form, sfJpg);
    EXPECT_TRUE(form.GroupBox_JPG->isVisibleTo(&form));
    EXPECT_TRUE(form.Label4->text().startsWith("Compression:  "));
    SaveWindowPng(form, std::string(ZT_REVIEW_DIR) + "/save_picture_jpg.png");
    // Typing a name with another picture extension takes the chosen one; other endings stay.
    form.Edit1->setText("dog.PNG");
    form.Edit1Change();
    EXPECT_EQ(form.Edit1->text(), "dog.jpg");
    form.Edit1->setText("holiday.2020");
    form.Edit1Change();
    EXPECT_EQ(form.Edit1->text(), "holiday.2020");
    EXPECT_EQ(form.CompleteLabel->toolTip().toStdString(), pictures + "holiday.2020.jpg");
    // The quality shows as a number beside its slider, and a typed number moves the slider.
    EXPECT_EQ(form.SpinEdit_Quality->value(), 100);
    form.LSlider1->setValue(83);
    EXPECT_EQ(form.SpinEdit_Quality->text(), "83");
    form.SpinEdit_Quality->setValue(41);
    EXPECT_EQ(form.LSlider1->value(), 41);
    form.close();
    QApplication::processEvents();
    EXPECT_FALSE(fs::exists(WorkDir + "savebitmap.bmp"));
    std::string last;
    RegReadString("form5", "last_directory", "", last);
    EXPECT_EQ(last, pictures);
}

TEST_F(SavePictureWindow, SavesVariantsAndAsksBeforeReplacing) {
    TForm5& form = Open();
    Choose(form, sfJpg);
    form.LSlider1->setValue(70);
    form.WaitForTrial();
    ProjectSaved = false;
    form.BitBtn1->click();
    const std::string jpg = pictures + "cat.jpg";
    ASSERT_TRUE(fs::exists(jpg));
    EXPECT_EQ(CurrentFileName, jpg);
    EXPECT_TRUE(ProjectSaved);
    EXPECT_TRUE(form.isVisible());  // stays open for more variants
    const uintmax_t size = fs::file_size(jpg);
    // The trial size said what the file has.
    EXPECT_EQ(form.lab_filesize->text().toStdString(), TrialSizeLabel(static_cast<int64_t>(size)));

    Choose(form, sfPng);
    form.BitBtn1->click();
    EXPECT_TRUE(fs::exists(pictures + "cat.png"));

    // Replacing: No writes nothing and the project keeps its name.
    Choose(form, sfJpg);
    form.LSlider1->setValue(20);
    form.WaitForTrial();
    ProjectSaved = false;
    CurrentFileName = pictures + "other.jpg";
    dialogs->Answer(mrNo);
    form.BitBtn1->click();
    ASSERT_EQ(dialogs->MessageTexts().size(), 1u);
    EXPECT_EQ(dialogs->MessageTexts()[0], "File already exists, replace file ?");
    EXPECT_EQ(fs::file_size(jpg), size);
    EXPECT_EQ(CurrentFileName, pictures + "other.jpg");
    EXPECT_FALSE(ProjectSaved);
    dialogs->Answer(mrYes);
    form.BitBtn1->click();
    EXPECT_LT(fs::file_size(jpg), size);
    EXPECT_EQ(CurrentFileName, jpg);

    // A typed absolute path is saved where it names, not inside the shown folder.
    const std::string elsewhere = folders.Root() + "elsewhere";
    fs::create_directories(elsewhere);
    form.Edit1->setText(QString::fromStdString(elsewhere + "/typed.JPG"));
    form.Edit1Change();
    EXPECT_EQ(form.CompleteLabel->toolTip().toStdString(), elsewhere + "/typed.jpg");
    form.BitBtn1->click();
    EXPECT_TRUE(fs::exists(elsewhere + "/typed.jpg"));
    EXPECT_EQ(CurrentFileName, elsewhere + "/typed.jpg");
    form.close();
}

TEST_F(SavePictureWindow, AFailedWriteKeepsTheFileAndTheProjectUnsaved) {
    TForm5& form = Open();
    Choose(form, sfPng);
    fs::create_directories(pictures + "taken.png");
    form.Edit1->setText("taken");
    form.Edit1Change();
    ProjectSaved = false;
    dialogs->Answer(mrYes);  // "replace?" for the folder of that name
    dialogs->Answer(mrOk);
    form.BitBtn1->click();
    ASSERT_EQ(dialogs->MessageTexts().size(), 2u);
    EXPECT_EQ(dialogs->MessageTexts()[1], "Cannot save \"" + pictures + "taken.png\": it is a folder");
    EXPECT_FALSE(ProjectSaved);
    EXPECT_EQ(CurrentFileName, pictures + "cat.jpeg");
    EXPECT_TRUE(fs::is_directory(pictures + "taken.png"));
    form.close();
}

TEST_F(SavePictureWindow, AnotherProjectIsNotMarkedSavedByThisDialog) {
    TForm5& form = Open();
    TBitmap other;
    other.SetPixelFormat(pf24bit);
    other.SetSize(30, 20);
    window->ProjectsArea().LeaveCurrentProject();
    window->ProjectsArea().NewProjectFromBitmap(other);
    ProjectSaved = false;
    dialogs->Answer(mrOk);
    form.BitBtn1->click();
    ASSERT_EQ(dialogs->MessageTexts().size(), 1u);
    EXPECT_EQ(dialogs->MessageTexts()[0], kTargetChangedMessage);
    EXPECT_FALSE(ProjectSaved);
    EXPECT_FALSE(fs::exists(pictures + "cat.bmp"));
    form.close();
}

}  // namespace
