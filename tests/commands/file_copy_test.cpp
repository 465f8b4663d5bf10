// The file copy: its messages, the progress it reports, self-copies under another name, and
// a target that stays whole when the copy fails.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "commands/file_copy.h"
#include "effects_test_util.h"
#include "platform/scripted_ui.h"

namespace {

namespace fs = std::filesystem;

// Writes bytes that rise by 7 and wrap at 256. Two files written with different seeds, as in the
// overwrite tests, differ at every shared position, so an old target cannot pass for a copy.
void WriteBytes(const std::string& path, size_t size, char seed) {
    std::ofstream out(path, std::ios::binary);
    for (size_t i = 0; i < size; ++i) out.put(static_cast<char>(seed + i * 7));
}

// cmp exits with 0 only when both files can be read and are identical, so a missing file counts as
// different. The single quotes keep blanks in the paths together.
bool SameBytes(const std::string& a, const std::string& b) {
    return std::system(("cmp -s '" + a + "' '" + b + "'").c_str()) == 0;
}

// Replaces the program's user interface with a scripted one for the length of a test and records
// the copy's progress reports and beeps. A dialog without a prepared answer fails the test.
class FileCopy : public ::testing::Test {
protected:
    void SetUp() override {
        auto scripted = std::make_unique<TScriptedUserInterface>();
        ui = scripted.get();
        ui->OnUnscripted = [](const std::string& d) { ADD_FAILURE() << "unscripted: " << d; };
        // SetUserInterface takes ownership of the scripted interface and returns the one before
        // it. The plain pointer ui is taken before the move, as the unique pointer is empty
        // afterwards.
        previous = SetUserInterface(std::move(scripted));
        copy.OnProgress = [this](int32_t message, int32_t w, int32_t l) {
            EXPECT_EQ(message, 8801);
            progress.emplace_back(w, l);
        };
        copy.OnBeep = [this] { ++beeps; };
    }
    // Gives the saved interface back, so later tests do not meet this script; ui must not be used
    // from here on.
    void TearDown() override { SetUserInterface(std::move(previous)); }

