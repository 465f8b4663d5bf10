// Every built-in batch command's engine calls, against recorders put in the engines' place:
// which operation each command calls, with which arguments (enumerations as their numbers,
// rectangles as left, top, right, bottom) and in which order.
#include "batch/batch_commands.h"
#include "batch/batch_engines.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "coordinates_picture.h"
#include "effects/be_mask.h"
#include "effects/bitmap_editor.h"
#include "effects/blend_modes.h"
#include "imaging/ie_bitmap.h"
#include "imaging/resample.h"
#include "io/editor/picture_saver.h"
#include "io/imvora_io.h"
#include "io/io_params.h"
#include "platform/vcl_bitmap.h"

namespace {

// Compares three bytes per pixel, row by row, so padding at the end of a row plays no part. The
// const_casts are there to call ScanLine on const bitmaps; the rows are just read.
bool SamePixels(const TBitmap& a, const TBitmap& b) {
    // Has to come before the loop, which walks both bitmaps by the width and height of a and would
    // read outside a smaller b.
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat()) return false;
    for (int32_t y = 0; y < a.Height(); ++y)
        if (std::memcmp(const_cast<TBitmap&>(a).ScanLine(y), const_cast<TBitmap&>(b).ScanLine(y),
                        static_cast<size_t>(a.Width()) * 3) != 0)
            return false;
    return true;
}

// The Text overloads turn one argument into the form the expected calls use. Add picks among them
// by argument type, so an argument of a new type needs its own overload here.
std::string Text(int32_t v) { return std::to_string(v); }
std::string Text(bool v) { return v ? "1" : "0"; }
std::string Text(double v) {
    char buffer[32];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
}
// Kept apart from the double overload because the shortest text depends on the type. The float
// 0.2f gives "0.2" here, but widened to double it would give "0.20000000298023224" and miss the
// expected call.
std::string Text(float v) {
    char buffer[32];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
}
std::string Text(const std::string& v) { return v; }
// Without this overload a string literal would pick Text(bool), since a pointer converts to bool
// before it converts to std::string, and "none" would be logged as "1".
std::string Text(const char* v) { return v; }
std::string Text(const TRect& r) {
    return Text(r.Left) + "," + Text(r.Top) + "," + Text(r.Right) + "," + Text(r.Bottom);
}
// Scoped enumerations do not convert to int by themselves, so the cast makes the number. The
// constraint keeps this template away from types that are not enumerations.
template <class Enum>
    requires std::is_enum_v<Enum>
std::string Text(Enum v) {
    return Text(static_cast<int32_t>(v));
}
// Brackets keep the four amounts together as one argument, as in "[0,12,0,0]", where bare commas
// would blend with the arguments around them.
std::string Text(const TbeChannelAmounts& a) {
    return "[" + Text(a[0]) + "," + Text(a[1]) + "," + Text(a[2]) + "," + Text(a[3]) + "]";
}

// The calls made while one command runs, with the bitmaps named by what they are: "picture"
// (the one the command was given), "copy" (another bitmap holding the picture as it came in),
// "other" (any other bitmap).
struct TCallLog {
    // Matched by address, so the command's own bitmap keeps its name whatever its pixels or size
    // become.
    TBitmap* Picture = nullptr;
    // Has to be filled before the command runs, as Name compares unknown bitmaps with it to tell
    // "copy" from "other".
    TBitmap Original;
    // Keyed by address and shared by bitmaps and masks. A name is fixed at the first sighting and
    // kept, so later calls show that the same object was passed on even if its contents have
    // changed since.
    std::map<const void*, std::string> Names;
    std::vector<std::string> Calls;
    // Handed back by the DetectSkewAngle recorder, so a case decides what angle the command sees.
    double Skew = 0;
    int32_t Colours = 0;
    // The last number given to a mask. Name raises it before use, so the first mask is "mask1".
    int32_t Masks = 0;

