/*
 * Builds the clone source window and turns its controls into calls on the clone engine. Handlers
 * that prepare a source first copy the colour mode and the luminosity choice into the engine, then
 * let it work on the picture fetched through the callback, and last show the engine's view
 * picture. Moving the scale slider gives a preview and locks the file button, the view and the
 * picker until Apply is clicked. The blend mode and the picking flag are shared with code outside
 * the window through globals, as is the Form8 pointer.
 */
#include "editing/window/clone_source_form.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "editing/document.h"
#include "editing/window/picture_zoom_view.h"
#include "effects/blend_modes.h"
#include "io/editor/picture_loader.h"
#include "platform/arith.h"
#include "shell/hourglass.h"
#include "shell/services/app_paths.h"

// Set at the end of the constructor and cleared by an accepted close or by the destructor, so test
// it for null before use.
TForm8* Form8 = nullptr;

namespace {

QToolButton* FlatButton(QWidget* parent, const char* name, const QString& text, const QString& hint) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    return b;
}

}  // namespace

// The callback is called anew for each preparation, so the engine gets the picture as it is at
// that moment. It must already work during construction, because the first PrepareSource runs
// here.
TForm8::TForm8(std::function<const TBitmap&()> currentPicture, QWidget* parent)
    : TCallbackDialog("TForm8", TDialogCallbacks::None, parent), fCurrentPicture(std::move(currentPicture)) {
    setObjectName("Form8");
    setWindowTitle("Clone Source :");
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setModal(false);
    // It opens when the clone brush is chosen, and the canvas keeps the keyboard and mouse:
    // a stroke must not lose its canvas to the window appearing.
    setAttribute(Qt::WA_ShowWithoutActivating);
    resize(443, 378);

    SpeedButton3 = FlatButton(this, "SpeedButton3", "Current", "Set the Current Project as Clone Source");
    SpeedButton1 = FlatButton(this, "SpeedButton1", "File..", "Select Clone Source from File..");
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName("ComboBox1");
    // The combo index goes straight into CloneBlendMode, so the items must keep the order of the
    // name table.
    for (const char* name : kBlendModeNames) ComboBox1->addItem(name);
    ComboBox1->setCurrentIndex(0);
    SpeedButton2 = FlatButton(this, "SpeedButton2", "Apply", "Apply new size to clone source..");
    SpeedButton2->setEnabled(false);

    Label3 = new QLabel("Scale\nIN", this);
    Label3->setObjectName("Label3");
    TrackBar1 = new QSlider(Qt::Horizontal, this);
    TrackBar1->setObjectName("TrackBar1");
    TrackBar1->setRange(5, 300);
    TrackBar1->setValue(100);
    TrackBar1->setTickInterval(25);
    TrackBar1->setTickPosition(QSlider::TicksBelow);
    TrackBar1->setToolTip("Resize Clone source picture");
    Label2 = new QLabel("Scale\nOUT", this);
    Label2->setObjectName("Label2");

    Shape_Color = new QToolButton(this);
    Shape_Color->setObjectName("Shape_Color");
    Shape_Color->setFixedSize(24, 18);
    ComboBox3 = new QComboBox(this);
    ComboBox3->setObjectName("ComboBox3");
    ComboBox3->addItem("No Color");
    // Item 0 is the entry for no colour, and item i carries the name at index i, so the combo
    // index can serve as the engine's ColorMode without an offset.
    for (int i = 1; i <= 24; ++i) ComboBox3->addItem(kBlendModeNames[static_cast<size_t>(i)]);
    sCheckBox1 = new QCheckBox("Preserve Luminosity", this);
    sCheckBox1->setObjectName("sCheckBox1");
    // Hidden to match the initial choice of no colour; ComboBox3Change shows it for an index above
    // 0.
    sCheckBox1->setVisible(false);

    Image1 = new TPictureZoomView(this);
    Image1->setObjectName("Image1");
    Image1->setToolTip("Mouse wheel zooms, dragging scrolls");

    Panel2 = new QWidget(this);
    Panel2->setObjectName("Panel2");
    button_picker = FlatButton(Panel2, "button_picker", "Pick", "Select Source Point");
    button_picker->setCheckable(true);
    Label_coords = new QLabel("X=0  Y=0", Panel2);
    Label_coords->setObjectName("Label_coords");
    Label7 = new QLabel(Panel2);
    Label7->setObjectName("Label7");

    auto* top = new QHBoxLayout;
    top->addWidget(SpeedButton3);
    top->addWidget(SpeedButton1);
    top->addWidget(new QLabel("Blend", this));
    top->addWidget(ComboBox1, 1);
    top->addWidget(SpeedButton2);
    auto* scale = new QHBoxLayout;
    scale->addWidget(Label3);
    scale->addWidget(TrackBar1, 1);
    scale->addWidget(Label2);
    auto* colour = new QHBoxLayout;
    colour->addWidget(new QLabel("Color:", this));
    colour->addWidget(Shape_Color);
    colour->addWidget(new QLabel("Mode", this));
    colour->addWidget(ComboBox3, 1);
    colour->addWidget(sCheckBox1);
    auto* bottom = new QHBoxLayout(Panel2);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addWidget(button_picker);
    bottom->addWidget(Label_coords);
    bottom->addWidget(Label7, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(scale);
    layout->addLayout(colour);
    layout->addWidget(Image1, 1);
    layout->addWidget(Panel2);

    OpenCloneImageDialog1.Title = "Select Clone Source from File..";
    OpenCloneImageDialog1.AllowMultiSelect = true;

    // The handlers are connected after the items, ranges and start values are set, so filling the
    // controls above doesn't trigger a preparation or a scale preview.
    connect(SpeedButton3, &QToolButton::clicked, this, &TForm8::SpeedButton3Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm8::SpeedButton1Click);
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TForm8::ComboBox1Change);
    connect(ComboBox3, &QComboBox::currentIndexChanged, this, &TForm8::ComboBox3Change);
    connect(sCheckBox1, &QCheckBox::clicked, this, &TForm8::sCheckBox1Click);
    connect(Shape_Color, &QToolButton::clicked, this, &TForm8::Shape_ColorClick);
    connect(TrackBar1, &QSlider::valueChanged, this, &TForm8::TrackBar1Change);
    connect(SpeedButton2, &QToolButton::clicked, this, &TForm8::SpeedButton2Click);
    connect(button_picker, &QToolButton::clicked, this, &TForm8::button_pickerClick);
    Image1->OnMouseMove = [this](int32_t x, int32_t y) { Image1MouseMove(x, y); };
    Image1->OnMouseUp = [this](int32_t x, int32_t y) { Image1MouseUp(x, y); };

    // FormCreate
    CloneBlendMode = 0;
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &TForm8::Timer1Timer);
    // The timer runs from the start, flipping the text colour of the Apply button each half second
    // until Apply stops it; a slider move starts it again.
    Timer1->start();
    ShowColor();
    PrepareSource(false, true);
    ShowPoints();
    // Centred on the main window (on the screen while it has none).
    if (parent)
        move(parent->geometry().center() - rect().center());
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    Form8 = this;
}

