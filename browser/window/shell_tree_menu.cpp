// The folder tree's context menu: the host's menu, or the tree's own menu of a folder (open it
// in the file manager, rename it, move it to the Trash, make a folder in it).
#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "browser/browser_shell.h"
#include "browser/window/shell_tree.h"
#include "platform/ui.h"
#include "shell/services/app_paths.h"

namespace {

// Turns a right click or the menu key into a menu for one node and carries out the commands of the
// tree's own menu. contextMenuEvent picks the node, DoPopupMenu may refuse it, and PopupAt selects
// it and opens either the host's menu or the one ShowSystemMenu prepares. The commands find their
// node again through fMenuIndex, since it may go while a menu or a question is open. Making or
// trashing a folder changes the disk first and then re-reads the folder that holds it.
bool IsRootNode(const TShellnode* node) { return !node->Parent() || !node->Parent()->Parent(); }

// Adding an entry to a folder takes the right to search it as well as to write it, so both are
// asked for.
bool CanWrite(const std::string& folder) { return ::access(folder.c_str(), W_OK | X_OK) == 0; }

}  // namespace

// A persistent index follows its row through inserts and removals and turns invalid when the row
// goes, so a removed node gives null here, not a dangling pointer.
TShellnode* TShellTree::MenuNode() const { return fMenuIndex.isValid() ? fModel->NodeOf(fMenuIndex) : nullptr; }

bool TShellTree::DoPopupMenu(TShellnode* node) {
    if (!node) return false;
    bool allow = true;
    if (OnPopupMenu) OnPopupMenu(node, allow);
    return allow;
}

void TShellTree::mousePressEvent(QMouseEvent* event) {
    // The right button leaves the selection to the context menu, which puts it back afterwards.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void TShellTree::mouseReleaseEvent(QMouseEvent* event) {
    // Nor may its release start an in-place rename of the item a left click pressed before.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTreeView::mouseReleaseEvent(event);
}

void TShellTree::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    TShellnode* node = nullptr;
    QPoint at;
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // The mouse may be anywhere when the key is pressed, so the selected node is used and the
        // menu opens at the middle of its row.
        node = Selected();
        if (node) at = viewport()->mapToGlobal(visualRect(fModel->IndexOf(node)).center());
    } else {
        const QModelIndex index = indexAt(viewport()->mapFromGlobal(event->globalPos()));
        node = index.isValid() ? fModel->NodeOf(index) : nullptr;
        at = event->globalPos();
    }
    if (!DoPopupMenu(node)) return;
    PopupAt(node, at);
}

void TShellTree::PopupAt(TShellnode* node, const QPoint& screenPoint) {
    QMenu* menu = PopupMenuMode == pmm_PopupMenu ? PopupMenu.data() : nullptr;
    // A missing host menu shows nothing and does not fall back to the tree's own; returning here
    // leaves the selection and fMenuIndex untouched.
    if (PopupMenuMode == pmm_PopupMenu && !menu) return;
    // The node is the selected one while its menu is open.
    fMenuIndex = fModel->IndexOf(node);
    // Read before Select below replaces it; when the node was already selected there is nothing to
    // put back.
    const TShellnode* previous = Selected();
    fMenuPrevious = previous && previous != node ? QPersistentModelIndex(fModel->IndexOf(previous))
                                                 : QPersistentModelIndex();
    Select(node);
    if (!menu) {
        ShowSystemMenu(node, screenPoint);
        menu = fNodeMenu;
    }
    // popup returns at once, so the selection can only be put back when the menu hides. The
    // connection ends after one use, or a menu opened again would gather one more each time.
    connect(
        menu, &QMenu::aboutToHide, this,
        [this] {
            if (fMenuPrevious.isValid()) Select(fModel->NodeOf(fMenuPrevious));
            fMenuPrevious = QPersistentModelIndex();
        },
        Qt::SingleShotConnection);
    menu->popup(screenPoint);
}

