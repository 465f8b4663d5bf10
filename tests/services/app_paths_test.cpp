// The folders of the program: the numbered work folder, the shared temporary folder, the
// ini file beside the settings and the error log.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "platform/exception.h"
#include "platform/ini_file.h"
#include "platform/scripted_ui.h"
#include "shell/services/app_paths.h"
#include "shell/services/private_folder.h"
#include "shell/services/settings_store.h"
#include "user_folders.h"

namespace fs = std::filesystem;

namespace {

// Folder numbers that exist before the call, and the number the call should then take.
struct NumberCase {
    std::vector<int> present;
    int expected;
};

// GoogleTest finds this function through the namespace of its argument, so it has to stay in the
// same namespace as NumberCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << "present {";
    for (int n : c.present) *os << " " << n;
    *os << " } takes " << c.expected;
}

class WorkFolderNumber : public ::testing::TestWithParam<NumberCase> {};

}  // namespace

// The lowest unused number wins, even in a gap: with 1 and 3 present the call takes 2, and with
// only 2 present it takes 1. The folders made here have no lock file, and they still count as
// taken.
TEST_P(WorkFolderNumber, TakesTheFirstFreeNumber) {
    TTestUserFolders folders;
    const std::string root = folders.Tmp() + "zarvotempdir/";
    fs::create_directories(root);
    fs::permissions(root, fs::perms::owner_all);  // the root must be the user's alone
    for (int n : GetParam().present) fs::create_directory(root + "zarvo6trelvane" + std::to_string(n));
    std::string workDir;
    EXPECT_EQ(CreateNumberedWorkFolder(root, workDir), GetParam().expected);
    // The returned path ends in a separator, so callers can append a file name directly.
    EXPECT_EQ(workDir, root + "zarvo6trelvane" + std::to_string(GetParam().expected) + "/");
    EXPECT_TRUE(fs::is_directory(workDir));
}

INSTANTIATE_TEST_SUITE_P(Folders, WorkFolderNumber,
                         ::testing::Values(NumberCase{{}, 1}, NumberCase{{1, 2}, 3}, NumberCase{{2}, 1},
                                           NumberCase{{1, 3}, 2}));

TEST(WorkFolder, TwoCallsNeverShareAFolderAndAFileTakesItsNumber) {
    TTestUserFolders folders;
    const std::string root = folders.Tmp() + "zarvotempdir/";
    fs::create_directories(root);
    fs::permissions(root, fs::perms::owner_all);  // the root must be the user's alone
    // A plain file under the first name blocks number 1 just as a folder would, and it must not be
    // replaced.
    std::ofstream(root + "zarvo6trelvane1") << "a file, not a folder";
    std::string a, b;
    EXPECT_EQ(CreateNumberedWorkFolder(root, a), 2);
    // The second call finds folder 2 of the first call in place and moves on to 3.
    EXPECT_EQ(CreateNumberedWorkFolder(root, b), 3);
}

