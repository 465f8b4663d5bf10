#include "shell/services/desktop_mail.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include "platform/debug_log.h"
#include "shell/services/program_arguments.h"

std::vector<std::string> DesktopMailArguments(const TReportMail& mail) {
    std::vector<std::string> args{"--utf8"};
    if (!mail.Subject.empty()) args.insert(args.end(), {"--subject", mail.Subject});
    if (!mail.Body.empty()) args.insert(args.end(), {"--body", mail.Body});
    for (const std::string& file : mail.Attachments) args.insert(args.end(), {"--attach", ProgramFileArgument(file)});
    // Each address as the value of an option: one beginning with "-" is not an option then.
    for (const std::string& to : mail.Recipients) args.insert(args.end(), {"--to", to});
    return args;
}

bool SendMailThroughDesktop(const TReportMail& mail, int waitMs) {
    QStringList args;
    for (const std::string& a : DesktopMailArguments(mail)) args << QString::fromStdString(a);
    // Owned by the application while the mail client runs: a client started by xdg-email
    // may stay in the foreground for as long as the user writes.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->start("xdg-email", args);
    if (!process->waitForStarted()) {
        WriteDebugLog("xdg-email could not be started: " + process->errorString().toStdString());
        delete process;
        return false;
    }
    if (!process->waitForFinished(waitMs)) return process->state() == QProcess::Running;
    const bool taken = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    if (!taken) WriteDebugLog("xdg-email ended with " + std::to_string(process->exitCode()));
    return taken;
}