    // Tries null, then the picture's address, then known names, and compares pixels last. The
    // picture test must precede the comparison: an untouched picture equals Original and would
    // otherwise be called "copy".
    std::string Name(const TBitmap* b) {
        if (!b) return "none";
        if (b == Picture) return "picture";
        const auto found = Names.find(b);
        if (found != Names.end()) return found->second;
        return Names[b] = SamePixels(*b, Original) ? "copy" : "other";
    }
    // Masks are numbered in the order they are first seen. That is enough to show that the mask
    // built by BuildContoursMask is the one given to MergeThroughMask.
    std::string Name(const TBEMask& mask) {
        const auto found = Names.find(&mask);
        if (found != Names.end()) return found->second;
        return Names[&mask] = "mask" + Text(++Masks);
    }
    // Builds one line such as "CropToRect(picture,25,20,75,60)". The fold over the comma operator
    // handles the arguments from left to right, and first leaves the comma out before the first of
    // them.
    template <class... A>
    void Add(const char* operation, const A&... args) {
        std::string call = std::string(operation) + "(";
        bool first = true;
        ((call += (first ? "" : ",") + Text(args), first = false), ...);
        Calls.push_back(call + ")");
    }
};

// Every engine records its call into log; the few that give a result give the log's.
TBatchEngines Recorders(TCallLog& log) {
    // The lambdas hold log by reference, so it must outlive the table and the time the table is
    // installed. The recorders leave pixel values alone; just Resample and AddSoftShadow change a
    // size, so that the command's next steps meet the dimensions they asked for.
    TBatchEngines e;
    e.StretchChannelTable = [&](TBitmap& b, int32_t l, int32_t t, int32_t r, int32_t bt, int32_t lo, int32_t hi,
                                int32_t channel, int32_t reserved) {
        log.Add("StretchChannelTable", log.Name(&b), l, t, r, bt, lo, hi, channel, reserved);
    };
    e.StretchChannels = [&](TBitmap& b, int32_t l, int32_t t, int32_t r, int32_t bt, int32_t rl, int32_t rh, int32_t gl,
                            int32_t gh, int32_t bl, int32_t bh) {
        log.Add("StretchChannels", log.Name(&b), l, t, r, bt, rl, rh, gl, gh, bl, bh);
    };
    e.AutoLevelsPerChannel = [&](TBitmap& b, int32_t l, int32_t t, int32_t r, int32_t bt, int32_t percent,
                                 bool useSample, const TBitmap* sample) {
        // A null sample is logged as "none", which is what the row for slot 2 expects.
        log.Add("AutoLevelsPerChannel", log.Name(&b), l, t, r, bt, percent, useSample, log.Name(sample));
    };
    e.BlendBitmapAt = [&](TBlendMode mode, const TBitmap& src, TBitmap& dest, int32_t x, int32_t y, int32_t amount) {
        log.Add("BlendBitmapAt", mode, log.Name(&src), log.Name(&dest), x, y, amount);
    };
    e.Rotate = [&](TBitmap& b, bool enlarge, double angle, int32_t cx, int32_t cy) {
        log.Add("Rotate", log.Name(&b), enlarge, angle, cx, cy);
    };
    e.RemoveNoise = [&](TBitmap& b, int32_t l, int32_t t, int32_t r, int32_t bt, int32_t kind) {
        log.Add("RemoveNoise", log.Name(&b), l, t, r, bt, kind);
    };
    e.CropToRect = [&](TBitmap& b, int32_t l, int32_t t, int32_t r, int32_t bt) {
        log.Add("CropToRect", log.Name(&b), l, t, r, bt);
    };
    e.BlendByColorMask = [&](TBlendMode mode, const TBitmap& src, TBitmap& dest, const TRect& rect, int32_t x,
                             int32_t y, int32_t reserved, float selectivity, double hue, double saturation) {
        // rect goes in as one argument but is written as four numbers, so "0,0,48,32,0,0" in an
        // expected call is the rectangle followed by x and y.
        log.Add("BlendByColorMask", mode, log.Name(&src), log.Name(&dest), rect, x, y, reserved, selectivity, hue,
                saturation);
    };
    e.ApplyChannelGamma = [&](TBitmap& b, int32_t l, int32_t t, int32_t r, int32_t bt, double divisor, double red,
                              double green, double blue) {
        log.Add("ApplyChannelGamma", log.Name(&b), l, t, r, bt, divisor, red, green, blue);
    };
    e.RemoveChromaNoise = [&](TBitmap& b, int32_t l, int32_t t, int32_t r, int32_t bt) {
        log.Add("RemoveChromaNoise", log.Name(&b), l, t, r, bt);
    };
    e.SmartFlash = [&](TBitmap* b, const TRect& rect, int32_t flash, int32_t lift, int32_t radius,
                       TbeChannelTableMode mode, int32_t reserved, TBeMaskReduced reduced) {
        log.Add("SmartFlash", log.Name(b), rect, flash, lift, radius, mode, reserved, reduced);
    };
    e.ReduceHighlights = [&](TBitmap* b, const TRect& rect, int32_t amount, int32_t radius, TbeChannelTableMode mode,
                             int32_t reserved, TBeMaskReduced reduced) {
        log.Add("ReduceHighlights", log.Name(b), rect, amount, radius, mode, reserved, reduced);
    };
    e.QuickFix = [&](TBitmap* b, const TRect& rect, bool progress) { log.Add("QuickFix", log.Name(b), rect, progress); };
    e.AutoSharpen = [&](TBitmap* b) { log.Add("AutoSharpen", log.Name(b)); };
    e.RemoveRgbNoise = [&](int32_t amount, TBitmap* b, const TRect& rect) {
        log.Add("RemoveRgbNoise", amount, log.Name(b), rect);
    };
    e.ApplyChannelToneShift = [&](TBitmap* b, const TRect& rect, const TbeChannelAmounts& amounts,
                                  TbeToneShiftMode mode) { log.Add("ApplyChannelToneShift", log.Name(b), rect, amounts, mode); };
    e.SmartContrast = [&](TBitmap* b, const TRect& rect, int32_t amount) {
        log.Add("SmartContrast", log.Name(b), rect, amount);
    };
    e.SmartDecontrast = [&](TBitmap* b, const TRect& rect, int32_t amount) {
        log.Add("SmartDecontrast", log.Name(b), rect, amount);
    };
    e.SmartExposure = [&](TBitmap* b, const TRect& rect, int32_t amount, int32_t reserved) {
        log.Add("SmartExposure", log.Name(b), rect, amount, reserved);
    };
    e.CompressMidtones = [&](TBitmap* b, const TRect& rect, int32_t amount, int32_t radius, TBeMaskReduced reduced) {
        log.Add("CompressMidtones", log.Name(b), rect, amount, radius, reduced);
    };
    e.ExpandDynamicRange = [&](TBitmap* b, const TRect& rect, const TbeDynamicRangeAmounts& a, TbeRangeStrength weights,
                               TbeStretchFirst stretchFirst, const TbeHistogram* histogram, int32_t radius) {
        // The amounts are written out field by field. Of the histogram just its presence is
        // logged, not its contents.
        log.Add("ExpandDynamicRange", log.Name(b), rect, a.Strength, a.FlashStrength, a.ReduceStrength, a.Exposure,
                weights, stretchFirst, histogram ? "histogram" : "none", radius);
    };
    e.ComputeDecontrastAmount = [&](const TBitmap* b, const TRect& rect) {
        log.Add("ComputeDecontrastAmount", log.Name(b), rect);
        // A fixed result that must turn up again as the amount of DecontrastNegativeOverlay in the
        // row for slot 38, which proves that the command passes the computed value on.
        return 37;
    };
    e.DecontrastNegativeOverlay = [&](TBitmap* b, const TRect& rect, int32_t amount, bool useMask) {
        log.Add("DecontrastNegativeOverlay", log.Name(b), rect, amount, useMask);
    };
    e.BuildContoursMask = [&](TBEMask& mask, const TBitmap* b, uint8_t mode) {
        log.Add("BuildContoursMask", log.Name(mask), log.Name(b), static_cast<int32_t>(mode));
    };
    e.MergeThroughMask = [&](const TBEMask& mask, TBitmap* dest, const TBitmap* source, TStrength255 strength,
                             TBeBlendMode mode, TBeMergeSource relative) {
        // The strength is a wrapper type without a Text overload, so its number is taken out
        // first.
        log.Add("MergeThroughMask", log.Name(mask), log.Name(dest), log.Name(source),
                static_cast<int32_t>(strength.Value), mode, relative);
    };
    e.ApplyClarify = [&](TBitmap* b, const TRect& rect, int32_t amount) {
        log.Add("ApplyClarify", log.Name(b), rect, amount);
    };
    e.WhiteBalance_GrayWorld = [&](TBitmap& b) { log.Add("WhiteBalance_GrayWorld", log.Name(&b)); };
    e.WhiteBalance_AutoWhite = [&](TBitmap& b) { log.Add("WhiteBalance_AutoWhite", log.Name(&b)); };
    e.HistAutoEqualize = [&](TBitmap& b) { log.Add("HistAutoEqualize", log.Name(&b)); };
    e.Resample = [&](TBitmap& b, int32_t w, int32_t h, TResampleFilter filter) {
        log.Add("Resample", log.Name(&b), w, h, filter);
        // Gives the bitmap the requested size without touching the resampling engine. The call is
        // logged first, under the name the bitmap had when it was passed in.
        b.SetSize(w, h);
    };
    e.CountImageColors = [&](TBitmap& b) {
        log.Add("CountImageColors", log.Name(&b));
        // The rows for slot 12 use 257 and 256 to sit on both sides of the limit: the PNG is saved
        // with depth 24 in the first and 8 in the second.
        return log.Colours;
    };
    e.DetectSkewAngle = [&](TBitmap& b, int32_t width, int32_t range, bool edges, double precision) {
        log.Add("DetectSkewAngle", log.Name(&b), width, range, edges, precision);
        // With -2.5 the command goes on to RotateByAngle with that angle; with 0 the row expects
        // the detection alone and no rotation.
        return log.Skew;
    };
    e.RotateByAngle = [&](TBitmap& b, double angle, bool antiAlias, uint8_t quality, TColor background) {
        // The colour is printed as a signed number, hence the -1 at the end of the expected call.
        log.Add("RotateByAngle", log.Name(&b), angle, antiAlias, static_cast<int32_t>(quality),
                static_cast<int32_t>(background));
    };
    // The canvas grows by the offsets, as the engine's adapted size does.
    e.AddSoftShadow = [&](TIEBitmap& picture, double radius, int32_t x, int32_t y, bool grow, TColor colour,
                          int32_t intensity) {
        // Name takes a TBitmap, not a TIEBitmap, so this picture is identified by its size, taken
        // before it grows.
        log.Add("AddSoftShadow", Text(picture.Width()) + "x" + Text(picture.Height()), radius, x, y, grow,
                static_cast<int32_t>(colour), intensity);
        // abs makes the canvas grow for shadows to the left or top too: 48x32 with offsets -1,-1
        // becomes 49x33. On failure ASSERT_TRUE returns from this lambda, not from the test, so
        // the command would carry on with the failure recorded.
        ASSERT_TRUE(picture.Allocate(picture.Width() + std::abs(x), picture.Height() + std::abs(y), ie24RGB));
    };
    // The destination's first pixel as #RRGGBB shows what it was filled with before.
    e.RenderToTBitmap = [&](TIEBitmap& source, TBitmap* dest, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                            int32_t sx, int32_t sy, int32_t sw, int32_t sh, bool alpha, bool reuse, int32_t transparency,
                            TResampleFilter filter) {
        // The bytes lie in memory as blue, green, red and are printed in reverse. TColor keeps red
        // in its low byte, so a background of 0x336699 must appear as #996633.
        const uint8_t* p = dest->ScanLine(0);
        // Exactly enough for "#", six hex digits and the closing zero.
        char fill[8];
        std::snprintf(fill, sizeof fill, "#%02X%02X%02X", p[2], p[1], p[0]);
        log.Add("RenderToTBitmap", Text(source.Width()) + "x" + Text(source.Height()), log.Name(dest), fill, dx, dy, dw,
                dh, sx, sy, sw, sh, alpha, reuse, transparency, filter);
    };
    e.SavePictureByExtension = [&](TBitmap& b, const std::string& name, int32_t quality, bool progressive,
                                   bool dither, bool transparent, int32_t depth, bool lzw) {
        log.Add("SavePictureByExtension", log.Name(&b), name, quality, progressive, dither, transparent, depth, lzw);
        // The default status counts as success: in the rows for slot 12 the command goes on to the
        // next file after it.
        return TSaveStatus{};
    };
    e.SavePcxToFile = [&](TBitmap& b, const std::string& name) { log.Add("SavePcxToFile", log.Name(&b), name); };
    e.ReadParamsFromFile = [&](TImvoraIO& io, const std::string& name) {
        log.Add("ReadParamsFromFile", name);
        // Marks the source as having EXIF data, so whether CopyExifToSavedJpeg is called depends
        // on the saved file's type: b.jpg gets it, a.png and c.pcx do not.
        io.Params().EXIF_HASEXIF = true;
    };
    e.CopyExifToSavedJpeg = [&](const std::string& name, const TImvoraIO&, const TBitmap& b, const std::string& text) {
        // Quotes make the space at the end of the text visible in the expected call.
        log.Add("CopyExifToSavedJpeg", name, log.Name(&b), "\"" + text + "\"");
        return true;
    };
    e.RenderWatermark = [&](const TBatchparamArray& settings, TBitmap& b) {
        // The count together with the first and last of the 14 settings, indexes 0 and 13, shows
        // that the array arrived whole and in order. The closing 2.0 is logged as "2".
        log.Add("RenderWatermark", Text(static_cast<int32_t>(settings.size())) + " settings",
                BatchParamString(settings, 0), BatchParamString(settings, 13), log.Name(&b));
    };
    return e;
}

