// Feather against the plain sequence it replaces: the undo step copied from the selection
// picture's file, the file read back, widened to 24 bits, blurred, made grey again, saved
// and thresholded. The files of the work folder, the mask, the undo ring and the undo
// buttons must come out the same, also when a file cannot be read or written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "editing/selection.h"
#include "editing/selection_commands.h"
#include "effects/mypix.h"
#include "shell/services/settings_store.h"
#include "tests/editing/editing_fixture.h"
#include "tests/services/user_folders.h"

namespace fs = std::filesystem;

namespace {

// The expected side of each comparison. It shares the signature of ApplySelectionFeather, so Run
// can take either one. It returns false, leaving settings, files and ring alone, when no selection
// is active or its picture is not a regular file; a damaged picture still counts as a file and
// goes through the whole sequence.
bool ReferenceFeather(double radius) {
    if (!SelectionActive || !fs::is_regular_file(SelectionPictureFile())) return false;
    RegWriteFloat(kFeatherSection, kFeatherValue, radius);
    // Recorded before anything rewrites the picture, so the step holds the selection as it was
    // before the feather.
    SaveSelectionUndoStep();
    TBitmap picture;
    LoadSelectionPicture(SelectionPictureFile(), picture);
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    GetMaskBounds(SelectionMask, left, top, right, bottom);
    const TFeatherRect r = FeatherRect(left, top, right, bottom, radius);
    // Left, Top, Right and Bottom are all inclusive: a rectangle one pixel wide has Left == Right
    // and still passes, and the blur is given ends one past the last pixel. An empty rectangle
    // skips only the blur and the conversions around it.
    if (r.Left <= r.Right && r.Top <= r.Bottom) {
        Tmypix pix;
        pix.Gray8To24(picture);
        pix.GaussianBlurRect(picture, radius, r.Left, r.Top, r.Right + 1, r.Bottom + 1);
        pix.ToGray8(picture);
        FitSelectionPicture(picture);
    }
    // Stands outside the condition, so the file is rewritten even when nothing was blurred. If
    // saving throws, the mask is not reloaded and keeps its old cells, while the undo step has
    // already been taken.
    picture.SaveToFile(SelectionPictureFile());
    LoadSelectionMask(picture, kSelectionThreshold);
    return true;
}

using TValue = std::function<uint8_t(int32_t x, int32_t y)>;

struct FeatherCase {
    const char* name;
    double radius;
    // Called for every pixel of the stored picture, so it must accept coordinates beyond the 37 x
    // 23 background when the file is larger.
    TValue picture;                    // the stored selection picture's bytes
    TValue mask;                       // SelectionMask's cells (1 = set)
    int32_t fileWidth = 37, fileHeight = 23;  // the stored picture's size
    TPixelFormat fileFormat = pf8bit;
    bool garbageFile = false;          // maskobj.bmp is not a picture
    // Prepare asserts every undo, so undos may not exceed the steps the ring still holds. Undoing
    // some steps gives the feather's new step redo files to drop.
    int32_t priorSteps = 1, undos = 0;  // the undo ring before the feather
    bool undoTargetIsFolder = false;   // the step's file cannot be written
    bool pictureReadOnly = false;      // the new selection picture cannot be saved
};

// What a run leaves behind.
struct TOutcome {
    bool result = false;
    // The exception's text, empty when nothing was thrown. The text itself is compared, so both
    // sides must fail with the same message.
    std::optional<std::string> error;
    std::map<std::string, std::string> files;
    std::vector<uint8_t> mask;
    int32_t index = 0, undoSteps = 0, redoSteps = 0;
    bool undoEnabled = false, redoEnabled = false;
    bool operator==(const TOutcome&) const = default;
};

// Both feathers work on the same globals and the same folder, so Run resets everything through
// Prepare and copies the results out before the next run overwrites them.
class SelectionFeatherEquality : public zt_test::EditingTest {
protected:
    static constexpr int32_t kWidth = 37, kHeight = 23;

