/*
 * Shows the information window of one picture: its name, folder, size and date, its EXIF values in
 * a pair of grids and a preview decoded in the background. ShowPictureInfo sets the file, fills
 * the fields on the calling thread and hands the decoding to a pool task, which posts progress and
 * picture back to the main thread. FileName ties these together, since a finished picture is shown
 * only if it still carries that name. Saving writes the EXIF texts first and renames second, then
 * reports through OnRenamed. The flags fFilling and fSyncing keep the form's own changes to the
 * grids from being taken for the user's.
 */
#include "browser/window/pixovane_info_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QThreadPool>
#include <QVBoxLayout>
#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "browser/browser_utils.h"
#include "browser/picture_info.h"
#include "browser/thumb_image.h"
#include "imaging/ie_bitmap.h"
#include "io/imvora_io.h"
#include "io/io_params.h"
#include "platform/ui.h"
#include "shell/services/utility_routines.h"

namespace fs = std::filesystem;

// ---- the preview loader ----

void TPixovane_LoadPicThread::LoadFile(const std::string& fileName) {
    // Hands this object over to the global thread pool, which deletes it after run(). The handlers
    // must be set before this call, and the caller must not touch the object afterwards. Priority
    // -1 queues it behind tasks started with the default priority 0.
    FileName = fileName;
    setAutoDelete(true);
    QThreadPool::globalInstance()->start(this, -1);
}

// Decodes the file on a pool thread and posts the result to the main thread. A failed or aborted
// load posts a null image, so the receiver hears of the end in these cases too.
void TPixovane_LoadPicThread::run() {
    TIEBitmap bitmap;
    TImvoraIO io;
    io.SetAttachedIEBitmap(&bitmap);
    TIOParamsVals& p = io.Params();
    p.RAW_GAMMA = 0.6;
    p.RAW_BRIGHT = 1.0;
    p.RAW_REDSCALE = 1.0;
    p.RAW_BLUESCALE = 1.0;
    p.RAW_QUICKINTERPOLATE = true;
    p.RAW_USECAMERAWB = true;
    p.RAW_USEAUTOWB = false;
    p.RAW_FOURCOLORRGB = false;
    p.RAW_AUTOADJUSTCOLORS = false;
    // The handlers run on the main thread; they belong to a form that checks it still
    // wants this picture.
    auto loaded = OnLoaded;
    // The queued calls capture copies of the handlers instead of this, because the pool may have
    // deleted the task before the main thread gets to them.
    auto progress = OnProgress;
    io.OnProgress = [this, progress](TObject*, int32_t percent) {
        Percent = percent;
        if (progress)
            QMetaObject::invokeMethod(qApp, [progress, percent] { progress(percent); }, Qt::QueuedConnection);
    };
    QImage image;
    try {
        io.LoadFromFileByExtension(FileName);
        // Shown as its thumbnail shows it: turned upright by its EXIF orientation.
        if (!io.Aborting() && !bitmap.IsEmpty() && p.EXIF_HASEXIF)
            pixovane::ApplyExifOrientation(bitmap, p.EXIF_ORIENTATION());
        // copy() gives the image pixels of its own; bitmap is local and is gone by the time the
        // queued call uses the image.
        if (!io.Aborting() && !bitmap.IsEmpty()) image = ThumbBufferImage(bitmap).copy();
    } catch (const std::exception&) {
        image = QImage();
    }
    // The name travels with the picture so that the form can tell a late result from the one it
    // waits for.
    const std::string name = FileName;
    if (loaded) QMetaObject::invokeMethod(qApp, [loaded, image, name] { loaded(image, name); }, Qt::QueuedConnection);
}

// ---- the form ----

namespace {

// Rows 4 to 15 of the values: grey, framed, not editable.
class TGreyRowsDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Rows below kEditableInfoRows keep the standard look. The others are drawn by hand without
    // looking at option.state, so they show no selection highlight.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (index.row() < kEditableInfoRows) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        painter->fillRect(option.rect, QColor(232, 232, 232));
        painter->setPen(QColor(160, 160, 160));
        // A one pixel pen draws the right and bottom edges just outside the given rectangle, so it
        // is made one smaller to keep the frame inside the cell.
        painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
        painter->setPen(option.palette.color(QPalette::Text));
        painter->drawText(option.rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                          index.data().toString());
    }
};

