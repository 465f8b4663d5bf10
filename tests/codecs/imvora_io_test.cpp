// The input/output component end to end with the BMP codec: detection, loading and saving
// by file, stream and buffer, the attached targets, the parameters-only reads, progress and
// abort, the resolution fix-ups, plug-in formats through the registry, and the failures:
// unknown and unbuilt formats, refused savers, and saves that must leave an existing file
// alone.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>

#include "codecs/bmp.h"
#include "codec_test_util.h"
#include "imaging/ie_bitmap.h"
#include "io/codec_progress.h"
#include "io/format_detect.h"
#include "io/format_registry.h"
#include "io/imvora_io.h"
#include "io/io_startup.h"
#include "platform/exception.h"
#include "platform/streams.h"
#include "platform/vcl_bitmap.h"
#include "tests/test_tools.h"

namespace {

// A component with counters on its events.
struct TWatchedIO {
    TImvoraIO io;
    int32_t finished = 0;
    std::vector<int32_t> percents;
    TWatchedIO() {
        io.OnFinishWork = [this](TObject*) { ++finished; };
        io.OnProgress = [this](TObject*, int32_t per) { percents.push_back(per); };
    }
};

// A 24-bit BMP file of w x h made by ImageMagick ("convert -size WxH gradient:... BMP3:").
std::string ImageMagickBmp(const TTestFolder& folder, const std::string& name, int w = 31, int h = 17,
                           const std::string& options = "") {
    const std::string file = folder.File(name);
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    zt_test::RunRequired("convert -size " + size + " gradient:yellow-purple -swirl 90 -alpha off " + options +
                           " BMP3:" + Quoted(file));
    return file;
}

std::vector<uint8_t> Bmp24(int32_t w, int32_t h, int32_t ppmX = 0, int32_t ppmY = 0) {
    TBmpSpec s;
    s.width = w;
    s.height = h;
    s.ppmX = ppmX;
    s.ppmY = ppmY;
    const int64_t row = (3 * w + 3) / 4 * 4;
    for (int32_t y = 0; y < h; ++y)
        for (int64_t i = 0; i < row; ++i) s.pixels.push_back(uint8_t(i * 7 + y));
    return MakeBmp(s);
}

std::vector<uint8_t> Padded(std::vector<uint8_t> v, size_t n) {
    v.resize(n, 0);
    return v;
}

TEST(ImvoraIO, LoadFromFileDetectsTheContentWhateverTheName) {
    TTestFolder folder;
    const std::string file = ImageMagickBmp(folder, "photo.jpg");
    TWatchedIO w;
    w.io.SetAborting(true);
    w.io.LoadFromFile(file);
    EXPECT_FALSE(w.io.Aborting());
    EXPECT_EQ(w.io.Params().FILETYPE, ioBMP);
    EXPECT_EQ(w.io.Params().FILENAME, file);
    EXPECT_EQ(w.io.Params().WIDTH, 31);
    EXPECT_EQ(w.io.IEBitmap()->PixelFormat(), ie24RGB);
    EXPECT_TRUE(SamePixels(PictureOf(*w.io.IEBitmap()), ImageMagickDecode(file)));
    EXPECT_EQ(w.finished, 1);
    ASSERT_FALSE(w.percents.empty());
    EXPECT_EQ(w.percents.back(), 100);
    for (size_t i = 0; i + 1 < w.percents.size(); ++i) EXPECT_LT(w.percents[i], 100);
}

TEST(ImvoraIO, SaveToFileWritesABmpThatImageMagickReads) {
    TTestFolder folder;
    TImvoraIO in;
    in.LoadFromFile(ImageMagickBmp(folder, "in.bmp"));
    ASSERT_FALSE(in.Aborting());
    const std::string out = folder.File("out.BMP");
    TImvoraIO io;
    io.SetAttachedIEBitmap(in.IEBitmap());
    io.SaveToFile(out);
    EXPECT_FALSE(io.Aborting());
    EXPECT_EQ(io.Params().FILETYPE, ioBMP);
    EXPECT_EQ(io.Params().FILENAME, out);
    EXPECT_TRUE(SamePixels(ImageMagickDecode(out), PictureOf(*in.IEBitmap())));
    EXPECT_EQ(folder.Names().size(), 2u) << "no file left beside the saved one";
}

TEST(ImvoraIO, SavingReplacesAnExistingFileKeepingItsPermissions) {
    TTestFolder folder;
    const std::string out = folder.File("keep.bmp");
    WriteFileBytes(out, {1, 2, 3});
    ::chmod(out.c_str(), 0640);
    TImvoraIO io;
    const auto bytes = Bmp24(5, 4);
    io.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()), ioBMP);
    ASSERT_FALSE(io.Aborting());
    io.SaveToFile(out);
    EXPECT_FALSE(io.Aborting());
    EXPECT_EQ(ReadFileBytes(out)[0], 'B');
    struct stat st {};
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(folder.Names().size(), 1u);
}

