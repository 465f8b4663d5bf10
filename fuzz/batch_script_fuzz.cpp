// Feeds arbitrary batch script files to their reader: a file is read or refused with an
// EInOutError, and the names read are distinct lines of the file that come before the
// "[START_REG_FILE]" marker.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include "batch/batch_run.h"
#include "platform/exception.h"
#include "platform/sysinfo.h"

namespace {

const std::string& ScriptFile() {
    static const std::string file = [] {
        std::string pattern = SystemTempFolder() + "zt-batch-script-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        return pattern + "/s.zvb";
    }();
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream out(ScriptFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::vector<std::string> lines;
    try {
        lines = ReadBatchScriptFile(ScriptFile());
    } catch (const EInOutError&) {
        return 0;
    }
    const std::vector<std::string> names = ReadBatchScriptLines(lines);
    const std::set<std::string> distinct(names.begin(), names.end());
    if (distinct.size() != names.size() || distinct.count("[START_REG_FILE]") != 0) std::abort();
    return 0;
}
