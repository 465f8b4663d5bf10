// The batch tests run with the image library as the program has it: the codecs registered
// and the library started.
#include <gtest/gtest.h>

#include "codecs/register_codecs.h"
#include "io/image_pack.h"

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
