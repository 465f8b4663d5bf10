// Draws the textures the editor ships with: a few categories of seamless 128 x 128 pictures,
// made here from formulas so that the program owns every pixel it installs. Run at build
// time with the textures folder to fill: make_textures <folder>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "resources/bmp24_writer.h"

namespace {

// Each texture is a function from pixel coordinates to a colour, and main runs a table of them
// through WriteBmp into one folder per category. Randomness comes from Lattice, a hash without
// stored state; Noise blends it between lattice points and Fractal sums Noise at several scales.
// Tiles join without a seam because lattice coordinates wrap and each pattern's step divides
// kSize; the checker repeats every 32 pixels, so kSize must stay a multiple of 32.
constexpr int kSize = 128;
constexpr double kPi = 3.14159265358979323846;

struct Rgb {
    double r, g, b;
};

// A repeatable pseudo-random value in [0, 1) for a lattice point of a grid that repeats
// every periodX by periodY points.
double Lattice(int x, int y, int periodX, int periodY, uint32_t seed) {
    // The second modulo brings negative coordinates into range: with a period of 8, -1 gives -1,
    // then 7.
    x = ((x % periodX) + periodX) % periodX;
    y = ((y % periodY) + periodY) % periodY;
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    // Keeping 24 bits and dividing by 2^24 holds the result below 1.
    return (h & 0xFFFFFF) / double(0x1000000);
}

double Lattice(int x, int y, int period, uint32_t seed) { return Lattice(x, y, period, period, seed); }

// Smooth noise that repeats every kSize pixels: periodX by periodY cells.
double Noise(double x, double y, int periodX, int periodY, uint32_t seed) {
    // Pixels become cell units, so x = kSize lands on lattice point periodX, which Lattice wraps
    // to 0.
    const double fx = x * periodX / kSize, fy = y * periodY / kSize;
    const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
    const double tx = fx - ix, ty = fy - iy;
    // This curve is flat at 0 and 1, so cell borders show no crease.
    const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const double a = Lattice(ix, iy, periodX, periodY, seed), b = Lattice(ix + 1, iy, periodX, periodY, seed);
    const double c = Lattice(ix, iy + 1, periodX, periodY, seed), d = Lattice(ix + 1, iy + 1, periodX, periodY, seed);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

double Noise(double x, double y, int period, uint32_t seed) { return Noise(x, y, period, period, seed); }

// Octaves of noise, in [0, 1).
double Fractal(double x, double y, int period, int octaves, uint32_t seed) {
    double sum = 0, weight = 0, amplitude = 1;
    for (int o = 0; o < octaves; ++o) {
        // Doubling a whole number of cells keeps every octave seamless, and the shifted seed gives
        // each its own lattice. Callers must pass at least one octave, or the division below is
        // 0/0.
        sum += amplitude * Noise(x, y, period << o, seed + static_cast<uint32_t>(o));
        weight += amplitude;
        amplitude /= 2;
    }
    return sum / weight;
}

// Clamping comes before rounding so that the cast can't wrap.
uint8_t Byte(double v) { return static_cast<uint8_t>(std::lround(std::fmin(std::fmax(v, 0.0), 255.0))); }

bool WriteBmp(const std::filesystem::path& file, const std::function<Rgb(int, int)>& pixel) {
    return WriteBmp24File(file, kSize, kSize, [&](int x, int y, uint8_t* bgr) {
        const Rgb c = pixel(x, y);
        bgr[0] = Byte(c.b), bgr[1] = Byte(c.g), bgr[2] = Byte(c.r);
    });
}

Rgb Grey(double v) { return {v, v, v}; }

struct Texture {
    const char* category;
    const char* name;
    std::function<Rgb(int, int)> pixel;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_textures <folder>\n");
        return 2;
    }
    const std::filesystem::path root(argv[1]);
    const std::vector<Texture> textures = {
        {"Paper", "grain", [](int x, int y) { return Grey(200 + 40 * Fractal(x, y, 32, 3, 11)); }},
        {"Paper", "fibres",
         [](int x, int y) {
             // Cells are 32 pixels wide but only 2 high, which stretches the noise sideways.
             const double streak = Noise(x, y, 4, 64, 21);  // long fibres across
             return Grey(190 + 35 * Fractal(x, y, 16, 3, 22) + 25 * streak);
         }},
        {"Canvas", "weave",
         [](int x, int y) {
             const double warp = std::sin(2 * kPi * x / 8.0), weft = std::sin(2 * kPi * y / 8.0);
             // Alternate 8-pixel blocks take their ridges from x or from y.
             const double over = ((x / 8 + y / 8) % 2 == 0) ? warp : weft;
             return Grey(160 + 50 * std::fabs(over) + 20 * Fractal(x, y, 16, 2, 31));
         }},
        {"Canvas", "linen",
         [](int x, int y) {
             // At whole pixels each sine is 0 or 1 in size, so v is 0, 0.5 or 1; at (1, 0) it is
             // 0.5 and red is 195.
             const double v = 0.5 * std::fabs(std::sin(2 * kPi * x / 4.0)) + 0.5 * std::fabs(std::sin(2 * kPi * y / 4.0));
             return Rgb{170 + 50 * v, 160 + 45 * v, 140 + 40 * v};
         }},
        {"Stone", "granite",
         [](int x, int y) {
             // About 3% of pixels are darkened by 60.
             const double v = Fractal(x, y, 8, 5, 41), speck = Lattice(x, y, kSize, 42) > 0.97 ? -60 : 0;
             return Grey(70 + 140 * v + speck);
         }},
        {"Stone", "marble",
         [](int x, int y) {
             const double turbulence = Fractal(x, y, 4, 5, 51);
             // The phase makes two full turns across the tile, so it meets itself at the edges;
             // turbulence bends the bands.
             const double vein = std::fabs(std::sin(2 * kPi * (x + y) / double(kSize) * 2 + 6 * turbulence));
             return Rgb{150 + 100 * vein, 150 + 95 * vein, 145 + 95 * vein};
         }},
        {"Wood", "rings",
         [](int x, int y) {
             // Sines replace plain distances so that the rings wrap, with centres wherever both
             // are zero, such as (0, 0) and (64, 64).
             const double dx = std::sin(2 * kPi * x / kSize), dy = std::sin(2 * kPi * y / kSize);
             const double ring = std::sin(2 * kPi * (4 * std::sqrt(dx * dx + dy * dy) + 0.6 * Fractal(x, y, 4, 3, 61)));
             const double v = 0.5 + 0.5 * ring;
             return Rgb{120 + 70 * v, 75 + 45 * v, 35 + 20 * v};
         }},
        {"patterns", "checker", [](int x, int y) { return Grey(((x / 16 + y / 16) % 2) ? 230 : 60); }},
        {"patterns", "dots",
         [](int x, int y) {
             // The centre lies between pixels 7 and 8, keeping the dot symmetric.
             const double cx = (x % 16) - 7.5, cy = (y % 16) - 7.5;
             return Grey(cx * cx + cy * cy < 25 ? 40 : 235);
         }},
    };
    for (const Texture& t : textures) {
        std::error_code error;
        std::filesystem::create_directories(root / t.category, error);
        // The first failure ends the run, leaving files already written in place.
        if (error || !WriteBmp(root / t.category / (std::string(t.name) + ".bmp"), t.pixel)) {
            std::fprintf(stderr, "make_textures: cannot write %s/%s\n", t.category, t.name);
            return 1;
        }
    }
    return 0;
}
