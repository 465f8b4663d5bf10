#include "imaging/rotate.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <numbers>
#include <string>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "imaging/color_ops.h"
#include "imaging/ie_bitmap.h"
#include "imaging/imvora_proc.h"
#include "imaging/parallel_rows.h"
#include "imaging/work_rows.h"
#include "platform/arith.h"
#include "platform/exception.h"
#include "platform/vcl_bitmap.h"

namespace {

constexpr double kDegToRad = std::numbers::pi / 180.0;
// Far above the rounding error of a 16-term sum of levels, far below a level.
constexpr double kSumTolerance = 1e-7;

void Report(const TIEProgressEvent& onProgress, TObject* sender, int32_t percent) {
    if (onProgress) onProgress(sender, WorkProgress(percent));
}

// A new picture in the given format and size, or EOutOfMemory: the rotation engines cannot
// go on without their result.
void AllocateOrThrow(TIEBitmap& bitmap, int32_t width, int32_t height, TIEPixelKind kind) {
    if (!bitmap.Allocate(width, height, kind)) throw EOutOfMemory("Out of memory");
}

template <class T>
std::vector<T> MakeBuffer(size_t count, const T& value) {
    try {
        return std::vector<T>(count, value);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory("Out of memory");
    }
}

// ---------------------------------------------------------------------------------------
// Exact quarter and half turns

// Whole pixels of BPP bytes turned by 1 (left), 2 (half) or 3 (right) quarters.
template <int BPP>
void QuarterTurnPixels(const TIERowTable& src, const TIERowTable& dst, int32_t width, int32_t height, int32_t turns) {
    if (turns == 2) {
        // Rows of the source go to the threads; each writes its own row of the result.
        const int64_t rowBytes = 2 * static_cast<int64_t>(width) * BPP;
        parallel_rows::ForEachBand(0, height, rowBytes, true, [&](int64_t y0, int64_t y1) {
            for (int64_t y = y0; y < y1; ++y) {
                const uint8_t* s = src[static_cast<int32_t>(y)];
                uint8_t* d = dst[static_cast<int32_t>(height - 1 - y)] + static_cast<int64_t>(width - 1) * BPP;
                for (int32_t x = 0; x < width; ++x, s += BPP, d -= BPP) std::memcpy(d, s, BPP);
            }
        });
        return;
    }
    // Bands of the result's rows (the source's columns) go to the threads, so that each
    // thread writes whole rows of the result and threads meet at most at a band's ends,
    // rather than in every cache line of the result. Within a band the
    // work goes in square tiles: the tile's few source rows stay in cache while the writes run
    // along the result's rows.
    constexpr int32_t kTile = 64;
    const int64_t columnBytes = 2 * static_cast<int64_t>(height) * BPP;
    parallel_rows::ForEachBand(0, (width + kTile - 1) / kTile, columnBytes * kTile, true, [&](int64_t t0, int64_t t1) {
        const int32_t xLast = static_cast<int32_t>(std::min<int64_t>(t1 * kTile, width));
        for (int32_t tx = static_cast<int32_t>(t0 * kTile); tx < xLast; tx += kTile) {
            const int32_t xEnd = std::min(tx + kTile, xLast);
            for (int32_t ty = 0; ty < height; ty += kTile) {
                const int32_t yEnd = std::min(ty + kTile, height);
                // The next tile's source bytes are asked for while this one is copied: the
                // reads go down a column, where the processor cannot guess the next address.
                const int32_t nextEnd = std::min(yEnd + kTile, height);
                const int64_t spanBytes = static_cast<int64_t>(xEnd - tx) * BPP;
                for (int32_t sy = yEnd; sy < nextEnd; ++sy)
                    for (int64_t b = 0; b < spanBytes; b += 64)
                        __builtin_prefetch(src[sy] + static_cast<int64_t>(tx) * BPP + b);
                for (int32_t sx = tx; sx < xEnd; ++sx) {
                    const int64_t at = static_cast<int64_t>(sx) * BPP;
                    // Left turn: dest (sy, W - 1 - sx); right turn: dest (H - 1 - sy, sx).
                    if (turns == 1) {
                        uint8_t* d = dst[width - 1 - sx] + static_cast<int64_t>(ty) * BPP;
                        for (int32_t sy = ty; sy < yEnd; ++sy, d += BPP) std::memcpy(d, src[sy] + at, BPP);
                    } else {
                        uint8_t* d = dst[sx] + static_cast<int64_t>(height - 1 - ty) * BPP;
                        for (int32_t sy = ty; sy < yEnd; ++sy, d -= BPP) std::memcpy(d, src[sy] + at, BPP);
                    }
                }
            }
        }
    });
}

// A picture held by a VCL bitmap is turned straight into new storage that the bitmap then
// takes over, rather than into a picture of its own that is copied back row by row: one pass
// over fresh memory instead of two. False when the picture is not such a picture.
bool TurnVclBitmapStorage(TIEBitmap& bitmap, int32_t turns) {
    if (bitmap.Location() != ieTBitmap || bitmap.HasAlphaChannel() || bitmap.IsEmpty()) return false;
    TBitmap* vcl = bitmap.GetVclBitmap();
    if (!vcl || (vcl->PixelFormat() != pf24bit && vcl->PixelFormat() != pf32bit)) return false;
    const int32_t W = bitmap.Width(), H = bitmap.Height();
    TBitmap turned;
    try {
        turned.SetPixelFormat(vcl->PixelFormat());
        turned.SetSizeForWriting(turns == 2 ? W : H, turns == 2 ? H : W);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory("Out of memory");
    }
    {
        TIEBitmap target;
        target.EncapsulateTBitmap(&turned, false);
        TIERowTable src(bitmap, AccessRead);
        TIERowTable dst(target, AccessWrite);
        if (vcl->PixelFormat() == pf24bit)
            QuarterTurnPixels<3>(src, dst, W, H, turns);
        else
            QuarterTurnPixels<4>(src, dst, W, H, turns);
        dst.Release();
        src.Release();
    }
    vcl->Swap(turned);
    bitmap.SetFull(false);
    return true;
}

void QuarterTurnBits(const TIERowTable& src, const TIERowTable& dst, int32_t width, int32_t height, int32_t turns,
                     int32_t destRowLength) {
    const int32_t destHeight = turns == 2 ? height : width;
    for (int32_t y = 0; y < destHeight; ++y) std::memset(dst[y], 0, static_cast<size_t>(destRowLength));
    for (int32_t sy = 0; sy < height; ++sy) {
        const uint8_t* s = src[sy];
        for (int32_t sx = 0; sx < width; ++sx) {
            if (!GetBitAt(s, sx)) continue;
            switch (turns) {
            case 1: SetBitAt(dst[width - 1 - sx], sy, true); break;
            case 2: SetBitAt(dst[height - 1 - sy], width - 1 - sx, true); break;
            default: SetBitAt(dst[sx], height - 1 - sy, true); break;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// Three-shear engine

// prev and cur mixed by weights out of 4096 (d may be negative: the shear then leans on the
// next pixel), rounded to the nearest level. A flat area keeps its exact level.
inline uint8_t BlendLevel(int32_t prev, int32_t cur, int32_t d, int32_t e) {
    return ClampToByte(Asr(prev * d + cur * e + 2048, 12));
}

template <int BPP>
inline void BlendPixel(uint8_t* out, const uint8_t* prev, const uint8_t* cur, int32_t d, int32_t e) {
    for (int c = 0; c < BPP; ++c) out[c] = BlendLevel(prev[c], cur[c], d, e);
}

template <int BPP>
void FillPixels(uint8_t* p, int64_t count, const uint8_t* pixel) {
    for (int64_t i = 0; i < count; ++i, p += BPP) std::memcpy(p, pixel, BPP);
}

struct TShearGeometry {
    double t = 0, g = 0, f = 0;
    int32_t W = 0, H = 0, w1 = 0, l = 0, h2 = 0, o = 0, w3 = 0;
    double per = 0;
};

TShearGeometry ShearGeometry(double c, int32_t width, int32_t height) {
    TShearGeometry s;
    s.W = width;
    s.H = height;
    s.t = c * std::numbers::pi / 180.0;
    s.g = std::abs(std::tan(s.t / 2));
    s.f = std::abs(std::sin(s.t));
    s.w1 = Round(s.H * s.g + s.W + 1);
    s.l = Round((s.w1 - s.W) * s.f);
    const int32_t tall = Round(s.f * s.w1 + s.H + 1);
    s.h2 = tall - 2 * s.l;
    s.o = Round(s.g * (tall - s.H - s.l));
    s.w3 = Round(s.g * s.h2 + s.w1 + 1 - 2 * s.o);
    s.per = 100.0 / (s.H + s.w1 + s.h2);
    return s;
}

// Rotates work (already within 45 degrees of the goal, by c degrees) into result.
template <int BPP>
void ShearRotate(TIEBitmap& work, TIEBitmap& result, double c, bool blend, const uint8_t* bg, TObject* sender,
                 const TIEProgressEvent& onProgress) {
    const TShearGeometry s = ShearGeometry(c, work.Width(), work.Height());
    const int32_t W = s.W, H = s.H, w1 = s.w1, h2 = s.h2, w3 = s.w3;
    const bool positive = s.t > 0;
    if (w1 < 1 || h2 < 1 || w3 < 1) return;
    const int64_t uStride = static_cast<int64_t>(w1) * BPP;

    // Pass 1: horizontal shear of the rows into U (w1 x H).
    std::vector<uint8_t> U = MakeBuffer<uint8_t>(static_cast<size_t>(uStride) * static_cast<size_t>(H), 0);
    {
        TIEAccessScope readOnly(work, AccessRead);
        auto report = [&](int64_t rowsDone) { Report(onProgress, sender, Trunc((rowsDone - 1) * s.per)); };
        parallel_rows::ForEachUnit(0, H, 2 * uStride, parallel_rows::SharesRows(work), report, [&](int64_t yy) {
            const int32_t y = static_cast<int32_t>(yy);
            const uint8_t* src = work.GetScanline(y);
            uint8_t* u = U.data() + uStride * y;
            FillPixels<BPP>(u, w1, bg);
            const double B = positive ? y * s.g : (H - y) * s.g;
            const int32_t n = Round(B);
            int32_t d = blend ? Trunc((B - n) * 4096) : 0;
            const int32_t e = 4096 - d;
            const uint8_t* prev = bg;
            for (int32_t x = 0; x < W; ++x) {
                const uint8_t* cur = src + static_cast<int64_t>(x) * BPP;
                const int32_t tx = n + x;
                if (tx >= 0 && tx < w1) BlendPixel<BPP>(u + static_cast<int64_t>(tx) * BPP, prev, cur, d, e);
                prev = cur;
            }
            if (d > 0 && n + W >= 0 && n + W < w1) BlendPixel<BPP>(u + static_cast<int64_t>(n + W) * BPP, prev, bg, d, e);
        });
    }

    // Pass 2: vertical shear of the columns into V (w1 x h2).
    std::vector<uint8_t> V = MakeBuffer<uint8_t>(static_cast<size_t>(uStride) * static_cast<size_t>(h2), 0);
    for (int32_t y = 0; y < h2; ++y) FillPixels<BPP>(V.data() + uStride * y, w1, bg);
    // Columns go to the threads in bands: each column is written by one band alone.
    auto columnReport = [&](int64_t columnsDone) { Report(onProgress, sender, Trunc((H + columnsDone - 1) * s.per)); };
    parallel_rows::ForEachUnit(0, w1, 2 * static_cast<int64_t>(H) * BPP, true, columnReport, [&](int64_t xx) {
        const int32_t x = static_cast<int32_t>(xx);
        const double B = positive ? (w1 - x) * s.f : x * s.f;
        const int32_t N = Round(B);
        const int32_t d = blend ? Round((B - N) * 4096) : 0;
        const int32_t e = 4096 - d;
        const int32_t C = N - s.l;
        const uint8_t* prev = bg;
        const int64_t column = static_cast<int64_t>(x) * BPP;
        for (int32_t y = 0; y < H; ++y) {
            const int32_t ty = y + C;
            if (ty < 0 || ty >= h2) continue;
            const uint8_t* cur = U.data() + uStride * y + column;
            BlendPixel<BPP>(V.data() + uStride * ty + column, prev, cur, d, e);
            prev = cur;
        }
        if (d > 0 && C + H >= 0 && C + H < h2) BlendPixel<BPP>(V.data() + uStride * (C + H) + column, prev, bg, d, e);
    });
    U = std::vector<uint8_t>();

    // Pass 3: horizontal shear of V's rows into the result (w3 x h2).
    AllocateOrThrow(result, w3, h2, work.PixelFormat());
    work.CopyPaletteTo(&result);
    TIEAccessScope writeOnly(result, AccessWrite);
    auto resultReport = [&](int64_t rowsDone) { Report(onProgress, sender, Trunc((H + w1 + rowsDone - 1) * s.per)); };
    parallel_rows::ForEachUnit(0, h2, 2 * uStride, parallel_rows::SharesRows(result), resultReport, [&](int64_t yy) {
        const int32_t y = static_cast<int32_t>(yy);
        uint8_t* out = result.GetScanline(y);
        FillPixels<BPP>(out, w3, bg);
        const double B = positive ? y * s.g : (h2 - y) * s.g;
        const int32_t O = Round(B);
        const int32_t d = blend ? Round((B - O) * 4096) : 0;
        const int32_t e = 4096 - d;
        const int32_t C = O - s.o;
        const uint8_t* v = V.data() + uStride * y;
        const uint8_t* prev = bg;
        for (int32_t x = 0; x < w1; ++x) {
            const int32_t tx = C + x;
            if (tx < 0 || tx >= w3) continue;
            const uint8_t* cur = v + static_cast<int64_t>(x) * BPP;
            BlendPixel<BPP>(out + static_cast<int64_t>(tx) * BPP, prev, cur, d, e);
            prev = cur;
        }
        if (d > 0 && C + w1 >= 0 && C + w1 < w3) BlendPixel<BPP>(out + static_cast<int64_t>(C + w1) * BPP, prev, bg, d, e);
    });
}

// The quarter turns that bring angle within 45 degrees, then the shears. Angles are taken
// to thousandths of a degree.
void ShearEngine(TIEBitmap& bitmap, bool blend, const uint8_t* bg, int32_t bpp, TObject* sender,
                 const TIEProgressEvent& onProgress, double angle) {
    const int64_t a = Trunc64(static_cast<long double>(angle) * 1000) % 360000;
    double c = static_cast<double>(a) / 1000;
    int32_t turns = 0;
    while (c > 45) {
        c -= 90;
        ++turns;
    }
    while (c < -45) {
        c += 90;
        --turns;
    }
    std::unique_ptr<TIEBitmap> turned;
    if (turns != 0) {
        turned = std::make_unique<TIEBitmap>();
        RotateQuarterTurns(bitmap, *turned, turns);
    }
    TIEBitmap& work = turned ? *turned : bitmap;
    if (c == 0) {
        if (turned) InstallPicture(bitmap, *turned);
        return;
    }
    TIEBitmap result;
    switch (bpp) {
    case 1: ShearRotate<1>(work, result, c, blend, bg, sender, onProgress); break;
    case 3: ShearRotate<3>(work, result, c, blend, bg, sender, onProgress); break;
    case 4: ShearRotate<4>(work, result, c, blend, bg, sender, onProgress); break;
    default: return;
    }
    InstallPicture(bitmap, result);
}

// ---------------------------------------------------------------------------------------
// 1-bit and 8-bit nearest engine

// Whole multiples of 90 as exact turns into a new picture; false for other angles.
bool ExactTurn(TIEBitmap& bitmap, double angle) {
    if (!IsMultipleOf90(angle)) return false;
    const int32_t turns = static_cast<int32_t>((Trunc64(angle) % 360) / 90);
    if (turns != 0) {
        TIEBitmap result;
        result.SetLocation(ieInMemory);
        RotateQuarterTurns(bitmap, result, turns);
        InstallPicture(bitmap, result);
    }
    return true;
}

void NearestSmall(TIEBitmap& bitmap, bool oneBit, uint8_t background, TObject* sender,
                  const TIEProgressEvent& onProgress, double angle) {
    if (ExactTurn(bitmap, angle)) return;
    const int32_t W = bitmap.Width(), H = bitmap.Height();
    const double b = -angle / 57.295779513082320877;
    const double cs = Trunc(std::cos(b) * 10000) / 10000.0;
    const double sn = Trunc(std::sin(b) * 10000) / 10000.0;
    const int32_t W2 = std::max(1, Trunc(std::abs(W * cs) + std::abs(H * sn)));
    const int32_t H2 = std::max(1, Trunc(std::abs(W * sn) + std::abs(H * cs)));
    std::vector<int32_t> px(static_cast<size_t>(W2)), py(static_cast<size_t>(W2));
    for (int32_t i = 0; i < W2; ++i) {
        const double u = i - (W2 / 2.0 - 0.5);
        px[static_cast<size_t>(i)] = Trunc(cs * u);
        py[static_cast<size_t>(i)] = Trunc(-sn * u);
    }
    TIEBitmap result;
    result.SetLocation(ieInMemory);
    AllocateOrThrow(result, W2, H2, bitmap.PixelFormat());
    bitmap.CopyPaletteTo(&result);
    {
        TIERowTable src(bitmap, AccessRead);
        TIERowTable dst(result, AccessWrite);
        auto report = [&](int64_t rowsDone) {
            if (oneBit) Report(onProgress, sender, Trunc((rowsDone - 1) * 100.0 / H2));
        };
        const int64_t bytesPerRow = 2 * static_cast<int64_t>(result.RowLength());
        parallel_rows::ForEachUnit(0, H2, bytesPerRow, true, report, [&](int64_t jj) {
            const int32_t j = static_cast<int32_t>(jj);
            const double v = j - (H2 / 2.0 - 0.5);
            const int32_t x0 = Trunc((W / 2.0 - 0.5) + sn * v);
            const int32_t y0 = Trunc((H / 2.0 - 0.5) + cs * v);
            uint8_t* out = dst[j];
            if (oneBit) {
                // Starts all clear; only set bits are written.
                std::memset(out, 0, static_cast<size_t>(result.RowLength()));
                for (int32_t i = 0; i < W2; ++i) {
                    const int32_t sx = x0 + px[static_cast<size_t>(i)], sy = y0 + py[static_cast<size_t>(i)];
                    const bool inside = sx >= 0 && sx < W && sy >= 0 && sy < H;
                    if (inside ? GetBitAt(src[sy], sx) : background != 0) SetBitAt(out, i, true);
                }
            } else {
                for (int32_t i = 0; i < W2; ++i) {
                    const int32_t sx = x0 + px[static_cast<size_t>(i)], sy = y0 + py[static_cast<size_t>(i)];
                    out[i] = sx >= 0 && sx < W && sy >= 0 && sy < H ? src[sy][sx] : background;
                }
            }
        });
        dst.Release();
        src.Release();
    }
    InstallPicture(bitmap, result);
}

// ---------------------------------------------------------------------------------------
// Nearest engine for every pixel format

template <int BPP>
void NearestRows(const TIERowTable& src, TIEBitmap& result, int32_t W, int32_t H, double t, const uint8_t* bg,
                 TObject* sender, const TIEProgressEvent& onProgress) {
    const int32_t Wd = result.Width(), Hd = result.Height();
    const double cs = std::cos(t), sn = std::sin(t);
    const double cxs = (W - 1) / 2.0, cys = (H - 1) / 2.0, cxd = (Wd - 1) / 2.0, cyd = (Hd - 1) / 2.0;
    std::vector<double> colCos(static_cast<size_t>(Wd)), colSin(static_cast<size_t>(Wd));
    for (int32_t i = 0; i < Wd; ++i) {
        colCos[static_cast<size_t>(i)] = (i - cxd) * cs;
        colSin[static_cast<size_t>(i)] = (i - cxd) * sn;
    }
    TIERowTable dst(result, AccessWrite);
    auto report = [&](int64_t rowsDone) { Report(onProgress, sender, Trunc((rowsDone - 1) * 100.0 / Hd)); };
    const int64_t bytesPerRow = 2 * static_cast<int64_t>(result.RowLength());
    parallel_rows::ForEachUnit(0, Hd, bytesPerRow, true, report, [&](int64_t jj) {
        const int32_t j = static_cast<int32_t>(jj);
        const double rowSin = (j - cyd) * sn, rowCos = (j - cyd) * cs;
        uint8_t* out = dst[j];
        if constexpr (BPP == 0) std::memset(out, bg[0] ? 0xFF : 0, static_cast<size_t>(result.RowLength()));
        for (int32_t i = 0; i < Wd; ++i) {
            const int32_t sx = Round(cxs + colCos[static_cast<size_t>(i)] - rowSin);
            const int32_t sy = Round(cys + colSin[static_cast<size_t>(i)] + rowCos);
            const bool inside = sx >= 0 && sx < W && sy >= 0 && sy < H;
            if constexpr (BPP == 0) {
                if (inside) SetBitAt(out, i, GetBitAt(src[sy], sx));
            } else {
                std::memcpy(out + static_cast<int64_t>(i) * BPP, inside ? src[sy] + static_cast<int64_t>(sx) * BPP : bg,
                            BPP);
            }
        }
    });
    dst.Release();
}

// ---------------------------------------------------------------------------------------
// Anti-aliased engine

// The picture as the engine sees it: surrounded by a border of 3 background pixels, and
// background beyond. Coordinates are those of the padded picture.
template <int C>
struct TPaddedSource {
    const TIERowTable& rows;
    int32_t W, H;
    const uint8_t* bg;
    const uint8_t* At(int32_t px, int32_t py) const {
        const int32_t ox = px - 3, oy = py - 3;
        if (ox < 0 || ox >= W || oy < 0 || oy >= H) return bg;
        return rows[oy] + static_cast<int64_t>(ox) * C;
    }
};

// Truncation of a sample limited to 0 .. 255 (NaN gives 0), as ClampedTrunc does it.
inline uint8_t TruncToLevel(double v) {
    if (!(v > 0)) return 0;
    if (v >= 255) return 255;
    return static_cast<uint8_t>(static_cast<int32_t>(v));
}

// Destination pixels i0 .. i1 - 1 of one row. Every sample is the same sum of the same
// products, taken in the same order, wherever the pixel lies: inside the picture the
// samples are read straight from the rows, next to the edges through the padded source.
template <int C, bool Bicubic>
void AntialiasSpan(const TIERowTable& src, const TPaddedSource<C>& padded, int32_t W, int32_t H, double cxs,
                   double cys, double rowSin, double rowCos, const double* colCos, const double* colSin, int32_t i0,
                   int32_t i1, uint8_t* out) {
    for (int32_t i = i0; i < i1; ++i, out += C) {
        // Positions stay within a few picture sizes of the origin (the angle is finite), so
        // the conversions below cannot leave the integer range.
        const double sx = cxs + colCos[i] - rowSin;
        const double sy = cys + colSin[i] + rowCos;
        const int32_t x0 = static_cast<int32_t>(sx), y0 = static_cast<int32_t>(sy);
        if constexpr (!Bicubic) {
            const double fx = sx - (sx < x0 ? x0 - 1 : x0), fy = sy - (sy < y0 ? y0 - 1 : y0);
            const int32_t ox = x0 - 3, oy = y0 - 3;
            const uint8_t *p00, *p10, *p01, *p11;
            if (ox >= 0 && ox + 1 < W && oy >= 0 && oy + 1 < H) {
                p00 = src[oy] + static_cast<int64_t>(ox) * C;
                p10 = p00 + C;
                p01 = src[oy + 1] + static_cast<int64_t>(ox) * C;
                p11 = p01 + C;
            } else {
                p00 = padded.At(x0, y0);
                p10 = padded.At(x0 + 1, y0);
                p01 = padded.At(x0, y0 + 1);
                p11 = padded.At(x0 + 1, y0 + 1);
            }
            for (int c = 0; c < C; ++c) {
                const double top = p00[c] + (p10[c] - p00[c]) * fx;
                const double bottom = p01[c] + (p11[c] - p01[c]) * fx;
                out[c] = static_cast<uint8_t>(static_cast<int32_t>(top + (bottom - top) * fy));
            }
        } else {
            const double a = sx - x0, b = sy - y0;
            const double wx[4] = {-a * (1 - a) * (1 - a), 1 - 2 * a * a + a * a * a, a * (1 + a - a * a),
                                  -(1 - a) * a * a};
            const double wy[4] = {-b * (1 - b) * (1 - b), 1 - 2 * b * b + b * b * b, b * (1 + b - b * b),
                                  -(1 - b) * b * b};
            // Taps x0 - 1 .. x0 + 2 of the padded source are picture columns x0 - 4 .. x0 - 1.
            const int32_t ox = x0 - 4, oy = y0 - 4;
            const bool inside = ox >= 0 && ox + 3 < W && oy >= 0 && oy + 3 < H;
            double sum[C] = {};
            for (int r = 0; r < 4; ++r) {
                double row[C] = {};
                if (inside) {
                    const uint8_t* p = src[oy + r] + static_cast<int64_t>(ox) * C;
                    for (int k = 0; k < 4; ++k, p += C)
                        for (int c = 0; c < C; ++c) row[c] += p[c] * wx[k];
                } else {
                    for (int k = 0; k < 4; ++k) {
                        const uint8_t* p = padded.At(x0 - 1 + k, y0 - 1 + r);
                        for (int c = 0; c < C; ++c) row[c] += p[c] * wx[k];
                    }
                }
                for (int c = 0; c < C; ++c) sum[c] += row[c] * wy[r];
            }
            // The kernel overshoots next to hard edges; the overshoot is cut at black and
            // white rather than mirrored back into the picture. Its weights add up to 1
            // only up to rounding, so a flat area would come out a level darker without
            // the small lift before the truncation.
            for (int c = 0; c < C; ++c) out[c] = TruncToLevel(sum[c] + kSumTolerance);
        }
    }
}

#if defined(__x86_64__) || defined(__i386__)
// The same spans for 3-byte pixels with the three channels in the lanes of one AVX vector
// of doubles (the fourth lane is idle): every lane takes the scalar loop's operations in
// the scalar loop's order, a multiplication and then an addition (never fused), so every
// sample comes out bit for bit as there. A pixel is read as four bytes, so the fast path
// keeps one column away from the right edge of the picture; the rest goes the scalar way.
__attribute__((target("avx2"))) inline __m256d LoadPixel3(const uint8_t* p) {
    int32_t word;
    std::memcpy(&word, p, 4);
    return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(word)));
}

__attribute__((target("avx2"))) inline void StoreLevels3(__m256d v, uint8_t* out) {
    alignas(32) double lanes[4];
    _mm256_store_pd(lanes, v);
    for (int c = 0; c < 3; ++c) out[c] = TruncToLevel(lanes[c]);
}

template <bool Bicubic>
__attribute__((target("avx2"))) void AntialiasSpan3Avx2(const TIERowTable& src, const TPaddedSource<3>& padded,
                                                        int32_t W, int32_t H, double cxs, double cys, double rowSin,
                                                        double rowCos, const double* colCos, const double* colSin,
                                                        int32_t i0, int32_t i1, uint8_t* out) {
    for (int32_t i = i0; i < i1; ++i, out += 3) {
        const double sx = cxs + colCos[i] - rowSin;
        const double sy = cys + colSin[i] + rowCos;
        const int32_t x0 = static_cast<int32_t>(sx), y0 = static_cast<int32_t>(sy);
        if constexpr (!Bicubic) {
            const int32_t ox = x0 - 3, oy = y0 - 3;
            if (!(ox >= 0 && ox + 2 < W && oy >= 0 && oy + 1 < H)) {
                if (ox + 1 < 0 || ox >= W || oy + 1 < 0 || oy >= H) {
                    // All four samples are background: the blends of equal values give it exactly.
                    std::memcpy(out, padded.bg, 3);
                } else {
                    AntialiasSpan<3, false>(src, padded, W, H, cxs, cys, rowSin, rowCos, colCos, colSin, i, i + 1,
                                            out);
                }
                continue;
            }
            const __m256d fx = _mm256_set1_pd(sx - x0), fy = _mm256_set1_pd(sy - y0);
            const uint8_t* p0 = src[oy] + static_cast<int64_t>(ox) * 3;
            const uint8_t* p1 = src[oy + 1] + static_cast<int64_t>(ox) * 3;
            const __m256d p00 = LoadPixel3(p0), p10 = LoadPixel3(p0 + 3);
            const __m256d p01 = LoadPixel3(p1), p11 = LoadPixel3(p1 + 3);
            const __m256d top = _mm256_add_pd(p00, _mm256_mul_pd(_mm256_sub_pd(p10, p00), fx));
            const __m256d bottom = _mm256_add_pd(p01, _mm256_mul_pd(_mm256_sub_pd(p11, p01), fx));
            const __m256d v = _mm256_add_pd(top, _mm256_mul_pd(_mm256_sub_pd(bottom, top), fy));
            // Non-negative and below 256: a plain truncation, as the scalar cast.
            const __m128i levels = _mm256_cvttpd_epi32(v);
            out[0] = static_cast<uint8_t>(_mm_cvtsi128_si32(levels));
            out[1] = static_cast<uint8_t>(_mm_extract_epi32(levels, 1));
            out[2] = static_cast<uint8_t>(_mm_extract_epi32(levels, 2));
        } else {
            const int32_t ox = x0 - 4, oy = y0 - 4;
            const bool inside = ox >= 0 && ox + 4 < W && oy >= 0 && oy + 3 < H;
            // With all sixteen samples background the sum still goes through every product:
            // the weights add up to 1 only up to rounding.
            const bool outside = ox + 3 < 0 || ox >= W || oy + 3 < 0 || oy >= H;
            if (!inside && !outside) {
                AntialiasSpan<3, true>(src, padded, W, H, cxs, cys, rowSin, rowCos, colCos, colSin, i, i + 1, out);
                continue;
            }
            const double a = sx - x0, b = sy - y0;
            const __m256d wx[4] = {_mm256_set1_pd(-a * (1 - a) * (1 - a)), _mm256_set1_pd(1 - 2 * a * a + a * a * a),
                                   _mm256_set1_pd(a * (1 + a - a * a)), _mm256_set1_pd(-(1 - a) * a * a)};
            const double wy[4] = {-b * (1 - b) * (1 - b), 1 - 2 * b * b + b * b * b, b * (1 + b - b * b),
                                  -(1 - b) * b * b};
            __m256d sum = _mm256_setzero_pd();
            const __m256d bg = LoadPixel3(padded.bg);
            for (int r = 0; r < 4; ++r) {
                __m256d row = _mm256_setzero_pd();
                if (inside) {
                    const uint8_t* p = src[oy + r] + static_cast<int64_t>(ox) * 3;
                    for (int k = 0; k < 4; ++k, p += 3) row = _mm256_add_pd(row, _mm256_mul_pd(LoadPixel3(p), wx[k]));
                } else {
                    for (int k = 0; k < 4; ++k) row = _mm256_add_pd(row, _mm256_mul_pd(bg, wx[k]));
                }
                sum = _mm256_add_pd(sum, _mm256_mul_pd(row, _mm256_set1_pd(wy[r])));
            }
            StoreLevels3(_mm256_add_pd(sum, _mm256_set1_pd(kSumTolerance)), out);
        }
    }
}

// The levels of one pixel (three lanes) cut at black and white and truncated, as
// TruncToLevel does it: the maximum with 0 gives 0 for NaN as well.
__attribute__((target("avx2"))) inline __m128i Levels3(__m256d v) {
    const __m256d clamped = _mm256_min_pd(_mm256_max_pd(v, _mm256_setzero_pd()), _mm256_set1_pd(255));
    return _mm256_cvttpd_epi32(clamped);
}

// One row of four taps: p[0] * w[0] + p[1] * w[4] + p[2] * w[8] + p[3] * w[12] (the weights
// of one pixel as CubicWeights4 leaves them), added left to right as the scalar loop adds
// them (its first addition is to 0, which changes nothing but the sign of a zero, and the
// truncation maps both zeros to 0).
__attribute__((target("avx2"))) inline __m256d TapRow3(const uint8_t* p, const double* w) {
    __m256d row = _mm256_mul_pd(LoadPixel3(p), _mm256_broadcast_sd(w));
    row = _mm256_add_pd(row, _mm256_mul_pd(LoadPixel3(p + 3), _mm256_broadcast_sd(w + 4)));
    row = _mm256_add_pd(row, _mm256_mul_pd(LoadPixel3(p + 6), _mm256_broadcast_sd(w + 8)));
    return _mm256_add_pd(row, _mm256_mul_pd(LoadPixel3(p + 9), _mm256_broadcast_sd(w + 12)));
}

// The cubic weights of four positions at once, lane by lane the scalar formulas with their
// operations in their order: out[k * 4 + lane] is the weight of tap k.
__attribute__((target("avx2"))) inline void CubicWeights4(__m256d a, double* out) {
    const __m256d one = _mm256_set1_pd(1), two = _mm256_set1_pd(2), sign = _mm256_set1_pd(-0.0);
    const __m256d na = _mm256_xor_pd(a, sign), oneLess = _mm256_sub_pd(one, a), aa = _mm256_mul_pd(a, a);
    _mm256_store_pd(out, _mm256_mul_pd(_mm256_mul_pd(na, oneLess), oneLess));
    _mm256_store_pd(out + 4, _mm256_add_pd(_mm256_sub_pd(one, _mm256_mul_pd(_mm256_mul_pd(two, a), a)),
                                           _mm256_mul_pd(aa, a)));
    _mm256_store_pd(out + 8, _mm256_mul_pd(a, _mm256_sub_pd(_mm256_add_pd(one, a), aa)));
    _mm256_store_pd(out + 12, _mm256_mul_pd(_mm256_mul_pd(_mm256_xor_pd(oneLess, sign), a), a));
}

// Bicubic spans for 3-byte pixels, four destination pixels at a time: their positions and
// weights in the lanes of one vector each, then every pixel whose sixteen taps lie inside
// the picture summed with the channels in the lanes, rows and taps unrolled. The sums are
// the scalar loop's, bit for bit; pixels whose taps fall partly outside go the way of
// AntialiasSpan3Avx2.
__attribute__((target("avx2"))) void BicubicSpan3Avx2(const TIERowTable& src, const TPaddedSource<3>& padded,
                                                      int32_t W, int32_t H, double cxs, double cys, double rowSin,
                                                      double rowCos, const double* colCos, const double* colSin,
                                                      int32_t i0, int32_t i1, uint8_t* out) {
    alignas(32) double wx[16], wy[16];
    alignas(16) int32_t xs[4], ys[4];
    const __m256d cx = _mm256_set1_pd(cxs), cy = _mm256_set1_pd(cys);
    const __m256d rs = _mm256_set1_pd(rowSin), rc = _mm256_set1_pd(rowCos);
    const __m256d tolerance = _mm256_set1_pd(kSumTolerance);
    int32_t i = i0;
    for (; i + 4 <= i1; i += 4) {
        const __m256d sx = _mm256_sub_pd(_mm256_add_pd(cx, _mm256_loadu_pd(colCos + i)), rs);
        const __m256d sy = _mm256_add_pd(_mm256_add_pd(cy, _mm256_loadu_pd(colSin + i)), rc);
        const __m128i x0 = _mm256_cvttpd_epi32(sx), y0 = _mm256_cvttpd_epi32(sy);
        _mm_store_si128(reinterpret_cast<__m128i*>(xs), x0);
        _mm_store_si128(reinterpret_cast<__m128i*>(ys), y0);
        CubicWeights4(_mm256_sub_pd(sx, _mm256_cvtepi32_pd(x0)), wx);
        CubicWeights4(_mm256_sub_pd(sy, _mm256_cvtepi32_pd(y0)), wy);
        // Taps x0 - 1 .. x0 + 2 of the padded source are picture columns x0 - 4 .. x0 - 1; the
        // last tap is read as four bytes, so one column stays free on the right. Most groups
        // lie inside the picture as a whole, which one test of the four lanes tells:
        // 4 <= x0 < W and 4 <= y0 <= H.
        const __m128i insideX =
            _mm_and_si128(_mm_cmpgt_epi32(x0, _mm_set1_epi32(3)), _mm_cmplt_epi32(x0, _mm_set1_epi32(W)));
        const __m128i yLess = _mm_sub_epi32(y0, _mm_set1_epi32(1));
        const __m128i insideY =
            _mm_and_si128(_mm_cmpgt_epi32(y0, _mm_set1_epi32(3)), _mm_cmplt_epi32(yLess, _mm_set1_epi32(H)));
        const bool allInside = _mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(insideX, insideY))) == 15;
        for (int lane = 0; lane < 4; ++lane) {
            uint8_t* o = out + static_cast<int64_t>(i - i0 + lane) * 3;
            const int32_t ox = xs[lane] - 4, oy = ys[lane] - 4;
            bool inside = allInside;
            if (!inside) {
                inside = ox >= 0 && ox + 4 < W && oy >= 0 && oy + 3 < H;
                // With all sixteen taps background the sum still goes through every product:
                // the weights add up to 1 only up to rounding.
                const bool outside = ox + 3 < 0 || ox >= W || oy + 3 < 0 || oy >= H;
                if (!inside && !outside) {
                    AntialiasSpan3Avx2<true>(src, padded, W, H, cxs, cys, rowSin, rowCos, colCos, colSin, i + lane,
                                             i + lane + 1, o);
                    continue;
                }
            }
            const double* w = wx + lane;  // the weights of this pixel's taps, four apart
            __m256d r0, r1, r2, r3;
            if (inside) {
                const int64_t x = static_cast<int64_t>(ox) * 3;
                r0 = TapRow3(src[oy] + x, w);
                r1 = TapRow3(src[oy + 1] + x, w);
                r2 = TapRow3(src[oy + 2] + x, w);
                r3 = TapRow3(src[oy + 3] + x, w);
            } else {
                const __m256d bg = LoadPixel3(padded.bg);
                r0 = _mm256_mul_pd(bg, _mm256_broadcast_sd(w));
                for (int k = 1; k < 4; ++k) r0 = _mm256_add_pd(r0, _mm256_mul_pd(bg, _mm256_broadcast_sd(w + 4 * k)));
                r1 = r2 = r3 = r0;
            }
            __m256d sum = _mm256_mul_pd(r0, _mm256_broadcast_sd(wy + lane));
            sum = _mm256_add_pd(sum, _mm256_mul_pd(r1, _mm256_broadcast_sd(wy + 4 + lane)));
            sum = _mm256_add_pd(sum, _mm256_mul_pd(r2, _mm256_broadcast_sd(wy + 8 + lane)));
            sum = _mm256_add_pd(sum, _mm256_mul_pd(r3, _mm256_broadcast_sd(wy + 12 + lane)));
            const __m128i levels = Levels3(_mm256_add_pd(sum, tolerance));
            const __m128i words = _mm_packs_epi32(levels, levels);
            const uint32_t bytes = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
            std::memcpy(o, &bytes, 3);
        }
    }
    if (i < i1)
        AntialiasSpan3Avx2<true>(src, padded, W, H, cxs, cys, rowSin, rowCos, colCos, colSin, i, i1,
                                 out + static_cast<int64_t>(i - i0) * 3);
}

// Bilinear spans for 3-byte pixels, four destination pixels at a time with the pixels in
// the lanes: a channel of the four pixels' corners is one vector, so the blends of a group
// take nine vector operations per channel. Every lane takes the scalar loop's operations in
// its order, so the levels are those of AntialiasSpan bit for bit. Groups with a pixel whose
// corners are not all inside the picture go pixel by pixel the way of AntialiasSpan3Avx2.
__attribute__((target("avx2"))) inline __m128i Corner4(const uint8_t* const* p, int64_t offset) {
    int32_t w0, w1, w2, w3;
    std::memcpy(&w0, p[0] + offset, 4);
    std::memcpy(&w1, p[1] + offset, 4);
    std::memcpy(&w2, p[2] + offset, 4);
    std::memcpy(&w3, p[3] + offset, 4);
    return _mm_setr_epi32(w0, w1, w2, w3);
}

// Channel c (0, 1 or 2) of four pixels read as words, as doubles.
template <int Shift>
__attribute__((target("avx2"))) inline __m256d Channel4(__m128i words) {
    const __m128i byte = _mm_and_si128(_mm_srli_epi32(words, Shift), _mm_set1_epi32(0xFF));
    return _mm256_cvtepi32_pd(byte);
}

template <int Shift>
__attribute__((target("avx2"))) inline __m128i Blend4(__m128i w00, __m128i w10, __m128i w01, __m128i w11, __m256d fx,
                                                      __m256d fy) {
    const __m256d p00 = Channel4<Shift>(w00), p10 = Channel4<Shift>(w10);
    const __m256d p01 = Channel4<Shift>(w01), p11 = Channel4<Shift>(w11);
    const __m256d top = _mm256_add_pd(p00, _mm256_mul_pd(_mm256_sub_pd(p10, p00), fx));
    const __m256d bottom = _mm256_add_pd(p01, _mm256_mul_pd(_mm256_sub_pd(p11, p01), fx));
    // Non-negative and below 256: a plain truncation, as the scalar cast.
    return _mm256_cvttpd_epi32(_mm256_add_pd(top, _mm256_mul_pd(_mm256_sub_pd(bottom, top), fy)));
}

__attribute__((target("avx2"))) void BilinearSpan3Avx2(const TIERowTable& src, const TPaddedSource<3>& padded,
                                                       int32_t W, int32_t H, double cxs, double cys, double rowSin,
                                                       double rowCos, const double* colCos, const double* colSin,
                                                       int32_t i0, int32_t i1, uint8_t* out) {
    const __m256d cx = _mm256_set1_pd(cxs), cy = _mm256_set1_pd(cys);
    const __m256d rs = _mm256_set1_pd(rowSin), rc = _mm256_set1_pd(rowCos);
    // The three levels of each pixel, packed to twelve bytes.
    const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    alignas(16) int32_t xs[4], ys[4];
    const uint8_t* top[4];
    const uint8_t* bottom[4];
    int32_t i = i0;
    for (; i + 4 <= i1; i += 4) {
        const __m256d sx = _mm256_sub_pd(_mm256_add_pd(cx, _mm256_loadu_pd(colCos + i)), rs);
        const __m256d sy = _mm256_add_pd(_mm256_add_pd(cy, _mm256_loadu_pd(colSin + i)), rc);
        const __m128i x0 = _mm256_cvttpd_epi32(sx), y0 = _mm256_cvttpd_epi32(sy);
        // The corners of the padded source's x0, y0 are picture column x0 - 3 and row y0 - 3;
        // the right corner is read as four bytes, so one more column stays free on the right:
        // 3 <= x0 <= W and 3 <= y0 <= H + 1.
        const __m128i insideX =
            _mm_and_si128(_mm_cmpgt_epi32(x0, _mm_set1_epi32(2)), _mm_cmplt_epi32(x0, _mm_set1_epi32(W + 1)));
        const __m128i insideY =
            _mm_and_si128(_mm_cmpgt_epi32(y0, _mm_set1_epi32(2)), _mm_cmplt_epi32(y0, _mm_set1_epi32(H + 2)));
        uint8_t* o = out + static_cast<int64_t>(i - i0) * 3;
        if (_mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(insideX, insideY))) != 15) {
            AntialiasSpan3Avx2<false>(src, padded, W, H, cxs, cys, rowSin, rowCos, colCos, colSin, i, i + 4, o);
            continue;
        }
        _mm_store_si128(reinterpret_cast<__m128i*>(xs), x0);
        _mm_store_si128(reinterpret_cast<__m128i*>(ys), y0);
        for (int lane = 0; lane < 4; ++lane) {
            const int64_t x = static_cast<int64_t>(xs[lane] - 3) * 3;
            top[lane] = src[ys[lane] - 3] + x;
            bottom[lane] = src[ys[lane] - 2] + x;
        }
        // Inside the picture x0 and y0 are the floors of the positions.
        const __m256d fx = _mm256_sub_pd(sx, _mm256_cvtepi32_pd(x0)), fy = _mm256_sub_pd(sy, _mm256_cvtepi32_pd(y0));
        const __m128i w00 = Corner4(top, 0), w10 = Corner4(top, 3);
        const __m128i w01 = Corner4(bottom, 0), w11 = Corner4(bottom, 3);
        const __m128i r = Blend4<0>(w00, w10, w01, w11, fx, fy);
        const __m128i g = Blend4<8>(w00, w10, w01, w11, fx, fy);
        const __m128i b = Blend4<16>(w00, w10, w01, w11, fx, fy);
        const __m128i pixels =
            _mm_shuffle_epi8(_mm_or_si128(r, _mm_or_si128(_mm_slli_epi32(g, 8), _mm_slli_epi32(b, 16))), pack);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o), pixels);
        const int32_t last = _mm_extract_epi32(pixels, 2);
        std::memcpy(o + 8, &last, 4);
    }
    if (i < i1)
        AntialiasSpan3Avx2<false>(src, padded, W, H, cxs, cys, rowSin, rowCos, colCos, colSin, i, i1,
                                  out + static_cast<int64_t>(i - i0) * 3);
}

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

