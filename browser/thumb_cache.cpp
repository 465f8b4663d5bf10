/*
 * Keeps browser thumbnails in two SQLite files, one with a row per picture and a small dictionary
 * that tells the kind and version of that table. Activate must run first: it checks the
 * dictionary, then creates, converts or opens the table, and leaves both connections open.
 * LoadThumb then takes each thumb through lookup, a plan for its kind of record, reading or
 * generating, and writing back. An open fMain is the sign that the cache is in use; once it is
 * closed, thumbs are made from their files alone. Thumbnails are stored as JPEG and checked before
 * they replace a buffer.
 */
#include "browser/thumb_cache.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include "browser/thumb.h"
#include "imaging/ie_bitmap.h"
#include "io/imvora_io.h"
#include "io/io_params.h"
#include "platform/debug_log.h"
#include "platform/replacing_file.h"
#include "platform/streams.h"
#include "shell/services/utility_routines.h"

// This text is run as SQL, compared literally with the stored table's SQL, and searched for column
// names as "(" or ", " before the name and a blank after it, so its spacing matters. A changed
// column also needs a new kCacheVersion: with an equal version Activate opens the table without
// comparing its columns.
const char* const kCacheTableDefinition =
    "(Rec INTEGER PRIMARY KEY AUTOINCREMENT, DBKind TEXT, DBVersion REAL, IDString TEXT, Path BLOB, "
    "FileName_Full BLOB, FileDate REAL, ExifFileDate REAL, ExifXPTitle TEXT, ExifXPAuthor TEXT, "
    "ExifXPComments TEXT, FileSize INTEGER, Picture_Res INTEGER, Picture_Width INTEGER, Picture_Height INTEGER, "
    "ThumbSize INTEGER, Thumb BLOB)";

// Picks the strongest reduction whose longer side, rounded up, still reaches bufferSize, so that
// the thumb is never enlarged from a reduced decode. For 640 x 480 and a buffer of 100, 8 gives 80
// and is refused, 4 gives 160 and is taken.
int32_t CachedThumbReduction(int32_t width, int32_t height, int32_t bufferSize) {
    const int64_t longer = std::max(width, height);
    for (int32_t reduction = 8; reduction > 1; reduction /= 2)
        if ((longer + reduction - 1) / reduction >= bufferSize) return reduction;
    return 1;
}

// Turns a lookup kind into Read, Generate and Write. LoadThumb asks a second time with readFailed
// set when the record could not be read; kinds 2 and 3 then generate the thumb and overwrite the
// same row. Kinds 0 and 1 read nothing, so readFailed makes no difference to them, and kind 4 is
// generated without being stored.
TCacheStep CacheStepFor(int32_t kind, bool readFailed) {
    switch (kind) {
    case 0: return {false, true, TCacheWrite::Insert};
    case 1: return {false, true, TCacheWrite::Edit};
    case 2: return readFailed ? TCacheStep{true, true, TCacheWrite::Edit} : TCacheStep{true, false, TCacheWrite::EditInfoOnly};
    case 3: return readFailed ? TCacheStep{true, true, TCacheWrite::Edit} : TCacheStep{true, false, TCacheWrite::None};
    default: return {false, true, TCacheWrite::None};
    }
}

namespace {

// Table and index names cannot be bound as parameters, so they go into the SQL as quoted
// identifiers with inner quotes doubled: a"b becomes "a""b".
std::string Quoted(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string MainTableSql(const std::string& name) { return "CREATE TABLE " + Quoted(name) + kCacheTableDefinition; }

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a two-byte letter counts
// once. The key limits are in characters, not bytes.
size_t Utf8Length(const std::string& text) {
    size_t count = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

// The text cut to at most maxChars characters, never inside a character.
std::string CutText(const std::string& text, size_t maxChars) {
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            // The cut falls where the first surplus character starts, after the continuation bytes
            // of the last one kept. With maxChars 2, "aéb" is cut at byte 3 and gives "aé".
            if (count == maxChars) return text.substr(0, i);
            ++count;
        }
    }
    return text;
}

// A prepared statement that finalises itself.
class TStatement {
public:
    TStatement(sqlite3* db, const std::string& sql) {
        // The result is kept so that OpenDatabase can tell a damaged file from a busy one when
        // even preparing fails.
        fResult = sqlite3_prepare_v2(db, sql.c_str(), -1, &fStatement, nullptr);
    }
    ~TStatement() { sqlite3_finalize(fStatement); }
    // SQLite reports success with a null statement for empty SQL, hence both tests.
    bool Ok() const { return fResult == SQLITE_OK && fStatement; }
    int Prepared() const { return fResult; }
    sqlite3_stmt* operator*() const { return fStatement; }
    int Step() { return sqlite3_step(fStatement); }

private:
    sqlite3_stmt* fStatement = nullptr;
    int fResult = SQLITE_ERROR;
};

bool Exec(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        // The log gets the first 60 characters of the SQL, as a table definition is long. Without
        // a message of its own the error falls back to the text for its code.
        WriteDebugLog("Thumbnail cache: " + sql.substr(0, 60) + ": " + (message ? message : sqlite3_errstr(rc)));
        sqlite3_free(message);
        return false;
    }
    return true;
}

