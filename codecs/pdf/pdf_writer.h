// PDF 1.4 documents of pictures: each picture an image object on a page of the paper size
// of the parameters, scaled to fit with its proportions kept and placed at the page's
// top-left corner, with an information dictionary of the parameters' texts.
//
// A document is assembled in memory (new document, image pages) and written whole when it
// ends; the one-page writer does all three.
#pragma once

#include <memory>
#include <vector>

#include "io/page_documents.h"

class TStream;
class TIEBitmap;
class TIOParamsVals;
struct TCodecProgress;


// Catalog (object 1) and resources (object 2).
std::unique_ptr<TPdfDocument> NewPdfDocument();
// One image of an ie1g or ie24RGB picture, its content stream and its page. Sets
// BITSPERSAMPLE and SAMPLESPERPIXEL from the picture.
void AddPdfImagePage(TPdfDocument& document, TIEBitmap& bitmap, TIOParamsVals& params, TCodecProgress& progress);
// Writes the whole document at the stream's position and frees it; nothing for nil.
void EndPdfDocument(std::unique_ptr<TPdfDocument>& document, TStream& stream, TIOParamsVals& params);
// A document of exactly one page.
void EncodePdfStream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress);

// A text of the parameters as the bytes of a PDF text string: 7-bit text as it is, anything
// else (UTF-8) as UTF-16BE after a byte-order mark.
std::string PdfTextString(const std::string& utf8);

void RegisterPdfWriter();
