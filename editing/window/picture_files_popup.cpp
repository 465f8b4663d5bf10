/*
 * Shows a small window of one folder's thumbnails and reports clicks, the finished listing and its
 * closing to whoever opened it. ShowPictureFilesPopup replaces an open pop-up, places the new one,
 * sets its handlers and filter and only then browses. The form delegates listing and selection to
 * a browser object, either the installed one or the plain list defined here, and passes that
 * object's callbacks on with itself as argument. Losing the activation closes the form, except
 * while its folder chooser is open, and closing deletes it.
 */
#include "editing/window/picture_files_popup.h"

#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "editing/window/palette_window.h"
#include "io/editor/picture_loader.h"
#include "platform/debug_log.h"
#include "platform/ui.h"
#include "platform/vcl_bitmap.h"
#include "shell/services/utility_routines.h"

// A QPointer turns null by itself when the form is deleted, so holders of this variable need no
// notice of the closing.
QPointer<TPictureFilesPrevform> PictureFilesPrevform;
std::string LastBrowsedFolder;
TPopupBrowserMaker PictureFilesBrowserMaker;

namespace {

constexpr int kClientWidth = 359;
constexpr int kClientHeight = 317;

// The shortcut matters for names without a dot: as a wildcard "*.*" would demand one and leave out
// a file called "README".
bool MatchesFilter(const QString& name, const std::string& filter) {
    if (filter == "*.*" || filter == "*") return true;
    return QDir::match(QString::fromStdString(filter), name);  // wildcards, ignoring case
}

// The editor's own list of a folder's pictures, for an editor started without the thumbnail
// browser: each picture decoded whole and scaled.
class TPopupNameList : public TPopupPictureBrowser {
public:
    // The list widget belongs to parent, not to this object, so it is not deleted here. Only
    // itemClicked is connected: a selection made by GotoThumbFile does not report a click.
    explicit TPopupNameList(QWidget* parent) : fList(new QListWidget(parent)) {
        fList->setViewMode(QListView::IconMode);
        fList->setMovement(QListView::Static);
        fList->setResizeMode(QListView::Adjust);
        fList->setSelectionMode(QAbstractItemView::SingleSelection);
        fList->setSpacing(3);
        fList->setStyleSheet("QListWidget { background: white; }");
        fList->viewport()->setCursor(Qt::PointingHandCursor);
        QObject::connect(fList, &QListWidget::itemClicked, fList, [this](QListWidgetItem* item) {
            fList->setCurrentItem(item);
            item->setSelected(true);
            if (OnPictureClicked) OnPictureClicked();
        });
    }
    QWidget* Widget() override { return fList; }
    // Works through the whole folder before returning. Files that cannot be decoded get no item
    // unless kind is 4, so a row counts the items shown and not the files in the folder: if the
    // second of three pictures fails, the third has index 1.
    void Browse(const std::string& folder, const std::string& filter, int thumbSize, uint8_t kind) override {
        fList->clear();
        const int size = std::max(1, thumbSize);
        fList->setIconSize(QSize(size, size));
        // Each cell is 8 pixels larger than the thumbnail: 100 pixels give cells of 108.
        fList->setGridSize(QSize(size + 8, size + 8));
        QDir dir(QString::fromStdString(folder));
        const QFileInfoList files = dir.entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& info : files) {
            if (!MatchesFilter(info.fileName(), filter)) continue;
            const std::string file = info.absoluteFilePath().toStdString();
            QImage thumb;
            // A file that fails to load is logged and leaves thumb null, so one bad picture does
            // not end the listing. An empty picture ends up null as well.
            try {
                TBitmap picture;
                LoadPictureToBitmap(picture, file, {});
                thumb = PaletteImage(picture).scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            } catch (const std::exception& e) {
                WriteDebugLog("No thumbnail for " + file + ": " + e.what());
            }
            // Pictures show as thumbnails; other files (gradients) by their name.
            if (thumb.isNull() && kind != 4) continue;
            auto* item = new QListWidgetItem(fList);
            item->setData(Qt::UserRole, QString::fromStdString(file));
            item->setToolTip(info.fileName());
            if (thumb.isNull())
                item->setText(info.fileName());
            else
                item->setIcon(QIcon(QPixmap::fromImage(thumb)));
        }
        // Called before Browse returns, so a handler assigned after the call would miss it.
        if (OnInitialized) OnInitialized();
    }
    std::string CurrentFile() const override {
        const QList<QListWidgetItem*> chosen = fList->selectedItems();
        return chosen.isEmpty() ? std::string() : chosen.first()->data(Qt::UserRole).toString().toStdString();
    }
    int CurrentIndex() const override {
        const QList<QListWidgetItem*> chosen = fList->selectedItems();
        return chosen.isEmpty() ? -1 : fList->row(chosen.first());
    }
    // The comparison is exact, including case, and the stored names are Qt's absolute paths with
    // forward slashes. The same file spelled differently is not found, and the selection then
    // stays as it was.
    void GotoThumbFile(const std::string& file) override {
        for (int i = 0; i < fList->count(); ++i) {
            QListWidgetItem* item = fList->item(i);
            if (item->data(Qt::UserRole).toString().toStdString() != file) continue;
            fList->setCurrentItem(item);
            item->setSelected(true);
            fList->scrollToItem(item);
            return;
        }
    }

private:
    QListWidget* fList;
};

}  // namespace

