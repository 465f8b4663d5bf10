// The parameter dialog of TImvoraIO::DoPreviews, offscreen. With ZT_SCREENSHOT_DIR set the
// dialog is saved there as previews_dialog.png for a person to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QTabWidget>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <functional>

#include "codecs/register_codecs.h"
#include "imaging/ie_bitmap.h"
#include "io/dialogs/previews_dialog.h"
#include "io/codec_routines.h"
#include "io/format_registry.h"
#include "io/image_pack.h"
#include "io/imvora_io.h"
#include "io/imvora_io_dialogs.h"
#include "io/print_preview_params.h"
#include "platform/vcl_canvas.h"
#include "tests/io_dialogs/when_shown.h"

namespace {

// QApplication keeps references to argc and argv for its whole life, so they are static like the
// application itself, which is built on the first call.
QApplication& App() {
    static int argc = 1;
    static char name[] = "zt_io_dialogs_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

class DialogsEnvironment : public ::testing::Environment {
public:
    // The application comes first because no widget can be made without it. Installing the dialog
    // is what gives DoPreviews something to show.
    void SetUp() override {
        App();
        RegisterAllCodecs();
        StartUpImagePack();
        InstallPreviewsDialog();
    }
    // Undoes the set-up in reverse: the dialog is unhooked before the image pack it may use is
    // shut down.
    void TearDown() override {
        SetPreviewsDialog(nullptr);
        ShutDownImagePack();
    }
};

// The variable exists only to make the registration run during static initialisation, before the
// tests start. GoogleTest owns the environment and deletes it.
[[maybe_unused]] ::testing::Environment* const gDialogs = ::testing::AddGlobalTestEnvironment(new DialogsEnvironment);

// The bitmap is declared before the component, so it is destroyed after it and the attached
// pointer stays valid throughout.
struct TPicture {
    TIEBitmap picture{40, 20, ie8g};
    TImvoraIO io;
    TPicture() {
        // A horizontal ramp from 0 to 39 * 6 = 234, which stays within a byte.
        for (int32_t y = 0; y < 20; ++y)
            for (int32_t x = 0; x < 40; ++x) picture.SetPixel8(x, y, static_cast<uint8_t>(x * 6));
        io.SetAttachedIEBitmap(&picture);
    }
};

TEST(PreviewsDialog, ShowsThePictureWithTheComponentsSettingsAndWritesThemOnOk) {
    TPicture p;
    p.io.PreviewsParams = PreviewsParamBit(ioppDefaultLockPreview);
    bool previewFired = false;
    p.io.OnIOPreview = [&](TObject*, void* dialog) { previewFired = dialog != nullptr; };
    // This only starts a timer and returns. The action runs later, inside the modal loop of
    // DoPreviews, so it must be set up before that call, and it has to close the dialog or the
    // call would not return.
    WhenShown<TIEPreviewsForm>([&](TIEPreviewsForm& form) {
        EXPECT_EQ(form.windowTitle(), "Parameters preview");
        EXPECT_TRUE(form.LockPreview->isChecked());
        EXPECT_FALSE(form.ApplyButton->isVisible());
        // The form points at the component's own settings, not at a copy; the edits wait in the
        // controls until OK.
        EXPECT_EQ(form.Params, &p.io.Params());
        EXPECT_FALSE(form.Preview->pixmap().isNull());
        ASSERT_EQ(form.PageTabs->count(), 1);
        EXPECT_EQ(form.PageTabs->tabText(0), "JPEG");
        // Controls are found by object name, which is the name of the setting they edit.
        auto* quality = form.findChild<QSpinBox*>("JPEG_QUALITY");
        ASSERT_NE(quality, nullptr);
        EXPECT_EQ(quality->value(), 86);
        // The simplified dialog keeps to the settings most people change.
        EXPECT_TRUE(form.findChild<QCheckBox*>("JPEG_PROGRESSIVE")->isVisible());
        // The control exists in the simplified dialog too, but hidden, so findChild still finds
        // it.
        EXPECT_FALSE(form.findChild<QComboBox*>("JPEG_DCTMETHOD")->isVisible());
        quality->setValue(40);
        form.findChild<QCheckBox*>("JPEG_PROGRESSIVE")->setChecked(true);
        // Locked: the preview stays as it is, and the component's settings wait for OK.
        EXPECT_EQ(form.PreviewCount, 0);
        EXPECT_EQ(p.io.Params().JPEG_QUALITY, 86);
        if (const char* dir = std::getenv("ZT_SCREENSHOT_DIR"))
            form.grab().save(QString::fromStdString(std::string(dir) + "/previews_dialog.png"));
        // OK closes the dialog, makes DoPreviews return true and writes 40 and the progressive
        // flag into the settings.
        form.OkButton->click();
    });
    EXPECT_TRUE(p.io.DoPreviews(iedpJPEG));
    EXPECT_TRUE(previewFired);
    EXPECT_EQ(p.io.Params().JPEG_QUALITY, 40);
    EXPECT_TRUE(p.io.Params().JPEG_PROGRESSIVE);
    // The dialog works on a 24-bit picture.
    EXPECT_EQ(p.picture.PixelFormat(), ie24RGB);
}

// The dialog's texts are in a copy of the component's font: the program's 8-point face
// unless the caller gives another, which the component copies in turn.
TEST(PreviewsDialog, ShowsItsTextsInTheComponentsFont) {
    struct Case {
        const char* name;
        int32_t height;
        bool bold;
    };
    // The first case sets no font and so checks the default: 8 points are 10.7 pixels at 96 dots
    // per inch, rounded to 11. The bold flag also marks the case that sets a font.
    for (const Case c : {Case{"DejaVu Sans", 11, false}, Case{"DejaVu Serif", 15, true}}) {
        SCOPED_TRACE(c.name);
        TPicture p;
        if (c.bold) {
            TFont font;
            font.Name = c.name;
            // A negative height gives the character size in pixels, without the leading, so -15
            // must arrive as a pixel size of 15.
            font.SetHeight(-c.height);
            font.Style = TFontStyles{fsBold};
            p.io.SetPreviewFont(font);
            // Changing the caller's font after the call shows that the component did not keep a
            // reference to it.
            font.Name = "Changed after";
        }
        EXPECT_EQ(p.io.PreviewFont().Name, c.name);
        WhenShown<TIEPreviewsForm>([&](TIEPreviewsForm& form) {
            // The button is checked as well as the form, since a child could have a font of its
            // own.
            for (const QWidget* w : {static_cast<QWidget*>(&form), static_cast<QWidget*>(form.OkButton)}) {
                EXPECT_EQ(w->font().family().toStdString(), c.name);
                EXPECT_EQ(w->font().pixelSize(), c.height);
                EXPECT_EQ(w->font().bold(), c.bold);
            }
            // The dialog has its own copy.
            TFont other;
            other.Name = "DejaVu Sans Mono";
            // Changes the component's font while the dialog is open; the form must keep the one it
            // started with.
            p.io.SetPreviewFont(other);
            EXPECT_EQ(form.font().family().toStdString(), c.name);
            if (const char* dir = std::getenv("ZT_SCREENSHOT_DIR"))
                form.grab().save(QString::fromStdString(std::string(dir) + "/previews_dialog_font_" +
                                                        std::to_string(c.height) + ".png"));
            form.CancelButton->click();
        });
        EXPECT_FALSE(p.io.DoPreviews(iedpJPEG));
    }
}

// The print dialog's page layout is the component's, one of its own for each.
TEST(PreviewsDialog, EachComponentKeepsItsPrintLayout) {
    // Changing two fields of one component and reading both objects back would reveal a layout
    // shared between them.
    TImvoraIO a, b;
    a.PrintPreviewParams().MarginLeft = 1.5;
    a.PrintPreviewParams().Gamma = 2.2;
    EXPECT_EQ(b.PrintPreviewParams().MarginLeft, 0);
    EXPECT_EQ(b.PrintPreviewParams().Gamma, 1);
    EXPECT_EQ(a.PrintPreviewParams().MarginLeft, 1.5);
    EXPECT_NE(&a.PrintPreviewParams(), &b.PrintPreviewParams());
}

TEST(PreviewsDialog, CancelLeavesTheSettingsAndAnUnlockedPreviewFollowsEachChange) {
    TPicture p;
    // The assignment replaces the whole set of options, so the default lock is off and previews
    // are made from the start.
    p.io.PreviewsParams = PreviewsParamBit(ioppApplyButton);
    WhenShown<TIEPreviewsForm>([&](TIEPreviewsForm& form) {
        EXPECT_FALSE(form.LockPreview->isChecked());
        EXPECT_TRUE(form.ApplyButton->isVisible());
        ASSERT_EQ(form.PageTabs->count(), 2);
        // The caller passes PNG before GIF, but the flags are bits of one mask, so the dialog's
        // own order decides the tabs.
        EXPECT_EQ(form.PageTabs->tabText(0), "GIF");
        EXPECT_EQ(form.PageTabs->tabText(1), "PNG");
        // Opening may make more than one preview, so later counts are measured from here.
        const int32_t first = form.PreviewCount;
        EXPECT_GE(first, 1);
        // Changing the page makes one preview by itself, as the other format gives another result.
        form.PageTabs->setCurrentIndex(1);
        EXPECT_EQ(form.PreviewCount, first + 1);
        form.findChild<QSpinBox*>("PNG_COMPRESSION")->setValue(9);
        form.findChild<QCheckBox*>("PNG_INTERLACED")->setChecked(true);
        // One preview for the page change and one for each of the two edits.
        EXPECT_EQ(form.PreviewCount, first + 3);
        // Apply makes a preview also when it is locked.
        form.LockPreview->setChecked(true);
        // The edit is made under the lock and must not count; the click on Apply then accounts for
        // the single step from first + 3 to first + 4.
        form.findChild<QCheckBox*>("PNG_INTERLACED")->setChecked(false);
        EXPECT_EQ(form.PreviewCount, first + 3);
        form.ApplyButton->click();
        EXPECT_EQ(form.PreviewCount, first + 4);
        EXPECT_FALSE(form.SizeLabel->text().isEmpty());
        form.CancelButton->click();
    });
    // Runs before the action above, which waits for the dialog. The form thus starts from 5, is
    // set to 9, and Cancel must leave 5.
    p.io.Params().PNG_COMPRESSION = 5;
    EXPECT_FALSE(p.io.DoPreviews(iedpPNG | iedpGIF));
    EXPECT_EQ(p.io.Params().PNG_COMPRESSION, 5);
    EXPECT_FALSE(p.io.Params().PNG_INTERLACED);
}

// Every page previews by saving and reading back in its format, and OK writes its settings.
TEST(PreviewsDialog, EveryPagePreviewsAndWritesItsSettings) {
    struct Case {
        uint16_t page;
        const char* control;
        int value;  // a spin box's value, a check box's state or a list's item data
        std::function<bool(const TIOParamsVals&)> written;
    };
    // Each value has to differ from what the control shows at first for check boxes, because Qt
    // signals only a real change and the test expects exactly one new preview.
    const Case cases[] = {
        {iedpJPEG, "JPEG_DCTMETHOD", 2, [](const TIOParamsVals& v) { return v.JPEG_DCTMETHOD == 2; }},
        {iedpTIFF, "TIFF_COMPRESSION", 5, [](const TIOParamsVals& v) { return v.TIFF_COMPRESSION == 5; }},
        {iedpGIF, "GIF_INTERLACED", 1, [](const TIOParamsVals& v) { return v.GIF_INTERLACED; }},
        {iedpBMP, "BMP_COMPRESSION", 1, [](const TIOParamsVals& v) { return v.BMP_COMPRESSION == 1; }},
        {iedpPCX, "PCX_COMPRESSION", 0, [](const TIOParamsVals& v) { return v.PCX_COMPRESSION == 0; }},
        {iedpPNG, "PNG_FILTER", 2, [](const TIOParamsVals& v) { return v.PNG_FILTER == 2; }},
        {iedpTGA, "TGA_COMPRESSED", 0, [](const TIOParamsVals& v) { return !v.TGA_COMPRESSED; }},
        {iedpJ2000, "J2000_SCALABLEBY", 1, [](const TIOParamsVals& v) { return v.J2000_SCALABLEBY == 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        TPicture p;
        // Some of these controls, such as JPEG_DCTMETHOD, are hidden in the simplified dialog.
        p.io.SetSimplifiedParamsDialogs(false);
        WhenShown<TIEPreviewsForm>([&](TIEPreviewsForm& form) {
            const int32_t before = form.PreviewCount;
            // Looked up as a plain widget because the kind of control varies by row; the casts
            // below find out which it is.
            QWidget* control = form.findChild<QWidget*>(c.control);
            ASSERT_NE(control, nullptr);
            EXPECT_TRUE(control->isVisible());
            if (auto* list = qobject_cast<QComboBox*>(control)) {
                // The table holds the item's data, not its row, so the row is searched for first.
                list->setCurrentIndex(list->findData(c.value));
                // Qt sends activated only when a user picks an item, not when code sets the index,
                // so the test sends it itself.
                emit list->activated(list->currentIndex());
            } else if (auto* box = qobject_cast<QCheckBox*>(control)) {
                box->setChecked(c.value != 0);
            }
            EXPECT_EQ(form.PreviewCount, before + 1);
            // The picture came back from the saved file: a picture, not the failure text. A
            // program without a TIFF writer says so instead.
            const bool writable = c.page != iedpTIFF || CodecRoutines().EncodeTiffStream != TCodecNotAvailable::EncodeTiffStream;
            // Without a writer the pixmap is empty and the label carries the failure text instead;
            // the size line is missing as well.
            EXPECT_EQ(form.Preview->pixmap().isNull(), !writable);
            EXPECT_EQ(form.Preview->text(), writable ? "" : "No preview with these settings");
            EXPECT_EQ(form.SizeLabel->text().startsWith("Estimated file size: "), writable);
            const char* dir = std::getenv("ZT_SCREENSHOT_DIR");
            if (dir != nullptr && c.page == iedpJPEG)
                form.grab().save(QString::fromStdString(std::string(dir) + "/previews_dialog_full.png"));
            form.OkButton->click();
        });
        // The settings are read only after OK has closed the dialog, even where no preview could
        // be made.
        EXPECT_TRUE(p.io.DoPreviews(c.page));
        EXPECT_TRUE(c.written(p.io.Params()));
    }
}

TEST(PreviewsDialog, PagesItDoesNotHaveShowNothing) {
    TPicture p;
    bool fired = false;
    p.io.OnIOPreview = [&](TObject*, void*) { fired = true; };
    // An empty page mask returns before any dialog or event. No action is queued here, so a dialog
    // that did open would block the test.
    EXPECT_FALSE(p.io.DoPreviews(0));
    EXPECT_FALSE(fired);
}

}  // namespace
