/*
 * Shows a frameless window with a folder tree on the left and a thumbnail browser on the right,
 * and runs file work on the pictures selected there. A click or Enter in the tree sets
 * CurrentFolder, which the browser then loads and which pasting uses as its target. The menu
 * handlers ask first where files would be deleted or turned, let the browser do the work on its
 * own selection or marks, list what failed, and refresh the thumbnails. Settings are read at the
 * end of construction and written on closing, which hides the window so that it can be shown
 * again. The free functions at the end put the menu item next to the open command and enable it
 * once both the browser and the tree makers are installed.
 */
#include "commands/window/browse_pictures_form.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QMimeData>
#include <QUrl>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWindow>
#include <filesystem>

#include "commands/window/filter_progress_form.h"
#include "commands/window/picture_browser.h"
#include "commands/window/print_options_form.h"
#include "commands/window/qt_printer_device.h"
#include "editing/window/objects_repository_form.h"
#include "platform/ui.h"
#include "shell/window_hub.h"
#include "commands/window/plugins_area.h"
#include "editing/window/tools_area.h"
#include "shell/import_area.h"
#include "shell/screen_adjust_forms.h"
#include "shell/services/utility_routines.h"

namespace fs = std::filesystem;

// Becomes null by itself when the main window deletes its child, so BrowsePictures1Click can tell
// whether to build a new window or reuse the hidden one.
QPointer<TBrowsePicturesform> BrowsePicturesform;

namespace {

constexpr int kTitleHeight = 18;
// The tree is moved to the stored folder only on the program's first show.
bool FirstShow = true;

// The list on the clipboard, marked for the desktop's file managers as files to copy: a
// cut is this window's own business, and a paste elsewhere copies.
void PutFilesOnClipboard(const std::vector<std::string>& files) {
    QList<QUrl> urls;
    QByteArray gnome = "copy";
    for (const std::string& name : files) {
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(name)));
        // The encoded form is needed because the entries are split at line breaks: a space or line
        // break in a file name is percent-encoded and cannot cut an entry in two.
        gnome += "\n" + urls.back().toEncoded();
    }
    auto* data = new QMimeData;  // the clipboard takes it over
    data->setUrls(urls);
    data->setData("x-special/gnome-copied-files", gnome);
    data->setData("application/x-kde-cutselection", "0");
    QGuiApplication::clipboard()->setMimeData(data);
}

// "/home/a" becomes "/home/a/" and "/home/a/" stays as it is. An empty name becomes "/", the root,
// so callers that mean "no folder" must test for that first, as ShellTree1MouseUp does. The empty
// test also has to come before back(), which is undefined on an empty string.
std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// The title bar: the caption in bold on the window's own colours.
class TMoveFormPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Highlight));
        QFont font = painter.font();
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(palette().color(QPalette::HighlightedText));
        // The text starts a tenth of the height down: at 18 pixels that is 1.8, rounded to 2. The
        // title is read at each paint, so the strip has no copy of it to keep in step.
        painter.drawText(QRect(6, qRound(height() * 0.1), width() - 6, height()), Qt::AlignLeft | Qt::AlignTop,
                         window()->windowTitle());
    }
};

}  // namespace

