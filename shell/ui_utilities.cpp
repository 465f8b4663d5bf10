/*
 * Shortens texts to a pixel width and does small jobs on labels and menus. EllipsizeText returns a
 * text that already fits untouched; otherwise it tries ever shorter starts through ShortenedStart,
 * first on the folders, then on the whole text.
 */
#include "shell/ui_utilities.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QMenu>
#include <QWidget>

namespace {

const QString kDots = "...";

bool Fits(const QFontMetrics& metrics, const QString& text, int32_t width) {
    return metrics.horizontalAdvance(text) <= width;
}

// The longest start of text that fits with the dots and tail behind it.
QString ShortenedStart(const QFontMetrics& metrics, const QString& text, const QString& tail, int32_t width) {
    // Counts down, so the first fit is the longest. With text "/home/pics" and tail "/a.png" it
    // tries "/home/pics.../a.png", then "/home/pic.../a.png", down to ".../a.png".
    for (qsizetype n = text.size(); n >= 0; --n) {
        const QString candidate = text.left(n) + kDots + tail;
        if (Fits(metrics, candidate, width)) return candidate;
    }
    // Not even the dots and tail fit. After the folder attempt, EllipsizeText takes this as the
    // sign to shorten the end.
    return {};
}

}  // namespace

std::string EllipsizeText(const QFontMetrics* dc, const std::string& text, int32_t width, int32_t kind) {
    if (!dc || text.empty() || width <= 0) return "";
    const QString t = QString::fromStdString(text);
    if (Fits(*dc, t, width)) return text;
    QString result;
    const qsizetype slash = t.lastIndexOf('/');
    if (kind == 0 && slash > 0) result = ShortenedStart(*dc, t.left(slash), t.mid(slash), width);
    // The file name alone is too wide, or there is no folder: the end goes.
    if (result.isEmpty()) result = ShortenedStart(*dc, t, "", width);
    return result.toStdString();
}

std::string GetMenuFontName() { return QApplication::font("QMenu").family().toStdString(); }

void CenterLabelInParent(QWidget* label, bool vertical) {
    const QWidget* parent = label ? label->parentWidget() : nullptr;
    if (!parent) return;
    if (vertical)
        label->move(label->x(), (parent->height() - label->height()) / 2);
    else
        label->move((parent->width() - label->width()) / 2, label->y());
}

void BuildListPopupMenu(QWidget* owner, QMenu*& popup, const std::vector<std::string>& list,
                        const std::function<void(QAction* item)>& onClick) {
    // popup must be null or a live menu: the old one takes its items with it, so pointers to them
    // end here.
    delete popup;
    popup = new QMenu(owner);
    for (const std::string& entry : list) {
        QAction* item = popup->addAction(QString::fromStdString(entry));
        QObject::connect(item, &QAction::triggered, item, [item, onClick] {
            if (onClick) onClick(item);
        });
    }
}
