// The image annotations of a TIFF picture (Wang annotation marks of tag 32932), owned by
// the picture parameters.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/object.h"

class TIEBitmap;

// One annotation mark: its 164 attribute bytes kept as read, and the points, text or
// image that its type carries.
class TIEImagingObject {
public:
    TIEImagingObject();
    ~TIEImagingObject();
    uint8_t Attributes[164] = {};
    std::vector<TPoint> Points;
    std::string Text;
    std::unique_ptr<TIEBitmap> Image;
    int32_t PointCount() const { return static_cast<int32_t>(Points.size()); }
};

class TIEImagingAnnot {
public:
    explicit TIEImagingAnnot(TObject* parent = nullptr);
    ~TIEImagingAnnot();
    TIEImagingAnnot(const TIEImagingAnnot&) = delete;
    TIEImagingAnnot& operator=(const TIEImagingAnnot&) = delete;

    // The object that owns the annotations (the picture parameters).
    TObject* Parent() const { return fParent; }
    void Clear();
    // Clear, then a deep copy of every source mark.
    void Assign(const TIEImagingAnnot& source);

    std::vector<std::unique_ptr<TIEImagingObject>> Objects;

private:
    TObject* fParent = nullptr;
};
