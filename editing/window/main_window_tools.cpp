// The tool bar and everything decided when a tool is chosen: the buttons, the shapes of the
// geometric selection, the canvas cursors, and the edit-mode panel of the paint brush with
// its colour, texture and retouch pages.
#include <QActionGroup>
#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "editing/document.h"
#include "editing/tools.h"
#include "editing/window/gradient_form.h"
#include "editing/window/tool_icons.h"
#include "editing/window/tool_engines_clone.h"
#include "shell/canvas_image.h"
#include "shell/color_panel_widget.h"
#include "shell/editor_state.h"
#include "shell/main_window.h"
#include "editing/window/editing_area.h"
#include "editing/window/objects_area.h"
#include "editing/window/tools_area.h"
#include "shell/canvas_view.h"
#include "shell/colors_area.h"
#include "shell/floating_area.h"
#include "shell/work_area_menus.h"
#include "shell/palette_order.h"

namespace {

// A picture that runs its click on a left-button release.
class TClickLabel : public QLabel {
public:
    // The click is called without a test for emptiness, and an empty std::function throws when
    // called, so a label must be given a real handler.
    TClickLabel(QWidget* parent, std::function<void()> click) : QLabel(parent), fClick(std::move(click)) {}

protected:
    // A press that is dragged off the picture and released outside does nothing. The base handler
    // runs after the click on the same label, so the click must not delete the label.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) fClick();
        QLabel::mouseReleaseEvent(event);
    }

private:
    std::function<void()> fClick;
};

// Hot spots of the program's cursors: the resize and move arrows about their middle, the
// others at the centre of their cross-hair.
QPoint HotSpotOf(int32_t slot) {
    // The arrows are listed by name and looked up through CursorSlot, so the list holds even if
    // the slots are renumbered. An arrow cursor missing from it would get the cross-hair's hot
    // spot, and its clicks would land eight pixels off in both directions.
    static const char* const kArrows[] = {"HORZRESIZE",        "VERTRESIZE",        "MYMUOVI",
                                          "MYMUOVITESTO",      "MYMOVECROP",        "MYDIAGONALRESIZE1",
                                          "MYDIAGONALRESIZE2", "MYLAYERRESIZE",     "MYDIAGONALRESIZE1K",
                                          "MYDIAGONALRESIZE2K"};
    for (const char* name : kArrows)
        if (CursorSlot(name) == slot) return {15, 15};
    return {7, 7};
}

// The eye colours offered at start.
const TColor kEyeColors[] = {RGB(128, 128, 128), RGB(160, 125, 80), RGB(110, 170, 60),
                             RGB(0, 150, 150),   RGB(0, 120, 170),  RGB(80, 80, 200)};

// Takes the colour apart channel by channel, because a TColor keeps red in its low byte while Qt's
// packed colours keep it higher up.
QColor QColorOf(TColor c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

}  // namespace

