/*
 * Builds and runs the floating tools window: brush controls on the left and, beside them, one page
 * of options for the current tool. Signal handlers write what the user changes straight into
 * ToolsSettings and a few shared brush variables, while ShowSettings, ShowBrushSliders and
 * ShowBrushOptions copy the other way with signals blocked, so the two directions do not loop.
 * ShowToolPage swaps the visible page when the tool changes. Clicks on plain labels arrive through
 * eventFilter, and the picture popups report back through callbacks. InstallToolsWindow registers
 * the creator and ties a new window to the main window's canvas and tools area.
 */
#include "editing/window/tools_window.h"

#include <QPointer>
#include <QAbstractItemView>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <memory>
#include <optional>

#include "editing/brush_masks.h"
#include "shell/services/app_paths.h"
#include "editing/document.h"
#include "editing/editor_helpers.h"
#include "editing/window/picture_files_popup.h"
#include "io/editor/picture_loader.h"
#include "platform/ui.h"
#include "platform/widgets/dialog_controls.h"
#include "platform/vcl_bitmap.h"
#include "shell/window_hub.h"
#include "editing/window/tools_area.h"
#include "shell/canvas_view.h"
#include "shell/screen_adjust_forms.h"
#include "shell/value_queries.h"
#include "shell/services/utility_routines.h"

namespace {

constexpr int32_t kClientWidth = 212;
// This height still counts the caption strip, so users of it subtract kCaptionHeight: the form
// area frame is 143 - 20 = 123 high and the window 124.
constexpr int32_t kFormAreaHeight = 143;
constexpr int32_t kCaptionHeight = 20;
constexpr int32_t kBrushPanelWidth = 86;

// Copies pixel by pixel because the two layouts differ: the bitmap holds three bytes a pixel in
// blue, green, red order, the image 32 bits. An empty bitmap, or one that is not 24-bit, gives a
// null pixmap, which a label shows as no picture.
QPixmap PixmapOf(const TBitmap& bitmap) {
    if (bitmap.Empty() || bitmap.PixelFormat() != pf24bit) return {};
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_RGB32);
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        // The row pointer is fetched anew for each line, so no assumption is made about row
        // padding or the order of rows in memory.
        const uint8_t* p = bitmap.ScanLine(y);
        for (int32_t x = 0; x < bitmap.Width(); ++x, p += 3) image.setPixel(x, y, qRgb(p[2], p[1], p[0]));
    }
    return QPixmap::fromImage(image);
}

// Sets a slider from the model without its change reaching the handlers.
void SetQuietly(QSlider* slider, const TSliderValue& value) {
    const QSignalBlocker block(slider);
    // The range must come before the position, because setValue clamps to the range in force. With
    // a fresh slider's 0 to 99, a position of 150 out of 200 would be cut to 99.
    slider->setRange(value.Min, value.Max);
    slider->setSingleStep(value.Increment);
    slider->setValue(value.Position);
    // The hint is normally refreshed by the valueChanged handler, which is blocked here, so it has
    // to be set by hand.
    SetSliderHintToPosition(slider);
}

// Checks a box or menu item from the model without its change reaching the handlers.
template <class TCheckable>
void CheckQuietly(TCheckable* control, bool on) {
    const QSignalBlocker block(control);
    control->setChecked(on);
}

QLabel* Caption(QWidget* parent, const char* text, int x, int y, int w) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(x, y, w, 14);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QCheckBox* CheckBox(QWidget* parent, const char* name, const char* text, bool checked, int x, int y) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    box->setChecked(checked);
    box->setGeometry(x, y, 118, 18);
    return box;
}

}  // namespace

// The order of calls matters. Both Build methods must run before BindBrushOptions, which joins
// menu actions from the first to check boxes from the second, and every widget must exist before
// the Show methods fill it. LoadBrushSettings comes after ShowSettings and shows the brush sliders
// again with the loaded values. The brush list is read first so that ShowCurrentBrush can look up
// its index.
TRollUp::TRollUp(QWidget* owner) : TFloatingWindow(TFloatingWindowKind::Tools, owner) {
    resize(kClientWidth, kFormAreaHeight + 1 - kCaptionHeight);
    Panel_FormArea = new QFrame(this);
    Panel_FormArea->setObjectName("Panel_FormArea");
    Panel_FormArea->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel_FormArea->setGeometry(0, 0, kClientWidth, kFormAreaHeight - kCaptionHeight);
    // Parking place for the pages not in use. It stays hidden, so whatever is parented to it is
    // hidden too.
    Panel_HiddenTabs = new QFrame(this);
    Panel_HiddenTabs->setObjectName("Panel_HiddenTabs");
    Panel_HiddenTabs->hide();
    LoadBrushFileList(BrushesDir);
    BuildBrushPanel();
    BuildPages();
    BindBrushOptions();
    ShowSettings();
    ShowToolPage();
    LoadBrushSettings();
    ShowCurrentBrush();
    // The hook is shared and captures this window, so the destructor has to clear it.
    BrushListChangedHook = [this] { ShowCurrentBrush(); };
}

