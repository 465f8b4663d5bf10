#include "io/jpeg_rewrite.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <functional>
#include <vector>

#include "imaging/ie_bitmap.h"
#include "io/codec_progress.h"
#include "io/exif.h"
#include "io/format_registry.h"
#include "io/ie_streams.h"
#include "io/io_params.h"
#include "io/jpeg_codec.h"
#include "io/jpeg_markers.h"
#include "io/xmp.h"
#include "platform/arith.h"
#include "platform/geometry.h"
#include "platform/replacing_file.h"
#include "platform/streams.h"

namespace {

constexpr uint8_t kApp0 = 0xE0;
constexpr uint8_t kApp1 = 0xE1;
constexpr uint8_t kApp12 = 0xEC;
constexpr uint8_t kApp13 = 0xED;
// The largest payload one segment holds: its length field counts itself.
constexpr size_t kMaxSegmentData = 65533;

// ---------------------------------------------------------------------------------------
// Save preparation

constexpr uint8_t kResolutionResource[6] = {'8', 'B', 'I', 'M', 0x03, 0xED};
constexpr uint8_t kIptcResource[6] = {'8', 'B', 'I', 'M', 0x04, 0x04};

bool HoldsIptc(const TIEMarkerList& markers, int32_t index) {
    const uint8_t* data = markers.GetMarkerData(index);
    const uint8_t* end = data + markers.GetMarkerLength(index);
    return std::search(data, end, std::begin(kIptcResource), std::end(kIptcResource)) != end;
}

void PutBigEndian(uint8_t* p, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(value >> (8 * (bytes - 1 - i)));
}

// The 16.16 fixed-point form of a resolution; out-of-range values are cut to what fits.
uint32_t FixedResolution(int32_t dpi) { return static_cast<uint32_t>(std::clamp(dpi, 0, 65535)) << 16; }

bool IsXMPMarker(const TIEMarkerList& markers, int32_t i) {
    return markers.GetMarkerType(i) == kApp1 &&
           IsXMPBlock(markers.GetMarkerData(i), markers.GetMarkerLength(i)) != nullptr;
}
bool IsEXIFMarker(const TIEMarkerList& markers, int32_t i) {
    return markers.GetMarkerType(i) == kApp1 && IsEXIFBlock(markers.GetMarkerData(i), markers.GetMarkerLength(i));
}

// Deletes the first APP1 the test accepts and appends one with the payload (left out when
// it does not fit a segment).
void ReplaceApp1(TIEMarkerList& markers, const std::vector<uint8_t>& payload,
                 bool (*matches)(const TIEMarkerList&, int32_t)) {
    for (int32_t i = 0; i < markers.GetCount(); ++i) {
        if (matches(markers, i)) {
            markers.DeleteMarker(i);
            break;
        }
    }
    if (!payload.empty() && payload.size() <= kMaxSegmentData)
        markers.AddMarker(kApp1, payload.data(), static_cast<uint16_t>(payload.size()));
}

// ---------------------------------------------------------------------------------------
// Segment walk

// Reads the source from its position through a buffer, with a look at the next bytes.
class TWalkReader {
public:
    explicit TWalkReader(TStream& stream) : fStream(stream) {}
    bool Next(uint8_t& value) {
        if (!Fill(1)) return false;
        value = fBuffer[fIndex++];
        ++fConsumed;
        return true;
    }
    // The next two bytes without consuming them; false when fewer remain.
    bool Peek2(uint8_t& a, uint8_t& b) {
        if (!Fill(2)) return false;
        a = fBuffer[fIndex];
        b = fBuffer[fIndex + 1];
        return true;
    }
    // Up to count bytes; fewer when the data ends.
    size_t Read(uint8_t* dest, size_t count) {
        size_t done = 0;
        while (done < count && Fill(1)) {
            const size_t n = std::min(count - done, fFilled - fIndex);
            std::memcpy(dest + done, fBuffer.data() + fIndex, n);
            fIndex += n;
            done += n;
        }
        fConsumed += static_cast<int64_t>(done);
        return done;
    }
    // Hands the bytes before the next 0xFF (or up to the end of the data) to sink in whole
    // runs: the entropy-coded data between markers is most of a file.
    template <class Sink>
    void CopyRun(Sink&& sink) {
        while (Fill(1)) {
            const uint8_t* begin = fBuffer.data() + fIndex;
            const size_t available = fFilled - fIndex;
            const void* marker = std::memchr(begin, 0xFF, available);
            const size_t n = marker ? static_cast<size_t>(static_cast<const uint8_t*>(marker) - begin) : available;
            if (n > 0) sink(begin, n);
            fIndex += n;
            fConsumed += static_cast<int64_t>(n);
            if (marker) return;
        }
    }
    int64_t Consumed() const { return fConsumed; }

private:
    // At least want bytes in the buffer, when the data holds them.
    bool Fill(size_t want) {
        if (fFilled - fIndex >= want) return true;
        std::memmove(fBuffer.data(), fBuffer.data() + fIndex, fFilled - fIndex);
        fFilled -= fIndex;
        fIndex = 0;
        while (fFilled < want) {
            const int64_t n = fStream.Read(fBuffer.data() + fFilled, static_cast<int64_t>(fBuffer.size() - fFilled));
            if (n <= 0) return false;
            fFilled += static_cast<size_t>(n);
        }
        return true;
    }

