// Script controls: creation, Set and Get operations, combo boxes and tables.
#include <chrono>
#include <filesystem>
#include <string>

#include <QComboBox>
#include <QLineEdit>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "gui/coordinates.h"
#include "gui/gui_controls.h"
#include "gui_controls_support.h"
#include "host/runner.h"
#include "bridge/ui_thread.h"
#include "interpreter/make_value.h"

namespace {

using ControlTest = ScriptWindowTest;

// A plain INT holding the window's id is not a handle, so no window is found. The request gains no
// "rect", so creation stops before reading keys. The label made next gets id before + 1, which
// pins how far the failed create moved the counter.
TEST_F(ControlTest, CreateForAMissingWindowUsesAnIdAndAnswersUndefined) {
    const GuiObjectId before = NextGuiObjectId.load();
    Value request =
        Request({{"type", Value("CreateButton")}, {"window", MakeIntValue(IdOf(window))}, {"title", Value("x")}});
    EXPECT_EQ(Dispatch(request).type, ValueType::Undefined);
    // An INT naming the window's id names no object.
    EXPECT_FALSE(HasKey(request, "rect"));
    const Value next = Create("CreateLabel");
    EXPECT_EQ(IdOf(next), before + 1);
}

// A create writes every key it read back into the request, and absent "rect" and "command" appear
// as Undefined. "param" is read only when "command" is present, and then "param", "global",
// "curdir" and "title" are all added.
TEST_F(ControlTest, CreateButtonAddsTheKeysItRead) {
    Value plain = Request({{"type", Value("CreateButton")}, {"window", window}, {"title", Value("OK")}});
    const Value button = Dispatch(plain);
    ASSERT_EQ(button.type, ValueType::Handle);
    for (const char* key : {"rect", "command"}) {
        EXPECT_TRUE(HasKey(plain, key)) << key;
        EXPECT_EQ(Key(plain, key).type, ValueType::Undefined) << key;
    }
    EXPECT_FALSE(HasKey(plain, "param"));

    Value withCommand = Request({{"type", Value("CreateButton")}, {"window", window}, {"command", Value("f")}});
    Dispatch(withCommand);
    for (const char* key : {"param", "global", "curdir", "title"}) EXPECT_TRUE(HasKey(withCommand, key)) << key;

    auto* widget = dynamic_cast<QPushButton*>(Widget(button));
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->text(), "OK");
    // isVisibleTo the parent shows the button is shown within the window, not merely created.
    EXPECT_TRUE(widget->isVisibleTo(widget->parentWidget()));
}

// The fixture's client area is 300 high. A label without a rect gets Qt geometry (0, 0, 320, 240),
// which GetTextField reports with y 300 - 0 - 240 = 60.
TEST_F(ControlTest, RectsAreMeasuredFromTheBottomLeftOfTheClientArea) {
    const Value label = Create("CreateLabel", {{"title", Value("L")}});
    EXPECT_EQ(Widget(label)->geometry(), QRect(0, 0, 320, 240));
    EXPECT_EQ(Ints(Dispatch(Request({{"type", Value("GetTextField")}, {"handle", label}, {"rect", Value()}}))),
              (std::vector<int64_t>{0, 60, 320, 240}));

    const Value text = Create("CreateText", {{"rect", Rect(10, 20, 100, 30)}, {"title", Value("hello")}});
    // Rect (10, 20, 100, 30) puts the Qt top at 300 - 20 - 30 = 250.
    EXPECT_EQ(Widget(text)->geometry(), QRect(10, 250, 100, 30));
    // "title" wins over "rect" when both are asked for.
    const Value answer =
        Dispatch(Request({{"type", Value("GetTextField")}, {"handle", text}, {"rect", Value()}, {"title", Value()}}));
    EXPECT_EQ(answer.text(), "hello");
    // GetTextField with none of its known keys answers Undefined.
    EXPECT_EQ(Dispatch(Request({{"type", Value("GetTextField")}, {"handle", text}})).type, ValueType::Undefined);

    Dispatch(Request({{"type", Value("SetTextField")},
                      {"handle", text},
                      {"rect", Rect(5, 5, 50, 20)},
                      {"editable", MakeIntValue(0)}}));
    // The new rect gives a top of 300 - 5 - 20 = 275, and "editable" 0 disables the text field.
    EXPECT_EQ(Widget(text)->geometry(), QRect(5, 275, 50, 20));
    EXPECT_FALSE(Widget(text)->isEnabled());
}

