// Puts the TIFF family's routines into the codec table: the reader, the page counter and the
// content tests, the TIFF LZW coders and the CCITT code-table set-up. Run once at program
// start, before the image library starts.
#pragma once

void RegisterTiffCodec();
