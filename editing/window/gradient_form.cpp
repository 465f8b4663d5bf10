/*
 * Edits the one shared gradient, CurrentGradient, through a strip of colour bands, a small
 * geometry preview and a set of value boxes. Most edits change the global data first and then call
 * GradientChanged, which comes back through the hook set in the constructor and redraws strip,
 * preview and controls. Type and geometry changes are reported through calls of their own. The
 * strip's band edges are worked out while it is drawn and are used again to find the band under
 * the mouse, so drawing must come before picking. The window frees itself when it is really
 * hidden.
 */
#include "editing/window/gradient_form.h"

#include <QActionGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <chrono>
#include <filesystem>
#include <random>

#include "editing/current_gradient.h"
#include "editing/document.h"
#include "editing/retouch_mixers.h"
#include "effects/mypix.h"
#include "platform/arith.h"
#include "platform/debug_log.h"
#include "platform/vcl_canvas.h"
#include "shell/window_hub.h"
#include "shell/services/app_paths.h"
#include "shell/value_queries.h"

namespace {

// The combo index is cast straight to TBlendMode and back, so the order here must match the enum;
// a name inserted in the middle would shift the modes after it.
constexpr const char* kBlendModes[] = {"Normal",    "Average",   "Difference", "Multiply", "Screen",
                                       "Overlay",   "C.Overlay", "Hue",        "Hue&Sat.", "HardLight",
                                       "SoftLight", "Dodge",     "Burn",       "Boost",    "Reflect",
                                       "Glow",      "Heat",      "Freeze",     "Stamp",    "Additive",
                                       "Darker",    "Lighter",   "Colorize1",  "Colorize2", "Colorize3"};
constexpr const char* kGradientFilter = "gradient files|*.gdt";

// The triple is filled blue first, while RGB takes red first, which is why the two conversions
// list the channels in opposite order.
TBGRTriple TripleOf(TColor c) { return TBGRTriple{GetBValue(c), GetGValue(c), GetRValue(c)}; }
TColor ColorOf(const TBGRTriple& t) { return RGB(t.rgbtRed, t.rgbtGreen, t.rgbtBlue); }

int32_t StopCount() { return static_cast<int32_t>(CurrentGradient.Widths.size()); }

// SelectedGradientStop is a shared global and the gradient can be replaced, so the index is
// checked before use. A gradient whose colours and widths differ in number has no valid stop at
// all.
bool ValidStop(int32_t i) { return i >= 0 && i < StopCount() && CurrentGradient.Colors.size() == CurrentGradient.Widths.size(); }

void ShowSwatch(QToolButton* box, TColor c) {
    QPixmap swatch(28, 16);
    swatch.fill(QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
    box->setIcon(QIcon(swatch));
}

// The folder of a chosen file, with its trailing separator.
std::string FolderOf(const std::string& file) {
    // A path such as /a/b.gdt gives /a/. A bare file name gives an empty string and gets no slash,
    // since a lone slash would mean the root folder; a parent that already ends in a slash gets no
    // second one.
    std::string folder = std::filesystem::path(file).parent_path().string();
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

// ---- the preview ----

TGradientPreview::TGradientPreview(QWidget* parent) : TCanvasImage(parent) {
    setObjectName("GradientPreview1");
    setFixedSize(36, 36);
    setCursor(Qt::CrossCursor);
    setToolTip("Click to Change Gradient Geometry");
    // With a single stop in each list the test in paintEvent fails, so no gradient is drawn until
    // SetGradient delivers at least two.
    Gradient.Colors.resize(1);
    Gradient.Widths.resize(1);
    Gradient.Amounts.resize(1);
}

// Unlike the other setters this one asks for no repaint, so the caller has to; UpdatePreview does
// it with its closing update call.
void TGradientPreview::SetGradient(const Tmultigradient& gradient) { Gradient = gradient; }
void TGradientPreview::SetAngle(double angle) {
    Angle = angle;
    update();
}
void TGradientPreview::SetCenter(TPoint center) {
    Center = center;
    update();
}
void TGradientPreview::SetGradienttype(Tgradienttype type) {
    Gradienttype = type;
    update();
}

// The picture is filled afresh at each paint, so it follows the current size, angle, centre and
// type without being marked stale. With fewer than two stops, or lists of unequal length, the base
// class isn't asked to paint either, and only the mark can appear.
void TGradientPreview::paintEvent(QPaintEvent* event) {
    const size_t n = Gradient.Colors.size();
    if (n >= 2 && Gradient.Widths.size() == n && Gradient.Amounts.size() == n) {
        Picture.SetPixelFormat(pf24bit);
        Picture.SetSize(width(), height());
        const TRect all{0, 0, width(), height()};
        Tmypix().FillMultiGradient(Picture, all, all, Gradient, Center, Angle, TBlendMode::Normal,
                                   TGradientInterpolation::Straight, Gradienttype);
        TCanvasImage::paintEvent(event);
    }
    if (!fMark) return;
    // The click's mark, inverting what is under it.
    QPainter painter(this);
    painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    painter.setPen(QPen(Qt::black, 2));
    // A linear gradient shows its direction as a line from the middle to the click; another type
    // shows its centre as a small circle around the click.
    if (Gradienttype == Tgradienttype::gtlinear)
        painter.drawLine(QPoint(width() / 2, height() / 2), *fMark);
    else
        painter.drawEllipse(QRect(fMark->x() - 2, fMark->y() - 2, 4, 4));
}

// A left click stores the angle or the centre, whichever the type uses, and repaints at once,
// before the owner hears of it. The report goes out for other buttons too, and the owner then
// reads Angle and Center from here, so they must be set first.
void TGradientPreview::MouseUp(Qt::MouseButton button, int32_t x, int32_t y) {
    if (button == Qt::LeftButton) {
        if (Gradienttype == Tgradienttype::gtlinear)
            Angle = PreviewAngle(x, y, width(), height());
        else
            Center = PreviewCenter(x, y, width(), height());
        fMark = QPoint(x, y);
        repaint();
    }
    if (OnMouseUp) OnMouseUp(button, x, y);
}

void TGradientPreview::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    MouseUp(event->button(), at.x(), at.y());
}

// ---- the strip ----

void TGradientStripImage::resizeEvent(QResizeEvent* event) {
    // The base class handles the new size first; the callback then redraws the strip, which also
    // recomputes the band edges for that size.
    TCanvasImage::resizeEvent(event);
    if (OnResized) OnResized();
}

void TGradientStripImage::mousePressEvent(QMouseEvent* event) {
    // The press point is kept as the reference for the drag threshold, and clearing the flag makes
    // each press start its own measurement.
    fPress = event->position().toPoint();
    fDragging = false;
    if (OnMouseDown) OnMouseDown(event->button(), fPress.x(), fPress.y());
}

void TGradientStripImage::mouseMoveEvent(QMouseEvent* event) {
    // A move event carries the held buttons in buttons(); button() reports none for it, so testing
    // that would never see a drag.
    if (!(event->buttons() & Qt::LeftButton)) return;
    const QPoint at = event->position().toPoint();
    // A drag begins once the mouse has moved 5 pixels.
    if (!fDragging && (at - fPress).manhattanLength() < 5) return;
    // The threshold adds both directions: 3 right and 2 down make 5 and begin a drag, 2 and 2
    // don't. Once the flag is set, moves back near the press point still count, so a band can be
    // returned to its old width.
    fDragging = true;
    if (OnDragOver) OnDragOver(at.x(), at.y());
}

void TGradientStripImage::mouseReleaseEvent(QMouseEvent* event) {
    fDragging = false;
    const QPoint at = event->position().toPoint();
    if (OnMouseUp) OnMouseUp(event->button(), at.x(), at.y());
}

// ---- the window ----

Tgradientform::Tgradientform(TMainWindowHub* owner)
    : TFloatingWindow(TFloatingWindowKind::Gradients, owner->Form()), fOwner(owner) {
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(4, 4, 4, 4);
    rows->setSpacing(3);
    const auto toolButton = [this](const char* name, const char* text, const char* hint) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(text);
        b->setToolTip(hint);
        return b;
    };

    auto* top = new QHBoxLayout;
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->setMaxVisibleItems(15);
    for (const char* mode : kBlendModes) ComboBox1->addItem(mode);
    btn_Apply = toolButton("btn_Apply", "Apply", "Apply Gradient");
    button_GradientType = toolButton("button_GradientType", "Type", "Change Gradient Type and Geometry");
    top->addWidget(ComboBox1, 1);
    top->addWidget(button_GradientType);
    top->addWidget(btn_Apply);
    rows->addLayout(top);

    auto* middle = new QHBoxLayout;
    GradientPreview1 = new TGradientPreview(this);
    Image1 = new TGradientStripImage(this);
    Image1->setObjectName("Image1");
    Image1->setFixedSize(139, 36);
    Image1->setCursor(Qt::PointingHandCursor);
    Image1->setToolTip("Drag Color with left click, color options with right click");
    middle->addWidget(GradientPreview1);
    middle->addWidget(Image1);
    middle->addStretch(1);
    rows->addLayout(middle);

    auto* stop = new QHBoxLayout;
    SpeedButton3 = toolButton("SpeedButton3", "<", "Move Color to Left");
    SpeedButton4 = toolButton("SpeedButton4", ">", "Move Color to Right");
    btnInvertGradient = toolButton("btnInvertGradient", "<>", "Invert Order");
    // It has no text because its face is the colour swatch that UpdateControls puts on it as an
    // icon.
    PegtopColorBox1 = toolButton("PegtopColorBox1", "", "");
    Edit5 = new QSpinBox(this);
    Edit5->setObjectName("Edit5");
    Edit5->setRange(1, 99);
    Edit5->setValue(1);
    Edit4 = new QSpinBox(this);
    Edit4->setObjectName("Edit4");
    Edit4->setRange(0, 100);
    Edit4->setValue(0);
    stop->addWidget(PegtopColorBox1);
    stop->addWidget(SpeedButton3);
    stop->addWidget(SpeedButton4);
    stop->addWidget(btnInvertGradient);
    stop->addStretch(1);
    rows->addLayout(stop);

    // The stop's width and amount beside the file buttons: the window stays narrow enough
    // for the Filters/Effects dialog's side panel.
    auto* values = new QGridLayout;
    values->setHorizontalSpacing(4);
    button_LoadGradient = new QPushButton("Load", this);
    button_LoadGradient->setObjectName("button_LoadGradient");
    button_LoadGradient->setToolTip("Load Gradient from File");
    Button_SaveGradient = new QPushButton("Save", this);
    Button_SaveGradient->setObjectName("Button_SaveGradient");
    Button_SaveGradient->setToolTip("Save Gradient to File");
    values->addWidget(new QLabel("Percent", this), 0, 0);
    values->addWidget(Edit5, 0, 1);
    values->addWidget(button_LoadGradient, 0, 3);
    values->addWidget(new QLabel("Amount", this), 1, 0);
    values->addWidget(Edit4, 1, 1);
    values->addWidget(Button_SaveGradient, 1, 3);
    values->setColumnStretch(2, 1);
    rows->addLayout(values);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    SetNumbersofColors1 = PopupMenu1->addAction("Set Numbers of Colors..");
    InsertColor1 = PopupMenu1->addAction("Add Color");
    DeleteColor1 = PopupMenu1->addAction("Delete Color");
    PopupMenu1->addSeparator();
    ChangeGradientHueandSaturation1 = PopupMenu1->addAction("Change Gradient Hue and Saturation");
    CreateRandomColorsGradient1 = PopupMenu1->addAction("Create Random Colors Gradient");
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName("PopupMenu2");
    // The group makes the two checkable types exclude each other, so checking one unchecks the
    // other.
    auto* types = new QActionGroup(PopupMenu2);
    Linear1 = PopupMenu2->addAction("Linear");
    Circular1 = PopupMenu2->addAction("Radial");
    for (QAction* a : {Linear1, Circular1}) {
        a->setCheckable(true);
        types->addAction(a);
    }
    Linear1->setChecked(true);
    PopupMenu3 = new QMenu(this);
    PopupMenu3->setObjectName("PopupMenu3");
    act_ExactAngle = PopupMenu3->addAction("Exact Angle..");
    act_ExactX = PopupMenu3->addAction("Exact Center..");
    OpenDialog1.Title = "Load a Color Gradient";
    OpenDialog1.Filter = kGradientFilter;
    // Loading starts among the presets installed with the program, then in the folder of the
    // gradient last loaded while the window is open.
    OpenDialog1.InitialDir = GradientPresetsDir;
    SaveDialog1.Filter = kGradientFilter;
    SaveDialog1.DefaultExt = "gdt";

    Image1->OnMouseDown = [this](Qt::MouseButton b, int32_t x, int32_t y) { Image1MouseDown(b, x, y); };
    Image1->OnDragOver = [this](int32_t x, int32_t y) { Image1DragOver(x, y); };
    Image1->OnMouseUp = [this](Qt::MouseButton b, int32_t x, int32_t y) { Image1MouseUp(b, x, y); };
    // The strip's picture and band edges follow the strip's size (the screen fitting scales it).
    Image1->OnResized = [this] { DrawStopStrip(); };
    // PopupMenu3Popup is called by hand before the menu opens, so the enabled items match the
    // current type. The last call runs for a right click as well and then merely copies unchanged
    // values.
    GradientPreview1->OnMouseUp = [this](Qt::MouseButton button, int32_t x, int32_t y) {
        if (button == Qt::RightButton) {
            PopupMenu3Popup();
            PopupMenu3->popup(GradientPreview1->mapToGlobal(QPoint(x, y)));
        }
        GradientPreview1MouseUp();
    };
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ComboBox1Change(); });
    connect(Edit5, &QSpinBox::valueChanged, this, [this] { Edit5Change(); });
    connect(Edit4, &QSpinBox::valueChanged, this, [this] { Edit4Change(); });
    connect(PegtopColorBox1, &QToolButton::clicked, this, [this] {
        if (!ValidStop(SelectedGradientStop)) return;
        // The dialog works on a copy of the colour, and the gradient changes only when the dialog
        // is accepted.
        uint32_t c = ColorOf(CurrentGradient.Colors[SelectedGradientStop]);
        if (UserInterface().ColorDialog(c)) PegtopColorBox1Change(c);
    });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { SpeedButton3Click(); });
    connect(SpeedButton4, &QToolButton::clicked, this, [this] { SpeedButton4Click(); });
    connect(btnInvertGradient, &QToolButton::clicked, this, [this] { InvertOrder(); });
    connect(button_GradientType, &QToolButton::clicked, this,
            [this] { PopupMenu2->popup(button_GradientType->mapToGlobal(QPoint(0, 0))); });
    connect(Linear1, &QAction::triggered, this, [this] { SelectGradientType(Linear1); });
    connect(Circular1, &QAction::triggered, this, [this] { SelectGradientType(Circular1); });
    connect(act_ExactAngle, &QAction::triggered, this, [this] { act_ExactAngleExecute(); });
    connect(act_ExactX, &QAction::triggered, this, [this] { act_ExactXExecute(); });
    connect(SetNumbersofColors1, &QAction::triggered, this, [this] { SetNumbersofColors1Click(); });
    connect(InsertColor1, &QAction::triggered, this, [this] { InsertColor(SelectedGradientStop, clBlack); });
    connect(DeleteColor1, &QAction::triggered, this, [this] { DeleteColor(SelectedGradientStop); });
    connect(ChangeGradientHueandSaturation1, &QAction::triggered, this, [this] { ChangeGradientHueandSaturation1Click(); });
    connect(CreateRandomColorsGradient1, &QAction::triggered, this, [this] { CreateRandomColorsGradient1Click(); });
    connect(button_LoadGradient, &QPushButton::clicked, this, [this] { button_LoadGradientClick(); });
    connect(Button_SaveGradient, &QPushButton::clicked, this, [this] { Button_SaveGradientClick(); });
    connect(btn_Apply, &QToolButton::clicked, this, [this] { btn_ApplyClick(); });

    // There is one hook for the program, so a second window would take over the reports from the
    // first. It is set after the controls exist, because a report touches nearly all of them.
    GradientChangedHook = [this](QObject* sender) { OnGradientChanged(sender); };
    GradientGeometryHook = [](QObject*) {};
    adjustSize();
    // This first report draws the strip and fills the controls. A null sender counts as a change
    // from outside, so nothing is skipped.
    GradientChanged(nullptr);
}

