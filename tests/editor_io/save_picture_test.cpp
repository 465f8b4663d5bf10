// Saving the composed picture: the proposed name, extension and filter entry, the parameters
// a save starts from, and the write that replaces the target only with a complete file
// carrying the source's EXIF. Files are read back with exiftool, identify and icotool.
#include "io/editor/save_picture.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "io/imvora_io.h"
#include "io/io_params.h"
#include "platform/exception.h"
#include "platform/replacing_file.h"
#include "tests/editor_io/editor_io_test_util.h"
#include "imaging/file_buffer.h"
#include "platform/streams.h"
#include "tests/file_size_limit.h"
#include "tests/scoped_value.h"
#include "tests/small_disk.h"

namespace fs = std::filesystem;
using zt_test::RunRequired;

namespace {

void Picture(TBitmap& bitmap, int32_t width, int32_t height) {
    SolidBitmap(bitmap, width, height, 0, 0, 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = bitmap.ScanLine(y) + 3 * x;
            p[0] = static_cast<uint8_t>(x * 5);
            p[1] = static_cast<uint8_t>(y * 5);
            p[2] = 90;
        }
}

// A JPEG photo with EXIF (Make "Test") at 300 dpi, as a camera would leave it:
// convert -size 64x48 plasma:fractal -density 300 -units PixelsPerInch src.jpg; exiftool -Make=Test src.jpg
std::string CameraJpeg(TTestFolder& folder, const std::string& name) {
    const std::string file = folder.File(name);
    RunRequired("convert -size 64x48 -seed 7 plasma:fractal -density 300 -units PixelsPerInch " + Quoted(file));
    RunRequired("exiftool -q -overwrite_original -Make=Test " + Quoted(file));
    return file;
}

std::string Exif(const std::string& file, const std::string& tags) {
    return CommandText("exiftool -s -s -s " + tags + " " + Quoted(file));
}

std::vector<std::string> FilesIn(const TTestFolder& folder) {
    std::vector<std::string> names = folder.Names();
    std::sort(names.begin(), names.end());
    return names;
}

struct ProposalCase {
    const char* current;
    const char* name;
    int32_t filterIndex;
};

TEST(SavePictureProposal, NameAndFilterEntryFollowTheCurrentFilesExtension) {
    const ProposalCase cases[] = {
        {"/p/a.jpe", "a.jpe", 2},          {"/p/a.JPG", "a.JPG", 2},      {"/p/a.psd", "a.bmp", 1},
        {"newimage", "newimage.bmp", 1},   {"/p/x.zvp", "x.bmp", 1},      {"/p/a.png", "a.png", 4},
        {"/p/a.tiff", "a.tiff", 5},        {"/p/a.targa", "a.targa", 7},  {"/p/a.jpc", "a.jpc", 12},
        {"/p/a.jp2", "a.jp2", 0},          {"/p/a.j2k", "a.j2k", 13},     {"/p/a.ico", "a.ico", 14},
        {"/p/a.pxm", "a.pxm", 0},          {"/p/a.ppm", "a.ppm", 0},      {"/p/a.dib", "a.dib", 1},
        {"/p/a.gif", "a.gif", 3},          {"/p/a.pcx", "a.pcx", 6},      {"/p/a.pdf", "a.pdf", 0},
        {"/p/a.raw.cr2", "a.raw.bmp", 1},  {"/p.d/noext", "noext.bmp", 1}, {"ImportedBMP.bmp", "ImportedBMP.bmp", 1},
    };
    for (const ProposalCase& c : cases) {
        EXPECT_EQ(ProposedSaveFileName(c.current), c.name) << c.current;
        EXPECT_EQ(SaveFilterIndexOfExtension(ProposedSaveExtension(c.current)), c.filterIndex) << c.current;
    }
    EXPECT_EQ(WritableFileExtensions.size(), 28u);
    // Eighteen entries of description and mask: Photoshop and PDF last, after the sixteen
    // whose places the proposed entries name.
    const std::string filter = kSavePictureFilter;
    EXPECT_EQ(std::count(filter.begin(), filter.end(), '|'), 35);
    EXPECT_TRUE(filter.ends_with("|Postscript (PS)|*.ps|Photoshop (PSD)|*.psd|Adobe PDF (PDF)|*.pdf"));
}

TEST(SavePictureProposal, QualityIsNeverBelowNinetyAndIconsFollowTheSize) {
    EXPECT_EQ(ProposedJpegQuality(92), 92);
    EXPECT_EQ(ProposedJpegQuality(40), 90);
    EXPECT_EQ(ProposedJpegQuality(100), 100);
    struct IconCase {
        int32_t w, h, byAverage, written;
    };
    const IconCase cases[] = {{40, 100, 64, 32}, {64, 64, 64, 64}, {63, 64, 32, 32}, {100, 20, 32, 16},
                              {31, 32, 16, 16},  {32, 32, 32, 32}, {1, 1, 16, 16}};
    for (const IconCase& c : cases) {
        EXPECT_EQ(DefaultIconSize(c.w, c.h), (TIOIcoSize{c.byAverage, c.byAverage})) << c.w << "x" << c.h;
        EXPECT_EQ(WrittenIconSize(c.w, c.h), (TIOIcoSize{c.written, c.written})) << c.w << "x" << c.h;
    }
}

TEST(SavePictureParams, DefaultsKeepEachAxisResolutionAndTheRememberedQuality) {
    TImvoraIO io;
    SetDefaultSaveParams(&io, {40, 100, 300, 150, 95});
    EXPECT_EQ(io.Params().DPIX(), 300);
    EXPECT_EQ(io.Params().DPIY(), 150);
    EXPECT_EQ(io.Params().JPEG_QUALITY, 95);
    EXPECT_EQ(io.Params().ICO_SIZES[0], (TIOIcoSize{64, 64}));
    EXPECT_EQ(io.Params().ICO_BITCOUNT[0], 24);
    SetDefaultSaveParams(nullptr, {});  // nothing to fill
}

TEST(SavePictureParams, AReadableSourceGivesItsParametersAndAnUnreadableOneTheDefaults) {
    TTestFolder folder;
    const std::string jpeg = CameraJpeg(folder, "src.jpg");
    const TSavePictureDefaults defaults{64, 48, 72, 96, 97};
    TImvoraIO io;
    SetDefaultSaveParams(&io, defaults);
    ReadSourceFileParams(&io, jpeg, defaults);
    // Reading a JPEG does not set the quality: the engine's 86 stands, not the remembered one.
    EXPECT_EQ(io.Params().JPEG_QUALITY, 86);
    EXPECT_EQ(io.Params().DPIX(), 300);
    EXPECT_TRUE(io.Params().EXIF_HASEXIF);

    const std::string junk = folder.File("junk.jpg");
    WriteFileBytes(junk, std::vector<uint8_t>(100, 7));
    for (const std::string& source : {junk, folder.File("gone.jpg")}) {
        TImvoraIO other;
        SetDefaultSaveParams(&other, defaults);
        ReadSourceFileParams(&other, source, defaults);
        EXPECT_EQ(other.Params().JPEG_QUALITY, 97) << source;
        EXPECT_EQ(other.Params().DPIX(), 72) << source;
        EXPECT_EQ(other.Params().DPIY(), 96) << source;
        EXPECT_FALSE(other.Params().EXIF_HASEXIF) << source;
    }
}

TEST(SavePictureWrite, AJpegFromACameraJpegCarriesItsExifWithTheProgramsSoftwareAndNoProfile) {
    TTestFolder folder;
    const std::string source = CameraJpeg(folder, "src.jpg");
    // The source carries a colour profile too, which must not travel.
    RunRequired("convert " + Quoted(source) + " -profile /usr/share/color/icc/ghostscript/srgb.icc " + Quoted(source));
    RunRequired("exiftool -q -overwrite_original -Make=Test " + Quoted(source));
    ASSERT_NE(CommandText("exiftool -icc_profile -b " + Quoted(source) + " | wc -c"), "0");
    TBitmap composed;
    Picture(composed, 64, 48);
    TPictureSave save(composed, source, {64, 48, 72, 72, 92});
    EXPECT_EQ(save.JpegQuality(), 86);
    const std::string out = folder.File("out.jpg");
    save.Write(out);
    EXPECT_EQ(Exif(out, "-Make -XResolution -YResolution"), "Test\n300\n300");
    // exiftool trims blanks at the end of a value; the bytes keep the text's trailing one.
    EXPECT_EQ(Exif(out, "-Software"), "Zarvo Trelvane v. 6.0.11");
    const std::vector<uint8_t> bytes = ReadFileBytes(out);
    const std::string software("Zarvo Trelvane v. 6.0.11 \0", 26);
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), software.begin(), software.end()), bytes.end());
    EXPECT_EQ(CommandText("identify -format '%Q %x %y %U' " + Quoted(out)), "86 300 300 PixelsPerInch");
    EXPECT_EQ(CommandText("exiftool -icc_profile -b " + Quoted(out) + " | wc -c"), "0");
    EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{"out.jpg", "src.jpg"}));
}

