// The thumbnail cache in SQLite, checked with the sqlite3 tool: the files and schema it
// makes, the decisions at activation (new, other kind, other version, damaged), the lookup
// kinds with exact keys, records written and read (the thumbnail blob checked by
// ImageMagick's identify), a damaged blob, records made for a larger thumb, the key
// limits, a cache locked by another connection, and the loader's steps.
#include "browser/thumb_cache.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <sys/wait.h>

#include <array>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "browser/thumb.h"
#include "imaging/ie_bitmap.h"
#include "tests/test_tools.h"

namespace fs = std::filesystem;
using zt_test::RunRequired;

namespace {

std::string Output(const std::string& command) {
    zt_test::RequireToolOf(command);
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer{};
        size_t got;
        while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), got);
        ::pclose(pipe);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

class ThumbCache : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("zt_cache_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "pictures");
        cache.DBLocation = dir.string();
    }
    void TearDown() override {
        cache.Close();
        fs::remove_all(dir);
    }
    std::string Sql(const std::string& file, const std::string& sql) {
        return Output("sqlite3 '" + file + "' \"" + sql + "\"");
    }
    std::string Picture(const std::string& name, const std::string& args = "-size 300x200 xc:red") {
        const std::string file = (dir / "pictures" / name).string();
        if (!fs::exists(file)) RunRequired("convert " + args + " '" + file + "'");
        return file;
    }
    fs::path dir;
    TThumbCache cache;
};

TEST(ThumbCacheSteps, TheLoaderTable) {
    using W = TCacheWrite;
    EXPECT_EQ(CacheStepFor(0, false), (TCacheStep{false, true, W::Insert}));
    EXPECT_EQ(CacheStepFor(1, false), (TCacheStep{false, true, W::Edit}));
    EXPECT_EQ(CacheStepFor(2, false), (TCacheStep{true, false, W::EditInfoOnly}));
    EXPECT_EQ(CacheStepFor(2, true), (TCacheStep{true, true, W::Edit}));
    EXPECT_EQ(CacheStepFor(3, false), (TCacheStep{true, false, W::None}));
    EXPECT_EQ(CacheStepFor(3, true), (TCacheStep{true, true, W::Edit}));
    EXPECT_EQ(CacheStepFor(4, false), (TCacheStep{false, true, W::None}));
}

