/*
 * Checks the state of a TIOParamsVals record through its life: reset values, setters that keep
 * companion fields in step, clearing of EXIF and file metadata, full and partial copies, and the
 * objects it owns. The table kDefaults ties the tests together. One test compares a fresh record
 * with it, and SetEveryKey uses it to move fields away from their reset values, so that the copy
 * tests can tell by text which fields travelled. FakeOwner supplies the bitmaps and records the
 * resolutions that the record passes on.
 */
#include "io/io_params.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include <clocale>
#include <cstring>
#include <set>

#include "imaging/ie_bitmap.h"
#include "io/exif.h"
#include "io/format_registry.h"
#include "io/icc.h"
#include "io/imaging_annot.h"
#include "io/io_startup.h"
#include "platform/vcl_bitmap.h"
#include "tests/scoped_value.h"

namespace {

// Small owner whose answers the tests control and whose received values they can read. The record
// is given its address, so each test declares the owner first and it outlives the record.
class FakeOwner : public TIOParamsOwner {
public:
    // The size 40x30 differs from the 0x0 of a record without an owner, so its origin can be
    // recognised.
    FakeOwner() { Target.SetSize(40, 30); }
    TBitmap* GetTBitmap() override { return HasTarget ? &Target : nullptr; }
    // Null until a test fills Picture, which stands for an owner that has no picture yet.
    TIEBitmap* GetIEBitmap() override { return Picture.get(); }
    void SetAttachedViewDpiX(int32_t v) override { ViewDpiX = v; }
    void SetAttachedViewDpiY(int32_t v) override { ViewDpiY = v; }
    TBitmap Target;
    std::unique_ptr<TIEBitmap> Picture;
    // Set to false, it makes GetTBitmap return null while the owner itself stays attached.
    bool HasTarget = true;
    // The value -1 means that no resolution has been passed on yet.
    int32_t ViewDpiX = -1, ViewDpiY = -1;
};

// Every by-name key of a fresh record without an owner, with the text of its reset value.
const std::pair<const char*, const char*> kDefaults[] = {
    {"FILENAME", ""},
    {"FILETYPESTR", ""},
    {"FILETYPE", "0"},
    {"BITSPERSAMPLE", "8"},
    {"SAMPLESPERPIXEL", "3"},
    {"WIDTH", "0"},
    {"HEIGHT", "0"},
    {"DPIX", "0"},
    {"DPIY", "0"},
    {"COLORMAPCOUNT", "0"},
    {"ISNATIVEPIXELFORMAT", "0"},
    {"ENABLEADJUSTORIENTATION", "0"},
    {"TIFF_COMPRESSION", "0"},
    {"TIFF_IMAGEINDEX", "0"},
    {"TIFF_SUBINDEX", "-1"},
    {"TIFF_IMAGECOUNT", "0"},
    {"TIFF_JPEGQUALITY", "80"},
    {"TIFF_ZIPCOMPRESSION", "1"},
    {"TIFF_PHOTOMETINTEPRET", "2"},
    {"TIFF_PLANARCONF", "1"},
    {"TIFF_XPOS", "0"},
    {"TIFF_YPOS", "0"},
    {"TIFF_GETTILE", "-1"},
    {"TIFF_DOCUMENTNAME", ""},
    {"TIFF_IMAGEDESCRIPTION", ""},
    {"TIFF_PAGENAME", ""},
    {"TIFF_PAGENUMBER", "-1"},
    {"TIFF_PAGECOUNT", "-1"},
    {"TIFF_JPEGCOLORSPACE", "2"},
    {"TIFF_FILLORDER", "1"},
    {"TIFF_ORIENTATION", "1"},
    {"TIFF_ENABLEADJUSTORIENTATION", "0"},
    {"TIFF_BYTEORDER", "1"},
    {"DCX_IMAGEINDEX", "0"},
    {"GIF_VERSION", "GIF89a"},
    {"GIF_IMAGEINDEX", "0"},
    {"GIF_IMAGECOUNT", "0"},
    {"GIF_XPOS", "0"},
    {"GIF_YPOS", "0"},
    {"GIF_DELAYTIME", "0"},
    {"GIF_TRANSPARENT", "0"},
    {"GIF_TRANSPCOLOR", "0,0,0"},
    {"GIF_INTERLACED", "0"},
    {"GIF_WINWIDTH", "0"},
    {"GIF_WINHEIGHT", "0"},
    {"GIF_BACKGROUND", "0,0,0"},
    {"GIF_RATIO", "0"},
    {"JPEG_COLORSPACE", "2"},
    {"JPEG_QUALITY", "86"},
    {"JPEG_DCTMETHOD", "0"},
    {"JPEG_OPTIMALHUFFMAN", "0"},
    {"JPEG_SMOOTH", "0"},
    {"JPEG_PROGRESSIVE", "0"},
    {"JPEG_SCALE_USED", "1"},
    {"JPEG_SCALE", "1"},
    {"JPEG_ENABLEADJUSTORIENTATION", "0"},
    {"JPEG_GETEXIFTHUMBNAIL", "0"},
    {"JPEG_WARNINGTOT", "0"},
    {"JPEG_WARNINGCODE", "0"},
    {"JPEG_ORIGINALWIDTH", "0"},
    {"JPEG_ORIGINALHEIGHT", "0"},
    {"ORIGINALWIDTH", "0"},
    {"ORIGINALHEIGHT", "0"},
    {"JPEG_CROMASUBSAMPLING", "1"},
    {"PCX_VERSION", "5"},
    {"PCX_COMPRESSION", "1"},
    {"BMP_VERSION", "1"},
    {"BMP_COMPRESSION", "0"},
    {"BMP_HANDLETRANSPARENCY", "0"},
    {"BMPRAW_CHANNELORDER", "0"},
    {"BMPRAW_PLANES", "0"},
    {"BMPRAW_ROWALIGN", "8"},
    {"BMPRAW_HEADERSIZE", "0"},
    {"ICO_IMAGEINDEX", "0"},
    {"ICO_BACKGROUND", "255,255,255"},
    {"CUR_IMAGEINDEX", "0"},
    {"CUR_XHOTSPOT", "0"},
    {"CUR_YHOTSPOT", "0"},
    {"CUR_BACKGROUND", "255,255,255"},
    {"PNG_INTERLACED", "0"},
    {"PNG_BACKGROUND", "0,0,0"},
    {"PNG_FILTER", "0"},
    {"PNG_COMPRESSION", "5"},
    {"PSD_LOADLAYERS", "0"},
    {"PSD_REPLACELAYERS", "1"},
    {"PSD_HASPREMULTIPLIEDALPHA", "0"},
    {"TGA_XPOS", "0"},
    {"TGA_YPOS", "0"},
    {"TGA_COMPRESSED", "1"},
    {"TGA_DESCRIPTOR", ""},
    {"TGA_AUTHOR", ""},
    {"TGA_IMAGENAME", ""},
    {"TGA_BACKGROUND", "0,0,0"},
    {"TGA_ASPECTRATIO", "1"},
    {"TGA_GAMMA", "2.2"},
    {"TGA_GRAYLEVEL", "0"},
    {"J2000_COLORSPACE", "1"},
    {"J2000_RATE", "1"},
    {"J2000_SCALABLEBY", "0"},
    {"PS_PAPERWIDTH", "595"},
    {"PS_PAPERHEIGHT", "842"},
    {"PS_COMPRESSION", "1"},
    {"PS_TITLE", "No Title"},
    {"PDF_PAPERWIDTH", "595"},
    {"PDF_PAPERHEIGHT", "842"},
    {"PDF_COMPRESSION", "2"},
    {"PDF_TITLE", ""},
    {"PDF_AUTHOR", ""},
    {"PDF_SUBJECT", ""},
    {"PDF_KEYWORDS", ""},
    {"PDF_CREATOR", ""},
    {"PDF_PRODUCER", ""},
    {"EXIF_HASEXIF", "0"},
    {"EXIF_IMAGEDESCRIPTION", ""},
    {"EXIF_MAKE", ""},
    {"EXIF_MODEL", ""},
    {"EXIF_ORIENTATION", "0"},
    {"EXIF_XRESOLUTION", "0"},
    {"EXIF_YRESOLUTION", "0"},
    {"EXIF_RESOLUTIONUNIT", "0"},
    {"EXIF_SOFTWARE", ""},
    {"EXIF_DATETIME", ""},
    {"EXIF_COPYRIGHT", ""},
    {"EXIF_EXPOSURETIME", "0"},
    {"EXIF_FNUMBER", "0"},
    {"EXIF_EXPOSUREPROGRAM", "0"},
    {"EXIF_EXIFVERSION", ""},
    {"EXIF_DATETIMEORIGINAL", ""},
    {"EXIF_DATETIMEDIGITIZED", ""},
    {"EXIF_COMPRESSEDBITSPERPIXEL", "0"},
    {"EXIF_SHUTTERSPEEDVALUE", "0"},
    {"EXIF_APERTUREVALUE", "0"},
    {"EXIF_BRIGHTNESSVALUE", "0"},
    {"EXIF_EXPOSUREBIASVALUE", "0"},
    {"EXIF_MAXAPERTUREVALUE", "0"},
    {"EXIF_SUBJECTDISTANCE", "0"},
    {"EXIF_METERINGMODE", "0"},
    {"EXIF_LIGHTSOURCE", "0"},
    {"EXIF_FLASH", "0"},
    {"EXIF_FOCALLENGTH", "0"},
    {"EXIF_SUBSECTIME", ""},
    {"EXIF_SUBSECTIMEORIGINAL", ""},
    {"EXIF_SUBSECTIMEDIGITIZED", ""},
    {"EXIF_FLASHPIXVERSION", ""},
    {"EXIF_COLORSPACE", "0"},
    {"EXIF_EXIFIMAGEWIDTH", "0"},
    {"EXIF_EXIFIMAGEHEIGHT", "0"},
    {"EXIF_RELATEDSOUNDFILE", ""},
    {"EXIF_FOCALPLANEXRESOLUTION", "0"},
    {"EXIF_FOCALPLANEYRESOLUTION", "0"},
    {"EXIF_FOCALPLANERESOLUTIONUNIT", "0"},
    {"EXIF_EXPOSUREINDEX", "0"},
    {"EXIF_SENSINGMETHOD", "0"},
    {"EXIF_FILESOURCE", "0"},
    {"EXIF_SCENETYPE", "0"},
    {"EXIF_USERCOMMENT", ""},
    {"EXIF_USERCOMMENTCODE", ""},
    {"EXIF_EXPOSUREMODE", "-1"},
    {"EXIF_WHITEBALANCE", "-1"},
    {"EXIF_DIGITALZOOMRATIO", "-1"},
    {"EXIF_FOCALLENGTHIN35MMFILM", "-1"},
    {"EXIF_SCENECAPTURETYPE", "-1"},
    {"EXIF_GAINCONTROL", "-1"},
    {"EXIF_CONTRAST", "-1"},
    {"EXIF_SATURATION", "-1"},
    {"EXIF_SHARPNESS", "-1"},
    {"EXIF_SUBJECTDISTANCERANGE", "-1"},
    {"EXIF_IMAGEUNIQUEID", ""},
    {"EXIF_ARTIST", ""},
    {"EXIF_XPRATING", "-1"},
    {"EXIF_XPTITLE", ""},
    {"EXIF_XPCOMMENT", ""},
    {"EXIF_XPAUTHOR", ""},
    {"EXIF_XPKEYWORDS", ""},
    {"EXIF_XPSUBJECT", ""},
    {"EXIF_GPSVERSIONID", ""},
    {"EXIF_GPSLATITUDEREF", ""},
    {"EXIF_GPSLATITUDEDEGREES", "0"},
    {"EXIF_GPSLATITUDEMINUTES", "0"},
    {"EXIF_GPSLATITUDESECONDS", "0"},
    {"EXIF_GPSLONGITUDEREF", ""},
    {"EXIF_GPSLONGITUDEDEGREES", "0"},
    {"EXIF_GPSLONGITUDEMINUTES", "0"},
    {"EXIF_GPSLONGITUDESECONDS", "0"},
    {"EXIF_GPSALTITUDEREF", ""},
    {"EXIF_GPSALTITUDE", "0"},
    {"EXIF_GPSTIMESTAMPHOUR", "0"},
    {"EXIF_GPSTIMESTAMPMINUTE", "0"},
    {"EXIF_GPSTIMESTAMPSECOND", "0"},
    {"EXIF_GPSSATELLITES", ""},
    {"EXIF_GPSSTATUS", ""},
    {"EXIF_GPSMEASUREMODE", ""},
    {"EXIF_GPSDOP", "0"},
    {"EXIF_GPSSPEEDREF", ""},
    {"EXIF_GPSSPEED", "0"},
    {"EXIF_GPSTRACKREF", ""},
    {"EXIF_GPSTRACK", "0"},
    {"EXIF_GPSIMGDIRECTIONREF", ""},
    {"EXIF_GPSIMGDIRECTION", "0"},
    {"EXIF_GPSMAPDATUM", ""},
    {"EXIF_GPSDESTLATITUDEREF", ""},
    {"EXIF_GPSDESTLATITUDEDEGREES", "0"},
    {"EXIF_GPSDESTLATITUDEMINUTES", "0"},
    {"EXIF_GPSDESTLATITUDESECONDS", "0"},
    {"EXIF_GPSDESTLONGITUDEREF", ""},
    {"EXIF_GPSDESTLONGITUDEDEGREES", "0"},
    {"EXIF_GPSDESTLONGITUDEMINUTES", "0"},
    {"EXIF_GPSDESTLONGITUDESECONDS", "0"},
    {"EXIF_GPSDESTBEARINGREF", ""},
    {"EXIF_GPSDESTBEARING", "0"},
    {"EXIF_GPSDESTDISTANCEREF", ""},
    {"EXIF_GPSDESTDISTANCE", "0"},
    {"EXIF_GPSDATESTAMP", ""},
    {"RAW_HALFSIZE", "0"},
    {"RAW_GAMMA", "0.6"},
    {"RAW_BRIGHT", "1"},
    {"RAW_REDSCALE", "1"},
    {"RAW_BLUESCALE", "1"},
    {"RAW_QUICKINTERPOLATE", "1"},
    {"RAW_USEAUTOWB", "0"},
    {"RAW_USECAMERAWB", "0"},
    {"RAW_FOURCOLORRGB", "0"},
    {"RAW_CAMERA", ""},
    {"RAW_GETEXIFTHUMBNAIL", "0"},
    {"RAW_AUTOADJUSTCOLORS", "0"},
    {"RAW_EXTRAPARAMS", ""},
    {"MEDIAFILE_FRAMECOUNT", "0"},
    {"MEDIAFILE_FRAMEDELAYTIME", "0"},
    {"IMAGEINDEX", "0"},
    {"IMAGECOUNT", "0"},
    {"GETTHUMBNAIL", "0"},
    {"XMP_INFO", ""},
};

// Starts with the signature Exif and two zero bytes, by which IsEXIFBlock is expected to know the
// block. It is too short to hold real picture data and serves only for recognition.
std::vector<uint8_t> ExifPayload() { return {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0}; }
// XMP travels under the same marker type 0xE1 as EXIF, so only the start of the data tells the two
// apart.
std::vector<uint8_t> XmpPayload() {
    // The zero byte is added as a single char because inside the literal it would end the text
    // when converted to a string. The iterator pair below then carries it along with the rest.
    const std::string s = std::string("http://ns.adobe.com/xap/1.0/") + '\0' + "<x:xmpmeta/>";
    return {s.begin(), s.end()};
}

void AddMarker(TIEMarkerList& list, uint8_t type, const std::vector<uint8_t>& data) {
    // The length is cut to 16 bits, so data must stay within 65535 bytes; the payloads here are a
    // few bytes long.
    list.AddMarker(type, data.data(), static_cast<uint16_t>(data.size()));
}

}  // namespace

