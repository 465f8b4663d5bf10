// The "New Layer :" window: a blank layer of a chosen size, transparent or opaque white.
#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;
class QSpinBox;

class Tnewlayerform : public QDialog {
    Q_OBJECT
public:
    explicit Tnewlayerform(QWidget* parent = nullptr);
    ~Tnewlayerform() override;
    QSpinBox* SpinEdit1;  // width
    QSpinBox* SpinEdit2;  // height
    QCheckBox* Transparentcbox;
    QPushButton* BitBtn1;  // "Create"
    QPushButton* BitBtn2;  // "Close"
    // Adds the layer and closes the window (which then frees itself).
    void BitBtn1Click();
};

// The one open "New Layer :" window, nil when none is.
extern Tnewlayerform* newlayerform;
