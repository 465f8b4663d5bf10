// The selection mode's box ("=", "+", "-") and the colour blend mode's box in the window as
// the program starts it: a choice counts only when made from the open list; a turn of the
// mouse wheel or a key while the box is closed is set back. The wheel events go to the
// window, which hands them to the box under the pointer as it does the window system's.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>
#include <functional>

#include "editing/window/editing_area.h"
#include "editing/window/selection_area.h"
#include "platform/widgets/dialog_controls.h"
#include "scripted_dialogs.h"
#include "shell/color_panel_widget.h"
#include "shell/colors_area.h"
#include "shell/main_window.h"
#include "shell/projects_area.h"
#include "started_window.h"
#include "user_folders.h"
#include "window_snapshot.h"

namespace {

class ListChoiceGuard : public ::testing::Test {
protected:
    void SetUp() override {
        window = StartProgramTestWindow();
        window->resize(1100, 760);
        window->show();
        TBitmap picture;
        picture.SetPixelFormat(pf24bit);
        picture.SetSize(80, 60);
        window->ProjectsArea().NewProjectFromBitmap(picture);
        QApplication::processEvents();
    }
    void TearDown() override { StopTestWindow(window); }

    // One notch of the wheel (away from the user for a negative delta) over the box's centre.
    void Wheel(QWidget* box, int delta) {
        const QPoint centre = box->rect().center();
        QWheelEvent turn(box->mapTo(window.get(), centre), box->mapToGlobal(centre), QPoint(), QPoint(0, delta),
                         Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        ASSERT_EQ(window->childAt(box->mapTo(window.get(), centre)), box) << "the box is under the pointer";
        QApplication::sendEvent(window->windowHandle(), &turn);
        QApplication::processEvents();
    }
    // Opens the box's list and takes the item so many rows down, as the keys in the list do.
    static void ChooseFromList(QComboBox* box, int rowsDown) {
        box->showPopup();
        QApplication::processEvents();
        ASSERT_TRUE(box->view()->isVisible());
        for (int i = 0; i < rowsDown; ++i) QTest::keyClick(box->view(), Qt::Key_Down);
        QTest::keyClick(box->view(), Qt::Key_Return);
        QApplication::processEvents();
    }

    TTestUserFolders folders;
    TScriptedDialogs dialogs;
    std::unique_ptr<TFormMain_Zarvo> window;
};

struct TGuardedBox {
    const char* Name;
    std::function<QComboBox*(TFormMain_Zarvo&)> Box;
    // The choice the program works with.
    std::function<int32_t(TFormMain_Zarvo&)> Choice;
    // The other box's choice, which a choice in this one leaves alone.
    std::function<int32_t(TFormMain_Zarvo&)> Other;
};

const TGuardedBox kBoxes[] = {
    {"ComboBox_SelMode", [](TFormMain_Zarvo& w) -> QComboBox* { return w.SelectionArea().ComboBox_SelMode; },
     [](TFormMain_Zarvo& w) { return w.EditingArea().SelectionModeIndex; },
     [](TFormMain_Zarvo& w) { return w.ColorsArea().ColorBlendMode; }},
    {"ComboBox_ColorBlendMode",
     [](TFormMain_Zarvo& w) -> QComboBox* { return w.ColorsArea().ColorPanel->ComboBox_ColorBlendMode; },
     [](TFormMain_Zarvo& w) { return w.ColorsArea().ColorBlendMode; },
     [](TFormMain_Zarvo& w) { return w.EditingArea().SelectionModeIndex; }},
};

TEST_F(ListChoiceGuard, OnlyAChoiceFromTheOpenListCountsAWheelOrAKeyOnTheClosedBoxIsSetBack) {
    for (const TGuardedBox& k : kBoxes) {
        SCOPED_TRACE(k.Name);
        QComboBox* box = k.Box(*window);
        ASSERT_TRUE(box && box->isVisible());
        ASSERT_EQ(box->currentIndex(), 0);
        ASSERT_EQ(k.Choice(*window), 0);
        const int32_t other = k.Other(*window);
        // Scrolling over the closed box, either way, and keys on it.
        Wheel(box, -120);
        EXPECT_EQ(box->currentIndex(), 0);
        EXPECT_EQ(k.Choice(*window), 0);
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Down);
        QTest::keyClick(box, Qt::Key_End);
        EXPECT_EQ(box->currentIndex(), 0);
        EXPECT_EQ(k.Choice(*window), 0);

        // The second item taken from the open list counts.
        ChooseFromList(box, 1);
        EXPECT_EQ(box->currentIndex(), 1);
        EXPECT_EQ(k.Choice(*window), 1);
        EXPECT_EQ(k.Other(*window), other) << "the other box's choice is its own";
        Wheel(box, -120);
        Wheel(box, 120);
        Wheel(box, 120);
        EXPECT_EQ(box->currentIndex(), 1);
        EXPECT_EQ(k.Choice(*window), 1);

        // A list opened and closed without a choice leaves the box guarded.
        box->showPopup();
        QApplication::processEvents();
        QTest::keyClick(box->view(), Qt::Key_Escape);
        QApplication::processEvents();
        Wheel(box, -120);
        EXPECT_EQ(box->currentIndex(), 1);
        EXPECT_EQ(k.Choice(*window), 1);
        ChooseFromList(box, 1);
        EXPECT_EQ(k.Choice(*window), 2);
        EXPECT_EQ(box->currentIndex(), 2);
    }
    SaveWindowPng(*window, std::string(ZT_REVIEW_DIR) + "/list_choice_guard.png");
}

// A blend mode the program set itself, as a task does, is the one a wheel turn goes
// back to, and the blend table stays that mode's.
TEST_F(ListChoiceGuard, AWheelTurnGoesBackToTheModeTheProgramSet) {
    TColorsArea& colors = window->ColorsArea();
    colors.SetColorBlendMode(3);
    const tblendarray multiply = colors.ColorBlendTable;
    Wheel(colors.ColorPanel->ComboBox_ColorBlendMode, -120);
    EXPECT_EQ(colors.ColorPanel->ComboBox_ColorBlendMode->currentIndex(), 3);
    EXPECT_EQ(colors.ColorBlendMode, 3);
    EXPECT_EQ(colors.ColorBlendTable, multiply);
}

}  // namespace
