/*
 * Shows folders, and files if the options ask for them, as a lazily filled tree view. The nodes
 * own their children from an invisible root downwards, and the Qt model is a thin layer whose
 * indexes carry raw node pointers. Expanding a row raises a signal whose slot reads that folder
 * from disk, merges the listing into the existing nodes and sorts them. Finding a path works
 * through the same expansion, so a way down to a deep folder loads the levels it passes. Changes
 * to the child lists are therefore bracketed by the model's begin/end or layout signals, which
 * keep selection and open branches on the right nodes.
 */
#include "browser/window/shell_tree.h"

#include <QApplication>
#include <QCollator>
#include <QDir>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QWheelEvent>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

#include "browser/shell_tree_paths.h"
#include "browser/volume_provider.h"
#include "browser/window/folder_watch.h"
#include "shell/services/utility_routines.h"
#include "platform/ui.h"

namespace fs = std::filesystem;

namespace {

// Strips every trailing slash but keeps a lone "/": "/a//" becomes "/a" and "/" stays "/". Paths
// stored in nodes have this form, so they can be compared as plain strings.
std::string WithoutSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The root needs its own case, or a child of "/" would become "//etc" instead of "/etc" and would
// no longer equal the same path written normally.
std::string ChildPath(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

bool IsHiddenName(const std::string& name) { return !name.empty() && name[0] == '.'; }

// Adding, removing or renaming entries needs both write and search permission on the folder, hence
// the two flags together.
bool CanWriteFolder(const std::string& folder) { return ::access(folder.c_str(), W_OK | X_OK) == 0; }

// Sorting keys of one node, read once per sort.
struct SortKey {
    TShellnode* Node;
    bool IsFile;
    QString Name, Suffix;
    // Both stay 0 for folders, for files when the sort order does not use them, and for files
    // whose stat call fails.
    int64_t Size = 0, Time = 0;
};

// The waiting cursor for the time of a folder read, put back however the read ends.
class WaitCursor {
public:
    WaitCursor() {
        // The cast gives null when there is no widget application, and then there is no cursor to
        // change. Qt stacks override cursors, so the destructor makes the same test to keep set
        // and restore paired.
        if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor() {
        if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::restoreOverrideCursor();
    }
};

// Names in the order a file manager shows them: letters without regard to case, runs of
// digits by their value ("a2" before "a10").
int CompareNames(const QCollator& collator, const QString& a, const QString& b) {
    // Both names are cut into alternating runs of digits and non-digits, and the first pair of
    // runs that differs decides. For "a2" and "a10" the runs "a" are equal, then "2" is shorter
    // than "10", so "a2" comes first.
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool digitA = a[i].isDigit(), digitB = b[j].isDigit();
        qsizetype endA = i, endB = j;
        while (endA < a.size() && a[endA].isDigit() == digitA) ++endA;
        while (endB < b.size() && b[endB].isDigit() == digitB) ++endB;
        const QStringView runA = QStringView(a).mid(i, endA - i), runB = QStringView(b).mid(j, endB - j);
        int c = 0;
        if (digitA && digitB) {
            QStringView x = runA, y = runB;
            while (x.size() > 1 && x[0] == u'0') x = x.mid(1);
            while (y.size() > 1 && y[0] == u'0') y = y.mid(1);
            // With leading zeros gone, the longer number is the larger one, and numbers of equal
            // length compare digit by digit. No conversion to an integer takes place, so a very
            // long digit run cannot overflow.
            c = x.size() != y.size() ? (x.size() < y.size() ? -1 : 1) : x.compare(y);
        } else {
            c = collator.compare(runA, runB);
            if (c == 0) c = runA.compare(runB, Qt::CaseInsensitive);
        }
        if (c != 0) return c;
        i = endA;
        j = endB;
    }
    // The runs matched as far as both names go, so the name with something left over comes second:
    // "a" before "a1".
    if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;
    // Names that count as equal so far, such as "a07" and "a7" or "A" and "a", get a fixed order
    // from the exact text instead of depending on the order the folder was listed in.
    return a.compare(b);
}

}  // namespace

// ---- TShellnode ----

TShellnode::~TShellnode() = default;

// The row is searched for among the siblings on each call, so it needs no upkeep when rows are
// moved or removed. A node that is not yet in its parent's list gives -1.
int32_t TShellnode::Index() const {
    if (!fParent) return 0;
    const auto& siblings = fParent->fChildren;
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == this) return static_cast<int32_t>(i);
    return -1;
}

