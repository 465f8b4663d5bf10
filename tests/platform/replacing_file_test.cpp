// Replacing a user's file: read-only targets are refused, a symbolic link keeps naming the
// file it named, a refused rename says so, a killed save leaves nothing, and new files that
// killed saves left beside the target are removed by the next save, while a live save keeps
// its own. Reading pictures opens regular files only.
#include "platform/replacing_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/exception.h"
#include "platform/streams.h"
#include "platform/sysinfo.h"

namespace fs = std::filesystem;

namespace {

class ReplacingFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = SystemTempFolder() + "zt-replacing-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        fFolder = pattern + "/";
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(fFolder, ignored);
    }
    std::string File(const std::string& name) const { return fFolder + name; }
    static void Write(const std::string& name, const std::string& text) { std::ofstream(name) << text; }
    static std::string Read(const std::string& name) {
        std::ifstream in(name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The names in the folder that are new files of ours.
    std::vector<std::string> PartFiles() const {
        std::vector<std::string> parts;
        for (const auto& entry : fs::directory_iterator(fFolder))
            if (entry.path().extension() == ".part") parts.push_back(entry.path().filename().string());
        return parts;
    }
    static void Save(const std::string& name, const std::string& text) {
        TReplacingFileStream file(name);
        file.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
        file.Commit();
    }

    std::string fFolder;
};

// A file the user may not write is refused whoever the user is, also through a link.
TEST_F(ReplacingFile, ReadOnlyTargetsAreRefusedAndKept) {
    struct Case {
        const char* what;
        mode_t mode;
        bool otherOwner;
        bool throughLink;
    };
    for (const Case& c : {Case{"mode 444", 0444, false, false}, Case{"another owner's file", 0644, true, false},
                          Case{"link to a mode 444 file", 0444, false, true}}) {
        SCOPED_TRACE(c.what);
        const std::string target = File(std::string("old-") + (c.otherOwner ? "other" : "own") +
                                         (c.throughLink ? "-linked" : ""));
        Write(target, "old");
        ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
        if (c.otherOwner) {
            ASSERT_EQ(::chown(target.c_str(), ::geteuid() + 4711, ::getegid() + 4711), 0);
        }
        std::string name = target;
        if (c.throughLink) {
            name = target + ".lnk";
            fs::create_symlink(target, name);
        }
        try {
            Save(name, "new");
            ADD_FAILURE() << "saved";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.Message(), "Cannot create file \"" + name + "\". Permission denied");
        }
        EXPECT_EQ(Read(target), "old");
        EXPECT_TRUE(PartFiles().empty());
    }
}

TEST_F(ReplacingFile, LinkKeepsNamingTheFileItNamed) {
    const std::string target = File("real.txt");
    const std::string link = File("link.txt");
    Write(target, "old");
    fs::create_symlink(target, link);
    Save(link, "new");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Read(target), "new");
}

// A rename the system refuses at the end (here the target became a folder that is not
// empty) names the replacement and leaves no new file behind.
TEST_F(ReplacingFile, RefusedRenameNamesTheReplacement) {
    const std::string target = File("late.txt");
    TReplacingFileStream file(target);
    file.WriteBuffer("new", 3);
    fs::create_directory(target);
    Write(target + "/inside", "x");
    try {
        file.Commit();
        ADD_FAILURE() << "committed";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message().rfind("Cannot replace file \"" + target + "\". ", 0), 0U) << e.Message();
    }
    EXPECT_FALSE(file.Committed());
    EXPECT_TRUE(PartFiles().empty());
}

// A save killed mid-write leaves nothing beside the target: its new file has no name yet.
TEST_F(ReplacingFile, AKilledSaveLeavesNothingBesideTheTarget) {
    const std::string target = File("photo.png");
    Write(target, "old");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TReplacingFileStream file(target);
        file.WriteBuffer("half", 4);
        ::_exit(0);  // the process ends without its destructors
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(fs::directory_iterator(fFolder)->path().filename(), "photo.png");
    EXPECT_EQ(std::distance(fs::directory_iterator(fFolder), fs::directory_iterator()), 1);
    EXPECT_EQ(Read(target), "old");
}

// A new file that holds the lock of a live save, as one does between being named and taking
// the target's place; the lock goes with the object.
class TLiveNewFile {
public:
    explicit TLiveNewFile(const std::string& name) : fHandle(::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        (void)::flock(fHandle, LOCK_EX);
    }
    ~TLiveNewFile() { ::close(fHandle); }

private:
    int fHandle;
};

