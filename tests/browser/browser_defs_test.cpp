// The browser's caption settings: the default lines and the count of every set.
#include <gtest/gtest.h>

#include "browser/browser_defs.h"

TEST(BrowserDefs, CaptionLinesCountTheMembersOfTheSet) {
    EXPECT_EQ(kDefaultCaptionSettings, 3);
    EXPECT_EQ(CountCaptionLines(0), 0);
    EXPECT_EQ(CountCaptionLines(kDefaultCaptionSettings), 2);
    EXPECT_EQ(CountCaptionLines(cap_ShowDimensions | cap_ShowEXIF_XPComment), 2);
    EXPECT_EQ(CountCaptionLines(0xFF), 8);
}
