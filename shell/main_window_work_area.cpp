// The canvas menu's work-area commands: placing and sizing the work area, its proportions,
// framing the current layer or selection, the automatic crop area and its tolerance.
#include <QAction>
#include <QMenu>
#include <algorithm>

#include "editing/document.h"
#include "editing/editor_helpers.h"
#include "editing/layer_files.h"
#include "editing/tool_surface.h"
#include "editing/work_area.h"
#include "effects/be_histogram.h"
#include "platform/arith.h"
#include "shell/canvas_image.h"
#include "shell/editor_state.h"
#include "shell/window_hub.h"
#include "commands/window/commands_area.h"
#include "shell/canvas_view.h"
#include "shell/work_area_menus.h"
#include "shell/view_mapping.h"
#include "shell/services/value_queries.h"
#include "shell/value_queries.h"

namespace {

// The ratios of the proportion commands, as single-precision values.
constexpr float kRatio3to2 = 1.5f;
constexpr float kRatio4to3 = 1.3333334f;
constexpr float kRatio16to9 = 1.7777778f;

// Takes a snapshot of the four work-area globals. Right and Bottom lie one past the last column
// and row, so the width is Right - Left with nothing added.
TRect CurrentWorkArea() { return {WorkAreaLeft, WorkAreaTop, WorkAreaRight, WorkAreaBottom}; }

// The background bitmap defines the picture's size. It is read afresh on each call, so a command
// sees the size as it is at that moment.
TPictureSize PictureSize() { return {BackgroundBitmap.Width(), BackgroundBitmap.Height()}; }

// Layers are numbered from 1. A CurrentLayer of 0, or one beyond LayerCount, counts as no layer,
// so callers may index the layer tables with CurrentLayer only after this returns true.
bool HasCurrentImageLayer() { return LayerCount > 0 && CurrentLayer > 0 && CurrentLayer <= LayerCount; }

}  // namespace

