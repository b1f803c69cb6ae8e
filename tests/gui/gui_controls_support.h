#pragma once
// Shared by the control and canvas tests: the one offscreen application with
// the bindings installed, request DICTs built in place, a script window, and
// a script run that this thread plays the user of.

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include "gui/gui_dispatch.h"
#include "gui/gui_install.h"
#include "gui/gui_registry.h"
#include "gui/gui_windows.h"
#include "host/gui_reset.h"
#include "host/runner.h"
#include "bridge/ui_thread.h"
#include "interpreter/make_value.h"
#include "interpreter/value.h"

inline QApplication& ControlsTestApplication() {
    static int argc = 1;
    static char name[] = "gui_controls_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        auto* created = new QApplication(argc, argv);
        std::setlocale(LC_NUMERIC, "C");
        created->setQuitOnLastWindowClosed(false);
        InstallGuiBindings();
        return created;
    }();
    return *app;
}

// Serves UI-thread events until ready answers true, for `limit` at most;
// ready's last answer.
inline bool ServeUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ready() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return ready();
}

// Runs source on a script thread while this thread plays the UI thread. Once
// the script's first window is shown and ready(window) holds (checked under
// the registry lock), act(window) plays the user; then the window is closed
// and the run's result comes back.
inline RunResult RunWithWindow(const std::string& source, const std::string& scriptPath,
                               const std::function<bool(CNerlGUIWindow&)>& ready,
                               const std::function<void(CNerlGUIWindow&)>& act) {
    ControlsTestApplication();
    QWidget frame;
    AttachUiThread(&frame);
    RunResult result;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        result = RunScript(source, scriptPath);
        done = true;
    });
    QPointer<CNerlGUIWindow> window;
    auto shown = [&] {
        GuiRegistryGuard guard(GuiRegistryLock);
        if (WindowRegistry.empty() || !WindowRegistry.begin()->second.window) return false;
        window = WindowRegistry.begin()->second.window;
        return window->isVisible() && ready(*window);
    };
    if (ServeUntil(shown)) {
        act(*window);
        window->close();
    } else {
        ADD_FAILURE() << "the script's window did not appear";
        ResetGuiState();
    }
    ServeUntil([&] { return done.load(); });
    worker.join();
    DetachUiThread();
    return result;
}

inline Value Request(std::initializer_list<std::pair<const char*, Value>> keys) {
    Value request = MakeDictValue();
    for (const auto& [key, value] : keys) request.dict()->pairs.insert_or_assign(Value(key), value);
    return request;
}

inline Value Array(std::initializer_list<Value> items) {
    Value array = MakeArrayValue(0);
    array.array()->elements.assign(items.begin(), items.end());
    return array;
}

inline Value Rect(int64_t x, int64_t y, int64_t w, int64_t h) {
    return Array({MakeIntValue(x), MakeIntValue(y), MakeIntValue(w), MakeIntValue(h)});
}

// The value under `key`, or UNDEFINED.
inline Value Key(const Value& dict, const char* key) {
    if (dict.type != ValueType::Dict || !dict.dict()) return Value();
    auto found = dict.dict()->pairs.find(Value(key));
    return found == dict.dict()->pairs.end() ? Value() : found->second;
}

inline bool HasKey(const Value& dict, const char* key) {
    return dict.type == ValueType::Dict && dict.dict() && dict.dict()->pairs.contains(Value(key));
}

inline Value Dispatch(Value request) { return DispatchGuiOperation(std::move(request)); }

inline GuiObjectId IdOf(const Value& handle) {
    return handle.type == ValueType::Handle ? static_cast<GuiObjectId>(reinterpret_cast<intptr_t>(handle.handle())) : 0;
}

// The INTs of a rect ARRAY.
inline std::vector<int64_t> Ints(const Value& array) {
    std::vector<int64_t> numbers;
    if (array.type != ValueType::Array || !array.array()) return numbers;
    for (const Value& element : array.array()->elements) numbers.push_back(element.integer());
    return numbers;
}

// A fresh script window of 400 x 300 for each test; the reset ends it.
class ScriptWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ControlsTestApplication();
        window =
            Dispatch(Request({{"type", Value("CreateWindow")}, {"rect", Rect(0, 0, 400, 300)}, {"title", Value("T")}}));
        ASSERT_EQ(window.type, ValueType::Handle);
    }
    void TearDown() override { ResetGuiState(); }

    // The window's child widget for a control handle.
    QWidget* Widget(const Value& handle) {
        GuiRegistryGuard guard(GuiRegistryLock);
        auto entry = WindowRegistry.find(IdOf(window));
        if (entry == WindowRegistry.end() || !entry->second.window) return nullptr;
        auto control = entry->second.window->controls.find(IdOf(handle));
        return control == entry->second.window->controls.end() ? nullptr : control->second.data();
    }

    Value Create(const char* type, std::initializer_list<std::pair<const char*, Value>> keys = {}) {
        Value request = Request(keys);
        request.dict()->pairs.insert_or_assign(Value("type"), Value(type));
        request.dict()->pairs.insert_or_assign(Value("window"), window);
        return Dispatch(request);
    }

    Value window;
};
