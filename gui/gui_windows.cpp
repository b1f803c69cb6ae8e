/*
 * Implements the script windows. CNerlGUIWindow is a top-level Qt widget that turns left-button
 * presses, drags, releases, long presses and swipes into script events. One application-wide key
 * filter turns key presses and releases into key and modifier events for the script window that
 * holds the receiving widget. The window operations create, show, change and read windows on the
 * UI thread, while the registry entry made on the script's thread ties the id to the widget, its
 * close event and its run. Each Deliver function finds its callback under the lock and hands
 * DeliverScriptCallback a function that builds the arguments.
 */
#include "gui/gui_windows.h"

#include "interpreter/make_value.h"
#include "interpreter/run_control.h"

#include <chrono>
#include <cmath>
#include <cstdlib>

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>

#include "gui/coordinates.h"
#include "gui/gui_dispatch.h"
#include "gui/gui_request.h"
#include "bridge/ui_thread.h"
#include "interpreter/host_hooks.h"
#include "interpreter/script_run.h"

namespace {

// A left press held this long without a release gives one EventLongPress.
constexpr int LongPressMilliseconds = 500;
// The larger of |dx| and |dy|, in the delivered coordinates, must reach this for a swipe.
constexpr double SwipeDistance = 28;

// Widgets may only be touched on the application's own thread; a UI step
// that lands anywhere else (no editor frame, no application) does nothing.
bool CanTouchWidgets() {
    const QCoreApplication* application = QCoreApplication::instance();
    // A QApplication is required, not only a QGuiApplication, so the windowless plugin never
    // creates widgets.
    return qobject_cast<const QApplication*>(application) && QThread::currentThread() == application->thread();
}

double SecondsSinceStart() {
    // The epoch of steady_clock is unspecified, so this time is only useful for differences
    // between events.
    const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count()) / 1000.0;
}

void SetKey(Value& dict, const char* key, Value value) {
    dict.dict()->pairs.insert_or_assign(MakeStringValue(key), std::move(value));
}

Value MakeMouseEventDict(double x, double y, double time, bool supportsMouseUp) {
    Value dict = MakeDictValue();
    SetKey(dict, "x", MakeFloatValue(x));
    SetKey(dict, "y", MakeFloatValue(y));
    SetKey(dict, "time", MakeFloatValue(time));
    // Only LeftMouseDown passes true, so only down events carry supports_mouse_up = 1.
    if (supportsMouseUp) SetKey(dict, "supports_mouse_up", MakeIntValue(1));
    return dict;
}

Value MakeSwipeDetailDict(double startX, double startY, double endX, double endY, int direction) {
    Value dict = MakeDictValue();
    SetKey(dict, "start_x", MakeFloatValue(startX));
    SetKey(dict, "start_y", MakeFloatValue(startY));
    SetKey(dict, "end_x", MakeFloatValue(endX));
    SetKey(dict, "end_y", MakeFloatValue(endY));
    SetKey(dict, "direction", MakeIntValue(direction));
    return dict;
}

Value MakeKeyFlagsDict(Qt::KeyboardModifiers modifiers, bool capsLock) {
    Value dict = MakeDictValue();
    bool any = false;
    const auto add = [&](bool on, const char* key) {
        if (!on) return;
        SetKey(dict, key, MakeIntValue(1));
        any = true;
    };
    add(capsLock, "capslock");
    add(modifiers.testFlag(Qt::ShiftModifier), "shift");
    add(modifiers.testFlag(Qt::ControlModifier), "control");
    add(modifiers.testFlag(Qt::AltModifier), "alt");
    add(modifiers.testFlag(Qt::MetaModifier), "command");
    // deviceindependent appears only when at least one flag is set. With no modifier and Caps Lock
    // off, the dict is empty.
    if (any) SetKey(dict, "deviceindependent", MakeIntValue(1));
    return dict;
}

ScriptCallback FindBinding(GuiEvent event, GuiObjectId windowId) {
    GuiRegistryGuard guard(GuiRegistryLock);
    const auto& bindings = BindingsOf(event);
    auto found = bindings.find(windowId);
    return found == bindings.end() ? ScriptCallback() : found->second;
}

