// The thumbnail browser control: a custom-drawn, scrollable grid of thumbs for the pictures of
// folders or of a file list, drawn through a back buffer. Its lists, selection, sorting and
// filtering are TThumbLists; the thumbnails come from a TThumbsLoader per browse; the grid's
// arithmetic is pixovane_layout. Every index given to or returned by the public operations
// is a visible index (among the thumbs that pass the filter).
#pragma once

#include <QFont>
#include <QImage>
#include <QPointer>
#include <QScrollBar>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/browser_defs.h"
#include "browser/pixovane_layout.h"
#include "browser/shell_processor.h"
#include "browser/thumbs_print_page.h"
#include "browser/thumb_lists.h"
#include "browser/thumbs_loader.h"
#include "platform/colors.h"

#include "browser/window/pixovane_info_form.h"
class TThumbCache;

// The control's own scroll bar.
class TThumbsScrollbar : public QScrollBar {
    Q_OBJECT
public:
    using QScrollBar::QScrollBar;
};

class TPixovane : public QWidget, public TThumbsLoaderHost, public TShellProcessorBrowser {
    Q_OBJECT
public:
    explicit TPixovane(QWidget* parent = nullptr);
    ~TPixovane() override;

    // Browsing: each replaces the loader; the thumbs already there stay and the files are
    // merged into them.
    void BrowseFolder(const std::string& folder);
    void BrowseFileList(const std::vector<std::string>* list);
    void BrowseFolderRecursive(const std::string& folder);
    void RefreshThumbs();
    void StopLoading();

    // Lists.
    void ClearThumbs(bool forgetFolders = true);
    void RedrawThumbs() { UpdateView(true); }
    TThumbEx* GetThumb(int32_t index) const { return fLists.GetThumb(index); }
    int32_t GetThumbCount() const { return fLists.GetThumbCount(); }
    int32_t IndexOfThumb(const TThumbEx* thumb) const { return fLists.IndexOfThumb(thumb); }
    TThumbEx* GetAllThumb(int32_t index) const { return fLists.AllThumbs[index].get(); }
    TThumbEx* AddThumb(const std::string& fileName) override;
    void DeleteThumb(TThumbEx* thumb);
    void DeleteThumbAt(int32_t allIndex);
    void BeginUpdate() override { fSuspended = true; }
    void EndUpdate() override { fSuspended = false; }
    // The file operations on this browser's pictures.
    TPixovaneShellProcessor& ShellProcessor() { return *fShellProcessor; }
    // The contact sheets of this browser's pictures.
    TPixovanePrintProcessor& PrintProcessor() { return *fPrintProcessor; }
    TThumbLists& Lists() { return fLists; }

    // Public operations of the windows that use the control.
    void GotoThumbIndex(int32_t index, bool select);
    void GotoThumbFile(const std::string& fileName, bool select);
    int32_t IndexOfFileName(const std::string& fileName) const { return fLists.IndexOfFileName(fileName); }
    TThumbEx* FindThumb(const std::string& fileName) const { return fLists.FindThumb(fileName); }
    int32_t GetSelectedCount() const { return static_cast<int32_t>(fLists.SelectedThumbs.size()); }
    TThumbEx* GetSelectedThumb(int32_t i) const;
    int32_t GetRotateMarkedCount() const { return static_cast<int32_t>(fLists.MarkedThumbs.size()); }
    int32_t CurrentIndex() const { return fLists.CurrentIndex; }
    void SetThumbChecked(int32_t index, bool checked);
    void SetThumbMark(int32_t index, uint8_t mark);
    void SelectThumb(int32_t index) { fLists.SelectThumb(index); }
    void UnselectThumb(int32_t index) { fLists.UnselectThumb(index); }
    void SelectRange(int32_t a, int32_t b) { fLists.SelectRange(a, b); }
    void UnselectRange(int32_t a, int32_t b) { fLists.UnselectRange(a, b); }
    void ClearSelection() { fLists.ClearSelection(); }
    void DeselectAll();
    void SelectAll();
    void CheckAll(bool checked);
    void ShowThumbInfo(TThumbEx* thumb);
    // A thumb's file was renamed in the information window: every thumb of the old name follows.
    void InfoRenamed(int32_t index, const std::string& newName);
    void ApplyFilter(const std::string& filter) { fLists.ApplyFilter(filter); }
    void SortThumbs(TPVSortType type) { fLists.SortThumbs(type); }
    // The thumbs in view: 0 selected, 1 checked, 2 all.
    std::vector<TThumbEx*> CollectThumbs(int32_t which) const;