TEST(ImvoraIO, AFailedSaveLeavesTheExistingFileUntouched) {
    TTestFolder folder;
    const std::string out = folder.File("precious.bmp");
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    TImvoraIO io;
    const auto bytes = Bmp24(20, 30);
    io.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()), ioBMP);

    // The writer refuses a header version it does not know.
    WriteFileBytes(out, old);
    io.Params().BMP_VERSION = 9;
    io.SaveToFile(out);
    EXPECT_TRUE(io.Aborting());
    EXPECT_EQ(ReadFileBytes(out), old);

    // The user stops the save half-way through the rows.
    io.Params().BMP_VERSION = 1;
    io.OnProgress = [&io](TObject*, int32_t per) {
        if (per >= 50 && per < 100) io.SetAborting(true);
    };
    io.SaveToFile(out);
    EXPECT_TRUE(io.Aborting());
    EXPECT_EQ(ReadFileBytes(out), old);

    // A save that cannot even start.
    EXPECT_THROW(io.SaveToFile(folder.File("no-such-folder/x.bmp")), EInOutError);
    EXPECT_TRUE(io.Aborting());
    EXPECT_EQ(folder.Names().size(), 1u) << "no partial file is left behind";
}

// Whatever raised during a save, Aborting says the save failed, the error names what
// failed, the old file keeps its bytes and no new file is left beside it.
TEST(ImvoraIO, FailedSavesSetAbortingAndNameWhatFailed) {
    struct Case {
        const char* what;
        const char* name;
        bool oldFile;
        std::function<void(TImvoraIO&, const std::string&)> prepare;
        std::string message;  // the start of the error's text; the target's name follows
    };
    const Case cases[] = {
        {"read-only target", "locked.bmp", true,
         [](TImvoraIO&, const std::string& target) { ::chmod(target.c_str(), 0444); }, "Cannot create file"},
        {"replacement refused at the end", "late.bmp", false,
         [](TImvoraIO& io, const std::string& target) {
             // The target turns into a folder that is not empty while the picture is written.
             io.OnProgress = [target](TObject*, int32_t) {
                 std::filesystem::create_directories(target + "/inside");
             };
         },
         "Cannot replace file"},
        {"picture of 0 x 0 as PNG", "empty.png", true,
         [](TImvoraIO& io, const std::string&) { io.IEBitmap()->FreeImage(true); }, "Error on creating PNG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTestFolder folder;
        const std::string target = folder.File(c.name);
        const std::vector<uint8_t> old = {'o', 'l', 'd'};
        if (c.oldFile) WriteFileBytes(target, old);
        TImvoraIO io;
        const auto bytes = Bmp24(20, 30);
        io.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()), ioBMP);
        ASSERT_FALSE(io.Aborting());
        c.prepare(io, target);
        std::string message;
        try {
            io.SaveToFile(target);
        } catch (const Exception& e) {
            message = e.Message();
        }
        EXPECT_EQ(message.rfind(c.message, 0), 0U) << message;
        EXPECT_TRUE(io.Aborting());
        if (c.oldFile) {
            EXPECT_EQ(ReadFileBytes(target), old);
        }
        for (const std::string& name : folder.Names()) EXPECT_EQ(name.find(".part"), std::string::npos) << name;
    }
}

// A FIFO without a writer would block every open for ever: it is refused at once, in every
// mode, with the reason.
TEST(ImvoraIO, SpecialFilesAreRefusedInEveryMode) {
    TTestFolder folder;
    const std::string fifo = folder.File("pipe.bmp");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    TImvoraIO io;
    const std::string reason = "Cannot open file \"" + fifo + "\". Not a regular file";
    for (const auto& load : std::vector<std::function<void()>>{[&] { io.LoadFromFile(fifo); },
                                                              [&] { io.LoadFromFileFormat(fifo, ioBMP); },
                                                              [&] { io.LoadBmpFromFile(fifo); }}) {
        io.SetAborting(false);
        try {
            load();
            ADD_FAILURE() << "loaded";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.Message(), reason);
        }
        EXPECT_TRUE(io.Aborting());
    }
    io.SetAborting(false);
    io.ReadParamsFromFile(fifo);
    EXPECT_TRUE(io.Aborting());
    EXPECT_EQ(io.Params().FILETYPE, ioUnknown);
    EXPECT_EQ(DetectFileFormat(fifo, false), ioUnknown);
    EXPECT_EQ(CountGifImages(fifo), 0);
}