// The order matters: the controls come first, then the browser, then the connections that use it,
// and the stored settings last, since LoadSettings writes to both the controls and the browser.
// Being frameless, the window has no system title bar, so Panel_MoveForm and eventFilter stand in
// for it.
TBrowsePicturesform::TBrowsePicturesform(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName("BrowsePicturesform");
    setWindowTitle("Browse Pictures");
    resize(800, 600);

    Panel_MoveForm = new TMoveFormPanel(this);
    Panel_MoveForm->setObjectName("Panel_MoveForm");
    Panel_MoveForm->setFixedHeight(kTitleHeight);
    Panel_MoveForm->installEventFilter(this);

    Label_FolderName = new QLabel(this);
    Label_FolderName->setWordWrap(true);
    fTree = FolderTreeMaker(this);
    ShellTree1 = fTree->View();
    ShellTree1->setObjectName("ShellTree1");
    // Two filters are needed: mouse events of an item view arrive at its viewport, while key
    // events arrive at the view itself.
    ShellTree1->viewport()->installEventFilter(this);
    ShellTree1->installEventFilter(this);
    // A change of the tree's folder only updates the label; loading thumbnails waits for a mouse
    // release or Enter.
    fTree->OnChange = [this] { ShellTree1Change(); };

    CheckBox_ShowFileName = new QCheckBox("Show File Name", this);
    CheckBox_ShowFileName->setChecked(true);
    CheckBox_showDate = new QCheckBox("Show Date", this);
    CheckBox_showDate->setChecked(true);
    CheckBox_ShowSize = new QCheckBox("Show Size", this);
    CheckBox_ShowRotate = new QCheckBox("Show Rotation", this);
    ComboBox_Sortby = new QComboBox(this);
    // The position of an entry is its meaning: ApplySortOrder passes the index to SortTypeOfIndex,
    // and the settings store the index too. Reordering the entries would change what a stored
    // value selects.
    for (const char* entry : kSortByEntries) ComboBox_Sortby->addItem(entry);
    ComboBox_Filter = new QComboBox(this);
    for (const char* entry : kFilterEntries) ComboBox_Filter->addItem(entry);
    TrackBar1 = new QSlider(Qt::Horizontal, this);
    // The range also limits a stored size, because LoadSettings sends the size through the slider.
    // The slider is not yet connected here, so setting the value does not reach for the browser
    // before it exists.
    TrackBar1->setRange(76, 150);
    TrackBar1->setValue(80);

    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(4, 4, 4, 4);
    leftLayout->addWidget(Label_FolderName);
    leftLayout->addWidget(ShellTree1, 1);
    for (QWidget* w : {static_cast<QWidget*>(CheckBox_ShowFileName), static_cast<QWidget*>(CheckBox_showDate),
                       static_cast<QWidget*>(CheckBox_ShowSize), static_cast<QWidget*>(CheckBox_ShowRotate)})
        leftLayout->addWidget(w);
    leftLayout->addWidget(new QLabel("Sort by", left));
    leftLayout->addWidget(ComboBox_Sortby);
    leftLayout->addWidget(new QLabel("Filter by", left));
    leftLayout->addWidget(ComboBox_Filter);
    leftLayout->addWidget(new QLabel(" Thumb Size:", left));
    leftLayout->addWidget(TrackBar1);

    Panel_Thumbs = new QWidget(this);
    Panel_Thumbs->setObjectName("Panel_Thumbs");
    auto* thumbsLayout = new QVBoxLayout(Panel_Thumbs);
    thumbsLayout->setContentsMargins(0, 4, 4, 4);
    // The window is only opened once the program has installed its browser.
    fBrowser = PictureBrowserMaker(Panel_Thumbs);
    // fBrowser owns the browser; Pixovane1 is a plain pointer to the same object and must not be
    // deleted or used beyond it.
    Pixovane1 = fBrowser.get();
    Pixovane1->Widget()->setObjectName("Pixovane1");
    thumbsLayout->addWidget(Pixovane1->Widget(), 1);
    btn_load = new QPushButton("Load", Panel_Thumbs);
    Btn_Cancel = new QPushButton("Cancel", Panel_Thumbs);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn_load);
    buttons->addWidget(Btn_Cancel);
    thumbsLayout->addLayout(buttons);

    auto* splitter = new QSplitter(this);
    splitter->setObjectName("Splitter1");
    splitter->addWidget(left);
    splitter->addWidget(Panel_Thumbs);
    splitter->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(Panel_MoveForm);
    layout->addWidget(splitter, 1);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    Refresh1 = PopupMenu1->addAction("Refresh");
    BrowsethisFolderRecursively1 = PopupMenu1->addAction("Browse this Folder Recursively");
    PopupMenu1->addSeparator();
    SelectAll1 = PopupMenu1->addAction("Select All");
    DeselectAll1 = PopupMenu1->addAction("Deselect All");
    PopupMenu1->addSeparator();
    LoadSelectedFiles1 = PopupMenu1->addAction("Load Selected Files");
    DeleteSelectedFiles1 = PopupMenu1->addAction("Delete Selected Files");
    CopySelectedFiles1 = PopupMenu1->addAction("Copy Selected Files");
    CutSelectedFiles1 = PopupMenu1->addAction("Cut Selected Files");
    Paste1 = PopupMenu1->addAction("Paste Files");
    PopupMenu1->addSeparator();
    QMenu* convert = PopupMenu1->addMenu("Convert (Make Copy) Selected Files to");
    // The submenu's own action, kept so that PopupMenu1Popup can disable the four formats
    // together.
    ConvertTo1 = convert->menuAction();
    JPG1 = convert->addAction("JPG");
    BMP1 = convert->addAction("BMP");
    PNG1 = convert->addAction("PNG");
    TIFF1 = convert->addAction("TIF");
    PrintFiles1 = PopupMenu1->addAction("Print Files..");
    RotateMarkedPictures1 = PopupMenu1->addAction("Rotate Marked Files");
    // The enabled states are worked out just before the menu appears, so nothing has to update
    // them when the selection or the clipboard changes.
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { PopupMenu1Popup(); });
    Pixovane1->OnContextMenu = [this](QPoint at) { PopupMenu1->popup(at); };

    connect(Refresh1, &QAction::triggered, this, [this] { Pixovane1->RefreshThumbs(); });
    connect(BrowsethisFolderRecursively1, &QAction::triggered, this,
            [this] { Pixovane1->BrowseFolderRecursive(CurrentFolder); });
    connect(SelectAll1, &QAction::triggered, this, [this] { Pixovane1->SelectAll(); });
    connect(DeselectAll1, &QAction::triggered, this, [this] { Pixovane1->DeselectAll(); });
    connect(LoadSelectedFiles1, &QAction::triggered, this, [this] { btn_loadClick(); });
    connect(DeleteSelectedFiles1, &QAction::triggered, this, [this] { DeleteSelectedFiles1Click(); });
    connect(CopySelectedFiles1, &QAction::triggered, this, [this] { PutSelectionOnClipboard(false); });
    connect(CutSelectedFiles1, &QAction::triggered, this, [this] { PutSelectionOnClipboard(true); });
    connect(Paste1, &QAction::triggered, this, [this] { Paste1Click(); });
    connect(JPG1, &QAction::triggered, this, [this] { ConvertSelected(".jpg"); });
    connect(BMP1, &QAction::triggered, this, [this] { ConvertSelected(".bmp"); });
    connect(PNG1, &QAction::triggered, this, [this] { ConvertSelected(".png"); });
    connect(TIFF1, &QAction::triggered, this, [this] { ConvertSelected(".tif"); });
    connect(PrintFiles1, &QAction::triggered, this, [this] { PrintFiles1Click(); });
    connect(RotateMarkedPictures1, &QAction::triggered, this, [this] { RotateMarkedPictures1Click(); });
    Pixovane1->OnDoubleClick = [this] { btn_loadClick(); };
    connect(btn_load, &QPushButton::clicked, this, [this] { btn_loadClick(); });
    connect(Btn_Cancel, &QPushButton::clicked, this, [this] { close(); });

    // valueChanged also fires when code moves the slider. The check boxes and combo boxes below
    // use clicked and activated, which only the user causes, so code that sets those controls must
    // apply the values itself, as LoadSettings and the constructor do.
    connect(TrackBar1, &QSlider::valueChanged, this, [this](int v) { Pixovane1->SetThumbSize(v); });
    connect(CheckBox_ShowRotate, &QCheckBox::clicked, this, [this](bool on) { Pixovane1->SetShowRotate(on); });
    for (QCheckBox* box : {CheckBox_ShowFileName, CheckBox_showDate, CheckBox_ShowSize})
        connect(box, &QCheckBox::clicked, this, [this] { ApplyCaptionOptions(); });
    connect(ComboBox_Sortby, &QComboBox::activated, this, [this] { ApplySortOrder(); });
    connect(ComboBox_Filter, &QComboBox::activated, this, [this] {
        const int index = ComboBox_Filter->currentIndex();
        // With no current entry the index is -1, which would read before the start of the array;
        // the first entry is taken instead.
        Pixovane1->SetFilter(kFilterEntries[index < 0 ? 0 : index]);
        Pixovane1->RefreshThumbs();
    });

    // Must come before LoadSettings, which works out the two panel widths from the width the
    // window has by then.
    AdjustFormToScreen(this, 800, 600, false, true, false);
    // Printing and file operations each have an OnProgress of their own, so the base class is
    // named to reach each one. Both lead to the same progress bar.
    Pixovane1->TContactSheetPrinter::OnProgress = [this](int32_t p) { ShowProgress(p); };
    Pixovane1->TPictureFileOperations::OnProgress = [this](int32_t p) { ShowProgress(p); };
    LoadSettings();
    // LoadSettings sets the combo box by code, which does not fire activated, so the stored order
    // has to be passed on here.
    ApplySortOrder();
}

