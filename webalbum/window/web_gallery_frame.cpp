/*
 * Runs a three-step wizard that collects pictures, takes the album's settings and starts the
 * generator. Choosing a folder makes Pixovane1 load it; its finished listing fills the file list,
 * and ticked or dropped files go through Wizard.ImportFiles into Wizard.Project.Pictures and on to
 * rows of the grid. Grid row r stands for Pictures[r], while edited titles wait in the grid,
 * marked by TitlesEdited, until SyncTitlesFromGrid hands them over. That has to happen before the
 * list is reordered, saved or built. Controls write to Wizard.Project.Settings through handlers,
 * and SettingsToControls fills them the other way after a load.
 */
#include "webalbum/window/web_gallery_frame.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QFontComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QPixmap>
#include <QIcon>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "browser/window/pixovane.h"
#include "browser/window/shell_tree.h"
#include "browser/thumb.h"
#include "imaging/ie_bitmap.h"
#include "platform/exception.h"
#include "platform/vcl_bitmap.h"
#include "shell/services/app_paths.h"
#include "shell/services/utility_routines.h"
#include "webalbum/album_builder.h"
#include "webalbum/album_render.h"
#include "webalbum/window/web_memo_form.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kFilters[] = {"*.*", "*.bmp", "*.jpg", "*.gif", "*.png", "*.tif"};
// An entry's position is the value kept in Settings.ScreenSize, so reordering the list would give
// existing projects another size.
constexpr const char* kScreenSizes[] = {"640 x 480 pixels",   "800 x 600 pixels",   "1024 x 768 pixels",
                                        "1152 x 864 pixels",  "1280 x 1024 pixels", "1600 x 1280 pixels"};
// The position is stored as Settings.FileFormat; a new format can only go at the end without
// changing what stored numbers select.
constexpr const char* kFileFormats[] = {"Jpeg for Slow Internet", "Jpeg for Fast Internet", "Gif dithered",
                                        "Gif not dithered",       "PNG true color",         "PNG 8 bit",
                                        "BMP"};
// Stored by position in Settings.TextureMode, so the order here is part of the project data.
constexpr const char* kTextureModes[] = {"Use Everywhere",
                                         "Use on Thumbnails background",
                                         "Use on Page (including Navigator)",
                                         "Use on Page (except Navigator)",
                                         "Use on Page and on Thumbnails background",
                                         "Don't Use"};
// Serves both the picture and the thumbnail frame box; PictureFrameMode and ThumbFrameMode hold
// the position.
constexpr const char* kFrameModes[] = {"White ->Back Color", "White ->Font Color", "Font Color -> Back Color",
                                       "Back Color -> Font Color"};
constexpr const char* kMusicFilter = "All Music files (*.*)|*.wav;*.mp3;*.mid";
constexpr const char* kPictureFilter = "All Picture files (*.*)|*.bmp;*.png;*.tif;*.gif;*.jpg;*.jpeg";
constexpr const char* kProjectFilter = "Web Project Format|*.wpf";

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

std::string NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Wraps the bitmap's pixels as 24-bit rows padded to four bytes, which takes the rows to lie one
// after another from ScanLine(0). A width of 5 is 120 bits, (120 + 31) / 32 = 4 words, so 16 bytes
// a row. The final copy matters: a QImage built on a foreign buffer does not own it and would
// dangle once the bitmap is gone. An empty bitmap gives a null image.
QImage ImageOf(TBitmap& bitmap) {
    if (bitmap.Empty()) return {};
    const int bytesPerLine = ((bitmap.Width() * 24 + 31) / 32) * 4;
    return QImage(bitmap.ScanLine(0), bitmap.Width(), bitmap.Height(), bytesPerLine, QImage::Format_BGR888).copy();
}

// Converts to BGR888 first so that the bytes have the order ImageOf reads back, then sets format
// and size before any row is written.
void CopyImageInto(const QImage& image, TBitmap& bitmap) {
    const QImage rgb = image.convertToFormat(QImage::Format_BGR888);
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(rgb.width(), rgb.height());
    // Rows go over one by one, width * 3 bytes each, because the two images may pad their rows
    // differently.
    for (int y = 0; y < rgb.height(); ++y)
        std::copy_n(rgb.constScanLine(y), static_cast<size_t>(rgb.width()) * 3, bitmap.ScanLine(y));
}

QToolButton* ToolButton(const QString& hint, const QString& text, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(hint);
    button->setAutoRaise(true);
    return button;
}

// A tool button that shows the desktop style's picture for what it does.
QToolButton* IconButton(const QString& hint, QStyle::StandardPixmap icon, QWidget* parent) {
    // The hint doubles as the button's text, which the icon-only style keeps off the screen.
    QToolButton* button = ToolButton(hint, hint, parent);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return button;
}

// A file or folder edit: the text and a button that opens the chooser.
QWidget* WithButton(QLineEdit* edit, QToolButton*& button, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    // The layout takes the edit over from the parent it was made with and makes it a child of box,
    // so box can be placed as one widget.
    row->addWidget(edit, 1);
    button = new QToolButton(box);
    button->setText("...");
    row->addWidget(button);
    return box;
}

}  // namespace

// ---- the grid ----

TWebPictureGrid::TWebPictureGrid(QWidget* parent) : QTableWidget(parent) {
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // Dropped files are appended at the end wherever they land, so a mark between two rows would
    // mislead.
    setDropIndicatorShown(false);
    // Hovering decides whether the editor shows.
    setMouseTracking(true);
    // Titles cannot be edited until a press in the title column calls SetEditing(true).
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

// The width is kept as well as applied, because the mouse handlers compare the pointer's x with it
// to tell names from titles.
void TWebPictureGrid::SetDefaultColumnWidth(int width) {
    fDefaultColumnWidth = width;
    horizontalHeader()->resizeSection(0, width);
}

// First of two switches for the title editor: this one says whether titles may be edited at all,
// and a mouse press sets it. SetAlwaysShowEditor is the second and follows the pointer.
void TWebPictureGrid::SetEditing(bool on) {
    if (fEditing == on) return;
    fEditing = on;
    // With editing on, typing or a click on the current title edits it as well.
    setEditTriggers(on ? QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                             QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed
                       : QAbstractItemView::NoEditTriggers);
    UpdateEditor();
}

// Called for each mouse move over the grid, so the early return keeps an unchanged state from
// touching the editor.
void TWebPictureGrid::SetAlwaysShowEditor(bool on) {
    if (fAlwaysShowEditor == on) return;
    fAlwaysShowEditor = on;
    UpdateEditor();
}

// Qt hands out a cell's open editor as its index widget, so while the view is in the editing state
// the current cell's widget is the editor. Null means nothing is being edited there.
QWidget* TWebPictureGrid::OpenEditor() const {
    const QModelIndex current = currentIndex();
    return current.isValid() && state() == QAbstractItemView::EditingState ? indexWidget(current) : nullptr;
}

// Brings the editor in line with both switches and the current cell. It is wanted when both are on
// and the current cell is a title; then a missing one is opened and an open one stays. In the
// other cases an open one is committed and closed.
void TWebPictureGrid::UpdateEditor() {
    const QModelIndex current = currentIndex();
    const bool show = fEditing && fAlwaysShowEditor && current.isValid() && current.column() == 1;
    if (QWidget* editor = OpenEditor()) {
        // An editor that is already open is left alone, so the cursor and the half-typed text
        // survive the mouse moving about.
        if (show) return;
        // Hidden, not cancelled: what was typed stays in the cell.
        commitData(editor);
        // NoHint closes the editor without the view moving on to edit a neighbouring cell.
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    } else if (show) {
        // AllEditTriggers makes Qt open the editor without asking which triggers are set.
        edit(current, QAbstractItemView::AllEditTriggers, nullptr);
    }
}

// Qt routes edit requests through this override, so it both keeps column 0 from editing and
// reports the start of an edit through OnEditStarted. An invalid index goes on to the base class.
bool TWebPictureGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // File names never edit.
    if (index.isValid() && index.column() != 1) return false;
    const bool wasEditing = state() == QAbstractItemView::EditingState;
    const bool started = QTableWidget::edit(index, trigger, event);
    // The state is checked as well as the result, since the base can return true with no editor
    // open yet, for instance while a click on a selected cell waits out the double-click time.
    // Comparing with wasEditing reports one start once.
    if (started && !wasEditing && state() == QAbstractItemView::EditingState && OnEditStarted) OnEditStarted();
    return started;
}

// The base class deals with the cell being left before UpdateEditor looks at the new current cell.
// If that is a file name, the editor stays closed.
void TWebPictureGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableWidget::currentChanged(current, previous);
    // The always-shown editor follows the current cell.
    if (fEditing && fAlwaysShowEditor) UpdateEditor();
}

// Accepts a drag by its content alone: one with URLs is taken, plain text is refused. A proposed
// move is turned into a copy, a proposed link stays a link.
void TWebPictureGrid::dragEnterEvent(QDragEnterEvent* event) {
    if (!event->mimeData()->hasUrls()) return event->ignore();
    // Files are copied or linked into the album, never moved out of their folder.
    event->setDropAction(event->proposedAction() == Qt::LinkAction ? Qt::LinkAction : Qt::CopyAction);
    event->accept();
}

// Replaces the base class's answer, which depends on the cell under the pointer; here the whole
// grid takes files, the empty area below the rows included.
void TWebPictureGrid::dragMoveEvent(QDragMoveEvent* event) {
    if (!event->mimeData()->hasUrls()) return event->ignore();
    event->setDropAction(event->proposedAction() == Qt::LinkAction ? Qt::LinkAction : Qt::CopyAction);
    event->accept();
}

// Gathers the local files of the drop and passes them on in a single OnDropFiles call. URLs that
// are not local files, such as web links, are left out, and a drop with nothing else is refused.
// The base class is not called, so it adds no items of its own.
void TWebPictureGrid::dropEvent(QDropEvent* event) {
    std::vector<std::string> files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) files.push_back(S(url.toLocalFile()));
    if (files.empty()) return event->ignore();
    event->setDropAction(event->proposedAction() == Qt::LinkAction ? Qt::LinkAction : Qt::CopyAction);
    event->accept();
    if (OnDropFiles) OnDropFiles(files);
}