// The modifier a modifier key's code stands for; none for Caps Lock.
Qt::KeyboardModifier ModifierOfKey(int code) {
    switch (code) {
        // These are the codes that ScriptKeyCode gives for Shift, Control, Alt and the Meta and
        // Super keys.
        case 16:
            return Qt::ShiftModifier;
        case 17:
            return Qt::ControlModifier;
        case 18:
            return Qt::AltModifier;
        case 91:
        case 92:
            return Qt::MetaModifier;
        default:
            // Caps Lock (20) lands here, and the key filter then falls back to the event's own
            // modifiers.
            return Qt::NoModifier;
    }
}

void DeliverKeyFlagsChanged(GuiObjectId windowId, Qt::KeyboardModifiers modifiers, bool capsLock) {
    DeliverScriptCallback(FindBinding(GuiEvent::KeyFlagsChanged, windowId), [=](const ScriptCallback& callback) {
        return std::vector<Value>{MakeKeyFlagsDict(modifiers, capsLock), callback.Param()};
    });
}

// Sees every key event of the application before its receiver, so that keys
// typed into a script window's controls reach the window's bindings too.
// Qt hands an unaccepted key event on to the receiver's parent, one step at
// a time; such a step (the parent of the last receiver, with the same press
// in it) is no new press. Qt reuses event objects, so their address says
// nothing.
class ScriptKeyFilter : public QObject {
public:
    bool eventFilter(QObject* target, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !target->isWidgetType()) return false;
        auto* receiver = static_cast<QWidget*>(target);
        auto* key = static_cast<QKeyEvent*>(event);
        // These fields identify one press apart from its receiver, and they are compared with the
        // last event seen.
        const KeySeen seen{type, key->key(), key->modifiers(), key->timestamp(), key->isAutoRepeat(), key->text()};
        // Example: a key pressed in a button is filtered for the button. If the button leaves it
        // unaccepted, Qt sends it to the button's parent with identical fields, which match
        // lastSeen and the parent test, so the key is not delivered twice.
        const bool handedOn = lastReceiver && receiver == lastReceiver->parentWidget() && seen == lastSeen;
        // This is updated for hand-on steps too, so each further step up the parent chain also
        // matches.
        lastReceiver = receiver;
        lastSeen = seen;
        if (handedOn) return false;
        const bool press = type == QEvent::KeyPress;
        // Caps Lock is tracked for every key, even outside script windows, so the counted toggles
        // stay in step.
        const bool capsLock = CapsLockAfter(*key, press);
        // window() is the widget's top-level window. Keys in any top-level window that is not a
        // script window are ignored.
        auto* window = qobject_cast<CNerlGUIWindow*>(receiver->window());
        if (!window) return false;
        // X11 repeats a held key as release and press pairs; only the presses count.
        if (type == QEvent::KeyRelease && key->isAutoRepeat()) return false;
        const int code = ScriptKeyCode(key->key());
        // A key with no script code gives no event, not even KeyFlagsChanged.
        if (code == 0) return false;
        const GuiObjectId windowId = window->WindowId();
        // KeyDown or KeyUp is delivered before the flags change for the same key.
        DeliverKeyEvent(press ? GuiEvent::KeyDown : GuiEvent::KeyUp, windowId, code);
        if (IsModifierKey(code)) {
            Qt::KeyboardModifiers modifiers = key->modifiers();
            // Whether the event's own key is in its modifiers differs by
            // platform; the state after the event is what counts.
            modifiers.setFlag(ModifierOfKey(code), press);
            // setFlag with no modifier and false would clear every bit, so for Caps Lock the
            // event's own modifiers are restored.
            if (ModifierOfKey(code) == Qt::NoModifier) modifiers = key->modifiers();
            DeliverKeyFlagsChanged(windowId, modifiers, capsLock);
        }
        return false;
    }

private:
    struct KeySeen {
        QEvent::Type type = QEvent::None;
        int key = 0;
        Qt::KeyboardModifiers modifiers;
        quint64 timestamp = 0;
        bool autoRepeat = false;
        QString text;
        bool operator==(const KeySeen&) const = default;
    };

    // Caps Lock as it stands after the event: a press toggles it, its release
    // leaves it. X11 reports the lock state from before each event; other
    // platforms report none, so the toggles are counted here.
    bool CapsLockAfter(const QKeyEvent& key, bool press) {
        const bool reportsLock = QGuiApplication::platformName() == QLatin1String("xcb");
        constexpr quint32 X11LockMask = 0x2;
        const bool lockBefore = (key.nativeModifiers() & X11LockMask) != 0;
        if (key.key() == Qt::Key_CapsLock) {
            // Autorepeat presses do not toggle. A release never changes the state.
            if (press && !key.isAutoRepeat()) capsLockOn = !(reportsLock ? lockBefore : capsLockOn);
        } else if (reportsLock) {
            // On X11, any other key resets the counted state from the reported lock, so a toggle
            // made outside the application is picked up at the next key.
            capsLockOn = lockBefore;
        }
        return capsLockOn;
    }

    // A QPointer, so a destroyed receiver reads as null and matches no parent.
    QPointer<QWidget> lastReceiver;
    KeySeen lastSeen;
    bool capsLockOn = false;
};

