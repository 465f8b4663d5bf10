/*
 * Maps names to ids through one process-wide list, a name's index giving its id; both functions
 * lock it.
 */
#include "platform/clipboard_formats.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <vector>

namespace {

constexpr uint32_t kFirstId = 0xC000;

std::mutex gLock;
std::vector<std::string> gNames;  // index i holds the name of id kFirstId + i

bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

uint32_t RegisterClipboardFormat(const std::string& name) {
    if (name.empty()) return 0;
    // Held across search and append, so two threads cannot give one name two ids.
    std::lock_guard<std::mutex> lock(gLock);
    for (size_t i = 0; i < gNames.size(); ++i)
        if (SameName(gNames[i], name)) return kFirstId + static_cast<uint32_t>(i);
    // Entries are never removed or reordered, which keeps issued ids valid: the third name gets
    // 0xC002.
    gNames.push_back(name);
    return kFirstId + static_cast<uint32_t>(gNames.size() - 1);
}

std::string GetClipboardFormatName(uint32_t id) {
    std::lock_guard<std::mutex> lock(gLock);
    // Smaller ids are refused before the unsigned subtraction could wrap.
    if (id < kFirstId || id - kFirstId >= gNames.size()) return {};
    return gNames[id - kFirstId];
}
