/*
 * Runs a save dialog that stays open beside the editor: it lets the user choose folder, name,
 * format and options, and shows the size the file would have before it is written. Option changes
 * go to TrialSave, which voids the running trial and restarts a short timer; StartTrial then hands
 * copies of the picture and options to a worker thread, and TrialFinished takes the result back on
 * the GUI thread. The picture comes from a temporary bitmap in WorkDir, which ReloadPicture reads
 * and FormClose removes. SavePicture writes the real file on the GUI thread with the same
 * Options() the trial uses.
 */
#include "commands/window/save_picture_form.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardPaths>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <filesystem>

#include "commands/window/filter_dialog.h"
#include "editing/document.h"
#include "io/editor/save_picture.h"
#include "platform/exception.h"
#include "platform/debug_log.h"
#include "platform/ui.h"
#include "shell/editor_state.h"
#include "shell/window_hub.h"
#include "shell/projects_area.h"
#include "shell/screen_adjust_forms.h"
#include "shell/services/app_paths.h"
#include "shell/services/settings_store.h"
#include "shell/services/utility_routines.h"
#include "shell/time_form.h"

namespace fs = std::filesystem;

namespace {

// Settings section shared by the reads in BuildPredefinedFolders and FormShow and the writes in
// FormClose; the key names have to match on both sides.
constexpr char kSection[] = "form5";
// Lies in WorkDir and must exist before the dialog is shown, since ReloadPicture loads it; closing
// the dialog deletes it.
constexpr char kSaveBitmap[] = "savebitmap.bmp";
// Tree width used when the settings hold no "DirTree_Width".
constexpr int32_t kTreeDesignWidth = 161;
// How long the options must rest before a trial save starts.
constexpr int kTrialPauseMs = 120;

// The error_code overload makes an unreadable or malformed path count as "no folder" instead of
// throwing.
bool FolderExists(const std::string& folder) {
    std::error_code error;
    return !folder.empty() && fs::is_directory(folder, error);
}

// Gives folders one form, so that they can be compared with fFolder and joined to a name: "/data"
// becomes "/data/", "/data/" stays, and an empty string becomes "/".
std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// The last name of a folder; the root is "/".
std::string LastFolderName(const std::string& folder) {
    // A path with a trailing slash has an empty filename, so "/data/pics/" is first cut to
    // "/data/pics" and yields "pics". The has_relative_path test ends the loop at the root, whose
    // parent is itself.
    fs::path p(folder);
    while (p.has_relative_path() && p.filename().empty()) p = p.parent_path();
    const std::string name = p.filename().string();
    return name.empty() ? "/" : name;
}

QStringList NameFilters(bool withFolders) {
    QStringList filters;
    // Splits the semicolon-separated masks; skipping empty parts keeps a trailing semicolon from
    // adding an empty mask.
    for (const QString& mask : QString::fromStdString(OpenPictureFilter).split(';', Qt::SkipEmptyParts)) filters << mask;
    (void)withFolders;
    return filters;
}

// Copies a bitmap into a QImage for display. The conversion to 24 bits is done on a local copy, so
// the source keeps its own pixel format.
QImage ToImage(const TBitmap& source) {
    TBitmap copy;
    copy.Assign(source);
    copy.SetPixelFormat(pf24bit);
    QImage image(copy.Width(), copy.Height(), QImage::Format_RGB888);
    for (int32_t y = 0; y < copy.Height(); ++y) {
        // Both row pointers are fetched anew for each line, because QImage pads rows to a multiple
        // of 4 bytes: 5 pixels take 15 bytes but occupy 16.
        const uint8_t* in = copy.ScanLine(y);
        uint8_t* out = image.scanLine(y);
        for (int32_t x = 0; x < copy.Width(); ++x, in += 3, out += 3) {
            // The bitmap stores blue, green, red, while Format_RGB888 wants red first, so the
            // outer bytes change places.
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }
    return image;
}

}  // namespace

TForm29::TForm29(QWidget* parent) : QDialog(parent) {
    setObjectName("Form29");
    setWindowTitle("Preview");
    setWindowFlag(Qt::Tool, true);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Closing the window also deletes it, so the pointer TForm5 keeps must turn null by itself;
    // ShowPreview then builds a new window.
    setAttribute(Qt::WA_DeleteOnClose);
    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName("ScrollBox1");
    Image1 = new QLabel(ScrollBox1);
    Image1->setObjectName("Image1");
    ScrollBox1->setWidget(Image1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ScrollBox1);
}

// Registers the factory that builds this dialog by name, so it has to run before the name is asked
// for. A parent that is not a TMainWindowHub gives null rather than a dialog without an owner,
// because SavePicture and FormClose use fOwner without testing it.
void InstallSavePictureCreator() {
    SetDialogCreator("TForm5", [](QWidget* parent) -> TCallbackDialog* {
        auto* owner = dynamic_cast<TMainWindowHub*>(parent);
        return owner ? new TForm5(owner) : nullptr;
    });
}

// Builds the widgets with their starting values first and connects the trial signals afterwards,
// so the set-up starts no trial; TrialSave also ignores requests until fShown is set. What depends
// on the current file waits for FormShow.
TForm5::TForm5(TMainWindowHub* owner)
    : TCallbackDialog("TForm5", TDialogCallbacks::CloseOnly, owner ? owner->Form() : nullptr), fOwner(owner) {
    setWindowTitle("Save Picture to File");
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setModal(false);

    // ---- folders and files ----
    Panel6 = new QWidget(this);
    Panel6->setObjectName("Panel6");
    bitbtn5 = new QToolButton(Panel6);
    bitbtn5->setObjectName("bitbtn5");
    bitbtn5->setText("Up");
    bitbtn5->setToolTip("One folder up");
    // Two models serve the two views: this one lists folders only, for the tree, while fFiles
    // lists folders and the picture files that match the name filters.
    fTree = new QFileSystemModel(this);
    fTree->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    fTree->setRootPath("/");
    DirectoryListBox2 = new QTreeView(Panel6);
    DirectoryListBox2->setObjectName("DirectoryListBox2");
    DirectoryListBox2->setModel(fTree);
    DirectoryListBox2->setRootIndex(fTree->index("/"));
    // Column 0 is the name; size, type and date are hidden to leave a plain folder tree.
    for (int c = 1; c < fTree->columnCount(); ++c) DirectoryListBox2->hideColumn(c);
    DirectoryListBox2->setHeaderHidden(true);
    auto* treeLayout = new QVBoxLayout(Panel6);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    auto* treeHeader = new QHBoxLayout;
    treeHeader->addStretch();
    treeHeader->addWidget(bitbtn5);
    treeLayout->addLayout(treeHeader);
    treeLayout->addWidget(DirectoryListBox2);

    Panel2 = new QWidget(this);
    Panel2->setObjectName("Panel2");
    Image1 = new QToolButton(Panel2);
    Image1->setObjectName("Image1");
    Image1->setText("Predefined Folders");
    Image1->setToolTip("Predefined Folders");
    DirLabel = new QLabel(Panel2);
    DirLabel->setObjectName("DirLabel");
    DirList_Swap = new QToolButton(Panel2);
    DirList_Swap->setObjectName("DirList_Swap");
    DirList_Swap->setText("Folders");
    DirList_Swap->setCheckable(true);
    fFiles = new QFileSystemModel(this);
    fFiles->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    // Files that miss the filters are hidden; by default the model would show them greyed out.
    fFiles->setNameFilterDisables(false);
    fFiles->setNameFilters(NameFilters(true));
    DirectoryListBox1 = new QTreeView(Panel2);
    DirectoryListBox1->setObjectName("DirectoryListBox1");
    DirectoryListBox1->setModel(fFiles);
    // The list stays flat, showing one folder at a time; a folder is entered by a double click,
    // which goes through SetFolder.
    DirectoryListBox1->setRootIsDecorated(false);
    DirectoryListBox1->setItemsExpandable(false);
    auto* listLayout = new QVBoxLayout(Panel2);
    listLayout->setContentsMargins(0, 0, 0, 0);
    auto* listHeader = new QHBoxLayout;
    listHeader->addWidget(Image1);
    listHeader->addWidget(DirLabel, 1);
    listHeader->addWidget(DirList_Swap);
    listLayout->addLayout(listHeader);
    listLayout->addWidget(DirectoryListBox1);

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName("Splitter1");
    Splitter1->addWidget(Panel6);
    Splitter1->addWidget(Panel2);
    Splitter1->setStretchFactor(1, 1);

    // ---- name and format ----
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    {
        QPalette menuColour = Edit1->palette();
        menuColour.setColor(QPalette::Base, QApplication::palette().color(QPalette::Window));
        Edit1->setPalette(menuColour);
    }
    ComboBox_FileExtensions = new QComboBox(this);
    ComboBox_FileExtensions->setObjectName("ComboBox_FileExtensions");
    // The index in this box is used directly as the format number in Options, FormShow and
    // ShowFormatOptions, so the captions must stay in the order of the sf constants.
    for (const char* caption : kSaveFormatCaptions) ComboBox_FileExtensions->addItem(caption);
    CompleteLabel = new QLabel(this);
    CompleteLabel->setObjectName("CompleteLabel");
    CompleteLabel->setMinimumWidth(100);
    Ext_Label = new QLabel(this);
    Ext_Label->setObjectName("Ext_Label");
    Ext_Label->hide();
    lab_filesize = new QLabel("Kbytes: 0", this);
    lab_filesize->setObjectName("lab_filesize");
    Preview_CheckBox = new QCheckBox("Preview", this);
    Preview_CheckBox->setObjectName("Preview_CheckBox");

    // ---- format options ----
    RadioGroup_BMP = new TRadioGroup("BMP Options:", {"32 bit", "24 bit", "16 bit", "  8 bit"}, this);
    RadioGroup_BMP->setObjectName("RadioGroup_BMP");
    // The item index is passed on as BmpDepth, so the order of the captions and the bd constants
    // must agree.
    RadioGroup_BMP->SetItemIndex(bd24);
    GroupBox_JPG = new QGroupBox("Jpg Options: ", this);
    GroupBox_JPG->setObjectName("GroupBox_JPG");
    LSlider1 = new QSlider(Qt::Horizontal, GroupBox_JPG);
    LSlider1->setObjectName("LSlider1");
    LSlider1->setRange(1, 100);
    LSlider1->setValue(100);
    Label4 = new QLabel("Compression : 1/1", GroupBox_JPG);
    Label4->setObjectName("Label4");
    SpinEdit_Quality = new QSpinBox(GroupBox_JPG);
    SpinEdit_Quality->setObjectName("SpinEdit_Quality");
    SpinEdit_Quality->setRange(1, 100);
    SpinEdit_Quality->setValue(LSlider1->value());
    // Reports a typed number only when editing ends. Otherwise typing 85 would first send 8 to the
    // slider and request a trial for it.
    SpinEdit_Quality->setKeyboardTracking(false);
    // Slider and spin box drive each other. This settles at once because valueChanged is emitted
    // only for a real change, and both share the range 1 to 100, so neither clips the other's
    // value.
    connect(LSlider1, &QSlider::valueChanged, SpinEdit_Quality, &QSpinBox::setValue);
    connect(SpinEdit_Quality, &QSpinBox::valueChanged, LSlider1, &QSlider::setValue);
    auto* jpgLayout = new QVBoxLayout(GroupBox_JPG);
    auto* qualityRow = new QHBoxLayout;
    qualityRow->addWidget(new QLabel("Quality", GroupBox_JPG));
    qualityRow->addStretch();
    qualityRow->addWidget(SpinEdit_Quality);
    jpgLayout->addLayout(qualityRow);
    jpgLayout->addWidget(LSlider1);
    jpgLayout->addWidget(Label4);
    GroupBox_GIF = new QGroupBox("Gif Options:", this);
    GroupBox_GIF->setObjectName("GroupBox_GIF");
    SpinEdit1 = new QSpinBox(GroupBox_GIF);
    SpinEdit1->setObjectName("SpinEdit1");
    // GIF allows at most 8 bits per pixel, that is 256 colours.
    SpinEdit1->setRange(1, 8);
    SpinEdit1->setValue(8);
    CheckBox2 = new QCheckBox("Dithering", GroupBox_GIF);
    CheckBox2->setObjectName("CheckBox2");
    CheckBox3 = new QCheckBox("Transparent", GroupBox_GIF);
    CheckBox3->setObjectName("CheckBox3");
    auto* gifLayout = new QGridLayout(GroupBox_GIF);
    gifLayout->addWidget(new QLabel("Bits per pixel", GroupBox_GIF), 0, 0);
    gifLayout->addWidget(SpinEdit1, 0, 1);
    gifLayout->addWidget(CheckBox2, 1, 0, 1, 2);
    gifLayout->addWidget(CheckBox3, 2, 0, 1, 2);
    RadioGroup_PNG = new TRadioGroup("PNG Options: ", {"True Color ( 24 bit )", "256 Colors compressed"}, this);
    RadioGroup_PNG->setObjectName("RadioGroup_PNG");
    RadioGroup_ICO = new TRadioGroup("ICO Options: ", {"True Color ( 24 bit )", "256 Colors"}, this);
    RadioGroup_ICO->setObjectName("RadioGroup_ICO");
    GroupBox_ICO = new QGroupBox("ICO Sizes:", this);
    GroupBox_ICO->setObjectName("GroupBox_ICO");
    ComboBox_ICOSize = new QComboBox(GroupBox_ICO);
    ComboBox_ICOSize->setObjectName("ComboBox_ICOSize");
    ComboBox_ICOSize->addItems({"16 x 16", "32 x 32", "48 x 48", "64 x 64"});
    // Index 1 is 32 x 32, the same default FormShow falls back to.
    ComboBox_ICOSize->setCurrentIndex(1);
    (new QVBoxLayout(GroupBox_ICO))->addWidget(ComboBox_ICOSize);

    BitBtn1 = new QPushButton("Save", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton("Close", this);
    BitBtn2->setObjectName("BitBtn2");

    auto* options = new QVBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(RadioGroup_BMP), static_cast<QWidget*>(GroupBox_JPG),
                       static_cast<QWidget*>(GroupBox_GIF), static_cast<QWidget*>(RadioGroup_PNG),
                       static_cast<QWidget*>(RadioGroup_ICO), static_cast<QWidget*>(GroupBox_ICO)})
        options->addWidget(w);
    options->addStretch();
    options->addWidget(lab_filesize);
    options->addWidget(Preview_CheckBox);

