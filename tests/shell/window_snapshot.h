// Renders a window as it would appear on screen into a PNG file, for a person to review.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <string>

inline QImage SaveWindowPng(QWidget& window, const std::string& fileName) {
    const QImage image = window.grab().toImage();
    image.save(QString::fromStdString(fileName), "PNG");
    return image;
}