// Builds the bar and fills ToolButtons, which the other tool methods index without a null test, so
// this must run before a tool is pressed or the erase tool is updated. The shape menu comes first
// because the geometric button takes it as its menu.
void TToolsArea::InitToolBar() {
    toolbar1 = new QToolBar("Tools", Hub().Form());
    toolbar1->setObjectName("toolbar1");
    toolbar1->setOrientation(Qt::Vertical);
    toolbar1->setIconSize(QSize(kToolIconSize, kToolIconSize));
    Hub().Form()->addToolBar(Qt::LeftToolBarArea, toolbar1);
    ToolButtonGroup = new QButtonGroup(Hub().Form());
    ToolButtonGroup->setExclusive(true);

    PopupMenu7 = new QMenu(Hub().Form());
    PopupMenu7->setObjectName("PopupMenu7");
    auto* shapes = new QActionGroup(PopupMenu7);
    shapes->setExclusive(true);
    // The place of an action in the menu is its shape number. PressToolButton and
    // SpeedButton_GeomSelectionsClick both turn that place into a tool id and back, so nothing
    // else may be put into this menu and its order must follow the tool ids.
    for (size_t i = 0; i < kGeometricSelectionShapes.size(); ++i) {
        QAction* a = PopupMenu7->addAction(kGeometricSelectionShapes[i]);
        a->setCheckable(true);
        a->setChecked(static_cast<int32_t>(i) == kDefaultGeometricSelectionShape);
        shapes->addAction(a);
        QObject::connect(a, &QAction::triggered, Hub().Form(), [this, a] { Rectangular1Click(a); });
    }

    for (int32_t id = 0; id < kToolCount; ++id) {
        const TToolInfo* info = ToolInfo(id);
        // The geometric tools share one button: the ids after the first point to the button
        // already made for it. This relies on the ids being walked upwards, so that the first
        // one's slot is filled by then.
        if (id > kToolGeometricSelectionFirst && id <= kToolGeometricSelectionLast) {
            ToolButtons[id] = ToolButtons[kToolGeometricSelectionFirst];
            continue;
        }
        auto* button = new QToolButton(toolbar1);
        button->setObjectName(info->Item);
        button->setToolTip(info->Hint);
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setIcon(ToolIcon(id));
        // The group keeps one button down at a time and knows it by its tool id.
        ToolButtonGroup->addButton(button, id);
        toolbar1->addWidget(button);
        ToolButtons[id] = button;
        if (id == kToolGeometricSelectionFirst) {
            // The body of the button chooses the shape checked at the moment, while the small
            // arrow beside it opens the menu to change the shape.
            button->setMenu(PopupMenu7);
            button->setPopupMode(QToolButton::MenuButtonPopup);
            QObject::connect(button, &QToolButton::clicked, Hub().Form(),
                             std::bind_front(&TToolsArea::SpeedButton_GeomSelectionsClick, &ToolsArea()));
        } else {
            QObject::connect(button, &QToolButton::clicked, Hub().Form(), [this, id] { ToolButtonClick(id); });
        }
    }
    // Checking a button in code does not emit clicked, so this shows the starting tool without
    // running its selection. CurrentTool must be a valid index into ToolButtons here.
    ToolButtons[CurrentTool]->setChecked(true);
    // Tools work on a picture: the bar waits for one.
    toolbar1->setEnabled(false);
    // The creator captures nothing and gets its window as the owner. The cast is not checked at
    // run time, so the owner passed in must be the main form.
    SetFloatingWindowCreator(TFloatingWindowKind::Gradients, [](QWidget* owner) -> TFloatingWindow* {
        auto* window = static_cast<TFormMain_Zarvo*>(owner);
        auto* form = new Tgradientform(window);
        // The hook keeps a plain pointer to the main window, which therefore has to outlive the
        // gradient form.
        form->ApplyHook = [window](QObject* sender) { window->WorkAreaMenus().FillClick(sender); };
        return form;
    });
}