TEST(ParamsDefaults, EveryKeyHasItsResetValue) {
    TIOParamsVals p;
    // Both orientation keys are in the table with different values, TIFF 1 and EXIF 0. A reset
    // therefore does not leave them equal, although their setters write both.
    for (const auto& [key, text] : kDefaults) EXPECT_EQ(p.GetPropertyByName(key), text) << key;
}

TEST(ParamsDefaults, TargaDateIsTodayCountedFromTheEndOf1899) {
    // Worked out independently of the calendar code: in UTC, today is the number of whole
    // days since 1 January 1970, and 25569 days lie between 30 December 1899 and that day.
    const zt_test::TOnExit backToTheZone([] { tzset(); });  // once TZ is back, below
    // Declared after backToTheZone and so destroyed before it: TZ is restored first, and the tzset
    // there then reads the restored value. In the other order the C library would stay on UTC for
    // later tests.
    const zt_test::TScopedEnv utc("TZ", "UTC");
    // Makes the C library take up the changed TZ before the record works out today's date.
    tzset();
    // Seconds divided by 86400 give whole days. For example, 19431 days after 1 January 1970 is 15
    // March 2023, and 19431 + 25569 = 45000.
    const int64_t before = static_cast<int64_t>(std::time(nullptr)) / 86400 + 25569;
    TIOParamsVals p;
    // Taken a second time because midnight may pass while the record is being built; either day is
    // then right.
    const int64_t after = static_cast<int64_t>(std::time(nullptr)) / 86400 + 25569;
    EXPECT_TRUE(p.TGA_DATE == static_cast<double>(before) || p.TGA_DATE == static_cast<double>(after)) << p.TGA_DATE;
}

