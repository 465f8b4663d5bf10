// The floating tool windows: restored where they stood (kept reachable on the screen), held
// in the anchor strip while anchored, their visible flags kept by closing and showing.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>
#include <QWindow>
#include <QPainter>
#include <QScreen>

#include "scripted_dialogs.h"
#include "shell/editor_state.h"
#include "shell/floating_windows.h"
#include "shell/projects_area.h"
#include "shell/raw_import_form.h"
#include "commands/window/adjustment_dialog.h"
#include "commands/window/commands_area.h"
#include "commands/window/quick_fix_frame.h"
#include "shell/colors_area.h"
#include <QLayout>
#include <QPushButton>
#include "shell/main_window.h"
#include "editing/window/objects_area.h"
#include "editing/window/tools_area.h"
#include "shell/canvas_view.h"
#include "shell/floating_area.h"
#include "shell/program_start.h"
#include "shell/services/app_paths.h"
#include "shell/services/settings_store.h"
#include "shell/single_instance.h"
#include "started_window.h"
#include "user_folders.h"

namespace {

class FloatingWindows : public ::testing::Test {
protected:
    void Start() {
        window = StartTestWindow();
        window->setWindowState(Qt::WindowNoState);
        window->setGeometry(0, 0, 780, 560);
        window->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        ProjectCount = 0;
        if (window) window->ShutDownEditor();
        window.reset();
    }
    TFloatingWindow* W(TFloatingWindowKind kind) { return window->FloatingArea().FloatingWindow(kind); }

