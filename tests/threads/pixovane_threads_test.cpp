// The thumbnail browser control used while its loader thread makes thumbnails: the main
// thread scrolls (bar, wheel, keys), sorts, filters, selects, drags, deletes, changes the
// thumb size, stops, browses again, refreshes and finally destroys the control with the
// loader at work. Run under ThreadSanitizer: the control may touch its lists and thumbs only
// on the main thread, and the worker only its own copy and the cache.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <filesystem>
#include <fstream>
#include <memory>

#include "browser/window/pixovane.h"
#include "io/image_pack.h"
#include "platform/messages.h"
#include "tests/test_tools.h"

namespace fs = std::filesystem;

namespace {

// One thing a user does to the control; the loader keeps running meanwhile.
void UseTheControl(TPixovane& view, int step) {
    const int32_t count = view.GetThumbCount();
    const auto centre = [&](int32_t index) { return view.ItemScreenRect(index).center(); };
    switch (step % 9) {
    case 0: view.ScrollBar()->setValue((view.ScrollBar()->value() + 2) % (view.ScrollBar()->maximum() + 1)); break;
    case 1: {
        QWheelEvent wheel(QPointF(20, 20), view.mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&view, &wheel);
        break;
    }
    case 2: QTest::keyClick(&view, step % 2 ? Qt::Key_Down : Qt::Key_Up); break;
    case 3: view.SetSortType(step % 4 ? stNameD : stSizeA); break;
    case 4: view.SetFilter(step % 5 ? "*.jpg" : "*.*"); break;
    case 5:
        if (count > 2) QTest::mouseClick(&view, Qt::LeftButton, Qt::ShiftModifier, centre(count > 3 ? 1 : 0));
        break;
    case 6:
        if (count > 4) {
            // A drag of the selection, with Ctrl every other time (a copy).
            const Qt::KeyboardModifiers keys = step % 2 ? Qt::ControlModifier : Qt::NoModifier;
            view.GotoThumbIndex(0, false);
            QTest::mousePress(&view, Qt::LeftButton, keys, centre(1));
            QMouseEvent move(QEvent::MouseMove, QPointF(centre(1) + QPoint(20, 10)),
                             view.mapToGlobal(QPointF(centre(1))), Qt::NoButton, Qt::LeftButton, keys);
            QCoreApplication::sendEvent(&view, &move);
            QTest::mouseRelease(&view, Qt::LeftButton, keys, view.ItemScreenRect(0).topLeft() + QPoint(3, 10));
        }
        break;
    case 7:
        if (!view.Lists().AllThumbs.empty())
            view.DeleteThumbAt(static_cast<int32_t>(view.Lists().AllThumbs.size()) / 2);
        break;
    default: view.SetThumbSize(40 + step % 30); break;
    }
}

// Serves the loader's calls and uses the control between them, for some steps or until the
// loader is done.
int UseWhileLoading(TPixovane& view, int steps) {
    int done = 0;
    for (; done < steps; ++done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const TThumbsLoader* loader = view.Loader();
        if (!loader || loader->Finished()) break;
        UseTheControl(view, done);
    }
    return done;
}

TEST(PixovaneThreads, TheControlIsUsedWhileItsLoaderMakesThumbs) {
    int argc = 1;
    char name[] = "zt_browser_window_thread_tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    StartUpImagePack();
    const fs::path dir = fs::temp_directory_path() / ("zt_pixovane_threads_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "pictures");
    fs::create_directories(dir / "cache");
    const std::string pictures = (dir / "pictures").string();
    zt_test::RunRequired("cd '" + pictures +
                         "' && for i in $(seq 10 39); do convert -size $((300 + i))x200 gradient:red-blue p$i.jpg; "
                         "done && convert -size 64x48 xc:green q.png");
    std::ofstream(dir / "pictures" / "broken.jpg") << "\xFF\xD8 not a picture";
    {
        auto view = std::make_unique<TPixovane>();
        view->resize(260, 180);
        view->SetThumbSize(50);
        view->SetEnable_MoveThumbs(true);
        view->SetMultiSelect(true);
        view->SetShowCaptions(true);
        view->SetDBLocation((dir / "cache").string());
        view->SetDBActive(true);
        view->show();

        view->BrowseFolder(pictures);
        EXPECT_GT(UseWhileLoading(*view, 60), 0);
        view->StopLoading();
        EXPECT_FALSE(view->Loading());
        view->BrowseFolder(pictures);  // the same folder again, its thumbs kept
        UseWhileLoading(*view, 60);
        // Newer dates and a vanished file: the refresh, which replaces the running loader,
        // makes those thumbs and their cache records anew and drops the vanished one.
        zt_test::RunRequired("cd '" + pictures + "' && touch -d '2030-01-02 03:04:05' p1*.jpg && rm p39.jpg");
        view->RefreshThumbs();
        UseWhileLoading(*view, 30);
        // A replaced loader ends with its own end steps: wait for the refresh's one.
        ASSERT_TRUE(WaitOnMainThread([&] { return view->Loader()->Finished(); }, 120000));
        EXPECT_FALSE(view->Loading());
        for (int32_t i = 0; i < view->GetThumbCount(); ++i) EXPECT_TRUE(view->GetThumb(i)->Loaded) << i;

        // Destroyed while its loader is making a thumbnail.
        view->ClearThumbs(true);
        view->BrowseFolder(pictures);
        int made = 0;
        view->Loader()->OnBeforeThumb = [&](TThumbsLoader*) { ++made; };
        ASSERT_TRUE(WaitOnMainThread([&] { return made >= 3; }, 60000));
        UseTheControl(*view, 3);
        view.reset();
    }
    ShutDownImagePack();
    fs::remove_all(dir);
}

}  // namespace