TEST(ParamsDefaults, FieldsWithoutKeys) {
    TIOParamsVals p;
    EXPECT_EQ(p.ICO_SIZES[0], (TIOIcoSize{64, 64}));
    EXPECT_EQ(p.ICO_BITCOUNT[0], 8);
    // Just the first icon slot is filled on reset; the other fifteen are zero in both arrays.
    for (int i = 1; i < 16; ++i) {
        EXPECT_EQ(p.ICO_SIZES[i], (TIOIcoSize{0, 0}));
        EXPECT_EQ(p.ICO_BITCOUNT[i], 0);
    }
    EXPECT_EQ(p.GIF_DISPOSALMETHOD, 2);
    EXPECT_EQ(p.AVI_FRAMECOUNT, 0);
    EXPECT_EQ(p.EXIF_YCBCRPOSITIONING, 0);
    // Index 1 is the last ISO entry and index 5 the last black and white reference, so the ends of
    // both arrays are seen to be cleared.
    EXPECT_EQ(p.GetEXIF_ISOSpeedRatings(1), 0);
    EXPECT_EQ(p.GetEXIF_ReferenceBlackWhite(5), 0.0);
    EXPECT_TRUE(p.COLORMAP.empty());
    EXPECT_TRUE(p.GIF_COMMENTS.empty());
    EXPECT_EQ(p.JPEG_MARKERS.GetCount(), 0);
    EXPECT_EQ(p.IPTC_INFO.GetCount(), 0);
    EXPECT_EQ(p.DICOM_TAGS.Count(), 0);
    EXPECT_FALSE(p.EXIF_THUMBNAIL);
    // These plain accessors report null and create nothing, in contrast to the Get functions,
    // which make the object on first use.
    EXPECT_EQ(p.IMAGINGANNOT(), nullptr);
    EXPECT_EQ(p.INPUTICCPROFILE(), nullptr);
    EXPECT_EQ(p.OUTPUTICCPROFILE(), nullptr);
    EXPECT_EQ(p.DEFAULTINPUTICCPROFILE(), nullptr);
    // The LZW coders are the hooks of the running program.
    EXPECT_EQ(p.GIF_LZWDECOMPRESS, GifLzwDecompressHook);
    EXPECT_EQ(p.GIF_LZWCOMPRESS, GifLzwCompressHook);
    EXPECT_EQ(p.TIFF_LZWDECOMPRESS, TiffLzwDecompressHook);
    EXPECT_EQ(p.TIFF_LZWCOMPRESS, TiffLzwCompressHook);
}