void InstallKeyFilter() {
    // The filter is installed once per process, at the first window creation, and is parented to
    // the application so it ends with it.
    static ScriptKeyFilter* filter = nullptr;
    if (filter) return;
    filter = new ScriptKeyFilter();
    filter->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}

struct FoundWindow {
    bool registered = false;
    QPointer<CNerlGUIWindow> window;
    std::shared_ptr<CloseEvent> closeEvent;
};

FoundWindow FindWindowEntry(GuiObjectId id) {
    GuiRegistryGuard guard(GuiRegistryLock);
    auto found = WindowRegistry.find(id);
    if (found == WindowRegistry.end()) return {};
    return FoundWindow{true, found->second.window, found->second.closeEvent};
}

// A width or height below zero becomes 0. The fixed size keeps the user from resizing the window.
void SetClientRect(CNerlGUIWindow& window, const WindowRect& rect) {
    window.setFixedSize(std::max(rect.Width(), 0), std::max(rect.Height(), 0));
    window.setGeometry(rect.left, rect.top, std::max(rect.Width(), 0), std::max(rect.Height(), 0));
}

Value CreateWindowOperation(Value& request) {
    // The id is taken first, so a window that cannot be made still uses it and is still
    // registered.
    const GuiObjectId id = TakeGuiObjectId();
    const WindowRect work = GetWorkArea();
    const WindowRect rect = CentreRectInWorkArea(WindowRectFromValue(ReadRequestValue(request, "rect"), work), work);
    const QString title = QString::fromStdString(ReadRequestText(request, "title"));
    QPointer<CNerlGUIWindow> window;
    RunOnUiThread([&] {
        if (!CanTouchWidgets()) return;
        InstallKeyFilter();
        auto* created = new CNerlGUIWindow(id);
        created->setWindowTitle(title);
        SetClientRect(*created, rect);
        // window stays null when widgets cannot be touched. The entry is registered anyway, so
        // MainLoop and SetWindow find it and answer at once.
        window = created;
    });
    {
        GuiRegistryGuard guard(GuiRegistryLock);
        WindowRegistry.insert_or_assign(id,
                                        WindowEntry{window, std::make_shared<CloseEvent>(), false, CurrentRunShared()});
    }
    return MakePointerValue(id);
}

Value MainLoopOperation(Value& request) {
    const FoundWindow found = FindWindowEntry(ReadRequestHandle(request, "window"));
    // A window that could not be made can never be closed: no wait for it.
    // One that was made may close and go at any time from now on: its close
    // signals the event once its callback has run.
    if (!found.registered || !found.window) return MakeIntValue(0);
    RunOnUiThread([&] {
        // Checked again on the UI thread, because the window may close between the lookup and this
        // step.
        if (!found.window) return;
        found.window->show();
        found.window->raise();
        // Without a window manager nothing else hands it the keyboard.
        found.window->activateWindow();
        found.window->repaint();
    });
    // A MainLoop called from inside a script callback shows the window and returns without
    // waiting.
    if (InScriptCallback) return MakeIntValue(0);
    // Stop resets the GUI, which signals the event; the flag covers a stop
    // whose reset cannot reach this window.
    WaitOutsideInterpreter outside;
    // Besides the close event, StopRequested is polled every 50 ms by CloseEvent::Wait.
    found.closeEvent->Wait(StopRequested);
    return MakeIntValue(0);
}

Value BindEventOperation(Value& request) {
    const std::string name = ReadRequestText(request, "event");
    const GuiObjectId windowId = ReadRequestHandle(request, "window");
    GuiRegistryGuard guard(GuiRegistryLock);
    // An unknown event name binds nothing and still answers 0. Binding the same event again
    // replaces the window's earlier callback.
    for (size_t event = 0; event < GuiEventCount; ++event) {
        if (name == GuiEventNames[event]) {
            EventBindings[event].insert_or_assign(windowId, ReadScriptCallback(request, "command"));
            break;
        }
    }
    return MakeIntValue(0);
}

