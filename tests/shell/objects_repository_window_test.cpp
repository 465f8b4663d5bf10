// The "Objects Repository" window and the Object menu's repository commands in the main
// window built by the program's start-up: imports, collections, deleting, resizing, promoting,
// and the reports of a full repository and of damaged collection files.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "editing/current_object.h"
#include "editing/document.h"
#include "editing/editor_helpers.h"
#include "editing/objects_repository.h"
#include "editing/undo_ring.h"
#include "editing/window/objects_repository_form.h"
#include "io/editor/picture_loader.h"
#include "platform/vcl_bitmap.h"
#include "scripted_dialogs.h"
#include "started_window_test.h"
#include "tests/test_tools.h"
#include "user_folders.h"
#include "window_snapshot.h"
#include "editing/window/objects_area.h"

namespace fs = std::filesystem;

namespace {

// Opens in binary mode so that every byte is kept as stored. A file that cannot be opened gives an
// empty string, because the iterator of a failed stream already equals the end one.
std::string FileBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Copies the memory block directly instead of reading it, so the result does not depend on where
// the stream's position stands.
std::string StreamBytes(TMemoryStream& stream) {
    return {reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size())};
}

// An object of two w x h halves: colour (blue tag, green and red by position) left, mask 128
// (half transparent) right.
std::unique_ptr<TMemoryStream> ObjectStream(int32_t w, int32_t h, uint8_t tag) {
    // The bitmap is 2 * w wide because both halves lie side by side in one picture. A width asked
    // for here therefore comes back doubled in the tests: w = 200 gives a bitmap 400 wide.
    TBitmap object;
    object.SetPixelFormat(pf24bit);
    object.SetSize(2 * w, h);
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = object.ScanLine(y);
        for (int32_t x = 0; x < 2 * w; ++x) {
            const bool colour = x < w;
            // Bytes go blue, green, red. The tag fills the blue of the whole colour half, so the
            // first byte of row 0 is enough to tell which object a stream holds.
            row[3 * x] = colour ? tag : 128;
            // Green tells the row: 4 * y stays unique up to y = 63, then wraps (64 gives 0 again).
            // The heights used with this pattern checked are at most 60.
            row[3 * x + 1] = colour ? static_cast<uint8_t>(4 * y) : 128;
            row[3 * x + 2] = colour ? static_cast<uint8_t>(255 - 3 * x) : 128;
        }
    }
    auto stream = std::make_unique<TMemoryStream>();
    StoreBitmapInStream(object, *stream);
    return stream;
}

// Fixture for the tests below. Most of them put streams straight into ObjectStreams or script a
// file dialog, act through the menu or the window's buttons, then compare the streams with the
// list shown.
class RepositoryWindow : public TStartedWindowTest {
protected:
    void TearDown() override {
        // Objectsform is not a member of the fixture, so it would outlive the test. Repository()
        // opens a window only when there is none, and a leftover one would be used again by the
        // next test. It goes before the base class takes the main window down.
        if (Objectsform) delete Objectsform.data();
        TStartedWindowTest::TearDown();
    }
    // A failed ASSERT in a helper returns only from the helper: the test is marked as failed but
    // its remaining lines still run.
    void OpenPicture() {
        const std::string file = pictures + "background.png";
        zt_test::RunRequired("convert -size 120x90 xc:'rgb(20,90,160)' " + file);
        std::vector<std::string> list{file};
        window->OpenFileList(list);
        ASSERT_TRUE(PictureLoaded);
    }
    // The Object menu as it opens, then one of its items.
    void Choose(const char* name) {
        // No menu is really opened here, so the signal is sent by hand to let the items take their
        // enabled state from the present objects.
        emit window->ObjectsArea().Oggetto1->aboutToShow();
        QAction* action = Item(name);
        // trigger() on a disabled action does nothing at all, so without this check a disabled
        // item would show up only as a puzzling failure later on.
        ASSERT_TRUE(action->isEnabled()) << name;
        action->trigger();
    }
    // Shows the window on first use and afterwards returns the same one without refreshing its
    // list. Streams pushed directly into ObjectStreams must therefore be there before the first
    // call.
    TObjectsform& Repository() {
        if (!Objectsform) window->ObjectsArea().ShowObjectsRepository(false);
        return *Objectsform;
    }
    // The rows, counted from 0, become the whole selection; an empty list just deselects. Each row
    // must exist, since item() returns null past the end and the result is used unchecked.
    void Select(std::initializer_list<int> rows) {
        QListWidget* list = Repository().ListView1;
        list->clearSelection();
        for (int row : rows) list->item(row)->setSelected(true);
    }
};

