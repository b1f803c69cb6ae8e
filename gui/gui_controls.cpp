/*
 * Creates the controls that scripts place in script windows (buttons, labels, text fields, text
 * views, combo boxes, popups and table views) and answers the script's requests to set and read
 * them. Each operation first finds the window or control in the registries under GuiRegistryLock,
 * then does the widget work in a RunOnUiThread step, where it checks again that the window or
 * control still exists. Button, combo and table commands are stored per control id in
 * ButtonCallbacks, ComboCallbacks and TableCallbacks. Table rows and columns live in
 * TableDataRegistry and are changed under the lock; after each change FillListControl copies them
 * into the view's TableRowsModel. RegisterControlOperations binds the script's operation names to
 * these handlers.
 */
#include "gui/gui_controls.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <set>
#include <string>

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "gui/coordinates.h"
#include "gui/gui_dispatch.h"
#include "gui/gui_request.h"
#include "gui/gui_windows.h"
#include "bridge/text_capture.h"
#include "bridge/text_conversion.h"
#include "bridge/ui_thread.h"
#include "interpreter/lib.h"
#include "interpreter/make_value.h"

namespace {

// Passes the byte count so the whole string converts, including any NUL bytes, instead of stopping
// at the first one.
QString ToQString(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}
// In Qt 6, toStdString yields UTF-8, which matches ToQString.
std::string ToUtf8(const QString& text) { return text.toStdString(); }

// The window's own area with its origin at 0,0. It is the reference that request rects are read
// against and that child rects are reported against.
WindowRect ClientRect(const QWidget& window) { return WindowRect{0, 0, window.width(), window.height()}; }

void PlaceChild(QWidget& child, const WindowRect& rect) {
    // Sizes are clamped at zero, so an inverted rect gives an empty child instead of a negative
    // size. For example, left 50 and right 20 give width -30, which becomes 0.
    child.setGeometry(rect.left, rect.top, std::max(0, rect.Width()), std::max(0, rect.Height()));
}

// A combo box's script rect also holds its drop-down list: max(h, 24) x 9
// from the rect's top edge. The field keeps Qt's own height and the list
// shows as many items as that extent holds.
void PlaceComboBox(QComboBox& combo, const WindowRect& rect) {
    const int fieldHeight = combo.sizeHint().height();
    const int extent = std::max(rect.Height(), 24) * 9;
    combo.setGeometry(rect.left, rect.top, std::max(0, rect.Width()), fieldHeight);
    // Example: a rect 20 high gives an extent of max(20, 24) * 9 = 216. With a 26-pixel field,
    // (216 - 26) / 26 = 7 items are visible. The outer max keeps at least one item, and the inner
    // max guards against dividing by a zero hint.
    combo.setMaxVisibleItems(std::max(1, (extent - fieldHeight) / std::max(1, fieldHeight)));
}

// A line edit cuts its text at 32,767 characters unless told otherwise; a
// control keeps all the text it is given.
void KeepWholeText(QLineEdit& edit) { edit.setMaxLength(std::numeric_limits<int>::max()); }

// Qt clears an editable combo box's text with its selection; the text stays.
void ClearSelectionKeepingText(QComboBox& combo, const QString& text) {
    QLineEdit* edit = combo.lineEdit();
    // The cursor is saved first because setCurrentIndex(-1) also rewrites the edit text.
    const int cursor = edit ? edit->cursorPosition() : 0;
    combo.setCurrentIndex(-1);
    // A non-editable popup has no line edit, so only its selection is cleared.
    if (!edit) return;
    edit->setText(text);
    edit->setCursorPosition(cursor);
}

// Qt selects the first item added to an empty combo box; the native control
// keeps having no selection until one is set.
template <class Change>
void KeepingNoSelection(QComboBox& combo, Change change) {
    // Both values are read before the change, because the change is what selects an item. Example:
    // an empty editable combo holding typed "ab" gets addItem("x"). Qt makes item 0 current, and
    // the text "ab" with no selection is then put back.
    const bool noSelection = combo.currentIndex() < 0;
    const QString text = combo.currentText();
    change();
    if (noSelection && combo.currentIndex() >= 0) ClearSelectionKeepingText(combo, text);
}

enum class CreateKind { Button, Label, Text, SecureText, TextView, Combobox, Popup, Tableview };

QWidget* CreateGuiControl(CNerlGUIWindow& window, GuiObjectId id, CreateKind kind, const std::string& title,
                          Value& request) {
    // Runs on the UI thread. A request with no rect falls back to the window's client area as
    // given to ReadRequestRect.
    const WindowRect rect = ReadRequestRect(request, "rect", ClientRect(window));
    const QString text = ToQString(title);
    QWidget* control = nullptr;
    switch (kind) {
        case CreateKind::Button: {
            auto* button = new ScriptButton(text, &window);
            // A click leaves the keyboard where it was (Tab still reaches the
            // button), so the script's own keys keep working after it.
            button->setFocusPolicy(Qt::TabFocus);
            // The button is the connection's context, so the handler is dropped when the button is
            // destroyed.
            QObject::connect(button, &QPushButton::clicked, button, [button, id] {
                if (button->ButtonStyle() == ScriptButton::Style::CheckBox) {
                    // Any state other than 1 becomes 1. So a mixed state of 2 turns checked, and
                    // only 1 turns unchecked.
                    button->SetCheckState(button->CheckState() == 1 ? 0 : 1);
                } else if (button->ButtonStyle() == ScriptButton::Style::Radio) {
                    // An automatic radio button clears the other radio buttons of its window.
                    for (auto* sibling :
                         button->parentWidget()->findChildren<ScriptButton*>(Qt::FindDirectChildrenOnly))
                        if (sibling != button && sibling->ButtonStyle() == ScriptButton::Style::Radio)
                            sibling->SetCheckState(0);
                    button->SetCheckState(1);
                }
                // Delivered after the check state has changed, so the command is sent with the
                // state already updated.
                DeliverButtonCommand(id);
            });
            control = button;
            break;
        }
        case CreateKind::Label: {
            auto* label = new QLabel(&window);
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            label->setWordWrap(true);
            // Opaque, in the window colour (Qt's own label colour differs).
            QPalette palette = label->palette();
            palette.setColor(QPalette::Window, QColor::fromRgba(SystemWindowColour()));
            label->setPalette(palette);
            label->setAutoFillBackground(true);
            label->setText(text);
            control = label;
            break;
        }
        case CreateKind::Text:
        case CreateKind::SecureText: {
            auto* edit = new QLineEdit(&window);
            // The password echo only hides what is shown; text() still returns the typed
            // characters.
            if (kind == CreateKind::SecureText) edit->setEchoMode(QLineEdit::Password);
            KeepWholeText(*edit);
            edit->setText(text);
            control = edit;
            break;
        }
        case CreateKind::TextView: {
            auto* edit = new QPlainTextEdit(&window);
            edit->setPlainText(text);
            control = edit;
            break;
        }
        case CreateKind::Combobox:
        case CreateKind::Popup: {
            auto* combo = new QComboBox(&window);
            // Only CreateCombobox is editable. A popup has no line edit, so the typing handler
            // below is never connected for it.
            combo->setEditable(kind == CreateKind::Combobox);
            // activated is emitted only for the user's choices, not for selections the script
            // sets, so script changes send no command.
            QObject::connect(combo, &QComboBox::activated, combo, [id] { DeliverComboCommand(id); });
            if (QLineEdit* field = combo->lineEdit()) {
                KeepWholeText(*field);
                // textEdited fires only for typing, not for setText, so the script's own text
                // changes do not send a command.
                QObject::connect(field, &QLineEdit::textEdited, combo, [combo, id](const QString& text) {
                    // Typing makes the text the control's own: no item stays selected.
                    if (combo->currentIndex() >= 0) ClearSelectionKeepingText(*combo, text);
                    DeliverComboCommand(id);
                });
            }
            PlaceComboBox(*combo, rect);
            control = combo;
            break;
        }
        case CreateKind::Tableview:
            control = new ScriptTableView(id, &window);
            break;
    }
    // Combo boxes were already placed by PlaceComboBox with their own field height.
    if (!dynamic_cast<QComboBox*>(control)) PlaceChild(*control, rect);
    control->show();
    // The lock covers only the registry write. FindRegisteredControl reads window.controls under
    // this lock from the calling thread.
    GuiRegistryGuard guard(GuiRegistryLock);
    RegisterControl(window, id, control);
    return control;
}

// The id is taken before the window lookup. If the window is not registered, the result is an
// empty Value and no control is made.
Value CreateControl(Value& request, CreateKind kind) {
    const GuiObjectId id = TakeGuiObjectId();
    const GuiObjectId windowId = ReadRequestHandle(request, "window");
    QPointer<CNerlGUIWindow> window;
    {
        GuiRegistryGuard guard(GuiRegistryLock);
        auto entry = WindowRegistry.find(windowId);
        if (entry == WindowRegistry.end()) return Value();
        // Kept as a QPointer because the window can be destroyed between this lookup and the
        // UI-thread step.
        window = entry->second.window;
    }
    const std::string title = ReadRequestText(request, "title");
    RunOnUiThread([&] {
        if (window) CreateGuiControl(*window, id, kind, title, request);
    });
    // Only buttons, combo boxes, popups and tables get command records. The record is keyed by the
    // control id and also remembers the owning window.
    switch (kind) {
        case CreateKind::Button:
        case CreateKind::Combobox:
        case CreateKind::Popup: {
            ControlCallback record{ReadScriptCallback(request, "command"), windowId};
            GuiRegistryGuard guard(GuiRegistryLock);
            (kind == CreateKind::Button ? ButtonCallbacks : ComboCallbacks).insert_or_assign(id, std::move(record));
            break;
        }
        case CreateKind::Tableview: {
            TableCallbackPair pair;
            pair.command = ReadScriptCallback(request, "command");
            pair.command2 = ReadScriptCallback(request, "command2");
            pair.windowId = windowId;
            GuiRegistryGuard guard(GuiRegistryLock);
            TableCallbacks.insert_or_assign(id, std::move(pair));
            // Each new table starts with empty rows and columns, which SetTableOperation then
            // fills.
            TableDataRegistry.insert_or_assign(id, MakeInterpreterShared<TableData>());
            break;
        }
        default:
            break;
    }
    return MakePointerValue(id);
}

// Gives each kind its own plain function, which is the form table.Add receives in
// RegisterControlOperations.
template <CreateKind kind>
Value CreateOperation(Value& request) {
    return CreateControl(request, kind);
}

// ---- Texts of any control ----

void SetControlText(QWidget& control, const QString& text) {
    // The casts run in order; ScriptButton is matched by the QAbstractButton case. A table view
    // matches none of them and is left unchanged.
    if (auto* edit = dynamic_cast<QLineEdit*>(&control))
        edit->setText(text);
    else if (auto* view = dynamic_cast<QPlainTextEdit*>(&control))
        view->setPlainText(text);
    else if (auto* button = dynamic_cast<QAbstractButton*>(&control))
        button->setText(text);
    else if (auto* label = dynamic_cast<QLabel*>(&control))
        label->setText(text);
    else if (auto* combo = dynamic_cast<QComboBox*>(&control)) {
        // An editable combo takes any text. A popup only selects an item whose text matches
        // exactly; with no match, its selection stays as it was.
        if (combo->isEditable())
            combo->setEditText(text);
        else if (int index = combo->findText(text, Qt::MatchExactly); index >= 0)
            combo->setCurrentIndex(index);
    }
}

// A table view, or any other widget not listed, reads as an empty string.
QString ControlText(const QWidget& control) {
    if (auto* edit = dynamic_cast<const QLineEdit*>(&control)) return edit->text();
    if (auto* view = dynamic_cast<const QPlainTextEdit*>(&control)) return view->toPlainText();
    if (auto* button = dynamic_cast<const QAbstractButton*>(&control)) return button->text();
    if (auto* label = dynamic_cast<const QLabel*>(&control)) return label->text();
    if (auto* combo = dynamic_cast<const QComboBox*>(&control)) return combo->currentText();
    return QString();
}

ScriptButton::Style ButtonStyleFromValue(Value& request) {
    // A key counts only when it is present and true. Radio wins over checkbox, and "switch" is
    // drawn as a checkbox. For example, radio false with checkbox true gives CheckBox, and all
    // keys absent or false gives Push.
    if (HasRequestKey(request, "radio") && ReadRequestFlag(request, "radio")) return ScriptButton::Style::Radio;
    if (HasRequestKey(request, "checkbox") && ReadRequestFlag(request, "checkbox"))
        return ScriptButton::Style::CheckBox;
    if (HasRequestKey(request, "switch") && ReadRequestFlag(request, "switch")) return ScriptButton::Style::CheckBox;
    return ScriptButton::Style::Push;
}

// Title, then rect, then editable are applied in that order. Here "editable" enables or disables
// the whole control, unlike in ApplyComboBoxProperties.
void ApplyControlProperties(QWidget& window, QWidget& control, Value& request, bool isSetButton) {
    const WindowRect client = ClientRect(window);
    if (HasRequestKey(request, "title")) SetControlText(control, ToQString(ReadRequestText(request, "title")));
    if (HasRequestKey(request, "rect")) {
        const WindowRect rect = ReadRequestRect(request, "rect", client);
        // A combo box's field keeps its own height wherever it is moved.
        if (auto* combo = dynamic_cast<QComboBox*>(&control))
            PlaceComboBox(*combo, rect);
        else
            PlaceChild(control, rect);
        control.update();
    }
    if (HasRequestKey(request, "editable")) control.setEnabled(ReadRequestFlag(request, "editable"));
    auto* button = dynamic_cast<ScriptButton*>(&control);
    if (!isSetButton || !button) return;
    // The style changes only when one of its keys is present, so a request that sets only the
    // status keeps the current style.
    if (HasRequestKey(request, "checkbox") || HasRequestKey(request, "switch") || HasRequestKey(request, "radio"))
        button->SetButtonStyle(ButtonStyleFromValue(request));
    // The status is applied after the style because SetCheckState ignores push buttons. A request
    // that makes a checkbox and sets its status therefore takes effect in one step.
    if (HasRequestKey(request, "status"))
        button->SetCheckState(static_cast<int>(ReadRequestInteger(request, "status")));
}

Value SetControl(Value& request, bool isSetButton) {
    // Any kind of control is accepted. The result is 0 whether or not the handle was found.
    const FoundControl found = FindRegisteredControl(ReadRequestHandle(request, "handle"));
    if (found.found) {
        RunOnUiThread([&] {
            if (found.window && found.control)
                ApplyControlProperties(*found.window, *found.control, request, isSetButton);
        });
    }
    return MakeIntValue(0);
}

Value SetTextOperation(Value& request) { return SetControl(request, false); }
Value SetButtonOperation(Value& request) { return SetControl(request, true); }

Value GetControl(Value& request, bool isGetButton) {
    const GuiObjectId id = ReadRequestHandle(request, "handle");
    enum class Answer { Title, Rect, Status } answer;
    // Only one answer is given, with title taking priority over rect, and rect over status. Status
    // is honoured only for GetButton. Without any of these keys, the result is an empty Value and
    // no lookup is made.
    if (HasRequestKey(request, "title"))
        answer = Answer::Title;
    else if (HasRequestKey(request, "rect"))
        answer = Answer::Rect;
    else if (isGetButton && HasRequestKey(request, "status"))
        answer = Answer::Status;
    else
        return Value();
    const FoundControl found =
        FindRegisteredControl(id, answer == Answer::Status ? ControlKind::Button : ControlKind::Any);
    Value result;
    if (!found.found) return result;
    RunOnUiThread([&] {
        if (!found.window || !found.control) return;
        switch (answer) {
            case Answer::Title:
                result = MakeStringValue(ToUtf8(ControlText(*found.control)));
                break;
            case Answer::Rect:
                result = ChildRectValue(*found.control);
                break;
            case Answer::Status:
                if (auto* button = dynamic_cast<ScriptButton*>(found.control.data()))
                    result = MakeIntValue(button->CheckState());
                break;
        }
    });
    return result;
}

Value GetTextOperation(Value& request) { return GetControl(request, false); }
Value GetButtonOperation(Value& request) { return GetControl(request, true); }

// ---- Combo boxes and popups ----

void ApplyComboBoxProperties(QWidget& window, QComboBox& combo, Value& request) {
    const WindowRect client = ClientRect(window);
    if (HasRequestKey(request, "addstring")) {
        const QString text = ToQString(ReadRequestText(request, "addstring"));
        KeepingNoSelection(combo, [&] { combo.addItem(text); });
    }
    if (HasRequestKey(request, "insertstring")) {
        const QString text = ToQString(ReadRequestText(request, "insertstring"));
        const int index = ReadRequestIndex(request, "index");
        KeepingNoSelection(combo, [&] {
            // A negative index appends the item. An index past count() is ignored, while index ==
            // count() inserts at the end.
            if (index < 0)
                combo.addItem(text);
            else if (index <= combo.count())
                combo.insertItem(index, text);
        });
    }
    if (HasRequestKey(request, "cursel")) {
        const int index = ReadRequestIndex(request, "cursel");
        // An index at or past the end clears the selection instead of leaving the old one.
        combo.setCurrentIndex(index < combo.count() ? index : -1);
    }
    if (HasRequestKey(request, "clear")) combo.clear();
    if (HasRequestKey(request, "remove")) combo.removeItem(ReadRequestIndex(request, "index"));
    if (HasRequestKey(request, "curstring")) SetControlText(combo, ToQString(ReadRequestText(request, "curstring")));
    if (HasRequestKey(request, "title")) SetControlText(combo, ToQString(ReadRequestText(request, "title")));
    if (HasRequestKey(request, "rect")) {
        PlaceComboBox(combo, ReadRequestRect(request, "rect", client));
        combo.update();
    }
    if (HasRequestKey(request, "editable")) {
        const bool editable = ReadRequestFlag(request, "editable");
        // The control is always enabled; "editable" only toggles the field's read-only state. A
        // popup has no line edit, so for it the key just enables the control.
        combo.setEnabled(true);
        if (combo.lineEdit()) combo.lineEdit()->setReadOnly(!editable);
    }
}

Value SetComboOperation(Value& request) {
    // The ComboBox kind makes the lookup return only QComboBox controls, which the static_cast
    // below relies on.
    const FoundControl found = FindRegisteredControl(ReadRequestHandle(request, "handle"), ControlKind::ComboBox);
    if (found.found) {
        RunOnUiThread([&] {
            if (!found.window || !found.control) return;
            ApplyComboBoxProperties(*found.window, static_cast<QComboBox&>(*found.control), request);
        });
    }
    return MakeIntValue(0);
}

Value GetComboOperation(Value& request) {
    const GuiObjectId id = ReadRequestHandle(request, "handle");
    // The first key present, in this order, decides the answer. For example, a request with both
    // "cursel" and "title" gets the current text.
    static constexpr std::string_view keys[] = {"rect", "curstring", "title", "cursel", "stringatindex"};
    const auto* key =
        std::find_if(std::begin(keys), std::end(keys), [&](std::string_view k) { return HasRequestKey(request, k); });
    if (key == std::end(keys)) return Value();
    const FoundControl found = FindRegisteredControl(id, ControlKind::ComboBox);
    Value result;
    if (!found.found) return result;
    RunOnUiThread([&] {
        if (!found.window || !found.control) return;
        const auto& combo = static_cast<const QComboBox&>(*found.control);
        if (*key == "rect") {
            result = ChildRectValue(combo);
        } else if (*key == "curstring" || *key == "title") {
            result = MakeStringValue(ToUtf8(combo.currentText()));
        } else if (*key == "cursel") {
            // -1 when no item is selected.
            result = MakeIntValue(combo.currentIndex());
        } else {
            const int index = ReadRequestIndex(request, "stringatindex");
            // An index outside the list gives an empty string, not an empty Value.
            result =
                MakeStringValue(index >= 0 && index < combo.count() ? ToUtf8(combo.itemText(index)) : std::string());
        }
    });
    return result;
}

// ---- Table views ----

void SetTableLimitError() {
    // HostErrorText is shared with other threads, hence HostTextLock.
    std::lock_guard guard(HostTextLock);
    HostErrorText = "SetTableView: a table holds at most " + std::to_string(MaxContainerElements) + " rows.";
}

// Removes the row; the later rows move up by one.
void DeleteTableRow(TableData& data, int64_t row) {
    auto later = data.rows.erase(data.rows.lower_bound(row), data.rows.upper_bound(row));
    std::map<int64_t, Value> moved;
    while (later != data.rows.end()) {
        // The later keys are moved into a separate map because map keys cannot change in place.
        // They arrive in ascending order, so each one is placed at the end.
        moved.emplace_hint(moved.end(), later->first - 1, std::move(later->second));
        later = data.rows.erase(later);
    }
    // merge cannot collide, because every key left in rows is below the deleted row.
    data.rows.merge(moved);
    --data.rowCount;
}

// All data changes happen under the lock. Their order is add, set, delete, clear, addcolumn, so a
// request with "clear" ends with no rows even if it also added one.
Value SetTableOperation(Value& request) {
    const GuiObjectId id = ReadRequestHandle(request, "handle");
    std::shared_ptr<const TableData> shown;
    {
        GuiRegistryGuard guard(GuiRegistryLock);
        auto entry = TableDataRegistry.find(id);
        if (entry == TableDataRegistry.end()) return MakeIntValue(0);
        TableData& data = *entry->second;
        if (HasRequestKey(request, "adddata")) {
            const Value& row = ReadRequestValue(request, "adddata");
            if (data.rowCount < MaxContainerElements) {
                // Appends at rowCount, which can sit past sparse keys left by setdata.
                data.rows.insert_or_assign(data.rowCount++, row);
            } else {
                SetTableLimitError();
            }
        }
        if (HasRequestKey(request, "setdata")) {
            const int64_t row = ReadRequestIndex(request, "row");
            if (row >= MaxContainerElements) {
                SetTableLimitError();
            } else if (row >= 0) {
                // Writing past the end grows the table and leaves gaps, which show as blank rows.
                // Example: rowCount 2 and setdata at row 5 give rowCount 6, with rows 2 to 4
                // empty. A negative row is ignored.
                data.rowCount = std::max(data.rowCount, row + 1);
                data.rows.insert_or_assign(row, ReadRequestValue(request, "setdata"));
            }
        }
        if (HasRequestKey(request, "delete")) {
            const int64_t row = ReadRequestIndex(request, "row");
            // Rows outside 0 to rowCount - 1 are ignored without an error.
            if (row >= 0 && row < data.rowCount) DeleteTableRow(data, row);
        }
        if (HasRequestKey(request, "clear")) {
            data.rows.clear();
            data.rowCount = 0;
        }
        if (HasRequestKey(request, "addcolumn")) {
            TableColumn column;
            column.title = ReadRequestText(request, "addcolumn");
            if (HasRequestKey(request, "identifier")) column.identifier = ReadRequestText(request, "identifier");
            if (HasRequestKey(request, "width")) {
                // Cut toward zero, kept within 32 bits.
                const double width = std::clamp(ReadRequestNumber(request, "width"), -2147483648.0, 2147483647.0);
                // Example: 120.7 gives 120, -3.9 gives -3, and 1e12 gives 2147483647. Negative
                // widths are later shown as 0 by FillListControl.
                column.width = static_cast<int32_t>(width);
            }
            data.columns.push_back(std::move(column));
        }
        // Holding the shared pointer keeps the data alive for the UI step after the lock is
        // released.
        shown = entry->second;
    }
    // If no view is found, for example because its window has closed, the changed data is still
    // kept in the registry.
    const FoundControl found = FindRegisteredControl(id, ControlKind::TableView);
    if (found.found) {
        // The step runs under this thread's interpreter lock, which every
        // change of the data needs too: it reads the data as it is now.
        RunOnUiThread([&] {
            if (found.control) FillListControl(static_cast<ScriptTableView&>(*found.control), *shown);
        });
    }
    return MakeIntValue(0);
}

Value GetTableOperation(Value& request) {
    const GuiObjectId id = ReadRequestHandle(request, "handle");
    {
        GuiRegistryGuard guard(GuiRegistryLock);
        auto entry = TableDataRegistry.find(id);
        if (entry == TableDataRegistry.end()) return Value();
        // Row data is answered straight from the registry without the UI thread. A missing or gap
        // row gives an empty Value. getdata takes priority over rect, and rect over cursel.
        if (HasRequestKey(request, "getdata")) return TableRowValue(*entry->second, ReadRequestIndex(request, "row"));
    }
    const bool wantsRect = HasRequestKey(request, "rect");
    if (!wantsRect && !HasRequestKey(request, "cursel")) return Value();
    const FoundControl found = FindRegisteredControl(id, ControlKind::TableView);
    Value result;
    if (!found.found) return result;
    RunOnUiThread([&] {
        if (!found.control) return;
        const auto& table = static_cast<const ScriptTableView&>(*found.control);
        if (wantsRect) {
            result = ChildRectValue(table);
            return;
        }
        // Selected indexes come one per column. The smallest row is taken, and -1 is returned when
        // nothing is selected.
        int first = -1;
        for (const QModelIndex& index : table.selectionModel()->selectedIndexes())
            if (first < 0 || index.row() < first) first = index.row();
        result = MakeIntValue(first);
    });
    return result;
}

}  // namespace

