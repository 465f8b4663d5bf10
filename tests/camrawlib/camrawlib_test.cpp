// The camera RAW plug-in library as the editor uses it: the start-up removes the built-in
// camera RAW format and loads the library by its bare name, so RAW files open through it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/register_codecs.h"
#include "imaging/ie_bitmap.h"
#include "io/format_registry.h"
#include "io/image_pack.h"
#include "io/imvora_io.h"
#include "io/io_plugins.h"

namespace {

int32_t gPluginId = 0;

// The editor's start-up, once for the program.
class EditorStartUp : public ::testing::Environment {
public:
    void SetUp() override {
        RegisterAllCodecs();
        StartUpImagePack();
        UnregisterFileFormat(ioRAW);
        gPluginId = LoadIOPlugin(kCameraRawPluginName);
    }
    void TearDown() override { ShutDownImagePack(); }
};

[[maybe_unused]] ::testing::Environment* const gStartUp = ::testing::AddGlobalTestEnvironment(new EditorStartUp);

TEST(CameraRawPlugin, TakesEveryRawExtensionInPlaceOfTheBuiltInFormat) {
    ASSERT_EQ(gPluginId, ioPlugins);
    const TIEFileFormatInfo* info = FindFileFormatInfo(gPluginId);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->FullName, "Camera RAW");
    EXPECT_TRUE(info->ReadRoutine);
    EXPECT_FALSE(info->WriteRoutine);
    EXPECT_EQ(FindFileFormatInfo(ioRAW), nullptr);
    for (const char* ext : {"raw", "nef", "crw", "cr2", "pef", "raf", "x3f", "mrw", "srf", "dcr", "arw", "sr2", "orf",
                            "bay", "dng"})
        EXPECT_EQ(TImvoraIO::FormatIdOfExtension(ext), gPluginId) << ext;
    ASSERT_EQ(IOPluginList->size(), 1u);
    EXPECT_EQ(IOPluginList->front()->DLLName, kCameraRawPluginName);
}

TEST(CameraRawPlugin, ContentThatIsNoRawFileIsNotTakenForOne) {
    const std::vector<uint8_t> text(4096, 'x');
    TImvoraIO io;
    io.LoadFromBuffer(text.data(), static_cast<int64_t>(text.size()), gPluginId);
    EXPECT_TRUE(io.Aborting());
}

}  // namespace
