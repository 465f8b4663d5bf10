// The "Filters/Effects" dialog: a tree of filters, the page of the chosen one, a live
// preview in the fit view or at 100 %, the applying method, channel choice and selection
// common to every filter, "Apply" to chain filters and "Ok" to write the chain into the
// picture as one undo step. Non-modal; the pipeline itself needs no window
// (commands/filter_pipeline.h).
#pragma once

#include <QGroupBox>
#include <QPointer>
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>

#include "commands/filter_pipeline.h"
#include "commands/window/dialog_preview.h"
#include "commands/window/dialog_target.h"
#include "platform/ui.h"
#include "platform/vcl_bitmap.h"
#include "shell/dialog_factory.h"

class QButtonGroup;
class QCheckBox;
class QDoubleSpinBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TMainWindowHub;
class THSVColorWheel;
class TMemoryStream;
class TZvComboBox;
class TZvSlider;

// A radio group whose index is the checked button's; a click by the user is reported.
class TRadioGroup : public QGroupBox {
public:
    TRadioGroup(const QString& title, std::initializer_list<const char*> items, QWidget* parent);
    int32_t ItemIndex() const;
    void SetItemIndex(int32_t index);
    std::function<void()> OnClick;

private:
    QButtonGroup* fButtons;
};

class TForm23 : public TCallbackDialog {
    Q_OBJECT
public:
    explicit TForm23(TMainWindowHub* owner);
    ~TForm23() override;

    // ---- called by the main window ----
    void SetFilterId(int32_t id);  // also centres the 100 % view
    void RestoreViewSettings();
    // Shows the dialog, selects the filter's node, sets up its page and previews.
    void ShowFilter();
    // False when the picture could not be prepared (the user has been told).
    bool StreamsReady() const { return View.Ready(); }

    // ---- internal routines ----
    void SetupFilterPage();
    // The gradient fill's sliders for the current gradient's type, set from its geometry.
    void SetGradientPage();
    // The Gradients or Texture window the chosen filter needs, inside Panel_AddOn; any
    // other embedded window is let go first.
    void EmbedToolWindow();
    void DetachToolWindow();
    // Centres the embedded window in the panel, narrowed to the panel's width if need be.
    void FitEmbeddedToolWindow();
    QWidget* EmbeddedToolWindow() const { return fEmbedded.data(); }
    void UpdatePreview();
    // The preview again after a change of the view alone (view mode, panning, Before/After).
    void RefreshView();
    // The pipeline: F set runs at full size into the result stream (and into fullResult, when
    // given, as the stream holds it); otherwise the view's picture is filtered and shown. id
    // 1000 runs no filter.
    void RunFilter(int32_t id, bool fullSize, bool onLayer, int32_t layerX, int32_t layerY,
                   TBitmap* fullResult = nullptr);
    // What the controls hold, as the pipeline reads them.
    TFilterSettings Settings() const;

    // ---- handlers ----
    void TreeView1Click(QTreeWidgetItem* node);
    void SliderChange(int32_t row);
    void ComboBox2Change();
    void ConvFiltersChange();
    void BitBtn5Click();
    void BitBtn4Click();
    void FSpinEditChange(int32_t row);
    void HSVBox1Change();
    void ShapeColorChange(TColor color);
    void SpeedButton1Click();
    void SpeedButton2Click();
    void PreviewBtnMouseDown();
    void PreviewBtnMouseUp();
    void ButtonPickerClick(bool down);
    void btnApplyClick();
    void BitBtn2Click();
    void BitBtn1Click();
    bool FormCloseQuery();