// A file that cannot be a picture sets Aborting whatever the mode, an empty one as a
// missing one.
TEST(ImvoraIO, ParameterReadsOfFilesThatHoldNoPictureSetAborting) {
    TTestFolder folder;
    WriteFileBytes(folder.File("empty.bmp"), {});
    WriteFileBytes(folder.File("notes.bmp"), {'h', 'e', 'l', 'l', 'o'});
    for (const char* name : {"empty.bmp", "notes.bmp", "missing.bmp"}) {
        SCOPED_TRACE(name);
        TImvoraIO io;
        io.ReadParamsFromFile(folder.File(name));
        EXPECT_TRUE(io.Aborting());
        EXPECT_EQ(io.Params().FILETYPE, ioUnknown);
        io.SetAborting(false);
        io.ReadParamsFromFileFormat(folder.File(name), ioUnknown);
        EXPECT_TRUE(io.Aborting());
    }
    TMemoryStream empty;
    TImvoraIO io;
    io.ReadParamsFromStream(empty);
    EXPECT_TRUE(io.Aborting());
    EXPECT_EQ(io.Params().FILETYPE, ioUnknown);
}

TEST(ImvoraIO, ExtensionsWithoutASaverAreRefusedWithoutAFile) {
    TTestFolder folder;
    TWatchedIO w;
    const auto bytes = Bmp24(4, 4);
    w.io.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()), ioBMP);
    ASSERT_FALSE(w.io.Aborting());
    // Listed by the registry for a built-in format but served by no saver; a format whose
    // codec is not part of the program; a format that cannot be written; an unknown one.
    for (const char* name : {"a.xif", "a.pix", "a.iev", "a.lyr", "a.all", "a.cur", "a.dcm", "a.xyz"}) {
        w.io.SetAborting(false);
        w.finished = 0;
        w.io.SaveToFile(folder.File(name));
        EXPECT_TRUE(w.io.Aborting()) << name;
        EXPECT_EQ(w.finished, 0) << name;
    }
    EXPECT_TRUE(folder.Names().empty());
    w.io.SetAborting(false);
    w.io.SaveToFile("");
    EXPECT_FALSE(w.io.Aborting()) << "no name: nothing happens";
}

TEST(ImvoraIO, LoadFailures) {
    TTestFolder folder;
    TWatchedIO w;
    const auto bytes = Bmp24(6, 5);
    w.io.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()), ioBMP);
    const TRgbaPicture before = PictureOf(*w.io.IEBitmap());

    // A missing file with a known extension: the open error reaches the caller.
    w.finished = 0;
    EXPECT_THROW(w.io.LoadFromFile(folder.File("missing.bmp")), EInOutError);
    EXPECT_TRUE(w.io.Aborting());
    EXPECT_EQ(w.finished, 1);

    // Unknown content and an unknown extension.
    w.io.SetAborting(false);
    w.finished = 0;
    const std::string text = folder.File("notes.xyz");
    WriteFileBytes(text, {'h', 'e', 'l', 'l', 'o'});
    w.io.LoadFromFile(text);
    EXPECT_TRUE(w.io.Aborting());
    EXPECT_EQ(w.finished, 1);
    EXPECT_TRUE(SamePixels(PictureOf(*w.io.IEBitmap()), before));

    // An empty file with a known extension: the BMP reader reports the bad file.
    const std::string empty = folder.File("empty.bmp");
    WriteFileBytes(empty, {});
    w.io.SetAborting(false);
    w.io.LoadFromFile(empty);
    EXPECT_TRUE(w.io.Aborting());

    // Formats whose codecs are not part of the program yet fail like unknown ones.
    const std::string gif = folder.File("anim.gif");
    WriteFileBytes(gif, Padded(std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a'}, 40));
    w.io.SetAborting(false);
    w.io.LoadFromFile(gif);
    EXPECT_TRUE(w.io.Aborting());
}

TEST(ImvoraIO, LoadFromStreamReadsFromThePositionAndReportsUnknownContent) {
    const auto picture = Bmp24(9, 7);
    TMemoryStream stream;
    const std::vector<uint8_t> lead(100, 0x33);
    stream.WriteBuffer(lead.data(), 100);
    stream.WriteBuffer(picture.data(), static_cast<int64_t>(picture.size()));
    stream.WriteBuffer(lead.data(), 50);
    stream.SetPosition(100);
    TImvoraIO io;
    io.SetAborting(true);
    io.LoadFromStream(stream);
    EXPECT_FALSE(io.Aborting());
    EXPECT_EQ(io.Params().FILETYPE, ioBMP);
    EXPECT_TRUE(io.Params().FILENAME.empty());
    TImvoraIO alone;
    alone.LoadFromBuffer(picture.data(), static_cast<int64_t>(picture.size()), 0);
    EXPECT_TRUE(SamePixels(PictureOf(*io.IEBitmap()), PictureOf(*alone.IEBitmap())));

    // Unknown content loads nothing, and says so.
    stream.SetPosition(0);
    io.SetAborting(false);
    io.LoadFromStream(stream);
    EXPECT_TRUE(io.Aborting());
    EXPECT_EQ(io.IEBitmap()->Width(), 9) << "the picture stays";
    EXPECT_EQ(stream.Position(), 0);

    // A PNG signature without a picture behind it: detected, but not read.
    const std::vector<uint8_t> png = Padded({0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}, 30);
    io.SetAborting(false);
    io.LoadFromBuffer(png.data(), 30, 0);
    EXPECT_TRUE(io.Aborting());
}

TEST(ImvoraIO, ReadParamsFromFileLeavesThePictureAlone) {
    TTestFolder folder;
    const std::string file = ImageMagickBmp(folder, "big.bmp", 40, 21);
    TImvoraIO io;
    const auto bytes = Bmp24(3, 2);
    io.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()), ioBMP);
    io.ReadParamsFromFile(file);
    EXPECT_EQ(io.Params().FILETYPE, ioBMP);
    EXPECT_EQ(io.Params().FILENAME, file);
    EXPECT_EQ(io.Params().WIDTH, 40);
    EXPECT_EQ(io.Params().HEIGHT, 21);
    EXPECT_EQ(io.Params().BITSPERSAMPLE, 8);
    EXPECT_EQ(io.Params().SAMPLESPERPIXEL, 3);
    EXPECT_EQ(io.IEBitmap()->Width(), 3);

    // Content and extension that disagree, and a missing file: FILETYPE 0, no exception.
    const std::string renamed = folder.File("big.png");
    std::filesystem::copy_file(file, renamed);
    io.ReadParamsFromFile(renamed);
    EXPECT_EQ(io.Params().FILETYPE, ioUnknown);
    EXPECT_EQ(io.Params().FILENAME, renamed);
    EXPECT_NO_THROW(io.ReadParamsFromFile(folder.File("gone.bmp")));
    EXPECT_EQ(io.Params().FILETYPE, ioUnknown);
}