TEST_F(RepositoryWindow, ImportedPicturesSurviveACollectionRoundTripAndBecomeALayer) {
    OpenPicture();
    std::vector<std::string> files;
    const char* colours[] = {"red", "lime", "blue"};
    for (int i = 0; i < 3; ++i) {
        files.push_back(pictures + "p" + std::to_string(i) + ".png");
        // Widths are 30, 40 and 50, so the objects are 60, 80 and 100 wide with their mask halves,
        // and a width alone tells which one is current.
        zt_test::RunRequired("convert -size " + std::to_string(30 + 10 * i) + "x20 xc:" + colours[i] + " " + files.back());
    }
    // Answers are scripted before the command, because the dialog opens and has to be answered
    // inside the trigger() or click() call.
    dialogs->ChooseFiles(TDialogKind::OpenFile, files);
    Choose("importaimmagine1");
    ASSERT_EQ(window->ObjectsArea().ObjectStreams.size(), 3u);
    ASSERT_TRUE(Objectsform && Objectsform->isVisible());
    EXPECT_EQ(Objectsform->windowTitle().toStdString(), "Objects Repository");
    EXPECT_EQ(Objectsform->ListView1->count(), 3);
    TBitmap current;
    LoadObjectBitmap(&current);
    EXPECT_EQ(current.Width(), 60) << "the first chosen file is the current object";
    // The bytes are copied now, as the streams themselves are gone once the repository is emptied
    // below.
    std::vector<std::string> before;
    for (auto& stream : window->ObjectsArea().ObjectStreams) before.push_back(StreamBytes(*stream));

    const std::string collection = pictures + "three.ocf";
    dialogs->ChooseFiles(TDialogKind::SaveFile, {collection});
    Objectsform->BtnSaveCollection->click();
    EXPECT_EQ(dialogs->Shown().back().File.DefaultExt, ".ocf");
    EXPECT_EQ(dialogs->Shown().back().File.Filter, "Objects Collections Zarvo|*.ocf");
    ASSERT_TRUE(fs::exists(collection));

    dialogs->Answer(mrNo);
    Objectsform->SpeedButton2->click();
    EXPECT_EQ(window->ObjectsArea().ObjectStreams.size(), 3u) << "No keeps every object";
    dialogs->Answer(mrYes);
    Objectsform->SpeedButton2->click();
    EXPECT_EQ(dialogs->MessageTexts().back(), "Are you sure you want to delete All objects ?");
    EXPECT_TRUE(window->ObjectsArea().ObjectStreams.empty());
    EXPECT_EQ(Objectsform->ListView1->count(), 0);
    EXPECT_FALSE(Objectsform->SpeedButton1->isEnabled());

    dialogs->ChooseFiles(TDialogKind::OpenFile, {collection});
    Objectsform->BtnLoadCollection->click();
    ASSERT_EQ(window->ObjectsArea().ObjectStreams.size(), 3u);
    // Comparing by position checks the order of the objects as well as their content.
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(StreamBytes(*window->ObjectsArea().ObjectStreams[i]), before[i]) << i;
    EXPECT_EQ(Objectsform->ListView1->count(), 3);

    // Row 2 is the 50 pixel wide blue picture. The current object is still the 60 wide first one,
    // so a width of 100 afterwards can only come from the promotion.
    Select({2});
    ASSERT_TRUE(Objectsform->SpeedButton5->isEnabled());
    Objectsform->SpeedButton5->click();
    ASSERT_EQ(LayerCount, 1);
    EXPECT_EQ(LayerNames[1], "newlayer");
    LoadObjectBitmap(&current);
    EXPECT_EQ(current.Width(), 100) << "the promoted object became the current one";
    // An answer still waiting would mean that one of the dialogs expected above never opened.
    EXPECT_EQ(dialogs->PendingAnswers(), 0u);
}

