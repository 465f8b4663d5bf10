// The current gradient: stop counts, the ".gdt" file byte for byte, refused files and the
// order of the change notifications.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "editing/current_gradient.h"
#include "editing/retouch_mixers.h"
#include "platform/exception.h"
#include "shell/services/app_paths.h"

namespace {

// Reads in binary mode so that the carriage returns of the CRLF lines survive and files can be
// compared byte for byte. A file that cannot be opened gives an empty string, not an error.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream is a temporary that is flushed and closed at the end of the statement, so the file is
// complete before a test loads it. Binary mode leaves the given line ends alone.
void WriteAll(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<int32_t> Reds(const Tmultigradient& g) {
    std::vector<int32_t> v;
    for (const TBGRTriple& c : g.Colors) v.push_back(c.rgbtRed);
    return v;
}

// Gives each test a folder of its own and points LastGradientFile into it, because
// InitCurrentGradient reads that file. The gradient, the selection and the hooks are globals, so
// each test has to hand them back.
class CurrentGradientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep test processes running at the same time out of
        // each other's folders.
        fFolder = std::filesystem::temp_directory_path() /
                  ("zt_gradient_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(fFolder);
        std::filesystem::create_directories(fFolder);
        // The old path is kept before it is overwritten. The new one names a file that does not
        // exist yet, so InitCurrentGradient falls back to the default gradient.
        fSavedLast = LastGradientFile;
        LastGradientFile = (fFolder / "LastGradient.gdt").string();
        InitCurrentGradient();
    }
    void TearDown() override {
        // The hooks hold lambdas that refer to locals of the test that has just ended, so they are
        // dropped before any gradient code runs again.
        GradientChangedHook = GradientChangedDialogHook = nullptr;
        GradientGeometryHook = GradientGeometryDialogHook = nullptr;
        GradientTypeHook = GradientTypeDialogHook = nullptr;
        // The path goes back before InitCurrentGradient, so that the state left behind does not
        // come from the test's folder.
        LastGradientFile = fSavedLast;
        InitCurrentGradient();
        std::filesystem::remove_all(fFolder);
    }
    std::filesystem::path fFolder;
    std::string fSavedLast;
};

// The default gradient as twelve CRLF lines: count, blend mode, then red, green, blue,
// width, 100 − amount for black and for white.
const char kDefaultFile[] = "2\r\n0\r\n0\r\n0\r\n0\r\n50\r\n0\r\n255\r\n255\r\n255\r\n50\r\n0\r\n";

TEST_F(CurrentGradientTest, DefaultGradientSavesAsTwelveCrlfLinesAndLoadsBack) {
    const auto file = fFolder / "default.gdt";
    SaveGradientFile(file.string());
    EXPECT_EQ(ReadAll(file), kDefaultFile);

    // Stop 1 still exists in the loaded gradient of two stops, so loading must leave the selection
    // alone. The changed first colour shows that the load really writes the stops.
    SelectedGradientStop = 1;
    CurrentGradient.Colors[0] = TBGRTriple{9, 9, 9};
    LoadGradientFile(file.string());
    EXPECT_EQ(Reds(CurrentGradient), (std::vector<int32_t>{0, 255}));
    EXPECT_EQ(CurrentGradient.Widths, (std::vector<int32_t>{50, 50}));
    EXPECT_EQ(CurrentGradient.Amounts, (std::vector<int32_t>{100, 100}));
    EXPECT_EQ(SelectedGradientStop, 1);
    EXPECT_EQ(GradientStopCount, 2);
}

// The file lists red first although TBGRTriple starts with blue, so the middle stop {3, 2, 1}
// appears as 1, 2, 3. Its amount 70 is written as 100 - 70 = 30, and the second line holds
// Multiply as 3.
TEST_F(CurrentGradientTest, FileKeepsBlendModeColoursAndAmountAsItsComplement) {
    SetGradientStopCount(3);
    CurrentGradient.Colors[1] = TBGRTriple{3, 2, 1};  // blue 3, green 2, red 1
    CurrentGradient.Amounts[1] = 70;
    GradientBlendMode = TBlendMode::Multiply;
    const auto file = fFolder / "three.gdt";
    SaveGradientFile(file.string());
    EXPECT_EQ(ReadAll(file), "3\r\n3\r\n0\r\n0\r\n0\r\n33\r\n0\r\n1\r\n2\r\n3\r\n33\r\n30\r\n0\r\n0\r\n0\r\n34\r\n0\r\n");
    // Back to the default of two stops in Normal mode, so that the values checked below can only
    // come from the file.
    InitCurrentGradient();
    std::filesystem::remove(LastGradientFile);
    LoadGradientFile(file.string());
    EXPECT_EQ(GradientBlendMode, TBlendMode::Multiply);
    EXPECT_EQ(CurrentGradient.Amounts, (std::vector<int32_t>{100, 70, 100}));
    EXPECT_EQ(CurrentGradient.Colors[1].rgbtBlue, 3);
}

// Each stop gets 100 div count and the last one takes what is left: for 7 stops six times 14 makes
// 84, which leaves 16. Growing also turns the former last stop black with amount 100, while
// shrinking pulls a selection beyond the end back to the last stop.
TEST_F(CurrentGradientTest, StopCountSplitsTheWidthsAndBlackensTheNewStops) {
    // The expected reds are compared only when the count grows; the row from 4 to 2 checks just
    // widths and selection.
    struct Case {
        int32_t from, to, selected;
        std::vector<int32_t> widths, reds;
        int32_t selectedAfter;
    };
    const Case cases[] = {
        {2, 4, 0, {25, 25, 25, 25}, {0, 0, 0, 0}, 0},
        {2, 3, 1, {33, 33, 34}, {0, 0, 0}, 1},
        {4, 2, 3, {50, 50}, {0, 0}, 1},
        {2, 7, 0, {14, 14, 14, 14, 14, 14, 16}, {0, 0, 0, 0, 0, 0, 0}, 0},
        {2, 6, 0, {16, 16, 16, 16, 16, 20}, {0, 0, 0, 0, 0, 0}, 0},  // div, not rounding (16.7)
    };
    for (const Case& c : cases) {
        InitCurrentGradient();
        SetGradientStopCount(c.from);
        // Stops other than the first start at 200 and all amounts at 40, so a stop that the change
        // fails to reset shows up in the comparison.
        for (TBGRTriple& color : CurrentGradient.Colors) color = TBGRTriple{200, 200, 200};
        CurrentGradient.Colors[0] = TBGRTriple{0, 0, 0};
        for (int32_t& a : CurrentGradient.Amounts) a = 40;
        SelectedGradientStop = c.selected;
        SetGradientStopCount(c.to);
        EXPECT_EQ(GradientStopCount, c.to);
        EXPECT_EQ(CurrentGradient.Widths, c.widths) << c.from << " to " << c.to;
        if (c.to > c.from) {
            EXPECT_EQ(Reds(CurrentGradient), c.reds) << c.from << " to " << c.to;
            EXPECT_EQ(CurrentGradient.Amounts.back(), 100);
            EXPECT_EQ(CurrentGradient.Amounts[static_cast<size_t>(c.from - 1)], 100);  // the former last
        }
        EXPECT_EQ(SelectedGradientStop, c.selectedAfter);
    }
    // Counts outside the range raise an exception; they are not clamped.
    EXPECT_THROW(SetGradientStopCount(1), EConvertError);
    EXPECT_THROW(SetGradientStopCount(51), EConvertError);
}

// A colour keeps only its low byte: 300 - 256 = 44, and -1 becomes 255. Lines after the last stop,
// such as "extra" here, are ignored. Selection 4 does not exist among two stops and becomes 1.
TEST_F(CurrentGradientTest, LoadingCutsColoursToAByteAndPullsTheSelectionIntoRange) {
    SetGradientStopCount(5);
    SelectedGradientStop = 4;
    const auto file = fFolder / "odd.gdt";
    WriteAll(file, "2\r\n0\r\n300\r\n-1\r\n0\r\n50\r\n30\r\n1\r\n2\r\n3\r\n50\r\n0\r\nextra\r\n");
    LoadGradientFile(file.string());
    EXPECT_EQ(CurrentGradient.Colors[0].rgbtRed, 44);
    EXPECT_EQ(CurrentGradient.Colors[0].rgbtGreen, 255);
    EXPECT_EQ(CurrentGradient.Amounts, (std::vector<int32_t>{70, 100}));
    EXPECT_EQ(SelectedGradientStop, 1);
    EXPECT_EQ(GradientStopCount, 2);
}

TEST_F(CurrentGradientTest, WidthsThatDoNotAddUpToAHundredAreScaled) {
    struct Case {
        const char* widths;  // the width lines of three black stops
        std::vector<int32_t> expected;
    };
    // Widths are scaled by their sum: 1 1 2 adds up to 4 and gives 25, 25, 50. In 1 1 1000 the
    // small ones would scale to 0, so they are raised to 1 and the last takes the remaining 98. A
    // sum of 100 stays as it is.
    const Case cases[] = {
        {"1 1 2", {25, 25, 50}},
        {"1 1 1000", {1, 1, 98}},
        {"20 30 50", {20, 30, 50}},
        {"60 60 60", {33, 33, 34}},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.widths);
        std::string text = "3\r\n0\r\n";
        // Each width read becomes the five lines of one black stop, with 0 as the complement of a
        // full amount; the loop ends when the text runs out.
        for (int32_t w; in >> w;) text += "0\r\n0\r\n0\r\n" + std::to_string(w) + "\r\n0\r\n";
        Tmultigradient g;
        int32_t mode = -1;
        ParseGradientFile(text, g, mode);
        EXPECT_EQ(g.Widths, c.expected) << c.widths;
    }
}