// ---- ScriptButton ----

void ScriptButton::SetButtonStyle(Style style) {
    // The check state is kept across style changes and shows again if the button becomes a
    // checkbox or radio button again.
    style_ = style;
    update();
}

void ScriptButton::SetCheckState(int state) {
    // Push buttons keep no state, so the status of a push button cannot be set.
    if (style_ == Style::Push) return;
    state_ = state;
    update();
}

// Check boxes and radio buttons keep QPushButton's click handling but are drawn by the style as
// the matching control. State 1 is on, 2 is mixed, and anything else is off.
void ScriptButton::paintEvent(QPaintEvent* event) {
    if (style_ == Style::Push) {
        QPushButton::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionButton option;
    option.initFrom(this);
    option.text = text();
    option.state |= state_ == 1 ? QStyle::State_On : state_ == 2 ? QStyle::State_NoChange : QStyle::State_Off;
    // Shows the pressed look while the mouse holds the button down.
    if (isDown()) option.state |= QStyle::State_Sunken;
    painter.drawControl(style_ == Style::CheckBox ? QStyle::CE_CheckBox : QStyle::CE_RadioButton, option);
}

// ---- ScriptTableView ----

ScriptTableView::ScriptTableView(GuiObjectId id, QWidget* parent) : QTableView(parent), id_(id) {
    // rows_ is the view's own model, which FillListControl refills through Rows().
    setModel(&rows_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    verticalHeader()->hide();
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Only newly selected rows send commands; a selection that is only cleared sends none. The set
    // gives each row once, although each of its columns is listed.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection&) {
                std::set<int> rows;
                for (const QModelIndex& index : selected.indexes()) rows.insert(index.row());
                for (int row : rows) DeliverTableCommand(id_, row, false);
            });
}

void ScriptTableView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The base handler runs first, so the click's own selection command comes before this
    // double-click one. rowAt gives -1 for a click below the last row.
    QTableView::mouseDoubleClickEvent(event);
    DeliverTableCommand(id_, rowAt(event->position().toPoint().y()), true);
}

// ---- Shared functions ----

Value TableRowValue(const TableData& data, int64_t row) {
    const auto found = data.rows.find(row);
    // The row value is returned by value, so the caller gets its own Value and not the stored one.
    return found == data.rows.end() ? Value() : found->second;
}

void RegisterControl(CNerlGUIWindow& window, GuiObjectId id, QWidget* control) {
    // A QPointer reads as null once the control is destroyed, and a second registration under the
    // same id replaces the first.
    window.controls.insert_or_assign(id, QPointer<QWidget>(control));
}

QWidget* FindControl(const CNerlGUIWindow& window, GuiObjectId id) {
    auto entry = window.controls.find(id);
    // Null both for an unknown id and for a control that has been destroyed.
    return entry == window.controls.end() ? nullptr : entry->second.data();
}

// Searches every live window for the id, and returns the first one whose control fits the kind.
// The pointers are used after the lock is released, which is why callers check them again on the
// UI thread.
FoundControl FindRegisteredControl(GuiObjectId id, ControlKind kind) {
    GuiRegistryGuard guard(GuiRegistryLock);
    for (const auto& [windowId, entry] : WindowRegistry) {
        CNerlGUIWindow* window = entry.window.data();
        if (!window) continue;
        QWidget* control = FindControl(*window, id);
        if (!control) continue;
        const bool fits = kind == ControlKind::Any ||
                          (kind == ControlKind::ComboBox && dynamic_cast<QComboBox*>(control)) ||
                          (kind == ControlKind::TableView && dynamic_cast<ScriptTableView*>(control)) ||
                          (kind == ControlKind::Button && dynamic_cast<ScriptButton*>(control));
        if (fits) return FoundControl{window, control, windowId, true};
    }
    return FoundControl{};
}

