// The parameter dialog of TImvoraIO::DoPreviews, offscreen. With ZT_SCREENSHOT_DIR set the
// dialog is saved there as previews_dialog.png for a person to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <functional>

#include "codecs/register_codecs.h"
#include "imaging/ie_bitmap.h"
#include "io/dialogs/previews_dialog.h"
#include "io/format_registry.h"
#include "io/image_pack.h"
#include "io/imvora_io.h"
#include "io/imvora_io_dialogs.h"
#include "tests/io_dialogs/when_shown.h"

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "zt_io_dialogs_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

class DialogsEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        App();
        RegisterAllCodecs();
        StartUpImagePack();
        InstallPreviewsDialog();
    }
    void TearDown() override {
        SetPreviewsDialog(nullptr);
        ShutDownImagePack();
    }
};

[[maybe_unused]] ::testing::Environment* const gDialogs = ::testing::AddGlobalTestEnvironment(new DialogsEnvironment);

struct TPicture {
    TIEBitmap picture{40, 20, ie8g};
    TImvoraIO io;
    TPicture() {
        for (int32_t y = 0; y < 20; ++y)
            for (int32_t x = 0; x < 40; ++x) picture.SetPixel8(x, y, static_cast<uint8_t>(x * 6));
        io.SetAttachedIEBitmap(&picture);
    }
};

TEST(PreviewsDialog, ShowsThePictureWithTheComponentsSettingsAndAnswersOk) {
    TPicture p;
    p.io.PreviewsParams = PreviewsParamBit(ioppDefaultLockPreview);
    bool previewFired = false;
    p.io.OnIOPreview = [&](TObject*, void* dialog) { previewFired = dialog != nullptr; };
    WhenShown<TIEPreviewsForm>([&](TIEPreviewsForm& form) {
        EXPECT_EQ(form.windowTitle(), "Parameters preview");
        EXPECT_TRUE(form.LockPreview->isChecked());
        EXPECT_FALSE(form.ApplyButton->isVisible());
        EXPECT_EQ(form.Params, &p.io.Params());
        EXPECT_FALSE(form.Preview->pixmap().isNull());
        if (const char* dir = std::getenv("ZT_SCREENSHOT_DIR"))
            form.grab().save(QString::fromStdString(std::string(dir) + "/previews_dialog.png"));
        form.OkButton->click();
    });
    EXPECT_TRUE(p.io.DoPreviews(iedpJPEG));
    EXPECT_TRUE(previewFired);
    // The dialog works on a 24-bit picture.
    EXPECT_EQ(p.picture.PixelFormat(), ie24RGB);
}

TEST(PreviewsDialog, CancelAnswersFalseAndTheApplyButtonFollowsTheSettings) {
    TPicture p;
    p.io.PreviewsParams = PreviewsParamBit(ioppApplyButton);
    WhenShown<TIEPreviewsForm>([&](TIEPreviewsForm& form) {
        EXPECT_FALSE(form.LockPreview->isChecked());
        EXPECT_TRUE(form.ApplyButton->isVisible());
        form.CancelButton->click();
    });
    EXPECT_FALSE(p.io.DoPreviews(iedpPNG | iedpGIF));
}

TEST(PreviewsDialog, PagesItDoesNotHaveShowNothing) {
    TPicture p;
    bool fired = false;
    p.io.OnIOPreview = [&](TObject*, void*) { fired = true; };
    EXPECT_FALSE(p.io.DoPreviews(0));
    EXPECT_FALSE(fired);
}

}  // namespace
