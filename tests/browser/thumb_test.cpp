// The thumbnail item: where its picture comes from (EXIF thumbnail or reduced decode, with
// exiftool fixtures), the upright buffer of a camera held sideways, the buffer and layout
// sizes, captions, hits, the rotation marks and drawing (a sheet of items saved to PNG).
#include "browser/thumb.h"
#include "browser/browser_shell.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <filesystem>
#include <fstream>

#include "browser/browser_utils.h"
#include "browser/thumb_image.h"
#include "imaging/ie_bitmap.h"
#include "io/imvora_io.h"
#include "tests/codecs/camera_raw_util.h"
#include "tests/test_tools.h"

namespace fs = std::filesystem;
using zt_test::RunRequired;

namespace {

class Thumbs : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = fs::temp_directory_path() / ("zt_thumbs_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        const std::string d = dir.string() + "/";
        // Pictures red, thumbnails blue: the buffer's colour tells where it came from.
        RunRequired("convert -size 160x120 xc:blue '" + d + "t160x120.jpg'");
        RunRequired("convert -size 160x160 xc:blue '" + d + "t160x160.jpg'");
        RunRequired("convert -size 800x600 xc:red -quality 90 '" + d + "fits.jpg'");
        RunRequired("exiftool -q -overwrite_original '-ThumbnailImage<=" + d + "t160x120.jpg' '" + d + "fits.jpg'");
        RunRequired("convert -size 800x600 xc:red -quality 90 '" + d + "square_thumb.jpg'");
        RunRequired("exiftool -q -overwrite_original '-ThumbnailImage<=" + d + "t160x160.jpg' '" + d + "square_thumb.jpg'");
        RunRequired("convert -size 800x600 xc:red -quality 90 '" + d + "plain.jpg'");
        // A camera held sideways: stored 600 x 400 with its left half red and right half
        // green, orientation 6; its EXIF thumbnail is stored the same way.
        RunRequired("convert -size 300x400 xc:red -size 300x400 xc:lime +append -quality 95 '" + d + "portrait.jpg'");
        RunRequired("convert '" + d + "portrait.jpg' -resize 160x107! '" + d + "tportrait.jpg'");
        RunRequired("exiftool -q -overwrite_original '-ThumbnailImage<=" + d + "tportrait.jpg' -Orientation#=6 '" + d + "portrait.jpg'");
        RunRequired("convert '" + d + "portrait.jpg' '" + d + "portrait_nothumb.jpg'");
        RunRequired("exiftool -q -overwrite_original -ThumbnailImage= -Orientation#=6 '" + d + "portrait_nothumb.jpg'");
        RunRequired("convert -size 80x60 xc:yellow '" + d + "small.png'");
        std::ofstream(d + "broken.jpg") << "\xFF\xD8 not really a picture";
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }
    static std::string File(const std::string& name) { return (dir / name).string(); }
    static QRgb Centre(TThumb& thumb) {
        TIEBitmap& b = *thumb.Buffer;
        const uint8_t* p = b.GetScanline(b.Height() / 2) + 3 * (b.Width() / 2);
        return qRgb(p[2], p[1], p[0]);
    }
    static QRgb At(TIEBitmap& b, int x, int y) {
        const uint8_t* p = b.GetScanline(y) + 3 * x;
        return qRgb(p[2], p[1], p[0]);
    }
    static bool Bluish(QRgb c) { return qBlue(c) > 200 && qRed(c) < 60; }
    static bool Reddish(QRgb c) { return qRed(c) > 200 && qBlue(c) < 60 && qGreen(c) < 60; }
    static bool Greenish(QRgb c) { return qGreen(c) > 200 && qRed(c) < 60; }
    static inline fs::path dir;
};

