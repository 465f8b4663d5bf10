/*
 * Builds the option dialogs for batch saving, resizing, cropping and drop shadows, and shows each
 * through one common routine. A dialog fills its controls from stored settings when it is
 * constructed, and its answers go back to the settings store when it is accepted, or, for the drop
 * shadow, whenever it closes. The resize and crop dialogs share one class that keeps its values in
 * Options and copies them to and from the controls, with fUpdating stopping the change handlers
 * during a refresh. The Show functions go through the user interface seam: either the form itself
 * runs, or a list of values is answered without it and then played into the controls, ending in
 * the Ok handler. That list is positional, so the code that builds it and the code that applies it
 * must change together.
 */
#include "batch/window/batch_option_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <memory>

#include "platform/arith.h"
#include "platform/ui.h"
#include "platform/widgets/frame_buttons.h"
#include "shell/screen_adjust_forms.h"
#include "shell/services/settings_store.h"
#include "shell/services/utility_routines.h"

namespace fs = std::filesystem;

namespace {

// Reads the bytes as UTF-8, as QString::fromStdString does, and toStdString reverses it when a
// control is read.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// The position in this list is what gets stored as extension_ix, and the code tests index 1 to
// recognise JPG. Reordering or inserting entries would change the meaning of saved settings, the
// JPG test and the 0 to 6 limits used further down.
constexpr const char* kFormats[] = {"BMP", "JPG", "GIF", "PNG", "TIF", "PCX", "original"};
// The folder first proposed: the person's pictures folder, else their home; never the root,
// where a person may not write.
std::string ProposedOutputFolder() {
    // The first location that exists as a folder wins. A pictures path that is configured but
    // missing on disk falls through to the home folder.
    for (const auto where : {QStandardPaths::PicturesLocation, QStandardPaths::HomeLocation}) {
        const std::string folder = QStandardPaths::writableLocation(where).toStdString();
        // With an error_code the check reports an unreadable path as false instead of throwing.
        std::error_code ec;
        if (!folder.empty() && fs::is_directory(folder, ec)) return AddTrailingBackslash(folder);
    }
    return "/";
}

// Nine entries, matching the 0 to 8 limits used when the index is loaded or queried; index 2,
// "00", is the one preselected.
constexpr const char* kNumerations[] = {"No Null", "0",      "00",      "000",     "0000",
                                        "00000",   "000000", "0000000", "00000000"};
// The combo index is handed to Options.ChangeUnit and set from Options.Unit, so this order has to
// agree with the unit numbers, pixels being the one that needs no DPI.
constexpr const char* kUnits[] = {"pix.", "cm", "mm", "inch"};

void Prepare(QDialog* d, const char* name, const char* caption) {
    d->setObjectName(name);
    d->setWindowTitle(caption);
    d->setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

}  // namespace

// ---- save options ----

TBatchSaveDLG::TBatchSaveDLG(QWidget* parent) : QDialog(parent) {
    Prepare(this, "BatchSaveDLG", "Batch Save Options");
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setMinimumWidth(360);
    // The proposed folder is put in before the settings are read, because LoadSettings passes the
    // text already in the box as its fallback.
    DirectoryEdit1 = new QLineEdit(Q(ProposedOutputFolder()), this);
    DirectoryEdit1->setObjectName("DirectoryEdit1");
    // Typing is blocked, so a person changes the folder through SpeedButton1Click, which adds the
    // trailing separator and refreshes the preview.
    DirectoryEdit1->setReadOnly(true);
    DirectoryEdit1->setToolTip("Choose the folder where you want to save the files");
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName("SpeedButton1");
    SpeedButton1->setText("..");
    Checkbox_KeepOriginalNames = new QCheckBox("Keep Original Names", this);
    Checkbox_KeepOriginalNames->setObjectName("Checkbox_KeepOriginalNames");
    CheckBox_Overwrite = new QCheckBox("Overwrite Originals!", this);
    CheckBox_Overwrite->setObjectName("CheckBox_Overwrite");
    CheckBox_Overwrite->setToolTip("If originals are found in the same folder they will be overwritten");
    CBExtension = new QComboBox(this);
    CBExtension->setObjectName("CBExtension");
    for (const char* f : kFormats) CBExtension->addItem(f);
    Panel_Quality = new QWidget(this);
    Slider_Quality = new QSlider(Qt::Horizontal, Panel_Quality);
    Slider_Quality->setObjectName("Slider_Quality");
    Slider_Quality->setRange(1, 100);
    Slider_Quality->setValue(100);
    auto* quality = new QHBoxLayout(Panel_Quality);
    quality->setContentsMargins(0, 0, 0, 0);
    quality->addWidget(new QLabel("Quality", Panel_Quality));
    quality->addWidget(Slider_Quality, 1);
    GroupBox_FileName = new QGroupBox("Automatic Rename", this);
    GroupBox_FileName->setObjectName("GroupBox_FileName");
    FileNameEdit = new QLineEdit("Pic", GroupBox_FileName);
    FileNameEdit->setObjectName("FileNameEdit");
    FileNameEdit->setToolTip("This is the fixed part of the name of the files");
    CB_NumerationFormat = new QComboBox(GroupBox_FileName);
    CB_NumerationFormat->setObjectName("CB_NumerationFormat");
    for (const char* n : kNumerations) CB_NumerationFormat->addItem(n);
    CB_NumerationFormat->setCurrentIndex(2);
    CB_NumerationFormat->setToolTip("Format of the numeration");
    SpinEdit_StartFrom = new QSpinBox(GroupBox_FileName);
    SpinEdit_StartFrom->setObjectName("SpinEdit_StartFrom");
    SpinEdit_StartFrom->setRange(1, 100000);
    SpinEdit_StartFrom->setValue(1);
    SpinEdit_StartFrom->setToolTip("Set the first file numeration");
    auto* names = new QFormLayout(GroupBox_FileName);
    names->addRow("Name:", FileNameEdit);
    names->addRow("Numeration:", CB_NumerationFormat);
    names->addRow("Start from:", SpinEdit_StartFrom);
    BitBtn1 = new QPushButton("Ok", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    auto* folder = new QHBoxLayout;
    folder->addWidget(new QLabel("Output Folder:", this));
    folder->addWidget(DirectoryEdit1, 1);
    folder->addWidget(SpeedButton1);
    layout->addLayout(folder);
    layout->addWidget(Checkbox_KeepOriginalNames);
    layout->addWidget(CheckBox_Overwrite);
    auto* format = new QHBoxLayout;
    format->addWidget(new QLabel("Save as:", this));
    format->addWidget(CBExtension);
    format->addWidget(Panel_Quality, 1);
    layout->addLayout(format);
    layout->addWidget(GroupBox_FileName);
    layout->addWidget(BitBtn1, 0, Qt::AlignRight);

    // The handlers are attached before LoadSettings runs, so values loaded into the controls
    // already refresh the preview and tooltip through the normal signals.
    connect(BitBtn1, &QPushButton::clicked, this, &TBatchSaveDLG::BitBtn1Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &TBatchSaveDLG::SpeedButton1Click);
    connect(Checkbox_KeepOriginalNames, &QCheckBox::toggled, this, &TBatchSaveDLG::Checkbox_KeepOriginalNamesClick);
    connect(FileNameEdit, &QLineEdit::textChanged, this, &TBatchSaveDLG::UpdatePreview);
    connect(CBExtension, &QComboBox::currentIndexChanged, this, &TBatchSaveDLG::CBExtensionChange);
    connect(CB_NumerationFormat, &QComboBox::currentIndexChanged, this, &TBatchSaveDLG::CBExtensionChange);
    connect(Slider_Quality, &QSlider::valueChanged, this, &TBatchSaveDLG::Slider_QualityChange);

    AdjustFormToScreen(this, 800, 600, false, true, false);
    // Makes the browse button a square whose side is the preferred height of the folder box.
    SpeedButton1->setFixedSize(DirectoryEdit1->sizeHint().height(), DirectoryEdit1->sizeHint().height());
    LoadSettings();
    // Called by hand because toggled fires only on a change: if the box loads unchecked, as it was
    // created, no signal would come to set which controls are enabled.
    Checkbox_KeepOriginalNamesClick();
    FormShow();
}

TBatchSaveDLG::~TBatchSaveDLG() = default;

void TBatchSaveDLG::LoadSettings() {
    const std::string s = kBatchSaveSection;
    // Nothing is read until SaveSettings has written this mark once. After that each read offers
    // the control's present value as its fallback.
    if (RegReadInteger(s, "Reg_Initialized", 0) == 1) {
        std::string folder, extension, name;
        RegReadString(s, "directory", DirectoryEdit1->text().toStdString(), folder);
        DirectoryEdit1->setText(Q(folder));
        Checkbox_KeepOriginalNames->setChecked(
            RegReadInteger(s, "KeepOriginalNames", Checkbox_KeepOriginalNames->isChecked() ? 1 : 0) != 0);
        // A stored index outside the list is pulled to the nearest end: 9 becomes 6, "original",
        // and -1 becomes 0, "BMP".
        CBExtension->setCurrentIndex(std::clamp(RegReadInteger(s, "extension_ix", CBExtension->currentIndex()), 0, 6));
        CheckBox_Overwrite->setChecked(RegReadInteger(s, "Overwrite_Existing", CheckBox_Overwrite->isChecked() ? 1 : 0) != 0);
        RegReadString(s, "filename", FileNameEdit->text().toStdString(), name);
        FileNameEdit->setText(Q(name));
        CB_NumerationFormat->setCurrentIndex(
            std::clamp(RegReadInteger(s, "NumerationFormat", CB_NumerationFormat->currentIndex()), 0, 8));
        // The spin box limits the value to its own range, so a stored 0 ends up as 1. The quality
        // slider does the same with 1 to 100.
        SpinEdit_StartFrom->setValue(RegReadInteger(s, "StartNumeration", SpinEdit_StartFrom->value()));
        Slider_Quality->setValue(RegReadInteger(s, "PicQuality", Slider_Quality->value()));
    }
    // Stands outside the condition because the tooltip is also needed on a first run, and
    // valueChanged stays silent when the loaded quality equals the 100 already set.
    Slider_QualityChange();
}

// Writes what the controls hold, including those that are disabled at the moment, so a rename
// pattern survives a run that keeps the original names. The extension is stored both as text and
// as index; LoadSettings reads back the index.
void TBatchSaveDLG::SaveSettings() {
    const std::string s = kBatchSaveSection;
    RegWriteInteger(s, "Reg_Initialized", 1);
    RegWriteString(s, "directory", AddTrailingBackslash(DirectoryEdit1->text().toStdString()));
    RegWriteInteger(s, "KeepOriginalNames", Checkbox_KeepOriginalNames->isChecked() ? 1 : 0);
    RegWriteString(s, "extension", CBExtension->currentText().toStdString());
    RegWriteInteger(s, "extension_ix", CBExtension->currentIndex());
    RegWriteInteger(s, "Overwrite_Existing", CheckBox_Overwrite->isChecked() ? 1 : 0);
    RegWriteString(s, "filename", FileNameEdit->text().toStdString());
    RegWriteInteger(s, "NumerationFormat", CB_NumerationFormat->currentIndex());
    RegWriteInteger(s, "StartNumeration", SpinEdit_StartFrom->value());
    RegWriteInteger(s, "PicQuality", Slider_Quality->value());
}

// Shows an example output path built from the current controls. The label gets it shortened in the
// middle to fit its width, which keeps the start of the folder and the end of the file name
// visible, and the tooltip carries the full path.
void TBatchSaveDLG::UpdatePreview() {
    const std::string path = BatchSavePreview(DirectoryEdit1->text().toStdString(), Checkbox_KeepOriginalNames->isChecked(),
                                              FileNameEdit->text().toStdString(), CBExtension->currentText().toStdString());
    Label1->setText(QFontMetrics(Label1->font()).elidedText(Q(path), Qt::ElideMiddle, Label1->width()));
    Label1->setToolTip(Q(path));
}

void TBatchSaveDLG::FormShow() {
    UpdatePreview();
    CB_NumerationFormat->setCurrentIndex(2);
    // Index 1 is JPG, the one format for which the quality slider is shown.
    Panel_Quality->setVisible(CBExtension->currentIndex() == 1);
}

// Accepts only when the output folder exists. Otherwise the dialog stays open with nothing saved,
// and its result stays short of Accepted, which ShowThroughSeam relies on when the handler runs
// without the form being shown.
void TBatchSaveDLG::BitBtn1Click() {
    std::error_code ec;
    const std::string folder = DirectoryEdit1->text().toStdString();
    if (folder.empty() || !fs::is_directory(fs::path(folder), ec)) {
        MessageDlg("directory doesnt exist", mtInformation, {mbOK});
        return;
    }
    SaveSettings();
    accept();
}

void TBatchSaveDLG::SpeedButton1Click() {
    std::string folder = DirectoryEdit1->text().toStdString();
    // The folder variable goes in as the starting point and comes back as the choice; on cancel
    // the box is left as it was.
    if (!UserInterface().FolderDialog(folder, "Output Folder:")) return;
    DirectoryEdit1->setText(Q(AddTrailingBackslash(folder)));
    UpdatePreview();
}

// Keeping the names and renaming exclude each other: the rename group is usable only when names
// are not kept, and overwriting can be chosen only when they are.
void TBatchSaveDLG::Checkbox_KeepOriginalNamesClick() {
    const bool keep = Checkbox_KeepOriginalNames->isChecked();
    GroupBox_FileName->setEnabled(!keep);
    CheckBox_Overwrite->setEnabled(keep);
    UpdatePreview();
}

// Serves both the format and the numeration combos, so a change in either one redraws the preview
// and rechecks whether the quality slider belongs on screen.
void TBatchSaveDLG::CBExtensionChange() {
    UpdatePreview();
    Panel_Quality->setVisible(CBExtension->currentIndex() == 1);
}

void TBatchSaveDLG::Slider_QualityChange() { Slider_Quality->setToolTip(QString::number(Slider_Quality->value())); }

// ---- resize and crop options ----

TBatchLengthDLG::TBatchLengthDLG(bool crop, QWidget* parent) : QDialog(parent) {
    // Has to come first: Section() picks the settings section from this flag and ShowValues picks
    // the panels to show by it.
    Options.Crop = crop;
    Prepare(this, crop ? "BatchCropDLG" : "BatchResizeDLG", crop ? "Batch Crop Options" : "Batch Resize Options");
    auto* layout = new QVBoxLayout(this);
    // Only one of the two mode selectors is made, radio buttons for resizing or tabs for cropping.
    // The other pointer is tested for null wherever both kinds of dialog share code.
    if (!crop) {
        auto* box = new QGroupBox("Resize Method", this);
        auto* row = new QHBoxLayout(box);
        RadioGroup_Mode = new QButtonGroup(this);
        // The ids run from 0 to 3 in the order of the captions and are used directly as
        // Options.Mode, so "Fixed Size" is mode 1.
        int id = 0;
        for (const char* m : {"Percentage", "Fixed Size", "Fit", "Fit and Fill"}) {
            auto* r = new QRadioButton(m, box);
            RadioGroup_Mode->addButton(r, id++);
            row->addWidget(r);
        }
        layout->addWidget(box);
        // idClicked comes from a click, not from setChecked, so ShowValues can select a button
        // without starting a mode change.
        connect(RadioGroup_Mode, &QButtonGroup::idClicked, this, &TBatchLengthDLG::ModeChange);
    } else {
        PageControl1 = new QTabBar(this);
        PageControl1->setObjectName("PageControl1");
        for (const char* t : {"Percent", "Fixed Size", "Fixed Margins"}) PageControl1->addTab(t);
        layout->addWidget(PageControl1);
        // Connected after the tabs are added, since adding the first tab makes it current and
        // emits the signal, at a time when the controls ModeChange reads do not exist yet.
        connect(PageControl1, &QTabBar::currentChanged, this, &TBatchLengthDLG::ModeChange);
    }
    Panel_FixedSize = new QWidget(this);
    auto* fixed = new QGridLayout(Panel_FixedSize);
    CB_Format = new QComboBox(Panel_FixedSize);
    CB_Format->setObjectName("CB_Format");
    CB_Format->setToolTip("Select a standard format");
    for (const TBatchStandardFormat& f : kBatchStandardFormats) CB_Format->addItem(f.Text);
    // Makes a length box with two decimals and an upper limit of 5000 in whatever unit is current.
    // Sizes start at 1, while margins may be 0.
    const auto lengthSpin = [this](const char* name, double low) {
        auto* s = new QDoubleSpinBox(this);
        s->setObjectName(name);
        s->setRange(low, 5000);
        s->setDecimals(2);
        return s;
    };
    FSpinEdit1 = lengthSpin("FSpinEdit1", 1);
    FSpinEdit2 = lengthSpin("FSpinEdit2", 1);
    SpeedButton1 = new QToolButton(Panel_FixedSize);
    SpeedButton1->setObjectName("SpeedButton1");
    SpeedButton1->setText("<>");
    SpeedButton1->setToolTip("Swap Width and Height");
    fixed->addWidget(CB_Format, 0, 0, 1, 4);
    fixed->addWidget(new QLabel("Width", Panel_FixedSize), 1, 0);
    fixed->addWidget(FSpinEdit1, 1, 1);
    fixed->addWidget(SpeedButton1, 1, 2, 2, 1);
    fixed->addWidget(new QLabel("Height", Panel_FixedSize), 2, 0);
    fixed->addWidget(FSpinEdit2, 2, 1);
    layout->addWidget(Panel_FixedSize);
    // In the resize dialog the four margin boxes are not made, so the loops over FSpinEdit_Margin
    // skip null entries.
    if (crop) {
        auto* margins = GroupBox_Margins = new QGroupBox("Crop Margins", this);
        auto* grid = new QGridLayout(margins);
        const char* names[4] = {"FSpinEdit_Left", "FSpinEdit_Top", "FSpinEdit_Right", "FSpinEdit_Bottom"};
        const char* labels[4] = {"Left", "Top", "Right", "Bottom"};
        for (int i = 0; i < 4; ++i) {
            FSpinEdit_Margin[i] = lengthSpin(names[i], 0);
            // Two margins per row, each a label and a box: Left (0) sits in row 0, columns 0 and
            // 1; Top (1) in row 0, columns 2 and 3; Bottom (3) in row 1, columns 2 and 3.
            grid->addWidget(new QLabel(labels[i], margins), i / 2, (i % 2) * 2);
            grid->addWidget(FSpinEdit_Margin[i], i / 2, (i % 2) * 2 + 1);
            connect(FSpinEdit_Margin[i], &QDoubleSpinBox::valueChanged, this, [this] {
                if (!fUpdating) ReadControls();
            });
        }
        layout->addWidget(margins);
    }
    Panel_Percent = new QWidget(this);
    auto* percent = new QHBoxLayout(Panel_Percent);
    FSpinEdit_Percent = new QDoubleSpinBox(Panel_Percent);
    FSpinEdit_Percent->setObjectName("FSpinEdit_Percent");
    // A crop cannot keep more than the whole picture, while a resize may enlarge up to three
    // times.
    FSpinEdit_Percent->setRange(1, crop ? 100 : 300);
    percent->addWidget(new QLabel("Percent", Panel_Percent));
    percent->addWidget(FSpinEdit_Percent);
    layout->addWidget(Panel_Percent);
    Panel_Unit = new QWidget(this);
    auto* unit = new QHBoxLayout(Panel_Unit);
    CB_UnitLength = new QComboBox(Panel_Unit);
    CB_UnitLength->setObjectName("CB_UnitLength");
    CB_UnitLength->setToolTip("Choose the Unit Length");
    for (const char* u : kUnits) CB_UnitLength->addItem(u);
    Label_DPI = new QLabel("DPI", Panel_Unit);
    SpinEdit_DPI = new QSpinBox(Panel_Unit);
    SpinEdit_DPI->setObjectName("SpinEdit_DPI");
    SpinEdit_DPI->setRange(1, 400);
    SpinEdit_DPI->setToolTip("Choose the pixels per inch");
    unit->addWidget(new QLabel("Unit", Panel_Unit));
    unit->addWidget(CB_UnitLength);
    unit->addWidget(Label_DPI);
    unit->addWidget(SpinEdit_DPI);
    layout->addWidget(Panel_Unit);
    BitBtn1 = new QPushButton("Ok", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setDefault(true);
    layout->addWidget(BitBtn1, 0, Qt::AlignRight);

    connect(BitBtn1, &QPushButton::clicked, this, &TBatchLengthDLG::BitBtn1Click);
    // Uses activated, which reports a choice made by a person, rather than an index change.
    // Setting the index from code therefore does not apply the format; ApplyLength has to call the
    // handler itself.
    connect(CB_Format, &QComboBox::activated, this, &TBatchLengthDLG::CB_FormatClick);
    connect(FSpinEdit1, &QDoubleSpinBox::valueChanged, this, &TBatchLengthDLG::SizeChange);
    connect(FSpinEdit2, &QDoubleSpinBox::valueChanged, this, &TBatchLengthDLG::SizeChange);
    connect(FSpinEdit_Percent, &QDoubleSpinBox::valueChanged, this, [this] {
        if (!fUpdating) Options.Percent = FSpinEdit_Percent->value();
    });
    connect(CB_UnitLength, &QComboBox::currentIndexChanged, this, &TBatchLengthDLG::CB_UnitLengthChange);
    connect(SpinEdit_DPI, &QSpinBox::valueChanged, this, &TBatchLengthDLG::SpinEdit_DPIChange);
    connect(SpeedButton1, &QToolButton::clicked, this, &TBatchLengthDLG::SpeedButton1Click);

    AdjustFormToScreen(this, 800, 600, false, true, false);
    // With no stored section yet, Options keeps its initial values. Either way ShowValues then
    // brings the controls in line with it.
    if (RegSectionExists(Section())) Options.Load(Section());
    ShowValues();
}

std::string TBatchLengthDLG::Section() const { return Options.Crop ? kBatchCropSection : kBatchResizeSection; }

// Copies Options into the controls. fUpdating must be set for the whole copy: otherwise setting
// FSpinEdit1 would run SizeChange, which would take the old height from FSpinEdit2 into Options
// and reset the format to 0 before the remaining values were copied.
void TBatchLengthDLG::ShowValues() {
    fUpdating = true;
    // The group returns null for a mode with no button, in which case the selection is left alone.
    if (RadioGroup_Mode && RadioGroup_Mode->button(Options.Mode)) RadioGroup_Mode->button(Options.Mode)->setChecked(true);
    if (PageControl1) PageControl1->setCurrentIndex(std::clamp(Options.Mode, 0, 2));
    CB_Format->setCurrentIndex(Options.Format);
    FSpinEdit1->setValue(Options.Width);
    FSpinEdit2->setValue(Options.Height);
    FSpinEdit_Percent->setValue(Options.Percent);
    for (int i = 0; i < 4; ++i)
        if (FSpinEdit_Margin[i]) FSpinEdit_Margin[i]->setValue(Options.Margin[i]);
    CB_UnitLength->setCurrentIndex(Options.Unit);
    SpinEdit_DPI->setValue(Options.Dpi);
    // The arrow step follows the unit: 1 for pixels, 0.1 for millimetres, and 0.01 for centimetres
    // and inches, where a whole step would be large.
    const double step = Options.Unit == buPixels ? 1 : Options.Unit == buMm ? 0.1 : 0.01;
    for (QDoubleSpinBox* s : {FSpinEdit1, FSpinEdit2, FSpinEdit_Margin[0], FSpinEdit_Margin[1], FSpinEdit_Margin[2],
                              FSpinEdit_Margin[3]})
        if (s) s->setSingleStep(step);
    const bool pixels = Options.Unit == buPixels;
    // Resolution matters only for turning a physical length into pixels, so it is disabled when
    // the unit is already pixels.
    Label_DPI->setEnabled(!pixels);
    SpinEdit_DPI->setEnabled(!pixels);
    if (!Options.Crop) {
        // Modes 1 to 3 all work from a width and height; mode 0 works from the percentage.
        const bool fixed = Options.Mode >= 1 && Options.Mode <= 3;
        // A disabled panel shows its texts in the grey-text colour.
        Panel_FixedSize->setEnabled(fixed);
        Panel_Percent->setEnabled(!fixed);
    } else {
        Panel_Unit->setVisible(Options.Mode == 1 || Options.Mode == 2);
        Panel_FixedSize->setVisible(Options.Mode == 1);
        GroupBox_Margins->setVisible(Options.Mode == 2);
        Panel_Percent->setVisible(Options.Mode == 0);
        // Panels are hidden here rather than disabled, so the window is resized to the ones that
        // remain.
        adjustSize();
    }
    fUpdating = false;
}

// Copies the controls into Options and recomputes the pixel values. Mode and Unit are left out on
// purpose of order: their handlers call this first, while Options still holds the old mode or
// unit, and set the new one afterwards.
void TBatchLengthDLG::ReadControls() {
    Options.Format = CB_Format->currentIndex();
    Options.Width = FSpinEdit1->value();
    Options.Height = FSpinEdit2->value();
    Options.Percent = FSpinEdit_Percent->value();
    for (int i = 0; i < 4; ++i)
        if (FSpinEdit_Margin[i]) Options.Margin[i] = FSpinEdit_Margin[i]->value();
    Options.Dpi = SpinEdit_DPI->value();
    Options.ComputePixels();
}

// Reads the controls once more before saving, so Options and its pixel values reflect the latest
// entries, including a DPI change that only updated Options.Dpi.
void TBatchLengthDLG::BitBtn1Click() {
    ReadControls();
    Options.Save(Section());
    accept();
}

void TBatchLengthDLG::ModeChange(int mode) {
    if (fUpdating) return;
    // Takes over the current entries under the old mode first, so that the refresh at the end puts
    // the same numbers back.
    ReadControls();
    Options.Mode = mode;
    ShowValues();
}

// Runs when a person picks a format and also directly from ApplyLength. Whatever ApplyFormat puts
// into Options reaches the width and height boxes through ShowValues.
void TBatchLengthDLG::CB_FormatClick() {
    ReadControls();
    Options.Format = CB_Format->currentIndex();
    Options.ApplyFormat(Options.Format);
    ShowValues();
}

// A size entered by hand no longer belongs to a listed format, so the format falls back to index
// 0, the entry this class uses for a free size.
void TBatchLengthDLG::SizeChange() {
    if (fUpdating) return;
    Options.Width = FSpinEdit1->value();
    Options.Height = FSpinEdit2->value();
    Options.Format = 0;
    fUpdating = true;
    CB_Format->setCurrentIndex(0);
    fUpdating = false;
}

void TBatchLengthDLG::CB_UnitLengthChange() {
    if (fUpdating) return;
    // The numbers in the boxes still belong to the old unit here, and Options.Unit still names it.
    // They have to be read before ChangeUnit is given the new unit.
    ReadControls();
    Options.ChangeUnit(CB_UnitLength->currentIndex());
    const int32_t format = Options.Format;
    ShowValues();
    Options.Format = format;
}

void TBatchLengthDLG::SpinEdit_DPIChange() {
    // Stores just the number; the pixel values follow at the next ReadControls.
    if (!fUpdating) Options.Dpi = SpinEdit_DPI->value();
}

void TBatchLengthDLG::SpeedButton1Click() {
    ReadControls();
    // 800 by 600 becomes 600 by 800. The format is then reset to 0, because the turned size is no
    // longer tied to the chosen entry.
    std::swap(Options.Width, Options.Height);
    Options.Format = 0;
    ShowValues();
}

// ---- drop shadow options ----

TBatchDropShadowDLG::TBatchDropShadowDLG(QWidget* parent) : QDialog(parent) {
    Prepare(this, "BatchDropShadowDLG", "Batch Drop Shadow Options");
    Shape_Color = new QToolButton(this);
    Shape_Color->setObjectName("Shape_Color");
    Shape_Color->setToolTip("Choose Watermark Color");
    Shape_Color->setFixedSize(40, 22);
    Edit_Size = new QLineEdit(this);
    Edit_Size->setObjectName("Edit_Size");
    // A read-only display of the number in UpDown1, kept in step by the valueChanged connection.
    Edit_Size->setReadOnly(true);
    UpDown1 = new QSpinBox(this);
    UpDown1->setObjectName("UpDown1");
    UpDown1->setRange(1, 10);
    UpDown1->setValue(3);
    FrameButtons1 = new TFrameButtons(this);
    FrameButtons1->setObjectName("FrameButtons1");
    FrameButtons1->SpeedButton_Center->hide();
    for (QToolButton* b : {FrameButtons1->SpeedButton_TL, FrameButtons1->SpeedButton_TR, FrameButtons1->SpeedButton_BL,
                           FrameButtons1->SpeedButton_BR})
        b->setToolTip("Choose Shadow Direction");
    // Anchor 4 is the starting choice and remains when the stored direction is out of range. The
    // anchors used here are 0, 1, 3 and 4, with the centre button hidden.
    FrameButtons1->SetAnchor(4);
    BitBtn1 = new QPushButton("Ok", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setDefault(true);
    auto* form = new QFormLayout;
    form->addRow("Background Color", Shape_Color);
    auto* size = new QHBoxLayout;
    size->addWidget(Edit_Size);
    size->addWidget(UpDown1);
    form->addRow("Shadow Size %", size);
    auto* row = new QHBoxLayout;
    row->addLayout(form, 1);
    row->addWidget(FrameButtons1, 0, Qt::AlignVCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(BitBtn1, 0, Qt::AlignRight);
    connect(UpDown1, &QSpinBox::valueChanged, this, [this](int v) { Edit_Size->setText(QString::number(v)); });
    connect(BitBtn1, &QPushButton::clicked, this, &TBatchDropShadowDLG::BitBtn1Click);
    connect(Shape_Color, &QToolButton::clicked, this, [this] {
        // The dialog works on a copy, so cancelling leaves Color and the swatch unchanged.
        uint32_t c = Color;
        if (UserInterface().ColorDialog(c)) SetColor(c);
    });
    AdjustFormToScreen(this, 800, 600, false, true, false);
    // Set before LoadSettings, which passes the current colour and size as fallbacks. The text is
    // also set by hand because UpDown1 received its 3 before the connection existed.
    SetColor(0xFFFFFF);
    Edit_Size->setText("3");
    LoadSettings();
}

// Keeps the low 24 bits, with red in the lowest byte, then green, then blue: 0x0000FF is pure red
// and 0xFF0000 pure blue. The button shows the colour as a framed swatch.
void TBatchDropShadowDLG::SetColor(uint32_t color) {
    Color = color & 0xFFFFFF;
    QPixmap swatch(32, 14);
    swatch.fill(QColor(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF));
    // The temporary painter ends with this statement, so the pixmap is no longer being painted on
    // when the icon is made from it. The outline reaches one pixel past the given size, hence 31
    // by 13 on a 32 by 14 swatch.
    QPainter(&swatch).drawRect(0, 0, 31, 13);
    Shape_Color->setIcon(QIcon(swatch));
    Shape_Color->setIconSize(swatch.size());
}

void TBatchDropShadowDLG::LoadSettings() {
    const std::string s = kBatchDropShadowSection;
    SetColor(static_cast<uint32_t>(RegReadInteger(s, "Background_Color", static_cast<int32_t>(Color))));
    // Stored directions are numbered 0 to 3 without a gap, while the anchors skip 2: direction 2
    // means anchor 3, and direction 3 means anchor 4. SaveSettings and ShowBatchDropShadowDialog
    // hold the same mapping and must change with it.
    constexpr int32_t kAnchorOfDirection[4] = {0, 1, 3, 4};
    const int32_t direction = RegReadInteger(s, "DropShadow_Direction", 3);
    if (direction >= 0 && direction <= 3) FrameButtons1->SetAnchor(kAnchorOfDirection[direction]);
    // A stored 0 becomes 1 and a stored 25 becomes 10.
    UpDown1->setValue(std::clamp(RegReadInteger(s, "DropShadow_Size", UpDown1->value()), 1, 10));
}

void TBatchDropShadowDLG::SaveSettings() {
    const std::string s = kBatchDropShadowSection;
    RegWriteInteger(s, "Background_Color", static_cast<int32_t>(Color));
    const int32_t anchor = FrameButtons1->Anchor;
    // The reverse of the table in LoadSettings; an anchor other than 0, 1 or 3 is stored as
    // direction 3.
    RegWriteInteger(s, "DropShadow_Direction", anchor == 0 ? 0 : anchor == 1 ? 1 : anchor == 3 ? 2 : 3);
    RegWriteInteger(s, "DropShadow_Size", UpDown1->value());
}

// Saves nothing itself, since accept leads to done, which does.
void TBatchDropShadowDLG::BitBtn1Click() { accept(); }

// For a visible dialog the base class turns closing into reject, and so into done.
void TBatchDropShadowDLG::closeEvent(QCloseEvent* event) { QDialog::closeEvent(event); }

void TBatchDropShadowDLG::done(int result) {
    // Kept on every close, also by the window's close box.
    SaveSettings();
    QDialog::done(result);
}

// ---- showing them ----

namespace {

// The dialog, made for this showing, is shown through the dialog seam with its values as the
// query; answered without the form, the answers go into its controls and Ok runs as a click.
template <typename D>
bool ShowThroughSeam(QWidget* parent, const char* form, const std::function<TValueQuery(D&)>& ask,
                     const std::function<void(D&, const TValueQuery&)>& apply) {
    // The dialog is destroyed on return even though it has a parent; a Qt child removes itself
    // from its parent when deleted, so it is not freed twice.
    std::unique_ptr<D> dialog(new D(parent));
    TValueQuery query = ask(*dialog);
    query.Form = form;
    query.Caption = dialog->windowTitle().toStdString();
    // Tells the two ways of answering apart. If the seam calls showForm, the dialog has already
    // run its own handlers and must not have the values applied again.
    bool shown = false;
    const auto showForm = [&](TValueQuery&) {
        shown = true;
        return dialog->exec() == QDialog::Accepted;
    };
    bool ok = UserInterface().QueryValues(query, showForm);
    if (!shown && ok) {
        apply(*dialog, query);
        // The Ok handler may have refused the values, for instance a save folder that does not
        // exist, so success is taken from the dialog's result and not from the seam's answer.
        ok = dialog->result() == QDialog::Accepted;
    } else if (!shown) {
        // Turned down without the form being shown: reject still runs done, so the dialog ends in
        // the same way as one cancelled on screen.
        dialog->reject();
    }
    return ok;
}

// Drops any fraction: 2.9 gives 2. Used for indexes, flags and whole numbers, while F keeps the
// fraction for lengths.
int32_t V(const TValueQuery& q, size_t i) { return static_cast<int32_t>(q.Values[i].Value); }
double F(const TValueQuery& q, size_t i) { return q.Values[i].Value; }

// Describes the dialog as positional values: 0 mode, 1 format, 2 unit, 3 DPI, 4 width, 5 height, 6
// percent, and for a crop 7 to 10 the margins. ApplyLength reads them by these positions.
TValueQuery LengthQuery(TBatchLengthDLG& d) {
    const TBatchLengthOptions& o = d.Options;
    TValueQuery q;
    q.Values = {{"Mode", 0, o.Crop ? 2.0 : 3.0, 1, static_cast<double>(o.Mode)},
                {"Format", 0, kBatchStandardFormatCount - 1.0, 1, static_cast<double>(o.Format)},
                {"Unit", 0, 3, 1, static_cast<double>(o.Unit)},
                {"DPI", 1, 400, 1, static_cast<double>(o.Dpi)},
                {"Width", 1, 5000, 0.01, o.Width},
                {"Height", 1, 5000, 0.01, o.Height},
                {"Percent", 1, o.Crop ? 100.0 : 300.0, 1, o.Percent}};
    // Indexing the literal picks one letter per margin, giving "Margin L", "Margin T", "Margin R"
    // and "Margin B", in the order of FSpinEdit_Margin.
    if (o.Crop)
        for (int i = 0; i < 4; ++i)
            q.Values.push_back({std::string("Margin ") + "LTRB"[i], 0, 5000, 0.01, o.Margin[i]});
    return q;
}

// Plays the answers into the controls so that the normal handlers run. The order counts: DPI and
// unit go before the lengths, because a unit change passes the present lengths to ChangeUnit, and
// the format goes after them, because entering a size resets it to 0.
void ApplyLength(TBatchLengthDLG& d, const TValueQuery& q) {
    // A real click is needed, since setChecked would not emit idClicked and the mode would stay
    // unchanged.
    if (d.RadioGroup_Mode && d.RadioGroup_Mode->button(V(q, 0))) d.RadioGroup_Mode->button(V(q, 0))->click();
    if (d.PageControl1) d.PageControl1->setCurrentIndex(V(q, 0));
    d.SpinEdit_DPI->setValue(V(q, 3));
    d.CB_UnitLength->setCurrentIndex(V(q, 2));
    d.FSpinEdit1->setValue(F(q, 4));
    d.FSpinEdit2->setValue(F(q, 5));
    d.FSpinEdit_Percent->setValue(F(q, 6));
    // A resize query has seven values, so the test fails at once; a crop query has eleven, and all
    // four margins are read.
    for (int i = 0; i < 4 && q.Values.size() > 7u + i; ++i)
        if (d.FSpinEdit_Margin[i]) d.FSpinEdit_Margin[i]->setValue(F(q, 7 + i));
    // Format 0 leaves the given width and height in force. Any higher index is applied over them,
    // with the handler called directly because setCurrentIndex does not emit activated.
    if (V(q, 1) > 0) {
        d.CB_Format->setCurrentIndex(V(q, 1));
        d.CB_FormatClick();
    }
    d.BitBtn1Click();
}

}  // namespace

bool ShowBatchSaveDialog(QWidget* parent) {
    return ShowThroughSeam<TBatchSaveDLG>(
        parent, "TBatchSaveDLG",
        [](TBatchSaveDLG& d) {
            TValueQuery q;
            q.Values = {{"Keep Original Names", 0, 1, 1, d.Checkbox_KeepOriginalNames->isChecked() ? 1.0 : 0.0},
                        {"Overwrite Originals!", 0, 1, 1, d.CheckBox_Overwrite->isChecked() ? 1.0 : 0.0},
                        {"Save as:", 0, 6, 1, static_cast<double>(d.CBExtension->currentIndex())},
                        {"Quality", 1, 100, 1, static_cast<double>(d.Slider_Quality->value())},
                        {"Numeration:", 0, 8, 1, static_cast<double>(d.CB_NumerationFormat->currentIndex())},
                        {"Start from:", 1, 100000, 1, static_cast<double>(d.SpinEdit_StartFrom->value())}};
            q.HasText = true;
            q.TextPrompt = "Output Folder:";
            // The query has a single text field, so folder and file name travel together,
            // separated by a line break.
            q.Text = d.DirectoryEdit1->text().toStdString() + "\n" + d.FileNameEdit->text().toStdString();
            return q;
        },
        [](TBatchSaveDLG& d, const TValueQuery& q) {
            // Without a line break, cut is npos: the whole text is taken as the folder and the
            // file name keeps its current value.
            const size_t cut = q.Text.find('\n');
            d.DirectoryEdit1->setText(Q(q.Text.substr(0, cut)));
            if (cut != std::string::npos) d.FileNameEdit->setText(Q(q.Text.substr(cut + 1)));
            d.Checkbox_KeepOriginalNames->setChecked(V(q, 0) != 0);
            d.CheckBox_Overwrite->setChecked(V(q, 1) != 0);
            d.CBExtension->setCurrentIndex(V(q, 2));
            d.Slider_Quality->setValue(V(q, 3));
            d.CB_NumerationFormat->setCurrentIndex(V(q, 4));
            d.SpinEdit_StartFrom->setValue(V(q, 5));
            // Checks the folder as a click would; if it does not exist, nothing is saved and the
            // whole call returns false.
            d.BitBtn1Click();
        });
}

bool ShowBatchResizeDialog(QWidget* parent) {
    return ShowThroughSeam<TBatchResizeDLG>(
        parent, "TBatchResizeDLG", [](TBatchResizeDLG& d) { return LengthQuery(d); },
        [](TBatchResizeDLG& d, const TValueQuery& q) { ApplyLength(d, q); });
}

bool ShowBatchCropDialog(QWidget* parent) {
    return ShowThroughSeam<TBatchCropDLG>(
        parent, "TBatchCropDLG", [](TBatchCropDLG& d) { return LengthQuery(d); },
        [](TBatchCropDLG& d, const TValueQuery& q) { ApplyLength(d, q); });
}

bool ShowBatchDropShadowDialog(QWidget* parent) {
    return ShowThroughSeam<TBatchDropShadowDLG>(
        parent, "TBatchDropShadowDLG",
        [](TBatchDropShadowDLG& d) {
            TValueQuery q;
            // The query offers the gapless direction numbers, not the anchors, so anchor 3 is
            // presented as 2. The table in the second lambda turns the answer back.
            const int32_t anchor = d.FrameButtons1->Anchor;
            q.Values = {{"Background Color", 0, 0xFFFFFF, 1, static_cast<double>(d.Color)},
                        {"Shadow Size %", 1, 10, 1, static_cast<double>(d.UpDown1->value())},
                        {"Direction", 0, 3, 1, anchor == 0 ? 0.0 : anchor == 1 ? 1.0 : anchor == 3 ? 2.0 : 3.0}};
            return q;
        },
        [](TBatchDropShadowDLG& d, const TValueQuery& q) {
            constexpr int32_t kAnchorOfDirection[4] = {0, 1, 3, 4};
            d.SetColor(static_cast<uint32_t>(V(q, 0)));
            d.UpDown1->setValue(V(q, 1));
            // The limit keeps an answer outside 0 to 3 from reading past the four-entry table; 7
            // is taken as 3, which is anchor 4.
            d.FrameButtons1->SetAnchor(kAnchorOfDirection[std::clamp(V(q, 2), 0, 3)]);
            d.BitBtn1Click();
        });
}
