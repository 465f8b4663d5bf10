// Every test of the input/output library runs with the image library started, as the
// program does: one StartUpImagePack before the first test, one ShutDownImagePack after
// the last.
#include <gtest/gtest.h>

#include "io/image_pack.h"

namespace {

class ImagePackEnvironment : public ::testing::Environment {
public:
    void SetUp() override { StartUpImagePack(); }
    void TearDown() override { ShutDownImagePack(); }
};

[[maybe_unused]] ::testing::Environment* const gImagePack =
    ::testing::AddGlobalTestEnvironment(new ImagePackEnvironment);

}  // namespace
