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

#include "editing/composition.h"
#include "editing/document.h"
#include "editing/tool_surface.h"
#include "editing/undo_ring.h"
#include "editing/window/tool_engines_clone.h"
#include "editing/window/canvas_pointer.h"
#include "editing/window/screenshot_form.h"
#include "platform/ui.h"
#include "shell/canvas_image.h"
#include "shell/editor_state.h"
#include "shell/window_hub.h"
#include "editing/window/editing_area.h"
#include "editing/window/tools_area.h"
#include "shell/canvas_view.h"
#include "shell/colors_area.h"
#include "shell/projects_area.h"
#include "shell/work_area_menus.h"
#include "shell/view_mapping.h"

// Adds the canvas commands, the zoom keys, the view switches and the desktop pick button. The
// canvas menu, the File tool bar and the colour page with its vertical layout must exist by now.
void TToolsArea::InitCanvasMenuCommands(QMenu* view) {
    // At the head of the canvas menu, before the work-area commands.
    QAction* first =
        WorkAreaMenus().PopupMenu6->actions().isEmpty() ? nullptr : WorkAreaMenus().PopupMenu6->actions().first();
    const auto canvasItem = [this, first](const char* caption, const char* name, auto handler) {
        QAction* a = Hub().NewMenuAction(caption, name);
        // All items go in before the same action, so they keep the order in which they are
        // created. When the menu was empty, first is null and Qt appends them instead.
        WorkAreaMenus().PopupMenu6->insertAction(first, a);
        Hub().ConnectItem(a, handler, TMainWindowHub::WithPicture);
        return a;
    };
    PickColor1 = canvasItem("Pick Color", "PickColor1", &TToolsArea::PickColor1Click);
    ZoomIn1 = canvasItem("Zoom In", "ZoomIn1", &TToolsArea::ZoomIn1Click);
    ZoomOut1 = canvasItem("Zoom Out", "ZoomOut1", &TToolsArea::ZoomOut1Click);
    MoveTo1 = canvasItem("Move To", "MoveTo1", &TToolsArea::MoveTo1Click);
    WorkAreaMenus().PopupMenu6->insertSeparator(first);
    // The keys every photo editor zooms with: twice or half the zoom, about the view's
    // centre, within the zoom's limits.
    const std::pair<QKeySequence, double> zoomKeys[] = {{QKeySequence(Qt::CTRL | Qt::Key_Plus), 2.0},
                                                        {QKeySequence(Qt::CTRL | Qt::Key_Equal), 2.0},
                                                        {QKeySequence(Qt::CTRL | Qt::Key_Minus), 0.5}};
    // Ctrl and the equals key is listed beside Ctrl and plus because on many keyboards plus needs
    // Shift, and users press the key without it.
    for (const auto& [keys, factor] : zoomKeys) {
        auto* shortcut = new QShortcut(keys, Hub().Form());
        // The factor is copied into the handler, so it remains valid after the loop ends. With a
        // MaxZoom of 5, doubling a zoom of 3 gives 6, which is held to 5.
        QObject::connect(shortcut, &QShortcut::activated, Hub().Form(), [this, factor = factor] {
            if (!PictureLoaded) return;
            CanvasView().ZoomKeepingCentre(
                std::clamp(ZoomFactor * factor, static_cast<double>(MinZoom), static_cast<double>(MaxZoom)));
        });
    }

    // The view switches work with or without a project.
    const auto toggle = [this](QMenu* menu, const char* caption, const char* name, auto handler) {
        QAction* a = Hub().NewMenuAction(caption, name);
        a->setCheckable(true);
        menu->addAction(a);
        Hub().ConnectHandler(a, handler);
        return a;
    };
    view->addSeparator();
    ShowGrid1 = toggle(view, "Show Grid", "ShowGrid1", &TToolsArea::ShowGrid1Click);
    ShowGuides1 = toggle(view, "Show Guides", "ShowGuides1", &TToolsArea::ShowGuides1Click);
    SnaptoGrid1 = toggle(view, "Snap to Grid", "SnaptoGrid1", &TToolsArea::SnaptoGrid1Click);
    CenterPicture1 = toggle(view, "Center Picture", "CenterPicture1", &TToolsArea::CenterPicture1Click);
    // UpdateGridButtons does not cover this item, so its check mark is set from the flag here.
    CenterPicture1->setChecked(PictureCentered);
    Hub().ToolBar_MenuFile->addSeparator();
    // These are the tool-bar twins of the menu switches. Both sets show the same flags, so a
    // change made through one has to be carried over to the other.
    const auto button = [this](const char* caption, const char* name, auto handler) {
        QAction* a = Hub().NewMenuAction(caption, name);
        a->setCheckable(true);
        Hub().ToolBar_MenuFile->addAction(a);
        Hub().ConnectHandler(a, handler);
        return a;
    };
    ToolButton_ShowGrid = button("Show Grid", "ToolButton_ShowGrid", &TToolsArea::ToolButton_ShowGridClick);
    ToolButton_ShowGuides = button("Show Guides", "ToolButton_ShowGuides", &TToolsArea::ToolButton_ShowGuidesClick);
    ToolButton_Snap = button("Snap to Grid", "ToolButton_Snap", &TToolsArea::ToolButton_SnapClick);
    // Must come after all six switches are made, since it uses their pointers without a null test.
    UpdateGridButtons();

    SpeedButton_PickColorFromDesktop = new QToolButton(ColorsArea().TabSheet_Color);
    SpeedButton_PickColorFromDesktop->setObjectName("SpeedButton_PickColorFromDesktop");
    SpeedButton_PickColorFromDesktop->setText("Pick from Desktop");
    SpeedButton_PickColorFromDesktop->setCheckable(true);
    // An empty reason means the pick can be used. Otherwise the button is disabled and its hint
    // tells the user why.
    const std::string reason = DesktopPickUnavailableReason();
    SpeedButton_PickColorFromDesktop->setToolTip(
        reason.empty() ? "Pick a Color from the Windows Desktop" : QString::fromStdString(reason));
    SpeedButton_PickColorFromDesktop->setEnabled(reason.empty());
    // Index 1 makes the button the second entry of the page's layout, provided that the layout
    // already has one.
    static_cast<QVBoxLayout*>(ColorsArea().TabSheet_Color->layout())->insertWidget(1, SpeedButton_PickColorFromDesktop);
    QObject::connect(SpeedButton_PickColorFromDesktop, &QToolButton::clicked, Hub().Form(),
                     std::bind_front(&TToolsArea::SpeedButton_PickColorFromDesktopClick, &ToolsArea()));
}

