// The picture data that the PostScript and PDF writers put on their pages: bilevel rows,
// CCITT fax coding, a JPEG file in memory. Both formats read these through the same
// decoding filters, so they are made once here.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

class TIEBitmap;
class TIOParamsVals;
struct TCodecProgress;

enum class TFaxCoding { G4, G3TwoD };

// A page takes an ie1g or ie24RGB picture with pixels; anything else sets the abort flag.
[[nodiscard]] bool PagePictureAcceptable(TIEBitmap* bitmap, TCodecProgress& progress);

// The current local date and time, for the documents' creation dates.
std::tm LocalNow();

// Called after each row with the row's index from 0.
using TRowDone = std::function<void(int32_t row)>;

// The rows of an ie1g picture, (width + 7) div 8 bytes each, 1 white as in the picture.
std::vector<uint8_t> BilevelRows(TIEBitmap& picture, const TRowDone& rowDone = {});

// The rows of an ie1g picture fax coded, most significant bit first, then ended. Rows go to
// the coder as they are, so the coder's black is the picture's white: the decoders are told
// /BlackIs1 true, which gives the picture's own bits back. A write failure sets the abort flag.
std::vector<uint8_t> FaxCodedRows(TIEBitmap& picture, TFaxCoding coding, TCodecProgress& progress,
                                  const TRowDone& rowDone = {});

// The /K of the decode parameters. Group 3 rows after the first are two-dimensional, so K is
// the row count: one one-dimensional row may be followed by all the others coded
// two-dimensionally (a K of 1 would declare every row one-dimensional).
int32_t FaxK(TFaxCoding coding, int32_t rows);

// The CCITTFaxDecode parameters as one dictionary text, in the order both writers use.
std::string FaxDecodeParamsText(TFaxCoding coding, int32_t columns, int32_t rows);

// A JPEG file of the picture made by the JPEG writer with params, and the number of colour
// components its frame header declares (0 when it has none, after a failed write).
struct TJpegInMemory {
    std::vector<uint8_t> bytes;
    int32_t components = 0;
};
TJpegInMemory EncodeJpegToMemory(TIEBitmap& picture, TIOParamsVals& params, TCodecProgress& progress);

// The component count of the first frame header of a JPEG file, 0 when there is none.
int32_t JpegComponentCount(const std::vector<uint8_t>& jpeg);