// Creates the left-hand brush controls and the painting options menu, then connects them.
// Positions are fixed pixels inside an 86 by 121 panel. No values are shown yet: the sliders get
// their ranges and positions later from ShowBrushSliders.
void TRollUp::BuildBrushPanel() {
    Panel_Brush = new QFrame(Panel_FormArea);
    Panel_Brush->setObjectName("Panel_Brush");
    Panel_Brush->setGeometry(1, 1, kBrushPanelWidth, kFormAreaHeight - kCaptionHeight - 2);
    QWidget* p = Panel_Brush;
    Caption(p, "Size", 0, 0, 30);
    Panel_ButtonLessRadius = new QLabel("-", p);
    Panel_ButtonLessRadius->setObjectName("Panel_ButtonLessRadius");
    Panel_ButtonLessRadius->setToolTip("Click to decrease size");
    Panel_ButtonLessRadius->setGeometry(8, 14, 14, 12);
    Panel_ButtonLessRadius->setAlignment(Qt::AlignCenter);
    Slider_BrushSize = new QSlider(Qt::Vertical, p);
    Slider_BrushSize->setObjectName("Slider_BrushSize");
    Slider_BrushSize->setGeometry(6, 26, 18, 68);
    // A vertical slider has its minimum at the bottom by default. Inverting it puts the minimum at
    // the top, next to the minus label, and the maximum next to the plus label below.
    Slider_BrushSize->setInvertedAppearance(true);
    Panel_ButtonMoreRadius = new QLabel("+", p);
    Panel_ButtonMoreRadius->setObjectName("Panel_ButtonMoreRadius");
    Panel_ButtonMoreRadius->setToolTip("Click to increase size");
    Panel_ButtonMoreRadius->setGeometry(8, 94, 14, 12);
    Panel_ButtonMoreRadius->setAlignment(Qt::AlignCenter);
    for (QLabel* l : {Panel_ButtonLessRadius, Panel_ButtonMoreRadius}) {
        l->setCursor(Qt::PointingHandCursor);
        // A QLabel has no clicked signal, so eventFilter turns a left-button release on these two
        // into a click.
        l->installEventFilter(this);
    }

    Image_brush = new QLabel(p);
    Image_brush->setObjectName("Image_brush");
    Image_brush->setGeometry(32, 2, 24, 24);
    Image_brush->setScaledContents(true);
    Image_brush->setCursor(Qt::UpArrowCursor);
    Image_brush->setToolTip("Click to browse Brushes");
    Image_brush->installEventFilter(this);
    Slider_BrushDensity = new QSlider(Qt::Vertical, p);
    Slider_BrushDensity->setObjectName("Slider_BrushDensity");
    Slider_BrushDensity->setGeometry(62, 2, 18, 46);
    Slider_BrushDensity->setInvertedAppearance(true);
    UpDown1Previous = new QToolButton(p);
    UpDown1Previous->setObjectName("UpDown1Previous");
    UpDown1Previous->setArrowType(Qt::LeftArrow);
    UpDown1Previous->setGeometry(30, 28, 14, 14);
    UpDown1Next = new QToolButton(p);
    UpDown1Next->setObjectName("UpDown1Next");
    UpDown1Next->setArrowType(Qt::RightArrow);
    UpDown1Next->setGeometry(44, 28, 14, 14);
    btnBrushFolder = new QToolButton(p);
    btnBrushFolder->setObjectName("btnBrushFolder");
    btnBrushFolder->setText("...");
    btnBrushFolder->setToolTip("Choose Brushes Directory to load new brushes");
    btnBrushFolder->setGeometry(30, 44, 14, 14);
    SpeedButton_pattern = new QToolButton(p);
    SpeedButton_pattern->setObjectName("SpeedButton_pattern");
    SpeedButton_pattern->setText("P");
    SpeedButton_pattern->setCheckable(true);
    SpeedButton_pattern->setToolTip("Rright-click to select a pattern");
    SpeedButton_pattern->setGeometry(44, 44, 14, 14);
    // The filter is there for the right button only; the left one still toggles the button in the
    // usual way.
    SpeedButton_pattern->installEventFilter(this);
    Image_MenuPainting = new QToolButton(p);
    Image_MenuPainting->setObjectName("Image_MenuPainting");
    Image_MenuPainting->setText("\u2261");
    Image_MenuPainting->setCursor(Qt::PointingHandCursor);
    Image_MenuPainting->setToolTip("Click here for Painting Options");
    Image_MenuPainting->setGeometry(62, 50, 18, 18);

    Caption(p, "- Step +", 26, 68, 58);
    Slider_BrushStep = new QSlider(Qt::Horizontal, p);
    Slider_BrushStep->setObjectName("Slider_BrushStep");
    Slider_BrushStep->setGeometry(28, 80, 56, 14);
    Caption(p, "- Amount +", 26, 94, 58);
    Slider_BrushAmount = new QSlider(Qt::Horizontal, p);
    Slider_BrushAmount->setObjectName("Slider_BrushAmount");
    Slider_BrushAmount->setGeometry(28, 106, 56, 14);

    // Ties a slider to one field of ToolsSettings through a member pointer. It listens to
    // valueChanged, so setValue calls from the minus and plus labels are stored as well as drags.
    // Only Position is written; the range stays with the model.
    const auto bind = [this](QSlider* slider, TSliderValue TToolsSettings::*field) {
        connect(slider, &QSlider::valueChanged, this, [slider, field](int v) {
            (ToolsSettings.*field).Position = v;
            SetSliderHintToPosition(slider);
        });
    };
    bind(Slider_BrushSize, &TToolsSettings::BrushSize);
    bind(Slider_BrushStep, &TToolsSettings::BrushStep);
    bind(Slider_BrushAmount, &TToolsSettings::BrushAmount);
    bind(Slider_BrushDensity, &TToolsSettings::BrushDensity);
    // sliderMoved fires only while the user drags the handle, so filling the slider from the model
    // does not pop up the preview. The minus and plus labels call ShowBrushPreview themselves.
    connect(Slider_BrushSize, &QSlider::sliderMoved, this, [this] { ShowBrushPreview(); });
    connect(UpDown1Previous, &QToolButton::clicked, this, [this] { UpDown1Click(false); });
    connect(UpDown1Next, &QToolButton::clicked, this, [this] { UpDown1Click(true); });
    connect(btnBrushFolder, &QToolButton::clicked, this, &TRollUp::btnBrushFolderClick);
    connect(SpeedButton_pattern, &QToolButton::toggled, this, [](bool on) { ToolsSettings.UsePattern = on; });

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    // Sets the initial check before any handler is connected, so building the menu does not write
    // back to the shared variables.
    const auto item = [this](const char* name, const char* text, bool checked) {
        QAction* a = PopupMenu1->addAction(text);
        a->setObjectName(name);
        a->setCheckable(true);
        a->setChecked(checked);
        return a;
    };
    // The caption states the opposite of the variable: the item is checked when
    // PaintOnlyWhenMoving is false. The handler below and LoadBrushSettings apply the same
    // negation, and all three must stay in step.
    ContinuePainting1 = item("ContinuePainting1", "Keep painting with no movement", !PaintOnlyWhenMoving);
    LargeSteps1 = item("LargeSteps1", "Large Steps ( Disconnected Brushes )", LargeSteps);
    QMenu* style = PopupMenu1->addMenu("Paint Style");
    style->setObjectName("PaintStyle_main");
    // The group is exclusive by default, so choosing one style unchecks the other.
    auto* styles = new QActionGroup(style);
    paintstyle0 = style->addAction("paintstyle_0");
    paintstyle1 = style->addAction("paintstyle_1");
    paintstyle0->setObjectName("paintstyle0");
    paintstyle1->setObjectName("paintstyle1");
    for (QAction* a : {paintstyle0, paintstyle1}) {
        a->setCheckable(true);
        styles->addAction(a);
    }
    paintstyle0->setChecked(true);
    PreciseCursor1 = item("PreciseCursor1", "Precise Cursor", PreciseCursor);
    PrecisePaintControl1 = item("PrecisePaintControl1", "Precise Paint Control", PrecisePaintControl);
    RotateBrushes1 = item("RotateBrushes1", "Rotate Brush strokes", RotateBrushStrokes);
    PaintOnlyOnce1 = item("PaintOnlyOnce1", "Paint Only Once", false);
    PaintOnlyOnce1->setEnabled(false);
    PaintOnlyOnce1->setVisible(false);
    connect(ContinuePainting1, &QAction::toggled, this, [](bool on) { PaintOnlyWhenMoving = !on; });
    connect(LargeSteps1, &QAction::toggled, this, [](bool on) { LargeSteps = on; });
    // The styles use triggered rather than toggled, so a style is stored when an item is chosen or
    // trigger() is called, but not when setChecked merely shows a state.
    connect(paintstyle0, &QAction::triggered, this, [] { PaintStyle = 0; });
    connect(paintstyle1, &QAction::triggered, this, [] { PaintStyle = 1; });
    connect(PreciseCursor1, &QAction::toggled, this, [this](bool on) {
        PreciseCursor = on;
        // Unlike the other painting options, this one also reports a tool change after storing its
        // value. The hook may be unset, hence the test.
        if (ToolChangedHook) ToolChangedHook(this);
    });
    connect(PrecisePaintControl1, &QAction::toggled, this, [](bool on) { PrecisePaintControl = on; });
    connect(RotateBrushes1, &QAction::toggled, this, [](bool on) { RotateBrushStrokes = on; });
    connect(Image_MenuPainting, &QToolButton::clicked, this, [this] { PopupMenu1->popup(QCursor::pos()); });
}

