// The "Objects Factory" and "Redefine object": the calendar model, the sizes of the text
// objects, the remembered settings and text, and both windows in the main window built by the
// program's start-up.
#include <gtest/gtest.h>

#include <QDate>
#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFontComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <filesystem>

#include "editing/editor_helpers.h"
#include "editing/objects_factory.h"
#include "editing/window/objects_factory_form.h"
#include "editing/window/redefine_object_form.h"
#include "platform/vcl_bitmap.h"
#include "platform/vcl_canvas.h"
#include "platform/widgets/hsv_box.h"
#include "scripted_dialogs.h"
#include "shell/dialog_factory.h"
#include "shell/services/settings_store.h"
#include "started_window.h"
#include "tests/test_tools.h"
#include "user_folders.h"
#include "window_snapshot.h"
#include "editing/window/objects_area.h"

namespace fs = std::filesystem;

namespace {

// Closed windows free themselves once the event loop gets to it.
void FreeClosedWindows() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Row 0 holds the weekday names and rows 1 to 6 the weeks. A day's cell is the column of the 1st
// plus the day minus one, counted from row 1: 30 September 2001 is 6 + 29 = 35, which is row 6,
// column 0, and 31 July 2000 is 36, one column further.
TEST(CalendarModel, DayNamesFromSundayAndDaysInTheirWeekdayColumns) {
    // February 2026 starts on a Sunday, September 2001 on a Saturday, July 2000 on a Saturday
    // with 31 days, so its last days reach the sixth week.
    const TCalendarCells february = CalendarCells(2026, 2);
    EXPECT_EQ(february[0][0], "Sun");
    EXPECT_EQ(february[0][6], "Sat");
    EXPECT_EQ(february[1][0], "1");
    // 28 days from a Sunday fill exactly four weeks, so row 5 is already blank.
    EXPECT_EQ(february[4][6], "28");
    EXPECT_EQ(february[5][0], "");
    const TCalendarCells september = CalendarCells(2001, 9);
    EXPECT_EQ(september[1][5], "");
    EXPECT_EQ(september[1][6], "1");
    EXPECT_EQ(september[6][0], "30");
    const TCalendarCells july = CalendarCells(2000, 7);
    EXPECT_EQ(july[6][1], "31");
    EXPECT_EQ(july[6][2], "");
    // A year that QDate does not accept still gives the weekday names, with the day cells left
    // blank.
    const TCalendarCells none = CalendarCells(0, 1);
    EXPECT_EQ(none[0][0], "Sun");
    EXPECT_EQ(none[1][6], "") << "no year 0";
}

TEST(TextObjects, TheCalendarSizeDependsOnlyOnTheFontHeight) {
    TFactoryFont font;
    font.Name = "DejaVu Sans";
    const TCalendarCells cells = CalendarCells(2000, 1);
    // 7 columns of H + round(1.2 H) and 7 rows of 4 + H + 4 (the window's extras 0 and 4).
    struct Case {
        int32_t height, width, rows;
    };
    // Worked out for height 33: 1.2 * 33 = 39.6 rounds to 40, so a column is 33 + 40 = 73 wide and
    // a row 4 + 33 + 4 = 41 high. Height 1 gives 1 + 1 = 2 and 9.
    for (const Case& c : {Case{20, 308, 196}, Case{1, 7 * 2, 7 * 9}, Case{7, 7 * 15, 7 * 15}, Case{33, 7 * 73, 7 * 41}}) {
        for (bool bold : {false, true}) {
            TFactoryFont styled = font;
            // Bold and italic letters are wider, but the cells come from the height alone, so the
            // expected size stays the same.
            if (bold) styled.Style = TFontStyles{fsBold, fsItalic};
            TBitmap bitmap;
            RenderCalendar(bitmap, cells, styled, false, 0, 4, c.height);
            EXPECT_EQ(bitmap.Width(), c.width) << c.height;
            EXPECT_EQ(bitmap.Height(), c.rows) << c.height;
        }
    }
    TBitmap extra;
    // The extras are added once per cell: a column is 44 + 3 = 47 wide and a row 1 + 20 + 4 = 25
    // high, where the last 4 is fixed.
    RenderCalendar(extra, cells, font, false, 3, 1, 20);
    EXPECT_EQ(extra.Width(), 7 * 47);
    EXPECT_EQ(extra.Height(), 7 * 25);
}

TEST(TextObjects, MemoHeightFollowsLinesAndWidthFollowsTheLongestLine) {
    TFactoryFont font;
    font.Name = "DejaVu Sans";
    TBitmap three, longer, empty;
    ASSERT_TRUE(RenderMemo(three, {"one", "two", "six"}, font, false, 1, 20));
    // Each line takes the font height plus the extra: 3 * (20 + 1) = 63 here, and 3 * (20 + 2) =
    // 66 below.
    EXPECT_EQ(three.Height(), 63);
    ASSERT_TRUE(RenderMemo(longer, {"one", "two and three and four", "six"}, font, false, 2, 20));
    EXPECT_EQ(longer.Height(), 66);
    // Widths are measured from the font, so only a clear difference is checked, not an exact
    // number.
    EXPECT_GT(longer.Width(), three.Width() + 50);
    // The text is black on white, and 5 pixels to the right of the widest line stay white.
    int32_t black = 0;
    for (int32_t y = 0; y < three.Height(); ++y)
        for (int32_t x = 0; x < three.Width(); ++x) black += three.ScanLine(y)[3 * x] < 128;
    EXPECT_GT(black, 20);
    for (int32_t y = 0; y < three.Height(); ++y)
        for (int32_t x = three.Width() - 5; x < three.Width(); ++x) EXPECT_EQ(three.ScanLine(y)[3 * x], 255);
    // The bitmap gets a size beforehand, so that an untouched one can be told from one that was
    // cleared.
    empty.SetPixelFormat(pf24bit);
    empty.SetSize(100, 100);
    EXPECT_FALSE(RenderMemo(empty, {}, font, false, 1, 20));
    // A single empty line counts as no text, just like an empty list.
    EXPECT_FALSE(RenderMemo(empty, {""}, font, false, 1, 20));
    EXPECT_EQ(empty.Width(), 100) << "no text leaves the bitmap as it was";
}

TEST(TextObjects, TheObjectIsTheColourBesideTheTextAsMask) {
    TBitmap text;
    text.SetPixelFormat(pf24bit);
    text.SetSize(3, 2);
    for (int32_t y = 0; y < 2; ++y) std::fill_n(text.ScanLine(y), 9, 255);
    // One black pixel at column 1 of row 1 plays the letter; the other five stay white.
    text.ScanLine(1)[3] = text.ScanLine(1)[4] = text.ScanLine(1)[5] = 0;
    TBitmap object;
    MakeTextObject(text, 0x00102030, object);
    // Twice the text's width: columns 0 to 2 carry the colour and columns 3 to 5 the mask.
    ASSERT_EQ(object.Width(), 6);
    ASSERT_EQ(object.Height(), 2);
    const uint8_t* row = object.ScanLine(1);
    // The colour value is laid out as 0x00BBGGRR while a scan line stores blue, green, red, so
    // 0x00102030 begins with 0x10.
    EXPECT_EQ(row[0], 0x10);  // blue
    EXPECT_EQ(row[2], 0x30);  // red
    // Mask column 4 is 3 + 1, the place of the black pixel. 0 marks what belongs to the object,
    // 255 what does not.
    EXPECT_EQ(row[3 * 4], 0) << "the letter belongs to the object";
    EXPECT_EQ(row[3 * 3], 255);
}

class FactorySettings : public ::testing::Test {
protected:
    TTestUserFolders folders;
};

TEST_F(FactorySettings, AreReadOnlyWhenTheirSectionExists) {
    TFactorySettings settings;
    settings.FontSize = 33;
    settings.Color = 0x123456;
    settings.Page = 0;
    // Without the section the call returns false and leaves the passed values alone, so a caller
    // can fill in its own defaults first.
    EXPECT_FALSE(LoadFactorySettings(settings));
    EXPECT_EQ(settings.FontSize, 33);
    // One stored value is enough for the section to exist. From then on a missing font size reads
    // as 8, not as the 33 passed in, while a missing colour keeps the value it came with.
    RegWriteInteger(kFactorySection, "Font_options_bold", 1);
    ASSERT_TRUE(LoadFactorySettings(settings));
    EXPECT_EQ(settings.FontSize, 8) << "the read default";
    EXPECT_TRUE(settings.Bold);
    EXPECT_FALSE(settings.Italic);
    EXPECT_EQ(settings.Color, 0x123456u) << "the colour box's colour";
    EXPECT_EQ(settings.Page, 0);
    settings = {};
    settings.FontName = "Serif";
    settings.FontSize = 41;
    settings.Underline = true;
    settings.Color = 0xABCDEF;
    settings.Page = 0;
    SaveFactorySettings(settings);
    // Read into a fresh object, so that the values can only come from the store.
    TFactorySettings read;
    ASSERT_TRUE(LoadFactorySettings(read));
    EXPECT_EQ(read.FontName, "Serif");
    EXPECT_EQ(read.FontSize, 41);
    EXPECT_TRUE(read.Underline);
    EXPECT_EQ(read.Color, 0xABCDEFu);
    EXPECT_EQ(read.Page, 0);
}

// Opens both windows through the Object menu of a started editor. Choose refreshes and triggers an
// item, and Factory adds the cast to the calendar form. Windows still open at the end are removed
// before the main window stops.
class FactoryWindows : public ::testing::Test {
protected:
    void SetUp() override { window = StartTestWindow(); }
    void TearDown() override {
        if (Calendarform) Calendarform->close();
        // findChildren returns a list of its own, so deleting the forms does not disturb the loop.
        for (TForm4* form : window->findChildren<TForm4*>()) delete form;
        StopTestWindow(window);
    }
    void Choose(const char* name) {
        // The items are enabled or disabled as the menu opens, so the signal must come before the
        // check below.
        emit window->ObjectsArea().Oggetto1->aboutToShow();
        auto* action = window->findChild<QAction*>(name);
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isEnabled()) << name;
        action->trigger();
    }
    TCalendarform* Factory() {
        Choose("Creaoggettocalendario2");
        // Calendarform is held as a more general type; the cast gives null if some other class was
        // installed.
        auto* form = qobject_cast<TCalendarform*>(Calendarform.data());
        EXPECT_NE(form, nullptr);
        return form;
    }
    TTestUserFolders folders;
    TScriptedDialogs dialogs;
    std::unique_ptr<TFormMain_Zarvo> window;
};

