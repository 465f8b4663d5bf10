/*
 * Runs a scrolling thumbnail control that draws into an off-screen image and paints by copying it.
 * Browsing calls put a fresh loader to work, and its callbacks redraw one thumb or the whole view.
 * Setters push a changed property into the existing thumbs and call UpdateView, which computes the
 * layout, settles whether the scroll bar is needed and draws the visible items. Mouse, wheel and
 * key handlers turn events into selections, marks, drops or scroll positions. Code that moves the
 * scroll bar itself must hold fBarEvents false meanwhile, or the bar's change signal would scroll
 * and redraw again.
 */
#include "browser/window/pixovane.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>
#include <QWheelEvent>
#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "browser/browser_shell.h"
#include "browser/browser_utils.h"
#include "browser/thumb_cache.h"
#include "platform/arith.h"
#include "platform/debug_log.h"

namespace fs = std::filesystem;

namespace {

QColor ToQColor(TColor c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// An empty name comes out as "/", the root of the file system, so empty names have to be turned
// away before this is called, as IsFolder does.
std::string WithSlash(const std::string& folder) {
    return !folder.empty() && folder.back() == '/' ? folder : folder + "/";
}

bool IsFolder(const std::string& name) {
    // With an error code given, a name that cannot be examined counts as no folder instead of
    // throwing.
    std::error_code error;
    return !name.empty() && fs::is_directory(name, error);
}

// A curved arrow for a quarter turn, clockwise or not, in a 20 x 20 button.
void DrawTurnArrow(QPainter& p, int left, bool clockwise, QColor color) {
    p.save();
    p.translate(left, 0);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 2);
    p.setPen(pen);
    const QRectF arc(4, 5, 12, 12);
    // Qt measures arcs in sixteenths of a degree, counter-clockwise when positive: the clockwise
    // arrow starts at 200 degrees and sweeps 250 back, the other starts at -20 and sweeps 250
    // forward.
    p.drawArc(arc, clockwise ? 200 * 16 : -20 * 16, clockwise ? -250 * 16 : 250 * 16);
    p.setBrush(color);
    p.setPen(Qt::NoPen);
    QPolygonF head;
    if (clockwise)
        head << QPointF(14, 2) << QPointF(18, 8) << QPointF(11, 8);
    else
        head << QPointF(6, 2) << QPointF(2, 8) << QPointF(9, 8);
    p.drawPolygon(head);
    p.restore();
}

TPixovaneImages MakeImages() {
    TPixovaneImages im;
    im.CheckNo = QImage(13, 13, QImage::Format_RGB32);
    im.CheckNo.fill(Qt::white);
    {
        // The inner block ends the painter, so the drawing is finished before the image is copied
        // or returned. The blocks below do the same.
        QPainter p(&im.CheckNo);
        p.setPen(QColor(64, 64, 64));
        // A one-pixel outline of a 12 by 12 rectangle covers pixels 0 to 12, which is exactly the
        // edge of the 13 by 13 image.
        p.drawRect(0, 0, 12, 12);
    }
    im.CheckYes = im.CheckNo.copy();
    {
        QPainter p(&im.CheckYes);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0, 110, 0), 2));
        p.drawPolyline(QPolygonF() << QPointF(3, 6.5) << QPointF(5.5, 9.5) << QPointF(10, 3));
    }
    im.InfoBox = QImage(12, 15, QImage::Format_RGB32);
    im.InfoBox.fill(QColor(40, 90, 200));
    {
        QPainter p(&im.InfoBox);
        p.fillRect(5, 2, 2, 2, Qt::white);
        p.fillRect(5, 5, 2, 8, Qt::white);
        p.fillRect(4, 5, 1, 1, Qt::white);
        p.fillRect(4, 12, 4, 1, Qt::white);
    }
    // Six buttons: the left one, which marks a clockwise quarter turn, the middle one, the
    // right one, which marks a counter-clockwise quarter turn, then the same three lit.
    im.RotateButtons = QImage(120, 20, QImage::Format_RGB32);
    im.RotateButtons.fill(QColor(236, 236, 236));
    {
        QPainter p(&im.RotateButtons);
        // Button b starts at b * 20, so the lit forms of the buttons at 0 and 40 lie at 60 and
        // 100. The middle button at 80 keeps the plain background even in the lit half.
        p.fillRect(60, 0, 20, 20, QColor(255, 200, 60));
        p.fillRect(100, 0, 20, 20, QColor(255, 200, 60));
        for (int b = 0; b < 6; ++b) {
            p.setPen(QColor(150, 150, 150));
            p.drawRect(b * 20, 0, 19, 19);
        }
        const QColor plain(90, 90, 90), lit(170, 0, 0);
        DrawTurnArrow(p, 0, true, plain);
        DrawTurnArrow(p, 40, false, plain);
        DrawTurnArrow(p, 60, true, lit);
        DrawTurnArrow(p, 100, false, lit);
        p.setPen(plain);
        p.drawEllipse(QPoint(30, 10), 2, 2);
        p.drawEllipse(QPoint(90, 10), 2, 2);
    }
    // The drag cursor with Ctrl held: an arrow with a page and a plus sign.
    im.DragPlus = QImage(32, 32, QImage::Format_ARGB32);
    im.DragPlus.fill(Qt::transparent);
    {
        QPainter p(&im.DragPlus);
        QPolygon arrow;
        arrow << QPoint(0, 0) << QPoint(0, 16) << QPoint(4, 12) << QPoint(7, 19) << QPoint(9, 18) << QPoint(6, 11)
              << QPoint(11, 11);
        p.setBrush(Qt::white);
        p.setPen(Qt::black);
        p.drawPolygon(arrow);
        p.drawRect(12, 16, 12, 10);
        p.fillRect(19, 20, 11, 11, Qt::white);
        p.drawRect(19, 20, 11, 11);
        p.fillRect(21, 25, 8, 2, Qt::black);
        p.fillRect(24, 22, 2, 8, Qt::black);
    }
    return im;
}

}  // namespace

