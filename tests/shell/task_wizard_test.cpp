// The Tasks menu and its wizard in the running editor: the wizard's texts, the question with
// no picture open, what "Do Task" sets up for each task and that "Cancel" changes nothing.
#include "editor_wizards_fixture.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <filesystem>
#include <QPushButton>
#include <QToolButton>

#include "commands/window/filter_dialog.h"
#include "commands/window/quick_fix_frame.h"
#include "commands/window/task_wizard.h"
#include "editing/selection.h"
#include "editing/selection_commands.h"
#include "editing/window/gradient_form.h"
#include "shell/dialog_factory.h"
#include "shell/editor_state.h"
#include "commands/window/commands_area.h"
#include "editing/window/selection_area.h"
#include "editing/window/tools_area.h"
#include "shell/colors_area.h"
#include "shell/floating_area.h"

namespace {

class TaskWizard : public EditorWizards {
protected:
    // The wizard's query answered with OK and the option.
    void DoTask(int32_t task, int32_t option = 0) {
        // The answer is queued before the task runs, because the wizard is answered from the
        // script during the call. The option is the index of the choice, and answers for dialogs
        // that come earlier must already be queued.
        dialogs->AnswerValues({}, option);
        window->CommandsArea().RunTaskWizard(task);
    }
    const char* kNeedsPicture = "This task needs a picture: open or create one first.";
};

TEST_F(TaskWizard, TheTasksMenuHasItsFiveItems) {
    QMenu* tasks = window->CommandsArea().Tasks1;
    ASSERT_NE(tasks, nullptr);
    EXPECT_EQ(tasks->title().toStdString(), "Tasks");
    std::vector<std::string> captions, names;
    for (QAction* a : tasks->actions()) {
        captions.push_back(a->text().toStdString());
        names.push_back(a->objectName().toStdString());
    }
    // Captions and object names are gathered in the same pass, so the two lists match item by item
    // and also fix the menu's order.
    EXPECT_EQ(captions, (std::vector<std::string>{"Recolor a Photo", "Remove Red Eye", "Clone a Picture",
                                                  "Quick Fix a Photo", "Improve Focus / Sharpness"}));
    // The hidden Auto item keeps its own name.
    EXPECT_EQ(names, (std::vector<std::string>{"Recolorapicture1", "RemoveRedEye2", "Clone1", "QuickFixaPhoto1",
                                               "ImproveFocussharpness1"}));
    // Exactly one action may carry this name, so the visible item has to use the other one.
    EXPECT_EQ(window->findChildren<QAction*>("RemoveRedEye1").size(), 1);
}

TEST_F(TaskWizard, TheInstructionsAreTheTasksOwnLines) {
    const std::string closing = "I will Help You. Please continue by pressing the \"Do Task\" button..";
    // The lines are compared exactly, and the blank ones are entries of their own: task 0 has five
    // lines of text and four blank ones, which makes the 9 in the table of sizes.
    EXPECT_EQ(TaskWizardMemoLines(0),
              (std::vector<std::string>{"To Recolor a picture use one of these ways:", "",
                                        "A) Paint Brush in \"Color Mode\" with the \"Hue and Saturation\" option", "",
                                        "B) Paint Brush in \"Retouch Mode\" with the \"Gradient Replace\" option", "",
                                        "C) Any Editing / Drawing Tool with one of the options specified above.", "",
                                        closing}));
    EXPECT_EQ(TaskWizardMemoLines(4),
              (std::vector<std::string>{
                  "You can improve the sharpness of a photo by a selective sharpening algorithm.", "",
                  "This wizard will select for you those parts of the picture that need to be more sharp",
                  "You can ajdust the desired sharpness levels, by the Unsharp Mask Filter", "", closing}));
    const size_t sizes[] = {9, 9, 10, 7, 6};
    for (int32_t task = 0; task < 5; ++task) EXPECT_EQ(TaskWizardMemoLines(task).size(), sizes[task]) << task;
    EXPECT_EQ(TaskWizardMemoLines(2)[5],
              "> If you want to clone from the same picture that you are editing, set the current project as source "
              "pressing the provided button");
    // The tasks run from 0 to 4. The first number past them gives an empty list rather than an
    // error.
    EXPECT_TRUE(TaskWizardMemoLines(5).empty());
    const char* titles[] = {"Recolor Photo", "Remove Red Eye", "Clone", "Quick Fix Photo", "Task:       "};
    // Task 4 has only the general heading, trailing spaces included, where the others have a title
    // of their own.
    for (int32_t task = 0; task < 5; ++task) EXPECT_EQ(TaskWizardTitle(task), titles[task]);
    EXPECT_EQ(TaskWizardOptions(0), (std::vector<std::string>{"Use Color  Palette", "Use Color Gradients"}));
    EXPECT_EQ(TaskWizardIllustration(4), WizardsDir + "wiz_sharpness.jpg");
}

TEST_F(TaskWizard, TheFormShowsTheTaskAndReviewPicturesAreMade) {
    // One task with options and one without, so both states of the options panel are seen.
    for (int32_t task : {0, 4}) {
        TTaskWizardForm form(window.get());
        // The form is built here without RunTaskWizard, so the test sets the task and title
        // itself, before the form is shown.
        form.Task = static_cast<uint8_t>(task);
        form.Label_TaskTitle->setText(QString::fromStdString(TaskWizardTitle(task)));
        form.show();
        QApplication::processEvents();
        EXPECT_EQ(form.windowTitle().toStdString(), "Task Wizard");
        // A Qt widget counts as visible only when its parents are shown too, so this can be
        // checked only after show().
        EXPECT_EQ(form.RadioGroup_Recolor->isVisible(), task == 0);
        EXPECT_EQ(form.Panel_options->isVisible(), task == 0);
        EXPECT_EQ(form.Memo1->toPlainText().split('\n').size(), static_cast<qsizetype>(TaskWizardMemoLines(task).size()));
        // No illustration file: the picture stays empty, without a message.
        EXPECT_TRUE(form.ImvoraView1->pixmap().isNull());
        SaveWindowPng(form, std::string(ZT_REVIEW_DIR) + "/task_wizard_" + std::to_string(task) + ".png");
        form.close();
    }
    EXPECT_TRUE(dialogs->Shown().empty());
}

TEST_F(TaskWizard, WithNoPictureTheQuestionComesFirstAndATaskOnNothingIsRefused) {
    // The answers are queued in the order in which the dialogs will ask for them: the question,
    // the step that follows No, the wizard, and the refusal.
    dialogs->Answer(mrNo);
    // The New Picture dialog, where it is part of the program, is cancelled.
    const bool newPicture = HasDialogCreator("TForm19");
    if (newPicture)
        dialogs->CancelQuery();
    else
        dialogs->Answer(mrOk);
    dialogs->AnswerValues({});
    dialogs->Answer(mrOk);
    window->CommandsArea().RunTaskWizard(2);
    const std::vector<TShownDialog>& shown = dialogs->Shown();
    // An assertion, because the checks below index up to the third entry.
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[0].Text, "There are no pictures loaded in the editor, do you want to load a new one?");
    EXPECT_EQ(shown[0].Buttons, (TMsgDlgButtons{mbYes, mbNo}));
    EXPECT_EQ(shown[newPicture ? 1 : 2].Kind, TDialogKind::Values);
    // The refusal is looked up from the end, so its place does not depend on which dialog followed
    // the question.
    EXPECT_EQ(shown.back().Text, kNeedsPicture);
    // The wizard was answered with OK, yet the refused task must not have switched to its tool.
    EXPECT_NE(CurrentTool, kToolClone);
}

