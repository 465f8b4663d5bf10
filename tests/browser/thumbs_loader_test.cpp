// The loader thread against a browser without a window: the merge of a folder into the
// thumbs, production order (on-screen first, redirected by scrolling), the cache steps (a
// second visit decodes nothing; a changed or vanished file loses its record, checked with
// the sqlite3 tool), bad files, and the thumbs being sorted, resized or deleted while their
// thumbnails are made.
#include "browser/thumbs_loader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "browser/thumb_cache.h"
#include "browser/thumb_lists.h"
#include "imaging/ie_bitmap.h"
#include "tests/test_tools.h"

namespace fs = std::filesystem;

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

class Host : public TThumbsLoaderHost {
public:
    TThumbLists lists;
    std::string filter = "*.*";
    TPVSortType sort = stNameA;
    int32_t first = 0;
    TThumbLists& ThumbLists() override { return lists; }
    void ConfigureTemplate() override {}
    std::string ThumbFilter() const override { return filter; }
    void SortAndFilter() override {
        lists.SortThumbs(sort);
        lists.ApplyFilter(filter);
    }
    int32_t FirstShown() const override { return first; }
};

class ThumbsLoader : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("zt_loader_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "pictures");
        fs::create_directories(dir / "cache");
        cache.Active = false;
        cache.Location = (dir / "cache").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    // Picture i is (40 + 10 i) x 30, so every thumb tells which file it was made from.
    std::string Picture(int i, const std::string& ext = ".jpg") {
        char name[32];
        std::snprintf(name, sizeof name, "p%02d%s", i, ext.c_str());
        const std::string file = (dir / "pictures" / name).string();
        zt_test::RunRequired("convert -size " + std::to_string(40 + 10 * i) + "x30 xc:red '" + file + "'");
        return file;
    }
    std::string Folder() const { return (dir / "pictures").string(); }

    std::unique_ptr<TThumbsLoader> Make(bool refresh = false) {
        auto loader = std::make_unique<TThumbsLoader>(host, cache);
        loader->RefreshMode = refresh;
        if (!refresh) loader->Folder = Folder();
        loader->OnFinishedLoading = [this](TThumbsLoader*) { ++finished; };
        loader->OnScanDone = [this](TThumbsLoader*) { ++scans; };
        loader->OnThumbReady = [this](TThumbsLoader* l) { made.push_back(l->FinishedThumb()->ShortName); };
        return loader;
    }
    void Run(TThumbsLoader& loader) {
        loader.Start();
        ASSERT_TRUE(loader.WaitFor(60000));
        EXPECT_FALSE(loader.Running());
    }
    std::string Sql(const std::string& sql) {
        return Output("sqlite3 '" + (dir / "cache" / "PVthumbs.db").string() + "' \"" + sql + "\"");
    }
    // Each thumb's picture width against its file's: a thumb never shows another file.
    void ExpectThumbsShowTheirFiles() {
        for (const auto& t : host.lists.AllThumbs) {
            const int i = std::stoi(t->ShortName.substr(1, 2));
            EXPECT_EQ(t->PictureWidth, 40 + 10 * i) << t->ShortName;
        }
    }

    fs::path dir;
    Host host;
    TThumbsCacheSetup cache;
    int finished = 0, scans = 0;
    std::vector<std::string> made;
};

TEST_F(ThumbsLoader, BrowseMakesEveryThumbAndGoesOnPastBadFiles) {
    for (int i = 0; i < 4; ++i) Picture(i);
    std::ofstream(dir / "pictures" / "p10.jpg") << "not a picture";
    std::ofstream(dir / "pictures" / "p11.png");  // empty
    std::ofstream(dir / "pictures" / "notes.txt") << "no picture extension";
    auto loader = Make();
    Run(*loader);
    ASSERT_EQ(host.lists.GetThumbCount(), 6);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(scans, 1);
    for (int i = 0; i < 6; ++i) {
        const TThumbEx& t = *host.lists.GetThumb(i);
        EXPECT_TRUE(t.Loaded) << t.ShortName;
        // The bad files keep an empty picture; the files after them still get theirs.
        EXPECT_EQ(t.Buffer->IsEmpty(), i >= 4) << t.ShortName;
    }
    EXPECT_EQ(host.lists.BrowsedFolders, (std::vector<std::string>{Folder() + "/"}));
    EXPECT_EQ(host.lists.CheckedThumbs.size(), 6u);
}