// Builds the four pages first, then adds them as tabs, and connects the signals last. The side
// panel must already have a vertical box layout, since the cast below does not check it.
void TToolsArea::InitEditModePanel() {
    auto* side = static_cast<QVBoxLayout*>(ColorsArea().Panel_Side->layout());
    PageControl_EditMode = new QTabWidget(ColorsArea().Panel_Side);
    PageControl_EditMode->setObjectName("PageControl_EditMode");
    const auto slider = [this](QWidget* parent, const char* name, int min, int max, int position) {
        auto* s = new QSlider(Qt::Horizontal, parent);
        s->setObjectName(name);
        s->setRange(min, max);
        s->setValue(position);
        // The first hint is set by hand, because the value was set before the connection that
        // keeps the hint up to date.
        s->setToolTip(QString::number(position));
        // While it moves its hint shows its position.
        QObject::connect(s, &QSlider::valueChanged, s, [s](int v) { s->setToolTip(QString::number(v)); });
        return s;
    };
    // The pages are packed tight: the side panel shares its height with the colour page.
    const auto rows = [](QWidget* page) {
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(3, 2, 3, 2);
        layout->setSpacing(1);
        return layout;
    };
    auto* color = new QWidget;
    auto* colorRows = rows(color);
    colorRows->addWidget(new QLabel("- Intensity +", color));
    Slider_ColorIntensity = slider(color, "Slider_ColorIntensity", 0, 100, 100);
    colorRows->addWidget(Slider_ColorIntensity);
    colorRows->addStretch(1);
    auto* texture = new QWidget;
    auto* textureRows = rows(texture);
    textureRows->addWidget(new QLabel("- Intensity +", texture));
    Slider_TextureIntensity = slider(texture, "Slider_TextureIntensity", 0, 100, 100);
    textureRows->addWidget(Slider_TextureIntensity);
    Image_Texture = new TClickLabel(texture, [this] { Image_TextureClick(); });
    Image_Texture->setObjectName("Image_Texture");
    Image_Texture->setFixedSize(48, 48);
    Image_Texture->setFrameShape(QFrame::Box);
    Image_Texture->setAlignment(Qt::AlignCenter);
    Image_Texture->setToolTip("Click to choose a texture");
    textureRows->addWidget(Image_Texture);
    textureRows->addStretch(1);

    auto* retouch = new QWidget;
    auto* retouchRows = rows(retouch);
    ComboBox_Retouch = new QComboBox(retouch);
    ComboBox_Retouch->setObjectName("ComboBox_Retouch");
    // The entries follow kRetouchKinds, so the index of the combo box can be used directly as an
    // index into that table, as ShowRetouchKind does.
    for (const TRetouchKind& kind : kRetouchKinds) ComboBox_Retouch->addItem(kind.Caption);
    retouchRows->addWidget(ComboBox_Retouch);
    label_Retouchintensity = new QLabel("- Intensity +", retouch);
    label_Retouchintensity->setObjectName("label_Retouchintensity");
    retouchRows->addWidget(label_Retouchintensity);
    // This range is just the start: ShowRetouchKind replaces it with the limits of the chosen
    // kind.
    Slider_RetouchIntensity = slider(retouch, "Slider_RetouchIntensity", 0, 100, 30);
    retouchRows->addWidget(Slider_RetouchIntensity);
    GroupBox_EyeColor = new QGroupBox("Eye Color", retouch);
    GroupBox_EyeColor->setObjectName("GroupBox_EyeColor");
    auto* eyeRow = new QHBoxLayout(GroupBox_EyeColor);
    eyeRow->setContentsMargins(3, 0, 3, 2);
    PaletteGrid_eyecolor = new TPaletteGrid(6, GroupBox_EyeColor);
    PaletteGrid_eyecolor->setObjectName("PaletteGrid_eyecolor");
    PaletteGrid_eyecolor->Colors.assign(std::begin(kEyeColors), std::end(kEyeColors));
    PaletteGrid_eyecolor->SetSelectedIndex(0);
    PaletteGrid_eyecolor->OnMouseUp = [this](Qt::MouseButton, int32_t, int32_t) { PaletteGrid_eyecolorMouseUp(); };
    Shape_EyeColor = new QFrame(GroupBox_EyeColor);
    Shape_EyeColor->setObjectName("Shape_EyeColor");
    Shape_EyeColor->setFixedSize(20, 20);
    // Without this the frame would not paint its background, and the colour that ShowEyeColor puts
    // into the palette would stay unseen.
    Shape_EyeColor->setAutoFillBackground(true);
    eyeRow->addWidget(PaletteGrid_eyecolor);
    eyeRow->addWidget(Shape_EyeColor);
    retouchRows->addWidget(GroupBox_EyeColor);
    retouchRows->addStretch(1);
    auto* object = new QWidget;
    ObjectsArea().InitObjectPage(object);
    // The order of the tabs carries meaning: the page index is what SetPaintMode sets and
    // TakePaintModeFromPage reads, so moving a tab changes which paint mode it stands for.
    PageControl_EditMode->addTab(color, " Color");
    PageControl_EditMode->addTab(texture, " Texture");
    PageControl_EditMode->addTab(retouch, " Retouch");
    PageControl_EditMode->addTab(object, " Object");
    side->addWidget(PageControl_EditMode);
    // The panel keeps the colour page's width; the page tabs scroll within it.
    PageControl_EditMode->setStyleSheet("QTabBar::tab { padding: 2px 3px; }");
    // The panel may grow to fit the pages but does not shrink: at a width of 180 and a hint of 200
    // it becomes 200, at a width of 220 it stays 220.
    ColorsArea().Panel_Side->setFixedWidth(
        std::max(ColorsArea().Panel_Side->width(), ColorsArea().Panel_Side->sizeHint().width()));

    // Connected after the tabs are in, since adding the first tab to an empty widget emits
    // currentChanged and would overwrite CurrentPaintMode during the build.
    QObject::connect(PageControl_EditMode, &QTabWidget::currentChanged, Hub().Form(),
                     [this] { TakePaintModeFromPage(); });
    // The activated signal comes from the user's choice and not from setCurrentIndex, so
    // SetPaintMode has to call ShowRetouchKind itself.
    QObject::connect(ComboBox_Retouch, &QComboBox::activated, Hub().Form(), [this] { ComboBox_RetouchClick(); });
    // The brush cursor depends on the retouch amount, so moving the slider has to refresh it.
    QObject::connect(Slider_RetouchIntensity, &QSlider::valueChanged, Hub().Form(),
                     [this] { UpdatePaintBrushCursor(); });
    // Run once by hand so that the shared EyeColor and the swatch match the first selected colour
    // before the user clicks.
    PaletteGrid_eyecolorMouseUp();
}