Tgradientform::~Tgradientform() {
    // No change of the gradient may reach a window that is gone.
    GradientChangedHook = nullptr;
    GradientGeometryHook = nullptr;
}

void Tgradientform::showEvent(QShowEvent* event) {
    // Embedded in another window there is nothing to apply: the owner applies itself. The
    // button waits for the fill command that applies a gradient.
    btn_Apply->setVisible(isWindow());
    btn_Apply->setEnabled(static_cast<bool>(ApplyHook));
    TFloatingWindow::showEvent(event);
}

void Tgradientform::hideEvent(QHideEvent* event) {
    TFloatingWindow::hideEvent(event);
    // The window also hides while its owner is minimised; only a real hide lets it go.
    if (event->spontaneous()) return;
    // Moving into a dialog's panel (tag 99) hides it for a moment: that is no release.
    if (property("tag").toInt() == 99) return;
    // Hidden is gone: the next show builds the window afresh from the current gradient,
    // which is kept for the next run.
    SaveLastGradient();
    // Deletion waits for the event loop because this object is still in the middle of handling its
    // own hide event.
    deleteLater();
}

// A sender equal to the window means its controls are already right. The GradientChanged calls
// made in this class pass null or a single control, so they refresh everything.
void Tgradientform::OnGradientChanged(QObject* sender) { UpdateControls(sender == this); }

