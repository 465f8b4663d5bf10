// Property lists and Windows modules for the plug-in list's tests: lists built byte by byte,
// modules written by a python3 script (struct) of this folder.
#pragma once

#include <climits>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "effects_test_util.h"

// A property list in the resource layout: skipped word, version, count, properties.
class TPropertyList {
public:
    static constexpr int32_t kCounted = INT32_MIN;  // the count of the properties added
    explicit TPropertyList(int32_t count = kCounted) : fCount(count) {}
    // One property with its four-character key and data (padded to 4 bytes).
    TPropertyList& Add(const char* key, std::vector<uint8_t> data, int32_t declaredLength = -1) {
        Put32(0x3842494D);
        Put32((uint32_t(uint8_t(key[0])) << 24) | (uint32_t(uint8_t(key[1])) << 16) | (uint32_t(uint8_t(key[2])) << 8) |
              uint8_t(key[3]));
        Put32(0);
        Put32(declaredLength >= 0 ? uint32_t(declaredLength) : uint32_t(data.size()));
        fBody.insert(fBody.end(), data.begin(), data.end());
        while (fBody.size() % 4) fBody.push_back(0);
        ++fAdded;
        return *this;
    }
    TPropertyList& Pascal(const char* key, const std::string& text) {
        std::vector<uint8_t> data{uint8_t(text.size())};
        data.insert(data.end(), text.begin(), text.end());
        return Add(key, data);
    }
    TPropertyList& Zero(const char* key, const std::string& text) {
        std::vector<uint8_t> data(text.begin(), text.end());
        data.push_back(0);
        return Add(key, data);
    }
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> out{1, 0, 0, 0, 0, 0};
        const uint32_t count = fCount != kCounted ? uint32_t(fCount) : fAdded;
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(count >> (8 * i)));
        out.insert(out.end(), fBody.begin(), fBody.end());
        return out;
    }
    std::string Hex() const {
        static const char digits[] = "0123456789abcdef";
        std::string hex;
        for (uint8_t b : Bytes()) hex += {digits[b >> 4], digits[b & 15]};
        return hex;
    }

private:
    void Put32(uint32_t v) {
        for (int i = 0; i < 4; ++i) fBody.push_back(uint8_t(v >> (8 * i)));
    }
    std::vector<uint8_t> fBody;
    int32_t fCount;
    uint32_t fAdded = 0;
};

inline std::string HexOf(const std::string& text, size_t skip = 2) {
    static const char digits[] = "0123456789abcdef";
    std::string hex(2 * skip, '0');
    for (char c : text) hex += {digits[uint8_t(c) >> 4], digits[uint8_t(c) & 15]};
    return hex + "00";
}

// The system's python3 (a shim found first on the path may take seconds to start).
inline std::string Python3() { return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

// A Windows module holding the resources given as "TYPE:ID:HEX".
inline void WriteWindowsModule(const std::string& path, const std::vector<std::string>& resources) {
    std::string command = Python3() + " " ZT_COMMANDS_SCRIPTS_DIR "/make_windows_module.py '" + path + "'";
    for (const std::string& r : resources) command += " '" + r + "'";
    RunTool("python3", "python3", command);
}

// A Windows filter module with one property list per (category, name).
inline void WriteWindowsFilters(const std::string& path, const std::vector<std::pair<std::string, std::string>>& filters) {
    std::vector<std::string> resources;
    int id = 1;
    for (const auto& [category, name] : filters)
        resources.push_back("PIPL:" + std::to_string(id++) + ":" +
                            TPropertyList().Pascal("catg", category).Pascal("name", name).Zero("wx86", "Main").Hex());
    WriteWindowsModule(path, resources);
}

inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
