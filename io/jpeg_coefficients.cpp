#include "io/jpeg_coefficients.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include <jpeglib.h>
#include <jerror.h>

#include "platform/geometry.h"

namespace {

int32_t RoundUp(int32_t value, int32_t step) { return (value + step - 1) / step * step; }
int32_t CeilDiv(int64_t value, int64_t divisor) { return static_cast<int32_t>((value + divisor - 1) / divisor); }

bool IsTransposing(int32_t transform) {
    return transform == jxTranspose || transform == jxTransverse || transform == jxRotate90 ||
           transform == jxRotate270;
}
bool MirrorsX(int32_t transform) {
    return transform == jxFlipH || transform == jxRotate180 || transform == jxTransverse || transform == jxRotate270;
}
bool MirrorsY(int32_t transform) {
    return transform == jxFlipV || transform == jxRotate180 || transform == jxTransverse || transform == jxRotate90;
}

// A size cut to whole MCUs; a picture smaller than one MCU keeps its size, its edge block
// then showing some padding after the mirror.
int32_t Trimmed(int32_t size, int32_t mcu) { return size >= mcu ? size / mcu * mcu : size; }

[[noreturn]] void Fail(j_common_ptr cinfo, int code) {
    cinfo->err->msg_code = code;
    (*cinfo->err->error_exit)(cinfo);
    // The program's error managers raise; one that returned would leave nothing sound to do.
    std::abort();
}

// One block moved into the output: transposed, and odd horizontal (column) or vertical
// (row) frequencies negated where the output mirrors that direction.
void MoveBlock(const JCOEF* in, JCOEF* out, bool transpose, bool negateOddColumns, bool negateOddRows) {
    for (int r = 0; r < DCTSIZE; ++r)
        for (int c = 0; c < DCTSIZE; ++c) {
            JCOEF v = transpose ? in[c * DCTSIZE + r] : in[r * DCTSIZE + c];
            const bool negate = (negateOddColumns && (c & 1)) != (negateOddRows && (r & 1));
            out[r * DCTSIZE + c] = negate ? static_cast<JCOEF>(-v) : v;
        }
}

}  // namespace

TJpegTransformPlan PlanJpegTransform(jpeg_decompress_struct& source, int32_t transform, bool forceGray,
                                     const TRect& cropRect) {
    j_common_ptr common = reinterpret_cast<j_common_ptr>(&source);
    if (transform < jxNone || transform > jxRotate270) Fail(common, JERR_NOTIMPL);
    TJpegTransformPlan plan;
    plan.Transform = transform;
    plan.Transposed = IsTransposing(transform);
    plan.MirrorX = MirrorsX(transform);
    plan.MirrorY = MirrorsY(transform);
    if (forceGray) {
        if (source.jpeg_color_space == JCS_YCbCr && source.num_components == 3)
            plan.ForceGray = true;
        else if (source.jpeg_color_space != JCS_GRAYSCALE || source.num_components != 1)
            Fail(common, JERR_CONVERSION_NOTIMPL);
    }
    const int32_t width = static_cast<int32_t>(source.image_width);
    const int32_t height = static_cast<int32_t>(source.image_height);
    const bool oneComponent = plan.ForceGray || source.num_components == 1;
    plan.UnitWidth = oneComponent ? DCTSIZE : source.max_h_samp_factor * DCTSIZE;
    plan.UnitHeight = oneComponent ? DCTSIZE : source.max_v_samp_factor * DCTSIZE;
    const int32_t mcuW = plan.UnitWidth, mcuH = plan.UnitHeight;
    plan.SourceWidth = plan.MirrorX ? Trimmed(width, mcuW) : width;
    plan.SourceHeight = plan.MirrorY ? Trimmed(height, mcuH) : height;
    if (transform == jxCrop) {
        const int32_t left = cropRect.Left, top = cropRect.Top;
        const int32_t right = std::min(cropRect.Right, width - 1), bottom = std::min(cropRect.Bottom, height - 1);
        if (left < 0 || top < 0 || right < left || bottom < top) Fail(common, JERR_BAD_CROP_SPEC);
        plan.SourceX = left / mcuW * mcuW;
        plan.SourceY = top / mcuH * mcuH;
        // The copy starts on the MCU edge before the origin, so the output grows by that
        // distance; it ends on a whole MCU or at the picture's edge.
        plan.SourceWidth =
            std::min(RoundUp(right - left + 1 + (left - plan.SourceX), mcuW), width - plan.SourceX);
        plan.SourceHeight =
            std::min(RoundUp(bottom - top + 1 + (top - plan.SourceY), mcuH), height - plan.SourceY);
    }
    plan.OutputWidth = plan.Transposed ? plan.SourceHeight : plan.SourceWidth;
    plan.OutputHeight = plan.Transposed ? plan.SourceWidth : plan.SourceHeight;
    return plan;
}

void AdjustJpegTransformOutput(jpeg_compress_struct& dest, const TJpegTransformPlan& plan) {
    if (plan.ForceGray) {
        const int quantTable = dest.comp_info[0].quant_tbl_no;
        jpeg_set_colorspace(&dest, JCS_GRAYSCALE);
        dest.comp_info[0].quant_tbl_no = quantTable;
    }
    dest.image_width = static_cast<JDIMENSION>(plan.OutputWidth);
    dest.image_height = static_cast<JDIMENSION>(plan.OutputHeight);
    if (!plan.Transposed) return;
    for (int ci = 0; ci < dest.num_components; ++ci)
        std::swap(dest.comp_info[ci].h_samp_factor, dest.comp_info[ci].v_samp_factor);
    // The coefficients are transposed, so each quantizer must follow its coefficient.
    for (JQUANT_TBL* table : dest.quant_tbl_ptrs) {
        if (table == nullptr) continue;
        for (int r = 0; r < DCTSIZE; ++r)
            for (int c = r + 1; c < DCTSIZE; ++c) std::swap(table->quantval[r * DCTSIZE + c], table->quantval[c * DCTSIZE + r]);
    }
}

