/*
 * Runs a modeless dialog that edits a layer's alpha: controls on the left, a live preview on the
 * right. Two streams, the full layer and its colour half, are decoded once into fFull and fColour,
 * and a change of a control leads to UpdatePreview, which gathers the settings through Controls
 * and renders them into fPreview. Apply runs the same settings on the full picture and writes the
 * result to the layer noted at construction. The flag fUpdating keeps slider changes made by the
 * code from starting further renders. The streams have to be filled before the form is shown, or
 * the preview stays empty.
 */
#include "commands/window/alpha_editor_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <filesystem>

#include "editing/document.h"
#include "editing/layer_files.h"
#include "editing/undo_ring.h"
#include "editing/window/layers_window.h"
#include "effects/pixel_access.h"
#include "io/editor/picture_loader.h"
#include "platform/streams.h"
#include "platform/ui.h"
#include "shell/hourglass.h"
#include "shell/window_hub.h"
#include "commands/window/commands_area.h"
#include "shell/canvas_view.h"
#include "shell/screen_adjust_forms.h"
#include "shell/services/app_paths.h"

// Points to the newest form: the constructor sets it and the destructor clears it.
QPointer<TForm31> Form31;

namespace {

// The order is fixed: the list index is cast to TAlphaMode, picks the row of kShown and is
// compared with 1, 2 and 3 in ArrangeControls. Moving an entry means changing those places too.
const char* const kModes[] = {"Apply Feather", "Geometric Shape", "Shape from File", "Transparence Gradient",
                              "Invert"};
// Slider1 serves two purposes, so ArrangeControls swaps its label between these two captions.
constexpr const char* kFeatherCaption = "- Feather +";
constexpr const char* kFadeCaption = "- Fade +";

// Expects a 24-bit bitmap, three bytes per pixel in blue, green, red order, as Format_BGR888
// stores them. An empty bitmap gives a null image.
QImage ToQImage(const TBitmap& bitmap) {
    if (bitmap.Width() < 1 || bitmap.Height() < 1) return {};
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_BGR888);
    // Rows are copied one at a time because QImage pads its lines to four bytes: a row 5 pixels
    // wide holds 15 bytes of pixels but takes 16.
    for (int32_t y = 0; y < bitmap.Height(); ++y)
        std::copy_n(bitmap.ScanLine(y), 3 * static_cast<size_t>(bitmap.Width()), image.scanLine(y));
    return image;
}

// Returns false for a missing or empty stream and for a picture without pixels. Otherwise the
// bitmap ends up as pf24bit, which ToQImage relies on.
bool ReadBitmap(TMemoryStream* stream, TBitmap& bitmap) {
    if (!stream || stream->Size() == 0) return false;
    // The stream may stand at its end after being written, so it is rewound before the load.
    stream->SetPosition(0);
    bitmap.LoadFromStream(*stream);
    if (bitmap.PixelFormat() != pf24bit) ConvertPixelFormat(bitmap, pf24bit);
    return bitmap.Width() > 0 && bitmap.Height() > 0;
}

}  // namespace

// One dialog object lives for the whole run, so the file name chosen in it outlasts the form and
// LoadShape can read it from here.
TFileDialog& AlphaShapeDialog() {
    static TFileDialog dialog = [] {
        TFileDialog d;
        d.Title = "Open Picture from File";
        return d;
    }();
    // Built anew on each call, so a later change of OpenPictureFilter is picked up; with an empty
    // filter the first entry shows "*".
    dialog.Filter = "All pictures|" + (OpenPictureFilter.empty() ? std::string("*") : OpenPictureFilter) +
                    "|All files|*";
    return dialog;
}

