/*
 * Keeps the picture browser's settings between runs, moves files into the user's Trash folder, and
 * words the questions put before marked pictures are turned or files are trashed. Load and Save
 * share one settings section and the same keys, so a key changed in one must change in the other.
 * The move to the Trash reports failure as false and shows nothing itself. The question builders
 * only return text, and both list file names through the same helper, which caps the list's
 * length.
 */
#include "commands/browse_pictures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDateTime>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "shell/services/settings_store.h"

const char kBrowseSection[] = "TBrowsePicturesform";

// The position in this list is the stored Sortby value and the index into kSorts in
// SortTypeOfIndex, so both must keep the same order: entry 3, "File Date <", goes with stDateD.
const char* const kSortByEntries[8] = {"File Name >", "File Name <", "File Date >", "File Date <",
                                       "File Size >", "File Size <", "File Type >", "File Type <"};
const char* const kFilterEntries[8] = {"*.*", "*.bmp", "*.jpg", "*.gif", "*.png", "*.tif", "*.psd", "[RAW FILES]"};

// An index outside 0..7 falls back to stNameA, which is not one of the eight listed choices; index
// 0 gives stNameNaturalA.
TPixovaneSortType SortTypeOfIndex(int32_t index) {
    static constexpr TPixovaneSortType kSorts[8] = {TPixovaneSortType::stNameNaturalA, TPixovaneSortType::stNameNaturalD, TPixovaneSortType::stDateA,     TPixovaneSortType::stDateD,
                                                    TPixovaneSortType::stSizeA,        TPixovaneSortType::stSizeD,        TPixovaneSortType::stFileTypeA, TPixovaneSortType::stFileTypeD};
    return index >= 0 && index < 8 ? kSorts[index] : TPixovaneSortType::stNameA;
}

std::string DefaultBrowseFolder() {
    const char* home = std::getenv("HOME");
    return home && *home ? std::string(home) + "/" : std::string("/");
}

// The current field values are handed over as defaults, and numbers are clamped after reading, so
// a hand-edited or outdated setting cannot leave the allowed ranges.
void TBrowseSettings::Load(int32_t windowWidth) {
    const char* s = kBrowseSection;
    RegReadString(s, "BrowseFolder", BrowseFolder.empty() ? DefaultBrowseFolder() : BrowseFolder, BrowseFolder);
    ThumbSize = std::clamp(RegReadInteger(s, "ThumbSize", ThumbSize), 76, 150);
    ShowRotate = RegReadInteger(s, "ShowRotate", ShowRotate) != 0;
    ShowFilenames = RegReadInteger(s, "ShowFilenames", ShowFilenames) != 0;
    ShowDates = RegReadInteger(s, "ShowDates", ShowDates) != 0;
    ShowSizes = RegReadInteger(s, "ShowSizes", ShowSizes) != 0;
    Sortby = std::clamp(RegReadInteger(s, "Sortby", Sortby), 0, 7);
    const int32_t width = RegReadInteger(s, "PanelThumbs_Width", PanelThumbsWidth);
    // The lower limit wins over the window: a stored 950 in a window of 1000 becomes 900, but in a
    // window of 200 the limit of 100 is raised to 140.
    PanelThumbsWidth = std::max(140, std::min(width, windowWidth - 100));
}

void TBrowseSettings::Save() const {
    const char* s = kBrowseSection;
    RegWriteString(s, "BrowseFolder", BrowseFolder);
    RegWriteInteger(s, "ThumbSize", ThumbSize);
    RegWriteInteger(s, "ShowRotate", ShowRotate ? 1 : 0);
    RegWriteInteger(s, "ShowFilenames", ShowFilenames ? 1 : 0);
    RegWriteInteger(s, "ShowDates", ShowDates ? 1 : 0);
    RegWriteInteger(s, "ShowSizes", ShowSizes ? 1 : 0);
    RegWriteInteger(s, "Sortby", Sortby);
    RegWriteInteger(s, "PanelThumbs_Width", PanelThumbsWidth);
}

// True only while the clipboard still holds exactly the cut files in the same order; anything else
// copied since then makes the paste not a move.
bool PasteMovesFiles(bool cutMode, const std::vector<std::string>& cutList,
                     const std::vector<std::string>& clipboard) {
    return cutMode && !cutList.empty() && cutList == clipboard;
}

// A relative XDG_DATA_HOME is ignored, as the XDG base directory rules ask, and the default below
// HOME is used.
std::string HomeTrashFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && *data == '/') return std::string(data) + "/Trash";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/") + "/.local/share/Trash";
}

