#pragma once
// Shared by the control and canvas tests: the one offscreen application with
// the bindings installed, request DICTs built in place, and a script window.

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include <QApplication>

#include "gui/gui_dispatch.h"
#include "gui/gui_install.h"
#include "gui/gui_registry.h"
#include "gui/gui_windows.h"
#include "host/gui_reset.h"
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

// Serves UI-thread events until ready answers true, for ten seconds at most;
// ready's last answer.
inline bool ServeUntil(const std::function<bool()>& ready) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ready() && std::chrono::steady_clock::now() < deadline) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return ready();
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
        window = Dispatch(Request({{"type", Value("CreateWindow")}, {"rect", Rect(0, 0, 400, 300)}, {"title", Value("T")}}));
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