TEST_F(ThumbsLoader, EmptyOrMissingFolderEndsWithoutTheEndNotifications) {
    std::ofstream(dir / "pictures" / "notes.txt") << "x";
    auto loader = Make();
    Run(*loader);
    EXPECT_EQ(scans, 1);
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(host.lists.GetThumbCount(), 0);
    auto missing = Make();
    missing->Folder = (dir / "gone").string();
    Run(*missing);
    EXPECT_EQ(finished, 0);
    EXPECT_TRUE(host.lists.BrowsedFolders.size() == 1);  // only the folder that had entries
}

TEST_F(ThumbsLoader, SameFolderTwiceKeepsEveryFileOnce) {
    for (int i = 0; i < 3; ++i) Picture(i);
    auto first = Make();
    Run(*first);
    made.clear();
    auto second = Make();
    Run(*second);
    EXPECT_EQ(host.lists.AllThumbs.size(), 3u);
    EXPECT_TRUE(made.empty());  // known files are found by name and date and left alone
}

TEST_F(ThumbsLoader, FilterOfTheScanOnlyTakesMatchingFiles) {
    Picture(0);
    Picture(1, ".png");
    host.filter = "*.JPG";
    auto loader = Make();
    Run(*loader);
    ASSERT_EQ(host.lists.AllThumbs.size(), 1u);
    EXPECT_EQ(host.lists.AllThumbs[0]->ShortName, "p00.jpg");
}

TEST_F(ThumbsLoader, FileListKeepsFilesExpandsNothingElse) {
    const std::string a = Picture(0), b = Picture(1);
    auto loader = Make();
    loader->Folder.clear();
    const std::vector<std::string> list{b, (dir / "missing.jpg").string(), a};
    loader->SetFileList(&list);
    Run(*loader);
    ASSERT_EQ(host.lists.AllThumbs.size(), 2u);
    ExpectThumbsShowTheirFiles();
}

TEST_F(ThumbsLoader, SecondVisitWithTheCacheDecodesNothing) {
    cache.Active = true;
    const std::string file = Picture(3);
    Picture(4);
    auto first = Make();
    Run(*first);
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM PVthumbs"), "2");
    // Same size and time, content no decoder reads: only the cache can give its thumbnail.
    const auto time = fs::last_write_time(file);
    const auto size = fs::file_size(file);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(size, 'x');
    fs::last_write_time(file, time);
    host.lists.Clear(true);
    auto second = Make();
    Run(*second);
    ASSERT_EQ(host.lists.AllThumbs.size(), 2u);
    EXPECT_FALSE(host.lists.FindThumb(file)->Buffer->IsEmpty());
    ExpectThumbsShowTheirFiles();
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM PVthumbs"), "2");
}

// A cache whose records were each made at thumb size 2048 (a 209-byte JPEG of 2048 x 2048
// grey): every thumb is served from its record, reduced and fitted to the thumb size in use,
// and the records stay as they were.
TEST_F(ThumbsLoader, RecordsMadeAtTheLargestThumbSizeServeThumbsFittedToTheSizeInUse) {
    cache.Active = true;
    for (int i = 0; i < 6; ++i) Picture(i);
    Picture(9, ".png");
    auto first = Make();
    Run(*first);
    const std::string large = (dir / "large.jpg").string();
    zt_test::RunRequired("convert -size 2048x2048 xc:gray50 ppm:- | cjpeg -arithmetic -outfile '" + large + "'");
    ASSERT_EQ(Output("identify -format '%wx%h %b' '" + large + "'"), "2048x2048 209B");
    Sql("UPDATE PVthumbs SET Thumb = readfile('" + large + "'), ThumbSize = 2048");
    for (int visit = 0; visit < 2; ++visit) {
        SCOPED_TRACE(visit);
        host.lists.Clear(true);
        auto again = Make();
        Run(*again);
        ASSERT_EQ(host.lists.AllThumbs.size(), 7u);
        ExpectThumbsShowTheirFiles();
        for (const auto& t : host.lists.AllThumbs) {
            EXPECT_EQ(t->Buffer->Width(), 100) << t->ShortName;
            EXPECT_EQ(t->Buffer->Height(), 100) << t->ShortName;
        }
        EXPECT_EQ(Sql("SELECT COUNT(*) FROM PVthumbs WHERE ThumbSize = 2048 AND Thumb = readfile('" + large + "')"),
                  "7");
    }
}

