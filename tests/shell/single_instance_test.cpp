// One editor per user: the lock, the hand-over text, and the hand-over protocol with its
// limits (length, UTF-8) between a sender and the first instance's server.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QLocalSocket>
#include <QSysInfo>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/messages.h"
#include "scripted_dialogs.h"
#include "shell/program_start.h"
#include "shell/single_instance.h"
#include "user_folders.h"

namespace fs = std::filesystem;

namespace {

// Runs send on a worker thread while the main thread serves; returns what it returned.
template <class Send>
bool WhileServing(Send send) {
    std::atomic<bool> done{false};
    bool result = false;
    std::thread sender([&] {
        result = send();
        done = true;
    });
    WaitOnMainThread([&] { return done.load(); }, 60000);
    sender.join();
    return result;
}

// Sends raw bytes as a sender that breaks the rules would; true when an answer came.
bool SendRaw(const QByteArray& bytes) {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(SingleInstanceSocketName()));
    if (!socket.waitForConnected(5000)) return false;
    socket.write(bytes);
    socket.waitForBytesWritten(5000);
    while (socket.state() == QLocalSocket::ConnectedState && socket.bytesAvailable() < 1)
        if (!socket.waitForReadyRead(5000)) break;
    return socket.bytesAvailable() > 0;
}

QByteArray Prefixed(uint32_t length, const QByteArray& body) {
    QByteArray b;
    for (int i = 0; i < 4; ++i) b.append(static_cast<char>(length >> (8 * i)));
    return b + body;
}

class HandOver : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartHandOverServer([this](const std::string& text) { received.push_back(text); }));
    }
    void TearDown() override { StopHandOverServer(); }
    TTestUserFolders folders;
    std::vector<std::string> received;
};

}  // namespace

TEST(HandOverText, OnlyExistingFilesInTheirOrder) {
    TTestUserFolders folders;
    const std::string a = folders.Root() + "a.jpg", b = folders.Root() + "b.png";
    std::ofstream(a) << "x";
    std::ofstream(b) << "x";
    EXPECT_EQ(HandOverText({folders.Root() + "missing.jpg", folders.Root(), a, b}), a + ";" + b + ";");
    EXPECT_EQ(HandOverText({}), "");
}

TEST(SingleInstanceLock, ASecondHolderIsRefusedAndAStaleLockIsTakenOver) {
    TTestUserFolders folders;
    std::string text = "stale";
    EXPECT_FALSE(CheckSingleInstance({}, text));
    EXPECT_EQ(text, "");
    const std::string picture = folders.Root() + "a.jpg";
    std::ofstream(picture) << "x";
    EXPECT_TRUE(CheckSingleInstance({picture, folders.Root() + "missing.jpg"}, text));
    EXPECT_EQ(text, picture + ";");
    ReleaseSingleInstanceLock();

    // A crashed instance left its lock: the process it names is gone.
    std::ofstream(SingleInstanceLockName()) << "2147483000\nzarvo\n" << QSysInfo::machineHostName().toStdString() << "\n";
    EXPECT_FALSE(CheckSingleInstance({}, text));
    ReleaseSingleInstanceLock();
    EXPECT_EQ(SingleInstanceLockName().rfind(folders.Runtime(), 0), 0u);
    EXPECT_NE(SingleInstanceLockName().find("-" + std::to_string(::geteuid()) + ".lock"), std::string::npos);
}

TEST_F(HandOver, DeliversTheTextExactlyAndEmptyTextToo) {
    EXPECT_TRUE(WhileServing([] { return HandOverToFirstInstance("/p/a.jpg;/p/F\xC3\xBC.png;"); }));
    EXPECT_TRUE(WhileServing([] { return HandOverToFirstInstance(""); }));
    EXPECT_EQ(received, (std::vector<std::string>{"/p/a.jpg;/p/F\xC3\xBC.png;", ""}));
}

TEST_F(HandOver, RefusesOversizedAndInvalidText) {
    const QByteArray tooLong = Prefixed(kMaxHandOverBytes + 1, QByteArray(16, 'a'));
    EXPECT_FALSE(WhileServing([&] { return SendRaw(tooLong); }));
    EXPECT_FALSE(WhileServing([] { return SendRaw(Prefixed(2, QByteArray("\xC3\x28", 2))); }));
    EXPECT_FALSE(WhileServing([] { return HandOverToFirstInstance(std::string(kMaxHandOverBytes + 1, 'a')); }));
    EXPECT_TRUE(received.empty());
    // The largest allowed text still arrives.
    EXPECT_TRUE(WhileServing([] { return HandOverToFirstInstance(std::string(kMaxHandOverBytes, 'b')); }));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].size(), kMaxHandOverBytes);
}

TEST(HandOverServer, ReplacesTheSocketACrashedInstanceLeft) {
    TTestUserFolders folders;
    std::ofstream(SingleInstanceSocketName()) << "left over";
    std::vector<std::string> received;
    ASSERT_TRUE(StartHandOverServer([&](const std::string& text) { received.push_back(text); }));
    EXPECT_TRUE(WhileServing([] { return HandOverToFirstInstance("x;"); }));
    EXPECT_EQ(received, std::vector<std::string>{"x;"});
    StopHandOverServer();
}

TEST(Administrator, AssociationsArePerUserSoEveryUserMaySetThem) { EXPECT_TRUE(IsUserAdministrator()); }

TEST(ScreenSize, BelowEightHundredBySixHundredTheUserIsToldAndNothingStarts) {
    struct Case {
        int width, height;
        bool fits;
    };
    for (const Case c : {Case{800, 600, true}, Case{1920, 1080, true}, Case{799, 600, false}, Case{800, 599, false}}) {
        TScriptedDialogs dialogs;
        if (!c.fits) dialogs->Answer(mrOk);
        EXPECT_EQ(CheckScreenSize(c.width, c.height), c.fits) << c.width << " x " << c.height;
        EXPECT_EQ(dialogs->MessageTexts(),
                  c.fits ? std::vector<std::string>{}
                         : std::vector<std::string>{"Sorry, to run Zarvo Trelvane your screen has to be set at least at 800x600"});
        if (!c.fits) {
            EXPECT_EQ(dialogs->Shown()[0].Type, mtInformation);
        }
    }
}
