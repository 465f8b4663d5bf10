// The five floating tool windows: top-level tool windows that remember where they stood
// and, while anchored, stay inside the strip at the main window's right. A window whose
// part has not installed its creator yet opens as an empty stand-in with its caption.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>

enum class TFloatingWindowKind { Tools, Layers, Histogram, Gradients, Texture };
enum class TShowWindow { Hide, Show };
enum class TRestorePosition { Keep, Restore };

// The window's class name (its settings section) and caption.
const char* FloatingWindowClassName(TFloatingWindowKind kind);
const char* FloatingWindowCaption(TFloatingWindowKind kind);

class TFloatingWindow : public QWidget {
    Q_OBJECT
public:
    TFloatingWindow(TFloatingWindowKind kind, QWidget* owner);
    TFloatingWindowKind Kind() const { return fKind; }
    std::string ClassName() const { return FloatingWindowClassName(fKind); }
    // The main window's callbacks: told when the window is hidden, whether by its close
    // button, its View item or its key (with its section), and when it is shown, and asked
    // where a dragged window may stand.
    std::function<void(QWidget* form, const std::string& section)> OnWindowClose;
    std::function<void(QWidget* form)> OnWindowShow;
    std::function<void(QWidget* form, int32_t& left, int32_t& top)> OnWindowMoving;

protected:
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    TFloatingWindowKind fKind;
    bool fClamping = false;
};

using TFloatingWindowCreator = std::function<TFloatingWindow*(QWidget* owner)>;
void SetFloatingWindowCreator(TFloatingWindowKind kind, TFloatingWindowCreator creator);
