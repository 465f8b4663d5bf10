#include "codecs/pnm/pnm.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <tbb/task_group.h>

#include "io/codec_routines.h"
#include "codecs/read_params.h"
#include "codecs/row_span.h"
#include "codecs/work_picture.h"
#include "imaging/color_ops.h"
#include "imaging/ie_bitmap.h"
#include "imaging/ie_utils.h"
#include "imaging/parallel_rows.h"
#include "io/codec_progress.h"
#include "io/icc.h"
#include "io/io_params.h"
#include "io/io_startup.h"
#include "io/picture_size.h"
#include "io/stream_byte_reader.h"
#include "platform/big_block.h"
#include "platform/sanitizers.h"
#include "platform/streams.h"

namespace {

constexpr int32_t kDetectorTokens = 501;
constexpr int64_t kMaxValue = 65535;
constexpr size_t kWriteBlockBytes = 256 * 1024;
constexpr size_t kReadBlockBytes = 256 * 1024;
// Written rows made on all cores go out in larger blocks: a share of each for every core.
constexpr size_t kSharedWriteBlockBytes = 2 * 1024 * 1024;
#if defined(ZT_THREAD_SANITIZER)
// The scheduler's hand-overs are invisible to ThreadSanitizer: blocks are made, then written.
constexpr bool kOverlapWrites = false;
#else
constexpr bool kOverlapWrites = true;
#endif

// The most blanks and comments read in a row between two header tokens.
constexpr int64_t kMostSeparatorBytes = int64_t{1} << 20;
// Longer than any number the header may hold.
constexpr size_t kLongestToken = 4096;

bool IsTokenChar(int32_t c) { return c >= 0 && std::isalnum(c) != 0; }

// The header's tokens: runs of letters and digits; "#" starts a comment that runs to the end
// of the line; any other character separates. The character that ends a token is consumed,
// so that after the last header token the reader stands at the pixel data.
class TPnmTokenizer {
public:
    TPnmTokenizer(TStreamByteReader& reader, std::vector<std::string>* comments)
        : fReader(reader), fComments(comments) {}

    // The next token; empty at the end of the data, and where more than kMostSeparatorBytes
    // of blanks and comments come first: no header holds that many, and a huge file of zeros
    // (or a forged one) is not read to its end on the way to a token that never comes.
    std::string Next() {
        const int64_t start = fReader.Position();
        int32_t c = fReader.Get();
        while (c >= 0 && !IsTokenChar(c)) {
            if (c == '#') SkipComment(start);
            if (fReader.Position() - start > kMostSeparatorBytes) return {};
            c = fReader.Get();
        }
        // No token of a header is longer than a number of 32 bits (or a comment's word).
        std::string token;
        while (IsTokenChar(c)) {
            if (token.size() > kLongestToken) return {};
            token.push_back(static_cast<char>(c));
            c = fReader.Get();
        }
        if (c == '#') SkipComment(fReader.Position());
        return token;
    }
    // Comments count as tokens for the detector's limit.
    int32_t Comments() const { return fCommentCount; }

private:
    // A comment that runs on past kMostSeparatorBytes from start ends there.
    void SkipComment(int64_t start) {
        ++fCommentCount;
        std::string text;
        for (int32_t c = fReader.Get(); c >= 0 && c != '\n' && c != '\r'; c = fReader.Get()) {
            if (fReader.Position() - start > kMostSeparatorBytes) break;
            if (fComments != nullptr) text.push_back(static_cast<char>(c));
        }
        if (fComments == nullptr) return;
        // The writer puts one blank after "#": taking it away again keeps a comment the same
        // through any number of reads and writes.
        if (!text.empty() && text[0] == ' ') text.erase(0, 1);
        fComments->push_back(text);
    }

