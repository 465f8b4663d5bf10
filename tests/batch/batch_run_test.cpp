// The batch run's window-free parts: lengths between units, the names "SAVE TO FILE" writes,
// script files byte for byte, and the batch thread over real exchange files, also when one
// never appears or a command fails.
#include "batch/batch_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <unistd.h>

#include "batch/batch_commands.h"
#include "batch/watermark.h"
#include "platform/exception.h"
#include "platform/vcl_bitmap.h"
#include "shell/services/settings_store.h"
#include "tests/services/user_folders.h"
#include "tests/upright_photos.h"

namespace fs = std::filesystem;

namespace {

struct LengthCase {
    double value;
    int32_t from, to, dpi;
    double expected;
};

TEST(BatchLengths, ConvertBetweenUnitsWithTheirRounding) {
    // Pixels come out whole and lengths with two decimals, and the two roundings treat a tie
    // differently: 2.5 pixels become 2 and 3.5 become 4, the even neighbour, while 0.125 inch
    // becomes 0.13, where rounding to even would give 0.12. Between equal units the value passes
    // through, whatever the dpi.
    const LengthCase cases[] = {
        {10, buCm, buPixels, 300, 1181},    // Round(10 × 0.3937… × 300)
        {640, buPixels, buCm, 120, 13.55},  // 13.5466… shown with two decimals
        {100, buMm, buCm, 72, 10},
        {2, buInch, buPixels, 120, 240},
        {1, buPixels, buInch, 8, 0.13},     // 0.125: the last decimal rounds away from zero
        {5, buPixels, buPixels, 2, 5},
        {2.5, buInch, buPixels, 1, 2},      // halves to even
        {3.5, buInch, buPixels, 1, 4},
    };
    for (const LengthCase& c : cases)
        EXPECT_DOUBLE_EQ(ConvertLength(c.value, c.from, c.to, c.dpi), c.expected)
            << c.value << " from " << c.from << " to " << c.to << " at " << c.dpi;
}

TEST(BatchLengths, StandardFormatsSetSizeAndUnitAndAUnitChangeConverts) {
    TBatchLengthOptions o;
    // ApplyFormat takes an index into kBatchStandardFormats and sets width, height and unit
    // together. The label of entry 20 speaks of 30 cm, yet the height set is the exact 29.7.
    o.ApplyFormat(20);
    EXPECT_EQ(std::string(kBatchStandardFormats[20].Text), "Printing A4 Document  (21x 30 cm)");
    EXPECT_EQ(o.Width, 21);
    EXPECT_EQ(o.Height, 29.7);
    EXPECT_EQ(o.Unit, buCm);
    o.ApplyFormat(11);
    EXPECT_EQ(o.Width, 800);
    EXPECT_EQ(o.Height, 600);
    EXPECT_EQ(o.Unit, buPixels);
    o.ApplyFormat(0);  // "Custom" keeps everything
    EXPECT_EQ(o.Width, 800);

    TBatchLengthOptions r;
    // Width is assigned after the unit change, so the 10 means centimetres from the start and is
    // not itself converted. ComputePixels then gives 10 / 2.54 × 300 = 1181.1, rounded to 1181.
    r.Dpi = 300;
    r.ChangeUnit(buCm);
    r.Width = 10;
    r.ComputePixels();
    EXPECT_EQ(r.PixelWidth, 1181);
}

// The crop options keep their four margins, in the unit and in pixels, under their own names;
// the resize options have none, and nothing beyond the four is read or written.
TEST(BatchLengths, CropMarginsAreSavedAndReadBackUnderTheirNames) {
    TTestUserFolders folders;
    // The four values of after lie behind the options in the same object, so an index running past
    // the margins and out of the options would overwrite a -7 there.
    struct {
        TBatchLengthOptions o;
        int32_t after[4] = {-7, -7, -7, -7};
    } crop, read;
    // Load leaves the margins alone when this flag is not set, as the resize options at the end
    // show, so the object that reads needs it as much as the one that saves.
    crop.o.Crop = read.o.Crop = true;
    crop.o.Mode = 1;
    for (int i = 0; i < 4; ++i) crop.o.Margin[i] = 1.5 + i, crop.o.PixelMargin[i] = 10 + i;
    crop.o.Save(kBatchCropSection);
    const char* names[4] = {"Margin_inpixels_L", "Margin_inpixels_T", "Margin_inpixels_R", "Margin_inpixels_B"};
    // Index 0 is stored under L, 1 under T, 2 under R and 3 under B, which makes Margin_B 1.5 + 3
    // = 4.5. The default of -1 is not among the expected values, so a missing entry fails as well.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(RegReadInteger(kBatchCropSection, names[i], -1), 10 + i) << names[i];
    EXPECT_EQ(RegReadFloat(kBatchCropSection, "Margin_B", -1), 4.5);
    EXPECT_EQ(RegReadInteger(kBatchCropSection, "Crop_mode", -1), 1);
    read.o.Load(kBatchCropSection);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(read.o.Margin[i], 1.5 + i) << i;
        EXPECT_EQ(read.o.PixelMargin[i], 10 + i) << i;
        EXPECT_EQ(read.after[i], -7) << "written past the margins";
    }
    EXPECT_EQ(read.o.Mode, 1);
    TBatchLengthOptions resize;
    // The section read here does hold margins, 10 to 13 in pixels, so a Load that ignored the Crop
    // flag would leave 10 instead of 0.
    resize.Load(kBatchCropSection);  // not a crop: the margins stay as they were
    EXPECT_EQ(resize.PixelMargin[0], 0);
}

