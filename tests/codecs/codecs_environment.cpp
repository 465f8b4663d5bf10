// Every codec test runs as the program does: the codecs put their routines into the codec
// table, then the image library starts once; it shuts down after the last test.
#include <gtest/gtest.h>

#include "codecs/register_codecs.h"
#include "io/image_pack.h"

namespace {

class CodecsEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        RegisterAllCodecs();
        StartUpImagePack();
    }
    void TearDown() override { ShutDownImagePack(); }
};

[[maybe_unused]] ::testing::Environment* const gCodecs = ::testing::AddGlobalTestEnvironment(new CodecsEnvironment);

}  // namespace
