// Byte streams in the shape the program's readers and writers expect: a position, a size,
// Read and Write that report how much they moved, and ReadBuffer and WriteBuffer that fail
// loudly on a short transfer. Offsets and counts are 64-bit.
#pragma once

#include "platform/big_block.h"

#include <cstdint>
#include <string>
#include <vector>

#include "platform/object.h"

enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream : public TObject {
public:
    // Reads up to count bytes; returns how many were read (fewer at the end of the data).
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    // Writes up to count bytes; returns how many were written (fewer when the medium is full).
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

    int64_t Position() { return Seek(0, soCurrent); }
    void SetPosition(int64_t value) { Seek(value, soBeginning); }
    virtual int64_t Size();
    // Sets the size; throws EWriteError where the medium refuses.
    virtual void SetSize(int64_t newSize);

    // Exactly count bytes or EReadError ("Stream read error").
    void ReadBuffer(void* buffer, int64_t count);
    // Exactly count bytes or EWriteError ("Stream write error", or the stream's own words for
    // why, WriteFailureText).
    void WriteBuffer(const void* buffer, int64_t count);
    // Copies count bytes from source at its position; count 0 copies all of source from its start.
    int64_t CopyFrom(TStream& source, int64_t count);

protected:
    // What EWriteError says when a write came short.
    virtual std::string WriteFailureText() const;
};

// "There is no room left in the folder "<folder>"": a write that came short because the disk
// (or the person's quota) is full names the folder, so that the person knows where to make room.
std::string NoRoomText(const std::string& folder);
// Whether errno of a failed write means that the disk or the quota is full.
bool IsNoRoomError(int error);
// The folder a file is in, as a full name.
std::string FolderOfFile(const std::string& fileName);

// A stream over a file descriptor.
class THandleStream : public TStream {
public:
    THandleStream(int handle, bool ownsHandle);
    ~THandleStream() override;
    THandleStream(const THandleStream&) = delete;
    THandleStream& operator=(const THandleStream&) = delete;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t newSize) override;
    int Handle() const { return fHandle; }
    // errno of the last write that came short; 0 when none did.
    int WriteError() const { return fWriteError; }

protected:
    void CloseHandle();
    std::string WriteFailureText() const override;
    int fHandle = -1;
    bool fOwnsHandle = false;
    int fWriteError = 0;
};

// File open modes.
enum TFileMode : uint16_t {
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmCreate = 0xFF00,
};

// Opens a file to read from without waiting for it: only a regular file is opened (a FIFO
// without a writer would block the open for ever, a device never ends). -1 with errno when
// it cannot be opened, EISDIR for a folder and EINVAL for anything else that is no regular
// file.
int OpenRegularFileForReading(const std::string& fileName);
// The reason of a failed open in words, for an errno of OpenRegularFileForReading.
std::string OpenErrorText(int error);
// "Cannot open file "<fileName>". <reason>": the readers' words for a file that does not open.
std::string CannotOpenText(const std::string& fileName, int error);
// Throws EInOutError(CannotOpenText) unless fileName is a regular file this process may read:
// every name a person hands the program is checked so before anything opens it the ordinary
// way. Never waits and reads nothing.
void RequireRegularFile(const std::string& fileName);
// The same check as a yes or no (errno tells why not), for names handed to another library's
// open (dlopen) that would wait on a FIFO.
[[nodiscard]] bool IsRegularFileToRead(const std::string& fileName);
// The whole of a small file that is read at once (a palette, curves, settings): a regular
// file only, and none larger than maxBytes ("... is too large", a link to a device or a huge
// file would otherwise be read without end). Throws EInOutError.
std::string ReadRegularFile(const std::string& fileName, int64_t maxBytes);
// The most a text file the program reads whole may hold (palettes, curves, lists): far
// more than any real one.
inline constexpr int64_t kLargestTextFile = int64_t{8} << 20;

// A named file. Opening a missing file (or, to read, anything but a regular file) throws
// EInOutError("Cannot open file \"name\"");
// creating one that cannot be made throws EInOutError("Cannot create file \"name\"").
class TFileStream : public THandleStream {
public:
    TFileStream(const std::string& fileName, uint16_t mode);
    const std::string& FileName() const { return fFileName; }

protected:
    std::string WriteFailureText() const override;

private:
    std::string fFileName;
};

// A file created exclusively (it must not exist yet) and removed when the stream closes.
// Throws EInOutError("Unable to create " + name) when the file cannot be made.
class TDeleteOnCloseFileStream : public THandleStream {
public:
    explicit TDeleteOnCloseFileStream(const std::string& fileName);
    ~TDeleteOnCloseFileStream() override;
    const std::string& FileName() const { return fFileName; }

private:
    std::string fFileName;
};

// A growable block of memory read and written as a stream.
class TMemoryStream : public TStream {
public:
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return static_cast<int64_t>(fData.size()); }
    void SetSize(int64_t newSize) override;
    // Room for at least capacity bytes without changing the size, so that writes up to it
    // never move the memory.
    void SetCapacity(int64_t capacity);
    void Clear();
    // Room for count bytes at the position, which moves past them, without writing them:
    // the caller fills all of them through the pointer returned (valid until the next change
    // of size). Throws EWriteError for a negative count.
    uint8_t* WriteSpace(int64_t count);
    uint8_t* Memory() { return fData.data(); }
    const uint8_t* Memory() const { return fData.data(); }
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName);
    void LoadFromStream(TStream& source);
    void SaveToStream(TStream& dest);

private:
    void Grow(int64_t newSize);

    // Grown without zeroing what a write is about to cover; SetSize zeroes what it adds.
    std::vector<uint8_t, TZeroedAllocator<uint8_t>> fData;
    int64_t fPosition = 0;
};