// The header fields that a DCX page table or an icon count sit in mean something else in
// another format: its file has no DCX pages and no icon images.
TEST(ImvoraIO, DcxAndIconCountsOfOtherFormatsAreZero) {
    TTestFolder folder;
    const std::string tiff = folder.File("pages.tif"), png = folder.File("p.png");
    zt_test::RunRequired("convert -size 40x30 xc:red xc:green xc:blue " + Quoted(tiff));
    zt_test::RunRequired("convert -size 40x30 xc:red " + Quoted(png));
    for (const std::string& file : {tiff, png, ImageMagickBmp(folder, "p.bmp", 40, 30)}) {
        EXPECT_EQ(CountDcxImages(file), 0) << file;
        EXPECT_EQ(CountIcoImages(file), 0) << file;
    }
}

// A WBMP has no signature; its parameters are read as its load reads it, by the extension.
TEST(ImvoraIO, ReadParamsFromFileReadsAWbmp) {
    TTestFolder folder;
    const std::string wbmp = folder.File("w.wbmp");
    const std::string pbm = folder.File("w.pbm");
    zt_test::RunRequired("convert -size 37x11 pattern:checkerboard -monochrome " + Quoted(pbm));
    WriteFileBytes(wbmp, CommandOutput("pbmtowbmp " + Quoted(pbm)));
    TImvoraIO io;
    io.ReadParamsFromFile(wbmp);
    EXPECT_EQ(io.Params().FILETYPE, ioWBMP);
    EXPECT_EQ(io.Params().WIDTH, 37);
    EXPECT_EQ(io.Params().HEIGHT, 11);
    io.LoadFromFile(wbmp);
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(io.IEBitmap()->Width(), 37);
}

TEST(ImvoraIO, ReadParamsFromStreamDetectsAtThePositionAndLeavesThePictureAlone) {
    TBmpSpec s;
    s.width = 7;
    s.height = 5;
    s.bits = 4;
    s.colorsUsed = 3;
    s.table = Table4({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    s.pixels.assign(20, 0x12);
    const auto picture = MakeBmp(s);
    TMemoryStream stream;
    const std::vector<uint8_t> lead(60, 0x33);
    stream.WriteBuffer(lead.data(), 60);
    stream.WriteBuffer(picture.data(), static_cast<int64_t>(picture.size()));

    TWatchedIO w;
    const auto small = Bmp24(3, 2);
    w.io.LoadFromBuffer(small.data(), static_cast<int64_t>(small.size()), ioBMP);
    w.finished = 0;
    w.io.Params().FILENAME = "kept.bmp";
    stream.SetPosition(60);
    w.io.ReadParamsFromStream(stream);
    EXPECT_FALSE(w.io.Aborting());
    EXPECT_EQ(w.io.Params().FILETYPE, ioBMP);
    EXPECT_EQ(w.io.Params().FILENAME, "kept.bmp") << "a stream has no name to give";
    EXPECT_EQ(w.io.Params().WIDTH, 7);
    EXPECT_EQ(w.io.Params().HEIGHT, 5);
    EXPECT_EQ(w.io.Params().BITSPERSAMPLE, 4);
    EXPECT_EQ(w.io.Params().COLORMAPCOUNT(), 3);
    EXPECT_EQ(w.io.IEBitmap()->Width(), 3) << "the picture stays";
    EXPECT_EQ(w.finished, 1);

    // Unknown content, and content that is not of the format asked for: FILETYPE 0.
    stream.SetPosition(0);
    w.io.ReadParamsFromStream(stream);
    EXPECT_EQ(w.io.Params().FILETYPE, ioUnknown);
    stream.SetPosition(60);
    w.io.ReadParamsFromStreamFormat(stream, ioPNG);
    EXPECT_EQ(w.io.Params().FILETYPE, ioUnknown);
    EXPECT_TRUE(w.io.Aborting());
    stream.SetPosition(60);
    w.io.ReadParamsFromStreamFormat(stream, ioBMP);
    EXPECT_EQ(w.io.Params().FILETYPE, ioBMP);
    EXPECT_FALSE(w.io.Aborting());
}

TEST(ImvoraIO, ExifThumbnailIsRebuiltFromTheTarget) {
    const auto bytes = Bmp24(320, 200);
    TImvoraIO io;
    io.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()), ioBMP);
    io.Params().RebuildEXIFThumbnail();
    ASSERT_TRUE(io.Params().EXIF_THUMBNAIL);
    EXPECT_EQ(io.Params().EXIF_THUMBNAIL->Width(), 160);
    EXPECT_EQ(io.Params().EXIF_THUMBNAIL->Height(), 100);

    // From a caller's picture once one is attached.
    TIEBitmap mine(400, 100, ie24RGB);
    io.SetAttachedIEBitmap(&mine);
    io.Params().RebuildEXIFThumbnail();
    EXPECT_EQ(io.Params().EXIF_THUMBNAIL->Height(), 40);
    EXPECT_EQ(mine.Width(), 400);
}

