// The Qt dialogs of the user-interface seam, driven offscreen: a timer finds the modal
// dialog, grabs it (to PNG in $ZT_SCREENSHOT_DIR when that is set, for review by eye) and
// answers it as a user would.
#include "platform/widgets/qt_user_interface.h"
#include "platform/widgets/save_dialog_advanced.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "zt_platform_widgets_tests";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the process: destroyed among the other statics at exit it takes down
    // input devices whose platform side has already gone. The other tests of this program make
    // it the same way, whichever runs first.
    if (!qApp) new QApplication(argc, argv);
    return *qApp;
}

// Runs act on the next modal dialog once it is shown.
void WhenShown(const std::string& shot, std::function<void(QWidget*)> act) {
    auto* timer = new QTimer(&App());
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, shot, act] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog || !dialog->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        const QPixmap picture = dialog->grab();
        EXPECT_FALSE(picture.isNull());
        if (const char* dir = std::getenv("ZT_SCREENSHOT_DIR"))
            picture.save(QString(dir) + "/" + QString::fromStdString(shot) + ".png");
        act(dialog);
    });
    timer->start();
}

QPushButton* ButtonNamed(QWidget* dialog, const QString& text) {
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

class QtUi : public ::testing::Test {
protected:
    void SetUp() override { App(); }
    TQtUserInterface ui;
};

}  // namespace

TEST_F(QtUi, MessageBoxShowsTheTextAndButtonsAndAnswersTheButtonPressed) {
    QString shownText, shownTitle;
    QStringList buttons;
    WhenShown("message_confirmation", [&](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        ASSERT_NE(box, nullptr);
        shownText = box->text();
        shownTitle = box->windowTitle();
        for (QAbstractButton* b : box->buttons()) buttons << b->text();
        ButtonNamed(dialog, "&No")->click();
    });
    EXPECT_EQ(ui.MessageDlg("There are unsaved files, do you really want to exit?", mtConfirmation, {mbYes, mbNo}), mrNo);
    EXPECT_EQ(shownText, "There are unsaved files, do you really want to exit?");
    EXPECT_EQ(shownTitle, "Confirm");
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{"&No", "&Yes"}));

    // Closing the box counts as its Cancel, or as No when it has none.
    WhenShown("message_warning", [](QWidget* dialog) { dialog->close(); });
    EXPECT_EQ(ui.MessageDlg("Couldnt Close Application correctly: Batch Thread is still Active!", mtWarning, {mbOK}), mrOk);
    WhenShown("message_yes_no_cancel", [](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
    EXPECT_EQ(ui.MessageDlg("Save?", mtConfirmation, {mbYes, mbNo, mbCancel}), mrCancel);
}

// A message quoting a name the person typed shows that name as typed, never as markup.
TEST_F(QtUi, MessageBoxesShowTheirTextAsPlainText) {
    Qt::TextFormat format = Qt::AutoText;
    QString shownText;
    WhenShown("message_error", [&](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        ASSERT_NE(box, nullptr);
        format = box->textFormat();
        shownText = box->text();
        dialog->close();
    });
    ui.MessageDlg("Cannot write the album \"<b>Trip</b> & more\".", mtError, {mbOK});
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(shownText, "Cannot write the album \"<b>Trip</b> & more\".");
}

// The window manager draws the title between its icon and its buttons: a box with a short
// message is still wide enough for the whole title ("No Default Printer" lost the middle of
// "Information").
TEST_F(QtUi, ABoxWithAShortMessageHasRoomForItsWholeTitle) {
    struct Case {
        const char* text;
        TMsgDlgType type;
        const char* caption;
    };
    for (const Case& c : {Case{"No Default Printer", mtInformation, ""}, Case{"Done.", mtWarning, ""},
                          Case{"Ok?", mtConfirmation, "Rotate Marked Files of the current folder"}}) {
        int width = 0, titleWidth = 0;
        WhenShown("message_short", [&](QWidget* dialog) {
            width = dialog->width();
            titleWidth = dialog->fontMetrics().horizontalAdvance(dialog->windowTitle());
            dialog->close();
        });
        ui.MessageDlg(c.text, c.type, {mbOK}, c.caption);
        // Room for the title and about 120 pixels of the frame's icon, buttons and margins.
        EXPECT_GE(width, titleWidth + 120) << c.text;
    }
}

// A box or query asked while one of the program's non-modal windows is active opens over
// that window: with the main window as its parent a window manager may stack it behind a
// window that stays on top, and the program looks frozen.
TEST_F(QtUi, BoxesAndQueriesRaisedFromAnActiveNonModalWindowAreParentedToIt) {
    QWidget main;
    main.setWindowTitle("main");
    main.show();
    ui.SetParent(&main);
    struct Case {
        const char* name;
        Qt::WindowFlags flags;
    };
    for (const Case& c : {Case{"stays on top", Qt::Dialog | Qt::WindowStaysOnTopHint}, Case{"floating", Qt::Tool},
                          Case{"plain dialog", Qt::Dialog}}) {
        SCOPED_TRACE(c.name);
        QWidget window(&main, c.flags);
        window.resize(200, 100);
        window.show();
        window.activateWindow();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::activeWindow(), &window);
        const bool onTop = c.flags & Qt::WindowStaysOnTopHint;
        QWidget* boxParent = nullptr;
        bool boxOnTop = false;
        WhenShown("message_over_window", [&](QWidget* dialog) {
            boxParent = dialog->parentWidget();
            boxOnTop = dialog->windowFlags() & Qt::WindowStaysOnTopHint;
            ButtonNamed(dialog, "OK")->click();
        });
        ui.MessageDlg("Select a texture first from textures dialog", mtInformation, {mbOK});
        EXPECT_EQ(boxParent, &window);
        EXPECT_EQ(boxOnTop, onTop);
        TValueQuery q;
        q.Caption = "Apply Feather";
        q.Values = {{"", 0.5, 100, 0.5, 1}};
        // The user goes back to the window and asks again.
        window.activateWindow();
        QApplication::processEvents();
        boxParent = nullptr;
        WhenShown("query_over_window", [&](QWidget* dialog) {
            boxParent = dialog->parentWidget();
            static_cast<QDialog*>(dialog)->reject();
        });
        ui.QueryValues(q);
        EXPECT_EQ(boxParent, &window);
    }
    // With the main window active, the main window is the parent.
    main.activateWindow();
    QApplication::processEvents();
    QWidget* boxParent = nullptr;
    WhenShown("message_over_main", [&](QWidget* dialog) {
        boxParent = dialog->parentWidget();
        ButtonNamed(dialog, "OK")->click();
    });
    ui.MessageDlg("Done", mtInformation, {mbOK});
    EXPECT_EQ(boxParent, &main);
    ui.SetParent(nullptr);
}

