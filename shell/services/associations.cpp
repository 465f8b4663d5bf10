/*
 * Registers the program as the desktop's handler for its picture types and splits macro text for a
 * callback. WriteFileAssociations builds a desktop entry and a MIME package from
 * kFileAssociations, writes both under the data folder, then runs the system tools that take them
 * up. Apart from that, TMacroReceiver cuts macro lines into bracketed parts and hands them on in
 * one call.
 */
#include "shell/services/associations.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/debug_log.h"
#include "platform/exception.h"

namespace fs = std::filesystem;

// Several extensions may share a type, so each type is taken once, in the order of its first
// appearance in the table.
std::vector<std::string> AssociatedMimeTypes() {
    std::vector<std::string> types;
    for (const TFileAssociation& a : kFileAssociations)
        if (std::find(types.begin(), types.end(), a.MimeType) == types.end()) types.emplace_back(a.MimeType);
    return types;
}

std::string DesktopExecArgument(const std::string& programPath) {
    // A path with a reserved character is quoted; inside the quotes ", `, $ and \ take a
    // backslash, and the key's string escapes then double every backslash. A plain path
    // stays bare, as the desktop's lookup tools read the first word of the key literally.
    // A field code's % is written twice either way.
    const bool reserved = programPath.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string::npos;
    std::string out = reserved ? "\"" : "";
    for (char c : programPath) {
        // Two backslashes go before the character: $ becomes \\$, which the string escapes reduce
        // to \$ and the quoting rule to $.
        if (reserved && (c == '"' || c == '`' || c == '$')) out += "\\\\";
        // Three more before the character itself make four, which the two decoding steps reduce to
        // two and then one.
        if (reserved && c == '\\') out += "\\\\\\";
        if (c == '%') out += '%';
        out += c;
    }
    return reserved ? out + "\"" : out;
}

// The %F stays outside the quoted path, as a field code must be an argument of its own.
std::string DesktopEntryText(const std::string& programPath) {
    std::string types;
    for (const std::string& t : AssociatedMimeTypes()) types += t + ";";
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Zarvo Trelvane\n"
           "GenericName=Photo Editor\n"
           "Comment=Edit photos and pictures\n"
           "Exec=" +
           DesktopExecArgument(programPath) +
           " %F\n"
           "Terminal=false\n"
           "Categories=Graphics;2DGraphics;RasterGraphics;Photography;\n"
           "MimeType=" +
           types + "\n";
}

std::string MimePackageText() {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    // The outer loop runs over distinct types and the inner one over the whole table, so a type
    // gets one element holding all its patterns. Table strings go in unescaped and must be valid
    // XML text, and an extension must bring its own dot.
    for (const std::string& type : AssociatedMimeTypes()) {
        text += "  <mime-type type=\"" + type + "\">\n";
        for (const TFileAssociation& a : kFileAssociations)
            if (type == a.MimeType)
                text += std::string("    <!-- ") + a.FileType + " -->\n    <glob pattern=\"*" + a.Extension + "\"/>\n";
        text += "  </mime-type>\n";
    }
    return text + "</mime-info>\n";
}

// An empty XDG_DATA_HOME counts as unset. The result gets no separator added at its end.
std::string UserDataHome() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && *data) return data;
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.local/share";
}

namespace {

// Written beside the target and renamed over it once complete.
void WriteTextFile(const fs::path& file, const std::string& text) {
    // A failure here is not checked, because opening the part file below then fails and throws.
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    const fs::path part = file.string() + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << text;
        // Closing flushes the buffer, so a full disk shows in the stream state before the rename.
        // On failure the earlier target stays untouched.
        out.close();
        if (!out) {
            fs::remove(part, error);
            throw Exception("Cannot write " + file.string());
        }
    }
    fs::rename(part, file, error);
    if (error) {
        fs::remove(part, error);
        throw Exception("Cannot write " + file.string());
    }
}

// Runs a program to its end; the reason when it could not run or failed.
std::string Run(const QString& program, const QStringList& arguments) {
    // Blocks the caller, up to 10 seconds for the start and 30 for the run. An empty result means
    // success.
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) return program.toStdString() + " could not be started";
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(1000);
        return program.toStdString() + " did not finish";
    }
    // The exit code means nothing after a crash, so the exit status is tested as well.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return program.toStdString() + " failed: " + process.readAllStandardError().trimmed().toStdString();
    return {};
}

}  // namespace

// The files come first, since xdg-mime is given the desktop entry only by name. A failed MIME
// update is just logged, while a missing or failing xdg-mime throws and leaves the written files
// in place.
void WriteFileAssociations(const std::string& programPath, const std::string& dataHome) {
    const fs::path data(dataHome);
    WriteTextFile(data / "applications" / kDesktopEntryName, DesktopEntryText(programPath));
    WriteTextFile(data / "mime" / "packages" / "zarvo-trelvane.xml", MimePackageText());
    // Without the MIME database tool the system keeps the extensions it knows already.
    const QString update = QStandardPaths::findExecutable("update-mime-database");
    if (update.isEmpty()) {
        WriteDebugLog("update-mime-database is not installed; the MIME package waits for the next update");
    } else if (const std::string failure = Run(update, {QString::fromStdString((data / "mime").string())});
               !failure.empty()) {
        WriteDebugLog(failure);
    }
    const QString xdgMime = QStandardPaths::findExecutable("xdg-mime");
    if (xdgMime.isEmpty()) throw Exception("xdg-mime is not installed");
    QStringList arguments{"default", kDesktopEntryName};
    for (const std::string& t : AssociatedMimeTypes()) arguments << QString::fromStdString(t);
    if (const std::string failure = Run(xdgMime, arguments); !failure.empty()) throw Exception(failure);
}

namespace {

// Without the characters up to blank at both ends.
std::string Trim(const std::string& s) {
    // Bytes are compared unsigned, so UTF-8 bytes above 127 are not taken for blanks. An all-blank
    // text gives an empty one.
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

}  // namespace

// "[a][b] [c]" gives "[a]" and "[b] [c]", because a blank between the brackets prevents a cut.
std::vector<std::string> SplitMacroLine(const std::string& line) {
    std::vector<std::string> parts;
    std::string rest = line;
    // The cut falls after the "]" of each "][" pair, so the next part starts with "[".
    for (size_t p = rest.find("]["); p != std::string::npos; p = rest.find("][")) {
        parts.push_back(Trim(rest.substr(0, p + 1)));
        rest.erase(0, p + 1);
    }
    // The remainder is added untrimmed, so an empty line still yields one empty part.
    parts.push_back(rest);
    return parts;
}

void TMacroReceiver::ExecuteMacro(const std::vector<std::string>& lines) {
    if (!OnMacro) return;
    std::vector<std::string> parts;
    for (const std::string& line : lines) {
        std::vector<std::string> split = SplitMacroLine(line);
        parts.insert(parts.end(), split.begin(), split.end());
    }
    // The handler gets the parts of all lines as one list, without line boundaries, and is not
    // called when there are no lines.
    if (!parts.empty()) OnMacro(parts);
}
