/*
 * Captures the primary screen into fPicture and shows it in a frameless window on top, so that a
 * click is answered from stored pixels and not from the live desktop. The capture happens in the
 * constructor and the opener sets Mode afterwards. The first button release on Image1 then runs
 * Image1MouseUp, which closes and thereby frees the window.
 */
#include "editing/window/screenshot_form.h"

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QToolButton>

#include "effects/pixel_access.h"
#include "io/editor/picture_loader.h"
#include "shell/window_hub.h"
#include "editing/window/tools_area.h"
#include "shell/colors_area.h"

TForm6::TForm6(TMainWindowHub* owner)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), fOwner(owner) {
    setObjectName("Form6");
    setWindowTitle("Screenshot");
    setAttribute(Qt::WA_DeleteOnClose);
    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setAlignment(Qt::AlignCenter);
    Image1->installEventFilter(this);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->size() : QSize(0, 0);
    fPicture.SetPixelFormat(pf24bit);
    CaptureScreenArea(0, 0, size.width(), size.height(), fPicture);
    // The loop below and Image1MouseUp both step three bytes a pixel, so the picture must be
    // 24-bit whatever format the capture left it in.
    ConvertPixelFormat(fPicture, pf24bit);
    // After a failed capture the window is still built, only without a picture; the opener asks
    // Captured().
    if (Captured()) {
        QImage image(fPicture.Width(), fPicture.Height(), QImage::Format_RGB888);
        for (int32_t y = 0; y < fPicture.Height(); ++y) {
            const uint8_t* in = fPicture.ScanLine(y);
            uint8_t* out = image.scanLine(y);
            for (int32_t x = 0; x < fPicture.Width(); ++x) {
                out[3 * x] = in[3 * x + 2];
                out[3 * x + 1] = in[3 * x + 1];
                out[3 * x + 2] = in[3 * x];
            }
        }
        Image1->setPixmap(QPixmap::fromImage(image));
    }
    Image1->setCursor(owner->ToolsArea().CursorOf(CursorSlot("MYCOLOR")));
    setGeometry(0, 0, size.width(), size.height());
    Image1->setGeometry(0, 0, size.width(), size.height());
}

bool TForm6::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Image1 && event->type() == QEvent::MouseButtonRelease) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        Image1MouseUp(at.x(), at.y());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm6::Image1MouseUp(int32_t x, int32_t y) {
    if (Mode == "pickcolor") {
        // The label keeps the mouse while a button is held, so a release can lie outside the
        // picture. The colour then stays as it was, but the main window still comes back.
        if (x >= 0 && y >= 0 && x < fPicture.Width() && y < fPicture.Height()) {
            // x = 10 starts at byte 30 with blue, then green, then red, hence p[2] goes first into
            // RGB.
            const uint8_t* p = fPicture.ScanLine(y) + 3 * x;
            fOwner->ColorsArea().SetCurrentColor(RGB(p[2], p[1], p[0]));
        }
        fOwner->Form()->show();
        fOwner->ToolsArea().SpeedButton_PickColorFromDesktop->setChecked(false);
        fOwner->ToolsArea().SpeedButton_PickColorFromDesktop->setDown(false);
        fOwner->ColorsArea().PageControl_Side->setCurrentWidget(fOwner->ColorsArea().TabSheet_Color);
    }
    // Qt deletes the window later, from the event loop, so eventFilter can still return through
    // it.
    close();
}