// Creates all tool pages under the hidden panel and connects their controls to ToolsSettings.
// Pages is indexed by the numeric value of TToolPage, so the enumerators, the names in kNames and
// the design heights must keep the same order. ShowToolPage later moves one page at a time into
// the visible container.
void TRollUp::BuildPages() {
    Panel_TabsContainer = new QFrame(Panel_FormArea);
    Panel_TabsContainer->setObjectName("Panel_TabsContainer");
    Panel_TabsContainer->setGeometry(kBrushPanelWidth + 1, 1, kClientWidth - kBrushPanelWidth - 2, kPageAreaHeight);
    Panel_TopGap = new QFrame(Panel_TabsContainer);
    Panel_TopGap->setObjectName("Panel_TopGap");
    Panel_BottomGap = new QFrame(Panel_TabsContainer);
    Panel_BottomGap->setObjectName("Panel_BottomGap");
    static constexpr const char* kNames[kToolPageCount] = {
        "Panel_TabPaintBrush", "Panel_TabMagicWand", "Panel_TabGeometricDrawing", "Panel_TabObjectStampTool",
        "Panel_TabDeform",     "Panel_TabFillReplace", "Panel_TabEraseLayer", "Panel_TabHistory",
        "Panel_TabClone",      "Panel_TabInfo"};
    for (int32_t i = 0; i < kToolPageCount; ++i) {
        Pages[i] = new QFrame(Panel_HiddenTabs);
        Pages[i]->setObjectName(kNames[i]);
        Pages[i]->resize(Panel_TabsContainer->width(), ToolPageDesignHeight(static_cast<TToolPage>(i)));
    }
    // Makes a captioned slider 14 pixels below its caption and binds it to a ToolsSettings field
    // in the same way as the brush sliders. Range and position are not set here; ShowSettings
    // supplies them.
    const auto slider = [this](QWidget* page, const char* name, const char* caption, int y, TSliderValue TToolsSettings::*field) {
        Caption(page, caption, 0, y, 120);
        auto* s = new QSlider(Qt::Horizontal, page);
        s->setObjectName(name);
        s->setGeometry(6, y + 14, 108, 16);
        connect(s, &QSlider::valueChanged, this, [s, field](int v) {
            (ToolsSettings.*field).Position = v;
            SetSliderHintToPosition(s);
        });
        return s;
    };
    const auto bindCheck = [this](QCheckBox* box, bool TToolsSettings::*field) {
        connect(box, &QCheckBox::toggled, this, [field](bool on) { ToolsSettings.*field = on; });
    };
    using S = TToolsSettings;
    QFrame* page = Pages[static_cast<size_t>(TToolPage::PaintBrush)];
    // These five boxes mirror items of the painting menu and have no field of their own in
    // ToolsSettings. Their unchecked start is provisional: BindBrushOptions links them to the menu
    // and copies the real states.
    CheckBox_KeepPainting = CheckBox(page, "CheckBox_KeepPainting", "Keep painting", false, 4, 1);
    CheckBox_KeepPainting->setToolTip("Keep painting with no movement");
    CheckBox_LargeSteps = CheckBox(page, "CheckBox_LargeSteps", "Large Steps", false, 4, 19);
    CheckBox_LargeSteps->setToolTip("Large Steps ( Disconnected Brushes )");
    CheckBox_RotateBrushes = CheckBox(page, "CheckBox_RotateBrushes", "Rotate strokes", false, 4, 37);
    CheckBox_RotateBrushes->setToolTip("Rotate Brush strokes");
    CheckBox_PrecisePaint = CheckBox(page, "CheckBox_PrecisePaint", "Precise Paint", false, 4, 55);
    CheckBox_PrecisePaint->setToolTip("Precise Paint Control");
    CheckBox_PreciseCursor = CheckBox(page, "CheckBox_PreciseCursor", "Precise Cursor", false, 4, 73);
    ComboBox_PaintStyle = new QComboBox(page);
    ComboBox_PaintStyle->setObjectName("ComboBox_PaintStyle");
    ComboBox_PaintStyle->addItems({"paintstyle_0", "paintstyle_1"});
    ComboBox_PaintStyle->setToolTip("Paint Style");
    ComboBox_PaintStyle->setGeometry(6, 93, 108, 20);

    page = Pages[static_cast<size_t>(TToolPage::MagicWand)];
    rxSlider3 = slider(page, "rxSlider3", "- Tolerance +", 2, &S::WandTolerance);
    CheckBox_TabMagicWand = CheckBox(page, "CheckBox_TabMagicWand", "Limit Locally", false, 4, 36);
    bindCheck(CheckBox_TabMagicWand, &S::WandLimitLocally);

    page = Pages[static_cast<size_t>(TToolPage::GeometricDrawing)];
    CheckBox_TabDrawing_UseBrush = CheckBox(page, "CheckBox_TabDrawing_UseBrush", "Use Brush", false, 4, 2);
    CheckBox_TabDrawing_Filled = CheckBox(page, "CheckBox_TabDrawing_Filled", "Filled", true, 4, 20);
    CheckBox_TabDrawing_Filled->setToolTip("Right Click for Fill Options");
    // Makes Qt emit customContextMenuRequested on a right click instead of handling it itself; the
    // connection further down opens the fill menu from that signal.
    CheckBox_TabDrawing_Filled->setContextMenuPolicy(Qt::CustomContextMenu);
    CheckBox_TabDrawing_AAlias = CheckBox(page, "CheckBox_TabDrawing_AAlias", "Antialias", true, 4, 38);
    Label23 = new QLabel("Size", page);
    Label23->setGeometry(4, 58, 40, 16);
    Edit_Pensize = new QSpinBox(page);
    Edit_Pensize->setObjectName("Edit_Pensize");
    Edit_Pensize->setRange(1, 500);
    Edit_Pensize->setGeometry(48, 56, 66, 18);
    auto* sides = new QLabel("Sides", page);
    sides->setGeometry(4, 78, 40, 16);
    Edit_Sides = new QSpinBox(page);
    Edit_Sides->setObjectName("Edit_Sides");
    // Three is the smallest number of sides a polygon can have.
    Edit_Sides->setRange(3, 500);
    Edit_Sides->setGeometry(48, 76, 66, 18);
    // Connected to clicked, not toggled, so only a user's click runs it. The setting is stored
    // first, then the dependent controls are updated from the box.
    connect(CheckBox_TabDrawing_UseBrush, &QCheckBox::clicked, this, [this](bool on) {
        ToolsSettings.UseBrush = on;
        CheckBox_TabDrawing_UseBrushClick();
    });
    bindCheck(CheckBox_TabDrawing_Filled, &S::Filled);
    bindCheck(CheckBox_TabDrawing_AAlias, &S::Antialias);
    connect(Edit_Pensize, &QSpinBox::valueChanged, this, [](int v) { ToolsSettings.PenSize = v; });
    connect(Edit_Sides, &QSpinBox::valueChanged, this, [](int v) { ToolsSettings.Sides = v; });
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName("PopupMenu2");
    auto* fills = new QActionGroup(PopupMenu2);
    for (int32_t i = 0; i < 5; ++i) {
        FillItems[i] = PopupMenu2->addAction(QString("Fill %1").arg(i + 1));
        FillItems[i]->setCheckable(true);
        fills->addAction(FillItems[i]);
        // Captions count from 1 but the stored index counts from 0, so choosing "Fill 3" stores 2.
        connect(FillItems[i], &QAction::triggered, this, [i] { ToolsSettings.FillModeIndex = i; });
    }
    FillItems[0]->setChecked(true);
    // The signal gives a point relative to the check box, while popup expects screen coordinates.
    connect(CheckBox_TabDrawing_Filled, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu2->popup(CheckBox_TabDrawing_Filled->mapToGlobal(at)); });

    page = Pages[static_cast<size_t>(TToolPage::ObjectStamp)];
    sCheckBox5 = CheckBox(page, "sCheckBox5", "Use Repository", true, 4, 0);
    bindCheck(sCheckBox5, &S::UseRepository);
    LSlider2 = slider(page, "LSlider2", "- Opacity +", 16, &S::StampOpacity);
    rxSlider21 = slider(page, "rxSlider21", "- Distance +", 44, &S::StampDistance);
    Label4 = new QLabel("FX:", page);
    Label4->setObjectName("Label4");
    Label4->setGeometry(4, 76, 20, 16);
    CheckedCombo_ObjectsFX = new TCheckedComboBox(page);
    CheckedCombo_ObjectsFX->setObjectName("CheckedCombo_ObjectsFX");
    CheckedCombo_ObjectsFX->AddCheckItems({"Hue", "Lum.", "Size"});
    CheckedCombo_ObjectsFX->setGeometry(24, 74, 44, 18);
    // The list is wider than its box: the captions show whole.
    CheckedCombo_ObjectsFX->view()->setMinimumWidth(90);
    // The array must follow the order of the captions added above, since the item's index picks
    // the flag: index 1, "Lum.", sets StampFxLum. ShowSettings relies on the same order.
    CheckedCombo_ObjectsFX->OnCheckChange = [](int32_t index, bool on) {
        bool* effects[] = {&ToolsSettings.StampFxHue, &ToolsSettings.StampFxLum, &ToolsSettings.StampFxSize};
        *effects[index] = on;
    };
    ComboBox4 = new QComboBox(page);
    ComboBox4->setObjectName("ComboBox4");
    ComboBox4->addItems({"Random", "Decreasing"});
    ComboBox4->setEditable(true);
    // No item is current at first; the text alone is shown. Since the connection uses activated,
    // which fires only on a user's choice, StampOrder stays untouched until an item is picked.
    ComboBox4->setCurrentIndex(-1);
    ComboBox4->setEditText("Random");
    ComboBox4->setGeometry(70, 74, 50, 18);
    connect(ComboBox4, &QComboBox::activated, this, [](int i) { ToolsSettings.StampOrder = i; });
    rxSlider14 = slider(page, "rxSlider14", "- Effect Graduality +", 94, &S::EffectGraduality);

    page = Pages[static_cast<size_t>(TToolPage::Deform)];
    Slider_TabDeform_Intensity = slider(page, "Slider_TabDeform_Intensity", "- Intensity +", 2, &S::DeformIntensity);
    Slider_TabDeform_Radius = slider(page, "Slider_TabDeform_Radius", "- Radius +", 32, &S::DeformRadius);
    auto* type = new QLabel("Type:", page);
    type->setGeometry(4, 66, 30, 16);
    ComboBox3 = new QComboBox(page);
    ComboBox3->setObjectName("ComboBox3");
    ComboBox3->addItems({"Pinch", "Bulge", "Whirpool anticlockwise", "Whirpool clockwise"});
    ComboBox3->setEditable(true);
    ComboBox3->setCurrentIndex(-1);
    ComboBox3->setEditText("Pinch");
    ComboBox3->setGeometry(36, 64, 82, 18);
    // Stores the item's position, so the order of the captions above defines the meaning of
    // DeformType: 0 for "Pinch" up to 3 for "Whirpool clockwise".
    connect(ComboBox3, &QComboBox::activated, this, [](int i) { ToolsSettings.DeformType = i; });

    page = Pages[static_cast<size_t>(TToolPage::FillReplace)];
    rxSlider6 = slider(page, "rxSlider6", "- Tolerance +", 2, &S::FillTolerance);
    sCheckBox1 = CheckBox(page, "sCheckBox1", "Limit", false, 4, 34);
    sCheckBox4 = CheckBox(page, "sCheckBox4", "Antialias", false, 4, 50);
    bindCheck(sCheckBox1, &S::FillLimit);
    bindCheck(sCheckBox4, &S::FillAntialias);

    page = Pages[static_cast<size_t>(TToolPage::EraseLayer)];
    rxSlider15 = slider(page, "rxSlider15", "- Intensity +", 2, &S::EraseIntensity);
    RadioGroup3Erase = new QRadioButton("Erase", page);
    RadioGroup3Restore = new QRadioButton("Restore", page);
    RadioGroup3Erase->setGeometry(4, 38, 56, 18);
    RadioGroup3Restore->setGeometry(60, 38, 60, 18);
    RadioGroup3Erase->setChecked(true);
    // One connection covers both buttons. Radio buttons with the same parent exclude each other,
    // so choosing Erase unchecks Restore and this handler then stores 0.
    connect(RadioGroup3Restore, &QRadioButton::toggled, this, [](bool on) { ToolsSettings.EraseMode = on ? 1 : 0; });

    page = Pages[static_cast<size_t>(TToolPage::History)];
    Slider_TabHistory = slider(page, "Slider_TabHistory", "History Undo:", 2, &S::HistoryUndo);

    page = Pages[static_cast<size_t>(TToolPage::Clone)];
    LSlider1 = slider(page, "LSlider1", "- Intensity +", 2, &S::CloneIntensity);

    page = Pages[static_cast<size_t>(TToolPage::Info)];
    Label2 = new QLabel("Ratio W/H :", page);
    Label2->setObjectName("Label2");
    Label2->setGeometry(4, 2, 116, 14);
    Label25 = new QLabel(page);
    Label25->setObjectName("Label25");
    Label25->setGeometry(4, 16, 116, 14);
    const auto margin = [page](const char* name, const char* text, int x, int y) {
        auto* l = new QLabel(text, page);
        l->setObjectName(name);
        l->setGeometry(x, y, 60, 14);
        l->setCursor(Qt::PointingHandCursor);
        return l;
    };
    Label_Top = margin("Label_Top", "Top :", 40, 36);
    Label_Left = margin("Label_Left", "Left:", 4, 54);
    Label_Right = margin("Label_Right", "Right :", 64, 54);
    Label_Bottom = margin("Label_Bottom", "Bottom :", 40, 72);
    QFont font = Label_Left->font();
    // Shrinks the text by two points but not below 8: a 12-point font becomes 10 and a 9-point one
    // stays at 8. A font sized in pixels reports -1 as its point size and also ends up at 8.
    font.setPointSize(std::max(8, font.pointSize() - 2));
    for (QLabel* l : {Label_Left, Label_Right, Label_Top, Label_Bottom, Label2, Label25}) l->setFont(font);
    // Clicks on these labels all reach Label_LeftClick through eventFilter. Label4 names no
    // margin, so clicking it only triggers the redraw there.
    for (QLabel* l : {Label_Left, Label_Right, Label_Top, Label_Bottom, Label4}) l->installEventFilter(this);
}

