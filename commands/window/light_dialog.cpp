/*
 * Draws a light effect on a copy of the picture, as a preview or for good. The control handlers
 * lead to RefreshPreview, which has RenderLight read the sliders and colour and show the result
 * with a marker at the light's position. "Apply" runs RenderLight at full size into the result
 * stream, then saves an undo step and copies the result into the background or the target layer.
 * The Updating flag holds back rendering while code sets several controls. BuildControls must run
 * before FormCreate, which reads the buttons and the preview box.
 */
#include "commands/window/light_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>
#include <cmath>
#include <cstring>
#include <set>

#include "commands/filter_pipeline.h"
#include "editing/document.h"
#include "editing/layer_files.h"
#include "editing/undo_ring.h"
#include "platform/arith.h"
#include "platform/ui.h"
#include "platform/widgets/dialog_controls.h"
#include "shell/hourglass.h"
#include "shell/window_hub.h"
#include "commands/window/commands_area.h"
#include "shell/canvas_view.h"
#include "shell/colors_area.h"
#include "shell/screen_adjust_forms.h"
#include "shell/services/settings_store.h"

QPointer<TForm33> Form33;

namespace {

constexpr int32_t kBoxWidth = 360, kBoxHeight = 400;
constexpr const char kSection[] = "TForm33";
constexpr const char kZoomed[] = "zoomed";
// The two empty captions depend on the effect and are filled in by SetupEffectPage.
constexpr const char* kSliderCaptions[8] = {"X spot", "Y spot", "Angle", "", "", "Color", "Luminosity", "Global light"};

QCursor NamedCursor(const char* name, Qt::CursorShape fallback) {
    const QPixmap picture(QString(":/cursors/") + name + ".png");
    return picture.isNull() ? QCursor(fallback) : QCursor(picture);
}

// A circle of radius 10 round (cx, cy), each pixel on it inverted once.
void DrawMarker(TBitmap& picture, int32_t cx, int32_t cy) {
    // The 360 steps hit many pixels of so small a circle more than once. The set drops the
    // repeats, since a second inversion would restore the old value.
    std::set<std::pair<int32_t, int32_t>> points;
    for (int32_t step = 0; step < 360; ++step) {
        const double a = step * 3.14159265358979323846 / 180;
        points.insert({cx + Round(10 * std::cos(a)), cy + Round(10 * std::sin(a))});
    }
    for (const auto& [x, y] : points) {
        // Points outside the picture are skipped, so a marker near an edge is cut off there.
        if (x < 0 || y < 0 || x >= picture.Width() || y >= picture.Height()) continue;
        // Three bytes are stepped per pixel, so the picture must be 24-bit.
        uint8_t* p = picture.ScanLine(y) + 3 * x;
        for (int32_t c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(255 - p[c]);
    }
}

}  // namespace

TForm33::TForm33(TMainWindowHub* owner)
    : TCallbackDialog("TForm33", TDialogCallbacks::CloseAndShow, owner ? owner->Form() : nullptr), fOwner(owner) {
    SetUpPreviewDialog(*this, "Light studio");
    BuildControls();
    FormCreate();
}

TForm33::~TForm33() = default;

void TForm33::BuildControls() {
    resize(680, 450);
    auto* top = new QHBoxLayout(this);
    top->setContentsMargins(4, 4, 4, 4);

    auto* middle = new QVBoxLayout;
    auto* viewRow = new QHBoxLayout;
    const auto toolButton = [this](const char* name, const char* text, const char* hint) {
        return PreviewToolButton(this, name, text, hint, true);
    };
    SpeedButton1 = toolButton("SpeedButton1", "100%", "");
    SpeedButton2 = toolButton("SpeedButton2", "Fit", "");
    SpeedButton3 = toolButton("SpeedButton3", "Move", "Set Down to move the preview by the mouse");
    SpeedButton4 = toolButton("SpeedButton4", "Place", "Set Down to Put the Light source on the preview by the mouse");
    // Two separate groups, so the view size and the mouse mode are chosen independently while each
    // stays exclusive in itself.
    auto* views = new QButtonGroup(this);
    views->addButton(SpeedButton1);
    views->addButton(SpeedButton2);
    auto* modes = new QButtonGroup(this);
    modes->addButton(SpeedButton3);
    modes->addButton(SpeedButton4);
    // The handlers hang on clicked, which setChecked does not emit, so setting a button from code
    // draws nothing.
    SpeedButton1->setChecked(true);
    SpeedButton3->setChecked(true);
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { SpeedButton3Click(); });
    connect(SpeedButton4, &QToolButton::clicked, this, [this] { SpeedButton4Click(); });
    for (QToolButton* b : {SpeedButton1, SpeedButton2}) viewRow->addWidget(b);
    viewRow->addStretch();
    for (QToolButton* b : {SpeedButton3, SpeedButton4}) viewRow->addWidget(b);
    middle->addLayout(viewRow);
    View.BuildBox(*this, *this, kBoxWidth, kBoxHeight);
    ScrollBox1 = View.Box;
    Image1 = View.Image;
    middle->addWidget(ScrollBox1);
    middle->addStretch();
    top->addLayout(middle);

    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel("Light Effect:", this));
    ComboBox1 = new TZvComboBox(this);
    ComboBox1->setObjectName("ComboBox1");
    for (const char* item : {"Double Ray", "Elliptic Lightspot", "SuperNova"}) ComboBox1->addItem(item);
    ComboBox1->SetItemIndex(0);
    ComboBox1->OnChange = [this] { ComboBox1Change(); };
    right->addWidget(ComboBox1);
    auto* colorRow = new QHBoxLayout;
    Shape_Color = new QFrame(this);
    Shape_Color->setObjectName("Shape_Color");
    Shape_Color->setFixedSize(40, 24);
    Shape_Color->setFrameShape(QFrame::Box);
    Shape_Color->setAutoFillBackground(true);
    Shape_Color->setCursor(Qt::PointingHandCursor);
    // A QFrame has no click signal, so its mouse release is caught in eventFilter.
    Shape_Color->installEventFilter(this);
    SetColorBoxColor(*Shape_Color, clWhite);
    button_picker = new QToolButton(this);
    button_picker->setObjectName("button_picker");
    button_picker->setText("Pick");
    button_picker->setToolTip("Pick Color from Picture Preview");
    button_picker->setCheckable(true);
    // Unlike clicked, toggled also fires when code changes the check, which is why Image1MouseUp
    // blocks the signal.
    connect(button_picker, &QToolButton::toggled, this, [this](bool down) { ButtonPickerClick(down); });
    colorRow->addWidget(Shape_Color);
    colorRow->addWidget(button_picker);
    colorRow->addStretch();
    right->addLayout(colorRow);
    const int32_t starts[8] = {0, 0, 45, 10, 5, 50, 0, 0};
    // The limits of rows 0, 1, 3 and 4 hold only until SetupEffectPage puts in those of the chosen
    // effect and picture size.
    const TLightRange ranges[8] = {{-100, 100}, {-100, 100}, {-180, 180}, {1, 100}, {1, 20}, {0, 100}, {0, 100}, {-100, 200}};
    auto* grid = new QVBoxLayout;
    grid->setSpacing(0);
    for (int32_t i = 0; i < 8; ++i) {
        SliderRows[i] = new QWidget(this);
        auto* row = new QVBoxLayout(SliderRows[i]);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        Captions[i] = new QLabel(kSliderCaptions[i], SliderRows[i]);
        Captions[i]->setObjectName(QString("Label%1").arg(i + 1));
        Sliders[i] = new TZvSlider(SliderRows[i]);
        Sliders[i]->setObjectName(QString("Slider%1").arg(i + 1));
        Sliders[i]->SetRange(ranges[i].Min, ranges[i].Max);
        Sliders[i]->SetPosition(starts[i]);
        // The light is drawn when a slider is let go; keys and the wheel draw at once.
        Sliders[i]->OnChange = [this, i] {
            if (!Sliders[i]->isSliderDown()) Slider1Change(i);
        };
        // A drag across many values thus costs one rendering, at its end.
        connect(Sliders[i], &QSlider::sliderReleased, this, [this, i] { Slider1Change(i); });
        row->addWidget(Captions[i]);
        row->addWidget(Sliders[i]);
        grid->addWidget(SliderRows[i]);
    }
    right->addLayout(grid);
    right->addStretch();
    auto* buttons = new QHBoxLayout;
    BitBtn2 = new QPushButton("Apply", this);
    BitBtn2->setObjectName("BitBtn2");
    BitBtn1 = new QPushButton("Cancel", this);
    BitBtn1->setObjectName("BitBtn1");
    for (QPushButton* b : {BitBtn2, BitBtn1}) {
        // Without this, Enter in the dialog could press one of the buttons.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    right->addLayout(buttons);
    top->addLayout(right, 1);
}

