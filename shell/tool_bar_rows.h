// Keeps the main window's top tool bars inside the window. Qt folds the buttons of a line
// that is too long behind the bar's "»" pop-up, where nobody finds them: instead, a bar
// that no longer fits on its line starts a line of its own, and goes back up when the
// window is wide enough again. Lines the user made by dragging a bar stay as they are.
#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>

class QMainWindow;
class QToolBar;

class TToolBarRows : public QObject {
public:
    // Watches the window's size and bars; owned by the window.
    explicit TToolBarRows(QMainWindow& window);

    // Long captions of the bar's buttons are drawn on two lines, broken at the space nearest
    // their middle, so that a bar of many commands fits a common screen on one line. Only the
    // drawing changes: the buttons' texts and the menus' captions stay as they are.
    static void TwoLineCaptions(QToolBar& bar);
    // The caption as a button shows it: unchanged when short or of one word.
    static QString TwoLineCaption(const QString& caption);

    // Puts each bar of the top area on the line where it fits; done after every resize.
    void Reflow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ReflowLater();
    QMainWindow& fWindow;
    // The line breaks made here, and only these, are taken back when there is room.
    QSet<QToolBar*> fBreaks;
    bool fPending = false;
};
