// The browser's file operations over a whole folder, as one process, the way the Browse
// Pictures window runs them (a browser holding a thumb for each file, a progress handler):
//   zt_file_operations_driver rotate folder
//       turns every JPEG of the folder a quarter clockwise ("Rotate Marked Files", scope 3);
//   zt_file_operations_driver convert folder destination quality
//       writes every PNG of the folder as a JPEG of that quality into destination (scope 1);
//   zt_file_operations_driver sheet folder rows columns
//       draws the contact sheets of every JPEG of the folder on A4 pages at 200 dpi, as
//       "Print Files.." hands them to the printer (here they are only drawn).
#include <QGuiApplication>
#include <QImageReader>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "browser/shell_processor.h"
#include "browser/thumb_lists.h"
#include "browser/thumbs_print_page.h"
#include "platform/vcl_bitmap.h"
#include "codecs/register_codecs.h"
#include "io/image_pack.h"

namespace fs = std::filesystem;

namespace {

class TFolderBrowser : public TShellProcessorBrowser {
public:
    TThumbLists Lists;
    TThumbLists& ThumbLists() override { return Lists; }
    TThumbEx* AddThumb(const std::string& fileName) override { return Add(fileName); }
    TThumbEx* Add(const std::string& fileName) {
        TThumbEx* thumb = Lists.NewThumb(-1);
        thumb->SetFileName(fileName);
        thumb->SetInFilter(true);
        return thumb;
    }
};

std::vector<std::string> FilesOf(const std::string& folder, const std::string& extension) {
    std::vector<std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == extension) files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string op = argc > 1 ? argv[1] : "";
    if (!((op == "rotate" && argc == 3) || ((op == "convert" || op == "sheet") && argc == 5))) {
        std::fprintf(stderr,
                     "usage: zt_file_operations_driver rotate folder\n"
                     "       zt_file_operations_driver convert folder destination quality\n"
                     "       zt_file_operations_driver sheet folder rows columns\n");
        return 2;
    }
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    RegisterAllCodecs();
    StartUpImagePack();
    TFolderBrowser browser;
    const std::vector<std::string> files = FilesOf(argv[2], op == "convert" ? ".png" : ".jpg");
    for (const std::string& file : files) {
        TThumbEx* thumb = browser.Add(file);
        thumb->SetRotationMark(0);
        // The browser's thumbnail loader knows each picture's size before a sheet is printed;
        // the sheet sizes each picture by it and loads the file when its thumbnail is too small.
        if (op == "sheet") {
            const QSize size = QImageReader(QString::fromStdString(file)).size();
            thumb->PictureWidth = size.width();
            thumb->PictureHeight = size.height();
        }
    }
    browser.Lists.ApplyFilter("*.*");
    browser.Lists.SelectAll();
    TPixovaneShellProcessor processor(&browser);
    int32_t last = -1;
    processor.OnProgress = [&](int32_t percent) {
        last = percent;
        QCoreApplication::processEvents();
    };
    std::vector<std::string> failed;
    if (op == "sheet") {
        TPixovanePrintProcessor printer(&processor);
        printer.OnProgress = processor.OnProgress;
        printer.PreparePages(std::atoi(argv[3]), std::atoi(argv[4]), 0, 2);
        int32_t pages = 0;
        const bool printed = printer.PrintPages(8.27, 11.69, [&](TBitmap& page, bool) { pages += page.Width() > 0; });
        ShutDownImagePack();
        return printed && pages == printer.PageCount() && printer.FileCount() == static_cast<int32_t>(files.size())
                   ? 0
                   : 1;
    }
    if (op == "rotate") {
        failed = processor.RotateMarkedFiles(3, 2);
    } else {
        processor.SaveParams.JPEG_QUALITY = std::atoi(argv[4]);
        failed = processor.ConvertFiles(argv[3], ".jpg", 1, 2);
    }
    for (const std::string& file : failed) std::fprintf(stderr, "failed: %s\n", file.c_str());
    ShutDownImagePack();
    return failed.empty() && !files.empty() && last == 100 ? 0 : 1;
}