TBrowsePicturesform::~TBrowsePicturesform() = default;

// The record is filled from the controls as they stand before Load runs over it, then the result
// is written back to the controls and the browser.
void TBrowsePicturesform::LoadSettings() {
    TBrowseSettings s;
    s.ThumbSize = TrackBar1->value();
    s.ShowRotate = CheckBox_ShowRotate->isChecked();
    s.ShowFilenames = CheckBox_ShowFileName->isChecked();
    s.ShowDates = CheckBox_showDate->isChecked();
    s.ShowSizes = CheckBox_ShowSize->isChecked();
    s.Sortby = std::max(0, ComboBox_Sortby->currentIndex());
    // Leaves 260 pixels for the tree, but gives the thumbnails at least 140: a width of 800 gives
    // 540, while a width of 300 would give 40 and is raised to 140.
    s.PanelThumbsWidth = std::max(140, width() - 260);
    s.Load(width());
    CurrentFolder = s.BrowseFolder;
    TrackBar1->setValue(s.ThumbSize);
    // Reads the slider back instead of using the stored number, so a value of 200 reaches the
    // browser as 150. The call is also needed when the stored size equals the slider's value,
    // since no valueChanged is sent then.
    Pixovane1->SetThumbSize(TrackBar1->value());
    Pixovane1->SetShowRotate(s.ShowRotate);
    // The box shows what the browser reports after the call, not the stored wish, so the two
    // agree.
    CheckBox_ShowRotate->setChecked(Pixovane1->ShowRotate());
    CheckBox_ShowFileName->setChecked(s.ShowFilenames);
    CheckBox_showDate->setChecked(s.ShowDates);
    CheckBox_ShowSize->setChecked(s.ShowSizes);
    ComboBox_Sortby->setCurrentIndex(s.Sortby);
    // With a window 800 wide and 540 for the thumbnails, the tree gets 260. If the stored width is
    // 900, the difference is negative and the tree's side is held at 1.
    if (auto* splitter = findChild<QSplitter*>("Splitter1"))
        splitter->setSizes({std::max(1, width() - s.PanelThumbsWidth), s.PanelThumbsWidth});
    ApplyCaptionOptions();
}

