// The project index and the bitmaps of a ".zvp": the version 3 layout line by line, the
// older versions, and every count, length and BMP header a file can lie about.
#include "io/editor/project_index.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>

#include <gtest/gtest.h>

#include "platform/exception.h"
#include "platform/streams.h"
#include "tests/editor_io/editor_io_test_util.h"

namespace {

// The bytes come from the start of the stream's memory, so the position that saving leaves behind
// does not matter.
std::vector<uint8_t> BmpBytes(const TBitmap& bitmap) {
    TMemoryStream stream;
    bitmap.SaveToStream(stream);
    return std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.Size());
}

// The rewind lets a reader begin at the first byte instead of at the end of what was just written.
// An empty vector gives an empty stream without a write.
TMemoryStream StreamOf(const std::vector<uint8_t>& bytes) {
    TMemoryStream stream;
    if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    stream.SetPosition(0);
    return stream;
}

// The text goes out byte for byte, so a test's own "\r\n" or a missing last line reaches the
// reader unchanged.
void WriteText(const std::string& file, const std::string& text) {
    WriteFileBytes(file, std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace

TEST(ProjectIndex, VersionThreeHasItsHeaderThenNineLinesPerImageLayerAndTwelvePerTextLayer) {
    TProjectIndex index;
    index.Width = 640;
    index.Height = 480;
    index.DpiX = 300;
    index.DpiY = 150;
    // A real size for this picture: 640 * 480 * 3 = 921600 bytes of 24-bit pixels and 54 bytes of
    // BMP headers.
    index.BackgroundLength = 921654;
    index.ImageLayers.push_back({"sky", 10, 20, 854, -5, 7, 30, 3, "true"});
    index.TextLayers.push_back({"Hello", "Sans", 0x0000FF, 24, 0, 1, 2, 50, 45, 3, 9, "false"});
    EXPECT_EQ(ProjectIndexText(index),
              "3\r\n640\r\n480\r\n300\r\n150\r\n921654\r\n1\r\n1\r\n"
              "sky\r\n10\r\n20\r\n854\r\n-5\r\n7\r\n30\r\n3\r\ntrue\r\n"
              "Hello\r\nSans\r\n255\r\n24\r\n0\r\n1\r\n2\r\n50\r\n45\r\n3\r\n9\r\nfalse\r\n");
}

TEST(ProjectIndex, LineBreaksInTextsAreEscapedAndComeBack) {
    TTestFolder folder;
    TProjectIndex index;
    index.ImageLayers.push_back({"two\nlines", 1, 1, 0, 0, 0, 0, 0, "true"});
    // The text holds both a real line break and a backslash followed by the letter n. Escaping has
    // to keep the two apart, or the second would come back as a break.
    index.TextLayers.push_back({"a\r\nb\\n", "Font\\Name", 0, 1, 1, 0, 0, 0, 0, 0, 0, "true"});
    const std::string text = ProjectIndexText(index);
    // Eight header lines, nine for the image layer and twelve for the text layer make 29. A break
    // left unescaped would add a line and shift every value after it.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 8 + 9 + 12);
    WriteText(folder.File("p.dat"), text);
    TProjectIndex read;
    ASSERT_EQ(ReadProjectIndex(folder.File("p.dat"), read), TIndexReadResult::Read);
    EXPECT_EQ(read.ImageLayers[0].Name, "two\nlines");
    EXPECT_EQ(read.TextLayers[0].Text, "a\r\nb\\n");
    EXPECT_EQ(read.TextLayers[0].FontName, "Font\\Name");
    EXPECT_EQ(UnescapeLineBreaks("C:\\photos\\x"), "C:\\photos\\x");  // older files' lone backslashes stay
}

TEST(ProjectIndex, VersionsDecideTheLayoutAndANewerOneReadsNothing) {
    TTestFolder folder;
    const std::string file = folder.File("p.dat");
    TProjectIndex read;
    // Version 2 goes straight from the height to the background's length. Read with the version 3
    // layout, 1234 would be taken for a resolution.
    WriteText(file, "2\r\n40\r\n30\r\n1234\r\n0\r\n0\r\n");
    ASSERT_EQ(ReadProjectIndex(file, read), TIndexReadResult::Read);
    EXPECT_FALSE(read.HasDpi);
    EXPECT_EQ(read.BackgroundLength, 1234);
    WriteText(file, "4\r\n40\r\n30\r\n");
    // The 7 is a marker: a newer version is reported before anything is stored, so the caller's
    // index keeps what it had.
    TProjectIndex untouched;
    untouched.Width = 7;
    EXPECT_EQ(ReadProjectIndex(file, untouched), TIndexReadResult::Newer);
    EXPECT_EQ(untouched.Width, 7);
    // A first line that is no number counts as no index, the same result as a missing file, and
    // does not throw.
    WriteText(file, "three\r\n");
    EXPECT_EQ(ReadProjectIndex(file, read), TIndexReadResult::NotThere);
    EXPECT_EQ(ReadProjectIndex(folder.File("missing.dat"), read), TIndexReadResult::NotThere);
    // The extension is replaced whatever its case. In the second name the only dot belongs to the
    // folder, so ".dat" is appended and "/a.b" stays whole.
    EXPECT_EQ(ProjectIndexName("/a.b/p.ZVP"), "/a.b/p.dat");
    EXPECT_EQ(ProjectIndexName("/a.b/p"), "/a.b/p.dat");
}

TEST(ProjectIndex, CountsAndValuesNoProjectCanHoldAreRefused) {
    TTestFolder folder;
    const std::string file = folder.File("p.dat");
    // Ends after the background's length, so each case goes on with the two layer counts.
    const std::string head = "3\r\n40\r\n30\r\n72\r\n72\r\n100\r\n";
    // The first six of an image layer's nine lines, up to its position. A case adds transparency,
    // blend mode and visibility, and so can spoil one of them alone.
    const std::string layer = "l\r\n5\r\n5\r\n100\r\n0\r\n0\r\n";
    // Complete tables of 60 image and 30 text layers: only the counts are wrong.
    std::string images, texts;
    for (int i = 0; i < 60; ++i) images += "l\r\n1\r\n1\r\n0\r\n0\r\n0\r\n0\r\n0\r\ntrue\r\n";
    for (int i = 0; i < 30; ++i) texts += "t\r\nf\r\n0\r\n1\r\n1\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\ntrue\r\n";
    const std::string cases[] = {
        head + "60\r\n0\r\n" + images,                         // more image layers than a project has
        head + "0\r\n30\r\n" + texts,                          // more text layers
        head + "-1\r\n0\r\n",
        "3\r\n40\r\n30\r\n72\r\n72\r\n-1\r\n0\r\n0\r\n",       // a negative length
        head + "1\r\n0\r\n" + layer + "101\r\n0\r\ntrue\r\n",  // transparency above 100
        head + "1\r\n0\r\n" + layer + "0\r\n25\r\ntrue\r\n",   // no such blend mode
        head + "1\r\n0\r\n" + layer + "0\r\n0\r\n",            // the index ends early
        head + "0\r\nx\r\n",
    };
    // Any exception type counts as a refusal here, as opposed to a returned result.
    for (const std::string& text : cases) {
        WriteText(file, text);
        TProjectIndex read;
        EXPECT_ANY_THROW((void)ReadProjectIndex(file, read)) << text;
    }
    // The entries of a table are identical, so size / 60 is the length of one image layer (1800 /
    // 60 = 30 characters) and size / 30 that of one text layer (1170 / 30 = 39). Cutting one off
    // each leaves 59 and 29 complete entries to match the counts.
    WriteText(file, head + "59\r\n29\r\n" + images.substr(images.size() / 60) + texts.substr(texts.size() / 30));
    TProjectIndex read;
    ASSERT_EQ(ReadProjectIndex(file, read), TIndexReadResult::Read);  // at the limits
    EXPECT_EQ(read.ImageLayers.size(), 59u);
    EXPECT_EQ(read.TextLayers.size(), 29u);
}

TEST(ProjectIndex, PositionsFartherThanAnyPictureAreRefusedByName) {
    TTestFolder folder;
    const std::string file = folder.File("p.dat");
    const std::string head = "3\r\n40\r\n30\r\n72\r\n72\r\n100\r\n";
    // One image layer in which only the position varies, so a refusal can come from nothing else.
    const auto image = [&](int64_t x, int64_t y) {
        return head + "1\r\n0\r\nl\r\n5\r\n5\r\n100\r\n" + std::to_string(x) + "\r\n" + std::to_string(y) +
               "\r\n0\r\n0\r\ntrue\r\n";
    };
    const auto text = [&](int64_t x, int64_t y) {
        return head + "0\r\n1\r\nt\r\nf\r\n0\r\n1\r\n1\r\n" + std::to_string(x) + "\r\n" + std::to_string(y) +
               "\r\n0\r\n0\r\n0\r\n0\r\ntrue\r\n";
    };
    const int64_t limit = kMaxLayerPosition;
    // Pins the limit at 2 to the power of 24, because the messages below spell out 16777217, the
    // first value past it.
    EXPECT_EQ(limit, 16777216);
    struct Case {
        std::string text;
        const char* message;  // empty: read
    };
    const Case cases[] = {
        {image(limit, -limit), ""},
        {image(-limit, limit), ""},
        {text(limit, -limit), ""},
        {image(limit + 1, 0), "The project index holds an invalid layer position: 16777217"},
        {image(0, -limit - 1), "The project index holds an invalid layer position: -16777217"},
        {text(-limit - 1, 0), "The project index holds an invalid text position: -16777217"},
        {text(0, limit + 1), "The project index holds an invalid text position: 16777217"},
    };
    // Text sizes and waves (a text layer's lines: text, font, colour, height, width, x, y,
    // transparency, angle, wave amplitude, wave period, visible).
    const auto sized = [&](int64_t height, int64_t width, int64_t amplitude, int64_t period) {
        return head + "0\r\n1\r\nt\r\nf\r\n0\r\n" + std::to_string(height) + "\r\n" + std::to_string(width) +
               "\r\n0\r\n0\r\n0\r\n0\r\n" + std::to_string(amplitude) + "\r\n" + std::to_string(period) +
               "\r\ntrue\r\n";
    };
    // Pinned for the same reason: the cases below are written with 30000 and 30001 as plain
    // numbers.
    EXPECT_EQ(kMaxTextLayerMeasure, 30000);
    // The limit holds for the magnitude: -30000 is read and -30001 refused. Each refused case has
    // one value out of range, so the message must name that one.
    const Case sizes[] = {
        {sized(30000, -30000, 30000, -30000), ""},
        {sized(30001, 0, 0, 0), "The project index holds an invalid font height: 30001"},
        {sized(-30001, 0, 0, 0), "The project index holds an invalid font height: -30001"},
        {sized(1, 30001, 0, 0), "The project index holds an invalid font width: 30001"},
        {sized(1, 0, 2147483647, 0), "The project index holds an invalid wave amplitude: 2147483647"},
        {sized(1, 0, 0, -30001), "The project index holds an invalid wave period: -30001"},
    };
    for (const Case& c : sizes) {
        WriteText(file, c.text);
        TProjectIndex read;
        // Both outcomes are checked. A read that succeeds fails the test if the case has a
        // message, and an EReadError fails it if the case has none, since its text then differs
        // from "".
        try {
            EXPECT_EQ(ReadProjectIndex(file, read), TIndexReadResult::Read) << c.text;
            EXPECT_STREQ(c.message, "") << c.text;
        } catch (const EReadError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.text;
        }
    }
    for (const Case& c : cases) {
        WriteText(file, c.text);
        TProjectIndex read;
        try {
            EXPECT_EQ(ReadProjectIndex(file, read), TIndexReadResult::Read) << c.text;
            EXPECT_STREQ(c.message, "") << c.text;
        } catch (const EReadError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.text;
        }
    }
    // A project whose layers stand near the ends of the 32-bit range is refused before any
    // bitmap is read.
    TLoadedProject project;
    // Positions are checked with the index, so the refusal must carry the index's message and not
    // one about a bitmap.
    try {
        (void)LoadProjectFile(std::string(ZT_TEST_DATA_DIR) + "/hardening/far-layers.zvp", project);
        ADD_FAILURE() << "far layers were read";
    } catch (const EReadError& e) {
        // 2147483000 is 647 below the largest 32-bit value, so adding a layer width of 648 to it
        // would already overflow.
        EXPECT_STREQ(e.what(), "The project index holds an invalid layer position: 2147483000");
    }
    EXPECT_TRUE(project.Layers.empty());
}

TEST(ProjectBitmap, LengthsAndHeadersAreCheckedBeforeLoading) {
    TBitmap picture;
    // A 24-bit row of 5 pixels takes 15 bytes, padded to 16, so the four rows need 64 bytes after
    // the headers.
    SolidBitmap(picture, 5, 4, 1, 2, 3);
    const std::vector<uint8_t> good = BmpBytes(picture);
    const int64_t length = static_cast<int64_t>(good.size());
    // A case edits a copy of the good bytes, then states the length and the depth that the loader
    // is told to expect. Either side can be the one that is wrong.
    struct TCase {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> change;
        int64_t length;
        int32_t bits;
    };
    // Writes a value with its low byte first, as BMP headers hold it: 400 becomes 90 01 00 00 in
    // hex. Offset 14 is the header size, 18 the width and 22 the height.
    const auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    // 400 rows of 16 bytes would need 6400 bytes, far more than the length given. A width of 1 <<
    // 30 makes a row of 3221225472 bytes, which no longer fits a signed 32-bit number.
    const TCase cases[] = {
        {"zero length", [](auto&) {}, 0, 24},
        {"past the end", [](auto&) {}, length + 1, 24},
        {"no signature", [](auto& b) { b[0] = 'X'; }, length, 24},
        {"header size", [&](auto& b) { put32(b, 14, 12); }, length, 24},
        {"huge header", [&](auto& b) { put32(b, 14, 4000); }, length, 24},
        {"depth", [](auto&) {}, length, 32},
        {"width", [&](auto& b) { put32(b, 18, 0); }, length, 24},
        {"rows beyond the length", [&](auto& b) { put32(b, 22, 400); }, length, 24},
        {"a huge picture", [&](auto& b) { put32(b, 18, 1u << 30); }, length, 24},
    };
    for (const TCase& c : cases) {
        // A fresh copy for each case, so that one case's damage does not carry over into the next.
        std::vector<uint8_t> bytes = good;
        c.change(bytes);
        TMemoryStream stream = StreamOf(bytes);
        TBitmap into;
        EXPECT_THROW(LoadProjectBitmap(stream, c.length, c.bits, into), EReadError) << c.what;
        // A refused bitmap must leave the destination without a picture.
        EXPECT_TRUE(into.Empty()) << c.what;
    }
    TMemoryStream stream = StreamOf(good);
    TBitmap into;
    LoadProjectBitmap(stream, length, 24, into);
    EXPECT_EQ(into.Width(), 5);
    EXPECT_EQ(into.Height(), 4);
    // The position ends exactly behind the bitmap, where the next one begins in a project that
    // stores its bitmaps one after another.
    EXPECT_EQ(stream.Position(), length);
}

TEST(ProjectFile, AVersionOneLayerOfDoubleWidthBecomesHalfAsWideWithAlpha) {
    TTestFolder folder;
    TBitmap background, layer;
    SolidBitmap(background, 100, 100, 9, 9, 9);
    SolidBitmap(layer, 200, 100, 10, 20, 30);
    for (int32_t y = 0; y < 100; ++y)  // the right half is the mask: 77 everywhere
        for (int32_t x = 100; x < 200; ++x) std::fill_n(layer.ScanLine(y) + 3 * x, 3, 77);
    std::vector<uint8_t> bytes = BmpBytes(background);
    const std::vector<uint8_t> layerBytes = BmpBytes(layer);
    // Taken before the layer is appended, because the index needs the length of the background
    // alone.
    const size_t backgroundLength = bytes.size();
    bytes.insert(bytes.end(), layerBytes.begin(), layerBytes.end());
    WriteFileBytes(folder.File("p.zvp"), bytes);
    // The index gives the stored width, 200, mask included. Version 1 has no resolution lines
    // either.
    WriteText(folder.File("p.dat"), "1\r\n100\r\n100\r\n" + std::to_string(backgroundLength) + "\r\n1\r\n0\r\nold\r\n200\r\n100\r\n" +
                                        std::to_string(layerBytes.size()) + "\r\n0\r\n0\r\n0\r\n0\r\ntrue\r\n");
    TLoadedProject project;
    ASSERT_EQ(LoadProjectFile(folder.File("p.zvp"), project), TIndexReadResult::Read);
    ASSERT_EQ(project.Layers.size(), 1u);
    const TBitmap& loaded = *project.Layers[0];
    EXPECT_EQ(loaded.PixelFormat(), pf32bit);
    EXPECT_EQ(loaded.Width(), 100);
    EXPECT_EQ(loaded.Height(), 100);
    // Pixel 50 takes its colour from x = 50 in the left half and its alpha from x = 150 in the
    // right half, hence 10 and 30 beside 77.
    const uint8_t* p = PixelOf(loaded, 50, 50);
    EXPECT_EQ(p[0], 10);
    EXPECT_EQ(p[2], 30);
    EXPECT_EQ(p[3], 77);
}

// An index that is no regular file is not there: a FIFO without a writer would hold the
// open for ever and a device would never end. The read runs aside; should it block, the
// test opens the FIFO's other end so that it ends, and fails.
TEST(ProjectIndex, OnlyARegularFileIsReadAsIndex) {
    TTestFolder folder;
    const std::string fifo = folder.File("fifo.dat");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The launch policy matters: a deferred task would not start by itself, and wait_for would
    // return at once without a ready result.
    auto read = std::async(std::launch::async, [&] {
        TProjectIndex index;
        return ReadProjectIndex(fifo, index);
    });
    if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Opening for writing releases a reader blocked in its open, and closing again gives it
        // the end of the file.
        const int writer = ::open(fifo.c_str(), O_WRONLY);
        ::close(writer);
        // The task uses the local path and must have ended before FAIL returns from the test.
        read.wait();
        FAIL() << "the read of a FIFO index waited for a writer";
    }
    ASSERT_EQ(read.get(), TIndexReadResult::NotThere);

    const std::string zero = folder.File("zero.dat");
    // The link itself is harmless; what counts is the kind of file it leads to, here a device
    // without an end.
    std::filesystem::create_symlink("/dev/zero", zero);
    TProjectIndex index;
    EXPECT_EQ(ReadProjectIndex(zero, index), TIndexReadResult::NotThere);
    // An empty name gives the test folder itself, and a folder is no regular file either.
    EXPECT_EQ(ReadProjectIndex(folder.File(""), index), TIndexReadResult::NotThere);
}

// A line longer than any the editor writes refuses the project, wherever it stands.
TEST(ProjectIndex, AnOverlongLineRefusesTheProject) {
    TTestFolder folder;
    const std::string file = folder.File("p.dat");
    const std::string head = "3\r\n4\r\n3\r\n72\r\n72\r\n100\r\n";
    const std::string tail = "\r\n1\r\n1\r\n0\r\n0\r\n0\r\n0\r\n0\r\ntrue\r\n";
    // 1048576 characters, the longest line still read. The loop below goes one past it.
    const std::string longest(size_t{1} << 20, 'n');
    WriteText(file, head + "1\r\n0\r\n" + longest + tail);
    TProjectIndex index;
    ASSERT_EQ(ReadProjectIndex(file, index), TIndexReadResult::Read);
    EXPECT_EQ(index.ImageLayers.at(0).Name.size(), longest.size());
    // The first text has the long line as a layer name, the second as the version line. A short
    // first line that is no number would give NotThere, but at this length it has to throw.
    for (const std::string& text : {head + "1\r\n0\r\n" + longest + "n" + tail, longest + "1\r\n"}) {
        WriteText(file, text);
        EXPECT_THROW((void)ReadProjectIndex(file, index), EReadError);
    }
}
