/*
 * Exercises the sqlite_ native functions through DispatchNativeFunction, where each call is a
 * value list whose first element names the function. A fixture gives each test its own temporary
 * folder, named from the process id and the test name and wiped before and after, so file
 * databases never collide across tests or runs. The tests expect open to give a Handle and exec to
 * give an INT. They expect query to give an array whose first row holds the column names and whose
 * cells are all STRING values. Every failure must give NULL while the connection stays usable, and
 * the tests also cover sharing one handle between threads and the global StopFlag.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "interpreter/host_hooks.h"
#include "interpreter/make_value.h"
#include "interpreter/value.h"
#include "native/native_dispatch.h"

namespace {

namespace fs = std::filesystem;

// Prepends the function name as a STRING to the arguments, so Sql("sqlite_exec", db, Str(q))
// builds the list the dispatcher expects. The result starts as NULL, so a call that sets nothing
// reads back as NULL.
template <class... Arguments>
Value Sql(const char* name, const Arguments&... arguments) {
    std::vector<Value> list{MakeStringValue(name), arguments...};
    Value result = MakeNullValue();
    DispatchNativeFunction(list, result, "");
    return result;
}

Value Str(const std::string& text) { return MakeStringValue(text); }

// A query result as text: rows in brackets, cells quoted, so that every
// cell's type (always STRING) and bytes show.
std::string Show(const Value& value) {
    // Values that are neither strings nor arrays print as their type name, which is how the tests
    // compare results such as "NULL" and "INT" without reading their contents.
    if (value.type == ValueType::String) return "'" + value.text() + "'";
    if (value.type != ValueType::Array) return std::string(ValueTypeName(value.type));
    std::string text = "[";
    for (const Value& element : value.array()->elements) {
        // text.size() > 1 means something already follows the opening bracket, so commas go only
        // between elements and an empty array prints as [].
        if (text.size() > 1) text += ",";
        text += Show(element);
    }
    return text + "]";
}

class SqliteFunctions : public testing::Test {
protected:
    void SetUp() override {
        // The folder name joins the process id and the current test name, so parallel runs and
        // separate tests each get their own directory.
        folder = fs::temp_directory_path() / ("nerl_sqlite_" + std::to_string(getpid()) + "_" +
                                              testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removing first clears leftovers from an earlier run that ended before TearDown.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string PathOf(const std::string& name) const { return (folder / name).string(); }

    fs::path folder;
};

TEST_F(SqliteFunctions, OpenCreatesTheFileAndDataPersists) {
    const std::string path = PathOf("new.db");
    const Value db = Sql("sqlite_open", Str(path));
    ASSERT_EQ(db.type, ValueType::Handle);
    // Both statements in one exec string run; only the result's type is checked here, not its
    // value.
    EXPECT_EQ(Show(Sql("sqlite_exec", db, Str("CREATE TABLE t(a, b); INSERT INTO t VALUES (5, 'x');"))), "INT");
    // A one-row INSERT is expected to give the integer 1.
    EXPECT_EQ(Sql("sqlite_exec", db, Str("INSERT INTO t VALUES (6, 'y')")).integer(), 1);
    EXPECT_EQ(Show(Sql("sqlite_close", db)), "NULL");
    EXPECT_TRUE(fs::exists(path));

    // Reopening the same path after close shows that the rows were written to the file.
    const Value again = Sql("sqlite_open", Str(path));
    EXPECT_EQ(Show(Sql("sqlite_query", again, Str("SELECT a, b FROM t ORDER BY a"))),
              "[['a','b'],['5','x'],['6','y']]");
    Sql("sqlite_close", again);
}

TEST_F(SqliteFunctions, QueryCellsAreText) {
    const Value db = Sql("sqlite_open", Str(":memory:"));
    Sql("sqlite_exec", db,
        Str("CREATE TABLE t(n, r, s, z); INSERT INTO t VALUES (-7, 2.5, 'h\xc3\xa9', NULL);"
            "INSERT INTO t VALUES (1e100, 0.1, '', x'41004243');"));
    // Every cell comes back as a STRING: the integer as its digits, the real 1e100 as 1.0e+100,
    // and SQL NULL as an empty string.
    EXPECT_EQ(Show(Sql("sqlite_query", db, Str("SELECT * FROM t"))),
              "[['n','r','s','z'],['-7','2.5','h\xc3\xa9',''],['1.0e+100','0.1','','A']]");
    // A column without an AS alias is named by its expression text, so the literal's header keeps
    // its SQL quotes while its cell does not.
    EXPECT_EQ(Show(Sql("sqlite_query", db, Str("SELECT count(*) AS c, 'lit' FROM t"))), "[['c',''lit''],['2','lit']]");
    // No matching rows gives [[]], an empty header row rather than NULL. A statement that yields
    // no columns, such as DELETE, prints the same.
    EXPECT_EQ(Show(Sql("sqlite_query", db, Str("SELECT * FROM t WHERE n = 99"))), "[[]]");
    EXPECT_EQ(Show(Sql("sqlite_query", db, Str("DELETE FROM t WHERE n = 99"))), "[[]]");
    Sql("sqlite_close", db);
}

TEST_F(SqliteFunctions, ErrorsGiveNullAndLeaveTheConnectionUsable) {
    const Value db = Sql("sqlite_open", Str(":memory:"));
    ASSERT_EQ(db.type, ValueType::Handle);
    // A syntax error makes exec give NULL, and a missing table makes query give NULL; the next two
    // calls show the connection still works.
    EXPECT_EQ(Show(Sql("sqlite_exec", db, Str("CREATE TABLE"))), "NULL");
    EXPECT_EQ(Show(Sql("sqlite_query", db, Str("SELECT * FROM missing"))), "NULL");
    EXPECT_EQ(Show(Sql("sqlite_exec", db, Str("CREATE TABLE t(a)"))), "INT");
    EXPECT_EQ(Show(Sql("sqlite_query", db, Str("SELECT 1 AS one"))), "[['one'],['1']]");

    // A zero byte would cut the statement short without anyone noticing.
    EXPECT_EQ(Show(Sql("sqlite_exec", db, Str(std::string("INSERT INTO t VALUES (1)\0; DROP TABLE t", 39)))), "NULL");
    // A count of 0 shows that neither the INSERT before the zero byte nor the DROP after it ran,
    // since the table still exists and is empty.
    EXPECT_EQ(Show(Sql("sqlite_query", db, Str("SELECT count(*) FROM t"))), "[['count(*)'],['0']]");

    // Opening inside a folder that does not exist fails instead of creating the directories.
    EXPECT_EQ(Show(Sql("sqlite_open", Str(PathOf("no/such/folder/x.db")))), "NULL");
    // A path with an embedded zero byte is refused, and no file named by the bytes before the zero
    // appears.
    EXPECT_EQ(Show(Sql("sqlite_open", Str(std::string("a\0b", 3)))), "NULL");
    EXPECT_FALSE(fs::exists("a"));
    Sql("sqlite_close", db);
}

TEST_F(SqliteFunctions, ClosedAndForeignHandlesAreRefused) {
    const Value db = Sql("sqlite_open", Str(":memory:"));
    Sql("sqlite_close", db);
    // The address of local is a live pointer that no sqlite_open ever returned.
    int local = 0;
    struct Case {
        const char* what;
        std::vector<Value> arguments;
    };
    // Every case must give NULL. They cover a closed handle, null and unrelated pointers, wrong
    // argument types, wrong argument counts and a name the dispatcher does not know.
    const std::vector<Case> cases = {
        {"closed connection", {Str("sqlite_exec"), db, Str("SELECT 1")}},
        {"closed connection, query", {Str("sqlite_query"), db, Str("SELECT 1")}},
        {"null handle", {Str("sqlite_query"), MakePointerValue(nullptr), Str("SELECT 1")}},
        {"unknown pointer", {Str("sqlite_exec"), MakePointerValue(&local), Str("SELECT 1")}},
        {"GUI id", {Str("sqlite_query"), MakePointerValue(int64_t{1001}), Str("SELECT 1")}},
        {"database as a STRING", {Str("sqlite_exec"), Str(":memory:"), Str("SELECT 1")}},
        {"SQL as an INT", {Str("sqlite_exec"), db, MakeIntValue(1)}},
        {"path as an INT", {Str("sqlite_open"), MakeIntValue(1)}},
        {"one argument short", {Str("sqlite_exec"), db}},
        {"one argument too many", {Str("sqlite_open"), Str(":memory:"), Str("x")}},
        {"unknown member", {Str("sqlite_prepare"), db, Str("SELECT 1")}},
    };
    for (const Case& item : cases) {
        std::vector<Value> arguments = item.arguments;
        Value result = MakeNullValue();
        DispatchNativeFunction(arguments, result, "");
        // item.what labels the failing case in the test output.
        EXPECT_EQ(Show(result), "NULL") << item.what;
    }
    EXPECT_EQ(Show(Sql("sqlite_close", db)), "NULL");  // closing twice does nothing
    EXPECT_EQ(Show(Sql("sqlite_close", MakePointerValue(nullptr))), "NULL");
}

TEST_F(SqliteFunctions, ThreadsShareOneConnection) {
    const Value db = Sql("sqlite_open", Str(PathOf("shared.db")));
    Sql("sqlite_exec", db, Str("PRAGMA synchronous = OFF; CREATE TABLE t(n)"));
    std::vector<std::thread> writers;
    for (int thread = 0; thread < 4; ++thread) {
        // Four writers each insert 25 distinct values, thread * 100 + row, through the same
        // handle; thread 2, for example, writes 200 to 224.
        writers.emplace_back([&db, thread] {
            for (int row = 0; row < 25; ++row) {
                Sql("sqlite_exec", db, Str("INSERT INTO t VALUES (" + std::to_string(thread * 100 + row) + ")"));
            }
        });
    }
    for (std::thread& writer : writers) writer.join();
    // All 4 × 25 = 100 rows must be present, none lost to concurrent use of the one connection.
    EXPECT_EQ(Show(Sql("sqlite_query", db, Str("SELECT count(*) AS c FROM t"))), "[['c'],['100']]");
    Sql("sqlite_close", db);
}

TEST_F(SqliteFunctions, StopEndsAnEndlessStatement) {
    const Value db = Sql("sqlite_open", Str(":memory:"));
    // A recursive CTE with no limit never finishes by itself.
    const std::string endless =
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c";
    for (const char* name : {"sqlite_exec", "sqlite_query"}) {
        // Each round clears StopFlag, and a helper thread raises it after 200 ms while the
        // statement runs on this thread.
        StopFlag = false;
        std::thread stopper([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            StopFlag = true;
        });
        const auto start = std::chrono::steady_clock::now();
        const Value answer = Sql(name, db, Str(endless));
        const auto taken = std::chrono::steady_clock::now() - start;
        stopper.join();
        StopFlag = false;
        // A stopped statement gives NULL, and staying under 2 s shows that the stop was noticed in
        // the middle of the statement.
        EXPECT_EQ(Show(answer), "NULL") << name;
        EXPECT_LT(taken, std::chrono::seconds(2)) << name;
    }
    // The connection serves the next statement as before.
    EXPECT_EQ(Show(Sql("sqlite_query", db, Str("SELECT 7 AS n"))), "[['n'],['7']]");
    Sql("sqlite_close", db);
}

}  // namespace
