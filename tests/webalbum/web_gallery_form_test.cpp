// The web album builder as the program opens it from File > "Create Web Album..": picking
// pictures in step 1, the grid, the preview, descriptions, the settings steps, projects and
// a whole generation under the progress bar.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QDropEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSpinBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QToolButton>
#include <QUrl>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "browser/window/pixovane.h"
#include "browser/window/shell_tree.h"
#include "platform/vcl_bitmap.h"
#include "scripted_dialogs.h"
#include "shell/dialog_factory.h"
#include "shell/services/app_paths.h"
#include "shell/services/settings_store.h"
#include "started_window.h"
#include "user_folders.h"
#include "webalbum/album_builder.h"
#include "webalbum/window/web_gallery_form.h"
#include "webalbum/window/web_gallery_frame.h"
#include "webalbum/window/web_memo_form.h"
#include "window_snapshot.h"
#include "tests/scoped_value.h"

namespace fs = std::filesystem;

namespace {

std::string ZtReadAll(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Review(const std::string& name) {
    const fs::path dir = fs::path("/tmp") / ("zt_review_" + std::to_string(::getuid()));
    fs::create_directories(dir);
    return (dir / name).string();
}

void WritePicture(const std::string& file, int32_t w, int32_t h, uint8_t tone) {
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = b.ScanLine(y) + 3 * x;
            p[0] = static_cast<uint8_t>(x * 3), p[1] = static_cast<uint8_t>(y * 3), p[2] = tone;
        }
    b.SaveToFile(file);
}

// A fake xdg-open first on PATH while it lives, running `script`; PATH is as it was again when
// the test ends, also when it fails.
class TFakeXdgOpen {
public:
    TFakeXdgOpen(const std::string& bin, const std::string& script)
        : fOldPath(std::getenv("PATH") ? std::getenv("PATH") : "") {
        fs::create_directories(bin);
        std::ofstream(bin + "xdg-open") << "#!/bin/sh\n" << script;
        fs::permissions(bin + "xdg-open", fs::perms::owner_all);
        ::setenv("PATH", (bin + ":" + fOldPath).c_str(), 1);
    }
    ~TFakeXdgOpen() { ::setenv("PATH", fOldPath.c_str(), 1); }
    TFakeXdgOpen(const TFakeXdgOpen&) = delete;
    TFakeXdgOpen& operator=(const TFakeXdgOpen&) = delete;

private:
    std::string fOldPath;
};

template <typename F>
bool WaitFor(F done, int ms = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class WebGallery : public ::testing::Test {
protected:
    void SetUp() override {
        window = StartProgramTestWindow();
        photos = folders.Root() + "photos dir/";
        fs::create_directories(photos);
        WritePicture(photos + "one.bmp", 60, 40, 200);
        WritePicture(photos + "two.bmp", 40, 60, 100);
        WritePicture(photos + "three.bmp", 50, 50, 20);
    }
    void TearDown() override {
        if (WebGalleryForm) delete WebGalleryForm.data();
        StopTestWindow(window);
    }
    TWebGalleryForm* Open() {
        QAction* item = window->findChild<QAction*>("CreateWebAlbum1");
        EXPECT_TRUE(item && item->isEnabled());
        item->trigger();
        auto* form = qobject_cast<TWebGalleryForm*>(WebGalleryForm.data());
        EXPECT_NE(form, nullptr);
        return form;
    }
    // The fixture folder chosen in the tree and listed.
    void ListPhotos(TWebGalleryFrame& f) {
        f.ShellTree1->SetPath(photos);
        f.BrowseCurrentFolder(f.ShellTree1);
        ASSERT_TRUE(WaitFor([&] { return f.ListBox_ViewFiles->count() == 3; }));
    }
    TTestUserFolders folders;
    std::unique_ptr<TFormMain_Zarvo> window;
    std::string photos;
};

// The album folder is typed like any text: each key adds its own character and the focus
// stays; the folder follows at once, and the trailing "/" comes when the typing is done.
// Enter there saves no project: no button of the window takes it.
TEST_F(WebGallery, TheAlbumFolderTakesTypedTextAsTyped) {
    TWebGalleryForm* form = Open();
    ASSERT_NE(form, nullptr);
    TWebGalleryFrame& f = *form->WebGalleryFrame1;
    ListPhotos(f);
    f.btnImportFiles->click();
    f.btnNext->click();
    f.Edit_AlbumTitle->setText("Trip");
    form->activateWindow();
    f.DirectoryEdit1->setFocus();
    f.DirectoryEdit1->clear();
    const QString typed = QString::fromStdString(folders.Root() + "my albums");
    for (const QChar c : typed) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(f.DirectoryEdit1, &press);
    }
    EXPECT_EQ(f.DirectoryEdit1->text(), typed);
    EXPECT_EQ(f.DirectoryEdit1->cursorPosition(), typed.size());
    EXPECT_EQ(QApplication::focusWidget(), f.DirectoryEdit1);
    EXPECT_EQ(f.Wizard.Project.Settings.AlbumFolder, folders.Root() + "my albums/Trip/");
    // Enter ends the typing and presses no button of the window: nothing is asked.
    TScriptedDialogs dialogs;
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(f.DirectoryEdit1, &enter);
    EXPECT_EQ(f.DirectoryEdit1->text(), typed + "/");
    EXPECT_TRUE(dialogs->MessageTexts().empty());
}

// Closing the builder with no picture open leaves the main window's caption of no picture.
TEST_F(WebGallery, ClosingTheBuilderWithoutAPictureKeepsTheEmptyCaption) {
    ASSERT_EQ(window->windowTitle().toStdString(), kMainWindowCaption);
    TWebGalleryForm* form = Open();
    ASSERT_NE(form, nullptr);
    form->close();
    EXPECT_EQ(window->windowTitle().toStdString(), kMainWindowCaption);
}

TEST_F(WebGallery, CreateWebAlbumOpensOneBuilderBesideTheEditor) {
    TWebGalleryForm* form = Open();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle().toStdString(), "Zarvo Web Album Builder v. 1.6");
    EXPECT_EQ(form->size(), QSize(664, 557));
    EXPECT_FALSE(form->isModal());
    EXPECT_TRUE(form->isVisible());
    window->findChild<QAction*>("CreateWebAlbum1")->trigger();
    EXPECT_EQ(WebGalleryForm.data(), form);