// A settings file may hold anything: the unit, the standard format and the dpi read back
// within their lists and spin edits (4 units, 29 formats, 1 to 400 dpi), a value one past
// either end as that end.
TEST(BatchLengths, ALoadKeepsUnitFormatAndDpiWithinTheirLists) {
    TTestUserFolders folders;
    const struct {
        const char* Name;
        int32_t Stored, Read;
        int32_t TBatchLengthOptions::*Field;
    } cases[] = {{"Unit_Length_id", -1, buPixels, &TBatchLengthOptions::Unit},
                 {"Unit_Length_id", buInch, buInch, &TBatchLengthOptions::Unit},
                 {"Unit_Length_id", buInch + 1, buInch, &TBatchLengthOptions::Unit},
                 {"Format_id", -1, 0, &TBatchLengthOptions::Format},
                 {"Format_id", kBatchStandardFormatCount - 1, kBatchStandardFormatCount - 1, &TBatchLengthOptions::Format},
                 {"Format_id", kBatchStandardFormatCount, kBatchStandardFormatCount - 1, &TBatchLengthOptions::Format},
                 {"dpi", 0, 1, &TBatchLengthOptions::Dpi},
                 {"dpi", 400, 400, &TBatchLengthOptions::Dpi},
                 {"dpi", 401, 400, &TBatchLengthOptions::Dpi}};
    for (const auto& c : cases) {
        RegWriteInteger(kBatchResizeSection, "Unit_Length_id", buCm);  // the dpi counts for a unit of length
        // Must come second: in the rows for Unit_Length_id it replaces the centimetres just
        // written, and in the other order those rows would read back buCm whatever they store.
        RegWriteInteger(kBatchResizeSection, c.Name, c.Stored);
        // Fresh options for each row, so that a field kept from the row before cannot pass for a
        // loaded one. What earlier rows stored stays in the settings, though: the dpi rows load
        // with Format_id still one past its list.
        TBatchLengthOptions o;
        o.Load(kBatchResizeSection);
        EXPECT_EQ(o.*c.Field, c.Read) << c.Name << " stored as " << c.Stored;
    }
}

struct NameCase {
    const char* what;
    bool keep, overwrite;
    int32_t extensionIndex;
    const char* extension;
    int32_t digits, start, project;
    const char* source;
    std::set<std::string> existing;
    const char* expected;
    const char* name = "pic";  // typed in "Automatic Rename"
};