// Scope guard for the engine table, which is global to the batch commands. The destructor also
// runs when a command throws, so recorders do not leak into later tests. It puts back the real
// engines, not whatever was installed before.
struct TRecordedEngines {
    explicit TRecordedEngines(TCallLog& log) { SetBatchEngines(Recorders(log)); }
    ~TRecordedEngines() { SetBatchEngines(RealBatchEngines()); }
};

using P = TBatchparamArray;

// One row: a command, the size of its input picture, its parameters, the two results fed to it,
// and the calls it must make.
struct TEngineCallsCase {
    int32_t Slot;
    int32_t Width, Height;
    // Holds arrays of parameters in the order the command expects them; empty for commands run
    // without any.
    TBatchParamsBGRA Params;
    double Skew;      // what the skew detection finds
    int32_t Colours;  // what the colour count finds
    // In call order and compared whole. An empty list, as for slot 3, means that the command must
    // call no engine.
    std::vector<std::string> Calls;
};

// googletest uses this to describe the row in failure messages; without it the struct would be
// shown as raw bytes.
std::ostream& operator<<(std::ostream& out, const TEngineCallsCase& c) {
    return out << "slot " << c.Slot << " (" << BatchCommandNames(c.Slot) << ") on " << c.Width << "x" << c.Height;
}

