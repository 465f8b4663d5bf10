// The base of the graphic classes (VCL TGraphic): size, emptiness, drawing, streams, files,
// palette, a stored transparency flag, and the change and progress notifications.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/object.h"
#include "platform/streams.h"
#include "platform/vcl_bitmap.h"

// Declared only by name: Draw takes a reference, so this header does not need the full type.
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
    // A graphic without a palette keeps these two defaults: it reports nullptr and ignores a
    // palette it is given.
    virtual HPALETTE GetPalette() { return nullptr; }
    virtual void SetPalette(const HPALETTE&) {}

    // Works for every derived format, because the reading itself is left to the virtual
    // LoadFromStream. The stream is a local object, so it is destroyed on return and also when
    // LoadFromStream throws.
    void LoadFromFile(const std::string& fileName) {
        TFileStream stream(fileName, fmOpenRead);
        LoadFromStream(stream);
    }
    void SaveToFile(const std::string& fileName) {
        TFileStream stream(fileName, fmCreate);
        SaveToStream(stream);
    }

    // Only stored.
    bool Transparent() const { return fTransparent; }
    void SetTransparent(bool value) { fTransparent = value; }
    bool Modified() const { return fModified; }

    TNotifyEvent OnChange;
    TProgressEvent OnProgress;

    // The flag is set before the handler runs, so OnChange already sees Modified() as true.
    // Nothing in this class clears the flag or calls Changed; SetTransparent, for one, does not.
    virtual void Changed() {
        fModified = true;
        if (OnChange) OnChange(this);
    }

protected:
    // Passes its arguments on unaltered and does nothing without a handler. The sender is a
    // parameter, so a caller may report for an object other than this one.
    void Progress(TObject* sender, TProgressStage stage, uint8_t percent, bool redraw, const TRect& rect,
                  const std::string& message) {
        if (OnProgress) OnProgress(sender, stage, percent, redraw, rect, message);
    }

private:
    bool fTransparent = false;
    // Private, so derived classes can set it only through Changed.
    bool fModified = false;
};