// The top is 300 - 10 - 20 = 270. The height is not checked, only top, left and width.
TEST_F(ControlTest, ComboBoxTopEdgeStaysWhereTheRectPutsIt) {
    const Value combo = Create("CreateCombobox", {{"rect", Rect(10, 10, 200, 20)}});
    const QRect geometry = Widget(combo)->geometry();
    EXPECT_EQ(geometry.top(), 300 - 10 - 20);
    EXPECT_EQ(geometry.left(), 10);
    EXPECT_EQ(geometry.width(), 200);
}

// Whatever these huge floats become inside the control, each reported number must fit the signed
// 32-bit range.
TEST_F(ControlTest, HugeRectsAnswerThirtyTwoBitNumbers) {
    const Value button = Create("CreateButton", {{"title", Value("b")}});
    Dispatch(Request({{"type", Value("SetButton")},
                      {"handle", button},
                      {"rect", Array({MakeFloatValue(1e300), MakeFloatValue(-1e300), MakeFloatValue(1e308),
                                      MakeFloatValue(0.5)})}}));
    for (int64_t number :
         Ints(Dispatch(Request({{"type", Value("GetButton")}, {"handle", button}, {"rect", Value()}})))) {
        EXPECT_GE(number, -2147483648LL);
        EXPECT_LE(number, 2147483647LL);
    }
}

TEST_F(ControlTest, TextsOfEveryEditKindAndOfButtons) {
    struct Case {
        const char* create;
        const char* set;
        const char* get;
    };
    // A label answers the text-field operations, so it uses SetTextField and GetTextField.
    const Case cases[] = {{"CreateText", "SetTextField", "GetTextField"},
                          {"CreateSecureText", "SetSecureTextField", "GetSecureTextField"},
                          {"CreateTextView", "SetTextView", "GetTextView"},
                          {"CreateButton", "SetButton", "GetButton"},
                          {"CreateLabel", "SetTextField", "GetTextField"}};
    for (const Case& c : cases) {
        // The title carries a non-ASCII character, so each kind must round-trip it unchanged.
        const Value control = Create(c.create, {{"title", Value("first ü")}});
        EXPECT_EQ(Dispatch(Request({{"type", Value(c.get)}, {"handle", control}, {"title", Value()}})).text(),
                  "first ü")
            << c.create;
        EXPECT_EQ(
            Dispatch(Request({{"type", Value(c.set)}, {"handle", control}, {"title", Value("second")}})).integer(), 0);
        EXPECT_EQ(Dispatch(Request({{"type", Value(c.get)}, {"handle", control}, {"title", Value()}})).text(), "second")
            << c.create;
    }
    // Texts far beyond a line edit's default maximum length stay whole.
    const std::string longText(100000, 'w');
    // QLineEdit's default maxLength is 32767. These 100000 characters, plus one appended by Set,
    // must come back whole for text, secure text and combo box.
    const Case longCases[] = {{"CreateText", "SetTextField", "GetTextField"},
                              {"CreateSecureText", "SetSecureTextField", "GetSecureTextField"},
                              {"CreateCombobox", "SetComboBox", "GetComboBox"}};
    for (const Case& c : longCases) {
        const Value control = Create(c.create, {{"title", Value(longText)}});
        Dispatch(Request({{"type", Value(c.set)}, {"handle", control}, {"title", Value(longText + "!")}}));
        EXPECT_EQ(Dispatch(Request({{"type", Value(c.get)}, {"handle", control}, {"title", Value()}})).text().size(),
                  longText.size() + 1)
            << c.create;
    }
    // The length is also checked on the created widget itself, which covers the create path as
    // well as Set.
    if (auto* created = dynamic_cast<QLineEdit*>(Widget(Create("CreateText", {{"title", Value(longText)}})))) {
        EXPECT_EQ(created->text().size(), static_cast<qsizetype>(longText.size()));
    }
    // Set on an id no window holds: INT 0; Get: UNDEFINED.
    const Value nothing = MakePointerValue(int64_t{99999999});
    const Value set = Dispatch(Request({{"type", Value("SetTextField")}, {"handle", nothing}, {"title", Value("x")}}));
    EXPECT_EQ(set.type, ValueType::Int);
    EXPECT_EQ(Dispatch(Request({{"type", Value("GetTextField")}, {"handle", nothing}, {"title", Value()}})).type,
              ValueType::Undefined);
}