std::string TableCellText(const Value& row, const TableColumn& column, size_t index) {
    // A dict row is keyed by the column identifier, or by its title when the identifier is empty.
    // An array row is read by column position, and any other value gives empty cells. Example:
    // columns "Name" (identifier "n") and "Age" with the row {"n": "Bo", "Age": 3} give "Bo" and
    // "3".
    if (row.type == ValueType::Dict && row.dict()) {
        const Value* found =
            row.dict()->pairs.FindShown(std::string_view(column.identifier.empty() ? column.title : column.identifier));
        return found ? ValueToText(*found) : std::string();
    }
    if (row.type == ValueType::Array && row.array())
        return index < row.array()->elements.size() ? ValueToText(row.array()->elements[index]) : std::string();
    return std::string();
}

void TableRowsModel::Fill(const TableData& data) {
    beginResetModel();
    // The row count comes from rowCount, not from the stored rows, so gaps still take up lines.
    rows_ = static_cast<int>(data.rowCount);
    titles_.clear();
    for (const TableColumn& column : data.columns) titles_ << ToQString(column.title);
    cells_.clear();
    // Cells are stored only for rows that have a value; the view asks data() for the rest.
    for (const auto& [row, value] : data.rows) {
        QStringList& texts = cells_[static_cast<int>(row)];
        for (size_t c = 0; c < data.columns.size(); ++c) texts << ToQString(TableCellText(value, data.columns[c], c));
    }
    endResetModel();
}

int TableRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int TableRowsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(titles_.size());
}

QVariant TableRowsModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return QVariant();
    auto found = cells_.find(index.row());
    // Gap rows and missing cells show an empty string.
    if (found == cells_.end() || index.column() >= found->second.size()) return QString();
    return found->second[index.column()];
}

QVariant TableRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only the horizontal header has content; the vertical header is hidden by the view.
    if (orientation != Qt::Horizontal || section < 0 || section >= titles_.size()) return QVariant();
    if (role == Qt::DisplayRole) return titles_[section];
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return QVariant();
}

void FillListControl(ScriptTableView& list, const TableData& data) {
    list.Rows().Fill(data);
    // Widths are set after Fill, so that the columns already exist in the model. Negative widths
    // become 0.
    for (size_t i = 0; i < data.columns.size(); ++i)
        list.setColumnWidth(static_cast<int>(i), std::max(0, data.columns[i].width));
}

void MoveGuiChild(QWidget& window, QWidget& child, Value& request) {
    // Unlike ApplyControlProperties, this places every child by its full rect, combo boxes
    // included.
    PlaceChild(child, ReadRequestRect(request, "rect", ClientRect(window)));
    child.update();
}

Value ChildRectValue(const QWidget& child) {
    const QWidget* parent = child.parentWidget();
    // The rect is reported against the parent's client area, or against a default WindowRect when
    // there is no parent.
    const WindowRect reference = parent ? ClientRect(*parent) : WindowRect{};
    return RectToValueArray(WindowRectOf(child.geometry()), reference);
}