    auto* top = new QHBoxLayout;
    top->addWidget(Splitter1, 1);
    top->addLayout(options);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel("File name:", this));
    nameRow->addWidget(Edit1, 1);
    nameRow->addWidget(ComboBox_FileExtensions);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(CompleteLabel, 1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* main = new QVBoxLayout(this);
    main->addLayout(top, 1);
    main->addLayout(nameRow);
    main->addLayout(buttons);

    fTrialTimer = new QTimer(this);
    // Single shot, and restarted by each request: dragging a slider starts one trial after the
    // last movement, not one per step.
    fTrialTimer->setSingleShot(true);
    fTrialTimer->setInterval(kTrialPauseMs);
    connect(fTrialTimer, &QTimer::timeout, this, &TForm5::StartTrial);

    connect(BitBtn1, &QPushButton::clicked, this, &TForm5::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm5::BitBtn2Click);
    // activated comes only from the user's choice, not from setCurrentIndex, so FormShow can
    // preset the format without running the handler.
    connect(ComboBox_FileExtensions, qOverload<int>(&QComboBox::activated), this,
            [this] { ComboBox_FileExtensionsClick(); });
    // textEdited leaves out changes made by setText; Edit1Change rewrites the text itself and
    // would be called again from within with textChanged.
    connect(Edit1, &QLineEdit::textEdited, this, [this] { Edit1Change(); });
    connect(LSlider1, &QSlider::valueChanged, this, [this] { TrialSave(); });
    connect(SpinEdit1, qOverload<int>(&QSpinBox::valueChanged), this, [this] { TrialSave(); });
    connect(CheckBox2, &QCheckBox::clicked, this, [this] { TrialSave(); });
    RadioGroup_BMP->OnClick = [this] { TrialSave(); };
    RadioGroup_PNG->OnClick = [this] { TrialSave(); };
    RadioGroup_ICO->OnClick = [this] { TrialSave(); };
    connect(ComboBox_ICOSize, qOverload<int>(&QComboBox::activated), this, [this] { TrialSave(); });
    connect(Preview_CheckBox, &QCheckBox::clicked, this, &TForm5::Preview_CheckBoxClick);
    connect(Image1, &QToolButton::clicked, this, &TForm5::Image1Click);
    // A QLabel has no clicked signal, so eventFilter watches for the mouse release and opens the
    // folder menu.
    DirLabel->installEventFilter(this);
    connect(DirectoryListBox1, &QTreeView::clicked, this, &TForm5::DirectoryListBox1MouseUp);
    connect(DirectoryListBox1, &QTreeView::doubleClicked, this, [this] { DirectoryListBox1DblClick(); });
    connect(DirectoryListBox2, &QTreeView::clicked, this, &TForm5::DirectoryListBox2Click);
    connect(bitbtn5, &QToolButton::clicked, this, &TForm5::bitbtn5Click);
    connect(DirList_Swap, &QToolButton::clicked, this, &TForm5::DirList_SwapClick);

    // FormCreate
    AdjustFormToScreen(this, 800, 600, false, true, false);
    resize(760, 520);
    BuildPredefinedFolders();
    ShowFormatOptions();
}

