// The Filters/Effects dialog in the editor, offscreen: opened from the Filters menu, its
// pages, the preview in both views and on a layer, the controls' rules, Apply, Ok and
// Cancel through the user-interface seam, the target check, and pictures for a person.
#include <gtest/gtest.h>

#include <algorithm>

#include <QAction>
#include <QCheckBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QImage>
#include <QPushButton>
#include <QScrollArea>
#include <QMessageBox>
#include <QTimer>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeWidget>
#include <filesystem>
#include <set>

#include "commands/dialog_streams.h"
#include "commands/filter_catalogue.h"
#include "commands/filter_pipeline.h"
#include "commands/window/filter_dialog.h"
#include "editing/current_gradient.h"
#include "editing/document.h"
#include "editing/layer_files.h"
#include "editing/texture_state.h"
#include "editing/undo_ring.h"
#include "editing/window/gradient_form.h"
#include "editing/window/texture_window.h"
#include "io/editor/picture_loader.h"
#include "platform/streams.h"
#include "effects/mypix.h"
#include "effects/photo_filters.h"
#include "platform/widgets/dialog_controls.h"
#include "platform/widgets/hsv_box.h"
#include "platform/widgets/qt_user_interface.h"
#include "scripted_dialogs.h"
#include "shell/editor_state.h"
#include "shell/floating_windows.h"
#include "shell/main_window.h"
#include "commands/window/commands_area.h"
#include "editing/window/editing_area.h"
#include "shell/canvas_view.h"
#include "shell/colors_area.h"
#include "shell/floating_area.h"
#include "shell/projects_area.h"
#include "shell/program_start.h"
#include "shell/services/app_paths.h"
#include "shell/single_instance.h"
#include "user_folders.h"
#include "started_window.h"
#include "test_bitmaps.h"
#include "window_snapshot.h"

namespace {

namespace fs = std::filesystem;

// The pipeline run on a picture as Apply runs it: the whole work area, scale 1.
void Filtered(const TBitmap& source, int32_t id, const TFilterSettings& settings, TBitmap& result) {
    TFilterJob job;
    job.Id = id;
    job.Settings = settings;
    job.WorkArea = {0, 0, source.Width(), source.Height()};
    // FilterArea takes the work area from the job, so job.WorkArea has to be filled in first. With
    // the whole picture as work area, no pixel is left out of the expected result.
    job.Area = FilterArea(TFilterView::Apply, source.Width(), source.Height(), 1, job.WorkArea, 0, 0, 0, 0, 0, 0);
    RunFilter(source, job, result);
}

// The tests work on global state: Form23 is the open dialog and turns null once it has been
// deleted, and the layers, the work area and the gradient are globals as well. A test that changes
// a value which outlives its window has to put it back.
class FilterDialog : public ::testing::Test {
protected:
    void SetUp() override {
        window = StartTestWindow();
        window->resize(1000, 700);
    }
    void TearDown() override {
        if (Form23) {
            // A dialog with steps applied asks before it closes. With the counter at 0 it closes
            // without a question that no script would answer.
            Form23->ApplyCounter = 0;
            Form23->close();
            // The closed dialog is deleted only when pending events are handled, which must happen
            // while its main window still exists.
            QApplication::processEvents();
        }
        // Undo files may still be on their way to disk; they are waited for before the window that
        // owns the project goes.
        WaitForUndoSaves();
        StopTestWindow(window);
        // This flag is global and would otherwise make the next test filter through a selection.
        SelectionActive = false;
    }
    // Makes the picture the project's background and redraws the canvas, so that a dialog opened
    // afterwards finds it as its target.
    void Open(const TBitmap& picture) {
        window->ProjectsArea().NewProjectFromBitmap(picture);
        window->CanvasView().RedrawCanvas(false, false);
    }
    // A photo of 640 x 420 made by ImageMagick, as the open picture; false without it.
    bool OpenPhoto() {
        const std::string photo = folders.Root() + "rose.bmp";
        // The ! makes ImageMagick take exactly 640 x 420 instead of keeping the proportions. A
        // missing program gives a nonzero status as well, which the picture tests turn into a
        // skip.
        if (std::system(("convert rose: -resize 640x420! BMP3:" + photo).c_str()) != 0) return false;
        TBitmap picture;
        picture.LoadFromFile(photo);
        Open(picture);
        return true;
    }
    // Looks for the caption only inside the named menu, because a caption can occur twice:
    // "Unsharp Mask.." stands in two of them. Both texts must match exactly, the & of a shortcut
    // included. When nothing matches, the test is marked as failed and the caller gets null.
    QAction* Item(const QString& menuTitle, const QString& caption) {
        for (QMenu* menu : window->findChildren<QMenu*>())
            if (menu->title() == menuTitle)
                for (QAction* a : menu->actions())
                    if (a->text() == caption) return a;
        ADD_FAILURE() << caption.toStdString() << " in " << menuTitle.toStdString();
        return nullptr;
    }
    // The reference holds only until the dialog is closed and events have been processed;
    // afterwards a test has to go through Form23 or open the dialog again.
    TForm23& OpenOn(int32_t id) {
        window->CommandsArea().OpenFilterDialog(id);
        EXPECT_TRUE(Form23);
        return *Form23;
    }
    void AddLayer(int32_t w, int32_t h, int32_t x, int32_t y, const TBitmap& layer) {
        // Layers count from 1, since CurrentLayer 0 means the background. The counter goes up
        // first, and the new number indexes all the arrays below.
        const int32_t i = ++LayerCount;
        LayerNames[i] = "Layer";
        LayerFileNames[i].clear();
        // The layer needs its file name before SaveLayerBitmap stores the picture under its
        // number.
        AssignLayerFileName(i);
        // The copy is what gets stored, so the caller's picture stays as it is for comparing
        // later.
        TBitmap copy;
        copy.Assign(layer);
        SaveLayerBitmap(i, copy);
        LayerWidth[i] = w;
        LayerHeight[i] = h;
        LayerX[i] = x;
        LayerY[i] = y;
        LayerTransparency[i] = 0;
        LayerVisible[i] = true;
        // The new layer becomes the target of the next dialog; a test that wants the background
        // must set CurrentLayer back to 0.
        CurrentLayer = i;
    }
    static void ReadStream(TMemoryStream& stream, TBitmap& bitmap) {
        // The position is wherever the last user of the stream left it, so reading has to begin
        // with a step back to the start.
        stream.Seek(0, soBeginning);
        RestoreBitmapFromStream(bitmap, stream);
    }

