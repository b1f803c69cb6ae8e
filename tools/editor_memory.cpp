// editor_memory NAME SCRIPT: starts the editor as NerlRun does, puts the
// script file's text into its editor and runs it, and prints the editor's
// resident size before the run, at its peak and after it (once the output
// pane has shown the run's end), in MB, with the end of the run's output.
// Run by bench/editor_memory.py.

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "host/app.h"
#include "host/main_frame.h"
#include "host/output_pane.h"
#include "tools/shown_top_level.h"

namespace {

double ResidentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
    CNerlRunMFCApp app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: editor_memory NAME SCRIPT\n");
        return 1;
    }
    std::ifstream file(argv[2], std::ios::binary);
    const std::string script((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    app.InitInstance();
    auto* frame = ShownTopLevel<CMainFrame>();
    if (!frame || !QTest::qWaitForWindowExposed(frame)) return 2;
    QTest::qWait(200);

    frame->Editor()->setPlainText(QString::fromStdString(script));
    QTest::qWait(200);
    const double before = ResidentMegabytes();

    double peak = before;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, [&] { peak = std::max(peak, ResidentMegabytes()); });
    sample.start(5);
    bool finished = false;
    QObject::connect(frame, &CMainFrame::runFinished, [&] { finished = true; });
    frame->OnRun();
    if (!QTest::qWaitFor([&] { return finished; }, 600000)) {
        std::fprintf(stderr, "the run did not end\n");
        return 3;
    }
    const bool shown = QTest::qWaitFor([&] { return !frame->OutputPane()->Filling(); }, 600000);
    QTest::qWait(500);
    sample.stop();
    const double after = ResidentMegabytes();
    std::string output = frame->OutputPane()->toPlainText().right(60).toStdString();
    std::replace(output.begin(), output.end(), '\n', ' ');
    std::printf("%-14s before %6.1f MB  peak %7.1f MB  after %6.1f MB  (after - before %6.1f MB)  output: ...%s\n",
                argv[1], before, peak, after, after - before, output.c_str());
    return shown ? 0 : 4;
}
