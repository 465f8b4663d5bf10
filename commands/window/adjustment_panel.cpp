/*
 * Builds the page of controls for the chosen adjustment and turns their positions into one
 * pipeline step. SetupAdjustmentPage picks the page by id and shows, hides and resets the shared
 * controls to suit it; RunStep then reads them through Values and passes them to
 * RunAdjustmentStep. User changes go the other way: a handler updates controls or colours and ends
 * in Refresh, which calls the owner's callback. The Updating flag mutes these callbacks while code
 * moves several controls, so one user action gives one refresh. Small helper widgets supply the
 * radio groups, the histogram and the captioned sliders.
 */
#include "commands/window/adjustment_panel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "commands/curves_model.h"
#include "commands/window/rgb_curves.h"
#include "platform/arith.h"
#include "platform/vcl_bitmap.h"
#include "platform/widgets/dialog_controls.h"

namespace {

// Sizes inside the panel derive from this width: the histogram box takes 296 - 20 = 276 pixels and
// the square curve editor 296 - 14 = 282.
constexpr int32_t kPanelWidth = 296;
// LayoutPage adds these two heights up to size the slider group, so they must stay the heights the
// rows are really fixed to.
constexpr int32_t kSliderPanelHeight = 44;
constexpr int32_t kButtonsPanelHeight = 28;

// A string_view need not end in a zero byte, so the length is passed along instead of being
// searched for.
QString Text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}

// ---- TColumnsRadioGroup ----

TColumnsRadioGroup::TColumnsRadioGroup(const QString& title, int32_t columns, std::initializer_list<const char*> items,
                                       QWidget* parent)
    : QGroupBox(title, parent), fButtons(new QButtonGroup(this)) {
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setVerticalSpacing(0);
    layout->setHorizontalSpacing(0);
    // Ids are given explicitly, counting from 0 in item order, because they double as the item
    // index. They also place the button: with 2 columns, id 3 lands in row 1, column 1.
    int id = 0;
    for (const char* item : items) {
        auto* button = new QRadioButton(QString::fromUtf8(item), this);
        fButtons->addButton(button, id);
        layout->addWidget(button, id / columns, id % columns);
        ++id;
    }
    // idClicked comes from a user's click or from click(), not from setChecked(). SetItemIndex is
    // therefore silent, while ClickItem runs OnClick.
    connect(fButtons, &QButtonGroup::idClicked, this, [this] {
        if (OnClick) OnClick();
    });
}

// Gives -1 while no button is checked, so callers that index a table with it must clamp it first.
int32_t TColumnsRadioGroup::ItemIndex() const { return fButtons->checkedId(); }

// An index without a button is ignored and the present choice stays.
void TColumnsRadioGroup::SetItemIndex(int32_t index) {
    if (QAbstractButton* b = fButtons->button(index)) b->setChecked(true);
}

// Acts like a user's click, including the OnClick callback; an unknown index does nothing.
void TColumnsRadioGroup::ClickItem(int32_t index) {
    if (QAbstractButton* b = fButtons->button(index)) b->click();
}

// ---- THistogramBox ----

THistogramBox::THistogramBox(QWidget* parent) : QWidget(parent) { setMinimumHeight(80); }

// Counts the values of one channel: 1 red, 2 green, 3 blue, anything else a weighted grey. The
// counts are cleared first, so a picture that is neither 24 nor 32 bit leaves them at zero and
// paintEvent draws an empty frame.
void THistogramBox::ShowHistogram(const TBitmap& picture, int32_t channel) {
    fCounts.fill(0);
    fChannel = channel;
    const int32_t bpp = picture.PixelFormat() == pf32bit ? 4 : picture.PixelFormat() == pf24bit ? 3 : 0;
    if (bpp)
        for (int32_t y = 0; y < picture.Height(); ++y) {
            // Pixels lie in memory as blue, green, red, which is why channel 1 reads p[2] and
            // channel 3 reads p[0].
            const uint8_t* p = picture.ScanLine(y);
            for (int32_t x = 0; x < picture.Width(); ++x, p += bpp) {
                int32_t v;
                switch (channel) {
                case 1: v = p[2]; break;
                case 2: v = p[1]; break;
                case 3: v = p[0]; break;
                // The weights add up to 100, so the result stays within 0..255 and fits the 256
                // counters. Red 200, green 100, blue 50 gives (6000 + 5900 + 550) / 100 = 124.
                default: v = (p[2] * 30 + p[1] * 59 + p[0] * 11) / 100; break;
                }
                ++fCounts[static_cast<size_t>(v)];
            }
        }
    update();
}

void THistogramBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(Qt::gray);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    // The tallest count sets the scale. With no counts the method must stop here, since the bar
    // height below divides by the peak.
    const int32_t peak = *std::max_element(fCounts.begin(), fCounts.end());
    if (peak <= 0) return;
    static const QColor kColors[4] = {Qt::black, Qt::red, QColor(0, 128, 0), Qt::blue};
    // ShowHistogram accepts any channel number, so the clamp keeps the index inside the four
    // colours.
    painter.setPen(kColors[std::clamp(fChannel, 0, 3)]);
    // One pixel on each side is left to the grey frame.
    const int32_t w = width() - 2, h = height() - 2;
    for (int32_t i = 0; i < 256; ++i) {
        // Spreads 256 values over the inner width: at 274 pixels value 128 falls on x = 138. A
        // wider box leaves some columns blank, a narrower one makes neighbouring values share a
        // column.
        const int32_t x = 1 + i * w / 256;
        // The product is taken in 64 bits because a large picture overflows 32: 30 million pixels
        // of one value times a height of 94 is 2.82 billion. Division rounds down, so counts that
        // are tiny beside the peak draw nothing.
        const int32_t bar = static_cast<int32_t>(static_cast<int64_t>(fCounts[static_cast<size_t>(i)]) * h / peak);
        if (bar > 0) painter.drawLine(x, h, x, h + 1 - bar);
    }
}

// ---- TSliderPanel ----

TSliderPanel::TSliderPanel(const QString& caption, QWidget* parent)
    : QWidget(parent), Caption(new QLabel(caption, this)), Value(new QLabel("0", this)), Slider(new TZvSlider(this)) {
    // Leaves room for the labels from y = 2 and the slider from y = 20 to 40, as resizeEvent
    // places them; no layout manages these three children.
    setFixedHeight(kSliderPanelHeight);
    Slider->setSingleStep(1);
}

// Centres the caption alone and hangs the value 4 pixels to its right, so the caption stays put
// when the number gains a digit. In a width of 280, a 60 pixel caption starts at 110 and the value
// at 174. Must run again after a text change, since nothing else resizes the labels.
void TSliderPanel::CenterLabels() {
    Caption->adjustSize();
    Value->adjustSize();
    const int32_t left = (width() - Caption->width()) / 2;
    Caption->move(left, 2);
    Value->move(left + Caption->width() + 4, 2);
}

void TSliderPanel::resizeEvent(QResizeEvent*) {
    Slider->setGeometry(6, 20, width() - 12, 20);
    CenterLabels();
}

// ---- TAdjustmentPanel ----