// "radio" 1 makes a radio button and "checkbox" 0 returns it to a push button. "switch" 1 gives a
// check box, and "status" sets its checked state in the same request.
TEST_F(ControlTest, ButtonStylesAndCheckStates) {
    const Value button = Create("CreateButton", {{"title", Value("B")}});
    auto* widget = dynamic_cast<ScriptButton*>(Widget(button));
    ASSERT_NE(widget, nullptr);
    // As in the canvas fixture's Draw, the caller's keys go in first and "type" and "handle" are
    // forced after them.
    auto setButton = [&](std::initializer_list<std::pair<const char*, Value>> keys) {
        Value request = Request(keys);
        request.dict()->pairs.insert_or_assign(Value("type"), Value("SetButton"));
        request.dict()->pairs.insert_or_assign(Value("handle"), button);
        Dispatch(request);
    };
    auto status = [&] {
        return Dispatch(Request({{"type", Value("GetButton")}, {"handle", button}, {"status", Value()}}));
    };

    setButton({{"radio", MakeIntValue(1)}});
    EXPECT_EQ(widget->ButtonStyle(), ScriptButton::Style::Radio);
    setButton({{"checkbox", MakeIntValue(0)}});
    EXPECT_EQ(widget->ButtonStyle(), ScriptButton::Style::Push);
    setButton({{"switch", MakeIntValue(1)}, {"status", MakeIntValue(1)}});
    EXPECT_EQ(widget->ButtonStyle(), ScriptButton::Style::CheckBox);
    EXPECT_EQ(status().integer(), 1);
    // A click toggles an automatic check box.
    widget->click();
    EXPECT_EQ(status().integer(), 0);
    // "radio" wins over "checkbox".
    setButton({{"checkbox", MakeIntValue(1)}, {"radio", MakeIntValue(1)}});
    EXPECT_EQ(widget->ButtonStyle(), ScriptButton::Style::Radio);
    // SetTextField's keys do not change styles.
    Dispatch(Request({{"type", Value("SetTextField")}, {"handle", button}, {"checkbox", MakeIntValue(1)}}));
    EXPECT_EQ(widget->ButtonStyle(), ScriptButton::Style::Radio);

    // GetButton on a label answers Undefined, so button queries skip controls of other kinds.
    const Value label = Create("CreateLabel");
    EXPECT_EQ(Dispatch(Request({{"type", Value("GetButton")}, {"handle", label}, {"status", Value()}})).type,
              ValueType::Undefined);
}

// A push button has no check state, whatever a check box stored before.
TEST_F(ControlTest, PushButtonsAnswerNoCheckState) {
    const Value button = Create("CreateButton", {{"title", Value("B")}});
    auto setButton = [&](const char* key, int64_t value) {
        Dispatch(Request({{"type", Value("SetButton")}, {"handle", button}, {key, MakeIntValue(value)}}));
    };
    auto status = [&] {
        return Dispatch(Request({{"type", Value("GetButton")}, {"handle", button}, {"status", Value()}}));
    };
    // On a push button "status" 1 is not stored, but once the button is a check box it is. Turning
    // it back into a push button answers INT 0 instead of the stored 1.
    setButton("status", 1);
    EXPECT_EQ(status().integer(), 0);
    setButton("checkbox", 1);
    setButton("status", 1);
    EXPECT_EQ(status().integer(), 1);
    setButton("checkbox", 0);
    EXPECT_EQ(status().type, ValueType::Int);
    EXPECT_EQ(status().integer(), 0);
}

