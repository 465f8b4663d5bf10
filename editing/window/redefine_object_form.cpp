/*
 * Asks for a scale and an angle and hands both to RedefineCurrentObject when OK is clicked. The
 * preview follows the angle alone: each change of UpDown2 renders into fPreview and from there
 * into Image1, while the scale is read only on OK. The form frees itself when it closes.
 */
#include "editing/window/redefine_object_form.h"
#include "editing/window/up_down.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>

#include "editing/redefine_object.h"
#include "editing/window/palette_window.h"
#include "platform/vcl_bitmap.h"
#include "shell/hourglass.h"
#include "shell/screen_adjust_forms.h"

namespace {

// Used for the panel, the label and the rendering alike, so the preview fills the label without
// scaling.
constexpr int kPanelWidth = 86, kPanelHeight = 77;

}  // namespace

TForm4::TForm4(QWidget* parent) : QDialog(parent), fPreview(std::make_unique<TBitmap>()) {
    setObjectName("Form4");
    setWindowTitle("Redefine object");
    // Closing deletes the form, so it has to be created with new and not used by its opener after
    // it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::Tool, true);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setModal(false);
    resize(271, 174);

    auto* scaleBox = new QGroupBox("Scale by :", this);
    UpDown1 = NewUpDown(scaleBox, "UpDown1", kMinRedefineScale, kMaxRedefineScale, 100);
    auto* scaleRow = new QHBoxLayout(scaleBox);
    scaleRow->addWidget(UpDown1);
    scaleRow->addWidget(new QLabel("%", scaleBox));
    auto* rotateBox = new QGroupBox("Rotate of :", this);
    UpDown2 = NewUpDown(rotateBox, "UpDown2", -180, 180, 0);
    auto* rotateRow = new QHBoxLayout(rotateBox);
    rotateRow->addWidget(UpDown2);
    rotateRow->addWidget(new QLabel("degrees", rotateBox));
    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    Panel1->setFixedSize(kPanelWidth, kPanelHeight);
    Image1 = new QLabel(Panel1);
    Image1->setObjectName("Image1");
    Image1->setGeometry(0, 0, kPanelWidth, kPanelHeight);
    OKBtn = new QPushButton("OK", this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setDefault(true);

    auto* grid = new QGridLayout(this);
    grid->addWidget(scaleBox, 0, 0);
    grid->addWidget(rotateBox, 1, 0);
    grid->addWidget(Panel1, 0, 1, 2, 1);
    grid->addWidget(OKBtn, 2, 1);
    // Connected once the spin box is built, so that nothing done while building it reaches
    // UpDown2Changing.
    connect(UpDown2, &QSpinBox::valueChanged, this, &TForm4::UpDown2Changing);
    connect(OKBtn, &QPushButton::clicked, this, &TForm4::OKBtnClick);
    FormCreate();
}

// Defined here because the header only declares TBitmap, and unique_ptr needs the complete type to
// delete it.
TForm4::~TForm4() = default;

void TForm4::FormCreate() { AdjustFormToScreen(this, 800, 600, false, true, false); }

void TForm4::UpDown2Changing(int angle) {
    RenderRedefinePreview(angle, kPanelWidth, kPanelHeight, *fPreview);
    Image1->setPixmap(QPixmap::fromImage(PaletteImage(*fPreview)));
}

void TForm4::OKBtnClick() {
    {
        // The inner block ends the hourglass's life before the form closes.
        THourglass hourglass;
        RedefineCurrentObject(UpDown1->value(), UpDown2->value());
    }
    close();
}
