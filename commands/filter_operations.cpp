// What each filter of the Filters/Effects dialog does to the working picture: one table from
// filter id to its operation, each reading the sliders, the colour and the option lists of
// its page. Sizes in pixels are multiplied by the scale so that the fitted preview looks like
// the full result; combo boxes with nothing chosen yet act as their first item.
#include <algorithm>
#include <array>
#include <filesystem>

#include "commands/filter_pipeline.h"
#include "editing/brush_masks.h"
#include "editing/current_gradient.h"
#include "editing/document.h"
#include "editing/editor_helpers.h"
#include "editing/retouch_mixers.h"
#include "effects/bitmap_editor.h"
#include "effects/mypix.h"
#include "effects/photo_filters.h"
#include "imaging/imvora_proc.h"
#include "imaging/resample.h"
#include "platform/arith.h"
#include "platform/ui.h"
#include "platform/vcl_bitmap.h"

namespace {

using TFilterRoutine = void (*)(TFilterContext&);

// A combo box index: nothing chosen yet (-1) counts as the first item.
int32_t Item(int32_t index) { return std::max(0, index); }

// A size in pixels of the full picture at the working picture's scale.
int32_t Scaled(int32_t pixels, double s) {
    // The product is taken in long double and held to half the int32 range, so the sum or
    // difference of two scaled sizes still fits in int32. At scale 0.3, 10 pixels become 3.
    return ClampedRound(static_cast<long double>(pixels) * s, INT32_MIN / 2, INT32_MAX / 2);
}

// Expands to four separate arguments, so the argument c is evaluated four times: pass a plain
// variable. It is undefined again after the last filter.
#define ZT_RECT(c) (c).Rect.Left, (c).Rect.Top, (c).Rect.Right, (c).Rect.Bottom

// The first slider is doubled on its way in (30 is passed as 60), the second goes through
// unchanged.
void Sharpen(TFilterContext& c) { c.Pix.SharpenAdaptive(c.Picture, ZT_RECT(c), 2 * c.Settings.S1, c.Settings.S2); }

void Erosion(TFilterContext& c) { c.Pix.ErosionEffect(2, c.Picture, ZT_RECT(c), c.Settings.S1); }

void Soft(TFilterContext& c) { c.Pix.Soften(c.Picture, ZT_RECT(c), c.Settings.S1); }

void ColorFilter(TFilterContext& c) {
    // "No Preserve", "Preserve lum. 1" (the HLS lightness), "Preserve lum. 2 " (the luma).
    const int32_t keep = Item(c.Settings.PreserveLum);
    // The list order and the routine's numbering are crossed: item 1 passes 2 and item 2 passes 1.
    // Item 0 also passes 1, but with the flag before it false.
    c.Pix.ApplyColorFilter(c.Picture, ZT_RECT(c), c.Settings.Color, c.Settings.S1, Item(c.Settings.ColorBlendMode),
                           keep > 0, keep == 1 ? 2 : 1);
}

void Convolution(TFilterContext& c) {
    Tbitmapeditor editor;
    TConvolutionMatrix kernel{};
    int32_t divisor = 1;
    // One slot more than the 25 grid cells: cells 0 to 24 hold the grid row by row, and slot 25
    // carries the first slider. SetConvolutionKernel needs the whole array before Convolve5x5 can
    // use the kernel and divisor.
    std::array<int32_t, 26> values{};
    std::copy(c.Settings.Grid.begin(), c.Settings.Grid.end(), values.begin());
    values[25] = c.Settings.S1;
    Tbitmapeditor::SetConvolutionKernel(kernel, divisor, values);
    editor.Convolve5x5(&c.Picture, c.Rect, kernel, divisor);
}

// The division is in integers, so the strength moves in steps of ten: 47 passes 4, and anything
// from 0 to 9 passes 0.
void Spray(TFilterContext& c) { c.Pix.Spray(c.Picture, ZT_RECT(c), c.Settings.S1 / 10); }

void Noise(TFilterContext& c) {
    // Stretches the slider by two and a half: 40 becomes 100 and 100 becomes 250.
    const int32_t amount = Round(c.Settings.S1 * 2.5);
    // Only type 1 is the single-tone noise; every other value, an unexpected one included, gives
    // colour noise.
    if (c.Settings.NoiseType == 1)
        c.Pix.AddMonoNoise(c.Picture, ZT_RECT(c), amount);
    else
        c.Pix.AddColorNoise(c.Picture, ZT_RECT(c), amount);
}

// The current texture for the frame and texture filters, at the working picture's scale.
void ResampleByScale(TBitmap& texture, double s) {
    // At scale 1 the texture already has the right size, and an empty one has nothing to resample;
    // both are left as they are.
    if (s == 1 || texture.Width() < 1 || texture.Height() < 1) return;
    // Each side keeps at least one pixel: a texture 3 pixels wide at scale 0.1 would round to 0
    // and leave nothing to tile.
    const int32_t w = std::max(1, Scaled(texture.Width(), s)), h = std::max(1, Scaled(texture.Height(), s));
    TImvoraProc proc;
    // The processor works on the caller's bitmap, which it only borrows: it is attached for the
    // resampling and detached again before the processor goes out of scope.
    proc.SetAttachedBitmap(&texture);
    proc.Resample(w, h, rfLanczos3);
    proc.SetAttachedBitmap(nullptr);
}

// Frame and Frame 3D: the bands along the four edges in the colour, mixed with the texture
// tiled over the rectangle.
void Frame(TFilterContext& c, bool relief) {
    const int32_t W = c.Picture.Width(), H = c.Picture.Height();
    // As large as the whole picture although only the rectangle is tiled, so a pixel has the same
    // coordinates in the pattern and in the picture.
    TBitmap pattern;
    pattern.SetPixelFormat(pf24bit);
    pattern.SetSize(W, H);
    TBitmap texture;
    // Both options are passed as false: the frames ignore the inverted and coloured texture
    // settings, which Texture does honour.
    PrepareTextureBitmap(texture, c.Settings.TextureFile, false, false);
    // No usable texture is not an error here, unlike in Texture: a plain 100 × 100 bitmap takes
    // its place so that TilePattern still has something to tile.
    if (texture.Width() < 1 || texture.Height() < 1) {
        texture.SetPixelFormat(pf24bit);
        texture.SetSize(100, 100);
    }
    ResampleByScale(texture, c.Scale);
    c.Pix.TilePattern(pattern, ZT_RECT(c), texture);
    // The first slider is turned round into a share: 25 passes 0.75 and 100 passes 0. Both band
    // sizes follow the scale, the blend mode is capped at 24 before the cast, and the light
    // position counts only for the relief frame.
    c.Pix.DrawFrame(c.Picture, c.Settings.Color, Scaled(c.Settings.S2, c.Scale), Scaled(c.Settings.S3, c.Scale), pattern,
                    1 - c.Settings.S1 / 100.0, static_cast<TBlendMode>(std::min(Item(c.Settings.ColorBlendMode), 24)),
                    relief, relief ? c.Settings.FrameLight : 0);
}
void FlatFrame(TFilterContext& c) { Frame(c, false); }
void Frame3D(TFilterContext& c) { Frame(c, true); }

// The colour laid over the picture from the centre outward, then the contrast about the
// mean luminance.
void Dissolvence(TFilterContext& c) {
    const TRect& r = c.Rect;
    TBitmap layer;
    const int32_t mode = Item(c.Settings.ColorBlendMode);
    // With a blend mode the layer is the picture itself with the colour blended in at 100, so it
    // still shows the picture's detail. Mode 0 needs no picture content, and the layer is simply
    // filled with the colour.
    if (mode >= 1) {
        layer.Assign(c.Picture);
        c.Pix.ApplyColorFilter(layer, ZT_RECT(c), c.Settings.Color, 100, mode, false, 0);
    } else {
        layer.SetPixelFormat(pf24bit);
        layer.SetSize(c.Picture.Width(), c.Picture.Height());
        // Blue comes first because a 24-bit row stores its pixels as blue, green, red.
        const uint8_t rgb[3] = {GetBValue(c.Settings.Color), GetGValue(c.Settings.Color), GetRValue(c.Settings.Color)};
        // The rows are written directly, so the rectangle is cut to the layer's own size first; a
        // coordinate outside it would write past the row.
        for (int32_t y = std::max(0, r.Top); y < std::min(r.Bottom, layer.Height()); ++y) {
            uint8_t* row = layer.ScanLine(y);
            for (int32_t x = std::max(0, r.Left); x < std::min(r.Right, layer.Width()); ++x)
                std::copy(rgb, rgb + 3, row + 3 * x);
        }
    }
    c.Pix.BlendVignette(c.Picture, layer, 0, 0, ZT_RECT(c), c.Settings.S1, c.Settings.S2, TBlendMode::Normal);
    c.Pix.CopyRectClipped(layer, c.Picture, r, {r.Left, r.Top});
    // Measured only after the blend and the copy. Taken at the start, the pivot would describe the
    // unfiltered picture, and the contrast step would also shift the overall brightness.
    const int32_t pivot = c.Pix.MeanLuminance(c.Picture, ZT_RECT(c));
    c.Pix.AdjustContrastAroundMean(TAdjustSpace::RGB, pivot, c.Picture, ZT_RECT(c), c.Settings.S3, THueRange{});
}

// The grey conversion comes second so that it also removes the colour left by the emboss.
void EmbossGray(TFilterContext& c) {
    c.Pix.EmbossOffset(c.Picture, c.Settings.S1, c.Settings.S2, ZT_RECT(c));
    c.Pix.GrayscaleAverage(c.Picture, ZT_RECT(c));
}

// A block of 0 pixels means nothing to the routine; the smallest block, 1, leaves the picture.
void Mosaic(TFilterContext& c) { c.Pix.Mosaic(c.Picture, std::max(1, Scaled(c.Settings.S1, c.Scale)), ZT_RECT(c)); }

// The second slider is a size and follows the scale without rounding, but never drops below 1.0,
// so 0 acts as 1. The first slider is passed unscaled. Plasma ends with this same step, so a
// change here changes both filters.
void Glass(TFilterContext& c) {
    c.Pix.GlassDisplace(c.Picture, ZT_RECT(c), std::max(c.Settings.S2 * c.Scale, 1.0), c.Settings.S1);
}

void Tiles(TFilterContext& c) {
    // Every seven slider steps add one tile, starting from one: 0 gives 1 and 20 gives 3. The
    // added 1 also keeps the division by n below from meeting zero at the slider's low end.
    const int32_t n = c.Settings.S1 / 7 + 1;
    const int64_t sides = static_cast<int64_t>(c.Picture.Width()) + c.Picture.Height();
    // The gap is a share of the picture's own width plus height, so it shrinks with a fitted
    // preview without using the scale. For 800 × 600, a slider of 10 and 3 tiles, 1400 * 10 / 400
    // / 3 is 11.67, rounded to 12. The sum is 64-bit so that large sides cannot overflow.
    const int32_t gap = Round(static_cast<long double>(sides) * c.Settings.S2 / 400 / n);
    c.Pix.Tiles(c.Picture, n, gap, c.Settings.PopArtFx);
}

void ThresholdRed(TFilterContext& c) { c.Pix.ThresholdRed(c.Picture, c.Settings.S1, c.Settings.S2, ZT_RECT(c)); }
void ThresholdGreen(TFilterContext& c) { c.Pix.ThresholdGreen(c.Picture, c.Settings.S1, c.Settings.S2, ZT_RECT(c)); }
void ThresholdBlue(TFilterContext& c) { c.Pix.ThresholdBlue(c.Picture, c.Settings.S1, c.Settings.S2, ZT_RECT(c)); }

void Buttonize(TFilterContext& c) {
    // Clamped before the cast, so the enum receives a value from 0 to 4 whatever the settings
    // hold. The button is drawn over the whole picture and not just the rectangle.
    const int32_t light = std::clamp(c.Settings.ButtonizeLight, 0, 4);
    c.Pix.Buttonize(c.Picture, 0, 0, c.Picture.Width(), c.Picture.Height(), Scaled(c.Settings.S1, c.Scale),
                    static_cast<TButtonLight>(light), c.Settings.Color);
}

void Ripple(TFilterContext& c) {
    // The slider counts tenths of a pixel at full size: 40 at scale 0.5 gives an amplitude of 2. A
    // negative product is held at 0.
    const int32_t amplitude = ClampedRound(c.Settings.S1 * static_cast<long double>(c.Scale) / 10, 0, INT32_MAX / 2);
    // Type 2 is the random ripple; of the rest, 1 runs increasing and any other value decreasing.
    if (c.Settings.RippleType == 2)
        c.Pix.RippleRandom(c.Picture, ZT_RECT(c), amplitude);
    else
        c.Pix.RippleSawtooth(c.Picture, amplitude, ZT_RECT(c),
                             c.Settings.RippleType == 1 ? TRippleDirection::Increasing : TRippleDirection::Decreasing);
}

// Whole tens of the slider, counted from one: 0 to 9 pass 1 and 55 passes 6.
void SplitLight(TFilterContext& c) { c.Pix.SplitLight(c.Picture, ZT_RECT(c), c.Settings.S1 / 10 + 1, 0.5); }

void Mirror(TFilterContext& c) {
    // The slider is used as a choice of four directions and not as a strength; another value
    // leaves the picture alone. The mirrors take the whole picture and ignore the rectangle.
    switch (c.Settings.S1) {
    case 0: c.Pix.MirrorRightToLeft(c.Picture); break;
    case 1: c.Pix.MirrorLeftToRight(c.Picture); break;
    case 2: c.Pix.MirrorBottomToTop(c.Picture); break;
    case 3: c.Pix.MirrorTopToBottom(c.Picture); break;
    default: break;
    }
}

// The product stays fractional, so a setting of 5 at scale 0.5 blurs with 2.5 instead of a rounded
// value.
void GaussianBlur(TFilterContext& c) { c.Pix.GaussianBlurRect(c.Picture, c.Settings.S1 * c.Scale, ZT_RECT(c)); }

// Texture and Paper Canvas: without a texture file the user is told at every run and the
// picture stays as it is.
void Texture(TFilterContext& c, bool paperCanvas) {
    // With an error code the file check reports failure by returning false instead of throwing, so
    // a folder or an unreachable path ends in the same message as an empty name.
    std::error_code error;
    if (c.Settings.TextureFile.empty() || !std::filesystem::is_regular_file(c.Settings.TextureFile, error)) {
        // Lets the caller tell this run from one that applied a texture; the function returns
        // before any pixel is touched.
        c.Outcome.TextureMissing = true;
        MessageDlg(kNoTextureMessage, mtInformation, {mbOK});
        return;
    }
    TBitmap texture;
    PrepareTextureBitmap(texture, c.Settings.TextureFile, c.Settings.TextureInverted, c.Settings.TextureColored);
    ResampleByScale(texture, c.Scale);
    if (paperCanvas)
        c.Pix.PaperCanvas(c.Picture, texture, c.Settings.S1, ZT_RECT(c), c.Settings.S2, c.Settings.S3);
    else
        c.Pix.BlendTiledTexture(c.Settings.TextureBlendMode, c.Picture, texture, c.Settings.S1, ZT_RECT(c));
}
void ApplyTexture(TFilterContext& c) { Texture(c, false); }
void PaperCanvas(TFilterContext& c) { Texture(c, true); }

void ColoredPrint(TFilterContext& c) { c.Pix.ColoredPrint(c.Picture, ZT_RECT(c), c.Settings.S1); }

// The 3 × 3 ranks: 0 the median, 1 the minimum, 2 the maximum.
constexpr int32_t kMedian = 0, kMinimum = 1, kMaximum = 2;
// Runs the whole list of ranks once per pass, in order: {minimum, maximum} with S1 = 2 runs
// minimum, maximum, minimum, maximum. A slider of 0 leaves the picture as it is.
void RankPasses(TFilterContext& c, std::initializer_list<int32_t> ranks) {
    for (int32_t pass = 0; pass < c.Settings.S1; ++pass)
        for (int32_t rank : ranks) c.Pix.RankFilter3x3(rank, 100, c.Picture, ZT_RECT(c));
}
void Despeckle(TFilterContext& c) { RankPasses(c, {kMedian}); }
void Erode(TFilterContext& c) { RankPasses(c, {kMinimum}); }
void Dilate(TFilterContext& c) { RankPasses(c, {kMaximum}); }
void Close(TFilterContext& c) { RankPasses(c, {kMinimum, kMaximum}); }
void Open(TFilterContext& c) { RankPasses(c, {kMaximum, kMinimum}); }

void PixelShift(TFilterContext& c) {
    c.Pix.BlendWithShiftedCopy(Item(c.Settings.FilterBlendMode), c.Settings.S1, c.Settings.S2, c.Picture, ZT_RECT(c), 0);
}

void Bumping(TFilterContext& c) {
    // The same routine as Pixel Shift with the mode fixed at 100, and with the third slider as a
    // last factor that Pixel Shift leaves at 0: 45 passes 1.5.
    c.Pix.BlendWithShiftedCopy(100, c.Settings.S1, c.Settings.S2, c.Picture, ZT_RECT(c), c.Settings.S3 / 30.0);
}

void Plasma(TFilterContext& c) {
    // The blur uses the third slider and must come first, since Glass then displaces the blurred
    // pixels using the other two. The added 0.2 leaves a slight blur even at 0; a slider of 8
    // gives 1.0 at full size.
    c.Pix.GaussianBlurRect(c.Picture, (c.Settings.S3 / 10.0 + 0.2) * c.Scale, ZT_RECT(c));
    Glass(c);
}

void Trace(TFilterContext& c) {
    // The first slider runs backwards: 3 passes 7, so a higher setting passes a lower number. The
    // second is stretched by 2.5 (40 passes 100) and the third counts from one.
    c.Pix.TraceEdges(c.Picture, ZT_RECT(c), Round(c.Settings.S2 * 2.5), 10 - c.Settings.S1, c.Settings.S3 + 1);
}

void ColorTwisting(TFilterContext& c) { c.Pix.ApplyColorMatrix(c.Picture, ZT_RECT(c), c.Settings.Matrix); }

void Colorize(TFilterContext& c) {
    const int32_t kind = Item(c.Settings.Colorize);
    // Kind 8 has a routine of its own and must be taken out before the cast, which hands the
    // remaining indexes to ColorizeByMode unchanged.
    if (kind == 8)  // "Colorize 4 colors"
        c.Pix.ColorizeFourTones(c.Picture, ZT_RECT(c), c.Settings.Color);
    else
        c.Pix.ColorizeByMode(static_cast<TColorizeKind>(kind), 100, c.Picture, ZT_RECT(c), c.Settings.Color);
}

void OilPaint1(TFilterContext& c) {
    RankPasses(c, {kMedian});
    // Two sharpening passes with fixed strengths follow the medians; they run even when the slider
    // is 0 and no median was made.
    for (int32_t i = 0; i < 2; ++i) c.Pix.SharpenAdaptive(c.Picture, ZT_RECT(c), 100, 40);
}

void OilPaint2(TFilterContext& c) {
    // Written out rather than sent through RankPasses because it uses the other rank routine,
    // PixelRankFilter3x3. Each pass takes the maximum first and then the minimum.
    for (int32_t pass = 0; pass < c.Settings.S1; ++pass) {
        c.Pix.PixelRankFilter3x3(kMaximum, c.Picture, ZT_RECT(c));
        c.Pix.PixelRankFilter3x3(kMinimum, c.Picture, ZT_RECT(c));
    }
    for (int32_t i = 0; i < 2; ++i) c.Pix.SharpenAdaptive(c.Picture, ZT_RECT(c), 80, 20);
}

// The gradient fill: the sliders set the current gradient's angle (linear, degrees) or
// centre (circular, percent), then the gradient laid over the gradient box is painted over R.
void GradientFill(TFilterContext& c) {
    // These are shared globals, so the value set here stays in force after the run. Only the one
    // that suits the gradient type is replaced: 90 degrees stores half of pi as the angle, while a
    // circular gradient leaves the angle alone.
    if (GradientType == Tgradienttype::gtlinear)
        GradientAngle = c.Settings.S1 / 180.0 * 3.14159265358979323846;
    else
        GradientCenter = TPoint{c.Settings.S1, c.Settings.S2};
    // The box fixes where the gradient starts and ends, while the rectangle limits what is
    // painted. In the 100 % view the rectangle is just the visible part, so taking the box from
    // the work area keeps the gradient in place while the user scrolls. Without a job the
    // rectangle serves as both.
    TRect box = c.Rect;
    if (c.Job) {
        const TMaskArray* mask = c.Job->Selection ? c.Job->Selection->Mask : nullptr;
        box = GradientBox(c.Job->WorkArea, mask, c.Job->LayerX, c.Job->LayerY, c.Scale, c.Picture.Width(),
                          c.Picture.Height());
    }
    c.Pix.FillMultiGradient(c.Picture, box, c.Rect, CurrentGradient, GradientCenter, GradientAngle, GradientBlendMode,
                            TGradientInterpolation::Straight, GradientType);
}

// Colorize by Gradient: the picture's tones mapped through the current gradient's ramp;
// the intensity is the share of the mapped colour.
void GradientMap(TFilterContext& c) {
    // The ramp is a flat run of blue, green, red bytes, so tone i starts at 3 * i: tone 200 is
    // read from 600, 601 and 602. It must therefore hold at least 768 bytes.
    std::array<TBGRTriple, 256> table{};
    for (size_t i = 0; i < table.size(); ++i) {
        table[i].rgbtBlue = GradientRamp[3 * i];
        table[i].rgbtGreen = GradientRamp[3 * i + 1];
        table[i].rgbtRed = GradientRamp[3 * i + 2];
    }
    // The routine is given the complement of the intensity: a slider of 70 passes 30.
    c.Pix.ApplyGradientMap(c.Picture, GradientBlendMode, 100 - c.Settings.S1, ZT_RECT(c), table);
}

void BoostColors(TFilterContext& c) {
    c.Pix.BoostColors(static_cast<TBlendMode>(std::min(Item(c.Settings.FilterBlendMode), 24)), c.Picture,
                      c.Settings.S2 / 100.0, ZT_RECT(c), c.Settings.S1);
}

// Filter SIM: "Custom" (or nothing chosen) lays the colour box's colour; a stored filter
// lays its own colour and reports it with its texts to the page.
void PhotoFilter(TFilterContext& c) {
    const int32_t item = Item(c.Settings.FilterSim);
    std::string note, name, colorName;
    TColor color = c.Settings.Color;
    if (item == 0) {
        c.Pix.ApplyPhotoFilter(note, name, colorName, color, c.Picture, ZT_RECT(c), c.Settings.S1, true,
                               c.Settings.Color, 0);
    } else if (item - 1 < kPhotoFilterCount) {
        // Item 0 is "Custom", so list item k stands for stored filter k - 1. An item beyond the
        // stored filters lays no colour and reports nothing, but the black and white step below
        // still runs.
        c.Pix.ApplyPhotoFilter(note, name, colorName, color, c.Picture, ZT_RECT(c), c.Settings.S1, false, 0, item - 1);
        c.Outcome.PhotoFilterChosen = true;
        c.Outcome.PhotoFilterColor = color;
        c.Outcome.PhotoFilterName = name;
        c.Outcome.PhotoFilterColorName = colorName;
        c.Outcome.PhotoFilterNote = note;
    }
    // Comes after the colour filter, so the filter's colour shifts the grey tones instead of
    // remaining visible as a tint.
    if (c.Settings.BlackWhite) c.Pix.GrayscaleWeighted(c.Picture, ZT_RECT(c), 0.3, 0.6);
}

void SepiaStudio(TFilterContext& c) {
    c.Pix.SepiaStudio(Item(c.Settings.Sepia), c.Settings.S1, c.Settings.S2, c.Settings.S3, c.Picture, ZT_RECT(c));
}

// The kind is a template argument so that each variant becomes a plain function without extra
// parameters, which is what the table of routines can hold.
template <int32_t Kind>
void InvertChannels(TFilterContext& c) {
    c.Pix.InvertChannels(Kind, c.Picture, ZT_RECT(c));
}

void SepiaClassic(TFilterContext& c) { c.Pix.SepiaClassic(c.Picture, ZT_RECT(c)); }

template <int32_t Kind>
void Enhance(TFilterContext& c) {
    c.Pix.EnhanceBySelfBlend(Kind, c.Settings.S1, c.Picture, ZT_RECT(c));
}

void UnsharpMask(TFilterContext& c) {
    Tbitmapeditor editor;
    TbeUnsharpParams params;
    // Radius and amount come from their own fractional fields, and only the threshold from a
    // slider. The radius is a size and follows the scale: 1.55 at 0.5 becomes 0.775.
    params.Radius = c.Settings.Radius * c.Scale;
    params.Amount = static_cast<float>(c.Settings.Amount);
    params.Threshold = c.Settings.S3;
    editor.UnsharpMask(&c.Picture, c.Rect, params);
}

void NegativeVariations(TFilterContext& c) {
    Tbitmapeditor editor;
    editor.NegativeVariation(&c.Picture, c.Rect, c.Settings.Color, 255, static_cast<TBeBlendMode>(0));
}

#undef ZT_RECT

// Index = filter id. Empty rows: ids without a filter.
constexpr std::array<TFilterRoutine, kFilterCount> kOperations = {
    Sharpen,             // 0
    nullptr,             // 1
    Erosion,             // 2
    Soft,                // 3
    ColorFilter,         // 4
    GradientFill,        // 5
    Convolution,         // 6
    Spray,               // 7
    Noise,               // 8
    FlatFrame,           // 9
    Dissolvence,         // 10
    EmbossGray,          // 11
    Mosaic,              // 12
    Glass,               // 13
    Tiles,               // 14
    ThresholdRed,        // 15
    ThresholdGreen,      // 16
    ThresholdBlue,       // 17
    Buttonize,           // 18
    Ripple,              // 19
    SplitLight,          // 20
    Mirror,              // 21
    GaussianBlur,        // 22
    nullptr,             // 23
    ApplyTexture,        // 24
    PaperCanvas,         // 25
    ColoredPrint,        // 26
    Despeckle,           // 27
    Erode,               // 28
    Dilate,              // 29
    Close,               // 30
    Open,                // 31
    PixelShift,          // 32
    Bumping,             // 33
    Plasma,              // 34
    Trace,               // 35
    ColorTwisting,       // 36
    Colorize,            // 37
    nullptr,             // 38
    nullptr,             // 39
    OilPaint1,           // 40
    OilPaint2,           // 41
    BoostColors,         // 42
    GradientMap,         // 43
    Frame3D,             // 44
    PhotoFilter,         // 45
    nullptr,             // 46
    SepiaStudio,         // 47
    InvertChannels<1>,   // 48
    InvertChannels<2>,   // 49
    InvertChannels<3>,   // 50
    InvertChannels<4>,   // 51
    InvertChannels<5>,   // 52
    InvertChannels<6>,   // 53
    SepiaClassic,        // 54
    Enhance<0>,          // 55
    Enhance<1>,          // 56
    Enhance<2>,          // 57
    nullptr,             // 58
    Enhance<3>,          // 59
    nullptr,             // 60
    UnsharpMask,         // 61
    nullptr,             // 62
    NegativeVariations,  // 63
};

}  // namespace