    TTestUserFolders folders;
    TScriptedDialogs dialogs;
    std::unique_ptr<TFormMain_Zarvo> window;
};

TEST_F(FilterDialog, FilterMenuItemsOpenTheDialogOnTheirFilter) {
    TBitmap picture;
    Pattern(picture, 80, 60);
    Open(picture);
    struct TCase {
        const char* menu;
        const char* caption;
        int32_t id;
        const char* node;
        bool enabled;
    };
    // Each row goes from menu text to filter number to tree entry. The texts need not agree:
    // "Color Channels.." opens on "Invert R", and two menus lead to filter 61.
    const TCase cases[] = {
        {"Sharpen , Blur", "Gaussian Blur..", 22, "Gaussian Blur", true},
        {"Sharpen , Blur", "Unsharp Mask..", 61, "Unsharp Mask", true},
        {"&Noise/Sharpness", "Unsharp Mask..", 61, "Unsharp Mask", true},
        {"Embossing", "Convolution..", 6, "Convolution", true},
        {"Color", "Color Twisting..", 36, "Color Twisting", true},
        {"Color", "Color Channels..", 48, "Invert R", true},
        {"Threshold", "Threshold Green..", 16, "Threshold Green", true},
        {"Artistic", "Mosaic..", 12, "Mosaic", true},
        {"Layout", "Frame 3D..", 44, "Frame 3D", true},
        {"Color Gradient", "Colorize by Gradient..", 43, "Colorize", true},
        {"Color Gradient", "Apply Gradient..", 5, "Apply", true},
    };
    QPointer<TForm23> first;
    for (const TCase& k : cases) {
        QAction* a = Item(k.menu, k.caption);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->isEnabled(), k.enabled) << k.caption;
        if (!k.enabled) continue;
        // The dialog is not modal, so trigger returns while it is open and the next row can pick
        // another filter.
        a->trigger();
        ASSERT_TRUE(Form23) << k.caption;
        // The first dialog is remembered through a QPointer. Had a later pick closed it and made a
        // new one, the comparison below would fail.
        if (!first) first = Form23.data();
        EXPECT_EQ(Form23.data(), first.data()) << "a further pick reuses the open dialog";
        EXPECT_EQ(Form23->windowTitle().toStdString(), "Filters/Effects");
        EXPECT_TRUE(Form23->isVisible());
        EXPECT_FALSE(Form23->isModal());
        EXPECT_TRUE(Form23->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(Form23->FilterId, k.id);
        // The tree must follow the menu: the selected entry is the filter that was asked for, not
        // the one clicked last.
        ASSERT_NE(Form23->TreeView1->currentItem(), nullptr);
        EXPECT_EQ(Form23->TreeView1->currentItem()->text(0).toStdString(), k.node);
    }
}

TEST_F(FilterDialog, OpeningTakesTheCurrentColourAndCentresTheActualView) {
    TBitmap picture;
    Pattern(picture, 900, 700);
    Open(picture);
    // The colour is read at opening, so it has to be set first. The low byte is red: 0x00C08040
    // means red 0x40, green 0x80 and blue 0xC0.
    window->ColorsArea().SetCurrentColor(0x00C08040);
    TForm23& form = OpenOn(22);
    EXPECT_EQ(form.Settings().Color, 0x00C08040u);
    EXPECT_EQ(form.HSVBox1->SelectedColor(), 0x00C08040u);
    // Centring leaves half of what does not fit on each side. A box 400 wide would give (900 -
    // 400) / 2 = 250.
    EXPECT_EQ(form.ScrollX, (900 - form.ScrollBox1->width()) / 2);
    EXPECT_EQ(form.ScrollY, (700 - form.ScrollBox1->height()) / 2);
    // Filling in the controls raises change signals; if each of them ran a preview, the count
    // would be above 1.
    EXPECT_EQ(form.PreviewRuns, 1) << "setting the controls on opening runs no preview of its own";
}

// Every leaf's page as data: the controls shown and the ranges, for a picture of 3000 x 4000.
TEST_F(FilterDialog, EveryLeafShowsExactlyTheControlsOfItsPage) {
    TBitmap picture;
    Pattern(picture, 3000, 4000);
    Open(picture);
    TForm23& form = OpenOn(22);
    for (const TFilterTreeNode& node : FilterTree()) {
        // A negative index marks a group of the tree, which has no page.
        if (node.Index < 0) continue;
        // Setting the number and building the page directly leaves out the preview, which would be
        // slow on a picture of this size for every leaf.
        form.FilterId = node.Index;
        form.SetupFilterPage();
        const TFilterPage& page = FilterPage(node.Index);
        const TFilterControls c = FilterControls(node.Index);
        const std::string at = node.Text + std::string(" ") + std::to_string(node.Index);
        for (int32_t i = 0; i < 3; ++i) {
            // On a page with spin edits, these take the place of the first two sliders, and the
            // third slider is still governed by the page.
            const bool shown = page.Visible[i] && !(c.SpinEdits && i < 2);
            // isVisibleTo asks whether the control would show if the form did, so hidden parents
            // between the two count as well.
            EXPECT_EQ(form.Sliders[i]->isVisibleTo(&form), shown) << at << " slider " << i;
            // The caption stays even where a spin edit has replaced its slider, so it follows the
            // page alone.
            EXPECT_EQ(form.Captions[i]->isVisibleTo(&form), page.Visible[i]) << at;
            if (page.Visible[i]) {
                EXPECT_EQ(form.Captions[i]->text().toStdString(), page.Captions[i]) << at;
            }
        }
        EXPECT_EQ(form.FSpinEdit1->isVisibleTo(&form), c.SpinEdits) << at;
        EXPECT_EQ(form.Panel_Common_Options->isVisibleTo(&form), c.CommonOptions) << at;
        // The box sits inside the common options, so it needs both flags: a filter that has it but
        // not the group shows nothing.
        EXPECT_EQ(form.CheckBox_Colored->isVisibleTo(&form), c.CommonOptions && c.PopArtFx) << at;
        EXPECT_EQ(form.CB_FilterBlendMode->isVisibleTo(&form), c.CommonOptions && c.FilterBlendMode) << at;
        EXPECT_EQ(form.CB_FilterSim->isVisibleTo(&form), c.CommonOptions && c.FilterSim) << at;
        EXPECT_EQ(form.Groupbox_Color->isVisibleTo(&form), c.ColorGroup) << at;
        EXPECT_EQ(form.CB_PreserveLum->isVisibleTo(&form), c.ColorGroup && c.PreserveLum) << at;
        EXPECT_EQ(form.CB_ColorBlendMode->isVisibleTo(&form), c.ColorGroup && c.ColorBlendMode) << at;
        EXPECT_EQ(form.GroupBox_Convolution->isVisibleTo(&form), c.Extra == TExtraOptions::Convolution) << at;
        EXPECT_EQ(form.GroupBox_TwistingMatrix->isVisibleTo(&form), c.Extra == TExtraOptions::Twisting) << at;
        EXPECT_EQ(form.rgNoise->isVisibleTo(&form), c.Extra == TExtraOptions::Noise) << at;
        EXPECT_FALSE(form.memoFilterSim->isVisibleTo(&form)) << at;
        std::array<TSliderRange, 3> ranges;
        // Filter 5 is left out because its ranges depend on the type of the current gradient. When
        // FilterSliderRanges returns false there is nothing to compare.
        if (node.Index != 5 && FilterSliderRanges(node.Index, 3000, 4000, ranges)) {
            for (int32_t i = 0; i < 3; ++i) {
                EXPECT_EQ(form.Sliders[i]->Min(), ranges[i].Min) << at << " slider " << i;
                EXPECT_EQ(form.Sliders[i]->Max(), ranges[i].Max) << at << " slider " << i;
            }
        }
        // For filter 5 the label names the gradient type instead of the page; the gradient is
        // linear here.
        const std::string name = node.Index == 5 ? "Linear Gradient" : page.Name;
        EXPECT_EQ(form.label_FilterName->text().toStdString(), name) << at;
    }
    // The label still shows the last leaf of the tree, which proves that the loop reached its end.
    EXPECT_EQ(form.label_FilterName->text().toStdString(), "Blue Filter");
}

TEST_F(FilterDialog, GroupNodesDoNothingAndThresholdPagesKeepTheOrder) {
    TBitmap picture;
    Pattern(picture, 40, 30);
    Open(picture);
    TForm23& form = OpenOn(22);
    // The count taken after opening is the base line: a click on a group must neither change the
    // filter nor add a preview.
    const int32_t runs = form.PreviewRuns;
    form.TreeView1Click(form.TreeView1->topLevelItem(0));  // "Artistic"
    EXPECT_EQ(form.FilterId, 22);
    EXPECT_EQ(form.PreviewRuns, runs);
    // Threshold Red with S1 = 100, S2 = 50: S2 goes to 100 first, then S1 stays 100.
    form.Sliders[0]->SetPosition(100);
    form.Sliders[1]->SetPosition(50);
    // Setting up the page for filter 15 has to bring the two values into order, since slider 1 may
    // not lie below slider 0 there.
    form.FilterId = 15;
    form.SetupFilterPage();
    EXPECT_EQ(form.Sliders[0]->Position(), 100);
    EXPECT_EQ(form.Sliders[1]->Position(), 100);
    // Moving the minimum above the maximum by hand pulls the maximum along.
    form.Sliders[1]->SetPosition(120);
    // Slider 0 passes slider 1, 200 against 120, so the change handler has to lift slider 1 to 200
    // along with its label.
    form.Sliders[0]->setValue(200);  // as a drag does
    EXPECT_EQ(form.Sliders[1]->Position(), 200);
    EXPECT_EQ(form.ValueLabels[1]->text().toStdString(), "200");
    EXPECT_EQ(form.Sliders[0]->toolTip().toStdString(), "200");
}

// The gradient fill's page follows the current gradient's type, starts from its geometry,
// and its sliders drive that geometry.
TEST_F(FilterDialog, GradientPageShowsAngleOrCentreOfTheCurrentGradient) {
    // The gradient is global and outlives the dialog, so its values are saved here and written
    // back at the end.
    const Tgradienttype type = GradientType;
    const double angle = GradientAngle;
    const TPoint centre = GradientCenter;
    TBitmap picture;
    Pattern(picture, 120, 80);
    Open(picture);
    GradientType = Tgradienttype::gtlinear;
    // The page turns radians into whole degrees: -pi / 4 becomes slider position -45.
    GradientAngle = -M_PI / 4;
    TForm23& form = OpenOn(5);
    EXPECT_EQ(form.label_FilterName->text().toStdString(), "Linear Gradient");
    EXPECT_EQ(form.Captions[0]->text().toStdString(), "- Angle +");
    EXPECT_EQ(form.Sliders[0]->Min(), -180);
    EXPECT_EQ(form.Sliders[0]->Max(), 180);
    EXPECT_EQ(form.Sliders[0]->Position(), -45);
    EXPECT_FALSE(form.Sliders[1]->isVisibleTo(&form));
    form.Sliders[0]->setValue(60);
    // The way back: 60 degrees are 60 / 180 * pi, about 1.047 radians, written straight into the
    // global angle.
    EXPECT_DOUBLE_EQ(GradientAngle, 60 / 180.0 * M_PI);
    // The moved slider must also have run the filter: the shown picture no longer equals the
    // source.
    EXPECT_NE(Bytes(form.Shown()), Bytes(picture));

    GradientType = Tgradienttype::gtcircular;
    GradientCenter = TPoint{30, 80};
    // Assigning the globals tells nobody, so the page has to be set up again before it can show
    // the new type.
    form.SetupFilterPage();
    EXPECT_EQ(form.label_FilterName->text().toStdString(), "Circular Gradient");
    EXPECT_EQ(form.Captions[0]->text().toStdString(), "- X center +");
    EXPECT_EQ(form.Captions[1]->text().toStdString(), "- Y center +");
    // The centre sliders run from 0 to 100 although the picture is 120 x 80, so their positions
    // are not pixels.
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(form.Sliders[i]->isVisibleTo(&form)) << i;
        EXPECT_EQ(form.Sliders[i]->Min(), 0) << i;
        EXPECT_EQ(form.Sliders[i]->Max(), 100) << i;
    }
    EXPECT_FALSE(form.Sliders[2]->isVisibleTo(&form));
    EXPECT_EQ(form.Sliders[0]->Position(), 30);
    EXPECT_EQ(form.Sliders[1]->Position(), 80);
    form.Sliders[1]->setValue(10);
    // Moving the second slider must leave the X of the centre at 30.
    EXPECT_EQ(GradientCenter.X, 30);
    EXPECT_EQ(GradientCenter.Y, 10);
    GradientType = type, GradientAngle = angle, GradientCenter = centre;
}

