// Rendering a web album: the pictures and thumbnails of 50 photo-like 6000 x 4000 JPEGs
// (screen size 2, thumbnails of 150, vertical, no memo: pictures of 762 x 508, thumbnails of
// 150 x 100), paired with "vips resize --kernel lanczos3" run twice per photo to the same two
// sizes. ZT_WEBALBUM_BENCH_PHOTOS sets another number of photos. Reported beside it: writing
// the pages and scripts of such an album, and loading a project of 10,000 and 20,000 pictures
// whose descriptions each get a name of their own (the time grows with the number, not its
// square).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include "bench_support.h"
#include "codecs/register_codecs.h"
#include "imaging/ie_bitmap.h"
#include "io/image_pack.h"
#include "io/imvora_io.h"
#include "paired_bench.h"
#include "webalbum/album_builder.h"
#include "webalbum/album_pages.h"
#include "webalbum/album_render.h"
#include "webalbum/web_wizard.h"

namespace fs = std::filesystem;

namespace {

int PhotoCount() {
    const char* n = std::getenv("ZT_WEBALBUM_BENCH_PHOTOS");
    return n && std::atoi(n) > 0 ? std::atoi(n) : 50;
}

// The photos (one picture saved under every name) and a project of them.
const TWebProject& Project() {
    static std::once_flag made;
    static TWebProject project;
    std::call_once(made, [] {
        RegisterAllCodecs();
        StartUpImagePack();
        const std::string folder = BenchFolder() + "/webalbum_src/";
        fs::create_directories(folder);
        const std::string first = folder + "photo_0.jpg";
        if (!fs::exists(first)) {
            TImvoraIO io;
            io.IEBitmap()->Assign(MakePhotoLikePicture(6000, 4000).get());
            io.SaveToFile(first);
        }
        for (int i = 0; i < PhotoCount(); ++i) {
            const std::string name = "photo_" + std::to_string(i) + ".jpg";
            if (!fs::exists(folder + name)) fs::copy_file(first, folder + name);
            TWebPicItem p;
            p.SourceName = p.ThumbSourceName = name;
            p.SourcePath = p.ThumbSourcePath = folder + name;
            p.Title = name;
            project.Pictures.push_back(p);
        }
        project.Settings.OutputFolder = BenchFolder() + "/webalbum_out/";
        project.Settings.AlbumTitle = "Bench";
        project.Settings.AlbumFolder = project.Settings.OutputFolder + "Bench/";
        for (const char* sub : {"pictures", "thumbnails", "script", "memos", "other"})
            fs::create_directories(project.Settings.AlbumFolder + sub);
    });
    return project;
}

double RenderAlbum() {
    TWebProject project = Project();
    TWebPicList work;
    TWebAlbumGenerator generator(project, {});
    generator.BuildWorkList(work);
    const TWebAlbumCallbacks none;
    TWebAlbumRenderer renderer(project, none, "");
    const auto start = std::chrono::steady_clock::now();
    renderer.RenderPictures(work);
    renderer.RenderThumbnails(work);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return renderer.SaveErrors.empty() && renderer.MissingSources.empty() ? seconds : -1;
}

double VipsAlbum() {
    const TWebProject& project = Project();
    const std::string out = BenchFolder() + "/webalbum_vips_";
    std::string script;
    for (const TWebPicItem& p : project.Pictures) {
        script += "vips resize '" + p.SourcePath + "' '" + out + "picture.jpg[Q=86]' 0.127 --kernel lanczos3 && ";
        script += "vips resize '" + p.SourcePath + "' '" + out + "thumb.jpg[Q=90]' 0.025 --kernel lanczos3 && ";
    }
    return RunSeconds(script + "true");
}

void BM_WebAlbumRenderVsVipsResize(benchmark::State& state) {
    if (!HaveProgram("vips --version")) {
        state.SkipWithError("vips is missing (libvips-tools)");
        return;
    }
    Project();
    RunPaired(state, RenderAlbum, VipsAlbum, "vips");
}
BENCHMARK(BM_WebAlbumRenderVsVipsResize)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_WebAlbumPagesAndScripts(benchmark::State& state) {
    TWebProject project = Project();
    TWebPicList work;
    TWebAudioList audio;
    TWebAlbumGenerator generator(project, {});
    generator.BuildWorkList(work);
    const TWebAlbumPages pages{project, work, audio, BenchFolder() + "/"};
    for (auto _ : state) {
        pages.WriteIndexPage();
        pages.WriteMenuPage();
        pages.WritePresentationPage();
        pages.WritePicDataScript();
        pages.WriteAudioScript();
        pages.WriteStyleSheet();
        for (size_t i = 0; i < work.size(); ++i) {
            pages.WriteOriginalPage(project.Settings.AlbumFolder + "pictures/" + std::to_string(i) + ".htm",
                                    work[i].PictureName, i);
            pages.WriteEmptyMemoPage(project.Settings.AlbumFolder + "memos/" + std::to_string(i) + ".htm", i);
        }
        pages.WriteMemoFrame(project.Settings.AlbumFolder + "memoframe.htm");
    }
}
BENCHMARK(BM_WebAlbumPagesAndScripts)->Unit(benchmark::kMillisecond);

// A project of count pictures whose descriptions lie in a work folder of another session:
// loading gives each a description name in this session's work folder.
std::string LargeProjectFile(int count) {
    const std::string file = BenchFolder() + "/webalbum_load_" + std::to_string(count) + ".wpf";
    if (fs::exists(file)) return file;
    TWebProject project;
    project.Settings.OutputFolder = BenchFolder() + "/webalbum_out/";
    project.Settings.AlbumTitle = "Large";
    for (int i = 0; i < count; ++i) {
        TWebPicItem p;
        const std::string folder = "/home/someone/Pictures/2023/Holiday " + std::to_string(i / 500) + "/";
        p.SourceName = p.ThumbSourceName = "IMG_" + std::to_string(i) + ".jpg";
        p.SourcePath = p.ThumbSourcePath = folder + p.SourceName;
        p.SourceFolder = folder;
        p.MemoPath = "/tmp/an old work folder/IMG_" + std::to_string(i) + ".txt";
        p.Title = "By the lake " + std::to_string(i);
        project.Pictures.push_back(p);
    }
    project.SaveProject(file);
    return file;
}

void BM_WebProjectLoad(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string file = LargeProjectFile(count);
    const std::string work = BenchFolder() + "/webalbum_work/";
    fs::create_directories(work);
    for (auto _ : state) {
        TWebWizard wizard;
        wizard.TempFolder = work;
        std::vector<std::string> notes;
        if (!wizard.LoadProject(file, notes) || wizard.Project.Pictures.size() != static_cast<size_t>(count)) {
            state.SkipWithError("the project did not load");
            return;
        }
        benchmark::DoNotOptimize(wizard.Project.Pictures.back().MemoPath);
    }
    state.SetComplexityN(count);
}
BENCHMARK(BM_WebProjectLoad)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace
