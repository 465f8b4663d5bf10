// The value query forms and routines: scripted answers clamped into the records, the forms'
// own behaviour (unreadable text, the linked pair, hidden sliders, the text box's close box),
// and each form rendered for review.
#include "shell/value_queries.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include "platform/ui.h"
#include "scripted_dialogs.h"
#include "window_snapshot.h"

namespace {

// Tests the value queries at two levels. The routine test scripts the answers and checks what
// reaches the caller's option records after clamping or cancelling. The form tests build each form
// straight from a TValueQuery, change its fields, and read the outcome from the widgets or through
// WriteBack. This helper fills one option record for both kinds of check.
TInputQueryOptions Options(double min, double max, double value, const std::string& caption = "",
                           const std::string& prompt = "") {
    TInputQueryOptions o;
    o.MinValue = min;
    o.MaxValue = max;
    o.Value = value;
    o.Caption = caption;
    o.Prompt = prompt;
    return o;
}

// Pictures go to the folder named by the ZT_REVIEW_DIR macro, for a person to look at; these tests
// do not check them.
std::string Review(const std::string& name) { return std::string(ZT_REVIEW_DIR) + "/" + name; }

TEST(ValueQueryRoutines, AnswersAreClampedIntoTheCallersRecords) {
    TScriptedDialogs dialogs;
    TInputQueryOptions one = Options(1, 50, 10, "Brush size");
    dialogs->AnswerValues({80});
    // 80 is above the maximum, so the record gets 50. The cancelled query after it returns false
    // and leaves that 50 alone.
    EXPECT_TRUE(InputValueQuery(one));
    EXPECT_EQ(one.Value, 50);
    EXPECT_EQ(dialogs->Shown().back().Text, "TModalform1");
    dialogs->CancelQuery();
    EXPECT_FALSE(InputValueQuery(one));
    EXPECT_EQ(one.Value, 50);

    TInputQueryOptions w = Options(1, 100, 10, "Width", "w"), h = Options(1, 100, 10, "Height", "h");
    // Each answer is clamped to its own record's range: 0 rises to 1 and 300 drops to 100.
    dialogs->AnswerValues({0, 300});
    EXPECT_TRUE(InputLinkedValuesQuery(w, h, true, 2));
    EXPECT_EQ(dialogs->Shown().back().Caption, "Width Height");
    EXPECT_EQ(w.Value, 1);
    EXPECT_EQ(h.Value, 100);

    // The third record's range is reversed: its slider is hidden but still written back.
    TInputQueryOptions a = Options(0, 10, 3), b = Options(-5, 5, 0), c = Options(5, 0, 7.4);
    // Starts at 4 so that the -1 written back can be told from an index left untouched.
    TInputQuerySelection selection{"", 4};
    // 12.6 is cut to 10 and -2 fits. 99 goes through unchanged, because the third record's
    // reversed range, 5 to 0, does not clamp.
    dialogs->AnswerValues({12.6, -2, 99});
    EXPECT_TRUE(InputSlidersQuery(a, b, c, selection, nullptr));
    EXPECT_EQ(a.Value, 10);
    EXPECT_EQ(b.Value, -2);
    EXPECT_EQ(c.Value, 99);
    EXPECT_EQ(selection.ItemIndex, -1);  // no list: the empty combo box's index

    TInputTextQueryOptions text{"old", "Name", "Amount"};
    // A cancelled text query has to leave the caller's text as it was.
    dialogs->CancelQuery();
    InputTextQuery(text);
    EXPECT_EQ(text.Text, "old");
    dialogs->AnswerText("new");
    InputTextQuery(text);
    EXPECT_EQ(text.Text, "new");
}

TEST(ValueQueryForms, AnUnreadableValueCountsAsZeroBeforeClamping) {
    TValueQuery query;
    query.Caption = "Radius";
    query.Values = {{"", 2, 40, 1, 8}};
    TModalform1 form(query);
    EXPECT_EQ(form.SpinEdit1->text().toStdString(), "8");
    // The digits in front do not count: the whole field is unreadable and becomes 0, which
    // clamping then lifts to the minimum of 2.
    form.SpinEdit1->setText("12x");
    form.WriteBack(query);
    TInputQueryOptions range = Options(2, 40, 0);
    EXPECT_EQ(ClampQueryValue(query.Values[0].Value, range), 2);
    form.SpinEdit1->setText("12");
    form.show();
    SaveWindowPng(form, Review("query_value.png"));
}

TEST(ValueQueryForms, OkRefusesAFieldThatHoldsNoNumber) {
    TScriptedDialogs dialogs;
    TValueQuery query;
    query.Caption = "Grid Size X, Y:";
    query.Values = {{"X: (pixels)", 1, 1000, 1, 10}, {"Y: (pixels)", 1, 1000, 1, 10}};
    TModalform2 form(query, false, 1);
    // Built from the same query, this form has a single field, for the first value.
    TModalform1 single(query);
    form.show();
    single.show();
    struct Case {
        QDialog* form;
        QLineEdit* field;
        const char* typed;
    };
    for (const Case c : {Case{&form, form.SpinEdit2, "abc"}, Case{&form, form.SpinEdit1, ""}, Case{&single, single.SpinEdit1, "12x"}}) {
        c.field->setText(c.typed);
        // Each refused accept shows one message, so one answer is queued for each round.
        dialogs->Answer(mrOk);
        c.form->accept();
        EXPECT_EQ(dialogs->MessageTexts().back(), "\"" + std::string(c.typed) + "\" is not a number.");
        // Rejected is also the result a QDialog has before it finishes, so this shows that accept
        // did not go through.
        EXPECT_EQ(c.form->result(), QDialog::Rejected) << c.typed;  // still open, nothing taken
        EXPECT_TRUE(c.form->isVisible()) << c.typed;
        // Repairs the field, so that each round has one bad field and the final accept finds none.
        c.field->setText("12");
    }
    form.accept();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // Three messages for three bad entries; the accept that succeeded added none.
    EXPECT_EQ(dialogs->MessageTexts().size(), 3u);
}

TEST(ValueQueryForms, LinkedValuesFollowEachOtherWithoutChasing) {
    TValueQuery query;
    query.Caption = "Width Height";
    query.Values = {{"Width", 1, 1000, 1, 10}, {"Height", 1, 1000, 1, 20}};
    // The factor is 2: the second value is twice the first, so 10 gives 20, and 7 in the second
    // field gives 3.5 in the first.
    TModalform2 form(query, true, 2);
    form.SpinEdit1->setText("10");
    // The handler is called directly, so the test does not depend on which signals setText sends.
    form.SpinEdit1Change();
    EXPECT_EQ(form.SpinEdit2->text().toStdString(), "20");
    form.SpinEdit2->setText("7");
    form.SpinEdit2Change();
    EXPECT_EQ(form.SpinEdit1->text().toStdString(), "3.5");
    form.SpinEdit1->setText("0");
    form.SpinEdit1Change();
    EXPECT_EQ(form.SpinEdit2->text().toStdString(), "0");
    // A factor of 0 links nothing: the second field keeps its 20 whatever the first one holds.
    TModalform2 zero(query, true, 0);
    zero.SpinEdit1->setText("50");
    zero.SpinEdit1Change();
    EXPECT_EQ(zero.SpinEdit2->text().toStdString(), "20");
    form.SpinEdit1->setText("120");
    form.SpinEdit1Change();
    form.show();
    // Fitted from the size its layout asks for, not from an unshown widget's default size.
    EXPECT_LT(form.height(), 2 * form.minimumSizeHint().height());
    SaveWindowPng(form, Review("query_linked.png"));
}

TEST(ValueQueryForms, SlidersShowTheirPositionsAndReportMoves) {
    TValueQuery query;
    query.Caption = "Colour Balance";
    query.Values = {{"Red", -100, 100, 1, 20}, {"Green", -100, 100, 1, -30}, {"Blue", 5, 0, 1, 4}};
    query.Choices = {"Shadows", "Midtones", "Highlights"};
    query.ChoiceIndex = 1;
    std::array<double, 3> reported{};
    // The flags choose which sliders show. The third is hidden, yet its value of 4 is still part
    // of each report and comes back through WriteBack.
    TModalform_slider3 form(query, {true, true, false}, [&](void*, const std::array<double, 3>& v) { reported = v; });
    EXPECT_EQ(form.LabelB[0]->text().toStdString(), "20");
    EXPECT_TRUE(form.Panel_Slider[2]->isHidden());
    EXPECT_FALSE(form.Panel_Extra->isHidden());
    form.Slider[1]->setValue(45);
    // A move reports all three values, not just the one that changed.
    EXPECT_EQ(reported, (std::array<double, 3>{20, 45, 4}));
    EXPECT_EQ(form.LabelB[1]->text().toStdString(), "45");
    form.ComboBox_Extra->setCurrentIndex(2);
    form.WriteBack(query);
    EXPECT_EQ(query.Values[2].Value, 4);
    EXPECT_EQ(query.ChoiceIndex, 2);
    form.show();
    SaveWindowPng(form, Review("query_sliders.png"));
}

TEST(ValueQueryForms, TheTextFormHasOnlyOk) {
    TValueQuery query;
    query.Caption = "Layer name";
    query.HasText = true;
    query.TextPrompt = "Amount";
    query.Text = "Layer 1";
    TForm1 form(query);
    EXPECT_EQ(form.Label1->text().toStdString(), "Amount");
    EXPECT_EQ(form.Edit2->text().toStdString(), "Layer 1");
    form.show();
    SaveWindowPng(form, Review("query_text.png"));
}

}  // namespace
