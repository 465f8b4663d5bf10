// The progress notice of the long corrections: the engine's progress texts shown in the
// small notice, centred on the screen, repainted after each text.
#pragma once

#include "effects/bitmap_editor.h"

class QWidget;

class TNoticeProgress : public TbeProgressSink {
public:
    // owner: the window the notice belongs to (it is created over it when missing).
    explicit TNoticeProgress(QWidget* owner) : fOwner(owner) {}
    void SetText(const std::string& Text) override;
    void Show(int32_t Width) override;
    void Close() override;

private:
    QWidget* fOwner;
};
