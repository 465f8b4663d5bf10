// The page layout the image library's print dialog works with. The component keeps one for
// that dialog and frees it; nothing of its own reads it.
#pragma once

struct TIOPrintPreviewParams {
    // Margins of the page, in inches.
    double MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0;
    // The printed picture's size in inches (0: as the dialog's size choice decides).
    double Width = 0, Height = 0;
    double Gamma = 1;
};
