/*
 * Holds JPEG markers and IPTC records as lists of owned byte copies, and converts the IPTC list to
 * and from its binary form. Index-based getters answer a bad index with zero or null instead of
 * failing. SortMarkers orders by type first and only then moves an EXIF block to the front of the
 * APP1 run, because that step relies on finding the first APP1. LoadFromBuffer fills its list
 * through the same Clear and AddItem that callers use, so it has to reset the change flag
 * afterwards.
 */
#include "io/jpeg_markers.h"

#include <cstring>
#include <utility>

#include "io/exif.h"

uint8_t TIEMarkerList::GetMarkerType(int32_t index) const { return Valid(index) ? fMarkers[index].Type : 0; }

// The pointer refers to the list's own storage, so it holds only until the list is changed. Take
// the size from GetMarkerLength, as a payload may be empty.
const uint8_t* TIEMarkerList::GetMarkerData(int32_t index) const {
    return Valid(index) ? fMarkers[index].Data.data() : nullptr;
}

int32_t TIEMarkerList::GetMarkerLength(int32_t index) const {
    return Valid(index) ? static_cast<int32_t>(fMarkers[index].Data.size()) : 0;
}

int32_t TIEMarkerList::IndexOf(uint8_t type) const {
    for (int32_t i = 0; i < GetCount(); ++i)
        if (fMarkers[i].Type == type) return i;
    return -1;
}

// A null data pointer gives a marker with an empty payload, whatever length says.
void TIEMarkerList::AddMarker(uint8_t type, const uint8_t* data, uint16_t length) {
    TMarker marker{type, {}};
    if (data != nullptr) marker.Data.assign(data, data + length);
    fMarkers.push_back(std::move(marker));
}

void TIEMarkerList::SetMarker(int32_t index, uint8_t type, uint16_t length, const uint8_t* data) {
    if (!Valid(index)) return;
    fMarkers[index].Type = type;
    if (data != nullptr)
        fMarkers[index].Data.assign(data, data + length);
    else
        fMarkers[index].Data.clear();
}

void TIEMarkerList::DeleteMarker(int32_t index) {
    if (Valid(index)) fMarkers.erase(fMarkers.begin() + index);
}

void TIEMarkerList::Assign(const TIEMarkerList* source) {
    if (source == nullptr || source == this) return;
    fMarkers = source->fMarkers;
}

int32_t TIEIPTCInfoList::GetRecordNumber(int32_t index) const { return Valid(index) ? fItems[index].Record : 0; }

int32_t TIEIPTCInfoList::GetDatasetNumber(int32_t index) const { return Valid(index) ? fItems[index].Dataset : 0; }

const uint8_t* TIEIPTCInfoList::GetItemData(int32_t index) const {
    return Valid(index) ? fItems[index].Data.data() : nullptr;
}

int32_t TIEIPTCInfoList::GetItemLength(int32_t index) const {
    return Valid(index) ? static_cast<int32_t>(fItems[index].Data.size()) : 0;
}

int32_t TIEIPTCInfoList::AddItem(int32_t record, int32_t dataset, int32_t length, const uint8_t* data) {
    TItem item{record, dataset, {}};
    if (data != nullptr && length > 0) item.Data.assign(data, data + length);
    fItems.push_back(std::move(item));
    fUserChanged = true;
    return GetCount() - 1;
}

void TIEIPTCInfoList::Clear() {
    fItems.clear();
    fUserChanged = true;
}

void TIEIPTCInfoList::Assign(const TIEIPTCInfoList* source) {
    if (source == nullptr) return;
    if (source != this) fItems = source->fItems;
    // Set even for self-assignment, and not copied from the source: an assigned list counts as
    // edited although the source was only read from a file.
    fUserChanged = true;
}