const TPixovaneImages& PixovaneImages() {
    // Built on the first call and kept until the program ends. ConfigureTemplate hands out
    // pointers to these images, which stay valid for that reason.
    static const TPixovaneImages images = MakeImages();
    return images;
}

// ---------------- construction ----------------

TPixovane::TPixovane(QWidget* parent) : QWidget(parent) {
    // The print processor is given a plain pointer to the shell processor, so the shell processor
    // has to exist first.
    fShellProcessor = std::make_unique<TPixovaneShellProcessor>(this);
    fPrintProcessor = std::make_unique<TPixovanePrintProcessor>(fShellProcessor.get());
    // Derived from the frame color only here; a later SetThumbsFrameColor leaves the selected
    // color as it is.
    fFrameSelectedColor = InvertColor(fFrameColor);
    resize(100, 100);
    // Qt does not clear the background of an opaque widget, so paintEvent has to cover every pixel
    // it is asked for.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    fCaptionFont = font();
    fScrollBar = new TThumbsScrollbar(Qt::Vertical, this);
    fScrollBar->setObjectName("ScrollBar");
    fScrollBar->setFocusPolicy(Qt::NoFocus);  // the arrow keys belong to the control
    fScrollBar->hide();
    connect(fScrollBar, &QScrollBar::valueChanged, this, &TPixovane::ScrollBarChanged);
    PlaceScrollBar();
    fBackBuffer = QImage(1, 1, QImage::Format_RGB32);
    fBackBuffer.fill(ToQColor(fBackgroundColor));
    CreateLoader();
}

TPixovane::~TPixovane() {
    // From here on UpdateView and RedrawThumb return at once, so late callbacks cannot draw on a
    // control that is going away.
    fDestroying = true;
    // Its destroyed signal reaches back into this control: it goes while the control is whole.
    delete fInfoForm.data();
    // The owner's handlers are dropped before the loader is stopped, so they do not hear from a
    // control in destruction.
    OnfinishedLoading = nullptr;
    OnInitialized = nullptr;
    if (fLoader) {
        fLoader->Terminate();
        // The loader was given a reference to this control, so it must have ended before the
        // members go. One that never started has nothing to wait for.
        if (fLoader->Started()) fLoader->WaitFor();
        fLoader.reset();
    }
}

// Makes a loader that has not started yet and wires its callbacks to the view. The cache settings
// are read at this moment, so a change made later reaches only the next loader.
void TPixovane::CreateLoader() {
    TThumbsCacheSetup cache;
    cache.Active = fDBActive;
    cache.Location = fDBLocation;
    cache.TableName = fDBTableName;
    fLoader = std::make_unique<TThumbsLoader>(*this, cache);
    // The finished thumb may have no place in the shown list; RedrawThumb ignores an index outside
    // it.
    fLoader->OnThumbReady = [this](TThumbsLoader* l) { RedrawThumb(IndexOfThumb(l->FinishedThumb()), true); };
    fLoader->OnLoadingDone = [this](TThumbsLoader*) { UpdateView(false); };
    fLoader->OnScanDone = [this](TThumbsLoader*) {
        UpdateView(false);
        if (OnInitialized) OnInitialized(this);
    };
    fLoader->OnFinishedLoading = [this](TThumbsLoader*) {
        if (OnfinishedLoading) OnfinishedLoading(this);
    };
}

// Ends the loader in use, waits for it and leaves a fresh one that has not started. The callers
// then set its mode, folder and file list, all before Start.
void TPixovane::ReplaceLoader() {
    if (fLoader) {
        fLoader->Terminate();
        if (fLoader->Started()) fLoader->WaitFor();
        fLoader.reset();
    }
    CreateLoader();
}

// ---------------- browsing ----------------

void TPixovane::BrowseFolder(const std::string& folder) {
    // Checked before the loader is replaced, so a wrong name leaves a loading in progress
    // undisturbed.
    if (!IsFolder(folder)) return;
    ReplaceLoader();
    fLoader->RefreshMode = false;
    fLoader->Folder = folder;
    fLoader->FileList.clear();
    fLoader->Start();
}

// Takes files and folders mixed: a regular file goes in as it is, a folder is replaced by the
// picture files found in it, and an entry that is neither is dropped. The names are gathered
// before the old loader is stopped, and an empty result still starts a new one.
void TPixovane::BrowseFileList(const std::vector<std::string>* list) {
    if (!list) return;
    std::vector<std::string> names;
    for (const std::string& entry : *list) {
        std::error_code error;
        if (fs::is_regular_file(entry, error))
            names.push_back(entry);
        else if (fs::is_directory(entry, error))
            AddPictureFilesOfFolder(names, WithSlash(entry));
    }
    ReplaceLoader();
    fLoader->RefreshMode = false;
    fLoader->Folder.clear();
    fLoader->FileList = std::move(names);
    fLoader->Start();
}

void TPixovane::CollectFolders(const std::string& folder) {
    // Each sub-folder before its own sub-folders; a folder reached twice through links is
    // taken once, so a link to a parent cannot loop.
    std::vector<std::string> children;
    std::error_code error;
    // Stepping with an error code ends the listing at the first failure, keeping the children
    // found so far, instead of throwing out of the recursion.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code e2;
        if (it->is_directory(e2)) children.push_back(it->path().string());
    }
    // The file system lists entries in no particular order; sorting makes the order of browsing
    // repeatable.
    std::sort(children.begin(), children.end());
    for (const std::string& child : children) {
        std::error_code e3;
        // A child that cannot be resolved, such as a dangling link, is left out together with
        // everything below it.
        const std::string canonical = fs::canonical(child, e3).string();
        if (e3) continue;
        bool seen = false;
        for (const std::string& known : fFolderList)
            if (fs::equivalent(known, canonical, e3)) seen = true;
        if (seen) continue;
        // Entered before the descent, so that a link further down that leads back here is
        // recognized as already known.
        fFolderList.push_back(WithSlash(child));
        CollectFolders(child);
    }
}

