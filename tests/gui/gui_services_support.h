/*
 * Shared helpers for the GUI service tests. `ServicesTestApplication` lazily creates a single
 * QApplication and installs the GUI bindings into it. `Request` builds a request DICT from
 * key/value pairs, `Key` and `HasKey` inspect a DICT afterwards, and `Dispatch` forwards a request
 * to the GUI dispatcher. Callers must create the application before they dispatch anything.
 */
#pragma once
// Shared by the tests of the GUI service operations: the one offscreen
// application, the bindings installed, and request DICTs built in place.

#include <clocale>
#include <initializer_list>
#include <utility>

#include <QApplication>

#include "gui/gui_dispatch.h"
#include "gui/gui_install.h"
#include "interpreter/make_value.h"
#include "interpreter/value.h"

inline QApplication& ServicesTestApplication() {
    // argc and argv are static because QApplication keeps references to them for its whole life.
    static int argc = 1;
    static char name[] = "gui_services_test";
    static char* argv[] = {name, nullptr};
    // The lambda runs only on the first call, so later calls return the same application without
    // reinstalling anything.
    static QApplication* app = [] {
        auto* created = new QApplication(argc, argv);
        // Constructing QApplication applies the environment's locale, so the numeric locale is
        // reset to "C" afterwards to keep '.' as the decimal point.
        std::setlocale(LC_NUMERIC, "C");
        // Closing a script window must not end the application that the remaining tests still use.
        created->setQuitOnLastWindowClosed(false);
        InstallGuiBindings();
        return created;
    }();
    return *app;
}

inline Value Request(std::initializer_list<std::pair<const char*, Value>> keys) {
    Value request = MakeDictValue();
    // With insert_or_assign, a key given twice keeps its last value.
    for (const auto& [key, value] : keys) request.dict()->pairs.insert_or_assign(Value(key), value);
    return request;
}

// The value under `key`, or UNDEFINED.
inline const Value& Key(const Value& dict, const char* key) {
    // A non-DICT or null DICT gives UNDEFINED instead of failing. The reference returned points
    // into the DICT or at the shared UNDEFINED value.
    if (dict.type != ValueType::Dict || !dict.dict()) return UndefinedValue;
    auto found = dict.dict()->pairs.find(Value(key));
    return found == dict.dict()->pairs.end() ? UndefinedValue : found->second;
}

inline bool HasKey(const Value& dict, const char* key) {
    return dict.type == ValueType::Dict && dict.dict() && dict.dict()->pairs.contains(Value(key));
}

// The request is passed by value, yet the tests see keys the operations add, such as "text" after
// ShareText. So a copy of a Value still reaches the same DICT.
inline Value Dispatch(Value request) { return DispatchGuiOperation(std::move(request)); }
