// The small borderless bar shown while a filter plug-in runs, above the main window.
#pragma once

#include <QWidget>
#include <functional>

class QProgressBar;

class TFilterProgressForm : public QWidget {
    Q_OBJECT
public:
    // Centred on centreOn (the main window); it goes when closed.
    explicit TFilterProgressForm(QWidget* centreOn);

    QProgressBar* ProgressBar1;

    // Maximum Total, position Done; the bar is painted at once, since the plug-in holds
    // the event loop.
    void SetProgress(int32_t done, int32_t total);
    // Told when the window closes (it is released then).
    std::function<void()> OnClosed;

protected:
    void closeEvent(QCloseEvent* event) override;
};