    TTestUserFolders folders;
    TScriptedDialogs dialogs;
    std::unique_ptr<TFormMain_Zarvo> window;
};

TEST_F(FloatingWindows, UnanchoredWindowsComeBackKeptReachableOnTheScreen) {
    RegWriteBool("Options_Layout", "FloatingWindows_Anchor", false);
    RegWriteInteger("TRollUp", "xpos", 790);  // beyond the 800-pixel screen's right edge - 60
    RegWriteInteger("TRollUp", "ypos", 0);
    RegWriteInteger("TForm22", "xpos", 120);
    RegWriteInteger("TForm22", "ypos", 90);
    Start();
    EXPECT_FALSE(window->FloatingArea().Menu_AnchorFloatingWindows1->isChecked());
    window->FloatingArea().ShowFloatingWindow(TFloatingWindowKind::Tools, TShowWindow::Show, TRestorePosition::Restore);
    window->FloatingArea().ShowFloatingWindow(TFloatingWindowKind::Layers, TShowWindow::Show,
                                              TRestorePosition::Restore);
    TFloatingWindow* tools = W(TFloatingWindowKind::Tools);
    ASSERT_TRUE(tools);
    EXPECT_TRUE(tools->isWindow());
    EXPECT_TRUE(tools->windowFlags() & Qt::Tool);
    EXPECT_EQ(tools->windowTitle().toStdString(), "Tools");
    EXPECT_EQ(tools->pos(), QPoint(800 - tools->width() / 2, 1));
    EXPECT_EQ(W(TFloatingWindowKind::Layers)->pos(), QPoint(120, 90));
    EXPECT_EQ(window->Settings.PanelContainerW, 1);  // no strip while not anchored

    // For review: the main window with its floating windows where they were restored.
    QImage image(900, 620, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawImage(window->pos(), window->grab().toImage());
    for (TFloatingWindow* f : {tools, W(TFloatingWindowKind::Layers)}) {
        painter.fillRect(QRect(f->pos() - QPoint(0, 18), QSize(f->width(), 18)), QColor(60, 80, 120));
        painter.setPen(Qt::white);
        painter.drawText(f->pos() + QPoint(4, -5), f->windowTitle());
        painter.drawImage(f->pos(), f->grab().toImage());
    }
    painter.end();
    image.save(QString(ZT_REVIEW_DIR) + "/floating_windows_restored.png");
}

TEST_F(FloatingWindows, AnchoredWindowsStayInTheStripAndTurningTheAnchorOffCollapsesIt) {
    RegWriteInteger("TRollUp", "xpos", 10);
    RegWriteInteger("TRollUp", "ypos", 300);
    Start();
    EXPECT_TRUE(window->FloatingArea().Menu_AnchorFloatingWindows1->isChecked());
    window->FloatingArea().ShowFloatingWindow(TFloatingWindowKind::Tools, TShowWindow::Show, TRestorePosition::Restore);
    TFloatingWindow* tools = W(TFloatingWindowKind::Tools);
    EXPECT_EQ(window->Settings.PanelContainerW, static_cast<int>(std::lround(tools->width() * 1.01)));
    const TRect strip = window->FloatingArea().AnchorStripRect();
    EXPECT_EQ(tools->x(), strip.Left);  // dragged left of the strip: back on its left edge
    EXPECT_GE(tools->y(), strip.Top);
    EXPECT_LE(tools->y() + tools->height(), strip.Bottom);
    tools->move(strip.Left - 200, strip.Top + 5);  // a drag is held too
    EXPECT_EQ(tools->x(), strip.Left);
    // The strip is room of its own: the canvas ends left of it, so the windows cover no picture.
    QApplication::processEvents();
    const QWidget* canvas = window->CanvasView().Panel_PicBackground;
    EXPECT_LE(canvas->mapToGlobal(QPoint(canvas->width(), 0)).x(), strip.Left);
    EXPECT_GT(canvas->width(), 0);

    window->FloatingArea().Menu_AnchorFloatingWindows1->trigger();
    EXPECT_FALSE(window->Settings.FloatingWindowsAnchor);
    EXPECT_EQ(window->Settings.PanelContainerW, 1);
    tools->move(20, 30);
    EXPECT_EQ(tools->pos(), QPoint(20, 30));
    // Without the anchor the canvas has the whole width again.
    QApplication::processEvents();
    EXPECT_EQ(
        window->CanvasView()
            .Panel_PicBackground->mapTo(window.get(), QPoint(window->CanvasView().Panel_PicBackground->width(), 0))
            .x(),
        window->centralWidget()->mapTo(window.get(), QPoint(window->centralWidget()->width(), 0)).x());
}

// The strip's width follows the Tools window alone: the Layers window, shown or closed by its
// item or its frame, takes no room from the canvas and gives none back, with or without the
// Tools window.
TEST_F(FloatingWindows, ShowingOrClosingTheLayersWindowLeavesTheCanvasWidthToTheToolsStrip) {
    Start();
    const auto canvasWidth = [&] {
        QApplication::processEvents();
        return window->CanvasView().Panel_PicBackground->width();
    };
    const int whole = canvasWidth();
    window->FloatingArea().LayersWindow1->trigger();
    ASSERT_TRUE(W(TFloatingWindowKind::Layers) && W(TFloatingWindowKind::Layers)->isVisible());
    EXPECT_EQ(window->Settings.PanelContainerW, 1);  // no Tools window: no strip
    EXPECT_EQ(canvasWidth(), whole);
    W(TFloatingWindowKind::Layers)->close();
    EXPECT_EQ(canvasWidth(), whole);

    window->FloatingArea().ToolsWindow1->trigger();
    TFloatingWindow* tools = W(TFloatingWindowKind::Tools);
    ASSERT_TRUE(tools && tools->isVisible());
    const int strip = static_cast<int>(std::lround(tools->width() * 1.01));
    EXPECT_EQ(window->Settings.PanelContainerW, strip);
    const int besideTools = canvasWidth();
    EXPECT_EQ(besideTools, whole - strip);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "closed by its item" : "closed by its frame");
        window->FloatingArea().LayersWindow1->trigger();
        ASSERT_TRUE(W(TFloatingWindowKind::Layers)->isVisible());
        EXPECT_EQ(canvasWidth(), besideTools);
        if (round == 0)
            window->FloatingArea().LayersWindow1->trigger();
        else W(TFloatingWindowKind::Layers)->close();
        EXPECT_FALSE(W(TFloatingWindowKind::Layers)->isVisible());
        EXPECT_EQ(window->Settings.PanelContainerW, strip);
        EXPECT_EQ(canvasWidth(), besideTools);
    }
    // A hidden Tools window still exists: its strip stays until the anchor is turned off.
    window->FloatingArea().ToolsWindow1->trigger();
    EXPECT_FALSE(tools->isVisible());
    EXPECT_EQ(window->Settings.PanelContainerW, strip);
    EXPECT_EQ(canvasWidth(), besideTools);
}

