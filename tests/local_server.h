// A web server on 127.0.0.1 for the download tests: python3's http.server (or the same
// handler behind TLS) serving a folder on a free port, for at most two minutes, stopped when
// the test is done. Nothing ever listens on or connects to another address.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/test_tools.h"

class TLocalServer {
public:
    // tlsCert and tlsKey (PEM files) make it an https server.
    explicit TLocalServer(const std::string& folder, const std::string& tlsCert = "", const std::string& tlsKey = "") {
        std::vector<std::string> python;
        if (tlsCert.empty()) {
            python = {"-m", "http.server", "--bind", "127.0.0.1", "--directory", folder, kPortArgument};
        } else {
            python = {"-c",
                      "import functools,http.server,ssl,sys\n"
                      "h=functools.partial(http.server.SimpleHTTPRequestHandler,directory=sys.argv[4])\n"
                      "s=http.server.ThreadingHTTPServer(('127.0.0.1',int(sys.argv[1])),h)\n"
                      "c=ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)\n"
                      "c.load_cert_chain(sys.argv[2],sys.argv[3])\n"
                      "s.socket=c.wrap_socket(s.socket,server_side=True)\n"
                      "s.serve_forever()\n",
                      kPortArgument, tlsCert, tlsKey, folder};
        }
        Start(python);
    }
    // A server of the test's own: python3 code that binds 127.0.0.1 on the port in sys.argv[1].
    struct TScript {
        std::string code;
    };
    explicit TLocalServer(const TScript& script) { Start({"-c", script.code, kPortArgument}); }
    ~TLocalServer() {
        if (fPid > 0) {
            ::kill(fPid, SIGTERM);
            ::waitpid(fPid, nullptr, 0);
        }
    }
    TLocalServer(const TLocalServer&) = delete;
    TLocalServer& operator=(const TLocalServer&) = delete;

    int Port() const { return fPort; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(fPort); }

    // A port nothing listens on right now.
    static int FreePort() {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t length = sizeof a;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
        ::close(s);
        return ntohs(a.sin_port);
    }

private:
    static constexpr const char* kPortArgument = "{port}";

    // Runs python3 with the arguments (kPortArgument becomes the port) and waits until it
    // accepts connections.
    void Start(std::vector<std::string> python) {
        zt_test::RequireToolOf("python3");
        zt_test::RequireToolOf("timeout");
        fPort = FreePort();
        std::vector<std::string> args = {"timeout", "120", "python3"};
        for (std::string& a : python) args.push_back(a == kPortArgument ? std::to_string(fPort) : a);
        fPid = ::fork();
        if (fPid == 0) {
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            const int devNull = ::open("/dev/null", O_WRONLY);
            ::dup2(devNull, 1);
            ::dup2(devNull, 2);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        // Ready once it accepts a connection; give up after ten seconds.
        for (int i = 0; i < 200 && !Accepts(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!Accepts()) throw std::runtime_error("the local test server did not start");
    }

    bool Accepts() const {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(fPort));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(s);
        return ok;
    }

    int fPort = 0;
    pid_t fPid = -1;
};