TEST(ParamsDefaults, OwnerGivesSizeAndDefaultResolution) {
    FakeOwner owner;
    TIOParamsVals p(&owner);
    EXPECT_EQ(p.WIDTH, 40);
    EXPECT_EQ(p.HEIGHT, 30);
    // The default of 300 needs an owner; a record on its own stays at 0. The same value must also
    // reach the owner's view.
    EXPECT_EQ(p.DPIX(), 300);
    EXPECT_EQ(p.DPIY(), 300);
    EXPECT_EQ(owner.ViewDpiX, 300);
    EXPECT_EQ(owner.ViewDpiY, 300);
    // The EXIF resolutions are cleared after the default resolution was set.
    EXPECT_EQ(p.EXIF_XRESOLUTION(), 0);
    EXPECT_EQ(p.EXIF_YRESOLUTION(), 0);
    // With an owner but no bitmap there is no size to take over, so the reset must leave the width
    // alone. The 7 differs from both 0 and 40 and so shows that it was kept.
    owner.HasTarget = false;
    p.WIDTH = 7;
    p.SetDefaultParams();
    EXPECT_EQ(p.WIDTH, 7);
}

TEST(ParamsDefaults, ResetKeepsWhatItShouldAndNothingElse) {
    TIOParamsVals p;
    // Every field is moved off its reset value first. Size, resolution, JPEG warnings and the
    // media file fields must then survive the reset, while the others set here must not.
    p.WIDTH = 640;
    p.HEIGHT = 480;
    p.SetDpi(96);
    p.JPEG_WARNINGTOT = 3;
    p.JPEG_WARNINGCODE = 99;
    p.MEDIAFILE_FRAMECOUNT = 12;
    p.MEDIAFILE_FRAMEDELAYTIME = 40;
    p.JPEG_QUALITY = 20;
    p.ISNATIVEPIXELFORMAT = true;
    p.COLORMAP.resize(4);
    p.SetImageIndex(5);
    // Sets both orientations to 6. The reset has to part them again, TIFF to 1 and EXIF to 0.
    p.SetEXIF_Orientation(6);
    p.EXIF_MAKE = "Camera";
    p.EXIF_THUMBNAIL = std::make_unique<TIEBitmap>();
    // Called for its side effect: it creates the profile, so that the reset has one to drop. The
    // same goes for the annotation below.
    p.GetInputICCProfile();
    p.GetImagingAnnot();
    p.SetDefaultParams();
    EXPECT_EQ(p.WIDTH, 640);
    EXPECT_EQ(p.HEIGHT, 480);
    EXPECT_EQ(p.DPIX(), 96);
    EXPECT_EQ(p.DPIY(), 96);
    EXPECT_EQ(p.JPEG_WARNINGTOT, 3);
    EXPECT_EQ(p.JPEG_WARNINGCODE, 99);
    EXPECT_EQ(p.MEDIAFILE_FRAMECOUNT, 12);
    EXPECT_EQ(p.MEDIAFILE_FRAMEDELAYTIME, 40);
    EXPECT_EQ(p.JPEG_QUALITY, 86);
    EXPECT_FALSE(p.ISNATIVEPIXELFORMAT);
    EXPECT_EQ(p.COLORMAPCOUNT(), 0);
    // One of the linked index fields, read in place of the general one to see that the reset
    // reached the companions.
    EXPECT_EQ(p.CUR_IMAGEINDEX(), 0);
    EXPECT_EQ(p.TIFF_ORIENTATION(), 1);
    EXPECT_EQ(p.EXIF_ORIENTATION(), 0);
    EXPECT_EQ(p.EXIF_MAKE, "");
    EXPECT_FALSE(p.EXIF_THUMBNAIL);
    EXPECT_EQ(p.INPUTICCPROFILE(), nullptr);
    EXPECT_EQ(p.IMAGINGANNOT(), nullptr);
}

TEST(ParamsLinkedSetters, KeepCompanionsInStep) {
    TIOParamsVals p;
    p.SetEXIF_Orientation(6);
    EXPECT_EQ(p.TIFF_ORIENTATION(), 6);
    EXPECT_EQ(p.EXIF_ORIENTATION(), 6);
    p.SetTIFF_Orientation(3);
    EXPECT_EQ(p.EXIF_ORIENTATION(), 3);

    // The fraction is cut off, not rounded: 72.9 gives 72 DPI, while the EXIF field keeps the
    // exact value.
    p.SetEXIF_XResolution(72.9);
    EXPECT_EQ(p.DPIX(), 72);
    EXPECT_DOUBLE_EQ(p.EXIF_XRESOLUTION(), 72.9);
    // Converting a double that does not fit an int32_t is undefined in C++, so the value has to be
    // limited before the conversion.
    p.SetEXIF_YResolution(1e300);  // cut to the largest resolution, never past it
    EXPECT_EQ(p.DPIY(), INT32_MAX);
    // The other direction: a whole-number DPI replaces the EXIF value, so the 72.9 from above must
    // not linger.
    p.SetDpiX(150);
    EXPECT_EQ(p.DPIX(), 150);
    EXPECT_EQ(p.EXIF_XRESOLUTION(), 150);
    p.SetDpi(200);
    EXPECT_EQ(p.DPIY(), 200);
    EXPECT_EQ(p.EXIF_YRESOLUTION(), 200);

    p.SetImageIndex(3);
    for (int32_t v : {p.IMAGEINDEX(), p.TIFF_IMAGEINDEX(), p.DCX_IMAGEINDEX(), p.GIF_IMAGEINDEX(), p.ICO_IMAGEINDEX(),
                      p.CUR_IMAGEINDEX()})
        EXPECT_EQ(v, 3);
    p.SetImageCount(9);
    // AVI_FRAMECOUNT and MEDIAFILE_FRAMECOUNT follow the image count too, under their own names.
    for (int32_t v : {p.IMAGECOUNT, p.TIFF_IMAGECOUNT, p.AVI_FRAMECOUNT, p.GIF_IMAGECOUNT, p.MEDIAFILE_FRAMECOUNT})
        EXPECT_EQ(v, 9);

    p.SetEnableAdjustOrientation(true);
    EXPECT_TRUE(p.ENABLEADJUSTORIENTATION && p.TIFF_ENABLEADJUSTORIENTATION && p.JPEG_ENABLEADJUSTORIENTATION);
    p.SetGetThumbnail(true);
    EXPECT_TRUE(p.GETTHUMBNAIL && p.JPEG_GETEXIFTHUMBNAIL && p.RAW_GETEXIFTHUMBNAIL);
    // The link is one-sided. The JPEG setter moves GETTHUMBNAIL with it but not the RAW flag,
    // whereas SetGetThumbnail moved all three.
    p.SetJPEG_GetExifThumbnail(false);
    EXPECT_FALSE(p.GETTHUMBNAIL || p.JPEG_GETEXIFTHUMBNAIL);
    EXPECT_TRUE(p.RAW_GETEXIFTHUMBNAIL);
    p.SetRAW_GetExifThumbnail(false);
    EXPECT_FALSE(p.RAW_GETEXIFTHUMBNAIL);
}