Value SetWindowOperation(Value& request) {
    const FoundWindow found = FindWindowEntry(ReadRequestHandle(request, "window"));
    if (!found.registered) return MakeIntValue(0);
    // A close request takes precedence, so show, title and rect in the same request are ignored.
    if (HasRequestKey(request, "close")) {
        bool closed = false;
        RunOnUiThread([&] {
            if (!found.window) return;
            CloseScriptWindow(found.window);
            closed = true;
        });
        // When the widget was never made or has gone, the waiters are released directly and no
        // EventWindowClose is delivered.
        if (!closed) found.closeEvent->Signal();
        return MakeIntValue(0);
    }
    const bool hasShow = HasRequestKey(request, "show");
    // A show key whose value is not an INT hides the window, since ReadRequestFlag reads it as
    // false.
    const bool show = hasShow && ReadRequestFlag(request, "show");
    const bool hasTitle = HasRequestKey(request, "title");
    const QString title = hasTitle ? QString::fromStdString(ReadRequestText(request, "title")) : QString();
    const bool hasRect = HasRequestKey(request, "rect");
    // Request values are read here, before the UI step, so the lambda uses only these locals and
    // not the script's DICT.
    const Value rect = hasRect ? ReadRequestValue(request, "rect") : Value();
    RunOnUiThread([&] {
        if (!found.window) return;
        if (hasShow) found.window->setVisible(show);
        if (hasShow && show) found.window->activateWindow();
        if (hasTitle) found.window->setWindowTitle(title);
        if (hasRect) {
            SetClientRect(*found.window, WindowRectFromValue(rect, GetWorkArea()));
            found.window->update();
        }
    });
    return MakeIntValue(0);
}

Value GetWindowOperation(Value& request) {
    const FoundWindow found = FindWindowEntry(ReadRequestHandle(request, "window"));
    // An unknown or unmade window answers a default Value instead of a rect array.
    if (!found.registered || !found.window) return Value();
    WindowRect client;
    RunOnUiThread([&] {
        if (!found.window) return;
        // geometry() gives the client area's position and size, the same values that SetClientRect
        // set.
        client = WindowRectOf(found.window->geometry());
    });
    return RectToValueArray(client, GetWorkArea());
}

}  // namespace

void RegisterWindowOperations(GuiOperationTable& table) {
    table.Add("CreateWindow", &CreateWindowOperation);
    table.Add("MainLoop", &MainLoopOperation);
    table.Add("BindEvent", &BindEventOperation);
    table.Add("SetWindow", &SetWindowOperation);
    table.Add("GetWindow", &GetWindowOperation);
}

CNerlGUIWindow::CNerlGUIWindow(GuiObjectId id) : QWidget(nullptr, Qt::Window), windowId(id) {
    // Only a title, a system menu, and minimize and close buttons. With no maximize hint and a
    // fixed size, the window cannot be resized.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // Closing deletes the widget, so the destructor runs after closeEvent has already forgotten
    // the entry.
    setAttribute(Qt::WA_DeleteOnClose);
    // Closing the last script window must not quit the application.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFocusPolicy(Qt::ClickFocus);
    longPressTimer.setSingleShot(true);
    longPressTimer.setInterval(LongPressMilliseconds);
    connect(&longPressTimer, &QTimer::timeout, this, &CNerlGUIWindow::OnLongPressTimer);
}

CNerlGUIWindow::~CNerlGUIWindow() {
    // Normally the close path has forgotten the window; a window destroyed
    // any other way (the application ending) must not leave a waiter behind
    // nor a registry entry naming a dead object.
    GuiRegistryGuard guard(GuiRegistryLock);
    auto found = WindowRegistry.find(windowId);
    // The destructor acts only if the entry still names this widget. After a normal close the
    // entry is already gone, so nothing happens.
    if (found == WindowRegistry.end() || found->second.window != this) return;
    if (found->second.closeEvent) found->second.closeEvent->Signal();
    std::vector<GuiObjectId> controlIds;
    // controls still holds the window's control ids here, so their callbacks, tables and canvases
    // are forgotten too.
    for (const auto& control : controls) controlIds.push_back(control.first);
    ForgetScriptWindow(windowId, controlIds);
}

