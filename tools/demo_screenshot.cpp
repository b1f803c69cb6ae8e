// demo_screenshot SAMPLE OUT.png: starts the editor as NerlRun does, loads the
// sample through its Demos menu row, runs it and saves a picture of the
// window it opens. Exit codes: 0 saved, 1 bad arguments, 2 the file is no
// demo row, 3 the run opened no window, 4 the picture could not be written.

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPixmap>
#include <QTest>

#include <cstdio>

#include "gui/gui_windows.h"
#include "host/app.h"
#include "host/demos.h"
#include "host/main_frame.h"
#include "tools/shown_top_level.h"

namespace {

const DemoFileEntry* RowForFile(const QString& fileName) {
    for (int id = 1100; id <= 1199; ++id) {
        const DemoFileEntry* row = FindDemoFile(id);
        if (row && QFileInfo(QString::fromUtf8(row->file.data(), qsizetype(row->file.size()))).fileName() == fileName)
            return row;
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    CNerlRunMFCApp app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: demo_screenshot SAMPLE OUT.png\n");
        return 1;
    }
    const DemoFileEntry* row = RowForFile(QFileInfo(QString::fromLocal8Bit(argv[1])).fileName());
    if (!row) {
        std::fprintf(stderr, "%s is not a file of the Demos menu\n", argv[1]);
        return 2;
    }
    // Runs change the working folder to the script's.
    const QString out = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
    app.InitInstance();
    auto* frame = ShownTopLevel<CMainFrame>();
    if (!frame) return 3;
    frame->OnDemo(row->id);
    frame->OnRun();
    CNerlGUIWindow* window = nullptr;
    const bool shown =
        QTest::qWaitFor([&] { return (window = ShownTopLevel<CNerlGUIWindow>()) || !frame->IsRunning(); }, 10000);
    if (!shown || !window) {
        std::fprintf(stderr, "%s opened no window\n", argv[1]);
        return 3;
    }
    QTest::qWait(1500);  // first timer ticks and replies
    const bool saved = window->grab().save(out, "PNG");
    frame->OnStop();
    const bool ended = QTest::qWaitFor([&] { return !frame->IsRunning(); }, 10000);
    if (!ended) std::fprintf(stderr, "%s did not stop\n", argv[1]);
    return saved ? 0 : 4;
}