void TForm33::FormCreate() {
    AdjustFormToScreen(this, 800, 600, false, true, false);
    View.Box = ScrollBox1;
    View.Image = Image1;
    View.FitButton = SpeedButton2;
    View.Prepare(*fOwner, true);
    MoveMode = SpeedButton3->isChecked();
}

int32_t TForm33::TargetWidth() const { return View.FullWidth; }
int32_t TForm33::TargetHeight() const { return View.FullHeight; }

void TForm33::RestoreViewSettings() {
    // The old value is put back at the end instead of false, so a caller that has already set the
    // flag keeps its protection.
    const bool wasUpdating = Updating;
    Updating = true;
    // With nothing stored yet, the button that is down now decides.
    const bool zoomed = RegReadInteger(kSection, kZoomed, SpeedButton2->isChecked() ? 1 : 0) != 0;
    (zoomed ? SpeedButton2 : SpeedButton1)->setChecked(true);
    SetColorBoxColor(*Shape_Color, fOwner->ColorsArea().CurrentColor);
    Updating = wasUpdating;
}

void TForm33::ShowEffect(int32_t effect) {
    show();
    raise();
    Updating = true;
    // An index out of range is pulled to the nearest effect: 7 becomes 2 and -1 becomes 0.
    ComboBox1->SetItemIndex(std::clamp(effect, 0, 2));
    SetupEffectPage();
    // Must be cleared before the next call, as RefreshPreview renders nothing while it is set.
    Updating = false;
    RefreshPreview();
}