// Gathers the callbacks through which the free tool routines reach the window. Several of them
// capture this object, so the hooks must not be kept longer than it lives.
TToolHooks TToolsArea::ToolHooks() {
    TToolHooks hooks;
    hooks.CloseCloneSourceWindow = CloseCloneSourceWindow;
    hooks.CurrentDrawingOptions = ToolsDrawingOptions;
    hooks.ShowDrawingOptions = ShowToolsDrawingOptions;
    hooks.ApplyPendingLayerResize = [this] { EditingArea().ApplyPendingLayerResize(); };
    hooks.ShowToolsWindow = [this] {
        const QPointer<TFloatingWindow>& tools = FloatingArea().FloatingWindow(TFloatingWindowKind::Tools);
        // A Tools window already in view is left where it is; a missing or hidden one is shown at
        // its restored position. The clearing step afterwards runs in both cases.
        if (!tools || !tools->isVisible())
            FloatingArea().ShowFloatingWindow(TFloatingWindowKind::Tools, TShowWindow::Show, TRestorePosition::Restore);
        // The chosen tool's options must be seen: never left under the Layers window.
        KeepFloatingWindowClear(Hub(), TFloatingWindowKind::Tools);
    };
    hooks.ShowPaintMode = [this] { SetPaintMode(CurrentPaintMode); };
    hooks.ShowToolPage = [this](TEditorTool tool) {
        // The page is recorded even when no ShowToolsPage callback is set, so ShownToolPage
        // follows the tool either way.
        ShownToolPage = ToolInfo(tool)->Page;
        if (ShowToolsPage) ShowToolsPage(tool);
    };
    hooks.UpdateToolCursor = [this] { UpdateToolCursor(); };
    hooks.RedrawCanvas = [this] { CanvasView().RedrawCanvas(true, false); };
    return hooks;
}

// Ids outside 0 to kToolCount - 1 are dropped before the cast to the enumeration. The leading
// colons matter here: they reach the free routine of the same name instead of calling this method
// again.
void TToolsArea::SelectTool(int32_t id) {
    if (id < 0 || id >= kToolCount) return;
    ::SelectTool(static_cast<TEditorTool>(id), ToolHooks());
}

void TToolsArea::ActivateTool(int32_t id) {
    if (id < 0 || id >= kToolCount) return;
    ::ActivateTool(static_cast<TEditorTool>(id), ToolHooks());
}

void TFormMain_Zarvo::SaveToolOptions(int32_t toolId) { ::SaveToolOptions(toolId, ToolsArea().ToolHooks()); }

// Unlike SelectTool, this hands the id on without a range test.
void TToolsArea::LoadToolOptions(int32_t toolId) { ::LoadToolOptions(toolId, ToolHooks()); }

// Chooses a tool from code as if its button had been clicked. Since setChecked does not emit
// clicked, the matching click method is called directly.
void TToolsArea::PressToolButton(int32_t id) {
    if (id < 0 || id >= kToolCount) return;
    QToolButton* button = ToolButtons[id];
    // Pressing the work-area tool while it is down changes nothing. The other tools are selected
    // again in that case, and UpdateEraseLayerTool relies on this.
    if (id == kToolWorkArea && button->isChecked()) return;
    // The tool that is left keeps its own options: CurrentTool changes only inside SelectTool.
    button->setChecked(true);
    if (id >= kToolGeometricSelectionFirst && id <= kToolGeometricSelectionLast) {
        const QList<QAction*> items = PopupMenu7->actions();
        // For the third shape the id is kToolGeometricSelectionFirst + 2, so items[2] is checked.
        // The exclusive group unchecks the old shape, and the click method below then finds the
        // new one and selects that same id.
        items[id - kToolGeometricSelectionFirst]->setChecked(true);
        SpeedButton_GeomSelectionsClick();
    } else {
        ToolButtonClick(id);
    }
}