TEST_F(RepositoryWindow, ADozenObjectsShowAsEightyPixelThumbnails) {
    // Sizes run from 20 x 60 to 196 x 27 with both halves counted. The first three objects are
    // taller than wide and the others wider than tall, so both ways of fitting into 80 x 80 are
    // used.
    for (int i = 0; i < 12; ++i)
        window->ObjectsArea().ObjectStreams.push_back(ObjectStream(10 + 8 * i, 60 - 3 * i, uint8_t(20 * i)));
    window->ObjectsArea().ShowObjectsRepository(false);
    ASSERT_EQ(Objectsform->ListView1->count(), 12);
    ASSERT_EQ(Objectsform->ImageList1.size(), 12u);
    for (const QImage& thumbnail : Objectsform->ImageList1) EXPECT_EQ(thumbnail.size(), QSize(80, 80));
    // The longer side is 80: an object 2 x 10 by 60 is 27 x 80 (round(20 x 80 / 60)) plus blank.
    const QImage& first = Objectsform->ImageList1[0];
    // Column 26 is the last of the 27 columns and lies in the mask half, so it must be the mask's
    // 128 grey; column 27 is the first one outside.
    EXPECT_EQ(first.pixelColor(26, 79), QColor(128, 128, 128)) << "mask half";
    EXPECT_NE(first.pixelColor(27, 79), QColor(128, 128, 128)) << "blank beyond the thumbnail";
    EXPECT_NE(first.pixelColor(27, 0), QColor(128, 128, 128)) << "blank beyond the thumbnail";
    EXPECT_EQ(first.pixelColor(5, 40).blue(), 0) << "colour half";
    // Thumbnail row 40 of 80 comes from object row 40 * 60 / 80 = 30, whose green is 4 * 30 = 120.
    EXPECT_EQ(first.pixelColor(5, 40).green(), 4 * 30);
    Objectsform->ListView1->item(3)->setSelected(true);
    SaveWindowPng(*Objectsform, std::string(ZT_REVIEW_DIR) + "/objects_repository.png");
}

TEST_F(RepositoryWindow, DeletingSelectedObjectsKeepsTheOthersInOrderAndResizeHalvesBothHalves) {
    for (int i = 0; i < 5; ++i)
        window->ObjectsArea().ObjectStreams.push_back(ObjectStream(200, 100, uint8_t(10 * (i + 1))));
    Repository();
    Select({1, 3});
    dialogs->Answer(mrNo);
    Objectsform->SpeedButton3->click();
    EXPECT_EQ(window->ObjectsArea().ObjectStreams.size(), 5u);
    // Selected afresh, so that the second click does not rely on the selection surviving the No.
    Select({1, 3});
    dialogs->Answer(mrYes);
    Objectsform->SpeedButton3->click();
    EXPECT_EQ(dialogs->MessageTexts().back(), "Are you sure you want to delete selected objects ?");
    ASSERT_EQ(window->ObjectsArea().ObjectStreams.size(), 3u);
    EXPECT_EQ(Objectsform->ListView1->count(), 3);
    std::vector<int> tags;
    for (auto& stream : window->ObjectsArea().ObjectStreams) {
        TBitmap object;
        RestoreBitmapFromStream(object, *stream);
        tags.push_back(object.ScanLine(0)[0]);
    }
    // Rows 1 and 3 carried tags 20 and 40. Deleting upwards without allowing for the shift would
    // take tag 50 instead of 40 and leave 10, 30, 40.
    EXPECT_EQ(tags, (std::vector<int>{10, 30, 50}));

    // After the deletion row 1 is the object tagged 30.
    Select({1});
    dialogs->AnswerValues({50});
    Objectsform->SpeedButton4->click();
    const TValueQuery& query = dialogs->Shown().back().Query;
    EXPECT_EQ(query.Caption, "Resize :");
    ASSERT_EQ(query.Values.size(), 1u);
    EXPECT_EQ(query.Values[0].Prompt, " %");
    EXPECT_EQ(query.Values[0].MinValue, 1) << "0 % would make objects of no pixels";
    EXPECT_EQ(query.Values[0].MaxValue, 300);
    EXPECT_EQ(query.Values[0].Value, 100);
    TBitmap resized, untouched;
    RestoreBitmapFromStream(resized, *window->ObjectsArea().ObjectStreams[1]);
    RestoreBitmapFromStream(untouched, *window->ObjectsArea().ObjectStreams[0]);
    // The percentage applies to the whole bitmap, both halves together: 400 x 100 at 50 % is 200 x
    // 50.
    EXPECT_EQ(resized.Width(), 200);
    EXPECT_EQ(resized.Height(), 50);
    EXPECT_EQ(untouched.Width(), 400);
}

