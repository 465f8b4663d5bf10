// The EXIF block against exiftool: blocks that exiftool wrote into JPEG files made by
// ImageMagick are read by ours, and blocks ours wrote are put into such files and read by
// exiftool. Thumbnails are coded through ImageMagick in these tests, standing in for the JPEG
// codec that the program installs.
#include "io/exif.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>

#include "imaging/ie_bitmap.h"
#include "io/io_params.h"
#include "io/jpeg_codec.h"
#include "io/jpeg_markers.h"
#include "io/mem_stream.h"
#include "platform/streams.h"
#include "tests/codecs/codec_test_util.h"
#include "tests/test_tools.h"

namespace {

struct TSegment {
    uint8_t Marker;
    std::vector<uint8_t> Payload;
};

// The segments of a JPEG file up to its scan.
std::vector<TSegment> Segments(const std::vector<uint8_t>& jpeg) {
    std::vector<TSegment> out;
    size_t pos = 2;
    while (pos + 4 <= jpeg.size() && jpeg[pos] == 0xFF && jpeg[pos + 1] != 0xDA) {
        const size_t length = (size_t{jpeg[pos + 2]} << 8) | jpeg[pos + 3];
        out.push_back({jpeg[pos + 1], std::vector<uint8_t>(jpeg.begin() + pos + 4, jpeg.begin() + pos + 2 + length)});
        pos += 2 + length;
    }
    return out;
}

std::vector<uint8_t> FirstPayload(const std::vector<uint8_t>& jpeg, uint8_t marker) {
    for (const TSegment& s : Segments(jpeg))
        if (s.Marker == marker) return s.Payload;
    return {};
}

// The JPEG with a segment put right after its start-of-image marker.
std::vector<uint8_t> WithSegment(const std::vector<uint8_t>& jpeg, uint8_t marker, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    const size_t length = payload.size() + 2;
    out.insert(out.end(), {0xFF, marker, uint8_t(length >> 8), uint8_t(length)});
    out.insert(out.end(), payload.begin(), payload.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// exiftool's "-S -n" answer as tag name and value.
std::map<std::string, std::string> ExifTool(const std::string& arguments, const std::string& file) {
    const std::vector<uint8_t> out = CommandOutput("exiftool -S -n " + arguments + " " + Quoted(file));
    std::map<std::string, std::string> tags;
    std::istringstream lines(std::string(out.begin(), out.end()));
    for (std::string line; std::getline(lines, line);) {
        const size_t colon = line.find(": ");
        if (colon != std::string::npos) tags[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return tags;
}

double Number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

class Exif : public ::testing::Test {
protected:
    // A small JPEG made by ImageMagick, changed by exiftool with the given arguments.
    std::string MakeJpeg(const std::string& exiftoolArguments, const std::string& size = "32x24") {
        const std::string file = fFolder.File("photo.jpg");
        std::remove(file.c_str());
        zt_test::RunRequired("convert -size " + size + " gradient:red-blue " + Quoted(file));
        if (!exiftoolArguments.empty()) {
            zt_test::RunRequired("exiftool -overwrite_original " + exiftoolArguments + " " + Quoted(file));
        }
        return file;
    }

    // Our block for the parameters, put into a JPEG that exiftool then reads.
    std::map<std::string, std::string> ReadOurBlock(const TIOParamsVals& params, const std::string& tags) {
        std::vector<uint8_t> block;
        SaveEXIFToBuffer(params, block);
        const std::string file = fFolder.File("ours.jpg");
        WriteFileBytes(file, WithSegment(ReadFileBytes(MakeJpeg("")), 0xE1, block));
        return ExifTool(tags, file);
    }

    bool LoadFrom(const std::string& file, TIOParamsVals& params) {
        const std::vector<uint8_t> app1 = FirstPayload(ReadFileBytes(file), 0xE1);
        return LoadEXIFFromBuffer(app1.data(), static_cast<int64_t>(app1.size()), params);
    }

    TTestFolder fFolder;
};

// A little-endian TIFF entry of our own blocks, found by walking IFD0, its EXIF and GPS IFDs.
struct TRawEntry {
    uint16_t Type = 0;
    uint32_t Count = 0;
    uint32_t Value = 0;
    bool Found = false;
};
TRawEntry FindRaw(const std::vector<uint8_t>& block, uint16_t tag, int ifdKind = 0) {
    const uint8_t* t = block.data() + 6;
    auto u16 = [&](size_t at) { return uint16_t(t[at] | (t[at + 1] << 8)); };
    auto u32 = [&](size_t at) { return uint32_t(u16(at) | (uint32_t(u16(at + 2)) << 16)); };
    auto find = [&](uint32_t ifd, uint16_t wanted) {
        TRawEntry e;
        for (uint16_t i = 0; i < u16(ifd); ++i) {
            const size_t at = ifd + 2 + size_t(i) * 12;
            if (u16(at) == wanted) return TRawEntry{u16(at + 2), u32(at + 4), u32(at + 8), true};
        }
        return e;
    };
    uint32_t ifd = u32(4);
    if (ifdKind == 1) ifd = find(ifd, 34665).Value;
    if (ifdKind == 2) ifd = find(ifd, 34853).Value;
    if (ifdKind != 0 && ifd == 0) return {};
    return find(ifd, tag);
}

std::pair<uint32_t, uint32_t> RawRational(const std::vector<uint8_t>& block, const TRawEntry& e) {
    const uint8_t* p = block.data() + 6 + e.Value;
    return {p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24), p[4] | (p[5] << 8) | (p[6] << 16) | (uint32_t(p[7]) << 24)};
}

}  // namespace

TEST_F(Exif, ReadsWhatExiftoolWrote) {
    const std::string file = MakeJpeg(
        "-Make=Zarvo -Model='Test Camera 7' -Software=Shop -Artist=Me -Copyright='(c) Me' "
        "-ImageDescription='A test picture' -Orientation#=1 -XResolution=72 -YResolution=96 -ResolutionUnit=inches "
        "-ExposureTime=0.004 -FNumber=2.8 -ISO=400 -ExposureCompensation=-0.7 -ShutterSpeedValue=0.004 "
        "-DateTimeOriginal='2024:05:06 07:08:09' -SubSecTimeOriginal=123 -ExposureProgram#=2 -EXIF:Flash#=16 "
        "-FocalLength=35 -MeteringMode#=5 -WhiteBalance#=1 -FocalLengthIn35mmFormat=52 -ColorSpace#=1 "
        "-ExifImageWidth=32 -ExifImageHeight=24 -ImageUniqueID=abcdef0123 -EXIF:Rating=4 -XPTitle='Tür zu' "
        "-XPKeywords='one;two' -GPSVersionID=2.2.0.0 -GPSLatitudeRef=N -GPSLatitude=48.5 -GPSLongitudeRef=W "
        "-GPSLongitude=2.25 -GPSAltitudeRef#=1 -GPSAltitude=120.5 -GPSTimeStamp=10:20:30 -GPSMapDatum=WGS-84 "
        "-GPSDateStamp=2024:05:06");
    TIOParamsVals p;
    ASSERT_TRUE(LoadFrom(file, p));
    EXPECT_TRUE(p.EXIF_HASEXIF);
    EXPECT_EQ(p.EXIF_MAKE, "Zarvo");
    EXPECT_EQ(p.EXIF_MODEL, "Test Camera 7");
    EXPECT_EQ(p.EXIF_SOFTWARE, "Shop");
    EXPECT_EQ(p.EXIF_ARTIST, std::string("Me\0", 3));  // texts of up to 4 bytes are kept as stored
    EXPECT_EQ(p.EXIF_COPYRIGHT, "(c) Me");
    EXPECT_EQ(p.EXIF_IMAGEDESCRIPTION, "A test picture");
    EXPECT_EQ(p.EXIF_ORIENTATION(), 1);
    EXPECT_EQ(p.DPIX(), 72);
    EXPECT_EQ(p.DPIY(), 96);
    EXPECT_DOUBLE_EQ(p.EXIF_EXPOSURETIME, 0.004);
    EXPECT_DOUBLE_EQ(p.EXIF_FNUMBER, 2.8);
    EXPECT_EQ(p.GetEXIF_ISOSpeedRatings(0), 400);
    EXPECT_NEAR(p.EXIF_EXPOSUREBIASVALUE, -0.7, 1e-6);
    EXPECT_NEAR(p.EXIF_SHUTTERSPEEDVALUE, 7.965784, 1e-5);  // exiftool stores the APEX value
    EXPECT_EQ(p.EXIF_DATETIMEORIGINAL, "2024:05:06 07:08:09");
    EXPECT_EQ(p.EXIF_SUBSECTIMEORIGINAL, std::string("123\0", 4));
    EXPECT_EQ(p.EXIF_EXPOSUREPROGRAM, 2);
    EXPECT_EQ(p.EXIF_FLASH, 16);
    EXPECT_DOUBLE_EQ(p.EXIF_FOCALLENGTH, 35);
    EXPECT_EQ(p.EXIF_METERINGMODE, 5);
    EXPECT_EQ(p.EXIF_WHITEBALANCE, 1);
    EXPECT_EQ(p.EXIF_FOCALLENGTHIN35MMFILM, 52);
    EXPECT_EQ(p.EXIF_EXPOSUREMODE, -1);  // absent: unset, so a re-save does not claim "Auto"
    EXPECT_EQ(p.EXIF_COLORSPACE, 1);
    EXPECT_EQ(p.EXIF_EXIFIMAGEWIDTH, 32);
    EXPECT_EQ(p.EXIF_IMAGEUNIQUEID, "abcdef0123");
    EXPECT_EQ(p.EXIF_XPRATING, 4);
    EXPECT_EQ(p.EXIF_XPTITLE, "Tür zu");
    EXPECT_EQ(p.EXIF_XPKEYWORDS, "one;two");
    EXPECT_EQ(p.EXIF_GPSVERSIONID, "2.2.0.0");
    EXPECT_EQ(p.EXIF_GPSLATITUDEREF, std::string("N\0", 2));  // as stored: letter and zero byte
    EXPECT_DOUBLE_EQ(p.EXIF_GPSLATITUDEDEGREES + p.EXIF_GPSLATITUDEMINUTES / 60 + p.EXIF_GPSLATITUDESECONDS / 3600, 48.5);
    EXPECT_EQ(p.EXIF_GPSLONGITUDEREF, std::string("W\0", 2));
    EXPECT_DOUBLE_EQ(p.EXIF_GPSLONGITUDEDEGREES + p.EXIF_GPSLONGITUDEMINUTES / 60, 2.25);
    EXPECT_EQ(p.EXIF_GPSALTITUDEREF, "1");
    EXPECT_DOUBLE_EQ(p.EXIF_GPSALTITUDE, 120.5);
    EXPECT_DOUBLE_EQ(p.EXIF_GPSTIMESTAMPHOUR, 10);
    EXPECT_DOUBLE_EQ(p.EXIF_GPSTIMESTAMPSECOND, 30);
    EXPECT_EQ(p.EXIF_GPSMAPDATUM, "WGS-84");
    EXPECT_EQ(p.EXIF_GPSDATESTAMP, "2024:05:06");
}

TEST_F(Exif, ExiftoolReadsWhatWeWrote) {
    TIOParamsVals p;
    p.EXIF_HASEXIF = true;
    p.EXIF_MAKE = "Zarvo";
    p.EXIF_MODEL = "Model Nine";
    p.EXIF_IMAGEDESCRIPTION = "Described";
    p.SetTIFF_Orientation(3);
    p.SetEXIF_XResolution(254.7);
    p.SetEXIF_YResolution(300);
    p.EXIF_EXPOSURETIME = 0.004;
    p.EXIF_FNUMBER = 5.6;
    p.EXIF_EXPOSUREBIASVALUE = -0.7;
    p.EXIF_BRIGHTNESSVALUE = -1.25;
    p.SetEXIF_ISOSpeedRatings(0, 800);
    p.EXIF_EXIFVERSION = "0230";
    p.EXIF_DATETIMEORIGINAL = "2024:05:06 07:08:09";
    p.EXIF_FLASH = 9;
    p.EXIF_WHITEBALANCE = 1;
    p.EXIF_EXIFIMAGEWIDTH = 4000;
    p.EXIF_USERCOMMENTCODE = std::string("ASCII\0\0\0", 8);
    p.EXIF_USERCOMMENT = "Hello there";
    p.EXIF_XPRATING = 2;
    p.EXIF_XPCOMMENT = "Grüße";
    p.EXIF_GPSVERSIONID = "2.3.0.0";
    p.EXIF_GPSLATITUDEREF = "S";
    p.EXIF_GPSLATITUDEDEGREES = 33;
    p.EXIF_GPSLATITUDEMINUTES = 51;
    p.EXIF_GPSLATITUDESECONDS = 21.5;
    p.EXIF_GPSALTITUDEREF = "1";
    p.EXIF_GPSALTITUDE = 12.25;
    p.EXIF_GPSMAPDATUM = "WGS-84";
    auto tags = ReadOurBlock(p, "-EXIF:all -GPS:GPSLatitude -GPS:GPSAltitude");
    EXPECT_EQ(tags["Make"], "Zarvo");
    EXPECT_EQ(tags["Model"], "Model Nine");
    EXPECT_EQ(tags["ImageDescription"], "Described");
    EXPECT_EQ(tags["Orientation"], "3");
    EXPECT_EQ(tags["XResolution"], "254");  // cut to whole dots per inch
    EXPECT_EQ(tags["YResolution"], "300");
    EXPECT_EQ(tags["ResolutionUnit"], "2");
    EXPECT_EQ(tags["ExposureTime"], "0.004");
    EXPECT_EQ(tags["FNumber"], "5.6");
    EXPECT_EQ(tags["ExposureCompensation"], "-0.7");
    EXPECT_EQ(tags["BrightnessValue"], "-1.25");
    EXPECT_EQ(tags["ISO"], "800");  // one speed stays one value
    EXPECT_EQ(tags["ExifVersion"], "0230");
    EXPECT_EQ(tags["DateTimeOriginal"], "2024:05:06 07:08:09");
    EXPECT_EQ(tags["Flash"], "9");
    EXPECT_EQ(tags["WhiteBalance"], "1");
    EXPECT_EQ(tags.count("ExposureMode"), 0u);  // -1 writes no tag
    EXPECT_EQ(tags["ExifImageWidth"], "4000");
    EXPECT_EQ(tags["UserComment"], "Hello there");
    EXPECT_EQ(tags["Rating"], "2");
    EXPECT_EQ(tags["XPComment"], "Grüße");
    EXPECT_EQ(tags["GPSVersionID"], "2 3 0 0");
    EXPECT_EQ(tags["GPSLatitudeRef"], "S");
    EXPECT_NEAR(Number(tags["GPSLatitude"]), 33 + 51 / 60.0 + 21.5 / 3600, 1e-6);
    EXPECT_EQ(tags["GPSAltitudeRef"], "1");
    EXPECT_EQ(tags["GPSAltitude"], "12.25");
    EXPECT_EQ(tags["GPSMapDatum"], "WGS-84");

    // And our own reader gives the fields back.
    std::vector<uint8_t> block;
    SaveEXIFToBuffer(p, block);
    TIOParamsVals q;
    ASSERT_TRUE(LoadEXIFFromBuffer(block.data(), static_cast<int64_t>(block.size()), q));
    EXPECT_EQ(q.EXIF_USERCOMMENTCODE, p.EXIF_USERCOMMENTCODE);
    EXPECT_EQ(q.EXIF_USERCOMMENT, "Hello there");
    EXPECT_EQ(q.EXIF_XPCOMMENT, "Grüße");
    EXPECT_DOUBLE_EQ(q.EXIF_EXPOSUREBIASVALUE, -0.7);
    EXPECT_EQ(q.EXIF_ORIENTATION(), 3);
    EXPECT_EQ(q.EXIF_EXPOSUREMODE, -1);  // not in the block: still unset, never "Auto"
    EXPECT_EQ(q.EXIF_GPSLATITUDEREF, "S");
    EXPECT_EQ(q.EXIF_GPSVERSIONID, "2.3.0.0");
    EXPECT_EQ(q.GetEXIF_ISOSpeedRatings(0), 800);
    EXPECT_EQ(q.GetEXIF_ISOSpeedRatings(1), 0);

    // A second speed is written as the second value.
    p.SetEXIF_ISOSpeedRatings(1, 1600);
    EXPECT_EQ(ReadOurBlock(p, "-EXIF:ISO")["ISO"], "800 1600");
}

// The entries a JPEG's EXIF block must have in the types the EXIF standard gives them:
// versions, user comment, file source and scene type as undefined bytes; the components and
// the chroma positioning a JPEG reader requires; an unknown colour space as uncalibrated;
// and no entry for a value the picture does not have. exiftool finds nothing to warn about.
TEST_F(Exif, TheBlockOfAJpegHoldsTheStandardsTypesAndNoUnsetValues) {
    TIOParamsVals p;
    p.EXIF_MAKE = "Zarvo";
    p.EXIF_EXIFVERSION = "0231";
    p.EXIF_FLASHPIXVERSION = "0100";
    p.EXIF_USERCOMMENTCODE = std::string("ASCII\0\0\0", 8);
    p.EXIF_USERCOMMENT = "hello";
    p.EXIF_FILESOURCE = 3;
    p.EXIF_SCENETYPE = 1;
    p.EXIF_FNUMBER = 2.8;
    p.EXIF_EXIFIMAGEWIDTH = 32;
    p.EXIF_EXIFIMAGEHEIGHT = 24;
    p.SetEXIF_XResolution(180);
    p.SetEXIF_YResolution(180);
    std::vector<uint8_t> block;
    SaveEXIFToBuffer(p, block);
    struct TExpected {
        uint16_t Tag;
        int Ifd;
        uint16_t Type;
        uint32_t Count;
        std::string Bytes;  // the value field's bytes, for values that sit in the entry
    };
    const TExpected expected[] = {
        {36864, 1, 7, 4, "0231"},
        {40960, 1, 7, 4, "0100"},
        {41728, 1, 7, 1, std::string("\3\0\0\0", 4)},
        {41729, 1, 7, 1, std::string("\1\0\0\0", 4)},
        {37121, 1, 7, 4, std::string("\1\2\3\0", 4)},
        {40961, 1, 3, 1, std::string("\xFF\xFF\0\0", 4)},
        {531, 0, 3, 1, std::string("\1\0\0\0", 4)},
        {37510, 1, 7, 13, ""},
    };
    for (const TExpected& e : expected) {
        SCOPED_TRACE(e.Tag);
        const TRawEntry raw = FindRaw(block, e.Tag, e.Ifd);
        ASSERT_TRUE(raw.Found);
        EXPECT_EQ(raw.Type, e.Type);
        EXPECT_EQ(raw.Count, e.Count);
        if (!e.Bytes.empty()) {
            const uint32_t v = raw.Value;
            const char field[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
            EXPECT_EQ(std::string(field, 4), e.Bytes);
        }
    }
    const TRawEntry comment = FindRaw(block, 37510, 1);
    EXPECT_EQ(std::string(block.begin() + 6 + comment.Value, block.begin() + 6 + comment.Value + 13),
              std::string("ASCII\0\0\0hello", 13));
    for (uint16_t unset : {33434, 34850, 37377, 37385, 41488, 41495, 34855, 41986})
        EXPECT_FALSE(FindRaw(block, unset, 1).Found) << unset;
    for (uint16_t unset : {318, 319, 529, 532}) EXPECT_FALSE(FindRaw(block, unset).Found) << unset;

    // Our reader gives back what was written, the bytes of undefined type included.
    TIOParamsVals q;
    ASSERT_TRUE(LoadEXIFFromBuffer(block.data(), static_cast<int64_t>(block.size()), q));
    EXPECT_EQ(q.EXIF_EXIFVERSION, "0231");
    EXPECT_EQ(q.EXIF_FLASHPIXVERSION, "0100");
    EXPECT_EQ(q.EXIF_USERCOMMENTCODE, p.EXIF_USERCOMMENTCODE);
    EXPECT_EQ(q.EXIF_USERCOMMENT, "hello");
    EXPECT_EQ(q.EXIF_FILESOURCE, 3);
    EXPECT_EQ(q.EXIF_SCENETYPE, 1);
    EXPECT_EQ(q.EXIF_EXPOSUREMODE, -1);

    std::vector<uint8_t> again;
    SaveEXIFToBuffer(q, again);
    const std::string file = fFolder.File("ours.jpg");
    WriteFileBytes(file, WithSegment(ReadFileBytes(MakeJpeg("", "32x24")), 0xE1, again));
    const auto tags = ExifTool("-validate -warning -a", file);
    EXPECT_EQ(tags.at("Validate"), "0 0 0");  // errors, warnings, minor warnings
    EXPECT_EQ(tags.count("Warning"), 0u);
}

TEST_F(Exif, RationalsKeepSixDecimalsWithinTheLimit) {
    struct TCase {
        double value;
        uint32_t numerator, denominator;
    };
    const TCase cases[] = {
        {2.8, 2800000, 1000000},
        {5000, 500000000, 100000},   // 5000 x 1 000 000 passes 2 147 483 640
        {3e9, 2147483647, 1},        // beyond any denominator: clamped, never a zero denominator
        {-1.0, 0, 1000000},          // no negative value in an unsigned field
    };
    for (const TCase& c : cases) {
        TIOParamsVals p;
        p.EXIF_FNUMBER = c.value;
        std::vector<uint8_t> block;
        SaveEXIFToBuffer(p, block);
        const TRawEntry e = FindRaw(block, 33437, 1);
        ASSERT_TRUE(e.Found);
        EXPECT_EQ(e.Type, 5);
        EXPECT_EQ(RawRational(block, e), std::make_pair(c.numerator, c.denominator)) << c.value;
    }
}

TEST_F(Exif, AZeroDenominatorReadsAsOneAndSignedRationalsKeepTheirSign) {
    TIOParamsVals p;
    p.EXIF_FNUMBER = 2.8;
    p.EXIF_EXPOSUREBIASVALUE = -1.5;
    std::vector<uint8_t> block;
    SaveEXIFToBuffer(p, block);
    const TRawEntry fnumber = FindRaw(block, 33437, 1);
    const TRawEntry bias = FindRaw(block, 37380, 1);
    ASSERT_TRUE(fnumber.Found && bias.Found);
    // The bias is written negative (two's complement numerator), not as its magnitude.
    EXPECT_EQ(static_cast<int32_t>(RawRational(block, bias).first), -1500000);
    std::fill_n(block.begin() + 6 + fnumber.Value + 4, 4, uint8_t{0});  // 2 800 000 / 0
    TIOParamsVals q;
    ASSERT_TRUE(LoadEXIFFromBuffer(block.data(), static_cast<int64_t>(block.size()), q));
    EXPECT_DOUBLE_EQ(q.EXIF_FNUMBER, 2800000.0);
    EXPECT_DOUBLE_EQ(q.EXIF_EXPOSUREBIASVALUE, -1.5);
}

TEST_F(Exif, ResolutionInCentimetresReadsAsInches) {
    TIOParamsVals p;
    ASSERT_TRUE(LoadFrom(MakeJpeg("-XResolution=100 -YResolution=50 -ResolutionUnit=cm"), p));
    EXPECT_DOUBLE_EQ(p.EXIF_XRESOLUTION(), 254);
    EXPECT_EQ(p.DPIX(), 254);
    EXPECT_EQ(p.DPIY(), 127);
    EXPECT_EQ(p.EXIF_RESOLUTIONUNIT, 2);  // the values are per inch now
    std::vector<uint8_t> block;
    SaveEXIFToBuffer(p, block);
    EXPECT_EQ(RawRational(block, FindRaw(block, 282)), std::make_pair(254u, 1u));
    EXPECT_EQ(FindRaw(block, 296).Value, 2u);

    TIOParamsVals q;
    q.SetDpi(300);
    ASSERT_TRUE(LoadFrom(MakeJpeg("-Make=X -XResolution= -YResolution="), q));
    EXPECT_EQ(q.DPIX(), 0);  // a block without resolution sets none
    EXPECT_EQ(q.EXIF_XRESOLUTION(), 0);
}

TEST_F(Exif, OptionalPartsAreLeftOut) {
    TIOParamsVals p;
    p.EXIF_GPSLATITUDEDEGREES = 10;  // no version: no GPS directory
    std::vector<uint8_t> block;
    SaveEXIFToBuffer(p, block);
    EXPECT_FALSE(FindRaw(block, 34853).Found);
    EXPECT_FALSE(FindRaw(block, 41986, 1).Found);
    EXPECT_FALSE(FindRaw(block, 41988, 1).Found);
    EXPECT_FALSE(FindRaw(block, 271).Found);
    EXPECT_FALSE(FindRaw(block, 34665).Found);  // nothing set: no EXIF directory at all
    EXPECT_EQ(FindRaw(block, 274).Value, 1u);
    // Short texts sit in the entry without their zero, longer ones after the directory.
    p.EXIF_MAKE = "Abc";
    p.EXIF_MODEL = "Abcde";
    SaveEXIFToBuffer(p, block);
    EXPECT_EQ(FindRaw(block, 271).Count, 3u);
    EXPECT_EQ(FindRaw(block, 272).Count, 6u);
    EXPECT_EQ(FindRaw(block, 272).Value % 2, 0u);
}

TEST_F(Exif, NotAnExifBlockChangesNothing) {
    TIOParamsVals p;
    p.EXIF_MAKE = "kept";
    const uint8_t data[] = {'E', 'x', 'i', 'x', 0, 0, 'I', 'I', 42, 0};
    EXPECT_FALSE(LoadEXIFFromBuffer(data, sizeof data, p));
    EXPECT_EQ(p.EXIF_MAKE, "kept");
    EXPECT_FALSE(p.EXIF_HASEXIF);
}

TEST_F(Exif, ThumbnailTravelsBothWays) {
    // exiftool's thumbnail, made by ImageMagick, is read and turned upright by orientation 6.
    const std::string thumb = fFolder.File("thumb.jpg");
    ASSERT_TRUE(RunCommand("convert -size 40x20 xc:red -fill blue -draw 'rectangle 0,0 9,19' " + Quoted(thumb)));
    TIOParamsVals p;
    ASSERT_TRUE(LoadFrom(MakeJpeg("-Orientation#=6 '-ThumbnailImage<=" + thumb + "'"), p));
    ASSERT_TRUE(p.EXIF_THUMBNAIL);
    ASSERT_EQ(p.EXIF_THUMBNAIL->Width(), 20);
    ASSERT_EQ(p.EXIF_THUMBNAIL->Height(), 40);
    // The blue band on the left is at the top once turned a quarter clockwise.
    EXPECT_GT(p.EXIF_THUMBNAIL->GetScanline(2)[3 * 10], 200);  // blue
    EXPECT_GT(p.EXIF_THUMBNAIL->GetScanline(35)[3 * 10 + 2], 200);  // red

    // Ours is written as an old-style JPEG page that exiftool extracts and ImageMagick reads,
    // stored as the orientation tag says (turned back), so that viewers turn it upright once.
    std::vector<uint8_t> block;
    SaveEXIFToBuffer(p, block);
    const std::string file = fFolder.File("ours.jpg");
    WriteFileBytes(file, WithSegment(ReadFileBytes(MakeJpeg("")), 0xE1, block));
    EXPECT_EQ(ExifTool("-ThumbnailLength -Compression", file)["Compression"], "6");
    const std::string extracted = fFolder.File("extracted.jpg");
    WriteFileBytes(extracted, CommandOutput("exiftool -b -ThumbnailImage " + Quoted(file)));
    const TRgbaPicture picture = ImageMagickDecode(extracted);
    EXPECT_EQ(picture.width, 40);
    EXPECT_EQ(picture.height, 20);
    EXPECT_GT(picture.rgba[4 * (10 * 40 + 3) + 2], 200);  // the blue band on the left again
    // With orientation 1 the upright thumbnail is stored as it is.
    p.SetEXIF_Orientation(1);
    SaveEXIFToBuffer(p, block);
    WriteFileBytes(file, WithSegment(ReadFileBytes(MakeJpeg("")), 0xE1, block));
    WriteFileBytes(extracted, CommandOutput("exiftool -b -ThumbnailImage " + Quoted(file)));
    EXPECT_EQ(ImageMagickDecode(extracted).width, 20);

    // A preview over 400 pixels is no thumbnail, and no error.
    const std::string big = fFolder.File("big.jpg");
    ASSERT_TRUE(RunCommand("convert -size 640x480 xc:green -quality 30 " + Quoted(big)));
    TIOParamsVals q;
    ASSERT_TRUE(LoadFrom(MakeJpeg("'-ThumbnailImage<=" + big + "'"), q));
    ASSERT_TRUE(q.EXIF_THUMBNAIL);
    EXPECT_TRUE(q.EXIF_THUMBNAIL->IsEmpty());
    EXPECT_TRUE(q.EXIF_HASEXIF);
}

TEST_F(Exif, ThumbnailOfTheProgramsJpegCoderTravelsBothWays) {
    TIOParamsVals p;
    p.EXIF_THUMBNAIL = std::make_unique<TIEBitmap>(48, 32, ie24RGB);
    for (int32_t y = 0; y < 32; ++y) {
        uint8_t* row = p.EXIF_THUMBNAIL->GetScanline(y);
        for (int32_t x = 0; x < 48; ++x) {
            row[3 * x] = x < 24 ? 230 : 20;  // blue left, red right
            row[3 * x + 1] = 30;
            row[3 * x + 2] = x < 24 ? 20 : 230;
        }
    }
    std::vector<uint8_t> block;
    SaveEXIFToBuffer(p, block);
    const std::string file = fFolder.File("ours.jpg");
    WriteFileBytes(file, WithSegment(ReadFileBytes(MakeJpeg("")), 0xE1, block));
    const std::string extracted = fFolder.File("extracted.jpg");
    WriteFileBytes(extracted, CommandOutput("exiftool -b -ThumbnailImage " + Quoted(file)));
    const TRgbaPicture picture = ImageMagickDecode(extracted);
    ASSERT_EQ(picture.width, 48);
    ASSERT_EQ(picture.height, 32);
    EXPECT_GT(picture.rgba[(16 * 48 + 4) * 4 + 2], 200);   // blue
    EXPECT_GT(picture.rgba[(16 * 48 + 44) * 4 + 0], 200);  // red

    TIOParamsVals q;
    ASSERT_TRUE(LoadEXIFFromBuffer(block.data(), static_cast<int64_t>(block.size()), q));
    ASSERT_TRUE(q.EXIF_THUMBNAIL);
    ASSERT_EQ(q.EXIF_THUMBNAIL->Width(), 48);
    EXPECT_GT(q.EXIF_THUMBNAIL->GetScanline(16)[3 * 4], 200);
    EXPECT_GT(q.EXIF_THUMBNAIL->GetScanline(16)[3 * 44 + 2], 200);
}

TEST_F(Exif, ThumbnailThatWouldOverflowTheSegmentIsLeftOut) {
    TIOParamsVals p;
    p.EXIF_THUMBNAIL = std::make_unique<TIEBitmap>(400, 400, ie24RGB);
    std::mt19937 random(7);
    for (int32_t y = 0; y < 400; ++y) {
        uint8_t* row = p.EXIF_THUMBNAIL->GetScanline(y);
        for (int32_t x = 0; x < 1200; ++x) row[x] = static_cast<uint8_t>(random());
    }
    std::vector<uint8_t> block;
    SaveEXIFToBuffer(p, block);
    EXPECT_LE(block.size(), 65533u);
    EXPECT_FALSE(FindRaw(block, 513).Found);
}

// A maker note directory in big-endian order, its offsets counting from the TIFF header.
std::vector<uint8_t> BlockWithMakerNote(bool forged, uint16_t forgedEntries = 256) {
    std::vector<uint8_t> t = {'M', 'M', 0, 42, 0, 0, 0, 8};
    auto be16 = [&](uint16_t x) { t.insert(t.end(), {uint8_t(x >> 8), uint8_t(x)}); };
    auto be32 = [&](uint32_t x) { t.insert(t.end(), {uint8_t(x >> 24), uint8_t(x >> 16), uint8_t(x >> 8), uint8_t(x)}); };
    // IFD0 at 8: the EXIF IFD pointer.
    be16(1);
    be16(34665), be16(4), be32(1), be32(26);
    be32(0);
    // EXIF IFD at 26: the maker note at 44.
    be16(1);
    const uint32_t noteCount = forged ? 2 + forgedEntries * 12 : 2 + 3 * 12;
    be16(37500), be16(7), be32(noteCount), be32(44);
    be32(0);
    // Maker note at 44: a short value, a rational pair, a text.
    if (forged) {
        be16(forgedEntries);
        for (int i = 0; i < forgedEntries; ++i) be16(uint16_t(i + 1)), be16(7), be32(3000), be32(8);
        return t;
    }
    be16(3);
    be16(1), be16(3), be32(2), be16(0x1234), be16(0x5678);
    be16(2), be16(5), be32(1), be32(82);
    be16(3), be16(2), be32(6), be32(90);
    be32(7), be32(9);                                      // at 82
    t.insert(t.end(), {'N', 'i', 'k', 'o', 'n', 0});       // at 90
    std::vector<uint8_t> block = {'E', 'x', 'i', 'f', 0, 0};
    block.insert(block.end(), t.begin(), t.end());
    return block;
}

TEST_F(Exif, MakerNoteIsKeptLittleEndianAndWrittenBack) {
    std::vector<uint8_t> block = BlockWithMakerNote(false);
    TIOParamsVals p;
    ASSERT_TRUE(LoadEXIFFromBuffer(block.data(), static_cast<int64_t>(block.size()), p));
    ASSERT_EQ(p.EXIF_MAKERNOTE.TagCount(), 3);
    const std::vector<uint8_t> note(p.EXIF_MAKERNOTE.Stream().Memory(),
                                    p.EXIF_MAKERNOTE.Stream().Memory() + p.EXIF_MAKERNOTE.Stream().Size());
    const std::vector<uint8_t> expected = {
        3,    0,                                                       // count
        1,    0,    3, 0, 2, 0, 0, 0, 0x34, 0x12, 0x78, 0x56,          // two shorts in the entry
        2,    0,    5, 0, 1, 0, 0, 0, 38,   0,    0,    0,             // rational at 38
        3,    0,    2, 0, 6, 0, 0, 0, 46,   0,    0,    0,             // text at 46
        7,    0,    0, 0, 9, 0, 0, 0, 'N',  'i',  'k',  'o', 'n', 0};  // the data
    EXPECT_EQ(note, expected);

    // Written back, the directory reads the same.
    std::vector<uint8_t> ours;
    SaveEXIFToBuffer(p, ours);
    TIOParamsVals q;
    ASSERT_TRUE(LoadEXIFFromBuffer(ours.data(), static_cast<int64_t>(ours.size()), q));
    const std::vector<uint8_t> again(q.EXIF_MAKERNOTE.Stream().Memory(),
                                     q.EXIF_MAKERNOTE.Stream().Memory() + q.EXIF_MAKERNOTE.Stream().Size());
    EXPECT_EQ(again, expected);

    // A maker note whose 256 entries all point at the same 3000 bytes copies them once: the
    // data copied never exceeds the block's own size.
    std::vector<uint8_t> forged = {'E', 'x', 'i', 'f', 0, 0};
    const std::vector<uint8_t> t = BlockWithMakerNote(true);
    forged.insert(forged.end(), t.begin(), t.end());
    TIOParamsVals r;
    ASSERT_TRUE(LoadEXIFFromBuffer(forged.data(), static_cast<int64_t>(forged.size()), r));
    EXPECT_EQ(r.EXIF_MAKERNOTE.TagCount(), 1);
    EXPECT_LT(r.EXIF_MAKERNOTE.Stream().Size(), static_cast<int64_t>(2 * forged.size()));
}

TEST_F(Exif, MakerNoteDirectoryLimits) {
    auto load = [](std::vector<uint8_t> block) {
        TIOParamsVals p;
        EXPECT_TRUE(LoadEXIFFromBuffer(block.data(), static_cast<int64_t>(block.size()), p));
        return std::make_pair(p.EXIF_MAKERNOTE.TagCount(), p.EXIF_MAKERNOTE.Stream().Size());
    };
    // Entries start 2 bytes into the note, which sits at 44 of the big-endian TIFF structure.
    const size_t entry1 = 6 + 44 + 2 + 12, entry2 = entry1 + 12;
    std::vector<uint8_t> badType = BlockWithMakerNote(false);
    badType[entry1 + 3] = 13;  // a type above 12 ends reading and empties the directory
    EXPECT_EQ(load(badType), std::make_pair(0, int64_t{0}));
    std::vector<uint8_t> noOffset = BlockWithMakerNote(false);
    std::fill_n(noOffset.begin() + entry2 + 8, 4, uint8_t{0});  // value field 0: the entry is left out
    EXPECT_EQ(load(noOffset).first, 2);
    // 256 entries are a directory, 257 are none.
    for (const uint16_t entries : {uint16_t{256}, uint16_t{257}}) {
        std::vector<uint8_t> block = {'E', 'x', 'i', 'f', 0, 0};
        const std::vector<uint8_t> t = BlockWithMakerNote(true, entries);
        block.insert(block.end(), t.begin(), t.end());
        EXPECT_EQ(load(block).first, entries == 256 ? 1 : 0) << entries;
    }
}

TEST_F(Exif, DamagedBlocksReadSafely) {
    // Start from a full block and damage it at random: every read must stay inside the data.
    TIOParamsVals p;
    p.EXIF_MAKE = "Make of camera";
    p.EXIF_XPTITLE = "title";
    p.EXIF_GPSVERSIONID = "2.2.0.0";
    p.EXIF_USERCOMMENT = "a comment of some length";
    std::vector<uint8_t> good;
    SaveEXIFToBuffer(p, good);
    std::vector<uint8_t> note = BlockWithMakerNote(false);
    std::mt19937 random(12345);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> block = (round % 2 == 0) ? good : note;
        const int changes = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < changes; ++i) block[6 + random() % (block.size() - 6)] = static_cast<uint8_t>(random());
        if (round % 7 == 0) block.resize(6 + random() % (block.size() - 6));
        TIOParamsVals q;
        ASSERT_TRUE(LoadEXIFFromBuffer(block.data(), static_cast<int64_t>(block.size()), q));
    }
    // Hand-made faults: a directory count far beyond the block, a text whose offset and count
    // wrap around, a next-directory chain that points to itself.
    std::vector<uint8_t> t = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0,
                              0xFF, 0xFF,                                        // 65535 entries
                              0x0F, 0x01, 2, 0, 0xF0, 0xFF, 0xFF, 0x0F, 0x20, 0, 0, 0xF0,  // Make
                              0x1A, 0x01, 5, 0, 1, 0, 0, 0, 0xF0, 0xFF, 0xFF, 0xFF};       // XResolution
    TIOParamsVals q;
    ASSERT_TRUE(LoadEXIFFromBuffer(t.data(), static_cast<int64_t>(t.size()), q));
    EXPECT_EQ(q.EXIF_MAKE, "");
    EXPECT_EQ(q.EXIF_XRESOLUTION(), 0);
    std::vector<uint8_t> loop = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 8, 0, 0, 0};
    ASSERT_TRUE(LoadEXIFFromBuffer(loop.data(), static_cast<int64_t>(loop.size()), q));
    ASSERT_TRUE(q.EXIF_THUMBNAIL);
    EXPECT_TRUE(q.EXIF_THUMBNAIL->IsEmpty());
}

