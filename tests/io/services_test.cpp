// The text renderer of the pixel library, which the composition and the flattener call,
// needs the fonts of a graphical application object: a program without one (a batch run,
// this test) gets a clear "not available" and the picture stays as it was.
#include <gtest/gtest.h>

#include "effects/mypix.h"
#include "platform/exception.h"
#include "platform/vcl_bitmap.h"

TEST(Services, TextWithoutAGraphicalApplicationIsNotAvailable) {
    Tmypix pix;
    TBitmap a;
    a.SetPixelFormat(pf24bit);
    a.SetSize(4, 3);
    EXPECT_THROW(pix.RenderText(a, 0, true, "Text", "Sans", {fsBold}, clBlack, 0, 0, 12, 0, 0, 0, 0, 0.5),
                 ENotAvailable);
    EXPECT_EQ(a.Width(), 4);
    EXPECT_EQ(a.ScanLine(2)[11], 255);
}
