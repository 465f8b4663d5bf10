/*
 * Works on three pairs of figures: the picture size at opening (fWidth, fHeight), the wanted size
 * in Edit1 and Edit2, and the shared PictureDpiX and PictureDpiY. Each edit handler reads one box,
 * writes the dependent boxes through SetQuietly so that no other handler starts, and then
 * refreshes the printed size. Pixels change only in BitBtn1Click, which first checks that the
 * picture is still the one measured, saves undo steps and then lets the current tab decide between
 * rescaling and a canvas change. The resolution is different: it goes into the shared values at
 * once, and BitBtn2Click puts the old ones back. The two menu handlers at the end open the dialog
 * on the matching tab.
 */
#include "commands/window/resize_form.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

#include "commands/window/dialog_target.h"
#include "editing/document.h"
#include "editing/image_layers.h"
#include "editing/layer_files.h"
#include "editing/undo_ring.h"
#include "platform/arith.h"
#include "platform/ui.h"
#include "platform/widgets/frame_buttons.h"
#include "shell/editor_state.h"
#include "shell/hourglass.h"
#include "shell/window_hub.h"
#include "commands/window/commands_area.h"
#include "shell/canvas_view.h"
#include "shell/projects_area.h"
#include "shell/screen_adjust_forms.h"
#include "shell/services/settings_store.h"
#include "shell/value_queries.h"

// A QPointer turns null by itself when the dialog is destroyed, so the menu handlers can pass it
// on without holding a dangling pointer.
QPointer<TForm28> Form28;

namespace {

// Section under which LoadSettings and SaveSettings keep their four values; changing it loses what
// users have stored.
constexpr char kSection[] = "TForm28";

// Makes a box with a fixed range. QSpinBox forces each later setValue into that range, so a
// computed figure of 12000 put into a box limited to 9000 shows 9000.
QSpinBox* SpinBox(QWidget* parent, const char* name, int min, int max) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setRange(min, max);
    return box;
}

}  // namespace

// Registers the function that builds the dialog for the name "TForm28". It has to run before
// GetDialogForm is asked for that name, which is why both menu handlers call it first. A parent
// that is not the main window hub gives null instead of a dialog, as the form needs the hub for
// its caption, projects and canvas calls.
void InstallResizeCreator() {
    SetDialogCreator("TForm28", [](QWidget* parent) -> TCallbackDialog* {
        auto* owner = dynamic_cast<TMainWindowHub*>(parent);
        return owner ? new TForm28(owner) : nullptr;
    });
}

