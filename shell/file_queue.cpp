#include "shell/file_queue.h"

#include <unistd.h>

#include <cerrno>

#include <QApplication>
#include <QByteArrayView>
#include <QStringDecoder>
#include <QTimer>

#include "platform/streams.h"
#include "platform/ui.h"
#include "shell/editor_state.h"
#include "shell/main_window.h"
#include "shell/projects_area.h"
#include "shell/start_picture.h"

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

namespace {

bool IsValidUtf8(const std::string& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return !decoder.hasError();
}

uint32_t LengthAt(const std::string& text, size_t at) {
    const auto* b = reinterpret_cast<const uint8_t*>(text.data() + at);
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}

}  // namespace

void AppendHandOverName(std::string& text, const std::string& name) {
    const auto n = static_cast<uint32_t>(name.size());
    for (int i = 0; i < 4; ++i) text += static_cast<char>(n >> (8 * i));
    text += name;
}

bool HandOverNames(const std::string& text, std::vector<std::string>& names) {
    names.clear();
    for (size_t at = 0; at < text.size();) {
        const bool fits = text.size() - at >= 4 && LengthAt(text, at) <= text.size() - at - 4;
        std::string name = fits ? text.substr(at + 4, LengthAt(text, at)) : std::string();
        if (!fits || !IsValidUtf8(name)) {
            names.clear();
            return false;
        }
        at += 4 + name.size();
        names.push_back(std::move(name));
    }
    return true;
}

void TFormMain_Zarvo::CollectCommandLineFiles() {
    StartupFiles.insert(StartupFiles.end(), ProgramArguments.begin(), ProgramArguments.end());
}

void TFormMain_Zarvo::WMCopyData(const std::string& text) {
    if (!MainWindowReady) return;
    // The server let only well-formed texts through; another one adds nothing.
    std::vector<std::string> names;
    if (!HandOverNames(text, names)) return;
    QueuedFiles.insert(QueuedFiles.end(), names.begin(), names.end());
    // Read while the names wait for the timer's turn.
    ReadPictureAhead(QueuedFiles);
    Timer_CheckParametersQue->start();
}

void TFormMain_Zarvo::Timer_CheckParametersQueTimer() {
    // Tried again on the next tick: while files open, and while the window is still being
    // placed (the files of the start then open first).
    // A modal window (a dialog working on the current picture) first: the pictures open
    // once it is closed, not under it.
    if (OpeningFiles || StartFilesWaiting() || QApplication::activeModalWidget()) return;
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
    std::string notOpened;
    for (const std::string& name : names) {
        if (name.empty()) continue;
        // Checked without waiting: a FIFO handed over would hold the editor for ever.
        const int handle = OpenRegularFileForReading(name);
        const int error = handle < 0 ? errno : 0;
        if (handle >= 0) {
            ::close(handle);
            ProjectsArea().OpenFileAsProject(name);
        } else if (error == EISDIR) {
            notOpened += "\n\"" + name + "\" is a folder, not a picture file.";
        } else if (error == ENOENT) {
            notOpened += "\n\"" + name + "\" was not found.";
        } else {
            notOpened += "\n\"" + name + "\": " + OpenErrorText(error) + ".";
        }
    }
    // A picture read ahead that none of the list took (its file went meanwhile) goes.
    DropPictureReadAhead();
    // Said once for the whole list, so that every name still gets its chance first.
    if (!notOpened.empty()) MessageDlg("Not opened:" + notOpened, mtInformation, {mbOK});
}