TEST_F(RepositoryWindow, AFullRepositorySaysSoOncePerImport) {
    auto big = std::make_unique<TMemoryStream>();
    // One stream takes up the entire budget, counted in megabytes of 1,000,000 bytes, so even the
    // tiny 8 x 4 objects below no longer fit.
    big->SetSize(kRepositoryBudgetMB * 1000000);
    window->ObjectsArea().ObjectStreams.push_back(std::move(big));
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i) {
        files.push_back(pictures + "o" + std::to_string(i) + ".bmp");
        TBitmap object;
        object.SetPixelFormat(pf24bit);
        object.SetSize(8, 4);
        object.SaveToFile(files.back());
    }
    dialogs->ChooseFiles(TDialogKind::OpenFile, files);
    // Three files are refused but only one answer is scripted, and the message list below must
    // hold exactly one text.
    dialogs->Answer(mrOk);
    window->ObjectsArea().importaoggetto3Click();
    EXPECT_EQ(dialogs->Shown().front().File.FilterIndex, 3) << "the object files' filter entry";
    EXPECT_EQ(dialogs->MessageTexts(),
              std::vector<std::string>{"Too many objects in memory or Objects are Too Large to be stored, some objects "
                                       "could not be imported into the Repository!"});
    EXPECT_EQ(window->ObjectsArea().ObjectStreams.size(), 1u);
}

TEST_F(RepositoryWindow, DamagedCollectionsAreReportedAndLoseNothing) {
    for (int i = 0; i < 2; ++i) window->ObjectsArea().ObjectStreams.push_back(ObjectStream(6, 5, uint8_t(i)));
    const std::string good = pictures + "good.ocf";
    SaveObjectCollection(window->ObjectsArea().ObjectStreams, good);
    const std::string bytes = FileBytes(good);
    // Cut inside the last block, and a block count of 2^31 - 1.
    const std::string cut = pictures + "cut.ocf", huge = pictures + "huge.ocf";
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before it is loaded.
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() - 7);
    std::string counted = bytes;
    // The fields before the block count add up to 79 bytes. A change to the layout of the
    // collection file's header has to be followed here, or the wrong bytes are overwritten.
    const size_t countAt = 23 + 4 + 4 + 36 + 4 + 4 + 4;
    // Lowest byte first, these four bytes are 0x7fffffff. The rest of the file stays intact, so
    // the count is the only thing wrong with it.
    counted.replace(countAt, 4, std::string("\xff\xff\xff\x7f", 4));
    std::ofstream(huge, std::ios::binary) << counted;
    window->ObjectsArea().ShowObjectsRepository(false);
    for (const std::string& file : {cut, huge}) {
        dialogs->ChooseFiles(TDialogKind::OpenFile, {file});
        dialogs->Answer(mrOk);
        Objectsform->BtnLoadCollection->click();
        ASSERT_FALSE(dialogs->MessageTexts().empty()) << file;
        EXPECT_EQ(dialogs->Shown().back().Type, mtError);
        // Exactly 2 rules out both a loss of the present objects and the adding of whatever was
        // read before the damage was met.
        EXPECT_EQ(window->ObjectsArea().ObjectStreams.size(), 2u) << file;
        EXPECT_EQ(Objectsform->ListView1->count(), 2);
    }
}

