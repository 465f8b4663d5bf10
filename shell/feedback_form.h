// The problem report: a questionnaire the user fills in and the mail that carries it, with
// the error log when the user wants it attached.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "shell/services/desktop_mail.h"

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

// What the feedback form gives back on "Send".
struct TFeedbackReply {
    std::vector<std::string> Lines;
    bool JoinNewsletter = false;
    bool AttachErrorLog = false;
};

class TFeedbackForm : public QDialog {
    Q_OBJECT
public:
    explicit TFeedbackForm(QWidget* parent = nullptr);
    QPlainTextEdit* Memo1;
    QCheckBox* CheckBox1;  // "I want to join Zarvo Trelvane NewsLetter"
    QCheckBox* CheckBox2;  // "Attach the errors file"
    QPushButton* BtnOk;
    QPushButton* btncancel;
};

// The form while it is shown; nil otherwise.
extern TFeedbackForm* FeedbackForm;

// Shows the form; true on "Send" with reply filled in.
bool ShowFeedbackDialog(TFeedbackReply& reply);

// The mail component: true when the mail was handed on to a mail client. The program
// hands mail to the desktop's client (set by the start-up); nil, nothing can be sent.
extern std::function<bool(const TReportMail& mail)> SendReportMail;

// The maker's address that reports go to.
extern const char kFeedbackAddress[];