TEST(ImvoraIO, LoadsIntoAndSavesFromAnAttachedVclBitmap) {
    TTestFolder folder;
    const std::string file = ImageMagickBmp(folder, "vcl.bmp", 12, 9);
    TBitmap vcl;
    int32_t changes = 0;
    vcl.OnChange = [&](TObject*) { ++changes; };
    TImvoraIO io;
    io.SetAttachedBitmap(&vcl);
    io.LoadFromFile(file);
    EXPECT_FALSE(io.Aborting());
    EXPECT_EQ(vcl.Width(), 12);
    EXPECT_EQ(vcl.Height(), 9);
    EXPECT_EQ(vcl.PixelFormat(), pf24bit);
    EXPECT_GT(changes, 0);
    const TRgbaPicture reference = ImageMagickDecode(file);
    EXPECT_EQ(vcl.ScanLine(0)[2], reference.rgba[0]) << "top-left red";
    EXPECT_EQ(io.GetTBitmap(), &vcl);

    // A change made to the bitmap by its owner is seen by the next save.
    vcl.ScanLine(0)[0] = 0x42;
    const std::string out = folder.File("vcl-out.bmp");
    io.SaveToFile(out);
    EXPECT_FALSE(io.Aborting());
    EXPECT_EQ(ImageMagickDecode(out).rgba[2], 0x42);

    // A palette picture kept as such lands in an 8-bit VCL bitmap with its colours.
    TBmpSpec s;
    s.width = 2;
    s.bits = 8;
    s.colorsUsed = 2;
    s.table = Table4({{1, 2, 3}, {200, 100, 50}});
    s.pixels = {1, 0, 0, 0};
    const auto bytes = MakeBmp(s);
    io.Params().ISNATIVEPIXELFORMAT = true;
    io.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()), ioBMP);
    EXPECT_FALSE(io.Aborting());
    EXPECT_EQ(vcl.PixelFormat(), pf8bit);
    EXPECT_EQ(vcl.ScanLine(0)[0], 1);
    EXPECT_EQ(vcl.PaletteEntry(1), (TPaletteEntry{200, 100, 50, 0}));
}

TEST(ImvoraIO, CallerPictureAndDetachedTarget) {
    const auto bytes = Bmp24(8, 3);
    TIEBitmap mine;
    TImvoraIO io;
    io.SetAttachedIEBitmap(&mine);
    io.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()), ioBMP);
    EXPECT_EQ(mine.Width(), 8);
    EXPECT_FALSE(io.OwnsIEBitmap());

    TWatchedIO w;
    w.io.SetAttachedIEBitmap(nullptr);
    w.io.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()), ioBMP);
    EXPECT_EQ(w.io.IEBitmap(), nullptr);
    w.io.LoadFromFileByExtension("x.bmp");
    EXPECT_EQ(w.finished, 1) << "only the stream load, which found no target, finished";
    EXPECT_TRUE(w.io.SetAttachedImvora(nullptr));
    ASSERT_NE(w.io.IEBitmap(), nullptr);
    EXPECT_TRUE(w.io.OwnsIEBitmap());
}