// An embedded window lies wholly inside the add-on panel, and the panel inside the visible
// width of the page, so that nothing of the window is cut off.
void ExpectFitsThePanel(TForm23& form, QWidget& embedded) {
    // Layout changes arrive as events; without handling them first, the geometries read below
    // could be those from before the embedding.
    QApplication::processEvents();
    const QRect panel = form.Panel_AddOn->rect();
    // geometry() is relative to the parent and the panel's rect starts at 0,0, so the two compare
    // directly as long as the window is a child of the panel.
    EXPECT_TRUE(panel.contains(embedded.geometry()))
        << "window " << embedded.x() << "," << embedded.y() << " " << embedded.width() << "x" << embedded.height()
        << " in a panel of " << panel.width() << "x" << panel.height();
    const QRect page = form.rect();
    // The panel's corner is carried over into the dialog's coordinates, because the panel lies
    // several parents deep.
    const QRect onDialog(form.Panel_AddOn->mapTo(&form, QPoint(0, 0)), form.Panel_AddOn->size());
    EXPECT_LE(onDialog.right(), page.right()) << "the panel runs past the dialog";
    // The three steps up lead from the panel to the page, to the viewport and to the scroll area.
    // Another widget in between makes the cast fail and the next line report it.
    const auto* area = qobject_cast<QScrollArea*>(form.Panel_AddOn->parentWidget()->parentWidget()->parentWidget());
    ASSERT_TRUE(area);
    EXPECT_LE(form.Panel_AddOn->parentWidget()->width(), area->viewport()->width()) << "the page is wider than its view";
    // A window could also fit by being squashed, so it has to keep at least the minimum width of
    // its layout.
    EXPECT_GE(embedded.width(), embedded.minimumSizeHint().width()) << "the window is squeezed below its own minimum";
}

TEST_F(FilterDialog, GradientAndTextureFiltersEmbedTheirToolWindowAndLetItGoOnClose) {
    const Tgradienttype type = GradientType;
    const double angle = GradientAngle;
    TBitmap picture;
    Pattern(picture, 120, 80);
    Open(picture);
    GradientType = Tgradienttype::gtlinear;
    GradientAngle = 0;
    TForm23& form = OpenOn(5);
    // A QPointer turns null when the window is deleted, which is one of the two ways it may leave
    // the panel further down.
    QPointer<TFloatingWindow> gradients = window->FloatingArea().FloatingWindow(TFloatingWindowKind::Gradients);
    ASSERT_TRUE(gradients);
    EXPECT_EQ(form.EmbeddedToolWindow(), gradients.data());
    EXPECT_EQ(gradients->parentWidget(), form.Panel_AddOn);
    EXPECT_TRUE(form.Panel_AddOn->isVisibleTo(&form));
    // The panel has to be at least 4 pixels taller than the window inside it.
    EXPECT_GE(form.Panel_AddOn->height(), gradients->height() + 4);
    QApplication::processEvents();
    ExpectFitsThePanel(form, *gradients);
    // The palettes' arrangement and the main window's own command to show the Gradients
    // window leave the embedded window in its panel.
    const bool anchor = window->Settings.FloatingWindowsAnchor;
    // The setting is switched on only for these two calls and restored before the checks.
    window->Settings.FloatingWindowsAnchor = true;
    window->FloatingArea().ArrangeFloatingWindows();
    window->FloatingArea().ShowFloatingWindow(TFloatingWindowKind::Gradients, TShowWindow::Show,
                                              TRestorePosition::Restore);
    window->Settings.FloatingWindowsAnchor = anchor;
    // Had either command taken the window back as a floating one, its parent would no longer be
    // the panel.
    EXPECT_EQ(gradients->parentWidget(), form.Panel_AddOn);
    ExpectFitsThePanel(form, *gradients);
    const std::string review = ZT_REVIEW_DIR;
    EXPECT_FALSE(SaveWindowPng(form, review + "/filters_embedded_gradients.png").isNull());

    // A change made in the Gradients window re-runs the preview and moves the angle slider.
    const int32_t runs = form.PreviewRuns;
    GradientAngle = M_PI / 2;
    // Writing the angle alone reaches nobody; this call passes the news to the dialog, which
    // filters again and moves its slider to 90 for pi / 2.
    NotifyGradientGeometry(nullptr);
    EXPECT_GT(form.PreviewRuns, runs);
    EXPECT_EQ(form.Sliders[0]->Position(), 90);
    // The dialog's angle slider turns the gradient, and the Gradients window's preview with it.
    form.Sliders[0]->setValue(-45);
    EXPECT_DOUBLE_EQ(GradientAngle, -45 / 180.0 * M_PI);
    auto* gradientForm = qobject_cast<Tgradientform*>(gradients.data());
    ASSERT_TRUE(gradientForm);
    // The angle has to travel on to the preview inside the Gradients window, or the two would show
    // different gradients.
    EXPECT_DOUBLE_EQ(gradientForm->GradientPreview1->Angle, GradientAngle);
    // Turning the gradient circular sets the whole page again.
    GradientType = Tgradienttype::gtcircular;
    GradientCenter = TPoint{20, 70};
    // The test calls the dialog's hook for a changed type directly. It has to rebuild the whole
    // page, since the angle slider gives way to the two sliders of the centre.
    GradientTypeDialogHook(nullptr);
    EXPECT_EQ(form.label_FilterName->text().toStdString(), "Circular Gradient");
    EXPECT_EQ(form.Sliders[1]->Position(), 70);

    // Another filter that needs the Texture window swaps it in; the Gradients window goes.
    form.SetFilterId(9);
    form.SetupFilterPage();
    QApplication::processEvents();
    // Either outcome is fine: the window was deleted, or it lives on under another parent.
    EXPECT_TRUE(!gradients || gradients->parentWidget() != form.Panel_AddOn);
    // A hook left in place would make gradient changes run previews for a filter that no longer
    // uses the gradient.
    EXPECT_FALSE(GradientChangedDialogHook);
    QPointer<TFloatingWindow> texture = window->FloatingArea().FloatingWindow(TFloatingWindowKind::Texture);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->parentWidget(), form.Panel_AddOn);
    ExpectFitsThePanel(form, *texture);
    EXPECT_FALSE(SaveWindowPng(form, review + "/filters_embedded_texture.png").isNull());
    ASSERT_TRUE(TextureDialogHook);
    const int32_t before = form.PreviewRuns;
    // The notice stands for a change made in the Texture window and must reach the dialog through
    // TextureDialogHook.
    NotifyTexture(false, false, false, true);
    EXPECT_GT(form.PreviewRuns, before);

    // A filter without a tool window hides the panel.
    form.SetFilterId(0);
    form.SetupFilterPage();
    QApplication::processEvents();
    // Filter 0 embeds nothing, so the panel goes and the texture hook with it.
    EXPECT_FALSE(form.Panel_AddOn->isVisibleTo(&form));
    EXPECT_FALSE(TextureDialogHook);

    // Closing the dialog lets the windows go; the program keeps working with them.
    form.SetFilterId(43);
    form.SetupFilterPage();
    // At a weak setting, the inverted order of the gradient might hardly change the picture.
    form.Sliders[0]->setValue(100);  // the gradient's tones at full strength
    // Colorize by Gradient follows the gradient edited in its embedded window.
    auto* mapForm = qobject_cast<Tgradientform*>(form.EmbeddedToolWindow());
    ASSERT_TRUE(mapForm);
    // Bytes returns a copy, which keeps this state while later previews redraw the shown picture.
    const std::vector<uint8_t> mapped = Bytes(form.Shown());
    mapForm->InvertOrder();
    EXPECT_NE(Bytes(form.Shown()), mapped);
    form.ApplyCounter = 0;
    form.close();
    QApplication::processEvents();
    // All four hooks have to be empty after closing. A hook still set would call into a dialog
    // that has been deleted.
    EXPECT_FALSE(GradientChangedDialogHook);
    EXPECT_FALSE(GradientGeometryDialogHook);
    EXPECT_FALSE(GradientTypeDialogHook);
    EXPECT_FALSE(TextureDialogHook);
    // The notices are sent once more without a dialog: they must find the empty hooks and do
    // nothing with them.
    GradientChanged(nullptr);
    NotifyTexture(false, false, true, true);
    window->FloatingArea().ShowFloatingWindow(TFloatingWindowKind::Gradients, TShowWindow::Show,
                                              TRestorePosition::Keep);
    QPointer<TFloatingWindow> again = window->FloatingArea().FloatingWindow(TFloatingWindowKind::Gradients);
    ASSERT_TRUE(again);
    // A window that was a child of the panel has to be a top-level window again, not one that was
    // lost with the dialog.
    EXPECT_TRUE(again->isWindow());
    GradientType = type, GradientAngle = angle;
}

TEST_F(FilterDialog, FitViewFiltersThePreviewWithScaledSizes) {
    TBitmap picture;
    Pattern(picture, 610, 400);
    Open(picture);
    TForm23& form = OpenOn(22);
    form.SpeedButton2->click();
    ASSERT_TRUE(form.SpeedButton2->isChecked());
    // 10 is meant for the full picture. In the fit view the filter has to shrink it along with the
    // picture, or the preview would look more blurred than the result.
    form.Sliders[0]->setValue(10);
    TBitmap preview;
    ReadStream(form.PreviewStream(), preview);
    EXPECT_EQ(preview.Width(), PreviewMaxWidth);
    // The factor follows the width: a preview 305 wide gives 0.5, and the blur of 10 becomes 5.
    const double s = static_cast<double>(preview.Width()) / 610;
    TBitmap expected;
    expected.Assign(preview);
    // The expected picture is made from the dialog's own small picture, so only the scaled size is
    // under test and not the way it was shrunk.
    PixelLibrary().GaussianBlurRect(expected, 10 * s, 0, 0, preview.Width(), preview.Height());
    EXPECT_EQ(Bytes(form.Shown()), Bytes(expected));
    // The view setting is kept for the next opening.
    form.close();
    QApplication::processEvents();
    EXPECT_FALSE(Form23);
    TForm23& again = OpenOn(22);
    EXPECT_TRUE(again.SpeedButton2->isChecked());
    // The view setting outlives the dialog, so the actual view is put back for whatever opens
    // next.
    again.SpeedButton1->click();
}