// Copies ToolsSettings into the controls with signals blocked, so that showing a value does not
// count as a user's change. The painting options that live outside ToolsSettings are handled by
// ShowBrushOptions.
void TRollUp::ShowSettings() {
    const TToolsSettings& s = ToolsSettings;
    ShowBrushSliders();
    SetQuietly(rxSlider3, s.WandTolerance);
    SetQuietly(LSlider2, s.StampOpacity);
    SetQuietly(rxSlider21, s.StampDistance);
    SetQuietly(rxSlider14, s.EffectGraduality);
    SetQuietly(Slider_TabDeform_Intensity, s.DeformIntensity);
    SetQuietly(Slider_TabDeform_Radius, s.DeformRadius);
    SetQuietly(rxSlider6, s.FillTolerance);
    SetQuietly(rxSlider15, s.EraseIntensity);
    SetQuietly(Slider_TabHistory, s.HistoryUndo);
    SetQuietly(LSlider1, s.CloneIntensity);
    const auto check = [](QCheckBox* box, bool on) { CheckQuietly(box, on); };
    check(CheckBox_TabMagicWand, s.WandLimitLocally);
    check(CheckBox_TabDrawing_UseBrush, s.UseBrush);
    check(CheckBox_TabDrawing_Filled, s.Filled);
    check(CheckBox_TabDrawing_AAlias, s.Antialias);
    check(sCheckBox5, s.UseRepository);
    check(sCheckBox1, s.FillLimit);
    check(sCheckBox4, s.FillAntialias);
    for (QSpinBox* box : {Edit_Pensize, Edit_Sides}) {
        // The blocker lasts for one pass of the loop, so each box gets its signals back as soon as
        // its value is set.
        const QSignalBlocker block(box);
        box->setValue(box == Edit_Pensize ? s.PenSize : s.Sides);
    }
    CheckQuietly(SpeedButton_pattern, s.UsePattern);
    const bool effects[] = {s.StampFxHue, s.StampFxLum, s.StampFxSize};
    for (int32_t i = 0; i < 3; ++i) CheckedCombo_ObjectsFX->SetChecked(i, effects[i]);
    // Setting the check quietly skips the click handler, so the controls that depend on it are
    // brought up to date here.
    CheckBox_TabDrawing_UseBrushClick();
}

