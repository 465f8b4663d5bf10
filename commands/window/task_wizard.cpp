// The Tasks menu and its wizard.
#include "commands/window/task_wizard.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <filesystem>
#include <memory>
#include <utility>

#include "commands/window/filter_dialog.h"
#include "editing/document.h"
#include "editing/selection.h"
#include "editing/selection_commands.h"
#include "editing/tools.h"
#include "editing/window/gradient_form.h"
#include "io/editor/picture_loader.h"
#include "platform/debug_log.h"
#include "platform/ui.h"
#include "platform/widgets/dialog_controls.h"
#include "platform/vcl_bitmap.h"
#include "shell/color_panel_widget.h"
#include "shell/dialog_factory.h"
#include "shell/editor_state.h"
#include "shell/window_hub.h"
#include "commands/window/commands_area.h"
#include "editing/window/selection_area.h"
#include "editing/window/tools_area.h"
#include "shell/canvas_view.h"
#include "shell/colors_area.h"
#include "shell/floating_area.h"
#include "shell/import_area.h"
#include "shell/services/app_paths.h"

namespace {

// Sizes the memo and illustration tables and bounds every task index in this file. A further task
// also needs a menu entry, a click handler and a case in RunTaskWizard's switch.
constexpr int32_t kTaskCount = 5;
// The drawing tool "Ellipse".
constexpr TEditorTool kToolEllipse = 23;
// Stands in for the title of task 4 and of any index outside the table, and is the label's text
// until RunTaskWizard sets another.
constexpr const char* kDesignTitle = "Task:       ";

// Each task's lines; an empty string is an empty line of the memo.
const std::vector<std::string> kMemo[kTaskCount] = {
    {"To Recolor a picture use one of these ways:", "",
     "A) Paint Brush in \"Color Mode\" with the \"Hue and Saturation\" option", "",
     "B) Paint Brush in \"Retouch Mode\" with the \"Gradient Replace\" option", "",
     "C) Any Editing / Drawing Tool with one of the options specified above."},
    {"To remove the red-eye problem use one of these ways:", "",
     "A) Paint Brush over the eye with \"Retouch\" mode with the \"Anti Red Eye\" option", "",
     "B) Ellipse over the eye with \"Retouch\" mode with the \"Anti Red Eye\" option", "",
     "> Remember to pick the correct eye color if you need to restore colored parts of the eye"},
    {"To clone part of one picture on the top of another picture:", "", "> Select the Clone brush tool",
     "> The Source picture window will open:",
     "> If you want to clone from a different source picture, choose the source file pressing the provided button",
     "> If you want to clone from the same picture that you are editing, set the current project as source "
     "pressing the provided button",
     "> To select a new source point just click on the Source Picture or Shift + Click on the target picture "
     "loaded in the editor",
     "> Start to paint on the target"},
    {"You can quickly fix a photo by opening the \"Quick Fix Wizard\"", "",
     "> Press the \"Suggest\" button if you are unsure where to start the Correction",
     "> Adjust the correction parameters and check the preview on top of the Wizard",
     "> When you are satisfied with the result, press the \"Apply\" button"},
    {"You can improve the sharpness of a photo by a selective sharpening algorithm.", "",
     "This wizard will select for you those parts of the picture that need to be more sharp",
     "You can ajdust the desired sharpness levels, by the Unsharp Mask Filter"},
};
// One entry shorter than the other tables, because task 4 has no title of its own. TaskWizardTitle
// therefore tests against kTaskCount - 1, and index 4 never reads past the end.
const char* const kTitles[kTaskCount - 1] = {"Recolor Photo", "Remove Red Eye", "Clone", "Quick Fix Photo"};
// Bare file names, appended directly to WizardsDir with no separator in between, so that path has
// to end with one.
const char* const kIllustrations[kTaskCount] = {"wiz_recolor.jpg", "wiz_redeye.jpg", "wiz_clone.jpg",
                                                "wiz_quickfix.jpg", "wiz_sharpness.jpg"};
constexpr const char* kNoPictureQuestion =
    "There are no pictures loaded in the editor, do you want to load a new one?";
// Shown after the wizard was accepted while still no picture is open, for example when the open or
// new picture step before it was cancelled.
constexpr const char* kTaskNeedsPicture = "This task needs a picture: open or create one first.";

// Builds a framed column of radio buttons whose group ids are the positions in items, so
// checkedId() gives the option index directly. The group comes back through the reference and is
// owned by the box. The list must not be empty, since button 0 is checked without a test.
QGroupBox* RadioGroup(QWidget* parent, const char* name, const std::vector<std::string>& items, QButtonGroup*& group) {
    auto* box = new QGroupBox("Choose an option:", parent);
    box->setObjectName(name);
    group = new QButtonGroup(box);
    auto* layout = new QVBoxLayout(box);
    for (size_t i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(QString::fromStdString(items[i]), box);
        group->addButton(button, static_cast<int>(i));
        layout->addWidget(button);
    }
    group->button(0)->setChecked(true);
    return box;
}

}  // namespace