// Destroying a std::thread that is still joinable ends the program, so the worker is joined here
// even if the dialog is deleted without a close event. Raising the cancel flag first lets the
// worker stop early. After FormClose the thread is already joined and this does nothing more.
TForm5::~TForm5() {
    if (fCancel) fCancel->store(true);
    if (fWorker.joinable()) fWorker.join();
}

// The leading :: is needed because the member of the same name hides the free function.
std::string TForm5::ChosenExtension() const { return ::ChosenExtension(ComboBox_FileExtensions->currentIndex()); }

// Takes a snapshot of the option widgets by value. It reads widgets and so must run on the GUI
// thread; StartTrial calls it before the worker starts.
TSaveOptions TForm5::Options() const {
    TSaveOptions o;
    // currentIndex is -1 when nothing is selected; format 0 stands in for that.
    o.Format = std::max(0, ComboBox_FileExtensions->currentIndex());
    o.BmpDepth = RadioGroup_BMP->ItemIndex();
    o.JpegQuality = LSlider1->value();
    o.GifBits = SpinEdit1->value();
    o.GifDither = CheckBox2->isChecked();
    o.GifTransparent = CheckBox3->isChecked();
    o.Png256 = RadioGroup_PNG->ItemIndex() == 1;
    o.Ico256 = RadioGroup_ICO->ItemIndex() == 1;
    o.IcoSizeIndex = ComboBox_ICOSize->currentIndex();
    o.DpiX = PictureDpiX;
    o.DpiY = PictureDpiY;
    return o;
}