TPictureFilesPrevform::TPictureFilesPrevform(bool bordered)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint |
                           (bordered ? Qt::MSWindowsFixedSizeDialogHint : Qt::FramelessWindowHint)) {
    PictureFilesPrevform = this;
    setObjectName("PictureFilesPrevform");
    setWindowTitle("Browse Pictures");
    setAttribute(Qt::WA_DeleteOnClose);  // released when it closes
    setFixedSize(kClientWidth, kClientHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    auto* top = new QHBoxLayout;
    Label_Folder = new QLabel(this);
    Label_Folder->setObjectName("Label_Folder");
    Label_Folder->setWordWrap(true);
    Label_Folder->setCursor(Qt::PointingHandCursor);
    Label_Folder->installEventFilter(this);  // a click on the folder chooses another one
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName("SpeedButton1");
    SpeedButton1->setText("...");
    SpeedButton1->setToolTip("Choose a different disk location..");
    top->addWidget(Label_Folder, 1);
    top->addWidget(SpeedButton1);
    layout->addLayout(top);
    // A missing maker and a maker that returns null both lead to the plain list, so fBrowser is
    // set from here until the destructor.
    if (PictureFilesBrowserMaker) fBrowser = PictureFilesBrowserMaker(this);
    if (!fBrowser) fBrowser = std::make_unique<TPopupNameList>(this);
    Pixovane1 = fBrowser->Widget();
    Pixovane1->setObjectName("Pixovane1");
    layout->addWidget(Pixovane1, 1);
    BitBtn1 = new QPushButton("Close", this);
    BitBtn1->setObjectName("BitBtn1");
    QFont bold = BitBtn1->font();
    bold.setBold(true);
    BitBtn1->setFont(bold);
    layout->addWidget(BitBtn1);
    connect(BitBtn1, &QPushButton::clicked, this, &QWidget::close);
    connect(SpeedButton1, &QToolButton::clicked, this, &TPictureFilesPrevform::SpeedButton1Click);
    // The form's handler is looked up at the time of the call, so the opener may assign it after
    // construction.
    fBrowser->OnPictureClicked = [this] {
        if (OnPictureClicked) OnPictureClicked(this);
    };
    fBrowser->OnInitialized = [this] {
        if (OnInitialized) OnInitialized(this);
    };
}

TPictureFilesPrevform::~TPictureFilesPrevform() {
    // The browser's widget is a child and goes with the form; the browser must not outlive it.
    fBrowser.reset();
}

void TPictureFilesPrevform::SetFolder(const std::string& folder) {
    Folder = AddTrailingBackslash(folder);
    const QString text = QString::fromStdString(Folder);
    // Case is ignored for the label alone: going from "Pics" to "pics" changes Folder but leaves
    // the old spelling on display.
    if (Label_Folder->text().compare(text, Qt::CaseInsensitive) != 0) Label_Folder->setText(text);
}

// Starts the chooser at Folder, or with an empty path when that directory no longer exists.
// Cancelling restores the activation and changes nothing else.
void TPictureFilesPrevform::SpeedButton1Click() {
    std::string folder = Folder;
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) folder.clear();
    // The form may be deleted while the chooser is open, for instance when another pop-up is
    // opened. The guard is then null, and no member may be touched after the dialog returns.
    const QPointer<TPictureFilesPrevform> self(this);
    // Must be set before the dialog opens, because the dialog's taking of the activation would
    // otherwise close the form.
    fChoosing = true;
    const bool chosen = UserInterface().FolderDialog(folder, "Choose Folder to browse");
    if (!self) return;
    fChoosing = false;
    // The chooser had the activation: the popup takes it back, so that a click elsewhere
    // still closes it.
    raise();
    activateWindow();
    if (!chosen) return;
    SetFolder(folder);
    BrowseFolder();  // the browser forgets the old folder's thumbs
}