// Builds one of the two side by side grids. Both get the same row count and row height, which is
// what lets SyncScroll copy a scroll value from one to the other unchanged.
QTableWidget* MakeGrid(QWidget* parent, const char* name, int width) {
    auto* grid = new QTableWidget(18, 1, parent);
    grid->setObjectName(name);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->setColumnWidth(0, width);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->verticalHeader()->setDefaultSectionSize(18);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // A new table has no items and item() would return null; the constructor and FillPictureInfo
    // use the items without checking.
    for (int row = 0; row < 18; ++row) grid->setItem(row, 0, new QTableWidgetItem);
    return grid;
}

}  // namespace

TPixovane_InfoForm::TPixovane_InfoForm(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setObjectName("Pixovane_InfoForm");
    setWindowTitle("Picture Info");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);

    Panel_EditName = new QWidget(this);
    Edit_FileName = new QLineEdit(Panel_EditName);
    Edit_FileName->setObjectName("Edit_FileName");
    (new QHBoxLayout(Panel_EditName))->addWidget(Edit_FileName);
    Panel_EditName->layout()->setContentsMargins(0, 0, 0, 0);

    Panel_Fileinfo = new QWidget(this);
    Label_Location = new QLabel(Panel_Fileinfo);
    Label_FSize = new QLabel("Size:", Panel_Fileinfo);
    Label_FDate = new QLabel("File Date:", Panel_Fileinfo);
    auto* infoLayout = new QVBoxLayout(Panel_Fileinfo);
    infoLayout->setContentsMargins(0, 0, 0, 0);
    for (QLabel* label : {Label_Location, Label_FSize, Label_FDate}) infoLayout->addWidget(label);

    Panel_info = new QWidget(this);
    Panel_exif = new QWidget(Panel_info);
    SG1 = MakeGrid(Panel_exif, "SG1", 82);
    // Hiding the bar does not stop the grid from scrolling: its scroll bar object still holds the
    // position that SyncScroll sets and listens to.
    SG1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SG1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SG1->setFixedWidth(86);
    SG2 = MakeGrid(Panel_exif, "SG2", 156);
    SG2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The view does not take ownership of a delegate, so SG2 is made its parent.
    SG2->setItemDelegate(new TGreyRowsDelegate(SG2));
    SG2->setMinimumWidth(176);
    auto* exifLayout = new QHBoxLayout(Panel_exif);
    exifLayout->setContentsMargins(0, 0, 0, 0);
    exifLayout->setSpacing(0);
    exifLayout->addWidget(SG1);
    exifLayout->addWidget(SG2, 1);
    (new QVBoxLayout(Panel_info))->addWidget(Panel_exif);
    Panel_info->layout()->setContentsMargins(0, 0, 0, 0);
    // Eight of the 18 rows are in view at a time: 18 * 8 + 4 = 148 pixels.
    Panel_info->setFixedHeight(18 * 8 + 4);

    Panel_save = new QWidget(this);
    Button_save = new QPushButton("Save", Panel_save);
    Button_save->setObjectName("Button_save");
    // This panel has no layout. The four extra pixels leave two above and two below the button,
    // which resizeEvent places at y = 2.
    Panel_save->setFixedHeight(Button_save->sizeHint().height() + 4);

    Panel_preview = new QWidget(this);
    ImvoraView1 = new QScrollArea(Panel_preview);
    ImvoraView1->setObjectName("ImvoraView1");
    ImvoraView1->setAlignment(Qt::AlignCenter);
    ImvoraView1->setMinimumSize(260, 180);
    // Created without a parent because setWidget makes the scroll area its owner.
    PreviewImage = new QLabel;
    PreviewImage->setAlignment(Qt::AlignCenter);
    ImvoraView1->setWidget(PreviewImage);
    Panel_Progress = new QWidget(Panel_preview);
    ProgressBar1 = new QProgressBar(Panel_Progress);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    button_close = new QPushButton("Close", Panel_Progress);
    auto* progressLayout = new QHBoxLayout(Panel_Progress);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressLayout->addWidget(ProgressBar1, 1);
    progressLayout->addWidget(button_close);
    auto* previewLayout = new QVBoxLayout(Panel_preview);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->addWidget(ImvoraView1, 1);
    previewLayout->addWidget(Panel_Progress);

    layout->addWidget(Panel_EditName);
    layout->addWidget(Panel_Fileinfo);
    layout->addWidget(Panel_info);
    layout->addWidget(Panel_save);
    layout->addWidget(Panel_preview, 1);
    resize(280, 520);

    // Only 16 rows have a label; the last two stay blank in both grids.
    for (int row = 0; row < 16; ++row) SG1->item(row, 0)->setText(kPictureInfoLabels[row]);
    connect(SG1, &QTableWidget::currentCellChanged, this, [this](int row) { CellSelected(row); });
    connect(SG2, &QTableWidget::currentCellChanged, this, [this](int row) { CellSelected(row); });
    connect(SG1->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) { SyncScroll(SG1, v); });
    connect(SG2->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) { SyncScroll(SG2, v); });
    connect(SG2, &QTableWidget::itemChanged, this, [this] {
        // setText and setFlags in FillPictureInfo also raise itemChanged; fFilling keeps them from
        // enabling the button.
        if (!fFilling) Button_save->setEnabled(true);
    });
    // textEdited comes only from the user's typing, not from setText, so no guard is needed here.
    connect(Edit_FileName, &QLineEdit::textEdited, this, [this] { Button_save->setEnabled(true); });
    connect(Button_save, &QPushButton::clicked, this, [this] { Button_saveClick(); });
    connect(button_close, &QPushButton::clicked, this, [this] { close(); });
}

