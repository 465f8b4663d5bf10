/*
 * Copies a file block by block into a temporary file next to the target and renames it over the
 * target at the end. CopyFile checks that both names are set, then CopyFileData refuses a copy
 * onto itself, opens the source, asks about overwriting and runs the loop. Failures in
 * CopyFileData go through Fail, while a declined overwrite just returns false. Progress is
 * reported twice per block, after the read and after the write.
 */
#include "commands/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

#include "platform/arith.h"
#include "platform/ui.h"

namespace {

// Closes the descriptor when the copy ends, whichever way.
struct TFd {
    int fd = -1;
    ~TFd() {
        if (fd >= 0) ::close(fd);
    }
};

// An empty file counts as 100 percent, which also avoids a division by zero. The cap holds if the
// source grows during the copy and more bytes arrive than its size at the start.
int32_t Percent(int64_t part, int64_t whole) {
    if (whole <= 0) return 100;
    return std::min<int32_t>(100, Round(static_cast<long double>(part) * 100 / whole));
}

// A write may take only part of the data, so the rest is offered again until none is left. An
// interrupted call is repeated; a result of zero counts as failure, or the loop could run forever.
bool WriteAll(int fd, const uint8_t* data, size_t count) {
    while (count > 0) {
        const ssize_t n = ::write(fd, data, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

void TFileCopy::Fail(const std::string& text) {
    if (OnBeep) OnBeep();
    MessageDlg(text, mtError, {mbOK});
    if (OnRepaint) OnRepaint();
}

void TFileCopy::Progress(int32_t read, int32_t written) {
    if (OnProgress) OnProgress(kFileCopyProgressMessage, read, written);
}

bool TFileCopy::CopyFile() {
    if (fSourceFile.empty()) {
        MessageDlg("I can't copy\nSource File name missing", mtError, {mbOK});
        return false;
    }
    if (fTargetFile.empty()) {
        MessageDlg("I can't copy\nTarget File name missing", mtError, {mbOK});
        return false;
    }
    return CopyFileData(fSourceFile, fTargetFile);
}

bool TFileCopy::CopyFileData(const std::string& source, const std::string& target) {
    namespace fs = std::filesystem;
    // Taking an error code keeps the file system calls from throwing; a target that does not exist
    // yet simply compares as different.
    std::error_code ec;
    // The same file under another name (a link, "./", another case on a folded file system)
    // would be emptied by the copy.
    if (source == target || fs::equivalent(source, target, ec)) {
        Fail("Error !!!\nCan't copy the file on itself");
        return false;
    }
    TFd in;
    in.fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    // The checks use the open descriptor, so type and size belong to the very file that is read. A
    // directory can be opened for reading but fails the regular-file test.
    if (in.fd < 0 || ::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        Fail(source + " missing or damaged");
        return false;
    }
    const int64_t size = st.st_size;
    if (fShowOverwrite && fs::exists(target, ec) &&
        MessageDlg("The file " + target + "\n" + " already exists. Overwrite ?", mtConfirmation, {mbYes, mbNo}) !=
            mrYes)
        return false;

    // The new content goes to a file beside the target first.
    std::string temporary;
    TFd out;
    // O_EXCL never opens an existing file, so a name already in use moves on to the next number,
    // up to 999; any other error ends the search. For target a.bmp and process 321 the first name
    // is a.bmp.copy321-0.
    for (int32_t n = 0; n < 1000 && out.fd < 0; ++n) {
        temporary = target + ".copy" + std::to_string(::getpid()) + "-" + std::to_string(n);
        out.fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (out.fd < 0 && errno != EEXIST) break;
    }
    if (out.fd < 0) {
        Fail("Error on creating " + target);
        return false;
    }
    const auto discard = [&] {
        ::close(out.fd);
        // Marked as closed so that the destructor of TFd does not close the same number again.
        out.fd = -1;
        fs::remove(temporary, ec);
    };
    std::vector<uint8_t> buffer(kBlockSize);
    int64_t readSum = 0, writeSum = 0;
    int32_t written = 0;
    for (;;) {
        ssize_t n;
        do n = ::read(in.fd, buffer.data(), buffer.size());
        while (n < 0 && errno == EINTR);
        if (n < 0) {
            discard();
            Fail("Error reading \n" + source + "\n" + "Copy failed.");
            return false;
        }
        if (n == 0) break;
        readSum += n;
        const int32_t read = Percent(readSum, size);
        // Here written is still the share before this block. A file of 40000 bytes reports (41,
        // 0), (41, 41), (82, 41), (82, 82) and so on.
        Progress(read, written);
        if (!WriteAll(out.fd, buffer.data(), static_cast<size_t>(n))) {
            discard();
            Fail("Error writing \n" + target + "\n" + "Copy failed.");
            return false;
        }
        writeSum += n;
        written = Percent(writeSum, size);
        Progress(read, written);
    }
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // incomplete content. Closing is checked too, since it can report a late write error.
    if (::fsync(out.fd) != 0 || ::close(out.fd) != 0) {
        out.fd = -1;
        fs::remove(temporary, ec);
        Fail("Error writing \n" + target + "\n" + "Copy failed.");
        return false;
    }
    out.fd = -1;
    // Both names lie in the same directory, so the rename swaps the target in one step without
    // copying data.
    fs::rename(temporary, target, ec);
    if (ec) {
        fs::remove(temporary, ec);
        Fail("Error on creating " + target);
        return false;
    }
    // For an empty source the loop reports nothing, so this is its only progress message.
    Progress(100, 100);
    return true;
}
