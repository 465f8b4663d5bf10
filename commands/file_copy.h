// Copies one file with an overwrite question and error messages, reporting its progress.
// The copy goes to a new file beside the target, which replaces the target only once it is
// complete, so a failed copy never leaves a damaged target behind.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/object.h"

// The progress message the copy reports to its owner.
constexpr int32_t kFileCopyProgressMessage = 8801;

class TFileCopy : public TObject {
public:
    explicit TFileCopy(TObject* owner = nullptr) : fOwner(owner) {}

    const std::string& SourceFile() const { return fSourceFile; }
    void SetSourceFile(const std::string& value) { fSourceFile = value; }
    const std::string& TargetFile() const { return fTargetFile; }
    void SetTargetFile(const std::string& value) { fTargetFile = value; }
    bool ShowOverwrite() const { return fShowOverwrite; }
    void SetShowOverwrite(bool value) { fShowOverwrite = value; }

    // Copies SourceFile to TargetFile; false, after a message, when either is empty.
    bool CopyFile();
    // The copy itself: false after a message when it fails or the overwrite is declined.
    bool CopyFileData(const std::string& source, const std::string& target);

    // Message 8801 to the owner: wParam the percentage read, lParam the percentage written
    // (both 0..100, the share of the source's bytes).
    std::function<void(int32_t message, int32_t wParam, int32_t lParam)> OnProgress;
    // The default beep before an error message, and the repaint of the owner after any
    // message; unset they do nothing.
    std::function<void()> OnBeep;
    std::function<void()> OnRepaint;

    static constexpr int32_t kBlockSize = 16384;

private:
    void Fail(const std::string& text);
    void Progress(int32_t read, int32_t written);

    TObject* fOwner;
    std::string fSourceFile;
    std::string fTargetFile;
    bool fShowOverwrite = true;
};
