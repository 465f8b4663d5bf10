// The streams under every file load and save: a read-only and a write-only buffered stream
// over another stream, and the file stream through which the input/output component opens
// and creates files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/streams.h"

// Reads another stream through a buffer. Positions are absolute in the source unless the
// stream was made relative, in which case position 0 is where the source stood at creation.
// The source is not owned and must not be read by anyone else while this stream is in use.
class TIEBufferedReadStream : public TStream {
public:
    TIEBufferedReadStream(TStream& source, bool relative, int32_t bufferSize);
    ~TIEBufferedReadStream() override;
    TIEBufferedReadStream(const TIEBufferedReadStream&) = delete;
    TIEBufferedReadStream& operator=(const TIEBufferedReadStream&) = delete;

    // Never more than the source held at creation, counted from the current position.
    int64_t Read(void* buffer, int64_t count) override;
    // Throws Exception("TIEBufferedReadStream cannot write!").
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return fSize - fBase; }

    void SetBufferSize(int32_t n);
    // Reads the next buffer's worth of the source from the current position.
    void Refill();

private:
    // Bytes of the buffer not handed out yet.
    int64_t Available() const { return fFilled - fIndex; }
    // Reads from the source at the current position, seeking it only when it stands elsewhere.
    int64_t ReadSource(void* dest, int64_t count);

    TStream& fSource;
    int64_t fBase = 0;
    int64_t fSize = 0;
    int64_t fPosition = 0;  // absolute in the source
    std::unique_ptr<uint8_t[]> fBuffer;
    int32_t fBufferSize = 0;
    int64_t fFilled = 0;    // bytes of the buffer that hold source data
    int64_t fIndex = 0;     // next byte of the buffer to hand out
    int64_t fSourceAt = -1; // where the source stands, -1 when unknown
};

// Collects small writes and hands them to the target in whole buffers. Write reports every
// byte as taken; a target that refuses bytes when the buffer goes out throws EWriteError.
class TIEBufferedWriteStream : public TStream {
public:
    TIEBufferedWriteStream(TStream& target, int32_t bufferSize);
    // Flushes what is waiting. A failure here cannot be reported: call Flush first
    // wherever a lost tail matters.
    ~TIEBufferedWriteStream() override;
    TIEBufferedWriteStream(const TIEBufferedWriteStream&) = delete;
    TIEBufferedWriteStream& operator=(const TIEBufferedWriteStream&) = delete;

    // Throws Exception("TIEBufferedWriteStream cannot read!").
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void Flush();

private:
    TStream& fTarget;
    std::unique_ptr<uint8_t[]> fBuffer;
    int32_t fBufferSize = 0;
    int32_t fWaiting = 0;
};

// Creates or truncates a file for reading and writing; -1 on failure (errno tells why).
int IEFileCreateWide(const std::string& name);

// Opens an existing file. mode: the low two bits are the access (0 read, 1 write, 2 read and
// write), bits 4 to 6 the sharing (0 to 4). -1 for an access above 2, a sharing above 4 or a
// file that cannot be opened; to read, only a regular file opens (OpenRegularFileForReading). The system offers no mandatory sharing, so the sharing value
// is checked but not enforced.
int IEFileOpenWide(const std::string& name, uint16_t mode);

// The mode that makes TIEWideFileStream create its file.
constexpr uint16_t ieFileCreateMode = 0xFFFF;

// A file stream on a name given in UTF-8. Mode ieFileCreateMode creates (or truncates) the
// file, any other mode opens it as IEFileOpenWide does. Failure throws EInOutError with
// "Cannot create file \"<full name>\". <reason>" or "Cannot open file \"<full name>\". <reason>".
class TIEWideFileStream : public THandleStream {
public:
    TIEWideFileStream(const std::string& fileName, uint16_t mode);
};