// One span of either engine, by the fastest way the processor allows.
template <int C, bool Bicubic>
void AntialiasSpanFast(const TIERowTable& src, const TPaddedSource<C>& padded, int32_t W, int32_t H, double cxs,
                       double cys, double rowSin, double rowCos, const double* colCos, const double* colSin, int32_t i0,
                       int32_t i1, uint8_t* out) {
#if defined(__x86_64__) || defined(__i386__)
    if constexpr (C == 3) {
        if (HasAvx2()) {
            if constexpr (Bicubic)
                BicubicSpan3Avx2(src, padded, W, H, cxs, cys, rowSin, rowCos, colCos, colSin, i0, i1, out);
            else
                BilinearSpan3Avx2(src, padded, W, H, cxs, cys, rowSin, rowCos, colCos, colSin, i0, i1, out);
            return;
        }
    }
#endif
    AntialiasSpan<C, Bicubic>(src, padded, W, H, cxs, cys, rowSin, rowCos, colCos, colSin, i0, i1, out);
}

template <int C>
void AntialiasRows(const TIERowTable& src, TIEBitmap& result, int32_t W, int32_t H, double t,
                   bool bicubic, const uint8_t* bg, TObject* sender, const TIEProgressEvent& onProgress) {
    const int32_t W2 = W + 6, H2 = H + 6;
    const double cs = std::cos(t), sn = std::sin(t);
    const int32_t Wr = Round(std::abs(sn) * (H2 - 1) + std::abs(cs) * (W2 - 1));
    const int32_t Hr = Round(std::abs(cs) * (H2 - 1) + std::abs(sn) * (W2 - 1));
    // Only the part that stays once the 3-pixel border is taken off every side is computed.
    const int32_t Wf = std::max(1, Wr - 6), Hf = std::max(1, Hr - 6);
    const double cxs = (W2 - 1) / 2.0, cys = (H2 - 1) / 2.0, cxd = (Wr - 1) / 2.0, cyd = (Hr - 1) / 2.0;
    AllocateOrThrow(result, Wf, Hf, C == 3 ? ie24RGB : ie8g);
    std::vector<double> colCos(static_cast<size_t>(Wf)), colSin(static_cast<size_t>(Wf));
    for (int32_t i = 0; i < Wf; ++i) {
        colCos[static_cast<size_t>(i)] = (i + 3 - cxd) * cs;
        colSin[static_cast<size_t>(i)] = (i + 3 - cxd) * sn;
    }
    const TPaddedSource<C> padded{src, W, H, bg};
    TIERowTable dst(result, AccessWrite);
    // Pixels done, as a share of the whole.
    const long double per = 100.0L / (static_cast<int64_t>(Wf) * Hf);
    auto report = [&](int64_t done) { Report(onProgress, sender, Trunc(done * per)); };
    // Both pictures are reached through row tables, whose rows stay put: any thread may
    // read and write them. Bands of rows on the threads; each band is made in strips of columns: a strip's rows
    // read a narrow band of source rows, which stays in the caches from one row to the next.
    constexpr int32_t kStrip = 256;
    const int64_t bytesPerRow = static_cast<int64_t>(Wf) * C * (bicubic ? 16 : 4);
    parallel_rows::RunBands(0, Hf, bytesPerRow, true, report, [&](int64_t j0, int64_t j1, auto& progress) {
        for (int32_t i0 = 0; i0 < Wf; i0 += kStrip) {
            const int32_t i1 = std::min(Wf, i0 + kStrip);
            for (int32_t j = static_cast<int32_t>(j0); j < j1; ++j) {
                progress.CheckCancelled();
                const double rowSin = (j + 3 - cyd) * sn, rowCos = (j + 3 - cyd) * cs;
                uint8_t* out = dst[j] + static_cast<int64_t>(i0) * C;
                if (bicubic)
                    AntialiasSpanFast<C, true>(src, padded, W, H, cxs, cys, rowSin, rowCos, colCos.data(), colSin.data(), i0,
                                           i1, out);
                else
                    AntialiasSpanFast<C, false>(src, padded, W, H, cxs, cys, rowSin, rowCos, colCos.data(), colSin.data(),
                                            i0, i1, out);
                progress.Done(i1 - i0);
            }
        }
    });
    dst.Release();
}