// Builds the whole menu once, with the form as its Qt parent, which therefore deletes it. The
// popup handler and the caption update use pointers stored here, so this must run before either of
// them.
void TWorkAreaMenus::InitWorkAreaMenu() {
    PopupMenu6 = new QMenu(Hub().Form());
    PopupMenu6->setObjectName("PopupMenu6");
    const auto item = [this](QMenu* menu, const char* caption, const char* name, auto handler) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(name);
        // A null handler leaves the item disabled and unconnected. The Resize and Crop items below
        // are made this way, and whoever connects them must also see to their enabled state.
        if (handler)
            Hub().ConnectItem(a, handler, TMainWindowHub::WithPicture);
        else
            a->setEnabled(false);
        return a;
    };
    // Object names carry a prefix where the Layer menu has items of the same name.
    QMenu* position = PopupMenu6->addMenu("Work Area - Position");
    item(position, "Center", "WorkArea_Center1", &TWorkAreaMenus::Center1Click);
    item(position, "Center Horizontally", "CenterHorizontally2", &TWorkAreaMenus::CenterHorizontally2Click);
    item(position, "Center Vertically", "CenterVertically2", &TWorkAreaMenus::CenterVertically2Click);
    item(position, "Align to Left", "WorkArea_AligntoLeft1", &TWorkAreaMenus::AligntoLeft1Click);
    item(position, "Align to Right", "WorkArea_AligntoRight1", &TWorkAreaMenus::AligntoRight1Click);
    item(position, "Align to Top", "WorkArea_AligntoTop1", &TWorkAreaMenus::AligntoTop1Click);
    item(position, "Align to Bottom", "WorkArea_AligntoBottom1", &TWorkAreaMenus::AligntoBottom1Click);
    QMenu* modify = PopupMenu6->addMenu("Work Area - Modify");
    item(modify, "Set Exact Size ..", "SetSize1", &TWorkAreaMenus::SetSize1Click);
    item(modify, "Increase by..", "Increaseby1", &TWorkAreaMenus::Increaseby1Click);
    item(modify, "Decrease by..", "Decreaseby1", &TWorkAreaMenus::Decreaseby1Click);
    modify->addSeparator();
    item(modify, "1:1 Aspect Ratio (square)", "SquareRatio1", &TWorkAreaMenus::SquareRatio1Click);
    item(modify, "3:2 Aspect Ratio (photo fmt)", "N32aspectratiophotofmt1",
         &TWorkAreaMenus::N32aspectratiophotofmt1Click);
    item(modify, "4:3 Aspect Ratio (digital fmt)", "N43AspectRatiophotofmt1",
         &TWorkAreaMenus::N43AspectRatiophotofmt1Click);
    item(modify, "16:9 Aspect Ratio (panorama fmt)", "N169AspectRatiopanoramafmt1",
         &TWorkAreaMenus::N169AspectRatiopanoramafmt1Click);
    item(modify, "Same Ratio as current layer", "ProjectRatio1", &TWorkAreaMenus::ProjectRatio1Click);
    modify->addSeparator();
    item(modify, "Frame Around Current Layer", "AdapttoCurrentLayer1", &TWorkAreaMenus::AdapttoCurrentLayer1Click);
    item(modify, "Frame Around Current Selection", "FrameAroundCurrentSelection1",
         &TWorkAreaMenus::FrameAroundCurrentSelection1Click);
    item(modify, "Automatic Crop Area", "AutomaticCropArea1", &TWorkAreaMenus::AutomaticCropArea1Click);
    // The item starts with an empty caption. Its pointer has to be stored before the next call,
    // which writes the text through it.
    Menu_AutoCropTolerance = item(modify, "", "Menu_AutoCropTolerance", &TWorkAreaMenus::Menu_AutoCropToleranceClick);
    UpdateAutoCropToleranceCaption();
    PopupMenu6->addSeparator();
    // Resizing and cropping run the Edit menu's commands, which connect these items.
    ResizetoWorkArea2 = item(PopupMenu6, "Resize to Work Area", "ResizetoWorkArea2", nullptr);
    CroptoWorkArea1 = item(PopupMenu6, "Crop to Work Area", "CroptoWorkArea1", nullptr);
    // The colour under the mouse opens Regulations on its colour pages.
    PopupMenu6->addSeparator();
    item(PopupMenu6, "Remove Color Cast", "RemoveColorCast1", &TCommandsArea::RemoveColorCast1Click);
    item(PopupMenu6, "Calibrate Color", "CalibrateColor1", &TCommandsArea::CalibrateColor1Click);
    item(PopupMenu6, "Replace Color", "Canvas_ReplaceColor1", &TCommandsArea::ReplaceColor1Click);
    // The form is the context object of the connection, so Qt drops the connection when the form
    // is destroyed.
    QObject::connect(PopupMenu6, &QMenu::aboutToShow, Hub().Form(),
                     std::bind_front(&TWorkAreaMenus::PopupMenu6Popup, &WorkAreaMenus()));
    // The menu opens from the canvas's press handler on a right click over the picture (the
    // press pipeline keeps the clicked point for the menu's view commands); Qt's own context
    // menu request is not used, so the menu opens once.
    CanvasView().Image1->setContextMenuPolicy(Qt::NoContextMenu);
}

// Runs on aboutToShow, just before the menu appears, so the Crop item's state fits the work area
// of this opening and not that of an earlier one.
void TWorkAreaMenus::PopupMenu6Popup() {
    // A right click must not leave a drag running.
    CanvasMouseDown = false;
    // Cropping to the whole picture would change nothing.
    CroptoWorkArea1->setEnabled(!WorkAreaIsWholePicture(CurrentWorkArea(), PictureSize()));
}

// The single place in these commands that writes the work-area globals. Callers may pass a
// rectangle that reaches beyond the picture, because ClipWorkArea sees it first. If that gives no
// rectangle, the old work area stays, nothing is redrawn and the result is false.
bool TWorkAreaMenus::SetWorkArea(const TRect& rect) {
    const std::optional<TRect> clipped = ClipWorkArea(rect, PictureSize());
    if (!clipped) return false;
    WorkAreaLeft = clipped->Left;
    WorkAreaTop = clipped->Top;
    WorkAreaRight = clipped->Right;
    WorkAreaBottom = clipped->Bottom;
    CanvasView().RedrawCanvas(true, false);
    return true;
}

// Serves the three fixed photo ratios. The square and the layer's proportion have functions of
// their own and do not come through here.
void TWorkAreaMenus::SetWorkAreaRatio(float ratio) {
    SetWorkArea(WorkAreaOfRatio(CurrentWorkArea(), PictureSize(), ratio));
}