// Copies the task's table and adds an empty line and the closing line, so the seven lines of task
// 0 become nine. An index outside 0 to 4 gives an empty list rather than the closing line alone.
std::vector<std::string> TaskWizardMemoLines(int32_t task) {
    if (task < 0 || task >= kTaskCount) return {};
    std::vector<std::string> lines = kMemo[task];
    lines.push_back("");
    lines.push_back("I will Help You. Please continue by pressing the \"Do Task\" button..");
    return lines;
}

std::string TaskWizardTitle(int32_t task) {
    return task >= 0 && task < kTaskCount - 1 ? kTitles[task] : kDesignTitle;
}

// The order is part of the contract: the position becomes the radio button's id and then the
// option RunTaskWizard branches on, where 1 means gradients for task 0 and the ellipse for task 1.
std::vector<std::string> TaskWizardOptions(int32_t task) {
    if (task == 0) return {"Use Color  Palette", "Use Color Gradients"};
    if (task == 1) return {"Use Paintbrush", "Use Ellipse"};
    return {};
}

// An empty string means that there is no illustration; FormShow tests for it before it looks at
// the disk.
std::string TaskWizardIllustration(int32_t task) {
    return task >= 0 && task < kTaskCount ? WizardsDir + kIllustrations[task] : std::string();
}

// Builds the controls for every task at once. Task is still 0 here and the caller sets it
// afterwards, so whatever depends on the task is left to FormShow.
TTaskWizardForm::TTaskWizardForm(QWidget* parent) : QDialog(parent) {
    setObjectName("TaskWizardForm");
    setWindowTitle("Task Wizard");
    setWindowFlag(Qt::Tool, true);
    setFixedSize(339, 467);
    auto* column = new QVBoxLayout(this);
    Label1 = new QLabel("This is the Zarvo Trelvane Task Wizard, to help you easily perform special tasks", this);
    Label1->setObjectName("Label1");
    Label1->setWordWrap(true);
    Label_TaskTitle = new QLabel(kDesignTitle, this);
    Label_TaskTitle->setObjectName("Label_TaskTitle");
    QFont bold = Label_TaskTitle->font();
    bold.setBold(true);
    Label_TaskTitle->setFont(bold);
    Panel_options = new QWidget(this);
    Panel_options->setObjectName("Panel_options");
    auto* options = new QVBoxLayout(Panel_options);
    options->setContentsMargins(0, 0, 0, 0);
    // Both option groups are made whatever the task, so fRecolor and fRedeye are valid from here
    // on; FormShow only decides which one is seen.
    RadioGroup_Recolor = RadioGroup(Panel_options, "RadioGroup_Recolor", TaskWizardOptions(0), fRecolor);
    RadioGroup_Redeye = RadioGroup(Panel_options, "RadioGroup_Redeye", TaskWizardOptions(1), fRedeye);
    options->addWidget(RadioGroup_Recolor);
    options->addWidget(RadioGroup_Redeye);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    ImvoraView1 = new QLabel(this);
    ImvoraView1->setObjectName("ImvoraView1");
    ImvoraView1->setAlignment(Qt::AlignCenter);
    ImvoraView1->setMinimumHeight(120);
    BtnOk = new QPushButton("Do Task", this);
    BtnOk->setObjectName("BtnOk");
    btncancel = new QPushButton("Cancel", this);
    btncancel->setObjectName("btncancel");
    for (QPushButton* b : {BtnOk, btncancel}) {
        QFont f = b->font();
        f.setBold(true);
        b->setFont(f);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnOk);
    buttons->addWidget(btncancel);
    column->addWidget(Label1);
    column->addWidget(Label_TaskTitle);
    column->addWidget(Panel_options);
    column->addWidget(Memo1, 1);
    column->addWidget(ImvoraView1, 1);
    column->addLayout(buttons);
    connect(BtnOk, &QPushButton::clicked, this, &TTaskWizardForm::BtnOkClick);
    connect(btncancel, &QPushButton::clicked, this, &TTaskWizardForm::btncancelClick);
    setResult(0);
}