template <int C>
void AntialiasEngine(TIEBitmap& bitmap, const uint8_t* bg, uint8_t quality, TObject* sender,
                     const TIEProgressEvent& onProgress, double angle) {
    if (angle == 0 || !std::isfinite(angle) || bitmap.IsEmpty()) return;
    TIEBitmap result;
    {
        TIERowTable src(bitmap, AccessRead);
        AntialiasRows<C>(src, result, bitmap.Width(), bitmap.Height(), angle * kDegToRad, quality == 2, bg, sender,
                         onProgress);
        src.Release();
    }
    InstallPicture(bitmap, result);
}

}  // namespace

bool IsMultipleOf90(double angle) {
    if (!std::isfinite(angle)) return false;
    const int64_t whole = Trunc64(angle);
    return static_cast<long double>(whole) == static_cast<long double>(angle) && whole % 90 == 0;
}

void RotateQuarterTurns(TIEBitmap& source, TIEBitmap& dest, int32_t quarterTurns) {
    if (&source == &dest) return;
    const TIEPixelKind kind = source.PixelFormat();
    if (kind == ieNoPixels || source.IsEmpty()) return;
    const int32_t turns = ((quarterTurns % 4) + 4) % 4;
    const int32_t W = source.Width(), H = source.Height();
    if (turns == 0) {
        dest.Assign(&source);
        dest.ReplaceAlphaChannel(nullptr);
        return;
    }
    AllocateOrThrow(dest, turns == 2 ? W : H, turns == 2 ? H : W, kind);
    source.CopyPaletteTo(&dest);
    TIERowTable src(source, AccessRead);
    TIERowTable dst(dest, AccessWrite);
    switch (source.BitCount()) {
    case 1: QuarterTurnBits(src, dst, W, H, turns, dest.RowLength()); break;
    case 8: QuarterTurnPixels<1>(src, dst, W, H, turns); break;
    case 16: QuarterTurnPixels<2>(src, dst, W, H, turns); break;
    case 24: QuarterTurnPixels<3>(src, dst, W, H, turns); break;
    case 32: QuarterTurnPixels<4>(src, dst, W, H, turns); break;
    case 48: QuarterTurnPixels<6>(src, dst, W, H, turns); break;
    default: break;
    }
    dst.Release();
    src.Release();
    dest.SetFull(false);
}

