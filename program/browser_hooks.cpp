/*
 * Puts the thumbnail browser and the folder tree behind the abstract interfaces the editor calls.
 * Adapter classes create a TPixovane or TShellTree under the parent they are given, pass calls
 * down to it and turn its events into the interface's callbacks. InstallBrowserHooks fills global
 * function objects with makers for these adapters, so no widget is built until the editor calls
 * one. An adapter holds its widget in a QPointer and does not delete it, since the Qt parent does
 * that; the widget may therefore be gone before the adapter, which the destructors check.
 */
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "browser/browser_utils.h"
#include "browser/jpeg_turn_edges.h"
#include "browser/window/choose_directory_form.h"
#include "browser/window/pixovane.h"
#include "browser/window/pixovane_info_form.h"
#include "browser/window/shell_tree.h"
#include "commands/window/picture_browser.h"
#include "editing/window/picture_files_popup.h"
#include "platform/widgets/qt_user_interface.h"
#include "platform/ui.h"
#include "platform/vcl_bitmap.h"
#include "program/program_start.h"
#include "shell/picture_info_window.h"
#include "shell/services/app_paths.h"
#include "shell/services/utility_routines.h"

namespace {

// The thumbnail cache of Browse Pictures: kept between runs in the user's cache folder
// ($XDG_CACHE_HOME, else ~/.cache), readable by the user alone, as the thumbnails show the
// user's pictures. The shared temporary folder when that cannot be made.
std::string ThumbnailCacheFolder() {
    // Only an absolute XDG_CACHE_HOME counts. With "/data/c" the root is that folder; with a
    // relative "c", or with the variable unset, the root comes from HOME, so "/home/u" gives
    // "/home/u/.cache".
    const char* cache = std::getenv("XDG_CACHE_HOME");
    std::string root = cache && cache[0] == '/' ? cache : std::string();
    if (root.empty()) {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') return TempRootDir;
        root = std::string(home) + "/.cache";
    }
    const std::string folder = root + "/Kestrova/Zarvo_6_0/";
    // The error_code overloads report failure without throwing. The outcome is judged by whether
    // the folder exists afterwards, so one left by an earlier run is accepted as well as a new
    // one.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder, error)) return TempRootDir;
    // Replaces the whole mode with read, write and search for the owner (0700). It is applied on
    // every call, so a folder made earlier under a looser umask is narrowed too.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
    return folder;
}

// The "Browse Pictures" pop-up's browser: a thumbnail browser over one folder, set up as the
// pop-up's form has it. Gradient files have no picture, so their thumbs carry their names.
class TPopupPixovane : public TPopupPictureBrowser {
public:
    // The view belongs to parent; this object only refers to it. The size, filter and folder are
    // missing here because Browse sets them for each kind of file.
    explicit TPopupPixovane(QWidget* parent) : fView(new TPixovane(parent)) {
        fView->SetEnable_MoveThumbs(false);
        fView->SetBrowsingOrientation(pvo_vert);
        fView->SetBackgroundColor(clWhite);
        fView->SetMultiSelect(false);
        fView->SetThumbsFrameColor(15328436);
        fView->SetThumbsFrameSelectedColor(2631935);
        fView->SetThumbsFrameSize(4);
        fView->SetThumbsSpacing(3);
        fView->SetResampleMethod(rfNone);
        fView->SetDisplayMethod(rfFastLinear);
        fView->SetDBLocation(TempRootDir);
        fView->SetDBTableName("Zv4_brushes_textures");
        // OnPictureClicked is looked up at the moment of the click, so the opener may set it after
        // construction. The thumb is not handed on: the opener asks CurrentFile or CurrentIndex
        // instead.
        fView->OnThumbClicked = [this](TThumbEx*) {
            if (OnPictureClicked) OnPictureClicked();
        };
        fView->OnInitialized = [this](TPixovane*) {
            if (OnInitialized) OnInitialized();
        };
    }
    // The callbacks capture this object, so they are cleared before loading is stopped; an event
    // raised while it stops then finds nothing to call.
    ~TPopupPixovane() override {
        if (!fView) return;
        fView->OnThumbClicked = nullptr;
        fView->OnInitialized = nullptr;
        fView->StopLoading();
    }
    QWidget* Widget() override { return fView; }
    // BrowseFolder comes last, so the scan starts with the old thumbs gone and with the new
    // filter, size and caption setting in place. Captions are shown for kind 4 alone.
    void Browse(const std::string& folder, const std::string& filter, int thumbSize, uint8_t kind) override {
        fView->ClearThumbs(true);
        fView->SetShowCaptions(kind == 4);
        fView->SetThumbCaption_Settings(cap_ShowFileName);
        fView->SetBuffer_ThumbSize(thumbSize);
        fView->SetThumbSize(thumbSize);
        fView->SetFilter(filter);
        fView->BrowseFolder(folder);
        // A folder that is not there (no texture category yet) has nothing to scan: the
        // browser stands empty, and its opener still hears that it is ready, as after a scan.
        std::error_code error;
        // The zero timer runs only when control is back in the event loop, after Browse has
        // returned to its caller. The view is the timer's context object, so the call is dropped
        // if the view dies first, and OnInitialized is tested again because the destructor may
        // have cleared it meanwhile.
        if (!std::filesystem::is_directory(folder, error))
            QTimer::singleShot(0, fView, [view = fView.data()] {
                if (view->OnInitialized) view->OnInitialized(view);
            });
    }
    // Gives an empty string when the view is gone or has no current thumb, so callers test the
    // name and not a pointer.
    std::string CurrentFile() const override {
        const TThumbEx* thumb = fView ? fView->GetThumb(fView->CurrentIndex()) : nullptr;
        return thumb ? thumb->FileName : std::string();
    }
    int CurrentIndex() const override { return fView ? fView->CurrentIndex() : -1; }
    void GotoThumbFile(const std::string& file) override {
        if (fView) fView->GotoThumbFile(file, true);
    }

private:
    QPointer<TPixovane> fView;
};

// The Browse Pictures window's browser: several thumbs can be selected, and the thumbnails
// are kept in the cache in the shared temporary folder, so a second visit decodes nothing.
class TWindowPixovane : public TPictureBrowser {
public:
    explicit TWindowPixovane(QWidget* parent) : fView(new TPixovane(parent)) {
        fView->SetMultiSelect(true);
        fView->SetEnable_MoveThumbs(true);
        fView->SetBrowsingOrientation(pvo_vert);
        fView->SetBackgroundColor(clWhite);
        fView->SetShowCheckBoxes(false);
        fView->SetShowInfoButton(true);
        // The buffer size and the shown size are separate settings. The SetThumbSize of this class
        // changes only the shown size later on; the buffer stays at 120.
        fView->SetBuffer_ThumbSize(120);
        fView->SetThumbSize(80);
        fView->SetThumbsFrameColor(0xE9E1D8);
        fView->SetThumbsFrameSelectedColor(0x3EB5F4);
        fView->SetFontColor(0x626262);
        fView->SetThumbsFrameSize(3);
        fView->SetThumbsSpacing(3);
        fView->SetResampleMethod(rfLanczos3);
        fView->SetDisplayMethod(rfBilinear);
        // The folder and the table name are set before the database is switched on, so it starts
        // with both known.
        fView->SetDBLocation(ThumbnailCacheFolder());
        fView->SetDBTableName("Zv4_Thumbs");
        fView->SetDBActive(true);
        // The information window of the thumb, where its file can be renamed and its texts read.
        fView->OnThumbInfoClicked = [this](TThumbEx* thumb) {
            if (fView) fView->ShowThumbInfo(thumb);
        };
        fView->OnDblClick = [this](TPixovane*) {
            if (OnDoubleClick) OnDoubleClick();
        };
        // Without this policy Qt does not emit customContextMenuRequested. The signal carries a
        // point in the view's coordinates, hence the mapping to the screen position at which a
        // menu is opened.
        fView->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(fView, &QWidget::customContextMenuRequested, fView, [this](const QPoint& at) {
            if (OnContextMenu) OnContextMenu(fView->mapToGlobal(at));
        });
        // Two bases of this class have a member named OnProgress, one for file operations and one
        // for contact sheets. The qualified name picks the right one; a bare OnProgress would be
        // ambiguous.
        fView->ShellProcessor().OnProgress = [this](int32_t percent) {
            if (TPictureFileOperations::OnProgress) TPictureFileOperations::OnProgress(percent);
        };
    }
    // The file processor reached here belongs to the view, so nothing may be touched once the
    // parent has deleted the view and the QPointer is null.
    ~TWindowPixovane() override {
        if (!fView) return;
        fView->OnDblClick = nullptr;
        fView->OnThumbInfoClicked = nullptr;
        fView->ShellProcessor().OnProgress = nullptr;
        fView->StopLoading();
    }
    QWidget* Widget() override { return fView; }
    void BrowseFolder(const std::string& folder) override { fView->BrowseFolder(folder); }
    void BrowseFolderRecursive(const std::string& folder) override { fView->BrowseFolderRecursive(folder); }
    void ClearThumbs() override { fView->ClearThumbs(true); }
    void RefreshThumbs() override { fView->RefreshThumbs(); }
    void StopLoading() override { fView->StopLoading(); }
    // Full list in the view's index order, built anew on each call; it is a snapshot and does not
    // follow later changes in the view.
    std::vector<std::string> ShownFiles() const override {
        std::vector<std::string> files;
        for (int32_t i = 0; i < fView->GetThumbCount(); ++i) files.push_back(fView->GetThumb(i)->FileName);
        return files;
    }
    std::vector<std::string> SelectedFiles() const override {
        std::vector<std::string> files;
        for (int32_t i = 0; i < fView->GetSelectedCount(); ++i) files.push_back(fView->GetSelectedThumb(i)->FileName);
        return files;
    }
    void SelectAll() override { fView->SelectAll(); }
    void DeselectAll() override { fView->DeselectAll(); }
    // The editor and the view each have their own sort enumeration with equal names, so the values
    // are matched by name and the two need not agree in their numbers. A sort type added to the
    // editor needs a case here, else it is remembered in fSort but not applied to the view.
    void SetSortType(TPixovaneSortType sort) override {
        fSort = sort;
        switch (sort) {
        case TPixovaneSortType::stNameA: fView->SetSortType(stNameA); break;
        case TPixovaneSortType::stNameNaturalA: fView->SetSortType(stNameNaturalA); break;
        case TPixovaneSortType::stNameNaturalD: fView->SetSortType(stNameNaturalD); break;
        case TPixovaneSortType::stDateA: fView->SetSortType(stDateA); break;
        case TPixovaneSortType::stDateD: fView->SetSortType(stDateD); break;
        case TPixovaneSortType::stSizeA: fView->SetSortType(stSizeA); break;
        case TPixovaneSortType::stSizeD: fView->SetSortType(stSizeD); break;
        case TPixovaneSortType::stFileTypeA: fView->SetSortType(stFileTypeA); break;
        case TPixovaneSortType::stFileTypeD: fView->SetSortType(stFileTypeD); break;
        }
    }
    TPixovaneSortType SortType() const override { return fSort; }
    void SetFilter(const std::string& filter) override { fView->SetFilter(filter); }
    void SetThumbSize(int32_t size) override { fView->SetThumbSize(size); }
    int32_t ThumbSize() const override { return fView->ThumbSize(); }
    // The size option stands for two caption lines, file size and picture dimensions. When all
    // three options are off, the last line settings are left as they are and the captions are just
    // hidden.
    void SetCaptions(bool name, bool date, bool size) override {
        const TPVCaptionSettings lines = (name ? cap_ShowFileName : 0) | (date ? cap_ShowDateTime : 0) |
                                         (size ? cap_ShowFileSize | cap_ShowDimensions : 0);
        if (lines != 0) fView->SetThumbCaption_Settings(lines);
        fView->SetShowCaptions(lines != 0);
    }
    bool ShowCaptions() const override { return fView->ShowCaptions(); }
    void SetShowRotate(bool show) override { fView->SetShowRotateButtons(show); }
    bool ShowRotate() const override { return fView->ShowRotateButtons(); }
    bool AnyRotationMarked() const override { return fView->GetRotateMarkedCount() > 0; }
    // Describes the turns that are pending, so the caller can tell the user what they will cost;
    // no file is changed here.
    std::vector<TMarkedTurn> MarkedTurns() const override {
        std::vector<TMarkedTurn> turns;
        for (const TThumbEx* thumb : fView->Lists().MarkedThumbs) {
            // Mark 1 stands for no turn, so such a thumb is skipped even while it is in the marked
            // list. The index test drops thumbs that the view no longer holds.
            if (thumb->RotationMark == 1 || fView->IndexOfThumb(thumb) < 0) continue;
            TMarkedTurn turn;
            turn.FileName = thumb->FileName;
            // The mark that the file's orientation proposed, still as the program set it.
            turn.FromExif = (thumb->Orientation == 6 && thumb->RotationMark == 0) ||
                            (thumb->Orientation == 8 && thumb->RotationMark == 2);
            // Only JPEG files are opened to measure the rows and columns a turn would lose; other
            // types keep the defaults of TMarkedTurn. Mark 2 is a turn of 270 degrees, the
            // remaining mark one of 90.
            if (IsJpegFileExt(ExtractFileExt(thumb->FileName))) {
                const TJpegEdgeLoss loss =
                    JpegTurnEdgeLoss(ReadJpegFrame(thumb->FileName), thumb->RotationMark == 2 ? 270 : 90);
                turn.LostColumns = loss.Columns;
                turn.LostRows = loss.Rows;
            }
            turns.push_back(turn);
        }
        return turns;
    }
    void ShowThumb(const std::string& fileName) override { fView->GotoThumbFile(fileName, false); }

