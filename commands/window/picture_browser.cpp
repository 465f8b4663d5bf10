#include "commands/window/picture_browser.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPagedPaintDevice>
#include <QPainter>
#include <algorithm>
#include <filesystem>

#include "effects/pixel_access.h"
#include "io/editor/picture_loader.h"
#include "io/editor/picture_saver.h"
#include "platform/vcl_bitmap.h"

namespace fs = std::filesystem;

TPictureBrowserMaker PictureBrowserMaker;
TFolderTreeMaker FolderTreeMaker;

void TPictureBrowser::PreparePages(int32_t rows, int32_t columns, uint8_t scope, int32_t) {
    fRows = std::max(1, rows);
    fColumns = std::max(1, columns);
    fPageFiles.clear();
    if (scope == 1) {
        fPageFiles = SelectedFiles();
    } else if (scope == 0) {
        fPageFiles = ShownFiles();
    }
    const int32_t perPage = fRows * fColumns;
    fPageCount = static_cast<int32_t>((fPageFiles.size() + perPage - 1) / perPage);
}

bool TPictureBrowser::PrintPages(double widthInches, double heightInches) {
    fAborted = false;
    QPaintDevice* device = nullptr;
    if (fPageCount == 0 || !BeginPrint || !BeginPrint(device) || !device) return false;
    QPainter painter;
    if (!painter.begin(device)) return false;
    const double dpi = device->logicalDpiX();
    const QRectF area(0, 0, widthInches * dpi, heightInches * device->logicalDpiY());
    const double cellW = area.width() / fColumns, cellH = area.height() / fRows;
    const int32_t perPage = fRows * fColumns;
    const bool captions = (CaptionOptions & 0xFF) || (CaptionOptions & 0xFF00) || (CaptionOptions & 0xFF0000);
    for (int32_t page = 0; page < fPageCount && !fAborted; ++page) {
        if (auto* paged = dynamic_cast<QPagedPaintDevice*>(device); paged && page > 0) paged->newPage();
        for (int32_t i = 0; i < perPage; ++i) {
            const size_t index = static_cast<size_t>(page) * perPage + i;
            if (index >= fPageFiles.size()) break;
            const QRectF cell(area.left() + (i % fColumns) * cellW, area.top() + (i / fColumns) * cellH, cellW, cellH);
            const double captionH = captions ? std::min(cellH * 0.25, dpi * 0.35) : 0;
            const QRectF box = cell.adjusted(cellW * 0.05, cellH * 0.05, -cellW * 0.05, -cellH * 0.05 - captionH);
            QImageReader reader(QString::fromStdString(fPageFiles[index]));
            reader.setAutoTransform(true);
            const QSize full = reader.size();
            if (full.isValid()) reader.setScaledSize(full.scaled(box.size().toSize(), Qt::KeepAspectRatio));
            const QImage image = reader.read();
            if (!image.isNull()) {
                const QRectF at(box.center().x() - image.width() / 2.0, box.center().y() - image.height() / 2.0,
                                image.width(), image.height());
                if (CaptionOptions & 0xFF000000) painter.fillRect(at.translated(dpi * 0.03, dpi * 0.03), Qt::gray);
                painter.drawImage(at, image);
            }
            if (captions)
                painter.drawText(QRectF(cell.left(), box.bottom(), cellW, captionH), Qt::AlignCenter,
                                 QFileInfo(QString::fromStdString(fPageFiles[index])).fileName());
        }
        if (TContactSheetPrinter::OnProgress) TContactSheetPrinter::OnProgress((page + 1) * 100 / fPageCount);
    }
    return painter.end() && !fAborted;
}

std::vector<std::string> TPictureBrowser::DeleteToRecycleBin(int32_t scope, int32_t) {
    std::vector<std::string> kept;
    for (const std::string& file : scope == 0 ? ShownFiles() : SelectedFiles()) {
        if (!MoveFileToTrash(file)) kept.push_back(file);
    }
    return kept;
}

std::vector<std::string> TPictureBrowser::ConvertFiles(const std::string& folder, const std::string& extension,
                                                       int32_t scope, int32_t) {
    const std::vector<std::string> files = scope == 0 ? ShownFiles() : SelectedFiles();
    std::vector<std::string> failed;
    fAborted = false;
    int32_t done = 0;
    for (const std::string& file : files) {
        if (fAborted) break;
        TBitmap bitmap;
        bitmap.SetPixelFormat(pf24bit);
        int32_t dpi = 0;
        try {
            OpenPictureFile(bitmap, 0, file, dpi, {});
            ConvertPixelFormat(bitmap, pf24bit);
            const std::string target = (fs::path(folder) / fs::path(file).stem()).string() + extension;
            if (!SavePictureByExtension(bitmap, target, 90, false, true, false, 24, true).Ok()) failed.push_back(file);
        } catch (const std::exception&) {
            failed.push_back(file);
        }
        if (TPictureFileOperations::OnProgress)
            TPictureFileOperations::OnProgress(++done * 100 / static_cast<int32_t>(files.size()));
    }
    return failed;
}