// Shows the page for CurrentTool. The free function of the same name decides the page and which
// controls apply, and its answer is kept in fPageState, which PlaceTabs and
// CheckBox_TabDrawing_UseBrushClick read later. All pages go back to the hidden panel before the
// chosen one is taken out, so at most one is visible whatever was shown before.
void TRollUp::ShowToolPage() {
    // The leading :: is needed, because inside the class the plain name finds this method, which
    // takes no arguments.
    fPageState = ::ShowToolPage(ToolsSettings, CurrentTool, PictureWidth, PictureHeight);
    Panel_Brush->setVisible(fPageState.BrushPanelVisible);
    CheckBox_TabDrawing_Filled->setEnabled(fPageState.FilledEnabled);
    Edit_Sides->setEnabled(fPageState.SidesEnabled);
    SetQuietly(Slider_BrushSize, ToolsSettings.BrushSize);
    SetQuietly(Slider_TabDeform_Radius, ToolsSettings.DeformRadius);
    for (QFrame* page : Pages) {
        page->hide();
        page->setParent(Panel_HiddenTabs);
    }
    // The page area may have been scaled to the screen since it was designed; the pages are
    // scaled with it.
    QFrame* page = Pages[static_cast<size_t>(fPageState.Page)];
    const int32_t area = Panel_TabsContainer->height();
    // Scales the design height by the same factor as the area. If the area has grown to 1.5 times
    // kPageAreaHeight, a page designed 80 high becomes 120. The cast keeps the division from
    // dropping the fraction.
    const int32_t height = qRound(ToolPageDesignHeight(fPageState.Page) * static_cast<double>(area) / kPageAreaHeight);
    const int32_t gap = ToolPageGap(area, height);
    const int32_t width = Panel_TabsContainer->width();
    Panel_TopGap->setGeometry(0, 0, width, gap);
    Panel_BottomGap->setGeometry(0, area - gap, width, gap);
    page->setParent(Panel_TabsContainer);
    // The height is capped at what the two gaps leave free, so the page cannot overlap the bottom
    // gap when rounding or a small area makes it too tall.
    page->setGeometry(0, gap, width, std::min(height, area - 2 * gap));
    // Needed even for a page that was visible before, because setParent hides a widget.
    page->show();
    PlaceTabs();
}

