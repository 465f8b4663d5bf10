/*
 * Builds a fixed-width panel with a preview picture, seven sliders and three buttons, and moves
 * the slider values to and from a set of correction strengths. It corrects nothing itself: buttons
 * and slider moves call the owner's callbacks, which may be empty. StorePristine must run before
 * RestorePristine, which reloads the preview from the stored stream. Neither updates the view, so
 * ShowPreview has to follow. A shared flag silences the sliders while the program sets them.
 */
#include "commands/window/quick_fix_frame.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QToolTip>
#include <QVBoxLayout>

#include "platform/arith.h"

namespace {

struct TSliderDesign {
    const char* Name;
    const char* Caption;
    int Min, Max;
};
// The order must match the targets array in the constructor, which pairs rows and sliders by
// index. Two-sided corrections run from -255 to 255, the others from 0, so the starting value 0 is
// valid for all seven.
constexpr TSliderDesign kSliders[7] = {
    {"TrackBar_HistoStretch", "- Auto Stretch +", 0, 255},
    {"TrackBar_Gamma", "- Gamma Correction +", -255, 255},
    {"TrackBar_Contrast", "- Contrast +", -255, 255},
    {"TrackBar_Saturation", "- Saturation +", -255, 255},
    {"TrackBar_ColorCast", "- Color Cast Detection +", 0, 255},
    {"TrackBar_SmartFlash", "- Fill Light +", 0, 255},
    {"TrackBar_ReduceHilights", "- Back Light +", 0, 255},
};

// Copies the bitmap into an image of its own, so the result does not depend on the source's
// lifetime. An empty bitmap gives a null image.
QImage ToQImage(const TBitmap& bitmap) {
    if (bitmap.Width() < 1 || bitmap.Height() < 1) return {};
    TBitmap copy;
    const TBitmap* source = &bitmap;
    // Other formats are converted in a copy, leaving the caller's bitmap as it was.
    if (bitmap.PixelFormat() != pf24bit) {
        copy.Assign(bitmap);
        copy.SetPixelFormat(pf24bit);
        source = &copy;
    }
    QImage image(source->Width(), source->Height(), QImage::Format_BGR888);
    // Rows are copied one by one because QImage pads each to a multiple of four bytes: at width 5,
    // 15 bytes are copied into a row of 16.
    for (int32_t y = 0; y < source->Height(); ++y)
        std::copy_n(source->ScanLine(y), 3 * static_cast<size_t>(source->Width()), image.scanLine(y));
    return image;
}

}  // namespace

// Red is in the lowest byte, then green, then blue. A channel of 128 gives 89.6 and becomes 90.
TColor QuickFixBarColor(TColor c) {
    const auto shade = [](uint32_t v) { return static_cast<uint32_t>(Round(static_cast<long double>(v) * 0.7L)); };
    return RGB(shade(c & 0xFF), shade((c >> 8) & 0xFF), shade((c >> 16) & 0xFF));
}

// The two limits differ, so heights from 701 to 749 get the small base plus the extra: 700 gives
// 180, 720 gives 280 and 800 gives 315.
int32_t QuickFixPreviewHeight(int32_t screenHeight) {
    int32_t h = screenHeight < 750 ? 180 : 215;
    if (screenHeight > 700) h += 100;
    return h;
}

TQuickFix_Frame::TQuickFix_Frame(QWidget* parent, int32_t screenHeight) : QWidget(parent) {
    setObjectName("QuickFix_Frame");
    setFixedWidth(250);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(2);
    Panel4 = new QWidget(this);
    Panel4->setObjectName("Panel4");
    Panel4->setFixedHeight(QuickFixPreviewHeight(screenHeight));
    auto* previewBox = new QVBoxLayout(Panel4);
    previewBox->setContentsMargins(0, 0, 0, 0);
    ImvoraView1 = new QLabel(Panel4);
    ImvoraView1->setObjectName("ImvoraView1");
    ImvoraView1->setAlignment(Qt::AlignCenter);
    // 242 is the panel's width of 250 less the margins of 4 on both sides.
    ImvoraView1->setFixedSize(242, Panel4->height());
    ImvoraView1->setStyleSheet("background-color: rgb(128, 128, 128)");
    previewBox->addWidget(ImvoraView1);
    column->addWidget(Panel4);

    // Addresses of the members, so that the loop can create each slider and store it in its own
    // field.
    std::array<QSlider**, 7> targets{&TrackBar_HistoStretch, &TrackBar_Gamma,      &TrackBar_Contrast,
                                   &TrackBar_Saturation,   &TrackBar_ColorCast, &TrackBar_SmartFlash,
                                   &TrackBar_ReduceHilights};
    for (size_t i = 0; i < 7; ++i) {
        auto* label = new QLabel(kSliders[i].Caption, this);
        label->setAlignment(Qt::AlignCenter);
        auto* slider = new QSlider(Qt::Horizontal, this);
        slider->setObjectName(kSliders[i].Name);
        slider->setRange(kSliders[i].Min, kSliders[i].Max);
        slider->setSingleStep(1);
        // Set before the signal is connected, so building the panel calls no callback.
        slider->setValue(0);
        *targets[i] = slider;
        column->addWidget(label);
        column->addWidget(slider);
        connect(slider, &QSlider::valueChanged, this, [this, slider] { TrackBar_HistoStretchChange(slider); });
    }
    ButtonSuggest = new QPushButton("Suggest!", this);
    ButtonSuggest->setObjectName("ButtonSuggest");
    Button_Test = new QPushButton("Apply", this);
    Button_Test->setObjectName("Button_Test");
    ButtonDone = new QPushButton("Close", this);
    ButtonDone->setObjectName("ButtonDone");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ButtonSuggest);
    buttons->addWidget(Button_Test);
    buttons->addWidget(ButtonDone);
    column->addLayout(buttons);
    // Takes up the spare height, keeping the controls together at the top.
    column->addStretch(1);
    connect(ButtonSuggest, &QPushButton::clicked, this, &TQuickFix_Frame::ButtonSuggestClick);
    connect(Button_Test, &QPushButton::clicked, this, &TQuickFix_Frame::Button_TestClick);
    connect(ButtonDone, &QPushButton::clicked, this, &TQuickFix_Frame::ButtonDoneClick);
}