// Strip and preview are redrawn in either case; the controls follow only on a full update.
// Checking a type item from code doesn't emit triggered, so SelectGradientType isn't run from
// here.
void Tgradientform::UpdateControls(bool previewOnly) {
    DrawStopStrip();
    UpdatePreview();
    if (previewOnly) return;
    (GradientType == Tgradienttype::gtcircular ? Circular1 : Linear1)->setChecked(true);
    // Setting these boxes would otherwise run their change handlers, which write to the gradient
    // and report again, leading straight back here.
    const QSignalBlocker quietCombo(ComboBox1), quietWidth(Edit5), quietAmount(Edit4);
    ComboBox1->setCurrentIndex(static_cast<int>(GradientBlendMode));
    // With no valid stop selected, the boxes and the swatch keep what they last showed.
    if (!ValidStop(SelectedGradientStop)) return;
    Edit4->setValue(CurrentGradient.Amounts[SelectedGradientStop]);
    Edit5->setValue(CurrentGradient.Widths[SelectedGradientStop]);
    ShowSwatch(PegtopColorBox1, ColorOf(CurrentGradient.Colors[SelectedGradientStop]));
}

void Tgradientform::UpdatePreview() {
    GradientPreview1->SetGradient(CurrentGradient);
    GradientPreview1->SetAngle(GradientAngle);
    GradientPreview1->SetCenter(GradientCenter);
    GradientPreview1->SetGradienttype(GradientType);
    GradientPreview1->update();
}

