/*
 * Starts the codecs and the image library once for the whole test program and gives the tests a
 * QApplication, a guard against reads that hang, and shell helpers. GoogleTest runs the
 * environment's SetUp before the first test and its TearDown after the last. TWatchdog shares
 * fStopped and fFired between its thread and the test under fLock.
 */
#include "webalbum_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "codecs/register_codecs.h"
#include "io/image_pack.h"

namespace zt_webalbum_test {

namespace {
class ImageLibraryEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        RegisterAllCodecs();
        StartUpImagePack();
    }
    void TearDown() override { ShutDownImagePack(); }
};
[[maybe_unused]] ::testing::Environment* const gImageLibrary =
    ::testing::AddGlobalTestEnvironment(new ImageLibraryEnvironment);
}  // namespace

void EnsureApp() {
    // QApplication keeps referring to argc and argv, so they are static and outlive this call.
    static int argc = 1;
    static char name[] = "zt_webalbum_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
}

TWatchdog::TWatchdog(int seconds, std::vector<std::string> fifos) {
    fThread = std::thread([this, seconds, fifos = std::move(fifos)] {
        std::unique_lock lock(fLock);
        if (fDone.wait_for(lock, std::chrono::seconds(seconds), [this] { return fStopped; })) return;
        fFired = true;
        for (const std::string& fifo : fifos) {
            // O_NONBLOCK keeps the guard itself from waiting: without a reader the open fails at
            // once. With one, the open succeeds and the close gives the reader its end of file.
            const int handle = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (handle >= 0) ::close(handle);
        }
        if (fDone.wait_for(lock, std::chrono::seconds(seconds), [this] { return fStopped; })) return;
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::fprintf(stderr, "%s: still waiting after %d seconds\n", test ? test->name() : "a test", 2 * seconds);
        std::abort();
    });
}

TWatchdog::~TWatchdog() {
    {
        // The lock is released before the join, because the thread needs it to come out of
        // wait_for.
        std::lock_guard lock(fLock);
        fStopped = true;
    }
    fDone.notify_all();
    fThread.join();
}

bool TWatchdog::Fired() const {
    std::lock_guard lock(fLock);
    return fFired;
}

int Run(const std::string& command) { return std::system(command.c_str()); }

std::string Output(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        ::pclose(p);
    }
    return out;
}

bool HaveTool(const std::string& name) { return Run("command -v " + name + " >/dev/null 2>&1") == 0; }

}  // namespace zt_webalbum_test