TEST_F(ThumbsLoader, RefreshRenewsChangedFilesAndDropsVanishedOnes) {
    cache.Active = true;
    const std::string changed = Picture(1), vanished = Picture(2);
    Picture(3);
    auto first = Make();
    Run(*first);
    const std::string oldKey = host.lists.FindThumb(changed)->IDString;
    const std::string goneKey = host.lists.FindThumb(vanished)->IDString;
    ASSERT_EQ(Sql("SELECT COUNT(*) FROM PVthumbs WHERE IDString='" + oldKey + "'"), "1");
    zt_test::RunRequired("touch -d '2001-02-03 04:05:06' '" + changed + "'");
    fs::remove(vanished);
    made.clear();
    auto refresh = Make(true);
    Run(*refresh);
    EXPECT_EQ(host.lists.AllThumbs.size(), 2u);
    EXPECT_EQ(host.lists.FindThumb(vanished), nullptr);
    EXPECT_EQ(made, (std::vector<std::string>{"p01.jpg"}));
    const std::string newKey = host.lists.FindThumb(changed)->IDString;
    EXPECT_NE(newKey, oldKey);
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM PVthumbs WHERE IDString='" + oldKey + "'"), "0");
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM PVthumbs WHERE IDString='" + goneKey + "'"), "0");
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM PVthumbs WHERE IDString='" + newKey + "'"), "1");
}

TEST_F(ThumbsLoader, ScrollingRedirectsProductionToWhatIsShown) {
    for (int i = 0; i < 10; ++i) Picture(i);
    auto loader = Make();
    loader->OnBeforeThumb = [this](TThumbsLoader*) { host.first = 6; };
    Run(*loader);
    EXPECT_EQ(made, (std::vector<std::string>{"p00.jpg", "p06.jpg", "p07.jpg", "p08.jpg", "p09.jpg", "p01.jpg",
                                              "p02.jpg", "p03.jpg", "p04.jpg", "p05.jpg"}));
}

TEST_F(ThumbsLoader, ThumbsTakeASizeChangedWhileLoading) {
    for (int i = 0; i < 4; ++i) Picture(i);
    auto loader = Make();
    bool once = false;
    loader->OnBeforeThumb = [&](TThumbsLoader*) {
        if (once) return;
        once = true;
        for (auto& t : host.lists.AllThumbs) t->ChangeThumbSize(60);
    };
    Run(*loader);
    for (const auto& t : host.lists.AllThumbs) EXPECT_EQ(t->ThumbSize, 60) << t->ShortName;
}

TEST_F(ThumbsLoader, SortOrDeleteWhileLoadingNeverMixesThumbs) {
    for (int i = 0; i < 6; ++i) Picture(i);
    auto loader = Make();
    int calls = 0;
    loader->OnBeforeThumb = [&](TThumbsLoader*) {
        ++calls;
        if (calls == 1) {
            // The thumb being made moves to the end and another one goes.
            host.lists.SortThumbs(stNameD);
            host.lists.ApplyFilter("*.*");
            host.lists.DeleteThumbAt(2);
            host.lists.SelectThumb(0);
        } else if (calls == 3) {
            host.lists.DeleteThumb(host.lists.GetThumb(host.lists.GetThumbCount() - 1));
        }
    };
    Run(*loader);
    EXPECT_EQ(host.lists.AllThumbs.size(), 4u);
    for (const auto& t : host.lists.AllThumbs) EXPECT_TRUE(t->Loaded);
    ExpectThumbsShowTheirFiles();
    // The states the user changed meanwhile stay.
    EXPECT_EQ(host.lists.SelectedThumbs.size(), 1u);
    EXPECT_TRUE(host.lists.GetThumb(0)->Selected);
}

TEST_F(ThumbsLoader, ThumbDraggedWhileItsThumbnailIsMadeStillGetsOne) {
    for (int i = 0; i < 4; ++i) Picture(i);
    auto loader = Make();
    bool once = false;
    loader->OnBeforeThumb = [&](TThumbsLoader*) {
        if (once) return;
        once = true;
        TThumbEx* busy = const_cast<TThumbEx*>(host.lists.InProduction);
        ASSERT_NE(busy, nullptr);
        busy->SetSelected(true);
        host.lists.MoveSelectedThumbs(host.lists.GetThumbCount(), false);
    };
    Run(*loader);
    ASSERT_EQ(host.lists.AllThumbs.size(), 4u);
    for (const auto& t : host.lists.AllThumbs) EXPECT_FALSE(t->Buffer->IsEmpty()) << t->ShortName;
    ExpectThumbsShowTheirFiles();
}