TForm28::TForm28(TMainWindowHub* owner)
    : TCallbackDialog("TForm28", TDialogCallbacks::CloseAndShow, owner ? owner->Form() : nullptr), fOwner(owner) {
    setWindowTitle("Resize..");
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setModal(false);

    // The order of the tabs is part of the logic: index 0 is rescaling and index 1 the canvas
    // change. BitBtn1Click and the two menu handlers use these numbers directly.
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    auto* rescale = new QWidget;
    Combo_Resample = new QComboBox(rescale);
    Combo_Resample->setObjectName("Combo_Resample");
    // The position of a caption is the method number that goes to RescalePicture and into the
    // settings, so the captions must stay in the order of the method constants.
    for (const char* caption : kResizeMethodCaptions) Combo_Resample->addItem(caption);
    CheckBox_SuggestResample = new QCheckBox("Suggest Best Method", rescale);
    CheckBox_SuggestResample->setObjectName("CheckBox_SuggestResample");
    CheckBox_SuggestResample->setChecked(true);
    auto* rescaleLayout = new QVBoxLayout(rescale);
    rescaleLayout->addWidget(new QLabel("Resampling method", rescale));
    rescaleLayout->addWidget(Combo_Resample);
    rescaleLayout->addWidget(CheckBox_SuggestResample);
    rescaleLayout->addStretch();
    PageControl1->addTab(rescale, "Rescale Project");
    auto* canvas = new QWidget;
    Framebuttons1 = new TFrameButtons(canvas);
    Framebuttons1->setObjectName("Framebuttons1");
    auto* canvasLayout = new QVBoxLayout(canvas);
    canvasLayout->addWidget(new QLabel("Anchor", canvas));
    canvasLayout->addWidget(Framebuttons1, 0, Qt::AlignHCenter);
    canvasLayout->addStretch();
    PageControl1->addTab(canvas, "Change Canvas size");

    auto* screen = new QGroupBox("Screen", this);
    Edit1 = SpinBox(screen, "Edit1", 1, 9000);
    Edit2 = SpinBox(screen, "Edit2", 1, 9000);
    Edit3 = SpinBox(screen, "Edit3", 1, 10000);
    Label1 = new QLabel("%", screen);
    Label1->setObjectName("Label1");
    CheckBox1 = new QCheckBox("Keep aspect ratio", screen);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox1->setChecked(true);
    auto* screenGrid = new QGridLayout(screen);
    screenGrid->addWidget(new QLabel("Width", screen), 0, 0);
    screenGrid->addWidget(Edit1, 0, 1);
    screenGrid->addWidget(new QLabel("pixels", screen), 0, 2);
    screenGrid->addWidget(new QLabel("Height", screen), 1, 0);
    screenGrid->addWidget(Edit2, 1, 1);
    screenGrid->addWidget(new QLabel("pixels", screen), 1, 2);
    screenGrid->addWidget(Edit3, 2, 1);
    screenGrid->addWidget(Label1, 2, 2);
    screenGrid->addWidget(CheckBox1, 3, 0, 1, 3);

    auto* printed = new QGroupBox("Printed", this);
    Lab_RealSizemm = new QLabel(printed);
    Lab_RealSizemm->setObjectName("Lab_RealSizemm");
    // A QLabel has no clicked signal, so eventFilter watches it for mouse releases.
    Lab_RealSizemm->installEventFilter(this);
    CB_Unit = new QComboBox(printed);
    CB_Unit->setObjectName("CB_Unit");
    // The index in this list is the unit number used by the conversions and stored in the
    // settings; LoadSettings accepts 0 to 2 to match the three entries.
    CB_Unit->addItems({"mm", "cm", "inches"});
    button_editPrintsize = new QPushButton("Set Size..", printed);
    button_editPrintsize->setObjectName("button_editPrintsize");
    Edit4 = SpinBox(printed, "Edit4", 10, 1000);
    auto* printedGrid = new QGridLayout(printed);
    printedGrid->addWidget(Lab_RealSizemm, 0, 0, 1, 2);
    printedGrid->addWidget(CB_Unit, 1, 0);
    printedGrid->addWidget(button_editPrintsize, 1, 1);
    printedGrid->addWidget(new QLabel("Resolution (pixels/inch)", printed), 2, 0);
    printedGrid->addWidget(Edit4, 2, 1);

    BitBtn1 = new QPushButton("Apply", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton("Cancel", this);
    BitBtn2->setObjectName("BitBtn2");
    auto* right = new QVBoxLayout;
    right->addWidget(screen);
    right->addWidget(printed);
    auto* top = new QHBoxLayout;
    top->addWidget(PageControl1, 1);
    top->addLayout(right);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addLayout(buttons);

    // valueChanged also fires when code sets a value, which is why the code below fills the boxes
    // through SetQuietly. The clicked and activated signals answer to the user alone, so
    // LoadSettings can set the check box and the unit list without starting their handlers.
    connect(Edit1, qOverload<int>(&QSpinBox::valueChanged), this, [this] { Edit1Change(); });
    connect(Edit2, qOverload<int>(&QSpinBox::valueChanged), this, [this] { Edit2Change(); });
    connect(Edit3, qOverload<int>(&QSpinBox::valueChanged), this, [this] { Edit3Change(); });
    connect(Edit4, qOverload<int>(&QSpinBox::valueChanged), this, [this] { Edit4Change(); });
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
    connect(CheckBox_SuggestResample, &QCheckBox::clicked, this, [this] { SuggestMethod(); });
    connect(CB_Unit, qOverload<int>(&QComboBox::activated), this, [this] { CB_UnitChange(); });
    connect(button_editPrintsize, &QPushButton::clicked, this, &TForm28::button_editPrintsizeClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TForm28::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm28::BitBtn2Click);

    // FormCreate
    AdjustFormToScreen(this, 800, 600, false, true, false);
    // Kept for BitBtn2Click, because a change in Edit4 overwrites the shared resolution straight
    // away.
    SavedDpiX = PictureDpiX;
    SavedDpiY = PictureDpiY;
    // The project and size measured here are the base of every ratio below and the identity that
    // BitBtn1Click compares before it touches the picture.
    fProject = CurrentProject;
    fWidth = BackgroundBitmap.Width();
    fHeight = BackgroundBitmap.Height();
    SetQuietly(Edit1, fWidth);
    SetQuietly(Edit2, fHeight);
    SetQuietly(Edit3, 100);
    SetQuietly(Edit4, EffectiveDpi(PictureDpiX));
    // A starting choice for when no usable method is stored; LoadSettings must come after it to
    // replace it. The printed size is shown last because its text depends on the unit just loaded.
    Combo_Resample->setCurrentIndex(rmBilinear);
    LoadSettings();
    ShowPrintedSize();
}

// Sets a box without its valueChanged signal. Without the blocker a new width would set the
// height, whose handler would set the width again from a rounded figure, and the boxes would
// overwrite what the user is typing. Callers must therefore refresh the printed size and the
// suggestion themselves.
void TForm28::SetQuietly(QSpinBox* box, int32_t value) {
    const QSignalBlocker quiet(box);
    box->setValue(value);
}

// The button number is forced into 0 to 8, the nine anchors, before the cast, so a stored or unset
// number outside that range cannot become an invalid enum value.
TResizeAnchor TForm28::Anchor() const { return static_cast<TResizeAnchor>(std::clamp<int32_t>(Framebuttons1->Anchor, 0, 8)); }

// Each list index is checked before use, and one outside its list leaves the present choice. When
// a read throws, the values read before it stay in force and the rest keep what the constructor
// gave them.
void TForm28::LoadSettings() {
    try {
        CheckBox_SuggestResample->setChecked(RegReadBool(kSection, "SuggestResample", true));
        const int32_t method = RegReadInteger(kSection, "ResampleFilter", rmBilinear);
        if (method >= 0 && method < kResizeMethodCount) Combo_Resample->setCurrentIndex(method);
        const int32_t unit = RegReadInteger(kSection, "Units", puCm);
        if (unit >= 0 && unit < 3) CB_Unit->setCurrentIndex(unit);
        Framebuttons1->SetAnchor(RegReadInteger(kSection, "ResizeCropDirection", 2));
    } catch (const std::exception&) {
        // The design values stay.
    }
}

void TForm28::SaveSettings() {
    try {
        RegWriteBool(kSection, "SuggestResample", CheckBox_SuggestResample->isChecked());
        RegWriteInteger(kSection, "ResampleFilter", Combo_Resample->currentIndex());
        RegWriteInteger(kSection, "Units", CB_Unit->currentIndex());
        RegWriteInteger(kSection, "ResizeCropDirection", Framebuttons1->Anchor);
    } catch (const std::exception&) {
        // Not kept: the next dialog starts from its design values.
    }
}

// Picks a method from the old and new sizes while the box is ticked; otherwise the user's own
// choice stands. The leading :: is needed, since the plain name would find this member. The
// present index goes along as an argument.
void TForm28::SuggestMethod() {
    if (!CheckBox_SuggestResample->isChecked()) return;
    Combo_Resample->setCurrentIndex(
        ::SuggestMethod(fWidth, fHeight, Edit1->value(), Edit2->value(), Combo_Resample->currentIndex()));
}

void TForm28::ShowPrintedSize() {
    Lab_RealSizemm->setText(
        QString::fromStdString(PrintedSizeText(Edit1->value(), Edit2->value(), PictureDpiX, PictureDpiY, CB_Unit->currentIndex())));
}

// A typed width leads. For a picture of 800 x 600, a width of 400 gives height 600 * 400 / 800 =
// 300 and 50 percent. The height is set before ShowPrintedSize because that reads both boxes.
// Calculating in long double keeps the product from overflowing 32 bits.
void TForm28::Edit1Change() {
    if (fWidth <= 0 || fHeight <= 0) return;
    const int32_t w = Edit1->value();
    if (CheckBox1->isChecked()) SetQuietly(Edit2, Round(static_cast<long double>(fHeight) * w / fWidth));
    ShowPrintedSize();
    SetQuietly(Edit3, Round(static_cast<long double>(w) / fWidth * 100));
    SuggestMethod();
}

// The mirror of Edit1Change with the height leading. The percentage comes from the proportional
// width even when the ratio is not kept: for 800 x 600, a height of 300 gives x = 400 and 50
// percent, while the width box is written only if CheckBox1 is ticked.
void TForm28::Edit2Change() {
    if (fWidth <= 0 || fHeight <= 0) return;
    const int32_t h = Edit2->value();
    const long double x = static_cast<long double>(fWidth) * h / fHeight;
    if (CheckBox1->isChecked()) SetQuietly(Edit1, Round(x));
    ShowPrintedSize();
    SetQuietly(Edit3, Round(static_cast<long double>(Round(x)) / fWidth * 100));
    SuggestMethod();
}

// One percentage drives both sides from the size at opening, not from the boxes, so repeated
// changes do not add up rounding errors: 150 makes 1200 x 900 out of 800 x 600, and 100 returns
// exactly to 800 x 600.
void TForm28::Edit3Change() {
    const int32_t p = Edit3->value();
    if (p == 0) return;
    SetQuietly(Edit1, Round(static_cast<long double>(fWidth) * p / 100));
    SetQuietly(Edit2, Round(static_cast<long double>(fHeight) * p / 100));
    ShowPrintedSize();
    SuggestMethod();
}

void TForm28::Edit4Change() { ApplyResolution(); }

// Writes one resolution to both axes of the open project at once. The pixel counts stay as they
// are; only the printed size and the window caption follow.
void TForm28::ApplyResolution() {
    PictureDpiX = PictureDpiY = Edit4->value();
    ShowPrintedSize();
    fOwner->UpdateCaption();
}

// A single percentage describes both sides only while they share a ratio, so its box is hidden
// otherwise. The sizes already entered are not recalculated here.
void TForm28::CheckBox1Click() {
    const bool keep = CheckBox1->isChecked();
    Edit3->setVisible(keep);
    Label1->setVisible(keep);
}

void TForm28::CB_UnitChange() { ShowPrintedSize(); }

// Makes a click on the printed size work like the "Set Size.." button. Returning true ends the
// handling of that release; other events go on to the base class.
bool TForm28::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Lab_RealSizemm && event->type() == QEvent::MouseButtonRelease) {
        button_editPrintsizeClick();
        return true;
    }
    return TCallbackDialog::eventFilter(watched, event);
}