void TPixovane::BrowseFolderRecursive(const std::string& folder) {
    if (!IsFolder(folder)) return;
    fFolderList.clear();
    CollectFolders(folder);
    // The start folder comes last: for "/p" with the folders a and b, and x inside a, the list is
    // "/p/a/", "/p/a/x/", "/p/b/", "/p/".
    fFolderList.push_back(WithSlash(folder));
    for (const std::string& f : fFolderList) fLists.AddBrowsedFolder(f);
    BrowseFileList(&fFolderList);
}

void TPixovane::RefreshThumbs() {
    ReplaceLoader();
    fLoader->RefreshMode = true;
    fLoader->Folder.clear();
    fLoader->FileList.clear();
    fLoader->Start();
}

void TPixovane::StopLoading() {
    // Also a loader that has not yet begun to make thumbnails: its scan may still come.
    if (fLoader && fLoader->Started() && !fLoader->Finished()) {
        fLoader->Terminate();
        fLoader->WaitFor();
        fLoader.reset();
        // Leaves a loader ready but not started, so the next browse call finds the same state as
        // after construction.
        CreateLoader();
    }
}

// ---------------- lists ----------------

void TPixovane::ClearThumbs(bool forgetFolders) {
    // The loader reports finished thumbs by pointer, so it has to be at rest before the lists drop
    // them.
    StopLoading();
    fLists.Clear(forgetFolders);
    UpdateView(true);
}

// Adds one picture directly, without the loader. A file that cannot be read is logged but still
// gets its thumb and captions, so the caller receives an entry in either case.
TThumbEx* TPixovane::AddThumb(const std::string& fileName) {
    // Brings the template up to date before the list is asked for a new thumb.
    ConfigureTemplate();
    TThumbEx* t = fLists.NewThumb(-1);
    t->SetInFilter(true);
    t->Loaded = true;
    try {
        t->LoadFromFile(fileName);
    } catch (const std::exception& e) {
        WriteDebugLog("No thumbnail for " + fileName + ": " + e.what());
    }
    t->BuildCaptions();
    UpdateView(true);
    return t;
}

void TPixovane::DeleteThumb(TThumbEx* thumb) { fLists.DeleteThumb(thumb); }
void TPixovane::DeleteThumbAt(int32_t allIndex) { fLists.DeleteThumbAt(allIndex); }

void TPixovane::ConfigureTemplate() {
    TThumbEx& t = fLists.Template;
    t.InFilter = true;
    const TPixovaneImages& im = PixovaneImages();
    t.CheckedImage = &im.CheckYes;
    t.UncheckedImage = &im.CheckNo;
    t.InfoImage = &im.InfoBox;
    t.RotateImage = &im.RotateButtons;
    t.ResampleFilter = fResampleMethod;
    t.DisplayFilter = fDisplayMethod;
    t.ThumbSize = fThumbSize;
    t.BufferSize = fBufferThumbSize;
    t.ExifDate = -1;
    if (fCaptionFont != font()) fCaptionFont = font();
    // The thumbs get the address of the member, not a copy of the font, so the member must keep
    // its place while thumbs use it.
    t.CaptionFont = &fCaptionFont;
    t.CaptionFontColor = fFontColor;
    t.CaptionSettings = fCaptionSettings;
    // Each visible part of an item is one bit, which lets the setters below switch a single part
    // without touching the others.
    t.Options = (fShowCaptions ? thoCaptions : 0) | (fShowCheckBoxes ? thoCheckBox : 0) |
                (fShowRotateButtons ? thoRotateButtons : 0) | (fShowInfoButton ? thoInfoButton : 0);
    t.FrameSize = fFrameSize;
    t.FrameColor = fFrameColor;
    t.SelectedFrameColor = fFrameSelectedColor;
    t.BackColor = fBackgroundColor;
    fLists.Bind(t);
    // The handler is looked up when the picture is drawn, not now, so the owner may set or remove
    // it after the thumbs were made. The same holds for the frame and the caption.
    t.OnDrawPicture = [this](TThumbEx* x, QPainter& p, const TRect& r) {
        if (OnItemCustomDrawPicture) OnItemCustomDrawPicture(IndexOfThumb(x), p, r);
    };
    t.OnDrawFrame = [this](TThumbEx* x, QPainter& p, const TRect& r) {
        if (OnItemCustomDrawFrame) OnItemCustomDrawFrame(IndexOfThumb(x), p, r);
    };
    t.OnDrawCaption = [this](TThumbEx* x, QPainter& p, const TRect& r) {
        if (OnItemCustomDrawCaption) OnItemCustomDrawCaption(IndexOfThumb(x), p, r);
    };
    // Comes after the sizes, options and caption settings it works from. LayoutFor takes the item
    // size from the template while the list is empty.
    t.UpdateLayout();
}

void TPixovane::SortAndFilter() {
    // Sorting comes before filtering, the order SetSortType follows too. Nothing is redrawn here.
    fLists.SortThumbs(fSortType);
    fLists.ApplyFilter(fFilter);
}

// ---------------- public operations ----------------

TThumbEx* TPixovane::GetSelectedThumb(int32_t i) const {
    return i >= 0 && i < GetSelectedCount() ? fLists.SelectedThumbs[i] : nullptr;
}

// Scrolls to the row of a thumb and selects it if asked. An index past either end is brought to
// the nearest thumb, so 50 in a list of 20 means 19; an empty list does nothing.
void TPixovane::GotoThumbIndex(int32_t index, bool select) {
    const int32_t n = GetThumbCount();
    if (n == 0) return;
    index = std::clamp(index, 0, n - 1);
    // Computed afresh, since sizes or the number of thumbs may have changed after the last drawing
    // and the row depends on both.
    fLayout = LayoutFor(!fScrollBar->isHidden());
    ScrollToRow(RowOf(fLayout, index));
    if (select) {
        // With single selection only the current thumb can need unselecting; in the other cases
        // the whole selection is cleared.
        if (!fLists.MultiSelect && fLists.CurrentIndex != -1)
            fLists.UnselectThumb(fLists.CurrentIndex);
        else
            fLists.ClearSelection();
        fLists.SelectThumb(index);
    }
    UpdateView(true);
}

