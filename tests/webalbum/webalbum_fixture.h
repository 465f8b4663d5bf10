// Shared pieces of the web album tests: the image library, a QApplication for the canvas,
// a temporary folder and file helpers.
#pragma once

#include <QApplication>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

namespace zt_webalbum_test {

namespace fs = std::filesystem;

void EnsureApp();

struct TTempFolder {
    fs::path Path;
    TTempFolder() {
        static int serial = 0;
        Path = fs::temp_directory_path() /
               ("zt_webalbum_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
        fs::remove_all(Path);
        fs::create_directories(Path);
    }
    ~TTempFolder() {
        std::error_code ec;
        fs::remove_all(Path, ec);
    }
    std::string Folder() const { return Path.string() + "/"; }
};

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
inline void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}
// Guards a read that might wait for ever (a FIFO without a writer) or never end (a device):
// when the guard is still alive after the given seconds it counts as fired, opens the FIFOs it
// was given for writing (a read waiting there then ends with an empty file) and, should the
// test still not come back, ends the process with a message instead of hanging.
class TWatchdog {
public:
    explicit TWatchdog(int seconds, std::vector<std::string> fifos = {});
    ~TWatchdog();
    TWatchdog(const TWatchdog&) = delete;
    TWatchdog& operator=(const TWatchdog&) = delete;
    bool Fired() const;

private:
    mutable std::mutex fLock;
    std::condition_variable fDone;
    bool fStopped = false, fFired = false;
    std::thread fThread;
};

// Runs a shell command; its exit status.
int Run(const std::string& command);
// The standard output of a command.
std::string Output(const std::string& command);
bool HaveTool(const std::string& name);

}  // namespace zt_webalbum_test
