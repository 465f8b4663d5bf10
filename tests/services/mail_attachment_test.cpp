// The name and format a mailed picture goes out with.
#include <gtest/gtest.h>

#include "shell/services/mail_attachment.h"

namespace {

TEST(MailAttachment, KeepsTheExtensionsTheMailKeepsAndMailsTheRestAsBitmaps) {
    struct TCase {
        const char* current;
        const char* name;
        int bits;
    };
    const TCase cases[] = {
        {"/photos/photo.TIF", "photo.TIF", 8},  {"/photos/photo.psd", "photo.bmp", 8},
        {"newimage", "newimage.bmp", 8},        {"ImportedBMP.bmp", "ImportedBMP.bmp", 8},
        {"/a/b/c.png", "c.png", 24},            {"/a/b/c.PNG", "c.PNG", 24},
        {"d.jpeg", "d.jpeg", 8},                {"d.JPG", "d.JPG", 8},
        {"e.gif", "e.gif", 8},                  {"f.Tiff", "f.Tiff", 8},
        // No PCX writer: a PCX picture goes out as a bitmap rather than as a file never written.
        {"/x/scan.pcx", "scan.bmp", 8},         {"/x/raw.nef", "raw.bmp", 8},
        {"/x.y/noext", "noext.bmp", 8},         {"/x/.png", "newimage.png", 24},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(MailAttachmentName(c.current), c.name) << c.current;
        EXPECT_EQ(MailBitDepth(MailAttachmentName(c.current)), c.bits) << c.current;
    }
    EXPECT_STREQ(MailFileExtensions[0], ".bmp");
    EXPECT_STREQ(MailFileExtensions[7], ".tiff");
}

}  // namespace