// Loading is all or nothing: a refused file changes neither the stops nor the selection and tells
// no listener.
TEST_F(CurrentGradientTest, BadFilesAreRefusedAndTheGradientStaysAsItWas) {
    const std::string stop = "0\r\n0\r\n0\r\n50\r\n0\r\n";
    // The amount cases look reversed because the file holds the complement: 101 means 100 - 101 =
    // -1, and -1 means 101. The last number does not fit into 32 bits.
    const std::pair<const char*, std::string> cases[] = {
        {"one stop", "1\r\n0\r\n" + stop},
        {"51 stops", "51\r\n0\r\n" + stop},
        {"negative count", "-2\r\n0\r\n"},
        {"blend mode 25", "2\r\n25\r\n" + stop + stop},
        {"no number", "2\r\n0\r\nred\r\n" + stop},
        {"empty line", "2\r\n\r\n" + stop + stop},
        {"cut short", "2\r\n0\r\n" + stop + "0\r\n0\r\n"},
        {"width 0", "2\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n" + stop},
        {"amount below 0", "2\r\n0\r\n0\r\n0\r\n0\r\n50\r\n101\r\n" + stop},
        {"amount above 100", "2\r\n0\r\n0\r\n0\r\n0\r\n50\r\n-1\r\n" + stop},
        {"number too big", "99999999999\r\n0\r\n"},
        {"empty file", ""},
    };
    const auto file = fFolder / "bad.gdt";
    for (const auto& [what, text] : cases) {
        InitCurrentGradient();
        // Differs from 0, so a load that reset the selection before failing would be noticed.
        SelectedGradientStop = 1;
        WriteAll(file, text);
        int32_t calls = 0;
        GradientChangedHook = [&calls](QObject*) { ++calls; };
        EXPECT_THROW(LoadGradientFile(file.string()), EConvertError) << what;
        EXPECT_EQ(Reds(CurrentGradient), (std::vector<int32_t>{0, 255})) << what;
        EXPECT_EQ(CurrentGradient.Widths, (std::vector<int32_t>{50, 50})) << what;
        EXPECT_EQ(GradientStopCount, 2) << what;
        EXPECT_EQ(SelectedGradientStop, 1) << what;
        EXPECT_EQ(calls, 0) << what;
        GradientChangedHook = nullptr;  // calls ends with this pass
    }
    // A file that cannot be opened raises a different exception from one with bad contents.
    EXPECT_THROW(LoadGradientFile((fFolder / "missing.gdt").string()), EInOutError);
}

