/*
 * Runs one batch command on a picture and keeps the list of such commands. ExecuteScript gathers
 * statistics from a shrunken copy where needed, then sends the picture through per-channel tables,
 * per-pixel procedures and whole-picture procedures, each stage working on the bytes the one
 * before left. The stages share Sample and a Bitmap pointer the command does not own. Bitmap,
 * Params and Area have to be set first: the default Area is empty, and the two channel passes then
 * change nothing.
 */
#include "batch/batch_script.h"

#include <algorithm>

#include "platform/arith.h"
#include "platform/vcl_bitmap.h"

namespace {

// Bytes per pixel of the formats the model understands; 0 for the others.
int32_t BytesPerPixel(const TBitmap& bitmap) {
    switch (bitmap.PixelFormat()) {
    case pf8bit: return 1;
    case pf15bit:
    case pf16bit: return 2;
    case pf24bit: return 3;
    case pf32bit: return 4;
    default: return 0;
    }
}

// Round(0.3 × red + 0.6 × green + 0.1 × blue), halves to even, in exact tenths.
int32_t Luminance(int32_t red, int32_t green, int32_t blue) {
    // Integer tenths keep ties exact: 100, 50, 25 gives 625 tenths and stays at the even 62, while
    // 100, 50, 35 gives 635 and goes up to 64.
    const int32_t tenths = 3 * red + 6 * green + blue;
    int32_t q = tenths / 10;
    const int32_t r = tenths % 10;
    if (r > 5 || (r == 5 && (q & 1) != 0)) ++q;
    return q;
}

// Counts pixels from black upwards until the threshold is reached, and returns the value after the
// last one counted. With 100 pixels at 0, 80 at 1 and a threshold of 160 the result is 2. It stops
// at the mean at the latest; a threshold of 0 gives 0.
uint8_t LowClip(const uint32_t (&histogram)[256], int32_t mean, int64_t threshold) {
    int32_t v = 0;
    int64_t count = 0;
    while (v < mean && count < threshold) count += histogram[v++];
    return static_cast<uint8_t>(v);
}

// The mirror of LowClip, from 255 downwards, so the result is never below the mean.
uint8_t HighClip(const uint32_t (&histogram)[256], int32_t mean, int64_t threshold) {
    int32_t v = 255;
    int64_t count = 0;
    while (mean < v && count < threshold) count += histogram[v--];
    return static_cast<uint8_t>(v);
}

// The rows and columns a pass covers; false when it covers nothing.
struct TPassBounds {
    // All four are inclusive, unlike the area's Right and Bottom.
    int32_t x0, y0, x1, y1;
};
// Cuts the area to the picture: Left 90 and Right 150 on a picture 100 wide give columns 90 to 99.
bool PassBounds(const TBitmap& bitmap, const TBatchArea& area, TPassBounds& b) {
    b.y0 = std::max(0, area.Top);
    b.y1 = std::min(bitmap.Height() - 1, area.Bottom - 1);
    b.x0 = std::max(0, area.Left);
    b.x1 = std::min(bitmap.Width() - 1, area.Right - 1);
    return b.y0 <= b.y1 && b.x0 <= b.x1;
}

// The final progress 0, however a pass ends.
struct TProgressEnd {
    TBatchScript* script;
    ~TProgressEnd() {
        // The handler must not throw here: an exception leaving a destructor ends the program.
        if (script->OnProgress) script->OnProgress(script, 0);
    }
};

// Progress by the rows done since the area's top, so that an area lower in the picture
// still counts from 0 to 100.
void RowProgress(TBatchScript* script, const TPassBounds& b, int32_t y) {
    // Reports each hundredth row only. For rows 50 to 450, row 250 gives 200 * 100 / 400 = 50. The
    // max keeps an area of a single row from dividing by zero.
    if ((y - b.y0) % 100 == 0 && script->OnProgress)
        script->OnProgress(script, Trunc(static_cast<long double>(y - b.y0) * 100 / std::max(1, b.y1 - b.y0)));
}

}  // namespace

void ResizeNearestInPlace(TBitmap& bitmap, int32_t width, int32_t height) {
    if (bitmap.Width() < 1 || bitmap.Height() < 1 || width < 1 || height < 1) return;
    const int32_t sw = bitmap.Width(), sh = bitmap.Height();
    const int32_t bytes = std::max(1, TBitmap::BitsOf(bitmap.PixelFormat()) / 8);
    TBitmap target;
    target.SetPixelFormat(bitmap.PixelFormat());
    target.SetSize(width, height);
    std::vector<int32_t> columns(static_cast<size_t>(width));
    // The source columns are the same for each row, so they are worked out once: from 800 to 400
    // wide, column 3 takes column 6. The product is 64-bit because x * sw can pass the 32-bit
    // range.
    for (int32_t x = 0; x < width; ++x)
        columns[static_cast<size_t>(x)] = static_cast<int32_t>(static_cast<int64_t>(x) * sw / width);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* in = bitmap.ScanLine(static_cast<int32_t>(static_cast<int64_t>(y) * sh / height));
        uint8_t* out = target.ScanLine(y);
        for (int32_t x = 0; x < width; ++x)
            std::copy_n(in + static_cast<ptrdiff_t>(columns[static_cast<size_t>(x)]) * bytes, bytes,
                        out + static_cast<ptrdiff_t>(x) * bytes);
    }
    // The picture is replaced only now, as its rows were the source until the last one was copied.
    bitmap.Assign(target);
}