void TWebPictureGrid::mousePressEvent(QMouseEvent* event) {
    // The press moves the current cell first; the switches then follow where it landed.
    QTableWidget::mousePressEvent(event);
    // A press in an empty grid leaves no current row, and the switches stay as they were.
    if (currentRow() < 0) return;
    // With a column width of 150, x = 150 still counts as a file name and x = 151 as a title.
    const bool titles = event->position().x() > fDefaultColumnWidth;
    // Over a file name this turns the triggers off and closes an open editor, with its text
    // committed by UpdateEditor.
    SetEditing(titles);
    SetAlwaysShowEditor(titles);
}

// Hovering over the titles shows the editor only after a press there has switched editing on.
// Moving back over the names puts it away and keeps what was typed.
void TWebPictureGrid::mouseMoveEvent(QMouseEvent* event) {
    QTableWidget::mouseMoveEvent(event);
    SetAlwaysShowEditor(event->position().x() > fDefaultColumnWidth);
}

// ---- the preview ----

TWebPreview::TWebPreview(QWidget* parent) : QWidget(parent) {
    setMinimumSize(160, 120);
    setAutoFillBackground(true);
}

// Keeps the picture at its own size; scaling waits until painting, so a resized window scales from
// the full picture again. With fit off the picture is drawn at its natural size.
void TWebPreview::SetPicture(const QImage& picture, bool fit) {
    fPicture = picture;
    fFit = fit;
    update();
}