TForm31::TForm31(TMainWindowHub* owner)
    : TCallbackDialog("TForm31", TDialogCallbacks::CloseAndShow, owner ? owner->Form() : nullptr), fMain(owner) {
    Form31 = this;
    setWindowTitle("Alpha Channel Editor");
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setModal(false);
    FullLayerStream = std::make_unique<TMemoryStream>();
    ColorHalfStream = std::make_unique<TMemoryStream>();
    // The layer being edited is noted now; because the form is modeless the user can switch away,
    // and BitBtn2Click checks this target before writing.
    Target = TDialogTarget::Current();

    auto* left = new QVBoxLayout;
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName("ComboBox1");
    for (const char* mode : kModes) ComboBox1->addItem(mode);
    // Adding items to an empty combo box selects the first one, so the choice is cleared again.
    // With index -1 the form behaves as mode 0, and picking "Apply Feather" still counts as a
    // change.
    ComboBox1->setCurrentIndex(-1);
    left->addWidget(ComboBox1);

    Panel_GeomShape = new QWidget(this);
    auto* geom = new QHBoxLayout(Panel_GeomShape);
    geom->setContentsMargins(0, 0, 0, 0);
    ComboBox_GeomShape = new QComboBox(Panel_GeomShape);
    ComboBox_GeomShape->setObjectName("ComboBox_GeomShape");
    ComboBox_GeomShape->addItems({"Elliptic shape", "Rectangular shape"});
    geom->addWidget(ComboBox_GeomShape);
    left->addWidget(Panel_GeomShape);

    Panel_Sliders = new QWidget(this);
    Panel_Sliders->setObjectName("Panel_Sliders");
    auto* sliders = new QVBoxLayout(Panel_Sliders);
    sliders->setContentsMargins(0, 0, 0, 0);
    // Holds the addresses of the member pointers, so the loop below can create the widgets and
    // store them in the form's own fields.
    struct TSliderDesign {
        QSlider** Slider;
        QLabel** Label;
        QLabel** Value;
        const char* Name;
        const char* Caption;
        int Min, Max, Position;
    };
    // The order gives the index in SliderPanels and so the column of kShown. The maxima of Slider2
    // to Slider5 are provisional: UpdatePreview replaces them once the picture's size is known.
    const TSliderDesign designs[6] = {
        {&Slider1, &Label1, &Label1b, "Slider1", kFeatherCaption, 0, 100, 0},
        {&Slider2, &Label2, &Label2b, "Slider2", "- Width +", -100, 100, 50},
        {&Slider3, &Label3, &Label3b, "Slider3", "- Height +", -100, 100, 50},
        {&Slider4, &Label4, &Label4b, "Slider4", " - Position (x)+", -100, 100, 0},
        {&Slider5, &Label5, &Label5b, "Slider5", " - Position (y)+", -100, 100, 0},
        {&Slider6, &Label6, &Label6b, "Slider6", " - Angle +", -180, 180, 0},
    };
    for (size_t i = 0; i < 6; ++i) {
        const TSliderDesign& d = designs[i];
        auto* panel = new QWidget(Panel_Sliders);
        auto* row = new QVBoxLayout(panel);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto* labels = new QHBoxLayout;
        *d.Label = new QLabel(d.Caption, panel);
        *d.Value = new QLabel(panel);
        labels->addWidget(*d.Label, 1);
        labels->addWidget(*d.Value);
        *d.Slider = new QSlider(Qt::Horizontal, panel);
        (*d.Slider)->setObjectName(d.Name);
        (*d.Slider)->setRange(d.Min, d.Max);
        (*d.Slider)->setValue(d.Position);
        row->addLayout(labels);
        row->addWidget(*d.Slider);
        sliders->addWidget(panel);
        SliderPanels[i] = panel;
        // The handler captures this pointer by value, since the designs array is gone when the
        // constructor returns. Connecting after setValue keeps the start positions from triggering
        // a render.
        QSlider* slider = *d.Slider;
        connect(slider, &QSlider::valueChanged, this, [this, slider] { Slider1Change(slider); });
    }
    left->addWidget(Panel_Sliders);

    Panel_File = new QWidget(this);
    auto* file = new QVBoxLayout(Panel_File);
    file->setContentsMargins(0, 0, 0, 0);
    BitBtn3 = new QPushButton("Choose File..", Panel_File);
    BitBtn3->setObjectName("BitBtn3");
    CheckBox1 = new QCheckBox("Invert", Panel_File);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox2 = new QCheckBox("Adapt", Panel_File);
    CheckBox2->setObjectName("CheckBox2");
    CheckBox3 = new QCheckBox("Texture-like", Panel_File);
    CheckBox3->setObjectName("CheckBox3");
    file->addWidget(BitBtn3);
    auto* checks = new QHBoxLayout;
    for (QCheckBox* c : {CheckBox1, CheckBox2, CheckBox3}) checks->addWidget(c);
    file->addLayout(checks);
    left->addWidget(Panel_File);

    GroupBox_FastGradient = new QGroupBox(this);
    GroupBox_FastGradient->setObjectName("GroupBox_FastGradient");
    auto* fast = new QHBoxLayout(GroupBox_FastGradient);
    // Makes a button that sets Slider6 to a fixed angle. The angle must lie within the slider's
    // range of -180 to 180, or setValue would clamp it.
    const auto speed = [this, fast](const char* name, const char* caption, int angle) {
        auto* b = new QToolButton(GroupBox_FastGradient);
        b->setObjectName(name);
        b->setText(caption);
        fast->addWidget(b);
        connect(b, &QToolButton::clicked, this, [this, angle] {
            // With the flag set, the slider's own change signal is ignored and the single
            // UpdatePreview below does the render, even when the angle was already the same.
            fUpdating = true;
            Slider6->setValue(angle);
            fUpdating = false;
            UpdatePreview();
        });
        return b;
    };
    SpeedButton_TopBottom = speed("SpeedButton_TopBottom", "Top to Bottom", 90);
    SpeedButton_BottomTop = speed("SpeedButton_BottomTop", "Bottom to Top", -90);
    SpeedButton_LeftRight = speed("SpeedButton_LeftRight", "Left to Right", 0);
    SpeedButton_RightLeft = speed("SpeedButton_RightLeft", "Right to Left", 180);
    left->addWidget(GroupBox_FastGradient);
    left->addStretch(1);

    auto* buttons = new QHBoxLayout;
    BitBtn2 = new QPushButton("Apply", this);
    BitBtn2->setObjectName("BitBtn2");
    BitBtn1 = new QPushButton("Cancel", this);
    BitBtn1->setObjectName("BitBtn1");
    buttons->addStretch(1);
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn1);
    left->addLayout(buttons);

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName("ScrollBox1");
    ScrollBox1->setFixedSize(kAlphaPreviewBox.Width, kAlphaPreviewBox.Height);
    ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    // The inner widget has no layout, because UpdatePreview places Image1 by hand to centre it.
    auto* box = new QWidget;
    ScrollBox1->setWidget(box);
    box->resize(kAlphaPreviewBox.Width, kAlphaPreviewBox.Height);
    Image1 = new QLabel(box);
    Image1->setObjectName("Image1");

    auto* all = new QHBoxLayout(this);
    all->addLayout(left, 1);
    all->addWidget(ScrollBox1, 0, Qt::AlignTop);

    // The signals are connected after the controls have their start values, so building the form
    // starts no render.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ComboBox1Change(); });
    connect(ComboBox_GeomShape, &QComboBox::currentIndexChanged, this, [this] { UpdatePreview(); });
    for (QCheckBox* c : {CheckBox1, CheckBox2, CheckBox3})
        connect(c, &QCheckBox::toggled, this, [this] { UpdatePreview(); });
    connect(BitBtn3, &QPushButton::clicked, this, &TForm31::BitBtn3Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm31::BitBtn2Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TForm31::BitBtn1Click);
    ArrangeControls();
    // The preview is rendered for the box's own size, so the box keeps it when the form is
    // fitted to the screen.
    ScrollBox1->setProperty("Tag", 1234);
    AdjustFormToScreen(this, 800, 600, false, true, false);
}

