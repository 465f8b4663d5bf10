// Help > "About..": the splash window with the credits, closed by a click on its picture,
// opening the maker's address from the small one, and replacing a splash still up.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QThread>
#include <filesystem>
#include <fstream>

#include "commands/window/about_form.h"
#include "scripted_dialogs.h"
#include "shell/main_window.h"
#include "shell/projects_area.h"
#include "started_window.h"
#include "user_folders.h"
#include "window_snapshot.h"

namespace fs = std::filesystem;

namespace {

// Opens the about box from the menu of a real main window and follows it through Form12, a global
// pointer that becomes null once the box is destroyed. Click sends a press and a release straight
// to a widget, so no real mouse is needed. The fixture puts a small script named xdg-open first in
// PATH, which turns the opening of an address into a file the test can read. Closing may leave the
// deletion to a later event, so the tests run those events before they check Form12.
void Click(QWidget* widget) {
    const QPointF at(4, 4);
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
}

class AboutBox : public ::testing::Test {
protected:
    void SetUp() override {
        bin = folders.Root() + "bin";
        fs::create_directories(bin);
        // Copied into a string at once, because the text getenv points to may change with the
        // setenv below.
        savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        // The test's folder goes first so that its xdg-open is found before a real one; the old
        // folders stay reachable for other programs.
        setenv("PATH", (bin + ":" + savedPath).c_str(), 1);
        // A stand-in for the desktop's opener that records what it was asked to open.
        std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << folders.Root() << "opened'\n";
        // Without the execute permission the script would be passed over in the search through
        // PATH.
        fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
        window = StartTestWindow();
    }
    void TearDown() override {
        // A test that stopped at a failed assertion can leave the box up, so it is removed before
        // the main window goes.
        if (Form12) delete Form12.data();
        StopTestWindow(window);
        setenv("PATH", savedPath.c_str(), 1);
    }
    TTestUserFolders folders;
    TScriptedDialogs dialogs;
    std::unique_ptr<TFormMain_Zarvo> window;
    std::string bin, savedPath;
};

TEST_F(AboutBox, AboutFollowsVersionAndShowsTheCredits) {
    QAction* about = window->findChild<QAction*>("About1");
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->text().toStdString(), "About..");
    QMenu* help = nullptr;
    for (QAction* menu : window->menuBar()->actions())
        if (menu->menu() && menu->menu()->actions().contains(about)) help = menu->menu();
    ASSERT_NE(help, nullptr);
    const auto items = help->actions();
    // The two items must be direct neighbours in the menu, with no separator between them.
    EXPECT_EQ(items.indexOf(about), items.indexOf(window->ProjectsArea().Version1) + 1);

    about->trigger();
    ASSERT_TRUE(Form12);
    TForm12& form = *Form12;
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.isModal());
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form.size(), QSize(595, 282));
    EXPECT_EQ(form.Label_version->text().toStdString(), "6.0.11");
    EXPECT_EQ(form.Label_version->pos(), QPoint(243, 25));
    EXPECT_TRUE(form.Panel2->isVisible());
    EXPECT_EQ(form.Panel2->width(), 173);
    EXPECT_TRUE(form.Memo1->isReadOnly());
    const std::string review = ZT_REVIEW_DIR;
    EXPECT_FALSE(SaveWindowPng(form, review + "/about_box.png").isNull());

    // The small picture opens the maker's address and keeps the box; the large one closes it.
    Click(form.Image2);
    QApplication::processEvents();
    ASSERT_TRUE(Form12);
    // The opener is a process of its own, so its file appears some time after the click. The wait
    // ends after 100 rounds of 20 ms, about 2 seconds.
    for (int i = 0; i < 100 && !fs::exists(folders.Root() + "opened"); ++i) QThread::msleep(20);
    EXPECT_EQ(TTestUserFolders::ReadAll(folders.Root() + "opened"), std::string(kMakerAddress) + "\n");
    Click(Form12->Image1);
    QApplication::processEvents();
    // processEvents alone need not carry out a deferred deletion, so such events are sent
    // explicitly before the pointer is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(Form12);
}

TEST_F(AboutBox, AboutReplacesASplashStillUp) {
    ShowSplash();
    ASSERT_TRUE(Form12);
    ShowLoadingInfo("Loading file formats...");
    EXPECT_EQ(Form12->Lab_LoadingInfos->text().toStdString(), "Loading file formats...");
    EXPECT_FALSE(Form12->Panel2->isVisible());
    const std::string review = ZT_REVIEW_DIR;
    EXPECT_FALSE(SaveWindowPng(*Form12, review + "/splash.png").isNull());
    // A second pointer to the old window is needed, since Form12 points to the new one after the
    // trigger.
    QPointer<TForm12> splash = Form12;
    window->findChild<QAction*>("About1")->trigger();
    // No events are run in between, so the splash has to be destroyed within the command itself.
    EXPECT_FALSE(splash) << "the splash is gone";
    ASSERT_TRUE(Form12);
    EXPECT_TRUE(Form12->Panel2->isVisible());
    CloseSplash();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(Form12);
    // With no box up the call must do nothing.
    ShowLoadingInfo("nothing to show it on");
}

}  // namespace
