// The problem report: the questionnaire's answers become the report file, which goes with
// the error log (when wanted and present) to the desktop's mail client, and both files stay.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <QCheckBox>

#include "scripted_dialogs.h"
#include "shell/feedback_form.h"
#include "shell/main_window.h"
#include "shell/program_start.h"
#include "shell/services/app_paths.h"
#include "user_folders.h"
#include "window_snapshot.h"

namespace fs = std::filesystem;

namespace {

// The report goes to the desktop's mail client through xdg-email: a stand-in first on PATH
// records its arguments (one a line) and ends with the code the test asks for.
class FeedbackReport : public ::testing::Test {
protected:
    // The PATH change, the log name and the cleared exit code are in place before the window
    // starts, so a report sent from it reaches the script.
    void SetUp() override {
        InitAppPaths();
        const std::string bin = folders.Root() + "bin/";
        fs::create_directories(bin);
        // The unnamed stream closes at the end of the statement, so the script is complete before
        // anything runs it. Its > empties the log on each run, which leaves only the arguments of
        // the last one.
        std::ofstream(bin + "xdg-email") << "#!/bin/sh\n"
                                            "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$ZT_MAIL_LOG\"\n"
                                            "exit ${ZT_MAIL_EXIT:-0}\n";
        // Without the execute permission the search along PATH would pass over the script.
        fs::permissions(bin + "xdg-email", fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        // getenv returns null for a variable that is not set, and a std::string must not be built
        // from null.
        savedPath = path ? path : "";
        ::setenv("PATH", (bin + ":" + savedPath).c_str(), 1);
        ::setenv("ZT_MAIL_LOG", MailLog().c_str(), 1);
        ::unsetenv("ZT_MAIL_EXIT");
        StartMainWindow(window);
    }
    void TearDown() override {
        ::setenv("PATH", savedPath.c_str(), 1);
        ::unsetenv("ZT_MAIL_LOG");
        ::unsetenv("ZT_MAIL_EXIT");
        // The editor shuts down while the ini file is still open. The members go after this
        // function has ended.
        window.ShutDownEditor();
        CloseIniFile();
    }
    std::string MailLog() const { return folders.Root() + "mail.txt"; }
    // A log that does not exist reads as an empty list, so a report that was not sent and a call
    // without arguments look the same here.
    std::vector<std::string> MailArguments() const {
        std::vector<std::string> lines;
        std::ifstream in(MailLog());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // Queues the answer to the questionnaire: Values holds the two check boxes in the order join,
    // attach. The answer to the message that follows must be queued after it, because the form is
    // shown first.
    void Answer(bool join, bool attach, const std::string& text) {
        TScriptedAnswer answer;
        answer.Kind = TDialogKind::Values;
        answer.Values = {join ? 1.0 : 0.0, attach ? 1.0 : 0.0};
        answer.Text = text;
        answer.SetText = true;
        dialogs->Script(answer);
    }

    // Members are destroyed in reverse order: the window goes while the scripted dialogs and the
    // folders still exist.
    TTestUserFolders folders;
    TScriptedDialogs dialogs;
    TFormMain_Zarvo window;
    std::string savedPath;
};

}  // namespace

TEST_F(FeedbackReport, GoesToTheMailClientWithTheErrorLogAndBothFilesStay) {
    // The log must exist before the report is made, as the wish to attach it has an effect only
    // when the file is there.
    WriteErrorLog("something broke");
    Answer(true, true, "Features: 9\nSpeed and stability: 8");
    dialogs->Answer(mrOk);
    window.JointheNewsLetter1->trigger();

    // The whole list is compared, so the order counts too: the report goes before the error log
    // and the address comes last.
    EXPECT_EQ(MailArguments(),
              (std::vector<std::string>{"--utf8", "--subject", "Zarvo Trelvane 4 Feedback", "--body",
                                        "Zarvo Trelvane v. 6.0.11   6.0.11; Join NewsLetter: yes", "--attach",
                                        TempRootDir + "feedback.txt", "--attach", TempRootDir + "errors.txt",
                                        "--to", kFeedbackAddress}));
    // The report ends with a line feed that the answer did not have.
    EXPECT_EQ(TTestUserFolders::ReadAll(TempRootDir + "feedback.txt"), "Features: 9\nSpeed and stability: 8\n");
    EXPECT_NE(folders.ErrorLog().find("something broke"), std::string::npos);  // the client reads it later

    ASSERT_EQ(dialogs->Shown().size(), 2u);
    EXPECT_EQ(dialogs->Shown()[0].Caption, "Give us your contribute");
    EXPECT_EQ(dialogs->Shown()[0].Text, "TFeedbackForm");
    EXPECT_EQ(dialogs->Shown()[1].Text, "Thank You very Much for letting us know your ideas on Zarvo Trelvane v. 6.0.11 ");
    EXPECT_EQ(dialogs->Shown()[1].Type, mtInformation);
}

TEST_F(FeedbackReport, WithoutAnErrorLogOnlyTheReportGoes) {
    Answer(false, true, "Fine");
    dialogs->Answer(mrOk);
    window.JointheNewsLetter1Click();
    const std::vector<std::string> args = MailArguments();
    // Attaching was asked for, but no error log was written, so the one --attach belongs to the
    // report.
    EXPECT_EQ(std::count(args.begin(), args.end(), "--attach"), 1);
    EXPECT_NE(std::find(args.begin(), args.end(), TempRootDir + "feedback.txt"), args.end());
    EXPECT_NE(std::find(args.begin(), args.end(), "Zarvo Trelvane v. 6.0.11   6.0.11; Join NewsLetter: No"),
              args.end());
}

TEST_F(FeedbackReport, WhenNoMailClientAnswersTheUserIsToldAndNotThanked) {
    const std::string notSent = "No mail program answered, so the report was not sent. It is kept in " +
                                TempRootDir + "feedback.txt.";
    // xdg-email finds no client (its code 3), then there is no xdg-email at all.
    ::setenv("ZT_MAIL_EXIT", "3", 1);
    Answer(false, false, "First");
    dialogs->Answer(mrOk);
    window.JointheNewsLetter1Click();
    ::setenv("PATH", (folders.Root() + "nothing").c_str(), 1);
    // PATH now names a folder that was not created, so the program cannot be found at all. The
    // answers for the second round are queued only now, after the first has used up its own.
    Answer(false, false, "Second");
    dialogs->Answer(mrOk);
    window.JointheNewsLetter1Click();
    ASSERT_EQ(dialogs->MessageTexts(), (std::vector<std::string>{notSent, notSent}));
    // Shown() also counts the forms: 0 is the first questionnaire, 1 the first message.
    EXPECT_EQ(dialogs->Shown()[1].Type, mtWarning);
    // The second report replaced the first in the same file and was kept although it could not be
    // sent.
    EXPECT_EQ(TTestUserFolders::ReadAll(TempRootDir + "feedback.txt"), "Second\n");
}

TEST_F(FeedbackReport, CancelSendsNothing) {
    WriteErrorLog("kept");
    // The error log exists, yet neither a mail nor a report file may come from a cancelled form.
    dialogs->CancelQuery();
    window.JointheNewsLetter1Click();
    EXPECT_FALSE(fs::exists(MailLog()));
    EXPECT_FALSE(fs::exists(TempRootDir + "feedback.txt"));
    EXPECT_EQ(dialogs->Shown().size(), 1u);
}

TEST(FeedbackForm, RendersToPngForReview) {
    TFeedbackForm form;
    form.setWindowTitle("Give us your contribute");
    form.show();
    const QImage image = SaveWindowPng(form, std::string(ZT_REVIEW_DIR) + "/feedback_form.png");
    EXPECT_FALSE(image.isNull());
    // A form that nobody has touched starts with the first box clear and the second ticked.
    EXPECT_FALSE(form.CheckBox1->isChecked());
    EXPECT_TRUE(form.CheckBox2->isChecked());
}
