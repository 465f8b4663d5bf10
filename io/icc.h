// One ICC colour profile of a picture (the input, output and default input profiles of the
// picture parameters). The profile is kept as its raw bytes and opened with Little CMS.
#pragma once

#include <cstdint>
#include <vector>

class TIEICC {
public:
    TIEICC() = default;
    ~TIEICC();
    TIEICC(const TIEICC&) = delete;
    TIEICC& operator=(const TIEICC&) = delete;

    // Closes the profile and forgets its bytes.
    void Clear();
    // Keeps a copy of the bytes and opens them.
    void LoadFromBuffer(const uint8_t* buffer, int64_t length);
    // A copy of the source's bytes, opened.
    void Assign(const TIEICC& source);
    // The sRGB profile. Its bytes are kept like any other profile's, so that a copy of an
    // output profile is sRGB too.
    void LoadSRGB();
    // A profile is open.
    bool IsValid() const { return fProfile != nullptr; }
    const std::vector<uint8_t>& Raw() const { return fRaw; }

private:
    void OpenProfile();
    void Close();

    std::vector<uint8_t> fRaw;
    void* fProfile = nullptr;  // the Little CMS profile handle
};
