// The main window's top tool bars in the started program: at the sizes people run it, every
// button stands in its bar and none is folded behind the bar's extension ("»") pop-up.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QToolBar>
#include <QToolButton>
#include <string>

#include "shell/editor_state.h"
#include "started_window.h"
#include "user_folders.h"
#include "window_snapshot.h"
#include "shell/batch_menu_area.h"

namespace {

void Settle() {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
}

// What a person misses when a bar is too long: a button hidden in the pop-up, or a bar that
// runs past the window's right edge. Empty when every button shows.
std::string Folded(const TFormMain_Zarvo& window, const QToolBar& bar) {
    std::string folded;
    const std::string name = bar.objectName().toStdString();
    if (!bar.isVisible()) return name + " is not shown; ";
    if (bar.geometry().right() >= window.width()) folded += name + " runs past the window; ";
    for (const auto* extension : bar.findChildren<QToolButton*>("qt_toolbar_ext_button", Qt::FindDirectChildrenOnly))
        if (extension->isVisible()) folded += name + " shows its extension button; ";
    for (QAction* a : bar.actions()) {
        if (a->isSeparator() || !a->isVisible()) continue;
        const QWidget* shown = bar.widgetForAction(a);
        if (!shown || !shown->isVisible() || !bar.rect().contains(shown->geometry()))
            folded += "\"" + a->text().toStdString() + "\" of " + name + "; ";
    }
    return folded;
}

class ToolBarRows : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { window = StartProgramTestWindow(); }
    void TearDown() override { StopTestWindow(window); }

    TTestUserFolders folders;
    std::unique_ptr<TFormMain_Zarvo> window;
};

// The buttons the issue named stand among the ones checked, each bound to its command.
TEST_P(ToolBarRows, EveryButtonOfTheTopBarsShowsInsideItsBar) {
    const int width = GetParam();
    window->ShowToolbar_Batch1Click();  // the batch bar starts hidden
    window->show();
    Settle();
    window->setWindowState(Qt::WindowNoState);  // the first start maximizes it on the test's small screen
    window->resize(width, 1000);
    Settle();
    ASSERT_EQ(window->width(), width);
    for (const char* name : {"Curves1", "HistogramStretch1", "HueSaturation1"}) {
        QAction* a = window->findChild<QAction*>(name);
        ASSERT_TRUE(a) << name;
        EXPECT_TRUE(window->ToolBar_MenuEdit->actions().contains(a)) << name;
    }
    for (QAction* a : {window->BatchMenuArea().BtnBatchProcess, window->BatchMenuArea().BtnBatchFromTo,
                       window->BatchMenuArea().btnStopBatch})
        EXPECT_TRUE(window->ToolBar_MenuBatch->actions().contains(a)) << a->text().toStdString();
    ASSERT_TRUE(window->BatchMenuArea().BatchScriptCombo);
    for (QToolBar* bar : {window->ToolBar_MenuFile, window->ToolBar_MenuEdit, window->ToolBar_MenuBatch})
        EXPECT_EQ(Folded(*window, *bar), "") << "at " << width << " pixels";
    SaveWindowPng(*window, std::string(ZT_REVIEW_DIR) + "/tool_bars_" + std::to_string(width) + ".png");

    // The window made wide again brings the bars back onto fewer lines, and still shows all.
    window->resize(width + 1200, 1000);
    Settle();
    for (QToolBar* bar : {window->ToolBar_MenuFile, window->ToolBar_MenuEdit, window->ToolBar_MenuBatch})
        EXPECT_EQ(Folded(*window, *bar), "") << "at " << width + 1200 << " pixels";
    EXPECT_EQ(window->ToolBar_MenuEdit->y(), window->ToolBar_MenuFile->y()) << "room for both on one line";
}

INSTANTIATE_TEST_SUITE_P(Widths, ToolBarRows, ::testing::Values(1600, 1280));

}  // namespace