// New files that killed saves left (named ones: file systems without unnamed files, or a kill
// between naming and renaming) go at the next save of their target; a live save's, and files
// that only look alike, stay.
TEST_F(ReplacingFile, NextSaveRemovesLeftoversOfKilledSavesOnly) {
    const std::string target = File("photo.png");
    Write(target, "old");
    Write(File(".photo.png.0123abcd.part"), "half");
    Write(File(".photo.png.notours.part"), "x");
    Write(File(".photo.jpg.0123abcd.part"), "x");
    TLiveNewFile live(File(".photo.png.89abcdef.part"));
    Save(target, "new");
    EXPECT_EQ(Read(target), "new");
    std::vector<std::string> left = PartFiles();
    std::vector<std::string> kept = {".photo.jpg.0123abcd.part", ".photo.png.89abcdef.part", ".photo.png.notours.part"};
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, kept);
}

// A folder swept of the new files of killed saves, whatever their target: a live save's and
// files that only look alike stay.
TEST_F(ReplacingFile, AFolderIsSweptOfEveryKilledSavesNewFile) {
    Write(File(".a.jpg.0123abcd.part"), "half");
    Write(File(".b c.png.fedcba98.part"), "half");
    Write(File(".photo.png.notours.part"), "x");
    Write(File("plain.part"), "x");
    TLiveNewFile live(File(".d.gif.89abcdef.part"));
    RemoveAbandonedNewFiles(fFolder);
    std::vector<std::string> left = PartFiles();
    std::vector<std::string> kept = {".d.gif.89abcdef.part", ".photo.png.notours.part", "plain.part"};
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, kept);
}

TEST(RegularFilesOnly, SpecialFilesAreRefusedWithoutWaiting) {
    std::string folder = SystemTempFolder() + "zt-fifo-XXXXXX";
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    const std::string fifo = folder + "/pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& name : {fifo, std::string("/dev/null"), folder}) {
        SCOPED_TRACE(name);
        // A FIFO without a writer would block here for ever.
        EXPECT_EQ(OpenRegularFileForReading(name), -1);
        EXPECT_THROW(TFileStream(name, fmOpenRead), EInOutError);
    }
    EXPECT_EQ(OpenErrorText(EINVAL), "Not a regular file");
    const std::string plain = folder + "/plain";
    std::ofstream(plain) << "x";
    // The whole of a small file, and a word for everything else.
    const std::pair<std::string, std::string> reads[] = {
        {fifo, "Cannot open file \"" + fifo + "\". Not a regular file"},
        {"/dev/zero", "Cannot open file \"/dev/zero\". Not a regular file"},
        {folder, "Cannot open file \"" + folder + "\". Is a directory"},
        {folder + "/missing", "Cannot open file \"" + folder + "/missing\". No such file or directory"}};
    for (const auto& [name, message] : reads) {
        SCOPED_TRACE(name);
        try {
            ReadRegularFile(name, 100);
            ADD_FAILURE() << "read";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.Message(), message);
        }
        EXPECT_FALSE(IsRegularFileToRead(name));
    }
    EXPECT_EQ(ReadRegularFile(plain, 1), "x");
    EXPECT_TRUE(IsRegularFileToRead(plain));
    EXPECT_THROW(ReadRegularFile(plain, 0), EInOutError);  // one byte beyond the bound
    const int handle = OpenRegularFileForReading(plain);
    ASSERT_GE(handle, 0);
    // The handle reads and blocks like any other (no O_NONBLOCK left on it).
    EXPECT_EQ(::fcntl(handle, F_GETFL) & O_NONBLOCK, 0);
    ::close(handle);
    fs::remove_all(folder);
}

// A write that comes short because the disk is full names the folder whose disk it is; any
// other short write keeps the plain words. /dev/full answers every write with ENOSPC.
TEST(FullDisk, AShortWriteForWantOfRoomNamesTheFolder) {
    const char byte = 'x';
    {
        TFileStream full("/dev/full", fmOpenWrite);
        try {
            full.WriteBuffer(&byte, 1);
            ADD_FAILURE() << "written";
        } catch (const EWriteError& e) {
            EXPECT_EQ(e.Message(), "There is no room left in the folder \"/dev\"");
            EXPECT_EQ(e.Message(), NoRoomText("/dev"));
        }
        EXPECT_EQ(full.WriteError(), ENOSPC);
    }
    const int handle = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(handle, 0);
    THandleStream unnamed(handle, true);
    try {
        unnamed.WriteBuffer(&byte, 1);
        ADD_FAILURE() << "written";
    } catch (const EWriteError& e) {
        EXPECT_EQ(e.Message(), "There is no room left on the disk");
    }
    THandleStream readOnly(::open("/dev/null", O_RDONLY | O_CLOEXEC), true);
    try {
        readOnly.WriteBuffer(&byte, 1);
        ADD_FAILURE() << "written";
    } catch (const EWriteError& e) {
        EXPECT_EQ(e.Message(), "Stream write error");
    }
}

}  // namespace
