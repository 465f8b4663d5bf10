#include "io/icc.h"

#include <lcms2.h>

TIEICC::~TIEICC() { Close(); }

void TIEICC::Close() {
    if (fProfile != nullptr) cmsCloseProfile(static_cast<cmsHPROFILE>(fProfile));
    fProfile = nullptr;
}

void TIEICC::Clear() {
    Close();
    fRaw.clear();
}

void TIEICC::OpenProfile() {
    Close();
    if (fRaw.empty()) return;
    fProfile = cmsOpenProfileFromMem(fRaw.data(), static_cast<cmsUInt32Number>(fRaw.size()));
}

void TIEICC::LoadFromBuffer(const uint8_t* buffer, int64_t length) {
    Clear();
    // Little CMS takes sizes as 32-bit numbers; no profile comes near that.
    if (buffer == nullptr || length <= 0 || length > 0x7FFFFFFF) return;
    fRaw.assign(buffer, buffer + length);
    OpenProfile();
}

void TIEICC::Assign(const TIEICC& source) {
    if (&source == this) return;
    Clear();
    fRaw = source.fRaw;
    OpenProfile();
}

void TIEICC::LoadSRGB() {
    Clear();
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    if (srgb == nullptr) return;
    cmsUInt32Number size = 0;
    if (cmsSaveProfileToMem(srgb, nullptr, &size) && size > 0) {
        fRaw.resize(size);
        if (!cmsSaveProfileToMem(srgb, fRaw.data(), &size)) fRaw.clear();
    }
    cmsCloseProfile(srgb);
    OpenProfile();
}
