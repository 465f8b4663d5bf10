/*
 * Builds the floating histogram palette and ties it to a checkable item in the View menu. The
 * item's handler flips the check and shows or hides the window to match. The window deletes itself
 * on closing, so the creator registered in InitHistogramWindow has to be able to build a new one.
 * RefreshHistogramWindow passes the composed picture to the window if there is one.
 */
#include "commands/window/histogram_form.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

#include "commands/window/rgb_curves.h"
#include "editing/composition.h"
#include "editing/document.h"
#include "shell/window_hub.h"
#include "shell/floating_area.h"
#include "shell/work_area_menus.h"

namespace {

constexpr int32_t kClientWidth = 212, kClientHeight = 158, kBarHeight = 18;

}

THistogram_Form::THistogram_Form(QWidget* owner)
    : TPaletteWindow(TFloatingWindowKind::Histogram, owner, kClientWidth, kClientHeight, kBarHeight) {
    setAttribute(Qt::WA_DeleteOnClose);  // released when it closes or is hidden
    auto* layout = new QVBoxLayout(ClientArea);
    layout->setContentsMargins(0, 0, 0, 0);
    RGBCurves1 = new TRGBCurves(ClientArea);
    RGBCurves1->setObjectName("RGBCurves1");
    RGBCurves1->ShowHistogram = true;
    RGBCurves1->SetHistogramDisplayMode(TCurveHistogramDisplayMode::HDmTransparent);
    RGBCurves1->SetHistogramRGBMode(TCurveHistogramRGBMode::HmAll);
    RGBCurves1->SetHistogramscalemode(TCurveHistogramScaleMode::HSmauto);
    RGBCurves1->SetBorderFixed(32);
    RGBCurves1->SetShowVerticalCaptions(false);
    RGBCurves1->SetShowMedianLine(false);
    RGBCurves1->SetColor(clWhite);
    RGBCurves1->SetPointEditing(false);
    layout->addWidget(RGBCurves1);
    PrepareCaption(false);
}

void THistogram_Form::ShowHistogramOf(const TBitmap& picture) { RGBCurves1->BuildHistogram(picture); }

void TWorkAreaMenus::InitHistogramWindow() {
    SetFloatingWindowCreator(TFloatingWindowKind::Histogram,
                             [](QWidget* owner) -> TFloatingWindow* { return new THistogram_Form(owner); });
    for (QAction* menu : Hub().Form()->menuBar()->actions()) {
        // The title is compared with its ampersand, so changing the menu's text means changing it
        // here too.
        if (!menu->menu() || menu->text() != "&View") continue;
        FloatingArea().Histogram1 = new QAction("Histogram", Hub().Form());
        FloatingArea().Histogram1->setObjectName("Histogram1");
        FloatingArea().Histogram1->setCheckable(true);
        FloatingArea().Histogram1->setShortcut(QKeySequence(Qt::Key_F5));
        FloatingArea().Histogram1->setProperty("ztConnected", true);
        menu->menu()->addAction(FloatingArea().Histogram1);
        // The handler toggles the check itself.
        Hub().ConnectItem(FloatingArea().Histogram1, &TFloatingArea::Histogram1Click, [this] {
            // Qt has already flipped a checkable action when it reports the click. Flipping it
            // back lets Histogram1Click start from the old state: unchecked becomes checked by the
            // click, unchecked here, then checked by the handler, which shows the window.
            FloatingArea().Histogram1->setChecked(!FloatingArea().Histogram1->isChecked());
            return true;
        });
        break;
    }
}

void TFloatingArea::Histogram1Click() {
    // Flipped first, because the new state chooses between Show and Hide below.
    Histogram1->setChecked(!Histogram1->isChecked());
    ShowFloatingWindow(TFloatingWindowKind::Histogram,
                       Histogram1->isChecked() ? TShowWindow::Show : TShowWindow::Hide, TRestorePosition::Restore);
}

void TFloatingArea::RefreshHistogramWindow() {
    // The cast gives null when no window exists, and the refresh is then skipped.
    if (auto* form = qobject_cast<THistogram_Form*>(FloatingWindow(TFloatingWindowKind::Histogram).data()))
        form->ShowHistogramOf(ComposedPicture());
}