void TPixovane::GotoThumbFile(const std::string& fileName, bool select) {
    const int32_t i = IndexOfFileName(fileName);
    if (i >= 0) GotoThumbIndex(i, select);
}

void TPixovane::SetThumbChecked(int32_t index, bool checked) {
    // No redraw is asked for here. ThumbMouseClick redraws the item after calling this, and other
    // callers have to see to it themselves.
    if (TThumbEx* t = GetThumb(index)) t->SetChecked(checked);
}

void TPixovane::SetThumbMark(int32_t index, uint8_t mark) {
    if (TThumbEx* t = GetThumb(index)) t->SetRotationMark(mark);
}

void TPixovane::DeselectAll() {
    fLists.ClearSelection();
    UpdateView(true);
}

void TPixovane::SelectAll() {
    fLists.SelectAll();
    UpdateView(true);
}

void TPixovane::CheckAll(bool checked) {
    fLists.CheckAll(checked);
    UpdateView(true);
}

std::vector<TThumbEx*> TPixovane::CollectThumbs(int32_t which) const {
    // The visible range is that of the layout computed last, so the answer depends on fLayout
    // being current.
    return fLists.CollectThumbs(fLayout.FirstVisible, fLayout.LastVisible, which);
}

void TPixovane::ShowThumbInfo(TThumbEx* thumb) {
    if (GetThumbCount() == 0 || !thumb) return;
    const int32_t index = IndexOfThumb(thumb);
    if (!fInfoForm) {
        fInfoForm = new TPixovane_InfoForm(this);
        // Closing the window deletes it. The next call then finds fInfoForm empty and builds a new
        // one, while the destroyed signal resets fInfoShown.
        fInfoForm->setAttribute(Qt::WA_DeleteOnClose);
        fInfoForm->OnRenamed = [this](int32_t index, const std::string& newName) { InfoRenamed(index, newName); };
        connect(fInfoForm, &QObject::destroyed, this, [this] { fInfoShown = false; });
        fInfoShown = false;
    }
    // Only a window not yet shown is placed; later calls leave it where the user has moved it.
    if (!fInfoShown) {
        const QSize size = fInfoForm->sizeHint().expandedTo(fInfoForm->size());
        const QPoint origin = mapToGlobal(QPoint(0, 0));
        // Centers the window under the item: an item 120 wide and a window 300 wide give (120 -
        // 300) / 2 = -90, so the window reaches 90 pixels past the item on both sides.
        int32_t left = origin.x() + ItemScreenX(fLayout, (thumb->ItemWidth - size.width()) / 2, index);
        int32_t top = origin.y() + ItemScreenY(fLayout, thumb->ItemHeight, index);
        const QRect screenRect = screen() ? screen()->geometry() : QRect(0, 0, 1024, 768);
        // Keeps the window on the screen: with a screen 768 high and a window 700 high, top stays
        // between 0 and 58. The inner maximum keeps the upper limit from falling below 0 for a
        // window taller than the screen, since clamp needs ordered limits.
        top = std::clamp(top, 0, std::max(0, screenRect.height() - size.height() - 10));
        left = std::clamp(left, 0, std::max(0, screenRect.width() - size.width()));
        fInfoForm->move(left, top);
    }
    fInfoForm->ShowPictureInfo(index, thumb->FileName, 7);
    fInfoForm->show();
    fInfoShown = true;
}

void TPixovane::InfoRenamed(int32_t index, const std::string& newName) {
    TThumbEx* renamed = GetThumb(index);
    if (!renamed) return;
    // Copied, because the loop renames this thumb too and the remaining ones must still be
    // compared with the old name.
    const std::string oldName = renamed->FileName;
    // Goes through all thumbs, not only the shown ones, because the same file can have several.
    // Each match gets new file details and captions, and only those in the shown list are redrawn.
    for (auto& t : fLists.AllThumbs) {
        if (t->FileName != oldName) continue;
        t->SetFileName(newName);
        try {
            t->RefreshFileInfo(newName);
        } catch (const std::exception& e) {
            WriteDebugLog("Renamed file unreadable: " + newName + ": " + e.what());
        }
        t->BuildCaptions();
        const int32_t visible = IndexOfThumb(t.get());
        if (visible >= 0) RedrawThumb(visible, true);
    }
}

// ---------------- layout, scrolling and drawing ----------------

QRect TPixovane::ItemScreenRect(int32_t index) const {
    // The item's rectangle is relative to the item itself and is moved to where the layout puts
    // it. An index without a thumb gives an empty rectangle.
    const TThumbEx* t = GetThumb(index);
    if (!t) return {};
    const int32_t x = ItemScreenX(fLayout, t->ItemRect.Left, index), y = ItemScreenY(fLayout, t->ItemRect.Top, index);
    return QRect(x, y, t->ItemRect.Right - t->ItemRect.Left, t->ItemRect.Bottom - t->ItemRect.Top);
}

void TPixovane::PlaceScrollBar() {
    const int32_t extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, fScrollBar);
    if (fOrientation == pvo_horz) {
        fScrollBar->setOrientation(Qt::Horizontal);
        fScrollBar->setGeometry(0, height() - extent, width(), extent);
    } else {
        fScrollBar->setOrientation(Qt::Vertical);
        fScrollBar->setGeometry(width() - extent, 0, extent, height());
    }
}