void Rotate90CWCopy24(TIEBitmap& source, TIEBitmap& dest) {
    if (source.PixelFormat() == ie24RGB) RotateQuarterTurns(source, dest, -1);
}
void Rotate90CWCopy8(TIEBitmap& source, TIEBitmap& dest) {
    if (source.PixelFormat() == ie8g || source.PixelFormat() == ie8p) RotateQuarterTurns(source, dest, -1);
}
void Rotate90CCWCopy24(TIEBitmap& source, TIEBitmap& dest) {
    if (source.PixelFormat() == ie24RGB) RotateQuarterTurns(source, dest, 1);
}
void Rotate90CCWCopy8(TIEBitmap& source, TIEBitmap& dest) {
    if (source.PixelFormat() == ie8g || source.PixelFormat() == ie8p) RotateQuarterTurns(source, dest, 1);
}

void RotateIEBitmap8(TIEBitmap& bitmap, bool antiAlias, uint8_t background, TObject* sender,
                     const TIEProgressEvent& onProgress, double angle) {
    const TIEPixelKind kind = bitmap.PixelFormat();
    if (angle == 0 || !std::isfinite(angle) || bitmap.IsEmpty() || (kind != ie8g && kind != ie8p)) return;
    // Blending two palette indexes gives an unrelated colour: palette pictures are sheared
    // without it.
    ShearEngine(bitmap, antiAlias && kind == ie8g, &background, 1, sender, onProgress, angle);
}

