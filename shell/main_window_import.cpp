// Pictures from outside become new projects: files chosen in the open dialog, pictures from
// the Browse Pictures window, files and bitmaps dropped on the editor, the clipboard, a
// screenshot of the desktop and a scanner; and the information window of the current file.
// Every path obtains its picture first and parks the current project only once the picture
// is there, so a failure leaves the editor with the project it had.
#include <QAction>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "effects/mypix.h"
#include "effects/pixel_access.h"
#include "io/acquire/scan_acquire.h"
#include "io/editor/picture_loader.h"
#include "io/imvora_io.h"
#include "platform/arith.h"
#include "platform/debug_log.h"
#include "platform/ui.h"
#include "shell/editor_state.h"
#include "shell/main_window.h"
#include "editing/window/editing_area.h"
#include "shell/import_area.h"
#include "shell/output_area.h"
#include "shell/projects_area.h"
#include "shell/picture_info_window.h"
#include "shell/projects.h"
#include "shell/services/app_paths.h"
#include "shell/services/utility_routines.h"
#include "shell/value_queries.h"
#include "shell/services/value_queries.h"

namespace {

// The fixed name of pictures that come from no file.
constexpr char kNewImageName[] = "newimage";
constexpr char kDroppedBitmapName[] = "ImportedBMP.bmp";
// The scanner's resolution query.
constexpr double kScanDpiMin = 90, kScanDpiMax = 600, kScanDpiStep = 5;

std::string FolderOf(const std::string& fileName) { return std::filesystem::path(fileName).parent_path().string(); }

// The open dialog keeps its folder and filter between uses, as a component of the window does.
TFileDialog& OpenImvoraDialog1() {
    static TFileDialog dialog = [] {
        TFileDialog d;
        d.Title = "Open Picture from File";
        d.AllowMultiSelect = true;
        return d;
    }();
    // The readable formats are known once the ini file is open.
    dialog.Filter = "All pictures|" + (OpenPictureFilter.empty() ? std::string("*") : OpenPictureFilter) +
                    "|All files|*";
    return dialog;
}

// A clipboard or dropped picture as a 24-bit bitmap; empty when the image is.
void BitmapFromImage(const QImage& image, TBitmap& bitmap) {
    bitmap.SetPixelFormat(pf24bit);
    if (image.isNull() || image.width() < 1 || image.height() < 1) {
        bitmap.SetSize(0, 0);
        return;
    }
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    bitmap.SetSize(rgb.width(), rgb.height());
    for (int32_t y = 0; y < rgb.height(); ++y) {
        const uint8_t* in = rgb.constScanLine(y);
        uint8_t* out = bitmap.ScanLine(y);
        for (int32_t x = 0; x < rgb.width(); ++x) std::memcpy(out + 3 * x, in + 4 * x, 3);
    }
}

bool ClipboardHasPicture() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    return data != nullptr && data->hasImage();
}

// Runs the event loop for a while, so that the window can really get out of the way.
void WaitWithEvents(int32_t ms) {
    if (ms <= 0) return;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

void TImportArea::InitImportControls() {
    OpenFile1 = Hub().NewMenuAction("Open Picture from File..", "OpenFile1", QKeySequence(Qt::CTRL | Qt::Key_O));
    NewfromClipboard1 =
        Hub().NewMenuAction("New from Clipboard", "NewfromClipboard1", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_W));
    NewfromScreenshot1 = Hub().NewMenuAction("New from Desktop Screenshot", "NewfromScreenshot1",
                                             QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_D));
    AcquirefromScanner1 = Hub().NewMenuAction("Acquire from Scanner..", "AcquirefromScanner1", {});
    FileInformation1 = Hub().NewMenuAction("File Information", "FileInformation1", QKeySequence(Qt::CTRL | Qt::Key_I));

    // Opening first, the imports after the project's opening, the file's information with the
    // commands on the open picture.
    Hub().File1->insertAction(ProjectsArea().OpenZarvoProject1, OpenFile1);
    for (QAction* a : {NewfromClipboard1, NewfromScreenshot1, AcquirefromScanner1})
        Hub().File1->insertAction(OutputArea().Salvasufile1, a);
    Hub().File1->insertSeparator(OutputArea().Salvasufile1);
    Hub().File1->insertAction(ProjectsArea().CloseFile1, FileInformation1);
    const QList<QAction*> buttons = Hub().ToolBar_MenuFile->actions();
    Hub().ToolBar_MenuFile->insertAction(buttons.isEmpty() ? nullptr : buttons.front(), OpenFile1);

    Hub().ConnectHandler(OpenFile1, &TImportArea::OpenFile1Click);
    Hub().ConnectHandler(NewfromClipboard1, &TImportArea::NewfromClipboard1Click);
    Hub().ConnectHandler(NewfromScreenshot1, &TImportArea::NewfromScreenshot1Click);
    Hub().ConnectHandler(AcquirefromScanner1, &TImportArea::AcquirefromScanner1Click);
    Hub().ConnectHandler(FileInformation1, &TImportArea::FileInformation1Click);
    QObject::connect(Hub().File1, &QMenu::aboutToShow, Hub().Form(),
                     std::bind_front(&TImportArea::File1Click, &ImportArea()));

    // "New from Clipboard" follows the clipboard, so that its short cut works exactly when
    // there is a picture to take; "File Information" needs an open picture.
    NewfromClipboard1->setEnabled(ClipboardHasPicture());
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        QObject::connect(clipboard, &QClipboard::dataChanged, Hub().Form(),
                         [this] { NewfromClipboard1->setEnabled(ClipboardHasPicture()); });
    FileInformation1->setEnabled(ProjectsArea().SaveZarvoProject1->isEnabled());
    QObject::connect(ProjectsArea().SaveZarvoProject1, &QAction::changed, Hub().Form(),
                     [this] { FileInformation1->setEnabled(ProjectsArea().SaveZarvoProject1->isEnabled()); });
}

