// Downloads of pictures from addresses: the address rules before any connection, and real
// transfers from a local python3 http.server.
#include <gtest/gtest.h>


#include <atomic>
#include <cstring>
#include <filesystem>

#include "imaging/ie_bitmap.h"
#include "io/download_stream.h"
#include "io/imvora_io.h"
#include "io/picture_size.h"
#include "io/url_download.h"
#include "platform/streams.h"
#include "tests/codecs/codec_test_util.h"
#include "tests/local_server.h"

namespace {

struct ParseCase {
    const char* url;
    bool ok;
    int32_t kind;
    const char* host;
    int32_t port;
    const char* user;
    const char* password;
    const char* path;
};

const ParseCase kParseCases[] = {
    {"http://example.invalid", false, 1, "", 0, "", "", ""},                 // no "/" after the host
    {"https://user@example.invalid/a.png", false, 2, "", 0, "", "", ""},     // "@" without ":"
    {"gopher://example.invalid/a.png", false, 0, "", 0, "", "", ""},         // not a scheme we fetch
    {"example.invalid/a.png", false, 0, "", 0, "", "", ""},
    {"http://example.invalid:99999/a", false, 1, "", 0, "", "", ""},          // no such port
    {"http://example.invalid/a/b.png", true, 1, "example.invalid", 80, "", "", "/a/b.png"},
    {"HTTPS://example.invalid/", true, 2, "example.invalid", 443, "", "", "/"},
    {"ftp://example.invalid/x.GIF", true, 3, "example.invalid", 21, "", "", "/x.GIF"},
    {"ftp://anna:secret@example.invalid:2121/DIR/PIC.PNG", true, 3, "example.invalid", 2121, "anna", "secret",
     "/DIR/PIC.PNG"},
    {"http://example.invalid:8080/p", true, 1, "example.invalid", 8080, "", "", "/p"},
    // A port that is not a number is 80, whatever the scheme.
    {"https://example.invalid:web/p", true, 2, "example.invalid", 80, "", "", "/p"},
    {"ftp://example.invalid:x/p", true, 3, "example.invalid", 80, "", "", "/p"},
};

class DownloadAddress : public ::testing::TestWithParam<ParseCase> {};

TEST_P(DownloadAddress, SplitsOrFailsBeforeConnecting) {
    const ParseCase& c = GetParam();
    TDownloadURLParts parts;
    ASSERT_EQ(ParseDownloadURL(c.url, parts), c.ok) << c.url;
    if (!c.ok) {
        // Nothing is tried for an address that fails here.
        TMemoryStream dest;
        std::string hint;
        EXPECT_FALSE(DownloadURL(c.url, dest, "", hint, nullptr, nullptr, {}, "", ""));
        EXPECT_EQ(dest.Size(), 0);
        return;
    }
    EXPECT_EQ(parts.Kind, c.kind);
    EXPECT_EQ(parts.Host, c.host);
    EXPECT_EQ(parts.Port, c.port);
    EXPECT_EQ(parts.UserName, c.user);
    EXPECT_EQ(parts.Password, c.password);
    EXPECT_EQ(parts.Path, c.path);
}

INSTANTIATE_TEST_SUITE_P(Table, DownloadAddress, ::testing::ValuesIn(kParseCases));

// The download's memory grows by moving pages: what was written stays, gaps read as zeros.
TEST(DownloadStream, KeepsItsBytesWhileItGrowsAndShrinks) {
    TIEDownloadStream stream;
    std::vector<uint8_t> block(65536);
    for (int i = 0; i < 80; ++i) {
        std::fill(block.begin(), block.end(), static_cast<uint8_t>(i + 1));
        stream.WriteBuffer(block.data(), static_cast<int64_t>(block.size()));
    }
    ASSERT_EQ(stream.Size(), 80 * 65536);
    for (int i = 0; i < 80; ++i) ASSERT_EQ(stream.Memory()[static_cast<size_t>(i) * 65536 + 100], i + 1);
    stream.SetSize(10);
    stream.SetPosition(20);
    const uint8_t one = 1;
    stream.WriteBuffer(&one, 1);
    ASSERT_EQ(stream.Size(), 21);
    uint8_t back[21];
    stream.SetPosition(0);
    ASSERT_EQ(stream.Read(back, 100), 21);
    EXPECT_EQ(back[9], 1);   // kept from the first block
    EXPECT_EQ(back[15], 0);  // the gap, given up by the shrink
    EXPECT_EQ(back[20], 1);
}

// A served folder with a PNG picture and a larger file of other bytes.
struct TServedFolder {
    TTestFolder folder;
    TIEBitmap picture{7, 5, ie24RGB};
    TServedFolder() {
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 7; ++x)
                picture.SetPixel24(x, y, TBGRTriple{uint8_t(x * 30), uint8_t(y * 40), 200});
        TImvoraIO io;
        io.SetAttachedIEBitmap(&picture);
        io.SavePngToFile(folder.File("a.png"));
        std::vector<uint8_t> big(3 << 20);
        for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
        WriteFileBytes(folder.File("big.bin"), big);
        // A whole picture in its first block, and 3 MB of nothing after it.
        std::vector<uint8_t> late = ReadFileBytes(folder.File("a.png"));
        late.resize(late.size() + (3 << 20), 0);
        WriteFileBytes(folder.File("late.png"), late);
    }
    std::string Root() const { return folder.File(""); }
};