void TToolsArea::PickColor1Click() {
    // The pixel box shows the picture's colour under the pointer: at the right click, the
    // pixel the menu was opened on.
    TBitmap& picture = ComposedPicture();
    // A press outside the picture picks nothing. In a picture 100 pixels wide, columns 0 to 99 are
    // accepted and 100 is refused, so no pixel is read beyond the edge.
    if (MouseDownX < 0 || MouseDownY < 0 || MouseDownX >= picture.Width() || MouseDownY >= picture.Height()) return;
    const TColor c = picture.Canvas().Pixels(MouseDownX, MouseDownY);
    ColorsArea().SetCurrentColor(c);
    ColorsArea().AddRecentColor(c);
    ColorsArea().PageControl_Side->setCurrentWidget(ColorsArea().TabSheet_Color);
}

namespace {

// Shared by the three zoom commands. It works from the last mouse-down point, which is where the
// menu was opened, and gives the zoom slider the focus so that the keyboard can go on from there.
void ZoomAboutMouseDown(TMainWindowHub& w, double factor) {
    w.CanvasView().ZoomCenteredOn(MouseDownX, MouseDownY, CanvasMenuZoom(ZoomFactor, factor, MinZoom, MaxZoom), 0);
    w.CanvasView().Slider_zoom->setFocus();
}

}  // namespace

void TToolsArea::ZoomIn1Click() { ZoomAboutMouseDown(Hub(), 2.0); }
void TToolsArea::ZoomOut1Click() { ZoomAboutMouseDown(Hub(), 0.5); }
// A factor of 1.0 asks for no change of zoom, which leaves the centring on the clicked point.
void TToolsArea::MoveTo1Click() { ZoomAboutMouseDown(Hub(), 1.0); }

// Copies the three flags onto their menu items and tool-bar buttons. setChecked emits toggled but
// not triggered, so the handlers must hang on triggered; on toggled they would flip the flags
// again.
void TToolsArea::UpdateGridButtons() {
    SnaptoGrid1->setChecked(SnapToGrid);
    ToolButton_Snap->setChecked(SnapToGrid);
    ShowGrid1->setChecked(ShowGrid);
    ToolButton_ShowGrid->setChecked(ShowGrid);
    ShowGuides1->setChecked(ShowGuides);
    ToolButton_ShowGuides->setChecked(ShowGuides);
}

namespace {

// The flags may be switched with no project open, but there is then no picture to draw, so the
// redraw is left out.
void RedrawWhenProjectOpen(TMainWindowHub& w) {
    if (ProjectCount > 0) w.CanvasView().RedrawCanvas(true, false);
}

}  // namespace

// The flag is flipped and the check marks are then set from it, so the menu item and its tool-bar
// twin agree whatever state the clicked one was in.
void TToolsArea::ShowGrid1Click() {
    ShowGrid = !ShowGrid;
    UpdateGridButtons();
    RedrawWhenProjectOpen(Hub());
}

