/*
 * Lets the user sort layer names between a list of available layers and a list of group members,
 * with a small picture of the layer picked last. The group list itself is the working state: it is
 * filled from the stored group on opening, and every move between the lists writes it back whole.
 * Moves and clicks both end in one selection helper, which picks a single row, draws its preview
 * and refreshes the move buttons. The open dialog is reachable through a global pointer, and the
 * dialog deletes itself when closed.
 */
#include "editing/window/group_layers_dialog.h"

#include <QGridLayout>
#include <algorithm>
#include <QImage>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "editing/document.h"
#include "editing/layer_files.h"
#include "editing/layer_groups.h"
#include "effects/pixel_access.h"

TGroupLayersDlg* GroupLayersDlg = nullptr;

namespace {
constexpr int kPreviewSize = 160;
}

TGroupLayersDlg::TGroupLayersDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("GroupLayersDlg");
    setWindowTitle("Group Layers");
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_DeleteOnClose);
    SrcList = new QListWidget(this);
    SrcList->setObjectName("SrcList");
    SrcList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Only this list sorts itself, so names returned to it fall into alphabetical place. DstList
    // keeps the order in which names are added, and StoreGroup passes on that order.
    SrcList->setSortingEnabled(true);
    DstList = new QListWidget(this);
    DstList->setObjectName("DstList");
    DstList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto button = [this](const char* caption, const char* name) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        return b;
    };
    IncludeBtn = button(">", "IncludeBtn");
    IncAllBtn = button(">>", "IncAllBtn");
    ExcludeBtn = button("<", "ExcludeBtn");
    ExAllBtn = button("<<", "ExAllBtn");
    btnOk = button("OK", "btnOk");
    // A framed box, so that the preview area shows even while it is empty.
    auto* previewBox = new QFrame(this);
    previewBox->setFrameShape(QFrame::StyledPanel);
    previewBox->setFrameShadow(QFrame::Sunken);
    Panel3 = previewBox;
    Panel3->setObjectName("Panel3");
    Panel3->setFixedSize(kPreviewSize, kPreviewSize);
    Image1 = new QLabel(Panel3);
    Image1->setObjectName("Image1");

    auto* moves = new QVBoxLayout;
    moves->addStretch();
    for (QPushButton* b : {IncludeBtn, IncAllBtn, ExcludeBtn, ExAllBtn}) moves->addWidget(b);
    moves->addStretch();
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("Available Layers :", this), 0, 0);
    grid->addWidget(new QLabel("Group :", this), 0, 2);
    grid->addWidget(SrcList, 1, 0);
    grid->addLayout(moves, 1, 1);
    grid->addWidget(DstList, 1, 2);
    grid->addWidget(Panel3, 1, 3);
    grid->addWidget(btnOk, 2, 3);

    connect(IncludeBtn, &QPushButton::clicked, this, &TGroupLayersDlg::IncludeBtnClick);
    connect(ExcludeBtn, &QPushButton::clicked, this, &TGroupLayersDlg::ExcludeBtnClick);
    connect(IncAllBtn, &QPushButton::clicked, this, &TGroupLayersDlg::IncAllBtnClick);
    connect(ExAllBtn, &QPushButton::clicked, this, &TGroupLayersDlg::ExcAllBtnClick);
    connect(SrcList, &QListWidget::itemClicked, this, &TGroupLayersDlg::SrcListClick);
    connect(DstList, &QListWidget::itemClicked, this, &TGroupLayersDlg::DstListClick);
    connect(btnOk, &QPushButton::clicked, this, &TGroupLayersDlg::btnOkClick);
    // The lists must be filled before the buttons are updated, since their enabled state comes
    // from the item counts.
    LoadGroupLists();
    UpdateGroupButtons();
    if (parent) move(parent->geometry().center() - rect().center());
    GroupLayersDlg = this;
}

TGroupLayersDlg::~TGroupLayersDlg() {
    // The pointer is cleared only if it still refers to this dialog, because a later constructor
    // may have replaced it.
    if (GroupLayersDlg == this) GroupLayersDlg = nullptr;
}

void TGroupLayersDlg::LoadGroupLists() {
    SrcList->clear();
    DstList->clear();
    for (const std::string& name : GroupMemberNames()) DstList->addItem(QString::fromStdString(name));
    for (const std::string& name : AvailableLayerNames()) SrcList->addItem(QString::fromStdString(name));
}

void TGroupLayersDlg::StoreGroup() {
    std::vector<std::string> names;
    for (int i = 0; i < DstList->count(); ++i) names.push_back(DstList->item(i)->text().toStdString());
    StoreGroupFromNames(names);
}

void TGroupLayersDlg::UpdateGroupButtons() { SetButtons(); }

