// The "Browse Pictures" pop-up: a small stay-on-top window with the thumbnails of one folder,
// from which the tool windows pick brushes, patterns, textures and gradients. A click on a
// thumbnail reports it to the opener; the pop-up closes when it loses activation and is
// released when it closes.
#pragma once

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

class QLabel;
class QPushButton;
class QToolButton;

// What the pop-up asks of the thumbnail browser that fills it. The program installs the
// real browser at start-up (PictureFilesBrowserMaker); without it a plain list of the
// folder's pictures stands in.
class TPopupPictureBrowser {
public:
    virtual ~TPopupPictureBrowser() = default;
    virtual QWidget* Widget() = 0;
    // Shows the files of folder that match filter, sorted by name, thumbSize pixels a side.
    // Kind 4 lists gradient files, which have no picture and show by their names.
    virtual void Browse(const std::string& folder, const std::string& filter, int thumbSize, uint8_t kind) = 0;
    // The full file name of the thumb clicked last, "" when none.
    virtual std::string CurrentFile() const = 0;
    // Its index among the thumbs shown, -1 when none.
    virtual int CurrentIndex() const = 0;
    // Scrolls to the thumb of file and selects it; nothing when it is not shown.
    virtual void GotoThumbFile(const std::string& file) = 0;
    std::function<void()> OnPictureClicked, OnInitialized;
};
using TPopupBrowserMaker = std::function<std::unique_ptr<TPopupPictureBrowser>(QWidget* parent)>;
extern TPopupBrowserMaker PictureFilesBrowserMaker;

class TPictureFilesPrevform : public QWidget {
    Q_OBJECT
public:
    explicit TPictureFilesPrevform(bool bordered);
    ~TPictureFilesPrevform() override;

    // Folder := folder with a trailing separator; the label follows it.
    void SetFolder(const std::string& folder);
    // Lists the pictures of Folder that match Filter, sorted by name.
    void BrowseFolder();
    // The full file name of the current thumbnail, "" when there is none.
    std::string CurrentFile() const;
    // The row of the current thumbnail, -1 when there is none.
    int CurrentIndex() const;
    // Scrolls to file's thumbnail and selects it.
    void GotoThumbFile(const std::string& file);

    std::function<void(TPictureFilesPrevform*)> OnPopupClose;
    std::function<void(TPictureFilesPrevform*)> OnPictureClicked;
    std::function<void(TPictureFilesPrevform*)> OnInitialized;
    uint8_t Kind = 1;
    std::string Folder;
    std::string Filter = "*.*";
    int ThumbSize = 100;

    QLabel* Label_Folder;
    QToolButton* SpeedButton1;
    QWidget* Pixovane1;
    QPushButton* BitBtn1;
    TPopupPictureBrowser* Browser() const { return fBrowser.get(); }
    // "...": the folder chooser, starting at Folder; a chosen folder is browsed anew.
    void SpeedButton1Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<TPopupPictureBrowser> fBrowser;
    // The chooser takes the activation while it is open: the pop-up stays.
    bool fChoosing = false;
};

// The pop-up while it exists.
extern QPointer<TPictureFilesPrevform> PictureFilesPrevform;
// The folder the last pop-up was opened on, with a trailing separator.
extern std::string LastBrowsedFolder;

// The pop-up's top-left corner: at point, shifted right by offsetFactor pop-up widths, kept
// inside the screen.
QPoint PictureFilesPopupPlace(QPoint point, int offsetFactor, QSize popup, QRect screen);

// Releases an open pop-up and opens a new one on folder at the screen point. Kinds 1 to 3
// list every file, kind 4 gradient files.
void ShowPictureFilesPopup(QPoint screenPoint, uint8_t kind, const std::string& folder, int thumbSize,
                           std::function<void(TPictureFilesPrevform*)> initialized,
                           std::function<void(TPictureFilesPrevform*)> pictureClicked,
                           std::function<void(TPictureFilesPrevform*)> closed, int offsetFactor, bool bordered);