    TWebGalleryFrame& f = *form->WebGalleryFrame1;
    EXPECT_EQ(f.Wizard.TempFolder, WorkDir);
    EXPECT_EQ(f.DirectoryEdit1->text().toStdString(), DocumentsDir + "ZV_albums/");
    EXPECT_EQ(f.Wizard.Project.Settings.AlbumFolder, DocumentsDir + "ZV_albums/My_Album/");
    EXPECT_EQ(f.PageControl1->tabText(0).toStdString(), "Step 1)   Choose Pictures");
    EXPECT_FALSE(f.PageControl1->isTabVisible(1));
    EXPECT_FALSE(f.BtnPrevious->isVisible());
    EXPECT_EQ(f.btnNext->text().toStdString(), "Next >>");

    // Next with nothing imported stays on step 1.
    TScriptedDialogs dialogs;
    dialogs->Answer(mrOk);
    f.btnNext->click();
    EXPECT_EQ(dialogs->MessageTexts(), std::vector<std::string>{"You have to Import at Least one file!"});
    EXPECT_EQ(f.PageControl1->currentIndex(), 0);

    form->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(WebGalleryForm.data(), nullptr);
}

TEST_F(WebGallery, TickedFilesAreImportedOnceAndTheListsStayInStep) {
    TWebGalleryForm* form = Open();
    ASSERT_NE(form, nullptr);
    TWebGalleryFrame& f = *form->WebGalleryFrame1;
    ListPhotos(f);
    EXPECT_EQ(f.ListedFiles, (std::vector<std::string>{photos + "one.bmp", photos + "three.bmp", photos + "two.bmp"}));
    EXPECT_EQ(f.btnImportFiles->text().toStdString(), "Import Checked Files (3)");
    SaveWindowPng(*form, Review("web_album_step1_listed.png"));

    // Unticking in the list unticks the thumbnail; ticking a thumbnail ticks the list.
    f.ListBox_ViewFiles->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(f.Pixovane1->GetThumb(1)->Checked);
    EXPECT_EQ(f.btnImportFiles->text().toStdString(), "Import Checked Files (2)");
    f.btn_UncheckAll->click();
    EXPECT_EQ(f.btnImportFiles->text().toStdString(), "Import Checked Files (0)");
    f.btn_CheckAll->click();
    EXPECT_EQ(f.btnImportFiles->text().toStdString(), "Import Checked Files (3)");
    f.ListBox_ViewFiles->item(1)->setCheckState(Qt::Unchecked);

    f.btnImportFiles->click();
    ASSERT_EQ(f.Wizard.Project.Pictures.size(), 2u);
    EXPECT_EQ(f.StringGrid1->rowCount(), 2);
    EXPECT_EQ(f.StringGrid1->item(0, 0)->text().toStdString(), "one.bmp");
    EXPECT_EQ(f.StringGrid1->item(1, 1)->text().toStdString(), "two");
    EXPECT_EQ(f.btnImportFiles->text().toStdString(), "Import Checked Files (0)");
    EXPECT_TRUE(f.PageControl1->isTabVisible(1));
    EXPECT_TRUE(f.ToolBar1->isEnabled());

    // Listing the folder again leaves only the file not yet imported ticked.
    f.BrowseCurrentFolder(f.CB_FileFilter);
    ASSERT_TRUE(WaitFor([&] { return f.ListBox_ViewFiles->count() == 3 && f.CheckedCount == 1; }));
    EXPECT_EQ(f.ListBox_ViewFiles->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(f.ListBox_ViewFiles->item(0)->checkState(), Qt::Unchecked);

    // Files dropped from a file manager: the one already there is not added again.
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(QString::fromStdString(photos + "one.bmp")),
                   QUrl::fromLocalFile(QString::fromStdString(photos + "three.bmp"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::LinkAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.StringGrid1->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction | Qt::LinkAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.StringGrid1->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    delete data;
    ASSERT_EQ(f.Wizard.Project.Pictures.size(), 3u);
    EXPECT_EQ(f.StringGrid1->item(2, 0)->text().toStdString(), "three.bmp");
}

TEST_F(WebGallery, TheGridOrdersTitlesAndTurnsPicturesInThePreview) {
    TWebGalleryForm* form = Open();
    ASSERT_NE(form, nullptr);
    TWebGalleryFrame& f = *form->WebGalleryFrame1;
    f.DropFileTarget1Drop({photos + "one.bmp", photos + "two.bmp", photos + "three.bmp"});
    ASSERT_EQ(f.StringGrid1->rowCount(), 3);

    // An edited title is what the sort uses.
    f.StringGrid1->item(1, 1)->setText(QString::fromUtf8("Café 漢"));
    EXPECT_TRUE(f.TitlesEdited);
    f.BitBtn2->click();
    EXPECT_FALSE(f.TitlesEdited);
    EXPECT_EQ(f.Wizard.Project.Pictures[0].Title, "Café 漢");
    EXPECT_EQ(f.StringGrid1->item(0, 0)->text().toStdString(), "two.bmp");
    EXPECT_EQ(f.StringGrid1->item(2, 1)->text().toStdString(), "three");

    // Moving the first up and the last down changes nothing.
    f.SelectRow(1);
    f.btnMoveItemUp->click();
    EXPECT_EQ(f.Wizard.Project.Pictures[0].SourceName, "two.bmp");
    f.SelectRow(3);
    f.btnMoveItemDown->click();
    EXPECT_EQ(f.Wizard.Project.Pictures[2].SourceName, "three.bmp");
    f.btnMoveItemUp->click();
    EXPECT_EQ(f.Wizard.Project.Pictures[1].SourceName, "three.bmp");
    EXPECT_EQ(f.StringGrid1->item(1, 0)->text().toStdString(), "three.bmp");
    EXPECT_EQ(f.SelectedRow(), 2);

    // A selected picture shows in the preview with its rotation panel; turning it turns it.
    f.SelectRow(1);  // two.bmp, 40 x 60
    EXPECT_FALSE(f.Panel_Rotation->isHidden());
    EXPECT_EQ(f.ImvoraView1->Picture().size(), QSize(40, 60));
    f.btn_R90->click();
    EXPECT_EQ(f.Wizard.Project.Pictures[0].Rotation, 1);
    EXPECT_EQ(f.ImvoraView1->Picture().size(), QSize(60, 40));
    EXPECT_TRUE(f.btn_R90->isChecked());
    f.btn_QFix->click();
    EXPECT_EQ(f.Wizard.Project.Pictures[0].QuickFix, 1);
    EXPECT_TRUE(f.ImvoraView1->PreviewQuickFix);
    SaveWindowPng(*form, Review("web_album_step1_rotated.png"));

    // A picture whose file went shows the missing text.
    fs::remove(photos + "one.bmp");
    f.SelectRow(3);
    EXPECT_TRUE(f.Panel_Rotation->isHidden());
    EXPECT_EQ(f.ImvoraView1->Picture().size(), f.ImvoraView1->size());

    // Delete, then clear after the question.
    f.SelectRow(2);
    f.btnDeleteItem->click();
    EXPECT_EQ(f.Wizard.Project.Pictures.size(), 2u);
    EXPECT_EQ(f.StringGrid1->rowCount(), 2);
    TScriptedDialogs dialogs;
    dialogs->Answer(mrNo);
    f.btnClearList->click();
    EXPECT_EQ(f.Wizard.Project.Pictures.size(), 2u);
    dialogs->Answer(mrYes);
    f.btnClearList->click();
    EXPECT_EQ(dialogs->MessageTexts().back(), "Do you want to Clear the List?");
    EXPECT_TRUE(f.Wizard.Project.Pictures.empty());
    EXPECT_EQ(f.StringGrid1->rowCount(), 0);
    EXPECT_FALSE(f.ToolBar1->isEnabled());
    EXPECT_FALSE(f.PageControl1->isTabVisible(1));
}

// Titles are edited by the mouse's rules: a press on a picture row beyond the default column
// width (the name column's; one past it is beyond) turns editing and the always-shown editor on, a press
// on the names turns both off; hovering hides the editor over the names (keeping what was
// typed) and shows it again over the titles, but only while editing is on. Names never edit.
TEST_F(WebGallery, TitlesEditInPlaceByTheMouseRules) {
    TWebGalleryForm* form = Open();
    ASSERT_NE(form, nullptr);
    TWebGalleryFrame& f = *form->WebGalleryFrame1;
    f.DropFileTarget1Drop({photos + "one.bmp", photos + "two.bmp", photos + "three.bmp"});
    form->show();
    QApplication::processEvents();
    TWebPictureGrid& grid = *f.StringGrid1;
    const int w = grid.DefaultColumnWidth();
    ASSERT_EQ(grid.columnWidth(0), w);
    // Dragging the header does not move the limit.
    grid.horizontalHeader()->resizeSection(0, w - 40);
    const auto y = [&](int row) { return grid.visualItemRect(grid.item(row, 1)).center().y(); };
    const auto send = [&](QEvent::Type type, int x, int row) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const QPointF at(x, y(row));
        QMouseEvent event(type, at, grid.viewport()->mapToGlobal(at), button,
                          type == QEvent::MouseButtonPress ? button : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(grid.viewport(), &event);
        QApplication::processEvents();
    };
    const auto click = [&](int x, int row) {
        send(QEvent::MouseButtonPress, x, row);
        send(QEvent::MouseButtonRelease, x, row);
    };
    const auto editorRow = [&]() -> int {
        return grid.OpenEditor() ? grid.currentRow() * 10 + grid.currentColumn() : -1;
    };
    f.TitlesEdited = false;
    EXPECT_FALSE(grid.Editing());
    EXPECT_EQ(editorRow(), -1);

    click(w, 1);  // on the limit: not beyond it
    EXPECT_FALSE(grid.Editing());
    EXPECT_EQ(editorRow(), -1);
    EXPECT_FALSE(f.TitlesEdited);

    click(w + 1, 1);
    EXPECT_TRUE(grid.Editing());
    EXPECT_TRUE(grid.AlwaysShowEditor());
    EXPECT_EQ(editorRow(), 11);
    EXPECT_TRUE(f.TitlesEdited);
    auto* editor = qobject_cast<QLineEdit*>(grid.OpenEditor());
    ASSERT_NE(editor, nullptr);
    editor->setText(QString::fromUtf8("Café 漢"));

    // Over the names the editor goes, its text kept; back over the titles it returns.
    send(QEvent::MouseMove, w, 1);
    EXPECT_EQ(editorRow(), -1);
    EXPECT_TRUE(grid.Editing());
    EXPECT_EQ(grid.item(1, 1)->text().toStdString(), "Café 漢");
    send(QEvent::MouseMove, w + 1, 2);
    EXPECT_EQ(editorRow(), 11);

    // The editor follows the current title; a press on the names ends editing.
    grid.setCurrentCell(2, 1);
    QApplication::processEvents();
    EXPECT_EQ(editorRow(), 21);
    click(w - 60, 0);
    EXPECT_FALSE(grid.Editing());
    EXPECT_FALSE(grid.AlwaysShowEditor());
    EXPECT_EQ(editorRow(), -1);
    send(QEvent::MouseMove, w + 30, 0);
    EXPECT_TRUE(grid.AlwaysShowEditor());
    EXPECT_EQ(editorRow(), -1) << "hovering alone never starts editing";

    // Keys edit a title only while editing is on, and never a name.
    f.TitlesEdited = false;
    grid.setFocus();
    grid.setCurrentCell(0, 1);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
    QApplication::sendEvent(&grid, &key);
    EXPECT_EQ(editorRow(), -1);
    EXPECT_FALSE(f.TitlesEdited);
    grid.SetAlwaysShowEditor(false);
    grid.SetEditing(true);
    grid.setCurrentCell(0, 0);
    QKeyEvent nameKey(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
    QApplication::sendEvent(&grid, &nameKey);
    EXPECT_EQ(editorRow(), -1);
    EXPECT_EQ(grid.item(0, 0)->text().toStdString(), "one.bmp");
    EXPECT_FALSE(f.TitlesEdited);
    grid.setCurrentCell(0, 1);
    QKeyEvent titleKey(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
    QApplication::sendEvent(&grid, &titleKey);
    EXPECT_EQ(editorRow(), 1);
    EXPECT_TRUE(f.TitlesEdited);

    // What was typed reaches the picture's title.
    f.SyncTitlesFromGrid();
    EXPECT_EQ(f.Wizard.Project.Pictures[1].Title, "Café 漢");
    SaveWindowPng(*form, Review("web_album_grid_editing.png"));
}

TEST_F(WebGallery, TheDescriptionEditorWritesTheTextBesideTheWorkFiles) {
    TWebGalleryForm* form = Open();
    ASSERT_NE(form, nullptr);
    TWebGalleryFrame& f = *form->WebGalleryFrame1;
    f.DropFileTarget1Drop({photos + "one.bmp"});
    f.SelectRow(1);
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(f.WebMemoForm);
        EXPECT_EQ(f.WebMemoForm->windowTitle().toStdString(), "Description for: one");
        f.WebMemoForm->Memo1->setPlainText("A line\nand another");
        SaveWindowPng(*f.WebMemoForm, Review("web_album_description.png"));
        f.WebMemoForm->BtnOk->click();
    });
    f.btnMemo->click();
    EXPECT_FALSE(f.WebMemoForm);
    std::ifstream in(f.Wizard.MemoFileOf(0));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "A line\nand another");
}

TEST_F(WebGallery, ProjectsAreSavedAndLoadedAndADamagedOneChangesNothing) {
    TWebGalleryForm* form = Open();
    ASSERT_NE(form, nullptr);
    TWebGalleryFrame& f = *form->WebGalleryFrame1;
    f.DropFileTarget1Drop({photos + "one.bmp", photos + "two.bmp"});
    f.Edit_AlbumTitle->setText("Holiday");
    f.Check_PicsHaveBackground->setChecked(true);
    f.SpinEdit_ThumbSize->setValue(120);
    TScriptedDialogs dialogs;
    const std::string project = folders.Root() + "saved";
    dialogs->ChooseFiles(TDialogKind::SaveFile, {project});
    f.btnSaveProject->click();
    ASSERT_TRUE(fs::exists(project + ".wpf"));

    // A fresh window loads it back.
    form->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    form = Open();
    TWebGalleryFrame& g = *form->WebGalleryFrame1;
    EXPECT_EQ(g.Edit_AlbumTitle->text().toStdString(), "My Album");
    dialogs->ChooseFiles(TDialogKind::OpenFile, {project + ".wpf"});
    g.BitBtn1->click();
    EXPECT_EQ(g.Edit_AlbumTitle->text().toStdString(), "Holiday");
    EXPECT_TRUE(g.Check_PicsHaveBackground->isChecked());
    EXPECT_TRUE(g.CB_PicBackgroundMode->isEnabled());
    EXPECT_EQ(g.SpinEdit_ThumbSize->value(), 120);
    EXPECT_EQ(g.StringGrid1->rowCount(), 2);
    EXPECT_TRUE(g.PageControl1->isTabVisible(2));

    // A damaged file: a message, and every control as it was.
    const std::string bad = folders.Root() + "bad.wpf";
    {
        std::ifstream in(project + ".wpf");
        std::string text(std::istreambuf_iterator<char>(in), {});
        std::ofstream(bad) << text.substr(0, text.size() / 2);
    }
    g.Edit_AlbumTitle->setText("Kept");
    dialogs->ChooseFiles(TDialogKind::OpenFile, {bad});
    dialogs->Answer(mrOk);
    const size_t shown = dialogs->Shown().size();
    g.BitBtn1->click();
    EXPECT_GT(dialogs->Shown().size(), shown);
    EXPECT_EQ(g.Edit_AlbumTitle->text().toStdString(), "Kept");
    EXPECT_EQ(g.StringGrid1->rowCount(), 2);

    // The folder of the last project opened is remembered.
    form->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::string remembered;
    RegReadString("WebGalleryForm", "LastProjectDir", "", remembered);
    EXPECT_EQ(remembered, folders.Root());
}

TEST_F(WebGallery, GoWritesTheAlbumUnderTheProgressBarAndOpensIt) {
    // A fake xdg-open records what the builder opens.
    const std::string opened = folders.Root() + "opened.txt";
    const TFakeXdgOpen xdgOpen(folders.Root() + "bin/", "echo \"$1\" >> '" + opened + "'\n");

    TWebGalleryForm* form = Open();
    ASSERT_NE(form, nullptr);
    TWebGalleryFrame& f = *form->WebGalleryFrame1;
    f.RepositoryFolder = ZT_WEB_REPOSITORY;
    ListPhotos(f);
    f.btnImportFiles->click();
    ASSERT_EQ(f.Wizard.Project.Pictures.size(), 3u);
    f.StringGrid1->item(0, 1)->setText(QString::fromUtf8("Café 漢"));
    f.DirectoryEdit1->setText(QString::fromStdString(folders.Root() + "albums"));
    f.Edit_AlbumTitle->setText("Trip");
    f.btnNext->click();
    SaveWindowPng(*form, Review("web_album_step2.png"));
    f.btnNext->click();
    EXPECT_EQ(f.btnNext->text().toStdString(), "Go!");
    SaveWindowPng(*form, Review("web_album_step3.png"));

    TScriptedDialogs dialogs;
    dialogs->Answer(mrOk);
    // While the pictures are written the tree is still and Next reads "Abort".
    bool sawStillTree = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!f.Building) return;
        EXPECT_EQ(f.btnNext->text().toStdString(), "Abort");
        if (!f.ShellTree1->isEnabled() && !f.ShellTree1->UpdAuto && !f.ShellTree1->UpdAutoThread) {
            sawStillTree = true;
            if (f.ProgressBar1->value() > 0) SaveWindowPng(*form, Review("web_album_go_progress.png"));
        }
    });
    watch.start(0);
    f.btnNext->click();
    watch.stop();
    EXPECT_TRUE(sawStillTree);
    EXPECT_TRUE(f.ShellTree1->isEnabled());
    EXPECT_TRUE(f.ShellTree1->UpdAuto);
    EXPECT_TRUE(f.ShellTree1->UpdAutoThread);
    EXPECT_EQ(f.btnNext->text().toStdString(), "Go!");
    const std::string album = folders.Root() + "albums/Trip/";
    EXPECT_TRUE(fs::exists(album + "index.htm"));
    EXPECT_EQ(dialogs->MessageTexts(), std::vector<std::string>{kWebAlbumCreated});
    for (const TWebPicItem& p : f.Wizard.Project.Pictures) EXPECT_EQ(p.Published, 1) << p.SourceName;
    ASSERT_TRUE(WaitFor([&] { return fs::exists(opened); }, 5000));
    std::ifstream in(opened);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, album + "index.htm");

    // A double click in the album's folder tree opens that folder in the file manager.
    QTreeWidgetItem* pictures = f.TreeView_Album->topLevelItem(0)->child(0)->child(0);
    ASSERT_EQ(pictures->text(0).toStdString(), "Pictures");
    f.TreeView_Album->setCurrentItem(pictures);
    f.TreeView_AlbumDblClick();
    ASSERT_TRUE(WaitFor([&] {
        std::ifstream again(opened);
        std::string a, b;
        return std::getline(again, a) && std::getline(again, b);
    }, 5000));
    {
        std::ifstream again(opened);
        std::getline(again, line);
        std::getline(again, line);
        EXPECT_EQ(line, album + "pictures/");
    }

    // Abort: the run stops and the tree comes back.
    f.Wizard.Project.UnpublishAll();
    QTimer abort;
    QObject::connect(&abort, &QTimer::timeout, [&] {
        if (f.Building) f.btnNext->click();
    });
    abort.start(0);
    f.btnNext->click();
    abort.stop();
    EXPECT_FALSE(f.Building);
    EXPECT_TRUE(f.ShellTree1->isEnabled());
    EXPECT_TRUE(f.ShellTree1->UpdAuto);
}