TEST_F(FilterDialog, ActualViewFiltersOnlyTheVisiblePartAndPans) {
    TBitmap picture;
    Pattern(picture, 700, 500);
    Open(picture);
    // Filter 48 turns red into 255 - red and leaves the other channels, so a single byte tells
    // whether a pixel was filtered.
    TForm23& form = OpenOn(48);
    form.SpeedButton1->click();
    const int32_t bw = form.ScrollBox1->width(), bh = form.ScrollBox1->height();
    const int32_t sx = form.ScrollX, sy = form.ScrollY;
    form.UpdatePreview();
    const TBitmap& shown = form.Shown();
    ASSERT_EQ(shown.Width(), 700);
    // A pixel takes three bytes in the order blue, green, red, so red is byte 2.
    const auto red = [](const TBitmap& b, int32_t x, int32_t y) { return b.ScanLine(y)[3 * x + 2]; };
    // The first and the last pixel of the visible part are filtered, and the neighbours just
    // outside it are not: an area that is one pixel off fails here.
    EXPECT_EQ(red(shown, sx, sy), 255 - red(picture, sx, sy));
    EXPECT_EQ(red(shown, sx + bw - 1, sy + bh - 1), 255 - red(picture, sx + bw - 1, sy + bh - 1));
    EXPECT_EQ(red(shown, sx - 1, sy), red(picture, sx - 1, sy)) << "left of the visible part: unfiltered";
    EXPECT_EQ(red(shown, sx + bw, sy), red(picture, sx + bw, sy));
    // The image widget is moved against the scroll position, which brings pixel sx, sy to the
    // corner of the box.
    EXPECT_EQ(form.Image1->pos(), QPoint(-sx, -sy));
    // Dragging the picture 30 pixels right and 10 down shows what lay left and above.
    // Each event is made just before it is sent: Qt keeps one point per device.
    {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(50, 50), QPointF(50, 50), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.Image1, &press);
    }
    {
        // A move carries no button of its own; the held left button stands in the next argument,
        // and that makes it a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(80, 60), QPointF(80, 60), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.Image1, &move);
    }
    {
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(80, 60), QPointF(80, 60), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(form.Image1, &release);
    }
    // The picture follows the mouse, so a drag to the right lowers ScrollX: 30 pixels right gives
    // sx - 30.
    EXPECT_EQ(form.ScrollX, sx - 30);
    EXPECT_EQ(form.ScrollY, sy - 10);
    // The strip that has just come into view has to be filtered too, so the drag must have run the
    // filter for the new position.
    EXPECT_EQ(red(form.Shown(), sx - 30, sy - 10), 255 - red(picture, sx - 30, sy - 10));
    // A work area wholly outside the visible part leaves the preview unfiltered.
    WorkAreaLeft = WorkAreaTop = 0;
    WorkAreaRight = WorkAreaBottom = 20;
    form.UpdatePreview();
    EXPECT_EQ(Bytes(form.Shown()), Bytes(picture));
}

TEST_F(FilterDialog, TwoAppliesAndOkMakeOneUndoStepWithTheChainedResult) {
    TBitmap picture;
    Pattern(picture, 60, 40);
    Open(picture);
    // The ring starts empty, so the number of steps counted later belongs to this dialog alone.
    ResetUndoRing();
    TForm23& form = OpenOn(22);
    // With nothing applied there is nothing for Ok to write.
    EXPECT_FALSE(form.BitBtn2->isEnabled());
    // Until an Apply, Ok is drawn greyed: its text is not Apply's.
    EXPECT_GT(DarkestLevel(*form.BitBtn2), DarkestLevel(*form.btnApply) + 60);
    form.Sliders[0]->setValue(3);
    form.btnApply->click();
    EXPECT_TRUE(form.BitBtn2->isEnabled());
    // Once enabled, the text of Ok is about as dark as that of Apply, within 10 levels.
    EXPECT_LE(DarkestLevel(*form.BitBtn2), DarkestLevel(*form.btnApply) + 10);
    form.btnApply->click();
    EXPECT_EQ(form.ApplyCounter, 2);
    EXPECT_EQ(Bytes(BackgroundBitmap), Bytes(picture)) << "Apply changes only the dialog's pictures";
    EXPECT_FALSE(UndoRing.CanUndo());
    // The settings are copied now, because Ok closes the dialog and they go with it.
    TFilterSettings settings = form.Settings();
    TBitmap once, twice;
    Filtered(picture, 22, settings, once);
    // The second Apply works on the result of the first, not on the source again, so the expected
    // picture is filtered twice.
    Filtered(once, 22, settings, twice);
    form.BitBtn2->click();
    QApplication::processEvents();
    WaitForUndoSaves();
    EXPECT_FALSE(Form23) << "Ok closes the dialog";
    // Two applied steps become one undo step, and a single undo brings the source back.
    EXPECT_EQ(UndoRing.UndoSteps(), 1);
    EXPECT_EQ(Bytes(BackgroundBitmap), Bytes(twice));
    // No control changed after the last Apply, so Ok had nothing to ask.
    EXPECT_TRUE(dialogs->MessageTexts().empty());
    window->EditingArea().Undo2Click();
    WaitForUndoSaves();
    EXPECT_EQ(Bytes(BackgroundBitmap), Bytes(picture));
}

// Under a desktop theme that draws disabled button text like enabled text, the Ok that does
// nothing yet still reads as unavailable: its text is clearly lighter than Apply's.
TEST_F(FilterDialog, OkLooksDisabledUnderAThemeThatDoesNotGreyDisabledText) {
    // The object is not used again; it works by existing and holds until the end of the test.
    const TUngreyedDisabledText ungreyed;
    TBitmap picture;
    Pattern(picture, 30, 20);
    Open(picture);
    TForm23& form = OpenOn(22);
    ASSERT_FALSE(form.BitBtn2->isEnabled());
    // Darkness is measured on the drawn button, since the enabled flag alone says nothing about
    // how the text looks.
    EXPECT_GT(DarkestLevel(*form.BitBtn2), DarkestLevel(*form.btnApply) + 60);
}

// A change shown in the preview after the last Apply is not written by Ok unasked: Ok asks
// the pending-changes question, No keeps the dialog and its chain, Yes writes what was applied.
// Changing only the view (fit view, Before/After) leaves nothing pending.
TEST_F(FilterDialog, OkAsksBeforeDroppingAChangeMadeAfterTheLastApply) {
    TBitmap picture;
    Pattern(picture, 60, 40);
    Open(picture);
    ResetUndoRing();
    TForm23& form = OpenOn(22);
    form.Sliders[0]->setValue(3);
    form.btnApply->click();
    // Keeps the settings of the first step, which the expected picture needs after the slider has
    // moved on.
    const TFilterSettings applied = form.Settings();
    form.SpeedButton2->click();
    form.PreviewBtnMouseDown();
    form.PreviewBtnMouseUp();
    form.SpeedButton1->click();
    EXPECT_FALSE(form.ChangePending) << "the view alone changed";
    form.Sliders[0]->setValue(9);  // on screen, not applied
    // The answer has to wait in the script before the click, as the question is asked and answered
    // inside it.
    dialogs->Answer(mrNo);
    form.BitBtn2->click();
    QApplication::processEvents();
    EXPECT_EQ(dialogs->MessageTexts(),
              std::vector<std::string>{"You have some changes pending: Are you sure you want to exit without applying?"});
    ASSERT_TRUE(Form23) << "No keeps the dialog";
    EXPECT_EQ(Bytes(BackgroundBitmap), Bytes(picture));
    EXPECT_FALSE(UndoRing.CanUndo());
    // Applied now, the change is what Ok writes, without a question.
    form.btnApply->click();
    // The chain now holds the steps 3 and 9, and the screen shows nothing that has not been
    // applied.
    form.BitBtn2->click();
    QApplication::processEvents();
    WaitForUndoSaves();
    EXPECT_FALSE(Form23);
    // Still one message, the one answered with No: this Ok went through without asking.
    EXPECT_EQ(dialogs->MessageTexts().size(), 1u);
    TBitmap once, twice;
    Filtered(picture, 22, applied, once);
    TFilterSettings later = applied;
    // The later step differs from the first in its first slider alone.
    later.S1 = 9;
    Filtered(once, 22, later, twice);
    EXPECT_EQ(Bytes(BackgroundBitmap), Bytes(twice));
    EXPECT_EQ(UndoRing.UndoSteps(), 1);
    // Yes drops the change and writes the applied picture.
    window->EditingArea().Undo2Click();
    WaitForUndoSaves();
    // The first dialog is gone, so this one is new and starts its chain from the picture that undo
    // has restored.
    TForm23& again = OpenOn(22);
    again.Sliders[0]->setValue(3);
    again.btnApply->click();
    again.Sliders[0]->setValue(9);
    dialogs->Answer(mrYes);
    again.BitBtn2->click();
    QApplication::processEvents();
    WaitForUndoSaves();
    EXPECT_FALSE(Form23);
    EXPECT_EQ(dialogs->MessageTexts().size(), 2u);
    // Only the step with 3 was applied; the 9 on screen was dropped, so the result equals one
    // pass.
    EXPECT_EQ(Bytes(BackgroundBitmap), Bytes(once));
}