// Where the screen has no room to move it clear, the Tools window is only raised: the window
// manager ranks a raised window above others only within its layer, so every palette must be
// in the layer of windows kept on top, as the Layers window is.
TEST_F(FloatingWindows, EveryPaletteStaysOnTopSoARaisedToolsWindowComesAboveTheLayersWindow) {
    RegWriteBool("Options_Layout", "FloatingWindows_Anchor", false);
    Start();
    for (TFloatingWindowKind kind : {TFloatingWindowKind::Tools, TFloatingWindowKind::Layers,
                                     TFloatingWindowKind::Histogram, TFloatingWindowKind::Gradients,
                                     TFloatingWindowKind::Texture}) {
        window->FloatingArea().ShowFloatingWindow(kind, TShowWindow::Show, TRestorePosition::Restore);
        QApplication::processEvents();
        TFloatingWindow* form = W(kind);
        ASSERT_TRUE(form) << FloatingWindowCaption(kind);
        EXPECT_TRUE(form->isWindow()) << FloatingWindowCaption(kind);
        EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) << FloatingWindowCaption(kind);
    }
}

// Choosing a tool shows its options: a Tools window that the Layers window was shown over
// comes out from under it.
TEST_F(FloatingWindows, ChoosingAToolBringsTheToolsWindowOutFromUnderTheLayersWindow) {
    RegWriteBool("Options_Layout", "FloatingWindows_Anchor", false);
    RegWriteInteger("TRollUp", "xpos", 320);
    RegWriteInteger("TRollUp", "ypos", 60);
    RegWriteInteger("TForm22", "xpos", 300);
    RegWriteInteger("TForm22", "ypos", 40);
    Start();
    window->FloatingArea().ShowFloatingWindow(TFloatingWindowKind::Tools, TShowWindow::Show, TRestorePosition::Restore);
    window->FloatingArea().ShowFloatingWindow(TFloatingWindowKind::Layers, TShowWindow::Show,
                                              TRestorePosition::Restore);
    QApplication::processEvents();
    TFloatingWindow* tools = W(TFloatingWindowKind::Tools);
    TFloatingWindow* layers = W(TFloatingWindowKind::Layers);
    ASSERT_TRUE(tools && layers);
    ASSERT_TRUE(tools->frameGeometry().intersects(layers->frameGeometry())) << "the Layers window shown over it";
    window->ToolsArea().SelectTool(20);
    QApplication::processEvents();
    EXPECT_FALSE(tools->frameGeometry().intersects(layers->frameGeometry()));
    EXPECT_EQ(layers->pos(), QPoint(300, 40));
}

