// PostScript Level 2 documents of pictures: each picture one page, scaled to the paper of
// the parameters with its proportions kept and placed at the paper's top-left corner, its
// pixels carried as ASCII85 text through a run-length, CCITT fax (bilevel pictures) or DCT
// (colour pictures) decoding filter.
//
// A document is begun, given pages and ended on one stream; the one-page writer does all
// three.
#pragma once

#include <cstdint>
#include <memory>

#include "io/page_documents.h"

class TStream;
class TIEBitmap;
class TIOParamsVals;
struct TCodecProgress;

// Writes the document header at the stream's position.
std::unique_ptr<TPostScriptDocument> BeginPostScriptDocument(TStream& stream, const TIOParamsVals& params);
// Writes one more page of an ie1g or ie24RGB picture at the next-page position and counts
// it in the header. Sets BITSPERSAMPLE and SAMPLESPERPIXEL from the picture.
void AddPostScriptPage(TPostScriptDocument& document, TStream& stream, TIEBitmap& bitmap, TCodecProgress& progress,
                       TIOParamsVals& params);
// Writes the trailer at the next-page position and frees the document; nothing for nil.
void EndPostScriptDocument(std::unique_ptr<TPostScriptDocument>& document, TStream& stream);
// A document of exactly one page.
void EncodePostScriptStream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress);

void RegisterPostScriptWriter();