// Computes the layout twice: once without an offset, to learn how long the content is, then with
// the pixel offset that the scroll position stands for in that length.
TPixovaneLayout TPixovane::LayoutFor(bool barVisible) const {
    TPixovaneLayoutInput in;
    in.Orientation = fOrientation;
    in.ControlWidth = width();
    in.ControlHeight = height();
    in.BarVisible = barVisible;
    in.BarExtent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, fScrollBar);
    in.Spacing = fSpacing;
    // The first thumb's size stands for all of them, so every item must have the same size. The
    // template serves when there is no thumb.
    const TThumbEx* first = GetThumb(0);
    const TThumbEx& t = first ? *first : fLists.Template;
    in.ItemWidth = t.ItemWidth;
    in.ItemHeight = t.ItemHeight;
    in.Count = GetThumbCount();
    const TPixovaneLayout unscrolled = ComputeLayout(in);
    // The leading colons reach the free function; without them the member of the same name would
    // hide it.
    in.Offset = ::PixelOffset(fScrollPos, fScrollBar->minimum(), fScrollBar->maximum(), unscrolled.Extent);
    return ComputeLayout(in);
}

int32_t TPixovane::PixelOffset() const {
    return ::PixelOffset(fScrollPos, fScrollBar->minimum(), fScrollBar->maximum(), fLayout.Extent);
}

// Sets the bar's range and steps from fLayout, which therefore has to be computed before the call.
void TPixovane::UpdateScrollBar() {
    const int32_t arrow = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, fScrollBar);
    const int32_t track = fOrientation == pvo_horz ? fScrollBar->width() : fScrollBar->height();
    const TScrollBarSetup s = ComputeScrollBar(fLayout, track, arrow);
    // The old state is put back afterwards rather than simply true, since UpdateView calls this
    // with the events already off.
    const bool events = fBarEvents;
    fBarEvents = false;
    // Narrowing the range can change the bar's value and fire its signal, which ScrollBarChanged
    // ignores while fBarEvents is false.
    fScrollBar->setRange(s.Min, s.Max);
    fScrollBar->setPageStep(s.PageStep);
    fScrollBar->setSingleStep(s.SmallChange);
    fSmallChange = s.SmallChange;
    fLargeChange = s.LargeChange;
    // A view that grew or a list that shrank must not leave the offset past the end.
    fScrollPos = LimitScrollPosition(fScrollBar->value(), s.Min, s.Max, fLayout.Extent, fLayout.MaxOffset);
    if (fScrollBar->value() != fScrollPos) fScrollBar->setValue(fScrollPos);
    fBarEvents = events;
}

void TPixovane::SetScrollPosition(int32_t pos) {
    if (pos == fScrollPos) return;
    // Callers may pass positions beyond the ends, as the page keys do; they are limited here.
    fScrollPos = LimitScrollPosition(pos, fScrollBar->minimum(), fScrollBar->maximum(), fLayout.Extent,
                                     fLayout.MaxOffset);
    // When the call comes from the bar itself, its value usually matches already and the bar is
    // left alone.
    if (fScrollBar->value() != fScrollPos) {
        const bool events = fBarEvents;
        fBarEvents = false;
        fScrollBar->setValue(fScrollPos);
        fBarEvents = events;
    }
    if (GetThumbCount() > 0) UpdateView(true);
}

void TPixovane::ScrollToPixel(int32_t pixel) {
    // A hidden bar means that the content fits, so there is nowhere to scroll to.
    if (fScrollBar->isHidden()) {
        UpdateView(false);
        return;
    }
    pixel = std::clamp(pixel, 0, fLayout.Extent);
    const int32_t span = fScrollBar->maximum() - fScrollBar->minimum();
    const bool events = fBarEvents;
    // Also makes the UpdateView inside SetScrollPosition return without drawing, so the view is
    // drawn once, by the call at the end.
    fBarEvents = false;
    // Translates a share of the content into the same share of the bar's range: with an extent of
    // 2000 and a range of 0 to 1000, pixel 500 becomes position 250.
    SetScrollPosition(fScrollBar->minimum() + Round(static_cast<long double>(pixel) / fLayout.Extent * span));
    fBarEvents = events;
    UpdateView(true);
}

void TPixovane::ScrollBarChanged(int value) {
    if (fBarEvents) SetScrollPosition(value);
}

void TPixovane::UpdateView(bool flush) {
    // The change event of the bar is detached while a redraw runs, which also keeps a
    // redraw from starting inside another.
    if (fDestroying || fSuspended || fInUpdate || !fBarEvents) return;
    fInUpdate = true;
    fBarEvents = false;
    if (GetThumbCount() == 0) {
        fScrollBar->hide();
        fLayout = LayoutFor(false);
        const QSize size(std::max(1, width()), std::max(1, height()));
        if (fBackBuffer.size() != size) fBackBuffer = QImage(size, QImage::Format_RGB32);
        fBackBuffer.fill(ToQColor(fBackgroundColor));
        ++fGridDraws;
    } else {
        fScrollBar->show();
        fLayout = LayoutFor(true);
        // Tested with the bar taking up its space. If the content fits even so, the bar is hidden
        // and the layout made again for the full control, scrolled to the start.
        if (ContentFits(fLayout)) {
            fScrollPos = fScrollBar->minimum();
            fScrollBar->setValue(fScrollPos);
            fScrollBar->hide();
            fLayout = LayoutFor(false);
        } else {
            UpdateScrollBar();
            // UpdateScrollBar may have changed both the range and the position, and the offset in
            // the layout depends on them.
            fLayout = LayoutFor(true);
        }
        DrawGrid();
    }
    // Set to true directly, since the guard at the top lets the method run only when it was true.
    fBarEvents = true;
    fInUpdate = false;
    // repaint draws before returning, while update waits for the event loop and merges several
    // requests into one.
    if (flush) repaint();
    else update();
}

void TPixovane::DrawThumb(QPainter& painter, TThumbEx& thumb, int32_t x, int32_t y) {
    // While thumbnails are still coming, the quick filter keeps scrolling smooth.
    thumb.Draw(painter, x, y, Loading());
}

