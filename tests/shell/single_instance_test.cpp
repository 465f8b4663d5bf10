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

#include "platform/exception.h"
#include "platform/messages.h"
#include "scripted_dialogs.h"
#include "shell/file_queue.h"
#include "shell/program_start.h"
#include "shell/services/private_folder.h"
#include "shell/single_instance.h"
#include "user_folders.h"
#include "tests/scoped_value.h"

namespace fs = std::filesystem;

namespace {

// Runs send on a worker thread while the main thread serves; returns what it returned.
template <class Send>
bool WhileServing(Send send) {
    // The flag is atomic because both threads use it at once. The result can be a plain bool: it
    // is read only after the join, which orders the worker's write before the read.
    std::atomic<bool> done{false};
    bool result = false;
    // The send blocks until it is answered or gives up, so on the main thread it would hold up the
    // very event loop that has to answer it.
    std::thread sender([&] {
        result = send();
        done = true;
    });
    WaitOnMainThread([&] { return done.load(); }, 60000);
    // The worker writes to locals captured by reference, so it must have ended before this
    // function returns, even when the wait above ended without seeing the flag.
    sender.join();
    return result;
}

// Sends raw bytes as a sender that breaks the rules would; true when an answer came.
bool SendRaw(const QByteArray& bytes) {
    // The socket is made on the thread that uses it, and the blocking wait calls work there
    // without an event loop.
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(SingleInstanceSocketName()));
    if (!socket.waitForConnected(5000)) return false;
    socket.write(bytes);
    socket.waitForBytesWritten(5000);
    // The loop ends at the first byte, at a disconnect, or after five seconds of silence. An
    // answer followed at once by a disconnect still counts, because the return line looks at the
    // buffered bytes again.
    while (socket.state() == QLocalSocket::ConnectedState && socket.bytesAvailable() < 1)
        if (!socket.waitForReadyRead(5000)) break;
    return socket.bytesAvailable() > 0;
}

// Puts the length in front, lowest byte first: 6 becomes 06 00 00 00. The length is not checked
// against the body, so a test can announce more bytes than it sends.
QByteArray Prefixed(uint32_t length, const QByteArray& body) {
    QByteArray b;
    for (int i = 0; i < 4; ++i) b.append(static_cast<char>(length >> (8 * i)));
    return b + body;
}

// The folders are a member, so they exist before the server starts in SetUp and are destroyed only
// after TearDown has stopped it.
class HandOver : public ::testing::Test {
protected:
    void SetUp() override {
        // Only a text the server accepts gets here. A test of refused input can therefore check
        // that the received list stayed empty.
        ASSERT_TRUE(StartHandOverServer([this](const std::string& text) {
            std::vector<std::string> names;
            EXPECT_TRUE(HandOverNames(text, names));
            received.push_back(names);
        }));
    }
    void TearDown() override { StopHandOverServer(); }
    TTestUserFolders folders;
    // One entry for each accepted hand-over, holding its names. A hand-over without names adds an
    // empty list, which differs from no hand-over at all.
    std::vector<std::vector<std::string>> received;
};

}  // namespace

// Names as the sender puts them: each a 4-byte little-endian length, then its bytes.
std::string Encoded(const std::vector<std::string>& names) {
    std::string text;
    // With an empty body Prefixed gives just the four length bytes. {"x"} becomes 01 00 00 00 78,
    // five bytes in all, and no separator is needed.
    for (const std::string& name : names) text += Prefixed(static_cast<uint32_t>(name.size()), {}).toStdString() + name;
    return text;
}

