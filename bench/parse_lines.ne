// Parsing and preparing generated script text: 600 functions of assignments,
// calls, ifs, loops, literals and returns, run (with an empty main) three
// times. The twin compiles the same functions in Python.
main(){
    text = "func helper(a, b) { return a + b; }\n";
    for(n = 0; n < 600; n = n + 1){
        text = text + "func f" + n + "(a, b) {\n    total = 0;\n" +
               "    x = a + b * " + n + ";\n" +
               "    y = x - " + n + " % 7;\n" +
               "    name = \"item " + n + "\";\n" +
               "    if (x > y) { z = x; } else { z = y; }\n" +
               "    while (x < 10) { x = x + 1; }\n" +
               "    print(name, x, y);\n" +
               "    items = [1, 2, " + n + "];\n" +
               "    table = {\"key\": x, \"other\": y};\n" +
               "    for (i = 0; i < 3; i++) { total = total + items[i]; }\n" +
               "    total = total + table[\"key\"];\n" +
               "    text = name.upper();\n" +
               "    return helper(x, y);\n}\n";
    }
    text = text + "main() { return 1; }\n";
    total = 0;
    for(round = 0; round < 3; round = round + 1) total = total + _fun("run", text, "");
    print(total);
}