TEST(ImvoraIO, ResolutionFixUps) {
    TImvoraIO io;
    auto bytes = Bmp24(4, 4, 0, 0);
    io.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()), ioBMP);
    EXPECT_EQ(io.Params().DPIX(), DefaultDpiX);
    EXPECT_EQ(io.Params().DPIY(), DefaultDpiY);
    bytes = Bmp24(4, 4, 39, -5000);  // 1 and a negative dpi: both below 2
    io.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()), ioBMP);
    EXPECT_EQ(io.Params().DPIX(), DefaultDpiX);
    EXPECT_EQ(io.Params().DPIY(), DefaultDpiY);

    // 200 x 100 dpi (7874 and 3937 pixels per metre).
    struct TCase {
        int32_t w, h, expectedW, expectedH, expectedDpi;
    };
    for (const TCase c : {TCase{100, 40, 100, 80, 200}, TCase{40, 100, 20, 100, 100}}) {
        for (bool filtered : {false, true}) {
            TImvoraIO adjust;
            adjust.SetAutoAdjustDPI(true);
            adjust.SetFilteredAdjustDPI(filtered);
            bytes = Bmp24(c.w, c.h, 7874, 3937);
            adjust.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()), ioBMP);
            EXPECT_FALSE(adjust.Aborting());
            EXPECT_EQ(adjust.IEBitmap()->Width(), c.expectedW);
            EXPECT_EQ(adjust.IEBitmap()->Height(), c.expectedH);
            EXPECT_EQ(adjust.Params().WIDTH, c.expectedW);
            EXPECT_EQ(adjust.Params().HEIGHT, c.expectedH);
            EXPECT_EQ(adjust.Params().DPIX(), c.expectedDpi);
            EXPECT_EQ(adjust.Params().DPIY(), c.expectedDpi);
        }
    }
    // A forged resolution (2 by 24576 dpi) would stretch 64 x 64 pixels to 50 megapixels,
    // more than the loaded picture could describe: the picture stays as it was.
    TImvoraIO forged;
    forged.SetAutoAdjustDPI(true);
    bytes = Bmp24(64, 64, 79, 967559);
    forged.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()), ioBMP);
    EXPECT_FALSE(forged.Aborting());
    EXPECT_EQ(forged.Params().DPIY(), 24576);
    EXPECT_EQ(forged.IEBitmap()->Width(), 64);
    EXPECT_EQ(forged.IEBitmap()->Height(), 64);
}

TEST(ImvoraIO, ResolutionAdjustmentStretchesTheAlphaChannelToo) {
    // 4 x 2 at 200 x 100 dpi, alpha 10, 20, 30, 40 by column: 4 x 4 at 200 dpi.
    TBmpSpec s;
    s.width = 4;
    s.height = 2;
    s.bits = 32;
    s.ppmX = 7874;
    s.ppmY = 3937;
    for (int32_t y = 0; y < 2; ++y)
        for (uint8_t x = 0; x < 4; ++x) s.pixels.insert(s.pixels.end(), {x, 1, 2, uint8_t(10 * (x + 1))});
    const auto bytes = MakeBmp(s);
    TImvoraIO io;
    io.Params().BMP_HANDLETRANSPARENCY = true;
    io.SetAutoAdjustDPI(true);
    io.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()), ioBMP);
    ASSERT_EQ(io.IEBitmap()->Height(), 4);
    ASSERT_TRUE(io.IEBitmap()->HasAlphaChannel());
    EXPECT_EQ(io.IEBitmap()->GetAlphaChannel()->Height(), 4);
    EXPECT_EQ(io.IEBitmap()->GetAlphaPixel(0, 3), 10);
    EXPECT_EQ(io.IEBitmap()->GetAlphaPixel(3, 0), 40);

    // The same rule on a given picture: a new one, or the picture itself when nothing is to be done.
    TIEBitmap picture(100, 40, ie24RGB);
    TIOParamsVals params;
    params.WIDTH = 100;
    params.HEIGHT = 40;
    params.SetDpiX(200);
    params.SetDpiY(100);
    std::unique_ptr<TIEBitmap> adjusted(TImvoraIO::AdjustDpiOfBitmap(&picture, params, false));
    ASSERT_NE(adjusted.get(), &picture);
    EXPECT_EQ(adjusted->Height(), 80);
    EXPECT_EQ(params.HEIGHT, 80);
    EXPECT_EQ(params.DPIY(), 200);
    EXPECT_EQ(picture.Height(), 40);
    EXPECT_EQ(TImvoraIO::AdjustDpiOfBitmap(&picture, params, true), &picture);
}

TEST(ImvoraIO, AssignParamsCopiesFromAComponentOrARecord) {
    TImvoraIO source;
    source.Params().BMP_VERSION = 3;
    TImvoraIO io;
    io.AssignParams(&source);
    EXPECT_EQ(io.Params().BMP_VERSION, 3);
    TIOParamsVals record;
    record.BMP_COMPRESSION = 1;
    io.AssignParams(&record);
    EXPECT_EQ(io.Params().BMP_COMPRESSION, 1);
    EXPECT_EQ(io.Params().BMP_VERSION, 1) << "a whole copy";
    TObject other;
    io.AssignParams(&other);
    EXPECT_EQ(io.Params().BMP_COMPRESSION, 1);
}

