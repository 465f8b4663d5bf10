#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "browser/window/shell_tree.h"
#include "../shell/scripted_dialogs.h"
#include "../shell/window_snapshot.h"

namespace fs = std::filesystem;

namespace {

// A folder tree of its own for each test, with spaces and non-ASCII names.
class ShellTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        fRoot = (fs::temp_directory_path() / ("shelltree-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                    .string();
        fs::remove_all(fRoot);
        for (const char* folder : {"b folder/inner", "Café 漢/deep/deeper", "a2", "a10", ".hidden/x", "empty"})
            fs::create_directories(fRoot + "/" + folder);
        Touch("file.jpg");
    }
    void TearDown() override { fs::remove_all(fRoot); }
    void Touch(const std::string& name, size_t bytes = 1) {
        std::ofstream(fRoot + "/" + name) << std::string(bytes, 'x');
    }
    // A tree rooted at the fixture, its model watched by Qt's model tester.
    std::unique_ptr<TShellTree> MakeTree() {
        auto tree = std::make_unique<TShellTree>();
        fTester = std::make_unique<QAbstractItemModelTester>(&tree->Model(),
                                                             QAbstractItemModelTester::FailureReportingMode::Fatal);
        tree->SetRootUsePIDL(false);
        tree->SetRootDir(fRoot);
        return tree;
    }
    static std::vector<std::string> Names(const TShellnode* node) {
        std::vector<std::string> names;
        for (const auto& child : node->Children()) names.push_back(child->DisplayName);
        return names;
    }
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
    EXPECT_TRUE(Child(root, "b folder")->HasChildren);
    EXPECT_TRUE(tree->Model().hasChildren(tree->Model().IndexOf(Child(root, "Café 漢"))));
    EXPECT_FALSE(tree->Model().hasChildren(tree->Model().IndexOf(Child(root, "empty"))));
    // Children of a folder not yet expanded are not read.
    EXPECT_EQ(Child(root, "b folder")->Count(), 0);

    tree->SetOptions(TF_FOLDERS | TF_HIDDEN);
    EXPECT_EQ(Names(root), (std::vector<std::string>{".hidden", "a2", "a10", "b folder", "Café 漢", "empty"}));
}

TEST_F(ShellTreeTest, ExpansionRereadsChildrenOnlyWhileUpdAutoIsSet) {
    for (const bool updAuto : {true, false}) {
        SCOPED_TRACE(updAuto);
        fs::remove_all(fRoot + "/b folder/added");
        fs::create_directories(fRoot + "/b folder/gone");
        auto tree = MakeTree();
        tree->UpdAuto = updAuto;
        TShellnode* folder = Child(tree->RootNode(), "b folder");
        tree->Expand(folder);
        EXPECT_EQ(Names(folder), (std::vector<std::string>{"gone", "inner"}));
        EXPECT_TRUE(folder->ChildrenRead);

        tree->collapse(tree->Model().IndexOf(folder));
        fs::create_directories(fRoot + "/b folder/added");
        fs::remove_all(fRoot + "/b folder/gone");
        tree->Expand(folder);
        if (updAuto)
            EXPECT_EQ(Names(folder), (std::vector<std::string>{"added", "inner"}));
        else
            EXPECT_EQ(Names(folder), (std::vector<std::string>{"gone", "inner"}));
    }
}

TEST_F(ShellTreeTest, PathSelectsTheNearestFolderAndExpandsOnTheWay) {
    auto tree = MakeTree();
    std::vector<std::string> changes;
    tree->OnChange = [&](TShellnode* node) { changes.push_back(node ? node->AbsolutePath : ""); };

    tree->SetPath(fRoot + "/Café 漢/deep/deeper");
    EXPECT_EQ(tree->Path(), fRoot + "/Café 漢/deep/deeper");
    EXPECT_TRUE(tree->IsExpanded(Child(tree->RootNode(), "Café 漢")));
    EXPECT_EQ(changes.back(), fRoot + "/Café 漢/deep/deeper");
    tree->resize(240, 270);
    SaveWindowPng(*tree, "shell_tree.png");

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
    tree.SetPath(fRoot + "/b folder/inner");
    EXPECT_EQ(tree.Path(), fRoot + "/b folder/inner");
}

TEST_F(ShellTreeTest, FilesAreListedThroughTheMasksAfterTheFolders) {
    Touch("a.jpg.jpg", 30);
    Touch("b.PNG", 20);
    Touch("c.txt", 10);
    Touch("noext");
    auto tree = MakeTree();
    tree->SetOptions(TF_FOLDERS | TF_NONFOLDERS);
    EXPECT_EQ(Names(tree->RootNode()), (std::vector<std::string>{"a2", "a10", "b folder", "Café 漢", "empty",
                                                                 "a.jpg.jpg", "b.PNG", "c.txt", "file.jpg", "noext"}));
    tree->SetFileMask(" *.jpg ; *.png ");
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
    tree->SetPath(fRoot + "/Café 漢/deep");
    int changes = 0;
    tree->OnChange = [&](TShellnode*) { ++changes; };
    EXPECT_TRUE(tree->Model().flags(tree->Model().IndexOf(folder)) & Qt::ItemIsEditable);

    EXPECT_TRUE(tree->Model().setData(tree->Model().IndexOf(folder), QString("Renamed ü"), Qt::EditRole));
    EXPECT_TRUE(fs::is_directory(fRoot + "/Renamed ü/deep/deeper"));
    EXPECT_FALSE(fs::exists(fRoot + "/Café 漢"));
    EXPECT_EQ(folder->DisplayName, "Renamed ü");
    EXPECT_EQ(changes, 1);
    // The nodes below take the new path, and the folders are in order again.
    EXPECT_EQ(tree->Path(), fRoot + "/Renamed ü/deep");
    EXPECT_EQ(Names(tree->RootNode()), (std::vector<std::string>{"a2", "a10", "b folder", "empty", "Renamed ü"}));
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
        dialogs->Answer(mrOk);
        EXPECT_FALSE(tree->Rename(folder, c.Name)) << c.Name;
        EXPECT_EQ(dialogs->MessageTexts().back(), c.Message);
        EXPECT_EQ(folder->DisplayName, "b folder");
        EXPECT_TRUE(fs::is_directory(fRoot + "/b folder/inner"));
    }
    EXPECT_TRUE(fs::is_directory(fRoot + "/empty"));
    EXPECT_TRUE(fs::is_regular_file(fRoot + "/file.jpg"));
}

TEST_F(ShellTreeTest, TheWheelPagesThroughTheTree) {
    for (int i = 0; i < 60; ++i) fs::create_directories(fRoot + "/many/f" + std::to_string(i));
    auto tree = MakeTree();
    tree->resize(170, 270);
    tree->show();
    tree->Expand(Child(tree->RootNode(), "many"));
    QApplication::processEvents();
    QScrollBar* bar = tree->verticalScrollBar();
    ASSERT_GT(bar->maximum(), bar->pageStep());
    bar->setValue(0);
    const QPointF at(10, 10);
    QWheelEvent down(at, tree->viewport()->mapToGlobal(at), {}, {0, -120}, Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(tree->viewport(), &down);
    EXPECT_EQ(bar->value(), bar->pageStep());
    QWheelEvent up(at, tree->viewport()->mapToGlobal(at), {}, {0, 120}, Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(tree->viewport(), &up);
    EXPECT_EQ(bar->value(), 0);
}

}  // namespace
