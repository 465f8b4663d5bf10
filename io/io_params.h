// The per-picture parameters and metadata that travel with every load and save. Readers
// fill them with what they find in a file, writers take their options from them, and code
// that cannot see the record reads and sets single fields by name, as text.
//
// Fields are named by their upper-case by-name keys. Most are plain members; the few that
// must stay in step with others (resolutions, orientations, page indexes) are read through
// getters of the same name and written only through their linked setters.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "io/lzw_hooks.h"
#include "imaging/ie_types.h"
#include "io/dicom_tags.h"
#include "io/io_param_types.h"
#include "io/jpeg_markers.h"
#include "io/tags_handler.h"
#include "platform/object.h"

class TBitmap;
class TIEBitmap;
class TIEICC;
class TIEImagingAnnot;

// What a parameter record asks of the component that owns it (the input/output component).
class TIOParamsOwner {
public:
    virtual ~TIOParamsOwner() = default;
    // The VCL bitmap the owner works on, or nil; a reset takes its size.
    virtual TBitmap* GetTBitmap() = 0;
    // The picture the owner works on, or nil; RebuildEXIFThumbnail makes the thumbnail of it.
    virtual TIEBitmap* GetIEBitmap() { return nullptr; }
    // Hands a new resolution to a display view attached to the owner, when there is one.
    virtual void SetAttachedViewDpiX(int32_t) {}
    virtual void SetAttachedViewDpiY(int32_t) {}
};

constexpr TBGRTriple ieBlackTriple{0, 0, 0};
constexpr TBGRTriple ieWhiteTriple{255, 255, 255};

// The plain fields, with the values a reset gives them (fields a reset keeps start at 0).
struct TIOParamsFields {
    // General
    int32_t BITSPERSAMPLE = 8;
    std::string FILENAME;
    int32_t SAMPLESPERPIXEL = 3;
    int32_t WIDTH = 0;
    int32_t HEIGHT = 0;
    int32_t FILETYPE = 0;
    int32_t IMAGECOUNT = 0;
    bool GETTHUMBNAIL = false;
    bool ENABLEADJUSTORIENTATION = false;
    int32_t ORIGINALWIDTH = 0;
    int32_t ORIGINALHEIGHT = 0;

    // TIFF
    uint8_t TIFF_COMPRESSION = 0;
    int32_t TIFF_SUBINDEX = -1;
    uint8_t TIFF_PHOTOMETINTEPRET = 2;
    int32_t TIFF_PLANARCONF = 1;
    int32_t TIFF_XPOS = 0;
    int32_t TIFF_YPOS = 0;
    int32_t TIFF_GETTILE = -1;
    std::string TIFF_DOCUMENTNAME;
    std::string TIFF_IMAGEDESCRIPTION;
    std::string TIFF_PAGENAME;
    int32_t TIFF_PAGENUMBER = -1;
    int32_t TIFF_PAGECOUNT = -1;
    TTiffLzwDecompressProc TIFF_LZWDECOMPRESS = nullptr;
    TTiffLzwCompressProc TIFF_LZWCOMPRESS = nullptr;
    bool TIFF_ENABLEADJUSTORIENTATION = false;
    int32_t TIFF_JPEGQUALITY = 80;
    uint8_t TIFF_JPEGCOLORSPACE = 2;
    int32_t TIFF_ZIPCOMPRESSION = 1;
    int32_t TIFF_IMAGECOUNT = 0;
    int32_t TIFF_FILLORDER = 1;
    uint8_t TIFF_BYTEORDER = 1;

