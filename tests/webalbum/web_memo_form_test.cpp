// The description editor: its results for Ok, Cancel and closing, and how it looks.
#include "webalbum/window/web_memo_form.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QPushButton>

#include "window_snapshot.h"
#include "webalbum_fixture.h"

using namespace zt_webalbum_test;

// One form is clicked twice: it starts at result 0, Ok makes it 1, and Cancel then has to replace
// that 1 with 2.
TEST(WebMemoForm, OkAndCancelGiveTheirResultsAndTheFormLooksRight) {
    EnsureApp();
    TWebMemoForm form;
    EXPECT_EQ(form.windowTitle(), "Memo");
    EXPECT_EQ(form.size(), QSize(347, 418));
    EXPECT_EQ(form.Memo1->height(), 344);
    EXPECT_TRUE(form.BtnOk->font().bold() && form.btncancel->font().bold());
    EXPECT_EQ(form.result(), 0);
    form.BtnOk->click();
    EXPECT_EQ(form.result(), 1);
    form.btncancel->click();
    EXPECT_EQ(form.result(), 2);
    // closing the window is no OK
    TWebMemoForm closed;
    closed.show();
    closed.close();
    EXPECT_NE(closed.result(), 1);

    // This form only feeds the PNG in the temp folder. Nothing is checked on the picture, so it
    // has to be looked at by eye.
    TWebMemoForm shown;
    shown.setWindowTitle("Description for: Sunset");
    shown.Memo1->setPlainText("By the lake\nAt noon");
    SaveWindowPng(shown, (fs::temp_directory_path() / "zt_web_memo_form.png").string());
}
