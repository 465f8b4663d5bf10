// The "Clone Source :" window in the running editor: its controls as it opens, a file
// chosen as source, the colour mode's switch, the scale that waits for "Apply", and a
// source point picked in its view.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>

#include "editing/document.h"
#include "editing/window/clone_source_form.h"
#include "editing/window/picture_zoom_view.h"
#include "io/editor/picture_loader.h"
#include "platform/arith.h"
#include "scripted_dialogs.h"
#include "started_window.h"
#include "window_snapshot.h"
#include "shell/output_area.h"
#include "shell/projects_area.h"

namespace fs = std::filesystem;

namespace {

class CloneSourceWindow : public ::testing::Test {
protected:
    void SetUp() override {
        window = StartTestWindow();
        TBitmap picture;
        picture.SetPixelFormat(pf24bit);
        picture.SetSize(90, 60);
        for (int32_t y = 0; y < 60; ++y)
            for (int32_t x = 0; x < 270; ++x) picture.ScanLine(y)[x] = static_cast<uint8_t>(x * 3 + y * 2);
        window->ProjectsArea().NewProjectFromBitmap(picture);
        CloneSourceStream.Clear();
        CloneSourceX = CloneSourceY = CloneAnchorX = CloneAnchorY = 0;
        CloneAnchorPending = CloneSourceInPicture = PickingSourcePoint = false;
        form = new TForm8([this]() -> const TBitmap& { return window->OutputArea().PictureForOutput(); });
    }
    void TearDown() override {
        delete form;
        StopTestWindow(window);
    }
    // The width of the source the clone brush would load.
    static int32_t StreamWidth() {
        TBitmap b;
        RestoreBitmapFromStream(b, CloneSourceStream);
        return b.Width();
    }
    std::unique_ptr<TFormMain_Zarvo> window;
    TForm8* form = nullptr;
};

TEST_F(CloneSourceWindow, OpensWithTheCurrentPictureAsSource) {
    EXPECT_EQ(form->windowTitle().toStdString(), "Clone Source :");
    EXPECT_EQ(Form8, form);
    EXPECT_EQ(form->ComboBox1->count(), 25);
    EXPECT_EQ(form->ComboBox1->currentText().toStdString(), "Normal");
    EXPECT_EQ(form->ComboBox3->count(), 25);
    EXPECT_EQ(form->ComboBox3->itemText(0).toStdString(), "No Color");
    EXPECT_EQ(form->ComboBox3->itemText(24).toStdString(), "Colorize3");
    EXPECT_FALSE(form->SpeedButton2->isEnabled());
    EXPECT_FALSE(form->sCheckBox1->isVisibleTo(form));
    EXPECT_EQ(form->TrackBar1->value(), 100);
    EXPECT_EQ(form->TrackBar1->minimum(), 5);
    EXPECT_EQ(form->TrackBar1->maximum(), 300);
    EXPECT_EQ(form->Timer1->interval(), 500);
    EXPECT_EQ(form->Label_coords->text().toStdString(), "X=0  Y=0");
    EXPECT_EQ(form->Label7->text().toStdString(), "Source (0,0)  Target (0,0)");
    EXPECT_EQ(StreamWidth(), 90);
    EXPECT_EQ(form->Image1->Zoom(), ZoomFactor > 0 ? Round(ZoomFactor * 100) : 100);
    EXPECT_EQ(CloneBlendMode, 0);
    form->ComboBox1->setCurrentIndex(3);
    EXPECT_EQ(CloneBlendMode, 3);
    form->ComboBox3->setCurrentIndex(3);
    EXPECT_TRUE(form->sCheckBox1->isVisibleTo(form));
    form->ComboBox3->setCurrentIndex(0);
    EXPECT_FALSE(form->sCheckBox1->isVisibleTo(form));
}

TEST_F(CloneSourceWindow, FileSourceScaledOnApplyAndPickedPoint) {
    const fs::path folder = fs::temp_directory_path() / ("zt_clone_window_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string file = (folder / "src.png").string();
    // ImageMagick makes the source file: convert -size 64x48 plasma:fractal src.png
    ASSERT_EQ(std::system(("convert -size 64x48 -seed 3 plasma:fractal '" + file + "'").c_str()), 0);
    TScriptedDialogs dialogs;
    dialogs->ChooseFiles(TDialogKind::OpenFile, {file});
    form->SpeedButton1Click();
    EXPECT_EQ(StreamWidth(), 64);

    form->TrackBar1->setValue(50);  // a preview: the brush still paints the unscaled source
    EXPECT_TRUE(form->SpeedButton2->isEnabled());
    EXPECT_FALSE(form->Panel2->isEnabled());
    EXPECT_FALSE(form->SpeedButton1->isEnabled());
    EXPECT_EQ(form->TrackBar1->toolTip().toStdString(), "50 %");
    EXPECT_EQ(form->Image1->Picture().width(), 32);
    EXPECT_EQ(StreamWidth(), 64);
    form->SpeedButton2Click();
    EXPECT_EQ(form->TrackBar1->value(), 100);
    EXPECT_EQ(form->TrackBar1->toolTip().toStdString(), "100 %");
    EXPECT_FALSE(form->SpeedButton2->isEnabled());
    EXPECT_TRUE(form->Panel2->isEnabled());
    EXPECT_EQ(StreamWidth(), 32);

    form->button_picker->setChecked(true);
    form->button_pickerClick();
    EXPECT_TRUE(PickingSourcePoint);
    form->Image1MouseMove(12, 7);
    EXPECT_EQ(form->Label_coords->text().toStdString(), "X=12 Y=7");
    form->Image1MouseUp(12, 7);
    EXPECT_FALSE(PickingSourcePoint);
    EXPECT_TRUE(CloneAnchorPending);
    EXPECT_FALSE(form->button_picker->isChecked());
    EXPECT_EQ(form->Label7->text().toStdString(), "Source (12,7)  Target (0,0)");

    form->SetViewZoom(4);
    EXPECT_EQ(form->Image1->Zoom(), 400);
    // The real mouse on the view: moves show the source pixel, a release picks it.
    form->show();
    QWidget* view = form->Image1->widget();
    ASSERT_NE(view, nullptr);
    // From another point first: a move to where the pointer already is (the same place in a
    // repeated run) is no move, and Qt drops it.
    QTest::mouseMove(view, QPoint(1, 1));
    QTest::mouseMove(view, QPoint(4 * 9 + 1, 4 * 5 + 2));
    EXPECT_EQ(form->Label_coords->text().toStdString(), "X=9 Y=5");
    form->button_pickerClick();
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(4 * 20 + 3, 4 * 11 + 3));
    EXPECT_EQ((TPoint{CloneSourceX, CloneSourceY}), (TPoint{20, 11}));
    form->show();
    SaveWindowPng(*form, std::string(ZT_REVIEW_DIR) + "/clone_source.png");
    fs::remove_all(folder);
}

}  // namespace
