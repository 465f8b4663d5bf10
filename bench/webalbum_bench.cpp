// Rendering a web album: the pictures and thumbnails of 50 photo-like 6000 x 4000 JPEGs
// (screen size 2, thumbnails of 150, vertical, no memo: pictures of 762 x 508, thumbnails of
// 150 x 100), paired with "vips resize --kernel lanczos3" run twice per photo to the same two
// sizes. ZT_WEBALBUM_BENCH_PHOTOS sets another number of photos. Reported beside it: writing
// the pages and scripts of such an album.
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

}  // namespace
