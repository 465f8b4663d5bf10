/*
 * Keeps an ini file as a list of sections made of raw lines, and answers each query from a fresh
 * parse. Writers parse, change the lines concerned and save the whole text, so comments, blank
 * lines and unrecognised lines survive a rewrite. The object itself holds nothing but the file
 * name. The section at index 0 stands for the lines before the first heading; lookups by name
 * start at index 1 and so never return it.
 */
#include "platform/ini_file.h"

#include <charconv>
#include <limits>
#include <fstream>
#include <optional>
#include <sstream>
#include <strings.h>

#include "platform/exception.h"
#include "platform/replacing_file.h"
#include "platform/streams.h"

namespace {

// A line of the file as it stands; names (sections and keys) are kept as written.
struct TIniLine {
    // Written back by Save as it stands, while key serves only for comparing and listing.
    std::string text;
    std::string key;  // empty for comments and blank lines
};

struct TIniSection {
    std::string name;  // empty for the lines before the first section
    std::vector<TIniLine> lines;
};

using TIniText = std::vector<TIniSection>;

// Strips spaces, tabs and carriage returns at both ends; a text of nothing else gives an empty
// string. For " a b" followed by a tab, b is 1 and e is 3, so three characters are kept: "a b".
std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    const size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

bool SameName(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// The result always has at least one section, which Save and the loops starting at 1 rely on.
// Repeated headings stay separate sections in file order.
TIniText Parse(const std::string& fileName) {
    TIniText text(1);
    // Only a regular file is read: a FIFO in its place would hold the program for ever.
    std::string bytes;
    try {
        bytes = ReadRegularFile(fileName, std::numeric_limits<int64_t>::max());
    } catch (const EInOutError&) {
        // missing or no file to read: no values, as for an empty file
    }
    std::istringstream in(bytes);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string t = Trim(line);
        // The name inside the brackets is trimmed, so "[ Main ]" is saved again as "[Main]". A
        // line lacking either bracket falls through and is kept as an ordinary line.
        if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
            text.push_back({Trim(t.substr(1, t.size() - 2)), {}});
            continue;
        }
        TIniLine l{line, {}};
        // The position counts within the trimmed text, not the raw line. " Name = 5" becomes "Name
        // = 5" with eq at 5, so the key is "Name". A line starting with "=" gets no key but is
        // still kept.
        const size_t eq = t.find('=');
        if (!t.empty() && t.front() != ';' && eq != std::string::npos && eq > 0) l.key = Trim(t.substr(0, eq));
        text.back().lines.push_back(std::move(l));
    }
    return text;
}

void Save(const std::string& fileName, const TIniText& text) {
    std::string out;
    for (const TIniSection& s : text) {
        // The first section is told by its address, since it has no heading to write.
        if (&s != &text.front()) out += "[" + s.name + "]\n";
        for (const TIniLine& l : s.lines) out += l.text + "\n";
    }
    WriteFileReplacing(fileName, out.data(), static_cast<int64_t>(out.size()));
}

// Returns the first match, so a later section of the same name is not consulted. The pointer goes
// into the vector and is valid only until sections are added or removed.
TIniSection* FindSection(TIniText& text, const std::string& section) {
    for (size_t i = 1; i < text.size(); ++i)
        if (SameName(text[i].name, section)) return &text[i];
    return nullptr;
}

std::optional<std::string> FindValue(const TIniText& text, const std::string& section, const std::string& ident) {
    // The cast only lets readers share FindSection with the writers; nothing is changed through
    // the pointer.
    auto* s = FindSection(const_cast<TIniText&>(text), section);
    if (!s) return std::nullopt;
    // A line with a key is known to contain "=", so find succeeds. The value starts after the
    // first one: "a=b=c" gives "b=c".
    for (const TIniLine& l : s->lines)
        if (!l.key.empty() && SameName(l.key, ident)) return Trim(l.text.substr(l.text.find('=') + 1));
    return std::nullopt;
}

// Takes off one sign, then a hexadecimal prefix, and requires the digits to fill the rest. "12x",
// "--5" and a lone "$" all give no value.
std::optional<int64_t> ParseInteger(const std::string& s) {
    std::string t = Trim(s);
    bool negative = false;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        negative = t[0] == '-';
        t.erase(0, 1);
    }
    int base = 10;
    if (!t.empty() && t[0] == '$') {
        base = 16;
        t.erase(0, 1);
    } else if (t.size() > 1 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        t.erase(0, 2);
    }
    uint64_t v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, base);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
    // Hexadecimal spells the 32-bit pattern; decimal must lie in the integer range.
    if (base == 16 && v <= 0xFFFFFFFFull) return static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(v))) * (negative ? -1 : 1);
    // Lets 2147483648 through because its negative is the lowest 32-bit integer; the test below
    // turns away the positive one. Hexadecimal values wider than 32 bits also end here.
    if (v > 0x80000000ull) return std::nullopt;
    const int64_t signedValue = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    if (signedValue > INT32_MAX) return std::nullopt;
    return signedValue;
}

}  // namespace