TEST_F(TaskWizard, YesOpensAPictureAndTheWizardGoesOn) {
    const std::string file = folders.Root() + "photo.bmp";
    // The picture is written to disk first, as the scripted file dialog only supplies a name and
    // the editor then has to load a real file.
    Pattern(50, 40)->SaveToFile(file);
    dialogs->Answer(mrYes);
    dialogs->ChooseFiles(TDialogKind::OpenFile, {file});
    // DoTask queues the wizard's answer last, which fits here: question, file dialog, wizard. The
    // wizard is therefore the dialog at index 2.
    DoTask(2);
    EXPECT_EQ(ProjectCount, 1);
    EXPECT_EQ(CurrentTool, kToolClone);
    EXPECT_EQ(dialogs->Shown()[2].Query.Form, "TTaskWizardForm");
    EXPECT_EQ(dialogs->Shown()[2].Caption, "Task Wizard");
}

TEST_F(TaskWizard, CancelChangesNothing) {
    Open(*Pattern(50, 40));
    // Read after the picture is open, so that changes made by opening it are not blamed on the
    // wizard.
    const uint8_t tool = CurrentTool;
    const int32_t mode = CurrentPaintMode;
    for (int32_t task = 0; task < 5; ++task) {
        dialogs->CancelQuery();
        window->CommandsArea().RunTaskWizard(task);
    }
    EXPECT_EQ(CurrentTool, tool);
    EXPECT_EQ(CurrentPaintMode, mode);
    // The quick fix panel is created only on demand. A null pointer shows that the cancelled task
    // 3 did not even build it, and the next check does the same for the filter window of task 4.
    EXPECT_EQ(window->CommandsArea().QuickFix_Frame, nullptr);
    EXPECT_FALSE(Form23);
}

TEST_F(TaskWizard, RedEyeAndCloneChooseTheirToolsAndQuickFixOpensThePanel) {
    Open(*Pattern(50, 40));
    DoTask(1, 1);  // "Use Ellipse"
    EXPECT_EQ(CurrentTool, 23);
    EXPECT_EQ(CurrentPaintMode, 2);
    EXPECT_EQ(dialogs->Shown().back().Query.Choices, (std::vector<std::string>{"Use Paintbrush", "Use Ellipse"}));
    // The same task with the other option has to replace the ellipse tool chosen just before.
    DoTask(1, 0);
    EXPECT_EQ(CurrentTool, kToolPaintBrush);
    DoTask(3);
    ASSERT_NE(window->CommandsArea().QuickFix_Frame, nullptr);
    // In Qt isHidden() tells whether the widget itself is hidden, whether or not its parent window
    // is on screen.
    EXPECT_FALSE(window->CommandsArea().QuickFix_Frame->isHidden());
}

