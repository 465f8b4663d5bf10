/*
 * Lets the user choose a size and resolution, makes a picture from them and hands it to the import
 * area as a new project. The controls are the only store of the choice: Request() reads them when
 * OK is clicked, and settings kept between dialogs are read in FormShow and written in FormClose.
 * Sizes are held in the selected unit, so LastPixelsPerUnit must match the numbers in the size
 * boxes before a unit change is converted. Setting a combo box from code does not run its handler,
 * so limits and visibility are then updated by explicit calls.
 */
#include "commands/window/new_picture_form.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <new>

#include "commands/window/filter_dialog.h"
#include "platform/screen_info.h"
#include "platform/ui.h"
#include "platform/vcl_bitmap.h"
#include "shell/editor_state.h"
#include "shell/window_hub.h"
#include "commands/window/commands_area.h"
#include "shell/import_area.h"
#include "shell/screen_adjust_forms.h"
#include "shell/services/settings_store.h"

// Empties itself when the dialog is destroyed, so a later click never meets a dangling pointer.
QPointer<TForm19> Form19;

namespace {

// FormShow reads and FormClose writes under this section; the keys in both must stay the same or a
// saved choice is lost.
constexpr char kSection[] = "NewPicture_form";

}  // namespace

// A parent that is not the main window hub gives no dialog, because BitBtn1Click uses fOwner
// without a null check.
void InstallNewPictureCreator() {
    SetDialogCreator("TForm19", [](QWidget* parent) -> TCallbackDialog* {
        auto* owner = dynamic_cast<TMainWindowHub*>(parent);
        return owner ? new TForm19(owner) : nullptr;
    });
}