TEST_F(FloatingWindows, ToolsOpenedOverTheLayersWindowMovesBesideIt) {
    // Remembered places where the Layers window would cover the Tools window.
    RegWriteBool("Options_Layout", "FloatingWindows_Anchor", false);
    RegWriteInteger("TForm22", "xpos", 300);
    RegWriteInteger("TForm22", "ypos", 40);
    RegWriteInteger("TRollUp", "xpos", 320);
    RegWriteInteger("TRollUp", "ypos", 60);
    Start();
    window->FloatingArea().LayersWindow1->trigger();
    window->FloatingArea().ToolsWindow1->trigger();
    QApplication::processEvents();
    TFloatingWindow* tools = W(TFloatingWindowKind::Tools);
    TFloatingWindow* layers = W(TFloatingWindowKind::Layers);
    ASSERT_TRUE(tools && layers);
    ASSERT_TRUE(tools->isVisible() && layers->isVisible());
    EXPECT_EQ(layers->pos(), QPoint(300, 40));
    EXPECT_FALSE(tools->frameGeometry().intersects(layers->frameGeometry()))
        << "Tools at " << tools->x() << ", " << tools->y() << "; Layers " << layers->x() << ", " << layers->y()
        << " to " << layers->frameGeometry().bottom();
    EXPECT_TRUE(tools->screen()->availableGeometry().contains(tools->frameGeometry()));

    // The same at start, where the Tools window shows first and the Layers window after it.
    window->FloatingArea().HideFloatingWindows();
    RegWriteInteger("TRollUp", "xpos", 320);
    RegWriteInteger("TRollUp", "ypos", 60);
    window->Settings.ToolsWindowVisible = window->Settings.LayersWindowVisible = true;
    window->FloatingArea().ShowStartupFloatingWindows();
    QApplication::processEvents();
    ASSERT_TRUE(tools->isVisible() && layers->isVisible());
    EXPECT_FALSE(tools->frameGeometry().intersects(layers->frameGeometry()));
}

// Tools (F9), Layers (F6), Gradients (F4) and Texture (F8), each remembered where it would
// cover the others or run past the screen's bottom right corner, shown by their keys: none
// covers another and each lies wholly on the screen.
TEST_F(FloatingWindows, PalettesShownByTheirKeysLandClearOfEachOtherAndOnTheScreen) {
    RegWriteBool("Options_Layout", "FloatingWindows_Anchor", false);
    for (const char* section : {"TRollUp", "TForm22", "Tgradientform", "TFormTexture"}) {
        RegWriteInteger(section, "xpos", 700);
        RegWriteInteger(section, "ypos", 500);
    }
    Start();
    TBitmap picture;
    picture.SetPixelFormat(pf24bit);
    picture.SetSize(300, 200);
    window->ProjectsArea().NewProjectFromBitmap(picture);
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const std::pair<Qt::Key, TFloatingWindowKind> keys[] = {{Qt::Key_F9, TFloatingWindowKind::Tools},
                                                            {Qt::Key_F6, TFloatingWindowKind::Layers},
                                                            {Qt::Key_F4, TFloatingWindowKind::Gradients},
                                                            {Qt::Key_F8, TFloatingWindowKind::Texture}};
    std::vector<TFloatingWindow*> shown;
    for (const auto& [key, kind] : keys) {
        // Pressed where the person is: a palette shown before may be the active window.
        QWidget* active = QApplication::activeWindow();
        QTest::keyClick(active ? active : window.get(), key);
        QApplication::processEvents();
        TFloatingWindow* form = W(kind);
        ASSERT_TRUE(form && form->isVisible()) << form;
        shown.push_back(form);
        for (const TFloatingWindow* f : shown) {
            const QRect place = f->frameGeometry();
            EXPECT_TRUE(f->screen()->availableGeometry().contains(place))
                << f->windowTitle().toStdString() << " at " << place.x() << ", " << place.y() << ", "
                << place.width() << " x " << place.height();
            for (const TFloatingWindow* g : shown)
                if (g != f)
                    EXPECT_FALSE(place.intersects(g->frameGeometry()))
                        << f->windowTitle().toStdString() << " over " << g->windowTitle().toStdString();
        }
    }
    window->FloatingArea().HideFloatingWindows();
    ProjectCount = 0;
}