// The strip is a linear fill at angle 0 whatever type is chosen, so the bands run from left to
// right in line with StopEdges. Frame and hit test both depend on that.
void Tgradientform::DrawStopStrip() {
    TBitmap& picture = Image1->Picture;
    picture.SetPixelFormat(pf24bit);
    picture.SetSize(Image1->width(), Image1->height());
    const int32_t w = picture.Width(), h = picture.Height();
    // The leading colons call the free function of the same name; the result goes into the member,
    // which Image1MouseDown passes to PickStop. It has to be computed from the same width as the
    // picture.
    StopEdges = ::StopEdges(CurrentGradient.Widths, w);
    // The checkerboard goes in first because the fill is blended onto it with the chosen mode.
    PixelLibrary().DrawCheckerboard(picture, 0, 0, w, h, -1);
    const TRect all{0, 0, w, h};
    PixelLibrary().FillMultiGradient(picture, all, all, CurrentGradient, TPoint{0, 0}, 0.0, GradientBlendMode,
                                     TGradientInterpolation::Straight, Tgradienttype::gtlinear);
    if (ValidStop(SelectedGradientStop) && !StopEdges.empty()) {
        const int32_t s = SelectedGradientStop;
        // A band runs from the previous stop's edge to its own, and the first starts at 0. With
        // edges 40, 90 and 139 and a height of 36, stop 1 is framed by the rectangle 41, 1, 89,
        // 35.
        const int32_t left = s == 0 ? 0 : StopEdges[s - 1];
        TCanvas& canvas = picture.Canvas();
        // The frame inverts the pixels under it instead of using a fixed colour, and the clear
        // brush leaves the band inside it untouched.
        canvas.Pen.Mode = pmNot;
        canvas.Pen.Width = 2;
        canvas.Brush.Style = bsClear;
        canvas.Rectangle(left + 1, 1, StopEdges[s] - 1, h - 1);
        // The canvas belongs to a picture that lives on between calls, so pen and brush go back to
        // their defaults; otherwise later drawing would start in inverting mode.
        canvas.Pen = TPen{};
        canvas.Brush = TBrush{};
    }
    Image1->update();
}