std::array<QSlider*, 7> TQuickFix_Frame::Sliders() const {
    return {TrackBar_HistoStretch, TrackBar_Gamma,      TrackBar_Contrast,      TrackBar_Saturation,
            TrackBar_ColorCast,    TrackBar_SmartFlash, TrackBar_ReduceHilights};
}

// Two names differ between slider and strength: SmartFlash supplies FillLight and ReduceHilights
// supplies BackLight. SetStrengths uses the same pairs in reverse.
TbeAutoFixStrengths TQuickFix_Frame::Strengths() const {
    TbeAutoFixStrengths s;
    s.HistoStretch = TrackBar_HistoStretch->value();
    s.Gamma = TrackBar_Gamma->value();
    s.Contrast = TrackBar_Contrast->value();
    s.Saturation = TrackBar_Saturation->value();
    s.ColorCast = TrackBar_ColorCast->value();
    s.FillLight = TrackBar_SmartFlash->value();
    s.BackLight = TrackBar_ReduceHilights->value();
    return s;
}

void TQuickFix_Frame::SetStrengths(const TbeAutoFixStrengths& s) {
    // setValue emits valueChanged at once, so without the flag one call could run the owner's
    // callback up to seven times, with some sliders still at old values. QSlider also clamps
    // values to its range, so Strengths may return less than was passed in.
    Updating = true;
    TrackBar_HistoStretch->setValue(s.HistoStretch);
    TrackBar_Gamma->setValue(s.Gamma);
    TrackBar_Contrast->setValue(s.Contrast);
    TrackBar_Saturation->setValue(s.Saturation);
    TrackBar_ColorCast->setValue(s.ColorCast);
    TrackBar_SmartFlash->setValue(s.FillLight);
    TrackBar_ReduceHilights->setValue(s.BackLight);
    Updating = false;
}

void TQuickFix_Frame::SetSliderBarColor(TColor c) {
    // A styled groove needs a styled handle, or the handle is not drawn at all.
    const QString style = QString("QSlider::groove:horizontal { background: rgb(%1, %2, %3); height: 4px; }"
                                  "QSlider::handle:horizontal { background: rgb(250, 250, 250); border: 1px solid "
                                  "rgb(90, 90, 90); width: 9px; margin: -6px 0; border-radius: 2px; }")
                              .arg(c & 0xFF)
                              .arg((c >> 8) & 0xFF)
                              .arg((c >> 16) & 0xFF);
    for (QSlider* slider : Sliders()) slider->setStyleSheet(style);
}

// The picture is shown at its own size, centred by the label; an empty one clears the view.
void TQuickFix_Frame::ShowPreview() { ImvoraView1->setPixmap(QPixmap::fromImage(ToQImage(PreviewPicture))); }

void TQuickFix_Frame::RestorePristine() {
    // Saving or an earlier load leaves the position at the end, so the stream is rewound first.
    Pristine.SetPosition(0);
    PreviewPicture.LoadFromStream(Pristine);
}

void TQuickFix_Frame::StorePristine() {
    // Without clearing, old bytes could remain before or after the new picture.
    Pristine.Clear();
    PreviewPicture.SaveToStream(Pristine);
}

void TQuickFix_Frame::ButtonSuggestClick() {
    if (OnSuggest) OnSuggest();
}

void TQuickFix_Frame::Button_TestClick() {
    if (OnApply) OnApply();
}

void TQuickFix_Frame::ButtonDoneClick() {
    // The panel is hidden, not destroyed, before the owner is told, so its sliders keep their
    // values.
    hide();
    if (OnClose) OnClose();
}

// Shared by all seven sliders despite its name; the sender is passed in so that its own tooltip
// can show the new value.
void TQuickFix_Frame::TrackBar_HistoStretchChange(QSlider* slider) {
    if (Updating) return;
    if (OnSliderChange) OnSliderChange();
    slider->setToolTip(QString::number(slider->value()));
}
