// What the Browse Pictures window asks of the thumbnail browser, and a small stand-in that
// serves it until the real browser takes its place: the pictures of a folder as thumbnails
// with captions, selection, sort and filter, and the shell and print processors' calls.
#pragma once

#include <QListWidget>
#include <string>
#include <vector>

#include "commands/browse_pictures.h"
#include "commands/print_options.h"

// The shell processor's work on the selected files. Each call returns the files it could
// not handle.
class TPixovaneShellProcessor {
public:
    virtual ~TPixovaneShellProcessor() = default;
    virtual std::vector<std::string> DeleteToRecycleBin(const std::vector<std::string>& files) = 0;
    virtual std::vector<std::string> ConvertFiles(const std::vector<std::string>& files, const std::string& extension,
                                                  const std::string& folder) = 0;
    virtual void Abort() = 0;
    std::function<void(int32_t percent)> OnProgress;
};

class TPictureBrowserStandIn : public QListWidget, public TPixovanePrintProcessor, public TPixovaneShellProcessor {
    Q_OBJECT
public:
    explicit TPictureBrowserStandIn(QWidget* parent);

    void BrowseFolder(const std::string& folder);
    void BrowseFolderRecursive(const std::string& folder);
    void ClearThumbs();
    void RefreshThumbs();
    void StopLoading() {}
    std::vector<std::string> SelectedFiles() const;
    void SetSortType(TPixovaneSortType sort);
    TPixovaneSortType SortType() const { return fSort; }
    void SetFilter(const std::string& filter);
    void SetThumbSize(int32_t size);
    int32_t ThumbSize() const { return fThumbSize; }
    void SetCaptions(bool name, bool date, bool size);
    bool ShowCaptions() const { return fName || fDate || fSize; }
    std::string CaptionOf(const std::string& file) const;
    void SetShowRotate(bool show) { fShowRotate = show; }
    bool ShowRotate() const { return fShowRotate; }
    // The stand-in never marks a thumb for turning.
    bool AnyRotationMarked() const { return false; }

    // The print processor.
    void PreparePages(int32_t rows, int32_t columns, uint8_t scope, int32_t mode) override;
    int32_t PageCount() const override { return fPageCount; }
    bool PrintPages(double widthInches, double heightInches) override;
    void Abort() override { fAborted = true; }
    // The printer the pages go to; the printer setup is asked before each print.
    std::function<bool(QPaintDevice*& device)> BeginPrint;

    // The shell processor.
    std::vector<std::string> DeleteToRecycleBin(const std::vector<std::string>& files) override;
    std::vector<std::string> ConvertFiles(const std::vector<std::string>& files, const std::string& extension,
                                          const std::string& folder) override;

private:
    void Fill();
    std::vector<std::string> fFolders;
    bool fRecursive = false;
    TPixovaneSortType fSort = stNameA;
    std::string fFilter = "*.*";
    int32_t fThumbSize = 80;
    bool fName = true, fDate = true, fSize = false, fShowRotate = false;
    std::vector<std::string> fPageFiles;
    int32_t fRows = 1, fColumns = 1, fPageCount = 0;
    bool fAborted = false;
};