TEST_F(Exif, CopyMovesTheDescriptionAndSetsTheResolution) {
    TIOParamsVals a;
    a.TIFF_IMAGEDESCRIPTION = "from the directory";
    a.EXIF_MAKE = "Make";
    a.SetEXIF_XResolution(150.9);
    a.SetEXIF_Orientation(8);
    a.EXIF_GPSMAPDATUM = "datum";
    a.EXIF_HASEXIF = true;
    TIOParamsVals b;
    CopyEXIFFields(a, b);
    EXPECT_EQ(b.EXIF_IMAGEDESCRIPTION, "from the directory");
    EXPECT_EQ(b.EXIF_MAKE, "Make");
    EXPECT_EQ(b.DPIX(), 150);
    EXPECT_EQ(b.TIFF_ORIENTATION(), 8);
    EXPECT_EQ(b.EXIF_GPSMAPDATUM, "datum");
    EXPECT_FALSE(b.EXIF_HASEXIF);
}

TEST_F(Exif, FindsEmbeddedTiffHeaders) {
    std::vector<uint8_t> bytes(100, 'M');
    TIEMemStream none(bytes.data(), 100);
    none.SetPosition(3);
    EXPECT_EQ(FindEmbeddedTIFFHeader(none), -1);
    EXPECT_EQ(none.Position(), 3);
    const uint8_t headers[][8] = {{'M', 'M', 0, 42, 0, 0, 0, 8}, {'I', 'I', 0x52, 0x4F, 8, 0, 0, 0}, {'I', 'I', 0x52, 0x53, 8, 0, 0, 0}};
    for (const auto& h : headers) {
        std::vector<uint8_t> data(200, 0);
        std::copy(h, h + 8, data.begin() + 50);
        TIEMemStream s(data.data(), 200);
        s.SetPosition(10);
        EXPECT_EQ(FindEmbeddedTIFFHeader(s), 40);
        EXPECT_EQ(s.Position(), 10);
    }
    // The search reads 128 KiB from the position: a header whose 8 bytes end there is found,
    // one a byte later is not.
    for (const int64_t at : {int64_t{131072 - 8}, int64_t{131072 - 7}}) {
        std::vector<uint8_t> big(140000, 0);
        const uint8_t h[8] = {'I', 'I', 42, 0, 8, 0, 0, 0};
        std::copy(h, h + 8, big.begin() + 5 + at);
        TIEMemStream s(big.data(), static_cast<int64_t>(big.size()));
        s.SetPosition(5);
        EXPECT_EQ(FindEmbeddedTIFFHeader(s), at == 131072 - 8 ? at : -1) << at;
    }
    // An IFD offset past the end of the stream is no header.
    std::vector<uint8_t> data(200, 0);
    const uint8_t far[8] = {'I', 'I', 42, 0, 0xC8, 0, 0, 0};
    std::copy(far, far + 8, data.begin() + 20);
    TIEMemStream s(data.data(), 200);
    EXPECT_EQ(FindEmbeddedTIFFHeader(s), -1);
}

