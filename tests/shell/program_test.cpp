// The real program: started offscreen with a picture it shows in its tab and closes cleanly
// (asking nothing, its work folder gone), and a second start that hands its files to the
// first, where they open as further tabs, and ends without leaving anything behind.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <fstream>

#include "platform/messages.h"
#include "tests/test_tools.h"
#include "user_folders.h"

namespace fs = std::filesystem;

namespace {

class Program : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folders.Root() + "pictures/folder.jpg");
        picture = folders.Root() + "pictures/a.jpg";
        second = folders.Root() + "pictures/b.png";
        // Real pictures, made by ImageMagick: the editor opens them as project tabs.
        zt_test::RunRequired("convert -size 64x48 xc:'rgb(200,40,10)' " + picture);
        zt_test::RunRequired("convert -size 32x24 xc:'rgb(10,40,200)' " + second);
    }

    // Starts zarvo with the test's folders and a trace of what arrives.
    std::unique_ptr<QProcess> Start(const QStringList& args, const std::string& runtime = {}) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("TMPDIR", QString::fromStdString(folders.Tmp()));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.empty() ? folders.Runtime() : runtime));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString(folders.Root() + "config"));
        env.insert("ZARVO_DEBUG_LOG", QString::fromStdString(Log()));
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(ZT_ZARVO_BINARY, args);
        return p;
    }
    std::string Log() const { return folders.Root() + "trace.txt"; }
    bool WaitForTrace(const std::string& line) {
        return WaitOnMainThread([&] { return TTestUserFolders::ReadAll(Log()).find(line) != std::string::npos; },
                                60000);
    }
    std::vector<std::string> WorkFolders() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folders.Tmp() + "zarvotempdir", ec))
            if (e.path().filename().string().rfind("zarvo6trelvane", 0) == 0) names.push_back(e.path().filename());
        return names;
    }
    static void Close(QProcess& p) {
        p.terminate();
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
    }

    TTestUserFolders folders;
    std::string picture, second;
};

}  // namespace

TEST_F(Program, StartsWithAPictureAndClosesCleanly) {
    auto zarvo = Start({QString::fromStdString(picture)});
    ASSERT_TRUE(WaitForTrace("Main window shown")) << TTestUserFolders::ReadAll(Log());
    ASSERT_TRUE(WaitForTrace("Project tab:  a.jpg\n")) << TTestUserFolders::ReadAll(Log());
    EXPECT_EQ(WorkFolders(), std::vector<std::string>{"zarvo6trelvane1"});
    Close(*zarvo);
    EXPECT_TRUE(WorkFolders().empty());
    EXPECT_TRUE(fs::exists(folders.Config() + "settings.conf"));
}

TEST_F(Program, ASecondStartHandsItsFilesOverAndLeavesNothing) {
    auto first = Start({});
    ASSERT_TRUE(WaitForTrace("Main window shown"));
    const std::string settingsBefore = TTestUserFolders::ReadAll(folders.Config() + "settings.conf");

    auto later = Start({QString::fromStdString(folders.Root() + "pictures/missing.jpg"),
                        QString::fromStdString(picture), QString::fromStdString(second)});
    ASSERT_TRUE(later->waitForFinished(60000));
    EXPECT_EQ(later->exitCode(), 0);
    EXPECT_EQ(WorkFolders(), std::vector<std::string>{"zarvo6trelvane1"});  // the later start made none
    EXPECT_EQ(TTestUserFolders::ReadAll(folders.Config() + "settings.conf"), settingsBefore);

    ASSERT_TRUE(WaitForTrace("Project tab:  b.png\n"));
    const std::string trace = TTestUserFolders::ReadAll(Log());
    EXPECT_LT(trace.find("Project tab:  a.jpg\n"), trace.find("Project tab:  b.png\n"));
    EXPECT_EQ(trace.find("missing.jpg"), std::string::npos);
    Close(*first);
    EXPECT_TRUE(WorkFolders().empty());
}

TEST_F(Program, ASecondStartThatCannotReachTheFirstSaysWhyInsteadOfEndingSilently) {
    // A runtime folder whose name leaves no room for the socket's (a socket name has at most
    // 107 bytes): the first instance runs, but no later start can reach it.
    const std::string runtime = folders.Root() + std::string(100, 'r') + "/";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    auto first = Start({}, runtime);
    ASSERT_TRUE(WaitForTrace("Main window shown")) << TTestUserFolders::ReadAll(Log());

    auto later = Start({QString::fromStdString(picture)}, runtime);
    ASSERT_TRUE(WaitForTrace("Zarvo Trelvane is already running, but it does not answer at " + runtime))
        << TTestUserFolders::ReadAll(Log());
    // It waits on its message to the user rather than ending as if all went well.
    EXPECT_FALSE(later->waitForFinished(500));
    later->kill();
    later->waitForFinished(10000);
    EXPECT_EQ(TTestUserFolders::ReadAll(Log()).find("Project tab:  a.jpg"), std::string::npos);
    Close(*first);
}
