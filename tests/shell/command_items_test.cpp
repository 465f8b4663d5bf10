// Items that run other menus' commands, in the started window: the object preview's pop-up,
// the project tabs' "Show Previews" and the home page item.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTest>
#include <QThread>
#include <QToolBar>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "editing/editor_helpers.h"
#include "editing/window/layers_window.h"
#include "platform/vcl_bitmap.h"
#include "shell/editor_state.h"
#include "shell/main_window.h"
#include "shell/services/settings_store.h"
#include "started_window_test.h"
#include "commands/window/commands_area.h"
#include "editing/window/objects_area.h"
#include "shell/canvas_view.h"
#include "shell/projects_area.h"
#include "tests/scoped_value.h"

namespace {

// Runs commands from the places that repeat them, such as pop-up menus, toolbar buttons, a label
// and menu bar items, and checks that the effect arrives in the window, dialog or outside program
// concerned. The started window, the scripted dialogs and the lookup of items by name come from
// the base fixture. Tests that need a picture show the window first and then open a small bitmap
// from disk. Layers window and preview setting are globals, so tests check or note their state
// before acting.
class CommandItems : public TStartedWindowTest {
protected:
    // Goes through a saved file and the editor's own file list, unlike a project made straight
    // from a bitmap. The pixels are left unset because no test here looks at them.
    void OpenPicture() {
        TBitmap bitmap;
        bitmap.SetPixelFormat(pf24bit);
        bitmap.SetSize(40, 30);
        bitmap.SaveToFile(pictures + "a.bmp");
        std::vector<std::string> list{pictures + "a.bmp"};
        window->OpenFileList(list);
        ASSERT_TRUE(PictureLoaded);
    }
    // Separators are left out but the order is kept, so comparing two menus also compares the
    // sequence of their items.
    static std::vector<std::string> Captions(QMenu* menu) {
        std::vector<std::string> out;
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) out.push_back(a->text().toStdString());
        return out;
    }
};

TEST_F(CommandItems, TheObjectPreviewOpensTheObjectMenusItemsOnlyWithAnObject) {
    window->show();
    OpenPicture();
    // Calls the click handler directly, because the refusal has to come from the handler itself
    // while there is no object.
    window->CommandsArea().Image2Click();
    EXPECT_FALSE(window->CommandsArea().PopupMenu_Object->isVisible()) << "no object yet";
    TBitmap object;
    object.SetPixelFormat(pf24bit);
    object.SetSize(8, 4);
    SaveObjectBitmap(object);
    // Qt reports a widget as visible only when its parents are shown too, which is why the test
    // shows the window before anything else.
    ASSERT_TRUE(window->ObjectsArea().Image2->isVisible());
    QTest::mouseClick(window->ObjectsArea().Image2, Qt::LeftButton);
    ASSERT_TRUE(window->CommandsArea().PopupMenu_Object->isVisible());
    EXPECT_EQ(Captions(window->CommandsArea().PopupMenu_Object), Captions(window->ObjectsArea().Oggetto1));
    // A copy runs its original: "Show Objects Repository" shows the repository.
    QAction* show = nullptr;
    // Searches the pop-up and not the object menu, so the item triggered below is the copy.
    for (QAction* a : window->CommandsArea().PopupMenu_Object->actions())
        if (a->text() == "Show Objects Repository") show = a;
    ASSERT_TRUE(show);
    EXPECT_TRUE(show->isEnabled());
    window->CommandsArea().PopupMenu_Object->hide();
    show->trigger();
    QWidget* repository = nullptr;
    // The repository is a window of its own, so it is looked for by title among the visible
    // top-level widgets.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == "Objects Repository") repository = w;
    ASSERT_TRUE(repository);
    repository->close();
}