void TPixovane::DrawGrid() {
    // The buffer has the size given by the layout and is allocated again only when that size
    // changes.
    const QSize size(fLayout.BufferWidth, fLayout.BufferHeight);
    if (fBackBuffer.size() != size) fBackBuffer = QImage(size, QImage::Format_RGB32);
    fBackBuffer.fill(ToQColor(fBackgroundColor));
    QPainter painter(&fBackBuffer);
    // The last visible place can lie beyond the last thumb, as in a row that is only partly
    // filled, so the count limits the loop too.
    for (int32_t i = std::max(0, fLayout.FirstVisible); i <= fLayout.LastVisible && i < GetThumbCount(); ++i)
        DrawThumb(painter, *GetThumb(i), ItemScreenX(fLayout, 0, i), ItemScreenY(fLayout, 0, i));
    ++fGridDraws;
}

// Draws one item into the buffer without touching the rest. It does nothing for an item out of
// view or when drawing is suspended.
void TPixovane::RedrawThumb(int32_t index, bool flush) {
    if (fSuspended || fDestroying || index < 0 || index >= GetThumbCount()) return;
    fLayout = LayoutFor(!fScrollBar->isHidden());
    const bool inView = fOrientation == pvo_vert
                            ? fLayout.FirstRow <= RowOf(fLayout, index) && RowOf(fLayout, index) <= fLayout.RowsEnd
                            : fLayout.FirstCol <= ColOf(fLayout, index) && ColOf(fLayout, index) <= fLayout.ColsEnd;
    // A buffer of another size belongs to an older layout, and drawing one item into it would put
    // it in the wrong place. A full UpdateView has to rebuild it.
    if (!inView || fBackBuffer.width() != fLayout.BufferWidth || fBackBuffer.height() != fLayout.BufferHeight)
        return;
    {
        QPainter painter(&fBackBuffer);
        DrawThumb(painter, *GetThumb(index), ItemScreenX(fLayout, 0, index), ItemScreenY(fLayout, 0, index));
    }
    // Without flush only the buffer has changed and the caller must repaint, as RedrawThumbList
    // does once for its whole list.
    if (flush) repaint(ItemScreenRect(index));
}

void TPixovane::RedrawThumbList(const std::vector<TThumbEx*>& list) {
    for (TThumbEx* t : list) RedrawThumb(IndexOfThumb(t), false);
    repaint();
}

void TPixovane::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setClipRegion(event->region());
    // The buffer can be smaller than the control, so the background is filled first to cover what
    // the image does not reach.
    painter.fillRect(event->rect(), ToQColor(fBackgroundColor));
    painter.drawImage(0, 0, fBackBuffer);
    fLastPainted = event->rect();
}

void TPixovane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (fScrollBar->hasFocus()) setFocus();
    // The bar is placed first because UpdateScrollBar reads its new length as the track.
    PlaceScrollBar();
    UpdateView(false);
}

// ---------------- input ----------------

void TPixovane::mousePressEvent(QMouseEvent* event) {
    fLists.ShiftHeld = event->modifiers() & Qt::ShiftModifier;
    fLists.CtrlHeld = event->modifiers() & Qt::ControlModifier;
    fDragging = false;
    fMouseIsDown = true;
    fDownPoint = event->position().toPoint();
    if (!fDoubleClicked) setFocus(Qt::MouseFocusReason);
    else fDoubleClicked = fMouseIsDown = false;
}

void TPixovane::mouseDoubleClickEvent(QMouseEvent*) {
    // The second click of a double click is no click of its own.
    fDoubleClicked = true;
    fMouseIsDown = false;
    if (OnDblClick) OnDblClick(this);
}

void TPixovane::mouseReleaseEvent(QMouseEvent* event) {
    fMouseIsDown = false;
    // Qt sends press, release, double click, release. This is the second release, which must not
    // count as another click.
    if (fDoubleClicked) {
        fDoubleClicked = false;
        return;
    }
    const QPoint at = event->position().toPoint();
    ThumbMouseClick(event->button() == Qt::RightButton, at.x(), at.y(), event->modifiers());
}

void TPixovane::mouseMoveEvent(QMouseEvent* event) {
    if (fDoubleClicked) return;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    // While dragging, the cursor shows whether Ctrl is held, the same state that is passed on when
    // the thumbs are dropped.
    if (fDragging)
        setCursor(ctrl ? QCursor(QPixmap::fromImage(PixovaneImages().DragPlus), 0, 0) : QCursor(Qt::DragMoveCursor));
    else
        setCursor(Qt::PointingHandCursor);
    if (!fMouseIsDown || !fEnableMoveThumbs) return;
    const QPoint at = event->position().toPoint();
    // For whole pixels both tests set the same limit: a movement of 5 is still a click, one of 6
    // in either direction starts a drag.
    if (!(std::abs(at.x() - fDownPoint.x()) > 5 || std::abs(at.y() - fDownPoint.y()) >= 6)) return;
    TThumbEx* t = ThumbAt(at.x(), at.y());
    if (!t) return;
    // A drag moves the selected thumbs, so one that is not selected yet is clicked first. That
    // click also calls the owner's click handlers.
    if (!fDragging && !t->Selected) ThumbMouseClick(false, at.x(), at.y(), event->modifiers());
    if (OnDragRequest) {
        setCursor(Qt::ArrowCursor);
        OnDragRequest(this);
        // Cleared once the handler returns, so that further mouse movement does not ask for
        // another drag.
        fMouseIsDown = false;
        setCursor(Qt::PointingHandCursor);
        const QPoint now = mapFromGlobal(QCursor::pos());
        // If the pointer is inside the control, at least one pixel from its edge, when the handler
        // returns, this counts as a drop here: with fDragging set, the click below takes its drop
        // branch.
        if (rect().adjusted(1, 1, -1, -1).contains(now)) {
            fDragging = true;
            ThumbMouseClick(false, now.x(), now.y(), QGuiApplication::keyboardModifiers());
        }
    } else {
        // Without a handler the drag stays inside the control and ends with the release of the
        // button.
        fDragging = true;
    }
}