void RotateIEBitmap(TIEBitmap& bitmap, bool antiAlias, TObject* sender, const TIEProgressEvent& onProgress,
                    const TBGRTriple& background, double angle) {
    const TIEPixelKind kind = bitmap.PixelFormat();
    if (angle == 0 || !std::isfinite(angle) || bitmap.IsEmpty() || kind == ieNoPixels) return;
    const TColor colour = RGBToColor(background);
    std::unique_ptr<TIEBitmap> alpha = bitmap.IsAlpha() ? nullptr : bitmap.DetachAlphaChannel();
    uint8_t bg[8] = {};
    switch (kind) {
    case ie24RGB:
    case ie32bgrx:
        ColorToPixelBytes(kind, colour, nullptr, 0, bg);
        ShearEngine(bitmap, antiAlias, bg, kind == ie24RGB ? 3 : 4, sender, onProgress, angle);
        if (alpha) RotateIEBitmap8(*alpha, antiAlias, 0, nullptr, nullptr, angle);
        break;
    case ie8g:
    case ie8p:
        ColorToPixelBytes(kind, colour, bitmap.Palette(), bitmap.PaletteLength(), bg);
        RotateIEBitmap8(bitmap, antiAlias, bg[0], sender, onProgress, angle);
        if (alpha) RotateIEBitmap8(*alpha, antiAlias && kind == ie8g, 0, nullptr, nullptr, angle);
        break;
    case ie1g:
        RotateBitmap1(bitmap, ColorToWhiteBit(colour), sender, onProgress, angle);
        if (alpha) RotateBitmap8Nearest(*alpha, 0, angle);
        break;
    default:
        RotateNearest(bitmap, colour, sender, onProgress, angle);
        if (alpha) RotateNearest(*alpha, clBlack, nullptr, nullptr, angle);
        break;
    }
    if (alpha) {
        alpha->SyncFullFlag();
        bitmap.ReplaceAlphaChannel(std::move(alpha));
    }
}

