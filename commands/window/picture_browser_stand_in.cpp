/*
 * Shows the picture files of a folder as thumbnails with captions in a Qt icon list, and wraps
 * Qt's file system model and tree view as a folder picker. Browsing stores the folder and the
 * recursion flag, then Fill rebuilds the list: it walks the folder, keeps files that pass the
 * filter, sorts them and adds an item for each. An item carries its full path under kFileRole, and
 * selection, captions and file lists are read back from there. A new sort or thumb size refills at
 * once; a new filter takes effect only at the next fill.
 */
#include "commands/window/picture_browser_stand_in.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QTreeView>
#include <QImageReader>
#include <QPagedPaintDevice>
#include <QPainter>
#include <algorithm>
#include <filesystem>

#include "effects/pixel_access.h"
#include "io/editor/picture_loader.h"
#include "io/editor/picture_saver.h"
#include "platform/vcl_bitmap.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFileRole = Qt::UserRole;

// Entries in both tables must be lower case with the leading dot, because they are compared for
// equality with an extension that Lower has already converted.
const char* const kRawExtensions[] = {".crw", ".cr2", ".nef", ".raw", ".pef", ".raf", ".x3f", ".bay",
                                      ".orf", ".srf", ".mrw", ".dcr", ".dng", ".arw", ".kdc"};
const char* const kPictureExtensions[] = {".bmp", ".dib", ".jpg", ".jpeg", ".jpe", ".gif", ".png", ".tif", ".tiff",
                                          ".psd", ".pcx", ".tga", ".ico", ".pbm", ".pgm", ".ppm", ".jp2", ".j2k",
                                          ".wbmp", ".dcm", ".wmf", ".emf"};

std::string Lower(std::string s) {
    // The unsigned char parameter matters: std::tolower does not accept the negative values that
    // bytes above 127 have in a signed char.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Names compared with their runs of digits as numbers: "pic2" before "pic10".
int NaturalCompare(const QString& a, const QString& b) {
    // Both names are walked together: where both stand on a digit, whole runs are compared,
    // otherwise one character each without case. For "pic2" and "pic10" the letters tie, then the
    // runs have 1 and 2 digits, so the result is -1.
    int i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            int ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit()) ++ei;
            while (ej < b.size() && b[ej].isDigit()) ++ej;
            const QString na = a.mid(i, ei - i), nb = b.mid(j, ej - j);
            // Longer runs (without leading zeros) are larger numbers.
            QString sa = na, sb = nb;
            while (sa.size() > 1 && sa[0] == '0') sa.remove(0, 1);
            while (sb.size() > 1 && sb[0] == '0') sb.remove(0, 1);
            if (sa.size() != sb.size()) return sa.size() < sb.size() ? -1 : 1;
            // Runs of equal length order as text just as they do as numbers, so no conversion can
            // overflow. "007" and "7" tie here, and the walk goes on behind both runs.
            if (const int c = sa.compare(sb); c != 0) return c;
            i = ei;
            j = ej;
            continue;
        }
        const QChar ca = a[i].toLower(), cb = b[j].toLower();
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    // At least one name is used up, so the one with less left comes first: "pic" before "pic1".
    return (a.size() - i) - (b.size() - j) < 0 ? -1 : ((a.size() - i) == (b.size() - j) ? 0 : 1);
}

bool IsRaw(const std::string& ext) {
    return std::any_of(std::begin(kRawExtensions), std::end(kRawExtensions), [&](const char* e) { return ext == e; });
}

bool Matches(const std::string& file, const std::string& filter) {
    const std::string ext = Lower(fs::path(file).extension().string());
    if (filter == "[RAW FILES]") return IsRaw(ext);
    if (filter == "*.*" || filter.empty())
        return IsRaw(ext) || std::any_of(std::begin(kPictureExtensions), std::end(kPictureExtensions),
                                         [&](const char* e) { return ext == e; });
    // Dropping the star turns "*.JPG" into ".jpg"; the empty filter has already returned above.
    // The aliases work one way: "*.jpg" also takes ".jpeg", but "*.jpeg" does not take ".jpg".
    const std::string wanted = Lower(filter.substr(1));
    return ext == wanted || (wanted == ".jpg" && ext == ".jpeg") || (wanted == ".tif" && ext == ".tiff");
}