TEST_F(Thumbs, TheExifThumbnailServesWhenItsAspectFits) {
    TThumb thumb;
    thumb.LoadFromFile(File("fits.jpg"));
    EXPECT_EQ(thumb.PictureWidth, 800);
    EXPECT_EQ(thumb.PictureHeight, 600);
    EXPECT_EQ(thumb.Buffer->Width(), 100);
    EXPECT_EQ(thumb.Buffer->Height(), 75);
    EXPECT_TRUE(Bluish(Centre(thumb)));
    // A square thumbnail of a 4:3 picture (0.333 apart) is not used.
    TThumb square;
    square.LoadFromFile(File("square_thumb.jpg"));
    EXPECT_EQ(square.Buffer->Width(), 100);
    EXPECT_EQ(square.Buffer->Height(), 75);
    EXPECT_TRUE(Reddish(Centre(square)));
    TThumb plain;
    plain.LoadFromFile(File("plain.jpg"));
    EXPECT_TRUE(Reddish(Centre(plain)));
    EXPECT_EQ(plain.ExifDate, -1);  // no EXIF: never read
    EXPECT_EQ(plain.FileSize, static_cast<int64_t>(fs::file_size(File("plain.jpg"))));
    EXPECT_EQ(plain.IDString, FileIDStringOf(File("plain.jpg")));
    EXPECT_EQ(plain.ShortName, "plain.jpg");
    EXPECT_EQ(plain.FilePath, dir.string() + "/");
    EXPECT_EQ(plain.FileExt, ".jpg");
}

TEST_F(Thumbs, ASidewaysCameraShowsUprightFromThumbnailAndFromDecode) {
    for (const char* name : {"portrait.jpg", "portrait_nothumb.jpg"}) {
        TThumbEx thumb;
        thumb.LoadFromFile(File(name));
        EXPECT_EQ(thumb.PictureWidth, 400) << name;
        EXPECT_EQ(thumb.PictureHeight, 600) << name;
        ASSERT_EQ(thumb.Buffer->Width(), 67) << name;
        ASSERT_EQ(thumb.Buffer->Height(), 100) << name;
        // Turned a quarter clockwise: the stored left half (red) is now on top.
        EXPECT_TRUE(Reddish(At(*thumb.Buffer, 33, 10))) << name;
        EXPECT_TRUE(Greenish(At(*thumb.Buffer, 33, 90))) << name;
        EXPECT_EQ(thumb.Orientation, 6);
        EXPECT_EQ(thumb.RotationMark, 1);  // no rotation buttons: no mark
        EXPECT_TRUE(thumb.IsBufferAspectOk());
    }
    TThumbEx marked;
    marked.SetOptions(thoRotateButtons);
    marked.LoadFromFile(File("portrait.jpg"));
    EXPECT_EQ(marked.RotationMark, 0);  // the quarter turn clockwise that makes the file upright
    EXPECT_EQ(marked.Tag, 0);
    // Carrying out that turn leaves the file as it looks now: drawn upright, not turned again.
    TIEBitmap shown;
    marked.MarkedPicture(shown);
    EXPECT_EQ(shown.Width(), 67);
    EXPECT_TRUE(Reddish(At(shown, 33, 10)));
    // The opposite turn leaves it upside down.
    marked.SetRotationMark(2);
    marked.MarkedPicture(shown);
    EXPECT_EQ(shown.Width(), 67);
    EXPECT_TRUE(Greenish(At(shown, 33, 10)));
}

TEST_F(Thumbs, SmallPicturesAreNeverEnlargedAndBadFilesReachTheCaller) {
    TThumb thumb;
    thumb.LoadFromFile(File("small.png"));
    EXPECT_EQ(thumb.Buffer->Width(), 80);
    EXPECT_EQ(thumb.Buffer->Height(), 60);
    EXPECT_EQ(thumb.DisplayWidth, 80);
    EXPECT_EQ(thumb.DisplayHeight, 60);
    TThumb bad;
    EXPECT_ANY_THROW(bad.LoadFromFile(File("broken.jpg")));
    EXPECT_TRUE(bad.Buffer->IsEmpty());
    TThumb missing;
    missing.LoadFromFile(File("missing.jpg"));
    EXPECT_TRUE(missing.FileName.empty());
}

