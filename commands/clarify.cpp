/*
 * Strengthens local contrast by editing a full-size copy of the picture and merging it back
 * through a mask built from the midtones of one rectangle. The copy serves twice: first cropped as
 * the mask's source, then refilled with the whole picture for the three edits, so Bitmap itself
 * changes only in the final merge.
 */
#include "commands/clarify.h"

#include <cmath>

#include "effects/be_mask.h"
#include "effects/bitmap_editor.h"
#include "effects/pixel_access.h"
#include "platform/arith.h"
#include "platform/vcl_bitmap.h"

void ApplyClarify(TBitmap* Bitmap, const TRect& Rect, int32_t Amount) {
    if (!Bitmap || Bitmap->Width() < 1 || Bitmap->Height() < 1) return;
    uint8_t pixelClass;
    ClassifyPixelFormat(pixelClass, Bitmap);
    if (pixelClass == 4) return;
    const int32_t w = Bitmap->Width(), h = Bitmap->Height();
    const int32_t maskRadius = ClarifyMaskRadius(w, h);
    const double blurRadius = ClarifyBlurRadius(w, h);
    int32_t L, T, R, B;
    ClipRectToBitmap(L, T, R, B, Rect, w, h);
    if (L > R || T > B) return;
    TBitmap copy;
    CopyBitmapRect(copy, *Bitmap, Rect);
    if (copy.PixelFormat() != pf24bit) ConvertPixelFormat(copy, pf24bit);
    TBEMask mask;
    mask.BuildMidtonesMask(&copy, maskRadius, TBeMaskInvert::Yes, TBeMaskReduced::No);
    // The mask was built from the crop, so it is shifted to the rectangle's clipped corner in the
    // picture.
    mask.SetLeft(L);
    mask.SetTop(T);
    copy.Assign(*Bitmap);
    Tbitmapeditor editor;
    const TRect whole{0, 0, w, h};
    editor.AdjustContrast(&copy, whole, Round(Amount * 0.39), TbeToneTarget::AllChannels);
    editor.AdjustHueSaturationLightness(&copy, whole, 0, -std::fabs(Amount / 255.0 / 3.2), 0);
    editor.UnsharpMask(&copy, TRect{1, 1, w - 2, h - 2}, {.Radius = blurRadius, .Amount = 2.5f, .Threshold = 8});
    mask.MergeThroughMask(Bitmap, &copy, TStrength255(255), TBeBlendMode::Replace, TBeMergeSource::SamePosition);
}
