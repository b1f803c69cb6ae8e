def main():
    table = {}
    for i in range(200000):
        table["key" + str(i)] = i
    print(len(table))


main()
