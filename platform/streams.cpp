/*
 * Moves bytes between memory, files and other streams: the base class builds its size query, exact
 * transfers and copying on Read, Write and Seek. A handle stream keeps the errno of a failing
 * write, and the failure text asked for afterwards depends on it. Files opened for reading pass
 * one check that admits regular files only, while the writing modes open directly. The memory
 * stream may be positioned past its end, and Grow leaves new bytes unset, so whoever calls it must
 * see that they are filled or zeroed.
 */
#include "platform/streams.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/exception.h"

// Measured by seeking to the end and back, so the position is unchanged and ReadRegularFile can
// read from the start straight after asking.
int64_t TStream::Size() {
    const int64_t pos = Seek(0, soCurrent);
    const int64_t end = Seek(0, soEnd);
    Seek(pos, soBeginning);
    return end;
}

void TStream::SetSize(int64_t) { throw EWriteError("Stream write error"); }

// A short read throws with the bytes that did arrive already in the buffer and the position moved
// past them. A count of 0 returns before Read is called.
void TStream::ReadBuffer(void* buffer, int64_t count) {
    if (count != 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
    if (count != 0 && Write(buffer, count) != count) throw EWriteError(WriteFailureText());
}

std::string TStream::WriteFailureText() const { return "Stream write error"; }

std::string NoRoomText(const std::string& folder) {
    return "There is no room left in the folder \"" + folder + "\"";
}

bool IsNoRoomError(int error) { return error == ENOSPC || error == EDQUOT; }

std::string FolderOfFile(const std::string& fileName) {
    std::error_code ec;
    std::filesystem::path path = std::filesystem::absolute(fileName, ec);
    if (ec) path = fileName;
    // Dots are resolved by text alone, without following links: in /work, "a/../b.txt" becomes
    // "/work/b.txt" and the folder is "/work".
    path = path.lexically_normal();
    return path.has_parent_path() ? path.parent_path().string() : ".";
}

// Count 0 rewinds only the source; the copy lands at this stream's current position. For 150000
// bytes the loop moves 65536, 65536 and 18928. A source that runs short throws from ReadBuffer,
// and the chunks written before that stay written.
int64_t TStream::CopyFrom(TStream& source, int64_t count) {
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    constexpr int64_t kChunk = 1 << 16;
    std::vector<uint8_t> buffer(static_cast<size_t>(count < kChunk ? (count > 0 ? count : 1) : kChunk));
    int64_t left = count;
    while (left > 0) {
        const int64_t n = left < kChunk ? left : kChunk;
        source.ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.data(), n);
        left -= n;
    }
    return count;
}

THandleStream::THandleStream(int handle, bool ownsHandle) : fHandle(handle), fOwnsHandle(ownsHandle) {}

THandleStream::~THandleStream() { CloseHandle(); }

void THandleStream::CloseHandle() {
    if (fOwnsHandle && fHandle >= 0) ::close(fHandle);
    // With the handle at -1 a second call closes nothing, which matters because a derived
    // destructor may close first and the base destructor calls this again. Reads and writes after
    // it move 0 bytes.
    fHandle = -1;
}

