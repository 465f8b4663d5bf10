/*
 * Runs a notice that closes and deletes itself. ShowAt places it and sets the clock's Elapsed back
 * to 0; each timeout then ticks the clock, and the first tick that reports true stops the timer
 * and closes the form. Closing deletes the form, so a QPointer to it turns null.
 */
#include "shell/time_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

QPointer<TTime_Form> Time_Form;

TTime_Form::TTime_Form(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName("Time_Form");
    setAttribute(Qt::WA_DeleteOnClose);
    resize(115, 15);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Label1 = new QLabel("Saved", this);
    Label1->setObjectName("Label1");
    Label1->setAlignment(Qt::AlignCenter);
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    layout->addWidget(Label1);
    Timer1 = new QTimer(this);
    Timer1->setInterval(fClock.Step);
    connect(Timer1, &QTimer::timeout, this, &TTime_Form::Timer1Timer);
}

void TTime_Form::SetDuration(int32_t value) {
    fClock.SetDuration(value);
    Timer1->setInterval(value);
}

void TTime_Form::ShowAt(QWidget* parent, int32_t left, int32_t top) {
    // The flags are passed again because setParent alone would reset them and turn the notice into
    // an embedded child.
    if (parent && parentWidget() != parent) setParent(parent, windowFlags());
    move(left, top);
    show();
    QApplication::processEvents();
    fClock.Elapsed = 0;
    if (!Timer1->isActive()) Timer1->start();
}

void TTime_Form::Timer1Timer() {
    if (!fClock.Tick()) return;
    Timer1->stop();
    close();
}

void TTime_Form::closeEvent(QCloseEvent* event) {
    Timer1->stop();
    QWidget::closeEvent(event);
}
