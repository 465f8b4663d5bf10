// The small borderless notice over the main window: a text that closes itself after its
// duration, or stays until it is closed (the batch run's progress).
#pragma once

#include <QPointer>
#include <QWidget>

#include "shell/services/notices.h"

class QLabel;
class QTimer;

class TTime_Form : public QWidget {
    Q_OBJECT
public:
    explicit TTime_Form(QWidget* parent = nullptr);
    void SetDuration(int32_t value);
    // Shows the notice at left, top over parent and starts its clock.
    void ShowAt(QWidget* parent, int32_t left, int32_t top);
    // One tick of the clock (the timer's; tests call it to step the clock).
    void Timer1Timer();
    const TToastClock& Clock() const { return fClock; }

    QLabel* Label1;
    QTimer* Timer1;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TToastClock fClock;
};

// The notice while it exists.
extern QPointer<TTime_Form> Time_Form;