// "Do Task" sets the editor up once the gradient or palette is loaded; a cancelled loader
// leaves the paint mode, the blend mode and the tool as they were.
TEST_F(TaskWizard, RecolorSetsUpTheGradientOrThePaletteWay) {
    Open(*Pattern(50, 40));
    const int32_t mode = CurrentPaintMode, blend = window->ColorsArea().ColorBlendMode;
    const uint8_t tool = CurrentTool;
    // If the paint brush were already chosen, neither the check that the tool is unchanged nor the
    // later one that the task selects it would prove anything.
    ASSERT_NE(tool, kToolPaintBrush);
    // Compares with the values from the start of the test. The trace adds to a failure which of
    // the cancelled loaders it came after.
    const auto untouched = [&](const char* what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(CurrentPaintMode, mode);
        EXPECT_EQ(window->ColorsArea().ColorBlendMode, blend);
        EXPECT_EQ(CurrentTool, tool);
    };
    // DoTask does not fit here: it queues the wizard's answer last, but the file dialog opens
    // after the wizard and must be answered second.
    dialogs->AnswerValues({}, 1);  // "Use Color Gradients"
    dialogs->CancelFileDialog(TDialogKind::OpenFile);
    window->CommandsArea().RunTaskWizard(0);
    EXPECT_EQ(dialogs->Shown().back().File.InitialDir, GradientPresetsDir);
    untouched("gradient loader cancelled");
    auto* gradients =
        qobject_cast<Tgradientform*>(window->FloatingArea().FloatingWindow(TFloatingWindowKind::Gradients).data());
    // The cast gives null if there is no such window or it is of another type. The gradients
    // window is expected even though its loader was cancelled.
    ASSERT_NE(gradients, nullptr);
    EXPECT_NE(gradients->ComboBox1->currentIndex(), 8);

    // The gradient file is made by the window's own save command, so the loader is given a file in
    // the format the program writes.
    const std::string file = folders.Root() + "task.grd";
    dialogs->ChooseFiles(TDialogKind::SaveFile, {file});
    gradients->Button_SaveGradientClick();
    ASSERT_TRUE(std::filesystem::exists(file));
    dialogs->AnswerValues({}, 1);
    dialogs->ChooseFiles(TDialogKind::OpenFile, {file});
    // The same choice as before, now with a file, so the changes that the cancelled run held back
    // must appear.
    window->CommandsArea().RunTaskWizard(0);
    EXPECT_EQ(CurrentPaintMode, 12);
    EXPECT_EQ(CurrentTool, kToolPaintBrush);

    // The gradient run changed the tool and the paint mode, so both are put back before the
    // palette way is tried. The blend mode is not, so the last check also requires the gradient
    // way to have left it as it was.
    window->ToolsArea().PressToolButton(tool);
    window->ToolsArea().SetPaintMode(mode);
    dialogs->AnswerValues({}, 0);  // "Use Color  Palette"
    ASSERT_TRUE(window->findChild<QAction*>("LoadPalette1"));
    dialogs->CancelFileDialog(TDialogKind::OpenFile);
    window->CommandsArea().RunTaskWizard(0);
    untouched("palette loader cancelled");
}

// The details stay selected for a sharpening that is written; a cancelled sharpening takes
// its selection back with it.
TEST_F(TaskWizard, ImproveFocusSelectsTheDetailsAndOpensUnsharpMask) {
    Open(*Pattern(64, 48));
    // Nothing may be selected beforehand, or the selection found below could not be credited to
    // the task.
    ASSERT_FALSE(SelectionActive);
    DoTask(4);
    // The task returns while the filter window is still open, so the test can press its buttons
    // like a user.
    ASSERT_TRUE(Form23);
    EXPECT_EQ(Form23->FilterId, 61);
    EXPECT_TRUE(SelectionActive);
    // This button leaves the filter without applying it, and the task's own selection has to go as
    // well.
    Form23->BitBtn1->click();
    QApplication::processEvents();
    EXPECT_FALSE(Form23);
    EXPECT_FALSE(SelectionActive) << "Cancel leaves no selection behind";
    // Not even one switched off: "Off" has nothing to switch back on, as before the task.
    EXPECT_FALSE(SelectionPictureExists());
    EXPECT_FALSE(window->SelectionArea().SpeedButton_HideSelection->isEnabled());
    EXPECT_FALSE(window->SelectionArea().Disattiva1->isEnabled());

    // The task is run again after the cancel, which also shows that the first run did not stand in
    // the way of a new one.
    DoTask(4);
    ASSERT_TRUE(Form23);
    Form23->btnApply->click();
    // Apply has been pressed first, so closing with this button keeps the sharpening and, unlike
    // the cancelled run, the selection too.
    Form23->BitBtn2->click();
    QApplication::processEvents();
    EXPECT_FALSE(Form23);
    EXPECT_TRUE(SelectionActive) << "the sharpened details stay selected";
}

}  // namespace
