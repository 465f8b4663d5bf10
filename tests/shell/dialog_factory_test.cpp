// The dialog factory: which classes are wired to the main window's two callbacks, that a
// stored dialog is handed back as it is, and what the callbacks do when a dialog closes and
// when it is shown.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <filesystem>

#include "scripted_dialogs.h"
#include "shell/dialog_factory.h"
#include "shell/editor_state.h"
#include "shell/main_window.h"
#include "commands/window/commands_area.h"
#include "shell/program_start.h"
#include "shell/services/app_paths.h"
#include "shell/single_instance.h"
#include "user_folders.h"
#include "started_window.h"
#include "window_snapshot.h"

namespace {

// The folders and scripted dialogs are members, so they exist before SetUp starts the editor.
// TearDown shuts the editor down before it frees the window, while both are still alive.
class DialogFactory : public ::testing::Test {
protected:
    void SetUp() override {
        window = StartTestWindow();
    }
    void TearDown() override {
        window->ShutDownEditor();
        window.reset();
    }
    // A form that asks for deletion on close is freed only when control returns to an event loop,
    // and the tests run none. The pending deletes are therefore delivered by hand, for all
    // objects, so a QPointer can be checked right afterwards.
    static void Close(QWidget* form) {
        form->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Installs listeners as the Filters/Effects dialog does; true when a close cleared them.
    void InstallHooks() {
        // An empty lambda is enough: the function object counts as set, and HooksCleared only asks
        // whether it still is.
        window->CommandsArea().DialogHooks.TextureChanged = [] {};
    }
    bool HooksCleared() const { return !window->CommandsArea().DialogHooks.TextureChanged; }

    TTestUserFolders folders;
    TScriptedDialogs dialogs;
    std::unique_ptr<TFormMain_Zarvo> window;
};

// Needs no editor window, so it uses no fixture. The loop compares the names as text, one position
// at a time, which makes the order part of the rule; a name outside the table gives null.
TEST(WiredDialogs, TheFifteenClassesInTheFactorysOrder) {
    const char* names[] = {"TCalendarform", "TForm17", "TForm20", "TForm23",  "TForm28",
                           "TForm33",       "TForm35", "TForm5",  "TForm8",   "TForm9",
                           "TForm31",       "TForm19", "TForm26", "TGroupLayersDlg", "TWebGalleryForm"};
    for (size_t i = 0; i < 15; ++i) EXPECT_STREQ(kWiredDialogClasses[i].Name, names[i]) << i;
    EXPECT_STREQ(FindWiredDialogClass("TForm26")->Caption, "Print Picture");
    EXPECT_EQ(FindWiredDialogClass("TForm17")->Calls, TDialogCallbacks::CloseOnly);
    EXPECT_EQ(FindWiredDialogClass("TForm8")->Calls, TDialogCallbacks::None);
    EXPECT_EQ(FindWiredDialogClass("TForm22"), nullptr);
}

TEST_F(DialogFactory, AStoredDialogComesBackAsItIsAndAFreshOneIsWired) {
    QPointer<QWidget> form = window->CommandsArea().GetDialogForm(nullptr, "TForm20");
    ASSERT_TRUE(form);
    // Passing a live form returns that same form, while the null passed above made a new one.
    EXPECT_EQ(window->CommandsArea().GetDialogForm(form, "TForm20"), form.data());
    auto* dialog = qobject_cast<TCallbackDialog*>(form.data());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->OnDialogClose && dialog->OnDialogShow);
    EXPECT_EQ(form->windowTitle().toStdString(), "Regulations");
    form->show();
    // Installed after the show and just before the close, so the check measures the close alone.
    InstallHooks();
    Close(form);
    EXPECT_TRUE(HooksCleared());
    EXPECT_FALSE(form);  // freed on close, so the next call makes a new one
}

// "TForm22" is missing from the table, and "TForm8" is listed with no callbacks. Both are still
// freed on close, but the listeners stay installed.
TEST_F(DialogFactory, AClassOutsideTheTableAndOneThatCallsNothingNeverCallBack) {
    for (const char* name : {"TForm22", "TForm8"}) {
        QPointer<QWidget> form = window->CommandsArea().GetDialogForm(nullptr, name);
        form->show();
        InstallHooks();
        Close(form);
        EXPECT_FALSE(HooksCleared()) << name;
        EXPECT_FALSE(form) << name;
    }
}

TEST_F(DialogFactory, TheCalendarsMemoComesBackNextTime) {
    // The holder is passed in and assigned back, so the same line serves both cases: it is empty
    // the first time and again after the close has freed the form.
    Calendarform = window->CommandsArea().GetDialogForm(Calendarform, "TCalendarform");
    Calendarform->show();
    Calendarform->findChild<QPlainTextEdit*>("Memo1")->setPlainText("first line\nsecond line");
    Close(Calendarform);
    EXPECT_FALSE(Calendarform);
    // Saving ends the last line with a line break, and loading must drop it again: the memo below
    // has no third, empty line.
    EXPECT_EQ(TTestUserFolders::ReadAll(WorkDir + "memo_object.txt"), "first line\nsecond line\n");
    Calendarform = window->CommandsArea().GetDialogForm(Calendarform, "TCalendarform");
    Calendarform->show();
    EXPECT_EQ(Calendarform->findChild<QPlainTextEdit*>("Memo1")->toPlainText().toStdString(),
              "first line\nsecond line");
    Close(Calendarform);
}

TEST_F(DialogFactory, TheWebAlbumBuilderOpensWithoutBlocking) {
    WebGalleryForm = window->CommandsArea().GetDialogForm(WebGalleryForm, "TWebGalleryForm");
    WebGalleryForm->show();
    EXPECT_TRUE(WebGalleryForm->isVisible());
    // Not modal, so show returns and the test can go on. The last check confirms that no scripted
    // dialog was used on the way.
    EXPECT_FALSE(WebGalleryForm->isModal());
    EXPECT_EQ(WebGalleryForm->windowTitle().toStdString(), "Zarvo Web Album Builder v. 1.6");
    Close(WebGalleryForm);
    EXPECT_TRUE(dialogs->Shown().empty());
}

}  // namespace