TEST(HandOverText, OnlyExistingFilesAndFoldersInTheirOrderWithEveryCharacterKept) {
    TTestUserFolders folders;
    const std::string a = folders.Root() + "a.jpg", b = folders.Root() + "b.png";
    // Characters that a separator, a shell or an option parser would take for their own.
    const std::vector<std::string> odd = {folders.Root() + "semi;colon.png", folders.Root() + "line\nend.png",
                                          folders.Root() + "-n.png", folders.Root() + " spaced name .png",
                                          folders.Root() + "F\xC3\xBCr \xE6\x97\xA5.png"};
    // The files must really exist, since names of missing files are dropped from the text.
    for (const std::string& name : odd) std::ofstream(name) << "x";
    std::ofstream(a) << "x";
    std::ofstream(b) << "x";
    // A folder is handed over for the running editor to refuse with a word; a missing name is not.
    const std::string folder = fs::path(folders.Root()).lexically_normal().string();
    // The missing name drops out and the others keep the order of the arguments. The folder is
    // expected in its lexically normal form.
    EXPECT_EQ(HandOverText({folders.Root() + "missing.jpg", folders.Root(), a, b}), Encoded({folder, a, b}));
    EXPECT_EQ(HandOverText({}), "");
    std::vector<std::string> names;
    ASSERT_TRUE(HandOverNames(HandOverText(odd), names));
    EXPECT_EQ(names, odd);
    // "semi" must not come out of "semi;colon.png".
    EXPECT_EQ(HandOverText({odd[0]}).substr(4), odd[0]);
    // The first byte of the text is the lowest byte of the name's length, which pins the byte
    // order without using the decoder.
    EXPECT_EQ(HandOverText({odd[0]})[0], static_cast<char>(odd[0].size()));
}

TEST(HandOverText, ARelativeNameIsHandedOverAbsolute) {
    TTestUserFolders folders;
    std::ofstream(folders.Root() + "-r.png") << "x";
    std::string text;
    {
        // The capture reads the current folder when the guard is made, before the next line
        // changes it. The working folder belongs to the whole process, so it is put back at the
        // end of this block.
        const zt_test::TOnExit back([before = fs::current_path()] { fs::current_path(before); });
        fs::current_path(folders.Root());
        // Two spellings of one file give the same absolute name twice: duplicates are not merged.
        text = HandOverText({"-r.png", "./-r.png"});
    }
    std::vector<std::string> names;
    ASSERT_TRUE(HandOverNames(text, names));
    const std::string absolute = fs::path(folders.Root() + "-r.png").lexically_normal().string();
    EXPECT_EQ(names, (std::vector<std::string>{absolute, absolute}));
}

TEST(HandOverNames, AMalformedTextGivesNoName) {
    std::vector<std::string> names;
    // An empty text is well formed and holds no names, so it succeeds, unlike the malformed texts
    // below.
    EXPECT_TRUE(HandOverNames("", names));
    EXPECT_TRUE(names.empty());
    // A name of length zero is valid too: four zero bytes with nothing after them.
    const std::string good = Encoded({"/p/a.jpg", ""});
    ASSERT_TRUE(HandOverNames(good, names));
    EXPECT_EQ(names, (std::vector<std::string>{"/p/a.jpg", ""}));
    // In each case a valid name comes before the bad part, so names already decoded must be thrown
    // away. The length near 4 GiB would wrap round if it were added to a position in 32 bits, and
    // C3 opens a two-byte UTF-8 character that 28 cannot continue.
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"a length cut short", good + std::string("\x01\x00\x00", 3)},
        {"a name one byte past the end", good + Prefixed(2, "x").toStdString()},
        {"a length near 4 GiB", good + Prefixed(0xFFFFFFFFu, "abc").toStdString()},
        {"a name that is not UTF-8", Encoded({"/p/a.jpg", "\xC3\x28"})},
    };
    for (const Case& c : cases) {
        // The old entry shows that a failed call clears the list instead of leaving what the
        // caller had in it.
        names = {"stale"};
        EXPECT_FALSE(HandOverNames(c.text, names)) << c.what;
        EXPECT_TRUE(names.empty()) << c.what;
    }
}