const P kWatermark = {std::string("<<FileName>>"), std::string("2026"), int32_t{0xFFFFFF}, std::string("DejaVu Serif"),
                      int32_t{30}, int32_t{48}, int32_t{1}, int32_t{0}, int32_t{0}, int32_t{0}, int32_t{1}, int32_t{1},
                      int32_t{8}, 2.0};

// Slots repeat where a limit or a mode matters. For the step, 1549 + 1 gives 1550 div 800 = 1 but
// 1550 div 750 = 2, and 6401 div 800 = 8 is held at 7. Resampling 101x51 to 50 % gives 50.5 and
// 25.5, expected as 50 and 26, so halves go to the even number. A centred 50 % crop of 100x80
// keeps 50x40 from 25,20 to 75,60; margins 1,2,3,4 on 48x32 end at 48 - 3 = 45 and 32 - 4 = 28.
const std::vector<TEngineCallsCase> kCases = {
    // The sample's luminance range 10..200; channels low 1, 2, 3 and high 251, 252, 253 (blue, green, red).
    {0, 48, 32, {}, 0, 0, {"StretchChannelTable(picture,0,0,48,32,10,200,0,0)"}},
    {1, 48, 32, {}, 0, 0, {"StretchChannels(picture,0,0,48,32,3,253,2,252,1,251)"}},
    {2, 48, 32, {}, 0, 0,
     {"AutoLevelsPerChannel(copy,0,0,48,32,100,0,none)", "WhiteBalance_GrayWorld(copy)",
      "BlendBitmapAt(0,copy,picture,0,0,50)"}},
    {3, 48, 32, {}, 0, 0, {}},
    // The step: (width + height) div 800 for the flash, div 750 for the highlights, within 1..7.
    {4, 48, 32, {}, 0, 0, {"SmartFlash(picture,0,0,48,32,0,255,1,0,0,1)"}},
    {5, 1549, 1, {}, 0, 0, {"SmartFlash(picture,0,0,1549,1,0,150,1,0,0,1)"}},
    {5, 1599, 1, {}, 0, 0, {"SmartFlash(picture,0,0,1599,1,0,150,2,0,0,1)"}},
    {6, 6400, 1, {}, 0, 0, {"SmartFlash(picture,0,0,6400,1,0,80,7,0,0,1)"}},
    {7, 1549, 1, {}, 0, 0, {"ReduceHighlights(picture,0,0,1549,1,255,2,0,0,1)"}},
    {8, 1499, 1, {}, 0, 0, {"ReduceHighlights(picture,0,0,1499,1,150,2,0,0,1)"}},
    {8, 2399, 1, {}, 0, 0, {"ReduceHighlights(picture,0,0,2399,1,150,3,0,0,1)"}},
    {9, 6400, 1, {}, 0, 0, {"ReduceHighlights(picture,0,0,6400,1,80,7,0,0,1)"}},
    {10, 47, 31, {}, 0, 0, {"Rotate(picture,0,-1.5707963267948966,23,15)"}},
    {11, 47, 31, {}, 0, 0, {"Rotate(picture,0,1.5707963267948966,23,15)"}},
    // Depth 24 above 256 colours; the source's parameters read after each file, its EXIF data
    // copied into JPEG files only.
    {12, 48, 32, {P{std::string("a.png"), std::string("b.jpg"), std::string("c.pcx")}, P{std::string("src.jpg")}, P{int32_t{90}}},
     0, 257,
     {"CountImageColors(picture)", "SavePictureByExtension(picture,a.png,90,1,1,0,24,1)",
      "ReadParamsFromFile(src.jpg)", "SavePictureByExtension(picture,b.jpg,90,1,1,0,8,1)",
      "ReadParamsFromFile(src.jpg)", "CopyExifToSavedJpeg(b.jpg,picture,\"Zarvo Trelvane v. 6.0.11 \")",
      "SavePcxToFile(picture,c.pcx)", "ReadParamsFromFile(src.jpg)"}},
    {12, 48, 32, {P{std::string("d.PNG")}, P{}, P{int32_t{75}}}, 0, 256,
     {"CountImageColors(picture)", "SavePictureByExtension(picture,d.PNG,75,1,1,0,8,1)"}},
    {13, 48, 32, {}, 0, 0, {"QuickFix(picture,0,0,48,32,0)"}},
    {14, 48, 32, {}, 0, 0, {"AutoSharpen(picture)"}},
    {15, 48, 32, {}, 0, 0, {"RemoveNoise(picture,0,0,48,32,2)"}},
    {16, 48, 32, {}, 0, 0, {"RemoveRgbNoise(127,picture,0,0,48,32)"}},
    {17, 48, 32, {}, 0, 0, {"ApplyClarify(picture,0,0,48,32,60)"}},
    {18, 101, 51, {P{int32_t{0}, int32_t{0}, 50.0}, P{int32_t{0}}}, 0, 0, {"Resample(picture,50,26,5)"}},
    {18, 200, 100, {P{int32_t{64}, int32_t{48}, 100.0}, P{int32_t{3}}}, 0, 0, {"Resample(picture,64,32,5)"}},
    {19, 100, 80, {P{int32_t{0}, int32_t{0}, 50.0, int32_t{0}, int32_t{0}, int32_t{0}, int32_t{0}}, P{int32_t{0}}}, 0, 0,
     {"CropToRect(picture,25,20,75,60)"}},
    {19, 48, 32, {P{int32_t{9}, int32_t{9}, 100.0, int32_t{1}, int32_t{2}, int32_t{3}, int32_t{4}}, P{int32_t{2}}}, 0, 0,
     {"CropToRect(picture,1,2,45,28)"}},
    {20, 48, 32, {kWatermark}, 0, 0, {"RenderWatermark(14 settings,<<FileName>>,2,picture)"}},
    {21, 48, 32, {}, 0, 0, {"QuickFix(picture,0,0,48,32,0)"}},
    {22, 48, 32, {}, 0, 0,
     {"ApplyChannelToneShift(copy,0,0,48,32,[0,12,0,0],3)",
      "BlendByColorMask(0,copy,picture,0,0,48,32,0,0,0,0.25,300,1)"}},
    {23, 48, 32, {}, 0, 0,
     {"ApplyChannelToneShift(copy,0,0,48,32,[-16,0,0,0],3)",
      "BlendByColorMask(0,copy,picture,0,0,48,32,0,0,0,0.2,84,1)"}},
    {24, 48, 32, {}, 0, 0, {"WhiteBalance_AutoWhite(picture)"}},
    {25, 48, 32, {}, 0, 0, {"HistAutoEqualize(copy)", "BlendBitmapAt(6,copy,picture,0,0,80)"}},
    {26, 48, 32, {}, 0, 0, {"ApplyChannelGamma(picture,0,0,48,32,1.6,2.2,2.2,2.2)"}},
    {27, 48, 32, {}, 0, 0, {"ApplyChannelGamma(picture,0,0,48,32,2.2,1.6,1.6,1.6)"}},
    {28, 48, 32, {}, 0, 0,
     {"ApplyChannelToneShift(copy,0,0,48,32,[-2,6,0,0],3)",
      "BlendByColorMask(0,copy,picture,0,0,48,32,0,0,0,0.25,166,1)"}},
    // d = Round((800 + 600) × 3 % / 2) = 21; the background 0x336699 is red 0x99, blue 0x33.
    {29, 800, 600, {P{int32_t{0x336699}}, P{3.0, int32_t{3}}}, 0, 0,
     {"AddSoftShadow(800x600,33.6,21,21,1,0,100)",
      "RenderToTBitmap(821x621,picture,#996633,0,0,800,600,0,0,821,621,1,0,255,10)"}},
    {29, 48, 32, {P{int32_t{0xFFFFFF}}, P{3.0, int32_t{0}}}, 0, 0,
     {"AddSoftShadow(48x32,1.6,-1,-1,1,0,100)", "RenderToTBitmap(49x33,picture,#FFFFFF,0,0,48,32,0,0,49,33,1,0,255,10)"}},
    {29, 48, 32, {P{int32_t{0xFFFFFF}}, P{3.0, int32_t{1}}}, 0, 0,
     {"AddSoftShadow(48x32,1.6,1,-1,1,0,100)", "RenderToTBitmap(49x33,picture,#FFFFFF,0,0,48,32,0,0,49,33,1,0,255,10)"}},
    {29, 48, 32, {P{int32_t{0xFFFFFF}}, P{3.0, int32_t{2}}}, 0, 0,
     {"AddSoftShadow(48x32,1.6,-1,1,1,0,100)", "RenderToTBitmap(49x33,picture,#FFFFFF,0,0,48,32,0,0,49,33,1,0,255,10)"}},
    {29, 48, 32, {P{int32_t{0xFFFFFF}}, P{3.0, int32_t{4}}}, 0, 0,
     {"AddSoftShadow(48x32,1.6,1,1,1,0,100)", "RenderToTBitmap(49x33,picture,#FFFFFF,0,0,48,32,0,0,49,33,1,0,255,10)"}},
    {30, 48, 32, {}, 0, 0, {"SmartContrast(picture,0,0,48,32,255)"}},
    {31, 48, 32, {}, 0, 0, {"SmartDecontrast(picture,0,0,48,32,255)"}},
    {32, 48, 32, {}, 0, 0, {"SmartExposure(picture,0,0,48,32,255,50)"}},
    {33, 48, 32, {}, 0, 0, {"CompressMidtones(picture,0,0,48,32,40,-1,1)"}},
    {34, 48, 32, {}, 0, 0,
     {"BuildContoursMask(mask1,picture,1)", "RemoveNoise(copy,0,0,48,32,2)",
      "MergeThroughMask(mask1,picture,copy,255,0,0)"}},
    {35, 48, 32, {}, 0, 0, {"RemoveChromaNoise(picture,0,0,48,32)"}},
    {36, 48, 32, {}, -2.5, 0, {"DetectSkewAngle(picture,300,15,1,0.1)", "RotateByAngle(picture,-2.5,1,2,-1)"}},
    {36, 48, 32, {}, 0, 0, {"DetectSkewAngle(picture,300,15,1,0.1)"}},
    {37, 48, 32, {}, 0, 0, {"ExpandDynamicRange(picture,0,0,48,32,255,255,255,0,1,1,none,-1)"}},
    {38, 48, 32, {}, 0, 0,
     {"ComputeDecontrastAmount(picture,0,0,48,32)", "DecontrastNegativeOverlay(picture,0,0,48,32,37,1)"}},
};

