// The picture parameters by name: the table of keys and the text form of each value kind.
#include <chrono>
#include <cmath>
#include <ctime>
#include <string_view>
#include <unordered_map>

#include "imaging/ie_utils.h"
#include "io/format_registry.h"
#include "io/io_params.h"
#include "io/io_utils.h"

namespace {

using TGet = std::string (*)(TIOParamsVals&);
using TSet = void (*)(TIOParamsVals&, const std::string&);

// One row of the by-name table: the key as callers spell it once cleaned, and a pair of plain
// functions that turn the field into text and back. The functions receive the record as an
// argument, so a single table serves every record and holds no state of its own.
struct TParamKey {
    // Must be written in upper case without control characters. Lookups compare it exactly with a
    // name that CleanName has already upper-cased, so a key holding a small letter could not be
    // found.
    const char* Name;
    // Must not be nil, because GetPropertyByName calls it without a test; only Set is checked
    // before use.
    TGet Get;
    TSet Set;  // nil: read-only, the name is recognised and nothing happens
};

// Builds a row for a plain 32-bit field. M is a pointer to a public member; the linked fields are
// protected and cannot be named here, so their rows are written out by hand with getters and
// setters. Fallback is what gets stored when the text is no number, and it need not be the reset
// value: PNG_COMPRESSION resets to 5 but falls back to 1.
template <auto M, int32_t Fallback = 0>
constexpr TParamKey IntKey(const char* name) {
    // M is a template argument, not a captured variable, so the lambdas capture nothing and can
    // convert to the plain function pointers of TGet and TSet. The number is stored without a
    // range check.
    return {name, [](TIOParamsVals& p) { return IEIntToStr(p.*M); },
            [](TIOParamsVals& p, const std::string& v) { p.*M = IEStrToIntDef(v, Fallback); }};
}

// Byte fields keep the low 8 bits of what they are given.
template <auto M, int32_t Fallback = 0>
constexpr TParamKey ByteKey(const char* name) {
    // The cast wraps silently instead of clamping: "300" is stored as 44 (300 - 256) and "-1" as
    // 255, and that is what a later read returns.
    return {name, [](TIOParamsVals& p) { return IEIntToStr(p.*M); },
            [](TIOParamsVals& p, const std::string& v) { p.*M = static_cast<uint8_t>(IEStrToIntDef(v, Fallback)); }};
}

// For switches that stand alone, since the row writes just the one field. A switch that must carry
// others with it, such as GETTHUMBNAIL, needs a hand-written row calling its linked setter, or the
// JPEG and RAW switches would fall out of step.
template <auto M>
constexpr TParamKey BoolKey(const char* name) {
    // Reading and writing go through a matching pair of helpers, so any change to the text form of
    // a switch has to be made in both.
    return {name, [](TIOParamsVals& p) { return IEBoolToText(p.*M); },
            [](TIOParamsVals& p, const std::string& v) { p.*M = IETextToBool(v); }};
}

// For TBGRTriple fields. The colour map items use the same two helpers in GetPropertyByName and
// SetPropertyByName, so all colours share one text form.
template <auto M>
constexpr TParamKey ColorKey(const char* name) {
    return {name, [](TIOParamsVals& p) { return IEColorToText(p.*M); },
            [](TIOParamsVals& p, const std::string& v) { p.*M = IETextToColor(v); }};
}

// For double fields. Unlike IntKey there is no fallback per key: text that cannot be read as a
// number stores 0.0 whatever the field's reset value is.
template <auto M>
constexpr TParamKey RealKey(const char* name) {
    // Both directions avoid the locale's decimal sign, so a value written under one locale reads
    // the same under another. Dates are different: TGA_DATE follows the locale.
    return {name, [](TIOParamsVals& p) { return IEFloatToStrDot(p.*M); },
            [](TIOParamsVals& p, const std::string& v) { p.*M = StrToFloatTolerant(v, 0.0); }};
}

// For std::string fields, stored as given without a length limit. SetPropertyByName strips control
// characters before the setter runs, so text set by name arrives here without them.
template <auto M>
constexpr TParamKey TextKey(const char* name) {
    // The getter returns a copy, so the caller's text does not change when the record is later
    // reset or loaded again.
    return {name, [](TIOParamsVals& p) { return std::string(p.*M); },
            [](TIOParamsVals& p, const std::string& v) { p.*M = v; }};
}

// For values a caller may look at but not set under this key. The field can still change by
// another route: TIFF_IMAGECOUNT is read-only here, yet setting IMAGECOUNT writes it through
// SetImageCount.
template <auto M>
constexpr TParamKey ReadOnlyIntKey(const char* name) {
    // The nil setter is what marks the row as read-only; SetPropertyByName tests for it before
    // calling.
    return {name, [](TIOParamsVals& p) { return IEIntToStr(p.*M); }, nullptr};
}

// Every page index reads its own field and sets all of them.
#define PAGE_INDEX_KEY(NAME, GETTER)                                                              \
    TParamKey {                                                                                   \
        NAME, [](TIOParamsVals& p) { return IEIntToStr(p.GETTER()); },                            \
            [](TIOParamsVals& p, const std::string& v) { p.SetImageIndex(IEStrToIntDef(v, 0)); } \
    }

// Dates travel in the locale's short date form, as the user's other programs show them.
std::string DateToText(double date) {
    using namespace std::chrono;
    // Must come before the cast to an integer, which is undefined for NaN, infinity and values too
    // large for it. Three million days is a little over 8200 years either way, which stays inside
    // the years that chrono can represent. A date outside the limit reads as empty text.
    if (!std::isfinite(date) || std::fabs(date) > 3e6) return {};
    // 25569 is the number of days from 30 December 1899 to 1 January 1970, where sys_days starts
    // counting. For example 36526 becomes 10957, which is 1 January 2000. Rounding down drops the
    // time of day, also for dates before the start: -0.5 belongs to day -1, not day 0.
    const sys_days day{days{static_cast<int64_t>(std::floor(date)) - 25569}};
    const year_month_day ymd{day};
    // Zeroed first, because only the three date fields are filled in below.
    std::tm t{};
    // The C structure counts years from 1900 and months from 0, while chrono uses the real year
    // and months from 1. Day 36526 therefore gives 100, 0 and 1 in these three fields.
    t.tm_year = static_cast<int>(ymd.year()) - 1900;
    t.tm_mon = static_cast<int>(static_cast<unsigned>(ymd.month())) - 1;
    t.tm_mday = static_cast<int>(static_cast<unsigned>(ymd.day()));
    char text[64];
    // "%x" takes its form from the C locale in force at the time of the call; in the plain "C"
    // locale 1 January 2000 comes out as 01/01/00. When the result does not fit, strftime returns
    // 0 and leaves the buffer's contents unspecified, so the string is built from the returned
    // length and ends up empty.
    const size_t n = std::strftime(text, sizeof text, "%x", &t);
    return std::string(text, n);
}

// The reverse of DateToText, and it needs the same locale to be in force. It returns false for
// text that is not entirely a date, and date is written only on success, so the caller's value
// survives a failure.
bool TextToDate(const std::string& text, double& date) {
    using namespace std::chrono;
    std::tm t{};
    // strptime is a POSIX function, not part of standard C++. It returns the position after the
    // last character it used, or nil when the text does not match the form.
    const char* end = strptime(text.c_str(), "%x", &t);
    if (end == nullptr) return false;
    while (*end == ' ') ++end;
    // Spaces after the date are accepted, but anything else left over rejects the whole text, so a
    // date followed by a time is refused instead of being cut short.
    if (*end != '\0') return false;
    const year_month_day ymd{year(t.tm_year + 1900), month(static_cast<unsigned>(t.tm_mon + 1)),
                             day(static_cast<unsigned>(t.tm_mday))};
    // strptime checks each number by itself, so a day such as 31 February can get this far.
    // Converting it to sys_days would quietly roll over into March.
    if (!ymd.ok()) return false;
    // Adds back the offset that DateToText takes off: 1 January 2000 is day 10957 since 1970 and
    // becomes 36526. The result is a whole number, so the time of day is 0.
    date = static_cast<double>(sys_days(ymd).time_since_epoch().count() + 25569);
    return true;
}

using P = TIOParamsVals;

// In the order the names are looked up. "COLORMAPITEM<n>" is recognised by its prefix
// between "DPIY" and "COLORMAPCOUNT" (see FindKey); no key starts with that prefix.
const TParamKey kKeys[] = {
    {"FILENAME", [](P& p) { return p.FILENAME; }, nullptr},
    {"FILETYPESTR", [](P& p) { return p.GetFileTypeStr(); }, nullptr},
    ReadOnlyIntKey<&P::FILETYPE>("FILETYPE"),
    IntKey<&P::BITSPERSAMPLE, 8>("BITSPERSAMPLE"),
    IntKey<&P::SAMPLESPERPIXEL, 8>("SAMPLESPERPIXEL"),
    IntKey<&P::WIDTH, 1>("WIDTH"),
    IntKey<&P::HEIGHT, 1>("HEIGHT"),
    {"DPIX", [](P& p) { return IEIntToStr(p.DPIX()); },
     [](P& p, const std::string& v) { p.SetDpiX(IEStrToIntDef(v, 1)); }},
    {"DPIY", [](P& p) { return IEIntToStr(p.DPIY()); },
     [](P& p, const std::string& v) { p.SetDpiY(IEStrToIntDef(v, 1)); }},
    {"COLORMAPCOUNT", [](P& p) { return IEIntToStr(p.COLORMAPCOUNT()); }, nullptr},
    BoolKey<&P::ISNATIVEPIXELFORMAT>("ISNATIVEPIXELFORMAT"),
    {"ENABLEADJUSTORIENTATION", [](P& p) { return IEBoolToText(p.ENABLEADJUSTORIENTATION); },
     [](P& p, const std::string& v) { p.SetEnableAdjustOrientation(IETextToBool(v)); }},
    ByteKey<&P::TIFF_COMPRESSION>("TIFF_COMPRESSION"),
    PAGE_INDEX_KEY("TIFF_IMAGEINDEX", TIFF_IMAGEINDEX),
    IntKey<&P::TIFF_SUBINDEX>("TIFF_SUBINDEX"),
    ReadOnlyIntKey<&P::TIFF_IMAGECOUNT>("TIFF_IMAGECOUNT"),
    IntKey<&P::TIFF_JPEGQUALITY>("TIFF_JPEGQUALITY"),
    IntKey<&P::TIFF_ZIPCOMPRESSION>("TIFF_ZIPCOMPRESSION"),
    ByteKey<&P::TIFF_PHOTOMETINTEPRET>("TIFF_PHOTOMETINTEPRET"),
    IntKey<&P::TIFF_PLANARCONF>("TIFF_PLANARCONF"),
    IntKey<&P::TIFF_XPOS>("TIFF_XPOS"),
    IntKey<&P::TIFF_YPOS>("TIFF_YPOS"),
    IntKey<&P::TIFF_GETTILE, -1>("TIFF_GETTILE"),
    TextKey<&P::TIFF_DOCUMENTNAME>("TIFF_DOCUMENTNAME"),
    TextKey<&P::TIFF_IMAGEDESCRIPTION>("TIFF_IMAGEDESCRIPTION"),
    TextKey<&P::TIFF_PAGENAME>("TIFF_PAGENAME"),
    IntKey<&P::TIFF_PAGENUMBER>("TIFF_PAGENUMBER"),
    IntKey<&P::TIFF_PAGECOUNT>("TIFF_PAGECOUNT"),
    ByteKey<&P::TIFF_JPEGCOLORSPACE>("TIFF_JPEGCOLORSPACE"),
    IntKey<&P::TIFF_FILLORDER, 1>("TIFF_FILLORDER"),
    {"TIFF_ORIENTATION", [](P& p) { return IEIntToStr(p.TIFF_ORIENTATION()); },
     [](P& p, const std::string& v) { p.SetTIFF_Orientation(IEStrToIntDef(v, 1)); }},
    BoolKey<&P::TIFF_ENABLEADJUSTORIENTATION>("TIFF_ENABLEADJUSTORIENTATION"),
    ByteKey<&P::TIFF_BYTEORDER, 1>("TIFF_BYTEORDER"),
    PAGE_INDEX_KEY("DCX_IMAGEINDEX", DCX_IMAGEINDEX),
    TextKey<&P::GIF_VERSION>("GIF_VERSION"),
    PAGE_INDEX_KEY("GIF_IMAGEINDEX", GIF_IMAGEINDEX),
    ReadOnlyIntKey<&P::GIF_IMAGECOUNT>("GIF_IMAGECOUNT"),
    IntKey<&P::GIF_XPOS>("GIF_XPOS"),
    IntKey<&P::GIF_YPOS>("GIF_YPOS"),
    IntKey<&P::GIF_DELAYTIME>("GIF_DELAYTIME"),
    BoolKey<&P::GIF_TRANSPARENT>("GIF_TRANSPARENT"),
    ColorKey<&P::GIF_TRANSPCOLOR>("GIF_TRANSPCOLOR"),
    BoolKey<&P::GIF_INTERLACED>("GIF_INTERLACED"),
    IntKey<&P::GIF_WINWIDTH>("GIF_WINWIDTH"),
    IntKey<&P::GIF_WINHEIGHT>("GIF_WINHEIGHT"),
    ColorKey<&P::GIF_BACKGROUND>("GIF_BACKGROUND"),
    IntKey<&P::GIF_RATIO>("GIF_RATIO"),
    ByteKey<&P::JPEG_COLORSPACE>("JPEG_COLORSPACE"),
    IntKey<&P::JPEG_QUALITY>("JPEG_QUALITY"),
    ByteKey<&P::JPEG_DCTMETHOD>("JPEG_DCTMETHOD"),
    BoolKey<&P::JPEG_OPTIMALHUFFMAN>("JPEG_OPTIMALHUFFMAN"),
    IntKey<&P::JPEG_SMOOTH>("JPEG_SMOOTH"),
    BoolKey<&P::JPEG_PROGRESSIVE>("JPEG_PROGRESSIVE"),
    IntKey<&P::JPEG_SCALE_USED>("JPEG_SCALE_USED"),
    ByteKey<&P::JPEG_SCALE>("JPEG_SCALE"),
    BoolKey<&P::JPEG_ENABLEADJUSTORIENTATION>("JPEG_ENABLEADJUSTORIENTATION"),
    {"JPEG_GETEXIFTHUMBNAIL", [](P& p) { return IEBoolToText(p.JPEG_GETEXIFTHUMBNAIL); },
     [](P& p, const std::string& v) { p.SetJPEG_GetExifThumbnail(IETextToBool(v)); }},
    IntKey<&P::JPEG_WARNINGTOT>("JPEG_WARNINGTOT"),
    IntKey<&P::JPEG_WARNINGCODE>("JPEG_WARNINGCODE"),
    IntKey<&P::ORIGINALWIDTH>("JPEG_ORIGINALWIDTH"),
    IntKey<&P::ORIGINALHEIGHT>("JPEG_ORIGINALHEIGHT"),
    IntKey<&P::ORIGINALWIDTH>("ORIGINALWIDTH"),
    IntKey<&P::ORIGINALHEIGHT>("ORIGINALHEIGHT"),
    ByteKey<&P::JPEG_CROMASUBSAMPLING, 1>("JPEG_CROMASUBSAMPLING"),
    IntKey<&P::PCX_VERSION>("PCX_VERSION"),
    ByteKey<&P::PCX_COMPRESSION>("PCX_COMPRESSION"),
    ByteKey<&P::BMP_VERSION>("BMP_VERSION"),
    ByteKey<&P::BMP_COMPRESSION>("BMP_COMPRESSION"),
    BoolKey<&P::BMP_HANDLETRANSPARENCY>("BMP_HANDLETRANSPARENCY"),
    ByteKey<&P::BMPRAW_CHANNELORDER>("BMPRAW_CHANNELORDER"),
    ByteKey<&P::BMPRAW_PLANES>("BMPRAW_PLANES"),
    IntKey<&P::BMPRAW_ROWALIGN, 8>("BMPRAW_ROWALIGN"),
    IntKey<&P::BMPRAW_HEADERSIZE>("BMPRAW_HEADERSIZE"),
    PAGE_INDEX_KEY("ICO_IMAGEINDEX", ICO_IMAGEINDEX),
    ColorKey<&P::ICO_BACKGROUND>("ICO_BACKGROUND"),
    PAGE_INDEX_KEY("CUR_IMAGEINDEX", CUR_IMAGEINDEX),
    IntKey<&P::CUR_XHOTSPOT>("CUR_XHOTSPOT"),
    IntKey<&P::CUR_YHOTSPOT>("CUR_YHOTSPOT"),
    ColorKey<&P::CUR_BACKGROUND>("CUR_BACKGROUND"),
    BoolKey<&P::PNG_INTERLACED>("PNG_INTERLACED"),
    ColorKey<&P::PNG_BACKGROUND>("PNG_BACKGROUND"),
    ByteKey<&P::PNG_FILTER>("PNG_FILTER"),
    IntKey<&P::PNG_COMPRESSION, 1>("PNG_COMPRESSION"),
    BoolKey<&P::PSD_LOADLAYERS>("PSD_LOADLAYERS"),
    BoolKey<&P::PSD_REPLACELAYERS>("PSD_REPLACELAYERS"),
    {"PSD_HASPREMULTIPLIEDALPHA", [](P& p) { return IEBoolToText(p.PSD_HASPREMULTIPLIEDALPHA); }, nullptr},
    IntKey<&P::TGA_XPOS>("TGA_XPOS"),
    IntKey<&P::TGA_YPOS>("TGA_YPOS"),
    BoolKey<&P::TGA_COMPRESSED>("TGA_COMPRESSED"),
    TextKey<&P::TGA_DESCRIPTOR>("TGA_DESCRIPTOR"),
    TextKey<&P::TGA_AUTHOR>("TGA_AUTHOR"),
    {"TGA_DATE", [](P& p) { return DateToText(p.TGA_DATE); },
     [](P& p, const std::string& v) {
         // Parsed into a local first, so unreadable text leaves the date as it was. Numeric keys
         // behave differently and store their fallback.
         double date = 0;
         if (TextToDate(v, date)) p.TGA_DATE = date;
     }},
    TextKey<&P::TGA_IMAGENAME>("TGA_IMAGENAME"),
    ColorKey<&P::TGA_BACKGROUND>("TGA_BACKGROUND"),
    RealKey<&P::TGA_ASPECTRATIO>("TGA_ASPECTRATIO"),
    RealKey<&P::TGA_GAMMA>("TGA_GAMMA"),
    BoolKey<&P::TGA_GRAYLEVEL>("TGA_GRAYLEVEL"),
    ByteKey<&P::J2000_COLORSPACE>("J2000_COLORSPACE"),
    RealKey<&P::J2000_RATE>("J2000_RATE"),
    ByteKey<&P::J2000_SCALABLEBY>("J2000_SCALABLEBY"),
    IntKey<&P::PS_PAPERWIDTH, 595>("PS_PAPERWIDTH"),
    IntKey<&P::PS_PAPERHEIGHT, 842>("PS_PAPERHEIGHT"),
    ByteKey<&P::PS_COMPRESSION>("PS_COMPRESSION"),
    TextKey<&P::PS_TITLE>("PS_TITLE"),
    IntKey<&P::PDF_PAPERWIDTH, 595>("PDF_PAPERWIDTH"),
    IntKey<&P::PDF_PAPERHEIGHT, 842>("PDF_PAPERHEIGHT"),
    ByteKey<&P::PDF_COMPRESSION>("PDF_COMPRESSION"),
    TextKey<&P::PDF_TITLE>("PDF_TITLE"),
    TextKey<&P::PDF_AUTHOR>("PDF_AUTHOR"),
    TextKey<&P::PDF_SUBJECT>("PDF_SUBJECT"),
    TextKey<&P::PDF_KEYWORDS>("PDF_KEYWORDS"),
    TextKey<&P::PDF_CREATOR>("PDF_CREATOR"),
    TextKey<&P::PDF_PRODUCER>("PDF_PRODUCER"),
    BoolKey<&P::EXIF_HASEXIF>("EXIF_HASEXIF"),
    TextKey<&P::EXIF_IMAGEDESCRIPTION>("EXIF_IMAGEDESCRIPTION"),
    TextKey<&P::EXIF_MAKE>("EXIF_MAKE"),
    TextKey<&P::EXIF_MODEL>("EXIF_MODEL"),
    {"EXIF_ORIENTATION", [](P& p) { return IEIntToStr(p.EXIF_ORIENTATION()); },
     [](P& p, const std::string& v) { p.SetEXIF_Orientation(IEStrToIntDef(v, 0)); }},
    {"EXIF_XRESOLUTION", [](P& p) { return IEFloatToStrDot(p.EXIF_XRESOLUTION()); },
     [](P& p, const std::string& v) { p.SetEXIF_XResolution(StrToFloatTolerant(v, 0.0)); }},
    {"EXIF_YRESOLUTION", [](P& p) { return IEFloatToStrDot(p.EXIF_YRESOLUTION()); },
     [](P& p, const std::string& v) { p.SetEXIF_YResolution(StrToFloatTolerant(v, 0.0)); }},
    IntKey<&P::EXIF_RESOLUTIONUNIT>("EXIF_RESOLUTIONUNIT"),
    TextKey<&P::EXIF_SOFTWARE>("EXIF_SOFTWARE"),
    TextKey<&P::EXIF_DATETIME>("EXIF_DATETIME"),
    TextKey<&P::EXIF_COPYRIGHT>("EXIF_COPYRIGHT"),
    RealKey<&P::EXIF_EXPOSURETIME>("EXIF_EXPOSURETIME"),
    RealKey<&P::EXIF_FNUMBER>("EXIF_FNUMBER"),
    IntKey<&P::EXIF_EXPOSUREPROGRAM>("EXIF_EXPOSUREPROGRAM"),
    TextKey<&P::EXIF_EXIFVERSION>("EXIF_EXIFVERSION"),
    TextKey<&P::EXIF_DATETIMEORIGINAL>("EXIF_DATETIMEORIGINAL"),
    TextKey<&P::EXIF_DATETIMEDIGITIZED>("EXIF_DATETIMEDIGITIZED"),
    RealKey<&P::EXIF_COMPRESSEDBITSPERPIXEL>("EXIF_COMPRESSEDBITSPERPIXEL"),
    RealKey<&P::EXIF_SHUTTERSPEEDVALUE>("EXIF_SHUTTERSPEEDVALUE"),
    RealKey<&P::EXIF_APERTUREVALUE>("EXIF_APERTUREVALUE"),
    RealKey<&P::EXIF_BRIGHTNESSVALUE>("EXIF_BRIGHTNESSVALUE"),
    RealKey<&P::EXIF_EXPOSUREBIASVALUE>("EXIF_EXPOSUREBIASVALUE"),
    RealKey<&P::EXIF_MAXAPERTUREVALUE>("EXIF_MAXAPERTUREVALUE"),
    RealKey<&P::EXIF_SUBJECTDISTANCE>("EXIF_SUBJECTDISTANCE"),
    IntKey<&P::EXIF_METERINGMODE>("EXIF_METERINGMODE"),
    IntKey<&P::EXIF_LIGHTSOURCE>("EXIF_LIGHTSOURCE"),
    IntKey<&P::EXIF_FLASH>("EXIF_FLASH"),
    RealKey<&P::EXIF_FOCALLENGTH>("EXIF_FOCALLENGTH"),
    TextKey<&P::EXIF_SUBSECTIME>("EXIF_SUBSECTIME"),
    TextKey<&P::EXIF_SUBSECTIMEORIGINAL>("EXIF_SUBSECTIMEORIGINAL"),
    TextKey<&P::EXIF_SUBSECTIMEDIGITIZED>("EXIF_SUBSECTIMEDIGITIZED"),
    TextKey<&P::EXIF_FLASHPIXVERSION>("EXIF_FLASHPIXVERSION"),
    IntKey<&P::EXIF_COLORSPACE>("EXIF_COLORSPACE"),
    IntKey<&P::EXIF_EXIFIMAGEWIDTH>("EXIF_EXIFIMAGEWIDTH"),
    IntKey<&P::EXIF_EXIFIMAGEHEIGHT>("EXIF_EXIFIMAGEHEIGHT"),
    TextKey<&P::EXIF_RELATEDSOUNDFILE>("EXIF_RELATEDSOUNDFILE"),
    RealKey<&P::EXIF_FOCALPLANEXRESOLUTION>("EXIF_FOCALPLANEXRESOLUTION"),
    RealKey<&P::EXIF_FOCALPLANEYRESOLUTION>("EXIF_FOCALPLANEYRESOLUTION"),
    IntKey<&P::EXIF_FOCALPLANERESOLUTIONUNIT>("EXIF_FOCALPLANERESOLUTIONUNIT"),
    RealKey<&P::EXIF_EXPOSUREINDEX>("EXIF_EXPOSUREINDEX"),
    IntKey<&P::EXIF_SENSINGMETHOD>("EXIF_SENSINGMETHOD"),
    IntKey<&P::EXIF_FILESOURCE>("EXIF_FILESOURCE"),
    IntKey<&P::EXIF_SCENETYPE>("EXIF_SCENETYPE"),
    TextKey<&P::EXIF_USERCOMMENT>("EXIF_USERCOMMENT"),
    TextKey<&P::EXIF_USERCOMMENTCODE>("EXIF_USERCOMMENTCODE"),
    IntKey<&P::EXIF_EXPOSUREMODE>("EXIF_EXPOSUREMODE"),
    IntKey<&P::EXIF_WHITEBALANCE>("EXIF_WHITEBALANCE"),
    RealKey<&P::EXIF_DIGITALZOOMRATIO>("EXIF_DIGITALZOOMRATIO"),
    IntKey<&P::EXIF_FOCALLENGTHIN35MMFILM>("EXIF_FOCALLENGTHIN35MMFILM"),
    IntKey<&P::EXIF_SCENECAPTURETYPE>("EXIF_SCENECAPTURETYPE"),
    IntKey<&P::EXIF_GAINCONTROL>("EXIF_GAINCONTROL"),
    IntKey<&P::EXIF_CONTRAST>("EXIF_CONTRAST"),
    IntKey<&P::EXIF_SATURATION>("EXIF_SATURATION"),
    IntKey<&P::EXIF_SHARPNESS>("EXIF_SHARPNESS"),
    IntKey<&P::EXIF_SUBJECTDISTANCERANGE>("EXIF_SUBJECTDISTANCERANGE"),
    TextKey<&P::EXIF_IMAGEUNIQUEID>("EXIF_IMAGEUNIQUEID"),
    TextKey<&P::EXIF_ARTIST>("EXIF_ARTIST"),
    IntKey<&P::EXIF_XPRATING, -1>("EXIF_XPRATING"),
    TextKey<&P::EXIF_XPTITLE>("EXIF_XPTITLE"),
    TextKey<&P::EXIF_XPCOMMENT>("EXIF_XPCOMMENT"),
    TextKey<&P::EXIF_XPAUTHOR>("EXIF_XPAUTHOR"),
    TextKey<&P::EXIF_XPKEYWORDS>("EXIF_XPKEYWORDS"),
    TextKey<&P::EXIF_XPSUBJECT>("EXIF_XPSUBJECT"),
    TextKey<&P::EXIF_GPSVERSIONID>("EXIF_GPSVERSIONID"),
    TextKey<&P::EXIF_GPSLATITUDEREF>("EXIF_GPSLATITUDEREF"),
    RealKey<&P::EXIF_GPSLATITUDEDEGREES>("EXIF_GPSLATITUDEDEGREES"),
    RealKey<&P::EXIF_GPSLATITUDEMINUTES>("EXIF_GPSLATITUDEMINUTES"),
    RealKey<&P::EXIF_GPSLATITUDESECONDS>("EXIF_GPSLATITUDESECONDS"),
    TextKey<&P::EXIF_GPSLONGITUDEREF>("EXIF_GPSLONGITUDEREF"),
    RealKey<&P::EXIF_GPSLONGITUDEDEGREES>("EXIF_GPSLONGITUDEDEGREES"),
    RealKey<&P::EXIF_GPSLONGITUDEMINUTES>("EXIF_GPSLONGITUDEMINUTES"),
    RealKey<&P::EXIF_GPSLONGITUDESECONDS>("EXIF_GPSLONGITUDESECONDS"),
    TextKey<&P::EXIF_GPSALTITUDEREF>("EXIF_GPSALTITUDEREF"),
    RealKey<&P::EXIF_GPSALTITUDE>("EXIF_GPSALTITUDE"),
    RealKey<&P::EXIF_GPSTIMESTAMPHOUR>("EXIF_GPSTIMESTAMPHOUR"),
    RealKey<&P::EXIF_GPSTIMESTAMPMINUTE>("EXIF_GPSTIMESTAMPMINUTE"),
    RealKey<&P::EXIF_GPSTIMESTAMPSECOND>("EXIF_GPSTIMESTAMPSECOND"),
    TextKey<&P::EXIF_GPSSATELLITES>("EXIF_GPSSATELLITES"),
    TextKey<&P::EXIF_GPSSTATUS>("EXIF_GPSSTATUS"),
    TextKey<&P::EXIF_GPSMEASUREMODE>("EXIF_GPSMEASUREMODE"),
    RealKey<&P::EXIF_GPSDOP>("EXIF_GPSDOP"),
    TextKey<&P::EXIF_GPSSPEEDREF>("EXIF_GPSSPEEDREF"),
    RealKey<&P::EXIF_GPSSPEED>("EXIF_GPSSPEED"),
    TextKey<&P::EXIF_GPSTRACKREF>("EXIF_GPSTRACKREF"),
    RealKey<&P::EXIF_GPSTRACK>("EXIF_GPSTRACK"),
    TextKey<&P::EXIF_GPSIMGDIRECTIONREF>("EXIF_GPSIMGDIRECTIONREF"),
    RealKey<&P::EXIF_GPSIMGDIRECTION>("EXIF_GPSIMGDIRECTION"),
    TextKey<&P::EXIF_GPSMAPDATUM>("EXIF_GPSMAPDATUM"),
    TextKey<&P::EXIF_GPSDESTLATITUDEREF>("EXIF_GPSDESTLATITUDEREF"),
    RealKey<&P::EXIF_GPSDESTLATITUDEDEGREES>("EXIF_GPSDESTLATITUDEDEGREES"),
    RealKey<&P::EXIF_GPSDESTLATITUDEMINUTES>("EXIF_GPSDESTLATITUDEMINUTES"),
    RealKey<&P::EXIF_GPSDESTLATITUDESECONDS>("EXIF_GPSDESTLATITUDESECONDS"),
    TextKey<&P::EXIF_GPSDESTLONGITUDEREF>("EXIF_GPSDESTLONGITUDEREF"),
    RealKey<&P::EXIF_GPSDESTLONGITUDEDEGREES>("EXIF_GPSDESTLONGITUDEDEGREES"),
    RealKey<&P::EXIF_GPSDESTLONGITUDEMINUTES>("EXIF_GPSDESTLONGITUDEMINUTES"),
    RealKey<&P::EXIF_GPSDESTLONGITUDESECONDS>("EXIF_GPSDESTLONGITUDESECONDS"),
    TextKey<&P::EXIF_GPSDESTBEARINGREF>("EXIF_GPSDESTBEARINGREF"),
    RealKey<&P::EXIF_GPSDESTBEARING>("EXIF_GPSDESTBEARING"),
    TextKey<&P::EXIF_GPSDESTDISTANCEREF>("EXIF_GPSDESTDISTANCEREF"),
    RealKey<&P::EXIF_GPSDESTDISTANCE>("EXIF_GPSDESTDISTANCE"),
    TextKey<&P::EXIF_GPSDATESTAMP>("EXIF_GPSDATESTAMP"),
    BoolKey<&P::RAW_HALFSIZE>("RAW_HALFSIZE"),
    RealKey<&P::RAW_GAMMA>("RAW_GAMMA"),
    RealKey<&P::RAW_BRIGHT>("RAW_BRIGHT"),
    RealKey<&P::RAW_REDSCALE>("RAW_REDSCALE"),
    RealKey<&P::RAW_BLUESCALE>("RAW_BLUESCALE"),
    BoolKey<&P::RAW_QUICKINTERPOLATE>("RAW_QUICKINTERPOLATE"),
    BoolKey<&P::RAW_USEAUTOWB>("RAW_USEAUTOWB"),
    BoolKey<&P::RAW_USECAMERAWB>("RAW_USECAMERAWB"),
    BoolKey<&P::RAW_FOURCOLORRGB>("RAW_FOURCOLORRGB"),
    TextKey<&P::RAW_CAMERA>("RAW_CAMERA"),
    {"RAW_GETEXIFTHUMBNAIL", [](P& p) { return IEBoolToText(p.RAW_GETEXIFTHUMBNAIL); },
     [](P& p, const std::string& v) { p.SetRAW_GetExifThumbnail(IETextToBool(v)); }},
    BoolKey<&P::RAW_AUTOADJUSTCOLORS>("RAW_AUTOADJUSTCOLORS"),
    TextKey<&P::RAW_EXTRAPARAMS>("RAW_EXTRAPARAMS"),
    IntKey<&P::MEDIAFILE_FRAMECOUNT>("MEDIAFILE_FRAMECOUNT"),
    IntKey<&P::MEDIAFILE_FRAMEDELAYTIME>("MEDIAFILE_FRAMEDELAYTIME"),
    PAGE_INDEX_KEY("IMAGEINDEX", IMAGEINDEX),
    {"IMAGECOUNT", [](P& p) { return IEIntToStr(p.IMAGECOUNT); },
     [](P& p, const std::string& v) { p.SetImageCount(IEStrToIntDef(v, 0)); }},
    {"GETTHUMBNAIL", [](P& p) { return IEBoolToText(p.GETTHUMBNAIL); },
     [](P& p, const std::string& v) { p.SetGetThumbnail(IETextToBool(v)); }},
    TextKey<&P::XMP_INFO>("XMP_INFO"),
};

#undef PAGE_INDEX_KEY

// Finds the row for a name that has already been through CleanName, or returns nil. Colour map
// items have no row, so callers must try IsColorMapItem first.
const TParamKey* FindKey(const std::string& name) {
    // Built on the first lookup and only read afterwards. C++ runs the initialiser once even when
    // several threads arrive together, so later lookups need no lock. The map holds views of the
    // key literals and pointers into kKeys, all of which live as long as the program.
    static const std::unordered_map<std::string_view, const TParamKey*> byName = [] {
        std::unordered_map<std::string_view, const TParamKey*> map;
        // emplace keeps the entry already present, so if a name were listed twice the earlier row
        // would win, as it would in a search from the top of the table.
        for (const TParamKey& key : kKeys) map.emplace(key.Name, &key);
        return map;
    }();
    const auto it = byName.find(name);
    return it != byName.end() ? it->second : nullptr;
}

// Names match whatever their letter case and whatever control characters they carry.
std::string CleanName(const std::string& name) { return IEUpperCase(IEStripControlChars(name)); }

// These names carry a number, so they are matched by prefix and not through the table.
// COLORMAPCOUNT shares only the first eight letters and still reaches its own row.
constexpr std::string_view kColorMapItem = "COLORMAPITEM";

// Returns whether a cleaned name is a colour map item, and sets index only in that case. A true
// result says nothing about the range: index may be negative or past the end, and both callers
// must check it against COLORMAPCOUNT.
bool IsColorMapItem(const std::string& name, int32_t& index) {
    // compare shortens the range when the name is shorter than the prefix, so short and empty
    // names simply fail to match.
    if (name.compare(0, kColorMapItem.size(), kColorMapItem) != 0) return false;
    const std::string rest = name.substr(kColorMapItem.size());
    // The conversion is made twice with different fallbacks, 0 here and -1 below. A readable
    // number gives the same result both times, and only unreadable text gives two different ones;
    // "-1" reads as -1 twice and so counts as readable.
    index = IEStrToIntDef(rest, 0);
    // Text that is no number means entry 0; a number too large for 32 bits is outside the
    // map, not entry 0.
    const bool unparsable = IEStrToIntDef(rest, -1) != index;
    // Skips signs and spaces, then asks whether only digits remain. "COLORMAPITEM99999999999" is
    // unreadable yet all digits, so it becomes -1 and is refused by the callers. "COLORMAPITEMX"
    // and a bare "COLORMAPITEM" keep entry 0.
    const size_t digits = rest.find_first_not_of(" +-");
    if (unparsable && digits != std::string::npos && rest.find_first_not_of("0123456789", digits) == std::string::npos)
        index = -1;
    return true;
}

}  // namespace