TEST(SingleInstanceLock, ASecondHolderIsRefusedAndAStaleLockIsTakenOver) {
    TTestUserFolders folders;
    std::string text = "stale";
    // False means that this process holds the lock and may start. The text is cleared as well, so
    // nothing is left to hand over.
    EXPECT_FALSE(CheckSingleInstance({}, text));
    EXPECT_EQ(text, "");
    const std::string picture = folders.Root() + "a.jpg";
    std::ofstream(picture) << "x";
    // The lock is still held from the first call, so this one finds another instance, and the text
    // carries only the picture that exists.
    EXPECT_TRUE(CheckSingleInstance({picture, folders.Root() + "missing.jpg"}, text));
    EXPECT_EQ(text, Encoded({picture}));
    ReleaseSingleInstanceLock();

    // A crashed instance left its lock: the process it names is gone.
    std::ofstream(SingleInstanceLockName()) << "2147483000\nzarvo\n" << QSysInfo::machineHostName().toStdString() << "\n";
    // The lock file names this machine as its host, because a process number can only be looked up
    // on the machine it belongs to.
    EXPECT_FALSE(CheckSingleInstance({}, text));
    ReleaseSingleInstanceLock();
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // lock name begins with the runtime folder.
    EXPECT_EQ(SingleInstanceLockName().rfind(folders.Runtime(), 0), 0u);
    EXPECT_NE(SingleInstanceLockName().find("-" + std::to_string(::geteuid()) + ".lock"), std::string::npos);
}

TEST(SingleInstanceLock, TheLockFolderMustBeTheUsersAloneOrNothingStarts) {
    {
        // Without a runtime folder the lock goes into the user's own temporary root, made private.
        TTestUserFolders folders;
        ::unsetenv("XDG_RUNTIME_DIR");
        std::string text;
        EXPECT_FALSE(CheckSingleInstance({}, text));
        ReleaseSingleInstanceLock();
        EXPECT_EQ(SingleInstanceFolder(), DefaultTempRoot());
        // The mask keeps the nine access bits, which must come out as full rights for the owner
        // and none for anyone else.
        EXPECT_EQ(fs::status(DefaultTempRoot()).permissions() & fs::perms::all, fs::perms::owner_all);
        EXPECT_EQ(SingleInstanceSocketName().rfind(DefaultTempRoot(), 0), 0u);
    }
    struct Case {
        const char* what;
        bool runtime;
        fs::perms mode;
        bool foreign;
    };
    const Case cases[] = {{"runtime folder open to the group", true, fs::perms::owner_all | fs::perms::group_all, false},
                          {"runtime folder open to all", true, fs::perms::all, false},
                          {"temporary root open to others", false, fs::perms::owner_all | fs::perms::others_exec, false},
                          {"temporary root of another user", false, fs::perms::owner_all, true}};
    for (const Case& c : cases) {
        TTestUserFolders folders;
        if (!c.runtime) ::unsetenv("XDG_RUNTIME_DIR");
        const std::string folder = c.runtime ? folders.Runtime() : DefaultTempRoot();
        fs::create_directories(folder);
        // The mode is set in a separate step because the rights of a newly created folder also
        // depend on the process's umask.
        fs::permissions(folder, c.mode);
        // The change of owner is tried only for the foreign case and needs root. That folder keeps
        // its private mode, so the owner is the only thing left to refuse it for.
        if (c.foreign && (::geteuid() != 0 || ::chown(folder.c_str(), 65534, 65534) != 0)) {
            std::cout << "[ SKIPPED  ] " << c.what << ": a folder of another user needs root to make\n";
            continue;
        }
        std::string text;
        try {
            CheckSingleInstance({}, text);
            // If the lock was taken after all, it is released before the failure is recorded, so
            // the next case starts without it.
            ReleaseSingleInstanceLock();
            ADD_FAILURE() << c.what << ": the lock was taken there";
        } catch (const EInOutError& e) {
            // The message names the folder without its trailing slash. Only the beginning is
            // compared, as the words after "is" depend on the case.
            EXPECT_EQ(std::string(e.what()).rfind("The folder \"" + folder.substr(0, folder.size() - 1) + "\" is ", 0), 0u)
                << c.what << ": " << e.what();
        }
        EXPECT_FALSE(fs::exists(SingleInstanceLockName())) << c.what;
    }
}

