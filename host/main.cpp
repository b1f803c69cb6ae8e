/*
 * Builds the application, exits with status 1 when its setup fails, and otherwise runs the event
 * loop.
 */
#include "host/app.h"

int main(int argc, char** argv) {
    CNerlRunMFCApp app(argc, argv);
    if (!app.InitInstance()) {
        return 1;
    }
    return app.exec();
}