TEST_F(FactoryWindows, ACalendarObjectOfFontSizeTwentyIs616By196) {
    TCalendarform* form = Factory();
    ASSERT_TRUE(form && form->isVisible());
    EXPECT_EQ(form->windowTitle().toStdString(), "Objects Factory : Calendar , Memo objects");
    EXPECT_FALSE(form->isModal());
    // Page 0 is the calendar and page 1 the memo.
    form->PageControl1->setCurrentIndex(0);
    form->UpDown3->setValue(20);
    // It opens on the month it is now, shown in the grid.
    const QDate today = QDate::currentDate();
    ASSERT_EQ(form->UpDown1->value(), today.year());
    ASSERT_EQ(form->UpDown2->value(), today.month());
    const TCalendarCells now = CalendarCells(today.year(), today.month());
    for (int row = 0; row < 7; ++row)
        for (int column = 0; column < 7; ++column)
            EXPECT_EQ(form->Calendar1->item(row, column)->text().toStdString(), now[row][column]);
    form->UpDown1->setValue(2000);
    form->UpDown1->stepBy(1);
    // The year is shown without a thousands separator, which the box would add in some settings.
    EXPECT_EQ(form->UpDown1->text().toStdString(), "2001");
    form->UpDown2->setValue(9);
    // September 2001 begins on a Saturday.
    EXPECT_EQ(form->Calendar1->item(1, 6)->text().toStdString(), "1");
    // The preview shows the text part alone, 7 * 44 = 308 wide. The stored object has the colour
    // beside it and is 616 wide.
    EXPECT_EQ(form->PreviewBitmap().Width(), 308);
    form->resize(760, 560);
    SaveWindowPng(*form, std::string(ZT_REVIEW_DIR) + "/objects_factory_calendar.png");
    // The answer is queued before the click, because the colour dialog is asked for during it.
    dialogs->ChooseColor(0x0000C000);
    form->Shape_Color->click();
    form->BitBtn1->click();
    FreeClosedWindows();
    EXPECT_TRUE(Calendarform.isNull()) << "the window closes";
    zt_test::RunRequired("test \"$(identify -format '%w %h %z' '" + ObjectBitmapFileName() + "')\" = '616 196 8'");
    TBitmap object;
    LoadObjectBitmap(&object);
    // Pixel 100 is left of 308 and so in the colour half; + 1 picks its green byte.
    EXPECT_EQ(object.ScanLine(100)[3 * 100 + 1], 0xC0) << "the colour half is the chosen colour";
    // Checked without opening the menu again, so creating an object must itself enable the item.
    EXPECT_TRUE(window->ObjectsArea().Pasteasnewlayer1->isEnabled()) << "the new object arrived";
}

