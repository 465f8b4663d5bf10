/*
 * Checks how a layered project is flattened into one 24-bit picture. The fixture writes the two
 * files a project consists of: the background and layer bitmaps joined end to end, and a text
 * index with their lengths and placement. Each test then flattens the project and probes single
 * pixels, or damages the index and expects either a quiet return or an exception. A scripted user
 * interface stands in for real dialogs and must be installed before anything is flattened.
 */
#include "io/editor/project_flatten.h"

#include <memory>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/scripted_ui.h"
#include "platform/streams.h"
#include "tests/editor_io/editor_io_test_util.h"

namespace {

std::vector<uint8_t> BmpBytes(const TBitmap& bitmap) {
    TMemoryStream stream;
    bitmap.SaveToStream(stream);
    std::vector<uint8_t> bytes(static_cast<size_t>(stream.Size()));
    // Writing has moved the position, so it must return to 0 before the whole stream can be read.
    stream.SetPosition(0);
    stream.ReadBuffer(bytes.data(), stream.Size());
    return bytes;
}

// One image layer as the index describes it. The defaults give a visible, opaque layer at the
// top-left corner; x and y may be negative, and transparency is a percentage.
struct TLayer {
    std::shared_ptr<TBitmap> bitmap;
    int32_t x = 0, y = 0, transparency = 0, mode = 0;
    bool visible = true;
};

// Writes a project: the background made by ImageMagick (a BMP3 40 x 30 in one colour), the
// layers' BMP streams after it, and the index beside it.
class ProjectFixture : public ::testing::Test {
protected:
    void SetUp() override {
        auto ui = std::make_unique<TScriptedUserInterface>();
        // Ownership passes to SetUserInterface two lines below, so the raw pointer is kept for
        // scripting answers. It is valid only until TearDown puts the previous interface back.
        fUi = ui.get();
        // A dialog without a prepared answer fails the test, so each test also checks that no
        // unexpected message appears.
        fUi->OnUnscripted = [](const std::string& d) { ADD_FAILURE() << "unexpected dialog: " << d; };
        fPrevious = SetUserInterface(std::move(ui));
        const std::string background = fFolder.File("bg.bmp");
        zt_test::RunRequired("convert -size 40x30 xc:'rgb(200,0,0)' BMP3:" + Quoted(background));
        fBackground = ReadFileBytes(background);
    }
    void TearDown() override { SetUserInterface(std::move(fPrevious)); }

    // extra lines go after the layer count lines (text layers).
    void Write(int32_t version, const std::vector<TLayer>& layers, const std::string& textLines = "",
               int32_t textLayers = 0) {
        std::vector<uint8_t> project = fBackground;
        std::ostringstream index;
        index << version << "\n40\n30\n";
        // From version 3 on, two more lines follow the size, so the version decides where the
        // background length is found.
        if (version >= 3) index << "72\n72\n";
        // The background's length is also the offset of the first layer's stream in the project
        // file.
        index << fBackground.size() << "\n" << layers.size() << "\n" << textLayers << "\n";
        for (const TLayer& l : layers) {
            const std::vector<uint8_t> bytes = BmpBytes(*l.bitmap);
            project.insert(project.end(), bytes.begin(), bytes.end());
            // Nine lines per layer, in the order the reader expects. The byte count leads from one
            // stream to the next, so it must match what was appended above.
            index << "layer\n" << l.bitmap->Width() << "\n" << l.bitmap->Height() << "\n" << bytes.size() << "\n"
                  << l.x << "\n" << l.y << "\n" << l.transparency << "\n" << l.mode << "\n"
                  << (l.visible ? "true" : "false") << "\n";
        }
        index << textLines;
        WriteFileBytes(Project(), project);
        WriteIndex(index.str());
    }
    // Replaces only the index, which lets a test pair a damaged one with an intact project file.
    void WriteIndex(const std::string& text) {
        WriteFileBytes(fFolder.File("p.dat"), std::vector<uint8_t>(text.begin(), text.end()));
    }
    std::string Project() const { return fFolder.File("p.zvp"); }

