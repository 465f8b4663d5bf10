#include "commands/window/print_picture_form.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QStringList>
#include <algorithm>
#include <filesystem>

#include "commands/window/filter_dialog.h"
#include "commands/window/qt_printer_device.h"
#include "effects/mypix.h"
#include "platform/arith.h"
#include "platform/ui.h"
#include "shell/editor_state.h"
#include "shell/screen_adjust_forms.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kPanelLeft = 8, kPanelTop = 76, kPanelWidth = 660, kPanelHeight = 480;
// Previews larger than this many sheet lengths are drawn stretched from a smaller picture:
// what lies beyond the sheet is never seen.
constexpr int32_t kPreviewSheets = 2;

const char kDpiOnlyForPrint[] =
    "Another picture is current now: the resolution serves this print only.";

QLabel* Caption(const char* text, int x, int y, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->move(x, y);
    label->adjustSize();
    return label;
}

QImage ImageView(TBitmap& bitmap) {
    const int stride = bitmap.Height() > 1 ? static_cast<int>(bitmap.ScanLine(1) - bitmap.ScanLine(0))
                                           : (3 * bitmap.Width() + 3) / 4 * 4;
    return QImage(bitmap.ScanLine(0), bitmap.Width(), bitmap.Height(), stride, QImage::Format_BGR888);
}

}  // namespace

