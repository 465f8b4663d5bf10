/*
 * Replaces characters first, then shortens, then handles the names left empty or made of dots.
 */
#include "shell/services/safe_file_name.h"

#include <algorithm>
#include <cstring>

std::string SafeFileName(const std::string& text) {
    std::string name = text;
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || std::strchr("/\\:*?\"<>|", c) != nullptr) c = '_';
    if (name.size() > 200) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves back to its
        // start.
        size_t cut = 200;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    if (name.empty() || name == "." || name == "..") name.assign(std::max<size_t>(1, name.size()), '_');
    return name;
}
