def main():
    parts = ["def helper(a, b):\n    return a + b\n"]
    for n in range(600):
        parts.append("def f" + str(n) + "(a, b):\n    total = 0\n" +
                     "    x = a + b * " + str(n) + "\n" +
                     "    y = x - " + str(n) + " % 7\n" +
                     "    name = \"item " + str(n) + "\"\n" +
                     "    if x > y:\n        z = x\n    else:\n        z = y\n" +
                     "    while x < 10:\n        x = x + 1\n" +
                     "    print(name, x, y)\n" +
                     "    items = [1, 2, " + str(n) + "]\n" +
                     "    table = {\"key\": x, \"other\": y}\n" +
                     "    for i in range(3):\n        total = total + items[i]\n" +
                     "    total = total + table[\"key\"]\n" +
                     "    text = name.upper()\n" +
                     "    return helper(x, y)\n")
    parts.append("def main():\n    return 1\n")
    text = "".join(parts)
    total = 0
    for _ in range(3):
        namespace = {}
        exec(compile(text, "parse_lines", "exec"), namespace)
        total = total + namespace["main"]()
    print(total)


main()