// checkedId() is -1 when no button is checked, and std::max turns that into the first option.
// Which group is asked depends on Task, so Task has to be set before.
int32_t TTaskWizardForm::OptionIndex() const {
    if (Task == 0) return std::max(0, fRecolor->checkedId());
    if (Task == 1) return std::max(0, fRedeye->checkedId());
    return 0;
}

// Does nothing for tasks without options or for an index with no button, such as 2 in a group of
// two; the earlier choice then stays.
void TTaskWizardForm::SetOptionIndex(int32_t index) {
    QButtonGroup* group = Task == 0 ? fRecolor : Task == 1 ? fRedeye : nullptr;
    if (group && group->button(index)) group->button(index)->setChecked(true);
}

// Fills the window before the base class handles the event, and does so again at each showing, so
// a changed Task takes effect the next time the window is shown.
void TTaskWizardForm::showEvent(QShowEvent* event) {
    FormShow();
    QDialog::showEvent(event);
}

void TTaskWizardForm::FormShow() {
    Memo1->clear();
    // Hiding the whole panel, and not just the two groups in it, gives its room in the column to
    // the memo and the illustration for tasks 2 to 4.
    Panel_options->setVisible(Task <= 1);
    RadioGroup_Recolor->setVisible(Task == 0);
    RadioGroup_Redeye->setVisible(Task == 1);
    QStringList text;
    for (const std::string& line : TaskWizardMemoLines(Task)) text << QString::fromStdString(line);
    Memo1->setPlainText(text.join('\n'));
    ImvoraView1->clear();
    const std::string file = TaskWizardIllustration(Task);
    // The error_code form makes a failed file query count as "not a file" instead of throwing,
    // which matters because this test stands outside the try block.
    std::error_code error;
    if (file.empty() || !std::filesystem::is_regular_file(file, error)) return;
    // A missing or unreadable illustration leaves the picture area empty, without a word.
    try {
        TBitmap picture;
        LoadPictureToBitmap(picture, file, "");
        // Three bytes for each pixel, matching the 3 * Width bytes copied for each row.
        QImage image(picture.Width(), picture.Height(), QImage::Format_BGR888);
        // Copied row by row because QImage pads its rows to a multiple of four bytes: a picture
        // 101 pixels wide has 303 bytes of pixels in a row of 304. One copy of the whole block
        // would shift every row after the first.
        for (int32_t y = 0; y < picture.Height(); ++y)
            std::copy_n(picture.ScanLine(y), 3 * static_cast<size_t>(picture.Width()), image.scanLine(y));
        // Fits the picture inside the label without distorting it: 1200 x 400 in a label of 300 x
        // 150 becomes 300 x 100.
        ImvoraView1->setPixmap(QPixmap::fromImage(image).scaled(ImvoraView1->size(), Qt::KeepAspectRatio,
                                                                Qt::SmoothTransformation));
    } catch (const std::exception& e) {
        WriteDebugLog(std::string("Task wizard illustration not shown: ") + e.what());
    }
}

// done() closes the window and ends exec() with this result, which RunTaskWizard compares with
// Accepted.
void TTaskWizardForm::BtnOkClick() { done(QDialog::Accepted); }
void TTaskWizardForm::btncancelClick() { done(QDialog::Rejected); }

// ---- the main window's side ----

void TCommandsArea::InitTaskMenu() {
    // Tasks stands before Options: the last two menus, Options and Help, stay usable without
    // a picture while the main menu's switching turns the editing menus off.
    QAction* before = nullptr;
    // Options wins wherever it stands, and Help is taken only while nothing has been found. With
    // both present the new menu goes before Options, with Help alone before Help, and with neither
    // the null pointer makes insertMenu append it at the end.
    for (QAction* a : Hub().Form()->menuBar()->actions())
        if (a->menu() && (a->menu()->title() == "&Options" || (!before && a->menu()->title() == "&Help"))) before = a;
    Tasks1 = new QMenu("Tasks", Hub().Form()->menuBar());
    Tasks1->setObjectName("Tasks1");
    Hub().Form()->menuBar()->insertMenu(before, Tasks1);
    struct TTaskItem {
        const char* Caption;
        const char* Name;
        void (TCommandsArea::*Handler)();
    };
    // The Auto menu's hidden "Remove Red Eye" holds the usual name; this one is the task's.
    const TTaskItem items[] = {
        {"Recolor a Photo", "Recolorapicture1", &TCommandsArea::Recolorapicture1Click},
        {"Remove Red Eye", "RemoveRedEye2", &TCommandsArea::RemoveRedEye2Click},
        {"Clone a Picture", "Clone1", &TCommandsArea::Clone1Click},
        {"Quick Fix a Photo", "QuickFixaPhoto1", &TCommandsArea::QuickFixaPhoto1Click},
        {"Improve Focus / Sharpness", "ImproveFocussharpness1", &TCommandsArea::ImproveFocussharpness1Click},
    };
    // The entries stand in the order of the task numbers 0 to 4 that their handlers pass on.
    for (const TTaskItem& item : items) {
        QAction* a = Tasks1->addAction(item.Caption);
        a->setObjectName(item.Name);
        Hub().ConnectHandler(a, item.Handler);
    }
}

