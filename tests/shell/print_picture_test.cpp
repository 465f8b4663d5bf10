// File > "Print Picture..": the dialog opened on the project's picture, its page to scale,
// the resolution written only into the picture it came from, placing by millimetres and by
// dragging, "Fit", and the page printed into a PDF file that independent tools read.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "commands/window/filter_dialog.h"
#include "commands/window/print_picture_form.h"
#include "platform/vcl_bitmap.h"
#include "scripted_dialogs.h"
#include "shell/dialog_factory.h"
#include "shell/editor_state.h"
#include "shell/main_window.h"
#include "started_window.h"
#include "user_folders.h"
#include "window_snapshot.h"

namespace fs = std::filesystem;

namespace {

// Collects what the command writes to standard output, 512 bytes at a time; errors go to the
// test's own stderr. The exit status is dropped, and a pipe that cannot be opened gives an empty
// string, so callers must judge success by the text they get back.
std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// "command -v" is a shell builtin whose exit status tells whether the name resolves; its output is
// discarded, so zero is the whole answer.
bool HasTool(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

class PrintPicture : public ::testing::Test {
protected:
    void SetUp() override {
        // No print server: the dialog works on its PDF printer.
        setenv("CUPS_SERVER", (folders.Root() + "no-cups").c_str(), 1);
        // Started after CUPS_SERVER is set, so the window and its dialog see the missing server
        // from the outset.
        window = StartTestWindow();
        pictures = folders.Root() + "pictures/";
        fs::create_directories(pictures);
    }
    void TearDown() override {
        // The dialog may still be open at the end of a test. It is closed and pending events are
        // run while the main window still exists.
        if (Form26) Form26->close();
        QApplication::processEvents();
        StopTestWindow(window);
        // The environment belongs to the whole process, so the variable is removed before other
        // tests run.
        unsetenv("CUPS_SERVER");
    }
    // Saves a generated picture as p1.bmp, p2.bmp and so on, and opens it as the current project.
    // The resolution goes into the globals after opening, so it applies to the project just
    // opened, whatever the file itself says.
    void OpenPicture(int32_t w, int32_t h, int32_t dpi) {
        TBitmap bitmap;
        bitmap.SetPixelFormat(pf24bit);
        bitmap.SetSize(w, h);
        // x counts bytes and x / 3 pixels, so the three bytes of a pixel are equal and the picture
        // is grey: byte 7 of row 2 is in pixel 2 and gets 40 + (2 + 2) % 150 = 44. Values stay
        // within 40 to 189, never white, which lets the PDF test find the picture's edges on a
        // white page.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < 3 * w; ++x) bitmap.ScanLine(y)[x] = static_cast<uint8_t>(40 + (x / 3 + y) % 150);
        const std::string bmp = pictures + "p" + std::to_string(++fCount) + ".bmp";
        bitmap.SaveToFile(bmp);
        std::vector<std::string> list{bmp};
        window->OpenFileList(list);
        PictureDpiX = PictureDpiY = dpi;
    }
    // Triggers the menu item and returns the open dialog, or null if there is none, which callers
    // check first. Without a default printer a message comes up before a new dialog, so its OK is
    // queued before the trigger; with the dialog already open no answer is queued.
    TForm26* Print() {
        if (!Form26 && QPrinterInfo::defaultPrinter().isNull()) dialogs->Answer(mrOk);
        window->findChild<QAction*>("PrintFile1")->trigger();
        return qobject_cast<TForm26*>(Form26.data());
    }
    // Answers the printer setup with a PDF file.
    void ChoosePdf(const std::string& file) {
        TScriptedAnswer answer;
        answer.Kind = TDialogKind::Values;
        // The lambda runs later, when the setup is shown, so it holds its own copy of the path. It
        // picks the last printer in the list; this must be scripted before the print is started.
        answer.Edit = [file](TValueQuery& q) {
            q.ChoiceIndex = static_cast<int32_t>(q.Choices.size()) - 1;
            q.Text = file;
        };
        dialogs->Script(answer);
    }
    // Reads the number between the label and the next space: "Width: 76.2 mm" with "Width: " gives
    // 76.2. A missing label gives -1, which no expected size can match.
    static double Number(const QString& text, const char* after) {
        const int at = text.indexOf(after);
        return at < 0 ? -1 : text.mid(at + static_cast<int>(strlen(after))).section(' ', 0, 0).toDouble();
    }
    // Declared first and so destroyed last, after the window that uses these folders.
    TTestUserFolders folders;
    TScriptedDialogs dialogs;
    std::unique_ptr<TFormMain_Zarvo> window;
    std::string pictures;
    // Starts at 0 for every test, since each runs on a fresh fixture; the PDF title check relies
    // on the first picture being p1.bmp.
    int fCount = 0;
};

TEST_F(PrintPicture, CtrlPOpensTheDialogOnThePictureWithThePageToScale) {
    QAction* item = window->findChild<QAction*>("PrintFile1");
    // With no picture open there is nothing to print.
    EXPECT_FALSE(item->isEnabled());
    OpenPicture(300, 300, 100);
    EXPECT_TRUE(item->isEnabled());
    TForm26* form = Print();
    ASSERT_NE(form, nullptr);
    if (QPrinterInfo::defaultPrinter().isNull()) {
        EXPECT_EQ(dialogs->MessageTexts().front(), "No Default Printer");
    }
    EXPECT_TRUE(form->isVisible());
    // Being non-modal lets further pictures be opened while the dialog stays up, as the resolution
    // test does.
    EXPECT_FALSE(form->isModal());
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    // A square picture keeps "Vertical"; the page is A4.
    EXPECT_EQ(form->RadioGroup1->ItemIndex(), 0);
    EXPECT_EQ(form->PaperLabel->text().toStdString(), "Paper: 210 X 297");
    // The paper's size stands beside the sheet, wholly in view: never over the printable frame.
    EXPECT_FALSE(form->PaperLabel->geometry().intersects(form->PrintPanel->geometry()));
    EXPECT_TRUE(form->Panel1->rect().contains(form->PaperLabel->geometry()));
    // 300 pixels at 100 ppi are 76.2 mm, to within a preview pixel.
    const QString status = form->StatusBar1->currentMessage();
    TPrinterMetrics m;
    ASSERT_TRUE(form->Device().GetPrinterMetrics(m));
    // Millimetres of paper per preview pixel, used as the tolerance because the preview places the
    // picture in whole pixels. A 210 mm sheet drawn 300 pixels wide would give 0.7 mm.
    const double previewMm = double(m.PhysicalWidth) / form->PrintPanel->width() * 25.4 / m.DpiX;
    EXPECT_NEAR(Number(status, "Width: "), 76.2, previewMm) << status.toStdString();
    EXPECT_NEAR(Number(status, "Height: "), 76.2, previewMm) << status.toStdString();
    // Centred in the printable frame.
    EXPECT_NEAR(form->Image1->x() + form->Image1->width() / 2.0, form->Bevel1->x() + form->Bevel1->width() / 2.0, 1);

    // A wider picture turns the page.
    OpenPicture(300, 200, 100);
    form = Print();
    EXPECT_EQ(form->RadioGroup1->ItemIndex(), 1);
    EXPECT_GT(form->PrintPanel->width(), form->PrintPanel->height());
    EXPECT_EQ(form->PaperLabel->text().toStdString(), "Paper: 297 X 210");
    // The paper's size stands beside the sheet, wholly in view: never over the printable frame.
    EXPECT_FALSE(form->PaperLabel->geometry().intersects(form->PrintPanel->geometry()));
    EXPECT_TRUE(form->Panel1->rect().contains(form->PaperLabel->geometry()));
}

TEST_F(PrintPicture, PpiSetsThePicturesResolutionOnlyWhileItIsCurrent) {
    OpenPicture(40, 60, 72);
    TForm26* form = Print();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->SpinEdit_DPI->value(), 72);
    form->SpinEdit_DPI->setValue(120);
    EXPECT_EQ(PictureDpiX, 120);
    EXPECT_EQ(PictureDpiY, 120);
    // A value below the range is raised to 50, and that is what reaches the picture.
    form->SpinEdit_DPI->setValue(30);
    EXPECT_EQ(PictureDpiX, 50);
    EXPECT_EQ(PictureDpiY, 50);
    EXPECT_TRUE(form->Label_DpiTarget->isHidden());

    // Another project is current: the change serves the print, and the dialog says so.
    OpenPicture(40, 60, 200);
    // The dialog was not opened again, so it still belongs to the first picture while the globals
    // now describe the second.
    form->SpinEdit_DPI->setValue(150);
    EXPECT_EQ(PictureDpiX, 200);
    EXPECT_EQ(form->DpiX(), 150);
    EXPECT_FALSE(form->Label_DpiTarget->isHidden());
}

TEST_F(PrintPicture, PicturesWithoutResolutionPrintAt300Ppi) {
    OpenPicture(300, 300, 0);
    TForm26* form = Print();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->DpiX(), 300);
    EXPECT_EQ(form->SpinEdit_DPI->value(), 300);
    EXPECT_EQ(PictureDpiX, 0) << "opening the dialog changes nothing";
    // 300 pixels at the assumed 300 ppi are one inch, 25.4 mm.
    EXPECT_NEAR(Number(form->StatusBar1->currentMessage(), "Width: "), 25.4, 0.5);
}