TPixovane_InfoForm::~TPixovane_InfoForm() = default;

// Can be called again for another picture while the window is open. The fields are set first
// because both the filling and the preview load read them.
void TPixovane_InfoForm::ShowPictureInfo(int32_t index, const std::string& fileName, uint8_t options) {
    Index = index;
    FileName = fileName;
    Options = options;
    HasExif = false;
    FillPictureInfo();
    StartPreviewLoad();
    show();
    SG2->viewport()->update();
}

// Bit 0 of Options decides whether the name can be changed, HasExif whether the grids are shown,
// and fIsJpeg whether their first rows can be edited.
void TPixovane_InfoForm::FillPictureInfo() {
    setWindowTitle(QString::fromStdString(PictureInfoCaption(Index)));
    const TPictureInfo info = ReadPictureInfo(FileName);
    fIsJpeg = info.IsJpeg;
    Edit_FileName->setText(QString::fromStdString(info.Name));
    Edit_FileName->setToolTip(QString::fromStdString(FileName));
    const QString folder = QString::fromStdString(info.Folder);
    // Takes three quarters of the width, but at least 40 pixels. In a form 280 wide whose label is
    // no wider than 272, that is 0.75 * 272 = 204. The full folder remains in the tooltip.
    const int room = std::max(40, static_cast<int>(0.75 * std::max(Label_Location->width(), width() - 8)));
    Label_Location->setText(QFontMetrics(Label_Location->font()).elidedText(folder, Qt::ElideMiddle, room));
    Label_Location->setToolTip(folder);
    Label_FSize->setText(QString::fromStdString(info.SizeText));
    Label_FDate->setText(QString::fromStdString(info.DateText));
    HasExif = info.HasExif;
    fFilling = true;
    for (int row = 0; row < 18; ++row) {
        QTableWidgetItem* item = SG2->item(row, 0);
        // Rows without a value are set to empty text, which also clears what the previous picture
        // left there.
        item->setText(row < 16 && HasExif ? QString::fromStdString(info.Values[row]) : QString());
        // XP texts are kept only in a JPEG: elsewhere they could not be saved.
        const bool editable = row < kEditableInfoRows && fIsJpeg;
        item->setFlags(editable ? item->flags() | Qt::ItemIsEditable : item->flags() & ~Qt::ItemIsEditable);
    }
    fFilling = false;
    const bool rename = (Options & 1) != 0;
    Panel_save->setVisible(rename || HasExif);
    Button_save->setText(rename ? "Save" : "Save Exif");
    Button_save->setEnabled(false);
    Edit_FileName->setReadOnly(!rename);
    Panel_info->setVisible(HasExif);
}