    // GIF
    std::string GIF_VERSION = "GIF89a";
    int32_t GIF_XPOS = 0;
    int32_t GIF_YPOS = 0;
    int32_t GIF_DELAYTIME = 0;
    bool GIF_TRANSPARENT = false;
    TBGRTriple GIF_TRANSPCOLOR = ieBlackTriple;
    bool GIF_INTERLACED = false;
    int32_t GIF_WINWIDTH = 0;
    int32_t GIF_WINHEIGHT = 0;
    TBGRTriple GIF_BACKGROUND = ieBlackTriple;
    int32_t GIF_RATIO = 0;
    std::vector<std::string> GIF_COMMENTS;
    uint8_t GIF_DISPOSALMETHOD = 2;
    TGifLzwDecompressProc GIF_LZWDECOMPRESS = nullptr;
    TGifLzwCompressProc GIF_LZWCOMPRESS = nullptr;
    int32_t GIF_IMAGECOUNT = 0;

    // JPEG and JPEG 2000
    uint8_t JPEG_COLORSPACE = 2;
    int32_t JPEG_QUALITY = 86;
    uint8_t JPEG_DCTMETHOD = 0;
    uint8_t JPEG_CROMASUBSAMPLING = 1;
    bool JPEG_OPTIMALHUFFMAN = false;
    int32_t JPEG_SMOOTH = 0;
    bool JPEG_PROGRESSIVE = false;
    uint8_t JPEG_SCALE = 1;
    int32_t JPEG_SCALE_USED = 1;
    int32_t JPEG_WARNINGTOT = 0;
    int32_t JPEG_WARNINGCODE = 0;
    bool JPEG_ENABLEADJUSTORIENTATION = false;
    bool JPEG_GETEXIFTHUMBNAIL = false;
    uint8_t J2000_COLORSPACE = 1;
    double J2000_RATE = 1.0;
    uint8_t J2000_SCALABLEBY = 0;

    // PCX, BMP, icons and cursors, PNG
    int32_t PCX_VERSION = 5;
    uint8_t PCX_COMPRESSION = 1;
    uint8_t BMP_VERSION = 1;
    uint8_t BMP_COMPRESSION = 0;
    bool BMP_HANDLETRANSPARENCY = false;
    TBGRTriple ICO_BACKGROUND = ieWhiteTriple;
    int32_t CUR_XHOTSPOT = 0;
    int32_t CUR_YHOTSPOT = 0;
    TBGRTriple CUR_BACKGROUND = ieWhiteTriple;
    bool PNG_INTERLACED = false;
    TBGRTriple PNG_BACKGROUND = ieBlackTriple;
    uint8_t PNG_FILTER = 0;
    int32_t PNG_COMPRESSION = 5;
    std::vector<std::string> PNG_TEXTKEYS;
    std::vector<std::string> PNG_TEXTVALUES;

    // Targa
    int32_t TGA_XPOS = 0;
    int32_t TGA_YPOS = 0;
    bool TGA_COMPRESSED = true;
    std::string TGA_DESCRIPTOR;
    std::string TGA_AUTHOR;
    double TGA_DATE = 0;  // days since 30 December 1899; a reset sets today
    std::string TGA_IMAGENAME;
    TBGRTriple TGA_BACKGROUND = ieBlackTriple;
    double TGA_ASPECTRATIO = 1.0;
    double TGA_GAMMA = 2.2;
    bool TGA_GRAYLEVEL = false;

    std::vector<std::string> PXM_COMMENTS;

    // Media files, PostScript, PDF
    int32_t AVI_FRAMECOUNT = 0;
    int32_t AVI_FRAMEDELAYTIME = 0;
    int32_t MEDIAFILE_FRAMECOUNT = 0;
    int32_t MEDIAFILE_FRAMEDELAYTIME = 0;
    int32_t PS_PAPERWIDTH = 595;
    int32_t PS_PAPERHEIGHT = 842;
    uint8_t PS_COMPRESSION = 1;
    std::string PS_TITLE = "No Title";
    int32_t PDF_PAPERWIDTH = 595;
    int32_t PDF_PAPERHEIGHT = 842;
    uint8_t PDF_COMPRESSION = 2;
    std::string PDF_TITLE;
    std::string PDF_AUTHOR;
    std::string PDF_SUBJECT;
    std::string PDF_KEYWORDS;
    std::string PDF_CREATOR;
    std::string PDF_PRODUCER;

