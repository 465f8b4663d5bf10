#include "commands/window/qt_printer_device.h"

#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrintDialog>
#include <QPrinterInfo>

#include "platform/ui.h"

namespace {

constexpr int kPdfDpi = 600;

void SetUpPdfPrinter(QPrinter& printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setResolution(kPdfDpi);
    printer.setPageSize(QPageSize(QPageSize::A4));
}

// The copy's rows as a QImage over the bitmap's own memory.
QImage ImageView(const TBitmap& bitmap) {
    const int stride = bitmap.Height() > 1 ? static_cast<int>(bitmap.ScanLine(1) - bitmap.ScanLine(0))
                                           : (3 * bitmap.Width() + 3) / 4 * 4;
    return QImage(bitmap.ScanLine(0), bitmap.Width(), bitmap.Height(), stride, QImage::Format_BGR888);
}

}  // namespace

TQtPrinterDevice::TQtPrinterDevice() {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    fHasPrinter = !info.isNull();
    if (fHasPrinter) {
        fPrinter = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    } else {
        fPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
        SetUpPdfPrinter(*fPrinter);
    }
}

TQtPrinterDevice::~TQtPrinterDevice() = default;

void TQtPrinterDevice::SetLandscape(bool landscape) {
    fPrinter->setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

bool TQtPrinterDevice::Landscape() const { return fPrinter->pageLayout().orientation() == QPageLayout::Landscape; }

bool TQtPrinterDevice::GetPrinterMetrics(TPrinterMetrics& metrics) const {
    const int dpi = fPrinter->resolution();
    const QPageLayout layout = fPrinter->pageLayout();
    const QRect full = layout.fullRectPixels(dpi);
    const QRect paint = layout.paintRectPixels(dpi);
    if (dpi < 1 || full.width() < 1 || full.height() < 1) {
        metrics.PhysicalWidth = metrics.PhysicalHeight = 1000;
        return false;
    }
    metrics = TPrinterMetrics::Sheet(full.width(), full.height(), dpi, dpi, paint.left(), paint.top());
    metrics.PageWidth = paint.width();
    metrics.PageHeight = paint.height();
    return true;
}

bool TQtPrinterDevice::PrintPicture(const TRect& printRect, const TPrintPicture& picture) {
    if (picture.Copy.Empty()) return false;
    if (fPrinter->outputFormat() == QPrinter::PdfFormat && fPrinter->outputFileName().isEmpty()) return false;
    // A PDF says what it shows and what made it.
    fPrinter->setDocName(QString::fromStdString(DocumentName));
    fPrinter->setCreator("Zarvo Trelvane");
    QPainter painter;
    if (!painter.begin(fPrinter.get())) return false;
    const QImage copy = ImageView(picture.Copy);
    for (int32_t row = 0; row < picture.Rows; ++row)
        for (int32_t column = 0; column < picture.Columns; ++column) {
            const TRect r = CopyRect(printRect, column, row, picture.Columns, picture.Rows);
            painter.drawImage(QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top), copy);
        }
    return painter.end();
}

std::vector<std::string> TQtPrinterDevice::PrinterNames() {
    std::vector<std::string> names;
    for (const QString& name : QPrinterInfo::availablePrinterNames()) names.push_back(name.toStdString());
    return names;
}

void TQtPrinterDevice::UsePrinter(const std::string& name) {
    fPrinter->setOutputFileName({});
    fPrinter->setOutputFormat(QPrinter::NativeFormat);
    fPrinter->setPrinterName(QString::fromStdString(name));
}

void TQtPrinterDevice::UsePdfFile(const std::string& fileName) {
    const QPageLayout::Orientation orientation = fPrinter->pageLayout().orientation();
    if (fPrinter->outputFormat() != QPrinter::PdfFormat) SetUpPdfPrinter(*fPrinter);
    fPrinter->setOutputFileName(QString::fromStdString(fileName));
    fPrinter->setPageOrientation(orientation);
}

bool TQtPrinterDevice::PrintsToPdf() const { return fPrinter->outputFormat() == QPrinter::PdfFormat; }
std::string TQtPrinterDevice::PrinterName() const { return fPrinter->printerName().toStdString(); }
std::string TQtPrinterDevice::PdfFileName() const { return fPrinter->outputFileName().toStdString(); }

namespace {

constexpr char kPdfChoice[] = "PDF file";

int32_t ChoiceOf(const TQtPrinterDevice& device, const std::vector<std::string>& choices) {
    if (!device.PrintsToPdf())
        for (size_t i = 0; i + 1 < choices.size(); ++i)
            if (choices[i] == device.PrinterName()) return static_cast<int32_t>(i);
    return static_cast<int32_t>(choices.size()) - 1;
}

}  // namespace

bool PrinterSetupQuery(TQtPrinterDevice& device, QWidget* parent, bool& landscape) {
    TValueQuery query;
    query.Form = "PrinterSetupDialog1";
    query.Caption = "Print Setup";
    query.Choices = TQtPrinterDevice::PrinterNames();
    query.Choices.push_back(kPdfChoice);
    query.ChoiceIndex = ChoiceOf(device, query.Choices);
    query.HasText = true;
    query.TextPrompt = "PDF file";
    query.Text = device.PdfFileName();
    query.Values.push_back({"Orientation (0 vertical, 1 horizontal)", 0, 1, 1, static_cast<double>(landscape)});
    const auto showForm = [&device, parent](TValueQuery& q) {
        QPrintDialog dialog(&device.Printer(), parent);
        if (dialog.exec() != QDialog::Accepted) return false;
        q.Text = device.PdfFileName();
        q.ChoiceIndex = ChoiceOf(device, q.Choices);
        q.Values[0].Value = device.Landscape() ? 1 : 0;
        return true;
    };
    if (!UserInterface().QueryValues(query, showForm)) return false;
    const int32_t last = static_cast<int32_t>(query.Choices.size()) - 1;
    if (query.ChoiceIndex < 0 || query.ChoiceIndex >= last) {
        if (query.Text.empty()) {
            MessageDlg("Choose the PDF file to print into.", mtInformation, {mbOK});
            return false;
        }
        device.UsePdfFile(query.Text);
    } else {
        device.UsePrinter(query.Choices[query.ChoiceIndex]);
    }
    landscape = query.Values[0].Value != 0;
    return true;
}