// The free function does the insertion and says whether it took place. Only then is the separate
// stop count brought into line, before the report, so that listeners see count and lists agree.
void Tgradientform::InsertColor(int32_t after, TColor colour) {
    if (::InsertColor(CurrentGradient, after, TripleOf(colour), SelectedGradientStop)) {
        GradientStopCount = StopCount();
        GradientChanged(nullptr);
    }
}

// The last index is the place to insert after: with 3 stops it passes 2.
void Tgradientform::AppendColor(TColor colour) { InsertColor(StopCount() - 1, colour); }

void Tgradientform::SetStopColor(int32_t index, TColor colour) {
    if (!ValidStop(index)) return;
    CurrentGradient.Colors[index] = TripleOf(colour);
    GradientChanged(nullptr);
}

void Tgradientform::DeleteColor(int32_t index) {
    // The lower limit is tested before anything is touched, so with two stops the user gets the
    // message and the gradient stays whole.
    if (StopCount() <= 2) {
        MessageDlg("Gradients must have at least 2 colors", mtInformation, {mbOK});
        return;
    }
    if (::DeleteColor(CurrentGradient, index, SelectedGradientStop)) {
        GradientStopCount = StopCount();
        GradientChanged(nullptr);
    }
}

void Tgradientform::InvertOrder() {
    ::InvertOrder(CurrentGradient);
    GradientChanged(nullptr);
}

