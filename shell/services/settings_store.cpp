/*
 * Turns reads and writes of named settings into whole passes over a line-based text file. Writes
 * go through WriteValue and typed reads through ReadTyped; both take one lock, parse the file with
 * LoadStore into a list of sections, search it from the front, and pass it to SaveStore if it has
 * to be written. Nothing is cached between calls, so the file is the shared state, and the lock
 * must span load and save together. Lines that cannot be parsed and saves that fail are logged,
 * not reported to the caller.
 */
#include "shell/services/settings_store.h"

#include <charconv>
#include <limits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/exception.h"
#include "platform/replacing_file.h"
#include "platform/streams.h"
#include "platform/sysinfo.h"
#include "shell/services/app_paths.h"
#include "shell/services/utility_routines.h"

namespace {

enum class TValueKind { Dword, Double, String };

// Indexed by the numeric value of TValueKind, so both lists must keep the same order. The words
// are also what the file holds: changing one makes the values already stored under it unreadable.
constexpr const char* kKindNames[] = {"dword", "double", "string"};

// kind tells which one of dword, number and text counts; the other two keep their defaults.
struct TStoredValue {
    std::string name;
    TValueKind kind = TValueKind::Dword;
    int32_t dword = 0;
    double number = 0;
    std::string text;
};

// Values stay in file order. If a name occurs twice, both are kept, and lookups find the first.
struct TSection {
    std::string name;
    std::vector<TStoredValue> values;
};

using TStore = std::vector<TSection>;

// The file is read and written whole by every call; the batch thread may read settings
// while the main thread writes them.
std::mutex& StoreLock() {
    // The mutex is not recursive: whatever runs while it is held, the error log included, must not
    // call back into a routine here that locks it.
    static std::mutex lock;
    return lock;
}

bool SameName(const std::string& a, const std::string& b) { return CompareText(a, b) == 0; }

// Backslash, the characters that structure a line and every control character are written
// as escapes, so that any name or text survives the trip through the file.
std::string Escape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // Unsigned, so that UTF-8 bytes from 0x80 up are copied as they are. As negative chars
        // they would pass the test for control characters.
        const unsigned char c = s[i];
        // A '#' needs an escape only in first place, where LoadStore would take the line for a
        // comment. For example '=' is 0x3D and becomes \x3D.
        if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c == 0x7F || c == '=' || c == '[' || c == ']' || (i == 0 && c == '#')) {
            static const char hex[] = "0123456789ABCDEF";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Reverses Escape. On a malformed escape it returns false, and out holds only what was decoded
// before it.
bool Unescape(std::string_view s, std::string& out) {
    out.clear();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        if (i + 1 < s.size() && s[i + 1] == '\\') {
            out += '\\';
            ++i;
            continue;
        }
        unsigned value = 0;
        // An escape needs three more characters after the backslash: the x and two digits.
        if (i + 3 >= s.size() || s[i + 1] != 'x') return false;
        // The end pointer is checked as well because from_chars stops quietly at a bad character:
        // in "\x3G" it would accept the 3 alone.
        const auto parsed = std::from_chars(s.data() + i + 2, s.data() + i + 4, value, 16);
        if (parsed.ec != std::errc() || parsed.ptr != s.data() + i + 4) return false;
        out += static_cast<char>(value);
        i += 3;
    }
    return true;
}

// The position of the first '=' that is not escaped (escapes never contain one).
size_t NameEnd(const std::string& line) { return line.find('='); }

// Takes a line apart as name=kind:payload. On false, value may be partly filled, so the caller has
// to drop it.
bool ParseValue(const std::string& line, TStoredValue& value) {
    const size_t eq = NameEnd(line);
    if (eq == std::string::npos || !Unescape(std::string_view(line).substr(0, eq), value.name)) return false;
    // The search starts behind the '=' and takes the first colon, so colons in names and texts
    // need no escape: "a:b=string:c:d" gives the name "a:b", the kind "string" and the text "c:d".
    const size_t colon = line.find(':', eq + 1);
    if (colon == std::string::npos) return false;
    const std::string kind = line.substr(eq + 1, colon - eq - 1);
    const std::string_view payload = std::string_view(line).substr(colon + 1);
    const char* first = payload.data();
    const char* last = payload.data() + payload.size();
    if (kind == kKindNames[0]) {
        value.kind = TValueKind::Dword;
        const auto r = std::from_chars(first, last, value.dword);
        // The whole payload must be a number: "12x" stops before last, while an empty or
        // out-of-range one sets ec.
        return r.ec == std::errc() && r.ptr == last;
    }
    if (kind == kKindNames[1]) {
        value.kind = TValueKind::Double;
        const auto r = std::from_chars(first, last, value.number);
        return r.ec == std::errc() && r.ptr == last;
    }
    if (kind == kKindNames[2]) {
        value.kind = TValueKind::String;
        return Unescape(payload, value.text);
    }
    return false;
}