// Both commands point to the same picture afterwards, and the procedure lists are replaced, not
// extended.
void TBatchScript::Assign(const TBatchScript& Source) {
    Id = Source.Id;
    Name = Source.Name;
    Synchronized = Source.Synchronized;
    Nparams = Source.Nparams;
    RequireSample = Source.RequireSample;
    OnProgress = Source.OnProgress;
    Area = Source.Area;
    Bitmap = Source.Bitmap;
    Params = Source.Params;
    ImageProcs = Source.ImageProcs;
    std::copy_n(Source.PixelProcs, 4, PixelProcs);
    std::copy_n(Source.LutProcs, 4, LutProcs);
}

// Returns the procedure's index in ImageProcs. A null one is accepted and takes up an index, but
// ExecuteScript passes over it.
int32_t TBatchScript::AddImageProc(TBatchImageProc proc) {
    ImageProcs.push_back(proc);
    return static_cast<int32_t>(ImageProcs.size()) - 1;
}

// The statistics come first, so they describe the picture before this command changes it. Enabled
// at 0 stops only the channel passes; the whole-picture procedures still run, and may alter Sample
// for those after them.
void TBatchScript::ExecuteScript() {
    if (RequireSample) ComputeSample();
    if (std::any_of(LutProcs, LutProcs + 4, [](TBatchLutProc p) { return p != nullptr; })) RunLutPass();
    if (std::any_of(PixelProcs, PixelProcs + 4, [](TBatchPixelProc p) { return p != nullptr; })) RunPixelPass();
    for (TBatchImageProc proc : ImageProcs)
        if (proc && Bitmap) proc(Sample, *Bitmap, Params);
}

// Shrinks a copy so that its longer side is 400 and takes means and clip points from that. On an
// early return Sample keeps its earlier values. A very thin picture, such as 2000 by 1, would get
// a side of 0; the resize then does nothing and the full copy is measured.
void TBatchScript::ComputeSample() {
    if (!Bitmap) return;
    const int32_t bytes = BytesPerPixel(*Bitmap);
    // An empty picture has no statistics (they would divide by its zero pixels).
    if (bytes == 0 || Bitmap->Width() < 1 || Bitmap->Height() < 1) return;
    TBitmap sample;
    sample.Assign(*Bitmap);
    const int32_t w = sample.Width(), h = sample.Height();
    if (h < w)
        ResizeNearestInPlace(sample, 400, Round(static_cast<long double>(h) * 400 / w));
    else
        ResizeNearestInPlace(sample, Round(static_cast<long double>(w) * 400 / h), 400);

    uint32_t histograms[4][256] = {};
    uint32_t lumHistogram[256] = {};
    uint64_t sums[4] = {0, 0, 0, 0};
    uint64_t lumSum = 0;
    const int32_t sw = sample.Width(), sh = sample.Height();
    for (int32_t y = 0; y < sh; ++y) {
        const uint8_t* p = sample.ScanLine(y);
        for (int32_t x = 0; x < sw; ++x, p += bytes) {
            for (int32_t c = 0; c < bytes; ++c) {
                sums[c] += p[c];
                ++histograms[c][p[c]];
            }
            // One- and two-byte pixels have no red and green bytes: their first byte is the
            // luminance.
            const int32_t lum = bytes >= 3 ? Luminance(p[2], p[1], p[0]) : p[0];
            lumSum += static_cast<uint64_t>(lum);
            ++lumHistogram[std::clamp(lum, 0, 255)];
        }
    }
    const long double n = static_cast<long double>(sw) * sh;
    // Channels the format lacks, such as alpha at 24 bits, keep the values they had.
    for (int32_t c = 0; c < bytes; ++c) Sample.ChannelMean[c] = static_cast<uint8_t>(Round(sums[c] / n));
    Sample.LumMean = static_cast<uint8_t>(Round(lumSum / n));
    // A thousandth of the sample: 800 by 600 shrinks to 400 by 300, which makes 120 pixels.
    const int64_t threshold = Round64(0.001L * n);
    for (int32_t c = 0; c < bytes; ++c) {
        // The means must be set before this, since both clip searches stop at them.
        Sample.ChannelLow[c] = LowClip(histograms[c], Sample.ChannelMean[c], threshold);
        Sample.ChannelHigh[c] = HighClip(histograms[c], Sample.ChannelMean[c], threshold);
    }
    Sample.LumLow = LowClip(lumHistogram, Sample.LumMean, threshold);
    Sample.LumHigh = HighClip(lumHistogram, Sample.LumMean, threshold);
}

