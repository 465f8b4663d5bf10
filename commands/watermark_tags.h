// The tags a watermark line may consist of, expanded from the picture's file.
#pragma once

#include <string>

#include "platform/number_text.h"
#include "shell/services/utility_routines.h"

// A line that is, regardless of case, exactly "<<FILENAME>>", "<<FILEDATE>>" or
// "<<EXIFSUMMARY>>" becomes the file name of currentFileName (without folder), its
// modification time (now when the file is missing), or its EXIF summary (empty unless a JPEG
// with EXIF data); any other line stays as it is.
std::string ExpandWatermarkTag(const std::string& line, const std::string& currentFileName);