TEST_F(CommandItems, TheProjectTabsMenuTurnsThePreviewsOffAndOn) {
    window->show();
    OpenPicture();
    ASSERT_TRUE(window->ProjectsArea().ProjectTabs);
    // The starting state is noted, not assumed. Two triggers must bring back both the flag and the
    // tab height, which also leaves the global as it was found.
    const bool start = ShowProjectPreviews;
    const int startHeight = window->ProjectsArea().ProjectTabs->height();
    // Emits the signal Qt sends for a context menu request, so no real right click on the tab bar
    // is needed.
    emit window->ProjectsArea().ProjectTabs->customContextMenuRequested(QPoint(5, 5));
    ASSERT_TRUE(window->CommandsArea().PopupMenu1->isVisible());
    EXPECT_EQ(Captions(window->CommandsArea().PopupMenu1), std::vector<std::string>{"Show Previews"});
    EXPECT_EQ(window->CommandsArea().ShowPreviews1->isChecked(), start);
    window->CommandsArea().PopupMenu1->hide();
    window->CommandsArea().ShowPreviews1->trigger();
    EXPECT_EQ(ShowProjectPreviews, !start);
    EXPECT_NE(window->ProjectsArea().ProjectTabs->height(), startHeight);
    window->CommandsArea().ShowPreviews1->trigger();
    EXPECT_EQ(ShowProjectPreviews, start);
    EXPECT_EQ(window->ProjectsArea().ProjectTabs->height(), startHeight);
}

TEST_F(CommandItems, ThePictureBarsLayerButtonsShowTheLayersWindowOnTheirPage) {
    window->show();
    OpenPicture();
    auto* images = window->findChild<QToolButton*>("SpeedButton23");
    auto* texts = window->findChild<QToolButton*>("SpeedButton33");
    ASSERT_TRUE(images && texts);
    EXPECT_EQ(images->toolTip().toStdString(), "Show Image Layers");
    EXPECT_EQ(texts->toolTip().toStdString(), "Show Text Layers");
    EXPECT_TRUE(images->isChecked()) << "down at start";
    texts->click();
    // Form22 is tested before it is used, since it can be null until the layers window has been
    // created. Page 0 holds the image layers and page 1 the text layers.
    ASSERT_TRUE(Form22 && Form22->isVisible());
    EXPECT_EQ(Form22->PageControl1->currentIndex(), 1);
    EXPECT_FALSE(images->isChecked());
    images->click();
    EXPECT_EQ(Form22->PageControl1->currentIndex(), 0);
}

TEST_F(CommandItems, TheHomePageItemSaysWhereToSetTheAddressWhileNoneIsStored) {
    QAction* home = Item("GotoZarvoTrelvaneHomePage1");
    ASSERT_TRUE(home);
    EXPECT_EQ(home->text().toStdString(), "Go to Zarvo Trelvane Home Page");
    // The answer is set before the trigger, because the message is shown and closed before trigger
    // returns.
    dialogs->Answer(mrOk);
    home->trigger();
    ASSERT_EQ(dialogs->Shown().size(), 1u);
    EXPECT_EQ(dialogs->Shown()[0].Text,
              "No home page address is set: store it as HomePage_Address in the section Options_General of the "
              "settings file.");
}

TEST_F(CommandItems, TheHomePageItemHandsTheStoredAddressToTheDesktopsOpener) {
    const std::string bin = folders.Root() + "bin";
    std::filesystem::create_directories(bin);
    const std::string log = folders.Root() + "opened";
    // The script writes each argument on a line of its own and appends. One line in the log
    // therefore proves a single call with the address as one argument, while a second call or a
    // split address would add lines.
    std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << log << "'\n";
    std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    {
        // Puts the test's folder at the front of PATH, so this xdg-open is found before the
        // desktop's own. The old value returns at the end of the block, which is why the wait for
        // the log is inside it.
        const zt_test::TScopedEnv path("PATH", bin + ":" + (std::getenv("PATH") ? std::getenv("PATH") : ""));
        // The address contains ? and &, which a shell would treat specially if it were passed on
        // unquoted.
        RegWriteString("Options_General", "HomePage_Address", "https://zarvo.example.org/home?a=1&b=2");
        Item("GotoZarvoTrelvaneHomePage1")->trigger();
        // The opener runs on its own: its line is there once written, not once the file exists.
        for (int i = 0; i < 250 && TTestUserFolders::ReadAll(log).empty(); ++i) QThread::msleep(20);
    }
    EXPECT_TRUE(dialogs->Shown().empty()) << "nothing to say with an address";
    EXPECT_EQ(TTestUserFolders::ReadAll(log), "https://zarvo.example.org/home?a=1&b=2\n");
}