void TToolsArea::ShowGuides1Click() {
    ShowGuides = !ShowGuides;
    UpdateGridButtons();
    RedrawWhenProjectOpen(Hub());
}

// Unlike the grid and the guides, snapping asks for no redraw when it is switched.
void TToolsArea::SnaptoGrid1Click() {
    SnapToGrid = !SnapToGrid;
    UpdateGridButtons();
}

// Does the same as ShowGrid1Click from the tool bar, but refreshes just the grid's own pair of
// switches.
void TToolsArea::ToolButton_ShowGridClick() {
    ShowGrid = !ShowGrid;
    ShowGrid1->setChecked(ShowGrid);
    ToolButton_ShowGrid->setChecked(ShowGrid);
    RedrawWhenProjectOpen(Hub());
}

void TToolsArea::ToolButton_ShowGuidesClick() {
    ShowGuides = !ShowGuides;
    ShowGuides1->setChecked(ShowGuides);
    ToolButton_ShowGuides->setChecked(ShowGuides);
    RedrawWhenProjectOpen(Hub());
}

void TToolsArea::ToolButton_SnapClick() { SnaptoGrid1Click(); }

// Here the item leads and the flag follows, the reverse of the grid switches. There is no twin on
// the tool bar to keep in step.
void TToolsArea::CenterPicture1Click() {
    // The item checks itself when triggered; the flag follows the check mark.
    PictureCentered = CenterPicture1->isChecked();
    RedrawWhenProjectOpen(Hub());
}

namespace {

// The range is worked out from the number of menus and both its ends are included: a range of 1 to
// 3 switches three menus. With no range the bar stays as it is.
void SwitchMainMenu(QMenuBar* bar, bool on) {
    const QList<QAction*> items = bar->actions();
    const auto range = MainMenuSwitchRange(static_cast<int32_t>(items.size()));
    if (!range) return;
    for (int32_t i = range->first; i <= range->second; ++i) items[i]->setEnabled(on);
}

}  // namespace

// Disabling and enabling go through the same range, so one undoes the other as long as the number
// of menus has not changed in between.
void TToolsArea::DisableMainMenu() { SwitchMainMenu(Hub().Form()->menuBar(), false); }
void TToolsArea::EnableMainMenu() { SwitchMainMenu(Hub().Form()->menuBar(), true); }

// To be called after the size of the undo ring changes. The gauge takes the size as it is, while
// the history slider's new maximum also depends on its present one.
void TToolsArea::UpdateUndoBufferCaption() {
    const int32_t size = UndoRing.Size();
    EditingArea().Gauge_Undobuffer->setMaximum(size);
    EditingArea().Slider_TabHistory->setMaximum(
        LoweredHistoryMaximum(EditingArea().Slider_TabHistory->maximum(), size));
    LowerHistorySliderMaximum(size);
    ProjectsArea().NumberofUndo1->setText(QString::fromStdString(UndoBufferCaption(size)));
}

void TToolsArea::ReleaseCursorClip() { ClipCursor(std::nullopt); }

// Returns an empty string when the desktop can be read. Testing the start of the name also catches
// variants such as wayland-egl, while under XWayland Qt reports xcb and the pick is allowed.
std::string TToolsArea::DesktopPickUnavailableReason() const {
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith("wayland"))
        return "Picking a color from the desktop needs an X display: this Wayland session does not let programs "
               "read the screen. Start the editor with an X display (XWayland) to use it.";
    return {};
}

// Hides the main window, captures the desktop and hands over to the picking form. On success this
// method returns with the main window still hidden and the button still down.
void TToolsArea::SpeedButton_PickColorFromDesktopClick() {
    const std::string reason = DesktopPickUnavailableReason();
    if (!reason.empty()) {
        // The click has already pressed the checkable button, so the ways out without a pick have
        // to release it.
        SpeedButton_PickColorFromDesktop->setChecked(false);
        MessageDlg(reason, mtInformation, {mbOK});
        return;
    }
    Hub().Form()->hide();
    // The hide has to be processed before the sleep, because the sleep blocks this thread and with
    // it the event loop.
    QCoreApplication::processEvents();
    // The main window must be gone from the screen before the desktop is captured.
    QThread::msleep(static_cast<unsigned long>(std::max(0, DesktopPickDelayMs)));
    // The form takes its capture while it is constructed, so the result can be asked for at once.
    // If it failed, the form is deleted here and the main window comes back before the message is
    // shown.
    auto* form = new TForm6(&Hub());
    if (!form->Captured()) {
        delete form;
        Hub().Form()->show();
        SpeedButton_PickColorFromDesktop->setChecked(false);
        MessageDlg("Couldnt capture the screen", mtInformation, {mbOK});
        return;
    }
    // The mode is set before the form is shown, so it is in place when the form gets its first
    // events.
    form->Mode = "pickcolor";
    form->show();
}
