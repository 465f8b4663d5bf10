// The thumbnail loader beside a main thread that works on the same thumbs: while thumbnails
// are made (from the files and through the cache), the main thread scrolls, sorts, filters,
// drags, deletes, stops, browses again and finally destroys everything. Run under
// ThreadSanitizer: every touch of the shared lists must happen inside the loader's
// synchronized calls.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QGuiApplication>
#include <filesystem>
#include <memory>

#include "browser/thumb_lists.h"
#include "browser/thumbs_loader.h"
#include "io/image_pack.h"
#include "platform/messages.h"
#include "tests/test_tools.h"

namespace fs = std::filesystem;

namespace {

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

TEST(BrowserThreads, MainThreadChangesTheThumbsWhileTheyAreMade) {
    int argc = 1;
    char name[] = "zt_browser_thread_tests";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    StartUpImagePack();
    const fs::path dir = fs::temp_directory_path() / ("zt_browser_threads_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "pictures");
    fs::create_directories(dir / "cache");
    zt_test::RunRequired("cd '" + (dir / "pictures").string() +
                         "' && for i in $(seq 10 39); do convert -size $((200 + i))x150 gradient:red-blue p$i.jpg; "
                         "done && convert -size 64x48 xc:green q.png");
    {
        Host host;
        TThumbsCacheSetup cache;
        cache.Active = true;
        cache.Location = (dir / "cache").string();
        std::unique_ptr<TThumbsLoader> loader;
        int steps = 0;
        const auto browse = [&](bool refresh) {
            if (loader) {
                loader->Terminate();
                if (loader->Started()) loader->WaitFor();
            }
            loader = std::make_unique<TThumbsLoader>(host, cache);
            loader->RefreshMode = refresh;
            if (!refresh) loader->Folder = (dir / "pictures").string();
            // The main thread's work, done between the thumbnails the worker makes.
            loader->OnBeforeThumb = [&](TThumbsLoader*) {
                ++steps;
                switch (steps % 6) {
                case 0: host.first = (host.first + 7) % std::max(1, host.lists.GetThumbCount()); break;
                case 1: host.lists.SortThumbs(steps % 4 ? stNameD : stSizeA), host.lists.ApplyFilter("*.*"); break;
                case 2: host.lists.ApplyFilter(steps % 5 ? "*.jpg" : "*.*"); break;
                case 3:
                    host.lists.ClearSelection();
                    host.lists.SelectThumb(1);
                    host.lists.SelectThumb(3);
                    host.lists.MoveSelectedThumbs(0, steps % 2 == 0);
                    break;
                case 4: host.lists.DeleteThumbAt(static_cast<int32_t>(host.lists.AllThumbs.size()) / 2); break;
                default: host.lists.AllThumbs.front()->ChangeThumbSize(60 + steps % 40); break;
                }
            };
            loader->Start();
        };
        browse(false);
        ASSERT_TRUE(WaitOnMainThread([&] { return steps >= 8; }, 60000));
        loader->Terminate();  // stopped while loading
        loader->WaitFor();
        EXPECT_FALSE(loader->Running());
        browse(false);  // the same folder again
        ASSERT_TRUE(WaitOnMainThread([&] { return steps >= 20; }, 60000));
        browse(true);   // a refresh replaces a running loader
        ASSERT_TRUE(WaitOnMainThread([&] { return loader->Finished(); }, 120000));
        for (const auto& t : host.lists.AllThumbs) EXPECT_TRUE(t->Loaded) << t->FileName;
        browse(false);
        // Destroyed while at work: the loader first, then the lists it was filling.
        loader.reset();
    }
    ShutDownImagePack();
    fs::remove_all(dir);
}

}  // namespace