    // Camera RAW, raw pixels, PSD, XMP
    bool RAW_HALFSIZE = false;
    double RAW_GAMMA = 0.6;
    double RAW_BRIGHT = 1.0;
    double RAW_REDSCALE = 1.0;
    double RAW_BLUESCALE = 1.0;
    bool RAW_QUICKINTERPOLATE = true;
    bool RAW_USEAUTOWB = false;
    bool RAW_USECAMERAWB = false;
    bool RAW_FOURCOLORRGB = false;
    std::string RAW_CAMERA;
    bool RAW_GETEXIFTHUMBNAIL = false;
    bool RAW_AUTOADJUSTCOLORS = false;
    std::string RAW_EXTRAPARAMS;
    uint8_t BMPRAW_CHANNELORDER = 0;
    uint8_t BMPRAW_PLANES = 0;
    int32_t BMPRAW_ROWALIGN = 8;
    int32_t BMPRAW_HEADERSIZE = 0;
    bool PSD_LOADLAYERS = false;
    bool PSD_REPLACELAYERS = true;
    bool PSD_HASPREMULTIPLIEDALPHA = false;
    std::string XMP_INFO;

    // Palette and icon list
    bool ISNATIVEPIXELFORMAT = false;
    // The file's palette as read; COLORMAPCOUNT() is its length.
    std::vector<TBGRTriple> COLORMAP;
    TIOIcoSize ICO_SIZES[16] = {{64, 64}};
    int32_t ICO_BITCOUNT[16] = {8};

protected:
    // Written through the linked setters of TIOParamsVals.
    int32_t fDPIX = 0;
    int32_t fDPIY = 0;
    int32_t fIMAGEINDEX = 0;
    int32_t fTIFF_IMAGEINDEX = 0;
    int32_t fDCX_IMAGEINDEX = 0;
    int32_t fGIF_IMAGEINDEX = 0;
    int32_t fICO_IMAGEINDEX = 0;
    int32_t fCUR_IMAGEINDEX = 0;
    int32_t fTIFF_ORIENTATION = 1;
};

// The EXIF and GPS fields, with the values ClearEXIF gives them.
struct TIOParamsExifFields {
    bool EXIF_HASEXIF = false;
    std::string EXIF_IMAGEDESCRIPTION;
    std::string EXIF_MAKE;
    std::string EXIF_MODEL;
    int32_t EXIF_RESOLUTIONUNIT = 0;
    std::string EXIF_SOFTWARE;
    std::string EXIF_ARTIST;
    std::string EXIF_DATETIME;
    int32_t EXIF_YCBCRPOSITIONING = 0;
    std::string EXIF_COPYRIGHT;
    double EXIF_EXPOSURETIME = 0;
    double EXIF_FNUMBER = 0;
    int32_t EXIF_EXPOSUREPROGRAM = 0;
    std::string EXIF_EXIFVERSION;
    std::string EXIF_DATETIMEORIGINAL;
    std::string EXIF_DATETIMEDIGITIZED;
    double EXIF_COMPRESSEDBITSPERPIXEL = 0;
    double EXIF_SHUTTERSPEEDVALUE = 0;
    double EXIF_APERTUREVALUE = 0;
    double EXIF_BRIGHTNESSVALUE = 0;
    double EXIF_EXPOSUREBIASVALUE = 0;
    double EXIF_MAXAPERTUREVALUE = 0;
    double EXIF_SUBJECTDISTANCE = 0;
    int32_t EXIF_METERINGMODE = 0;
    int32_t EXIF_LIGHTSOURCE = 0;
    int32_t EXIF_FLASH = 0;
    double EXIF_FOCALLENGTH = 0;
    std::string EXIF_SUBSECTIME;
    std::string EXIF_SUBSECTIMEORIGINAL;
    std::string EXIF_SUBSECTIMEDIGITIZED;
    std::string EXIF_FLASHPIXVERSION;
    int32_t EXIF_COLORSPACE = 0;
    int32_t EXIF_EXIFIMAGEWIDTH = 0;
    int32_t EXIF_EXIFIMAGEHEIGHT = 0;
    std::string EXIF_RELATEDSOUNDFILE;
    double EXIF_FOCALPLANEXRESOLUTION = 0;
    double EXIF_FOCALPLANEYRESOLUTION = 0;
    int32_t EXIF_FOCALPLANERESOLUTIONUNIT = 0;
    double EXIF_EXPOSUREINDEX = 0;
    int32_t EXIF_SENSINGMETHOD = 0;
    int32_t EXIF_FILESOURCE = 0;
    int32_t EXIF_SCENETYPE = 0;
    std::string EXIF_USERCOMMENT;
    std::string EXIF_USERCOMMENTCODE;
    int32_t EXIF_XPRATING = -1;
    std::string EXIF_XPTITLE;
    std::string EXIF_XPCOMMENT;
    std::string EXIF_XPAUTHOR;
    std::string EXIF_XPKEYWORDS;
    std::string EXIF_XPSUBJECT;
    int32_t EXIF_EXPOSUREMODE = -1;
    int32_t EXIF_WHITEBALANCE = -1;
    double EXIF_DIGITALZOOMRATIO = -1.0;
    int32_t EXIF_FOCALLENGTHIN35MMFILM = -1;
    int32_t EXIF_SCENECAPTURETYPE = -1;
    int32_t EXIF_GAINCONTROL = -1;
    int32_t EXIF_CONTRAST = -1;
    int32_t EXIF_SATURATION = -1;
    int32_t EXIF_SHARPNESS = -1;
    int32_t EXIF_SUBJECTDISTANCERANGE = -1;
    std::string EXIF_IMAGEUNIQUEID;

