/*
 * Runs the window that scales and turns the selection with three sliders. A changed position goes
 * through Preview, which calls TransformSelection with false as its last argument and redraws the
 * canvas, while OK makes the same call with true. fPreviewShown and fApplied carry the outcome to
 * DropPreview, which on leaving decides whether the mask must be reloaded. Ticking CheckBox1 sets
 * all three positions at once and locks the sliders.
 */
#include "editing/window/transform_selection_form.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSlider>

#include "editing/document.h"
#include "editing/editor_helpers.h"
#include "editing/selection.h"
#include "editing/transform_selection.h"
#include "shell/hourglass.h"
#include "shell/window_hub.h"
#include "shell/canvas_view.h"
#include "shell/screen_adjust_forms.h"
#include "shell/services/utility_routines.h"

QPointer<TForm9> Form9;

namespace {

// The range is set before the value because a slider cuts values to its range: a new QSlider ends
// at 99, so a start of 100 would become 99.
QSlider* MakeSlider(QWidget* parent, const char* name, int min, int max, int value) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(name);
    slider->setRange(min, max);
    slider->setValue(value);
    return slider;
}

QLabel* MakeLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setMinimumWidth(60);
    return label;
}

}  // namespace

// A parent that is not a TMainWindowHub yields no window, since the form needs the hub to reach
// the canvas.
void InstallTransformSelectionCreator() {
    SetDialogCreator("TForm9", [](QWidget* parent) -> TCallbackDialog* {
        auto* owner = dynamic_cast<TMainWindowHub*>(parent);
        return owner ? new TForm9(owner) : nullptr;
    });
}

TForm9::TForm9(TMainWindowHub* owner)
    : TCallbackDialog("TForm9", TDialogCallbacks::CloseAndShow, owner ? owner->Form() : nullptr), fOwner(owner) {
    setWindowTitle("Transform Selection");
    setWindowFlag(Qt::Tool, true);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setModal(false);
    LSlider1 = MakeSlider(this, "LSlider1", 0, 300, 100);
    LSlider2 = MakeSlider(this, "LSlider2", 0, 300, 100);
    LSlider3 = MakeSlider(this, "LSlider3", -180, 180, 0);
    Label1 = MakeLabel(this, "Label1");
    Label2 = MakeLabel(this, "Label2");
    Label6 = MakeLabel(this, "Label6");
    CheckBox1 = new QCheckBox("Adapt to Frame", this);
    CheckBox1->setObjectName("CheckBox1");
    BitBtn1 = new QPushButton("OK", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setDefault(true);
    auto* grid = new QGridLayout(this);
    const char* captions[] = {"Width", "Height", "Rotation"};
    QSlider* sliders[] = {LSlider1, LSlider2, LSlider3};
    QLabel* labels[] = {Label1, Label2, Label6};
    // The connections are made after MakeSlider has set the starting values, so building the
    // window runs no preview.
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(new QLabel(captions[i], this), i, 0);
        grid->addWidget(sliders[i], i, 1);
        grid->addWidget(labels[i], i, 2);
        // The label follows while dragging; the preview runs when the position is taken.
        connect(sliders[i], &QSlider::sliderMoved, this, [this] { LSlider1Changing(); });
        connect(sliders[i], &QSlider::valueChanged, this, [this] { LSlider1Change(); });
    }
    grid->addWidget(CheckBox1, 3, 0, 1, 2);
    grid->addWidget(BitBtn1, 3, 2);
    connect(BitBtn1, &QPushButton::clicked, this, &TForm9::BitBtn1Click);
    connect(CheckBox1, &QCheckBox::clicked, this, &TForm9::CheckBox1Click);
    UpdateLabels();
    FormCreate();
}

void TForm9::FormCreate() { AdjustFormToScreen(this, 800, 600, false, true, false); }

void TForm9::showEvent(QShowEvent* event) {
    TCallbackDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore after minimizing;
    // they must not save another undo step.
    if (!event->spontaneous()) FormShow();
}

void TForm9::FormShow() {
    SaveSelectionUndoStep();
    ComputeMaskBounds(SelectionMask, false);
}

void TForm9::UpdateLabels() {
    Label1->setText(QString::number(LSlider1->value()) + " %");
    Label2->setText(QString::number(LSlider2->value()) + " %");
    Label6->setText(QString::number(LSlider3->value()) + " °");
}

void TForm9::LSlider1Changing() { UpdateLabels(); }

void TForm9::LSlider1Change() {
    Preview();
    UpdateLabels();
}

// A failed transform neither redraws nor sets fPreviewShown, so an earlier successful preview is
// still remembered for DropPreview.
void TForm9::Preview() {
    THourglass hourglass;
    if (TransformSelection(LSlider1->value(), LSlider2->value(), LSlider3->value(), false)) {
        fPreviewShown = true;
        fOwner->CanvasView().RedrawCanvas(false, true);
    }
}

void TForm9::BitBtn1Click() {
    {
        THourglass hourglass;
        TransformSelection(LSlider1->value(), LSlider2->value(), LSlider3->value(), true);
    }
    // Set before close(), because closeEvent calls DropPreview, which would otherwise reload the
    // mask and discard the applied result.
    fApplied = true;
    fOwner->CanvasView().RedrawCanvas(false, true);
    close();
}

// Unticking just unlocks the sliders; their positions and any changed maxima stay. Ticking fits
// the frame, or the stored selection picture when either frame dimension is not positive.
void TForm9::CheckBox1Click() {
    QSlider* sliders[] = {LSlider1, LSlider2, LSlider3};
    if (!CheckBox1->isChecked()) {
        for (QSlider* s : sliders) s->setEnabled(true);
        return;
    }
    int32_t w = FrameWidth, h = FrameHeight;
    if (w <= 0 || h <= 0) {
        w = h = 0;
        GetBmpSize(SelectionPictureFile(), w, h);
    }
    TAdaptToFrame adapt;
    // On false nothing has been changed yet, so the sliders keep their positions and remain
    // movable.
    if (!AdaptToFrame(BackgroundBitmap.Width(), BackgroundBitmap.Height(), w, h, LSlider1->maximum(),
                      LSlider2->maximum(), adapt))
        return;
    for (QSlider* s : sliders) s->setEnabled(false);
    {
        // One preview for the three positions.
        const QSignalBlocker b1(LSlider1), b2(LSlider2), b3(LSlider3);
        // Each maximum goes before its value: a fit of 450 % would be cut to 300 while the old
        // maximum still held.
        LSlider1->setMaximum(adapt.WidthMax);
        LSlider2->setMaximum(adapt.HeightMax);
        LSlider1->setValue(adapt.WidthPercent);
        LSlider2->setValue(adapt.HeightPercent);
        LSlider3->setValue(0);
    }
    // The blocked signals skipped LSlider1Change, so labels and preview are brought up to date
    // here, once for all three sliders.
    UpdateLabels();
    Preview();
}

// Both done and closeEvent come here, and one closing may pass through both. Clearing the flag
// first makes a second call do nothing.
void TForm9::DropPreview() {
    if (fApplied || !fPreviewShown) return;
    fPreviewShown = false;
    ReloadSelectionMask();
    fOwner->CanvasView().RedrawCanvas(false, true);
}

// The result code plays no part in keeping the transform; fApplied alone decides that.
void TForm9::done(int result) {
    DropPreview();
    TCallbackDialog::done(result);
}

void TForm9::closeEvent(QCloseEvent* event) {
    DropPreview();
    TCallbackDialog::closeEvent(event);
}
