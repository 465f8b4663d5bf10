// The Batch menu and tool bar in the editor as the program starts it: a run over real open
// projects with the options asked through the dialog seam, the results back as each project's
// background with Undo, the files "SAVE TO FILE" writes, the refusals, and script files.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QStandardPaths>

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QAbstractItemView>
#include <QApplication>
#include <QGroupBox>
#include <QTabBar>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QWidgetAction>
#include <atomic>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include "batch/batch_commands.h"
#include "batch/batch_run.h"
#include "platform/widgets/frame_buttons.h"
#include "batch/window/batch_option_dialogs.h"
#include "batch/window/batch_run_window.h"
#include "batch/window/batch_script_combo.h"
#include "editing/document.h"
#include "editing/undo_ring.h"
#include "io/editor/picture_loader.h"
#include "platform/messages.h"
#include "scripted_dialogs.h"
#include "shell/editor_state.h"
#include "shell/main_window.h"
#include "commands/window/plugins_area.h"
#include "editing/window/editing_area.h"
#include "shell/batch_menu_area.h"
#include "shell/projects_area.h"
#include "shell/services/settings_store.h"
#include "started_window.h"
#include "tests/test_tools.h"
#include "tests/upright_photos.h"
#include "user_folders.h"
#include "window_snapshot.h"

namespace fs = std::filesystem;

