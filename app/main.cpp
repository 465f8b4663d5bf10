// The editor's program: one instance per user. A later start hands its files to the
// running editor and ends; the first start checks the screen, computes its folders, builds
// the main window and runs until the window is closed.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "codecs/register_codecs.h"
#include "commands/window/about_form.h"
#include "io/acquire/sane_device.h"
#include "io/acquire/scan_acquire.h"
#include "io/dialogs/previews_dialog.h"
#include "io/dialogs/scan_options_dialog.h"
#include "io/dialogs/source_dialog.h"
#include "imaging/file_buffer.h"
#include "io/image_pack.h"
#include "platform/debug_log.h"
#include "platform/exception.h"
#include "platform/ui.h"
#include "platform/widgets/qt_user_interface.h"
#include "program/program_start.h"
#include "shell/raw_import_form.h"
#include "shell/application.h"
#include "shell/editor_state.h"
#include "shell/main_window.h"
#include "shell/program_start.h"
#include "shell/services/app_paths.h"
#include "shell/services/program_arguments.h"
#include "shell/single_instance.h"
#include "shell/start_picture.h"

namespace {

int gSignalPipe[2] = {-1, -1};

void OnTerminateSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(gSignalPipe[1], &byte, 1);
}

// A request to end (the session ends, or someone sends SIGTERM) closes the main window the
// way its Exit command does, so that the work folder goes and the settings are kept.
void CloseOnTerminateSignals(TFormMain_Zarvo& window) {
    if (::pipe2(gSignalPipe, O_CLOEXEC) != 0) return;
    auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char byte;
        [[maybe_unused]] const ssize_t got = ::read(gSignalPipe[0], &byte, 1);
        window.close();
    });
    struct sigaction action {};
    action.sa_handler = OnTerminateSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    const TCommandLine commandLine = SplitCommandLine(argc, argv);
    const std::vector<std::string>& args = commandLine.Files;
    // Qt sees only what stands before "--": the names after it are files, whatever they look like.
    argc = commandLine.QtArgc;

    // Before anything else: a second instance leaves no window, setting or folder behind.
    std::string handOverText;
    std::string instanceProblem;
    try {
        OtherInstanceRunning = CheckSingleInstance(args, handOverText);
    } catch (const Exception& e) {
        // Told in a window once the application exists; the terminal may not be seen.
        instanceProblem = e.Message();
        std::cerr << "zarvo: " << instanceProblem << "\n";
    }
    if (OtherInstanceRunning) {
        {
            QCoreApplication core(argc, argv);
            if (HandOverToFirstInstance(handOverText)) return 0;
        }
        // The running editor holds the lock but cannot be reached (its socket could not be
        // made, or it hangs): this start must not end without a word.
        instanceProblem = "Zarvo Trelvane is already running, but it does not answer at " + SingleInstanceSocketName() +
                          ", so the pictures of this start could not be handed to it. Open them from its File menu, "
                          "or close it and start Zarvo Trelvane again.";
        std::cerr << "zarvo: " << instanceProblem << "\n";
    }

    // A developer's trace of the start-up and of the files that arrive.
    if (const char* log = std::getenv("ZARVO_DEBUG_LOG")) DebugLogFileName = log;

    // An X display (XWayland too) is preferred: only there can the desktop be captured for
    // a colour pick or a screenshot, and floating windows stand where they are put. Wayland
    // remains the fallback, and an explicit choice of platform is kept.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* display = std::getenv("DISPLAY");
    if ((!platform || !*platform) && display && *display) ::setenv("QT_QPA_PLATFORM", "xcb;wayland", 1);

    TApplication app(argc, argv);
    SetUserInterface(std::make_unique<TQtUserInterface>());
    if (!instanceProblem.empty()) {
        WriteDebugLog(instanceProblem);
        MessageDlg(instanceProblem, mtError, {mbOK});
        return 1;
    }

    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize screenSize = screen ? screen->size() : QSize(0, 0);
    if (!CheckScreenSize(screenSize.width(), screenSize.height())) return 1;

    // The folders, the settings and the file formats come first, before the splash: the
    // picture named first is then read while the splash and the window are made.
    try {
        InitAppPaths();
        OpenIniFile();
    } catch (const Exception& e) {
        MessageDlg(e.Message(), mtError, {mbOK});
        return 1;
    }
    RegisterAllCodecs();
    StartUpImagePack();
    // Large pictures spill into files of the work folder, not of the system's temporary
    // folder: those of a killed editor go with its work folder at the next start.
    TempFolderOverride = WorkDir;
    ReadPictureAhead(args);
    ShowSplash();
    InstallRawImportForm();
    InstallPreviewsDialog();
    ShowLoadingInfo("Loading scanner support...");
    // Scanners through SANE; the library is loaded on the first scanner command.
    TSaneBackend saneBackend;
    TScannerAcquire scanner(&saneBackend);
    scanner.ChooseSource = ChooseAcquireSource;
    scanner.SourceDialog = ShowScanOptions;
    SetAcquireSource(&scanner);
    IsAdministrator = IsUserAdministrator();

    ShowLoadingInfo("Starting the editor...");

    QCoreApplication::setApplicationName("Zarvo Trelvane 6");
    ProgramArguments = args;
    int result = 0;
    {
        TFormMain_Zarvo window;
        StartProgram(window);
        static_cast<TQtUserInterface&>(UserInterface()).SetParent(&window);
        StartHandOverServer([&window](const std::string& text) {
            window.raise();
            window.activateWindow();
            window.WMCopyData(text);
        });
        CloseOnTerminateSignals(window);
        CloseSplash();
        window.show();
        WriteDebugLog("Main window shown");
        result = app.exec();
        StopHandOverServer();
        static_cast<TQtUserInterface&>(UserInterface()).SetParent(nullptr);
    }
    DropPictureReadAhead();
    SetAcquireSource(nullptr);
    CloseIniFile();
    ShutDownImagePack();
    return result;
}