TEST_F(FloatingWindows, ClosingRecordsThePlaceAndClearsTheFlagOnlyWithAProjectOpen) {
    RegWriteBool("Options_Layout", "FloatingWindows_Anchor", false);
    RegWriteBool("Options_Layout", "FloatingWindows_Visible_Histogram", true);
    RegWriteBool("Options_Layout", "FloatingWindows_Visible_Gradients", true);
    Start();
    window->FloatingArea().ShowStartupFloatingWindows();
    EXPECT_TRUE(W(TFloatingWindowKind::Histogram) && W(TFloatingWindowKind::Histogram)->isVisible());
    EXPECT_TRUE(W(TFloatingWindowKind::Gradients) && W(TFloatingWindowKind::Gradients)->isVisible());
    EXPECT_FALSE(W(TFloatingWindowKind::Tools));

    W(TFloatingWindowKind::Histogram)->move(150, 160);
    W(TFloatingWindowKind::Histogram)->close();  // no project open: the flag stays
    EXPECT_TRUE(window->Settings.HistogramWindowVisible);
    EXPECT_EQ(RegReadInteger("THistogram_Form", "xpos", 0), 150);
    EXPECT_EQ(RegReadInteger("THistogram_Form", "ypos", 0), 160);
    ProjectCount = 1;
    W(TFloatingWindowKind::Gradients)->close();
    EXPECT_FALSE(window->Settings.GradientsWindowVisible);
    window->ShutDownEditor();
    EXPECT_TRUE(RegReadBool("Options_Layout", "FloatingWindows_Visible_Histogram", false));
    EXPECT_FALSE(RegReadBool("Options_Layout", "FloatingWindows_Visible_Gradients", true));
    window->FloatingArea().HideFloatingWindows();
}

struct TViewWindowItem {
    const char* Name;
    const char* Caption;
    Qt::Key Key;
    TFloatingWindowKind Kind;
};

constexpr TViewWindowItem kViewWindowItems[] = {
    {"ToolsWindow1", "Tools Options", Qt::Key_F9, TFloatingWindowKind::Tools},
    {"LayersWindow1", "Layers", Qt::Key_F6, TFloatingWindowKind::Layers},
    {"Histogram1", "Histogram", Qt::Key_F5, TFloatingWindowKind::Histogram},
    {"Textures1", "Textures", Qt::Key_F8, TFloatingWindowKind::Texture},
    {"MenuGradienti1", "Gradients", Qt::Key_F4, TFloatingWindowKind::Gradients},
};

QMenu* ViewMenu(TFormMain_Zarvo& window) {
    for (QAction* a : window.menuBar()->actions())
        if (a->menu() && a->text() == "&View") return a->menu();
    return nullptr;
}

TEST_F(FloatingWindows, EachViewItemTogglesItsWindowAndItsCheckFollowsTheWindow) {
    RegWriteBool("Options_Layout", "FloatingWindows_Anchor", false);
    Start();
    QMenu* view = ViewMenu(*window);
    ASSERT_TRUE(view);
    for (const TViewWindowItem& item : kViewWindowItems) {
        SCOPED_TRACE(item.Name);
        QAction* a = view->findChild<QAction*>(item.Name);
        if (!a)
            for (QAction* candidate : view->actions())
                if (candidate->objectName() == item.Name) a = candidate;
        ASSERT_TRUE(a) << "not in the View menu";
        EXPECT_EQ(a->text().toStdString(), item.Caption);
        EXPECT_EQ(a->shortcut(), QKeySequence(item.Key));
        EXPECT_TRUE(a->isEnabled());
        a->trigger();
        QApplication::processEvents();
        ASSERT_TRUE(W(item.Kind));
        EXPECT_TRUE(W(item.Kind)->isVisible());
        EXPECT_TRUE(a->isChecked());
        EXPECT_STRNE(W(item.Kind)->metaObject()->className(), "TFloatingWindow") << "an empty stand-in opened";
        a->trigger();
        QApplication::processEvents();
        EXPECT_TRUE(!W(item.Kind) || !W(item.Kind)->isVisible());
        EXPECT_FALSE(a->isChecked());
        // Closed by its own frame, the window unchecks its item too.
        a->trigger();
        QApplication::processEvents();
        ASSERT_TRUE(W(item.Kind));
        W(item.Kind)->close();
        QApplication::processEvents();
        EXPECT_FALSE(a->isChecked());
    }
}

