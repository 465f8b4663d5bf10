#include "browser/window/choose_directory_form.h"

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "platform/ui.h"

QPointer<Tchoosedirectoryform> choosedirectoryform;

Tchoosedirectoryform::Tchoosedirectoryform(QWidget* parent) : QDialog(parent, Qt::Tool) {
    setObjectName("choosedirectoryform");
    setWindowTitle("Choose directory :");
    setModal(true);
    resize(219, 304);
    QFont times("Times New Roman");
    setFont(times);
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Label1->setWordWrap(true);
    Edit_Folder = new QLineEdit(this);
    Edit_Folder->setObjectName("Edit_Folder");
    Edit_Folder->setToolTip("Type a folder and press Enter to open it");
    fModel = new QFileSystemModel(this);
    fModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);  // hidden folders (".name") stay hidden
    fModel->setRootPath("/");
    DirectoryListBox1 = new QTreeView(this);
    DirectoryListBox1->setObjectName("DirectoryListBox1");
    DirectoryListBox1->setModel(fModel);
    DirectoryListBox1->setRootIndex(fModel->index("/"));
    for (int column = 1; column < fModel->columnCount(); ++column) DirectoryListBox1->hideColumn(column);
    DirectoryListBox1->header()->hide();
    DirectoryListBox1->setCursor(Qt::PointingHandCursor);
    BitBtn1 = new QPushButton("Ok", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn2 = new QPushButton("Cancel", this);
    BitBtn2->setObjectName("BitBtn2");
    QFont bold = BitBtn2->font();
    bold.setBold(true);
    BitBtn2->setFont(bold);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(Label1);
    layout->addWidget(Edit_Folder);
    layout->addWidget(DirectoryListBox1, 1);
    layout->addLayout(buttons);
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        if (TakeTypedFolder()) accept();
    });
    // Enter in the field opens the typed folder; it never presses "Ok" by itself.
    BitBtn1->setAutoDefault(false);
    BitBtn2->setAutoDefault(false);
    connect(Edit_Folder, &QLineEdit::returnPressed, this, [this] { TakeTypedFolder(); });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    // A single click opens the folder.
    connect(DirectoryListBox1, &QTreeView::clicked, this, [this] { OpenCurrent(); });
    connect(DirectoryListBox1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { OpenCurrent(); });
    // The model reads and sorts folders in the background: rows come in above the folder
    // asked for until its parents are read, so it is brought into view again after each such
    // change, unless the user has moved on to another one. Folders opened elsewhere do not
    // move the view.
    connect(fModel, &QFileSystemModel::rowsInserted, this,
            [this](const QModelIndex& parent, int, int) { KeepShownFolderInView(parent); });
    connect(fModel, &QFileSystemModel::layoutChanged, this,
            [this](const QList<QPersistentModelIndex>& parents, QAbstractItemModel::LayoutChangeHint) {
                if (parents.isEmpty()) KeepShownFolderInView(QModelIndex());
                for (const QPersistentModelIndex& parent : parents) KeepShownFolderInView(parent);
            });
    SetDirectory(QDir::homePath().toStdString());
}

void Tchoosedirectoryform::SetDirectory(const std::string& folder) {
    std::error_code error;
    if (folder.empty() || !std::filesystem::is_directory(folder, error)) return;
    std::string path = std::filesystem::absolute(folder, error).lexically_normal().string();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const QModelIndex index = fModel->index(QString::fromStdString(path));
    if (!index.isValid()) return;
    fShownFolder = path;
    DirectoryListBox1->setCurrentIndex(index);
    DirectoryListBox1->scrollTo(index);
    fDirectory = path;
    Label1->setText(QString::fromStdString(fDirectory));
    Edit_Folder->setText(Label1->text());
}

void Tchoosedirectoryform::KeepShownFolderInView(const QModelIndex& changed) {
    if (fShownFolder.empty() || fScrollQueued) return;
    if (changed.isValid()) {
        const std::string folder = fModel->filePath(changed).toStdString();
        const std::string prefix = folder == "/" ? folder : folder + "/";
        if (fShownFolder.rfind(prefix, 0) != 0) return;
    }
    // After the view has taken in the change.
    fScrollQueued = true;
    QTimer::singleShot(0, this, [this] {
        fScrollQueued = false;
        const QModelIndex index = fModel->index(QString::fromStdString(fShownFolder));
        if (index.isValid() && DirectoryListBox1->currentIndex() == index) DirectoryListBox1->scrollTo(index);
    });
}

void Tchoosedirectoryform::OpenCurrent() {
    const QModelIndex index = DirectoryListBox1->currentIndex();
    if (!index.isValid()) return;
    DirectoryListBox1->expand(index);
    fDirectory = fModel->filePath(index).toStdString();
    Label1->setText(QString::fromStdString(fDirectory));
    Edit_Folder->setText(Label1->text());
}

bool Tchoosedirectoryform::TakeTypedFolder() {
    std::string typed = Edit_Folder->text().trimmed().toStdString();
    if (typed == "~" || typed.rfind("~/", 0) == 0) typed = QDir::homePath().toStdString() + typed.substr(1);
    while (typed.size() > 1 && typed.back() == '/') typed.pop_back();
    if (typed.empty() || typed == fDirectory) return true;
    std::error_code error;
    const bool whole = std::filesystem::path(typed).is_absolute();
    if (!whole || !std::filesystem::is_directory(typed, error)) {
        MessageDlg("\"" + typed + "\" is not a folder." +
                       (whole ? std::string() : std::string(" Type a folder's whole path, starting with \"/\".")),
                   mtError, {mbOK});
        Edit_Folder->setFocus();
        Edit_Folder->selectAll();
        return false;
    }
    std::string path = std::filesystem::path(typed).lexically_normal().string();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    SetDirectory(path);
    // The tree may not have read that far yet: the typed folder is the answer all the same.
    fDirectory = path;
    Label1->setText(QString::fromStdString(fDirectory));
    Edit_Folder->setText(Label1->text());
    return true;
}

bool ChooseDirectory(QWidget* parent, std::string& folder, const std::string& caption) {
    auto* form = new Tchoosedirectoryform(parent);
    choosedirectoryform = form;
    if (!caption.empty()) form->setWindowTitle(QString::fromStdString(caption));
    // The window manager draws the title between its icon and its buttons: a caption longer
    // than the chooser is wide would be cut ("Choose Brushes Directory:").
    // The chooser's own face is narrower than the bold desktop face of title bars.
    QFont title = QApplication::font();
    title.setBold(true);
    form->resize(std::max(form->width(), QFontMetrics(title).horizontalAdvance(form->windowTitle()) + 120), form->height());
    form->SetDirectory(folder);
    const QPointer<Tchoosedirectoryform> alive(form);
    const bool ok = form->exec() == QDialog::Accepted;
    if (!alive) return false;
    if (ok) folder = form->Directory();
    form->deleteLater();
    return ok;
}