// Camera RAW files go the thumbnail way first: the preview the camera stored when there is
// one (here in a Canon file whose sensor data this decoder cannot read, so that not even
// its parameters read cleanly and nothing but the preview could give a picture), else the
// sensor decoded at half size.
TEST_F(Thumbs, CameraRawFilesShowTheirStoredPreviewElseTheHalfSizeSensor) {
    RunRequired("convert -size 32x24 xc:blue '" + File("preview.jpg") + "'");
    std::vector<uint8_t> sizes;
    for (uint32_t v : {14u, 2376u, 1728u, 0u}) Put16(sizes, v);
    const std::vector<uint8_t> camera = CiffHeap({{0x080A, Bytes(std::string("Canon\0Canon PowerShot G2\0", 25))}});
    WriteFileBytes(File("shot.crw"), CiffFile(CiffHeap({{0x2008, ReadFileBytes(File("preview.jpg"))},
                                                         {0x300A, CiffHeap({{0x2807, camera}, {0x1031, sizes}})}})));
    TThumb shot;
    shot.LoadFromFile(File("shot.crw"));
    ASSERT_EQ(shot.Buffer->Width(), 32);
    EXPECT_EQ(shot.Buffer->Height(), 24);
    EXPECT_TRUE(Bluish(Centre(shot)));

    WriteFileBytes(File("sensor.raw"), NucoreFile(16, 12, ConstantSites(500, 1000, 250)));
    TThumb sensor;
    sensor.LoadFromFile(File("sensor.raw"));
    EXPECT_EQ(sensor.Buffer->Width(), 8);
    EXPECT_EQ(sensor.Buffer->Height(), 6);

    // Neither a preview nor a sensor the decoder knows: the caller puts a placeholder.
    std::ofstream(File("junk.nef")) << "II*\0 nothing a camera wrote";
    TThumb junk;
    EXPECT_ANY_THROW(junk.LoadFromFile(File("junk.nef")));
    EXPECT_TRUE(junk.Buffer->IsEmpty());
}

TEST(Thumb, BufferSizeForShrinksOnlyLargePictures) {
    TThumb thumb;
    struct Case {
        int w, h;
        TThumbSize out;
    } const cases[] = {{4000, 3000, {100, 75}}, {3000, 4000, {75, 100}}, {80, 60, {80, 60}}, {100, 100, {100, 100}},
                       {101, 100, {100, 99}},   {200, 1, {100, 0}},      {150, 101, {100, 67}}, {250, 101, {100, 40}},
                       {250, 103, {100, 41}}};
    for (const Case& c : cases) EXPECT_EQ(thumb.BufferSizeFor(c.w, c.h), c.out) << c.w << "x" << c.h;
}

// A thumb's buffer reaches the screen with its own pixels; a buffer of any other depth than
// 24 bits gives no image rather than rows read at the wrong width.
TEST(Thumb, BufferImageCopiesTrueColourRowsAndRefusesOtherDepths) {
    TIEBitmap rgb(3, 2, ie24RGB);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x) {
            uint8_t* p = rgb.GetScanline(y) + 3 * x;  // blue, green, red
            p[0] = static_cast<uint8_t>(10 * x + y);
            p[1] = static_cast<uint8_t>(100 + x);
            p[2] = static_cast<uint8_t>(200 + y);
        }
    const QImage image = ThumbBufferImage(rgb);
    ASSERT_EQ(image.size(), QSize(3, 2));
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
            EXPECT_EQ(image.pixel(x, y), qRgb(200 + y, 100 + x, 10 * x + y)) << x << "," << y;
    for (TIEPixelKind kind : {ie8g, ie1g}) {
        TIEBitmap other(3, 2, kind);
        EXPECT_TRUE(ThumbBufferImage(other).isNull()) << static_cast<int>(kind);
    }
    TIEBitmap empty;
    EXPECT_TRUE(ThumbBufferImage(empty).isNull());
}

TEST(Thumb, DisplaySizeFollowsTheThumbSize) {
    struct Case {
        int bw, bh, t, dw, dh;
    } const cases[] = {{100, 75, 100, 100, 75}, {100, 75, 60, 60, 45}, {75, 100, 60, 45, 60},
                       {80, 60, 100, 80, 60},   {100, 50, 30, 30, 15}, {100, 30, 50, 50, 15}, {100, 100, 50, 50, 50}};
    for (const Case& c : cases) {
        TThumb thumb;
        thumb.BufferWidth = c.bw;
        thumb.BufferHeight = c.bh;
        thumb.ChangeThumbSize(c.t);
        EXPECT_EQ(thumb.DisplayWidth, c.dw) << c.bw << "x" << c.bh << " at " << c.t;
        EXPECT_EQ(thumb.DisplayHeight, c.dh) << c.bw << "x" << c.bh << " at " << c.t;
        EXPECT_EQ(thumb.ItemWidth, 2 * 10 + c.t);
    }
}