void RotateBitmap1(TIEBitmap& bitmap, bool backgroundBit, TObject* sender, const TIEProgressEvent& onProgress,
                   double angle) {
    if (bitmap.PixelFormat() != ie1g || bitmap.IsEmpty() || angle == 0 || !std::isfinite(angle)) return;
    NearestSmall(bitmap, true, backgroundBit ? 1 : 0, sender, onProgress, angle);
}

void RotateBitmap8Nearest(TIEBitmap& bitmap, uint8_t background, double angle) {
    const TIEPixelKind kind = bitmap.PixelFormat();
    if ((kind != ie8g && kind != ie8p) || bitmap.IsEmpty() || angle == 0 || !std::isfinite(angle)) return;
    NearestSmall(bitmap, false, background, nullptr, nullptr, angle);
}

void RotateNearest(TIEBitmap& bitmap, TColor background, TObject* sender, const TIEProgressEvent& onProgress,
                   double angle) {
    const TIEPixelKind kind = bitmap.PixelFormat();
    if (kind == ieNoPixels || bitmap.IsEmpty() || !std::isfinite(angle)) return;
    if (IsMultipleOf90(angle)) {
        const int32_t degrees = static_cast<int32_t>(Trunc64(angle) % 360);
        if (degrees == 0) return;  // a plain copy of the picture changes nothing
        if (TurnVclBitmapStorage(bitmap, ((degrees / 90) % 4 + 4) % 4)) return;
        TIEBitmap result;
        RotateQuarterTurns(bitmap, result, degrees / 90);
        InstallPicture(bitmap, result);
        return;
    }
    const int32_t W = bitmap.Width(), H = bitmap.Height();
    const double t = angle * kDegToRad;
    const double cs = std::abs(std::cos(t)), sn = std::abs(std::sin(t));
    const int32_t Wd = std::max(1, Round(cs * W + sn * H)), Hd = std::max(1, Round(sn * W + cs * H));
    TIEBitmap result;
    AllocateOrThrow(result, Wd, Hd, kind);
    bitmap.CopyPaletteTo(&result);
    uint8_t bg[8] = {};
    // A 1-bit picture takes the background as a bit like the 1-bit engine does, rather than
    // always black.
    if (kind == ie1g)
        bg[0] = ColorToWhiteBit(background) ? 1 : 0;
    else
        ColorToPixelBytes(kind, background, bitmap.Palette(), bitmap.PaletteLength(), bg);
    {
        TIERowTable src(bitmap, AccessRead);
        switch (bitmap.BitCount()) {
        case 1: NearestRows<0>(src, result, W, H, t, bg, sender, onProgress); break;
        case 8: NearestRows<1>(src, result, W, H, t, bg, sender, onProgress); break;
        case 16: NearestRows<2>(src, result, W, H, t, bg, sender, onProgress); break;
        case 24: NearestRows<3>(src, result, W, H, t, bg, sender, onProgress); break;
        case 32: NearestRows<4>(src, result, W, H, t, bg, sender, onProgress); break;
        case 48: NearestRows<6>(src, result, W, H, t, bg, sender, onProgress); break;
        default: return;
        }
        src.Release();
    }
    InstallPicture(bitmap, result);
}

