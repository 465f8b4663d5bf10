// The folder tree's reactions to the outside world: folders changed by other programs, and
// volumes mounted or removed.
#include <QFileInfo>
#include <algorithm>
#include <iterator>
#include <filesystem>

#include "browser/volume_provider.h"
#include "browser/window/folder_watch.h"
#include "browser/window/shell_tree.h"

namespace {

// Long enough to gather a burst of changes, short enough to look immediate.
constexpr int kGatherMs = 100;

}  // namespace

// ---- TFolderWatch ----

TFolderWatch::TFolderWatch(std::function<void(TNodeWatcher&)> changed) : fChanged(std::move(changed)) {
    // directoryChanged puts paths in fPending through Changed, and the end of this timer has Flush
    // work them off, so a burst of signals for one folder is handled in one go.
    fGather.setSingleShot(true);
    fGather.setInterval(kGatherMs);
    connect(&fGather, &QTimer::timeout, this, [this] { Flush(); });
    connect(&fSystem, &QFileSystemWatcher::directoryChanged, this, [this](const QString& path) { Changed(path); });
}

bool TFolderWatch::Add(TNodeWatcher& watcher) {
    // This makes an empty list for a new path, which has to go again if the system refuses the
    // watch. Only the first watcher of a path asks the system; two nodes showing the same folder
    // share one watch.
    auto& watchers = fByPath[watcher.Path];
    if (watchers.empty() && !fSystem.addPath(QString::fromStdString(watcher.Path))) {
        fByPath.erase(watcher.Path);
        return false;
    }
    watchers.push_back(&watcher);
    return true;
}

void TFolderWatch::Remove(TNodeWatcher& watcher) {
    const auto found = fByPath.find(watcher.Path);
    // Flush drops the whole entry before it frees the watchers of a vanished folder, so their
    // destructors arrive here and find nothing.
    if (found == fByPath.end()) return;
    auto& watchers = found->second;
    std::erase(watchers, &watcher);
    if (!watchers.empty()) return;
    fSystem.removePath(QString::fromStdString(watcher.Path));
    fByPath.erase(found);
}

std::vector<TNodeWatcher*> TFolderWatch::Watchers() const {
    std::vector<TNodeWatcher*> all;
    for (const auto& [path, watchers] : fByPath) all.insert(all.end(), watchers.begin(), watchers.end());
    return all;
}

bool TFolderWatch::Holds(const std::string& path, const TNodeWatcher* watcher) const {
    // Only the pointer's value is compared, so the question may be asked about a watcher that has
    // been destroyed.
    const auto found = fByPath.find(path);
    return found != fByPath.end() && std::find(found->second.begin(), found->second.end(), watcher) != found->second.end();
}

void TFolderWatch::Changed(const QString& path) {
    fPending.insert(path.toStdString());
    // A running timer is not restarted, so a steady stream of changes cannot put the re-read off
    // for ever.
    if (!fGather.isActive()) fGather.start();
}

void TFolderWatch::Flush() {
    // Taken out first, so that a change noted during the re-reads lands in the emptied set and
    // starts the timer again.
    const std::set<std::string> pending = std::move(fPending);
    fPending.clear();
    for (const std::string& path : pending) {
        const auto found = fByPath.find(path);
        if (found == fByPath.end()) continue;
        // A copy, because fChanged can add or remove watchers and so alter or erase the entry it
        // came from.
        const std::vector<TNodeWatcher*> watchers = found->second;
        // A folder removed or moved away takes its watch with it; its node forgets the watch
        // so that a folder made again under that name is watched anew.
        const QString qpath = QString::fromStdString(path);
        if (!fSystem.directories().contains(qpath) && !fSystem.addPath(qpath)) {
            fByPath.erase(found);
            for (TNodeWatcher* watcher : watchers) {
                TShellnode& node = watcher->Node;
                node.Monitored = false;
                node.Watcher.reset();
            }
            continue;
        }
        // A re-read can remove nodes, and with them watchers that are still to come.
        for (TNodeWatcher* watcher : watchers)
            if (Holds(path, watcher)) fChanged(*watcher);
    }
}

