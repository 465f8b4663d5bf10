/*
 * Keeps DICOM data elements in the order they were added; each owns its value bytes, so Assign
 * makes deep copies.
 */
#include "io/dicom_tags.h"

#include <cstring>

// The pointer leads into the vector and is valid only until the list changes.
const TIEDICOMTag* TIEDICOMTags::GetTag(int32_t index) const {
    return index >= 0 && index < Count() ? &fTags[index] : nullptr;
}

int32_t TIEDICOMTags::AddTag(uint16_t group, uint16_t element, const std::string& vr, std::unique_ptr<uint8_t[]> data,
                             int32_t length) {
    TIEDICOMTag tag;
    tag.Group = group;
    tag.Element = element;
    if (vr.size() == 2) {
        tag.VR[0] = vr[0];
        tag.VR[1] = vr[1];
    }
    // Without data the length stays 0 whatever the caller passed, so Length does not promise bytes
    // that are missing.
    if (length >= 0 && data) {
        tag.Data = std::move(data);
        tag.Length = length;
    }
    fTags.push_back(std::move(tag));
    return Count() - 1;
}

void TIEDICOMTags::Assign(const TIEDICOMTags& source) {
    // Clearing first would destroy the elements to be copied.
    if (&source == this) return;
    fTags.clear();
    fTags.reserve(source.fTags.size());
    for (const TIEDICOMTag& from : source.fTags) {
        TIEDICOMTag tag;
        tag.Group = from.Group;
        tag.Element = from.Element;
        tag.VR[0] = from.VR[0];
        tag.VR[1] = from.VR[1];
        if (from.Length > 0 && from.Data) {
            tag.Data = std::make_unique<uint8_t[]>(static_cast<size_t>(from.Length) + 1);
            // The zero byte is copied too: a Length of 4 takes 5 bytes from the source buffer.
            std::memcpy(tag.Data.get(), from.Data.get(), static_cast<size_t>(from.Length) + 1);
            tag.Length = from.Length;
        }
        fTags.push_back(std::move(tag));
    }
}