void RotateAntialias24(TIEBitmap& bitmap, TColor background, uint8_t quality, TObject* sender,
                       const TIEProgressEvent& onProgress, double angle) {
    if (bitmap.PixelFormat() != ie24RGB) return;
    uint8_t bg[8] = {};
    ColorToPixelBytes(ie24RGB, background, nullptr, 0, bg);
    AntialiasEngine<3>(bitmap, bg, quality, sender, onProgress, angle);
}

void RotateAntialias8(TIEBitmap& bitmap, uint8_t background, uint8_t quality, double angle) {
    if (bitmap.PixelFormat() != ie8g) return;
    AntialiasEngine<1>(bitmap, &background, quality, nullptr, nullptr, angle);
}

// ---------------------------------------------------------------------------------------
// Rotation by the processing component

namespace {

// The angle as the undo caption shows it: up to 15 significant digits, no trailing zeros,
// an exponent only for very large or small values ("1E20").
std::string AngleText(double angle) {
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, angle, std::chars_format::general, 15);
    std::string text(buffer, r.ptr);
    const size_t e = text.find('e');
    if (e != std::string::npos) {
        std::string exponent = text.substr(e + 1);
        const bool negative = !exponent.empty() && exponent[0] == '-';
        if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) exponent.erase(0, 1);
        exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
        text = text.substr(0, e) + "E" + (negative ? "-" : "") + exponent;
    }
    return text;
}

}  // namespace