    // GPS
    std::string EXIF_GPSVERSIONID;
    std::string EXIF_GPSLATITUDEREF;
    double EXIF_GPSLATITUDEDEGREES = 0;
    double EXIF_GPSLATITUDEMINUTES = 0;
    double EXIF_GPSLATITUDESECONDS = 0;
    std::string EXIF_GPSLONGITUDEREF;
    double EXIF_GPSLONGITUDEDEGREES = 0;
    double EXIF_GPSLONGITUDEMINUTES = 0;
    double EXIF_GPSLONGITUDESECONDS = 0;
    std::string EXIF_GPSALTITUDEREF;
    double EXIF_GPSALTITUDE = 0;
    double EXIF_GPSTIMESTAMPHOUR = 0;
    double EXIF_GPSTIMESTAMPMINUTE = 0;
    double EXIF_GPSTIMESTAMPSECOND = 0;
    std::string EXIF_GPSSATELLITES;
    std::string EXIF_GPSSTATUS;
    std::string EXIF_GPSMEASUREMODE;
    double EXIF_GPSDOP = 0;
    std::string EXIF_GPSSPEEDREF;
    double EXIF_GPSSPEED = 0;
    std::string EXIF_GPSTRACKREF;
    double EXIF_GPSTRACK = 0;
    std::string EXIF_GPSIMGDIRECTIONREF;
    double EXIF_GPSIMGDIRECTION = 0;
    std::string EXIF_GPSMAPDATUM;
    std::string EXIF_GPSDESTLATITUDEREF;
    double EXIF_GPSDESTLATITUDEDEGREES = 0;
    double EXIF_GPSDESTLATITUDEMINUTES = 0;
    double EXIF_GPSDESTLATITUDESECONDS = 0;
    std::string EXIF_GPSDESTLONGITUDEREF;
    double EXIF_GPSDESTLONGITUDEDEGREES = 0;
    double EXIF_GPSDESTLONGITUDEMINUTES = 0;
    double EXIF_GPSDESTLONGITUDESECONDS = 0;
    std::string EXIF_GPSDESTBEARINGREF;
    double EXIF_GPSDESTBEARING = 0;
    std::string EXIF_GPSDESTDISTANCEREF;
    double EXIF_GPSDESTDISTANCE = 0;
    std::string EXIF_GPSDATESTAMP;

protected:
    int32_t fEXIF_ORIENTATION = 0;
    double fEXIF_XRESOLUTION = 0;
    double fEXIF_YRESOLUTION = 0;
    double fEXIF_WHITEPOINT[2] = {};
    double fEXIF_PRIMARYCHROMATICITIES[6] = {};
    double fEXIF_YCBCRCOEFFICIENTS[3] = {};
    double fEXIF_REFERENCEBLACKWHITE[6] = {};
    int32_t fEXIF_ISOSPEEDRATINGS[2] = {};
};

