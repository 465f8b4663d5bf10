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

#include "fuzz/fuzz_support.h"
#include "io/editor/project_index.h"

namespace {

void WriteFile(const std::string& name, const std::string& text) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartUpOnce();
    const std::string project = WriteProjectFilesFromInput(data, size);
    if (project.empty()) return 0;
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
    const std::string againFile = project.substr(0, project.size() - 5) + "again.dat";
    WriteFile(againFile, text);
    TProjectIndex again;
    if (ReadProjectIndex(againFile, again) != TIndexReadResult::Read || ProjectIndexText(again) != text)
        std::abort();
    return 0;
}