// The first render happens here and not in the constructor, where both streams are still newly
// created and empty.
void TForm31::showEvent(QShowEvent* event) {
    TCallbackDialog::showEvent(event);
    ArrangeControls();
    UpdatePreview();
}

TForm31::~TForm31() {
    // A newer form may have taken over the pointer already; the test leaves that one in place.
    if (Form31 == this) Form31 = nullptr;
}

// Collects the settings for both the preview and Apply, so the two use the same values.
// ShapePicture is not filled in here: the callers set it after LoadShape succeeds.
TAlphaControls TForm31::Controls() const {
    TAlphaControls c;
    // The index is -1 until a mode is picked; max turns that into 0, the first mode.
    c.Mode = static_cast<TAlphaMode>(std::max(0, ComboBox1->currentIndex()));
    c.Feather = Slider1->value();
    c.Width = Slider2->value();
    c.Height = Slider3->value();
    c.X = Slider4->value();
    c.Y = Slider5->value();
    c.Angle = Slider6->value();
    c.Shape = static_cast<TAlphaShape>(std::max(0, ComboBox_GeomShape->currentIndex()));
    c.Invert = CheckBox1->isChecked();
    c.Adapt = CheckBox2->isChecked();
    c.TextureLike = CheckBox3->isChecked();
    return c;
}

