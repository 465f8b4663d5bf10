// Outside tools that make fixtures and serve as oracles. A fixture the test needs but could
// not make stops the test at once with one line that names the tool and the Debian package
// that brings it (scripts/install-deps installs them all), instead of going on with a file
// that was never written.
#pragma once

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zt_test {

// The Debian package of a tool the tests call.
inline std::string PackageOfTool(std::string_view tool) {
    struct Entry {
        std::string_view prefix, package;
    };
    static constexpr Entry kPackages[] = {
        {"convert", "imagemagick"}, {"identify", "imagemagick"}, {"compare", "imagemagick"},
        {"cjpeg", "libjpeg-turbo-progs"}, {"djpeg", "libjpeg-turbo-progs"}, {"jpegtran", "libjpeg-turbo-progs"},
        {"exiftool", "libimage-exiftool-perl"}, {"opj_", "libopenjp2-tools"}, {"gifsicle", "gifsicle"},
        {"transicc", "liblcms2-utils"}, {"vips", "libvips-tools"}, {"tiff", "libtiff-tools"},
        {"fax2tiff", "libtiff-tools"}, {"raw2tiff", "libtiff-tools"}, {"icotool", "icoutils"},
        {"gifbuild", "giflib-tools"}, {"giftext", "giflib-tools"}, {"gif2rgb", "giflib-tools"},
        {"pngcheck", "pngcheck"}, {"python3", "python3"}, {"/usr/bin/python3", "python3"}, {"xxd", "xxd"},
        {"file", "file"}, {"dcm", "dcmtk"}, {"dump2dcm", "dcmtk"}, {"img2dcm", "dcmtk"},
        {"gs", "ghostscript"}, {"qpdf", "qpdf"}, {"pdf", "poppler-utils"}, {"mutool", "mupdf-tools"},
        {"ffmpeg", "ffmpeg"}, {"wmf2gd", "libwmf-bin"}, {"curl", "curl"}, {"openssl", "openssl"},
        {"base64", "coreutils"}, {"timeout", "coreutils"}, {"crudini", "crudini"},
    };
    for (const Entry& e : kPackages)
        if (tool.substr(0, e.prefix.size()) == e.prefix) return std::string(e.package);
    return "netpbm";  // pamflip, pgmramp, pnmtopnm, ... and the rest of the *to* converters
}

inline bool ToolPresent(const std::string& tool) {
    return std::system(("command -v '" + tool + "' >/dev/null 2>&1").c_str()) == 0;
}

// The tool of a shell command: its first word after any VAR=value settings.
inline std::string ToolOfCommand(const std::string& command) {
    size_t at = 0;
    for (;;) {
        const size_t end = command.find(' ', at);
        const std::string word = command.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (word.find('=') == std::string::npos || end == std::string::npos) return word;
        at = end + 1;
    }
}

// Stops the test with one line when the tool of command is not installed.
inline void RequireToolOf(const std::string& command) {
    const std::string tool = ToolOfCommand(command);
    if (!ToolPresent(tool))
        throw std::runtime_error(tool + " is missing: install the Debian package " + PackageOfTool(tool) +
                                 " (scripts/install-deps does)");
}

// Runs a shell command that must succeed for the test to mean anything. The first word is
// the tool. Throws (GoogleTest reports it as one failure and ends the test) when the tool is
// missing or the command fails.
inline void RunRequired(const std::string& command) {
    RequireToolOf(command);
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
        throw std::runtime_error("fixture command failed: " + command);
}

// What a shell command writes to its standard output, as it is. The first word is the tool;
// a missing one fails the test with one line.
inline std::string ToolText(const std::string& command) {
    RequireToolOf(command);
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// A decimal-comma locale (de_DE.UTF-8) for a scope, as both the C locale (the printf and
// strtod family) and the C++ global locale (streams made from then on). It checks that the
// switch took effect, so that a test of "reals keep their full stop" proves something, and
// throws when the locale is missing (scripts/install-deps makes it). The old locales come
// back at the end of the scope.
class TDecimalCommaLocale {
public:
    TDecimalCommaLocale() : fSavedC(CurrentCLocale()), fSavedCpp(std::locale()) {
        if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
            throw std::runtime_error(
                "the locale de_DE.UTF-8 is missing: install the Debian package locales (scripts/install-deps makes it)");
        std::locale::global(std::locale("de_DE.UTF-8"));
        char printed[16];
        std::snprintf(printed, sizeof printed, "%.1f", 0.5);
        std::ostringstream streamed;
        streamed << 0.5;
        if (std::string(printed) != "0,5" || streamed.str() != "0,5") {
            Restore();
            throw std::runtime_error("the locale de_DE.UTF-8 does not give a decimal comma; the test would prove nothing");
        }
    }
    ~TDecimalCommaLocale() { Restore(); }
    TDecimalCommaLocale(const TDecimalCommaLocale&) = delete;
    TDecimalCommaLocale& operator=(const TDecimalCommaLocale&) = delete;

private:
    static std::string CurrentCLocale() {
        const char* name = std::setlocale(LC_ALL, nullptr);
        return name != nullptr ? name : "C";
    }
    void Restore() {
        std::locale::global(fSavedCpp);
        std::setlocale(LC_ALL, fSavedC.c_str());
    }
    std::string fSavedC;
    std::locale fSavedCpp;
};

}  // namespace zt_test