// After an Apply the fit view starts from the chained picture fitted to the box the dialog
// had at the step, even when another dialog has prepared its own box since.
TEST_F(FilterDialog, TheFitViewAfterAnApplyShowsTheChainedPictureFitted) {
    TBitmap picture;
    Pattern(picture, 610, 400);
    Open(picture);
    TForm23& form = OpenOn(48);
    // The box size is global. Its value at the time of the step is kept both for the expected
    // picture and for restoring it.
    const int32_t boxWidth = PreviewMaxWidth, boxHeight = PreviewMaxHeight;
    form.btnApply->click();
    ASSERT_EQ(form.ApplyCounter, 1);
    TBitmap negative;
    Filtered(picture, 48, form.Settings(), negative);
    // Halving the global size stands for another dialog that prepares its own box; the preview of
    // this dialog must not follow it.
    PreviewMaxWidth = boxWidth / 2;
    PreviewMaxHeight = boxHeight / 2;
    TBitmap expected;
    expected.Assign(negative);
    // The whole filtered picture is fitted to the old box. Filtering an already fitted picture
    // could give other pixels.
    ResampleBitmapToFit(expected, boxWidth, boxHeight);
    TBitmap preview;
    ReadStream(form.PreviewStream(), preview);
    EXPECT_EQ(preview.Width(), expected.Width());
    EXPECT_EQ(Bytes(preview), Bytes(expected));
    PreviewMaxWidth = boxWidth;
    PreviewMaxHeight = boxHeight;
}

TEST_F(FilterDialog, ThePendingChangesQuestionShowsAboveTheDialogThatAsks) {
    // The program's own dialogs, parented to the main window as the program installs them.
    std::unique_ptr<TUserInterface> scripted = SetUserInterface(std::make_unique<TQtUserInterface>(window.get()));
    // The main window is really shown here, so that the message box has two windows of the program
    // it could belong to.
    window->show();
    TBitmap picture;
    Pattern(picture, 30, 20);
    Open(picture);
    TForm23& form = OpenOn(49);
    form.activateWindow();
    QApplication::processEvents();
    form.btnApply->click();
    QWidget* parent = nullptr;
    bool stayOnTop = false;
    QString text;
    // The box runs its own event loop inside the click, so the lines after the click cannot answer
    // it. The timer fires within that loop and does it from there.
    QTimer answer;
    answer.setInterval(5);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Until the box is on screen the timer just comes round again, 5 ms later.
        if (!box || !box->isVisible()) return;
        // The timer stops before the answer is given, so it cannot fire again on a box that is
        // closing.
        answer.stop();
        // Parent, flag and text are copied out, because the box is gone by the time they are
        // checked.
        parent = box->parentWidget();
        stayOnTop = box->windowFlags() & Qt::WindowStaysOnTopHint;
        text = box->text();
        for (QAbstractButton* b : box->buttons())
            if (b->text() == "&No") b->click();
    });
    answer.start();
    // This call returns only after the timer has pressed No.
    form.BitBtn1->click();
    answer.stop();
    // The scripted dialogs are back before the checks, so closing in TearDown goes through them
    // again.
    SetUserInterface(std::move(scripted));
    EXPECT_EQ(text.toStdString(), "You have some changes pending: Are you sure you want to exit without applying?");
    EXPECT_EQ(parent, &form) << "the question opens behind the dialog, which stays on top";
    EXPECT_TRUE(stayOnTop);
    EXPECT_TRUE(Form23 && Form23->isVisible()) << "No keeps the dialog";
}

TEST_F(FilterDialog, CancelAfterAnApplyAsksAndNoKeepsTheDialogAndItsChain) {
    TBitmap picture;
    Pattern(picture, 30, 20);
    Open(picture);
    TForm23& form = OpenOn(49);
    form.btnApply->click();
    // Two steps, so that the count also tells a kept chain from one that was cut back to a single
    // step.
    form.btnApply->click();
    dialogs->Answer(mrNo);
    form.BitBtn1->click();
    QApplication::processEvents();
    EXPECT_EQ(dialogs->MessageTexts(),
              std::vector<std::string>{"You have some changes pending: Are you sure you want to exit without applying?"});
    ASSERT_TRUE(Form23);
    EXPECT_TRUE(Form23->isVisible());
    // No has to keep the chain as well as the window: both steps and the enabled Ok are still
    // there.
    EXPECT_EQ(Form23->ApplyCounter, 2);
    EXPECT_TRUE(Form23->BitBtn2->isEnabled());
    EXPECT_EQ(dialogs->Shown()[0].DefaultButton, mbNo);  // Enter keeps the changes
    // Escape is Cancel: the same question, and No keeps everything.
    dialogs->Answer(mrNo);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The key goes straight to the dialog and does not depend on which window has the focus.
    QApplication::sendEvent(Form23, &escape);
    QApplication::processEvents();
    ASSERT_EQ(dialogs->MessageTexts().size(), 2u);
    EXPECT_EQ(dialogs->MessageTexts()[1], dialogs->MessageTexts()[0]);
    ASSERT_TRUE(Form23);
    EXPECT_TRUE(Form23->isVisible());
    EXPECT_EQ(Form23->ApplyCounter, 2);
    dialogs->Answer(mrYes);
    Form23->BitBtn1->click();
    QApplication::processEvents();
    EXPECT_FALSE(Form23);
    // The applied steps lived only in the dialog, so Yes drops them and the background is still
    // the source.
    EXPECT_EQ(Bytes(BackgroundBitmap), Bytes(picture));
    // Without an Apply, Cancel closes without a question.
    OpenOn(49).BitBtn1->click();
    QApplication::processEvents();
    EXPECT_FALSE(Form23);
    // Two answers of No and one of Yes make three questions; the last Cancel, with nothing
    // applied, added none.
    EXPECT_EQ(dialogs->MessageTexts().size(), 3u);
}

TEST_F(FilterDialog, TheSelectionKeepsTheResultInsideAndBlendsByItsGrey) {
    TBitmap picture;
    Pattern(picture, 40, 30);
    Open(picture);
    TBitmap selection;  // 0 selected, 128 half selected, 255 not
    // The format and the palette are set first; SetSize then makes the 40 x 30 pixels of one byte
    // each.
    selection.SetPixelFormat(pf8bit);
    PixelLibrary().SetGrayPalette(selection);
    selection.SetSize(40, 30);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            // Three bands: columns 0 to 9 fully selected, 10 to 19 half, 20 to 39 not at all.
            selection.ScanLine(y)[x] = x < 10 ? 0 : x < 20 ? 128 : 255;
            // The mask knows only in or out, so the half selected columns count as selected. It is
            // indexed by column first, unlike the rows of the bitmap.
            SelectionMask[x][y] = x < 20 ? 1 : 0;
        }
    // The grey values reach the filter through this file; the mask in memory cannot express a half
    // selected pixel.
    selection.SaveToFile(WorkDir + "maskobj.bmp");
    SelectionActive = true;
    // One whole round of open, Apply and Ok. The wait at the end lets the undo files finish before
    // the next round or an undo.
    const auto run = [&] {
        TForm23& form = OpenOn(48);
        form.btnApply->click();
        form.BitBtn2->click();
        WaitForUndoSaves();
    };
    run();
    // The red of the source at column 15, row 4, in the half selected band.
    const uint8_t v = picture.ScanLine(4)[3 * 15 + 2];
    EXPECT_EQ(BackgroundBitmap.ScanLine(4)[3 * 5 + 2], 255 - picture.ScanLine(4)[3 * 5 + 2]);
    // Grey 128 mixes the source back in. With v = 55 the inverted value is 200, and 200 + (55 -
    // 200) * 128 / 255 = 127.2 gives 127.
    EXPECT_EQ(BackgroundBitmap.ScanLine(4)[3 * 15 + 2],
              static_cast<int32_t>(std::nearbyint((255 - v) + (v - (255 - v)) * 128 / 255.0)));
    EXPECT_EQ(BackgroundBitmap.ScanLine(4)[3 * 25 + 2], picture.ScanLine(4)[3 * 25 + 2]);
    // Without a readable selection picture the filter still keeps to the selection.
    window->EditingArea().Undo2Click();
    WaitForUndoSaves();
    // With the picture gone only the mask is left, so column 15 is inverted in full instead of
    // blended, and column 25 still stays as it was.
    fs::remove(WorkDir + "maskobj.bmp");
    run();
    EXPECT_EQ(BackgroundBitmap.ScanLine(4)[3 * 15 + 2], 255 - v);
    EXPECT_EQ(BackgroundBitmap.ScanLine(4)[3 * 25 + 2], picture.ScanLine(4)[3 * 25 + 2]);
    SelectionActive = false;
}

