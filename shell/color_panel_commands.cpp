/*
 * Connects the colour panel's wheel and current-colour swatch, the colour menu and the edit-mode
 * tabs to their actions. The constructor installs callbacks and event filters, and the handlers
 * then read and change the colour state held by the window's colours area. A menu opened from the
 * wheel first records its source there, and PopupColor later uses that record to decide which
 * colour a menu command means. The colour panel and its menu must exist before construction; the
 * edit-mode tabs may be absent.
 */
#include "shell/color_panel_commands.h"

#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QMenu>
#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>

#include "editing/window/gradient_form.h"
#include "platform/ui.h"
#include "platform/widgets/hsv_box.h"
#include "shell/color_panel_widget.h"
#include "shell/window_hub.h"
#include "editing/window/tools_area.h"
#include "shell/colors_area.h"
#include "shell/floating_area.h"

// The window's form is the QObject parent and deletes this object with itself.
TColorPanelCommands::TColorPanelCommands(TMainWindowHub& window) : QObject(window.Form()), fWindow(window) {
    setObjectName("ColorPanelCommands");
    TColorPanel& panel = *window.ColorsArea().ColorPanel;
    // Set before OnChange is assigned, so showing the starting colour cannot run HSVBox1Change.
    panel.HSVBox1->SetSelectedColor(window.ColorsArea().CurrentColor);
    panel.HSVBox1->OnChange = [this] { HSVBox1Change(); };
    panel.HSVBox1->OnMouseUp = [this](Qt::MouseButton button, const QPoint& at) { HSVBox1MouseUp(button, at); };
    fShapeColor = panel.Shape_Color;
    fShapeColor->installEventFilter(this);

    // After "Replace into Gradient" in the colour menu's "Current Color".
    for (QAction* a : window.ColorsArea().PopupMenu3->actions())
        if (a->menu() && a->text() == "Current Color") {
            AddCurrentcolortoGradient1 = a->menu()->addAction("Add to Gradient");
            AddCurrentcolortoGradient1->setObjectName("AddCurrentcolortoGradient1");
            connect(AddCurrentcolortoGradient1, &QAction::triggered, this,
                    &TColorPanelCommands::AddCurrentcolortoGradient1Click);
        }

    if (window.ToolsArea().PageControl_EditMode) {
        fEditModeTabs = window.ToolsArea().PageControl_EditMode->tabBar();
        fEditModeTabs->installEventFilter(this);
    }
}

// The double click is consumed, while a release on the tabs is handled and then passed on, so the
// tab bar still gets it.
bool TColorPanelCommands::eventFilter(QObject* watched, QEvent* event) {
    if (watched == fShapeColor && event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        Shape_ColorDblClick();
        return true;
    }
    if (watched == fEditModeTabs && fEditModeTabs && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        PageControl_EditModeMouseUp(mouse->button(), mouse->position().toPoint());
    }
    return QObject::eventFilter(watched, event);
}

// Only the panel's display follows the wheel here; SetCurrentColor is called when the left or
// middle button is released.
void TColorPanelCommands::HSVBox1Change() {
    fWindow.ColorsArea().ColorPanel->ShowCurrentColor(fWindow.ColorsArea().ColorPanel->HSVBox1->SelectedColor());
}

void TColorPanelCommands::HSVBox1MouseUp(Qt::MouseButton button, const QPoint& at) {
    THSVColorWheel* wheel = fWindow.ColorsArea().ColorPanel->HSVBox1;
    if (button == Qt::LeftButton || button == Qt::MiddleButton) {
        fWindow.ColorsArea().SetCurrentColor(wheel->SelectedColor());
        return;
    }
    if (button != Qt::RightButton) return;
    // Naming the swatch as the source makes PopupColor return CurrentColor, not the colour under
    // the pointer. It has to be set before the menu opens.
    fWindow.ColorsArea().PalettePopupSource = fWindow.ColorsArea().ColorPanel->Shape_Color;
    fWindow.ColorsArea().PopupMenu3->popup(wheel->mapToGlobal(at));
}

void TColorPanelCommands::Shape_ColorDblClick() {
    // The top byte is masked off so the dialog starts from plain red, green and blue. If it
    // returns false, the current colour stays as it was.
    uint32_t c = fWindow.ColorsArea().CurrentColor & 0x00FFFFFF;
    if (!UserInterface().ColorDialog(c)) return;
    fWindow.ColorsArea().SetCurrentColor(c);
}

// Any source other than the swatch or PaletteGrid2, including none set, falls through to the
// selection in PaletteGrid1.
TColor TColorPanelCommands::PopupColor() const {
    const TColorPanel& panel = *fWindow.ColorsArea().ColorPanel;
    if (fWindow.ColorsArea().PalettePopupSource == panel.Shape_Color) return fWindow.ColorsArea().CurrentColor;
    // The recent colours open the menu only on a chosen swatch: that is the colour meant.
    if (fWindow.ColorsArea().PalettePopupSource == panel.PaletteGrid2) return panel.PaletteGrid2->SelectedColor;
    return panel.PaletteGrid1->SelectedColor;
}

void TColorPanelCommands::AddCurrentcolortoGradient1Click() {
    // The colour is taken before the gradients window is shown, so nothing that showing it changes
    // can affect the choice.
    const TColor c = PopupColor();
    fWindow.ToolsArea().ShowGradientsWindow();
    // The window is looked up after being shown; if there is none, or it is of another type, the
    // cast gives null and nothing is appended.
    if (auto* form =
            qobject_cast<Tgradientform*>(fWindow.FloatingArea().FloatingWindow(TFloatingWindowKind::Gradients).data()))
        form->AppendColor(c);
}

void TColorPanelCommands::PageControl_EditModeMouseUp(Qt::MouseButton button, const QPoint& at) {
    if (button != Qt::RightButton) return;
    // The position came from the tab bar's own event, so the tab bar must do the mapping to the
    // screen coordinates popup expects.
    fWindow.ColorsArea().PopupMenu2->popup(fWindow.ToolsArea().PageControl_EditMode->tabBar()->mapToGlobal(at));
}
