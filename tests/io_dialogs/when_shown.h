// Runs an action on a modal dialog of type Form once it shows (the test then waits in its
// exec()).
#pragma once

#include <QApplication>
#include <QTimer>

#include <functional>

template <typename Form>
void WhenShown(std::function<void(Form&)> act) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        auto* form = qobject_cast<Form*>(QApplication::activeModalWidget());
        if (form == nullptr || !form->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        act(*form);
    });
    timer->start();
}
