// A program that saves a large picture over and over, as the editor's Ctrl+S does, until it is
// killed: save_until_killed <target> <source file or ""> <work folder>. It says "ready" once
// set up and "saved" after each save, so that a test can kill it part-way through one.
#include <cstdio>
#include <string>

#include "codecs/register_codecs.h"
#include "imaging/file_buffer.h"
#include "io/editor/save_picture.h"
#include "io/image_pack.h"
#include "platform/vcl_bitmap.h"

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    RegisterAllCodecs();
    StartUpImagePack();
    // The program's temporary files go to its work folder.
    TempFolderOverride = argv[3];
    TBitmap composed;
    composed.SetPixelFormat(pf24bit);
    composed.SetSize(3000, 2000);
    for (int32_t y = 0; y < composed.Height(); ++y) {
        uint8_t* row = composed.ScanLine(y);
        for (int32_t x = 0; x < composed.Width(); ++x) {
            row[3 * x] = static_cast<uint8_t>(x * 7 + y);
            row[3 * x + 1] = static_cast<uint8_t>(y * 3);
            row[3 * x + 2] = static_cast<uint8_t>((x ^ y) & 0xFF);
        }
    }
    TPictureSave save(composed, argv[2], {composed.Width(), composed.Height(), 300, 300, 92});
    std::puts("ready");
    std::fflush(stdout);
    for (;;) {
        save.Write(argv[1]);
        std::puts("saved");
        std::fflush(stdout);
    }
}
