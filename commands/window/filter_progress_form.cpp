/*
 * A frameless strip that stays on top and holds one progress bar, placed over the middle of the
 * window it is given. The running work reports through SetProgress; closing calls OnClosed and
 * then deletes the object.
 */
#include "commands/window/filter_progress_form.h"

#include <QCloseEvent>
#include <QProgressBar>
#include <QVBoxLayout>

TFilterProgressForm::TFilterProgressForm(QWidget* centreOn)
    : QWidget(centreOn, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName("FilterProgressForm");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Plugin Progress:");
    setFixedSize(295, 22);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    layout->addWidget(ProgressBar1);
    if (centreOn) {
        const QRect frame = centreOn->frameGeometry();
        // The fixed size is already in force here, so the offsets are 147 and 11 pixels.
        move(frame.center() - QPoint(width() / 2, height() / 2));
    }
}

void TFilterProgressForm::SetProgress(int32_t done, int32_t total) {
    // A total of 0 makes the range 0 to 0, which Qt draws as a busy indicator.
    ProgressBar1->setRange(0, total);
    ProgressBar1->setValue(done);
    ProgressBar1->repaint();
}

void TFilterProgressForm::closeEvent(QCloseEvent* event) {
    if (OnClosed) OnClosed();
    QWidget::closeEvent(event);
}