// A right press leaves the selection alone, so the menu opened on its release acts on the stop
// chosen earlier. Another press selects the band under it and records the state from which
// Image1DragOver works.
void Tgradientform::Image1MouseDown(Qt::MouseButton button, int32_t x, int32_t) {
    if (button == Qt::RightButton) return;
    const int32_t stop = PickStop(StopEdges, x);
    if (!ValidStop(stop)) return;
    SelectedGradientStop = stop;
    Drag = BeginStripDrag(CurrentGradient, stop, x);
    GradientChanged(nullptr);
}

void Tgradientform::Image1DragOver(int32_t x, int32_t) {
    // The picture width is passed because the mouse position is in strip pixels while the widths
    // are shares of the whole strip.
    DragStrip(CurrentGradient, SelectedGradientStop, Drag, x, Image1->Picture.Width());
    GradientChanged(nullptr);
}

void Tgradientform::Image1MouseUp(Qt::MouseButton button, int32_t x, int32_t y) {
    if (button == Qt::RightButton) PopupMenu1->popup(Image1->mapToGlobal(QPoint(x, y)));
}

void Tgradientform::ComboBox1Change() {
    // A combo without a current item reports -1; the lower limit turns that into 0, the first mode
    // in the list.
    GradientBlendMode = static_cast<TBlendMode>(std::max(0, ComboBox1->currentIndex()));
    GradientChanged(ComboBox1);
}

