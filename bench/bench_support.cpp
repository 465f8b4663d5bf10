/*
 * Makes a synthetic picture, turns pictures into files and runs shell commands to probe, capture
 * or time them. Files go into one folder, which the first BenchFolder call creates and registers
 * for deletion at exit; later calls return the same string. VipsFile builds on that folder and on
 * WritePpm, passing through a short-lived PPM that the vips program converts. Failed writes and
 * timed commands come back as false, an empty string or -1, so callers have to check the result.
 */
#include "bench_support.h"

#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <system_error>

#include "imaging/ie_bitmap.h"

std::unique_ptr<TIEBitmap> MakePhotoLikePicture(int32_t width, int32_t height) {
    auto bitmap = std::make_unique<TIEBitmap>(width, height, ie24RGB);
    std::mt19937 random(42);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = bitmap->GetScanline(y);
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t noise = random();
            // One random draw serves all three channels through separate bit fields: bits 0-3, 4-7
            // and 8-12. The sum may pass 255 and wraps: at width 4000, x = 3999 gives 254, and
            // noise 15 makes 269, stored as 13.
            row[x * 3] = static_cast<uint8_t>((x * 255 / width + (noise & 15)) & 0xFF);
            row[x * 3 + 1] = static_cast<uint8_t>((y * 255 / height + ((noise >> 4) & 15)) & 0xFF);
            row[x * 3 + 2] = static_cast<uint8_t>(((x + y) * 127 / width + ((noise >> 8) & 31)) & 0xFF);
        }
    }
    return bitmap;
}

namespace {
// Kept in plain storage, which outlives every destructor that runs at exit.
char gBenchFolder[512];
}  // namespace

const std::string& BenchFolder() {
    static const std::string folder = [] {
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        std::string pattern = (base / "zt-bench-XXXXXX").string();
        // mkdtemp replaces the X's in place, so pattern holds the real path afterwards. The
        // initialiser runs once, so a failure leaves the name empty for the whole run.
        if (!::mkdtemp(pattern.data())) return std::string();
        std::snprintf(gBenchFolder, sizeof gBenchFolder, "%s", pattern.c_str());
        // Registered before the static string is fully constructed, so the string's destructor
        // runs ahead of this handler; the handler therefore reads the global copy.
        std::atexit([] {
            // With an error code, remove_all reports file system errors without throwing, and an
            // exception leaving an exit handler would terminate the program.
            std::error_code ignored;
            std::filesystem::remove_all(gBenchFolder, ignored);
        });
        return pattern;
    }();
    return folder;
}

bool HaveProgram(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The exit status is dropped: a failing command yields whatever it printed, often nothing.
std::string CommandOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        ::pclose(pipe);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

double RunSeconds(const std::string& command, double* peakMiB) {
    // The clock starts before the fork, so process creation and shell start-up count in the
    // result.
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    // The child's usage takes in its own children's: the peak is the largest process's.
    while (::wait4(child, &status, 0, &usage) < 0)
        if (errno != EINTR) return -1;
    const auto end = std::chrono::steady_clock::now();
    // A child killed by a signal counts as failed too, and peakMiB is then left unwritten.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    if (peakMiB) *peakMiB = static_cast<double>(usage.ru_maxrss) / 1024;  // KiB on Linux
    return std::chrono::duration<double>(end - start).count();
}

bool WritePpm(TIEBitmap& picture, const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const int32_t width = picture.Width(), height = picture.Height();
    std::fprintf(f, "P6\n%d %d\n255\n", width, height);
    std::string row(static_cast<size_t>(width) * 3, '\0');
    bool ok = true;
    for (int32_t y = 0; y < height && ok; ++y) {
        // PPM holds red, green, blue; the picture blue, green, red.
        const uint8_t* p = picture.GetScanline(y);
        for (int32_t x = 0; x < width; ++x) {
            row[x * 3] = static_cast<char>(p[x * 3 + 2]);
            row[x * 3 + 1] = static_cast<char>(p[x * 3 + 1]);
            row[x * 3 + 2] = static_cast<char>(p[x * 3]);
        }
        ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
    }
    // fclose comes first so that the file is closed even after a failed row, and because its flush
    // can still report a write error.
    return std::fclose(f) == 0 && ok;
}

std::string VipsFile(TIEBitmap& picture, const std::string& name) {
    const std::string ppm = BenchFolder() + "/" + name + ".ppm", v = BenchFolder() + "/" + name + ".v";
    // An existing file is returned without looking at the picture, so a name must stand for one
    // picture only.
    if (std::filesystem::exists(v)) return v;
    const bool made = WritePpm(picture, ppm) &&
                      std::system(("vips copy '" + ppm + "' '" + v + "' >/dev/null 2>&1").c_str()) == 0;
    std::remove(ppm.c_str());
    return made ? v : std::string();
}
