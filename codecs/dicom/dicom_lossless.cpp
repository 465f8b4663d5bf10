/*
 * Rebuilds the samples of a lossless JPEG stream and expands run-length segments. The JPEG path
 * walks the marker segments up to the first scan, gathering frame size, Huffman tables, predictor
 * and restart interval. It then copies the coded bytes, without stuffing, into a padded buffer and
 * forms each sample as a prediction plus a decoded difference. The scan record points into the
 * vector of tables, so it is filled only after the last table has been added. The run-length
 * decoder is independent of all this and keeps no state between calls.
 */
#include "codecs/dicom/dicom_lossless.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kMaxTables = 4;
constexpr uint8_t kLongerCode = 255;  // lookup entry of a code longer than 8 bits
constexpr size_t kPadding = 32;

// One Huffman table of differences: the categories 0 to 16 and their canonical codes.
struct THuffmanTable {
    std::array<uint8_t, 17> Counts{};  // Counts[l]: codes of l bits
    std::array<uint8_t, 17> Values{};
    int32_t ValueCount = 0;
    int32_t MaxLength = 0;
    // Stands in as the category when the coded bits match no code of the table.
    uint8_t LastValue = 0;
    std::array<int32_t, 17> MinCode{};
    std::array<int32_t, 17> MaxCode{};  // -1: no code of that length
    // Position in Values of the first code of each length; a code of l bits has its category at
    // FirstIndex[l] + code - MinCode[l].
    std::array<int32_t, 17> FirstIndex{};
    std::array<uint8_t, 256> LookupValue{};  // by the next 8 bits
    std::array<uint8_t, 256> LookupLength{};

    // Assigns the codes; false when the counts ask for more codes of a length than fit.
    bool Build() {
        // Slots that no short code claims below keep kLongerCode, which sends DecodeDifference to
        // its search by length.
        LookupValue.fill(kLongerCode);
        LookupLength.fill(0);
        int32_t code = 0;
        int32_t k = 0;
        for (int32_t length = 1; length <= 16; ++length) {
            MinCode[length] = code;
            FirstIndex[length] = k;
            MaxCode[length] = -1;
            for (int32_t i = 0; i < Counts[length]; ++i, ++k, ++code) {
                // A code must fit in its length: with three codes of 1 bit, 0 and 1 pass and the
                // third, 2, is refused. This also keeps the lookup index below 256.
                if (code >= (1 << length)) return false;
                if (length <= 8) {
                    // Every byte that begins with the code gets its entry. Code 2 of length 2
                    // (binary 10) gives first = 128 and fills 128 to 191.
                    const int32_t first = code << (8 - length);
                    for (int32_t j = 0; j < (1 << (8 - length)); ++j) {
                        LookupValue[first + j] = Values[k];
                        LookupLength[first + j] = static_cast<uint8_t>(length);
                    }
                }
                MaxCode[length] = code;
                MaxLength = length;
            }
            // Codes of the next length continue after the last one used, with a zero bit appended.
            code <<= 1;
        }
        LastValue = ValueCount > 0 ? Values[ValueCount - 1] : 0;
        return true;
    }
};

// Reads bits from the entropy-coded data with byte stuffing removed. The buffer carries
// kPadding zero bytes behind the data, more than one sample of three components can take
// (3 x 31 bits) plus a look-ahead of 8 bytes, so that no read leaves it; the caller checks
// Overrun after every sample and fails once the codes read reach beyond the data.
class TBitReader {
public:
    explicit TBitReader(std::vector<uint8_t>& bytes, size_t dataSize)
        : fBytes(bytes.data()), fSize(dataSize), fLimit(static_cast<uint64_t>(dataSize) * 8) {}
    // Loads 8 bytes, puts the first one on top and shifts out the bits already used. At least 57
    // valid bits remain, enough for any request here. The count must not be 0, since a shift by 64
    // is undefined.
    uint32_t Peek(int32_t bits) const {
        uint64_t word;
        std::memcpy(&word, fBytes + (fPos >> 3), 8);
        word = __builtin_bswap64(word) << (fPos & 7);
        return static_cast<uint32_t>(word >> (64 - bits));
    }
    void Skip(int32_t bits) { fPos += static_cast<uint64_t>(bits); }
    bool Overrun() const { return fPos > fLimit; }
    // Moves to the byte after the next restart marker; false when there is none.
    bool PassRestartMarker() {
        // Rounds up to a whole byte, dropping the fill bits before the marker: position 17 gives
        // byte 3. The search ends at fSize, so the padding is not searched.
        size_t at = static_cast<size_t>((fPos + 7) >> 3);
        for (; at + 1 < fSize; ++at)
            if (fBytes[at] == 0xFF && fBytes[at + 1] >= 0xD0 && fBytes[at + 1] <= 0xD7) {
                fPos = static_cast<uint64_t>(at + 2) * 8;
                return true;
            }
        return false;
    }

private:
    const uint8_t* fBytes;
    size_t fSize;
    uint64_t fLimit;
    uint64_t fPos = 0;
};

