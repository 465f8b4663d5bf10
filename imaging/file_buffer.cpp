#include "imaging/file_buffer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sys/stat.h>

#include "platform/exception.h"
#include "platform/sysinfo.h"

std::string TempFolderOverride;

std::string IETempFolder() {
    return TempFolderOverride.empty() ? SystemTempFolder() : IncludeTrailingPathDelimiter(TempFolderOverride);
}

namespace {
bool FileExists(const std::string& name) {
    struct stat st {};
    return ::lstat(name.c_str(), &st) == 0;
}

std::string DrawTempFileName(const std::string& prefix, const std::string& folder) {
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<uint32_t> number(0, 0x7FFFFFFE);  // below 2^31 - 1
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08X", number(generator));
    return folder + prefix + "-" + digits + ".tmp";
}

// How often a taken name is drawn again before giving up: far beyond any real collision.
constexpr int kNameAttempts = 1000;
}  // namespace

std::string MakeTempFileName(const std::string& prefix, const std::string& folder) {
    std::string name = DrawTempFileName(prefix, folder);
    for (int i = 0; i < kNameAttempts && FileExists(name); ++i) name = DrawTempFileName(prefix, folder);
    return name;
}

TIETemporaryFileStream::TIETemporaryFileStream(const std::string& fileName) : TDeleteOnCloseFileStream(fileName) {}

TIEFileBuffer::~TIEFileBuffer() { FreeFile(); }

bool TIEFileBuffer::AllocateFile(const std::string& prefix, int64_t size) {
    FreeFile();
    if (size < 0) return false;
    try {
        const std::string folder = IETempFolder();
        const int64_t freeSpace = FreeDiskSpace(folder);
        if (freeSpace < 0 || freeSpace - ReservedFreeSpace < size) return false;
        // The name is only a candidate: the file is created exclusively, and a name that
        // another process took in the meantime is drawn again.
        for (int attempt = 0; attempt < kNameAttempts && !fFileStream; ++attempt) {
            const std::string name = MakeTempFileName(prefix, folder);
            try {
                fFileStream = std::make_unique<TIETemporaryFileStream>(name);
                fFileName = name;
            } catch (const EInOutError&) {
                if (!FileExists(name)) return false;  // the folder refuses files; not a name clash
            }
        }
        if (!fFileStream) return false;
        fFileStream->SetSize(size);
        return true;
    } catch (const std::exception&) {
        // A file that could not be sized must not stay attached: it would pass for storage.
        FreeFile();
        return false;
    }
}

void TIEFileBuffer::SetFileSize(int64_t size) {
    if (fFileStream) fFileStream->SetSize(size);
}

uint8_t* TIEFileBuffer::Map(TIEDataAccess access, int64_t position, int64_t length) {
    if (!fFileStream) return nullptr;
    if (length < 0 || position < 0) throw EReadError("Stream read error");
    auto* buffer = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(std::max<int64_t>(length, 1))));
    if (!buffer) throw EOutOfMemory("Out of memory");
    try {
        if (access & AccessRead) {
            if (fFileStream->Seek(position, soBeginning) != position) throw EReadError("Stream read error");
            fFileStream->ReadBuffer(buffer, length);
        }
        fMapped.push_back(TMapping{position, length, buffer, access});
    } catch (...) {
        std::free(buffer);
        throw;
    }
    return buffer;
}

int32_t TIEFileBuffer::FindMapped(const uint8_t* buffer) const {
    for (size_t i = 0; i < fMapped.size(); ++i)
        if (fMapped[i].buffer == buffer) return static_cast<int32_t>(i);
    return -1;
}

void TIEFileBuffer::Unmap(uint8_t* buffer) {
    const int32_t index = FindMapped(buffer);
    if (index < 0) return;
    const TMapping mapping = fMapped[static_cast<size_t>(index)];
    fMapped.erase(fMapped.begin() + index);
    // The buffer goes whatever happens to the write, so that a failing disk leaks nothing.
    std::unique_ptr<uint8_t, decltype(&std::free)> owner(mapping.buffer, &std::free);
    if ((mapping.access & AccessWrite) && fFileStream) {
        if (fFileStream->Seek(mapping.position, soBeginning) != mapping.position) throw EWriteError("Stream write error");
        fFileStream->WriteBuffer(mapping.buffer, mapping.length);
    }
}

void TIEFileBuffer::UnmapAll() {
    if (!fFileStream) return;
    while (!fMapped.empty()) Unmap(fMapped.back().buffer);
}

void TIEFileBuffer::CopyTo(TIEFileBuffer& dest, int64_t position, int64_t size) {
    if (!fFileStream || !dest.fFileStream) return;
    UnmapAll();
    dest.UnmapAll();
    if (size <= 0) return;
    if (fFileStream->Seek(position, soBeginning) != position || dest.fFileStream->Seek(position, soBeginning) != position)
        throw EInOutError("Stream read error");
    constexpr int64_t kChunk = 1048576;
    std::vector<uint8_t> chunk(static_cast<size_t>(std::min(size, kChunk)));
    for (int64_t left = size; left > 0;) {
        const int64_t n = std::min(left, kChunk);
        fFileStream->ReadBuffer(chunk.data(), n);
        dest.fFileStream->WriteBuffer(chunk.data(), n);
        left -= n;
    }
}

void TIEFileBuffer::DiscardMappings() noexcept {
    for (const TMapping& m : fMapped) std::free(m.buffer);
    fMapped.clear();
}

void TIEFileBuffer::FreeFile() noexcept {
    // Rows of a file that is about to go are not worth writing back; dropping them also
    // keeps this path free of I/O errors, as a destructor needs.
    DiscardMappings();
    fFileStream.reset();  // closing removes the file
    fFileName.clear();
}
