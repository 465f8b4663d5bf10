// The data elements read from a DICOM file (DICOM_TAGS of the picture parameters).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TIEDICOMTag {
    uint16_t Group = 0;
    uint16_t Element = 0;
    char VR[2] = {0, 0};             // both zero when not given as exactly two characters
    std::unique_ptr<uint8_t[]> Data;  // the value and one zero byte, or nil
    int32_t Length = 0;               // of the value; 0 when there is no data
};

class TIEDICOMTags {
public:
    int32_t Count() const { return static_cast<int32_t>(fTags.size()); }
    // nil for an index outside the list.
    const TIEDICOMTag* GetTag(int32_t index) const;
    // Appends an element that takes over data (length bytes of value and a zero byte). A
    // negative length stores length 0 and no data.
    int32_t AddTag(uint16_t group, uint16_t element, const std::string& vr, std::unique_ptr<uint8_t[]> data,
                   int32_t length);
    void Clear() { fTags.clear(); }
    // Clears, then copies every element; an element of length 0 is copied without data.
    void Assign(const TIEDICOMTags& source);

private:
    std::vector<TIEDICOMTag> fTags;
};
