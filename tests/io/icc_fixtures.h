// ICC profiles made at test time with Little CMS: a wide-gamut RGB profile of the older
// (version 2) form with a description and a copyright, a CMYK printer profile whose tables
// follow the plain ink arithmetic, a gray profile of gamma 2.2 and the CIELab profile.
#pragma once

#include <lcms2.h>

#include <cstdint>
#include <vector>

namespace icc_fixtures {

inline std::vector<uint8_t> SaveProfile(cmsHPROFILE profile) {
    std::vector<uint8_t> bytes;
    cmsUInt32Number size = 0;
    if (profile != nullptr && cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        bytes.resize(size);
        if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) bytes.clear();
    }
    if (profile != nullptr) cmsCloseProfile(profile);
    return bytes;
}

inline void WriteText(cmsHPROFILE profile, cmsTagSignature tag, const char* text) {
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", text);
    cmsWriteTag(profile, tag, mlu);
    cmsMLUfree(mlu);
}

// Adobe-RGB-like primaries, gamma 2.2, D65; "Wide test RGB", "No copyright, use freely".
inline std::vector<uint8_t> WideRGBProfile() {
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    cmsSetProfileVersion(profile, 2.1);
    WriteText(profile, cmsSigProfileDescriptionTag, "Wide test RGB");
    WriteText(profile, cmsSigCopyrightTag, "No copyright, use freely");
    return SaveProfile(profile);
}

inline std::vector<uint8_t> Gray22Profile() {
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
    cmsFreeToneCurve(gamma);
    return SaveProfile(profile);
}

inline std::vector<uint8_t> LabProfile() { return SaveProfile(cmsCreateLab4Profile(nullptr)); }

namespace detail {
struct TLabTransforms {
    cmsHTRANSFORM rgbToLab;
    cmsHTRANSFORM labToRgb;
};

// Ink (0 none .. 1 full) to Lab through sRGB: red = (1 - c)(1 - k) and so on.
inline cmsInt32Number SampleInkToLab(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
    const auto* t = static_cast<const TLabTransforms*>(cargo);
    const double k = in[3] / 65535.0;
    const double rgb[3] = {(1 - in[0] / 65535.0) * (1 - k), (1 - in[1] / 65535.0) * (1 - k),
                           (1 - in[2] / 65535.0) * (1 - k)};
    cmsCIELab lab;
    cmsDoTransform(t->rgbToLab, rgb, &lab, 1);
    cmsFloat2LabEncoded(out, &lab);
    return TRUE;
}

// Lab to ink through sRGB: k = 1 - max(r, g, b), c = (1 - r - k) / (1 - k) and so on.
inline cmsInt32Number SampleLabToInk(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
    const auto* t = static_cast<const TLabTransforms*>(cargo);
    cmsCIELab lab;
    cmsLabEncoded2Float(&lab, in);
    double rgb[3];
    cmsDoTransform(t->labToRgb, &lab, rgb, 1);
    for (double& v : rgb) v = v < 0 ? 0 : (v > 1 ? 1 : v);
    double top = rgb[0];
    if (rgb[1] > top) top = rgb[1];
    if (rgb[2] > top) top = rgb[2];
    const double k = 1 - top;
    for (int c = 0; c < 3; ++c) {
        const double ink = k >= 1 ? 0 : (1 - rgb[c] - k) / (1 - k);
        out[c] = static_cast<cmsUInt16Number>(ink * 65535 + 0.5);
    }
    out[3] = static_cast<cmsUInt16Number>(k * 65535 + 0.5);
    return TRUE;
}
}  // namespace detail

// A printer profile (version 4, CMYK data, Lab connection) with perceptual tables both ways.
inline std::vector<uint8_t> CMYKProfile() {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    detail::TLabTransforms t{
        cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0),
        cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, 0)};
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    WriteText(profile, cmsSigProfileDescriptionTag, "Test CMYK");
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());

    cmsPipeline* toLab = cmsPipelineAlloc(nullptr, 4, 3);
    cmsStage* toLabTable = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
    cmsStageSampleCLut16bit(toLabTable, detail::SampleInkToLab, &t, 0);
    // The table form a profile stores: curves, table, curves (identity curves here).
    cmsPipelineInsertStage(toLab, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    cmsPipelineInsertStage(toLab, cmsAT_END, toLabTable);
    cmsPipelineInsertStage(toLab, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsWriteTag(profile, cmsSigAToB0Tag, toLab);
    cmsPipelineFree(toLab);

    cmsPipeline* toInk = cmsPipelineAlloc(nullptr, 3, 4);
    cmsStage* toInkTable = cmsStageAllocCLut16bit(nullptr, 17, 3, 4, nullptr);
    cmsStageSampleCLut16bit(toInkTable, detail::SampleLabToInk, &t, 0);
    cmsPipelineInsertStage(toInk, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsPipelineInsertStage(toInk, cmsAT_END, toInkTable);
    cmsPipelineInsertStage(toInk, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    cmsWriteTag(profile, cmsSigBToA0Tag, toInk);
    cmsPipelineFree(toInk);

    cmsDeleteTransform(t.rgbToLab);
    cmsDeleteTransform(t.labToRgb);
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);
    return SaveProfile(profile);
}

}  // namespace icc_fixtures