TEST(BatchOutputNames, FollowTheSaveOptions) {
    // The number written is start + project - 1, so start 5 gives 5 for the first project. digits
    // is how many zeros precede a one-digit number: 2 gives 001 and, for ten, 010; 1 gives 03 and
    // 0 gives 3. Overwrite counts for kept names but not for numbered ones, as "numbered and
    // taken" shows. The source lends its extension when the index is 6, so a.png stays a.png.
    const NameCase cases[] = {
        {"kept name", true, false, 1, "JPG", 0, 1, 1, "/p/photo.jpg", {}, "/out/photo.JPG"},
        {"taken once", true, false, 1, "JPG", 0, 1, 1, "/p/photo.jpg", {"/out/photo.JPG"}, "/out/photo(1).JPG"},
        {"taken twice", true, false, 1, "JPG", 0, 1, 1, "/p/photo.jpg", {"/out/photo.JPG", "/out/photo(1).JPG"},
         "/out/photo(2).JPG"},
        {"overwritten", true, true, 1, "JPG", 0, 1, 1, "/p/photo.jpg", {"/out/photo.JPG"}, "/out/photo.JPG"},
        {"numbered 1", false, false, 0, "BMP", 2, 1, 1, "/p/a.jpg", {}, "/out/pic001.BMP"},
        {"numbered 2", false, false, 0, "BMP", 2, 1, 2, "/p/a.jpg", {}, "/out/pic002.BMP"},
        {"numbered 10", false, false, 0, "BMP", 2, 1, 10, "/p/a.jpg", {}, "/out/pic010.BMP"},
        {"from 5", false, false, 0, "BMP", 2, 5, 1, "/p/a.jpg", {}, "/out/pic005.BMP"},
        {"no zeros", false, false, 0, "BMP", 0, 1, 3, "/p/a.jpg", {}, "/out/pic3.BMP"},
        {"numbered and taken", false, true, 0, "BMP", 1, 1, 3, "/p/a.jpg", {"/out/pic03.BMP"}, "/out/pic03(1).BMP"},
        {"original format", true, false, 6, "original", 0, 1, 1, "/p/a.png", {}, "/out/a.png"},
        // a typed name stays one name inside the chosen folder
        {"typed path", false, false, 0, "BMP", 1, 1, 1, "/p/a.jpg", {}, "/out/.._.._.._etc_cron.d_x01.BMP",
         "../../../etc/cron.d/x"},
        {"typed ..", false, false, 0, "BMP", 1, 1, 1, "/p/a.jpg", {}, "/out/__01.BMP", ".."},
        {"typed back slash", false, false, 0, "BMP", 1, 1, 1, "/p/a.jpg", {}, "/out/a_b01.BMP", "a\\b"},
    };
    for (const NameCase& c : cases) {
        TBatchSaveOptions o;
        o.Folder = "/out/";
        o.KeepOriginalNames = c.keep;
        o.Overwrite = c.overwrite;
        o.ExtensionIndex = c.extensionIndex;
        o.Extension = c.extension;
        o.Digits = c.digits;
        o.StartNumeration = c.start;
        // Slashes and back slashes in the typed name turn into underscores, so it cannot lead into
        // another folder. Dots stay within a longer name, while a bare ".." becomes two
        // underscores.
        o.FileName = c.name;
        // Stands in for the disk, so no file is needed. A taken name is tried again with a rising
        // suffix until it is free: with photo.JPG and photo(1).JPG in the set, the answer is
        // photo(2).JPG.
        const auto exists = [&](const std::string& name) { return c.existing.count(name) > 0; };
        EXPECT_EQ(BatchOutputName(o, c.source, c.project, exists), c.expected) << c.what;
    }
}

// The preview has no project at hand, so # takes the place of the number and OriginalName that of
// a kept name, in which case the typed text is ignored. A folder given with or without its closing
// slash yields one slash.
TEST(BatchOutputNames, ThePreviewShowsTheNameThatIsWritten) {
    EXPECT_EQ(BatchSavePreview("/out", false, "../../etc/x", "JPG"), "/out/.._.._etc_x#.JPG");
    EXPECT_EQ(BatchSavePreview("/out/", true, "../x", "JPG"), "/out/OriginalName.JPG");
}

class BatchFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name go into the folder name, so test processes running
        // side by side do not delete each other's files.
        fDir = fs::temp_directory_path() /
               ("zt_batchrun_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(fDir);
        fs::create_directories(fDir);
        // Pauses in the batch code go through this function; one that returns at once spares the
        // tests the waiting.
        SetBatchSleep([](int32_t) {});
    }
    void TearDown() override {
        SetBatchSleep(nullptr);
        std::error_code ec;
        fs::remove_all(fDir, ec);
    }
    std::string Path(const std::string& name) const { return (fDir / name).string(); }
    static std::string Read(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path fDir;
};