void TForm33::SetupEffectPage() {
    const bool wasUpdating = Updating;
    // A new range can push a slider's position to its limit; the flag keeps such changes from
    // starting a rendering halfway through the setup.
    Updating = true;
    const auto effect = static_cast<TLightEffect>(ComboBox1->EffectiveIndex());
    const TLightRanges r = LightRanges(effect, TargetWidth(), TargetHeight());
    Sliders[0]->SetRange(r.X.Min, r.X.Max);
    Sliders[1]->SetRange(r.Y.Min, r.Y.Max);
    Sliders[3]->SetRange(r.S4.Min, r.S4.Max);
    Sliders[4]->SetRange(r.S5.Min, r.S5.Max);
    const char* captions[3][2] = {{"Ray width", "Opening"}, {"Minor Axis", "Major Axis"}, {"Radius", "Spikes"}};
    Captions[3]->setText(captions[static_cast<int32_t>(effect)][0]);
    Captions[4]->setText(captions[static_cast<int32_t>(effect)][1]);
    // The major axis may not be smaller than the minor one: with 30 for the minor and 20 for the
    // major, the major is raised to 30.
    if (effect == TLightEffect::Spot && Sliders[4]->Position() < Sliders[3]->Position())
        Sliders[4]->SetPosition(Sliders[3]->Position());
    const bool nova = effect == TLightEffect::Nova;
    // This effect hides the angle, colour and luminosity rows. Their sliders keep their positions,
    // and Settings still passes them on.
    for (int32_t i : {2, 5, 6}) SliderRows[i]->setVisible(!nova);
    Updating = wasUpdating;
}