TEST_F(PrintPicture, TheBoxesAndDraggingPlaceThePictureInMillimetres) {
    OpenPicture(300, 300, 100);
    TForm26* form = Print();
    ASSERT_NE(form, nullptr);
    TPrinterMetrics m;
    ASSERT_TRUE(form->Device().GetPrinterMetrics(m));
    const double cx = double(m.PhysicalWidth) / form->PrintPanel->width();
    form->SpinXPos->setValue(25);
    // setValue produces no mouse release, so the handler that applies the position is called
    // directly.
    form->SpinXPosMouseUp();
    // PrintRect counts printer dots from the printable area's edge, while the box counts
    // millimetres from the sheet's edge, hence the added margin.
    EXPECT_NEAR((form->PrintRect.Left + m.PrintableLeft) * 25.4 / m.DpiX, 25, cx * 25.4 / m.DpiX);
    EXPECT_EQ(form->SpinXPos->value(), 25);

    // Dragging by 10 preview pixels right and 5 down.
    const QPoint start = form->Image1->pos();
    const QPoint at(5, 5);
    auto send = [&](QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons) {
        // The global position is worked out from where the picture is at the moment of sending, so
        // it agrees with the local one even after the picture has moved.
        QMouseEvent event(type, local, form->Image1->mapToGlobal(QPointF(at)) + QPointF(local - at), button, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(form->Image1, &event);
    };
    send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    // A move names no button of its own; the held left button in the last argument is what makes
    // it a drag.
    send(QEvent::MouseMove, at + QPoint(10, 5), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, at + QPoint(10, 5), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(form->Image1->pos(), start + QPoint(10, 5));
    const int32_t mm = static_cast<int32_t>(std::lround((form->PrintRect.Left + m.PrintableLeft) * 25.4 / m.DpiX));
    EXPECT_EQ(form->SpinXPos->value(), mm) << "the box follows the picture";
    EXPECT_GT(mm, 25);

    // "Fit": the picture fills the printable width and is centred.
    form->BitBtn4->click();
    EXPECT_NEAR(form->Image1->width(), form->Bevel1->width(), 2);
    EXPECT_NEAR(form->Image1->x(), form->Bevel1->x(), 2);
}

TEST_F(PrintPicture, AHugePictureIsFittedAndNeverBelowOnePercent) {
    // At 1 ppi the 9000 rows are 9000 inches, about 228600 mm. Fitting them on a 297 mm page would
    // take some 0.13 %, so the scale stops at 1.
    OpenPicture(200, 9000, 1);
    PictureDpiX = PictureDpiY = 1;
    TForm26* form = Print();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->SpinEdit_Scale->value(), 1);
}

TEST_F(PrintPicture, PrintsThePictureIntoAPdfAtItsSizeAndPlace) {
    if (!HasTool("pdfinfo") || !HasTool("pdfimages") || !HasTool("pdftoppm") || !HasTool("convert"))
        GTEST_SKIP() << "poppler-utils and ImageMagick are needed";
    OpenPicture(300, 450, 100);
    TForm26* form = Print();
    ASSERT_NE(form, nullptr);
    form->SpinXPos->setValue(30);
    form->SpinXPosMouseUp();
    form->spinYPos->setValue(40);
    form->spinYPosMouseUp();
    const std::string pdf = folders.Root() + "page.pdf";
    // Cancelling the setup prints nothing.
    dialogs->CancelQuery();
    form->BitBtn2->click();
    EXPECT_FALSE(fs::exists(pdf));

    ChoosePdf(pdf);
    // The same dialog is used again: a cancelled setup leaves it ready to print.
    form->BitBtn2->click();
    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_EQ(dialogs->Shown().back().Text, "PrinterSetupDialog1");
    const std::string info = Shell("pdfinfo '" + pdf + "'");
    EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
    // The PDF names the picture and the program that made it.
    EXPECT_NE(info.find("Title:           p1.bmp\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Creator:         Zarvo Trelvane\n"), std::string::npos) << info;
    EXPECT_NE(info.find("(A4)"), std::string::npos) << info;
    // The picture's own pixels, at 100 ppi when printed at 100 %.
    const std::string images = Shell("pdfimages -list '" + pdf + "' | tail -n +3");
    int page, num, width, height, xppi, yppi;
    char type[32];
    // The first five columns of pdfimages' list; %31s leaves room for the terminator in type.
    ASSERT_EQ(std::sscanf(images.c_str(), "%d %d %31s %d %d", &page, &num, type, &width, &height), 5) << images;
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 450);
    // Runs of spaces are collapsed so that columns can be counted: 12 and 13 are the horizontal
    // and vertical ppi.
    const auto cols = QString::fromStdString(images).simplified().split(' ');
    ASSERT_GE(cols.size(), 14);
    xppi = cols[12].toInt();
    yppi = cols[13].toInt();
    EXPECT_NEAR(xppi, 100, 1);
    EXPECT_NEAR(yppi, 100, 1);
    // Where it lands, in tenths of a millimetre from the sheet's corner (254 dpi).
    const std::string trim =
        Shell("pdftoppm -r 254 -gray '" + pdf + "' " + folders.Root() + "page && convert " + folders.Root() +
            "page-1.pgm -format '%@' info:");
    int tw, th, tx, ty;
    // ImageMagick's %@ gives the box left after trimming the white border, as width x height +
    // left + top.
    ASSERT_EQ(std::sscanf(trim.c_str(), "%dx%d+%d+%d", &tw, &th, &tx, &ty), 4) << trim;
    TPrinterMetrics m;
    ASSERT_TRUE(form->Device().GetPrinterMetrics(m));
    EXPECT_NEAR(tx, (form->PrintRect.Left + m.PrintableLeft) * 254.0 / m.DpiX, 2);
    EXPECT_NEAR(ty, (form->PrintRect.Top + m.PrintableTop) * 254.0 / m.DpiY, 2);
    EXPECT_NEAR(tx, 300, 8) << "30 mm, to within a preview pixel";
    // 300 pixels at 100 ppi are 3 inches, 762 pixels at 254 dpi.
    EXPECT_NEAR(tw, 762, 8);
}