TEST_F(BatchFiles, ScriptFileHoldsTheTickedNamesInTickOrderWithCrLf) {
    const std::string file = Path("my script.zvb");
    WriteBatchScriptFile(file, {"Resize", "Auto Rotate"});
    const std::string expected = "Zarvo Trelvane Batch Script File\r\n1\r\nResize\r\nAuto Rotate\r\n[START_REG_FILE]\r\n" +
                                 Path("my script") + "\r\n\\Software\\Kestrova\\Zarvo_6_0\\Batch\\\r\n[STOP_REG_FILE]\r\n";
    EXPECT_EQ(Read(file), expected);
    // Reading back takes the lines between the first two and the [START_REG_FILE] marker, so the
    // path and the settings key behind it do not turn into script names.
    EXPECT_EQ(ReadBatchScriptLines(ReadBatchScriptFile(file)), (std::vector<std::string>{"Resize", "Auto Rotate"}))
        << "the lines after the marker are no names";
}

// A script file is a few lines: a large one loads in time that grows with its size, and one
// far beyond any script, or no regular file, is refused before it is read.
TEST_F(BatchFiles, ScriptFilesOfAnySizeLoadInLinearTimeOrAreRefused) {
    std::vector<std::string> lines = {kBatchScriptHeader, "1"};
    // With 100000 different names, comparing each one with all before it would take about five
    // billion steps, enough to show as a hanging test. The repeat of n5 at the end must still be
    // recognised, so n99999 stays last.
    for (int i = 0; i < 100000; ++i) lines.push_back("n" + std::to_string(i));
    lines.push_back("n5");
    const std::vector<std::string> names = ReadBatchScriptLines(lines);
    ASSERT_EQ(names.size(), 100000u);
    EXPECT_EQ(names.back(), "n99999");
    const std::string big = Path("big.zvb");
    {
        // The inner block closes the stream, so all bytes are written out before the file is read.
        // Lines are added while the size is still at the limit or below, which leaves the file
        // just beyond it.
        std::ofstream out(big, std::ios::binary);
        out << kBatchScriptHeader << "\r\n1\r\n";
        for (int i = 0; out.tellp() <= static_cast<std::streamoff>(kLargestBatchScriptFile); ++i) out << "n" << i << "\r\n";
    }
    EXPECT_THROW(ReadBatchScriptFile(big), EInOutError);
    EXPECT_THROW(ReadBatchScriptFile(fDir.string()), EInOutError);
}

TEST_F(BatchFiles, ScriptReaderSkipsTheHeaderKeepsCaseAndTicksEachNameOnce) {
    EXPECT_TRUE(ReadBatchScriptLines({"Zarvo Trelvane Batch Script File", "1"}).empty());
    // The first two lines are skipped by position, so x does as well as the header. "resize" keeps
    // its small letter, and "Crop\r" loses its carriage return and is then a repeat of Crop.
    EXPECT_EQ(ReadBatchScriptLines({"x", "1", "resize", "Crop", "Crop\r", "[START_REG_FILE]"}),
              (std::vector<std::string>{"resize", "Crop"}));
    EXPECT_THROW(ReadBatchScriptFile(Path("missing.zvb")), std::exception);
}

std::unique_ptr<TBitmap> Picture(int32_t w, int32_t h) {
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(pf24bit);
    b->SetSize(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = b->ScanLine(y) + 3 * x;
            p[0] = static_cast<uint8_t>(x * 20), p[1] = static_cast<uint8_t>(y * 30), p[2] = 7;
        }
    return b;
}