// One served folder and one server for the tests of a suite: starting python3 is slow on a
// busy machine.
class UrlDownload : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gServed = new TServedFolder;
        // The proxy's view of a full address: the local server serves it as a path.
        std::filesystem::create_directories(gServed->folder.File("http:/picture.invalid"));
        std::filesystem::copy_file(gServed->folder.File("a.png"), gServed->folder.File("http:/picture.invalid/a.png"));
        gServer = new TLocalServer(gServed->Root());
    }
    static void TearDownTestSuite() {
        delete gServer;
        delete gServed;
    }
    static inline TServedFolder* gServed = nullptr;
    static inline TLocalServer* gServer = nullptr;
};

TEST_F(UrlDownload, LoadsAPictureFromAWebServer) {
    TServedFolder& served = *gServed;
    TLocalServer& server = *gServer;
    TImvoraIO io;
    io.SetAborting(true);  // a failure before must not cut this download short
    io.LoadFromFile("http://" + server.Address() + "/a.png");
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(io.Params().FILETYPE, 8);
    EXPECT_TRUE(SamePixels(PictureOf(*io.IEBitmap()), PictureOf(served.picture)));
}

TEST_F(UrlDownload, DeliversTheBytesTheContentTypeHintAndProgressUpTo100) {
    TServedFolder& served = *gServed;
    TLocalServer& server = *gServer;
    TMemoryStream dest;
    std::string hint;
    std::vector<int32_t> reports;
    const TIEProgressEvent progress = [&](TObject*, int32_t per) { reports.push_back(per); };
    ASSERT_TRUE(DownloadURL("http://" + server.Address() + "/big.bin", dest, "", hint, nullptr, nullptr, progress, "", ""));
    const std::vector<uint8_t> expected = ReadFileBytes(served.folder.File("big.bin"));
    ASSERT_EQ(dest.Size(), static_cast<int64_t>(expected.size()));
    EXPECT_EQ(std::memcmp(dest.Memory(), expected.data(), expected.size()), 0);
    EXPECT_EQ(hint, "octet-stream");
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_LE(reports.back(), 100);
    EXPECT_EQ(reports.back(), 100);

    TMemoryStream png;
    ASSERT_TRUE(DownloadURL("http://" + server.Address() + "/a.png", png, "", hint, nullptr, nullptr, {}, "", ""));
    EXPECT_EQ(hint, "png");
}

TEST_F(UrlDownload, TheAbortFlagEndsTheTransferAfterTheCurrentBlock) {
    TLocalServer& server = *gServer;
    TMemoryStream dest;
    std::string hint;
    bool abort = false;
    const TIEProgressEvent progress = [&](TObject*, int32_t) { std::atomic_ref<bool>(abort).store(true); };
    // A partial download still counts as read.
    ASSERT_TRUE(DownloadURL("http://" + server.Address() + "/big.bin", dest, "", hint, &abort, nullptr, progress, "", ""));
    EXPECT_GT(dest.Size(), 0);
    EXPECT_LT(dest.Size(), 3 << 20);
}

TEST_F(UrlDownload, FailuresSetAbortingAndKeepTheTarget) {
    TLocalServer& server = *gServer;
    TIEBitmap target(2, 2, ie24RGB);
    TImvoraIO io;
    io.SetAttachedIEBitmap(&target);
    int finished = 0;
    io.OnFinishWork = [&](TObject*) { ++finished; };
    // Nothing listens on the port: no connection.
    io.LoadFromURL("http://127.0.0.1:" + std::to_string(TLocalServer::FreePort()) + "/a.png");
    EXPECT_TRUE(io.Aborting());
    EXPECT_EQ(finished, 1);
    // The server answers 404 with a page that is no picture.
    io.LoadFromURL("http://" + server.Address() + "/missing.png");
    EXPECT_TRUE(io.Aborting());
    EXPECT_EQ(target.Width(), 2);
}

// Stopping the download is no success: the part that came, though its first block holds a
// whole picture, is not loaded.
TEST_F(UrlDownload, AStoppedDownloadLoadsNothingAndKeepsAborting) {
    TLocalServer& server = *gServer;
    TIEBitmap target(2, 2, ie24RGB);
    TImvoraIO io;
    io.SetAttachedIEBitmap(&target);
    io.OnProgress = [&](TObject*, int32_t) { io.SetAborting(true); };
    io.LoadFromURL("http://" + server.Address() + "/late.png");
    EXPECT_TRUE(io.Aborting());
    EXPECT_EQ(target.Width(), 2);
    // Not stopped, the same file loads.
    io.OnProgress = nullptr;
    io.LoadFromURL("http://" + server.Address() + "/late.png");
    EXPECT_FALSE(io.Aborting());
    EXPECT_EQ(target.Width(), 7);
}