// A camera's EXIF as cameras write it: versions as four undefined bytes, a colour space and
// the components, an interoperability directory, a user comment with its character code,
// 180 dpi and a thumbnail. exiftool finds nothing to warn about in it.
std::string RichCameraJpeg(TTestFolder& folder, const std::string& name) {
    const std::string file = folder.File(name);
    RunRequired("convert -size 64x48 -seed 3 plasma:fractal -density 180 -units PixelsPerInch " + Quoted(file));
    RunRequired("convert " + Quoted(file) + " -resize 16x12 " + Quoted(folder.File("thumb.jpg")));
    RunRequired("exiftool -q -overwrite_original -Make=Test -Model=Cam -Software=Fw -ExifVersion=0231 "
                "-FlashpixVersion=0100 -ColorSpace=sRGB -InteropIndex=R98 -InteropVersion=0100 "
                "'-UserComment=hello there' -ExposureTime=0.01 -FNumber=2.8 -ISO=200 "
                "'-DateTimeOriginal=2024:01:02 03:04:05' '-CreateDate=2024:01:02 03:04:05' "
                "'-ModifyDate=2024:01:02 03:04:05' -ExifImageWidth=64 -ExifImageHeight=48 "
                "'-ComponentsConfiguration#=1 2 3 0' -YCbCrPositioning=Centered -Orientation#=1 "
                "-ResolutionUnit=inches -XResolution=180 -YResolution=180 -FocalLength=35 -MeteringMode#=5 "
                "-ExposureProgram#=2 '-ThumbnailImage<=" + folder.File("thumb.jpg") + "' " + Quoted(file));
    fs::remove(folder.File("thumb.jpg"));
    return file;
}