TEST(ParamsLinkedSetters, IndexedExifValuesAreRangeChecked) {
    TIOParamsVals p;
    p.SetEXIF_ISOSpeedRatings(1, 400);
    // The ratings have two entries, so 2 and -1 lie just outside on either side. Such writes are
    // dropped without an exception and must not spill into entry 1.
    p.SetEXIF_ISOSpeedRatings(2, 800);
    p.SetEXIF_ISOSpeedRatings(-1, 800);
    EXPECT_EQ(p.GetEXIF_ISOSpeedRatings(1), 400);
    // Reading outside the range gives 0 instead of failing, so a caller cannot tell it from an
    // entry that is 0.
    EXPECT_EQ(p.GetEXIF_ISOSpeedRatings(2), 0);
    p.SetEXIF_PrimaryChromaticities(5, 0.64);
    // Six entries, 0 to 5; the write to 6 must leave no trace.
    p.SetEXIF_PrimaryChromaticities(6, 1.0);
    EXPECT_DOUBLE_EQ(p.GetEXIF_PrimaryChromaticities(5), 0.64);
    EXPECT_EQ(p.GetEXIF_PrimaryChromaticities(6), 0.0);
    p.SetEXIF_WhitePoint(1, 0.329);
    p.SetEXIF_YCbCrCoefficients(2, 0.114);
    p.SetEXIF_ReferenceBlackWhite(5, 255);
    EXPECT_DOUBLE_EQ(p.GetEXIF_WhitePoint(1), 0.329);
    EXPECT_DOUBLE_EQ(p.GetEXIF_YCbCrCoefficients(2), 0.114);
    EXPECT_DOUBLE_EQ(p.GetEXIF_ReferenceBlackWhite(5), 255);
    EXPECT_EQ(p.GetEXIF_YCbCrCoefficients(3), 0.0);
    // Clearing must reach the arrays as well as the plain fields.
    p.ClearEXIF();
    EXPECT_EQ(p.GetEXIF_ISOSpeedRatings(1), 0);
    EXPECT_EQ(p.GetEXIF_WhitePoint(1), 0.0);
}

TEST(ParamsClearExif, RemovesOnlyTheFirstExifBlock) {
    TIOParamsVals p;
    // The order matters. The XMP block comes before the EXIF blocks under the same type, so a
    // search by type alone would remove the wrong one. Two equal EXIF blocks follow, and then the
    // same data under another marker type.
    AddMarker(p.JPEG_MARKERS, 0xE0, {'J', 'F', 'I', 'F', 0});
    AddMarker(p.JPEG_MARKERS, 0xE1, XmpPayload());
    AddMarker(p.JPEG_MARKERS, 0xE1, ExifPayload());
    AddMarker(p.JPEG_MARKERS, 0xE1, ExifPayload());
    AddMarker(p.JPEG_MARKERS, 0xE2, ExifPayload());  // not an APP1 marker
    p.ClearEXIF();
    // Five markers went in and one is taken out.
    ASSERT_EQ(p.JPEG_MARKERS.GetCount(), 4);
    EXPECT_EQ(p.JPEG_MARKERS.GetMarkerType(1), 0xE1);
    EXPECT_FALSE(IsEXIFBlock(p.JPEG_MARKERS.GetMarkerData(1), p.JPEG_MARKERS.GetMarkerLength(1)));
    // The second EXIF block has moved up from index 3 to 2 and is still there.
    EXPECT_TRUE(IsEXIFBlock(p.JPEG_MARKERS.GetMarkerData(2), p.JPEG_MARKERS.GetMarkerLength(2)));
    EXPECT_EQ(p.JPEG_MARKERS.GetMarkerType(3), 0xE2);
}

TEST(ParamsClearExif, ClearsFieldsThumbnailAndMakerNote) {
    TIOParamsVals p;
    p.EXIF_HASEXIF = true;
    p.EXIF_GPSLATITUDEDEGREES = 45;
    p.EXIF_CONTRAST = 2;
    p.EXIF_XPTITLE = "Title";
    p.EXIF_THUMBNAIL = std::make_unique<TIEBitmap>();
    const uint8_t dir[2 + 12] = {1, 0, 0x0F, 0x01, 2, 0, 1, 0, 0, 0, 'A', 0, 0, 0};
    // The bytes are written to the stream first; ReloadTags then builds the tag list from them, so
    // it has to come second.
    p.EXIF_MAKERNOTE.Stream().WriteBuffer(dir, sizeof dir);
    p.EXIF_MAKERNOTE.ReloadTags();
    p.ClearEXIF();
    EXPECT_FALSE(p.EXIF_HASEXIF);
    EXPECT_EQ(p.EXIF_GPSLATITUDEDEGREES, 0);
    // The cleared value is -1 because 0 is a regular contrast setting in EXIF and could not mean
    // that nothing was recorded.
    EXPECT_EQ(p.EXIF_CONTRAST, -1);
    EXPECT_EQ(p.EXIF_XPTITLE, "");
    EXPECT_FALSE(p.EXIF_THUMBNAIL);
    // The maker note must lose its raw bytes, not just its tag list.
    EXPECT_EQ(p.EXIF_MAKERNOTE.Stream().Size(), 0);
}