TEST_F(FilterDialog, OkWritesNothingWhenTheTargetIsNoLongerCurrent) {
    TBitmap picture, layer;
    Pattern(picture, 50, 40);
    Open(picture);
    Pattern(layer, 20, 10, pf32bit);
    AddLayer(20, 10, 3, 4, layer);
    // AddLayer has made the layer current, so the background has to be picked again before
    // opening.
    CurrentLayer = 0;  // the dialog opens on the background
    ResetUndoRing();
    TForm23& form = OpenOn(48);
    form.btnApply->click();
    CurrentLayer = 1;  // the user picks the layer meanwhile
    dialogs->Answer(mrOk);
    form.BitBtn2->click();
    QApplication::processEvents();
    WaitForUndoSaves();
    // Ok must notice the other target before it writes, and say so instead of filtering the layer
    // by mistake.
    EXPECT_EQ(dialogs->MessageTexts(), std::vector<std::string>{kTargetChangedMessage});
    EXPECT_FALSE(UndoRing.CanUndo());
    EXPECT_EQ(Bytes(BackgroundBitmap), Bytes(picture));
    TBitmap stored;
    LoadLayerBitmap(false, 1, stored);
    // Both possible targets are checked: neither the background nor the stored layer has changed.
    EXPECT_EQ(Bytes(stored), Bytes(layer));
    ASSERT_TRUE(Form23) << "the dialog stays for the user to close";
    // Back on the background, but with another size: still nothing is written.
    CurrentLayer = 0;
    TBitmap kept;
    kept.Assign(BackgroundBitmap);
    // One column more is enough: the result no longer fits the target, although the background is
    // current again.
    BackgroundBitmap.SetSize(51, 40);
    dialogs->Answer(mrOk);
    Form23->BitBtn2->click();
    EXPECT_EQ(dialogs->MessageTexts().size(), 2u);
    EXPECT_FALSE(UndoRing.CanUndo());
    BackgroundBitmap.Assign(kept);
    // The target as it was opened: Ok writes.
    Form23->BitBtn2->click();
    WaitForUndoSaves();
    // The two refusals left the applied chain intact, so it is written without another Apply.
    EXPECT_EQ(UndoRing.UndoSteps(), 1);
    // Byte 2 of the row is the red of the first pixel.
    EXPECT_EQ(BackgroundBitmap.ScanLine(0)[2], 255 - picture.ScanLine(0)[2]);
}

TEST_F(FilterDialog, OnALayerOkWritesTheColourAndKeepsTheTransparency) {
    TBitmap picture, layer;
    Pattern(picture, 50, 40);
    Open(picture);
    Pattern(layer, 20, 10, pf32bit);
    AddLayer(20, 10, 3, 4, layer);
    ResetUndoRing();
    // The layer sits at x = 3, so work area column 10 is its own column 10 - 3 = 7.
    WorkAreaLeft = 10;  // layer columns from 7 on
    TForm23& form = OpenOn(48);
    form.btnApply->click();
    form.BitBtn2->click();
    WaitForUndoSaves();
    EXPECT_EQ(UndoRing.UndoSteps(), 1);
    TBitmap stored;
    LoadLayerBitmap(false, 1, stored);
    // The layer has to come back with 32 bits per pixel, or its transparency would be lost and the
    // steps of 4 bytes below would read the wrong places.
    ASSERT_EQ(stored.PixelFormat(), pf32bit);
    for (int32_t x = 0; x < 20; ++x) {
        const uint8_t* before = layer.ScanLine(2) + 4 * x;
        const uint8_t* after = stored.ScanLine(2) + 4 * x;
        // Columns 0 to 6 lie left of the work area and keep their red, from column 7 on it is
        // inverted.
        EXPECT_EQ(after[2], x >= 7 ? 255 - before[2] : before[2]) << x;
        EXPECT_EQ(after[1], before[1]);
        EXPECT_EQ(after[3], before[3]) << "the transparency stays";
    }
}

// On a layer the preview shows the filtered layer with its transparency; outside the
// processing rectangle it lies over white.
TEST_F(FilterDialog, LayerPreviewIsComposedWithTheLayersTransparency) {
    TBitmap picture, layer;
    Pattern(picture, 60, 40);
    Open(picture);
    layer.SetPixelFormat(pf32bit);
    layer.SetSize(40, 30);
    // One colour everywhere and two kinds of transparency: what differs in the preview then comes
    // from the transparency or the rectangle.
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            uint8_t* p = layer.ScanLine(y) + 4 * x;
            p[0] = 10, p[1] = 20, p[2] = 30;
            p[3] = x >= 5 && x < 20 ? 0 : 255;  // opaque in columns 5..19, else fully transparent
        }
    AddLayer(40, 30, 5, 5, layer);
    // With the layer at x = 5 this is 15 - 5 = 10. The opaque columns 5 to 19 are thus split into
    // an unfiltered and a filtered part.
    WorkAreaLeft = 15;  // layer columns from 10 on
    TForm23& form = OpenOn(48);
    form.SpeedButton1->click();
    const TBitmap& shown = form.Shown();
    ASSERT_EQ(shown.Width(), 40);
    // Reads blue, green and red from row 3. Columns 7, 12 and 2 each stand for one combination of
    // opaque or transparent, inside or outside.
    const auto pixel = [&](int32_t x) { return std::array<int32_t, 3>{shown.ScanLine(3)[3 * x], shown.ScanLine(3)[3 * x + 1], shown.ScanLine(3)[3 * x + 2]}; };
    EXPECT_EQ(pixel(7), (std::array<int32_t, 3>{10, 20, 30})) << "opaque, outside the rectangle: unfiltered";
    // 225 is 255 - 30; blue and green stay.
    EXPECT_EQ(pixel(12), (std::array<int32_t, 3>{10, 20, 225})) << "opaque, inside: red inverted";
    EXPECT_EQ(pixel(2), (std::array<int32_t, 3>{255, 255, 255})) << "transparent outside the rectangle: white";
    // Transparent inside the rectangle: the checkerboard's grey and white squares.
    std::set<int32_t> greys;
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 20; x < 40; ++x) {
            const uint8_t* p = shown.ScanLine(y) + 3 * x;
            ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << x << "," << y;
            // Collecting the values in a set leaves the size and the start of the squares open;
            // only the two greys themselves are fixed.
            greys.insert(p[0]);
        }
    EXPECT_EQ(greys, (std::set<int32_t>{128, 255}));
}