TEST(SavePictureWrite, AResavedCameraJpegsExifPassesExiftoolsValidationAsTheOriginalDoes) {
    TTestFolder folder;
    const std::string source = RichCameraJpeg(folder, "src.jpg");
    const std::string validate = "exiftool -validate -warning -a -s ";
    ASSERT_EQ(CommandText(validate + Quoted(source)), "Validate                        : OK");
    TBitmap composed;
    Picture(composed, 64, 48);
    TPictureSave save(composed, source, {64, 48, 72, 72, 92});
    const std::string out = folder.File("out.jpg");
    save.Write(out);
    EXPECT_EQ(CommandText(validate + Quoted(out)), "Validate                        : OK");
    EXPECT_EQ(Exif(out, "-XResolution -YResolution -ResolutionUnit -UserComment -ExifVersion -FlashpixVersion "
                        "-ComponentsConfiguration -ExifImageWidth -IFD1:Compression -ThumbnailLength"),
              "180\n180\ninches\nhello there\n0231\n0100\nY, Cb, Cr, -\n64\nJPEG (old-style)\n" +
                  CommandText("exiftool -b -ThumbnailImage " + Quoted(out) + " | wc -c"));
}

TEST(SavePictureWrite, WithoutASourceEachAxisKeepsItsResolutionAndOtherFormatsGetNoExif) {
    TTestFolder folder;
    TBitmap composed;
    Picture(composed, 40, 30);
    {
        TPictureSave save(composed, "newimage", {40, 30, 300, 150, 80});
        EXPECT_EQ(save.JpegQuality(), 90);
        save.Write(folder.File("a.jpg"));
        EXPECT_EQ(CommandText("identify -format '%Q %x %y' " + Quoted(folder.File("a.jpg"))), "90 300 150");
    }
    const std::string source = CameraJpeg(folder, "src.jpg");
    TPictureSave save(composed, source, {40, 30, 72, 72, 92});
    save.Write(folder.File("a.png"));
    RunRequired("pngcheck -q " + Quoted(folder.File("a.png")));
    EXPECT_EQ(Exif(folder.File("a.png"), "-Make -Software"), "");
}