    TStream& fStream;
    std::array<uint8_t, 8192> fBuffer{};
    size_t fFilled = 0;
    size_t fIndex = 0;
    int64_t fConsumed = 0;
};

// What a routine does with a segment of the walk: keep it or drop it, and after that
// perhaps write its own segment.
struct TSegmentAction {
    bool Keep = true;
    bool PlaceAfter = false;
};

// Copies the JPEG data segment by segment and writes the routine's segment once, at the
// first place an action asks for it. True when it was placed without fault: a stray marker
// code, a length below 2 or a payload too large for a segment fail the walk.
class TSegmentWalk {
public:
    using TDecide = std::function<TSegmentAction(uint8_t code, const std::vector<uint8_t>& data, TWalkReader& reader)>;

    TSegmentWalk(TStream& source, TStream& dest, TCodecProgress& progress, uint8_t code)
        : fCode(code), fReader(source), fWriter(dest, 8192), fProgress(progress) {
        const int64_t remaining = source.Size() - source.Position();
        fPercentStep = remaining > 0 ? 100.0 / static_cast<double>(remaining) : 0;
    }

    bool Run(const TDecide& decide, const std::function<std::vector<uint8_t>()>& build) {
        try {
            const bool walked = Walk(decide, build);
            fWriter.Flush();
            return walked && fPlaced;
        } catch (const std::exception&) {
            // A refused write; the caller discards the output.
            return false;
        }
    }

private:
    void Put(uint8_t value) { fWriter.Write(&value, 1); }
    void PutSegment(uint8_t code, const std::vector<uint8_t>& data) {
        const uint8_t head[4] = {0xFF, code, static_cast<uint8_t>((data.size() + 2) >> 8),
                                 static_cast<uint8_t>((data.size() + 2) & 0xFF)};
        fWriter.Write(head, 4);
        if (!data.empty()) fWriter.Write(data.data(), static_cast<int64_t>(data.size()));
    }
    void Report() {
        if (!fProgress.OnProgress) return;
        const int32_t per = ClampedTrunc(static_cast<double>(fReader.Consumed()) * fPercentStep, 0, 100);
        if (per == fLastPercent) return;
        fLastPercent = per;
        fProgress.OnProgress(fProgress.Sender, per);
    }
    // False on a fault of the data; the end of the data ends the walk without one.
    bool Place(const std::function<std::vector<uint8_t>()>& build) {
        if (fPlaced) return true;
        fPlaced = true;
        const std::vector<uint8_t> data = build();
        if (data.size() > kMaxSegmentData) return false;
        if (!data.empty()) PutSegment(fCode, data);
        return true;
    }
    bool Walk(const TDecide& decide, const std::function<std::vector<uint8_t>()>& build) {
        uint8_t value = 0;
        std::vector<uint8_t> data;
        for (;;) {
            fReader.CopyRun([this](const uint8_t* run, size_t n) { fWriter.Write(run, static_cast<int64_t>(n)); });
            if (!fReader.Next(value)) break;
            uint8_t code = 0;
            if (!fReader.Next(code)) {
                Put(0xFF);
                break;
            }
            // Fill bytes before a marker are kept as they are.
            while (code == 0xFF) {
                Put(0xFF);
                if (!fReader.Next(code)) {
                    Put(0xFF);
                    return true;
                }
            }
            if (code <= 0x01 || (code >= 0xD0 && code <= 0xD8)) {
                Put(0xFF);
                Put(code);
                continue;
            }
            if (code <= 0xBF) return false;
            if (code == 0xD9) {
                Put(0xFF);
                Put(code);
                std::array<uint8_t, 8192> rest{};
                for (size_t n; (n = fReader.Read(rest.data(), rest.size())) > 0;)
                    fWriter.Write(rest.data(), static_cast<int64_t>(n));
                return true;
            }
            uint8_t length[2] = {};
            const size_t got = fReader.Read(length, 2);
            if (got < 2) {
                // The data ends inside the segment: what there is goes out unchanged.
                Put(0xFF);
                Put(code);
                if (got > 0) Put(length[0]);
                return true;
            }
            const size_t size = (static_cast<size_t>(length[0]) << 8) | length[1];
            if (size < 2) return false;
            data.resize(size - 2);
            const size_t read = fReader.Read(data.data(), data.size());
            if (read < data.size()) {
                data.resize(read);
                Put(0xFF);
                Put(code);
                fWriter.Write(length, 2);
                if (read > 0) fWriter.Write(data.data(), static_cast<int64_t>(read));
                return true;
            }
            const TSegmentAction action = decide(code, data, fReader);
            if (action.Keep) {
                Put(0xFF);
                Put(code);
                fWriter.Write(length, 2);
                if (!data.empty()) fWriter.Write(data.data(), static_cast<int64_t>(data.size()));
            }
            if (action.PlaceAfter && !Place(build)) return false;
            Report();
        }
        return true;
    }

