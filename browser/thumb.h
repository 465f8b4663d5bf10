// One picture file in the thumbnail browser: the file's facts, the picture's size and EXIF
// texts, and the thumbnail picture (the buffer) of at most BufferSize pixels a side, laid
// out and drawn as one item of the browser's grid. TThumbEx adds the captions, check box,
// rotation and info buttons, the states the browser keeps lists of, and the cache record.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/browser_defs.h"
#include "imaging/resample.h"
#include "platform/colors.h"
#include "platform/geometry.h"
#include "platform/number_text.h"

class QFont;
class QImage;
class QPainter;
class TIEBitmap;
class TImvoraIO;

struct TThumbSize {
    int32_t Width = 0, Height = 0;
    bool operator==(const TThumbSize&) const = default;
};

class TThumb {
public:
    TThumb();
    virtual ~TThumb();
    TThumb(const TThumb&) = delete;
    TThumb& operator=(const TThumb&) = delete;

    bool Loaded = false;
    TResampleFilter ResampleFilter = rfNearest;
    TResampleFilter DisplayFilter = rfNearest;
    std::unique_ptr<TIEBitmap> Buffer;
    std::string FilePath, FileExt, FileName, ShortName;
    TDateTime FileDate = 0;
    TDateTime ExifDate = -1;
    std::string XPTitle, XPAuthor, XPComment;
    int64_t FileSize = 0;
    int32_t PictureWidth = 0, PictureHeight = 0, PictureDpi = 150;
    int32_t ThumbSize = 100, BufferSize = 100;
    TColor BackColor = clWhite;
    TColor FrameColor = RGB(0, 128, 255);
    TColor SelectedFrameColor = RGB(255, 127, 0);
    int32_t FrameSize = 10;
    int32_t BufferWidth = 100, BufferHeight = 100;
    int32_t DisplayWidth = 100, DisplayHeight = 100;
    int32_t ItemWidth = 120, ItemHeight = 120;
    bool Selected = false;
    std::string IDString;
    // The EXIF orientation the last load turned the buffer by (0 when none); read once by
    // TThumbEx's load and set back to 0.
    int32_t Tag = 0;
    // The EXIF orientation the buffer has been turned upright by (0 when none): the buffer
    // always shows the picture as it looks, and the stored picture is its inverse.
    int32_t Orientation = 0;

    // Copies the thumb's file, picture and layout facts; not Loaded, Selected or Tag.
    virtual void Assign(const TThumb& source);
    void Clear();
    void SetFileName(const std::string& name);
    void ChangeThumbSize(int32_t value);
    void ChangeBufferSize(int32_t value);
    void ChangeFrameSize(int32_t value);
    virtual void UpdateLayout();
    // Produces the buffer from the file: its EXIF thumbnail when that fits the picture,
    // else a reduced decode. A read error reaches the caller; the buffer keeps what it had.
    virtual void LoadFromFile(const std::string& fileName);
    void RefreshFileInfo(const std::string& fileName);
    // Name parts, time, size and cache key of an existing file; false (nothing changed) when
    // there is no such file.
    bool ReadFileFacts(const std::string& fileName);
    virtual void AssignBitmap(TIEBitmap* bitmap);
    virtual void AssignPictureBitmap(TIEBitmap* bitmap);
    void ResampleToBuffer(bool resample);
    TThumbSize BufferSizeFor(int32_t width, int32_t height) const;
    static TDateTime GetExifDate(TImvoraIO& io);
    virtual void DrawTo(QPainter& canvas, int32_t x, int32_t y);

protected:
    void LoadBuffer(TImvoraIO& io, bool getThumbnail);
};

// The images the browser owns and its thumbs draw.
struct TThumbImages {
    const QImage* Checked = nullptr;
    const QImage* Unchecked = nullptr;
    const QImage* Info = nullptr;
    const QImage* Rotate = nullptr;
};

// Option flags of a TThumbEx.
enum TThumbOption : uint8_t { thoCaptions = 1, thoCheckBox = 2, thoRotateButtons = 4, thoInfoButton = 8 };

// What a point of an item hits.
enum TThumbHit : int32_t {
    hitNone = 0, hitPicture = 1, hitCheckBox = 2, hitMarkRight = 3, hitClearMark = 4, hitMarkLeft = 5,
    hitInfo = 6, hitCaption = 7
};

class TThumbEx : public TThumb {
public:
    TThumbEx();
    ~TThumbEx() override;

    TPoint ClickPoint{-1, -1};
    TRect InfoRect{0, 0, 13, 13};
    TRect CheckRect{0, 0, 13, 13};
    TRect RightRotateRect, LeftRotateRect, CellRect, PictureArea, PictureRect, CaptionRect, ItemRect;
    const QImage* CheckedImage = nullptr;
    const QImage* UncheckedImage = nullptr;
    const QImage* InfoImage = nullptr;
    const QImage* RotateImage = nullptr;
    bool Checked = true;
    // 0 a quarter turn clockwise is pending (left button lit), 1 none, 2 a quarter turn
    // counter-clockwise (right button lit).
    uint8_t RotationMark = 1;
    uint8_t Options = 0;
    std::vector<std::string> CaptionLines;
    const QFont* CaptionFont = nullptr;
    TColor CaptionFontColor = clBlack;
    int32_t CaptionHeight = 0;
    TPVCaptionSettings CaptionSettings = kDefaultCaptionSettings;
    int32_t ButtonHeight = 0, ButtonWidth = 16;
    bool InFilter = true;
    std::function<void(TThumbEx*)> OnInFilterChange, OnSelectedChange, OnCheckedChange, OnMarkChange;
    std::function<void(TThumbEx*, QPainter&, const TRect&)> OnDrawPicture, OnDrawFrame, OnDrawCaption;

    // From a TThumbEx everything, states without notification; from a TThumb its part.
    void Assign(const TThumb& source) override;
    void SetOptions(uint8_t flags);
    void SetCaptionFont(const QFont* font);
    void SetImages(const TThumbImages& images);
    void SetCaptionSettings(TPVCaptionSettings settings);
    void SetInFilter(bool value);
    void SetSelected(bool value);
    void SetChecked(bool value);
    void SetRotationMark(uint8_t value);
    void UpdateLayout() override;
    void LoadFromFile(const std::string& fileName) override;
    // After the buffer came from the cache (upright): the file's orientation for the marks,
    // and with refreshInfo its picture facts and EXIF texts read anew.
    void TakeOrientationOf(const std::string& fileName, bool refreshInfo);
    void BuildCaptions();
    void FitPicture(int32_t width, int32_t height);
    int32_t HitTest(bool rightButton, int32_t x, int32_t y) const;
    void Draw(QPainter& canvas, int32_t x, int32_t y, bool fast);
    bool IsBufferAspectOk() const;
    // The picture as Draw shows it for the current mark: the buffer, or for a pending turn
    // the stored picture turned as carrying out the mark will leave the file.
    void MarkedPicture(TIEBitmap& picture) const;

    // Shortens text until it fits width - 4 pixels of the font, keeping its extension after
    // "..".
    static std::string FitCaption(const std::string& text, const QFont& font, int32_t width);

private:
    void MarkFromTag();
};