// A source that gives no resolution (no JFIF header, or only an aspect ratio in it) reads as
// 1 dpi; the saved file has the resolution the editor opened it at, axis by axis, and a
// source's own resolution of 2 dpi and more still holds.
TEST(SavePictureWrite, ASourceWithoutAResolutionSavesAtTheEditorsOne) {
    TTestFolder folder;
    TBitmap composed;
    Picture(composed, 40, 30);
    const std::string ppm = folder.File("src.ppm");
    RunRequired("convert -size 40x30 xc:gray " + Quoted(ppm));
    const std::string bare = folder.File("bare.jpg"), aspect = folder.File("aspect.jpg"), two = folder.File("two.jpg");
    RunRequired("vips copy " + Quoted(ppm) + " " + Quoted(bare + "[strip]"));  // no JFIF header at all
    RunRequired("cjpeg -outfile " + Quoted(aspect) + " " + Quoted(ppm));       // JFIF with 1:1, no unit
    RunRequired("convert " + Quoted(ppm) + " -density 2 -units PixelsPerInch " + Quoted(two));
    ASSERT_EQ(CommandText("exiftool -s -s -s -JFIFVersion " + Quoted(bare)), "");
    struct Case {
        std::string source;
        const char* written;
    };
    for (const Case& c : {Case{bare, "300 150"}, Case{aspect, "300 150"}, Case{two, "2 2"}}) {
        SCOPED_TRACE(c.source);
        for (const char* name : {"out.jpg", "out.png", "out.tif"}) {
            TPictureSave save(composed, c.source, {40, 30, 300, 150, 92});
            save.Write(folder.File(name));
            EXPECT_EQ(CommandText("identify -units PixelsPerInch -format '%[fx:round(resolution.x)] %[fx:round(resolution.y)]' " +
                                  Quoted(folder.File(name))),
                      c.written)
                << name;
        }
    }
}

TEST(SavePictureWrite, AnIconGetsItsFirstImageFromTheSmallerSideAt24Bits) {
    TTestFolder folder;
    TBitmap composed;
    Picture(composed, 40, 100);
    TPictureSave save(composed, "", {40, 100, 72, 72, 92});
    EXPECT_EQ(save.IO().Params().ICO_SIZES[0], (TIOIcoSize{64, 64}));  // what the dialog would show
    save.Write(folder.File("a.ico"));
    EXPECT_EQ(CommandText("icotool -l " + Quoted(folder.File("a.ico"))),
              "--icon --index=1 --width=32 --height=32 --bit-depth=24 --palette-size=0");
}


// A full disk is said as such, naming its folder, and the file there stays as it was. With
// the disk of the work folder full (where the picture is encoded first) and room at the
// target, the picture is encoded beside the target instead: every format saves, a camera
// JPEG with its EXIF. Each full disk is a 1 MB tmpfs of the test's own.
TEST(SavePictureWrite, AFullDiskIsNamedAndAFullWorkFolderEncodesBesideTheTarget) {
    TTestFolder folder;
    TSmallDisk disk(folder.File("disk"), 1 << 20);
    if (!disk.Mounted()) GTEST_SKIP() << disk.WhyNot();
    TBitmap composed;
    Picture(composed, 64, 48);
    const std::string camera = CameraJpeg(folder, "camera.jpg");
    const TSavePictureDefaults defaults{64, 48, 96, 96, 92};
    const std::string old = disk.Folder() + "/old.bmp";
    std::ofstream(old) << "old";
    disk.Fill();
    for (const std::string& target : {old, disk.Folder() + "/new.png", disk.Folder() + "/new.jpg"}) {
        SCOPED_TRACE(target);
        TPictureSave save(composed, camera, defaults);
        try {
            save.Write(target);
            ADD_FAILURE() << "saved";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.Message(), CannotSaveMessage(target, NoRoomText(disk.Folder())));
        }
    }
    EXPECT_EQ(CommandText("cat " + Quoted(old)), "old");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(disk.Folder())) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"filler", "old.bmp"}));

    const zt_test::TScopedValue workFolderFull(TempFolderOverride, disk.Folder());
    for (const std::string ext : {".jpg", ".png", ".bmp", ".tif", ".pdf"}) {
        SCOPED_TRACE(ext);
        const std::string target = folder.File("beside" + ext);
        TPictureSave save(composed, camera, defaults);
        save.Write(target);
        if (ext != ".pdf") EXPECT_EQ(CommandText("identify -format '%w %h' " + Quoted(target)), "64 48");
        if (ext == ".jpg") EXPECT_EQ(Exif(target, "-Make"), "Test");
    }
    EXPECT_EQ(CommandText("head -c 5 " + Quoted(folder.File("beside.pdf"))), "%PDF-");
    left.clear();
    for (const auto& entry : fs::directory_iterator(disk.Folder())) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"filler", "old.bmp"}));
}