TEST_F(Exif, ReadsFieldsAndPreviewFromATiffStream) {
    const std::string file = fFolder.File("raw.tif");
    ASSERT_TRUE(RunCommand("convert -size 64x48 gradient:white-black -depth 8 -type TrueColor -compress none " +
                           Quoted(file)));
    ASSERT_TRUE(RunCommand("exiftool -overwrite_original -Make=Camera -ExposureTime=0.5 -GPSVersionID=2.2.0.0 " +
                           Quoted(file)));
    std::vector<uint8_t> bytes(7, 0xAA);
    const std::vector<uint8_t> tiff = ReadFileBytes(file);
    bytes.insert(bytes.end(), tiff.begin(), tiff.end());
    TIEMemStream s(bytes.data(), static_cast<int64_t>(bytes.size()));
    ASSERT_EQ(FindEmbeddedTIFFHeader(s), 7);
    s.SetPosition(7);
    TIOParamsVals p;
    EXPECT_TRUE(ReadEXIFFromTIFFStream(s, p));
    EXPECT_EQ(s.Position(), 7);
    EXPECT_TRUE(p.EXIF_HASEXIF);
    EXPECT_EQ(p.EXIF_MAKE, "Camera");
    EXPECT_DOUBLE_EQ(p.EXIF_EXPOSURETIME, 0.5);
    EXPECT_EQ(p.EXIF_GPSVERSIONID, "2.2.0.0");
    ASSERT_TRUE(p.EXIF_THUMBNAIL);
    ASSERT_EQ(p.EXIF_THUMBNAIL->Width(), 64);
    ASSERT_EQ(p.EXIF_THUMBNAIL->Height(), 48);
    const TRgbaPicture reference = ImageMagickDecode(file);
    EXPECT_TRUE(SamePixels(PictureOf(*p.EXIF_THUMBNAIL), reference, false));
}