TEST(ImvoraIO, AlphaOfThirtyTwoBitFilesFollowsHandleTransparency) {
    TTestFolder folder;
    const std::string file = folder.File("alpha.bmp");
    ASSERT_TRUE(RunCommand("convert -size 10x6 gradient:red-blue -alpha set -channel A -fx 'i/w' +channel BMP:" +
                           Quoted(file)));
    TImvoraIO io;
    io.LoadFromFile(file);
    EXPECT_FALSE(io.IEBitmap()->HasAlphaChannel());
    io.Params().BMP_HANDLETRANSPARENCY = true;
    io.LoadFromFile(file);
    ASSERT_TRUE(io.IEBitmap()->HasAlphaChannel());
    const TRgbaPicture reference = ImageMagickDecode(file);
    EXPECT_EQ(io.IEBitmap()->GetAlphaPixel(9, 3), reference.rgba[(3 * 10 + 9) * 4 + 3]);

    // Saved with transparency, the alpha comes back.
    const std::string out = folder.File("alpha-out.bmp");
    io.SaveToFile(out);
    EXPECT_TRUE(SamePixels(ImageMagickDecode(out), reference));
}

TEST(ImvoraIO, AProgressHandlerStopsTheLoad) {
    TImvoraIO io;
    int32_t finished = 0;
    io.OnFinishWork = [&](TObject*) { ++finished; };
    io.OnProgress = [&io](TObject*, int32_t per) {
        if (per >= 20 && per < 100) io.SetAborting(true);
    };
    const auto bytes = Bmp24(3, 50);
    io.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()), ioBMP);
    EXPECT_TRUE(io.Aborting());
    EXPECT_EQ(finished, 1);
}

// ---- plug-in formats through the registry ----

std::atomic<int32_t> gPlugInReads{0};

class PlugInFormat : public ::testing::Test {
protected:
    static constexpr int32_t kId = ioPlugins + 11;
    void SetUp() override {
        auto info = std::make_unique<TIEFileFormatInfo>();
        info->FileType = kId;
        info->FullName = "Test plug-in";
        info->Extensions = "ZZP";
        // A 2 x 1 picture in a one-line text format: "ZZP" and the six bytes of two pixels.
        info->TryRoutine = [](TStream& s, int32_t) {
            char b[3] = {};
            return s.Read(b, 3) == 3 && b[0] == 'Z' && b[1] == 'Z' && b[2] == 'P';
        };
        info->ReadRoutine = [](TStream& s, TIEBitmap& bitmap, TIOParamsVals& params, TCodecProgress& progress, bool) {
            ++gPlugInReads;
            uint8_t b[9];
            if (s.Read(b, 9) != 9) {
                progress.Abort();
                return;
            }
            if (b[3] == 'X') throw Exception("plug-in failure");
            bitmap.Allocate(2, 1, ie24RGB);
            std::memcpy(bitmap.GetScanline(0), b + 3, 6);
            params.WIDTH = 2;
            params.HEIGHT = 1;
        };
        info->WriteRoutine = [](TStream& s, TIEBitmap& bitmap, TIOParamsVals&, TCodecProgress& progress) {
            if (bitmap.Width() > 100) throw Exception("too wide for the plug-in");
            s.WriteBuffer("ZZP", 3);
            if (bitmap.Width() > 50) progress.Abort();
            s.WriteBuffer(bitmap.GetScanline(0), 6);
        };
        RegisterFileFormat(std::move(info));
    }
    void TearDown() override { UnregisterFileFormat(kId); }
    TTestFolder fFolder;
};

TEST_F(PlugInFormat, LoadsAndSavesThroughTheRegistryRoutines) {
    const std::string file = fFolder.File("pic.zzp");
    WriteFileBytes(file, {'Z', 'Z', 'P', 1, 2, 3, 4, 5, 6});
    TImvoraIO io;
    io.LoadFromFile(file);
    EXPECT_FALSE(io.Aborting());
    EXPECT_EQ(io.Params().FILETYPE, kId);
    EXPECT_EQ(io.IEBitmap()->GetPixel24(1, 0), (TBGRTriple{4, 5, 6}));
    EXPECT_EQ(io.Params().DPIX(), DefaultDpiX);

    const std::string copy = fFolder.File("copy.zzp");
    io.SaveToFile(copy);
    EXPECT_FALSE(io.Aborting());
    EXPECT_EQ(ReadFileBytes(copy), ReadFileBytes(file));

    // Detected from the content in a stream.
    TMemoryStream stream;
    stream.WriteBuffer("ZZP\7\7\7\7\7\7", 9);
    stream.SetPosition(0);
    io.LoadFromStream(stream);
    EXPECT_FALSE(io.Aborting());
    EXPECT_EQ(io.IEBitmap()->GetPixel24(0, 0), (TBGRTriple{7, 7, 7}));
}