TEST_F(BatchFiles, ThreadProcessesEachExchangeFileAndReportsTheOnesItCannot) {
    const std::string a = BatchExchangeFileName(fDir.string(), 1), b = BatchExchangeFileName(fDir.string(), 2),
                      c = BatchExchangeFileName(fDir.string(), 3);
    EXPECT_EQ(a, Path("batchfile1.bmp"));
    Picture(6, 4)->SaveToFile(a);
    // The second never appears; the third is written by the main thread before its turn.
    TbatchProcessor thread;
    thread.InitBatch();
    thread.LoadWaitMs = 300;
    thread.Files = {a, b, c};
    thread.AddScript(thread.CreateScriptByName("Rotate 90 Right"));
    thread.AddScript(thread.CreateScriptByName("Apply Last PHP Plugin"));
    thread.Scripts.back()->Synchronized = true;
    std::vector<std::string> events;
    // Current counts from 0 while the exchange files count from 1, so 2 is batchfile3.bmp. Writing
    // the file in this callback is early enough, as the thread loads it afterwards.
    thread.OnFileStart = [&](TbatchProcessor* t) {
        events.push_back("start " + std::to_string(t->Current));
        if (t->Current == 2) Picture(5, 3)->SaveToFile(c);
    };
    thread.OnFileDone = [&](TbatchProcessor* t) {
        events.push_back("done " + std::to_string(t->Current) + (t->FileOk ? " ok" : " failed"));
    };
    thread.OnAllDone = [&](TbatchProcessor*) { events.push_back("all"); };
    thread.Start();
    ASSERT_TRUE(thread.WaitFor(20000));
    // A file that cannot be loaded still gets its done event, marked failed, and the run goes on
    // to the next one and to the closing event.
    EXPECT_EQ(events, (std::vector<std::string>{"start 0", "done 0 ok", "start 1", "done 1 failed", "start 2",
                                                "done 2 ok", "all"}));
    ASSERT_EQ(thread.Failures.size(), 1u);
    EXPECT_EQ(thread.Failures[0], "batchfile2.bmp: the exchange file was not written");
    TBitmap result;
    result.LoadFromFile(a);
    EXPECT_EQ(result.Width(), 4);
    EXPECT_EQ(result.Height(), 6);
    result.LoadFromFile(c);
    EXPECT_EQ(result.Width(), 3);
    EXPECT_FALSE(thread.Running);
    // The thread stays until the next run; the last file's picture does not stay with it.
    ASSERT_TRUE(thread.Bitmap);
    EXPECT_TRUE(thread.Bitmap->Empty());
}

TEST_F(BatchFiles, AFailingCommandEndsThatFilesListAndIsReported) {
    const std::string a = BatchExchangeFileName(fDir.string(), 1);
    Picture(6, 4)->SaveToFile(a);
    TbatchProcessor thread;
    thread.InitBatch();
    thread.Files = {a};
    thread.AddScript(thread.CreateScriptByName("SAVE TO FILE"));
    thread.Scripts.back()->Params[0] = {Path("missing/out.bmp")};
    thread.AddScript(thread.CreateScriptByName("Rotate 90 Right"));
    bool ok = false, all = false;
    // FileOk tells whether the picture made it back to the exchange file, not whether each command
    // worked; the failed save shows in Failures alone.
    thread.OnFileDone = [&](TbatchProcessor* t) { ok = t->FileOk; };
    thread.OnAllDone = [&](TbatchProcessor*) { all = true; };
    thread.Start();
    ASSERT_TRUE(thread.WaitFor(20000));
    EXPECT_TRUE(ok) << "the picture is written back as it stands";
    EXPECT_TRUE(all);
    ASSERT_EQ(thread.Failures.size(), 1u);
    EXPECT_EQ(thread.Failures[0].rfind("batchfile1.bmp: \"SAVE TO FILE\": ", 0), 0u) << thread.Failures[0];
    TBitmap result;
    result.LoadFromFile(a);
    EXPECT_EQ(result.Width(), 6) << "the rotation after the failure did not run";
}

TEST_F(BatchFiles, ThreadStopsAtATerminateRequestWithoutTheLastSteps) {
    const std::string a = BatchExchangeFileName(fDir.string(), 1), b = BatchExchangeFileName(fDir.string(), 2);
    Picture(6, 4)->SaveToFile(a);
    Picture(6, 4)->SaveToFile(b);
    TbatchProcessor thread;
    thread.InitBatch();
    thread.Files = {a, b};
    thread.AddScript(thread.CreateScriptByName("Rotate 90 Left"));
    int done = 0, all = 0;
    // The request comes as the second file starts, so the first is complete and the second
    // untouched: done ends at 1, and OnAllDone stays out because the run did not reach its end.
    thread.OnFileStart = [&](TbatchProcessor* t) {
        if (t->Current == 1) t->Terminate();
    };
    thread.OnFileDone = [&](TbatchProcessor*) { ++done; };
    thread.OnAllDone = [&](TbatchProcessor*) { ++all; };
    thread.Start();
    ASSERT_TRUE(thread.WaitFor(20000));
    EXPECT_EQ(done, 1);
    EXPECT_EQ(all, 0);
    TBitmap second;
    second.LoadFromFile(b);
    EXPECT_EQ(second.Width(), 6) << "the stopped file stays as it was";
}

