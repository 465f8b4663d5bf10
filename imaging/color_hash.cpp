/*
 * Keeps a set of distinct 32-bit values in buckets picked by their low bits. A bucket goes from
 * empty to direct to chain and never back, so items are allocated only once a second value lands
 * in it. Insert does this work and AddValue passes on just its result; the table owns the chain
 * items and frees them when destroyed.
 */
#include "imaging/color_hash.h"

#include <memory>
#include <string>

#include "platform/exception.h"

THash1::THash1(int32_t bits) {
    if (bits < 0 || bits > 24) throw Exception("Invalid hash size " + std::to_string(bits));
    fBits = bits;
    const size_t buckets = size_t{1} << bits;
    // With bits = 4 there are 16 buckets and the mask is 15, so 0x123 falls into bucket 3.
    fMask = static_cast<uint32_t>(buckets - 1);
    fValues.assign(buckets, 0);
    fChains.assign(buckets, nullptr);
    fStates.assign(buckets, kEmpty);
    fExtras.assign(buckets, 0);
}

THash1::~THash1() {
    for (THash1Item* item : fChains) {
        while (item) {
            THash1Item* next = item->Next;
            delete item;
            item = next;
        }
    }
}

bool THash1::Insert(uint32_t value, int32_t& bucket, THash1Item*& newItem) {
    newItem = nullptr;
    const uint32_t b = value & fMask;
    bucket = static_cast<int32_t>(b);
    switch (fStates[b]) {
    case kEmpty:
        fValues[b] = value;
        fStates[b] = kDirect;
        break;
    case kDirect: {
        if (fValues[b] == value) return false;
        auto added = std::make_unique<THash1Item>();
        added->Value = value;
        // Both items are allocated before the bucket changes, so a failed allocation leaves it
        // direct and intact.
        auto first = std::make_unique<THash1Item>();
        first->Value = fValues[b];
        first->Extra = fExtras[b];
        first->Next = added.get();
        newItem = added.release();
        fChains[b] = first.release();
        fStates[b] = kChain;
        break;
    }
    default: {
        THash1Item* last = nullptr;
        for (THash1Item* item = fChains[b]; item; item = item->Next) {
            if (item->Value == value) return false;
            last = item;
        }
        auto added = std::make_unique<THash1Item>();
        added->Value = value;
        newItem = added.release();
        // last is not null here, as a chain starts with two items.
        last->Next = newItem;
        break;
    }
    }
    ++fCount;
    return true;
}

bool THash1::AddValue(uint32_t value) {
    int32_t bucket = 0;
    THash1Item* item = nullptr;
    return Insert(value, bucket, item);
}
