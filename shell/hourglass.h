// The wait cursor for as long as the object lives, restored however the work ends; nothing
// without a widget application (tests of engines).
#pragma once

#include <QApplication>

class THourglass {
public:
    THourglass() : fSet(qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
        if (fSet) QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~THourglass() {
        if (fSet) QApplication::restoreOverrideCursor();
    }
    THourglass(const THourglass&) = delete;
    THourglass& operator=(const THourglass&) = delete;

private:
    bool fSet;
};
