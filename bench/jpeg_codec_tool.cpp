// "zt_jpeg_codec in out [NAME=value ...]": the JPEG codec between binary PPM and JPEG as one whole process,
// for the comparisons with libjpeg's cjpeg and djpeg. A ".jpg" output encodes the PPM input
// with the default options, any other output decodes the JPEG input into PPM. It calls the
// same reader and writer routines as TImvoraIO's load and save, on the same picture class,
// but links only them: cjpeg and djpeg load nothing beside libjpeg either, so that the
// comparison times the codec and the files around it, not the start of a program that links
// every format and the window system. A binary 8-bit PPM is encoded as it is read, row by
// row, as cjpeg does: the picture is never held whole, which is what a writer fed by a
// converter does; a second thread reads the rows ahead, a block at a time, so that reading
// the file and coding it overlap as the stages of a converter do. Settings (JPEG_QUALITY=90, ...) are set by name on the
// parameters before writing, as zt_convert's are. Exit status 1 when reading or writing failed, 2 for a
// bad command line.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <exception>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "codecs/pnm/pnm.h"
#include "imaging/ie_bitmap.h"
#include "io/codec_progress.h"
#include "io/ie_streams.h"
#include "io/io_params.h"
#include "io/jpeg_codec.h"
#include "io/jpeg_rewrite.h"
#include "platform/replacing_file.h"
#include "platform/streams.h"

namespace {

bool EndsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

void ApplySettings(TIOParamsVals& params, const std::vector<std::string>& settings) {
    for (const std::string& setting : settings) {
        const size_t eq = setting.find('=');
        params.SetPropertyByName(setting.substr(0, eq), setting.substr(eq + 1));
    }
}

// The next header number of a PPM, past white space and comments; -1 when there is none.
int64_t HeaderNumber(std::FILE* file) {
    int c = std::fgetc(file);
    for (;;) {
        if (c == '#')
            while (c != EOF && c != '\n' && c != '\r') c = std::fgetc(file);
        else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')
            c = std::fgetc(file);
        else
            break;
    }
    if (c < '0' || c > '9') return -1;
    int64_t value = 0;
    while (c >= '0' && c <= '9' && value < (int64_t{1} << 40)) {
        value = value * 10 + (c - '0');
        c = std::fgetc(file);
    }
    return value;  // the one white space character after the number is consumed
}

// The rows of a file read ahead on a thread of their own into a ring of blocks of rows, and
// handed out in order: a block is read while the rows of the blocks before it are coded.
class TRowReadAhead {
public:
    TRowReadAhead(std::FILE* file, size_t rowBytes, int64_t height)
        : fFile(file),
          fRowBytes(rowBytes),
          fHeight(height),
          fBlockRows(std::max<int64_t>(1, static_cast<int64_t>(kBlockBytes / rowBytes))) {
        for (std::vector<uint8_t>& slot : fSlots) slot.resize(static_cast<size_t>(fBlockRows) * rowBytes);
        fThread = std::thread([this] { ReadBlocks(); });
    }
    ~TRowReadAhead() {
        fStop = true;
        fFree.release(kSlots);
        fThread.join();
    }
    TRowReadAhead(const TRowReadAhead&) = delete;
    TRowReadAhead& operator=(const TRowReadAhead&) = delete;

    // Row y (asked for in order from 0); nullptr when the file ended before it.
    const uint8_t* Row(int64_t y) {
        const int64_t block = y / fBlockRows;
        if (block != fBlock) {
            if (fBlock >= 0) fFree.release();
            fFilled.acquire();
            fBlock = block;
        }
        const size_t slot = static_cast<size_t>(block % kSlots);
        const int64_t inBlock = y - block * fBlockRows;
        if (inBlock >= fRowsRead[slot]) return nullptr;
        return fSlots[slot].data() + static_cast<size_t>(inBlock) * fRowBytes;
    }

private:
    static constexpr size_t kBlockBytes = size_t{1} << 20;
    static constexpr int kSlots = 4;

