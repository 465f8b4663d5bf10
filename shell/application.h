// The application object: Qt's, with the handler that every exception reaching the event
// loop ends in, so that an unexpected error is reported and the program goes on.
#pragma once

#include <QApplication>
#include <exception>
#include <functional>

class TObject;

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;

    // Receives every exception of an event handler; without one the message is shown.
    std::function<void(TObject* sender, const std::exception& error)> OnException;
    // Runs OnException as notify does (also for errors caught elsewhere on the main thread).
    void HandleException(const std::exception& error);
};

// The application object while it exists.
extern TApplication* Application;