void Tgradientform::Edit5Change() {
    if (!ValidStop(SelectedGradientStop)) return;
    // The width that was applied can differ from the one asked for, so the box is set to the
    // result. The blocker keeps that correction from running this handler a second time.
    const int32_t applied = SetStopWidth(CurrentGradient, SelectedGradientStop, Edit5->value());
    if (applied != Edit5->value()) {
        const QSignalBlocker quiet(Edit5);
        Edit5->setValue(applied);
    }
    GradientChanged(Edit5);
}

void Tgradientform::Edit4Change() {
    if (!ValidStop(SelectedGradientStop)) return;
    // The value is stored as it stands, because the box itself limits it to 0 through 100.
    CurrentGradient.Amounts[SelectedGradientStop] = Edit4->value();
    GradientChanged(Edit4);
}

void Tgradientform::PegtopColorBox1Change(TColor colour) {
    if (!ValidStop(SelectedGradientStop)) return;
    CurrentGradient.Colors[SelectedGradientStop] = TripleOf(colour);
    GradientChanged(PegtopColorBox1);
}

void Tgradientform::SpeedButton3Click() {
    // No report is sent when the colour could not be moved, so an unsuccessful click causes no
    // redraw.
    if (MoveStopColor(CurrentGradient, SelectedGradientStop, -1)) GradientChanged(nullptr);
}

void Tgradientform::SpeedButton4Click() {
    if (MoveStopColor(CurrentGradient, SelectedGradientStop, +1)) GradientChanged(nullptr);
}

// The type goes to the preview directly, and its angle and centre are copied to the globals, so
// type and geometry agree before either report. The type is reported first, then the geometry.
void Tgradientform::SelectGradientType(QAction* item) {
    item->setChecked(true);
    GradientType = item == Circular1 ? Tgradienttype::gtcircular : Tgradienttype::gtlinear;
    GradientAngle = GradientPreview1->Angle;
    GradientCenter = GradientPreview1->Center;
    GradientPreview1->SetGradienttype(GradientType);
    NotifyGradientType(this);
    NotifyGradientGeometry(this);
}

void Tgradientform::GradientPreview1MouseUp() {
    GradientAngle = GradientPreview1->Angle;
    GradientCenter = GradientPreview1->Center;
    NotifyGradientGeometry(this);
}

// An angle has meaning for a linear gradient and a centre for a radial one, so just one of the two
// items can be chosen at a time.
void Tgradientform::PopupMenu3Popup() {
    const bool linear = GradientPreview1->Gradienttype == Tgradienttype::gtlinear;
    act_ExactAngle->setEnabled(linear);
    act_ExactX->setEnabled(!linear);
}

void Tgradientform::act_ExactAngleExecute() {
    TInputQueryOptions& query = QueryOptions;
    // The options object is shared with SetNumbersofColors1Click, so it is cleared first;
    // otherwise the limits, step and value of the other query would carry over.
    query = TInputQueryOptions{};
    query.Caption = "Exact Gradient Angle";
    query.MinValue = -180;
    query.MaxValue = 180;
    query.Increment = 0.2;
    // The query works in degrees, while the global keeps the angle in the gradient's own form. It
    // is converted on the way in and back on the way out, and a cancelled query changes nothing.
    query.Value = AngleToDegrees(GradientAngle);
    if (!InputValueQuery(query)) return;
    GradientAngle = DegreesToAngle(query.Value);
    GradientPreview1->SetAngle(GradientAngle);
    GradientChanged(nullptr);
}

void Tgradientform::act_ExactXExecute() {
    TInputQueryOptions x, y;
    x.Caption = "Exact Gradient X,Y Center Position (%)";
    x.MaxValue = y.MaxValue = 100;
    x.Value = GradientCenter.X;
    y.Value = GradientCenter.Y;
    if (!InputLinkedValuesQuery(x, y, false, 1)) return;
    // The centre is held in whole percent, so an entry of 49.6 becomes 50.
    GradientCenter = TPoint{Round(x.Value), Round(y.Value)};
    GradientPreview1->SetCenter(GradientCenter);
    GradientChanged(nullptr);
}

