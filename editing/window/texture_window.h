// The "Texture" window: a floating palette that picks the current texture by category and
// sets its scale, blend mode, inversion and colour. It is freed when it closes; the texture
// itself lives on in the texture state.
#pragma once

#include <QPointer>
#include <functional>

#include "editing/window/palette_window.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QToolButton;

class TFormTexture : public TPaletteWindow {
    Q_OBJECT
public:
    explicit TFormTexture(QWidget* owner);
    ~TFormTexture() override;

    QComboBox* ComboBox1;
    QPushButton* btn_ResetDefault;
    QComboBox* ComboBox_BlendMode;
    QSpinBox* UpDown1;  // "Scale %"
    QLabel* Image_Texture;
    QCheckBox* CheckBox_TextureInverted;
    QCheckBox* CheckBox_TextureColored;
    QToolButton* Shape_TextureColor;
    QToolButton* btn_Apply;  // "Apply Texture"
    // Set by the main window to its fill command, which fills with the texture when this
    // window is the sender.
    std::function<void(QObject* sender)> ApplyHook;

    void OnTextureChanged(bool categories, bool files, bool texture, bool settings);
    void RefillCategories();
    void ShowTextureSettings();
    void ShowCurrentTexture();

    void ComboBox1Click();
    void btn_ResetDefaultClick();
    void Shape_TextureColorClick();
    // Opens the "Browse Pictures" pop-up on the texture category's folder; a clicked
    // picture becomes the texture.
    void Image_TextureClick();
    void btn_ApplyClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Inside another window (the Filters/Effects dialog) the caption bar cannot move, roll or
    // close the window: it gives way to the caption as plain text.
    void showEvent(QShowEvent* event) override;

private:
    bool fUpdating = false;  // the window writes its own controls: their handlers do nothing
    QLabel* fEmbeddedCaption;
};

// The Texture window while it exists.
extern QPointer<TFormTexture> FormTexture;
