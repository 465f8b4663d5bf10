// The folder tree: a tree view over the real file system whose children are read when a node
// is expanded. The roots are "/", the home folder and the mounted volumes (or one folder of the
// caller's choice); folders are listed, optionally files that pass the file masks. Nodes can be
// renamed in place. The picture browser window and the web album's picture step use it.
#pragma once

#include <QAbstractItemModel>
#include <QFileIconProvider>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTreeView>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QMenu;
class TShellTree;
class TShellnode;
class TVolumeProvider;
struct TVolume;
class TFolderWatch;

// Watches one listed folder for changes (not its sub-folders) and has the tree re-read it.
// Owned by its node: the watching stops when the node goes.
class TNodeWatcher {
public:
    TNodeWatcher(TFolderWatch& watch, TShellnode& node, std::string path, uint32_t notifyFilter);
    ~TNodeWatcher();
    TNodeWatcher(const TNodeWatcher&) = delete;
    TNodeWatcher& operator=(const TNodeWatcher&) = delete;

    TShellnode& Node;
    const std::string Path;
    uint32_t NotifyFilter;  // the kinds of change asked for (the tree's filter when it started)
    bool Failed = false;    // the folder could not be watched
    void SetNotifyFilter(uint32_t filter) { NotifyFilter = filter; }

private:
    TFolderWatch& fWatch;
};

// The kinds of change the tree's notify filter asks for.
constexpr uint32_t FILE_NOTIFY_CHANGE_FILE_NAME = 0x1;
constexpr uint32_t FILE_NOTIFY_CHANGE_DIR_NAME = 0x2;
constexpr uint32_t FILE_NOTIFY_CHANGE_ATTRIBUTES = 0x4;

// The item attributes a node keeps (the values the desktop's shell uses for them).
constexpr uint32_t SFGAO_CANRENAME = 0x00000010;
constexpr uint32_t SFGAO_LINK = 0x00010000;
constexpr uint32_t SFGAO_HIDDEN = 0x00080000;
constexpr uint32_t SFGAO_REMOVABLE = 0x02000000;
constexpr uint32_t SFGAO_FILESYSANCESTOR = 0x10000000;
constexpr uint32_t SFGAO_FOLDER = 0x20000000;
constexpr uint32_t SFGAO_FILESYSTEM = 0x40000000;
constexpr uint32_t SFGAO_HASSUBFOLDER = 0x80000000;

enum TVisOption : uint8_t { TF_FOLDERS = 1, TF_NONFOLDERS = 2, TF_HIDDEN = 4 };
using TVisOptions = uint8_t;  // a set of TVisOption

enum TPidls : uint8_t {
    PIDL_DESKTOP, PIDL_PROGRAMS, PIDL_CONTROLS, PIDL_PRINTERS, PIDL_PERSONAL, PIDL_FAVORITES, PIDL_STARTUP,
    PIDL_RECENT, PIDL_SENDTO, PIDL_BITBUCKET, PIDL_STARTMENU, PIDL_DESKTOPDIRECTORY, PIDL_DRIVES, PIDL_NETWORK,
    PIDL_NETHOOD, PIDL_FONTS, PIDL_TEMPLATES, PIDL_USERDEFINED
};
enum TFileSortType : uint8_t { so_Name, so_Size, so_Type, so_Date };
enum TFileSortOrder : uint8_t { so_Ascending, so_Descending };
enum TPopupMenuMode : uint8_t { pmm_System, pmm_PopupMenu };

// One item of the tree: a folder (or file) of the file system, or a root.
class TShellnode {
public:
    bool FolderBound = false;
    bool Monitored = false;  // the tree's StartMonitor ran for it
    std::string AbsolutePath;  // the item's full path
    std::string DisplayName;
    uint32_t Attributes = 0;
    bool ChildrenRead = false;
    bool Present = false;
    bool HasChildren = false;
    std::unique_ptr<TNodeWatcher> Watcher;  // set by the folder watching, freed with the node