void TPictureFilesPrevform::BrowseFolder() { fBrowser->Browse(Folder, Filter, ThumbSize, Kind); }

std::string TPictureFilesPrevform::CurrentFile() const { return fBrowser->CurrentFile(); }

int TPictureFilesPrevform::CurrentIndex() const { return fBrowser->CurrentIndex(); }

void TPictureFilesPrevform::GotoThumbFile(const std::string& file) { fBrowser->GotoThumbFile(file); }

// The form and its browser still exist while the handler runs, so it can read CurrentFile;
// WA_DeleteOnClose releases them only after the event has been accepted.
void TPictureFilesPrevform::closeEvent(QCloseEvent* event) {
    if (OnPopupClose) OnPopupClose(this);
    event->accept();
}

bool TPictureFilesPrevform::event(QEvent* event) {
    // A click elsewhere closes it. The window its opener shows beside it (the Texture window
    // beside the texture browser) takes the activation for a moment and hands it back: the
    // pop-up closes only when it is still left without it once that has happened.
    if (event->type() == QEvent::WindowDeactivate && isVisible() && !fChoosing)
        QTimer::singleShot(0, this, [this] {
            // Everything is tested again, because by now the form may be hidden, choosing a folder
            // or active once more. The timer is bound to the form, so a deleted one gets no call.
            if (isVisible() && !fChoosing && !isActiveWindow()) close();
        });
    return QWidget::event(event);
}

// Only a left-button release on the folder label is taken; returning true keeps it from the label.
// The chooser is queued so that it opens after this event has been dealt with, not from inside the
// filter.
bool TPictureFilesPrevform::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Label_Folder && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // After the label has taken the click.
        QMetaObject::invokeMethod(this, &TPictureFilesPrevform::SpeedButton1Click, Qt::QueuedConnection);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// On a 1920 x 1080 screen a 359 x 317 pop-up asked for at (1800, 900) with factor 0 lands at
// (1561, 763). With factor -1 and x = 200 the sum is -159, which becomes 0. The outer max wins for
// a pop-up larger than the screen, so its top-left corner stays visible.
QPoint PictureFilesPopupPlace(QPoint point, int offsetFactor, QSize popup, QRect screen) {
    const int left = std::max(0, std::min(screen.width() - popup.width(), point.x() + offsetFactor * popup.width()));
    const int top = std::max(0, std::min(screen.height() - popup.height(), point.y()));
    return {left, top};
}

// The old pop-up is deleted first, so folder must not refer to that form's own Folder string.
void ShowPictureFilesPopup(QPoint screenPoint, uint8_t kind, const std::string& folder, int thumbSize,
                           std::function<void(TPictureFilesPrevform*)> initialized,
                           std::function<void(TPictureFilesPrevform*)> pictureClicked,
                           std::function<void(TPictureFilesPrevform*)> closed, int offsetFactor, bool bordered) {
    delete PictureFilesPrevform.data();  // released without its closed handler
    auto* popup = new TPictureFilesPrevform(bordered);
    const QScreen* screen = QGuiApplication::screenAt(screenPoint);
    if (!screen) screen = QGuiApplication::primaryScreen();
    // With no screen at all the area equals the pop-up's size, which places it at (0, 0).
    const QRect area = screen ? screen->geometry() : QRect(0, 0, popup->width(), popup->height());
    // Placed before it is shown: a window manager places a window that is mapped without a
    // position of its own wherever it likes and may ignore a move that follows at once.
    popup->move(PictureFilesPopupPlace(screenPoint, offsetFactor, popup->size(), area));
    popup->show();
    popup->Kind = kind;
    popup->SetFolder(folder);
    // The handlers, filter and size must be in place before BrowseFolder, which can call
    // OnInitialized while it runs.
    popup->OnPictureClicked = std::move(pictureClicked);
    popup->OnPopupClose = std::move(closed);
    popup->OnInitialized = std::move(initialized);
    // Kinds outside 1 to 4 keep the form's default filter, which is "*.*" too.
    if (kind >= 1 && kind <= 3)
        popup->Filter = "*.*";
    else if (kind == 4)
        popup->Filter = "*.gdt";
    popup->ThumbSize = thumbSize;
    popup->BrowseFolder();
    // Records the folder given by the opener; one chosen later in the pop-up does not change it.
    LastBrowsedFolder = AddTrailingBackslash(folder);
    // Closing on a click elsewhere relies on a deactivation event, which only a window that has
    // been active receives.
    popup->activateWindow();
}