// The last part of the path: "/home/u" gives "u". It can differ from DisplayName, since a root may
// be shown under a label of its own.
std::string TShellnode::RelativeName() const {
    if (AbsolutePath == "/") return "/";
    const size_t slash = AbsolutePath.rfind('/');
    return slash == std::string::npos ? AbsolutePath : AbsolutePath.substr(slash + 1);
}

// ---- TShellTreeModel ----

TShellTreeModel::TShellTreeModel(TShellTree& tree) : QAbstractItemModel(&tree), fTree(tree) {}

// An invalid index stands for the invisible root, as Qt uses it for the top level. Callers always
// get a node, never null, and must test for the invisible root where it matters.
TShellnode* TShellTreeModel::NodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<TShellnode*>(index.internalPointer()) : &fTree.fInvisibleRoot;
}

// The reverse of NodeOf. The row comes from Index(), so the node must already be in its parent's
// child list when this is called.
QModelIndex TShellTreeModel::IndexOf(const TShellnode* node) const {
    if (!node || node == &fTree.fInvisibleRoot || !node->fParent) return {};
    return createIndex(node->Index(), 0, const_cast<TShellnode*>(node));
}

QModelIndex TShellTreeModel::index(int row, int column, const QModelIndex& parent) const {
    const TShellnode* node = NodeOf(parent);
    if (column != 0 || row < 0 || row >= node->Count()) return {};
    return createIndex(row, 0, node->fChildren[row].get());
}

QModelIndex TShellTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid()) return {};
    return IndexOf(NodeOf(child)->fParent);
}

int TShellTreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0) return 0;
    return NodeOf(parent)->Count();
}

int TShellTreeModel::columnCount(const QModelIndex&) const { return 1; }

// A folder that has not been read yet has no rows, but its HasChildren flag still gives it an
// expand arrow. Without that the user could not open it, and opening is what triggers the read.
bool TShellTreeModel::hasChildren(const QModelIndex& parent) const {
    if (parent.column() > 0) return false;
    const TShellnode* node = NodeOf(parent);
    return node->Count() > 0 || (parent.isValid() && node->HasChildren);
}

QVariant TShellTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const TShellnode* node = NodeOf(index);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return QString::fromStdString(node->DisplayName);
    case Qt::ToolTipRole:
        return QString::fromStdString(node->AbsolutePath);
    case Qt::DecorationRole:
        return fTree.fShowIcons ? QVariant(fTree.IconOf(node)) : QVariant();
    default:
        return {};
    }
}

// The text goes to Rename, which changes the disk before the node. When it returns false the model
// keeps the old name, and so does the row.
bool TShellTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole) return false;
    TShellnode* node = NodeOf(index);
    std::string text = value.toString().toStdString();
    if (fTree.OnEdited) fTree.OnEdited(node, text);
    return fTree.Rename(node, text);
}

Qt::ItemFlags TShellTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return {};
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // AddChildItem sets this attribute when the containing folder is writable. Roots never get it,
    // so they cannot be edited in place.
    if (NodeOf(index)->Attributes & SFGAO_CANRENAME) flags |= Qt::ItemIsEditable;
    return flags;
}

// ---- TShellTree ----

TShellTree::TShellTree(QWidget* parent)
    : QTreeView(parent),
      fWatch(std::make_unique<TFolderWatch>([this](TNodeWatcher& watcher) { NodeChanged(&watcher.Node); })),
      fVolumes(MakeSystemVolumeProvider()),
      fModel(new TShellTreeModel(*this)) {
    fVolumes->OnChanged = [this] { DrivesChanged(); };
    resize(170, 270);
    setHeaderHidden(true);
    setUniformRowHeights(true);
    // Renamed with F2 or the folder menu: a click on the selected folder only selects it.
    setEditTriggers(QAbstractItemView::EditKeyPressed);
    setModel(fModel);
    connect(this, &QTreeView::expanded, this, &TShellTree::ExpandedSlot);
    connect(this, &QAbstractItemView::clicked, this, [this] {
        if (OnClick) OnClick();
    });
    // Must come last: adding the first root expands it, and its folder is read through the
    // expanded signal connected above.
    Rebuild(0);
}

TShellTree::~TShellTree() {
    // The watchers may call back while they stop: no callbacks after this point.
    OnChange = nullptr;
    OnClick = nullptr;
    // The view drops its model before the nodes are freed, because the view's indexes point
    // straight at them.
    setModel(nullptr);
    // The nodes go before the watching they take part in.
    fInvisibleRoot.fChildren.clear();
}