// The numbers in these five handlers index the tables at the top of the file and select the case
// in RunTaskWizard.
void TCommandsArea::Recolorapicture1Click() { RunTaskWizard(0); }
void TCommandsArea::RemoveRedEye2Click() { RunTaskWizard(1); }
void TCommandsArea::Clone1Click() { RunTaskWizard(2); }
void TCommandsArea::QuickFixaPhoto1Click() { RunTaskWizard(3); }
void TCommandsArea::ImproveFocussharpness1Click() { RunTaskWizard(4); }

// Offers to open or create a picture if there is none, shows the wizard, then sets up the editor
// for the task. Nothing of the task's set-up happens before the wizard is accepted and a picture
// is known to be open.
void TCommandsArea::RunTaskWizard(int32_t task) {
    if (task < 0 || task >= kTaskCount) return;
    // The outcome of this step is not looked at here. The wizard follows in any case, and the
    // check for an open picture after it decides whether the task can go on.
    if (ProjectCount == 0) {
        if (MessageDlg(kNoPictureQuestion, mtConfirmation, {mbYes, mbNo}) == mrYes) {
            ImportArea().OpenFile1->trigger();
        } else if (HasDialogCreator("TForm19")) {
            TValueQuery query;
            query.Form = "TForm19";
            query.Caption = "New Picture";
            // The callback returns true only if the form could be made and was accepted; a null
            // form counts as cancelled.
            UserInterface().QueryValues(query, [this](TValueQuery&) {
                auto* form = qobject_cast<QDialog*>(GetDialogForm(nullptr, "TForm19"));
                return form && form->exec() == QDialog::Accepted;
            });
        } else {
            MessageDlg("New pictures cannot be made in this version: open a picture instead.", mtInformation,
                       {mbOK});
        }
    }

    TValueQuery query;
    query.Form = "TTaskWizardForm";
    query.Caption = "Task Wizard";
    query.Choices = TaskWizardOptions(task);
    // -1 marks a task without options; tasks 0 and 1 start with their first one.
    query.ChoiceIndex = query.Choices.empty() ? -1 : 0;
    for (const std::string& line : TaskWizardMemoLines(task)) query.Text += line + "\n";
    const auto showForm = [this, task](TValueQuery& q) {
        // Made for this run and released after it, whatever the answer.
        auto form = std::make_unique<TTaskWizardForm>(Hub().Form());
        form->setWindowTitle("Task Wizard");
        form->Task = static_cast<uint8_t>(task);
        form->Label_TaskTitle->setText(QString::fromStdString(TaskWizardTitle(task)));
        // Returning false here leaves the query's choice as it was.
        if (form->exec() != QDialog::Accepted) return false;
        // Tasks 2 to 4 keep their -1, which OptionIndex would otherwise replace with 0.
        if (!q.Choices.empty()) q.ChoiceIndex = form->OptionIndex();
        return true;
    };
    if (!UserInterface().QueryValues(query, showForm)) return;
    // The tasks set up tools on a picture: with none open there is nothing to set up.
    if (!PictureLoaded || ProjectCount == 0) {
        MessageDlg(kTaskNeedsPicture, mtInformation, {mbOK});
        return;
    }
    // Only tasks 0 and 1 read this; for the others it has no meaning.
    const int32_t option = query.ChoiceIndex;
    // A task whose file or filter step is cancelled leaves the editor as it found it: no
    // paint mode, blend mode, tool or selection of the task stays behind.
    const int32_t paintMode = CurrentPaintMode, blendMode = ColorsArea().ColorBlendMode, tool = CurrentTool;
    // Holds copies of the three values read before the switch changes any of them. The blend
    // choice in the gradients window is not among them, so the gradient branch puts that back
    // itself.
    const auto undoSetUp = [this, paintMode, blendMode, tool] {
        ToolsArea().SetPaintMode(paintMode);
        {
            // Keeps the combo box from announcing the change, so the mode is set once, by the
            // explicit call after this block, and not also through the box's own signal.
            const QSignalBlocker quiet(ColorsArea().ColorPanel->ComboBox_ColorBlendMode);
            ColorsArea().ColorPanel->ComboBox_ColorBlendMode->setCurrentIndex(blendMode);
        }
        ColorsArea().SetColorBlendMode(blendMode);
        ToolsArea().PressToolButton(tool);
    };
    switch (task) {
    case 0: {
        bool loaded = false;
        if (option == 1) {
            ToolsArea().SetPaintMode(12);
            ToolsArea().ShowGradientsWindow();
            // If the window is not there or is of another type, loaded stays false and the set-up
            // is undone below.
            if (auto* gradients = qobject_cast<Tgradientform*>(
                    FloatingArea().FloatingWindow(TFloatingWindowKind::Gradients).data())) {
                const int32_t gradientBlend = gradients->ComboBox1->currentIndex();
                gradients->ComboBox1->setCurrentIndex(8);
                // Has to be set before the load call, which opens the dialog that starts in this
                // folder.
                gradients->OpenDialog1.InitialDir = GradientPresetsDir;
                loaded = gradients->button_LoadGradientClick();
                if (!loaded) gradients->ComboBox1->setCurrentIndex(gradientBlend);
            }
        } else {
            ToolsArea().SetPaintMode(0);
            {
                const QSignalBlocker quiet(ColorsArea().ColorPanel->ComboBox_ColorBlendMode);
                ColorsArea().ColorPanel->ComboBox_ColorBlendMode->setCurrentIndex(8);
            }
            ColorsArea().SetColorBlendMode(8);
            // The palette's loader belongs to the colour panel's palette menu.
            QAction* load = Hub().Form()->findChild<QAction*>("LoadPalette1");
            // Triggering a disabled action does nothing, which would look like a cancelled dialog,
            // so that case gets a message instead.
            if (load && load->isEnabled()) {
                // The loader names the file only when one was chosen.
                const std::string chosen = std::exchange(ColorsArea().PaletteOpenDialog.FileName, {});
                load->trigger();
                loaded = !ColorsArea().PaletteOpenDialog.FileName.empty();
                if (!loaded) ColorsArea().PaletteOpenDialog.FileName = chosen;
            } else
                MessageDlg("Palettes cannot be loaded from a file in this version.", mtInformation, {mbOK});
        }
        // Every way of ending without a file arrives here: a cancelled dialog, no gradients window
        // or no usable palette loader.
        if (!loaded) {
            undoSetUp();
            break;
        }
        ToolsArea().PressToolButton(kToolPaintBrush);
        break;
    }
    case 1:
        // Both options use the same paint mode; the choice only decides between the ellipse and
        // the brush.
        ToolsArea().SetPaintMode(2);
        ToolsArea().PressToolButton(option == 1 ? kToolEllipse : kToolPaintBrush);
        break;
    case 2:
        ToolsArea().PressToolButton(kToolClone);
        break;
    case 3:
        QuickFixWizard1Click();
        break;
    case 4: {
        // Both states must be read before the next call makes its own selection, since takeBack
        // needs to know what was there before.
        const bool hadSelection = SelectionActive;
        const bool hadSelectionPicture = SelectionPictureExists();
        SelectionArea().SelectPictureAreaFromMenu(14);
        // Opened after the selection is made, so that the filter finds the details already
        // selected.
        OpenFilterDialog(61);
        // The details were selected for the sharpening: a sharpening not written takes its
        // selection back with it. With no selection before, none is left to switch on again.
        const auto takeBack = [this, hadSelection, hadSelectionPicture] {
            // With an earlier selection, one undo step brings it back. Without one, the selection
            // is switched off, and its picture file is deleted only if it did not exist before
            // this task.
            if (hadSelection) {
                SelectionArea().SpeedButton_UndoSelectionClick();
            } else {
                if (!hadSelectionPicture) {
                    // With the error code a file that is already gone or cannot be deleted raises
                    // no exception, and the selection is still switched off.
                    std::error_code ignored;
                    std::filesystem::remove(SelectionPictureFile(), ignored);
                }
                DisableSelection();
                CanvasView().RedrawCanvas(false, true);
            }
        };
        // No Form23 means that the filter dialog did not open, so no close will ever be reported
        // and the selection is taken back at once.
        if (Form23)
            Form23->OnClosed = [this, takeBack](bool written) {
                // Queued, so it runs from the event loop once the closing dialog's handler has
                // returned, and not in the middle of it. The lambda carries its own copy of
                // takeBack, because this method may have returned long before the dialog closes.
                if (!written) QMetaObject::invokeMethod(Hub().Form(), takeBack, Qt::QueuedConnection);
            };
        else
            takeBack();
        break;
    }
    }
}