// "SAVE TO FILE" writes a JPEG at the quality the save options hold, 90 when none is stored
// (ImageMagick estimates the quality from the quantisation tables).
TEST_F(BatchFiles, AJpegIsSavedAtTheStoredQualityOrAtNinetyWhenNoneIsStored) {
    if (std::system("command -v identify >/dev/null") != 0) GTEST_SKIP() << "needs ImageMagick";
    const struct {
        int32_t stored;  // -1: nothing stored
        const char* quality;
    } cases[] = {{-1, "90"}, {60, "60"}};
    for (const auto& c : cases) {
        // New user folders for each row, so the row with nothing stored cannot pick up a quality
        // from another.
        TTestUserFolders folders;
        if (c.stored >= 0) RegWriteInteger(kBatchSaveSection, "PicQuality", c.stored);
        const TBatchSaveOptions options = ReadBatchSaveOptions();
        const std::string a = BatchExchangeFileName(fDir.string(), 1),
                          out = Path("q" + std::to_string(c.stored) + ".jpg");
        Picture(16, 16)->SaveToFile(a);
        TbatchProcessor thread;
        thread.InitBatch();
        thread.Files = {a};
        thread.AddScript(thread.CreateScriptByName("SAVE TO FILE"));
        thread.Scripts.back()->Params = {TBatchparamArray{out}, {}, TBatchparamArray{options.Quality}, {}};
        thread.Start();
        ASSERT_TRUE(thread.WaitFor(20000));
        EXPECT_TRUE(thread.Failures.empty()) << out;
        EXPECT_EQ(zt_test::ToolOutput("identify -format '%Q' '" + out + "'"), c.quality) << out;
    }
}

// The exchange picture of a project stands upright (the editor loads photos upright by their
// EXIF orientation), so every saved copy says orientation 1, turned by the batch or not; and
// it states one resolution: the EXIF block says what the JFIF header says, also for a source
// whose EXIF resolution has no unit (exiftool reads both).
TEST_F(BatchFiles, SavedCopiesSayOrientationOneAndOneResolution) {
    if (std::system("command -v convert >/dev/null && command -v exiftool >/dev/null") != 0)
        GTEST_SKIP() << "needs ImageMagick and exiftool";
    const std::string source = Path("camera.jpg");
    // The source is marked as stored turned, orientation 6, and given a maker's name, so the saved
    // copies show whether the tag is reset while other EXIF data is kept. #= sets the tag by its
    // number instead of its description.
    ASSERT_EQ(std::system(("convert -size 24x16 gradient:red-blue '" + source +
                           "' && exiftool -q -overwrite_original -Orientation#=6 -Make=Kestrel '" + source + "'")
                              .c_str()),
              0);
    const std::vector<std::vector<const char*>> cases = {
        {"SAVE TO FILE"},
        {"Rotate 90 Right", "SAVE TO FILE"},
        {"Rotate 90 Left", "Auto Contrast", "SAVE TO FILE"},
        {"Rotate 90 Right", "Rotate 90 Left", "SAVE TO FILE"},
    };
    int n = 0;
    for (const auto& scripts : cases) {
        const std::string a = BatchExchangeFileName(fDir.string(), 1), out = Path("out" + std::to_string(++n) + ".jpg");
        Picture(6, 4)->SaveToFile(a);
        TbatchProcessor thread;
        thread.InitBatch();
        thread.Files = {a};
        for (const char* name : scripts) {
            thread.AddScript(thread.CreateScriptByName(name));
            if (std::string(name) == "SAVE TO FILE")
                thread.Scripts.back()->Params = {TBatchparamArray{out}, TBatchparamArray{source},
                                                 TBatchparamArray{int32_t{90}}, {}};
        }
        thread.Start();
        ASSERT_TRUE(thread.WaitFor(20000));
        EXPECT_TRUE(thread.Failures.empty()) << out;
        std::string read;
        if (FILE* pipe = ::popen(("exiftool -s3 -n -Orientation -Make -JFIF:XResolution -EXIF:XResolution "
                                  "-JFIF:YResolution -EXIF:YResolution -EXIF:ResolutionUnit '" +
                                  out + "'")
                                     .c_str(),
                                 "r")) {
            char buffer[256];
            size_t got;
            while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) read.append(buffer, got);
            ::pclose(pipe);
        }
        // Orientation 1, the maker, four resolutions of 300 and unit 2, inches. A tag missing from
        // the file prints no line and shifts the rest, so that fails too.
        EXPECT_EQ(read, "1\nKestrel\n300\n300\n300\n300\n2\n") << out;
    }
}