// Shows the controls that belong to the chosen mode. The rows of kShown follow kModes and the
// columns follow Slider1 to Slider6: mode 3, the gradient, shows Slider1 for the fade and Slider6
// for the angle.
void TForm31::ArrangeControls() {
    const int mode = std::max(0, ComboBox1->currentIndex());
    // Which of the six sliders each mode shows.
    static constexpr bool kShown[5][6] = {{true, false, false, false, false, false},
                                          {true, true, true, true, true, false},
                                          {true, true, true, true, true, false},
                                          {true, false, false, false, false, true},
                                          {false, false, false, false, false, false}};
    bool any = false;
    for (size_t i = 0; i < 6; ++i) {
        SliderPanels[i]->setVisible(kShown[mode][i]);
        any = any || kShown[mode][i];
    }
    // "Invert" has no sliders, so the surrounding panel is hidden as well.
    Panel_Sliders->setVisible(any);
    Panel_GeomShape->setVisible(mode == 1);
    Panel_File->setVisible(mode == 2);
    GroupBox_FastGradient->setVisible(mode == 3);
    Label1->setText(mode == 0 ? kFeatherCaption : kFadeCaption);
}

// Decodes both streams on the first call and returns at once afterwards. A failure leaves
// fStreamsRead false, so the next call tries again. BitBtn2Click clears the flag after taking
// fFull away.
bool TForm31::ReadStreams() {
    if (fStreamsRead) return true;
    if (!ReadBitmap(ColorHalfStream.get(), fColour) || !ReadBitmap(FullLayerStream.get(), fFull)) return false;
    fStreamsRead = true;
    return true;
}

// Makes fShape hold the file chosen in the dialog, or brush1.bmp from BrushesDir when none is
// chosen or the choice is not a regular file. Returns false if the picture cannot be loaded.
bool TForm31::LoadShape() {
    TFileDialog& dialog = AlphaShapeDialog();
    std::error_code error;
    const std::string file = !dialog.FileName.empty() && std::filesystem::is_regular_file(dialog.FileName, error)
                                 ? dialog.FileName
                                 : BrushesDir + "brush1.bmp";
    // The preview asks on each change, so a picture already loaded under this name is reused.
    if (file == fShapeFile && fShape.Width() > 0) return true;
    try {
        // Loading goes into a local bitmap first: if it throws, fShape and fShapeFile still match
        // each other.
        TBitmap shape;
        LoadPictureToBitmap(shape, file, "");
        fShape.Assign(shape);
        fShapeFile = file;
        return true;
    } catch (const std::exception& e) {
        // Every slider move would ask again: the message comes once per file.
        if (fFailedShapeFile != file) {
            fFailedShapeFile = file;
            MessageDlg(e.what(), mtError, {mbOK});
        }
        return false;
    }
}