class TIOParamsVals : public TObject, public TIOParamsFields, public TIOParamsExifFields {
public:
    // owner: the component that owns the record, or nil for a short-lived record.
    explicit TIOParamsVals(TIOParamsOwner* owner = nullptr);
    ~TIOParamsVals() override;
    TIOParamsVals(const TIOParamsVals&) = delete;
    TIOParamsVals& operator=(const TIOParamsVals&) = delete;

    TIOParamsOwner* Owner() const { return fOwner; }

    // Whether the loads through this record apply the file's colour profile: -1 follows the
    // process-wide ApplyICCOnLoad, 0 and 1 decide for this record alone, so that threads
    // loading at once need not share one switch. Resets keep it.
    int8_t ApplyICC = -1;

    // Gives every field its reset value (encoding options, sizes and resolution included).
    void SetDefaultParams();
    // Empties what a reader fills, before every load: metadata, comments, texts, the input
    // profile. Encoding options, sizes and resolution stay.
    void ResetInfo();
    // Clears the EXIF and GPS fields and the thumbnail, empties the maker note and removes
    // the first EXIF block from the JPEG markers.
    void ClearEXIF();

    // Copies every field of the source except the owner, ISNATIVEPIXELFORMAT, the JPEG
    // warnings and the media-file frame values; owned objects are copied into this record's
    // own objects, and an object the source lacks is freed here.
    void Assign(const TIOParamsVals& source);
    // Copies only the encoding options.
    void AssignCompressionParams(const TIOParamsVals& source);

    // Linked fields.
    int32_t DPIX() const { return fDPIX; }
    int32_t DPIY() const { return fDPIY; }
    double EXIF_XRESOLUTION() const { return fEXIF_XRESOLUTION; }
    double EXIF_YRESOLUTION() const { return fEXIF_YRESOLUTION; }
    int32_t TIFF_ORIENTATION() const { return fTIFF_ORIENTATION; }
    int32_t EXIF_ORIENTATION() const { return fEXIF_ORIENTATION; }
    int32_t IMAGEINDEX() const { return fIMAGEINDEX; }
    int32_t TIFF_IMAGEINDEX() const { return fTIFF_IMAGEINDEX; }
    int32_t DCX_IMAGEINDEX() const { return fDCX_IMAGEINDEX; }
    int32_t GIF_IMAGEINDEX() const { return fGIF_IMAGEINDEX; }
    int32_t ICO_IMAGEINDEX() const { return fICO_IMAGEINDEX; }
    int32_t CUR_IMAGEINDEX() const { return fCUR_IMAGEINDEX; }
    int32_t COLORMAPCOUNT() const { return static_cast<int32_t>(COLORMAP.size()); }

