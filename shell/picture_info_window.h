// The "Picture Info" window for one picture file: its name, folder, size in bytes, picture
// size and resolution, and the file's date. The editor's "File Information" opens it for the
// current picture's file until the thumbnail browser brings its own richer window.
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>

class QLineEdit;
class QLabel;

// What the window shows of a file, read without decoding its pixels.
struct TPictureFileInfo {
    std::string Name;
    std::string Folder;
    int64_t ByteSize = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t DpiX = 0;
    int32_t DpiY = 0;
    std::string Date;  // "yyyy-mm-dd hh:mm"
};

// Fails (false) only when the file is not there; a file no reader knows keeps 0 sizes.
bool ReadPictureFileInfo(const std::string& fileName, TPictureFileInfo& info);

class TPictureInfoWindow : public QDialog {
    Q_OBJECT
public:
    explicit TPictureInfoWindow(QWidget* parent = nullptr);
    // Options bit 0 set: the name can be edited (the browser's use); clear: read only.
    void ShowPictureInfo(int32_t index, const std::string& fileName, int32_t options);

    QLineEdit* EditName;
    QLabel* LabelFolder;
    QLabel* LabelBytes;
    QLabel* LabelSize;
    QLabel* LabelDpi;
    QLabel* LabelDate;
    int32_t Index = -1;
    int32_t Options = 0;
};

// The program's information window, when the program installs one: "File Information" shows
// the file through it (index -1, options 2: the name cannot be changed). Without it the
// editor shows TPictureInfoWindow.
extern std::function<void(QWidget* parent, int32_t index, const std::string& fileName, int32_t options)>
    PictureInfoShower;