TForm8::~TForm8() {
    // A newer window may have taken over the global by the time this one is destroyed, and its
    // pointer must stay.
    if (Form8 == this) Form8 = nullptr;
}

// The base class decides first, since it may refuse the close; the global is given up only for an
// accepted one. Clearing it here matters because the object can outlive the close for a while.
void TForm8::closeEvent(QCloseEvent* event) {
    TCallbackDialog::closeEvent(event);
    if (event->isAccepted() && Form8 == this) Form8 = nullptr;
}

// The colour holds red in its lowest byte, then green, then blue: 0x0000FF gives rgb(255, 0, 0).
// Reading it in the usual web order would swap red and blue.
void TForm8::ShowColor() {
    const TColor c = fEngine.Color;
    Shape_Color->setStyleSheet(QString("background-color: rgb(%1, %2, %3); border: 1px solid black;")
                                   .arg(c & 0xFF)
                                   .arg((c >> 8) & 0xFF)
                                   .arg((c >> 16) & 0xFF));
}

// The engine reads its colour settings during the preparation, so they are copied from the
// controls first. The inner block ends the hourglass before the view is refreshed, and the zoom is
// set again after the new picture is in place.
void TForm8::PrepareSource(bool take, bool store) {
    fEngine.ColorMode = ComboBox3->currentIndex();
    fEngine.PreserveLuminosity = sCheckBox1->isChecked();
    {
        THourglass hourglass;
        fEngine.PrepareSource(take, store, fCurrentPicture());
    }
    Image1->SetPicture(fEngine.ViewPicture());
    SetViewZoom(ZoomFactor);
}

// The factor is 1 for full size while the view wants whole percent, so 0.5 becomes 50.
void TForm8::SetViewZoom(double zoomFactor) {
    // A canvas without a zoom yet (no picture shown) leaves the view at 100 %.
    Image1->SetZoom(zoomFactor > 0 ? Round(zoomFactor * 100) : 100);
}

void TForm8::ShowPoints() { Label7->setText(QString::fromStdString(TCloneSourceEngine::ShowPoints())); }

// The slider value is handed over just before the call because the engine knows nothing of the
// slider. Only the picture is replaced; the view keeps its zoom.
void TForm8::ScaleSource(bool final) {
    THourglass hourglass;
    fEngine.ScalePosition = TrackBar1->value();
    fEngine.ScaleSource(final);
    Image1->SetPicture(fEngine.ViewPicture());
}

void TForm8::SpeedButton3Click() {
    fEngine.ColorMode = ComboBox3->currentIndex();
    fEngine.PreserveLuminosity = sCheckBox1->isChecked();
    fEngine.TakeCurrentPicture(fCurrentPicture());
    Image1->SetPicture(fEngine.ViewPicture());
    ShowPoints();
}

