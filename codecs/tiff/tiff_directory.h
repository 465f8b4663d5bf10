// One image file directory (IFD) of a TIFF stream held in memory, and the lookups that read
// its tags in the file's byte order. Every TIFF routine (reader, writer in insert mode,
// detectors, the camera-RAW test, the EXIF and GPS sub-directories, maker notes) reads
// through this layer.
//
// Offsets in a TIFF count from its header, which need not be the stream's first byte:
// Base holds the header's stream position and every offset is added to it. A tag that is
// absent is never an error: each reader answers its default. Every count, offset and index
// taken from the file is checked against the bytes the stream holds before anything is read
// or allocated, so a damaged directory gives defaults, never a crash or a huge allocation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "io/lzw_hooks.h"
#include "imaging/ie_types.h"
#include "io/tiff_field_types.h"

class TStream;
class TIOParamsVals;
class TIEMask;
class TIETagsHandler;

// One 12-byte directory entry in host order. For a big-endian file the value field was
// swapped as one 32-bit number, so a SHORT or BYTE stored inline lies in its high bits; the
// lookups below take it from the right end.
struct TTIFFDirEntry {
    uint16_t Tag = 0;
    uint16_t DataType = 0;
    uint32_t DataNum = 0;  // count of values
    uint32_t DataPos = 0;  // the value itself when it fits in 4 bytes, else its offset
};

class TTIFFDirectory {
public:
    bool LittleEndian = true;
    TStream* Stream = nullptr;  // not owned
    int64_t Base = 0;           // stream position of the TIFF header
    std::vector<TTIFFDirEntry> Entries;

    uint16_t EntryCount() const { return static_cast<uint16_t>(Entries.size()); }

    // Reads the header at Base: sets LittleEndian and gives the first IFD's offset; false
    // when the stream holds no "II" or "MM" there (the magic number is not tested).
    bool ReadTiffHeader(uint32_t& firstOffset);

    // Walks the IFD chain from firstOffset and loads the entries of the IFD at position
    // pageIndex (0 the first). pageCount receives the number of IFDs in the chain, counted to
    // its end whatever pageIndex is. False when the wanted IFD does not exist, so pageIndex
    // -1 only counts. The walk ends at a next offset of 0, at an IFD already visited, at an
    // offset outside the stream, at an IFD of no entries or one cut by the stream's end.
    bool LoadTiffDirectory(int32_t pageIndex, int64_t firstOffset, int32_t& pageCount);

    // Index of the first entry with the tag in file order, or -1.
    int32_t FindTiffTag(uint16_t tag) const;

    // A SHORT entry gives its 16 bits, a BYTE entry its 8 bits, any other type the whole
    // value field (a LONG value, or the offset of values that do not fit).
    int32_t GetTiffTagInteger(uint16_t tag, int32_t defaultValue) const;
    // The same without the BYTE case.
    int32_t GetTiffEntryValue(const TTIFFDirEntry& entry) const;

    // Numerator / denominator as signed 32-bit numbers (a denominator of 0 counts as 1); 0
    // when absent or not in the stream. The At form reads the index-th pair, 0 beyond the count.
    double GetTiffTagRational(uint16_t tag) const;
    double GetTiffTagRationalAt(uint16_t tag, int32_t index) const;

    // The index-th value of a LONG or SHORT array (inline or at the value offset); 0 for other
    // types, for an index outside the count, or values outside the stream.
    int32_t GetTiffTagArrayValue(uint16_t tag, int32_t index) const;
    int32_t GetTiffEntryArrayValue(const TTIFFDirEntry& entry, int32_t index) const;

    // All values of a tag as 32-bit integers (see GetTiffEntryArrayValue); empty when absent or
    // when the values do not lie inside the stream.
    std::vector<int32_t> ReadTiffTagArray(uint16_t tag) const;

    // The count x type-size bytes of a tag's value (inline when they fit in 4 bytes); empty
    // when absent or outside the stream.
    std::vector<uint8_t> ReadTiffTagBytes(uint16_t tag) const;

    // ASCII text without its trailing NUL bytes; counts 1 to 4 go through
    // GetTiffTagShortString; a count above 0xFFFFF gives empty text.
    std::string GetTiffTagString(uint16_t tag) const;
    // Count bytes (1 to 4) of the value field in file order, trailing NULs kept; empty for
    // any other count. For fixed 4-byte fields (ExifVersion, GPS reference letters).
    std::string GetTiffTagShortString(uint16_t tag) const;
    // Count bytes taken as count / 2 UTF-16 little-endian code units (Windows texts are
    // little-endian in files of either byte order), trailing
    // NUL characters removed, returned as UTF-8; a count above 0xFFFFF gives empty text.
    std::string GetTiffTagWideString(uint16_t tag) const;

    // Reads count bytes at Base + offset into out; false when they do not all lie inside
    // the stream (nothing is read then).
    bool ReadAt(int64_t offset, void* out, int64_t count) const;
    // Whether count bytes at Base + offset lie inside the stream.
    bool InStream(int64_t offset, int64_t count) const;

    uint16_t FileWord(const uint8_t* p) const;
    uint32_t FileDWord(const uint8_t* p) const;
    // The 4 bytes of an entry's value field in file order.
    void ValueFieldBytes(const TTIFFDirEntry& entry, uint8_t out[4]) const;

private:
    const TTIFFDirEntry* Find(uint16_t tag) const;
    bool EntryBytes(const TTIFFDirEntry& entry, std::vector<uint8_t>& out) const;
};

