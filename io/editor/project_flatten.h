// A saved project drawn into one picture: the background, every visible image layer with
// its position, transparency and blend mode, then every visible text layer. Reads the
// project file and its ".dat" index only.
#pragma once

#include <string>

#include "io/editor/project_index.h"

class TBitmap;

// bitmap receives the flattened picture (pf24bit). A missing index, or one whose first line
// is no number, does nothing; an index of a newer version shows a message and does nothing.
// Any other fault of the files (a line that is no number, a length past the end of the
// project file, too many layers, a stream that is no BMP) throws before bitmap is touched.
void FlattenProjectFile(TBitmap& bitmap, const std::string& fileName);
