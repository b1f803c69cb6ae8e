def main():
    table = {}
    for i in range(300000):
        table["key" + str(i)] = i
    total = 0
    for i in range(300000):
        total = total + table["key" + str(i)]
    print(total, len(table))


main()