    uint8_t fCode;  // the code of the routine's segment
    TWalkReader fReader;
    TIEBufferedWriteStream fWriter;
    TCodecProgress& fProgress;
    double fPercentStep = 0;
    int32_t fLastPercent = -1;
    bool fPlaced = false;
};

}  // namespace

void UpdateJpegResolutionInfo(TIOParamsVals& params) {
    TIEMarkerList& markers = params.JPEG_MARKERS;
    const int32_t index = markers.IndexOf(kApp13);
    if (index < 0) return;
    const uint8_t* data = markers.GetMarkerData(index);
    const size_t length = static_cast<size_t>(markers.GetMarkerLength(index));
    const uint8_t* end = data + length;
    const uint8_t* found = std::search(data, end, std::begin(kResolutionResource), std::end(kResolutionResource));
    if (found == end) return;
    size_t pos = static_cast<size_t>(found - data) + sizeof kResolutionResource;
    // The name is a Pascal string padded to an even length: two zero bytes when it is empty.
    if (pos >= length) return;
    pos += (static_cast<size_t>(data[pos]) + 2) & ~size_t{1};
    if (pos + 4 > length) return;
    const uint32_t size = (static_cast<uint32_t>(data[pos]) << 24) | (static_cast<uint32_t>(data[pos + 1]) << 16) |
                          (static_cast<uint32_t>(data[pos + 2]) << 8) | data[pos + 3];
    pos += 4;
    if (size < 16 || pos + 16 > length) return;
    std::vector<uint8_t> payload(data, end);
    uint8_t* p = payload.data() + pos;
    PutBigEndian(p, FixedResolution(params.DPIX()), 4);
    PutBigEndian(p + 4, 1, 2);
    PutBigEndian(p + 6, 1, 2);
    PutBigEndian(p + 8, FixedResolution(params.DPIY()), 4);
    PutBigEndian(p + 12, 1, 2);
    PutBigEndian(p + 14, 1, 2);
    markers.SetMarker(index, kApp13, static_cast<uint16_t>(payload.size()), payload.data());
}