struct Images {
    QImage checked{13, 13, QImage::Format_RGB32}, unchecked{13, 13, QImage::Format_RGB32};
    QImage info{12, 11, QImage::Format_RGB32}, rotate{6 * 16, 16, QImage::Format_RGB32};
    Images() {
        checked.fill(Qt::darkGreen);
        unchecked.fill(Qt::lightGray);
        info.fill(Qt::darkBlue);
        rotate.fill(Qt::gray);
        for (int i = 3; i < 6; ++i)
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) rotate.setPixel(i * 16 + x, y, qRgb(255, 200, 0));
    }
    TThumbImages All() { return {&checked, &unchecked, &info, &rotate}; }
};

void FillBuffer(TThumb& thumb, int w, int h, QRgb colour) {
    thumb.Buffer->Allocate(w, h, ie24RGB);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = thumb.Buffer->GetScanline(y);
        for (int x = 0; x < w; ++x) {
            row[3 * x] = static_cast<uint8_t>(qBlue(colour));
            row[3 * x + 1] = static_cast<uint8_t>(qGreen(colour));
            row[3 * x + 2] = static_cast<uint8_t>(qRed(colour));
        }
    }
    thumb.BufferWidth = w;
    thumb.BufferHeight = h;
}

TEST(Thumb, ItemLayoutWithEveryPart) {
    Images images;
    QFont font("DejaVu Sans");
    font.setPointSize(8);
    TThumbEx thumb;
    FillBuffer(thumb, 100, 75, qRgb(200, 0, 0));
    thumb.SetImages(images.All());
    thumb.SetCaptionFont(&font);
    thumb.SetOptions(thoCaptions | thoCheckBox | thoRotateButtons | thoInfoButton);
    EXPECT_EQ(thumb.CellRect, (TRect{0, 0, 120, 120}));
    EXPECT_EQ(thumb.PictureArea, (TRect{10, 10, 110, 110}));
    EXPECT_EQ(thumb.CheckRect, (TRect{11, 120 - 10 - 13 - 2, 23, 110}));
    EXPECT_EQ(thumb.InfoRect, (TRect{120 - 10 - 12 - 2, 120 - 10 - 11 - 2, 110, 110}));
    EXPECT_EQ(thumb.ButtonWidth, 16);
    EXPECT_EQ(thumb.LeftRotateRect, (TRect{10, 10, 26, 26}));
    EXPECT_EQ(thumb.RightRotateRect, (TRect{93, 10, 109, 26}));
    EXPECT_EQ(thumb.CaptionHeight, 2 * 2 * 8);
    EXPECT_EQ(thumb.CaptionRect, (TRect{0, 120, 120, 152}));
    EXPECT_EQ(thumb.ItemHeight, 152);
    EXPECT_EQ(thumb.ItemRect, (TRect{0, 0, 120, 152}));
    // Insets 18 (buttons): a wide picture may use the whole width (T + 1) and keeps clear of
    // the corners vertically: availH = 100 - 36 + 1 = 65.
    EXPECT_EQ(thumb.DisplayWidth, 87);
    EXPECT_EQ(thumb.DisplayHeight, 65);
    EXPECT_EQ(thumb.PictureRect, (TRect{10, 28, 110, 92}));
    // A tall picture the other way round.
    thumb.FitPicture(75, 100);
    EXPECT_EQ(thumb.DisplayWidth, 65);
    EXPECT_EQ(thumb.DisplayHeight, 87);
    EXPECT_EQ(thumb.PictureRect, (TRect{28, 10, 92, 110}));
    // Without parts: the whole area, no caption band.
    TThumbEx bare;
    FillBuffer(bare, 100, 75, qRgb(200, 0, 0));
    bare.UpdateLayout();
    EXPECT_EQ(bare.CheckRect, (TRect{}));
    EXPECT_EQ(bare.ButtonHeight, 0);
    EXPECT_EQ(bare.CaptionRect, (TRect{0, 120, 120, 120}));
    EXPECT_EQ(bare.PictureRect, (TRect{10, 10, 110, 110}));
    // The limiting side may take T + 1: the display size is one pixel over, and drawing
    // keeps the buffer's own size (see the sheet).
    EXPECT_EQ(bare.DisplayWidth, 101);
    EXPECT_EQ(bare.DisplayHeight, 76);
    // A tiny thumb: the buttons reach below the cell and push the captions down.
    TThumbEx tiny;
    tiny.SetImages(images.All());
    tiny.SetCaptionFont(&font);
    tiny.ChangeFrameSize(2);
    tiny.ChangeThumbSize(10);
    tiny.SetOptions(thoCaptions | thoRotateButtons);
    EXPECT_EQ(tiny.CaptionRect.Top, 18);
}