// Items added to a new popup or combo box leave it without a selection.
TEST_F(ControlTest, NewComboBoxesHaveNoSelectionUntilOneIsSet) {
    // Both kinds must behave the same, and each iteration creates its own control.
    for (const char* kind : {"CreatePopup", "CreateCombobox"}) {
        const Value combo = Create(kind);
        auto set = [&](std::initializer_list<std::pair<const char*, Value>> keys) {
            Value request = Request(keys);
            request.dict()->pairs.insert_or_assign(Value("type"), Value("SetComboBox"));
            request.dict()->pairs.insert_or_assign(Value("handle"), combo);
            Dispatch(request);
        };
        auto get = [&](const char* key) {
            return Dispatch(Request({{"type", Value("GetComboBox")}, {"handle", combo}, {key, Value()}}));
        };
        set({{"addstring", Value("alpha")}});
        EXPECT_EQ(get("cursel").integer(), -1) << kind;
        EXPECT_EQ(get("title").text(), "") << kind;
        set({{"insertstring", Value("beta")}, {"index", MakeIntValue(0)}});
        EXPECT_EQ(get("cursel").integer(), -1) << kind;
        set({{"cursel", MakeIntValue(1)}});
        // Inserting "beta" at 0 makes the items beta, alpha, so cursel 1 selects "alpha". Adding
        // "gamma" at the end keeps index 1.
        EXPECT_EQ(get("title").text(), "alpha") << kind;
        set({{"addstring", Value("gamma")}});
        EXPECT_EQ(get("cursel").integer(), 1) << kind;
    }
    // Typed text stays when the first item comes.
    const Value typed = Create("CreateCombobox");
    // "curstring" sets the combo box's edit text, and the first "addstring" leaves that text in
    // place.
    Dispatch(Request({{"type", Value("SetComboBox")}, {"handle", typed}, {"curstring", Value("own")}}));
    Dispatch(Request({{"type", Value("SetComboBox")}, {"handle", typed}, {"addstring", Value("item")}}));
    EXPECT_EQ(Dispatch(Request({{"type", Value("GetComboBox")}, {"handle", typed}, {"title", Value()}})).text(), "own");
}

// Labels are opaque in the window's own colour.
TEST_F(ControlTest, LabelsTakeTheWindowColour) {
    // The label's title is empty, so pixel (5, 5) shows only its background.
    const Value label = Create("CreateLabel", {{"rect", Rect(0, 0, 50, 20)}, {"title", Value("")}});
    const QImage image = Widget(label)->grab().toImage();
    EXPECT_EQ(QColor(image.pixel(5, 5)).name(), QColor::fromRgba(SystemWindowColour()).name());
}

