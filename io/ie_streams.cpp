#include "io/ie_streams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/exception.h"

// ---------------------------------------------------------------------------------------
// TIEBufferedReadStream

TIEBufferedReadStream::TIEBufferedReadStream(TStream& source, bool relative, int32_t bufferSize)
    : fSource(source) {
    fPosition = source.Position();
    fBase = relative ? fPosition : 0;
    fSize = source.Size();
    // Size() of most streams moves nothing, but a stream whose Size seeks to the end and
    // back must find its position again before the first refill.
    fSourceAt = fPosition;
    fBufferSize = std::max<int32_t>(bufferSize, 1);
    fBuffer = std::make_unique<uint8_t[]>(static_cast<size_t>(fBufferSize));
    Refill();
}

TIEBufferedReadStream::~TIEBufferedReadStream() = default;

void TIEBufferedReadStream::SetBufferSize(int32_t n) {
    fBufferSize = std::max<int32_t>(n, 1);
    fBuffer = std::make_unique<uint8_t[]>(static_cast<size_t>(fBufferSize));
    Refill();
}

int64_t TIEBufferedReadStream::ReadSource(void* dest, int64_t count) {
    if (fSourceAt != fPosition) {
        if (fSource.Seek(fPosition, soBeginning) != fPosition) {
            fSourceAt = -1;
            return 0;
        }
    }
    const int64_t n = std::max<int64_t>(fSource.Read(dest, count), 0);
    fSourceAt = fPosition + n;
    return n;
}

void TIEBufferedReadStream::Refill() {
    fIndex = 0;
    fFilled = 0;
    if (fPosition < 0 || fPosition >= fSize) return;
    const int64_t want = std::min<int64_t>(fBufferSize, fSize - fPosition);
    fFilled = ReadSource(fBuffer.get(), want);
}

int64_t TIEBufferedReadStream::Read(void* buffer, int64_t count) {
    if (count <= 0 || fPosition < 0 || fPosition >= fSize) return 0;
    count = std::min(count, fSize - fPosition);
    auto* out = static_cast<uint8_t*>(buffer);
    // The byte-at-a-time readers (markers, tags, headers) take this path.
    if (count == 1 && fIndex < fFilled) {
        *out = fBuffer[fIndex++];
        ++fPosition;
        return 1;
    }
    int64_t done = 0;
    while (done < count) {
        int64_t available = Available();
        if (available == 0) {
            const int64_t left = count - done;
            if (left >= fBufferSize) {
                // A request of a buffer or more goes straight to the caller's memory:
                // copying it through the buffer would only cost time.
                const int64_t n = ReadSource(out + done, left);
                fIndex = fFilled = 0;
                fPosition += n;
                done += n;
                if (n < left) break;  // the source ended early
                continue;
            }
            Refill();
            available = Available();
            if (available == 0) break;  // the source holds less than it said at creation
        }
        const int64_t n = std::min(available, count - done);
        std::memcpy(out + done, fBuffer.get() + fIndex, static_cast<size_t>(n));
        fIndex += n;
        fPosition += n;
        done += n;
    }
    return done;
}

int64_t TIEBufferedReadStream::Write(const void*, int64_t) {
    throw Exception("TIEBufferedReadStream cannot write!");
}

int64_t TIEBufferedReadStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t target = fPosition;
    switch (origin) {
    case soBeginning: target = fBase + offset; break;
    case soCurrent: target = fPosition + offset; break;
    case soEnd: target = fSize + offset; break;
    }
    if (target != fPosition) {
        // Moving inside the bytes already buffered only moves the read index; anywhere
        // else the buffer is dropped and refilled by the next read.
        const int64_t bufferStart = fPosition - fIndex;
        if (target >= bufferStart && target <= bufferStart + fFilled) {
            fIndex = target - bufferStart;
        } else {
            fIndex = fFilled = 0;
        }
        fPosition = target;
    }
    return fPosition - fBase;
}

// ---------------------------------------------------------------------------------------
// TIEBufferedWriteStream