// The tool is selected before the steps that follow, because SetPaintMode can refresh the brush
// cursor, and that refresh does nothing unless CurrentTool is already the paint brush.
void TToolsArea::ToolButtonClick(int32_t id) {
    ToolButtons[id]->setChecked(true);
    SelectTool(id);
    if (id >= 20 && id <= kToolPaintBrush) SetPaintMode(CurrentPaintMode);
    if (id == kToolClone) ShowCloneSourceWindow();
}

// Turns the checked menu item into a tool id: item 0 gives the first geometric tool, item 3 the
// one three ids later. With no item checked the current tool stays.
void TToolsArea::SpeedButton_GeomSelectionsClick() {
    const QList<QAction*> items = PopupMenu7->actions();
    for (int32_t i = 0; i < items.size(); ++i)
        if (items[i]->isChecked()) {
            ToolButtons[kToolGeometricSelectionFirst]->setChecked(true);
            SelectTool(kToolGeometricSelectionFirst + i);
            return;
        }
}

// Serves all the shapes in the menu, not just the rectangle: the item passed in decides which
// shape is selected.
void TToolsArea::Rectangular1Click(QAction* item) {
    item->setChecked(true);
    SpeedButton_GeomSelectionsClick();
}

void TFormMain_Zarvo::LoadCursors() {
    // Registers the cursor pictures explicitly, which Qt needs when resources are linked in from a
    // static library; otherwise the paths below might find nothing.
    Q_INIT_RESOURCE(cursors);
    for (int32_t slot = kFirstCursorSlot; slot <= kLastCursorSlot; ++slot) {
        const QPixmap picture(QString(":/cursors/") + kCursorSlotNames[slot - kFirstCursorSlot] + ".png");
        // A missing picture leaves its slot without a cursor of its own.
        if (picture.isNull()) continue;
        const QPoint hot = HotSpotOf(slot);
        ToolsArea().Cursors[slot] = QCursor(picture, hot.x(), hot.y());
    }
}

// Standard shapes are answered first, then the loaded slots. The range is tested before Cursors is
// indexed, and a slot left empty by LoadCursors falls back to the arrow.
QCursor TToolsArea::CursorOf(TCursorId id) const {
    switch (id) {
        case crCross: return Qt::CrossCursor;
        case crHandPoint: return Qt::PointingHandCursor;
        case crArrow:
        case crDefault: return Qt::ArrowCursor;
        default: break;
    }
    if (id >= kFirstCursorSlot && id <= kLastCursorSlot && Cursors[id]) return *Cursors[id];
    return Qt::ArrowCursor;
}

namespace {

// Takes a snapshot of the shared state on which the cursor depends. A null slider counts as a
// retouch amount of 0.
TCursorState CursorStateOf(const QSlider* retouch) {
    TCursorState state;
    state.PreciseCursor = PreciseCursor;
    state.TextLayersPage = TextLayersPageShown;
    state.PaintMode = CurrentPaintMode;
    state.RetouchAmount = retouch ? retouch->value() : 0;
    return state;
}

}  // namespace

void TToolsArea::UpdateToolCursor() {
    const std::optional<TCursorId> cursor = ToolCursor(CurrentTool, CursorStateOf(Slider_RetouchIntensity));
    // No answer means the tool has no say about the cursor, so both CanvasCursor and the canvas
    // keep what they had.
    if (!cursor) return;
    CanvasCursor = *cursor;
    CanvasView().Image1->setCursor(CursorOf(*cursor));
}

// Refreshes the cursor while the paint brush is the tool, so that moving the retouch slider under
// another tool does not replace that tool's cursor.
void TToolsArea::UpdatePaintBrushCursor() {
    if (CurrentTool != kToolPaintBrush) return;
    CanvasCursor = PaintBrushCursor(CursorStateOf(Slider_RetouchIntensity));
    CanvasView().Image1->setCursor(CursorOf(CanvasCursor));
}

