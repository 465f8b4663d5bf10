// A text watermark: one or more lines drawn into a picture, semi-transparent, optionally with
// a drop shadow, at one of nine anchors inside margins, the font shrunk until the block fits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/vcl_canvas.h"

class TBitmap;
enum class TWatermarkStyle : uint8_t;

enum TWatermarkAlign : uint8_t {
    wanone, waCenterLeft, waBottomLeft, waTopLeft, waCenter, waBottomCenter, waTopCenter,
    waCenterRight, waBottomRight, waTopRight
};
enum TWatermarkBlendMode : uint8_t { wbwater, wbwatercolor, wbcolor, wbinvert, wbflexible };
enum TWatermarkShadowMode : uint8_t {
    wsnone, wstopleft, wsleft, wsbottomleft, wsbottom, wsbottomright, wsright, wstopright, wstop
};

// How the watermark measures and draws its text. The default measures with the picture's
// canvas and draws through the adjustment engine; tests give fixed glyph sizes.
class TWatermarkPainter {
public:
    virtual ~TWatermarkPainter() = default;
    virtual int32_t TextWidth(TBitmap& bitmap, const TFont& font, const std::string& text);
    virtual int32_t TextHeight(TBitmap& bitmap, const TFont& font, const std::string& text);
    // One line at position, mixed in by style at transparency percent (100: the picture stays).
    virtual void DrawLine(TBitmap& bitmap, const TPoint& position, const std::string& text, const TFont& font,
                          TWatermarkStyle style, int32_t transparency);
};

class TWatermark {
public:
    TWatermark();

    TWatermarkAlign Alignedto() const { return fAlignedto; }
    void SetAlignedto(TWatermarkAlign v) { fAlignedto = v; }
    int32_t Absolutex() const { return fAbsolutex; }
    void SetAbsolutex(int32_t v) { fAbsolutex = v; }
    int32_t Absolutey() const { return fAbsolutey; }
    void SetAbsolutey(int32_t v) { fAbsolutey = v; }
    bool Autoscale() const { return fAutoscale; }
    void SetAutoscale(bool v) { fAutoscale = v; }
    TWatermarkBlendMode BlendMode() const { return fBlendMode; }
    void SetBlendMode(TWatermarkBlendMode v) { fBlendMode = v; }
    uint32_t Defaultscalewidth() const { return fDefaultscalewidth; }
    void SetDefaultscalewidth(uint32_t v) { fDefaultscalewidth = v; }
    uint32_t Defaultscaleheight() const { return fDefaultscaleheight; }
    void SetDefaultscaleheight(uint32_t v) { fDefaultscaleheight = v; }
    int32_t Interlinepercent() const { return fInterlinepercent; }
    void SetInterlinepercent(int32_t v) { fInterlinepercent = v; }
    int32_t YMargin() const { return fYMargin; }
    void SetYMargin(int32_t v) { fYMargin = v; }
    int32_t XMargin() const { return fXMargin; }
    void SetXMargin(int32_t v) { fXMargin = v; }
    int32_t YMarginPercent() const { return fYMarginPercent; }
    void SetYMarginPercent(int32_t v) { fYMarginPercent = v; }
    int32_t XMarginPercent() const { return fXMarginPercent; }
    void SetXMarginPercent(int32_t v) { fXMarginPercent = v; }
    uint32_t MaxTotalHeightPercent() const { return fMaxTotalHeightPercent; }
    void SetMaxTotalHeightPercent(uint32_t v) { fMaxTotalHeightPercent = v; }
    uint32_t MaxTotalWidthPercent() const { return fMaxTotalWidthPercent; }
    void SetMaxTotalWidthPercent(uint32_t v) { fMaxTotalWidthPercent = v; }
    uint32_t NumberofPasses() const { return fNumberofPasses; }
    void SetNumberofPasses(uint32_t v) { fNumberofPasses = v == 0 ? 1 : v; }
    TWatermarkShadowMode Shadowmode() const { return fShadowmode; }
    void SetShadowmode(TWatermarkShadowMode v) { fShadowmode = v; }
    uint32_t ShadowPercent() const { return fShadowPercent; }
    void SetShadowPercent(uint32_t v) { fShadowPercent = v; }
    int32_t Spacing() const { return fSpacing; }
    void SetSpacing(int32_t v) { fSpacing = v; }
    uint32_t Transparence() const { return fTransparence; }
    void SetTransparence(uint32_t v) { fTransparence = v; }
    const TFont& WatermarkFont() const { return fWatermarkFont; }
    TFont& WatermarkFont() { return fWatermarkFont; }
    void SetWatermarkFont(const TFont& font) { fWatermarkFont = font; }
    const std::vector<std::string>& WatermarkLines() const { return fWatermarkLines; }
    std::vector<std::string>& WatermarkLines() { return fWatermarkLines; }
    void SetWatermarkLines(const std::vector<std::string>& lines) { fWatermarkLines = lines; }

    TBitmap* Bitmap = nullptr;  // not owned; set before Render
    int32_t FittedFontSize = 8;  // the size the last layout found; 0 when none fitted
    // Borrowed; nullptr uses the picture's canvas and the adjustment engine.
    TWatermarkPainter* Painter = nullptr;

    // Draws the lines onto Bitmap; nothing without a bitmap or without lines, and nothing
    // when no font size lets the block fit.
    void Render();

    // The steps of Render, open for tests.
    int32_t XMarginPixels() const;
    int32_t YMarginPixels() const;
    // The signed shadow offsets of Shadowmode for font.
    TPoint ShadowOffsets(const TFont& font);
    // Fits the font and places the block: the block's top-left corner. Sets FittedFontSize.
    TPoint Layout(int32_t xm, int32_t ym);

private:
    TWatermarkPainter& Paint();

    TWatermarkAlign fAlignedto = wanone;
    int32_t fAbsolutex = 0;
    int32_t fAbsolutey = 0;
    bool fAutoscale = false;
    TWatermarkBlendMode fBlendMode = wbwater;
    uint32_t fDefaultscalewidth = 800;
    uint32_t fDefaultscaleheight = 600;
    int32_t fInterlinepercent = 0;
    int32_t fYMargin = 0;
    int32_t fXMargin = 0;
    int32_t fYMarginPercent = 0;
    int32_t fXMarginPercent = 0;
    uint32_t fMaxTotalHeightPercent = 50;
    uint32_t fMaxTotalWidthPercent = 90;
    uint32_t fNumberofPasses = 1;
    TWatermarkShadowMode fShadowmode = wsnone;
    uint32_t fShadowPercent = 15;
    int32_t fSpacing = 0;
    uint32_t fTransparence = 0;
    TFont fWatermarkFont;
    std::vector<std::string> fWatermarkLines;
    TWatermarkPainter fDefaultPainter;
};
