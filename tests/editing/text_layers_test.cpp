// The text-layer commands without a window: the refusal at the limit, duplicating, deleting
// with the rows shifting, exchanging, and the typing timer's rule.
#include <gtest/gtest.h>

#include "editing/image_layers.h"
#include "editing/text_layer_undo.h"
#include "editing/text_layers.h"
#include "editing_fixture.h"
#include "tests/shell/scripted_dialogs.h"

namespace {

// TheThirtiethIsRefusedForNewAndDuplicateAlike compares this whole text with what the dialogs
// recorded, so a change of one space or punctuation mark in the program's message has to be
// repeated here.
const char kRefusal[] =
    "Cannot create more than 30 layers !, sorry (if you really need to build more layers contact the author of the "
    "program";

// The layer tables are globals indexed by layer number from 1, with TextLayerCount and
// CurrentTextLayer beside them. The tests call the commands directly and then read those tables,
// so what one test leaves behind would reach the next if SetUp did not clear it.
class TextLayers : public zt_test::EditingTest {
protected:
    // Slot 0 and slot kTextLayerSlots are both cleared, so the loop runs one past the usual bound.
    // The hooks are emptied too, which keeps a callback set elsewhere from running inside these
    // tests.
    void SetUp() override {
        EditingTest::SetUp();
        for (int t = 0; t <= kTextLayerSlots; ++t) ClearTextLayerSlot(t);
        LayerHooks = {};
    }
    // Each call adds on top and makes the new layer current. A failed ASSERT_TRUE leaves only this
    // helper, not the test that called it, so later checks still run and may fail as a
    // consequence.
    void AddNamed(const std::string& text) {
        TTextLayerValues values;
        values.Text = text;
        values.X = static_cast<int32_t>(text.size());
        ASSERT_TRUE(AddTextLayer(values));
    }
    // Answers are queued before the command that asks, because the command asks and continues
    // within the one call. MessageTexts then gives the texts in the order they were shown.
    TScriptedDialogs dialogs;
};

TEST_F(TextLayers, ANewTextLayerTakesTheWindowsValues) {
    TTextLayerValues values;
    values.X = -7;
    values.Y = 9;
    values.Amount = 70;
    values.Angle = 45;
    values.Text = "Hello";
    values.FontName = "DejaVu Sans";
    values.FontStyle = TFontStyles{fsBold, fsItalic};
    values.FontHeight = 30;
    values.FontWidth = 12;
    values.Color = 0x123456;
    // Both flags start at the value opposite to the one expected at the end, so the last two
    // checks prove that AddTextLayer itself changed them.
    ComposedValid = 1;
    ProjectSaved = true;
    ASSERT_TRUE(AddTextLayer(values));
    EXPECT_EQ(TextLayerCount, 1);
    EXPECT_EQ(CurrentTextLayer, 1);
    EXPECT_EQ(TextLayerX[1], -7);
    EXPECT_EQ(TextLayerY[1], 9);
    // The window's amount counts the opposite way to the stored transparency: 70 is kept as 100 -
    // 70 = 30.
    EXPECT_EQ(TextLayerTransparency[1], 30);
    EXPECT_TRUE(TextLayerVisible[1]);
    EXPECT_EQ(TextLayerAngle[1], 45);
    EXPECT_EQ(TextLayerText[1], "Hello");
    EXPECT_EQ(TextLayerFontName[1], "DejaVu Sans");
    EXPECT_EQ(TextLayerFontStyle[1], (TFontStyles{fsBold, fsItalic}));
    EXPECT_EQ(TextLayerFontHeight[1], 30);
    EXPECT_EQ(TextLayerFontWidth[1], 12);
    EXPECT_EQ(TextLayerColor[1], 0x123456u);
    EXPECT_EQ(ComposedValid, 0) << "the composition must show the new layer";
    EXPECT_FALSE(ProjectSaved) << "the new layer is unsaved work";
}

TEST_F(TextLayers, TheThirtiethIsRefusedForNewAndDuplicateAlike) {
    for (int i = 0; i < kMaxTextLayers; ++i) AddNamed("t" + std::to_string(i));
    // Neither the top layer nor the first is current, so a refused command that still moved the
    // current layer would show up below.
    CurrentTextLayer = 4;
    TTextLayerValues values;
    // One answer for each refusal: the first for AddTextLayer, the second for DuplicateTextLayer.
    dialogs->Answer(mrOk);
    dialogs->Answer(mrOk);
    EXPECT_FALSE(AddTextLayer(values));
    EXPECT_FALSE(DuplicateTextLayer(4));
    EXPECT_EQ(dialogs->MessageTexts(), (std::vector<std::string>{kRefusal, kRefusal}));
    EXPECT_EQ(TextLayerCount, kMaxTextLayers);
    EXPECT_EQ(CurrentTextLayer, 4);
    // A duplicate that got through would carry the text of layer 4, "t3". The slot being empty
    // also shows that the limit lies below the 30 the message speaks of.
    EXPECT_TRUE(TextLayerText[30].empty());
}

TEST_F(TextLayers, DuplicateCopiesEveryFieldOnTop) {
    AddNamed("one");
    AddNamed("two");
    // AddNamed sets neither the wave nor the colour, so these two show that the copy takes more
    // than the text and position.
    TextLayerWaveAmplitude[1] = 5;
    TextLayerColor[1] = 0x0000FF;
    ASSERT_TRUE(DuplicateTextLayer(1));
    EXPECT_EQ(TextLayerCount, 3);
    EXPECT_EQ(CurrentTextLayer, 3);
    EXPECT_EQ(TextLayerText[3], "one");
    EXPECT_EQ(TextLayerWaveAmplitude[3], 5);
    // The lowest byte is red: 0x0000FF gives 255,0,0, and 0x0A141E gives 0x1E = 30, 0x14 = 20,
    // 0x0A = 10.
    EXPECT_EQ(TextLayerColorText(TextLayerColor[3]), "255,0,0");
    EXPECT_EQ(TextLayerColorText(0x0A141E), "30,20,10");
}

// The row counts from 0 as in a list, while current is a layer number counting from 1, with 0 for
// no layer. Row r therefore stands for layer r + 1.
struct DeleteCase {
    int32_t count, row;
    std::vector<std::string> left;
    int32_t current;
};

TEST_F(TextLayers, DeleteShiftsTheRowsAndKeepsTheCurrentLayerInRange) {
    // The last layer added is current before each deletion. Afterwards the layer below the deleted
    // one is current: row 2 of three gives layer 2, row 1 gives layer 1. Row 0 has nothing below
    // it, so it gives layer 1 while any remain.
    const DeleteCase cases[] = {
        {3, 0, {"b", "c"}, 1},  // the first row: the first remaining layer, not one past the end
        {3, 1, {"a", "c"}, 1},
        {3, 2, {"a", "b"}, 2},
        {1, 0, {}, 0},  // none remain
    };
    for (const DeleteCase& c : cases) {
        // The cases share the global tables, so both the slots and the two counters have to go
        // back to empty before the next case adds its layers.
        for (int t = 1; t <= kTextLayerSlots; ++t) ClearTextLayerSlot(t);
        TextLayerCount = CurrentTextLayer = 0;
        for (int i = 0; i < c.count; ++i) AddNamed(std::string(1, static_cast<char>('a' + i)));
        dialogs->Answer(mrYes);
        ASSERT_TRUE(DeleteTextLayerRow(c.row));
        std::vector<std::string> left;
        for (int t = 1; t <= TextLayerCount; ++t) left.push_back(TextLayerText[t]);
        EXPECT_EQ(left, c.left) << c.count << " " << c.row;
        EXPECT_EQ(CurrentTextLayer, c.current) << c.count << " " << c.row;
        // Shifting down leaves the old top slot free, and it must be cleared: deleting row 0 of
        // three moves "b" to slot 1 and "c" to slot 2, and slot 3 may not keep a second "c".
        EXPECT_TRUE(TextLayerText[c.count].empty());
        EXPECT_LE(CurrentTextLayer, TextLayerCount);
    }
    EXPECT_EQ(dialogs->MessageTexts()[0],
              "Are you sure you want to delete the current Text layer (this cannot be undone) ?");
    AddNamed("x");
    dialogs->Answer(mrNo);
    // Answering No returns false and leaves the layer in place.
    EXPECT_FALSE(DeleteTextLayerRow(0));
    EXPECT_EQ(TextLayerCount, 1);
    EXPECT_FALSE(DeleteTextLayerRow(-1));  // no current row: nothing asked
}

TEST_F(TextLayers, FrontAndBackExchangeWithTheEndLayers) {
    for (const char* t : {"a", "b", "c"}) AddNamed(t);
    // Every field of a layer travels with it: each holds a value of its own per layer.
    const auto mark = [](int32_t t) {
        // Each field has its own offset, so a field that is left behind or mixed up with another
        // gives a wrong number. Layer 2, for example, holds Y 20, transparency 22 and angle 32.
        TextLayerX[t] = t;
        TextLayerY[t] = 10 * t;
        TextLayerTransparency[t] = 20 + t;
        TextLayerVisible[t] = t != 1;
        TextLayerAngle[t] = 30 + t;
        TextLayerWaveAmplitude[t] = 40 + t;
        TextLayerWavePeriod[t] = 50 + t;
        TextLayerFontName[t] = "font " + std::to_string(t);
        TextLayerFontStyle[t] = t == 1 ? TFontStyles{fsBold} : TFontStyles{};
        TextLayerFontHeight[t] = 60 + t;
        TextLayerFontWidth[t] = 70 + t;
        TextLayerColor[t] = 80u + static_cast<uint32_t>(t);
        TextLayerWidth[t] = 90 + t;
        TextLayerHeight[t] = 100 + t;
    };
    // Checks that the slot now holds the layer that was marked as t. The text comes from AddNamed,
    // so t = 1 means "a".
    const auto expectHolds = [](int32_t slot, int32_t t) {
        EXPECT_EQ(TextLayerText[slot], std::string(1, static_cast<char>('a' + t - 1))) << slot;
        EXPECT_EQ(TextLayerX[slot], t) << slot;
        EXPECT_EQ(TextLayerY[slot], 10 * t) << slot;
        EXPECT_EQ(TextLayerTransparency[slot], 20 + t) << slot;
        EXPECT_EQ(TextLayerVisible[slot], t != 1) << slot;
        EXPECT_EQ(TextLayerAngle[slot], 30 + t) << slot;
        EXPECT_EQ(TextLayerWaveAmplitude[slot], 40 + t) << slot;
        EXPECT_EQ(TextLayerWavePeriod[slot], 50 + t) << slot;
        EXPECT_EQ(TextLayerFontName[slot], "font " + std::to_string(t)) << slot;
        EXPECT_EQ(TextLayerFontStyle[slot], t == 1 ? TFontStyles{fsBold} : TFontStyles{}) << slot;
        EXPECT_EQ(TextLayerFontHeight[slot], 60 + t) << slot;
        EXPECT_EQ(TextLayerFontWidth[slot], 70 + t) << slot;
        EXPECT_EQ(TextLayerColor[slot], 80u + static_cast<uint32_t>(t)) << slot;
        EXPECT_EQ(TextLayerWidth[slot], 90 + t) << slot;
        EXPECT_EQ(TextLayerHeight[slot], 100 + t) << slot;
    };
    for (int32_t t = 1; t <= 3; ++t) mark(t);
    ComposedValid = 1;
    ProjectSaved = true;
    CurrentTextLayer = 1;
    // The two end layers change places and the middle one stays: a, b, c becomes c, b, a. Moving
    // the others down by one instead would give b, c, a and fail on slots 1 and 2.
    BringTextLayerToFront();
    expectHolds(3, 1);
    expectHolds(1, 3);
    expectHolds(2, 2);
    EXPECT_EQ(CurrentTextLayer, 3);
    EXPECT_EQ(ComposedValid, 0) << "the composition must show the new order";
    EXPECT_FALSE(ProjectSaved) << "the new order is unsaved work";
    // Layer "a" is still the current one, now in slot 3, so sending it back restores the first
    // order.
    SendTextLayerToBack();
    EXPECT_EQ(TextLayerText[1], "a");
    EXPECT_EQ(CurrentTextLayer, 1);
    SendTextLayerToBack();  // already at the bottom
    EXPECT_EQ(TextLayerText[1], "a");
}

TEST_F(TextLayers, TypingPreviewsOncePerTickAndStopsOneTickAfterTheTyping) {
    TTextTypingTimer timer;
    EXPECT_TRUE(timer.Change("a"));
    timer.Change("ab");
    timer.Change("abc");
    EXPECT_TRUE(timer.Running());
    // Three changes before the tick lead to a single preview, showing the latest text. The next
    // tick finds nothing new and stops the timer.
    EXPECT_EQ(timer.Tick(), TTextTypingTimer::TTick::Preview);
    EXPECT_EQ(timer.Shown(), "abc");
    EXPECT_EQ(timer.Tick(), TTextTypingTimer::TTick::Stop);
    EXPECT_FALSE(timer.Running());
}

// The tables an undo step keeps go through its file unchanged, every field and style; a
// file cut short, padded, of another kind or naming more layers than the tables hold is
// refused, never half read.
TEST_F(TextLayers, TheStepFileKeepsEveryFieldAndRefusesWhatIsNotOne) {
    AddNamed("Hello");
    // An empty text checks that a string of length zero survives the file and does not shift the
    // fields after it.
    AddNamed("");
    TextLayerFontStyle[1] = TFontStyles{fsItalic, fsStrikeOut};
    TextLayerColor[1] = 0x00FEDCBAu;
    TextLayerX[2] = -10000;
    TextLayerAngle[2] = -180;
    TextLayerWaveAmplitude[2] = 7;
    TextLayerWavePeriod[2] = 3;
    TextLayerVisible[2] = false;
    TextLayerWidth[1] = 321;
    CurrentTextLayer = 1;
    const TTextLayersState state = TakeTextLayersState();
    const std::string bytes = TextLayersStateBytes(state);
    ASSERT_EQ(ParseTextLayersState(bytes), state);

    // With the tables wiped, the values checked below can come only from PutTextLayersState.
    for (int t = 0; t <= kTextLayerSlots; ++t) ClearTextLayerSlot(t);
    TextLayerCount = CurrentTextLayer = 0;
    PutTextLayersState(state);
    EXPECT_EQ(TextLayerCount, 2);
    EXPECT_EQ(CurrentTextLayer, 1);
    EXPECT_EQ(TextLayerText[1], "Hello");
    EXPECT_EQ(TextLayerFontStyle[1], (TFontStyles{fsItalic, fsStrikeOut}));
    EXPECT_EQ(TextLayerColor[1], 0x00FEDCBAu);
    EXPECT_EQ(TextLayerX[2], -10000);
    EXPECT_FALSE(TextLayerVisible[2]);
    EXPECT_EQ(TakeTextLayersState(), state);

    TTextLayersState tooMany;
    tooMany.Layers.resize(kMaxTextLayers + 1);
    TTextLayersState all;
    // Exactly the maximum, with the top layer current, must still be accepted, which fixes the
    // limit from both sides together with tooMany.
    all.Layers.resize(kMaxTextLayers);
    all.Current = kMaxTextLayers;
    ASSERT_TRUE(ParseTextLayersState(TextLayersStateBytes(all)));
    TTextLayersState currentPastTheEnd = state;
    // The state has two layers, so a current layer of 3 points past them.
    currentPastTheEnd.Current = 3;
    const std::string bad[] = {
        bytes.substr(0, bytes.size() - 1),
        bytes + "x",
        std::string(),
        "BM" + bytes.substr(2),
        TextLayersStateBytes(tooMany),
        TextLayersStateBytes(currentPastTheEnd),
    };
    for (const std::string& b : bad) EXPECT_FALSE(ParseTextLayersState(b)) << b.size();
    // A text whose length reaches past the end.
    std::string longText = bytes;
    // Offset 22 depends on the layout that TextLayersStateBytes writes. If fields are added or
    // moved ahead of the first text, this offset has to move with them.
    longText[22] = '\x7F';
    EXPECT_FALSE(ParseTextLayersState(longText));
}

}  // namespace