void TBrowsePicturesform::SaveSettings() {
    TBrowseSettings s;
    s.BrowseFolder = CurrentFolder;
    s.ThumbSize = Pixovane1->ThumbSize();
    s.ShowRotate = Pixovane1->ShowRotate();
    s.ShowFilenames = CheckBox_ShowFileName->isChecked();
    s.ShowDates = CheckBox_showDate->isChecked();
    s.ShowSizes = CheckBox_ShowSize->isChecked();
    s.Sortby = std::max(0, ComboBox_Sortby->currentIndex());
    // Takes the width the splitter has now, so a division dragged by the user is what gets stored.
    s.PanelThumbsWidth = Panel_Thumbs->width();
    s.Save();
}

void TBrowsePicturesform::ApplySortOrder() {
    const TPixovaneSortType sort = SortTypeOfIndex(ComboBox_Sortby->currentIndex());
    // activated fires even when the same entry is picked again; the comparison avoids setting an
    // order that is already in force.
    if (sort != Pixovane1->SortType()) Pixovane1->SetSortType(sort);
}

void TBrowsePicturesform::ApplyCaptionOptions() {
    Pixovane1->SetCaptions(CheckBox_ShowFileName->isChecked(), CheckBox_showDate->isChecked(),
                           CheckBox_ShowSize->isChecked());
}

void TBrowsePicturesform::SelectTreeFolder(const std::string& folder) {
    fTree->SetPath(folder);
}

void TBrowsePicturesform::ShellTree1Change() {
    const QString path = QString::fromStdString(fTree->Path());
    Label_FolderName->setText(path);
    Label_FolderName->setToolTip(path);
}

// Runs after each release over the tree, including one that changed nothing, so an unchanged
// folder returns early and keeps the thumbnails and their selection. The slash is added before
// comparing because CurrentFolder is kept in that form: "/a" from the tree matches "/a/".
void TBrowsePicturesform::ShellTree1MouseUp() {
    if (fTree->Path().empty()) return;
    const std::string path = WithSlash(fTree->Path());
    if (path == CurrentFolder) return;
    CurrentFolder = path;
    Pixovane1->ClearThumbs();
    Pixovane1->BrowseFolder(CurrentFolder);
}

