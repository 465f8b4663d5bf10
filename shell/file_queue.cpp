#include "shell/file_queue.h"

#include <QTimer>
#include <filesystem>

#include "shell/editor_state.h"
#include "shell/main_window.h"

void SplitFirstToken(std::string& text, char delimiter, std::string& token) {
    const size_t p = text.find(delimiter);
    if (p == std::string::npos) {
        token = std::move(text);
        text.clear();
        return;
    }
    token = text.substr(0, p);
    text.erase(0, p + 1);
}

void SplitToList(std::string text, char delimiter, std::vector<std::string>& list) {
    std::string token;
    while (!text.empty()) {
        SplitFirstToken(text, delimiter, token);
        list.push_back(token);
    }
}

void TFormMain_Zarvo::CollectCommandLineFiles() {
    StartupFiles.insert(StartupFiles.end(), ProgramArguments.begin(), ProgramArguments.end());
}

void TFormMain_Zarvo::WMCopyData(const std::vector<std::string>& names) {
    if (!MainWindowReady) return;
    QueuedFiles.insert(QueuedFiles.end(), names.begin(), names.end());
    Timer_CheckParametersQue->start();
}

void TFormMain_Zarvo::Timer_CheckParametersQueTimer() {
    // Tried again on the next tick: while files open, and while the window is still being
    // placed (the files of the start then open first).
    if (OpeningFiles || StartFilesWaiting()) return;
    // Off before opening, and the queue emptied first: names that fail to open are not
    // tried again and again, and an error message shown meanwhile does not re-enter here.
    Timer_CheckParametersQue->stop();
    if (QueuedFiles.empty()) return;
    StartupFiles.insert(StartupFiles.end(), QueuedFiles.begin(), QueuedFiles.end());
    QueuedFiles.clear();
    OpenFileList(StartupFiles);
}

void TFormMain_Zarvo::OpenFileList(std::vector<std::string>& list) {
    // The list is emptied first, so that it is empty afterwards whatever happens; a file
    // that cannot be read is reported once by the opening and the rest still open.
    std::vector<std::string> names;
    names.swap(list);
    OpeningFiles = true;
    struct TOpeningDone {
        ~TOpeningDone() { OpeningFiles = false; }
    } done;
    for (const std::string& name : names) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(name, ec)) OpenFileAsProject(name);
    }
}
