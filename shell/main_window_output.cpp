// The picture, or the user, sent outside the editor: the print dialog, a mail with the
// picture attached, the desktop's wallpaper, and the help pages in the browser.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QUrl>
#include <filesystem>

#include "commands/mail.h"
#include "editing/composition.h"
#include "editing/document.h"
#include "effects/pixel_access.h"
#include "io/editor/picture_saver.h"
#include "platform/debug_log.h"
#include "platform/ui.h"
#include "shell/dialog_factory.h"
#include "shell/editor_state.h"
#include "shell/window_hub.h"
#include "commands/window/commands_area.h"
#include "editing/window/editing_area.h"
#include "shell/import_area.h"
#include "shell/output_area.h"
#include "shell/projects_area.h"
#include "shell/picture_dialog.h"
#include "shell/services/app_paths.h"
#include "shell/services/mail_attachment.h"
#include "shell/services/program_arguments.h"

namespace fs = std::filesystem;

namespace {

constexpr char kWallpaperFile[] = "zarvo_wall.bmp";
constexpr char kHelpFile[] = "help/index.htm";
constexpr int32_t kMailJpegQuality = 85;
constexpr char kNoMailProgramMessage[] =
    "The picture was not sent: no mail program of this desktop took it. Set up a mail program to send pictures "
    "by email.";

constexpr char kWallpaperSchema[] = "org.gnome.desktop.background";

// A string as gsettings prints it: in single quotes, with backslashes and quotes escaped.
QString QuotedSettingText(const QString& text) {
    QString quoted = text;
    quoted.replace("\\", "\\\\").replace("'", "\\'");
    return "'" + quoted + "'";
}

// What gsettings reports for the key now; empty when it cannot tell.
QString ReadDesktopSetting(const QString& key) {
    QProcess process;
    process.start("gsettings", {"get", kWallpaperSchema, key});
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The desktops whose wallpaper setting answers through gsettings (GNOME, Cinnamon, MATE's
// own key aside): true when the setting took the picture. A desktop without a settings
// store still lets gsettings "set" the key and then forgets it, so only a read-back counts.
bool SetDesktopWallpaper(const std::string& fileName) {
    const QString uri = QUrl::fromLocalFile(QString::fromStdString(ProgramFileArgument(fileName))).toString();
    const int result = QProcess::execute("gsettings", {"set", kWallpaperSchema, "picture-uri", uri});
    if (result != 0) return false;
    // The dark style has its own key on newer desktops; older ones lack it.
    QProcess::execute("gsettings", {"set", kWallpaperSchema, "picture-uri-dark", uri});
    const QString back = ReadDesktopSetting("picture-uri");
    if (back == QuotedSettingText(uri)) return true;
    WriteDebugLog("The wallpaper setting reads back as " + back.toStdString());
    return false;
}

}  // namespace

void TOutputArea::InitOutputControls() {
    PrintFile1 = Hub().NewMenuAction("Print Picture..", "PrintFile1", QKeySequence(Qt::CTRL | Qt::Key_P));
    SendPicturebyEmail1 =
        Hub().NewMenuAction("Send Picture by Email", "SendPicturebyEmail1", QKeySequence(Qt::CTRL | Qt::Key_M));
    SetasWindowsWallpaper1 = Hub().NewMenuAction("Set Picture as Desktop Wallpaper", "SetasWindowsWallpaper1", {});
    Contents1 = Hub().NewMenuAction("Contents", "Contents1", QKeySequence(Qt::Key_F1));
    for (QAction* a : {PrintFile1, SendPicturebyEmail1, SetasWindowsWallpaper1})
        Hub().File1->insertAction(ImportArea().FileInformation1, a);
    Hub().File1->insertSeparator(PrintFile1);
    for (QAction* menu : Hub().Form()->menuBar()->actions())
        if (menu->menu() && menu->menu()->actions().contains(Hub().JointheNewsLetter1))
            menu->menu()->insertAction(menu->menu()->actions().front(), Contents1);

    Hub().ConnectHandler(PrintFile1, &TOutputArea::PrintFile1Click);
    Hub().ConnectHandler(SendPicturebyEmail1, &TOutputArea::SendPicturebyEmail1Click);
    Hub().ConnectHandler(SetasWindowsWallpaper1, &TOutputArea::SetasWindowsWallpaper1Click);
    Hub().ConnectHandler(Contents1, &TOutputArea::Contents1Click);
    UpdateOutputControls();
    QObject::connect(ProjectsArea().SaveZarvoProject1, &QAction::changed, Hub().Form(),
                     std::bind_front(&TOutputArea::UpdateOutputControls, &OutputArea()));
}

void TOutputArea::UpdateOutputControls() {
    const bool open = ProjectsArea().SaveZarvoProject1->isEnabled();
    // Printing is the print dialog's work: without it the item stays off.
    PrintFile1->setEnabled(open && HasDialogCreator("TForm26"));
    SendPicturebyEmail1->setEnabled(open);
    SetasWindowsWallpaper1->setEnabled(open);
}

bool TOutputArea::ExportProjectPicture(const std::string& fileName) {
    TBitmap copy;
    copy.Assign(ComposedPicture());
    ConvertPixelFormat(copy, pf24bit);
    const TSaveStatus status =
        SavePictureByExtension(copy, fileName, kMailJpegQuality, true, true, false, MailBitDepth(fileName), true);
    if (status.Ok()) return true;
    MessageDlg(status.Message.empty() ? "Couldnt save file: " + fileName : status.Message, mtError, {mbOK});
    return false;
}

void TOutputArea::PrintFile1Click() {
    if (!PictureLoaded) return;
    EditingArea().ApplyPendingLayerResize();
    Form26 = CommandsArea().GetDialogForm(Form26, "TForm26");
    auto* dialog = dynamic_cast<TPictureDialog*>(Form26.data());
    if (!dialog) return;
    dialog->ShowPicture(PictureForOutput());
}

const TBitmap& TOutputArea::PictureForOutput() const {
    return ComposedPicture();
}

void TOutputArea::SendPicturebyEmail1Click() {
    if (!PictureLoaded) return;
    EditingArea().ApplyPendingLayerResize();
    const std::string name = WorkDir + MailAttachmentName(CurrentFileName);
    std::error_code ec;
    fs::remove(name, ec);
    if (!ExportProjectPicture(name) || !fs::is_regular_file(name, ec)) return;
    TMAPIMail mail;
    mail.Attachments = {name};
    mail.EditDialog = true;
    bool taken = false;
    try {
        taken = mail.Send();
    } catch (const std::exception& error) {
        WriteDebugLog(std::string("Mail not handed over: ") + error.what());
    }
    // The mail program reads the attachment after the hand-over returns: it stays in the work
    // folder, which goes at exit, unless nobody took the mail.
    if (taken) return;
    for (const std::string& file : mail.Attachments) fs::remove(file, ec);
    MessageDlg(kNoMailProgramMessage, mtInformation, {mbOK});
}

void TOutputArea::SetasWindowsWallpaper1Click() {
    if (!PictureLoaded) return;
    EditingArea().ApplyPendingLayerResize();
    // The user's own data folder: the system's folders are not the user's to write.
    std::error_code ec;
    fs::create_directories(WindowsDir, ec);
    const std::string fileName = WindowsDir + "/" + kWallpaperFile;
    TBitmap copy;
    copy.Assign(ComposedPicture());
    ConvertPixelFormat(copy, pf24bit);
    copy.SaveToFile(fileName);
    if (!SetDesktopWallpaper(fileName))
        MessageDlg("The picture was saved as " + fileName + ", but this desktop has no wallpaper setting it can change.",
                   mtInformation, {mbOK});
}

void TOutputArea::Contents1Click() {
    const std::string fileName = ProgramDir + kHelpFile;
    std::error_code ec;
    if (fs::is_regular_file(fileName, ec)) ShellOpenHidden(fileName);
    else MessageDlg("Couldnt find Help file: " + fileName, mtInformation, {mbOK});
}
