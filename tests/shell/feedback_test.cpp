// The problem report: the questionnaire's answers become the report file, which goes with
// the error log (when wanted and present) to the mail component, and both files stay.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QCheckBox>

#include "scripted_dialogs.h"
#include "shell/feedback_form.h"
#include "shell/main_window.h"
#include "shell/services/app_paths.h"
#include "user_folders.h"
#include "window_snapshot.h"

namespace fs = std::filesystem;

namespace {

class FeedbackReport : public ::testing::Test {
protected:
    void SetUp() override {
        InitAppPaths();
        SendReportMail = [this](const TReportMail& mail) {
            mails.push_back(mail);
            return false;  // the mail did not go out
        };
    }
    void TearDown() override {
        SendReportMail = nullptr;
        CloseIniFile();
    }
    void Answer(bool join, bool attach, const std::string& text) {
        TScriptedAnswer answer;
        answer.Kind = TDialogKind::Values;
        answer.Values = {join ? 1.0 : 0.0, attach ? 1.0 : 0.0};
        answer.Text = text;
        answer.SetText = true;
        dialogs->Script(answer);
    }

    TTestUserFolders folders;
    TScriptedDialogs dialogs;
    std::vector<TReportMail> mails;
};

}  // namespace

TEST_F(FeedbackReport, SendsTheReportWithTheErrorLogAndKeepsBoth) {
    WriteErrorLog("something broke");
    Answer(true, true, "Features: 9\nSpeed and stability: 8");
    dialogs->Answer(mrOk);
    TFormMain_Zarvo window;
    window.JointheNewsLetter1Click();

    ASSERT_EQ(mails.size(), 1u);
    const TReportMail& mail = mails[0];
    EXPECT_EQ(mail.Subject, "Zarvo Trelvane 4 Feedback");
    EXPECT_EQ(mail.Body, "Zarvo Trelvane v. 6.0.11   6.0.11; Join NewsLetter: yes");
    EXPECT_EQ(mail.Recipients, std::vector<std::string>{kFeedbackAddress});
    EXPECT_EQ(mail.Attachments, (std::vector<std::string>{TempRootDir + "feedback.txt", TempRootDir + "errors.txt"}));
    EXPECT_FALSE(mail.EditDialog);
    EXPECT_EQ(TTestUserFolders::ReadAll(TempRootDir + "feedback.txt"), "Features: 9\nSpeed and stability: 8\n");
    EXPECT_NE(folders.ErrorLog().find("something broke"), std::string::npos);  // kept, though the mail failed

    ASSERT_EQ(dialogs->Shown().size(), 2u);
    EXPECT_EQ(dialogs->Shown()[0].Caption, "Give us your contribute");
    EXPECT_EQ(dialogs->Shown()[0].Text, "TFeedbackForm");
    EXPECT_EQ(dialogs->Shown()[1].Text, "Thank You very Much for letting us know your ideas on Zarvo Trelvane v. 6.0.11 ");
    EXPECT_EQ(dialogs->Shown()[1].Type, mtInformation);
}

TEST_F(FeedbackReport, WithoutAnErrorLogOnlyTheReportGoes) {
    Answer(false, true, "Fine");
    dialogs->Answer(mrOk);
    TFormMain_Zarvo window;
    window.JointheNewsLetter1Click();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].Attachments, std::vector<std::string>{TempRootDir + "feedback.txt"});
    EXPECT_EQ(mails[0].Body, "Zarvo Trelvane v. 6.0.11   6.0.11; Join NewsLetter: No");
}

TEST_F(FeedbackReport, CancelSendsNothing) {
    WriteErrorLog("kept");
    dialogs->CancelQuery();
    TFormMain_Zarvo window;
    window.JointheNewsLetter1Click();
    EXPECT_TRUE(mails.empty());
    EXPECT_FALSE(fs::exists(TempRootDir + "feedback.txt"));
    EXPECT_EQ(dialogs->Shown().size(), 1u);
}

TEST(FeedbackForm, RendersToPngForReview) {
    TFeedbackForm form;
    form.setWindowTitle("Give us your contribute");
    form.show();
    const QImage image = SaveWindowPng(form, std::string(ZT_REVIEW_DIR) + "/feedback_form.png");
    EXPECT_FALSE(image.isNull());
    EXPECT_FALSE(form.CheckBox1->isChecked());
    EXPECT_TRUE(form.CheckBox2->isChecked());
}
