// A small stand-in for the thumbnail browser in the Browse Pictures window, for an editor
// started without the browser: the pictures of a folder as icons with captions, selection,
// sort and filter.
#pragma once

#include <QListWidget>
#include <string>
#include <vector>

#include "commands/window/picture_browser.h"

class QFileSystemModel;

// The folder tree of an editor started without the program's own tree.
class TFolderTreeStandIn : public TFolderTree {
public:
    explicit TFolderTreeStandIn(QWidget* parent);
    ~TFolderTreeStandIn() override;
    QTreeView* View() override { return fView; }
    std::string Path() const override;
    void SetPath(const std::string& folder) override;

private:
    QFileSystemModel* fModel;
    QTreeView* fView;
    QMetaObject::Connection fChanged;
};

class TPictureBrowserStandIn : public QListWidget, public TPictureBrowser {
    Q_OBJECT
public:
    explicit TPictureBrowserStandIn(QWidget* parent);

    QWidget* Widget() override { return this; }
    void BrowseFolder(const std::string& folder) override;
    void BrowseFolderRecursive(const std::string& folder) override;
    void ClearThumbs() override;
    void RefreshThumbs() override;
    void StopLoading() override {}
    std::vector<std::string> ShownFiles() const override;
    std::vector<std::string> SelectedFiles() const override;
    void SelectAll() override { selectAll(); }
    void DeselectAll() override { clearSelection(); }
    void SetSortType(TPixovaneSortType sort) override;
    TPixovaneSortType SortType() const override { return fSort; }
    void SetFilter(const std::string& filter) override;
    void SetThumbSize(int32_t size) override;
    int32_t ThumbSize() const override { return fThumbSize; }
    void SetCaptions(bool name, bool date, bool size) override;
    bool ShowCaptions() const override { return fName || fDate || fSize; }
    std::string CaptionOf(const std::string& file) const;
    void SetShowRotate(bool show) override { fShowRotate = show; }
    bool ShowRotate() const override { return fShowRotate; }
    // The stand-in never marks a thumb for turning.
    bool AnyRotationMarked() const override { return false; }

private:
    void Fill();
    std::vector<std::string> fFolders;
    bool fRecursive = false;
    TPixovaneSortType fSort = TPixovaneSortType::stNameA;
    std::string fFilter = "*.*";
    int32_t fThumbSize = 80;
    bool fName = true, fDate = true, fSize = false, fShowRotate = false;
};
