// Feeds arbitrary project files to the project reader the editor opens ".zvp" files with.
// The input holds both files: its first two bytes give the length n of the ".dat" index
// (little-endian), the next n bytes are the index and the rest is the project file. Every
// fault must end in an exception or in "not a project"; what is read keeps the limits, and
// its index written again reads back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "fuzz/fuzz_support.h"
#include "io/editor/project_index.h"
#include "platform/sysinfo.h"

namespace {

const std::string& Folder() {
    static const std::string folder = [] {
        std::string pattern = SystemTempFolder() + "zt-project-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        return pattern;
    }();
    return folder;
}

void WriteFile(const std::string& name, const void* data, size_t size) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartUpOnce();
    if (size < 2) return 0;
    const size_t indexLength = std::min<size_t>(size - 2, data[0] | (data[1] << 8));
    const std::string project = Folder() + "/p.zvp";
    WriteFile(Folder() + "/p.dat", data + 2, indexLength);
    WriteFile(project, data + 2 + indexLength, size - 2 - indexLength);
    TLoadedProject loaded;
    try {
        if (LoadProjectFile(project, loaded) != TIndexReadResult::Read) return 0;
    } catch (const std::exception&) {
        return 0;
    }
    const TProjectIndex& index = loaded.Index;
    if (index.ImageLayers.size() > size_t{kMaxProjectImageLayers} || index.TextLayers.size() > size_t{kMaxProjectTextLayers} ||
        loaded.Layers.size() != index.ImageLayers.size() || loaded.Background.Empty() ||
        loaded.Background.PixelFormat() != pf24bit)
        std::abort();
    for (const auto& layer : loaded.Layers)
        if (layer->PixelFormat() != pf32bit) std::abort();
    const std::string text = ProjectIndexText(index);
    WriteFile(Folder() + "/again.dat", text.data(), text.size());
    TProjectIndex again;
    if (ReadProjectIndex(Folder() + "/again.dat", again) != TIndexReadResult::Read || ProjectIndexText(again) != text)
        std::abort();
    return 0;
}