void TBrowsePicturesform::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, such as restoring a minimised window. The
    // selection and the remembered file list must survive that.
    if (event->spontaneous()) return;
    if (FirstShow) {
        SelectTreeFolder(CurrentFolder);
        FirstShow = false;
    }
    // A show by the program starts afresh: the list remembered for a cut is dropped, while the
    // clipboard itself is left alone, and the folder is read again because files may have changed
    // while the window was hidden.
    FileList.clear();
    Pixovane1->DeselectAll();
    Pixovane1->BrowseFolder(CurrentFolder);
}

void TBrowsePicturesform::closeEvent(QCloseEvent* event) {
    // Closing only hides the window.
    Pixovane1->StopLoading();
    // Done before hide(), while the splitter still has the layout the user saw.
    SaveSettings();
    if (ClosedCallback) ClosedCallback();
    hide();
    // Stops Qt from going on with its own close after the window has been hidden. The object stays
    // alive, so LoadCallback may still use it after calling close(), which returns false.
    event->ignore();
}

// Escape stops running work and does not close the window. It can arrive in the middle of a job
// because ShowProgress lets pending events through.
void TBrowsePicturesform::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        Pixovane1->Abort();  // both processors
        ShowMessage("aborted");
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TBrowsePicturesform::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Panel_MoveForm) {
        // Null for events that are not mouse events. Each use below comes after a check of the
        // event type, and that order must be kept.
        auto* mouse = dynamic_cast<QMouseEvent*>(event);
        if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
            // The window manager moves the window where it can; else it follows the mouse.
            if (windowHandle() && windowHandle()->startSystemMove()) return true;
            fFormDragging = true;
            // Global positions are used because the strip moves along with the window, which would
            // make local ones jump. With the window at (100, 100), a drag from (500, 10) to (510,
            // 15) moves it to (110, 105), and the new point becomes the base for the next step.
            fDragPoint = mouse->globalPosition().toPoint();
            return true;
        }
        if (event->type() == QEvent::MouseMove && fFormDragging) {
            const QPoint now = mouse->globalPosition().toPoint();
            move(pos() + now - fDragPoint);
            fDragPoint = now;
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) fFormDragging = false;
    } else if (watched == ShellTree1->viewport() && event->type() == QEvent::MouseButtonRelease) {
        // After the tree has taken the click.
        QMetaObject::invokeMethod(this, &TBrowsePicturesform::ShellTree1MouseUp, Qt::QueuedConnection);
    } else if (watched == ShellTree1 && event->type() == QEvent::KeyPress) {
        // The arrow keys only name the folder; Enter browses it, as a click does.
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Consumes the key, so the tree does not also act on Enter. No queued call is needed here,
        // as the arrow keys have already changed the folder.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ShellTree1MouseUp();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TBrowsePicturesform::PopupMenu1Popup() {
    std::vector<std::string> clipboard;
    GetClipboardFiles(&clipboard);
    Paste1->setEnabled(!clipboard.empty());
    const bool selected = !Pixovane1->SelectedFiles().empty();
    for (QAction* a : {LoadSelectedFiles1, DeleteSelectedFiles1, CopySelectedFiles1, CutSelectedFiles1, ConvertTo1})
        a->setEnabled(selected);
    // Depends on the turn marks, not on the selection, so marked files can be turned with nothing
    // selected.
    RotateMarkedPictures1->setEnabled(Pixovane1->AnyRotationMarked());
}

// An empty list means success and shows nothing, so callers can pass the result of an operation
// straight in. Otherwise the names follow the message, one to a line.
void TBrowsePicturesform::ReportFailed(const std::vector<std::string>& files, const std::string& what) {
    if (files.empty()) return;
    std::string text = what;
    for (const std::string& f : files) text += "\n" + f;
    MessageDlg(text, mtWarning, {mbOK});
}

void TBrowsePicturesform::DeleteSelectedFiles1Click() {
    // This list serves the empty check and the question; DeleteToRecycleBin is given no names and
    // works from the browser's own selection. Any answer but Yes leaves the files alone.
    const std::vector<std::string> files = Pixovane1->SelectedFiles();
    if (files.empty()) return;
    if (MessageDlg(TrashQuestion(files), mtConfirmation, {mbYes, mbNo}) != mrYes)
        return;
    // A folder without a trash (removable or network drives) keeps its files.
    ReportFailed(Pixovane1->DeleteToRecycleBin(1, 2),
                 "These files could not be moved to the Trash and were kept:");
    Pixovane1->RefreshThumbs();
}