// Fills two parallel lists, where one index names both the folder and its caption; the add helper
// keeps them in step. The caption "-" marks a menu separator. If the current folder and the last
// used one are the same, it is listed twice.
void TForm5::BuildPredefinedFolders() {
    PredefinedFolderPaths.clear();
    PredefinedFolderCaptions.clear();
    const auto add = [this](const std::string& path, const std::string& caption) {
        PredefinedFolderPaths.push_back(path);
        PredefinedFolderCaptions.push_back(caption);
    };
    add(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString(), "DOCUMENTS");
    add(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString(), "DESKTOP");
    // A name without a folder gives an empty parent path, which FolderExists rejects.
    const std::string current = fs::path(CurrentFileName).parent_path().string();
    if (FolderExists(current)) add(current, ".." + LastFolderName(current));
    std::string last;
    RegReadString(kSection, "last_directory", "", last);
    if (FolderExists(last)) add(last, ".." + LastFolderName(last));
    add("-", "-");
}

void TForm5::showEvent(QShowEvent* event) {
    TCallbackDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance on restoring a minimised
    // window. Together with fShown this makes FormShow run once only.
    if (!event->spontaneous() && !fShown) {
        // Set before FormShow, because TrialSave drops requests while it is false.
        fShown = true;
        FormShow();
    }
}