    void ReadBlocks() {
        const int64_t blocks = (fHeight + fBlockRows - 1) / fBlockRows;
        for (int64_t block = 0; block < blocks; ++block) {
            fFree.acquire();
            if (fStop) return;
            const size_t slot = static_cast<size_t>(block % kSlots);
            const int64_t rows = std::min(fBlockRows, fHeight - block * fBlockRows);
            const size_t got = std::fread(fSlots[slot].data(), 1, static_cast<size_t>(rows) * fRowBytes, fFile);
            fRowsRead[slot] = static_cast<int64_t>(got / fRowBytes);
            fFilled.release();
        }
    }

    std::FILE* fFile;
    size_t fRowBytes;
    int64_t fHeight;
    int64_t fBlockRows;
    std::array<std::vector<uint8_t>, kSlots> fSlots;
    std::array<int64_t, kSlots> fRowsRead{};
    std::counting_semaphore<kSlots> fFree{kSlots}, fFilled{0};
    std::atomic<bool> fStop{false};
    int64_t fBlock = -1;
    std::thread fThread;
};

// A binary PPM of 8-bit samples encoded row by row; false with nothing written when the
// file is of another kind (the caller then reads it whole), aborting for a file cut short.
bool EncodeBinaryPpm(const std::string& in, const std::string& out, const std::vector<std::string>& settings,
                     bool& failed) {
    std::FILE* file = std::fopen(in.c_str(), "rb");
    if (!file) return false;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, std::fclose);
    if (std::fgetc(file) != 'P' || std::fgetc(file) != '6') return false;
    const int64_t width = HeaderNumber(file), height = HeaderNumber(file), maximum = HeaderNumber(file);
    if (width <= 0 || height <= 0 || width > 65500 || height > 65500 || maximum != 255) return false;
    TIOParamsVals params;
    ApplySettings(params, settings);
    PrepareJpegMarkers(params);
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    TRowReadAhead rows(file, rowBytes, height);
    bool aborting = false;
    TCodecProgress progress;
    progress.AbortFlag = &aborting;
    TReplacingFileStream target(out);
    EncodeJpegRows(
        target, static_cast<int32_t>(width), static_cast<int32_t>(height),
        [&](int32_t y) -> const uint8_t* { return rows.Row(y); },
        params, progress, TJpegRowOrder::RedFirst);
    failed = aborting;
    if (!aborting) target.Commit();
    return true;
}

bool Convert(const std::string& in, const std::string& out, const std::vector<std::string>& settings) {
    const bool encode = EndsWith(out, ".jpg");
    bool failed = false;
    if (encode && EncodeBinaryPpm(in, out, settings, failed)) return !failed;
    TIEBitmap picture;
    TIOParamsVals params;
    bool aborting = false;
    TCodecProgress progress;
    progress.AbortFlag = &aborting;
    {
        TFileStream file(in, fmOpenRead);
        if (encode) {
            DecodePxmStream(file, &picture, params, progress, false);
        } else {
            TIEBufferedReadStream buffered(file, true, 8192);
            DecodeJpegStream(buffered, nullptr, &picture, params, progress, LoaderJpegReadFlags(params));
        }
    }
    if (aborting) return false;
    TReplacingFileStream file(out);
    ApplySettings(params, settings);
    if (encode) {
        PrepareJpegMarkers(params);
        EncodeJpegStream(file, &picture, params, progress);
    } else {
        EncodePxmStream(file, &picture, params, progress);
    }
    if (aborting) return false;
    file.Commit();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    std::vector<std::string> settings;
    for (int i = 3; i < argc; ++i) {
        settings.emplace_back(argv[i]);
        if (settings.back().find('=') == std::string::npos) return 2;
    }
    try {
        return Convert(argv[1], argv[2], settings) ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zt_jpeg_codec: %s\n", e.what());
        return 1;
    }
}