    TTestFolder fFolder;
    TScriptedUserInterface* fUi = nullptr;
    std::unique_ptr<TUserInterface> fPrevious;
    std::vector<uint8_t> fBackground;
};

std::shared_ptr<TBitmap> Solid(int32_t width, int32_t height, uint8_t b, uint8_t g, uint8_t r) {
    auto bitmap = std::make_shared<TBitmap>();
    SolidBitmap(*bitmap, width, height, b, g, r, pf32bit);
    return bitmap;
}

void ExpectColour(const TBitmap& bitmap, int32_t x, int32_t y, int b, int g, int r) {
    // Colours are given as blue, green, red, so the background rgb(200,0,0) is expected as 0, 0,
    // 200.
    const uint8_t* p = PixelOf(bitmap, x, y);
    EXPECT_EQ(p[0], b) << x << "," << y;
    EXPECT_EQ(p[1], g) << x << "," << y;
    EXPECT_EQ(p[2], r) << x << "," << y;
}

TEST_F(ProjectFixture, VisibleLayersAreDrawnInOrderHiddenOnesSkippedAndAllClipped) {
    TLayer blue{Solid(10, 10, 255, 0, 0), 35, 25};  // hangs over the corner
    // Green over the whole picture and listed after the blue layer, so drawing it by mistake would
    // spoil the probes on both blue and background.
    TLayer hidden{Solid(40, 30, 0, 255, 0), 0, 0};
    hidden.visible = false;
    // Covers columns and rows -2 to 2, so 0,0 lies inside and 3,3 just outside. Half of the
    // background's 200 leaves 100.
    TLayer half{Solid(5, 5, 0, 0, 0), -2, -2, 50};  // black at 50 %
    Write(2, {blue, hidden, half});
    TBitmap bitmap;
    FlattenProjectFile(bitmap, Project());
    ASSERT_EQ(bitmap.Width(), 40);
    ASSERT_EQ(bitmap.Height(), 30);
    EXPECT_EQ(bitmap.PixelFormat(), pf24bit);
    ExpectColour(bitmap, 10, 10, 0, 0, 200);
    ExpectColour(bitmap, 39, 29, 255, 0, 0);
    ExpectColour(bitmap, 35, 25, 255, 0, 0);
    ExpectColour(bitmap, 34, 24, 0, 0, 200);
    ExpectColour(bitmap, 0, 0, 0, 0, 100);
    ExpectColour(bitmap, 3, 3, 0, 0, 200);
}

TEST_F(ProjectFixture, VersionOneLayersCarryTheirMaskInTheRightHalf) {
    // 4 x 2 colour left, mask right: column 0 opaque (0), the rest never drawn (255).
    auto pairBitmap = std::make_shared<TBitmap>();
    TBitmap& pair = *pairBitmap;
    SolidBitmap(pair, 8, 2, 0, 255, 0);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 4; x < 8; ++x) {
            uint8_t* p = pair.ScanLine(y) + 3 * x;
            p[0] = p[1] = p[2] = x == 4 ? 0 : 255;
        }
    // Placed at 1,1, the layer covers columns 1 to 4 and rows 1 to 2. Only column 1 has a mask of
    // 0 and shows green; 2,1 is masked out and 1,3 lies below the layer.
    Write(1, {TLayer{pairBitmap, 1, 1}});
    TBitmap bitmap;
    FlattenProjectFile(bitmap, Project());
    ExpectColour(bitmap, 1, 1, 0, 255, 0);
    ExpectColour(bitmap, 2, 1, 0, 0, 200);
    ExpectColour(bitmap, 1, 3, 0, 0, 200);
}

TEST_F(ProjectFixture, ANewerVersionShowsTheMessageAndKeepsTheBitmap) {
    Write(4, {});
    // Queued before the call, because the dialog is shown while FlattenProjectFile is running.
    fUi->Answer(mrOk);
    TBitmap bitmap;
    SolidBitmap(bitmap, 2, 2, 1, 2, 3);
    FlattenProjectFile(bitmap, Project());
    ASSERT_EQ(fUi->Shown().size(), 1u);
    EXPECT_EQ(fUi->Shown()[0].Type, mtInformation);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // and the rest of the message is left open.
    EXPECT_EQ(fUi->Shown()[0].Text.rfind("Cannot Open; this File was created with a version of Zarvo Trelvane newer "
                                         "than this one : please download the most recent version from our site: ",
                                         0),
              0u);
    EXPECT_EQ(bitmap.Width(), 2);
    ExpectColour(bitmap, 0, 0, 1, 2, 3);
}

TEST_F(ProjectFixture, AMissingOrNonNumericIndexDoesNothingQuietly) {
    TBitmap bitmap;
    SolidBitmap(bitmap, 2, 2, 1, 2, 3);
    FlattenProjectFile(bitmap, Project());  // neither file exists
    Write(2, {});
    // A version line that is not a number returns quietly, whereas a bad number further down makes
    // the next test's call throw.
    WriteIndex("two\n40\n30\n");
    FlattenProjectFile(bitmap, Project());
    EXPECT_TRUE(fUi->Shown().empty());
    EXPECT_EQ(bitmap.Width(), 2);
}

TEST_F(ProjectFixture, LengthsAndCountsTheFileCannotHoldAreRefused) {
    const std::string head = "2\n40\n30\n" + std::to_string(fBackground.size()) + "\n";
    // Stops before the stream length, so each layer case below supplies its own.
    const std::string layerHead = "layer\n5\n5\n";
    Write(2, {});
    const std::string cases[] = {
        "2\n40\n30\n" + std::to_string(fBackground.size() + 1) + "\n0\n0\n",  // background past the end
        "2\n40\n30\n-5\n0\n0\n",
        head + "60\n0\n",                                       // too many image layers
        head + "0\n30\n",                                       // too many text layers
        head + "1\n0\n" + layerHead + "999999999\n0\n0\n0\n0\ntrue\n",  // layer stream past the end
        head + "1\n0\n" + layerHead + "0\n0\n0\n0\n0\ntrue\n",           // an empty stream is no BMP
        head + "0\n",                                           // the index ends early
        "2\n40\nx\n",                                           // not a number
    };
    for (const std::string& index : cases) {
        WriteIndex(index);
        TBitmap bitmap;
        // Accepts an exception of whatever type; what matters is that a bad length or count is not
        // silently accepted.
        EXPECT_ANY_THROW(FlattenProjectFile(bitmap, Project())) << index;
    }
}

TEST_F(ProjectFixture, HiddenTextLayersAreSkipped) {
    // Twelve lines describe one text layer, and the last one, false, hides it. The index announces
    // no image layers and one text layer, so the background must come out unchanged.
    const std::string text = "Hello\nSans\n255\n12\n0\n1\n1\n0\n0\n0\n0\nfalse\n";
    Write(3, {}, text, 1);
    TBitmap bitmap;
    FlattenProjectFile(bitmap, Project());
    ExpectColour(bitmap, 1, 1, 0, 0, 200);
}

}  // namespace