// sqlite3_errmsg tells of the latest call on the connection, so this has to run before a rollback,
// a close or any other call on it.
void Log(sqlite3* db, const std::string& what) {
    WriteDebugLog("Thumbnail cache: " + what + ": " + (db ? sqlite3_errmsg(db) : "no database"));
}

// Connections report extended result codes, whose low byte is the primary code: 517
// (SQLITE_BUSY_SNAPSHOT) masked with 0xFF is 5, SQLITE_BUSY. A plain comparison would miss such
// codes.
bool IsDamage(int rc) { return (rc & 0xFF) == SQLITE_NOTADB || (rc & 0xFF) == SQLITE_CORRUPT; }
bool IsBusy(int rc) { return (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED; }

// The frame size a JPEG declares, read from its markers without decoding anything; false
// when no frame header comes before the scan.
bool JpegFrameSize(const uint8_t* data, size_t size, int32_t& width, int32_t& height) {
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
    size_t at = 2;
    // Here at stands on the 0xFF that starts a marker, and four bytes must remain: the marker's
    // two and the two of its length.
    while (at + 4 <= size) {
        if (data[at] != 0xFF) return false;
        const uint8_t marker = data[at + 1];
        // Any number of 0xFF fill bytes may come before a marker code; moving one byte on makes
        // the second 0xFF the new start.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        // These markers stand alone without a length field, so reading one would take the
        // following bytes for a size.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return false;
        // The length is big-endian and counts its own two bytes but not the marker's. A segment of
        // length 16 therefore ends, and the next marker begins, at at + 18.
        const size_t length = (size_t{data[at + 2]} << 8) | data[at + 3];
        if (length < 2 || at + 2 + length > size) return false;
        // The codes 0xC0 to 0xCF start a frame, except 0xC4 (Huffman tables), 0xC8 (reserved) and
        // 0xCC (arithmetic coding conditions).
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // The size is read up to at + 8. A length of at least 7, together with the test above
            // that the segment lies within the data, covers that byte.
            if (length < 7) return false;
            height = (int32_t{data[at + 5]} << 8) | data[at + 6];
            width = (int32_t{data[at + 7]} << 8) | data[at + 8];
            return true;
        }
        at += 2 + length;
    }
    return false;
}

}  // namespace

bool DecodeCachedThumb(const uint8_t* data, size_t bytes, int64_t thumbSize, int32_t bufferSize, TIEBitmap& picture,
                       std::string& why) {
    // A record's thumbnail is never bigger than the thumb size it was made for, nor than the
    // cache reads at all: one that declares more is made again from the file before any of it
    // is decoded.
    int32_t width = 0, height = 0;
    // A negative thumbSize, stored for a record without a thumbnail, becomes the limit itself, so
    // every positive size is refused.
    const int64_t largest = std::min<int64_t>(thumbSize, kLargestCachedThumb);
    if (!JpegFrameSize(data, bytes, width, height) || width <= 0 || height <= 0 || width > largest ||
        height > largest) {
        why = "holds no thumbnail of its size";
        return false;
    }
    TMemoryStream stream;
    stream.Write(data, static_cast<int64_t>(bytes));
    // Writing leaves the position at the end of the data; the decoder has to start at the
    // beginning.
    stream.SetPosition(0);
    TImvoraIO io;
    io.SetAttachedIEBitmap(&picture);
    // Made for a larger thumb, it is decoded reduced (the reader's scales 2, 3 and 4 halve it
    // once, twice and three times).
    const int32_t reduction = CachedThumbReduction(width, height, bufferSize);
    // Reductions 1 and 2 equal their scale numbers and pass through unchanged; 4 becomes 3 and 8
    // becomes 4.
    io.Params().JPEG_SCALE = static_cast<uint8_t>(reduction == 8 ? 4 : reduction == 4 ? 3 : reduction);
    try {
        io.LoadJpegFromStream(stream);
    } catch (const std::exception& e) {
        why = std::string("unreadable: ") + e.what();
        return false;
    }
    io.SetAttachedIEBitmap(nullptr);
    // Damaged data decodes with warnings into a picture that is partly grey: made again.
    if (io.Aborting() || picture.IsEmpty() || io.Params().JPEG_WARNINGTOT != 0 ||
        picture.Width() != (width + reduction - 1) / reduction || picture.Height() != (height + reduction - 1) / reduction) {
        why = "is damaged";
        return false;
    }
    return true;
}

