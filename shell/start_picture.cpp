#include "shell/start_picture.h"

#include <sys/stat.h>

#include <QGuiApplication>
#include <QScreen>

#include <exception>

#include "io/editor/picture_loader.h"
#include "io/icc.h"
#include "platform/vcl_bitmap.h"
#include "shell/services/utility_routines.h"

struct TPictureReads::TWhole {
    TBitmap Bitmap;
    int32_t Dpi = 0;
    bool Transparent = false;
};

struct TPictureReads::TFirstLook {
    TBitmap Bitmap;
    int32_t Width = 0, Height = 0, Dpi = 0;
};

TPictureReads::TPictureReads(const std::string& fileName, const std::string& rawOptions, bool applyIcc,
                             int32_t boxWidth, int32_t boxHeight)
    : fFileName(fileName), fApplyIcc(applyIcc) {
    fWhole = std::async(std::launch::async, [this, rawOptions] {
        auto whole = std::make_unique<TWhole>();
        whole->Bitmap.SetPixelFormat(pf24bit);
        OpenPictureFile(whole->Bitmap, 0, fFileName, whole->Dpi, rawOptions, fApplyIcc ? 1 : 0, &whole->Transparent);
        return whole;
    });
    if (boxWidth <= 0 || boxHeight <= 0 || !rawOptions.empty()) return;
    fFirstLook = std::async(std::launch::async, [this, boxWidth, boxHeight] {
        auto look = std::make_unique<TFirstLook>();
        if (!OpenReducedJpeg(look->Bitmap, fFileName, boxWidth, boxHeight, look->Width, look->Height, look->Dpi,
                             fApplyIcc ? 1 : 0))
            look.reset();
        return look;
    });
}

TPictureReads::~TPictureReads() {
    // A future of std::async waits for its read when it goes; the first look may still run
    // when the whole picture came first. Their errors end with them.
    if (fFirstLook.valid()) fFirstLook.wait();
    if (fWhole.valid()) fWhole.wait();
}

bool TPictureReads::TakeFirstLook(TBitmap& bitmap, int32_t& fullWidth, int32_t& fullHeight, int32_t& dpi) {
    if (!fFirstLook.valid()) return false;
    // Waited for even when the whole picture is in already: drawn from the first look, the
    // picture is on the screen before it is composed and reduced to the view.
    std::unique_ptr<TFirstLook> look;
    try {
        look = fFirstLook.get();
    } catch (const std::exception&) {
        // The whole read meets the same trouble and reports it.
        return false;
    }
    if (!look) return false;
    bitmap.Swap(look->Bitmap);
    fullWidth = look->Width;
    fullHeight = look->Height;
    dpi = look->Dpi;
    return true;
}

void TPictureReads::TakeWhole(TBitmap& bitmap, int32_t& dpi, bool& transparent) {
    std::unique_ptr<TWhole> whole = fWhole.get();  // throws the read's error
    bitmap.Swap(whole->Bitmap);
    dpi = whole->Dpi;
    transparent = whole->Transparent;
}

void FirstLookBox(int32_t& width, int32_t& height) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    // The window's bars and panels take a fifth of each side at the least.
    width = area.width() * 4 / 5;
    height = area.height() * 4 / 5;
}

namespace {

struct TFileState {
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = -1;
    int64_t ModifiedNs = 0;
    bool operator==(const TFileState&) const = default;
};

bool StateOf(const std::string& file, TFileState& state) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    state = {st.st_dev, st.st_ino, st.st_size, int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec};
    return true;
}

struct TReadAhead {
    TFileState State;
    std::unique_ptr<TPictureReads> Reads;
};

std::unique_ptr<TReadAhead> ReadAhead;

}  // namespace

void ReadPictureAhead(const std::vector<std::string>& names) {
    if (ReadAhead) return;
    for (const std::string& name : names) {
        if (name.empty()) continue;
        TFileState state;
        const std::string ext = ExtractFileExt(name);
        // Only the first name the start opens: a later one would wait behind it anyway.
        if (!StateOf(name, state) || CompareText(ext, ".zvp") == 0 || IsRawExt(ext)) return;
        int32_t boxWidth = 0, boxHeight = 0;
        FirstLookBox(boxWidth, boxHeight);
        auto ahead = std::make_unique<TReadAhead>();
        ahead->State = state;
        // The switch as the open would see it; an open that sees another one reads again.
        ahead->Reads = std::make_unique<TPictureReads>(name, "", ApplyICCOnLoad, boxWidth, boxHeight);
        ReadAhead = std::move(ahead);
        return;
    }
}

std::unique_ptr<TPictureReads> TakePictureReadAhead(const std::string& fileName) {
    if (!ReadAhead) return nullptr;
    const std::unique_ptr<TReadAhead> ahead = std::move(ReadAhead);
    TFileState now;
    if (fileName != ahead->Reads->FileName() || !StateOf(fileName, now) || !(now == ahead->State) ||
        ahead->Reads->AppliesIcc() != ApplyICCOnLoad)
        return nullptr;  // the reads (still running or not) end with ahead
    return std::move(ahead->Reads);
}

void DropPictureReadAhead() { ReadAhead.reset(); }