// Turns the boxes into lengths, lets the user edit them and converts the answer back to pixels
// with the current resolution. Nothing changes if the query is cancelled.
void TForm28::button_editPrintsizeClick() {
    const int32_t unit = CB_Unit->currentIndex();
    // Rounds to two decimals for the query, so 12.3456 is offered as 12.35.
    const auto shown = [](double v) { return std::round(v * 100.0) / 100.0; };
    TInputQueryOptions width, height;
    for (TInputQueryOptions* o : {&width, &height}) {
        o->Caption = "Enter Print size: ";
        o->MinValue = 0.01;
        // The upper limit depends on the unit: 1000 for millimetres, 100 for centimetres and
        // inches.
        o->MaxValue = unit == puMm ? 1000 : 100;
        o->Increment = 0.1;
    }
    width.Prompt = "Width";
    height.Prompt = "Height";
    width.Value = shown(PixelsToUnit(Edit1->value(), PictureDpiX, unit));
    height.Value = shown(PixelsToUnit(Edit2->value(), PictureDpiY, unit));
    if (!InputLinkedValuesQuery(width, height, false, 1)) return;
    // The clamp keeps a tiny length that converts to 0 pixels at 1. As the boxes are set quietly,
    // the refreshes that their handlers would do follow here by hand.
    SetQuietly(Edit1, std::clamp(UnitToPixels(width.Value, PictureDpiX, unit), 1, 9000));
    SetQuietly(Edit2, std::clamp(UnitToPixels(height.Value, PictureDpiY, unit), 1, 9000));
    ShowPrintedSize();
    if (CheckBox1->isChecked() && fWidth > 0) SetQuietly(Edit3, Round(static_cast<long double>(Edit1->value()) / fWidth * 100));
    SuggestMethod();
}