// Decodes a category first, through the table of 8-bit prefixes or length by length, then reads
// that many further bits as the signed difference. The position moves past both.
inline int32_t DecodeDifference(TBitReader& reader, const THuffmanTable& table) {
    const uint32_t head = reader.Peek(8);
    int32_t category = table.LookupValue[head];
    if (category != kLongerCode) {
        reader.Skip(table.LookupLength[head]);
    } else {
        category = -1;
        for (int32_t length = 9; length <= table.MaxLength; ++length) {
            const int32_t code = static_cast<int32_t>(reader.Peek(length));
            // Comparing with the largest code is enough: a value below MinCode would begin with a
            // shorter code, and that would have matched already.
            if (table.MaxCode[length] >= 0 && code <= table.MaxCode[length]) {
                category = table.Values[table.FirstIndex[length] + code - table.MinCode[length]];
                reader.Skip(length);
                break;
            }
        }
        if (category < 0) {  // no code matches: the table's last value, as the coder's own tables end
            category = table.LastValue;
            reader.Skip(std::max(8, table.MaxLength));
        }
    }
    if (category == 0) return 0;
    // Category 16 is followed by no extra bits; it stands for this one difference.
    if (category == 16) return 32768;
    const int32_t v = static_cast<int32_t>(reader.Peek(category));
    reader.Skip(category);
    // The upper half of the values is positive, the lower half negative. In category 3, the bits
    // 101 (5) give 5, while 010 (2) gives 2 - 7 = -5.
    return v >= (1 << (category - 1)) ? v : v - ((1 << category) - 1);
}

// Settings gathered from the marker segments. Tables holds borrowed pointers, so the vector they
// point into must neither grow nor go away while samples are decoded.
struct TScan {
    int32_t Precision = 0;
    int32_t PointTransform = 0;
    int32_t Predictor = 1;
    int32_t RestartInterval = 0;
    int32_t Rows = 0;
    int32_t Columns = 0;
    std::array<const THuffmanTable*, 3> Tables{};
};

// Decodes the samples of NC interleaved components into out (rows x columns x NC).
template <typename T, int NC>
bool DecodeSamples(TBitReader& reader, const TScan& scan, T* out) {
    constexpr int32_t kMask = sizeof(T) == 1 ? 0xFF : 0xFFFF;
    // Half the sample range predicts the first sample of an interval: precision 12 without point
    // transform gives 2048. The caller has made sure that the shift is not negative.
    const int32_t initial = 1 << (scan.Precision - scan.PointTransform - 1);
    const int64_t stride = static_cast<int64_t>(scan.Columns) * NC;
    int32_t left = scan.RestartInterval;  // samples (MCUs) before the next restart marker
    int32_t intervalRow = 0;             // the first line of a restart interval is coded as the picture's first
    bool intervalStart = true;
    for (int32_t row = 0; row < scan.Rows; ++row) {
        T* line = out + row * stride;
        const T* above = line - stride;
        for (int32_t col = 0; col < scan.Columns; ++col) {
            if (scan.RestartInterval > 0) {
                // The marker is looked for only when another sample is due, so an interval that
                // ends with the picture needs none after it.
                if (left == 0) {
                    if (!reader.PassRestartMarker()) return false;
                    left = scan.RestartInterval;
                    intervalRow = row;
                    intervalStart = true;
                }
                --left;
            }
            T* sample = line + static_cast<int64_t>(col) * NC;
            for (int32_t c = 0; c < NC; ++c) {
                const int32_t diff = DecodeDifference(reader, *scan.Tables[c]);
                int32_t prediction;
                // Holds for all components of the first pixel, which is why the flag is cleared
                // only after the component loop.
                if (intervalStart) {
                    prediction = initial;
                } else if (row == intervalRow) {
                    // The left neighbour exists here, because column 0 of intervalRow can only be
                    // an interval's start, handled above.
                    prediction = sample[c - NC];
                } else if (col == 0) {
                    prediction = above[c];
                } else {
                    const int32_t ra = sample[c - NC];
                    const int32_t rb = above[col * NC + c];
                    const int32_t rc = above[(col - 1) * NC + c];
                    // Neighbours are ra on the left, rb above and rc above left. With 100, 110 and
                    // 105, predictor 4 gives 105, 5 gives 102, 6 gives 107 and 7 gives 105.
                    switch (scan.Predictor) {
                    case 2: prediction = rb; break;
                    case 3: prediction = rc; break;
                    case 4: prediction = ra + rb - rc; break;
                    case 5: prediction = ra + ((rb - rc) >> 1); break;
                    case 6: prediction = rb + ((ra - rc) >> 1); break;
                    case 7: prediction = (ra + rb) >> 1; break;
                    default: prediction = ra; break;
                    }
                }
                // The sum wraps to the sample type: 65535 + 2 becomes 1 in 16 bits. Later
                // predictions use the wrapped value.
                sample[c] = static_cast<T>((prediction + diff) & kMask);
            }
            intervalStart = false;
            if (reader.Overrun()) return false;
        }
    }
    return true;
}

