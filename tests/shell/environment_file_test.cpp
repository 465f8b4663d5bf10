// "environment.dat": 750 lines with CR LF, every value on its line, and a file that lies
// about any value restores the rest.
#include "shell/environment_file.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Cuts the text at each CR LF and drops the separators, so index i of the result is line i of the
// file counted from 0. A tail without CR LF fails the expectation and is left out. The break
// matters: npos + 2 wraps round to 1, and the loop would start over instead of ending.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        EXPECT_NE(end, std::string::npos);
        if (end == std::string::npos) break;
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The values lie inside what Limits() allows, so a parse with those limits has no reason to
// replace one of them. Most differ from the defaults, which makes a value that was dropped
// visible.
TProjectEnvironment Sample() {
    TProjectEnvironment e;
    e.SelectionActive = true;
    e.ProjectSaved = false;
    e.UndoBufferSize = 40;
    e.UndoIndex = 3;
    // The line feed inside the name must leave as the two characters \n. Written raw it would
    // split the line and move every later value down by one.
    e.CurrentFileName = "/p/two\nlines.jpg";
    e.SourceFileName = "/p/src.jpg";
    e.ZoomPercent = 250;
    e.ScrollX = -10;
    e.ScrollY = 12;
    e.WorkAreaLeft = 1;
    e.WorkAreaTop = 2;
    e.WorkAreaRight = 30;
    e.WorkAreaBottom = 20;
    e.SelectionUndoIndex = 4;
    e.CurrentLayer = 2;
    e.CurrentTextLayer = 1;
    e.LayersPage = 1;
    e.CurrentTool = 7;
    e.PaintMode = 3;
    e.DpiX = 300;
    e.DpiY = 150;
    e.ShowGrid = true;
    e.SnapToGrid = true;
    e.GridStepX = 8;
    e.GridStepY = 9;
    e.Slots[0] = {2, 1, -4, 5};
    e.Slots[1] = {61, 2, 0, 0};
    e.Slots[119] = {62, 120, 7, 8};  // a step of the text layers
    return e;
}

// 40 and 30 bound the work area and the scrolling; 2, 1 and 10 are the highest layer, text layer
// and selection undo index that the cases below let through.
TEnvironmentLimits Limits() { return {40, 30, 2, 1, 10}; }

}  // namespace

TEST(EnvironmentFile, HoldsSevenHundredFiftyLinesWithEveryValueOnItsLine) {
    const std::string text = EnvironmentText(Sample());
    // Equal counts of CR and LF also show that the line feed in the sample's file name was not
    // written as a line break.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 750);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 750);
    const std::vector<std::string> l = Lines(text);
    ASSERT_EQ(l.size(), 750u);
    // The position in this list is the line number that the cases of a later test use: 6 is the
    // undo buffer size, 10 the zoom, 13 to 16 the work area.
    const std::vector<std::string> head = {"Zarvo Environment Data file v.", "6.0.11", "609", "1", "0", "0", "40", "3",
                                           "/p/two\\nlines.jpg", "/p/src.jpg", "250", "-10", "12", "1", "2", "30",
                                           "20", "4", "2", "1", "1", "7", "3", "300", "150", "1", "0", "1", "8", "9"};
    EXPECT_EQ(std::vector<std::string>(l.begin(), l.begin() + 30), head);
    EXPECT_EQ(std::vector<std::string>(l.begin() + 30, l.begin() + 36),
              (std::vector<std::string>{"2", "1", "-4", "5", "0", "0"}));
    EXPECT_EQ(std::vector<std::string>(l.begin() + 744, l.end()),
              (std::vector<std::string>{"62", "120", "7", "8", "0", "0"}));
}

TEST(EnvironmentFile, ReadsBackWhatWasWritten) {
    const TProjectEnvironment e = ParseEnvironment(EnvironmentText(Sample()), {}, Limits());
    // Comparing the texts compares every written value at once, without an equality operator on
    // the structure.
    EXPECT_EQ(EnvironmentText(e), EnvironmentText(Sample()));
    EXPECT_EQ(e.CurrentFileName, "/p/two\nlines.jpg");
}

