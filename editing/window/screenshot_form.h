// The "Screenshot" window: the whole desktop as it was captured, shown one to one over the
// screen, so that a click picks the colour under the pointer anywhere on the desktop.
#pragma once

#include <QWidget>
#include <string>

#include "platform/vcl_bitmap.h"

class QLabel;
class TMainWindowHub;

class TForm6 : public QWidget {
    Q_OBJECT
public:
    // Captures the screen; Captured() tells whether the system allowed it.
    explicit TForm6(TMainWindowHub* owner);
    bool Captured() const { return fPicture.Width() > 0 && fPicture.Height() > 0; }
    // "pickcolor" makes a click pick a colour; set by the opener.
    std::string Mode;
    QLabel* Image1;
    // Any button released at (x, y): picks the colour there in colour-picking mode; the
    // window then goes in every case.
    void Image1MouseUp(int32_t x, int32_t y);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TMainWindowHub* fOwner;
    TBitmap fPicture;
};