// Refreshes the value labels, fits the slider ranges to the picture, then renders. Without
// readable streams it stops after the labels.
void TForm31::UpdatePreview() {
    if (fUpdating) return;
    for (auto [slider, label] : {std::pair{Slider1, Label1b}, std::pair{Slider2, Label2b}, std::pair{Slider3, Label3b},
                                 std::pair{Slider4, Label4b}, std::pair{Slider5, Label5b}, std::pair{Slider6, Label6b}})
        label->setText(QString::number(slider->value()));
    if (!ReadStreams()) return;
    {
        // The sizes and positions reach to the colour half's own size.
        fUpdating = true;
        // Lowering a maximum can pull the value down and emit valueChanged, which would re-enter
        // this method without fUpdating. With a colour half 60 wide the maximum becomes 30, so
        // Slider2 at its start value 50 drops to 30.
        Slider2->setMaximum(fColour.Width() / 2);
        Slider3->setMaximum(fColour.Height() / 2);
        Slider4->setMaximum(fColour.Width());
        Slider5->setMaximum(fColour.Height());
        fUpdating = false;
    }
    // Read after the ranges are set, so the render gets the clamped values.
    TAlphaControls controls = Controls();
    if (controls.Mode == TAlphaMode::ShapeFromFile) {
        // A shape that cannot be read leaves the preview as it was.
        if (!LoadShape()) return;
        controls.ShapePicture = &fShape;
    }
    THourglass hourglass;
    TBitmap colour;
    // The render works on a copy, which keeps fColour as it was read for the next change.
    colour.Assign(fColour);
    RenderAlpha(colour, fFull, controls, false, kAlphaPreviewBox, &fPreview);
    Image1->setPixmap(QPixmap::fromImage(ToQImage(fPreview)));
    Image1->resize(fPreview.Width(), fPreview.Height());
    // Centres the preview in the box: one 40 pixels narrower than the box starts at x = 20.
    Image1->move((kAlphaPreviewBox.Width - fPreview.Width()) / 2, (kAlphaPreviewBox.Height - fPreview.Height()) / 2);
}

void TForm31::ComboBox1Change() {
    ArrangeControls();
    UpdatePreview();
}

void TForm31::Slider1Change(QSlider* slider) {
    if (fUpdating) return;
    slider->setToolTip(QString::number(slider->value()));
    UpdatePreview();
}

// The chosen name stays in the shared dialog, where LoadShape finds it during the update.
// Cancelling leaves the preview as it is.
void TForm31::BitBtn3Click() {
    if (UserInterface().OpenFileDialog(AlphaShapeDialog())) UpdatePreview();
}

// Applies the settings to the full layer and closes the form. The early returns, for a changed
// target, unreadable streams or an unreadable shape, leave the layer untouched and the form open.
void TForm31::BitBtn2Click() {
    if (!Target.StillCurrent() || !Target.OnLayer()) {
        MessageDlg(kTargetChangedMessage, mtWarning, {mbOK});
        return;
    }
    if (!ReadStreams()) return;
    TAlphaControls controls = Controls();
    if (controls.Mode == TAlphaMode::ShapeFromFile) {
        if (!LoadShape()) return;
        controls.ShapePicture = &fShape;
    }
    {
        THourglass hourglass;
        // The window closes after this: the layer as it was is taken over, not copied, and
        // read from its stream again should anything still need it. Its left half is the
        // colour half (the Layers window cut that from it), so it is worked on in place.
        TBitmap split;
        split.Swap(fFull);
        fStreamsRead = false;
        ApplyAlphaToSplit(split, controls);
        // The undo step comes before the save, while the layer still holds its old pixels; the new
        // ones exist so far only in split.
        SaveUndoStep(Target.Layer);
        SaveLayerBitmap(Target.Layer, split);
        SetLayerCacheState(false, Target.Layer, Target.Layer);
    }
    // The constructor accepts a null owner and the Layers window may not exist, so both are tested
    // before being refreshed.
    if (fMain) fMain->CanvasView().RedrawCanvas(true, false);
    if (Form22) Form22->ListBox1Click();
    close();
}

// Nothing has to be undone, since the previews work on the form's own bitmaps and not on the
// layer.
void TForm31::BitBtn1Click() { close(); }

// Registers the form under its class name, to be created on request. The creator returns null when
// the parent is not a TMainWindowHub.
void TCommandsArea::InitAlphaEditorCommands() {
    SetDialogCreator("TForm31", [](QWidget* parent) -> TCallbackDialog* {
        auto* owner = dynamic_cast<TMainWindowHub*>(parent);
        return owner ? new TForm31(owner) : nullptr;
    });
}