    TTestFolder folder;
    TScriptedUserInterface* ui = nullptr;
    std::unique_ptr<TUserInterface> previous;
    TFileCopy copy;
    std::vector<std::pair<int32_t, int32_t>> progress;
    int32_t beeps = 0;
};

TEST_F(FileCopy, MissingNamesAreReportedWithTheirTexts) {
    // The answer has to be queued before the call that shows the message, because the copy waits
    // for the dialog's result.
    ui->Answer(mrOk);
    EXPECT_FALSE(copy.CopyFile());
    copy.SetSourceFile(folder / "a");
    ui->Answer(mrOk);
    EXPECT_FALSE(copy.CopyFile());
    EXPECT_EQ(ui->MessageTexts(), (std::vector<std::string>{"I can't copy\nSource File name missing",
                                                            "I can't copy\nTarget File name missing"}));
}

TEST_F(FileCopy, CopiesInBlocksReportingTheShareOfBytes) {
    // 40000 bytes make two full blocks of 16384 and a rest of 7232, so the last, shorter block is
    // covered too.
    WriteBytes(folder / "src", 40000, 3);
    copy.SetSourceFile(folder / "src");
    copy.SetTargetFile(folder / "dst");
    ASSERT_TRUE(copy.CopyFile());
    EXPECT_TRUE(SameBytes(folder / "src", folder / "dst"));
    // 16384, 32768, 40000 of 40000 bytes: 41, 82, 100 (capped), read then written.
    EXPECT_EQ(progress, (std::vector<std::pair<int32_t, int32_t>>{
                            {41, 0}, {41, 41}, {82, 41}, {82, 82}, {100, 82}, {100, 100}, {100, 100}}));
    EXPECT_TRUE(ui->Shown().empty());
    EXPECT_EQ(beeps, 0);
}

TEST_F(FileCopy, AnEmptySourceGivesAnEmptyTarget) {
    WriteBytes(folder / "src", 0, 0);
    ASSERT_TRUE(copy.CopyFileData(folder / "src", folder / "dst"));
    EXPECT_EQ(fs::file_size(folder / "dst"), 0u);
    // With no bytes to take a share of, the last report still says 100 for both, so a progress
    // display ends full.
    EXPECT_EQ(progress.back(), (std::pair<int32_t, int32_t>{100, 100}));
}

TEST_F(FileCopy, OverwriteIsAskedUnlessSwitchedOffAndNoKeepsTheTarget) {
    WriteBytes(folder / "src", 100, 1);
    WriteBytes(folder / "dst", 50, 9);
    // Declining returns false like a failure, but the old 50 bytes stay and there is no beep.
    ui->Answer(mrNo);
    EXPECT_FALSE(copy.CopyFileData(folder / "src", folder / "dst"));
    EXPECT_EQ(ui->MessageTexts().back(), "The file " + folder / "dst" + "\n already exists. Overwrite ?");
    EXPECT_EQ(fs::file_size(folder / "dst"), 50u);
    EXPECT_EQ(beeps, 0);
    ui->Answer(mrYes);
    EXPECT_TRUE(copy.CopyFileData(folder / "src", folder / "dst"));
    EXPECT_TRUE(SameBytes(folder / "src", folder / "dst"));
    copy.SetShowOverwrite(false);
    WriteBytes(folder / "src", 70, 2);
    EXPECT_TRUE(copy.CopyFileData(folder / "src", folder / "dst"));
    EXPECT_TRUE(SameBytes(folder / "src", folder / "dst"));
    // Two questions came from the first two calls; the third overwrote without asking.
    EXPECT_EQ(ui->Shown().size(), 2u);
}

TEST_F(FileCopy, SelfCopyUnderAnyNameIsRefusedAndTheFileKept) {
    WriteBytes(folder / "src", 1000, 5);
    fs::create_symlink(folder / "src", folder / "link");
    // The same path, a symbolic link and a path with "./" name one file. Comparing the texts would
    // catch just the first, so the refusal has to rest on the file itself.
    for (const std::string& target : {folder / "src", folder / "link", folder / "./src"}) {
        ui->Answer(mrOk);
        EXPECT_FALSE(copy.CopyFileData(folder / "src", target)) << target;
        EXPECT_EQ(ui->MessageTexts().back(), "Error !!!\nCan't copy the file on itself");
    }
    // Opening the target for writing would have emptied the source, so its size proves the refusal
    // came first.
    EXPECT_EQ(fs::file_size(folder / "src"), 1000u);
    EXPECT_EQ(beeps, 3);
}

TEST_F(FileCopy, AMissingSourceIsReported) {
    ui->Answer(mrOk);
    EXPECT_FALSE(copy.CopyFileData(folder / "none", folder / "dst"));
    EXPECT_EQ(ui->MessageTexts().back(), folder / "none" + " missing or damaged");
    // The failed copy must not leave an empty target behind.
    EXPECT_FALSE(fs::exists(folder / "dst"));
}

TEST_F(FileCopy, AFailedWriteLeavesTheOldTargetWhole) {
    WriteBytes(folder / "src", 100000, 1);
    WriteBytes(folder / "dst", 500, 9);
    // With the question switched off, the single answer queued below belongs to the error message.
    copy.SetShowOverwrite(false);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Crossing the file size limit raises SIGXFSZ, which ends the process by default. Ignored, it
    // lets the write return an error instead, so this has to come before the limit is lowered.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved;
    // Only the soft limit changes; the hard one stays, so the process may raise it again
    // afterwards. The first block of 16384 bytes fits under 20000 and the second does not.
    lowered.rlim_cur = 20000;  // writes past 20000 bytes fail as on a full disk
    setrlimit(RLIMIT_FSIZE, &lowered);
    ui->Answer(mrOk);
    const bool copied = copy.CopyFileData(folder / "src", folder / "dst");
    // The limit and the signal handler are put back before the first check, so that nothing the
    // test program writes later is held to 20000 bytes.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(copied);
    EXPECT_EQ(ui->MessageTexts().back(), "Error writing \n" + folder / "dst" + "\nCopy failed.");
    EXPECT_EQ(fs::file_size(folder / "dst"), 500u);
    // The folder may hold src and dst and nothing else.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder / "")) ++files;
    EXPECT_EQ(files, 2u) << "no half-written file is left beside the target";
}

}  // namespace