    // Geometry.
    int32_t IndexAt(int32_t x, int32_t y) const { return ::IndexAt(fLayout, x, y); }
    TThumbEx* ThumbAt(int32_t x, int32_t y) const { return GetThumb(IndexAt(x, y)); }
    QRect ItemScreenRect(int32_t index) const;
    const TPixovaneLayout& Layout() const { return fLayout; }

    // Drawing and scrolling.
    void UpdateView(bool flush);
    void RedrawThumb(int32_t index, bool flush);
    void RedrawThumbList(const std::vector<TThumbEx*>& list);
    int32_t PixelOffset() const;
    int32_t ScrollPos() const { return fScrollPos; }
    void SetScrollPosition(int32_t pos);
    void ScrollToPixel(int32_t pixel);
    void ScrollToRow(int32_t row) { ScrollToPixel(row * fLayout.CellHeight); }
    TThumbsScrollbar* ScrollBar() const { return fScrollBar; }
    const QImage& BackBuffer() const { return fBackBuffer; }
    // How often the whole grid was drawn into the buffer, and the last rectangle painted.
    int32_t GridDrawCount() const { return fGridDraws; }
    QRect LastPaintedRect() const { return fLastPainted; }
    TThumbsLoader* Loader() const { return fLoader.get(); }
    bool Loading() const { return fLoader && fLoader->Running(); }

    // Properties.
    bool Enable_MoveThumbs() const { return fEnableMoveThumbs; }
    void SetEnable_MoveThumbs(bool v) { fEnableMoveThumbs = v; }
    TPixovaneOrientation BrowsingOrientation() const { return fOrientation; }
    void SetBrowsingOrientation(TPixovaneOrientation v);
    std::string DBLocation() const { return fDBLocation; }
    void SetDBLocation(const std::string& v);
    std::string DBTableName() const { return fDBTableName; }
    void SetDBTableName(const std::string& v);
    bool DBActive() const { return fDBActive; }
    void SetDBActive(bool v);
    TColor BackgroundColor() const { return fBackgroundColor; }
    void SetBackgroundColor(TColor v) { fBackgroundColor = v; }
    bool MultiSelect() const { return fLists.MultiSelect; }
    void SetMultiSelect(bool v);
    int32_t ThumbSize() const { return fThumbSize; }
    void SetThumbSize(int32_t v);
    int32_t Buffer_ThumbSize() const { return fBufferThumbSize; }
    void SetBuffer_ThumbSize(int32_t v);
    TColor ThumbsFrameColor() const { return fFrameColor; }
    void SetThumbsFrameColor(TColor v);
    // The colour of the control's font, in which the thumbs write their captions.
    TColor FontColor() const { return fFontColor; }
    void SetFontColor(TColor v);
    TColor ThumbsFrameSelectedColor() const { return fFrameSelectedColor; }
    void SetThumbsFrameSelectedColor(TColor v);
    int32_t ThumbsFrameSize() const { return fFrameSize; }
    void SetThumbsFrameSize(int32_t v);
    int32_t ThumbsSpacing() const { return fSpacing; }
    void SetThumbsSpacing(int32_t v);
    TResampleFilter ResampleMethod() const { return fResampleMethod; }
    void SetResampleMethod(TResampleFilter v);
    TResampleFilter DisplayMethod() const { return fDisplayMethod; }
    void SetDisplayMethod(TResampleFilter v) { fDisplayMethod = v; }
    std::string Filter() const { return fFilter; }
    void SetFilter(const std::string& v);
    bool ShowCaptions() const { return fShowCaptions; }
    void SetShowCaptions(bool v);
    TPVCaptionSettings ThumbCaption_Settings() const { return fCaptionSettings; }
    void SetThumbCaption_Settings(TPVCaptionSettings v);
    bool ShowCheckBoxes() const { return fShowCheckBoxes; }
    void SetShowCheckBoxes(bool v);
    bool ShowRotateButtons() const { return fShowRotateButtons; }
    void SetShowRotateButtons(bool v);
    bool ShowInfoButton() const { return fShowInfoButton; }
    void SetShowInfoButton(bool v);
    TPVSortType SortType() const { return fSortType; }
    void SetSortType(TPVSortType v);