TForm19::TForm19(TMainWindowHub* owner)
    : TCallbackDialog("TForm19", TDialogCallbacks::CloseOnly, owner ? owner->Form() : nullptr), fOwner(owner) {
    setWindowTitle("New Picture");
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setModal(false);

    Preference_RadioGroup = new TRadioGroup("", {"    Custom Format", "    Predefined Format"}, this);
    Preference_RadioGroup->setObjectName("Preference_RadioGroup");
    // Set before OnClick is assigned, so this line cannot run the handler while the controls it
    // touches are still unmade.
    Preference_RadioGroup->SetItemIndex(0);
    Preference_RadioGroup->OnClick = [this] { Preference_RadioGroupClick(); };

    const auto sizeBox = [this](const char* name, double value) {
        auto* box = new QDoubleSpinBox(this);
        box->setObjectName(name);
        box->setDecimals(2);
        box->setSingleStep(1);
        // The range comes before the value: a new QDoubleSpinBox ends at 99.99 and would clip 800.
        // SetUnitLimits replaces these limits once a unit is applied.
        box->setRange(1, 9000);
        box->setValue(value);
        return box;
    };
    Width_SpinEdit = sizeBox("Width_SpinEdit", 800);
    Height_Spinedit = sizeBox("Height_Spinedit", 600);
    const auto label = [this](const char* name, const char* text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        return l;
    };
    Label_Width = label("Label_Width", "Width");
    Label_Height = label("Label_Height", "Height");
    Label1 = label("Label1", "pixels");
    Label2 = label("Label2", "pixels");
    Label_Units = label("Label_Units", "Units");
    Label_PickFormat = label("Label_PickFormat", "Choose Format:");
    DPILabel = label("DPILabel", "Dpi");

    Units_ComboBox = new QComboBox(this);
    Units_ComboBox->setObjectName("Units_ComboBox");
    // The item index is the unit number passed to the conversion functions and saved as
    // "unitlength", so the order of these entries matters.
    Units_ComboBox->addItems({"Pixels", "Cm", "Inch", "mm"});
    Units_ComboBox->setCurrentIndex(0);
    DPISpinEdit = new QSpinBox(this);
    DPISpinEdit->setObjectName("DPISpinEdit");
    DPISpinEdit->setRange(10, 600);
    DPISpinEdit->setValue(150);
    Formats_ComboBox = new QComboBox(this);
    Formats_ComboBox->setObjectName("Formats_ComboBox");
    // Items follow the table's order, since the request and the saved setting carry only the
    // index.
    for (const TNewPictureFormat& f : kNewPictureFormats) Formats_ComboBox->addItem(f.Caption);
    Formats_ComboBox->setCurrentIndex(0);

    BitBtn1 = new QPushButton("OK", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton("Cancel", this);
    BitBtn2->setObjectName("BitBtn2");

    auto* grid = new QGridLayout(this);
    grid->addWidget(Preference_RadioGroup, 0, 0, 1, 4);
    grid->addWidget(Label_Width, 1, 0);
    grid->addWidget(Width_SpinEdit, 1, 1);
    grid->addWidget(Label1, 1, 2);
    grid->addWidget(Label_Height, 2, 0);
    grid->addWidget(Height_Spinedit, 2, 1);
    grid->addWidget(Label2, 2, 2);
    grid->addWidget(Label_Units, 3, 0);
    grid->addWidget(Units_ComboBox, 3, 1);
    grid->addWidget(Label_PickFormat, 4, 0);
    grid->addWidget(Formats_ComboBox, 4, 1, 1, 3);
    grid->addWidget(DPILabel, 5, 0);
    grid->addWidget(DPISpinEdit, 5, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    grid->addLayout(buttons, 6, 0, 1, 4);

    // Only the user's choices run the handlers; the dialog's own settings do not.
    connect(Units_ComboBox, qOverload<int>(&QComboBox::activated), this, [this] { Units_ComboBoxClick(); });
    connect(Formats_ComboBox, qOverload<int>(&QComboBox::activated), this, [this] { Formats_ComboBoxChange(); });
    connect(BitBtn1, &QPushButton::clicked, this, &TForm19::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm19::BitBtn2Click);

    AdjustFormToScreen(this, 800, 600, false, true, false);
    // Without a picture (or one from the screen) there is no resolution: the design value.
    NewPictureDpi = PictureDpiX >= 10 ? PictureDpiX : 150;
    Preference_RadioGroupClick();
}

// Uses the remembered resolution, not the one in the box; the two can differ until the next unit
// change copies the box over.
double TForm19::PixelsPerUnit() const { return NewPicturePixelsPerUnit(Units_ComboBox->currentIndex(), NewPictureDpi); }

void TForm19::UpdateDpiVisibility() {
    const bool visible = NewPictureDpiVisible(Preference_RadioGroup->ItemIndex() == 1, Units_ComboBox->currentIndex(),
                                              Formats_ComboBox->currentIndex());
    DPISpinEdit->setVisible(visible);
    DPILabel->setVisible(visible);
}

TNewPictureRequest TForm19::Request() const {
    TNewPictureRequest r;
    r.Predefined = Preference_RadioGroup->ItemIndex() == 1;
    r.Width = Width_SpinEdit->value();
    r.Height = Height_Spinedit->value();
    r.Unit = Units_ComboBox->currentIndex();
    r.Format = Formats_ComboBox->currentIndex();
    r.DpiBox = DPISpinEdit->value();
    return r;
}

void TForm19::showEvent(QShowEvent* event) {
    TCallbackDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore after minimizing;
    // loading the settings then would overwrite what the user has typed.
    if (!event->spontaneous()) FormShow();
}

void TForm19::FormShow() {
    // The fraction is dropped and the box clips to 10..600, so 96.5 shows as 96.
    DPISpinEdit->setValue(static_cast<int>(NewPictureDpi));
    // Unreadable settings leave the controls as they are.
    try {
        Preference_RadioGroup->SetItemIndex(RegReadInteger(kSection, "Format", Preference_RadioGroup->ItemIndex()) == 1 ? 1 : 0);
        Preference_RadioGroupClick();
        const int32_t unit = RegReadInteger(kSection, "unitlength", Units_ComboBox->currentIndex());
        // A saved index outside the list is ignored and the present unit stays.
        if (unit >= 0 && unit < Units_ComboBox->count()) Units_ComboBox->setCurrentIndex(unit);
        // The limits must be those of the restored unit before the sizes go in, or the old unit's
        // range could clip them.
        SetUnitLimits(Units_ComboBox->currentIndex());
        Width_SpinEdit->setValue(RegReadFloat(kSection, "width_f", Width_SpinEdit->value()));
        Height_Spinedit->setValue(RegReadFloat(kSection, "height_f", Height_Spinedit->value()));
        // Marks the restored sizes as being in the restored unit. Without it the initial factor of
        // 1 would make the next call take 10 Cm for 10 pixels.
        LastPixelsPerUnit = PixelsPerUnit();
        Units_ComboBoxClick();
        const int32_t format = RegReadInteger(kSection, "custom_fmt_idx", Formats_ComboBox->currentIndex());
        if (format >= 0 && format < Formats_ComboBox->count()) Formats_ComboBox->setCurrentIndex(format);
        // Comes after the conversion above, which therefore runs at the resolution set at the top
        // and not at the saved one.
        DPISpinEdit->setValue(RegReadInteger(kSection, "dpi", DPISpinEdit->value()));
        if (Preference_RadioGroup->ItemIndex() == 1) Formats_ComboBoxChange();
    } catch (const std::exception&) {
        // The dialog opens with what it has.
    }
    UpdateDpiVisibility();
}

void TForm19::Preference_RadioGroupClick() {
    // Any index other than 1 counts as custom, including no selection.
    const bool custom = Preference_RadioGroup->ItemIndex() != 1;
    // The casts give the braced list a single element type, which the loop needs.
    for (QWidget* w : {static_cast<QWidget*>(Width_SpinEdit), static_cast<QWidget*>(Height_Spinedit),
                       static_cast<QWidget*>(Label1), static_cast<QWidget*>(Label2), static_cast<QWidget*>(Label_Width),
                       static_cast<QWidget*>(Label_Height), static_cast<QWidget*>(Units_ComboBox),
                       static_cast<QWidget*>(Label_Units)})
        w->setVisible(custom);
    Formats_ComboBox->setVisible(!custom);
    Label_PickFormat->setVisible(!custom);
    if (!custom) Formats_ComboBoxChange();
    UpdateDpiVisibility();
}

void TForm19::Formats_ComboBoxChange() { UpdateDpiVisibility(); }

// setRange clips the present value at once, so callers either read the sizes beforehand or set
// them afterwards.
void TForm19::SetUnitLimits(int32_t unit) {
    const TNewPictureUnitInfo& info = NewPictureUnitInfo(unit);
    for (QLabel* l : {Label1, Label2}) l->setText(info.Name);
    for (QDoubleSpinBox* box : {Width_SpinEdit, Height_Spinedit}) box->setRange(info.Minimum, info.Maximum);
}

void TForm19::Units_ComboBoxClick() {
    // The sizes keep their pixel size: taken in pixels at the resolution they were last
    // converted with, and shown in the new unit at the resolution in the box now, so a
    // resolution typed between two unit changes counts. They are converted before the new
    // limits apply, so that a limit of the new unit never clips the size in the old one.
    const int32_t unit = Units_ComboBox->currentIndex();
    // For example, 600 pixels changed to Inch at 150 dpi have a last factor of 1 and p of 150,
    // giving 4. With 300 then typed, a change back to Pixels takes 4 x 150 and gives 600 again.
    const double p = NewPicturePixelsPerUnit(unit, DPISpinEdit->value());
    const double width = ConvertNewPictureValue(Width_SpinEdit->value(), LastPixelsPerUnit, p, unit);
    const double height = ConvertNewPictureValue(Height_Spinedit->value(), LastPixelsPerUnit, p, unit);
    SetUnitLimits(unit);
    Width_SpinEdit->setValue(width);
    Height_Spinedit->setValue(height);
    // Records the factor the boxes now hold; the next unit change starts from it.
    LastPixelsPerUnit = p;
    NewPictureDpi = DPISpinEdit->value();
    UpdateDpiVisibility();
}

// Each failure returns with the dialog still open and its entries intact, so the user can choose a
// smaller size and try again.
void TForm19::BitBtn1Click() {
    const TNewPictureRequest request = Request();
    const TNewPictureSize size = NewPictureSize(request, ScreenPixelsPerInch().X);
    // The picture is made before the open project is parked: a size this computer cannot
    // hold leaves everything as it was.
    if (!NewPictureSizeAcceptable(size)) {
        MessageDlg("A picture of " + std::to_string(size.Width) + " X " + std::to_string(size.Height) +
                       " pixels is too large for the memory of this computer.",
                   mtError, {mbOK});
        return;
    }
    TBitmap bitmap;
    // A size that passed the check can still fail to allocate; other exceptions are not caught
    // here.
    try {
        MakeNewPicture(bitmap, request, size);
    } catch (const std::bad_alloc&) {
        MessageDlg("Not enough memory for a picture of " + std::to_string(size.Width) + " X " +
                       std::to_string(size.Height) + " pixels.",
                   mtError, {mbOK});
        return;
    }
    NewPictureDpi = size.Dpi;
    // The dialog closes only when the import reports success.
    if (!fOwner->ImportArea().ImportPicture(bitmap, "newimage", size.Dpi)) return;
    close();
}

void TForm19::BitBtn2Click() { close(); }

void TForm19::closeEvent(QCloseEvent* event) {
    // OK and Cancel both arrive here through close(), so a cancelled dialog also keeps its entries
    // for next time.
    FormClose();
    TCallbackDialog::closeEvent(event);
}

void TForm19::FormClose() {
    if (fSettingsWritten) return;
    // Set before writing, so a failed write is not tried again and one dialog object writes at
    // most once.
    fSettingsWritten = true;
    try {
        RegWriteInteger(kSection, "Format", Preference_RadioGroup->ItemIndex());
        // The sizes are stored in the unit saved below, not in pixels: 10 with unit 1 means 10 Cm,
        // with unit 0 it means 10 pixels.
        RegWriteFloat(kSection, "width_f", Width_SpinEdit->value());
        RegWriteFloat(kSection, "height_f", Height_Spinedit->value());
        RegWriteInteger(kSection, "unitlength", Units_ComboBox->currentIndex());
        RegWriteInteger(kSection, "custom_fmt_idx", Formats_ComboBox->currentIndex());
        RegWriteInteger(kSection, "dpi", DPISpinEdit->value());
    } catch (const std::exception&) {
        // Not kept: the next dialog starts from its design values.
    }
}

void TCommandsArea::NewPicture1Click() {
    InstallNewPictureCreator();
    Form19 = qobject_cast<TForm19*>(GetDialogForm(Form19, "TForm19"));
    if (!Form19) return;
    // An already visible dialog gets no new show event, so its entries stay and it is only raised.
    Form19->show();
    Form19->raise();
}
