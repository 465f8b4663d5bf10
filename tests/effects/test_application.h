// The one application object of the effects test program: drawing text needs a
// QGuiApplication, and a process may hold only one.
#pragma once

#include <QGuiApplication>

inline QGuiApplication& TestApplication() {
    static int argc = 1;
    static char name[] = "zt_effects_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return app;
}