TEST_F(Exif, SmallerUsablePreviewOfTwoPagesWins) {
    struct TCase {
        const char* pages;
        int32_t width;
    };
    // ImageMagick's two-page files; a page of nothing but zero bytes is no preview.
    const TCase cases[] = {
        {"-size 64x48 xc:red -size 32x24 xc:blue", 32},
        {"-size 32x24 xc:red -size 64x48 xc:blue", 32},
        {"-size 32x24 xc:black -size 64x48 xc:blue", 64},
        {"-size 500x20 xc:red -size 30x20 xc:black", 0},
    };
    for (const TCase& c : cases) {
        const std::string file = fFolder.File("pages.tif");
        ASSERT_TRUE(RunCommand(std::string("convert ") + c.pages + " -depth 8 -type TrueColor -compress none " + Quoted(file)));
        const std::vector<uint8_t> bytes = ReadFileBytes(file);
        TIEMemStream s(bytes.data(), static_cast<int64_t>(bytes.size()));
        TIOParamsVals p;
        ReadEXIFFromTIFFStream(s, p);
        ASSERT_TRUE(p.EXIF_THUMBNAIL);
        EXPECT_EQ(p.EXIF_THUMBNAIL->IsEmpty() ? 0 : p.EXIF_THUMBNAIL->Width(), c.width) << c.pages;
    }
}

