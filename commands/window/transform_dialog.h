// The "Transformations" dialog: flips, wave, whirlpool, skew, borders, rotation with a tool
// that levels a drawn line, bevel, seamless tile and drop shadow of the current image layer
// or the background, previewed live; "Apply" chains them and "Ok" writes the chain into the
// picture as one undo step. Non-modal; the transformations need no window
// (commands/transformations.h).
#pragma once

#include <QPointer>
#include <array>
#include <cstdint>

#include "commands/transformations.h"
#include "commands/window/dialog_preview.h"
#include "shell/dialog_factory.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TMainWindowHub;
class TZvSlider;

class TForm35 : public TCallbackDialog {
    Q_OBJECT
public:
    explicit TForm35(TMainWindowHub* owner);
    ~TForm35() override;

    bool StreamsReady() const { return View.Ready(); }
    void RestoreViewSettings();
    void ShowTransformation(int32_t id);
    void SetupTransformationPage();
    void ResetSliders();
    void RefreshPreview();
    // The pipeline: at full size into the result stream, else the view's picture shown.
    void RenderTransformation(bool fullSize, bool onLayer);
    TTransformSettings Settings() const;

    // ---- handlers ----
    void TreeView1Click(QTreeWidgetItem* node);
    void Slider1Change(int32_t row);
    void Shape_ColorClick();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButtonRotateClick(QToolButton* button);
    void btnApplyClick();
    void BitBtn2Click();
    void BitBtn1Click();

    // ---- components ----
    QTreeWidget* TreeView1;
    QLabel* Panel1;
    QFrame* ScrollBox1;
    QLabel* Image1;
    QToolButton* SpeedButton1;  // 100 % view
    QToolButton* SpeedButton2;  // fit view
    QWidget* Panel_Sliders;
    std::array<TZvSlider*, 4> Sliders;
    std::array<QLabel*, 4> Captions;     // Label1..Label4
    std::array<QLabel*, 4> ValueLabels;  // Label1b..Label4b
    std::array<QWidget*, 4> SliderRows;
    QWidget* Panel_Options;
    QCheckBox* CheckBox1;  // "Linked"
    QToolButton* SpeedButton_Rotate_ToVert;
    QToolButton* SpeedButton_Rotate_ToHorz;
    QLabel* Label_Bumping;
    QSpinBox* UpDown1;
    QLineEdit* Edit1;
    QLabel* Label_BackColor;
    QFrame* Shape_Color;
    QPushButton* btnApply;
    QPushButton* BitBtn2;  // "Ok"
    QPushButton* BitBtn1;  // "Cancel"

    // ---- state ----
    TDialogPreview View;
    int32_t TransformId = -1;
    bool Updating = false;
    bool Straighten = false;
    bool ButtonHeld = false;
    QPoint LineStart, LineEnd{-1000, 0};
    int32_t ApplyCounter = 0;
    int32_t PreviewRuns = 0;
    // The picture Image1 shows.
    const TBitmap& Shown() const { return View.Shown(); }
    // The size of the picture the chain has reached.
    int32_t ResultWidth() const { return View.FullWidth; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void BuildControls();
    void SelectTreeNode(int32_t id);
    void UpdateValueLabels();
    void DrawRubberBand(const QPoint& end);
    QString SliderText(int32_t row) const;

    TMainWindowHub* fOwner;
    QPixmap fRubberBase;
};

// The open Transformations dialog, nil when none is open.
extern QPointer<TForm35> Form35;
// Makes the factory build this dialog for "TForm35".
void InstallTransformDialogCreator();