// Carries out the change. After the warning about another target the dialog stays open with its
// figures.
void TForm28::BitBtn1Click() {
    // The sizes were taken from the project current at opening: another project, or a
    // picture that changed size since, would be resized to the wrong figures.
    if (!PictureLoaded || CurrentProject != fProject || BackgroundBitmap.Width() != fWidth ||
        BackgroundBitmap.Height() != fHeight) {
        MessageDlg(kTargetChangedMessage, mtWarning, {mbOK});
        return;
    }
    const int32_t W = Edit1->value(), H = Edit2->value();
    // An unchanged size needs no undo step and no redraw; a resolution already entered stays in
    // force.
    if (W == fWidth && H == fHeight) {
        close();
        return;
    }
    // Taken from the size at opening, because the picture itself has its new size by the time the
    // layers are scaled.
    const double sx = static_cast<double>(W) / fWidth, sy = static_cast<double>(H) / fHeight;
    {
        // The inner block ends the hourglass before the question about the layers appears.
        THourglass hourglass;
        // The undo step for the background must be saved while its old pixels are still there.
        SaveUndoStep(0);
        if (PageControl1->currentIndex() == 1) {
            int32_t dx = 0, dy = 0;
            // The shift is worked out from the same sizes and anchor as the canvas change, so
            // picture and layers move by the same dx and dy.
            CanvasShift(fWidth, fHeight, W, H, Anchor(), dx, dy);
            ResizeCanvas(BackgroundBitmap, W, H, Anchor());
            // The layers stay on the picture they belong to.
            for (int32_t i = 1; i <= LayerCount; ++i) {
                LayerX[i] += dx;
                LayerY[i] += dy;
            }
            for (int32_t i = 1; i <= TextLayerCount; ++i) {
                TextLayerX[i] += dx;
                TextLayerY[i] += dy;
            }
        } else {
            RescalePicture(BackgroundBitmap, W, H, Combo_Resample->currentIndex());
        }
    }
    // Asked only after a rescale. With No, the image layers keep their size and position on the
    // rescaled picture.
    if (PageControl1->currentIndex() == 0 && LayerCount > 0 &&
        MessageDlg("This Project contains Layers, do you want to resize all layers accordingly too?", mtConfirmation,
                   {mbYes, mbNo}) == mrYes) {
        THourglass hourglass;
        for (int32_t i = 1; i <= LayerCount; ++i) {
            SaveUndoStep(i);
            // Sizes and positions use the same ratios: from 800 to 1200 pixels sx is 1.5, so a
            // layer 200 wide at x 100 becomes 300 wide at x 150. The lower limit of 1 matters when
            // shrinking, where a width of 1 times 0.25 would round to 0.
            ResizeLayerBitmap(i, std::max(1, Round(LayerWidth[i] * sx)), std::max(1, Round(LayerHeight[i] * sy)), true);
            LayerX[i] = Round(LayerX[i] * sx);
            LayerY[i] = Round(LayerY[i] * sy);
        }
    }
    // Cache state and geometry are renewed before the redraw, as they still belong to the old
    // size. The view is then centred on the middle of the resized picture at the present zoom.
    SetLayerCacheState(false, 0, 0);
    fOwner->ProjectsArea().InitPictureGeometry();
    fOwner->CanvasView().RedrawCanvas(true, false);
    fOwner->CanvasView().ZoomCenteredOn(BackgroundBitmap.Width() / 2, BackgroundBitmap.Height() / 2, ZoomFactor, 0);
    close();
}