TEST_F(FloatingWindows, SkinEnabledIsToggledWithItsMessageAndComesBackAfterARestart) {
    Start();
    QAction* skin = window->FloatingArea().SkinEnabled1;
    ASSERT_TRUE(skin);
    EXPECT_EQ(skin->text().toStdString(), "Skin Enabled");
    EXPECT_TRUE(skin->isChecked());  // on by default
    dialogs->Answer(mrOk);
    skin->trigger();
    EXPECT_EQ(dialogs->MessageTexts(), std::vector<std::string>{"Skin changes will take effect at the next startup"});
    EXPECT_FALSE(window->Settings.SkinEnabled);
    window->ShutDownEditor();
    window.reset();
    Start();
    EXPECT_FALSE(window->FloatingArea().SkinEnabled1->isChecked());
    EXPECT_FALSE(window->Settings.SkinEnabled);
}

TEST_F(FloatingWindows, ViewObjectsRepositoryTogglesTheRepositoryWindowAndItsCheckFollowsIt) {
    Start();
    QAction* item = window->FloatingArea().ObjectsWindow1;
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text().toStdString(), "Objects Repository");
    const auto repository = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == "Objects Repository") return w;
        return static_cast<QWidget*>(nullptr);
    };
    const auto viewOpened = [&] {
        emit ViewMenu(*window)->aboutToShow();
        return item->isChecked();
    };
    item->trigger();
    QApplication::processEvents();
    ASSERT_TRUE(repository());
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(viewOpened());
    item->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(repository());
    EXPECT_FALSE(item->isChecked());
    // Shown from the Object menu and closed by its frame, the check still tells the truth.
    window->ObjectsArea().ShowObjectsRepository1Click();
    QApplication::processEvents();
    EXPECT_TRUE(viewOpened());
    repository()->close();
    QApplication::processEvents();
    EXPECT_FALSE(viewOpened());
}