// Enabling depends on whether a list has rows, not on a selection. A click with nothing selected
// therefore moves nothing.
void TGroupLayersDlg::SetButtons() {
    IncludeBtn->setEnabled(SrcList->count() > 0);
    IncAllBtn->setEnabled(SrcList->count() > 0);
    ExcludeBtn->setEnabled(DstList->count() > 0);
    ExAllBtn->setEnabled(DstList->count() > 0);
}

int TGroupLayersDlg::GetFirstSelection(QListWidget* list) const {
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected()) return i;
    return -1;
}

void TGroupLayersDlg::MoveSelected(QListWidget* list, QListWidget* target) {
    // Runs from the bottom up because takeItem shifts the later rows down by one. Selected rows 1
    // and 3 are thus appended as 3, then 1, unless the target sorts.
    for (int i = list->count() - 1; i >= 0; --i)
        if (list->item(i)->isSelected()) {
            // takeItem hands ownership to the caller and addItem gives it to the target, so the
            // entry is never copied or freed here.
            QListWidgetItem* entry = list->takeItem(i);
            entry->setSelected(false);
            target->addItem(entry);
        }
    StoreGroup();
}

void TGroupLayersDlg::SetItem(QListWidget* list, int index) {
    list->setFocus();
    // An empty list must skip this block: the clamp's upper bound would be -1, below its lower
    // one. The last preview then stays. With rows present, an index of -1 becomes 0.
    if (list->count() > 0) {
        index = std::clamp(index, 0, list->count() - 1);
        list->clearSelection();
        list->setCurrentRow(index);
        list->item(index)->setSelected(true);
        ShowPreview(list->item(index)->text());
    }
    SetButtons();
}

void TGroupLayersDlg::ShowPreview(const QString& name) {
    const int32_t layer = LayerByName(name.toStdString());
    if (layer == 0) return;
    TBitmap picture;
    try {
        // Loading may throw; the old picture is then removed, so it cannot pass for this layer's.
        LoadLayerBitmap(false, layer, picture);
    } catch (const std::exception&) {
        Image1->clear();
        return;
    }
    ConvertPixelFormat(picture, pf24bit);
    if (picture.Width() < 1 || picture.Height() < 1) return;
    // The distance between two scan lines includes any row padding. A single row has no neighbour,
    // so its length is rounded up to 4 bytes: width 5 gives 15, then 16.
    const int stride = picture.Height() > 1 ? static_cast<int>(picture.ScanLine(1) - picture.ScanLine(0))
                                            : (3 * picture.Width() + 3) / 4 * 4;
    // The image borrows the pixels of picture, which must outlive it. Its format relies on the
    // 24-bit conversion above.
    QImage image(picture.ScanLine(0), picture.Width(), picture.Height(), stride, QImage::Format_BGR888);
    // Shrunk to fit the panel, never enlarged, and centred in it.
    QImage shown = image.width() > Panel3->width() || image.height() > Panel3->height()
                       ? image.scaled(Panel3->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)
                       : image.copy();
    Image1->setPixmap(QPixmap::fromImage(shown));
    Image1->resize(shown.size());
    // A 320x160 layer is shown as 160x80 and placed at (0, 40).
    Image1->move((Panel3->width() - shown.width()) / 2, (Panel3->height() - shown.height()) / 2);
}

void TGroupLayersDlg::IncludeBtnClick() {
    // Read before the move, which takes the selected rows away. With rows 2 and 3 of five
    // selected, row 2 afterwards holds the former row 4.
    const int first = GetFirstSelection(SrcList);
    MoveSelected(SrcList, DstList);
    SetItem(SrcList, first);
    UpdateGroupButtons();
}

void TGroupLayersDlg::ExcludeBtnClick() {
    const int first = GetFirstSelection(DstList);
    MoveSelected(DstList, SrcList);
    SetItem(DstList, first);
    UpdateGroupButtons();
}

void TGroupLayersDlg::MoveAll(QListWidget* from, QListWidget* to) {
    while (from->count() > 0) to->addItem(from->takeItem(0));
    SetItem(from, 0);
    StoreGroup();
    UpdateGroupButtons();
}

void TGroupLayersDlg::IncAllBtnClick() { MoveAll(SrcList, DstList); }

void TGroupLayersDlg::ExcAllBtnClick() { MoveAll(DstList, SrcList); }

void TGroupLayersDlg::SrcListClick() { SetItem(SrcList, SrcList->currentRow()); }

void TGroupLayersDlg::DstListClick() { SetItem(DstList, DstList->currentRow()); }

void TGroupLayersDlg::btnOkClick() {
    StoreGroup();
    // Closing also deletes the dialog, so the group has to be stored first.
    close();
}
