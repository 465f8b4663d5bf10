/*
 * Checks how TIOParamsVals fields are written and read as text through GetPropertyByName and
 * SetPropertyByName. Most tests set a key, then look at the text read back or at the field itself,
 * which shows parsing, fallback values and formatting together. Some keys go through setters that
 * change companion fields as well, so one write is checked through several other keys. The number
 * tests also run under a decimal-comma locale, because the text form has to stay the same on every
 * desktop.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <locale>

#include "io/io_params.h"
#include "io/io_utils.h"

namespace {

// Runs a test body under a locale whose decimal separator is a comma, as a German desktop
// has it, and puts the previous locale back afterwards.
class DecimalCommaLocale {
public:
    DecimalCommaLocale() {
        // With a null name setlocale only queries. The result is copied into a string because a
        // later setlocale call may overwrite the buffer it points to.
        saved_ = std::setlocale(LC_ALL, nullptr);
        // Systems spell this locale differently, so the first name that is accepted wins. A
        // refused name changes nothing, so if all three fail the old locale stays and active_
        // remains false.
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
            if (std::setlocale(LC_ALL, name) != nullptr) {
                active_ = true;
                break;
            }
    }
    // Runs as well when an ASSERT leaves the test early, so the comma does not leak into later
    // tests of the same process.
    ~DecimalCommaLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
    bool Active() const { return active_; }

private:
    std::string saved_;
    bool active_ = false;
};

}  // namespace

TEST(ParamsByName, NamesIgnoreCaseAndControlCharacters) {
    TIOParamsVals p;
    p.SetPropertyByName("jpeg_quality", "55");
    EXPECT_EQ(p.JPEG_QUALITY, 55);
    EXPECT_EQ(p.GetPropertyByName("JPEG_QUALITY"), "55");
    EXPECT_EQ(p.GetPropertyByName("Jpeg_Quality"), "55");
    // Tab, carriage return, line feed and DEL drop out of the name, and the line feed out of the
    // value, so this is a plain write of 66 to JPEG_QUALITY.
    p.SetPropertyByName("JPEG_\tQUA\r\nLITY\x7f", "66\n");
    EXPECT_EQ(p.JPEG_QUALITY, 66);
    EXPECT_EQ(p.GetPropertyByName("\tjpeg_quality"), "66");
}

TEST(ParamsByName, UnknownAndReadOnlyNames) {
    TIOParamsVals p;
    EXPECT_EQ(p.GetPropertyByName("NO_SUCH_KEY"), "INVALID PROPERTY");
    EXPECT_EQ(p.GetPropertyByName(""), "INVALID PROPERTY");
    EXPECT_EQ(p.GetPropertyByName("GIF_COMMENTS"), "INVALID PROPERTY");  // a field without a key
    // Writing an unknown key is expected to do nothing, without an exception; reading one gives
    // the marker text instead.
    p.SetPropertyByName("NO_SUCH_KEY", "1");
    p.FILENAME = "a.png";
    p.FILETYPE = 8;
    // Gives both image counts the value 3, so that a write of 9 that got through below would show.
    p.SetImageCount(3);
    p.SetPropertyByName("FILENAME", "b.png");
    p.SetPropertyByName("FILETYPE", "3");
    p.SetPropertyByName("FILETYPESTR", "x");
    p.SetPropertyByName("COLORMAPCOUNT", "9");
    p.SetPropertyByName("TIFF_IMAGECOUNT", "9");
    p.SetPropertyByName("GIF_IMAGECOUNT", "9");
    p.SetPropertyByName("PSD_HASPREMULTIPLIEDALPHA", "1");
    EXPECT_EQ(p.FILENAME, "a.png");
    EXPECT_EQ(p.FILETYPE, 8);
    EXPECT_EQ(p.COLORMAPCOUNT(), 0);
    EXPECT_EQ(p.TIFF_IMAGECOUNT, 3);
    EXPECT_EQ(p.GIF_IMAGECOUNT, 3);
    EXPECT_FALSE(p.PSD_HASPREMULTIPLIEDALPHA);
    EXPECT_EQ(p.GetPropertyByName("FILENAME"), "a.png");
}

TEST(ParamsByName, IntegersBytesAndFallbacks) {
    struct Case {
        const char* key;
        const char* value;
        const char* readBack;
    };
    // The fallback for unreadable text belongs to the key and can differ from the reset value:
    // SAMPLESPERPIXEL resets to 3 but falls back to 8. Byte-sized fields wrap, so 258 becomes 258
    // - 256 = 2 and -1 becomes 255. The whole text must be a number, hence 12abc gives 0, as does
    // 99999999999, which does not fit 32 bits. A dollar sign starts a hexadecimal number: $1F is
    // 31.
    const Case cases[] = {
        {"TIFF_COMPRESSION", "no number", "0"},
        {"SAMPLESPERPIXEL", "no number", "8"},
        {"BITSPERSAMPLE", "", "8"},
        {"WIDTH", "x", "1"},
        {"HEIGHT", "x", "1"},
        {"DPIX", "x", "1"},
        {"PS_PAPERWIDTH", "?", "595"},
        {"PDF_PAPERHEIGHT", "?", "842"},
        {"TIFF_GETTILE", "?", "-1"},
        {"TIFF_FILLORDER", "?", "1"},
        {"TIFF_BYTEORDER", "?", "1"},
        {"JPEG_CROMASUBSAMPLING", "?", "1"},
        {"BMPRAW_ROWALIGN", "?", "8"},
        {"PNG_COMPRESSION", "?", "1"},
        {"PS_PAPERHEIGHT", "?", "842"},
        {"PDF_PAPERWIDTH", "?", "595"},
        {"EXIF_XPRATING", "?", "-1"},
        {"JPEG_QUALITY", "300", "300"},
        {"JPEG_SCALE", "258", "2"},
        {"TIFF_COMPRESSION", "-1", "255"},
        {"JPEG_QUALITY", "  -12", "-12"},
        {"JPEG_QUALITY", "12abc", "0"},
        {"JPEG_QUALITY", "99999999999", "0"},
        {"JPEG_QUALITY", "$1F", "31"},
    };
    // One record serves all rows, so a row meets what earlier ones left: 12abc finds -12 in
    // JPEG_QUALITY and has to replace it with 0.
    TIOParamsVals p;
    for (const Case& c : cases) {
        p.SetPropertyByName(c.key, c.value);
        EXPECT_EQ(p.GetPropertyByName(c.key), c.readBack) << c.key << " = '" << c.value << "'";
    }
}

TEST(ParamsByName, LinkedKeysGoThroughTheirSetters) {
    TIOParamsVals p;
    // One write to a format's own index key must show up under all six index keys.
    p.SetPropertyByName("GIF_IMAGEINDEX", "2");
    for (const char* key : {"IMAGEINDEX", "TIFF_IMAGEINDEX", "DCX_IMAGEINDEX", "GIF_IMAGEINDEX", "ICO_IMAGEINDEX", "CUR_IMAGEINDEX"})
        EXPECT_EQ(p.GetPropertyByName(key), "2") << key;
    p.SetPropertyByName("DPIX", "96");
    EXPECT_EQ(p.GetPropertyByName("EXIF_XRESOLUTION"), "96");
    // Unreadable text sets the resolution to 1, not 0 and not the previous value.
    p.SetPropertyByName("DPIY", "bad");
    EXPECT_EQ(p.DPIY(), 1);
    // The EXIF field keeps the fraction while the whole-number DPI beside it is cut to 72.
    p.SetPropertyByName("EXIF_YRESOLUTION", "72.5");
    EXPECT_EQ(p.DPIY(), 72);
    EXPECT_EQ(p.GetPropertyByName("EXIF_YRESOLUTION"), "72.5");
    // The fallback orientation 1 travels to the EXIF field too, since either key sets both.
    p.SetPropertyByName("TIFF_ORIENTATION", "bad");
    EXPECT_EQ(p.EXIF_ORIENTATION(), 1);
    p.SetPropertyByName("EXIF_ORIENTATION", "8");
    EXPECT_EQ(p.GetPropertyByName("TIFF_ORIENTATION"), "8");
    p.SetPropertyByName("IMAGECOUNT", "4");
    EXPECT_EQ(p.TIFF_IMAGECOUNT, 4);
    EXPECT_EQ(p.MEDIAFILE_FRAMECOUNT, 4);
    p.SetPropertyByName("ENABLEADJUSTORIENTATION", "true");
    EXPECT_TRUE(p.JPEG_ENABLEADJUSTORIENTATION);
    p.SetPropertyByName("GETTHUMBNAIL", "T");
    EXPECT_TRUE(p.RAW_GETEXIFTHUMBNAIL);
    // The JPEG key takes GETTHUMBNAIL down with it but leaves the RAW flag alone, which is why
    // that flag is still true until its own key is written.
    p.SetPropertyByName("JPEG_GETEXIFTHUMBNAIL", "0");
    EXPECT_FALSE(p.GETTHUMBNAIL);
    EXPECT_TRUE(p.RAW_GETEXIFTHUMBNAIL);
    p.SetPropertyByName("RAW_GETEXIFTHUMBNAIL", "no");
    EXPECT_FALSE(p.RAW_GETEXIFTHUMBNAIL);
    // Width is written through the JPEG key and height through the general one, then each is read
    // through the other name, so both directions of the alias are covered.
    p.SetPropertyByName("JPEG_ORIGINALWIDTH", "1600");
    p.SetPropertyByName("ORIGINALHEIGHT", "1200");
    EXPECT_EQ(p.GetPropertyByName("ORIGINALWIDTH"), "1600");
    EXPECT_EQ(p.GetPropertyByName("JPEG_ORIGINALHEIGHT"), "1200");
}

TEST(ParamsByName, Booleans) {
    TIOParamsVals p;
    for (const char* yes : {"1", "TRUE", "true", "T", "t"}) {
        // Starting from the opposite value makes a write that does nothing fail the test.
        p.GIF_INTERLACED = false;
        p.SetPropertyByName("GIF_INTERLACED", yes);
        EXPECT_TRUE(p.GIF_INTERLACED) << yes;
        EXPECT_EQ(p.GetPropertyByName("GIF_INTERLACED"), "1");
    }
    // Whatever is not on the list of yes words reads as false, 2 included. The blank in front of
    // the 1 is not skipped here, although whole numbers accept leading blanks.
    for (const char* no : {"0", "yes", "", "2", " 1"}) {
        p.GIF_INTERLACED = true;
        p.SetPropertyByName("GIF_INTERLACED", no);
        EXPECT_FALSE(p.GIF_INTERLACED) << no;
    }
}

TEST(ParamsByName, Colours) {
    TIOParamsVals p;
    p.SetPropertyByName("GIF_TRANSPCOLOR", "255, 0, 128");
    EXPECT_EQ(p.GIF_TRANSPCOLOR.rgbtRed, 255);
    EXPECT_EQ(p.GIF_TRANSPCOLOR.rgbtGreen, 0);
    EXPECT_EQ(p.GIF_TRANSPCOLOR.rgbtBlue, 128);
    EXPECT_EQ(p.GetPropertyByName("GIF_TRANSPCOLOR"), "255,0,128");
    struct Case {
        const char* in;
        const char* out;
    };
    // Absent parts become 0 and a fourth part is dropped. Parts are cut to a byte, so 256 gives 0
    // and -1 gives 255, while x is unreadable and gives 0. Tabs and blanks around the numbers do
    // not matter.
    for (const Case& c : {Case{"10,20", "10,20,0"}, Case{"1,2,3,4", "1,2,3"}, Case{"256,-1,x", "0,255,0"},
                          Case{"", "0,0,0"}, Case{" 7 ,\t8\t, 9 ", "7,8,9"}}) {
        p.SetPropertyByName("PNG_BACKGROUND", c.in);
        EXPECT_EQ(p.GetPropertyByName("PNG_BACKGROUND"), c.out) << c.in;
    }
}

TEST(ParamsByName, ColorMapItemsAreRangeChecked) {
    TIOParamsVals p;
    EXPECT_EQ(p.GetPropertyByName("COLORMAPITEM0"), "");
    // Writing an item must not make the map grow; its length is set through COLORMAP itself.
    p.SetPropertyByName("COLORMAPITEM0", "1,2,3");
    EXPECT_EQ(p.COLORMAPCOUNT(), 0);
    // Thirteen entries make 12 the last valid index and 13 the first one outside, and the
    // two-digit index shows that the whole suffix is read.
    p.COLORMAP.resize(13);
    p.SetPropertyByName("colormapitem12", "10,20,30");
    // The triple stores blue first, so the text 10,20,30 in red, green, blue order is {30, 20,
    // 10}.
    EXPECT_EQ(p.COLORMAP[12], (TBGRTriple{30, 20, 10}));
    EXPECT_EQ(p.GetPropertyByName("COLORMAPITEM12"), "10,20,30");
    p.SetPropertyByName("COLORMAPITEM", "5,5,5");  // no index reads as entry 0
    // A suffix that is not a number also reads as entry 0.
    p.SetPropertyByName("COLORMAPITEMx", "6,6,6");
    EXPECT_EQ(p.GetPropertyByName("COLORMAPITEM0"), "6,6,6");
    p.SetPropertyByName("COLORMAPITEM", "5,5,5");
    EXPECT_EQ(p.GetPropertyByName("COLORMAPITEM0"), "5,5,5");
    // One past the end, below zero, and too large for 32 bits. The last one must not slip back to
    // entry 0 the way an unreadable suffix does.
    for (const char* outside : {"COLORMAPITEM13", "COLORMAPITEM-1", "COLORMAPITEM99999999999"}) {
        p.SetPropertyByName(outside, "9,9,9");
        EXPECT_EQ(p.GetPropertyByName(outside), "") << outside;
    }
    // Reading an outside index gives empty text in any case, so the whole map is searched for the
    // refused colour.
    for (const TBGRTriple& c : p.COLORMAP) EXPECT_NE(c, (TBGRTriple{9, 9, 9}));
    EXPECT_EQ(p.GetPropertyByName("COLORMAPCOUNT"), "13");
}

TEST(ParamsByName, RealsUseAPointWhateverTheLocale) {
    DecimalCommaLocale locale;
    // An ASSERT, because without a comma locale the checks below would pass and prove nothing.
    ASSERT_TRUE(locale.Active()) << "no German locale installed (scripts/install-deps makes one)";
    ASSERT_EQ(std::localeconv()->decimal_point[0], ',');
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%.1f", 2.5);
    ASSERT_STREQ(buffer, "2,5") << "the locale did not switch the decimal separator";
    TIOParamsVals p;
    p.EXIF_FNUMBER = 2.8;
    EXPECT_EQ(p.GetPropertyByName("EXIF_FNUMBER"), "2.8");
    p.SetPropertyByName("EXIF_FNUMBER", "2,8");
    EXPECT_DOUBLE_EQ(p.EXIF_FNUMBER, 2.8);
    // Comma and point are both accepted on input, whatever the locale; output uses the point.
    p.SetPropertyByName("EXIF_FNUMBER", "5.6");
    EXPECT_DOUBLE_EQ(p.EXIF_FNUMBER, 5.6);
    p.SetPropertyByName("EXIF_XRESOLUTION", "300,5");
    EXPECT_EQ(p.DPIX(), 300);
    EXPECT_EQ(p.GetPropertyByName("EXIF_XRESOLUTION"), "300.5");
    EXPECT_EQ(p.GetPropertyByName("RAW_GAMMA"), "0.6");
}

TEST(ParamsByName, RealTextForms) {
    struct Case {
        double value;
        const char* text;
    };
    // Plain digits are used below 1E15 and down to 0.00001, an exponent beyond these. The sum 0.1
    // + 0.2 is 0.30000000000000004 as a double and still has to print as 0.3.
    const Case cases[] = {
        {0, "0"},          {1, "1"},           {-0.5, "-0.5"},          {123456.789, "123456.789"},
        {1e20, "1E20"},    {1e-6, "1E-6"},     {0.00001, "0.00001"},    {1.5e-7, "1.5E-7"},
        {1e14, "100000000000000"}, {1e15, "1E15"}, {0.1 + 0.2, "0.3"},  {2.2, "2.2"},
        {-1234.5e30, "-1.2345E33"},
    };
    for (const Case& c : cases) EXPECT_EQ(IEFloatToStrDot(c.value), c.text) << c.value;
    TIOParamsVals p;
    // Words for special values, a second point and a number too large for a double all give 0, not
    // the reset value 1. The 3 written first rules out a field that was left alone.
    for (const char* bad : {"abc", "", "nan", "inf", "1.2.3", "1e999"}) {
        p.RAW_BRIGHT = 3;
        p.SetPropertyByName("RAW_BRIGHT", bad);
        EXPECT_EQ(p.RAW_BRIGHT, 0) << bad;
    }
    p.SetPropertyByName("TGA_GAMMA", " +1.8e0 ");
    EXPECT_DOUBLE_EQ(p.TGA_GAMMA, 1.8);
}

TEST(ParamsByName, TextsAndDates) {
    TIOParamsVals p;
    p.SetPropertyByName("RAW_EXTRAPARAMS", "-e");
    EXPECT_EQ(p.RAW_EXTRAPARAMS, "-e");
    // The umlaut is made of bytes above 0x7F in UTF-8, which the removal of control characters
    // must not touch.
    p.SetPropertyByName("EXIF_XPTITLE", "Ferien am Königssee");
    EXPECT_EQ(p.GetPropertyByName("EXIF_XPTITLE"), "Ferien am Königssee");
    p.SetPropertyByName("PS_TITLE", "a\tb");  // control characters leave values too
    EXPECT_EQ(p.PS_TITLE, "ab");

    p.TGA_DATE = 45000;  // 15 March 2023
    // The exact text of a date is left open; what counts is that reading it back gives the same
    // day.
    const std::string text = p.GetPropertyByName("TGA_DATE");
    EXPECT_FALSE(text.empty());
    p.TGA_DATE = 0;
    p.SetPropertyByName("TGA_DATE", text);
    EXPECT_EQ(p.TGA_DATE, 45000);
    // Unlike a number, an unreadable date leaves the field as it was.
    p.SetPropertyByName("TGA_DATE", "not a date");
    EXPECT_EQ(p.TGA_DATE, 45000);
}

TEST(ParamsByName, FileTypeDescriptions) {
    struct Case {
        int32_t fileType;
        // Runs after FILETYPE is set; an empty function tests the reset values.
        std::function<void(TIOParamsVals&)> set;
        const char* text;
    };
    // A fresh record already yields a detail for some types: JPEG_COLORSPACE resets to 2, shown as
    // YCbCr, and BMP_VERSION to 1, shown as ver.3. Types without a name give empty text, and a
    // value without a detail, such as TIFF_COMPRESSION 11, leaves the type name alone.
    const Case cases[] = {
        {0, [](TIOParamsVals&) {}, ""},
        {4242, [](TIOParamsVals&) {}, ""},
        {3, [](TIOParamsVals&) {}, "JPEG Bitmap (JPG) YCbCr"},
        {3, [](TIOParamsVals& p) { p.JPEG_COLORSPACE = 0; }, "JPEG Bitmap (JPG)"},
        {1, [](TIOParamsVals& p) { p.TIFF_COMPRESSION = 5; }, "TIFF Bitmap (TIF) LZW"},
        {1, [](TIOParamsVals& p) { p.TIFF_COMPRESSION = 11; }, "TIFF Bitmap (TIF)"},
        {2, [](TIOParamsVals& p) { p.GIF_INTERLACED = true; }, "CompuServe Bitmap (GIF) Interlaced"},
        {4, [](TIOParamsVals& p) { p.PCX_COMPRESSION = 0; }, "PaintBrush (PCX) Uncompressed"},
        {5, [](TIOParamsVals&) {}, "Windows Bitmap (BMP) ver.3"},
        {8, [](TIOParamsVals&) {}, "Portable Network Graphics (PNG)"},
        {11, [](TIOParamsVals& p) { p.TGA_COMPRESSED = false; }, "Targa Bitmap (TGA) Uncompressed"},
        {14, [](TIOParamsVals&) {}, "JPEG2000 Code Stream (J2K) RGB"},
        {20, [](TIOParamsVals& p) { p.RAW_CAMERA = "Canon EOS"; }, "Camera RAW (CRW) (Canon EOS)"},
        {21, [](TIOParamsVals&) {}, "Raw Bitmap ()"},
    };
    for (const Case& c : cases) {
        TIOParamsVals p;
        p.FILETYPE = c.fileType;
        c.set(p);
        EXPECT_EQ(p.GetPropertyByName("FILETYPESTR"), c.text) << c.fileType;
    }
}

TEST(ParamsByName, FileTypeDetailForEveryValue) {
    struct Case {
        int32_t fileType;
        const char* key;
        const char* value;
        const char* text;
    };
    // Adds detail values to those of the test above. They are set by key, so each row covers the
    // way from text through the field to the description. JPEG_COLORSPACE 5 stands for a value
    // without a detail.
    const Case cases[] = {
        {1, "TIFF_COMPRESSION", "0", "TIFF Bitmap (TIF) Uncompressed"},
        {1, "TIFF_COMPRESSION", "1", "TIFF Bitmap (TIF) Huffman"},
        {1, "TIFF_COMPRESSION", "2", "TIFF Bitmap (TIF) Group 3 Fax"},
        {1, "TIFF_COMPRESSION", "3", "TIFF Bitmap (TIF) Group 3 Fax 2D"},
        {1, "TIFF_COMPRESSION", "4", "TIFF Bitmap (TIF) Group 4 Fax"},
        {1, "TIFF_COMPRESSION", "6", "TIFF Bitmap (TIF) Jpeg v.5"},
        {1, "TIFF_COMPRESSION", "7", "TIFF Bitmap (TIF) Jpeg"},
        {1, "TIFF_COMPRESSION", "8", "TIFF Bitmap (TIF) PackBits RLE"},
        {1, "TIFF_COMPRESSION", "9", "TIFF Bitmap (TIF) ZIP"},
        {1, "TIFF_COMPRESSION", "10", "TIFF Bitmap (TIF) Deflate"},
        {2, "GIF_INTERLACED", "0", "CompuServe Bitmap (GIF)"},
        {3, "JPEG_COLORSPACE", "1", "JPEG Bitmap (JPG) Gray level"},
        {3, "JPEG_COLORSPACE", "3", "JPEG Bitmap (JPG) CMYK"},
        {3, "JPEG_COLORSPACE", "4", "JPEG Bitmap (JPG) YCbCrK"},
        {3, "JPEG_COLORSPACE", "5", "JPEG Bitmap (JPG)"},
        {4, "PCX_COMPRESSION", "1", "PaintBrush (PCX)"},
        {5, "BMP_VERSION", "0", "Windows Bitmap (BMP) ver.1"},
        {5, "BMP_VERSION", "2", "Windows Bitmap (BMP) OS/2 v.1"},
        {5, "BMP_VERSION", "3", "Windows Bitmap (BMP) OS/2 v.2"},
        {8, "PNG_INTERLACED", "1", "Portable Network Graphics (PNG) Interlaced"},
        {11, "TGA_COMPRESSED", "1", "Targa Bitmap (TGA) Compressed"},
        {13, "J2000_COLORSPACE", "0", "JPEG2000 (JP2) Gray level"},
        {13, "J2000_COLORSPACE", "2", "JPEG2000 (JP2) YCbCr"},
    };
    for (const Case& c : cases) {
        // A new record for each row keeps a detail set by one row out of the next.
        TIOParamsVals p;
        p.FILETYPE = c.fileType;
        p.SetPropertyByName(c.key, c.value);
        EXPECT_EQ(p.GetPropertyByName("FILETYPESTR"), c.text) << c.key << " = " << c.value;
    }
}