QIcon TShellTree::IconOf(const TShellnode* node) const {
    if (node->Attributes & SFGAO_REMOVABLE) return fIcons.icon(QFileIconProvider::Drive);
    if (node->Attributes & SFGAO_FOLDER) {
        // Roots are asked for by path, so that a special folder can show its own icon. Other
        // folders share one generic icon, which saves a lookup per row.
        if (!node->fParent || node->fParent == &fInvisibleRoot)
            return fIcons.icon(QFileInfo(QString::fromStdString(node->AbsolutePath)));
        return fIcons.icon(QFileIconProvider::Folder);
    }
    return fIcons.icon(QFileInfo(QString::fromStdString(node->AbsolutePath)));
}

void TShellTree::Rebuild(int mode) {
    // Taken before the nodes are destroyed, because Path() reads it from the selected node.
    const std::string rememberedPath = Path();
    // While this is false ExpandedSlot refuses to open anything. AddRootNode sets it again once
    // there is a root to show.
    fRootReady = false;
    fRootNode = nullptr;
    fModel->beginResetModel();
    fInvisibleRoot.fChildren.clear();
    fModel->endResetModel();

    // The roots: one folder of the caller's choice, or the places a Linux desktop starts from.
    if (!fRootUsePIDL) {
        std::string root = NormalizeFolderPath(fRootDir);
        if (root.empty()) root = "/";
        root = WithoutSlash(root);
        AddRootNode(root, root);
        fRootDir = root;
    } else if (fRootPIDL == PIDL_PERSONAL || fRootPIDL == PIDL_DESKTOPDIRECTORY) {
        const auto where = fRootPIDL == PIDL_PERSONAL ? QStandardPaths::DocumentsLocation
                                                      : QStandardPaths::DesktopLocation;
        std::string root = WithoutSlash(QStandardPaths::writableLocation(where).toStdString());
        // The home folder stands in unless NormalizeFolderPath hands the desktop or documents path
        // back unchanged.
        if (NormalizeFolderPath(root) != root) root = WithoutSlash(QDir::homePath().toStdString());
        AddRootNode(root, fs::path(root).filename().string());
    } else {
        const std::string home = WithoutSlash(QDir::homePath().toStdString());
        // A home of "/" is left out, since it would list the same folder twice next to "File
        // System".
        if (fRootPIDL != PIDL_DRIVES && !home.empty() && home != "/") AddRootNode(home, "Home");
        AddRootNode("/", "File System");
        AddVolumeRoots();
    }
    // Mode 2 tries to return to the folder selected before. If no new root holds that path,
    // FindNode gives null and the selection stays on the first root.
    if (mode == 2 && !rememberedPath.empty()) SetPath(rememberedPath);
}

void TShellTree::AddVolumeRoots() {
    fVolumePaths.clear();
    if (!fVolumes) return;
    for (const TVolume& volume : fVolumes->Volumes()) fVolumePaths.push_back(volume.RootPath);
    // The stored paths are sorted, while the roots below are added in the order the volumes are
    // reported.
    std::sort(fVolumePaths.begin(), fVolumePaths.end());
    for (const TVolume& volume : fVolumes->Volumes()) {
        AddRootNode(volume.RootPath, volume.Label);
        // Set after AddRootNode, which gives every root the same plain folder attributes. This
        // flag is what makes IconOf choose the drive icon.
        fInvisibleRoot.fChildren.back()->Attributes |= SFGAO_REMOVABLE;
    }
}

void TShellTree::AddRootNode(const std::string& path, const std::string& name) {
    auto node = std::make_unique<TShellnode>();
    node->fParent = &fInvisibleRoot;
    node->AbsolutePath = path;
    node->DisplayName = name;
    node->Attributes = SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR;
    // Assumed without looking into the folder, so the root has an expand arrow at once.
    // ReadChildren replaces it with the real state.
    node->HasChildren = true;
    TShellnode* added = node.get();
    const int row = fInvisibleRoot.Count();
    fModel->beginInsertRows({}, row, row);
    fInvisibleRoot.fChildren.push_back(std::move(node));
    fModel->endInsertRows();
    // Has to be set before the Expand below, or ExpandedSlot would collapse the root again without
    // reading it.
    fRootReady = true;
    // A root is watched even while it is empty.
    StartMonitor(added);
    // The first root is read at once and selected: the tree opens on it.
    if (!fRootNode) {
        fRootNode = added;
        Expand(added);
        Select(added);
    }
}

// NodeOf turns "no current row" into the invisible root, which must not leak out as a selected
// folder, so it becomes null here.
TShellnode* TShellTree::Selected() const { return fModel->NodeOf(currentIndex()) == &fInvisibleRoot ? nullptr : fModel->NodeOf(currentIndex()); }

void TShellTree::Select(TShellnode* node) {
    const QModelIndex index = fModel->IndexOf(node);
    if (!index.isValid()) return;
    setCurrentIndex(index);
    scrollTo(index);
}

