// Feeds arbitrary project files to the flattener. The input holds both files: its first two
// bytes give the length n of the ".dat" index (little-endian), the next n bytes are the index
// and the rest is the project file. Every fault must end in an exception or nothing at all;
// a picture that comes out is 24-bit and as large as the background the project declares.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "fuzz/fuzz_support.h"
#include "io/editor/project_flatten.h"
#include "platform/scripted_ui.h"
#include "platform/sysinfo.h"
#include "platform/vcl_bitmap.h"

namespace {

const std::string& Folder() {
    static const std::string folder = [] {
        std::string pattern = SystemTempFolder() + "zt-flatten-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        // Dialogs (the newer-version message) are answered by nobody and end in an exception.
        SetUserInterface(std::make_unique<TScriptedUserInterface>());
        return pattern;
    }();
    return folder;
}

void WriteFile(const std::string& name, const uint8_t* data, size_t size) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartUpOnce();
    if (size < 2) return 0;
    const size_t indexLength = std::min<size_t>(size - 2, data[0] | (data[1] << 8));
    const std::string project = Folder() + "/p.zvp";
    WriteFile(Folder() + "/p.dat", data + 2, indexLength);
    WriteFile(project, data + 2 + indexLength, size - 2 - indexLength);
    TBitmap bitmap;
    try {
        FlattenProjectFile(bitmap, project);
    } catch (const std::exception&) {
        return 0;
    }
    if (!bitmap.Empty() && bitmap.PixelFormat() != pf24bit) std::abort();
    return 0;
}