TEST(ParamsResetInfo, EmptiesWhatReadersFillAndKeepsEncodingOptions) {
    FakeOwner owner;
    TIOParamsVals p(&owner);
    // The numbers 72, 55 and 10 differ from what a reset would give with this owner, 300, 86 and
    // 40. If ResetInfo reset everything, the last checks would fail.
    p.SetDpi(72);
    p.JPEG_QUALITY = 55;
    p.WIDTH = 10;
    p.IPTC_INFO.AddItem(2, 5, 3, reinterpret_cast<const uint8_t*>("abc"));
    AddMarker(p.JPEG_MARKERS, 0xFE, {'h', 'i'});
    p.GIF_COMMENTS = {"a"};
    p.PNG_TEXTKEYS = {"k"};
    p.PNG_TEXTVALUES = {"v"};
    p.PXM_COMMENTS = {"c"};
    p.TIFF_PAGENAME = "page";
    p.TGA_AUTHOR = "me";
    p.XMP_INFO = "<x/>";
    p.EXIF_MAKE = "Maker";
    // A tag without a value: a null pointer goes with length 0.
    p.DICOM_TAGS.AddTag(8, 16, "CS", nullptr, 0);
    p.GetInputICCProfile();
    p.GetOutputICCProfile();
    p.GetImagingAnnot();
    p.ResetInfo();
    EXPECT_EQ(p.IPTC_INFO.GetCount(), 0);
    EXPECT_EQ(p.JPEG_MARKERS.GetCount(), 0);
    EXPECT_TRUE(p.GIF_COMMENTS.empty() && p.PNG_TEXTKEYS.empty() && p.PNG_TEXTVALUES.empty() && p.PXM_COMMENTS.empty());
    // The joined text is empty only if all four texts are.
    EXPECT_EQ(p.TIFF_PAGENAME + p.TGA_AUTHOR + p.XMP_INFO + p.EXIF_MAKE, "");
    EXPECT_EQ(p.DICOM_TAGS.Count(), 0);
    EXPECT_EQ(p.INPUTICCPROFILE(), nullptr);
    EXPECT_EQ(p.IMAGINGANNOT(), nullptr);
    // The input profile goes with the other information about the picture, while the output
    // profile is kept like the encoding options.
    EXPECT_NE(p.OUTPUTICCPROFILE(), nullptr);
    EXPECT_EQ(p.DPIX(), 72);
    EXPECT_EQ(p.JPEG_QUALITY, 55);
    EXPECT_EQ(p.WIDTH, 10);
}

TEST(ParamsAssign, CopiesFieldsAndMetadataButNotTheExcludedOnes) {
    FakeOwner owner;
    TIOParamsVals source;
    source.WIDTH = 123;
    source.FILENAME = "/pictures/a.jpg";
    source.JPEG_QUALITY = 42;
    source.J2000_RATE = 0.25;
    source.GIF_BACKGROUND = {1, 2, 3};
    // The two axes are set by different routes, X from a real number and Y from a whole one. The
    // copy has to end with 72 beside 72.5 on X, which a copy made from the DPI alone would lose.
    source.SetEXIF_XResolution(72.5);
    source.SetDpiY(96);
    source.SetImageIndex(4);
    source.SetImageCount(8);
    source.EXIF_MAKE = "Maker";
    source.EXIF_GPSALTITUDE = 120.5;
    source.SetEXIF_ISOSpeedRatings(0, 200);
    source.COLORMAP = {{1, 2, 3}, {4, 5, 6}};
    source.GIF_COMMENTS = {"one", "two"};
    source.ICO_SIZES[1] = {32, 32};
    // A lambda without captures converts to a plain function pointer. It differs from the
    // program's hook, so the comparison below proves that the pointer was copied and not just
    // reset.
    source.TIFF_LZWCOMPRESS = [](const uint8_t*, int32_t, TStream&, TTiffLzwEncoderState*&) {};
    source.ISNATIVEPIXELFORMAT = true;
    source.JPEG_WARNINGTOT = 5;
    source.JPEG_WARNINGCODE = 6;
    // SetImageCount(8) above had already set this field to 8. Writing 7 directly changes it alone,
    // and the TIFF count stays at 8.
    source.MEDIAFILE_FRAMECOUNT = 7;
    source.MEDIAFILE_FRAMEDELAYTIME = 8;
    AddMarker(source.JPEG_MARKERS, 0xE1, XmpPayload());
    source.IPTC_INFO.AddItem(2, 120, 7, reinterpret_cast<const uint8_t*>("caption"));
    // Four bytes for three characters: memcpy brings the closing zero, the tag is given length 3,
    // and the string comparison below relies on that zero.
    auto value = std::make_unique<uint8_t[]>(4);
    std::memcpy(value.get(), "ABC", 4);
    source.DICOM_TAGS.AddTag(0x10, 0x10, "PN", std::move(value), 3);
    const uint8_t dir[2 + 12] = {1, 0, 0x0F, 0x01, 2, 0, 1, 0, 0, 0, 'A', 0, 0, 0};
    source.EXIF_MAKERNOTE.Stream().WriteBuffer(dir, sizeof dir);
    source.EXIF_MAKERNOTE.ReloadTags();

    // The copy has an owner and the source has none. Assign must keep that owner and pass the new
    // resolutions on to its view.
    TIOParamsVals copy(&owner);
    // Nonzero start values separate three outcomes: 50 means kept, 5 would mean copied and 0 would
    // mean reset.
    copy.JPEG_WARNINGTOT = 50;
    copy.MEDIAFILE_FRAMECOUNT = 70;
    copy.Assign(source);

    EXPECT_EQ(copy.Owner(), &owner);
    EXPECT_EQ(copy.WIDTH, 123);
    EXPECT_EQ(copy.FILENAME, "/pictures/a.jpg");
    EXPECT_EQ(copy.JPEG_QUALITY, 42);
    EXPECT_EQ(copy.J2000_RATE, 0.25);
    EXPECT_EQ(copy.GIF_BACKGROUND, (TBGRTriple{1, 2, 3}));
    EXPECT_EQ(copy.DPIX(), 72);
    EXPECT_DOUBLE_EQ(copy.EXIF_XRESOLUTION(), 72.5);
    EXPECT_EQ(copy.DPIY(), 96);
    EXPECT_EQ(owner.ViewDpiX, 72);
    EXPECT_EQ(owner.ViewDpiY, 96);
    EXPECT_EQ(copy.GIF_IMAGEINDEX(), 4);
    EXPECT_EQ(copy.TIFF_IMAGECOUNT, 8);
    EXPECT_EQ(copy.EXIF_MAKE, "Maker");
    EXPECT_EQ(copy.EXIF_GPSALTITUDE, 120.5);
    EXPECT_EQ(copy.GetEXIF_ISOSpeedRatings(0), 200);
    EXPECT_EQ(copy.COLORMAP, source.COLORMAP);
    EXPECT_EQ(copy.GIF_COMMENTS, source.GIF_COMMENTS);
    EXPECT_EQ(copy.ICO_SIZES[1], (TIOIcoSize{32, 32}));
    EXPECT_EQ(copy.TIFF_LZWCOMPRESS, source.TIFF_LZWCOMPRESS);
    // Not copied.
    EXPECT_FALSE(copy.ISNATIVEPIXELFORMAT);
    EXPECT_EQ(copy.JPEG_WARNINGTOT, 50);
    EXPECT_EQ(copy.JPEG_WARNINGCODE, 0);
    EXPECT_EQ(copy.MEDIAFILE_FRAMECOUNT, 70);
    EXPECT_EQ(copy.MEDIAFILE_FRAMEDELAYTIME, 0);
    // Deep copies.
    ASSERT_EQ(copy.JPEG_MARKERS.GetCount(), 1);
    // Different addresses show that the copy has its own buffer. With a shared one, changing or
    // destroying either record would affect the other.
    EXPECT_NE(copy.JPEG_MARKERS.GetMarkerData(0), source.JPEG_MARKERS.GetMarkerData(0));
    ASSERT_EQ(copy.IPTC_INFO.GetCount(), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy.IPTC_INFO.GetItemData(0)), 7), "caption");
    ASSERT_EQ(copy.DICOM_TAGS.Count(), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(copy.DICOM_TAGS.GetTag(0)->Data.get()), "ABC");
    // The tag list must be usable right after the copy, without a further ReloadTags by the
    // caller.
    EXPECT_EQ(copy.EXIF_MAKERNOTE.TagCount(), 1);
    EXPECT_EQ(copy.EXIF_MAKERNOTE.Stream().Size(), static_cast<int64_t>(sizeof dir));
}

