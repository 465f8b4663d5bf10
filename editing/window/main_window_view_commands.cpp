// The canvas menu's view commands (pick the colour, zoom in and out about the clicked point,
// move to it), the grid, guide, snap and centring switches, the desktop colour pick, and
// the routines that keep the main menu and a few captions in line with the editor's state.
#include <QAction>
#include <algorithm>
#include <utility>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QShortcut>
#include <QSlider>
#include <QTabWidget>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "editing/document.h"
#include "editing/tool_surface.h"
#include "editing/undo_ring.h"
#include "editing/window/tool_engines_clone.h"
#include "editing/window/canvas_pointer.h"
#include "editing/window/screenshot_form.h"
#include "platform/ui.h"
#include "shell/canvas_image.h"
#include "shell/editor_state.h"
#include "shell/main_window.h"
#include "shell/view_mapping.h"

void TFormMain_Zarvo::InitCanvasMenuCommands(QMenu* view) {
    // At the head of the canvas menu, before the work-area commands.
    QAction* first = PopupMenu6->actions().isEmpty() ? nullptr : PopupMenu6->actions().first();
    const auto canvasItem = [this, first](const char* caption, const char* name, void (TFormMain_Zarvo::*handler)()) {
        QAction* a = NewMenuAction(caption, name);
        PopupMenu6->insertAction(first, a);
        ConnectItem(a, handler, WithPicture);
        return a;
    };
    PickColor1 = canvasItem("Pick Color", "PickColor1", &TFormMain_Zarvo::PickColor1Click);
    ZoomIn1 = canvasItem("Zoom In", "ZoomIn1", &TFormMain_Zarvo::ZoomIn1Click);
    ZoomOut1 = canvasItem("Zoom Out", "ZoomOut1", &TFormMain_Zarvo::ZoomOut1Click);
    MoveTo1 = canvasItem("Move To", "MoveTo1", &TFormMain_Zarvo::MoveTo1Click);
    PopupMenu6->insertSeparator(first);
    // The keys every photo editor zooms with: twice or half the zoom, about the view's
    // centre, within the zoom's limits.
    const std::pair<QKeySequence, double> zoomKeys[] = {{QKeySequence(Qt::CTRL | Qt::Key_Plus), 2.0},
                                                        {QKeySequence(Qt::CTRL | Qt::Key_Equal), 2.0},
                                                        {QKeySequence(Qt::CTRL | Qt::Key_Minus), 0.5}};
    for (const auto& [keys, factor] : zoomKeys) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, [this, factor = factor] {
            if (!PictureLoaded) return;
            ZoomKeepingCentre(std::clamp(ZoomFactor * factor, static_cast<double>(MinZoom), static_cast<double>(MaxZoom)));
        });
    }

    // The view switches work with or without a project.
    const auto toggle = [this](QMenu* menu, const char* caption, const char* name, void (TFormMain_Zarvo::*handler)()) {
        QAction* a = NewMenuAction(caption, name);
        a->setCheckable(true);
        menu->addAction(a);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    view->addSeparator();
    ShowGrid1 = toggle(view, "Show Grid", "ShowGrid1", &TFormMain_Zarvo::ShowGrid1Click);
    ShowGuides1 = toggle(view, "Show Guides", "ShowGuides1", &TFormMain_Zarvo::ShowGuides1Click);
    SnaptoGrid1 = toggle(view, "Snap to Grid", "SnaptoGrid1", &TFormMain_Zarvo::SnaptoGrid1Click);
    CenterPicture1 = toggle(view, "Center Picture", "CenterPicture1", &TFormMain_Zarvo::CenterPicture1Click);
    CenterPicture1->setChecked(PictureCentered);
    ToolBar_MenuFile->addSeparator();
    const auto button = [this](const char* caption, const char* name, void (TFormMain_Zarvo::*handler)()) {
        QAction* a = NewMenuAction(caption, name);
        a->setCheckable(true);
        ToolBar_MenuFile->addAction(a);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    ToolButton_ShowGrid = button("Show Grid", "ToolButton_ShowGrid", &TFormMain_Zarvo::ToolButton_ShowGridClick);
    ToolButton_ShowGuides = button("Show Guides", "ToolButton_ShowGuides", &TFormMain_Zarvo::ToolButton_ShowGuidesClick);
    ToolButton_Snap = button("Snap to Grid", "ToolButton_Snap", &TFormMain_Zarvo::ToolButton_SnapClick);
    UpdateGridButtons();

    SpeedButton_PickColorFromDesktop = new QToolButton(TabSheet_Color);
    SpeedButton_PickColorFromDesktop->setObjectName("SpeedButton_PickColorFromDesktop");
    SpeedButton_PickColorFromDesktop->setText("Pick from Desktop");
    SpeedButton_PickColorFromDesktop->setCheckable(true);
    const std::string reason = DesktopPickUnavailableReason();
    SpeedButton_PickColorFromDesktop->setToolTip(
        reason.empty() ? "Pick a Color from the Windows Desktop" : QString::fromStdString(reason));
    SpeedButton_PickColorFromDesktop->setEnabled(reason.empty());
    static_cast<QVBoxLayout*>(TabSheet_Color->layout())->insertWidget(1, SpeedButton_PickColorFromDesktop);
    connect(SpeedButton_PickColorFromDesktop, &QToolButton::clicked, this,
            &TFormMain_Zarvo::SpeedButton_PickColorFromDesktopClick);
}

void TFormMain_Zarvo::PickColor1Click() {
    // The pixel box shows the picture's colour under the pointer: at the right click, the
    // pixel the menu was opened on.
    TBitmap& picture = ComposedBitmap.Empty() ? BackgroundBitmap : ComposedBitmap;
    if (MouseDownX < 0 || MouseDownY < 0 || MouseDownX >= picture.Width() || MouseDownY >= picture.Height()) return;
    const TColor c = picture.Canvas().Pixels(MouseDownX, MouseDownY);
    SetCurrentColor(c);
    AddRecentColor(c);
    PageControl_Side->setCurrentWidget(TabSheet_Color);
}

namespace {

void ZoomAboutMouseDown(TFormMain_Zarvo& w, double factor) {
    w.ZoomCenteredOn(MouseDownX, MouseDownY, CanvasMenuZoom(ZoomFactor, factor, MinZoom, MaxZoom), 0);
    w.Slider_zoom->setFocus();
}

}  // namespace

void TFormMain_Zarvo::ZoomIn1Click() { ZoomAboutMouseDown(*this, 2.0); }
void TFormMain_Zarvo::ZoomOut1Click() { ZoomAboutMouseDown(*this, 0.5); }
void TFormMain_Zarvo::MoveTo1Click() { ZoomAboutMouseDown(*this, 1.0); }

void TFormMain_Zarvo::UpdateGridButtons() {
    SnaptoGrid1->setChecked(SnapToGrid);
    ToolButton_Snap->setChecked(SnapToGrid);
    ShowGrid1->setChecked(ShowGrid);
    ToolButton_ShowGrid->setChecked(ShowGrid);
    ShowGuides1->setChecked(ShowGuides);
    ToolButton_ShowGuides->setChecked(ShowGuides);
}

namespace {

void RedrawWhenProjectOpen(TFormMain_Zarvo& w) {
    if (ProjectCount > 0) w.RedrawCanvas(true, false);
}

}  // namespace

void TFormMain_Zarvo::ShowGrid1Click() {
    ShowGrid = !ShowGrid;
    UpdateGridButtons();
    RedrawWhenProjectOpen(*this);
}

void TFormMain_Zarvo::ShowGuides1Click() {
    ShowGuides = !ShowGuides;
    UpdateGridButtons();
    RedrawWhenProjectOpen(*this);
}

void TFormMain_Zarvo::SnaptoGrid1Click() {
    SnapToGrid = !SnapToGrid;
    UpdateGridButtons();
}

void TFormMain_Zarvo::ToolButton_ShowGridClick() {
    ShowGrid = !ShowGrid;
    ShowGrid1->setChecked(ShowGrid);
    ToolButton_ShowGrid->setChecked(ShowGrid);
    RedrawWhenProjectOpen(*this);
}

void TFormMain_Zarvo::ToolButton_ShowGuidesClick() {
    ShowGuides = !ShowGuides;
    ShowGuides1->setChecked(ShowGuides);
    ToolButton_ShowGuides->setChecked(ShowGuides);
    RedrawWhenProjectOpen(*this);
}

void TFormMain_Zarvo::ToolButton_SnapClick() { SnaptoGrid1Click(); }

void TFormMain_Zarvo::CenterPicture1Click() {
    // The item checks itself when triggered; the flag follows the check mark.
    PictureCentered = CenterPicture1->isChecked();
    RedrawWhenProjectOpen(*this);
}

namespace {

void SwitchMainMenu(QMenuBar* bar, bool on) {
    const QList<QAction*> items = bar->actions();
    const auto range = MainMenuSwitchRange(static_cast<int32_t>(items.size()));
    if (!range) return;
    for (int32_t i = range->first; i <= range->second; ++i) items[i]->setEnabled(on);
}

}  // namespace

void TFormMain_Zarvo::DisableMainMenu() { SwitchMainMenu(menuBar(), false); }
void TFormMain_Zarvo::EnableMainMenu() { SwitchMainMenu(menuBar(), true); }

void TFormMain_Zarvo::UpdateUndoBufferCaption() {
    const int32_t size = UndoRing.Size();
    Gauge_Undobuffer->setMaximum(size);
    Slider_TabHistory->setMaximum(LoweredHistoryMaximum(Slider_TabHistory->maximum(), size));
    LowerHistorySliderMaximum(size);
    NumberofUndo1->setText(QString::fromStdString(UndoBufferCaption(size)));
}

void TFormMain_Zarvo::ReleaseCursorClip() { ClipCursor(std::nullopt); }

std::string TFormMain_Zarvo::DesktopPickUnavailableReason() const {
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith("wayland"))
        return "Picking a color from the desktop needs an X display: this Wayland session does not let programs "
               "read the screen. Start the editor with an X display (XWayland) to use it.";
    return {};
}

void TFormMain_Zarvo::SpeedButton_PickColorFromDesktopClick() {
    const std::string reason = DesktopPickUnavailableReason();
    if (!reason.empty()) {
        SpeedButton_PickColorFromDesktop->setChecked(false);
        MessageDlg(reason, mtInformation, {mbOK});
        return;
    }
    hide();
    QCoreApplication::processEvents();
    // The main window must be gone from the screen before the desktop is captured.
    QThread::msleep(static_cast<unsigned long>(std::max(0, DesktopPickDelayMs)));
    auto* form = new TForm6(this);
    if (!form->Captured()) {
        delete form;
        show();
        SpeedButton_PickColorFromDesktop->setChecked(false);
        MessageDlg("Couldnt capture the screen", mtInformation, {mbOK});
        return;
    }
    form->Mode = "pickcolor";
    form->show();
}
