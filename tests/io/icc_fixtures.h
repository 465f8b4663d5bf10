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
// A table tag in the form a profile stores: curves, table, curves (identity curves here).
inline void WriteTable(cmsHPROFILE profile, cmsTagSignature tag, cmsUInt32Number in, cmsUInt32Number out,
                       cmsUInt32Number gridPoints, cmsSAMPLER16 sampler, void* cargo) {
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, in, out);
    cmsStage* table = cmsStageAllocCLut16bit(nullptr, gridPoints, in, out, nullptr);
    cmsStageSampleCLut16bit(table, sampler, cargo, 0);
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, in, nullptr));
    cmsPipelineInsertStage(pipeline, cmsAT_END, table);
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, out, nullptr));
    cmsWriteTag(profile, tag, pipeline);
    cmsPipelineFree(pipeline);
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

    detail::WriteTable(profile, cmsSigAToB0Tag, 4, 3, 9, detail::SampleInkToLab, &t);
    detail::WriteTable(profile, cmsSigBToA0Tag, 3, 4, 17, detail::SampleLabToInk, &t);

    cmsDeleteTransform(t.rgbToLab);
    cmsDeleteTransform(t.labToRgb);
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);
    return SaveProfile(profile);
}

}  // namespace icc_fixtures
