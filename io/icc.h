// ICC colour profiles of pictures and the colour conversion of loaded pixel rows.
//
// A TIEICC holds one profile (the input, output and default input profiles of the picture
// parameters) as its raw bytes, opened with Little CMS, with the one colour transform that
// was last built from it. ConvertColorRow is the row converter every reader and writer uses
// between a file's pixel layout and the buffer's: through the parameters' input profile
// while ApplyICCOnLoad is on, by plain arithmetic otherwise.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/ie_types.h"

class TIEBitmap;
class TIOParamsVals;
class TStream;

// Pixel layouts of a row handed to TIEICC::Transform and ConvertColorRow. The values are the
// one-byte codes the readers and writers pass: never renumber.
enum TIEColorLayout : uint8_t {
    iclRGB = 0,             // 3 bytes red, green, blue
    iclBGR = 1,             // 3 bytes blue, green, red (TBGRTriple, ie24RGB)
    iclCMYKInverted = 2,    // 4 bytes C, M, Y, K each stored as 255 - ink (ieCMYK)
    iclCMYK = 3,            // plain CMYK: reserved, produced by no reader
    iclCIELab = 4,          // TCIELabTriple (ieCIELab)
    iclGray = 5,            // 1 byte gray (ie8g)
    iclRGB48 = 6,           // 3 x 16-bit red, green, blue, little-endian (ieRGB48)
    iclRGB48BigEndian = 7,  // 3 x 16-bit red, green, blue, big-endian
    iclYCbCr = 8,           // 3 bytes Y, Cb, Cr
};

class TIEICC {
public:
    // Empty: no raw bytes, no profile, no transform, not applied.
    TIEICC() = default;
    ~TIEICC();
    TIEICC(const TIEICC&) = delete;
    TIEICC& operator=(const TIEICC&) = delete;

    // Closes the profile, forgets its bytes and clears the applied flag.
    void Clear();
    // Keeps a copy of the bytes and opens them. Bytes Little CMS refuses leave the profile
    // not valid (the bytes are still kept).
    void LoadFromBuffer(const uint8_t* buffer, int64_t length);
    // A copy of the source's bytes, opened.
    void Assign(const TIEICC& source);
    // Opens the raw bytes as a profile and reads the information tags.
    void OpenProfile();
    // Frees the transform and closes the profile; the raw bytes stay.
    void Close();
    // The sRGB profile. Its bytes are kept like any other profile's, so that a copy of an
    // output profile is sRGB too.
    void LoadSRGB();
    // A profile is open.
    bool IsValid() const { return fProfile != nullptr; }
    // Writes the raw length as a 32-bit little-endian integer (unless rawOnly), then the
    // raw bytes.
    void SaveToStream(TStream& stream, bool rawOnly) const;

    // A transform is cached.
    bool HasTransform() const { return fTransform != nullptr; }
    // Deletes the cached transform; when there was one the profile counts as applied.
    void FreeTransform();
    // Converts n pixels from src (inLayout, in this profile's colour space) to dest
    // (outLayout, in the destination's colour space). The transform is built on first use
    // and kept while the layouts, intent, flags and destination stay the same. Output
    // layouts are iclBGR and iclCMYKInverted. False, with dest untouched, when no transform
    // can be had for these profiles and layouts. src is only read.
    bool Transform(TIEICC& destination, TIEColorLayout inLayout, int32_t n, void* dest, const void* src,
                   uint32_t flags, uint32_t intent, TIEColorLayout outLayout);
    // Converts the whole bitmap to targetFormat through a transform toward destination,
    // keeping its alpha channel. Formats: ie8g, ie24RGB, ieCMYK, ieRGB48, ieCIELab. False,
    // with the bitmap unchanged, for other formats or when the transform cannot be had.
    bool ConvertBitmap(TIEBitmap& bitmap, TIEPixelKind targetFormat, TIEICC& destination);

    // Fills Copyright and Description from the "cprt" and "desc" tags of the raw bytes.
    void ReadInfoTags();

    const std::vector<uint8_t>& Raw() const { return fRaw; }
    int64_t RawLength() const { return static_cast<int64_t>(fRaw.size()); }
    // A transform of this profile has been used on pixels and released.
    bool Applied() const { return fApplied; }
    const std::string& Copyright() const { return fCopyright; }
    const std::string& Description() const { return fDescription; }

private:
    // Deletes the cached transform without counting the profile as applied.
    void DropTransform();

    struct TTransformKey {
        TIEColorLayout inLayout = iclRGB;
        TIEColorLayout outLayout = iclRGB;
        uint32_t intent = 0;
        uint32_t flags = 0;
        const TIEICC* destination = nullptr;
        const void* destinationProfile = nullptr;
        bool operator==(const TTransformKey&) const = default;
    };

    std::vector<uint8_t> fRaw;
    void* fProfile = nullptr;    // the Little CMS profile handle
    void* fTransform = nullptr;  // the Little CMS transform handle
    TTransformKey fKey;
    bool fKeyBuilt = false;  // fKey holds the key of the transform (or of the refusal) last asked for
    bool fApplied = false;
    std::string fCopyright;
    std::string fDescription;
    std::vector<uint16_t> fWords;  // the transform's 16-bit output, reused row after row
    std::vector<uint8_t> fLab;     // CIELab input in the library's unsigned form
};

// Readers apply the input profile while this is set. Off at start-up; the editor's loaders
// turn it on around each load on the main thread while other threads may be reading
// pictures, hence atomic.
extern std::atomic<bool> ApplyICCOnLoad;
// The switch as a load through params sees it: their own choice, else ApplyICCOnLoad.
bool ApplyICCFor(const TIOParamsVals* params);
// CMYKToRGB and RGBToCMYK try the program's CMYK profile. On from start-up.
extern bool UseCMYKProfile;

// Converts one row of n pixels from src (inLayout) to dest (outLayout): through the
// parameters' input profile (or their default input profile when the file brought none)
// toward their output profile while ApplyICCOnLoad is on, and for the rest of a picture
// whose first rows went through the profile (until the reader releases the transform), so
// that switching ApplyICCOnLoad during a load on another thread never mixes converted
// and unconverted rows in one picture; else by arithmetic for the pairs
// BGR/RGB to BGR, BGR to inverted CMYK, CIELab and gray, and inverted CMYK, CIELab, RGB48
// and YCbCr to BGR. Other pairs leave dest unchanged. params may be null.
void ConvertColorRow(const void* src, TIEColorLayout inLayout, void* dest, TIOParamsVals* params, int32_t n,
                     TIEColorLayout outLayout);

using TConvertColorRowProc = void (*)(const void* src, TIEColorLayout inLayout, void* dest, TIOParamsVals* params,
                                      int32_t n, TIEColorLayout outLayout);
// The row converter the readers call; ConvertColorRow from start-up on.
extern TConvertColorRowProc ConvertColorRowProc;

// Prepares the program's CMYK profile and sRGB with their two cached transforms; false when
// the pair is not usable, and the arithmetic conversions then apply.
bool EnsureCMYKProfile();
// Frees the CMYK profile pair (image pack shut-down).
void FreeCMYKProfile();

// CMYK to RGB of four stored (inverted) bytes packed in one value, C in the low byte, then
// M, Y, K: through the CMYK profile when it is usable, by arithmetic otherwise.
void CMYKToRGB(uint32_t cmyk, TBGRTriple& out);
// RGB (a TBGRTriple packed in a value: blue in the low byte) to stored CMYK bytes packed as
// CMYKToRGB takes them.
uint32_t RGBToCMYK(uint32_t rgb);
