/*
 * Catches the std::exception errors that event handlers throw while notify delivers an event and
 * passes them to HandleException, so the event loop keeps running; constructor and destructor set
 * and clear the global Application pointer.
 */
#include "shell/application.h"

#include <iostream>

#include "platform/exception.h"
#include "platform/ui.h"

TApplication* Application = nullptr;

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) { Application = this; }

TApplication::~TApplication() {
    if (Application == this) Application = nullptr;
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        HandleException(error);
    }
    // Reached only after a caught exception; the event then counts as not handled.
    return false;
}

void TApplication::HandleException(const std::exception& error) {
    try {
        if (OnException)
            OnException(nullptr, error);
        else
            ShowMessage(error.what());
    } catch (const std::exception& nested) {
        // The handler itself failed (no dialog can be shown): the terminal is all that is left.
        std::cerr << "zarvo: " << error.what() << " (" << nested.what() << ")\n";
    }
}
