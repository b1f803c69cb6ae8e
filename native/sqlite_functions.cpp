// The sqlite_ family: SQLite database files, SQL statements and query
// results as nested arrays of strings.
//
// A connection reaches a script as a HANDLE carrying the sqlite3 pointer,
// entered in the table of live native objects; every call checks it there,
// so a closed or foreign handle gives NULL. The SQL a script passes is run
// as it stands: running it is the point of the family.

#include <sqlite3.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string_view>

#include "interpreter/make_value.h"
#include "interpreter/native_handles.h"
#include "interpreter/run_control.h"
#include "interpreter/value.h"
#include "native/native_functions.h"

namespace {

// Closing waits for nothing: statements never outlive a call.
void CloseDatabase(void* database) { sqlite3_close_v2(static_cast<sqlite3*>(database)); }

// SQLite takes terminated texts; a zero byte inside would silently cut a
// path or a statement short, so such texts are refused.
bool IsWhole(const std::string& text) { return text.find('\0') == std::string::npos; }

// The live connection behind a HANDLE argument, or null. The owner keeps it
// open while the caller uses it, even if another thread closes it meanwhile.
struct Database {
    std::shared_ptr<void> owner;
    sqlite3* get() const { return static_cast<sqlite3*>(owner.get()); }
    explicit operator bool() const { return owner != nullptr; }
};

Database FindDatabase(const Value& handle) {
    if (handle.type != ValueType::Handle) return {};
    return {FindNativeHandle(handle, NativeHandleKind::Database)};
}

// SQLite asks this every few thousand steps of a statement; a nonzero
// answer interrupts it, so Stop ends even an endless query at once.
constexpr int ProgressSteps = 1000;
int InterruptOnStop(void*) { return StopRequested() ? 1 : 0; }

void Open(const Value& path, Value& result) {
    if (path.type != ValueType::String || !IsWhole(path.text())) return;
    sqlite3* database = nullptr;
    // Serialized mode, so that script threads may share one connection.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(path.text().c_str(), &database, flags, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(database);  // a failed open may still have made a handle
        return;
    }
    sqlite3_progress_handler(database, ProgressSteps, InterruptOnStop, nullptr);
    result = MakeNativeHandle(database, NativeHandleKind::Database, CloseDatabase);
}

void Exec(const Value& handle, const Value& sql, Value& result) {
    const Database database = FindDatabase(handle);
    if (!database || sql.type != ValueType::String || !IsWhole(sql.text())) return;
    const std::string statements = sql.text();
    int status;
    {
        WaitOutsideInterpreter outside;
        status = sqlite3_exec(database.get(), statements.c_str(), nullptr, nullptr, nullptr);
    }
    if (status == SQLITE_OK) result = MakeIntValue(1);
}

Value TextCell(const char* cell) { return MakeStringValue(cell ? std::string(cell) : std::string()); }

// [[column names], [row cells], ...], every cell a STRING; a query without
// rows gives one empty ARRAY.
void Query(const Value& handle, const Value& sql, Value& result) {
    const Database database = FindDatabase(handle);
    if (!database || sql.type != ValueType::String || !IsWhole(sql.text())) return;
    char** table = nullptr;
    int rows = 0;
    int columns = 0;
    const std::string statements = sql.text();
    int status;
    {
        WaitOutsideInterpreter outside;
        status = sqlite3_get_table(database.get(), statements.c_str(), &table, &rows, &columns, nullptr);
    }
    if (status != SQLITE_OK) {
        sqlite3_free_table(table);
        return;
    }
    const std::unique_ptr<char*, void (*)(char**)> owned(table, sqlite3_free_table);

    Value answer = MakeArrayValue(0);
    std::vector<Value>& lines = answer.array()->elements;
    lines.reserve(static_cast<size_t>(rows) + 1);
    // Row 0 of SQLite's table holds the column names.
    for (int row = 0; row <= rows; ++row) {
        Value line = MakeArrayValue(0);
        std::vector<Value>& cells = line.array()->elements;
        cells.reserve(static_cast<size_t>(columns));
        for (int column = 0; column < columns; ++column) cells.push_back(TextCell(table[row * columns + column]));
        lines.push_back(std::move(line));
    }
    result = std::move(answer);
}

struct SqliteRow {
    std::string_view name;
    size_t count;  // script arguments
};

constexpr SqliteRow SqliteNames[] = {
    {"sqlite_open", 1},
    {"sqlite_close", 1},
    {"sqlite_exec", 2},
    {"sqlite_query", 2},
};

}  // namespace

bool CallSqliteFunction(std::vector<Value>& arguments, Value& result) {
    const std::string_view name = arguments[0].text();
    const auto row = std::find_if(std::begin(SqliteNames), std::end(SqliteNames),
                                  [&](const SqliteRow& candidate) { return candidate.name == name; });
    if (row == std::end(SqliteNames) || arguments.size() - 1 != row->count) return false;

    if (name == "sqlite_open") {
        Open(arguments[1], result);
    } else if (name == "sqlite_close") {
        if (arguments[1].type == ValueType::Handle) {
            ReleaseNativeHandle(arguments[1], NativeHandleKind::Database);
        }
    } else if (name == "sqlite_exec") {
        Exec(arguments[1], arguments[2], result);
    } else {
        Query(arguments[1], arguments[2], result);
    }
    return true;
}