TEST_F(CurrentGradientTest, StartUpReadsTheLastGradientAndKeepsTheDefaultForABadOne) {
    WriteAll(LastGradientFile, "2\r\n4\r\n10\r\n20\r\n30\r\n40\r\n0\r\n1\r\n2\r\n3\r\n60\r\n0\r\n");
    // The file holds no type, angle or centre, so these odd values must be reset by
    // InitCurrentGradient itself.
    GradientType = Tgradienttype::gtcircular;
    GradientAngle = 1;
    GradientCenter = TPoint{5, 5};
    InitCurrentGradient();
    EXPECT_EQ(Reds(CurrentGradient), (std::vector<int32_t>{10, 1}));
    EXPECT_EQ(GradientBlendMode, TBlendMode::Screen);
    EXPECT_EQ(GradientType, Tgradienttype::gtlinear);
    EXPECT_EQ(GradientAngle, 0);
    EXPECT_EQ(GradientCenter, (TPoint{0, 0}));

    // A count of 0 is refused, but at start-up the error must not escape: the default gradient
    // replaces the one loaded before.
    WriteAll(LastGradientFile, "0\r\n");
    EXPECT_NO_THROW(InitCurrentGradient());
    EXPECT_EQ(Reds(CurrentGradient), (std::vector<int32_t>{0, 255}));
    EXPECT_EQ(GradientBlendMode, TBlendMode::Normal);
    // The ramp follows the default: black at the start, white at the end.
    EXPECT_EQ(GradientRamp[0], 0);
    // The ramp has three bytes per entry, so this is the red byte of entry 255, the last one.
    EXPECT_EQ(GradientRamp[3 * 255 + 2], 255);

    SaveLastGradient();
    EXPECT_EQ(ReadAll(LastGradientFile), kDefaultFile);
    // The folder does not exist, so the write cannot succeed; SaveLastGradient has to swallow that
    // failure.
    LastGradientFile = (fFolder / "no such folder" / "LastGradient.gdt").string();
    EXPECT_NO_THROW(SaveLastGradient());
}

