// The name a picture is mailed under: the name of its file with an extension the mail keeps
// and the saver can write, so the attachment is written in the format its name says.
#pragma once

#include <array>
#include <string>

// The extensions a mailed picture keeps, in the order they are tried (any letter case).
extern const std::array<const char*, 8> MailFileExtensions;

// The attachment's file name, without a folder, for the picture of currentFileName: its name
// part with its own extension when that is one of MailFileExtensions and can be written,
// else ".bmp". Pictures without a file name ("newimage") are mailed as bitmaps too.
std::string MailAttachmentName(const std::string& currentFileName);

// The bits per pixel the mailed picture is written with: 24 for PNG (a palette would lose
// colours), 8 for the palette formats' reduction otherwise.
int MailBitDepth(const std::string& attachmentName);