TThumbCache::TThumbCache() {
    const char* home = std::getenv("HOME");
    // An unset or empty HOME gives the root folder, where OpenDatabase refuses the cache if the
    // user may not write there.
    DBLocation = home && *home ? home : "/";
}

TThumbCache::~TThumbCache() { Close(); }

// The table's name also names the files: table PVthumbs lies in PVthumbs.db, its dictionary in
// PVthumbs_Dict.db.
std::string TThumbCache::MainFileName() const { return AddTrailingBackslash(DBLocation) + DBTableName + ".db"; }
std::string TThumbCache::DictFileName() const { return AddTrailingBackslash(DBLocation) + DBTableName + "_Dict.db"; }

// Closing a null handle does nothing, so this may be called in any state and more than once.
void TThumbCache::Close() {
    sqlite3_close_v2(fMain);
    sqlite3_close_v2(fDict);
    fMain = fDict = nullptr;
}

// The callers close their connection first. The "-wal" and "-shm" files must go too, or SQLite
// would take them as belonging to the new database created under the same name. An earlier
// ".damaged" file is replaced.
void TThumbCache::SetAside(const std::string& fileName) {
    std::error_code error;
    std::filesystem::rename(fileName, fileName + ".damaged", error);
    for (const char* suffix : {"-wal", "-shm"}) std::filesystem::remove(fileName + suffix, error);
    WriteDebugLog("Thumbnail cache: " + fileName + " is damaged; set aside as " + fileName + ".damaged");
}

// Leaves db open on true and null on false. With false, damaged tells the caller what to do: when
// set, the file may be set aside and made anew; when not set, it is unwritable, busy or failed
// otherwise and must be left where it is.
bool TThumbCache::OpenDatabase(const std::string& fileName, sqlite3*& db, bool& damaged) {
    damaged = false;
    sqlite3_close_v2(db);
    db = nullptr;
    // A cache the user may not write would be opened read-only, and its readers would leave
    // their "-wal" and "-shm" files beside it: it is not opened at all.
    const std::string folder = fileName.substr(0, fileName.rfind('/') + 1);
    if ((::access(fileName.c_str(), F_OK) == 0 && !UserMayWrite(fileName)) || !UserMayWrite(folder.empty() ? "." : folder)) {
        WriteDebugLog("Thumbnail cache: " + fileName + " cannot be written; not used");
        return false;
    }
    const int rc = sqlite3_open_v2(fileName.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        Log(db, "cannot open " + fileName);
        // SQLite usually hands out a handle even when opening fails, for the error text, and it
        // has to be closed as well.
        sqlite3_close_v2(db);
        db = nullptr;
        return false;
    }
    // Each call waits up to two seconds for another program's lock before it reports busy. Set
    // before the check below, so that this waits too.
    sqlite3_busy_timeout(db, 2000);
    sqlite3_extended_result_codes(db, 1);
    {
        // A sound file gives a single row "ok"; any other first row describes damage. The block
        // finalises the statement before the journal mode is set, because SQLite does not change
        // to WAL while a statement is still running.
        TStatement check(db, "PRAGMA quick_check");
        int step = check.Ok() ? check.Step() : check.Prepared();
        if (IsDamage(step)) {
            damaged = true;
        } else if (step == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(*check, 0));
            damaged = !text || std::string(text) != "ok";
        } else if (step != SQLITE_DONE) {
            Log(db, "cannot check " + fileName);
            sqlite3_close_v2(db);
            db = nullptr;
            return false;
        }
    }
    if (damaged) {
        sqlite3_close_v2(db);
        db = nullptr;
        return false;
    }
    // With WAL, readers and a writer do not block each other. NORMAL syncs less often: a power cut
    // may lose the last commits but does not corrupt the file, and lost thumbnails can be
    // generated again.
    if (!Exec(db, "PRAGMA journal_mode=WAL") || !Exec(db, "PRAGMA synchronous=NORMAL")) {
        sqlite3_close_v2(db);
        db = nullptr;
        return false;
    }
    return true;
}

