// The text renderer of the pixel library, which the composition and the flattener call,
// answers "not available" until its own code is built.
#include <gtest/gtest.h>

#include "effects/mypix.h"
#include "platform/exception.h"
#include "platform/vcl_bitmap.h"

TEST(Services, PixelLibraryAnswersNotAvailable) {
    Tmypix pix;
    TBitmap a;
    EXPECT_THROW(pix.RenderText(a, 0, true, "Text", "Sans", {fsBold}, clBlack, 0, 0, 12, 0, 0, 0, 0, 0.5),
                 ENotAvailable);
}