TEST(SavePictureWrite, AFailedWriteLeavesTheUsersFileWholeAndNoTemporaryFile) {
    TTestFolder folder;
    const std::string source = CameraJpeg(folder, "src.jpg");
    const std::string out = folder.File("out.jpg");
    const std::vector<uint8_t> before(5000, 0x5A);
    WriteFileBytes(out, before);
    TBitmap composed;
    Picture(composed, 300, 200);
    TPictureSave save(composed, source, {300, 200, 72, 72, 92});
    {
        TFileSizeLimit limit(3000);
        EXPECT_THROW(save.Write(out), EInOutError);
    }
    EXPECT_EQ(ReadFileBytes(out), before);
    EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{"out.jpg", "src.jpg"}));
    // A folder cannot be replaced.
    fs::create_directory(folder.File("dir.jpg"));
    EXPECT_THROW(save.Write(folder.File("dir.jpg")), EInOutError);
    EXPECT_TRUE(fs::is_directory(folder.File("dir.jpg")));
}

// A program of its own that saves over and over (save_until_killed.cpp), with its lines read.
class TSavingChild {
public:
    TSavingChild(const std::string& target, const std::string& source, const std::string& workFolder) {
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string program = ZT_SAVE_UNTIL_KILLED;
        std::vector<char*> argv = {program.data(), const_cast<char*>(target.c_str()),
                                   const_cast<char*>(source.c_str()), const_cast<char*>(workFolder.c_str()), nullptr};
        if (::posix_spawn(&fPid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) fPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        fOut = out[0];
    }
    ~TSavingChild() {
        Kill();
        if (fOut >= 0) ::close(fOut);
    }
    // The next line the program writes, or "" after 60 seconds.
    std::string Line() {
        std::string line;
        char c = 0;
        for (;;) {
            pollfd p{fOut, POLLIN, 0};
            if (::poll(&p, 1, 60000) <= 0 || ::read(fOut, &c, 1) != 1) return {};
            if (c == '\n') return line;
            line += c;
        }
    }
    void Kill() {
        if (fPid <= 0) return;
        ::kill(fPid, SIGKILL);
        ::waitpid(fPid, nullptr, 0);
        fPid = -1;
    }
    bool Started() const { return fPid > 0; }

private:
    pid_t fPid = -1;
    int fOut = -1;
};

// The editor killed during Ctrl+S, at any moment of the save: the photo is whole (the old one
// or the new one, djpeg reads it without a warning) and nothing else is beside it, also
// after a save of a photo with EXIF. What the encoder made is in the work folder, which goes
// with the killed editor at its next start.
TEST(SavePictureWrite, ASaveKilledAtAnyMomentLeavesNothingBesideThePicture) {
    if (std::system("djpeg -version >/dev/null 2>&1 </dev/null") != 0) GTEST_SKIP() << "djpeg is missing";
    TTestFolder folder, work;
    const std::string photo = CameraJpeg(folder, "photo.jpg");
    const std::string workFolder = work.File("");
    std::chrono::duration<double> oneSave{};
    {
        TSavingChild child(photo, photo, workFolder);
        ASSERT_TRUE(child.Started());
        ASSERT_EQ(child.Line(), "ready");
        ASSERT_EQ(child.Line(), "saved");
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(child.Line(), "saved");
        oneSave = std::chrono::steady_clock::now() - start;
    }
    constexpr int kKills = 12;
    for (int i = 0; i < kKills; ++i) {
        SCOPED_TRACE("killed at " + std::to_string(i) + "/" + std::to_string(kKills) + " of a save");
        {
            TSavingChild child(photo, photo, workFolder);
            ASSERT_EQ(child.Line(), "ready");
            std::this_thread::sleep_for(oneSave * (i + 0.5) / kKills);
            child.Kill();
        }
        std::vector<std::string> files = FilesIn(folder);
        // A kill in the moment between the naming of the finished new file and its rename
        // over the picture (no call does both at once) leaves it named, as
        // ".photo.jpg.<8 hex digits>.part"; the next save of the picture removes it first.
        if (files.size() == 2 && files[0].rfind(".photo.jpg.", 0) == 0 && files[0].size() == 24 &&
            files[0].ends_with(".part")) {
            { TReplacingFileStream next(photo); }
            files = FilesIn(folder);
        }
        EXPECT_EQ(files, std::vector<std::string>{"photo.jpg"});
        EXPECT_EQ(std::system(("djpeg -outfile /dev/null " + Quoted(photo) + " 2>/dev/null").c_str()), 0);
    }
}

}  // namespace