TEST_F(QtUi, EnterPressesTheChosenDefaultButtonOrElseTheFirst) {
    struct Case { bool chosen; TModalResult expected; };
    for (const Case c : {Case{true, mrNo}, Case{false, mrYes}}) {
        WhenShown("message_default", [](QWidget* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            ASSERT_NE(box, nullptr);
            ASSERT_NE(box->defaultButton(), nullptr);
            box->defaultButton()->click();  // what Enter presses
        });
        const TModalResult result = c.chosen ? ui.MessageDlgDefault("Close without saving ?", mtConfirmation, {mbYes, mbNo}, mbNo)
                                             : ui.MessageDlg("Close without saving ?", mtConfirmation, {mbYes, mbNo});
        EXPECT_EQ(result, c.expected) << c.chosen;
    }
}

TEST_F(QtUi, TheGenericValueFormRefusesAValueOutsideItsRangeAndStaysOpen) {
    TValueQuery q;
    q.Caption = "Undo Buffer size for current project";
    q.Values = {{"", 1, 120, 1, 60}};
    QString refusal;
    bool stayedOpen = false;
    WhenShown("value_query_refused", [&](QWidget* dialog) {
        auto* spin = dialog->findChild<QDoubleSpinBox*>();
        ASSERT_NE(spin, nullptr);
        auto* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        for (const QString& typed : {QString("0"), QString("121")}) {
            WhenShown("value_query_refusal", [&](QWidget* box) {
                refusal = qobject_cast<QMessageBox*>(box)->text();
                static_cast<QDialog*>(box)->accept();
            });
            spin->findChild<QLineEdit*>()->setText(typed);
            ok->click();
            EXPECT_EQ(refusal, "\"" + typed + "\" is not a value from 1 to 120.");
            refusal.clear();
        }
        stayedOpen = dialog->isVisible();
        // Wide enough for its whole title.
        EXPECT_GT(dialog->width(), dialog->fontMetrics().horizontalAdvance(dialog->windowTitle()));
        spin->findChild<QLineEdit*>()->setText("120");  // the last value allowed
        ok->click();
    });
    EXPECT_TRUE(ui.QueryValues(q));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(q.Values[0].Value, 120);
}