    std::vector<std::string> DeleteToRecycleBin(int32_t scope, int32_t mode) override {
        return fView->ShellProcessor().DeleteToRecycleBin(scope, mode);
    }
    std::vector<std::string> ConvertFiles(const std::string& folder, const std::string& extension, int32_t scope,
                                          int32_t mode) override {
        return fView->ShellProcessor().ConvertFiles(folder, extension, scope, mode);
    }
    std::vector<std::string> RotateMarkedFiles(int32_t scope, int32_t mode) override {
        return fView->ShellProcessor().RotateMarkedFiles(scope, mode);
    }
    // One Abort serves both jobs, file operations and page printing, because the interface does
    // not say which of them is running.
    void Abort() override {
        fView->ShellProcessor().Abort();
        fView->PrintProcessor().Abort();
    }

    // Contact sheets: pages rendered at 200 dpi, each stretched over the printed area in the
    // middle of the paper.
    void PreparePages(int32_t rows, int32_t columns, uint8_t scope, int32_t mode) override {
        fView->PrintProcessor().PreparePages(rows, columns, scope, mode);
    }
    int32_t PageCount() const override { return fView->PrintProcessor().PageCount(); }
    // The printer object renders each page as a bitmap and hands it to the lambda below, which
    // draws it on the device that BeginPrint supplied. Returns false without a message when
    // BeginPrint is unset, refuses or gives no device, or when painting cannot start on it.
    bool PrintPages(double widthInches, double heightInches) override {
        TPixovanePrintProcessor& printer = fView->PrintProcessor();
        printer.CaptionFlags = CaptionOptions;
        printer.OnProgress = [this](int32_t percent) {
            if (TContactSheetPrinter::OnProgress) TContactSheetPrinter::OnProgress(percent);
        };
        QPaintDevice* device = nullptr;
        if (!BeginPrint || !BeginPrint(device) || !device) return false;
        QPainter painter;
        if (!painter.begin(device)) return false;
        // Inches become device dots, and what is left over is shared equally between both sides.
        // At 600 dpi a width of 7.5 inches is 4500 dots; on a device 4960 dots wide the area
        // starts at (4960 - 4500) / 2 = 230.
        const double w = widthInches * device->logicalDpiX(), h = heightInches * device->logicalDpiY();
        const QRectF area((device->width() - w) / 2, (device->height() - h) / 2, w, h);
        const bool ok = printer.PrintPages(widthInches, heightInches, [&](TBitmap& page, bool last) {
            QImage image(page.Width(), page.Height(), QImage::Format_BGR888);
            // Rows are copied one at a time because QImage pads each to a multiple of four bytes:
            // a page 1501 pixels wide has 4503 bytes of colour in a row of 4504.
            for (int32_t y = 0; y < page.Height(); ++y)
                std::memcpy(image.scanLine(y), page.ScanLine(y), 3 * static_cast<size_t>(page.Width()));
            painter.drawImage(area, image);
            // A new sheet is started only between pages, as one after the last page would come out
            // blank. Devices without pages are left alone.
            if (!last)
                if (auto* paged = dynamic_cast<QPagedPaintDevice*>(device)) paged->newPage();
        });
        printer.OnProgress = nullptr;
        if (!ok)
            MessageDlg("The pictures do not fit on the page: use fewer rows or columns, or fewer captions.", mtWarning,
                       {mbOK});
        // end() stands first so that painting is finished even when the pages failed; success
        // needs both.
        return painter.end() && ok;
    }

private:
    QPointer<TPixovane> fView;
    TPixovaneSortType fSort = TPixovaneSortType::stNameA;
};

// The Browse Pictures window's folder tree: folders only, under the desktop's roots.
class TWindowShellTree : public TFolderTree {
public:
    // The node that changed is not passed on; the listener reads the new folder from Path().
    explicit TWindowShellTree(QWidget* parent) : fView(new TShellTree(parent)) {
        fView->OnChange = [this](TShellnode*) {
            if (OnChange) OnChange();
        };
    }
    ~TWindowShellTree() override {
        if (fView) fView->OnChange = nullptr;
    }
    QTreeView* View() override { return fView; }
    std::string Path() const override { return fView ? fView->Path() : std::string(); }
    void SetPath(const std::string& folder) override {
        if (fView) fView->SetPath(folder);
    }

private:
    QPointer<TShellTree> fView;
};

}  // namespace