void TBrowsePicturesform::RotateMarkedPictures1Click() {
    // Only marks the person can see: the turn buttons are shown.
    if (!Pixovane1->ShowRotate() || !Pixovane1->AnyRotationMarked()) return;
    const std::vector<TMarkedTurn> turns = Pixovane1->MarkedTurns();
    if (turns.empty()) return;
    // The files the program marked are shown before the question.
    const auto exif = std::find_if(turns.begin(), turns.end(), [](const TMarkedTurn& t) { return t.FromExif; });
    // Scrolling to the first such file comes before the dialog, so the user can look at it while
    // deciding.
    if (exif != turns.end()) Pixovane1->ShowThumb(exif->FileName);
    if (MessageDlg(MarkedTurnsQuestion(turns), mtConfirmation, {mbYes, mbNo}) != mrYes) return;
    ReportFailed(Pixovane1->RotateMarkedFiles(3, 2), "These files could not be turned:");
    Pixovane1->RefreshThumbs();
}

// The clipboard data says "copy" even for a cut, so CutMode and FileList hold what Paste1Click
// needs to tell a move from a copy. An empty selection returns first, leaving an earlier cut and
// the clipboard as they were.
void TBrowsePicturesform::PutSelectionOnClipboard(bool cut) {
    const std::vector<std::string> files = Pixovane1->SelectedFiles();
    if (files.empty()) return;
    CutMode = cut;
    FileList = files;
    PutFilesOnClipboard(FileList);
}

void TBrowsePicturesform::Paste1Click() {
    std::vector<std::string> clipboard;
    GetClipboardFiles(&clipboard);
    if (clipboard.empty()) return;
    // Files are moved only when the clipboard still holds what this window cut.
    const bool move = PasteMovesFiles(CutMode, FileList, clipboard);
    // Must follow the decision above, which compares the old FileList with the clipboard.
    FileList = clipboard;
    const std::string list = MakeShellFileList(FileList);
    const int32_t result = move ? MoveFilesWithShell(list, CurrentFolder) : CopyFilesWithShell(list, CurrentFolder);
    if (result != 0)
        MessageDlg("Some files were not pasted: a file of the same name is already in " + CurrentFolder, mtWarning,
                   {mbOK});
    // A cut is spent by one paste, even if some files were left behind; pasting the same list
    // again copies.
    CutMode = false;
    // A refresh looks again only at folders that held files when browsed: pasted into an
    // empty folder, the files would not show.
    if (Pixovane1->ShownFiles().empty())
        Pixovane1->BrowseFolder(CurrentFolder);
    else
        Pixovane1->RefreshThumbs();
}

void TBrowsePicturesform::ConvertSelected(const std::string& extension) {
    const std::vector<std::string> files = Pixovane1->SelectedFiles();
    if (files.empty()) return;
    // The extension carries its dot, as in ".jpg". As with deleting, the browser takes the files
    // from its own selection.
    ReportFailed(Pixovane1->ConvertFiles(CurrentFolder, extension, 1, 2), "These files could not be converted:");
    Pixovane1->RefreshThumbs();
}

void TBrowsePicturesform::PrintFiles1Click() {
    if (!SI_PrintPrev_DLG_form) SI_PrintPrev_DLG_form = new TSI_PrintPrev_DLG_form(this);
    TSI_PrintPrev_DLG_form& options = *SI_PrintPrev_DLG_form;
    options.SetBrowser(Pixovane1);
    options.HideDpi();
    const bool print = options.Execute();
    if (print) {
        Pixovane1->CaptionOptions = options.CaptionOptions();
        TQtPrinterDevice device;
        // Asks for the printer and hands its paint device back through target. Returning false
        // reports that the user declined; the orientation is set before the device is handed over.
        Pixovane1->BeginPrint = [this, &device](QPaintDevice*& target) {
            bool landscape = false;
            if (!PrinterSetupQuery(device, this, landscape)) return false;
            device.SetLandscape(landscape);
            target = &device.Printer();
            return true;
        };
        // Lays out the pages that PrintPages then prints, so the order is fixed.
        Pixovane1->PreparePages(options.NRows, options.NCols, options.PickMode, 2);
        Pixovane1->PrintPages(options.PrintWidthInches, options.PrintHeightInches);
        // The callback holds a reference to the local device, which dies at the end of this block,
        // so it must not outlive it.
        Pixovane1->BeginPrint = nullptr;
    }
    // Freed either way: the settings are stored as it goes.
    delete SI_PrintPrev_DLG_form.data();
}

