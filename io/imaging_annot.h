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

// Mark types with data of their own beside the attributes.
enum TIEImagingMarkType : int32_t {
    imtImageEmbedded = 1,
    imtStraightLine = 3,
    imtFreehandLine = 4,
    imtTypedText = 7,
    imtTextFromFile = 8,
    imtTextStamp = 9,
    imtAttachANote = 10,
};

// One annotation mark: its 164 attribute bytes kept as read, and the points, text or
// image that its type carries.
class TIEImagingObject {
public:
    static constexpr int32_t kAttributesSize = 164;
    // The LOGFONT of text marks starts here; its first field is the font height.
    static constexpr int32_t kFontHeightOffset = 48;

    TIEImagingObject();
    ~TIEImagingObject();
    uint8_t Attributes[kAttributesSize] = {};
    std::vector<TPoint> Points;
    std::string Text;
    std::unique_ptr<TIEBitmap> Image;
    int32_t PointCount() const { return static_cast<int32_t>(Points.size()); }

    // The mark type: the first 32-bit field of the attributes.
    int32_t MarkType() const;
    void SetMarkType(int32_t type);
    // The LOGFONT's height field.
    int32_t FontHeight() const;
    void SetFontHeight(int32_t height);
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

    // Appends the marks of an annotation block to Objects (the marks already there stay). A
    // record or named block that runs past the end of the buffer ends the loading there; the
    // marks before it are kept. Text marks get their font height scaled from the screen they
    // were made on to this one. Size 0 does nothing; any other load clears the changed flag.
    void LoadFromBuffer(const uint8_t* buffer, int64_t size);
    // The annotation block of Objects, in the 32-bit Intel layout; empty when there are no
    // marks.
    void SaveToBuffer(std::vector<uint8_t>& buffer) const;

    // Set when the marks were edited since the last load.
    bool Changed() const { return fChanged; }
    void SetChanged(bool value) { fChanged = value; }

    std::vector<std::unique_ptr<TIEImagingObject>> Objects;

private:
    TObject* fParent = nullptr;
    bool fChanged = false;
};