TEST_F(CommandItems, TheCurrentLayerLabelOpensTheLayersMenuOfThePageItsButtonShows) {
    window->show();
    OpenPicture();
    // Without a layers window yet, the click on the label has to create it as well as open the
    // menu.
    ASSERT_FALSE(Form22);
    QTest::mouseClick(window->CanvasView().Label_layer, Qt::LeftButton);
    ASSERT_TRUE(Form22 && Form22->isVisible()) << "the menus' window is shown for them";
    EXPECT_TRUE(Form22->PopupMenu1->isVisible());
    EXPECT_FALSE(Form22->PopupMenu2->isVisible());
    // Hides the first menu, so that the later check sees only what the second click opened.
    Form22->PopupMenu1->hide();
    window->findChild<QToolButton*>("SpeedButton33")->click();  // the text page
    QTest::mouseClick(window->CanvasView().Label_layer, Qt::LeftButton);
    EXPECT_TRUE(Form22->PopupMenu2->isVisible());
    EXPECT_FALSE(Form22->PopupMenu1->isVisible());
    Form22->PopupMenu2->hide();
}

TEST_F(CommandItems, ThePollItemSaysWhereToSetTheAddressWhileNoneIsStored) {
    QAction* poll = Item("TakethePoll1");
    ASSERT_TRUE(poll);
    EXPECT_EQ(poll->text().toStdString(), "Take the Poll");
    dialogs->Answer(mrOk);
    poll->trigger();
    EXPECT_EQ(dialogs->MessageTexts(),
              std::vector<std::string>{"No poll page address is set: store it as Poll_Address in the section "
                                       "Options_General of the settings file."});
}

// The hints of the dialog items, and the correction bar's buttons for the dialogs.
TEST_F(CommandItems, DialogItemsCarryTheirHintsAndTheCorrectionBarOpensThem) {
    struct Hint {
        const char* menu;
        const char* submenu;  // empty: the item is on the menu itself
        const char* caption;
        const char* hint;
    };
    // Compares captions without their & shortcut marks. A null menu gives an empty list and so a
    // null result, which lets a failed submenu lookup end in the assertion below and not in a
    // crash.
    const auto find = [](QMenu* menu, const QString& text) -> QAction* {
        for (QAction* a : menu ? menu->actions() : QList<QAction*>())
            if (a->text().remove('&') == text) return a;
        return nullptr;
    };
    // Unsharp Mask is listed twice because it is reached through two menus, and both ways must
    // show the same hint.
    for (const Hint h : {Hint{"Exposure", "", "Curves..", "Curves Correction"},
                         Hint{"Color", "", "Color Balance - RGB..", "RGB Balance"},
                         Hint{"Filters", "Sharpen , Blur", "Unsharp Mask..", "Unsharp Mask"},
                         Hint{"Noise/Sharpness", "", "Unsharp Mask..", "Unsharp Mask"},
                         Hint{"Filters", "Color", "Sepia..", "Apply Sepia Filter"}}) {
        SCOPED_TRACE(h.caption);
        QAction* top = nullptr;
        for (QAction* a : window->menuBar()->actions())
            if (a->menu() && a->menu()->title().remove('&') == h.menu) top = a;
        ASSERT_TRUE(top);
        // An empty submenu name is recognised by its first character being the terminator; the
        // item is then sought on the top menu itself.
        QMenu* menu = *h.submenu ? (find(top->menu(), h.submenu) ? find(top->menu(), h.submenu)->menu() : nullptr)
                                 : top->menu();
        QAction* item = find(menu, h.caption);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->toolTip().toStdString(), h.hint);
        // Qt derives a tool tip from the caption when none is set but leaves the status tip empty,
        // so this check shows that the hint was really given.
        EXPECT_EQ(item->statusTip().toStdString(), h.hint);
    }
    struct Button {
        const char* name;
        const char* text;
        const char* hint;
    };
    const QList<QAction*> bar = window->ToolBar_MenuEdit->actions();
    for (const Button b : {Button{"HistogramStretch1", "Histogram Stretch..", "Stretch Histogram manually"},
                           Button{"HueSaturation1", "Hue / Saturation..", "Hue / Saturation.."},
                           Button{"Curves1", "Curves..", "Curves Correction"}}) {
        SCOPED_TRACE(b.name);
        QAction* a = Item(b.name);
        // The action must sit on the correction bar itself, since widgetForAction returns null for
        // an action the bar does not hold.
        ASSERT_TRUE(a && bar.contains(a));
        auto* button = qobject_cast<QToolButton*>(window->ToolBar_MenuEdit->widgetForAction(a));
        ASSERT_TRUE(button);
        EXPECT_EQ(button->text().toStdString(), b.text);
        EXPECT_EQ(button->toolTip().toStdString(), b.hint);
    }
}

}  // namespace
