// The Layers window: a floating palette listing the background and the image layers (with
// visibility, a preview of the current layer, its position, size, opacity and blend mode)
// on its first page, and the text layers as a grid edited in place on its second. Every
// value lives in the layer tables; each change is written back and the canvas redrawn.
#pragma once

#include <QPointer>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <optional>
#include <string>

#include "editing/text_layer_undo.h"

#include "editing/window/palette_window.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QSlider;
class QTabWidget;
class QTableWidget;
class QTimer;
#include <QColor>
class QToolButton;
class TMainWindowHub;
class TForm22;
class TZVCheckListBox;

// A size up-down: the edit cannot be typed into, and each step's increment grows with the
// distance from where the button was pressed.
class TResizeUpDown : public QSpinBox {
    Q_OBJECT
public:
    TResizeUpDown(TForm22* form, QWidget* parent);
    void stepBy(int steps) override;
    int32_t StartPosition = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TForm22* fForm;
};

// The in-place editor of the text grid's first column.
class TTextCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TTextCellDelegate(TForm22* form);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    TForm22* fForm;
};

class TForm22 : public TPaletteWindow {
    Q_OBJECT
public:
    explicit TForm22(TMainWindowHub* owner);
    ~TForm22() override;

    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QWidget* TabSheet2;
    // " Images"
    QWidget* Panel9;
    TZVCheckListBox* ListBox1;
    QWidget* Panel3;
    QFrame* Bevel2;
    QLabel* Image1;
    QToolButton* EditAlphaButton;
    QSlider* Slider_LayerAmount;
    QWidget* Panel_ImageLayerInfo;
    QWidget* Panel_ImageLayerCmds;
    QWidget* Panel_ImageLayerBlend;
    QComboBox* ComboBox2;
    QSpinBox* UpDown1;
    QSpinBox* UpDown2;
    TResizeUpDown* UpDown_Layerwidth;
    TResizeUpDown* UpDown_LayerHeight;
    QCheckBox* CheckBox_PreserveLayerRatio;
    QPushButton* button_applyresize;
    QToolButton *SpeedButton5, *SpeedButton6, *SpeedButton2, *SpeedButton1;
    QMenu* PopupMenu1;
    // " Texts"
    QTableWidget* Grid_TextLayers;
    TZVCheckListBox* CheckListBox1;
    QWidget* Panel_TextLayerInfo;
    QWidget* Panel_TextLayerCmds;
    QSpinBox *UpDown7, *UpDown8, *UpDown9, *UpDown4, *UpDown10, *UpDown11;
    QToolButton *SpeedButton7, *SpeedButton8, *SpeedButton12, *SpeedButton10, *SpeedButton9;
    QMenu* PopupMenu2;
    QTimer* Timer_Writing;
    // Blinks "Apply" while a layer resize waits to be committed.
    QTimer* Timer_LayerResizing;
    void Timer_LayerResizingTimer();
    void SetApplyResizeColor(QColor color);

    std::string CommittedCellText;
    std::string PendingCellText;
    int32_t ResizeStartPosition = 0;

    // Shows the tables: both lists, the current layer's values and its preview.
    void RefreshFromTables();
    void ShowLayerPreview(int32_t layer);
    void SyncTextLayerChecks();
    void FillTextGrid();
    void DisableImageLayerControls();
    void EnableImageLayerControls();
    void StoreImageLayerFromPanel();
    void StoreTextLayerFromPanel();
    void CommitLayerChange();
    // The resize preview ended: the list and commands are enabled again.
    void LayerResizeEnded();

    // Handlers.
    void ListBox1Click();
    void ListBox1ClickCheck(int item);
    void SpeedButton5Click();
    void SpeedButton6Click();
    void UpDown_LayerwidthMouseDown(TResizeUpDown* upDown);
    void UpDown_LayerwidthMouseUp(TResizeUpDown* upDown);
    void EditAlphaButtonClick();
    void RenameLayer1Click();
    void AlphaChannelEditor1Click();
    void PopupMenu1Popup();
    void PopupMenu2Popup();
    void Grid_TextLayersClick();
    void Grid_TextLayersGetEditText(int row);
    void Grid_TextLayersSetEditText(const std::string& text);
    void Timer_WritingTimer();
    void SpeedButton7Click();
    void SpeedButton8Click();
    void FormDeactivate();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The text grid's columns as shares of its width: the text, the font, the colour.
    void SizeTextColumns();
    void BuildImagesPage();
    void BuildTextsPage();
    void BuildMenus();
    void ShowImageLayerValues();
    void ShowTextLayerValues();
    int32_t ScreenWidth() const;
    TMainWindowHub* fMain;
    QPointer<QWidget> fCellEditor;  // the open editor of a text cell
    int fEditorRow = -1;
    // The text layers as the cell editor found them: its whole edit is one undo step.
    std::optional<TTextLayersState> fCellEditBefore;
    friend class TTextCellDelegate;
    bool fFilling = false;  // the program fills the controls: their handlers store nothing
};

// The Layers window while it exists.
extern QPointer<TForm22> Form22;