// Loads the picture to save and notes which project and size it belongs to, for TargetStillCurrent
// to compare later. If loading fails, the user gets a message and the noted target stays as it
// was. Once the dialog is shown, a reload also requests a new trial.
bool TForm5::ReloadPicture() {
    try {
        fPicture.LoadFromFile(WorkDir + kSaveBitmap);
        // The trial and the final save both start from this 24-bit form.
        fPicture.SetPixelFormat(pf24bit);
    } catch (const std::exception& error) {
        MessageDlg("Cannot read the picture to save: " + std::string(error.what()), mtError, {mbOK});
        return false;
    }
    fTargetProject = CurrentProject;
    fTargetWidth = BackgroundBitmap.Width();
    fTargetHeight = BackgroundBitmap.Height();
    if (fShown) TrialSave();
    return true;
}

// Compares the project number and the background's size with those noted by ReloadPicture. It
// detects a switch of project or a resize, not a change of pixels within the same size.
bool TForm5::TargetStillCurrent() const {
    return PictureLoaded && CurrentProject == fTargetProject && BackgroundBitmap.Width() == fTargetWidth &&
           BackgroundBitmap.Height() == fTargetHeight;
}

// Presets the dialog from the current file and the stored settings. The format is set before
// SetFolder, since that ends in Edit1Change, which needs both the chosen extension and the name.
void TForm5::FormShow() {
    ReloadPicture();
    fFiles->setNameFilters(NameFilters(true));
    const int32_t format = SaveFormatOfFile(CurrentFileName);
    // A negative number means the current file has no format from the list; the box then keeps its
    // selection.
    if (format >= 0) ComboBox_FileExtensions->setCurrentIndex(format);
    Edit1->setText(QString::fromStdString(fs::path(CurrentFileName).stem().string()));
    const int32_t icon = RegReadInteger(kSection, "ICO_size_idx", 1);
    // A stored index outside 0 to 3 falls back to 1, because the box has four sizes.
    ComboBox_ICOSize->setCurrentIndex(icon >= 0 && icon < 4 ? icon : 1);

    std::string folder = fs::path(CurrentFileName).parent_path().string();
    // Tries the current file's folder, then the last one used, then the home folder, so a deleted
    // folder or an unsaved picture still leads somewhere.
    if (!FolderExists(folder)) {
        std::string last;
        RegReadString(kSection, "last_directory", folder, last);
        folder = FolderExists(last) ? last : QDir::homePath().toStdString();
    }
    SetFolder(folder);

    // Keeps a stored width usable after the dialog's size has changed: at a dialog width of 760, a
    // stored 900 becomes 720, and nothing goes below 30. The list is then given at least 100.
    const int32_t treeWidth = std::max(30, std::min(width() - 40, RegReadInteger(kSection, "DirTree_Width", kTreeDesignWidth)));
    Splitter1->setSizes({treeWidth, std::max(100, Splitter1->width() - treeWidth)});
    DirList_Swap->setChecked(RegReadInteger(kSection, "DirList_Swap", 0) != 0);
    // setChecked emits no clicked signal, so the handler is called by hand to show or hide the
    // tree.
    DirList_SwapClick();
    ShowFormatOptions();
    TrialSave();
}

// Changes of folder go through here, which keeps fFolder, the file list, the tree selection and
// the path label in agreement. Selecting the entry in the tree by code emits no clicked signal, so
// DirectoryListBox2Click is not called back.
void TForm5::SetFolder(const std::string& folder) {
    fFolder = WithSlash(folder);
    // setRootPath returns the index of that folder; the view needs it as its root, or it would go
    // on showing the earlier place.
    const QModelIndex root = fFiles->setRootPath(QString::fromStdString(fFolder));
    DirectoryListBox1->setRootIndex(root);
    const QModelIndex inTree = fTree->index(QString::fromStdString(folder));
    if (inTree.isValid()) {
        DirectoryListBox2->setCurrentIndex(inTree);
        DirectoryListBox2->scrollTo(inTree);
    }
    UpdateFolderLabel();
}

void TForm5::UpdateFolderLabel() {
    DirLabel->setText(QString::fromStdString("[" + LastFolderName(fFolder) + "]"));
    // The full path shown depends on the folder as well as the name, so it is rebuilt too.
    Edit1Change();
}

