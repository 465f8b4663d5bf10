// Draws the presets the editor ships beside itself, so that the program owns every file it
// installs: the brush shapes, the gradient presets, the colour palettes, the Task wizard's
// pictures, the picture frames, the selection frames and the clip-art objects. Run at build
// time with the program's folder: make_presets <folder>
//
//   brushes/           24-bit BMP brush shapes, black paints and white leaves alone
//   gradients/Presets/ ".gdt" gradients: lines of decimal numbers, CR LF
//   Palettes/          ".zvl" palettes: one colour value (0x00BBGGRR) a line, CR LF
//   Wizards/           the Task wizard's JPEG pictures, one for each task
//   picture frames/    32-bit PNG frames, the inside transparent
//   selection frames/  selection shapes, black selected and white not
//   objects/           32-bit PNG clip-art for picture layers
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "resources/bmp24_writer.h"

namespace fs = std::filesystem;

namespace {

// Half a turn in radians. Angles here run clockwise on the picture, as y grows downwards.
constexpr double kPi = 3.14159265358979323846;

// Set by Fail and not cleared again; main turns it into the exit code. One file that cannot be
// written therefore does not stop the rest from being made, yet the build step still fails.
bool gFailed = false;

void Fail(const fs::path& file) {
    std::fprintf(stderr, "make_presets: cannot write %s\n", file.string().c_str());
    gFailed = true;
}

// A repeatable pseudo-random value in [0, 1).
double Hash(uint32_t a, uint32_t b, uint32_t seed) {
    // Unsigned arithmetic wraps in a defined way, so the same three numbers give the same value on
    // every run and the shapes drawn from it can be reproduced. The seed keeps one picture's
    // values apart from another's. Changing a constant here changes every picture that uses Hash.
    uint32_t h = a * 374761393u + b * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    // The low 24 bits are divided by 2^24, so the largest result is 16777215 / 16777216 and 1
    // itself is not reached.
    return (h & 0xFFFFFF) / double(0x1000000);
}

// The conversion gives a known layout of three bytes a pixel in the order red, green, blue,
// whatever format the source had; the lambda swaps them into the blue, green, red order of a BMP.
void WriteBmp24(const fs::path& file, const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    const bool written = WriteBmp24File(file, image.width(), image.height(), [&](int x, int y, uint8_t* bgr) {
        const uint8_t* in = image.constScanLine(y) + 3 * x;
        bgr[0] = in[2], bgr[1] = in[1], bgr[2] = in[0];
    });
    if (!written) Fail(file);
}

// One decimal number a line. The stream is binary so that the CR LF written here reaches the file
// unchanged on platforms that translate line ends in text mode.
void WriteLines(const fs::path& file, const std::vector<long long>& values) {
    std::ofstream stream(file, std::ios::binary);
    for (long long v : values) stream << v << "\r\n";
    if (!stream) Fail(file);
}

// A quality of -1 is Qt's own default for the format; the JPEG pictures pass 92.
void SaveImage(const fs::path& file, const QImage& image, const char* format, int quality = -1) {
    if (!image.save(QString::fromStdString(file.string()), format, quality)) Fail(file);
}

// ---- brushes ----

constexpr int kBrush = 128;

// A brush drawn as a black shape on white by the painter routine.
QImage BrushPicture(const std::function<void(QPainter&)>& draw) {
    // Antialiasing leaves grey pixels along the edge of the shape, which act as partly painting
    // ones. The pen is off so that shapes are filled to their exact outline.
    QImage image(kBrush, kBrush, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    draw(p);
    return image;
}

// A brush whose grey level is given for each pixel: 0 paints fully, 1 not at all.
QImage BrushLevels(const std::function<double(double, double)>& level) {
    QImage image(kBrush, kBrush, QImage::Format_RGB32);
    for (int y = 0; y < kBrush; ++y)
        for (int x = 0; x < kBrush; ++x) {
            // The level is sampled at the centre of the pixel, hence the added half: with 128
            // pixels the middle of the picture, 64, falls between pixels 63 and 64 and the brush
            // comes out symmetrical. Results outside 0 to 1 are clamped, so a level routine may
            // overshoot.
            const double v = std::clamp(level(x + 0.5, y + 0.5), 0.0, 1.0);
            const int g = static_cast<int>(std::lround(v * 255));
            image.setPixel(x, y, qRgb(g, g, g));
        }
    return image;
}

// Walks round 2 * points corners, outer and inner radius by turns, one every kPi / points. Five
// points give ten corners 36 degrees apart. The default turn of -kPi / 2 puts the first tip
// straight up.
QPainterPath Star(QPointF centre, double outer, double inner, int points, double turn = -kPi / 2) {
    QPainterPath path;
    for (int i = 0; i < 2 * points; ++i) {
        const double r = i % 2 ? inner : outer, a = turn + i * kPi / points;
        const QPointF at(centre.x() + r * std::cos(a), centre.y() + r * std::sin(a));
        if (i == 0) path.moveTo(at);
        else path.lineTo(at);
    }
    path.closeSubpath();
    return path;
}

// Drawn from the bottom tip up the left side to the notch a quarter down the box, then back down
// the right side as its mirror image: each fraction f of the width on the left appears as 1 - f on
// the right. Control points lie 5 percent outside the box, but the curve does not reach them;
// halfway along the lower left curve x is at about 0.08 of the width.
QPainterPath Heart(QRectF box) {
    const double x = box.x(), y = box.y(), w = box.width(), h = box.height();
    QPainterPath path;
    path.moveTo(x + w / 2, y + h);
    path.cubicTo(x - w * 0.05, y + h * 0.6, x, y + h * 0.05, x + w * 0.27, y + h * 0.03);
    path.cubicTo(x + w * 0.42, y + h * 0.02, x + w / 2, y + h * 0.15, x + w / 2, y + h * 0.25);
    path.cubicTo(x + w / 2, y + h * 0.15, x + w * 0.58, y + h * 0.02, x + w * 0.73, y + h * 0.03);
    path.cubicTo(x + w, y + h * 0.05, x + w * 1.05, y + h * 0.6, x + w / 2, y + h);
    return path;
}

// All nine pictures are drawn while the list is built, and only then written. The folder must
// exist already; main creates it.
void MakeBrushes(const fs::path& folder) {
    const double c = kBrush / 2.0;
    struct Brush {
        const char* name;
        QImage picture;
    };
    const std::vector<Brush> brushes = {
        // The first brush is the one a new user paints with: round and soft, as the built-in one.
        {"brush1.bmp", BrushLevels([c](double x, double y) {
             // The distance is a share of a radius of 62 pixels. The square root lets the ink fade
             // quickly near the middle and slowly further out: half way to the rim the level is
             // 0.71, a grey of 180. Beyond the rim the brush is white.
             const double d = std::hypot(x - c, y - c) / (c - 2);
             return d >= 1 ? 1.0 : std::sqrt(d);
         })},
        {"brush2.bmp", BrushPicture([c](QPainter& p) { p.drawEllipse(QPointF(c, c), c - 4, c - 4); })},
        {"brush3.bmp", BrushPicture([](QPainter& p) { p.drawRect(QRectF(8, 8, kBrush - 16, kBrush - 16)); })},
        {"brush4.bmp", BrushPicture([c](QPainter& p) { p.drawPath(Star(QPointF(c, c + 6), c - 4, c * 0.42, 5)); })},
        // A flat calligraphic tip, turned 45 degrees.
        {"brush5.bmp", BrushPicture([c](QPainter& p) {
             // The origin is moved to the middle first, so the rotation turns the ellipse about
             // its own centre. A negative angle turns it anticlockwise, so the tip rises to the
             // right.
             p.translate(c, c);
             p.rotate(-45);
             p.drawEllipse(QPointF(0, 0), c - 4, c * 0.22);
         })},
        // Splatter: drops of many sizes thrown about the centre.
        {"brush6.bmp", BrushPicture([c](QPainter& p) {
             for (uint32_t i = 0; i < 70; ++i) {
                 // The square root spreads the drops evenly over the disc; a plain random radius
                 // would crowd them in the middle. The second argument of Hash, 1 to 3, gives
                 // angle, distance and size independent values for one drop.
                 const double a = 2 * kPi * Hash(i, 1, 6), r = (c - 12) * std::sqrt(Hash(i, 2, 6));
                 // Drops shrink towards the rim. At the greatest distance, 52, a drop has a radius
                 // of at most 2 + 9 * 0.1875, about 3.7, so it ends about 56 from the centre and
                 // stays inside the picture's 64.
                 const double size = 2 + 9 * Hash(i, 3, 6) * (1 - r / c);
                 p.drawEllipse(QPointF(c + r * std::cos(a), c + r * std::sin(a)), size, size);
             }
         })},
        // Chalk: a round tip with a grain that lets the paper through.
        {"brush7.bmp", BrushLevels([c](double x, double y) {
             const double d = std::hypot(x - c, y - c) / (c - 4);
             // x and y arrive as pixel centres, such as 10.5; the casts bring them back to whole
             // pixel numbers, so each pixel has its own grain value.
             const double grain = Hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 7);
             if (d >= 1) return 1.0;
             // The share of bare pixels grows with the square of the distance, from about 35
             // percent in the middle to about 95 percent at the rim. Pixels that do paint are
             // nearly black, with a level below 0.15.
             return grain < 0.35 + 0.6 * d * d ? 1.0 : 0.15 * grain;
         })},
        // Bristles: streaks of uneven length across a round tip.
        {"brush8.bmp", BrushLevels([c](double x, double y) {
             const double dx = (x - c) / (c - 4), dy = (y - c) / (c - 4);
             if (dx * dx + dy * dy >= 1) return 1.0;
             // Each bristle is a column five pixels wide. Every pixel in the column hashes the
             // same number, so ink and reach hold for its full length.
             const int bristle = static_cast<int>(x) / 5;
             const double ink = Hash(static_cast<uint32_t>(bristle), 0, 8);
             const double reach = 0.55 + 0.45 * Hash(static_cast<uint32_t>(bristle), 1, 8);
             // A bristle ends at its own reach, between 0.55 and 1 of the radius above and below
             // the middle. Within it the level lies between 0.1 and 0.8 and rises towards the
             // ends, so streaks grow paler outwards.
             return std::fabs(dy) > reach ? 1.0 : 0.1 + 0.7 * ink * (0.5 + 0.5 * std::fabs(dy));
         })},
        {"brush9.bmp", BrushPicture([](QPainter& p) { p.drawPath(Heart(QRectF(10, 12, kBrush - 20, kBrush - 22))); })},
    };
    for (const Brush& b : brushes) WriteBmp24(folder / b.name, b.picture);
}

// ---- gradients ----

struct Stop {
    // Colour parts run from 0 to 255, width and amount from 0 to 100. An amount of 100 is full
    // colour and 0 lets the picture through; WriteGradient stores the opposite, 100 - amount.
    int r, g, b, width, amount;
};

// Widths are shares of 100: the last stop takes what the others leave.
void WriteGradient(const fs::path& file, const std::vector<Stop>& stops, int blendMode = 0) {
    // The file begins with the number of stops and the blend mode, then has five lines for each
    // stop: red, green, blue, width and transparency. Seven stops make 2 + 7 * 5 = 37 lines.
    std::vector<long long> lines = {static_cast<long long>(stops.size()), blendMode};
    int used = 0;
    for (size_t i = 0; i < stops.size(); ++i) {
        // The width given for the last stop is ignored, which makes the widths add up to 100
        // whatever rounding the others went through. The earlier widths must not add up to more
        // than 100, or the last would be negative.
        const int width = i + 1 == stops.size() ? 100 - used : stops[i].width;
        used += width;
        for (int v : {stops[i].r, stops[i].g, stops[i].b, width, 100 - stops[i].amount}) lines.push_back(v);
    }
    WriteLines(file, lines);
}

// n stops of equal width.
std::vector<Stop> Even(const std::vector<QColor>& colours) {
    std::vector<Stop> stops;
    // Whole-number division, so colours must not be empty. Seven colours get 14 each, and
    // WriteGradient widens the last to 100 - 84 = 16.
    const int width = 100 / static_cast<int>(colours.size());
    for (const QColor& c : colours) stops.push_back({c.red(), c.green(), c.blue(), width, 100});
    return stops;
}

void MakeGradients(const fs::path& folder) {
    WriteGradient(folder / "Black to White.gdt", Even({QColor(0, 0, 0), QColor(255, 255, 255)}));
    WriteGradient(folder / "Rainbow.gdt", Even({QColor(255, 0, 0), QColor(255, 128, 0), QColor(255, 255, 0),
                                               QColor(0, 200, 0), QColor(0, 160, 255), QColor(40, 40, 220),
                                               QColor(140, 0, 200)}));
    WriteGradient(folder / "Sepia.gdt", Even({QColor(40, 26, 13), QColor(112, 66, 20), QColor(190, 145, 90),
                                             QColor(245, 225, 190)}));
    WriteGradient(folder / "Metal.gdt", Even({QColor(90, 94, 100), QColor(220, 224, 230), QColor(130, 134, 140),
                                             QColor(245, 246, 248), QColor(100, 104, 110)}));
    WriteGradient(folder / "Gold.gdt", Even({QColor(110, 75, 10), QColor(240, 200, 80), QColor(160, 115, 25),
                                            QColor(255, 235, 150), QColor(130, 90, 15)}));
    WriteGradient(folder / "Copper.gdt", Even({QColor(90, 40, 20), QColor(200, 110, 60), QColor(240, 170, 120),
                                              QColor(150, 70, 35)}));
    WriteGradient(folder / "Sunset.gdt", Even({QColor(30, 20, 80), QColor(150, 40, 120), QColor(240, 90, 60),
                                              QColor(255, 180, 60), QColor(255, 235, 150)}));
    WriteGradient(folder / "Ocean.gdt", Even({QColor(0, 20, 60), QColor(0, 80, 140), QColor(0, 160, 200),
                                             QColor(150, 230, 240)}));
    WriteGradient(folder / "Fire.gdt", Even({QColor(40, 0, 0), QColor(200, 20, 0), QColor(255, 130, 0),
                                            QColor(255, 230, 80), QColor(255, 255, 220)}));
    WriteGradient(folder / "Forest.gdt", Even({QColor(20, 50, 15), QColor(60, 120, 40), QColor(150, 190, 80),
                                              QColor(230, 240, 170)}));
    WriteGradient(folder / "Pastel.gdt", Even({QColor(255, 200, 210), QColor(255, 240, 190), QColor(200, 240, 210),
                                              QColor(190, 215, 255), QColor(225, 200, 250)}));
    WriteGradient(folder / "Blue Sky.gdt", Even({QColor(30, 90, 190), QColor(110, 170, 240), QColor(225, 240, 255)}));
    // Colour that fades away: the second stop lets the picture through.
    WriteGradient(folder / "Black to Transparent.gdt", {{0, 0, 0, 50, 100}, {0, 0, 0, 50, 0}});
    // Both stops keep the same white, and only the amount changes. A different colour in the
    // second stop would tint the fading part.
    WriteGradient(folder / "White to Transparent.gdt", {{255, 255, 255, 50, 100}, {255, 255, 255, 50, 0}});
}

// ---- palettes ----

long long ColorValue(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

// The order of the colours is the order of the lines in the file. There is no count in front,
// unlike a gradient.
void WritePalette(const fs::path& file, const std::vector<QColor>& colours) {
    std::vector<long long> lines;
    for (const QColor& c : colours) lines.push_back(ColorValue(c));
    WriteLines(file, lines);
}

void MakePalettes(const fs::path& folder) {
    std::vector<QColor> web, greys, rainbow, skin, earth, pastel;
    // Six levels for each part, 51 apart (0, 51, up to 255), make 6 * 6 * 6 = 216 colours, with
    // blue changing fastest.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b) web.emplace_back(r * 51, g * 51, b * 51);
    // Multiplying before dividing keeps the ends exact: step 1 gives 255 / 31 = 8, and step 31
    // gives exactly 255.
    for (int i = 0; i < 32; ++i) greys.emplace_back(i * 255 / 31, i * 255 / 31, i * 255 / 31);
    // Hues step by 360 / 64 with the fraction dropped: 0, 5, 11 and so on up to 354. Every second
    // colour has its saturation lowered from 255 to 185.
    for (int i = 0; i < 64; ++i) rainbow.push_back(QColor::fromHsv(i * 360 / 64 % 360, 255 - (i % 2) * 70, 255));
    for (int i = 0; i < 16; ++i) {
        // Dividing by 15 and not 16 lets t reach 1 at the last of the 16 tones, which run from
        // (255, 224, 196) to (145, 84, 46).
        const double t = i / 15.0;
        skin.emplace_back(static_cast<int>(255 - 110 * t), static_cast<int>(224 - 140 * t), static_cast<int>(196 - 150 * t));
    }
    for (const QColor& c : {QColor(101, 67, 33), QColor(139, 90, 43), QColor(160, 120, 70), QColor(194, 160, 110),
                            QColor(222, 200, 160), QColor(85, 107, 47), QColor(107, 142, 35), QColor(128, 128, 0),
                            QColor(143, 188, 143), QColor(46, 79, 79), QColor(112, 128, 144), QColor(176, 196, 222),
                            QColor(205, 92, 92), QColor(178, 34, 34), QColor(210, 105, 30), QColor(244, 164, 96)})
        earth.push_back(c);
    // 24 hues 15 degrees apart end at 345, so red is not repeated. Saturation goes round through
    // 60, 75 and 90.
    for (int i = 0; i < 24; ++i) pastel.push_back(QColor::fromHsv(i * 15, 60 + (i % 3) * 15, 250));
    WritePalette(folder / "Web Safe.zvl", web);
    WritePalette(folder / "Greys.zvl", greys);
    WritePalette(folder / "Rainbow.zvl", rainbow);
    WritePalette(folder / "Skin Tones.zvl", skin);
    WritePalette(folder / "Earth.zvl", earth);
    WritePalette(folder / "Pastels.zvl", pastel);
}

// ---- the Task wizard's pictures ----

constexpr int kWizardW = 320, kWizardH = 160;

// A small landscape: sky, sun, hills and a tree, in the colours given.
void Landscape(QPainter& p, QRectF box, double saturation, double contrast) {
    // Scales the saturation and moves the brightness towards or away from one half. A brightness
    // of 0.9 with a contrast of 0.45 becomes 0.5 + 0.4 * 0.45 = 0.68. Brightness is clamped but
    // saturation is not, so the saturation factor should not exceed 1.
    auto tone = [&](int r, int g, int b) {
        QColor c(r, g, b);
        float h, s, v;
        c.getHsvF(&h, &s, &v);
        const double vv = std::clamp(0.5 + (v - 0.5) * contrast, 0.0, 1.0);
        // Qt reports a hue of -1 for greys, which have none; it is replaced by 0, and as their
        // saturation is 0 the colour is not affected.
        return QColor::fromHsvF(h < 0 ? 0 : h, static_cast<float>(s * saturation), static_cast<float>(vv));
    };
    p.save();
    // Keeps the scene inside its panel. The clip, pen and brush set here are undone by restore(),
    // so the second panel starts from the painter's former state.
    p.setClipRect(box);
    QLinearGradient sky(box.topLeft(), box.bottomLeft());
    sky.setColorAt(0, tone(60, 130, 230));
    sky.setColorAt(1, tone(190, 220, 250));
    p.fillRect(box, sky);
    p.setPen(Qt::NoPen);
    p.setBrush(tone(255, 210, 60));
    p.drawEllipse(QPointF(box.right() - 30, box.top() + 30), 16, 16);
    QPainterPath hills;
    // The outline starts and ends at the bottom corners, so filling it covers everything below the
    // curve. It is painted after the sky and sun and before the tree, which must stand in front.
    hills.moveTo(box.left(), box.bottom());
    hills.lineTo(box.left(), box.top() + box.height() * 0.65);
    hills.cubicTo(box.left() + box.width() * 0.3, box.top() + box.height() * 0.45, box.left() + box.width() * 0.6,
                  box.top() + box.height() * 0.8, box.right(), box.top() + box.height() * 0.6);
    hills.lineTo(box.right(), box.bottom());
    p.setBrush(tone(60, 150, 50));
    p.drawPath(hills);
    p.setBrush(tone(110, 70, 30));
    // Trunk first, crown after it. In a panel 130 high the trunk begins 65 below the top and the
    // crown reaches to 58.5 + 22 = 80.5, so the crown hides the trunk's upper end.
    p.drawRect(QRectF(box.left() + 36, box.top() + box.height() * 0.5, 8, 30));
    p.setBrush(tone(30, 110, 40));
    p.drawEllipse(QPointF(box.left() + 40, box.top() + box.height() * 0.45), 20, 22);
    p.setBrush(tone(220, 50, 60));
    p.drawEllipse(QPointF(box.left() + box.width() * 0.65, box.top() + box.height() * 0.8), 7, 7);
    p.restore();
}

// Works for arrows pointing right only, since the shaft is shortened and the head laid out along
// x.
void Arrow(QPainter& p, QPointF from, QPointF to) {
    p.save();
    p.setPen(QPen(QColor(60, 60, 60), 4, Qt::SolidLine, Qt::RoundCap));
    // The shaft stops 8 short of the tip. Its round cap adds 2 more and so ends inside the head,
    // which is 14 long; a shaft drawn to the tip would blunt the point.
    p.drawLine(from, to - QPointF(8, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 60, 60));
    QPainterPath head;
    head.moveTo(to);
    head.lineTo(to + QPointF(-14, -9));
    head.lineTo(to + QPointF(-14, 9));
    head.closeSubpath();
    p.drawPath(head);
    p.restore();
}

// Two panels, before and after, with an arrow between.
QImage BeforeAfter(const std::function<void(QPainter&, QRectF)>& before,
                   const std::function<void(QPainter&, QRectF)>& after) {
    QImage image(kWizardW, kWizardH, QImage::Format_RGB32);
    image.fill(QColor(245, 245, 240));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Both panels are 125 by 130 and 10 from the outer edges. The gap between them runs from 135
    // to 185, and the arrow from 143 to 177 is centred in it.
    const QRectF left(10, 15, 125, 130), right(185, 15, 125, 130);
    before(p, left);
    after(p, right);
    // The outlines are drawn after both panels, as the panels' fills would otherwise cover the
    // inner half of the line. Pen and brush are set anew because a panel routine may leave its own
    // behind.
    p.setPen(QPen(QColor(120, 120, 120), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(left);
    p.drawRect(right);
    Arrow(p, QPointF(143, 80), QPointF(177, 80));
    return image;
}

// The blossom sits 12 above the middle of the box. The stem is drawn first so that petals and
// heart cover its upper end. Pass ground as false to draw over something already in the box, which
// the background fill would wipe out.
void Flower(QPainter& p, QRectF box, QColor petals, bool ground = true) {
    p.save();
    if (ground) p.fillRect(box, QColor(200, 230, 190));
    p.setPen(QPen(QColor(40, 120, 40), 4));
    const QPointF centre = box.center() - QPointF(0, 12);
    p.drawLine(centre, QPointF(centre.x(), box.bottom()));
    p.setPen(Qt::NoPen);
    p.setBrush(petals);
    for (int i = 0; i < 6; ++i) {
        const double a = i * kPi / 3;
        // Six petals 60 degrees apart, each of radius 16 and 24 from the centre, so the blossom
        // reaches 40 to the left and right. The clone picture counts on this width.
        p.drawEllipse(centre + QPointF(24 * std::cos(a), 24 * std::sin(a)), 16, 16);
    }
    p.setBrush(QColor(250, 210, 40));
    p.drawEllipse(centre, 13, 13);
    p.restore();
}

void Eye(QPainter& p, QRectF box, QColor pupil) {
    p.save();
    p.fillRect(box, QColor(235, 195, 165));
    const QPointF c = box.center();
    QPainterPath lids;
    lids.moveTo(c.x() - 55, c.y());
    // A quadratic curve rises only half as far as its control point: 55 above the middle gives a
    // lid 27.5 high, which leaves room for the iris of radius 25.
    lids.quadTo(c.x(), c.y() - 55, c.x() + 55, c.y());
    lids.quadTo(c.x(), c.y() + 55, c.x() - 55, c.y());
    p.setPen(QPen(QColor(90, 50, 30), 3));
    p.setBrush(Qt::white);
    p.drawPath(lids);
    // From here on painting is held within the lids, so iris, pupil and highlight cannot spill
    // onto the skin. The clip is lifted by restore().
    p.setClipPath(lids);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 120, 60));
    p.drawEllipse(c, 25, 25);
    p.setBrush(pupil);
    p.drawEllipse(c, 12, 12);
    p.setBrush(Qt::white);
    p.drawEllipse(c + QPointF(-6, -6), 4, 4);
    p.restore();
}

// The same picture as the painter draws it, blurred by a box of the given radius.
QImage Blurred(const QImage& source, int radius) {
    QImage out = source.convertToFormat(QImage::Format_RGB32);
    // Reads come from this untouched copy. Averaging from the picture being written would feed
    // already blurred pixels into their neighbours.
    const QImage in = out.copy();
    for (int y = 0; y < in.height(); ++y)
        for (int x = 0; x < in.width(); ++x) {
            int r = 0, g = 0, b = 0, n = 0;
            for (int dy = -radius; dy <= radius; ++dy)
                for (int dx = -radius; dx <= radius; ++dx) {
                    // Positions beyond the edge repeat the nearest edge pixel, so the border does
                    // not darken and n is the same everywhere: 49 for a radius of 3. In column 0
                    // that radius counts the edge column four times out of seven.
                    const int sx = std::clamp(x + dx, 0, in.width() - 1), sy = std::clamp(y + dy, 0, in.height() - 1);
                    const QRgb v = in.pixel(sx, sy);
                    r += qRed(v);
                    g += qGreen(v);
                    b += qBlue(v);
                    ++n;
                }
            out.setPixel(x, y, qRgb(r / n, g / n, b / n));
        }
    return out;
}

// Each picture shows a task's effect by calling the same drawing routine twice with different
// colours or tones, so the two panels differ only in what the task changes.
void MakeWizards(const fs::path& folder) {
    SaveImage(folder / "wiz_recolor.jpg",
              BeforeAfter([](QPainter& p, QRectF box) { Flower(p, box, QColor(220, 40, 60)); },
                          [](QPainter& p, QRectF box) { Flower(p, box, QColor(90, 70, 230)); }),
              "JPG", 92);
    SaveImage(folder / "wiz_redeye.jpg",
              BeforeAfter([](QPainter& p, QRectF box) { Eye(p, box, QColor(215, 20, 20)); },
                          [](QPainter& p, QRectF box) { Eye(p, box, QColor(15, 15, 15)); }),
              "JPG", 92);
    // Clone: the flower of the source panel painted again beside the cross that marks the source.
    SaveImage(folder / "wiz_clone.jpg",
              BeforeAfter(
                  [](QPainter& p, QRectF box) {
                      Flower(p, box, QColor(240, 140, 30));
                      p.setPen(QPen(QColor(0, 0, 0), 2));
                      // The same 12 pixel rise that Flower uses, so the cross lies on the middle
                      // of the blossom. The ring of radius 45 clears the petals, which reach 40.
                      const QPointF c = box.center() - QPointF(0, 12);
                      p.drawLine(c - QPointF(10, 0), c + QPointF(10, 0));
                      p.drawLine(c - QPointF(0, 10), c + QPointF(0, 10));
                      p.setBrush(Qt::NoBrush);
                      p.drawEllipse(c, 45, 45);
                  },
                  [](QPainter& p, QRectF box) {
                      // The flower and its copy, side by side.
                      p.fillRect(box, QColor(200, 230, 190));
                      // The copies stand 0.22 * 125 = 27.5 to either side of the middle. At the
                      // scale of 0.62 a blossom reaches 40 * 0.62 = 24.8 sideways, so the two do
                      // not touch.
                      for (double shift : {-0.22, 0.22}) {
                          p.save();
                          // The clip is set before the painter is moved and scaled, so it means
                          // the panel itself and not its reduced image.
                          p.setClipRect(box);
                          const QPointF c = box.center() + QPointF(shift * box.width(), 0);
                          p.translate(c);
                          p.scale(0.62, 0.62);
                          // Transforms act on a point in reverse order: the middle of the box is
                          // brought to the origin, 30 lower, then scaled, then moved to c. The
                          // blossom, 12 above the middle, ends up (30 - 12) * 0.62, about 11,
                          // below c.
                          p.translate(-box.center() + QPointF(0, 30));
                          // Without the ground, as the second flower's background would paint over
                          // part of the first.
                          Flower(p, box, QColor(240, 140, 30), false);
                          p.restore();
                      }
                  }),
              "JPG", 92);
    SaveImage(folder / "wiz_quickfix.jpg",
              BeforeAfter([](QPainter& p, QRectF box) { Landscape(p, box, 0.35, 0.45); },
                          [](QPainter& p, QRectF box) { Landscape(p, box, 1.0, 1.1); }),
              "JPG", 92);
    // Sharpness: the soft picture on the left is the sharp one on the right, blurred.
    QImage sharp = BeforeAfter([](QPainter& p, QRectF box) { Landscape(p, box, 1.0, 1.0); },
                               [](QPainter& p, QRectF box) { Landscape(p, box, 1.0, 1.05); });
    // The cut is one pixel larger than the left panel each way, to take in its outline. Blurred
    // returns a separate picture, so sharp can be painted on below while soft is read.
    const QImage soft = Blurred(sharp.copy(10, 15, 126, 131), 3);
    {
        // The block ends the painter's life before the picture is saved, as a QPainter should be
        // finished with an image before that image is used elsewhere.
        QPainter p(&sharp);
        // The outermost pixels, where the outline was smeared, are left out of the copy, and a
        // crisp outline is drawn again over the edge.
        p.drawImage(10, 15, soft.copy(1, 1, 124, 129), 0, 0);
        p.setPen(QPen(QColor(120, 120, 120), 1));
        p.drawRect(QRectF(10, 15, 125, 130));
    }
    SaveImage(folder / "wiz_sharpness.jpg", sharp, "JPG", 92);
}

// ---- frames, selection frames and objects ----

// A frame of the given picture size: opaque where the painter draws, transparent inside.
QImage Frame(int w, int h, const std::function<void(QPainter&, QRectF)>& draw) {
    QImage image(w, h, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels. The fill makes the part no routine paints fully
    // transparent, and that is the opening through which the picture shows.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p, QRectF(0, 0, w, h));
    return image;
}

// The frame's border: everything but the inner path.
QPainterPath Border(QRectF outer, const QPainterPath& inner) {
    // The opening is cut from the shape and not painted over, because painting with a transparent
    // colour would leave the pixels beneath as they were.
    QPainterPath path;
    path.addRect(outer);
    return path.subtracted(inner);
}

void MakePictureFrames(const fs::path& folder) {
    constexpr int w = 800, h = 600;
    SaveImage(folder / "White Mat.png", Frame(w, h, [](QPainter& p, QRectF r) {
                  QPainterPath inner;
                  inner.addRect(r.adjusted(60, 60, -60, -60));
                  p.fillPath(Border(r, inner), QColor(250, 250, 245));
                  p.setPen(QPen(QColor(170, 170, 160), 2));
                  // A pen of width 2 on a line at 59 covers 58 to 60, so the bevel lies on the mat
                  // and ends exactly at the opening, 60 from the edge.
                  p.drawRect(r.adjusted(59, 59, -59, -59));
              }), "PNG");
    SaveImage(folder / "Black Rounded.png", Frame(w, h, [](QPainter& p, QRectF r) {
                  QPainterPath inner;
                  inner.addRoundedRect(r.adjusted(40, 40, -40, -40), 60, 60);
                  p.fillPath(Border(r, inner), QColor(20, 20, 20));
              }), "PNG");
    SaveImage(folder / "Wood.png", Frame(w, h, [](QPainter& p, QRectF r) {
                  QPainterPath inner;
                  inner.addRect(r.adjusted(50, 50, -50, -50));
                  const QPainterPath border = Border(r, inner);
                  // The gradient vector is only about 12 pixels long. The reflecting spread runs
                  // it forwards and backwards over the whole border, which makes slanting stripes
                  // without a hard seam between repeats.
                  QLinearGradient grain(0, 0, 12, 3);
                  grain.setSpread(QGradient::ReflectSpread);
                  grain.setColorAt(0, QColor(120, 72, 35));
                  grain.setColorAt(0.6, QColor(150, 95, 50));
                  grain.setColorAt(1, QColor(105, 62, 28));
                  p.fillPath(border, grain);
                  p.setPen(QPen(QColor(70, 40, 15), 3));
                  p.setBrush(Qt::NoBrush);
                  p.drawRect(r.adjusted(50, 50, -50, -50));
                  // Half the width of the pen, 1.5, is added as a margin so that the outer line
                  // covers 0 to 3 and is not cut off by the picture's edge.
                  p.drawRect(r.adjusted(1.5, 1.5, -1.5, -1.5));
              }), "PNG");
    SaveImage(folder / "Gold.png", Frame(w, h, [](QPainter& p, QRectF r) {
                  QPainterPath inner;
                  inner.addRect(r.adjusted(45, 45, -45, -45));
                  QLinearGradient gold(r.topLeft(), r.bottomRight());
                  gold.setSpread(QGradient::ReflectSpread);
                  // Replaces the end point given to the constructor. The sweep is now 150 pixels
                  // long (120 across, 90 down) and the reflecting spread repeats it, so the shine
                  // appears several times round the frame.
                  gold.setFinalStop(r.left() + 120, r.top() + 90);
                  gold.setColorAt(0, QColor(130, 90, 15));
                  gold.setColorAt(0.5, QColor(250, 215, 110));
                  gold.setColorAt(1, QColor(150, 105, 20));
                  p.fillPath(Border(r, inner), gold);
                  p.setPen(QPen(QColor(90, 60, 10), 2));
                  p.setBrush(Qt::NoBrush);
                  p.drawRect(r.adjusted(45, 45, -45, -45));
                  // A second line about half way across the border, which is 45 wide, splits it
                  // into two mouldings.
                  p.drawRect(r.adjusted(22, 22, -22, -22));
              }), "PNG");
    // A soft white vignette: the picture fades into white towards the edges.
    QImage vignette(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Distances are shares of half the width and half the height, so a distance of 1 is an
            // ellipse touching all four edges.
            const double dx = (x + 0.5 - w / 2.0) / (w / 2.0), dy = (y + 0.5 - h / 2.0) / (h / 2.0);
            const double d = std::sqrt(dx * dx + dy * dy);
            // Transparent up to 0.7, solid white from 1.05. The middle of the left edge lies at
            // 0.99875 and gets an alpha of 218, so full white is reached only towards the corners.
            // The colour is white even where alpha is 0, so no dark fringe appears if the picture
            // is scaled.
            const int a = static_cast<int>(std::lround(255 * std::clamp((d - 0.7) / 0.35, 0.0, 1.0)));
            vignette.setPixel(x, y, qRgba(255, 255, 255, a));
        }
    SaveImage(folder / "Soft White Oval.png", vignette, "PNG");
}

// Selection shapes: black is selected, white is not.
QImage Selection(int w, int h, const std::function<void(QPainter&, QRectF)>& draw) {
    // No alpha here: the shape is told by brightness alone, and the result goes through
    // WriteBmp24. Antialiased edges come out grey, between selected and not.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    draw(p, QRectF(0, 0, w, h));
    return image;
}

void MakeSelectionFrames(const fs::path& folder) {
    constexpr int w = 640, h = 480;
    WriteBmp24(folder / "Oval.bmp", Selection(w, h, [](QPainter& p, QRectF r) { p.drawEllipse(r.adjusted(30, 30, -30, -30)); }));
    WriteBmp24(folder / "Rounded Rectangle.bmp",
               Selection(w, h, [](QPainter& p, QRectF r) { p.drawRoundedRect(r.adjusted(30, 30, -30, -30), 60, 60); }));
    WriteBmp24(folder / "Star.bmp", Selection(w, h, [](QPainter& p, QRectF r) {
                   // The centre is lowered by 20 because a five-pointed star reaches further up
                   // than down: its tip is at 260 - 230 = 30, its lower points at about 446 of
                   // 480.
                   p.drawPath(Star(r.center() + QPointF(0, 20), r.height() / 2 - 10, r.height() / 5, 5));
               }));
    WriteBmp24(folder / "Heart.bmp",
               Selection(w, h, [](QPainter& p, QRectF r) { p.drawPath(Heart(r.adjusted(120, 40, -120, -30))); }));
    // Torn edges: a rectangle whose border wanders in and out.
    WriteBmp24(folder / "Torn Edges.bmp", Selection(w, h, [](QPainter& p, QRectF r) {
                   QPainterPath path;
                   // The margin of 35 leaves room for the jags, which go out by at most 7, so the
                   // torn edge stays at least 28 inside the picture.
                   const QRectF in = r.adjusted(35, 35, -35, -35);
                   const int steps = 60;
                   // Moves a point by -7 up to just under 7 pixels. The side number gives each of
                   // the four edges its own sequence; without it opposite edges would be torn
                   // alike.
                   auto jag = [](int i, int side) { return 14 * (Hash(static_cast<uint32_t>(i), static_cast<uint32_t>(side), 9) - 0.5); };
                   path.moveTo(in.topLeft());
                   for (int i = 1; i <= steps; ++i) path.lineTo(in.left() + in.width() * i / steps, in.top() + jag(i, 0));
                   for (int i = 1; i <= steps; ++i) path.lineTo(in.right() + jag(i, 1), in.top() + in.height() * i / steps);
                   for (int i = 1; i <= steps; ++i) path.lineTo(in.right() - in.width() * i / steps, in.bottom() + jag(i, 2));
                   // The path has gone clockwise along the top, right and bottom and now climbs
                   // the left side. It stops one step early because closeSubpath draws the last
                   // piece to the starting corner.
                   for (int i = 1; i < steps; ++i) path.lineTo(in.left() + jag(i, 3), in.bottom() - in.height() * i / steps);
                   path.closeSubpath();
                   p.drawPath(path);
               }));
    // A soft oval for the grey import: selected in the middle, fading out.
    QImage soft(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double dx = (x + 0.5 - w / 2.0) / (w / 2.0 - 20), dy = (y + 0.5 - h / 2.0) / (h / 2.0 - 20);
            // Black up to half the distance, white from 1 on. At 0.75 the value is 0.5 * 255,
            // rounded to 128. The ellipse is 20 smaller than the picture on each side, so the fade
            // ends before the edge.
            const int g = static_cast<int>(std::lround(255 * std::clamp((std::sqrt(dx * dx + dy * dy) - 0.5) / 0.5, 0.0, 1.0)));
            soft.setPixel(x, y, qRgb(g, g, g));
        }
    WriteBmp24(folder / "Soft Oval.bmp", soft);
}

// Clip-art on a transparent ground.
QImage ClipArt(const std::function<void(QPainter&)>& draw) {
    // Objects share a square of 256 pixels. The shapes below use coordinates for that size and
    // keep a margin, as strokes reach half their pen width beyond the outline.
    QImage image(256, 256, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return image;
}

void MakeObjects(const fs::path& folder) {
    SaveImage(folder / "Star.png", ClipArt([](QPainter& p) {
                  QRadialGradient fill(QPointF(128, 120), 120);
                  fill.setColorAt(0, QColor(255, 240, 120));
                  fill.setColorAt(1, QColor(240, 170, 0));
                  p.setPen(QPen(QColor(170, 110, 0), 4));
                  p.setBrush(fill);
                  // Centred 10 below the middle for the same reason as the selection star: the
                  // upper tip is at 20 and the lower points at about 233.
                  p.drawPath(Star(QPointF(128, 138), 118, 48, 5));
              }), "PNG");
    SaveImage(folder / "Heart.png", ClipArt([](QPainter& p) {
                  QLinearGradient fill(0, 20, 0, 240);
                  fill.setColorAt(0, QColor(255, 90, 110));
                  fill.setColorAt(1, QColor(180, 0, 30));
                  p.setPen(QPen(QColor(120, 0, 20), 4));
                  p.setBrush(fill);
                  p.drawPath(Heart(QRectF(16, 24, 224, 214)));
              }), "PNG");
    SaveImage(folder / "Arrow.png", ClipArt([](QPainter& p) {
                  QPainterPath arrow;
                  arrow.moveTo(10, 96);
                  arrow.lineTo(140, 96);
                  arrow.lineTo(140, 40);
                  arrow.lineTo(246, 128);
                  arrow.lineTo(140, 216);
                  arrow.lineTo(140, 160);
                  arrow.lineTo(10, 160);
                  arrow.closeSubpath();
                  p.setPen(QPen(QColor(10, 60, 130), 4));
                  p.setBrush(QColor(40, 120, 220));
                  p.drawPath(arrow);
              }), "PNG");
    SaveImage(folder / "Speech Bubble.png", ClipArt([](QPainter& p) {
                  QPainterPath bubble;
                  bubble.addEllipse(QRectF(10, 20, 236, 160));
                  QPainterPath tail;
                  tail.moveTo(70, 160);
                  tail.lineTo(40, 240);
                  tail.lineTo(120, 170);
                  tail.closeSubpath();
                  p.setPen(QPen(QColor(40, 40, 40), 5));
                  p.setBrush(Qt::white);
                  // Uniting the two shapes gives one outline. Drawn separately, the ellipse's line
                  // would cross the mouth of the tail; the tail's two upper corners lie inside the
                  // ellipse, so no gap is left.
                  p.drawPath(bubble.united(tail));
              }), "PNG");
    SaveImage(folder / "Sun.png", ClipArt([](QPainter& p) {
                  p.setPen(Qt::NoPen);
                  p.setBrush(QColor(255, 180, 0));
                  // Twelve rays with valleys at radius 80. The core drawn over them has a radius
                  // of 72, which leaves a ring of the ray colour 8 pixels wide round it.
                  p.drawPath(Star(QPointF(128, 128), 124, 80, 12));
                  QRadialGradient core(QPointF(128, 128), 72);
                  core.setColorAt(0, QColor(255, 250, 170));
                  core.setColorAt(1, QColor(255, 200, 30));
                  p.setBrush(core);
                  p.drawEllipse(QPointF(128, 128), 72, 72);
              }), "PNG");
}

}  // namespace

int main(int argc, char** argv) {
    // Exit codes: 2 for a wrong call, 1 when a folder or file could not be made, 0 when no failure
    // was recorded.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_presets <folder>\n");
        return 2;
    }
    const fs::path root(argv[1]);
    // Each entry pairs a folder below the root with the routine that fills it. The entries do not
    // depend on one another, so their order is free.
    const std::vector<std::pair<const char*, std::function<void(const fs::path&)>>> folders = {
        {"brushes", MakeBrushes},
        {"gradients/Presets", MakeGradients},
        {"Palettes", MakePalettes},
        {"Wizards", MakeWizards},
        {"picture frames", MakePictureFrames},
        {"selection frames", MakeSelectionFrames},
        {"objects", MakeObjects},
    };
    for (const auto& [name, make] : folders) {
        std::error_code error;
        // Creates missing parents too, as "gradients/Presets" needs, and does not mind a folder
        // that exists, so the tool can be run again over its own output.
        fs::create_directories(root / name, error);
        if (error) {
            std::fprintf(stderr, "make_presets: cannot create %s: %s\n", (root / name).string().c_str(),
                         error.message().c_str());
            // A folder that cannot be made ends the run at once, unlike a file that cannot be
            // written, which Fail only notes.
            return 1;
        }
        make(root / name);
    }
    return gFailed ? 1 : 0;
}
