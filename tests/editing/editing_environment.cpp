// The engine's threads report to the main thread through the Qt event loop, as in the
// program: one QCoreApplication for the whole test program.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include "codecs/register_codecs.h"
#include "io/image_pack.h"

namespace {

class EditingEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "zt_editing_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) fApp = new QCoreApplication(argc, argv);
        RegisterAllCodecs();
        StartUpImagePack();  // brushes, patterns, textures and imported objects load through the editor's loader
    }
    void TearDown() override {
        ShutDownImagePack();
        delete fApp;
        fApp = nullptr;
    }

private:
    QCoreApplication* fApp = nullptr;
};

[[maybe_unused]] ::testing::Environment* const gEditing = ::testing::AddGlobalTestEnvironment(new EditingEnvironment);

}  // namespace