// Gives every key that can be set by name a value other than its reset value, the same
// value for the fields a linked setter keeps in step, and returns the keys it changed.
std::vector<std::string> SetEveryKey(TIOParamsVals& p) {
    std::vector<std::string> changed;
    // Candidates are tried in order until the text read back differs from the reset text.
    // SAMPLESPERPIXEL resets to 3, so it moves on to 16. GIF_INTERLACED reads 3, 16 and 0 as false
    // and takes 1.
    for (const auto& [key, reset] : kDefaults)
        for (const char* candidate : {"3", "16", "0", "1", "x", "9,8,7"}) {
            p.SetPropertyByName(key, candidate);
            // The value is read back because a write may be ignored. A read-only key such as
            // FILENAME keeps its reset text through all candidates and does not enter the result.
            if (p.GetPropertyByName(key) != reset) {
                changed.emplace_back(key);
                break;
            }
        }
    return changed;
}

TEST(ParamsAssign, EveryKeyedFieldTravelsButTheExcludedOnes) {
    TIOParamsVals source;
    const std::vector<std::string> changed = SetEveryKey(source);
    // The comparisons loop over this list, so a short or empty one would let the test pass without
    // checking much.
    ASSERT_GT(changed.size(), 200u);
    TIOParamsVals copy;
    copy.Assign(source);
    const std::set<std::string> excluded = {"ISNATIVEPIXELFORMAT", "JPEG_WARNINGTOT", "JPEG_WARNINGCODE",
                                            "MEDIAFILE_FRAMECOUNT", "MEDIAFILE_FRAMEDELAYTIME"};
    // The copy was new before Assign, so an excluded field must still read as in an untouched
    // record.
    TIOParamsVals fresh;
    for (const std::string& key : changed) {
        if (excluded.count(key)) EXPECT_EQ(copy.GetPropertyByName(key), fresh.GetPropertyByName(key)) << key;
        else EXPECT_EQ(copy.GetPropertyByName(key), source.GetPropertyByName(key)) << key;
    }
}

TEST(ParamsAssign, CompressionParamsAreExactlyTheEncodingOptions) {
    TIOParamsVals source;
    const std::vector<std::string> changed = SetEveryKey(source);
    const std::set<std::string> options = {
        "BITSPERSAMPLE", "SAMPLESPERPIXEL", "TIFF_COMPRESSION", "TIFF_PHOTOMETINTEPRET", "TIFF_PLANARCONF",
        "TIFF_ORIENTATION", "EXIF_ORIENTATION",  // the orientation goes through its linked setter
        "TIFF_ENABLEADJUSTORIENTATION", "TIFF_JPEGQUALITY", "TIFF_JPEGCOLORSPACE", "TIFF_FILLORDER",
        "TIFF_ZIPCOMPRESSION", "GIF_INTERLACED", "JPEG_COLORSPACE", "JPEG_QUALITY", "JPEG_DCTMETHOD",
        "JPEG_CROMASUBSAMPLING", "JPEG_OPTIMALHUFFMAN", "JPEG_SMOOTH", "JPEG_PROGRESSIVE", "J2000_COLORSPACE",
        "J2000_RATE", "J2000_SCALABLEBY", "PCX_VERSION", "PCX_COMPRESSION", "BMP_VERSION", "BMP_COMPRESSION",
        "BMP_HANDLETRANSPARENCY", "PNG_INTERLACED", "PNG_FILTER", "PNG_COMPRESSION", "TGA_COMPRESSED",
        "TGA_GRAYLEVEL"};
    // The last loop visits changed keys only. An option that kept its reset value would drop out
    // unnoticed, hence this check first.
    for (const std::string& key : options)
        EXPECT_NE(std::find(changed.begin(), changed.end(), key), changed.end()) << key << " could not be set";
    TIOParamsVals copy;
    copy.AssignCompressionParams(source);
    TIOParamsVals fresh;
    // Checked from both sides: a listed option must equal the source, and any other changed key
    // must still have its reset value. A field wrongly added to the copy fails as surely as one
    // left out.
    for (const std::string& key : changed) {
        if (options.count(key)) EXPECT_EQ(copy.GetPropertyByName(key), source.GetPropertyByName(key)) << key;
        else EXPECT_EQ(copy.GetPropertyByName(key), fresh.GetPropertyByName(key)) << key;
    }
}