// A popup is a non-editable QComboBox driven by SetPopupButton and GetPopupButton.
TEST_F(ControlTest, ComboBoxItemsAndSelection) {
    const Value popup = Create("CreatePopup");
    auto* combo = dynamic_cast<QComboBox*>(Widget(popup));
    ASSERT_NE(combo, nullptr);
    EXPECT_FALSE(combo->isEditable());
    auto set = [&](Value request) {
        request.dict()->pairs.insert_or_assign(Value("type"), Value("SetPopupButton"));
        request.dict()->pairs.insert_or_assign(Value("handle"), popup);
        Dispatch(request);
        return request;
    };
    auto get = [&](const char* key, Value value = Value()) {
        return Dispatch(Request({{"type", Value("GetPopupButton")}, {"handle", popup}, {key, value}}));
    };
    set(Request({{"addstring", Value("b")}, {"cursel", MakeIntValue(0)}}));
    EXPECT_EQ(get("cursel").integer(), 0);
    set(Request({{"addstring", Value("c")}}));
    set(Request({{"insertstring", Value("a")}, {"index", MakeIntValue(0)}}));
    set(Request({{"insertstring", Value("d")}, {"index", MakeIntValue(-1)}}));
    // After adding "c", inserting "a" at 0 and "d" at -1, the items are a, b, c, d, so an index of
    // -1 appends.
    EXPECT_EQ(get("stringatindex", MakeIntValue(0)).text(), "a");
    EXPECT_EQ(get("stringatindex", MakeIntValue(3)).text(), "d");
    // Indexes past the end or below zero answer an empty text, not Undefined.
    EXPECT_EQ(get("stringatindex", MakeIntValue(99)).text(), "");
    EXPECT_EQ(get("stringatindex", MakeIntValue(-1)).text(), "");
    // The selection follows item "b" as "a" is inserted ahead of it.
    EXPECT_EQ(get("curstring").text(), "b");

    // "remove" without "index" removes item 0, and the request gains "index".
    const Value removal = set(Request({{"remove", MakeIntValue(5)}}));
    EXPECT_TRUE(HasKey(removal, "index"));
    // The 5 under "remove" is not used as an index. Item "a" at 0 is removed, leaving "b" first.
    EXPECT_EQ(get("stringatindex", MakeIntValue(0)).text(), "b");
    set(Request({{"cursel", MakeIntValue(-1)}}));
    EXPECT_EQ(get("cursel").integer(), -1);
    set(Request({{"clear", Value()}}));
    EXPECT_EQ(combo->count(), 0);
    EXPECT_EQ(get("title").text(), "");
    // With no key named, the Get answers Undefined.
    EXPECT_EQ(Dispatch(Request({{"type", Value("GetPopupButton")}, {"handle", popup}})).type, ValueType::Undefined);

    // An editable combo box keeps typed text; "editable" 0 makes it read-only.
    const Value editable = Create("CreateCombobox");
    // "editable" 0 on a combo box keeps it enabled and makes only its line edit read-only, whereas
    // a text field is disabled.
    Dispatch(Request({{"type", Value("SetComboBox")},
                      {"handle", editable},
                      {"curstring", Value("typed")},
                      {"editable", MakeIntValue(0)}}));
    EXPECT_EQ(Dispatch(Request({{"type", Value("GetComboBox")}, {"handle", editable}, {"title", Value()}})).text(),
              "typed");
    auto* editableCombo = dynamic_cast<QComboBox*>(Widget(editable));
    ASSERT_NE(editableCombo, nullptr);
    EXPECT_TRUE(editableCombo->isEnabled());
    EXPECT_TRUE(editableCombo->lineEdit()->isReadOnly());

    // Combo operations skip controls of other kinds.
    const Value text = Create("CreateText", {{"title", Value("t")}});
    // SetComboBox on a text field leaves its title unchanged.
    Dispatch(Request({{"type", Value("SetComboBox")}, {"handle", text}, {"title", Value("changed")}}));
    EXPECT_EQ(Dispatch(Request({{"type", Value("GetTextField")}, {"handle", text}, {"title", Value()}})).text(), "t");
    EXPECT_EQ(Dispatch(Request({{"type", Value("GetComboBox")}, {"handle", text}, {"title", Value()}})).type,
              ValueType::Undefined);
}

// Each test gets a 300 by 200 table view. Set forces "type" and "handle" after the caller's keys
// and expects INT 0, and Row asks for one row's stored data.
class TableTest : public ScriptWindowTest {
protected:
    void SetUp() override {
        ScriptWindowTest::SetUp();
        table = Create("CreateTableview", {{"rect", Rect(0, 0, 300, 200)}});
        ASSERT_EQ(table.type, ValueType::Handle);
    }
    void Set(std::initializer_list<std::pair<const char*, Value>> keys) {
        Value request = Request(keys);
        request.dict()->pairs.insert_or_assign(Value("type"), Value("SetTableView"));
        request.dict()->pairs.insert_or_assign(Value("handle"), table);
        EXPECT_EQ(Dispatch(request).integer(), 0);
    }
    Value Row(int64_t row) {
        return Dispatch(Request(
            {{"type", Value("GetTableView")}, {"handle", table}, {"getdata", Value()}, {"row", MakeIntValue(row)}}));
    }
    QString Cell(int row, int column) {
        auto* list = dynamic_cast<QTableView*>(Widget(table));
        if (!list) return QStringLiteral("<none>");
        return list->model()->index(row, column).data().toString();
    }
    Value table;
};

