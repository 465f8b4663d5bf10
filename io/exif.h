// The EXIF block of a picture: the small TIFF structure that carries camera data (an APP1
// payload in JPEG files, the file's own directory in camera RAW and TIFF-based files), and
// its mapping to the EXIF and GPS fields of the parameter record.
#pragma once

#include <cstdint>
#include <vector>

class TIEBitmap;
class TIOParamsVals;
class TStream;

// True when the data starts with the zero-terminated text "Exif", the signature of an EXIF
// block in a JPEG APP1 marker. Only the size bytes given are looked at.
bool IsEXIFBlock(const uint8_t* data, int64_t size);

// Builds the EXIF block of the parameters ("Exif", two zero bytes, then the TIFF structure)
// into buffer, which is replaced. Callers build one only while EXIF_HASEXIF is set.
void SaveEXIFToBuffer(const TIOParamsVals& params, std::vector<uint8_t>& buffer);

// Reads an EXIF block (fields, GPS, maker note and the thumbnail of its second directory)
// into the parameters and sets EXIF_HASEXIF; false, with nothing changed, when the data is
// no EXIF block. A damaged TIFF structure gives the defaults of what cannot be read.
bool LoadEXIFFromBuffer(const uint8_t* data, int64_t size, TIOParamsVals& params);

// Copies the EXIF and GPS fields and the maker note (not EXIF_HASEXIF, not the thumbnail);
// EXIF_IMAGEDESCRIPTION comes from the source's TIFF_IMAGEDESCRIPTION.
void CopyEXIFFields(const TIOParamsVals& source, TIOParamsVals& target);

// The offset from the stream's position of the first TIFF header within the next 128 KiB,
// -1 when there is none. The position is restored.
int64_t FindEmbeddedTIFFHeader(TStream& stream);

// Reads the EXIF fields and the smaller usable preview of the first two pages from the TIFF
// structure at the stream's position (offsets counted from there). The position is restored;
// always true.
bool ReadEXIFFromTIFFStream(TStream& stream, TIOParamsVals& params);