    // Events.
    std::function<void(TThumbEx* clickedThumb)> OnThumbClicked, OnThumbCaptionClicked, OnThumbCheckClicked,
        OnThumbInfoClicked;
    std::function<void(int32_t itemIndex, QPainter& cv, const TRect& rect)> OnItemCustomDrawPicture,
        OnItemCustomDrawFrame, OnItemCustomDrawCaption;
    std::function<void(TPixovane* sender)> OnDragRequest, OnfinishedLoading, OnInitialized;
    std::function<void(TPixovane* sender)> OnDblClick;

    // The information window while it is open.
    TPixovane_InfoForm* InfoForm() const { return fInfoForm; }
    bool Dragging() const { return fDragging; }
    TThumbEx* ClickedThumb() const { return fClickedThumb; }

    // The loader's view of the control.
    TThumbLists& ThumbLists() override { return fLists; }
    void ConfigureTemplate() override;
    std::string ThumbFilter() const override { return fFilter; }
    void SortAndFilter() override;
    int32_t FirstShown() const override { return fLayout.FirstVisible; }

    // What a click does once its point is known (also the drop of dragged thumbs).
    void ThumbMouseClick(bool rightButton, int32_t x, int32_t y, Qt::KeyboardModifiers modifiers);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool focusNextPrevChild(bool) override { return false; }

private:
    void CreateLoader();
    void ReplaceLoader();
    void CollectFolders(const std::string& folder);
    void ApplyDBActive();
    void PlaceScrollBar();
    TPixovaneLayout LayoutFor(bool barVisible) const;
    void UpdateScrollBar();
    void DrawGrid();
    void DrawThumb(QPainter& painter, TThumbEx& thumb, int32_t x, int32_t y);
    void ScrollBarChanged(int value);
    void ForEachThumb(const std::function<void(TThumbEx&)>& change);

    TThumbLists fLists;
    std::unique_ptr<TThumbsLoader> fLoader;
    std::unique_ptr<TThumbCache> fCache;
    std::unique_ptr<TPixovaneShellProcessor> fShellProcessor;
    std::unique_ptr<TPixovanePrintProcessor> fPrintProcessor;
    TThumbsScrollbar* fScrollBar;
    QImage fBackBuffer;
    TPixovaneLayout fLayout;
    int32_t fScrollPos = 0;
    bool fSuspended = false, fInUpdate = false, fDestroying = false, fBarEvents = true;
    int32_t fGridDraws = 0;
    QRect fLastPainted;
    QFont fCaptionFont;
    std::vector<std::string> fFolderList;
    QPointer<TPixovane_InfoForm> fInfoForm;
    bool fInfoShown = false;

    // Input state.
    bool fMouseIsDown = false, fDragging = false, fDoubleClicked = false;
    QPoint fDownPoint;
    TThumbEx* fClickedThumb = nullptr;
    int32_t fWheelRest = 0;
    int32_t fSmallChange = 1, fLargeChange = 2;

    // Properties.
    bool fEnableMoveThumbs = false;
    TPixovaneOrientation fOrientation = pvo_vert;
    std::string fDBLocation, fDBTableName = "PVthumbs";
    bool fDBActive = false;
    TColor fBackgroundColor = clWhite;
    int32_t fThumbSize = 100, fBufferThumbSize = 100;
    TColor fFrameColor = RGB(0, 128, 255);
    TColor fFontColor = clBlack;
    TColor fFrameSelectedColor;
    int32_t fFrameSize = 10, fSpacing = 6;
    TResampleFilter fResampleMethod = rfLanczos3, fDisplayMethod = rfLanczos3;
    std::string fFilter = "*.*";
    bool fShowCaptions = false, fShowCheckBoxes = false, fShowRotateButtons = false, fShowInfoButton = false;
    TPVCaptionSettings fCaptionSettings = kDefaultCaptionSettings;
    TPVSortType fSortType = stNameA;
};

// The control's pictures: the check boxes, the info button, the six rotation buttons and the
// drag cursor with its plus sign, drawn once.
struct TPixovaneImages {
    QImage CheckYes, CheckNo, InfoBox, RotateButtons, DragPlus;
};
const TPixovaneImages& PixovaneImages();
