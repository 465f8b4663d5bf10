// Small services of the main window: the notice over it, copies of menu branches for popup
// menus, and whether the polygon being drawn is closed.
#include <QApplication>
#include <QLabel>
#include <QMenu>

#include "editing/document.h"
#include "shell/window_hub.h"
#include "shell/canvas_view.h"
#include "shell/services/screen_adjust.h"
#include "shell/time_form.h"

void TCanvasView::ShowToast(const std::string& text, int32_t width) {
    if (!Time_Form) Time_Form = new TTime_Form(Hub().Form());
    Time_Form->resize(width, Time_Form->height());
    // Centred over the window's frame, in the screen's coordinates of a top-level window.
    const QRect frame = Hub().Form()->frameGeometry();
    Time_Form->move(CentredOver(frame.left(), frame.width(), width),
                    CentredOver(frame.top(), frame.height(), Time_Form->height()));
    Time_Form->Label1->setText(QString::fromStdString(text));
    Time_Form->show();
    QApplication::processEvents();
}

void TCanvasView::CloseToast() {
    if (!Time_Form) return;
    Time_Form->close();
    QApplication::processEvents();
}

void TCanvasView::CloneMenuIntoPopup(QMenu* popup, QMenu* source) {
    popup->clear();
    for (QAction* item : source->actions()) CopyMenuItem(popup, item);
}

void TCanvasView::CopyMenuItem(QMenu* target, QAction* source) {
    if (source->isSeparator()) {
        target->addSeparator();
        return;
    }
    // Check marks and short cuts stay with the original.
    QAction* copy = source->menu() ? target->addMenu(source->text())->menuAction() : target->addAction(source->text());
    copy->setVisible(source->isVisible());
    copy->setEnabled(source->isEnabled());
    copy->setToolTip(source->toolTip());
    copy->setStatusTip(source->statusTip());
    copy->setIcon(source->icon());
    if (source->menu()) {
        for (QAction* sub : source->menu()->actions()) CopyMenuItem(copy->menu(), sub);
    } else {
        QObject::connect(copy, &QAction::triggered, source, &QAction::trigger);
    }
}

bool TCanvasView::IsPolygonClosed() const { return ::IsPolygonClosed(PolygonPoints, ZoomFactor); }

void TCanvasView::ApplyCanvasBackground() {
    if (SkinColorMode < 0 || SkinColorMode > 2) return;
    CanvasColor = CanvasColorOfMode(SkinColorMode);
    Panel_PicBackground->setAutoFillBackground(true);
    QPalette p = Panel_PicBackground->palette();
    p.setColor(QPalette::Window, QColor(GetRValue(CanvasColor), GetGValue(CanvasColor), GetBValue(CanvasColor)));
    Panel_PicBackground->setPalette(p);
    if (PictureLoaded) RedrawCanvas(false, true);
}
