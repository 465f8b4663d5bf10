// The web album windows' tests run as the program does: one application object, the codecs
// registered and the image library started.
#include <gtest/gtest.h>

#include "codecs/register_codecs.h"
#include "io/image_pack.h"
#include "shell/application.h"

namespace {

int gArgc = 1;
char gName[] = "zt_webalbum_program_tests";
char* gArgv[] = {gName, nullptr};

class WebAlbumWindowEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        fApp = std::make_unique<TApplication>(gArgc, gArgv);
        RegisterAllCodecs();
        StartUpImagePack();
    }
    void TearDown() override {
        ShutDownImagePack();
        fApp.reset();
    }

private:
    std::unique_ptr<TApplication> fApp;
};

[[maybe_unused]] ::testing::Environment* const gWebAlbumWindow =
    ::testing::AddGlobalTestEnvironment(new WebAlbumWindowEnvironment);

}  // namespace
