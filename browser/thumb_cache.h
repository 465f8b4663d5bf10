// The browser's thumbnail cache: every thumbnail made is kept in a SQLite table, keyed by
// the file's name, time and size, with a second database holding the table's kind, version
// and definition. A cache that is missing, of another kind or damaged is made anew; one that
// is busy, unwritable or full is left alone and the browse runs without it. One object (one
// connection) serves one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class TIEBitmap;
class TThumbEx;
struct sqlite3;

// What a lookup found: the record's number (-1 when none) and its kind.
//   0 no usable table, empty key or no record; 1 a record made for a smaller thumb than
//   wanted; 2 a thumbnail big enough with picture facts missing; 3 complete; 4 the key is
//   too long to be cached.
struct TCacheLookup {
    int64_t Rec = -1;
    int32_t Kind = 0;
    bool operator==(const TCacheLookup&) const = default;
};

// What the loader does for a lookup kind: read the record, make the thumbnail from the file,
// and which record write follows (with or without the thumbnail).
enum class TCacheWrite { None, Insert, Edit, EditInfoOnly };
struct TCacheStep {
    bool Read = false;
    bool Generate = false;
    TCacheWrite Write = TCacheWrite::None;
    bool operator==(const TCacheStep&) const = default;
};
// The step for a kind before reading (readFailed false) and after a read that failed.
TCacheStep CacheStepFor(int32_t kind, bool readFailed);

constexpr const char* kCacheKind = "TPixovane DB";
constexpr double kCacheVersion = 2.0;
// Keys of this many characters or more are neither looked up nor stored.
constexpr size_t kLongestCachedKey = 254;
// A write of a key of this many characters or more is refused.
constexpr size_t kRefusedKeyLength = 300;
// No stored thumbnail is read that declares more pixels than this a side.
constexpr int32_t kLargestCachedThumb = 2048;
// The reduction (1, 2, 4 or 8) at which a stored thumbnail of width x height is decoded for a
// thumb whose buffer holds bufferSize pixels a side: the strongest that still leaves its
// longer side at least bufferSize. A record made for a larger thumb then costs no more to
// read than its reduced picture, which is fitted to the buffer as a thumb made now.
int32_t CachedThumbReduction(int32_t width, int32_t height, int32_t bufferSize);
// A record's stored thumbnail (a JPEG of bytes bytes) decoded into picture, reduced by
// CachedThumbReduction for bufferSize; the caller fits it to the buffer. False, with why,
// when it declares more than thumbSize or kLargestCachedThumb pixels a side (found from its
// header, before any decoding) or is damaged.
bool DecodeCachedThumb(const uint8_t* data, size_t bytes, int64_t thumbSize, int32_t bufferSize, TIEBitmap& picture,
                       std::string& why);

// The main table's definition.
extern const char* const kCacheTableDefinition;

class TThumbCache {
public:
    TThumbCache();
    ~TThumbCache();
    TThumbCache(const TThumbCache&) = delete;
    TThumbCache& operator=(const TThumbCache&) = delete;

    // The folder of the two files (the home folder by default) and the table's name.
    std::string DBLocation;
    std::string DBTableName = "PVthumbs";

    std::string MainFileName() const;
    std::string DictFileName() const;

    // Opens the cache as the checks decide: made anew, restructured or opened. False when
    // it cannot be used now (busy, unwritable folder, full disk): the browse then runs
    // without it. Every failure is logged.
    bool Activate();
    void Close();
    bool IsOpen() const { return fMain != nullptr; }

    // 0 make anew (missing, another kind, damaged), 1 restructure (another version), 2 open;
    // -1 when the files cannot be read now (busy, no access).
    int32_t CheckCacheTable();

    TCacheLookup CacheLookup(const TThumbEx& thumb);
    // Reads record rec into the thumb; false when the record or its thumbnail is unusable.
    bool ReadCacheRecord(int64_t rec, TThumbEx& thumb);
    // Inserts (rec -1) or updates record rec from the thumb in one transaction; infoOnly
    // leaves the stored thumbnail alone. False when refused or failed (rolled back); a write
    // that finds the cache locked by another connection closes it.
    bool WriteCacheRecord(TThumbEx& thumb, int64_t rec, bool infoOnly);
    // Deletes the record of a key (exact match).
    void DeleteCacheRecord(const std::string& idString);

    // The cache's thumbnail of a file through the loader's steps: looked up, read, made from
    // the file when needed and written back. Without an open cache the thumbnail is made
    // from the file. A file that cannot be read raises, as TThumb::LoadFromFile does.
    // generate, when given, makes the thumbnail from the file in place of LoadFromFile.
    void LoadThumb(TThumbEx& thumb, const std::string& fileName,
                   const std::function<void(TThumbEx&, const std::string&)>& generate = {});

private:
    bool CreateCacheTable();
    bool RestructureCacheTable();
    bool OpenCacheTable();
    bool OpenDatabase(const std::string& fileName, sqlite3*& db, bool& damaged);
    void SetAside(const std::string& fileName);
    // Closes the cache when its last statement found it locked by another connection.
    void LetGoWhenBusy();
    sqlite3* fMain = nullptr;
    sqlite3* fDict = nullptr;
};
