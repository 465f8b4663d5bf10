#include "shell/single_instance.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <thread>

#include "platform/sysinfo.h"
#include "shell/file_queue.h"
#include "shell/services/private_folder.h"

bool OtherInstanceRunning = false;
bool IsAdministrator = true;

namespace {

// Every build of the program uses this id, so that any two of them find each other.
const char kInstanceId[] = "zarvo-6e3b9d14-52a7-4c0f-9b8e-1d7f3a26c5e0";

std::unique_ptr<QLockFile>& Lock() {
    static std::unique_ptr<QLockFile> lock;
    return lock;
}

std::unique_ptr<QLocalServer>& Server() {
    static std::unique_ptr<QLocalServer> server;
    return server;
}

// The user at the other end of a local socket, or -1.
long PeerUser(qintptr descriptor) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (descriptor < 0 || ::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return -1;
    return static_cast<long>(credentials.uid);
}

bool SameUser(const QLocalSocket& socket) { return PeerUser(socket.socketDescriptor()) == static_cast<long>(::geteuid()); }

// Reads one hand-over from a connection and answers it; drops a connection that breaks
// the rules or does not finish in time.
void ServeConnection(QLocalSocket* socket, const std::function<void(const std::string&)>& receiver) {
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!SameUser(*socket)) {
        socket->abort();
        return;
    }
    auto* timeout = new QTimer(socket);
    timeout->setSingleShot(true);
    QObject::connect(timeout, &QTimer::timeout, socket, [socket] { socket->abort(); });
    timeout->start(10000);
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer, receiver] {
        buffer->append(socket->readAll());
        if (buffer->size() < 4) return;
        const auto* b = reinterpret_cast<const uint8_t*>(buffer->constData());
        const uint32_t length = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
        if (length > kMaxHandOverBytes || static_cast<uint64_t>(buffer->size()) > 4ull + length) {
            socket->abort();
            return;
        }
        if (static_cast<uint64_t>(buffer->size()) < 4ull + length) return;
        // Names that overrun the text or are not UTF-8: the sender breaks the rules.
        const std::string text = buffer->mid(4).toStdString();
        std::vector<std::string> names;
        if (!HandOverNames(text, names)) {
            socket->abort();
            return;
        }
        receiver(text);
        socket->write("\x01", 1);
        socket->flush();
        socket->disconnectFromServer();
    });
}

}  // namespace

std::string SingleInstanceFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') return IncludeTrailingPathDelimiter(runtime);
    return DefaultTempRoot();
}

std::string SingleInstanceLockName() {
    return SingleInstanceFolder() + kInstanceId + "-" + std::to_string(::geteuid()) + ".lock";
}

std::string SingleInstanceSocketName() {
    return SingleInstanceFolder() + kInstanceId + "-" + std::to_string(::geteuid()) + ".socket";
}

std::string HandOverText(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& arg : args) {
        std::error_code ec;
        // Whatever stands under the name goes (a folder, a FIFO, a device, a link that leads
        // nowhere or in a loop): the running editor says why it opens no such thing, where a
        // name dropped here would leave the user with no answer at all. Only a name under
        // which nothing stands is dropped.
        if (!std::filesystem::exists(std::filesystem::symlink_status(arg, ec))) continue;
        // The running editor has a working folder of its own.
        const std::string name = std::filesystem::absolute(arg, ec).lexically_normal().string();
        if (ec) continue;
        // A name that is not UTF-8 would make the running editor refuse all of them.
        std::string one;
        std::vector<std::string> check;
        AppendHandOverName(one, name);
        if (HandOverNames(one, check)) text += one;
    }
    return text;
}

bool CheckSingleInstance(const std::vector<std::string>& args, std::string& handOverText) {
    handOverText.clear();
    // The lock decides which start runs: in a folder that another user controls, they could
    // hold it (and the socket) and silence every start. EnsurePrivateFolder throws
    // EInOutError naming the folder; the program shows it and ends.
    EnsurePrivateFolder(SingleInstanceFolder());
    auto lock = std::make_unique<QLockFile>(QString::fromStdString(SingleInstanceLockName()));
    // The first instance runs for hours: its lock never grows stale by age, only when its
    // process is gone.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        Lock() = std::move(lock);
        return false;
    }
    if (lock->error() != QLockFile::LockFailedError) {
        // No way to tell; better two editors than none.
        std::cerr << "zarvo: the single-instance lock " << SingleInstanceLockName() << " cannot be used\n";
        return false;
    }
    handOverText = HandOverText(args);
    return true;
}

bool HandOverToFirstInstance(const std::string& text) {
    if (text.size() > kMaxHandOverBytes) return false;
    QLocalSocket socket;
    // The first instance may still be starting: it listens only once its application exists.
    for (int attempt = 0; attempt < 50; ++attempt) {
        socket.connectToServer(QString::fromStdString(SingleInstanceSocketName()));
        if (socket.waitForConnected(1000)) break;
        socket.abort();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (socket.state() != QLocalSocket::ConnectedState || !SameUser(socket)) return false;
    const uint32_t n = static_cast<uint32_t>(text.size());
    const char prefix[4] = {static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                            static_cast<char>(n >> 24)};
    socket.write(prefix, 4);
    socket.write(text.data(), static_cast<qint64>(text.size()));
    if (!socket.waitForBytesWritten(5000)) return false;
    // The answer comes once the first instance has taken the names.
    while (socket.bytesAvailable() < 1)
        if (!socket.waitForReadyRead(10000)) return false;
    return socket.read(1) == QByteArray("\x01", 1);
}

bool StartHandOverServer(std::function<void(const std::string& text)> receiver) {
    const QString name = QString::fromStdString(SingleInstanceSocketName());
    // Holding the lock means no instance listens: a socket file left is a crashed one's.
    QLocalServer::removeServer(name);
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name)) {
        std::cerr << "zarvo: cannot listen on " << name.toStdString() << ": " << server->errorString().toStdString()
                  << "\n";
        return false;
    }
    QLocalServer* s = server.get();
    QObject::connect(s, &QLocalServer::newConnection, s, [s, receiver] {
        while (QLocalSocket* socket = s->nextPendingConnection()) ServeConnection(socket, receiver);
    });
    Server() = std::move(server);
    return true;
}

void StopHandOverServer() { Server().reset(); }

void ReleaseSingleInstanceLock() { Lock().reset(); }

bool IsUserAdministrator() { return true; }
