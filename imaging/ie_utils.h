// Small building blocks shared by the codecs, the processing routines and the parameter
// code: a growable byte buffer, a stream that only counts, checked stream writes,
// length-prefixed strings, folder creation, bit and byte-order helpers, real powers and
// number parsing that accepts either decimal separator.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/object.h"
#include "platform/streams.h"
#include "platform/vcl_bitmap.h"

// A byte buffer that grows in steps of BlockSize, so that appending byte by byte does not
// reallocate every time.
class TIEByteArray : public TObject {
public:
    // A negative block size counts as 0 (grow to exactly what is asked).
    explicit TIEByteArray(int32_t blockSize);
    TIEByteArray(const TIEByteArray&) = delete;
    TIEByteArray& operator=(const TIEByteArray&) = delete;

    void AddByte(uint8_t b);
    // Throws EOutOfMemory for a negative size or one whose block would pass 2 GiB.
    void SetSize(int32_t n);
    // Reads up to n bytes of stream onto the end; returns the count read. n is first
    // limited to what the stream has left, so a corrupt count cannot make a huge block.
    int32_t AppendFromStream(TStream& stream, int32_t n);

    int32_t Size() const { return fSize; }
    int32_t Capacity() const { return fCapacity; }
    int32_t BlockSize() const { return fBlockSize; }
    uint8_t* Data() { return fData.get(); }
    const uint8_t* Data() const { return fData.get(); }

private:
    void Reallocate(int64_t capacity);

    int32_t fSize = 0;
    int32_t fCapacity = 0;
    int32_t fBlockSize = 0;
    std::unique_ptr<uint8_t[]> fData;
};

// A stream that stores nothing and only tracks position and size: writers run into it to
// learn how many bytes they would produce.
class TNulStream : public TStream {
public:
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    // Origins as for every other stream (soEnd counts from the size, usually with a
    // negative offset); the size follows the position upward.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return fSize; }
    void SetSize(int64_t newSize) override;

private:
    int64_t Move(int64_t count);

    int64_t fPosition = 0;
    int64_t fSize = 0;
};

// Writes count bytes; a short write (a full disk) sets abort, which is never reset here.
void SafeStreamWrite(TStream& stream, bool& abort, const void* buffer, int64_t count);

// The longest text ReadLengthPrefixedString accepts (64 MiB): the texts stored this way are
// names and short parameters, so a larger length means a corrupt stream.
constexpr int32_t kMaxLengthPrefixedString = 64 * 1024 * 1024;

// A 32-bit little-endian length, then the bytes without terminator. Throws EWriteError when
// the stream takes fewer bytes or the text does not fit a 32-bit length.
void WriteLengthPrefixedString(TStream& stream, const std::string& s);
// Reads what WriteLengthPrefixedString wrote. A negative length, one above
// kMaxLengthPrefixedString or one beyond the bytes the stream has left throws EReadError
// ("Stream read error") before anything is allocated; s is then unchanged.
void ReadLengthPrefixedString(TStream& stream, std::string& s);

bool IsExistingDirectory(const std::string& path);
// Creates path and its missing parents. An empty path throws Exception("Cannot Create
// Directory"), and so does a relative path (its chain of parents ends in the empty path);
// the root does nothing; failures to create are ignored.
void CreateDirectoryTree(const std::string& path);

// Length of the run of set bits that starts at the lowest set bit (0 for 0).
int32_t CountMaskBits(uint32_t mask);
// The smallest k with 2^k >= n; -1 for 0.
int32_t CeilLog2(uint32_t n);
void ReverseByteBits(uint8_t& b);
void ReverseDWordBits(uint32_t& d);
uint16_t SwapWordBytes(uint16_t w);
uint32_t SwapDWordBytes(uint32_t d);

// Bits per pixel of a VCL pixel format (0 for pfDevice and pfCustom).
int32_t PixelFormatBits(TPixelFormat format);
// Bytes per 32-bit aligned row of that format (64-bit, as CalcRowLength, so that a huge
// width cannot wrap).
int64_t VclRowLength(int32_t width, TPixelFormat format);

double IntPowerReal(double base, int32_t exponent);
double PowerReal(double base, double exponent);
// 1 multiplied count times by 2^(exponent mod 32), wrapping in 32 bits.
int32_t PowerOfTwoPower(int32_t exponent, int32_t count);

// The Windows version code the image library records at start-up; 0 ("anything else") here.
uint8_t DetectWindowsVersion();

// s as a real with "." or "," as decimal separator whatever the locale; def when it is not
// a number. Leading and trailing blanks and a leading "+" are accepted.
double StrToFloatTolerant(const std::string& s, double def);
double WideStrToFloatTolerant(const std::string& s, double def);
