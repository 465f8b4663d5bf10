/*
 * Copies the program's current gradient settings into a paint-settings record and, in texture mode
 * alone, prepares the texture bitmap that the record then points to.
 */
#include "editing/window/paint_mode_state.h"

#include <filesystem>

#include "commands/filter_pipeline.h"
#include "editing/brush_masks.h"
#include "editing/current_gradient.h"
#include "editing/paint_modes.h"
#include "editing/retouch_mixers.h"
#include "editing/texture_state.h"
#include "platform/debug_log.h"
#include "platform/ui.h"
#include "platform/vcl_bitmap.h"
#include "shell/services/app_paths.h"

void AddTextureAndGradient(TPaintModeSettings& paint, TBitmap& texture) {
    paint.TextureBlendMode = TextureBlendMode;
    paint.GradientBlendMode = GradientBlendMode;
    paint.GradientRamp = GradientRamp;
    paint.Gradient = CurrentGradient;
    paint.GradientType = GradientType;
    paint.GradientAngle = GradientAngle;
    paint.GradientCenter = GradientCenter;
    // Cleared before the tests below, so that another mode, a missing file or a failed load leaves
    // null and not a pointer kept from an earlier call.
    paint.Texture = nullptr;
    if (paint.PaintMode != kPaintTexture) return;
    std::error_code error;
    // The error_code overload makes a path that cannot be examined count as no file, instead of
    // throwing outside the try.
    if (ActualTextureFile.empty() || !std::filesystem::is_regular_file(ActualTextureFile, error)) return;
    try {
        PrepareTextureBitmap(texture, ActualTextureFile, TextureInverted, TextureColored);
    } catch (const std::exception& e) {
        WriteDebugLog(std::string("Texture not loaded: ") + e.what());
        return;
    }
    if (!texture.Empty()) paint.Texture = &texture;
}

void ReportMissingTexture() { MessageDlg(kNoTextureMessage, mtInformation, {mbOK}); }
