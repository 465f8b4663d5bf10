/*
 * Small helpers for memory, file names and text conversion. The text routines work on bytes and
 * ignore the locale: case changes touch ASCII letters only, and numbers use a dot. Unusable input
 * gives a neutral result (null, an empty string, zero or the caller's default) instead of an
 * error. The parsers of colours build on the integer parser and the trimmer.
 */
#include "io/io_utils.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <new>

#include "imaging/file_buffer.h"

std::string MakeIOTempFileName() { return MakeTempFileName("ietemp", IETempFolder()); }

// Returns null for a negative size or when memory runs out, without throwing. Size 0 gives a
// non-null pointer to no bytes. The contents are uninitialised.
std::unique_ptr<uint8_t[]> TryGetMem(int64_t size) {
    if (size < 0 || static_cast<uint64_t>(size) > SIZE_MAX) return nullptr;
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
}

int32_t GetURLType(const std::string& text) {
    const std::string lower = IELowerCase(text.substr(0, 8));
    if (lower.starts_with("http://")) return 1;
    if (lower.starts_with("https://")) return 2;
    if (lower.starts_with("ftp://")) return 3;
    return 0;
}

std::string GetFileExtension(const std::string& name, bool withDot) {
    // Stopping at a slash too keeps a dot in a folder name from counting: "a.b/c" has no
    // extension.
    const size_t dot = name.find_last_of("./");
    if (dot == std::string::npos || name[dot] != '.') return {};
    return IELowerCase(name.substr(withDot ? dot : dot + 1));
}

std::string IETrim(const std::string& s) {
    size_t begin = 0, end = s.size();
    while (begin < end && static_cast<unsigned char>(s[begin]) <= ' ') ++begin;
    while (end > begin && static_cast<unsigned char>(s[end - 1]) <= ' ') --end;
    return s.substr(begin, end - begin);
}

std::string IEUpperCase(const std::string& s) {
    std::string r = s;
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

std::string IELowerCase(const std::string& s) {
    std::string r = s;
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

std::string IEIntToStr(int64_t value) { return std::to_string(value); }

// Accepts leading blanks, one sign, then decimal digits or hexadecimal ones after $ or 0x.
// Anything left over, even a trailing blank, gives def.
int32_t IEStrToIntDef(const std::string& s, int32_t def) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int base = 10;
    if (i < s.size() && s[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= s.size()) return def;
    uint64_t magnitude = 0;
    const auto [ptr, ec] = std::from_chars(s.data() + i, s.data() + s.size(), magnitude, base);
    // The end check rejects "12abc", where the conversion itself succeeds after two digits.
    if (ec != std::errc() || ptr != s.data() + s.size()) return def;
    if (base == 16) {
        // Hexadecimal texts name a 32-bit pattern: $FFFFFFFF is -1.
        if (magnitude > 0xFFFFFFFFull) return def;
        // Unsigned arithmetic wraps, so "-$1" becomes $FFFFFFFF, which is -1.
        const uint32_t bits = static_cast<uint32_t>(magnitude);
        return static_cast<int32_t>(negative ? 0u - bits : bits);
    }
    // The negative range reaches one further; 2147483648 is negated in 64 bits because it does not
    // fit in 32.
    if (negative ? magnitude > 2147483648ull : magnitude > 2147483647ull) return def;
    return negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude)) : static_cast<int32_t>(magnitude);
}

// Positions count from 1. An index below 1 moves to 1 without shortening count, so index 0 and
// count 2 on "abcd" give "ab".
std::string IECopy(const std::string& s, int64_t index, int64_t count) {
    if (index < 1) index = 1;
    if (count <= 0 || index > static_cast<int64_t>(s.size())) return {};
    return s.substr(static_cast<size_t>(index - 1), static_cast<size_t>(count));
}