// Reads nothing itself: the view emits expanded, and ExpandedSlot does the reading before this
// returns. A row that is already open emits nothing and is not read again.
void TShellTree::Expand(TShellnode* node) {
    const QModelIndex index = fModel->IndexOf(node);
    if (!index.isValid()) return;
    if (isExpanded(index)) return;
    expand(index);
}

bool TShellTree::IsExpanded(const TShellnode* node) const {
    const QModelIndex index = fModel->IndexOf(node);
    return index.isValid() && isExpanded(index);
}

void TShellTree::ExpandedSlot(const QModelIndex& index) {
    TShellnode* node = fModel->NodeOf(index);
    // The starting answer is yes once a root exists, and OnExpanding may turn it down. A refused
    // row is collapsed again and its children stay unread.
    bool allow = fRootReady;
    if (OnExpanding) OnExpanding(node, allow);
    if (!allow) {
        collapse(index);
        return;
    }
    // With UpdAuto each expansion reads the disk again. Otherwise a folder is read on its first
    // expansion, and after that only when RefreshNode has cleared ChildrenRead.
    if (UpdAuto || !node->ChildrenRead) {
        RefreshNode(node, UpdAutoRec);
        node->ChildrenRead = true;
    }
}

void TShellTree::RefreshNodes() {
    std::vector<TShellnode*> roots;
    for (const auto& root : fInvisibleRoot.fChildren) roots.push_back(root.get());
    for (TShellnode* root : roots) RefreshNode(root, true);
}

// Reads one folder again and, when recursive, goes on into children that are open and have rows.
// The others are just marked unread, so their cost is put off until they are next expanded.
void TShellTree::RefreshNode(TShellnode* node, bool recursive) {
    if (!node || node == &fInvisibleRoot) return;
    ReadChildren(node, true);
    std::vector<TShellnode*> children;
    for (const auto& child : node->fChildren) children.push_back(child.get());
    for (TShellnode* child : children) {
        if (recursive && child->Count() > 0 && IsExpanded(child))
            RefreshNode(child, true);
        else
            child->ChildrenRead = false;
    }
}

void TShellTree::RemoveChildren(TShellnode* node) {
    if (node->fChildren.empty()) return;
    const QModelIndex parent = fModel->IndexOf(node);
    fModel->beginRemoveRows(parent, 0, node->Count() - 1);
    node->fChildren.clear();
    fModel->endRemoveRows();
}

// Merges the folder's present listing into the node. Existing children are marked absent, the ones
// found again are marked present and reused, and new ones are collected aside. Reusing nodes keeps
// their open branches and selection. If the folder cannot be opened, nothing is marked present and
// all its rows are removed.
void TShellTree::ReadChildren(TShellnode* node, bool all) {
    WaitCursor wait;
    node->FolderBound = true;
    for (const auto& child : node->fChildren) child->Present = false;

    std::error_code ec;
    fs::directory_iterator it(node->AbsolutePath, fs::directory_options::skip_permission_denied, ec);
    std::vector<std::unique_ptr<TShellnode>> added;
    if (!ec) {
        std::unordered_map<std::string, TShellnode*> byName;
        for (const auto& child : node->fChildren) byName.emplace(child->RelativeName(), child.get());
        for (const fs::directory_iterator end; it != end; it.increment(ec)) {
            if (ec) break;
            const fs::directory_entry& entry = *it;
            const std::string name = entry.path().filename().string();
            // Kept apart from the loop's own error, so an entry whose type cannot be read counts
            // as a file and does not end the listing.
            std::error_code typeError;
            const bool isLink = entry.is_symlink(typeError);
            // Follows links, so a link to a folder is listed as a folder, while a broken link is
            // treated as a file.
            const bool isFolder = entry.is_directory(typeError);
            const auto found = byName.find(name);
            TShellnode* existing = found != byName.end() ? found->second : nullptr;
            const bool accepted =
                AddChildItem(node, ChildPath(node->AbsolutePath, name), isFolder, isLink, existing, added);
            if (accepted && !all) break;
        }
    }

    // Children that were not listed again have gone.
    const QModelIndex parent = fModel->IndexOf(node);
    // Runs from the last row upwards, so that erasing row i does not shift the rows still to be
    // checked.
    for (int32_t i = node->Count() - 1; i >= 0; --i) {
        if (node->fChildren[i]->Present) continue;
        fModel->beginRemoveRows(parent, i, i);
        node->fChildren.erase(node->fChildren.begin() + i);
        fModel->endRemoveRows();
    }
    if (!added.empty()) {
        // New nodes go to the end in a single insertion, and SortChildren then moves them into
        // place.
        const int first = node->Count();
        fModel->beginInsertRows(parent, first, first + static_cast<int>(added.size()) - 1);
        for (auto& child : added) node->fChildren.push_back(std::move(child));
        fModel->endInsertRows();
        if (!node->Monitored) StartMonitor(node);
    }
    const bool had = node->HasChildren;
    // The count after reading replaces the earlier guess from ProbeHasChildren, which does not
    // consult OnFileAdd. A folder whose files are all refused thus loses its expand arrow here.
    node->HasChildren = node->Count() > 0;
    SortChildren(node, false);
    if (had != node->HasChildren && parent.isValid()) emit fModel->dataChanged(parent, parent);
}