// Called for each progress report of a print or file job. The bar is created at the first report
// and closed at 100, so the next job gets a new one. It touches widgets and so must run on the GUI
// thread.
void TBrowsePicturesform::ShowProgress(int32_t percent) {
    // The plug-ins' progress bar serves the browser's file and print work too.
    TMainWindowHub* main = MainWindowHub();
    if (!main) return;
    // A reference to the shared pointer, not a copy, so the clearing done by OnClosed is seen
    // here.
    QPointer<TFilterProgressForm>& form = main->PluginsArea().FilterProgressForm;
    if (!form) {
        form = new TFilterProgressForm(main->Form());
        form->OnClosed = [main] { main->PluginsArea().FilterProgressForm = nullptr; };
        form->show();
    }
    // Lets the bar repaint and keys such as Escape be handled while a job holds the thread. The
    // user may close the bar during this call, hence the second check. Other handlers of this
    // window can also run here, before the job has returned.
    QApplication::processEvents();
    if (!form) return;
    form->SetProgress(percent, 100);
    if (percent >= 100) form->close();
}

void TBrowsePicturesform::btn_loadClick() {
    if (LoadCallback) LoadCallback(this);
}

// Finds the menu that holds OpenFile1 and puts the item right after it. With three actions and
// OpenFile1 at index 1, the item goes before the one at index 2; if OpenFile1 is last, the item is
// appended.
void InstallBrowsePicturesItem(TMainWindowHub& window) {
    auto* item = new QAction("Browse Pictures..", window.Form());
    item->setObjectName("BrowsePictures1");
    for (QAction* menu : window.Form()->menuBar()->actions()) {
        QMenu* file = menu->menu();
        if (!file || !file->actions().contains(window.ImportArea().OpenFile1)) continue;
        const QList<QAction*> items = file->actions();
        const qsizetype at = items.indexOf(window.ImportArea().OpenFile1);
        if (at + 1 < items.size())
            file->insertAction(items[at + 1], item);
        else
            file->addAction(item);
    }
    item->setEnabled(PictureBrowserMaker && FolderTreeMaker);
    window.ConnectItem(item, &TImportArea::BrowsePictures1Click);
}

void TImportArea::BrowsePictures1Click() {
    if (!PictureBrowserMaker || !FolderTreeMaker) return;
    // A window of its own, but one that goes with the main window and never keeps the
    // program running after it.
    if (!BrowsePicturesform) BrowsePicturesform = new TBrowsePicturesform(Hub().Form());
    TBrowsePicturesform& form = *BrowsePicturesform;
    form.LoadCallback = [this](TBrowsePicturesform* f) {
        // The names are copied before the window closes and opened after it, so the browsing
        // window is out of the way and its settings are saved before the pictures load.
        std::vector<TBrowsedPicture> selected;
        for (const std::string& file : f->Pixovane1->SelectedFiles()) selected.push_back({file, 1});
        f->close();
        OpenBrowsedPictures(selected);
    };
    if (ToolsArea().CloseCloneSourceWindow) ToolsArea().CloseCloneSourceWindow();
    if (Objectsform && Objectsform->isVisible()) Objectsform->close();
    // Set at each opening, so a callback from an earlier opening does not run when this one
    // closes.
    form.ClosedCallback = [] {};
    // On a hidden window this triggers showEvent, which browses the folder again. On one already
    // open it changes nothing, so the selection stays, and the next two calls bring the window to
    // the front.
    form.show();
    form.raise();
    form.activateWindow();
}

// For use when the makers are installed after the menu item was added. The item is found by its
// object name, which must match the one given in InstallBrowsePicturesItem; without such an item
// nothing happens.
void UpdateBrowsePicturesItem(TMainWindowHub& window) {
    if (QAction* item = window.Form()->findChild<QAction*>("BrowsePictures1"))
        item->setEnabled(PictureBrowserMaker && FolderTreeMaker);
}