void CNerlGUIWindow::closeEvent(QCloseEvent* event) {
    // Delivered first, while the entry still exists. DeliverWindowClose marks the entry closing,
    // so a repeated close delivers nothing more.
    DeliverWindowClose(windowId);
    {
        GuiRegistryGuard guard(GuiRegistryLock);
        std::vector<GuiObjectId> controlIds;
        for (const auto& control : controls) controlIds.push_back(control.first);
        // The entry is removed before the widget is deleted, so no lookup after this close can
        // reach the dying widget.
        ForgetScriptWindow(windowId, controlIds);
    }
    longPressTimer.stop();
    // Accepted unconditionally: a script cannot veto its window's close.
    event->accept();
}

void CNerlGUIWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(SystemWindowColour()));
}

// The window takes the keyboard itself before it is activated, which would
// otherwise hand it to the first button: Space and Return are the script's
// keys, not clicks of a button nobody chose.
void CNerlGUIWindow::showEvent(QShowEvent* event) {
    if (!focusWidget()) setFocus(Qt::OtherFocusReason);
    QWidget::showEvent(event);
}

void CNerlGUIWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // A click takes the keyboard back from any control, as ClickFocus allows.
        setFocus(Qt::MouseFocusReason);
        mouseDown = true;
        longPressFired = false;
        // startPoint fixes the swipe's start, and lastPoint follows drags to give the long-press
        // position.
        startPoint = lastPoint = event->position().toPoint();
        // Restarted on every press. The long press fires 500 ms later if the button is still down.
        longPressTimer.start();
        DeliverMouseEvent(GuiEvent::LeftMouseDown, windowId, startPoint.x(), BottomUpY(startPoint.y()), true);
    }
    QWidget::mousePressEvent(event);
}

void CNerlGUIWindow::mouseMoveEvent(QMouseEvent* event) {
    // Drags are reported only after a left press on this window and until its release.
    if (mouseDown) {
        lastPoint = event->position().toPoint();
        DeliverMouseEvent(GuiEvent::LeftMouseDragged, windowId, lastPoint.x(), BottomUpY(lastPoint.y()), false);
    }
    QWidget::mouseMoveEvent(event);
}

void CNerlGUIWindow::mouseReleaseEvent(QMouseEvent* event) {
    // A release of another button, or a release without a press seen here, delivers nothing.
    if (mouseDown && event->button() == Qt::LeftButton) {
        longPressTimer.stop();
        mouseDown = false;
        const QPoint end = event->position().toPoint();
        const double startY = BottomUpY(startPoint.y()), endY = BottomUpY(end.y());
        DeliverMouseEvent(GuiEvent::LeftMouseUp, windowId, end.x(), endY, false);
        // dx and dy are measured between the converted y values, so the sign of dy follows
        // BottomUpY and not the widget's y.
        DetectSwipe(windowId, end.x() - startPoint.x(), endY - startY, startPoint.x(), startY, end.x(), endY);
    }
    QWidget::mouseReleaseEvent(event);
}

void CNerlGUIWindow::OnLongPressTimer() {
    // A release, or a firing earlier in the same press, suppresses the single delivery.
    if (!mouseDown || longPressFired) return;
    longPressFired = true;
    // Reports the last dragged position, or the press point when the mouse has not moved.
    DeliverLongPress(windowId, lastPoint.x(), BottomUpY(lastPoint.y()));
}

void DeliverMouseEvent(GuiEvent event, GuiObjectId windowId, double x, double y, bool supportsMouseUp) {
    // The time is read now and captured, so the argument builder reports when the event happened.
    const double time = SecondsSinceStart();
    DeliverScriptCallback(FindBinding(event, windowId), [=](const ScriptCallback& callback) {
        return std::vector<Value>{MakeMouseEventDict(x, y, time, supportsMouseUp), callback.Param()};
    });
}