TEST(EnvironmentFile, EachValueOutsideItsRangeKeepsItsDefaultAndTheRestIsRestored) {
    struct TCase {
        int line;
        std::string value;
        std::function<bool(const TProjectEnvironment&)> kept;
    };
    TProjectEnvironment defaults;
    defaults.ZoomPercent = 100;
    defaults.WorkAreaRight = 40;
    defaults.WorkAreaBottom = 30;
    // Some values are judged against others: undo index 41 is one past the buffer of 40, and a
    // wrong right edge puts the whole work area back to 0, 0, 40, 30. A buffer of 121 falls back
    // to 60 and leaves the index at 3.
    const std::vector<TCase> cases = {
        {6, "121", [](auto& e) { return e.UndoBufferSize == 60 && e.UndoIndex == 3; }},
        {7, "41", [](auto& e) { return e.UndoIndex == 0; }},
        {10, "0", [](auto& e) { return e.ZoomPercent == 100; }},
        {10, "2.5", [](auto& e) { return e.ZoomPercent == 100; }},
        {11, "61", [](auto& e) { return e.ScrollX == 0; }},  // beyond 40 + 40 div 2
        {12, "-16", [](auto& e) { return e.ScrollY == 0; }},
        {15, "41", [](auto& e) { return e.WorkAreaLeft == 0 && e.WorkAreaRight == 40 && e.WorkAreaBottom == 30; }},
        {13, "30", [](auto& e) { return e.WorkAreaLeft == 0 && e.WorkAreaRight == 40; }},  // empty area
        {17, "11", [](auto& e) { return e.SelectionUndoIndex == 0; }},
        {18, "3", [](auto& e) { return e.CurrentLayer == 0; }},
        {19, "2", [](auto& e) { return e.CurrentTextLayer == 0; }},
        {20, "2", [](auto& e) { return e.LayersPage == -1; }},
        {21, "35", [](auto& e) { return e.CurrentTool == 1; }},
        {23, "-1", [](auto& e) { return e.DpiX == 0 && e.DpiY == 150; }},
        {28, "0", [](auto& e) { return e.GridStepX == 20; }},
        {30, "63", [](auto& e) { return e.Slots[0].Layer == 0 && e.Slots[0].Left == -4; }},  // 62: a text step
        {25, "x", [](auto& e) { return !e.ShowGrid && e.SnapToGrid; }},
    };
    for (const TCase& c : cases) {
        // Each case starts from a fresh text, so exactly one line is wrong at a time.
        std::vector<std::string> l = Lines(EnvironmentText(Sample()));
        l[static_cast<size_t>(c.line)] = c.value;
        std::string text;
        for (const std::string& line : l) text += line + "\r\n";
        const TProjectEnvironment e = ParseEnvironment(text, defaults, Limits());
        EXPECT_TRUE(c.kept(e)) << "line " << c.line << " = " << c.value;
        // Tool and zoom stand on lines far apart, so together they show that the parse went on
        // past the spoiled line.
        EXPECT_EQ(e.CurrentTool == 7 || c.line == 21, true);
        EXPECT_EQ(e.ZoomPercent == 250 || c.line == 10, true) << c.line;
    }
}

TEST(EnvironmentFile, AFileWithoutItsLineCountGivesTheDefaultsWhole) {
    TProjectEnvironment defaults;
    defaults.CurrentTool = 5;
    const std::string text = EnvironmentText(Sample());
    // Twelve characters are the last four lines, 7, 8, 0 and 0, each with its CR LF. The three
    // texts thus have 746, 751 and no lines.
    for (const std::string& broken : {text.substr(0, text.size() - 2 * 6), text + "1\r\n", std::string()}) {
        const TProjectEnvironment e = ParseEnvironment(broken, defaults, Limits());
        EXPECT_EQ(e.CurrentTool, 5);
        // The test leaves the zoom alone, so 100 is what the structure starts with; the sample's
        // 250 would show a partly used file.
        EXPECT_EQ(e.ZoomPercent, 100);
    }
}