TEST(MarkerList, SortsForWriting) {
    TIEMarkerList list;
    const std::string xmp = "http://ns.adobe.com/xap/1.0/";
    const uint8_t exif[] = {'E', 'x', 'i', 'f', 0, 0, 1};
    auto icc = [](uint8_t sequence) {
        std::vector<uint8_t> v = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, sequence, 2, 9};
        return v;
    };
    const uint8_t jfif[] = {'J', 'F', 'I', 'F', 0};
    list.AddMarker(0xE1, reinterpret_cast<const uint8_t*>(xmp.data()), static_cast<uint16_t>(xmp.size()));
    list.AddMarker(0xE0, jfif, sizeof jfif);
    list.AddMarker(0xE1, exif, sizeof exif);
    list.AddMarker(0xE2, icc(2).data(), 15);
    list.AddMarker(0xE2, icc(1).data(), 15);
    list.SortMarkers();
    ASSERT_EQ(list.GetCount(), 5);
    EXPECT_EQ(list.GetMarkerType(0), 0xE0);
    EXPECT_TRUE(IsEXIFBlock(list.GetMarkerData(1), list.GetMarkerLength(1)));
    EXPECT_EQ(list.GetMarkerLength(2), static_cast<int32_t>(xmp.size()));
    EXPECT_EQ(list.GetMarkerData(3)[12], 1);
    EXPECT_EQ(list.GetMarkerData(4)[12], 2);

    // Many markers in reverse order sort by type.
    TIEMarkerList many;
    for (int i = 0; i < 2000; ++i) many.AddMarker(static_cast<uint8_t>(0xFE - i % 31), jfif, sizeof jfif);
    many.SortMarkers();
    for (int i = 1; i < many.GetCount(); ++i) ASSERT_LE(many.GetMarkerType(i - 1), many.GetMarkerType(i));
}

