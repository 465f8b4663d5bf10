// AVI frames: fixtures made by ffmpeg's test source, frames compared with ffmpeg's own
// decode of the same frame ("ffmpeg -i FILE -vf select=eq(n\,N) -frames:v 1 -f rawvideo
// -pix_fmt bgr24 -").
#include <gtest/gtest.h>

#include <cstdlib>

#include "imaging/ie_bitmap.h"
#include "io/avi_file.h"
#include "io/imvora_io.h"
#include "tests/codecs/codec_test_util.h"

namespace {

// Reads AVI frames through TImvoraIO and compares them byte by byte with ffmpeg's decode of the
// same frame. MakeVideo writes a ten-frame clip of 64 x 48 into a test folder, FfmpegFrame returns
// one frame as raw BGR bytes, and RowsOf puts the loaded bitmap into the same layout. Frames are
// reached by opening the file and asking for an index, or by a plain load with the image index set
// beforehand. The remaining tests cover the frame delay and loads that must fail without replacing
// the attached bitmap.
std::string MakeVideo(const TTestFolder& folder, const std::string& name, const std::string& rate,
                      const std::string& codec) {
    const std::string file = folder.File(name);
    zt_test::RunRequired("ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=" + rate +
                         " -frames:v 10 " + codec + " " + Quoted(file));
    return file;
}

std::vector<uint8_t> FfmpegFrame(const std::string& file, int index) {
    // A comma separates filters in ffmpeg's syntax, so the one inside eq() needs a backslash; the
    // single quotes keep the shell from interpreting it or the parentheses. Frames count from 0.
    return CommandOutput("ffmpeg -hide_banner -loglevel error -i " + Quoted(file) + " -vf 'select=eq(n\\," +
                         std::to_string(index) + ")' -frames:v 1 -f rawvideo -pix_fmt bgr24 -");
}

std::vector<uint8_t> RowsOf(TIEBitmap& bitmap) {
    std::vector<uint8_t> bytes;
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        const uint8_t* row = bitmap.GetScanline(y);
        // Takes three bytes per pixel and leaves out any row padding, which ffmpeg's raw output
        // does not have: 64 * 3 = 192 bytes a row, 9216 for 48 rows.
        bytes.insert(bytes.end(), row, row + bitmap.Width() * 3);
    }
    return bytes;
}

struct VideoCase {
    const char* name;
    const char* rate;
    const char* codec;
    int32_t bitsPerSample, samplesPerPixel;
    int32_t delay;
    int maxDifference;  // per channel against ffmpeg's frame
};

// Uncompressed clips must match exactly. MJPEG may be off by 2 a channel, since JPEG decoders can
// round differently.
const VideoCase kVideos[] = {
    {"raw.avi", "25", "-c:v rawvideo -pix_fmt bgr24", 8, 3, 40, 0},
    {"pal.avi", "30000/1001", "-c:v rawvideo -pix_fmt pal8", 8, 1, 33, 0},
    {"mjpeg.avi", "25", "-c:v mjpeg", 8, 3, 40, 2},
};

class AviFrames : public ::testing::TestWithParam<VideoCase> {};

TEST_P(AviFrames, FrameEqualsFfmpegsFrame) {
    const VideoCase& c = GetParam();
    TTestFolder folder;
    const std::string file = MakeVideo(folder, c.name, c.rate, c.codec);
    TImvoraIO io;
    ASSERT_EQ(io.OpenAVIFile(file), 10);
    EXPECT_EQ(io.Params().AVI_FRAMECOUNT, 10);
    // The later frame comes first, so the second load has to go backwards in the file.
    for (int index : {6, 2}) {
        io.LoadFrameFromAVI(index);
        ASSERT_FALSE(io.Aborting());
        const std::vector<uint8_t> ours = RowsOf(*io.IEBitmap());
        const std::vector<uint8_t> theirs = FfmpegFrame(file, index);
        // The loop below indexes both buffers by the size of ours, so unequal sizes must stop the
        // test here.
        ASSERT_EQ(ours.size(), theirs.size());
        int worst = 0;
        for (size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(int(ours[i]) - int(theirs[i])));
        EXPECT_LE(worst, c.maxDifference) << c.name << " frame " << index;
    }
    EXPECT_EQ(io.Params().AVI_FRAMEDELAYTIME, c.delay);
    EXPECT_EQ(io.Params().BITSPERSAMPLE, c.bitsPerSample);
    EXPECT_EQ(io.Params().SAMPLESPERPIXEL, c.samplesPerPixel);
    EXPECT_EQ(io.Params().WIDTH, 64);
    EXPECT_EQ(io.Params().ORIGINALHEIGHT, 48);
    io.CloseAVIFile();
}