    TStreamByteReader& fReader;
    std::vector<std::string>* fComments;
    int32_t fCommentCount = 0;
};

// A decimal token's value; -1 for a token that is no number or exceeds 32 bits.
int64_t NumberOf(const std::string& token) {
    if (token.empty() || token.size() > 10) return -1;
    int64_t v = 0;
    for (char ch : token) {
        if (ch < '0' || ch > '9') return -1;
        v = v * 10 + (ch - '0');
    }
    return v > 0x7FFFFFFF ? -1 : v;
}

// A sample of 0 to maximum (larger values count as the maximum) on the scale 0 to 255,
// cut toward zero.
uint8_t Scale8(int64_t v, int64_t maximum) {
    return static_cast<uint8_t>(std::min(v, maximum) * 255 / maximum);
}
// 16-bit binary samples: a maximum of 65535 keeps the high byte.
uint8_t Scale8Of16(uint32_t v, int64_t maximum) {
    return maximum == 65535 ? static_cast<uint8_t>(v >> 8) : Scale8(v, maximum);
}
uint16_t Scale16(uint32_t v, int64_t maximum) {
    return static_cast<uint16_t>(std::min<int64_t>(v, maximum) * 65535 / maximum);
}

constexpr int64_t kUnread = -2;  // below the -1 of a token that is no number

struct TPnmHeader {
    char kind = '?';  // the digit of the magic
    int64_t width = kUnread, height = kUnread, maximum = kUnread;
};

// The magic, the width (a width of 0 is passed over: the next number is tried), the height
// and, but for bitmaps, the maximum value; at most maxTokens tokens and comments (-1: no
// limit). Fields not read stay kUnread.
TPnmHeader ReadHeader(TPnmTokenizer& tokens, int32_t maxTokens) {
    TPnmHeader h;
    int32_t count = 0;
    std::string token = tokens.Next();
    if (token.size() != 2 || token[0] != 'P' || token[1] < '1' || token[1] > '6') return h;
    h.kind = token[1];
    if (h.kind == '1' || h.kind == '4') h.maximum = 1;
    for (token = tokens.Next(); !token.empty(); token = tokens.Next()) {
        if (maxTokens >= 0 && ++count + tokens.Comments() > maxTokens) break;
        const int64_t n = NumberOf(token);
        if (h.width == kUnread && n == 0) continue;
        if (h.width == kUnread) {
            h.width = n;
        } else if (h.height == kUnread) {
            h.height = n;
            if (h.maximum == 1) break;
        } else {
            h.maximum = n;
            break;
        }
    }
    return h;
}

// A large picture about to be filled from binary samples one row after another has its pages
// made ready on all cores first, so that reading the file is not held up by the kernel
// clearing each fresh page (rows read on all cores clear their own pages as they go). Only
// when the file really holds every row: a header that promises more than the file has
// commits no memory beyond what the rows read will use.
void PrepareRows(TIEBitmap& bitmap) {
    TRowSpan span;
    if (RowSpanOf(bitmap, span)) PopulateBigBlock(reinterpret_cast<void*>(span.low), span.high - span.low);
}

// The layout of binary samples ('5' and '6').
struct TBinarySamples {
    int32_t width, channels;
    bool wide;      // two bytes a sample, high byte first
    bool native48;  // kept as 16-bit samples (ieRGB48), else scaled to bytes (ie24RGB)
    int64_t maximum;
};

// One row of binary samples into a row of the picture.
void StoreBinaryRow(uint8_t* row, const uint8_t* s, const TBinarySamples& f) {
    const int32_t w = f.width;
    const int64_t maximum = f.maximum;
    if (f.native48) {
        auto* d = reinterpret_cast<uint16_t*>(row);
        for (int32_t i = 0; i < w * 3; ++i, s += 2) d[i] = Scale16(static_cast<uint32_t>(s[0] << 8 | s[1]), maximum);
        return;
    }
    if (f.channels == 3 && maximum == 255) {
        // The common file: bytes as they are, red and blue swapped.
        CopySwapRB(row, s, w);
        return;
    }
    const int32_t sampleBytes = f.wide ? 2 : 1;
    for (int32_t x = 0; x < w; ++x) {
        uint8_t v[3];
        for (int32_t c = 0; c < f.channels; ++c, s += sampleBytes)
            v[c] = f.wide ? Scale8Of16(static_cast<uint32_t>(s[0] << 8 | s[1]), maximum)
                          : maximum == 255 ? s[0] : Scale8(s[0], maximum);
        uint8_t* d = row + 3 * static_cast<size_t>(x);
        if (f.channels == 1) {
            d[0] = d[1] = d[2] = v[0];
        } else {
            d[0] = v[2];
            d[1] = v[1];
            d[2] = v[0];
        }
    }
}

// Reads count bytes at offset of a file; false when the file gives fewer.
bool ReadAt(int handle, uint8_t* buffer, size_t count, int64_t offset) {
    while (count > 0) {
        const ssize_t got = ::pread(handle, buffer, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        buffer += got;
        count -= static_cast<size_t>(got);
        offset += got;
    }
    return true;
}

// The rows of a file that holds them all, from offset on, read on all cores: each band of
// rows reads its own part of the file, so that neither the copy out of the file nor the
// conversion of the samples waits on one thread. False when the stream is no file that can
// be read at a position (a pipe, say) or a read comes back short; the caller then reads the
// rows one after another from the start.
bool ReadBinaryRowsAtOnce(TStream& stream, int64_t offset, TIEBitmap& bitmap, size_t rowBytes,
                          const TBinarySamples& samples, TCodecRowProgress& report) {
    auto* file = dynamic_cast<THandleStream*>(&stream);
    if (file == nullptr || !parallel_rows::SharesRows(bitmap)) return false;
    const int handle = file->Handle();
    struct TShort {};
    // A band reads about 256 KiB at a time: few calls, and the bytes still in the cache
    // when they are converted.
    const int64_t rowsPerRead = std::max<int64_t>(1, static_cast<int64_t>(kReadBlockBytes / rowBytes));
    try {
        parallel_rows::RunBands(
            0, bitmap.Height(), static_cast<int64_t>(rowBytes), true, [&](int64_t done) { (void)report.Next(done); },
            [&](int64_t first, int64_t last, auto& progress) {
                const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(
                    rowBytes * static_cast<size_t>(std::min(rowsPerRead, last - first)));
                for (int64_t y = first; y < last;) {
                    progress.CheckCancelled();
                    const int64_t n = std::min(rowsPerRead, last - y);
                    if (!ReadAt(handle, buffer.get(), rowBytes * static_cast<size_t>(n),
                                offset + y * static_cast<int64_t>(rowBytes)))
                        throw TShort{};
                    for (int64_t i = 0; i < n; ++i)
                        StoreBinaryRow(bitmap.GetScanline(static_cast<int32_t>(y + i)),
                                       buffer.get() + rowBytes * static_cast<size_t>(i), samples);
                    y += n;
                    progress.Done(n);
                }
            });
    } catch (const TShort&) {
        return false;
    }
    stream.SetPosition(offset + static_cast<int64_t>(rowBytes) * bitmap.Height());
    return true;
}

}  // namespace

bool IsPxmStream(TStream& stream) {
    const int64_t position = stream.Position();
    TPnmHeader header;
    {
        TStreamByteReader reader(stream);
        TPnmTokenizer tokens(reader, nullptr);
        header = ReadHeader(tokens, kDetectorTokens);
    }
    stream.SetPosition(position);
    return header.kind >= '1' && header.kind <= '6' && header.width > 0 && header.height > 0;
}

void DecodePxmStream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress,
                     bool paramsOnly) {
    // 1. The header.
    params.PXM_COMMENTS.clear();
    TStreamByteReader reader(stream);
    TPnmTokenizer tokens(reader, &params.PXM_COMMENTS);
    const TPnmHeader header = ReadHeader(tokens, -1);
    const char kind = header.kind;
    const int64_t width = header.width, height = header.height, maximum = header.maximum;
    // 2. The size, the magic and the maximum value.
    if (width <= 0 || height <= 0 || kind < '1' || kind > '6' || maximum <= 0 || maximum > kMaxValue) {
        progress.Abort();
        return;
    }
    const bool wide = maximum > 255;  // binary samples of two bytes
    // 3. What the parameters say.
    params.COLORMAP.clear();
    SetReadSize(params, static_cast<int32_t>(width), static_cast<int32_t>(height));
    const bool oneBit = kind == '1' || kind == '4';
    const bool colour = kind == '3' || kind == '6';
    params.BITSPERSAMPLE = oneBit ? 1 : (wide && (kind == '5' || kind == '6')) ? 16 : 8;
    params.SAMPLESPERPIXEL = colour ? 3 : 1;
    if (paramsOnly || bitmap == nullptr) return;

    // 4. The pixels.
    const bool native48 = kind == '6' && wide && params.ISNATIVEPIXELFORMAT;
    const TIEPixelKind pixelKind = oneBit ? ie1g : native48 ? ieRGB48 : ie24RGB;
    const int64_t pixelsPerByte = kind == '4' ? 8 : 1;
    const TDeclaredPicture declared{width, height, oneBit ? 1 : native48 ? 48 : 24, 1};
    if (!IEPictureSizeAcceptable(declared, reader.Remaining(), pixelsPerByte) ||
        !bitmap->Allocate(params.WIDTH, params.HEIGHT, pixelKind)) {
        progress.Abort();
        return;
    }
    const int64_t binaryBytes = width * (colour ? 3 : 1) * (wide ? 2 : 1) * height;
    const bool wholeBinary = (kind == '5' || kind == '6') && reader.Remaining() >= binaryBytes;
    TIEAccessScope access(*bitmap, AccessWrite);
    const int32_t w = params.WIDTH, h = params.HEIGHT;
    const int32_t channels = colour ? 3 : 1;
    const int32_t sampleBytes = wide ? 2 : 1;
    std::vector<uint8_t> stored(kind == '4' ? static_cast<size_t>((w + 7) / 8)
                                            : static_cast<size_t>(w) * channels * sampleBytes);
    TCodecRowProgress report(progress, h, true);
    const TBinarySamples samples{w, channels, wide, native48, maximum};
    if (wholeBinary && ReadBinaryRowsAtOnce(stream, reader.Position(), *bitmap, stored.size(), samples, report)) return;
    if (wholeBinary) PrepareRows(*bitmap);
    bool complete = true;
    int32_t y = 0;
    for (; y < h && complete; ++y) {
        uint8_t* row = bitmap->GetScanline(y);
        switch (kind) {
        case '1':
            std::memset(row, 0, static_cast<size_t>((w + 7) / 8));
            for (int32_t x = 0; x < w;) {
                const int32_t c = reader.Get();
                if (c < 0) {
                    complete = false;
                    break;
                }
                if (c != '0' && c != '1') continue;
                if (c == '0') row[x >> 3] = static_cast<uint8_t>(row[x >> 3] | (0x80 >> (x & 7)));
                ++x;
            }
            break;
        case '2':
        case '3':
            for (int32_t x = 0; x < w * channels; ++x) {
                const int64_t v = NumberOf(tokens.Next());
                if (v < 0) {
                    complete = false;
                    // The samples the file does not have are black.
                    const int32_t from = kind == '2' ? 3 * x : 3 * (x / 3);
                    std::memset(row + from, 0, static_cast<size_t>(3 * w - from));
                    break;
                }
                const uint8_t s = Scale8(v, maximum);
                if (kind == '2')
                    row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = s;
                else
                    row[3 * (x / 3) + 2 - x % 3] = s;  // red, green, blue into blue, green, red
            }
            break;
        case '4': {
            const auto got = static_cast<size_t>(reader.Read(row, static_cast<int64_t>(stored.size())));
            if (got != stored.size()) {
                complete = false;
                std::memset(row + got, 0xFF, stored.size() - got);  // black once inverted
            }
            for (size_t i = 0; i < stored.size(); ++i) row[i] = static_cast<uint8_t>(~row[i]);
            break;
        }
        default: {  // '5' and '6'
            const int64_t got = reader.Read(stored.data(), static_cast<int64_t>(stored.size()));
            if (got != static_cast<int64_t>(stored.size())) {
                complete = false;
                std::fill(stored.begin() + got, stored.end(), uint8_t{0});
            }
            StoreBinaryRow(row, stored.data(), samples);
            break;
        }
        }
        (void)report.Next(y + 1);
    }
    // A file that ends before its last pixel keeps what it had, the rest black, and says it
    // was short.
    if (!complete) {
        for (; y < h; ++y) std::memset(bitmap->GetScanline(y), 0, static_cast<size_t>(bitmap->GetRowLen()));
        progress.Abort();
    }
}