namespace {

// Snapshots go where a person can look at them after the test.
std::string Review(const std::string& name) {
    const fs::path dir = fs::path("/tmp") / ("zt_review_" + std::to_string(::getuid()));
    fs::create_directories(dir);
    return (dir / name).string();
}

// "identify -format '%m %w %h'" of the file; empty when ImageMagick is not there.
std::string Identify(const std::string& file) {
    const std::string command = "identify -format '%m %w %h' '" + file + "' 2>/dev/null";
    // A missing tool and a failing popen both end in an empty string, as the shell's complaint
    // goes to /dev/null. The caller takes that as a sign to check the file another way.
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {};
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
    return out;
}

// tone goes into the third byte of each pixel and marks the project. The widest picture used is
// 60, so 59 × 4 = 236 still fits a byte.
std::unique_ptr<TBitmap> Picture(int32_t w, int32_t h, uint8_t tone) {
    auto made = std::make_unique<TBitmap>();
    TBitmap& b = *made;
    b.SetPixelFormat(pf24bit);
    b.SetSize(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = b.ScanLine(y) + 3 * x;
            p[0] = static_cast<uint8_t>(x * 4), p[1] = static_cast<uint8_t>(y * 4), p[2] = tone;
        }
    return made;
}

// Starts the whole editor for each test. runner and combo are found by object name and belong to
// the window, so they must not be used after it has been stopped.
class BatchRun : public ::testing::Test {
protected:
    void SetUp() override {
        SetBatchSleep([](int32_t) {});
        window = StartProgramTestWindow();
        window->resize(1100, 760);
        runner = window->findChild<TBatchRunner*>("BatchRunner");
        combo = window->findChild<TBatchScriptCombo*>("BatchScriptCombo");
        ASSERT_NE(runner, nullptr);
        ASSERT_NE(combo, nullptr);
        runner->ExploreFolder = [this](const std::string& folder) { explored.push_back(folder); };
        out = folders.Root() + "out/";
        fs::create_directories(out);
    }
    void TearDown() override {
        StopTestWindow(window);
        SetBatchSleep(nullptr);
    }
    // Widths 40, 50 and 60 at height 24 tell the projects apart, and a quarter turn makes each 24
    // wide. Project 3, opened last, is left as the current one.
    void OpenThree() {
        for (int i = 0; i < 3; ++i) {
            const std::string file = folders.Root() + "photo" + std::to_string(i + 1) + ".bmp";
            Picture(40 + 10 * i, 24, static_cast<uint8_t>(60 * i))->SaveToFile(file);
            ASSERT_TRUE(window->ProjectsArea().OpenFileAsProject(file));
        }
        ASSERT_EQ(ProjectCount, 3);
    }
    void Tick(std::initializer_list<const char*> names) {
        for (const char* n : names) combo->SetChecked(combo->IndexOfEntry(n), true);
    }
    // Answers the save dialog in advance, so it has to be queued before Start and in the order the
    // dialogs will come up. Text carries the folder and the typed name, parted by a line break.
    // With these values the files are numbered pic001, pic002 and so on.
    void ScriptSaveOptions(int32_t format) {
        TScriptedAnswer a;
        a.Kind = TDialogKind::Values;
        a.Values = {0, 0, static_cast<double>(format), 90, 2, 1};  // numbered "pic001", ...
        a.Text = out + "\npic";
        a.SetText = true;
        dialogs->Script(a);
    }
    // Members are destroyed in reverse order, so the window goes before the dialogs that answer it
    // and the folders that hold its files.
    TTestUserFolders folders;
    TScriptedDialogs dialogs;
    std::unique_ptr<TFormMain_Zarvo> window;
    TBatchRunner* runner = nullptr;
    TBatchScriptCombo* combo = nullptr;
    std::vector<std::string> explored;
    std::string out;
};

TEST_F(BatchRun, MenuStandsBeforeTheLastMenusAndFollowsTheProjects) {
    const QList<QAction*> top = window->menuBar()->actions();
    int at = -1;
    for (int i = 0; i < top.size(); ++i)
        if (top[i]->menu() == window->BatchMenuArea().Batch1) at = i;
    ASSERT_GE(at, 1);
    EXPECT_LE(at, top.size() - 3) << "the main menu's switching reaches it";
    QStringList items;
    for (QAction* a : window->BatchMenuArea().Batch1->actions())
        if (!a->isSeparator()) items << a->text();
    EXPECT_EQ(items, (QStringList{"Start", "Start [from..to]", "Stop", "Load Script from File..",
                                  "Save Script to File..", "Clear Script"}));
    // Start needs a project, while clearing the ticks does not, so just the former waits for
    // OpenThree.
    EXPECT_FALSE(window->BatchMenuArea().Start1->isEnabled()) << "no project yet";
    EXPECT_TRUE(window->BatchMenuArea().ClearScript1->isEnabled());
    OpenThree();
    for (QAction* a :
         {window->BatchMenuArea().Start1, window->BatchMenuArea().Startfromto1, window->BatchMenuArea().Stop1,
          window->BatchMenuArea().BtnBatchProcess, window->BatchMenuArea().btnStopBatch})
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    EXPECT_EQ(combo->toolTip(), "Scripts List: select scripts for batch work");
    QStringList popup;
    for (QAction* a : combo->PopupMenu->actions()) popup << a->text();
    EXPECT_EQ(popup, (QStringList{"&Select All", "&DeSelect All"}));
    EXPECT_EQ(combo->count(), 37);
    window->ShowToolbar_Batch1Click();
    window->show();
    // Pending layout and paint events are worked off before a snapshot, or the picture could show
    // the widget half laid out.
    QApplication::processEvents();
    EXPECT_TRUE(window->ToolBar_MenuBatch->isVisible());
    SaveWindowPng(*window->ToolBar_MenuBatch, Review("zt_batch_toolbar.png"));
    combo->showPopup();
    QApplication::processEvents();
    SaveWindowPng(*combo->view()->window(), Review("zt_batch_list.png"));
    combo->hidePopup();
    window->BatchMenuArea().Batch1->popup(QPoint(0, 0));
    QApplication::processEvents();
    SaveWindowPng(*window->BatchMenuArea().Batch1, Review("zt_batch_menu.png"));
    window->BatchMenuArea().Batch1->hide();
    // With the program's start-up every enabled item runs its command.
    std::vector<QAction*> connected;
    for (QAction* a : window->BatchMenuArea().Batch1->actions()) connected.push_back(a);
    for (QAction* a : window->ToolBar_MenuBatch->actions()) connected.push_back(a);
    for (QAction* a : connected) {
        if (a->isSeparator() || !a->isEnabled() || qobject_cast<QWidgetAction*>(a)) continue;
        // Menus and tool bar buttons connect themselves to an action's signals, which would count
        // as a connection below. Once these are cut, disconnect returns true just when the
        // program's own command is still attached. It also severs that command, so this check has
        // to stay at the end of the test.
        for (QObject* shown : a->associatedObjects()) {
            a->disconnect(shown);
            if (auto* bar = qobject_cast<QToolBar*>(shown)) a->disconnect(bar->widgetForAction(a));
        }
        EXPECT_TRUE(QObject::disconnect(a, &QAction::triggered, nullptr, nullptr)) << a->text().toStdString();
    }
}

TEST_F(BatchRun, RunsTheTickedCommandsInTickOrderOverEveryProjectWithUndo) {
    OpenThree();
    // Ticked out of list order: the rotation runs before the save, so the files are turned.
    Tick({"Rotate 90 Right", "SAVE TO FILE"});
    EXPECT_EQ(combo->Text(), "Rotate 90 Right,SAVE TO FILE");
    ScriptSaveOptions(3);  // PNG
    dialogs->Answer(mrOk);  // "Batch Process Complete!"
    // The trigger returns while the run is still on, so the checks that follow see the window in
    // its running state; WaitFor is what sees the run to its end.
    window->BatchMenuArea().Start1->trigger();
    EXPECT_TRUE(window->BatchMenuArea().BatchRunning());
    EXPECT_FALSE(window->BatchMenuArea().Start1->isEnabled());
    EXPECT_TRUE(window->BatchMenuArea().btnStopBatch->isEnabled()) << "Stop stays reachable during a run";
    // Switching or closing projects under the run would load a result into another project.
    EXPECT_FALSE(window->ProjectsArea().ProjectTabs->isEnabled());
    EXPECT_FALSE(window->ProjectsArea().CloseFile1->isEnabled());
    EXPECT_FALSE(window->ProjectsArea().CloseAll1->isEnabled());
    EXPECT_FALSE(window->BatchMenuArea().Batch1->menuAction()->isEnabled()) << "the main menu is switched off";
    ASSERT_TRUE(runner->WaitFor(30000));
    EXPECT_FALSE(window->BatchMenuArea().BatchRunning());
    EXPECT_TRUE(window->ProjectsArea().ProjectTabs->isEnabled());
    EXPECT_TRUE(window->BatchMenuArea().Batch1->menuAction()->isEnabled());
    EXPECT_EQ(dialogs->MessageTexts(), (std::vector<std::string>{"Batch Process Complete!"}));
    ASSERT_GE(dialogs->Shown().size(), 1u);
    EXPECT_EQ(dialogs->Shown()[0].Text, "TBatchSaveDLG");
    EXPECT_EQ(explored, (std::vector<std::string>{out}));
    for (int i = 0; i < 3; ++i) {
        const std::string name = out + "pic00" + std::to_string(i + 1) + ".PNG";
        ASSERT_TRUE(fs::exists(name)) << name;
        // ImageMagick reads the files; without it our own loader does.
        const std::string read = Identify(name);
        // Each picture is 24 high before the turn, so after it the width is 24 and the height the
        // old width, 40, 50 or 60. The file shows the turn because the rotation was ticked ahead
        // of the save.
        if (!read.empty()) {
            EXPECT_EQ(read, "PNG 24 " + std::to_string(40 + 10 * i)) << name;
        } else {
            TBitmap saved;
            LoadPictureToBitmap(saved, name, "");
            EXPECT_EQ(saved.Width(), 24) << name;
            EXPECT_EQ(saved.Height(), 40 + 10 * i) << name;
        }
    }
    // The last project is current and shows its result; Undo brings its picture back.
    EXPECT_EQ(CurrentProject, 3);
    EXPECT_EQ(BackgroundBitmap.Width(), 24);
    EXPECT_EQ(BackgroundBitmap.Height(), 60);
    // Saving an undo step may still be going on; both the step made by the run and the one Undo
    // works with have to be finished before the picture is used or compared.
    window->WaitForUndoSaves();
    window->EditingArea().Undo2Click();
    window->WaitForUndoSaves();
    EXPECT_EQ(BackgroundBitmap.Width(), 60);
    EXPECT_EQ(BackgroundBitmap.Height(), 24);
}

// "Apply Last PHP Plugin" runs the plug-in "LastPlugin" names on every project's result.
TEST_F(BatchRun, ApplyLastPluginRunsTheLastFilterPluginOnEveryProject) {
    OpenThree();
    const std::string plugins = folders.Root() + "plugins";
    fs::create_directories(plugins);
    fs::copy_file(ZT_TEST_FILTER_PLUGIN, plugins + "/test_filters.8bf");
    dialogs->ChooseFiles(TDialogKind::Folder, {plugins});
    window->PluginsArea().PluginsFolder1->trigger();
    // A copy, since BackgroundBitmap is the live picture of the current project and is inverted,
    // restored and inverted again below.
    TBitmap original;
    original.Assign(BackgroundBitmap);
    QAction* invert = nullptr;
    for (QAction* a : window->PluginsArea().Plugins1->findChildren<QAction*>())
        if (a->text() == "Invert Colors") invert = a;
    ASSERT_NE(invert, nullptr);
    // Run once and taken back: "LastPlugin" now names it.
    invert->trigger();
    window->WaitForUndoSaves();
    window->EditingArea().Undo2Click();
    window->WaitForUndoSaves();
    ASSERT_TRUE(window->PluginsArea().LastPlugin1->isVisible());
    // Byte 6 of row 3 belongs to the third pixel. If Undo had not worked, the batch would invert
    // an already inverted picture, and the comparison at the end would fail for the wrong reason.
    ASSERT_EQ(BackgroundBitmap.ScanLine(3)[6], original.ScanLine(3)[6]);

    Tick({"Apply Last PHP Plugin"});
    dialogs->Answer(mrOk);  // "Batch Process Complete!"
    window->BatchMenuArea().Start1->trigger();
    ASSERT_TRUE(runner->WaitFor(30000));
    EXPECT_EQ(dialogs->MessageTexts().back(), "Batch Process Complete!");
    EXPECT_EQ(CurrentProject, 3);
    // Covers three bytes a pixel, without the padding a row may have. A byte of 8, say, has to
    // come out as 247.
    for (int32_t y = 0; y < original.Height(); ++y)
        for (int32_t x = 0; x < 3 * original.Width(); ++x)
            ASSERT_EQ(BackgroundBitmap.ScanLine(y)[x], 255 - original.ScanLine(y)[x]) << x << "," << y;
}

TEST_F(BatchRun, FailuresAreListedAfterTheCompletionMessage) {
    OpenThree();
    Tick({"SAVE TO FILE", "Rotate 90 Left"});
    ScriptSaveOptions(0);
    // The output folder goes away once the run has started: every save fails.
    bool removed = false;
    // The folder must still be there when the options are checked, or the run would be refused.
    // The hook therefore waits until the runner reports a run and the pause is on the main thread.
    // Once remove_all returns a count above 0, removed keeps it from acting again.
    SetBatchSleep([&](int32_t) {
        if (!removed && IsMainThread() && runner->Running()) removed = fs::remove_all(out) > 0;
    });
    dialogs->Answer(mrOk);  // complete
    dialogs->Answer(mrOk);  // the failures
    window->BatchMenuArea().Start1->trigger();
    ASSERT_TRUE(runner->WaitFor(30000));
    const auto texts = dialogs->MessageTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Batch Process Complete!");
    // One line for each failure, under the name of the exchange file: batchfile1.bmp for project
    // 1, batchfile3.bmp for project 3. The text after the prefix comes from the failed save and is
    // left open.
    EXPECT_EQ(texts[1].rfind("Some projects were not processed completely:\nbatchfile1.bmp: \"SAVE TO FILE\": ", 0),
              0u)
        << texts[1];
    EXPECT_NE(texts[1].find("\nbatchfile3.bmp: \"SAVE TO FILE\": "), std::string::npos) << texts[1];
    EXPECT_FALSE(window->BatchMenuArea().BatchRunning());
    // The rotation after the failing save did not run: the picture came back as it was.
    EXPECT_EQ(BackgroundBitmap.Width(), 60);
}

TEST_F(BatchRun, RangeOfOneProjectProcessesThatProjectOnly) {
    OpenThree();
    Tick({"Rotate 90 Left"});
    TScriptedAnswer range;
    range.Kind = TDialogKind::Values;
    range.Values = {3, 2};  // start above stop: asked again
    dialogs->Script(range);
    dialogs->Answer(mrOk);
    // The second pair is equal, the smallest range there is: it counts as valid and covers project
    // 2 alone.
    range.Values = {2, 2};
    dialogs->Script(range);
    dialogs->Answer(mrOk);  // complete
    window->BatchMenuArea().Startfromto1->trigger();
    ASSERT_TRUE(runner->WaitFor(30000));
    EXPECT_EQ(dialogs->MessageTexts(), (std::vector<std::string>{
                                           "Start Project number must be less or equal to End Project number!",
                                           "Batch Process Complete!"}));
    EXPECT_EQ(dialogs->Shown()[0].Query.Values[0].Prompt, "Start: ");
    EXPECT_EQ(dialogs->Shown()[0].Query.Values[1].Value, 3);
    EXPECT_EQ(CurrentProject, 2);
    EXPECT_EQ(BackgroundBitmap.Width(), 24) << "project 2 turned";
    window->ProjectsArea().TabPageControlChange(0);
    EXPECT_EQ(BackgroundBitmap.Width(), 40) << "project 1 untouched";
}

TEST_F(BatchRun, WatermarkPlaceholdersTakeEachFilesOwnName) {
    OpenThree();
    Tick({"Add Watermark"});
    TScriptedAnswer answer;
    answer.Kind = TDialogKind::Values;
    answer.Values = {100, 0, 0, 6, 0xFFFFFF, 16};
    // The line break separates the two lines of the watermark, and the odd mix of capitals shows
    // that the placeholder is found without regard to case.
    answer.Text = "<<fIlEnAmE>>\nplain";
    answer.SetText = true;
    dialogs->Script(answer);
    dialogs->Answer(mrOk);
    window->BatchMenuArea().Start1->trigger();
    ASSERT_TRUE(runner->WaitFor(30000));
    EXPECT_EQ(dialogs->Shown()[0].Text, "TBatchWatermarkDLG");
    EXPECT_EQ(dialogs->MessageTexts(), (std::vector<std::string>{"Batch Process Complete!"}));
    // The entry holds what the last file got: its own name, not the first file's.
    TBatchScript* entry = runner->BatchThread->RunListEntry("Add Watermark");
    ASSERT_NE(entry, nullptr);
    // A placeholder filled in for good at the first file would be gone for the others and leave
    // photo1.bmp here; each file has to start from the text as typed.
    EXPECT_EQ(BatchParamString(entry->Params[0], 0), "photo3.bmp");
    EXPECT_EQ(BatchParamString(entry->Params[0], 1), "plain");
}

// A batch over camera portraits stored turned (EXIF orientation 1, 3, 6 and 8): "Add
// Watermark" at the bottom centre runs along the bottom of the picture the person sees, and
// "SAVE TO FILE" writes it upright, with orientation 1 and one resolution in JFIF and EXIF
// (exiftool), looking as the source does elsewhere (ImageMagick's -auto-orient).
TEST_F(BatchRun, AWatermarkAtTheBottomCentreRunsAlongTheBottomOfTheUprightPortrait) {
    using namespace zt_test;
    std::vector<std::string> sources;
    for (const int orientation : kCameraOrientations) {
        sources.push_back(folders.Root() + "portrait" + std::to_string(orientation) + ".jpg");
        // The photo shows 160 by 240 upright whatever orientation it is stored with, so the sizes
        // and positions below hold for all four.
        MakeCameraPhoto(sources.back(), orientation, 160, 240, false);
        ASSERT_TRUE(window->ProjectsArea().OpenFileAsProject(sources.back()));
    }
    Tick({"Add Watermark", "SAVE TO FILE"});
    TScriptedAnswer mark;
    mark.Kind = TDialogKind::Values;
    mark.Values = {100, 0, 0, 6, 0x000000, 20};  // opaque, black, at the bottom centre
    mark.Text = "Kestrel\n";
    mark.SetText = true;
    dialogs->Script(mark);
    ScriptSaveOptions(1);  // JPG
    dialogs->Answer(mrOk);
    window->BatchMenuArea().Start1->trigger();
    ASSERT_TRUE(runner->WaitFor(60000));
    EXPECT_EQ(dialogs->MessageTexts(), (std::vector<std::string>{"Batch Process Complete!"}));
    for (size_t i = 0; i < sources.size(); ++i) {
        const std::string saved = out + "pic00" + std::to_string(i + 1) + ".JPG";
        SCOPED_TRACE(saved + " from " + sources[i]);
        ASSERT_TRUE(fs::exists(saved));
        EXPECT_EQ(OrientationTag(saved), "1");
        // X and Y come back on separate lines; comparing the two texts checks that JFIF and EXIF
        // agree without fixing a number.
        const std::string resolution =
            ToolOutput("exiftool -s3 -JFIF:XResolution -JFIF:YResolution '" + saved + "'");
        EXPECT_EQ(ToolOutput("exiftool -s3 -EXIF:XResolution -EXIF:YResolution '" + saved + "'"), resolution);
        const TShownPicture shown = ShownByViewer(saved), seen = ShownByViewer(sources[i]);
        ASSERT_EQ(shown.Width, 160);
        ASSERT_EQ(shown.Height, 240);
        // The black text (no quarter of the portrait is dark): a box wider than high in the
        // bottom quarter, about the middle.
        int left = shown.Width, right = -1, top = shown.Height, bottom = -1;
        double elsewhere = 0;
        for (int y = 0; y < shown.Height; ++y)
            for (int x = 0; x < shown.Width; ++x) {
                const uint8_t* p = shown.At(x, y);
                // A pixel counts as dark when its brightest channel is below 90, which leaves room
                // for the soft edges of JPEG. The box starts inside out, left at 160 and right at
                // -1, so without a dark pixel right stays below left and the "no watermark" check
                // catches it.
                if (std::max({p[0], p[1], p[2]}) < 90) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
                // Rows 0 to 179 lie above the bottom quarter, where the watermark may not reach;
                // there the saved copy has to match the source as a viewer shows it.
                if (y < shown.Height * 3 / 4)
                    for (int c = 0; c < 3; ++c) elsewhere += std::abs(p[c] - seen.At(x, y)[c]);
            }
        ASSERT_GE(right, left) << "no watermark";
        EXPECT_GE(top, shown.Height * 3 / 4) << left << "," << top << " - " << right << "," << bottom;
        // Text placed by the stored instead of the upright picture could run up a side and make
        // the box higher than wide.
        EXPECT_GT(right - left, 2 * (bottom - top)) << "the text runs along the bottom";
        EXPECT_LT(std::abs((left + right) / 2 - shown.Width / 2), shown.Width / 8);
        // The sum runs over 160 × 180 pixels of 3 channels, 86400 values, and its mean has to stay
        // below 3 of 255. Saving as JPEG once more changes pixels slightly, so exact equality is
        // out of reach.
        EXPECT_LT(elsewhere / (shown.Width * shown.Height * 3 / 4 * 3), 3.0) << "the rest as the source looks";
    }
}

TEST_F(BatchRun, RefusesWithoutTicksOrWithoutAnOutputFolder) {
    OpenThree();
    dialogs->Answer(mrOk);
    window->BatchMenuArea().Start1->trigger();
    EXPECT_EQ(dialogs->MessageTexts().back(),
              "No Script has been selected from the List, please select one or more scripts first!");
    // With nothing ticked the run is refused before a thread is made, which the null BatchThread
    // shows.
    EXPECT_EQ(runner->BatchThread, nullptr);

    // The save options refuse a folder that does not exist and stay open; here the seam
    // answered, so the run is refused as well and nothing is started.
    Tick({"SAVE TO FILE"});
    TScriptedAnswer a;
    a.Kind = TDialogKind::Values;
    a.Values = {1, 0, 1, 90, 0, 1};
    a.Text = folders.Root() + "nowhere/";
    a.SetText = true;
    dialogs->Script(a);
    dialogs->Answer(mrOk);  // "directory doesnt exist"
    dialogs->Answer(mrOk);  // the run's refusal
    window->BatchMenuArea().Start1->trigger();
    const auto texts = dialogs->MessageTexts();
    ASSERT_GE(texts.size(), 3u);
    // Index 0 is still the refusal from the first start, so this start's two messages are at 1 and
    // 2: the dialog's own, then the runner's.
    EXPECT_EQ(texts[1], "directory doesnt exist");
    EXPECT_EQ(texts[2], "Please choose an existing Output Folder in the Batch Save Options first!");
    EXPECT_FALSE(window->BatchMenuArea().BatchRunning());
    EXPECT_EQ(runner->BatchThread, nullptr);
}

TEST_F(BatchRun, ScriptFilesSaveAndTickTheListInOrder) {
    // No project is opened: saving, clearing and loading scripts work on the list alone.
    Tick({"Resize", "Auto Rotate"});
    const std::string file = folders.Root() + "two.zvb";
    dialogs->ChooseFiles(TDialogKind::SaveFile, {file});
    window->BatchMenuArea().SaveScripttoFile1->trigger();
    EXPECT_EQ(dialogs->Shown().back().File.Filter, "Zarvo Batch Script Files|*.zvb");
    EXPECT_TRUE(dialogs->Shown().back().File.OverwritePrompt);
    // Clearing first makes sure that the ticks seen at the end come from the file.
    window->BatchMenuArea().ClearScript1->trigger();
    EXPECT_TRUE(combo->Ticked().empty());
    dialogs->ChooseFiles(TDialogKind::OpenFile, {file});
    window->BatchMenuArea().LoadScriptfromFile1->trigger();
    EXPECT_EQ(dialogs->Shown().back().Caption, "Load a Color Palette");
    EXPECT_EQ(combo->Ticked(), (std::vector<std::string>{"Resize", "Auto Rotate"}));
}

TEST_F(BatchRun, StopDuringARunAbortsAndGivesTheWindowBack) {
    OpenThree();
    Tick({"Rotate 90 Right"});
    // Stop is pressed while the first project is being prepared.
    bool stopped = false;
    // stopped is set before the trigger, because stopping may pause again and come back into this
    // function, which would press Stop a second time.
    SetBatchSleep([&](int32_t) {
        if (!stopped && IsMainThread() && runner->Running()) {
            stopped = true;
            window->BatchMenuArea().btnStopBatch->trigger();
        }
    });
    dialogs->Answer(mrOk);  // "Batch Process has been aborted"
    window->BatchMenuArea().Start1->trigger();
    ASSERT_TRUE(runner->WaitFor(30000));
    EXPECT_TRUE(stopped);
    EXPECT_EQ(dialogs->MessageTexts(), (std::vector<std::string>{"Batch Process has been aborted"}));
    EXPECT_FALSE(window->BatchMenuArea().BatchRunning());
    EXPECT_TRUE(window->BatchMenuArea().Start1->isEnabled());
}

TEST_F(BatchRun, StartDuringARunStopsItInsteadOfStartingAnother) {
    OpenThree();
    Tick({"Rotate 90 Right"});
    TbatchProcessor* first = nullptr;
    SetBatchSleep([&](int32_t) {
        // first doubles as a guard: it is set before StartBatchRun, so a pause inside that call
        // does not start yet another. Its address is compared later to show that the runner still
        // holds the same thread.
        if (!first && IsMainThread() && runner->Running()) {
            first = runner->BatchThread.get();
            runner->StartBatchRun(1, 3);
        }
    });
    dialogs->Answer(mrOk);  // "Batch Thread still running, now aborting.."
    window->BatchMenuArea().Start1->trigger();
    ASSERT_TRUE(WaitOnMainThread([&] { return runner->BatchThread && runner->BatchThread->Finished(); }, 30000));
    EXPECT_EQ(runner->BatchThread.get(), first) << "no second run was started";
    // Giving the window back is a step of its own that may come after the thread has finished, so
    // it gets a separate wait.
    EXPECT_TRUE(WaitOnMainThread([&] { return !window->BatchMenuArea().BatchRunning(); }, 5000))
        << "the window is given back";
    EXPECT_TRUE(window->BatchMenuArea().Start1->isEnabled());
    EXPECT_EQ(dialogs->MessageTexts(), (std::vector<std::string>{"Batch Thread still running, now aborting.."}));
}

// Closing the program during a run stops the thread and waits for it, whether the close
// comes while the thread works on its own or while one of its steps runs in the window.
TEST_F(BatchRun, ClosingTheProgramDuringARunEndsTheThreadFirst) {
    for (bool inStep : {false, true}) {
        SCOPED_TRACE(inStep ? "closed during a step in the window" : "closed while the thread works");
        // The first pass leaves a closed program behind, so the second stops that window and
        // builds a new one. SetUp also puts the plain sleep back, so the special one has to be set
        // after it.
        if (inStep) {
            StopTestWindow(window);
            SetUp();
        }
        OpenThree();
        Tick({"Rotate 90 Right"});
        // Pauses come from the main thread and from the batch thread, hence the atomic. exchange
        // lets one caller at a time try; if it is not at the wanted place, it sets the flag back
        // to false and a later pause may try again.
        std::atomic<bool> closing{false};
        SetBatchSleep([&](int32_t ms) {
            if (closing.exchange(true)) return;
            if (inStep && IsMainThread()) {
                window->close();
            } else if (!inStep && !IsMainThread() && ms == 400) {
                // Widgets belong to the main thread, so the batch thread posts the close instead
                // of calling it. The real sleep of 200 ms holds the batch thread at this spot
                // while the main thread gets to the close.
                PostCall(ApplicationHandle, [&] { window->close(); });
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            } else {
                closing = false;
            }
        });
        // The first project has its undo step by then: the close asks about it.
        if (!inStep) dialogs->Answer(mrYes);
        window->show();
        window->BatchMenuArea().Start1->trigger();
        ASSERT_TRUE(WaitOnMainThread([&] { return runner->BatchThread && runner->BatchThread->Finished(); }, 30000));
        // Without it the test could pass though neither branch had closed the window.
        EXPECT_TRUE(closing);
        EXPECT_TRUE(AppShutDown);
        for (const std::string& text : dialogs->MessageTexts())
            EXPECT_EQ(text, "There are unsaved files, do you really want to exit?") << "no warning, no completion";
    }
}

TEST(BatchOptionDialogs, ShowTheirControlsAndKeepTheirValues) {
    TTestUserFolders folders;
    TScriptedDialogs dialogs;
    {
        TBatchResizeDLG d;
        EXPECT_EQ(d.windowTitle(), "Batch Resize Options");
        EXPECT_EQ(d.FSpinEdit_Percent->maximum(), 300);
        // The dpi comes first, because choosing centimetres converts with it: 640 / 120 × 2.54 =
        // 13.5466, shown as 13.55.
        d.SpinEdit_DPI->setValue(120);
        d.CB_UnitLength->setCurrentIndex(buCm);
        EXPECT_DOUBLE_EQ(d.FSpinEdit1->value(), 13.55) << "640 pixels at 120 dpi";
        d.CB_Format->setCurrentIndex(20);
        // Choosing the entry and applying it are separate calls here: the click handler is what
        // fills in 21 by 29.7 cm.
        d.CB_FormatClick();
        EXPECT_DOUBLE_EQ(d.FSpinEdit2->value(), 29.7);
        d.FSpinEdit1->setValue(22);
        EXPECT_EQ(d.CB_Format->currentIndex(), 0) << "typing a size returns to Custom";
        EXPECT_EQ(d.CB_UnitLength->currentIndex(), buCm);
        EXPECT_FALSE(d.Panel_FixedSize->isEnabled()) << "the percentage mode uses no size";
        EXPECT_TRUE(d.Panel_Percent->isEnabled());
        SaveWindowPng(d, Review("zt_batch_resize_dialog.png"));
    }
    {
        TBatchCropDLG d;
        EXPECT_EQ(d.windowTitle(), "Batch Crop Options");
        EXPECT_EQ(d.FSpinEdit_Percent->maximum(), 100);
        d.PageControl1->setCurrentIndex(2);
        EXPECT_EQ(d.Options.Mode, 2);
        // isVisible is true just for a widget whose window is shown, so the dialog has to be
        // opened before the two checks.
        d.show();
        QApplication::processEvents();
        EXPECT_TRUE(d.GroupBox_Margins->isVisible());
        EXPECT_FALSE(d.Panel_FixedSize->isVisible());
        SaveWindowPng(d, Review("zt_batch_crop_dialog.png"));
    }
    {
        // The folder first proposed is one the person may write: the pictures folder, else home.
        const std::string pictures =
            QStandardPaths::writableLocation(QStandardPaths::PicturesLocation).toStdString();
        std::error_code ec;
        const std::string proposed =
            (fs::is_directory(pictures, ec) ? pictures
                                            : QStandardPaths::writableLocation(QStandardPaths::HomeLocation).toStdString()) +
            "/";
        TBatchSaveDLG d;
        EXPECT_EQ(d.windowTitle(), "Batch Save Options");
        EXPECT_EQ(d.DirectoryEdit1->text().toStdString(), proposed);
        // If neither folder were known, the proposal computed above would be a bare slash and the
        // comparison could pass with it.
        EXPECT_NE(proposed, "/");
        EXPECT_EQ(d.CB_NumerationFormat->currentIndex(), 2);
        EXPECT_EQ(d.CBExtension->count(), 7);
        SaveWindowPng(d, Review("zt_batch_save_dialog.png"));
    }
    {
        // The drop shadow keeps its values on any close.
        TBatchDropShadowDLG d;
        EXPECT_EQ(d.FrameButtons1->Anchor, 4);
        d.UpDown1->setValue(7);
        d.FrameButtons1->SetAnchor(0);
        SaveWindowPng(d, Review("zt_batch_shadow_dialog.png"));
        // The dialog is cancelled, and both values are expected in the settings all the same. The
        // defaults passed to the reads, 0 and -1, differ from the 7 and the 0 expected, so a
        // missing value does not pass.
        d.reject();
        EXPECT_EQ(RegReadInteger(kBatchDropShadowSection, "DropShadow_Size", 0), 7);
        EXPECT_EQ(RegReadInteger(kBatchDropShadowSection, "DropShadow_Direction", -1), 0);
    }
    // The resize dialog's Ok through the seam stores pixels from the unit.
    TScriptedAnswer a;
    a.Kind = TDialogKind::Values;
    // The values begin with the mode, 1, and hold the unit, the dpi and the width: 10 cm at 300
    // dpi are 1181.1, so 1181 pixels are stored.
    a.Values = {1, 0, buCm, 300, 10, 5, 100};
    dialogs->Script(a);
    EXPECT_TRUE(ShowBatchResizeDialog(nullptr));
    EXPECT_EQ(RegReadInteger(kBatchResizeSection, "Size_inpixels_W", 0), 1181);
    EXPECT_EQ(RegReadInteger(kBatchResizeSection, "Resize_mode", -1), 1);
    // The settings file as crudini reads it: typed values in the dialog's own section.
    const auto crudini = [](const std::string& key) {
        // The backslash is doubled twice: C++ turns four into two, and the single quotes hand
        // those two to crudini, since the section name stands in the file with its backslash
        // escaped.
        const std::string command =
            "crudini --get '" + SettingsFileName() + "' 'Batch\\\\TBatchResizeDLG' '" + key + "'";
        zt_test::RequireToolOf(command);
        std::string out;
        if (std::FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
            ::pclose(pipe);
        }
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    };
    EXPECT_EQ(crudini("Size_inpixels_W"), "dword:1181");
    EXPECT_EQ(crudini("Unit_Length_id"), "dword:1");
    EXPECT_EQ(crudini("Size_W"), "double:10");
    // Looked up as "resize" although the list says "Resize": the command name is matched without
    // regard to case.
    const TBatchParamsBGRA p = ReadBatchCommandParams("resize");
    EXPECT_EQ(BatchParamInt(p[0], 0), 1181);
    EXPECT_EQ(BatchParamInt(p[1], 0), 1);
    // Values no dialog offers, as an edited settings file holds them, are read back within
    // the dialogs' ranges.
    RegWriteFloat(kBatchResizeSection, "Percent_Size", 1e7);
    // The extremes of int32_t have to be brought into range before any arithmetic that could
    // overflow. Each value comes back as the nearer end: percent 1e7 as 300, mode 7 as 2, a shadow
    // of 1000000 as 10 and a margin of INT32_MIN as 0.
    RegWriteInteger(kBatchResizeSection, "Size_inpixels_W", INT32_MAX);
    RegWriteInteger(kBatchCropSection, "Margin_inpixels_R", INT32_MIN);
    RegWriteInteger(kBatchCropSection, "Crop_mode", 7);
    RegWriteInteger(kBatchDropShadowSection, "DropShadow_Size", 1000000);
    RegWriteInteger("Batch\\TBatchWatermarkDLG", "Font_size", 33554432);
    RegWriteInteger("Batch\\TBatchWatermarkDLG", "Transparence", -5);
    const TBatchParamsBGRA resize = ReadBatchCommandParams("Resize");
    EXPECT_EQ(BatchParamFloat(resize[0], 2), 300.0);
    EXPECT_EQ(BatchParamInt(resize[0], 0), kBatchLargestPixels);
    const TBatchParamsBGRA crop = ReadBatchCommandParams("Crop");
    EXPECT_EQ(BatchParamInt(crop[0], 5), 0);
    EXPECT_EQ(BatchParamInt(crop[1], 0), 2);
    EXPECT_EQ(BatchParamInt(ReadBatchCommandParams("Add Drop Shadow")[1], 0), 10);
    const TBatchParamsBGRA mark = ReadBatchCommandParams("Add Watermark");
    EXPECT_EQ(BatchParamInt(mark[0], 5), kBatchLargestFontSize);
    EXPECT_EQ(BatchParamInt(mark[0], 4), 0);
}

}  // namespace
