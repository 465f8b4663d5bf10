#include "platform/scripted_ui.h"

#include <gtest/gtest.h>

namespace {
// Installs a scripted seam for one test and puts the old one back.
struct TInstalled {
    // Borrowed: ownership goes to SetUserInterface, so use this only while the fixture is alive.
    TScriptedUserInterface* ui;
    std::unique_ptr<TUserInterface> previous;
    TInstalled() {
        auto owned = std::make_unique<TScriptedUserInterface>();
        // Taken before the move, which leaves owned null.
        ui = owned.get();
        previous = SetUserInterface(std::move(owned));
    }
    // Running in the destructor, this also restores the old interface when a failed ASSERT leaves
    // the test early.
    ~TInstalled() { SetUserInterface(std::move(previous)); }
};
}  // namespace

TEST(ScriptedUi, RecordsTheExactTextsAndAnswersInScriptOrder) {
    TInstalled seam;
    seam.ui->Answer(mrNo);
    seam.ui->AnswerText("new name");
    seam.ui->Answer(mrOk);
    // Takes mrNo; InputQuery then takes the text, and ShowMessage uses up mrOk, which leaves
    // nothing pending.
    EXPECT_EQ(MessageDlg("There are unsaved files, do you really want to exit?", mtConfirmation, {mbYes, mbNo}), mrNo);
    std::string value = "old";
    EXPECT_TRUE(InputQuery("Rename", "Name:", value));
    EXPECT_EQ(value, "new name");
    ShowMessage("Scanning Aborted");
    // Fatal on failure, because the lines below index into the list.
    ASSERT_EQ(seam.ui->Shown().size(), 3u);
    const TShownDialog& first = seam.ui->Shown()[0];
    EXPECT_EQ(first.Type, mtConfirmation);
    EXPECT_EQ(first.Buttons, (TMsgDlgButtons{mbYes, mbNo}));
    EXPECT_EQ(seam.ui->Shown()[1].Query.Text, "old");  // as asked, before the answer
    EXPECT_EQ(seam.ui->Shown()[1].Query.TextPrompt, "Name:");
    EXPECT_EQ(seam.ui->MessageTexts(),
              (std::vector<std::string>{"There are unsaved files, do you really want to exit?", "Scanning Aborted"}));
    EXPECT_EQ(seam.ui->PendingAnswers(), 0u);
}

TEST(ScriptedUi, AnUnscriptedDialogFailsInsteadOfWaiting) {
    TInstalled seam;
    std::vector<std::string> reported;
    seam.ui->OnUnscripted = [&](const std::string& what) { reported.push_back(what); };
    EXPECT_THROW(ShowMessage("Hello"), EUnscriptedDialog);
    // A script whose next answer is of another kind does not answer a message box either.
    seam.ui->AnswerText("x");
    EXPECT_THROW(MessageDlg("Sure?", mtConfirmation, {mbYes, mbNo}), EUnscriptedDialog);
    EXPECT_EQ(reported, (std::vector<std::string>{"Unscripted message box: \"Hello\"",
                                                  "Unscripted message box: \"Sure?\" (the script expected a value query)"}));
    EXPECT_EQ(seam.ui->Unscripted(), reported);
    // The refused text answer stays queued: a mismatch does not consume it.
    EXPECT_EQ(seam.ui->PendingAnswers(), 1u);
}

TEST(ScriptedUi, ValueQueriesAndFileDialogsTakeTheirAnswers) {
    TScriptedUserInterface ui;
    // The list fills Values in order (X gets 20, Y gets 30), and the 2 becomes ChoiceIndex.
    ui.AnswerValues({20, 30}, 2);
    ui.CancelQuery();
    ui.ChooseFiles(TDialogKind::OpenFile, {"/p/a.jpg", "/p/b.png"}, 4);
    ui.ChooseFiles(TDialogKind::OpenFile, {"/p/a.jpg", "/p/b.png"});
    ui.CancelFileDialog(TDialogKind::SaveFile);
    TValueQuery q;
    q.Form = "TModalform2";
    q.Caption = "Grid Size X, Y:";
    q.Values = {{"X: (pixels)", 1, 1000, 1, 10}, {"Y: (pixels)", 1, 1000, 1, 10}};
    q.Choices = {"a", "b", "c"};
    EXPECT_TRUE(ui.QueryValues(q));
    EXPECT_EQ(q.Values[0].Value, 20);
    EXPECT_EQ(q.Values[1].Value, 30);
    EXPECT_EQ(q.ChoiceIndex, 2);
    EXPECT_FALSE(ui.QueryValues(q));
    EXPECT_EQ(q.Values[0].Value, 20);  // cancel leaves the values
    TFileDialog open;
    open.Filter = "Images/clipart|*.jpg;*.png|Selections|*.bmp";
    open.AllowMultiSelect = true;
    EXPECT_TRUE(ui.OpenFileDialog(open));
    EXPECT_EQ(open.Files.size(), 2u);
    EXPECT_EQ(open.FileName, "/p/a.jpg");
    EXPECT_EQ(open.FilterIndex, 4);
    // The second answer also names two files, but with multi-select off only the first, /p/a.jpg,
    // comes through.
    open.AllowMultiSelect = false;
    EXPECT_TRUE(ui.OpenFileDialog(open));
    EXPECT_EQ(open.Files, std::vector<std::string>{"/p/a.jpg"});
    TFileDialog save;
    save.FileName = "keep.png";
    EXPECT_FALSE(ui.SaveFileDialog(save));
    EXPECT_EQ(save.FileName, "keep.png");
    // Entries 0 and 1 are the two value queries, the cancelled one included, so the first open
    // dialog is entry 2.
    EXPECT_EQ(ui.Shown()[2].File.Filter, "Images/clipart|*.jpg;*.png|Selections|*.bmp");
}

TEST(ScriptedUi, WithoutAnInstalledSeamAQuestionIsAnError) {
    // Keeps the removed interface alive so that it can be put back at the end for later tests.
    auto previous = SetUserInterface(nullptr);
    EXPECT_THROW(ShowMessage("nobody sees this"), ENotAvailable);
    SetUserInterface(std::move(previous));
}

TEST(ScriptedUi, AFontDialogOffersTheSizeOnlyWhenAskedForIt) {
    TInstalled seam;
    seam.ui->ChooseFont("Liberation Serif", TFontStyles{fsBold}, 24);
    seam.ui->ChooseFont("DejaVu Sans", TFontStyles{}, 30);
    seam.ui->ChooseFont("DejaVu Serif", TFontStyles{}, 0);
    std::string name = "Arial";
    TFontStyles style;
    int32_t size = 12;
    EXPECT_TRUE(UserInterface().FontDialog(name, style, &size));
    EXPECT_EQ(name, "Liberation Serif");
    EXPECT_TRUE(style.Contains(fsBold));
    EXPECT_EQ(size, 24);
    EXPECT_EQ(seam.ui->Shown()[0].FontSize, 12) << "the dialog opened on the caller's size";
    // A caller that asks for no size gets none and is unchanged otherwise.
    EXPECT_TRUE(UserInterface().FontDialog(name, style));
    EXPECT_EQ(name, "DejaVu Sans");
    // With no size pointer, 0 is recorded, and the scripted 30 reaches nobody.
    EXPECT_EQ(seam.ui->Shown()[1].FontSize, 0);
    // An answer without a size keeps the size the dialog opened with.
    EXPECT_TRUE(UserInterface().FontDialog(name, style, &size));
    // The third answer's 0 counts as no size, so the 24 from the first dialog stays.
    EXPECT_EQ(size, 24);
}
