#pragma once
// The one QApplication of an editor test program, made on first use and
// kept to the end of the process.

#include <clocale>

#include <QApplication>

inline QApplication& EditorTestApplication() {
    static int argc = 1;
    static char name[] = "editor_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        auto* created = new QApplication(argc, argv);
        std::setlocale(LC_NUMERIC, "C");
        created->setQuitOnLastWindowClosed(false);
        return created;
    }();
    return *app;
}
