// Process > "Add Watermark" in the editor as the program starts it: the item opens "Watermark
// Options", Ok draws the mark with the file's name onto the picture, and Undo takes it away.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "batch/window/watermark_dialog.h"
#include "editing/undo_ring.h"
#include "scripted_dialogs.h"
#include "shell/editor_state.h"
#include "shell/main_window.h"
#include "started_window.h"
#include "test_bitmaps.h"
#include "user_folders.h"
#include "window_snapshot.h"
#include "editing/window/editing_area.h"
#include "shell/projects_area.h"

namespace {

TEST(AddWatermarkCommand, MarksThePictureWithTheFileNameAndUndoTakesItAway) {
    // The marked picture goes where a person can look at it after the test.
    const std::string review = (std::filesystem::temp_directory_path() / "zt_add_watermark_window.png").string();
    TTestUserFolders folders;
    TScriptedDialogs dialogs;
    auto window = StartProgramTestWindow();
    window->resize(1000, 700);
    QAction* item = window->findChild<QAction*>("AddWatermark1");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), "Add Watermark");
    EXPECT_TRUE(item->isEnabled()) << "the program's start-up hands the watermark options over";

    TBitmap picture;
    picture.SetPixelFormat(pf24bit);
    picture.SetSize(480, 320);
    for (int32_t y = 0; y < 320; ++y)
        for (int32_t x = 0; x < 480; ++x) {
            uint8_t* p = picture.ScanLine(y) + 3 * x;
            p[0] = static_cast<uint8_t>(40 + y / 3), p[1] = static_cast<uint8_t>(60 + x / 4), p[2] = 90;
        }
    window->ProjectsArea().NewProjectFromBitmap(picture);
    CurrentFileName = folders.Root() + "Beach 01.jpg";
    window->show();
    QApplication::processEvents();
    const std::vector<uint8_t> before = Bytes(BackgroundBitmap);

    TScriptedAnswer answer;
    answer.Kind = TDialogKind::Values;
    answer.Values = {100, 0, 1, 6, 0xFFFFFF, 16};  // opaque, shadow, bottom centre, white
    answer.Text = "<<FileName>>\n";
    answer.SetText = true;
    dialogs->Script(answer);
    item->trigger();
    window->WaitForUndoSaves();
    ASSERT_EQ(dialogs->Shown().size(), 1u);
    EXPECT_EQ(dialogs->Shown()[0].Text, "TBatchWatermarkDLG");
    EXPECT_EQ(dialogs->Shown()[0].Caption, "Watermark Options");
    EXPECT_EQ(BatchWatermarkDLG, nullptr);

    // The mark stands at the bottom: rows near the bottom change, the top half stays.
    const int32_t row = 480 * 3;
    const std::vector<uint8_t> after = Bytes(BackgroundBitmap);
    ASSERT_EQ(after.size(), before.size());
    int32_t topChanged = 0, bottomChanged = 0;
    for (int32_t y = 0; y < 320; ++y) {
        const bool changed = !std::equal(after.begin() + y * row, after.begin() + (y + 1) * row, before.begin() + y * row);
        (y < 160 ? topChanged : bottomChanged) += changed;
    }
    EXPECT_EQ(topChanged, 0);
    EXPECT_GT(bottomChanged, 8);
    QImage marked(480, 320, QImage::Format_RGB888);
    for (int32_t y = 0; y < 320; ++y)
        for (int32_t x = 0; x < 480; ++x) {
            const uint8_t* p = &after[static_cast<size_t>(y * row + 3 * x)];
            marked.setPixel(x, y, qRgb(p[2], p[1], p[0]));
        }
    marked.save(QString::fromStdString(review));

    window->EditingArea().Undo2Click();
    window->WaitForUndoSaves();
    EXPECT_EQ(Bytes(BackgroundBitmap), before) << "Undo brings the picture back";

    // Cancel draws nothing and records no step.
    ResetUndoRing();
    dialogs->CancelQuery();
    item->trigger();
    EXPECT_EQ(Bytes(BackgroundBitmap), before);
    EXPECT_FALSE(UndoRing.CanUndo());

    // The item is connected to its command, as every enabled item must be.
    EXPECT_TRUE(QObject::disconnect(item, &QAction::triggered, nullptr, nullptr));
    StopTestWindow(window);
}

}  // namespace