// Moves the page area sideways only. At design size it stands at 1 + 86 = 87 beside the brush
// panel, or at (212 - 124) / 2 = 44 without it. It must run after each change of
// fPageState.BrushPanelVisible.
void TRollUp::PlaceTabs() {
    // Without the brush panel the page area is centred.
    const int32_t x = fPageState.BrushPanelVisible ? Panel_Brush->x() + Panel_Brush->width()
                                                   : (Panel_FormArea->width() - Panel_TabsContainer->width()) / 2;
    Panel_TabsContainer->move(x, Panel_TabsContainer->y());
}

// Pen size and brush exclude each other, so the size box and its label are enabled only while the
// brush is off. Called for a user's click and also by ShowSettings, when another page may be
// showing; in that case the brush panel is left alone.
void TRollUp::CheckBox_TabDrawing_UseBrushClick() {
    const bool on = CheckBox_TabDrawing_UseBrush->isChecked();
    Label23->setEnabled(!on);
    Edit_Pensize->setEnabled(!on);
    // The check box is on the drawing page only, so the brush panel follows it there.
    if (fPageState.Page != TToolPage::GeometricDrawing) return;
    // The saved state is updated along with the panel, since PlaceTabs reads the state and not the
    // panel's visibility.
    fPageState.BrushPanelVisible = on;
    Panel_Brush->setVisible(on);
    PlaceTabs();
}

// Draws the picture for CurrentBrushIndex. An index inside BrushList loads that file, -1 means the
// built-in round brush, and any other index or a file that is gone leaves the picture empty. The
// bounds test comes first, so the list is not read outside its range.
void TRollUp::ShowCurrentBrush() {
    const int32_t index = CurrentBrushIndex;
    if (index >= 0 && index < static_cast<int32_t>(BrushList.size()) &&
        std::filesystem::is_regular_file(BrushList[static_cast<size_t>(index)])) {
        TBitmap brush;
        try {
            LoadPictureToBitmap(brush, BrushList[static_cast<size_t>(index)], "");
            Image_brush->setScaledContents(true);
            Image_brush->setPixmap(PixmapOf(brush));
        } catch (const std::exception&) {
            Image_brush->clear();  // an unreadable brush shows an empty picture
        }
    } else {
        Image_brush->setScaledContents(false);
        Image_brush->clear();
    }
    // An index of -1 has already passed through the branch that clears the picture, so scaling has
    // to be switched on again before the round shape is set.
    if (index == -1) {
        TBitmap round;
        MakeRadialBrushShape(round);
        Image_brush->setScaledContents(true);
        Image_brush->setPixmap(PixmapOf(round));
    }
}

void TRollUp::Image_brushClick() {
    // The callback may run after this window has been destroyed. The QPointer then reads as null
    // and the choice is dropped.
    const QPointer<TRollUp> self(this);
    ShowPictureFilesPopup(
        Image_brush->mapToGlobal(QPoint(0, 0)), 2, BrushesDir, 30, {},
        [self](TPictureFilesPrevform* popup) {
            if (self) self->BrushPopupSelect(popup);
        },
        {}, 0, false);
}

// Opens the pattern browser just below the button. The first callback moves the browser to the
// pattern in use, and the second stores the new choice, provided this window still exists.
void TRollUp::SpeedButton_patternMouseDown() {
    ShowPictureFilesPopup(
        SpeedButton_pattern->mapToGlobal(QPoint(0, SpeedButton_pattern->height())), 3, PatternsDir, 40,
        [](TPictureFilesPrevform* popup) {
            if (popup) popup->GotoThumbFile(FirstPatternFile);
        },
        [self = QPointer<TRollUp>(this)](TPictureFilesPrevform* popup) {
            if (self) self->PatternPopupSelect(popup);
        },
        {}, 0, false);
}

void TRollUp::PatternPopupSelect(TPictureFilesPrevform* popup) {
    if (!popup) return;
    const std::string file = popup->CurrentFile();
    // An empty name means no file was picked, so the previous pattern is kept.
    if (!file.empty()) FirstPatternFile = file;
    popup->close();
}

// Turns the picture chosen in the popup into an index in BrushList. No file selects the round
// brush, -1. If the popup was browsing another folder, that folder becomes BrushesDir and the list
// is reloaded before the search, because the index is only meaningful for the current list.
void TRollUp::BrushPopupSelect(TPictureFilesPrevform* popup) {
    if (!popup) return;
    const std::string file = popup->CurrentFile();
    if (file.empty()) {
        CurrentBrushIndex = -1;
    } else {
        if (CompareFolders(popup->Folder, BrushesDir) != 0) {
            BrushesDir = AddTrailingBackslash(popup->Folder);
            LoadBrushFileList(BrushesDir);
        }
        // The clicked file's place in the brush list, which holds the same folder's pictures.
        const std::string name = std::filesystem::path(file).filename().string();
        // Starts as not found, so a file missing from the list falls back to the round brush. With
        // a.bmp, b.bmp and c.bmp in the list, choosing c.bmp gives 2. Only file names are
        // compared, so differences in how the folder is written do not matter.
        CurrentBrushIndex = -1;
        for (size_t i = 0; i < BrushList.size(); ++i)
            if (std::filesystem::path(BrushList[i]).filename().string() == name) {
                CurrentBrushIndex = static_cast<int32_t>(i);
                break;
            }
    }
    ShowCurrentBrush();
    // Closed last, because the folder and file are read from the popup above.
    popup->close();
}