// Fits the typed name to the chosen extension and shows the resulting full path. It is called
// after changes of name, format or folder, as all three enter the path.
void TForm5::Edit1Change() {
    const std::string ext = ChosenExtension();
    const std::string typed = Edit1->text().toStdString();
    const std::string named = NameForExtension(typed, ext);
    if (named != typed) {
        // setText puts the cursor at the end, so its place is kept and restored, limited to the
        // new length in case the text became shorter.
        const int cursor = Edit1->cursorPosition();
        Edit1->setText(QString::fromStdString(named));
        Edit1->setCursorPosition(std::min<int>(cursor, Edit1->text().size()));
    }
    const QString full = QString::fromStdString(SaveTargetPath(fFolder, named, ext));
    // The middle of a long path is cut, leaving its start and the file name readable; the tooltip
    // holds the whole path.
    CompleteLabel->setText(CompleteLabel->fontMetrics().elidedText(full, Qt::ElideMiddle, std::max(60, CompleteLabel->width())));
    CompleteLabel->setToolTip(full);
    Ext_Label->setText(QString::fromStdString(ext + " "));
    Edit1->setToolTip(full);
}

// Hides all option groups and then shows those of the chosen format, so nothing remains from the
// previous one. A format without options shows none.
void TForm5::ShowFormatOptions() {
    for (QWidget* w : {static_cast<QWidget*>(RadioGroup_BMP), static_cast<QWidget*>(GroupBox_JPG),
                       static_cast<QWidget*>(GroupBox_GIF), static_cast<QWidget*>(RadioGroup_PNG),
                       static_cast<QWidget*>(RadioGroup_ICO), static_cast<QWidget*>(GroupBox_ICO)})
        w->hide();
    switch (ComboBox_FileExtensions->currentIndex()) {
        case sfBmp: RadioGroup_BMP->show(); break;
        case sfJpg: GroupBox_JPG->show(); break;
        case sfGif: GroupBox_GIF->show(); break;
        case sfPng: RadioGroup_PNG->show(); break;
        case sfIco:
            RadioGroup_ICO->show();
            GroupBox_ICO->show();
            break;
        default: break;
    }
}

void TForm5::ComboBox_FileExtensionsClick() {
    Edit1Change();
    ShowFormatOptions();
    TrialSave();
}

// Requests a trial instead of running it. Raising fGeneration makes a result still on its way
// outdated: if trial 4 is running and an option changes, the number becomes 5 and TrialFinished
// discards the result marked 4.
void TForm5::TrialSave() {
    if (!fShown || fClosed) return;
    ++fGeneration;
    if (fCancel) fCancel->store(true);  // a running trial's result is void now
    fTrialWaiting = true;
    fTrialTimer->start();
}

// Starts the worker; at most one runs at a time. Whatever the thread needs is copied here first,
// so that it touches neither widgets nor members of the dialog.
void TForm5::StartTrial() {
    if (fClosed) return;
    if (fTrialRunning) return;  // started again when the running one ends
    // Assigning a new thread to one that is still joinable would end the program.
    if (fWorker.joinable()) fWorker.join();
    if (fPicture.Empty()) {
        // With no picture there is nothing to try, so the request is dropped rather than left
        // pending.
        fTrialWaiting = false;
        return;
    }
    fTrialWaiting = false;
    fTrialRunning = true;
    // Each trial has its own flag, because a cancelled one stays true. Shared ownership keeps it
    // alive for the worker after fCancel moves on to the next.
    fCancel = std::make_shared<std::atomic<bool>>(false);
    // The worker reads its own copy, so ReloadPicture may replace fPicture while a trial runs.
    auto picture = std::make_shared<TBitmap>();
    picture->Assign(fPicture);
    const TSaveOptions options = Options();
    const bool preview = Preview_CheckBox->isChecked();
    const uint64_t generation = fGeneration;
    const std::string workDir = WorkDir;
    const bool lzw = GifEnabled;
    QPointer<TForm5> self(this);
    auto cancel = fCancel;
    // Each override needs exactly one restore: TrialFinished does it, or FormClose if the dialog
    // closes first.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    fWorker = std::thread([=] {
        auto result = std::make_shared<TTrialResult>(::TrialSave(*picture, options, workDir, preview, lzw, cancel.get()));
        // Queues the result to the application object, so the inner function runs on the GUI
        // thread. The guarded pointer is tested there, as the dialog may have been deleted before
        // the event arrives.
        QMetaObject::invokeMethod(qApp, [self, generation, result] {
            if (self) self->TrialFinished(generation, result);
        }, Qt::QueuedConnection);
    });
}