    TShellnode* Parent() const { return fParent; }
    const std::vector<std::unique_ptr<TShellnode>>& Children() const { return fChildren; }
    int32_t Count() const { return static_cast<int32_t>(fChildren.size()); }
    int32_t Index() const;
    // The name of the item inside its parent folder (the last part of its path).
    std::string RelativeName() const;

    ~TShellnode();

private:
    friend class TShellTree;
    friend class TShellTreeModel;
    TShellnode* fParent = nullptr;
    std::vector<std::unique_ptr<TShellnode>> fChildren;
};

// The tree's model: one row per node, the nodes owned by the tree.
class TShellTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TShellTreeModel(TShellTree& tree);
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    QModelIndex IndexOf(const TShellnode* node) const;
    TShellnode* NodeOf(const QModelIndex& index) const;

private:
    friend class TShellTree;
    TShellTree& fTree;
};

class TShellTree : public QTreeView {
    Q_OBJECT
public:
    explicit TShellTree(QWidget* parent = nullptr);
    ~TShellTree() override;

    // Published properties.
    bool ShowVirtualFolders() const { return fShowVirtualFolders; }
    void SetShowVirtualFolders(bool value);
    bool ShowSharedOverlay() const { return fShowSharedOverlay; }
    void SetShowSharedOverlay(bool value);
    bool ShowLinkOverlay() const { return fShowLinkOverlay; }
    void SetShowLinkOverlay(bool value);
    bool RootUsePIDL() const { return fRootUsePIDL; }
    void SetRootUsePIDL(bool value);
    TPidls RootPIDL() const { return fRootPIDL; }
    void SetRootPIDL(TPidls value);
    const std::string& RootDir() const { return fRootDir; }
    void SetRootDir(const std::string& value);
    TVisOptions Options() const { return fOptions; }
    void SetOptions(TVisOptions value);
    // The selected node's folder; empty when nothing is selected.
    std::string Path() const;
    void SetPath(const std::string& value);
    bool UpdAutoThread = true;  // folder watchers refresh nodes only while set
    bool UpdAuto = true;        // every expansion re-reads the node's children (else only the first)
    bool UpdAutoRec = false;    // the re-read on expansion also goes into expanded children
    bool ShowIcons() const { return fShowIcons; }
    void SetShowIcons(bool value);
    std::string FileMask() const;
    void SetFileMask(const std::string& value);
    const std::vector<std::string>& FileMasks() const { return fFileMasks; }
    bool FileMaskUse() const { return fFileMaskUse; }
    void SetFileMaskUse(bool value);
    TFileSortType FileSortType() const { return fFileSortType; }
    void SetFileSortType(TFileSortType value);
    TFileSortOrder FileSortOrder() const { return fFileSortOrder; }
    void SetFileSortOrder(TFileSortOrder value);
    TPopupMenuMode PopupMenuMode = pmm_System;
    bool ShowMessages = true;
    uint32_t NotifyFilter() const { return fNotifyFilter; }

    std::function<void(const std::string& fileName, uint32_t attributes, bool& allow)> OnFileAdd;
    std::function<void(TShellnode* node, bool& allow)> OnPopupMenu;
    std::function<void(TShellnode* node, bool& allow)> OnExpanding;
    std::function<void(TShellnode* node, std::string& text)> OnEdited;
    // The selected node changed (also after a rename of it).
    std::function<void(TShellnode* node)> OnChange;
    std::function<void()> OnClick;
    // The menu shown with pmm_PopupMenu; forgotten when it is destroyed.
    QPointer<QMenu> PopupMenu;

    // Operations.
    void RefreshNodes();
    void RefreshNode(TShellnode* node, bool recursive);
    // The node of path below the roots; with expandOnWay the nodes on the way are expanded;
    // without exactOnly the deepest node reached when the rest of the path is not listed.
    TShellnode* FindNode(const std::string& path, bool expandOnWay, bool exactOnly);
    void SelectPath(const std::string& path);
    void UpdateOwnerWindow() {}
    TShellnode* RootNode() const { return fRootNode; }
    TShellnode* Selected() const;
    void Select(TShellnode* node);
    void Expand(TShellnode* node);
    bool IsExpanded(const TShellnode* node) const;
    const std::vector<std::unique_ptr<TShellnode>>& Items() const { return fInvisibleRoot.fChildren; }
    TShellTreeModel& Model() { return *fModel; }
    // Renames the node's item in its folder: true when it was renamed. A name holding "/" or
    // naming something that exists already is refused with a message; a refusal or failure
    // leaves the node as it was.
    bool Rename(TShellnode* node, const std::string& newName);

