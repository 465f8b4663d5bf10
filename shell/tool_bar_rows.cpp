#include "shell/tool_bar_rows.h"

#include <QAction>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QProxyStyle>
#include <QStyleOptionToolButton>
#include <QFontMetrics>
#include <algorithm>
#include <vector>

namespace {

// Shorter captions stay on one line: two short lines would save little and read worse.
constexpr int kTwoLineLength = 12;

// Bars of one line stand this far apart in the window's layout (handle and margins).
constexpr int kBarGap = 4;

// Sizes and draws a tool button as if its caption were broken onto two lines.
class TTwoLineButtonStyle : public QProxyStyle {
public:
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                           const QWidget* widget) const override {
        const auto* button = qstyleoption_cast<const QStyleOptionToolButton*>(option);
        if (type != CT_ToolButton || !button) return QProxyStyle::sizeFromContents(type, option, contents, widget);
        const QString wrapped = TToolBarRows::TwoLineCaption(button->text);
        QSize size = contents;
        if (wrapped != button->text && button->toolButtonStyle != Qt::ToolButtonIconOnly) {
            const QFontMetrics& metrics = button->fontMetrics;
            const QSize one = metrics.size(Qt::TextShowMnemonic, button->text);
            const QSize two = metrics.size(Qt::TextShowMnemonic, wrapped);
            size.setWidth(size.width() - one.width() + two.width());
            size.setHeight(std::max(size.height(), two.height()));
        }
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* button = qstyleoption_cast<const QStyleOptionToolButton*>(option);
        if (element != CE_ToolButtonLabel || !button) return QProxyStyle::drawControl(element, option, painter, widget);
        QStyleOptionToolButton wrapped = *button;
        wrapped.text = TToolBarRows::TwoLineCaption(button->text);
        QProxyStyle::drawControl(element, &wrapped, painter, widget);
    }
};

}  // namespace

TToolBarRows::TToolBarRows(QMainWindow& window) : QObject(&window), fWindow(window) {
    fWindow.installEventFilter(this);
    for (QToolBar* bar : fWindow.findChildren<QToolBar*>(Qt::FindDirectChildrenOnly)) bar->installEventFilter(this);
}

QString TToolBarRows::TwoLineCaption(const QString& caption) {
    if (caption.size() < kTwoLineLength || caption.contains('\n')) return caption;
    const int middle = caption.size() / 2;
    int best = -1;
    for (int i = 0; i < caption.size(); ++i)
        if (caption[i] == ' ' && (best < 0 || std::abs(i - middle) < std::abs(best - middle))) best = i;
    if (best <= 0) return caption;
    QString wrapped = caption;
    wrapped[best] = '\n';
    return wrapped;
}

void TToolBarRows::TwoLineCaptions(QToolBar& bar) {
    // Made after the buttons, so the bar releases it after them.
    auto* style = new TTwoLineButtonStyle;
    style->setParent(&bar);
    for (QAction* a : bar.actions())
        if (auto* button = qobject_cast<QToolButton*>(bar.widgetForAction(a))) button->setStyle(style);
}

bool TToolBarRows::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            ReflowLater();
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

void TToolBarRows::ReflowLater() {
    // The window's layout places the bars after the event has been seen here: the lines are
    // worked out once it has, and once for a burst of events.
    if (fPending) return;
    fPending = true;
    QTimer::singleShot(0, this, [this] {
        fPending = false;
        Reflow();
    });
}

void TToolBarRows::Reflow() {
    // The bars of the top area in their order: line by line, left to right.
    std::vector<QToolBar*> bars;
    for (QToolBar* bar : fWindow.findChildren<QToolBar*>(Qt::FindDirectChildrenOnly))
        if (fWindow.toolBarArea(bar) == Qt::TopToolBarArea && !bar->isHidden() && !bar->isFloating())
            bars.push_back(bar);
    std::stable_sort(bars.begin(), bars.end(), [](const QToolBar* a, const QToolBar* b) {
        return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
    });
    const int room = fWindow.width();
    int used = 0;
    for (size_t i = 0; i < bars.size(); ++i) {
        QToolBar* bar = bars[i];
        const int width = bar->sizeHint().width() + kBarGap;
        const bool userBreak = fWindow.toolBarBreak(bar) && !fBreaks.contains(bar);
        const bool newLine = i > 0 && (userBreak || used + width > room);
        if (newLine) used = 0;
        used += width;
        if (userBreak) continue;
        const bool wanted = newLine;
        if (wanted == fWindow.toolBarBreak(bar)) continue;
        if (wanted) {
            fWindow.insertToolBarBreak(bar);
            fBreaks.insert(bar);
        } else {
            fWindow.removeToolBarBreak(bar);
            fBreaks.remove(bar);
        }
    }
}
