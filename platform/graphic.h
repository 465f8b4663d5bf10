// The base of the graphic classes (VCL TGraphic): size, emptiness, drawing, streams, files,
// palette, a stored transparency flag, and the change and progress notifications.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/exception.h"
#include "platform/object.h"
#include "platform/replacing_file.h"
#include "platform/streams.h"
#include "platform/vcl_bitmap.h"

class TCanvas;

// A logical palette: its entries in order. A palette handle is shared; none is nullptr.
using TLogPalette = std::vector<TPaletteEntry>;
using HPALETTE = std::shared_ptr<TLogPalette>;
inline HPALETTE MakePalette(TLogPalette entries) { return std::make_shared<TLogPalette>(std::move(entries)); }

enum TProgressStage { psStarting, psRunning, psEnding };
using TProgressEvent = std::function<void(TObject* sender, TProgressStage stage, uint8_t percentDone, bool redrawNow,
                                          const TRect& rect, const std::string& message)>;

class TGraphic : public TObject {
public:
    virtual bool Empty() const = 0;
    virtual int32_t Width() const = 0;
    virtual int32_t Height() const = 0;
    virtual void SetWidth(int32_t value) = 0;
    virtual void SetHeight(int32_t value) = 0;
    virtual bool Equals(const TGraphic* other) const = 0;
    virtual void Draw(TCanvas& canvas, const TRect& rect) = 0;
    virtual void LoadFromStream(TStream& stream) = 0;
    virtual void SaveToStream(TStream& stream) = 0;
    virtual HPALETTE GetPalette() { return nullptr; }
    virtual void SetPalette(const HPALETTE&) {}

    // Reads the whole file (a regular file only) into memory first, so that the graphic's
    // many small reads cost no system calls.
    void LoadFromFile(const std::string& fileName) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(fileName, error))
            throw EInOutError("Cannot open file \"" + fileName + "\"");
        TMemoryStream memory;
        {
            TFileStream file(fileName, fmOpenRead);
            memory.CopyFrom(file, 0);
        }
        memory.SetPosition(0);
        LoadFromStream(memory);
    }
    // Writes to memory, then to a new file that replaces the old one only when complete.
    void SaveToFile(const std::string& fileName) {
        TMemoryStream memory;
        SaveToStream(memory);
        TReplacingFileStream file(fileName);
        file.WriteBuffer(memory.Memory(), memory.Size());
        file.Commit();
    }

    // Only stored.
    bool Transparent() const { return fTransparent; }
    void SetTransparent(bool value) { fTransparent = value; }
    bool Modified() const { return fModified; }

    TNotifyEvent OnChange;
    TProgressEvent OnProgress;

    virtual void Changed() {
        fModified = true;
        if (OnChange) OnChange(this);
    }

protected:
    void Progress(TObject* sender, TProgressStage stage, uint8_t percent, bool redraw, const TRect& rect,
                  const std::string& message) {
        if (OnProgress) OnProgress(sender, stage, percent, redraw, rect, message);
    }

private:
    bool fTransparent = false;
    bool fModified = false;
};