TEST_F(PlugInFormat, FailuresOfThePlugIn) {
    const std::string bad = fFolder.File("bad.zzp");
    WriteFileBytes(bad, {'Z', 'Z', 'P', 'X', 0, 0, 0, 0, 0});
    TImvoraIO io;
    // By extension a failing plug-in reads as a bad file; by detected format its error passes.
    io.LoadFromFileByExtension(bad);
    EXPECT_TRUE(io.Aborting());
    EXPECT_THROW(io.LoadFromFile(bad), Exception);

    // A plug-in writer that aborts or raises leaves no file.
    const std::string out = fFolder.File("out.zzp");
    io.IEBitmap()->Allocate(60, 1, ie24RGB);
    io.SaveToFile(out);
    EXPECT_TRUE(io.Aborting());
    io.IEBitmap()->Allocate(120, 1, ie24RGB);
    EXPECT_THROW(io.SaveToFile(out), Exception);
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(fFolder.Names().size(), 1u);
}

TEST(ImvoraIO, AFormatNobodyServesLoadsNothingAndSaysSo) {
    // Camera RAW after the editor removed the built-in entry, with no plug-in to claim it.
    auto saved = std::make_unique<TIEFileFormatInfo>(*FindFileFormatInfo(ioRAW));
    UnregisterFileFormat(ioRAW);
    TWatchedIO w;
    w.io.LoadFromFileFormat("whatever.nef", ioRAW);
    EXPECT_TRUE(w.io.Aborting());
    EXPECT_EQ(w.finished, 0);
    RegisterFileFormat(std::move(saved));
}

TEST(ImvoraIO, SaveToStreamFormat) {
    TImvoraIO io;
    const auto bytes = Bmp24(5, 5);
    io.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()), ioBMP);
    TMemoryStream stream;
    io.SaveToStreamFormat(stream, ioBMP);
    EXPECT_FALSE(io.Aborting());
    EXPECT_EQ(io.Params().FILETYPE, ioBMP);
    EXPECT_GT(stream.Size(), 54);
    // Placeholder writers of built-in entries and formats without a saver write nothing.
    for (int32_t id : {int32_t{ioBMPRAW}, int32_t{ioIEV}, int32_t{ioCUR}, int32_t{999}}) {
        TMemoryStream other;
        io.SetAborting(false);
        io.SaveToStreamFormat(other, id);
        EXPECT_TRUE(io.Aborting()) << id;
        EXPECT_EQ(other.Size(), 0) << id;
    }
}

TEST(ImvoraIO, SavingAPalettePictureKeepsItsFormat) {
    TImvoraIO io;
    io.Params().ISNATIVEPIXELFORMAT = true;
    TBmpSpec s;
    s.width = 3;
    s.bits = 8;
    s.colorsUsed = 3;
    s.table = Table4({{10, 0, 0}, {0, 20, 0}, {0, 0, 30}});
    s.pixels = {2, 1, 0, 0};
    const auto bytes = MakeBmp(s);
    io.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()), ioBMP);
    ASSERT_EQ(io.IEBitmap()->PixelFormat(), ie8p);
    TMemoryStream stream;
    io.SaveToStreamFormat(stream, ioBMP);
    EXPECT_EQ(io.IEBitmap()->PixelFormat(), ie8p);
    TImvoraIO back;
    stream.SetPosition(0);
    back.LoadFromStream(stream);
    EXPECT_EQ(back.IEBitmap()->GetPixel24(0, 0), (TBGRTriple{30, 0, 0}));
}

}  // namespace

namespace {

// Files that took more than ten seconds each under the sanitizers on a loaded machine: each
// is now read, or refused by the size check, in a moment. How long they take without the
// sanitizers is in the slow-inputs benchmark.
TEST(ImvoraIO, InputsThatWereSlowAreReadOrRefusedByTheirSizes) {
    struct Case {
        const char* file;
        int32_t index;  // the frame or page asked for; -1 composes every frame of a GIF
        bool read;
        int32_t width, height;
    };
    const Case cases[] = {
        {"bmp-slow.bin", 0, false, 0, 0},
        {"gif-slow.bin", 0, true, 1, 1},
        // 400 one-pixel frames on a 65535 x 65535 screen: the canvas grows only as far as a
        // picture may without data, the frames' two bytes each painting next to nothing.
        {"gif-slow.bin", -1, true, 7664, 1424},
        // 40 x 10,492,471 fax pixels in 6.7 KB: more rows than the data has bits.
        {"tiff-slow.bin", 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        TImvoraIO io;
        io.Params().SetImageIndex(c.index);
        io.LoadFromFile(std::string(ZT_TEST_DATA_DIR) + "/hardening/" + c.file);
        EXPECT_EQ(!io.Aborting(), c.read) << c.file;
        if (c.read) {
            EXPECT_EQ(io.IEBitmap()->Width(), c.width) << c.file;
            EXPECT_EQ(io.IEBitmap()->Height(), c.height) << c.file;
        }
    }
}

}  // namespace