QIcon Thumb(const std::string& file, int size) {
    QImageReader reader(QString::fromStdString(file));
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // Larger pictures are scaled while being read, and smaller ones keep their size. At size 80,
    // 4000 x 3000 becomes 80 x 60 and is drawn 10 pixels down. The box is square, so a picture
    // turned by the automatic transform still fits.
    if (full.isValid() && (full.width() > size || full.height() > size))
        reader.setScaledSize(full.scaled(size, size, Qt::KeepAspectRatio));
    QImage image = reader.read();
    QPixmap box(size, size);
    box.fill(Qt::white);
    QPainter painter(&box);
    if (!image.isNull()) {
        painter.drawImage((size - image.width()) / 2, (size - image.height()) / 2, image);
    } else {
        // A file the reader cannot decode still gets a box, with its extension as text.
        painter.setPen(QColor(0x62, 0x62, 0x62));
        painter.drawText(box.rect(), Qt::AlignCenter, QString::fromStdString(fs::path(file).extension().string()));
    }
    painter.setPen(QColor(0xD8, 0xE1, 0xE9));
    // The outline reaches one pixel beyond the width and height given to drawRect, so size - 1
    // keeps the right and bottom edges inside the box.
    painter.drawRect(0, 0, size - 1, size - 1);
    return QIcon(box);
}

}  // namespace

TPictureBrowserStandIn::TPictureBrowserStandIn(QWidget* parent) : QListWidget(parent) {
    setObjectName("Pixovane1");
    setViewMode(QListView::IconMode);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSpacing(3);
    setWordWrap(true);
    setUniformItemSizes(true);
    // No folder is set yet, so this call only sets the icon and grid sizes and does not fill.
    SetThumbSize(80);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // The callbacks are tested when the signal arrives, so they can be assigned after
    // construction. The position comes in viewport coordinates and is passed on in screen
    // coordinates.
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (OnContextMenu) OnContextMenu(viewport()->mapToGlobal(at));
    });
    connect(this, &QListWidget::itemDoubleClicked, this, [this] {
        if (OnDoubleClick) OnDoubleClick();
    });
}

void TPictureBrowserStandIn::BrowseFolder(const std::string& folder) {
    fFolders = {folder};
    fRecursive = false;
    Fill();
}

void TPictureBrowserStandIn::BrowseFolderRecursive(const std::string& folder) {
    fFolders = {folder};
    fRecursive = true;
    Fill();
}

void TPictureBrowserStandIn::ClearThumbs() {
    clear();
    // With the folders forgotten too, a later refresh, sort or size change leaves the list empty.
    fFolders.clear();
}

void TPictureBrowserStandIn::RefreshThumbs() { Fill(); }

void TPictureBrowserStandIn::Fill() {
    // The selection is remembered by path before clear() destroys the items, and set again on the
    // new ones. Paths that are no longer listed simply drop out.
    const std::vector<std::string> selected = SelectedFiles();
    clear();
    std::vector<fs::directory_entry> files;
    // With an error code the file system calls do not throw: a folder that cannot be opened adds
    // nothing, and a failed step ends the walk of that folder.
    std::error_code ec;
    for (const std::string& folder : fFolders) {
        if (fRecursive) {
            for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
                 !ec && it != end; it.increment(ec))
                if (it->is_regular_file(ec) && Matches(it->path().string(), fFilter)) files.push_back(*it);
        } else {
            for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
                if (it->is_regular_file(ec) && Matches(it->path().string(), fFilter)) files.push_back(*it);
        }
    }
    const auto name = [](const fs::directory_entry& e) { return QString::fromStdString(e.path().filename().string()); };
    // The date and size lookups also take an error code, so a file deleted since the walk cannot
    // throw out of the sort.
    const auto time = [](const fs::directory_entry& e) {
        std::error_code c;
        return e.last_write_time(c);
    };
    const auto size = [](const fs::directory_entry& e) {
        std::error_code c;
        return e.file_size(c);
    };
    const auto type = [](const fs::directory_entry& e) { return Lower(e.path().extension().string()); };
    // Files that compare equal keep the order of the walk, for example files of the same name from
    // different subfolders.
    std::stable_sort(files.begin(), files.end(), [&](const fs::directory_entry& a, const fs::directory_entry& b) {
        switch (fSort) {
        case TPixovaneSortType::stNameNaturalA: return NaturalCompare(name(a), name(b)) < 0;
        case TPixovaneSortType::stNameNaturalD: return NaturalCompare(name(a), name(b)) > 0;
        case TPixovaneSortType::stDateA: return time(a) < time(b);
        case TPixovaneSortType::stDateD: return time(a) > time(b);
        case TPixovaneSortType::stSizeA: return size(a) < size(b);
        case TPixovaneSortType::stSizeD: return size(a) > size(b);
        // Within one extension names ascend, in the descending type order as well.
        case TPixovaneSortType::stFileTypeA: return type(a) < type(b) || (type(a) == type(b) && name(a) < name(b));
        case TPixovaneSortType::stFileTypeD: return type(a) > type(b) || (type(a) == type(b) && name(a) < name(b));
        default: return name(a) < name(b);
        }
    });
    for (const fs::directory_entry& e : files) {
        const std::string file = e.path().string();
        // Passing this inserts the item and gives the list ownership. It must be in the list
        // before setSelected below, which has no effect on an item without a view. The thumb is
        // decoded right here, so Fill returns with the list complete.
        auto* item = new QListWidgetItem(Thumb(file, fThumbSize), QString::fromStdString(CaptionOf(file)), this);
        item->setData(kFileRole, QString::fromStdString(file));
        item->setToolTip(QString::fromStdString(file));
        if (std::find(selected.begin(), selected.end(), file) != selected.end()) item->setSelected(true);
    }
}

