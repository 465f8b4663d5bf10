// Downloads of pictures from http, https and ftp addresses, over libcurl.
#pragma once

#include <cstdint>
#include <string>

#include "imaging/ie_progress.h"

class TStream;
class TObject;

// Sets the download library up once for the process (nothing when it is set up already, or
// when that fails: downloads then fail as if no connection could be made).
void LoadWininet();
// Releases the library; downloads fail until LoadWininet runs again.
void FreeWininet();

// What an address names, split as DownloadURL splits it before it connects.
struct TDownloadURLParts {
    int32_t Kind = 0;  // GetURLType: 1 http, 2 https, 3 ftp
    std::string Host;
    int32_t Port = 0;
    std::string UserName, Password;
    std::string Path;  // from the first "/" after the host on, that "/" included
};

// The address split into its parts; false (before any connection) for an address that is
// not http, https or ftp, has no "/" after the host, holds "@" without ":" before the host,
// or names a port outside 0 to 65535. A port that is not a number is 80.
[[nodiscard]] bool ParseDownloadURL(const std::string& url, TDownloadURLParts& parts);

// No download is kept beyond this size (1 GB), nor beyond the memory a picture may take
// (IEPictureMemoryLimit): a server must not fill the memory. Tests may lower it; 0 restores it.
int64_t DownloadSizeLimit();
void SetDownloadSizeLimit(int64_t bytes);
// A download ends as failed when the connection is not made, or no byte arrives, within this
// many seconds (30). Tests may lower it; 0 restores it.
int32_t DownloadStallSeconds();
void SetDownloadStallSeconds(int32_t seconds);

// Appends the resource at url to dest. proxy ("host:port", empty: none) with its own user
// name and password replaces the address's. formatHint: for http and https the subtype of
// the content type ("png" for image/png), for ftp the file's extension in lower case (at most
// 10 characters). Certificates of https servers are verified. abortFlag (may be nullptr) is
// read between blocks: when it is set the download ends there, and what came so far stays
// in dest; the flag is also read while the server sends nothing. Progress in percent when
// the server tells the length. True when the server answered and reading ended (also early,
// on the abort flag or a broken connection); false for a bad address, no connection, a
// refused request, a server that stalled for DownloadStallSeconds(), endless redirects, or a
// resource beyond the size limit.
[[nodiscard]] bool DownloadURL(const std::string& url, TStream& dest, const std::string& proxy,
                               std::string& formatHint, bool* abortFlag, TObject* sender,
                               const TIEProgressEvent& progress, const std::string& proxyUser,
                               const std::string& proxyPassword);