TEST_F(FilterDialog, ConvolutionPresetsResetAndGridEdits) {
    TBitmap picture;
    Pattern(picture, 40, 30);
    Open(picture);
    TForm23& form = OpenOn(6);
    // The grid starts with "Sharpen more (3x3)".
    EXPECT_EQ(form.UpDownF[12]->value(), 16);
    // The grid is stored row by row with 5 cells each: 12 is the centre, 2 * 5 + 2, and 7 is the
    // cell right above it.
    EXPECT_EQ(form.UpDownF[7]->value(), -2);
    int32_t runs = form.PreviewRuns;
    form.ComboBox_ConvFilters->setCurrentIndex(12);  // "All Edges (5x5)"
    // A preset fills all 25 cells, yet the preview may run only once.
    EXPECT_EQ(form.PreviewRuns, runs + 1);
    // Cell 0 is a corner that a 3 x 3 preset does not reach, so a 1 there shows that the outer
    // ring was filled as well.
    EXPECT_EQ(form.UpDownF[0]->value(), 1);
    EXPECT_EQ(form.UpDownF[12]->value(), -12);
    EXPECT_EQ(form.Sliders[0]->Position(), 1);
    form.ComboBox_ConvFilters->setCurrentIndex(3);  // "Blur (3x3)"
    // A preset also sets the first slider, 8 for this one and 1 for the one before.
    EXPECT_EQ(form.Sliders[0]->Position(), 8);
    EXPECT_EQ(form.UpDownF[12]->value(), 0);
    // The button goes back to the grid that changes nothing: 1 in the centre, 0 elsewhere, and the
    // slider at 1.
    form.BitBtn5->click();
    for (int32_t i = 0; i < 25; ++i) EXPECT_EQ(form.UpDownF[i]->value(), i == 12 ? 1 : 0) << i;
    EXPECT_EQ(form.Sliders[0]->Position(), 1);
    // A key released in a grid edit previews only on an integer.
    runs = form.PreviewRuns;
    // The event only reports a released key. The text of the edit is set by hand, so its letter
    // does not matter.
    QKeyEvent key(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
    form.EditF[3]->setText("-");
    QApplication::sendEvent(form.EditF[3], &key);
    // A lone minus is what stands there while a negative number is being typed, so it must not run
    // the filter.
    EXPECT_EQ(form.PreviewRuns, runs);
    form.EditF[3]->setText("7");
    QApplication::sendEvent(form.EditF[3], &key);
    EXPECT_EQ(form.PreviewRuns, runs + 1);
    EXPECT_EQ(form.Settings().Grid[3], 7);
}

TEST_F(FilterDialog, TwistingSpinButtonsAccelerateWhileHeld) {
    TBitmap picture;
    Pattern(picture, 40, 30);
    Open(picture);
    TForm23& form = OpenOn(36);
    QSpinBox* spin = form.UpDownTwist[1];  // red row, green column
    const int32_t runs = form.PreviewRuns;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(spin, &press);
    // Whatever the press itself did, steps from here on grow with the distance travelled.
    const int32_t start = form.TwistingStart;
    // After each step the next one is sized by the distance from TwistingStart: 8 % of it,
    // rounded, plus 1. At a distance of 7 that is 0.56, rounded to 1, so the step becomes 2.
    for (int32_t i = 0; i < 20; ++i) spin->stepBy(1);
    const int32_t travelled = spin->value() - start;
    // Steps that stayed at 1 would have covered exactly 20.
    EXPECT_GT(travelled, 20) << "the steps grew";
    EXPECT_EQ(spin->singleStep(), static_cast<int32_t>(std::nearbyint(std::abs(spin->value() - start) * 0.08)) + 1);
    EXPECT_EQ(form.PreviewRuns, runs) << "no preview while held without Instant Preview";
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(spin, &release);
    // Letting go returns the step to 1 and runs the one preview that was held back.
    EXPECT_EQ(spin->singleStep(), 1);
    EXPECT_EQ(form.PreviewRuns, runs + 1);
    // With "Instant Preview" every step previews.
    form.CheckBox2->setChecked(true);
    QApplication::sendEvent(spin, &press);
    // The count is taken after the press, so whatever the press itself did is left out of the two
    // steps.
    const int32_t held = form.PreviewRuns;
    spin->stepBy(1);
    spin->stepBy(1);
    EXPECT_EQ(form.PreviewRuns, held + 2);
    QApplication::sendEvent(spin, &release);
    // The button restores the matrix that changes nothing. The diagonal of 3 x 3 cells has the
    // indexes 0, 4 and 8, and 255 there means full weight.
    form.BitBtn4->click();
    for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(form.UpDownTwist[i]->value(), i % 4 == 0 ? 255 : 0);
}

TEST_F(FilterDialog, PickerTakesTheUnfilteredColourUnderTheMouse) {
    TBitmap picture;
    Pattern(picture, 100, 80);
    Open(picture);
    TForm23& form = OpenOn(48);
    form.SpeedButton2->click();
    // Arming the picker has to bring back the unfiltered picture, or the user would pick a colour
    // the filter has already changed.
    form.button_picker->click();
    ASSERT_TRUE(form.Picking);
    TBitmap preview;
    ReadStream(form.PreviewStream(), preview);
    EXPECT_EQ(Bytes(form.Shown()), Bytes(preview)) << "the armed picker shows the unfiltered picture";
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(7, 5), QPointF(7, 5), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // The release alone takes the colour, at the place where the mouse is let go.
    QApplication::sendEvent(form.Image1, &release);
    const uint8_t* p = preview.ScanLine(5) + 3 * 7;
    // The bitmap has blue first, a TColor has red in its low byte, so the outer bytes change
    // places.
    EXPECT_EQ(form.Settings().Color, static_cast<TColor>(p[2] | p[1] << 8 | p[0] << 16));
    // The picker works once: it disarms itself, and its button comes up again.
    EXPECT_FALSE(form.Picking);
    EXPECT_FALSE(form.button_picker->isChecked());
}

TEST_F(FilterDialog, BeforeAfterShowsThePictureUnfilteredWhilePressed) {
    TBitmap picture;
    Pattern(picture, 100, 80);
    Open(picture);
    TForm23& form = OpenOn(50);
    form.SpeedButton2->click();
    TBitmap preview;
    ReadStream(form.PreviewStream(), preview);
    // The signal is emitted directly, which gives the press without a mouse and without a release
    // following it.
    emit form.PreviewBtn->pressed();
    EXPECT_EQ(Bytes(form.Shown()), Bytes(preview));
    emit form.PreviewBtn->released();
    // After the release the filter is back: filter 50 inverts byte 0, the blue.
    EXPECT_EQ(form.Shown().ScanLine(0)[0], 255 - preview.ScanLine(0)[0]);
}

TEST_F(FilterDialog, AFailingPipelineRestoresTheCursorAndChainsNothing) {
    TBitmap picture;
    Pattern(picture, 30, 20);
    Open(picture);
    TForm23& form = OpenOn(22);
    form.SpeedButton1->click();
    TBitmap preview;
    // Keeps the small picture from before the failure, to prove afterwards that the failed step
    // did not replace it.
    ReadStream(form.PreviewStream(), preview);
    form.FullStream().Clear();  // a picture that can no longer be read
    dialogs->Answer(mrOk);
    form.btnApply->click();
    EXPECT_EQ(dialogs->MessageTexts().size(), 1u) << "the failure is reported";
    // Cursors set with setOverrideCursor form a stack. Null means that each one was taken off
    // again, on the failing path too.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the wait cursor is gone";
    // A failed step must not count: with the counter at 0, Ok stays disabled and cannot write a
    // missing result.
    EXPECT_EQ(form.ApplyCounter, 0);
    EXPECT_FALSE(form.BitBtn2->isEnabled());
    TBitmap after;
    ReadStream(form.PreviewStream(), after);
    EXPECT_EQ(Bytes(after), Bytes(preview)) << "the preview picture is as it was";
    dialogs->Answer(mrOk);
    // A plain preview reads the same emptied picture and fails as well, with its own message, and
    // must clean up its cursor likewise.
    form.UpdatePreview();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(FilterDialog, OptionControlsPreviewAndShowTheirValues) {
    TBitmap picture;
    Pattern(picture, 30, 20);
    Open(picture);
    TForm23& form = OpenOn(61);
    EXPECT_TRUE(form.FSpinEdit1->isVisibleTo(&form));
    // Filter 61 has spin edits for its first two values, so only the third slider remains.
    EXPECT_FALSE(form.Sliders[0]->isVisibleTo(&form));
    EXPECT_TRUE(form.Sliders[2]->isVisibleTo(&form));
    EXPECT_EQ(form.ValueLabels[0]->text().toStdString(), "1.55");
    int32_t runs = form.PreviewRuns;
    form.FSpinEdit2->setValue(7.25);
    EXPECT_EQ(form.PreviewRuns, runs + 1);
    EXPECT_EQ(form.ValueLabels[1]->text().toStdString(), "7.25");
    // 7.25 has an exact binary form, so comparing the doubles for equality is sound here.
    EXPECT_EQ(form.Settings().Amount, 7.25);
    // The applying method's percentage shows only for a method other than "Full".
    EXPECT_FALSE(form.UpDown1->isVisibleTo(&form));
    runs = form.PreviewRuns;
    // Any entry but the first needs a percentage, so the control and its label appear, and the
    // choice itself runs one preview.
    form.ComboBox2->setCurrentIndex(1);
    EXPECT_TRUE(form.UpDown1->isVisibleTo(&form));
    EXPECT_TRUE(form.Label_Percent->isVisibleTo(&form));
    EXPECT_EQ(form.PreviewRuns, runs + 1);
    form.ComboBox2->setCurrentIndex(0);
    EXPECT_FALSE(form.UpDown1->isVisibleTo(&form));
    // The wheel's colour goes to the colour box; on Filter SIM it puts the list back to "Custom".
    window->CommandsArea().OpenFilterDialog(45);
    // Entry 3 is chosen first, so that the fall back to 0 is visible after the press on the wheel.
    form.CB_FilterSim->setCurrentIndex(3);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(95, 50), QPointF(95, 50), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.HSVBox1, &press);
    EXPECT_EQ(form.Settings().Color, form.HSVBox1->SelectedColor());
    // A colour of the user's own no longer belongs to the chosen filter, so the list goes back to
    // its first entry.
    EXPECT_EQ(form.CB_FilterSim->ItemIndex(), 0);
}

// A stored photographic filter sets the colour box and the wheel without a change event, so
// the list keeps it, and describes itself in two lines; "Black&White" greys the result;
// "Custom" hides the description again.
TEST_F(FilterDialog, PhotographicFilterShowsItsColourAndDescription) {
    TBitmap picture;
    Pattern(picture, 40, 30);
    Open(picture);
    TForm23& form = OpenOn(45);
    form.SpeedButton2->click();
    // A strong setting, so that the filter's colour has a clear effect on the preview.
    form.Sliders[0]->setValue(80);
    form.CB_FilterSim->setCurrentIndex(1);
    const int32_t runs = form.PreviewRuns;
    // In Qt, setCurrentIndex does not raise activated, which belongs to a choice by the user. The
    // dialog listens for that signal, so it is sent by hand.
    emit form.CB_FilterSim->activated(1);
    EXPECT_EQ(form.PreviewRuns, runs + 1) << "the filter's colour raises no preview of its own";
    EXPECT_EQ(form.CB_FilterSim->currentText().toStdString(), "#1A UV");
    EXPECT_EQ(form.CB_FilterSim->ItemIndex(), 1);
    // Entry 0 of the list is "Custom", so entry 1 belongs to element 0 of the filter tables.
    const TColor filterColor = RGB(PhotoFilterColors[0].r, PhotoFilterColors[0].g, PhotoFilterColors[0].b);
    EXPECT_EQ(form.Settings().Color, filterColor);
    EXPECT_EQ(form.HSVBox1->SelectedColor(), filterColor);
    EXPECT_TRUE(form.memoFilterSim->isVisibleTo(&form));
    EXPECT_EQ(form.memoFilterSim->toPlainText().toStdString(),
              std::string("#1A UV : UV Skylight Filter\n") + PhotoFilterNotes[0]);

    form.CheckBox_BlackWhite->click();
    const TBitmap& shown = form.Shown();
    // Each pixel is looked at: equal blue, green and red mean grey, so no tint of the filter may
    // be left.
    for (int32_t y = 0; y < shown.Height(); ++y)
        for (int32_t x = 0; x < shown.Width(); ++x) {
            const uint8_t* p = shown.ScanLine(y) + 3 * x;
            ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << x << "," << y;
        }

    form.CB_FilterSim->setCurrentIndex(0);
    emit form.CB_FilterSim->activated(0);
    // "Custom" has no stored description, so the field has to vanish instead of keeping the last
    // text.
    EXPECT_FALSE(form.memoFilterSim->isVisibleTo(&form));
    EXPECT_EQ(form.CheckBox_Colored->text().toStdString(), "Pop Art FX");
}

// Without a texture file the texture pages say so at every preview and show the picture
// unfiltered, the applying method still applied.
TEST_F(FilterDialog, TexturePagesWithoutATextureSayItAtEveryPreview) {
    TBitmap picture;
    Pattern(picture, 40, 30);
    Open(picture);
    std::error_code ignored;
    // The form with an error code does not throw when there is no file to remove.
    fs::remove(ActualTextureFile, ignored);
    // Opening already runs a preview, so the first answer has to be queued before the dialog
    // opens.
    dialogs->Answer(mrOk);
    TForm23& form = OpenOn(24);
    EXPECT_EQ(dialogs->MessageTexts().size(), 1u);
    dialogs->Answer(mrOk);
    form.SpeedButton2->click();
    // One message came from opening and one from changing the view: the missing texture is
    // reported again each time.
    const size_t shown = dialogs->MessageTexts().size();
    EXPECT_EQ(shown, 2u);
    dialogs->Answer(mrOk);
    form.Sliders[0]->setValue(40);
    ASSERT_EQ(dialogs->MessageTexts().size(), shown + 1);
    EXPECT_EQ(dialogs->MessageTexts().back(), "Select a texture first from textures dialog");
    EXPECT_EQ(dialogs->Shown().back().Type, mtInformation);
    TBitmap preview;
    ReadStream(form.PreviewStream(), preview);
    // Despite the missing texture a picture is shown, and it is the unfiltered one.
    EXPECT_EQ(Bytes(form.Shown()), Bytes(preview));

    // With a texture in the work folder the page filters.
    ASSERT_EQ(std::system(("convert -size 6x6 pattern:checkerboard -type TrueColor BMP3:" + ActualTextureFile).c_str()), 0);
    // The value has to differ from the 40 set before, since a slider raises no signal when it
    // stays where it is.
    form.Sliders[0]->setValue(90);
    EXPECT_EQ(dialogs->MessageTexts().size(), shown + 1);
    EXPECT_NE(Bytes(form.Shown()), Bytes(preview));
    fs::remove(ActualTextureFile, ignored);
}

// The Inverted and Has Color boxes of the embedded Texture window re-run the preview, and the
// texture filter takes the texture inverted and tinted with the texture colour.
TEST_F(FilterDialog, TextureWindowOptionsReachTheTexturePreview) {
    TBitmap picture;
    Pattern(picture, 40, 30);
    Open(picture);
    // The texture is two pixels wide, a reddish one and a grey one, which +append puts side by
    // side. Tint and inversion both show on it.
    ASSERT_EQ(std::system(("convert -size 1x1 xc:'rgb(200,40,40)' xc:'rgb(90,90,90)' +append"
                           " -type TrueColor BMP3:" + ActualTextureFile).c_str()), 0);
    const uint32_t color = TextureColor;
    // The options are global, so they are put into a known state before the dialog reads them.
    SetTextureInverted(false);
    SetTextureColored(false);
    SetTextureColor(0x0000FF00);
    TForm23& form = OpenOn(24);
    form.Sliders[0]->setValue(100);
    auto* texture = qobject_cast<TFormTexture*>(form.EmbeddedToolWindow());
    ASSERT_TRUE(texture);
    // Copied out as bytes, so the later previews can be compared with this first one.
    const std::vector<uint8_t> plain = Bytes(form.Shown());

    int32_t runs = form.PreviewRuns;
    texture->CheckBox_TextureColored->click();
    EXPECT_TRUE(TextureColored);
    EXPECT_GT(form.PreviewRuns, runs);
    // The click has to come through twice: in the global option and in the settings that the
    // dialog hands to the filter.
    EXPECT_TRUE(form.Settings().TextureColored);
    const std::vector<uint8_t> coloured = Bytes(form.Shown());
    EXPECT_NE(coloured, plain);
    // Normal blend at full opacity shows the texture itself: green where the file is red.
    const TBitmap& shown = form.Shown();
    const uint8_t* p = shown.ScanLine(0);
    EXPECT_GT(p[1], p[2]) << "green over red at the first texel";

    runs = form.PreviewRuns;
    texture->CheckBox_TextureInverted->click();
    // Inverting comes on top of the tint, so the result is compared with the tinted picture, not
    // with the plain one.
    EXPECT_GT(form.PreviewRuns, runs);
    EXPECT_TRUE(form.Settings().TextureInverted);
    EXPECT_NE(Bytes(form.Shown()), coloured);

    // The dialog goes first, so that putting the options back does not run its preview again.
    form.close();
    QApplication::processEvents();
    SetTextureInverted(false);
    SetTextureColored(false);
    SetTextureColor(color);
    std::error_code ignored;
    fs::remove(ActualTextureFile, ignored);
}

// Pictures for a person: Gaussian Blur in the fit view and at 100 %, the Convolution page,
// and a layer's preview.
TEST_F(FilterDialog, PicturesOfTheDialog) {
    if (!OpenPhoto()) GTEST_SKIP() << "ImageMagick (Debian package imagemagick) is needed for the photo";
    const std::string review = ZT_REVIEW_DIR;
    TForm23& form = OpenOn(22);
    form.SpeedButton2->click();
    form.Sliders[0]->setValue(6);
    QApplication::processEvents();
    EXPECT_FALSE(SaveWindowPng(form, review + "/filters_gaussian_fit.png").isNull());
    form.SpeedButton1->click();
    QApplication::processEvents();
    EXPECT_FALSE(SaveWindowPng(form, review + "/filters_gaussian_100.png").isNull());
    // This reuses the open dialog, so the reference taken above still holds.
    window->CommandsArea().OpenFilterDialog(6);
    form.SpeedButton2->click();
    QApplication::processEvents();
    EXPECT_FALSE(SaveWindowPng(form, review + "/filters_convolution.png").isNull());
    form.close();
    QApplication::processEvents();

    TBitmap layer;
    layer.SetPixelFormat(pf32bit);
    layer.SetSize(300, 200);
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 300; ++x) {
            uint8_t* p = layer.ScanLine(y) + 4 * x;
            // A ramp of blue from left to right and one of red from top to bottom. Dividing by the
            // size keeps them below 255: column 299 gives 254.
            p[0] = static_cast<uint8_t>(x * 255 / 300), p[1] = 120, p[2] = static_cast<uint8_t>(y * 255 / 200);
            const int32_t dx = x - 150, dy = y - 100;
            // The disc has a radius of 80 around 150, 100. A 0 in the fourth byte is opaque and
            // 255 fully transparent.
            p[3] = dx * dx + dy * dy < 80 * 80 ? 0 : 255;  // an opaque disc
        }
    AddLayer(300, 200, 100, 100, layer);
    // The layer lies at 100, 100, so this work area covers its columns 50 to 249 and rows 20 to
    // 179. The disc fits inside with transparent pixels left and right of it.
    WorkAreaLeft = 150;
    WorkAreaTop = 120;
    WorkAreaRight = 350;
    WorkAreaBottom = 280;
    TForm23& onLayer = OpenOn(48);
    onLayer.SpeedButton2->click();
    QApplication::processEvents();
    EXPECT_FALSE(SaveWindowPng(onLayer, review + "/filters_layer.png").isNull());
}