// Sizes live only in the boxes until Apply, so the resolution is all that has to be put back.
void TForm28::BitBtn2Click() {
    PictureDpiX = SavedDpiX;
    PictureDpiY = SavedDpiY;
    fOwner->UpdateCaption();
    close();
}

// Apply and Cancel both end in close(), so the settings are saved here in one place. The flag
// limits that to the first close event this dialog receives.
void TForm28::closeEvent(QCloseEvent* event) {
    if (!fSettingsSaved) {
        fSettingsSaved = true;
        SaveSettings();
    }
    TCallbackDialog::closeEvent(event);
}

// Opens the dialog for rescaling, or brings a window that is already open to the front, which
// raise() is needed for as the dialog is not modal. A failed creation leaves Form28 null and ends
// the call.
void TCommandsArea::Modifica1Click() {
    if (!PictureLoaded) return;
    InstallResizeCreator();
    Form28 = qobject_cast<TForm28*>(GetDialogForm(Form28, "TForm28"));
    if (!Form28) return;
    Form28->PageControl1->setCurrentIndex(0);
    Form28->show();
    Form28->raise();
}

// The same path as Modifica1Click but on the canvas tab. The tab is only a starting point: Apply
// looks at the one showing when it is pressed.
void TCommandsArea::ResizeCanvas1Click() {
    if (!PictureLoaded) return;
    InstallResizeCreator();
    Form28 = qobject_cast<TForm28*>(GetDialogForm(Form28, "TForm28"));
    if (!Form28) return;
    Form28->PageControl1->setCurrentIndex(1);
    Form28->show();
    Form28->raise();
}