// Returns 2 for a table of this version, 1 for another version of the same kind, 0 when the cache
// must be created and -1 when it cannot be used now. A busy dictionary must give -1 and not 0,
// since 0 leads to dropping the table. On 1 and 2 fDict stays open for the steps that follow.
int32_t TThumbCache::CheckCacheTable() {
    std::error_code error;
    if (!std::filesystem::exists(MainFileName(), error) || !std::filesystem::exists(DictFileName(), error)) return 0;
    bool damaged = false;
    if (!fDict && !OpenDatabase(DictFileName(), fDict, damaged)) {
        if (!damaged) return -1;
        SetAside(DictFileName());
        return 0;
    }
    TStatement read(fDict, "SELECT DBKind, DBVersion FROM " + Quoted(DBTableName + "_Dict") + " LIMIT 1");
    if (!read.Ok()) {
        const int rc = sqlite3_errcode(fDict);
        if ((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED) return -1;
        return 0;  // no such table: another program's file
    }
    const int step = read.Step();
    if (step == SQLITE_DONE) return 0;
    if (step != SQLITE_ROW) {
        if (IsDamage(step)) {
            // The statement read is still alive here. sqlite3_close_v2 allows that and frees the
            // connection once the statement is finalised on return. With fDict null,
            // CreateCacheTable opens a new file.
            sqlite3_close_v2(fDict);
            fDict = nullptr;
            SetAside(DictFileName());
            return 0;
        }
        return -1;
    }
    const auto* kind = reinterpret_cast<const char*>(sqlite3_column_text(*read, 0));
    if (!kind || std::string(kind) != kCacheKind) return 0;
    // The version is a REAL, so it is compared with a tolerance instead of for equality.
    return std::abs(sqlite3_column_double(*read, 1) - kCacheVersion) <= 1e-6 ? 2 : 1;
}

bool TThumbCache::Activate() {
    Close();
    int32_t check = CheckCacheTable();
    bool ok = false;
    // A check of -1 matches no branch, so ok stays false and whatever was opened is closed again.
    if (check == 0)
        ok = CreateCacheTable();
    else if (check == 1)
        ok = RestructureCacheTable();
    else if (check == 2)
        ok = OpenCacheTable();
    if (!ok) {
        WriteDebugLog("Thumbnail cache in " + DBLocation + " not used for this browse");
        Close();
    }
    return ok;
}

bool TThumbCache::OpenCacheTable() {
    bool damaged = false;
    if (!OpenDatabase(MainFileName(), fMain, damaged)) {
        if (!damaged) return false;
        SetAside(MainFileName());
        return CreateCacheTable();
    }
    // Preparing alone makes SQLite look up the table and its Rec column; the statement is never
    // stepped.
    TStatement probe(fMain, "SELECT Rec FROM " + Quoted(DBTableName) + " LIMIT 0");
    if (!probe.Ok()) {
        // The dictionary promises a table the file lacks: made anew.
        return CreateCacheTable();
    }
    return true;
}

// Drops whatever table has the name and starts empty, using connections that are already open. The
// main table is committed before the dictionary is written, so a stop in between does not leave a
// new dictionary promising a table that was never made.
bool TThumbCache::CreateCacheTable() {
    bool damaged = false;
    if (!fMain && !OpenDatabase(MainFileName(), fMain, damaged)) {
        if (!damaged) return false;
        SetAside(MainFileName());
        if (!OpenDatabase(MainFileName(), fMain, damaged)) return false;
    }
    const std::string table = Quoted(DBTableName);
    // IMMEDIATE takes the write lock at once, so a busy database shows here, before anything is
    // dropped. Drop, create and index then take effect together or not at all.
    if (!Exec(fMain, "BEGIN IMMEDIATE")) return false;
    if (!Exec(fMain, "DROP TABLE IF EXISTS " + table) || !Exec(fMain, MainTableSql(DBTableName)) ||
        !Exec(fMain, "CREATE INDEX " + Quoted(DBTableName == "PVthumbs" ? "IX_IDString" : DBTableName + "_IX_IDString") +
                         " ON " + table + "(IDString)") ||
        !Exec(fMain, "COMMIT")) {
        Exec(fMain, "ROLLBACK");
        return false;
    }
    if (!fDict && !OpenDatabase(DictFileName(), fDict, damaged)) {
        if (!damaged) return false;
        SetAside(DictFileName());
        if (!OpenDatabase(DictFileName(), fDict, damaged)) return false;
    }
    const std::string dict = Quoted(DBTableName + "_Dict");
    if (!Exec(fDict, "BEGIN IMMEDIATE")) return false;
    bool ok = Exec(fDict, "DROP TABLE IF EXISTS " + dict) &&
              Exec(fDict, "CREATE TABLE " + dict + "(DBKind TEXT, DBVersion REAL, Dictionary BLOB)");
    if (ok) {
        TStatement add(fDict, "INSERT INTO " + dict + "(DBKind, DBVersion, Dictionary) VALUES(?1, ?2, ?3)");
        const std::string sql = MainTableSql(DBTableName);
        ok = add.Ok() && sqlite3_bind_text(*add, 1, kCacheKind, -1, SQLITE_STATIC) == SQLITE_OK &&
             sqlite3_bind_double(*add, 2, kCacheVersion) == SQLITE_OK &&
             sqlite3_bind_blob(*add, 3, sql.data(), static_cast<int>(sql.size()), SQLITE_TRANSIENT) == SQLITE_OK &&
             add.Step() == SQLITE_DONE;
        if (!ok) Log(fDict, "cannot write the dictionary");
    }
    if (!ok || !Exec(fDict, "COMMIT")) {
        Exec(fDict, "ROLLBACK");
        return false;
    }
    return true;
}

// Needs the fDict that CheckCacheTable left open. The main table is converted first and the
// version written last: if the second step fails, the next Activate gets 1 again, finds the
// table's SQL already equal and has just the dictionary left to write.
bool TThumbCache::RestructureCacheTable() {
    bool damaged = false;
    if (!OpenDatabase(MainFileName(), fMain, damaged)) {
        if (!damaged) return false;
        SetAside(MainFileName());
        return CreateCacheTable();
    }
    const std::string table = Quoted(DBTableName);
    std::string oldSql;
    {
        // The block finalises this query before the conversion, as SQLite refuses to drop a table
        // while a SELECT on the connection is unfinished.
        TStatement read(fMain, "SELECT sql FROM sqlite_master WHERE type='table' AND name=?1");
        if (read.Ok()) sqlite3_bind_text(*read, 1, DBTableName.c_str(), -1, SQLITE_TRANSIENT);
        if (read.Ok() && read.Step() == SQLITE_ROW && sqlite3_column_text(*read, 0))
            oldSql = reinterpret_cast<const char*>(sqlite3_column_text(*read, 0));
    }
    if (oldSql.empty()) return CreateCacheTable();  // nothing to keep
    if (oldSql != MainTableSql(DBTableName)) {
        // The columns both tables have keep their values; the others start empty.
        std::string common;
        {
            TStatement columns(fMain, "PRAGMA table_info(" + table + ")");
            const std::string wanted = kCacheTableDefinition;
            while (columns.Ok() && columns.Step() == SQLITE_ROW) {
                const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(*columns, 1));
                // The character before the name and the blank after it make whole names match: an
                // old column Thumb is found as ", Thumb " and not inside ", ThumbSize ".
                if (wanted.find("(" + name + " ") != std::string::npos || wanted.find(", " + name + " ") != std::string::npos)
                    common += (common.empty() ? "" : ", ") + Quoted(name);
            }
        }
        const std::string fresh = Quoted(DBTableName + "_new");
        if (!Exec(fMain, "BEGIN IMMEDIATE")) return false;
        // The rows are copied into a "_new" table that then takes the old name. Dropping the old
        // table also drops its index, which frees the index name for the new one. Rec is among the
        // copied columns when the old table has it, so records keep their numbers.
        const bool ok = Exec(fMain, "DROP TABLE IF EXISTS " + fresh) &&
                        Exec(fMain, "CREATE TABLE " + fresh + kCacheTableDefinition) &&
                        (common.empty() || Exec(fMain, "INSERT INTO " + fresh + "(" + common + ") SELECT " + common +
                                                           " FROM " + table)) &&
                        Exec(fMain, "DROP TABLE " + table) &&
                        Exec(fMain, "ALTER TABLE " + fresh + " RENAME TO " + table) &&
                        Exec(fMain, "CREATE INDEX IF NOT EXISTS " +
                                        Quoted(DBTableName == "PVthumbs" ? "IX_IDString" : DBTableName + "_IX_IDString") +
                                        " ON " + table + "(IDString)") &&
                        Exec(fMain, "COMMIT");
        if (!ok) {
            Exec(fMain, "ROLLBACK");
            return false;
        }
    }
    // The dictionary now tells this version.
    const std::string sql = MainTableSql(DBTableName);
    TStatement update(fDict, "UPDATE " + Quoted(DBTableName + "_Dict") + " SET DBKind=?1, DBVersion=?2, Dictionary=?3");
    if (!update.Ok()) return false;
    sqlite3_bind_text(*update, 1, kCacheKind, -1, SQLITE_STATIC);
    sqlite3_bind_double(*update, 2, kCacheVersion);
    sqlite3_bind_blob(*update, 3, sql.data(), static_cast<int>(sql.size()), SQLITE_TRANSIENT);
    if (update.Step() != SQLITE_DONE) {
        Log(fDict, "cannot write the dictionary");
        return false;
    }
    return true;
}