TLightSettings TForm33::Settings() const {
    TLightSettings s;
    s.Effect = static_cast<TLightEffect>(ComboBox1->EffectiveIndex());
    // X and Y are in pixels of the full-size picture whatever the view; RenderLight scales them
    // for the marker.
    s.X = Sliders[0]->Position();
    s.Y = Sliders[1]->Position();
    s.Angle = Sliders[2]->Position();
    s.S4 = Sliders[3]->Position();
    s.S5 = Sliders[4]->Position();
    s.Neutral = Sliders[5]->Position();
    s.Luminosity = Sliders[6]->Position();
    s.Global = Sliders[7]->Position();
    s.Color = ColorBoxColor(*Shape_Color);
    return s;
}

void TForm33::RenderLight(bool fullSize, bool onLayer) {
    THourglass hourglass;
    TBitmap source;
    View.ReadSource(fullSize, source);
    const bool fit = !fullSize && View.FitView();
    // In the fit view the source is a reduced picture: 250 pixels wide for a full width of 1000
    // gives 0.25. The other views use 1, and so does a zero width, which avoids the division.
    const double scale = fit && TargetWidth() > 0 ? static_cast<double>(source.Width()) / TargetWidth() : 1;
    TFilterJob job;
    job.LayerX = onLayer ? View.LayerX() : 0;
    job.LayerY = onLayer ? View.LayerY() : 0;
    job.WorkArea = {WorkAreaLeft, WorkAreaTop, WorkAreaRight, WorkAreaBottom};
    job.Area = FilterArea(fullSize ? TFilterView::Apply : fit ? TFilterView::Fit : TFilterView::Actual, source.Width(),
                          source.Height(), scale, job.WorkArea, job.LayerX, job.LayerY, View.ScrollX, View.ScrollY,
                          ScrollBox1->width(), ScrollBox1->height());
    // The job only points to this local record, so the job must not be used after this method
    // returns.
    TFilterSelection selection{&SelectionMask, View.SelectionPicture()};
    if (SelectionActive && View.SelectionPicture()) job.Selection = &selection;
    TBitmap result;
    // The light is drawn on a copy because KeepToSelection below needs the untouched source beside
    // the result.
    result.Assign(source);
    const TLightSettings settings = Settings();
    ::RenderLight(result, job.Area.Rect, job.Area.Scale, settings);
    KeepToSelection(source, job, result);
    // Leaving here keeps the marker and the layer composition, which belong to the preview, out of
    // the picture that "Apply" writes.
    if (fullSize) {
        TDialogPreview::WriteStream(result, View.Result());
        return;
    }
    ++PreviewRuns;
    if (onLayer && View.FullAlpha() && View.PreviewAlpha()) {
        TBitmap alpha;
        // The fit view takes the reduced alpha, the 100 % view the full one. It is then brought to
        // the result's size if the two differ.
        View.ReadAlpha(!fit, alpha);
        if (alpha.Width() != result.Width() || alpha.Height() != result.Height())
            PixelLibrary().ResizeBilinear24(alpha, result.Width(), result.Height());
        ComposeLayerPreview(result, alpha, job.Area.Rect);
    }
    // Drawn last, so that neither the selection nor the layer composition alters the marker. An X
    // of 400 at a scale of 0.25 puts its centre in column 100.
    DrawMarker(result, Round(settings.X * static_cast<long double>(job.Area.Scale)),
               Round(settings.Y * static_cast<long double>(job.Area.Scale)));
    View.Show(std::move(result));
}

void TForm33::RefreshPreview() {
    if (!Updating && View.Ready()) {
        try {
            RenderLight(false, View.OnLayer());
        } catch (const std::exception& e) {
            MessageDlg(e.what(), mtError, {mbOK});
        }
    }
    // Placed even when the rendering was skipped or failed.
    View.Place();
}