// ---- TNodeWatcher ----

TNodeWatcher::TNodeWatcher(TFolderWatch& watch, TShellnode& node, std::string path, uint32_t notifyFilter)
    : Node(node), Path(std::move(path)), NotifyFilter(notifyFilter), fWatch(watch) {
    Failed = !fWatch.Add(*this);
}

TNodeWatcher::~TNodeWatcher() {
    if (!Failed) fWatch.Remove(*this);
}

// ---- the tree's side ----

void TShellTree::StartMonitor(TShellnode* node) {
    if (node->Monitored) return;
    // Set before the tests below, so a node without a path, one that is no folder and one whose
    // watch failed are not tried again at each call.
    node->Monitored = true;
    if (node->AbsolutePath.empty() || !(node->Attributes & SFGAO_FOLDER)) return;
    node->Watcher = std::make_unique<TNodeWatcher>(*fWatch, *node, node->AbsolutePath, fNotifyFilter);
}

void TShellTree::PushNotifyFilter() {
    for (TNodeWatcher* watcher : fWatch->Watchers())
        if (watcher->Node.Monitored && !watcher->Failed) watcher->SetNotifyFilter(fNotifyFilter);
}

void TShellTree::NodeChanged(TShellnode* node) {
    if (!UpdAutoThread) return;
    // Most changes are files written in a folder that lists only folders: when the folders
    // are the ones shown, there is nothing to read again.
    if ((fOptions & TF_FOLDERS) && !(fOptions & TF_NONFOLDERS)) {
        std::vector<std::string> now;
        std::error_code error;
        std::filesystem::directory_iterator it(node->AbsolutePath,
                                               std::filesystem::directory_options::skip_permission_denied, error);
        if (!error) {
            for (const std::filesystem::directory_iterator end; it != end; it.increment(error)) {
                if (error) break;
                const std::string name = it->path().filename().string();
                std::error_code typeError;
                // Links to folders count, as is_directory follows them. An entry whose type cannot
                // be read is left out through its own error variable, and so does not make the
                // whole listing count as failed.
                if ((name[0] != '.' || (fOptions & TF_HIDDEN)) && it->is_directory(typeError)) now.push_back(name);
            }
        }
        // The names can be compared only when the node's children are in the tree. With folders on
        // disk but Count() at 0, the code goes on to RefreshNode, as it does after an error in the
        // listing.
        if (!error && node->HasChildren == !now.empty() &&
            (node->Count() > 0 || now.empty())) {
            std::vector<std::string> shown;
            for (const auto& child : node->fChildren) shown.push_back(child->RelativeName());
            // Both lists are sorted because the disk gives names in no set order: "b", "a" on disk
            // and "a", "b" shown are equal, and nothing is re-read.
            std::sort(now.begin(), now.end());
            std::sort(shown.begin(), shown.end());
            if (now == shown) return;
        }
    }
    RefreshNode(node, false);
}

void TShellTree::SetVolumeProvider(std::unique_ptr<TVolumeProvider> provider) {
    fVolumes = std::move(provider);
    if (fVolumes) fVolumes->OnChanged = [this] { DrivesChanged(); };
    // Brings the roots in line with the new provider at once; with null, DrivesChanged returns and
    // leaves them as they are.
    DrivesChanged();
}

void TShellTree::ForEachNode(const std::function<void(TShellnode*)>& visit) {
    std::vector<TShellnode*> pending;
    for (const auto& root : fInvisibleRoot.fChildren) pending.push_back(root.get());
    while (!pending.empty()) {
        TShellnode* node = pending.back();
        pending.pop_back();
        // The children are read after the visit, so visit sees a node before what is below it and
        // must not delete it or a node still in pending.
        visit(node);
        for (const auto& child : node->fChildren) pending.push_back(child.get());
    }
}