TEST(IPTCList, SavesAndLoadsRecordForms) {
    TIEIPTCInfoList list;
    std::vector<uint8_t> buffer;
    list.SaveToBuffer(buffer, true);
    EXPECT_TRUE(buffer.empty());
    list.AddItem(2, 0, 2, reinterpret_cast<const uint8_t*>("\0\2"));
    list.SaveToBuffer(buffer, true);
    EXPECT_EQ(buffer.size(), 26u);
    list.SaveToBuffer(buffer, false);
    EXPECT_EQ(buffer, (std::vector<uint8_t>{0x1C, 2, 0, 0, 2, 0, 2, 0}));

    std::vector<uint8_t> big(40000);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
    list.AddItem(2, 120, static_cast<int32_t>(big.size()), big.data());
    list.AddItem(2, 25, 3, reinterpret_cast<const uint8_t*>("key"));
    list.SaveToBuffer(buffer, true);
    EXPECT_EQ(buffer[26 + 3], 0x80);  // the extended length form
    const uint32_t iptcSize = (buffer[22] << 24) | (buffer[23] << 16) | (buffer[24] << 8) | buffer[25];
    EXPECT_EQ(iptcSize, 9u + 40000 + 5 + 3);
    TIEIPTCInfoList back;
    ASSERT_TRUE(back.LoadFromBuffer(buffer.data(), static_cast<int64_t>(buffer.size())));
    EXPECT_FALSE(back.UserChanged());
    ASSERT_EQ(back.GetCount(), 2);  // the record version is left out
    EXPECT_EQ(back.GetDatasetNumber(0), 120);
    ASSERT_EQ(back.GetItemLength(0), 40000);
    EXPECT_EQ(std::vector<uint8_t>(back.GetItemData(0), back.GetItemData(0) + 40000), big);
    EXPECT_EQ(back.GetItemLength(1), 3);

    // Photoshop data without an IPTC resource and empty data read nothing.
    const std::string noResource = std::string("Photoshop 3.0\0", 14) + "8BIM\x04\x05\0\0\0\0\0\x05\x1C\x02\x19\0\x01x";
    EXPECT_FALSE(back.LoadFromBuffer(reinterpret_cast<const uint8_t*>(noResource.data()), static_cast<int64_t>(noResource.size())));
    EXPECT_EQ(back.GetCount(), 0);
    EXPECT_FALSE(back.LoadFromBuffer(buffer.data(), 0));
    EXPECT_TRUE(back.UserChanged());
    // A record whose length runs past the end ends the read and keeps what came before.
    const uint8_t cut[] = {0x1C, 2, 25, 0, 1, 'a', 0x1C, 2, 25, 0x7F, 0xFF, 'b', 'c'};
    EXPECT_TRUE(back.LoadFromBuffer(cut, sizeof cut));
    EXPECT_EQ(back.GetCount(), 1);
    // Reading starts at the last marker byte of a run.
    const uint8_t run[] = {0x1C, 0x1C, 2, 25, 0, 1, 'x'};
    ASSERT_TRUE(back.LoadFromBuffer(run, sizeof run));
    EXPECT_EQ(back.GetDatasetNumber(0), 25);

    // Lengths below 32 768 take two bytes, from 32 768 on the extended form; empty records
    // are left out.
    TIEIPTCInfoList edges;
    const std::vector<uint8_t> data(32768, 'd');
    edges.AddItem(2, 120, 32767, data.data());
    edges.AddItem(2, 25, 0, data.data());
    edges.AddItem(2, 121, 32768, data.data());
    edges.SaveToBuffer(buffer, false);
    ASSERT_EQ(buffer.size(), 7u + 5 + 32767 + 9 + 32768);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + 7, buffer.begin() + 12), (std::vector<uint8_t>{0x1C, 2, 120, 0x7F, 0xFF}));
    const size_t second = 7 + 5 + 32767;
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + second, buffer.begin() + second + 9),
              (std::vector<uint8_t>{0x1C, 2, 121, 0x80, 0x04, 0, 0, 0x80, 0}));
}