void RegisterControlOperations(GuiOperationTable& table) {
    table.Add("CreateButton", CreateOperation<CreateKind::Button>);
    table.Add("CreateLabel", CreateOperation<CreateKind::Label>);
    table.Add("CreateText", CreateOperation<CreateKind::Text>);
    table.Add("CreateSecureText", CreateOperation<CreateKind::SecureText>);
    table.Add("CreateTextView", CreateOperation<CreateKind::TextView>);
    table.Add("CreateCombobox", CreateOperation<CreateKind::Combobox>);
    table.Add("CreatePopup", CreateOperation<CreateKind::Popup>);
    table.Add("CreateTableview", CreateOperation<CreateKind::Tableview>);
    // The text-field, secure-field and text-view names share one handler, which works on any
    // registered control.
    for (const char* name : {"SetTextField", "SetSecureTextField", "SetTextView"}) table.Add(name, SetTextOperation);
    table.Add("SetButton", SetButtonOperation);
    for (const char* name : {"GetTextField", "GetSecureTextField", "GetTextView"}) table.Add(name, GetTextOperation);
    table.Add("GetButton", GetButtonOperation);
    table.Add("SetComboBox", SetComboOperation);
    // Combo boxes and popups share their set and get handlers.
    table.Add("SetPopupButton", SetComboOperation);
    table.Add("GetComboBox", GetComboOperation);
    table.Add("GetPopupButton", GetComboOperation);
    table.Add("SetTableView", SetTableOperation);
    table.Add("GetTableView", GetTableOperation);
}