TEST_F(PrintPicture, MultipleCopiesAndGammaPrintCopyByCopy) {
    if (!HasTool("pdfimages")) GTEST_SKIP() << "poppler-utils are needed";
    OpenPicture(354, 200, 100);
    TForm26* form = Print();
    ASSERT_NE(form, nullptr);
    // The wide picture would turn the page, so it is set upright again; the counts below depend on
    // a 210 mm width.
    form->RadioGroup1->SetItemIndex(0);
    form->RadioGroup1Click();
    form->CheckBox_MultiplePictures->click();
    form->CheckBox_CorrectGamma->click();
    // A copy is 354 / 100 inch = 89.9 mm wide: two take 179.8 mm, a third would need 269.7. Its
    // 50.8 mm height fits five times into 297 mm.
    EXPECT_EQ(form->PrintBitmap().Columns, 2);
    EXPECT_GE(form->PrintBitmap().Rows, 5);
    EXPECT_EQ(form->PrintBitmap().Copy.Width(), 354);
    EXPECT_EQ(form->PrintBitmapWidth, 708);
    // The grid starts at the printable frame's corner instead of being centred.
    EXPECT_EQ(form->Image1->pos(), form->Bevel1->pos());
    // A new scale gives the grid of the copies that fit at that scale, at once: half the
    // size fits twice as many columns, twice the size a single one.
    const int32_t rows = form->PrintBitmap().Rows;
    form->SpinEdit_Scale->setValue(50);
    // At half size a copy is 45 mm wide: four take 179.8 mm, five would need 224.8.
    EXPECT_EQ(form->PrintBitmap().Columns, 4);
    // At least double, because the space left under the old rows may now hold one more.
    EXPECT_GE(form->PrintBitmap().Rows, 2 * rows);
    // The width counts the picture's own pixels, so the scale changes it through the number of
    // columns alone.
    EXPECT_EQ(form->PrintBitmapWidth, 4 * 354);
    form->SpinEdit_Scale->setValue(200);
    EXPECT_EQ(form->PrintBitmap().Columns, 1);
    EXPECT_EQ(form->PrintBitmapWidth, 354);
    form->SpinEdit_Scale->setValue(100);
    EXPECT_EQ(form->PrintBitmap().Columns, 2);
    const std::string review = ZT_REVIEW_DIR;
    EXPECT_FALSE(SaveWindowPng(*form, review + "/print_picture_copies.png").isNull());
    const std::string pdf = folders.Root() + "copies.pdf";
    ChoosePdf(pdf);
    form->PrintNow();
    ASSERT_TRUE(fs::exists(pdf));
    const std::string images = Shell("pdfimages -list '" + pdf + "' | tail -n +3 | wc -l");
    // Empty output counts as 0 and fails; the number of images the grid is stored as is left open.
    EXPECT_GE(std::atoi(images.c_str()), 1);
}

TEST_F(PrintPicture, SnapshotOfAPortraitPage) {
    OpenPicture(400, 600, 150);
    TForm26* form = Print();
    ASSERT_NE(form, nullptr);
    const std::string review = ZT_REVIEW_DIR;
    EXPECT_FALSE(SaveWindowPng(*form, review + "/print_picture_portrait.png").isNull());
}

}  // namespace
