#pragma once
// Script windows: top-level windows of the UI thread that scripts create,
// show and wait on (CreateWindow, MainLoop, BindEvent, SetWindow, GetWindow),
// and the delivery of their ten events and of their controls' callbacks.
// Every function here that delivers runs on the UI thread.

#include <map>
#include <string>

#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "gui/gui_registry.h"

class CNerlGUIWindow : public QWidget {
    Q_OBJECT

public:
    explicit CNerlGUIWindow(GuiObjectId id);
    ~CNerlGUIWindow() override;

    GuiObjectId WindowId() const { return windowId; }

    // The window's controls and canvases by id, used under GuiRegistryLock
    // only. The window does not own them (they are its Qt children).
    std::map<GuiObjectId, QPointer<QWidget>> controls;

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void OnLongPressTimer();
    double BottomUpY(int y) const { return static_cast<double>(height() - y); }

    GuiObjectId windowId;
    bool mouseDown = false;
    bool longPressFired = false;
    QPoint startPoint;
    QPoint lastPoint;
    QTimer longPressTimer;
};

// Delivery, following the callback delivery steps: copy the binding under
// GuiRegistryLock, release it, invoke with InScriptCallback set (on a thread
// of the run; the arguments are made there). Points are
// in the window's client area with the origin at the bottom left; canvases
// deliver their events to their window through these too.
void DeliverMouseEvent(GuiEvent event, GuiObjectId windowId, double x, double y, bool supportsMouseUp);
void DetectSwipe(GuiObjectId windowId, double dx, double dy, double startX, double startY, double endX, double endY);
void DeliverLongPress(GuiObjectId windowId, double x, double y);
void DeliverKeyEvent(GuiEvent event, GuiObjectId windowId, int code);
void DeliverWindowClose(GuiObjectId windowId);

// A control's callbacks, called by the controls' signal handlers. A button
// click; a combo box or popup change (index and text from the control when
// it is a QComboBox, else -1 and ""); a table row selected or double-clicked
// (row -1 for none).
void DeliverButtonCommand(GuiObjectId buttonId);
void DeliverComboCommand(GuiObjectId controlId);
void DeliverTableCommand(GuiObjectId tableId, int64_t row, bool doubleClick);

// The key code scripts receive for a Qt key: Windows virtual-key codes, with
// Escape 53 and the arrows 123 (left) to 126 (up). 0 for keys without one.
int ScriptKeyCode(int qtKey);
// True for the codes of Shift, Control, Alt, Caps Lock and the Super keys.
bool IsModifierKey(int code);

// The UI step of a close request: closes the window when it still exists.
void CloseScriptWindow(const QPointer<CNerlGUIWindow>& window);