TEST_F(ThumbCache, FirstActivationMakesBothFilesWithTheSchema) {
    ASSERT_TRUE(cache.Activate());
    EXPECT_EQ(cache.MainFileName(), dir.string() + "/PVthumbs.db");
    EXPECT_EQ(cache.DictFileName(), dir.string() + "/PVthumbs_Dict.db");
    cache.Close();
    EXPECT_EQ(Sql(cache.MainFileName(), "SELECT sql FROM sqlite_master WHERE name='PVthumbs'"),
              "CREATE TABLE \"PVthumbs\"(Rec INTEGER PRIMARY KEY AUTOINCREMENT, DBKind TEXT, DBVersion REAL, "
              "IDString TEXT, Path BLOB, FileName_Full BLOB, FileDate REAL, ExifFileDate REAL, ExifXPTitle TEXT, "
              "ExifXPAuthor TEXT, ExifXPComments TEXT, FileSize INTEGER, Picture_Res INTEGER, Picture_Width INTEGER, "
              "Picture_Height INTEGER, ThumbSize INTEGER, Thumb BLOB)");
    EXPECT_EQ(Sql(cache.MainFileName(), "SELECT sql FROM sqlite_master WHERE type='index'"),
              "CREATE INDEX \"IX_IDString\" ON \"PVthumbs\"(IDString)");
    EXPECT_EQ(Sql(cache.MainFileName(), "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(Sql(cache.DictFileName(), "SELECT DBKind || '|' || DBVersion FROM PVthumbs_Dict"), "TPixovane DB|2.0");
    EXPECT_EQ(Sql(cache.DictFileName(), "SELECT count(*) FROM PVthumbs_Dict"), "1");
    EXPECT_EQ(Sql(cache.DictFileName(), "SELECT CAST(Dictionary AS TEXT) FROM PVthumbs_Dict"),
              Sql(cache.MainFileName(), "SELECT sql FROM sqlite_master WHERE name='PVthumbs'"));
}

TEST_F(ThumbCache, RecordsAreWrittenAndReadBack) {
    ASSERT_TRUE(cache.Activate());
    const std::string file = Picture("a.jpg", "-size 300x200 xc:red");
    TThumbEx thumb;
    cache.LoadThumb(thumb, file);
    EXPECT_EQ(thumb.Buffer->Width(), 100);
    EXPECT_EQ(thumb.Buffer->Height(), 67);
    cache.Close();
    const std::string main = cache.MainFileName();
    EXPECT_EQ(Sql(main, "SELECT DBKind, DBVersion, CAST(Path AS TEXT), CAST(FileName_Full AS TEXT), ExifFileDate, "
                        "FileSize, Picture_Width, Picture_Height, ThumbSize, ExifXPTitle FROM PVthumbs"),
              "TPixovane DB|2.0|" + (dir / "pictures").string() + "/|" + file + "|0.0|" +
                  std::to_string(fs::file_size(file)) + "|300|200|100|");
    EXPECT_EQ(Sql(main, "SELECT IDString FROM PVthumbs"), thumb.IDString);
    const std::string blob = (dir / "blob.jpg").string();
    Sql(main, "SELECT writefile('" + blob + "', Thumb) FROM PVthumbs");
    EXPECT_EQ(Output("identify -format '%m %wx%h %Q' '" + blob + "'"), "JPEG 100x67 84");
    // The next browse reads the record (kind 3) and does not touch the file.
    ASSERT_TRUE(cache.Activate());
    TThumbEx again;
    ASSERT_TRUE(again.ReadFileFacts(file));
    EXPECT_EQ(cache.CacheLookup(again), (TCacheLookup{1, 3}));
    fs::permissions(file, fs::perms::none);
    TThumbEx cached;
    cache.LoadThumb(cached, file);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(cached.Buffer->Width(), 100);
    EXPECT_EQ(cached.PictureWidth, 300);
    EXPECT_EQ(cached.ExifDate, 0);
}

TEST_F(ThumbCache, LookupKindsWithExactKeys) {
    ASSERT_TRUE(cache.Activate());
    const std::string file = Picture("a.jpg");
    TThumbEx thumb;
    cache.LoadThumb(thumb, file);  // stored at 100
    TThumbEx probe;
    probe.ReadFileFacts(file);
    EXPECT_EQ(cache.CacheLookup(probe).Kind, 3);
    probe.BufferSize = 160;
    EXPECT_EQ(cache.CacheLookup(probe).Kind, 1);  // made for a smaller buffer
    // Made for a larger buffer: it serves any smaller one.
    probe.BufferSize = 99;
    EXPECT_EQ(cache.CacheLookup(probe).Kind, 3);
    probe.BufferSize = 1;
    EXPECT_EQ(cache.CacheLookup(probe).Kind, 3);
    // A record made for thumb size 0 is below any buffer of a pixel or more, and serves only a
    // buffer of 0 (whose read then finds its thumbnail too big and makes it again).
    cache.Close();
    Sql(cache.MainFileName(), "UPDATE PVthumbs SET ThumbSize = 0");
    ASSERT_TRUE(cache.Activate());
    probe.BufferSize = 1;
    EXPECT_EQ(cache.CacheLookup(probe).Kind, 1);
    probe.BufferSize = 0;
    EXPECT_EQ(cache.CacheLookup(probe).Kind, 3);
    cache.Close();
    Sql(cache.MainFileName(), "UPDATE PVthumbs SET ThumbSize = 100");
    ASSERT_TRUE(cache.Activate());
    probe.BufferSize = 100;
    TThumbEx other;
    other.IDString = probe.IDString;
    other.IDString[other.IDString.find("a.jpg")] = 'A';
    EXPECT_EQ(cache.CacheLookup(other), (TCacheLookup{-1, 0}));  // "A.jpg" is another file
    other.IDString.clear();
    EXPECT_EQ(cache.CacheLookup(other), (TCacheLookup{-1, 0}));
    other.IDString = std::string(254, 'k');
    EXPECT_EQ(cache.CacheLookup(other).Kind, 0);
    other.IDString = std::string(255, 'k');
    EXPECT_EQ(cache.CacheLookup(other).Kind, 4);
    // Picture facts missing: kind 2, read and completed from the file.
    cache.Close();
    Sql(cache.MainFileName(), "UPDATE PVthumbs SET Picture_Width = NULL");
    ASSERT_TRUE(cache.Activate());
    EXPECT_EQ(cache.CacheLookup(probe).Kind, 2);
    TThumbEx completed;
    cache.LoadThumb(completed, file);
    EXPECT_EQ(completed.PictureWidth, 300);
    EXPECT_EQ(cache.CacheLookup(probe).Kind, 3);
    // Deleting goes by the exact key.
    cache.DeleteCacheRecord(other.IDString);
    EXPECT_EQ(cache.CacheLookup(probe).Kind, 3);
    cache.DeleteCacheRecord(probe.IDString);
    EXPECT_EQ(cache.CacheLookup(probe).Kind, 0);
}

TEST_F(ThumbCache, KeyLimitsAndLongTexts) {
    ASSERT_TRUE(cache.Activate());
    TThumbEx thumb;
    thumb.Buffer->Allocate(4, 4, ie24RGB);
    thumb.Buffer->Fill(0);
    thumb.IDString = std::string(299, 'k');
    thumb.XPTitle = std::string(79, 'x') + "\xC3\xA9\xC3\xA9";  // 81 characters, the last two of two bytes
    EXPECT_TRUE(cache.WriteCacheRecord(thumb, -1, false));
    thumb.IDString = std::string(300, 'k');
    EXPECT_FALSE(cache.WriteCacheRecord(thumb, -1, false));
    cache.Close();
    EXPECT_EQ(Sql(cache.MainFileName(), "SELECT count(*), length(IDString), length(ExifXPTitle), "
                                        "hex(substr(ExifXPTitle, 80)) FROM PVthumbs"),
              "1|299|80|C3A9");
}

// Record numbers are the table's row ids: record 0 (a cache another instance or a repair
// numbered from 0) is updated in place like any other.
TEST_F(ThumbCache, RecordZeroIsUpdatedInPlace) {
    ASSERT_TRUE(cache.Activate());
    TThumbEx thumb;
    thumb.Buffer->Allocate(4, 4, ie24RGB);
    thumb.Buffer->Fill(0);
    thumb.IDString = "key";
    thumb.XPTitle = "first";
    ASSERT_TRUE(cache.WriteCacheRecord(thumb, -1, false));
    cache.Close();
    Sql(cache.MainFileName(), "UPDATE PVthumbs SET Rec = 0");
    ASSERT_TRUE(cache.Activate());
    thumb.XPTitle = "second";
    EXPECT_TRUE(cache.WriteCacheRecord(thumb, 0, true));
    thumb.XPTitle = "third";
    thumb.Buffer->Allocate(6, 6, ie24RGB);
    thumb.Buffer->Fill(0);
    thumb.BufferSize = 6;
    EXPECT_TRUE(cache.WriteCacheRecord(thumb, 0, false));
    cache.Close();
    EXPECT_EQ(Sql(cache.MainFileName(), "SELECT Rec, ExifXPTitle, ThumbSize FROM PVthumbs"), "0|third|6");
}

TEST_F(ThumbCache, ADamagedThumbnailIsMadeAgainFromTheFile) {
    ASSERT_TRUE(cache.Activate());
    const std::string file = Picture("a.png", "-size 50x40 xc:blue");
    TThumbEx thumb;
    cache.LoadThumb(thumb, file);
    cache.Close();
    Sql(cache.MainFileName(), "UPDATE PVthumbs SET Thumb = X'FFD8FFE000104A464946'");
    ASSERT_TRUE(cache.Activate());
    TThumbEx again;
    cache.LoadThumb(again, file);
    EXPECT_EQ(again.Buffer->Width(), 50);
    cache.Close();
    const std::string blob = (dir / "blob.jpg").string();
    Sql(cache.MainFileName(), "SELECT writefile('" + blob + "', Thumb) FROM PVthumbs");
    EXPECT_EQ(Output("identify -format '%wx%h' '" + blob + "'"), "50x40");  // rewritten
}

// A record whose thumbnail declares more than its thumb size, or whose data is damaged, is
// made again from the file and rewritten, not served.
TEST_F(ThumbCache, AThumbnailBeyondItsSizeOrDamagedIsMadeAgain) {
    const std::string file = Picture("a.jpg", "-size 300x200 xc:red");
    const struct {
        const char* What;
        std::function<void(std::string&)> Spoil;
    } cases[] = {
        {"declares ten times its size",
         [](std::string& jpeg) {
             const size_t sof = jpeg.find("\xFF\xC0");
             ASSERT_NE(sof, std::string::npos);
             jpeg[sof + 5] = 0x02, jpeg[sof + 6] = static_cast<char>(0x9E);  // 670 high
             jpeg[sof + 7] = 0x03, jpeg[sof + 8] = static_cast<char>(0xE8);  // 1000 wide
         }},
        {"declares the largest size a JPEG can",
         [](std::string& jpeg) {
             const size_t sof = jpeg.find("\xFF\xC0");
             ASSERT_NE(sof, std::string::npos);
             for (size_t i = 5; i < 9; ++i) jpeg[sof + i] = static_cast<char>(0xFF);
         }},
        {"damaged scan",
         [](std::string& jpeg) {
             const size_t sos = jpeg.find("\xFF\xDA");
             ASSERT_NE(sos, std::string::npos);
             for (size_t i = sos + 20; i + 2 < jpeg.size() - 2; i += 7) jpeg[i] = static_cast<char>(0xA5);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        fs::remove(cache.MainFileName());
        fs::remove(cache.DictFileName());
        ASSERT_TRUE(cache.Activate());
        TThumbEx made;
        cache.LoadThumb(made, file);
        // spoil the stored thumbnail through a connection of its own
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(cache.MainFileName().c_str(), &db), SQLITE_OK);
        sqlite3_stmt* read = nullptr;
        sqlite3_prepare_v2(db, "SELECT Thumb FROM PVthumbs", -1, &read, nullptr);
        ASSERT_EQ(sqlite3_step(read), SQLITE_ROW);
        std::string jpeg(static_cast<const char*>(sqlite3_column_blob(read, 0)), sqlite3_column_bytes(read, 0));
        sqlite3_finalize(read);
        c.Spoil(jpeg);
        sqlite3_stmt* write = nullptr;
        sqlite3_prepare_v2(db, "UPDATE PVthumbs SET Thumb = ?1", -1, &write, nullptr);
        sqlite3_bind_blob(write, 1, jpeg.data(), static_cast<int>(jpeg.size()), SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(write), SQLITE_DONE);
        sqlite3_finalize(write);
        sqlite3_close(db);

        TThumbEx again;
        cache.LoadThumb(again, file);
        EXPECT_EQ(again.Buffer->Width(), 100);
        EXPECT_EQ(again.Buffer->Height(), 67);
        cache.Close();
        const std::string blob = (dir / "blob.jpg").string();
        fs::remove(blob);
        Sql(cache.MainFileName(), "SELECT writefile('" + blob + "', Thumb) FROM PVthumbs");
        EXPECT_EQ(Output("identify -format '%wx%h' '" + blob + "' 2>&1"), "100x67");  // rewritten
    }
}

// The reduction a stored thumbnail is decoded at: the strongest of 8, 4 and 2 that leaves
// its longer side (rounded up, as libjpeg's scaled sizes are) at least the buffer size.
TEST(ThumbCacheReduction, TheStrongestThatKeepsTheBufferSize) {
    const struct {
        int32_t Width, Height, BufferSize, Reduction;
    } cases[] = {{2048, 2048, 100, 8}, {800, 10, 100, 8}, {10, 793, 100, 8}, {792, 500, 100, 4}, {397, 300, 100, 4},
                 {396, 300, 100, 2}, {199, 133, 100, 2}, {198, 133, 100, 1}, {160, 107, 100, 1}, {100, 67, 100, 1},
                 {120, 80, 120, 1}, {2048, 2048, 2048, 1}, {2048, 2048, 1024, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(CachedThumbReduction(c.Width, c.Height, c.BufferSize), c.Reduction)
            << c.Width << "x" << c.Height << " for " << c.BufferSize;
}

// A stored thumbnail is decoded reduced for the buffer size in use (libjpeg's scaled decode):
// a record of 2048 a side read for a thumb of 100 costs a picture of 256 a side, not 2048. One
// whose header declares more than its thumb size or than the cache reads (2048) is refused
// from its header, not as a damaged picture after decoding.
TEST_F(ThumbCache, AStoredThumbnailIsDecodedNoLargerThanTheBufferNeeds) {
    const std::string big = (dir / "big.jpg").string(), small = (dir / "small.jpg").string();
    RunRequired("convert -size 2048x2048 xc:gray50 pgm:- | cjpeg -arithmetic -outfile '" + big + "'");
    RunRequired("convert -size 160x107 xc:blue '" + small + "'");
    const auto bytesOf = [](const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string bigJpeg = bytesOf(big), smallJpeg = bytesOf(small);
    // The same with a frame header of 2049 x 2049: decoded, it would be a damaged picture.
    std::string beyond = bigJpeg;
    const size_t sof = beyond.find("\xFF\xC9");  // arithmetic coded
    ASSERT_NE(sof, std::string::npos);
    beyond[sof + 5] = beyond[sof + 7] = 0x08, beyond[sof + 6] = beyond[sof + 8] = 0x01;
    const struct {
        const char* What;
        const std::string* Jpeg;
        int64_t ThumbSize;
        int32_t BufferSize;
        std::string Decoded;  // or the reason it was refused
    } cases[] = {
        {"2048 for 100: an eighth", &bigJpeg, 2048, 100, "256x256"},
        {"2048 for 256: an eighth", &bigJpeg, 2048, 256, "256x256"},
        {"2048 for 257: a quarter", &bigJpeg, 2048, 257, "512x512"},
        {"2048 for 1024: a half", &bigJpeg, 2048, 1024, "1024x1024"},
        {"2048 for 2048: whole", &bigJpeg, 2048, 2048, "2048x2048"},
        {"160 for 100: whole", &smallJpeg, 160, 100, "160x107"},
        {"160 for 80: a half", &smallJpeg, 160, 80, "80x54"},
        {"above its thumb size", &smallJpeg, 159, 100, "holds no thumbnail of its size"},
        {"above what the cache reads", &beyond, 4096, 100, "holds no thumbnail of its size"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TIEBitmap picture;
        std::string why;
        if (DecodeCachedThumb(reinterpret_cast<const uint8_t*>(c.Jpeg->data()), c.Jpeg->size(), c.ThumbSize,
                              c.BufferSize, picture, why))
            EXPECT_EQ(std::to_string(picture.Width()) + "x" + std::to_string(picture.Height()), c.Decoded);
        else
            EXPECT_EQ(why, c.Decoded);
    }
}

// A record made for a larger thumb serves a smaller one as it is (kind 3: nothing written),
// decoded reduced and fitted to the buffer as a thumb made now; the one made at 160 served at
// 100 among them. A record whose thumbnail declares more than the cache reads (2048 a side) or
// more than its own thumb size is made again from the file and replaced.
TEST_F(ThumbCache, ARecordMadeForALargerThumbServesASmallerOneUnchanged) {
    const std::string file = Picture("a.jpg", "-size 300x200 xc:red");
    const std::string stored = (dir / "stored.jpg").string();
    const struct {
        const char* What;
        int ThumbSize;
        std::string Declares;  // the stored thumbnail: blue, made by ImageMagick, or grey by cjpeg
        std::string Served;    // the thumb's buffer; empty: made again from the file
    } cases[] = {
        {"made at 160", 160, "160x107", "100x67"},
        {"made at 160, standing", 160, "107x160", "67x100"},
        {"the size in use", 100, "75x100", "75x100"},
        // 209 bytes of grey, arithmetic coded by cjpeg
        {"the largest the cache reads", 2048, "2048x2048", "100x100"},
        {"one past the largest the cache reads", 4096, "2049x2049", ""},
        {"a thumbnail above its record's thumb size", 100, "101x67", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        fs::remove(cache.MainFileName());
        fs::remove(cache.DictFileName());
        ASSERT_TRUE(cache.Activate());
        TThumbEx made;
        cache.LoadThumb(made, file);
        cache.Close();
        fs::remove(stored);
        if (c.Declares.starts_with("20"))
            RunRequired("convert -size " + c.Declares + " xc:gray50 ppm:- | cjpeg -arithmetic -outfile '" + stored + "'");
        else
            RunRequired("convert -size " + c.Declares + " xc:blue '" + stored + "'");
        ASSERT_EQ(Output("identify -format '%wx%h' '" + stored + "'"), c.Declares);
        Sql(cache.MainFileName(), "UPDATE PVthumbs SET Thumb = readfile('" + stored + "'), ThumbSize = " +
                                      std::to_string(c.ThumbSize));
        const std::string before = Sql(cache.MainFileName(), "SELECT hex(Thumb), ThumbSize FROM PVthumbs");
        ASSERT_TRUE(cache.Activate());
        TThumbEx again;
        cache.LoadThumb(again, file);
        cache.Close();
        const std::string record = Sql(cache.MainFileName(), "SELECT hex(Thumb), ThumbSize FROM PVthumbs");
        const std::string buffer = std::to_string(again.Buffer->Width()) + "x" + std::to_string(again.Buffer->Height());
        const uint8_t* pixel = again.Buffer->IsEmpty() ? nullptr : again.Buffer->GetScanline(0);
        ASSERT_TRUE(pixel);
        if (!c.Served.empty()) {
            EXPECT_EQ(buffer, c.Served);
            EXPECT_EQ(std::to_string(again.BufferWidth) + "x" + std::to_string(again.BufferHeight), c.Served);
            if (c.Declares.starts_with("20"))
                EXPECT_NEAR(pixel[0], 128, 3);  // grey
            else
                EXPECT_GT(pixel[0], 200);  // blue, stored BGR
            EXPECT_EQ(record, before);  // left as it was
        } else {
            EXPECT_EQ(buffer, "100x67");
            EXPECT_GT(pixel[2], 200);  // red: the file's own picture
            const std::string blob = (dir / "blob.jpg").string();
            fs::remove(blob);
            Sql(cache.MainFileName(), "SELECT writefile('" + blob + "', Thumb) FROM PVthumbs");
            EXPECT_EQ(Sql(cache.MainFileName(), "SELECT ThumbSize FROM PVthumbs") + " " +
                          Output("identify -format '%wx%h' '" + blob + "'"),
                      "100 100x67");  // replaced by the thumbnail made now
        }
    }
}

TEST_F(ThumbCache, ActivationDecisions) {
    ASSERT_TRUE(cache.Activate());
    const std::string file = Picture("a.png", "-size 50x40 xc:blue");
    TThumbEx thumb;
    cache.LoadThumb(thumb, file);
    cache.Close();
    const std::string main = cache.MainFileName(), dict = cache.DictFileName();
    // Within 1e-6 of version 2: opened as it is.
    Sql(dict, "UPDATE PVthumbs_Dict SET DBVersion = 2.0000001");
    EXPECT_EQ(cache.CheckCacheTable(), 2);
    ASSERT_TRUE(cache.Activate());
    cache.Close();
    EXPECT_EQ(Sql(main, "SELECT count(*) FROM PVthumbs"), "1");
    // Another version: restructured, the records kept, the version brought up to date.
    Sql(dict, "UPDATE PVthumbs_Dict SET DBVersion = 2.01");
    Sql(main, "ALTER TABLE PVthumbs DROP COLUMN ExifXPComments");
    EXPECT_EQ(cache.CheckCacheTable(), 1);
    cache.Close();
    ASSERT_TRUE(cache.Activate());
    cache.Close();
    EXPECT_EQ(Sql(main, "SELECT count(*), ExifXPComments IS NULL, Picture_Width FROM PVthumbs"), "1|1|50");
    EXPECT_EQ(Sql(dict, "SELECT DBVersion FROM PVthumbs_Dict"), "2.0");
    EXPECT_NE(Sql(main, "SELECT sql FROM sqlite_master WHERE name='PVthumbs'").find("ExifXPComments TEXT"), std::string::npos);
    // Another program's table of that name: made anew, empty.
    Sql(dict, "UPDATE PVthumbs_Dict SET DBKind = 'Other DB'");
    EXPECT_EQ(cache.CheckCacheTable(), 0);
    cache.Close();
    ASSERT_TRUE(cache.Activate());
    cache.Close();
    EXPECT_EQ(Sql(main, "SELECT count(*) FROM PVthumbs"), "0");
    EXPECT_EQ(Sql(dict, "SELECT DBKind FROM PVthumbs_Dict"), "TPixovane DB");
    // A dictionary file without the table (another program's file): made anew, not taken as busy.
    cache.Close();
    Sql(dict, "DROP TABLE PVthumbs_Dict");
    EXPECT_EQ(cache.CheckCacheTable(), 0);
    cache.Close();
    // A missing dictionary file: made anew.
    fs::remove(dict);
    EXPECT_EQ(cache.CheckCacheTable(), 0);
}

TEST_F(ThumbCache, DamagedFilesAreSetAsideAndMadeAnew) {
    ASSERT_TRUE(cache.Activate());
    cache.Close();
    for (const std::string& target : {cache.DictFileName(), cache.MainFileName()}) {
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(target + suffix);
        std::ofstream(target, std::ios::binary) << std::string(4096, 'Z');
        ASSERT_TRUE(cache.Activate()) << target;
        TThumbEx thumb;
        cache.LoadThumb(thumb, Picture("a.png", "-size 50x40 xc:blue"));
        cache.Close();
        EXPECT_TRUE(fs::exists(target + ".damaged")) << target;
        EXPECT_EQ(Sql(cache.MainFileName(), "SELECT count(*) FROM PVthumbs"), "1") << target;
        fs::remove(target + ".damaged");
    }
}

TEST_F(ThumbCache, ABusyCacheLeavesTheBrowseWithoutItAndLosesNothing) {
    ASSERT_TRUE(cache.Activate());
    const std::string file = Picture("a.png", "-size 50x40 xc:blue");
    // Another instance holds the write lock for longer than the two seconds we wait.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(cache.MainFileName().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    TThumbEx thumb;
    const auto start = std::chrono::steady_clock::now();
    cache.LoadThumb(thumb, file);  // the write times out and rolls back
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900));
    EXPECT_EQ(thumb.Buffer->Width(), 50);
    // The rest of the browse goes on without the cache instead of waiting at every picture.
    EXPECT_FALSE(cache.IsOpen());
    for (const char* name : {"b.png", "c.png"}) {
        TThumbEx next;
        cache.LoadThumb(next, Picture(name, "-size 30x40 xc:green"));
        EXPECT_EQ(next.Buffer->Height(), 40);
    }
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    ASSERT_TRUE(cache.Activate());
    TThumbEx probe;
    probe.ReadFileFacts(file);
    EXPECT_EQ(cache.CacheLookup(probe).Kind, 0);
    // Two connections (two instances) write in turn.
    TThumbCache second;
    second.DBLocation = dir.string();
    ASSERT_TRUE(second.Activate());
    TThumbEx one, two;
    cache.LoadThumb(one, file);
    second.LoadThumb(two, Picture("b.png", "-size 30x40 xc:green"));
    probe.ReadFileFacts((dir / "pictures" / "b.png").string());
    EXPECT_EQ(cache.CacheLookup(probe).Kind, 3);
}

TEST_F(ThumbCache, AnUnusableFolderRunsWithoutTheCache) {
    cache.DBLocation = (dir / "no such folder").string();
    EXPECT_FALSE(cache.Activate());
    TThumbEx thumb;
    cache.LoadThumb(thumb, Picture("a.png", "-size 50x40 xc:blue"));
    EXPECT_EQ(thumb.Buffer->Width(), 50);
}

// A cache the user may not write is left as it is: no "-wal" or "-shm" files appear beside
// it, and the browse runs without it.
TEST_F(ThumbCache, AReadOnlyCacheIsLeftWithoutFilesBesideIt) {
    ASSERT_TRUE(cache.Activate());
    TThumbEx thumb;
    cache.LoadThumb(thumb, Picture("a.png", "-size 50x40 xc:blue"));
    cache.Close();
    for (const std::string& f : {cache.MainFileName(), cache.DictFileName()})
        fs::permissions(f, fs::perms::owner_read | fs::perms::group_read);
    EXPECT_FALSE(cache.Activate());
    TThumbEx again;
    cache.LoadThumb(again, Picture("a.png"));
    EXPECT_EQ(again.Buffer->Width(), 50);
    cache.Close();
    for (const std::string& f : {cache.MainFileName(), cache.DictFileName()})
        for (const char* suffix : {"-wal", "-shm"}) EXPECT_FALSE(fs::exists(f + suffix)) << f + suffix;
}

TEST_F(ThumbCache, AKillDuringAWriteLeavesAReadableCache) {
    ASSERT_TRUE(cache.Activate());
    TThumbEx thumb;
    cache.LoadThumb(thumb, Picture("a.png", "-size 50x40 xc:blue"));
    cache.Close();
    const std::string main = cache.MainFileName();
    const pid_t child = ::fork();
    if (child == 0) {
        sqlite3* db = nullptr;
        sqlite3_open(main.c_str(), &db);
        sqlite3_exec(db, "BEGIN IMMEDIATE; INSERT INTO PVthumbs(IDString, Thumb) VALUES('half', zeroblob(1000000));",
                     nullptr, nullptr, nullptr);
        ::_exit(0);  // gone without a commit
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(cache.Activate());
    TThumbEx probe;
    probe.ReadFileFacts((dir / "pictures" / "a.png").string());
    EXPECT_EQ(cache.CacheLookup(probe).Kind, 3);
    cache.Close();
    EXPECT_EQ(Sql(main, "PRAGMA quick_check"), "ok");
    EXPECT_EQ(Sql(main, "SELECT count(*) FROM PVthumbs"), "1");
}

}  // namespace