// Works out where the picture lies, centred in the widget. A 1200 x 600 picture fitted into 300 x
// 200 becomes 300 x 150 at (0, 25). Fitting enlarges small pictures too. Without fit, a picture
// larger than the widget gets a negative corner, so its middle part shows.
QRect TWebPreview::PictureRect() const {
    if (fPicture.isNull()) return {};
    QSize size = fPicture.size();
    if (fFit) size.scale(this->size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

// Gives the picture as it appears on screen, leaving fPicture untouched. The quick fix works on
// the scaled copy, so its cost follows the preview's size rather than the source's.
QImage TWebPreview::Shown() const {
    if (fPicture.isNull()) return {};
    // The aspect ratio can be ignored here because PictureRect has already settled both sides.
    QImage shown = fPicture.scaled(PictureRect().size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (PreviewQuickFix) {
        TBitmap bitmap;
        CopyImageInto(shown, bitmap);
        ApplyQuickFix(bitmap);
        shown = ImageOf(bitmap);
    }
    return shown;
}

// The picture is made anew at each paint, so a change of PreviewQuickFix shows at the next repaint
// without another SetPicture.
void TWebPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    if (fPicture.isNull()) return;
    painter.drawImage(PictureRect().topLeft(), Shown());
}

// ---- the frame ----

TWebGalleryFrame::TWebGalleryFrame(QWidget* parent) : QWidget(parent) {
    setObjectName("WebGalleryFrame");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    PageControl1->setDocumentMode(true);
    auto* step1 = new QWidget;
    auto* step2 = new QWidget;
    auto* step3 = new QWidget;
    PageControl1->addTab(step1, "Step 1)   Choose Pictures");
    PageControl1->addTab(step2, "Step 2)   Album Settings");
    PageControl1->addTab(step3, "Step 3)   Customize Appearence");
    layout->addWidget(PageControl1, 1);

    auto* nav = new QHBoxLayout;
    btnSaveProject = new QPushButton("Save Web Project", this);
    BitBtn1 = new QPushButton("Load Web Project", this);
    BtnPrevious = new QPushButton("<< Previous", this);
    btnNext = new QPushButton("Next >>", this);
    btnNext->setObjectName("btnNext");
    nav->addWidget(btnSaveProject);
    nav->addWidget(BitBtn1);
    nav->addStretch(1);
    nav->addWidget(BtnPrevious);
    nav->addWidget(btnNext);
    layout->addLayout(nav);

    // The pages have to be complete before the connections and UpdateNavigation below, which reach
    // the grid, the tool bar and the edits of these steps.
    BuildStep1(step1);
    BuildStep2(step2);
    BuildStep3(step3);

    // Connected after the tabs are added: adding the first tab already emits currentChanged, and
    // UpdateNavigation would then meet controls that do not exist yet.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { UpdateNavigation(); });
    connect(btnNext, &QPushButton::clicked, this, [this] { GoNext(); });
    connect(BtnPrevious, &QPushButton::clicked, this, [this] { GoPrevious(); });
    connect(btnSaveProject, &QPushButton::clicked, this, [this] { btnSaveProjectClick(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });

    // The descriptions are kept in the work folder from the start.
    Wizard.TempFolder = AddTrailingBackslash(WorkDir);
    ProductText = "";
    MakerAddress = "";
    PageControl1->setCurrentIndex(0);
    UpdateNavigation();
    RepositoryFolder = AddTrailingBackslash(ProgramDir) + "Web_Repository/";
    CurrentFolder = AddTrailingBackslash(ShellTree1->Path());
    Wizard.Project.SetDefaults();
    // The controls take the defaults before ConnectSettings hooks them up, so this first filling
    // sets off none of the settings handlers. Later fillings do, and SettingsToControls is written
    // to bear that.
    SettingsToControls();
    ConnectSettings();
    // Both dialogs belong to the frame, so what is set here serves each later load and save.
    fOpenDialog.Filter = kProjectFilter;
    fSaveDialog.Filter = kProjectFilter;
    fSaveDialog.DefaultExt = "wpf";
    fSaveDialog.OverwritePrompt = true;
}

// The callbacks hold this frame, but Qt deletes the child widgets only after this destructor has
// run. They are cleared first, so that stopping the loader or destroying the tree cannot call into
// a frame that is half gone.
TWebGalleryFrame::~TWebGalleryFrame() {
    if (Pixovane1) {
        Pixovane1->OnInitialized = nullptr;
        Pixovane1->OnThumbClicked = nullptr;
        Pixovane1->OnThumbCheckClicked = nullptr;
        Pixovane1->StopLoading();
    }
    if (ShellTree1) {
        ShellTree1->OnClick = nullptr;
        ShellTree1->OnChange = nullptr;
    }
}

void TWebGalleryFrame::BuildStep1(QWidget* page) {
    auto* split = new QSplitter(Qt::Horizontal, page);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(split);

    // Left: the folders and the files of the chosen one.
    auto* left = new QWidget(split);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(2, 2, 2, 2);
    ShellTree1 = new TShellTree(left);
    ShellTree1->setObjectName("ShellTree1");
    ShellTree1->SetOptions(TF_FOLDERS);
    ShellTree1->UpdAuto = true;
    ShellTree1->UpdAutoThread = false;
    // The tree names itself as sender, which lets BrowseCurrentFolder ignore a click on the folder
    // already shown.
    ShellTree1->OnClick = [this] { BrowseCurrentFolder(ShellTree1); };
    leftLayout->addWidget(ShellTree1, 2);

    PageControl2 = new QTabWidget(left);
    PageControl2->setTabPosition(QTabWidget::West);
    ListBox_ViewFiles = new QListWidget;
    ListBox_ViewFiles->setObjectName("ListBox_ViewFiles");
    Pixovane1 = new TPixovane;
    Pixovane1->setObjectName("Pixovane1");
    Pixovane1->SetThumbSize(70);
    Pixovane1->SetBuffer_ThumbSize(100);
    Pixovane1->SetDBActive(false);
    Pixovane1->SetShowCheckBoxes(true);
    Pixovane1->SetShowRotateButtons(false);
    Pixovane1->SetShowInfoButton(false);
    Pixovane1->SetShowCaptions(false);
    Pixovane1->SetMultiSelect(false);
    Pixovane1->SetEnable_MoveThumbs(false);
    Pixovane1->SetSortType(stNameA);
    Pixovane1->SetBrowsingOrientation(pvo_vert);
    Pixovane1->SetBackgroundColor(clWhite);
    Pixovane1->SetThumbsFrameColor(16744448);
    Pixovane1->SetThumbsFrameSelectedColor(32767);
    Pixovane1->SetThumbsFrameSize(1);
    Pixovane1->SetThumbsSpacing(6);
    Pixovane1->SetResampleMethod(rfLanczos3);
    Pixovane1->SetDisplayMethod(rfLanczos3);
    Pixovane1->SetFilter("*.*");
    // The file list is not read from disk separately: it is filled from the thumbnails once the
    // browser reports its listing.
    Pixovane1->OnInitialized = [this](TPixovane*) { Pixovane1Initialized(); };
    Pixovane1->OnThumbClicked = [this](TThumbEx* thumb) { Pixovane1ThumbClicked(thumb); };
    Pixovane1->OnThumbCheckClicked = [this](TThumbEx* thumb) { Pixovane1ThumbCheckClicked(thumb); };
    PageControl2->addTab(ListBox_ViewFiles, "File List");
    PageControl2->addTab(Pixovane1, "Thumbnails");
    connect(PageControl2, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 1) Pixovane1->RedrawThumbs();
    });
    leftLayout->addWidget(PageControl2, 3);
    connect(ListBox_ViewFiles, &QListWidget::itemClicked, this, [this] { ListBox_ViewFilesClick(false); });
    // itemChanged fires for ticks made by code as well as by the person. fSyncingChecks silences
    // it during bulk changes, and fFromBrowser marks a tick that began at a thumbnail.
    connect(ListBox_ViewFiles, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (!fSyncingChecks) ListBox_ViewFilesClickCheck(item, fFromBrowser);
    });

    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(new QLabel("Filter:", left));
    CB_FileFilter = new QComboBox(left);
    for (const char* f : kFilters) CB_FileFilter->addItem(f);
    filterRow->addWidget(CB_FileFilter, 1);
    btn_CheckAll = IconButton("Check All Files", QStyle::SP_DialogApplyButton, left);
    btn_UncheckAll = IconButton("Uncheck All Files", QStyle::SP_DialogCancelButton, left);
    filterRow->addWidget(btn_CheckAll);
    filterRow->addWidget(btn_UncheckAll);
    leftLayout->addLayout(filterRow);
    btnImportFiles = new QPushButton(left);
    btnImportFiles->setObjectName("btnImportFiles");
    leftLayout->addWidget(btnImportFiles);
    UpdateImportCaption(0);
    // The activated signal comes from the person's choice, even of the same entry. This sender
    // passes the same-folder test in BrowseCurrentFolder, so the folder is listed again.
    connect(CB_FileFilter, &QComboBox::activated, this, [this] { BrowseCurrentFolder(CB_FileFilter); });
    connect(btn_CheckAll, &QToolButton::clicked, this, [this] { btn_CheckAllClick(); });
    connect(btn_UncheckAll, &QToolButton::clicked, this, [this] { btn_UncheckAllClick(); });
    connect(btnImportFiles, &QPushButton::clicked, this, [this] { ImportCheckedFiles(); });

    // Right: the album's pictures and the preview.
    auto* right = new QWidget(split);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(2, 2, 2, 2);
    ToolBar1 = new QWidget(right);
    auto* bar = new QHBoxLayout(ToolBar1);
    bar->setContentsMargins(0, 0, 0, 0);
    btnMoveItemUp = IconButton("Move Picture Up in the List", QStyle::SP_ArrowUp, ToolBar1);
    btnMoveItemDown = IconButton("Move Picture Down in the List", QStyle::SP_ArrowDown, ToolBar1);
    btnMemo = IconButton("Write a Detailed Description for this Picture", QStyle::SP_FileDialogContentsView, ToolBar1);
    btnDeleteItem = IconButton("Delete Picture from List", QStyle::SP_TrashIcon, ToolBar1);
    btnClearList = IconButton("Clear Import List", QStyle::SP_DialogResetButton, ToolBar1);
    ToolButton2 = IconButton("Commands for all Pictures", QStyle::SP_FileDialogListView, ToolBar1);
    for (QToolButton* b : {btnMoveItemUp, btnMoveItemDown, btnMemo, btnDeleteItem, btnClearList, ToolButton2})
        bar->addWidget(b);
    bar->addStretch(1);
    BitBtn2 = new QPushButton("Sort Titles", right);
    bar->addWidget(BitBtn2);
    rightLayout->addWidget(ToolBar1);
    connect(btnMoveItemUp, &QToolButton::clicked, this, [this] { btnMoveItemUpClick(); });
    connect(btnMoveItemDown, &QToolButton::clicked, this, [this] { btnMoveItemDownClick(); });
    connect(btnMemo, &QToolButton::clicked, this, [this] { btnMemoClick(); });
    connect(btnDeleteItem, &QToolButton::clicked, this, [this] { btnDeleteItemClick(); });
    connect(btnClearList, &QToolButton::clicked, this, [this] { btnClearListClick(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { SortPictures(); });

    PopupMenu1 = new QMenu(this);
    RemoveSelected1 = PopupMenu1->addAction("Remove Selected");
    PopupMenu1->addSeparator();
    NoRotationtoAll1 = PopupMenu1->addAction("Set No Rotation for All");
    RotateAll90Left1 = PopupMenu1->addAction(QString::fromUtf8("Set 90° Left Rotation for All"));
    RotateAll90Right1 = PopupMenu1->addAction(QString::fromUtf8("Set 90° Right Rotation for All"));
    RotateAll180 = PopupMenu1->addAction(QString::fromUtf8("Set 180° Rotation for All"));
    PopupMenu1->addSeparator();
    ApplyQuickFixtoAll1 = PopupMenu1->addAction("Set Quick Fix for All");
    NoQuickFixtoAll1 = PopupMenu1->addAction("Unset Quick Fix for All");
    connect(RemoveSelected1, &QAction::triggered, this, [this] { btnDeleteItemClick(); });
    // The codes match those of the rotation buttons: 0 none, 1 right, 2 left, 3 half turn. Left
    // comes before right in the menu but has the higher code.
    connect(NoRotationtoAll1, &QAction::triggered, this, [this] { SetRotationForAll(0); });
    connect(RotateAll90Left1, &QAction::triggered, this, [this] { SetRotationForAll(2); });
    connect(RotateAll90Right1, &QAction::triggered, this, [this] { SetRotationForAll(1); });
    connect(RotateAll180, &QAction::triggered, this, [this] { SetRotationForAll(3); });
    connect(ApplyQuickFixtoAll1, &QAction::triggered, this, [this] { SetQuickFixForAll(true); });
    connect(NoQuickFixtoAll1, &QAction::triggered, this, [this] { SetQuickFixForAll(false); });
    connect(ToolButton2, &QToolButton::clicked, this,
            [this] { PopupMenu1->popup(ToolButton2->mapToGlobal(QPoint(0, 0))); });

    StringGrid1 = new TWebPictureGrid(right);
    StringGrid1->setObjectName("StringGrid1");
    StringGrid1->setColumnCount(2);
    StringGrid1->setHorizontalHeaderLabels({"File Name", "Title"});
    StringGrid1->horizontalHeader()->setVisible(false);
    StringGrid1->horizontalHeader()->setStretchLastSection(true);
    StringGrid1->verticalHeader()->hide();
    StringGrid1->SetDefaultColumnWidth(150);
    StringGrid1->verticalHeader()->setDefaultSectionSize(18);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    // The flag goes up as soon as an editor opens, because typed text does not reach the cell
    // until it is committed.
    StringGrid1->OnEditStarted = [this] { TitlesEdited = true; };
    StringGrid1->OnDropFiles = [this](const std::vector<std::string>& files) { DropFileTarget1Drop(files); };
    rightLayout->addWidget(StringGrid1, 3);
    // Catches committed titles. Code that fills or rewrites rows blocks the grid's signals, so it
    // does not count as an edit.
    connect(StringGrid1, &QTableWidget::itemChanged, this, [this] { TitlesEdited = true; });
    // The row is -1 when the grid loses its current cell, hence the lower test. ShowListPreview
    // counts rows from 1, so grid row 0 is passed as 1.
    connect(StringGrid1, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (row >= 0 && static_cast<size_t>(row) < Wizard.Project.Pictures.size())
            ShowListPreview(StringGrid1, row + 1, Wizard.Project.Pictures[row].SourcePath);
    });

    ImvoraView1 = new TWebPreview(right);
    ImvoraView1->setObjectName("ImvoraView1");
    rightLayout->addWidget(ImvoraView1, 3);
    Panel_Rotation = new QWidget(right);
    auto* rot = new QHBoxLayout(Panel_Rotation);
    rot->setContentsMargins(0, 0, 0, 0);
    btn_NR = ToolButton("No Rotation", "0", Panel_Rotation);
    btn_R90 = ToolButton("Rotate Right 90 degrees", QString::fromUtf8("\u21BB 90"), Panel_Rotation);
    btn_L90 = ToolButton("Rotate Left 90 degrees", QString::fromUtf8("\u21BA 90"), Panel_Rotation);
    btn_R180 = ToolButton("Rotate 180 degrees", "180", Panel_Rotation);
    btn_QFix = ToolButton("Apply Quick Fix to this Picture", "Quick Fix", Panel_Rotation);
    // Pairs each button with its rotation code, in the same order as byRotation in
    // ShowListPreview; the two have to agree.
    const std::pair<QToolButton*, uint8_t> rotations[] = {{btn_NR, 0}, {btn_R90, 1}, {btn_L90, 2}, {btn_R180, 3}};
    for (const auto& [button, rotation] : rotations) {
        button->setCheckable(true);
        // Auto-exclusive buttons with one parent release each other. The quick fix button shares
        // the parent but is not exclusive, so it toggles by itself.
        button->setAutoExclusive(true);
        rot->addWidget(button);
        // A plain copy, since lambdas cannot capture a structured binding before C++20.
        const uint8_t r = rotation;
        // Bound to clicked, which setChecked does not emit: ShowListPreview can press the right
        // button without changing the picture's rotation.
        connect(button, &QToolButton::clicked, this, [this, r] { btn_NRClick(r); });
    }
    btn_QFix->setCheckable(true);
    rot->addStretch(1);
    rot->addWidget(btn_QFix);
    connect(btn_QFix, &QToolButton::clicked, this, [this] { btn_QFixClick(); });
    rightLayout->addWidget(Panel_Rotation);
    Panel_Rotation->hide();
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    // Reads the grid and BitBtn2, so it has to wait until both are made.
    UpdateToolBar();
}

void TWebGalleryFrame::BuildStep2(QWidget* page) {
    auto* grid = new QGridLayout(page);
    auto* album = new QGroupBox("Album", page);
    auto* albumLayout = new QGridLayout(album);
    Edit_AlbumTitle = new QLineEdit(album);
    DirectoryEdit1 = new QLineEdit(album);
    DirectoryEdit1->setObjectName("DirectoryEdit1");
    albumLayout->addWidget(new QLabel("Album's Title", album), 0, 0);
    albumLayout->addWidget(Edit_AlbumTitle, 1, 0);
    albumLayout->addWidget(new QLabel("Folder in which the Web-Album will be Created", album), 2, 0);
    albumLayout->addWidget(WithButton(DirectoryEdit1, DirectoryEdit1Button, album), 3, 0);
    TreeView_Album = new QTreeWidget(album);
    TreeView_Album->setHeaderHidden(true);
    TreeView_Album->setToolTip("Double Click to Open Folder in Explorer");
    // TreeView_AlbumDblClick finds the folder by an entry's position in this tree, counted from
    // the top. Adding or moving an entry means changing its list of subfolders too.
    auto* chosen = new QTreeWidgetItem(TreeView_Album, {"Your Chosen Folder"});
    auto* web = new QTreeWidgetItem(chosen, {"Web-Album"});
    for (const char* sub : {"Pictures", "Thumbnails", "Script", "Audio", "Memo", "Other"}) new QTreeWidgetItem(web, {sub});
    TreeView_Album->expandAll();
    albumLayout->addWidget(TreeView_Album, 4, 0);
    albumLayout->addWidget(new QLabel("Info - Copyright", album), 5, 0);
    Edit_Copyright = new QLineEdit(album);
    albumLayout->addWidget(Edit_Copyright, 6, 0);
    grid->addWidget(album, 0, 0, 2, 1);

    auto* layoutBox = new QGroupBox("Layout", page);
    auto* lay = new QGridLayout(layoutBox);
    CB_Orientation = new QComboBox(layoutBox);
    CB_Orientation->addItems({"Vertical", "Horizontal"});
    CB_ScreenDimensions = new QComboBox(layoutBox);
    for (const char* s : kScreenSizes) CB_ScreenDimensions->addItem(s);
    CB_FileFormat = new QComboBox(layoutBox);
    for (const char* f : kFileFormats) CB_FileFormat->addItem(f);
    lay->addWidget(CB_Orientation, 0, 0, 1, 2);
    lay->addWidget(new QLabel("Screen Size:", layoutBox), 1, 0);
    lay->addWidget(CB_ScreenDimensions, 1, 1);
    lay->addWidget(new QLabel("File Format:", layoutBox), 2, 0);
    lay->addWidget(CB_FileFormat, 2, 1);
    grid->addWidget(layoutBox, 0, 1);

    auto* music = new QGroupBox("Choose a Music to play", page);
    auto* musicLayout = new QVBoxLayout(music);
    Filename_Music = new QLineEdit(music);
    musicLayout->addWidget(WithButton(Filename_Music, Filename_MusicButton, music));
    grid->addWidget(music, 1, 1);

    auto* pictures = new QGroupBox("Pictures", page);
    auto* pic = new QGridLayout(pictures);
    Check_FittoScreen = new QCheckBox("Use Originals (fit to screen)", pictures);
    Check_LinktoOriginal = new QCheckBox("Link to Originals", pictures);
    Check_PicsHaveBackground = new QCheckBox("Frame", pictures);
    CB_PicBackgroundMode = new QComboBox(pictures);
    for (const char* m : kFrameModes) CB_PicBackgroundMode->addItem(m);
    Check_PicDropShadow = new QCheckBox("Drop Shadow", pictures);
    pic->addWidget(Check_FittoScreen, 0, 0, 1, 2);
    pic->addWidget(Check_LinktoOriginal, 1, 0, 1, 2);
    pic->addWidget(Check_PicsHaveBackground, 2, 0);
    pic->addWidget(CB_PicBackgroundMode, 2, 1);
    pic->addWidget(Check_PicDropShadow, 3, 0, 1, 2);
    grid->addWidget(pictures, 2, 0);

    auto* thumbs = new QGroupBox("Thumbnails", page);
    auto* th = new QGridLayout(thumbs);
    SpinEdit_ThumbSize = new QSpinBox(thumbs);
    // The spin box clamps what it is given: a project with a size of 250 shows 200, while
    // SettingsToControls puts the 250 back into the settings.
    SpinEdit_ThumbSize->setRange(60, 200);
    SpinEdit_ThumbSize->setSingleStep(2);
    Check_ThumbshaveBackground = new QCheckBox("Frame", thumbs);
    CB_ThumbBackgroundMode = new QComboBox(thumbs);
    for (const char* m : kFrameModes) CB_ThumbBackgroundMode->addItem(m);
    Check_ThumbDropShadow = new QCheckBox("Drop Shadow", thumbs);
    Check_IncludeThumbTitles = new QCheckBox("Titles", thumbs);
    Check_Thumbshaveborders = new QCheckBox("Borders", thumbs);
    th->addWidget(new QLabel("Size", thumbs), 0, 0);
    th->addWidget(SpinEdit_ThumbSize, 0, 1);
    th->addWidget(Check_ThumbshaveBackground, 1, 0);
    th->addWidget(CB_ThumbBackgroundMode, 1, 1);
    th->addWidget(Check_ThumbDropShadow, 2, 0);
    th->addWidget(Check_IncludeThumbTitles, 2, 1);
    th->addWidget(Check_Thumbshaveborders, 3, 0);
    grid->addWidget(thumbs, 2, 1);
}

void TWebGalleryFrame::BuildStep3(QWidget* page) {
    auto* grid = new QGridLayout(page);
    auto* colors = new QGroupBox("Colors", page);
    auto* col = new QGridLayout(colors);
    BtnColor_background = new QPushButton(colors);
    btnColor_Font = new QPushButton(colors);
    col->addWidget(new QLabel("Background Color", colors), 0, 0);
    col->addWidget(BtnColor_background, 0, 1);
    col->addWidget(new QLabel("Font Color", colors), 1, 0);
    col->addWidget(btnColor_Font, 1, 1);
    grid->addWidget(colors, 0, 0);

    auto* texture = new QGroupBox("Texture", page);
    auto* tex = new QGridLayout(texture);
    CB_TextureMode = new QComboBox(texture);
    for (const char* m : kTextureModes) CB_TextureMode->addItem(m);
    FilenameTextureBackground = new QLineEdit(texture);
    Check_TextureisColored = new QCheckBox("Use Background Color on Texture", texture);
    tex->addWidget(new QLabel("Appearence:", texture), 0, 0);
    tex->addWidget(CB_TextureMode, 0, 1);
    tex->addWidget(new QLabel("Texture File:", texture), 1, 0);
    tex->addWidget(WithButton(FilenameTextureBackground, FilenameTextureBackgroundButton, texture), 1, 1);
    tex->addWidget(Check_TextureisColored, 2, 0, 1, 2);
    grid->addWidget(texture, 0, 1);

    auto* font = new QGroupBox("Font", page);
    auto* fl = new QGridLayout(font);
    FontComboBox1 = new QFontComboBox(font);
    SpinEdit_Fontsize = new QSpinBox(font);
    SpinEdit_Fontsize->setRange(6, 36);
    fl->addWidget(new QLabel("Font Name", font), 0, 0);
    fl->addWidget(FontComboBox1, 0, 1);
    fl->addWidget(new QLabel("Font Size", font), 1, 0);
    fl->addWidget(SpinEdit_Fontsize, 1, 1);
    grid->addWidget(font, 1, 0);

    auto* first = new QGroupBox("First Page", page);
    auto* fp = new QGridLayout(first);
    Filename_Presentation = new QLineEdit(first);
    Edit_Presentation1 = new QLineEdit(first);
    Edit_Presentation2 = new QLineEdit(first);
    fp->addWidget(new QLabel("Presentation Picture", first), 0, 0);
    fp->addWidget(WithButton(Filename_Presentation, Filename_PresentationButton, first), 0, 1);
    fp->addWidget(new QLabel("Presentation Text #1", first), 1, 0);
    fp->addWidget(Edit_Presentation1, 1, 1);
    fp->addWidget(new QLabel("Presentation Text #2", first), 2, 0);
    fp->addWidget(Edit_Presentation2, 2, 1);
    grid->addWidget(first, 1, 1);

    Check_UseMemo = new QCheckBox("Include Memo Panel", page);
    Check_Exif = new QCheckBox("Show Exif Info in Memo Panel", page);
    Check_HasSlideShow = new QCheckBox("Slide Show", page);
    // Never shown, yet filled from the settings and read back with the rest, so a project's value
    // survives loading and saving.
    Check_CleanUnusedFiles = new QCheckBox(page);
    Check_CleanUnusedFiles->hide();
    // Long entries must not widen the window beyond its size.
    for (QComboBox* box : findChildren<QComboBox*>()) {
        // The search starts at the frame and so covers the boxes of the three steps, which is why
        // this page is built last and the loop follows its own combo boxes.
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(8);
    }
    grid->addWidget(Check_UseMemo, 2, 0);
    grid->addWidget(Check_Exif, 2, 1);
    grid->addWidget(Check_HasSlideShow, 3, 0);
    ProgressBar1 = new QProgressBar(page);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    grid->addWidget(ProgressBar1, 4, 0, 1, 2);
    grid->setRowStretch(5, 1);
}

// Shows a colour as the button's icon. A TColor keeps red in its lowest byte and blue in its
// third: 0x0000FF is red, 0xFF0000 is blue.
void TWebGalleryFrame::ShowColor(QPushButton* button, TColor color) {
    const QColor c(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
    QPixmap swatch(40, 14);
    swatch.fill(c);
    button->setIcon(QIcon(swatch));
    button->setIconSize(swatch.size());
    // The button itself is where the colour is kept: ControlsToSettings reads this property back,
    // so a colour has to be set through ShowColor.
    button->setProperty("color", static_cast<uint>(color));
}

void TWebGalleryFrame::ConnectSettings() {
    TWebAlbumSettings& s = Wizard.Project.Settings;
    // The folder follows every key, but the edit is given its trailing "/" only once the
    // person is done with it: rewritten while typed, each key would add one.
    connect(DirectoryEdit1, &QLineEdit::textChanged, this, [this](const QString& text) { Wizard.SetOutputFolder(S(text)); });
    connect(DirectoryEdit1, &QLineEdit::editingFinished, this, [this] {
        const std::string text = S(DirectoryEdit1->text()), shown = Wizard.SetOutputFolder(text);
        if (shown != text) DirectoryEdit1->setText(Q(shown));
    });
    // Setting the text is enough, as the textChanged handler above passes the folder to the
    // wizard. Cancelling changes nothing.
    connect(DirectoryEdit1Button, &QToolButton::clicked, this, [this] {
        std::string folder = S(DirectoryEdit1->text());
        if (UserInterface().FolderDialog(folder, "Folder in which the Web-Album will be Created"))
            DirectoryEdit1->setText(Q(AddTrailingBackslash(folder)));
    });
    connect(Edit_AlbumTitle, &QLineEdit::textChanged, this, [this](const QString& t) { Wizard.SetAlbumTitle(S(t)); });
    connect(Edit_Copyright, &QLineEdit::textChanged, this, [&s](const QString& t) { s.Copyright = S(t); });
    connect(Filename_Music, &QLineEdit::textChanged, this, [this](const QString& t) { Wizard.SetMusic(S(t)); });
    // The chooser starts from the file in the edit and writes only to the edit; the edit's own
    // handler then stores the path, just as if it had been typed.
    auto chooseFile = [this](QLineEdit* edit, const char* filter) {
        TFileDialog dialog;
        dialog.Filter = filter;
        dialog.FileName = S(edit->text());
        if (UserInterface().OpenFileDialog(dialog)) edit->setText(Q(dialog.FileName));
    };
    // The lambda is copied into the connection, because the local chooseFile ends with this method
    // while the button lives on.
    connect(Filename_MusicButton, &QToolButton::clicked, this, [=] { chooseFile(Filename_Music, kMusicFilter); });
    connect(FilenameTextureBackgroundButton, &QToolButton::clicked, this,
            [=] { chooseFile(FilenameTextureBackground, kPictureFilter); });
    connect(Filename_PresentationButton, &QToolButton::clicked, this,
            [=] { chooseFile(Filename_Presentation, kPictureFilter); });
    // The wizard takes screen size and file format together, so a change of either box sends both.
    auto layoutChange = [this] {
        Wizard.SetLayout(static_cast<uint8_t>(CB_ScreenDimensions->currentIndex()),
                         static_cast<uint8_t>(CB_FileFormat->currentIndex()));
    };
    connect(CB_ScreenDimensions, &QComboBox::currentIndexChanged, this, layoutChange);
    connect(CB_FileFormat, &QComboBox::currentIndexChanged, this, layoutChange);
    auto thumbLayout = [this] {
        Wizard.SetThumbLayout(static_cast<uint8_t>(CB_Orientation->currentIndex()), SpinEdit_ThumbSize->value());
    };
    connect(CB_Orientation, &QComboBox::currentIndexChanged, this, thumbLayout);
    connect(SpinEdit_ThumbSize, &QSpinBox::valueChanged, this, thumbLayout);
    // The wizard hears of the change first; ControlsToSettings then copies the state of the boxes
    // as they stand after that.
    connect(Check_FittoScreen, &QCheckBox::toggled, this, [this](bool on) {
        Wizard.SetFitToScreen(on);
        ControlsToSettings();
    });
    connect(Check_LinktoOriginal, &QCheckBox::toggled, this, [this](bool on) {
        Wizard.SetLinkOriginals(on);
        ControlsToSettings();
    });
    for (QCheckBox* box : {Check_PicsHaveBackground, Check_PicDropShadow, Check_ThumbshaveBackground,
                           Check_ThumbDropShadow})
        connect(box, &QCheckBox::toggled, this, [this] { ApplyFrames(); });
    for (QComboBox* box : {CB_PicBackgroundMode, CB_ThumbBackgroundMode})
        connect(box, &QComboBox::currentIndexChanged, this, [this] { ApplyFrames(); });
    for (QCheckBox* box : {Check_IncludeThumbTitles, Check_Thumbshaveborders, Check_TextureisColored,
                           Check_HasSlideShow})
        connect(box, &QCheckBox::toggled, this, [this] { ControlsToSettings(); });
    // Exif text appears inside the memo panel, so switching the panel off clears the Exif box too.
    // That runs the Exif handler in turn, which finds both boxes off and changes nothing more.
    connect(Check_UseMemo, &QCheckBox::toggled, this, [this] {
        Wizard.SetMemo(Check_UseMemo->isChecked(), Check_Exif->isChecked() && Check_UseMemo->isChecked());
        if (!Check_UseMemo->isChecked() && Check_Exif->isChecked()) Check_Exif->setChecked(false);
        ControlsToSettings();
    });
    // The wizard answers with the memo state that goes with this choice, and the memo box follows
    // it. The nested handler ends there, since by then the two boxes agree.
    connect(Check_Exif, &QCheckBox::toggled, this, [this] {
        const bool memo = Wizard.SetMemo(Check_UseMemo->isChecked(), Check_Exif->isChecked());
        if (memo != Check_UseMemo->isChecked()) Check_UseMemo->setChecked(memo);
        ControlsToSettings();
    });
    connect(BtnColor_background, &QPushButton::clicked, this, [this] {
        uint32_t color = Wizard.Project.Settings.BackColor;
        if (!UserInterface().ColorDialog(color)) return;
        Wizard.SetBackColor(color);
        // Without this the button would keep the old colour, and the next ControlsToSettings would
        // write it back over the new one.
        ShowColor(BtnColor_background, color);
    });
    connect(btnColor_Font, &QPushButton::clicked, this, [this] {
        uint32_t color = Wizard.Project.Settings.FontColor;
        if (!UserInterface().ColorDialog(color)) return;
        Wizard.SetFontColor(color);
        ShowColor(btnColor_Font, color);
    });
    connect(CB_TextureMode, &QComboBox::currentIndexChanged, this, [this] { ControlsToSettings(); });
    for (QLineEdit* edit : {FilenameTextureBackground, Filename_Presentation, Edit_Presentation1, Edit_Presentation2})
        connect(edit, &QLineEdit::textChanged, this, [this] { ControlsToSettings(); });
    connect(FontComboBox1, &QFontComboBox::currentFontChanged, this, [this] { ControlsToSettings(); });
    connect(SpinEdit_Fontsize, &QSpinBox::valueChanged, this, [this] { ControlsToSettings(); });
    connect(TreeView_Album, &QTreeWidget::itemDoubleClicked, this, [this] { TreeView_AlbumDblClick(); });
}

void TWebGalleryFrame::UpdateFrameModeBoxes() {
    CB_PicBackgroundMode->setEnabled(Check_PicsHaveBackground->isChecked());
    CB_ThumbBackgroundMode->setEnabled(Check_ThumbshaveBackground->isChecked());
}

// Sends the six frame choices as one group, pictures first and thumbnails second, each as frame,
// mode and shadow. The values are given by position, so their order has to stay.
void TWebGalleryFrame::ApplyFrames() {
    UpdateFrameModeBoxes();
    Wizard.SetFrames({Check_PicsHaveBackground->isChecked(),
                      static_cast<uint8_t>(std::max(0, CB_PicBackgroundMode->currentIndex())),
                      Check_PicDropShadow->isChecked(), Check_ThumbshaveBackground->isChecked(),
                      static_cast<uint8_t>(std::max(0, CB_ThumbBackgroundMode->currentIndex())),
                      Check_ThumbDropShadow->isChecked()});
    ControlsToSettings();
}

void TWebGalleryFrame::ControlsToSettings() {
    // While SettingsToControls is at work, some controls still show the previous project, and
    // copying them would mix the two.
    if (Wizard.LoadingControls) return;
    TWebAlbumSettings& s = Wizard.Project.Settings;
    s.BackColor = BtnColor_background->property("color").toUInt();
    s.TextureFile = S(FilenameTextureBackground->text());
    // A face this machine lacks shows as a substitute: the project keeps the face it names
    // until another is chosen.
    if (FontComboBox1->currentFont().family() != fShownFontFamily) s.FontName = S(FontComboBox1->currentFont().family());
    s.FontColor = btnColor_Font->property("color").toUInt();
    s.FontSize = SpinEdit_Fontsize->value();
    s.PresentationPicture = S(Filename_Presentation->text());
    s.PresentationText1 = S(Edit_Presentation1->text());
    s.PresentationText2 = S(Edit_Presentation2->text());
    // A combo box without a choice reports -1, which would become 255 in a uint8_t; it is taken as
    // entry 0.
    s.TextureMode = static_cast<uint8_t>(std::max(0, CB_TextureMode->currentIndex()));
    s.UseMemo = Check_UseMemo->isChecked();
    s.ShowExif = Check_Exif->isChecked();
    s.ThumbBorders = Check_Thumbshaveborders->isChecked();
    s.ThumbFrame = Check_ThumbshaveBackground->isChecked();
    s.ThumbShadow = Check_ThumbDropShadow->isChecked();
    s.PictureShadow = Check_PicDropShadow->isChecked();
    s.PictureFrame = Check_PicsHaveBackground->isChecked();
    s.LinkOriginals = Check_LinktoOriginal->isChecked();
    s.CleanUnusedFiles = Check_CleanUnusedFiles->isChecked();
    s.SlideShow = Check_HasSlideShow->isChecked();
    s.ThumbFrameMode = static_cast<uint8_t>(std::max(0, CB_ThumbBackgroundMode->currentIndex()));
    s.PictureFrameMode = static_cast<uint8_t>(std::max(0, CB_PicBackgroundMode->currentIndex()));
    s.FitToScreen = Check_FittoScreen->isChecked();
    s.TextureColored = Check_TextureisColored->isChecked();
    s.ThumbTitles = Check_IncludeThumbTitles->isChecked();
    UpdateFrameModeBoxes();
}

// Fills the controls from the project. Their handlers run meanwhile and may write half-finished
// combinations into the project, so settings and audio are copied first and put back at the end.
void TWebGalleryFrame::SettingsToControls() {
    // Holds LoadingControls up for the whole method and drops it in the destructor, so an
    // exception on the way cannot leave ControlsToSettings switched off.
    struct Loading {
        TWebWizard& W;
        explicit Loading(TWebWizard& w) : W(w) { W.LoadingControls = true; }
        ~Loading() { W.LoadingControls = false; }
    } loading(Wizard);
    // A copy: the controls' handlers write into the settings while they are set.
    const TWebAlbumSettings s = Wizard.Project.Settings;
    const TWebAudioList audio = Wizard.Project.Audio;
    if (CB_FileFilter->currentIndex() < 0) CB_FileFilter->setCurrentIndex(0);
    // If the index changes, the handler sends SetLayout the new screen size with the file format
    // still shown from before. Putting the copy back below removes such mixtures.
    CB_ScreenDimensions->setCurrentIndex(s.ScreenSize);
    CB_FileFormat->setCurrentIndex(s.FileFormat);
    CB_Orientation->setCurrentIndex(s.Orientation);
    SpinEdit_ThumbSize->setValue(s.ThumbSize);
    DirectoryEdit1->setText(Q(s.OutputFolder));
    Edit_AlbumTitle->setText(Q(s.AlbumTitle));
    Edit_Copyright->setText(Q(s.Copyright));
    ShowColor(BtnColor_background, s.BackColor);
    FilenameTextureBackground->setText(Q(s.TextureFile));
    if (!s.FontName.empty()) FontComboBox1->setCurrentFont(QFont(Q(s.FontName)));
    // The family the box really shows, perhaps a substitute, is what ControlsToSettings compares
    // with to see whether another face was chosen.
    fShownFontFamily = FontComboBox1->currentFont().family();
    Filename_Presentation->setText(Q(s.PresentationPicture));
    if (!audio.empty()) Filename_Music->setText(Q(audio.front().SourcePath));
    Edit_Presentation1->setText(Q(s.PresentationText1));
    Edit_Presentation2->setText(Q(s.PresentationText2));
    CB_TextureMode->setCurrentIndex(s.TextureMode);
    Check_UseMemo->setChecked(s.UseMemo);
    Check_Exif->setChecked(s.ShowExif);
    Check_Thumbshaveborders->setChecked(s.ThumbBorders);
    Check_ThumbshaveBackground->setChecked(s.ThumbFrame);
    Check_ThumbDropShadow->setChecked(s.ThumbShadow);
    Check_PicDropShadow->setChecked(s.PictureShadow);
    Check_PicsHaveBackground->setChecked(s.PictureFrame);
    Check_LinktoOriginal->setChecked(s.LinkOriginals);
    Check_CleanUnusedFiles->setChecked(s.CleanUnusedFiles);
    Check_HasSlideShow->setChecked(s.SlideShow);
    UpdateFrameModeBoxes();
    CB_ThumbBackgroundMode->setCurrentIndex(s.ThumbFrameMode);
    CB_PicBackgroundMode->setCurrentIndex(s.PictureFrameMode);
    Check_FittoScreen->setChecked(s.FitToScreen);
    Check_TextureisColored->setChecked(s.TextureColored);
    Check_IncludeThumbTitles->setChecked(s.ThumbTitles);
    SpinEdit_Fontsize->setValue(s.FontSize);
    ShowColor(btnColor_Font, s.FontColor);
    // The settings as they were loaded, whatever the handlers took while the controls filled.
    Wizard.Project.Settings = s;
    Wizard.Project.Audio = audio;
    if (!audio.empty()) Wizard.SetMusic(audio.front().SourcePath);
    FillPictureGrid();
}

// AlbumsFolder is set first because the new text runs Wizard.SetOutputFolder at once.
void TWebGalleryFrame::SetAlbumsRoot(const std::string& folder) {
    Wizard.AlbumsFolder = AddTrailingBackslash(folder);
    DirectoryEdit1->setText(Q(AddTrailingBackslash(folder)));
}

// Opens the folder of the chosen entry. The iterator walks the tree from the top: 0 is the chosen
// folder, 1 the album, 2 onwards its subfolders. "Audio" is at 5, so subs[3] gives "audio/".
void TWebGalleryFrame::TreeView_AlbumDblClick() {
    QTreeWidgetItem* item = TreeView_Album->currentItem();
    if (!item) return;
    item->setExpanded(true);
    int position = 0;
    for (QTreeWidgetItemIterator it(TreeView_Album); *it && *it != item; ++it) ++position;
    const TWebAlbumSettings& s = Wizard.Project.Settings;
    const char* const subs[] = {"pictures/", "thumbnails/", "script/", "audio/", "memos/", "other/"};
    std::string folder = position == 0 ? s.OutputFolder : position == 1 ? s.AlbumFolder : s.AlbumFolder + subs[position - 2];
    std::error_code ec;
    // Before an album is written its folders may not exist, so the output folder opens instead.
    // The error_code form keeps a bad path from throwing.
    if (!fs::is_directory(folder, ec)) folder = s.OutputFolder;
    ShellExploreFolder(folder);
}

// ---- navigation ----

void TWebGalleryFrame::UpdateNavigation() {
    // Brings tabs, buttons and pending titles in line with the current step. It runs on each
    // change of tab and has to be called after changes to the picture list or to Building.
    const int step = PageControl1->currentIndex();
    const bool any = !Wizard.Project.Pictures.empty();
    // Steps 2 and 3 stay out of sight while the album has no picture.
    PageControl1->setTabVisible(1, any);
    PageControl1->setTabVisible(2, any);
    if (step == 2) {
        btnNext->setText(Building ? "Abort" : "Go!");
        // Lets the new caption paint before the generator takes over the thread.
        if (Building) QApplication::processEvents();
    } else {
        btnNext->setText("Next >>");
    }
    BtnPrevious->setVisible(step > 0);
    // Past step 1 the settings may refer to the pictures, so edited titles are handed over now.
    if (step > 0) {
        if (TitlesEdited) SyncTitlesFromGrid();
        TWebAlbumSettings& s = Wizard.Project.Settings;
        // A path that is set stays as it is. An empty one gets the first picture, so a cleared
        // field fills again at the next change of step.
        if (s.PresentationPicture.empty() && any) {
            s.PresentationPicture = Wizard.Project.Pictures.front().SourcePath;
            Filename_Presentation->setText(Q(s.PresentationPicture));
        }
    }
}

// On the last step the same button starts and stops a build. Stopping raises a flag the generator
// asks for through AbortRequested; the click can arrive because the build lets Qt process events.
void TWebGalleryFrame::GoNext() {
    const int step = PageControl1->currentIndex();
    if (step == 2) {
        if (Building) {
            AbortRequest = true;
            return;
        }
        RunBuild();
        return;
    }
    if (Wizard.Project.Pictures.empty()) {
        MessageDlg(kWebImportAtLeastOne, mtInformation, TMsgDlgButtons{mbOK});
    } else {
        PageControl1->setCurrentIndex(step + 1);
    }
    UpdateNavigation();
}

void TWebGalleryFrame::GoPrevious() {
    PageControl1->setCurrentIndex(std::max(0, PageControl1->currentIndex() - 1));
    UpdateNavigation();
}

void TWebGalleryFrame::RunBuild() {
    // The generator works from Wizard.Project, so titles still waiting in the grid and the state
    // of the controls have to reach it first.
    if (TitlesEdited) SyncTitlesFromGrid();
    ControlsToSettings();
    TWebAlbumCallbacks callbacks;
    // Events are processed during the build and may destroy this frame. The guarded pointer tells
    // afterwards whether the members may still be touched.
    QPointer<TWebGalleryFrame> self(this);
    // Both questions of a generation would move or write into the person's folders: Enter
    // answers No.
    callbacks.Confirm = [](const std::string& q) {
        return MessageDlg(q, mtConfirmation, TMsgDlgButtons{mbYes, mbNo}, mbNo) == mrYes;
    };
    callbacks.Inform = [](const std::string& text) { MessageDlg(text, mtInformation, TMsgDlgButtons{mbOK}); };
    callbacks.ShowError = [](const std::string& text) { MessageDlg(text, mtError, TMsgDlgButtons{mbOK}); };
    callbacks.ProgressRange = [this](int32_t maximum) {
        // A QProgressBar with the range 0 to 0 shows a busy animation, so an album without steps
        // gets a maximum of 1.
        ProgressBar1->setRange(0, std::max(1, maximum));
        ProgressBar1->setValue(0);
    };
    callbacks.ProgressPosition = [this](int32_t position) { ProgressBar1->setValue(position); };
    // Keeps the window painting and lets the Abort click through. Other clicks get through as
    // well, which is why SetBuilding disables the buttons for projects and going back.
    callbacks.ProcessMessages = [] { QApplication::processEvents(); };
    callbacks.AbortRequested = [this] { return AbortRequest; };
    callbacks.ClearAbort = [this] { AbortRequest = false; };
    // Override cursors stack up in Qt, so each start needs exactly one restore. Building records
    // whether one is still owed, and the end of RunBuild relies on it.
    callbacks.SetBuilding = [this](bool building) {
        Building = building;
        if (building)
            QApplication::setOverrideCursor(Qt::BusyCursor);
        else
            QApplication::restoreOverrideCursor();
        for (QWidget* w : {static_cast<QWidget*>(btnSaveProject), static_cast<QWidget*>(BitBtn1),
                           static_cast<QWidget*>(BtnPrevious)})
            w->setEnabled(!building);
        UpdateNavigation();
    };
    // The tree is still while the album is written: no reading on expansion, no watching.
    callbacks.SetFolderTreeEnabled = [this](bool enabled) {
        ShellTree1->setEnabled(enabled);
        ShellTree1->UpdAuto = enabled;
        ShellTree1->UpdAutoThread = enabled;
    };
    callbacks.OpenStartPage = [](const std::string& page) { ShellOpenHidden(page); };
    TWebAlbumGenerator generator(Wizard.Project, callbacks);
    generator.TempFolder = Wizard.TempFolder;
    generator.WizardDescriptions = &Wizard.WrittenDescriptions();
    std::error_code ec;
    // The generator is given the repository only if the folder exists; if not, it keeps the value
    // it was made with.
    if (fs::is_directory(RepositoryFolder, ec)) generator.RepositoryFolder = RepositoryFolder;
    // Points to a local object, so it has to be cleared again before this method ends.
    fGenerator = &generator;
    try {
        generator.BuildAlbum();
    } catch (const std::exception& e) {
        if (self) MessageDlg(e.what(), mtError, TMsgDlgButtons{mbOK});
    }
    // Nothing of the frame may be used past this point if it was destroyed during the build.
    if (!self) return;
    fGenerator = nullptr;
    // Whatever ended the run, the tree works again.
    ShellTree1->setEnabled(true);
    ShellTree1->UpdAuto = true;
    ShellTree1->UpdAutoThread = true;
    // An exception can leave the build without the closing SetBuilding(false). After a normal end
    // Building is already false, and the cursor is not restored twice.
    if (Building) {
        Building = false;
        QApplication::restoreOverrideCursor();
    }
    btnSaveProject->setEnabled(true);
    BitBtn1->setEnabled(true);
    BtnPrevious->setEnabled(true);
    UpdateNavigation();
}

// ---- step 1 ----

void TWebGalleryFrame::BrowseCurrentFolder(QObject* sender) {
    // Starts the listing of the tree's folder; the file list follows later, in
    // Pixovane1Initialized. The same folder is skipped unless the filter box asks, since listing
    // again would start the thumbnails over.
    const std::string folder = AddTrailingBackslash(ShellTree1->Path());
    if (sender != CB_FileFilter && folder == CurrentFolder) return;
    CurrentFolder = folder;
    // Loading stops before the thumbnails go, so that no running load works on a list being
    // emptied.
    Pixovane1->StopLoading();
    Pixovane1->ClearThumbs(true);
    if (!CurrentFolder.empty()) Pixovane1->BrowseFolder(CurrentFolder);
}

// Rebuilds the file list from the thumbnails. From here on ListedFiles[i], row i of the list and
// thumbnail i are the same file, and the methods for ticking, clicking and importing count on
// that.
void TWebGalleryFrame::Pixovane1Initialized() {
    ListedFiles.clear();
    // Giving a new item its state emits itemChanged, and each unticked item would lower
    // CheckedCount by one.
    fSyncingChecks = true;
    ListBox_ViewFiles->setUpdatesEnabled(false);
    ListBox_ViewFiles->clear();
    for (int32_t i = 0; i < Pixovane1->GetThumbCount(); ++i) {
        const TThumbEx* thumb = Pixovane1->GetThumb(i);
        ListedFiles.push_back(thumb->FileName);
        auto* item = new QListWidgetItem(Q(thumb->ShortName), ListBox_ViewFiles);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // The box shows up once an item has a check state; the flag alone does not draw it.
        item->setCheckState(Qt::Unchecked);
    }
    ListBox_ViewFiles->setUpdatesEnabled(true);
    fSyncingChecks = false;
    SyncFileChecks();
}

// Takes the ticks for the listed files from the wizard and applies them to both views. The count
// is made afresh rather than adjusted, so it holds whatever was ticked in the folder before.
void TWebGalleryFrame::SyncFileChecks() {
    const std::vector<bool> checks = Wizard.ChecksAfterListing(ListedFiles);
    int32_t count = 0;
    fSyncingChecks = true;
    for (size_t i = 0; i < checks.size() && static_cast<int>(i) < ListBox_ViewFiles->count(); ++i) {
        ListBox_ViewFiles->item(static_cast<int>(i))->setCheckState(checks[i] ? Qt::Checked : Qt::Unchecked);
        if (checks[i]) ++count;
    }
    fSyncingChecks = false;
    CheckedCount = count;
    UpdateImportCaption(CheckedCount);
    Pixovane1->BeginUpdate();
    // The handler is taken out while the thumbnails are set and put back afterwards, so that ticks
    // made here are not taken for clicks of the person.
    auto event = std::move(Pixovane1->OnThumbCheckClicked);
    Pixovane1->OnThumbCheckClicked = nullptr;
    for (size_t i = 0; i < checks.size(); ++i) Pixovane1->SetThumbChecked(static_cast<int32_t>(i), checks[i]);
    Pixovane1->OnThumbCheckClicked = std::move(event);
    Pixovane1->EndUpdate();
    Pixovane1->RedrawThumbs();
}

void TWebGalleryFrame::UpdateImportCaption(int32_t count) {
    btnImportFiles->setText("Import Checked Files (" + QString::number(count) + ")");
}

void TWebGalleryFrame::ListBox_ViewFilesClick(bool fromBrowser) {
    const int index = ListBox_ViewFiles->currentRow();
    if (index < 0) return;
    // A click that came from a thumbnail does not scroll the browser back to it.
    if (!fromBrowser) Pixovane1->GotoThumbIndex(index, true);
    // Row -1 says that the file is not an album picture, so the preview shows it without the
    // rotation buttons.
    ShowListPreview(ListBox_ViewFiles, -1, AddTrailingBackslash(ShellTree1->Path()) + S(ListBox_ViewFiles->item(index)->text()));
}

// Follows a single tick, moving the count by one up or down. Bulk changes would be counted item by
// item, so they raise fSyncingChecks and set CheckedCount themselves.
void TWebGalleryFrame::ListBox_ViewFilesClickCheck(QListWidgetItem* item, bool fromBrowser) {
    const bool checked = item->checkState() == Qt::Checked;
    CheckedCount += checked ? 1 : -1;
    UpdateImportCaption(CheckedCount);
    // When the tick came from the thumbnail, that already has the new state.
    if (fromBrowser) return;
    TThumbEx* thumb = Pixovane1->GetThumb(ListBox_ViewFiles->row(item));
    if (thumb) {
        thumb->SetChecked(checked);
        Pixovane1->RedrawThumbs();
    }
}

void TWebGalleryFrame::Pixovane1ThumbClicked(TThumbEx* thumb) {
    const int index = Pixovane1->IndexOfThumb(thumb);
    if (index < 0 || index >= ListBox_ViewFiles->count()) return;
    // Setting the row from code emits no itemClicked, so the click handler is called by hand.
    ListBox_ViewFiles->setCurrentRow(index);
    ListBox_ViewFilesClick(true);
}

void TWebGalleryFrame::Pixovane1ThumbCheckClicked(TThumbEx* thumb) {
    const int index = Pixovane1->IndexOfThumb(thumb);
    if (index < 0 || index >= ListBox_ViewFiles->count()) return;
    // itemChanged is emitted inside setCheckState, so the flag needs to be up for just this call.
    // The handler then counts the tick without sending it back to the thumbnail.
    fFromBrowser = true;
    ListBox_ViewFiles->item(index)->setCheckState(thumb->Checked ? Qt::Checked : Qt::Unchecked);
    fFromBrowser = false;
}

// Ticks both views with the item handler silenced and sets the count in one step; otherwise each
// item not yet ticked would add to it and redraw the thumbnails.
void TWebGalleryFrame::btn_CheckAllClick() {
    Pixovane1->CheckAll(true);
    fSyncingChecks = true;
    for (int i = 0; i < ListBox_ViewFiles->count(); ++i) ListBox_ViewFiles->item(i)->setCheckState(Qt::Checked);
    fSyncingChecks = false;
    CheckedCount = ListBox_ViewFiles->count();
    UpdateImportCaption(CheckedCount);
}

void TWebGalleryFrame::btn_UncheckAllClick() {
    Pixovane1->CheckAll(false);
    fSyncingChecks = true;
    for (int i = 0; i < ListBox_ViewFiles->count(); ++i) ListBox_ViewFiles->item(i)->setCheckState(Qt::Unchecked);
    fSyncingChecks = false;
    CheckedCount = 0;
    UpdateImportCaption(CheckedCount);
}

void TWebGalleryFrame::ImportCheckedFiles() {
    StringGrid1->horizontalHeader()->setVisible(true);
    // Entry k of both lists belongs together: checked holds the path, rows the place in the file
    // list.
    std::vector<std::string> checked;
    std::vector<int> rows;
    for (int i = 0; i < ListBox_ViewFiles->count() && static_cast<size_t>(i) < ListedFiles.size(); ++i)
        if (ListBox_ViewFiles->item(i)->checkState() == Qt::Checked) {
            checked.push_back(ListedFiles[i]);
            rows.push_back(i);
        }
    // Imported pictures are appended, so those from this index on are the ones that still need a
    // grid row.
    const size_t before = Wizard.Project.Pictures.size();
    const std::vector<size_t> added = Wizard.ImportFiles(checked);
    fSyncingChecks = true;
    // The wizard returns positions within checked. With rows 2, 5 and 9 ticked and {0, 2}
    // returned, rows 2 and 9 lose their ticks, row 5 keeps its own, and the count goes from 3 to
    // 1.
    for (size_t k : added) {
        ListBox_ViewFiles->item(rows[k])->setCheckState(Qt::Unchecked);
        Pixovane1->SetThumbChecked(rows[k], false);
    }
    fSyncingChecks = false;
    for (size_t i = before; i < Wizard.Project.Pictures.size(); ++i)
        AddGridRow(Wizard.Project.Pictures[i].SourceName, Wizard.Project.Pictures[i].Title);
    Pixovane1->RedrawThumbs();
    CheckedCount -= static_cast<int32_t>(added.size());
    UpdateNavigation();
    UpdateImportCaption(CheckedCount);
}

// Dropped files go the same way into the album as ticked ones, but the ticks in the file list stay
// as they are.
void TWebGalleryFrame::DropFileTarget1Drop(const std::vector<std::string>& files) {
    StringGrid1->horizontalHeader()->setVisible(true);
    const size_t before = Wizard.Project.Pictures.size();
    Wizard.ImportFiles(files);
    for (size_t i = before; i < Wizard.Project.Pictures.size(); ++i)
        AddGridRow(Wizard.Project.Pictures[i].SourceName, Wizard.Project.Pictures[i].Title);
    UpdateNavigation();
}

void TWebGalleryFrame::UpdateToolBar() {
    // Looks at the grid's rows rather than at the project, so it has to run after the rows have
    // changed.
    const bool any = StringGrid1->rowCount() > 0;
    ToolBar1->setEnabled(any);
    BitBtn2->setEnabled(any);
}

void TWebGalleryFrame::AddGridRow(const std::string& name, const std::string& title) {
    // Filling cells would otherwise raise TitlesEdited, as if the person had typed the title.
    QSignalBlocker block(StringGrid1);
    const int row = StringGrid1->rowCount();
    StringGrid1->horizontalHeader()->setVisible(true);
    StringGrid1->insertRow(row);
    auto* nameItem = new QTableWidgetItem(Q(name));
    // Keeps the delegate from opening an editor on a file name, beside the column test in
    // TWebPictureGrid::edit.
    nameItem->setFlags(nameItem->flags() & ~Qt::ItemIsEditable);
    StringGrid1->setItem(row, 0, nameItem);
    StringGrid1->setItem(row, 1, new QTableWidgetItem(Q(title)));
    UpdateToolBar();
}

// Takes off the last row whichever picture was deleted, because DeletePicture has moved the texts
// below it up by one.
void TWebGalleryFrame::RemoveGridRow() {
    if (StringGrid1->rowCount() > 0) StringGrid1->removeRow(StringGrid1->rowCount() - 1);
    UpdateToolBar();
}

void TWebGalleryFrame::ClearGrid() {
    StringGrid1->setRowCount(0);
    UpdateToolBar();
}

void TWebGalleryFrame::FillPictureGrid() {
    {
        QSignalBlocker block(StringGrid1);
        StringGrid1->setRowCount(0);
    }
    StringGrid1->horizontalHeader()->setVisible(true);
    for (const TWebPicItem& p : Wizard.Project.Pictures) AddGridRow(p.SourceName, p.Title);
    UpdateToolBar();
}

// Gives one title per row, empty where a cell has no item, so that entry r still belongs to
// picture r.
std::vector<std::string> TWebGalleryFrame::GridTitles() const {
    std::vector<std::string> titles;
    for (int r = 0; r < StringGrid1->rowCount(); ++r) {
        const QTableWidgetItem* item = StringGrid1->item(r, 1);
        titles.push_back(item ? S(item->text()) : std::string());
    }
    return titles;
}

// Hands the titles over by position, so grid and picture list must have the same order when this
// runs. Callers therefore do it before they swap, delete or sort.
void TWebGalleryFrame::SyncTitlesFromGrid() {
    TitlesEdited = false;
    Wizard.SyncTitles(GridTitles());
}

void TWebGalleryFrame::SortPictures() {
    // Edited titles have to reach their pictures before these change places; afterwards they would
    // land on the wrong ones.
    SyncTitlesFromGrid();
    Wizard.SortPictures();
    FillPictureGrid();
}

// Counts from 1 and gives 0 for no selection: the grid's row 0 returns 1. Callers subtract 1 to
// index Pictures.
int32_t TWebGalleryFrame::SelectedRow() const {
    const int row = StringGrid1->currentRow();
    return row >= 0 && row < StringGrid1->rowCount() ? row + 1 : 0;
}

// Takes a row counted from 1 and ignores one outside the grid. A changed current cell also brings
// up the picture's preview, through currentCellChanged.
void TWebGalleryFrame::SelectRow(int32_t row) {
    if (row < 1 || row > StringGrid1->rowCount()) return;
    StringGrid1->setCurrentCell(row - 1, 1);
}

// Here a and b are indexes into Pictures, counted from 0 unlike SelectedRow. The rows are
// rewritten from the project, so equal values just write one row twice.
void TWebGalleryFrame::SwapPictures(int32_t a, int32_t b) {
    if (TitlesEdited) SyncTitlesFromGrid();
    Wizard.SwapPictures(a, b);
    QSignalBlocker block(StringGrid1);
    for (int32_t r : {a, b}) {
        const TWebPicItem& p = Wizard.Project.Pictures[r];
        StringGrid1->item(r, 0)->setText(Q(p.SourceName));
        StringGrid1->item(r, 1)->setText(Q(p.Title));
    }
}

void TWebGalleryFrame::DeletePicture(int32_t index) {
    if (TitlesEdited) SyncTitlesFromGrid();
    Wizard.DeletePicture(index);
    QSignalBlocker block(StringGrid1);
    // After deleting index 1 of A, B, C, D, rows 1 and 2 receive C and D, and the spare fourth row
    // is removed below.
    for (size_t r = index; r < Wizard.Project.Pictures.size(); ++r) {
        StringGrid1->item(static_cast<int>(r), 0)->setText(Q(Wizard.Project.Pictures[r].SourceName));
        StringGrid1->item(static_cast<int>(r), 1)->setText(Q(Wizard.Project.Pictures[r].Title));
    }
    RemoveGridRow();
}

void TWebGalleryFrame::btnMoveItemUpClick() {
    const int32_t r = SelectedRow();
    if (r < 1) return;
    // With r = 3 pictures 2 and 1 change places and row 2 is selected. At the top, r = 1 swaps
    // picture 0 with itself and the selection stays.
    SwapPictures(r - 1, std::max(0, r - 2));
    SelectRow(std::max(1, r - 1));
}

void TWebGalleryFrame::btnMoveItemDownClick() {
    const int32_t r = SelectedRow();
    if (r < 1) return;
    const int32_t rows = StringGrid1->rowCount() + 1;  // with the header row
    // With four pictures rows is 5: r = 2 swaps pictures 1 and 2 and selects row 3. At the bottom,
    // r = 4 swaps picture 3 with itself and row 4 stays selected.
    SwapPictures(r - 1, std::min(rows - 2, r));
    SelectRow(std::min(rows - 1, r + 1));
}

void TWebGalleryFrame::btnDeleteItemClick() {
    const int32_t r = SelectedRow();
    if (r < 1 || Wizard.Project.Pictures.empty()) return;
    DeletePicture(r - 1);
    // The row is asked for again, as the current one may have been the row removed. The grid's
    // signals were blocked during the deletion, so the preview is renewed here; 0 means that no
    // picture is left to show.
    const int32_t now = SelectedRow();
    if (now > 0)
        ShowListPreview(StringGrid1, now, Wizard.Project.Pictures[now - 1].SourcePath);
    UpdateNavigation();
}

// Clears the album's list after a Yes. UpdateNavigation comes last, since it hides steps 2 and 3
// once Pictures is empty.
void TWebGalleryFrame::btnClearListClick() {
    if (MessageDlg(kWebClearListQuestion, mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) != mrYes) return;
    ClearGrid();
    Wizard.Project.Pictures.clear();
    UpdateNavigation();
}

void TWebGalleryFrame::btnMemoClick() {
    const int32_t r = SelectedRow();
    if (r < 1) return;
    const size_t index = r - 1;
    // The caption below shows the picture's title, which may still be waiting in the grid.
    if (TitlesEdited) SyncTitlesFromGrid();
    if (!WebMemoForm) WebMemoForm = new TWebMemoForm(window());
    WebMemoForm->setWindowTitle(Q("Description for: " + Wizard.Project.Pictures[index].Title));
    try {
        WebMemoForm->Memo1->setPlainText(Q(Wizard.ReadMemo(index)));
        // exec runs its own event loop, in which the form may be deleted, so the pointer is tested
        // again before the text is read. Closing the form without accepting writes nothing.
        if (WebMemoForm->exec() == QDialog::Accepted && WebMemoForm)
            Wizard.WriteMemo(index, S(WebMemoForm->Memo1->toPlainText()));
    } catch (const std::exception& e) {
        MessageDlg(e.what(), mtError, TMsgDlgButtons{mbOK});
    }
    if (WebMemoForm) {
        WebMemoForm->close();
        delete WebMemoForm.data();
    }
}

// Stores the code and loads the preview from the file again. The turn starts from the source each
// time, so 90 degrees right followed by 180 shows 180, not 270.
void TWebGalleryFrame::btn_NRClick(uint8_t rotation) {
    const int32_t r = SelectedRow();
    if (r < 1) return;
    Wizard.SetRotation(r - 1, rotation);
    ShowListPreview(StringGrid1, r, Wizard.Project.Pictures[r - 1].SourcePath);
}

void TWebGalleryFrame::btn_QFixClick() {
    const int32_t r = SelectedRow();
    if (r < 1) return;
    // The button has already toggled when clicked arrives, so its state is the new choice.
    Wizard.SetQuickFix(r - 1, btn_QFix->isChecked());
    ShowListPreview(StringGrid1, r, Wizard.Project.Pictures[r - 1].SourcePath);
}

// Needs no selection: without a current row the pictures still get the rotation, and just the
// preview stays as it is.
void TWebGalleryFrame::SetRotationForAll(uint8_t rotation) {
    if (Wizard.Project.Pictures.empty()) return;
    Wizard.SetRotationForAll(rotation);
    const int32_t r = SelectedRow();
    if (r > 0) ShowListPreview(StringGrid1, r, Wizard.Project.Pictures[r - 1].SourcePath);
}

void TWebGalleryFrame::SetQuickFixForAll(bool quickFix) {
    if (Wizard.Project.Pictures.empty()) return;
    Wizard.SetQuickFixForAll(quickFix);
    const int32_t r = SelectedRow();
    if (r > 0) ShowListPreview(StringGrid1, r, Wizard.Project.Pictures[r - 1].SourcePath);
}

// Shows a file in the preview. A call from the grid with a row counted from 1 finds the album
// picture, whose rotation and quick fix are applied; a call from the file list shows the file as
// it is and hides the rotation buttons.
void TWebGalleryFrame::ShowListPreview(QWidget* control, int32_t row, const std::string& fileName) {
    // Cleared before anything else, so that the notice for a missing file does not get the
    // previous picture's quick fix.
    ImvoraView1->PreviewQuickFix = false;
    std::error_code ec;
    if (!fs::is_regular_file(fileName, ec)) {
        Panel_Rotation->hide();
        // Made as large as the preview so the text fits its area; at least one pixel each way, as
        // a QImage without size is null and cannot be painted on.
        QImage missing(std::max(1, ImvoraView1->width()), std::max(1, ImvoraView1->height()), QImage::Format_RGB888);
        missing.fill(Qt::white);
        QPainter painter(&missing);
        painter.drawText(QRect(0, 0, missing.width(), missing.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         kWebMissingSource);
        // The painter has to let go of the image before it is handed on.
        painter.end();
        ImvoraView1->SetPicture(missing, false);
        return;
    }
    const bool fromGrid = control == StringGrid1 && row > 0;
    const TWebPicItem* item =
        fromGrid && static_cast<size_t>(row - 1) < Wizard.Project.Pictures.size() ? &Wizard.Project.Pictures[row - 1] : nullptr;
    if (item) {
        Panel_Rotation->show();
        btn_QFix->setChecked(item->QuickFix != 0);
        QToolButton* const byRotation[] = {btn_NR, btn_R90, btn_L90, btn_R180};
        // The rotation code is the index into the list above, and a code of 4 or more presses the
        // button for no rotation.
        byRotation[item->Rotation < 4 ? item->Rotation : 0]->setChecked(true);
    } else {
        Panel_Rotation->hide();
    }
    TBitmap bitmap;
    LoadSourcePicture(bitmap, fileName);
    // The rotation is done here on the full picture, while the quick fix is left to painting,
    // after the picture has been scaled.
    if (item) RotatePicture(bitmap, item->Rotation);
    ImvoraView1->SetPicture(ImageOf(bitmap), true);
    if (item && item->QuickFix) ImvoraView1->PreviewQuickFix = true;
    ImvoraView1->update();
}

// ---- projects ----

void TWebGalleryFrame::btnSaveProjectClick() {
    if (TitlesEdited) SyncTitlesFromGrid();
    ControlsToSettings();
    if (!ProjectDir.empty()) fSaveDialog.InitialDir = ProjectDir;
    if (!UserInterface().SaveFileDialog(fSaveDialog)) return;
    std::string name = fSaveDialog.FileName;
    // Gives the name the ending .wpf. "album.txt" becomes "album.wpf", and so would "album.2". In
    // "/a.b/album" the last dot lies before the last slash and belongs to a folder, so the ending
    // is appended.
    const size_t dot = name.rfind('.');
    const size_t slash = name.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) name += ".wpf";
    else name = name.substr(0, dot) + ".wpf";
    try {
        Wizard.Project.SaveProject(name);
    } catch (const std::exception& e) {
        MessageDlg(e.what(), mtError, TMsgDlgButtons{mbOK});
    }
}

void TWebGalleryFrame::BitBtn1Click() {
    if (!ProjectDir.empty()) fOpenDialog.InitialDir = ProjectDir;
    if (!UserInterface().OpenFileDialog(fOpenDialog)) return;
    // Kept before the load is tried: the window stores this file's folder when it closes, even if
    // the file proves not to be a project.
    OpenedProject = fOpenDialog.FileName;
    std::vector<std::string> notes;
    try {
        // False means the file is not a web project, an exception that loading failed. Both leave
        // before a control is touched.
        if (!Wizard.LoadProject(fOpenDialog.FileName, notes)) {
            MessageDlg("\"" + fOpenDialog.FileName + "\" is not a web project.", mtError, TMsgDlgButtons{mbOK});
            return;
        }
    } catch (const std::exception& e) {
        // The project is left as it was, and so are the controls.
        MessageDlg(e.what(), mtError, TMsgDlgButtons{mbOK});
        return;
    }
    // Edits still pending belonged to the pictures just replaced.
    TitlesEdited = false;
    SettingsToControls();
    UpdateNavigation();
    Wizard.CheckPicturesAfterLoad();
    const int32_t r = SelectedRow();
    if (r > 0) ShowListPreview(StringGrid1, r, Wizard.Project.Pictures[r - 1].SourcePath);
    // What the project brings from outside its album, or could not keep, is said at once.
    if (!notes.empty()) {
        std::string text = "The project \"" + fOpenDialog.FileName + "\" is loaded.";
        // The notes go into one message, each as its own paragraph, instead of a box for each.
        for (const std::string& note : notes) text += "\n\n" + note;
        MessageDlg(text, mtInformation, TMsgDlgButtons{mbOK});
    }
}