// Returns true only once the file has been renamed into the Trash; folders and other non-regular
// files are refused.
bool MoveFileToTrash(const std::string& fileName) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path source = fs::absolute(fileName, ec);
    if (ec || !fs::is_regular_file(source, ec)) return false;
    const std::string trash = HomeTrashFolder();
    fs::create_directories(trash + "/files", ec);
    fs::create_directories(trash + "/info", ec);
    struct stat fileStat {}, trashStat {};
    if (::stat(source.c_str(), &fileStat) != 0 || ::stat((trash + "/files").c_str(), &trashStat) != 0) return false;
    // A rename cannot cross file systems, and a copy would leave the Trash elsewhere.
    if (fileStat.st_dev != trashStat.st_dev) return false;
    const std::string stem = source.stem().string(), extension = source.extension().string();
    std::string name = source.filename().string();
    std::string info;
    int fd = -1;
    for (int n = 1; n < 10000; ++n) {
        info = trash + "/info/" + name + ".trashinfo";
        // O_EXCL makes creating the info file the reservation of the name: if another process
        // already holds it, the open fails and the next name is tried.
        fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            // A file may lie in the Trash without its info file; the reservation is then given
            // back, since the later rename would overwrite that file.
            if (!fs::exists(trash + "/files/" + name, ec)) break;
            ::close(fd);
            ::unlink(info.c_str());
            fd = -1;
        }
        // The number is put before the extension and built from the original stem, so photo.jpg is
        // followed by photo.1.jpg, then photo.2.jpg.
        name = stem + "." + std::to_string(n) + extension;
    }
    if (fd < 0) return false;
    // The path is percent-encoded with its slashes kept, so a space becomes %20 and a line break
    // in a name cannot split the entry.
    const QByteArray text = "[Trash Info]\nPath=" + QUrl::toPercentEncoding(QString::fromStdString(source.string()), "/") +
                            "\nDeletionDate=" +
                            QDateTime::currentDateTime().toString("yyyy-MM-ddThh:mm:ss").toUtf8() + "\n";
    const bool written = ::write(fd, text.constData(), text.size()) == text.size();
    ::close(fd);
    // The info file is complete before the picture moves; if either step fails it is removed, so
    // no entry is left without its file.
    if (!written || ::rename(source.c_str(), (trash + "/files/" + name).c_str()) != 0) {
        ::unlink(info.c_str());
        return false;
    }
    return true;
}

namespace {

// The names of the files, one a line, the first ten and then how many more.
std::string NameLines(const std::vector<std::string>& files) {
    constexpr size_t kShown = 10;
    std::string text;
    // Each name brings its own leading line break, so the result can follow a heading directly;
    // twelve files give ten names and "... and 2 more".
    for (size_t i = 0; i < files.size() && i < kShown; ++i)
        text += "\n" + std::filesystem::path(files[i]).filename().string();
    if (files.size() > kShown) text += "\n... and " + std::to_string(files.size() - kShown) + " more";
    return text;
}

}  // namespace

std::string MarkedTurnsQuestion(const std::vector<TMarkedTurn>& turns) {
    std::string text = "Turn " + std::to_string(turns.size()) +
                       (turns.size() == 1 ? " marked file and save it over the original?"
                                          : " marked files and save them over the originals?");
    std::vector<std::string> fromExif, cut;
    for (const TMarkedTurn& t : turns) {
        if (t.FromExif) fromExif.push_back(t.FileName);
        // The loss is appended to the full path; NameLines later strips only the folders, so the
        // note stays behind the name.
        if (t.LostColumns > 0 || t.LostRows > 0)
            cut.push_back(t.FileName + " (" +
                          (t.LostColumns > 0 ? std::to_string(t.LostColumns) + " columns"
                                             : std::to_string(t.LostRows) + " rows") +
                          ")");
    }
    if (!fromExif.empty())
        text += "\n\nMarked from their EXIF orientation, not by you (" + std::to_string(fromExif.size()) + "):" +
                NameLines(fromExif);
    if (!cut.empty())
        text += "\n\nA JPEG turned without loss keeps whole blocks only: these lose the pixels past their last "
                "block at one edge (" +
                std::to_string(cut.size()) + "):" + NameLines(cut);
    return text;
}

std::string TrashQuestion(const std::vector<std::string>& files) {
    return "Send " + std::to_string(files.size()) + " files to the Trash?\n" + NameLines(files);
}
