#include "host/headless_run.h"

#include <dlfcn.h>
#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <string>

#include "bridge/gui_bridge.h"
#include "bridge/gui_plugin.h"
#include "bridge/text_capture.h"
#include "host/runner.h"
#include "interpreter/run_control.h"
#include "platform/threads/stack_thread.h"
#include "platform/write_signals.h"

namespace {

// The one run without the editor, shared by its thread, the thread that
// waits for it (the main thread) and the threads that ask for the GUI.
struct HeadlessRun {
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;       // the run has returned
    bool guiWanted = false;  // a script asked for a GUI operation
    enum class Gui { Absent, Served, Failed } gui = Gui::Absent;
    void (*quit)() = nullptr;  // ends the GUI's serving, once served
    int* argc = nullptr;
    char** argv = nullptr;
};

// Never destroyed: a thread the run left behind may still ask for the GUI.
HeadlessRun& Current() {
    static auto* run = new HeadlessRun;
    return *run;
}

// The bridge's loader, on a thread of the run: asks the main thread for the
// GUI and waits until it is served or could not be loaded.
void LoadGuiForRun() {
    HeadlessRun& run = Current();
    WaitOutsideInterpreter outside;
    std::unique_lock hold(run.lock);
    run.guiWanted = true;
    run.changed.notify_all();
    run.changed.wait(hold, [&] { return run.gui != HeadlessRun::Gui::Absent; });
}

void GuiReady(void* context, void (*quit)()) {
    auto& run = *static_cast<HeadlessRun*>(context);
    bool done;
    {
        std::lock_guard hold(run.lock);
        run.gui = HeadlessRun::Gui::Served;
        run.quit = quit;
        done = run.done;
    }
    run.changed.notify_all();
    if (done) quit();
}

void GuiFailed(HeadlessRun& run, const char* why) {
    {
        std::lock_guard text(HostTextLock);
        if (HostErrorText.empty()) HostErrorText = std::string("The GUI bindings could not be loaded: ") + why;
    }
    std::lock_guard hold(run.lock);
    run.gui = HeadlessRun::Gui::Failed;
    run.changed.notify_all();
}

// On the main thread: loads the GUI library and serves the UI thread until
// the run has returned. The library stays loaded.
void ServeGui(HeadlessRun& run) {
    const std::string path = (GetExecutableFolder() / NERL_GUI_PLUGIN_FILE).string();
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) return GuiFailed(run, dlerror());
    const auto entry = reinterpret_cast<GuiPluginEntry>(dlsym(library, GuiPluginEntryName));
    if (!entry) return GuiFailed(run, dlerror());
    const GuiPluginHost host{run.argc, run.argv, &run, &GuiReady};
    entry(&host);
}

}  // namespace

bool RunWithoutEditor(int& argc, char** argv, size_t stackBytes, const std::function<void()>& work) {
    IgnoreWriteSignals();
    HeadlessRun& run = Current();
    run.argc = &argc;
    run.argv = argv;
    InstallGuiLoader(&LoadGuiForRun);

    pthread_t thread;
    const bool started = StartStackThread(
        stackBytes,
        [&work, &run] {
            try {
                work();
            } catch (...) {
                // The run's own errors are part of its result; nothing else may end the process.
            }
            void (*quit)();
            {
                std::lock_guard hold(run.lock);
                run.done = true;
                quit = run.quit;
            }
            run.changed.notify_all();
            if (quit) quit();
        },
        &thread);
    if (started) {
        std::unique_lock hold(run.lock);
        run.changed.wait(hold, [&] { return run.done || run.guiWanted; });
        if (!run.done) {
            hold.unlock();
            ServeGui(run);
            hold.lock();
            run.changed.wait(hold, [&] { return run.done; });
        }
        // A thread that asks from now on gets no GUI.
        if (run.gui == HeadlessRun::Gui::Absent) run.gui = HeadlessRun::Gui::Failed;
        run.changed.notify_all();
        hold.unlock();
        pthread_join(thread, nullptr);
    }
    return started;
}