    void Prepare(const FeatherCase& c) {
        for (const auto& entry : fs::directory_iterator(fFolder)) {
            // An earlier run may have left the selection picture read-only, which can prevent its
            // deletion on some platforms.
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
            fs::remove_all(entry.path());
        }
        zt_test::MakeFilled(BackgroundBitmap, pf24bit, kWidth, kHeight, 0);
        PictureWidth = kWidth;
        PictureHeight = kHeight;
        SelectionUndoRing.Clear();
        SelectionHooks = {};
        SelectionHooks.SetUndoSelectionEnabled = [this](bool on) { fUndoEnabled = on; };
        SelectionHooks.SetRedoSelectionEnabled = [this](bool on) { fRedoEnabled = on; };
        // The picture has to exist before the prior steps, because a step taken without one
        // records nothing to undo.
        WriteStoredPicture(c);
        for (int32_t i = 0; i < c.priorSteps; ++i) SaveSelectionUndoStep();
        for (int32_t i = 0; i < c.undos; ++i) ASSERT_TRUE(UndoSelectionStep());
        // Undoing puts a recorded picture in place of the current one, so the case's own bytes are
        // written again as the starting point.
        WriteStoredPicture(c);
        // Filled cell by cell instead of being loaded from the picture, which lets a case give the
        // two different contents.
        SelectionMask.SetSize(kWidth, kHeight);
        for (int32_t x = 0; x < kWidth; ++x)
            for (int32_t y = 0; y < kHeight; ++y) SelectionMask[x][y] = c.mask(x, y);
        SelectionActive = true;
        // Blocks the file the next step will use: the slot after the current index, wrapping past
        // the last. An index of 3 gives file 4. It must follow the prior steps, which move the
        // index.
        if (c.undoTargetIsFolder) fs::create_directory(SelectionUndoFile(SelectionUndoRing.Index() % kSelectionUndoSteps + 1));
        // Done last, as the picture could not be written afterwards. The read right stays, so Run
        // can still collect the file's bytes.
        if (c.pictureReadOnly) fs::permissions(SelectionPictureFile(), fs::perms::owner_read);
    }

    static void WriteStoredPicture(const FeatherCase& c) {
        if (c.garbageFile) {
            std::ofstream(SelectionPictureFile(), std::ios::binary) << "BM not a picture";
            return;
        }
        TBitmap picture;
        picture.SetPixelFormat(c.fileFormat);
        picture.SetSize(c.fileWidth, c.fileHeight);
        // One byte per pixel for pf8bit, three for pf24bit. Every byte of a pixel gets the same
        // value, so the 24-bit picture is grey too; its pixel 5 fills bytes 15 to 17.
        const int32_t bytes = TBitmap::BitsOf(c.fileFormat) / 8;
        for (int32_t y = 0; y < c.fileHeight; ++y)
            for (int32_t x = 0; x < c.fileWidth; ++x)
                for (int32_t b = 0; b < bytes; ++b) picture.ScanLine(y)[bytes * x + b] = c.picture(x, y);
        // Rows padded with bytes of another writer, and the system palette rather than grey:
        // a selection picture read back has neither.
        for (int32_t y = 0; y < c.fileHeight; ++y)
            std::fill(picture.ScanLine(y) + bytes * c.fileWidth, picture.ScanLine(y) + picture.RowLength(), uint8_t{0xA5});
        picture.SaveToFile(SelectionPictureFile());
    }

    TOutcome Run(const FeatherCase& c, const std::function<bool(double)>& feather) {
        Prepare(c);
        TOutcome out;
        // A failure is part of the outcome: the files, mask and ring are still gathered after it,
        // so what a broken-off feather leaves behind is compared as well.
        try {
            out.result = feather(c.radius);
        } catch (const std::exception& e) {
            out.error = e.what();
        }
        for (const auto& entry : fs::directory_iterator(fFolder)) {
            std::ifstream in(entry.path(), std::ios::binary);
            out.files[entry.path().filename().string()] =
                entry.is_directory() ? "<folder>" : std::string(std::istreambuf_iterator<char>(in), {});
        }
        // The mask is stored by columns, so cell (x, y) lands at x * Height + y: (2, 3) in a mask
        // 23 high is entry 49.
        for (int32_t x = 0; x < SelectionMask.Width(); ++x)
            out.mask.insert(out.mask.end(), SelectionMask[x], SelectionMask[x] + SelectionMask.Height());
        out.index = SelectionUndoRing.Index();
        out.undoSteps = SelectionUndoRing.UndoSteps();
        out.redoSteps = SelectionUndoRing.RedoSteps();
        out.undoEnabled = fUndoEnabled;
        out.redoEnabled = fRedoEnabled;
        return out;
    }

