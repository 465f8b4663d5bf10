// One batch command run through its command's ExecuteScript, as a whole process, on a
// picture read from and written to binary PPM:
//   zt_batch_commands_driver resize|rotate|watermark in.ppm out.ppm
// "resize" is "Resize" at 50 %, "rotate" "Rotate 90 Right", "watermark" "Add Watermark" with
// two lines, autosize and a shadow at the bottom right.
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "batch/batch_commands.h"
#include "batch/batch_script.h"
#include "batch/watermark.h"
#include "bitmap_ppm.h"
#include "platform/vcl_bitmap.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: zt_batch_commands_driver resize|rotate|watermark in.ppm out.ppm\n");
        return 2;
    }
    const std::string op = argv[1];
    // The watermark measures and draws its text with the desktop's fonts; the other commands
    // need no application, and its start-up would be timed with them.
    int qtArgc = 1;
    std::optional<QGuiApplication> app;
    if (op == "watermark") {
        if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        app.emplace(qtArgc, argv);
    }
    TBitmap picture;
    if (!ReadPpm(argv[2], picture)) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    TBatchParamsBGRA params;
    int32_t slot = -1;
    if (op == "resize") {
        slot = IndexOfBatchCommand("Resize");
        params[0] = {int32_t{0}, int32_t{0}, 50.0};
        params[1] = {int32_t{0}};
    } else if (op == "rotate") {
        slot = IndexOfBatchCommand("Rotate 90 Right");
    } else if (op == "watermark") {
        slot = IndexOfBatchCommand("Add Watermark");
        params[0] = {std::string("Zarvo Trelvane"), std::string("2026"), int32_t{0xFFFFFF}, std::string("DejaVu Serif"),
                     int32_t{30}, int32_t{48}, int32_t{1}, int32_t{0}, int32_t{0}, int32_t{0}, int32_t{1}, int32_t{1},
                     int32_t{waBottomRight}, 2.0};
    }
    if (slot < 0) return 2;
    TBatchScriptLibrary library;
    FillBatchLibrary(library);
    TBatchScript& script = *library.Scripts.at(static_cast<size_t>(slot));
    script.SetParams(params);
    script.SetBitmap(&picture);
    try {
        script.ExecuteScript();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return WritePpm(picture, argv[3]) ? 0 : 1;
}