TEST_F(FactoryWindows, AnEmptyMemoCannotBeCreatedAndTheTextAndSettingsComeBack) {
    TCalendarform* form = Factory();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->PageControl1->currentIndex(), 1) << "the memo page first";
    // The size 8 that a load gives for a missing value applies only once the section exists.
    EXPECT_EQ(form->UpDown3->value(), 20) << "no settings yet: the window's own defaults";
    EXPECT_FALSE(form->BitBtn1->isEnabled()) << "no text, no object";
    form->Memo1->setPlainText("first line\nsecond\nthird");
    EXPECT_TRUE(form->BitBtn1->isEnabled());
    EXPECT_EQ(form->PreviewBitmap().Height(), 63);
    form->UpDown3->setValue(30);
    form->CheckBox2->setChecked(true);
    // The wheel and the colour box keep one colour, whichever the user sets.
    QTest::mouseClick(form->HSVBox1, Qt::LeftButton, {}, form->HSVBox1->RingPoint(120).toPoint());
    EXPECT_EQ(form->ObjectColor(), 0x0000FF00u);
    // Blue in this byte order, 0x00FF0000. This time the change goes the other way, from the
    // colour box to the wheel.
    dialogs->ChooseColor(0x00FF0000);
    form->Shape_Color->click();
    EXPECT_EQ(form->HSVBox1->SelectedColor(), 0x00FF0000u);
    // Closing without creating an object still stores both the text and the settings.
    form->close();
    // The deletion must have run before Factory is called again, so that the second opening builds
    // a new window and reads what was stored.
    FreeClosedWindows();
    ASSERT_TRUE(Calendarform.isNull());
    EXPECT_TRUE(fs::exists(WorkDir + "memo_object.txt"));

    form = Factory();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->Memo1->toPlainText().toStdString(), "first line\nsecond\nthird");
    EXPECT_EQ(form->UpDown3->value(), 30);
    EXPECT_TRUE(form->CheckBox2->isChecked());
    EXPECT_FALSE(form->CheckBox1->isChecked());
    EXPECT_EQ(form->ObjectColor(), 0x00FF0000u);
    EXPECT_EQ(form->HSVBox1->SelectedColor(), 0x00FF0000u);
    EXPECT_EQ(form->PageControl1->currentIndex(), 1);
    // Three lines of 30 + 1 pixels make 93, so the restored size has already reached the preview.
    EXPECT_EQ(form->PreviewBitmap().Height(), 3 * 31);
    form->BitBtn1->click();
    TBitmap object;
    LoadObjectBitmap(&object);
    EXPECT_EQ(object.Height(), 93);
    EXPECT_EQ(object.ScanLine(0)[0], 0xFF) << "blue colour half";
}