// Ends a trial on the GUI thread, and shows its result only if no newer request has come. If the
// timer fired during the run, StartTrial returned without doing anything, so the last line starts
// the pending trial; if the timer is still active, it will do that itself.
void TForm5::TrialFinished(uint64_t generation, std::shared_ptr<TTrialResult> result) {
    if (!fTrialRunning) return;  // the dialog closed meanwhile and took the cursor back
    QApplication::restoreOverrideCursor();
    fTrialRunning = false;
    // Posting the result was the worker's last act, so this join hardly waits.
    if (fWorker.joinable()) fWorker.join();
    if (fClosed) return;
    if (generation == fGeneration && result->Done) {
        ++fTrialsDone;
        // Comes before ShowPreview, which copies the size label into its title.
        ShowTrialSize(result->SizeLabel);
        if (result->Preview && Preview_CheckBox->isChecked()) ShowPreview(*result->Preview);
        if (!result->CompressionText.empty()) Label4->setText(QString::fromStdString(result->CompressionText));
    } else if (generation == fGeneration && !result->Error.empty()) {
        WriteDebugLog("Trial save failed: " + result->Error);
        ShowTrialSize(" Kbytes: ?");
    }
    // A change came while this one ran: its trial follows now.
    if (generation != fGeneration && !fTrialTimer->isActive()) StartTrial();
}