TEST_F(HandOver, DeliversTheNamesExactlyAndNoNameToo) {
    const std::vector<std::string> names = {"/p/a;b.jpg", "/p/F\xC3\xBC.png", "/p/-x\n y.png"};
    EXPECT_TRUE(WhileServing([&] { return HandOverToFirstInstance(Encoded(names)); }));
    // A sender with no files still gets its answer, and the server passes on an empty list of
    // names.
    EXPECT_TRUE(WhileServing([] { return HandOverToFirstInstance(""); }));
    EXPECT_EQ(received, (std::vector<std::vector<std::string>>{names, {}}));
}

TEST_F(HandOver, RefusesOversizedAndInvalidText) {
    // The announced length is one over the limit while only 16 bytes follow, so the refusal has to
    // come from the length and not from the amount received.
    const QByteArray tooLong = Prefixed(kMaxHandOverBytes + 1, QByteArray(16, 'a'));
    EXPECT_FALSE(WhileServing([&] { return SendRaw(tooLong); }));
    // The outer length is right, 4 + 2 = 6, so the text arrives whole and is refused for its
    // invalid UTF-8.
    EXPECT_FALSE(WhileServing([] { return SendRaw(Prefixed(6, Prefixed(2, QByteArray("\xC3\x28", 2)))); }));
    // Here too the outer 6 is right, but the inner length promises three bytes where two are left.
    EXPECT_FALSE(WhileServing([] { return SendRaw(Prefixed(6, Prefixed(3, QByteArray("ab", 2)))); }));
    EXPECT_FALSE(WhileServing([] { return HandOverToFirstInstance(std::string(kMaxHandOverBytes + 1, 'a')); }));
    EXPECT_TRUE(received.empty());
    // The largest allowed text still arrives.
    const std::string largest = Encoded({std::string(kMaxHandOverBytes - 4, 'b')});
    // The name is four bytes shorter than the limit, so with its length in front the text is
    // exactly kMaxHandOverBytes long.
    EXPECT_TRUE(WhileServing([&] { return HandOverToFirstInstance(largest); }));
    ASSERT_EQ(received.size(), 1u);
    ASSERT_EQ(received[0].size(), 1u);
    EXPECT_EQ(received[0][0].size(), kMaxHandOverBytes - 4);
}

TEST(HandOverServer, ReplacesTheSocketACrashedInstanceLeft) {
    TTestUserFolders folders;
    // An ordinary file takes the socket's name, so the server can listen there only after removing
    // it.
    std::ofstream(SingleInstanceSocketName()) << "left over";
    std::vector<std::string> received;
    ASSERT_TRUE(StartHandOverServer([&](const std::string& text) { EXPECT_TRUE(HandOverNames(text, received)); }));
    EXPECT_TRUE(WhileServing([] { return HandOverToFirstInstance(Encoded({"x"})); }));
    EXPECT_EQ(received, std::vector<std::string>{"x"});
    // The callback refers to the local list, so the server is stopped before that list goes out of
    // scope.
    StopHandOverServer();
}

TEST(Administrator, AssociationsArePerUserSoEveryUserMaySetThem) { EXPECT_TRUE(IsUserAdministrator()); }

TEST(ScreenSize, BelowEightHundredBySixHundredTheUserIsToldAndNothingStarts) {
    struct Case {
        int width, height;
        bool fits;
    };
    // Exactly 800 x 600 still fits. The two failing sizes each miss one side by a single pixel, so
    // width and height are tested separately.
    for (const Case c : {Case{800, 600, true}, Case{1920, 1080, true}, Case{799, 600, false}, Case{800, 599, false}}) {
        TScriptedDialogs dialogs;
        // An answer is scripted only where the message is expected.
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
