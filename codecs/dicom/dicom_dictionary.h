// The DICOM data dictionary: the value representation of every standard data element
// (PS3.6, retired elements included), looked up by group and element.
#pragma once

#include <cstdint>
#include <string>

// The two letters of the element's representation: "xs" when it depends on the context or
// the element is not in the dictionary (the file's letters are then taken), "!!" for the
// item and delimitation tags (FFFE,E000), (FFFE,E00D) and (FFFE,E0DD), which carry no
// representation in a file and have a 32-bit length.
std::string DicomDictionaryVR(uint16_t group, uint16_t element);
