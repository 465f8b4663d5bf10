/*
 * Checks the tool table, cursor slots, paint modes and stored drawing options, then how SelectTool
 * ties several of them together. The early tests compare lookups with tables of expected values.
 * The option tests write to the settings sections and read them back. The SelectTool tests replace
 * the other windows with hooks that log their calls, so both the order of the steps and the
 * options on show can be checked. CurrentTool and PictureLoaded are globals that decide what
 * SelectTool does, so the fixture sets them before each of those tests.
 */
#include "editing/tools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../services/user_folders.h"
#include "editing/canvas_gestures.h"
#include "editing/document.h"
#include "shell/services/settings_store.h"

namespace {

// An unknown name gives -1, as the slot test confirms, so a misspelt name in a table stands out as
// a cursor that does not match.
TCursorId Slot(const char* name) { return CursorSlot(name); }

// An empty section marks a tool that has no stored drawing options.
struct ToolRow {
    int32_t tool;
    const char* item;
    TToolPage page;
    bool brush;
    const char* section;
    TCursorId preciseCursor, ownCursor;  // with PreciseCursor on / off
};

// The two groups of tools that share drawing options. Tools of one group use the same section, so
// a pen size chosen for one selection shape also applies to the next.
const char* const kSel = "Drawing_Selections_Options";
const char* const kDraw = "Drawing_Tools_Options";
const TCursorId kX = crCross;

// Tools 11 to 16 and 21 to 26 have no row; the shape tools are sampled at 10 and 17, and at 20 and
// 27. The rows call Slot while the program's globals are being initialised, so CursorSlot has to
// work before any test has set anything up.
const std::vector<ToolRow> kToolRows = {
    {0, "speedbutton_none", TToolPage::Info, false, "", crArrow, crArrow},
    {1, "speedbutton_CropMode", TToolPage::Info, false, "", Slot("MYCROP"), Slot("MYCROP")},
    {2, "speedbutton_movelayer", TToolPage::Info, false, "", Slot("MYMUOVI"), Slot("MYMUOVI")},
    {3, "speedbutton_EraseLayer", TToolPage::EraseLayer, true, "", kX, Slot("MYGOMMA")},
    {4, "speedbutton_MoveSelection", TToolPage::Info, false, "", crHandPoint, crHandPoint},
    {5, "speedbutton_SelectbyColor", TToolPage::MagicWand, false, "", Slot("MYGETCOLORMASK"), Slot("MYGETCOLORMASK")},
    {6, "speedbutton_SelectbyMagicWand", TToolPage::MagicWand, false, "", Slot("MYWAND"), Slot("MYWAND")},
    {7, "Speedbutton_SelectbyLasso", TToolPage::GeometricDrawing, false, kSel, kX, kX},
    {8, "Speedbutton_SelectbyPolygon", TToolPage::GeometricDrawing, false, kSel, kX, kX},
    {9, "speedbutton_SelectbyPainting", TToolPage::PaintBrush, true, "", kX, Slot("MYAIRBRUSHMASK")},
    {10, "SpeedButton_GeomSelections", TToolPage::GeometricDrawing, false, kSel, kX, kX},
    {17, "SpeedButton_GeomSelections", TToolPage::GeometricDrawing, false, kSel, kX, kX},
    {18, "speedbutton_pickColor", TToolPage::Info, false, "", Slot("MYCOLOR"), Slot("MYCOLOR")},
    {19, "speedbutton_Text", TToolPage::Info, false, "", Slot("MYTESTO"), Slot("MYTESTO")},
    {20, "speedbutton_pencil", TToolPage::GeometricDrawing, false, kDraw, kX, kX},
    {27, "speedbutton_Bezier", TToolPage::GeometricDrawing, false, kDraw, kX, kX},
    {28, "speedbutton_Fill", TToolPage::FillReplace, false, "", Slot("MYRIEMPI"), Slot("MYRIEMPI")},
    {29, "speedbutton_Replace", TToolPage::FillReplace, false, "", Slot("MYREPLACE"), Slot("MYREPLACE")},
    {30, "speedbutton_Paint", TToolPage::PaintBrush, true, "", kX, kX},  // colour mode
    {31, "speedbutton_HistoryBrush", TToolPage::History, true, "", kX, Slot("MYHISTORY")},
    {32, "speedbutton_Clone", TToolPage::Clone, true, "", kX, Slot("MYCLONE")},
    {33, "speedbutton_ObjectStamp", TToolPage::ObjectStampTool, false, "", kX, Slot("MYCROSS")},
    {34, "speedbutton_Deform", TToolPage::Deform, false, "", kX, Slot("MYDEFORM")},
};

TEST(ToolTable, EachToolHasItsItemPageOptionsAndCursor) {
    for (const ToolRow& r : kToolRows) {
        const TToolInfo* info = ToolInfo(r.tool);
        // An assertion rather than an expectation, because the next lines dereference the pointer.
        ASSERT_NE(info, nullptr) << r.tool;
        EXPECT_STREQ(info->Item, r.item) << r.tool;
        EXPECT_EQ(info->Page, r.page) << r.tool;
        EXPECT_EQ(info->BrushPanel, r.brush) << r.tool;
        EXPECT_EQ(ToolOptionsSectionName(r.tool), r.section) << r.tool;
        // Everything but PreciseCursor keeps its default, so the paint tool is seen in colour mode
        // only. Its other modes are covered with PaintBrushCursor below.
        TCursorState state;
        state.PreciseCursor = true;
        EXPECT_EQ(ToolCursor(r.tool, state), r.preciseCursor) << r.tool;
        state.PreciseCursor = false;
        EXPECT_EQ(ToolCursor(r.tool, state), r.ownCursor) << r.tool;
    }
    EXPECT_STREQ(ToolInfo(21)->Hint, "Line tool");
    EXPECT_STREQ(ToolInfo(29)->Hint, "Replace color tool");
    // Tool numbers run from 0 to 34; on either side of that the lookup gives null instead of
    // reading past the table.
    EXPECT_EQ(ToolInfo(35), nullptr);
    EXPECT_EQ(ToolInfo(-1), nullptr);
    EXPECT_EQ(ToolCursor(35, {}), std::nullopt);  // the cursor stays as it is
    TCursorState textPage;
    textPage.TextLayersPage = true;
    // The move tool is the one whose cursor depends on the page: with the text layers page
    // showing, it takes another slot than in the table above.
    EXPECT_EQ(ToolCursor(2, textPage), Slot("MYMUOVITESTO"));
}

TEST(ToolTable, GroupsHoldTheirTools) {
    // Each string collects the numbers of the tools a group accepts, so one comparison catches
    // both a missing tool and an extra one.
    std::string click, brush, timer, selection, shape, multi;
    for (int32_t t = 0; t < kToolCount; ++t) {
        const std::string id = std::to_string(t) + " ";
        if (IsClickTool(t)) click += id;
        if (IsBrushThreadTool(t)) brush += id;
        if (IsTimerTool(t)) timer += id;
        if (IsSelectionTool(t)) selection += id;
        if (IsSelectionShapeTool(t)) shape += id;
        if (IsMultiClickTool(t)) multi += id;
    }
    // The click, brush and timer groups split the tools between them: 9, 4 and 22 tools make up 0
    // to 34 with no overlap. A tool that moves between them has to leave one string and enter
    // another.
    EXPECT_EQ(click, "0 5 6 17 18 19 27 28 29 ");
    EXPECT_EQ(brush, "3 30 31 32 ");
    EXPECT_EQ(timer, "1 2 4 7 8 9 10 11 12 13 14 15 16 20 21 22 23 24 25 26 33 34 ");
    EXPECT_EQ(selection, "5 6 7 8 9 10 11 12 13 14 15 16 17 ");
    // These are the selection tools without 5, 6 and 9.
    EXPECT_EQ(shape, "7 8 10 11 12 13 14 15 16 17 ");
    // Being a multi-click tool is independent of the split above: 8 is a timer tool, while 17 and
    // 27 are click tools.
    EXPECT_EQ(multi, "8 17 27 ");
    EXPECT_FALSE(IsTimerTool(35));
}

TEST(ToolCursors, SlotsRunFrom5To59InResourceOrder) {
    // 55 names starting at slot 5 end at 59, so a name inserted in the middle shifts the number of
    // each one after it.
    EXPECT_EQ(kCursorSlotNames.size(), 55u);
    EXPECT_EQ(Slot("MYPENNA"), 5);
    EXPECT_EQ(Slot("MYCOLOR"), 10);
    EXPECT_EQ(Slot("MYTEXTURE"), 31);
    EXPECT_EQ(Slot("MYCROSS"), 45);
    EXPECT_EQ(Slot("MYMUOVITESTO"), 52);
    EXPECT_EQ(Slot("MYCROP"), 53);
    EXPECT_EQ(Slot("MYDIAGONALRESIZE2K"), 59);
    EXPECT_EQ(Slot("MYNOTHING"), -1);
}

TEST(PaintModes, SetPaintModeWorksOnTheLowSevenBits) {
    struct Case {
        int32_t mode, current;
        int32_t page;
        bool changed;
        int32_t retouchIndex, currentAfter;
    };
    // The low seven bits choose the page: 0 and 1 have their own, and from 2 on it is the retouch
    // page with index mode minus 2, so 5 gives 3. The whole mode is stored, high bit included,
    // which is why 133 stays 133. An unchanged mode reports its page but gives -1 as the index.
    const Case cases[] = {
        {5, 0, 2, true, 3, 5},        // "+/- Contrast"
        {133, 0, 2, true, 3, 133},    // 133 modulo 128 is 5
        {128, 1, 0, true, -1, 128},   // the colour page
        {1, 0, 1, true, -1, 1},
        {1, 1, 1, false, -1, 1},      // unchanged: only the page
        {12, 12, 2, false, -1, 12},
        {127, 0, 2, true, 18, 127},   // past the last kind: the last item
        {2, 5, 2, true, 0, 2},
    };
    for (const Case& c : cases) {
        // SetPaintMode writes the new mode through this argument, so it gets a copy and the table
        // stays as it is.
        int32_t current = c.current;
        const TPaintModeStep step = SetPaintMode(c.mode, current);
        EXPECT_EQ(step.Page, c.page) << c.mode;
        EXPECT_EQ(step.Changed, c.changed) << c.mode;
        EXPECT_EQ(step.RetouchIndex, c.retouchIndex) << c.mode;
        EXPECT_EQ(current, c.currentAfter) << c.mode;
    }
    int32_t current = 0;
    // The third argument is the number of items: 20 minus 2 is 18, cut to 4 as the last of five.
    EXPECT_EQ(SetPaintMode(20, current, 5).RetouchIndex, 4);  // a shorter combo clamps
}

TEST(PaintModes, PagesGiveTheModeAndTheObjectPageKeepsIt) {
    EXPECT_EQ(TakePaintModeFromPage(0, 7, 9), 0);
    EXPECT_EQ(TakePaintModeFromPage(1, 7, 9), 1);
    // The way back from SetPaintMode: retouch index 7 plus 2 gives mode 9. Without a choice, index
    // -1 counts as the first item and gives 2. Page 3 has no mode of its own and returns the
    // current one.
    EXPECT_EQ(TakePaintModeFromPage(2, 7, 9), 9);
    EXPECT_EQ(TakePaintModeFromPage(2, -1, 9), 2);
    EXPECT_EQ(TakePaintModeFromPage(3, 7, 9), 9);
}

TEST(PaintModes, RetouchKindsHaveTheirRangesAndSignedCursors) {
    EXPECT_STREQ(kRetouchKinds[3].Caption, "+/- Contrast");
    EXPECT_EQ(kRetouchKinds[3].Min, -50);
    EXPECT_EQ(kRetouchKinds[3].Max, 50);
    EXPECT_EQ(kRetouchKinds[0].Max, 100);
    EXPECT_TRUE(kRetouchKinds[11].KeepsRange);
    EXPECT_TRUE(kRetouchKinds[12].KeepsRange);
    EXPECT_FALSE(kRetouchKinds[13].KeepsRange);
    EXPECT_STREQ(kRetouchKinds[18].Caption, "Emboss Right");

    struct Case { int32_t mode, amount; bool precise; TCursorId cursor; };
    // Kinds are indexed two below their mode, so mode 5 is the contrast entry checked above. A
    // negative amount takes the slot ending in MENO, zero or more the one ending in PIU. Modes
    // without a signed pair show the cross, except mode 1, and PreciseCursor overrides them all.
    const Case cases[] = {
        {5, -10, false, Slot("MYCONTRASTMENO")}, {5, 0, false, Slot("MYCONTRASTPIU")},
        {3, -1, false, Slot("MYLUCEMENO")},      {11, 50, false, Slot("MYCYANPIU")},
        {6, -50, false, Slot("MYREDMENO")},      {1, 0, false, Slot("MYTEXTURE")},
        {0, 0, false, crCross},                  {2, 0, false, crCross},
        {12, -5, false, crCross},                {20, 0, false, crCross},
        {5, -10, true, crCross},                 {1, 0, true, crCross},
    };
    for (const Case& c : cases) {
        TCursorState s;
        s.PaintMode = c.mode;
        s.RetouchAmount = c.amount;
        s.PreciseCursor = c.precise;
        EXPECT_EQ(PaintBrushCursor(s), c.cursor) << c.mode << " " << c.amount;
        EXPECT_EQ(ToolCursor(kToolPaintBrush, s), c.cursor);
    }
}

// The test framework builds a new fixture for each test, and with it a new fFolders. The test that
// expects neither section to exist needs settings that earlier tests have not written to.
class DrawingOptions : public ::testing::Test {
protected:
    TTestUserFolders fFolders;
};

TEST_F(DrawingOptions, WrittenValuesReadBackAndFillModeIsClamped) {
    // The three numbers are the pen size, the polygon sides and the fill mode.
    TDrawingOptions o{true, true, false, false, 7, 9, 3};
    WriteToolOptions(kDraw, o);
    EXPECT_EQ(ReadToolOptions(kDraw, TDrawingOptions{}), o);
    // Written straight to the store, past WriteToolOptions, to show that reading does the
    // clamping: fill modes outside 0 to 4 move to the nearer end.
    for (auto [stored, read] : {std::pair{9, 4}, {-2, 0}, {4, 4}}) {
        RegWriteInteger(kDraw, "Fill_Mode", stored);
        EXPECT_EQ(ReadToolOptions(kDraw, TDrawingOptions{}).FillMode, read) << stored;
    }
}

TEST_F(DrawingOptions, MissingValuesKeepTheControlsButFillModeFallsToTheFirst) {
    TDrawingOptions shown{true, true, false, false, 12, 6, 3};
    TDrawingOptions read = ReadToolOptions("Nothing_Here", shown);
    EXPECT_EQ(read.PenSize, 12);
    EXPECT_EQ(read.PolygonSides, 6);
    EXPECT_TRUE(read.UsePattern);
    EXPECT_FALSE(read.Filled);
    // Fill mode is the exception: the 3 on show is not kept, and a missing value reads as 0.
    EXPECT_EQ(read.FillMode, 0);
}

// A Tools window and the other windows as choosing a tool sees them, recording the calls.
class ToolSelection : public DrawingOptions {
protected:
    void SetUp() override {
        CurrentTool = 1;
        PictureLoaded = true;
        fHooks.CloseCloneSourceWindow = [this] { fCalls.push_back("close clone"); };
        // An empty result stands for a Tools window that does not exist, which a test chooses
        // through fToolsWindow.
        fHooks.CurrentDrawingOptions = [this]() -> std::optional<TDrawingOptions> {
            if (!fToolsWindow) return std::nullopt;
            return fShown;
        };
        // Keeping what is shown lets the next tool change save it again, as controls in a window
        // would.
        fHooks.ShowDrawingOptions = [this](const TDrawingOptions& o) {
            fShown = o;
            fCalls.push_back("show options");
        };
        fHooks.ApplyPendingLayerResize = [this] { fCalls.push_back("resize"); };
        fHooks.ShowToolsWindow = [this] { fCalls.push_back("tools window"); };
        fHooks.ShowPaintMode = [this] { fCalls.push_back("paint mode"); };
        // Logs CurrentTool along with the page, which proves that the new tool is already set when
        // the page is built.
        fHooks.ShowToolPage = [this](TEditorTool t) {
            fCalls.push_back("page " + std::to_string(t) + " tool " + std::to_string(CurrentTool));
        };
        fHooks.UpdateToolCursor = [this] { fCalls.push_back("cursor"); };
        fHooks.RedrawCanvas = [this] { fCalls.push_back("redraw"); };
    }
    TToolHooks fHooks;
    std::vector<std::string> fCalls;
    bool fToolsWindow = true;
    TDrawingOptions fShown;
};

TEST_F(ToolSelection, StepsRunInOrder) {
    CurrentTool = 3;
    SelectTool(21, fHooks);
    EXPECT_EQ(CurrentTool, 21);
    // Tool 21 has an options section, so its options are shown before the window comes up. There
    // is no redraw, because neither 3 nor 21 is the work area or move layer tool.
    EXPECT_EQ(fCalls, (std::vector<std::string>{"close clone", "show options", "resize", "tools window", "paint mode",
                                                "page 21 tool 21", "cursor"}));
    fCalls.clear();
    SelectTool(kToolClone, fHooks);  // the Clone Source window stays; the move tool keeps a pending resize
    SelectTool(kToolMoveLayer, fHooks);
    // The first four entries belong to the clone tool, the rest to the move tool. Neither has an
    // options section, so no options are shown.
    EXPECT_EQ(fCalls, (std::vector<std::string>{"resize", "tools window", "page 32 tool 32", "cursor", "close clone",
                                                "tools window", "page 2 tool 2", "cursor", "redraw"}));
}

TEST_F(ToolSelection, OptionsOfTheOldGroupAreSavedBeforeTheNewGroupLoads) {
    WriteToolOptions(kDraw, TDrawingOptions{false, false, true, true, 5, 8, 2});
    CurrentTool = 14;
    fShown = TDrawingOptions{true, true, false, false, 30, 4, 1};  // the selection tool's options on show
    // With the order reversed, the loaded drawing options would replace the ones on show before
    // they were saved, and the selection section would receive the wrong values.
    SelectTool(21, fHooks);
    EXPECT_EQ(ReadToolOptions(kSel, {}), (TDrawingOptions{true, true, false, false, 30, 4, 1}));
    EXPECT_EQ(fShown, (TDrawingOptions{false, false, true, true, 5, 8, 2}));
    EXPECT_EQ(ReadToolOptions(kDraw, {}), fShown);  // the drawing group is not overwritten
    SelectTool(14, fHooks);                         // and back
    EXPECT_EQ(fShown, (TDrawingOptions{true, true, false, false, 30, 4, 1}));
}

TEST_F(ToolSelection, ToolsWithoutAGroupWriteNothingAndNoToolsWindowWritesTheDefaults) {
    CurrentTool = 3;
    // Neither 3 nor 5 has a section, so nothing may be written, not even an empty section.
    SelectTool(5, fHooks);
    EXPECT_FALSE(RegSectionExists(kSel));
    EXPECT_FALSE(RegSectionExists(kDraw));
    fToolsWindow = false;
    CurrentTool = 24;
    SelectTool(14, fHooks);
    // The fallback values of 99 differ from the defaults, so equality proves that the defaults
    // were really written to the section and not merely missing from it.
    EXPECT_EQ(ReadToolOptions(kDraw, {true, true, false, false, 99, 99, 4}), TDrawingOptions{});
}

TEST_F(ToolSelection, RedrawsWhenTheWorkAreaOrMoveLayerToolComesOrGoes) {
    struct Case { int32_t from, to; bool redraw; };
    // A redraw is due when the tool really changes and tool 1 or 2 is on either side, so 1 to 2
    // counts but 1 to 1 does not.
    const Case cases[] = {{1, 1, false}, {30, 1, true}, {1, 30, true}, {2, 3, true}, {3, 2, true},
                          {2, 2, false}, {1, 2, true}, {3, 30, false}, {14, 21, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(ToolChangeNeedsRedraw(c.from, c.to), c.redraw) << c.from << "->" << c.to;
        CurrentTool = static_cast<TEditorTool>(c.from);
        fCalls.clear();
        SelectTool(static_cast<TEditorTool>(c.to), fHooks);
        // The rule is checked twice, on its own and through SelectTool, where the redraw has to be
        // the last call.
        EXPECT_EQ(!fCalls.empty() && fCalls.back() == "redraw", c.redraw) << c.from << "->" << c.to;
    }
    // The change from 30 to 1 asks for a redraw by the rule above, but without a picture
    // SelectTool leaves it out.
    PictureLoaded = false;
    CurrentTool = 30;
    fCalls.clear();
    SelectTool(1, fHooks);
    EXPECT_NE(fCalls.back(), "redraw");
}

}  // namespace