void TForm33::ComboBox1Change() {
    // ShowEffect sets the box under this flag and then does the setup and the drawing itself.
    if (Updating) return;
    SetupEffectPage();
    RefreshPreview();
}

void TForm33::Slider1Change(int32_t row) {
    if (Updating) return;
    // The same axis rule as in SetupEffectPage, whichever slider moved: raising the minor axis
    // takes the major one along, and lowering the major axis below the minor one brings it back
    // up.
    if (ComboBox1->EffectiveIndex() == static_cast<int32_t>(TLightEffect::Spot) &&
        Sliders[4]->Position() < Sliders[3]->Position())
        Sliders[4]->SetPosition(Sliders[3]->Position());
    Sliders[row]->setToolTip(QString::number(Sliders[row]->Position()));
    RefreshPreview();
}

void TForm33::SetLightColor(TColor color) {
    SetColorBoxColor(*Shape_Color, color);
    RefreshPreview();
}

void TForm33::Shape_ColorClick() {
    TColor c = ColorBoxColor(*Shape_Color);
    // The dialog starts from the present colour, and nothing changes unless it returns true.
    if (UserInterface().ColorDialog(c)) SetLightColor(c);
}

void TForm33::ButtonPickerClick(bool down) {
    Picking = down;
    if (down) {
        Image1->setCursor(NamedCursor("MYCOLOR", Qt::CrossCursor));
        // While picking, the picture is shown without the light and marker, so the colour read is
        // the picture's own.
        View.ShowUnprocessed();
    } else {
        // The cursor goes back to the one for the mouse mode in force before picking.
        Image1->setCursor(MoveMode ? QCursor(Qt::PointingHandCursor) : NamedCursor("MYLUCEPIU", Qt::CrossCursor));
    }
}

void TForm33::SpeedButton1Click() {
    if (SpeedButton1->isChecked()) RefreshPreview();
}

void TForm33::SpeedButton2Click() {
    if (!SpeedButton2->isChecked()) return;
    // The old view's picture is taken away before the fit view is rendered.
    Image1->clear();
    RefreshPreview();
}

void TForm33::SpeedButton3Click() {
    MoveMode = true;
    Image1->setCursor(Qt::PointingHandCursor);
}

void TForm33::SpeedButton4Click() {
    MoveMode = false;
    Image1->setCursor(NamedCursor("MYLUCEPIU", Qt::CrossCursor));
}

// Ends a mouse action on the preview in one of three ways: a picked colour, a newly placed light,
// or just the end of a pan. All three finish with one refresh at the bottom.
void TForm33::Image1MouseUp(const QPoint& at) {
    View.PanRelease();
    if (Picking) {
        TColor c = 0;
        // Read before picking is switched off, while the unprocessed picture is still the one
        // shown.
        const bool got = View.PixelAt(at, c);
        Picking = false;
        {
            // With the signal blocked, raising the button does not run ButtonPickerClick; it is
            // called once directly below.
            const QSignalBlocker quiet(button_picker);
            button_picker->setChecked(false);
        }
        ButtonPickerClick(false);
        // Set on the box alone, since SetLightColor would render here and the refresh below would
        // do it again.
        if (got) SetColorBoxColor(*Shape_Color, c);
    } else if (!MoveMode && TargetWidth() > 0 && View.Shown().Width() > 0) {
        // The reverse of the marker's scaling: 250 pixels shown for a width of 1000 gives 0.25, so
        // a click in column 100 sets X to 400. The condition above keeps the divisor from being
        // zero.
        const long double k = static_cast<long double>(View.Shown().Width()) / TargetWidth();
        const int32_t x = Round(at.x() / k), y = Round(at.y() / k);
        // A point outside the sliders' ranges is refused.
        if (x >= Sliders[0]->Min() && x <= Sliders[0]->Max() && y >= Sliders[1]->Min() && y <= Sliders[1]->Max()) {
            Sliders[0]->SetPosition(x);
            Sliders[1]->SetPosition(y);
        }
    }
    RefreshPreview();
}

