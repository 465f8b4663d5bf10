// The printer the "Print Picture" dialog prints on: the default printer through Qt's print
// support, or a PDF file. Without a printer set up it works on a PDF printer (A4, 600 dpi),
// so that the dialog still shows the page and can print to a file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "commands/print_layout.h"

class QPrinter;
class QWidget;

class TQtPrinterDevice : public TPrinterDevice {
public:
    TQtPrinterDevice();
    ~TQtPrinterDevice() override;

    bool PrinterAvailable() const override { return fHasPrinter; }
    void SetLandscape(bool landscape) override;
    bool Landscape() const override;
    bool GetPrinterMetrics(TPrinterMetrics& metrics) const override;
    bool PrintPicture(const TRect& printRect, const TPrintPicture& picture) override;

    // The printers set up on this machine, and the choice between one of them and a file.
    static std::vector<std::string> PrinterNames();
    void UsePrinter(const std::string& name);
    void UsePdfFile(const std::string& fileName);
    bool PrintsToPdf() const;
    std::string PrinterName() const;
    std::string PdfFileName() const;
    QPrinter& Printer() { return *fPrinter; }

private:
    std::unique_ptr<QPrinter> fPrinter;
    bool fHasPrinter = false;
};

// The printer setup through the user-interface seam (form "PrinterSetupDialog1"): one of the
// printers or "PDF file" with the file's name, and the orientation; the program shows Qt's
// print dialog. The choice goes into device; false on cancel.
bool PrinterSetupQuery(TQtPrinterDevice& device, QWidget* parent, bool& landscape);