// Kind 1 is a thumbnail smaller than the buffer or none at all, 2 a usable one whose picture size
// or EXIF date is missing, 3 a complete record and 4 a key too long to store. With a BufferSize of
// 200, a stored ThumbSize of 160 gives 1 and one of 256 gives 2 or 3.
TCacheLookup TThumbCache::CacheLookup(const TThumbEx& thumb) {
    TCacheLookup result;
    if (!fMain || thumb.IDString.empty()) return result;
    if (Utf8Length(thumb.IDString) > kLongestCachedKey) {
        result.Kind = 4;
        return result;
    }
    TStatement find(fMain, "SELECT Rec, ThumbSize, Picture_Width, Picture_Height, ExifFileDate FROM " +
                               Quoted(DBTableName) + " WHERE IDString = ?1 LIMIT 1");
    if (!find.Ok()) {
        Log(fMain, "lookup");
        return result;
    }
    sqlite3_bind_text(*find, 1, thumb.IDString.c_str(), static_cast<int>(thumb.IDString.size()), SQLITE_TRANSIENT);
    if (find.Step() != SQLITE_ROW) return result;
    result.Rec = sqlite3_column_int64(*find, 0);
    const int64_t thumbSize = sqlite3_column_int64(*find, 1);
    if (thumbSize < 0 || thumbSize < thumb.BufferSize) {
        result.Kind = 1;
    } else if (sqlite3_column_type(*find, 2) == SQLITE_NULL || sqlite3_column_type(*find, 3) == SQLITE_NULL ||
               sqlite3_column_type(*find, 4) == SQLITE_NULL || sqlite3_column_double(*find, 4) < 0) {
        result.Kind = 2;
    } else {
        result.Kind = 3;
    }
    return result;
}