// Cleans the name, tries it as a colour map item and then looks it up in the table. An entry
// outside the map gives empty text, while an unknown name gives the "INVALID PROPERTY" marker, so
// the two cases can be told apart.
std::string TIOParamsVals::GetPropertyByName(const std::string& name) {
    const std::string key = CleanName(name);
    // Only DPIX and DPIY are looked at before the colour map items, and neither starts
    // with their prefix, so testing the prefix first keeps the order of the names.
    if (int32_t index = 0; IsColorMapItem(key, index)) {
        // An entry outside the map reads as nothing.
        if (index < 0 || index >= COLORMAPCOUNT()) return {};
        // The range test above has ruled out negative values, so the cast cannot turn one into a
        // huge position.
        return IEColorToText(COLORMAP[static_cast<size_t>(index)]);
    }
    const TParamKey* found = FindKey(key);
    return found != nullptr ? found->Get(*this) : "INVALID PROPERTY";
}

// Follows the same steps as GetPropertyByName, in the same order, so a name means the same field
// in both directions. Nothing is reported back when a value is ignored; a caller who needs to know
// has to read the property again.
void TIOParamsVals::SetPropertyByName(const std::string& name, const std::string& value) {
    const std::string key = CleanName(name);
    // The value is cleaned of control characters but keeps its letter case, unlike the name,
    // because it may be a title or a comment.
    const std::string text = IEStripControlChars(value);
    if (int32_t index = 0; IsColorMapItem(key, index)) {
        // Only existing entries can be changed. Setting an item never lengthens the palette, and
        // since COLORMAPCOUNT is read-only, the palette cannot be resized by name at all.
        if (index >= 0 && index < COLORMAPCOUNT()) COLORMAP[static_cast<size_t>(index)] = IETextToColor(text);
        // Returns even when the index was out of range, since a name with this prefix has no row
        // in the table.
        return;
    }
    const TParamKey* found = FindKey(key);
    // Covers both silent cases: a name that is not in the table and a row without a setter.
    // Calling a nil setter would crash.
    if (found != nullptr && found->Set != nullptr) found->Set(*this, text);
}

