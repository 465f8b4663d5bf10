/*
 * Collects facts about one picture file and shows them in a small dialog that stays on top.
 * ReadPictureFileInfo takes name, folder, size and date from the file system before it asks the
 * picture reader for dimensions and resolution, so a file that cannot be read as a picture still
 * yields the rest. ShowPictureInfo fills a fresh record on each call and writes it to the fields.
 */
#include "shell/picture_info_window.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

#include "io/imvora_io.h"

// Empty until something is assigned. Test it before use, since calling an empty std::function
// throws.
std::function<void(QWidget* parent, int32_t index, const std::string& fileName, int32_t options)>
    PictureInfoShower;

bool ReadPictureFileInfo(const std::string& fileName, TPictureFileInfo& info) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(fileName, ec)) return false;
    const std::filesystem::path path(fileName);
    info.Name = path.filename().string();
    info.Folder = path.parent_path().string();
    info.ByteSize = static_cast<int64_t>(std::filesystem::file_size(path, ec));
    // On an error file_size returns the largest unsigned value, which the cast would turn into -1,
    // so the size is set to 0.
    if (ec) info.ByteSize = 0;
    info.Date = QFileInfo(QString::fromStdString(fileName))
                    .lastModified()
                    .toString("yyyy-MM-dd hh:mm")
                    .toStdString();
    TImvoraIO io;
    try {
        io.ReadParamsFromFile(fileName);
    } catch (const std::exception&) {
        return true;  // the file is there; only its picture data is unknown
    }
    if (io.Params().FILETYPE == 0) return true;
    info.Width = io.Params().WIDTH;
    info.Height = io.Params().HEIGHT;
    info.DpiX = io.Params().DPIX();
    info.DpiY = io.Params().DPIY();
    return true;
}

TPictureInfoWindow::TPictureInfoWindow(QWidget* parent) : QDialog(parent) {
    setObjectName("PictureInfoWindow");
    setWindowTitle("Picture Info");
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    // Closing deletes the window. It must therefore be created with new, and pointers to it are
    // invalid after it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* form = new QFormLayout;
    EditName = new QLineEdit(this);
    LabelFolder = new QLabel(this);
    LabelBytes = new QLabel(this);
    LabelSize = new QLabel(this);
    LabelDpi = new QLabel(this);
    LabelDate = new QLabel(this);
    form->addRow("File Name:", EditName);
    form->addRow("Folder:", LabelFolder);
    form->addRow("File Size:", LabelBytes);
    form->addRow("Dimensions:", LabelSize);
    form->addRow("Resolution:", LabelDpi);
    form->addRow("Date:", LabelDate);
    auto* close = new QPushButton("Close", this);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(close, 0, Qt::AlignRight);
    setMinimumWidth(420);
}

void TPictureInfoWindow::ShowPictureInfo(int32_t index, const std::string& fileName, int32_t options) {
    Index = index;
    Options = options;
    TPictureFileInfo info;
    // The result is not needed: for a missing file the record keeps its defaults, and the window
    // shows empty texts, "0 bytes" and "unknown".
    ReadPictureFileInfo(fileName, info);
    EditName->setText(QString::fromStdString(info.Name));
    // Only bit 0 counts: options 2 gives a read-only name, options 3 an editable one.
    EditName->setReadOnly((options & 1) == 0);
    LabelFolder->setText(QString::fromStdString(info.Folder));
    LabelBytes->setText(QString::number(info.ByteSize) + " bytes");
    LabelSize->setText(info.Width > 0 ? QString("%1 x %2 pixels").arg(info.Width).arg(info.Height) : QString("unknown"));
    LabelDpi->setText(info.DpiX > 0 ? QString("%1 x %2 DPI").arg(info.DpiX).arg(info.DpiY) : QString("unknown"));
    LabelDate->setText(QString::fromStdString(info.Date));
    show();
    raise();
}
