// The rulers around the canvas with their unit, the cursor information of the side panel,
// the brush circle at the cursor, and the View menu's grid, snapping and text options.
#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <cmath>

#include "editing/composition.h"
#include "editing/document.h"
#include "platform/arith.h"
#include "shell/canvas_image.h"
#include "shell/editor_state.h"
#include "editing/tools_settings.h"
#include "editing/window/canvas_tool_state.h"
#include "shell/floating_area.h"
#include "shell/window_hub.h"
#include "editing/window/tools_area.h"
#include "shell/canvas_view.h"
#include "shell/colors_area.h"
#include "shell/rulers_area.h"
#include "shell/ruler_box.h"
#include "shell/rulers.h"
#include "shell/value_queries.h"
#include "shell/view_mapping.h"

namespace {

// The tools that paint with a round brush show its outline at the cursor: erase/restore
// layer, select by painting, paint brush, history brush, clone brush and the deformer.
bool ToolShowsBrushOutline(int32_t tool) {
    return tool == 3 || tool == 9 || tool == 30 || tool == 31 || tool == 32 || tool == 34;
}
// The deformer is singled out because DrawBrushOutline takes its size from a slider of its own,
// not from the brush size the other outlined tools share.
constexpr int32_t kDeformerTool = 34;

// The parent owns the label, so nobody has to delete it. The object name is what Qt lookups and
// style sheets can find it by.
QLabel* InfoLabel(QWidget* parent, const char* name, const char* text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

}  // namespace

// Builds the controls the other methods here rely on, so it must run before ApplyRulerSettings.
// The View menu, both ruler boxes, the canvas image and the side panel with its layout must
// already exist.
void TRulersArea::InitRulerControls() {
    // The View menu is found by its caption, ampersand included, so the text here and the menu's
    // own text must stay identical.
    QMenu* view = nullptr;
    for (QAction* a : Hub().Form()->menuBar()->actions())
        if (a->menu() && a->text() == "&View") view = a->menu();
    view->addSeparator();
    Rulers1 = view->addAction("Rulers");
    Rulers1->setObjectName("Rulers1");
    Rulers1->setShortcut(QKeySequence(Qt::Key_F7));
    Rulers1->setShortcutContext(Qt::WindowShortcut);
    Rulers1->setCheckable(true);
    Hub().ConnectItem(Rulers1, &TRulersArea::Rulers1Click);
    GridSizeX1 = view->addAction("Grid Size..");
    GridSizeX1->setObjectName("GridSizeX1");
    GridSizeX1->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
    GridSizeX1->setShortcutContext(Qt::WindowShortcut);
    Hub().ConnectItem(GridSizeX1, &TRulersArea::GridSizeX1Click);
    QMenu* text = view->addMenu("Text antialias");
    // An action group is exclusive by default: checking one item unchecks the other, which is why
    // the code that selects an item never clears its neighbour.
    auto* textGroup = new QActionGroup(Hub().Form());
    antialias0 = text->addAction("Oversampling");
    antialias0->setObjectName("antialias0");
    antialias1 = text->addAction("Edge Smoothing");
    antialias1->setObjectName("antialias1");
    for (QAction* a : {antialias0, antialias1}) {
        a->setCheckable(true);
        textGroup->addAction(a);
    }
    Hub().ConnectItem(antialias0, &TRulersArea::antialias0Click);
    Hub().ConnectItem(antialias1, &TRulersArea::antialias1Click);

    // The rulers' unit, chosen from their pop-up menu.
    PopupMenu_Rulers = new QMenu(Hub().Form());
    PopupMenu_Rulers->setObjectName("PopupMenu_Rulers");
    auto* units = new QActionGroup(Hub().Form());
    // The helper itself runs just within this method and may capture by reference. The connected
    // lambda lives on after it, so that one copies the action pointer.
    const auto unit = [&](const char* caption, const char* name) {
        QAction* a = PopupMenu_Rulers->addAction(caption);
        a->setObjectName(name);
        a->setCheckable(true);
        units->addAction(a);
        // The triggered signal follows a user's choice, not setChecked, so neither the initial
        // check below nor the one in Pixels1Click calls the handler again.
        QObject::connect(a, &QAction::triggered, Hub().Form(), [this, a] { Pixels1Click(a); });
        return a;
    };
    Pixels1 = unit("Pixels", "Pixels1");
    Inch1 = unit("Inch", "Inch1");
    Cm1 = unit("Cm", "Cm1");
    mm1 = unit("mm", "mm1");
    // One unit has to be checked from the start, because RulerUnit reads the unit from these items
    // and would otherwise return None.
    Pixels1->setChecked(true);
    for (TRulerBox* ruler : {CanvasView().RulerBox1, CanvasView().RulerBox2}) {
        // With this policy Qt emits a signal instead of handling the context menu itself. The
        // signal's point is relative to the ruler, hence the mapping to screen coordinates before
        // the pop-up opens.
        ruler->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(ruler, &QWidget::customContextMenuRequested, Hub().Form(),
                         [this, ruler](const QPoint& at) { PopupMenu_Rulers->popup(ruler->mapToGlobal(at)); });
    }

    // The cursor's position and the colour under it, at the foot of the side panel.
    auto* info = new QFrame(ColorsArea().Panel_Side);
    info->setObjectName("Panel_CursorInfo");
    auto* grid = new QGridLayout(info);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setSpacing(2);
    Label_X = InfoLabel(info, "Label_X", " X: ");
    Label_Y = InfoLabel(info, "Label_Y", " Y: ");
    auto* swatch = new QFrame(info);
    swatch->setFrameShape(QFrame::Box);
    Shape_PixelColor = swatch;
    Shape_PixelColor->setObjectName("Shape_PixelColor");
    Shape_PixelColor->setFixedSize(28, 28);
    // UpdateCursorInfo colours the swatch through its palette; without the automatic fill that
    // background colour would not be painted.
    Shape_PixelColor->setAutoFillBackground(true);
    Label_Red = InfoLabel(info, "Label_Red", " R: ");
    Label_Green = InfoLabel(info, "Label_Green", " G: ");
    Label_Blue = InfoLabel(info, "Label_Blue", " B: ");
    grid->addWidget(Label_X, 0, 0);
    grid->addWidget(Label_Y, 1, 0);
    grid->addWidget(Shape_PixelColor, 0, 1, 2, 1);
    grid->addWidget(Label_Red, 0, 2);
    grid->addWidget(Label_Green, 1, 2);
    grid->addWidget(Label_Blue, 2, 2);
    ColorsArea().Panel_Side->layout()->addWidget(info);

    // Without tracking, Qt sends a widget move events only while a mouse button is held, so plain
    // hovering would go unnoticed.
    CanvasView().Image1->setMouseTracking(true);
}

void TRulersArea::ApplyRulerSettings() {
    // Rulers1Click toggles, so it is called just when the rulers are wanted and not yet checked;
    // calling it for rulers already on would hide them.
    if (Hub().Settings.HasRulers && !Rulers1->isChecked()) Rulers1Click();
    // Any stored value other than 0 counts as 1, so a stored 5 selects Edge Smoothing and is
    // written back as 1.
    TextAntialias = Hub().Settings.TextAntialias != 0 ? 1 : 0;
    (TextAntialias ? antialias1 : antialias0)->setChecked(true);
    ToolsArea().SnaptoGrid1->setChecked(SnapToGrid);
}

// Updates the settings record in memory and writes nothing itself. SaveSettings calls it ahead of
// SaveMainWindowSettings for that reason.
void TRulersArea::StoreRulerSettings() {
    Hub().Settings.HasRulers = Rulers1->isChecked();
    Hub().Settings.TextAntialias = TextAntialias;
}

// The unit has no field of its own: the checked menu item is the state. A new unit needs a menu
// item and a line here.
TRulerUnit TRulersArea::RulerUnit() const {
    if (Pixels1->isChecked()) return TRulerUnit::Pixels;
    if (Inch1->isChecked()) return TRulerUnit::Inch;
    if (Cm1->isChecked()) return TRulerUnit::Cm;
    if (mm1->isChecked()) return TRulerUnit::Mm;
    return TRulerUnit::None;
}

// Collects the view's unit, resolution, zoom, scroll and offsets and turns them into one scale per
// axis. It has to run again after any of these change, or the rulers and the cursor labels keep
// the old scale.
void TCanvasView::UpdateRulers() {
    if (!RulersArea().Pixels1) return;  // before the rulers' controls exist
    TRulerView v;
    v.Unit = RulersArea().RulerUnit();
    v.Dpi = {PictureDpiX, PictureDpiY};
    v.Zoom = ZoomFactor;
    v.ScrollX = ScrollX;
    v.ScrollY = ScrollY;
    v.OffsetX = PictureOffsetX;
    v.OffsetY = PictureOffsetY;
    TRulerScale previous;
    previous.X.UnitsPerPixel = RulersArea().RulerUnitsPerPixelX;
    previous.Y.UnitsPerPixel = RulersArea().RulerUnitsPerPixelY;
    const TRulerScale scale = ComputeRulerScale(v, previous);
    // Kept for two readers: UpdateCursorInfo multiplies cursor positions by these factors, and the
    // next call here passes them on as the previous scale.
    RulersArea().RulerUnitsPerPixelX = scale.X.UnitsPerPixel;
    RulersArea().RulerUnitsPerPixelY = scale.Y.UnitsPerPixel;
    RulerBox1->SetScale(scale.X);
    RulerBox2->SetScale(scale.Y);
}

// Positions are converted with the factors from the latest UpdateRulers. At 0.5 units per pixel,
// an x of 40 puts the marker at 20 and passes 20 to the label. The labels are updated even when
// the rulers are hidden.
void TRulersArea::UpdateCursorInfo(int32_t x, int32_t y) {
    if (Rulers1->isChecked()) {
        CanvasView().RulerBox1->SetMarker(x * RulerUnitsPerPixelX);
        CanvasView().RulerBox2->SetMarker(y * RulerUnitsPerPixelY);
    }
    Label_X->setText(QString::fromStdString(CursorPositionLabel(" X: ", x * RulerUnitsPerPixelX)));
    Label_Y->setText(QString::fromStdString(CursorPositionLabel(" Y: ", y * RulerUnitsPerPixelY)));
    // While a button is held the swatch keeps the colour where the drag began.
    if (CanvasMouseDown) return;
    const TColor c = CursorPixelColor(ComposedPicture(), x, y, CanvasView().CanvasColor);
    PixelColor = c;
    QPalette p = Shape_PixelColor->palette();
    p.setColor(QPalette::Window, QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
    Shape_PixelColor->setPalette(p);
    Label_Red->setText(" R: " + QString::number(GetRValue(c)));
    Label_Green->setText(" G: " + QString::number(GetGValue(c)));
    Label_Blue->setText(" B: " + QString::number(GetBValue(c)));
}

// The circle is drawn straight onto the screen picture, while ViewBuffer holds the same view
// without it. Each call restores the old circle's area from the buffer, then draws the new circle
// and remembers its centre and radius for the next call.
void TRulersArea::DrawBrushOutline(int32_t x, int32_t y) {
    if (!ToolShowsBrushOutline(CurrentTool)) return;
    TBitmap& screen = CanvasView().Image1->Picture;
    // The restore copies the same rectangle between both bitmaps, so their sizes must match;
    // otherwise nothing is erased or drawn.
    if (screen.Empty() || ViewBuffer.Width() != screen.Width() || ViewBuffer.Height() != screen.Height()) return;
    // The last circle goes: the view buffer never had it.
    const int32_t m = BrushOutlineRadius + 2;
    const TRect old{BrushOutlineX - m, BrushOutlineY - m, BrushOutlineX + m, BrushOutlineY + m};
    screen.Canvas().CopyRect(old, ViewBuffer.Canvas(), old);
    // The circle follows the Tools window's sliders as they move, so it shows the size the
    // next press paints with; without the window a press paints with the start size.
    const bool toolsWindow = Hub().FloatingArea().FloatingWindow(TFloatingWindowKind::Tools);
    const int32_t v = CurrentTool == kDeformerTool ? ToolsSettings.DeformRadius.Position
                      : toolsWindow                ? ToolsSettings.BrushSize.Position
                                                   : ToolSettings.BrushSize;
    // The tool's size is used as a radius and scaled with the view: size 15 at a ZoomFactor of 2
    // gives r = 30, a circle 60 across.
    BrushOutlineRadius = Round(ZoomFactor * v);
    const int32_t r = BrushOutlineRadius;
    TCanvas& canvas = screen.Canvas();
    // The canvas is shared with other drawing, so its pen and brush are copied here and put back
    // after the ellipse.
    const TPen pen = canvas.Pen;
    const TBrush brush = canvas.Brush;
    // A clear brush leaves the inside of the circle untouched, and pmNot inverts the pixels under
    // the line, so no pen colour has to be chosen.
    canvas.Brush.Style = bsClear;
    canvas.Pen.Mode = pmNot;
    canvas.Pen.Style = psSolid;
    canvas.Pen.Width = 1;
    canvas.Ellipse(x - r, y - r, x + r, y + r);
    canvas.Pen = pen;
    canvas.Brush = brush;
    BrushOutlineX = x;
    BrushOutlineY = y;
    CanvasView().Image1->update();
}

void TRulersArea::Rulers1Click() {
    // The new state comes from the ruler's visibility, not from the item's check, which Qt may
    // already have flipped on a click. Asking relative to Panel6 also gives the right answer while
    // the window itself is not yet shown, as at start-up.
    Rulers1->setChecked(!CanvasView().RulerBox1->isVisibleTo(CanvasView().Panel6));
    CanvasView().RulerBox1->setVisible(Rulers1->isChecked());
    CanvasView().RulerBox2->setVisible(Rulers1->isChecked());
    // The frames below and beside the canvas take the rulers' room; the layout pass sizes them.
    if (PictureLoaded && ProjectCount > 0)
        CanvasView().RedrawCanvas(true, false);
    else
        CanvasView().UpdateViewLayout(ZoomFactor);
    // Comes after the layout, because it reads the zoom, scroll and offsets that the layout may
    // have changed.
    CanvasView().UpdateRulers();
}

// The item must be one of the four in the unit group: checking it unchecks the others, and
// UpdateRulers then reads the choice back through RulerUnit.
void TRulersArea::Pixels1Click(QAction* item) {
    item->setChecked(true);
    CanvasView().UpdateRulers();
}

void TRulersArea::GridSizeX1Click() {
    TInputQueryOptions x, y;
    x.Caption = "Grid Size";
    y.Caption = "X, Y:";
    x.Prompt = "X: (pixels)";
    y.Prompt = "Y: (pixels)";
    // The lower limit of 1 keeps a grid step of zero out of the request.
    x.MinValue = y.MinValue = 1;
    x.MaxValue = y.MaxValue = 1000;
    x.Increment = y.Increment = 1;
    x.Value = GridStepX;
    y.Value = GridStepY;
    // A false result leaves both grid steps as they were.
    if (!InputLinkedValuesQuery(x, y, false, 1)) return;
    GridStepX = Round(x.Value);
    GridStepY = Round(y.Value);
    // Redraws just when a project is open and the grid or the guides are on display; otherwise the
    // new steps are simply stored.
    if (PictureLoaded && ProjectCount > 0 && (ShowGrid || ShowGuides)) CanvasView().RedrawCanvas(true, false);
}

void TRulersArea::antialias0Click() {
    antialias0->setChecked(true);
    TextAntialias = 0;
    // The composed picture still holds text drawn the other way, so it is marked stale before the
    // redraw asks for it.
    ComposedValid = false;
    CanvasView().RedrawCanvas(true, false);
}

// Mirrors antialias0Click with the value 1; the flag is again cleared before the redraw.
void TRulersArea::antialias1Click() {
    antialias1->setChecked(true);
    TextAntialias = 1;
    ComposedValid = false;
    CanvasView().RedrawCanvas(true, false);
}