bool TThumbCache::ReadCacheRecord(int64_t rec, TThumbEx& thumb) {
    if (!fMain) return false;
    TStatement read(fMain, "SELECT Thumb, Picture_Width, Picture_Height, ExifFileDate, ExifXPTitle, ExifXPAuthor, "
                           "ExifXPComments, Picture_Res, ThumbSize FROM " + Quoted(DBTableName) + " WHERE Rec = ?1");
    if (!read.Ok()) return false;
    sqlite3_bind_int64(*read, 1, rec);
    if (read.Step() != SQLITE_ROW) return false;
    const void* blob = sqlite3_column_blob(*read, 0);
    const int bytes = sqlite3_column_bytes(*read, 0);
    if (!blob || bytes <= 0) return false;
    TIEBitmap picture;
    std::string why;
    // The blob belongs to the statement and stays valid while it is neither stepped nor finalised,
    // so it is decoded in place. Since this comes before any assignment to thumb, a record that
    // fails leaves the thumb as it was.
    if (!DecodeCachedThumb(static_cast<const uint8_t*>(blob), static_cast<size_t>(bytes),
                           sqlite3_column_int64(*read, 8), thumb.BufferSize, picture, why)) {
        WriteDebugLog("Thumbnail cache: record of " + thumb.FileName + " " + why);
        return false;
    }
    const auto text = [&](int column) {
        const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(*read, column));
        return value ? std::string(value) : std::string();
    };
    // NULL columns read as 0 or an empty text. For a kind 2 record LoadThumb has these facts read
    // anew from the file afterwards.
    thumb.PictureWidth = sqlite3_column_int(*read, 1);
    thumb.PictureHeight = sqlite3_column_int(*read, 2);
    thumb.ExifDate = sqlite3_column_double(*read, 3);
    thumb.XPTitle = text(4);
    thumb.XPAuthor = text(5);
    thumb.XPComment = text(6);
    thumb.PictureDpi = sqlite3_column_int(*read, 7);
    thumb.Buffer->AssignTaking(picture);
    // Reductions go in halves, so the picture can still exceed the buffer: a side of 500 for a
    // BufferSize of 200 is decoded at 250.
    thumb.ResampleToBuffer(true);
    return true;
}

