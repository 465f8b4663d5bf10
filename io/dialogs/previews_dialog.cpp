#include "io/dialogs/previews_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "imaging/ie_bitmap.h"
#include "io/format_registry.h"
#include "io/imvora_io_dialogs.h"

namespace {

// The pages the dialog has, one for each format with settings of its own.
constexpr uint16_t kKnownPages = iedpJPEG | iedpTIFF | iedpGIF | iedpBMP | iedpPCX | iedpPNG | iedpTGA | iedpJ2000;
constexpr int kPreviewSide = 256;

// A copy of the picture at most kPreviewSide on its longer side (nearest pixel).
QImage PreviewOf(TIEBitmap& picture) {
    const int32_t w = picture.Width(), h = picture.Height();
    if (w <= 0 || h <= 0) return QImage();
    const double scale = std::min(1.0, static_cast<double>(kPreviewSide) / std::max(w, h));
    const int pw = std::max(1, static_cast<int>(w * scale)), ph = std::max(1, static_cast<int>(h * scale));
    QImage image(pw, ph, QImage::Format_RGB888);
    for (int y = 0; y < ph; ++y) {
        uchar* row = image.scanLine(y);
        const int32_t sy = static_cast<int32_t>(static_cast<int64_t>(y) * h / ph);
        for (int x = 0; x < pw; ++x) {
            const TBGRTriple c = picture.GetPixelAsRGB(static_cast<int32_t>(static_cast<int64_t>(x) * w / pw), sy);
            row[x * 3] = c.rgbtRed;
            row[x * 3 + 1] = c.rgbtGreen;
            row[x * 3 + 2] = c.rgbtBlue;
        }
    }
    return image;
}

}  // namespace

TIEPreviewsForm::TIEPreviewsForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Parameters preview");
    Preview = new QLabel(this);
    Preview->setMinimumSize(kPreviewSide, kPreviewSide / 2);
    Preview->setAlignment(Qt::AlignCenter);
    LockPreview = new QCheckBox("Lock preview", this);
    ApplyButton = new QPushButton("Apply", this);
    OkButton = new QPushButton("OK", this);
    CancelButton = new QPushButton("Cancel", this);
    OkButton->setDefault(true);
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(LockPreview);
    buttons->addStretch();
    buttons->addWidget(ApplyButton);
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Preview, 1);
    layout->addLayout(buttons);
}

void TIEPreviewsForm::Setup(TImvoraIO& io, uint16_t pages) {
    Pages = pages;
    LockPreview->setChecked((io.PreviewsParams & PreviewsParamBit(ioppDefaultLockPreview)) != 0);
    ApplyButton->setVisible((io.PreviewsParams & PreviewsParamBit(ioppApplyButton)) != 0);
    Params = &io.Params();
    SimplifiedParamsDialogs = io.SimplifiedParamsDialogs();
    DitherMethod = io.DitherMethod();
    if (io.IEBitmap() != nullptr) Preview->setPixmap(QPixmap::fromImage(PreviewOf(*io.IEBitmap())));
}

bool TIEPreviewsForm::AcceptsPages(uint16_t pages) const { return (pages & kKnownPages) != 0; }

void InstallPreviewsDialog() {
    SetPreviewsDialog([](TImvoraIO& io, uint16_t pages) {
        TIEPreviewsForm form;
        form.Setup(io, pages);
        if (!form.AcceptsPages(pages)) return false;
        if (io.OnIOPreview) io.OnIOPreview(&io, &form);
        const bool ok = form.exec() == QDialog::Accepted;
        // The preview goes with the dialog; the picture stays the component's.
        form.Preview->clear();
        return ok;
    });
}