// Serves clicks and drops alike, with fDragging telling them apart. A click first changes the
// check box or the mark, then the selection, then redraws, and calls the owner's handlers last,
// when the control is up to date.
void TPixovane::ThumbMouseClick(bool rightButton, int32_t x, int32_t y, Qt::KeyboardModifiers modifiers) {
    fLists.ShiftHeld = modifiers & Qt::ShiftModifier;
    fLists.CtrlHeld = modifiers & Qt::ControlModifier;
    const int32_t i = IndexAt(x, y);
    if (i < 0) {
        // A drop beside the thumbs drops nothing, and the drag is over.
        if (fDragging) {
            fDragging = false;
            setCursor(Qt::PointingHandCursor);
        }
        return;
    }
    TThumbEx* t = GetThumb(i);
    fClickedThumb = t;
    // Stored in the item's own coordinates, which is what its hit test expects.
    t->ClickPoint = {ItemLocalX(fLayout, x, i), ItemLocalY(fLayout, y, i)};
    const int32_t hit = t->HitTest(rightButton, t->ClickPoint.X, t->ClickPoint.Y);
    if (fDragging) {
        fLists.MoveSelectedThumbs(DropIndexAt(fLayout, x, y, t->ItemWidth), fLists.CtrlHeld);
        // The lists have just been rearranged, so the thumb remembered from the click is
        // forgotten.
        fClickedThumb = nullptr;
        fDragging = false;
        setCursor(Qt::PointingHandCursor);
        UpdateView(true);
        return;
    }
    if (hit != hitNone) {
        // Marks are stored as 0 and 2 for the two turns and 1 for none.
        if (hit == hitCheckBox) SetThumbChecked(i, !t->Checked);
        else if (hit == hitMarkRight) SetThumbMark(i, 2);
        else if (hit == hitClearMark) SetThumbMark(i, 1);
        else if (hit == hitMarkLeft) SetThumbMark(i, 0);
        // With several thumbs selected, a click on a check box or button must not lose the
        // selection, so only the item is redrawn.
        if (fLists.MultiSelect && GetSelectedCount() > 0 && hit != hitPicture && hit != hitCaption) {
            RedrawThumb(i, true);
        } else if (fLists.MultiSelect && fLists.ShiftHeld) {
            fLists.SelectionClick(i);
            // A click with Shift can change the state of many thumbs at once, so the whole view is
            // drawn again.
            UpdateView(true);
        } else {
            // Collected before the selection changes, so that the thumbs which lose it are redrawn
            // as well as the one clicked.
            const std::vector<TThumbEx*> before = CollectThumbs(0);
            fLists.SelectionClick(i);
            RedrawThumbList(before);
            RedrawThumb(i, true);
        }
        // An open information window follows the click to the new thumb.
        if (fInfoForm) ShowThumbInfo(t);
    }
    switch (hit) {
    case hitPicture: if (OnThumbClicked) OnThumbClicked(t); break;
    // A click on the caption counts as a click on the thumb too, so both handlers run, the
    // caption's first.
    case hitCaption:
        if (OnThumbCaptionClicked) OnThumbCaptionClicked(t);
        if (OnThumbClicked) OnThumbClicked(t);
        break;
    case hitCheckBox: if (OnThumbCheckClicked) OnThumbCheckClicked(t); break;
    case hitInfo: if (OnThumbInfoClicked) OnThumbInfoClicked(t); break;
    default: break;
    }
}