// The files ahead are read on other cores from copies of their thumbs: each thumb must end as
// its own load makes it (picture, facts, turn and mark), and a thumb the user changed after
// its copy was taken must be made from its new state.
TEST_F(ThumbsLoader, ThumbsReadAheadEndAsTheirOwnLoadMakesThem) {
    for (int i = 0; i < 9; ++i) Picture(i, i == 3 ? ".png" : ".jpg");
    zt_test::RunRequired("exiftool -q -overwrite_original -n -Orientation=6 '" + (dir / "pictures" / "p05.jpg").string() + "'");
    std::ofstream(dir / "pictures" / "p09.jpg") << "not a picture";
    host.lists.Template.SetOptions(thoRotateButtons);
    auto loader = Make();
    bool once = false;
    loader->OnBeforeThumb = [&](TThumbsLoader*) {
        if (once) return;
        once = true;
        // The first thumb is under way; the others were copied for reading ahead.
        for (auto& t : host.lists.AllThumbs)
            if (!t->Loaded) t->ChangeBufferSize(20);
    };
    Run(*loader);
    ASSERT_EQ(made.size(), 10u);
    for (const auto& t : host.lists.AllThumbs) {
        SCOPED_TRACE(t->ShortName);
        TThumbEx own;
        own.Assign(*t);
        own.Buffer->Allocate(0, 0, ie24RGB);
        own.SetRotationMark(1);
        try {
            own.LoadFromFile(t->FileName);
        } catch (const std::exception&) {
            EXPECT_EQ(t->ShortName, "p09.jpg");
        }
        EXPECT_EQ(t->BufferSize, t->ShortName == made.front() ? 100 : 20);
        EXPECT_EQ(t->Buffer->Width(), own.Buffer->Width());
        EXPECT_EQ(t->Buffer->Height(), own.Buffer->Height());
        for (int32_t y = 0; y < own.Buffer->Height(); ++y)
            ASSERT_EQ(std::memcmp(t->Buffer->GetScanline(y), own.Buffer->GetScanline(y),
                                  static_cast<size_t>(own.Buffer->Width()) * 3), 0) << y;
        EXPECT_EQ(t->PictureWidth, own.PictureWidth);
        EXPECT_EQ(t->PictureHeight, own.PictureHeight);
        EXPECT_EQ(t->Orientation, own.Orientation);
        EXPECT_EQ(t->RotationMark, own.RotationMark);
        EXPECT_EQ(t->IDString, own.IDString);
    }
    for (const auto& t : host.lists.AllThumbs) {
        if (t->ShortName != "p05.jpg") continue;
        EXPECT_EQ(t->Orientation, 6);
        EXPECT_EQ(t->RotationMark, 0);
    }
}

// Each thumb is begun, made and shown before the next one is begun, the last one included,
// with the cache as without it; a stop asked when a thumb is shown begins no other.
TEST_F(ThumbsLoader, EachThumbIsShownBeforeTheNextIsBegunAndAStopWhenOneIsShownEndsThere) {
    for (int i = 0; i < 5; ++i) Picture(i);
    for (const bool cached : {false, true, true}) {
        SCOPED_TRACE(cached);
        cache.Active = cached;
        host.lists.Clear(true);
        made.clear();
        std::vector<std::string> events;
        auto loader = Make();
        loader->OnBeforeThumb = [&](TThumbsLoader*) { events.push_back("begin"); };
        loader->OnThumbReady = [&](TThumbsLoader* l) { events.push_back(l->FinishedThumb()->ShortName); };
        Run(*loader);
        EXPECT_EQ(events, (std::vector<std::string>{"begin", "p00.jpg", "begin", "p01.jpg", "begin", "p02.jpg", "begin",
                                                    "p03.jpg", "begin", "p04.jpg"}));
    }
    host.lists.Clear(true);
    auto loader = Make();
    loader->OnThumbReady = [&](TThumbsLoader* l) {
        made.push_back(l->FinishedThumb()->ShortName);
        l->Terminate();
    };
    const int before = finished;
    Run(*loader);
    EXPECT_EQ(made, (std::vector<std::string>{"p00.jpg"}));
    EXPECT_EQ(finished, before + 1);
    EXPECT_EQ(std::count_if(host.lists.AllThumbs.begin(), host.lists.AllThumbs.end(),
                            [](const std::unique_ptr<TThumbEx>& t) { return t->Loaded; }),
              1);
}

TEST_F(ThumbsLoader, StopWhileLoadingEndsPromptly) {
    for (int i = 0; i < 8; ++i) Picture(i);
    auto loader = Make();
    loader->OnBeforeThumb = [&](TThumbsLoader* l) { l->Terminate(); };
    Run(*loader);
    EXPECT_EQ(made.size(), 1u);  // the thumb under way is finished first
    EXPECT_EQ(finished, 1);
}

}  // namespace
