// The notice over the main window, its clock stepped by the test, and copies of menu
// branches for popup menus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTimer>

#include "scripted_dialogs.h"
#include "shell/editor_state.h"
#include "shell/main_window.h"
#include "shell/canvas_view.h"
#include "shell/program_start.h"
#include "shell/services/app_paths.h"
#include "shell/single_instance.h"
#include "shell/time_form.h"
#include "user_folders.h"
#include "started_window.h"
#include "window_snapshot.h"

namespace {

// Starts an editor window for each test and checks the notice form, the copying of menus and the
// closing of polygons through CanvasView. The notice lives in the global Time_Form, which is
// filled either by ShowToast or by the test itself. Closing only queues its deletion, so the tests
// deliver the DeferredDelete events before they expect the pointer to be empty.
class Notices : public ::testing::Test {
protected:
    void SetUp() override {
        window = StartTestWindow();
    }
    void TearDown() override {
        // A test that stops halfway can leave a notice behind. It is deleted at once, not queued,
        // so it is gone before the editor shuts down.
        if (Time_Form) delete Time_Form.data();
        window->ShutDownEditor();
        window.reset();
    }
    TTestUserFolders folders;
    TScriptedDialogs dialogs;
    std::unique_ptr<TFormMain_Zarvo> window;
};

TEST_F(Notices, AToastSitsCentredOverTheWindowUntilItIsClosed) {
    window->setWindowState(Qt::WindowNoState);
    window->setGeometry(100, 80, 700, 400);
    window->show();
    QApplication::processEvents();
    window->CanvasView().ShowToast("Processing 3 of 12", 240);
    ASSERT_TRUE(Time_Form);
    const QRect frame = window->frameGeometry();
    // The notice is centred on the frame, title bar included. For a frame without borders this
    // gives x = 100 + (700 - 240) / 2 = 330 and y = 80 + (400 - 15) / 2 = 272, the half pixel
    // being dropped.
    EXPECT_EQ(Time_Form->pos(), QPoint(frame.left() + (frame.width() - 240) / 2, frame.top() + (frame.height() - 15) / 2));
    EXPECT_EQ(Time_Form->width(), 240);
    EXPECT_EQ(Time_Form->Label1->text().toStdString(), "Processing 3 of 12");
    EXPECT_FALSE(Time_Form->Timer1->isActive());  // stays until closed

    // For review: the window with the notice where it stands.
    QImage image = window->grab().toImage();
    QPainter painter(&image);
    // grab() paints the window without its frame, so the offset is taken from geometry() and not
    // from frameGeometry().
    painter.drawImage(Time_Form->pos() - window->geometry().topLeft(), Time_Form->grab().toImage());
    painter.end();
    image.save(QString(ZT_REVIEW_DIR) + "/notice_over_main_window.png");

    window->CanvasView().CloseToast();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(Time_Form);
    window->CanvasView().CloseToast();  // nothing to close
}

TEST_F(Notices, ASelfClosingNoticeClosesOnTheTickThatReachesItsDuration) {
    Time_Form = new TTime_Form;
    Time_Form->ShowAt(nullptr, 10, 10);
    EXPECT_EQ(Time_Form->Timer1->interval(), 500);
    EXPECT_TRUE(Time_Form->Timer1->isActive());
    // Calling the handler stands in for a timer tick, so nothing waits. With the default duration
    // the first 500 ms tick leaves the notice open and the second closes it.
    Time_Form->Timer1Timer();
    EXPECT_TRUE(Time_Form->isVisible());
    Time_Form->Timer1Timer();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(Time_Form);

    Time_Form = new TTime_Form;
    Time_Form->SetDuration(1000);
    Time_Form->ShowAt(nullptr, 10, 10);
    // The interval follows the duration, so one tick is enough here.
    EXPECT_EQ(Time_Form->Timer1->interval(), 1000);
    Time_Form->Timer1Timer();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(Time_Form);
}

TEST_F(Notices, AClonedMenuBranchKeepsItsNestingButNotItsChecksOrShortcuts) {
    QMenu source("Source");
    QAction* a = source.addAction("Alpha");
    a->setCheckable(true);
    a->setChecked(true);
    a->setShortcut(QKeySequence("Ctrl+A"));
    a->setEnabled(false);
    QMenu* sub = source.addMenu("Nested");
    QAction* b = sub->addAction("Beta");
    int triggered = 0;
    QObject::connect(b, &QAction::triggered, [&] { ++triggered; });
    QMenu popup;
    popup.addAction("old");
    window->CanvasView().CloneMenuIntoPopup(&popup, &source);
    // Two entries, not three: cloning first empties the popup of its "old" entry.
    ASSERT_EQ(popup.actions().size(), 2);
    QAction* alpha = popup.actions()[0];
    EXPECT_EQ(alpha->text().toStdString(), "Alpha");
    EXPECT_FALSE(alpha->isEnabled());
    EXPECT_FALSE(alpha->isChecked());
    EXPECT_TRUE(alpha->shortcut().isEmpty());
    QMenu* nested = popup.actions()[1]->menu();
    ASSERT_NE(nested, nullptr);
    ASSERT_EQ(nested->actions().size(), 1);
    // The handler is connected to the source action alone, so the count shows that the copy passes
    // its trigger on.
    nested->actions()[0]->trigger();
    EXPECT_EQ(triggered, 1);
}

TEST_F(Notices, ThePolygonIsClosedByTheCurrentZoom) {
    // The last point lies 2 pixels from the first on both axes. At zoom 1 that is 2 screen pixels
    // and counts as closed; at zoom 3 it is 6 and does not. The tolerance is thus measured on the
    // screen, not in the picture.
    window->CanvasView().PolygonPoints = {{10, 10}, {50, 12}, {12, 12}};
    window->CanvasView().SetZoom(1.0);
    EXPECT_TRUE(window->CanvasView().IsPolygonClosed());
    window->CanvasView().SetZoom(3.0);
    EXPECT_FALSE(window->CanvasView().IsPolygonClosed());
}

}  // namespace
