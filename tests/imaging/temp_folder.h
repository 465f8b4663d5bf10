// A private temporary folder for tests of file-backed pictures: TempFolderOverride points at
// it for the life of the object, and the files in it can be counted.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "imaging/file_buffer.h"
#include "imaging/ie_bitmap.h"
#include "platform/sysinfo.h"

class TPrivateTempFolder {
public:
    TPrivateTempFolder() : fSavedOverride(TempFolderOverride) {
        std::string pattern = SystemTempFolder() + "zt-imaging-XXXXXX";
        if (::mkdtemp(pattern.data())) fPath = pattern + "/";
        TempFolderOverride = fPath;
    }
    ~TPrivateTempFolder() {
        TempFolderOverride = fSavedOverride;
        std::error_code ignored;
        if (!fPath.empty()) std::filesystem::remove_all(fPath, ignored);
    }
    const std::string& Path() const { return fPath; }
    int FileCount() const {
        int n = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(fPath)) ++n;
        return n;
    }

private:
    std::string fSavedOverride;
    std::string fPath;
};

// Sets the process-wide file threshold (0 forces temporary-file storage) for a scope.
class TFileThresholdScope {
public:
    explicit TFileThresholdScope(int64_t threshold) : fSaved(DefaultFileThreshold) { DefaultFileThreshold = threshold; }
    ~TFileThresholdScope() { DefaultFileThreshold = fSaved; }

private:
    int64_t fSaved;
};