TEST(ParamsAssign, LinkedFieldsFollowTheirSetters) {
    TIOParamsVals source;  // fresh: TIFF_ORIENTATION 1, EXIF_ORIENTATION 0
    // Written directly, past the setter, so that the two flags disagree and the copy has to settle
    // on one value.
    source.GETTHUMBNAIL = true;
    source.JPEG_GETEXIFTHUMBNAIL = false;
    TIOParamsVals copy;
    copy.Assign(source);
    EXPECT_EQ(copy.TIFF_ORIENTATION(), 1);
    // The source has 0 here, yet 1 is expected, because the copied TIFF orientation goes through
    // the setter that writes both fields.
    EXPECT_EQ(copy.EXIF_ORIENTATION(), 1);
    // The JPEG flag's setter carries GETTHUMBNAIL along, so the false of the JPEG flag wins over
    // the true set above.
    EXPECT_FALSE(copy.GETTHUMBNAIL);
}

TEST(ParamsAssign, OwnedObjectsFollowTheSource) {
    TIOParamsVals with;
    with.EXIF_THUMBNAIL = std::make_unique<TIEBitmap>(8, 6, ie24RGB);
    // A new output profile is valid from the start while a new input profile is empty, so one
    // serves to fill the other. The call also creates the output profile that is expected in the
    // copy.
    with.GetInputICCProfile()->Assign(*with.GetOutputICCProfile());
    auto mark = std::make_unique<TIEImagingObject>();
    mark->Attributes[0] = 7;
    mark->Text = "note";
    // The list takes ownership, and mark is null afterwards.
    with.GetImagingAnnot()->Objects.push_back(std::move(mark));

    TIOParamsVals copy;
    copy.Assign(with);
    ASSERT_TRUE(copy.EXIF_THUMBNAIL);
    // Each record must own its bitmap, since both release theirs on destruction.
    EXPECT_NE(copy.EXIF_THUMBNAIL.get(), with.EXIF_THUMBNAIL.get());
    EXPECT_EQ(copy.EXIF_THUMBNAIL->Width(), 8);
    EXPECT_EQ(copy.EXIF_THUMBNAIL->Height(), 6);
    ASSERT_NE(copy.INPUTICCPROFILE(), nullptr);
    EXPECT_TRUE(copy.INPUTICCPROFILE()->IsValid());
    ASSERT_NE(copy.OUTPUTICCPROFILE(), nullptr);
    EXPECT_TRUE(copy.OUTPUTICCPROFILE()->IsValid());
    // The source never created this profile, so the copy must not gain one either.
    EXPECT_EQ(copy.DEFAULTINPUTICCPROFILE(), nullptr);
    ASSERT_NE(copy.IMAGINGANNOT(), nullptr);
    // The parent must be the new record. A parent taken over from the source would be left
    // dangling once the source is destroyed.
    EXPECT_EQ(copy.IMAGINGANNOT()->Parent(), &copy);
    ASSERT_EQ(copy.IMAGINGANNOT()->Objects.size(), 1u);
    EXPECT_EQ(copy.IMAGINGANNOT()->Objects[0]->Text, "note");

    // A source without them takes them away: a stale thumbnail would end up in the EXIF
    // block of the next picture saved with these parameters.
    TIOParamsVals without;
    copy.Assign(without);
    EXPECT_FALSE(copy.EXIF_THUMBNAIL);
    EXPECT_EQ(copy.INPUTICCPROFILE(), nullptr);
    EXPECT_EQ(copy.OUTPUTICCPROFILE(), nullptr);
    EXPECT_EQ(copy.IMAGINGANNOT(), nullptr);
}

TEST(ParamsAssign, CompressionParamsOnly) {
    TIOParamsVals source;
    source.JPEG_QUALITY = 33;
    source.PNG_COMPRESSION = 9;
    source.TGA_GRAYLEVEL = true;
    // Goes through the linked setter, so the EXIF orientation is expected to arrive as well,
    // although the other EXIF fields stay behind.
    source.SetTIFF_Orientation(8);
    // Size, camera maker and resolution describe the picture and not its encoding, so the copy
    // must keep its reset values for them.
    source.WIDTH = 99;
    source.EXIF_MAKE = "x";
    source.SetDpi(10);
    TIOParamsVals copy;
    copy.AssignCompressionParams(source);
    EXPECT_EQ(copy.JPEG_QUALITY, 33);
    EXPECT_EQ(copy.PNG_COMPRESSION, 9);
    EXPECT_TRUE(copy.TGA_GRAYLEVEL);
    EXPECT_EQ(copy.EXIF_ORIENTATION(), 8);
    EXPECT_EQ(copy.WIDTH, 0);
    EXPECT_EQ(copy.EXIF_MAKE, "");
    EXPECT_EQ(copy.DPIX(), 0);
}

TEST(ParamsProfiles, CreatedOnFirstUse) {
    TIOParamsVals p;
    TIEICC* input = p.GetInputICCProfile();
    // The input profile is created empty, and a second call must return the same object so that
    // what a caller filled in is not lost.
    EXPECT_FALSE(input->IsValid());
    EXPECT_EQ(p.GetInputICCProfile(), input);
    EXPECT_FALSE(p.GetDefaultInputICCProfile()->IsValid());
    // The output profile, in contrast, holds a valid profile as soon as it is created.
    EXPECT_TRUE(p.GetOutputICCProfile()->IsValid());
    EXPECT_EQ(p.GetImagingAnnot()->Parent(), &p);
}

TEST(ParamsThumbnail, RebuiltFromTheOwnersPictureAt160PixelsWide) {
    TIOParamsVals alone;
    // Without an owner there is no picture to shrink; the call must return and leave the thumbnail
    // empty.
    alone.RebuildEXIFThumbnail();
    EXPECT_FALSE(alone.EXIF_THUMBNAIL);

    FakeOwner owner;
    TIOParamsVals p(&owner);
    p.RebuildEXIFThumbnail();  // the owner has no picture yet
    EXPECT_FALSE(p.EXIF_THUMBNAIL);
    // From 640 to 160 wide is a factor of 4, so the height of 400 becomes 100.
    owner.Picture = std::make_unique<TIEBitmap>(640, 400, ie24RGB);
    p.RebuildEXIFThumbnail();
    ASSERT_TRUE(p.EXIF_THUMBNAIL);
    EXPECT_EQ(p.EXIF_THUMBNAIL->Width(), 160);
    EXPECT_EQ(p.EXIF_THUMBNAIL->Height(), 100);
    // The scaling must work on a copy; the owner's picture keeps its full size.
    EXPECT_EQ(owner.Picture->Width(), 640);
}
