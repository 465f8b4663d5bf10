/*
 * Prepares text for the places an album puts it and moves whole text files in and out of memory.
 * Wrapping and numeric encoding first split UTF-8 into characters, so that a limit or a code
 * applies to a character and not to a byte; the escaping functions go byte by byte. WrapHtml wraps
 * before it escapes, because entities would otherwise count towards the line length.
 */
#include "webalbum/album_text.h"

#include <cerrno>
#include <cstdint>

#include "platform/exception.h"
#include "platform/replacing_file.h"
#include "platform/streams.h"
#include "shell/services/utility_routines.h"

namespace {

// The UTF-8 sequences of text, one per character; a byte that starts no valid sequence is a
// character of its own.
std::vector<std::string> Characters(const std::string& text) {
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The high bits of the first byte give the length: 110 starts two bytes, 1110 three and
        // 11110 four. A stray continuation byte or any other value counts as one.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        // A sequence cut off by the end of the text falls back to one byte, which also keeps the
        // loop below inside the text.
        if (i + len > text.size()) len = 1;
        for (size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) len = 1;
        out.push_back(text.substr(i, len));
        i += len;
    }
    return out;
}

// Drops the length bits of the first byte and appends six bits from each later one: C3 A9 gives 3
// * 64 + 41 = 233. ch must not be empty; a single byte gives its own value, even above 127.
uint32_t CodeOf(const std::string& ch) {
    const auto c = static_cast<unsigned char>(ch[0]);
    if (ch.size() == 1) return c;
    uint32_t code = ch.size() == 2 ? (c & 0x1F) : ch.size() == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < ch.size(); ++k) code = (code << 6) | (static_cast<unsigned char>(ch[k]) & 0x3F);
    return code;
}

}  // namespace

std::string EncodeHtmlChars(const std::string& text) {
    std::string out;
    for (const std::string& ch : Characters(text)) {
        const uint32_t code = CodeOf(ch);
        if (code == 32 || code == 34 || code > 122)
            out += "&#" + std::to_string(code) + ";";
        else
            out += ch;
    }
    return out;
}

// Collects characters in line and remembers in cut where the last usable break ended. Once the
// line is over the limit it is split there and the rest carried on. With 5 columns "ab cde" passes
// the limit at "e" with cut 3, giving "ab" and "cde". A columns value of 0 or less turns cutting
// off, so that only line breaks in the text split it.
std::vector<std::string> WrapTextLines(const std::string& text, int32_t columns, const std::string& breakChars) {
    auto isBreak = [&breakChars](const std::string& ch) {
        return ch.size() == 1 && breakChars.find(ch[0]) != std::string::npos;
    };
    auto join = [](const std::vector<std::string>& chars, size_t from, size_t to) {
        std::string s;
        for (size_t i = from; i < to; ++i) s += chars[i];
        return s;
    };
    std::vector<std::string> lines;
    std::vector<std::string> line;
    size_t cut = 0;  // characters of line up to the last break character, 0 for none
    char quote = 0;
    bool dropping = false;
    const std::vector<std::string> chars = Characters(text);
    for (size_t i = 0; i < chars.size(); ++i) {
        const std::string& ch = chars[i];
        if (ch == "\r" || ch == "\n") {
            if (ch == "\r" && i + 1 < chars.size() && chars[i + 1] == "\n") ++i;
            if (!dropping) lines.push_back(join(line, 0, line.size()));
            line.clear();
            cut = 0;
            // An unclosed quote, such as an apostrophe, suppresses breaks no further than the end
            // of its line.
            quote = 0;
            dropping = false;
            continue;
        }
        if (dropping && isBreak(ch)) continue;
        dropping = false;
        line.push_back(ch);
        if (quote) {
            if (ch[0] == quote) quote = 0;
        } else if (ch == "'" || ch == "\"") {
            quote = ch[0];
        } else if (isBreak(ch)) {
            cut = line.size();
        }
        // A break that is itself the last character does not cut yet: in "abcde fgh" with 5
        // columns the space is character 6, and the cut waits for "f", giving "abcde" and "fgh".
        if (columns > 0 && line.size() > static_cast<size_t>(columns) && cut > 0 && cut < line.size()) {
            std::string head = join(line, 0, cut);
            while (!head.empty() && (head.back() == ' ' || head.back() == '\t')) head.pop_back();
            lines.push_back(head);
            std::vector<std::string> rest(line.begin() + static_cast<std::ptrdiff_t>(cut), line.end());
            size_t skip = 0;
            while (skip < rest.size() && isBreak(rest[skip])) ++skip;
            line.assign(rest.begin() + static_cast<std::ptrdiff_t>(skip), rest.end());
            dropping = line.empty();
            cut = 0;
            char q = 0;
            for (size_t k = 0; k < line.size(); ++k) {
                if (q) {
                    if (line[k][0] == q) q = 0;
                } else if (line[k] == "'" || line[k] == "\"") {
                    q = line[k][0];
                } else if (isBreak(line[k])) {
                    cut = k + 1;
                }
            }
            quote = q;
        }
    }
    // Empty text still gives one empty line, while a line break at the very end adds none.
    if (!line.empty() || lines.empty()) lines.push_back(join(line, 0, line.size()));
    return lines;
}