// Decides whether a folder gets an expand arrow, stopping at the first entry that the options and
// masks would let through. A folder that cannot be read counts as empty. The filter must stay in
// step with the one in AddChildItem.
bool TShellTree::ProbeHasChildren(const std::string& folder) const {
    std::error_code ec;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) return false;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return false;
        const std::string name = it->path().filename().string();
        if (IsHiddenName(name) && !(fOptions & TF_HIDDEN)) continue;
        std::error_code typeError;
        const bool isFolder = it->is_directory(typeError);
        if (isFolder && (fOptions & TF_FOLDERS)) return true;
        if (!isFolder && (fOptions & TF_NONFOLDERS)) {
            if (!fFileMaskUse) return true;
            for (const std::string& mask : fFileMasks)
                if (MatchesFileMask(name, mask)) return true;
        }
    }
    return false;
}

// Filters one directory entry, then updates its existing node or puts a new one into added. New
// nodes are not in the model yet, so no signals are sent for them; ReadChildren inserts them
// afterwards.
bool TShellTree::AddChildItem(TShellnode* node, const std::string& path, bool isFolder, bool isLink,
                              TShellnode* existing, std::vector<std::unique_ptr<TShellnode>>& added) {
    const std::string name = fs::path(path).filename().string();
    const bool hidden = IsHiddenName(name);
    bool accepted = !(hidden && !(fOptions & TF_HIDDEN)) && (isFolder ? (fOptions & TF_FOLDERS) != 0
                                                                      : (fOptions & TF_NONFOLDERS) != 0);
    if (accepted && !isFolder) {
        // Masks apply to files, never to folders. With masks switched on and an empty list, no
        // file matches. OnFileAdd is asked last, about files that passed everything else.
        if (fFileMaskUse) {
            bool matches = false;
            for (const std::string& mask : fFileMasks) matches = matches || MatchesFileMask(name, mask);
            accepted = matches;
        }
        if (accepted && OnFileAdd) OnFileAdd(path, SFGAO_FILESYSTEM, accepted);
    }
    if (!accepted) {
        // An entry that was listed before but is filtered out now stays marked absent, and
        // ReadChildren then removes its row.
        if (existing) existing->Present = false;
        return false;
    }

    uint32_t attributes = SFGAO_FILESYSTEM;
    if (isFolder) attributes |= SFGAO_FOLDER | SFGAO_FILESYSANCESTOR;
    if (isLink) attributes |= SFGAO_LINK;
    if (hidden) attributes |= SFGAO_HIDDEN;
    // Renaming changes the containing folder's entries, so the parent's permissions count here,
    // not those of the item itself.
    if (CanWriteFolder(node->AbsolutePath)) attributes |= SFGAO_CANRENAME;
    const bool hasChildren = isFolder && ProbeHasChildren(path);
    if (hasChildren) attributes |= SFGAO_HASSUBFOLDER;

    TShellnode* child = existing;
    if (!child) {
        auto fresh = std::make_unique<TShellnode>();
        fresh->fParent = node;
        fresh->AbsolutePath = path;
        fresh->DisplayName = name;
        child = fresh.get();
        added.push_back(std::move(fresh));
    }
    // Compared before the fields below are overwritten. A new node needs no change signal, since
    // its insertion announces it.
    const bool changed = existing && (child->Attributes != attributes || child->HasChildren != hasChildren);
    child->Present = true;
    child->Attributes = attributes;
    child->HasChildren = hasChildren;
    // Nothing below this item would be listed, so rows left from an earlier read are dropped. A
    // folder is put under watch here because ReadChildren starts watching only when it has added
    // rows.
    if (!hasChildren) {
        child->ChildrenRead = false;
        RemoveChildren(child);
        if (!child->Monitored && isFolder) StartMonitor(child);
    }
    if (changed) {
        const QModelIndex index = fModel->IndexOf(child);
        emit fModel->dataChanged(index, index);
    }
    return true;
}

