// The folder tree's watching: one file-system watcher on the main thread for all of a tree's
// listed folders, no threads of its own. Changes that come in a burst (a copy of many files)
// are gathered for a moment and reach each folder's node once.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class TNodeWatcher;

class TFolderWatch : public QObject {
public:
    explicit TFolderWatch(std::function<void(TNodeWatcher&)> changed);
    // Starts watching the watcher's folder; false when the folder cannot be watched.
    bool Add(TNodeWatcher& watcher);
    void Remove(TNodeWatcher& watcher);
    // Every watcher that watches now.
    std::vector<TNodeWatcher*> Watchers() const;

private:
    void Changed(const QString& path);
    void Flush();
    bool Holds(const std::string& path, const TNodeWatcher* watcher) const;

    std::function<void(TNodeWatcher&)> fChanged;
    QFileSystemWatcher fSystem;
    // The same folder can be listed under two nodes (the home folder under "/" and as a root).
    std::unordered_map<std::string, std::vector<TNodeWatcher*>> fByPath;
    std::set<std::string> fPending;
    QTimer fGather;
};