void TShellTree::DrivesChanged() {
    if (!fVolumes) return;
    const std::vector<TVolume> volumes = fVolumes->Volumes();
    // The mount points that came or went.
    std::vector<std::string> now, changed;
    for (const TVolume& volume : volumes) now.push_back(volume.RootPath);
    std::sort(now.begin(), now.end());
    // Needs both lists sorted and keeps the paths found in just one: {/a, /b} before and {/b, /c}
    // now give {/a, /c}.
    std::set_symmetric_difference(now.begin(), now.end(), fVolumePaths.begin(), fVolumePaths.end(),
                                  std::back_inserter(changed));
    fVolumePaths = std::move(now);

    // The volume roots exist only beside the desktop's roots.
    const bool desktopRoots = fRootUsePIDL && fRootPIDL != PIDL_PERSONAL && fRootPIDL != PIDL_DESKTOPDIRECTORY;
    // Backwards, so that erasing a root does not shift the ones still to be checked.
    for (int32_t i = fInvisibleRoot.Count() - 1; i >= 0; --i) {
        TShellnode* root = fInvisibleRoot.fChildren[i].get();
        if (!(root->Attributes & SFGAO_REMOVABLE)) continue;
        const bool stays = std::any_of(volumes.begin(), volumes.end(),
                                       [&](const TVolume& v) { return v.RootPath == root->AbsolutePath; });
        if (stays) continue;
        // Never the first root ("/" or the home folder), so RootNode stays.
        fModel->beginRemoveRows({}, i, i);
        fInvisibleRoot.fChildren.erase(fInvisibleRoot.fChildren.begin() + i);
        fModel->endRemoveRows();
    }
    for (const TVolume& volume : volumes) {
        const bool shown = std::any_of(fInvisibleRoot.fChildren.begin(), fInvisibleRoot.fChildren.end(),
                                       [&](const auto& root) {
                                           return (root->Attributes & SFGAO_REMOVABLE) &&
                                                  root->AbsolutePath == volume.RootPath;
                                       });
        if (shown) continue;
        if (desktopRoots) {
            AddRootNode(volume.RootPath, volume.Label);
            // The flag marks the root as a volume's; without it the loop above would never remove
            // it and the next call would add it again.
            fInvisibleRoot.fChildren.back()->Attributes |= SFGAO_REMOVABLE;
        }
    }
    if (changed.empty()) return;

    // A mount point listed elsewhere in the tree shows the volume's folders, or its own again.
    std::vector<TShellnode*> mountPoints;
    ForEachNode([&](TShellnode* node) {
        if (!(node->Attributes & SFGAO_REMOVABLE) &&
            std::find(changed.begin(), changed.end(), node->AbsolutePath) != changed.end())
            mountPoints.push_back(node);
    });
    for (TShellnode* node : mountPoints) {
        ReloadNodeItem(node);
        if (node->ChildrenRead || IsExpanded(node) || node->Count() > 0) {
            RefreshNode(node, false);
        } else {
            const bool had = node->HasChildren;
            // Nothing is listed below this node yet, so only its expand arrow is checked, without
            // reading the children.
            node->HasChildren = ProbeHasChildren(node->AbsolutePath);
            const QModelIndex index = fModel->IndexOf(node);
            if (had != node->HasChildren && index.isValid()) emit fModel->dataChanged(index, index);
        }
    }
}

void TShellTree::ReloadNodeItem(TShellnode* node) {
    std::error_code error;
    const bool isFolder = std::filesystem::is_directory(node->AbsolutePath, error);
    // Only the two folder bits are worked out anew and the rest are kept. If the path is no longer
    // a folder, or cannot be read, 0x30000010 becomes 0x00000010; if nothing changed, no signal
    // goes out.
    uint32_t attributes = node->Attributes & ~(SFGAO_FOLDER | SFGAO_FILESYSANCESTOR);
    if (isFolder) attributes |= SFGAO_FOLDER | SFGAO_FILESYSANCESTOR;
    if (attributes == node->Attributes) return;
    node->Attributes = attributes;
    const QModelIndex index = fModel->IndexOf(node);
    if (index.isValid()) emit fModel->dataChanged(index, index);
}