void TPixovane_InfoForm::StartPreviewLoad() {
    // An earlier load runs to its end; its picture is dropped by the name check.
    auto* thread = new TPixovane_LoadPicThread;
    // The pointer turns null when the form is destroyed, so a load that outlives the form calls
    // nothing on it.
    QPointer<TPixovane_InfoForm> self(this);
    thread->OnLoaded = [self](const QImage& bitmap, const std::string& name) {
        if (self) self->ShowPreview(bitmap, name);
    };
    thread->OnProgress = [self](int32_t percent) {
        if (self) self->ShowLoadProgress(percent);
    };
    Loading = true;
    thread->LoadFile(FileName);
}

void TPixovane_InfoForm::ShowLoadProgress(int32_t percent) {
    // Only multiples of ten move the bar: 50 is shown, 47 is ignored.
    if (percent % 10 == 0) ProgressBar1->setValue(percent);
}

void TPixovane_InfoForm::ShowPreview(const QImage& bitmap, const std::string& name) {
    ProgressBar1->setValue(0);
    if (name == FileName && !bitmap.isNull()) {
        const QSize room = ImvoraView1->viewport()->size();
        QImage shown = bitmap;
        fZoom = 100;
        if (bitmap.width() > room.width() || bitmap.height() > room.height()) {
            shown = bitmap.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            // Larger pictures are shrunk to fit, smaller ones stay at 100. A 4000 x 3000 picture
            // in a 260 x 180 view becomes 240 x 180, giving a zoom of 6.
            fZoom = 100.0 * shown.width() / bitmap.width();
        }
        PreviewImage->setPixmap(QPixmap::fromImage(shown));
        // The scroll area does not resize its widget by itself, so the label must be given the
        // picture's size.
        PreviewImage->resize(shown.size());
    }
    // A late result for another file must not end the wait for the current one.
    if (name == FileName) Loading = false;
}

// Keeps the same row current in both grids. setCurrentCell raises the signal that leads back here,
// and fSyncing ends that loop; SyncScroll shares the flag, so scrolling during these calls is not
// passed on either.
void TPixovane_InfoForm::CellSelected(int row) {
    if (fSyncing) return;
    fSyncing = true;
    if (SG1->currentRow() != row) SG1->setCurrentCell(row, 0);
    if (SG2->currentRow() != row) SG2->setCurrentCell(row, 0);
    fSyncing = false;
}

void TPixovane_InfoForm::SyncScroll(QTableWidget* from, int value) {
    if (fSyncing) return;
    fSyncing = true;
    (from == SG1 ? SG2 : SG1)->verticalScrollBar()->setValue(value);
    fSyncing = false;
}

// The new name is checked before anything is written. The EXIF texts then go to the file under its
// old name, and the rename follows.
void TPixovane_InfoForm::Button_saveClick() {
    std::string newName = FileName;
    if (Options & 1) {
        std::string error;
        newName = RenameTarget(FileName, Edit_FileName->text().toStdString(), error);
        if (newName.empty()) {
            MessageDlg(error, mtWarning, {mbOK});
            return;
        }
    }
    if (HasExif && fIsJpeg) {
        // The array has four places, so kEditableInfoRows must not exceed four.
        std::array<std::string, 4> texts;
        for (int row = 0; row < kEditableInfoRows; ++row) texts[row] = SG2->item(row, 0)->text().toStdString();
        if (!SaveExifFields(FileName, texts)) {
            MessageDlg("The picture's EXIF texts could not be saved: " + FileName, mtWarning, {mbOK});
            return;
        }
    }
    Button_save->setEnabled(false);
    if (newName != FileName) {
        // Never over a file that appeared meanwhile.
        if (!RenameNoReplace(FileName, newName)) {
            MessageDlg("The file could not be renamed: " + FileName, mtWarning, {mbOK});
            return;
        }
        // Changed only after the rename succeeded, so FileName keeps naming the existing file when
        // it fails.
        FileName = newName;
        Edit_FileName->setToolTip(QString::fromStdString(FileName));
    }
    // Also called when only EXIF texts were saved; the name passed is then the unchanged one.
    if (OnRenamed) OnRenamed(Index, FileName);
}

// The handler runs before the base class handles the event, for the Close button as well as the
// window's own.
void TPixovane_InfoForm::closeEvent(QCloseEvent* event) {
    if (OnInfoClose) OnInfoClose(this);
    QWidget::closeEvent(event);
}

void TPixovane_InfoForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Centres the button by hand: a panel 272 wide and a button 80 wide give x = 96.
    Button_save->move((Panel_save->width() - Button_save->width()) / 2, 2);
}