TEST_F(RepositoryWindow, ExportWritesOnlyTheSelectedObjects) {
    // The three objects differ in width (8, 10 and 12 with the mask), so equal bytes below prove
    // that it was row 1 that was written.
    for (int i = 0; i < 3; ++i) window->ObjectsArea().ObjectStreams.push_back(ObjectStream(4 + i, 3, uint8_t(i)));
    Repository();
    Select({});
    EXPECT_FALSE(Objectsform->Button3->isEnabled());
    Select({1});
    const std::string file = pictures + "one.ocf";
    dialogs->ChooseFiles(TDialogKind::SaveFile, {file});
    Objectsform->Button3->click();
    TObjectStreams loaded;
    std::string error;
    ASSERT_TRUE(LoadObjectCollection(loaded, file, error)) << error;
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(StreamBytes(*loaded[0]), StreamBytes(*window->ObjectsArea().ObjectStreams[1]));
}

TEST_F(RepositoryWindow, TheObjectMenuAddsTheCurrentObjectAndImportsIt) {
    emit window->ObjectsArea().Oggetto1->aboutToShow();
    EXPECT_FALSE(Item("AddCurrentObjecttoObjectsRepository1")->isEnabled()) << "no object yet";
    EXPECT_TRUE(Item("ShowObjectsRepository1")->isEnabled());

    // A 32-bit PNG: its transparency becomes the mask half (ImageMagick's alpha 0.5 is 128).
    const std::string png = pictures + "half.png";
    zt_test::RunRequired("convert -size 8x8 xc:'rgba(0,0,255,0.5)' PNG32:" + png);
    dialogs->ChooseFiles(TDialogKind::OpenFile, {png});
    Choose("N32bitPNGwithAlphaChannel1");
    TBitmap object;
    LoadObjectBitmap(&object);
    ASSERT_EQ(object.Width(), 16);
    // Columns 8 to 15 are the mask half, so column 12 belongs to picture column 4. The mask is the
    // inverse of alpha: 255 - 128 = 127, with 1 allowed for rounding.
    EXPECT_NEAR(object.ScanLine(3)[3 * 12], 127, 1);
    ASSERT_EQ(window->ObjectsArea().ObjectStreams.size(), 1u);

    // The import has already put this object into the repository; adding it again gives a second
    // entry, as equal objects are not merged.
    Choose("AddCurrentObjecttoObjectsRepository1");
    ASSERT_EQ(window->ObjectsArea().ObjectStreams.size(), 2u);
    EXPECT_EQ(Objectsform->ListView1->count(), 2) << "a shown window rebuilds its list";

    const std::string saved = pictures + "object.obf";
    dialogs->ChooseFiles(TDialogKind::SaveFile, {saved});
    Choose("Salvaoggetto2");
    // The saved file must be a byte for byte copy of the file that holds the current object.
    EXPECT_EQ(FileBytes(saved), FileBytes(ObjectBitmapFileName()));

    // The clipboard's transparency becomes the mask when asked for.
    QImage clip(6, 4, QImage::Format_ARGB32);
    clip.fill(QColor(10, 200, 30, 64));
    QGuiApplication::clipboard()->setImage(clip);
    dialogs->Answer(mrYes);
    Choose("Importimagefromclipboardasobject1");
    EXPECT_EQ(dialogs->MessageTexts().back(),
              "Zarvo has detected that the clipboard content is a 32bit picture , do you want Zarvo try to read the mask "
              "information for this picture ?");
    LoadObjectBitmap(&object);
    ASSERT_EQ(object.Width(), 12);
    EXPECT_EQ(object.ScanLine(0)[1], 200);
    // Column 6 is the first of the mask half in a picture 6 wide, and alpha 64 becomes 255 - 64 =
    // 191.
    EXPECT_EQ(object.ScanLine(0)[3 * 6], 255 - 64);
}

}  // namespace
