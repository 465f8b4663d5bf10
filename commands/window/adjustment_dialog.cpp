/*
 * Runs the colour adjustment dialog: a list picks the adjustment, the panel holds its controls,
 * and the picture shows a preview until Apply and Ok make it final. Most handlers end in
 * RefreshPreview, which has RenderAdjustment read a source, run the job through Engine and show
 * the result. Updating silences the handlers while code sets controls, ChangePending marks changes
 * not yet applied, and ApplyCounter decides whether Ok works and whether closing asks first.
 * FormCreate must have prepared View before anything can be rendered. The commands at the end open
 * the dialog, some with colours already chosen.
 */
#include "commands/window/adjustment_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "commands/curves_model.h"
#include "commands/filter_catalogue.h"
#include "commands/window/adjustment_panel.h"
#include "commands/window/rgb_curves.h"
#include "editing/document.h"
#include "editing/tools.h"
#include "effects/be_histogram.h"
#include "effects/mypix.h"
#include "platform/streams.h"
#include "platform/widgets/dialog_controls.h"
#include "shell/hourglass.h"
#include "shell/window_hub.h"
#include "commands/window/commands_area.h"
#include "editing/window/tools_area.h"
#include "shell/colors_area.h"
#include "shell/rulers_area.h"
#include "shell/screen_adjust_forms.h"
#include "shell/services/settings_store.h"

QPointer<TForm20> Form20;

namespace {

constexpr int32_t kBoxWidth = 440, kBoxHeight = 440;
constexpr const char kSection[] = "TForm20";
constexpr const char kZoomed[] = "zoomed";
constexpr const char kSourceColor[] = "color2";
constexpr const char kDestColor[] = "color3";

// The list item's text with the "|" and two-digit picture index ending the caption drops.
std::string ListItemText(int32_t item) {
    const TAdjustmentListItem& entry = AdjustmentList()[static_cast<size_t>(item)];
    char ending[8];
    // The remainder keeps the index at two digits, so the short buffer always suffices: item 7
    // gives "|07".
    std::snprintf(ending, sizeof ending, "|%02d", item % 100);
    return std::string(entry.Text) + ending;
}

}  // namespace

TForm20::TForm20(TMainWindowHub* owner)
    : TCallbackDialog("TForm20", TDialogCallbacks::CloseAndShow, owner ? owner->Form() : nullptr), fOwner(owner) {
    SetUpPreviewDialog(*this, "Regulations");
    // The controls must exist first, because FormCreate uses the panel, the timer and the preview
    // box.
    BuildControls();
    FormCreate();
}

TForm20::~TForm20() = default;

