/*
 * Builds a dialog around a plain-text editor and ends it with a result code: 1 for Ok, 2 for
 * Cancel, 0 when dismissed with Esc. The text stays in Memo1 in every case, so only the code tells
 * whether to keep it.
 */
#include "webalbum/window/web_memo_form.h"

#include <algorithm>

#include <QFont>
#include <QResizeEvent>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

TWebMemoForm::TWebMemoForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Memo");
    setSizeGripEnabled(true);
    resize(347, 418);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setGeometry(0, 0, 347, 344);
    QFont bold = font();
    bold.setBold(true);
    BtnOk = new QPushButton("Ok", this);
    BtnOk->setFont(bold);
    btncancel = new QPushButton("Cancel", this);
    btncancel->setFont(bold);
    BtnOk->setGeometry(80, 360, 85, 28);
    btncancel->setGeometry(182, 360, 85, 28);
    connect(BtnOk, &QPushButton::clicked, this, &TWebMemoForm::BtnOkClick);
    connect(btncancel, &QPushButton::clicked, this, &TWebMemoForm::btncancelClick);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    FormCreate();
}

void TWebMemoForm::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // At the opening height of 418 the editor gets 344, leaving 74 for the buttons; the floor of
    // 40 stops it collapsing in a low window.
    Memo1->setGeometry(0, 0, width(), std::max(40, height() - 74));
    BtnOk->move(width() / 2 - 94, height() - 58);
    btncancel->move(width() / 2 + 8, height() - 58);
}

void TWebMemoForm::FormCreate() { setResult(0); }
void TWebMemoForm::BtnOkClick() { done(1); }
// Differs from QDialog::Rejected, which is 0, so a nonzero test would take Cancel for Ok.
void TWebMemoForm::btncancelClick() { done(2); }