TEST_F(UrlDownload, ADownloadLargerThanTheLimitFails) {
    TLocalServer& server = *gServer;
    SetDownloadSizeLimit(100000);
    TMemoryStream dest;
    std::string hint;
    const bool ok = DownloadURL("http://" + server.Address() + "/big.bin", dest, "", hint, nullptr, nullptr, {}, "", "");
    SetDownloadSizeLimit(0);
    EXPECT_FALSE(ok);
}

TEST_F(UrlDownload, AServerWithASelfSignedCertificateIsRefused) {
    TServedFolder& served = *gServed;
    const std::string cert = served.folder.File("cert.pem"), key = served.folder.File("key.pem");
    zt_test::RunRequired("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " +
                         Quoted(key) + " -out " + Quoted(cert));
    TLocalServer server(served.Root(), cert, key);
    TMemoryStream dest;
    std::string hint;
    EXPECT_FALSE(DownloadURL("https://" + server.Address() + "/a.png", dest, "", hint, nullptr, nullptr, {}, "", ""));
    EXPECT_EQ(dest.Size(), 0);
    TImvoraIO io;
    io.LoadFromURL("https://" + server.Address() + "/a.png");
    EXPECT_TRUE(io.Aborting());
}

// With a proxy the request goes to the proxy, whatever host the address names: the local
// server plays the proxy and serves the file under the path the full address gives it.
TEST_F(UrlDownload, RequestsGoThroughTheProxy) {
    TServedFolder& served = *gServed;
    TLocalServer& proxy = *gServer;
    TImvoraIO io;
    io.ProxyAddress = proxy.Address();
    io.LoadFromURL("http://picture.invalid/a.png");
    ASSERT_FALSE(io.Aborting());
    EXPECT_TRUE(SamePixels(PictureOf(*io.IEBitmap()), PictureOf(served.picture)));
}

// Servers that never finish: one that goes quiet before or after its first bytes, one that
// sends without end (at most 256 MB, then it closes), one that redirects to itself. Each
// handler ends by itself within 15 s, and the server with the test.
const char* const kHostileServer = R"(
import http.server, sys, time
class H(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    def log_message(self, *a): pass
    def do_GET(self):
        if self.path == '/quiet':
            time.sleep(15)
            self.close_connection = True
            return
        if self.path == '/quiet-body':
            self.send_response(200)
            self.send_header('Content-Type', 'image/png')
            self.send_header('Content-Length', '100000')
            self.end_headers()
            self.wfile.write(b'\x89PNG' + bytes(996))
            self.wfile.flush()
            time.sleep(15)
            self.close_connection = True
            return
        if self.path == '/endless':
            self.send_response(200)
            self.send_header('Content-Type', 'application/octet-stream')
            self.send_header('Connection', 'close')
            self.end_headers()
            block = bytes(65536)
            try:
                for i in range(4096):
                    self.wfile.write(block)
            except OSError:
                pass
            self.close_connection = True
            return
        self.send_response(302)
        self.send_header('Location', '/loop')
        self.send_header('Content-Length', '0')
        self.end_headers()
s = http.server.ThreadingHTTPServer(('127.0.0.1', int(sys.argv[1])), H)
s.daemon_threads = True
s.serve_forever()
)";

class HostileServer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { gServer = new TLocalServer(TLocalServer::TScript{kHostileServer}); }
    static void TearDownTestSuite() { delete gServer; }
    static bool Download(const std::string& path, TMemoryStream& dest) {
        std::string hint;
        return DownloadURL("http://" + gServer->Address() + path, dest, "", hint, nullptr, nullptr, {}, "", "");
    }
    static inline TLocalServer* gServer = nullptr;
};

// A server that accepts and then sends nothing more fails the download once the stall time
// passes without a byte, whether or not some of the resource came before.
TEST_F(HostileServer, AServerThatGoesQuietFailsTheDownload) {
    SetDownloadStallSeconds(1);
    TMemoryStream before, after;
    const bool quiet = Download("/quiet", before);
    const bool quietBody = Download("/quiet-body", after);
    SetDownloadStallSeconds(0);
    EXPECT_FALSE(quiet);
    EXPECT_FALSE(quietBody);
    EXPECT_EQ(DownloadStallSeconds(), 30);
    TImvoraIO io;
    SetDownloadStallSeconds(1);
    io.LoadFromURL("http://" + gServer->Address() + "/quiet-body");
    SetDownloadStallSeconds(0);
    EXPECT_TRUE(io.Aborting());
}

// The body is kept only up to the memory a picture may take.
TEST_F(HostileServer, AnEndlessBodyStopsAtThePictureMemoryLimit) {
    IESetPictureMemoryLimit(1 << 20);
    TMemoryStream dest;
    const bool ok = Download("/endless", dest);
    IESetPictureMemoryLimit(0);
    EXPECT_FALSE(ok);
    EXPECT_LE(dest.Size(), 1 << 20);
}

TEST_F(HostileServer, ARedirectLoopEnds) {
    TMemoryStream dest;
    EXPECT_FALSE(Download("/loop", dest));
    EXPECT_EQ(dest.Size(), 0);
}

}  // namespace
