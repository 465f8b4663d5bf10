// The records of the PostScript and PDF documents that the writers build page by page. The
// writers fill and end them; the input/output component may hold one of each open.
#pragma once

#include <cstdint>
#include <vector>

#include "io/pdf_objects.h"

// Where the header's "%%Pages: " line starts and where the next page (or the trailer) goes.
struct TPostScriptDocument {
    int64_t PagesLinePosition = 0;
    int64_t NextPagePosition = 0;
};

// Every object of the document in number order, and the ones the steps add to.
struct TPdfDocument {
    TPdfObjectList Objects;
    std::vector<TIEPDFDictionaryObject*> Pages;
    std::vector<TIEPDFStreamObject*> Images;
    std::vector<TIEPDFStreamObject*> Contents;
    // Shared by every page; its /XObject dictionary names every image.
    TIEPDFDictionaryObject* Resources = nullptr;
    TIEPDFDictionaryObject* XObjects = nullptr;
    TIEPDFDictionaryObject* Catalog = nullptr;
    // The resources' /ProcSet: /ImageC joins it with the first page in colour.
    TIEPDFArrayObject* ProcSet = nullptr;
    bool ColorProcSet = false;
};
