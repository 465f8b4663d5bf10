/*
 * Asks for camera-RAW import options in a modal dialog and exchanges them with the rest of the
 * program through the ini file. The constructor builds the controls and then calls FormCreate,
 * which fills them from the stored settings and tries to preview the file named there, so that
 * name must be stored before the form is made. OK writes the choices back before the dialog
 * closes, and the caller gets just a bool telling whether it was accepted. InstallRawImportForm
 * hands this routine to the picture loader and has to run before a RAW file is opened for the
 * loader to ask here.
 */
#include "shell/raw_import_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "imaging/ie_bitmap.h"
#include "io/editor/picture_loader.h"
#include "io/editor/raw_import_settings.h"
#include "io/imvora_io.h"
#include "io/io_params.h"
#include "platform/ini_file.h"
#include "shell/services/app_paths.h"

// Does not own the form: ShowRawImportOptionsForm sets it around the modal loop and holds the
// object itself.
TFormRawImport_Options* FormRawImport_Options = nullptr;

namespace {

// Range and decimals go in before the value, because a spin box clamps and rounds what it is
// given. With Qt's defaults of two decimals and a maximum of 99.99, 0.999 would turn into 1.00 and
// 100 into 99.99. Whole-number fields step by 1, the others by 0.001.
QDoubleSpinBox* FloatEdit(QWidget* parent, double lo, double hi, int decimals, double value) {
    auto* edit = new QDoubleSpinBox(parent);
    edit->setRange(lo, hi);
    edit->setDecimals(decimals);
    edit->setSingleStep(decimals == 0 ? 1.0 : 0.001);
    edit->setValue(value);
    return edit;
}

// Cuts after the last '/': "/photos/a.dng" gives "a.dng". A path without a slash comes back whole,
// and one ending in a slash gives an empty string.
std::string FileNameOnly(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The preview as the label shows it, fit into its square.
void ShowPreview(QLabel& view, TIEBitmap& picture) {
    // Converts the caller's bitmap in place; the loop below relies on exactly three bytes per
    // pixel.
    picture.SetPixelFormat(ie24RGB);
    QImage image(picture.Width(), picture.Height(), QImage::Format_RGB888);
    for (int32_t y = 0; y < picture.Height(); ++y) {
        const uint8_t* in = picture.GetScanline(y);
        // Rows are fetched one by one because QImage pads them to four bytes: 111 pixels take 333
        // bytes but occupy 336.
        uint8_t* out = image.scanLine(y);
        for (int32_t x = 0; x < picture.Width(); ++x) {
            // The bitmap stores blue first and QImage expects red first, so the outer bytes swap
            // places: 10, 20, 30 becomes 30, 20, 10.
            out[3 * x] = in[3 * x + 2];
            out[3 * x + 1] = in[3 * x + 1];
            out[3 * x + 2] = in[3 * x];
        }
    }
    // The label's size is already valid before the form is shown, since the constructor fixes it
    // at 111 x 111. A 300 x 200 picture ends up as 111 x 74.
    view.setPixmap(QPixmap::fromImage(image.scaled(view.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

}  // namespace

// Every control has the dialog or GroupBox1 as its parent, so Qt deletes them along with the form.
TFormRawImport_Options::TFormRawImport_Options(QWidget* parent) : QDialog(parent) {
    setObjectName("FormRawImport_Options");
    setWindowTitle("Raw Import Parameters");
    ImvoraView1 = new QLabel(this);
    ImvoraView1->setFixedSize(111, 111);
    ImvoraView1->setAlignment(Qt::AlignCenter);
    ImvoraView1->setFrameShape(QFrame::StyledPanel);
    Label_Name = new QLabel("Name", this);
    Label_Name->setWordWrap(true);
    Label_Camera = new QLabel("Camera", this);
    Label_Size = new QLabel("Size", this);
    Label_Iso = new QLabel("ISO", this);
    Label_FNumber_ExpTime = new QLabel("FNumber", this);
    Label_FNumber_ExpTime->setWordWrap(true);
    GroupBox1 = new QGroupBox("Recovery Options", this);
    Label1 = new QLabel("HighLights Recovering", GroupBox1);
    CB_Highlights_Recovery = new QComboBox(GroupBox1);
    // The list position is what gets stored as HighlightItem, so the order of these items must
    // match the meaning of the saved index.
    for (const char* item : TRawImportSettings::kHighlightItems) CB_Highlights_Recovery->addItem(item);
    CheckBox_Aberration_Red = new QCheckBox("Chromatic Aberration RED (0.999:1.001)", GroupBox1);
    Edit_Aberration_Red = FloatEdit(GroupBox1, TRawImportSettings::kAberrationMin, TRawImportSettings::kAberrationMax,
                                    3, TRawImportSettings::kAberrationMin);
    CheckBox_Aberration_Blue = new QCheckBox("Chromatic Aberration BLUE (0.999:1.001)", GroupBox1);
    Edit_Aberration_Blue = FloatEdit(GroupBox1, TRawImportSettings::kAberrationMin,
                                     TRawImportSettings::kAberrationMax, 3, TRawImportSettings::kAberrationMin);
    CheckBox_Denoising = new QCheckBox("Denoising (100 - 1000)", GroupBox1);
    Edit_Denoising = FloatEdit(GroupBox1, TRawImportSettings::kDenoisingMin, TRawImportSettings::kDenoisingMax, 0,
                               TRawImportSettings::kDenoisingMin);
    CheckBox_KeepSettings = new QCheckBox("Keep these settings", GroupBox1);
    OKBtn = new QPushButton("OK", this);
    OKBtn->setDefault(true);

    auto* facts = new QVBoxLayout;
    for (QLabel* label : {Label_Name, Label_Camera, Label_Size, Label_Iso, Label_FNumber_ExpTime})
        facts->addWidget(label);
    facts->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(ImvoraView1, 0, Qt::AlignTop);
    top->addLayout(facts, 1);
    auto* grid = new QGridLayout(GroupBox1);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(CB_Highlights_Recovery, 0, 1);
    grid->addWidget(CheckBox_Aberration_Red, 1, 0);
    grid->addWidget(Edit_Aberration_Red, 1, 1);
    grid->addWidget(CheckBox_Aberration_Blue, 2, 0);
    grid->addWidget(Edit_Aberration_Blue, 2, 1);
    grid->addWidget(CheckBox_Denoising, 3, 0);
    grid->addWidget(Edit_Denoising, 3, 1);
    grid->addWidget(CheckBox_KeepSettings, 4, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(GroupBox1);
    layout->addLayout(buttons);

    // The clicked signal reports user clicks but not setChecked, which is why FormCreate calls
    // these handlers itself after loading the settings.
    connect(CheckBox_Aberration_Red, &QCheckBox::clicked, this, [this] { CheckBox_Aberration_RedClick(); });
    connect(CheckBox_Aberration_Blue, &QCheckBox::clicked, this, [this] { CheckBox_Aberration_BlueClick(); });
    connect(CheckBox_Denoising, &QCheckBox::clicked, this, [this] { CheckBox_DenoisingClick(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    // Needs all controls in place, and runs before adjustSize so that the filled-in labels count
    // toward the form's size.
    FormCreate();
    adjustSize();
}

// Without an ini file the controls keep the values the constructor gave them.
void TFormRawImport_Options::FormCreate() {
    setResult(QDialog::Rejected);
    if (IniFile == nullptr) return;
    const TRawImportSettings s = TRawImportSettings::Load(*IniFile);
    CheckBox_KeepSettings->setChecked(s.KeepSettings);
    const std::string fileName = IniFile->ReadString("Current_File", "Name", "");
    if (!fileName.empty()) {
        // A file that cannot be previewed leaves the labels as they are.
        try {
            // Declared before the io object that is attached to it, so it is destroyed after it.
            TIEBitmap preview;
            TImvoraIO io;
            io.SetAttachedIEBitmap(&preview);
            io.Params().SetGetThumbnail(true);
            io.LoadFromFileByExtension(fileName);
            // An aborted load or an empty picture keeps the placeholder texts, and ShowPreview
            // never has to scale a picture without pixels.
            if (!io.Aborting() && preview.Width() > 0 && preview.Height() > 0) {
                ShowPreview(*ImvoraView1, preview);
                const TIOParamsVals& p = io.Params();
                Label_Name->setText(QString::fromStdString(FileNameOnly(fileName)));
                Label_Camera->setText(QString::fromStdString(p.EXIF_MODEL));
                // The size comes from the load's parameters rather than from the preview bitmap,
                // whose own dimensions may differ. 6000 and 4000 read "6000 X 4000".
                Label_Size->setText(QString::fromStdString(std::to_string(p.WIDTH) + " X " + std::to_string(p.HEIGHT)));
                Label_Iso->setText(QString::fromStdString(RawIsoText(p.GetEXIF_ISOSpeedRatings(0))));
                Label_FNumber_ExpTime->setText(QString::fromStdString(
                    RawExposureText(p.EXIF_FNUMBER, p.EXIF_EXPOSURETIME, p.EXIF_EXPOSUREBIASVALUE)));
            }
        } catch (...) {
        }
    }
    // Placed after the try block, so a failed preview does not keep the stored options from
    // appearing.
    CB_Highlights_Recovery->setCurrentIndex(s.HighlightItem);
    CheckBox_Aberration_Red->setChecked(s.RedOn);
    Edit_Aberration_Red->setValue(s.Red);
    CheckBox_Aberration_Blue->setChecked(s.BlueOn);
    Edit_Aberration_Blue->setValue(s.Blue);
    CheckBox_Denoising->setChecked(s.DenoisingOn);
    Edit_Denoising->setValue(s.Denoising);
    // Brings the edits' enabled state in line with the boxes just set.
    CheckBox_Aberration_RedClick();
    CheckBox_Aberration_BlueClick();
    CheckBox_DenoisingClick();
}

// Disabling the edit keeps its number, so ticking the box again brings back the same value.
void TFormRawImport_Options::CheckBox_Aberration_RedClick() {
    Edit_Aberration_Red->setEnabled(CheckBox_Aberration_Red->isChecked());
}

void TFormRawImport_Options::CheckBox_Aberration_BlueClick() {
    Edit_Aberration_Blue->setEnabled(CheckBox_Aberration_Blue->isChecked());
}

void TFormRawImport_Options::CheckBox_DenoisingClick() {
    Edit_Denoising->setEnabled(CheckBox_Denoising->isChecked());
}

// Stores the numbers of disabled edits too, next to their on/off flags. Closing the form any other
// way saves nothing.
void TFormRawImport_Options::OKBtnClick() {
    if (IniFile != nullptr) {
        TRawImportSettings s;
        s.HighlightItem = CB_Highlights_Recovery->currentIndex();
        s.RedOn = CheckBox_Aberration_Red->isChecked();
        s.Red = Edit_Aberration_Red->value();
        s.BlueOn = CheckBox_Aberration_Blue->isChecked();
        s.Blue = Edit_Aberration_Blue->value();
        s.DenoisingOn = CheckBox_Denoising->isChecked();
        s.Denoising = Edit_Denoising->value();
        s.KeepSettings = CheckBox_KeepSettings->isChecked();
        s.Save(*IniFile);
    }
    // Comes after saving, so the settings are in IniFile by the time exec returns to the caller.
    // Without an ini file the form is still accepted.
    accept();
}

bool ShowRawImportOptionsForm() {
    auto form = std::make_unique<TFormRawImport_Options>();
    FormRawImport_Options = form.get();
    const bool ok = form->exec() == QDialog::Accepted;
    // Cleared before the unique_ptr destroys the form on return, so the global never points to a
    // deleted object.
    FormRawImport_Options = nullptr;
    return ok;
}

void InstallRawImportForm() { SetRawImportFormHook(ShowRawImportOptionsForm); }