TEST_F(Exif, IPTCOfExiftoolReadsAndOursIsReadByExiftool) {
    const std::string file = MakeJpeg("-IPTC:Keywords=alpha -IPTC:Keywords=beta -IPTC:By-line='Some One'");
    const std::vector<uint8_t> app13 = FirstPayload(ReadFileBytes(file), 0xED);
    TIEIPTCInfoList list;
    ASSERT_TRUE(list.LoadFromBuffer(app13.data(), static_cast<int64_t>(app13.size())));
    std::vector<std::string> keywords;
    for (int32_t i = 0; i < list.GetCount(); ++i)
        if (list.GetRecordNumber(i) == 2 && list.GetDatasetNumber(i) == 25)
            keywords.emplace_back(reinterpret_cast<const char*>(list.GetItemData(i)), list.GetItemLength(i));
    EXPECT_EQ(keywords, (std::vector<std::string>{"alpha", "beta"}));

    list.AddItem(2, 120, 7, reinterpret_cast<const uint8_t*>("Caption"));
    std::vector<uint8_t> buffer;
    list.SaveToBuffer(buffer, true);
    const std::string ours = fFolder.File("iptc.jpg");
    WriteFileBytes(ours, WithSegment(ReadFileBytes(MakeJpeg("")), 0xED, buffer));
    auto tags = ExifTool("-IPTC:all", ours);
    EXPECT_EQ(tags["Keywords"], "alpha, beta");
    EXPECT_EQ(tags["By-line"], "Some One");
    EXPECT_EQ(tags["Caption-Abstract"], "Caption");
}