INSTANTIATE_TEST_SUITE_P(Codings, AviFrames, ::testing::ValuesIn(kVideos));

TEST(AviFrames, DelayIsTheTruncatedFramePeriodAndRefusesNoSpeed) {
    // The delay is in milliseconds, 1000 * scale / rate with the fraction dropped: 1001 * 1000 /
    // 30000 = 33.37 becomes 33. A zero in either argument gives -1.
    EXPECT_EQ(AviFrameDelay(25, 1), 40);
    EXPECT_EQ(AviFrameDelay(30000, 1001), 33);
    EXPECT_EQ(AviFrameDelay(1, 3), 3000);
    EXPECT_EQ(AviFrameDelay(0, 1), -1);
    EXPECT_EQ(AviFrameDelay(25, 0), -1);
}

TEST(AviFrames, LoadingByExtensionTakesTheImageIndex) {
    TTestFolder folder;
    const std::string file = MakeVideo(folder, "v.avi", "25", "-c:v rawvideo -pix_fmt bgr24");
    TImvoraIO io;
    // Set before the load, which takes the frame from it; index 4 is the fifth frame.
    io.Params().SetImageIndex(4);
    io.LoadFromFile(file);
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(RowsOf(*io.IEBitmap()), FfmpegFrame(file, 4));
    EXPECT_EQ(io.Params().FILETYPE, 15);
    EXPECT_EQ(io.Params().FILENAME, file);
}

// Whatever cannot give the frame sets Aborting and leaves the picture as it was.
TEST(AviFrames, FailuresSetAbortingAndKeepTheTarget) {
    TTestFolder folder;
    const std::string audio = folder.File("audio.avi");
    zt_test::RunRequired("ffmpeg -hide_banner -loglevel error -y -f lavfi -i sine=duration=0.2 -c:a pcm_s16le " +
                         Quoted(audio));
    // Another container under the AVI name: only the AVI reader may open it.
    const std::string matroska = folder.File("other.avi");
    zt_test::RunRequired("ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=16x16:rate=5 -frames:v 2 "
                         "-c:v mjpeg -f matroska " + Quoted(matroska));
    const std::string video = MakeVideo(folder, "v.avi", "25", "-c:v rawvideo -pix_fmt bgr24");
    // The RIFF tag and two more bytes: the file ends inside the four-byte size that should follow
    // the tag.
    WriteFileBytes(folder.File("junk.avi"), {'R', 'I', 'F', 'F', 9, 9});

    // No fixture is 3 pixels wide, so a replaced picture would show in the width.
    TIEBitmap target(3, 3, ie24RGB);
    TImvoraIO io;
    io.SetAttachedIEBitmap(&target);
    for (const std::string& bad : {audio, matroska, folder.File("junk.avi"), folder.File("missing.avi")}) {
        int finished = 0;
        io.OnFinishWork = [&](TObject*) { ++finished; };
        // Cleared before each load, or the flag left by the previous file would satisfy the check.
        io.SetAborting(false);
        io.LoadFromFileByExtension(bad);
        EXPECT_TRUE(io.Aborting()) << bad;
        EXPECT_EQ(finished, 1) << bad;
        EXPECT_EQ(target.Width(), 3) << bad;
    }
    ASSERT_EQ(io.OpenAVIFile(video), 10);
    // Ten frames have the indices 0 to 9, so these are the nearest ones outside at either end.
    for (int index : {10, -1}) {
        io.LoadFrameFromAVI(index);
        EXPECT_TRUE(io.Aborting()) << index;
        EXPECT_EQ(target.Width(), 3);
    }
}

}  // namespace
