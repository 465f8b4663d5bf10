// The filter plug-ins of a folder: one entry per property list found in a ".8bf" module,
// sorted by category and name. A scan reads the modules' bytes only; it loads and runs
// nothing. Linux modules carry their property lists in an ELF section "PIPL"; Windows
// modules in their resources ("PIPL", else the older "PIMI"/"_8BFM" pair). Windows modules
// cannot run here: their entries are marked so and listed for the user to see.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/exception.h"

// Filter modules are a few megabytes; a ".8bf" larger than this is skipped unread.
inline constexpr uint64_t kLargestPluginModule = uint64_t{256} << 20;

struct TPSPluginInfo {
    // Bit k set when property k of the key table ("kind", "name", "catg", "wx86", "fici",
    // "vers", "mode", "enbl", "prty", "pnme") was read; "prty" never sets its bit.
    uint16_t Properties = 0;
    std::string FileName;
    // 0 filter, 1 selection, 2 import, 3 export, 4 format, 5 colour picker, 255 other.
    uint8_t Kind = 0;
    uint32_t Version = 0;
    std::string Name;
    std::string Category;
    std::string EntryPoint;
    std::string EnableInfo;
    std::string PickerID;
    uint32_t SupportedModes = 0;
    // Seven 4-byte entries (input handling, output handling, flags 1, flags 2), one per filter
    // case; the second is the flat image with a selection.
    std::array<uint8_t, 28> FilterCaseInfo{};
    // Read from a Windows module: shown, never loaded.
    bool Windows = false;

    // Flags 1 of the filter case "flat image with selection".
    uint8_t FlatWithSelectionFlags() const { return FilterCaseInfo[4 + 2]; }
};

// A module whose structure does not hold together (a count or length beyond its bytes).
class EBadPluginModule : public Exception {
public:
    using Exception::Exception;
};

// Reads one property list from its first byte (the skipped word) into info; returns the
// bytes it takes. Throws EBadPluginModule when a property reaches past size.
size_t ReadPiPL(const uint8_t* data, size_t size, TPSPluginInfo& info);

// What a module's bytes describe, before the file name is set: an empty list when the bytes
// are neither a Windows module nor an ELF file. Throws EBadPluginModule for a damaged one.
std::vector<TPSPluginInfo> ReadElfPlugins(const uint8_t* data, size_t size);
std::vector<TPSPluginInfo> ReadWindowsPlugins(const uint8_t* data, size_t size);

class TPSPluginList {
public:
    // Adds the plug-ins of folder (and of its sub-folders when recursive, except those whose
    // names begin with "." and links to folders), then sorts the whole list. Modules that
    // cannot be read are skipped; a damaged one is noted in the error log.
    void ScanFolder(const std::string& folder, bool recursive);
    // Adds the plug-ins described in one module.
    void LoadPluginFile(const std::string& fileName);

    int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
    // Entry index; throws Exception ("List index out of bounds (N)") outside the list.
    const TPSPluginInfo& GetInfo(int32_t index) const;
    void Clear() { fItems.clear(); }

private:
    std::vector<TPSPluginInfo> fItems;
};

// Category first, then name, each by character codes.
bool ComparePluginInfo(const TPSPluginInfo& a, const TPSPluginInfo& b);