// Sorts one child list and, if recursive, the lists below it. The keys are built first, so names
// are converted and files examined once per sort instead of at every comparison.
void TShellTree::SortChildren(TShellnode* node, bool recursive) {
    // The roots keep the order they were added in.
    if (node != &fInvisibleRoot && node->Count() > 1) {
        std::vector<SortKey> keys;
        keys.reserve(node->fChildren.size());
        const bool filesNeedStat = fFileSortType == so_Size || fFileSortType == so_Date;
        for (const auto& child : node->fChildren) {
            SortKey key{child.get(), !(child->Attributes & SFGAO_FOLDER), QString::fromStdString(child->DisplayName), {}};
            if (key.IsFile) {
                const int dot = key.Name.lastIndexOf('.');
                // The position must be above 0, so a leading dot does not start a suffix:
                // ".profile" has none, and "a.tar.gz" has "gz".
                key.Suffix = dot > 0 ? key.Name.mid(dot + 1) : QString();
                struct stat st;
                if (filesNeedStat && ::stat(child->AbsolutePath.c_str(), &st) == 0) {
                    key.Size = st.st_size;
                    // Seconds and nanoseconds joined in one number, so files changed within the
                    // same second still sort by time: 1 s and 5 ns give 1000000005.
                    key.Time = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
                }
            }
            keys.push_back(std::move(key));
        }
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        auto byName = [&](const SortKey& a, const SortKey& b) { return CompareNames(collator, a.Name, b.Name) < 0; };
        // Folders come first, by name; files in the chosen order.
        std::stable_sort(keys.begin(), keys.end(), [&](const SortKey& a, const SortKey& b) {
            if (a.IsFile != b.IsFile) return !a.IsFile;
            if (!a.IsFile) return byName(a, b);
            // Descending order swaps the two sides instead of negating the result, which keeps the
            // comparison a valid strict order. With sizes 10 and 20 the 20 then comes first. The
            // name used for ties is reversed too, but folders were handled above and are not
            // affected.
            const SortKey& x = fFileSortOrder == so_Ascending ? a : b;
            const SortKey& y = fFileSortOrder == so_Ascending ? b : a;
            switch (fFileSortType) {
            case so_Size:
                if (x.Size != y.Size) return x.Size < y.Size;
                break;
            case so_Date:
                if (x.Time != y.Time) return x.Time < y.Time;
                break;
            case so_Type: {
                const int c = collator.compare(x.Suffix, y.Suffix);
                if (c != 0) return c < 0;
                break;
            }
            case so_Name:
                break;
            }
            return byName(x, y);
        });
        // If the order is already right, no layout signals are sent, which spares the view a new
        // layout after each refresh.
        bool same = true;
        for (size_t i = 0; i < keys.size() && same; ++i) same = keys[i].Node == node->fChildren[i].get();
        if (!same) {
            const QModelIndex parent = fModel->IndexOf(node);
            emit fModel->layoutAboutToBeChanged({QPersistentModelIndex(parent)});
            // The view holds its selection and open rows as persistent indexes made of a row and a
            // node pointer. The nodes are noted while the old rows still stand, and their new
            // indexes are worked out after the move, so each index follows its node.
            const QModelIndexList before = fModel->persistentIndexList();
            std::vector<TShellnode*> movedNodes;
            for (const QModelIndex& index : before) movedNodes.push_back(fModel->NodeOf(index));
            std::vector<std::unique_ptr<TShellnode>> sorted;
            for (const SortKey& key : keys) {
                for (auto& child : node->fChildren)
                    if (child.get() == key.Node) sorted.push_back(std::move(child));
            }
            node->fChildren = std::move(sorted);
            QModelIndexList after;
            for (TShellnode* moved : movedNodes) after.push_back(fModel->IndexOf(moved));
            fModel->changePersistentIndexList(before, after);
            emit fModel->layoutChanged({QPersistentModelIndex(parent)});
        }
    }
    if (recursive)
        for (const auto& child : node->fChildren) SortChildren(child.get(), true);
}

std::string TShellTree::Path() const {
    const TShellnode* node = Selected();
    if (!node || !(node->Attributes & SFGAO_FILESYSTEM)) return "";
    return node->AbsolutePath;
}

// A value that normalises to nothing selects the first root, and the folder already selected is
// left alone. Otherwise the selection goes to the deepest part of the path that can be reached.
void TShellTree::SetPath(const std::string& value) {
    const std::string path = NormalizeFolderPath(value);
    if (path.empty()) {
        if (!fRootNode) return;
        Select(fRootNode);
        return;
    }
    if (WithoutSlash(path) == Path()) return;
    SelectPath(path);
}