TEST_F(FactoryWindows, RedefineObjectPreviewsTheTurnAndAppliesScaleAndAngle) {
    emit window->ObjectsArea().Oggetto1->aboutToShow();
    EXPECT_FALSE(window->findChild<QAction*>("Ridefiniscioggetto1")->isEnabled()) << "no object yet";
    TBitmap object;
    object.SetPixelFormat(pf24bit);
    // 400 columns hold a picture of 200 by 100 and its mask. The mask half is filled with 0, so
    // the whole picture belongs to the object.
    object.SetSize(400, 100);
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 400; ++x) {
            uint8_t* p = object.ScanLine(y) + 3 * x;
            p[0] = x < 200 ? 200 : 0;
            // The green ramp runs from 0 to 199 and so fits a byte.
            p[1] = x < 200 ? static_cast<uint8_t>(x) : 0;
            p[2] = x < 200 ? 40 : 0;
        }
    // Saved before the menu is refreshed again, as the item is enabled only when there is an
    // object.
    SaveObjectBitmap(object);
    Choose("Ridefiniscioggetto1");
    auto forms = window->findChildren<TForm4*>();
    ASSERT_EQ(forms.size(), 1);
    TForm4* form = forms.front();
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->isModal());
    EXPECT_EQ(form->windowTitle().toStdString(), "Redefine object");
    EXPECT_EQ(form->UpDown1->minimum(), 1) << "0 % would make an object of no pixels";
    EXPECT_EQ(form->UpDown1->maximum(), 300);
    form->UpDown2->setValue(30);
    EXPECT_EQ(form->PreviewBitmap().Width(), 86);
    EXPECT_EQ(form->PreviewBitmap().ScanLine(0)[0], 255) << "a corner the turn left free";
    SaveWindowPng(*form, std::string(ZT_REVIEW_DIR) + "/redefine_object_30.png");
    // The editor still takes input while the window is open.
    EXPECT_TRUE(window->isEnabled());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // 50 % halves the stored bitmap from 400 by 100 to 200 by 50. The angle goes back to 0 because
    // a turn would enlarge the bounds.
    form->UpDown1->setValue(50);
    form->UpDown2->setValue(0);
    form->OKBtn->click();
    LoadObjectBitmap(&object);
    EXPECT_EQ(object.Width(), 200);
    EXPECT_EQ(object.Height(), 50);
}

TEST_F(FactoryWindows, TheWebAlbumItemOpensTheBuilderTheProgramInstalls) {
    // The fixture's window is stopped before another is started by the program's own route. It
    // goes into the same member, so TearDown stops the new one.
    StopTestWindow(window);
    window = StartProgramTestWindow();
    auto* item = window->findChild<QAction*>("CreateWebAlbum1");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text().toStdString(), "Create Web Album..");
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    ASSERT_TRUE(WebGalleryForm);
    // The class is compared by its meta-object name, which needs no header of the builder.
    EXPECT_STREQ(WebGalleryForm->metaObject()->className(), "TWebGalleryForm");
    EXPECT_TRUE(WebGalleryForm->isVisible());
    EXPECT_FALSE(WebGalleryForm->isModal());
    WebGalleryForm->close();
    // close() only queues the deletion, so the event is delivered before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(WebGalleryForm);
}

}  // namespace