// Brings the panel in line with a paint mode: the free routine works out the page and the retouch
// entry, and this method shows them. TakePaintModeFromPage goes the other way.
void TToolsArea::SetPaintMode(int32_t mode) {
    const TPaintModeStep step = ::SetPaintMode(mode, CurrentPaintMode, ComboBox_Retouch->count());
    {
        // Showing the page is not a choice of the user's: the page's own handler stays out.
        const QSignalBlocker quiet(PageControl_EditMode);
        // If the page's handler ran here, it would work out the mode from the combo box's old
        // entry, because the new one is set further down.
        PageControl_EditMode->setCurrentIndex(step.Page);
    }
    // A negative index means the mode has no retouch entry, so the combo box and slider stay as
    // they are.
    if (step.RetouchIndex < 0) return;
    {
        const QSignalBlocker quiet(ComboBox_Retouch);
        ComboBox_Retouch->setCurrentIndex(step.RetouchIndex);
    }
    ShowRetouchKind(step.RetouchIndex);
}

void TToolsArea::TakePaintModeFromPage() {
    CurrentPaintMode =
        ::TakePaintModeFromPage(PageControl_EditMode->currentIndex(), ComboBox_Retouch->currentIndex(), CurrentPaintMode);
}

// Mode 0 reads the colour slider, mode 1 the texture slider and any other mode the retouch slider.
int32_t TToolsArea::PaintModeSliderPosition() const {
    const QSlider* slider = CurrentPaintMode == 0   ? Slider_ColorIntensity
                            : CurrentPaintMode == 1 ? Slider_TextureIntensity
                                                    : Slider_RetouchIntensity;
    return slider->value();
}

// The mode is taken first, because ShowRetouchKind refreshes the cursor from CurrentPaintMode.
void TToolsArea::ComboBox_RetouchClick() {
    TakePaintModeFromPage();
    ShowRetouchKind(ComboBox_Retouch->currentIndex());
}

// Fits the retouch page to entry k of the combo box. The eye colours are shown for entry 0 alone,
// and an index outside the table, such as -1 for no entry, leaves the slider's range alone.
void TToolsArea::ShowRetouchKind(int32_t k) {
    label_Retouchintensity->setText("- Intensity +");
    Slider_RetouchIntensity->show();
    GroupBox_EyeColor->setVisible(k == 0);
    // Narrowing the range pulls the value along: 80 becomes 50 when the new maximum is 50. Kinds
    // marked KeepsRange go on with the range left by the kind before them.
    if (k >= 0 && k < kRetouchKindCount && !kRetouchKinds[k].KeepsRange)
        Slider_RetouchIntensity->setRange(kRetouchKinds[k].Min, kRetouchKinds[k].Max);
    // Without a picture the page is still set up, but neither the cursor nor the Gradients window
    // is touched.
    if (PictureLoaded) {
        UpdatePaintBrushCursor();
        if (k >= 10 && k <= 12) ShowGradientsWindow();
    }
    Slider_RetouchIntensity->setToolTip(QString::number(Slider_RetouchIntensity->value()));
}

// Stores the colour in the shared EyeColor before showing it, because ShowEyeColor reads it from
// there.
void TToolsArea::PaletteGrid_eyecolorMouseUp() {
    ColorsArea().EyeColor = PaletteGrid_eyecolor->SelectedColor;
    ShowEyeColor();
}

void TToolsArea::ShowEyeColor() {
    QPalette palette = Shape_EyeColor->palette();
    palette.setColor(QPalette::Window, QColorOf(ColorsArea().EyeColor));
    Shape_EyeColor->setPalette(palette);
}

// Brings the erase tool in line with the layers: it needs at least one layer and a current layer
// above 0.
void TToolsArea::UpdateEraseLayerTool() {
    QToolButton* erase = ToolButtons[kToolEraseLayer];
    if (LayerCount <= 0 || CurrentLayer <= 0) {
        erase->setEnabled(false);
        // CurrentTool is cleared directly, without SelectTool, and the disabled button stays
        // checked. That check mark is the memory that lets the tool be chosen again once a
        // suitable layer is current.
        if (erase->isChecked()) CurrentTool = kToolNone;
        return;
    }
    erase->setEnabled(true);
    // Pressing the button again runs the full selection, which also restores CurrentTool after it
    // was cleared above.
    if (erase->isChecked()) PressToolButton(kToolEraseLayer);
}

// The window is opened with its position kept, and its place is restored as a separate step,
// provided that the window exists.
void TToolsArea::ShowGradientsWindow() {
    FloatingArea().ShowFloatingWindow(TFloatingWindowKind::Gradients, TShowWindow::Show, TRestorePosition::Keep);
    if (QWidget* window = FloatingArea().FloatingWindow(TFloatingWindowKind::Gradients))
        FloatingArea().RestoreWindowPosition(window, true);
}