TEST(BatchScriptNames, SplitTheListTextInItsOrder) {
    EXPECT_TRUE(BatchScriptNames("").empty());
    EXPECT_EQ(BatchScriptNames("Resize,Auto Rotate,SAVE TO FILE"),
              (std::vector<std::string>{"Resize", "Auto Rotate", "SAVE TO FILE"}));
}

// "Add Watermark" takes the watermark dialog's fourteen values in their order, each under its
// own name, with the defaults when nothing is stored; a value no dialog offers reads back as
// the nearest one it does (one past either end as that end); the margin percent is always 1.
TEST(BatchCommandSettings, AddWatermarkReadsTheDialogsFourteenValuesInOrder) {
    TTestUserFolders folders;
    const std::string s = "Batch\\TBatchWatermarkDLG";
    const auto read = [] { return ReadBatchCommandParams("Add Watermark")[0]; };
    const auto values = [](const TBatchparamArray& p) {
        std::vector<std::string> out;
        // Places 0, 1 and 3 hold text, the others numbers; all are turned into strings so one
        // comparison covers the whole order.
        for (size_t i = 0; i < p.size(); ++i)
            out.push_back(i == 0 || i == 1 || i == 3 ? BatchParamString(p, i) : std::to_string(BatchParamInt(p, i)));
        return out;
    };
    EXPECT_EQ(values(read()),
              (std::vector<std::string>{"", "", "0", "", "0", "8", "0", "0", "0", "0", "0", "0", "0", "1"}));

    RegWriteString(s, "Line1", "%FILENAME%");
    RegWriteString(s, "Line2", "Anna's pictures");
    RegWriteInteger(s, "Color", 0x7F123456);  // a colour is its low three bytes
    RegWriteString(s, "Font_name", "DejaVu Serif");
    RegWriteInteger(s, "Transparence", 40);
    RegWriteInteger(s, "Font_size", 17);
    // Italic is not stored, so its 0 at place 7 stands among ones and shows that the four font
    // options keep their order.
    RegWriteInteger(s, "Font_options_bold", 1);
    RegWriteInteger(s, "Font_options_underline", 1);
    RegWriteInteger(s, "Font_options_strikeout", 1);
    RegWriteInteger(s, "Autosize", 1);
    RegWriteInteger(s, "HasShadow", 1);
    RegWriteInteger(s, "AlignedTo", waTopRight);
    EXPECT_EQ(values(read()), (std::vector<std::string>{"%FILENAME%", "Anna's pictures", std::to_string(0x123456),
                                                        "DejaVu Serif", "40", "17", "1", "0", "1", "1", "1", "1",
                                                        std::to_string(waTopRight), "1"}));

    // Index is the value's place in the array and Read what the stored number comes back as.
    // Outside the range that is the nearest end and not the default: font size 0 reads as 1, not
    // 8, and 2 in a yes-or-no value as 1.
    const struct {
        const char* Name;
        int32_t Stored;
        size_t Index;
        int32_t Read;
    } limits[] = {{"AlignedTo", waTopRight + 1, 12, waTopRight}, {"AlignedTo", -1, 12, wanone},
                  {"Transparence", 101, 4, 100},                {"Transparence", 100, 4, 100},
                  {"Transparence", -1, 4, 0},                   {"Font_size", 0, 5, 1},
                  {"Font_options_bold", 2, 6, 1},               {"Font_options_italic", 2, 7, 1},
                  {"Font_options_underline", -1, 8, 0},         {"Font_options_strikeout", 2, 9, 1},
                  {"Autosize", 2, 10, 1},                       {"HasShadow", 2, 11, 1}};
    for (const auto& c : limits) {
        RegWriteInteger(s, c.Name, c.Stored);
        EXPECT_EQ(BatchParamInt(read(), c.Index), c.Read) << c.Name << " stored as " << c.Stored;
    }
}

}  // namespace
