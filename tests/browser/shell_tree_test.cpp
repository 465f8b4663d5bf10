/*
 * Runs the folder tree widget against real folders on disk and checks what it lists, selects,
 * renames, watches and offers in its context menu. A fixture builds a small folder tree for each
 * test and roots a widget there, with Qt's model tester attached to its model; the tests then
 * change the disk, the options or the volumes and compare the node names with the expected order.
 * Changes seen by the file-system watchers arrive later and are waited for, while volume changes
 * and menu actions are checked straight after the call. Dialog answers have to be queued before
 * the action that asks for them. The menu tests add a shown window and send it mouse and menu
 * events.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <QContextMenuEvent>
#include <QMenu>

#include "browser/volume_provider.h"
#include "browser/window/shell_tree.h"
#include "platform/messages.h"
#include "../shell/scripted_dialogs.h"
#include "../shell/window_snapshot.h"
#include "tests/scoped_value.h"

namespace fs = std::filesystem;

namespace {

// A folder tree of its own for each test, with spaces and non-ASCII names.
class ShellTreeTest : public ::testing::Test {
protected:
    // Process id and test name together make the folder unique, and anything left under that name
    // by an earlier run is cleared before the new folders are made.
    void SetUp() override {
        fRoot = (fs::temp_directory_path() / ("shelltree-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                    .string();
        fs::remove_all(fRoot);
        // The names are picked for the listing rules: "a2" and "a10" tell number order from text
        // order, ".hidden" needs an option to show, and "empty" is the one visible folder with no
        // sub-folder, so it gets no expander.
        for (const char* folder : {"b folder/inner", "Café 漢/deep/deeper", "a2", "a10", ".hidden/x", "empty"})
            fs::create_directories(fRoot + "/" + folder);
        Touch("file.jpg");
    }
    void TearDown() override { fs::remove_all(fRoot); }
    // The size matters only where files are sorted by it. The stream is a temporary, so the file
    // is written and closed when the statement ends.
    void Touch(const std::string& name, size_t bytes = 1) {
        std::ofstream(fRoot + "/" + name) << std::string(bytes, 'x');
    }
    // A tree rooted at the fixture, its model watched by Qt's model tester.
    std::unique_ptr<TShellTree> MakeTree() {
        auto tree = std::make_unique<TShellTree>();
        // The tester is attached before the root is set, so it also checks the rebuild that
        // follows. There is one tester per fixture: a second call of MakeTree replaces it, and the
        // earlier tree goes on without one.
        fTester = std::make_unique<QAbstractItemModelTester>(&tree->Model(),
                                                             QAbstractItemModelTester::FailureReportingMode::Fatal);
        // A tree that does not get these two calls starts with the desktop's roots instead, as
        // TheDesktopRootsAreTheFileSystemAndHome shows.
        tree->SetRootUsePIDL(false);
        tree->SetRootDir(fRoot);
        return tree;
    }
    // Reads one level, in the order the node holds its children, so comparing the result checks
    // the sorting as well as the content.
    static std::vector<std::string> Names(const TShellnode* node) {
        std::vector<std::string> names;
        for (const auto& child : node->Children()) names.push_back(child->DisplayName);
        return names;
    }
    // Looks among the direct children only and gives nullptr when the name is not there. The node
    // stays owned by its parent, so the pointer must not be used once the tree has dropped that
    // node.
    static TShellnode* Child(const TShellnode* node, const std::string& name) {
        for (const auto& child : node->Children())
            if (child->DisplayName == name) return child.get();
        return nullptr;
    }
    std::string fRoot;
    std::unique_ptr<QAbstractItemModelTester> fTester;
};

TEST_F(ShellTreeTest, ListsFoldersInNameOrderWithExpandersFromAProbe) {
    auto tree = MakeTree();
    ASSERT_EQ(tree->Items().size(), 1u);
    TShellnode* root = tree->RootNode();
    EXPECT_EQ(root->AbsolutePath, fRoot);
    EXPECT_EQ(tree->Path(), fRoot);
    // Folders only, hidden ones left out, numbers in their natural order.
    EXPECT_EQ(Names(root), (std::vector<std::string>{"a2", "a10", "b folder", "Café 漢", "empty"}));
    // The expander is known although the folder has not been read: HasChildren is true here while
    // Count() is still 0 below.
    EXPECT_TRUE(Child(root, "b folder")->HasChildren);
    EXPECT_TRUE(tree->Model().hasChildren(tree->Model().IndexOf(Child(root, "Café 漢"))));
    EXPECT_FALSE(tree->Model().hasChildren(tree->Model().IndexOf(Child(root, "empty"))));
    // Children of a folder not yet expanded are not read.
    EXPECT_EQ(Child(root, "b folder")->Count(), 0);

    // The change of options lists the folders again under the same root node, so the pointer taken
    // above still serves.
    tree->SetOptions(TF_FOLDERS | TF_HIDDEN);
    EXPECT_EQ(Names(root), (std::vector<std::string>{".hidden", "a2", "a10", "b folder", "Café 漢", "empty"}));
}

TEST_F(ShellTreeTest, ExpansionRereadsChildrenOnlyWhileUpdAutoIsSet) {
    for (const bool updAuto : {true, false}) {
        SCOPED_TRACE(updAuto);
        // The first pass leaves "added" on disk and "gone" removed, so both are set back before
        // the second pass starts.
        fs::remove_all(fRoot + "/b folder/added");
        fs::create_directories(fRoot + "/b folder/gone");
        auto tree = MakeTree();
        tree->UpdAuto = updAuto;
        TShellnode* folder = Child(tree->RootNode(), "b folder");
        tree->Expand(folder);
        EXPECT_EQ(Names(folder), (std::vector<std::string>{"gone", "inner"}));
        EXPECT_TRUE(folder->ChildrenRead);

        // The folder must be closed first, so that the second Expand is a new expansion and not a
        // call on an open node.
        tree->collapse(tree->Model().IndexOf(folder));
        fs::create_directories(fRoot + "/b folder/added");
        fs::remove_all(fRoot + "/b folder/gone");
        tree->Expand(folder);
        // With UpdAuto the second expansion reads the disk and finds "added". Without it the node
        // keeps the children of its first reading, even "gone", which no longer exists.
        if (updAuto)
            EXPECT_EQ(Names(folder), (std::vector<std::string>{"added", "inner"}));
        else
            EXPECT_EQ(Names(folder), (std::vector<std::string>{"gone", "inner"}));
    }
}

TEST_F(ShellTreeTest, PathSelectsTheNearestFolderAndExpandsOnTheWay) {
    auto tree = MakeTree();
    std::vector<std::string> changes;
    // The handler may be called with no node, which is recorded as an empty path.
    tree->OnChange = [&](TShellnode* node) { changes.push_back(node ? node->AbsolutePath : ""); };

    // None of the folders below the root has been read yet, so the tree has to read and expand
    // "Café 漢" and "deep" on its way down.
    tree->SetPath(fRoot + "/Café 漢/deep/deeper");
    EXPECT_EQ(tree->Path(), fRoot + "/Café 漢/deep/deeper");
    EXPECT_TRUE(tree->IsExpanded(Child(tree->RootNode(), "Café 漢")));
    EXPECT_EQ(changes.back(), fRoot + "/Café 漢/deep/deeper");
    tree->resize(240, 270);
    SaveWindowPng(*tree, "shell_tree.png");

    // Two levels are missing here, and the selection stops at the last folder that exists.
    tree->SetPath(fRoot + "/b folder/missing/more");
    EXPECT_EQ(tree->Path(), fRoot + "/b folder");

    // A path that leads nowhere selects the root.
    tree->SetPath("");
    EXPECT_EQ(tree->Path(), fRoot);
    tree->SetPath(fRoot + "/a2");
    tree->SetPath("relative-path-that-does-not-exist-" + std::to_string(::getpid()));
    EXPECT_EQ(tree->Path(), fRoot + "/a2");  // normalised to the current folder, which is not under the root

    // A path outside the root finds no node.
    EXPECT_EQ(tree->FindNode("/proc-not-under-root", false, false), nullptr);
    // The last argument decides what a missing folder gives: with true the match must be exact and
    // the result is nullptr, with false it is the nearest node above, here "b folder". A path
    // outside the root gives nullptr even with false.
    EXPECT_EQ(tree->FindNode(fRoot + "/b folder/nothing", false, true), nullptr);
    EXPECT_EQ(tree->FindNode(fRoot + "/b folder/nothing", false, false)->DisplayName, "b folder");
}

TEST_F(ShellTreeTest, TheDesktopRootsAreTheFileSystemAndHome) {
    TShellTree tree;
    QAbstractItemModelTester tester(&tree.Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_GE(tree.Items().size(), 1u);
    std::vector<std::string> roots;
    for (const auto& root : tree.Items()) roots.push_back(root->AbsolutePath);
    EXPECT_NE(std::find(roots.begin(), roots.end(), "/"), roots.end());
    // No root directory was set, so the path has to be reached from one of the desktop's roots.
    tree.SetPath(fRoot + "/b folder/inner");
    EXPECT_EQ(tree.Path(), fRoot + "/b folder/inner");
}

TEST_F(ShellTreeTest, FilesAreListedThroughTheMasksAfterTheFolders) {
    // With file.jpg at 1 byte from SetUp, the sizes run against the names: by name a.jpg.jpg comes
    // first, by size it comes last with its 30 bytes.
    Touch("a.jpg.jpg", 30);
    Touch("b.PNG", 20);
    Touch("c.txt", 10);
    Touch("noext");
    auto tree = MakeTree();
    tree->SetOptions(TF_FOLDERS | TF_NONFOLDERS);
    EXPECT_EQ(Names(tree->RootNode()), (std::vector<std::string>{"a2", "a10", "b folder", "Café 漢", "empty",
                                                                 "a.jpg.jpg", "b.PNG", "c.txt", "file.jpg", "noext"}));
    tree->SetFileMask(" *.jpg ; *.png ");
    // The mask text comes back trimmed and joined again. It matches without regard to case, so
    // "b.PNG" passes "*.png", while "c.txt" and "noext" drop out; the folders are not filtered by
    // it.
    tree->SetFileMaskUse(true);
    EXPECT_EQ(tree->FileMask(), "*.jpg;*.png");
    EXPECT_EQ(Names(tree->RootNode()),
              (std::vector<std::string>{"a2", "a10", "b folder", "Café 漢", "empty", "a.jpg.jpg", "b.PNG", "file.jpg"}));

    // Files sort by the chosen key and direction; folders keep their name order.
    tree->SetFileSortType(so_Size);
    EXPECT_EQ(Names(tree->RootNode()),
              (std::vector<std::string>{"a2", "a10", "b folder", "Café 漢", "empty", "file.jpg", "b.PNG", "a.jpg.jpg"}));
    tree->SetFileSortOrder(so_Descending);
    EXPECT_EQ(Names(tree->RootNode()),
              (std::vector<std::string>{"a2", "a10", "b folder", "Café 漢", "empty", "a.jpg.jpg", "b.PNG", "file.jpg"}));

    int offered = 0;
    // The host has the last word on a file: setting allow to false leaves it out of the tree. The
    // count is checked as at least 3, for the three files that pass the masks, so a file may be
    // offered more than once.
    tree->OnFileAdd = [&](const std::string& name, uint32_t, bool& allow) {
        ++offered;
        allow = name.find("file.jpg") == std::string::npos;
    };
    tree->RefreshNodes();
    EXPECT_GE(offered, 3);
    EXPECT_EQ(Child(tree->RootNode(), "file.jpg"), nullptr);
}

TEST_F(ShellTreeTest, RenameInPlaceMovesTheFolderAndFiresOnChange) {
    auto tree = MakeTree();
    TShellnode* folder = Child(tree->RootNode(), "Café 漢");
    // The selection lies below the folder to be renamed, so its path has to change too although
    // its own name does not.
    tree->SetPath(fRoot + "/Café 漢/deep");
    int changes = 0;
    tree->OnChange = [&](TShellnode*) { ++changes; };
    EXPECT_TRUE(tree->Model().flags(tree->Model().IndexOf(folder)) & Qt::ItemIsEditable);

    // This is the call Qt's item editor makes when an edit is finished, so no editor needs to be
    // opened here.
    EXPECT_TRUE(tree->Model().setData(tree->Model().IndexOf(folder), QString("Renamed ü"), Qt::EditRole));
    EXPECT_TRUE(fs::is_directory(fRoot + "/Renamed ü/deep/deeper"));
    EXPECT_FALSE(fs::exists(fRoot + "/Café 漢"));
    // The node itself survives the rename with its new name, so pointers to it stay good.
    EXPECT_EQ(folder->DisplayName, "Renamed ü");
    EXPECT_EQ(changes, 1);
    // The nodes below take the new path, and the folders are in order again.
    EXPECT_EQ(tree->Path(), fRoot + "/Renamed ü/deep");
    // The renamed folder moves from before "empty" to behind it. Case does not count in the order,
    // or the capital "R" would put it first.
    EXPECT_EQ(Names(tree->RootNode()), (std::vector<std::string>{"a2", "a10", "b folder", "empty", "Renamed ü"}));
}

// A second click on the selected folder only selects it; F2 renames it.
TEST_F(ShellTreeTest, AClickOnTheSelectedFolderStartsNoRename) {
    auto tree = MakeTree();
    tree->resize(300, 300);
    tree->show();
    tree->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(tree.get()));
    tree->setFocus();
    tree->SetPath(fRoot + "/a10");
    const QModelIndex index = tree->currentIndex();
    ASSERT_EQ(tree->Path(), fRoot + "/a10");
    ASSERT_TRUE(tree->Model().flags(index) & Qt::ItemIsEditable);
    // The row must be selected before the click, as a click on a row already selected is the one
    // that can start an edit in a Qt view.
    tree->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    const QPoint at = tree->visualRect(index).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    // Qt holds back an edit started by such a click until the double-click time has passed. A
    // check made at once would find no editor even if one were on its way.
    QTest::qWait(QApplication::doubleClickInterval() + 300);
    // An open editor is a visible line edit inside the viewport.
    const auto editing = [&tree] {
        for (const QLineEdit* editor : tree->viewport()->findChildren<QLineEdit*>())
            if (editor->isVisible()) return true;
        return false;
    };
    EXPECT_FALSE(editing());
    EXPECT_TRUE(fs::is_directory(fRoot + "/a10"));
    // The key also proves that editing() can find an editor, without which the check above would
    // mean nothing.
    QTest::keyClick(tree.get(), Qt::Key_F2);
    EXPECT_TRUE(editing());
}

TEST_F(ShellTreeTest, RenameRefusesANameThatExistsOrHoldsASlash) {
    TScriptedDialogs dialogs;
    auto tree = MakeTree();
    TShellnode* folder = Child(tree->RootNode(), "b folder");
    const struct {
        const char* Name;
        const char* Message;
    } cases[] = {
        // An existing empty folder would be replaced by a plain rename.
        {"empty", "Cannot rename \"b folder\": \"empty\" already exists."},
        {"file.jpg", "Cannot rename \"b folder\": \"file.jpg\" already exists."},
        {"x/y", "A name cannot hold \"/\" and cannot be \".\" or \"..\": \"x/y\"."},
        {"..", "A name cannot hold \"/\" and cannot be \".\" or \"..\": \"..\"."},
    };
    for (const auto& c : cases) {
        // Rename shows its message before it returns, so the answer has to be waiting for it.
        dialogs->Answer(mrOk);
        EXPECT_FALSE(tree->Rename(folder, c.Name)) << c.Name;
        EXPECT_EQ(dialogs->MessageTexts().back(), c.Message);
        EXPECT_EQ(folder->DisplayName, "b folder");
        EXPECT_TRUE(fs::is_directory(fRoot + "/b folder/inner"));
    }
    // The targets of the refused renames are still there, as a folder and as a file.
    EXPECT_TRUE(fs::is_directory(fRoot + "/empty"));
    EXPECT_TRUE(fs::is_regular_file(fRoot + "/file.jpg"));
}

TEST_F(ShellTreeTest, TheWheelPagesThroughTheTree) {
    // Sixty folders make the list several times higher than the small window set below.
    for (int i = 0; i < 60; ++i) fs::create_directories(fRoot + "/many/f" + std::to_string(i));
    auto tree = MakeTree();
    tree->resize(170, 270);
    tree->show();
    tree->Expand(Child(tree->RootNode(), "many"));
    QApplication::processEvents();
    QScrollBar* bar = tree->verticalScrollBar();
    // The range must be longer than one page, or the first turn would stop at the end of the bar
    // and not at one full page.
    ASSERT_GT(bar->maximum(), bar->pageStep());
    bar->setValue(0);
    const QPointF at(10, 10);
    // A delta of 120 is one notch of an ordinary wheel in Qt, and the minus sign turns it down.
    // One notch moves a whole page here, and one notch back returns to 0.
    QWheelEvent down(at, tree->viewport()->mapToGlobal(at), {}, {0, -120}, Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(tree->viewport(), &down);
    EXPECT_EQ(bar->value(), bar->pageStep());
    QWheelEvent up(at, tree->viewport()->mapToGlobal(at), {}, {0, 120}, Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(tree->viewport(), &up);
    EXPECT_EQ(bar->value(), 0);
}


// Waits for the file-system watcher's word, without fixed sleeps.
bool WaitFor(const std::function<bool()>& done) { return WaitOnMainThread(done, 10000); }

TEST_F(ShellTreeTest, FoldersChangedOutsideTheProgramShowOnlyWhileUpdAutoThreadIsSet) {
    // Two trees over the same folder see the same changes; the one that follows them tells
    // when the other has had its chance to.
    auto following = MakeTree();
    // The second MakeTree call moves the model tester to this tree.
    auto still = MakeTree();
    still->UpdAutoThread = false;
    TShellnode* empty = Child(following->RootNode(), "empty");
    // A folder without sub-folders is watched although it was never expanded; that is how its
    // expander can appear when one is made in it.
    ASSERT_FALSE(empty->HasChildren);
    EXPECT_TRUE(empty->Monitored);

    // Four kinds of change at once: a folder made, one renamed, one removed, and a first
    // sub-folder in a folder that had none.
    fs::create_directories(fRoot + "/new one");
    fs::rename(fRoot + "/a2", fRoot + "/a3");
    fs::remove_all(fRoot + "/a10");
    fs::create_directories(fRoot + "/empty/sub");
    const std::vector<std::string> changed{"a3", "b folder", "Café 漢", "empty", "new one"};
    // The names belong to the root and the expander to "empty", and the two may not change at the
    // same moment, so both are waited for together.
    ASSERT_TRUE(WaitFor([&] { return Names(following->RootNode()) == changed && empty->HasChildren; }))
        << ::testing::PrintToString(Names(following->RootNode()));
    EXPECT_TRUE(following->Model().hasChildren(following->Model().IndexOf(empty)));
    // Files written into a folder that lists folders only change nothing.
    Touch("photo.jpg");

    // The marker is made after the other changes. Once the following tree shows it, the other tree
    // has had time to react to them, and its old list means that it did not.
    fs::create_directories(fRoot + "/marker");
    ASSERT_TRUE(WaitFor([&] { return Child(following->RootNode(), "marker") != nullptr; }));
    EXPECT_EQ(Names(still->RootNode()), (std::vector<std::string>{"a2", "a10", "b folder", "Café 漢", "empty"}));
    EXPECT_FALSE(Child(still->RootNode(), "empty")->HasChildren);
    // Reading again by hand works whatever UpdAutoThread says, and "photo.jpg" is still left out
    // because only folders are listed.
    still->RefreshNodes();
    EXPECT_EQ(Names(still->RootNode()),
              (std::vector<std::string>{"a3", "b folder", "Café 漢", "empty", "marker", "new one"}));

    // A folder removed and at once made again under its name (its node stays) is watched anew.
    ASSERT_TRUE(Child(following->RootNode(), "new one")->Watcher);
    // "inside" is made only after "marker 2" has shown, when the root has already taken in the
    // removal and the new folder. The expander then depends on the watch on the folder made anew.
    fs::remove_all(fRoot + "/new one");
    fs::create_directories(fRoot + "/new one");
    fs::create_directories(fRoot + "/marker 2");
    ASSERT_TRUE(WaitFor([&] { return Child(following->RootNode(), "marker 2") != nullptr; }));
    fs::create_directories(fRoot + "/new one/inside");
    ASSERT_TRUE(WaitFor([&] { return Child(following->RootNode(), "new one")->HasChildren; }));
}

TEST_F(ShellTreeTest, AWatchedFolderRenamedOrRemovedWithItsSelectionLeavesTheTreeSound) {
    auto tree = MakeTree();
    tree->SetPath(fRoot + "/Café 漢/deep/deeper");
    ASSERT_EQ(tree->Path(), fRoot + "/Café 漢/deep/deeper");
    TShellnode* deep = Child(Child(tree->RootNode(), "Café 漢"), "deep");
    ASSERT_TRUE(deep->Monitored);
    // From here on the pointer "deep" must not be used, as its node may go with the folder's old
    // name.
    fs::rename(fRoot + "/Café 漢", fRoot + "/Moved");
    ASSERT_TRUE(WaitFor([&] { return Child(tree->RootNode(), "Moved") && !Child(tree->RootNode(), "Café 漢"); }));
    // The model tester has checked every change; the selection went elsewhere or nowhere.
    EXPECT_NE(tree->Path(), fRoot + "/Café 漢/deep/deeper");
    tree->SetPath(fRoot + "/Moved/deep");
    EXPECT_EQ(tree->Path(), fRoot + "/Moved/deep");
    // The nodes read under the new name are watched as well: "later" appears without a refresh.
    fs::create_directories(fRoot + "/Moved/deep/later");
    ASSERT_TRUE(WaitFor([&] { return Child(Child(Child(tree->RootNode(), "Moved"), "deep"), "later") != nullptr; }));
}

TEST_F(ShellTreeTest, ChangingOptionsPushesTheFilterToEveryRunningWatcher) {
    auto tree = MakeTree();
    // The root has been read, and the other two have no sub-folders; these are the cases in which
    // a watcher runs without any expansion by the user.
    std::vector<TShellnode*> watched{tree->RootNode(), Child(tree->RootNode(), "empty"), Child(tree->RootNode(), "a2")};
    for (TShellnode* node : watched) {
        ASSERT_TRUE(node->Watcher) << node->DisplayName;
        EXPECT_EQ(node->Watcher->NotifyFilter, FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_DIR_NAME);
        EXPECT_EQ(node->Watcher->Path, node->AbsolutePath);
        EXPECT_FALSE(node->Watcher->Failed);
    }
    // A folder with sub-folders not yet read is not watched.
    EXPECT_FALSE(Child(tree->RootNode(), "b folder")->Monitored);

    // Watchers already running must take the new filter. One left with the old filter would go on
    // watching for folders only and could miss the new file below.
    tree->SetOptions(TF_FOLDERS | TF_NONFOLDERS);
    EXPECT_EQ(tree->NotifyFilter(), 7u);
    for (TShellnode* node : {tree->RootNode(), Child(tree->RootNode(), "empty")})
        EXPECT_EQ(node->Watcher->NotifyFilter, 7u) << node->DisplayName;
    // With files listed, a new file shows as well.
    Touch("later.png");
    ASSERT_TRUE(WaitFor([&] { return Child(tree->RootNode(), "later.png") != nullptr; }));
}

// Volumes as a test mounts and removes them.
class FakeVolumes : public TVolumeProvider {
public:
    std::vector<TVolume> List;
    std::vector<TVolume> Volumes() const override { return List; }
    void Set(std::vector<TVolume> list) {
        // The list is replaced before the handler is called, because the handler's owner gets the
        // new volumes by asking Volumes(). The call is direct, so a test can check the tree as
        // soon as Set returns.
        List = std::move(list);
        if (OnChanged) OnChanged();
    }
};

TEST_F(ShellTreeTest, AVolumeMountedOrRemovedComesAndGoesWithItsFolders) {
    TShellTree tree;
    QAbstractItemModelTester tester(&tree.Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto owned = std::make_unique<FakeVolumes>();
    // The tree takes over the provider, and this reference stays good only as long as the tree
    // keeps it.
    FakeVolumes& volumes = *owned;
    tree.SetVolumeProvider(std::move(owned));
    // The number of desktop roots depends on the machine, so later counts are taken relative to
    // it.
    const size_t desktop = tree.Items().size();
    ASSERT_GE(desktop, 1u);

    volumes.Set({{fRoot + "/b folder", "Stick"}, {fRoot + "/Café 漢", "Card"}});
    ASSERT_EQ(tree.Items().size(), desktop + 2);
    // Volumes stand behind the desktop's roots in the order reported, so the first one has the
    // index "desktop".
    const TShellnode* stick = tree.Items()[desktop].get();
    EXPECT_EQ(stick->DisplayName, "Stick");
    EXPECT_EQ(stick->AbsolutePath, fRoot + "/b folder");
    EXPECT_TRUE(stick->Attributes & SFGAO_REMOVABLE);
    EXPECT_TRUE(tree.Model().hasChildren(tree.Model().IndexOf(stick)));
    // The selection is put inside "Card" on purpose: the next change takes that volume away
    // together with the selected node.
    tree.SetPath(fRoot + "/Café 漢/deep");
    EXPECT_EQ(tree.Path(), fRoot + "/Café 漢/deep");

    volumes.Set({{fRoot + "/b folder", "Stick"}});
    ASSERT_EQ(tree.Items().size(), desktop + 1);
    EXPECT_EQ(tree.Items().back()->DisplayName, "Stick");
    volumes.Set({});
    EXPECT_EQ(tree.Items().size(), desktop);
    // With the volumes gone, the root node is the first desktop root and not a node that was
    // removed.
    EXPECT_EQ(tree.RootNode(), tree.Items().front().get());
}

TEST_F(ShellTreeTest, AMountPointInTheTreeShowsTheVolumesFoldersWhileMounted) {
    auto tree = MakeTree();
    tree->UpdAutoThread = false;  // only the volume's word counts here
    auto owned = std::make_unique<FakeVolumes>();
    FakeVolumes& volumes = *owned;
    tree->SetVolumeProvider(std::move(owned));
    TShellnode* point = Child(tree->RootNode(), "empty");
    ASSERT_FALSE(point->HasChildren);

    // With the watchers off, the new folder stays unnoticed until the volume list changes.
    fs::create_directories(fRoot + "/empty/DCIM");  // what the mounted medium holds
    volumes.Set({{fRoot + "/empty", "Card"}});
    EXPECT_TRUE(point->HasChildren);
    EXPECT_TRUE(tree->Model().hasChildren(tree->Model().IndexOf(point)));
    // Not one of the desktop's roots: no root of its own.
    EXPECT_EQ(tree->Items().size(), 1u);
    tree->Expand(point);
    EXPECT_EQ(Names(point), (std::vector<std::string>{"DCIM"}));

    // The folder is emptied before the volume goes, as an unmounted medium leaves a bare mount
    // point. The node must drop the child it has already read, along with its expander.
    fs::remove_all(fRoot + "/empty/DCIM");
    volumes.Set({});
    EXPECT_EQ(point->Count(), 0);
    EXPECT_FALSE(point->HasChildren);
}

TEST(UserVolumes, AreThoseMountedWhereTheDesktopMountsThem) {
    // The folders that hold the mounts are not volumes themselves, so "/media" and "/mnt/" fail.
    // Whole path parts are compared: "/mediax/a" begins with the same letters as "/media" and
    // still fails.
    const struct {
        const char* Path;
        bool User;
    } cases[] = {{"/media/anna/STICK", true}, {"/run/media/anna/CARD", true}, {"/mnt/backup", true},
                 {"/media", false},           {"/mnt/", false},                {"/boot/efi", false},
                 {"/", false},                {"/home", false},                {"/mediax/a", false}};
    for (const auto& c : cases) EXPECT_EQ(IsUserVolumePath(c.Path), c.User) << c.Path;
}

// A volume's root in the tree is named by its label; one without a label (reported under its
// mount path, or with no name at all) by the folder it is mounted on.
TEST(UserVolumes, AreNamedByTheirLabelElseByTheirMountFolder) {
    // Slashes at the end are cut from the root. A name equal to the mount path counts as no label,
    // so "/run/media/anna/CARD//" is called "CARD", while "/mnt" for "/mnt/backup" is a different
    // path and is kept as the label.
    const struct {
        const char *Root, *Name;
        TVolume Volume;
    } cases[] = {{"/media/anna/STICK", "Holiday photos", {"/media/anna/STICK", "Holiday photos"}},
                 {"/media/anna/STICK/", "Holiday photos", {"/media/anna/STICK", "Holiday photos"}},
                 {"/media/anna/STICK", "", {"/media/anna/STICK", "STICK"}},
                 {"/media/anna/STICK", "/media/anna/STICK", {"/media/anna/STICK", "STICK"}},
                 {"/run/media/anna/CARD//", "/run/media/anna/CARD//", {"/run/media/anna/CARD", "CARD"}},
                 {"/mnt/backup", "/mnt", {"/mnt/backup", "/mnt"}},
                 {"/mnt/backup", "backup disc", {"/mnt/backup", "backup disc"}}};
    for (const auto& c : cases) {
        const TVolume v = MountedVolume(c.Root, c.Name);
        EXPECT_EQ(v.RootPath, c.Volume.RootPath) << c.Root << " named " << c.Name;
        EXPECT_EQ(v.Label, c.Volume.Label) << c.Root << " named " << c.Name;
    }
}

// The tree as a window shows it, for its context menu.
class ShellTreeMenuTest : public ShellTreeTest {
protected:
    // The folders must exist before the tree is made. Events are processed after show so that the
    // rows have their places when a click position is worked out.
    void SetUp() override {
        ShellTreeTest::SetUp();
        tree = MakeTree();
        tree->resize(240, 300);
        tree->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        // An open menu is closed while its tree still exists, and the tree goes before the folders
        // do, so it does not react to their removal.
        if (tree->NodeMenu()) tree->NodeMenu()->hide();
        tree.reset();
        ShellTreeTest::TearDown();
    }
    // A right click at the node (or at empty space below the rows for none).
    void RightClick(const TShellnode* node) {
        // The point for no node is 5 pixels above the lower edge, which is empty only while the
        // rows do not fill the window.
        const QPoint at = node ? tree->visualRect(tree->Model().IndexOf(node)).center()
                               : QPoint(10, tree->viewport()->height() - 5);
        QMouseEvent press(QEvent::MouseButtonPress, at, tree->viewport()->mapToGlobal(at), Qt::RightButton,
                          Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &press);
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
        QApplication::sendEvent(tree->viewport(), &menu);
    }
    bool MenuShown() const { return tree->NodeMenu() && tree->NodeMenu()->isVisible(); }
    // Gives text and enabled state in menu order, separators left out. A menu must exist, so check
    // MenuShown first.
    std::vector<std::pair<std::string, bool>> Items() const {
        std::vector<std::pair<std::string, bool>> items;
        for (QAction* action : tree->NodeMenu()->actions())
            if (!action->isSeparator()) items.emplace_back(action->text().toStdString(), action->isEnabled());
        return items;
    }
    // Chooses an item as the user does: the menu closes first, then the item runs.
    void Choose(QAction* action) {
        // Closing the menu brings the old selection back, so the action has to work on the node
        // the menu was opened for and not on the one selected now.
        tree->NodeMenu()->hide();
        action->trigger();
    }
    std::unique_ptr<TShellTree> tree;
};

TEST_F(ShellTreeMenuTest, ARightClickSelectsTheNodeForTheMenuThenTheOldSelectionReturns) {
    TShellnode* a10 = Child(tree->RootNode(), "a10");
    // The selection starts on another folder than the one clicked, so that its return can be seen.
    tree->SetPath(fRoot + "/empty");
    RightClick(nullptr);
    EXPECT_FALSE(MenuShown());

    RightClick(a10);
    ASSERT_TRUE(MenuShown());
    EXPECT_EQ(tree->Selected(), a10);
    EXPECT_EQ(tree->MenuNode(), a10);
    EXPECT_EQ(Items(), (std::vector<std::pair<std::string, bool>>{
                           {"Open in File Manager", true}, {"Rename", true}, {"Move to Trash", true}, {"New Folder", true}}));
    SaveWindowPng(*tree->NodeMenu(), "shell_tree_menu.png");
    tree->NodeMenu()->hide();
    EXPECT_EQ(tree->Path(), fRoot + "/empty");

    // The root is neither renamed nor thrown away.
    RightClick(tree->RootNode());
    ASSERT_TRUE(MenuShown());
    EXPECT_EQ(Items(), (std::vector<std::pair<std::string, bool>>{
                           {"Open in File Manager", true}, {"Rename", false}, {"Move to Trash", false}, {"New Folder", true}}));
    tree->NodeMenu()->hide();

    // From the keyboard the menu is the selected node's, opened at it.
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(-1, -1), QPoint(-1, -1));
    // The event's own position is of no use here. The earlier menus have closed, so the selection
    // is back on "empty" and the menu belongs to that node.
    QApplication::sendEvent(tree->viewport(), &key);
    ASSERT_TRUE(MenuShown());
    EXPECT_EQ(tree->MenuNode(), Child(tree->RootNode(), "empty"));
    EXPECT_TRUE(tree->NodeMenu()->geometry().contains(
        tree->viewport()->mapToGlobal(tree->visualRect(tree->Model().IndexOf(tree->MenuNode())).center())));
    tree->NodeMenu()->hide();
}

TEST_F(ShellTreeMenuTest, TheHostDecidesWhetherAndWhichMenuShows) {
    TShellnode* a2 = Child(tree->RootNode(), "a2");
    TShellnode* asked = nullptr;
    // The handler is told the node before anything shows. When it refuses, no menu opens and the
    // selection stays on the root.
    tree->OnPopupMenu = [&](TShellnode* node, bool& allow) {
        asked = node;
        allow = false;
    };
    RightClick(a2);
    EXPECT_EQ(asked, a2);
    EXPECT_FALSE(MenuShown());
    EXPECT_EQ(tree->Selected(), tree->RootNode());

    tree->OnPopupMenu = nullptr;
    QMenu host;
    host.addAction("Host item");
    // In this mode the host's menu takes the place of the tree's own, but the clicked node is
    // selected and the old selection returned in the same way.
    tree->PopupMenuMode = pmm_PopupMenu;
    tree->PopupMenu = &host;
    RightClick(a2);
    EXPECT_TRUE(host.isVisible());
    EXPECT_FALSE(MenuShown());
    EXPECT_EQ(tree->Selected(), a2);
    host.hide();
    EXPECT_EQ(tree->Selected(), tree->RootNode());
}

TEST_F(ShellTreeMenuTest, NewFolderAndRenameAskForANameAndRefuseBadOnes) {
    TScriptedDialogs dialogs;
    TShellnode* folder = Child(tree->RootNode(), "b folder");
    const struct {
        const char* Name;
        const char* Message;  // empty: made
    } cases[] = {
        {"x/y", "A name cannot hold \"/\" and cannot be \".\" or \"..\": \"x/y\"."},
        {"..", "A name cannot hold \"/\" and cannot be \".\" or \"..\": \"..\"."},
        {"inner", "Cannot make the folder \"inner\": it already exists."},
        {"Fresh é", ""},
    };
    for (const auto& c : cases) {
        RightClick(folder);
        ASSERT_TRUE(MenuShown());
        // The answers are queued in the order of the dialogs: first the name, then, for a refused
        // name, the button that closes the message.
        dialogs->AnswerText(c.Name);
        if (*c.Message) dialogs->Answer(mrOk);
        Choose(tree->NewFolder1);
        // A refused name shows two dialogs, the query and the message, so the query is the last
        // but one; an accepted name shows the query alone, and it is the last.
        const TShownDialog& query = dialogs->Shown()[dialogs->Shown().size() - (*c.Message ? 2 : 1)];
        EXPECT_EQ(query.Query.Caption, "New Folder");
        EXPECT_EQ(query.Query.Text, "New Folder");
        if (*c.Message) EXPECT_EQ(dialogs->MessageTexts().back(), c.Message) << c.Name;
    }
    EXPECT_TRUE(fs::is_directory(fRoot + "/b folder/Fresh é"));
    // Refusing "x/y" must not leave the outer folder "x" behind.
    EXPECT_FALSE(fs::exists(fRoot + "/b folder/x"));
    // The new folder becomes the selection, although closing the menu had just brought the old one
    // back.
    EXPECT_EQ(tree->Path(), fRoot + "/b folder/Fresh é");
    EXPECT_EQ(Names(folder), (std::vector<std::string>{"Fresh é", "inner"}));

    RightClick(Child(folder, "inner"));
    dialogs->AnswerText("renamed");
    Choose(tree->Rename1);
    // A rename starts from the present name, where a new folder starts from "New Folder".
    EXPECT_EQ(dialogs->Shown().back().Query.Text, "inner");
    EXPECT_TRUE(fs::is_directory(fRoot + "/b folder/renamed"));
    EXPECT_EQ(Names(folder), (std::vector<std::string>{"Fresh é", "renamed"}));
    // Cancelled: nothing changes.
    RightClick(Child(folder, "renamed"));
    dialogs->CancelQuery();
    Choose(tree->Rename1);
    EXPECT_TRUE(fs::is_directory(fRoot + "/b folder/renamed"));
}

TEST_F(ShellTreeMenuTest, MoveToTrashAsksAndKeepsTheFolderInTheTrash) {
    TScriptedDialogs dialogs;
    // This folder lies beside the fixture's and not in it, so the tree does not list it and
    // TearDown does not remove it. The test removes it itself at the end.
    const std::string home = fRoot + "-home";
    fs::create_directories(home + "/.local/share");
    // Both variables are changed for the length of the test, so that the folder goes into a trash
    // of the test's own and not into the user's.
    const zt_test::TScopedEnv homeFolder("HOME", home);
    const zt_test::TScopedEnv dataHome("XDG_DATA_HOME", home + "/.local/share");

    TShellnode* cafe = Child(tree->RootNode(), "Café 漢");
    RightClick(cafe);
    dialogs->Answer(mrNo);
    Choose(tree->MoveToTrash1);
    EXPECT_EQ(dialogs->MessageTexts().back(), "Move the folder \"Café 漢\" and everything in it to the Trash?");
    EXPECT_TRUE(fs::is_directory(fRoot + "/Café 漢/deep/deeper"));

    RightClick(cafe);
    dialogs->Answer(mrYes);
    Choose(tree->MoveToTrash1);
    EXPECT_FALSE(fs::exists(fRoot + "/Café 漢"));
    // The freedesktop.org layout keeps thrown away items under "Trash/files", and the folder
    // arrives there with its content.
    EXPECT_TRUE(fs::is_directory(home + "/.local/share/Trash/files/Café 漢/deep/deeper"));
    EXPECT_EQ(Child(tree->RootNode(), "Café 漢"), nullptr);
    fs::remove_all(home);
}

TEST_F(ShellTreeMenuTest, OpenInFileManagerHandsTheFolderToTheDesktop) {
    const std::string bin = fRoot + "-bin";
    fs::create_directories(bin);
    // A fake xdg-open writes its arguments to a file, one to a line. It writes under another name
    // and then renames the file, so when "opened" exists it is complete and can be read at once.
    std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << bin << "/opened.tmp'\nmv '" << bin
                                     << "/opened.tmp' '" << bin << "/opened'\n";
    fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
    {
        // The fake's folder comes first in PATH and is found before the system's xdg-open; the
        // rest is kept because the script itself calls mv.
        const zt_test::TScopedEnv path("PATH", bin + ":" + (std::getenv("PATH") ? std::getenv("PATH") : ""));
        RightClick(Child(tree->RootNode(), "Café 漢"));
        Choose(tree->OpenInFileManager1);
    }
    // The started program runs on its own, so its result has to be waited for.
    ASSERT_TRUE(WaitFor([&] { return fs::exists(bin + "/opened"); }));
    std::ifstream opened(bin + "/opened");
    std::string line;
    std::getline(opened, line);
    // The path arrives as one argument, with its space and non-ASCII letters unchanged.
    EXPECT_EQ(line, fRoot + "/Café 漢");
    fs::remove_all(bin);
}

}  // namespace
