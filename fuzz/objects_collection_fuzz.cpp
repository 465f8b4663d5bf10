// Feeds arbitrary objects collections (".ocf") to the reader the Objects Repository loads
// them with. A file is either refused, leaving the list as it was, or read; what is read,
// written again, reads back to the same blocks.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "editing/multi_pics_format.h"
#include "platform/sysinfo.h"

namespace {

bool SameBytes(TMemoryStream& a, TMemoryStream& b) {
    return a.Size() == b.Size() && (a.Size() == 0 || std::equal(a.Memory(), a.Memory() + a.Size(), b.Memory()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string folder = [] {
        std::string pattern = SystemTempFolder() + "zt-ocf-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        return pattern;
    }();
    const std::string input = folder + "/in.ocf", again = folder + "/again.ocf";
    {
        std::ofstream out(input, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    TMultiPicsFormatHandler handler(TMultiPicsFormatHandler::kRepositoryDescription, 1, 0);
    TPicBlock marker;
    handler.AddBlock(marker);
    if (!handler.LoadFromFile(input)) {
        if (handler.Count() != 1 || handler.LoadError().empty()) std::abort();
        return 0;
    }
    handler.SaveToFile(again);
    TMultiPicsFormatHandler reread(TMultiPicsFormatHandler::kRepositoryDescription, 1, 0);
    if (!reread.LoadFromFile(again) || reread.Count() != handler.Count() || reread.PrefixSize != handler.PrefixSize)
        std::abort();
    for (int32_t i = 0; i < handler.Count(); ++i)
        if (!SameBytes(handler.GetBlock(i)->Data, reread.GetBlock(i)->Data) ||
            !SameBytes(handler.GetBlock(i)->Prefix, reread.GetBlock(i)->Prefix))
            std::abort();
    return 0;
}