// A negative rec inserts a new row, any other updates that row. The thumbnail is encoded before
// the transaction begins, so the write lock is not held during the compression.
bool TThumbCache::WriteCacheRecord(TThumbEx& thumb, int64_t rec, bool infoOnly) {
    if (!fMain) return false;
    if (Utf8Length(thumb.IDString) >= kRefusedKeyLength) {
        WriteDebugLog("Thumbnail cache: field size exceeded for " + thumb.FileName);
        return false;
    }
    std::string jpeg;
    // With infoOnly or an empty buffer, an update leaves the stored Thumb and ThumbSize untouched.
    const bool withThumb = !infoOnly && !thumb.Buffer->IsEmpty();
    if (withThumb) {
        TIEBitmap copy;
        copy.Assign(thumb.Buffer.get());
        copy.SetPixelFormat(ie24RGB);
        TImvoraIO io;
        io.SetAttachedIEBitmap(&copy);
        io.Params().JPEG_QUALITY = 84;
        io.Params().JPEG_SMOOTH = 20;
        io.Params().JPEG_OPTIMALHUFFMAN = true;
        TMemoryStream stream;
        io.SaveJpegToStream(stream);
        if (io.Aborting() || stream.Size() == 0) {
            WriteDebugLog("Thumbnail cache: thumbnail of " + thumb.FileName + " not encoded");
            return false;
        }
        jpeg.assign(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
    }
    const std::string table = Quoted(DBTableName);
    std::string sql;
    // The three statements share their parameter numbers: 1 to 14 the facts, 15 and 16 the
    // thumbnail, 17 the record. One run of binds below serves them all, and a new field has to
    // keep this numbering in each.
    const std::string fields = "DBKind=?1, DBVersion=?2, IDString=?3, Path=?4, FileName_Full=?5, FileDate=?6, "
                               "ExifFileDate=?7, ExifXPTitle=?8, ExifXPAuthor=?9, ExifXPComments=?10, FileSize=?11, "
                               "Picture_Res=?12, Picture_Width=?13, Picture_Height=?14";
    if (rec < 0)
        sql = "INSERT INTO " + table + "(DBKind, DBVersion, IDString, Path, FileName_Full, FileDate, ExifFileDate, "
              "ExifXPTitle, ExifXPAuthor, ExifXPComments, FileSize, Picture_Res, Picture_Width, Picture_Height, "
              "ThumbSize, Thumb) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)";
    else if (withThumb)
        sql = "UPDATE " + table + " SET " + fields + ", ThumbSize=?15, Thumb=?16 WHERE Rec=?17";
    else
        sql = "UPDATE " + table + " SET " + fields + " WHERE Rec=?17";
    if (!Exec(fMain, "BEGIN IMMEDIATE")) {
        LetGoWhenBusy();
        return false;
    }
    bool ok = false;
    {
        TStatement write(fMain, sql);
        if (write.Ok()) {
            sqlite3_stmt* s = *write;
            const std::string kind = CutText(kCacheKind, 50), id = CutText(thumb.IDString, 800);
            const std::string title = CutText(thumb.XPTitle, 80), author = CutText(thumb.XPAuthor, 50),
                              comment = CutText(thumb.XPComment, 100);
            sqlite3_bind_text(s, 1, kind.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(s, 2, kCacheVersion);
            sqlite3_bind_text(s, 3, id.c_str(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
            // Path and name are bound as blobs because file names on Linux are plain bytes and
            // need not be valid UTF-8.
            sqlite3_bind_blob(s, 4, thumb.FilePath.data(), static_cast<int>(thumb.FilePath.size()), SQLITE_TRANSIENT);
            sqlite3_bind_blob(s, 5, thumb.FileName.data(), static_cast<int>(thumb.FileName.size()), SQLITE_TRANSIENT);
            sqlite3_bind_double(s, 6, thumb.FileDate);
            // CacheLookup takes a negative date as a missing fact. Storing 0 for a picture without
            // an EXIF date keeps its record from being refreshed at every browse.
            sqlite3_bind_double(s, 7, thumb.ExifDate < 0 ? 0 : thumb.ExifDate);
            sqlite3_bind_text(s, 8, title.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 9, author.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 10, comment.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(s, 11, thumb.FileSize);
            sqlite3_bind_int(s, 12, thumb.PictureDpi);
            sqlite3_bind_int(s, 13, thumb.PictureWidth);
            sqlite3_bind_int(s, 14, thumb.PictureHeight);
            if (rec < 0 || withThumb) {
                // A new row without a thumbnail gets ThumbSize -1, which CacheLookup reports as
                // kind 1, so the next browse tries to generate it again.
                sqlite3_bind_int(s, 15, withThumb ? thumb.BufferSize : -1);
                if (withThumb)
                    sqlite3_bind_blob(s, 16, jpeg.data(), static_cast<int>(jpeg.size()), SQLITE_TRANSIENT);
                else
                    sqlite3_bind_null(s, 16);
            }
            if (rec >= 0) sqlite3_bind_int64(s, 17, rec);
            ok = write.Step() == SQLITE_DONE;
        }
        if (!ok) Log(fMain, "cannot write the record of " + thumb.FileName);
    }
    // A COMMIT that fails as busy leaves the transaction open; without the rollback the next BEGIN
    // would fail.
    if (!ok || !Exec(fMain, "COMMIT")) {
        Exec(fMain, "ROLLBACK");
        LetGoWhenBusy();
        return false;
    }
    return true;
}

void TThumbCache::LetGoWhenBusy() {
    if (!fMain || !IsBusy(sqlite3_errcode(fMain))) return;
    // Another program holds the cache: waiting again for every thumbnail would cost the busy
    // timeout each time, so this browse goes on without the cache.
    WriteDebugLog("Thumbnail cache in " + DBLocation + " is busy; not used for the rest of this browse");
    Close();
}

void TThumbCache::DeleteCacheRecord(const std::string& idString) {
    if (!fMain || idString.empty()) return;
    TStatement erase(fMain, "DELETE FROM " + Quoted(DBTableName) + " WHERE IDString = ?1");
    if (!erase.Ok()) return;
    sqlite3_bind_text(*erase, 1, idString.c_str(), static_cast<int>(idString.size()), SQLITE_TRANSIENT);
    if (erase.Step() != SQLITE_DONE) Log(fMain, "cannot delete a record");
}

void TThumbCache::LoadThumb(TThumbEx& thumb, const std::string& fileName,
                            const std::function<void(TThumbEx&, const std::string&)>& generate) {
    const auto load = [&] {
        if (generate) generate(thumb, fileName);
        else thumb.LoadFromFile(fileName);
    };
    // ReadFileFacts has to come before the lookup, because it sets the IDString that the record is
    // found by. Without a cache or without the file, the thumb is generated and nothing is stored.
    if (!fMain || !thumb.ReadFileFacts(fileName)) {
        load();
        return;
    }
    const TCacheLookup found = CacheLookup(thumb);
    TCacheStep step = CacheStepFor(found.Kind, false);
    if (step.Read) {
        // A failed read changes the plan to generating the thumb and overwriting the record found.
        // After a good one the orientation still has to come from the file, as the table does not
        // hold it.
        if (!ReadCacheRecord(found.Rec, thumb))
            step = CacheStepFor(found.Kind, true);
        else
            thumb.TakeOrientationOf(fileName, found.Kind == 2);
    }
    // An exception from loading leaves the function here, before the write, so a picture that
    // cannot be read gets no record.
    if (step.Generate) load();
    switch (step.Write) {
    case TCacheWrite::Insert: WriteCacheRecord(thumb, -1, false); break;
    case TCacheWrite::Edit: WriteCacheRecord(thumb, found.Rec, false); break;
    case TCacheWrite::EditInfoOnly: WriteCacheRecord(thumb, found.Rec, true); break;
    case TCacheWrite::None: break;
    }
}