TAdjustmentPanel::TAdjustmentPanel(QWidget* parent) : QWidget(parent) {
    setFixedWidth(kPanelWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(3);
    Panel1 = new QLabel(this);
    Panel1->hide();  // the dialog shows it above its preview

    GroupBox_Sliders = new QGroupBox(this);
    auto* sliders = new QVBoxLayout(GroupBox_Sliders);
    sliders->setContentsMargins(0, 0, 0, 0);
    sliders->setSpacing(0);
    Panel_SliderButtons = new QWidget(GroupBox_Sliders);
    Panel_SliderButtons->setFixedHeight(kButtonsPanelHeight);
    auto* buttons = new QHBoxLayout(Panel_SliderButtons);
    buttons->setContentsMargins(4, 2, 4, 2);
    BitBtn6 = new QPushButton("Reset", Panel_SliderButtons);
    CheckBox_PreserveLum = new QCheckBox("Preserve Luminance", Panel_SliderButtons);
    CheckBox1 = new QCheckBox("Linked", Panel_SliderButtons);
    // Checked from the start, also on pages that hide the box; SliderMoved therefore tests that it
    // is not hidden before it links the sliders.
    CheckBox1->setChecked(true);
    buttons->addWidget(BitBtn6);
    buttons->addWidget(CheckBox_PreserveLum);
    buttons->addWidget(CheckBox1);
    buttons->addStretch();
    sliders->addWidget(Panel_SliderButtons);
    Panel_Slider1 = new TSliderPanel("", GroupBox_Sliders);
    Panel_Slider2 = new TSliderPanel("", GroupBox_Sliders);
    Panel_Slider3 = new TSliderPanel("", GroupBox_Sliders);
    Panel_Slider4 = new TSliderPanel("- Zone Size +", GroupBox_Sliders);
    for (TSliderPanel* p : {Panel_Slider1, Panel_Slider2, Panel_Slider3, Panel_Slider4}) sliders->addWidget(p);
    // Short names for the parts inside the slider panels; both names point to the same widgets.
    Slider1 = Panel_Slider1->Slider, Slider2 = Panel_Slider2->Slider, Slider3 = Panel_Slider3->Slider;
    Slider4 = Panel_Slider4->Slider;
    Label1 = Panel_Slider1->Caption, Label2 = Panel_Slider2->Caption, Label3 = Panel_Slider3->Caption;
    Label4 = Panel_Slider4->Caption;
    Label16 = Panel_Slider1->Value, Label17 = Panel_Slider2->Value, Label18 = Panel_Slider3->Value;
    Label5 = Panel_Slider4->Value;
    // Starting ranges only: SetupAdjustmentPage sets the range of each of these three sliders that
    // its page shows.
    for (TZvSlider* s : {Slider1, Slider2, Slider3}) {
        s->SetRange(-100, 100);
        s->SetPosition(0);
    }
    // Unlike the other three, this slider keeps its range on every page. Its minimum of 1 matches
    // the lower limit Values puts on the scaled zone.
    Slider4->SetRange(1, 100);
    Slider4->SetPosition(5);
    Label5->setText("5");
    Panel_SlidersOptions_Lum = new QWidget(GroupBox_Sliders);
    Panel_SlidersOptions_Lum->setFixedHeight(kButtonsPanelHeight);
    auto* lum = new QHBoxLayout(Panel_SlidersOptions_Lum);
    lum->setContentsMargins(4, 2, 4, 2);
    Slider_Lum_Amount = new TZvSlider(Panel_SlidersOptions_Lum);
    Slider_Lum_Amount->SetRange(0, 100);
    Slider_Lum_Amount->SetPosition(50);
    lum->addWidget(new QLabel("  RGB  << ", Panel_SlidersOptions_Lum));
    lum->addWidget(Slider_Lum_Amount, 1);
    lum->addWidget(new QLabel(">> Lum", Panel_SlidersOptions_Lum));
    sliders->addWidget(Panel_SlidersOptions_Lum);
    layout->addWidget(GroupBox_Sliders);

    Panel_MultipleOptions = new QWidget(this);
    auto* options = new QVBoxLayout(Panel_MultipleOptions);
    options->setContentsMargins(0, 0, 0, 0);
    // The order of the items is data: Values casts the index to TToneRange and RadioGroup1Click
    // uses it to index Store.Balance. The next two groups are read by index in Values as well.
    RadioGroup1 = new TColumnsRadioGroup("", 4, {"Shadows", "Midlights", "Highlights", "All"}, Panel_MultipleOptions);
    RadioGroup1->SetItemIndex(3);
    // Four columns in the panel's width: a slightly smaller font keeps "Highlights" whole.
    QFont small = RadioGroup1->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    RadioGroup1->setFont(small);
    RadioGroup4 = new TColumnsRadioGroup("Color Space", 2, {"HLS", "HVS"}, Panel_MultipleOptions);
    RadioGroup4->SetItemIndex(1);
    RadioGroup_CalibrateOptions = new TColumnsRadioGroup("", 2, {"Global", "Target Range"}, Panel_MultipleOptions);
    RadioGroup_CalibrateOptions->SetItemIndex(0);
    for (QWidget* w : {static_cast<QWidget*>(RadioGroup1), static_cast<QWidget*>(RadioGroup4),
                       static_cast<QWidget*>(RadioGroup_CalibrateOptions)})
        options->addWidget(w);
    layout->addWidget(Panel_MultipleOptions);

    GroupBox_ReplaceColors = new QGroupBox(this);
    auto* replace = new QGridLayout(GroupBox_ReplaceColors);
    replace->setContentsMargins(4, 4, 4, 4);
    const auto swatch = [this](QWidget* parent) {
        auto* b = new QToolButton(parent);
        b->setFixedSize(40, 24);
        b->setAutoRaise(false);
        return b;
    };
    Shape_SourceColor = swatch(GroupBox_ReplaceColors);
    Shape_DestColor = swatch(GroupBox_ReplaceColors);
    button_pickerSource = new QToolButton(GroupBox_ReplaceColors);
    button_pickerSource->setCheckable(true);
    button_pickerSource->setText("+");
    button_pickerSource->setToolTip("Pick Source Color from Picture Preview");
    button_pickerTarget = new QToolButton(GroupBox_ReplaceColors);
    button_pickerTarget->setCheckable(true);
    button_pickerTarget->setText("+");
    button_pickerTarget->setToolTip("Pick Target Color from Picture Preview");
    BitBtn7 = new QPushButton("Copy >", GroupBox_ReplaceColors);
    BitBtn3 = new QPushButton("To Gray >", GroupBox_ReplaceColors);
    replace->addWidget(new QLabel("Source Color", GroupBox_ReplaceColors), 0, 0, 1, 2);
    replace->addWidget(new QLabel("Destination Color", GroupBox_ReplaceColors), 0, 3, 1, 2);
    replace->addWidget(Shape_SourceColor, 1, 0);
    replace->addWidget(button_pickerSource, 1, 1);
    auto* middle = new QVBoxLayout;
    middle->addWidget(BitBtn7);
    middle->addWidget(BitBtn3);
    replace->addLayout(middle, 1, 2);
    replace->addWidget(Shape_DestColor, 1, 3);
    replace->addWidget(button_pickerTarget, 1, 4);
    layout->addWidget(GroupBox_ReplaceColors);

    GroupBox_Histogram = new QGroupBox("Histogram", this);
    auto* histogram = new QVBoxLayout(GroupBox_Histogram);
    histogram->setContentsMargins(6, 4, 6, 4);
    // This holder has no layout on purpose of the two markers below the histogram: RunStep moves
    // them by pixel, and a layout would put them back.
    auto* boxHolder = new QWidget(GroupBox_Histogram);
    boxHolder->setFixedHeight(120);
    HistogramBox1 = new THistogramBox(boxHolder);
    HistogramBox1->setGeometry(0, 0, kPanelWidth - 20, 96);
    Label_Min = new QLabel("^Min", boxHolder);
    Label_Max = new QLabel("Max^", boxHolder);
    Label_Min->adjustSize();
    Label_Max->adjustSize();
    Label_Min->move(0, 98);
    Label_Max->move(HistogramBox1->width() - Label_Max->width(), 98);
    histogram->addWidget(boxHolder);
    auto* channelRow = new QHBoxLayout;
    channelRow->addWidget(new QLabel("Channel:", GroupBox_Histogram));
    ComboBox5 = new TZvComboBox(GroupBox_Histogram);
    // The index is used as the channel number in Values and as the place in Store.Levels, so the
    // order must stay Master, Red, Green, Blue.
    ComboBox5->addItems({"Master", "Red", "Green", "Blue"});
    ComboBox5->SetItemIndex(0);
    channelRow->addWidget(ComboBox5, 1);
    histogram->addLayout(channelRow);
    layout->addWidget(GroupBox_Histogram);

    RGBcurvesBox = new QGroupBox(this);
    auto* curves = new QVBoxLayout(RGBcurvesBox);
    curves->setContentsMargins(4, 4, 4, 4);
    RGBCurves1 = new TRGBCurves(RGBcurvesBox);
    RGBCurves1->setFixedSize(kPanelWidth - 14, kPanelWidth - 14);
    RGBCurves1->SetPointSize(8);
    RGBCurves1->ShowHistogram = true;
    RGBCurves1->SetHistogramDisplayMode(TCurveHistogramDisplayMode::HDmTransparent);
    RGBCurves1->SetHistogramRGBMode(TCurveHistogramRGBMode::HmAll);
    RGBCurves1->SetHistogramscalemode(TCurveHistogramScaleMode::HSmLog);
    RGBCurves1->SetBorderFixed(45);
    RGBCurves1->SetShowVerticalCaptions(true);
    RGBCurves1->SetShowMedianLine(true);
    RGBCurves1->setCursor(Qt::CrossCursor);
    curves->addWidget(RGBCurves1);
    auto* curveButtons = new QHBoxLayout;
    ComboBox3 = new TZvComboBox(RGBcurvesBox);
    // The index goes straight to the curve editor as its channel, and the table in
    // RGBCurves1ChangeRGBMode follows the same order.
    ComboBox3->addItems({"Master", "Red", "Green", "Blue"});
    ComboBox3->SetItemIndex(0);
    BitBtn4 = new QPushButton("Save..", RGBcurvesBox);
    BitBtn8 = new QPushButton("Load..", RGBcurvesBox);
    BitBtn9 = new QPushButton("Reset", RGBcurvesBox);
    curveButtons->addWidget(ComboBox3, 1);
    curveButtons->addWidget(BitBtn4);
    curveButtons->addWidget(BitBtn8);
    curveButtons->addWidget(BitBtn9);
    curves->addLayout(curveButtons);
    layout->addWidget(RGBcurvesBox);

    GroupBox_AutoStretch = new QGroupBox(this);
    auto* stretch = new QHBoxLayout(GroupBox_AutoStretch);
    stretch->setContentsMargins(4, 2, 4, 2);
    sCheckBox1 = new QCheckBox("Auto Stretch", GroupBox_AutoStretch);
    RadioGroup7 = new TColumnsRadioGroup("", 2, {"Stretch Lum.", "Stretch Colors"}, GroupBox_AutoStretch);
    RadioGroup7->SetItemIndex(1);
    // An explicit hide lasts when the group around it is shown; the toggled connection below makes
    // the choice appear once the box is checked.
    RadioGroup7->hide();
    stretch->addWidget(sCheckBox1);
    stretch->addWidget(RadioGroup7, 1);
    layout->addWidget(GroupBox_AutoStretch);

    layout->addStretch(1);
    Panel_Apply = new QWidget(this);
    // The layout installs itself on the widget, which then owns it, so no pointer is kept. It
    // starts empty.
    new QHBoxLayout(Panel_Apply);
    layout->addWidget(Panel_Apply);

    // The swatches have no colour of their own until they are painted from the stored fields.
    ShowColor(Shape_SourceColor, fSourceColor);
    ShowColor(Shape_DestColor, fDestColor);

    // ---- handlers ----
    RadioGroup1->OnClick = [this] { RadioGroup1Click(); };
    // Callbacks are attached after the starting choices were made, so building the page triggers
    // none of them. The sliders are not wired here; their moves have to be passed to SliderMoved.
    RadioGroup4->OnClick = [this] { RadioGroup4Click(); };
    RadioGroup_CalibrateOptions->OnClick = [this] { RadioGroup_CalibrateOptionsClick(); };
    // Listens to clicked and not toggled, so a change of the box from code causes no refresh.
    connect(CheckBox_PreserveLum, &QCheckBox::clicked, this, [this] { CheckBox_PreserveLumClick(); });
    ComboBox5->OnChange = [this] { ComboBox5Change(); };
    ComboBox3->OnChange = [this] { ComboBox3Click(); };
    connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
    connect(BitBtn8, &QPushButton::clicked, this, [this] { BitBtn8Click(); });
    connect(BitBtn9, &QPushButton::clicked, this, [this] { BitBtn9Click(); });
    connect(BitBtn6, &QPushButton::clicked, this, [this] { BitBtn6Click(); });
    connect(BitBtn7, &QPushButton::clicked, this, [this] { BitBtn7Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    RGBCurves1->OnChangeRGBMode = [this] { RGBCurves1ChangeRGBMode(); };
    RGBCurves1->OnChangeCurve = [this] { RGBCurves1ChangeCurve(); };
    connect(sCheckBox1, &QCheckBox::toggled, RadioGroup7, &QWidget::setVisible);

    // Comes last because it touches nearly every control created above.
    SetupAdjustmentPage(5, "Gamma & Levels |7");
}

TAdjustmentPanel::~TAdjustmentPanel() = default;

void TAdjustmentPanel::ShowColor(QToolButton* shape, TColor color) {
    shape->setStyleSheet(QString("background-color: rgb(%1,%2,%3); border: 1px solid black;")
                             .arg(GetRValue(color))
                             .arg(GetGValue(color))
                             .arg(GetBValue(color)));
}

// Stores the colour, which Values reads, and repaints the swatch. It does not refresh, so a caller
// can set several things and then preview once.
void TAdjustmentPanel::SetSourceColor(TColor color) {
    fSourceColor = color;
    ShowColor(Shape_SourceColor, color);
}

void TAdjustmentPanel::SetDestColor(TColor color) {
    fDestColor = color;
    ShowColor(Shape_DestColor, color);
}

// Switches the shared controls to another page. The order matters: visibility and ranges first,
// then ResetSliders, whose positions need the new ranges, and LayoutPage last, since it measures
// what is still shown.
void TAdjustmentPanel::SetupAdjustmentPage(int32_t id, const std::string& listItem) {
    fPreviousSlider1 = Slider1->Position();
    // An id for which the lookup gives back a page with another id falls back to page 11, so fId
    // differs from the requested id then.
    fId = AdjustmentPage(id).Id == id ? id : 11;
    const TAdjustmentPage& page = AdjustmentPage(fId);
    // Cuts the last three bytes, the list item's suffix: "Gamma & Levels |7" becomes "Gamma &
    // Levels". An item shorter than three bytes gives an empty title instead of an underflowing
    // length.
    Panel1->setText(QString::fromStdString(listItem.size() >= 3 ? listItem.substr(0, listItem.size() - 3) : std::string()));
    Panel_SlidersOptions_Lum->setVisible(fId == 10);
    Panel_Slider4->setVisible(page.Has(aoZoneSize));
    TSliderPanel* panels[3] = {Panel_Slider1, Panel_Slider2, Panel_Slider3};
    for (size_t i = 0; i < 3; ++i) {
        const TAdjustmentSlider& s = page.Sliders[i];
        panels[i]->setVisible(s.Shown());
        // A slider the page does not use keeps its old caption and range; it is merely hidden.
        if (!s.Shown()) continue;
        panels[i]->Caption->setText(Text(s.Caption));
        panels[i]->Slider->SetRange(s.Min, s.Max);
    }
    // One check box serves two options, with its caption chosen to suit. If a page had both, "Only
    // Midtones" would win. Values reports its state as PreserveLum in either case.
    CheckBox_PreserveLum->setVisible(page.Has(aoOnlyMidtones) || page.Has(aoPreserveLum));
    CheckBox_PreserveLum->setText(page.Has(aoOnlyMidtones) ? "Only Midtones" : "Preserve Luminance");
    RadioGroup1->setVisible(page.Has(aoToneRange));
    RadioGroup4->setVisible(page.Has(aoColorSpace));
    RadioGroup_CalibrateOptions->setVisible(page.Has(aoCalibrate));
    RGBcurvesBox->setVisible(page.Has(aoCurves));
    GroupBox_ReplaceColors->setVisible(page.Has(aoReplaceColors));
    GroupBox_Histogram->setVisible(page.Has(aoHistogram));
    GroupBox_AutoStretch->setVisible(AdjustmentHasAutoStretch(fId));
    CheckBox1->setVisible(page.Has(aoLinked));
    UpdateSliderValueLabels();
    CenterSliderLabels();
    ResetSliders();
    LayoutPage();
}

void TAdjustmentPanel::LayoutPage() {
    // Tests isHidden and not isVisible, because isVisible is false for every child until the panel
    // itself is on screen, and the constructor already runs this. The zone slider does not count
    // here.
    const bool anySlider = !Panel_Slider1->isHidden() || !Panel_Slider2->isHidden() || !Panel_Slider3->isHidden();
    Panel_SliderButtons->setVisible(anySlider);
    GroupBox_Sliders->setVisible(anySlider || !Panel_SlidersOptions_Lum->isHidden());
    // Sums the rows left showing: the button row and three sliders give 28 + 3 * 44 = 160, and 4
    // spare pixels make the group 164 high.
    int32_t h = Panel_SliderButtons->isHidden() ? 0 : kButtonsPanelHeight;
    for (TSliderPanel* p : {Panel_Slider1, Panel_Slider2, Panel_Slider3, Panel_Slider4})
        if (!p->isHidden()) h += kSliderPanelHeight;
    if (!Panel_SlidersOptions_Lum->isHidden()) h += kButtonsPanelHeight;
    GroupBox_Sliders->setFixedHeight(h + 4);
    // Hides the holder when its three groups are hidden, so it takes no space in the column.
    Panel_MultipleOptions->setVisible(!RadioGroup1->isHidden() || !RadioGroup4->isHidden() ||
                                      !RadioGroup_CalibrateOptions->isHidden());
}

void TAdjustmentPanel::ResetSliders() {
    // The old flag is restored at the end instead of cleared, so a caller that has already muted
    // the callbacks stays muted.
    const bool was = Updating;
    Updating = true;
    // Optimized Palette's range 4..1000 refuses 0: its slider keeps the position the
    // previous page left, brought into the range when the range was set.
    Slider1->SetPosition(fId == 20 ? 30 : 0);
    Slider2->SetPosition(fId == 20 ? 60 : fId == 6 ? 255 : 0);
    Slider3->SetPosition(fId == 20 ? 10 : 0);
    Slider4->SetPosition(5);
    UpdateSliderValueLabels();
    // Reads the positions back from the sliders, so the tips show what they really hold.
    for (TZvSlider* s : {Slider1, Slider2, Slider3, Slider4}) s->setToolTip(QString::number(s->Position()));
    Label5->setText(QString::number(Slider4->Position()));
    Updating = was;
}

void TAdjustmentPanel::UpdateSliderValueLabels() {
    Label16->setText(QString::number(Slider1->Position()));
    Label17->setText(QString::number(Slider2->Position()));
    Label18->setText(QString::number(Slider3->Position()));
    CenterSliderLabels();
}

void TAdjustmentPanel::CenterSliderLabels() {
    for (TSliderPanel* p : {Panel_Slider1, Panel_Slider2, Panel_Slider3, Panel_Slider4}) p->CenterLabels();
}

TAdjustmentValues TAdjustmentPanel::Values(double scale) const {
    TAdjustmentValues v;
    v.S1 = Slider1->Position();
    v.S2 = Slider2->Position();
    v.S3 = Slider3->Position();
    // The zone is set in full-size pixels and shrinks with the preview: 5 at scale 0.25 gives 1.
    // At 0.05 the product rounds to 0 and is raised to 1, so the step never gets an empty zone.
    v.Zone = std::max(1, Round(Slider4->Position() * scale));
    v.PreserveLum = CheckBox_PreserveLum->isChecked();
    // With no button checked the index is -1, which the clamp turns into the first range.
    v.ToneRange = static_cast<TToneRange>(std::clamp(RadioGroup1->ItemIndex(), 0, 3));
    v.Hls = RadioGroup4->ItemIndex() == 0;
    v.TargetRange = RadioGroup_CalibrateOptions->ItemIndex() == 1;
    v.HistogramChannel = ComboBox5->EffectiveIndex();
    v.SourceColor = fSourceColor;
    v.DestColor = fDestColor;
    v.LumAmount = Slider_Lum_Amount->Position();
    return v;
}

// Runs the current page's step with a snapshot of the controls taken at the given scale. Store
// goes along beside the values; the handlers below load slider positions back from it.
void TAdjustmentPanel::RunStep(TBitmap& source, const TRect& rect, double scale, const TbeHistogram* toneAnalysis,
                               const TBitmap* fitted) {
    const TAdjustmentValues v = Values(scale);
    TAdjustmentContext context;
    context.ToneAnalysis = toneAnalysis;
    context.Curves = &RGBCurves1->Model();
    context.Fitted = fitted;
    // The callback holds v by reference, which is sound only while this call lasts; it must not be
    // kept beyond the step. It draws the picture it is given and moves the two markers to fit the
    // sliders.
    context.ShowHistogramBefore = [this, &v](const TBitmap& before, int32_t channel) {
        HistogramBox1->ShowHistogram(before, channel);
        const TStretchLabelPlaces places = StretchLabelPlaces(v.S1, v.S2, HistogramBox1->width());
        Label_Min->move(places.MinLeft, Label_Min->y());
        // MaxRight is where the label's right edge belongs, so its width is taken off: 276 with a
        // 30 pixel label puts it at x = 246.
        Label_Max->move(places.MaxRight - Label_Max->width(), Label_Max->y());
    };
    RunAdjustmentStep(fId, source, rect, v, Store, context);
    if (fId == 10) RGBCurves1->Render(false);  // the histogram of the adjusted fitted picture
}

// Follows a slider's move. With "Linked" shown and checked, the other two colour sliders take its
// position: moving Slider2 to 40 asks 40 of Slider1 and Slider3. The zone slider neither leads nor
// follows. No refresh happens here.
void TAdjustmentPanel::SliderMoved(TZvSlider* slider) {
    if (!CheckBox1->isHidden() && CheckBox1->isChecked() && (slider == Slider1 || slider == Slider2 || slider == Slider3)) {
        // Mutes the callbacks while the linked sliders move, so they do not each ask for a
        // preview.
        const bool was = Updating;
        Updating = true;
        for (TZvSlider* s : {Slider1, Slider2, Slider3})
            if (s != slider) s->SetPosition(slider->Position());
        Updating = was;
    }
    slider->setToolTip(QString::number(slider->Position()));
    UpdateSliderValueLabels();
    // The zone's label is not covered by UpdateSliderValueLabels and is set separately.
    Label5->setText(QString::number(Slider4->Position()));
}

// The common gate to the owner's preview: silent while Updating is set, and harmless before a
// callback has been attached.
void TAdjustmentPanel::Refresh() {
    if (!Updating && OnRefresh) OnRefresh();
}

// Loads the stored red, green and blue balance of the chosen tone range into the sliders, then
// previews once.
void TAdjustmentPanel::RadioGroup1Click() {
    Updating = true;
    const TAdjustmentTriple& t = Store.Balance[static_cast<size_t>(std::clamp(RadioGroup1->ItemIndex(), 0, 3))];
    Slider1->SetPosition(t.Red);
    Slider2->SetPosition(t.Green);
    Slider3->SetPosition(t.Blue);
    UpdateSliderValueLabels();
    // Must be cleared before Refresh, which would otherwise drop the request.
    Updating = false;
    Refresh();
}

void TAdjustmentPanel::RadioGroup4Click() { Refresh(); }
void TAdjustmentPanel::RadioGroup_CalibrateOptionsClick() { Refresh(); }
void TAdjustmentPanel::CheckBox_PreserveLumClick() { Refresh(); }

// Loads the stored low and high level of the chosen channel into the first two sliders, muted like
// the tone range change, and then previews once.
void TAdjustmentPanel::ComboBox5Change() {
    Updating = true;
    const TAdjustmentLevel& level = Store.Levels[static_cast<size_t>(ComboBox5->EffectiveIndex())];
    Slider1->SetPosition(level.Low);
    Slider2->SetPosition(level.High);
    UpdateSliderValueLabels();
    Updating = false;
    Refresh();
}

void TAdjustmentPanel::ComboBox3Click() { RGBCurves1->SetChannel(ComboBox3->EffectiveIndex()); }

void TAdjustmentPanel::BitBtn4Click() { RGBCurves1->SaveCurvesDialog(); }

void TAdjustmentPanel::BitBtn8Click() {
    // The list returns to Master only after a successful load; otherwise the chosen channel stays.
    if (RGBCurves1->LoadCurvesDialog()) ComboBox3->SetItemIndex(0);
}

void TAdjustmentPanel::BitBtn9Click() {
    RGBCurves1->Reset();
    ComboBox3->SetItemIndex(0);
}

// Puts both colours to white and the sliders to their page defaults, with a single refresh at the
// end. Radio groups, check boxes and curves keep their state.
void TAdjustmentPanel::BitBtn6Click() {
    SetSourceColor(clWhite);
    SetDestColor(clWhite);
    ResetSliders();
    Refresh();
}

void TAdjustmentPanel::BitBtn7Click() {
    SetDestColor(fSourceColor);
    Refresh();
}

void TAdjustmentPanel::BitBtn3Click() {
    // The weights add up to 100, so the grey cannot exceed 255 and the casts to a byte lose
    // nothing. Red 200, green 100, blue 50 gives (6000 + 6000 + 500) / 100 = 125.
    const int32_t grey = (GetRValue(fSourceColor) * 30 + GetGValue(fSourceColor) * 60 + GetBValue(fSourceColor) * 10) / 100;
    SetDestColor(RGB(static_cast<uint8_t>(grey), static_cast<uint8_t>(grey), static_cast<uint8_t>(grey)));
    Refresh();
}

// Makes the histogram behind the curves follow the edited channel; a channel number of 4 or more
// shows all colours, as Master does.
void TAdjustmentPanel::RGBCurves1ChangeRGBMode() {
    static constexpr TCurveHistogramRGBMode kModes[4] = {TCurveHistogramRGBMode::HmAll, TCurveHistogramRGBMode::HmRed,
                                                          TCurveHistogramRGBMode::HmGreen, TCurveHistogramRGBMode::HmBlue};
    const int32_t channel = RGBCurves1->Model().Channel();
    RGBCurves1->SetHistogramRGBMode(kModes[channel >= 4 ? 0 : channel]);
}

void TAdjustmentPanel::RGBCurves1ChangeCurve() {
    // Tested here as well as in Refresh, because OnCurveChange bypasses that gate. When it is set,
    // it takes the place of the ordinary refresh.
    if (Updating) return;
    if (OnCurveChange)
        OnCurveChange();
    else
        Refresh();
}