// Waits for the outstanding trial while still processing events, because the result arrives as a
// queued event that a plain blocking wait would never deliver. User input is handled too, so the
// options may differ on return.
void TForm5::WaitForTrial() {
    while (TrialBusy()) {
        if (fTrialTimer->isActive() && !fTrialRunning) {
            // Skips the rest of the pause, since the caller wants the result now.
            fTrialTimer->stop();
            StartTrial();
        }
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

void TForm5::ShowTrialSize(const std::string& label) { lab_filesize->setText(QString::fromStdString(label)); }

void TForm5::ShowPreview(const TBitmap& bitmap) {
    if (!Form29) {
        Form29 = new TForm29(this);
        // Places a new preview over the file list, one pixel inside its edges. An existing window
        // keeps the place the user gave it.
        const QRect panel(Panel2->mapToGlobal(QPoint(0, 0)), Panel2->size());
        Form29->setGeometry(panel.adjusted(1, 1, -1, -1));
    }
    Form29->Image1->setPixmap(QPixmap::fromImage(ToImage(bitmap)));
    // The scroll area does not resize its widget, so the label must take the picture's size for
    // the scroll bars to cover all of it.
    Form29->Image1->adjustSize();
    Form29->setWindowTitle("Preview:   " + Edit1->text() + Ext_Label->text() + "    " + lab_filesize->text());
    Form29->show();
}

void TForm5::Preview_CheckBoxClick() {
    if (Preview_CheckBox->isChecked()) {
        // A preview bitmap is made only by a trial started with the box checked, so checking it
        // needs a new trial.
        TrialSave();
    } else if (Form29) {
        Form29->close();
    }
}

void TForm5::BitBtn1Click() { SavePicture(); }

// Writes the picture to the chosen path, asking before it replaces a file. The project's name,
// saved state and size change only after the write has succeeded; the dialog stays open for
// further saves.
void TForm5::SavePicture() {
    // The picture was taken from the project current at opening: after a switch of
    // project, or a new size, saving it would mark another picture as saved.
    if (!TargetStillCurrent()) {
        MessageDlg(kTargetChangedMessage, mtWarning, {mbOK});
        return;
    }
    const std::string path = SaveTargetPath(fFolder, Edit1->text().toStdString(), ChosenExtension());
    std::error_code error;
    // With the error_code overload, a failed check counts as "does not exist", and the write
    // itself then reports the problem.
    if (fs::exists(path, error) &&
        MessageDlg("File already exists, replace file ?", mtConfirmation, {mbYes, mbNo}) != mrYes)
        return;
    try {
        // A non-empty text is the reason the path is refused; throwing it sends both kinds of
        // failure through the same message.
        if (const std::string refusal = SaveRefusal(path); !refusal.empty()) throw EInOutError(refusal);
        SavePictureAs(fPicture, path, Options(), SourceFileName, GifEnabled);
    } catch (const std::exception& e) {
        // The user's file stays as it was; the project keeps its name and state.
        MessageDlg(CannotSaveMessage(path, e.what()), mtError, {mbOK});
        return;
    }
    CurrentFileName = path;
    ProjectSaved = true;
    PictureByteSize = GetFileSizeByName(path);
    fOwner->UpdateCaption();
    // Projects count from 1 and tabs from 0, so project 3 renames tab 2. The bounds are tested
    // because there may be no tab for the current project.
    if (fOwner->ProjectsArea().ProjectTabs && CurrentProject >= 1 &&
        CurrentProject <= fOwner->ProjectsArea().ProjectTabs->count())
        fOwner->ProjectsArea().ProjectTabs->setTabText(CurrentProject - 1,
                                                       QString::fromStdString(fs::path(path).filename().string()));

    auto* toast = new TTime_Form(this);
    toast->SetDuration(600);
    const QPoint list = DirectoryListBox1->mapToGlobal(QPoint(0, 0));
    // Passing the flags matters: setParent without them would clear the window flags and turn the
    // notice into an embedded child.
    toast->setParent(this, toast->windowFlags());
    // Centres the notice over the file list: a list 400 wide and a notice 200 wide give an offset
    // of 100. A notice larger than the list starts at its corner.
    toast->ShowAt(this, list.x() + std::max(0, DirectoryListBox1->width() - toast->width()) / 2,
                  list.y() + std::max(0, DirectoryListBox1->height() - toast->height()) / 2);
    if (Form29) Form29->close();
}

void TForm5::BitBtn2Click() { close(); }

void TForm5::closeEvent(QCloseEvent* event) {
    FormClose();
    TCallbackDialog::closeEvent(event);
}

// Stops the trial work, cleans up and stores the settings, once only. fClosed is set first, so
// that later requests and timer calls return at once.
void TForm5::FormClose() {
    if (fClosed) return;
    fClosed = true;
    fTrialTimer->stop();
    if (fCancel) fCancel->store(true);
    // The worker is gone after this, but its result may still be queued. TrialFinished finds
    // fTrialRunning false and ignores it, which is why the cursor is restored here.
    if (fWorker.joinable()) fWorker.join();
    if (fTrialRunning) QApplication::restoreOverrideCursor();
    fTrialRunning = fTrialWaiting = false;
    if (Form29) Form29->close();
    std::error_code ignored;
    // Failure is ignored, as the file may already be gone and closing must go on.
    fs::remove(WorkDir + kSaveBitmap, ignored);
    fOwner->UpdateCaption();
    // A settings store that cannot be written costs only the remembered values; it is logged and
    // the dialog still closes.
    try {
        RegWriteInteger(kSection, "ICO_size_idx", ComboBox_ICOSize->currentIndex());
        RegWriteString(kSection, "last_directory", fFolder);
        RegWriteInteger(kSection, "DirTree_Width", Panel6->width());
        RegWriteInteger(kSection, "DirList_Swap", DirList_Swap->isChecked() ? 1 : 0);
    } catch (const std::exception& e) {
        WriteDebugLog(std::string("Save dialog settings not kept: ") + e.what());
    }
}

bool TForm5::eventFilter(QObject* watched, QEvent* event) {
    if (watched == DirLabel && event->type() == QEvent::MouseButtonRelease) {
        Image1Click();
        // Returning true consumes the event, so the label does not handle it as well.
        return true;
    }
    return TCallbackDialog::eventFilter(watched, event);
}

void TForm5::Image1Click() {
    QMenu menu(this);
    for (size_t i = 0; i < PredefinedFolderCaptions.size(); ++i) {
        if (PredefinedFolderCaptions[i] == "-") {
            menu.addSeparator();
            continue;
        }
        QAction* item = menu.addAction(QString::fromStdString(PredefinedFolderCaptions[i]));
        // The index is captured by value, because the loop variable is gone by the time the user
        // picks an entry.
        connect(item, &QAction::triggered, this, [this, i] { PredefinedFolderClick(static_cast<int32_t>(i)); });
    }
    menu.exec(Image1->mapToGlobal(QPoint(0, Image1->height())));
}

// Tests the folder again, since the list was built in the constructor and the folder may have
// disappeared since.
void TForm5::PredefinedFolderClick(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(PredefinedFolderPaths.size())) return;
    if (FolderExists(PredefinedFolderPaths[static_cast<size_t>(index)])) SetFolder(PredefinedFolderPaths[static_cast<size_t>(index)]);
}

// Remembers the clicked path for a following double click. A file with an extension also lends its
// name without the extension, so "sky.jpg" puts "sky" in the edit field; the chosen format does
// not change.
void TForm5::DirectoryListBox1MouseUp(const QModelIndex& index) {
    if (!index.isValid()) return;
    LastClickedPath = fFiles->filePath(index).toStdString();
    if (!fFiles->isDir(index) && !fs::path(LastClickedPath).extension().empty()) {
        Edit1->setText(QString::fromStdString(fs::path(LastClickedPath).stem().string()));
        Edit1Change();
    }
}

// Relies on the first click of the pair having set LastClickedPath. Files fail the FolderExists
// test, so only folders are entered.
void TForm5::DirectoryListBox1DblClick() {
    if (LastClickedPath.empty() || WithSlash(LastClickedPath) == fFolder) return;
    if (FolderExists(LastClickedPath)) SetFolder(LastClickedPath);
}

void TForm5::DirectoryListBox2Click(const QModelIndex& index) {
    if (!index.isValid()) return;
    SetFolder(fTree->filePath(index).toStdString());
}

// fFolder ends in a slash, so the first parent_path only removes that: "/data/pics/" becomes
// "/data/pics" and the second step gives "/data". At "/" the path equals its root and stays there.
void TForm5::bitbtn5Click() {
    fs::path p(fFolder);
    p = p.parent_path();  // without the trailing slash
    if (p.has_parent_path() && p != p.root_path()) p = p.parent_path();
    else p = p.root_path();
    // If the parent folder cannot be found, the dialog stays where it is and only refreshes the
    // label.
    if (FolderExists(p.string())) SetFolder(p.string());
    else UpdateFolderLabel();
}

// Takes the state from the button, so it serves both a click and the preset in FormShow.
void TForm5::DirList_SwapClick() {
    const bool tree = DirList_Swap->isChecked();
    Panel6->setVisible(tree);
    UpdateFolderLabel();
}
