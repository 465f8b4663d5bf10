#include "platform/debug_log.h"

#include <cstdio>
#include <ctime>
#include <mutex>

std::string DebugLogFileName;

namespace {

// Pictures are drawn on several threads at once (a thumbnail loader beside the main thread).
std::mutex& LogLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

void WriteDebugLog(const std::string& message) {
    std::lock_guard<std::mutex> guard(LogLock());
    if (DebugLogFileName.empty()) return;
    std::FILE* file = std::fopen(DebugLogFileName.c_str(), "a");
    if (!file) return;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[64];
    if (std::strftime(stamp, sizeof stamp, "%x %X", &local) == 0) stamp[0] = '\0';
    std::fprintf(file, "%s : %s\n", stamp, message.c_str());
    std::fflush(file);
    std::fclose(file);
}
