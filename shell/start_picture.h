// The picture named first on the command line, read on a thread of its own while the editor
// builds and places its window: the start's opening then takes it instead of reading the
// file once more, so the picture is on screen as soon as the window is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TBitmap;

// Starts reading the first of names that is a regular picture file (not a project, not a
// camera RAW file, which asks for its options first). Call once the file formats are
// registered; a read started before is dropped.
void ReadStartPictureAhead(const std::vector<std::string>& names);

// When fileName is the picture read ahead and neither the file nor the colour-profile switch
// has changed since: waits for the read if it still runs, then fills bitmap, dpi and
// transparent as OpenPictureFile does (or throws its error) and returns true. Any other call
// drops what was read ahead and returns false; so does every later call.
bool TakeStartPicture(const std::string& fileName, TBitmap& bitmap, int32_t& dpi, bool& transparent);

// Drops what was read ahead and not taken, once the read has ended (before the program's
// libraries go down at exit).
void DropStartPicture();
