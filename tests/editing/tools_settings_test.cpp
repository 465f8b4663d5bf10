// The Tools window's settings without the window: pages and the brush panel by tool, the
// size slider's maximum at every page change, the two settings sections read back with
// crudini, the brush arrows, the margin queries and the brush-size pop-up's rules.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "editing/brush_masks.h"
#include "editing/tools_settings.h"
#include "editing_fixture.h"
#include "shell/services/settings_store.h"
#include "tests/services/user_folders.h"
#include "tests/test_tools.h"

namespace {

TEST(ToolsPages, PageAndPanelsByTool) {
    struct TCase {
        int32_t tool;
        bool useBrush;
        TToolPage page;
        bool panel, filled, sides;
    };
    // UseBrush matters on the geometric page, where it brings up the brush panel for tools 21 and
    // 7. The rows for tools 5 and 4 set it as well and expect no panel, so the flag alone must not
    // show it.
    const TCase cases[] = {
        {30, false, TToolPage::PaintBrush, true, false, false},
        {9, false, TToolPage::PaintBrush, true, false, false},
        {33, false, TToolPage::ObjectStamp, false, false, false},
        {21, false, TToolPage::GeometricDrawing, false, false, false},
        {21, true, TToolPage::GeometricDrawing, true, false, false},
        {7, true, TToolPage::GeometricDrawing, true, false, false},
        {23, false, TToolPage::GeometricDrawing, false, true, false},
        {26, false, TToolPage::GeometricDrawing, false, true, true},
        {27, false, TToolPage::GeometricDrawing, false, false, false},
        {5, true, TToolPage::MagicWand, false, false, false},
        {34, false, TToolPage::Deform, false, false, false},
        {28, false, TToolPage::FillReplace, false, false, false},
        {29, false, TToolPage::FillReplace, false, false, false},
        {3, false, TToolPage::EraseLayer, true, false, false},
        {31, false, TToolPage::History, true, false, false},
        {32, false, TToolPage::Clone, true, false, false},
        {0, false, TToolPage::Info, false, false, false},
        {18, false, TToolPage::Info, false, false, false},
        {4, true, TToolPage::Info, false, false, false},
    };
    for (const TCase& c : cases) {
        // Fresh settings for each row keep the page change of one tool from leaking into the next.
        TToolsSettings s;
        s.UseBrush = c.useBrush;
        const TToolPageState state = ShowToolPage(s, c.tool, 640, 480);
        EXPECT_EQ(state.Page, c.page) << c.tool;
        EXPECT_EQ(state.BrushPanelVisible, c.panel) << c.tool;
        EXPECT_EQ(state.FilledEnabled, c.filled) << c.tool;
        EXPECT_EQ(state.SidesEnabled, c.sides) << c.tool;
    }
    EXPECT_EQ(ToolPageGap(kPageAreaHeight, ToolPageDesignHeight(TToolPage::GeometricDrawing)), 11);
    // The object stamp page is 127 high, more than the area offers, so the gap stops at 0 instead
    // of going negative.
    EXPECT_EQ(ToolPageGap(kPageAreaHeight, ToolPageDesignHeight(TToolPage::ObjectStamp)), 0) << "taller than the area";
}

TEST(ToolsPages, EachPageHasItsDesignHeight) {
    // The brush page holds the painting options beside the brush panel, so it is taller than
    // the bare design's 41 pixels; the other nine keep their design heights.
    const std::pair<TToolPage, int32_t> heights[] = {
        {TToolPage::PaintBrush, 113}, {TToolPage::MagicWand, 57},   {TToolPage::GeometricDrawing, 96},
        {TToolPage::ObjectStamp, 127}, {TToolPage::Deform, 87},     {TToolPage::FillReplace, 68},
        {TToolPage::EraseLayer, 60},  {TToolPage::History, 42},    {TToolPage::Clone, 43},
        {TToolPage::Info, 93},
    };
    for (const auto& [page, height] : heights) EXPECT_EQ(ToolPageDesignHeight(page), height) << ToolPagePanelName(page);
}

TEST(ToolsPages, EveryPageChangeResetsTheSizeMaximum) {
    TToolsSettings s;
    EXPECT_EQ(s.BrushSize.Max, 500);
    // 300 is allowed under the starting maximum of 500 but not under the 180 that a page change
    // sets, so the position has to come down with the maximum.
    s.BrushSize.SetPosition(300);
    ShowToolPage(s, 30, 1000, 400);
    EXPECT_EQ(s.BrushSize.Max, 180);
    EXPECT_EQ(s.BrushSize.Increment, 5);
    EXPECT_EQ(s.BrushSize.Position, 180);
    // The deform radius follows the picture size passed in: 500 is half of 1000 here, and 45 is
    // half of 90 in the second call, so the longer side counts whichever way the picture lies.
    EXPECT_EQ(s.DeformRadius.Max, 500);
    // The maximum is raised by hand so that the second page change has something to reset. Without
    // this line the 180 left by the first call would pass the check even if the reset ran only
    // once.
    s.BrushSize.Max = 500;
    ShowToolPage(s, 1, 10, 90);
    EXPECT_EQ(s.BrushSize.Max, 180);
    EXPECT_EQ(s.DeformRadius.Max, 45);
    EXPECT_EQ(s.DeformRadius.Position, 45);
}

// MissingValuesKeepTheCurrentOnes also counts on the brush size starting at 25, so a changed start
// value has to be changed in both tests.
TEST(ToolsSettings, StartValues) {
    const TToolsSettings s;
    EXPECT_EQ(s.BrushSize.Position, 25);
    EXPECT_EQ(s.BrushStep.Position, 25);
    EXPECT_EQ(s.BrushAmount.Position, 100);
    EXPECT_EQ(s.BrushDensity.Position, 100);
    EXPECT_EQ(s.WandTolerance.Position, 25);
    EXPECT_EQ(s.FillTolerance.Position, 50);
    EXPECT_EQ(s.StampDistance.Max, 200);
    EXPECT_EQ(s.EffectGraduality.Position, 20);
    EXPECT_EQ(s.DeformIntensity.Position, 7);
    EXPECT_EQ(s.HistoryUndo.Position, -1);
    EXPECT_TRUE(s.Filled && s.Antialias && !s.UseBrush && s.UseRepository);
    EXPECT_EQ(s.Sides, 3);
    EXPECT_EQ(s.StampOrder, -1);
}

// Reads one key with an outside program, so the written file is checked without the loader that
// the same test exercises later. A mistake shared by saving and loading would otherwise cancel
// out.
std::string Crudini(const std::string& file, const std::string& section, const std::string& key) {
    // The single quotes keep spaces in the path or section together when the shell splits the
    // command.
    const std::string command = "crudini --get '" + file + "' '" + section + "' '" + key + "'";
    zt_test::RequireToolOf(command);
    // The pipe closes itself through pclose on every way out. If popen fails the pointer is null,
    // the read loop is skipped and the result is an empty string, the same as when crudini finds
    // no key, because its error output is discarded.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen((command + " 2>/dev/null").c_str(), "r"), ::pclose);
    std::string out;
    char buffer[256];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

TEST(ToolsSettings, BrushSettingsRoundTripThroughTheSettingsFile) {
    TTestUserFolders folders;
    TToolsSettings s;
    s.BrushSize.SetPosition(120);
    s.BrushStep.SetPosition(3);
    s.BrushAmount.SetPosition(64);
    s.BrushDensity.SetPosition(0);
    // The six painting options are globals, not part of TToolsSettings. Each gets the opposite of
    // the value it is given again before loading, so an option that is not saved or not loaded
    // shows up.
    PreciseCursor = false;
    PaintOnlyWhenMoving = false;
    LargeSteps = true;
    PaintStyle = 1;
    RotateBrushStrokes = true;
    PrecisePaintControl = true;
    SaveBrushSettings(s);

    const std::string file = SettingsFileName();
    struct TKey {
        const char* section;
        const char* key;
        int32_t value;
    };
    // Switches are stored as 0 or 1. PaintOnlyWhenMoving goes under the key Stop_Painting in the
    // same sense, so false is stored as 0.
    const TKey keys[] = {
        {"TRollUp", "BrushSize", 120},           {"TRollUp", "BrushStep", 3},
        {"TRollUp", "BrushAmount", 64},          {"TRollUp", "BrushDensity", 0},
        {"Painting_Options", "Precise_Cursors", 0}, {"Painting_Options", "Stop_Painting", 0},
        {"Painting_Options", "Large_Steps", 1},  {"Painting_Options", "Painting_Style", 1},
        {"Painting_Options", "RotateBrushes", 1}, {"Painting_Options", "Precise_Painting", 1},
    };
    for (const TKey& k : keys) {
        const std::string text = Crudini(file, k.section, k.key);
        // The stored text carries a prefix that ends in a colon, with the number after it in
        // decimal. Without a colon, npos + 1 wraps to 0 and the whole text is parsed; an empty
        // text then makes stoi throw, which also fails the test.
        EXPECT_NE(text.find(':'), std::string::npos) << k.key << ": " << text;
        EXPECT_EQ(std::stoi(text.substr(text.find(':') + 1)), k.value) << k.key << ": " << text;
    }

    // The globals are moved away from the saved values and a new settings object starts from its
    // defaults, so the values checked below can come only from the file.
    PreciseCursor = PaintOnlyWhenMoving = true;
    LargeSteps = RotateBrushStrokes = PrecisePaintControl = false;
    PaintStyle = 0;
    TToolsSettings loaded;
    LoadBrushSettings(loaded);
    EXPECT_EQ(loaded.BrushSize.Position, 120);
    EXPECT_EQ(loaded.BrushStep.Position, 3);
    EXPECT_EQ(loaded.BrushAmount.Position, 64);
    EXPECT_EQ(loaded.BrushDensity.Position, 0);
    EXPECT_FALSE(PreciseCursor);
    EXPECT_FALSE(PaintOnlyWhenMoving);
    EXPECT_TRUE(LargeSteps && RotateBrushStrokes && PrecisePaintControl);
    EXPECT_EQ(PaintStyle, 1);
    // Globals outlive the test, and MissingValuesKeepTheCurrentOnes expects both cursor switches
    // to be true, so they are put back here.
    PreciseCursor = PaintOnlyWhenMoving = true;
    LargeSteps = RotateBrushStrokes = PrecisePaintControl = false;
    PaintStyle = 0;
}

TEST(ToolsSettings, MissingValuesKeepTheCurrentOnes) {
    TTestUserFolders folders;
    TToolsSettings s;
    // 33 differs from the start value of 100, which tells keeping the current value apart from
    // falling back to the default. Nothing is saved before the load.
    s.BrushAmount.SetPosition(33);
    LoadBrushSettings(s);
    EXPECT_EQ(s.BrushAmount.Position, 33);
    EXPECT_EQ(s.BrushSize.Position, 25);
    EXPECT_TRUE(PreciseCursor);
    EXPECT_TRUE(PaintOnlyWhenMoving);
}

TEST(ToolsBrushArrows, StopAtTheRoundBrushAndTheLastBrush) {
    struct TCase {
        int32_t current, count;
        bool next;
        int32_t result;
    };
    // Index -1 is the round brush, one step before brush 0. Stepping back from 0 reaches it and
    // stepping back again stays there; stepping on from 4 of 5 stays at 4, and with no brushes at
    // all the index remains -1.
    const TCase cases[] = {
        {0, 5, false, -1}, {-1, 5, false, -1}, {3, 5, true, 4}, {4, 5, true, 4}, {-1, 0, true, -1}, {-1, 2, true, 0},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(StepBrushIndex(c.current, c.count, c.next), c.result) << c.current << " of " << c.count;
}

class MarginQueries : public zt_test::EditingTest {};

TEST_F(MarginQueries, QueriesAndEnteredEdges) {
    WorkAreaLeft = 10;
    WorkAreaTop = 20;
    WorkAreaRight = 150;
    WorkAreaBottom = 90;
    struct TCase {
        TMarginSide side;
        TMarginQuery query;
    };
    // For a picture of 200 by 100 the entries run to 199 and 99, the last pixel positions. Right
    // and bottom are stored one past the last pixel, so the stored 150 and 90 are shown as 149 and
    // 89.
    const TCase cases[] = {
        {TMarginSide::Left, {"Left:", 0, 199, 10}},
        {TMarginSide::Right, {"Right:", 0, 199, 149}},
        {TMarginSide::Top, {"Top:", 0, 99, 20}},
        {TMarginSide::Bottom, {"Bottom:", 0, 99, 89}},
    };
    for (const TCase& c : cases) {
        const TMarginQuery q = MarginQueryOf(c.side, 200, 100);
        EXPECT_EQ(q.Caption, c.query.Caption);
        EXPECT_EQ(q.Minimum, c.query.Minimum);
        EXPECT_EQ(q.Maximum, c.query.Maximum) << q.Caption;
        EXPECT_EQ(q.Value, c.query.Value) << q.Caption;
    }
    // The calls from here on build on each other: every limit tested below comes from the edges
    // set by the lines before it, so their order matters.
    ApplyMarginValue(TMarginSide::Right, 99);
    EXPECT_EQ(WorkAreaRight, 100) << "right and bottom are exclusive";
    ApplyMarginValue(TMarginSide::Bottom, 49.5);
    EXPECT_EQ(WorkAreaBottom, 51) << "49.5 rounds to 50";
    ApplyMarginValue(TMarginSide::Left, 5);
    EXPECT_EQ(WorkAreaLeft, 5);
    // An edge past the opposite one keeps one pixel of work area.
    ApplyMarginValue(TMarginSide::Left, 150);
    // The right edge stands at 100, so the left edge stops at 99.
    EXPECT_EQ(WorkAreaLeft, 99);
    ApplyMarginValue(TMarginSide::Top, 80);
    // The bottom edge is 51 by now, which holds the top edge at 50.
    EXPECT_EQ(WorkAreaTop, 50);
    ApplyMarginValue(TMarginSide::Bottom, 3);
    // An entry of 3 would mean 4 as the exclusive edge, above the top edge at 50, so the bottom is
    // held at 51. The right edge below is held at 100 by the left one at 99.
    EXPECT_EQ(WorkAreaBottom, 51);
    ApplyMarginValue(TMarginSide::Right, 0);
    EXPECT_EQ(WorkAreaRight, 100);
}

TEST(BrushPreview, SideNumberAndLife) {
    EXPECT_EQ(BrushPreviewSide(25, 2.0), 50);
    EXPECT_EQ(BrushPreviewSide(25, 0.5), 12);  // 12.5 to even
    // What counts is the size on screen, brush size times zoom, and the number appears from 16 on:
    // 30 at half zoom gives 15 and shows none, 32 gives 16 and does.
    EXPECT_FALSE(BrushPreviewShowsSize(30, 0.5));
    EXPECT_TRUE(BrushPreviewShowsSize(32, 0.5));
    EXPECT_FALSE(BrushPreviewShowsSize(15, 1.0));
    EXPECT_TRUE(BrushPreviewShowsSize(16, 1.0));
    TBrushPreviewLife life;
    life.Shown(40);
    // Each tick compares with the size seen last and remembers the new one. 44 differs from 40 and
    // 50 from 44, so the preview stays up until 50 is seen twice running.
    EXPECT_FALSE(life.Tick(44)) << "the size changed during the second";
    EXPECT_FALSE(life.Tick(50));
    EXPECT_TRUE(life.Tick(50)) << "a second without change closes it";
}

}  // namespace