// Can go byte by byte, as the bytes of a multi-byte UTF-8 character are all 128 or more and match
// no case here.
std::string HtmlText(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\r':
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += ' ';
            break;
        case '\n': out += ' '; break;
        default: out += c;
        }
    }
    return out;
}

std::string WrapHtml(const std::string& text, int32_t columns, const std::string& breakChars) {
    std::string out;
    for (const std::string& line : WrapTextLines(text, columns, breakChars)) {
        if (!out.empty()) out += "<br>";
        out += HtmlText(line);
    }
    return out;
}

std::string UrlPart(const std::string& name) {
    static const std::string kSpecial = "%#?'\"<>&\\";
    std::string out;
    for (const char c : name) {
        // Where char is signed, UTF-8 bytes of 128 and more would be negative and count as
        // controls; unsigned, they pass unchanged. "%" is coded too, so "50%#1.jpg" becomes
        // "50%25%231.jpg".
        const auto u = static_cast<unsigned char>(c);
        if (u < 32 || u == 127 || kSpecial.find(c) != std::string::npos) {
            static const char* kHex = "0123456789ABCDEF";
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

std::string ScriptText(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '"') out += "\\\"";
        else out += c;
    }
    return out;
}

std::string PlainName(const std::string& text) {
    std::string out;
    for (const char c : text)
        if (std::string("\"'\\<>;{}\r\n").find(c) == std::string::npos) out += c;
    return out;
}

// Builds the whole text first, so that one call replaces the file; no lines give an empty file.
void WriteTextLines(const std::string& fileName, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    WriteFileReplacing(fileName, text.data(), static_cast<int64_t>(text.size()));
}

std::vector<std::string> ReadTextFileLines(const std::string& fileName, uint64_t maxBytes, const std::string& what) {
    const int handle = OpenRegularFileForReading(fileName);
    if (handle < 0) {
        // Keep errno before the message is built, since the allocations for it may change the
        // value.
        const int error = errno;
        throw EInOutError("Cannot open file \"" + fileName + "\". " + OpenErrorText(error));
    }
    THandleStream file(handle, true);
    const auto tooLarge = [&] { return EInOutError("\"" + fileName + "\" is too large for " + what + "."); };
    const int64_t size = file.Size();
    if (size < 0 || static_cast<uint64_t>(size) > maxBytes) throw tooLarge();
    // One byte more than the bound tells a file that grew meanwhile.
    std::string all(static_cast<size_t>(size) + 1, '\0');
    const int64_t got = file.Read(all.data(), static_cast<int64_t>(all.size()));
    if (static_cast<uint64_t>(got) > maxBytes) throw tooLarge();
    all.resize(static_cast<size_t>(got));
    std::vector<std::string> lines;
    size_t start = 0;
    // A last line without LF counts too, and a LF at the end opens no further line: "a\r\nb\n"
    // gives "a" and "b".
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        std::string line = all.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

std::string FileNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string WithoutExtension(const std::string& name) {
    const std::string ext = ExtractFileExt(name);
    // Cuts by length from the end, so it relies on ExtractFileExt returning the tail of name.
    return name.substr(0, name.size() - ext.size());
}

std::string WithExtension(const std::string& name, const std::string& ext) { return WithoutExtension(name) + ext; }
