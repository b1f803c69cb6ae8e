def main():
    table = {}
    for i in range(100000):
        table["k" + str(i)] = i
    print(len(table))


main()
