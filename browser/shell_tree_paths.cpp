/*
 * Brings a typed path back to a folder that exists, and turns a file filter's text into masks that
 * names are tested against. The path side asks the file system at each step, while the mask side
 * works on its arguments alone. SplitFileMask yields the pieces, and MatchesFileMask tests a name
 * against one piece at a time. Name and mask are both decoded to code points first, so "?" covers
 * a whole character, not a byte.
 */
#include "browser/shell_tree_paths.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The error_code overload makes a missing or unreadable path answer false instead of throwing.
bool IsFolder(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

std::string Trimmed(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// The characters of a UTF-8 text, ASCII letters lower-cased.
std::u32string Characters(const std::string& text) {
    std::u32string out;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte tells the length: C3 A9 gives (3 << 6) | 0x29, which is 0xE9. A stray or
        // cut-off byte counts as one character of its own value, so malformed text still advances.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        if (i + len > text.size()) len = 1;
        char32_t code = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (size_t k = 1; k < len; ++k) code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        if (code >= 'A' && code <= 'Z') code += 'a' - 'A';
        out.push_back(code);
        i += len;
    }
    return out;
}

}  // namespace

std::string NormalizeFolderPath(const std::string& path) {
    if (path.empty()) return "";
    std::string result = path;
    if (result[0] != '/') {
        std::error_code ec;
        const fs::path current = fs::current_path(ec);
        if (ec) return "";
        result = current.string() + "/" + result;
    }
    while (!IsFolder(result) && result.find('/') != std::string::npos) {
        // Without this, rfind would find the same trailing slash again and the loop would never
        // move up. With only /a existing, /a/x/y becomes /a/x/ and then /a/.
        if (result.size() > 1 && result.back() == '/') result.pop_back();
        result = result.substr(0, result.rfind('/') + 1);
        if (result.size() <= 1 || IsFolder(result)) break;
    }
    return IsFolder(result) ? result : "";
}

std::vector<std::string> SplitFileMask(const std::string& value) {
    if (Trimmed(value).empty()) return {"*.*"};
    std::vector<std::string> masks;
    size_t start = 0;
    while (start <= value.size()) {
        size_t end = value.find(';', start);
        if (end == std::string::npos) end = value.size();
        const std::string piece = Trimmed(value.substr(start, end - start));
        if (!piece.empty()) masks.push_back(piece);
        // After the last piece this passes the end of the text and stops the loop. A text of
        // separators alone leaves the list empty.
        start = end + 1;
    }
    return masks;
}

std::string JoinFileMask(const std::vector<std::string>& masks) {
    std::string text;
    for (const std::string& m : masks) text += (text.empty() ? "" : ";") + m;
    return text;
}

bool MatchesFileMask(const std::string& name, const std::string& mask) {
    const std::u32string n = Characters(name), m = Characters(mask);
    if (m.empty()) return false;
    if (m == U"*") return true;
    if (m == U"*.*") return n.find(U'.') != std::u32string::npos;
    // Glob matching that goes back to the last "*" when a later part fails, so "*.jpg" also
    // takes "a.jpg.jpg".
    size_t i = 0, j = 0, starAt = std::u32string::npos, resumeAt = 0;
    while (i < n.size()) {
        if (j < m.size() && (m[j] == U'?' || (m[j] != U'*' && m[j] == n[i]))) {
            ++i;
            ++j;
        } else if (j < m.size() && m[j] == U'*') {
            starAt = j++;
            resumeAt = i;
        } else if (starAt != std::u32string::npos) {
            j = starAt + 1;
            i = ++resumeAt;
        } else {
            return false;
        }
    }
    while (j < m.size() && m[j] == U'*') ++j;
    return j == m.size();
}