// Calls each active procedure 256 times to fill a table and then only looks bytes up, so a result
// can depend on the byte's value but not on its position or neighbours.
void TBatchScript::RunLutPass() {
    if (!Bitmap || Bitmap->Width() < 1 || Bitmap->Height() < 1 || Enabled == 0) return;
    const int32_t bytes = BytesPerPixel(*Bitmap);
    if (bytes == 0) return;
    TProgressEnd end{this};
    bool active[4] = {};
    uint8_t tables[4][256];
    for (int32_t c = 0; c < 4; ++c) {
        // An inactive channel's table stays unfilled; this flag is what keeps it from being read.
        active[c] = LutProcs[c] && SkipChannel[c] == 0;
        if (active[c])
            for (int32_t v = 0; v < 256; ++v) tables[c][v] = LutProcs[c](Params[static_cast<size_t>(c)], Sample, v);
    }
    TPassBounds b;
    if (!PassBounds(*Bitmap, Area, b)) return;
    for (int32_t y = b.y0; y <= b.y1; ++y) {
        RowProgress(this, b, y);
        uint8_t* p = Bitmap->ScanLine(y) + static_cast<ptrdiff_t>(b.x0) * bytes;
        for (int32_t x = b.x0; x <= b.x1; ++x, p += bytes)
            for (int32_t c = 0; c < bytes; ++c)
                if (active[c]) p[c] = tables[c][p[c]];
    }
    Bitmap->Changed();
}

// Unlike the table pass, this calls the procedures for each pixel, because their result may depend
// on all of its bytes.
void TBatchScript::RunPixelPass() {
    if (!Bitmap || Bitmap->Width() < 1 || Bitmap->Height() < 1 || Enabled == 0) return;
    const int32_t bytes = BytesPerPixel(*Bitmap);
    if (bytes == 0) return;
    TProgressEnd end{this};
    bool active[4] = {};
    for (int32_t c = 0; c < 4; ++c) active[c] = PixelProcs[c] && SkipChannel[c] == 0;
    TPassBounds b;
    if (!PassBounds(*Bitmap, Area, b)) return;
    for (int32_t y = b.y0; y <= b.y1; ++y) {
        RowProgress(this, b, y);
        uint8_t* p = Bitmap->ScanLine(y) + static_cast<ptrdiff_t>(b.x0) * bytes;
        for (int32_t x = b.x0; x <= b.x1; ++x, p += bytes) {
            // Every procedure sees the pixel as it was before any of its bytes changed.
            uint8_t read[4] = {0, 0, 0, 0};
            std::copy_n(p, bytes, read);
            // Blue lies in the lowest byte: blue 1, green 2, red 3 give 0x00030201. Bytes the
            // format lacks read as 0, and an alpha of 128 or more makes the value negative.
            const int32_t pixel = static_cast<int32_t>(static_cast<uint32_t>(read[0]) | (static_cast<uint32_t>(read[1]) << 8) |
                                                       (static_cast<uint32_t>(read[2]) << 16) |
                                                       (static_cast<uint32_t>(read[3]) << 24));
            // Pixels of one or two bytes have no third byte to average: their first byte is it.
            const uint8_t average =
                bytes >= 3 ? static_cast<uint8_t>((read[0] + read[1] + read[2]) / 3) : read[0];
            for (int32_t c = 0; c < bytes; ++c)
                if (active[c]) p[c] = PixelProcs[c](Params[static_cast<size_t>(c)], Sample, pixel, average);
        }
    }
    Bitmap->Changed();
}

// Popping fixes the order of destruction, which vector's own clear leaves open.
void TBatchScriptLibrary::Clear() {
    while (!Scripts.empty()) Scripts.pop_back();
}

// The old commands go first, so Source must be another library. The copies start with Enabled at
// 255 and no channel skipped, whatever the source's commands have.
void TBatchScriptLibrary::Assign(const TBatchScriptLibrary& Source) {
    Clear();
    for (const auto& script : Source.Scripts) {
        auto copy = std::make_unique<TBatchScript>();
        copy->Assign(*script);
        Scripts.push_back(std::move(copy));
    }
}

// The reference survives later additions, since the list holds pointers and the command itself
// does not move; it ends with Clear. Ids and names are not checked for duplicates.
TBatchScript& TBatchScriptLibrary::AddScript(int32_t Id, const std::string& Name, TBatchImageProc Proc) {
    auto script = std::make_unique<TBatchScript>();
    script->Id = Id;
    script->Name = Name;
    script->AddImageProc(Proc);
    Scripts.push_back(std::move(script));
    return *Scripts.back();
}