// The two flags choose the axes to centre, horizontal first and then vertical. The two commands
// after this one each pass a single true and so leave the other axis alone.
void TWorkAreaMenus::Center1Click() { SetWorkArea(CenterWorkArea(CurrentWorkArea(), PictureSize(), true, true)); }
void TWorkAreaMenus::CenterHorizontally2Click() {
    SetWorkArea(CenterWorkArea(CurrentWorkArea(), PictureSize(), true, false));
}
void TWorkAreaMenus::CenterVertically2Click() {
    SetWorkArea(CenterWorkArea(CurrentWorkArea(), PictureSize(), false, true));
}
void TWorkAreaMenus::AligntoLeft1Click() {
    SetWorkArea(AlignWorkArea(CurrentWorkArea(), PictureSize(), TWorkAreaSide::Left));
}
void TWorkAreaMenus::AligntoRight1Click() {
    SetWorkArea(AlignWorkArea(CurrentWorkArea(), PictureSize(), TWorkAreaSide::Right));
}
void TWorkAreaMenus::AligntoTop1Click() {
    SetWorkArea(AlignWorkArea(CurrentWorkArea(), PictureSize(), TWorkAreaSide::Top));
}
void TWorkAreaMenus::AligntoBottom1Click() {
    SetWorkArea(AlignWorkArea(CurrentWorkArea(), PictureSize(), TWorkAreaSide::Bottom));
}

void TWorkAreaMenus::SetSize1Click() {
    const TPictureSize picture = PictureSize();
    TInputQueryOptions width, height;
    width.Caption = "Set Work Area";
    height.Caption = "Size";
    width.Prompt = "Width: (pixels)";
    height.Prompt = "Height: (pixels)";
    // The limits are the picture's full size, while the starting values are the present size of
    // the work area: edges at 100 and 400 offer a width of 300.
    width.MaxValue = picture.Width;
    height.MaxValue = picture.Height;
    width.Value = WorkAreaRight - WorkAreaLeft;
    height.Value = WorkAreaBottom - WorkAreaTop;
    if (!InputLinkedValuesQuery(width, height, false, 1)) return;
    // The query returns fractional values, so they are rounded to whole pixels. WorkAreaOfSize is
    // not told the picture's size; keeping the result on the picture is left to SetWorkArea.
    SetWorkArea(WorkAreaOfSize(CurrentWorkArea(), Round(width.Value), Round(height.Value)));
}

namespace {

// The two amounts of "Increase by.." and "Decrease by..".
bool AskWorkAreaChange(const char* verb, int32_t& dx, int32_t& dy) {
    TInputQueryOptions width, height;
    width.Caption = verb;
    height.Caption = "Work Area";
    width.Prompt = "Width by: (pixels)";
    height.Prompt = "Height by: (pixels)";
    width.MaxValue = height.MaxValue = 1000;
    // On cancel dx and dy are not written, and the false result makes both callers skip the
    // change.
    if (!InputLinkedValuesQuery(width, height, false, 1)) return false;
    dx = Round(width.Value);
    dy = Round(height.Value);
    return true;
}

}  // namespace

void TWorkAreaMenus::Increaseby1Click() {
    int32_t dx = 0, dy = 0;
    if (AskWorkAreaChange("Increase", dx, dy)) SetWorkArea(GrowWorkArea(CurrentWorkArea(), dx, dy));
}

void TWorkAreaMenus::Decreaseby1Click() {
    int32_t dx = 0, dy = 0;
    // Decreasing is growing by negative amounts: answers of 10 and 20 reach GrowWorkArea as -10
    // and -20.
    if (AskWorkAreaChange("Decrease", dx, dy)) SetWorkArea(GrowWorkArea(CurrentWorkArea(), -dx, -dy));
}

void TWorkAreaMenus::SquareRatio1Click() { SetWorkArea(SquareWorkArea(CurrentWorkArea(), PictureSize())); }
void TWorkAreaMenus::N32aspectratiophotofmt1Click() { SetWorkAreaRatio(kRatio3to2); }
void TWorkAreaMenus::N43AspectRatiophotofmt1Click() { SetWorkAreaRatio(kRatio4to3); }
void TWorkAreaMenus::N169AspectRatiopanoramafmt1Click() { SetWorkAreaRatio(kRatio16to9); }

// Takes the proportion from the current layer, or from the picture when there is no current layer.
// A height of 0 leaves q at 1, a square, and avoids the division.
void TWorkAreaMenus::ProjectRatio1Click() {
    const TPictureSize picture = PictureSize();
    double q = 1;
    if (HasCurrentImageLayer()) {
        // The cast makes this a floating-point division: a layer of 300 by 200 gives 1.5, where
        // whole numbers would give 1.
        if (LayerHeight[CurrentLayer] > 0) q = static_cast<double>(LayerWidth[CurrentLayer]) / LayerHeight[CurrentLayer];
    } else if (picture.Height > 0) {
        q = static_cast<double>(picture.Width) / picture.Height;
    }
    SetWorkArea(WorkAreaOfProportion(CurrentWorkArea(), q));
}