// Put away by its View item or its key, a window stays away: neither a dialog that closes
// nor the next project after all were closed brings it back, while a window left open comes
// back with the next project.
TEST_F(FloatingWindows, HiddenByItsItemOrKeyAWindowStaysHiddenWhenADialogClosesOrAProjectOpens) {
    RegWriteBool("Options_Layout", "FloatingWindows_Anchor", false);
    for (const char* flag : {"FloatingWindows_Visible_Tools", "FloatingWindows_Visible_Layers",
                             "FloatingWindows_Visible_Gradients", "FloatingWindows_Visible_Textures"})
        RegWriteBool("Options_Layout", flag, true);
    Start();
    const auto openProject = [&] {
        TBitmap picture;
        picture.SetPixelFormat(pf24bit);
        picture.SetSize(60, 40);
        window->ProjectsArea().NewProjectFromBitmap(picture);
        QApplication::processEvents();
    };
    openProject();
    const TFloatingWindowKind kinds[] = {TFloatingWindowKind::Tools, TFloatingWindowKind::Layers,
                                         TFloatingWindowKind::Gradients, TFloatingWindowKind::Texture};
    for (TFloatingWindowKind kind : kinds) ASSERT_TRUE(W(kind) && W(kind)->isVisible()) << FloatingWindowCaption(kind);
    const auto shown = [&](TFloatingWindowKind kind) { return W(kind) && W(kind)->isVisible(); };

    // The Layers and Texture windows by their items, the Gradients and Tools windows by their keys.
    window->FloatingArea().LayersWindow1->trigger();
    window->FloatingArea().Textures1->trigger();
    QApplication::setActiveWindow(window.get());
    QTest::keyClick(window.get(), Qt::Key_F4);
    QTest::keyClick(window.get(), Qt::Key_F9);
    QApplication::processEvents();
    for (TFloatingWindowKind kind : kinds) {
        SCOPED_TRACE(FloatingWindowCaption(kind));
        EXPECT_FALSE(shown(kind));
        EXPECT_FALSE(window->FloatingArea().FloatingWindowVisible(kind));
    }
    for (QAction* item : {window->FloatingArea().ToolsWindow1, window->FloatingArea().LayersWindow1,
                          window->FloatingArea().MenuGradienti1, window->FloatingArea().Textures1})
        EXPECT_FALSE(item->isChecked()) << item->text().toStdString();

    // A dialog of the dialog factory closes: what was put away stays away.
    window->CommandsArea().OpenAdjustmentDialog(11);
    ASSERT_TRUE(Form20 && Form20->isVisible());
    Form20->ApplyCounter = 0;
    Form20->close();
    QApplication::processEvents();
    for (TFloatingWindowKind kind : kinds) EXPECT_FALSE(shown(kind)) << FloatingWindowCaption(kind);
    EXPECT_FALSE(window->FloatingArea().LayersWindow1->isChecked());

    // The Tools window shown again, the project closed and another opened: only the Tools
    // window comes back.
    QApplication::setActiveWindow(window.get());
    QTest::keyClick(window.get(), Qt::Key_F9);
    ASSERT_TRUE(shown(TFloatingWindowKind::Tools));
    ASSERT_TRUE(window->ProjectsArea().CloseCurrentProject());
    ASSERT_EQ(ProjectCount, 0);
    EXPECT_FALSE(shown(TFloatingWindowKind::Tools));
    EXPECT_TRUE(window->Settings.ToolsWindowVisible) << "put away with the last project, not by the user";
    openProject();
    EXPECT_TRUE(shown(TFloatingWindowKind::Tools));
    for (TFloatingWindowKind kind : {TFloatingWindowKind::Layers, TFloatingWindowKind::Gradients,
                                     TFloatingWindowKind::Texture})
        EXPECT_FALSE(shown(kind)) << FloatingWindowCaption(kind);
    window->FloatingArea().HideFloatingWindows();
    ProjectCount = 0;
}