// Walks from the best root down the parts of the path. With expandOnWay, closed folders are opened
// and thereby read; without it the walk stops at a folder not yet read. If a part is missing,
// exactOnly gives null, otherwise the deepest node found is returned.
TShellnode* TShellTree::FindNode(const std::string& value, bool expandOnWay, bool exactOnly) {
    if (!fRootNode || value.empty()) return nullptr;
    const std::string path = WithoutSlash(value);
    // The root the path lies under: the one with the longest path that holds it.
    TShellnode* current = nullptr;
    for (const auto& root : fInvisibleRoot.fChildren) {
        const std::string& at = root->AbsolutePath;
        // The character after the root's path must be a slash, or "/home/u" would also claim
        // "/home/user".
        const bool holds = at == "/" || path == at || (path.size() > at.size() && path.compare(0, at.size(), at) == 0 &&
                                                       path[at.size()] == '/');
        if (holds && (!current || at.size() > current->AbsolutePath.size())) current = root.get();
    }
    if (!current) return nullptr;
    // For the root "/home/u" and the path "/home/u/a/b" this leaves "/a/b", and the steps below
    // make the parts "a" and "b" of it. A path equal to the root leaves no parts, and the root
    // itself is returned.
    std::string rest = path.substr(current->AbsolutePath == "/" ? 1 : current->AbsolutePath.size());
    while (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
    std::vector<std::string> parts;
    for (size_t start = 0; start < rest.size();) {
        size_t end = rest.find('/', start);
        if (end == std::string::npos) end = rest.size();
        if (end > start) parts.push_back(rest.substr(start, end - start));
        start = end + 1;
    }
    size_t consumed = 0;
    for (; consumed < parts.size(); ++consumed) {
        if (!current->ChildrenRead && current->Count() == 0) {
            if (!expandOnWay) break;
            Expand(current);
        }
        TShellnode* match = nullptr;
        for (const auto& child : current->fChildren)
            if (child->RelativeName() == parts[consumed]) match = child.get();
        if (!match) break;
        const bool last = consumed + 1 == parts.size();
        if (!last && expandOnWay && !IsExpanded(match)) Expand(match);
        // An inner folder that is still closed, for instance because OnExpanding refused it, ends
        // the search, so nothing inside a closed branch is returned.
        if (!last && !IsExpanded(match)) return nullptr;
        current = match;
    }
    if (consumed < parts.size() && exactOnly) return nullptr;
    return current;
}

void TShellTree::SelectPath(const std::string& path) {
    TShellnode* node = FindNode(path, true, false);
    if (!node) return;
    Expand(node);
    Select(node);
}

// Qt calls this for mouse, keyboard and Select alike, so OnChange needs no other call for a change
// of selection. It gets null when no row is current.
void TShellTree::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTreeView::currentChanged(current, previous);
    if (OnChange) OnChange(current.isValid() ? fModel->NodeOf(current) : nullptr);
}

// Renames on disk first and touches the nodes only after that has worked, so a failure leaves the
// tree as it was. Roots cannot be renamed, and an empty or unchanged name is turned down without a
// message.
bool TShellTree::Rename(TShellnode* node, const std::string& newName) {
    if (!node || !node->fParent || node->fParent == &fInvisibleRoot) return false;
    if (newName.empty() || newName == node->RelativeName()) return false;
    if (newName.find('/') != std::string::npos || newName == "." || newName == "..") {
        MessageDlg("A name cannot hold \"/\" and cannot be \".\" or \"..\": \"" + newName + "\".", mtError,
                   TMsgDlgButtons{mbOK});
        return false;
    }
    const std::string from = node->AbsolutePath;
    const std::string to = ChildPath(node->fParent->AbsolutePath, newName);
    // Never over something that exists: a plain rename would replace an empty folder of the
    // new name.
    const int error = RenameNoReplace(from, to) ? 0 : errno;
    if (error == EEXIST || error == ENOTEMPTY) {
        MessageDlg("Cannot rename \"" + node->RelativeName() + "\": \"" + newName + "\" already exists.", mtError,
                   TMsgDlgButtons{mbOK});
        return false;
    }
    if (error != 0) {
        MessageDlg("Cannot rename \"" + node->RelativeName() + "\" to \"" + newName + "\": " + std::strerror(error) +
                       ".",
                   mtError, TMsgDlgButtons{mbOK});
        return false;
    }
    // The node and everything below it take the new path.
    std::vector<TShellnode*> pending{node};
    while (!pending.empty()) {
        TShellnode* n = pending.back();
        pending.pop_back();
        // Swaps the front part of the path. Renaming "/a/x" to "/a/y" turns "/a/x/b" into "/a/y"
        // plus "/b"; for the node itself the remainder is empty.
        n->AbsolutePath = to + n->AbsolutePath.substr(from.size());
        for (const auto& child : n->fChildren) pending.push_back(child.get());
    }
    node->DisplayName = newName;
    const QModelIndex index = fModel->IndexOf(node);
    emit fModel->dataChanged(index, index);
    // The new name may belong in another row. The selection moves along with the node through the
    // persistent indexes.
    SortChildren(node->fParent, false);
    // Called directly because the current row is still the same node, so currentChanged does not
    // report that its path is new.
    if (OnChange) OnChange(node);
    return true;
}