// Must run before the editor asks for a browser, a folder tree or the information window. Running
// it again only assigns the same functions anew. Each maker returns an adapter owned by the
// caller, while the widget inside it is owned by the parent passed in.
void InstallBrowserHooks() {
    FolderTreeMaker = [](QWidget* parent) -> std::unique_ptr<TFolderTree> {
        return std::make_unique<TWindowShellTree>(parent);
    };
    FolderChooser = ChooseDirectory;
    // One information window for the editor, made on first use and kept while it is open.
    PictureInfoShower = [](QWidget* parent, int32_t index, const std::string& fileName, int32_t options) {
        // Closing the window deletes it through WA_DeleteOnClose, which sets this QPointer to
        // null, so the next request builds a new one. While it is open, later requests reuse it
        // and their parent argument has no effect.
        static QPointer<TPixovane_InfoForm> form;
        if (!form) {
            form = new TPixovane_InfoForm(parent);
            form->setAttribute(Qt::WA_DeleteOnClose);
        }
        // Only the low eight bits of options reach the form: 259 would arrive as 3.
        form->ShowPictureInfo(index, fileName, static_cast<uint8_t>(options));
        form->raise();
    };
    PictureBrowserMaker = [](QWidget* parent) -> std::unique_ptr<TPictureBrowser> {
        return std::make_unique<TWindowPixovane>(parent);
    };
    PictureFilesBrowserMaker = [](QWidget* parent) -> std::unique_ptr<TPopupPictureBrowser> {
        return std::make_unique<TPopupPixovane>(parent);
    };
}
