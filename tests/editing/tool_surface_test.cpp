/*
 * Checks the rules behind the menus, captions, history slider and zoom by comparing each
 * function's result with worked values, several of them at a limit.
 */
#include "editing/tool_surface.h"

#include <gtest/gtest.h>

namespace {

TEST(ToolSurface, MainMenuSwitchesAllButTheFirstAndTheLastTwo) {
    using Range = std::optional<std::pair<int32_t, int32_t>>;
    // Positions count from 0 and both ends are included: 16 items give 1 to 13, leaving out 0, 14
    // and 15.
    EXPECT_EQ(MainMenuSwitchRange(16), (Range{{1, 13}}));
    EXPECT_EQ(MainMenuSwitchRange(4), (Range{{1, 1}}));
    for (int32_t shortMenu : {0, 1, 2, 3}) EXPECT_EQ(MainMenuSwitchRange(shortMenu), std::nullopt) << shortMenu;
}

TEST(ToolSurface, CaptionsShowTheSettingClosedBeforeTheDots) {
    EXPECT_EQ(AutoCropToleranceCaption(12), "Auto Crop Tolerance (12)..");
    EXPECT_EQ(UndoBufferCaption(60), "Undo Buffer (60)..");
}

TEST(ToolSurface, ASmallerUndoBufferLowersTheHistorySliderAndALargerOneLeavesIt) {
    // The slider's maximum is one below the buffer, so 20 gives 19, while 60 does not raise it.
    EXPECT_EQ(LoweredHistoryMaximum(59, 20), 19);
    EXPECT_EQ(LoweredHistoryMaximum(19, 60), 19);
}

TEST(ToolSurface, CanvasMenuZoomStaysWithinTheLimits) {
    EXPECT_DOUBLE_EQ(CanvasMenuZoom(1.5, 2, 0.05, 20), 3.0);
    EXPECT_DOUBLE_EQ(CanvasMenuZoom(16, 2, 0.05, 20), 20.0);
    EXPECT_DOUBLE_EQ(CanvasMenuZoom(20, 2, 0.05, 20), 20.0);
    EXPECT_DOUBLE_EQ(CanvasMenuZoom(0.06, 0.5, 0.05, 20), 0.05);
    EXPECT_DOUBLE_EQ(CanvasMenuZoom(4, 1, 0.05, 20), 4.0);
}

}  // namespace