void TShellTree::wheelEvent(QWheelEvent* event) {
    // The wheel pages through the tree; small steps of a touchpad add up to a notch first.
    fWheelPending += event->angleDelta().y();
    // Three steps of 50 add up to 150: one page up, with 30 kept for the next event. The loop lets
    // a single large movement turn several pages.
    while (fWheelPending >= 120) {
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
        fWheelPending -= 120;
    }
    while (fWheelPending <= -120) {
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        fWheelPending += 120;
    }
    event->accept();
}

// ---- property writers ----

void TShellTree::SetShowVirtualFolders(bool value) {
    if (value == fShowVirtualFolders) return;
    fShowVirtualFolders = value;  // every listed item is a file-system item: nothing more to show
    RefreshNodes();
}

void TShellTree::SetShowSharedOverlay(bool value) {
    if (value == fShowSharedOverlay) return;
    fShowSharedOverlay = value;
    RefreshNodes();
}

void TShellTree::SetShowLinkOverlay(bool value) {
    if (value == fShowLinkOverlay) return;
    fShowLinkOverlay = value;
    RefreshNodes();
}

void TShellTree::SetRootUsePIDL(bool value) {
    if (value == fRootUsePIDL) return;
    fRootUsePIDL = value;
    Rebuild(0);
}

void TShellTree::SetRootPIDL(TPidls value) {
    if (value == fRootPIDL) return;
    fRootPIDL = value;
    // The value is stored either way, but the roots depend on it only while fRootUsePIDL is on.
    // SetRootDir works the other way round.
    if (fRootUsePIDL) Rebuild(1);
}

void TShellTree::SetRootDir(const std::string& value) {
    const std::string path = WithoutSlash(NormalizeFolderPath(value));
    if (path.empty() || path == fRootDir) return;
    fRootDir = path;
    // fRootDir must be set before this, as Rebuild reads it. Mode 2 goes back to the folder
    // selected before if it lies under the new root.
    if (!fRootUsePIDL) Rebuild(2);
}

void TShellTree::SetOptions(TVisOptions value) {
    // Unknown bits are dropped first, so they cannot make equal options look different in the
    // comparison below.
    value &= TF_FOLDERS | TF_NONFOLDERS | TF_HIDDEN;
    uint32_t filter = 4;  // attributes
    if (value & TF_FOLDERS) filter |= 2;
    if (value & TF_NONFOLDERS) filter |= 1;
    // Folders without files give 4 + 2 = 6. TF_HIDDEN does not enter the filter, so switching it
    // alone leaves the filter as it is but still refreshes the tree.
    if (filter != fNotifyFilter) {
        fNotifyFilter = filter;
        PushNotifyFilter();
    }
    if (value == fOptions) return;
    fOptions = value;
    RefreshNodes();
}

void TShellTree::SetShowIcons(bool value) {
    if (value == fShowIcons) return;
    fShowIcons = value;
    // A repaint is enough, because data() checks fShowIcons whenever the view asks for an icon.
    viewport()->update();
}

std::string TShellTree::FileMask() const { return JoinFileMask(fFileMasks); }

void TShellTree::SetFileMask(const std::string& value) {
    fFileMasks = SplitFileMask(value);
    // Masks concern files, so nothing is read again while files are not listed. The new masks are
    // stored all the same and apply once files are shown.
    if (fOptions & TF_NONFOLDERS) RefreshNodes();
}

void TShellTree::SetFileMaskUse(bool value) {
    if (value == fFileMaskUse) return;
    fFileMaskUse = value;
    if (fOptions & TF_NONFOLDERS) RefreshNodes();
}

void TShellTree::SetFileSortType(TFileSortType value) {
    if (value == fFileSortType) return;
    fFileSortType = value;
    // Reorders the nodes already loaded without listing the folders again. Starting at the
    // invisible root reaches every branch, while the roots themselves keep their order.
    SortChildren(&fInvisibleRoot, true);
}

void TShellTree::SetFileSortOrder(TFileSortOrder value) {
    if (value == fFileSortOrder) return;
    fFileSortOrder = value;
    SortChildren(&fInvisibleRoot, true);
}