void EncodePxmStream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress) {
    bool localAbort = false;
    bool& abort = progress.AbortFlag != nullptr ? *progress.AbortFlag : localAbort;
    if (bitmap == nullptr || bitmap->IsEmpty()) {
        abort = true;
        return;
    }
    enum class TOut { P4, P5, P6From24As16, P6From48, P6 } out;
    const TIEPixelKind kind = bitmap->PixelFormat();
    const int32_t bps = params.BITSPERSAMPLE, spp = params.SAMPLESPERPIXEL;
    if ((bps == 1 && spp == 1) || kind == ie1g)
        out = TOut::P4;
    else if (bps == 8 && spp == 1)
        out = TOut::P5;
    else if (bps == 16 && spp == 3 && kind == ie24RGB)
        out = TOut::P6From24As16;
    else if (kind == ieRGB48)
        out = TOut::P6From48;
    else if ((bps == 8 && spp == 3) || kind == ie24RGB)
        out = TOut::P6;
    else {
        abort = true;  // a layout this writer has no variant for
        return;
    }
    const TIEPixelKind workKind = out == TOut::P4 ? ie1g : out == TOut::P6From48 ? ieRGB48 : ie24RGB;
    TWorkPicture work(*bitmap, workKind);
    TIEBitmap& pic = *work;
    const int32_t w = pic.Width(), h = pic.Height();

    // The header: magic, comments, size and, but for bitmaps, the maximum value.
    std::string header = out == TOut::P4 ? "P4" : out == TOut::P5 ? "P5" : "P6";
    header += ' ';
    for (std::string line : params.PXM_COMMENTS) {
        // A line break inside a comment would end it and spill the rest into the header.
        std::replace(line.begin(), line.end(), '\n', ' ');
        std::replace(line.begin(), line.end(), '\r', ' ');
        header += "\n# " + line + "\n";
    }
    header += std::to_string(w) + " " + std::to_string(h);
    if (out == TOut::P5 || out == TOut::P6) header += " 255";
    if (out == TOut::P6From24As16 || out == TOut::P6From48) header += " 65535";
    header += "\n";
    SafeStreamWrite(stream, abort, header.data(), static_cast<int64_t>(header.size()));

    TIEAccessScope access(pic, AccessRead);
    const size_t rowBytes = out == TOut::P4   ? static_cast<size_t>((w + 7) / 8)
                            : out == TOut::P5 ? static_cast<size_t>(w)
                            : out == TOut::P6 ? 3 * static_cast<size_t>(w)
                                              : 6 * static_cast<size_t>(w);
    // Rows go out in blocks: one write for many rows, not one each. The rows of a block are
    // made on all cores where the picture's rows can be shared, one after another otherwise.
    // With more than one thread the cores make the next block while the calling thread
    // writes this one, in a second buffer: the file then waits on neither.
    const bool shared = parallel_rows::SharesRows(pic);
    const bool overlap = kOverlapWrites && shared && parallel_rows::ManyThreads();
    const int32_t blockRows =
        static_cast<int32_t>(std::clamp<size_t>((shared ? kSharedWriteBlockBytes : kWriteBlockBytes) / rowBytes, 1, h));
    const size_t blockBytes = rowBytes * static_cast<size_t>(blockRows);
    // Uninitialised: every byte written goes out only after its row was stored in it.
    const auto blocks = std::make_unique_for_overwrite<uint8_t[]>(blockBytes * (overlap ? 2 : 1));
    auto storeRow = [&](int32_t y, uint8_t* d) {
        const uint8_t* s = pic.GetScanline(y);
        switch (out) {
        case TOut::P4:
            for (size_t i = 0; i < rowBytes; ++i) d[i] = static_cast<uint8_t>(~s[i]);
            break;
        case TOut::P5: ConvertColorRow(s, iclBGR, d, nullptr, w, iclGray); break;
        case TOut::P6: CopySwapRB(d, s, w); break;
        case TOut::P6From24As16:
            for (int32_t x = 0; x < w; ++x, s += 3)
                for (int32_t c = 2; c >= 0; --c) {
                    *d++ = s[c];  // v * 257 is the byte twice
                    *d++ = s[c];
                }
            break;
        case TOut::P6From48: {
            const auto* v = reinterpret_cast<const uint16_t*>(s);
            for (int32_t i = 0; i < 3 * w; ++i) {
                *d++ = static_cast<uint8_t>(v[i] >> 8);
                *d++ = static_cast<uint8_t>(v[i]);
            }
            break;
        }
        }
    };
    // Block b holds the rows from b * blockRows on, in buffer b % 2.
    const int32_t blockCount = (h + blockRows - 1) / blockRows;
    auto blockOf = [&](int32_t b) { return blocks.get() + (overlap ? blockBytes * static_cast<size_t>(b % 2) : 0); };
    auto makeBlock = [&](int32_t b) {
        const int32_t y0 = b * blockRows, y1 = std::min(h, y0 + blockRows);
        uint8_t* d = blockOf(b);
        parallel_rows::ForEachBand(y0, y1, static_cast<int64_t>(rowBytes), shared, [&](int64_t first, int64_t last) {
            for (int64_t y = first; y < last; ++y)
                storeRow(static_cast<int32_t>(y), d + rowBytes * static_cast<size_t>(y - y0));
        });
    };
    TCodecRowProgress report(progress, h, true);
    // Declared after the buffers: a progress listener that throws leaves the block being
    // made to finish before the buffers go.
    tbb::task_group making;
    makeBlock(0);
    for (int32_t b = 0; b < blockCount; ++b) {
        const int32_t y0 = b * blockRows, y1 = std::min(h, y0 + blockRows);
        if (overlap && b + 1 < blockCount) making.run([&makeBlock, b] { makeBlock(b + 1); });
        SafeStreamWrite(stream, abort, blockOf(b), static_cast<int64_t>(rowBytes) * (y1 - y0));
        for (int32_t done = y0; done < y1; ++done) (void)report.Next(done + 1);
        if (overlap)
            making.wait();
        else if (b + 1 < blockCount)
            makeBlock(b + 1);
    }
}

void RegisterPnmCodec() {
    TCodecRoutines& routines = CodecRoutines();
    routines.IsPxmStream = IsPxmStream;
    routines.DecodePxmStream = DecodePxmStream;
    routines.EncodePxmStream = EncodePxmStream;
}