void LogProblem(const std::string& message) {
    try {
        WriteErrorLog("Settings: " + message);
    } catch (const Exception&) {
        // The error log itself cannot be written; there is nowhere left to report to.
    }
}

// The store holds only what was understood. Comments and ignored lines are not in it, so the next
// save leaves them out of the file.
TStore LoadStore() {
    TStore store;
    // Only a regular file is read: a FIFO in its place would hold the program for ever.
    std::string bytes;
    try {
        bytes = ReadRegularFile(SettingsFileName(), std::numeric_limits<int64_t>::max());
    } catch (const EInOutError&) {
        // With an empty store every lookup misses, so reads give their defaults.
        return store;
    }
    std::istringstream file(bytes);
    std::string line;
    int lineNumber = 0;
    while (std::getline(file, line)) {
        ++lineNumber;
        // Accepts files with CRLF line ends. No stored text loses a character by this, since
        // Escape writes a real carriage return as \x0D.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        // A value line written by FormatValue cannot be mistaken for a header, because a '[' in a
        // name is stored as \x5B.
        if (line[0] == '[' && line.back() == ']' && line.size() >= 2) {
            TSection section;
            if (Unescape(std::string_view(line).substr(1, line.size() - 2), section.name)) {
                store.push_back(std::move(section));
                continue;
            }
        } else if (!store.empty()) {
            // A value belongs to the section opened last; one that stands before the first header
            // is logged and ignored.
            TStoredValue value;
            if (ParseValue(line, value)) {
                store.back().values.push_back(std::move(value));
                continue;
            }
        }
        LogProblem("line " + std::to_string(lineNumber) + " of " + SettingsFileName() + " is not understood and is ignored");
    }
    return store;
}

// The counterpart of ParseValue: the name "a=b" with the number 5 becomes "a\x3Db=dword:5".
std::string FormatValue(const TStoredValue& value) {
    std::string out = Escape(value.name) + "=" + kKindNames[static_cast<int>(value.kind)] + ":";
    // Ample for both conversions, which is why r.ec is not tested: an int32_t takes at most 11
    // characters and the shortest form of a double at most 24.
    char buffer[64];
    switch (value.kind) {
        case TValueKind::Dword: {
            const auto r = std::to_chars(buffer, buffer + sizeof buffer, value.dword);
            out.append(buffer, r.ptr);
            break;
        }
        case TValueKind::Double: {
            // The shortest text that reads back to the same double.
            const auto r = std::to_chars(buffer, buffer + sizeof buffer, value.number);
            out.append(buffer, r.ptr);
            break;
        }
        case TValueKind::String:
            out += Escape(value.text);
            break;
    }
    return out;
}

void SaveStore(const TStore& store) {
    try {
        // With ec given, create_directories does not throw a filesystem error, which the handler
        // for Exception below would not catch.
        std::error_code ec;
        std::filesystem::create_directories(ConfigFolder(), ec);
        // The leading '#' makes LoadStore skip this line.
        std::string text = "# Zarvo Trelvane settings\n";
        for (const TSection& section : store) {
            text += "[" + Escape(section.name) + "]\n";
            for (const TStoredValue& value : section.values) text += FormatValue(value) + "\n";
        }
        WriteFileReplacing(SettingsFileName(), text.data(), static_cast<int64_t>(text.size()));
    } catch (const Exception& e) {
        LogProblem("the settings could not be saved: " + e.Message());
    }
}

// The pointer leads into the store's vector and is good only until a section is added.
TSection* FindSection(TStore& store, const std::string& name) {
    for (TSection& s : store)
        if (SameName(s.name, name)) return &s;
    return nullptr;
}

// created is set to true but never to false, so the caller must start it at false. The reference
// lasts until the next section is added.
TSection& OpenSection(TStore& store, const std::string& name, bool& created) {
    if (TSection* s = FindSection(store, name)) return *s;
    created = true;
    store.push_back(TSection{name, {}});
    return store.back();
}

TStoredValue* FindValue(TSection& section, const std::string& name) {
    for (TStoredValue& v : section.values)
        if (SameName(v.name, name)) return &v;
    return nullptr;
}