    // DPIX and EXIF_XRESOLUTION; an attached view of the owner is told.
    void SetDpiX(int32_t value);
    void SetDpiY(int32_t value);
    void SetDpi(int32_t value);
    // DPIX becomes the value cut toward zero, EXIF_XRESOLUTION keeps its fraction.
    void SetEXIF_XResolution(double value);
    void SetEXIF_YResolution(double value);
    // Every page index of every format.
    void SetImageIndex(int32_t value);
    // IMAGECOUNT, TIFF_IMAGECOUNT, AVI_FRAMECOUNT, GIF_IMAGECOUNT and MEDIAFILE_FRAMECOUNT.
    void SetImageCount(int32_t value);
    // ENABLEADJUSTORIENTATION and the TIFF and JPEG switches.
    void SetEnableAdjustOrientation(bool value);
    // GETTHUMBNAIL and the JPEG and RAW switches.
    void SetGetThumbnail(bool value);
    // GETTHUMBNAIL and JPEG_GETEXIFTHUMBNAIL.
    void SetJPEG_GetExifThumbnail(bool value);
    void SetRAW_GetExifThumbnail(bool value);
    // TIFF_ORIENTATION and EXIF_ORIENTATION, from either side.
    void SetTIFF_Orientation(int32_t value);
    void SetEXIF_Orientation(int32_t value);

    // Indexed EXIF values. An index outside the range reads 0 and is not stored.
    void SetEXIF_ISOSpeedRatings(int32_t index, int32_t value);
    int32_t GetEXIF_ISOSpeedRatings(int32_t index) const;
    void SetEXIF_WhitePoint(int32_t index, double value);           // 0..1
    double GetEXIF_WhitePoint(int32_t index) const;
    void SetEXIF_PrimaryChromaticities(int32_t index, double value);  // 0..5
    double GetEXIF_PrimaryChromaticities(int32_t index) const;
    void SetEXIF_YCbCrCoefficients(int32_t index, double value);    // 0..2
    double GetEXIF_YCbCrCoefficients(int32_t index) const;
    void SetEXIF_ReferenceBlackWhite(int32_t index, double value);  // 0..5
    double GetEXIF_ReferenceBlackWhite(int32_t index) const;

    // Objects created on first use.
    TIEICC* GetInputICCProfile();
    TIEICC* GetDefaultInputICCProfile();
    // Loaded with the sRGB profile when created.
    TIEICC* GetOutputICCProfile();
    TIEImagingAnnot* GetImagingAnnot();
    // The same objects without creating them: nil while absent.
    TIEICC* INPUTICCPROFILE() const { return fINPUTICCPROFILE.get(); }
    TIEICC* OUTPUTICCPROFILE() const { return fOUTPUTICCPROFILE.get(); }
    TIEICC* DEFAULTINPUTICCPROFILE() const { return fDEFAULTINPUTICCPROFILE.get(); }
    TIEImagingAnnot* IMAGINGANNOT() const { return fIMAGINGANNOT.get(); }
    // Frees the input and output profiles, so that a save embeds and applies none.
    void FreeICCProfiles();

    // By name, as text. Names ignore letter case and control characters; an unknown name
    // reads "INVALID PROPERTY" and is ignored when set, as is a read-only one. Reals are
    // written and read with "." whatever the locale (a "," is accepted too).
    std::string GetPropertyByName(const std::string& name);
    void SetPropertyByName(const std::string& name, const std::string& value);
    // A description of the picture's format, for example "JPEG Bitmap (JPG) YCbCr".
    std::string GetFileTypeStr() const;

    // EXIF_THUMBNAIL becomes the owner's current picture at 160 pixels wide, the height in
    // proportion (triangle filter). Nothing happens without an owner or its picture.
    void RebuildEXIFThumbnail();

    // Owned metadata containers.
    TIEMarkerList JPEG_MARKERS;
    TIEIPTCInfoList IPTC_INFO;
    TIEDICOMTags DICOM_TAGS;
    TIETagsHandler EXIF_MAKERNOTE;
    std::unique_ptr<TIEBitmap> EXIF_THUMBNAIL;

private:
    TIOParamsOwner* fOwner = nullptr;
    std::unique_ptr<TIEImagingAnnot> fIMAGINGANNOT;
    std::unique_ptr<TIEICC> fINPUTICCPROFILE;
    std::unique_ptr<TIEICC> fOUTPUTICCPROFILE;
    std::unique_ptr<TIEICC> fDEFAULTINPUTICCPROFILE;
};

// Today's date as a day count from 30 December 1899 (time of day 0).
double IETodayDate();