namespace {

// The sequence number of an ICC profile chunk ("ICC_PROFILE", zero, sequence, count), or -1
// when the marker is none.
int32_t IccChunkSequence(uint8_t type, const std::vector<uint8_t>& data) {
    // Comparing 12 bytes takes in the zero that ends the literal. More than 13 bytes means that
    // the sequence number at 12 and the count at 13 both exist.
    if (type != 0xE2 || data.size() <= 13 || std::memcmp(data.data(), "ICC_PROFILE", 12) != 0) return -1;
    return data[12];
}

}  // namespace

int32_t TIEMarkerList::CompareMarkers(int32_t a, int32_t b) const {
    const TMarker& x = fMarkers[a];
    const TMarker& y = fMarkers[b];
    const int32_t sx = IccChunkSequence(x.Type, x.Data);
    const int32_t sy = IccChunkSequence(y.Type, y.Data);
    // Chunks 2 and 10 compare as -8, so they keep numeric order. Any other pair falls through to
    // the marker type.
    if (sx >= 0 && sy >= 0) return sx - sy;
    return static_cast<int32_t>(x.Type) - static_cast<int32_t>(y.Type);
}

void TIEMarkerList::QuickSort(int32_t lo, int32_t hi) {
    while (lo < hi) {
        int32_t i = lo;
        int32_t j = hi;
        int32_t p = lo + (hi - lo) / 2;
        while (i <= j) {
            while (CompareMarkers(i, p) < 0) ++i;
            while (CompareMarkers(j, p) > 0) --j;
            if (i <= j) {
                std::swap(fMarkers[i], fMarkers[j]);
                // The pivot is tracked by index, not by value, so when a swap moves it, p must
                // follow or the later comparisons would use another marker.
                if (p == i)
                    p = j;
                else if (p == j)
                    p = i;
                ++i;
                --j;
            }
        }
        // The smaller side by recursion, the larger by the loop, so that the depth stays
        // logarithmic whatever the order of the list.
        if (j - lo < hi - i) {
            if (lo < j) QuickSort(lo, j);
            lo = i;
        } else {
            if (i < hi) QuickSort(i, hi);
            hi = j;
        }
    }
}

void TIEMarkerList::SortMarkers() {
    if (GetCount() > 1) QuickSort(0, GetCount() - 1);
    const int32_t first = IndexOf(0xE1);
    if (first < 0) return;
    // Both swapped entries are APP1, so the order by type stays intact.
    for (int32_t i = first + 1; i < GetCount(); ++i)
        if (fMarkers[i].Type == 0xE1 &&
            IsEXIFBlock(fMarkers[i].Data.data(), static_cast<int64_t>(fMarkers[i].Data.size())))
            std::swap(fMarkers[first], fMarkers[i]);
}

