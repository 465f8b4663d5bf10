// Row storage in a temporary file for pictures too large for memory: the file is created
// exclusively and removes itself when closed; rows are handed out as heap buffers that are
// read from the file when mapped and written back when unmapped.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/ie_types.h"
#include "platform/streams.h"

// The image library's temporary folder; empty means the system's temporary folder. The I/O
// layer's start-up clears it; tests point it at a private folder.
extern std::string TempFolderOverride;

// The folder temporary files go to: TempFolderOverride when set, else the system's
// temporary folder; always with a trailing '/'.
std::string IETempFolder();

// folder + prefix + "-" + 8 upper-case hex digits + ".tmp", drawn again while a file of
// that name exists. Only a name: whoever creates the file must create it exclusively
// (TIETemporaryFileStream does) and draw again when someone else was faster.
std::string MakeTempFileName(const std::string& prefix, const std::string& folder);

// A file created anew (exclusively: it must not exist) for reading and writing, removed
// when the stream is closed. Throws EInOutError("Unable to create " + name) on failure.
class TIETemporaryFileStream : public TDeleteOnCloseFileStream {
public:
    explicit TIETemporaryFileStream(const std::string& fileName);
};

class TIEFileBuffer {
public:
    TIEFileBuffer() = default;
    ~TIEFileBuffer();
    TIEFileBuffer(const TIEFileBuffer&) = delete;
    TIEFileBuffer& operator=(const TIEFileBuffer&) = delete;

    // Free space the file system of the temporary folder keeps after a file is made.
    static constexpr int64_t ReservedFreeSpace = 128000000;

    // Creates a temporary file of size bytes named after prefix in IETempFolder(). False,
    // with no file left behind, when the folder's file system would keep less than
    // ReservedFreeSpace bytes free or the file cannot be created or sized. Never throws.
    [[nodiscard]] bool AllocateFile(const std::string& prefix, int64_t size);
    bool IsAllocated() const { return fFileStream != nullptr; }
    const std::string& FileName() const { return fFileName; }
    void SetFileSize(int64_t size);

    // A heap buffer for length bytes at position: read from the file when access holds
    // AccessRead (else its content is undefined). nullptr while no file exists.
    // Throws EReadError when the row cannot be read in full, EOutOfMemory without memory.
    uint8_t* Map(TIEDataAccess access, int64_t position, int64_t length);
    // Releases a buffer of Map, writing it back first when it was mapped with AccessWrite.
    // The buffer is released even when the write fails; the failure then throws EWriteError.
    void Unmap(uint8_t* buffer);
    // Unmaps every buffer, last first (writing back as Unmap does).
    void UnmapAll();
    // Index of buffer among the mapped ones, -1 when it is not one of them.
    int32_t FindMapped(const uint8_t* buffer) const;
    int32_t MappedCount() const { return static_cast<int32_t>(fMapped.size()); }
    // Copies size bytes at position from this file to dest's file (both must exist), in
    // 1 MiB chunks; every mapped buffer of both is unmapped first.
    void CopyTo(TIEFileBuffer& dest, int64_t position, int64_t size);
    // Drops every mapped buffer without writing it back, closes and removes the file.
    void FreeFile() noexcept;

private:
    struct TMapping {
        int64_t position = 0;
        int64_t length = 0;
        uint8_t* buffer = nullptr;
        TIEDataAccess access = AccessNone;
    };
    void DiscardMappings() noexcept;

    std::string fFileName;
    std::unique_ptr<TIETemporaryFileStream> fFileStream;
    std::vector<TMapping> fMapped;
};