TEST_F(TableTest, RowsShowByColumnKeyOrPosition) {
    // "Name" has identifier "name", so dictionary rows are looked up under "name". "Age" has no
    // identifier, so rows are looked up under its title.
    Set({{"addcolumn", Value("Name")}, {"identifier", Value("name")}});
    Set({{"addcolumn", Value("Age")}, {"width", MakeFloatValue(80.9)}});
    Value ann = MakeDictValue();
    ann.dict()->pairs.insert_or_assign(Value("name"), Value("Ann"));
    ann.dict()->pairs.insert_or_assign(Value("Age"), MakeFloatValue(2.5));
    Set({{"adddata", ann}});
    // Array rows fill columns by position and ignore extra elements. The INT row that follows
    // gives empty cells.
    Set({{"adddata", Array({Value("Bob"), MakeIntValue(-42), Value("extra")})}});
    Set({{"adddata", MakeIntValue(7)}});
    EXPECT_EQ(Cell(0, 0), "Ann");
    // Floats are shown with six decimals.
    EXPECT_EQ(Cell(0, 1), "2.500000");
    EXPECT_EQ(Cell(1, 0), "Bob");
    EXPECT_EQ(Cell(1, 1), "-42");
    EXPECT_EQ(Cell(2, 0), "");
    auto* list = dynamic_cast<QTableView*>(Widget(table));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->model()->columnCount(), 2);
    EXPECT_EQ(list->model()->rowCount(), 3);
    // A width of 80.9 is cut to 80.
    EXPECT_EQ(list->columnWidth(1), 80);
    EXPECT_EQ(list->model()->headerData(0, Qt::Horizontal).toString(), "Name");
}

TEST_F(TableTest, SetDataExtendsDeleteAndClearRemove) {
    Set({{"adddata", Array({Value("a")})}});
    Set({{"adddata", Array({Value("b")})}});
    // Setting row 5 of a two-row table leaves rows 2 to 4 without data, so they answer Undefined,
    // and row 6 is past the end.
    Set({{"setdata", Array({Value("f")})}, {"row", MakeIntValue(5)}});
    for (int64_t row = 2; row <= 4; ++row) EXPECT_EQ(Row(row).type, ValueType::Undefined) << row;
    EXPECT_EQ(Row(5).type, ValueType::Array);
    EXPECT_EQ(Row(6).type, ValueType::Undefined);
    // A negative row is ignored.
    Set({{"setdata", Array({Value("neg")})}, {"row", MakeIntValue(-1)}});
    EXPECT_EQ(Row(-1).type, ValueType::Undefined);
    // Deleting row 0 shifts the rest up, so "b" becomes row 0 and the row set at 5 moves to 4.
    // Deleting row 40, past the end, changes nothing.
    Set({{"delete", Value()}, {"row", MakeIntValue(0)}});
    EXPECT_EQ(Row(0).array()->elements[0].text(), "b");
    Set({{"delete", Value()}, {"row", MakeIntValue(40)}});
    EXPECT_EQ(Row(4).type, ValueType::Array);
    Set({{"clear", Value()}});
    EXPECT_EQ(Row(0).type, ValueType::Undefined);
}

// Rows far out are cheap: only rows that hold data are stored; rows past
// the container limit are refused with a clear error.
TEST_F(TableTest, FarRowsAreSparseAndRowsPastTheLimitAreRefused) {
    Set({{"addcolumn", Value("c")}});
    // Row 5000000 gives a rowCount of 5000001, yet only one row is stored.
    Set({{"setdata", Array({Value("far")})}, {"row", MakeIntValue(5000000)}});
    EXPECT_EQ(Row(5000000).array()->elements[0].text(), "far");
    EXPECT_EQ(Row(4999999).type, ValueType::Undefined);
    EXPECT_EQ(Cell(5000000, 0), "far");
    {
        GuiRegistryGuard guard(GuiRegistryLock);
        const TableData& data = *TableDataRegistry.at(IdOf(table));
        EXPECT_EQ(data.rowCount, 5000001);
        EXPECT_EQ(data.rows.size(), 1u);
    }
    // Deleting row 3 shifts the far row down to 4999999.
    Set({{"delete", Value()}, {"row", MakeIntValue(3)}});
    EXPECT_EQ(Row(4999999).array()->elements[0].text(), "far");

    // 16777216 is the first refused index, one past the largest allowed, 16777215. 2147483647
    // checks the top of the 32-bit range. The error text is cleared first, so each case must set
    // it again.
    for (int64_t row : {int64_t{16777216}, int64_t{2147483647}}) {
        {
            std::lock_guard guard(HostTextLock);
            HostErrorText.clear();
        }
        Set({{"setdata", Array({Value("x")})}, {"row", MakeIntValue(row)}});
        EXPECT_EQ(Row(row).type, ValueType::Undefined);
        std::lock_guard guard(HostTextLock);
        EXPECT_EQ(HostErrorText, "SetTableView: a table holds at most 16777216 rows.") << row;
    }
}