TEST_F(CurrentGradientTest, ListenersHearInTheirOrderAfterTheRampIsRebuilt) {
    std::vector<std::string> heard;
    // This address belongs to no QObject. It only serves to check that the sender is passed
    // through, so a listener here may compare it but not use it.
    QObject* const sender = reinterpret_cast<QObject*>(&heard);
    GradientChangedHook = [&](QObject* s) {
        heard.push_back("changed 1 ramp " + std::to_string(GradientRamp[3 * 255 + 2]));
        EXPECT_EQ(s, sender);
    };
    GradientChangedDialogHook = [&](QObject*) { heard.push_back("changed 2"); };
    GradientGeometryHook = [&](QObject*) { heard.push_back("geometry 1"); };
    GradientGeometryDialogHook = [&](QObject*) { heard.push_back("geometry 2"); };
    // GradientTypeHook stays empty on purpose: the notification must skip an empty hook and still
    // reach the dialog's.
    GradientTypeDialogHook = [&](QObject*) { heard.push_back("type 2"); };
    // With red 7 at the last stop the ramp must end in 7 by the time the first listener hears,
    // which shows that it is rebuilt before the calls.
    CurrentGradient.Colors[1] = TBGRTriple{0, 0, 7};
    GradientChanged(sender);
    NotifyGradientGeometry(sender);
    NotifyGradientType(sender);
    EXPECT_EQ(heard, (std::vector<std::string>{"changed 1 ramp 7", "changed 2", "geometry 1", "geometry 2", "type 2"}));
}

}  // namespace
