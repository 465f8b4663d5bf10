/*
 * Finds an element's two-letter representation by binary search in a constant table, whose order
 * the compiler checks.
 */
#include "codecs/dicom/dicom_dictionary.h"

#include <algorithm>
#include <iterator>

namespace {

struct TDictionaryEntry {
    uint16_t Group;
    uint16_t Element;
    char VR[2];
};

// Sorted by group, then element. make_dicom_dictionary.py writes the entries.
constexpr TDictionaryEntry kDictionary[] = {
#include "codecs/dicom/dicom_dictionary.inc"
};

constexpr bool Before(const TDictionaryEntry& a, const TDictionaryEntry& b) {
    return a.Group != b.Group ? a.Group < b.Group : a.Element < b.Element;
}
static_assert(std::is_sorted(std::begin(kDictionary), std::end(kDictionary), Before));

}  // namespace

std::string DicomDictionaryVR(uint16_t group, uint16_t element) {
    const TDictionaryEntry key{group, element, {0, 0}};
    const auto* at = std::lower_bound(std::begin(kDictionary), std::end(kDictionary), key, Before);
    // lower_bound stops at the first entry not below the key, so an absent element lands on its
    // successor or on the end; both give xs.
    if (at == std::end(kDictionary) || at->Group != group || at->Element != element) return "xs";
    return std::string(at->VR, 2);
}
