// "Add Watermark"'s component set up from the command's fourteen entries (line 1, line 2,
// colour, font name, transparence, font size, bold, italic, underline, strike-out, autosize,
// shadow, anchor, margin percent), step by step in a fixed order, then drawn. A template so
// that the order of the steps can be watched on a recording stand-in of the component.
#pragma once

#include <algorithm>
#include <string>

#include "batch/batch_commands.h"
#include "batch/watermark.h"
#include "platform/arith.h"
#include "platform/vcl_canvas.h"

template <class Mark>
void SetUpAndRenderBatchWatermark(Mark& mark, const TBatchparamArray& p, TBitmap& picture) {
    mark.SetXMargin(4);
    mark.SetYMargin(4);
    mark.SetAlignedto(waBottomCenter);
    mark.SetBlendMode(wbwatercolor);
    mark.SetShadowPercent(7);
    mark.WatermarkLines().clear();
    mark.WatermarkLines().push_back(BatchParamString(p, 0));
    mark.WatermarkLines().push_back(BatchParamString(p, 1));
    TFont& font = mark.WatermarkFont();
    font.Color = static_cast<TColor>(BatchParamInt(p, 2));
    font.Name = BatchParamString(p, 3);
    mark.SetTransparence(static_cast<uint32_t>(std::clamp(BatchParamInt(p, 4), 0, 100)));
    font.SetSize(BatchParamInt(p, 5, 8));
    const TFontStyle styles[] = {fsBold, fsItalic, fsUnderline, fsStrikeOut};
    for (size_t i = 0; i < 4; ++i)
        if (BatchParamInt(p, 6 + i) != 0) font.Style = font.Style + TFontStyles{styles[i]};
    mark.SetAutoscale(BatchParamInt(p, 10) != 0);
    mark.SetShadowmode(BatchParamInt(p, 11) != 0 ? wsbottomright : wsnone);
    // An anchor outside the nine keeps the bottom centre.
    const int32_t anchor = BatchParamInt(p, 12, waBottomCenter);
    if (anchor >= wanone && anchor <= waTopRight) mark.SetAlignedto(static_cast<TWatermarkAlign>(anchor));
    const int32_t margin = Round(BatchParamFloat(p, 13, 1));
    mark.SetYMarginPercent(margin);
    mark.SetXMarginPercent(margin);
    mark.Bitmap = &picture;
    mark.SetNumberofPasses(1);
    mark.Render();
}
