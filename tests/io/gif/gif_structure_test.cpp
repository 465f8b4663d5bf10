// The GIF stream block by block: what giftext and "gifbuild -d" see in our files, gifbuild's
// blocks read back, the signature search, colour table sizes, zero bytes, comments and
// application extensions.
#include "gif_test_util.h"

namespace {

// Builds the 13 bytes in front of the first block: signature, width and height with the low byte
// first, the flags, then two zero bytes. Flags of 0 mean that no global colour table follows, so a
// block can be appended at once.
std::vector<uint8_t> Header(const char* signature, uint16_t width, uint16_t height, uint8_t flags) {
    std::vector<uint8_t> g(signature, signature + 6);
    g.insert(g.end(), {static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(height),
                       static_cast<uint8_t>(height >> 8), flags, 0, 0});
    return g;
}

// A 2 x 1 frame with a 2-colour local table; its descriptor says width x height.
void AppendFrame(std::vector<uint8_t>& g, uint16_t width = 2, uint16_t height = 1) {
    // Writes just the low byte of width and height, so both must stay below 256. The flag 0x80
    // announces the two-colour table that follows. The pixel data are the same whatever size the
    // descriptor claims, which lets a test give a false size.
    g.insert(g.end(), {0x2C, 0, 0, 0, 0, static_cast<uint8_t>(width), 0, static_cast<uint8_t>(height), 0, 0x80,
                       0, 0, 0, 255, 255, 255, 2, 2, 0x44, 0x0A, 0});
}


}  // namespace