int64_t THandleStream::Read(void* buffer, int64_t count) {
    if (fHandle < 0 || count <= 0) return 0;
    auto* p = static_cast<uint8_t*>(buffer);
    int64_t done = 0;
    // One read may deliver less than was asked, so the loop goes on until the count is met. An
    // interrupting signal repeats the call; an error or the end of data returns what was read so
    // far.
    while (done < count) {
        const ssize_t n = ::read(fHandle, p + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    return done;
}

int64_t THandleStream::Write(const void* buffer, int64_t count) {
    if (fHandle < 0 || count <= 0) return 0;
    auto* p = static_cast<const uint8_t*>(buffer);
    int64_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fHandle, p + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        // Saved at once, because later calls may change errno before the failure text is chosen.
        if (n < 0) fWriteError = errno;
        if (n <= 0) break;
        done += n;
    }
    return done;
}

std::string THandleStream::WriteFailureText() const {
    return IsNoRoomError(fWriteError) ? "There is no room left on the disk" : TStream::WriteFailureText();
}

int64_t THandleStream::Seek(int64_t offset, TSeekOrigin origin) {
    if (fHandle < 0) return -1;
    const int whence = origin == soBeginning ? SEEK_SET : (origin == soCurrent ? SEEK_CUR : SEEK_END);
    return ::lseek(fHandle, offset, whence);
}

void THandleStream::SetSize(int64_t newSize) {
    if (fHandle < 0 || newSize < 0 || ::ftruncate(fHandle, newSize) != 0) throw EWriteError("Stream write error");
    // Truncating does not move the file offset; left past the new end, the next write would leave
    // a gap of zeros.
    if (Position() > newSize) Seek(newSize, soBeginning);
}

int OpenRegularFileForReading(const std::string& fileName) {
    // Without O_NONBLOCK the open of a FIFO waits for a writer; the flag is taken off again
    // once the handle is known to be a regular file.
    const int handle = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0) return -1;
    struct stat st {};
    if (::fstat(handle, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(handle);
        // Set after the close, which may itself change errno; callers build their message from
        // this value.
        errno = error;
        return -1;
    }
    const int flags = ::fcntl(handle, F_GETFL);
    if (flags != -1) (void)::fcntl(handle, F_SETFL, flags & ~O_NONBLOCK);
    return handle;
}

std::string OpenErrorText(int error) { return error == EINVAL ? "Not a regular file" : std::strerror(error); }

std::string CannotOpenText(const std::string& fileName, int error) {
    return "Cannot open file \"" + fileName + "\". " + OpenErrorText(error);
}

bool IsRegularFileToRead(const std::string& fileName) {
    const int handle = OpenRegularFileForReading(fileName);
    if (handle < 0) return false;
    ::close(handle);
    return true;
}

void RequireRegularFile(const std::string& fileName) {
    const int handle = OpenRegularFileForReading(fileName);
    if (handle < 0) throw EInOutError(CannotOpenText(fileName, errno));
    ::close(handle);
}

std::string ReadRegularFile(const std::string& fileName, int64_t maxBytes) {
    const int handle = OpenRegularFileForReading(fileName);
    if (handle < 0) throw EInOutError(CannotOpenText(fileName, errno));
    THandleStream file(handle, true);
    const int64_t size = file.Size();
    if (size > maxBytes) throw EInOutError("Cannot open file \"" + fileName + "\". It is too large");
    std::string bytes(static_cast<size_t>(std::max<int64_t>(size, 0)), '\0');
    // A file that shrinks meanwhile gives what it still has.
    bytes.resize(static_cast<size_t>(std::max<int64_t>(file.Read(bytes.data(), size), 0)));
    return bytes;
}

static int OpenForMode(const std::string& name, uint16_t mode) {
    // Compared as a whole before the mask, since 0xFF00 & 3 is 0 and would otherwise be taken for
    // reading.
    if (mode == fmCreate) return ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int flags = O_CLOEXEC;
    switch (mode & 3) {
    case fmOpenWrite: flags |= O_WRONLY; break;
    case fmOpenReadWrite: flags |= O_RDWR; break;
    default: return OpenRegularFileForReading(name);
    }
    return ::open(name.c_str(), flags);
}

TFileStream::TFileStream(const std::string& fileName, uint16_t mode)
    : THandleStream(OpenForMode(fileName, mode), true), fFileName(fileName) {
    if (fHandle < 0) {
        if (mode == fmCreate) throw EInOutError("Cannot create file \"" + fileName + "\"");
        throw EInOutError("Cannot open file \"" + fileName + "\"");
    }
    struct stat st {};
    if (::fstat(fHandle, &st) == 0 && S_ISDIR(st.st_mode)) {
        CloseHandle();
        throw EInOutError("Cannot open file \"" + fileName + "\"");
    }
}

std::string TFileStream::WriteFailureText() const {
    return IsNoRoomError(fWriteError) ? NoRoomText(FolderOfFile(fFileName)) : THandleStream::WriteFailureText();
}

// O_EXCL makes the open fail when the name exists. The constructor then throws, the destructor
// does not run, and the file already there is not unlinked.
TDeleteOnCloseFileStream::TDeleteOnCloseFileStream(const std::string& fileName)
    : THandleStream(::open(fileName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600), true),
      fFileName(fileName) {
    if (fHandle < 0) throw EInOutError("Unable to create " + fileName);
}

TDeleteOnCloseFileStream::~TDeleteOnCloseFileStream() {
    CloseHandle();
    ::unlink(fFileName.c_str());
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
    const int64_t size = Size();
    if (count <= 0 || fPosition >= size) return 0;
    const int64_t n = count < size - fPosition ? count : size - fPosition;
    std::memcpy(buffer, fData.data() + fPosition, static_cast<size_t>(n));
    fPosition += n;
    return n;
}

// With size 10, position 15 and count 4, the block grows to 19, bytes 10 to 14 are zeroed and the
// data goes to 15 to 18. A write that ends within the present size only overwrites.
int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
    if (count <= 0 || fPosition < 0) return 0;
    const int64_t end = fPosition + count;
    if (end > Size()) {
        const int64_t before = Size();
        Grow(end);
        // A write past the end leaves a gap of zeros, whatever the memory held before.
        if (fPosition > before) std::memset(fData.data() + before, 0, static_cast<size_t>(fPosition - before));
    }
    std::memcpy(fData.data() + fPosition, buffer, static_cast<size_t>(count));
    fPosition = end;
    return count;
}