    // Declared before the saved hooks: members are destroyed in reverse order, so the hooks
    // writing here are replaced while these flags still exist.
    bool fUndoEnabled = false, fRedoEnabled = false;
    // The hooks Prepare installs write into this fixture: they go with it.
    zt_test::TScopedValue<TSelectionHooks> fSelectionHooks{SelectionHooks};
};

// Rings around (17, 11), by the larger of the two axis distances: 0 up to distance 4, then 60, 120
// and 180 at 5, 6 and 7, and 255 from 8 on.
uint8_t SoftSquare(int32_t x, int32_t y) {
    const int32_t d = std::max(std::abs(x - 17), std::abs(y - 11));
    return d < 5 ? 0 : d < 8 ? static_cast<uint8_t>(60 * (d - 4)) : 255;
}
// With the threshold at 252 even the 180 ring is selected, giving a 15 x 15 block: x 10 to 24, y 4
// to 18.
uint8_t SoftSquareCell(int32_t x, int32_t y) { return SoftSquare(x, y) < kSelectionThreshold ? 1 : 0; }

TEST_F(SelectionFeatherEquality, FilesMaskAndUndoAreThoseOfThePlainSequence) {
    TTestUserFolders home;
    const TValue noCells = [](int32_t, int32_t) -> uint8_t { return 0; };
    // The entries are filled by position, so the order of FeatherCase's fields matters here; those
    // left out keep their defaults.
    const FeatherCase cases[] = {
        {"soft square", 2, SoftSquare, SoftSquareCell},
        {"smallest radius", 0.5, SoftSquare, SoftSquareCell},
        {"rectangle beyond the picture", 7.5, SoftSquare, SoftSquareCell},
        {"whole picture selected", 10, [](int32_t, int32_t) -> uint8_t { return 0; },
         [](int32_t, int32_t) -> uint8_t { return 1; }},
        // A colour selection sets cells the picture does not show; the bounds come from the cells.
        {"mask apart from the picture", 1.5, SoftSquare,
         [](int32_t x, int32_t y) -> uint8_t { return x >= 2 && x < 6 && y >= 15 ? 1 : 0; }},
        {"empty mask", 3, [](int32_t x, int32_t) -> uint8_t { return x % 3 ? 253 : 255; }, noCells},
        {"picture smaller than the background", 2, SoftSquare, SoftSquareCell, 20, 10},
        {"picture larger than the background", 2, SoftSquare, SoftSquareCell, 50, 30},
        {"24-bit picture", 2, SoftSquare, SoftSquareCell, 37, 23, pf24bit},
        {"unreadable picture", 2, SoftSquare, SoftSquareCell, 37, 23, pf8bit, true},
        {"full undo ring", 2, SoftSquare, SoftSquareCell, 37, 23, pf8bit, false, 12},
        {"after two undos", 2, SoftSquare, SoftSquareCell, 37, 23, pf8bit, false, 4, 2},
        {"step cannot be written", 2, SoftSquare, SoftSquareCell, 37, 23, pf8bit, false, 3, 0, true},
        {"picture cannot be saved", 2, SoftSquare, SoftSquareCell, 37, 23, pf8bit, false, 1, 0, false, true},
    };
    for (const FeatherCase& c : cases) {
        const TOutcome expected = Run(c, ReferenceFeather);
        const TOutcome actual = Run(c, ApplySelectionFeather);
        // The fixture reaches the path the case names.
        if (c.pictureReadOnly) {
            // Without an error here, both sides would agree without testing a failed save, for
            // instance under an account that ignores file permissions.
            EXPECT_TRUE(expected.error.has_value()) << c.name;
        }
        if (c.undoTargetIsFolder) {
            // A step that could not be written must not be counted: 3 prior steps stay 3.
            EXPECT_EQ(expected.undoSteps, c.priorSteps) << c.name;
        }
        EXPECT_EQ(actual.result, expected.result) << c.name;
        EXPECT_EQ(actual.error, expected.error) << c.name;
        EXPECT_EQ(actual.mask, expected.mask) << c.name;
        EXPECT_EQ(actual.index, expected.index) << c.name;
        EXPECT_EQ(actual.undoSteps, expected.undoSteps) << c.name;
        EXPECT_EQ(actual.redoSteps, expected.redoSteps) << c.name;
        EXPECT_EQ(actual.undoEnabled, expected.undoEnabled) << c.name;
        EXPECT_EQ(actual.redoEnabled, expected.redoEnabled) << c.name;
        // Equal counts, together with every expected name being found below, rule out extra files.
        ASSERT_EQ(actual.files.size(), expected.files.size()) << c.name;
        for (const auto& [name, bytes] : expected.files)
            EXPECT_TRUE(actual.files.count(name) && actual.files.at(name) == bytes) << c.name << ": " << name;
    }
}

}  // namespace
