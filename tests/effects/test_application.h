// The one application object of the effects test program: drawing text needs a
// QGuiApplication, and a process may hold only one.
#pragma once

#include <QGuiApplication>

inline QGuiApplication& TestApplication() {
    static int argc = 1;
    static char name[] = "zt_effects_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: fonts drawn on worker threads leave it unsafe to take down at exit.
    static QGuiApplication* const app = new QGuiApplication(argc, argv);
    return *app;
}