    // ---- components ----
    QTreeWidget* TreeView1;
    QFrame* ScrollBox1;
    QLabel* Image1;
    QToolButton* SpeedButton1;  // 100 % view
    QToolButton* SpeedButton2;  // fit view
    QToolButton* PreviewBtn;
    QPushButton* btnApply;
    QPushButton* BitBtn2;  // "Ok"
    QPushButton* BitBtn1;  // "Cancel"
    QLabel* label_FilterName;
    QWidget* Panel_Sliders;
    std::array<TZvSlider*, 3> Sliders;
    std::array<QLabel*, 3> Captions;     // Label1..Label3
    std::array<QLabel*, 3> ValueLabels;  // Label15..Label17
    QDoubleSpinBox* FSpinEdit1;
    QDoubleSpinBox* FSpinEdit2;
    QWidget* Panel_Apply;
    TZvComboBox* ComboBox2;
    QLineEdit* Edit1;
    QSpinBox* UpDown1;
    QLabel* Label_Percent;
    TZvComboBox* ComboBox7;
    QWidget* Panel_Common_Options;
    QCheckBox* CheckBox_Colored;  // "Pop Art FX"
    TZvComboBox* CB_FilterBlendMode;
    TZvComboBox* CB_Colorize;
    TZvComboBox* CB_FilterSim;
    QCheckBox* CheckBox_BlackWhite;
    TZvComboBox* CB_Sepia;
    QPlainTextEdit* memoFilterSim;
    QGroupBox* Groupbox_Color;
    QFrame* Shape_Color;
    THSVColorWheel* HSVBox1;
    QToolButton* button_picker;
    QWidget* Panel_ColorOptions;
    TZvComboBox* CB_PreserveLum;
    QLabel* Label_Blend;
    TZvComboBox* CB_ColorBlendMode;
    QWidget* Panel_ExtraOptions;
    TRadioGroup* rgNoise;
    TRadioGroup* rgRipple;
    TRadioGroup* rgButtonizeLightPosition;
    TRadioGroup* rgFrameLightPosition;
    QGroupBox* GroupBox_Convolution;
    TZvComboBox* ComboBox_ConvFilters;
    std::array<QSpinBox*, 25> UpDownF;   // UpDownF1..UpDownF25, row by row
    std::array<QLineEdit*, 25> EditF;    // their edit fields
    QPushButton* BitBtn5;
    QGroupBox* GroupBox_TwistingMatrix;
    std::array<QSpinBox*, 9> UpDownTwist;  // UpDown11..UpDown19
    QPushButton* BitBtn4;
    QCheckBox* CheckBox2;  // "Instant Preview"
    QWidget* Panel_AddOn;

    // ---- state ----
    // The pictures, the views and the Apply chain this dialog shares with the other image
    // dialogs; the names below are views of it.
    TDialogPreview View;
    int32_t FilterId = -1;
    bool Updating = false;
    int32_t& FullWidth = View.FullWidth;
    int32_t& FullHeight = View.FullHeight;
    int32_t& PreviewWidth = View.PreviewWidth;
    int32_t& PreviewHeight = View.PreviewHeight;
    int32_t& ScrollX = View.ScrollX;
    int32_t& ScrollY = View.ScrollY;
    bool& Dragging = View.Dragging;
    bool Picking = false;
    int32_t ApplyCounter = 0;
    // A parameter changed since the last "Apply": the preview shows more than "Ok" writes.
    bool ChangePending = false;
    int32_t TwistingStart = 0;
    TModalResult ModalResult = mrNone;
    // Told as the dialog closes whether "Ok" wrote into the document.
    std::function<void(bool written)> OnClosed;
    // The picture the dialog was opened on; "Ok" writes nowhere else.
    TDialogTarget& Target = View.Target;
    // How many times the pipeline has run for the preview (for the tests of the controls).
    int32_t PreviewRuns = 0;
    // The picture Image1 shows.
    const TBitmap& Shown() const { return View.Shown(); }
    // The streams the dialog works on.
    TMemoryStream& FullStream() { return View.Full(); }
    TMemoryStream& PreviewStream() { return View.Preview(); }
    TMemoryStream& ResultStream() { return View.Result(); }

    // Escape is Cancel: with applied changes pending it asks first.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool fClosing = false;  // inside closeEvent, whose own reject() only hides the dialog

private:
    void FormCreate();
    void FormClose();
    void BuildControls();
    void ShowPicture(TBitmap& picture);
    void PlaceImage();
    void ShowUnfiltered();
    void PickColorAt(const QPoint& imagePoint);
    void SelectTreeNode(int32_t id);
    bool TwistingMouseDown() const;
    void UpdateValueLabel(int32_t row);
    void LoadConvolutionGrid(const std::array<int32_t, 25>& grid, int32_t divisor);
    // Shows what the filter reported: a stored photographic filter's colour and texts.
    void ShowOutcome(const TFilterOutcome& outcome);
    // The colour box and the wheel take the colour without a change event.
    void SetColorQuietly(TColor color);

    TMainWindowHub* fOwner;
    QPointer<QWidget> fEmbedded, fReleased;
    int32_t fEmbeddedWidth = 0;  // the embedded window's own width
    void GradientHook(bool wholePage);
    QSpinBox* fTwistingHeld = nullptr;
};

// The open Filters/Effects dialog, nil when none is open.
extern QPointer<TForm23> Form23;
// Makes the factory build this dialog for "TForm23".
void InstallFilterDialogCreator();