TIEBufferedWriteStream::TIEBufferedWriteStream(TStream& target, int32_t bufferSize) : fTarget(target) {
    fBufferSize = std::max<int32_t>(bufferSize, 1);
    fBuffer = std::make_unique<uint8_t[]>(static_cast<size_t>(fBufferSize));
}

TIEBufferedWriteStream::~TIEBufferedWriteStream() {
    try {
        Flush();
    } catch (const Exception&) {
        // A destructor cannot report the lost tail; callers that must know call Flush
        // themselves before the stream goes away (the writers of this program do).
    }
}

int64_t TIEBufferedWriteStream::Read(void*, int64_t) {
    throw Exception("TIEBufferedWriteStream cannot read!");
}

void TIEBufferedWriteStream::Flush() {
    if (fWaiting == 0) return;
    const int32_t n = fWaiting;
    fWaiting = 0;
    fTarget.WriteBuffer(fBuffer.get(), n);
}

int64_t TIEBufferedWriteStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    const auto* p = static_cast<const uint8_t*>(buffer);
    int64_t left = count;
    if (fWaiting > 0) {
        const int64_t n = std::min<int64_t>(left, fBufferSize - fWaiting);
        std::memcpy(fBuffer.get() + fWaiting, p, static_cast<size_t>(n));
        fWaiting += static_cast<int32_t>(n);
        p += n;
        left -= n;
        if (fWaiting < fBufferSize) return count;
        Flush();
    }
    // Whole buffers go to the target at once, without a copy; the rest waits.
    if (left >= fBufferSize) {
        const int64_t whole = left - left % fBufferSize;
        fTarget.WriteBuffer(p, whole);
        p += whole;
        left -= whole;
    }
    if (left > 0) {
        std::memcpy(fBuffer.get(), p, static_cast<size_t>(left));
        fWaiting = static_cast<int32_t>(left);
    }
    return count;
}

int64_t TIEBufferedWriteStream::Seek(int64_t offset, TSeekOrigin origin) {
    // Asking where the stream stands needs no flush.
    if (origin == soCurrent && offset == 0) return fTarget.Seek(0, soCurrent) + fWaiting;
    Flush();
    return fTarget.Seek(offset, origin);
}

// ---------------------------------------------------------------------------------------
// Files by name

int IEFileCreateWide(const std::string& name) {
    return ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

int IEFileOpenWide(const std::string& name, uint16_t mode) {
    const int access = mode & 3;
    const int sharing = (mode >> 4) & 7;
    if (access > 2 || sharing > 4) {
        errno = EINVAL;
        return -1;
    }
    // Pictures are read from regular files only: a FIFO would block, a device never end.
    if (access == 0) return OpenRegularFileForReading(name);
    const int handle = ::open(name.c_str(), O_CLOEXEC | (access == 1 ? O_WRONLY : O_RDWR));
    if (handle < 0) return -1;
    // A folder is no file to write pictures to.
    struct stat st {};
    if (::fstat(handle, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(handle);
        errno = EISDIR;
        return -1;
    }
    return handle;
}

static std::string ExpandedFileName(const std::string& name) {
    std::error_code ec;
    const auto full = std::filesystem::absolute(name, ec);
    return ec ? name : full.lexically_normal().string();
}

static int OpenWide(const std::string& fileName, uint16_t mode) {
    return mode == ieFileCreateMode ? IEFileCreateWide(fileName) : IEFileOpenWide(fileName, mode);
}

TIEWideFileStream::TIEWideFileStream(const std::string& fileName, uint16_t mode)
    : THandleStream(OpenWide(fileName, mode), true) {
    if (fHandle < 0) {
        const int error = errno;
        const std::string reason = mode == ieFileCreateMode ? std::strerror(error) : OpenErrorText(error);
        const char* what = mode == ieFileCreateMode ? "Cannot create file \"" : "Cannot open file \"";
        throw EInOutError(what + ExpandedFileName(fileName) + "\". " + reason);
    }
}
