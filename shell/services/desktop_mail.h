// Mail handed to the desktop's mail program: the program has no mail transport of its own,
// so a mail goes out through the user's mail client, which shows it in its compose window.
#pragma once

#include <string>
#include <vector>

// A mail as the program composes it.
struct TReportMail {
    std::string Subject;
    std::string Body;
    std::vector<std::string> Recipients;
    std::vector<std::string> Attachments;  // file paths
    bool EditDialog = true;                // let the mail client show its compose window
};

// The command line that hands mail to the desktop's mail client ("xdg-email" and its
// arguments, without the program name).
std::vector<std::string> DesktopMailArguments(const TReportMail& mail);

// Hands mail to the desktop's mail client through xdg-email. True when a client took it;
// false when there is none (xdg-email missing, or it reports that no client answered or the
// mail was refused). A client that keeps running (one started by this call) counts as
// having taken it once waitMs have passed.
bool SendMailThroughDesktop(const TReportMail& mail, int waitMs = 15000);
