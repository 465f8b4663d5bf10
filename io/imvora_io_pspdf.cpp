// TImvoraIO's PostScript and PDF savers and the ends of the multi-page documents it holds.
#include "io/codec_routines.h"
#include "imaging/ie_bitmap.h"
#include "io/format_registry.h"
#include "io/imvora_io.h"
#include "io/page_documents.h"

// Encodes fIEBitmap straight to the given stream; the open document in fPSDocument and fPSStream
// takes no part.
void TImvoraIO::WritePS(TStream& stream) {
    TCodecProgress progress = MakeProgress(true);
    CodecRoutines().EncodePostScriptStream(stream, fIEBitmap, *fParams, progress);
}

void TImvoraIO::SavePSToFile(const std::string& fileName) {
    if (StartedOnWorker([=, this] { SavePSToFile(fileName); })) return;
    SaveFileWith(fileName, ioPS, [&](TStream& file) { WritePS(file); }, true);
}

void TImvoraIO::SavePSToStream(TStream& stream) {
    // The job keeps a reference to the stream, so the caller must not destroy it before the job
    // ends.
    if (StartedOnWorker([&stream, this] { SavePSToStream(stream); })) return;
    SaveStreamWith(stream, ioPS, [&](TStream& target) { WritePS(target); }, true);
}

void TImvoraIO::WritePDF(TStream& stream) {
    TCodecProgress progress = MakeProgress(true);
    CodecRoutines().EncodePdfStream(stream, fIEBitmap, *fParams, progress);
}

void TImvoraIO::SavePDFToFile(const std::string& fileName) {
    // The name is copied into the job, while this object is reached by pointer and must outlive
    // it.
    if (StartedOnWorker([=, this] { SavePDFToFile(fileName); })) return;
    SaveFileWith(fileName, ioPDF, [&](TStream& file) { WritePDF(file); }, true);
}

void TImvoraIO::SavePDFToStream(TStream& stream) {
    if (StartedOnWorker([&stream, this] { SavePDFToStream(stream); })) return;
    SaveStreamWith(stream, ioPDF, [&](TStream& target) { WritePDF(target); }, true);
}

void TImvoraIO::ClosePSFile() {
    if (StartedOnWorker([this] { ClosePSFile(); })) return;
    // Without an open document there is nothing to end, so a second close does nothing.
    if (!fPSDocument) return;
    // Ending the document needs its stream, so both are released only afterwards. An open document
    // implies a non-null fPSStream, which is dereferenced unchecked.
    CodecRoutines().EndPostScriptDocument(fPSDocument, *fPSStream);
    fPSDocument.reset();
    fPSStream.reset();
}

void TImvoraIO::ClosePDFFile() {
    if (StartedOnWorker([this] { ClosePDFFile(); })) return;
    if (!fPDFDocument) return;
    // Same order as for PostScript, but the encoder also gets fParams, with the values it has at
    // closing time.
    CodecRoutines().EndPdfDocument(fPDFDocument, *fPDFStream, *fParams);
    fPDFDocument.reset();
    fPDFStream.reset();
}
