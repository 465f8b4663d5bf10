// The reads of a picture being opened, on threads of their own: the whole picture as
// OpenPictureFile gives it and, for a large JPEG, a first look at it decoded reduced that can
// be shown while the whole one is still being decoded. The picture named first on the
// command line is read so while the editor builds and places its window, and a picture
// handed over by a later start while it waits for its turn: the opening then takes those
// reads instead of reading the file once more.
#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

class TBitmap;

class TPictureReads {
public:
    // Starts reading fileName whole (with the camera-RAW options and the colour-profile
    // switch given) and, when boxWidth and boxHeight are above 0, a first look at it that
    // fills a box of that size (OpenReducedJpeg). Call once the file formats are registered.
    TPictureReads(const std::string& fileName, const std::string& rawOptions, bool applyIcc, int32_t boxWidth,
                  int32_t boxHeight);
    // Waits for the reads that still run.
    ~TPictureReads();
    TPictureReads(const TPictureReads&) = delete;
    TPictureReads& operator=(const TPictureReads&) = delete;

    const std::string& FileName() const { return fFileName; }
    bool AppliesIcc() const { return fApplyIcc; }

    // Waits for the first look. True with it in bitmap, and the whole picture's size and
    // resolution; the whole one may still be being read. False when there is none (none was
    // asked for, the file gives none, or its read failed).
    bool TakeFirstLook(TBitmap& bitmap, int32_t& fullWidth, int32_t& fullHeight, int32_t& dpi);
    // Waits for the whole picture and fills bitmap, dpi and transparent as OpenPictureFile
    // does, or throws its error. Once only.
    void TakeWhole(TBitmap& bitmap, int32_t& dpi, bool& transparent);

private:
    struct TWhole;
    struct TFirstLook;

    std::string fFileName;
    bool fApplyIcc = false;
    std::future<std::unique_ptr<TWhole>> fWhole;
    std::future<std::unique_ptr<TFirstLook>> fFirstLook;
};

// Starts the reads of the first of names that is a regular picture file (not a project,
// not a camera RAW file, which asks for its options first), with a first look fitted to
// the screen: for the pictures named on the command line while the window is being built,
// and for those a later start hands over while they wait for their turn. Reads already held
// are kept instead: their picture opens first. Call once the file formats are registered.
void ReadPictureAhead(const std::vector<std::string>& names);

// The reads held when fileName is the picture read ahead and neither the file nor the
// colour-profile switch has changed since; nullptr otherwise. Any call drops what was read
// ahead, so a later call gives nullptr.
std::unique_ptr<TPictureReads> TakePictureReadAhead(const std::string& fileName);

// Drops what was read ahead and not taken, once its reads have ended (when a list of files
// has opened, and before the program's libraries go down at exit).
void DropPictureReadAhead();

// The box a first look is fitted to: the part of the screen a canvas can take at most.
void FirstLookBox(int32_t& width, int32_t& height);