// The frame is FrameSize pixels wide along all four edges of the cell, with the picture inside
// it: a small item drawn and read back row by row ('F' frame, 'P' picture, '.' background).
TEST(Thumb, TheFrameLinesEveryEdgeOfTheCell) {
    const QRgb picture = qRgb(40, 200, 40);
    const auto rows = [&](const QImage& item, QRgb frame) {
        std::vector<std::string> out;
        for (int y = 0; y < item.height(); ++y) {
            std::string row;
            for (int x = 0; x < item.width(); ++x) {
                const QRgb c = item.pixel(x, y);
                row += c == frame ? 'F' : c == picture ? 'P' : c == qRgb(255, 255, 255) ? '.' : '?';
            }
            out.push_back(row);
        }
        return out;
    };
    // Cell C = 2f + 8; the 8 x 8 picture fills the inside.
    const auto expected = [](int f) {
        const int c = 2 * f + 8;
        std::vector<std::string> out;
        for (int y = 0; y < c; ++y)
            out.push_back(y < f || y >= c - f ? std::string(c, 'F')
                                              : std::string(f, 'F') + std::string(8, 'P') + std::string(f, 'F'));
        return out;
    };
    for (const int f : {4, 3, 2}) {
        for (const bool selected : {false, true}) {
            TThumbEx item;
            item.ChangeFrameSize(f);
            item.ChangeThumbSize(8);
            FillBuffer(item, 8, 8, picture);
            item.UpdateLayout();
            item.SetSelected(selected);
            ASSERT_EQ(item.ItemHeight, 2 * f + 8);
            QImage drawn(item.ItemWidth, item.ItemHeight, QImage::Format_RGB32);
            drawn.fill(Qt::black);
            {
                QPainter painter(&drawn);
                item.Draw(painter, 0, 0, false);
            }
            EXPECT_EQ(rows(drawn, selected ? qRgb(255, 127, 0) : qRgb(0, 128, 255)), expected(f))
                << "frame " << f << (selected ? ", selected" : "");
        }
        // A plain thumb frames its item the same way.
        TThumb plain;
        plain.ChangeFrameSize(f);
        plain.ChangeThumbSize(8);
        FillBuffer(plain, 8, 8, picture);
        plain.UpdateLayout();
        QImage drawn(plain.ItemWidth, plain.ItemHeight, QImage::Format_RGB32);
        drawn.fill(Qt::black);
        {
            QPainter painter(&drawn);
            plain.DrawTo(painter, 0, 0);
        }
        EXPECT_EQ(rows(drawn, qRgb(0, 128, 255)), expected(f)) << "plain thumb, frame " << f;
    }
}

