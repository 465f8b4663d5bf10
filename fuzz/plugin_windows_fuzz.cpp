// Feeds arbitrary bytes to the filter plug-in list's reader of windows modules (and through it
// the property-list reader): a module is read or refused with EBadPluginModule, never read
// past its bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "commands/plugin_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly size bytes, so that a read past them is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    try {
        ReadWindowsPlugins(bytes.data(), bytes.size());
    } catch (const EBadPluginModule&) {
    }
    return 0;
}