// Used by TEST_P alone. The plain TESTs below share the suite name but derive from ::testing::Test
// and have no parameter.
class BatchEngineCalls : public ::testing::TestWithParam<TEngineCallsCase> {};

TEST_P(BatchEngineCalls, EachCommandCallsItsEnginesWithItsArgumentsInOrder) {
    const TEngineCallsCase& c = GetParam();
    auto picture = Coordinates(c.Width, c.Height);
    TCallLog log;
    log.Picture = picture.get();
    // Taken before the command runs; a copy made later from a changed picture would then rightly
    // be named "other".
    log.Original.Assign(*picture);
    log.Skew = c.Skew;
    log.Colours = c.Colours;
    TBatchSampleStats sample;
    // All these sample values differ, so a swapped bound or channel changes the logged call.
    sample.LumLow = 10, sample.LumHigh = 200;
    for (int i = 0; i < 3; ++i) {
        // Index 0 is blue and 2 is red. StretchChannels takes red first, so the row for slot 1
        // expects 3,253, then 2,252, then 1,251.
        sample.ChannelLow[i] = static_cast<uint8_t>(i + 1);
        sample.ChannelHigh[i] = static_cast<uint8_t>(251 + i);
    }
    {
        // The inner block ends the recording before the check, so the real engines are back by
        // then.
        TRecordedEngines recorded(log);
        BatchCommandProcs(c.Slot)(sample, *picture, c.Params);
    }
    // Compares the whole list, so a missing, extra or reordered call fails as well as a wrong
    // argument.
    EXPECT_EQ(log.Calls, c.Calls);
}

