// THash1: an open hash of 32-bit values that tells whether a value was seen before. Colour
// counting and the two-colour test insert one packed colour per pixel, so the common case
// (a bucket holding a single value) costs no allocation at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/object.h"

// An overflow item of a bucket that holds more than one value.
class THash1Item : public TObject {
public:
    uint32_t Value = 0;
    THash1Item* Next = nullptr;
    uint32_t Extra = 0;
};

class THash1 : public TObject {
public:
    // Bucket states.
    static constexpr uint8_t kEmpty = 0;
    static constexpr uint8_t kDirect = 1;  // one value stored in the bucket itself
    static constexpr uint8_t kChain = 2;   // a chain of THash1Item

    // 2^bits buckets; bits is limited to 0..24 (16 M buckets), which the callers never reach.
    explicit THash1(int32_t bits);
    ~THash1() override;
    THash1(const THash1&) = delete;
    THash1& operator=(const THash1&) = delete;

    // Inserts value when absent. bucket receives the value's bucket; newItem the overflow
    // item made for it, or nullptr when the value went into an empty bucket or was present.
    // Returns false when the value was already stored.
    bool Insert(uint32_t value, int32_t& bucket, THash1Item*& newItem);
    // True when value was not yet present (and is now).
    bool AddValue(uint32_t value);

    int32_t Bits() const { return fBits; }
    int32_t BucketCount() const { return static_cast<int32_t>(fStates.size()); }
    // Number of distinct values stored.
    int32_t Count() const { return fCount; }

    uint8_t BucketState(int32_t bucket) const { return fStates[static_cast<size_t>(bucket)]; }
    // The value of a bucket in state kDirect.
    uint32_t BucketValue(int32_t bucket) const { return fValues[static_cast<size_t>(bucket)]; }
    // The first item of a bucket in state kChain.
    THash1Item* BucketChain(int32_t bucket) const { return fChains[static_cast<size_t>(bucket)]; }
    // A word a caller may keep per bucket; it moves onto the first chain item when the
    // bucket turns into a chain.
    uint32_t BucketExtra(int32_t bucket) const { return fExtras[static_cast<size_t>(bucket)]; }
    void SetBucketExtra(int32_t bucket, uint32_t value) { fExtras[static_cast<size_t>(bucket)] = value; }

private:
    int32_t fBits = 0;
    int32_t fCount = 0;
    uint32_t fMask = 0;
    // The value list holds the direct value; the chain list the chain head of a bucket in
    // state kChain.
    std::vector<uint32_t> fValues;
    std::vector<THash1Item*> fChains;
    std::vector<uint8_t> fStates;
    std::vector<uint32_t> fExtras;
};