TIniFile::TIniFile(std::string fileName) : fFileName(std::move(fileName)) {}

// The default stands in for a missing name only; "Name=" yields an empty string.
std::string TIniFile::ReadString(const std::string& section, const std::string& ident, const std::string& def) const {
    return FindValue(Parse(fFileName), section, ident).value_or(def);
}

int32_t TIniFile::ReadInteger(const std::string& section, const std::string& ident, int32_t def) const {
    const auto text = FindValue(Parse(fFileName), section, ident);
    if (!text) return def;
    const auto v = ParseInteger(*text);
    return v ? static_cast<int32_t>(*v) : def;
}

// Words such as "true" are not integers, so they give the default.
bool TIniFile::ReadBool(const std::string& section, const std::string& ident, bool def) const {
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(const std::string& section, const std::string& ident, double def) const {
    const auto text = FindValue(Parse(fFileName), section, ident);
    if (!text || text->empty()) return def;
    std::string t = *text;
    // The comma is replaced only when there is no point: "1,5" reads as 1.5, while "1,234.5" keeps
    // its comma, fails the full-length test below and gives the default.
    if (t.find('.') == std::string::npos)
        if (const size_t comma = t.find(','); comma != std::string::npos) t[comma] = '.';
    // std::from_chars does not accept a leading plus sign, so it is skipped here.
    const char* first = t.data() + (t[0] == '+' ? 1 : 0);
    double v = 0;
    const auto [end, ec] = std::from_chars(first, t.data() + t.size(), v);
    if (ec != std::errc() || end != t.data() + t.size()) return def;
    return v;
}

void TIniFile::WriteString(const std::string& section, const std::string& ident, const std::string& value) {
    TIniText text = Parse(fFileName);
    TIniSection* s = FindSection(text, section);
    if (!s) {
        text.push_back({section, {}});
        // Taken after push_back, which may move the sections in memory.
        s = &text.back();
    }
    const std::string line = ident + "=" + value;
    // The first matching line is replaced whole, in its old place, so spacing around its name and
    // value is lost.
    for (TIniLine& l : s->lines)
        if (!l.key.empty() && SameName(l.key, ident)) {
            l.text = line;
            Save(fFileName, text);
            return;
        }
    // New names go after the section's last name, before any blank lines that part it from
    // the next section.
    size_t at = s->lines.size();
    while (at > 0 && Trim(s->lines[at - 1].text).empty()) --at;
    // With the lines "A=1", "" and "", at goes from 3 down to 1 and the new line lands right after
    // "A=1".
    s->lines.insert(s->lines.begin() + static_cast<std::ptrdiff_t>(at), TIniLine{line, ident});
    Save(fFileName, text);
}

void TIniFile::WriteInteger(const std::string& section, const std::string& ident, int32_t value) {
    WriteString(section, ident, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& ident, bool value) {
    WriteString(section, ident, value ? "1" : "0");
}

void TIniFile::WriteFloat(const std::string& section, const std::string& ident, double value) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    WriteString(section, ident, std::string(buffer, ec == std::errc() ? end : buffer));
}

bool TIniFile::SectionExists(const std::string& section) const {
    TIniText text = Parse(fFileName);
    return FindSection(text, section) != nullptr;
}

bool TIniFile::ValueExists(const std::string& section, const std::string& ident) const {
    return FindValue(Parse(fFileName), section, ident).has_value();
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const {
    TIniText text = Parse(fFileName);
    std::vector<std::string> names;
    if (const TIniSection* s = FindSection(text, section))
        for (const TIniLine& l : s->lines)
            if (!l.key.empty()) names.push_back(l.key);
    return names;
}

std::vector<std::string> TIniFile::ReadSections() const {
    const TIniText text = Parse(fFileName);
    std::vector<std::string> names;
    // Skips the unnamed lines at the top; a repeated heading is listed each time.
    for (size_t i = 1; i < text.size(); ++i) names.push_back(text[i].name);
    return names;
}

void TIniFile::EraseSection(const std::string& section) {
    TIniText text = Parse(fFileName);
    bool erased = false;
    // Runs backwards so that erasing does not shift sections still to be checked. With three
    // sections i takes 2 and 1, never 0. Every section of that name goes, not just the first.
    for (size_t i = text.size(); i-- > 1;)
        if (SameName(text[i].name, section)) {
            text.erase(text.begin() + static_cast<std::ptrdiff_t>(i));
            erased = true;
        }
    if (erased) Save(fFileName, text);
}

void TIniFile::DeleteKey(const std::string& section, const std::string& ident) {
    TIniText text = Parse(fFileName);
    TIniSection* s = FindSection(text, section);
    if (!s) return;
    const size_t before = s->lines.size();
    // Removes all lines with that name from the first matching section. The size comparison below
    // avoids rewriting the file when none matched.
    std::erase_if(s->lines, [&](const TIniLine& l) { return !l.key.empty() && SameName(l.key, ident); });
    if (s->lines.size() != before) Save(fFileName, text);
}