TEST_F(TableTest, RowsShareTheScriptsStorage) {
    Set({{"addcolumn", Value("name")}});
    Value row = MakeDictValue();
    row.dict()->pairs.insert_or_assign(Value("name"), Value("old"));
    Set({{"adddata", row}});
    const Value stored = Row(0);
    // The stored row is the very dictionary the script holds, not a copy.
    EXPECT_EQ(stored.dict(), row.dict());
    row.dict()->pairs.insert_or_assign(Value("name"), Value("new"));
    EXPECT_EQ(Cell(0, 0), "old");  // shows only once the list is refilled
    // An empty SetTableView refills the view from the stored rows, so the change made after adding
    // the row now shows.
    Set({});
    EXPECT_EQ(Cell(0, 0), "new");
}

TEST_F(TableTest, SelectionAndRectAndClosedWindow) {
    Set({{"adddata", Array({Value("a")})}, {"addcolumn", Value("c")}});
    Set({{"adddata", Array({Value("b")})}});
    // No row is selected at first, so the answer is -1.
    EXPECT_EQ(Dispatch(Request({{"type", Value("GetTableView")}, {"handle", table}, {"cursel", Value()}})).integer(),
              -1);
    dynamic_cast<QTableView*>(Widget(table))->selectRow(1);
    EXPECT_EQ(Dispatch(Request({{"type", Value("GetTableView")}, {"handle", table}, {"cursel", Value()}})).integer(),
              1);
    EXPECT_EQ(Ints(Dispatch(Request({{"type", Value("GetTableView")}, {"handle", table}, {"rect", Value()}}))),
              (std::vector<int64_t>{0, 0, 300, 200}));
    EXPECT_EQ(Dispatch(Request({{"type", Value("GetTableView")}, {"handle", table}})).type, ValueType::Undefined);

    // After the close request, every table query answers Undefined, including getdata.
    Dispatch(Request({{"type", Value("SetWindow")}, {"window", window}, {"close", MakeIntValue(0)}}));
    EXPECT_EQ(Dispatch(Request({{"type", Value("GetTableView")}, {"handle", table}, {"cursel", Value()}})).type,
              ValueType::Undefined);
    EXPECT_EQ(Row(0).type, ValueType::Undefined);
}

// A keyed column reads the dictionary under its identifier. A column with an empty identifier
// reads under its title; here that value is a dictionary, which shows as empty text.
TEST(TableCells, CellTextsByRowKind) {
    const TableColumn keyed{"Title", "key", 120};
    const TableColumn byTitle{"Title", "", 120};
    Value dict = MakeDictValue();
    dict.dict()->pairs.insert_or_assign(Value("key"), MakeIntValue(3));
    dict.dict()->pairs.insert_or_assign(Value("Title"), MakeDictValue());
    EXPECT_EQ(TableCellText(dict, keyed, 0), "3");
    EXPECT_EQ(TableCellText(dict, byTitle, 0), "");  // containers show nothing
    const Value array = Array({Value("x"), MakeFloatValue(0.1)});
    // For arrays, the column index picks the element. Index 1 gives 0.1 as "0.100000" and index 2
    // is past the end, while a text row shows nothing.
    EXPECT_EQ(TableCellText(array, keyed, 1), "0.100000");
    EXPECT_EQ(TableCellText(array, keyed, 2), "");
    EXPECT_EQ(TableCellText(Value("text"), keyed, 0), "");
    // Looking a key up adds nothing to the row.
    EXPECT_EQ(dict.dict()->pairs.size(), 2u);
}