TEST(GifStream, GiftextAndGifbuildSeeTheBlocksWeWrite) {
    ASSERT_TOOL("giftext", "giflib-tools");
    TTestFolder folder;
    TGIFImage image;
    auto frame = std::make_unique<TGIFSubImage>(&image);
    // No screen size is set anywhere. It has to grow from the frame: 1 + 3 = 4 wide and 2 + 4 = 6
    // high, the size giftext is expected to report.
    frame->SetLeft(1);
    frame->SetTop(2);
    frame->SetWidth(3);
    frame->SetHeight(4);
    frame->SetInterlaced(true);
    frame->AllocatePixels();
    // Data is filled in plain row order although the frame is interlaced; the reordering is left
    // to the writer.
    for (int i = 0; i < 12; ++i) frame->Data()[i] = static_cast<uint8_t>(i % 3);
    for (TColor c : {clRed, clLime, clBlue}) frame->ColorMap().AddColor(c);
    // The extensions take a plain pointer to their frame. It stays valid when the frame is later
    // moved into the image, because moving a unique_ptr does not move the object it owns.
    auto loop = std::make_unique<TGIFAppExtNSLoop>(frame.get());
    loop->Loops = 5;
    frame->Extensions().Add(std::move(loop));
    auto comment = std::make_unique<TGIFCommentExtension>(frame.get());
    comment->Text = {"made by us"};
    frame->Extensions().Add(std::move(comment));
    auto control = std::make_unique<TGIFGraphicControlExtension>(frame.get());
    control->SetDisposal(2);
    control->SetDelay(25);
    // The flag and the index are separate settings, and giftext reports each on its own line.
    control->SetTransparent(true);
    control->SetTransparentColorIndex(2);
    frame->Extensions().Add(std::move(control));
    image.AddFrame(std::move(frame));
    const std::string file = folder.File("blocks.gif");
    image.SaveToFile(file);

    const std::string text = TextOf(CommandOutput("giftext " + Quoted(file)));
    // Three colours are written as a table of four, which is why giftext sees 2 bits per pixel.
    // Each text is searched for on its own, so the order of the blocks is not checked here.
    for (const char* expected :
         {"Width = 4, Height = 6", "No Global Color Map", "GIF89 application block", "GIF89 comment",
          "Disposal Mode: 2", "Transparency on: yes", "DelayTime: 25", "Transparent Index: 2",
          "Left = 1, Top = 2, Width = 3, Height = 4", "Image is Interlaced, BitsPerPixel = 2", "Image Has Color Map",
          "GIF file terminated normally"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    const auto bytes = ReadFileBytes(file);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF89a");
    // A second tool reads the same file and gives the loop count and the comment text, which the
    // giftext strings above do not cover.
    const std::string dump = TextOf(CommandOutput("gifbuild -d " + Quoted(file)));
    for (const char* expected : {"netscape loop 5", "comment\nmade by us\nend", "disposal mode 2", "delay 25", "transparent index 2"})
        EXPECT_NE(dump.find(expected), std::string::npos) << expected << "\n" << dump;
    const auto frames = GifbuildFrames(file);
    ASSERT_EQ(frames.size(), 1u);
    // The indices come back in row order, so the interlaced rows were put where the reader expects
    // them.
    EXPECT_EQ(frames[0].indices, (std::vector<uint8_t>{0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2}));
}

TEST(GifStream, GifbuildBlocksReadBackAndWriteAgainUnchanged) {
    ASSERT_TOOL("gifbuild", "giflib-tools");
    TTestFolder folder;
    // In the pixel rows each letter stands for the colour declared with it, so in the first image
    // b is index 1, the transparent one. A graphics control belongs to the image after it, and a
    // transparent index of -1 means none. The second image, 3 x 2 at (1, 1), just fits the 4 x 3
    // screen.
    const std::string description =
        "screen width 4\nscreen height 3\nscreen map\n\trgb 0 0 0 is a\n\trgb 255 255 255 is b\nend\n"
        "netscape loop 3\n"
        "comment\nfirst line\nend\n"
        "graphics control\n\tdisposal mode 3\n\tuser input flag off\n\tdelay 7\n\ttransparent index 1\nend\n"
        "image # 1\nimage left 0\nimage top 0\nimage bits 4 by 3\nabab\nbbaa\naaab\n"
        "graphics control\n\tdisposal mode 1\n\tuser input flag off\n\tdelay 30\n\ttransparent index -1\nend\n"
        "image # 2\nimage left 1\nimage top 1\nimage interlaced\nimage map\n\trgb 9 8 7 is x\n\trgb 1 2 3 is y\n"
        "\trgb 4 5 6 is z\nend\nimage bits 3 by 2\nxyz\nzyx\n";
    const std::string built = folder.File("built.gif");
    Gifbuild(folder, description, built);
    TGIFImage image;
    image.LoadFromFile(built);
    ASSERT_EQ(image.Images().Count(), 2);
    TGIFSubImage* first = image.Images().SubImage(0);
    // Loop, comment and graphics control all stand before the first image, so they become that
    // frame's extensions, in file order.
    ASSERT_EQ(first->Extensions().Count(), 3);
    auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(first->Extensions().Extension(0));
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->Loops, 3);
    auto* comment = dynamic_cast<TGIFCommentExtension*>(first->Extensions().Extension(1));
    ASSERT_NE(comment, nullptr);
    EXPECT_EQ(comment->Text, std::vector<std::string>{"first line"});
    ASSERT_NE(first->GraphicControlExtension(), nullptr);
    EXPECT_EQ(first->GraphicControlExtension()->Disposal(), 3);
    EXPECT_EQ(first->GraphicControlExtension()->Delay(), 7);
    EXPECT_TRUE(first->Transparent());
    TGIFSubImage* second = image.Images().SubImage(1);
    EXPECT_TRUE(second->Interlaced());
    EXPECT_EQ(second->ColorMap().Count(), 4);  // gifbuild pads its tables to a power of two
    EXPECT_EQ(second->ColorMap().ColorAt(0), RGB(9, 8, 7));
    // The second frame has a graphics control too, but its transparent flag is off; having the
    // extension is not enough to make a frame transparent.
    EXPECT_FALSE(second->Transparent());

    // Our copy describes the same: the dumps agree line by line (blocks, tables, pixels).
    const std::string ours = folder.File("ours.gif");
    image.SaveToFile(ours);
    // Drops the lines that start with # and the "screen colors" line, and joins the rest again.
    // The test for an empty line has to come first, since line[0] is read after it; rfind with
    // position 0 checks the start of the line only.
    const auto withoutComments = [](std::string s) {
        std::istringstream in(s);
        std::string line, out;
        // The colour resolution is ours to choose (the deepest table's); all else must agree.
        while (std::getline(in, line))
            if ((line.empty() || line[0] != '#') && line.rfind("screen colors", 0) != 0) out += line + "\n";
        return out;
    };
    // Both files go through the same tool and filter, so a block lost, changed or moved by our
    // reader or writer shows up as a difference.
    EXPECT_EQ(withoutComments(TextOf(CommandOutput("gifbuild -d " + Quoted(ours)))),
              withoutComments(TextOf(CommandOutput("gifbuild -d " + Quoted(built)))));
}

TEST(GifStream, SignatureMayFollowFourBytesAndIgnoresCaseAndVersion) {
    struct TCase {
        std::vector<uint8_t> lead;
        const char* signature;
        bool loads;
    };
    // Four bytes in front are still accepted, five are not. Case and the three version characters
    // do not matter, but the letters GIF do: GIX89a is refused.
    const std::vector<TCase> cases = {
        {{}, "GIF89a", true},     {{1, 2, 3, 4}, "GIF89a", true}, {{1, 2, 3, 4, 5}, "GIF89a", false},
        {{}, "gif87a", true},     {{}, "GIFxyz", true},           {{}, "GIX89a", false},
    };
    for (const TCase& c : cases) {
        // A copy, because the header and the frame are appended to the lead bytes.
        std::vector<uint8_t> g = c.lead;
        const auto h = Header(c.signature, 2, 1, 0);
        g.insert(g.end(), h.begin(), h.end());
        AppendFrame(g);
        g.push_back(';');
        TGIFImage image;
        // The message is empty when loading throws nothing, so one comparison covers both the
        // accepted and the refused streams.
        const std::string message = GIFMessage([&] { LoadGifBytes(image, g); });
        EXPECT_EQ(message, c.loads ? "" : "Invalid GIF signature") << c.signature << " after " << c.lead.size();
        if (c.loads) {
            EXPECT_EQ(image.Images().Count(), 1);
        }
    }
}

TEST(GifStream, ColourTablesArePaddedToAPowerOfTwo) {
    // 3 grows to 4 and 17 to 32. The ends of the range matter most: a single colour still needs
    // two entries, as the format has no smaller table, and 256 must not grow any further.
    for (auto [count, written] : {std::pair{3, 4}, std::pair{256, 256}, std::pair{1, 2}, std::pair{17, 32}}) {
        TGIFImage image;
        for (int i = 0; i < count; ++i) image.GlobalColorMap().AddColor(RGB(static_cast<uint8_t>(i), 1, 2));
        TMemoryStream s;
        image.GlobalColorMap().SaveToStream(s);
        // Three bytes per entry: 3 colours give 4 * 3 = 12 bytes.
        EXPECT_EQ(s.Size(), written * 3) << count;
        const auto bytes = BytesOf(s);
        // The padding begins after the last real colour and must be black. With 256 colours there
        // is none and the loop does not run.
        for (size_t i = static_cast<size_t>(count) * 3; i < bytes.size(); ++i) EXPECT_EQ(bytes[i], 0);
    }
}

TEST(GifStream, AZeroSizedFrameTakesTheScreenSizeWithAWarning) {
    auto g = Header("GIF89a", 2, 1, 0);
    // Just the width is 0. The frame then takes the screen's 2 x 1, which is also what its pixel
    // data hold.
    AppendFrame(g, 0, 1);
    g.push_back(';');
    TGIFImage image;
    TWarnings warnings;
    // Attached before loading, since the warnings arise while the stream is being read.
    warnings.Attach(image);
    LoadGifBytes(image, g);
    ASSERT_EQ(image.Images().Count(), 1);
    EXPECT_EQ(image.Images().SubImage(0)->Width(), 2);
    EXPECT_EQ(image.Images().SubImage(0)->Height(), 1);
    // The whole list is compared, so a second warning would fail the test as well.
    EXPECT_EQ(warnings.messages, std::vector<std::string>{"Image exceeds Logical Screen size"});
}

TEST(GifStream, ZeroBytesBetweenBlocksAreSkipped) {
    auto g = Header("GIF89a", 2, 1, 0);
    // Zeros are tried in all three places: between header and first frame, between two frames, and
    // before the trailer.
    g.insert(g.end(), {0, 0, 0});
    AppendFrame(g);
    g.insert(g.end(), {0, 0});
    AppendFrame(g);
    g.insert(g.end(), {0, ';'});
    TGIFImage image;
    TWarnings warnings;
    warnings.Attach(image);
    LoadGifBytes(image, g);
    EXPECT_EQ(image.Images().Count(), 2);
    // Skipping is silent: a zero byte must not be reported as an unknown block.
    EXPECT_TRUE(warnings.messages.empty());
}

TEST(GifStream, LongCommentLinesAreSplitIntoSubBlocksOf255) {
    TGIFImage image;
    // The extension needs a frame as its owner. The frame stays outside the image, because the
    // extension is saved and loaded by itself.
    auto frame = std::make_unique<TGIFSubImage>(&image);
    auto comment = std::make_unique<TGIFCommentExtension>(frame.get());
    comment->Text = {std::string(300, 'c')};
    TMemoryStream s;
    comment->SaveToStream(s);
    const auto bytes = BytesOf(s);
    // Two bytes of introducer and label, then a length byte with 255 characters, a length byte
    // with the remaining 45, and the closing zero: 305 bytes.
    ASSERT_EQ(bytes.size(), 2u + 1 + 255 + 1 + 45 + 1);
    EXPECT_EQ(bytes[2], 255);
    // The second length byte follows the first one and its 255 characters, at 2 + 256 = 258.
    EXPECT_EQ(bytes[2 + 256], 45);
    EXPECT_EQ(bytes.back(), 0);
    // Saving left the position at the end, so it has to go back to the start before reading.
    s.SetPosition(0);
    TGIFCommentExtension back(frame.get());
    back.LoadFromStream(s);
    // Reading makes one line of each sub-block, so the 300 characters come back as two lines and
    // are not joined again.
    EXPECT_EQ(back.Text, (std::vector<std::string>{std::string(255, 'c'), std::string(45, 'c')}));
}

TEST(GifStream, ApplicationExtensionsByBlockSize) {
    // Block size 10: ten identifier bytes, the eleventh is 0; the body stays as raw blocks.
    auto g = Header("GIF89a", 2, 1, 0);
    // After the ten identifier bytes comes one sub-block of two bytes, 7 and 8, and then the
    // closing zero.
    g.insert(g.end(), {0x21, 0xFF, 10, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', '1', '2', 2, 7, 8, 0});
    // ANIMEXTS1.0 is a loop extension too and keeps its name.
    g.insert(g.end(), {0x21, 0xFF, 11, 'A', 'N', 'I', 'M', 'E', 'X', 'T', 'S', '1', '.', '0', 3, 1, 9, 0, 0});
    AppendFrame(g);
    g.push_back(';');
    TGIFImage image;
    LoadGifBytes(image, g);
    ASSERT_EQ(image.Images().Count(), 1);
    auto& extensions = image.Images().SubImage(0)->Extensions();
    ASSERT_EQ(extensions.Count(), 2);
    auto* unknown = dynamic_cast<TGIFUnknownAppExtension*>(extensions.Extension(0));
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(std::string(unknown->Identifier.begin(), unknown->Identifier.begin() + 10), "ABCDEFGH12");
    // Identifier has room for eleven bytes; with a block size of 10 the last one is not in the
    // stream and must be 0.
    EXPECT_EQ(unknown->Identifier[10], 0);
    EXPECT_EQ(unknown->Blocks, (std::vector<std::vector<uint8_t>>{{7, 8}}));
    auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(extensions.Extension(1));
    ASSERT_NE(loop, nullptr);
    // The loop's body is 1, 9, 0: a leading 1 and then the count with its low byte first, so 9.
    EXPECT_EQ(loop->Loops, 9);
    TMemoryStream s;
    loop->SaveToStream(s);
    // The name starts after introducer, label and block size, at byte 3, and its eleven characters
    // end before byte 14. Writing the usual NETSCAPE2.0 for every loop would fail here.
    EXPECT_EQ(std::string(s.Memory() + 3, s.Memory() + 14), "ANIMEXTS1.0");

    // A size below 10 is refused.
    auto bad = Header("GIF89a", 2, 1, 0);
    // The nine bytes announced are all there, so it is the size itself that is refused and not a
    // lack of data.
    bad.insert(bad.end(), {0x21, 0xFF, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0});
    AppendFrame(bad);
    bad.push_back(';');
    TGIFImage refused;
    EXPECT_EQ(GIFMessage([&] { LoadGifBytes(refused, bad); }), "Unsupported Application Extension block size");
}

TEST(GifStream, HeaderDeclaresTheGlobalTableSizeNotTheLargestLocalOne) {
    TGIFImage image;
    for (int i = 0; i < 16; ++i) image.GlobalColorMap().AddColor(RGB(static_cast<uint8_t>(i), 0, 0));
    auto frame = std::make_unique<TGIFSubImage>(&image);
    frame->SetWidth(16);
    frame->SetHeight(16);
    frame->AllocatePixels();
    // The local table is larger than the global one on purpose: 256 entries against 16, with each
    // index used once.
    for (int i = 0; i < 256; ++i) {
        frame->ColorMap().AddColor(RGB(0, static_cast<uint8_t>(i), 0));
        frame->Data()[i] = static_cast<uint8_t>(i);
    }
    image.AddFrame(std::move(frame));
    const auto bytes = SaveGifBytes(image);
    // Byte 10 is the flags byte, after six signature and four size bytes. Its low three bits hold
    // 3 for 2 << 3 = 16 entries, and the 7 in the middle stands for 7 + 1 = 8 bits, taken from the
    // deeper local table.
    EXPECT_EQ(bytes[10], 0x80 | (7 << 4) | 3);  // table present, resolution 8 bits, 16 entries
    TGIFImage back;
    LoadGifBytes(back, bytes);
    // If the header declared 256 entries, a reader would take 768 bytes for the table instead of
    // 48 and swallow the start of the frame.
    EXPECT_EQ(back.GlobalColorMap().Count(), 16);
    EXPECT_EQ(back.Images().SubImage(0)->ColorMap().Count(), 256);
}

TEST(GifStream, StreamErrorsAndWarnings) {
    struct TCase {
        const char* what;
        std::vector<uint8_t> tail;  // after a 2 x 1 header without global table
        std::string error;
        std::vector<std::string> warnings;
    };
    std::vector<uint8_t> frame;
    AppendFrame(frame);
    // Faults come in two kinds. An entry with an error text makes loading throw; one with an empty
    // text loads to the end and reports through warnings. The truncated table has 2 of its 6
    // bytes, and the bad loop body starts with 2 where the loops in the other tests have 1.
    const std::vector<TCase> cases = {
        {"truncated table", {0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0x80, 1, 2}, "Premature end of data", {}},
        {"unknown extension", {0x21, 0x77, 0}, "Unknown extension type", {}},
        {"unknown block", {'X'}, "", {"Unknown GIF block type"}},
        {"bad trailer", {0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0x80, 0, 0, 0, 255, 255, 255, 2, 2, 0x44, 0x0A, 0, 'X'}, "",
         {"Unknown GIF block type", "Invalid Image trailer"}},
        {"bad introducer", {0x21, 0xFE, 1, 'a', 0, 'Q', 0, 0, 0, 0, 2, 0, 1, 0, 0x80, 0, 0, 0, 255, 255, 255, 2, 2, 0x44, 0x0A, 0, ';'},
         "", {"Invalid extension introducer"}},
        {"bad loop body", {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 2, 0, 0, 0},
         "Invalid GIF data", {}},
        {"short control extension", {0x21, 0xF9, 4, 1}, "", {"Premature end of data"}},
    };
    for (const TCase& c : cases) {
        auto g = Header("GIF89a", 2, 1, 0);
        g.insert(g.end(), c.tail.begin(), c.tail.end());
        TGIFImage image;
        TWarnings warnings;
        // The warnings go to a list that is new for each case, so none can be carried over from
        // the case before.
        warnings.Attach(image);
        EXPECT_EQ(GIFMessage([&] { LoadGifBytes(image, g); }), c.error) << c.what;
        // Each expected warning has to be among the messages; further ones are allowed, as a
        // single fault can cause several.
        for (const std::string& w : c.warnings)  // NOLINT
            EXPECT_NE(std::find(warnings.messages.begin(), warnings.messages.end(), w), warnings.messages.end()) << c.what;
    }
}

TEST(GifStream, LongApplicationBlocksAreWrittenBackWhole) {
    // A loop identifier in a 13-byte block: read as an unknown extension, and written back
    // with its two extra bytes, so that the file reads the same again.
    auto g = Header("GIF89a", 2, 1, 0);
    // The block is 21 bytes long: three in front, 13 of identifier including the two sevens, a
    // length byte, three bytes of body and the closing zero.
    g.insert(g.end(), {0x21, 0xFF, 13, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 7, 7, 3, 1, 3, 0, 0});
    AppendFrame(g);
    g.push_back(';');
    TGIFImage image;
    LoadGifBytes(image, g);
    ASSERT_EQ(image.Images().Count(), 1);
    // The name alone does not make a loop extension: with a block size of 13 it must be kept as
    // unknown, or the two extra bytes would have no place to stay.
    EXPECT_NE(dynamic_cast<TGIFUnknownAppExtension*>(image.Images().SubImage(0)->Extensions().Extension(0)), nullptr);
    const auto saved = SaveGifBytes(image);
    // Both streams have a 13-byte header and no global table, so the block lies at bytes 13 to 33
    // in each and can be compared directly.
    EXPECT_EQ(std::vector<uint8_t>(saved.begin() + 13, saved.begin() + 34), std::vector<uint8_t>(g.begin() + 13, g.begin() + 34));
    TGIFImage back;
    // If the size byte and the identifier disagreed in the saved file, the reader would lose its
    // place and not find the frame.
    LoadGifBytes(back, saved);
    EXPECT_EQ(back.Images().Count(), 1);
}