TRect GradientBox(const TRect& workArea, const TMaskArray* selection, int32_t layerX, int32_t layerY, double s,
                  int32_t W, int32_t H) {
    TRect box = workArea;
    if (selection) {
        // Leaves its answer in the shared MaskBounds variables, so they must be read before
        // anything else computes bounds.
        ComputeMaskBounds(*selection, false);
        if (MaskBoundsMinX <= MaskBoundsMaxX && MaskBoundsMinY <= MaskBoundsMaxY)
            box = TRect{MaskBoundsMinX, MaskBoundsMinY, MaskBoundsRight, MaskBoundsBottom};
    }
    // The offset is taken off before scaling: a left edge of 100 with a layer at 20 and scale 0.5
    // lands on 40. A box wholly outside the picture comes back with its right below its left (or
    // bottom below top), and this is not corrected.
    box.Left = std::max(0, Scaled(box.Left - layerX, s));
    box.Top = std::max(0, Scaled(box.Top - layerY, s));
    box.Right = std::min(W, Scaled(box.Right - layerX, s));
    box.Bottom = std::min(H, Scaled(box.Bottom - layerY, s));
    return box;
}

TFilterOperation FindFilterOperation(int32_t id) {
    // Checked before the cast to size_t, where a negative id would turn into a huge index. Callers
    // test the returned function for being empty before they call it.
    if (id < 0 || id >= kFilterCount) return {};
    const TFilterRoutine routine = kOperations[static_cast<size_t>(id)];
    if (!routine) return {};
    return routine;
}