// Each control's callback runs the script's function with its arguments.
TEST(ControlCallbacks, ControlsCallTheScriptBack) {
    // Each bound function prints one line, so the output order shows the order in which the
    // callbacks ran.
    const std::string source = R"(#include "gui.ne"
func clicked(button, param){ print("click", param); }
func chosen(combo, index, text, param){ print("combo", index, text, param); }
func selected(table, window, row, data, param){ print("row", row, data[0], param); }
func twice(table, window, row, data, param){ print("double", row, data[0], param); }
func closed(param){ print("closed", param); }
main(){
    w = gui_create_window([0, 0, 300, 200], "Callbacks");
    gui_bind_event(w, "EventWindowClose", closed, "bye");
    gui_request(gui_with_callback({"type": "CreateButton", "window": w, "title": "Go", "rect": [0, 0, 80, 30]}, "command", clicked, "p1"));
    c = gui_request(gui_with_callback({"type": "CreatePopup", "window": w, "rect": [90, 0, 80, 30]}, "command", chosen, "p2"));
    gui_request({"type": "SetPopupButton", "handle": c, "addstring": "a"});
    gui_request({"type": "SetPopupButton", "handle": c, "addstring": "b"});
    t = gui_with_callback({"type": "CreateTableview", "window": w, "rect": [0, 40, 200, 100]}, "command", selected, "p3");
    t["command2"] = twice;
    t = gui_request(t);
    gui_request({"type": "SetTableView", "handle": t, "addcolumn": "c", "adddata": ["Ann"]});
    gui_main_loop(w);
}
)";
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    const RunResult result = RunWithWindow(
        source, (folder / "callbacks.ne").string(),
        [](CNerlGUIWindow& window) {
            // The driver waits until the table shows its one row before clicking.
            auto* table = window.findChild<QTableView*>();
            return table && table->model()->rowCount() == 1;
        },
        [](CNerlGUIWindow& window) {
            window.findChild<QPushButton*>()->click();
            auto* combo = window.findChild<QComboBox*>();
            // setCurrentIndex alone does not emit activated, which Qt sends only for user choices,
            // so the signal is emitted by hand.
            combo->setCurrentIndex(1);
            emit combo->activated(1);
            auto* table = window.findChild<QTableView*>();
            table->selectRow(0);
            // A double click at (5, 5) on the viewport hits row 0, the row selected just above.
            QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                                    Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(table->viewport(), &doubleClick);
        });
    EXPECT_EQ(result.output, "click p1 \ncombo 1 b p2 \nrow 0 Ann p3 \ndouble 0 Ann p3 \nclosed bye \n");
    EXPECT_EQ(result.error, "");
}

// Typing into a combo box after choosing an item makes the text the
// control's own: the callback gets no selection and the typed text.
TEST(ControlCallbacks, TypingClearsTheComboBoxSelection) {
    // Requests go straight to the native entry, so the create passes "command", "param", "global"
    // and "curdir" itself.
    const std::string source =
        "func gui(r){ return _fun(\"cfun\", _getargv(\"__G__\")[\"cfun_NativeFun\"], r); }\n"
        "func changed(combo, index, text, param){ print(\"combo\", index, text); }\n"
        "main(){ w = gui({\"type\": \"CreateWindow\"}); g = _getargv(\"__G__\");\n"
        " c = gui({\"type\": \"CreateCombobox\", \"window\": w, \"command\": changed, \"param\": 0, \"global\": g, "
        "\"curdir\": g[\"curdir\"]});\n"
        " gui({\"type\": \"SetComboBox\", \"handle\": c, \"addstring\": \"alpha\"});\n"
        " gui({\"type\": \"SetComboBox\", \"handle\": c, \"addstring\": \"beta\"});\n"
        " gui({\"type\": \"MainLoop\", \"window\": w}); }\n";
    const RunResult result = RunWithWindow(
        source, "",
        [](CNerlGUIWindow& window) {
            auto* combo = window.findChild<QComboBox*>();
            return combo && combo->count() == 2;
        },
        [](CNerlGUIWindow& window) {
            auto* combo = window.findChild<QComboBox*>();
            // Choosing "beta" reports index 1. Typing "X" then drops the selection to -1, and the
            // callback gets the typed text "betaX".
            combo->setCurrentIndex(1);
            emit combo->activated(1);
            QTest::keyClicks(combo->lineEdit(), "X");
            EXPECT_EQ(combo->currentIndex(), -1);
            EXPECT_EQ(combo->currentText(), "betaX");
        });
    EXPECT_EQ(result.output, "combo 1 beta \ncombo -1 betaX \n");
    EXPECT_EQ(result.error, "");
}

}  // namespace