// Makes each row a test of its own, so one failing command does not hide the others.
INSTANTIATE_TEST_SUITE_P(EverySlot, BatchEngineCalls, ::testing::ValuesIn(kCases));

// Fails when a command is added without a row in kCases. The set folds repeated slots, such as the
// five rows for slot 29, and a gap is reported by the command's name.
TEST(BatchEngineCalls, TheTableHasARowForEverySlot) {
    std::set<int32_t> slots;
    for (const TEngineCallsCase& c : kCases) slots.insert(c.Slot);
    for (int32_t slot = 0; slot < kBatchCommandCount; ++slot) EXPECT_TRUE(slots.count(slot)) << BatchCommandNames(slot);
}

// A save the saver refuses stops the command with the saver's message.
TEST(BatchEngineCalls, ASaveTheSaverRefusesRaisesItsMessage) {
    auto picture = Coordinates(8, 8);
    TCallLog log;
    // Original stays empty here, which does no harm because the picture is recognised by address
    // before any pixels are compared.
    log.Picture = picture.get();
    TRecordedEngines recorded(log);
    // A second table on the same log, alike except for the save operation. Installing it replaces
    // the recorders, and the guard above still restores the real engines at the end.
    TBatchEngines refusing = Recorders(log);
    refusing.SavePictureByExtension = [](TBitmap&, const std::string&, int32_t, bool, bool, bool, int32_t, bool) {
        // A result other than the default status, with a message the command must turn into an
        // exception.
        return TSaveStatus{TSaveResult::UnknownExtension, "Cannot save x.abc: unknown format"};
    };
    SetBatchEngines(refusing);
    TBatchSampleStats sample;
    try {
        BatchCommandProcs(12)(sample, *picture, {P{std::string("x.abc"), std::string("y.bmp")}, P{}, P{int32_t{80}}});
        // Reached if nothing was thrown. FAIL records the failure and returns without throwing, so
        // the catch below cannot swallow it.
        FAIL() << "the save reported success";
    } catch (const std::exception& e) {
        // The text must match exactly, so the command may not add a prefix or the file name to it.
        EXPECT_STREQ(e.what(), "Cannot save x.abc: unknown format");
    }
}

}  // namespace
