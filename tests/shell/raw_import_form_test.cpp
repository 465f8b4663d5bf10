// The RAW import options form: what it shows on first use, what OK stores, and the road
// from the picture loader's question through the form to the option text.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <memory>

#include "io/editor/picture_loader.h"
#include "platform/ini_file.h"
#include "shell/raw_import_form.h"
#include "shell/services/app_paths.h"
#include "tests/codecs/codec_test_util.h"
#include "window_snapshot.h"

namespace {

// Drives the RAW options dialog against an ini file of its own, which the fixture creates per test
// and publishes through the global IniFile. Two tests build the form directly and read its widgets
// or the stored keys. The third installs the form as the loader's question and answers it from a
// timer while the loader waits.
class RawImportForm : public ::testing::Test {
protected:
    void SetUp() override {
        fIni = std::make_unique<TIniFile>(fFolder.File("zv.ini"));
        IniFile = fIni.get();
    }
    // IniFile only borrows the object fIni owns, so it is cleared before the fixture's members go.
    // The empty hook keeps later tests in this process from opening the form.
    void TearDown() override {
        IniFile = nullptr;
        SetRawImportFormHook({});
    }
    // Declared before fIni, so the ini file is destroyed first and the folder it lies in last.
    TTestFolder fFolder;
    std::unique_ptr<TIniFile> fIni;
};

TEST_F(RawImportForm, FirstUseShowsItemOneAndDisabledEdits) {
    TFormRawImport_Options form;
    EXPECT_EQ(form.windowTitle().toStdString(), "Raw Import Parameters");
    EXPECT_EQ(form.CB_Highlights_Recovery->count(), 11);
    EXPECT_EQ(form.CB_Highlights_Recovery->currentText().toStdString(), "1 - All HL to Solid White");
    for (QCheckBox* box : {form.CheckBox_Aberration_Red, form.CheckBox_Aberration_Blue, form.CheckBox_Denoising})
        EXPECT_FALSE(box->isChecked());
    for (QDoubleSpinBox* edit : {form.Edit_Aberration_Red, form.Edit_Aberration_Blue, form.Edit_Denoising})
        EXPECT_FALSE(edit->isEnabled());
    EXPECT_DOUBLE_EQ(form.Edit_Aberration_Red->value(), 0.999);
    EXPECT_EQ(form.Edit_Denoising->minimum(), 100);
    EXPECT_EQ(form.Edit_Denoising->maximum(), 1000);
    // click() acts as a user's click would, and each box enables its own edit only.
    form.CheckBox_Aberration_Blue->click();
    EXPECT_TRUE(form.Edit_Aberration_Blue->isEnabled());
    EXPECT_FALSE(form.Edit_Aberration_Red->isEnabled());
    SaveWindowPng(form, std::string(ZT_REVIEW_DIR) + "/raw_import_form.png");
}

TEST_F(RawImportForm, OkStoresTheChoicesAndAClosedFormNothing) {
    {
        TFormRawImport_Options form;
        form.CB_Highlights_Recovery->setCurrentIndex(0);  // "0 - None"
        form.CheckBox_Aberration_Blue->click();
        form.Edit_Aberration_Blue->setValue(1.001);
        form.reject();
    }
    // The default "unset" comes back only if the key was never written, so reject() stored
    // nothing.
    EXPECT_EQ(fIni->ReadString("RawImport_General", "HighLightsRecovery", "unset"), "unset");

    TFormRawImport_Options form;
    form.CB_Highlights_Recovery->setCurrentIndex(0);
    form.CheckBox_Aberration_Blue->click();
    form.Edit_Aberration_Blue->setValue(1.001);
    form.OKBtnClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // Item 0 is stored as -1, one below its index. The read default 0 cannot be mistaken for it.
    EXPECT_EQ(fIni->ReadInteger("RawImport_General", "HighLightsRecovery", 0), -1);
    // An unticked box is stored as -1, not as the 0.999 its disabled edit shows.
    EXPECT_DOUBLE_EQ(fIni->ReadFloat("RawImport_General", "ChromaticAberration_Red", 0), -1.0);
    EXPECT_DOUBLE_EQ(fIni->ReadFloat("RawImport_General", "ChromaticAberration_Blue", 0), 1.001);
    EXPECT_EQ(fIni->ReadInteger("RawImport_General", "Denoising", 0), -1);

    // Shown again, the form comes up as it was left.
    TFormRawImport_Options again;
    EXPECT_EQ(again.CB_Highlights_Recovery->currentIndex(), 0);
    EXPECT_TRUE(again.CheckBox_Aberration_Blue->isChecked());
    EXPECT_TRUE(again.Edit_Aberration_Blue->isEnabled());
    EXPECT_DOUBLE_EQ(again.Edit_Aberration_Blue->value(), 1.001);
}

TEST_F(RawImportForm, TheLoaderAsksThroughTheInstalledForm) {
    InstallRawImportForm();
    // Queued before the call below, because that call blocks in the form's event loop. The timer
    // fires inside the loop and closes the form with OK.
    QTimer::singleShot(0, [] {
        ASSERT_NE(FormRawImport_Options, nullptr);
        FormRawImport_Options->CheckBox_Denoising->click();
        FormRawImport_Options->Edit_Denoising->setValue(300);
        FormRawImport_Options->OKBtn->click();
    });
    std::string options;
    AskRawImportOptions(fFolder.File("shot.nef"), options);
    // The untouched list stands at item 1, which gives "-H 0". The unticked aberration boxes add
    // nothing.
    EXPECT_EQ(options, "-H 0 -n 300");
    EXPECT_EQ(FormRawImport_Options, nullptr);
    // The preview failed (no such file): the labels keep their design-time texts.
}

}  // namespace
