#include "io/url_download.h"

// Calls go through the function table below, so the checking macros that would stand in
// for curl_easy_setopt and curl_easy_getinfo are left out.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>

#include "io/download_stream.h"
#include "io/io_utils.h"
#include "io/picture_size.h"
#include "platform/arith.h"
#include "platform/debug_log.h"
#include "platform/shared_library.h"
#include "platform/streams.h"

namespace {

#define ZT_CURL_FUNCTIONS(X)                                                                            \
    X(curl_global_init) X(curl_global_cleanup) X(curl_easy_init) X(curl_easy_setopt) X(curl_easy_perform) \
    X(curl_easy_getinfo) X(curl_easy_cleanup)

struct TCurlApi {
    ZT_CURL_FUNCTIONS(ZT_LIBRARY_FUNCTION)
    bool Loaded;
    explicit TCurlApi(const TSharedLibrary& library) : Loaded(library.Loaded()) { ZT_CURL_FUNCTIONS(ZT_BIND_FUNCTION) }
};

// libcurl, opened by the first download rather than at start-up.
const TCurlApi& Curl() {
    static const TSharedLibrary library({ZT_LIBCURL_SONAME});
    static const TCurlApi api(library);
    return api;
}

std::mutex gLibraryLock;
// LoadWininet ran (and FreeWininet did not since): downloads may start.
bool gLibraryWanted = false;
// libcurl's global state is set up; done by the first download after LoadWininet.
bool gLibraryStarted = false;

// True when downloads may run, starting libcurl on the first call after LoadWininet.
bool LibraryLoaded() {
    std::lock_guard<std::mutex> guard(gLibraryLock);
    if (gLibraryWanted && !gLibraryStarted)
        gLibraryStarted = Curl().Loaded && Curl().curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return gLibraryStarted;
}

constexpr int64_t kBlockSize = 64 * 1024;
constexpr int64_t kDefaultSizeLimit = int64_t{1} << 30;
std::atomic<int64_t> gSizeLimit{kDefaultSizeLimit};
constexpr int32_t kDefaultStallSeconds = 30;
std::atomic<int32_t> gStallSeconds{kDefaultStallSeconds};

// What the transfer's callbacks share.
struct TTransfer {
    CURL* curl = nullptr;
    TStream* dest = nullptr;
    bool* abortFlag = nullptr;
    TObject* sender = nullptr;
    const TIEProgressEvent* progress = nullptr;
    int64_t received = 0;
    int64_t limit = 0;
    int64_t length = -1;  // -1 until the first block: then the announced length, or 0
    bool reserve = false;  // the first block: make room for the announced length
    bool aborted = false;
    bool tooBig = false;
    bool writeFailed = false;
};

bool AbortRequested(bool* flag) {
    // Another thread sets the flag while the transfer runs.
    return flag != nullptr && std::atomic_ref<bool>(*flag).load(std::memory_order_acquire);
}

// Called by the transfer about once a second also while nothing arrives, so that the abort
// flag stops a server that has gone quiet.
int TransferTick(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    TTransfer& t = *static_cast<TTransfer*>(user);
    if (!AbortRequested(t.abortFlag)) return 0;
    t.aborted = true;
    return 1;
}

size_t WriteBlock(char* data, size_t size, size_t count, void* user) {
    TTransfer& t = *static_cast<TTransfer*>(user);
    const int64_t bytes = static_cast<int64_t>(size) * static_cast<int64_t>(count);
    if (AbortRequested(t.abortFlag)) {
        t.aborted = true;
        return 0;
    }
    if (t.length < 0) {
        curl_off_t announced = -1;
        if (Curl().curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) != CURLE_OK) announced = -1;
        t.length = announced > 0 ? announced : 0;
        t.reserve = t.length > 0;
    }
    if (t.received + bytes > t.limit) {
        t.tooBig = true;
        return 0;
    }
    try {
        // Room for the whole resource at once, when the server tells its length.
        if (auto* memory = dynamic_cast<TIEDownloadStream*>(t.dest); memory != nullptr && t.reserve)
            memory->Reserve(memory->Position() + std::min(t.length, t.limit));
        t.reserve = false;
        t.dest->WriteBuffer(data, bytes);
    } catch (const std::exception& e) {
        WriteDebugLog(std::string("Download: the received data cannot be kept: ") + e.what());
        t.writeFailed = true;
        return 0;
    }
    t.received += bytes;
    if (t.length > 0 && t.progress != nullptr && *t.progress) {
        // A server that sends more than it announced must not push the figure past 100.
        const long double part = static_cast<long double>(t.received) * (100.0L / static_cast<long double>(t.length));
        (*t.progress)(t.sender, ClampedTrunc(part, 0, 100));
    }
    return static_cast<size_t>(bytes);
}

std::string FormatHintOfContentType(CURL* curl) {
    const char* type = nullptr;
    if (Curl().curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type) != CURLE_OK || type == nullptr) return std::string();
    const std::string text(type);
    const size_t slash = text.find('/');
    return slash == std::string::npos ? std::string() : text.substr(slash + 1);
}

}  // namespace

int64_t DownloadSizeLimit() { return gSizeLimit.load(); }
void SetDownloadSizeLimit(int64_t bytes) { gSizeLimit = bytes > 0 ? bytes : kDefaultSizeLimit; }
int32_t DownloadStallSeconds() { return gStallSeconds.load(); }
void SetDownloadStallSeconds(int32_t seconds) { gStallSeconds = seconds > 0 ? seconds : kDefaultStallSeconds; }

