// The editor's loader and saver run with the codecs registered and the image library
// started, as in the program; dialogs go to a scripted seam that fails every test that
// shows one it did not expect.
#include <gtest/gtest.h>

#include "codecs/register_codecs.h"
#include "io/image_pack.h"

namespace {

class EditorIoEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        RegisterAllCodecs();
        StartUpImagePack();
    }
    void TearDown() override { ShutDownImagePack(); }
};

[[maybe_unused]] ::testing::Environment* const gEditorIo =
    ::testing::AddGlobalTestEnvironment(new EditorIoEnvironment);

}  // namespace
