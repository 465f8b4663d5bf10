/*
 * Shows progress texts in the shared Time_Form window, which SetText and Show create on first
 * need, and processes pending events after each step so that the window repaints while the caller
 * is still working.
 */
#include "shell/notice_progress.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

#include "shell/time_form.h"

namespace {
TTime_Form& Notice(QWidget* owner) {
    if (!Time_Form) Time_Form = new TTime_Form(owner);
    return *Time_Form;
}
}  // namespace

void TNoticeProgress::SetText(const std::string& Text) {
    Notice(fOwner).Label1->setText(QString::fromStdString(Text));
    QApplication::processEvents();
}

void TNoticeProgress::Show(int32_t Width) {
    TTime_Form& form = Notice(fOwner);
    // A progress notice stays until the correction closes it: its clock is not started.
    form.Timer1->stop();
    form.resize(Width, form.height());
    const QScreen* screen = (fOwner && fOwner->screen()) ? fOwner->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, Width, form.height());
    // Adding the screen's own origin matters on a second screen: with left 1920, width 1920 and a
    // notice 300 wide, x is 1920 + 810 = 2730.
    form.move(area.left() + (area.width() - Width) / 2, area.top() + (area.height() - form.height()) / 2);
    form.show();
    QApplication::processEvents();
}

void TNoticeProgress::Close() {
    if (!Time_Form) return;
    Time_Form->close();
    QApplication::processEvents();
}
