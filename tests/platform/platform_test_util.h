// Small helpers of the platform tests: a private folder and outside tools as oracles.
#pragma once

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/test_tools.h"

// A folder of its own for a test, removed with everything in it at the end.
class TTestFolder {
public:
    TTestFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zt-platform-XXXXXX").string();
        if (::mkdtemp(pattern.data())) fPath = pattern + "/";
    }
    ~TTestFolder() {
        std::error_code ignored;
        if (!fPath.empty()) std::filesystem::remove_all(fPath, ignored);
    }
    std::string operator/(const std::string& name) const { return fPath + name; }
    const std::string& Path() const { return fPath; }

private:
    std::string fPath;
};

inline std::vector<uint8_t> ReadBytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Standard output of a command; a missing tool stops the test (the package is named).
inline std::vector<uint8_t> ToolOutput(const std::string& tool, const std::string& package, const std::string& args) {
    std::vector<uint8_t> out;
    if (!zt_test::ToolPresent(tool))
        throw std::runtime_error(tool + " is missing: install the Debian package " + package);
    if (FILE* pipe = ::popen((tool + " " + args + " 2>/dev/null").c_str(), "r")) {
        uint8_t buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.insert(out.end(), buffer, buffer + n);
        ::pclose(pipe);
    }
    return out;
}

inline std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// The one application object of the test program: text needs a QGuiApplication, and the
// calls from worker threads an event loop.
inline QGuiApplication& TestApplication() {
    static int argc = 1;
    static char name[] = "zt_platform_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return app;
}
