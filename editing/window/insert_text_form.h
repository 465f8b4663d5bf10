// The "Insert text" window: the text previewed on the background while the user types and
// chooses the font, then written into the background ("Apply") or kept as a text layer
// ("New Layer"); "Cancel" takes the background back.
#pragma once

#include <QDialog>

#include <memory>

#include "editing/text_layers.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;
class TMainWindowHub;
class TBitmap;
class TMemoryStream;

class TForm17 : public QDialog {
    Q_OBJECT
public:
    // preview is the background as it was when the window was asked for; the window shows
    // the text at (x, y) of the picture. While an image layer is current the text is
    // previewed over the layers and "Apply" writes it into that layer.
    TForm17(TMainWindowHub& mainWindow, std::unique_ptr<TMemoryStream> preview, int32_t x, int32_t y);
    ~TForm17() override;

    QSpinBox* SpinEdit_amount;
    QSpinBox* SpinEdit_angle;
    QSpinBox* SpinEdit_X;
    QSpinBox* SpinEdit_Y;
    QLineEdit* Edit_Text;
    QComboBox* sFontComboBox1;
    QSpinBox* SpinEdit_height;
    QSpinBox* SpinEdit_width;
    QCheckBox* CheckBox_bold;
    QCheckBox* CheckBox_italic;
    QCheckBox* CheckBox_underline;
    QCheckBox* CheckBox_strikeout;
    QCheckBox* CheckBox3;  // "Antialias"
    QPushButton* BitBtn2;  // "Apply"
    QPushButton* BitBtn4;  // "New Layer"
    QPushButton* BitBtn1;  // "Cancel"
    QTimer* Timer_Writing;

    // Previews are suppressed while the settings are being loaded.
    bool TextDialogLoading = false;

    void LoadSettings();
    void SaveSettings();
    // The background from the snapshot with the text drawn on it, shown without composing
    // the layers.
    void UpdatePreview();
    // What a new text layer takes from the window.
    TTextLayerValues Values() const;

    void BitBtn2Click();
    void BitBtn4Click();
    void BitBtn1Click();
    void Edit_TextChange();
    // One tick of the typing timer (the timer calls it every second while it runs).
    void Timer_WritingTimer();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void RestoreBackground();
    void RestorePreviewPicture();
    void RenderInto(TBitmap& bitmap) const;

    TMainWindowHub& fMain;
    std::unique_ptr<TMemoryStream> TextPreviewStream;
    // The background as it was when the window opened; "Apply" into a layer, "New Layer" and
    // "Cancel" put it back.
    std::unique_ptr<TMemoryStream> fBackgroundBefore;
    bool fIntoLayer = false;
    TTextTypingTimer fTyping;
};

// The one open "Insert text" window, nil when none is.
extern TForm17* Form17;
