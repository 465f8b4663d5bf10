// The scanner source dialog, offscreen. With ZT_SCREENSHOT_DIR set the dialog is saved there
// as source_dialog.png for a person to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <functional>

#include "io/dialogs/source_dialog.h"

namespace {

void WhenSourceDialogShown(std::function<void(TIESourceForm&)> act) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        auto* form = qobject_cast<TIESourceForm*>(QApplication::activeModalWidget());
        if (form == nullptr || !form->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        act(*form);
    });
    timer->start();
}

}  // namespace

TEST(SourceDialog, AnswersTheChosenSourceOrNothingWhenCancelled) {
    WhenSourceDialogShown([](TIESourceForm& form) {
        EXPECT_EQ(form.windowTitle(), "Select Source");
        ASSERT_EQ(form.Sources->count(), 2);
        EXPECT_EQ(form.ChosenName(), "test:0");  // the first is preselected
        if (const char* dir = std::getenv("ZT_SCREENSHOT_DIR"))
            form.grab().save(QString::fromStdString(std::string(dir) + "/source_dialog.png"));
        form.Sources->setCurrentRow(1);
        form.SelectButton->click();
    });
    EXPECT_EQ(ChooseAcquireSource({"test:0", "test:1"}), "test:1");

    WhenSourceDialogShown([](TIESourceForm& form) { form.CancelButton->click(); });
    EXPECT_EQ(ChooseAcquireSource({"test:0", "test:1"}), "");

    WhenSourceDialogShown([](TIESourceForm& form) {
        EXPECT_FALSE(form.SelectButton->isEnabled());
        form.CancelButton->click();
    });
    EXPECT_EQ(ChooseAcquireSource({}), "");
}