TEST(Thumb, CaptionsInTheirOwnOrder) {
    TThumbEx thumb;
    thumb.ShortName = "photo.jpg";
    TryEncodeDateTime(2006, 5, 14, 17, 3, 59, thumb.FileDate);
    thumb.FileSize = 1048576;
    thumb.PictureWidth = 4000;
    thumb.PictureHeight = 3000;
    thumb.XPAuthor = "Ann";
    thumb.SetCaptionSettings(0xFF);
    // Dates in the user's short date format with hours and minutes; an unknown picture date
    // as question marks.
    const std::string date = ThumbDateText(thumb.FileDate, UserDateLocale());
    ASSERT_EQ(date.substr(date.size() - 6), " 17:03");
    EXPECT_EQ(thumb.CaptionLines, (std::vector<std::string>{"photo.jpg", date, "????/??/?? ??:??", "Ann", "????", "????",
                                                            "1024 Kb", "4000 X 3000"}));
    thumb.FileSize = 1572864;
    TryEncodeDateTime(2001, 2, 3, 4, 5, 6, thumb.ExifDate);
    thumb.SetCaptionSettings(cap_ShowFileSize | cap_ShowEXIFDateTime);
    EXPECT_EQ(thumb.CaptionLines,
              (std::vector<std::string>{ThumbDateText(thumb.ExifDate, UserDateLocale()), "1.5 Mb"}));
    thumb.FileSize = 1048577;  // just above one megabyte
    thumb.SetCaptionSettings(cap_ShowFileSize);
    EXPECT_EQ(thumb.CaptionLines, (std::vector<std::string>{"1 Mb"}));
    thumb.FileSize = 1500;
    thumb.BuildCaptions();
    EXPECT_EQ(thumb.CaptionLines, (std::vector<std::string>{"1.5 Kb"}));
}

TEST(Thumb, LongNamesKeepTheirExtension) {
    QFont font("DejaVu Sans");
    font.setPointSize(8);
    const std::string cut = TThumbEx::FitCaption("a_very_long_holiday_picture_name.jpeg", font, 120);
    EXPECT_NE(cut, "a_very_long_holiday_picture_name.jpeg");
    EXPECT_EQ(cut.substr(cut.size() - 7), "...jpeg");  // ".." and the extension ".jpeg"
    EXPECT_LT(QFontMetrics(font).horizontalAdvance(QString::fromStdString(cut)), 140);
    EXPECT_EQ(TThumbEx::FitCaption("short.jpg", font, 120), "short.jpg");
    const std::string noExt = TThumbEx::FitCaption("a_very_long_holiday_picture_name_without", font, 120);
    EXPECT_EQ(noExt.substr(noExt.size() - 2), "..");
}

TEST(Thumb, HitsAndTheMarksTheyAskFor) {
    Images images;
    QFont font("DejaVu Sans");
    font.setPointSize(8);
    TThumbEx thumb;
    thumb.SetImages(images.All());
    thumb.SetCaptionFont(&font);
    thumb.SetOptions(thoCaptions | thoCheckBox | thoRotateButtons | thoInfoButton);
    struct Case {
        uint8_t mark;
        bool right;
        int x, y, hit;
    } const cases[] = {
        {1, true, 50, 50, hitNone},       {1, false, 50, 50, hitPicture},   {1, false, 0, 120, hitCaption},
        {1, false, 120, 152, hitCaption}, {1, false, 11, 95, hitCheckBox},  {1, false, 23, 110, hitCheckBox},
        {1, false, 110, 110, hitInfo},    {1, false, 10, 10, hitMarkLeft},  {0, false, 26, 26, hitClearMark},
        {2, false, 10, 10, hitMarkLeft},  {1, false, 93, 10, hitMarkRight}, {2, false, 109, 26, hitClearMark},
        {0, false, 100, 20, hitMarkRight}, {1, false, 121, 50, hitNone},    {1, false, 120, 119, hitPicture},
    };
    for (const Case& c : cases) {
        thumb.RotationMark = c.mark;
        EXPECT_EQ(thumb.HitTest(c.right, c.x, c.y), c.hit) << "mark " << int(c.mark) << " at " << c.x << "," << c.y;
    }
    thumb.SetOptions(0);
    EXPECT_EQ(thumb.HitTest(false, 10, 10), hitPicture);
    EXPECT_EQ(thumb.HitTest(false, 50, 125), hitNone);
}