void TWorkAreaMenus::AdapttoCurrentLayer1Click() {
    const TPictureSize picture = PictureSize();
    if (HasCurrentImageLayer()) {
        const int32_t i = CurrentLayer;
        // Position plus size gives the exclusive edges: a layer at 40, 30 of 200 by 100 pixels
        // becomes 40, 30, 240, 130. A layer may stick out of the picture, so the rectangle still
        // needs the clipping in SetWorkArea.
        SetWorkArea({LayerX[i], LayerY[i], LayerX[i] + LayerWidth[i], LayerY[i] + LayerHeight[i]});
    } else {
        SetWorkArea({0, 0, picture.Width, picture.Height});
    }
}

void TWorkAreaMenus::FrameAroundCurrentSelection1Click() {
    if (!SelectionActive) return;
    // Fills the MaskBounds globals that the lines below read. Without this call they would
    // describe whichever mask was measured last.
    ComputeMaskBounds(SelectionMask, false);
    // A selection without a selected pixel has no frame.
    if (MaskBoundsMinX > MaskBoundsMaxX || MaskBoundsMinY > MaskBoundsMaxY) return;
    SetWorkArea({MaskBoundsMinX, MaskBoundsMinY, MaskBoundsRight, MaskBoundsBottom});
}

// Searches the current layer, or the background when there is none. The search runs in the
// searched bitmap's own coordinates, and ox and oy carry the result back to picture coordinates.
// For the background both stay 0.
void TWorkAreaMenus::AutomaticCropArea1Click() {
    TBitmap layer;
    const TBitmap* bitmap = &BackgroundBitmap;
    TRect search = CurrentWorkArea();
    int32_t ox = 0, oy = 0;
    if (HasCurrentImageLayer()) {
        const int32_t i = CurrentLayer;
        // The bitmap is loaded into a local declared at the top of the method, because the pointer
        // set next must stay valid until the search is done.
        LoadLayerBitmap(false, i, layer);
        bitmap = &layer;
        ox = LayerX[i];
        oy = LayerY[i];
        // Moves the work area into layer coordinates and cuts it to the layer. With a work area
        // from 100 to 500 and a layer 200 wide at x 150, left is max(0, -50) = 0 and right is
        // min(200, 350) = 200.
        search = {std::max(0, WorkAreaLeft - ox), std::max(0, WorkAreaTop - oy),
                  std::min(LayerWidth[i], WorkAreaRight - ox), std::min(LayerHeight[i], WorkAreaBottom - oy)};
    }
    // Nothing to search: the work area and the layer do not meet.
    if (search.Right <= search.Left || search.Bottom <= search.Top || bitmap->Empty()) return;
    // The search takes its rectangle with the last column and row included: the work area's
    // own right and bottom edges lie one beyond it.
    const TRect inclusive{search.Left, search.Top, search.Right - 1, search.Bottom - 1};
    const TRect content = DetectCropBorders(inclusive, bitmap, Hub().Settings.AutoCropTolerance);
    // Adding 1 turns the inclusive result back into exclusive edges. Content from 10 to 89 in a
    // layer at x 150 gives 160 to 240, which is 80 columns.
    SetWorkArea({ox + content.Left, oy + content.Top, ox + content.Right + 1, oy + content.Bottom + 1});
}

void TWorkAreaMenus::Menu_AutoCropToleranceClick() {
    TInputQueryOptions& query = QueryOptions;
    // QueryOptions is shared, so it is reset first; otherwise fields left by an earlier query
    // would show up in this one.
    query = TInputQueryOptions{};
    query.Caption = "Auto Crop Tolerance";
    query.MinValue = 0;
    query.MaxValue = 255;
    query.Increment = 1;
    query.Value = Hub().Settings.AutoCropTolerance;
    if (!InputValueQuery(query)) return;
    // The clamp keeps the stored setting within 0 to 255 whatever the query returns. The caption
    // is rebuilt afterwards because it contains the value.
    Hub().Settings.AutoCropTolerance = std::clamp(Round(query.Value), 0, 255);
    UpdateAutoCropToleranceCaption();
}

void TWorkAreaMenus::UpdateAutoCropToleranceCaption() {
    Menu_AutoCropTolerance->setText(QString::fromStdString(AutoCropToleranceCaption(Hub().Settings.AutoCropTolerance)));
}