// Joins the registered name and extension of FILETYPE with a suffix drawn from the fields of that
// one format. It describes the record as it stands, so changing an option such as JPEG_COLORSPACE
// changes the text without any file being read.
std::string TIOParamsVals::GetFileTypeStr() const {
    std::string text;
    // A type without a registry entry leaves the text empty at this point, but the switch below
    // still runs and may add its suffix.
    if (const TIEFileFormatInfo* info = FindFileFormatInfo(FILETYPE); info != nullptr)
        text = info->FullName + " (" + IEUpperCase(GetFileFormatExtension(FILETYPE, 0)) + ")";
    // Uses an option's value as a position in a list of suffixes, so the order of each list is
    // part of its meaning. A value past the end adds nothing, which matters because these fields
    // can be set by name to any byte. Each suffix brings its own leading space.
    const auto pick = [](int32_t value, std::initializer_list<const char*> names) -> std::string {
        return value >= 0 && static_cast<size_t>(value) < names.size() ? names.begin()[value] : "";
    };
    switch (FILETYPE) {
    case ioTIFF:
        // These positions are the record's own numbering, not the codes stored in a TIFF file:
        // PackBits is 8 here but 32773 in the file, which a byte could not hold. For example 5
        // gives " LZW", and 11 or more gives nothing.
        text += pick(TIFF_COMPRESSION, {" Uncompressed", " Huffman", " Group 3 Fax", " Group 3 Fax 2D", " Group 4 Fax",
                                        " LZW", " Jpeg v.5", " Jpeg", " PackBits RLE", " ZIP", " Deflate"});
        break;
    case ioGIF:
        if (GIF_INTERLACED) text += " Interlaced";
        break;
    // The empty first name keeps the later ones in position: 0 adds nothing, and the reset value 2
    // gives " YCbCr".
    case ioJPEG: text += pick(JPEG_COLORSPACE, {"", " Gray level", " YCbCr", " CMYK", " YCbCrK"}); break;
    case ioPCX:
        // Only the value 0 is named. The reset value 1, like any other, leaves the text as it is.
        if (PCX_COMPRESSION == 0) text += " Uncompressed";
        break;
    // The value is a position and not the version number: the reset value 1 reads " ver.3", while
    // 0 reads " ver.1".
    case ioBMP: text += pick(BMP_VERSION, {" ver.1", " ver.3", " OS/2 v.1", " OS/2 v.2"}); break;
    case ioPNG:
        if (PNG_INTERLACED) text += " Interlaced";
        break;
    // Unlike the GIF and PNG switches, which are mentioned only when on, this one adds a word in
    // both states.
    case ioTGA: text += TGA_COMPRESSED ? " Compressed" : " Uncompressed"; break;
    // Both JPEG 2000 types share one colour space field and so one list. Its numbering differs
    // from that of JPEG_COLORSPACE: YCbCr is 2 in both, but gray level is 0 here and 1 there.
    case ioJP2:
    case ioJ2K: text += pick(J2000_COLORSPACE, {" Gray level", " RGB", " YCbCr"}); break;
    // The camera name is added as it stands, and the brackets appear even while RAW_CAMERA is
    // empty.
    case ioRAW: text += " (" + RAW_CAMERA + ")"; break;
    // Every other type keeps just the registry's name and extension, or empty text when it has no
    // entry.
    default: break;
    }
    return text;
}