inline int32_t BigEndian16(const uint8_t* p) { return (p[0] << 8) | p[1]; }

}  // namespace

bool DecodeDicomLosslessJpeg(std::span<const uint8_t> data, const TDicomFrameShape& shape, uint16_t* samples16,
                             uint8_t* samples8) {
    // Exactly one output buffer must be given; both or neither is refused before anything is
    // written.
    if (data.size() <= 31 || (samples16 == nullptr) == (samples8 == nullptr)) return false;
    if (shape.Rows <= 0 || shape.Columns <= 0 || (shape.Components != 1 && shape.Components != 3)) return false;
    const size_t total = static_cast<size_t>(shape.Rows) * static_cast<size_t>(shape.Columns) *
                         static_cast<size_t>(shape.Components);
    // Cleared before parsing, so after a failure the places not reached hold zeros instead of old
    // memory.
    if (samples16 != nullptr) std::fill(samples16, samples16 + total, uint16_t{0});
    if (samples8 != nullptr) std::fill(samples8, samples8 + total, uint8_t{0});

    const uint8_t* bytes = data.data();
    const size_t size = data.size();
    std::vector<THuffmanTable> tables;
    TScan scan;
    int32_t lines = 0, samplesPerLine = 0, components = 0, scanComponents = 0;
    bool lossless = false;
    size_t pos = 2;  // past the start-of-image marker
    size_t codedStart = 0;
    while (codedStart == 0) {
        if (pos + 2 > size || bytes[pos] != 0xFF) return false;
        const uint8_t code = bytes[pos + 1];
        pos += 2;
        // No length field is read after these codes, so the walk moves on by the two marker bytes
        // alone.
        if (code == 0x00 || code == 0x01 || (code >= 0xD0 && code <= 0xD7) || code == 0xFF) continue;
        if (pos + 2 > size) return false;
        const size_t length = static_cast<size_t>(BigEndian16(bytes + pos));
        // The length counts its own two bytes, so anything below 2 is invalid, and the whole
        // segment must lie inside the data.
        if (length < 2 || pos + length > size) return false;
        const uint8_t* body = bytes + pos + 2;
        const size_t bodySize = length - 2;
        // C4, C8 and CC lie in the range of frame headers but are none. Other frame types are
        // parsed too, yet only C3 sets lossless, which is tested after the walk.
        if ((code >= 0xC0 && code <= 0xCF) && code != 0xC4 && code != 0xC8 && code != 0xCC) {
            if (bodySize < 6) return false;
            scan.Precision = body[0];
            lines = BigEndian16(body + 1);
            samplesPerLine = BigEndian16(body + 3);
            components = body[5];
            lossless = code == 0xC3;
        } else if (code == 0xC4) {
            size_t at = 0;
            // One segment may hold several tables. The smallest takes 18 bytes: one leading byte,
            // 16 counts and a single value.
            while (bodySize - at >= 18) {
                THuffmanTable table;
                int32_t count = 0;
                for (int32_t l = 1; l <= 16; ++l) {
                    table.Counts[l] = body[at + l];
                    count += table.Counts[l];
                }
                at += 17;
                // Values has 17 places, one for each category 0 to 16, so a larger count would
                // write past it.
                if (count > 17 || at + static_cast<size_t>(count) > bodySize) return false;
                for (int32_t i = 0; i < count; ++i) {
                    if (body[at + i] > 16) return false;
                    table.Values[i] = body[at + i];
                }
                at += static_cast<size_t>(count);
                table.ValueCount = count;
                if (!table.Build()) return false;
                // A stream needs at most one table per component; further tables are not used.
                if (static_cast<int32_t>(tables.size()) < kMaxTables) tables.push_back(table);
            }
        } else if (code == 0xDA) {
            if (bodySize < 1) return false;
            scanComponents = body[0];
            // The component count is followed by two bytes per component and three closing bytes.
            // With one component, after is 3, the predictor is body[3] and the point transform is
            // the low half of body[5].
            const size_t after = 1 + 2 * static_cast<size_t>(scanComponents);
            if (bodySize < after + 3) return false;
            scan.Predictor = body[after];
            scan.PointTransform = body[after + 2] & 0x0F;
            codedStart = pos + length;
        } else if (code == 0xDD) {
            if (bodySize < 2) return false;
            scan.RestartInterval = BigEndian16(body);
        }
        pos += length;
    }
    if (!lossless) return false;
    // The loops run over shape, from which the caller sized the buffer, so a differing header must
    // be refused before decoding.
    if (lines != shape.Rows || samplesPerLine != shape.Columns || components != shape.Components ||
        scanComponents != components)
        return false;
    if (samples16 != nullptr ? (scan.Precision <= 8 || scan.Precision > 16)
                             : (scan.Precision < 2 || scan.Precision > 8))
        return false;
    // Guards the shift that forms the initial prediction, and the use of tables[0] below.
    if (scan.Precision - scan.PointTransform - 1 < 0 || tables.empty()) return false;
    const bool ownTables = static_cast<int32_t>(tables.size()) >= components;
    // Component c takes the c-th table in order of arrival; with fewer tables than components, all
    // share the first.
    for (int32_t c = 0; c < components; ++c) scan.Tables[c] = &tables[ownTables ? c : 0];
    scan.Rows = shape.Rows;
    scan.Columns = shape.Columns;

    // The entropy-coded data without byte stuffing, up to the end-of-image marker.
    std::vector<uint8_t> coded;
    coded.reserve(size - codedStart + kPadding);
    for (size_t i = codedStart; i < size; ++i) {
        const uint8_t b = bytes[i];
        if (b == 0xFF && i + 1 < size) {
            // A stuffed FF 00 becomes a plain FF. Restart markers stay in the buffer, as
            // PassRestartMarker has to find them there.
            if (bytes[i + 1] == 0x00) {
                coded.push_back(0xFF);
                ++i;
                continue;
            }
            if (bytes[i + 1] == 0xD9) break;
        }
        coded.push_back(b);
    }
    const size_t codedSize = coded.size();
    // The size is taken before the padding is added, so Overrun measures real data. The reader
    // keeps a raw pointer, so the buffer must not be resized after this.
    coded.resize(codedSize + kPadding, 0);
    TBitReader reader(coded, codedSize);
    if (samples16 != nullptr) return DecodeSamples<uint16_t, 1>(reader, scan, samples16);
    if (components == 3) return DecodeSamples<uint8_t, 3>(reader, scan, samples8);
    return DecodeSamples<uint8_t, 1>(reader, scan, samples8);
}

size_t DecodeDicomRleSegment(std::span<const uint8_t> segment, std::span<uint8_t> output) {
    size_t in = 0, out = 0;
    const size_t count = output.size();
    while (out < count && in < segment.size()) {
        // The control byte is signed: 0xFE reads as -2 and repeats the next byte 3 times.
        const int32_t n = static_cast<int8_t>(segment[in++]);
        if (n >= 0) {
            // The copy is cut to the room and the input left: n = 9 with 4 places free and 6 bytes
            // of input copies 4. The input position still moves by the full n + 1, which ends the
            // loop on a short segment.
            const size_t run = std::min({static_cast<size_t>(n) + 1, count - out, segment.size() - in});
            std::memcpy(output.data() + out, segment.data() + in, run);
            out += run;
            in += static_cast<size_t>(n) + 1;
        } else if (n != -128) {
            // A repeat code as the last byte has no value to repeat.
            if (in >= segment.size()) break;
            const size_t run = std::min(static_cast<size_t>(1 - n), count - out);
            std::memset(output.data() + out, segment[in++], run);
            out += run;
        }
    }
    return out;
}