// The work folder of a killed editor, with its copies of the pictures, goes at the next
// start; one whose editor still runs (its lock held) stays, and so does one without a lock.
TEST(WorkFolder, FoldersOfEditorsThatEndedWithoutCleaningUpGo) {
    TTestUserFolders folders;
    const std::string root = folders.Tmp() + "zarvotempdir/";
    fs::create_directories(root);
    fs::permissions(root, fs::perms::owner_all);
    // The three folders stand for three states: 1 has a lock file that nobody holds, 2 gets one
    // held by a running process, and 3 has none.
    for (const char* n : {"1", "2", "3"}) fs::create_directory(root + "zarvo6trelvane" + n);
    std::ofstream(root + "zarvo6trelvane1/" + kWorkFolderLockName) << "";
    std::ofstream(root + "zarvo6trelvane1/projectfile.bmp") << "a copy of a picture";
    std::ofstream(root + "zarvo6trelvane2/" + kWorkFolderLockName) << "";
    // a running editor holds the lock of folder 2 (a child, as another process would)
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The child opens and locks the file itself, so the parent has no descriptor for it and the
    // lock ends with the child.
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open((root + "zarvo6trelvane2/" + kWorkFolderLockName).c_str(), O_RDWR);
        ::flock(fd, LOCK_EX);
        (void)::write(ready[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    char c;
    // Waits for the byte the child writes after taking the lock. Without this the clean-up could
    // run first, find folder 2 unlocked and remove it.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    std::string workDir;
    // Folder 1 is cleared away before a number is chosen, so number 1 is free again and is taken
    // anew.
    EXPECT_EQ(CreateNumberedWorkFolder(root, workDir), 1);
    // The old picture is gone, so the folder was really emptied and not just taken over with its
    // contents.
    EXPECT_FALSE(fs::exists(root + "zarvo6trelvane1/projectfile.bmp"));
    EXPECT_TRUE(fs::exists(root + "zarvo6trelvane2"));
    EXPECT_TRUE(fs::exists(root + "zarvo6trelvane3"));
    // this process now holds folder 1: a second start leaves it
    std::string second;
    // Number 1 is held by this process, 2 by the child, and 3 has no lock file to prove that its
    // editor ended, so 4 is the first free one.
    EXPECT_EQ(CreateNumberedWorkFolder(root, second), 4);
    EXPECT_TRUE(fs::exists(workDir + kWorkFolderLockName));
    // once the other editor is killed, its folder goes too
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The child has been waited for by now, so the system has closed its files and released the
    // lock before the folders are looked at.
    RemoveAbandonedWorkFolders(root);
    EXPECT_FALSE(fs::exists(root + "zarvo6trelvane2"));
    // The folder of this process survives the same clean-up, because its lock is still held.
    EXPECT_TRUE(fs::exists(workDir));
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(WorkFolder, ACreationFailureIsAnError) {
    TTestUserFolders folders;
    // The temporary root is a file: nothing can be made below it.
    std::ofstream(folders.Tmp() + "zarvotempdir") << "x";
    std::string workDir;
    EXPECT_THROW(CreateNumberedWorkFolder(folders.Tmp() + "zarvotempdir/", workDir), EInOutError);
    // The caller's path stays empty on failure, so it cannot be mistaken for a folder that was
    // made.
    EXPECT_TRUE(workDir.empty());
}

TEST(WorkFolder, AForeignOrLinkedTemporaryRootIsRefused) {
    TTestUserFolders folders;
    fs::create_directory(folders.Root() + "elsewhere");
    // The target of the link belongs to this user, so only the link itself can be the ground for
    // the refusal.
    fs::create_directory_symlink(folders.Root() + "elsewhere", folders.Tmp() + "zarvotempdir");
    std::string workDir;
    try {
        CreateNumberedWorkFolder(folders.Tmp() + "zarvotempdir/", workDir);
        // Reached only if nothing was thrown. FAIL also leaves the test, so the check below does
        // not run on top of it.
        FAIL() << "a linked temporary root was used";
    } catch (const EInOutError& e) {
        EXPECT_NE(std::string(e.what()).find("is not a folder of this user"), std::string::npos) << e.what();
    }
    // The refusal has to come before anything is created, or a work folder would have appeared
    // behind the link.
    EXPECT_TRUE(fs::is_empty(folders.Root() + "elsewhere"));
}

TEST(WorkFolder, ARootOfAnotherUserOrOpenToOthersIsRefusedWithItsName) {
    // Each case gives the mode of the root, whether it is handed to another user, and the start of
    // the expected message from the closing quote of the folder name on.
    struct Case {
        const char* what;
        fs::perms mode;
        bool foreign;
        const char* message;
    };
    const Case cases[] = {
        {"group may enter", fs::perms::owner_all | fs::perms::group_exec, false,
         "\" is open to other users; the editor cannot keep its files there. Allow only its owner in (mode 0700) or "
         "remove it."},
        {"others may read", fs::perms::owner_all | fs::perms::others_read, false, "\" is open to other users;"},
        {"another user's", fs::perms::owner_all, true,
         "\" is not a folder of this user; the editor cannot keep its files there."},
    };
    for (const Case& c : cases) {
        // A new set of folders for each case, so that the root of one case does not get in the way
        // of the next.
        TTestUserFolders folders;
        const std::string root = DefaultTempRoot();
        fs::create_directory(root);
        fs::permissions(root, c.mode);
        // Only the case with a foreign owner gets past the first condition. Giving a folder away
        // needs root, so without it, or if chown fails, the case is reported as skipped instead of
        // failing.
        if (c.foreign && (::geteuid() != 0 || ::chown(root.c_str(), 65534, 65534) != 0)) {
            std::cout << "[ SKIPPED  ] " << c.what << ": a folder of another user needs root to make\n";
            continue;
        }
        std::string workDir;
        try {
            CreateNumberedWorkFolder(root, workDir);
            // Unlike FAIL this does not leave the test, so the remaining cases still run.
            ADD_FAILURE() << c.what << ": the root was used";
        } catch (const EInOutError& e) {
            // The message names the folder without its final separator, so that is cut off before
            // the case's text is added.
            const std::string expected = "The folder \"" + root.substr(0, root.size() - 1) + c.message;
            // Only the beginning is compared, which lets a case give just the part of the message
            // it is about.
            EXPECT_EQ(std::string(e.what()).substr(0, expected.size()), expected) << c.what;
        }
        EXPECT_TRUE(fs::is_empty(root)) << c.what;
    }
}

TEST(WorkFolder, InASharedTemporaryFolderTheRootNameHoldsTheUsersId) {
    TTestUserFolders folders;
    // The test's temporary folder is the user's own, like a private $TMPDIR.
    EXPECT_EQ(DefaultTempRoot(), folders.Tmp() + "zarvotempdir/");
    const std::string uid = std::to_string(::geteuid());
    // Writable by all, as /tmp is (with its sticky bit), or by the group: the name is the user's.
    for (const fs::perms mode : {fs::perms::all | fs::perms::sticky_bit, fs::perms::owner_all | fs::perms::group_all}) {
        fs::permissions(folders.Tmp(), mode);
        // For user 1000 the name would be "zarvotempdir-1000/", so two users of one shared folder
        // do not meet in the same root.
        EXPECT_EQ(DefaultTempRoot(), folders.Tmp() + "zarvotempdir-" + uid + "/");
    }
    fs::permissions(folders.Tmp(), fs::perms::owner_all);
    EXPECT_EQ(DefaultTempRoot(), folders.Tmp() + "zarvotempdir/");
    // Runs only as root. The folder is private by its mode here, so it is the other owner alone
    // that brings the user's id into the name.
    if (::geteuid() == 0 && ::chown(folders.Tmp().c_str(), 65534, 65534) == 0) {
        EXPECT_EQ(DefaultTempRoot(), folders.Tmp() + "zarvotempdir-" + uid + "/");  // another user's folder
    }
    // Open to all again, so the folder counts as shared whether or not the step above changed its
    // owner.
    fs::permissions(folders.Tmp(), fs::perms::all | fs::perms::sticky_bit);
    InitAppPaths();
    EXPECT_EQ(TempRootDir, folders.Tmp() + "zarvotempdir-" + uid + "/");
    // InitAppPaths creates the root itself and must give it to the owner alone, or the check of
    // the next start would refuse it. The mask leaves out special bits such as the sticky bit.
    EXPECT_EQ(fs::status(TempRootDir).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(WorkDir, TempRootDir + "zarvo6trelvane1/");
}

TEST(AppPaths, FoldersComeFromTmpdirTheConfigFolderAndTheExecutable) {
    TTestUserFolders folders;
    // The paths are set first and the ini file is opened afterwards; the checks on IniFileName and
    // IniFile below rely on both calls.
    InitAppPaths();
    OpenIniFile();
    EXPECT_EQ(TempRootDir, folders.Tmp() + "zarvotempdir/");
    EXPECT_EQ(InstanceNumber, 1);
    EXPECT_EQ(WorkDir, TempRootDir + "zarvo6trelvane1/");
    EXPECT_TRUE(fs::is_directory(WorkDir));
    EXPECT_EQ(fs::status(TempRootDir).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(ActualTextureFile, WorkDir + "actualtexture.bmp");
    EXPECT_EQ(PatternsDir, ProgramDir + "textures/patterns/");
    EXPECT_EQ(GradientPresetsDir, ProgramDir + "gradients/Presets/");
    // The one program folder here whose name ends without a separator, so code that appends to it
    // has to add one.
    EXPECT_EQ(PalettesDir, ProgramDir + "Palettes");
    // What must outlast the run is kept in the data folder, which the system does not clear.
    const std::string data = folders.Root() + "data/Kestrova/Zarvo_6_0/";
    EXPECT_EQ(LastPalette2File, data + "LastPalette2.zvl");
    EXPECT_EQ(LastPalette1File, data + "LastPalette1.zvl");
    EXPECT_EQ(LastGradientFile, data + "LastGradient.gdt");
    EXPECT_TRUE(fs::is_directory(data));
    // Pairs each folder variable with its name below the program folder. Upper and lower case
    // matter on a file system that tells them apart, as in "Wizards/".
    const std::vector<std::pair<std::string, std::string>> presets = {
        {BrushesDir, "brushes/"},           {TexturesDir, "textures/"}, {ShapesDir, "shapes/"},
        {SkinsDir, "skins/"},               {ObjectsDir, "objects/"},   {WizardsDir, "Wizards/"},
        {PictureFramesDir, "picture frames/"}, {SelectionFramesDir, "selection frames/"}};
    for (const auto& [folder, name] : presets) EXPECT_EQ(folder, ProgramDir + name);
    // Compares the folders themselves and not their spelling, so a link or a different way of
    // writing the path does no harm.
    EXPECT_TRUE(fs::equivalent(ProgramDir, fs::path(ZT_TEST_BINARY).parent_path()));
    EXPECT_EQ(IniFileName, folders.Config() + "zv.ini");
    // An assertion and not an expectation, because the next line goes through the pointer.
    ASSERT_NE(IniFile, nullptr);
    EXPECT_EQ(IniFile->FileName(), IniFileName);
    EXPECT_TRUE(GifEnabled);
    // The stated mask, without the two formats no reader here opens (Photo CD and Dr. Halo).
    EXPECT_EQ(OpenPictureFilter,
              "*.tif;*.tiff;*.fax;*.g3n;*.g3f;*.gif;*.jpg;*.jpeg;*.jpe;*.pcx;*.bmp;*.dib;*.rle;*.ico;*.cur;*.png;"
              "*.wmf;*.emf;*.tga;*.targa;*.vda;*.icb;*.vst;*.pix;*.pxm;*.ppm;*.pgm;*.pbm;*.wbmp;*.jp2;*.j2k;*.jpc;"
              "*.j2c;*.nef;*.crw;*.cr2;*.pef;*.raf;*.x3f;*.raw;*.bay;*.orf;*.mrw;*.srf;*.dcr;*.avi;*.mpg;*.psd;*.pdd");
    CloseIniFile();
    // Closing also resets the global pointer, so a later null check tells whether the file is
    // open.
    EXPECT_EQ(IniFile, nullptr);
}

TEST(AppPaths, AnIniLocationWithoutSeparatorStillNamesTheFolder) {
    TTestUserFolders folders;
    // Stored before the paths are worked out, and deliberately without a final separator: "inis"
    // must lead to "inis/zv.ini" and not to "iniszv.ini".
    RegWriteString("Ini_File", "Location", folders.Root() + "inis");
    InitAppPaths();
    OpenIniFile();
    EXPECT_EQ(IniFileName, folders.Root() + "inis/zv.ini");
    CloseIniFile();
}

TEST(ErrorLog, EachEntryIsTheVersionLineWithDateAndTimeThenTheMessage) {
    TTestUserFolders folders;
    WriteErrorLog("first");
    WriteErrorLog("second");
    const std::string log = folders.ErrorLog();
    // After the fixed version text and its padding come a date without blanks, one blank, and a
    // time that may contain some.
    const std::regex entry("Zarvo Trelvane v\\. 6\\.0\\.11  6\\.0\\.11           [^ \n]+ [^\n]+\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(log, m, entry)) << log;
    // The match must start at the very beginning, since regex_search would also accept a later
    // entry.
    EXPECT_EQ(m.position(0), 0);
    const size_t firstEnd = log.find('\n');
    EXPECT_EQ(log.substr(firstEnd + 1, 6), "first\n");
    // Two entries of two lines each make four line ends, so there are no blank lines between them
    // and the second call appends to the log.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 4);
    EXPECT_EQ(log.substr(log.size() - 7), "second\n");
}

TEST(ErrorLog, AnUnexpectedErrorIsLoggedAndShownAndTheProgramGoesOn) {
    TTestUserFolders folders;
    auto scripted = std::make_unique<TScriptedUserInterface>();
    // The plain pointer is taken before ownership moves away, as the test still needs the object
    // for its answer and the shown texts.
    TScriptedUserInterface* ui = scripted.get();
    auto saved = SetUserInterface(std::move(scripted));
    // The answer is given beforehand, since the message box opens inside the call below and has to
    // be closed without a user.
    ui->Answer(mrOk);
    LogUnexpectedError(nullptr, EConvertError("'abc' is not a valid integer value"));
    EXPECT_EQ(ui->MessageTexts(),
              std::vector<std::string>{"An Unexpected Error occurred: Please Send us a Report to help to improve the "
                                       "program; Error: 'abc' is not a valid integer value"});
    // The line breaks on both sides show that the log has the bare message on a line of its own,
    // without the introduction shown to the user.
    EXPECT_NE(folders.ErrorLog().find("\n'abc' is not a valid integer value\n"), std::string::npos);
    // Puts the earlier interface back for the tests that follow; ui must not be used after this.
    SetUserInterface(std::move(saved));
}
