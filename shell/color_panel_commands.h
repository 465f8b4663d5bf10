// What the colour page does beyond its grids: the colour wheel sets the current colour, a
// double click on the colour box opens the desktop's colour dialog, "Add to Gradient" appends
// a colour to the current gradient, and the edit-mode tabs open the side panel's menu. The
// main window makes one, as a child that lives as long as it does.
#pragma once

#include <QObject>
#include <QPoint>
#include <cstdint>

#include "platform/colors.h"

class QAction;
class TMainWindowHub;

class TColorPanelCommands : public QObject {
    Q_OBJECT
public:
    explicit TColorPanelCommands(TMainWindowHub& window);

    // The wheel while a button is held: the colour box shows its colour; the current colour
    // changes only when the button is released.
    void HSVBox1Change();
    // Left or middle button: the wheel's colour becomes the current colour. Right button:
    // the colour menu, acting on the current colour.
    void HSVBox1MouseUp(Qt::MouseButton button, const QPoint& at);
    void Shape_ColorDblClick();
    // Current Color > "Add to Gradient".
    void AddCurrentcolortoGradient1Click();
    // The side panel's menu on a right click of the edit-mode tabs.
    void PageControl_EditModeMouseUp(Qt::MouseButton button, const QPoint& at);
    QAction* AddCurrentcolortoGradient1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The colour the menu acts on: the current colour when it was opened on the colour box
    // or the wheel, else the chosen swatch of the grid it was opened on.
    TColor PopupColor() const;
    TMainWindowHub& fWindow;
    // What the filter watches, kept here: it also sees the events of the window's teardown,
    // when the window's own members can no longer be read.
    QObject* fShapeColor = nullptr;
    QObject* fEditModeTabs = nullptr;
};