void TShellTree::ShowSystemMenu(TShellnode* node, const QPoint&) {
    if (!fNodeMenu) {
        fNodeMenu = new QMenu(this);
        fNodeMenu->setObjectName("ShellTreeMenu");
        OpenInFileManager1 = fNodeMenu->addAction("Open in File Manager");
        OpenInFileManager1->setObjectName("OpenInFileManager1");
        fNodeMenu->addSeparator();
        Rename1 = fNodeMenu->addAction("Rename");
        Rename1->setObjectName("Rename1");
        MoveToTrash1 = fNodeMenu->addAction("Move to Trash");
        MoveToTrash1->setObjectName("MoveToTrash1");
        fNodeMenu->addSeparator();
        NewFolder1 = fNodeMenu->addAction("New Folder");
        NewFolder1->setObjectName("NewFolder1");
        // The handlers look the node up when triggered, so this one set of connections serves
        // every later opening.
        connect(OpenInFileManager1, &QAction::triggered, this, [this] {
            if (TShellnode* target = MenuNode()) ShellExploreFolder(target->AbsolutePath);
        });
        connect(Rename1, &QAction::triggered, this, [this] { RenameMenuNode(); });
        connect(MoveToTrash1, &QAction::triggered, this, [this] { TrashMenuNode(); });
        connect(NewFolder1, &QAction::triggered, this, [this] { NewFolderInMenuNode(); });
    }
    fMenuIndex = fModel->IndexOf(node);
    // The roots are not renamed or thrown away; the rest only where their folder may be written.
    const bool changeable = !IsRootNode(node) && (node->Attributes & SFGAO_CANRENAME);
    OpenInFileManager1->setEnabled(!node->AbsolutePath.empty());
    Rename1->setEnabled(changeable);
    MoveToTrash1->setEnabled(changeable);
    // This needs rights in the folder itself, not in its parent, so a root such as the home folder
    // can offer it while Rename and Move to Trash stay disabled.
    NewFolder1->setEnabled((node->Attributes & SFGAO_FOLDER) && CanWrite(node->AbsolutePath));
}

void TShellTree::RenameMenuNode() {
    TShellnode* node = MenuNode();
    if (!node) return;
    std::string name = node->RelativeName();
    if (!InputQuery("Rename", "New name:", name)) return;
    // The folder may have gone while the question was open.
    if ((node = MenuNode())) Rename(node, name);
}

void TShellTree::TrashMenuNode() {
    TShellnode* node = MenuNode();
    if (!node || IsRootNode(node)) return;
    // Copied now, as is the parent's index, because the node may be gone once the question is
    // answered.
    const std::string path = node->AbsolutePath;
    const QPersistentModelIndex parent(fModel->IndexOf(node->Parent()));
    if (MessageDlg("Move the folder \"" + node->RelativeName() + "\" and everything in it to the Trash?",
                   mtConfirmation, {mbYes, mbNo}) != mrYes)
        return;
    // A folder on a volume without a Trash is kept: nothing is ever deleted for good.
    if (!SendFilesToRecycleBin({path}).empty()) {
        MessageDlg("The folder \"" + path + "\" could not be moved to the Trash and was kept.", mtError, {mbOK});
        return;
    }
    if (parent.isValid()) RefreshNode(fModel->NodeOf(parent), false);
}

void TShellTree::NewFolderInMenuNode() {
    TShellnode* node = MenuNode();
    if (!node) return;
    std::string name = "New Folder";
    if (!InputQuery("New Folder", "Folder name:", name)) return;
    if (name.empty()) return;
    if (name.find('/') != std::string::npos || name == "." || name == "..") {
        MessageDlg("A name cannot hold \"/\" and cannot be \".\" or \"..\": \"" + name + "\".", mtError, {mbOK});
        return;
    }
    node = MenuNode();
    if (!node) return;
    // The root's own slash is dropped: "/" and "a" give "/a" and not "//a", while "/home" gives
    // "/home/a".
    const std::string path = (node->AbsolutePath == "/" ? "" : node->AbsolutePath) + "/" + name;
    if (::mkdir(path.c_str(), 0777) != 0) {
        // Saved first, since building the message could change errno.
        const int error = errno;
        MessageDlg(error == EEXIST ? "Cannot make the folder \"" + name + "\": it already exists."
                                   : "Cannot make the folder \"" + name + "\": " + std::strerror(error) + ".",
                   mtError, {mbOK});
        return;
    }
    RefreshNode(node, false);
    node->ChildrenRead = true;
    Expand(node);
    // If the new folder is not among the listed children, nothing matches and the selection stays.
    for (const auto& child : node->Children())
        if (child->RelativeName() == name) Select(child.get());
}
