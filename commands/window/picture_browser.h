// What the Browse Pictures window asks of the thumbnail browser it shows, and the print and
// shell work on the browser's files. The program installs the real browser at start-up
// (PictureBrowserMaker); an editor started without it keeps File > "Browse Pictures.."
// disabled.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/browse_pictures.h"
#include "commands/print_options.h"

class QPaintDevice;
class QTreeView;

// The browser's file operations on the pictures of a scope (0 shown, 1 selected, 2 checked,
// 3 marked for a turn) and mode (0 the selected of them, 1 the checked, 2 all). Each call
// returns the files it could not handle.
class TPictureFileOperations {
public:
    virtual ~TPictureFileOperations() = default;
    virtual std::vector<std::string> DeleteToRecycleBin(int32_t scope, int32_t mode) = 0;
    virtual std::vector<std::string> ConvertFiles(const std::string& folder, const std::string& extension,
                                                  int32_t scope, int32_t mode) = 0;
    virtual std::vector<std::string> RotateMarkedFiles(int32_t scope, int32_t mode) = 0;
    virtual void Abort() = 0;
    std::function<void(int32_t percent)> OnProgress;
};

class TPictureBrowser : public TContactSheetPrinter, public TPictureFileOperations {
public:
    virtual QWidget* Widget() = 0;
    virtual void BrowseFolder(const std::string& folder) = 0;
    virtual void BrowseFolderRecursive(const std::string& folder) = 0;
    virtual void ClearThumbs() = 0;
    virtual void RefreshThumbs() = 0;
    virtual void StopLoading() = 0;
    // The files shown, in their order, and the selected ones.
    virtual std::vector<std::string> ShownFiles() const = 0;
    virtual std::vector<std::string> SelectedFiles() const = 0;
    virtual void SelectAll() = 0;
    virtual void DeselectAll() = 0;
    virtual void SetSortType(TPixovaneSortType sort) = 0;
    virtual TPixovaneSortType SortType() const = 0;
    virtual void SetFilter(const std::string& filter) = 0;
    virtual void SetThumbSize(int32_t size) = 0;
    virtual int32_t ThumbSize() const = 0;
    virtual void SetCaptions(bool name, bool date, bool size) = 0;
    virtual bool ShowCaptions() const = 0;
    virtual void SetShowRotate(bool show) = 0;
    virtual bool ShowRotate() const = 0;
    virtual bool AnyRotationMarked() const = 0;
    // The marked files in view, as "Rotate Marked Files" would turn them.
    virtual std::vector<TMarkedTurn> MarkedTurns() const = 0;
    // Brings the thumb of the file into view, the selection unchanged.
    virtual void ShowThumb(const std::string& fileName) = 0;
    // A double click on a thumb, and the context menu asked for at a screen point.
    std::function<void()> OnDoubleClick;
    std::function<void(QPoint screenPoint)> OnContextMenu;

    // Stops the printing and the file operation under way.
    void Abort() override = 0;
    // The printer the contact sheets go to; the printer setup is asked before each print.
    std::function<bool(QPaintDevice*& device)> BeginPrint;
};

using TPictureBrowserMaker = std::function<std::unique_ptr<TPictureBrowser>(QWidget* parent)>;
extern TPictureBrowserMaker PictureBrowserMaker;

// The folder tree the window shows, installed by the program at start-up (FolderTreeMaker).
class TFolderTree {
public:
    virtual ~TFolderTree() = default;
    virtual QTreeView* View() = 0;
    // The selected folder, without a trailing '/'; empty when none is selected.
    virtual std::string Path() const = 0;
    // Selects folder, or the nearest existing folder above it, expanding the way to it.
    virtual void SetPath(const std::string& folder) = 0;
    // The selection moved to another folder.
    std::function<void()> OnChange;
};

using TFolderTreeMaker = std::function<std::unique_ptr<TFolderTree>(QWidget* parent)>;
extern TFolderTreeMaker FolderTreeMaker;
