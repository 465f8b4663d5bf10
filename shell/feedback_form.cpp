/*
 * Asks the user for feedback and mails the answers. The menu handler calls ShowFeedbackDialog,
 * which passes QueryValues both a plain description of the questions and a function that can show
 * them as a Qt form. On Send the answers come back through the query into a TFeedbackReply. The
 * handler writes the text to a file, attaches it to a mail and hands that to SendReportMail, which
 * has to be set beforehand for anything to go out.
 */
#include "shell/feedback_form.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>
#include <memory>

#include "platform/ui.h"
#include "shell/main_window.h"
#include "shell/services/app_paths.h"
#include "shell/services/utility_routines.h"

TFeedbackForm* FeedbackForm = nullptr;
std::function<bool(const TReportMail& mail)> SendReportMail;
// A const at namespace scope is private to its source file unless declared extern first, so the
// header's declaration must come before this definition.
const char kFeedbackAddress[] = "feedback@kestrova.example";

namespace {

// Fills both the form's memo and the query's text, so the two ways of asking start from the same
// questions.
const char kQuestionnaire[] =
    "Please rate Zarvo Trelvane from 1 (poor) to 10 (excellent):\n"
    "Features: \n"
    "Ease of use: \n"
    "Speed and stability: \n"
    "Help: \n"
    "Price: \n"
    "\n"
    "Your comments and wishes:\n"
    "\n"
    "\n"
    "Reporting a fault? Please tell us what you did just before it\n"
    "happened, which picture format you were working with and\n"
    "whether it happens again when you repeat it.\n";

}  // namespace

// The widgets are children of the dialog and are deleted with it. The button row has no parent
// until addLayout gives it one.
TFeedbackForm::TFeedbackForm(QWidget* parent) : QDialog(parent) {
    setObjectName("FeedbackForm");
    setWindowTitle("Error Reports and Feedback");
    Memo1 = new QPlainTextEdit(this);
    Memo1->setPlainText(kQuestionnaire);
    CheckBox1 = new QCheckBox("I want to join Zarvo Trelvane NewsLetter", this);
    CheckBox2 = new QCheckBox("Attach the errors file", this);
    CheckBox2->setChecked(true);
    BtnOk = new QPushButton("Send", this);
    btncancel = new QPushButton("Cancel", this);
    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btncancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    buttons->addWidget(btncancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Memo1);
    layout->addWidget(CheckBox1);
    layout->addWidget(CheckBox2);
    layout->addLayout(buttons);
    resize(480, 420);
}

bool ShowFeedbackDialog(TFeedbackReply& reply) {
    TValueQuery query;
    query.Form = "TFeedbackForm";
    query.Caption = "Give us your contribute";
    // The order is fixed: index 0 is read back as the newsletter choice and index 1 as the errors
    // file, both in showForm and after the query.
    query.Values = {{"I want to join Zarvo Trelvane NewsLetter", 0, 1, 1, 0}, {"Attach the errors file", 0, 1, 1, 1}};
    query.HasText = true;
    query.Text = kQuestionnaire;
    // Runs the form modally and copies its state into q only on Send, so Cancel leaves the query
    // as it was. The unique_ptr deletes the form on return, although it also has a parent.
    auto showForm = [](TValueQuery& q) {
        auto form = std::make_unique<TFeedbackForm>(FormMain_Zarvo);
        FeedbackForm = form.get();
        form->setWindowTitle(QString::fromStdString(q.Caption));
        const bool sent = form->exec() == QDialog::Accepted;
        if (sent) {
            q.Text = form->Memo1->toPlainText().toStdString();
            q.Values[0].Value = form->CheckBox1->isChecked() ? 1 : 0;
            q.Values[1].Value = form->CheckBox2->isChecked() ? 1 : 0;
        }
        // Cleared while the form still exists, so the global never points at a deleted dialog.
        FeedbackForm = nullptr;
        return sent;
    };
    if (!UserInterface().QueryValues(query, showForm)) return false;
    // Reached only after Send; a cancelled query returns above and leaves reply untouched.
    reply.Lines.clear();
    SplitByDelimiter(query.Text, "\n", reply.Lines);
    reply.JoinNewsletter = query.Values[0].Value != 0;
    reply.AttachErrorLog = query.Values[1].Value != 0;
    return true;
}

void TFormMain_Zarvo::JointheNewsLetter1Click() {
    TFeedbackReply reply;
    // The folder is joined without a separator, so TempRootDir must end with one. Nothing is
    // written until the dialog has been accepted.
    const std::string reportFile = TempRootDir + "feedback.txt";
    if (!ShowFeedbackDialog(reply)) return;
    TextFile report;
    RewriteTextFile(report, reportFile);
    for (const std::string& line : reply.Lines) report.WriteLn(line);
    // Closed before the mail is built, so that the attachment's text is no longer waiting in an
    // open file.
    CloseTextFile(report);

    TReportMail mail;
    mail.Subject = "Zarvo Trelvane 4 Feedback";
    mail.Recipients = {kFeedbackAddress};
    mail.Attachments = {reportFile};
    // Takes the error of the existence test, which then counts as "not there" instead of throwing;
    // the report goes without the log.
    std::error_code ec;
    if (reply.AttachErrorLog && std::filesystem::exists(ErrorLogFileName(), ec))
        mail.Attachments.push_back(ErrorLogFileName());
    // The body carries only the version and the newsletter choice; the answers travel in the
    // attached file. The std::string is needed because two character pointers cannot be added.
    mail.Body = std::string("Zarvo Trelvane v. 6.0.11   6.0.11; Join NewsLetter: ") + (reply.JoinNewsletter ? "yes" : "No");
    mail.EditDialog = false;
    // The mail client reads the attachments after this returns, and a mail that did not go
    // out must not cost the user the error log: the files stay.
    if (!SendReportMail || !SendReportMail(mail)) {
        // Shown when no mail function is set as well as when it returns false. The set test comes
        // first because calling an empty std::function throws.
        MessageDlg("No mail program answered, so the report was not sent. It is kept in " + reportFile + ".",
                   mtWarning, {mbOK});
        return;
    }
    MessageDlg("Thank You very Much for letting us know your ideas on Zarvo Trelvane v. 6.0.11 ", mtInformation,
               {mbOK});
}
