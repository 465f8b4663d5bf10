// Writing a file that may replace one the user already has: the bytes go to a new file
// beside it, which takes the old one's place only once it is complete. A save that fails
// part-way, or a program that dies while writing, leaves the old file as it was.
#pragma once

#include <string>

#include "platform/streams.h"

// Whether the user may write the existing file or folder name, by its permission bits as they
// apply to the user (owner, group, others), whoever the user is, and by the system's answer.
bool UserMayWrite(const std::string& name);

class TReplacingFileStream : public THandleStream {
public:
    // Creates the new file exclusively in the target's folder (a symbolic link is followed,
    // so that the file it names is replaced, not the link). Where the file system allows it
    // the new file has no name until Commit, so a save that is killed leaves nothing; else it
    // is "." + the target's name + "." + 8 hex digits + ".part". An existing target lends its
    // permission bits. New files that killed saves of the same target left behind are
    // removed first; a live save holds a lock on its new file, which keeps it. Throws
    // EInOutError("Cannot create file \"<full name>\". <reason>") when the file cannot be
    // made, also when the target is a folder or a file the user may not write (by its
    // permission bits, whoever the user is).
    explicit TReplacingFileStream(const std::string& fileName);
    // Without Commit the new file is removed and the target stays untouched.
    ~TReplacingFileStream() override;
    TReplacingFileStream(const TReplacingFileStream&) = delete;
    TReplacingFileStream& operator=(const TReplacingFileStream&) = delete;

    // Renames the new file over the target and closes it. Throws
    // EInOutError("Cannot replace file \"<full name>\". <reason>") when that fails; the new
    // file is then removed and the target stays as it was.
    void Commit();
    bool Committed() const { return fCommitted; }
    // The file that is replaced, and the new file's name while it is being written (empty
    // while it has none).
    const std::string& FileName() const { return fFileName; }
    const std::string& TempName() const { return fTempName; }

protected:
    std::string WriteFailureText() const override;

private:
    std::string fFileName;
    std::string fTempName;
    bool fCommitted = false;
    bool fFinished = false;  // committed, or failed and cleaned up
    bool fUnnamed = false;   // the new file gets its name only at Commit
};

// Removes from folder the new files of killed saves, of any target: those whose lock no
// live save holds.
void RemoveAbandonedNewFiles(const std::string& folder);

// The whole of bytes as the new content of fileName, through a TReplacingFileStream: the
// target is replaced only once every byte is written. Throws as the stream does.
void WriteFileReplacing(const std::string& fileName, const void* bytes, int64_t count);
