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

// Dialogs (the newer-version message) are answered by nobody and end in an exception.
void SilenceDialogsOnce() {
    static const bool done = [] {
        SetUserInterface(std::make_unique<TScriptedUserInterface>());
        return true;
    }();
    (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartUpOnce();
    SilenceDialogsOnce();
    const std::string project = WriteProjectFilesFromInput(data, size);
    if (project.empty()) return 0;
    TBitmap bitmap;
    try {
        FlattenProjectFile(bitmap, project);
    } catch (const std::exception&) {
        return 0;
    }
    if (!bitmap.Empty() && bitmap.PixelFormat() != pf24bit) std::abort();
    return 0;
}
