#include "io/imaging_annot.h"

#include <cstring>

#include "imaging/ie_bitmap.h"

TIEImagingObject::TIEImagingObject() = default;
TIEImagingObject::~TIEImagingObject() = default;

TIEImagingAnnot::TIEImagingAnnot(TObject* parent) : fParent(parent) {}
TIEImagingAnnot::~TIEImagingAnnot() = default;

void TIEImagingAnnot::Clear() { Objects.clear(); }

void TIEImagingAnnot::Assign(const TIEImagingAnnot& source) {
    if (&source == this) return;
    Clear();
    for (const auto& from : source.Objects) {
        auto copy = std::make_unique<TIEImagingObject>();
        std::memcpy(copy->Attributes, from->Attributes, sizeof copy->Attributes);
        copy->Points = from->Points;
        copy->Text = from->Text;
        if (from->Image) {
            copy->Image = std::make_unique<TIEBitmap>();
            copy->Image->Assign(from->Image.get());
        }
        Objects.push_back(std::move(copy));
    }
}
