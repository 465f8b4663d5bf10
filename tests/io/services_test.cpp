// The services of the shell and the pixel library that the picture loader and saver call
// answer "not available" until their own code is built.
#include <gtest/gtest.h>

#include "effects/mypix.h"
#include "platform/exception.h"
#include "platform/vcl_bitmap.h"
#include "shell/app_paths.h"
#include "shell/utility_routines.h"

TEST(Services, ShellRoutinesAnswerNotAvailable) {
    EXPECT_THROW(IsRawExt(".NEF"), ENotAvailable);
    EXPECT_THROW(LastChars("picture.tga", 4), ENotAvailable);
    EXPECT_EQ(IniFile, nullptr);
}

TEST(Services, PixelLibraryAnswersNotAvailable) {
    Tmypix pix;
    TBitmap a;
    EXPECT_THROW(pix.ReduceToPaletteBits(a, 8), ENotAvailable);
    EXPECT_THROW(pix.RenderText(a, 0, true, "Text", "Sans", {fsBold}, clBlack, 0, 0, 12, 0, 0, 0, 0, 0.5),
                 ENotAvailable);
}