void TForm20::BuildControls() {
    resize(790, 600);
    auto* top = new QHBoxLayout(this);
    top->setContentsMargins(4, 4, 4, 4);

    auto* left = new QVBoxLayout;
    auto* viewRow = new QHBoxLayout;
    SpeedButton1 = PreviewToolButton(this, "SpeedButton1", "100%", "", true);
    SpeedButton2 = PreviewToolButton(this, "SpeedButton2", "Fit", "", true);
    PreviewBtn = PreviewToolButton(this, "PreviewBtn", "Before/After", "Before/After Preview", false);
    // The group makes the two zoom buttons exclusive, so checking one releases the other.
    auto* viewGroup = new QButtonGroup(this);
    viewGroup->addButton(SpeedButton1);
    viewGroup->addButton(SpeedButton2);
    SpeedButton2->setChecked(true);
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    // Uses pressed and released instead of clicked, because the unadjusted picture shows only
    // while the button is held.
    connect(PreviewBtn, &QToolButton::pressed, this, [this] { PreviewBtnMouseDown(); });
    connect(PreviewBtn, &QToolButton::released, this, [this] { PreviewBtnMouseUp(); });
    viewRow->addWidget(SpeedButton1);
    viewRow->addWidget(SpeedButton2);
    viewRow->addWidget(PreviewBtn);
    viewRow->addStretch();
    left->addLayout(viewRow);

    Panel = new TAdjustmentPanel(this);
    Panel->setObjectName("Panel_Commands");
    QLabel* caption = Panel->Panel1;
    // The caption belongs to the panel but is displayed above the preview. setParent hides a
    // widget, hence the show() below.
    caption->setParent(this);
    caption->setObjectName("Panel1");
    caption->setAlignment(Qt::AlignCenter);
    caption->setFrameShape(QFrame::Panel);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    caption->show();
    left->addWidget(caption);
    View.BuildBox(*this, *this, kBoxWidth, kBoxHeight);
    ScrollBox1 = View.Box;
    Image1 = View.Image;
    left->addWidget(ScrollBox1);
    left->addStretch();
    top->addLayout(left);

    auto* right = new QVBoxLayout;
    ComboBox1 = new TZvComboBox(this);
    ComboBox1->setObjectName("ComboBox1");
    // Filled in the order of AdjustmentList, since the item index is later used to look up the
    // entry there.
    for (const TAdjustmentListItem& item : AdjustmentList()) ComboBox1->addItem(QString::fromUtf8(item.Text));
    ComboBox1->OnChange = [this] { ComboBox1Change(); };
    right->addWidget(ComboBox1);
    right->addWidget(Panel, 1);
    top->addLayout(right);

    // The frame's own controls go below the page, in the panel's apply area.
    auto* frame = new QWidget(Panel->Panel_Apply);
    Panel->Panel_Apply->layout()->setContentsMargins(0, 0, 0, 0);
    Panel->Panel_Apply->layout()->addWidget(frame);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->setSpacing(3);

    GroupBox_ColorMask = new QGroupBox("Color Mask", frame);
    GroupBox_ColorMask->setObjectName("GroupBox_ColorMask");
    auto* mask = new QGridLayout(GroupBox_ColorMask);
    mask->setContentsMargins(4, 2, 4, 2);
    ComboBox4 = new TZvComboBox(GroupBox_ColorMask);
    ComboBox4->setObjectName("ComboBox4");
    ComboBox4->addItems({"Master", "Red", "Green", "Blue", "Cyan", "Magenta", "Yellow", "CUSTOM"});
    // Item 0 means no colour mask and hides the mask controls. Items 1 to 6 bring a preset colour,
    // and the last one stands for a colour chosen by the user.
    ComboBox4->SetItemIndex(0);
    ComboBox4->OnChange = [this] { ComboBox4Change(); };
    Shape_SelectivityColor = new QFrame(GroupBox_ColorMask);
    Shape_SelectivityColor->setObjectName("Shape_SelectivityColor");
    Shape_SelectivityColor->setFixedSize(36, 22);
    Shape_SelectivityColor->setFrameShape(QFrame::Box);
    Shape_SelectivityColor->setAutoFillBackground(true);
    Shape_SelectivityColor->setCursor(Qt::PointingHandCursor);
    // A QFrame has no clicked signal, so its clicks are taken from eventFilter.
    Shape_SelectivityColor->installEventFilter(this);
    SetColorBoxColor(*Shape_SelectivityColor, clBlack);
    button_pickerSelectivity =
        PreviewToolButton(GroupBox_ColorMask, "button_pickerSelectivity", "+", "Pick Color from Picture Preview", true);
    Label6 = new QLabel("Selectivity", GroupBox_ColorMask);
    Label6->setObjectName("Label6");
    Label7 = new QLabel("0 %", GroupBox_ColorMask);
    Label7->setObjectName("Label7");
    Slider_ColorMask = new TZvSlider(GroupBox_ColorMask);
    Slider_ColorMask->setObjectName("Slider_ColorMask");
    Slider_ColorMask->SetRange(0, 100);
    Slider_ColorMask->SetPosition(0);
    // While the handle is dragged only the percentage text follows; the rendering waits for the
    // release below. Keys and the wheel go straight to the full handler.
    Slider_ColorMask->OnChange = [this] {
        if (!Slider_ColorMask->isSliderDown()) Slider_ColorMaskChange();
        else Label7->setText(QString::number(Slider_ColorMask->Position()) + " %");
    };
    connect(Slider_ColorMask, &QSlider::sliderReleased, this, [this] { Slider_ColorMaskChange(); });
    mask->addWidget(ComboBox4, 0, 0);
    mask->addWidget(Shape_SelectivityColor, 0, 1);
    mask->addWidget(button_pickerSelectivity, 0, 2);
    mask->addWidget(Label6, 1, 0);
    mask->addWidget(Label7, 1, 1, 1, 2);
    mask->addWidget(Slider_ColorMask, 2, 0, 1, 3);
    frameLayout->addWidget(GroupBox_ColorMask);

    auto* applying = new QHBoxLayout;
    ComboBox2 = new TZvComboBox(frame);
    ComboBox2->setObjectName("ComboBox2");
    for (const char* item : ApplyingMethodItems()) ComboBox2->addItem(item);
    ComboBox2->SetItemIndex(0);
    ComboBox2->OnChange = [this] { ComboBox2Change(); };
    Label_Percent = new QLabel("Percent", frame);
    UpDown1 = new QSpinBox(frame);
    UpDown1->setObjectName("UpDown1");
    UpDown1->setRange(0, 100);
    UpDown1->setSingleStep(2);
    UpDown1->setValue(50);
    Edit1 = UpDown1->findChild<QLineEdit*>();
    Edit1->setObjectName("Edit1");
    connect(UpDown1, &QSpinBox::valueChanged, this, [this] { RefreshPreview(); });
    // The percentage matters only for applying methods after the first, so it starts hidden and
    // ComboBox2Change shows it.
    Label_Percent->hide();
    UpDown1->hide();
    applying->addWidget(ComboBox2, 1);
    applying->addWidget(Label_Percent);
    applying->addWidget(UpDown1);
    frameLayout->addLayout(applying);

    auto* buttons = new QHBoxLayout;
    btnApply = new QPushButton("Apply", frame);
    btnApply->setObjectName("btnApply");
    BitBtn2 = PreviewOkButton(frame);
    BitBtn1 = new QPushButton("Cancel", frame);
    BitBtn1->setObjectName("BitBtn1");
    for (QPushButton* b : {btnApply, BitBtn2, BitBtn1}) {
        // Keeps Enter in an input field from pressing one of these buttons.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    connect(btnApply, &QPushButton::clicked, this, [this] { btnApplyClick(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    frameLayout->addLayout(buttons);

    Timer_Aggiorna = new QTimer(this);
    Timer_Aggiorna->setObjectName("Timer_Aggiorna");
    connect(Timer_Aggiorna, &QTimer::timeout, this, [this] { Timer_AggiornaTimer(); });

    // The page's sliders preview while they move and once more when let go; keys and the
    // wheel act at once.
    for (TZvSlider* s : {Panel->Slider1, Panel->Slider2, Panel->Slider3, Panel->Slider4, Panel->Slider_Lum_Amount}) {
        s->OnChange = [this, s] {
            if (s->isSliderDown()) Slider1Changing(s);
            else Slider1Change(s);
        };
        connect(s, &QSlider::sliderReleased, this, [this, s] { Slider1Change(s); });
    }
    Panel->OnRefresh = [this] { RefreshPreview(); };
    // While the timer is running its next tick refreshes the preview anyway, so a curve change
    // need not render as well.
    Panel->OnCurveChange = [this] {
        if (!Timer_Aggiorna->isActive()) RefreshPreview();
    };
    // clicked is sent for user clicks only, so the setChecked calls that release the other pickers
    // do not come back here.
    for (QToolButton* picker : {Panel->button_pickerSource, Panel->button_pickerTarget, button_pickerSelectivity})
        connect(picker, &QToolButton::clicked, this, [this, picker](bool down) { PickerClick(picker, down); });
    connect(Panel->sCheckBox1, &QCheckBox::clicked, this, [this] { sCheckBox1Click(); });
    Panel->RadioGroup7->OnClick = [this] { RefreshPreview(); };
    for (QToolButton* shape : {Panel->Shape_SourceColor, Panel->Shape_DestColor})
        connect(shape, &QToolButton::clicked, this, [this, shape] {
            const bool source = shape == Panel->Shape_SourceColor;
            TColor c = source ? Panel->SourceColor() : Panel->DestColor();
            if (!UserInterface().ColorDialog(c)) return;
            if (source) Panel->SetSourceColor(c);
            else Panel->SetDestColor(c);
            RefreshPreview();
        });
    // The tone analysis and the fitted picture are read when the step runs, not when this is
    // assigned, so FormCreate can fill them afterwards and Apply can replace the picture.
    Engine = [this](TBitmap& picture, const TRect& rect, double scale) {
        Panel->RunStep(picture, rect, scale, fToneAnalysis.get(), &fFitted);
    };
}

void TForm20::FormCreate() {
    AdjustFormToScreen(this, 800, 600, false, true, false);
    Timer_Aggiorna->stop();
    AdjustmentId = 5;
    Updating = Picking = CentreView = false;
    ApplyCounter = 0;
    Panel->Store.ResetLevels();
    Panel->Store.ResetBalance();
    View.Box = ScrollBox1;
    View.Image = Image1;
    View.FitButton = SpeedButton2;
    // If the view cannot be prepared, there is no fitted picture to analyse and fToneAnalysis
    // stays null.
    if (!View.Prepare(*fOwner, true)) return;
    TDialogPreview::ReadStream(View.Preview(), fFitted);
    fToneAnalysis = std::make_unique<TbeHistogram>();
    // The analysis covers the whole fitted picture, whatever part the preview shows later.
    AnalyzeToneBands(*fToneAnalysis, &fFitted, TRect{0, 0, fFitted.Width(), fFitted.Height()}, false);
}

void TForm20::RestoreViewSettings() {
    // The earlier value is put back at the end instead of false, so this also works inside another
    // guarded section.
    const bool was = Updating;
    Updating = true;
    // The button's present state is the default when nothing has been stored.
    const bool zoomed = RegReadInteger(kSection, kZoomed, SpeedButton2->isChecked() ? 1 : 0) != 0;
    (zoomed ? SpeedButton2 : SpeedButton1)->setChecked(true);
    Panel->SetSourceColor(static_cast<TColor>(RegReadInteger(kSection, kSourceColor, 0)));
    Panel->SetDestColor(static_cast<TColor>(RegReadInteger(kSection, kDestColor, 0)));
    Updating = was;
}

// The timer is stopped first so that no tick meant for the previous page fires, and it then takes
// the new page's interval. With no list item selected, the first one supplies the text.
void TForm20::SetupPage() {
    Timer_Aggiorna->stop();
    const int32_t item = std::max(0, ComboBox1->ItemIndex());
    Panel->SetupAdjustmentPage(AdjustmentId, ListItemText(item));
    Timer_Aggiorna->setInterval(Panel->TimerInterval());
    UpdateColorMaskControls();
}

// Shows the dialog on the given adjustment. An id that the list does not contain falls back to 11.
void TForm20::ShowAdjustment(int32_t id) {
    show();
    raise();
    int32_t item = FirstAdjustmentListItem(id);
    if (item < 0) {
        id = 11;
        item = FirstAdjustmentListItem(id);
    }
    const bool was = Updating;
    // ComboBox1Change returns at once while this is set, so selecting the entry here cannot reset
    // the levels and balance or render too early.
    Updating = true;
    ComboBox1->SetItemIndex(item);
    Updating = was;
    AdjustmentId = id;
    SetupPage();
    // Set for this one refresh, so later refreshes keep the position the user has scrolled to.
    CentreView = true;
    RefreshPreview();
    CentreView = false;
}

void TForm20::UpdateColorMaskControls() {
    const bool shown = ComboBox4->EffectiveIndex() > 0;
    for (QWidget* w : std::initializer_list<QWidget*>{Slider_ColorMask, Label6, Label7, Shape_SelectivityColor,
                                                      button_pickerSelectivity})
        w->setVisible(shown);
}

// Turns an exception from rendering into a message, so that it does not travel up through Qt's
// event handling. A caller that must know whether the run finished sets its own flag as the last
// step, as btnApplyClick does.
void TForm20::RunSafely(const std::function<void()>& run) {
    try {
        run();
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        MessageDlg(std::string("The adjustment could not be made: ") + e.what(), mtError, {mbOK});
    }
}

// Renders again after a mere change of view. RefreshPreview would mark a change as pending, so the
// earlier mark is put back; otherwise zooming alone would make Ok ask about unapplied changes.
void TForm20::RefreshView() {
    const bool pending = ChangePending;
    RefreshPreview();
    ChangePending = pending;
}

// While Updating is set this neither marks a change nor renders, but the picture is still placed
// in its box.
void TForm20::RefreshPreview() {
    if (!Updating) ChangePending = true;
    if (CentreView) View.CentreActualView();
    if (!Updating && View.Ready()) RunSafely([this] { RenderAdjustment(false, false); });
    View.Place();
}

// Serves three purposes: the normal preview, the "before" view (unadjusted) and the full-size run
// for Apply (fullSize). The full-size run ends early and displays nothing.
void TForm20::RenderAdjustment(bool unadjusted, bool fullSize) {
    const bool onLayer = View.OnLayer();
    const bool fit = !fullSize && View.FitView();
    TBitmap source;
    View.ReadSource(fullSize, source);
    // The scale to the target's size at the dialog's opening, which its streams hold.
    const double scale = View.Target.Width > 0 ? static_cast<double>(source.Width()) / View.Target.Width : 1;
    TAdjustmentRenderJob job;
    job.LayerX = View.LayerX();
    job.LayerY = View.LayerY();
    job.WorkArea = {WorkAreaLeft, WorkAreaTop, WorkAreaRight, WorkAreaBottom};
    // The view decides which part is worked on: the whole job for Apply, the fitted picture, or at
    // actual size the part given by the scroll position and box size.
    job.Area = FilterArea(fullSize ? TFilterView::Apply : fit ? TFilterView::Fit : TFilterView::Actual, source.Width(),
                          source.Height(), scale, job.WorkArea, job.LayerX, job.LayerY, View.ScrollX, View.ScrollY,
                          ScrollBox1->width(), ScrollBox1->height());
    TBitmap result;
    TFilterSelection selection{&SelectionMask, View.SelectionPicture()};
    // The source was read for this run alone: it becomes the result, uncopied.
    if (unadjusted) {
        result.Swap(source);
    } else {
        // The selection limits the job only when it is active and a picture of it exists;
        // otherwise job.Selection is left as it was created.
        if (SelectionActive && View.SelectionPicture()) job.Selection = &selection;
        const double zoneScale = job.Area.Scale;
        job.Step = [this, zoneScale](TBitmap& picture, const TRect& rect) {
            if (Engine) Engine(picture, rect, zoneScale);
        };
        job.ColorMask = ComboBox4->EffectiveIndex() > 0;
        job.MaskColor = ColorBoxColor(*Shape_SelectivityColor);
        job.Selectivity = Slider_ColorMask->Position();
        // The check box counts only for adjustments that offer the option, so a tick left over
        // from another page has no effect.
        job.AutoStretch = AdjustmentHasAutoStretch(AdjustmentId) && Panel->sCheckBox1->isChecked();
        job.StretchLuminance = Panel->RadioGroup7->ItemIndex() == 0;
        // The fitted picture is the sample for the preview and for the full-size run alike, so
        // both stretch from the same values.
        job.StretchSample = &fFitted;
        job.ApplyingMethod = ComboBox2->EffectiveIndex();
        job.Percent = UpDown1->value();
        ::RenderAdjustmentInPlace(source, job);
        result.Swap(source);
    }
    if (fullSize) {
        TDialogPreview::WriteStream(result, View.Result());
        // "Apply" chains this very picture: it is kept rather than read back from the stream.
        fFullResult.Swap(result);
        return;
    }
    ++PreviewRuns;
    // On a layer the result is combined with the layer's transparency before it is shown. For the
    // background it is shown as it is.
    if (onLayer && View.FullAlpha() && View.PreviewAlpha()) {
        TBitmap alpha;
        View.ReadAlpha(!fit, alpha);
        // The compose reads both over one box.
        if (alpha.Width() != result.Width() || alpha.Height() != result.Height())
            PixelLibrary().ResizeBilinear24(alpha, result.Width(), result.Height());
        ComposeLayerPreview(result, alpha, job.Area.Rect);
    }
    View.Show(std::move(result));
}

// A newly chosen adjustment starts with fresh levels and balance, so values set on another page do
// not carry over.
void TForm20::ComboBox1Change() {
    if (Updating) return;
    AdjustmentId = AdjustmentList()[static_cast<size_t>(std::max(0, ComboBox1->ItemIndex()))].Id;
    Panel->Store.ResetLevels();
    Panel->Store.ResetBalance();
    SetupPage();
    RefreshPreview();
}

// Runs while a slider is being dragged. The first move renders at once and starts the timer; each
// further move restarts it, so rendering waits until the handle rests for one interval.
void TForm20::Slider1Changing(TZvSlider* slider) {
    if (Updating || Panel->Updating) return;
    Panel->SliderMoved(slider);
    if (!Timer_Aggiorna->isActive()) RefreshPreview();
    Timer_Aggiorna->start();
}

// The final value after the release, or a single step by key or wheel. The timer is stopped first,
// since a late tick would render the same state again.
void TForm20::Slider1Change(TZvSlider* slider) {
    if (Updating || Panel->Updating) return;
    Timer_Aggiorna->stop();
    Panel->SliderMoved(slider);
    THourglass hourglass;
    RefreshPreview();
}

void TForm20::Timer_AggiornaTimer() { RefreshPreview(); }

void TForm20::ComboBox2Change() {
    const bool percent = ComboBox2->EffectiveIndex() > 0;
    Label_Percent->setVisible(percent);
    UpDown1->setVisible(percent);
    RefreshPreview();
}

void TForm20::ComboBox4Change() {
    const int32_t item = ComboBox4->EffectiveIndex();
    // Only the six presets change the colour box; "Master" and "CUSTOM" leave the colour it holds.
    if (item >= 1 && item <= 6) SetColorBoxColor(*Shape_SelectivityColor, ColorMaskPreset(item));
    UpdateColorMaskControls();
    RefreshPreview();
}

void TForm20::Slider_ColorMaskChange() {
    const QString text = QString::number(Slider_ColorMask->Position()) + " %";
    Slider_ColorMask->setToolTip(text);
    Label7->setText(text);
    RefreshPreview();
}

void TForm20::Shape_SelectivityColorChange() {
    // The list shows "CUSTOM" without its own handler, which would put a preset back.
    ComboBox4->SetItemIndex(kColorMaskCustom);
    UpdateColorMaskControls();
    RefreshPreview();
}

void TForm20::PickerClick(QToolButton* picker, bool down) {
    if (!down) {
        Picking = false;
        Image1->setCursor(Qt::PointingHandCursor);
        return;
    }
    // The replace group's two pickers take turns.
    if (picker == Panel->button_pickerSource) Panel->button_pickerTarget->setChecked(false);
    if (picker == Panel->button_pickerTarget) Panel->button_pickerSource->setChecked(false);
    Picking = true;
    // The program's own picker cursor, as on the canvas.
    Image1->setCursor(fOwner ? fOwner->ToolsArea().CursorOf(CursorSlot("MYCOLOR")) : QCursor(Qt::CrossCursor));
    // Colours are picked from the picture without the adjustment, so the preview gives way to it
    // until a point is clicked.
    View.ShowUnprocessed();
}

// Stores the colour for whichever picker is checked and then ends picking. A click outside the
// picture changes no colour but ends picking too.
void TForm20::PickColorAt(const QPoint& imagePoint) {
    TColor c = 0;
    if (View.PixelAt(imagePoint, c)) {
        if (Panel->button_pickerSource->isChecked()) Panel->SetSourceColor(c);
        else if (Panel->button_pickerTarget->isChecked()) Panel->SetDestColor(c);
        else if (button_pickerSelectivity->isChecked()) SetColorBoxColor(*Shape_SelectivityColor, c);
        if (button_pickerSelectivity->isChecked()) ComboBox4->SetItemIndex(kColorMaskCustom);
    }
    for (QToolButton* picker : {Panel->button_pickerSource, Panel->button_pickerTarget, button_pickerSelectivity})
        picker->setChecked(false);
    Picking = false;
    Image1->setCursor(Qt::PointingHandCursor);
    UpdateColorMaskControls();
    RefreshPreview();
}

void TForm20::SpeedButton1Click() {
    if (SpeedButton1->isChecked()) RefreshView();
}

void TForm20::SpeedButton2Click() {
    if (!SpeedButton2->isChecked()) return;
    Image1->clear();
    RefreshView();
}

// Renders the source without the step, bypassing RefreshPreview, so nothing is marked as changed.
// Letting go brings the adjusted picture back through RefreshView.
void TForm20::PreviewBtnMouseDown() {
    if (View.Ready()) RunSafely([this] { RenderAdjustment(true, false); });
    View.Place();
}

void TForm20::PreviewBtnMouseUp() { RefreshView(); }

void TForm20::sCheckBox1Click() { RefreshPreview(); }

// Makes the adjustment part of the working picture: renders at full size, chains the result into
// View, rereads the fitted picture and sets the controls back. The user's document is written only
// by Ok.
void TForm20::btnApplyClick() {
    if (!View.Ready()) return;
    bool done = false;
    {
        THourglass hourglass;
        RunSafely([this, &done] {
            RenderAdjustment(false, true);
            TBitmap result;
            // Takes the picture over without copying and leaves fFullResult empty for the next
            // run.
            result.Swap(fFullResult);
            // The layer's transparency stays as it was: an adjustment changes colours only.
            View.Chain(result, nullptr, *fOwner);
            // Reread after the chaining, because the next adjustment has to start from the applied
            // picture.
            TDialogPreview::ReadStream(View.Preview(), fFitted);
            done = true;
        });
    }
    // A failed step chained nothing: the pictures and "Ok" are as they were.
    if (!done) return;
    BitBtn2->setEnabled(true);
    // Keeps the controls from rendering one by one while they are set back; a single refresh
    // follows when all are done.
    Updating = true;
    Panel->ResetSliders();
    if (AdjustmentId == 6) Panel->Store.ResetLevels();
    if (AdjustmentId == 10) {
        Panel->RGBCurves1->Reset();
        Panel->ComboBox3->SetItemIndex(0);
    }
    if (AdjustmentId == 13 || AdjustmentId == 14) Panel->Store.ResetBalance();
    Panel->SetSourceColor(Panel->DestColor());
    Panel->sCheckBox1->setChecked(false);
    Updating = false;
    RefreshPreview();
    // Must come after RefreshPreview, which has just set the mark although nothing new is waiting
    // to be applied.
    ChangePending = false;
    ++ApplyCounter;
}

// Does nothing before the first Apply. If writing fails the dialog stays open. ModalResult is set
// before close so that FormCloseQuery does not ask a second time.
void TForm20::BitBtn2Click() {
    if (ApplyCounter < 1) return;
    // Ok writes what was applied: a change made after the last Apply is dropped only when
    // the user says so.
    if (ChangePending && !ConfirmExitWithoutApplying()) return;
    if (!View.WriteColourResult(*fOwner)) return;
    ModalResult = mrOk;
    close();
}

void TForm20::BitBtn1Click() {
    ModalResult = mrCancel;
    close();
}

// Closes without a question after Ok or when nothing was applied. Otherwise applied steps would be
// lost, so the user has to confirm.
bool TForm20::FormCloseQuery() {
    if (ModalResult == mrOk || ApplyCounter <= 0) return true;
    return ConfirmExitWithoutApplying();
}

// Stops the timer so that it cannot render for a closed dialog, and stores the zoom and the two
// colours that RestoreViewSettings reads at the next opening.
void TForm20::FormClose() {
    Timer_Aggiorna->stop();
    Picking = false;
    Image1->setCursor(Qt::PointingHandCursor);
    View.DropSelectionPicture();
    RegWriteInteger(kSection, kZoomed, SpeedButton2->isChecked() ? 1 : 0);
    RegWriteInteger(kSection, kSourceColor, static_cast<int32_t>(Panel->SourceColor()));
    RegWriteInteger(kSection, kDestColor, static_cast<int32_t>(Panel->DestColor()));
}

void TForm20::closeEvent(QCloseEvent* event) {
    if (!FormCloseQuery()) {
        // The user stayed, so the result that Cancel had already set is withdrawn.
        ModalResult = mrNone;
        event->ignore();
        return;
    }
    FormClose();
    TCallbackDialog::closeEvent(event);
}

bool TForm20::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == Shape_SelectivityColor) {
        if (type == QEvent::MouseButtonRelease) {
            TColor c = ColorBoxColor(*Shape_SelectivityColor);
            if (UserInterface().ColorDialog(c)) {
                SetColorBoxColor(*Shape_SelectivityColor, c);
                Shape_SelectivityColorChange();
            }
            return true;
        }
        return false;
    }
    if (watched != Image1) return TCallbackDialog::eventFilter(watched, event);
    // Dragging pans the picture only at actual size and only when no colour is being picked. After
    // a pan the newly visible part has to be rendered.
    const TPreviewMouse mouse = View.FilterMouse(*event, !Picking && SpeedButton1->isChecked());
    if (mouse.Kind == TPreviewMouseKind::Release) {
        if (Picking) PickColorAt(mouse.At);
        else if (mouse.PanEnded) RefreshView();
    }
    return false;
}

