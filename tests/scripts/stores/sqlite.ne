// An in-memory database: statements, queries as arrays of text, and the
// failures that answer null.
main(){
    db = _fun("sqlite_open", ":memory:");
    print(_type(db));
    print(_fun("sqlite_exec", db, "CREATE TABLE fruit(name TEXT, count INTEGER, price REAL);"
        + "INSERT INTO fruit VALUES ('apple', 5, 0.5), ('pear', NULL, 1.25);"));
    rows = _fun("sqlite_query", db, "SELECT name, count, price FROM fruit ORDER BY name");
    print(rows);
    print(_type(rows[1][1]), _len(rows[2][1]));
    i = 1;
    while(i < _len(rows)){
        print(rows[0][0] + "=" + rows[i][0], rows[0][2] + "=" + rows[i][2]);
        i = i + 1;
    }
    print(_fun("sqlite_query", db, "SELECT * FROM fruit WHERE count > 100"));
    print(_fun("sqlite_exec", db, "INSERT INTO nowhere VALUES (1)"));
    print(_fun("sqlite_query", db, "SELEKT 1"));
    print(_fun("sqlite_query", db, "SELECT count(*) AS n FROM fruit"));
    _fun("sqlite_close", db);
    print(_fun("sqlite_query", db, "SELECT 1"));
    print(_fun("sqlite_exec", "not a database", "SELECT 1"));
}
