// The batch thread's commands beside the main thread: "Rotate 90 Right" and "Smart Flash
// Strong" run on a worker while the main thread turns and tints a picture of its own; each
// gets the result it gets alone (the engines keep no state between instances).
#include <gtest/gtest.h>

#include <thread>

#include "batch/batch_commands.h"
#include "effects/mypix.h"
#include "platform/vcl_bitmap.h"

namespace {

std::unique_ptr<TBitmap> Gradient(int32_t w, int32_t h) {
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(pf24bit);
    b->SetSize(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = b->ScanLine(y) + 3 * x;
            p[0] = static_cast<uint8_t>(x * 3), p[1] = static_cast<uint8_t>(y * 5), p[2] = static_cast<uint8_t>(x + y);
        }
    return b;
}

std::vector<uint8_t> Pixels(TBitmap& b) {
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < b.Height(); ++y) out.insert(out.end(), b.ScanLine(y), b.ScanLine(y) + b.Width() * 3);
    return out;
}

void WorkerCommands(TBitmap& b) {
    TBatchSampleStats sample;
    const TBatchParamsBGRA params;
    BatchCommandProcs(IndexOfBatchCommand("Rotate 90 Right"))(sample, b, params);
    BatchCommandProcs(IndexOfBatchCommand("Smart Flash Strong"))(sample, b, params);
}

void MainThreadWork(TBitmap& b) {
    Tmypix pix;
    pix.Rotate(b, true, 0.3, b.Width() / 2, b.Height() / 2);
    pix.TintSoftLight(0x3080F0, b, 0, 0, b.Width(), b.Height());
}

TEST(BatchThreads, WorkerCommandsAndMainThreadOperationsDoNotMeet) {
    auto aloneWorker = Gradient(180, 120), aloneMain = Gradient(150, 100);
    WorkerCommands(*aloneWorker);
    MainThreadWork(*aloneMain);
    auto worker = Gradient(180, 120), main = Gradient(150, 100);
    std::thread batch([&] { WorkerCommands(*worker); });
    MainThreadWork(*main);
    batch.join();
    EXPECT_EQ(Pixels(*worker), Pixels(*aloneWorker));
    EXPECT_EQ(Pixels(*main), Pixels(*aloneMain));
}

}  // namespace
