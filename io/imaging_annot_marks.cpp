// The annotation marks held in memory. The block format (reading and writing, which scales
// text by the screen) is in imaging_annot.cpp, so that the picture parameters that own the
// marks do not need the screen.
#include <cstring>

#include "imaging/ie_bitmap.h"
#include "io/imaging_annot.h"
#include "platform/unaligned.h"

TIEImagingObject::TIEImagingObject() = default;
TIEImagingObject::~TIEImagingObject() = default;

int32_t TIEImagingObject::MarkType() const { return static_cast<int32_t>(GetLE32(Attributes)); }
void TIEImagingObject::SetMarkType(int32_t type) { PutLE32(Attributes, static_cast<uint32_t>(type)); }
int32_t TIEImagingObject::FontHeight() const { return static_cast<int32_t>(GetLE32(Attributes + kFontHeightOffset)); }
void TIEImagingObject::SetFontHeight(int32_t height) { PutLE32(Attributes + kFontHeightOffset, static_cast<uint32_t>(height)); }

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