jvirt_barray_control** TransformJpegCoefficients(jpeg_decompress_struct& source, jvirt_barray_control** sourceCoefs,
                                                 jpeg_compress_struct& dest, const TJpegTransformPlan& plan) {
    j_common_ptr destCommon = reinterpret_cast<j_common_ptr>(&dest);
    j_common_ptr sourceCommon = reinterpret_cast<j_common_ptr>(&source);
    const int components = dest.num_components;
    auto* result = static_cast<jvirt_barray_ptr*>(
        (*dest.mem->alloc_small)(destCommon, JPOOL_IMAGE, sizeof(jvirt_barray_ptr) * static_cast<size_t>(components)));
    int destMaxH = 1, destMaxV = 1;
    for (int ci = 0; ci < components; ++ci) {
        destMaxH = std::max(destMaxH, dest.comp_info[ci].h_samp_factor);
        destMaxV = std::max(destMaxV, dest.comp_info[ci].v_samp_factor);
    }
    struct TLayout {
        int32_t Width, Height;  // blocks of the output array, padded to whole MCUs
    };
    TLayout layouts[MAX_COMPONENTS]{};
    for (int ci = 0; ci < components; ++ci) {
        const jpeg_component_info& comp = dest.comp_info[ci];
        // libjpeg's own count of the component's blocks, padded as its MCU rows are.
        const int32_t blocksW = CeilDiv(static_cast<int64_t>(plan.OutputWidth) * comp.h_samp_factor, destMaxH * DCTSIZE);
        const int32_t blocksH = CeilDiv(static_cast<int64_t>(plan.OutputHeight) * comp.v_samp_factor, destMaxV * DCTSIZE);
        layouts[ci] = {RoundUp(blocksW, comp.h_samp_factor), RoundUp(blocksH, comp.v_samp_factor)};
        result[ci] = (*dest.mem->request_virt_barray)(destCommon, JPOOL_IMAGE, TRUE,
                                                      static_cast<JDIMENSION>(layouts[ci].Width),
                                                      static_cast<JDIMENSION>(layouts[ci].Height),
                                                      static_cast<JDIMENSION>(comp.v_samp_factor));
    }
    (*dest.mem->realize_virt_arrays)(destCommon);

    // Which output frequencies change sign: the output mirrors its own x where the source x
    // (untransposed) or the source y (transposed) was mirrored.
    const bool negColumns = plan.Transposed ? plan.MirrorY : plan.MirrorX;
    const bool negRows = plan.Transposed ? plan.MirrorX : plan.MirrorY;
    // Source pixels to the component's blocks; exact for multiples of the plan's unit.
    const int32_t pixelsPerBlockX = source.max_h_samp_factor * DCTSIZE;
    const int32_t pixelsPerBlockY = source.max_v_samp_factor * DCTSIZE;

    for (int ci = 0; ci < components; ++ci) {
        const jpeg_component_info& comp = source.comp_info[ci];
        const auto blocksX = [&](int32_t pixels) { return pixels * comp.h_samp_factor / pixelsPerBlockX; };
        const auto blocksY = [&](int32_t pixels) { return pixels * comp.v_samp_factor / pixelsPerBlockY; };
        const int32_t srcPaddedW = RoundUp(static_cast<int32_t>(comp.width_in_blocks), comp.h_samp_factor);
        const int32_t srcPaddedH = RoundUp(static_cast<int32_t>(comp.height_in_blocks), comp.v_samp_factor);
        // Blocks of the region used; in a trimmed direction exactly its whole units.
        const int32_t usedW = plan.MirrorX && plan.SourceWidth % plan.UnitWidth == 0
                                  ? blocksX(plan.SourceWidth)
                                  : static_cast<int32_t>(comp.width_in_blocks);
        const int32_t usedH = plan.MirrorY && plan.SourceHeight % plan.UnitHeight == 0
                                  ? blocksY(plan.SourceHeight)
                                  : static_cast<int32_t>(comp.height_in_blocks);
        const int32_t offsetX = blocksX(plan.SourceX);
        const int32_t offsetY = blocksY(plan.SourceY);
        const TLayout& out = layouts[ci];
        for (int32_t by = 0; by < out.Height; ++by) {
            JBLOCKROW row = (*dest.mem->access_virt_barray)(destCommon, result[ci], static_cast<JDIMENSION>(by), 1, TRUE)[0];
            for (int32_t bx = 0; bx < out.Width; ++bx) {
                // The block of the region at output position (bx, by) before mirroring.
                int32_t ux = plan.Transposed ? by : bx;
                int32_t uy = plan.Transposed ? bx : by;
                if (plan.MirrorX) ux = usedW - 1 - ux;
                if (plan.MirrorY) uy = usedH - 1 - uy;
                const int32_t sx = ux + offsetX, sy = uy + offsetY;
                if (ux < 0 || uy < 0 || sx >= srcPaddedW || sy >= srcPaddedH) {
                    std::fill(row[bx], row[bx] + DCTSIZE2, JCOEF{0});
                    continue;
                }
                JBLOCKROW sourceRow = (*source.mem->access_virt_barray)(sourceCommon, sourceCoefs[ci],
                                                                        static_cast<JDIMENSION>(sy), 1, FALSE)[0];
                MoveBlock(sourceRow[sx], row[bx], plan.Transposed, negColumns, negRows);
            }
        }
    }
    return result;
}