TEST_F(QtUi, TheGenericValueFormShowsTheValuesAndReturnsTheEditedOnes) {
    TValueQuery q;
    q.Caption = "Grid Size X, Y:";
    q.Values = {{"X: (pixels)", 1, 1000, 1, 10}, {"Y: (pixels)", 0, 2, 0.25, 1.5}};
    q.Choices = {"one", "two"};
    q.ChoiceIndex = 0;
    q.HasText = true;
    q.TextPrompt = "Name:";
    q.Text = "abc";
    WhenShown("value_query", [](QWidget* dialog) {
        auto spins = dialog->findChildren<QDoubleSpinBox*>();
        ASSERT_EQ(spins.size(), 2);
        EXPECT_EQ(spins[1]->decimals(), 2);
        spins[0]->setValue(2000);  // clamped to the range
        spins[1]->setValue(0.75);
        dialog->findChild<QComboBox*>()->setCurrentIndex(1);
        dialog->findChild<QLineEdit*>()->setText("xyz");
        ButtonNamed(dialog, "&OK") ? ButtonNamed(dialog, "&OK")->click() : static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_TRUE(ui.QueryValues(q));
    EXPECT_EQ(q.Values[0].Value, 1000);
    EXPECT_EQ(q.Values[1].Value, 0.75);
    EXPECT_EQ(q.ChoiceIndex, 1);
    EXPECT_EQ(q.Text, "xyz");

    WhenShown("value_query_cancel", [](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
    EXPECT_FALSE(ui.QueryValues(q));
    EXPECT_EQ(q.Text, "xyz");

    // A caller's own form is shown instead of the generic one.
    bool ownForm = false;
    EXPECT_TRUE(ui.QueryValues(q, [&](TValueQuery&) { return ownForm = true; }));
    EXPECT_TRUE(ownForm);
}

TEST_F(QtUi, FileDialogsTakeTheFilterAndReportTheChoice) {
    const QString folder = QDir::tempPath();
    TFileDialog save;
    save.Title = "Save Object";
    save.Filter = "Zarvo objects|*.obf|Selections|*.bmp";
    save.FilterIndex = 2;
    save.DefaultExt = ".bmp";
    save.InitialDir = folder.toStdString();
    QStringList filters;
    QString selected;
    WhenShown("save_dialog", [&](QWidget* dialog) {
        auto* box = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(box, nullptr);
        filters = box->nameFilters();
        selected = box->selectedNameFilter();
        box->selectFile("zt-seam-test");
        static_cast<QDialog*>(box)->accept();  // QFileDialog::accept, as the Save button does
    });
    ASSERT_TRUE(ui.SaveFileDialog(save));
    EXPECT_EQ(filters, (QStringList{"Zarvo objects (*.obf)", "Selections (*.bmp)"}));
    EXPECT_EQ(selected, "Selections (*.bmp)");
    EXPECT_EQ(save.FileName, (folder + "/zt-seam-test.bmp").toStdString());
    EXPECT_EQ(save.FilterIndex, 2);

    // With options to offer, the dialog has "Advanced..", which is not the button Enter
    // presses and hands over the name typed so far with the chosen type's extension.
    std::vector<std::string> advanced;
    auto handler = std::make_unique<TSaveDialogAdvanced>([&](const std::string& name) { advanced.push_back(name); });
    save.Filter = "JPEG (JPG)|*.jpg|Portable Network Graphics (PNG)|*.png";
    save.FilterIndex = 1;
    WhenShown("save_dialog_advanced", [&](QWidget* dialog) {
        auto* box = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(box, nullptr);
        auto* button = box->findChild<QPushButton*>("AdvancedButton");
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), "Advanced..");
        EXPECT_FALSE(button->autoDefault() || button->isDefault());
        auto* name = box->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText("holiday");
        button->click();
        name->setText("holiday.png");
        button->click();
        static_cast<QDialog*>(box)->reject();
    });
    EXPECT_FALSE(ui.SaveFileDialog(save));
    EXPECT_EQ(advanced, (std::vector<std::string>{(folder + "/holiday.jpg").toStdString(),
                                                  (folder + "/holiday.png").toStdString()}));
    handler.reset();  // without a handler there is no button
    WhenShown("save_dialog_plain", [&](QWidget* dialog) {
        EXPECT_EQ(dialog->findChild<QPushButton*>("AdvancedButton"), nullptr);
        static_cast<QDialog*>(dialog)->reject();
    });
    EXPECT_FALSE(ui.SaveFileDialog(save));

    TFileDialog open;
    open.Filter = "text files|*.txt";
    WhenShown("open_dialog_cancel", [](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
    EXPECT_FALSE(ui.OpenFileDialog(open));
    EXPECT_TRUE(open.Files.empty());
}