void TImportArea::File1Click() {
    EditingArea().ApplyPendingLayerResize();
    NewfromClipboard1->setEnabled(ClipboardHasPicture());
}

bool TImportArea::ImportPicture(TBitmap& bitmap, const std::string& fileName, std::optional<int32_t> dpi) {
    if (bitmap.Width() <= 0 || bitmap.Height() <= 0) return false;
    ConvertPixelFormat(bitmap, pf24bit);
    if (!ProjectsArea().LeaveCurrentProject()) return false;
    CurrentFileName = fileName;
    SourceFileName = fileName;
    // The resolution is the new project's before it is made, so that its caption shows it.
    if (dpi) PictureDpiX = PictureDpiY = *dpi;
    return ProjectsArea().ShowNewProject(fileName, [&] { ProjectsArea().NewProjectFromBitmap(std::move(bitmap)); });
}

void TImportArea::OpenFileBtnClick() { OpenFile1Click(); }

void TImportArea::OpenFile1Click() {
    TFileDialog& dialog = OpenImvoraDialog1();
    if (!Hub().Settings.LastFilesFolder.empty()) dialog.InitialDir = Hub().Settings.LastFilesFolder;
    if (!UserInterface().OpenFileDialog(dialog)) return;
    const std::vector<std::string> files =
        dialog.Files.empty() ? std::vector<std::string>{dialog.FileName} : dialog.Files;
    // In the dialog's order, so the last one is current. A file that cannot be read is
    // reported and ends the opening; the pictures opened before it stay open.
    for (const std::string& file : files)
        if (!ProjectsArea().OpenFileAsProject(file)) return;
    if (!files.empty()) Hub().Settings.LastFilesFolder = FolderOf(files.front());
}

void TImportArea::OpenBrowsedPictures(const std::vector<TBrowsedPicture>& selected) {
    for (const TBrowsedPicture& thumb : selected) {
        TBitmap bitmap;
        bitmap.SetPixelFormat(pf24bit);
        int32_t dpi = 0;
        bool transparent = false;
        try {
            std::string options;
            AskRawImportOptions(thumb.FileName, options);
            OpenPictureFile(bitmap, 0, thumb.FileName, dpi, options, -1, &transparent);
        } catch (const std::exception& error) {
            // One message per picture that cannot be read; the others still open.
            MessageDlg("Couldnt open file: " + thumb.FileName + "\n" + error.what(), mtError, {mbOK});
            continue;
        }
        // The person decides, as for File > Open, before transparency is dropped.
        if (transparent && MessageDlg(TransparencyDroppedQuestion(thumb.FileName), mtConfirmation, {mbYes, mbNo}) != mrYes)
            continue;
        ConvertPixelFormat(bitmap, pf24bit);
        // The thumb's mark says how the user turned it in the browser.
        if (thumb.RotationMark == 0 || thumb.RotationMark == 2) {
            const double angle = thumb.RotationMark == 0 ? -M_PI / 2 : M_PI / 2;
            PixEngine->Rotate(bitmap, true, angle, bitmap.Width() / 2, bitmap.Height() / 2);
        }
        if (!ImportPicture(bitmap, GetLongPath(thumb.FileName), dpi)) return;
    }
}

void TImportArea::DropFileTarget1Drop(const std::vector<std::string>& files) {
    for (const std::string& file : files) {
        TBitmap bitmap;
        bitmap.SetPixelFormat(pf24bit);
        int32_t dpi = 0;
        bool transparent = false;
        try {
            std::string options;
            AskRawImportOptions(file, options);
            OpenPictureFile(bitmap, 0, file, dpi, options, -1, &transparent);
        } catch (const std::exception& error) {
            WriteDebugLog("Dropped file not opened: " + file + ": " + error.what());
            MessageDlg("Error Opening File", mtInformation, {mbOK});
            continue;
        }
        if (transparent && MessageDlg(TransparencyDroppedQuestion(file), mtConfirmation, {mbYes, mbNo}) != mrYes)
            continue;
        ImportPicture(bitmap, GetLongPath(file), dpi);
    }
}