namespace {

// ImageMagick's decode of one page of a file, as RGBA bytes.
TRgbaPicture ImageMagickPage(const std::string& file, int page) {
    TRgbaPicture p;
    const std::string name = Quoted(file + "[" + std::to_string(page) + "]");
    const std::vector<uint8_t> size = CommandOutput("identify -format '%w %h' " + name);
    if (std::sscanf(std::string(size.begin(), size.end()).c_str(), "%d %d", &p.width, &p.height) != 2) return {};
    p.rgba = CommandOutput("convert " + name + " -depth 8 RGBA:-");
    return p;
}

::testing::AssertionResult NearPixels(const TRgbaPicture& a, const TRgbaPicture& b, int tolerance) {
    if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size())
        return ::testing::AssertionFailure() << "sizes " << a.width << "x" << a.height << " and " << b.width << "x" << b.height;
    for (size_t i = 0; i < a.rgba.size(); ++i)
        if (i % 4 != 3 && std::abs(a.rgba[i] - b.rgba[i]) > tolerance)
            return ::testing::AssertionFailure() << "byte " << i << ": " << int(a.rgba[i]) << " and " << int(b.rgba[i]);
    return ::testing::AssertionSuccess();
}

struct TThumbnailCase {
    const char* name;
    const char* page;     // ImageMagick options of the second page
    const char* tiffcp;   // the coding of both pages
    int tolerance;
};

// Second pages in the codings a TIFF page can have: the EXIF reader takes them as
// thumbnails through the TIFF reader, whatever their coding.
const TThumbnailCase kThumbnailCodings[] = {
    {"lzw", "-depth 8", "-c lzw:2", 0},
    {"packbits", "-depth 8", "-c packbits", 0},
    {"deflate", "-depth 8", "-c zip", 0},
    {"fax", "-monochrome -depth 1", "-c g4", 0},
    {"palette", "-colors 7 -type Palette -depth 8", "-c lzw", 1},
    {"deep", "-depth 16", "-c zip:2", 1},
    {"planar", "-depth 8", "-c lzw -p separate", 0},
};

}  // namespace

TEST_F(Exif, ThumbnailsInEveryTiffCodingLoad) {
    for (const TThumbnailCase& c : kThumbnailCodings) {
        SCOPED_TRACE(c.name);
        const std::string source = fFolder.File("source.tif"), file = fFolder.File("pages.tif");
        zt_test::RunRequired(std::string("convert -size 500x20 xc:red -seed 9 -size 30x20 plasma: ") +
                             c.page + " -compress none " + Quoted(source));
        zt_test::RunRequired(std::string("tiffcp ") + c.tiffcp + " " + Quoted(source) + " " + Quoted(file));
        const TRgbaPicture reference = ImageMagickPage(file, 1);

        // As the TIFF structure of a camera file: the 500-pixel page is no preview.
        const std::vector<uint8_t> tiff = ReadFileBytes(file);
        TIEMemStream s(tiff.data(), static_cast<int64_t>(tiff.size()));
        TIOParamsVals p;
        ReadEXIFFromTIFFStream(s, p);
        ASSERT_TRUE(p.EXIF_THUMBNAIL);
        EXPECT_TRUE(NearPixels(PictureOf(*p.EXIF_THUMBNAIL), reference, c.tolerance));

        // As the EXIF block of a JPEG file whose second directory is that page.
        std::vector<uint8_t> block = {'E', 'x', 'i', 'f', 0, 0};
        block.insert(block.end(), tiff.begin(), tiff.end());
        ASSERT_LT(block.size(), 65533u);
        const std::string jpeg = fFolder.File("with-thumbnail.jpg");
        WriteFileBytes(jpeg, WithSegment(ReadFileBytes(MakeJpeg("")), 0xE1, block));
        TIOParamsVals q;
        ASSERT_TRUE(LoadFrom(jpeg, q));
        ASSERT_TRUE(q.EXIF_THUMBNAIL);
        EXPECT_TRUE(NearPixels(PictureOf(*q.EXIF_THUMBNAIL), reference, c.tolerance));
    }
}

TEST_F(Exif, ThumbnailPagesAbove400PixelsAreRefused) {
    for (const char* size : {"401x100", "100x401", "400x400"}) {
        const std::string source = fFolder.File("source.tif");
        zt_test::RunRequired(std::string("convert -size 20x20 xc:red -size ") + size +
                             " xc:blue -depth 8 -compress lzw " + Quoted(source));
        const std::vector<uint8_t> tiff = ReadFileBytes(source);
        std::vector<uint8_t> block = {'E', 'x', 'i', 'f', 0, 0};
        block.insert(block.end(), tiff.begin(), tiff.end());
        TIOParamsVals p;
        ASSERT_TRUE(LoadEXIFFromBuffer(block.data(), static_cast<int64_t>(block.size()), p));
        ASSERT_TRUE(p.EXIF_THUMBNAIL);
        EXPECT_EQ(p.EXIF_THUMBNAIL->IsEmpty(), std::string(size) != "400x400") << size;
    }
}
