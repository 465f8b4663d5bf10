// The image data of a large PNG made on every core.
//
// The rows are cut into bands of about kPngBandBytes of filtered data. Each band is filtered
// and deflated on its own (the row filter chosen per row as libpng's adaptive choice does:
// the candidate whose bytes, read as signed, sum to the least) and ends on a full flush, the
// last one on the stream's end; the bands join into one zlib stream whose Adler-32 is
// combined from theirs. Where the bands are cut depends only on the row size, so the bytes
// do not depend on the number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// Filtered bytes of one band (rows are never split).
constexpr int64_t kPngBandBytes = int64_t{1} << 20;

// Rows of one band for rows of rowBytes bytes (without the filter byte).
int32_t PngBandRows(size_t rowBytes);

struct TPngBandJob {
    int32_t Height = 0;
    size_t RowBytes = 0;        // bytes of a row as it goes into the filter
    int32_t BytesPerPixel = 1;  // the filters' distance to the left neighbour (1 below 8 bits)
    uint8_t Filters = 0;        // PNG_FILTER_NONE .. PNG_ALL_FILTERS of png.h
    int32_t Level = 6;          // zlib level 0..9
    bool Parallel = true;       // false keeps every band on the calling thread
    // Puts row y into out (RowBytes bytes) as the file holds it before filtering. Called from
    // several threads at once when Parallel is set.
    std::function<void(int32_t y, uint8_t* out)> FillRow;
    // Called on the calling thread with the number of rows coded so far; false stops the work.
    std::function<bool(int64_t rows)> Progress;
};

enum class TPngBandsResult { Done, Stopped, Failed };

// Codes the rows and hands the zlib stream to write as the data of one IDAT chunk per band,
// in order (write(data, length) then writes the chunk with its CRC). Stopped when Progress
// said so (nothing written), Failed when zlib refused.
TPngBandsResult DeflatePngBands(const TPngBandJob& job,
                                const std::function<void(const uint8_t* data, size_t length)>& writeChunk);
