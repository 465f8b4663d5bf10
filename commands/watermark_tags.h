// The tags a watermark line may consist of, expanded from the picture's file.
#pragma once

#include <string>

#include "shell/services/utility_routines.h"

// A line that is, regardless of case, exactly "<<FILENAME>>", "<<FILEDATE>>" or
// "<<EXIFSUMMARY>>" becomes the file name of currentFileName (without folder), its
// modification time (now when the file is missing), or its EXIF summary (empty unless a JPEG
// with EXIF data); any other line stays as it is.
std::string ExpandWatermarkTag(const std::string& line, const std::string& currentFileName);
// A date and time in the one fixed pattern "yyyy-mm-dd hh:nn:ss", whatever the locale.
std::string DateTimeText(TDateTime value);
// A number in the pattern "##0.####": at least one digit before the point, at most four
// after it, no trailing zeros.
std::string FormatDecimal4(double value);
