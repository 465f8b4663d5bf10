/*
 * Asks for a width and a height and adds a blank white 32-bit layer of that size. The constructor
 * builds the controls and enters the window in newlayerform, the destructor takes it out again,
 * and BitBtn1Click fills a bitmap, hands it to AddImageLayer and closes.
 */
#include "editing/window/new_layer_form.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

#include "editing/document.h"
#include "editing/image_layers.h"
#include "effects/mypix.h"

Tnewlayerform* newlayerform = nullptr;

Tnewlayerform::Tnewlayerform(QWidget* parent) : QDialog(parent) {
    setObjectName("newlayerform");
    setWindowTitle("New Layer :");
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_DeleteOnClose);
    SpinEdit1 = new QSpinBox(this);
    SpinEdit1->setObjectName("SpinEdit1");
    SpinEdit2 = new QSpinBox(this);
    SpinEdit2->setObjectName("SpinEdit2");
    for (QSpinBox* spin : {SpinEdit1, SpinEdit2}) {
        spin->setRange(1, 4000);
        spin->setValue(100);
    }
    Transparentcbox = new QCheckBox("Transparent", this);
    Transparentcbox->setObjectName("Transparentcbox");
    Transparentcbox->setChecked(true);
    BitBtn1 = new QPushButton("Create", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn2 = new QPushButton("Close", this);
    BitBtn2->setObjectName("BitBtn2");
    auto* fields = new QFormLayout;
    fields->addRow("Width :", SpinEdit1);
    fields->addRow("Height :", SpinEdit2);
    fields->addRow(Transparentcbox);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    connect(BitBtn1, &QPushButton::clicked, this, &Tnewlayerform::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::close);
    adjustSize();
    // adjustSize has to come first, because rect().center() is half of the final window size.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    newlayerform = this;
}

Tnewlayerform::~Tnewlayerform() {
    // If a second window was created before this one was destroyed, newlayerform already names the
    // newer one and must keep it.
    if (newlayerform == this) newlayerform = nullptr;
}

void Tnewlayerform::BitBtn1Click() {
    TBitmap layer;
    layer.SetPixelFormat(pf32bit);
    layer.SetSize(SpinEdit1->value(), SpinEdit2->value());
    // White; the fourth byte is 255 (nothing shows) or 0 (opaque).
    const uint8_t transparency = Transparentcbox->isChecked() ? 255 : 0;
    // Each pixel takes four bytes, so x = 2 writes 255 to bytes 8 to 10 and the transparency to
    // byte 11.
    for (int32_t y = 0; y < layer.Height(); ++y) {
        uint8_t* row = layer.ScanLine(y);
        for (int32_t x = 0; x < layer.Width(); ++x) {
            std::fill_n(row + 4 * x, 3, 255);
            row[4 * x + 3] = transparency;
        }
    }
    // The canvas is redrawn only when the layer was added and a hook is set; the window closes
    // either way.
    if (AddImageLayer(layer, -1, "newlayer") && LayerHooks.RedrawCanvas) LayerHooks.RedrawCanvas();
    close();
}