void LoadWininet() {
    std::lock_guard<std::mutex> guard(gLibraryLock);
    gLibraryWanted = true;
}

void FreeWininet() {
    std::lock_guard<std::mutex> guard(gLibraryLock);
    gLibraryWanted = false;
    if (!gLibraryStarted) return;
    Curl().curl_global_cleanup();
    gLibraryStarted = false;
}

bool ParseDownloadURL(const std::string& url, TDownloadURLParts& parts) {
    parts = TDownloadURLParts{};
    parts.Kind = GetURLType(url);
    constexpr size_t kSchemeLength[] = {0, 7, 8, 6};
    if (parts.Kind < 1 || parts.Kind > 3) return false;
    const std::string rest = url.substr(kSchemeLength[parts.Kind]);
    const size_t slash = rest.find('/');
    if (slash == std::string::npos) return false;
    std::string hostPart = rest.substr(0, slash);
    parts.Path = rest.substr(slash);
    if (const size_t at = hostPart.find('@'); at != std::string::npos) {
        const size_t colon = hostPart.find(':');
        if (colon == std::string::npos) return false;
        parts.UserName = hostPart.substr(0, colon);
        // A ":" only after the "@" leaves the password empty.
        parts.Password = at > colon ? hostPart.substr(colon + 1, at - colon - 1) : std::string();
        hostPart = hostPart.substr(at + 1);
    }
    if (const size_t colon = hostPart.find(':'); colon != std::string::npos) {
        parts.Port = IEStrToIntDef(hostPart.substr(colon + 1), 80);
        parts.Host = hostPart.substr(0, colon);
    } else {
        constexpr int32_t kDefaultPort[] = {0, 80, 443, 21};
        parts.Port = kDefaultPort[parts.Kind];
        parts.Host = hostPart;
    }
    // A port the protocol cannot name is refused rather than cut to 16 bits.
    return parts.Port >= 0 && parts.Port <= 65535;
}

bool DownloadURL(const std::string& url, TStream& dest, const std::string& proxy, std::string& formatHint,
                 bool* abortFlag, TObject* sender, const TIEProgressEvent& progress, const std::string& proxyUser,
                 const std::string& proxyPassword) {
    formatHint.clear();
    TDownloadURLParts parts;
    if (!ParseDownloadURL(url, parts)) return false;
    if (!LibraryLoaded()) return false;
    CURL* curl = Curl().curl_easy_init();
    if (curl == nullptr) return false;

    std::string path = parts.Path;
    if (parts.Kind == 3) {
        // The remote file is named relative to the folder the login starts in.
        path.erase(0, 1);
        formatHint = GetFileExtension(path, false).substr(0, 10);
    }
    static const char* const kScheme[] = {"", "http", "https", "ftp"};
    const std::string address =
        std::string(kScheme[parts.Kind]) + "://" + parts.Host + ":" + std::to_string(parts.Port) + "/" +
        (parts.Kind == 3 ? path : path.substr(1));

    TTransfer transfer;
    transfer.curl = curl;
    transfer.dest = &dest;
    transfer.abortFlag = abortFlag;
    transfer.sender = sender;
    transfer.progress = &progress;
    // Nothing is kept that no picture could be made from.
    transfer.limit = std::min(DownloadSizeLimit(), IEPictureMemoryLimit());
    const long stall = DownloadStallSeconds();

    Curl().curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    Curl().curl_easy_setopt(curl, CURLOPT_USERAGENT, "Mozilla/4.*");
    Curl().curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    Curl().curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
    Curl().curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    Curl().curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    Curl().curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    // A server that stops answering ends the download: the connection must be made, and each
    // byte must follow the last, within the stall time.
    Curl().curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, stall);
    Curl().curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    Curl().curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, stall);
    Curl().curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    Curl().curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, TransferTick);
    Curl().curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    Curl().curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, static_cast<long>(kBlockSize));
    Curl().curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    // Certificates are verified: a picture from a server that cannot prove who it is is refused.
    Curl().curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    Curl().curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    Curl().curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transfer.limit));
    if (!proxy.empty()) {
        Curl().curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
        Curl().curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxyUser.c_str());
        Curl().curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxyPassword.c_str());
    } else {
        // Direct: no proxy from the environment either.
        Curl().curl_easy_setopt(curl, CURLOPT_PROXY, "");
        if (!parts.UserName.empty() || !parts.Password.empty()) {
            Curl().curl_easy_setopt(curl, CURLOPT_USERNAME, parts.UserName.c_str());
            Curl().curl_easy_setopt(curl, CURLOPT_PASSWORD, parts.Password.c_str());
        }
    }
    Curl().curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBlock);
    Curl().curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);

    const CURLcode result = Curl().curl_easy_perform(curl);
    long responseCode = 0;
    Curl().curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &responseCode);
    if (parts.Kind != 3) formatHint = FormatHintOfContentType(curl);
    Curl().curl_easy_cleanup(curl);

    if (transfer.tooBig || result == CURLE_FILESIZE_EXCEEDED || transfer.writeFailed) return false;
    // A server that went quiet has not delivered the resource, whatever came before.
    if (result == CURLE_OPERATION_TIMEDOUT) return false;
    if (result == CURLE_OK || transfer.aborted) return true;
    // A connection that broke after the server began to answer ends the reading, as a short
    // file does; no answer at all is a failed download.
    return responseCode != 0 && transfer.received > 0;
}
