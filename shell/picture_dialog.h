// What the main window asks of a dialog that is handed the picture to work on, such as the
// print dialog: the dialog shows the picture and does the rest itself.
#pragma once

class TBitmap;

class TPictureDialog {
public:
    virtual ~TPictureDialog() = default;
    // The dialog keeps its own copy; picture may change after the call.
    virtual void ShowPicture(const TBitmap& picture) = 0;
};
