#include "io/jpeg_markers.h"

uint8_t TIEMarkerList::GetMarkerType(int32_t index) const { return Valid(index) ? fMarkers[index].Type : 0; }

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
    fUserChanged = true;
}