TForm26::TForm26(QWidget* parent, std::unique_ptr<TPrinterDevice> device)
    : TCallbackDialog("TForm26", TDialogCallbacks::CloseAndShow, parent), fDevice(std::move(device)) {
    setObjectName("Form26");
    setWindowTitle("Print Picture");
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setModal(false);
    resize(800, 600);
    if (!fDevice) fDevice = std::make_unique<TQtPrinterDevice>();

    RadioGroup1 = new TRadioGroup("Orientation", {"Vertical", "Horizontal"}, this);
    RadioGroup1->setGeometry(8, 2, 120, 68);
    RadioGroup1->SetItemIndex(0);
    RadioGroup1->OnClick = [this] { RadioGroup1Click(); };

    Caption("Scale %", 140, 8, this);
    SpinEdit_Scale = new QDoubleSpinBox(this);
    SpinEdit_Scale->setObjectName("SpinEdit_Scale");
    SpinEdit_Scale->setRange(1, 400);
    SpinEdit_Scale->setSingleStep(0.5);
    SpinEdit_Scale->setDecimals(2);
    SpinEdit_Scale->setValue(100);
    SpinEdit_Scale->setGeometry(140, 28, 90, 26);

    Caption("PPI", 240, 8, this);
    SpinEdit_DPI = new QDoubleSpinBox(this);
    SpinEdit_DPI->setObjectName("SpinEdit_DPI");
    SpinEdit_DPI->setRange(50, 600);
    SpinEdit_DPI->setDecimals(0);
    SpinEdit_DPI->setValue(100);
    SpinEdit_DPI->setGeometry(240, 28, 70, 26);

    Caption("Left (mm)", 320, 8, this);
    SpinXPos = new QSpinBox(this);
    SpinXPos->setObjectName("SpinXPos");
    SpinXPos->setRange(-30000, 30000);
    SpinXPos->setGeometry(320, 28, 80, 26);
    Caption("Top (mm)", 410, 8, this);
    spinYPos = new QSpinBox(this);
    spinYPos->setObjectName("spinYPos");
    spinYPos->setRange(-30000, 30000);
    spinYPos->setGeometry(410, 28, 80, 26);

    CheckBox_CorrectGamma = new QCheckBox("Correct Gamma", this);
    CheckBox_CorrectGamma->setGeometry(505, 8, 160, 22);
    CheckBox_MultiplePictures = new QCheckBox("Multiple Copies", this);
    CheckBox_MultiplePictures->setGeometry(505, 32, 160, 22);
    Label_DpiTarget = new QLabel(kDpiOnlyForPrint, this);
    Label_DpiTarget->setGeometry(140, 56, 520, 18);
    Label_DpiTarget->hide();

    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setGeometry(kPanelLeft, kPanelTop, kPanelWidth, kPanelHeight);
    Panel1->setAutoFillBackground(true);
    QPalette grey = Panel1->palette();
    grey.setColor(QPalette::Window, QColor(0xAB, 0xAB, 0xAB));
    Panel1->setPalette(grey);
    PrintPanel = new QFrame(Panel1);
    PrintPanel->setObjectName("PrintPanel");
    PrintPanel->setAutoFillBackground(true);
    QPalette white = PrintPanel->palette();
    white.setColor(QPalette::Window, Qt::white);
    PrintPanel->setPalette(white);
    PrintPanel->setGeometry(0, 0, 340, kPanelHeight);
    Bevel1 = new QFrame(PrintPanel);
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Plain);
    Bevel1->setStyleSheet("color: #A0A0A0");
    Bevel1->setAttribute(Qt::WA_TransparentForMouseEvents);
    Image1 = new QLabel(PrintPanel);
    Image1->setObjectName("Image1");
    Image1->setScaledContents(true);
    Image1->setCursor(Qt::PointingHandCursor);
    Image1->installEventFilter(this);
    // Beside the sheet, in the work area: never over the printable frame or the picture.
    PaperLabel = new QLabel("A4 Paper", Panel1);
    QPalette paperText = PaperLabel->palette();
    paperText.setColor(QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    PaperLabel->setPalette(paperText);

    int32_t y = 90;
    for (auto [button, text] : {std::pair{&BitBtn4, "Fit"}, std::pair{&BitBtn3, "Center"},
                                std::pair{&BitBtn5, "Settings"}, std::pair{&BitBtn2, "Print"},
                                std::pair{&BitBtn1, "Exit"}}) {
        *button = new QPushButton(text, this);
        (*button)->setGeometry(684, y, 104, 32);
        y += 44;
    }
    BitBtn2->setDefault(true);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setGeometry(0, 576, 800, 24);
    StatusBar1->setSizeGripEnabled(false);

    connect(SpinEdit_Scale, &QDoubleSpinBox::valueChanged, this, [this] { SpinEdit_ScaleChange(); });
    connect(SpinEdit_DPI, &QDoubleSpinBox::valueChanged, this, [this] { SpinEdit_DPIChange(); });
    connect(CheckBox_MultiplePictures, &QCheckBox::clicked, this, [this] { CheckBox_MultiplePicturesClick(); });
    connect(CheckBox_CorrectGamma, &QCheckBox::clicked, this, [this] { CheckBox_CorrectGammaClick(); });
    // The boxes place the picture when their arrows are let go; typing alone moves nothing.
    SpinXPos->installEventFilter(this);
    spinYPos->installEventFilter(this);
    connect(BitBtn4, &QPushButton::clicked, this, [this] { FitToPage(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(BitBtn5, &QPushButton::clicked, this, [this] { BitBtn5Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { PrintNow(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { close(); });

    if (!fDevice->PrinterAvailable()) MessageDlg("No Default Printer", mtInformation, {mbOK});
    AdjustFormToScreen(this, 800, 600, false, true, false);
}

TForm26::~TForm26() = default;

bool TForm26::GetPrinterMetrics(TPrinterMetrics& metrics) const {
    fDevice->SetLandscape(RadioGroup1->ItemIndex() == 1);
    return fDevice->GetPrinterMetrics(metrics);
}

bool TForm26::Sheet(TPrintSheet& sheet) const {
    sheet.PanelWidth = std::max(1, PrintPanel->width());
    sheet.PanelHeight = std::max(1, PrintPanel->height());
    return GetPrinterMetrics(sheet.Metrics);
}

void TForm26::ShowPicture(const TBitmap& picture) {
    fPrintSource.Assign(picture);
    fTarget = TDialogTarget::Current();
    fDevice->DocumentName = fs::path(CurrentFileName).filename().string();
    Label_DpiTarget->hide();
    {
        fPrintPreparing = true;
        struct TClear {
            bool& flag;
            ~TClear() { flag = false; }
        } clear{fPrintPreparing};
        PreparePrintBitmap(fPrintBitmap);
        Image1->move(0, 0);
        fDpiX = EffectivePictureDpi(PictureDpiX);
        fDpiY = EffectivePictureDpi(PictureDpiY);
        SpinEdit_DPI->blockSignals(true);
        SpinEdit_DPI->setValue(fDpiX);
        SpinEdit_DPI->blockSignals(false);
        if (fPrintBitmap.Width() > fPrintBitmap.Height()) RadioGroup1->SetItemIndex(1);
        RadioGroup1Click();
    }
    UpdatePreview();
    const TRect bevel{Bevel1->x(), Bevel1->y(), Bevel1->x() + Bevel1->width(), Bevel1->y() + Bevel1->height()};
    Image1->move(std::max(0, (Bevel1->width() - Image1->width()) / 2 + bevel.Left),
                 std::max(0, (Bevel1->height() - Image1->height()) / 2 + bevel.Top));
    UpdatePrintRect();
    if (Image1->width() > PrintPanel->width() || Image1->height() > PrintPanel->height()) FitToPage();
    show();
    raise();
    activateWindow();
}

void TForm26::PreparePrintBitmap(TPrintPicture& target) {
    TPrintSheet sheet;
    if (!Sheet(sheet)) return;
    if (!::PreparePrintBitmap(fPrintSource, sheet, SpinEdit_Scale->value(), fDpiX, fDpiY,
                              CheckBox_MultiplePictures->isChecked(), CheckBox_CorrectGamma->isChecked(), target))
        return;
    PrintBitmapWidth = target.Width();
    PrintBitmapHeight = target.Height();
}

void TForm26::UpdatePreview() {
    if (fPrintPreparing) return;
    TPrintSheet sheet;
    if (!Sheet(sheet)) return;
    PaperLabel->setText(QString::fromStdString(PaperText(sheet.Metrics)));
    PaperLabel->adjustSize();
    PlacePaperLabel();
    SetPreviewPicture(sheet);
    const TRect bevel = BevelRect(sheet);
    Bevel1->setGeometry(bevel.Left, bevel.Top, bevel.Right - bevel.Left, bevel.Bottom - bevel.Top);
    Bevel1->lower();
}

void TForm26::PlacePaperLabel() {
    const QRect sheet = PrintPanel->geometry();
    // Under the sheet where the work area leaves room, else at the foot of its right side.
    if (Panel1->height() - sheet.bottom() - 1 >= PaperLabel->height() + 2)
        PaperLabel->move(sheet.x() + (sheet.width() - PaperLabel->width()) / 2, sheet.bottom() + 3);
    else
        PaperLabel->move(sheet.right() + 6, sheet.bottom() - PaperLabel->height());
}

void TForm26::SetPreviewPicture(const TPrintSheet& sheet) {
    const double scale = SpinEdit_Scale->value();
    const int32_t width = std::max(1, PreviewLength(fPrintBitmap.Width(), scale, sheet.Cx(), sheet.Metrics.DpiX, fDpiX));
    const int32_t height =
        std::max(1, PreviewLength(fPrintBitmap.Height(), scale, sheet.Cy(), sheet.Metrics.DpiY, fDpiY));
    // The label has the preview's full size; its picture is never made larger than the
    // part of it that can be seen.
    const int32_t shownWidth = std::min(width, kPreviewSheets * sheet.PanelWidth);
    const int32_t shownHeight = std::min(height, kPreviewSheets * sheet.PanelHeight);
    QImage preview(shownWidth, shownHeight, QImage::Format_RGB32);
    preview.fill(Qt::white);
    if (!fPrintBitmap.Copy.Empty()) {
        const int32_t columns = fPrintBitmap.Columns, rows = fPrintBitmap.Rows;
        TBitmap copy;
        copy.Assign(fPrintBitmap.Copy);
        Tmypix pix;
        pix.ResizeBilinear24(copy, std::max(1, (shownWidth + columns - 1) / columns),
                             std::max(1, (shownHeight + rows - 1) / rows));
        const QImage copyImage = ImageView(copy);
        QPainter painter(&preview);
        const TRect all{0, 0, shownWidth, shownHeight};
        for (int32_t row = 0; row < rows; ++row)
            for (int32_t column = 0; column < columns; ++column) {
                const TRect r = CopyRect(all, column, row, columns, rows);
                painter.drawImage(QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top), copyImage);
            }
    }
    {
        QPainter painter(&preview);
        painter.setPen(Qt::black);
        painter.drawRect(0, 0, shownWidth - 1, shownHeight - 1);
    }
    Image1->setPixmap(QPixmap::fromImage(preview));
    Image1->resize(width, height);
}

void TForm26::UpdatePrintRect() {
    TPrintSheet sheet;
    if (!Sheet(sheet)) return;
    PrintRect = ::UpdatePrintRect(sheet, Image1->x(), Image1->y(), Image1->width(), Image1->height());
    StatusBar1->showMessage(QString::fromStdString(PrintedSizeText(PrintRect, sheet.Metrics)));
    const int32_t ox = Round(sheet.Metrics.PrintableLeft), oy = Round(sheet.Metrics.PrintableTop);
    const QSignalBlocker blockX(SpinXPos), blockY(spinYPos);
    if (MmToPreview(SpinXPos->value(), sheet.Metrics.DpiX, sheet.Cx()) != Image1->x())
        SpinXPos->setValue(DeviceToMm(ox + PrintRect.Left, sheet.Metrics.DpiX));
    if (MmToPreview(spinYPos->value(), sheet.Metrics.DpiY, sheet.Cy()) != Image1->y())
        spinYPos->setValue(DeviceToMm(oy + PrintRect.Top, sheet.Metrics.DpiY));
}

void TForm26::FitToPage() {
    TPrintSheet sheet;
    if (!Sheet(sheet)) return;
    const TRect bevel{Bevel1->x(), Bevel1->y(), Bevel1->x() + Bevel1->width(), Bevel1->y() + Bevel1->height()};
    const double scale = ::FitToPage(sheet, bevel, PrintBitmapWidth, PrintBitmapHeight, fDpiX, fDpiY);
    if (SpinEdit_Scale->value() != scale) {
        SpinEdit_Scale->setValue(scale);
    } else {
        UpdatePreview();
    }
    Image1->move((Bevel1->width() - Image1->width()) / 2 + Bevel1->x(),
                 (Bevel1->height() - Image1->height()) / 2 + Bevel1->y());
    UpdatePrintRect();
}

void TForm26::RadioGroup1Click() {
    TPrinterMetrics metrics;
    if (!GetPrinterMetrics(metrics)) return;
    int32_t width = 0, height = 0;
    PrintPanelSize(metrics, RadioGroup1->ItemIndex() == 1, Panel1->height(), width, height);
    PrintPanel->setGeometry((Panel1->width() - width) / 2, (Panel1->height() - height) / 2, width, height);
    UpdatePreview();
    BitBtn3Click();
}

void TForm26::BitBtn3Click() {
    Image1->move(Round((Bevel1->width() - Image1->width()) / 2.0) + Bevel1->x(),
                 Round((Bevel1->height() - Image1->height()) / 2.0) + Bevel1->y());
    UpdatePrintRect();
}

void TForm26::SpinEdit_ScaleChange() {
    // The number of copies that fit the sheet depends on the scale: the grid follows it.
    if (CheckBox_MultiplePictures->isChecked()) PreparePrintBitmap(fPrintBitmap);
    UpdatePreview();
    UpdatePrintRect();
}

void TForm26::SpinEdit_DPIChange() {
    const double value = SpinEdit_DPI->value();
    if (!(value == value)) return;
    fDpiX = fDpiY = std::max(ClampedRound(value, 0, 100000), 50);
    // The resolution belongs to the picture the dialog was opened on: with another project
    // current it serves this print only.
    if (PictureLoaded && fTarget.Project == CurrentProject) {
        PictureDpiX = PictureDpiY = fDpiX;
        Label_DpiTarget->hide();
    } else {
        Label_DpiTarget->show();
    }
    UpdatePreview();
    UpdatePrintRect();
}

void TForm26::CheckBox_MultiplePicturesClick() {
    PreparePrintBitmap(fPrintBitmap);
    UpdatePreview();
    if (CheckBox_MultiplePictures->isChecked()) {
        Image1->move(Bevel1->x(), Bevel1->y());
        UpdatePrintRect();
    }
}

void TForm26::CheckBox_CorrectGammaClick() {
    PreparePrintBitmap(fPrintBitmap);
    UpdatePreview();
}

void TForm26::SpinXPosMouseUp() {
    TPrintSheet sheet;
    if (!Sheet(sheet)) return;
    Image1->move(MmToPreview(SpinXPos->value(), sheet.Metrics.DpiX, sheet.Cx()), Image1->y());
    UpdatePrintRect();
}

void TForm26::spinYPosMouseUp() {
    TPrintSheet sheet;
    if (!Sheet(sheet)) return;
    Image1->move(Image1->x(), MmToPreview(spinYPos->value(), sheet.Metrics.DpiY, sheet.Cy()));
    UpdatePrintRect();
}

bool TForm26::PrinterSetup() {
    auto* qtDevice = dynamic_cast<TQtPrinterDevice*>(fDevice.get());
    bool landscape = RadioGroup1->ItemIndex() == 1;
    if (qtDevice) return PrinterSetupQuery(*qtDevice, this, landscape);
    // A fixed page has nothing to choose but the answer.
    TValueQuery query;
    query.Form = "PrinterSetupDialog1";
    query.Caption = "Print Setup";
    query.Values.push_back({"Orientation (0 vertical, 1 horizontal)", 0, 1, 1, static_cast<double>(landscape)});
    return UserInterface().QueryValues(query);
}

void TForm26::BitBtn5Click() {
    if (PrinterSetup()) RadioGroup1Click();
}

void TForm26::PrintNow() {
    // The radio group decides the orientation, whatever the setup chose (the metrics set it
    // each time they are read); the picture stays where the user put it.
    if (!PrinterSetup()) return;
    UpdatePrintRect();
    TPrintPicture page;
    PreparePrintBitmap(page);
    UpdatePreview();
    if (page.Copy.Empty()) return;
    if (!fDevice->PrintPicture(PrintRect, page)) MessageDlg("The page could not be printed.", mtError, {mbOK});
}

bool TForm26::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == Image1) {
        auto* mouse = dynamic_cast<QMouseEvent*>(event);
        if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
            fPictureDragging = true;
            fDragStart = mouse->globalPosition().toPoint();
            fImageStart = Image1->pos();
            return true;
        }
        if (type == QEvent::MouseMove && fPictureDragging) {
            Image1->move(fImageStart + (mouse->globalPosition().toPoint() - fDragStart));
            return true;
        }
        if (type == QEvent::MouseButtonRelease && fPictureDragging) {
            fPictureDragging = false;
            UpdatePrintRect();
            return true;
        }
    } else if (type == QEvent::MouseButtonRelease && (watched == SpinXPos || watched == spinYPos)) {
        // After the box has taken the click.
        QMetaObject::invokeMethod(this, watched == SpinXPos ? &TForm26::SpinXPosMouseUp : &TForm26::spinYPosMouseUp,
                                  Qt::QueuedConnection);
    }
    return TCallbackDialog::eventFilter(watched, event);
}

void InstallPrintPictureDialog() {
    SetDialogCreator("TForm26", [](QWidget* parent) -> TCallbackDialog* { return new TForm26(parent); });
}
