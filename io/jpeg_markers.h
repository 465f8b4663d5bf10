// The JPEG application markers and comments of a picture (JPEG_MARKERS), kept as opaque
// payloads so that a picture saved again as JPEG carries them along, and the IPTC records
// of a picture (IPTC_INFO).
#pragma once

#include <cstdint>
#include <vector>

class TIEMarkerList {
public:
    int32_t GetCount() const { return static_cast<int32_t>(fMarkers.size()); }
    // Type (0xE0-0xEF for APP0-APP15, 0xFE for COM), payload and payload length of a marker.
    // An index outside the list gives 0, nil and 0.
    uint8_t GetMarkerType(int32_t index) const;
    const uint8_t* GetMarkerData(int32_t index) const;
    int32_t GetMarkerLength(int32_t index) const;
    // The first marker of the type, -1 when none.
    int32_t IndexOf(uint8_t type) const;
    // Appends a copy of the payload (at most one segment, 65 535 bytes).
    void AddMarker(uint8_t type, const uint8_t* data, uint16_t length);
    // Replaces a marker; an index outside the list changes nothing.
    void SetMarker(int32_t index, uint8_t type, uint16_t length, const uint8_t* data);
    void DeleteMarker(int32_t index);
    void Clear() { fMarkers.clear(); }
    // Copies of all source markers in order; nothing happens for a nil source.
    void Assign(const TIEMarkerList* source);
    // Orders the markers for writing: by type, the chunks of a split ICC profile by their
    // sequence number, and the EXIF block as the first APP1 marker.
    void SortMarkers();

private:
    struct TMarker {
        uint8_t Type = 0;
        std::vector<uint8_t> Data;
    };
    bool Valid(int32_t index) const { return index >= 0 && index < GetCount(); }
    int32_t CompareMarkers(int32_t a, int32_t b) const;
    void QuickSort(int32_t lo, int32_t hi);
    std::vector<TMarker> fMarkers;
};

class TIEIPTCInfoList {
public:
    int32_t GetCount() const { return static_cast<int32_t>(fItems.size()); }
    // The record's numbers, data and length; an index outside the list gives 0 and nil.
    int32_t GetRecordNumber(int32_t index) const;
    int32_t GetDatasetNumber(int32_t index) const;
    const uint8_t* GetItemData(int32_t index) const;
    int32_t GetItemLength(int32_t index) const;
    // Appends a record with a copy of the data and returns its index.
    int32_t AddItem(int32_t record, int32_t dataset, int32_t length, const uint8_t* data);
    void Clear();
    // Copies of all source records; nothing happens for a nil source.
    void Assign(const TIEIPTCInfoList* source);
    // The records in IPTC-IIM form, behind a Photoshop image resource header (the APP13
    // payload of a JPEG file) or behind the short record-version header. An empty list gives
    // an empty buffer.
    void SaveToBuffer(std::vector<uint8_t>& buffer, bool photoshopHeader) const;
    // Replaces the records with those read from the buffer (bare records or a Photoshop
    // resource block); true when at least one record was read. Malformed data ends the read
    // at the first inconsistency and keeps what was read before it.
    bool LoadFromBuffer(const uint8_t* buffer, int64_t size);
    // Set by every change through this interface; a list just read from a file is unchanged,
    // so its file's own IPTC block can be written back untouched.
    bool UserChanged() const { return fUserChanged; }

private:
    struct TItem {
        int32_t Record = 0;
        int32_t Dataset = 0;
        std::vector<uint8_t> Data;
    };
    bool Valid(int32_t index) const { return index >= 0 && index < GetCount(); }
    std::vector<TItem> fItems;
    bool fUserChanged = false;
};
