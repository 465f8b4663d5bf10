// A thumb's buffer as a Qt image, for lists that show thumbnails as icons.
#pragma once

#include <QImage>

class TIEBitmap;

// An RGB copy of an ie24RGB buffer; a null image for an empty one.
QImage ThumbBufferImage(TIEBitmap& buffer);