// Whatever the program shows besides its palettes, a dialog made without an owner or a message
// box with one, stands above them: the window system keeps it on top and the palettes out of
// that layer, also one shown meanwhile, until the last such window has gone.
TEST_F(FloatingWindows, EveryDialogStandsAboveThePalettesWithAnOwnerOrWithout) {
    Start();
    for (TFloatingWindowKind kind : {TFloatingWindowKind::Tools, TFloatingWindowKind::Layers})
        window->FloatingArea().ShowFloatingWindow(kind, TShowWindow::Show, TRestorePosition::Restore);
    QApplication::processEvents();
    const auto onTop = [](QWidget* w) {
        return w && w->windowHandle() && w->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
    };
    TFloatingWindow* tools = W(TFloatingWindowKind::Tools);
    TFloatingWindow* layers = W(TFloatingWindowKind::Layers);
    ASSERT_TRUE(onTop(tools) && onTop(layers));

    TFormRawImport_Options raw;  // "Raw Import Parameters" has no owner
    ASSERT_EQ(raw.parentWidget(), nullptr);
    raw.show();
    QApplication::processEvents();
    EXPECT_TRUE(onTop(&raw));
    EXPECT_FALSE(onTop(tools));
    EXPECT_FALSE(onTop(layers));
    window->FloatingArea().ShowFloatingWindow(TFloatingWindowKind::Gradients, TShowWindow::Show,
                                              TRestorePosition::Restore);
    QApplication::processEvents();
    EXPECT_FALSE(onTop(W(TFloatingWindowKind::Gradients))) << "a palette shown meanwhile";

    QMessageBox box(window.get());
    box.setText("A question");
    box.show();
    QApplication::processEvents();
    EXPECT_TRUE(onTop(&box));
    raw.close();
    QApplication::processEvents();
    EXPECT_FALSE(onTop(tools)) << "the message box is still there";
    box.close();
    QApplication::processEvents();
    for (TFloatingWindowKind kind : {TFloatingWindowKind::Tools, TFloatingWindowKind::Layers,
                                     TFloatingWindowKind::Gradients}) {
        EXPECT_TRUE(onTop(W(kind))) << FloatingWindowCaption(kind);
        EXPECT_TRUE(W(kind)->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }
    // Menus, hints and lists are no dialogs: the palettes stay on top while one shows.
    QMenu menu(window.get());
    menu.addAction("Item");
    menu.popup(QPoint(10, 10));
    QApplication::processEvents();
    EXPECT_TRUE(onTop(tools));
    menu.close();
}

// Anchored windows make room for a panel docked beside their strip, the Quick Fix panel or the
// side panel put at the right, also a window wider than the strip; without such a panel the
// strip keeps the Tools window's width. A window shown by its key lands clear of one there.
TEST_F(FloatingWindows, AnchoredWindowsLeaveADockedPanelAndEachOtherUncovered) {
    Start();
    window->setGeometry(0, 0, 1300, 560);
    TBitmap picture;
    picture.SetPixelFormat(pf24bit);
    picture.SetSize(300, 200);
    window->ProjectsArea().NewProjectFromBitmap(picture);
    QApplication::processEvents();
    window->FloatingArea().ToolsWindow1->trigger();
    window->FloatingArea().LayersWindow1->trigger();
    TFloatingWindow* tools = W(TFloatingWindowKind::Tools);
    TFloatingWindow* layers = W(TFloatingWindowKind::Layers);
    ASSERT_TRUE(tools && layers && tools->isVisible() && layers->isVisible());
    const int strip = window->Settings.PanelContainerW;
    layers->resize(strip + 40, layers->height());  // wider than the strip
    window->FloatingArea().ArrangeFloatingWindows();
    QApplication::processEvents();
    const auto room = [&] { return window->centralWidget()->layout()->contentsMargins().right(); };
    const auto left = [](const QWidget* w) { return w->frameGeometry().left(); };
    const auto right = [](const QWidget* w) { return w->mapToGlobal(QPoint(w->width(), 0)).x(); };
    EXPECT_EQ(room(), strip) << "nothing docked: the strip alone";

    window->CommandsArea().QuickFixWizard1->trigger();
    QApplication::processEvents();
    const QWidget* panel = window->CommandsArea().QuickFix_Frame;
    ASSERT_TRUE(panel && panel->isVisible());
    EXPECT_EQ(room(), layers->frameGeometry().width());
    EXPECT_LE(right(panel), left(layers));
    EXPECT_LE(right(panel), left(tools));
    window->CommandsArea().QuickFix_Frame->ButtonDone->click();
    QApplication::processEvents();
    EXPECT_EQ(room(), strip);

    window->ColorsArea().AlignRight2->trigger();
    QApplication::processEvents();
    EXPECT_LE(right(window->ColorsArea().Panel_Side), left(layers));
    window->FloatingArea().LayersWindow1->trigger();  // hidden: its room goes back
    QApplication::processEvents();
    EXPECT_EQ(room(), std::max(strip, tools->frameGeometry().width())) << "the Tools window's with its frame";
    window->ColorsArea().AlignLeft3->trigger();

    // The Gradients window opened by its key comes out from under the Tools window.
    window->FloatingArea().MenuGradienti1->trigger();
    QApplication::processEvents();
    TFloatingWindow* gradients = W(TFloatingWindowKind::Gradients);
    ASSERT_TRUE(gradients && gradients->isVisible());
    EXPECT_FALSE(gradients->frameGeometry().intersects(tools->frameGeometry()));
    window->FloatingArea().HideFloatingWindows();
    ProjectCount = 0;
}

}  // namespace