void TRollUp::btnBrushFolderClick() {
    std::string folder = BrushesDir;
    std::error_code error;
    // The error_code form reports a bad path as false instead of throwing. The dialog then starts
    // with an empty folder rather than one that does not exist.
    if (!std::filesystem::is_directory(folder, error)) folder.clear();
    // The folder variable serves both ways: it gives the dialog its starting place and receives
    // the choice. If the dialog is cancelled, directory and list stay as they are.
    if (UserInterface().FolderDialog(folder, "Choose Brushes Directory:")) {
        BrushesDir = AddTrailingBackslash(folder);
        LoadBrushFileList(BrushesDir);
        // A brush browser that is already open is pointed at the new folder, so that it does not
        // go on showing pictures from the old one.
        if (PictureFilesPrevform && PictureFilesPrevform->Kind == 2) {
            PictureFilesPrevform->SetFolder(BrushesDir);
            PictureFilesPrevform->BrowseFolder();
        }
    }
    UpDown1Next->update();
    UpDown1Previous->update();
}

// Steps through BrushList. The list size is passed along because the list may have been reloaded
// since the last step.
void TRollUp::UpDown1Click(bool next) {
    CurrentBrushIndex = StepBrushIndex(CurrentBrushIndex, static_cast<int32_t>(BrushList.size()), next);
    ShowCurrentBrush();
}

void TRollUp::Panel_ButtonLessRadiusClick() {
    // setValue runs the bound valueChanged handler, which stores the size in ToolsSettings. At the
    // minimum nothing changes, but the preview still appears.
    Slider_BrushSize->setValue(std::max(Slider_BrushSize->value() - 1, Slider_BrushSize->minimum()));
    ShowBrushPreview();
}

void TRollUp::Panel_ButtonMoreRadiusClick() {
    Slider_BrushSize->setValue(std::min(Slider_BrushSize->value() + 1, Slider_BrushSize->maximum()));
    ShowBrushPreview();
}

// Shows the brush size as a circle in a small frame at the right edge of the brush panel. The
// frame is created on first use and reused while it is open, so repeated calls only redraw and
// resize it. A one-second timer asks TBrushPreviewLife whether to close it.
void TRollUp::ShowBrushPreview() {
    const int32_t s = Slider_BrushSize->value();
    // A zoom of zero or less counts as 1.0, and the side is at least 1, because a pixmap without
    // area cannot be painted on.
    const int32_t side = std::max(1, BrushPreviewSide(s, ZoomFactor > 0 ? ZoomFactor : 1.0));
    if (fBrushPreview == nullptr) {
        fBrushPreview = new QFrame(this, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        fBrushPreview->setObjectName("brushprevform");
        // Closing also deletes the frame, and with it the label and the timer, which are its
        // children.
        fBrushPreview->setAttribute(Qt::WA_DeleteOnClose);
        auto* image = new QLabel(fBrushPreview);
        image->setObjectName("Image1");
        auto* timer = new QTimer(fBrushPreview);
        timer->setObjectName("Timer1");
        timer->setInterval(1000);
        // Shared ownership lets the counter outlive this call: the timer's handler holds it, and
        // it goes away with that connection when the frame is destroyed.
        auto life = std::make_shared<TBrushPreviewLife>();
        life->Shown(side);
        connect(timer, &QTimer::timeout, fBrushPreview, [this, life] {
            if (life->Tick(fBrushPreview->width())) fBrushPreview->close();
        });
        timer->start();
    }
    QPixmap picture(side, side);
    picture.fill(Qt::white);
    {
        // The inner block ends the painter before the pixmap is handed to the label; a pixmap
        // should not be copied while it is still being painted on.
        QPainter painter(&picture);
        painter.setPen(Qt::black);
        painter.drawEllipse(1, 1, side - 4, side - 4);
        painter.setFont(font());
        if (BrushPreviewShowsSize(s, ZoomFactor > 0 ? ZoomFactor : 1.0))
            painter.drawText(side / 2 - 6, side / 2 - 6 + painter.fontMetrics().ascent(), QString::number(s));
    }
    // The label is found by its object name, because the frame may come from an earlier call. The
    // name must match the one given at creation.
    auto* image = fBrushPreview->findChild<QLabel*>("Image1");
    image->setPixmap(picture);
    image->resize(side, side);
    fBrushPreview->resize(side, side);
    fBrushPreview->move(Panel_Brush->mapToGlobal(QPoint(Panel_Brush->width(), 0)));
    fBrushPreview->show();
}

// Asks for a new margin when one of the four margin labels was clicked. The query gets its
// caption, limits and current value from the size of BackgroundBitmap, and the margin is applied
// only if the user confirms.
void TRollUp::Label_LeftClick(QObject* sender) {
    std::optional<TMarginSide> side;
    if (sender == Label_Left) side = TMarginSide::Left;
    if (sender == Label_Right) side = TMarginSide::Right;
    if (sender == Label_Top) side = TMarginSide::Top;
    if (sender == Label_Bottom) side = TMarginSide::Bottom;
    if (side) {
        const TMarginQuery q = MarginQueryOf(*side, BackgroundBitmap.Width(), BackgroundBitmap.Height());
        // QueryOptions is shared with other queries, so it is reset first to keep their leftover
        // fields out of this one.
        QueryOptions = {};
        QueryOptions.Caption = q.Caption;
        QueryOptions.MinValue = q.Minimum;
        QueryOptions.MaxValue = q.Maximum;
        QueryOptions.Increment = 1;
        QueryOptions.Value = q.Value;
        if (InputValueQuery(QueryOptions)) ApplyMarginValue(*side, QueryOptions.Value);
    }
    // Runs for every click that gets here: after a confirmed query, after a cancelled one, and for
    // a label that stands for no margin.
    if (RedrawHook) RedrawHook(sender);
}

// Copies the texts the canvas view has already prepared; nothing is computed here.
// InstallToolsWindow arranges for this to run whenever the canvas updates them.
void TRollUp::ShowWorkAreaTexts(const TMainWindowHub& main) {
    const auto show = [](QLabel* label, const std::string& text) { label->setText(QString::fromStdString(text)); };
    show(Label25, main.CanvasView().Label25Text);
    show(Label_Left, main.CanvasView().Label_LeftText);
    show(Label_Right, main.CanvasView().Label_RightText);
    show(Label_Top, main.CanvasView().Label_TopText);
    show(Label_Bottom, main.CanvasView().Label_BottomText);
    show(Label2, main.CanvasView().Label2Text);
    // The page is narrow: the size and margins texts can be longer than their labels, so
    // their hints hold them whole.
    Label25->setToolTip(Label25->text());
    Label2->setToolTip(Label2->text());
}

// Gives plain labels a click. The pattern button is dealt with first and its events are passed on,
// so its normal toggling still works. For the other watched widgets a left-button release is the
// click.
bool TRollUp::eventFilter(QObject* watched, QEvent* event) {
    if (watched == SpeedButton_pattern) {
        // The left button toggles the button; the right one opens the pattern browser.
        if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
            SpeedButton_patternMouseDown();
        return TFloatingWindow::eventFilter(watched, event);
    }
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == Image_brush) Image_brushClick();
        else if (watched == Panel_ButtonLessRadius) Panel_ButtonLessRadiusClick();
        else if (watched == Panel_ButtonMoreRadius) Panel_ButtonMoreRadiusClick();
        else Label_LeftClick(watched);
        // The release is consumed here, so the label itself does not see it.
        return true;
    }
    return TFloatingWindow::eventFilter(watched, event);
}