void PrepareJpegMarkers(TIOParamsVals& params) {
    TIEMarkerList& markers = params.JPEG_MARKERS;
    UpdateJpegResolutionInfo(params);

    const TIEIPTCInfoList& iptc = params.IPTC_INFO;
    if (iptc.UserChanged() || (iptc.GetCount() > 0 && markers.GetCount() == 0)) {
        std::vector<uint8_t> payload;
        iptc.SaveToBuffer(payload, true);
        const int32_t index = markers.IndexOf(kApp13);
        const bool fits = !payload.empty() && payload.size() <= kMaxSegmentData;
        if (fits && index < 0)
            markers.AddMarker(kApp13, payload.data(), static_cast<uint16_t>(payload.size()));
        else if (fits)
            markers.SetMarker(index, kApp13, static_cast<uint16_t>(payload.size()), payload.data());
        else if (index >= 0 && HoldsIptc(markers, index))
            // Without records the IPTC block goes; an APP13 of other Photoshop resources
            // (resolution, paths) has no IPTC to remove and stays.
            markers.DeleteMarker(index);
    }

    if (params.EXIF_HASEXIF) {
        std::vector<uint8_t> payload;
        SaveEXIFToBuffer(params, payload);
        ReplaceApp1(markers, payload, IsEXIFMarker);
    }

    if (!params.XMP_INFO.empty()) ReplaceApp1(markers, BuildXMPMarker(params), IsXMPMarker);
}

bool InjectJpegIPTCStream(TStream& source, TStream& dest, const TIEIPTCInfoList& iptc, TCodecProgress& progress) {
    TSegmentWalk walk(source, dest, progress, kApp13);
    const auto decide = [](uint8_t code, const std::vector<uint8_t>&, TWalkReader& reader) {
        TSegmentAction action;
        if (code >= kApp0 && code <= kApp12) {
            // The records follow the leading run of APP0 to APP13 segments.
            uint8_t a = 0, b = 0;
            action.PlaceAfter = !(reader.Peek2(a, b) && a == 0xFF && b >= kApp0 && b <= kApp13);
        } else if (code == kApp13) {
            action.Keep = false;
            action.PlaceAfter = true;
        }
        return action;
    };
    return walk.Run(decide, [&] {
        std::vector<uint8_t> payload;
        iptc.SaveToBuffer(payload, true);
        return payload;
    });
}

bool InjectJpegEXIFStream(TStream& source, TStream& dest, const TIOParamsVals& params, TCodecProgress& progress) {
    TSegmentWalk walk(source, dest, progress, kApp1);
    const auto decide = [](uint8_t code, const std::vector<uint8_t>& data, TWalkReader&) {
        TSegmentAction action;
        if (code == kApp0) {
            action.PlaceAfter = true;
        } else if (code == kApp1) {
            action.Keep = !(data.size() >= 4 && std::memcmp(data.data(), "Exif", 4) == 0);
            action.PlaceAfter = true;
        }
        return action;
    };
    return walk.Run(decide, [&] {
        std::vector<uint8_t> payload;
        SaveEXIFToBuffer(params, payload);
        return payload;
    });
}