// Grows like Write but zeroes only the gap before the position, so newly added space holds
// whatever the memory held. A count of 0 past the end still extends the stream to the position,
// which Write does not do.
uint8_t* TMemoryStream::WriteSpace(int64_t count) {
    if (count < 0) throw EWriteError("Stream write error");
    const int64_t before = Size();
    const int64_t end = fPosition + count;
    if (end > before) {
        Grow(end);
        if (fPosition > before) std::memset(fData.data() + before, 0, static_cast<size_t>(fPosition - before));
    }
    uint8_t* space = fData.data() + fPosition;
    fPosition = end;
    return space;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    switch (origin) {
    case soBeginning: fPosition = offset; break;
    case soCurrent: fPosition += offset; break;
    case soEnd: fPosition = Size() + offset; break;
    }
    if (fPosition < 0) fPosition = 0;
    return fPosition;
}

void TMemoryStream::SetSize(int64_t newSize) {
    if (newSize < 0) throw EWriteError("Stream write error");
    const size_t before = fData.size();
    Grow(newSize);
    // Memory given back by a shorter size and taken again holds its old bytes.
    if (fData.size() > before) std::memset(fData.data() + before, 0, fData.size() - before);
    if (fPosition > newSize) fPosition = newSize;
}

void TMemoryStream::Grow(int64_t newSize) {
    const auto size = static_cast<size_t>(newSize);
    if (size > fData.capacity()) {
        // Moved by hand in one copy: the vector would move its bytes one at a time through
        // the allocator. Doubling keeps a stream written in pieces at a few moves.
        decltype(fData) larger;
        // With capacity 100, a request for 101 reserves 200 and one for 500 reserves 500. The move
        // makes pointers taken earlier from Memory or WriteSpace invalid.
        larger.reserve(std::max(size, fData.capacity() * 2));
        larger.resize(fData.size());
        if (!fData.empty()) std::memcpy(larger.data(), fData.data(), fData.size());
        fData.swap(larger);
    }
    fData.resize(size);  // new elements are left as the memory holds them; callers fill them
}

void TMemoryStream::SetCapacity(int64_t capacity) {
    if (capacity <= 0 || static_cast<size_t>(capacity) <= fData.capacity()) return;
    decltype(fData) larger;
    larger.reserve(static_cast<size_t>(capacity));
    larger.resize(fData.size());
    if (!fData.empty()) std::memcpy(larger.data(), fData.data(), fData.size());
    fData.swap(larger);
}

void TMemoryStream::Clear() {
    fData.clear();
    fData.shrink_to_fit();
    fPosition = 0;
}

// The source is rewound first, so the whole of it is loaded wherever it stood, and the old
// contents are replaced. A failed read leaves this stream empty and passes the exception on.
void TMemoryStream::LoadFromStream(TStream& source) {
    source.SetPosition(0);
    const int64_t size = source.Size();
    if (size < 0) throw EReadError("Stream read error");
    Grow(size);  // the read fills every byte
    try {
        source.ReadBuffer(fData.data(), size);
    } catch (...) {
        fData.clear();  // no stale bytes behind a failed read
        fPosition = 0;
        throw;
    }
    fPosition = 0;
}

// Writes the whole block at dest's position, without using or moving this stream's own.
void TMemoryStream::SaveToStream(TStream& dest) { dest.WriteBuffer(fData.data(), Size()); }

void TMemoryStream::LoadFromFile(const std::string& fileName) {
    TFileStream f(fileName, fmOpenRead);
    LoadFromStream(f);
}

void TMemoryStream::SaveToFile(const std::string& fileName) {
    TFileStream f(fileName, fmCreate);
    SaveToStream(f);
}