// A project made to reach outside its album, loaded through "Load Web Project": the builder
// says what it left out and what it copies from outside the project's folder; "Go!" asks
// before writing into the person's folder and before renaming an album, Enter answering No,
// and No leaves the person's files and the editor's work files as they were.
TEST_F(WebGallery, ACraftedProjectIsToldAndTouchesThePersonsFoldersOnlyOnYes) {
    const TFakeXdgOpen xdgOpen(folders.Root() + "bin/", "exit 0\n");

    TWebGalleryForm* form = Open();
    ASSERT_NE(form, nullptr);
    TWebGalleryFrame& f = *form->WebGalleryFrame1;
    f.RepositoryFolder = ZT_WEB_REPOSITORY;
    const std::string home = folders.Root() + "home/", work = f.Wizard.TempFolder;
    fs::create_directories(home + "public_html");
    fs::create_directories(home + "Music");
    fs::create_directories(folders.Root() + "downloads");
    std::ofstream(home + "public_html/index.htm") << "the person's page";
    std::ofstream(home + "Music/song.mp3") << "music";
    std::ofstream(work + "$initial.bmp") << "the picture being edited";
    TWebProject crafted;
    crafted.Settings.OutputFolder = home;
    crafted.Settings.AlbumTitle = "public_html";
    TWebPicItem item;
    item.SourceName = item.ThumbSourceName = "one.bmp";
    item.SourcePath = item.ThumbSourcePath = photos + "one.bmp";
    item.Title = "one";
    item.MemoPath = work + "$initial.bmp";
    crafted.Pictures = {item};
    crafted.Audio = {{"song.mp3", home + "Music/song.mp3", "", ""}};
    const std::string file = folders.Root() + "downloads/crafted.wpf";
    crafted.SaveProject(file);

    TScriptedDialogs dialogs;
    dialogs->ChooseFiles(TDialogKind::OpenFile, {file});
    dialogs->Answer(mrOk);
    f.BitBtn1->click();
    ASSERT_EQ(dialogs->MessageTexts().size(), 1u);
    EXPECT_EQ(dialogs->MessageTexts()[0],
              "The project \"" + file + "\" is loaded.\n\nThe description \"" + work +
                  "$initial.bmp\" of \"one\" is not in the album: it is left out.\n\nThe album copies the music \"" +
                  home + "Music/song.mp3\" from outside the project's folder.");
    EXPECT_EQ(f.Filename_Music->text().toStdString(), home + "Music/song.mp3");
    f.btnNext->click();
    f.btnNext->click();
    ASSERT_EQ(f.btnNext->text().toStdString(), "Go!");

    dialogs->Answer(mrNo);
    f.btnNext->click();
    ASSERT_EQ(dialogs->Shown().size(), 3u);
    const TShownDialog& question = dialogs->Shown()[2];
    EXPECT_EQ(question.Text, std::string(kWebAlbumForeignFolderQuestion) + "\n\n\"" + home + "public_html\"");
    EXPECT_EQ(question.DefaultButton, mbNo);
    EXPECT_EQ(ZtReadAll(home + "public_html/index.htm"), "the person's page");
    EXPECT_FALSE(fs::exists(home + "public_html/pictures"));
    EXPECT_EQ(ZtReadAll(work + "$initial.bmp"), "the picture being edited");

    // Yes writes the album there; a new title then asks before renaming it, Enter on No.
    dialogs->Answer(mrYes);
    dialogs->Answer(mrOk);
    f.btnNext->click();
    ASSERT_TRUE(fs::exists(home + "public_html/public_html.wpf"));
    EXPECT_EQ(ZtReadAll(home + "public_html/audio/song.mp3"), "music");
    EXPECT_EQ(ZtReadAll(work + "$initial.bmp"), "the picture being edited");
    f.Edit_AlbumTitle->setText("Renamed");
    dialogs->Answer(mrNo);
    dialogs->Answer(mrOk);
    f.btnNext->click();
    const TShownDialog& rename = dialogs->Shown()[5];
    EXPECT_EQ(rename.Text.rfind(kWebAlbumRenameQuestion, 0), 0u) << rename.Text;
    EXPECT_EQ(rename.DefaultButton, mbNo);
    EXPECT_TRUE(fs::exists(home + "public_html/public_html.wpf"));
    EXPECT_TRUE(fs::exists(home + "Renamed/Renamed.wpf"));
}

}  // namespace
