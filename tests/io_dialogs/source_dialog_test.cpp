// The scanner source dialog, offscreen. With ZT_SCREENSHOT_DIR set the dialog is saved there
// as source_dialog.png for a person to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>

#include <cstdlib>
#include <functional>
#include <memory>

#include "io/dialogs/source_dialog.h"
#include "platform/scripted_ui.h"
#include "tests/io_dialogs/when_shown.h"

TEST(SourceDialog, AnswersTheChosenSourceOrNothingWhenCancelled) {
    // Queued before ChooseAcquireSource, which blocks in the dialog until the action presses a
    // button.
    WhenShown<TIESourceForm>([](TIESourceForm& form) {
        EXPECT_EQ(form.windowTitle(), "Select Source");
        ASSERT_EQ(form.Sources->count(), 2);
        EXPECT_EQ(form.ChosenName(), "test:0");  // the first is preselected
        if (const char* dir = std::getenv("ZT_SCREENSHOT_DIR"))
            form.grab().save(QString::fromStdString(std::string(dir) + "/source_dialog.png"));
        // Moves off the preselected row, so the answer proves that the selection is read and not
        // just the first name.
        form.Sources->setCurrentRow(1);
        form.SelectButton->click();
    });
    EXPECT_EQ(ChooseAcquireSource({"test:0", "test:1"}), "test:1");

    // Each action serves one dialog, as its timer stops after the first, so the second call needs
    // its own.
    WhenShown<TIESourceForm>([](TIESourceForm& form) { form.CancelButton->click(); });
    EXPECT_EQ(ChooseAcquireSource({"test:0", "test:1"}), "");

}

TEST(SourceDialog, WithoutAnyScannerItSaysSoInsteadOfAnEmptyList) {
    auto scripted = std::make_unique<TScriptedUserInterface>();
    // The plain pointer is kept because ownership passes to SetUserInterface, which hands back the
    // previous interface.
    TScriptedUserInterface* ui = scripted.get();
    auto saved = SetUserInterface(std::move(scripted));
    // The reply is queued beforehand, since the message is shown and answered within the call.
    ui->Answer(mrOk);
    EXPECT_EQ(ChooseAcquireSource({}), "");
    EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{"No scanner was found. Connect a scanner and make sure its "
                                                           "driver for SANE is installed, then try again."});
    // Puts the earlier interface back for later tests; ui must not be used after this.
    SetUserInterface(std::move(saved));
}
