/*
 * Finds the mounted file systems that lie under the user's mount places and tells a listener when
 * that set changes. A notifier on the kernel's mount table, or a three-second timer when the table
 * cannot be opened, starts a fresh reading. That reading is compared with the list held, and
 * OnChanged runs only when they differ. The new list is stored first, so a handler that calls
 * Volumes gets the new one.
 */
#include "browser/volume_provider.h"

#include <QSocketNotifier>
#include <QStorageInfo>
#include <QTimer>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::vector<TVolume> ReadUserVolumes() {
    std::vector<TVolume> volumes;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        TVolume mounted = MountedVolume(volume.rootPath().toStdString(), volume.displayName().toStdString());
        if (!IsUserVolumePath(mounted.RootPath) || !volume.isValid() || !volume.isReady()) continue;
        volumes.push_back(std::move(mounted));
    }
    return volumes;
}

class TSystemVolumeProvider : public TVolumeProvider {
public:
    TSystemVolumeProvider() : fVolumes(ReadUserVolumes()) {
        // The kernel flags the mount table as changed through poll's priority event.
        fMounts = ::open("/proc/self/mounts", O_RDONLY | O_CLOEXEC);
        if (fMounts >= 0) {
            fNotifier = std::make_unique<QSocketNotifier>(fMounts, QSocketNotifier::Exception);
            QObject::connect(fNotifier.get(), &QSocketNotifier::activated, fNotifier.get(), [this] { Check(); });
        } else {
            fPoll = std::make_unique<QTimer>();
            fPoll->setInterval(3000);
            QObject::connect(fPoll.get(), &QTimer::timeout, fPoll.get(), [this] { Check(); });
            fPoll->start();
        }
    }
    ~TSystemVolumeProvider() override {
        // The notifier goes before the descriptor it watches is closed, so it never watches a
        // closed or reused number.
        fNotifier.reset();
        if (fMounts >= 0) ::close(fMounts);
    }
    std::vector<TVolume> Volumes() const override { return fVolumes; }

private:
    void Check() {
        std::vector<TVolume> now = ReadUserVolumes();
        if (now == fVolumes) return;
        fVolumes = std::move(now);
        if (OnChanged) OnChanged();
    }

    std::vector<TVolume> fVolumes;
    int fMounts = -1;
    std::unique_ptr<QSocketNotifier> fNotifier;
    std::unique_ptr<QTimer> fPoll;
};

}  // namespace

bool IsUserVolumePath(const std::string& rootPath) {
    // The path must begin with the place and be longer: "/mnt/usb" counts, "/mnt/" itself does
    // not.
    for (const char* place : {"/media/", "/mnt/", "/run/media/"})
        if (rootPath.rfind(place, 0) == 0 && rootPath.size() > std::char_traits<char>::length(place)) return true;
    return false;
}

TVolume MountedVolume(const std::string& rootPath, const std::string& displayName) {
    std::string at = rootPath;
    while (at.size() > 1 && at.back() == '/') at.pop_back();
    std::string label = displayName;
    // With no name of its own, a volume mounted at "/media/usb/" is labelled "usb".
    if (label.empty() || label == rootPath) label = at.substr(at.rfind('/') + 1);
    return {at, label};
}

std::unique_ptr<TVolumeProvider> MakeSystemVolumeProvider() { return std::make_unique<TSystemVolumeProvider>(); }