std::vector<std::string> TPictureBrowserStandIn::ShownFiles() const {
    std::vector<std::string> files;
    for (int i = 0; i < count(); ++i) files.push_back(item(i)->data(kFileRole).toString().toStdString());
    return files;
}

std::vector<std::string> TPictureBrowserStandIn::SelectedFiles() const {
    std::vector<std::string> files;
    for (int i = 0; i < count(); ++i)
        if (item(i)->isSelected()) files.push_back(item(i)->data(kFileRole).toString().toStdString());
    return files;
}

void TPictureBrowserStandIn::SetSortType(TPixovaneSortType sort) {
    fSort = sort;
    Fill();
}

void TPictureBrowserStandIn::SetFilter(const std::string& filter) { fFilter = filter; }

void TPictureBrowserStandIn::SetThumbSize(int32_t size) {
    fThumbSize = size;
    setIconSize(QSize(size, size));
    // The cell leaves 48 pixels of width and 60 of height beyond the icon for the caption: size 80
    // gives 128 x 140.
    setGridSize(QSize(size + 48, size + 60));
    if (!fFolders.empty()) Fill();
}

void TPictureBrowserStandIn::SetCaptions(bool name, bool date, bool size) {
    fName = name;
    fDate = date;
    fSize = size;
    // Only the texts are rewritten, so the thumbs need not be decoded again.
    for (int i = 0; i < count(); ++i)
        item(i)->setText(QString::fromStdString(CaptionOf(item(i)->data(kFileRole).toString().toStdString())));
}

std::string TPictureBrowserStandIn::CaptionOf(const std::string& file) const {
    if (!ShowCaptions()) return {};
    const QFileInfo info(QString::fromStdString(file));
    QStringList lines;
    if (fName) lines << info.fileName();
    if (fDate) lines << info.lastModified().toString("yyyy-MM-dd hh:mm");
    if (fSize) {
        const QSize dimensions = QImageReader(info.filePath()).size();
        // Kilobytes are rounded up: 1 byte gives 1 KB, 1024 bytes give 1 and 1025 give 2. An empty
        // file shows 0.
        lines << QString::number((info.size() + 1023) / 1024) + " KB";
        if (dimensions.isValid()) lines << QString("%1 x %2").arg(dimensions.width()).arg(dimensions.height());
    }
    return lines.join('\n').toStdString();
}


TFolderTreeStandIn::TFolderTreeStandIn(QWidget* parent)
    : fModel(new QFileSystemModel(parent)), fView(new QTreeView(parent)) {
    fModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    fModel->setRootPath("/");
    fView->setModel(fModel);
    for (int column = 1; column < fModel->columnCount(); ++column) fView->hideColumn(column);
    fView->header()->hide();
    // The selection model exists only once setModel has run, so this connection has to come after
    // it.
    fChanged = QObject::connect(fView->selectionModel(), &QItemSelectionModel::currentChanged, fView, [this] {
        if (OnChange) OnChange();
    });
}

// The view belongs to the parent widget and can outlive this object, so the connection whose
// handler captures this must be cut here.
TFolderTreeStandIn::~TFolderTreeStandIn() { QObject::disconnect(fChanged); }

std::string TFolderTreeStandIn::Path() const {
    const QModelIndex index = fView->currentIndex();
    return index.isValid() ? fModel->filePath(index).toStdString() : std::string();
}

void TFolderTreeStandIn::SetPath(const std::string& folder) {
    const QModelIndex index = fModel->index(QString::fromStdString(folder));
    if (!index.isValid()) return;
    // A change of the current index fires OnChange here too, just as a click does. A folder the
    // model does not know has returned above, leaving the current one.
    fView->setCurrentIndex(index);
    fView->scrollTo(index);
}