void DetectSwipe(GuiObjectId windowId, double dx, double dy, double startX, double startY, double endX, double endY) {
    // Example: dx = -40 and dy = 10 give a maximum of 40, which reaches 28, so the swipe is
    // horizontal with direction 3. dx = 20 and dy = -20 stay below 28, so there is no swipe.
    if (std::max(std::abs(dx), std::abs(dy)) < SwipeDistance) return;
    int direction;
    // A tie between |dx| and |dy| counts as vertical, giving 1 or 2.
    if (std::abs(dx) > std::abs(dy)) {
        direction = dx < 0 ? 3 : 4;
    } else {
        direction = dy > 0 ? 1 : 2;
    }
    // Swipe gets only the direction, and SwipeDetail follows with the points. Each is delivered
    // only to its own binding.
    DeliverScriptCallback(FindBinding(GuiEvent::Swipe, windowId), [direction](const ScriptCallback& callback) {
        return std::vector<Value>{MakeIntValue(direction), callback.Param()};
    });
    DeliverScriptCallback(FindBinding(GuiEvent::SwipeDetail, windowId), [=](const ScriptCallback& callback) {
        return std::vector<Value>{MakeSwipeDetailDict(startX, startY, endX, endY, direction), callback.Param()};
    });
}

void DeliverLongPress(GuiObjectId windowId, double x, double y) {
    DeliverScriptCallback(FindBinding(GuiEvent::LongPress, windowId), [x, y](const ScriptCallback& callback) {
        Value point = MakeDictValue();
        SetKey(point, "x", MakeFloatValue(x));
        SetKey(point, "y", MakeFloatValue(y));
        return std::vector<Value>{std::move(point), callback.Param()};
    });
}

void DeliverKeyEvent(GuiEvent event, GuiObjectId windowId, int code) {
    DeliverScriptCallback(FindBinding(event, windowId), [code](const ScriptCallback& callback) {
        return std::vector<Value>{MakeIntValue(code), callback.Param()};
    });
}

void DeliverWindowClose(GuiObjectId windowId) {
    ScriptCallback callback;
    std::shared_ptr<CloseEvent> closeEvent;
    std::shared_ptr<ScriptRun> run;
    {
        GuiRegistryGuard guard(GuiRegistryLock);
        auto found = WindowRegistry.find(windowId);
        // The closing flag limits delivery to once per entry, even if close runs twice before the
        // entry is forgotten.
        if (found == WindowRegistry.end() || found->second.closing) return;
        found->second.closing = true;
        closeEvent = found->second.closeEvent;
        run = found->second.run;
        const auto& bindings = BindingsOf(GuiEvent::WindowClose);
        auto binding = bindings.find(windowId);
        // With no binding, the callback stays default, and it goes to DeliverScriptCallbackThen
        // together with the release step.
        if (binding != bindings.end()) callback = binding->second;
    }
    // A script waiting in MainLoop goes on once the callback has run.
    DeliverScriptCallbackThen(
        run, callback, [](const ScriptCallback& callback) { return std::vector<Value>{callback.Param()}; },
        [closeEvent] {
            // closeEvent is captured by shared pointer, so the event stays alive after
            // ForgetScriptWindow drops the entry.
            if (closeEvent) closeEvent->Signal();
        });
}

void DeliverButtonCommand(GuiObjectId buttonId) {
    ScriptCallback callback;
    {
        GuiRegistryGuard guard(GuiRegistryLock);
        auto found = ButtonCallbacks.find(buttonId);
        if (found == ButtonCallbacks.end()) return;
        callback = found->second.callback;
    }
    DeliverScriptCallback(callback, [buttonId](const ScriptCallback& callback) {
        return std::vector<Value>{MakePointerValue(buttonId), callback.Param()};
    });
}

void DeliverComboCommand(GuiObjectId controlId) {
    ScriptCallback callback;
    QPointer<QWidget> control;
    {
        GuiRegistryGuard guard(GuiRegistryLock);
        auto found = ComboCallbacks.find(controlId);
        if (found == ComboCallbacks.end() || !found->second.callback.valid) return;
        callback = found->second.callback;
        // The control is found by scanning each registered window's controls map for this id.
        for (const auto& entry : WindowRegistry) {
            if (!entry.second.window) continue;
            auto held = entry.second.window->controls.find(controlId);
            if (held != entry.second.window->controls.end()) {
                control = held->second;
                break;
            }
        }
    }
    int64_t index = -1;
    std::string text;
    // The combo is read after the lock is released. A control that is not a QComboBox gives index
    // -1 and empty text.
    if (auto* combo = qobject_cast<QComboBox*>(control.data())) {
        index = combo->currentIndex();
        // With no current item, the index stays -1 and the text is currentText().
        text = (index >= 0 ? combo->itemText(static_cast<int>(index)) : combo->currentText()).toStdString();
    }
    DeliverScriptCallback(callback, [controlId, index, text](const ScriptCallback& callback) {
        return std::vector<Value>{MakePointerValue(controlId), MakeIntValue(index), MakeStringValue(text),
                                  callback.Param()};
    });
}

