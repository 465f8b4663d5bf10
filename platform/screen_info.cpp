/*
 * Reads the primary screen's logical resolution from Qt and falls back to a fixed default when
 * there is no GUI application, no screen or no plausible figure.
 */
#include "platform/screen_info.h"

#include <cmath>

#include <QGuiApplication>
#include <QScreen>

#include "platform/arith.h"

namespace {

constexpr int32_t kDefaultPixelsPerInch = 96;

int32_t WholePixelsPerInch(qreal value) {
    // A screen that reports nothing usable counts as the default one.
    if (!std::isfinite(value) || value < 1 || value > 10000) return kDefaultPixelsPerInch;
    return Round(value);
}

}  // namespace

TPoint ScreenPixelsPerInch() {
    // The cast gives null both without an application object and with one that is not a GUI
    // application, so the screen is not asked then.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return {kDefaultPixelsPerInch, kDefaultPixelsPerInch};
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return {kDefaultPixelsPerInch, kDefaultPixelsPerInch};
    return {WholePixelsPerInch(screen->logicalDotsPerInchX()), WholePixelsPerInch(screen->logicalDotsPerInchY())};
}
