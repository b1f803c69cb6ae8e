#pragma once
// Script controls: buttons, labels, the three edit kinds, combo boxes,
// popups and table views, children of a script window whose object id is
// their GuiObjectId. Also the control map operations that canvases share.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <QPushButton>
#include <QAbstractTableModel>
#include <QStringList>
#include <QTableView>

#include "gui/gui_registry.h"
#include "interpreter/value.h"

class CNerlGUIWindow;

struct TableColumn {
    std::string title;
    std::string identifier;  // the key of the column's value in DICT rows
    int32_t width = 120;
};

// A table view's data. Rows are copies of the script's Values, so a DICT or
// ARRAY row shares its storage with the script's. Only rows that were given
// a value are stored; the others below `rowCount` are UNDEFINED. Changed
// under both the interpreter lock and GuiRegistryLock, read under either.
struct TableData {
    std::vector<TableColumn> columns;
    std::map<int64_t, Value> rows;
    int64_t rowCount = 0;
};

// A push button that can also show itself as a check box or radio button,
// so that SetButton can change its style without replacing the control.
class ScriptButton : public QPushButton {
    Q_OBJECT

public:
    enum class Style { Push, CheckBox, Radio };

    using QPushButton::QPushButton;

    Style ButtonStyle() const { return style_; }
    void SetButtonStyle(Style style);
    // 0 unchecked, 1 checked, 2 indeterminate; a push button has no check
    // state: it answers 0 and ignores a new one.
    int CheckState() const { return style_ == Style::Push ? 0 : state_; }
    void SetCheckState(int state);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Style style_ = Style::Push;
    int state_ = 0;
};

// What a table view shows: the column titles and widths and the cell texts
// of the rows that hold data, taken when the view is filled. The other rows
// show empty cells and cost nothing.
class TableRowsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    void Fill(const TableData& data);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    int rows_ = 0;
    QStringList titles_;
    std::map<int, QStringList> cells_;
};

// A table view whose double clicks also report clicks that hit no row.
class ScriptTableView : public QTableView {
    Q_OBJECT

public:
    ScriptTableView(GuiObjectId id, QWidget* parent);

    TableRowsModel& Rows() { return rows_; }

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    TableRowsModel rows_;
    GuiObjectId id_;
};

// The window's control map; the caller holds GuiRegistryLock.
void RegisterControl(CNerlGUIWindow& window, GuiObjectId id, QWidget* control);
QWidget* FindControl(const CNerlGUIWindow& window, GuiObjectId id);

// A control found in the registered windows. Dereference on the UI thread.
struct FoundControl {
    QPointer<CNerlGUIWindow> window;
    QPointer<QWidget> control;
    GuiObjectId windowId = 0;
    bool found = false;
};

enum class ControlKind { Any, ComboBox, TableView, Button };

// Searches the windows in ascending id order for the control `id` of the
// given kind; takes GuiRegistryLock itself.
FoundControl FindRegisteredControl(GuiObjectId id, ControlKind kind = ControlKind::Any);

// The text of one cell: a DICT row by the column's identifier (or title when
// it has none), an ARRAY row by position; anything else is empty.
std::string TableCellText(const Value& row, const TableColumn& column, size_t index);

// Refills a table view with the data's columns and rows.
void FillListControl(ScriptTableView& list, const TableData& data);

// Moves a control or canvas to the request's "rect" in its window (UI thread).
void MoveGuiChild(QWidget& window, QWidget& child, Value& request);

// The widget's geometry as a script rect in its parent's client area.
Value ChildRectValue(const QWidget& child);