void Tgradientform::SetNumbersofColors1Click() {
    TInputQueryOptions& query = QueryOptions;
    query = TInputQueryOptions{};
    query.Caption = "Set Nr of Colors";
    query.MinValue = kMinGradientStops;
    query.MaxValue = kMaxGradientStops;
    query.Increment = 1;
    query.Value = GradientStopCount;
    if (!InputValueQuery(query)) return;
    // The entry is a double, so it is rounded first and then held between the limits once more
    // before the stop count is set.
    SetGradientStopCount(std::clamp(Round(query.Value), kMinGradientStops, kMaxGradientStops));
}

void Tgradientform::ChangeGradientHueandSaturation1Click() {
    // This copy is both the base for each preview step and the state that a cancel brings back, so
    // it must be taken before the dialog opens.
    SavedGradient = CurrentGradient;
    TInputQueryOptions hue, saturation, luminosity;
    hue.Caption = "Hue";
    hue.Prompt = "Hue Shift";
    hue.MinValue = -180;
    hue.MaxValue = 180;
    saturation.Caption = saturation.Prompt = "Saturation";
    luminosity.Caption = luminosity.Prompt = "Luminosity";
    saturation.MinValue = luminosity.MinValue = -100;
    saturation.MaxValue = luminosity.MaxValue = 100;
    // The handler on the first slider receives the values of the three together. Each step starts
    // from the saved copy, so a hue of 10 followed by 20 gives a shift of 20 and not 30.
    hue.OnChange = [this](void*, const std::array<double, 3>& v) {
        ApplyHueSaturation(SavedGradient, CurrentGradient, v[0], v[1], v[2]);
        GradientChanged(nullptr);
    };
    TInputQuerySelection selection;
    // Accepting the dialog needs no more work, as the last preview step is already in
    // CurrentGradient; a cancel falls through to the restore below.
    if (InputSlidersQuery(hue, saturation, luminosity, selection, nullptr)) return;
    CurrentGradient = SavedGradient;
    GradientChanged(nullptr);
}

// Only the colours are drawn anew, each channel from 0 to 254; the number of stops, their widths
// and their amounts stay. The clock as seed gives a different row of colours at each click.
void Tgradientform::CreateRandomColorsGradient1Click() {
    std::mt19937 random(static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::uniform_int_distribution<int> channel(0, 254);
    for (TBGRTriple& c : CurrentGradient.Colors) {
        c.rgbtRed = static_cast<uint8_t>(channel(random));
        c.rgbtGreen = static_cast<uint8_t>(channel(random));
        c.rgbtBlue = static_cast<uint8_t>(channel(random));
    }
    GradientChanged(nullptr);
}

// Returns true only after a successful load. A cancelled dialog and a failed load both give false,
// the latter after a message, and in both cases the remembered folder stays as it was.
bool Tgradientform::button_LoadGradientClick() {
    if (!UserInterface().OpenFileDialog(OpenDialog1)) return false;
    try {
        LoadGradientFile(OpenDialog1.FileName);
    } catch (const std::exception& error) {
        MessageDlg(error.what(), mtError, {mbOK});
        return false;
    }
    fOwner->Settings.LastGradientsFolder = FolderOf(OpenDialog1.FileName);
    OpenDialog1.InitialDir = fOwner->Settings.LastGradientsFolder;
    return true;
}

void Tgradientform::Button_SaveGradientClick() {
    // The folder is taken over at each click, so saving starts where the last load or save ended.
    // While none is known, the dialog's own start folder stands.
    if (!fOwner->Settings.LastGradientsFolder.empty()) SaveDialog1.InitialDir = fOwner->Settings.LastGradientsFolder;
    if (!UserInterface().SaveFileDialog(SaveDialog1)) return;
    try {
        SaveGradientFile(SaveDialog1.FileName);
    } catch (const std::exception& error) {
        MessageDlg(error.what(), mtError, {mbOK});
        return;
    }
    fOwner->Settings.LastGradientsFolder = FolderOf(SaveDialog1.FileName);
}

void Tgradientform::btn_ApplyClick() {
    // The hook is supplied by the code that can fill with a gradient; while it is empty the click
    // does nothing.
    if (ApplyHook) ApplyHook(this);
}