// A sheet for a person: one filter of each group of the tree, before (the "Before/After"
// button held) and after, in the fit view on a photo.
TEST_F(FilterDialog, SheetOfOneFilterOfEachGroupBeforeAndAfter) {
    if (!OpenPhoto()) GTEST_SKIP() << "ImageMagick (Debian package imagemagick) is needed for the photo";
    // The texture page among those below needs a texture file; without it a message would come up
    // in place of the effect.
    ASSERT_EQ(std::system(("convert -size 48x48 pattern:bricks -type TrueColor BMP3:" + ActualTextureFile).c_str()), 0);
    struct TPage {
        int32_t id;
        std::array<int32_t, 3> sliders;
    };
    const TPage pages[] = {
        {40, {3, 0, 0}},    // Artistic: Oil Paint 1
        {53, {0, 0, 0}},    // Channels: Invert G&B
        {45, {80, 0, 0}},   // Color: Filter SIM
        {5, {45, 0, 0}},    // Color Gradient: Apply, with the Gradients window
        {11, {3, 2, 0}},    // Embossing: Emboss Gray
        {56, {80, 0, 0}},   // Image Enhancement: Enhance Contrast 1
        {44, {30, 30, 30}}, // Layout: Frame 3D
        {29, {2, 0, 0}},    // Morphological: Dilate
        {0, {60, 80, 0}},   // Sharpen - Blur: Sharpen
        {25, {80, 3, 3}},   // Texture: Paper Canvas
        {15, {60, 200, 0}}, // Threshold: Threshold Red
    };
    const std::string review = ZT_REVIEW_DIR;
    std::vector<QImage> shots;
    for (const TPage& page : pages) {
        window->CommandsArea().OpenFilterDialog(page.id);
        ASSERT_TRUE(Form23);
        TForm23& form = *Form23;
        // The list starts on "Custom", so a stored filter is picked to give the page a colour of
        // its own.
        if (page.id == 45) form.CB_FilterSim->setCurrentIndex(14);
        form.SpeedButton2->click();
        for (int32_t i = 0; i < 3; ++i) form.Sliders[i]->setValue(page.sliders[i]);
        // A slider that already had its value raises no signal, so the preview is run once more
        // with all three settled.
        form.UpdatePreview();
        QApplication::processEvents();
        // Holding the button shows the unfiltered picture, so the first shot of each pair is the
        // one before, the second the one after.
        form.PreviewBtnMouseDown();
        QApplication::processEvents();
        shots.push_back(form.grab().toImage());
        form.PreviewBtnMouseUp();
        QApplication::processEvents();
        shots.push_back(form.grab().toImage());
    }
    // Every shot is drawn at half the size of the first one, which gives the sheet even cells.
    const int32_t w = shots[0].width() / 2, h = shots[0].height() / 2;
    // Two columns and one row per page: 11 pages make a sheet 11 cells high.
    QImage sheet(2 * w, h * static_cast<int32_t>(std::size(pages)), QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    // The shots lie in pairs, so the remainder of i / 2 is the column and the quotient the row:
    // shot 5 lands on the right of the third row.
    for (size_t i = 0; i < shots.size(); ++i)
        painter.drawImage(QRect(static_cast<int32_t>(i % 2) * w, static_cast<int32_t>(i / 2) * h, w, h), shots[i]);
    // Painting has to be finished before the image is saved.
    painter.end();
    EXPECT_TRUE(sheet.save(QString::fromStdString(review + "/filters_sheet.png"), "PNG"));
    std::error_code ignored;
    fs::remove(ActualTextureFile, ignored);
}

}  // namespace