// Each byte as a decimal number, joined by "." (the bytes 2, 2, 0, 0 give "2.2.0.0").
std::string BytesToDottedString(const std::string& text);
// The inverse: each dot-separated decimal becomes one byte (values above 255 keep their low
// byte, what is no number gives 0).
std::string DottedStringToBytes(const std::string& text);

// One page's tag values, filled by the reader and consumed by the strip decoders.
struct TTIFFVars {
    int32_t ImageWidth = 0;
    int32_t ImageHeight = 0;
    int32_t SamplesPerPixel = 1;
    int32_t BitsPerSample = 1;
    int32_t RowsPerStrip = 0;
    int32_t TileWidth = -1;
    int32_t TileLength = -1;
    uint16_t Photometric = 2;
    uint16_t PlanarConfig = 1;
    uint16_t Orientation = 1;
    uint16_t Compression = 1;
    std::vector<int32_t> StripOffsets;
    std::vector<int32_t> StripByteCounts;
    std::vector<int32_t> TileOffsets;
    std::vector<int32_t> TileByteCounts;
    std::vector<TBGRTriple> ColorMap;
    std::vector<uint16_t> TransferFunction;  // three values per entry
    int32_t ResolutionUnit = 2;
    double XResolution = 0;
    double YResolution = 0;
    int32_t Predictor = 1;
    std::vector<uint8_t> JpegTables;
    int32_t T4Options = 0;
    int32_t T6Options = 0;
    int32_t FillOrder = 1;
    double XPosition = 0;
    double YPosition = 0;
    std::string DocumentName;
    std::string ImageDescription;
    std::string PageName;
    int32_t PageNumber = 0;
    int32_t PageCount = 0;
    std::string Software;
    int32_t InkSet = 1;
    int32_t NumberOfInks = 4;
    int32_t DotRange[8] = {};
    std::string Artist;
    int32_t YCbCrSubsamplingH = 2;
    int32_t YCbCrSubsamplingV = 2;
    int32_t JpegProc = 0;
    int32_t JpegInterchangeFormat = 0;
    int32_t JpegInterchangeFormatLength = 0;
    int32_t JpegRestartInterval = 0;
    int32_t JpegLosslessPredictors[7] = {};
    int32_t JpegPointTransforms[7] = {};
    int32_t JpegQTables[7] = {};
    int32_t JpegDCTables[7] = {};
    int32_t JpegACTables[7] = {};
    TTiffLzwDecompressProc LzwDecompress = nullptr;
    TIOParamsVals* Params = nullptr;
    TIEMask* Mask = nullptr;
    bool LittleEndian = true;
    bool IgnoreAlpha = false;
    int32_t ExtraSample0 = 0;
    int32_t ExtraSamplesCount = 0;
    int32_t ExtraSamples[10] = {};

    int32_t StripOffsetsCount() const { return static_cast<int32_t>(StripOffsets.size()); }
    int32_t StripByteCountsCount() const { return static_cast<int32_t>(StripByteCounts.size()); }
    int32_t TileOffsetsCount() const { return static_cast<int32_t>(TileOffsets.size()); }
    int32_t TileByteCountsCount() const { return static_cast<int32_t>(TileByteCounts.size()); }
    int32_t ColorMapCount() const { return static_cast<int32_t>(ColorMap.size()); }
    int32_t TransferFunctionCount() const { return static_cast<int32_t>(TransferFunction.size() / 3); }
    int32_t JpegTablesSize() const { return static_cast<int32_t>(JpegTables.size()); }
};

// Readers of structured tags into a page's values.
// BitsPerSample (258): absent gives 1, one value gives it; several values must all be equal
// (false otherwise; the last one is kept).
bool ReadTiffBitsPerSample(const TTIFFDirectory& directory, TTIFFVars& vars);
// ColorMap (320): 2^BitsPerSample entries when the tag holds exactly 3 x 2^BitsPerSample
// SHORT values (BitsPerSample at most 16), none otherwise. Maps whose values are all below
// 256 are taken as 8-bit levels, otherwise the high byte of each value counts.
void ReadTiffColorMap(const TTIFFDirectory& directory, TTIFFVars& vars);
// TransferFunction (301): 2^BitsPerSample entries of red, green and blue values; a tag of
// one curve (2^BitsPerSample values) serves all three; any other count gives none.
void ReadTiffTransferFunction(const TTIFFDirectory& directory, TTIFFVars& vars);
// ExtraSamples (338): at most 10 values.
void ReadTiffExtraSamples(const TTIFFDirectory& directory, TTIFFVars& vars);

// Metadata blocks into the picture's parameters.
// IPTC (33723): parsed into the IPTC list; absent clears the list.
void ReadTiffIptc(const TTIFFDirectory& directory, TIOParamsVals& params);
// XMP (700) of type BYTE or UNDEFINED into XMP_INFO, which is cleared first.
void ReadTiffXmp(const TTIFFDirectory& directory, TIOParamsVals& params);
// Annotation marks (32932) of type BYTE or UNDEFINED, appended to the parameters' marks.
void ReadTiffAnnotations(const TTIFFDirectory& directory, TIOParamsVals& params);
// ICC profile (34675) into the input profile; nothing for nil parameters or an absent tag.
void ReadTiffIccProfile(const TTIFFDirectory& directory, TIOParamsVals* params);

// Copies the IFD stored in a maker-note tag into the handler's little-endian stream (count,
// entries, then the values that do not fit in an entry) and reloads its tags. A damaged
// maker note (more than 256 entries, entries beyond the data, a type above 12) leaves the
// handler cleared; entries whose values lie outside the stream are left out.
void ReadMakerNoteDirectory(const TTIFFDirectory& directory, uint16_t tag, TIETagsHandler& tagsHandler);
