// The mounted volumes a user plugs in or mounts (USB sticks, cards, discs, network shares under
// /media, /run/media or /mnt), and word when that list changes, for the folder tree's roots.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct TVolume {
    std::string RootPath;  // where it is mounted, without a trailing "/"
    std::string Label;     // its name, or the mount folder's name when it has none
    bool operator==(const TVolume&) const = default;
};

class TVolumeProvider {
public:
    virtual ~TVolumeProvider() = default;
    virtual std::vector<TVolume> Volumes() const = 0;
    // Fired on the main thread after the list of volumes changed.
    std::function<void()> OnChanged;
};

// A mounted volume from the mount path and the name the system reports for it: the path
// without a trailing "/", and the volume's own label, or the name of the folder it is mounted
// on when it has none (a volume without a label is reported under its mount path).
TVolume MountedVolume(const std::string& rootPath, const std::string& displayName);

// Whether a mount point is one of the user's volumes rather than part of the system.
bool IsUserVolumePath(const std::string& rootPath);

// The system's volumes, followed through the kernel's mount table: a mount or unmount is
// noticed at once, without polling (a slow poll stands in where the table cannot be watched).
std::unique_ptr<TVolumeProvider> MakeSystemVolumeProvider();