void TImvoraProc::Rotate(double angle, bool antiAlias, uint8_t quality, TColor background) {
    if (angle == 0 || !std::isfinite(angle)) return;
    if (!PrepareImage({})) return;
    if (AutoUndo()) SaveUndoCaptioned("Rotate " + AngleText(angle), usImage);
    if (background == kBackgroundProperty) background = GetBackground();
    TIEBitmap& image = *IEBitmap();
    const TIEPixelKind kind = image.PixelFormat();
    // The alpha channel turns separately, with transparent corners, by the engine that
    // matches the picture's so that both come out the same size.
    std::unique_ptr<TIEBitmap> alpha = image.HasAlphaChannel() ? image.DetachAlphaChannel() : nullptr;
    try {
        if (antiAlias && (kind == ie24RGB || kind == ie1g)) {
            if (quality != 0 && !IsMultipleOf90(angle) && kind == ie24RGB) {
                RotateAntialias24(image, background, quality, this, OnProgress, angle);
                if (alpha) RotateAntialias8(*alpha, 0, quality, angle);
            } else {
                RotateIEBitmap(image, antiAlias, this, OnProgress, ColorToTRGB(background), angle);
                if (alpha && kind == ie1g) RotateBitmap8Nearest(*alpha, 0, angle);
                if (alpha && kind != ie1g) RotateIEBitmap8(*alpha, antiAlias, 0, nullptr, nullptr, angle);
            }
        } else {
            RotateNearest(image, background, this, OnProgress, angle);
            if (alpha) RotateNearest(*alpha, clBlack, nullptr, nullptr, angle);
        }
    } catch (...) {
        // The alpha channel goes back only where it still fits the picture.
        if (alpha && alpha->Width() == image.Width() && alpha->Height() == image.Height())
            image.ReplaceAlphaChannel(std::move(alpha));
        throw;
    }
    if (alpha) {
        alpha->SyncFullFlag();
        image.ReplaceAlphaChannel(std::move(alpha));
    }
    Update();
    DoFinishWork();
}