bool TForm33::eventFilter(QObject* watched, QEvent* event) {
    // The release is consumed here because it has done its work by opening the colour dialog.
    if (watched == Shape_Color && event->type() == QEvent::MouseButtonRelease) {
        Shape_ColorClick();
        return true;
    }
    if (watched != Image1) return TCallbackDialog::eventFilter(watched, event);
    // Panning is allowed only in Move mode, with no colour being picked and outside the fit view.
    const TPreviewMouse mouse = View.FilterMouse(*event, MoveMode && !Picking && !View.FitView());
    if (mouse.Kind == TPreviewMouseKind::Release) Image1MouseUp(mouse.At);
    // The event goes on to the label as well.
    return false;
}

void TForm33::BitBtn2Click() {
    if (!View.Ready()) return;
    // Checked before anything is rendered or saved. If the target has changed, the user is told,
    // the document stays as it is and the dialog stays open.
    if (!View.Target.StillCurrent()) {
        MessageDlg(kTargetChangedMessage, mtWarning, {mbOK});
        return;
    }
    const bool onLayer = View.Target.OnLayer();
    try {
        THourglass hourglass;
        RenderLight(true, onLayer);
        TBitmap result;
        // RenderLight leaves its full-size result in the stream, and it is read back from there.
        TDialogPreview::ReadStream(View.Result(), result);
        if (onLayer) {
            const int32_t layer = View.Target.Layer;
            TBitmap pair;
            LoadLayerBitmap(true, layer, pair);
            // The rows are copied below as three bytes per pixel, so the layer must have that
            // format too.
            if (pair.PixelFormat() != pf24bit) pair.SetPixelFormat(pf24bit);
            // Saved after the rendering and loading have succeeded but before the layer is
            // changed, so a failure up to here adds no undo step.
            SaveUndoStep(CurrentLayer);
            // Only the left half of the layer's bitmap is replaced: 800 columns give at most 400
            // to copy, and the right half stays as loaded. The smaller of both sizes keeps the
            // copy inside the two bitmaps.
            const int32_t w = std::min(result.Width(), pair.Width() / 2), h = std::min(result.Height(), pair.Height());
            for (int32_t y = 0; y < h; ++y) std::memcpy(pair.ScanLine(y), result.ScanLine(y), 3 * static_cast<size_t>(w));
            SaveLayerBitmap(layer, pair);
            SetLayerCacheState(false, layer, layer);
        } else {
            // The undo step has to come before the background is overwritten.
            SaveUndoStep(CurrentLayer);
            BackgroundBitmap.Assign(result);
            SetLayerCacheState(false, 0, 0);
        }
    } catch (const std::exception& e) {
        MessageDlg(e.what(), mtError, {mbOK});
        // After an error the dialog stays open with its settings, and the applied flag is not set.
        return;
    }
    fApplied = true;
    fOwner->CanvasView().RedrawCanvas(true, false);
    close();
}

void TForm33::BitBtn1Click() { close(); }

void TForm33::closeEvent(QCloseEvent* event) {
    // "Apply" and "Cancel" both close the dialog, so the view choice is stored either way for
    // RestoreViewSettings to read, and the colour joins the recent ones.
    RegWriteInteger(kSection, kZoomed, SpeedButton2->isChecked() ? 1 : 0);
    fOwner->ColorsArea().AddRecentColor(ColorBoxColor(*Shape_Color));
    TCallbackDialog::closeEvent(event);
}

void InstallLightDialogCreator() { InstallPreviewDialogCreator<TForm33>("TForm33"); }

void TCommandsArea::MenuStudioLuci1Click() {
    if (!PictureLoaded) return;
    if (!OpenPreviewDialog(Hub(), Form33, "TForm33", InstallLightDialogCreator)) return;
    // The stored view and the current colour are put in first, so that the first rendering in
    // ShowEffect already uses them.
    Form33->RestoreViewSettings();
    Form33->ShowEffect(0);
    QApplication::processEvents();
}
