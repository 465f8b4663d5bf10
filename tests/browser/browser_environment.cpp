// The browser's tests run as the program does: one application object for fonts and
// painting, the codecs registered and the image library started.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <memory>

#include "codecs/register_codecs.h"
#include "io/image_pack.h"

namespace {

int gArgc = 1;
char gName[] = "zt_browser_tests";
char* gArgv[] = {gName, nullptr};

class BrowserEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        fApp = std::make_unique<QGuiApplication>(gArgc, gArgv);
        RegisterAllCodecs();
        StartUpImagePack();
    }
    void TearDown() override {
        ShutDownImagePack();
        fApp.reset();
    }

private:
    std::unique_ptr<QGuiApplication> fApp;
};

[[maybe_unused]] ::testing::Environment* const gBrowser = ::testing::AddGlobalTestEnvironment(new BrowserEnvironment);

}  // namespace