TRollUp::~TRollUp() {
    // The hook captured this window, so it is cleared before anything else; a later change of the
    // brush list would otherwise call into a destroyed object.
    BrushListChangedHook = nullptr;
    SaveBrushSettings();
}

// Keeps the check boxes on the paint brush page and the items of the painting menu in step. The
// menu action is the master: a box passes its state to the action, whose own handler updates the
// shared variable, so the boxes need no handler for that. It needs the widgets of both Build
// methods.
void TRollUp::BindBrushOptions() {
    const std::pair<QCheckBox*, QAction*> pairs[] = {{CheckBox_KeepPainting, ContinuePainting1},
                                                     {CheckBox_LargeSteps, LargeSteps1},
                                                     {CheckBox_RotateBrushes, RotateBrushes1},
                                                     {CheckBox_PrecisePaint, PrecisePaintControl1},
                                                     {CheckBox_PreciseCursor, PreciseCursor1}};
    for (const auto& [box, action] : pairs) {
        connect(box, &QCheckBox::toggled, action, &QAction::setChecked);
        // The way back is quiet, so the box does not signal the action again. The capture copies
        // the pointer under a new name, since capturing a structured binding directly is not
        // allowed before C++20.
        connect(action, &QAction::toggled, box, [box = box](bool on) { CheckQuietly(box, on); });
    }
    connect(ComboBox_PaintStyle, &QComboBox::activated, this,
            [this](int index) { (index == 1 ? paintstyle1 : paintstyle0)->trigger(); });
    for (QAction* style : {paintstyle0, paintstyle1})
        connect(style, &QAction::triggered, this, [this] { ShowBrushOptions(); });
    ShowBrushOptions();
}

// Reads the menu actions, not the shared variables, so the actions must be current before it is
// called. LoadBrushSettings needs it because its quiet updates of the actions do not reach the
// boxes.
void TRollUp::ShowBrushOptions() {
    CheckQuietly(CheckBox_KeepPainting, ContinuePainting1->isChecked());
    CheckQuietly(CheckBox_LargeSteps, LargeSteps1->isChecked());
    CheckQuietly(CheckBox_RotateBrushes, RotateBrushes1->isChecked());
    CheckQuietly(CheckBox_PrecisePaint, PrecisePaintControl1->isChecked());
    CheckQuietly(CheckBox_PreciseCursor, PreciseCursor1->isChecked());
    const QSignalBlocker block(ComboBox_PaintStyle);
    ComboBox_PaintStyle->setCurrentIndex(paintstyle1->isChecked() ? 1 : 0);
}

void TRollUp::ShowBrushSliders() {
    SetQuietly(Slider_BrushSize, ToolsSettings.BrushSize);
    SetQuietly(Slider_BrushStep, ToolsSettings.BrushStep);
    SetQuietly(Slider_BrushAmount, ToolsSettings.BrushAmount);
    SetQuietly(Slider_BrushDensity, ToolsSettings.BrushDensity);
}

// The :: selects the free function; the plain name would find this method itself.
void TRollUp::SaveBrushSettings() { ::SaveBrushSettings(ToolsSettings); }

// Refreshes everything that the loaded settings can change, in order: sliders first, then the menu
// actions, and last the check boxes and style list, which are copied from the actions.
void TRollUp::LoadBrushSettings() {
    ::LoadBrushSettings(ToolsSettings);
    ShowBrushSliders();
    const auto check = [](QAction* a, bool on) { CheckQuietly(a, on); };
    check(PreciseCursor1, PreciseCursor);
    check(ContinuePainting1, !PaintOnlyWhenMoving);
    check(LargeSteps1, LargeSteps);
    // Both style items are set explicitly. With signals blocked, the exclusive group is not told
    // of the change and would not uncheck the other one.
    check(paintstyle0, PaintStyle == 0);
    check(paintstyle1, PaintStyle == 1);
    check(RotateBrushes1, RotateBrushStrokes);
    check(PrecisePaintControl1, PrecisePaintControl);
    ShowBrushOptions();
}

// Registers how a tools window is made. The creator runs when a window is requested, so nothing is
// built here. With an owner other than the main window, the tools window is still created but gets
// no links to the canvas.
void InstallToolsWindow() {
    SetFloatingWindowCreator(TFloatingWindowKind::Tools, [](QWidget* owner) {
        auto* tools = new TRollUp(owner);
        // After a margin query the canvas is composed and redrawn, and the main window active.
        if (auto* main = dynamic_cast<TMainWindowHub*>(owner)) {
            tools->RedrawHook = [main](QObject*) { main->CanvasView().RedrawCanvas(true, false); };
            // A tool chosen on the main window shows its page here.
            main->ToolsArea().ShowToolsPage = [window = QPointer<TRollUp>(tools)](TEditorTool) {
                // The main window keeps this callback even after the tools window has gone, so it
                // holds a QPointer and does nothing once that is null.
                if (window) window->ShowToolPage();
            };
            // The work-area texts follow every overlay pass of the canvas.
            main->ToolsArea().ShowToolsWorkAreaTexts = [main, window = QPointer<TRollUp>(tools)] {
                if (window) window->ShowWorkAreaTexts(*main);
            };
            // The canvas may have prepared its texts before this window existed. They are shown at
            // once then, instead of leaving the labels as built until the next overlay pass.
            if (!main->CanvasView().Label25Text.empty()) tools->ShowWorkAreaTexts(*main);
        }
        return tools;
    });
}