// The filter is built at each click, so a change of OpenPictureFilter is picked up. While that is
// empty a star takes its place, giving "All|*|All files|*". A cancelled dialog leaves the current
// source as it was.
void TForm8::SpeedButton1Click() {
    OpenCloneImageDialog1.Filter =
        "All|" + (OpenPictureFilter.empty() ? std::string("*") : OpenPictureFilter) + "|All files|*";
    if (!UserInterface().OpenFileDialog(OpenCloneImageDialog1)) return;
    // The dialog allows several files, but just the first is used; FileName serves when the list
    // is empty.
    const std::string file =
        OpenCloneImageDialog1.Files.empty() ? OpenCloneImageDialog1.FileName : OpenCloneImageDialog1.Files.front();
    TBitmap picture;
    LoadPictureToBitmap(picture, file, "");
    fEngine.ColorMode = ComboBox3->currentIndex();
    fEngine.PreserveLuminosity = sCheckBox1->isChecked();
    fEngine.TakeFilePicture(picture, fCurrentPicture());
    Image1->SetPicture(fEngine.ViewPicture());
    ShowPoints();
}

void TForm8::ComboBox1Change() { CloneBlendMode = ComboBox1->currentIndex(); }

void TForm8::ComboBox3Change() {
    sCheckBox1->setVisible(ComboBox3->currentIndex() > 0);
    PrepareSource(false, true);
}

void TForm8::sCheckBox1Click() { PrepareSource(false, true); }

void TForm8::Shape_ColorClick() {
    // The dialog edits a copy, so cancelling leaves the engine's colour alone and prepares
    // nothing.
    uint32_t color = fEngine.Color;
    if (!UserInterface().ColorDialog(color)) return;
    fEngine.Color = color;
    Shape_ColorChange();
}

void TForm8::Shape_ColorChange() {
    ShowColor();
    PrepareSource(false, true);
}

// From the first slider move the source on view is a preview, so picking a point, loading a file
// and using the view are locked out. SpeedButton2Click is the way back to normal, and the
// restarted timer makes its button blink.
void TForm8::TrackBar1Change() {
    Timer1->start();
    Panel2->setEnabled(false);
    SpeedButton1->setEnabled(false);
    Image1->setEnabled(false);
    SpeedButton2->setEnabled(true);
    TrackBar1->setToolTip(QString::number(TrackBar1->value()) + " %");
    ScaleSource(false);
}

void TForm8::SpeedButton2Click() {
    Timer1->stop();
    SpeedButton1->setEnabled(true);
    Image1->setEnabled(true);
    Panel2->setEnabled(true);
    SpeedButton2->setEnabled(false);
    // The scale is read before the slider is set back below. With the slider at 150, the engine
    // gets 150, and the slider then returns to 100 as the starting point for the next change.
    fEngine.ScalePosition = TrackBar1->value();
    {
        THourglass hourglass;
        fEngine.ColorMode = ComboBox3->currentIndex();
        fEngine.PreserveLuminosity = sCheckBox1->isChecked();
        fEngine.ApplyScale(fCurrentPicture());
    }
    // Without the blocker, setting the value would run TrackBar1Change, which would lock the
    // controls again and restart the blinking just ended above.
    const QSignalBlocker quiet(TrackBar1);  // no new preview
    TrackBar1->setValue(100);
    TrackBar1->setToolTip("100 %");
    Image1->SetPicture(fEngine.ViewPicture());
    SetViewZoom(ZoomFactor);
}

// Each tick replaces the text colour by its complement, so black becomes white and the next tick
// makes it black again.
void TForm8::Timer1Timer() {
    QPalette p = SpeedButton2->palette();
    const QColor c = p.color(QPalette::ButtonText);
    p.setColor(QPalette::ButtonText, QColor(255 - c.red(), 255 - c.green(), 255 - c.blue()));
    SpeedButton2->setPalette(p);
}

// Turning the view's interaction off keeps the coming press from scrolling the picture;
// Image1MouseUp then takes the released position as the source point.
void TForm8::button_pickerClick() {
    PickingSourcePoint = true;
    Image1->Interaction = TPictureZoomView::TInteraction::None;
}

void TForm8::Image1MouseMove(int32_t x, int32_t y) {
    Image1->viewport()->setCursor(PickingSourcePoint ? Qt::CrossCursor : Qt::PointingHandCursor);
    Label_coords->setText(QString("X=%1 Y=%2").arg(x).arg(y));
}

// A pick returns before the last line, so the view's scrolling stays off until a release arrives
// with picking off.
void TForm8::Image1MouseUp(int32_t x, int32_t y) {
    if (PickingSourcePoint) {
        fEngine.PickSourcePoint(x, y);
        button_picker->setChecked(false);
        ShowPoints();
        return;
    }
    Image1->Interaction = TPictureZoomView::TInteraction::Scroll;
}
