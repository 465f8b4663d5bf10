// Feeds arbitrary thumbnail cache records to the cache's record reader for a thumb of a given
// buffer size: the record is read into a thumbnail no larger than its thumb size, nor than
// the cache reads at all, fitted to the buffer size, or refused.
// Input: [thumb size: 4 bytes LE][buffer size in use: 4][picture width: 4][picture height: 4]
// [resolution: 4], then the stored thumbnail's bytes.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "browser/thumb.h"
#include "browser/thumb_cache.h"
#include "fuzz/fuzz_support.h"
#include "imaging/ie_bitmap.h"

namespace {

TThumbCache& Cache() {
    static TThumbCache* cache = [] {
        StartUpCodecsWithSmallPicturesOnce();
        std::string pattern = SystemTempFolder() + "zt-thumb-cache-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        auto* c = new TThumbCache;
        c->DBLocation = pattern;
        if (!c->Activate()) std::abort();
        return c;
    }();
    return *cache;
}

sqlite3* Writer() {
    static sqlite3* db = [] {
        sqlite3* d = nullptr;
        if (sqlite3_open(Cache().MainFileName().c_str(), &d) != SQLITE_OK) std::abort();
        return d;
    }();
    return db;
}

int32_t Take32(const uint8_t*& data, size_t& size) {
    uint32_t v = 0;
    const size_t n = std::min<size_t>(4, size);
    std::memcpy(&v, data, n);
    data += n;
    size -= n;
    return static_cast<int32_t>(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TThumbCache& cache = Cache();
    const int32_t thumbSize = Take32(data, size), bufferSize = Take32(data, size), width = Take32(data, size),
                  height = Take32(data, size), dpi = Take32(data, size);
    sqlite3_stmt* write = nullptr;
    if (sqlite3_prepare_v2(Writer(),
                           "INSERT OR REPLACE INTO PVthumbs(Rec, DBKind, DBVersion, IDString, ThumbSize, "
                           "Picture_Width, Picture_Height, Picture_Res, Thumb) VALUES(1, 'TPixovane DB', 2.0, 'k', "
                           "?1, ?2, ?3, ?4, ?5)",
                           -1, &write, nullptr) != SQLITE_OK)
        std::abort();
    sqlite3_bind_int(write, 1, thumbSize);
    sqlite3_bind_int(write, 2, width);
    sqlite3_bind_int(write, 3, height);
    sqlite3_bind_int(write, 4, dpi);
    sqlite3_bind_blob(write, 5, size ? data : reinterpret_cast<const uint8_t*>(""), static_cast<int>(size),
                      SQLITE_TRANSIENT);
    if (sqlite3_step(write) != SQLITE_DONE) std::abort();
    sqlite3_finalize(write);
    TThumbEx thumb;
    thumb.BufferSize = bufferSize;
    if (cache.ReadCacheRecord(1, thumb)) {
        const int32_t side = std::max(thumb.Buffer->Width(), thumb.Buffer->Height());
        if (side < 1 || side > std::min({thumbSize, kLargestCachedThumb, std::max(1, bufferSize)})) std::abort();
    }
    return 0;
}