void DeliverTableCommand(GuiObjectId tableId, int64_t row, bool doubleClick) {
    TableCallbackPair pair;
    std::shared_ptr<const TableData> data;
    {
        GuiRegistryGuard guard(GuiRegistryLock);
        auto found = TableCallbacks.find(tableId);
        if (found == TableCallbacks.end()) return;
        pair = found->second;
        auto held = TableDataRegistry.find(tableId);
        // data is held by shared pointer, so it stays valid for the callback even after the table
        // is dropped from the registry.
        if (held != TableDataRegistry.end()) data = held->second;
    }
    const GuiObjectId windowId = pair.windowId;
    // The row as the table holds it when the callback runs.
    DeliverScriptCallback(doubleClick ? pair.command2 : pair.command,
                          [tableId, windowId, row, data](const ScriptCallback& callback) {
                              Value rowValue;
                              if (data) {
                                  // The lock is taken again when the arguments are built, because
                                  // TableRowValue expects GuiRegistryLock.
                                  GuiRegistryGuard guard(GuiRegistryLock);
                                  // A row outside the data gives UNDEFINED. Without data, rowValue
                                  // keeps its default.
                                  rowValue = TableRowValue(*data, row);
                              }
                              return std::vector<Value>{MakePointerValue(tableId), MakePointerValue(windowId),
                                                        MakeIntValue(row), rowValue, callback.Param()};
                          });
}

int ScriptKeyCode(int qtKey) {
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) ||
        qtKey == Qt::Key_Space) {
        // Letters, digits and Space keep Qt's key value, so Qt::Key_A gives 65.
        return qtKey;
    }
    // Example: F1 gives 112 and F5 gives 116.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return 112 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
        case Qt::Key_Backspace:
            return 8;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return 9;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return 13;
        case Qt::Key_Shift:
            return 16;
        case Qt::Key_Control:
            return 17;
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
            return 18;
        case Qt::Key_Pause:
            return 19;
        case Qt::Key_CapsLock:
            return 20;
        case Qt::Key_Escape:
            return 53;
        case Qt::Key_PageUp:
            return 33;
        case Qt::Key_PageDown:
            return 34;
        case Qt::Key_End:
            return 35;
        case Qt::Key_Home:
            return 36;
        case Qt::Key_Left:
            return 123;
        case Qt::Key_Up:
            return 126;
        case Qt::Key_Right:
            return 124;
        case Qt::Key_Down:
            return 125;
        case Qt::Key_Insert:
            return 45;
        case Qt::Key_Delete:
            return 46;
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
            return 91;
        case Qt::Key_Super_R:
            return 92;
        case Qt::Key_Menu:
            return 93;
        case Qt::Key_NumLock:
            return 144;
        case Qt::Key_ScrollLock:
            return 145;
        case Qt::Key_Semicolon:
            return 186;
        case Qt::Key_Equal:
            return 187;
        case Qt::Key_Comma:
            return 188;
        case Qt::Key_Minus:
            return 189;
        case Qt::Key_Period:
            return 190;
        case Qt::Key_Slash:
            return 191;
        case Qt::Key_QuoteLeft:
            return 192;
        case Qt::Key_BracketLeft:
            return 219;
        case Qt::Key_Backslash:
            return 220;
        case Qt::Key_BracketRight:
            return 221;
        case Qt::Key_Apostrophe:
            return 222;
        default:
            // Any other key gives 0, which the key filter treats as no key.
            return 0;
    }
}

bool IsModifierKey(int code) {
    // Includes Caps Lock (20), which counts as a modifier key here although it has no Qt modifier.
    return code == 16 || code == 17 || code == 18 || code == 20 || code == 91 || code == 92 ||
           (code >= 160 && code <= 165);
}

void CloseScriptWindow(const QPointer<CNerlGUIWindow>& window) {
    // Goes through Qt's close, so closeEvent delivers EventWindowClose and forgets the window. Off
    // the UI thread, or without widgets, nothing happens.
    if (window && CanTouchWidgets()) window->close();
}