void TPixovane::keyPressEvent(QKeyEvent* event) {
    fLists.ShiftHeld = event->modifiers() & Qt::ShiftModifier;
    fLists.CtrlHeld = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    // The steps are those UpdateScrollBar stored last; SetScrollPosition limits the result to the
    // range.
    case Qt::Key_PageUp: SetScrollPosition(fScrollPos - fLargeChange); break;
    case Qt::Key_PageDown: SetScrollPosition(fScrollPos + fLargeChange); break;
    case Qt::Key_End: SetScrollPosition(fScrollBar->maximum()); break;
    case Qt::Key_Home: SetScrollPosition(fScrollBar->minimum()); break;
    case Qt::Key_Up: SetScrollPosition(fScrollPos - fSmallChange); break;
    case Qt::Key_Down: SetScrollPosition(fScrollPos + fSmallChange); break;
    // Returns before the accept below, so a key not used here can go on to the parent widget.
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

void TPixovane::keyReleaseEvent(QKeyEvent* event) {
    fLists.KeyReleased();
    QWidget::keyReleaseEvent(event);
}

void TPixovane::wheelEvent(QWheelEvent* event) {
    // Accepted even when there is nothing to scroll, so the wheel does not move a parent instead.
    event->accept();
    if (fScrollBar->isHidden()) return;
    // One small change per notch, the notches of a fine wheel added up.
    fWheelRest += event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    // A notch is 120 units. Three turns of 50 add up to 150, which gives one notch and leaves 30
    // for the next event. Division rounds toward zero, so -150 likewise gives -1 and leaves -30.
    const int32_t notches = fWheelRest / 120;
    fWheelRest -= notches * 120;
    if (notches != 0) SetScrollPosition(fScrollPos - notches * fSmallChange);
}

// ---------------- properties ----------------

void TPixovane::ForEachThumb(const std::function<void(TThumbEx&)>& change) {
    // Includes the thumbs the filter hides, so they have the current settings when they are shown
    // again.
    for (auto& t : fLists.AllThumbs) change(*t);
}

void TPixovane::SetBrowsingOrientation(TPixovaneOrientation v) {
    if (v == fOrientation) return;
    fOrientation = v;
    fScrollBar->hide();
    PlaceScrollBar();
    update();
    UpdateView(true);
}

void TPixovane::ApplyDBActive() {
    fCache.reset();
    if (fDBActive) {
        // Opened here once so the table is made or mended before any loader needs it; each
        // loader then opens its own connection. A cache that cannot be used means browsing
        // without it.
        auto cache = std::make_unique<TThumbCache>();
        if (!fDBLocation.empty()) cache->DBLocation = fDBLocation;
        cache->DBTableName = fDBTableName;
        if (cache->Activate()) fCache = std::move(cache);
        else WriteDebugLog("Thumbnail cache not available in " + cache->DBLocation);
    }
    // A loader that has not started still holds the old cache settings and is replaced. A started
    // one keeps them until the next browse.
    if (fLoader && !fLoader->Started()) CreateLoader();
}

void TPixovane::SetDBLocation(const std::string& v) {
    // A name that is no folder leaves the old location in force.
    if (!IsFolder(v)) return;
    fDBLocation = v;
    ApplyDBActive();
}

void TPixovane::SetDBTableName(const std::string& v) {
    fDBTableName = v;
    ApplyDBActive();
}

void TPixovane::SetDBActive(bool v) {
    if (v == fDBActive) return;
    fDBActive = v;
    ApplyDBActive();
}

void TPixovane::SetMultiSelect(bool v) {
    if (v == fLists.MultiSelect) return;
    fLists.MultiSelect = v;
    // A single selected thumb is kept, since that is allowed without multiple selection; a larger
    // selection is cleared entirely.
    if (!v && GetSelectedCount() > 1) DeselectAll();
}

void TPixovane::SetThumbSize(int32_t v) {
    if (v == fThumbSize) return;
    fThumbSize = v;
    ForEachThumb([v](TThumbEx& t) { t.ChangeThumbSize(v); });
    // The template needs the new size too, because LayoutFor measures with it while the list is
    // empty.
    fLists.Template.ChangeThumbSize(v);
    UpdateView(true);
}

void TPixovane::SetBuffer_ThumbSize(int32_t v) {
    if (v == fBufferThumbSize) return;
    fBufferThumbSize = v;
    // The pictures held were made for the old buffer size, so the thumbs are dropped, not resized.
    // Something has to be browsed again to fill the view.
    ClearThumbs(true);
}

void TPixovane::SetThumbsFrameColor(TColor v) {
    if (v == fFrameColor) return;
    fFrameColor = v;
    ForEachThumb([v](TThumbEx& t) { t.FrameColor = v; });
    UpdateView(true);
}

void TPixovane::SetFontColor(TColor v) {
    if (v == fFontColor) return;
    fFontColor = v;
    ForEachThumb([v](TThumbEx& t) { t.CaptionFontColor = v; });
    UpdateView(true);
}

void TPixovane::SetThumbsFrameSelectedColor(TColor v) {
    if (v == fFrameSelectedColor) return;
    fFrameSelectedColor = v;
    ForEachThumb([v](TThumbEx& t) { t.SelectedFrameColor = v; });
    UpdateView(true);
}

void TPixovane::SetThumbsFrameSize(int32_t v) {
    if (v == fFrameSize) return;
    fFrameSize = v;
    ForEachThumb([v](TThumbEx& t) { t.ChangeFrameSize(v); });
    UpdateView(true);
}

void TPixovane::SetThumbsSpacing(int32_t v) {
    if (v == fSpacing) return;
    fSpacing = v;
    // The spacing belongs to the layout alone, so no thumb has to change.
    UpdateView(true);
}

void TPixovane::SetResampleMethod(TResampleFilter v) {
    if (v == fResampleMethod) return;
    fResampleMethod = v;
    // As with the buffer size, a new filter cannot be applied to pictures already reduced, so the
    // list is emptied.
    ClearThumbs(true);
}

// Applies the filter even when the text is unchanged, which SetSortType relies on after sorting.
void TPixovane::SetFilter(const std::string& v) {
    fFilter = v;
    fLists.ApplyFilter(v);
    // Filtering can move the current thumb to another row, so the view follows it without changing
    // the selection.
    if (GetSelectedCount() > 0) GotoThumbIndex(fLists.CurrentIndex, false);
    else UpdateView(true);
}

void TPixovane::SetShowCaptions(bool v) {
    if (v == fShowCaptions) return;
    fShowCaptions = v;
    // Adds or removes one bit and keeps the other options; the setters for check boxes, rotate
    // buttons and the info button work the same way.
    ForEachThumb([v](TThumbEx& t) { t.SetOptions(v ? t.Options | thoCaptions : t.Options & ~thoCaptions); });
    UpdateView(true);
}

void TPixovane::SetThumbCaption_Settings(TPVCaptionSettings v) {
    if (v == fCaptionSettings) return;
    fCaptionSettings = v;
    ForEachThumb([v](TThumbEx& t) { t.SetCaptionSettings(v); });
    UpdateView(true);
}

void TPixovane::SetShowCheckBoxes(bool v) {
    if (v == fShowCheckBoxes) return;
    fShowCheckBoxes = v;
    ForEachThumb([v](TThumbEx& t) { t.SetOptions(v ? t.Options | thoCheckBox : t.Options & ~thoCheckBox); });
    UpdateView(true);
}

void TPixovane::SetShowRotateButtons(bool v) {
    if (v == fShowRotateButtons) return;
    fShowRotateButtons = v;
    ForEachThumb(
        [v](TThumbEx& t) { t.SetOptions(v ? t.Options | thoRotateButtons : t.Options & ~thoRotateButtons); });
    UpdateView(true);
}

void TPixovane::SetShowInfoButton(bool v) {
    if (v == fShowInfoButton) return;
    fShowInfoButton = v;
    ForEachThumb([v](TThumbEx& t) { t.SetOptions(v ? t.Options | thoInfoButton : t.Options & ~thoInfoButton); });
    UpdateView(true);
}

void TPixovane::SetSortType(TPVSortType v) {
    // Set to the order it already has, it still sorts: the thumbs may have changed since.
    fSortType = v;
    fLists.SortThumbs(v);
    // The filter is applied again to the sorted thumbs, and SetFilter also redraws the view.
    SetFilter(fFilter);
}