// Counts from 1, which leaves 0 for "not found" and for an empty sub.
int64_t IEPos(const std::string& sub, const std::string& s) {
    if (sub.empty()) return 0;
    const size_t at = s.find(sub);
    return at == std::string::npos ? 0 : static_cast<int64_t>(at) + 1;
}

std::string IEIntToHex(int64_t value, int32_t digits) {
    char buffer[32];
    // Negative values in the 32-bit range print as 32-bit patterns, so -1 gives FFFFFFFF; lower
    // ones take 16 digits. The width is a minimum and never cuts digits.
    std::snprintf(buffer, sizeof buffer, "%0*llX", digits < 0 ? 0 : (digits > 16 ? 16 : digits),
                  static_cast<unsigned long long>(value < 0 && value >= INT32_MIN ? static_cast<uint32_t>(value)
                                                                                   : static_cast<uint64_t>(value)));
    return buffer;
}

std::string IEFloatToStrDot(double value) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    if (value == 0) return "0";
    // 15 significant digits, correctly rounded, as d.dddddddddddddde±x.
    char buffer[64];
    // One digit before the point and 14 after it; the rounding turns 0.30000000000000004 into 0.3.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
    const std::string sci(buffer, result.ptr);
    const bool negative = sci[0] == '-';
    const size_t e = sci.find('e');
    std::string digits;
    for (size_t i = negative ? 1 : 0; i < e; ++i)
        if (sci[i] != '.') digits.push_back(sci[i]);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    int exponent = 0;
    // from_chars takes no plus sign, so it is skipped.
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);
    std::string out = negative ? "-" : "";
    const int digitsLeft = exponent + 1;  // digits before the decimal point in fixed form
    // With 1234.5 the digits are 12345 and digitsLeft is 4, giving "1234.5"; 0.00012 has
    // digitsLeft -3, so three zeros follow "0.". 1e15 would need 16 digits and becomes "1E15".
    if (digitsLeft > 15 || std::fabs(value) < 0.00001) {
        out += digits[0];
        if (digits.size() > 1) out += "." + digits.substr(1);
        out += "E" + std::to_string(exponent);
    } else if (digitsLeft <= 0) {
        out += "0." + std::string(static_cast<size_t>(-digitsLeft), '0') + digits;
    } else if (static_cast<size_t>(digitsLeft) >= digits.size()) {
        out += digits + std::string(static_cast<size_t>(digitsLeft) - digits.size(), '0');
    } else {
        out += digits.substr(0, static_cast<size_t>(digitsLeft)) + "." + digits.substr(static_cast<size_t>(digitsLeft));
    }
    return out;
}

std::string IEStripControlChars(const std::string& text) {
    std::string r;
    r.reserve(text.size());
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 32 && c != 127) r.push_back(c);
    return r;
}

std::string IEColorToText(TBGRTriple color) {
    return std::to_string(color.rgbtRed) + "," + std::to_string(color.rgbtGreen) + "," +
           std::to_string(color.rgbtBlue);
}

// Missing or unreadable parts count as 0 and text after a third comma is ignored: "255,,7" gives
// red 255, green 0, blue 7.
TBGRTriple IETextToColor(const std::string& text) {
    uint8_t parts[3] = {0, 0, 0};
    size_t from = 0;
    for (int i = 0; i < 3 && from <= text.size(); ++i) {
        const size_t comma = text.find(',', from);
        const std::string part = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        // Keeps the low byte instead of clamping: 300 becomes 44.
        parts[i] = static_cast<uint8_t>(IEStrToIntDef(IETrim(part), 0) & 0xFF);
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    TBGRTriple color;
    color.rgbtRed = parts[0];
    color.rgbtGreen = parts[1];
    color.rgbtBlue = parts[2];
    return color;
}

std::string IEBoolToText(bool value) { return value ? "1" : "0"; }

// Letter case is ignored but blanks are not trimmed, so " 1" is false like any other text.
bool IETextToBool(const std::string& text) {
    const std::string upper = IEUpperCase(text);
    return upper == "1" || upper == "TRUE" || upper == "T";
}