void TImportArea::DropBMPTarget1Drop(const TBitmap& dropped) {
    if (dropped.Width() <= 0 || dropped.Height() <= 0) return;
    TBitmap bitmap;
    bitmap.Assign(dropped);
    ImportPicture(bitmap, kDroppedBitmapName, std::nullopt);
}

void TFormMain_Zarvo::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* data = event->mimeData();
    if (!data || !(data->hasUrls() || data->hasImage())) return;
    if (event->possibleActions() & (Qt::CopyAction | Qt::LinkAction)) event->acceptProposedAction();
}

void TFormMain_Zarvo::dropEvent(QDropEvent* event) {
    const QMimeData* data = event->mimeData();
    if (!data || !MainWindowReady) return;
    std::vector<std::string> files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
    event->acceptProposedAction();
    if (!files.empty()) {
        ImportArea().DropFileTarget1Drop(files);
    } else if (data->hasImage()) {
        TBitmap bitmap;
        BitmapFromImage(qvariant_cast<QImage>(data->imageData()), bitmap);
        ImportArea().DropBMPTarget1Drop(bitmap);
    }
}

void TImportArea::NewfromClipboard1Click() {
    // The picture is taken before anything is parked: an empty clipboard changes nothing.
    const QClipboard* clipboard = QGuiApplication::clipboard();
    TBitmap bitmap;
    BitmapFromImage(clipboard ? clipboard->image() : QImage(), bitmap);
    ImportPicture(bitmap, kNewImageName, std::nullopt);
}

void TImportArea::NewfromScreenshot1Click() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QSize size = screen->size();
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf24bit);
    const Qt::WindowStates before = Hub().Form()->windowState();
    Hub().Form()->setWindowState((before & ~Qt::WindowActive) | Qt::WindowMinimized);
    WaitWithEvents(ScreenshotDelayMs);
    CaptureScreenArea(0, 0, size.width(), size.height(), bitmap);
    Hub().Form()->setWindowState(before & ~Qt::WindowMinimized);
    if (bitmap.Width() <= 0 || bitmap.Height() <= 0) {
        MessageDlg("Couldnt capture the screen", mtInformation, {mbOK});
        return;
    }
    ImportPicture(bitmap, kNewImageName, std::nullopt);
}

void TImportArea::AcquirefromScanner1Click() {
    auto* scanner = dynamic_cast<TScannerAcquire*>(AcquireSource());
    // The scanner library is let go of however the command ends.
    struct TRelease {
        TScannerAcquire* Scanner;
        ~TRelease() {
            if (Scanner) Scanner->TWainParams.FreeResources();
        }
    } release{scanner};
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf24bit);
    TImvoraIO ImvoraIOScan;
    ImvoraIOScan.SetAttachedBitmap(&bitmap);
    // No source chosen: nothing to scan with.
    if (!ImvoraIOScan.SelectAcquireSource(0)) return;
    TInputQueryOptions& query = QueryOptions;
    query = TInputQueryOptions{};
    query.Caption = "Choose Resolution of Scanner:";
    query.MinValue = kScanDpiMin;
    query.MaxValue = kScanDpiMax;
    query.Increment = kScanDpiStep;
    query.Value = std::min(kScanDpiMax, std::max(kScanDpiMin, static_cast<double>(PictureDpiX)));
    if (!InputValueQuery(query)) return;
    if (scanner) {
        scanner->TWainParams.GetXResolution().SetCurrentValue(query.Value);
        scanner->TWainParams.GetYResolution().SetCurrentValue(query.Value);
        scanner->TWainParams.UpdateCapabilities();
    }
    const bool acquired = ImvoraIOScan.Acquire(0);
    ImvoraIOScan.SetAttachedBitmap(nullptr);
    if (!acquired || bitmap.Width() <= 0 || bitmap.Height() <= 0) {
        // The scanner's reason, where it gave one, under the message.
        std::string message = "Scanning Aborted";
        if (scanner && !scanner->TWainParams.LastErrorText.empty()) message += "\n\n" + scanner->TWainParams.LastErrorText;
        MessageDlg(message, mtInformation, {mbOK});
        return;
    }
    ImportPicture(bitmap, kNewImageName, Round(query.Value));
}

void TImportArea::FileInformation1Click() {
    try {
        std::error_code ec;
        if (!CurrentFileName.empty() && std::filesystem::is_regular_file(CurrentFileName, ec)) {
            if (PictureInfoShower) {
                PictureInfoShower(FormMain_Zarvo, -1, CurrentFileName, 2);
            } else {
                auto* form = new TPictureInfoWindow(FormMain_Zarvo);
                form->ShowPictureInfo(-1, CurrentFileName, 2);
            }
        } else {
            MessageDlg("No Original File found on disk", mtInformation, {mbOK});
        }
    } catch (const std::exception& error) {
        WriteDebugLog(std::string("File information not shown: ") + error.what());
    }
}