void InstallAdjustmentDialogCreator() { InstallPreviewDialogCreator<TForm20>("TForm20"); }

void TCommandsArea::OpenAdjustmentDialog(int32_t id) {
    if (!PictureLoaded) return;
    if (!OpenPreviewDialog(Hub(), Form20, "TForm20", InstallAdjustmentDialogCreator)) return;
    // The stored zoom and colours come first, so that the first rendering in ShowAdjustment
    // already uses them.
    Form20->RestoreViewSettings();
    Form20->ShowAdjustment(id);
    QApplication::processEvents();
}

void TCommandsArea::RemoveColorCast1Click() {
    if (!PictureLoaded) return;
    // Read before the dialog opens, because opening it runs pending events and these may change
    // PixelColor.
    const TColor picked = RulersArea().PixelColor;
    OpenAdjustmentDialog(18);
    // Still null if the dialog could not be opened.
    if (!Form20) return;
    ColorsArea().SetCurrentColor(picked);
    // Replaces the colours restored from the settings: the picked colour is the source and the
    // average grey made from it the target.
    Form20->Panel->SetSourceColor(ColorsArea().CurrentColor);
    Form20->Panel->SetDestColor(ColorToAverageGray(ColorsArea().CurrentColor));
    Form20->RefreshPreview();
}

// Uses the same adjustment as the colour cast command, but the target is the current colour, which
// stays unchanged.
void TCommandsArea::CalibrateColor1Click() {
    if (!PictureLoaded) return;
    const TColor picked = RulersArea().PixelColor;
    OpenAdjustmentDialog(18);
    if (!Form20) return;
    Form20->Panel->SetSourceColor(picked);
    Form20->Panel->SetDestColor(ColorsArea().CurrentColor);
    Form20->RefreshPreview();
}

void TCommandsArea::ReplaceColor1Click() {
    if (!PictureLoaded) return;
    const TColor picked = RulersArea().PixelColor;
    OpenAdjustmentDialog(19);
    if (!Form20) return;
    // The target must be read before SetCurrentColor below; in the other order source and target
    // would both come from the picked colour.
    Form20->Panel->SetDestColor(ColorsArea().CurrentColor);
    Form20->Panel->SetSourceColor(picked);
    ColorsArea().SetCurrentColor(picked);
    Form20->RefreshPreview();
}
