def main():
    table = {}
    for i in range(200000):
        table[i * 7] = i
    total = 0
    for i in range(200000):
        key = i * 7
        table[key] = table[key] + 1
        total = total + table[key]
    print(total, len(table))


main()