void WriteValue(const std::string& section, const std::string& name, const TStoredValue& value) {
    // Held from load to save; otherwise two threads could load the same state and the later save
    // would undo the earlier one.
    std::lock_guard<std::mutex> guard(StoreLock());
    TStore store = LoadStore();
    bool created = false;
    TSection& s = OpenSection(store, section, created);
    if (TStoredValue* old = FindValue(s, name)) {
        // The new value may bring another kind, but the name keeps its first spelling: writing
        // "width" over "Width" leaves "Width" in the file.
        const std::string keptName = old->name;
        *old = value;
        old->name = keptName;
    } else {
        s.values.push_back(value);
    }
    SaveStore(store);
}

// The stored value of the section read by extract when it has the wanted kind, else the
// default. The section is opened as a read does: a missing one is created.
template <class T, class Extract>
T ReadTyped(const std::string& section, const std::string& name, T defaultValue, TValueKind wanted, Extract extract) {
    std::lock_guard<std::mutex> guard(StoreLock());
    TStore store = LoadStore();
    // Only a section that was missing causes a save. A missing value or one of another kind leaves
    // the file alone, and the next read of the same section finds it present.
    bool created = false;
    TSection& s = OpenSection(store, section, created);
    T result = defaultValue;
    if (const TStoredValue* v = FindValue(s, name)) {
        if (v->kind == wanted)
            result = extract(*v);
        else
            LogProblem("\"" + section + "\" / \"" + v->name + "\" holds a " + kKindNames[static_cast<int>(v->kind)] +
                       " where a " + kKindNames[static_cast<int>(wanted)] + " is read; the default is used");
    }
    if (created) SaveStore(store);
    return result;
}

}  // namespace

std::string ConfigFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    // XDG_CONFIG_HOME counts only when it is absolute, as the desktop conventions say.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        // An unset or empty HOME gives "//.config", which Linux resolves like "/.config", so the
        // path stays absolute.
        base = std::string(home && *home ? home : "/") + "/.config";
    }
    return IncludeTrailingPathDelimiter(base) + "Kestrova/Zarvo_6_0/";
}

std::string SettingsFileName() { return ConfigFolder() + "settings.conf"; }

bool RegReadBool(const std::string& section, const std::string& name, bool defaultValue) {
    return ReadTyped(section, name, defaultValue, TValueKind::Dword, [](const TStoredValue& v) { return v.dword != 0; });
}

int32_t RegReadInteger(const std::string& section, const std::string& name, int32_t defaultValue) {
    return ReadTyped(section, name, defaultValue, TValueKind::Dword, [](const TStoredValue& v) { return v.dword; });
}

double RegReadFloat(const std::string& section, const std::string& name, double defaultValue) {
    return ReadTyped(section, name, defaultValue, TValueKind::Double, [](const TStoredValue& v) { return v.number; });
}

void RegReadString(const std::string& section, const std::string& name, const std::string& defaultValue,
                   std::string& result) {
    // ReadTyped returns its own copy before result is assigned, so result may be the same string
    // as defaultValue.
    result = ReadTyped(section, name, defaultValue, TValueKind::String, [](const TStoredValue& v) { return v.text; });
}

void RegWriteBool(const std::string& section, const std::string& name, bool value) {
    RegWriteInteger(section, name, value ? 1 : 0);
}

void RegWriteInteger(const std::string& section, const std::string& name, int32_t value) {
    TStoredValue v;
    v.name = name;
    v.kind = TValueKind::Dword;
    v.dword = value;
    WriteValue(section, name, v);
}

void RegWriteFloat(const std::string& section, const std::string& name, double value) {
    TStoredValue v;
    v.name = name;
    v.kind = TValueKind::Double;
    v.number = value;
    WriteValue(section, name, v);
}

void RegWriteString(const std::string& section, const std::string& name, const std::string& value) {
    TStoredValue v;
    v.name = name;
    v.kind = TValueKind::String;
    v.text = value;
    WriteValue(section, name, v);
}

bool RegSectionExists(const std::string& section) {
    std::lock_guard<std::mutex> guard(StoreLock());
    TStore store = LoadStore();
    return FindSection(store, section) != nullptr;
}

void RegReadRootString(TRegRoot root, const std::string& keyPath, const std::string& name, std::string& result) {
    result.clear();
    static const std::string kProgramKey = "\\Software\\Kestrova\\Zarvo_6_0\\";
    // The path must be longer than the prefix, so the program key by itself names no section and
    // result stays empty. The prefix compares without regard to ASCII case.
    if (root != TRegRoot::HKEY_CURRENT_USER || keyPath.size() <= kProgramKey.size() ||
        !SameName(keyPath.substr(0, kProgramKey.size()), kProgramKey))
        return;
    // What follows the prefix is the section name as a whole, further backslashes included. As
    // with other reads, a missing section is created.
    RegReadString(keyPath.substr(kProgramKey.size()), name, "", result);
}
