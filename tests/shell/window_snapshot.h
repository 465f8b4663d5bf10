// Renders a window as it would appear on screen into a PNG file, for a person to review.
#pragma once

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QWidget>
#include <algorithm>
#include <string>

inline QImage SaveWindowPng(QWidget& window, const std::string& fileName) {
    const QImage image = window.grab().toImage();
    image.save(QString::fromStdString(fileName), "PNG");
    return image;
}

// The darkest pixel a widget draws, as the sum of its three levels (0 black, 765 white):
// a button's text, where its face is lighter.
inline int DarkestLevel(QWidget& widget) {
    const QImage shot = widget.grab().toImage();
    int darkest = 255 * 3;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            darkest = std::min(darkest, c.red() + c.green() + c.blue());
        }
    return darkest;
}

// For its lifetime, the application palette of a desktop theme that draws disabled button
// text like enabled text.
class TUngreyedDisabledText {
public:
    TUngreyedDisabledText() : fBefore(QApplication::palette()) {
        QPalette flat = fBefore;
        flat.setColor(QPalette::Disabled, QPalette::ButtonText, flat.color(QPalette::Active, QPalette::ButtonText));
        QApplication::setPalette(flat);
    }
    ~TUngreyedDisabledText() { QApplication::setPalette(fBefore); }
    TUngreyedDisabledText(const TUngreyedDisabledText&) = delete;
    TUngreyedDisabledText& operator=(const TUngreyedDisabledText&) = delete;

private:
    QPalette fBefore;
};