    // Starts watching the node's folder, once per node: a change re-reads its children while
    // UpdAutoThread is set.
    void StartMonitor(TShellnode* node);
    // Gives every running watcher the tree's notify filter.
    void PushNotifyFilter();
    // A watched folder changed (on the main thread).
    void NodeChanged(TShellnode* node);
    // Where the mounted volumes come from; the system's mount table unless a test gives one.
    // Volumes that come or go add or remove their roots and refresh nodes showing their mount point.
    void SetVolumeProvider(std::unique_ptr<TVolumeProvider> provider);
    void DrivesChanged();
    // Reads the node's own item again: its name and attributes.
    void ReloadNodeItem(TShellnode* node);

    // The context menu: asks OnPopupMenu first; false shows nothing.
    virtual bool DoPopupMenu(TShellnode* node);
    // The tree's own menu of a folder, at a point of the screen.
    void ShowSystemMenu(TShellnode* node, const QPoint& screenPoint);
    // The menu being shown (or last shown) by the tree, and the node it was shown for.
    QMenu* NodeMenu() const { return fNodeMenu; }
    TShellnode* MenuNode() const;
    QAction *OpenInFileManager1 = nullptr, *Rename1 = nullptr, *MoveToTrash1 = nullptr, *NewFolder1 = nullptr;

protected:
    void wheelEvent(QWheelEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    friend class TShellTreeModel;
    void Rebuild(int mode);
    void AddRootNode(const std::string& path, const std::string& name);
    void ReadChildren(TShellnode* node, bool all);
    // Whether the item is listed; existing is the child of that name from the last read, a new
    // child goes to added.
    bool AddChildItem(TShellnode* node, const std::string& path, bool isFolder, bool isLink, TShellnode* existing,
                      std::vector<std::unique_ptr<TShellnode>>& added);
    bool ProbeHasChildren(const std::string& folder) const;
    void SortChildren(TShellnode* node, bool recursive);
    void RemoveChildren(TShellnode* node);
    QIcon IconOf(const TShellnode* node) const;
    void ExpandedSlot(const QModelIndex& index);
    void AddVolumeRoots();
    void ForEachNode(const std::function<void(TShellnode*)>& visit);
    void PopupAt(TShellnode* node, const QPoint& screenPoint);
    void RenameMenuNode();
    void TrashMenuNode();
    void NewFolderInMenuNode();

    bool fShowVirtualFolders = true, fShowSharedOverlay = true, fShowLinkOverlay = true;
    bool fRootUsePIDL = true;
    TPidls fRootPIDL = PIDL_DESKTOP;
    std::string fRootDir = "/";
    TVisOptions fOptions = TF_FOLDERS;
    bool fShowIcons = true;
    std::vector<std::string> fFileMasks{"*.*"};
    bool fFileMaskUse = false;
    TFileSortType fFileSortType = so_Name;
    TFileSortOrder fFileSortOrder = so_Ascending;
    uint32_t fNotifyFilter = 6;
    bool fRootReady = false;
    int fWheelPending = 0;
    // Declared before the nodes: their watchers leave it when they go.
    std::unique_ptr<TFolderWatch> fWatch;
    std::unique_ptr<TVolumeProvider> fVolumes;
    std::vector<std::string> fVolumePaths;  // the mount points as last known
    QMenu* fNodeMenu = nullptr;
    QPersistentModelIndex fMenuIndex, fMenuPrevious;
    TShellnode fInvisibleRoot;
    TShellnode* fRootNode = nullptr;
    TShellTreeModel* fModel;
    QFileIconProvider fIcons;
};
