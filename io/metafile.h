// Windows metafiles: WMF files with the placeable header, played through libwmf, and EMF
// files, played by our own player of their drawing records onto a QImage.
//
// Both are checked before anything is played: every record must lie inside the file, and a
// record whose size runs past the end ends playback there. Records the players do not know
// are skipped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class QImage;

class TIEMetafile {
public:
    // Reads the file; false (and an empty metafile) when it cannot be read or is neither a
    // WMF nor an EMF file.
    [[nodiscard]] bool LoadFromFile(const std::string& fileName);
    [[nodiscard]] bool LoadFromBytes(std::vector<uint8_t> bytes);
    bool Empty() const { return fBytes.empty(); }
    bool Enhanced() const { return fEnhanced; }
    // The picture's own size in pixels, at 96 pixels per inch.
    int32_t Width() const { return fWidth; }
    int32_t Height() const { return fHeight; }
    // Plays the records onto image (RGB32, already filled with the background), the picture
    // stretched to the image's size.
    void Play(QImage& image) const;

private:
    std::vector<uint8_t> fBytes;
    bool fEnhanced = false;
    int32_t fWidth = 0, fHeight = 0;
};

// The player of EMF records by itself, for the fuzz target: plays bytes (a whole EMF file)
// onto image. False when the header is no EMF header.
bool PlayEnhancedMetafile(const uint8_t* data, size_t size, QImage& image);
// Our checks of a WMF file before libwmf sees it: true when the placeable header and every
// record are sound. Plays nothing.
bool CheckWindowsMetafile(const uint8_t* data, size_t size);
