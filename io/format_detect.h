// Content detection: which picture format a stream or file holds, whatever its name says.
// DetectStreamFormat runs a fixed sequence of signature tests (the component's own, those of
// the format codecs through the codec table, the registry's try routines of extra and
// plug-in formats, and camera RAW last) and returns the first format id that matches;
// DetectFileFormat runs it on a file and lets the extension override or veto the answer.
//
// Detection never raises and always leaves the stream where it found it.
#pragma once

#include <cstdint>
#include <string>

class TStream;

// Format id of the data at the stream's position; 0 when no test matches or a read fails.
int32_t DetectStreamFormat(TStream& stream);
// Format id of the file; 0 for an empty name, a file that does not exist, or unknown data.
// A registry entry of the extension that the component does not handle itself wins over the
// content; with checkExtension a content that disagrees with the extension gives 0 (icons
// and cursors share their layout, so either extension is taken for either).
int32_t DetectFileFormat(const std::string& fileName, bool checkExtension);

// The signature tests of formats whose codecs live in the input/output library. Each
// restores the stream position.
//
// An AVI file: "RIFF", four bytes of size, "AVI ".
bool IsAviStream(TStream& stream);
// The stream position of the first bytes FF D8 FF that begin at one of the 150 byte
// positions from the current one, or -1.
int64_t FindJpegStart(TStream& stream);
// The first four bytes of the PNG signature (89 50 4E 47); needs 8 bytes.
bool IsPngStream(TStream& stream);
// A JPEG 2000 file: the signature box (length 12, type "jP  ", content 0D 0A 87 0A).
bool IsJP2Stream(TStream& stream);
// A JPEG 2000 code stream: the markers FF 4F (start of code stream) and FF 51 (size).
bool IsJ2KStream(TStream& stream);

// The newest version of the vector-objects file format ("IEV" and a version character) that
// detection accepts.
constexpr char kNewestVectorObjectsVersion = '5';
