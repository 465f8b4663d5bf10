// "Print Picture" as a whole process, on a picture read from binary PPM:
//   zt_print_picture_driver pdf|copies|preview in.ppm out
// "pdf" prints the picture at 100 % (600 ppi, so it fits a landscape A4 sheet at 600 dpi)
// with "Correct Gamma" into the PDF file out; "copies" prints "Multiple Copies" at 5 %
// without gamma into out and writes the process's peak memory in KiB to out + ".rss";
// "preview" makes the dialog's preview of the picture (bilinear, a tenth of each side)
// and writes it to out as PPM.
#include <sys/resource.h>

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bitmap_ppm.h"
#include "commands/print_layout.h"
#include "commands/window/qt_printer_device.h"
#include "effects/mypix.h"
#include "platform/arith.h"
#include "platform/vcl_bitmap.h"

namespace {

constexpr int32_t kPictureDpi = 600;

bool Print(const TBitmap& source, const std::string& pdf, double scale, bool multiple, bool gamma) {
    TQtPrinterDevice device;
    device.UsePdfFile(pdf);
    device.SetLandscape(true);
    TPrintSheet sheet;
    sheet.PanelWidth = 594;
    sheet.PanelHeight = 420;
    if (!device.GetPrinterMetrics(sheet.Metrics)) return false;
    TPrintPicture page;
    if (!PreparePrintBitmap(source, sheet, scale, kPictureDpi, kPictureDpi, multiple, gamma, page)) return false;
    const int32_t w = Round(page.Width() * scale / 100.0 * sheet.Metrics.DpiX / kPictureDpi);
    const int32_t h = Round(page.Height() * scale / 100.0 * sheet.Metrics.DpiY / kPictureDpi);
    return device.PrintPicture(TRect{0, 0, w, h}, page);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: zt_print_picture_driver pdf|copies|preview in.ppm out\n");
        return 2;
    }
    const std::string op = argv[1], out = argv[3];
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    TBitmap picture;
    if (!ReadPpm(argv[2], picture)) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    if (op == "pdf") return Print(picture, out, 100, false, true) ? 0 : 1;
    if (op == "copies") {
        if (!Print(picture, out, 5, true, false)) return 1;
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::ofstream(out + ".rss") << usage.ru_maxrss;
        return 0;
    }
    if (op == "preview") {
        Tmypix().ResizeBilinear24(picture, picture.Width() / 10, picture.Height() / 10);
        return WritePpm(picture, out) ? 0 : 1;
    }
    return 2;
}
