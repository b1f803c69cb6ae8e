#pragma once
// The tools drive the editor as a user would: they find its windows on screen.

#include <QApplication>
#include <QWidget>

// The first visible top-level window of type T, or null.
template <typename T>
T* ShownTopLevel() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* found = dynamic_cast<T*>(widget); found && found->isVisible()) return found;
    }
    return nullptr;
}