void TIEIPTCInfoList::SaveToBuffer(std::vector<uint8_t>& buffer, bool photoshopHeader) const {
    buffer.clear();
    if (fItems.empty()) return;
    if (photoshopHeader) {
        static constexpr uint8_t kHeader[26] = {'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ', '3', '.', '0',
                                                0,   '8', 'B', 'I', 'M', 4,   4,   0,   0,   0,   0,   0,   0};
        buffer.assign(kHeader, kHeader + sizeof kHeader);
    } else {
        static constexpr uint8_t kHeader[7] = {0x1C, 0x02, 0x00, 0x00, 0x02, 0x00, 0x02};
        buffer.assign(kHeader, kHeader + sizeof kHeader);
    }
    uint32_t iptcSize = 0;
    for (const TItem& item : fItems) {
        // The short header already carries record 2:0. LoadFromBuffer reads that header back as an
        // ordinary item, so skipping it here keeps it from being written twice.
        if ((item.Record == 2 && item.Dataset == 0) || item.Data.empty()) continue;
        const uint32_t length = static_cast<uint32_t>(item.Data.size());
        buffer.push_back(0x1C);
        buffer.push_back(static_cast<uint8_t>(item.Record));
        buffer.push_back(static_cast<uint8_t>(item.Dataset));
        // The top bit of the length field marks the extended form, so two bytes reach only 32767.
        // A length of 300 is written as 01 2C, and 40000 as 80 04 00 00 9C 40.
        if (length < 32768) {
            buffer.push_back(static_cast<uint8_t>(length >> 8));
            buffer.push_back(static_cast<uint8_t>(length));
            iptcSize += 5;
        } else {
            const uint8_t extended[6] = {0x80,
                                         0x04,
                                         static_cast<uint8_t>(length >> 24),
                                         static_cast<uint8_t>(length >> 16),
                                         static_cast<uint8_t>(length >> 8),
                                         static_cast<uint8_t>(length)};
            buffer.insert(buffer.end(), extended, extended + 6);
            iptcSize += 9;
        }
        buffer.insert(buffer.end(), item.Data.begin(), item.Data.end());
        iptcSize += length;
    }
    // The padding byte is not counted in iptcSize. One 4-byte item gives 26 + 9 = 35 bytes, padded
    // to 36, while the size field says 9.
    if (buffer.size() % 2 != 0) buffer.push_back(0);
    if (photoshopHeader) {
        buffer[22] = static_cast<uint8_t>(iptcSize >> 24);
        buffer[23] = static_cast<uint8_t>(iptcSize >> 16);
        buffer[24] = static_cast<uint8_t>(iptcSize >> 8);
        buffer[25] = static_cast<uint8_t>(iptcSize);
    }
}

bool TIEIPTCInfoList::LoadFromBuffer(const uint8_t* buffer, int64_t size) {
    Clear();
    if (buffer == nullptr || size <= 0) return false;
    int64_t pos = 0;
    if (size >= 13 && std::memcmp(buffer, "Photoshop 3.0", 13) == 0) {
        static constexpr uint8_t kResource[6] = {'8', 'B', 'I', 'M', 4, 4};
        // Without an IPTC resource the position stays at the end, so both scans and the record
        // loop are skipped and the result is false.
        pos = size;
        for (int64_t i = 0; i + 6 <= size; ++i)
            if (std::memcmp(buffer + i, kResource, 6) == 0) {
                // The resource's name and size are not parsed; the search for 0x1C passes over
                // them. A size of 28 ends in 0x1C itself, and the second scan then steps on to the
                // real marker byte.
                pos = i + 6;
                break;
            }
    }
    while (pos < size && buffer[pos] != 0x1C) ++pos;
    while (pos + 1 < size && buffer[pos + 1] == 0x1C) ++pos;
    bool added = false;
    // Each record needs its marker byte, two numbers and at least a two-byte length.
    while (pos < size && buffer[pos] == 0x1C && size - pos > 5) {
        const int32_t record = buffer[pos + 1];
        const int32_t dataset = buffer[pos + 2];
        int64_t length = 0;
        int64_t dataPos = 0;
        if ((buffer[pos + 3] & 0x80) != 0) {
            if (pos + 9 > size) break;
            const int32_t raw = static_cast<int32_t>((uint32_t{buffer[pos + 5]} << 24) | (uint32_t{buffer[pos + 6]} << 16) |
                                                     (uint32_t{buffer[pos + 7]} << 8) | buffer[pos + 8]);
            // A negative length is taken by its magnitude, widened first because the lowest 32-bit
            // value has no positive counterpart in 32 bits.
            length = raw < 0 ? -static_cast<int64_t>(raw) : raw;
            dataPos = pos + 9;
        } else {
            length = (int64_t{buffer[pos + 3]} << 8) | buffer[pos + 4];
            dataPos = pos + 5;
        }
        // dataPos never exceeds size here, so the difference cannot be negative.
        if (length > size - dataPos) break;
        AddItem(record, dataset, static_cast<int32_t>(length), buffer + dataPos);
        added = true;
        pos = dataPos + length;
    }
    // Clear and AddItem have both set the flag; this must come after them.
    fUserChanged = false;
    return added;
}