TEST(Thumb, AssignCopiesStatesWithoutNotifying) {
    TThumbEx source;
    int notices = 0;
    source.OnSelectedChange = [&](TThumbEx*) { ++notices; };
    source.SetSelected(true);
    source.SetRotationMark(2);
    source.FileName = "/x/a.jpg";
    source.IDString = "key";
    source.Tag = 6;
    source.Loaded = true;
    FillBuffer(source, 10, 5, qRgb(1, 2, 3));
    EXPECT_EQ(notices, 1);
    TThumbEx copy;
    copy.Assign(source);
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(copy.Selected);
    EXPECT_EQ(copy.RotationMark, 2);
    EXPECT_EQ(copy.IDString, "key");
    EXPECT_EQ(copy.Tag, 0);
    EXPECT_TRUE(copy.Loaded);
    EXPECT_EQ(copy.Buffer->Width(), 10);
    EXPECT_NE(copy.Buffer.get(), source.Buffer.get());
    copy.SetSelected(false);
    EXPECT_EQ(notices, 2);  // the notification handler came along
    TThumb plain;
    plain.Assign(source);
    EXPECT_FALSE(plain.Selected);
    EXPECT_FALSE(plain.Loaded);
}

TEST_F(Thumbs, ASheetOfItemsDraws) {
    Images images;
    QFont font("DejaVu Sans");
    font.setPointSize(8);
    const auto make = [&](TThumbEx& t, uint8_t options) {
        t.SetImages(images.All());
        t.SetCaptionFont(&font);
        t.SetOptions(options);
        t.SetCaptionSettings(cap_ShowFileName | cap_ShowDimensions);
    };
    TThumbEx withButtons, selected, longName, empty, sideways;
    make(withButtons, thoCaptions | thoCheckBox | thoRotateButtons | thoInfoButton);
    withButtons.LoadFromFile(File("fits.jpg"));
    withButtons.BuildCaptions();
    make(selected, thoCaptions | thoCheckBox);
    selected.LoadFromFile(File("plain.jpg"));
    selected.BuildCaptions();
    selected.SetSelected(true);
    make(longName, thoCaptions);
    longName.LoadFromFile(File("small.png"));
    longName.ShortName = "a_very_long_holiday_picture_name.png";
    longName.BuildCaptions();
    make(empty, thoCaptions | thoCheckBox);
    empty.ShortName = "empty.jpg";
    empty.BuildCaptions();
    make(sideways, thoCaptions | thoRotateButtons);
    sideways.LoadFromFile(File("portrait.jpg"));
    sideways.BuildCaptions();
    TThumbEx* items[] = {&withButtons, &selected, &longName, &empty, &sideways};
    QImage sheet(5 * 124, 160, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    {
        QPainter painter(&sheet);
        for (int i = 0; i < 5; ++i) items[i]->Draw(painter, i * 124, 0, false);
    }
    const std::string out = (fs::temp_directory_path() / "zt_thumb_sheet.png").string();
    sheet.save(QString::fromStdString(out));
    // The frame colours, the picture in the middle and the selected caption band.
    EXPECT_EQ(sheet.pixel(2, 2), qRgb(0, 128, 255));
    EXPECT_EQ(sheet.pixel(124 + 2, 2), qRgb(255, 127, 0));
    EXPECT_EQ(sheet.pixel(124 + 2, 150), qRgb(255, 127, 0));
    EXPECT_TRUE(Bluish(sheet.pixel(60, 60)));
    EXPECT_TRUE(Reddish(sheet.pixel(124 + 60, 60)));
    EXPECT_EQ(sheet.pixel(3 * 124 + 60, 60), qRgb(255, 255, 255));  // the empty buffer draws no picture
    // The sideways camera with its pending turn shows upright: red on top, green below.
    EXPECT_TRUE(Reddish(sheet.pixel(4 * 124 + 60, 30)));
    EXPECT_TRUE(Greenish(sheet.pixel(4 * 124 + 60, 95)));
    // The left button is lit for mark 0.
    EXPECT_EQ(sheet.pixel(4 * 124 + 15, 15), qRgb(255, 200, 0));
    EXPECT_EQ(sheet.pixel(4 * 124 + 100, 15), QColor(Qt::gray).rgb());
}

}  // namespace
